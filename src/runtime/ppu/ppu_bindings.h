// The host's bindings on the picture processor: the render target, the
// overlay surfaces and their capture rectangles. Every binder is told the
// size of the buffer it is given and refuses one too small for what the
// renderer writes into it.
#pragma once
#include <cstdint>

struct Ppu;

// Rows the frame drivers draw into a render target or an overlay surface;
// rows beyond the bound size are skipped by the renderer.
enum { kPpuBindMinRows = 224 };

// Binds the render target: pixels (size bytes from there on), pitch in bytes
// per row, render flags (bit 0 tile renderer, bit 3 no sprite limits). A null
// pixel pointer unbinds it (no rows are written). Refuses a pitch below 1024
// bytes or not a multiple of 4, or a size below pitch x 224, keeping the old
// binding. The first call reads "CORVANE_LAYER_MASK".
bool PpuBeginDrawing(Ppu *ppu, uint32_t *pixels, uint64_t size, uint32_t pitch, uint32_t flags);

// Binds the full-resolution picture: 512 columns of the screen (no extra
// columns) by 448 rows, pitch in bytes. Each line goes into it beside the
// render target: a hi-res line column for column (sub screen in the even
// columns, main screen in the odd ones), any other line with every pixel
// twice; an interlaced line into its field's row only (even rows for the
// field $213F reports odd, so that both fields together make the 448-row
// picture), any other line into both of its rows. Null unbinds. Refuses a
// pitch below 2048 bytes or not a multiple of 4, or a size below pitch x 448.
bool PpuBindHiresSurface(Ppu *ppu, uint32_t *pixels, uint64_t size, uint32_t pitch);
// The size the last frame's picture has at the console's resolution: 512
// columns when a line was hi-res, else 256; 448 rows when a line was
// interlaced, else 224.
void PpuFramePictureSize(const Ppu *ppu, int *width, int *height);

bool PpuBindOverlaySurface(Ppu *ppu, int index, uint32_t *pixels, uint64_t size, uint32_t pitch);
bool PpuSetOverlayCapture(Ppu *ppu, int index, int x, int y, int w, int h, int flags);
bool PpuSetOverlayOamRange(Ppu *ppu, uint8_t first, uint8_t count);
void PpuClearOverlayCaptures(Ppu *ppu);
void PpuClearOverlayBindings(Ppu *ppu);
