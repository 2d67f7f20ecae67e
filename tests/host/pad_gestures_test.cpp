// Pad gestures: configuration texts as a table, and the one-fire-per-
// completion edge over the host's pad word and the first gamepad's buttons.
#include <gtest/gtest.h>

#include <string>

#include "host/gamepads.h"
#include "host/pad_gestures.h"

namespace {

TEST(PadGesture, ConfigureTable) {
  struct {
    const char *text;
    uint16_t pad;
    uint32_t extra;
    bool configured;
    const char *message;
  } cases[] = {
      {"", 0x4, 0x100, true, ""},
      {"Select+R3", 0x4, 0x100, true, ""},
      {"Back+R3", 0x4, 0x100, true, ""},
      {"  start + a ", 0x108, 0, true, ""},
      {"L3+R3 please", 0, 0x180, true, ""},
      {"none", 0, 0, false, "[rewind] pad gesture disabled ([Controller] RewindGesture = none)\n"},
      {"NoNe", 0, 0, false, "[rewind] pad gesture disabled ([Controller] RewindGesture = none)\n"},
      {"Start", 0x4, 0x100, true, "[rewind] \"start\" is not a usable gesture; using Select+R3\n"},
      {"select+r+jump", 0x4, 0x100, true,
       "[rewind] unknown button \"jump\" in [Controller] RewindGesture\n"
       "[rewind] \"select+r+jump\" is not a usable gesture; using Select+R3\n"},
      {"+++", 0x4, 0x100, true, "[rewind] \"+++\" is not a usable gesture; using Select+R3\n"},
  };
  for (auto c : cases) {
    // Every field starts non-zero, so the checks show configure writes both masks and the
    // configured flag and clears was_held.
    PadGesture g = {0xFFFF, 0xFFFF, 1, 1};
    // Stderr is compared whole: a case passes only if it prints exactly its message, and most
    // print nothing.
    testing::internal::CaptureStderr();
    PadGestureConfigure(&g, c.text, "Select+R3", "rewind", "RewindGesture");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.pad_mask, c.pad) << c.text;
    EXPECT_EQ(g.extra_mask, c.extra) << c.text;
    EXPECT_EQ(g.configured != 0, c.configured) << c.text;
    EXPECT_EQ(g.was_held, 0) << c.text;
    EXPECT_EQ(err, c.message) << c.text;
  }
}

// The pad word that the hook set at the start of the next test returns, changed before each step.
uint32_t s_word;

TEST(PadGesture, FiresOncePerCompletion) {
  // Replaces the pad-word hook for this test and clears it at the end so later tests do not read
  // s_word.
  g_gesture_pad_word = [] { return s_word; };
  // Empties the gamepad slots so g_gamepad[0].held is the only gamepad input seen.
  GamepadsClearSlots();
  PadGesture g;
  testing::internal::CaptureStderr();
  PadGestureConfigure(&g, "", "Select+R3", "rewind", "RewindGesture");
  testing::internal::GetCapturedStderr();
  // A gesture fires once, on the step its last button comes down. Holding it, or adding another
  // pad bit (0x804), does not fire again. Releasing either part and pressing it again fires again,
  // even with another raw bit held (0x110).
  struct { uint32_t word, raw; bool fires; } steps[] = {
      {0x4, 0, false},     {0x4, 0x100, true},  {0x4, 0x100, false}, {0x804, 0x100, false},
      {0x0, 0x100, false}, {0x4, 0x100, true},  {0x4, 0x000, false}, {0x4, 0x110, true},
  };
  for (auto s : steps) {
    s_word = s.word;
    g_gamepad[0].held = s.raw;
    EXPECT_EQ(PadGesturePressed(&g), s.fires) << std::hex << s.word << " " << s.raw;
  }
  // A zeroed gesture never fires, even with the last step's buttons still held.
  PadGesture off = {};
  EXPECT_FALSE(PadGesturePressed(&off));
  GamepadsClearSlots();
  g_gesture_pad_word = nullptr;
}

}  // namespace
