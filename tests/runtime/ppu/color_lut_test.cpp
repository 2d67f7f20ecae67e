// Screen colour tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/ppu/color_lut.h"

// Names must match exactly in lowercase: "CRT", an empty name and a trailing space are rejected,
// as are a null name and a null output; the display names are capitalised, and an unknown kind
// such as 7 is named "Raw".
TEST(ColorLut, NamesAndKinds) {
  struct Case {
    const char *name;
    bool ok;
    int kind;
  } cases[] = {{"raw", true, 0}, {"crt", true, 1}, {"composite", true, 2}, {"trinitron", true, 3},
               {"CRT", false, 0}, {"", false, 0},  {"crt ", false, 0}};
  for (const Case &c : cases) {
    int kind = -1;
    EXPECT_EQ(snes_color_lut_kind_from_name(c.name, &kind), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(kind, c.kind);
    }
  }
  int kind;
  EXPECT_FALSE(snes_color_lut_kind_from_name(nullptr, &kind));
  EXPECT_FALSE(snes_color_lut_kind_from_name("crt", nullptr));
  EXPECT_STREQ(snes_color_lut_kind_name(1), "CRT");
  EXPECT_STREQ(snes_color_lut_kind_name(3), "Trinitron");
  EXPECT_STREQ(snes_color_lut_kind_name(7), "Raw");
}

// For CRT, colour 0 maps to 0x0D0D0D and the full-white BGR555 value 0x7FFF to 0xF6F6F6.
TEST(ColorLut, DisplayKindsMapBlackAndWhite) {
  struct Case {
    int kind;
    uint32_t black, white;
  } cases[] = {{1, 0x0D0D0D, 0xF6F6F6}};
  for (const Case &c : cases) {
    ASSERT_EQ(snes_color_lut_setup_kind(c.kind), 1);
    EXPECT_TRUE(snes_color_lut_active());
    EXPECT_EQ(snes_color_lut_entry(0), c.black) << c.kind;
    EXPECT_EQ(snes_color_lut_entry(0x7FFF), c.white) << c.kind;
  }
  // Every display kind keeps greys grey and orders the primaries.
  for (int kind = 1; kind <= 3; kind++) {
    ASSERT_EQ(snes_color_lut_setup_kind(kind), 1);
    // Channel 16 in all three five-bit fields is a mid grey, so its red and blue output bytes have
    // to be equal.
    uint32_t grey = snes_color_lut_entry(16 | 16 << 5 | 16 << 10);
    EXPECT_EQ(grey >> 16 & 0xFF, grey & 0xFF) << kind;
    // The value 31 is full red in the low five bits; output is 0x00RRGGBB, so red sits in bits 16
    // to 23 and the top byte is zero.
    uint32_t red = snes_color_lut_entry(31);
    EXPECT_GT(red >> 16 & 0xFF, red & 0xFF) << kind;
    EXPECT_EQ(red >> 24, 0u);
  }
  // An unknown kind returns -1 and turns the table off; kind 0 returns 0 and leaves it off.
  EXPECT_EQ(snes_color_lut_setup_kind(9), -1);
  EXPECT_FALSE(snes_color_lut_active());
  EXPECT_EQ(snes_color_lut_setup_kind(0), 0);
  EXPECT_FALSE(snes_color_lut_active());
}

TEST(ColorLut, MapUsesTheTopFiveBitsAndKeepsAlpha) {
  std::vector<uint32_t> frame = {0x12FFFFFF, 0x00000000, 0xAB070707, 0x00F80000};
  std::vector<uint32_t> copy = frame;
  snes_color_lut_setup_kind(0);
  // The raw kind copies pixels unchanged, both in place and into a separate buffer.
  snes_color_lut_map(frame.data(), frame.data(), 4);
  EXPECT_EQ(frame, copy);
  std::vector<uint32_t> out(4, 0);
  snes_color_lut_map(frame.data(), out.data(), 4);
  EXPECT_EQ(out, copy);

  ASSERT_EQ(snes_color_lut_setup_kind(1), 1);
  snes_color_lut_map(frame.data(), out.data(), 4);
  // Each channel's top five bits index the table while the top byte passes through: 0xFF >> 3 = 31
  // gives white with alpha 0x12, and a red byte of 0xF8 gives 31 in red only.
  EXPECT_EQ(out[0], 0x12000000u | snes_color_lut_entry(0x7FFF));
  EXPECT_EQ(out[1], snes_color_lut_entry(0));
  EXPECT_EQ(out[2], 0xAB000000u | snes_color_lut_entry(0));  // 7 >> 3 = 0
  EXPECT_EQ(out[3], snes_color_lut_entry(31));
  snes_color_lut_map(frame.data(), frame.data(), 4);  // in place
  EXPECT_EQ(frame, out);
  snes_color_lut_setup_kind(0);
}

TEST(ColorLut, EnvironmentChoosesTheKind) {
  snes_color_lut_setup_kind(0);
  // CORVANE_SCREEN names are case sensitive too, so "CRT" configures nothing.
  setenv("CORVANE_SCREEN", "CRT", 1);
  EXPECT_FALSE(snes_color_lut_setup());
  EXPECT_FALSE(snes_color_lut_active());
  setenv("CORVANE_SCREEN", "trinitron", 1);
  EXPECT_TRUE(snes_color_lut_setup());
  EXPECT_TRUE(snes_color_lut_active());
  setenv("CORVANE_SCREEN", "raw", 1);
  // "raw" returns false and leaves the trinitron table that was set before still active.
  EXPECT_FALSE(snes_color_lut_setup());
  EXPECT_TRUE(snes_color_lut_active());  // left as it was
  unsetenv("CORVANE_SCREEN");
  snes_color_lut_setup_kind(0);
}
