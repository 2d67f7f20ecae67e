// The per-pixel renderer: resolves every pixel by walking the layer priority
// list of the BG mode, like the console's pixel pipeline, and writes the
// output row directly. Used when render flag bit 0 is clear.
#pragma once
#include <cstdint>

struct Ppu;

// Layer priority lists (front to back) per mode row; mode row 8 is mode 1
// with BG3 priority, 9 is Mode 7 with EXTBG. Layers 0-3 BG1-BG4, 4 sprites.
extern const uint8_t layer_count_per_mode[10];
extern const uint8_t layers_per_mode[10][12];
extern const uint8_t priorities_per_mode[10][12];
extern const uint8_t bit_depths_per_mode[10][4];

// Resolves the front pixel of screen 0 (main) or 1 (sub) at x; stores its
// 5-bit channels and returns its source: 0-3 BG1-BG4, 4 sprite, 5 backdrop,
// 6 sprite of palettes 0-3.
int ppu_resolve_pixel(Ppu *ppu, int x, int line, int screen, int *red, int *green, int *blue);
// Renders output row line - 1 with the per-pixel renderer. With `even` on a
// hi-res line it also fills the 256 colours of the line's even columns (the
// sub screen's pixels) and returns true.
bool ppu_draw_whole_line_legacy(Ppu *ppu, int line, uint32_t *even = nullptr);
// The same row as the plain loop of ppu_resolve_pixel over every column: the
// straightforward form the line renderer is held to.
void ppu_draw_whole_line_reference(Ppu *ppu, int line);
