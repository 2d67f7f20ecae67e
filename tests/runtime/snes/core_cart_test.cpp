// Runs the machine core's test cartridges on the bare 65816 interpreter
// through the main CPU's guest bus, each instruction charged to the master
// clock, until the cartridge writes its verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp816.h"
#include "runtime/test_carts.h"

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
  Snes *snes = m.snes;
  Interp816 *cpu = interp816_init(
      nullptr, [](void *, uint32_t adr) { return cpu_read8(&g_cpu, (uint8_t)(adr >> 16), (uint16_t)adr); },
      [](void *, uint32_t adr, uint8_t val) { cpu_write8(&g_cpu, (uint8_t)(adr >> 16), (uint16_t)adr, val); });
  if (!cpu) return "no interpreter";
  interp816_reset(cpu);
  const uint64_t limit = (uint64_t)frames * kSnesClocksPerFrame;
  uint64_t clocks = 0;
  std::string verdict;
  while (clocks < limit) {
    int cycles = interp816_runOpcode(cpu);
    uint32_t step = (uint32_t)(cycles > 0 ? cycles : 1) * 8;
    snes_advance_master_cycles(snes, step);
    g_cpu.master_clock = snes->master_clock;  // register writes sync the console to this
    clocks += step;
    if (!memcmp(g_ram, "PASS", 4) || !memcmp(g_ram, "FAIL", 4)) {
      verdict.assign((const char *)g_ram, 4);
      break;
    }
  }
  interp816_free(cpu);
  *failing_check = (uint16_t)(g_ram[4] | g_ram[5] << 8);
  return verdict;
}

TEST(CoreCartridges, RegisterProgramsPass) {
  for (const char *name : {"core_math.sfc", "core_wram_port.sfc", "core_joypad.sfc"}) {
    uint16_t check = 0;
    std::string verdict = run_cart(name, 4, &check);
    if (verdict == "missing") GTEST_SKIP() << name << " not assembled (build the corvane_carts target)";
    EXPECT_EQ(verdict, "PASS") << name << ": failing check " << check;
  }
}

}  // namespace
