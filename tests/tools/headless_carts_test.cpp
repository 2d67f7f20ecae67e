// The whole-console cartridges (sys_*) run through the headless runner as a
// child process. Each leaves its verdict in the WRAM dump; the test adds what
// a cartridge cannot see from inside: how many NMIs a run of N frames
// delivered, which frame's buttons each automatic read latched, what the
// audio ports hold at the end, and that the busy cartridge draws and sounds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/process_test_util.h"
#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

std::string runner_path() { return std::string(CORVANE_BIN_DIR) + "/corvane-headless"; }
std::string cart_path(const std::string &name) { return std::string(CORVANE_CARTS_DIR) + "/" + name + ".sfc"; }

using testsupport::read_file;

using ScratchDir = testsupport::TempDir;

struct CartRun {
  int exit_code = -1;  // -1: did not start or died from a signal
  std::string out;     // standard output and error
  std::string wram;
};

// Runs the runner on the cartridge without a shell, collecting its output.
CartRun run_runner(const std::string &cart, int frames, const std::vector<std::string> &extra, const ScratchDir &dir) {
  CartRun run;
  std::string wram = dir.file("wram.bin");
  unlink(wram.c_str());
  std::vector<std::string> args = {runner_path(), cart_path(cart), "--frames", std::to_string(frames), "--wram", wram};
  args.insert(args.end(), extra.begin(), extra.end());
  const proctest::RunResult r = proctest::run(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  run.out = r.out + r.err;
  run.exit_code = r.signal ? -1 : r.code;
  run.wram = read_file(wram);
  return run;
}

uint16_t word_at(const std::string &mem, size_t offset) {
  return (uint16_t)((uint8_t)mem[offset] | (uint8_t)mem[offset + 1] << 8);
}

std::string verdict(const CartRun &run) { return run.wram.size() >= 4 ? run.wram.substr(0, 4) : std::string(); }

bool prerequisites_missing(std::string *why) {
  if (access(runner_path().c_str(), X_OK) != 0) {
    *why = "corvane-headless not built at " + runner_path();
    return true;
  }
  if (access(cart_path("sys_nmi").c_str(), R_OK) != 0) {
    *why = "test cartridges not assembled in " CORVANE_CARTS_DIR;
    return true;
  }
  return false;
}

// Pad words of the automatic read as $4218/$4219 give them.
constexpr uint16_t kPressOne = 0x8880;  // B, Up, A
constexpr uint16_t kPressTwo = 0x1050;  // Start, X, R
const std::vector<std::string> kJoypadPresses = {"--press", "B+Up+A@4-6", "--press", "Start+X+R@10-11"};

uint16_t held_in_frame(int frame) {
  if (frame >= 4 && frame <= 6) return kPressOne;
  if (frame >= 10 && frame <= 11) return kPressTwo;
  return 0;
}

struct Case {
  const char *cart;
  int frames;
  std::vector<std::string> extra;
  std::function<void(const CartRun &, int frames)> also;  // runner-level checks, may be empty
};

TEST(SystemCartridges, PassThroughTheRunner) {
  std::string why;
  if (prerequisites_missing(&why)) PREREQUISITE_MISSING(why);
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());

  // NMIs come at the start of every frame but the first, and not while the
  // cartridge keeps them off (its first three vertical blanks).
  auto nmi_count = [](const CartRun &run, int frames) { EXPECT_EQ(word_at(run.wram, 0x10), frames - 1 - 3); };
  // The automatic read at the start of frame k + 1 (the k-th NMI) latched the
  // buttons held for that frame.
  auto joypad_log = [](const CartRun &run, int frames) {
    EXPECT_EQ(run.wram[0x15], 3) << "presses seen in order";
    for (int k = 0; k + 1 < frames; k++)
      EXPECT_EQ(word_at(run.wram, 0x100 + 2 * k), held_in_frame(k + 1)) << "NMI " << k;
  };
  auto joypad_quiet = [](const CartRun &run, int frames) {
    EXPECT_EQ(run.wram[0x15], 0);
    for (int k = 0; k + 1 < frames && k < 64; k++) EXPECT_EQ(word_at(run.wram, 0x100 + 2 * k), 0) << "NMI " << k;
  };
  // The uploaded program leaves its table sum and $77 on ports 2 and 3 and
  // echoes the last value written to port 0 (zero) on port 1.
  auto apu_ports = [](const CartRun &run, int) {
    EXPECT_NE(run.out.find(" 00 dc 77\n"), std::string::npos) << run.out;
  };

  // STP came after the second NMI; frames later nothing has moved: no NMI
  // since, and the code after the STP never ran.
  auto stopped = [](const CartRun &run, int) {
    EXPECT_EQ(run.wram[0x10], 2) << "NMIs";
    EXPECT_EQ(run.wram[0x11], 0) << "code after the STP";
    EXPECT_EQ(run.wram[0x12], 1) << "reached the STP";
  };

  const Case cases[] = {
      {"sys_nmi", 16, {}, nmi_count},
      {"sys_nmi", 40, {}, nmi_count},
      {"sys_irq", 24, {}, nullptr},
      {"sys_wai", 24, {}, nullptr},
      {"sys_emu", 24, {}, nullptr},
      {"sys_brk", 16, {}, nullptr},
      {"sys_stp", 12, {}, stopped},
      {"sys_joypad", 16, kJoypadPresses, joypad_log},
      {"sys_joypad", 50, {}, joypad_quiet},
      {"sys_apu", 8, {"--apu-ports"}, apu_ports},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.cart) + " for " + std::to_string(c.frames) + " frames");
    CartRun run = run_runner(c.cart, c.frames, c.extra, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    ASSERT_EQ(run.wram.size(), 131072u);
    EXPECT_EQ(verdict(run), "PASS") << "failing check " << word_at(run.wram, 4) << "\n" << run.out;
    if (c.also) c.also(run, c.frames);
  }
}

// Presses other than the ones the joypad cartridge expects make it fail, so
// its verdict depends on the buttons reaching it through the runner.
TEST(SystemCartridges, JoypadCartridgeRefusesOtherButtons) {
  std::string why;
  if (prerequisites_missing(&why)) PREREQUISITE_MISSING(why);
  ScratchDir dir;
  struct Wrong {
    std::vector<std::string> presses;
    uint16_t check;
  };
  const Wrong wrongs[] = {
      {{"--press", "B+Up@4-6"}, 1},                                          // one button short
      {{"--press", "B+Up+A@4-6", "--press", "Start+X@10-11"}, 3},             // second press short
      {{"--press", "B+Up+A@4-6", "--press", "B+Up+A+Select@7-8"}, 2},         // no release between
  };
  for (const Wrong &w : wrongs) {
    SCOPED_TRACE(w.presses[1]);
    CartRun run = run_runner("sys_joypad", 40, w.presses, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    ASSERT_EQ(run.wram.size(), 131072u);
    EXPECT_EQ(verdict(run), "FAIL");
    EXPECT_EQ(word_at(run.wram, 4), w.check);
  }
}

// The cartridge for watching keys in a real window: the backdrop takes the
// colour of the first held button of its list (the list written out here
// from the console's BGR555 colours, not read from the cartridge).
TEST(SystemCartridges, PadColourFollowsTheFirstHeldButton) {
  std::string why;
  if (prerequisites_missing(&why)) PREREQUISITE_MISSING(why);
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  struct Case {
    const char *held;  // "" for none
    uint16_t colour;
  } cases[] = {
      {"", 0x0000},      {"Start", 0x7FFF}, {"A", 0x7C00},    {"B", 0x03E0},       {"Right", 0x001F},
      {"Left", 0x03FF},  {"Up", 0x7C1F},    {"Down", 0x7FE0}, {"X", 0x4210},       {"Y", 0x0000},
      {"B+Right", 0x03E0}, {"Right+Start", 0x7FFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.held);
    std::vector<std::string> press;
    if (*c.held) press = {"--press", std::string(c.held) + "@2-12"};
    CartRun run = run_runner("sys_pad_colour", 10, press, dir);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    ASSERT_EQ(run.wram.size(), 131072u);
    EXPECT_EQ(verdict(run), "PASS");
    EXPECT_EQ(word_at(run.wram, 0x10), c.colour);
  }
}

// The busy cartridge of the speed benchmark: keeps working, draws the
// graphics it computes, and the audio program it uploads makes sound.
TEST(SystemCartridges, BusyCartridgeDrawsAndSounds) {
  std::string why;
  if (prerequisites_missing(&why)) PREREQUISITE_MISSING(why);
  ScratchDir dir;
  const int frames = 120;
  CartRun run = run_runner("sys_bench", frames, {"--vram", dir.file("vram.bin"), "--wav", dir.file("sound.wav")}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  ASSERT_EQ(run.wram.size(), 131072u);
  EXPECT_EQ(verdict(run), "PASS") << "failing check " << word_at(run.wram, 4);
  EXPECT_GE(word_at(run.wram, 0x10), 20) << "main-loop passes";
  EXPECT_EQ(word_at(run.wram, 0x12), frames - 1) << "NMIs";

  // The graphics in VRAM (word $1000 on) are the ones in WRAM at $0800,
  // copied by the last NMI: both non-blank.
  std::string vram = read_file(dir.file("vram.bin"));
  ASSERT_EQ(vram.size(), 65536u);
  size_t lit = 0;
  for (size_t i = 0x2000; i < 0x3000; i++) lit += vram[i] != 0;
  EXPECT_GT(lit, 0x400u);

  // 16-bit stereo at 32 kHz: about 533 sample pairs a frame, mostly not
  // silent once the square wave plays, and reaching a real amplitude.
  std::string wav = read_file(dir.file("sound.wav"));
  ASSERT_GT(wav.size(), 44u);
  size_t samples = (wav.size() - 44) / 2;
  EXPECT_NEAR((double)samples / 2, frames * 32000.0 / 60.0988, 600.0);
  size_t loud = 0;
  int peak = 0;
  for (size_t i = 0; i < samples; i++) {
    int16_t v = (int16_t)((uint8_t)wav[44 + 2 * i] | (uint8_t)wav[45 + 2 * i] << 8);
    loud += v != 0;
    peak = std::max(peak, std::abs((int)v));
  }
  EXPECT_GT(loud, samples / 2);
  EXPECT_GT(peak, 1000);
}

}  // namespace
