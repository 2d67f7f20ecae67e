/*
 * Turns a pending renderer choice into a relaunch. The id is stored in the configuration and
 * written to the active config file, a snapshot is saved, and g_relaunch is filled so the program
 * restarts on the new renderer. It relaunches only once the snapshot exists.
 */
#include "host/renderer_restart.h"

#include <cstdio>
#include <cstring>

#include "host/config.h"
#include "host/config_writer.h"
#include "host/host_api.h"
#include "host/host_loop_hooks.h"
#include "host/host_report.h"
#include "host/launcher_bridge.h"
#include "host/relaunch.h"
#include "platform/platform_paths.h"
#include "runtime/rtl/savestate.h"

bool RestartForRenderer(bool *running, const char **exit_reason, const char *rom_path) {
  // The pending id is copied here before the request call with an empty string below; only this
  // copy is used afterwards.
  char id[sizeof g_config.renderer];
  snprintf(id, sizeof id, "%s", host_pending_renderer_restart());
  corvane_desktop_request_renderer_restart("");
  if (!id[0]) return false;
  snprintf(g_config.renderer, sizeof g_config.renderer, "%s", id);
  RendererApply(RendererChoice());
  // The config file is written before the save is attempted, so the choice stays stored even when
  // the restart is abandoned.
  WriteConfigFile(g_active_config_file);

  char state[1024];
  MkDir("saves");
  // The path is made absolute here, in the current process.
  bool saved = platform_abspath("saves/resume.sav", state, sizeof state) && RtlSaveSnapshot(state);
  if (!saved) {
    // Restarting now would lose the progress the restart promises to keep:
    // stay in the game; the stored choice applies at the next start.
    host_report_breadcrumb("renderer switch to '%s': resume state not saved, not restarting", id);
    fprintf(stderr, "[host] renderer switch to '%s': the resume state could not be saved; "
                    "the renderer changes at the next start\n", id);
    return false;
  }
  snprintf(g_relaunch.rom_path, sizeof g_relaunch.rom_path, "%s", rom_path ? rom_path : "");
  snprintf(g_relaunch.resume_state_path, sizeof g_relaunch.resume_state_path, "%s", state);
  g_relaunch.has_resume_state = 1;
  g_relaunch.requested = 1;
  *running = false;
  *exit_reason = "renderer switch requested by the game's menu";
  host_report_breadcrumb("renderer switch to '%s': restarting%s", id, " (resume state saved)");
  return true;
}

void host_install_renderer_restart(void) {
  // The hook ignores the result; the loop learns to stop through *running.
  g_loop_hooks.restart_for_renderer = [](bool *running, const char **exit_reason, const char *rom_path) {
    RestartForRenderer(running, exit_reason, rom_path);
  };
}
