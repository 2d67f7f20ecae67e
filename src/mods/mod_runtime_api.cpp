#include "mods/mod_runtime_api.h"

#include <map>
#include <string>
#include <vector>

#include "mods/mod_audio.h"
#include "mods/mod_runtime.h"
#include "mods/text_xlate.h"
#include "runtime/snes/rtl_services.h"

// Created on first use: plugins register from static constructors, before
// main and before the runtime exists.
struct ModRuntimeHooks {
  std::map<std::string, Corvane::RegisteredPlugin> plugins;
  std::vector<SnesModVoidCallback> reset_callbacks;
  std::vector<SnesModVoidCallback> frame_callbacks;
  std::vector<SnesModApuWriteCallback> apu_write_callbacks;
  uint32_t synthetic_sram_size = 0;
};

// Constant-initialised, so it is ready for the static constructors that
// register plugins; the hooks themselves are made on first use and live
// until process exit.
struct ModRuntimeApiState {
  ModRuntimeHooks *hooks;
  // Every CPU write to the audio ports asks the filter; with no callback that
  // must cost one test, not a vector walk.
  size_t apu_write_count;
};
constinit static ModRuntimeApiState s_api = {nullptr, 0};

static ModRuntimeHooks &hooks() {
  if (!s_api.hooks) s_api.hooks = new ModRuntimeHooks();
  return *s_api.hooks;
}

template <typename Fn>
static int append_once(std::vector<Fn> &list, Fn fn) {
  if (!fn) return 0;
  for (Fn f : list)
    if (f == fn) return 1;
  list.push_back(fn);
  return 1;
}

static int register_plugin(const char *id, SnesModVoidCallback activate, bool presentation_only) {
  if (!id || !activate || !Corvane::valid_id(id)) return 0;
  auto &plugins = hooks().plugins;
  auto it = plugins.find(id);
  if (it != plugins.end()) {
    // An id keeps its first function for the life of the process.
    if (it->second.activate != activate) return 0;
  } else {
    it = plugins.emplace(id, Corvane::RegisteredPlugin{activate, false}).first;
  }
  if (presentation_only) it->second.presentation_only = true;
  return 1;
}

int snes_mod_register_activation_plugin(const char *id, SnesModVoidCallback activate) {
  return register_plugin(id, activate, false);
}

int snes_mod_register_presentation_plugin(const char *id, SnesModVoidCallback activate) {
  return register_plugin(id, activate, true);
}

int snes_mod_register_reset_callback(SnesModVoidCallback fn) { return append_once(hooks().reset_callbacks, fn); }

int snes_mod_register_frame_callback(SnesModVoidCallback fn) {
  return append_once(hooks().frame_callbacks, fn);
}

int snes_mod_register_apu_write_callback(SnesModApuWriteCallback fn) {
  int r = append_once(hooks().apu_write_callbacks, fn);
  s_api.apu_write_count = hooks().apu_write_callbacks.size();
  return r;
}

int snes_mod_request_synthetic_sram_c(uint32_t size) {
  if (size < 1024 || size > 131072 || (size & (size - 1)) != 0) return 0;
  uint32_t &cur = hooks().synthetic_sram_size;
  if (cur != 0 && cur != size) return 0;  // the first request wins
  cur = size;
  return 1;
}

int snes_mod_runtime_filter_apu_write_c(uint16_t addr, uint8_t value) {
  if (s_api.apu_write_count == 0) return 0;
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

void mod_runtime_clear_activation_hooks(void) {
  ModRuntimeHooks &h = hooks();
  h.frame_callbacks.clear();
  h.apu_write_callbacks.clear();
  s_api.apu_write_count = 0;
  h.synthetic_sram_size = 0;
}

namespace Corvane {

const std::map<std::string, RegisteredPlugin> &registered_plugins() { return hooks().plugins; }

// Runs the plugins of the last successful commit, not of the current
// selection; the reset callbacks first undo what an earlier activation did.
void mod_runtime_activate_plugins() {
  Runtime &rt = state();
  if (!rt.initialized) return;
  mod_runtime_clear_activation_hooks();
  std::vector<SnesModVoidCallback> &resets = hooks().reset_callbacks;
  for (size_t i = 0; i < resets.size(); i++) resets[i]();
  const std::vector<ResolvedPlugin> plugins = rt.committed.plugins;  // a plugin may not change the list
  for (const ResolvedPlugin &p : plugins)
    if (p.activate) p.activate();
}

}  // namespace Corvane

void snes_mod_runtime_install_services(void) {
  static const RtlContentServices kServices = {
      snes_mod_runtime_filter_apu_write_c, snes_mod_runtime_synthetic_sram_size_c,
      snes_mod_runtime_frame_tick_c,       snes_mod_audio_mix,
      snes_mod_audio_stop_all,             snes_text_xlate_on_vram_write_c,
      snes_mod_runtime_feature_enabled_c,  snes_mod_runtime_resource_path_c,
      snes_text_xlate_follows_vram_c,
  };
  RtlInstallContentServices(&kServices);
}
