/*
 * Tests the rewind snapshot ring: how host defaults and environment variables settle its depth and
 * interval, how noted frames become snapshots, how the browser overlay draws them, and how
 * committing a selection reloads the machine. The fixture clears the three environment variables
 * and shuts rewind down around each test, so each configure() settles afresh from the defaults of
 * enabled, 60 deep, every 6 frames. The cartridge tests run a CartSession one frame at a time,
 * calling snes_rewind_note_frame after each, then open the browser, step with negative deltas
 * toward older snapshots, and read the 512x176 overlay image or commit. machine_hash values
 * recorded per snapshot show which one a commit loaded.
 */
#include "runtime/rtl/rewind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/rtl/overlay.h"
#include "session_fixture.h"

namespace {

class Rewind : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("CORVANE_REWIND");
    unsetenv("CORVANE_REWIND_DEPTH");
    unsetenv("CORVANE_REWIND_INTERVAL");
    // Shutting down first matters because configuration settles only once; without it a previous
    // test's settings would stay in force.
    snes_rewind_shutdown();
    snes_rewind_set_defaults(true, 60, 6);
  }
  void TearDown() override {
    snes_rewind_shutdown();
    unsetenv("CORVANE_REWIND");
    unsetenv("CORVANE_REWIND_DEPTH");
    unsetenv("CORVANE_REWIND_INTERVAL");
  }
  // Configures and returns what it printed.
  static std::string configure() {
    // Configuration reports its result on stderr; capturing it lets tests compare the exact line,
    // or an empty string when nothing was printed.
    testing::internal::CaptureStderr();
    snes_rewind_configure();
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(Rewind, ConfigurationFromHostAndEnvironment) {
  // 60 snapshots times 6 frames is 360 frames, which is 6.0s at 60 frames per second.
  EXPECT_EQ(configure(), "[snes_rewind] 60 snapshots every 6 frames (6.0s of history)\n");
  EXPECT_TRUE(snes_rewind_enabled());
  EXPECT_EQ(configure(), "");  // settled once
  struct Case {
    const char *depth, *interval;
    int want_depth, want_interval;
  } cases[] = {
      {"3", nullptr, 4, 6}, {"4", nullptr, 4, 6},   {"5", nullptr, 5, 6},     {"1000", nullptr, 240, 6},
      {"", "0", 60, 1},     {nullptr, "1", 60, 1},  {nullptr, "2", 60, 2},    {nullptr, "61", 60, 60},
      {"abc", nullptr, 4, 6},
  };
  // The expectations show depth clamped to 4..240, a non-numeric depth ending at 4 and an empty
  // one keeping the default 60; the interval is clamped to 1..60.
  for (const Case &c : cases) {
    // Each case starts from a shutdown so configure reads the environment again.
    snes_rewind_shutdown();
    if (c.depth) setenv("CORVANE_REWIND_DEPTH", c.depth, 1);
    if (c.interval) setenv("CORVANE_REWIND_INTERVAL", c.interval, 1);
    configure();
    // The raw input is streamed so a failure names its case, with "-" for an unset variable.
    EXPECT_EQ(snes_rewind_depth(), c.want_depth) << (c.depth ? c.depth : "-");
    EXPECT_EQ(snes_rewind_interval(), c.want_interval) << (c.interval ? c.interval : "-");
    unsetenv("CORVANE_REWIND_DEPTH");
    unsetenv("CORVANE_REWIND_INTERVAL");
  }
  snes_rewind_shutdown();
  snes_rewind_set_defaults(true, 10, 3);
  // 10 snapshots times 3 frames is 30 frames, 0.5s, so the second call changed neither value.
  snes_rewind_set_defaults(true, 0, -1);  // non-positive values are not kept
  EXPECT_EQ(configure(), "[snes_rewind] 10 snapshots every 3 frames (0.5s of history)\n");

  snes_rewind_shutdown();
  setenv("CORVANE_REWIND", "0", 1);
  EXPECT_EQ(configure(), "");
  EXPECT_FALSE(snes_rewind_enabled());
  snes_rewind_shutdown();
  setenv("CORVANE_REWIND", "1", 1);
  // The host default of disabled wins even though CORVANE_REWIND is 1.
  snes_rewind_set_defaults(false, 0, 0);
  configure();
  EXPECT_FALSE(snes_rewind_enabled());
}

TEST_F(Rewind, AgeTextAndSeconds) {
  // Opening needs snapshots, so this takes them on a short cartridge run.
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  setenv("CORVANE_REWIND_DEPTH", "40", 1);
  setenv("CORVANE_REWIND_INTERVAL", "6", 1);
  configure();
  // 156 frames at an interval of 6 give 26 snapshots, well under the depth of 40.
  for (int i = 0; i < 26 * 6; i++) {
    s.run(1);
    snes_rewind_note_frame();
  }
  ASSERT_EQ(snes_rewind_count(), 26);
  ASSERT_TRUE(snes_rewind_open());
  for (int i = 0; i < 25; i++) snes_rewind_step(-1);
  EXPECT_EQ(snes_rewind_selection(), 25);
  // Selection 25 is 25 snapshots of 6 frames back: 150 frames, 2.5 seconds.
  EXPECT_FLOAT_EQ(snes_rewind_selected_seconds(), 2.5f);
  const uint32_t *px;
  int w, h;
  ASSERT_TRUE(snes_rewind_overlay_image(&px, &w, &h));
  std::vector<uint32_t> ref(512 * 176, 0);
  // Five glyphs at scale 2 are 16 pixels wide each, 80 in all, so the reference text is
  // right-aligned to end at x 500.
  snes_ovl_draw_text(ref.data(), 512, 176, 500 - 16 * 5, 10, "-2.5S", 0xFFE2E5EBu, 2);
  // A pixel must carry the text colour exactly where the reference drew ink, so both stray and
  // missing ink fail.
  for (int y = 10; y < 26; y++)
    for (int x = 500 - 80; x < 500; x++)
      EXPECT_EQ(px[y * 512 + x] == 0xFFE2E5EBu, ref[y * 512 + x] != 0) << x << "," << y;
}

TEST_F(Rewind, OneSixtiethOfASecondShowsAsZeroTenths) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  setenv("CORVANE_REWIND_DEPTH", "5", 1);
  setenv("CORVANE_REWIND_INTERVAL", "1", 1);
  configure();
  for (int i = 0; i < 2; i++) {
    s.run(1);
    snes_rewind_note_frame();
  }
  ASSERT_TRUE(snes_rewind_open());
  // One step back with an interval of 1 is a single frame, 1/60 s, which shows as -0.0S.
  snes_rewind_step(-1);
  const uint32_t *px;
  int w, h;
  ASSERT_TRUE(snes_rewind_overlay_image(&px, &w, &h));
  std::vector<uint32_t> ref(512 * 176, 0);
  snes_ovl_draw_text(ref.data(), 512, 176, 500 - 16 * 5, 10, "-0.0S", 0xFFE2E5EBu, 2);
  int ink = 0;
  for (int y = 10; y < 26; y++)
    for (int x = 420; x < 500; x++) {
      bool want = ref[y * 512 + x] != 0;
      ink += want;
      EXPECT_EQ(px[y * 512 + x] == 0xFFE2E5EBu, want) << x << "," << y;
    }
  // Requiring some ink keeps a blank overlay from passing against a blank reference.
  EXPECT_GT(ink, 0);
}

// Frames with distinct thumbnails: frame k is filled with colour k.
std::vector<uint32_t> frame_of(uint32_t colour) { return std::vector<uint32_t>(256 * 224, colour); }

TEST_F(Rewind, BrowseAndCommitOnARunningCartridge) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  // A depth of 3 is raised to the minimum of 4 and an interval of 0 to 1, as the next asserts
  // check.
  setenv("CORVANE_REWIND_DEPTH", "3", 1);     // 4 slots
  setenv("CORVANE_REWIND_INTERVAL", "0", 1);  // every frame
  configure();
  ASSERT_EQ(snes_rewind_depth(), 4);
  ASSERT_EQ(snes_rewind_interval(), 1);

  std::vector<uint32_t> hashes;  // the machine at each snapshot, oldest first
  // Each record runs one frame, supplies a solid-colour thumbnail, notes the frame and stores the
  // machine hash, so hashes[k] matches the k-th snapshot taken.
  auto record = [&](uint32_t colour) {
    s.run(1);
    std::vector<uint32_t> f = frame_of(colour);
    snes_rewind_note_framebuffer(f.data(), 256, 224);
    snes_rewind_note_frame();
    hashes.push_back(machine_hash());
  };
  // Opening needs at least two snapshots.
  EXPECT_FALSE(snes_rewind_open());  // nothing stored
  record(0x00000001u);
  EXPECT_FALSE(snes_rewind_open());  // one snapshot
  record(0x00000002u);
  ASSERT_TRUE(snes_rewind_open());
  EXPECT_EQ(snes_rewind_selection(), 0);

  // Two tiles on the right, the newest (rightmost) selected.
  const uint32_t *px;
  int w, h;
  ASSERT_TRUE(snes_rewind_overlay_image(&px, &w, &h));
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 176);
  // Tile i has its left edge at 12 + 78*i and its top at 42; the sample is 30 pixels inside. Tiles
  // are right-aligned, the newest at position 5.
  auto tile_pixel = [&](int i) { return px[(42 + 30) * 512 + 12 + 78 * i + 30]; };
  // The thumbnail colour comes back with its alpha byte forced to FF.
  EXPECT_EQ(tile_pixel(5), 0xFF000002u);
  EXPECT_EQ(tile_pixel(4), 0xFF000001u);
  EXPECT_EQ(tile_pixel(3), 0xE0101014u);  // empty position: the background
  // The selected tile's frame is two white pixels; the other's one grey.
  const int x5 = 11 + 78 * 5, x4 = 11 + 78 * 4;
  // Row 41 lies just outside the tile; the selected tile's white frame covers rows 41 and 42, the
  // other tile's grey frame only row 41.
  EXPECT_EQ(px[41 * 512 + x5 + 10], 0xFFFFFFFFu);
  EXPECT_EQ(px[42 * 512 + x5 + 10], 0xFFFFFFFFu);
  EXPECT_EQ(px[43 * 512 + x5 + 10], 0xFF000002u);
  EXPECT_EQ(px[105 * 512 + x5 + 73], 0xFFFFFFFFu);
  EXPECT_EQ(px[104 * 512 + x5 + 72], 0xFFFFFFFFu);
  EXPECT_EQ(px[41 * 512 + x4 + 10], 0xFF404048u);
  EXPECT_EQ(px[42 * 512 + x4 + 10], 0xFF000001u);
  // Track: the whole width is filled at the newest snapshot.
  EXPECT_EQ(px[31 * 512 + 12], 0xFFE0E0E0u);
  // The track on row 31 spans x 12 to 499; x 500 is already background.
  EXPECT_EQ(px[31 * 512 + 499], 0xFFE0E0E0u);
  EXPECT_EQ(px[31 * 512 + 500], 0xE0101014u);
  EXPECT_EQ(px[140 * 512 + 300], 0xFF171B25u);  // bottom bar

  // Steps clamp at both ends.
  snes_rewind_step(1);
  // Selection 0 is the newest, so a positive step stays there, and two negative steps stop at 1,
  // the oldest of two.
  EXPECT_EQ(snes_rewind_selection(), 0);
  snes_rewind_step(-1);
  snes_rewind_step(-1);
  EXPECT_EQ(snes_rewind_selection(), 1);
  ASSERT_TRUE(snes_rewind_overlay_image(&px, &w, &h));
  EXPECT_EQ(px[31 * 512 + 12], 0xFFE0E0E0u);
  EXPECT_EQ(px[31 * 512 + 13], 0xFFE0E0E0u);
  // At the oldest of two snapshots only the first 2 track pixels are filled, the rest dark.
  EXPECT_EQ(px[31 * 512 + 14], 0xFF303030u);  // at the oldest: 2 pixels
  EXPECT_EQ(px[41 * 512 + x4 + 10], 0xFFFFFFFFu);
  snes_rewind_close();
  EXPECT_FALSE(snes_rewind_is_open());
  EXPECT_FALSE(snes_rewind_overlay_image(&px, &w, &h));
  // A closed browser gives no image and sets the pointer to null.
  EXPECT_EQ(px, nullptr);

  // Recording pauses while the browser is open.
  ASSERT_TRUE(snes_rewind_open());
  snes_rewind_note_frame();
  EXPECT_EQ(snes_rewind_count(), 2);
  snes_rewind_close();

  // Fill the ring past its depth: six snapshots, four kept.
  for (uint32_t c = 3; c <= 6; c++) record(c);
  EXPECT_EQ(snes_rewind_count(), 4);
  ASSERT_TRUE(snes_rewind_open());
  for (int i = 0; i < 3; i++) snes_rewind_step(-1);
  ASSERT_EQ(snes_rewind_selection(), 3);
  ASSERT_TRUE(snes_rewind_overlay_image(&px, &w, &h));
  EXPECT_EQ(tile_pixel(2), 0xFF000003u);  // the oldest kept, leftmost of four
  EXPECT_EQ(tile_pixel(5), 0xFF000006u);
  // Running 7 more frames moves the machine away, so matching hashes[2] afterwards proves the
  // commit restored state.
  s.run(7);
  snes_rewind_commit();
  EXPECT_FALSE(snes_rewind_is_open());
  EXPECT_EQ(machine_hash(), hashes[2]);  // the third snapshot: colour 3
  // Committing drops the snapshots newer than the loaded one, leaving it alone as the newest.
  EXPECT_EQ(snes_rewind_count(), 1);
  EXPECT_EQ(snes_rewind_selection(), 0);

  // The next snapshot lands after the loaded one.
  record(0x00000007u);
  EXPECT_EQ(snes_rewind_count(), 2);
  ASSERT_TRUE(snes_rewind_open());
  ASSERT_TRUE(snes_rewind_overlay_image(&px, &w, &h));
  EXPECT_EQ(tile_pixel(5), 0xFF000007u);
  EXPECT_EQ(tile_pixel(4), 0xFF000003u);
  snes_rewind_step(-1);
  snes_rewind_commit();
  EXPECT_EQ(machine_hash(), hashes[2]);
  // Committing the older of two drops the newer one, so one snapshot is left.
  EXPECT_EQ(snes_rewind_count(), 1);
}

const char *IdentityA() { return "corvane-test-id"; }
const char *IdentityB() { return "corvane-test-ix"; }

TEST_F(Rewind, RefusedSnapshotStaysPut) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  // Both copies are identical but for the snapshot identity callback.
  GameInfo a = kGameInfo, b = kGameInfo;
  a.snapshot_identity = IdentityA;
  b.snapshot_identity = IdentityB;
  RtlRegisterGame(&a);
  setenv("CORVANE_REWIND_DEPTH", "4", 1);
  setenv("CORVANE_REWIND_INTERVAL", "1", 1);
  configure();
  for (int i = 0; i < 3; i++) {
    s.run(1);
    snes_rewind_note_frame();
  }
  ASSERT_EQ(snes_rewind_count(), 3);
  // Snapshots guarded for one identity are refused under another.
  RtlRegisterGame(&b);
  const uint32_t before = machine_hash();
  ASSERT_TRUE(snes_rewind_open());
  snes_rewind_step(-1);
  testing::internal::CaptureStderr();
  snes_rewind_commit();
  // The message names selection 1, the snapshot one step back.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[snes_rewind] snapshot 1 refused; staying put\n");
  EXPECT_FALSE(snes_rewind_is_open());
  EXPECT_EQ(snes_rewind_count(), 3);
  // The refusal leaves the ring and the machine untouched.
  EXPECT_EQ(machine_hash(), before);
  // Under the identity they were taken with, the same selection loads.
  RtlRegisterGame(&a);
  ASSERT_TRUE(snes_rewind_open());
  snes_rewind_step(-1);
  snes_rewind_commit();
  // Loading selection 1 of 3 keeps it and the older one: two left.
  EXPECT_EQ(snes_rewind_count(), 2);
}

}  // namespace
