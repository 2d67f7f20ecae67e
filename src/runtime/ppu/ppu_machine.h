// What the picture processor needs from the rest of the machine: the frame
// counter, the system record's beam and PPU, and the services told about
// VRAM writes. Kept in one place so the port code stays independent of how
// the machine core is assembled.
#pragma once
#include <cstdint>

struct Ppu;

uint32_t ppu_machine_frame_counter();
// The picture processor of the system record, or null.
Ppu *ppu_machine_system_ppu();
// True when ppu is the picture processor of the system record.
bool ppu_machine_is_system_ppu(const Ppu *ppu);
// Beam position of the system record: clock within the line and line.
void ppu_machine_beam(uint16_t *h_pos, uint16_t *v_pos);
// The last value the guest wrote to HDMAEN ($420C).
uint8_t ppu_machine_last_hdmaen();
// The services that follow every VRAM data-port write.
void ppu_machine_vram_written(uint16_t word_address, uint16_t new_word);
// False while none of those services does anything with a write, so that a
// run of writes may leave out its calls to ppu_machine_vram_written.
bool ppu_machine_vram_followed();
// The same for writes to VRAM words first .. first + words - 1 only (word
// addresses, wrapping at 0x8000): the shadow map follows its layers' tile
// maps alone.
bool ppu_machine_vram_followed_in(uint16_t first, uint32_t words);
