// The DSP-1 command cartridge (tests/carts/dsp1_cmd.s) on a LoROM and a
// HiROM DSP-1 board, against the fixture firmware in both byte orders and
// without firmware, on the bare interpreter through the main CPU's bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/dsp1.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

// Loads the cartridge with the firmware named by `firmware` ("" for none),
// from an empty working folder so nothing else is found.
bool load(core_test::Machine &m, const std::vector<uint8_t> &image, bool hirom, const std::string &firmware) {
  TempDir dir;
  char old[4096];
  if (!getcwd(old, sizeof old) || chdir(dir.path.c_str()) != 0) return false;
  if (firmware.empty()) unsetenv("CORVANE_DSP1_ROM");
  else setenv("CORVANE_DSP1_ROM", (std::string(CORVANE_CARTS_DIR) + "/" + firmware).c_str(), 1);
  dsp1_env_refresh();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  bool ok;
  if (hirom) {
    // The 32 KiB program mirrored into both halves of a 64 KiB HiROM image,
    // so bank 0's upper half holds it as on the LoROM board.
    std::vector<uint8_t> hi(0x10000);
    memcpy(hi.data(), image.data(), 0x8000);
    memcpy(hi.data() + 0x8000, image.data(), 0x8000);
    ok = cart_load(m.snes->cart, kCartDsp1HiRom, hi.data(), (uint32_t)hi.size(), 0);
  } else {
    ok = snes_loadRom(m.snes, image.data(), (int)image.size());
  }
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  unsetenv("CORVANE_DSP1_ROM");
  dsp1_env_refresh();
  if (chdir(old) != 0) return false;
  if (ok) snes_reset(m.snes, true);
  return ok;
}

TEST(Dsp1Cartridge, PassesOnBothBoardsWithAndWithoutFirmware) {
  std::vector<uint8_t> image = read_test_cart("dsp1_cmd.sfc");
  if (image.empty()) PREREQUISITE_MISSING("dsp1_cmd.sfc not assembled (build the corvane_carts target)");
  for (bool hirom : {false, true})
    for (const char *firmware : {"", "upd_cmd.rom", "upd_cmd_rev.rom"}) {
      core_test::Machine m;
      ASSERT_TRUE(load(m, image, hirom, firmware));
      Cart *cart = m.snes->cart;
      ASSERT_EQ(cart->type, hirom ? kCartDsp1HiRom : kCartDsp1LoRom);
      EXPECT_EQ(dsp1_hle_active(cart->dsp1), firmware[0] == 0);
      uint16_t check = 0;
      EXPECT_EQ(core_test::run_until_verdict(m.snes, 4, &check), "PASS")
          << (hirom ? "HiROM " : "LoROM ") << firmware << ": check " << check;
      EXPECT_EQ(dsp1_command_count(cart->dsp1, 0x00), 2u);
      EXPECT_EQ(dsp1_command_count(cart->dsp1, 0x20), 1u);
      EXPECT_EQ(dsp1_command_count(cart->dsp1, 0x80), 1u);
      if (firmware[0]) {
        EXPECT_GT(dsp1_instructions_executed(cart->dsp1), 1000u);
      }
    }
}

// Without firmware an unsupported command stops the DSP-1 for good, but only
// the DSP-1: the main CPU runs on and reaches its verdict (the cartridge's
// first wait for RQM times out).
TEST(Dsp1Cartridge, UnsupportedCommandStopsOnlyTheDsp) {
  std::vector<uint8_t> image = read_test_cart("dsp1_cmd.sfc");
  if (image.empty()) PREREQUISITE_MISSING("dsp1_cmd.sfc not assembled");
  core_test::Machine m;
  ASSERT_TRUE(load(m, image, false, ""));
  testing::internal::CaptureStderr();
  cart_write(m.snes->cart, 0x00, 0x6000, 0x1C);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[dsp1-host] master="), std::string::npos);
  EXPECT_NE(err.find("W=1c"), std::string::npos);
  EXPECT_NE(err.find("[dsp1] HLE stopped on unsupported or invalid command 1c"), std::string::npos);
  uint16_t check = 0;
  EXPECT_EQ(core_test::run_until_verdict(m.snes, 10, &check), "FAIL");
  EXPECT_EQ(check, 1);
  EXPECT_TRUE(dsp1_hle_failed(m.snes->cart->dsp1));
}

}  // namespace
