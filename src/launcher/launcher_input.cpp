/*
 * Keeps up to eight gamepads open in a file-level table, apart from any other opening of the same
 * pads, and answers capture questions about them. launcher_input_poll is the only place that opens
 * pads, and it also closes those no longer reported, so the at-rest and button-mask queries know a
 * pad only after a poll has opened it. Gyroscopes are switched on or off per pad on each poll,
 * depending on `want_motion`. The synth functions push mouse and key events onto SDL's event
 * queue, to be handled like real input.
 */
#include "launcher/launcher_input.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_platform.h"

namespace {
// One table slot: a null `pad` marks the slot free, and `sensor_on` records that this code
// switched the gyro on, so only that gyro is switched off again.
struct OpenPad {
  uint32_t id;
  SDL_Gamepad *pad;
  int32_t sensor_on;
};
OpenPad s_open[8];

// Turns off a gyro this code enabled before closing, then zeroes the whole slot so it reads as
// free.
void ClosePad(OpenPad &slot) {
  if (slot.pad) {
    if (slot.sensor_on)
      SDL_SetGamepadSensorEnabled(slot.pad, SDL_SENSOR_GYRO, false);
    SDL_CloseGamepad(slot.pad);
  }
  slot = OpenPad{};
}

// Only slots with an open handle match, so a zeroed free slot never matches id 0.
OpenPad *FindSlot(uint32_t id) {
  for (OpenPad &slot : s_open)
    if (slot.pad && slot.id == id)
      return &slot;
  return nullptr;
}
}  // namespace

int launcher_input_poll(LauncherGamepadInfo *pads, int capacity, int want_motion) {
  if (!pads || capacity < 1)
    return 0;
  // Capped at the table's eight slots; the entries to be reported are zeroed, so gyro fields stay
  // 0 unless a reading succeeds.
  int n = capacity < 8 ? capacity : 8;
  memset(pads, 0, sizeof(*pads) * (size_t)n);
  int listed = 0;
  SDL_JoystickID *ids = SDL_GetGamepads(&listed);
  // With no pads listed, every open pad is closed and 0 is returned.
  if (!ids || listed <= 0) {
    SDL_free(ids);
    for (OpenPad &slot : s_open)
      ClosePad(slot);
    return 0;
  }
  // Only the first `filled` ids are reported, opened or kept.
  int filled = listed < n ? listed : n;
  for (int i = 0; i < filled; i++) {
    LauncherGamepadInfo &e = pads[i];
    e.instance_id = ids[i];
    const char *name = SDL_GetGamepadNameForID(ids[i]);
    snprintf(e.name, sizeof(e.name), "%s", name ? name : "Gamepad");
    SDL_GUIDToString(SDL_GetGamepadGUIDForID(ids[i]), e.guid, (int)sizeof(e.guid));
    OpenPad *slot = FindSlot(ids[i]);
    // A new id takes the first free slot.
    if (!slot) {
      for (OpenPad &s : s_open)
        if (!s.pad) {
          slot = &s;
          break;
        }
      if (!slot)
        continue;  // every slot holds another pad: listed, not opened
      // If the open fails, the slot keeps a null handle and stays free, but the entry is still
      // reported.
      slot->pad = SDL_OpenGamepad(ids[i]);
      slot->id = ids[i];
      slot->sensor_on = 0;
      if (slot->pad) {
        char *mapping = SDL_GetGamepadMapping(slot->pad);
        fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", (unsigned)ids[i],
                e.name[0] ? e.name : "Gamepad", e.guid[0] ? e.guid : "unknown", mapping ? mapping : "");
        SDL_free(mapping);
      }
    }
    // The gyro is enabled once per pad and read every poll; only the third component (v[2]) is
    // reported, and `gyro_valid` is set only when the read succeeds.
    if (want_motion) {
      if (slot->pad && !slot->sensor_on && SDL_GamepadHasSensor(slot->pad, SDL_SENSOR_GYRO) &&
          SDL_SetGamepadSensorEnabled(slot->pad, SDL_SENSOR_GYRO, true))
        slot->sensor_on = 1;
      float v[3];
      if (slot->pad && slot->sensor_on && SDL_GetGamepadSensorData(slot->pad, SDL_SENSOR_GYRO, v, 3)) {
        e.gyro_valid = 1;
        e.gyro_reading = v[2];
      }
    } else if (slot->pad && slot->sensor_on) {
      SDL_SetGamepadSensorEnabled(slot->pad, SDL_SENSOR_GYRO, false);
      slot->sensor_on = 0;
    }
  }
  SDL_free(ids);
  // Pads missing from the reported entries are closed, including listed ones beyond `filled`, so a
  // small `capacity` keeps fewer pads open.
  for (OpenPad &slot : s_open) {
    if (!slot.pad)
      continue;
    bool kept = false;
    for (int i = 0; i < filled && !kept; i++)
      kept = pads[i].instance_id == slot.id;
    if (!kept)
      ClosePad(slot);
  }
  return filled;
}

int launcher_input_gamepad_at_rest(uint32_t instance_id) {
  OpenPad *slot = FindSlot(instance_id);
  if (!slot)
    return 1;
  // Buttons 0..25 and axes 0..5 are checked; an axis counts as held beyond ±7999 of SDL's ±32767
  // range.
  for (int b = 0; b < 26; b++)
    if (SDL_GetGamepadButton(slot->pad, (SDL_GamepadButton)b))
      return 0;
  for (int a = 0; a < 6; a++) {
    int v = SDL_GetGamepadAxis(slot->pad, (SDL_GamepadAxis)a);
    if (v < -7999 || v > 7999)
      return 0;
  }
  return 1;
}

uint32_t launcher_input_gamepad_button_mask(uint32_t instance_id) {
  OpenPad *slot = FindSlot(instance_id);
  if (!slot)
    return 0;
  uint32_t mask = 0;
  for (int b = 0; b < 26; b++)
    if (SDL_GetGamepadButton(slot->pad, (SDL_GamepadButton)b))
      mask |= 1u << b;
  return mask;
}

void launcher_input_shutdown(void) {
  for (OpenPad &slot : s_open)
    if (slot.pad)
      ClosePad(slot);
}

void synth_click(LauncherPlatform *platform, float x, float y) { synth_click_button(platform, x, y, SDL_BUTTON_LEFT); }

// The real pointer is warped first, then motion, button-down and button-up events are queued in
// that order; without a window the events carry window id 0.
void synth_click_button(LauncherPlatform *platform, float x, float y, int button) {
  SDL_Window *win = platform ? platform->window : nullptr;
  SDL_WindowID wid = win ? SDL_GetWindowID(win) : 0;
  if (win)
    SDL_WarpMouseInWindow(win, x, y);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_EVENT_MOUSE_MOTION;
  e.motion.windowID = wid;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
  SDL_zero(e);
  e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  e.button.windowID = wid;
  e.button.button = (Uint8)button;
  e.button.down = true;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
  // The release reuses the press event, so its position, button and click count match.
  e.type = SDL_EVENT_MOUSE_BUTTON_UP;
  e.button.down = false;
  SDL_PushEvent(&e);
}

void synth_key(SDL_Keycode key) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_EVENT_KEY_DOWN;
  // The scancode is looked up from the key, so handlers that read either field see the press.
  e.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
  e.key.key = key;
  e.key.down = true;
  SDL_PushEvent(&e);
  e.type = SDL_EVENT_KEY_UP;
  e.key.down = false;
  SDL_PushEvent(&e);
}
