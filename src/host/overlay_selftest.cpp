/*
 * Runs scripted checks of the save-state browser from the main loop. Configure reads the switches
 * into one static record. Each MainTick runs every check whose frame has come, then sets that
 * frame to -1 so the check runs once. Checks press buttons through the browser's own poll calls,
 * and finish closes the browser, clears the modal flag, restarts audio and resets the game. The
 * failed flag only turns on, and stays on until the next configure or reset.
 */
#include "host/overlay_selftest.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/game_host_state.h"
#include "host/gamepads.h"
#include "host/host_api.h"
#include "host/host_commands.h"
#include "host/modal_loops.h"
#include "platform/switches.h"
#include "runtime/rtl/savestate_menu.h"

namespace {

// 0x804 is Select (0x4) with R (0x800), the bits the pad-gesture table gives those two buttons.
enum : uint16_t { kPadA = 0x100, kPadX = 0x200, kChordSelectR = 0x804 };

struct OverlaySelftest {
  int64_t open_at = -1;  // OVERLAY_SELFTEST
  int64_t load_at = -1;  // OVERLAY_SELFTEST_LOADAT
  int64_t launcher_at = -1;  // INGAME_LAUNCHER_SELFTEST
  // save is forced on whenever load is, so the load check always has a state saved just before it.
  bool save, load;       // _SAVEONLY saves; _SAVELOAD saves and loads
  bool failed;
};
OverlaySelftest s_test;

// A missing or empty value, or a negative number, gives -1 (never runs). Base 0 also reads hex
// such as 0x40, and text without digits reads as 0, which runs on the first tick.
int64_t frame_switch(Switch id) {
  const char *v = switch_get(id);
  if (!v || !*v) return -1;
  long n = strtol(v, nullptr, 0);
  return n < 0 ? -1 : n;
}

// Only a leading '0' turns the switch off, so "false" counts as on.
bool flag_switch(Switch id) {
  const char *v = switch_get(id);
  return v && *v && *v != '0';
}

void say(const char *fmt, const char *a = "", uint32_t n = 0) {
  printf("[overlay_selftest] ");
  printf(fmt, a, n);
  printf("\n");
  fflush(stdout);
}

// Opens the browser the way a player does, with the chord pressed afresh.
bool open_menu(uint32_t frame) {
  snes_savestate_menu_poll_open(0);
  snes_savestate_menu_poll_open(kChordSelectR);
  bool open = snes_savestate_menu_is_open();
  printf("[overlay_selftest] frame %u: save-state browser %s\n", frame, open ? "opened with Select+R" : "did not open");
  fflush(stdout);
  if (!open) s_test.failed = true;
  return open;
}

// One fresh press of a pad button on the browser's own controls.
const char *press(uint16_t button) {
  // The button is released again at the same timestamp, so the next press is fresh too. The
  // browser's status text is returned for the message.
  uint64_t now = SDL_GetTicks();
  snes_savestate_menu_poll_nav(0, now);
  snes_savestate_menu_poll_nav(button, now);
  snes_savestate_menu_poll_nav(0, now);
  return snes_savestate_menu_status();
}

void finish(void) {
  if (snes_savestate_menu_is_open()) snes_savestate_menu_close();
  g_overlay_modal = false;
  ModalAudioRestart();
  GameReset();
}

}  // namespace

void OverlaySelftestConfigure(void) {
  s_test = OverlaySelftest{};
  s_test.open_at = frame_switch(Switch::OVERLAY_SELFTEST);
  s_test.load_at = frame_switch(Switch::OVERLAY_SELFTEST_LOADAT);
  s_test.load = flag_switch(Switch::OVERLAY_SELFTEST_SAVELOAD);
  s_test.save = s_test.load || flag_switch(Switch::OVERLAY_SELFTEST_SAVEONLY);
  s_test.launcher_at = frame_switch(Switch::INGAME_LAUNCHER_SELFTEST);
}

void OverlaySelftestMainTick(uint32_t frame) {
  // The in-game launcher opens as from its hotkey, when the title has one.
  if (s_test.launcher_at >= 0 && frame >= s_test.launcher_at) {
    s_test.launcher_at = -1;
    if (g_game && g_game->in_game_launcher)
      corvane_desktop_open_launcher();
  }
  // This check runs before the open check, so when both fall on the same frame the load comes
  // first. This path neither pauses audio nor presents frames, and only a failed open marks it
  // failed.
  if (s_test.load_at >= 0 && frame >= s_test.load_at) {
    s_test.load_at = -1;
    if (open_menu(frame)) {
      g_overlay_modal = true;
      const char *status = press(kPadA);
      say("load from slot 01: %s", *status ? status : "(no status)");
      finish();
      say("browser closed, game reset");
    }
  }
  if (s_test.open_at >= 0 && frame >= s_test.open_at) {
    s_test.open_at = -1;
    if (!open_menu(frame)) {
      say("FAIL");
      return;
    }
    g_overlay_modal = true;
    SetAudioPaused(true);
    for (int i = 0; i < 30; i++) PresentFrozenWithOverlay();
    say("presented 30 frozen frames%s", "");
    if (s_test.save) {
      const char *status = press(kPadX);
      say("save to slot 01: %s", status);
      // The save passes only when the status begins with "SAVED".
      if (strncmp(status, "SAVED", 5) != 0) s_test.failed = true;
    }
    if (s_test.load) {
      const char *status = press(kPadA);
      // A load is judged by the browser having closed, not by its status text.
      bool closed = !snes_savestate_menu_is_open();
      say("load from slot 01: %s", closed ? "loaded, browser closed" : status);
      if (!closed) s_test.failed = true;
    }
    finish();
    say("browser closed, game reset");
    say("%s", s_test.failed ? "FAIL" : "ok");
  }
}

bool OverlaySelftestFailed(void) {
  return s_test.failed;
}

void OverlaySelftestResetForTests(void) {
  s_test = OverlaySelftest{};
}
