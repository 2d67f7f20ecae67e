// [SECTION] Tables and switches
// [SECTION] Sprite history
// [SECTION] Evaluation and drawing
// [SECTION] Extra objects
// [SECTION] Merge into a screen line
#include "runtime/ppu/ppu_sprites.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/switches.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_planes.h"
#include "runtime/ppu/ppu_windows.h"

// [SECTION] Tables and switches
const uint8_t kPpuSpriteSizes[8][2] = {{8, 16}, {8, 32}, {8, 64}, {16, 32}, {16, 64}, {32, 64}, {16, 32}, {16, 32}};

uint8_t g_snes_ppu_dbg_layer_mask = 0xFF;

namespace {
struct SpriteSwitches {
  int edge_clip = -1;  // -1: not read yet
};
constinit SpriteSwitches s_sprite_switches;
}  // namespace

static bool edge_clip_enabled() {
  int &on = s_sprite_switches.edge_clip;
  if (on < 0) {
    const char *v = switch_get(Switch::CORVANE_WS_OBJ_EDGE_CLIP);
    on = (!v || !*v || v[0] != '0') ? 1 : 0;
  }
  return on != 0;
}

static inline int sprite_x9(const Ppu *ppu, int i) {
  return (ppu->oam[i * 2] & 0xFF) | (((ppu->high_oam[i >> 2] >> ((i & 3) * 2)) & 1) << 8);
}
static inline bool sprite_large(const Ppu *ppu, int i) { return (ppu->high_oam[i >> 2] >> ((i & 3) * 2 + 1)) & 1; }
static inline bool hint_bit(const PpuOamHints &h, int i) { return (h.bits[i >> 3] >> (i & 7)) & 1; }

// A sprite's x as the evaluation places it: 256 and up wraps to the left
// unless it lands in the right widescreen columns (and, where the right
// hints are known, the sprite is hinted there).
static inline int sprite_x_signed(const Ppu *ppu, int i) {
  const PpuWidescreenSettings &ws = ppu->ws;
  int x = sprite_x9(ppu, i);
  if (x >= 256 + ws.ws_extra_right) x -= 512;
  else if (x >= 256 && ws.ws_oam_right_hints.valid && !hint_bit(ws.ws_oam_right_hints, i)) x -= 512;
  return x;
}

// [SECTION] Sprite history
void ppu_sprites_update_history(Ppu *ppu, int line) {
  if (ppu->oam_history_last_line < 0 || ppu->oam_history_last_line > line) {
    for (int i = 0; i < 128; i++) {
      // Placed as the evaluation places it, so a sprite crossing into the
      // right widescreen columns counts as moving, not as a jump.
      int x = sprite_x_signed(ppu, i);
      uint32_t sig = (static_cast<uint32_t>(sprite_large(ppu, i)) << 24) |
                     (static_cast<uint32_t>(ppu->oam[i * 2 + 1]) << 8) | (ppu->oam[i * 2] >> 8);
      bool valid = (ppu->oam_valid[i >> 3] >> (i & 7)) & 1;
      if (!valid || ppu->oam_signature[i] != sig) {
        ppu->oam_motion[i] = 0;
        ppu->oam_valid[i >> 3] |= static_cast<uint8_t>(1 << (i & 7));
      } else {
        int d = abs(x - ppu->oam_prev_x[i]);
        if (d >= 1 && d <= 31) ppu->oam_motion[i] = 4;
        else if (ppu->oam_motion[i]) ppu->oam_motion[i]--;
      }
      ppu->oam_prev_x[i] = static_cast<int16_t>(x);
      ppu->oam_signature[i] = sig;
    }
  }
  ppu->oam_history_last_line = static_cast<int16_t>(line);
}

// [SECTION] Evaluation and drawing
int ppu_first_sprite(const Ppu *ppu) { return (ppu->reg.oamaddh & 0x80) ? (ppu->reg.oamaddl >> 1) : 0; }

static bool in_hud_range(const PpuWidescreenSettings &ws, int i) {
  return (i >= ws.ws_hud_oam_first && i < ws.ws_hud_oam_first + ws.ws_hud_oam_count) ||
         (i >= ws.ws_hud_oam_first2 && i < ws.ws_hud_oam_first2 + ws.ws_hud_oam_count2);
}

bool ppu_hud_sprite_line(const Ppu *ppu, int line) {
  const PpuWidescreenSettings &ws = ppu->ws;
  return (ws.ws_hud & 0x80) && ws.ws_hud_oam_rows && (line >= 224 || line < ws.ws_hud_oam_rows) &&
         (ws.ws_hud_oam_count || ws.ws_hud_oam_count2) && ws.ws_extra_space;
}

namespace {
struct Listed {
  uint8_t index;
  int16_t x;
  uint8_t size;
  int16_t left_ext, right_ext;
};
}  // namespace

// Bits lo..hi - 1 of a 64-bit word (lo and hi clipped to 0..64).
static inline uint64_t bit_range(int lo, int hi) {
  lo = std::clamp(lo, 0, 64);
  hi = std::clamp(hi, 0, 64);
  if (lo >= hi) return 0;
  const uint64_t below_hi = hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1;
  return below_hi & ~((uint64_t{1} << lo) - 1);
}

// The sprites whose top row lies less than their height (small or large,
// by the sprite's size bit) rows above row y, as bits by OAM index
// (near[i >> 6] bit i & 63). Most sprites miss most lines, so the 128 row
// tests are made sixteen at a time where SSE2 is there: first against the
// taller height, then, only for the groups of sixteen where that found a
// sprite, against each sprite's own.
static void sprites_near_line(const Ppu *ppu, int y, int small_height, int large_height, uint64_t near[2]) {
  near[0] = near[1] = 0;
#if defined(__SSE2__)
  const __m128i yv = _mm_set1_epi8(static_cast<char>(y));
  const __m128i small_limit = _mm_set1_epi8(static_cast<char>(small_height - 1));
  const __m128i large_limit = _mm_set1_epi8(static_cast<char>(large_height - 1));
  const __m128i limit = _mm_max_epu8(small_limit, large_limit);
  const __m128i low = _mm_set1_epi16(0xFF);
  // (y - sprite y) & 0xFF of group g's sixteen sprites. A sprite's first OAM
  // word holds x in its low byte and y in its high byte, its second the
  // attributes: the words' high bytes, every other one kept.
  auto rows = [&](int g) {
    const __m128i *p = reinterpret_cast<const __m128i *>(ppu->oam + g * 32);
    auto high_bytes = [](__m128i u, __m128i v) { return _mm_packus_epi16(_mm_srli_epi16(u, 8), _mm_srli_epi16(v, 8)); };
    const __m128i a = high_bytes(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));      // sprites 0-7: y, attribute
    const __m128i b = high_bytes(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3));  // sprites 8-15
    return _mm_sub_epi8(yv, _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
  };
  for (int g = 0; g < 8; g++) {
    const __m128i r = rows(g);
    const __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(r, limit), r);
    near[g >> 2] |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hit))) << (16 * (g & 3));
  }
  if (small_height == large_height || !(near[0] | near[1])) return;
  // Byte j of a group: the size bit of its sprite j, bit 2 (j & 3) + 1 of
  // the group's high-table byte j >> 2.
  const __m128i size_bits = _mm_set1_epi32(static_cast<int>(0x80200802u));
  for (int g = 0; g < 8; g++) {
    const uint64_t group = uint64_t{0xFFFF} << (16 * (g & 3));
    if (!(near[g >> 2] & group)) continue;
    uint32_t high;
    std::memcpy(&high, ppu->high_oam + 4 * g, 4);
    __m128i h = _mm_cvtsi32_si128(static_cast<int>(high));
    h = _mm_unpacklo_epi8(h, h);
    h = _mm_unpacklo_epi16(h, h);
    const __m128i large = _mm_cmpeq_epi8(_mm_and_si128(h, size_bits), size_bits);
    const __m128i own = _mm_or_si128(_mm_and_si128(large, large_limit), _mm_andnot_si128(large, small_limit));
    const __m128i r = rows(g);
    const __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(r, own), r);
    const uint64_t bits = static_cast<uint16_t>(_mm_movemask_epi8(hit));
    near[g >> 2] = (near[g >> 2] & ~group) | bits << (16 * (g & 3));
  }
#else
  for (int i = 0; i < 128; i++) {
    const int height = sprite_large(ppu, i) ? large_height : small_height;
    if (((y - (ppu->oam[i * 2] >> 8)) & 0xFF) < height) near[i >> 6] |= uint64_t{1} << (i & 63);
  }
#endif
}

// The OAM indexes of `near` in evaluation order from `first` (wrapping at
// 128), taken one at a time: the evaluation usually stops long before the
// last.
class NearOrder {
 public:
  NearOrder(const uint64_t near[2], int first) {
    // Word 0 and 1 from first on, then word 0 and 1 below first.
    for (int w = 0; w < 2; w++) {
      bits_[w] = near[w] & bit_range(first - 64 * w, 128 - 64 * w);
      bits_[2 + w] = near[w] & bit_range(-64 * w, first - 64 * w);
    }
  }
  // The next index, or -1 after the last.
  int next() {
    while (part_ < 4 && !bits_[part_]) part_++;
    if (part_ == 4) return -1;
    const int i = 64 * (part_ & 1) + __builtin_ctzll(bits_[part_]);
    bits_[part_] &= bits_[part_] - 1;
    return i;
  }

 private:
  uint64_t bits_[4];
  int part_ = 0;
};

void ppu_sprites_note_drawn(Ppu *ppu, int lo, int hi) {
  lo = std::max(lo, 0);
  hi = std::min<int>(hi, kPpuLineColumns);
  if (lo >= hi) return;
  if (ppu->obj_drawn_lo >= ppu->obj_drawn_hi) {
    ppu->obj_drawn_lo = static_cast<int16_t>(lo);
    ppu->obj_drawn_hi = static_cast<int16_t>(hi);
    return;
  }
  ppu->obj_drawn_lo = static_cast<int16_t>(std::min<int>(ppu->obj_drawn_lo, lo));
  ppu->obj_drawn_hi = static_cast<int16_t>(std::max<int>(ppu->obj_drawn_hi, hi));
}

void ppu_sprites_clear_line(Ppu *ppu) {
  int lo = ppu->obj_drawn_lo, hi = ppu->obj_drawn_hi;
  if (!ppu->obj_line_known) {
    lo = 0;
    hi = kPpuLineColumns;
    ppu->obj_line_known = 1;
  }
  lo = std::max(lo, 0);
  hi = std::min<int>(hi, kPpuLineColumns);
  if (lo < hi) std::fill(ppu->obj_line + lo, ppu->obj_line + hi, static_cast<uint16_t>(kPpuBackdrop));
  ppu->obj_drawn_lo = ppu->obj_drawn_hi = 0;
}

// The sliver loop below keeps the entries it may write within [lo, hi), so
// that ppu_sprites_clear_line can put back only those.
struct DrawnRange {
  Ppu *ppu;
  int lo = kPpuLineColumns, hi = 0;
  ~DrawnRange() { ppu_sprites_note_drawn(ppu, lo, hi); }
};

// ppu_evaluateSprites for a line with sprites in reach, `near`. Kept apart
// so that the usual line, with none, does not set up this one's frame.
static __attribute__((noinline)) bool evaluate_near(Ppu *ppu, int line, bool draw, const uint64_t near[2]) {
  const PpuWidescreenSettings &ws = ppu->ws;
  const bool no_limits = (ppu->render_flags & 8) != 0;
  const int y = line - 1;
  const int first = ppu_first_sprite(ppu);
  const int size_mode = ppu->reg.obsel >> 5;
  const bool obj_interlace = (ppu->reg.setini & 2) != 0;
  const int small_size = kPpuSpriteSizes[size_mode][0], large_size = kPpuSpriteSizes[size_mode][1];
  Listed list[128];
  int listed = 0;
  NearOrder order(near, first);
  for (int i = order.next(); i >= 0; i = order.next()) {
    int sy = ppu->oam[i * 2] >> 8;
    int size = sprite_large(ppu, i) ? large_size : small_size;

    int x = sprite_x_signed(ppu, i);

    int left_ext = ws.ws_extra_left, right_ext = ws.ws_extra_right;
    bool hud = ws.ws_hud_oam_rows && (sy >= 224 || sy < ws.ws_hud_oam_rows) && in_hud_range(ws, i);
    if (hud) {
      if (ws.ws_hud & 0x80) left_ext = right_ext = ws.ws_extra_space;
      if (x >= 0 && x < ws.ws_hud_x0) x -= left_ext;
      else if (x >= ws.ws_hud_x1 && x < 256) x += right_ext;
    }
    if (ws.ws_oam_left_hints.valid && x < 0 && x + size <= 0 && x > -left_ext && !hint_bit(ws.ws_oam_left_hints, i) &&
        !ppu->oam_motion[i])
      continue;
    if (x + size <= -left_ext) continue;
    if (listed == 32 && !no_limits) {
      ppu->range_over = 1;
      break;
    }
    list[listed++] = Listed{static_cast<uint8_t>(i), static_cast<int16_t>(x), static_cast<uint8_t>(size),
                            static_cast<int16_t>(left_ext), static_cast<int16_t>(right_ext)};
  }

  if (listed == 0) return false;

  const bool keys = ppu->extra_objects && ppu->extra_object_count > 0;
  const PpuOverlayCapture &cap = ppu->overlay_capture[4];
  const bool capture = ppu->overlay_surface[4].pixels && ppu->overlay_surface[4].pitch && cap.x0 < cap.x1 &&
                       cap.y0 < line && line <= cap.y1 && cap.oam_count;
  const bool clip_edges = edge_clip_enabled() && ws.ws_oam_left_hints.valid;
  // Without drawing, the slivers are only counted: for the time limit and
  // the return value (the sprite line stays as it is).
  const bool pixels = draw || keys || capture;
  const uint16_t base = static_cast<uint16_t>((ppu->reg.obsel & 7) * 0x2000);
  const uint16_t second = static_cast<uint16_t>((((ppu->reg.obsel >> 3) & 3) + 1) * 0x1000);
  int slivers = 0;
  bool drew = false;
  DrawnRange drawn{ppu};

  if (!pixels) {
    for (int k = listed - 1; k >= 0; k--) {
      const Listed &s = list[k];
      for (int sl = 0; sl < s.size / 8; sl++) {
        const int sx = s.x + sl * 8;
        if (!(sx > -8 - s.left_ext && sx < 256 + s.right_ext)) continue;
        if (++slivers == 35 && !no_limits) {
          ppu->time_over = 1;
          return true;
        }
        drew = true;
      }
    }
    return drew;
  }
  for (int k = listed - 1; k >= 0; k--) {
    const Listed &s = list[k];
    const int i = s.index;
    const uint16_t attr = ppu->oam[i * 2 + 1];
    int r = (y - (ppu->oam[i * 2] >> 8)) & 0xFF;
    if (obj_interlace) r = ((r << 1) | (ppu->odd_frame & 1)) ^ 1;
    if (attr & 0x8000) r = s.size - 1 - r;
    r &= s.size - 1;
    const int tile = attr & 0xFF;
    const uint16_t name = static_cast<uint16_t>(base + ((attr & 0x100) ? second : 0));
    const int pal = (attr >> 9) & 7;
    const int prio = (attr >> 12) & 3;
    const uint16_t px_base = static_cast<uint16_t>(((prio * 4 + 2) << 12) | 0x0400 | (pal < 4 ? 0x0200 : 0) | 0x80 |
                                                   (pal << 4));
    const bool hflip = (attr & 0x4000) != 0;
    const bool drop_left = clip_edges && !hint_bit(ws.ws_oam_left_hints, i) && !ppu->oam_motion[i];
    const bool in_capture = capture && ((i - cap.oam_first) & 0xFF) < cap.oam_count;
    const uint64_t key = static_cast<uint64_t>((i - ppu_first_sprite(ppu)) & 0x7F) << 32;

    for (int sl = 0; sl < s.size / 8; sl++) {
      int sx = s.x + sl * 8;
      if (!(sx > -8 - s.left_ext && sx < 256 + s.right_ext)) continue;
      if (++slivers == 35 && !no_limits) {
        ppu->time_over = 1;
        return true;
      }
      drew = true;
      int c = hflip ? s.size - 8 - sl * 8 : sl * 8;
      uint16_t word = static_cast<uint16_t>(
          ((((tile & 0xF0) + (r >> 3) * 16 + (((c >> 3) + tile) & 0x0F)) * 16) + name + (r & 7)) & 0x7FFF);
      uint16_t p01 = ppu->vram[word];
      uint16_t p23 = ppu->vram[(word + 8) & 0x7FFF];
      const uint64_t row = ppu_planes4(p01 | static_cast<uint32_t>(p23) << 16);
      if (!row) continue;
      // The sliver's eight columns, whether or not each pixel lands.
      drawn.lo = std::min(drawn.lo, sx + kPpuLineOrigin);
      drawn.hi = std::max(drawn.hi, sx + 8 + kPpuLineOrigin);
      for (int px = 0; px < 8; px++) {
        int colour = static_cast<int>((row >> (8 * (hflip ? 7 - px : px))) & 0xFF);
        if (!colour) continue;
        int x = sx + px;
        if (x < -kPpuLineOrigin || x >= kPpuLineColumns - kPpuLineOrigin) continue;
        if (drop_left && x < 0) continue;
        uint16_t v = static_cast<uint16_t>(px_base | colour);
        int e = x + kPpuLineOrigin;
        if (in_capture && x >= cap.x0 && x < cap.x1) {
          ppu->capture_line[4][e] = v;
          if (cap.exclusive) continue;
        }
        ppu->obj_line[e] = v;
        if (keys) ppu->obj_keys[e] = key;
      }
    }
  }
  return drew;
}

bool ppu_evaluateSprites(Ppu *ppu, int line, bool draw) {
  // Only the sprites whose rows cover the line are visited.
  const int size_mode = ppu->reg.obsel >> 5;
  const bool obj_interlace = (ppu->reg.setini & 2) != 0;
  const int small_size = kPpuSpriteSizes[size_mode][0], large_size = kPpuSpriteSizes[size_mode][1];
  uint64_t near[2];
  sprites_near_line(ppu, line - 1, obj_interlace ? small_size / 2 : small_size,
                    obj_interlace ? large_size / 2 : large_size, near);
  if (!(near[0] | near[1])) return false;
  return evaluate_near(ppu, line, draw, near);
}

// [SECTION] Extra objects
void PpuSetExtraObjects(Ppu *ppu, const PpuExtraObject *objects, int count) {
  if (!ppu) return;
  ppu->extra_objects = objects;
  ppu->extra_object_count = objects && count > 0 ? count : 0;
}

bool PpuComposeExtraObjects(const PpuExtraObject *objects, int count, int line, int first_column, int columns,
                            int first_sprite, uint16_t *pixel_line, uint16_t *colour_line, uint64_t *keys) {
  if (!objects || count <= 0 || !pixel_line || !colour_line || !keys) return false;
  bool placed = false;
  const int lo = std::max(first_column, -kPpuLineOrigin);
  const int hi = std::min(first_column + columns, kPpuLineColumns - kPpuLineOrigin);
  for (int n = 0; n < count; n++) {
    const PpuExtraObject &o = objects[n];
    if (!o.pixels || !o.order || o.priority > 3 || o.oam_slot < 0 || o.stride < o.width) continue;
    if (line < o.y || line >= o.y + o.height) continue;
    const uint16_t *row = o.pixels + static_cast<size_t>(line - o.y) * o.stride;
    const uint64_t key = (static_cast<uint64_t>((o.oam_slot - first_sprite) & 0x7F) << 32) | o.order;
    const uint16_t v = static_cast<uint16_t>((o.priority << 14) | 0x2480 | (o.math ? 0x0040 : 0x0200));
    for (int x = std::max(o.x, lo); x < std::min(o.x + static_cast<int>(o.width), hi); x++) {
      uint16_t p = row[x - o.x];
      int e = x + kPpuLineOrigin;
      if (!(p & 0x8000) || key >= keys[e]) continue;
      pixel_line[e] = v;
      colour_line[e] = p;
      keys[e] = key;
      placed = true;
    }
  }
  return placed;
}

// [SECTION] Merge into a screen line
void PpuDrawSprites(Ppu *ppu, int line, int screen, int copy) {
  const uint8_t enable = screen ? ppu->reg.ts : ppu->reg.tm;
  if (!(enable & 0x10) || !(g_snes_ppu_dbg_layer_mask & 0x10)) return;
  uint16_t *dst = screen ? ppu->sub_line : ppu->main_line;
  SpanList spans;
  const uint8_t windowed = (screen ? ppu->reg.tsw : ppu->reg.tmw) & 0x10;
  if (windowed) {
    PpuWindows_CalcWithExtra(&spans, ppu, kWinSprites, line, ppu->ws.ws_extra_left, ppu->ws.ws_extra_right);
  } else {
    spans = SpanList{};
    spans.x[0] = static_cast<int16_t>(-ppu->ws.ws_extra_left);
    spans.x[1] = static_cast<int16_t>(256 + ppu->ws.ws_extra_right);
    spans.count = 1;
  }
  if (spans.count == 1 && !(spans.masked & 1) && ppu_hud_sprite_line(ppu, line)) {
    spans.x[0] = static_cast<int16_t>(-ppu->ws.ws_extra_space);
    spans.x[1] = static_cast<int16_t>(256 + ppu->ws.ws_extra_space);
  }
  for (int k = 0; k < spans.count; k++) {
    if (spans.masked & (1 << k)) continue;
    for (int e = spans.x[k] + kPpuLineOrigin; e < spans.x[k + 1] + kPpuLineOrigin; e++) {
      uint16_t s = ppu->obj_line[e];
      if (copy) dst[e] = s;
      else if (s > dst[e]) dst[e] = s;
    }
  }
}
