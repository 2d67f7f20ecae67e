// The main loop's steps whose operations other parts of the host provide:
// pad gestures and the modal loops
// (save-state menu, rewind view, title modal, in-game launcher, renderer
// restart). Each part installs its entries at start-up; an entry left null
// means the step is skipped: without the modal loops the save-state menu and
// the rewind view are not opened.
#pragma once
#include <cstdint>

union SDL_Event;

struct HostLoopHooks {
  // Connection bits 30 and 31 of the input word.
  uint32_t (*active_controllers)(void);
  // Pad gestures: true when the named gesture ("rewind", "launcher") fired.
  bool (*gesture_pressed)(const char *name);
  // Modal loops; each may clear *running.
  void (*present_title_modal)(void);
  void (*run_savestate_menu)(bool *running);
  void (*run_rewind)(bool *running);
  // The in-game launcher may also stop the loop with a reason; it needs the
  // running cartridge.
  void (*run_in_game_launcher)(bool *running, const char **exit_reason, const char *rom_path);
  // The renderer restart also names the loop's exit reason and the
  // running cartridge, which the relaunch starts again.
  void (*restart_for_renderer)(bool *running, const char **exit_reason, const char *rom_path);
};

extern HostLoopHooks g_loop_hooks;
