// The title's debug hooks, called by the runtime at fixed points. This title
// has nothing to do in them.
#pragma once
#include <cstdint>

// After a WRAM byte write through the guest or system bus, once stored.
void debug_on_wram_write_byte(uint32_t wram_offset, uint8_t old_byte, uint8_t new_byte);
// After a WRAM word write the guest bus stores as a single word.
void debug_on_wram_write_word(uint32_t wram_offset, uint16_t old_word, uint16_t new_word);
// The title installs no block-enter hook: it has nothing to do before an
// instruction, and an installed one makes the interpreter write its
// registers back around every instruction.
