// Screen colour tables: one process-wide table of 32768 entries, one per
// BGR555 colour, that gives a finished frame the look of a chosen display.
#pragma once
#include <cstdint>

enum SnesScreenKind { kScreenRaw = 0, kScreenCrt = 1, kScreenComposite = 2, kScreenTrinitron = 3 };

bool snes_color_lut_kind_from_name(const char *name, int *kind_out);
const char *snes_color_lut_kind_name(int kind);
// 1 built and active, 0 raw (no table in use), -1 unknown kind or no memory.
int snes_color_lut_setup_kind(int kind);
// Reads "CORVANE_SCREEN"; true when it named a kind whose table was built.
bool snes_color_lut_setup();
bool snes_color_lut_active();
void snes_color_lut_map(const uint32_t *src, uint32_t *dst, int count);
// The table entry of a BGR555 colour (tests and diagnostics); 0 while inactive.
uint32_t snes_color_lut_entry(uint16_t bgr555);
