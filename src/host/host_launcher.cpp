/*
 * Decides at start-up whether the launcher window opens, and turns its answer into an outcome for
 * start-up. The window comes from a service table the program installs; the default table's window
 * returns 2 at once, which start-up treats as no launcher. Automation runs, the dummy video
 * driver, the no-launcher switches and a command-line path without --launcher all skip it. A
 * readable cached cartridge also skips it when SkipLauncher is set. The answer then commits the
 * settings, remembers the cartridge or ends start-up.
 */
#include "host/host_launcher.h"

#include <cstdio>
#include <cstring>

#include "host/config.h"
#include "host/game_host_state.h"
#include "host/host_args.h"
#include "host/host_report.h"
#include "host/launcher_bridge.h"
#include "platform/platform_file.h"
#include "platform/switches.h"
#include "runtime/rtl/cart_check.h"
#include "runtime/rtl/cart_identity.h"

namespace {
// The default window shows nothing, empties the ROM output when there is room and answers 2 (none
// shown).
int NoLauncher(const char *, RecompLauncherCHostConfig *, const RecompLauncherCSeed *, const char *, const char *,
               char *rom_out, int rom_out_size) {
  if (rom_out && rom_out_size > 0)
    rom_out[0] = '\0';
  return 2;
}
void NoPreserve(int) {}
int NoRelaunchExe(char *, int) { return 0; }

// The default has no relaunch or seed hooks, so both calls below are skipped.
const HostLauncherServices kDefault = {NoLauncher, NoPreserve, NoRelaunchExe, nullptr, nullptr};
struct HostLauncher {
  const HostLauncherServices *services = &kDefault;
  // The settings block is large; one per process is enough.
  RecompLauncherCHostConfig settings;
};
HostLauncher s_launcher;

// True when any byte of NetplayMatch is non-zero, taken here as a netplay match being set.
bool MatchSet(const RecompLauncherCHostConfig &s) {
  for (uint8_t b : s.NetplayMatch)
    if (b)
      return true;
  return false;
}
}  // namespace

void host_install_launcher_services(const HostLauncherServices *services) {
  // A null argument restores the default, so `services` is never null.
  s_launcher.services = services ? services : &kDefault;
}

const HostLauncherServices *host_launcher_services(void) { return s_launcher.services; }

HostLauncherOutcome host_launcher_decide(const HostArgs *args, const char *candidate, char *resolved,
                                         size_t resolved_size, int *exit_code) {
  // `resolved` stays empty on every path that does not pick a cartridge.
  resolved[0] = '\0';
  if (args->framedump_dir || args->script_path || args->paused)
    return kLauncherResolve;
  const char *video = switch_get(Switch::SDL_VIDEODRIVER);
  const char *no_launcher = switch_get(Switch::CORVANE_NO_LAUNCHER);
  if ((video && !strcmp(video, "dummy")) || args->no_launcher || (no_launcher && *no_launcher))
    return kLauncherResolve;
  bool cli_path = args->rom_path && args->rom_path[0];
  // A command-line path opens the launcher only when --launcher was given too.
  if (cli_path && !args->launcher)
    return kLauncherResolve;

  char remembered[1024] = "";
  corvane_rom_cache_read(remembered, sizeof(remembered));
  // The remembered cartridge is used without a window only when no path was given, --launcher is
  // absent, SkipLauncher is on and the file can still be read.
  if (!cli_path && !args->launcher && g_config.skip_launcher && remembered[0] &&
      corvane_rom_is_readable(remembered)) {
    snprintf(resolved, resolved_size, "%s", remembered);
    host_report_breadcrumb("launcher skipped (SkipLauncher=1, cached rom)");
    return kLauncherResolved;
  }

  host_report_breadcrumb("launcher: opening GUI");
  RecompLauncherCSeed seed;
  LauncherSeed(&s_launcher.settings, &seed, g_active_config_file, 0);
  if (s_launcher.services->wire_seed)
    s_launcher.services->wire_seed(&seed);
  // The starting path is the command-line path, else the candidate, else the remembered one, else
  // none.
  const char *start = cli_path ? args->rom_path
                      : candidate && *candidate ? candidate
                      : remembered[0]           ? remembered
                                                : nullptr;
  char chosen[1024] = "";
  int result = s_launcher.services->run_window(g_launcher_title, &s_launcher.settings, &seed, ".", start, chosen, (int)sizeof(chosen));
  host_report_breadcrumb("launcher: action=%d rom=%s", result, chosen[0] ? chosen : "(none)");

  bool match = MatchSet(s_launcher.settings);
  bool skip_to_launch = false;
  // A play answer with a netplay match leaves netplay activity running; any other answer calls the
  // activity callback with 0.
  if (seed.netplay_activity_callback) {
    if (result == 0 && match)
      skip_to_launch = true;
    else
      seed.netplay_activity_callback(0);
  }
  if (result == 2 && !skip_to_launch)
    return kLauncherResolve;
  // Settings are committed for every answer except 2.
  LauncherCommit(&s_launcher.settings, g_active_config_file);
  if (result == 0) {
    // A play answer without a path ends start-up with exit code 1 instead of opening a file
    // picker.
    if (!chosen[0]) {
      printf("launcher: LAUNCH returned without a ROM path%s; refusing to fall back to a file picker\n",
             match ? " (netplay match)" : "");
      fflush(stdout);
      *exit_code = 1;
      return kLauncherExit;
    }
    // Play is off for a file the game refuses; should one still come back,
    // it is not remembered in place of the last cartridge.
    if (CartridgePathProblem(chosen).empty())
      corvane_rom_cache_write(chosen);
    snprintf(resolved, resolved_size, "%s", chosen);
    return kLauncherResolved;
  }
  // Answer 3 hands the chosen path to the relaunch hook; if there is no hook or it returns,
  // start-up ends with exit code 0.
  if (result == 3) {
    if (s_launcher.services->relaunch_or_exit)
      s_launcher.services->relaunch_or_exit(chosen);
    *exit_code = 0;
    return kLauncherExit;
  }
  if (result == 1) {
    host_report_breadcrumb("exit: player quit from the launcher");
    *exit_code = 0;
    return kLauncherExit;
  }
  return kLauncherResolve;
}
