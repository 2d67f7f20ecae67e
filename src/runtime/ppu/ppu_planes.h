// Planar tile rows to packed pixels: the console stores a tile row as one
// byte per bit plane (bit 7 = leftmost pixel); the drawers want a byte per
// pixel.
#pragma once
#include <cstdint>

// One plane byte spread over eight bytes: byte c holds bit 7 - c (column c).
struct PpuPlaneSpread {
  uint64_t v[256];
  constexpr PpuPlaneSpread() : v() {
    for (int b = 0; b < 256; b++)
      for (int c = 0; c < 8; c++)
        if ((b >> (7 - c)) & 1) v[b] |= uint64_t{1} << (8 * c);
  }
};
inline constexpr PpuPlaneSpread kPpuPlaneSpread;

// The eight pixels of a row of up to four planes, given as plane pairs the
// way VRAM words hold them (plane 2k in the low byte, 2k + 1 in the high
// byte of word k): pixel of column c in byte c.
inline uint64_t ppu_planes4(uint32_t planes) {
  const uint64_t *sp = kPpuPlaneSpread.v;
  return sp[planes & 0xFF] | sp[(planes >> 8) & 0xFF] << 1 | sp[(planes >> 16) & 0xFF] << 2 | sp[planes >> 24] << 3;
}
