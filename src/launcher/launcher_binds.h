// The bindings façade: one set of `launcher_binds_` operations through which
// the controller pages change bindings without knowing where they live. It
// routes by the console profile's key: "snes" (keyboard in "keybinds.ini",
// gamepad order and per-pad profiles in "config.ini"), "gba", the default
// route, and the other consoles' stores ("psx", "n64", "nes", "genesis",
// "gb", "gbc"; see launcher/binds). Players count from 1. Nothing
// reports failure: a call that does not fit the console, player or row does
// nothing. UI thread only.
#pragma once
#include <cstddef>

#include "launcher/launcher_gamepad_info.h"
#include "launcher/launcher_model.h"

void launcher_binds_load(LauncherModel *m, const char *config_path, const char *keybinds_path);
void launcher_binds_refresh(LauncherModel *m);
void launcher_binds_set_button(LauncherModel *m, int player, int row, int code);
void launcher_binds_set_pad_button(LauncherModel *m, int player, int row, int kind, int index, int direction);
void launcher_binds_reset_player(LauncherModel *m, int player);
void launcher_binds_set_hotkey(LauncherModel *m, int hotkey, int key_code, int modifiers);
// Two-slot keyboard bindings: "psx" (players 1-8, rows 0-23), "gb"/"gbc"
// (player 1, rows 0-7).
void launcher_binds_set_button_slot(LauncherModel *m, int player, int row, int slot, int code);
// One binding of "input.cfg" ("n64"): slot 0 or 1 of the keyboard device for
// kind 1, else of the pad device.
void launcher_binds_set_field(LauncherModel *m, int player, int row, int slot, int kind, int value);

// NES camera keys and light gun.
void launcher_binds_refresh_camera(LauncherModel *m);
void launcher_binds_set_camera(LauncherModel *m, int camera_key, int code);
void launcher_binds_reset_camera(LauncherModel *m);
void launcher_binds_set_zapper(int mouse, int crosshair);

// PlayStation pads and their profiles in "input.ini" ("psx" only).
void launcher_binds_hydrate_psx_pad_names(LauncherModel *m);
void launcher_binds_sync_psx_pad_sources(LauncherModel *m, const LauncherGamepadInfo *pads, int count);
void launcher_binds_apply_psx_pad_profile(LauncherModel *m, int player_index);
void launcher_binds_save_psx_gamepad(LauncherModel *m, int player);
void launcher_binds_save_psx_keyboard(LauncherModel *m, int player);
void launcher_binds_rename_psx_gamepad(LauncherModel *m, int player, const char *name);
void launcher_binds_delete_psx_gamepad(LauncherModel *m, int player);
void launcher_binds_prepare_psx_launch(LauncherModel *m, const LauncherGamepadInfo *pads, int count);
int launcher_binds_psx_known_count(void);
int launcher_binds_psx_known_at(int index, char *guid_out, size_t guid_size, char *name_out, size_t name_size);
int launcher_binds_psx_name_is_custom(const char *guid);
int psx_guid_claimed_by_other(const LauncherModel *m, int player_index, const char *guid);

// N64 pad profiles ("n64" only).
void launcher_binds_save_n64_gamepad(LauncherModel *m, int player);
void launcher_binds_rename_n64_gamepad(LauncherModel *m, int player, const char *name);
void launcher_binds_delete_n64_gamepad(LauncherModel *m, int player);

// The keyboard label of a code: "(unbound)", "Mouse1".."Mouse5" or SDL's name.
const char *launcher_binds_scancode_label(int code);

// Super Nintendo pad profiles in "config.ini" (player 1 or 2).
void launcher_binds_apply_snes_pad_profile(LauncherModel *m, int player);
void launcher_binds_save_snes_gamepad(LauncherModel *m, int player);
void launcher_binds_rename_snes_gamepad(LauncherModel *m, int player, const char *name);
void launcher_binds_delete_snes_gamepad(LauncherModel *m, int player);
void launcher_binds_hydrate_snes_pad_names(LauncherModel *m, const LauncherGamepadInfo *pads, int count);
int launcher_binds_snes_profile_exists(LauncherModel *m, int player);

// Helpers of the "config.ini" side, shared with the façade.
int snes_profile_get(const char *guid, const char *key, char *out, size_t size);
void snes_gamepad_read_config_order(int which, char tokens[12][48]);
void snes_gamepad_read_controls(int which, char tokens[12][48]);
void snes_gamepad_write_config_order(int which, char tokens[12][48]);
void snes_gamepad_reset_player(int which);
void snes_gamepad_label(const char *token, char out[32]);
bool token_eq(const char *a, const char *b);
// The "config.ini" the façade uses.
const char *launcher_binds_config_path(void);
