// The scanline renderer: turns the Ppu record into one row of 32-bit pixels
// (red in bits 16-23, green 8-15, blue 0-7) in the host's render target.
#pragma once
#include <cstdint>

struct Ppu;

// Draws row line - 1 (lines 1 to 240); line 0 only starts the frame.
void ppu_runLine(Ppu *ppu, int line);
// Composes the main (and sub) line into the output row (tile renderer).
void PpuDrawWholeLine(Ppu *ppu, int line);
// The same into a row of 256 + 2 x ws_extra_space pixels.
void PpuComposeLine(Ppu *ppu, int line, uint32_t *row);
void PpuWriteOverlayRenderLine(Ppu *ppu, int capture, int line);
// Rebuilds the brightness tables for INIDISP bits 0-3 when they changed.
void ppu_update_brightness_tables(Ppu *ppu);
// Rebuilds the mosaic start table when the mosaic size changed.
void ppu_update_mosaic_table(Ppu *ppu);
// Moves the vertical mosaic counter to `line` (1 to 240), drawn after the
// line before it or as the first line of a frame.
void ppu_update_mosaic_line(Ppu *ppu, int line);
// The line whose BG rows a mosaic layer shows on `line`: the first line of
// its vertical block.
int ppu_mosaic_line(const Ppu *ppu, int line);
// The pointer to output row `row` of a surface when `bytes` fit, else null.
uint32_t *ppu_surface_row(uint32_t *pixels, uint64_t size, uint32_t pitch, int row, uint64_t bytes);
