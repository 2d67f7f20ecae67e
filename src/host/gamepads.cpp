/*
 * Maps up to two input devices onto two player slots and turns their events into commands. Devices
 * arrive through OpenAllGamepads at start-up or through ADDED events. OpenOneGamepad and
 * OpenOneJoystick seat each device by its SDL player index or in the first free enabled slot. Each
 * slot records its device id, its held bits and the command each bit was pressed as.
 * HandleDeviceEvent routes events by device id; button_event looks the command up on press and
 * replays the stored one on release. Stick positions become direction bits that callers poll
 * through GamepadStickBits.
 */
#include "host/gamepads.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/config.h"
#include "host/key_map.h"

GamepadSlot g_gamepad[2];
GamepadOutput g_gamepad_output;
bool g_overlay_modal;

const uint8_t kSegmentToButtons[8] = {0x10, 0x90, 0x80, 0xA0, 0x20, 0x60, 0x40, 0x50};

namespace {

struct GamepadsState {
  // While nonzero, must_close makes every other newly opened device close again, so only the
  // self-test pad can take a slot.
  SDL_JoystickID selftest_pad;
};
GamepadsState s_pads;

int slot_of(SDL_JoystickID id) {
  for (int i = 0; i < 2; i++)
    if (g_gamepad[i].joystick_id != 0 && g_gamepad[i].joystick_id == id) return i;
  return -1;
}

bool player_enabled(int slot) {
  return slot == 0 ? g_config.enable_gamepad1 != 0 : g_config.enable_gamepad2 != 0;
}

// First enabled empty slot, or -1.
int free_slot(void) {
  if (g_config.enable_gamepad1 && g_gamepad[0].joystick_id == 0) return 0;
  if (g_config.enable_gamepad2 && g_gamepad[1].joystick_id == 0) return 1;
  return -1;
}

void take_slot(int slot, SDL_JoystickID id) {
  GamepadSlot &s = g_gamepad[slot];
  // Zeroing clears the held bits, stored commands, stick axes and stick bits, so a new device
  // starts with nothing held.
  memset(&s, 0, sizeof s);
  s.player = (uint8_t)slot;
  s.joystick_id = id;
}

void empty_slot(int slot) {
  memset(&g_gamepad[slot], 0, sizeof g_gamepad[slot]);
}

// Whether a newly opened device must be closed again: it already plays, or
// the self-test pad owns the controls.
bool must_close(SDL_JoystickID id) {
  if (slot_of(id) >= 0) return true;
  return s_pads.selftest_pad != 0 && id != s_pads.selftest_pad;
}

void run_command(int command, bool pressed) {
  // Zero or a negative value means no command is bound, and nothing is sent.
  if (command <= 0) return;
  // Pad commands pass through even while an overlay is up; g_overlay_modal drops only host
  // commands.
  if (command <= kKeys_ControlsP2_Last) {
    if (g_gamepad_output.pad_command) g_gamepad_output.pad_command(command, pressed);
    return;
  }
  if (g_overlay_modal) return;
  if (g_gamepad_output.host_command) g_gamepad_output.host_command(command, pressed);
}

void button_event(int slot, int button, bool pressed) {
  GamepadSlot &s = g_gamepad[slot];
  uint32_t bit = 1u << button;
  // A press of a bit already held, or a release of one not held, is ignored, so each bit toggles
  // once per real change.
  if (((s.held & bit) != 0) == pressed) return;
  s.held ^= bit;
  int command;
  if (pressed) {
    // The lookup key joins player and button (player 1, button 3 gives kPadButtonsPerPlayer + 3),
    // and the held mask passed already includes this button.
    command = FindCmdForGamepadButton(s.player * kPadButtonsPerPlayer + button, s.held);
    s.commands[button] = (uint16_t)command;
  } else {
    // A release replays the command saved at press time, so a change to the other held buttons in
    // between cannot release a different command.
    command = s.commands[button];
  }
  run_command(command, pressed);
}

void update_stick(GamepadSlot &s) {
  int x = s.stick_x, y = s.stick_y;
  int dz = ConfigGamepadDeadzone(s.player);
  // The squares are taken in 64 bits because two axes at -32768 sum to 2^31, past int range. The
  // dead zone is circular: (3000, 4000) has length 5000, so a dead zone of 6000 gives no bits.
  if ((int64_t)x * x + (int64_t)y * y >= (int64_t)dz * dz && (x || y))
    s.stick_bits = kSegmentToButtons[GamepadStickSector(x, y)];
  else
    s.stick_bits = 0;
}

}  // namespace

int GamepadStickSector(int x, int y) {
  // A cheap monotonic stand-in for the angle: v runs 0 (right), 1 (down),
  // 2 (left), 3 (up) to 4, in single precision.
  float fx = (float)x, fy = (float)y;
  float k = fabsf(0.596227f * fx * fy);
  // Within a quadrant t runs from 0 on the x axis to 1 on the y axis; the tiny constant keeps the
  // divisor above zero.
  float t = (fy * fy + k) / (fx * fx + k + fy * fy + k + 0.000001f);
  float v = t;
  // Negating for mixed signs and then offsetting gives each quadrant its own unit of v: down-right
  // 0-1, down-left 1-2, up-left 2-3, up-right 3-4.
  if ((x < 0) != (y < 0)) v = -v;
  if (x < 0) v += 2;
  else if (y < 0) v += 4;
  // v * 64 spans 0-256, and adding 80 before dividing by 32 centres the sectors. Stick right: v =
  // 0 gives 80 / 32 = 2. Stick down: v = 1 gives 144 / 32 = 4.
  return (((int)(v * 64 + 0.5f)) + 80) / 32 % 8;
}

void GamepadsClearSlots(void) {
  empty_slot(0);
  empty_slot(1);
}

void OpenAllGamepads(void) {
  int count = 0;
  // The list from SDL_GetJoysticks is freed with SDL_free below; the loop guards against a null
  // list.
  SDL_JoystickID *ids = SDL_GetJoysticks(&count);
  printf("[Gamepad] SDL reports %d joystick(s). enable_gamepad=[%d,%d]\n", count, g_config.enable_gamepad1,
         g_config.enable_gamepad2);
  for (int i = 0; ids && i < count; i++) {
    const char *name = SDL_GetJoystickNameForID(ids[i]);
    printf("[Gamepad]   #%d name=%s is_game_controller=%d\n", i, name ? name : "(null)",
           SDL_IsGamepad(ids[i]) ? 1 : 0);
    OpenOneGamepad(ids[i]);
  }
  if (count == 0)
    printf("[Gamepad] No joysticks detected. Plug the controller in before starting the game, or check that "
           "the system lists it under /dev/input.\n");
  SDL_free(ids);
  fflush(stdout);
}

void OpenOneGamepad(SDL_JoystickID id) {
  if (!SDL_IsGamepad(id)) {
    OpenOneJoystick(id);
    return;
  }
  SDL_Gamepad *pad = SDL_OpenGamepad(id);
  if (!pad) {
    fprintf(stderr, "Could not open gamepad %d: %s\n", (int)id, SDL_GetError());
    return;
  }
  if (must_close(id)) {
    SDL_CloseGamepad(pad);
    return;
  }
  // The self-test pad always takes player 1's slot. Other gamepads keep SDL's player index when it
  // is 0 or 1 and that player is enabled; otherwise they take the first free enabled slot.
  int index = id == s_pads.selftest_pad ? 0 : SDL_GetGamepadPlayerIndex(pad);
  int slot = (index == 0 || index == 1) && player_enabled(index) ? index : free_slot();
  const char *name = SDL_GetGamepadName(pad);
  // When no slot was found, slot is -1 and the message prints player 0.
  printf("Found controller '%s' assigning to player %d\n", name ? name : "(null)", slot + 1);
  fflush(stdout);
  // A device without a slot stays open: it may take one when a player frees.
  if (slot < 0) return;
  take_slot(slot, id);
}

void OpenOneJoystick(SDL_JoystickID id) {
  if (SDL_IsGamepad(id)) return;
  SDL_Joystick *joy = SDL_OpenJoystick(id);
  if (!joy) {
    fprintf(stderr, "Could not open raw joystick %d: %s\n", (int)id, SDL_GetError());
    return;
  }
  // Unlike a gamepad, a raw joystick that gets no slot is closed at once.
  int slot = must_close(id) ? -1 : free_slot();
  if (slot < 0) {
    SDL_CloseJoystick(joy);
    return;
  }
  take_slot(slot, id);
  g_gamepad[slot].joystick = joy;
  // raw makes removal close the stored SDL_Joystick, and joystick axis and button events are
  // accepted only for raw slots.
  g_gamepad[slot].raw = 1;
  const char *name = SDL_GetJoystickName(joy);
  printf("Found unmapped raw joystick '%s' assigning to player %d\n", name ? name : "(null)", slot + 1);
  fflush(stdout);
}

void HandleGamepadAxisInput(int slot, int axis, int value) {
  GamepadSlot &s = g_gamepad[slot];
  if (axis == SDL_GAMEPAD_AXIS_LEFTX || axis == SDL_GAMEPAD_AXIS_LEFTY) {
    if (axis == SDL_GAMEPAD_AXIS_LEFTX)
      s.stick_x = (int16_t)value;
    else
      s.stick_y = (int16_t)value;
    update_stick(s);
  } else if (axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) {
    // Triggers use held bits 15 and 16, above SDL's button numbers, so they go through the same
    // command lookup as buttons.
    int bit = axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER ? kGamepadLeftTriggerBit : kGamepadRightTriggerBit;
    // Between the two marks a trigger keeps its state, so a finger resting
    // half-way does not chatter.
    if (value >= 16000)
      button_event(slot, bit, true);
    else if (value < 12000)
      button_event(slot, bit, false);
  }
}

bool HandleDeviceEvent(const SDL_Event *e) {
  switch (e->type) {
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
      int slot = slot_of(e->jaxis.which);
      if (slot >= 0 && g_gamepad[slot].raw) HandleGamepadAxisInput(slot, e->jaxis.axis, e->jaxis.value);
      // True marks any joystick or gamepad event, whether or not a slot took it; only other event
      // types return false.
      return true;
    }
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_UP: {
      int slot = slot_of(e->jbutton.which);
      // Button numbers from 15 up are dropped, which keeps bits 15 and 16 for the triggers.
      if (slot >= 0 && g_gamepad[slot].raw && e->jbutton.button < 15)
        button_event(slot, e->jbutton.button, e->type == SDL_EVENT_JOYSTICK_BUTTON_DOWN);
      return true;
    }
    case SDL_EVENT_JOYSTICK_ADDED:
      OpenOneJoystick(e->jdevice.which);
      return true;
    case SDL_EVENT_JOYSTICK_REMOVED: {
      int slot = slot_of(e->jdevice.which);
      if (slot >= 0 && g_gamepad[slot].raw) {
        SDL_CloseJoystick(g_gamepad[slot].joystick);
        empty_slot(slot);
      }
      return true;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
      int slot = slot_of(e->gaxis.which);
      if (slot >= 0) HandleGamepadAxisInput(slot, e->gaxis.axis, e->gaxis.value);
      return true;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP: {
      int slot = slot_of(e->gbutton.which);
      if (slot >= 0 && e->gbutton.button < 15)
        button_event(slot, e->gbutton.button, e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN);
      return true;
    }
    case SDL_EVENT_GAMEPAD_ADDED:
      OpenOneGamepad(e->gdevice.which);
      return true;
    case SDL_EVENT_GAMEPAD_REMOVED: {
      int slot = slot_of(e->gdevice.which);
      if (slot >= 0) {
        // The slot stores no SDL_Gamepad pointer, so the pad is found again by its id before
        // closing.
        if (SDL_Gamepad *pad = SDL_GetGamepadFromID(e->gdevice.which)) SDL_CloseGamepad(pad);
        empty_slot(slot);
      }
      return true;
    }
    default:
      return false;
  }
}

void GamepadsReleaseAll(void) {
  for (int slot = 0; slot < 2; slot++) {
    GamepadSlot &s = g_gamepad[slot];
    for (int b = 0; b < kGamepadHeldBits; b++) {
      if (!(s.held & (1u << b))) continue;
      s.held &= ~(1u << b);
      int command = s.commands[b];
      // Only pad commands and Turbo are sent a release here; other held host commands just lose
      // their bit.
      if (command >= kKeys_Controls && command <= kKeys_ControlsP2_Last) {
        if (g_gamepad_output.pad_command) g_gamepad_output.pad_command(command, false);
      } else if (command == kKeys_Turbo && !g_overlay_modal) {
        if (g_gamepad_output.host_command) g_gamepad_output.host_command(command, false);
      }
    }
    // Zeroing the axes and rerunning update_stick clears the stick's direction bits too.
    s.stick_x = s.stick_y = 0;
    update_stick(s);
  }
}

uint8_t GamepadStickBits(int player) {
  for (int i = 0; i < 2; i++)
    if (g_gamepad[i].joystick_id != 0 && g_gamepad[i].player == player) return g_gamepad[i].stick_bits;
  return 0;
}

void GamepadClearStickBits(int player) {
  for (int i = 0; i < 2; i++)
    if (g_gamepad[i].player == player) g_gamepad[i].stick_bits = 0;
}

uint32_t GamepadHeldButtons(int slot) {
  return slot >= 0 && slot < 2 ? g_gamepad[slot].held : 0;
}

void GamepadsCloseAll(void) {
  for (int i = 0; i < 2; i++) {
    GamepadSlot &s = g_gamepad[i];
    if (s.joystick_id == 0) continue;
    if (s.raw)
      SDL_CloseJoystick(s.joystick);
    else if (SDL_Gamepad *pad = SDL_GetGamepadFromID(s.joystick_id))
      SDL_CloseGamepad(pad);
    empty_slot(i);
  }
}

void GamepadsSetSelftestPad(SDL_JoystickID id) { s_pads.selftest_pad = id; }
SDL_JoystickID GamepadsSelftestPad(void) { return s_pads.selftest_pad; }
