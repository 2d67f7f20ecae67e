#include "mods/mod_runtime_api.h"

#include <vector>

#include "mods/mod_audio.h"
#include "mods/text_xlate.h"
#include "runtime/rtl/rtl_services.h"

// Created on first use: plugins register from static constructors, before
// main and before the runtime exists.
struct ModRuntimeHooks {
  std::vector<SnesModVoidCallback> frame_callbacks;
  std::vector<SnesModApuWriteCallback> apu_write_callbacks;
  uint32_t synthetic_sram_size = 0;
};

static ModRuntimeHooks &hooks() {
  static ModRuntimeHooks *h = new ModRuntimeHooks();  // lives until process exit
  return *h;
}

template <typename Fn>
static int append_once(std::vector<Fn> &list, Fn fn) {
  if (!fn) return 0;
  for (Fn f : list)
    if (f == fn) return 1;
  list.push_back(fn);
  return 1;
}

int snes_mod_register_frame_callback(SnesModVoidCallback fn) {
  return append_once(hooks().frame_callbacks, fn);
}

int snes_mod_register_apu_write_callback(SnesModApuWriteCallback fn) {
  return append_once(hooks().apu_write_callbacks, fn);
}

int snes_mod_request_synthetic_sram_c(uint32_t size) {
  if (size < 1024 || size > 131072 || (size & (size - 1)) != 0) return 0;
  uint32_t &cur = hooks().synthetic_sram_size;
  if (cur != 0 && cur != size) return 0;  // the first request wins
  cur = size;
  return 1;
}

int snes_mod_runtime_filter_apu_write_c(uint16_t addr, uint8_t value) {
  for (SnesModApuWriteCallback cb : hooks().apu_write_callbacks)
    if (cb(addr, value)) return 1;
  return 0;
}

uint32_t snes_mod_runtime_synthetic_sram_size_c(void) { return hooks().synthetic_sram_size; }

void snes_mod_runtime_frame_tick_c(void) {
  // Index loop: a callback must not register into this list, but a stale
  // iterator would turn that mistake into a crash.
  std::vector<SnesModVoidCallback> &list = hooks().frame_callbacks;
  for (size_t i = 0; i < list.size(); i++) list[i]();
}

// No package runtime is initialised in this edition, so no package has a
// selected version, enabled feature or chosen resource.
int snes_mod_runtime_feature_enabled_c(const char *, const char *) { return 0; }

int snes_mod_runtime_resource_path_c(const char *, const char *, const char *, char *buf,
                                     size_t size) {
  if (buf && size) buf[0] = 0;
  return 0;
}

void mod_runtime_clear_activation_hooks(void) {
  ModRuntimeHooks &h = hooks();
  h.frame_callbacks.clear();
  h.apu_write_callbacks.clear();
  h.synthetic_sram_size = 0;
}

void snes_mod_runtime_install_services(void) {
  static const RtlContentServices kServices = {
      snes_mod_runtime_filter_apu_write_c, snes_mod_runtime_synthetic_sram_size_c,
      snes_mod_runtime_frame_tick_c,       snes_mod_audio_mix,
      snes_mod_audio_stop_all,             snes_text_xlate_on_vram_write_c,
  };
  RtlInstallContentServices(&kServices);
}
