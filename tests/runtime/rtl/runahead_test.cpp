/*
 * Tests run-ahead, which shows a picture from frames ahead while the machine and sound stay on the
 * present frame. The frame count comes from snes_runahead_set_frames or CORVANE_RUNAHEAD, clamped
 * to 0..4, and stderr gets a line only when it changes. Each call runs the game's frame n+1 times,
 * passes captures to a host callback with a phase number, and leaves the counter one frame on.
 * Run-ahead switches itself off when there is no capture callback or the game reports it cannot
 * roll back. A RunaheadOff guard in every test resets all of this at scope exit.
 */
#include "runtime/rtl/runahead.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/snes/apu_sync.h"
#include "session_fixture.h"

namespace {

std::string capture_stderr(const std::function<void()> &fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

// Leaves run-ahead off for the next test whatever happens.
struct RunaheadOff {
  // A destructor runs even when an ASSERT ends the test early; the report of the change to 0 is
  // captured so it does not reach the output.
  ~RunaheadOff() {
    testing::internal::CaptureStderr();
    snes_runahead_set_frames(0);
    testing::internal::GetCapturedStderr();
    snes_runahead_set_capture(nullptr, nullptr);
    snes_runahead_shutdown();
  }
};

// A cheap fingerprint of the machine: a CRC of WRAM, the frame counter and the CPU master clock.
struct MachinePoint {
  uint32_t wram;
  uint32_t frame;
  uint64_t master_clock;
  bool operator==(const MachinePoint &o) const {
    return wram == o.wram && frame == o.frame && master_clock == o.master_clock;
  }
};

MachinePoint machine_point() {
  return {crc32_compute(g_ram, sizeof(g_ram)), snes_frame_counter, g_cpu.master_clock};
}

const uint32_t kInputs = 0x080;  // Right held on pad 1

TEST(Runahead, MatchesThePlainRunFramesAheadInPictureAndNowInMachineAndSound) {
  RunaheadOff off;
  const int kCalls = 8, kLead = 20;
  for (const char *cart : {"sys_bench", "sys_wai", "sys_irq", "sys_apu"}) {
    // The plain run: machine, picture and sound after each frame.
    std::vector<MachinePoint> plain_points;
    std::vector<FrameRecord> plain;
    {
      CartSession s;
      ASSERT_TRUE(s.open(cart));
      // Both runs use the same cartridge, lead-in length and input, so they start from the same
      // state.
      s.run(kLead, kInputs);
      for (int i = 0; i < kCalls + 4; i++) {
        plain.push_back(s.frame(kInputs));
        plain_points.push_back(machine_point());
      }
    }
    for (int n = 1; n <= 4; n++) {
      SCOPED_TRACE(std::string(cart) + " run-ahead " + std::to_string(n));
      CartSession s;
      ASSERT_TRUE(s.open(cart));
      s.run(kLead, kInputs);
      testing::internal::CaptureStderr();
      snes_runahead_set_frames(n);
      for (int call = 0; call < kCalls; call++) {
        FrameRecord r = s.frame(kInputs);
        // After each call the machine equals the plain run at the same point, so the speculative
        // frames were undone.
        EXPECT_EQ(machine_point(), plain_points[call]) << "call " << call;
        // The picture is the plain run's picture from n frames later.
        EXPECT_EQ(r.picture, plain[call + n].picture) << "call " << call;
        // Sound matches the plain run at the present frame, so no speculative frame's audio
        // reaches the output.
        EXPECT_EQ(r.audio_frames, plain[call].audio_frames) << "call " << call;
        EXPECT_EQ(r.audio, plain[call].audio) << "call " << call;
      }
      snes_runahead_set_frames(0);
      testing::internal::GetCapturedStderr();
    }
  }
}

int s_run_frames;
// Wraps the game's frame runner to count how many frames each run-ahead call runs.
void counting_run_frame() {
  s_run_frames++;
  GameRunOneFrame();
}
std::vector<int> s_phases;
void record_phase(void *, int phase) { s_phases.push_back(phase); }

TEST(Runahead, CountTwoRunsThreeFramesAndCapturesBothPhases) {
  RunaheadOff off;
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  GameInfo game = kGameInfo;
  game.run_frame = counting_run_frame;
  RtlRegisterGame(&game);
  s.run(5);
  std::string err = capture_stderr([] { snes_runahead_set_frames(2); });
  EXPECT_EQ(err, "[runahead] 2 frame(s)\n");
  snes_runahead_set_capture(record_phase, nullptr);
  s_run_frames = 0;
  s_phases.clear();
  const uint32_t before = snes_frame_counter;
  err = capture_stderr([&] { EXPECT_EQ(snes_runahead_run_frame(0), 1); });
  // The first call reports the snapshot buffer size; the text after the prefix is not checked.
  EXPECT_EQ(err.find("[runahead] snapshot buffer is "), 0u);
  // Two frames ahead means one real frame plus two speculative ones: three runs, captured as phase
  // 0 then phase 1.
  EXPECT_EQ(s_run_frames, 3);
  EXPECT_EQ(s_phases, (std::vector<int>{0, 1}));
  EXPECT_EQ(snes_frame_counter, before + 1);
  EXPECT_FALSE(RtlSpeculativeFrame());
  // The buffer is kept: the next call says nothing.
  err = capture_stderr([&] { snes_runahead_run_frame(0); });
  EXPECT_EQ(err, "");
  // A second call runs three more frames, six in all.
  EXPECT_EQ(s_run_frames, 6);
}

TEST(Runahead, CountSettingClampsAndReportsChangesOnly) {
  RunaheadOff off;
  struct Case {
    int given;
    int stored;
    const char *line;
  };
  // 7 is clamped to 4 and -2 to 0; setting the value already stored prints nothing.
  const Case cases[] = {
      {7, 4, "[runahead] 4 frame(s)\n"}, {4, 4, ""}, {-2, 0, "[runahead] 0 frame(s) (off)\n"}, {0, 0, ""},
      {1, 1, "[runahead] 1 frame(s)\n"},
  };
  for (const Case &c : cases) {
    std::string err = capture_stderr([&] { snes_runahead_set_frames(c.given); });
    EXPECT_EQ(snes_runahead_frames(), c.stored) << c.given;
    EXPECT_EQ(err, c.line) << c.given;
  }
  struct EnvCase {
    const char *value;
    int stored;
  };
  // The environment is clamped the same way; an empty value gives 0.
  const EnvCase env[] = {{"9", 4}, {"2", 2}, {"0", 0}, {"3", 3}, {"-5", 0}, {"", 0}};
  for (const EnvCase &c : env) {
    setenv("CORVANE_RUNAHEAD", c.value, 1);
    capture_stderr([] { snes_runahead_configure(); });
    EXPECT_EQ(snes_runahead_frames(), c.stored) << c.value;
  }
  unsetenv("CORVANE_RUNAHEAD");
}

uint64_t cannot_roll_back() { return 0; }

TEST(Runahead, SwitchesItselfOff) {
  RunaheadOff off;
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(3);

  // No capture callback: one line, off, the caller runs the frame.
  capture_stderr([] { snes_runahead_set_frames(2); });
  snes_runahead_set_capture(nullptr, nullptr);
  std::string err = capture_stderr([] { EXPECT_EQ(snes_runahead_run_frame(0), 0); });
  EXPECT_EQ(err, "[runahead] host provided no frame capture; disabling run-ahead\n");
  EXPECT_EQ(snes_runahead_frames(), 0);
  // A return of 0 tells the caller to run the frame itself.
  EXPECT_EQ(snes_runahead_run_frame(0), 0);  // off: nothing runs

  // A game that cannot roll back: 119 plain frames, off on the 120th.
  GameInfo game = kGameInfo;
  game.rollback_extra_bound = cannot_roll_back;
  RtlRegisterGame(&game);
  capture_stderr([] { snes_runahead_set_frames(2); });
  snes_runahead_set_capture(record_phase, nullptr);
  s_phases.clear();
  const uint32_t before = snes_frame_counter;
  // With no rollback the calls run one frame each and stay silent until the 120th, which switches
  // run-ahead off.
  for (int i = 1; i <= 119; i++) {
    err = capture_stderr([] { EXPECT_EQ(snes_runahead_run_frame(0), 1); });
    ASSERT_EQ(err, "") << i;
  }
  EXPECT_EQ(snes_runahead_frames(), 2);
  err = capture_stderr([] { EXPECT_EQ(snes_runahead_run_frame(0), 1); });
  EXPECT_EQ(err, "[runahead] this build cannot rewind the game's execution position; disabling run-ahead\n");
  EXPECT_EQ(snes_runahead_frames(), 0);
  // Every one of the 120 calls captured only phase 1, and the counter moved one frame per call.
  EXPECT_EQ(s_phases, std::vector<int>(120, 1));
  EXPECT_EQ(snes_frame_counter, before + 120);
}

}  // namespace
