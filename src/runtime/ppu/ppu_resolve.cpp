#include "runtime/ppu/ppu_resolve.h"

#include <algorithm>
#include <cstring>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_backgrounds.h"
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
      if (cgadsub & 0x80) {
        r -= r2;
        g -= g2;
        b -= b2;
      } else {
        r += r2;
        g += g2;
        b += b2;
      }
      if ((cgadsub & 0x40) && (!(cgwsel & 2) || !sub_backdrop)) {
        r >>= 1;
        g >>= 1;
        b >>= 1;
      }
      r = std::clamp(r, 0, 31);
      g = std::clamp(g, 0, 31);
      b = std::clamp(b, 0, 31);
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

struct LineAnchor {
  bool active = false;
  int x0 = 0, x1 = 0;
};

struct LineTables {
  uint16_t bg[2][4][kPpuLineColumns];
  uint8_t mode7[kPpuLineColumns];
  uint8_t windows[kPpuLineColumns];  // bit n: inside the window combination of layer n
  LineScreen screen[2];
  LineAnchor anchor[4];
  bool extra = false, objects = false;
  int left = 0, right = 0;
  int mode_row = 0;
  uint32_t front[2][kPpuLineColumns];  // resolve_screen results
};

void prepare_screen(Ppu *ppu, LineTables *t, int screen, int row, int line, int xlo, int count, bool *need_mode7,
                    uint8_t *need_windows) {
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
    if (sc.bg[layer]) continue;
    // Outside the hires modes a layer's pixels do not depend on the screen.
    if (screen == 1 && !hires && t->screen[0].bg[layer]) {
      sc.bg[layer] = t->screen[0].bg[layer];
      continue;
    }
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

// One background layer's pass of resolve_screen; the anchor band remap is a
// template switch so that the common unremapped loop stays branch-light.
template <bool kAnchored>
void bg_pass(const Ppu *ppu, const LineTables &t, const uint16_t *bg, int layer, const uint8_t *rk, uint8_t mask_bit,
             bool layer_direct, int lo, int hi, uint8_t *best, uint32_t *res) {
  const uint32_t source = static_cast<uint32_t>(layer) << 16;
  const LineAnchor &an = t.anchor[layer];
  for (int c = lo; c < hi; c++) {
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
    if (!index) continue;
    const uint8_t r = rk[(v >> 8) & 1];
    if (r <= best[c] || (t.windows[c] & mask_bit)) continue;
    best[c] = r;
    res[c] = source | (layer_direct ? direct_colour(index, (v >> 9) & 7) : (ppu->cgram[index] & 0x7FFF));
  }
}

// The front pixel of every column of one screen, as (source << 16) | BGR555
// colour, from the line's tables. The priority walk of ppu_resolve_pixel
// takes the first list entry whose layer has a visible pixel of the entry's
// priority there; each layer's pixel matches at most one of the layer's
// entries, so ranking the entries from the back (1) to the front (count) and
// keeping, per column, the layer pixel of the highest rank gives the same
// winner. That turns the walk into one pass per layer.
void resolve_screen(const Ppu *ppu, const LineTables &t, int screen, int xlo, int xhi, uint32_t *res) {
  const LineScreen &sc = t.screen[screen];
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
  const uint32_t backdrop = (5u << 16) | (ppu->cgram[0] & 0x7FFF);
  std::memset(best + lo, 0, static_cast<size_t>(hi - lo));
  std::fill(res + lo, res + hi, backdrop);
  const bool direct = (ppu->reg.cgwsel & 1) != 0;
  for (int layer = 0; layer < 5; layer++) {
    if (!present[layer]) continue;
    const uint8_t mask_bit = windowed[layer] ? static_cast<uint8_t>(1 << layer) : 0;
    const uint8_t *rk = rank[layer];
    if (layer == 4) {
      uint8_t by_key[16] = {};
      for (int p = 0; p < 4; p++) by_key[p * 4 + 2] = rk[p];
      for (int c = lo; c < hi; c++) {
        const uint16_t px = ppu->obj_line[c];
        const uint8_t index = static_cast<uint8_t>(px);
        const uint8_t r = index ? by_key[px >> 12] : 0;
        if (r <= best[c] || (t.windows[c] & mask_bit)) continue;
        best[c] = r;
        if (t.objects && (ppu->extra_color_line[c] & 0x8000))
          res[c] = ((px & 0x0200) ? 6u << 16 : 4u << 16) | (ppu->extra_color_line[c] & 0x7FFF);
        else
          res[c] = (index < 192 ? 6u << 16 : 4u << 16) | (ppu->cgram[index] & 0x7FFF);
      }
      continue;
    }
    if (sc.kinds[layer] == kEntryMode7) {
      for (int c = lo; c < hi; c++) {
        int p = t.mode7[c];
        uint8_t r;
        if (layer == 1) {
          r = rk[(p >> 7) & 1];
          p &= 0x7F;
        } else {
          r = rk[0];
        }
        if (!p || r <= best[c] || (t.windows[c] & mask_bit)) continue;
        best[c] = r;
        if (layer == 0 && direct) res[c] = direct_colour(p, 0);
        else res[c] = static_cast<uint32_t>(layer) << 16 | (ppu->cgram[p] & 0x7FFF);
      }
      continue;
    }
    const LineAnchor &an = t.anchor[layer];
    const bool anchored = !windowed[layer] && t.extra && an.active;
    const bool layer_direct = direct && bit_depths_per_mode[t.mode_row][layer] == 8;
    if (anchored)
      bg_pass<true>(ppu, t, sc.bg[layer], layer, rk, mask_bit, layer_direct, lo, hi, best, res);
    else
      bg_pass<false>(ppu, t, sc.bg[layer], layer, rk, mask_bit, layer_direct, lo, hi, best, res);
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
    for (int x = xlo; x < xhi; x++) out[x] = 0;
    return false;
  }
  // A hi-res line shows the sub screen in its even columns.
  const bool hires_out = even && (bgmode == 5 || bgmode == 6 || (ppu->reg.setini & 8));
  const int count = xhi - xlo;
  const uint8_t cgwsel = ppu->reg.cgwsel, cgadsub = ppu->reg.cgadsub;
  const int clip = cgwsel >> 6;
  const int prevent = (cgwsel >> 4) & 3;

  // Line scratch tables; one set per thread, so renderers of separate Ppu
  // records on separate threads never share them.
  static thread_local LineTables t;
  t.screen[0] = LineScreen{};
  t.screen[1] = LineScreen{};
  t.left = ws.ws_extra_left;
  t.right = ws.ws_extra_right;
  t.extra = ws.ws_extra_left || ws.ws_extra_right;
  t.objects = ppu->extra_objects && ppu->extra_object_count > 0;
  for (int layer = 0; layer < 4; layer++) {
    const auto &a = ws.ws_anchor_band;
    int slot = -1;
    if (a.row0[0][layer] <= line && line < a.row1[0][layer]) slot = 0;
    else if (a.row0[1][layer] <= line && line < a.row1[1][layer]) slot = 1;
    LineAnchor &an = t.anchor[layer];
    an.active = slot >= 0 && 0 < a.x0[slot][layer] && a.x0[slot][layer] < a.x1[slot][layer];
    if (an.active) {
      an.x0 = a.x0[slot][layer];
      an.x1 = a.x1[slot][layer];
    }
  }
  int mode_row = bgmode;
  if (bgmode == 7 && (ppu->reg.setini & 0x40)) mode_row = 9;
  else if (bgmode == 1 && (ppu->reg.bgmode & 8)) mode_row = 8;

  bool need_mode7 = false;
  uint8_t need_windows = 0;
  prepare_screen(ppu, &t, 0, mode_row, line, xlo, count, &need_mode7, &need_windows);
  // The sub screen is resolved only for pixels whose colour math can happen.
  const bool any_math = (cgadsub & 0x3F) && prevent != 3;
  const bool use_sub = any_math && (cgwsel & 2);
  if (use_sub || hires_out) prepare_screen(ppu, &t, 1, mode_row, line, xlo, count, &need_mode7, &need_windows);
  if ((clip == 1 || clip == 2) || (any_math && (prevent == 1 || prevent == 2)))
    need_windows |= 1 << kWinColor;

  for (int x = xlo; x < xhi; x++) t.windows[x + kPpuLineOrigin] = 0;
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

  uint32_t scale[32];
  const int brightness = ppu->reg.inidisp & 15;
  for (int c = 0; c < 32; c++) scale[c] = static_cast<uint32_t>(((c << 3) | (c >> 2)) * brightness / 15);

  t.mode_row = mode_row;
  resolve_screen(ppu, t, 0, xlo, xhi, t.front[0]);
  if (use_sub || hires_out) resolve_screen(ppu, t, 1, xlo, xhi, t.front[1]);

  if (clip == 0 && !any_math) {
    // Neither clipping nor colour math: the colour goes straight through.
    uint32_t red[32], green[32];
    for (int c = 0; c < 32; c++) {
      red[c] = scale[c] << 16;
      green[c] = scale[c] << 8;
    }
    auto plain = [&](const uint32_t *front, uint32_t *dst, int lo, int hi) {
      for (int x = lo; x < hi; x++) {
        const uint32_t f = front[x];
        dst[x] = scale[(f >> 10) & 31] | green[(f >> 5) & 31] | red[f & 31];
      }
    };
    plain(t.front[0] + kPpuLineOrigin, out, xlo, xhi);
    if (hires_out) plain(t.front[1] + kPpuLineOrigin, even, 0, 256);
    return hires_out;
  }
  // Per-line settings of the colour stage, indexed by "inside the colour window".
  const bool clip_at[2] = {clip == 3 || clip == 1, clip == 3 || clip == 2};
  const bool math_at[2] = {!(prevent == 3 || prevent == 1), !(prevent == 3 || prevent == 2)};
  const uint8_t math_sources = cgadsub & 0x3F;  // source 6 never takes part
  const bool subtract = (cgadsub & 0x80) != 0, halve = (cgadsub & 0x40) != 0, sub_screen = (cgwsel & 2) != 0;
  int cr, cg, cb;
  split(ppu->reg.coldata, &cr, &cg, &cb);
  // `first` is the screen shown, `second` the one colour math may take; the
  // even columns of a hi-res line swap the two.
  auto compose = [&](const uint32_t *first, const uint32_t *second, uint32_t *dst, int lo, int hi) {
    for (int x = lo; x < hi; x++) {
      const int col = x + kPpuLineOrigin;
      int r, g, b;
      const uint32_t front = first[col];
      const int s = static_cast<int>(front >> 16);
      split(static_cast<uint16_t>(front), &r, &g, &b);
      const int in_colour_window = (t.windows[col] >> kWinColor) & 1;
      if (clip_at[in_colour_window]) r = g = b = 0;
      if (math_at[in_colour_window] && ((math_sources >> s) & 1)) {
        int r2 = cr, g2 = cg, b2 = cb;
        // COLDATA standing in for a sub-screen backdrop is not halved.
        bool half = halve && !sub_screen;
        if (sub_screen) {
          const uint32_t back = second[col];
          if ((back >> 16) != 5) {
            split(static_cast<uint16_t>(back), &r2, &g2, &b2);
            half = halve;
          }
        }
        if (subtract) {
          r -= r2;
          g -= g2;
          b -= b2;
        } else {
          r += r2;
          g += g2;
          b += b2;
        }
        if (half) {
          r >>= 1;
          g >>= 1;
          b >>= 1;
        }
        r = std::clamp(r, 0, 31);
        g = std::clamp(g, 0, 31);
        b = std::clamp(b, 0, 31);
      }
      dst[x] = scale[b] | (scale[g] << 8) | (scale[r] << 16);
    }
  };
  compose(t.front[0], t.front[1], out, xlo, xhi);
  if (hires_out) compose(t.front[1], t.front[0], even, 0, 256);
  return hires_out;
}
