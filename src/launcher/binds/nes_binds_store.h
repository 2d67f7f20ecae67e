// NES bindings in the NES runtime's "keybinds.ini": keyboard keys of up to
// four players, the light-gun (Zapper) options and twelve keys of an optional
// 3D camera. A missing file is created whole with the defaults (gamepad
// sections included, which only the runtime reads); later changes go through
// the single-key writer so the rest of the file stays. UI thread only.
#pragma once
#include <cstdint>

void plx_nes_binds_init(const char *path);
uint32_t plx_nes_binds_get(const char *path, int player, int key);
void plx_nes_binds_set(const char *path, int player, int key, uint32_t code);
void plx_nes_binds_reset(const char *path, int player);
void plx_nes_zapper_get(const char *path, int *mouse, int *crosshair);
// Stores both flags and writes them; does not load the store.
void plx_nes_zapper_set(const char *path, int mouse, int crosshair);
uint32_t plx_nes_camera_bind_get(const char *path, int camera_key);
void plx_nes_camera_bind_set(const char *path, int camera_key, uint32_t code);
void plx_nes_camera_bind_reset(const char *path);
void plx_nes_binds_reset_for_tests(void);
