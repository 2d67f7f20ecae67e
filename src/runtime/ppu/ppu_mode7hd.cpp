/*
 * Fills the Mode 7 HD surface one console line at a time, as a band of s rows of s x s blocks. On
 * a plain Mode 7 line with scale 2 or more, hd_redraw samples the plane at every sub-pixel and
 * rebuilds the colour from window spans, sprites, colour math and brightness tables. On any other
 * line the finished render-target row is enlarged, and without such a row the band is blanked.
 */
#include "runtime/ppu/ppu_mode7hd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_sprites.h"
#include "runtime/ppu/ppu_windows.h"

namespace {
// 0x1000 gives -4096, and 0x0FFF stays 4095.
inline int sext13(int v) { return (v & 0x1000) ? (v | ~0x1FFF) : (v & 0x1FFF); }
// Keeps the low 10 bits, with bit 13 as the sign: 1030 gives 6, -5 stays -5 and -1030 gives -6.
inline int clip11(int v) { return (v & 0x2000) ? (v | ~1023) : (v & 1023); }

inline uint32_t *surface_row(const PpuMode7HdSurface &s, uint64_t row) {
  return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(s.pixels) + row * s.pitch);
}

// floor() of a sample position; positions beyond the 32-bit range wrap the
// 1024-pixel plane first, which keeps their low bits.
inline int32_t sample_floor(double v) {
  // Truncation rounds negatives toward zero, so -1.5 gives t = -1, which lies above v, and the
  // result is -2.
  if (v >= -2147483648.0 && v < 2147483647.0) {
    const int32_t t = static_cast<int32_t>(v);
    return (static_cast<double>(t) > v) ? t - 1 : t;
  }
  double m = std::fmod(v, 1024.0);
  if (m < 0) m += 1024.0;
  return static_cast<int32_t>(std::floor(m));
}

// Marks the columns of the unmasked spans of a layer's span list.
void mark_spans(const SpanList &spans, uint8_t bit, uint8_t *cols) {
  for (int k = 0; k < spans.count; k++) {
    if ((spans.masked >> k) & 1) continue;
    // kPpuLineOrigin offsets each column so that the left extra columns, at negative x, land at
    // valid indices.
    for (int x = spans.x[k]; x < spans.x[k + 1]; x++) cols[x + kPpuLineOrigin] |= bit;
  }
}

void layer_window_bits(const Ppu *ppu, int line, int layer, uint8_t screen_bits, uint8_t windowed,
                       uint8_t bit, uint8_t *cols) {
  const uint8_t dbg = g_snes_ppu_dbg_layer_mask;
  // Nothing is marked when the layer is off on this screen or cleared in the debug layer mask.
  if (!((screen_bits >> layer) & 1) || !((dbg >> layer) & 1)) return;
  SpanList spans;
  const int L = ppu->ws.ws_extra_left, R = ppu->ws.ws_extra_right;
  if ((windowed >> layer) & 1) {
    PpuWindows_CalcWithExtra(&spans, ppu, layer, line, L, R);
  } else if (layer == 0) {
    PpuWindows_Clear(&spans, ppu, 0, line);
  } else {
    spans = SpanList{};
    spans.x[0] = static_cast<int16_t>(-L);
    spans.x[1] = static_cast<int16_t>(256 + R);
    spans.count = 1;
  }
  mark_spans(spans, bit, cols);
}

bool overlay_capture_on_row(const Ppu *ppu, int r) {
  for (int i = 0; i < 5; i++) {
    const PpuSurface &s = ppu->overlay_surface[i];
    const PpuOverlayCapture &c = ppu->overlay_capture[i];
    if (s.pixels && s.pitch && c.x0 < c.x1 && c.y0 <= r && r < c.y1) return true;
  }
  return false;
}

bool hd_redraw_applies(const Ppu *ppu, int line) {
  const PpuRegisters &g = ppu->reg;
  // The enlarged row is kept instead for a scale below 2, a mode other than 7 or forced blank. It
  // is also kept for SETINI interlace, pseudo hi-res or EXTBG, for direct colour, for a BG1 mosaic
  // of non-zero size, for a line enhancer or HUD bit 7, and for an overlay capture on the row.
  if (ppu->m7hd_surface.scale < 2 || (g.bgmode & 7) != 7 || (g.inidisp & 0x80)) return false;
  if (g.setini & (0x01 | 0x08 | 0x40)) return false;
  if (g.cgwsel & 1) return false;
  if ((g.mosaic & 1) && (g.mosaic >> 4) > 0) return false;
  if (ppu->line_enhancer || (ppu->ws.ws_hud & 0x80)) return false;
  return !overlay_capture_on_row(ppu, line - 1);
}

inline uint16_t line_colour(const Ppu *ppu, uint16_t px, int e) {
  // A pixel with bit 0x0400 set and bits 0x0100 and 0x0800 clear takes the line's extra colour at
  // column e, when that entry has bit 15 set.
  if ((px & 0x0D00) == 0x0400 && (ppu->extra_color_line[e] & 0x8000)) return ppu->extra_color_line[e];
  return ppu->cgram[px & 0xFF];
}

void hd_redraw(Ppu *ppu, int line) {
  const PpuRegisters &g = ppu->reg;
  const PpuMode7HdSurface &surf = ppu->m7hd_surface;
  const int s = static_cast<int>(surf.scale);
  const int E = ppu->ws.ws_extra_space;
  const int L = ppu->ws.ws_extra_left, R = ppu->ws.ws_extra_right;
  const uint64_t r = static_cast<uint64_t>(line - 1);

  // Column bits: 1 and 2 mark BG1 on main and sub, 4 and 8 mark sprites on main and sub, and 16
  // marks inside the colour window.
  uint8_t cols[kPpuLineColumns];
  memset(cols, 0, sizeof(cols));
  layer_window_bits(ppu, line, 0, g.tm, g.tmw, 1, cols);
  layer_window_bits(ppu, line, 0, g.ts, g.tsw, 2, cols);
  layer_window_bits(ppu, line, kWinSprites, g.tm, g.tmw, 4, cols);
  layer_window_bits(ppu, line, kWinSprites, g.ts, g.tsw, 8, cols);
  {
    SpanList cw;
    PpuWindows_CalcWithExtra(&cw, ppu, kWinColor, line, L, R);
    // Unlike mark_spans, this marks the masked spans of the colour window.
    for (int k = 0; k < cw.count; k++)
      if ((cw.masked >> k) & 1)
        for (int x = cw.x[k]; x < cw.x[k + 1]; x++) cols[x + kPpuLineOrigin] |= 16;
  }

  // The plane position of the line's first sample and its steps.
  const int x0 = sext13(g.m7x), y0 = sext13(g.m7y);
  // m7hofs 0x1FF0 (-16) with m7x 16 gives -32.
  const int hs = clip11(sext13(g.m7hofs) - x0);
  const int vs = clip11(sext13(g.m7vofs) - y0);
  // A flipped screen runs the sub-samples of each pixel backwards from the
  // far edge of the console pixel, so that every block still shows the plane
  // pixel under the console's own sample and not half of its neighbour.
  const double last = static_cast<double>(s - 1) / s;
  const double y = (g.m7sel & 2) ? 255 - line + last : line;
  const double A = g.m7[0], B = g.m7[1], C = g.m7[2], D = g.m7[3];
  double u_start = (hs * A + B * (vs + y)) / 256.0 + x0;
  double v_start = (hs * C + D * (vs + y)) / 256.0 + y0;
  double a = A / 256.0, c = C / 256.0, b = B / 256.0, d = D / 256.0;
  if (g.m7sel & 1) {
    // A horizontal flip starts at the far edge of column 255 and runs the steps backwards.
    u_start += (255.0 + last) * a;
    v_start += (255.0 + last) * c;
    a = -a;
    c = -c;
  }
  if (g.m7sel & 2) {
    b = -b;
    d = -d;
  }
  const bool clip = (g.m7sel & 0x80) != 0, char0 = (g.m7sel & 0x40) != 0;

  const uint8_t cgwsel = g.cgwsel, cgadsub = g.cgadsub;
  const int clip_mode = cgwsel >> 6, math_mode = (cgwsel >> 4) & 3;
  const bool half = (cgadsub & 0x40) != 0, subtract = (cgadsub & 0x80) != 0, use_sub = (cgwsel & 2) != 0;
  const uint64_t row_pixels = static_cast<uint64_t>(surf.width) * static_cast<uint64_t>(s);

  for (int j = 0; j < s; j++) {
    uint32_t *out = surface_row(surf, r * s + j);
    // When there are fewer extra columns than the surface margin E, the edge columns are never
    // drawn, so the rows are cleared first.
    if (L != E || R != E) memset(out, 0, row_pixels * 4);
    const double ub = u_start + (static_cast<double>(j) / s) * b;
    const double vb = v_start + (static_cast<double>(j) / s) * d;
    // The sample cache spans the whole row, so neighbouring columns that hit the same plane pixel
    // skip the VRAM fetch.
    int32_t last_u = 0, last_v = 0;
    bool have = false;
    uint16_t bg = kPpuBackdrop;
    for (int x = -L; x < 256 + R; x++) {
      const int e = x + kPpuLineOrigin;
      const uint8_t wb = cols[e];
      const bool inside = (wb & 16) != 0;
      // Both fields follow one pattern: 3 means always, 2 inside the colour window, 1 outside it
      // and 0 never.
      const bool clipped = clip_mode == 3 || (clip_mode == 2 && inside) || (clip_mode == 1 && !inside);
      const bool prevent = math_mode == 3 || (math_mode == 2 && inside) || (math_mode == 1 && !inside);
      // Within one screen column only the plane sample changes: the colour
      // of the last sample is reused while it stays the same.
      uint32_t colour = 0;
      // Reset for each column, because the window bits and the sprite pixel change from column to
      // column.
      int coloured = -1;
      for (int i = 0; i < s; i++) {
        const double X = x + static_cast<double>(i) / s;
        const int32_t u = sample_floor(X * a + ub), v = sample_floor(X * c + vb);
        if (!have || u != last_u || v != last_v) {
          have = true;
          last_u = u;
          last_v = v;
          int pixel;
          // Outside the 1024-pixel plane with clipping on, tile 0's pixel at the sample's low bits
          // repeats, or the pixel is 0 when M7SEL bit 6 is clear.
          if ((u < 0 || u > 1023 || v < 0 || v > 1023) && clip) {
            pixel = char0 ? (ppu->vram[((v & 7) * 8 + (u & 7)) & 0x7FFF] >> 8) : 0;
          } else {
            // The tile map is the low byte of the first 128 x 128 words, and pixel data is the
            // high byte, 64 words per tile.
            const int tile = ppu->vram[((v >> 3) & 0x7F) * 128 + ((u >> 3) & 0x7F)] & 0xFF;
            pixel = ppu->vram[(tile * 64 + (v & 7) * 8 + (u & 7)) & 0x7FFF] >> 8;
          }
          bg = pixel ? static_cast<uint16_t>(0x5000 | pixel) : static_cast<uint16_t>(kPpuBackdrop);
        }
        if (coloured == bg) {
          out[static_cast<size_t>(x + E) * s + i] = colour;
          continue;
        }
        coloured = bg;
        uint16_t main = (wb & 1) ? bg : static_cast<uint16_t>(kPpuBackdrop);
        uint16_t sub = (wb & 2) ? bg : static_cast<uint16_t>(kPpuBackdrop);
        // The larger value wins, so the high bits of the two pixels decide whether a sprite covers
        // BG1.
        if (wb & 4) main = std::max(main, ppu->obj_line[e]);
        if (wb & 8) sub = std::max(sub, ppu->obj_line[e]);
        const uint16_t mc = clipped ? 0 : line_colour(ppu, main, e);
        int rr = mc & 31, gg = (mc >> 5) & 31, bb = (mc >> 10) & 31;
        const uint8_t *table = ppu->bright_sum;
        // A BG1 pixel (0x5000 | pixel) has source 0 here, so CGADSUB bit 0 decides its math.
        const int src = (main >> 8) & 15;
        if (!prevent && src <= 5 && ((cgadsub >> src) & 1)) {
          uint16_t second = g.coldata;
          // With CGWSEL bit 1, the second operand is the sub-screen colour when that pixel is
          // opaque, and only then is it halved. Otherwise the operand stays the fixed colour.
          if (use_sub) {
            if (sub & 0xFF) {
              second = line_colour(ppu, sub, e);
              if (half) table = ppu->bright_half;
            }
          } else if (half) {
            table = ppu->bright_half;
          }
          const int r2 = second & 31, g2 = (second >> 5) & 31, b2 = (second >> 10) & 31;
          if (subtract) {
            rr = std::max(rr - r2, 0);
            gg = std::max(gg - g2, 0);
            bb = std::max(bb - b2, 0);
          } else {
            // Sums can reach 62, and the brightness table is indexed with them unchanged.
            rr += r2;
            gg += g2;
            bb += b2;
          }
        }
        colour = static_cast<uint32_t>(table[bb]) | (static_cast<uint32_t>(table[gg]) << 8) |
                 (static_cast<uint32_t>(table[rr]) << 16);
        out[static_cast<size_t>(x + E) * s + i] = colour;
      }
    }
  }
}
}  // namespace

void ppu_mode7hd_line(Ppu *ppu, int line) {
  const PpuMode7HdSurface &surf = ppu->m7hd_surface;
  if (!surf.pixels || line < 1 || static_cast<uint32_t>(line) > surf.height) return;
  const uint32_t w = surf.width, s = surf.scale;
  const uint64_t r = static_cast<uint64_t>(line - 1);
  const uint32_t frame = 256u + 2u * ppu->ws.ws_extra_space;
  const uint32_t *row = nullptr;
  // The row is enlarged only at the surface width, 256 plus both margins: 320 for an extra space
  // of 32.
  if (ppu->render_pixels && w == frame && ppu->render_pitch >= w * 4)
    row = ppu_surface_row(ppu->render_pixels, ppu->render_size, ppu->render_pitch, line - 1,
                          static_cast<uint64_t>(w) * 4);
  if (!row) {
    for (uint32_t j = 0; j < s; j++) memset(surface_row(surf, r * s + j), 0, static_cast<size_t>(w) * s * 4);
    return;
  }
  if (hd_redraw_applies(ppu, line)) {
    hd_redraw(ppu, line);
    return;
  }
  uint32_t *first = surface_row(surf, r * s);
  // Each pixel fills s columns of the first row, which is then copied into the other s - 1 rows.
  for (uint32_t x = 0; x < w; x++)
    for (uint32_t i = 0; i < s; i++) first[x * s + i] = row[x];
  for (uint32_t j = 1; j < s; j++) memcpy(surface_row(surf, r * s + j), first, static_cast<size_t>(w) * s * 4);
}
