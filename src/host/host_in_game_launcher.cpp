/*
 * Freezes the running game, hides its window and runs the launcher window with SDL kept up, then
 * turns the launcher's answer into quit, resume or restart. Before the launcher opens, it
 * snapshots the configuration and the mod selection file. After a play answer it compares them
 * with what the launcher committed, to find the first change a running game cannot take. With no
 * such change the settings are applied live. Otherwise it saves a resume state when the cartridge
 * stays the same, fills the relaunch request and stops the loop. Every path out ends in Resume,
 * which undoes the freeze.
 */
#include "host/host_in_game_launcher.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/config.h"
#include "host/gamepads.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/host_capture.h"
#include "host/host_commands.h"
#include "host/host_launcher.h"
#include "host/host_loop_hooks.h"
#include "host/host_mods.h"
#include "host/host_present.h"
#include "host/host_report.h"
#include "host/launcher_bridge.h"
#include "host/modal_loops.h"
#include "host/relaunch.h"
#include "host/renderer.h"
#include "platform/platform_paths.h"
#include "platform/platform_file.h"
#include "platform/switches.h"
#include "runtime/rtl/savestate.h"

namespace {
// The whole mod selection file, or "absent" (also for one that is not a
// regular file of a selection's size: it is never waited on or read without
// end).
constexpr size_t kModSelectionMaxBytes = 16u << 20;
// Used to compare the mod selection before and after the launcher. A missing file, a file that is
// not regular or one over the size limit all give false with `out` emptied, so each of them reads
// as "absent". The buffer the platform read hands back is freed here once it is copied.
bool ReadWhole(const char *path, std::string *out) {
  out->clear();
  uint8_t *bytes = nullptr;
  size_t size = 0;
  if (platform_read_regular_file(path, kModSelectionMaxBytes, &bytes, &size) != kPlatformReadOk)
    return false;
  out->assign(reinterpret_cast<char *>(bytes), size);
  free(bytes);
  return true;
}

// Clears the modal flag and restarts audio. It adds every button, input-state bit and stick bit
// held at this moment (low 12 bits only) to the overlay release mask, then asks for a desktop
// clock reset after the frozen interval.
void Resume(void) {
  g_overlay_modal = false;
  ModalAudioRestart();
  g_overlay_release_mask |= (g_cmd.pad_buttons | g_cmd.input_state | GamepadStickBits(0)) & 0xFFFu;
  corvane_desktop_request_clock_reset();
}

// `last_shot` is the monotonic time of the last self-test screenshot; -1 means none has been taken
// yet.
struct InGameLauncher {
  double last_shot = -1.0;
  Config before;                       // the settings as the launcher opened
  RecompLauncherCHostConfig settings;  // large; one per process is enough
};
InGameLauncher s_in_game;
}  // namespace

void RunInGameLauncher(bool *running, const char **exit_reason, const char *rom_path) {
  const HostLauncherServices *launcher = host_launcher_services();
  host_report_breadcrumb("in-game launcher OPEN - guest frozen until RESUME (or closing the launcher window)");
  // Taken before the launcher can commit anything, so the comparisons after it see only what the
  // player changed.
  s_in_game.before = g_config;
  std::string mods_before;
  const char *mod_state = host_mods_state_path();
  bool mods_existed = ReadWhole(mod_state, &mods_before);
  g_cmd.turbo = false;
  g_overlay_modal = true;
  SetAudioPaused(true);
  if (g_window)
    SDL_HideWindow(g_window);
  // Keeps SDL up while the launcher runs, because the game's window and renderer still exist; it
  // is switched back off right after.
  launcher->set_preserve_sdl(1);

  RecompLauncherCSeed seed;
  // Seeds the in-game form of the launcher: the last argument is 1 here, where start-up's launcher
  // passes 0.
  LauncherSeed(&s_in_game.settings, &seed, g_active_config_file, 1);
  char chosen[1024] = "";
  int result = launcher->run_window(g_launcher_title, &s_in_game.settings, &seed, ".", rom_path && *rom_path ? rom_path : nullptr,
                                    chosen, (int)sizeof(chosen));
  launcher->set_preserve_sdl(0);
  host_report_breadcrumb("in-game launcher: action=%d rom=%s", result, chosen[0] ? chosen : "(unchanged)");
  // Answer 2 (no launcher shown) commits nothing; play, quit and relaunch answers all write the
  // settings.
  if (result != 2)
    LauncherCommit(&s_in_game.settings, g_active_config_file);

  if (g_window) {
    SDL_ShowWindow(g_window);
    SDL_RaiseWindow(g_window);
  }
  // Drops a quit event queued while the launcher ran, so closing the launcher window does not also
  // end the game.
  SDL_FlushEvent(SDL_EVENT_QUIT);
  if (g_cmd.cursor_hidden)
    SDL_HideCursor();
  else
    SDL_ShowCursor();
  if (g_renderer_funcs.Reconfigure)
    g_renderer_funcs.Reconfigure();

  if (result == 1) {
    *running = false;
    if (exit_reason)
      *exit_reason = "player quit from the in-game launcher";
  }
  // Any answer but 0 (quit, none shown or relaunch) resumes or stops here with no change check.
  if (result != 0) {
    Resume();
    return;
  }

  const char *what = nullptr;
  std::string mods_after;
  bool mods_exist = ReadWhole(mod_state, &mods_after);
  // Checks run in this order and the first match names the change. For example, changing both the
  // renderer and the audio rate reports "the renderer". Picking the same cartridge image again
  // counts as no ROM change.
  if (chosen[0] && !SameRomImage(chosen, rom_path))
    what = "a different ROM";
  else if (g_config.enable_audio != s_in_game.before.enable_audio)
    what = "audio output";
  else if (g_config.output_method != s_in_game.before.output_method || strcmp(g_config.renderer, s_in_game.before.renderer) != 0)
    what = "the renderer";
  else if (g_config.audio_freq != s_in_game.before.audio_freq)
    what = "the audio rate";
  else if (mods_exist != mods_existed || mods_after != mods_before)
    what = "the mods";
  else if (switch_get(Switch::INGAME_LAUNCHER_SELFTEST_RESTART)) {
    // The self-test switch takes the restart path even though no setting changed.
    what = "the self-test";
    // The restarted game must not run the self-test again.
    unsetenv("CORVANE_INGAME_LAUNCHER_SELFTEST");
    unsetenv("CORVANE_INGAME_LAUNCHER_SELFTEST_RESTART");
    // Also clears the same two variables under the title's own environment prefix, when it has
    // one.
    const char *prefix = g_game ? g_game->env_prefix : nullptr;
    if (prefix && *prefix) {
      unsetenv((std::string(prefix) + "_INGAME_LAUNCHER_SELFTEST").c_str());
      unsetenv((std::string(prefix) + "_INGAME_LAUNCHER_SELFTEST_RESTART").c_str());
    }
  }

  // Nothing needs a restart: settings are applied live against the snapshot taken at open.
  if (!what) {
    ApplyLiveSettings(&s_in_game.before);
    host_report_breadcrumb("in-game launcher CLOSED - settings applied, guest resuming");
    if (switch_get(Switch::INGAME_LAUNCHER_SELFTEST)) {
      double now = MonotonicSeconds();
      // Self-test screenshots are spaced at least 0.5 s apart, e.g. closings at 10.0 s and 10.3 s
      // give one shot.
      if (s_in_game.last_shot < 0 || now - s_in_game.last_shot >= 0.5) {
        s_in_game.last_shot = now;
        RequestScreenshot();
      }
    }
    Resume();
    return;
  }

  // The restart target is the chosen ROM, else the running one, else empty.
  const char *target = chosen[0] ? chosen : rom_path ? rom_path : "";
  // A resume state is saved only when the cartridge stays the same; a different ROM restarts from
  // its own start without one.
  bool same = !chosen[0] || SameRomImage(chosen, rom_path);
  char state[1024] = "";
  bool saved = false;
  if (same) {
    MkDir("saves");
    saved = platform_abspath("saves/resume.sav", state, sizeof(state)) && RtlSaveSnapshot(state);
    // When the snapshot cannot be saved there is no restart. Settings that can go live are
    // applied, and the game keeps running.
    if (!saved) {
      host_report_breadcrumb(
          "in-game launcher: %s changed but the game could not be saved to restart; it applies next time the game "
          "starts",
          what);
      ApplyLiveSettings(&s_in_game.before);
      Resume();
      return;
    }
  }
  // The relaunch request is read once the loop has stopped; the resume path stays empty when
  // nothing was saved.
  snprintf(g_relaunch.rom_path, sizeof(g_relaunch.rom_path), "%s", target);
  snprintf(g_relaunch.resume_state_path, sizeof(g_relaunch.resume_state_path), "%s", saved ? state : "");
  g_relaunch.has_resume_state = saved ? 1 : 0;
  g_relaunch.requested = 1;
  *running = false;
  if (exit_reason)
    *exit_reason = "in-game launcher: restarting to apply a setting";
  host_report_breadcrumb("in-game launcher: %s changed, which a running game cannot take; restarting%s", what,
                         saved ? " from this moment" : "");
  Resume();
}

void host_install_in_game_launcher(void) { g_loop_hooks.run_in_game_launcher = RunInGameLauncher; }
