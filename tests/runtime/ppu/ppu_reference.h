// A plain model of the background picture of BG modes 1, 2, 4 and 5,
// written from the console's rules and sharing no code with either
// renderer: tile maps of 32x32-entry screens, 8x8 or 16x16 tiles of 2, 4 or
// 8 planes, scrolling, the offset-per-tile tables of modes 2 and 4 in BG3's
// map, Mode 5's 512-column hi-res layers (the main screen shows the odd
// columns) with interlace, and mosaic. It draws only the backgrounds enabled
// on the main screen (no sprites, windows, colour math or direct colour),
// pixel by pixel, for pictures whose registers hold for the frame.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/ppu/ppu.h"

namespace ppu_reference {

struct BgPixel {
  int index = 0;  // CGRAM index, 0 = transparent
  int priority = 0;
};

inline int bits_per_pixel(int mode, int layer) {
  static const int kBpp[6][4] = {{4, 4, 2, 0}, {4, 4, 0, 0}, {0, 0, 0, 0}, {8, 2, 0, 0}, {4, 2, 0, 0}};
  return mode >= 1 && mode <= 5 ? kBpp[mode - 1][layer] : 0;
}

// The map entry under background pixel (h, v) of `layer`, whose tiles are
// `width` by `height` pixels. A map is one, two or four screens of 32x32 entries:
// side by side (BGnSC bit 0), stacked (bit 1) or both, each 1024 words on.
inline uint16_t map_entry(const Ppu &ppu, int layer, int h, int v, int width, int height) {
  const uint8_t sc = ppu.reg.bgsc[layer];
  const bool wide = sc & 1, tall = sc & 2;
  const int tx = (h / width) % (wide ? 64 : 32), ty = (v / height) % (tall ? 64 : 32);
  int screen = 0;
  if (tx >= 32) screen += 1;
  if (ty >= 32) screen += wide ? 2 : 1;
  const int address = (sc >> 2) * 1024 + screen * 1024 + (ty % 32) * 32 + tx % 32;
  return ppu.vram[address & 0x7FFF];
}

// Colour number (0 transparent) of pixel (px, py) of an 8x8 character; the
// planes are pairs of words 8 words apart.
inline int char_pixel(const Ppu &ppu, int layer, int tile, int px, int py, int bpp) {
  const int nba = layer < 2 ? ppu.reg.bg12nba : ppu.reg.bg34nba;
  const int base = ((nba >> (4 * (layer & 1))) & 15) * 4096;
  int colour = 0;
  for (int pair = 0; pair < bpp / 2; pair++) {
    const uint16_t word = ppu.vram[(base + tile * bpp * 4 + pair * 8 + py) & 0x7FFF];
    colour |= ((word >> (7 - px)) & 1) << (2 * pair);
    colour |= ((word >> (15 - px)) & 1) << (2 * pair + 1);
  }
  return colour;
}

// BG pixel of `layer` at screen column x of screen line y (1 = first line).
inline BgPixel bg_pixel(const Ppu &ppu, int mode, int layer, int x, int y) {
  BgPixel out;
  const int bpp = bits_per_pixel(mode, layer);
  if (!bpp) return out;
  // Mosaic: every block shows its top-left pixel; blocks start at column 0
  // and at the first line of the frame.
  const int mosaic = (ppu.reg.mosaic >> 4) + 1;
  const bool mosaic_on = ((ppu.reg.mosaic >> layer) & 1) && mosaic > 1;
  if (mosaic_on) {
    x -= x % mosaic;
    y -= (y - 1) % mosaic;
  }
  const int hofs = ppu.reg.bg_hofs[layer] & 0x3FF, vofs = ppu.reg.bg_vofs[layer] & 0x3FF;
  int h = x + hofs, v = y + vofs;
  // Mode 5: a layer is 512 columns wide, two per screen column, the main
  // screen showing the right one (the left one under mosaic); interlace
  // doubles the lines too, the field choosing odd or even ones.
  const bool hires = mode == 5;
  if (hires) {
    h = 2 * (x + hofs) + (mosaic_on ? 0 : 1);
    if (ppu.reg.setini & 1) v = 2 * y + ((mosaic_on || (ppu.odd_frame & 1)) ? 0 : 1) + vofs;
  }
  // Offset-per-tile: the 8-pixel column c of the scrolled layer (c = 0 is the
  // partly shown leftmost one, which never changes) takes its horizontal
  // offset from BG3's map at BG3 column c - 1 of the row at BG3VOFS, and its
  // vertical offset from the row 8 pixels below. Bit 13 enables an entry for
  // BG1, bit 14 for BG2; an enabled horizontal entry replaces the coarse
  // scroll (the fine scroll stays), an enabled vertical one the whole scroll.
  // Mode 4 has one entry per column: a vertical offset when its bit 15 is
  // set, else a horizontal one.
  if ((mode == 2 || mode == 4) && layer < 2) {
    const int column = (x + (hofs & 7)) / 8;
    if (column > 0) {
      const int size3 = (ppu.reg.bgmode & 0x40) ? 16 : 8;
      const int h3 = (column - 1) * 8 + (ppu.reg.bg_hofs[2] & 0x3F8);
      const int v3 = ppu.reg.bg_vofs[2] & 0x3FF;
      uint16_t hentry = map_entry(ppu, 2, h3, v3, size3, size3), ventry = 0;
      if (mode == 2) ventry = map_entry(ppu, 2, h3, v3 + 8, size3, size3);
      else if (hentry & 0x8000) std::swap(hentry, ventry);
      const uint16_t enable = static_cast<uint16_t>(0x2000 << layer);
      if (hentry & enable) h = x + (hofs & 7) + (hentry & 0x3F8);
      if (ventry & enable) v = y + (ventry & 0x3FF);
    }
  }
  // Hi-res tiles are 16 columns wide whatever their size bit says.
  const int height = (ppu.reg.bgmode >> (4 + layer)) & 1 ? 16 : 8;
  const int width = hires ? 16 : height;
  const uint16_t entry = map_entry(ppu, layer, h, v, width, height);
  int px = h % width, py = v % height;
  if (entry & 0x4000) px = width - 1 - px;
  if (entry & 0x8000) py = height - 1 - py;
  const int tile = (entry & 0x3FF) + (px / 8) + 16 * (py / 8);
  const int colour = char_pixel(ppu, layer, tile, px % 8, py % 8, bpp);
  out.priority = (entry >> 13) & 1;
  if (colour) out.index = bpp == 8 ? colour : colour + ((entry >> 10) & 7) * (bpp == 2 ? 4 : 16);
  return out;
}

// One picture line (1 to 224) as 0x00RRGGBB pixels.
inline std::vector<uint32_t> line(const Ppu &ppu, int y) {
  const int mode = ppu.reg.bgmode & 7;
  // Front to back without sprites: (layer, priority); modes 2, 4 and 5 have
  // the same order.
  static const int kOrder1[6][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}, {2, 1}, {2, 0}};
  static const int kOrder2[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  const int (*order)[2] = mode == 1 ? kOrder1 : kOrder2;
  const int count = mode == 1 ? 6 : 4;
  const int brightness = ppu.reg.inidisp & 15;
  std::vector<uint32_t> out(256);
  for (int x = 0; x < 256; x++) {
    int index = 0;
    for (int i = 0; i < count && !index; i++) {
      const int layer = order[i][0];
      if (!((ppu.reg.tm >> layer) & 1)) continue;
      const BgPixel p = bg_pixel(ppu, mode, layer, x, y);
      if (p.index && p.priority == order[i][1]) index = p.index;
    }
    const uint16_t c = ppu.cgram[index];
    auto channel = [&](int v) { return static_cast<uint32_t>(((v << 3) | (v >> 2)) * brightness / 15); };
    out[x] = channel(c & 31) << 16 | channel((c >> 5) & 31) << 8 | channel((c >> 10) & 31);
  }
  return out;
}

}  // namespace ppu_reference
