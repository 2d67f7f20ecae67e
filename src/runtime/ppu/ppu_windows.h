// Window logic: cuts one line of one layer into spans inside or outside the
// layer's window combination, stretched over the widescreen extra columns.
#pragma once
#include <cstdint>

struct Ppu;

// Window layers: 0-3 BG1-BG4, 4 sprites, 5 the colour window.
enum { kWinSprites = 4, kWinColor = 5 };

struct SpanList {
  int16_t x[8];     // span k covers [x[k], x[k+1]) in screen columns
  uint8_t count;    // number of spans
  uint8_t masked;   // bit k: span k is inside the window combination
  int16_t shift[7]; // per-span horizontal shift used by the background drawers
};

// Extra columns a layer takes on a line, given the requested ones.
void ppu_layer_extra_columns(const Ppu *ppu, int layer, int line, int left, int right, int *out_left, int *out_right);

void PpuWindows_CalcWithExtra(SpanList *spans, const Ppu *ppu, int layer, int line, int left, int right);
void PpuWindows_Clear(SpanList *spans, const Ppu *ppu, int layer, int line);
bool ppu_window_contains(const Ppu *ppu, int layer, int x);
// ppu_window_contains for the columns x_first .. x_first + count - 1: ORs
// `bit` into out[i] where column x_first + i is inside.
void ppu_window_mark_columns(const Ppu *ppu, int layer, int x_first, int count, uint8_t bit, uint8_t *out);
