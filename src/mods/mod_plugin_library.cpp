// Trusted plugins from shared objects beside the program. Only the host's
// own "plugins" folder is read: a mod package is data and never brings code.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mods/snes_mod_runtime.h"
#include "platform/platform_library.h"
#include "platform/platform_paths.h"

namespace {

const SnesModPluginHost kPluginHost = {
    sizeof(SnesModPluginHost),
    snes_mod_register_activation_plugin,
    snes_mod_register_presentation_plugin,
    snes_mod_register_reset_callback,
    snes_mod_register_frame_callback,
    snes_mod_register_apu_write_callback,
    snes_mod_request_synthetic_sram_c,
    snes_mod_runtime_feature_enabled_c,
    snes_mod_runtime_feature_option_value_c,
};

}  // namespace

int snes_mod_load_plugin_library(const char *path) {
  std::string error;
  void *lib = platform_library_open(path, &error);
  if (!lib) {
    fprintf(stderr, "[mods] plugin library %s not loaded: %s\n", path ? path : "(null)", error.c_str());
    return 0;
  }
  auto entry = (SnesModPluginEntry)platform_library_symbol(lib, SNES_MOD_PLUGIN_ENTRY_NAME);
  if (!entry) {
    fprintf(stderr, "[mods] plugin library %s has no %s\n", path, SNES_MOD_PLUGIN_ENTRY_NAME);
    platform_library_close(lib);
    return 0;
  }
  // Registered functions live in the library, so it is never unloaded once
  // its entry ran, even when the entry refused.
  if (!entry(&kPluginHost)) {
    fprintf(stderr, "[mods] plugin library %s refused to register\n", path);
    return 0;
  }
  return 1;
}

int snes_mod_load_plugin_folder(const char *dir) {
  std::vector<PlatformDirEntry> entries;
  if (!dir || !platform_list_dir(dir, &entries)) return 0;
  int loaded = 0;
  for (const PlatformDirEntry &e : entries) {
    if (e.is_dir || e.name.size() < 4 || e.name.compare(e.name.size() - 3, 3, ".so") != 0) continue;
    loaded += snes_mod_load_plugin_library((std::string(dir) + "/" + e.name).c_str());
  }
  return loaded;
}
