// Pad gestures: button combinations held on a gamepad that open the host's
// overlays (rewind, the in-game launcher), configured from [Controller]
// keys; and the rewind view's keyboard handler. Main thread only.
#pragma once
#include <cstdint>

struct PadGesture {
  uint16_t pad_mask;    // console pad-word bits that must be held
  uint32_t extra_mask;  // host pad buttons without a console twin (L3 0x80, R3 0x100)
  uint8_t configured;
  uint8_t was_held;
};

extern PadGesture g_rewind_gesture;
extern PadGesture g_launcher_gesture;

// The player-1 pad word of gamepads and keyboard together; the host sets it
// at start-up (null: nothing held).
extern uint32_t (*g_gesture_pad_word)(void);

void PadGestureConfigure(PadGesture *g, const char *text, const char *default_text, const char *name,
                         const char *key);
int PadGestureParse(const char *lowered, PadGesture *g, const char *name, const char *key);
bool PadGesturePressed(PadGesture *g);
// The rewind view's key handler (for the overlay event pump).
void RewindKeyDown(int key, bool repeat);
