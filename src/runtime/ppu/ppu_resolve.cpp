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

void ppu_draw_whole_line_legacy(Ppu *ppu, int line) {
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
