#include "runtime/ppu/ppu_resolve.h"

#include <algorithm>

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
        my -= floor_mod(my - ppu->mosaic_start_line, msize);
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
    if ((ppu->reg.mosaic & 1) && msize > 1) y -= floor_mod(y - ppu->mosaic_start_line, msize);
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
// evaluates the windows once per column, filters the priority list once per
// line, and then resolves each column with the same walk over those tables.
namespace {

enum EntryKind : uint8_t { kEntryBg, kEntrySprite, kEntryMode7 };

struct LineEntry {
  uint8_t layer, prio, kind;
  bool windowed;  // masked where the layer's window bit of the column is set
  bool direct;    // 8-plane layer with direct colour
};

struct LineScreen {
  LineEntry entries[12];
  int count = 0;
  const uint16_t *bg[4] = {};  // packed pixels of ppu_bg_pixel_row, by column + kPpuLineOrigin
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
    e.direct = false;
    if (e.windowed) *need_windows |= static_cast<uint8_t>(1 << layer);
    if (layer == 4) {
      e.kind = kEntrySprite;
      continue;
    }
    const int depth = bit_depths_per_mode[row][layer];
    if (depth == 7) {
      e.kind = kEntryMode7;
      *need_mode7 = true;
      continue;
    }
    e.kind = kEntryBg;
    e.direct = depth == 8 && (ppu->reg.cgwsel & 1);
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

// The front pixel of one screen at column x from the line's tables; the same
// walk and results as ppu_resolve_pixel.
inline int resolve_from_tables(const Ppu *ppu, const LineTables &t, int screen, int x, int *red, int *green,
                               int *blue) {
  const LineScreen &sc = t.screen[screen];
  const int col = x + kPpuLineOrigin;
  const uint8_t win = t.windows[col];
  for (int i = 0; i < sc.count; i++) {
    const LineEntry &e = sc.entries[i];
    const int layer = e.layer;
    if (e.windowed && ((win >> layer) & 1)) continue;
    if (e.kind == kEntrySprite) {
      if (x < -kPpuLineOrigin || x >= kPpuLineColumns - kPpuLineOrigin) continue;
      const uint16_t px = ppu->obj_line[col];
      if ((px >> 12) != e.prio * 4 + 2) continue;
      const uint8_t index = static_cast<uint8_t>(px);
      if (!index) continue;
      if (t.objects && (ppu->extra_color_line[col] & 0x8000)) {
        split(ppu->extra_color_line[col], red, green, blue);
        return (px & 0x0200) ? 6 : 4;
      }
      split(ppu->cgram[index], red, green, blue);
      return index < 192 ? 6 : 4;
    }
    if (e.kind == kEntryMode7) {
      int p = t.mode7[col];
      if (layer == 1) {
        if (((p >> 7) & 1) != e.prio) continue;
        p &= 0x7F;
      } else if (e.prio != 0) {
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
    if (!e.windowed && t.extra && t.anchor[layer].active) {
      const int x0 = t.anchor[layer].x0, x1 = t.anchor[layer].x1;
      if (bx < x0 - t.left) bx += t.left;
      else if (bx < x0) continue;
      else if (bx < x1) {
      } else if (bx < x1 + t.right) continue;
      else bx -= t.right;
    }
    const uint16_t v = sc.bg[layer][bx + kPpuLineOrigin];
    const int index = v & 0xFF;
    if (!index || ((v >> 8) & 1) != e.prio) continue;
    if (e.direct) {
      const int palette = (v >> 9) & 7;
      *red = ((palette & 1) << 1) | ((index & 7) << 2);
      *green = (((palette >> 1) & 1) << 1) | ((index >> 1) & 0x1C);
      *blue = (((palette >> 2) & 1) << 2) | ((index >> 3) & 0x18);
      return layer;
    }
    split(ppu->cgram[index], red, green, blue);
    return layer;
  }
  split(ppu->cgram[0], red, green, blue);
  return 5;
}

}  // namespace

void ppu_draw_whole_line_legacy(Ppu *ppu, int line) {
  const PpuWidescreenSettings &ws = ppu->ws;
  const uint64_t bytes = static_cast<uint64_t>(256 + 2 * ws.ws_extra_space) * 4;
  uint32_t *row = ppu_surface_row(ppu->render_pixels, ppu->render_size, ppu->render_pitch, line - 1, bytes);
  const int bgmode = ppu->reg.bgmode & 7;
  if (bgmode == 7) {
    int y = line;
    const int msize = (ppu->reg.mosaic >> 4) + 1;
    if ((ppu->reg.mosaic & 1) && msize > 1) y -= floor_mod(y - ppu->mosaic_start_line, msize);
    ppu_mode7_line_start(ppu, y, &ppu->mode7_start_x, &ppu->mode7_start_y);
  }
  if (!row) return;
  const int xlo = -ws.ws_extra_left, xhi = 256 + ws.ws_extra_right;
  if (xhi <= xlo) return;
  if (xlo < -kPpuLineOrigin || xhi > kPpuLineColumns - kPpuLineOrigin) {
    ppu_draw_whole_line_reference(ppu, line);  // beyond the line tables
    return;
  }
  uint32_t *out = row + ws.ws_extra_space;
  if (ppu->reg.inidisp & 0x80) {
    for (int x = xlo; x < xhi; x++) out[x] = 0;
    return;
  }
  const int count = xhi - xlo;
  const uint8_t cgwsel = ppu->reg.cgwsel, cgadsub = ppu->reg.cgadsub;
  const int clip = cgwsel >> 6;
  const int prevent = (cgwsel >> 4) & 3;

  static LineTables t;  // the renderer runs on the main thread only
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
  if (use_sub) prepare_screen(ppu, &t, 1, mode_row, line, xlo, count, &need_mode7, &need_windows);
  if ((clip == 1 || clip == 2) || (any_math && (prevent == 1 || prevent == 2)))
    need_windows |= 1 << kWinColor;

  for (int x = xlo; x < xhi; x++) t.windows[x + kPpuLineOrigin] = 0;
  for (int layer = 0; layer < 6; layer++) {
    if (!((need_windows >> layer) & 1)) continue;
    const uint8_t bit = static_cast<uint8_t>(1 << layer);
    for (int x = xlo; x < xhi; x++)
      if (ppu_window_contains(ppu, layer, x)) t.windows[x + kPpuLineOrigin] |= bit;
  }
  if (need_mode7) {
    const int msize = (ppu->reg.mosaic >> 4) + 1;
    const bool mos = (ppu->reg.mosaic & 1) && msize > 1;
    for (int x = xlo; x < xhi; x++) {
      const int mx = mos ? x - floor_mod(x, msize) : x;
      t.mode7[x + kPpuLineOrigin] =
          static_cast<uint8_t>(ppu_mode7_pixel(ppu, ppu->mode7_start_x, ppu->mode7_start_y, mx));
    }
  }

  uint32_t scale[32];
  const int brightness = ppu->reg.inidisp & 15;
  for (int c = 0; c < 32; c++) scale[c] = static_cast<uint32_t>(((c << 3) | (c >> 2)) * brightness / 15);

  int cr, cg, cb;
  split(ppu->reg.coldata, &cr, &cg, &cb);
  for (int x = xlo; x < xhi; x++) {
    int r, g, b;
    const int s = resolve_from_tables(ppu, t, 0, x, &r, &g, &b);
    const bool in_colour_window = (t.windows[x + kPpuLineOrigin] >> kWinColor) & 1;
    if (clip == 3 || (clip == 1 && !in_colour_window) || (clip == 2 && in_colour_window)) r = g = b = 0;
    const bool prevented = prevent == 3 || (prevent == 1 && !in_colour_window) || (prevent == 2 && in_colour_window);
    if (s <= 5 && ((cgadsub >> s) & 1) && !prevented) {
      int r2 = cr, g2 = cg, b2 = cb;
      bool sub_backdrop = true;
      if (cgwsel & 2) {
        int sr, sg, sb;
        const int ss = resolve_from_tables(ppu, t, 1, x, &sr, &sg, &sb);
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
    out[x] = scale[b] | (scale[g] << 8) | (scale[r] << 16);
  }
}
