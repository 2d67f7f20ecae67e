// The CX4 is not modelled yet: creation reports that and fails, so the
// cartridge refuses CX4 boards with a clear message. The other operations
// accept a null CX4 safely.
#include "runtime/snes/cx4.h"

#include <cstdio>

Cx4 *cx4_create(uint8_t *, uint32_t, uint8_t *, uint32_t) {
  fprintf(stderr, "[cx4] the CX4 coprocessor is not available in this build\n");
  return nullptr;
}
bool cx4_load_firmware(Cx4 *, const char *) { return false; }
void cx4_reset(Cx4 *) {}
void cx4_destroy(Cx4 *) {}
void cx4_sync(Cx4 *, uint64_t) {}
uint8_t cx4_read(Cx4 *, uint16_t) { return 0; }
void cx4_write(Cx4 *, uint16_t, uint8_t) {}
uint8_t *cx4_ram_ptr(Cx4 *, uint16_t) { return nullptr; }
bool cx4_owns_bus(Cx4 *) { return false; }
uint8_t cx4_read_vector_override(Cx4 *, uint16_t) { return 0; }
bool cx4_irq_pending(Cx4 *) { return false; }
void cx4_irq_acknowledge(Cx4 *) {}
bool cx4_saveload(Cx4 *cx4, StateStream *st) { return st != nullptr && cx4 == nullptr; }
bool cx4_saveload_clock(Cx4 *cx4, StateStream *st) { return st != nullptr && cx4 == nullptr; }
