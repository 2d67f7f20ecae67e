// Keyboard and gamepad maps: which command a key (with modifiers) or a pad
// button (with other buttons held) stands for. Built from the [KeyMap] and
// [GamepadMap] sections of the configuration, with defaults for every command
// name the files do not mention.
#pragma once
#include <cstddef>
#include <cstdint>

#include <SDL3/SDL_keycode.h>

// Command ids. 1-24 are the two players' pad buttons (Up, Down, Left, Right,
// Select, Start, A, B, X, Y, L, R); the rest are host commands.
enum {
  kKeys_Null = 0,
  kKeys_Controls = 1,
  kKeys_Controls_Last = 12,
  kKeys_ControlsP2 = 13,
  kKeys_ControlsP2_Last = 24,
  kKeys_Load = 25,
  kKeys_Load_Last = 44,
  kKeys_Save = 45,
  kKeys_Save_Last = 64,
  kKeys_Fullscreen = 65,
  kKeys_Reset = 66,
  kKeys_Pause = 67,
  kKeys_PauseDimmed = 68,
  kKeys_Turbo = 69,
  kKeys_WindowBigger = 70,
  kKeys_WindowSmaller = 71,
  kKeys_DisplayPerf = 72,
  kKeys_ToggleRenderer = 73,
  kKeys_ToggleWidescreen = 74,
  kKeys_VolumeUp = 75,
  kKeys_VolumeDown = 76,
  kKeys_SaveStateMenu = 77,
  kKeys_Rewind = 78,
  kKeys_Screenshot = 79,
  kKeys_OpenLauncher = 80,
  kKeys_Record = 81,
  kKeys_Total = 82,
};

// Packed key code: key code's low 9 bits, 0x200 for scancode-based codes,
// then the modifiers.
enum {
  kKeyPack_Scancode = 0x200,
  kKeyPack_Alt = 0x400,
  kKeyPack_Shift = 0x800,
  kKeyPack_Ctrl = 0x1000,
};

// Pad button numbers of one pad (player 2 adds kPadButtonsPerPlayer).
enum {
  kPadButton_A = 0, kPadButton_B = 1, kPadButton_X = 2, kPadButton_Y = 3,
  kPadButton_Back = 4, kPadButton_Guide = 5, kPadButton_Start = 6,
  kPadButton_L3 = 7, kPadButton_R3 = 8, kPadButton_L1 = 9, kPadButton_R1 = 10,
  kPadButton_DpadUp = 11, kPadButton_DpadDown = 12, kPadButton_DpadLeft = 13,
  kPadButton_DpadRight = 14, kPadButton_L2 = 15, kPadButton_R2 = 16,
  kPadButtonsPerPlayer = 17,
  kPadButtonSlots = 34,
};

struct KeyNameId {
  const char *name;
  uint16_t id;
  uint16_t size;
};
enum { kKeyNameIdRows = 22 };
extern const KeyNameId kKeyNameId[kKeyNameIdRows];

// Default packed key per command id (0: none), as built in.
struct DefaultKeyTable {
  uint16_t codes[kKeys_Total];
};
extern const DefaultKeyTable kDefaultKbdControls;
// Changes the default of one command for the rest of the run (the start-up
// switches ConfigUseStateMenuDefaults/ConfigUseInGameLauncherDefaults); the
// built-in table stays as it is and KeyMap_ResetForTests returns to it.
void KeyMap_SetDefaultKey(int id, uint16_t code);

// Packs an SDL key code with modifier bits (kKeyPack_*).
constexpr uint16_t KeyMapPack(SDL_Keycode key, uint16_t mods) {
  return (uint16_t)((key & 0x1ff) | ((key >> 21) & kKeyPack_Scancode) | mods);
}

bool KeyMapHash_Add(uint16_t code, uint16_t cmd);
int FindCmdForSdlKey(SDL_Keycode key, SDL_Keymod mod);

void GamepadMap_Add(int slot, uint32_t modifiers, uint16_t cmd);
void ParseGamepadArray(int player, char *value, int cmd, int count);
int FindCmdForGamepadButton(int slot, uint32_t held);

void ConfigReloadKeyMap(const char *path);
void ConfigReloadGamepadMap(const char *path);
void ReloadSection(const char *path, const char *header, int section, bool skip_pad_settings);
size_t ConfigDumpKeyMap(char *buf, size_t size);

// The reader's routes into the maps: one [KeyMap] line, one [GamepadMap]
// command line; false when the name is not a command name.
bool KeyMap_HandleIniLine(const char *key, char *value);
bool GamepadMap_HandleIniLine(const char *key, char *value);
// Default fill-in after a file: keys of unnamed commands, pads without lists.
void KeyMap_AddDefaults(void);
void GamepadMap_AddDefaults(void);
// Load items 7 and 8 given as F7/F8 become F11/F12 (state-menu defaults).
void KeyMap_SetStateMenuRemap(bool on);
// Set when a [KeyMap] line used the former volume keys.
bool KeyMap_VolumeKeysMigrated(void);

// Empties both maps and restores the default key table (tests only).
void KeyMap_ResetForTests(void);
