// Input scripts ("--script"): a line language that presses pad buttons for
// a number of frames, writes work RAM, loads states, resets, waits for a RAM
// value, dumps the machine state, toggles turbo and quits. The main loop asks
// it once per simulated frame for the buttons to hold. Beside it: the event
// pump of the overlay loops and the overlay self-test that drives them
// through a virtual gamepad. Main thread only.
#pragma once
#include <cstdint>

#include <SDL3/SDL_joystick.h>

enum ScriptKind : uint8_t {
  kScript_Press,
  kScript_LoadState,
  kScript_Reset,
  kScript_ForcePoke,
  kScript_Poke,
  kScript_Until,
  kScript_Dump,
  kScript_Turbo,
  kScript_Quit,
};

struct ScriptEntry {
  ScriptKind kind;
  uint32_t param;    // press: button mask; load state: slot; turbo: on
  int count;         // frames the entry lasts
  int wait;          // frames before it starts
  uint32_t address;  // work-RAM offset
  uint8_t *bytes;
  int length;
  uint8_t width;     // until: 1 or 2 bytes
  bool not_equal;
  uint16_t value;
  int timeout;
  int elapsed;
  char prefix[64];
};

struct ScriptForcePoke {
  uint32_t address;
  uint8_t *bytes;
  int length;
};

// What a script does to the rest of the host. Null entries: the console
// reset and game reset do nothing, the dump has no picture, turbo and the
// overlay pump's commands are dropped.
struct InputScriptHost {
  void (*console_reset)(void);
  void (*game_reset)(void);
  void (*set_turbo)(bool on);
  // A state dump with the host's picture; snes_state_dump's result.
  int (*dump)(const char *folder, const char *prefix, uint32_t frame);
  // The host's command handler (pad bits of the keyboard word, Turbo).
  void (*handle_command)(int command, bool pressed);
  // Player 1's pad bits held now, as the overlays read them.
  uint32_t (*held_pad_bits)(void);
};
extern InputScriptHost g_script_host;

extern ScriptEntry *g_script_entries;
extern int g_script_count;
extern int g_script_index;
extern int g_script_phase;    // 1 waiting before the entry, 0 running it
extern int g_script_counter;
extern uint32_t g_script_controllers;  // bit 0 player 1, bit 1 player 2
extern bool g_script_quit;
extern bool g_script_failed;

void LoadScript(const char *path);
uint32_t TickScript(void);
void ApplyScriptForcePokes(void);
uint8_t *ParseHexBytes(uint32_t address, const char *hex, int *out_length);
uint32_t ParseButtonMask(const char *text);
// Frees every entry and force poke (tests, and a second LoadScript).
void ScriptReset(void);

// Drains SDL events while an overlay is open: device events, quit, key
// releases of pad buttons and Turbo, and key presses to the overlay's key
// handler. Returns player 1's pad bits that went down during the drain, so
// a tap released before the drain ends still counts as a press.
typedef void (*OverlayKeyHandler)(int key, bool repeat);
uint32_t PumpOverlayEvents(bool *running, OverlayKeyHandler handler);

// The overlay self-test through a virtual gamepad ("OVERLAY_SELFTEST_PAD").
void OverlaySelftestPadAttach(void);
void OverlaySelftestPadMainTick(uint32_t frame);
void OverlaySelftestPadTick(int pumps);
void SelftestPadReleaseAll(void);
bool OverlaySelftestPadFailed(void);
// Detaches the pad and forgets the test (tests).
void OverlaySelftestPadDetach(void);
