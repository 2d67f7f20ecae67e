// [SECTION] Mods and cartridge identity
// [SECTION] Derived settings and SDL
// [SECTION] The playable edition's start-up
// [SECTION] Main loop
// [SECTION] Shutdown
#include "host/desktop_startup.h"

#include <SDL3/SDL.h>
#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>
#include <time.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/audio_output.h"
#include "host/config.h"
#include "host/config_writer.h"
#include "host/frame_blend.h"
#include "host/game_host_state.h"
#include "host/gamepads.h"
#include "host/host_api.h"
#include "host/host_args.h"
#include "host/host_capture.h"
#include "host/host_commands.h"
#include "host/host_loop_hooks.h"
#include "host/host_mods.h"
#include "host/input_script.h"
#include "host/host_present.h"
#include "host/host_launcher.h"
#include "host/launcher_bridge.h"
#include "host/host_report.h"
#include "host/key_map.h"
#include "host/modal_loops.h"
#include "host/overlay_selftest.h"
#include "host/pad_gestures.h"
#include "host/pacing_clock.h"
#include "host/relaunch.h"
#include "host/renderer_opengl.h"
#include "host/renderer.h"
#include "platform/corvane_paths.h"
#include "platform/platform_process.h"
#include "platform/platform_window.h"
#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/cart.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/cart_check.h"
#include "runtime/rtl/cart_identity.h"
#include "runtime/rtl/frame_dump.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/cpu/hashes.h"
#include "runtime/rtl/keybinds_file.h"
#include "runtime/rtl/osd.h"
#include "runtime/rtl/rewind.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/rtl/runahead.h"
#include "runtime/rtl/savestate.h"
#include "runtime/rtl/savestate_menu.h"
#include "runtime/rtl/text_helpers.h"
#include "runtime/snes/msu1.h"
#include "runtime/snes/snes.h"

HostLoopHooks g_loop_hooks;

// Returns this process's CPU time in seconds, or -1.0 when the clock cannot be read; shutdown
// treats any negative reading as no figure at all.
extern "C" double ProcessCpuSeconds(void) {
  timespec ts;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return -1.0;
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

namespace {
// The loop's state, shared by start-up and the loop.
struct LoopState {
  // The resolved cartridge path; rom_argv, the launcher hooks and the MSU-1 setup all point at
  // this buffer, so it must outlive the loop.
  char rom_path[1024];
  char *rom_argv[2];
  bool running;
  const char *exit_reason;
  // Count of simulated frames; presentations is counted apart because a decoupled clock can
  // present more or fewer times than it simulates.
  uint32_t frames;
  uint64_t presentations;
  uint32_t run_frames_limit;  // value - 1, compared unsigned; 0xFFFFFFFF none
  // Open only when the STATE_TRACE switch names a writable file; each simulated frame appends one
  // CSV line to it.
  FILE *state_trace;
  const char *frame_timing_path;
  bool profile_armed;
  uint32_t profile_start_frame;
  double profile_start;  // when profiling began, in MonotonicSeconds
  double start_time, start_cpu;
  // Pacing clock shared by simulation and presentation; reset whenever a pass must not make up for
  // lost time (modal, pause, long stall, unpaced run).
  SnesHostClock clock;
  double presentation_hz;
  double next_refresh_check;
  // Last pause state handed to the audio output, compared with g_cmd.paused on each pass so
  // SetAudioPaused is called only on a change.
  bool audio_paused_applied;
  bool audio_open;
  int audio_rate;
  // Whether the previous pass blocked pad input; the gamepads are released once, on the pass where
  // blocking begins.
  bool input_blocked;
  uint32_t volume_demo_frame;
  bool volume_demo_done;
  bool script_timed_out;
  // Last seen RtlStateGeneration value; a different value means a state was loaded since, and the
  // loop restarts audio timing and rewind.
  uint64_t state_generation;
  char found_rom[1024];  // the cartridge found beside the program, when none was given
};
LoopState s_loop = {};

// Decimal only, and trailing text is ignored ("12abc" gives 12); "-1" wraps to a huge strtoull
// result, fails the range test and yields the fallback, as do null, empty or non-numeric text.
uint32_t parse_u32(const char *text, uint32_t fallback) {
  if (!text || !*text) return fallback;
  char *end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno || end == text || v > 0xFFFFFFFFull) return fallback;
  return (uint32_t)v;
}
}  // namespace

// [SECTION] Mods and cartridge identity

static void check_debug_port(void) {
  // The port is only checked here: base 0 accepts decimal, hex or octal, any trailing character or
  // a value outside 1..65535 prints the notice, and the value is not stored.
  const char *port = switch_get(Switch::CORVANE_DEBUG_PORT);
  if (!port || !*port) return;
  char *end = nullptr;
  errno = 0;
  long v = strtol(port, &end, 0);
  if (errno || !end || *end || v < 1 || v > 65535) {
    printf("[main] Ignoring invalid CORVANE_DEBUG_PORT='%s'\n", port);
    fflush(stdout);
  }
}

// Start-up from the mods on: the cartridge candidate, the launcher decision, and the
// resolved and verified cartridge. False with the exit code set.
static bool resolve_cartridge(HostStartup *st, int *exit_code) {
  const GameHostDescriptor *desc = st->desc;
  HostArgs *args = st->args;
  // Mods start before the candidate is chosen; the second argument tells them whether a config
  // path was given on the command line.
  host_mods_start(desc, args->config_path != nullptr);
  bool identity = game_host_parse_identity(desc);
  const char *candidate = args->rom_path;
  if (!candidate || !*candidate) {
    // Cleared first so that, when nothing is found beside the program, the candidate is an empty
    // string and the resolver below is called with the program name alone.
    memset(s_loop.found_rom, 0, sizeof(s_loop.found_rom));
    FindRomBesideExe(s_loop.found_rom);
    candidate = s_loop.found_rom;
  }
  // The launcher decision: it may end start-up, hand over a chosen
  // cartridge (taken as it is), or leave the candidate to be resolved.
  HostLauncherOutcome outcome = host_launcher_decide(args, candidate, s_loop.rom_path, sizeof(s_loop.rom_path),
                                                     exit_code);
  if (outcome == kLauncherExit)
    return false;
  if (outcome == kLauncherResolve) {
    // The resolver takes an argv-shaped vector: program name, then the candidate, then a null
    // terminator; count is 1 when the candidate is empty.
    char *vec[3] = {const_cast<char *>(st->program ? st->program : "corvane"), const_cast<char *>(candidate),
                    nullptr};
    int count = *candidate ? 2 : 1;
    if (!corvane_launcher_resolve_rom_sha256(count, vec, s_loop.rom_path, sizeof(s_loop.rom_path),
                                             identity ? g_rom_sha256 : nullptr)) {
      corvane_host_args_usage(st->program, nullptr);
      fprintf(stderr, "\nYou must legally own a copy of %s.\n", desc->display_name);
      fflush(stderr);
      // A named file that cannot be opened (missing, a folder, a FIFO) is
      // refused as a file that is no cartridge is, with what is wrong with
      // it: a player started from the desktop sees only the box.
      if (*candidate) {
        // The path shown in the refusal is made absolute where possible, else shown as typed, so
        // the message names the file unambiguously.
        char shown[1024];
        if (!corvane_abspath(candidate, shown, sizeof(shown)))
          snprintf(shown, sizeof(shown), "%s", candidate);
        std::string problem = CartridgePathProblem(shown);
        if (!problem.empty()) {
          host_report_breadcrumb("rom refused: %s", shown);
          // Die is reached only when the path itself is the problem; otherwise the usage text
          // printed above stands and start-up ends with exit code 1.
          Die(problem.c_str());
        }
      }
      *exit_code = 1;
      return false;
    }
  }
  // From here on the start-up's argument vector holds just the resolved cartridge, whether the
  // launcher chose it or the resolver found it.
  s_loop.rom_argv[0] = s_loop.rom_path;
  s_loop.rom_argv[1] = nullptr;
  st->argc = 1;
  st->argv = s_loop.rom_argv;
  host_report_breadcrumb("rom resolved: %s", s_loop.rom_path);
  // A file that is no cartridge image is refused before the mod plan looks
  // at it, with what is wrong with the file.
  {
    std::string problem = CartridgePathProblem(s_loop.rom_path);
    if (!problem.empty()) Die(problem.c_str());
  }
  // The mod plan is committed against the final cartridge path; a failure ends start-up with exit
  // code 1.
  if (!host_mods_commit(s_loop.rom_path)) {
    *exit_code = 1;
    return false;
  }
  check_debug_port();
  return true;
}

// [SECTION] Derived settings and SDL

// Gamepad presses: pad commands become the pad word's bits, the rest host
// commands.
static void pad_command(int command, bool pressed) {
  // Commands up to kKeys_Controls_Last belong to player 1, later ones to player 2; (command - 1) %
  // 12 picks the button slot in kKbdRemap and player 2's bits sit twelve positions higher in the
  // pad word.
  int player = command <= kKeys_Controls_Last ? 0 : 1;
  uint32_t bit = 1u << (kKbdRemap[(command - 1) % 12] + 12 * player);
  if (pressed)
    g_cmd.pad_buttons |= bit;
  else
    g_cmd.pad_buttons &= ~bit;
}

static void set_turbo(bool on) { g_cmd.turbo = on; }

// A script's dump carries the host picture as the picture processor drew it.
static int script_dump(const char *folder, const char *prefix, uint32_t frame) {
  bool ws_title = g_game && g_game->widescreen;
  // Widescreen titles use a row of four bytes per pixel of the current width; others a fixed
  // 1024-byte row.
  uint32_t pitch = ws_title ? (uint32_t)g_snes_width * 4 : 1024;
  return snes_state_dump(folder, prefix, g_my_pixels, pitch, g_ws_extra, g_snes_height, frame);
}

// Only player 1's twelve bits, from pad buttons and keyboard state together, are offered to
// gesture matching.
static uint32_t gesture_pad_word(void) { return (g_cmd.pad_buttons | g_cmd.input_state) & 0xFFFu; }

static uint32_t overlay_pad_word(void) { return gesture_pad_word() | (GamepadStickBits(0) & 0xFFFu); }

static bool gesture_pressed(const char *name) {
  // Any name other than "launcher" selects the rewind gesture.
  return PadGesturePressed(strcmp(name, "launcher") == 0 ? &g_launcher_gesture : &g_rewind_gesture);
}

// Pad gestures, the overlay loops and the controller report.
static void install_overlay_features(void) {
  PadGestureConfigure(&g_rewind_gesture, g_config.rewind_gesture, "Select+R3", "rewind", "RewindGesture");
  // The launcher gesture is configured only for titles offering the in-game launcher, so it stays
  // unset for the rest.
  if (g_game->in_game_launcher)
    PadGestureConfigure(&g_launcher_gesture, g_config.launcher_gesture, "Select+L3", "launcher", "LauncherGesture");
  // Hooks left null here are skipped by the loop, which checks each one before calling it.
  g_gesture_pad_word = gesture_pad_word;
  g_loop_hooks.active_controllers = GetActiveControllers;
  g_loop_hooks.gesture_pressed = gesture_pressed;
  g_loop_hooks.present_title_modal = PresentTitleModal;
  g_loop_hooks.run_savestate_menu = RunSavestateMenuLoop;
  g_loop_hooks.run_rewind = RunRewindLoop;
  OverlaySelftestConfigure();
}

static void derive_settings(void) {
  const GameHostDescriptor *desc = g_game;
  GamepadsClearSlots();
  // Pad presses reach the host through these two callbacks: pad_command for guest buttons and
  // HandleCommand for host commands.
  g_gamepad_output = {pad_command, HandleCommand};
  g_script_host = {ConsoleReset, GameReset, set_turbo, script_dump, HandleCommand, overlay_pad_word};
  install_overlay_features();
  // Widescreen columns added on each side: a width of 400 gives (400 - 256) / 2 = 72; a narrower
  // width is clamped to 0, which also turns widescreen off.
  g_ws_extra = g_config.widescreen ? (g_snes_width - 256) / 2 : 0;
  if (g_ws_extra < 0) g_ws_extra = 0;
  g_ws_active = g_ws_extra != 0;
  g_ppu_render_flags = (g_config.new_renderer ? 1u : 0u) | (g_config.no_sprite_limits ? 8u : 0u);
  // Fullscreen values 1 and 2 both set the window flag before the window is created; other values
  // leave a normal window.
  if (g_config.fullscreen == 1 || g_config.fullscreen == 2) g_win_flags |= SDL_WINDOW_FULLSCREEN;
  int scale = g_config.window_scale;
  // A configured scale of 0 means the default of 2, and anything above 10 is capped at 10.
  if (scale == 0) scale = 2;
  if (scale > 10) scale = 10;
  g_current_window_scale = scale;
  // Out-of-range settings are replaced with defaults rather than refused, so the audio open below
  // always gets usable numbers.
  if (g_config.audio_freq < 11025 || g_config.audio_freq > 48000) g_config.audio_freq = 44100;
  if (g_config.audio_channels != 1 && g_config.audio_channels != 2) g_config.audio_channels = 2;
  uint16_t s = g_config.audio_samples;
  // Sample counts must be a non-zero power of two: 1024 passes s & (s - 1) == 0, while 1000
  // becomes 2048.
  if (s == 0 || (s & (s - 1)) != 0) g_config.audio_samples = 2048;
  g_cmd.mixer_volume = MixerVolumeFor(g_config.volume);
  (void)desc;
}

static bool init_sdl(void) {
  // Lets pads report while the window lacks focus; pump_events then drops those events itself
  // unless background_input is set.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Required with SDL_MAIN_HANDLED, since SDL's own main entry point is not used to start the
  // program.
  SDL_SetMainReady();
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD)) {
    host_report_breadcrumb("SDL_Init FAILED: %s", SDL_GetError());
    printf("Failed to init SDL: %s\n", SDL_GetError());
    fflush(stdout);
    return false;
  }
  // The window library turns SIGTERM into a quit event, which a frame that
  // never returns never reads; the guard ends the process after a grace
  // period in that case.
  platform_guard_termination(5);
  const char *v = SDL_GetCurrentVideoDriver();
  const char *a = SDL_GetCurrentAudioDriver();
  host_report_breadcrumb("SDL init ok: video=%s audio=%s", v ? v : "(none)", a ? a : "(none)");
  return true;
}

static void choose_renderer(void) {
  RendererApply(RendererChoice());
  // Output method 2 selects OpenGL; the vsync interval is set before the renderer is created, and
  // the window flag must be in place before open_window_and_renderer creates the window.
  if (g_config.output_method == 2) {
    corvane_opengl_set_vsync(VSyncInterval());
    OpenGLRenderer_Create(&g_renderer_funcs);
    g_win_flags |= SDL_WINDOW_OPENGL;
    if (g_game->compute_viewport) corvane_opengl_set_viewport(g_game->compute_viewport);
    return;
  }
  // Every other output method uses the SDL renderer table.
  g_renderer_funcs = kSdlRendererFuncs;
}

// [SECTION] The playable edition's start-up

static int open_window_and_renderer(int win_w, int win_h) {
  g_window = SDL_CreateWindow(g_window_title, win_w, win_h, g_win_flags);
  if (!g_window) {
    host_report_breadcrumb("SDL_CreateWindow FAILED: %s", SDL_GetError());
    printf("Failed to create window: %s\n", SDL_GetError());
    fflush(stdout);
    return 1;
  }
  platform_window_set_title(g_window, g_window_title);
  // The hit-test callback lets the window answer drags itself, which matters once the window is
  // made borderless.
  SDL_SetWindowHitTest(g_window, HitTestCallback, nullptr);
  host_report_breadcrumb("window created: %dx%d flags=0x%x", win_w, win_h, (unsigned)g_win_flags);
  // Returns 1 on any failure; start_playable passes that on as the exit code.
  if (!g_renderer_funcs.Init(g_window)) {
    host_report_breadcrumb("renderer init FAILED (output_method=%d)", g_config.output_method);
    return 1;
  }
  host_report_breadcrumb("renderer initialized: %s",
                         g_config.output_method == 2 ? "opengl" : g_config.output_method == 1 ? "sdl-software" : "sdl");
  return 0;
}

static int open_audio(void) {
  // With audio off the rate stays 0 and audio_open stays false, so post_frame sees a rate of 0 and
  // later audio calls are skipped.
  s_loop.audio_rate = 0;
  if (g_config.enable_audio != 1) {
    host_report_breadcrumb("audio disabled in config");
    return 0;
  }
  int rate = 0;
  // Only a failed open ends start-up; the opened rate may differ from the requested one and is
  // what the loop reports.
  if (!AudioOutputOpen(g_config.audio_freq, &rate)) return 1;
  AudioOutputSetVolume(g_cmd.mixer_volume);
  g_audio_stream = AudioOutputStream();
  s_loop.audio_open = true;
  s_loop.audio_rate = rate;
  return 0;
}

static void read_loop_switches(void) {
  // RUN_FRAMES=n is stored as n - 1 so the loop can compare frames - 1 against it; unset or 0
  // leaves the no-limit value.
  s_loop.run_frames_limit = 0xFFFFFFFFu;
  uint32_t n = parse_u32(switch_get(Switch::RUN_FRAMES), 0);
  if (n) s_loop.run_frames_limit = n - 1;
  const char *trace = switch_get(Switch::STATE_TRACE);
  if (trace && *trace) {
    s_loop.state_trace = fopen(trace, "w");
    if (!s_loop.state_trace) host_report_breadcrumb("state trace: cannot open %s", trace);
  }
  const char *timing = switch_get(Switch::FRAME_TIMING);
  if (timing && *timing) {
    s_loop.frame_timing_path = timing;
    // Allocating the buffer is what turns per-frame timing records on; write_frame_timing frees it
    // at shutdown.
    g_frame_timings = static_cast<FrameTimingRecord *>(calloc(kFrameTimingCapacity, sizeof(FrameTimingRecord)));
  }
  const char *profile = switch_get(Switch::HOST_PROFILE);
  // Asking for a timing file also arms profiling, since the file is filled from the profiler's
  // records.
  s_loop.profile_armed = s_loop.frame_timing_path || (profile && strtol(profile, nullptr, 0) != 0);
  s_loop.profile_start_frame = parse_u32(switch_get(Switch::HOST_PROFILE_START_FRAME), 1);
  // Start frame 0 is treated as 1, the first value g_profile_frame takes.
  if (s_loop.profile_start_frame == 0) s_loop.profile_start_frame = 1;
  s_loop.volume_demo_frame = parse_u32(switch_get(Switch::VOLUME_DEMO), 0);
  PresentReadSwitches();
}

// A title hook returning zero or less, or no hook at all, means presentation runs at the
// simulation rate.
static double presentation_rate_for(double display_hz) {
  if (g_game->presentation_hz) {
    double r = g_game->presentation_hz(display_hz);
    if (r > 0) return r;
  }
  return g_simulation_hz;
}

// The game window, sound, saves, pads and the loop switches. 0 when the loop
// may start, else the exit code.
static int start_playable(HostStartup *st, int win_w, int win_h) {
  // Mods are activated first so that everything set up after them, including the window, the SPC
  // player and the saves, already sees them.
  host_mods_activate();
  FrameBlendConfigure();
  snes_runahead_set_frames(g_config.run_ahead);
  snes_runahead_configure();
  int rc = open_window_and_renderer(win_w, win_h);
  if (rc) return rc;
  if (g_game->spc_player_factory) {
    g_spc_player = g_game->spc_player_factory();
    if (g_spc_player) {
      if (g_spc_player->initialize) g_spc_player->initialize(g_spc_player);
      host_report_breadcrumb("SPC player initialized");
    }
  }
  if (open_audio()) return 1;
  PreparePpuFrame();
  MkDir("saves");
  // Battery RAM is read only after the saves folder exists.
  RtlReadSram();
  OverlaySelftestPadAttach();
  OpenAllGamepads();
  // Before any state loads: a state is checked against the frame timing the
  // run will use.
  RtlEnableExtendedFrameTiming();
  if (g_config.autosave == 1) {
    // With autosave on, the autosave is loaded and the game reset before any resume state, so a
    // resume state given on the command line wins.
    RtlSaveLoad(2, 0);
    GameReset();
  }
  HostArgs *args = st->args;
  if (args->resume_state_path) {
    if (RtlLoadSnapshot(args->resume_state_path)) {
      GameReset();
      host_report_breadcrumb("resume state %s: %s", "loaded", args->resume_state_path);
      // A resume state is used once: deleted after a successful load, kept when loading fails so
      // it can be tried again.
      remove(args->resume_state_path);
    } else {
      host_report_breadcrumb("resume state %s: %s", "FAILED to load (kept)", args->resume_state_path);
    }
  }
  if (args->script_path) LoadScript(args->script_path);
  if (args->framedump_dir) FrameDump_Init(args->framedump_dir);
  // The first frame waits for the player, as after the pause key.
  if (args->paused) {
    g_cmd.paused = true;
    host_report_breadcrumb("starting paused");
  }
  if (g_game->rewind_offered)
    snes_rewind_set_defaults(g_config.rewind_enabled, g_config.rewind_depth, g_config.rewind_interval);
  s_loop.running = true;
  s_loop.exit_reason = "loop ended";
  s_loop.frames = 0;
  // Run-ahead receives a pointer to the frame counter so its captures are numbered like the loop's
  // own.
  snes_runahead_set_capture(RunaheadCapture, &s_loop.frames);
  read_loop_switches();
  s_loop.start_time = MonotonicSeconds();
  s_loop.start_cpu = ProcessCpuSeconds();
  s_loop.presentation_hz = presentation_rate_for(DisplayRefresh());
  snes_host_clock_reset(&s_loop.clock, s_loop.start_time, g_simulation_hz, s_loop.presentation_hz);
  s_loop.next_refresh_check = 0;
  snes_rewind_configure();
  const char *osd_fps = switch_get(Switch::OSD_FPS);
  // With OSD_FPS set, the counter shows when the switch is non-zero or display_perf_in_title is
  // set (OSD_FPS=0 with the setting at 1 still shows it); without the switch only
  // display_perf_in_title == 1 shows it.
  bool fps = osd_fps ? !(strtol(osd_fps, nullptr, 0) == 0 && !g_config.display_perf_in_title)
                     : g_config.display_perf_in_title == 1;
  if (fps) snes_osd_set_fps_visible(true);
  // Taken after every start-up load so the first pass does not read those loads as a new state.
  s_loop.state_generation = RtlStateGeneration();
  snes_savestate_menu_set_compose(ComposeStateThumbnail);
  // Marked as paused so the first unpaused pass differs from it and calls SetAudioPaused(false)
  // once.
  s_loop.audio_paused_applied = true;
  host_report_breadcrumb("entering main loop");
  return 0;
}

// [SECTION] Main loop

static void wait_until(double deadline) {
  double t0 = ProfileStart();
  for (;;) {
    double now = MonotonicSeconds();
    if (now >= deadline) break;
    double ms = (deadline - now) * 1000.0;
    // Sleeps in whole milliseconds while more than 1.5 ms remain, waking about half a millisecond
    // early (10 ms left sleeps 9 ms); the last stretch only yields, to meet the deadline closely.
    if (ms > 1.5)
      SDL_Delay((Uint32)(ms - 0.5));
    else
      SDL_Delay(0);
  }
  ProfileEnd(kStageDeadlineWait, t0);
}

static bool window_has_focus(void) {
  return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

static void pump_events(void) {
  // Input is blocked only with a window, background input off and focus elsewhere.
  bool blocked = g_window && !g_config.background_input && !window_has_focus();
  if (blocked && !s_loop.input_blocked) GamepadsReleaseAll();
  s_loop.input_blocked = blocked;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    // Only presses and axis motion are dropped; button-up events still pass so releases are never
    // lost.
    if (blocked && (ev.type == SDL_EVENT_GAMEPAD_AXIS_MOTION || ev.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN ||
                    ev.type == SDL_EVENT_JOYSTICK_AXIS_MOTION || ev.type == SDL_EVENT_JOYSTICK_BUTTON_DOWN))
      continue;
    // A title's own options screen sees pad buttons and keys before the host does; returning true
    // consumes the event.
    if ((ev.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || ev.type == SDL_EVENT_GAMEPAD_BUTTON_UP) &&
        g_game->options_on_pad_button &&
        g_game->options_on_pad_button(ev.gbutton.button, ev.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN))
      continue;
    // Keys skip the title's hook while the savestate menu is open, so the menu keeps the keyboard.
    if ((ev.type == SDL_EVENT_KEY_DOWN || ev.type == SDL_EVENT_KEY_UP) && g_game->options_on_key &&
        !snes_savestate_menu_is_open()) {
      bool down = ev.type == SDL_EVENT_KEY_DOWN;
      if (g_game->options_on_key((int)ev.key.key, (int)ev.key.mod, down, down ? ev.key.repeat : 0)) continue;
    }
    if (HandleDeviceEvent(&ev)) continue;
    switch (ev.type) {
      case SDL_EVENT_QUIT:
        s_loop.running = false;
        s_loop.exit_reason = "SDL_QUIT event";
        break;
      case SDL_EVENT_KEY_DOWN:
      case SDL_EVENT_KEY_UP: {
        int cmd = FindCmdForSdlKey(ev.key.key, ev.key.mod);
        if (cmd) HandleCommand(cmd, ev.type == SDL_EVENT_KEY_DOWN);
        break;
      }
      case SDL_EVENT_MOUSE_BUTTON_DOWN:
        // Shift plus a left double-click toggles the border, only in a window; the flag in
        // g_win_flags mirrors the window's state.
        if (ev.button.button == SDL_BUTTON_LEFT && ev.button.clicks == 2 && (SDL_GetModState() & SDL_KMOD_SHIFT) &&
            !(g_win_flags & SDL_WINDOW_FULLSCREEN)) {
          g_win_flags ^= SDL_WINDOW_BORDERLESS;
          SDL_SetWindowBordered(g_window, !(g_win_flags & SDL_WINDOW_BORDERLESS));
        }
        break;
      case SDL_EVENT_MOUSE_WHEEL:
        // Ctrl with the wheel changes the window scale one step per event, up or down.
        if (SDL_GetModState() & SDL_KMOD_CTRL) {
          if (ev.wheel.y > 0) ChangeWindowScale(1);
          else if (ev.wheel.y < 0) ChangeWindowScale(-1);
        }
        break;
      default:
        break;
    }
  }
}

static void write_state_trace(void) {
  if (!s_loop.state_trace) return;
  const CpuState &c = g_cpu;
  // One CSV line per frame: frame number, CRC-32 of guest RAM, then the CPU registers in hex.
  fprintf(s_loop.state_trace, "%u,%08x,%04x,%04x,%04x,%04x,%04x,%02x,%02x,%02x\n", s_loop.frames,
          crc32_compute(g_ram, sizeof(g_ram)), c.A, c.X, c.Y, c.S, c.D, c.DB, c.PB, c.P);
}

static void present(double alpha, double now) {
  // The interpolation factor is stored globally for the frame drawing, and the clock is told a
  // presentation happened so it can schedule the next.
  g_present_alpha = alpha;
  DrawPpuFrameWithPerf();
  s_loop.presentations++;
  snes_host_clock_presentation_done(&s_loop.clock, now);
}

// One pass; false when the loop ends.
static bool loop_pass(void) {
  // The profiler numbers the frame about to run, one past the count already simulated.
  g_profile_frame = s_loop.frames + 1;
  if (s_loop.profile_armed && !g_profile && g_profile_frame >= s_loop.profile_start_frame) {
    g_profile = true;
    s_loop.profile_start = MonotonicSeconds();
  }
  uint64_t generation = RtlStateGeneration();
  // A changed generation means a state was loaded, so the audio timeline is reset and rewind is
  // shut down and configured again.
  if (generation != s_loop.state_generation) {
    if (s_loop.audio_open) ResetAudioTimeline();
    snes_rewind_shutdown();
    snes_rewind_configure();
    s_loop.state_generation = generation;
  }
  host_report_crash_test_tick();
  double pass_start = MonotonicSeconds();
  double t_events = ProfileStart();
  pump_events();
  if (!s_loop.running) return false;
  OverlaySelftestPadMainTick(s_loop.frames);
  if (s_loop.volume_demo_frame && !s_loop.volume_demo_done && s_loop.frames >= s_loop.volume_demo_frame) {
    s_loop.volume_demo_done = true;
    HandleVolumeAdjustment(-1);
  }
  ProfileEnd(kStageEventPump, t_events);

  // While a title modal is up the guest does not run; audio is paused, the modal drawn about 60
  // times a second, and the clock reset so no frames are made up afterwards.
  if (g_game->modal_active && g_game->modal_active()) {
    if (!s_loop.audio_paused_applied) SetAudioPaused(true);
    if (g_loop_hooks.present_title_modal) g_loop_hooks.present_title_modal();
    snes_host_clock_reset(&s_loop.clock, MonotonicSeconds(), g_simulation_hz, s_loop.presentation_hz);
    SDL_Delay(16);
    s_loop.audio_paused_applied = true;
    return true;
  }
  if (g_cmd.paused != s_loop.audio_paused_applied) {
    SetAudioPaused(g_cmd.paused);
    s_loop.audio_paused_applied = g_cmd.paused;
  }
  // Paused passes only wait, unless a savestate menu, rewind or launcher request is pending, so
  // those can still open while paused.
  if (g_cmd.paused && !g_cmd.savestate_menu_hotkey && !g_cmd.rewind_hotkey && !host_open_launcher_requested()) {
    snes_host_clock_reset(&s_loop.clock, MonotonicSeconds(), g_simulation_hz, s_loop.presentation_hz);
    SDL_Delay(16);
    return true;
  }
  // Keyboard direction keys win over the stick.
  if (g_cmd.input_state & 0xF0) GamepadClearStickBits(0);
  if (g_cmd.input_state & (0xF0u << 12)) GamepadClearStickBits(1);
  bool reset_clock = host_take_clock_reset_request();
  // A pass held up this long (the event pump blocked by the desktop, a slow
  // title hook) would otherwise be made up with a burst of frames.
  double now = MonotonicSeconds();
  // Example: a 120 ms pass exceeds the 50 ms bound and restarts the clock instead of running
  // several frames at once.
  if (now - pass_start > 0.05) reset_clock = true;
  bool turbo = g_cmd.turbo;
  // Turbo and a disabled frame delay both run unpaced; decoupled adds a title presentation rate
  // independent of the simulation rate.
  bool paced = !g_config.disable_frame_delay && !turbo;
  bool decoupled = paced && g_game->presentation_hz && g_game->presentation_hz(0.0) > 0;
  // The display's rate is checked every 0.25 s; on a change the clock takes the new rate and
  // presents at once.
  if (now >= s_loop.next_refresh_check) {
    s_loop.next_refresh_check = now + 0.25;
    double rate = presentation_rate_for(DisplayRefresh());
    if (rate != s_loop.presentation_hz) {
      s_loop.presentation_hz = rate;
      s_loop.clock.presentation_rate = rate;
      s_loop.clock.next_presentation = now;
    }
  }
  if (reset_clock) snes_host_clock_reset(&s_loop.clock, now, g_simulation_hz, s_loop.presentation_hz);
  // Not yet time to simulate: a decoupled clock may still present an interpolated picture, then
  // the pass sleeps until the next deadline.
  if (paced && !snes_host_clock_simulation_due(&s_loop.clock, now)) {
    if (decoupled && snes_host_clock_presentation_due(&s_loop.clock, now)) {
      double alpha = s_loop.presentation_hz == g_simulation_hz ? 1.0 : snes_host_clock_alpha(&s_loop.clock, now);
      present(alpha, now);
    }
    wait_until(decoupled ? snes_host_clock_next_deadline(&s_loop.clock) : s_loop.clock.next_simulation);
    return true;
  }
  // Keyboard controls are polled only on passes that go on to simulate.
  PollKeyboardControls(SDL_GetKeyboardState(nullptr));
  OverlaySelftestMainTick(s_loop.frames);
  uint32_t stick1 = GamepadStickBits(0);
  uint32_t stick2 = GamepadStickBits(1);
  uint32_t raw = stick1 | g_cmd.pad_buttons | g_cmd.input_state;
  // The menu's filter sees player 1's twelve bits; player 2's pass as they are.
  uint32_t filtered = (raw & ~0xFFFu) | (snes_savestate_menu_filter_guest_input((uint16_t)(raw & 0xFFF)) & 0xFFFu);
  // Buttons still held from a closed overlay stay hidden until released.
  filtered = OverlayReleaseFilter(filtered);
  bool modal_loops = g_loop_hooks.run_savestate_menu != nullptr;
  if (g_game->in_game_launcher && g_loop_hooks.run_in_game_launcher) {
    bool gesture = g_loop_hooks.gesture_pressed && g_loop_hooks.gesture_pressed("launcher");
    // The launcher opens only when neither rewind nor the savestate menu is open; its hook may end
    // the loop through running.
    if ((host_take_open_launcher_request() || gesture) && !snes_rewind_is_open() && !snes_savestate_menu_is_open()) {
      g_loop_hooks.run_in_game_launcher(&s_loop.running, &s_loop.exit_reason, s_loop.rom_path);
      return s_loop.running;
    }
  }
  if (*host_pending_renderer_restart() && g_loop_hooks.restart_for_renderer) {
    g_loop_hooks.restart_for_renderer(&s_loop.running, &s_loop.exit_reason, s_loop.rom_path);
    if (!s_loop.running) return false;
  }
  // Taken again so a launcher request that could not be served this pass does not linger.
  host_take_open_launcher_request();
  bool rewind_gesture = g_loop_hooks.gesture_pressed && g_loop_hooks.gesture_pressed("rewind");
  // snes_rewind_open is the last test, so rewind is opened only when everything before it allows
  // it.
  if ((g_cmd.rewind_hotkey || rewind_gesture) && g_loop_hooks.run_rewind && !snes_rewind_is_open() &&
      !snes_savestate_menu_is_open() && snes_rewind_open()) {
    g_cmd.rewind_hotkey = false;
    g_loop_hooks.run_rewind(&s_loop.running);
    // The committed position must not restart rewind as a loaded state would.
    s_loop.state_generation = RtlStateGeneration();
    return s_loop.running;
  }
  // Cleared even when rewind could not open, so a refused press does not fire later.
  g_cmd.rewind_hotkey = false;
  if (g_cmd.record_hotkey) {
    g_cmd.record_hotkey = false;
    RecToggle();
  }
  if (modal_loops) {
    snes_savestate_menu_poll_open((uint16_t)(filtered & 0xFFF));
    // The hotkey opens the menu through the same poll as the pad chord, by passing a fixed button
    // word.
    if (g_cmd.savestate_menu_hotkey && !snes_savestate_menu_is_open()) snes_savestate_menu_poll_open(0x804);
  }
  g_cmd.savestate_menu_hotkey = false;
  if (snes_savestate_menu_is_open()) {
    if (modal_loops) {
      g_loop_hooks.run_savestate_menu(&s_loop.running);
      // The game is reset after the menu returns, whatever the menu did.
      GameReset();
      return s_loop.running;
    }
    // Without the modal loop hook the menu cannot run, so any open menu is closed.
    snes_savestate_menu_close();
  }
  // Paused passes that reached here have served their menus and do not simulate.
  if (g_cmd.paused) return true;

  // Simulate one frame.
  uint32_t script_bits = TickScript();
  if (g_script_quit) {
    s_loop.running = false;
    // A script ends the loop either by quitting or by its until-condition timing out; only the
    // timeout sets exit status 3 at shutdown.
    s_loop.exit_reason = g_script_failed ? "script until timed out" : "script quit";
    s_loop.script_timed_out = g_script_failed;
    return false;
  }
  // Player 2's stick sits twelve bits up; script bits and player 1's filtered input are ORed in.
  uint32_t inputs = (stick2 << 12) | script_bits | filtered;
  g_last_inputs = inputs;
  double t_guest = MonotonicSeconds();
  double t_guest_profile = ProfileStart();
  if (g_game->pre_frame) g_game->pre_frame();
  // Marks the frame as producing audio only while audio is open and paced, and is cleared again
  // after the capture below.
  audio_lock_set_producer_active(s_loop.audio_open && paced);
  if (g_loop_hooks.active_controllers) inputs |= g_loop_hooks.active_controllers();
  bool ran_ahead = false;
  // Run-ahead is skipped in turbo; when it ran the frame, RtlRunFrame and CaptureSimulationFrame
  // are skipped too, as run-ahead captures through the hook set at start-up.
  if (!turbo) ran_ahead = snes_runahead_run_frame(inputs) != 0;
  if (!ran_ahead) RtlRunFrame(inputs);
  ApplyScriptForcePokes();
  snes_osd_note_frame();
  ProfileEnd(kStageGuest, t_guest_profile);
  s_loop.frames++;
  g_present_frame = s_loop.frames;
  if (g_game->post_frame) {
    double t_hook = ProfileStart();
    double t = MonotonicSeconds();
    HostFrameInfo info = {s_loop.frames, t - s_loop.start_time, t - t_guest, s_loop.audio_rate};
    g_game->post_frame(&info);
    ProfileEnd(kStageGameHook, t_hook);
  }
  if (s_loop.frames == 1)
    host_report_breadcrumb("first frame simulated");
  else if (s_loop.frames % 3600 == 0)
    host_report_breadcrumb("heartbeat: frame=%u", s_loop.frames);
  // In turbo only every sixteenth frame is rendered: frame 32 is drawn, frames 33 to 47 are
  // skipped.
  bool skip = (s_loop.frames % 16 != 0) && turbo;
  if (g_snes) g_snes->skip_render = skip ? 1 : 0;
  snes_osd_set_turbo(turbo);
  double t_raster = ProfileStart();
  if (!ran_ahead) CaptureSimulationFrame(s_loop.frames);
  NoteStateFrame();
  audio_lock_set_producer_active(false);
  ProfileEnd(kStageRasterCapture, t_raster);
  double t_trace = ProfileStart();
  write_state_trace();
  ProfileEnd(kStageStateTrace, t_trace);
  now = MonotonicSeconds();
  // Unpaced runs keep no backlog: the clock restarts after every frame.
  if (!paced) {
    snes_host_clock_reset(&s_loop.clock, now, g_simulation_hz, s_loop.presentation_hz);
  } else {
    bool catch_up = g_game->catch_up_query && g_game->catch_up_query() != 0;
    // A paced frame advances the simulation deadline by the guest's frame periods; the title's
    // catch-up answer is passed on to the clock.
    snes_host_clock_simulation_done(&s_loop.clock, now, catch_up, RtlLastFramePeriods());
  }
  // With RUN_FRAMES=1 the limit is 0, so after the first frame 1 - 1 >= 0 ends the loop.
  bool limit_reached = s_loop.frames - 1 >= s_loop.run_frames_limit;
  if (!skip) {
    // A decoupled clock skips presenting until presentation is due, except on the last frame,
    // which is always shown unless turbo skips it.
    if (!(decoupled && !snes_host_clock_presentation_due(&s_loop.clock, now) && !limit_reached)) {
      double alpha = decoupled && s_loop.presentation_hz != g_simulation_hz ? snes_host_clock_alpha(&s_loop.clock, now)
                                                                            : 1.0;
      present(alpha, now);
    }
  }
  if (limit_reached) {
    s_loop.running = false;
    s_loop.exit_reason = "RUN_FRAMES reached";
    return false;
  }
  return true;
}

// [SECTION] Shutdown

static void write_frame_timing(void) {
  if (!s_loop.frame_timing_path) return;
  FILE *f = fopen(s_loop.frame_timing_path, "w");
  if (!f) {
    host_report_breadcrumb("could not write frame timing file: %s", s_loop.frame_timing_path);
  } else {
    fputs("frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,present_ms,trace_ms,hook_ms,"
          "events_ms,wait_ms\n",
          f);
    for (uint32_t i = 0; i < g_frame_timing_count; i++) {
      const FrameTimingRecord &r = g_frame_timings[i];
      // Times are written relative to when profiling began, and each stage's seconds are converted
      // to milliseconds.
      fprintf(f, "%u,%.9f,%.6f", r.frame, r.present_seconds - s_loop.profile_start, r.guest_periods);
      for (int s = 0; s < kStageCount; s++) fprintf(f, ",%.6f", r.stage_seconds[s] * 1000.0);
      fputc('\n', f);
    }
    fclose(f);
  }
  // The record buffer is freed even when the file could not be opened.
  free(g_frame_timings);
  g_frame_timings = nullptr;
}

static int shutdown_playable(void) {
  double end = MonotonicSeconds();
  double end_cpu = ProcessCpuSeconds();
  if (s_loop.state_trace) fclose(s_loop.state_trace);
  s_loop.state_trace = nullptr;
  write_frame_timing();
  host_report_breadcrumb("exit: %s after %u frames", s_loop.exit_reason, s_loop.frames);
  fprintf(stderr, "exit: %s after %u frames\n", s_loop.exit_reason, s_loop.frames);
  double seconds = end - s_loop.start_time;
  host_report_breadcrumb("video totals: simulations=%u presentations=%llu seconds=%.3f", s_loop.frames,
                         (unsigned long long)s_loop.presentations, seconds);
  // CPU time is reported as -1 when either reading failed or the end reading is below the start.
  double cpu = (end_cpu < 0 || s_loop.start_cpu < 0 || end_cpu < s_loop.start_cpu) ? -1.0 : end_cpu - s_loop.start_cpu;
  host_report_breadcrumb("frame service: implementation=%s seconds=%.9f fps=%.3f cpu_seconds=%.9f", "HLE", seconds,
                         seconds > 0 ? s_loop.frames / seconds : 0.0, cpu);
  if (g_profile) {
    host_report_breadcrumb("video profile window: first=%u last=%u seconds=%.6f presentations=%u",
                           s_loop.profile_start_frame, s_loop.frames, end - s_loop.profile_start,
                           (unsigned)s_loop.presentations);
    for (int i = 0; i < kStageCount; i++) {
      const HostStageTiming &t = g_timings[i];
      host_report_breadcrumb("video profile: stage=%s count=%u total_ms=%.3f mean_ms=%.3f max_ms=%.3f max_frame=%u",
                             kHostStageNames[i], t.count, t.total * 1000.0, t.count ? t.total * 1000.0 / t.count : 0.0,
                             t.longest * 1000.0, t.longest_frame);
    }
  }
  // The player's progress is what must not be lost silently: a failed
  // autosave or battery write makes the exit status say so (each has
  // printed its own line, and the previous files are kept).
  bool saved = true;
  // The autosave runs first; RtlWriteSram is called before the && test, so battery RAM is written
  // even when the autosave failed.
  if (g_config.autosave == 1) saved = RtlSaveLoad(1, 0) && saved;
  // The config file is rewritten only when volume or fullscreen changed during the run.
  if (g_cmd.volume_changed || g_cmd.fullscreen_changed) WriteConfigFile(g_active_config_file);
  saved = RtlWriteSram() && saved;
  if (!saved) fprintf(stderr, "corvane: the game could not be saved at exit; the previous save files are kept\n");
  snes_rewind_shutdown();
  snes_runahead_shutdown();
  if (g_blend) recomp_frame_blend_destroy(g_blend);
  g_blend = nullptr;
  if (g_game->on_shutdown) g_game->on_shutdown();
  GamepadsCloseAll();
  if (s_loop.audio_open) AudioOutputClose();
  g_audio_stream = nullptr;
  // The renderer is destroyed before its window, and SDL shut down last.
  g_renderer_funcs.Destroy();
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
  SDL_Quit();
  // Exit status is 3 after a script timeout, else 1 after a failed save, else 0; the relaunch step
  // gets it with the active config file and returns the final code.
  return host_relaunch_at_shutdown(s_loop.script_timed_out ? 3 : !saved ? 1 : 0, g_active_config_file);
}

int corvane_desktop_run(HostStartup *st) {
  int exit_code = 0;
  if (!resolve_cartridge(st, &exit_code)) return exit_code;
  derive_settings();
  if (!init_sdl()) return 1;
  keybinds_init(st->program);
  int win_w, win_h;
  // A configured size needs both width and height; otherwise the window is the scale times the
  // title's base size.
  if (g_config.window_width && g_config.window_height) {
    win_w = g_config.window_width;
    win_h = g_config.window_height;
  } else {
    win_w = g_current_window_scale * game_host_window_base_width(g_game, g_snes_width);
    win_h = g_current_window_scale * game_host_window_base_height(g_game);
  }
  // The renderer is chosen before the window exists because OpenGL adds a window flag.
  choose_renderer();
  size_t size = 0;
  uint8_t *image = nullptr;
  std::string problem = CartridgeFileRead(s_loop.rom_path, &image, &size);
  if (!problem.empty()) Die(problem.c_str());
  host_report_breadcrumb("rom loaded: %u bytes", (unsigned)size);
  // The title sees the raw image before it is registered and before the console is built from it.
  if (g_game->on_rom_loaded) g_game->on_rom_loaded(image, (uint32_t)size);
  RtlRegisterGame(g_game->game_info);
  msu1_set_rom_path(s_loop.rom_path);
  Snes *snes = SnesInit(image, (int)size);
  host_report_breadcrumb("SnesInit: %s", snes ? "ok" : "FAILED");
  // A failed build ends the program with a message naming the cartridge and the loader's error.
  if (!snes) Die(CartridgeBuildFailure(s_loop.rom_path, cart_load_error()).c_str());
  int rc = start_playable(st, win_w, win_h);
  if (rc) return rc;
  while (loop_pass()) {
  }
  // The image is freed only after the loop, since the console was built from it and runs until
  // then.
  free(image);
  return shutdown_playable();
}
