// Frame blending and the flash guard on small pictures, as tables of cases.
#include <gtest/gtest.h>

#include <vector>

#include "host/flash_guard.h"
#include "host/frame_blend.h"

namespace {

// Stores pixels row by row with pitch_px = w + pad pixels per row, so any pad columns sit after
// each row's w visible pixels. pitch() gives the row stride in bytes at 4 per pixel: w = 4 with
// pad 2 gives pitch_px 6 and pitch 24.
struct Picture {
  int w, h, pitch_px;
  std::vector<uint32_t> px;
  Picture(int w_, int h_, uint32_t fill, int pad = 0) : w(w_), h(h_), pitch_px(w_ + pad), px((size_t)(w_ + pad) * h_, fill) {}
  uint32_t *data() { return px.data(); }
  int pitch() const { return pitch_px * 4; }
  uint32_t at(int x, int y) const { return px[(size_t)y * pitch_px + x]; }
};

TEST(FrameBlend, PairsOfPicturesBlendAndSizeChangesStartOver) {
  struct Step {
    const char *what;
    int w, h;
    uint32_t in;
    bool holding;
    bool blended;
    uint32_t out;
  };
  // The steps share one blend object, so each depends on what earlier steps left stored. The
  // expected values fit a per-channel average of the incoming and stored pictures, rounded down.
  // The holding step gives (3 + 1) / 2 = 2, and the next gives (5 + 1) / 2 = 3 because holding
  // left 0x01 stored. After the size change, (0x30 + 0x10) / 2 = 0x20.
  const Step kSteps[] = {
      {"first picture is held, not changed", 4, 2, 0xFFFFFFFF, false, false, 0xFFFFFFFF},
      {"255 with 0 gives 127 per channel", 4, 2, 0x00000000, false, true, 0x7F7F7F7F},
      {"1 with 0 rounds down to 0", 4, 2, 0x01010101, false, true, 0x00000000},
      {"holding blends with the held picture", 4, 2, 0x03030303, true, true, 0x02020202},
      {"holding did not advance the pair", 4, 2, 0x05050505, false, true, 0x03030303},
      {"a new size is shown unchanged", 3, 2, 0x10101010, false, false, 0x10101010},
      {"and starts a new pair", 3, 2, 0x30303030, false, true, 0x20202020},
      {"holding at another size drops the held picture", 2, 2, 0x40404040, true, false, 0x40404040},
      {"so the next apply only stores", 2, 2, 0x80808080, false, false, 0x80808080},
  };
  RecompFrameBlend *b = recomp_frame_blend_create();
  ASSERT_NE(b, nullptr);
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.what);
    Picture p(s.w, s.h, s.in);
    // The step's flag picks the entry point, and both return whether the picture was blended
    // rather than only stored.
    bool r = s.holding ? recomp_frame_blend_apply_holding(b, p.data(), s.w, s.h, p.pitch())
                       : recomp_frame_blend_apply(b, p.data(), s.w, s.h, p.pitch());
    EXPECT_EQ(r, s.blended);
    EXPECT_EQ(p.at(0, 0), s.out);
    // Checking the first and last pixel shows the whole buffer was written, not just its start.
    EXPECT_EQ(p.at(s.w - 1, s.h - 1), s.out);
  }
  // After a reset nothing is stored, so the next apply only stores and returns false.
  recomp_frame_blend_reset(b);
  Picture p(2, 2, 0);
  EXPECT_FALSE(recomp_frame_blend_apply(b, p.data(), 2, 2, p.pitch())) << "after a reset";
  recomp_frame_blend_destroy(b);
  // Destroy and reset on null are expected to return without effect.
  recomp_frame_blend_destroy(nullptr);
  recomp_frame_blend_reset(nullptr);
}

TEST(FrameBlend, RefusesBadArgumentsAndLeavesRowPaddingAlone) {
  RecompFrameBlend *b = recomp_frame_blend_create();
  // A pad of 2 gives a 6-pixel (24-byte) row stride, so padding follows each 4-pixel row.
  Picture p(4, 3, 0xFFFFFFFF, 2);
  struct Bad {
    const char *what;
    RecompFrameBlend *obj;
    uint32_t *px;
    int w, h, pitch;
  } const kBad[] = {{"null object", nullptr, p.data(), 4, 3, p.pitch()}, {"null pixels", b, nullptr, 4, 3, p.pitch()},
                    {"zero width", b, p.data(), 0, 3, p.pitch()},         {"negative height", b, p.data(), 4, -1, p.pitch()},
                    {"pitch below a row", b, p.data(), 4, 3, 15}};
  // Each bad case must be refused by both entry points, and none of them may leave a picture
  // stored.
  for (const Bad &c : kBad) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(recomp_frame_blend_apply(c.obj, c.px, c.w, c.h, c.pitch));
    EXPECT_FALSE(recomp_frame_blend_apply_holding(c.obj, c.px, c.w, c.h, c.pitch));
  }
  // Padding columns (marked) stay as they are through a blend.
  for (int y = 0; y < 3; y++) p.px[(size_t)y * 6 + 4] = p.px[(size_t)y * 6 + 5] = 0xDEADBEEF;
  // The first good apply only stores the white picture, padding included in the buffer.
  ASSERT_FALSE(recomp_frame_blend_apply(b, p.data(), 4, 3, p.pitch()));
  // Only the visible pixels are zeroed; the marked padding stays as it is.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) p.px[(size_t)y * 6 + x] = 0;
  // Blending black with the stored white gives (0 + 255) >> 1 = 0x7F per channel.
  ASSERT_TRUE(recomp_frame_blend_apply(b, p.data(), 4, 3, p.pitch()));
  for (int y = 0; y < 3; y++) {
    EXPECT_EQ(p.at(0, y), 0x7F7F7F7Fu);
    // Padding must come through both the store and the blend unchanged.
    EXPECT_EQ(p.at(4, y), 0xDEADBEEFu);
    EXPECT_EQ(p.at(5, y), 0xDEADBEEFu);
  }
  recomp_frame_blend_destroy(b);
}

// Builds an opaque pixel with the same value in the three low bytes; red_of reads bits 16 to 23,
// so red_of(grey(11)) is 11.
uint32_t grey(int v) { return 0xFF000000u | (uint32_t)v << 16 | (uint32_t)v << 8 | (uint32_t)v; }
int red_of(uint32_t p) { return (int)((p >> 16) & 0xFF); }

TEST(FlashGuard, LimitsAndStatsOfNullAndOffGuards) {
  RecompFlashGuardStats st;
  // Filling the stats with 0xAB bytes means the zero checks prove a null guard writes zeros rather
  // than leaving the struct alone.
  memset(&st, 0xAB, sizeof(st));
  recomp_flash_guard_get_stats(nullptr, &st);
  EXPECT_EQ(st.frames_seen, 0u);
  EXPECT_EQ(st.frames_softened, 0u);
  EXPECT_EQ(st.flashes_detected, 0u);
  EXPECT_EQ(st.peak_change, 0);
  EXPECT_EQ(st.flash_window_open, 0);
  // With both pointers null the call must simply return.
  recomp_flash_guard_get_stats(nullptr, nullptr);
  EXPECT_EQ(recomp_flash_guard_get_limit(nullptr), 0);

  RecompFlashGuard *g = recomp_flash_guard_create();
  // A new guard starts at a limit of 12.
  EXPECT_EQ(recomp_flash_guard_get_limit(g), 12);
  const struct {
    int set, got;
  } kLimits[] = {{300, 255}, {255, 255}, {-5, 0}, {0, 0}, {40, 40}};
  // The limit is clamped into 0..255: 300 becomes 255 and -5 becomes 0.
  for (const auto &l : kLimits) {
    recomp_flash_guard_set_limit(g, l.set);
    EXPECT_EQ(recomp_flash_guard_get_limit(g), l.got) << l.set;
  }
  // Off: nothing changes and nothing is counted.
  recomp_flash_guard_set_limit(g, 0);
  // With the limit at 0, alternating black and white would otherwise count as flashes.
  for (int i = 0; i < 3; i++) {
    Picture p(8, 4, grey(i % 2 ? 255 : 0));
    EXPECT_FALSE(recomp_flash_guard_apply(g, p.data(), 8, 4, p.pitch()));
    EXPECT_EQ(p.at(3, 3), grey(i % 2 ? 255 : 0));
  }
  recomp_flash_guard_get_stats(g, &st);
  // An off guard does not even count the pictures it sees.
  EXPECT_EQ(st.frames_seen, 0u);
  recomp_flash_guard_destroy(g);
  recomp_flash_guard_destroy(nullptr);
}

TEST(FlashGuard, CutToWhiteIsSpreadOverTwoPicturesThenPasses) {
  RecompFlashGuard *g = recomp_flash_guard_create();
  const struct {
    const char *what;
    int in;
    bool softened;
    int out;
  } kSteps[] = {
      {"black is stored", 0, false, 0},
      // D = 255, f = 12*256/255 = 12: 0 + (12*255 >> 8) = 11.
      {"first white is darkened", 255, true, 11},
      // Stored 11, D = 244, f = 12: 11 + (12*244 >> 8) = 22.
      {"second white is darkened again", 255, true, 22},
      {"third white passes", 255, false, 255},
      {"steady white passes", 255, false, 255},
  };
  for (const auto &s : kSteps) {
    SCOPED_TRACE(s.what);
    // Every picture is uniform, so one pixel stands for all of them.
    Picture p(16, 8, grey(s.in));
    EXPECT_EQ(recomp_flash_guard_apply(g, p.data(), 16, 8, p.pitch()), s.softened);
    EXPECT_EQ(red_of(p.at(5, 5)), s.out);
    EXPECT_EQ(p.at(5, 5) >> 24, 0xFFu) << "alpha from the incoming picture";
  }
  RecompFlashGuardStats st;
  recomp_flash_guard_get_stats(g, &st);
  // A single cut is no flash; peak_change records the full 255 step.
  EXPECT_EQ(st.frames_seen, 5u);
  EXPECT_EQ(st.frames_softened, 2u);
  EXPECT_EQ(st.flashes_detected, 0u);
  EXPECT_EQ(st.peak_change, 255);
  recomp_flash_guard_destroy(g);
}

TEST(FlashGuard, AlternatingPicturesOpenTheWindowOnceAndKeepSoftening) {
  RecompFlashGuard *g = recomp_flash_guard_create();
  RecompFlashGuardStats st;
  int softened_white = 0, softened_black = 0;
  // Twelve pictures alternate black (even i) and white (odd i), starting with black.
  for (int i = 0; i < 12; i++) {
    Picture p(16, 8, grey(i % 2 ? 255 : 0));
    // Softened pictures are counted by colour; odd i means white.
    if (recomp_flash_guard_apply(g, p.data(), 16, 8, p.pitch())) (i % 2 ? softened_white : softened_black)++;
    recomp_flash_guard_get_stats(g, &st);
    if (i == 1) {
      EXPECT_EQ(st.flashes_detected, 0u) << "one large change is no flash yet";
    }
    if (i == 2) {
      EXPECT_EQ(st.flashes_detected, 1u) << "the first reversal is";
      EXPECT_EQ(st.flash_window_open, 1);
    }
  }
  EXPECT_EQ(st.flashes_detected, 1u) << "reversals inside the window count no new flash";
  // Every white is an over-limit step from the softened picture shown
  // before it, past the two-picture allowance; a black one lies within the
  // limit of that softened (dark) picture and passes.
  EXPECT_EQ(softened_white, 6);
  EXPECT_EQ(softened_black, 0);
  // The window closes 45 pictures after the last reversal (white, the 12th):
  // 44 more steady ones.
  for (int i = 0; i < 44; i++) {
    recomp_flash_guard_get_stats(g, &st);
    EXPECT_EQ(st.flash_window_open, 1) << i;
    Picture p(16, 8, grey(255));
    recomp_flash_guard_apply(g, p.data(), 16, 8, p.pitch());
  }
  recomp_flash_guard_get_stats(g, &st);
  // It closes only once the 44th steady picture has been applied.
  EXPECT_EQ(st.flash_window_open, 0);
  EXPECT_EQ(st.flashes_detected, 1u);
  // A size change starts over: the first picture passes unchanged.
  Picture q(8, 8, grey(0));
  // The 8 x 8 picture differs in size from the 16 x 8 ones before it.
  EXPECT_FALSE(recomp_flash_guard_apply(g, q.data(), 8, 8, q.pitch()));
  EXPECT_EQ(q.at(1, 1), grey(0));
  recomp_flash_guard_destroy(g);
}

}  // namespace
