// The SA-1 is not modelled yet: creation reports that and fails, so the
// cartridge refuses SA-1 boards with a clear message instead of running them
// half-way. The other operations accept a null SA-1 safely.
#include "runtime/snes/sa1.h"

#include <cstdio>

Sa1 *sa1_create(uint8_t *, uint32_t, uint8_t *, uint32_t) {
  fprintf(stderr, "[sa1] the SA-1 coprocessor is not available in this build\n");
  return nullptr;
}
void sa1_reset(Sa1 *) {}
void sa1_destroy(Sa1 *) {}
void sa1_set_cpu_bus_address(Sa1 *, uint32_t) {}
void sa1_sync(Sa1 *, uint64_t) {}
uint8_t sa1_cpu_read(Sa1 *, uint8_t, uint16_t, uint8_t open_bus) { return open_bus; }
void sa1_cpu_write(Sa1 *, uint8_t, uint16_t, uint8_t) {}
uint8_t *sa1_cpu_memory_ptr(Sa1 *, uint8_t, uint16_t) { return nullptr; }
bool sa1_cpu_irq_pending(Sa1 *) { return false; }
uint64_t sa1_instructions_executed(Sa1 *) { return 0; }
uint64_t sa1_master_clock(Sa1 *) { return 0; }
bool sa1_saveload(Sa1 *sa1, StateStream *st) { return st != nullptr && sa1 == nullptr; }
