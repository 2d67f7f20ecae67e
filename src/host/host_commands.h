// Every key binding, pad binding and menu action ends in one numbered
// command (host/key_map.h names them); HandleCommand performs it. Commands
// 1-24 are the two players' pad buttons, the rest host actions; the actions
// that open a modal only raise a flag the main loop acts on.
#pragma once
#include <cstdint>

struct HostCommandState {
  uint32_t input_state;   // pad bits from the keyboard, player 2 shifted by 12
  uint32_t pad_buttons;   // pad bits from gamepads, same layout
  bool turbo;
  bool paused;
  bool cursor_hidden;
  bool fullscreen_changed;
  bool volume_changed;
  bool savestate_menu_hotkey;
  bool rewind_hotkey;
  bool record_hotkey;
  int mixer_volume;       // 0..128, 128 unscaled
};
extern HostCommandState g_cmd;

// `kKbdRemap`: pad bit of commands 1-12 (Up Down Left Right Select Start A
// B X Y L R).
extern const uint8_t kKbdRemap[12];

void HandleCommand(int command, bool pressed);
// HandleCommand with the outcome: false when a state slot save or load failed.
bool RunCommand(int command, bool pressed);
// Rebuilds the keyboard pad word from the keyboard bindings for the players
// whose source is the keyboard.
void PollKeyboardControls(const bool *keyboard_state);
void HandleVolumeAdjustment(int step);
// The mixer level of a volume in percent: (volume x 128 + 48) / 100.
int MixerVolumeFor(int volume);
// The host's part of every reset-like event.
void GameReset(void);
// Pauses or resumes the audio device when a stream exists.
void SetAudioPaused(bool paused);
// The audio stream (set by the audio output when it opens one).
struct SDL_AudioStream;
extern SDL_AudioStream *g_audio_stream;

// A command as a key press; false when a save or load of a state slot failed.
extern "C" bool corvane_desktop_command(int command);

// Tests: everything back to the start state.
void CommandsResetForTests(void);
