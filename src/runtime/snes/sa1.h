// SA-1 coprocessor: the operations the cartridge and the guest bus call.
#pragma once
#include <cstdint>

struct Sa1;
struct StateStream;

// Null when the SA-1 cannot be created; the cartridge then refuses the board.
Sa1 *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *bwram, uint32_t bwram_size);
void sa1_reset(Sa1 *sa1);
void sa1_destroy(Sa1 *sa1);
void sa1_set_cpu_bus_address(Sa1 *sa1, uint32_t address);
void sa1_sync(Sa1 *sa1, uint64_t master_clock);
uint8_t sa1_cpu_read(Sa1 *sa1, uint8_t bank, uint16_t addr, uint8_t open_bus);
void sa1_cpu_write(Sa1 *sa1, uint8_t bank, uint16_t addr, uint8_t value);
uint8_t *sa1_cpu_memory_ptr(Sa1 *sa1, uint8_t bank, uint16_t addr);
bool sa1_cpu_irq_pending(Sa1 *sa1);
uint64_t sa1_instructions_executed(Sa1 *sa1);
uint64_t sa1_master_clock(Sa1 *sa1);
bool sa1_saveload(Sa1 *sa1, StateStream *st);
