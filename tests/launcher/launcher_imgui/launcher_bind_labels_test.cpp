/*
 * Checks that pad bind codes read as text and that the auto-map walk sets up one key capture per
 * row. Plain codes above zero name a button, codes from 100 name an axis with a sign, and codes
 * from 1000 carry a bitmask of held buttons joined by " + ". The auto-map tests drive
 * bind_automap_frame one frame at a time against a real LauncherModel, standing in for the loop
 * that would complete each capture.
 */
#include "launcher/launcher_imgui/launcher_bind_labels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "support/test_support.h"

namespace {

TEST(BindLabels, CodesReadAsText) {
  struct Case {
    int code;
    const char *text;
  } cases[] = {
      {0, "(unbound)"},   {-3, "(unbound)"},     {1, "a"},           {5, "select"},
      {100, "leftx-"},    {101, "leftx+"},       {103, "lefty+"},    {110, "righttrigger-"},
      {112, "axis-"},     {999, "axis+"},        {1000, "(unbound)"}, {1005, "a + x"},
      {1000 + (1 << 4), "select"},
      {1000 + (1 << 9) + (1 << 10), "l1 + r1"},
  };
  // Axis codes come in pairs from 100: even codes read minus and odd codes read plus, so 100 is
  // leftx- and 101 is leftx+. Codes past the named axes, such as 112 and 999, read as a bare axis-
  // or axis+. Chord 1005 is 1000 plus bits 0 and 2, which gives "a + x".
  for (const Case &c : cases) {
    char out[128];
    int n = settings_pad_label(c.code, out, sizeof(out));
    std::string want = c.text;
    EXPECT_EQ(std::string(out), want) << c.code;
    EXPECT_EQ(n, (int)want.size());
  }
}

TEST(BindLabels, ButtonWordsAndLimits) {
  struct Case {
    int button;
    const char *text;
  } cases[] = {{0, "a"}, {4, "select"}, {6, "start"}, {7, "l3"}, {8, "r3"}, {9, "l1"}, {10, "r1"},
               {11, "dpup"}, {-1, "button"}, {200, "button"}};
  for (const Case &c : cases) EXPECT_STREQ(settings_pad_button_label(c.button), c.text) << c.button;

  // Every button held: the chord text stops at 95 characters; a short buffer
  // truncates and still reports the whole length.
  char big[256];
  settings_pad_label(INT32_MAX, big, sizeof(big));
  EXPECT_LE(strlen(big), 95u);
  char small[4];
  // A four-byte buffer holds three characters and the terminator. The return is still the full
  // length of "a + x", which is 5.
  int n = settings_pad_label(1005, small, sizeof(small));
  EXPECT_STREQ(small, "a +");
  EXPECT_EQ(n, 5);
}

struct AutoMapTest : ::testing::Test {
  testsupport::TempDir dir{"automap"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  void SetUp() override {
    // The exe dir and the working dir both point into the test's own folder, and TearDown clears
    // the exe dir override.
    launcher_sidecar_set_exe_dir_for_tests((dir / "exe").c_str());
    RecompLauncherCSeed s{};
    s.console_name = "SUPER NINTENDO";
    launcher_model_init(m.get(), nullptr, &s, nullptr);
  }
  void TearDown() override { launcher_sidecar_set_exe_dir_for_tests(nullptr); }
  // The loop's part: the capture takes the next key.
  void Press() {
    ASSERT_TRUE(m->capture_active);
    m->capture_active = false;
  }
};

TEST_F(AutoMapTest, WalksEveryRowOneKeyEach) {
  static const int kOrder[12] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
  BindAutoMap a;
  EXPECT_FALSE(bind_automap_running(a, 0));
  bind_automap_start(a, 0);
  EXPECT_TRUE(bind_automap_running(a, 0));
  EXPECT_FALSE(bind_automap_running(a, 1));
  int rows[12], presses = 0;
  // The 40-frame cap stops a walk that never ends. Each frame with a waiting capture records its
  // row and then clears the capture, as the loop would.
  for (int frame = 0; frame < 40 && bind_automap_frame(a, m.get(), 12, kOrder, false, false); frame++) {
    if (m->capture_active) {
      EXPECT_FALSE(m->capture_pad);
      EXPECT_EQ(bind_automap_current_row(a, 12, kOrder), m->capture_row);
      ASSERT_LT(presses, 12);
      rows[presses++] = m->capture_row;
      Press();
    }
  }
  EXPECT_EQ(presses, 12);
  for (int i = 0; i < 12; i++) EXPECT_EQ(rows[i], kOrder[i]);
  EXPECT_FALSE(bind_automap_running(a, 0));
}

TEST_F(AutoMapTest, EscapeEndsOnThatFrameAndGamepadModeCapturesPads) {
  BindAutoMap a;
  bind_automap_start(a, 0);
  EXPECT_TRUE(bind_automap_frame(a, m.get(), 12, nullptr, true, false));
  EXPECT_TRUE(m->capture_active);
  EXPECT_TRUE(m->capture_pad);
  EXPECT_EQ(m->capture_row, 0);
  // While the capture waits, the walk waits.
  EXPECT_TRUE(bind_automap_frame(a, m.get(), 12, nullptr, true, false));
  EXPECT_EQ(a.step, 1);
  // True in the last argument ends the walk on this very frame and resets step and player to -1.
  EXPECT_FALSE(bind_automap_frame(a, m.get(), 12, nullptr, true, true));
  EXPECT_EQ(a.step, -1);
  EXPECT_EQ(a.player, -1);
  // Nothing to walk: ends at once.
  m->capture_active = false;
  bind_automap_start(a, 0);
  EXPECT_FALSE(bind_automap_frame(a, m.get(), 0, nullptr, false, false));
}

}  // namespace
