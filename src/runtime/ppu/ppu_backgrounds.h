// Background drawers of the tile renderer: put BG1-BG4 of one screen line into
// a line buffer of priority-tagged pixels (entry = priority word + palette
// offset + colour index, written only where the present entry is below the
// drawer's compare value).
#pragma once
#include <cstdint>

struct Ppu;
struct PpuOutputPalette;

void PpuDrawBackgrounds(Ppu *ppu, int line, int sub);
void PpuDrawBackground_2bpp(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high, uint16_t low);
void PpuDrawBackground_4bpp(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high, uint16_t low);
void PpuDrawBackground_2bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high,
                                   uint16_t low);
void PpuDrawBackground_4bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high,
                                   uint16_t low);
void PpuDrawBackgroundBig(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, int bpp, uint16_t high,
                          uint16_t low, int mosaic);
// The layer under its widescreen bands and rules: drawn straight into dst,
// or remapped into the extra columns by an elastic band, a world mirror, a
// stretch band, or repeated or mirrored copies of the 256 console columns.
void PpuDrawBackground_2bpp_policy(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high,
                                   uint16_t low, int mosaic);
void PpuDrawBackground_4bpp_policy(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high,
                                   uint16_t low, int mosaic);
void PpuDrawBackground_4bpp_opt(Ppu *ppu, int line, int sub, int layer, uint16_t high, uint16_t low);
// Mode 1 layer capture: records BG1 or BG2's own pixels of the line (palette
// x 16 + colour) for the captured layer, and BG1's palettes, without drawing.
void PpuCaptureBackground_4bpp(Ppu *ppu, int line, int sub, int layer);

// Priority words of BG modes 2 to 6, in the console's layer order against the
// sprite keys 2, 6, 10 and 14: S3 > BG1 high > S2 > BG2 high > S1 > BG1 low >
// S0 > BG2 low.
enum : uint16_t {
  kPpuOrderedBg1High = 0xC000,
  kPpuOrderedBg1Low = 0x4000,
  kPpuOrderedBg2High = 0x8100,
  kPpuOrderedBg2Low = 0x1100,
};

// One background pixel as the console's pixel pipeline reads it, for layers
// outside Mode 7: mosaic, hires doubling, offset-per-tile, 8x8 or 16x16 tiles.
// Returns the colour index (palette and mode 0 offsets included; 0 when
// transparent), the tile's priority bit and its palette number.
int ppu_bg_pixel(const Ppu *ppu, int layer, int x, int line, int screen, int mode, int *priority,
                 int *palette);
// ppu_bg_pixel for the columns x_first .. x_first + count - 1 of a line:
// out[i] = colour index | priority bit << 8 | palette << 9.
void ppu_bg_pixel_row(const Ppu *ppu, int layer, int x_first, int count, int line, int screen, int mode,
                      uint16_t *out);
// The colours of ppu_bg_pixel_row's pixels when the layer scrolls plainly
// (no mosaic, hi-res or offset-per-tile): out[i] = colours[colour index of
// column x_first + i] (colours[0] where transparent). Returns false and writes
// nothing for any other layer.
bool ppu_bg_colour_row(const Ppu *ppu, int layer, int x_first, int count, int line, int mode,
                       const uint32_t *colours, uint32_t *out);
// The same with palette->colour as the colours, made before from CGRAM with
// the channel table in force now: the entries the row reads are brought up
// to date with the machine's CGRAM first (the others may stay behind; the
// palette's CGRAM copy says which).
bool ppu_bg_colour_row_following(const Ppu *ppu, int layer, int x_first, int count, int line, int mode,
                                 PpuOutputPalette *palette, uint32_t *out);
// Bits per pixel of a layer in a mode row (0 none, 7 Mode 7).
int ppu_bg_depth(int mode_row, int layer);
// One Mode 7 plane pixel at screen column x with the line's start position;
// returns the 8-bit pixel (0 transparent).
int ppu_mode7_pixel(const Ppu *ppu, int32_t start_x, int32_t start_y, int x);
// ppu_mode7_pixel for the columns x_first .. x_first + count - 1, each column
// first reduced to its mosaic block start when mosaic is above 1.
void ppu_mode7_row(const Ppu *ppu, int32_t start_x, int32_t start_y, int x_first, int count, int mosaic,
                   uint8_t *out);
// The Mode 7 start position of a line (M7 fixed point).
void ppu_mode7_line_start(const Ppu *ppu, int line, int32_t *start_x, int32_t *start_y);
