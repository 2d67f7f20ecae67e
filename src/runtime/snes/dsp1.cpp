// The DSP-1 is not modelled yet: creation reports that and fails, so the
// cartridge refuses DSP-1 boards with a clear message. The other operations
// accept a null DSP-1 safely.
#include "runtime/snes/dsp1.h"

#include <cstdio>

Dsp1 *dsp1_create() {
  fprintf(stderr, "[dsp1] the DSP-1 coprocessor is not available in this build\n");
  return nullptr;
}
int dsp1_load_firmware(Dsp1 *, const char *) { return 0; }
void dsp1_reset(Dsp1 *) {}
void dsp1_destroy(Dsp1 *) {}
void dsp1_sync(Dsp1 *, uint64_t) {}
uint8_t dsp1_read(Dsp1 *, int) { return 0; }
void dsp1_write(Dsp1 *, int, uint8_t) {}
bool dsp1_saveload(Dsp1 *dsp1, StateStream *st) { return st != nullptr && dsp1 == nullptr; }
