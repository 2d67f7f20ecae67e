// CGRAM in the output format (red in bits 16-23, green 8-15, blue 0-7) for a
// channel table, kept from line to line by the renderers: most lines show
// the same 256 colours at the same brightness, so their pixels can take the
// output colour straight from their CGRAM index.
#pragma once
#include <cstdint>

struct PpuOutputPalette {
  uint32_t scale[32];  // output value of channel values 0-31
  uint16_t cgram[256];  // the CGRAM the colours were made from
  uint32_t colour[256];
  bool valid;
};

// A BGR555 colour through a channel table.
inline uint32_t ppu_output_colour(const uint32_t *scale, uint16_t c) {
  return scale[(c >> 10) & 31] | (scale[(c >> 5) & 31] << 8) | (scale[c & 31] << 16);
}

// Brings the palette up to date with `cgram` and `scale`. Both are compared
// with the copies the colours were made from (no change counter that a
// direct write could bypass): a new table rebuilds every colour, a changed
// CGRAM entry its own colour.
void ppu_output_palette_update(PpuOutputPalette *p, const uint16_t *cgram, const uint32_t *scale);
// The same for a palette made before with the channel table in force now
// (the caller knows it did not change): only CGRAM is compared.
void ppu_output_palette_follow_cgram(PpuOutputPalette *p, const uint16_t *cgram);
// The same for the four entries from 4 x group on only.
inline void ppu_output_palette_follow_group(PpuOutputPalette *p, const uint16_t *cgram, int group) {
  uint16_t *have = p->cgram + 4 * group;
  const uint16_t *want = cgram + 4 * group;
  if (have[0] == want[0] && have[1] == want[1] && have[2] == want[2] && have[3] == want[3]) return;
  for (int k = 0; k < 4; k++) {
    have[k] = want[k];
    p->colour[4 * group + k] = ppu_output_colour(p->scale, want[k]);
  }
}
