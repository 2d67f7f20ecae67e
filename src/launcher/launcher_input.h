// The launcher's own table of open gamepads (apart from the game's), the
// at-rest and held-button questions of binding capture, and synthetic mouse
// and keyboard events for the scripted test driver.
#pragma once
#include <SDL3/SDL.h>

#include <cstdint>

#include "launcher/launcher_gamepad_info.h"

struct LauncherPlatform;

// Lists up to min(capacity, 8) connected pads, opens new ones, closes those
// no longer listed; with `want_motion` switches gyroscopes on and reads them.
int launcher_input_poll(LauncherGamepadInfo *pads, int capacity, int want_motion);
// Nothing held: no button, every stick and trigger within -7999..7999. An id
// without an open pad counts as at rest.
int launcher_input_gamepad_at_rest(uint32_t instance_id);
// Bit b set while button b (0..25) is held; 0 for an id without an open pad.
uint32_t launcher_input_gamepad_button_mask(uint32_t instance_id);
void launcher_input_shutdown(void);

// One left click at window coordinates; one key press and release.
void synth_click(LauncherPlatform *platform, float x, float y);
// The same with another mouse button (SDL_BUTTON_RIGHT for a context menu).
void synth_click_button(LauncherPlatform *platform, float x, float y, int button);
void synth_key(SDL_Keycode key);
