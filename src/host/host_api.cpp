// [SECTION] Fatal stop, clock, folders
// [SECTION] Executable paths
// [SECTION] Environment switches
// [SECTION] Frame size and requests
#include "host/host_api.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/config.h"
#include "host/config_writer.h"
#include "host/game_host.h"
#include "host/host_report.h"
#include "platform/platform_dialog.h"
#include "platform/platform_paths.h"
#include "platform/platform_time.h"

// [SECTION] Fatal stop, clock, folders

extern "C" [[noreturn]] void Die(const char *message) {
  if (!message)
    message = "(null)";
  host_report_fatal(message);
  platform_message_box(kMessageError, g_window_title, message);
  fprintf(stderr, "Error: %s\n", message);
  exit(1);
}

extern "C" double MonotonicSeconds(void) {
  return platform_monotonic_seconds();
}

extern "C" int MkDir(const char *path) {
  return platform_mkdir(path);
}

// [SECTION] Executable paths

extern "C" int corvane_abspath(const char *path, char *dst, size_t dst_size) {
  if (!path || !*path || !dst || dst_size == 0)
    return 0;
  char full[1024];
  if (!platform_abspath(path, full, sizeof(full)))
    return 0;
  size_t n = strlen(full);
  if (n >= dst_size)
    return 0;
  memcpy(dst, full, n + 1);
  return 1;
}

extern "C" int corvane_exe_path(char *buf, size_t size) {
  if (!buf || size == 0)
    return 0;
  buf[0] = 0;
  char tmp[1024];
  size_t n = platform_exe_path(tmp, sizeof(tmp));
  if (n == 0 || n >= size)
    return 0;
  memcpy(buf, tmp, n + 1);
  return 1;
}

extern "C" int corvane_exe_basename(char *buf, size_t size) {
  char path[1024];
  if (!buf || size == 0 || platform_exe_path(path, sizeof(path)) == 0)
    return 0;
  const char *name = strrchr(path, '/');
  name = name ? name + 1 : path;
  size_t n = strlen(name);
  if (n == 0 || n >= size)
    return 0;
  memcpy(buf, name, n + 1);
  return 1;
}

// The executable's folder with its trailing separator; false when there is
// none or it is a relative dot folder.
static bool exe_dir(char *out, size_t size) {
  char path[1024];
  if (platform_exe_path(path, sizeof(path)) == 0)
    return false;
  char *slash = strrchr(path, '/');
  if (!slash)
    return false;
  slash[1] = 0;
  if (!strcmp(path, "./"))
    return false;
  size_t n = strlen(path);
  if (n >= size)
    return false;
  memcpy(out, path, n + 1);
  return true;
}

extern "C" int corvane_exe_dir_path(const char *name, char *buf, size_t size) {
  char dir[1024];
  if (!buf || size == 0 || !exe_dir(dir, sizeof(dir)))
    return 0;
  int n = snprintf(buf, size, "%s%s", dir, name ? name : "");
  return n >= 0 && (size_t)n < size ? 1 : 0;
}

// [SECTION] Environment switches

extern "C" const char *HostGetenv(const char *name) {
  if (!name)
    return nullptr;
  char key[96];
  snprintf(key, sizeof(key), "CORVANE_%s", name);
  const char *v = getenv(key);
  if (v && *v)
    return v;
  const char *prefix = g_game ? g_game->env_prefix : nullptr;
  if (prefix && *prefix) {
    snprintf(key, sizeof(key), "%s_%s", prefix, name);
    v = getenv(key);
    if (v && *v)
      return v;
  }
  return nullptr;
}

// [SECTION] Frame size and requests

namespace {
std::atomic<bool> g_reset_clock{false};
std::atomic<bool> g_open_launcher_hotkey{false};
char g_pending_renderer[32];
}  // namespace

extern "C" int corvane_desktop_frame_width(void) {
  return g_snes_width > 0 ? g_snes_width : 256;
}

extern "C" int corvane_desktop_frame_height(void) {
  return g_snes_height > 0 ? g_snes_height : 224;
}

extern "C" void corvane_desktop_request_clock_reset(void) {
  g_reset_clock = true;
}

extern "C" void corvane_desktop_request_renderer_restart(const char *renderer_id) {
  snprintf(g_pending_renderer, sizeof(g_pending_renderer), "%s", renderer_id ? renderer_id : "");
}

extern "C" void corvane_desktop_open_launcher(void) {
  g_open_launcher_hotkey = true;
}

bool host_take_clock_reset_request(void) {
  return g_reset_clock.exchange(false);
}

bool host_take_open_launcher_request(void) {
  return g_open_launcher_hotkey.exchange(false);
}

const char *host_pending_renderer_restart(void) {
  return g_pending_renderer;
}

extern "C" const char *corvane_desktop_renderer_id(void) {
  return g_config.renderer;
}

extern "C" void corvane_desktop_set_widescreen(int on) {
  g_config.widescreen = on ? 1 : 0;
  WriteConfigFile(g_active_config_file);
}

extern "C" int corvane_desktop_background_input(void) {
  return g_config.background_input;
}

extern "C" void corvane_desktop_set_background_input(int on) {
  uint8_t v = on ? 1 : 0;
  if (g_config.background_input == v)
    return;
  g_config.background_input = v;
  WriteConfigFile(g_active_config_file);
}
