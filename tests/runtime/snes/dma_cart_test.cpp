// Runs the DMA test cartridge on the console model with the bare 65816
// interpreter and the beam's own HDMA: a minimal frame loop that charges
// each instruction to the master clock and raises NMI at vertical blank.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/interp816.h"
#include "runtime/snes/snes_bus.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"

namespace {

TEST(DmaCartridge, TransfersAndReadsBackPass) {
  std::vector<uint8_t> image = read_test_cart("dma_transfer.sfc");
  if (image.empty()) PREREQUISITE_MISSING("dma_transfer.sfc not assembled (build the corvane_carts target)");
  core_test::Machine m;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(snes_loadRom(m.snes, image.data(), (int)image.size()));
  testing::internal::GetCapturedStdout();
  snes_reset(m.snes, true);

  Snes *snes = m.snes;
  Interp816 *cpu = interp816_init(
      snes, [](void *user, uint32_t adr) { return snes_read((Snes *)user, adr); },
      [](void *user, uint32_t adr, uint8_t val) { snes_write((Snes *)user, adr, val); });
  ASSERT_NE(nullptr, cpu);
  interp816_reset(cpu);

  const uint64_t kFrameClocks = 1364 * 262;
  uint64_t clocks = 0;
  while (clocks < 30 * kFrameClocks) {
    uint16_t line_before = snes->v_pos;
    int cycles = interp816_runOpcode(cpu);
    uint32_t step = (uint32_t)(cycles > 0 ? cycles : 1) * 8;
    snes_advance_master_cycles(snes, step);
    clocks += step;
    if (line_before < 225 && snes->v_pos >= 225 && snes->nmi_enabled) cpu->nmi_wanted = 1;
    if (!memcmp(g_ram, "PASS", 4) || !memcmp(g_ram, "FAIL", 4)) break;
  }
  interp816_free(cpu);
  std::string verdict((const char *)g_ram, 4);
  EXPECT_EQ("PASS", verdict) << "failing check " << (g_ram[4] | g_ram[5] << 8);
}

}  // namespace
