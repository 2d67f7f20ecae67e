// The runtime's additions to the GSU: the widescreen run of a job on a
// snapshot with widened clip words, presentation replays and replay
// snapshots, all on copies of the processor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/snes/superfx.h"

namespace {

// Opcode bytes for the hand-assembled programs. Opcodes with a register operand take its number
// added in, as in IWT + 1. ALT1 and ALT3 change the next opcode: ALT1 IWT loads a word from RAM,
// ALT1 PLOT is RPIX, and ALT3 SUB compares without storing.
enum : uint8_t {
  STOP = 0x00, NOP = 0x01, BNE = 0x08, WITH = 0x20, ALT1 = 0x3D, ALT3 = 0x3F, LOOP = 0x3C, PLOT = 0x4C,
  COLOR = 0x4E, SUB = 0x60, FROM = 0xB0, IBT = 0xA0, INC = 0xD0, IWT = 0xF0,
};

// Both programs read their clip columns as little-endian words at these RAM addresses.
// superfx_set_widescreen is passed the same two addresses.
constexpr uint16_t kLeft = 0x8000, kRight = 0x8002;  // clip words in GSU RAM

// Plots row 5 from the left clip word to the right one in colour 3, then
// flushes the pixel caches with RPIX and stops.
const std::vector<uint8_t> kClipLine = {
    IBT + 0, 3, COLOR,
    ALT1, IWT + 1, (uint8_t)kLeft, (uint8_t)(kLeft >> 8),
    ALT1, IWT + 12, (uint8_t)kRight, (uint8_t)(kRight >> 8),
    WITH + 12, SUB + 1, INC + 12,
    IBT + 2, 5,
    IWT + 13, 0x13, 0x80,  // the PLOT below is at $8013
    PLOT, LOOP, NOP,
    ALT1, PLOT, STOP, NOP};

// Stops only when the right clip word is still 100.
const std::vector<uint8_t> kStopsOnlyAt100 = {
    ALT1, IWT + 1, (uint8_t)kRight, (uint8_t)(kRight >> 8),
    IWT + 2, 100, 0,
    FROM + 1, ALT3, SUB + 2,
    BNE, 0xFE, NOP,  // to itself while not equal
    STOP, NOP};

// ROM is filled with NOP, so running past a program only executes NOPs. The program is copied to
// ROM offset 0, which start() reaches at $8000. RAM is 64 KiB so that both clip words lie inside
// it.
struct Gsu {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x8000, 0x01);
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
  SuperFx *sfx;
  uint64_t clock = 0;
  explicit Gsu(const std::vector<uint8_t> &program) {
    memcpy(rom.data(), program.data(), program.size());
    sfx = superfx_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size());
    superfx_cpu_write_io(sfx, 0x303A, 0x01);  // 4 bpp, 128 rows
    // CLSR 1, the faster GSU clock.
    superfx_cpu_write_io(sfx, 0x3039, 1);
  }
  ~Gsu() { superfx_destroy(sfx); }
  Gsu(const Gsu &) = delete;
  Gsu &operator=(const Gsu &) = delete;
  // Writes straight into the RAM buffer. It must run before start(), because the widescreen
  // trigger is checked at the start write.
  void clip(uint16_t left, uint16_t right) {
    ram[kLeft] = (uint8_t)left;
    ram[kLeft + 1] = (uint8_t)(left >> 8);
    ram[kRight] = (uint8_t)right;
    ram[kRight + 1] = (uint8_t)(right >> 8);
  }
  // Writing the high byte of R15 is what starts the GSU, so the low byte has to be written first.
  void start() {
    superfx_cpu_write_io(sfx, 0x301E, 0x00);
    superfx_cpu_write_io(sfx, 0x301F, 0x80);
  }
  // Syncs 256 clocks at a time, at most 10000 times. Returns true only if the GSU has stopped.
  bool run() {
    for (int i = 0; i < 10000 && superfx_is_running(sfx); i++) superfx_sync(sfx, clock += 256);
    return !superfx_is_running(sfx);
  }
};

// In mode 0 the call is ignored. In mode 1, extra 300 is clamped to 288 and height 200 to 192. An
// enhancement mode of 7 reads back as 0 and clears extra.
TEST(SuperFxWidescreen, SettingsAreClampedAndNeedTheMode) {
  Gsu g(kClipLine);
  superfx_set_widescreen(g.sfx, 100, 0, 0x8000, kLeft, kRight, 100);
  EXPECT_EQ(g.sfx->extra, 0) << "outside the widescreen mode";
  superfx_set_enhancement_mode(g.sfx, 1);
  superfx_set_widescreen(g.sfx, 300, 0, 0x8000, kLeft, kRight, 200);
  EXPECT_EQ(g.sfx->extra, 288);
  EXPECT_EQ(g.sfx->height, 192);
  EXPECT_NE(g.sfx->wide_color_a, nullptr);
  superfx_set_enhancement_mode(g.sfx, 7);
  EXPECT_EQ(superfx_get_enhancement_mode(g.sfx), 0u) << "3 and above mean off";
  EXPECT_EQ(g.sfx->extra, 0);
  EXPECT_EQ(superfx_get_enhancement_mode(nullptr), 0u);
}

// The widened frame is right + 2 * extra + 1 columns wide. With extra 272 and right 255 that is
// 800, which fits; right 256 gives 801, so no snapshot is taken.
TEST(SuperFxWidescreen, TriggerNeedsTheFrameToFit800Columns) {
  struct Case {
    uint16_t right;
    bool snapshot;
  };
  for (Case c : {Case{256, false}, Case{255, true}}) {
    Gsu g(kClipLine);
    superfx_set_enhancement_mode(g.sfx, 1);
    superfx_set_widescreen(g.sfx, 272, 0, 0x8000, kLeft, kRight, 64);
    g.clip(10, c.right);
    g.start();
    // Checked right after the start write, before any sync.
    EXPECT_EQ(g.sfx->snapshot_taken, c.snapshot ? 1 : 0) << "right " << c.right;
    EXPECT_EQ(g.sfx->pitch, c.snapshot ? 800 : 0);
  }
}

TEST(SuperFxWidescreen, FrameHoldsTheOldScreenAndTheWidenedJob) {
  Gsu g(kClipLine);
  superfx_set_enhancement_mode(g.sfx, 1);
  const uint16_t extra = 32;
  superfx_set_widescreen(g.sfx, extra, 0, 0x8000, kLeft, kRight, 64);
  // With no frame latched it returns false and accepts null outputs.
  EXPECT_FALSE(superfx_get_widescreen_frame(g.sfx, nullptr, nullptr, nullptr, nullptr)) << "before any latch";
  superfx_latch_widescreen_frame(g.sfx);
  EXPECT_EQ(g.sfx->frame_ready, 0) << "a latch without a finished frame changes nothing";

  g.ram[7 * 2 + 1] = 0x10;  // screen pixel (3, 7): plane 1 set, colour 2 (4 bpp tile 0, row 7)
  g.clip(10, 100);
  g.start();
  ASSERT_TRUE(g.run());
  EXPECT_EQ(g.sfx->frame_finished, 1);
  superfx_latch_widescreen_frame(g.sfx);
  const uint8_t *colour = nullptr, *cover = nullptr;
  uint16_t pitch = 0;
  uint8_t height = 0;
  ASSERT_TRUE(superfx_get_widescreen_frame(g.sfx, &colour, &cover, &pitch, &height));
  // 100 + 2 * 32 + 1 = 165 columns.
  EXPECT_EQ(pitch, 100 + 2 * extra + 1);
  EXPECT_EQ(height, 64);
  EXPECT_EQ(colour[7 * pitch + 3 + extra], 2) << "the screen before the job, moved right by extra";
  for (int x = 0; x < pitch; x++) {
    // For clip(10, 100) and extra 32, the widened line covers columns 42 through 164, the frame's
    // last column.
    bool inside = x >= 10 + extra && x <= 100 + 2 * extra;
    EXPECT_EQ(colour[5 * pitch + x], inside ? 3 : 0) << x;
    EXPECT_EQ(cover[5 * pitch + x], inside ? 1 : 0) << x;
  }
  // The live job drew the narrow line into GSU RAM as usual; its clip words are untouched.
  EXPECT_EQ(superfx_screen_pixel(g.sfx, g.ram.data(), 10, 5), 3);
  // Column 101 lies just past the live job's right clip word.
  EXPECT_EQ(superfx_screen_pixel(g.sfx, g.ram.data(), 101, 5), 0);
  EXPECT_EQ(g.ram[kRight], 100);
}

// The live run sees right = 100 and stops. The widescreen replay, running with widened clip words,
// never matches 100, so it spins at the BNE until the replay guard ends it and no frame is
// finished.
TEST(SuperFxWidescreen, ReplayThatNeverStopsEndsAtTheGuard) {
  Gsu g(kStopsOnlyAt100);
  superfx_set_enhancement_mode(g.sfx, 1);
  superfx_set_widescreen(g.sfx, 16, 0, 0x8000, kLeft, kRight, 16);
  g.clip(0, 100);
  g.start();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(g.run());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[superfx] widescreen replay exceeded guard\n"), std::string::npos) << err;
  EXPECT_EQ(g.sfx->frame_finished, 0);
  superfx_latch_widescreen_frame(g.sfx);
  EXPECT_FALSE(superfx_get_widescreen_frame(g.sfx, nullptr, nullptr, nullptr, nullptr));
}

// Counts the start and finish callbacks and records what the finish callback saw of the copy.
struct ReplayLog {
  int starts = 0, finishes = 0;
  bool finished_copy = false;
  uint8_t copy_pixel = 0;
};

TEST(SuperFxReplay, CopyRunsAfterTheLiveJobStops) {
  Gsu g(kClipLine);
  ReplayLog log;
  // Refused outside mode 2, even before any callback is looked at.
  EXPECT_FALSE(superfx_set_presentation_replay(g.sfx, 0, 0x8000, nullptr, nullptr, nullptr)) << "needs mode 2";
  superfx_set_enhancement_mode(g.sfx, 2);
  ASSERT_TRUE(superfx_set_presentation_replay(
      g.sfx, 0, 0x8000,
      [](void *user, SuperFx *live, uint8_t *ram_copy) -> uint8_t {
        ((ReplayLog *)user)->starts++;
        // The start callback runs at the start write: starts is already 1 before run().
        EXPECT_TRUE(superfx_is_running(live));
        // Only the copy's RAM changes; the live clip word stays 100.
        ram_copy[kRight] = 50;  // the copy draws a shorter line
        return 1;
      },
      [](void *user, SuperFx *copy) {
        ReplayLog *l = (ReplayLog *)user;
        l->finishes++;
        l->finished_copy = copy != nullptr;
        // Reads through copy->ram, the copy's own RAM rather than the live buffer.
        if (copy) l->copy_pixel = superfx_screen_pixel(copy, copy->ram, 60, 5);
      },
      &log));
  g.clip(10, 100);
  g.start();
  EXPECT_EQ(log.starts, 1);
  ASSERT_TRUE(g.run());
  EXPECT_EQ(log.finishes, 1);
  EXPECT_TRUE(log.finished_copy);
  EXPECT_EQ(log.copy_pixel, 0) << "the copy stopped at column 50";
  EXPECT_EQ(superfx_screen_pixel(g.sfx, g.ram.data(), 60, 5), 3) << "the live job drew to 100";
}

TEST(SuperFxReplay, SnapshotsRunACopyOnTheCallersRam) {
  Gsu g(kClipLine);
  std::vector<uint8_t> ram(0x10000, 0);
  // Zeroed with calloc and released with free, not superfx_destroy.
  SuperFx *out = (SuperFx *)calloc(1, sizeof(SuperFx));
  g.clip(10, 100);
  g.start();
  // Refusals: mode not 2, the live RAM as target, the live GSU as output, and null RAM.
  EXPECT_FALSE(superfx_replay_snapshot(g.sfx, ram.data(), out)) << "needs mode 2";
  superfx_set_enhancement_mode(g.sfx, 2);
  EXPECT_FALSE(superfx_replay_snapshot(g.sfx, g.ram.data(), out)) << "not the live RAM";
  EXPECT_FALSE(superfx_replay_snapshot(g.sfx, ram.data(), g.sfx)) << "not the live GSU";
  EXPECT_FALSE(superfx_replay_snapshot(g.sfx, nullptr, out));

  ram[kLeft] = 10;
  ram[kRight] = 20;
  // The copy reads the clip words from the caller's RAM, 10 and 20, so it plots only columns 10
  // through 20 there.
  EXPECT_TRUE(superfx_replay_snapshot(g.sfx, ram.data(), out));
  EXPECT_EQ(superfx_screen_pixel(out, ram.data(), 20, 5), 3);
  EXPECT_EQ(superfx_screen_pixel(out, ram.data(), 21, 5), 0);
  EXPECT_TRUE(superfx_is_running(g.sfx)) << "the live GSU has not moved";
  EXPECT_EQ(g.ram[kRight], 100);

  // With hooks: one redirect skips the line loop straight to its end.
  int calls = 0;
  // The top byte is masked off, leaving bank 0 $8013, the line's PLOT. $8016 is the ALT1 PLOT
  // (RPIX) after LOOP and its NOP, so the loop is skipped.
  SuperFxPcHook hooks[1] = {{0xFF008013, 0,
                              [](SuperFx *s, uint32_t, void *u) {
                                ++*(int *)u;
                                superfx_hook_redirect(s, 0x8016);
                              },
                              &calls}};
  std::vector<uint8_t> ram2(0x10000, 0);
  ram2[kLeft] = 10;
  ram2[kRight] = 20;
  // A null list with a count of 1 is refused.
  EXPECT_FALSE(superfx_replay_snapshot_with_hooks(g.sfx, ram2.data(), out, nullptr, 1)) << "a list is needed";
  SuperFxPcHook unset = hooks[0];
  unset.callback = nullptr;
  // A hook with a null callback is refused.
  EXPECT_FALSE(superfx_replay_snapshot_with_hooks(g.sfx, ram2.data(), out, &unset, 1));
  EXPECT_TRUE(superfx_replay_snapshot_with_hooks(g.sfx, ram2.data(), out, hooks, 1));
  // The hook fires once, because the redirect leaves the loop before PLOT is reached again.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(superfx_screen_pixel(out, ram2.data(), 10, 5), 0) << "nothing plotted";
  EXPECT_EQ(out->hook_count, 0) << "the copy is left without hooks";
  EXPECT_EQ(out->hooks, nullptr);
  free(out);
}

}  // namespace
