// The SuperFX is not modelled yet: creation reports that and fails, so the
// cartridge refuses SuperFX boards with a clear message. The other operations
// accept a null GSU safely.
#include "runtime/snes/superfx.h"

#include <cstdio>

SuperFx *superfx_create(uint8_t *, uint32_t, uint8_t *, uint32_t) {
  fprintf(stderr, "[superfx] the SuperFX coprocessor is not available in this build\n");
  return nullptr;
}
void superfx_reset(SuperFx *) {}
void superfx_destroy(SuperFx *) {}
void superfx_sync(SuperFx *, uint64_t) {}
uint8_t superfx_cpu_read_io(SuperFx *, uint16_t) { return 0; }
void superfx_cpu_write_io(SuperFx *, uint16_t, uint8_t) {}
uint8_t superfx_cpu_read_rom(SuperFx *, uint32_t, uint8_t open_bus) { return open_bus; }
uint8_t superfx_cpu_read_ram(SuperFx *, uint32_t, uint8_t open_bus) { return open_bus; }
void superfx_cpu_write_ram(SuperFx *, uint32_t, uint8_t) {}
bool superfx_is_running(SuperFx *) { return false; }
int superfx_saveload(SuperFx *, StateStream *) { return 0; }
