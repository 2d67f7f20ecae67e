#include "launcher/launcher_window.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_table.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_settings.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "platform/switches.h"

namespace {
// Shared by every run in the process: backend stays set across runs, and last_relaunch_exe is
// cleared at the start of each run and filled only when a run ends in a relaunch.
struct {
  LauncherBackendRunFn backend = nullptr;
  char last_relaunch_exe[512];
  // The stand-in settings block of a run whose host passed none.
  RecompLauncherCHostConfig stand_in_settings;
} s_window;

// Writes nothing when out is null or size is not positive; null text becomes an empty string, and
// longer text is cut to size - 1 characters by snprintf.
void CopyOut(char *out, int size, const char *text) {
  if (out && size > 0)
    snprintf(out, (size_t)size, "%s", text ? text : "");
}

// Three short lines; the launch record, a few hundred bytes of match details.
constexpr size_t kWindowFileMaxBytes = 1u << 20;
// Size caps passed to platform_read_regular_file, so a huge or runaway file is refused instead of
// read into memory.
constexpr size_t kLaunchRecordMaxBytes = 4u << 20;

// Accepts an optional sign and leading whitespace (strtol), then only trailing blanks, tabs and
// line ends, so "1280\r" passes while "1280x" fails. Values outside 200..16384 fail, e.g. "150".
// *value is written only on success.
bool ParseDimension(const char *text, int *value) {
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text)
    return false;
  for (; *end; end++)
    if (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')
      return false;
  if (v < 200 || v > 16384)
    return false;
  *value = (int)v;
  return true;
}

}  // namespace

void launcher_set_backend(LauncherBackendRunFn run) { s_window.backend = run; }

// Keeps everything up to and including the last '/' or '\\' of config_path and appends the file
// name. For example, "/home/a/cfg.ini" gives "/home/a/launcher-window.ini", while a null path or
// one without a separator gives the bare name.
void launcher_window_file_path(const char *config_path, char *out, size_t size) {
  if (!out || !size)
    return;
  out[0] = '\0';
  const char *base = config_path ? config_path : "";
  const char *sep = nullptr;
  for (const char *c = base; *c; c++)
    if (*c == '/' || *c == '\\')
      sep = c;
  size_t prefix = sep ? (size_t)(sep - base + 1) : 0;
  // A 1004-character prefix plus the 19-character name makes 1023 characters, which fits 1024
  // bytes with the terminator; longer prefixes leave out as "".
  if (prefix >= 1005)
    return;
  snprintf(out, size, "%.*slauncher-window.ini", (int)prefix, base);
}

// Both outputs are zeroed first, so every early return reports "no remembered size" and the caller
// falls back to its defaults.
void launcher_window_file_read(const char *path, int *width, int *height) {
  *width = *height = 0;
  if (!path || !*path)
    return;
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status = platform_read_regular_file(path, kWindowFileMaxBytes, &bytes, &size);
  if (status != kPlatformReadOk) {
    // Missing is the first start; anything else is named, and the window
    // opens at its default size.
    const int error_number = errno;
    if (!(status == kPlatformReadCannotOpen && error_number == ENOENT))
      fprintf(stderr, "launcher: %s %s; using the default size\n", path,
              platform_read_status_text(status, error_number));
    return;
  }
  int w = 0, h = 0;
  bool have_w = false, have_h = false;
  const char *text = (const char *)bytes, *end = text + size;
  // Splits on '\n'; a '\r' left at a line's end is accepted by ParseDimension. When a key appears
  // more than once, the last line with that key decides its have flag.
  while (text < end) {
    const char *nl = (const char *)memchr(text, '\n', (size_t)(end - text));
    const std::string line(text, nl ? (size_t)(nl - text) : (size_t)(end - text));
    text = nl ? nl + 1 : end;
    if (!line.compare(0, 14, "logical_width="))
      have_w = ParseDimension(line.c_str() + 14, &w);
    else if (!line.compare(0, 15, "logical_height="))
      have_h = ParseDimension(line.c_str() + 15, &h);
  }
  free(bytes);
  // Both values must be valid; one good width alone still leaves 0x0.
  if (have_w && have_h) {
    *width = w;
    *height = h;
  }
}

// Returns false for an empty path, for text that would not fit the 160-byte buffer, or when the
// atomic write fails.
bool launcher_window_file_write(const char *path, int width, int height) {
  if (!path || !*path)
    return false;
  char text[160];
  const int n = snprintf(text, sizeof(text),
                         "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n", width,
                         height);
  // Replaced whole: a FIFO or a link left at the name is never written through.
  return n > 0 && (size_t)n < sizeof(text) && platform_write_file_atomic(path, text, (size_t)n);
}

// Writes {"ok":true} or {"ok":false,"why":"..."} to record_path + ".status". A path that would not
// fit 1100 bytes, or a failed write, is dropped silently.
void launcher_netplay_write_status(const char *record_path, bool ok, const char *why) {
  if (!record_path || !*record_path)
    return;
  char path[1100];
  if (snprintf(path, sizeof(path), "%s.status", record_path) >= (int)sizeof(path))
    return;
  std::string line;
  if (ok) {
    line = "{\"ok\":true}\n";
  } else {
    line = "{\"ok\":false,\"why\":\"";
    // Backslash and quote are escaped, and every byte below '!' becomes a space, so "bad\nfile" is
    // written as "bad file" and the line stays a single JSON line.
    for (const unsigned char *c = (const unsigned char *)(why ? why : ""); *c; c++) {
      if (*c == '\\' || *c == '"')
        line += '\\';
      line += *c < '!' ? ' ' : (char)*c;
    }
    line += "\"}\n";
  }
  platform_write_file_atomic(path, line.data(), line.size());
}

// Any step that fails fills message, and a non-empty message alone decides failure. Because a
// missing table also sets message, np is non-null on the success path below.
int launcher_netplay_handoff(const char *record_path, RecompLauncherCHostConfig *settings,
                             const RecompLauncherCSeed *seed, const char *rom_argument, char *rom_out,
                             int rom_out_size) {
  const RecompNetplayTable *np = seed ? reinterpret_cast<const RecompNetplayTable *>(seed->netplay) : nullptr;
  auto parse = np ? np->parse_launch_record : nullptr;
  auto settle = np ? np->settle_match : nullptr;
  char message[512] = "";
  char *record = nullptr;
  RecompNetplayLaunchRecord match = {};
  // A byte view of match, used to copy it whole into the settings block and to read the session
  // and slot for the log line.
  const uint8_t *result = reinterpret_cast<const uint8_t *>(&match);
  if (!np || !parse || !settle) {
    snprintf(message, sizeof(message), "%s",
             "this build of the game cannot start a match it did not negotiate itself; update the game");
  } else {
    uint8_t *bytes = nullptr;
    size_t size = 0;
    const PlatformReadStatus status = platform_read_regular_file(record_path, kLaunchRecordMaxBytes, &bytes, &size);
    // An empty record is reported the same way as an oversized one; neither reaches the parser.
    if (status == kPlatformReadTooLarge || (status == kPlatformReadOk && size < 1)) {
      snprintf(message, sizeof(message), "the launch record %s is empty or too large", record_path);
    } else if (status != kPlatformReadOk) {
      snprintf(message, sizeof(message), "cannot read the launch record %s: it %s", record_path,
               platform_read_status_text(status, errno));
    } else {
      // Ownership moves from bytes to record, so the free(bytes) below frees nothing and record is
      // freed once after the branches.
      record = (char *)bytes;
      bytes = nullptr;
      void *user = np->user;
      char parse_msg[512] = "";
      // The parser's own message is preferred; a generic one is used when it leaves parse_msg
      // empty.
      if (parse(user, record, parse_msg, (int)sizeof(parse_msg)) != 0) {
        snprintf(message, sizeof(message), "%s", parse_msg[0] ? parse_msg : "the game refused the launch record");
      } else if (!settle(user, &match) || !match.settled) {
        // last_error is optional in the table; the detail is appended only when it returns a
        // non-empty string.
        const char *e = np->last_error ? np->last_error(user) : nullptr;
        bool has = e && *e;
        snprintf(message, sizeof(message), "the game could not settle the match%s%s", has ? ": " : "",
                 has ? e : "");
      } else if (seed->mod_provider && seed->mod_provider->apply_for_match &&
                 !seed->mod_provider->apply_for_match(seed->mod_provider->user_data,
                                                      rom_argument ? rom_argument : "")) {
        snprintf(message, sizeof(message), "%s", "the game's mods could not be cleared for the match");
      }
    }
    free(bytes);
  }
  free(record);
  // Success order: finish_handoff, then the settled match into settings->NetplayMatch, then
  // rom_out set to the ROM argument unchanged, then the log and the ok status.
  if (!message[0]) {
    if (np->finish_handoff)
      np->finish_handoff(np->user);
    if (settings)
      memcpy(settings->NetplayMatch, result, sizeof(match));
    CopyOut(rom_out, rom_out_size, rom_argument);
    uint32_t session = 0;
    int32_t slot = 0;
    memcpy(&session, result + 140, 4);
    memcpy(&slot, result + 4, 4);
    fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record_path, (unsigned)session, (int)slot);
    launcher_netplay_write_status(record_path, true, nullptr);
    return 0;
  }
  fprintf(stderr, "netplay handoff: %s\n", message);
  launcher_netplay_write_status(record_path, false, message);
  return 1;
}

// Returns 2 before any window when the picker self-test runs. A set RECOMP_NETPLAY_LAUNCH switch
// returns the hand-off's 0 or 1 instead of opening a window.
extern "C" int recomp_launcher_run_window(const char *title, RecompLauncherCHostConfig *settings,
                                          const RecompLauncherCSeed *seed, const char *reserved,
                                          const char *rom_argument, char *rom_out, int rom_out_size) {
  (void)reserved;
  s_window.last_relaunch_exe[0] = '\0';
  if (launcher_file_picker_selftest())
    return 2;
  const char *launch = switch_get(Switch::RECOMP_NETPLAY_LAUNCH);
  if (launch && *launch) {
    char record[1024];
    // Copied into a local buffer (cut at 1023 characters) before the variable is removed, so the
    // hand-off does not depend on the switch's storage afterward.
    snprintf(record, sizeof(record), "%s", launch);
    // Children (a relaunch, the build host) must not take the match again.
    unsetenv("RECOMP_NETPLAY_LAUNCH");
    return launcher_netplay_handoff(record, settings, seed, rom_argument, rom_out, rom_out_size);
  }
  launcher_boot_timing_mark("plx:run_window:enter");
  char ini[1100];
  launcher_window_file_path(seed ? seed->config_path : nullptr, ini, sizeof(ini));
  int want_w = 0, want_h = 0;
  launcher_window_file_read(ini, &want_w, &want_h);
  // A missing, unreadable or invalid size file opens the window at 1100x880.
  if (!want_w || !want_h) {
    want_w = 1100;
    want_h = 880;
  }
  LauncherPlatform platform = {};
  if (!launcher_platform_open(&platform, title ? title : "Launcher", want_w, want_h))
    return 2;
  launcher_platform_set_icon(&platform, seed ? seed->icon_path : nullptr);
  // The settings block is the host's; a null one gets a stand-in for the run.
  RecompLauncherCHostConfig *block = settings;
  if (!block) {
    memset(&s_window.stand_in_settings, 0, sizeof(s_window.stand_in_settings));
    block = &s_window.stand_in_settings;
  }
  if (!seed || !seed->in_game)
    launcher_settings_load(block, seed);
  // The model is large; it lives for the run only.
  LauncherModel *model = (LauncherModel *)calloc(1, sizeof(LauncherModel));
  // given is the block as it stood before the model touched it; baseline is filled below, after
  // the model and binds load.
  RecompLauncherCHostConfig *baseline = (RecompLauncherCHostConfig *)calloc(1, sizeof(RecompLauncherCHostConfig));
  RecompLauncherCHostConfig *given = (RecompLauncherCHostConfig *)malloc(sizeof(RecompLauncherCHostConfig));
  if (!model || !baseline || !given) {
    free(model);
    free(baseline);
    free(given);
    launcher_platform_close(&platform);
    return 2;
  }
  *given = *block;
  launcher_model_init(model, block, seed, rom_argument);
  model->settings_bridge = launcher_settings_supported(seed) != 0;
  launcher_binds_load(model, seed ? seed->config_path : nullptr, seed ? seed->keybinds_path : nullptr);
  *baseline = model->settings;
  launcher_boot_timing_mark("plx:model+binds_ready");
  LauncherTheme theme = launcher_theme_for_key(seed ? seed->theme_key : nullptr);
  // Without a backend the run ends at once with 2, quit; the size, settings and cleanup steps
  // below still run.
  int action = s_window.backend ? s_window.backend(&platform, model, &theme) : 2;
  // Same range ParseDimension accepts, so any size written here reads back on the next start.
  if (platform.logical_width >= 200 && platform.logical_width <= 16384 && platform.logical_height >= 200 &&
      platform.logical_height <= 16384 && ini[0])
    launcher_window_file_write(ini, platform.logical_width, platform.logical_height);
  launcher_platform_close(&platform);
  launcher_boot_timing_mark("plx:platform_closed");
  // The model is committed into the block before the save, which compares against baseline. given
  // and baseline must stay allocated until keep_untouched has run.
  launcher_model_commit(model, block);
  launcher_settings_save(block, baseline, seed);
  launcher_settings_keep_untouched(block, given, baseline, seed);
  free(given);
  int result = 1;
  // Backend 1 (play) returns 0 and 3 (relaunch) returns 3; anything else returns 1 and clears any
  // match left in the block.
  if (action != 1 && action != 3) {
    memset(block->NetplayMatch, 0, sizeof(block->NetplayMatch));
  } else {
    const char *eff = launcher_model_effective_rom_path(model);
    // The model's effective ROM path wins when it is non-empty; otherwise the caller's
    // rom_argument is handed back.
    CopyOut(rom_out, rom_out_size, eff && *eff ? eff : rom_argument);
    if (action == 1) {
      result = 0;
    } else {
      // Kept only for a relaunch with a non-empty path; recomp_launcher_relaunch_exe reads it
      // after this returns.
      if (model->relaunch_path[0])
        snprintf(s_window.last_relaunch_exe, sizeof(s_window.last_relaunch_exe), "%s", model->relaunch_path);
      result = 3;
    }
  }
  free(model);
  free(baseline);
  return result;
}

// Preserving SDL means the platform layer is told not to quit SDL on close.
extern "C" void recomp_launcher_set_preserve_sdl(int preserve) { launcher_platform_set_quit_sdl(!preserve); }

// Returns 1 and copies the path (cut to size - 1) only when the last run ended in a relaunch with
// a path; otherwise returns 0 and leaves buf untouched.
extern "C" int recomp_launcher_relaunch_exe(char *buf, int size) {
  if (!s_window.last_relaunch_exe[0] || !buf || size <= 0)
    return 0;
  snprintf(buf, (size_t)size, "%s", s_window.last_relaunch_exe);
  return 1;
}
