#include "title/debug_hooks.h"

// This title watches nothing; the runtime still calls the hooks at their
// fixed points, so a debugging build of the title can fill them in.
void debug_on_wram_write_byte(uint32_t, uint8_t, uint8_t) {}
void debug_on_wram_write_word(uint32_t, uint16_t, uint16_t) {}
