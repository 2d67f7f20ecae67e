// The title's debug hooks, called by the runtime at fixed points. This title
// has nothing to do in them.
#pragma once
#include <cstdint>

// After a WRAM byte write through the guest or system bus, once stored.
void debug_on_wram_write_byte(uint32_t wram_offset, uint8_t old_byte, uint8_t new_byte);
// After a WRAM word write the guest bus stores as a single word.
void debug_on_wram_write_word(uint32_t wram_offset, uint16_t old_word, uint16_t new_word);
// Before every interpreted instruction, with the registers written back into
// g_cpu (the hook may change them).
void debug_on_block_enter(uint32_t addr24);
