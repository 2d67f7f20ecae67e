#include "title/kro_interp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_render.h"
#include "title/kro_display.h"

namespace {

// Visible lines per frame; the per-line arrays are indexed by line - 1.
constexpr int kLines = 224;

struct Capture {
  Ppu *ppu;  // the whole record as it stood after line 1
  PpuRegisters regs[kLines];
  uint16_t cgram[kLines][256];
  // Given at EndFrame; DrawFrame pairs two slots only when their serials differ by exactly one, so
  // a dropped frame stops in-between pictures until two complete frames follow each other.
  uint32_t serial;
  bool ready;
};

// The two captured frames, the rate switches read once, and the scratch
// renderer with its output buffer (kept between frames, never freed).
struct {
  int mode;
  Capture cap[2];
  // Slot being written. It flips after each completed frame, so the other slot still holds the
  // previous frame.
  int filling;
  // Slot completed last; -1 after a mode change until a frame completes.
  int cur = -1;
  int lines_seen;
  uint32_t serial;

  // Last positive display rate reported, used when a caller passes 0.
  double last_refresh;
  bool forced_read;
  int forced_hz;

  // Record that is re-rendered with shifted positions; allocated on first use.
  Ppu *scratch;
  uint32_t *buf;
  size_t buf_size;
} s_interp;

// Reads KRO_INTERP_HZ once and caches it; unset or non-numeric gives 0.
int forced_hz() {
  if (!s_interp.forced_read) {
    const char *v = switch_get(Switch::KRO_INTERP_HZ);
    s_interp.forced_hz = v ? atoi(v) : 0;
    s_interp.forced_read = true;
  }
  return s_interp.forced_hz;
}

// The rate in use: a forced one, else the display's (remembered when the
// caller has none), else 120; 0 below 100 Hz, at most 240.
double rate_in_use(double display_hz) {
  // A forced rate of 100 or more is returned without the 240 cap, e.g. 360 stays 360.
  if (forced_hz() >= 100) return forced_hz();
  if (display_hz > 0) s_interp.last_refresh = display_hz;
  double r = display_hz > 0 ? display_hz : s_interp.last_refresh;
  if (r <= 0) return 120;
  // e.g. a 60 Hz display gives 0 (no in-between pictures), 144 stays 144 and 300 becomes 240.
  if (r < 100) return 0;
  return std::min(r, 240.0);
}

// Maps a difference into the signed range of a `bits`-wide counter, so a wrap-around reads as a
// small step: with 9 bits, 5 - 510 = -505 masks to 7, which is +7.
int wrap_signed(int v, int bits) {
  const int m = 1 << bits;
  v &= m - 1;
  return v >= m / 2 ? v - m : v;
}

int round_even(double v) { return int(std::nearbyint(v)); }

bool within(int d, int limit) { return d >= -limit && d <= limit; }

// Motion of newer sprite i against the older frame; false when it should
// stay where it is (a teleport, no counterpart, or an ambiguous one).
bool sprite_motion(const KroInterpSprite *older, const KroInterpSprite &s, int i, int *dx, int *dy) {
  const KroInterpSprite &o = older[i];
  // First choice is the same slot in the older frame, taken when tile, attributes and size match
  // and it moved at most 24 pixels on each axis.
  if (o.attr == s.attr && o.large == s.large) {
    int x = wrap_signed(s.x - o.x, 9), y = wrap_signed(s.y - o.y, 8);
    if (within(x, 24) && within(y, 24)) {
      *dx = x;
      *dy = y;
      return true;
    }
  }
  // Otherwise it searches all 128 older sprites with the same tile, attributes and size within 16
  // pixels and keeps the smallest |dx|+|dy|. A second candidate at that distance marks a tie, and
  // a strictly closer one clears it.
  int best = -1, bx = 0, by = 0;
  bool tie = false;
  for (int j = 0; j < 128; j++) {
    const KroInterpSprite &c = older[j];
    if (c.attr != s.attr || c.large != s.large) continue;
    int x = wrap_signed(s.x - c.x, 9), y = wrap_signed(s.y - c.y, 8);
    if (!within(x, 16) || !within(y, 16)) continue;
    int d = abs(x) + abs(y);
    if (best < 0 || d < best) {
      best = d;
      bx = x;
      by = y;
      tie = false;
    } else if (d == best) {
      tie = true;
    }
  }
  if (best < 0 || tie) return false;
  *dx = bx;
  *dy = by;
  return true;
}

}  // namespace

void KroInterp_SetMode(int mode) {
  // Out-of-range modes become off. Both captures and the line count are dropped, so no frame from
  // before the change is paired with one after it.
  s_interp.mode = mode >= 0 && mode <= 2 ? mode : 0;
  s_interp.cur = -1;
  s_interp.cap[0].ready = s_interp.cap[1].ready = false;
  s_interp.lines_seen = 0;
}

int KroInterp_GetMode(void) { return s_interp.mode; }

void KroInterp_ObserveLine(Ppu *ppu, int line, void *) {
  if (!ppu || line < 1 || line > kLines || s_interp.mode == 0) return;
  Capture &c = s_interp.cap[s_interp.filling];
  if (line == 1) {
    // The slot's record copy is allocated once and kept; if allocation fails, the frame is not
    // counted.
    if (!c.ppu) c.ppu = static_cast<Ppu *>(malloc(sizeof(Ppu)));
    if (!c.ppu) {
      s_interp.lines_seen = 0;
      return;
    }
    memcpy(c.ppu, ppu, sizeof(Ppu));
    c.ready = false;
    s_interp.lines_seen = 1;
  } else {
    // A frame whose first line was missed never completes.
    if (!c.ppu || s_interp.lines_seen == 0) return;
    s_interp.lines_seen++;
  }
  c.regs[line - 1] = ppu->reg;
  memcpy(c.cgram[line - 1], ppu->cgram, sizeof(c.cgram[0]));
}

void KroInterp_EndFrame(void) {
  Capture &c = s_interp.cap[s_interp.filling];
  // Completes only when all 224 lines were seen. For example, a frame that captured 200 lines is
  // dropped, and the same slot is reused next frame.
  if (s_interp.mode != 0 && c.ppu && s_interp.lines_seen == kLines) {
    c.ready = true;
    c.serial = ++s_interp.serial;
    s_interp.cur = s_interp.filling;
    s_interp.filling ^= 1;
  }
  s_interp.lines_seen = 0;
}

double KroInterp_PresentationHz(double display_hz) {
  // Widescreen turns in-between pictures off, whatever the mode.
  if (KroDisplay_IsWidescreenEnabled() || s_interp.mode == 0) return 0;
  return rate_in_use(display_hz);
}

int KroInterp_PicturesPerFrame(void) {
  // Uses the remembered rate: 144 Hz gives lround(2.4) = 2, 100 Hz gives lround(1.67) = 2, 240 Hz
  // gives 4.
  double r = rate_in_use(0);
  return r < 100 ? 0 : int(std::lround(r / 60.0));
}

void KroInterp_DecodeOam(const Ppu *ppu, KroInterpSprite out[128]) {
  for (int i = 0; i < 128; i++) {
    const uint16_t xy = ppu->oam[2 * i];
    const uint8_t high = ppu->high_oam[i / 4] >> (2 * (i % 4));
    out[i].x = uint16_t((xy & 0xFF) | (high & 1) << 8);
    out[i].y = uint8_t(xy >> 8);
    out[i].attr = ppu->oam[2 * i + 1];
    out[i].large = (high >> 1) & 1;
  }
}

int32_t KroInterp_DrawFrame(uint32_t *dst, int dst_pitch, const uint32_t *picture, int width, int height,
                            double phase) {
  // The phase must lie in [0,1); a NaN phase also fails this test.
  if (!(phase >= 0 && phase < 1) || !picture || s_interp.mode == 0 || KroDisplay_IsWidescreenEnabled()) return 0;
  const int n = KroInterp_PicturesPerFrame();
  if (n <= 1) return 0;
  // Index of the picture within the frame: with n = 2 and phase 0.7, k = 1.
  const int k = std::clamp(int(std::floor(phase * n)), 0, n - 1);
  // Interpolate ends on the newer frame and steps back toward the older one before it: with n = 2,
  // f = -0.5 at k = 0 and 0 at k = 1. Low latency steps forward past the newer frame: f = 0, then
  // 0.5. An f of 0 shows the newer frame unchanged.
  const double f = s_interp.mode == kKroInterpInterpolate ? double(k + 1) / n - 1.0 : double(k) / n;
  if (f == 0) return 0;

  if (width <= 0 || height < 0) return 0;
  // Room for height + 1 rows of `width` pixels. The buffer only grows, and a new one starts
  // zeroed.
  const size_t want = size_t(height + 1) * size_t(width) * 4;
  if (s_interp.buf_size < want) {
    uint32_t *grown = static_cast<uint32_t *>(calloc(want, 1));
    if (!grown) return 0;
    free(s_interp.buf);
    s_interp.buf = grown;
    s_interp.buf_size = want;
  }

  if (s_interp.cur < 0) return 0;
  const Capture &nw = s_interp.cap[s_interp.cur];
  const Capture &od = s_interp.cap[s_interp.cur ^ 1];
  // Needs both slots complete and consecutive, e.g. serials 8 and 7.
  if (!nw.ready || !nw.ppu || !od.ready || !od.ppu || nw.serial != od.serial + 1) return 0;
  const Ppu &np = *nw.ppu, &op = *od.ppu;
  // A newer frame in forced blank, or a background mode that changed between the frames, is shown
  // as is.
  if ((np.reg.inidisp & 0x80) || (np.reg.bgmode & 7) != (op.reg.bgmode & 7)) return 0;
  if (np.render_pitch != op.render_pitch || np.ws.ws_extra_space != op.ws.ws_extra_space) return 0;
  if (!np.render_pixels) return 0;
  // The render target's offset inside the host picture is reused inside the private buffer, so the
  // layout matches; 224 rows at the record's pitch must fit after it.
  const uintptr_t target = reinterpret_cast<uintptr_t>(np.render_pixels);
  const uintptr_t base = reinterpret_cast<uintptr_t>(picture);
  if (target < base) return 0;
  const uint64_t offset = target - base;
  if (offset % 4 != 0 || offset + uint64_t(kLines) * np.render_pitch > s_interp.buf_size) return 0;

  if (!s_interp.scratch) s_interp.scratch = static_cast<Ppu *>(malloc(sizeof(Ppu)));
  if (!s_interp.scratch) return 0;
  Ppu &w = *s_interp.scratch;
  memcpy(&w, &np, sizeof(Ppu));
  // Re-rendering writes the scratch picture and nothing else.
  w.render_pixels = s_interp.buf + offset / 4;
  w.render_size = s_interp.buf_size - offset;
  w.m7hd_surface = PpuMode7HdSurface{};
  for (PpuSurface &s : w.overlay_surface) s = PpuSurface{};
  w.hires_surface = PpuSurface{};
  w.line_enhancer = nullptr;
  w.line_enhancer_context = nullptr;

  KroInterpSprite newer[128], older[128];
  KroInterp_DecodeOam(&np, newer);
  KroInterp_DecodeOam(&op, older);
  for (int i = 0; i < 128; i++) {
    const KroInterpSprite &s = newer[i];
    int dx = 0, dy = 0;
    if (!sprite_motion(older, s, i, &dx, &dy)) continue;
    // Unmoved sprites stay. So do sprites with y in 224..247, which keep the newer frame's
    // position.
    if ((dx == 0 && dy == 0) || (s.y >= 224 && s.y <= 247)) continue;
    // x wraps in 9 bits and y in 8: a sprite at x 2 that moved dx = 8, with f = -0.5, lands at (2
    // - 4) & 0x1FF = 510.
    const int x = (s.x + round_even(f * dx)) & 0x1FF;
    const int y = (s.y + round_even(f * dy)) & 0xFF;
    w.oam[2 * i] = uint16_t(x & 0xFF) | uint16_t(y << 8);
    const int bit = 2 * (i % 4);
    // Rewrites only this sprite's x high bit in the shared high-table byte; its size bit and the
    // other three sprites' bits stay.
    w.high_oam[i / 4] = uint8_t((w.high_oam[i / 4] & ~(1 << bit)) | ((x >> 8) & 1) << bit);
  }

  // The renderer tells the register write log which line it is on; the
  // machine's own position is put back afterwards.
  uint32_t log_frame = 0;
  int log_line = 0;
  ppu_wlog_position(&log_frame, &log_line);
  for (int line = 1; line <= kLines; line++) {
    const PpuRegisters &nr = nw.regs[line - 1];
    const PpuRegisters &orr = od.regs[line - 1];
    w.reg = nr;
    memcpy(w.cgram, nw.cgram[line - 1], sizeof(w.cgram));
    const int mode = nr.bgmode & 7;
    // Scrolls are shifted only on non-mode-7 lines whose mode matches the older frame's same line.
    // A layer whose 10-bit offset changed by more than 24 counts as a jump and is left alone.
    if (mode != 7 && mode == (orr.bgmode & 7)) {
      for (int bg = 0; bg < 4; bg++) {
        const int dh = wrap_signed(nr.bg_hofs[bg] - orr.bg_hofs[bg], 10);
        const int dv = wrap_signed(nr.bg_vofs[bg] - orr.bg_vofs[bg], 10);
        if (!within(dh, 24) || !within(dv, 24)) continue;
        w.reg.bg_hofs[bg] = uint16_t((nr.bg_hofs[bg] + round_even(f * dh)) & 0x3FF);
        w.reg.bg_vofs[bg] = uint16_t((nr.bg_vofs[bg] + round_even(f * dv)) & 0x3FF);
      }
    }
    // Each line renders with the newer frame's registers and palette for that line, plus the
    // shifted scrolls.
    ppu_runLine(&w, line);
  }
  ppu_wlog_set_line(log_line, log_frame);

  if (dst) {
    // Rows are copied from the start of the private buffer, `width` pixels each, to match the host
    // picture's layout that the offset was measured against.
    for (int y = 0; y < height; y++)
      memcpy(reinterpret_cast<uint8_t *>(dst) + size_t(y) * dst_pitch, s_interp.buf + size_t(y) * width, size_t(width) * 4);
  }
  return 1;
}

// Clears only the rate memory; the mode and captures stay.
void KroInterp_ResetRatesForTests(void) {
  s_interp.last_refresh = 0;
  s_interp.forced_read = false;
}
