// The picture at the console's full resolution: hi-res lines (modes 5 and 6,
// pseudo hi-res) show 512 columns, the sub screen's pixel before the main
// screen's in each of the 256 dots, and interlaced frames show one field of
// a 448-row picture. The renderers draw the 256-column row as always and
// hand each line here as well when a full-resolution surface is bound.
#pragma once
#include <cstdint>

struct Ppu;

// The line being drawn is hi-res: BG mode 5 or 6, or SETINI bit 3.
bool ppu_line_is_hires(const Ppu *ppu);
// Records what the line is (hi-res, interlaced) for the frame's picture size.
void ppu_hires_note_line(Ppu *ppu);
// Writes screen line `line` (1 to 224) into the bound full-resolution
// surface: `main` holds the line's 256 screen columns as the row shows them;
// `sub`, given for hi-res lines, the 256 colours of the even columns. Without
// `sub` every pixel of `main` fills two columns.
void ppu_hires_put_line(Ppu *ppu, int line, const uint32_t *main, const uint32_t *sub);
