#include "runtime/ppu/ppu_hires.h"

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_render.h"

bool ppu_line_is_hires(const Ppu *ppu) {
  const int mode = ppu->reg.bgmode & 7;
  return mode == 5 || mode == 6 || (ppu->reg.setini & 8) != 0;
}

void ppu_hires_note_line(Ppu *ppu) {
  if (ppu_line_is_hires(ppu)) ppu->frame_hires = 1;
  if (ppu->reg.setini & 1) ppu->frame_interlace = 1;
}

void ppu_hires_put_line(Ppu *ppu, int line, const uint32_t *main, const uint32_t *sub) {
  const PpuSurface &s = ppu->hires_surface;
  if (!s.pixels || !main || line < 1) return;
  // The field the renderer drew this line for: the background and sprite
  // rows of an interlaced line add 1 when $213F reports an even frame.
  const int field = (ppu->odd_frame & 1) ? 0 : 1;
  const bool interlaced = (ppu->reg.setini & 1) != 0;
  const int first = 2 * (line - 1);
  for (int r = 0; r < 2; r++) {
    if (interlaced && r != field) continue;
    uint32_t *row = ppu_surface_row(s.pixels, s.size, s.pitch, first + r, 512u * 4);
    if (!row) continue;
    for (int x = 0; x < 256; x++) {
      row[2 * x] = sub ? sub[x] : main[x];
      row[2 * x + 1] = main[x];
    }
  }
}
