// PlayStation keyboard bindings ("keybinds.ini" of the PlayStation path):
// five players, twenty-four DualShock inputs, two keys each. The game's own
// runtime reads and may regenerate the same file. Every change rewrites the
// whole file through a temporary file and rename. UI thread only.
#pragma once
#include <cstdint>

enum { kPsxKbPlayers = 5, kPsxKbInputs = 24 };

void plx_psx_binds_init(const char *path);
uint32_t plx_psx_binds_get(const char *path, int player, int input);
// Slot 1 reads the second key, any other slot the first.
uint32_t plx_psx_binds_get_slot(const char *path, int player, int input, int slot);
void plx_psx_binds_set(const char *path, int player, int input, uint32_t code);
void plx_psx_binds_set_slot(const char *path, int player, int input, int slot, uint32_t code);
void plx_psx_binds_save(const char *path);
void plx_psx_binds_reset(const char *path, int player);
// A key name of the file as a code: SDL names, a few short aliases and
// "Mouse1".."Mouse5" (513..517); 0 for anything else.
uint32_t psx_kb_name_to_scancode(const char *name);
void plx_psx_binds_reset_for_tests(void);
