// SuperFX (GSU) coprocessor: the operations the cartridge calls.
#pragma once
#include <cstdint>

struct SuperFx;
struct StateStream;

// Null when the GSU cannot be created; the cartridge then refuses the board.
SuperFx *superfx_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void superfx_reset(SuperFx *sfx);
void superfx_destroy(SuperFx *sfx);
void superfx_sync(SuperFx *sfx, uint64_t master_clock);
uint8_t superfx_cpu_read_io(SuperFx *sfx, uint16_t addr);
void superfx_cpu_write_io(SuperFx *sfx, uint16_t addr, uint8_t value);
uint8_t superfx_cpu_read_rom(SuperFx *sfx, uint32_t offset, uint8_t open_bus);
uint8_t superfx_cpu_read_ram(SuperFx *sfx, uint32_t offset, uint8_t open_bus);
void superfx_cpu_write_ram(SuperFx *sfx, uint32_t offset, uint8_t value);
bool superfx_is_running(SuperFx *sfx);
// Nonzero when the load changed the GSU's bytes.
int superfx_saveload(SuperFx *sfx, StateStream *st);
