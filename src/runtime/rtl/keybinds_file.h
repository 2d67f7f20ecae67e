// The players' keyboard keys: "keybinds.ini" beside the executable, one
// section per player, one SDL key name per console button. Read at start-up
// (and when settings change), written with comments when missing, and turned
// into each player's pad word every frame.
#pragma once
#include <cstdint>

// keybinds_scancode_from_name and the file's text layer.
#include "runtime/rtl/keybinds_ini.h"

enum { kKeybindsButtons = 12 };

// Chooses the file beside `exe_path` (or "keybinds.ini" in the working
// folder), resets both players to the defaults, then reads the file or
// writes the default one. 0 when it can be neither read nor created.
int keybinds_init(const char *exe_path);
// Writes the whole file with the current keys; 0 when it cannot be written.
int keybinds_save(void);
// Player 1's twelve scancodes, then player 2's.
const uint32_t *keybinds_get(void);
int keybinds_button_count(void);
const char *keybinds_button_name(int index);
// Player 2 is the second player; any other number the first.
uint32_t keybinds_get_button(int player, int index);
void keybinds_set_button(int player, int index, uint32_t scancode);
void keybinds_reset_player(int player);
// Pad word in the console's serial order (B bit 0 ... R bit 11) from a
// keyboard state array indexed by scancode.
uint16_t keybinds_read_player_runner(const bool *keyboard_state, int player);
// The same buttons in reverse bit order (R bit 0 ... B bit 11).
uint16_t keybinds_read_player(const bool *keyboard_state, int player);
// The path in use ("" before keybinds_init).
const char *keybinds_path(void);
