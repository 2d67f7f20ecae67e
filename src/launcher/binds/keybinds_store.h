// The launcher's store of "keybinds.ini": two players, sixteen buttons each,
// one SDL scancode per button. Loaded once, created with the default keys
// when missing, saved whole after each change. UI thread only.
#pragma once
#include <cstdint>

enum { kPallixKeybindsButtons = 16 };

int pallix_keybinds_init(const char *folder_hint);
const uint32_t (*pallix_keybinds_get(void))[kPallixKeybindsButtons];
int pallix_keybinds_button_count(void);
const char *pallix_keybinds_button_name(int button);
uint32_t pallix_keybinds_get_button(int player, int button);
void pallix_keybinds_set_button(int player, int button, uint32_t code);
void pallix_keybinds_reset_player(int player);
int pallix_keybinds_save(void);
uint16_t pallix_keybinds_read_player(const bool *keyboard_state, int player);
// The chosen path ("" before pallix_keybinds_init).
const char *pallix_keybinds_path(void);
// Back to the defaults and no path (tests only).
void pallix_keybinds_reset_for_tests(void);
