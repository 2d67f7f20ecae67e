// [SECTION] Fatal stop, clock, folders
// [SECTION] Environment switches
// [SECTION] Frame size and requests
#include "host/host_api.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/config.h"
#include "host/config_writer.h"
#include "host/game_host_state.h"
#include "host/host_in_game_launcher.h"
#include "host/host_report.h"
#include "host/options_services.h"
#include "host/renderer_restart.h"
#include "mods/mod_runtime_api.h"
#include "platform/platform_dialog.h"
#include "platform/platform_paths.h"
#include "platform/platform_time.h"
#include "platform/switches.h"
#include "title/game_info.h"

// [SECTION] Fatal stop, clock, folders

static void host_die(const char *message) {
  // The host report gets the message first, then the error box and standard error; exit(1) ends
  // the process, so this never returns to the runtime.
  host_report_fatal(message);
  platform_message_box(kMessageError, g_window_title, message);
  fprintf(stderr, "Error: %s\n", message);
  exit(1);
}

static void host_note(const char *note) {
  host_report_breadcrumb("%s", note);
}

void host_install_runtime_services(void) {
  // The table is static, so the pointer handed to RtlInstallHostServices stays valid for the whole
  // run.
  static const RtlHostServices kServices = {host_die, host_note};
  RtlInstallHostServices(&kServices);
}

void host_install_program_services(void) {
  // The runtime's own services go in first, ahead of the title hooks, mod services, options,
  // renderer restart and in-game launcher.
  host_install_runtime_services();
  title_install_runtime_hooks();
  snes_mod_runtime_install_services();
  host_install_options_services();
  host_install_renderer_restart();
  host_install_in_game_launcher();
}

extern "C" double MonotonicSeconds(void) {
  return platform_monotonic_seconds();
}

extern "C" int MkDir(const char *path) {
  return platform_mkdir(path);
}

// [SECTION] Environment switches

extern "C" const char *HostGetenv(const char *name) {
  if (!name)
    return nullptr;
  // With no game loaded no prefix is passed, so only the "CORVANE_" form can match.
  return switch_host_lookup(name, g_game ? g_game->env_prefix : nullptr);
}

// [SECTION] Frame size and requests

namespace {
// Requests for the main loop, set from anywhere, taken by the loop.
struct HostRequests {
  // Atomic flags let a request be set from any thread while the main loop takes it with exchange,
  // so a request is neither lost nor taken twice.
  std::atomic<bool> reset_clock{false};
  std::atomic<bool> open_launcher_hotkey{false};
  // Up to 31 characters; an empty string means no renderer restart is pending.
  char pending_renderer[32] = "";
};
HostRequests s_requests;
}  // namespace

extern "C" int corvane_desktop_frame_width(void) {
  // A size of zero or less falls back to the SNES default of 256 x 224.
  return g_snes_width > 0 ? g_snes_width : 256;
}

extern "C" int corvane_desktop_frame_height(void) {
  return g_snes_height > 0 ? g_snes_height : 224;
}

extern "C" void corvane_desktop_request_clock_reset(void) {
  s_requests.reset_clock = true;
}

extern "C" void corvane_desktop_request_renderer_restart(const char *renderer_id) {
  // A null identifier stores "", which reads as no pending restart; longer identifiers are cut to
  // 31 characters.
  snprintf(s_requests.pending_renderer, sizeof(s_requests.pending_renderer), "%s", renderer_id ? renderer_id : "");
}

extern "C" void corvane_desktop_open_launcher(void) {
  s_requests.open_launcher_hotkey = true;
}

bool host_take_clock_reset_request(void) {
  // Reads and clears in one step, so each request is reported true exactly once.
  return s_requests.reset_clock.exchange(false);
}

bool host_take_open_launcher_request(void) {
  return s_requests.open_launcher_hotkey.exchange(false);
}

bool host_open_launcher_requested(void) { return s_requests.open_launcher_hotkey.load(); }

const char *host_pending_renderer_restart(void) {
  return s_requests.pending_renderer;
}

extern "C" const char *corvane_desktop_renderer_id(void) {
  return g_config.renderer;
}

extern "C" void corvane_desktop_set_widescreen(int on) {
  // Any nonzero `on` becomes 1, so it compares equal to the stored flag; the file is rewritten
  // only on a real change.
  uint8_t v = on ? 1 : 0;
  if (g_config.widescreen == v)
    return;
  g_config.widescreen = v;
  WriteConfigFile(g_active_config_file);
}

extern "C" int corvane_desktop_background_input(void) {
  return g_config.background_input;
}

extern "C" void corvane_desktop_set_background_input(int on) {
  // Same rule as widescreen: normalise to 0 or 1 and write the configuration file only when the
  // value changes.
  uint8_t v = on ? 1 : 0;
  if (g_config.background_input == v)
    return;
  g_config.background_input = v;
  WriteConfigFile(g_active_config_file);
}
