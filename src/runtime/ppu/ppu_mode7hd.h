// The Mode 7 HD surface: a larger picture bound by the host
// (PpuBindMode7HdSurface) in which every screen pixel is an s x s block.
// Mode 7 lines are redrawn in it at the surface's resolution, sampling the
// plane between the console's pixel positions; every other line is the
// finished output row enlarged.
#pragma once

struct Ppu;

// Puts line (1 to 240) into the bound surface; the line renderer calls it
// after the output row is written. Does nothing when no surface is bound.
void ppu_mode7hd_line(Ppu *ppu, int line);
