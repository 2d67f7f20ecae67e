// The mod runtime's hook lists and requests that the console and runtime
// consult: APU port write filters, per-frame callbacks, a synthetic battery
// RAM request, and the package feature queries.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

typedef void (*SnesModVoidCallback)(void);
// Returns nonzero to swallow the write.
typedef int (*SnesModApuWriteCallback)(uint16_t addr, uint8_t value);

// Each list holds a function at most once, in registration order.
// 1 when listed (also when already listed), 0 for null.
int snes_mod_register_frame_callback(SnesModVoidCallback fn);
int snes_mod_register_apu_write_callback(SnesModApuWriteCallback fn);
// 1 for a power of two from 1024 to 131072 when no other size was requested
// since the last activation (the same size again is accepted); else 0.
int snes_mod_request_synthetic_sram_c(uint32_t size);

// 1 when a callback swallowed the CPU write to $2140-$217F.
int snes_mod_runtime_filter_apu_write_c(uint16_t addr, uint8_t value);
uint32_t snes_mod_runtime_synthetic_sram_size_c(void);
void snes_mod_runtime_frame_tick_c(void);
int snes_mod_runtime_feature_enabled_c(const char *package_id, const char *feature_id);
int snes_mod_runtime_resource_path_c(const char *package_id, const char *feature_id,
                                     const char *resource_id, char *buf, size_t size);

}  // extern "C"

// Empties the frame and APU-write lists and the battery RAM request, as every
// plugin activation does before running the plugins.
void mod_runtime_clear_activation_hooks(void);

// Installs the content services (these hooks, the mod sound mixer and the
// text translation's VRAM hook) into the runtime; the program calls it once
// at start-up.
void snes_mod_runtime_install_services(void);
