// What the picture processor calls of the text translation engine.
#pragma once
#include <cstdint>

extern "C" {
// After every VRAM data-port write: marks VRAM changed while a translation
// table is loaded, so the next frame step re-applies its VRAM patches.
void snes_text_xlate_on_vram_write_c(uint32_t word_address);
}
