// Runs the machine core's test cartridges on the bare 65816 interpreter
// through the main CPU's guest bus, each instruction charged to the master
// clock, until the cartridge writes its verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"

namespace {

// The verdict, or "" when the cartridge never finished in the frames given.
std::string run_cart(const char *name, int frames, uint16_t *failing_check) {
  std::vector<uint8_t> image = read_test_cart(name);
  if (image.empty()) return "missing";
  core_test::Machine m;
  testing::internal::CaptureStdout();
  bool loaded = snes_loadRom(m.snes, image.data(), (int)image.size());
  testing::internal::GetCapturedStdout();
  if (!loaded) return "not loaded";
  snes_reset(m.snes, true);
  return core_test::run_until_verdict(m.snes, frames, failing_check);
}

TEST(CoreCartridges, RegisterProgramsPass) {
  for (const char *name : {"core_math.sfc", "core_wram_port.sfc", "core_joypad.sfc"}) {
    uint16_t check = 0;
    std::string verdict = run_cart(name, 4, &check);
    if (verdict == "missing") PREREQUISITE_MISSING(name << " not assembled (build the corvane_carts target)");
    EXPECT_EQ(verdict, "PASS") << name << ": failing check " << check;
  }
}

}  // namespace
