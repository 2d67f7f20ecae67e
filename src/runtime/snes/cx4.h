// CX4 coprocessor: the operations the cartridge and the guest bus call.
#pragma once
#include <cstdint>

struct Cx4;
struct StateStream;

// Null when the CX4 cannot be created; the cartridge then refuses the board.
Cx4 *cx4_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
// Null path: search the usual places for a data ROM dump.
bool cx4_load_firmware(Cx4 *cx4, const char *path);
void cx4_reset(Cx4 *cx4);
void cx4_destroy(Cx4 *cx4);
void cx4_sync(Cx4 *cx4, uint64_t master_clock);
uint8_t cx4_read(Cx4 *cx4, uint16_t addr);
void cx4_write(Cx4 *cx4, uint16_t addr, uint8_t value);
uint8_t *cx4_ram_ptr(Cx4 *cx4, uint16_t addr);
bool cx4_owns_bus(Cx4 *cx4);
uint8_t cx4_read_vector_override(Cx4 *cx4, uint16_t addr);
bool cx4_irq_pending(Cx4 *cx4);
void cx4_irq_acknowledge(Cx4 *cx4);
bool cx4_saveload(Cx4 *cx4, StateStream *st);
bool cx4_saveload_clock(Cx4 *cx4, StateStream *st);
