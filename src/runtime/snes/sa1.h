// SA-1 coprocessor: a second 65816 on the cartridge with its I-RAM, the
// battery RAM as BW-RAM, the Super MMC, timer, math unit, bit reader and
// DMA. The operations the cartridge, the guest bus and the frame drivers call.
#pragma once
#include <cstdint>

struct Sa1;
struct StateStream;

// Handed to the observer before the SA-1 executes an observed address.
struct Sa1ObserverEvent {
  uint32_t pc24;
  uint32_t zero;
  uint64_t master_clock;
  uint8_t *iram;
  uint8_t *bwram;
  uint64_t iram_size;
  uint64_t bwram_size;
  uint16_t x;
  uint8_t zero_tail[6];
};
typedef void (*Sa1ObserverFunc)(void *user, const Sa1ObserverEvent *event);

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
// A load with an out-of-range field fails and leaves the SA-1 as it was.
bool sa1_saveload(Sa1 *sa1, StateStream *st);
bool sa1_set_observer(Sa1 *sa1, const uint32_t *addresses, uint64_t count, Sa1ObserverFunc callback, void *user);

// For tests and tools: the 128-byte register image, the I-RAM (2048 bytes),
// the interpreter's registers and the timer position.
const uint8_t *sa1_register_image(Sa1 *sa1);
uint8_t *sa1_iram(Sa1 *sa1);
struct Interp816 *sa1_interp(Sa1 *sa1);
void sa1_timer_position(Sa1 *sa1, uint32_t *h, uint16_t *v);
// Off: a held, waiting or stopped SA-1 is clocked 2 master clocks at a time
// instead of a whole span at once (the differential test compares both).
void sa1_set_span_skipping(Sa1 *sa1, bool on);
