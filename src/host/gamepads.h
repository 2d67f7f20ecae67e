// Gamepad devices: SDL gamepads and raw joysticks go into two player slots;
// button, trigger and stick events become pad bits or host commands through
// the pad map. Main thread only, from the event loop.
#pragma once
#include <cstdint>

#include <SDL3/SDL_joystick.h>

union SDL_Event;

// Held-bit numbers beyond SDL's gamepad buttons 0-14.
enum { kGamepadLeftTriggerBit = 15, kGamepadRightTriggerBit = 16, kGamepadHeldBits = 17 };

struct GamepadSlot {
  uint32_t held;             // bits 0-14 buttons, 15 and 16 the triggers
  SDL_JoystickID joystick_id;  // 0 when empty
  SDL_Joystick *joystick;    // the raw joystick; null for gamepads
  uint8_t raw;
  uint8_t player;            // 0 or 1
  uint8_t stick_bits;        // Up 0x10, Down 0x20, Left 0x40, Right 0x80
  uint16_t commands[kGamepadHeldBits];  // what each held bit was pressed as
  int16_t stick_x, stick_y;
};
extern GamepadSlot g_gamepad[2];

// Where gamepad presses go: pad commands 1-24 become the two players' pad
// bits, higher ones are host commands. The host fills this at start-up;
// null entries drop those presses.
struct GamepadOutput {
  void (*pad_command)(int command, bool pressed);
  void (*host_command)(int command, bool pressed);
};
extern GamepadOutput g_gamepad_output;

// Set by the overlay loops while one is up: host commands from pads (Turbo
// above all) are dropped then.
extern bool g_overlay_modal;

// Stick sectors from up, clockwise.
extern const uint8_t kSegmentToButtons[8];

void GamepadsClearSlots(void);
void OpenAllGamepads(void);
void OpenOneGamepad(SDL_JoystickID id);
void OpenOneJoystick(SDL_JoystickID id);
bool HandleDeviceEvent(const SDL_Event *event);
void HandleGamepadAxisInput(int slot, int axis, int value);
// Focus lost: both slots let go of everything they hold.
void GamepadsReleaseAll(void);
// Stick direction bits of a player (0 when no slot plays it).
uint8_t GamepadStickBits(int player);
void GamepadClearStickBits(int player);
// Raw held buttons of the first gamepad slot.
uint32_t GamepadHeldButtons(int slot);
// Closes every device and empties both slots.
void GamepadsCloseAll(void);
// The self-test's virtual pad, when one is attached (0: none). While it
// exists no other device takes a slot.
void GamepadsSetSelftestPad(SDL_JoystickID id);
SDL_JoystickID GamepadsSelftestPad(void);
// The stick sector (0 up .. 7 up-left) of an axis pair outside the dead zone.
int GamepadStickSector(int x, int y);
