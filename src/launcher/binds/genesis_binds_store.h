// Genesis bindings in the player sections ("[input.p1]" to "[input.p4]") of
// the Genesis runtime's "settings.ini": a key and a pad binding for each of
// twelve buttons. Only the changed player's section is rewritten; every other
// line belongs to the runtime and stays. UI thread only.
#pragma once
#include <cstddef>
#include <cstdint>

void plx_genesis_binds_init(const char *path);
uint32_t plx_genesis_binds_get_key(const char *path, int player, int button);
// kind 0 none, 1 button, 2 axis; returns the direction.
int plx_genesis_binds_get_pad(const char *path, int player, int button, int *kind, int *index, int *direction);
void plx_genesis_binds_set_key(const char *path, int player, int button, uint32_t code);
void plx_genesis_binds_set_pad(const char *path, int player, int button, int kind, int index, int direction);
void plx_genesis_binds_reset(const char *path, int player);
int gen_button_by_name(const char *name);
void genesis_pad_label(int kind, int index, int direction, char out[32]);
void plx_genesis_binds_reset_for_tests(void);
