#include "runtime/ppu/ppu_resolve.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_backgrounds.h"
#include "runtime/ppu/ppu_palette.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_sprites.h"
#include "runtime/ppu/ppu_windows.h"

const uint8_t layer_count_per_mode[10] = {12, 10, 8, 8, 8, 8, 6, 5, 10, 7};
const uint8_t layers_per_mode[10][12] = {
    {4, 0, 1, 4, 0, 1, 4, 2, 3, 4, 2, 3}, {4, 0, 1, 4, 0, 1, 4, 2, 4, 2}, {4, 0, 4, 1, 4, 0, 4, 1},
    {4, 0, 4, 1, 4, 0, 4, 1},             {4, 0, 4, 1, 4, 0, 4, 1},       {4, 0, 4, 1, 4, 0, 4, 1},
    {4, 0, 4, 4, 0, 4},                   {4, 4, 4, 0, 4},                {2, 4, 0, 1, 4, 0, 1, 4, 4, 2},
    {4, 4, 1, 4, 0, 4, 1}};
const uint8_t priorities_per_mode[10][12] = {
    {3, 1, 1, 2, 0, 0, 1, 1, 1, 0, 0, 0}, {3, 1, 1, 2, 0, 0, 1, 1, 0, 0}, {3, 1, 2, 1, 1, 0, 0, 0},
    {3, 1, 2, 1, 1, 0, 0, 0},             {3, 1, 2, 1, 1, 0, 0, 0},       {3, 1, 2, 1, 1, 0, 0, 0},
    {3, 1, 2, 1, 0, 0},                   {3, 2, 1, 0, 0},                {1, 3, 1, 1, 2, 0, 0, 1, 0, 0},
    {3, 2, 1, 1, 0, 0, 0}};
const uint8_t bit_depths_per_mode[10][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0}, {8, 2, 0, 0},
                                            {4, 2, 0, 0}, {4, 0, 0, 0}, {7, 0, 0, 0}, {4, 4, 2, 0}, {7, 7, 0, 0}};

static inline int floor_mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

static inline void split(uint16_t c, int *r, int *g, int *b) {
  *r = c & 31;
  *g = (c >> 5) & 31;
  *b = (c >> 10) & 31;
}

// One pixel's colour math: the second colour added or subtracted, the sum
// halved when asked, each channel clamped to 0-31.
static inline void colour_math(int *r, int *g, int *b, int r2, int g2, int b2, bool subtract, bool half) {
  const int sign = subtract ? -1 : 1;
  const int shift = half ? 1 : 0;
  *r = std::clamp((*r + sign * r2) >> shift, 0, 31);
  *g = std::clamp((*g + sign * g2) >> shift, 0, 31);
  *b = std::clamp((*b + sign * b2) >> shift, 0, 31);
}

// Widescreen anchor band remap of a BG column; false when the entry is skipped.
static bool anchor_remap(const Ppu *ppu, int layer, int line, int *x) {
  const PpuWidescreenSettings &ws = ppu->ws;
  const auto &a = ws.ws_anchor_band;
  int slot = -1;
  if (a.row0[0][layer] <= line && line < a.row1[0][layer]) slot = 0;
  else if (a.row0[1][layer] <= line && line < a.row1[1][layer]) slot = 1;
  if (slot < 0) return true;
  const int x0 = a.x0[slot][layer], x1 = a.x1[slot][layer];
  if (!(0 < x0 && x0 < x1)) return true;
  const int L = ws.ws_extra_left, R = ws.ws_extra_right;
  if (*x < x0 - L) *x += L;
  else if (*x < x0) return false;
  else if (*x < x1) return true;
  else if (*x < x1 + R) return false;
  else *x -= R;
  return true;
}

int ppu_resolve_pixel(Ppu *ppu, int x, int line, int screen, int *red, int *green, int *blue) {
  const int bgmode = ppu->reg.bgmode & 7;
  int row = bgmode;
  if (bgmode == 7 && (ppu->reg.setini & 0x40)) row = 9;
  else if (bgmode == 1 && (ppu->reg.bgmode & 8)) row = 8;
  const uint8_t enable = screen ? ppu->reg.ts : ppu->reg.tm;
  const uint8_t windowed = screen ? ppu->reg.tsw : ppu->reg.tmw;
  const bool extra = ppu->ws.ws_extra_left || ppu->ws.ws_extra_right;

  for (int i = 0; i < layer_count_per_mode[row]; i++) {
    const int layer = layers_per_mode[row][i];
    const int prio = priorities_per_mode[row][i];
    if (!((enable >> layer) & 1) || !((g_snes_ppu_dbg_layer_mask >> layer) & 1)) continue;
    const bool win = (windowed >> layer) & 1;
    if (win && ppu_window_contains(ppu, layer, x)) continue;
    if (layer == 4) {
      if (x < -kPpuLineOrigin || x >= kPpuLineColumns - kPpuLineOrigin) continue;
      const int e = x + kPpuLineOrigin;
      const uint16_t px = ppu->obj_line[e];
      if ((px >> 12) != prio * 4 + 2) continue;
      const uint8_t index = static_cast<uint8_t>(px);
      if (!index) continue;
      if (ppu->extra_objects && ppu->extra_object_count > 0 && (ppu->extra_color_line[e] & 0x8000)) {
        split(ppu->extra_color_line[e], red, green, blue);
        return (px & 0x0200) ? 6 : 4;
      }
      split(ppu->cgram[index], red, green, blue);
      return index < 192 ? 6 : 4;
    }
    const int depth = bit_depths_per_mode[row][layer];
    if (depth == 7) {
      int mx = x, my = line;
      const int msize = (ppu->reg.mosaic >> 4) + 1;
      if ((ppu->reg.mosaic & 1) && msize > 1) {
        mx -= floor_mod(mx, msize);
        my = ppu_mosaic_line(ppu, my);
      }
      (void)my;  // the line's start position already carries the mosaic line
      int p = ppu_mode7_pixel(ppu, ppu->mode7_start_x, ppu->mode7_start_y, mx);
      if (layer == 1) {
        if (((p >> 7) & 1) != prio) continue;
        p &= 0x7F;
      } else if (prio != 0) {
        continue;
      }
      if (!p) continue;
      if (layer == 0 && (ppu->reg.cgwsel & 1)) {
        *red = (p & 7) << 2;
        *green = (p >> 1) & 0x1C;
        *blue = (p >> 3) & 0x18;
        return 0;
      }
      split(ppu->cgram[p], red, green, blue);
      return layer;
    }
    int bx = x;
    if (!win && extra && !anchor_remap(ppu, layer, line, &bx)) continue;
    int prio_bit, palette;
    const int index = ppu_bg_pixel(ppu, layer, bx, line, screen, bgmode, &prio_bit, &palette);
    if (!index || prio_bit != prio) continue;
    if (depth == 8 && (ppu->reg.cgwsel & 1)) {
      *red = ((palette & 1) << 1) | ((index & 7) << 2);
      *green = (((palette >> 1) & 1) << 1) | ((index >> 1) & 0x1C);
      *blue = (((palette >> 2) & 1) << 2) | ((index >> 3) & 0x18);
      return layer;
    }
    split(ppu->cgram[index & 0xFF], red, green, blue);
    return layer;
  }
  split(ppu->cgram[0], red, green, blue);
  return 5;
}

void ppu_draw_whole_line_reference(Ppu *ppu, int line) {
  const PpuWidescreenSettings &ws = ppu->ws;
  const uint64_t bytes = static_cast<uint64_t>(256 + 2 * ws.ws_extra_space) * 4;
  uint32_t *row = ppu_surface_row(ppu->render_pixels, ppu->render_size, ppu->render_pitch, line - 1, bytes);
  if ((ppu->reg.bgmode & 7) == 7) {
    int y = line;
    const int msize = (ppu->reg.mosaic >> 4) + 1;
    if ((ppu->reg.mosaic & 1) && msize > 1) y = ppu_mosaic_line(ppu, y);
    ppu_mode7_line_start(ppu, y, &ppu->mode7_start_x, &ppu->mode7_start_y);
  }
  if (!row) return;
  const int brightness = ppu->reg.inidisp & 15;
  const bool blank = (ppu->reg.inidisp & 0x80) != 0;
  const uint8_t cgwsel = ppu->reg.cgwsel, cgadsub = ppu->reg.cgadsub;
  for (int x = -ws.ws_extra_left; x < 256 + ws.ws_extra_right; x++) {
    uint32_t &out = row[x + ws.ws_extra_space];
    if (blank) {
      out = 0;
      continue;
    }
    int r, g, b;
    const int s = ppu_resolve_pixel(ppu, x, line, 0, &r, &g, &b);
    const bool in_colour_window = ppu_window_contains(ppu, kWinColor, x);
    const int clip = cgwsel >> 6;
    if (clip == 3 || (clip == 1 && !in_colour_window) || (clip == 2 && in_colour_window)) r = g = b = 0;
    const int prevent = (cgwsel >> 4) & 3;
    const bool prevented = prevent == 3 || (prevent == 1 && !in_colour_window) || (prevent == 2 && in_colour_window);
    if (s <= 5 && ((cgadsub >> s) & 1) && !prevented) {
      int r2, g2, b2;
      bool sub_backdrop = true;
      split(ppu->reg.coldata, &r2, &g2, &b2);
      if (cgwsel & 2) {
        int sr, sg, sb;
        const int ss = ppu_resolve_pixel(ppu, x, line, 1, &sr, &sg, &sb);
        if (ss != 5) {
          r2 = sr;
          g2 = sg;
          b2 = sb;
          sub_backdrop = false;
        }
      }
      colour_math(&r, &g, &b, r2, g2, b2, cgadsub & 0x80, (cgadsub & 0x40) && (!(cgwsel & 2) || !sub_backdrop));
    }
    auto scale = [&](int c) { return static_cast<uint32_t>(((c << 3) | (c >> 2)) * brightness / 15); };
    out = scale(b) | (scale(g) << 8) | (scale(r) << 16);
  }
}

// [SECTION] Per-pixel renderer with per-line tables
//
// ppu_draw_whole_line_reference asks ppu_resolve_pixel for every column, which
// fetches each background pixel from VRAM, evaluates every window and walks the
// priority list's enable tests anew per pixel. Everything a pixel's resolve
// reads except its column is fixed for the line, so the line renderer below
// decodes each layer's pixels once per line (a tile row once per 8 columns),
// evaluates the windows once per column, ranks the priority list's entries
// once per line, and then finds each column's front pixel layer by layer.
// The layer passes only keep which pixel is in front (eight columns at a
// time where SSE2 is there, without a branch per pixel); its colour is looked
// up once per column at the end, from a palette already in the output format
// when nothing but CGRAM colours can show.
namespace {

enum EntryKind : uint8_t { kEntryBg, kEntrySprite, kEntryMode7 };

struct LineEntry {
  uint8_t layer, prio, kind;
  bool windowed;  // masked where the layer's window bit of the column is set
};

struct LineScreen {
  LineEntry entries[12];
  int count = 0;
  const uint16_t *bg[4] = {};  // packed pixels of ppu_bg_pixel_row, by column + kPpuLineOrigin
  uint8_t kinds[5] = {};
};

// A screen with no entries yet. Field by field: the entries past count are
// never read, and a whole-record clear costs more than the line it serves.
inline void reset_screen(LineScreen &sc) {
  sc.count = 0;
  for (const uint16_t *&row : sc.bg) row = nullptr;
  for (uint8_t &k : sc.kinds) k = 0;
}

// A widescreen anchor band holds the layer on the line: the first of its two
// slots that covers the line, with 0 < x0 < x1.
inline bool anchor_slot(const PpuWidescreenSettings &ws, int layer, int line, int *slot_out) {
  const auto &a = ws.ws_anchor_band;
  int slot = -1;
  if (a.row0[0][layer] <= line && line < a.row1[0][layer]) slot = 0;
  else if (a.row0[1][layer] <= line && line < a.row1[1][layer]) slot = 1;
  *slot_out = slot;
  return slot >= 0 && 0 < a.x0[slot][layer] && a.x0[slot][layer] < a.x1[slot][layer];
}
inline bool anchor_active(const PpuWidescreenSettings &ws, int layer, int line) {
  int slot;
  return anchor_slot(ws, layer, line, &slot);
}

struct LineAnchor {
  bool active = false;
  int x0 = 0, x1 = 0;
};

// A column's front pixel while a screen is resolved: colour index in bits
// 0-7, tile palette in bits 8-10 and its layer in bits 11-13 (0-3 BG1-BG4,
// 4 sprites, 5 backdrop).
constexpr uint16_t kFrontBackdrop = 5u << 11;

struct LineTables {
  uint16_t bg[2][4][kPpuLineColumns];
  uint8_t mode7[kPpuLineColumns];
  uint8_t windows[kPpuLineColumns];  // bit n: inside the window combination of layer n
  LineScreen screen[2];
  LineAnchor anchor[4];
  bool extra = false, objects = false;
  bool direct[4] = {};  // layers whose pixels are their own (direct) colour
  int left = 0, right = 0;
  uint16_t winner[2][kPpuLineColumns];  // resolve_screen results
  // For the colour stage: the BGR555 colour of the winners, and flags:
  // kMathSource when colour math takes their source, kBackdrop for the backdrop.
  uint16_t colour[2][kPpuLineColumns];
  uint8_t flags[2][kPpuLineColumns];
};

// This renderer's working state, one per thread, so renderers of separate
// Ppu records on separate threads never share it: the line scratch tables
// and the output palette with the channel table of its brightness.
struct ResolveThread {
  LineTables tables;
  PpuOutputPalette palette;
  int brightness = -1;
  uint32_t scale[32];
};

ResolveThread &resolve_thread() {
  static thread_local ResolveThread r;
  return r;
}

// Lists the screen's priority entries and, with `decode`, decodes the rows
// of its background layers (decode_screen does that part later).
void prepare_screen(Ppu *ppu, LineTables *t, int screen, int row, int line, int xlo, int count, bool *need_mode7,
                    uint8_t *need_windows, bool decode = true) {
  LineScreen &sc = t->screen[screen];
  const uint8_t enable = screen ? ppu->reg.ts : ppu->reg.tm;
  const uint8_t windowed = screen ? ppu->reg.tsw : ppu->reg.tmw;
  const int bgmode = ppu->reg.bgmode & 7;
  const bool hires = bgmode == 5 || bgmode == 6;
  for (int i = 0; i < layer_count_per_mode[row]; i++) {
    const int layer = layers_per_mode[row][i];
    if (!((enable >> layer) & 1) || !((g_snes_ppu_dbg_layer_mask >> layer) & 1)) continue;
    LineEntry &e = sc.entries[sc.count++];
    e.layer = static_cast<uint8_t>(layer);
    e.prio = priorities_per_mode[row][i];
    e.windowed = (windowed >> layer) & 1;
    if (e.windowed) *need_windows |= static_cast<uint8_t>(1 << layer);
    if (layer == 4) {
      e.kind = sc.kinds[layer] = kEntrySprite;
      continue;
    }
    const int depth = bit_depths_per_mode[row][layer];
    if (depth == 7) {
      e.kind = sc.kinds[layer] = kEntryMode7;
      *need_mode7 = true;
      continue;
    }
    e.kind = sc.kinds[layer] = kEntryBg;
    if (!decode || sc.bg[layer]) continue;
    // Outside the hires modes a layer's pixels do not depend on the screen.
    if (screen == 1 && !hires && t->screen[0].bg[layer]) {
      sc.bg[layer] = t->screen[0].bg[layer];
      continue;
    }
    ppu_bg_pixel_row(ppu, layer, xlo, count, line, screen, bgmode, &t->bg[screen][layer][xlo + kPpuLineOrigin]);
    sc.bg[layer] = t->bg[screen][layer];
  }
}

void decode_screen(Ppu *ppu, LineTables *t, int screen, int line, int xlo, int count) {
  LineScreen &sc = t->screen[screen];
  const int bgmode = ppu->reg.bgmode & 7;
  for (int i = 0; i < sc.count; i++) {
    const int layer = sc.entries[i].layer;
    if (sc.entries[i].kind != kEntryBg || sc.bg[layer]) continue;
    ppu_bg_pixel_row(ppu, layer, xlo, count, line, screen, bgmode, &t->bg[screen][layer][xlo + kPpuLineOrigin]);
    sc.bg[layer] = t->bg[screen][layer];
  }
}

// Direct colour of an 8-bit pixel and a tile palette, as BGR555.
inline uint32_t direct_colour(int index, int palette) {
  const int r = ((palette & 1) << 1) | ((index & 7) << 2);
  const int g = (((palette >> 1) & 1) << 1) | ((index >> 1) & 0x1C);
  const int b = (((palette >> 2) & 1) << 2) | ((index >> 3) & 0x18);
  return static_cast<uint32_t>(r | g << 5 | b << 10);
}

// Puts a layer pixel of rank r in front of column c when it outranks the
// present one.
inline void take(bool ok, uint8_t r, uint16_t front, uint8_t *best, uint16_t *win, int c) {
  best[c] = ok ? r : best[c];
  win[c] = ok ? front : win[c];
}

#if defined(__SSE2__)
inline __m128i select16(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The eight-column step shared by the layer passes: where `ok` (an opaque
// pixel of rank r, not masked by the window) outranks the column's best, the
// column takes rank r and front pixel `front`. A layer without a window
// (window_bit zero) skips the window test.
inline void take8(__m128i ok, __m128i r, __m128i front, __m128i window_bit, const uint8_t *windows, uint8_t *best,
                  uint16_t *win, int c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(best + c)), zero);
  ok = _mm_and_si128(ok, _mm_cmpgt_epi16(r, b));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(window_bit, zero)) != 0xFFFF) {
    const __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(windows + c)), zero);
    ok = _mm_and_si128(ok, _mm_cmpeq_epi16(_mm_and_si128(w, window_bit), zero));
  }
  const __m128i nb = select16(ok, r, b);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(best + c), _mm_packus_epi16(nb, nb));
  __m128i *wp = reinterpret_cast<__m128i *>(win + c);
  _mm_storeu_si128(wp, select16(ok, front, _mm_loadu_si128(wp)));
}
#endif

// v into row[lo, hi).
inline void fill16(uint16_t *row, int lo, int hi, uint16_t v) {
  int c = lo;
#if defined(__SSE2__)
  const __m128i vv = _mm_set1_epi16(static_cast<short>(v));
  for (; c + 8 <= hi; c += 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(row + c), vv);
#endif
  for (; c < hi; c++) row[c] = v;
}

// One background layer's pass of resolve_screen; the anchor band remap is a
// template switch so that the common unremapped loop stays branch-light.
template <bool kAnchored>
void bg_pass(const LineTables &t, const uint16_t *bg, int layer, const uint8_t *rk, uint8_t mask_bit, int lo, int hi,
             uint8_t *best, uint16_t *win) {
  const uint16_t tag = static_cast<uint16_t>(layer << 11);
  const LineAnchor &an = t.anchor[layer];
  int c = lo;
#if defined(__SSE2__)
  if (!kAnchored) {
    const __m128i zero = _mm_setzero_si128(), low8 = _mm_set1_epi16(0xFF), prio = _mm_set1_epi16(0x100);
    const __m128i palette = _mm_set1_epi16(0x700), vtag = _mm_set1_epi16(static_cast<short>(tag));
    const __m128i r0 = _mm_set1_epi16(rk[0]), r1 = _mm_set1_epi16(rk[1]), window_bit = _mm_set1_epi16(mask_bit);
    for (; c + 8 <= hi; c += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bg + c));
      const __m128i index = _mm_and_si128(v, low8);
      const __m128i r = select16(_mm_cmpeq_epi16(_mm_and_si128(v, prio), prio), r1, r0);
      const __m128i opaque = _mm_andnot_si128(_mm_cmpeq_epi16(index, zero), _mm_set1_epi16(-1));
      const __m128i front = _mm_or_si128(_mm_or_si128(index, _mm_and_si128(_mm_srli_epi16(v, 1), palette)), vtag);
      take8(opaque, r, front, window_bit, t.windows, best, win, c);
    }
  }
#endif
  for (; c < hi; c++) {
    int bc = c;
    if (kAnchored) {
      const int x = c - kPpuLineOrigin;
      if (x < an.x0 - t.left) bc += t.left;
      else if (x < an.x0) continue;
      else if (x < an.x1) {
      } else if (x < an.x1 + t.right) continue;
      else bc -= t.right;
    }
    const uint16_t v = bg[bc];
    const int index = v & 0xFF;
    const uint8_t r = rk[(v >> 8) & 1];
    const bool ok = index && r > best[c] && !(t.windows[c] & mask_bit);
    take(ok, r, static_cast<uint16_t>(tag | index | ((v >> 1) & 0x700)), best, win, c);
  }
}

void sprite_pass(const Ppu *ppu, const LineTables &t, const uint8_t *rk, uint8_t mask_bit, int lo, int hi,
                 uint8_t *best, uint16_t *win) {
  uint8_t by_key[16] = {};
  for (int p = 0; p < 4; p++) by_key[p * 4 + 2] = rk[p];
  const uint16_t tag = 4u << 11;
  int c = lo;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), low8 = _mm_set1_epi16(0xFF), vtag = _mm_set1_epi16(tag);
  const __m128i window_bit = _mm_set1_epi16(mask_bit);
  for (; c + 8 <= hi; c += 8) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ppu->obj_line + c));
    const __m128i index = _mm_and_si128(px, low8);
    const __m128i key = _mm_srli_epi16(px, 12);
    __m128i r = zero;
    for (int p = 0; p < 4; p++)
      r = _mm_or_si128(r, _mm_and_si128(_mm_cmpeq_epi16(key, _mm_set1_epi16(static_cast<short>(p * 4 + 2))),
                                        _mm_set1_epi16(rk[p])));
    const __m128i opaque = _mm_andnot_si128(_mm_cmpeq_epi16(index, zero), _mm_set1_epi16(-1));
    take8(opaque, r, _mm_or_si128(index, vtag), window_bit, t.windows, best, win, c);
  }
#endif
  for (; c < hi; c++) {
    const uint16_t px = ppu->obj_line[c];
    const uint8_t index = static_cast<uint8_t>(px);
    const uint8_t r = by_key[px >> 12];
    const bool ok = index && r > best[c] && !(t.windows[c] & mask_bit);
    take(ok, r, static_cast<uint16_t>(tag | index), best, win, c);
  }
}

void mode7_pass(const LineTables &t, int layer, const uint8_t *rk, uint8_t mask_bit, int lo, int hi, uint8_t *best,
                uint16_t *win) {
  const uint16_t tag = static_cast<uint16_t>(layer << 11);
  for (int c = lo; c < hi; c++) {
    int p = t.mode7[c];
    uint8_t r;
    if (layer == 1) {
      r = rk[(p >> 7) & 1];
      p &= 0x7F;
    } else {
      r = rk[0];
    }
    const bool ok = p && r > best[c] && !(t.windows[c] & mask_bit);
    take(ok, r, static_cast<uint16_t>(tag | p), best, win, c);
  }
}

// The front pixel of every column of one screen (see kFrontBackdrop), from
// the line's tables. The priority walk of ppu_resolve_pixel takes the first
// list entry whose layer has a visible pixel of the entry's priority there;
// each layer's pixel matches at most one of the layer's entries, so ranking
// the entries from the back (1) to the front (count) and keeping, per column,
// the layer pixel of the highest rank gives the same winner. That turns the
// walk into one pass per layer.
int single_layer(const LineTables &t, int screen);

// resolve_screen for a screen of one background layer (single_layer): each
// opaque pixel is in front, the backdrop elsewhere.
void single_layer_fronts(const LineTables &t, int screen, int layer, int lo, int hi, uint16_t *win) {
  const uint16_t *bg = t.screen[screen].bg[layer];
  const uint16_t tag = static_cast<uint16_t>(layer << 11);
  int c = lo;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), low8 = _mm_set1_epi16(0xFF), palette = _mm_set1_epi16(0x700);
  const __m128i vtag = _mm_set1_epi16(static_cast<short>(tag)), backdrop = _mm_set1_epi16(kFrontBackdrop);
  for (; c + 8 <= hi; c += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bg + c));
    const __m128i index = _mm_and_si128(v, low8);
    const __m128i front = _mm_or_si128(_mm_or_si128(index, _mm_and_si128(_mm_srli_epi16(v, 1), palette)), vtag);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(win + c), select16(_mm_cmpeq_epi16(index, zero), backdrop, front));
  }
#endif
  for (; c < hi; c++) {
    const uint16_t v = bg[c];
    win[c] = (v & 0xFF) ? static_cast<uint16_t>(tag | (v & 0xFF) | ((v >> 1) & 0x700)) : kFrontBackdrop;
  }
}

void resolve_screen(const Ppu *ppu, const LineTables &t, int screen, int xlo, int xhi, uint16_t *win) {
  const LineScreen &sc = t.screen[screen];
  if (const int layer = single_layer(t, screen); layer >= 0) {
    single_layer_fronts(t, screen, layer, xlo + kPpuLineOrigin, xhi + kPpuLineOrigin, win);
    return;
  }
  uint8_t rank[5][4] = {};  // by layer and priority; 0 = no entry
  bool present[5] = {}, windowed[5] = {};
  for (int i = 0; i < sc.count; i++) {
    const LineEntry &e = sc.entries[i];
    uint8_t &r = rank[e.layer][e.prio];
    r = std::max(r, static_cast<uint8_t>(sc.count - i));
    present[e.layer] = true;
    windowed[e.layer] = e.windowed;
  }
  uint8_t best[kPpuLineColumns];
  const int lo = xlo + kPpuLineOrigin, hi = xhi + kPpuLineOrigin;
  std::memset(best + lo, 0, static_cast<size_t>(hi - lo));
  fill16(win, lo, hi, kFrontBackdrop);
  for (int layer = 0; layer < 5; layer++) {
    if (!present[layer]) continue;
    const uint8_t mask_bit = windowed[layer] ? static_cast<uint8_t>(1 << layer) : 0;
    if (layer == 4) {
      // Past the columns the sprite writers touched the sprite line holds
      // only transparent entries, which never come to the front.
      int slo = lo, shi = hi;
      if (ppu->obj_line_known) {
        slo = std::max<int>(lo, ppu->obj_drawn_lo);
        shi = std::min<int>(hi, ppu->obj_drawn_hi);
      }
      if (slo < shi) sprite_pass(ppu, t, rank[layer], mask_bit, slo, shi, best, win);
    } else if (sc.kinds[layer] == kEntryMode7) {
      mode7_pass(t, layer, rank[layer], mask_bit, lo, hi, best, win);
    } else if (!windowed[layer] && t.extra && t.anchor[layer].active) {
      bg_pass<true>(t, sc.bg[layer], layer, rank[layer], mask_bit, lo, hi, best, win);
    } else {
      bg_pass<false>(t, sc.bg[layer], layer, rank[layer], mask_bit, lo, hi, best, win);
    }
  }
}

// The screen's only layer when that is one background layer taking part
// with both tile priorities, without a window or an anchor band: its pixels
// are the front pixels (the backdrop where transparent, as colour index 0
// shows it); else -1.
int single_layer(const LineTables &t, int screen) {
  const LineScreen &sc = t.screen[screen];
  if (sc.count != 2) return -1;
  const LineEntry &a = sc.entries[0], &b = sc.entries[1];
  if (a.layer != b.layer || a.kind != kEntryBg || b.kind != kEntryBg || a.prio == b.prio || a.windowed) return -1;
  if (t.extra && t.anchor[a.layer].active) return -1;
  return a.layer;
}

// single_layer's answer for a main screen of mode row `row` whose enabled
// layers (TM and the debug mask) are the bits of `shown`, before windows and
// anchor bands: the layer when prepare_screen would list exactly its two
// entries as a background layer with both priorities, else -1. Worked out
// once from the priority lists.
struct SingleLayers {
  int8_t layer[10][32];
  SingleLayers() {
    for (int row = 0; row < 10; row++) {
      for (int shown = 0; shown < 32; shown++) {
        int count = 0, first = -1, prio[2] = {-1, -1};
        bool plain = true;
        for (int i = 0; i < layer_count_per_mode[row]; i++) {
          const int l = layers_per_mode[row][i];
          if (!((shown >> l) & 1)) continue;
          if (count < 2) prio[count] = priorities_per_mode[row][i];
          if (count == 0) first = l;
          plain &= l == first && l != 4 && bit_depths_per_mode[row][l] != 7;
          count++;
        }
        layer[row][shown] = static_cast<int8_t>(count == 2 && plain && prio[0] != prio[1] ? first : -1);
      }
    }
  }
};
const SingleLayers kSingleLayers;

// The layer of the mode row can show direct colour: an 8-bit background
// layer or the Mode 7 plane's BG1.
inline bool layer_can_be_direct(int row, int layer) {
  const int depth = bit_depths_per_mode[row][layer];
  return depth == 8 || (depth == 7 && layer == 0);
}
inline bool row_has_direct_colour(int row) {
  for (int layer = 0; layer < 4; layer++)
    if (layer_can_be_direct(row, layer)) return true;
  return false;
}

// The packed row of single_layer's layer, or null.
const uint16_t *single_layer_row(const LineTables &t, int screen) {
  const int layer = single_layer(t, screen);
  return layer < 0 ? nullptr : t.screen[screen].bg[layer];
}

// (source << 16) | BGR555 of a front pixel at line buffer column c, the
// source as ppu_resolve_pixel returns it.
inline uint32_t front_colour(const Ppu *ppu, const LineTables &t, uint16_t front, int c) {
  const int layer = front >> 11, index = front & 0xFF;
  if (layer == 5) return (5u << 16) | (ppu->cgram[0] & 0x7FFF);
  if (layer == 4) {
    if (t.objects && (ppu->extra_color_line[c] & 0x8000))
      return ((ppu->obj_line[c] & 0x0200) ? 6u << 16 : 4u << 16) | (ppu->extra_color_line[c] & 0x7FFF);
    return (index < 192 ? 6u << 16 : 4u << 16) | (ppu->cgram[index] & 0x7FFF);
  }
  const uint32_t source = static_cast<uint32_t>(layer) << 16;
  if (t.direct[layer]) return source | direct_colour(index, (front >> 8) & 7);
  return source | (ppu->cgram[index] & 0x7FFF);
}

// CGRAM in the output format at the line's brightness; the channel table
// is worked out again only when the brightness changes.
// The same made with the line's channel table, but with CGRAM left for
// ppu_bg_colour_row_following to compare entry by entry as a row reads them.
PpuOutputPalette &output_palette_to_follow(const Ppu *ppu) {
  ResolveThread &r = resolve_thread();
  const int brightness = ppu->reg.inidisp & 15;
  if (brightness != r.brightness || !r.palette.valid) {
    r.brightness = brightness;
    for (int c = 0; c < 32; c++) r.scale[c] = static_cast<uint32_t>(((c << 3) | (c >> 2)) * brightness / 15);
    ppu_output_palette_update(&r.palette, ppu->cgram, r.scale);
  }
  return r.palette;
}

const PpuOutputPalette &output_palette(const Ppu *ppu) {
  PpuOutputPalette &p = output_palette_to_follow(ppu);
  ppu_output_palette_follow_cgram(&p, ppu->cgram);  // made with the line's channel table
  return p;
}

enum : uint8_t { kMathSource = 1, kBackdrop = 2 };

// The colour stage's view of a screen's winners over line buffer columns
// [lo, hi): colour and flags.
void colour_row(const Ppu *ppu, LineTables &t, int screen, uint8_t math_sources, bool palette_only, int lo, int hi) {
  const uint16_t *w = t.winner[screen];
  uint16_t *colour = t.colour[screen];
  uint8_t *flags = t.flags[screen];
  if (palette_only) {
    // Every front pixel is a CGRAM colour (the backdrop is index 0), and its
    // source is its layer, but for sprites of palettes 0-3 (indexes below
    // 192): flags by layer and the index's top two bits.
    const uint16_t *cgram = ppu->cgram;
    int c = lo;
#if defined(__SSE2__)
    // The flags eight columns at a time, by comparing the layer field (and
    // for sprites the index's top two bits as well) with each source that
    // takes colour math; the colours stay one lookup per column.
    __m128i math_layers[5];
    int math_layer_count = 0;
    for (int s : {0, 1, 2, 3, 5})
      if ((math_sources >> s) & 1) math_layers[math_layer_count++] = _mm_set1_epi16(static_cast<short>(s << 11));
    const bool sprite_math = (math_sources >> 4) & 1;
    const __m128i layer_field = _mm_set1_epi16(0x3800), sprite_field = _mm_set1_epi16(0x38C0);
    const __m128i sprite_top = _mm_set1_epi16(0x20C0), backdrop_layer = _mm_set1_epi16(0x2800);
    const __m128i math_flag = _mm_set1_epi16(kMathSource), backdrop_flag = _mm_set1_epi16(kBackdrop);
    for (; c + 8 <= hi; c += 8) {
      const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + c));
      const __m128i layer = _mm_and_si128(f, layer_field);
      __m128i math = sprite_math ? _mm_cmpeq_epi16(_mm_and_si128(f, sprite_field), sprite_top) : _mm_setzero_si128();
      for (int k = 0; k < math_layer_count; k++) math = _mm_or_si128(math, _mm_cmpeq_epi16(layer, math_layers[k]));
      const __m128i fl = _mm_or_si128(_mm_and_si128(math, math_flag),
                                      _mm_and_si128(_mm_cmpeq_epi16(layer, backdrop_layer), backdrop_flag));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(flags + c), _mm_packus_epi16(fl, fl));
      // The colour index is each winner's low byte.
      const uint8_t *index = reinterpret_cast<const uint8_t *>(w + c);
      __m128i colours = _mm_cvtsi32_si128(cgram[index[0]]);
      colours = _mm_insert_epi16(colours, cgram[index[2]], 1);
      colours = _mm_insert_epi16(colours, cgram[index[4]], 2);
      colours = _mm_insert_epi16(colours, cgram[index[6]], 3);
      colours = _mm_insert_epi16(colours, cgram[index[8]], 4);
      colours = _mm_insert_epi16(colours, cgram[index[10]], 5);
      colours = _mm_insert_epi16(colours, cgram[index[12]], 6);
      colours = _mm_insert_epi16(colours, cgram[index[14]], 7);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(colour + c), _mm_and_si128(colours, _mm_set1_epi16(0x7FFF)));
    }
    if (c == hi) return;
#endif
    uint8_t by_key[8 * 4];
    for (int layer = 0; layer < 8; layer++) {
      for (int top = 0; top < 4; top++) {
        const int s = layer == 4 && top < 3 ? 6 : layer;
        by_key[layer * 4 + top] = static_cast<uint8_t>(((math_sources >> s) & 1) | (s == 5 ? kBackdrop : 0));
      }
    }
    for (; c < hi; c++) {
      const uint16_t f = w[c];
      colour[c] = cgram[f & 0xFF] & 0x7FFF;
      flags[c] = by_key[(f >> 11) * 4 + ((f >> 6) & 3)];
    }
    return;
  }
  for (int c = lo; c < hi; c++) {
    const uint32_t f = front_colour(ppu, t, w[c], c);
    const int s = static_cast<int>(f >> 16);
    colour[c] = static_cast<uint16_t>(f);
    flags[c] = static_cast<uint8_t>(((math_sources >> s) & 1) | (s == 5 ? kBackdrop : 0));
  }
}

struct ColourStage {
  bool clip_at[2], math_at[2];
  bool subtract, halve, sub_screen;
  int cr, cg, cb;  // COLDATA
  int brightness;
  const uint32_t *scale;
};

// Clipping, colour math and brightness of the columns x in [lo, hi) of
// screen `first`, taking screen `second` as the sub screen, into dst[x].
void compose_row(const LineTables &t, const ColourStage &st, int first, int second, uint32_t *dst, int lo, int hi) {
  const uint16_t *fc = t.colour[first] + kPpuLineOrigin, *sc = t.colour[second] + kPpuLineOrigin;
  const uint8_t *ff = t.flags[first] + kPpuLineOrigin, *sf = t.flags[second] + kPpuLineOrigin;
  const uint8_t *win = t.windows + kPpuLineOrigin;
  int x = lo;
#if defined(__SSE2__)
  {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(-1), c31 = _mm_set1_epi16(31);
    const __m128i colour_bit = _mm_set1_epi16(1 << kWinColor);
    const __m128i clip0 = st.clip_at[0] ? ones : zero, clip1 = st.clip_at[1] ? ones : zero;
    const __m128i math0 = st.math_at[0] ? ones : zero, math1 = st.math_at[1] ? ones : zero;
    const __m128i cr = _mm_set1_epi16(static_cast<short>(st.cr)), cg = _mm_set1_epi16(static_cast<short>(st.cg));
    const __m128i cb = _mm_set1_epi16(static_cast<short>(st.cb));
    // COLDATA standing in for a sub-screen backdrop is not halved.
    const __m128i half_fixed = st.halve && !st.sub_screen ? ones : zero;
    const __m128i brightness = _mm_set1_epi16(static_cast<short>(st.brightness));
    const __m128i by15 = _mm_set1_epi16(4370);  // (v * 4370) >> 16 is v / 15 for v up to 255 x 15
    auto combine = [&](__m128i a, __m128i b, __m128i half) {
      if (st.subtract) {
        const __m128i d = _mm_subs_epu16(a, b);
        return select16(half, _mm_srli_epi16(d, 1), d);
      }
      const __m128i sum = _mm_add_epi16(a, b);
      return select16(half, _mm_srli_epi16(sum, 1), _mm_min_epi16(sum, c31));
    };
    auto output = [&](__m128i v) {
      const __m128i k = _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2));
      return _mm_mulhi_epu16(_mm_mullo_epi16(k, brightness), by15);
    };
    for (; x + 8 <= hi; x += 8) {
      const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(fc + x));
      const __m128i fl = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(ff + x)), zero);
      const __m128i wb = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(win + x)), zero);
      const __m128i inside = _mm_cmpeq_epi16(_mm_and_si128(wb, colour_bit), colour_bit);
      const __m128i keep = _mm_andnot_si128(select16(inside, clip1, clip0), ones);
      __m128i r = _mm_and_si128(_mm_and_si128(f, c31), keep);
      __m128i g = _mm_and_si128(_mm_and_si128(_mm_srli_epi16(f, 5), c31), keep);
      __m128i b = _mm_and_si128(_mm_and_si128(_mm_srli_epi16(f, 10), c31), keep);
      const __m128i source_takes = _mm_cmpeq_epi16(_mm_and_si128(fl, _mm_set1_epi16(kMathSource)),
                                                   _mm_set1_epi16(kMathSource));
      const __m128i math = _mm_and_si128(select16(inside, math1, math0), source_takes);
      if (_mm_movemask_epi8(math)) {
        __m128i r2 = cr, g2 = cg, b2 = cb, half = half_fixed;
        if (st.sub_screen) {
          const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sc + x));
          const __m128i sfl = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(sf + x)), zero);
          const __m128i backdrop =
              _mm_cmpeq_epi16(_mm_and_si128(sfl, _mm_set1_epi16(kBackdrop)), _mm_set1_epi16(kBackdrop));
          r2 = select16(backdrop, cr, _mm_and_si128(s, c31));
          g2 = select16(backdrop, cg, _mm_and_si128(_mm_srli_epi16(s, 5), c31));
          b2 = select16(backdrop, cb, _mm_and_si128(_mm_srli_epi16(s, 10), c31));
          half = st.halve ? _mm_andnot_si128(backdrop, ones) : zero;
        }
        r = select16(math, combine(r, r2, half), r);
        g = select16(math, combine(g, g2, half), g);
        b = select16(math, combine(b, b2, half), b);
      }
      const __m128i low = _mm_or_si128(output(b), _mm_slli_epi16(output(g), 8));
      const __m128i red = output(r);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x), _mm_unpacklo_epi16(low, red));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + x + 4), _mm_unpackhi_epi16(low, red));
    }
  }
#endif
  for (; x < hi; x++) {
    const uint16_t f = fc[x];
    int r = f & 31, g = (f >> 5) & 31, b = (f >> 10) & 31;
    const int inside = (win[x] >> kWinColor) & 1;
    if (st.clip_at[inside]) r = g = b = 0;
    if (st.math_at[inside] && (ff[x] & kMathSource)) {
      int r2 = st.cr, g2 = st.cg, b2 = st.cb;
      bool half = st.halve && !st.sub_screen;
      if (st.sub_screen && !(sf[x] & kBackdrop)) {
        split(sc[x], &r2, &g2, &b2);
        half = st.halve;
      }
      colour_math(&r, &g, &b, r2, g2, b2, st.subtract, half);
    }
    dst[x] = st.scale[b] | (st.scale[g] << 8) | (st.scale[r] << 16);
  }
}

}  // namespace

bool ppu_draw_whole_line_legacy(Ppu *ppu, int line, uint32_t *even) {
  const PpuWidescreenSettings &ws = ppu->ws;
  const uint64_t bytes = static_cast<uint64_t>(256 + 2 * ws.ws_extra_space) * 4;
  uint32_t *row = ppu_surface_row(ppu->render_pixels, ppu->render_size, ppu->render_pitch, line - 1, bytes);
  const int bgmode = ppu->reg.bgmode & 7;
  if (bgmode == 7) {
    int y = line;
    const int msize = (ppu->reg.mosaic >> 4) + 1;
    if ((ppu->reg.mosaic & 1) && msize > 1) y = ppu_mosaic_line(ppu, y);
    ppu_mode7_line_start(ppu, y, &ppu->mode7_start_x, &ppu->mode7_start_y);
  }
  if (!row) return false;
  const int xlo = -ws.ws_extra_left, xhi = 256 + ws.ws_extra_right;
  if (xhi <= xlo) return false;
  if (xlo < -kPpuLineOrigin || xhi > kPpuLineColumns - kPpuLineOrigin) {
    ppu_draw_whole_line_reference(ppu, line);  // beyond the line tables
    return false;
  }
  uint32_t *out = row + ws.ws_extra_space;
  if (ppu->reg.inidisp & 0x80) {
    std::memset(out + xlo, 0, static_cast<size_t>(xhi - xlo) * 4);
    return false;
  }
  // A hi-res line shows the sub screen in its even columns.
  const bool hires_out = even && (bgmode == 5 || bgmode == 6 || (ppu->reg.setini & 8));
  const int count = xhi - xlo;
  const uint8_t cgwsel = ppu->reg.cgwsel, cgadsub = ppu->reg.cgadsub;
  const int clip = cgwsel >> 6;
  const int prevent = (cgwsel >> 4) & 3;

  int mode_row = bgmode;
  if (bgmode == 7 && (ppu->reg.setini & 0x40)) mode_row = 9;
  else if (bgmode == 1 && (ppu->reg.bgmode & 8)) mode_row = 8;
  const bool objects = ppu->extra_objects && ppu->extra_object_count > 0;
  // The straight case below with one plain background layer, found without
  // the line tables: its tile rows go out as colours at once.
  if (clip == 0 && !((cgadsub & 0x3F) && prevent != 3) && !hires_out && !objects &&
      !((cgwsel & 1) && row_has_direct_colour(mode_row))) {
    const int layer = kSingleLayers.layer[mode_row][ppu->reg.tm & g_snes_ppu_dbg_layer_mask & 0x1F];
    if (layer >= 0 && !((ppu->reg.tmw >> layer) & 1) &&
        !((ws.ws_extra_left || ws.ws_extra_right) && anchor_active(ws, layer, line)) &&
        ppu_bg_colour_row_following(ppu, layer, xlo, count, line, bgmode, &output_palette_to_follow(ppu), out + xlo))
      return false;
  }

  LineTables &t = resolve_thread().tables;
  reset_screen(t.screen[0]);
  reset_screen(t.screen[1]);
  t.left = ws.ws_extra_left;
  t.right = ws.ws_extra_right;
  t.extra = ws.ws_extra_left || ws.ws_extra_right;
  t.objects = objects;
  for (int layer = 0; layer < 4; layer++) {
    int slot;
    LineAnchor &an = t.anchor[layer];
    an.active = anchor_slot(ws, layer, line, &slot);
    if (an.active) {
      an.x0 = ws.ws_anchor_band.x0[slot][layer];
      an.x1 = ws.ws_anchor_band.x1[slot][layer];
    }
  }
  bool any_direct = false;
  for (int layer = 0; layer < 4; layer++) {
    t.direct[layer] = (cgwsel & 1) && layer_can_be_direct(mode_row, layer);
    any_direct |= t.direct[layer];
  }

  bool need_mode7 = false;
  uint8_t need_windows = 0;
  // The sub screen is resolved only for pixels whose colour math can happen.
  const bool any_math = (cgadsub & 0x3F) && prevent != 3;
  const bool use_sub = any_math && (cgwsel & 2);
  // Neither clipping nor colour math: the colour goes straight through,
  // from the output palette when every pixel is a CGRAM colour; a screen of
  // one plain background layer then needs no resolve at all, and when it is
  // the only screen its colours are written as its tile rows are decoded.
  const bool plain_path = clip == 0 && !any_math, palette_only = !any_direct && !t.objects;
  const int screens = (use_sub || hires_out) ? 2 : 1;
  const bool straight = plain_path && palette_only && screens == 1;
  prepare_screen(ppu, &t, 0, mode_row, line, xlo, count, &need_mode7, &need_windows, !straight);
  if (straight) {
    const int layer = single_layer(t, 0);
    if (layer >= 0 &&
        ppu_bg_colour_row_following(ppu, layer, xlo, count, line, bgmode, &output_palette_to_follow(ppu), out + xlo))
      return false;
    decode_screen(ppu, &t, 0, line, xlo, count);
  }
  if (use_sub || hires_out) prepare_screen(ppu, &t, 1, mode_row, line, xlo, count, &need_mode7, &need_windows);
  if ((clip == 1 || clip == 2) || (any_math && (prevent == 1 || prevent == 2)))
    need_windows |= 1 << kWinColor;

  std::memset(t.windows + xlo + kPpuLineOrigin, 0, static_cast<size_t>(count));
  for (int layer = 0; layer < 6; layer++) {
    if (!((need_windows >> layer) & 1)) continue;
    ppu_window_mark_columns(ppu, layer, xlo, count, static_cast<uint8_t>(1 << layer), t.windows + xlo + kPpuLineOrigin);
  }
  if (need_mode7) {
    const int msize = (ppu->reg.mosaic >> 4) + 1;
    const bool mos = (ppu->reg.mosaic & 1) && msize > 1;
    ppu_mode7_row(ppu, ppu->mode7_start_x, ppu->mode7_start_y, xlo, count, mos ? msize : 1,
                  t.mode7 + xlo + kPpuLineOrigin);
  }

  const PpuOutputPalette &pal = output_palette(ppu);
  const uint32_t *scale = pal.scale;

  const uint16_t *only[2] = {nullptr, nullptr};
  for (int screen = 0; screen < screens; screen++) {
    if (plain_path && palette_only) only[screen] = single_layer_row(t, screen);
    if (!only[screen]) resolve_screen(ppu, t, screen, xlo, xhi, t.winner[screen]);
  }

  if (plain_path) {
    auto plain = [&](int screen, uint32_t *dst, int lo, int hi) {
      const uint16_t *w = (only[screen] ? only[screen] : t.winner[screen]) + kPpuLineOrigin;
      if (palette_only) {
        int x = lo;
        for (; x + 4 <= hi; x += 4) {
          const uint32_t a = pal.colour[w[x] & 0xFF], b = pal.colour[w[x + 1] & 0xFF];
          const uint32_t c = pal.colour[w[x + 2] & 0xFF], d = pal.colour[w[x + 3] & 0xFF];
          dst[x] = a;
          dst[x + 1] = b;
          dst[x + 2] = c;
          dst[x + 3] = d;
        }
        for (; x < hi; x++) dst[x] = pal.colour[w[x] & 0xFF];
        return;
      }
      for (int x = lo; x < hi; x++)
        dst[x] = ppu_output_colour(scale, static_cast<uint16_t>(front_colour(ppu, t, w[x], x + kPpuLineOrigin)));
    };
    plain(0, out, xlo, xhi);
    if (hires_out) plain(1, even, 0, 256);
    return hires_out;
  }
  // Per-line settings of the colour stage, indexed by "inside the colour window".
  ColourStage st;
  st.clip_at[0] = clip == 3 || clip == 1;
  st.clip_at[1] = clip == 3 || clip == 2;
  st.math_at[0] = !(prevent == 3 || prevent == 1);
  st.math_at[1] = !(prevent == 3 || prevent == 2);
  st.subtract = (cgadsub & 0x80) != 0;
  st.halve = (cgadsub & 0x40) != 0;
  st.sub_screen = (cgwsel & 2) != 0;
  split(ppu->reg.coldata, &st.cr, &st.cg, &st.cb);
  st.brightness = ppu->reg.inidisp & 15;
  st.scale = scale;
  const uint8_t math_sources = cgadsub & 0x3F;  // source 6 never takes part
  for (int screen = 0; screen < screens; screen++)
    colour_row(ppu, t, screen, math_sources, palette_only, xlo + kPpuLineOrigin, xhi + kPpuLineOrigin);
  // The first screen is the one shown, the second the one colour math may
  // take; the even columns of a hi-res line swap the two.
  compose_row(t, st, 0, 1, out, xlo, xhi);
  if (hires_out) compose_row(t, st, 1, 0, even, 0, 256);
  return hires_out;
}
