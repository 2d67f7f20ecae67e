// The bindings façade's routes for the other consoles ("psx", "n64", "nes",
// "genesis", "gb", "gbc"): the parts of launcher_binds that reach their
// stores. Called by launcher_binds.cpp only.
#pragma once
#include "launcher/launcher_model.h"

bool lbo_owns(const LauncherModel *m);
// The console's binding file: the path given to launcher_binds_load, else
// the console's default name.
const char *lbo_binding_path(const LauncherModel *m);
void lbo_load(LauncherModel *m);
void lbo_reload_player(LauncherModel *m, int player);
void lbo_set_button(LauncherModel *m, int player, int row, int code);
void lbo_set_pad_button(LauncherModel *m, int player, int row, int kind, int index, int direction);
void lbo_reset_player(LauncherModel *m, int player);
