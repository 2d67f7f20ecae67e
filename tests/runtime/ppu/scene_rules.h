// What the full-resolution scene cartridges draw, written from their own
// description (tests/carts/ppu_hires.s and ppu_interlace.s): the colour of
// column x, row y of the 512-column picture.
#pragma once
#include <cstdint>

namespace scene_rules {

constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Rows 0-111 mode 5: 16-column tiles, red/green by column parity in the
// first 8 columns of each, blue in the last 8. Rows 112-223 pseudo hi-res:
// the sub screen (blue) in the even columns, the main screen's dot x / 2
// (red when even, green when odd) in the odd ones.
inline uint32_t hires(int x, int y) {
  if (y < 112) return x % 16 < 8 ? (x % 2 ? kGreen : kRed) : kBlue;
  if (x % 2 == 0) return kBlue;
  return (x / 2) % 2 ? kGreen : kRed;
}

// 448 rows: the even rows red/green then white, the odd rows blue then black,
// in 16-column tiles.
inline uint32_t interlace(int x, int y) {
  if (y % 2 == 0) return x % 16 < 8 ? (x % 2 ? kGreen : kRed) : kWhite;
  return x % 16 < 8 ? kBlue : kBlack;
}

}  // namespace scene_rules
