/*
 * Keeps the host's single mod state: whether the runtime started, the path of its selection file,
 * and whether the plugin folder has been loaded. host_mods_start resets all of it on each start, a
 * restart included, except the plugin flag. The later calls check `available`, so after a skipped
 * or failed start they do nothing or return null.
 */
#include "host/host_mods.h"

#include <cstdio>
#include <string>

#include "host/game_host_state.h"
#include "host/host_report.h"
#include "mods/recomp_launcher_mod_provider.h"
#include "mods/snes_mod_runtime.h"
#include "platform/corvane_paths.h"
#include "platform/platform_dialog.h"

namespace {
struct HostModsState {
  bool available;
  char state_path[1100];
  bool plugins_loaded;  // once per process: a restart keeps it
};
constinit HostModsState s_mods = {};
}  // namespace

bool host_mods_start(const GameHostDescriptor *desc, bool config_given) {
  // The plugin flag survives the reset so the plugin libraries are loaded only once per process.
  const bool plugins_loaded = s_mods.plugins_loaded;
  s_mods = {};
  s_mods.plugins_loaded = plugins_loaded;
  if (!desc || !desc->mod_id || !*desc->mod_id) return false;
  // Trusted plugin libraries come only from the program's own folder, once.
  char plugins[1024];
  // The flag is set before loading, so a folder that loads nothing is not tried again on a
  // restart.
  if (!s_mods.plugins_loaded && corvane_exe_dir_path("plugins", plugins, sizeof(plugins))) {
    s_mods.plugins_loaded = true;
    int n = snes_mod_load_plugin_folder(plugins);
    if (n) host_report_breadcrumb("mods: %d plugin libraries loaded from %s", n, plugins);
  }
  char root[1024];
  if (config_given) {
    // With --config the root is taken relative to the working folder.
    snprintf(root, sizeof(root), "mods/preloaded");
  } else if (!corvane_exe_dir_path("mods/preloaded", root, sizeof(root))) {
    host_report_breadcrumb("mods: no executable folder; running without mods");
    return false;
  }
  if (!snes_mod_runtime_initialize_c(root, desc->mod_id, desc->rom_sha256)) {
    fprintf(stderr, "mods: unavailable: %s\n", snes_mod_runtime_last_error_c());
    return false;
  }
  s_mods.available = true;
  // Set only after a successful start, so the path stays empty while mods are off; the in-game
  // launcher compares this file before and after.
  snprintf(s_mods.state_path, sizeof(s_mods.state_path), "%s/state.toml", root);
  host_report_breadcrumb("mods: catalogue ready in %s", root);
  return true;
}

bool host_mods_commit(const char *rom_path) {
  // Off mods never block the start.
  if (!s_mods.available) return true;
  if (snes_mod_runtime_commit_c(rom_path)) return true;
  fprintf(stderr, "mods: plan rejected: %s\n", snes_mod_runtime_last_error_c());
  // The start ends here; a player started from the desktop sees only this.
  std::string text = std::string("The game cannot start with the cartridge file ") + (rom_path ? rom_path : "") +
                     ":\n" + snes_mod_runtime_last_error_c();
  // The same reason also goes to stderr above; the message box is for players who have no console.
  platform_message_box(kMessageError, g_window_title, text.c_str());
  return false;
}

void host_mods_activate(void) {
  if (s_mods.available) snes_mod_runtime_activate_plugins_c();
}

const RecompLauncherCModProvider *host_mods_provider(void) {
  return s_mods.available ? snes_mod_runtime_launcher_provider_c() : nullptr;
}

const char *host_mods_state_path(void) { return s_mods.state_path; }
