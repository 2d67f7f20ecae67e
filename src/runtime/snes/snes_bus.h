// The console model's system bus: the 24-bit byte read/write (used by DMA's
// A side), the B bus at $2100-$21FF (PPU, audio ports, WRAM port) and the
// CPU's own I/O registers at $4016-$4017 and $4200-$421F.
#pragma once
#include <cstdint>

struct Snes;

uint8_t snes_read(Snes *snes, uint32_t addr24);
void snes_write(Snes *snes, uint32_t addr24, uint8_t value);
uint8_t snes_readBBus(Snes *snes, uint8_t addr);
void snes_writeBBus(Snes *snes, uint8_t addr, uint8_t value);
uint8_t snes_readReg(Snes *snes, uint16_t addr);
void snes_writeReg(Snes *snes, uint16_t addr, uint8_t value);

// Asked right after a CPU write at bank:addr: what it cost the CPU beyond its
// own bus cycle. For an MDMAEN write, the duration of the general DMA it ran
// (shorter when HDMA ended a channel early, so only the write itself knows
// it); else 0. The DMA moves the beam itself; the CPU, halted meanwhile, must
// add the same time to its clock or the beam runs ahead of every clock synced
// to it.
uint64_t snes_cpu_write_stall_clocks(Snes *snes, uint8_t bank, uint16_t addr);
