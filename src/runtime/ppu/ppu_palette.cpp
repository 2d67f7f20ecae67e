/*
 * Caches each CGRAM entry's output colour together with the channel table and CGRAM it came from.
 * A new or changed table rebuilds all 256 colours; otherwise only groups of four entries that
 * changed are redone.
 */
#include "runtime/ppu/ppu_palette.h"

#include <cstring>

void ppu_output_palette_update(PpuOutputPalette *p, const uint16_t *cgram, const uint32_t *scale) {
  if (!p->valid || std::memcmp(p->scale, scale, sizeof(p->scale)) != 0) {
    p->valid = true;
    std::memcpy(p->scale, scale, sizeof(p->scale));
    std::memcpy(p->cgram, cgram, sizeof(p->cgram));
    for (int i = 0; i < 256; i++) p->colour[i] = ppu_output_colour(p->scale, p->cgram[i]);
    return;
  }
  ppu_output_palette_follow_cgram(p, cgram);
}

void ppu_output_palette_follow_cgram(PpuOutputPalette *p, const uint16_t *cgram) {
  if (std::memcmp(p->cgram, cgram, sizeof(p->cgram)) == 0) return;
  // Four entries at a time: a line usually changes one or a few.
  for (int i = 0; i < 256; i += 4) {
    uint64_t have, want;
    // Four entries are compared at once as one 64-bit word, with memcpy making no alignment
    // assumption.
    std::memcpy(&have, p->cgram + i, 8);
    std::memcpy(&want, cgram + i, 8);
    if (have == want) continue;
    for (int k = i; k < i + 4; k++) {
      p->cgram[k] = cgram[k];
      p->colour[k] = ppu_output_colour(p->scale, cgram[k]);
    }
  }
}
