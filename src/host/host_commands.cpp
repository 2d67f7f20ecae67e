/*
 * Turns the numbered commands of key bindings, pad bindings and menu actions into host effects,
 * with RunCommand as the single entry point. Pad commands set or clear bits in the shared
 * g_cmd.input_state word, turbo follows the key, and every other command acts only on a press:
 * slot loads and saves go through RtlSaveLoad, while modal actions only raise flags in g_cmd.
 * PollKeyboardControls rebuilds the whole keyboard pad word from the bindings, replacing whatever
 * RunCommand set there.
 */
#include "host/host_commands.h"

#include <SDL3/SDL.h>

#include <cstdio>

#include "host/audio_output.h"
#include "host/config.h"
#include "host/frame_blend.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/host_capture.h"
#include "host/host_present.h"
#include "host/key_map.h"
#include "host/renderer.h"
#include "host/renderer_opengl.h"
#include "runtime/rtl/keybinds_file.h"
#include "runtime/rtl/osd.h"
#include "runtime/rtl/savestate.h"
#include "runtime/rtl/savestate_menu.h"

// Fields in declaration order: both pad words 0, all eight flags false, mixer_volume 128, which is
// MixerVolumeFor(100) = (12800 + 48) / 100.
HostCommandState g_cmd = {0, 0, false, false, false, false, false, false, false, false, 128};
SDL_AudioStream *g_audio_stream;

// Indexed by command - 1; for example command 1 (Up) drives bit 4 and command 7 (A) drives bit 8.
const uint8_t kKbdRemap[12] = {4, 5, 6, 7, 2, 3, 8, 0, 9, 1, 10, 11};

int MixerVolumeFor(int volume) {
  if (volume < 0) volume = 0;
  if (volume > 100) volume = 100;
  // Adding 48 before dividing rounds part of the way up: 50 gives 6448 / 100 = 64, and 5 gives 688
  // / 100 = 6; after the clamp the result stays within 0..128.
  return (volume * 128 + 48) / 100;
}

void HandleVolumeAdjustment(int step) {
  // Each step moves the volume by 5 percent, held within 0..100, so repeated presses at either end
  // change nothing.
  int v = g_config.volume + 5 * step;
  g_config.volume = v < 0 ? 0 : v > 100 ? 100 : v;
  g_cmd.mixer_volume = MixerVolumeFor(g_config.volume);
  AudioOutputSetVolume(g_cmd.mixer_volume);
  // Set here and never cleared in this file.
  g_cmd.volume_changed = true;
  snes_osd_note_volume(g_config.volume);
}

// The game's own reset hook runs first, then the blend state and blend frame counter are zeroed
// and a clock reset is requested.
void GameReset(void) {
  if (g_game && g_game->on_reset) g_game->on_reset();
  if (g_blend) recomp_frame_blend_reset(g_blend);
  g_blend_frame = 0;
  corvane_desktop_request_clock_reset();
}

void SetAudioPaused(bool paused) {
  if (!g_audio_stream) return;
  if (paused)
    SDL_PauseAudioStreamDevice(g_audio_stream);
  else
    SDL_ResumeAudioStreamDevice(g_audio_stream);
}

static void toggle_fullscreen(void) {
  g_win_flags ^= SDL_WINDOW_FULLSCREEN;
  bool on = (g_win_flags & SDL_WINDOW_FULLSCREEN) != 0;
  if (g_window) SDL_SetWindowFullscreen(g_window, on);
  // Flipped rather than derived from `on`, so it matches the fullscreen state only if it matched
  // before the toggle.
  g_cmd.cursor_hidden = !g_cmd.cursor_hidden;
  if (on)
    SDL_HideCursor();
  else
    SDL_ShowCursor();
  g_config.fullscreen = on ? 1 : 0;
  g_cmd.fullscreen_changed = true;
}

void HandleCommand(int command, bool pressed) { RunCommand(command, pressed); }

bool RunCommand(int command, bool pressed) {
  // Out-of-range numbers are ignored but still report success.
  if (command <= kKeys_Null || command >= kKeys_Total) return true;
  if (command <= kKeys_ControlsP2_Last) {
    int player = command <= kKeys_Controls_Last ? 0 : 1;
    // Player 2 reuses the same table shifted by 12: command 13 gives (13 - 1) % 12 = 0, table
    // value 4, plus 12, so bit 16.
    uint32_t bit = 1u << (kKbdRemap[(command - 1) % 12] + 12 * player);
    if (pressed)
      g_cmd.input_state |= bit;
    else
      g_cmd.input_state &= ~bit;
    return true;
  }
  if (command == kKeys_Turbo) {
    g_cmd.turbo = pressed;
    return true;
  }
  // From here on a release does nothing; only turbo and the pad buttons above react to key-up.
  if (!pressed) return true;
  if (command >= kKeys_Load && command <= kKeys_Load_Last) {
    // A refused state leaves the machine as it was; nothing to reset.
    if (!RtlSaveLoad(2, command - kKeys_Load)) return false;
    // Runs only after a load succeeded.
    GameReset();
    return true;
  }
  if (command >= kKeys_Save && command <= kKeys_Save_Last) {
    const int slot = command - kKeys_Save;
    if (!RtlSaveLoad(1, slot)) return false;
    // The slot's thumbnail is written only when the save succeeded.
    snes_savestate_menu_write_thumbnail(slot);
    return true;
  }
  switch (command) {
    case kKeys_Fullscreen: toggle_fullscreen(); break;
    case kKeys_Reset: ConsoleReset(); break;
    case kKeys_Pause: g_cmd.paused = !g_cmd.paused; break;
    case kKeys_PauseDimmed:
      g_cmd.paused = !g_cmd.paused;
      if (g_cmd.paused) {
        SdlRenderer_DarkenForPause();
        OpenGLRenderer_DarkenForPause();
      }
      break;
    case kKeys_WindowBigger: ChangeWindowScale(1); break;
    case kKeys_WindowSmaller: ChangeWindowScale(-1); break;
    case kKeys_DisplayPerf: snes_osd_toggle_fps(); break;
    case kKeys_ToggleRenderer:
      g_ppu_render_flags ^= 1;
      printf("New renderer = %x\n", g_ppu_render_flags & 1);
      fflush(stdout);
      // The new renderer also stays on whenever widescreen is active, whatever the low flag bit
      // says.
      g_new_ppu = g_ws_active || (g_ppu_render_flags & 1);
      break;
    case kKeys_ToggleWidescreen:
      printf("Widescreen is a per-title presentation setting; see the launcher's Mods page.\n");
      fflush(stdout);
      break;
    case kKeys_VolumeUp: HandleVolumeAdjustment(1); break;
    case kKeys_VolumeDown: HandleVolumeAdjustment(-1); break;
    case kKeys_SaveStateMenu: g_cmd.savestate_menu_hotkey = true; break;
    case kKeys_Rewind: g_cmd.rewind_hotkey = true; break;
    case kKeys_Screenshot: RequestScreenshot(); break;
    case kKeys_OpenLauncher:
      if (g_game && g_game->in_game_launcher) corvane_desktop_open_launcher();
      break;
    case kKeys_Record: g_cmd.record_hotkey = true; break;
    default: break;
  }
  return true;
}

void PollKeyboardControls(const bool *keyboard_state) {
  // Only a source of 1 reads the keyboard bindings; any other source contributes no bits.
  uint32_t p1 = g_config.source_p1 == 1 ? keybinds_read_player_runner(keyboard_state, 1) : 0;
  uint32_t p2 = g_config.source_p2 == 1 ? keybinds_read_player_runner(keyboard_state, 2) : 0;
  // Assigns the whole word, so pad bits set earlier by RunCommand are replaced on every poll.
  g_cmd.input_state = p1 | (p2 << 12);
}

// Always a press and never a release, so a pad bit set this way stays set until the next keyboard
// poll.
extern "C" bool corvane_desktop_command(int command) { return RunCommand(command, true); }

void CommandsResetForTests(void) {
  g_cmd = {0, 0, false, false, false, false, false, false, false, false, 128};
}
