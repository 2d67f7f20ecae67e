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
  if (std::memcmp(p->cgram, cgram, sizeof(p->cgram)) == 0) return;
  for (int i = 0; i < 256; i++) {
    if (p->cgram[i] == cgram[i]) continue;
    p->cgram[i] = cgram[i];
    p->colour[i] = ppu_output_colour(p->scale, cgram[i]);
  }
}
