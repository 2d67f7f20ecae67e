// The bindings façade: one set of `launcher_binds_` operations through which
// the controller pages change bindings without knowing where they live. It
// routes by the console profile's key; this edition serves the "snes" route
// (keyboard in "keybinds.ini", gamepad order and per-pad profiles in
// "config.ini"), "gba" and the default route. Players count from 1. Nothing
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
// The whole file with a terminating NUL (free with free()), or null.
char *read_whole(const char *path, size_t *out_size);
// The "config.ini" the façade uses.
const char *launcher_binds_config_path(void);
