/*
 * Tests the variant selector overlay. Each test registers variants into selector groups, syncs the
 * selector, then feeds pad states through snes_variant_selector_filter_input with a WRAM buffer
 * whose byte at kAddr decides whether the selector shows. Left and Right move a highlight over the
 * group in selector_order, Up and Down cycle a profile from 1 to 3, A or Start queues one switch
 * that take_switch hands out, and B goes back to the active variant. Drawing tests compare
 * rendered frames with snes_ovl_draw_text references. SetUp and TearDown run both reset calls so
 * registrations and selector state never carry between tests.
 */
#include "runtime/rtl/variant_selector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/rtl/overlay.h"
#include "runtime/rtl/snes_variants.h"

namespace {

// Pad bit masks. They are used both as input and as the expected result of filtering, so a test
// can see exactly which buttons reach the game.
enum : uint16_t {
  kB = 1 << 0, kY = 1 << 1, kSelect = 1 << 2, kStart = 1 << 3, kUp = 1 << 4, kDown = 1 << 5,
  kLeft = 1 << 6, kRight = 1 << 7, kA = 1 << 8, kX = 1 << 9, kL = 1 << 10, kR = 1 << 11,
};

// Every variant here names this WRAM byte and value as its selector screen. Tests write another
// value to wram_[kAddr] to leave that screen.
constexpr uint32_t kAddr = 0x1234;
constexpr uint8_t kValue = 7;

class Selector : public testing::Test {
 protected:
  void SetUp() override {
    snes_variant_reset_for_tests();
    snes_variant_selector_reset();
    // The buffer is 0x20000 bytes. ShowsOnlyOnTheNamedScreen sets the selector address to 0x20000,
    // one past its end, and expects the selector to stay hidden.
    wram_.assign(0x20000, 0);
    wram_[kAddr] = kValue;
  }
  void TearDown() override {
    snes_variant_reset_for_tests();
    snes_variant_selector_reset();
  }
  // The title's group: base (active), then "fast" and "hard" ordered by
  // selector_order (hard registered first with the larger order), and an
  // unusable declared one.
  void three_in_group() {
    // Only the three variants in group "g" form the selector. "other" sits in group "elsewhere"
    // and never appears in the highlight order.
    snes_variant_register_builtin("base", "Base game", "main", "g", 0, 1, kAddr, kValue);
    snes_variant_register_builtin("hard", "Hard", "main", "g", 20, 1, kAddr, kValue);
    snes_variant_register_builtin("fast", "Fast", "main", "g", 10, 1, kAddr, kValue);
    snes_variant_register_builtin("other", "Other", "main", "elsewhere", 5, 1, kAddr, kValue);
    snes_variant_selector_sync();
  }
  // One call stands for one frame: it filters the pad and updates the selector's visibility from
  // the WRAM byte.
  uint16_t filter(uint16_t pad) { return snes_variant_selector_filter_input(pad, wram_.data()); }
  // A press: the button down for one frame and up for the next; returns what
  // the game saw on the press frame.
  uint16_t tap(uint16_t button) {
    // A press takes two frames because a held button does not act again. The release frame lets
    // the next tap register as a new press.
    uint16_t seen = filter(button);
    filter(0);
    return seen;
  }
  std::vector<uint8_t> wram_;
};

TEST_F(Selector, OneVariantInTheGroupNeverShows) {
  snes_variant_register_builtin("base", "Base", "main", "g", 0, 1, kAddr, kValue);
  snes_variant_register_builtin("other", "Other", "main", "elsewhere", 0, 1, kAddr, kValue);
  snes_variant_selector_sync();
  // 0xFFFF sets every bit. With only one variant in its group, all pad values pass unchanged and
  // the selector stays hidden.
  const uint16_t pads[] = {kRight, 0, kA, kLeft | kB, 0xFFFF};
  for (uint16_t pad : pads) {
    EXPECT_EQ(filter(pad), pad);
    EXPECT_FALSE(snes_variant_selector_visible());
  }
}

TEST_F(Selector, ShowsOnlyOnTheNamedScreen) {
  three_in_group();
  filter(0);
  EXPECT_TRUE(snes_variant_selector_visible());
  wram_[kAddr] = kValue + 1;
  filter(0);
  EXPECT_FALSE(snes_variant_selector_visible());
  wram_[kAddr] = kValue;
  // A null WRAM pointer hides the selector even though the byte at kAddr still matches.
  EXPECT_EQ(snes_variant_selector_filter_input(0, nullptr), 0);
  EXPECT_FALSE(snes_variant_selector_visible());

  SnesVariant *base = snes_variant_find("base");
  // This address is one past the end of wram_, so the screen check fails and nothing shows.
  base->decl.selector_wram_addr = 0x20000;
  filter(0);
  EXPECT_FALSE(snes_variant_selector_visible());
  base->decl.selector_wram_addr = kAddr;
  base->decl.selector_wram_enabled = 0;
  filter(0);
  EXPECT_FALSE(snes_variant_selector_visible());
}

TEST_F(Selector, LeftAndRightWrapAroundTheGroup) {
  three_in_group();
  // Group order: base (0), fast (10), hard (20).
  EXPECT_EQ(snes_variant_selector_highlight_index(), 0);
  tap(kRight);
  EXPECT_EQ(snes_variant_selector_highlight_index(), 1);
  tap(kRight);
  EXPECT_EQ(snes_variant_selector_highlight_index(), 2);
  tap(kRight);  // last to first
  EXPECT_EQ(snes_variant_selector_highlight_index(), 0);
  tap(kLeft);   // first to last
  EXPECT_EQ(snes_variant_selector_highlight_index(), 2);
}

TEST_F(Selector, EqualOrdersKeepRegistrationOrder) {
  snes_variant_register_builtin("a", "A", "main", "g", 5, 1, kAddr, kValue);
  snes_variant_register_builtin("b", "B", "main", "g", 5, 1, kAddr, kValue);
  snes_variant_register_builtin("c", "C", "main", "g", 1, 1, kAddr, kValue);
  snes_variant_selector_sync();
  // Sorted by order: c (1), a (5), b (5). Of the equal orders, a was registered first, so it comes
  // before b. The highlight starts on the active variant a, at index 1; one Right moves it to b.
  EXPECT_EQ(snes_variant_selector_highlight_index(), 1);  // c, a, b: a is second
  tap(kRight);
  const SnesVariant *v = nullptr;
  tap(kA);
  ASSERT_EQ(snes_variant_selector_take_switch(&v, nullptr), 1);
  EXPECT_STREQ(v->decl.id, "b");
}

TEST_F(Selector, WhileTheActiveIsHighlightedTheGameSeesItsButtons) {
  three_in_group();
  const uint16_t buttons[] = {kUp, kDown, kA, kStart, kB, kX, kY};
  for (uint16_t b : buttons) EXPECT_EQ(tap(b), b);
  // Right moves away and is withheld; everything but Select, L and R is
  // withheld while another variant is highlighted.
  EXPECT_EQ(filter(kRight), 0);
  // Right is still held from the previous frame, so it does not move the highlight again. Of the
  // held bits, only Select, L and R reach the game.
  EXPECT_EQ(filter(kRight | kSelect | kL | kR | kUp), kSelect | kL | kR);
  filter(0);
  // Left comes back to the active one: held Left stays withheld until
  // released, the other buttons pass again.
  EXPECT_EQ(filter(kLeft), 0);
  EXPECT_EQ(snes_variant_selector_highlight_index(), 0);
  // Left is held since the frame that brought the highlight back, so it is still withheld while Up
  // passes.
  EXPECT_EQ(filter(kLeft | kUp), kUp);
  EXPECT_EQ(filter(0), 0);
  // Off the named screen, Left and Right are the game's again.
  wram_[kAddr] = 0;
  EXPECT_EQ(filter(kLeft), kLeft);
  EXPECT_EQ(snes_variant_selector_highlight_index(), 0);
}

TEST_F(Selector, ProfilesAndTheWayBack) {
  three_in_group();
  tap(kRight);
  EXPECT_EQ(snes_variant_selector_highlight_profile(), 1);
  // Profiles wrap within 1 to 3: Up from 1 gives 3, Down from 3 gives 1, and Down again gives 2.
  tap(kUp);  // 1 wraps to 3
  EXPECT_EQ(snes_variant_selector_highlight_profile(), 3);
  tap(kDown);  // 3 wraps to 1
  EXPECT_EQ(snes_variant_selector_highlight_profile(), 1);
  tap(kDown);
  EXPECT_EQ(snes_variant_selector_highlight_profile(), 2);
  // B returns to the active variant and its profile.
  EXPECT_EQ(filter(kB), 0);
  EXPECT_EQ(snes_variant_selector_highlight_index(), 0);
  EXPECT_EQ(snes_variant_selector_highlight_profile(), 1);
  EXPECT_EQ(filter(kB), 0);  // still held: still withheld
  EXPECT_EQ(filter(0), 0);
  EXPECT_EQ(snes_variant_selector_take_switch(nullptr, nullptr), 0);
}

TEST_F(Selector, ChoosingAVariantHandsOverOneSwitch) {
  three_in_group();
  tap(kRight);
  tap(kDown);
  // Start on "fast" with profile 2 queues one switch. take_switch returns 1 the first time and 0
  // after that.
  EXPECT_EQ(filter(kStart), 0);
  const SnesVariant *v = nullptr;
  int profile = 0;
  ASSERT_EQ(snes_variant_selector_take_switch(&v, &profile), 1);
  EXPECT_STREQ(v->decl.id, "fast");
  EXPECT_EQ(profile, 2);
  EXPECT_EQ(snes_variant_selector_take_switch(&v, &profile), 0);
  filter(0);
  // A sync drops a pending switch.
  tap(kA);
  // A sync clears the pending switch from the A tap and returns the highlight to the active
  // variant.
  snes_variant_selector_sync();
  EXPECT_EQ(snes_variant_selector_take_switch(nullptr, nullptr), 0);
  EXPECT_EQ(snes_variant_selector_highlight_index(), 0);
}

TEST_F(Selector, AnUnusableVariantGivesNoSwitchButKeepsItsButton) {
  snes_variant_register_builtin("base", "Base", "main", "g", 0, 1, kAddr, kValue);
  // The declared variant gets only an id, a group and an order. Choosing it withholds A but yields
  // no switch; once back on the active variant, A passes again.
  SnesVariantDeclaration d;
  memset(&d, 0, sizeof(d));
  snprintf(d.id, sizeof(d.id), "modded");
  snprintf(d.selector_group, sizeof(d.selector_group), "g");
  d.selector_order = 1;
  ASSERT_NE(snes_variant_register_declared(&d), nullptr);
  snes_variant_selector_sync();
  tap(kRight);
  EXPECT_EQ(filter(kA), 0);
  EXPECT_EQ(snes_variant_selector_take_switch(nullptr, nullptr), 0);
  tap(kB);  // back to the active one
  EXPECT_EQ(snes_variant_selector_highlight_index(), 0);
  EXPECT_EQ(filter(kA), kA);
}

// [SECTION] Drawing

int band_rows(const std::vector<uint32_t> &frame, int width, int height, int *first) {
  // Counts the rows whose first pixel holds the band colour and records the first such row.
  // Expected results: 4 and 26 at width 256, doubled to 8 and 52 at width 512.
  int rows = 0;
  *first = -1;
  for (int y = 0; y < height; y++) {
    if (frame[(size_t)y * width] != 0xC0101018u) continue;
    if (*first < 0) *first = y;
    rows++;
  }
  return rows;
}

TEST_F(Selector, BandOnNarrowAndWideFrames) {
  three_in_group();
  filter(0);
  struct Case {
    int width, first, rows;
  } cases[] = {{256, 4, 26}, {512, 8, 52}};
  for (const Case &c : cases) {
    std::vector<uint32_t> frame((size_t)c.width * 240, 0);
    snes_variant_selector_draw(frame.data(), c.width * 4, c.width, 240);
    int first = 0;
    EXPECT_EQ(band_rows(frame, c.width, 240, &first), c.rows) << c.width;
    EXPECT_EQ(first, c.first) << c.width;
    // Frames 512 or more pixels wide draw at scale 2.
    const int s = c.width >= 512 ? 2 : 1;
    // The title in the active variant's green, centred.
    const char *title = "BASE GAME";
    // The title is 9 glyphs, each 8*s pixels wide. At width 256, tx = (256-72)/2 = 92; at 512, tx
    // = (512-144)/2 = 184.
    const int tx = (c.width - 9 * 8 * s) / 2;
    std::vector<uint32_t> ref((size_t)c.width * 240, 0);
    snes_ovl_draw_text(ref.data(), c.width, 240, tx, 7 * s, title, 0xFF6BE06Bu, s);
    int ink = 0;
    for (size_t i = 0; i < ref.size(); i++)
      if (ref[i]) {
        ink++;
        EXPECT_EQ(frame[i], 0xFF6BE06Bu);
      }
    EXPECT_GT(ink, 0);
    // Three dots, the first (the highlight) in gold.
    const int dx0 = (c.width - 3 * 6 * s) / 2;
    EXPECT_EQ(frame[(size_t)(27 * s) * c.width + dx0], 0xFFFFD24Du);
    EXPECT_EQ(frame[(size_t)(27 * s) * c.width + dx0 + 6 * s], 0xFF8A8A96u);
    EXPECT_EQ(frame[(size_t)(27 * s) * c.width + dx0 + 12 * s + 4 * s - 1], 0xFF8A8A96u);
  }
  // A pitch wider than the width: rows lie pitch apart.
  std::vector<uint32_t> wide(300 * 240, 0);
  // The pitch is in bytes (300*4), so row 4 starts at pixel 4*300. The band covers columns 0 to
  // 255, and column 256 stays 0.
  snes_variant_selector_draw(wide.data(), 300 * 4, 256, 240);
  EXPECT_EQ(wide[4 * 300], 0xC0101018u);
  EXPECT_EQ(wide[4 * 300 + 255], 0xC0101018u);
  EXPECT_EQ(wide[4 * 300 + 256], 0u);

  // Not showing: nothing drawn.
  wram_[kAddr] = 0;
  filter(0);
  std::vector<uint32_t> frame(256 * 240, 0);
  snes_variant_selector_draw(frame.data(), 256 * 4, 256, 240);
  for (uint32_t p : frame) ASSERT_EQ(p, 0u);
}

TEST_F(Selector, SecondLineFollowsTheHighlight) {
  three_in_group();
  SnesVariantDeclaration d;
  memset(&d, 0, sizeof(d));
  snprintf(d.id, sizeof(d.id), "zmod");
  snprintf(d.selector_group, sizeof(d.selector_group), "g");
  // With order 30, zmod is last in the group, at index 3, which three Rights reach from base.
  d.selector_order = 30;
  snes_variant_register_declared(&d);
  snes_variant_selector_sync();
  struct Case {
    int rights;
    const char *line;
    uint32_t colour;
  } cases[] = {{0, "PLAYING  PROFILE 1", 0xFF8A8A96u},
               {1, "PROFILE 1/3  A: PLAY  B: BACK", 0xFFF0F0F0u},
               {3, "NOT YET CHECKED", 0xFFFF8A6Bu}};
  for (const Case &c : cases) {
    // Re-syncing puts the highlight back on the active variant, so each case counts its Rights
    // from index 0.
    snes_variant_selector_sync();
    filter(0);
    for (int i = 0; i < c.rights; i++) tap(kRight);
    std::vector<uint32_t> frame(256 * 240, 0);
    snes_variant_selector_draw(frame.data(), 256 * 4, 256, 240);
    std::vector<uint32_t> ref(256 * 240, 0);
    int len = (int)strlen(c.line);
    // The second line is drawn at y 17, centred. For example, "NOT YET CHECKED" is 15 glyphs, so x
    // = (256-120)/2 = 68.
    snes_ovl_draw_text(ref.data(), 256, 240, (256 - len * 8) / 2, 17, c.line, c.colour, 1);
    for (size_t i = 0; i < ref.size(); i++)
      if (ref[i]) {
        ASSERT_EQ(frame[i], c.colour) << c.line << " at " << i;
      }
  }
}

}  // namespace
