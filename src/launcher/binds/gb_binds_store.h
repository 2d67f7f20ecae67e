// Game Boy keyboard bindings in the runtime's "runtime_prefs.ini": one
// player, eight buttons (up, down, left, right, a, b, start, select), two
// keys each. A key serves one binding only. Only the sixteen keyboard lines
// are rewritten; the runtime's other lines stay. UI thread only.
#pragma once
#include <cstdint>

void plx_gb_binds_init(const char *path);
uint32_t plx_gb_binds_get_slot(const char *path, int button, int slot);
uint32_t plx_gb_binds_get(const char *path, int button);
// Non-zero (and nothing changed) for a button above 7, a slot above 1 or a
// code from 512 up.
int plx_gb_binds_set_slot(const char *path, int button, int slot, uint32_t code);
int plx_gb_binds_set(const char *path, int button, uint32_t code);
void plx_gb_binds_reset(const char *path);
// Unloaded, defaults back (tests only).
void plx_gb_binds_reset_for_tests(void);
