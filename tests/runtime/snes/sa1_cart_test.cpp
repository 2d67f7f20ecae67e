// The SA-1 message cartridge (tests/carts/sa1_msg.s) through the headless
// session: both processors exchange messages, IRQs and an NMI and the main
// CPU writes the verdict; a machine-state round trip in the middle of a run
// with the SA-1 busy continues exactly as the run without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/sa1.h"
#include "runtime/snes/snes.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

struct Session {
  std::unique_ptr<HeadlessSession> s{new HeadlessSession()};
  bool open = false;
  explicit Session(std::vector<uint8_t> image) {
    s->draw = false;
    s->wav = nullptr;
    char error[256];
    testing::internal::CaptureStdout();
    open = headless_session_open(s.get(), image.data(), (int)image.size(), 0, error, sizeof error);
    testing::internal::GetCapturedStdout();
  }
  ~Session() {
    if (open) headless_session_close(s.get());
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) headless_session_frame(s.get(), 0);
  }
  Sa1 *sa1() { return g_snes->cart->sa1; }
};

std::string verdict() { return std::string((const char *)g_ram, 4); }

TEST(Sa1Cartridge, ProcessorsExchangeMessagesAndPass) {
  std::vector<uint8_t> image = read_test_cart("sa1_msg.sfc");
  if (image.empty()) PREREQUISITE_MISSING("sa1_msg.sfc not assembled (build the corvane_carts target)");
  Session run(image);
  ASSERT_TRUE(run.open);
  ASSERT_EQ(g_snes->cart->type, kCartSa1);
  run.frames(20);
  EXPECT_EQ(verdict(), "PASS") << "failing check " << (g_ram[4] | g_ram[5] << 8);
  EXPECT_EQ(g_ram[0x10], 3) << "last message from the SA-1";
  EXPECT_EQ(g_ram[0x11], 2) << "IRQs from the SA-1";
  EXPECT_GT(sa1_instructions_executed(run.sa1()), 100u);
  // The SA-1 keeps time with the console.
  EXPECT_NEAR((double)sa1_master_clock(run.sa1()), (double)g_snes->master_clock, 64.0);
}

// The machine stream plus what the execution state carries beside it (the
// bridge block, the main CPU's register file and the master clock).
struct Snapshot {
  std::vector<uint8_t> machine;
  InterpBridgeRbState bridge;
  CpuState cpu;
  uint64_t master_clock;
};

Snapshot save_machine() {
  Snapshot snap;
  StateStream count = state_stream_memory(nullptr, 0, true);
  snes_saveload(g_snes, &count);
  snap.machine.resize((size_t)count.position);
  StateStream st = state_stream_memory(snap.machine.data(), snap.machine.size(), true);
  snes_saveload(g_snes, &st);
  interp_bridge_rb_state_save(&snap.bridge);
  snap.cpu = g_cpu;
  snap.master_clock = g_snes->master_clock;
  return snap;
}

bool load_machine(const Snapshot &snap) {
  std::vector<uint8_t> copy = snap.machine;
  StateStream st = state_stream_memory(copy.data(), copy.size(), false);
  snes_saveload(g_snes, &st);
  if (st.failed) return false;
  interp_bridge_rb_state_load(&snap.bridge);
  g_cpu = snap.cpu;
  g_snes->master_clock = snap.master_clock;
  return true;
}

struct Observed {
  uint64_t sa1_instructions, sa1_clock;
  std::vector<uint8_t> iram, bwram, wram;
};

Observed observe(Session &run) {
  Observed o;
  o.sa1_instructions = sa1_instructions_executed(run.sa1());
  o.sa1_clock = sa1_master_clock(run.sa1());
  o.iram.assign(sa1_iram(run.sa1()), sa1_iram(run.sa1()) + 2048);
  o.bwram.assign(g_snes->cart->sram, g_snes->cart->sram + g_snes->cart->sram_size);
  o.wram.assign(g_ram, g_ram + 0x20000);
  return o;
}

TEST(Sa1Cartridge, StateRoundTripMidRunContinuesIdentically) {
  std::vector<uint8_t> image = read_test_cart("sa1_msg.sfc");
  if (image.empty()) PREREQUISITE_MISSING("sa1_msg.sfc not assembled");
  image[0] = 1;  // the SA-1 keeps computing after the verdict
  Session run(image);
  ASSERT_TRUE(run.open);
  run.frames(6);
  ASSERT_EQ(verdict(), "PASS");
  Snapshot snap = save_machine();
  run.frames(5);
  Observed straight = observe(run);
  ASSERT_TRUE(load_machine(snap));
  run.frames(5);
  Observed again = observe(run);
  EXPECT_GT(straight.sa1_instructions, 10000u);
  EXPECT_EQ(again.sa1_instructions, straight.sa1_instructions);
  EXPECT_EQ(again.sa1_clock, straight.sa1_clock);
  EXPECT_TRUE(again.iram == straight.iram);
  EXPECT_TRUE(again.bwram == straight.bwram);
  EXPECT_TRUE(again.wram == straight.wram);

  // A stream with an SA-1 field out of range fails and puts the machine back.
  Observed before = observe(run);
  Snapshot bad = save_machine();
  const uint8_t *image_bytes = sa1_register_image(run.sa1());
  std::vector<uint8_t> pattern(image_bytes, image_bytes + 128);
  auto at = std::search(bad.machine.begin(), bad.machine.end(), pattern.begin(), pattern.end());
  ASSERT_NE(at, bad.machine.end());
  at[106] = 0;  // bit count 0
  ASSERT_FALSE(load_machine(bad));
  Observed after = observe(run);
  EXPECT_EQ(after.sa1_instructions, before.sa1_instructions);
  EXPECT_TRUE(after.iram == before.iram);
  EXPECT_EQ(sa1_register_image(run.sa1())[106], 16);
}

}  // namespace

// With coverage capture on, the SA-1's own instructions become cost samples
// of the "sa1" processor beside the main CPU's.
TEST(Sa1Cartridge, CaptureCountsTheSa1sInstructionsAsItsOwn) {
  std::vector<uint8_t> image = read_test_cart("sa1_msg.sfc");
  if (image.empty()) PREREQUISITE_MISSING("sa1_msg.sfc not assembled");
  testsupport::TempDir dir("corvane-sa1-capture");
  setenv("CORVANE_COVERAGE_DIR", dir.path.c_str(), 1);
  testing::internal::CaptureStderr();
  tier2_capture_reset_for_tests();
  tier2_capture_configure(0, -1, 1);
  testing::internal::GetCapturedStderr();
  {
    Session run(image);
    ASSERT_TRUE(run.open);
    tier2_capture_configure(0, -1, 1);  // the session's machine build chose the default
    run.frames(20);
    ASSERT_EQ(verdict(), "PASS");
    std::string path = dir.path + "/m.json";
    Tier2CoverageWriteManifest(path.c_str(), "Game");
    std::string manifest = testsupport::read_file(path);
    EXPECT_NE(manifest.find("\"processor\":\"sa1\""), std::string::npos);
    EXPECT_NE(manifest.find("\"processor\":\"snes_cpu\""), std::string::npos);
  }
  testing::internal::CaptureStderr();
  tier2_capture_reset_for_tests();
  testing::internal::GetCapturedStderr();
  unsetenv("CORVANE_COVERAGE_DIR");
}
