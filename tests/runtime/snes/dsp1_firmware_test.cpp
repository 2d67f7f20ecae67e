// The DSP-1 with firmware: the project's own uPD77C25 fixture images (built
// from tests/carts/upd_*.s in both byte orders) run in the interpreter; the
// firmware search, the file checks, the clock ratio and the timing trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/snes/dsp1.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

// Fixture images are found in the directory named by CORVANE_CARTS_DIR.
std::string cart_path(const char *name) { return std::string(CORVANE_CARTS_DIR) + "/" + name; }

using testsupport::TempDir;

// A failed write fails the test through ASSERT, which returns only from this helper. The caller
// then goes on with a file that may be missing.
void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  ASSERT_TRUE(testsupport::write_file(path, bytes.data(), bytes.size()));
}

// Loads one firmware file into a fresh DSP-1; null when the image is missing.
Dsp1 *with_firmware(const char *name, std::string *log = nullptr) {
  // Stderr is captured around the load so that callers can check which byte order was reported. On
  // failure the DSP is destroyed here, so callers own only a non-null result.
  Dsp1 *d = dsp1_create();
  testing::internal::CaptureStderr();
  int ok = dsp1_load_firmware_file(d, cart_path(name).c_str());
  std::string err = testing::internal::GetCapturedStderr();
  if (log) *log = err;
  if (!ok) {
    dsp1_destroy(d);
    return nullptr;
  }
  return d;
}

// Data RAM is read by byte. Word n is made from bytes 2n (low) and 2n+1 (high), so slot 0x80 + n
// covers bytes 0x100 + 2n and 0x101 + 2n.
uint16_t ram_word(Dsp1 *d, int index) {
  return (uint16_t)(dsp1_read_data_ram(d, (uint16_t)(index * 2)) | dsp1_read_data_ram(d, (uint16_t)(index * 2 + 1)) << 8);
}

// Each entry gives a result slot n, read at word 0x80 + n, and its value. The entries are grouped
// by topic rather than sorted by n.
TEST(Dsp1Firmware, CoreFixtureInBothByteOrders) {
  struct Result {
    int n;
    uint16_t value;
    const char *what;
  } expected[] = {
      {0, 0x1234, "OR"},           {1, 0x0204, "AND"},          {2, 0xFDFB, "XOR"},
      {3, 0xEE00, "SUB"},          {4, 0x11FF, "CMP"},          {5, 0xC001, "SHR1"},
      {6, 1, "SHR1 carry"},        {7, 0x0000, "SHL1"},         {8, 1, "SHL1 carry"},
      {9, 1, "zero"},              {10, 0x004B, "SHL2"},        {11, 0x04BF, "SHL4"},
      {12, 0xBF04, "XCHG"},        {45, 1, "INC carry in B"},   {46, 1, "zero in B"},
      {13, 0x0016, "ADC uses C of B"}, {14, 0x0010, "SBB uses C of B"}, {15, 0x0003, "SHL1 shifts in C of B"},
      {16, 0x0102, "ADC on B uses C of A"}, {17, 1, "OV0"},     {18, 1, "OV1"},
      {19, 1, "S1"},               {20, 1, "S0"},               {21, 1, "second overflow clears OV1"},
      {22, 1, "S1 kept"},          {23, 0x7FFF, "sign source"}, {24, 1, "DEC borrow"},
      {25, 0xFFFF, "DEC"},         {26, 0x0020, "DP low nibble increment wraps"},
      {27, 0x002F, "DP low nibble decrement wraps"}, {28, 0x0070, "DP clear and high XOR"},
      {29, 0x0041, "move to DP suppresses the change"}, {47, 1, "DP low nibble 15"}, {48, 1, "DP low nibble 0"},
      {30, 0x00FF, "RP decrement"}, {31, 0x03FF, "RP wraps at 10 bits"}, {32, 0x0077, "move to RP suppresses it"},
      {33, 0xBEEF, "data ROM at RP"}, {34, 0x1000, "M"},         {35, 0x2001, "M"},
      {36, 0x0002, "N"},           {37, 0xFFFF, "M negative"},  {38, 0x8000, "N negative"},
      {39, 0xDF77, "K and L from data ROM"}, {40, 0x1000, "L and K from data RAM"},
      {41, 0x6F83, "SR move"},     {42, 0x0000, "SR cleared"},  {43, 0x8000, "DR move raises RQM"},
      {49, 0x0002, "two calls and returns"}, {44, 0xAAAA, "17th call wraps the stack"},
      {50, 0x5050, "jump through SO"},
  };
  for (const char *image : {"upd_core.rom", "upd_core_rev.rom"}) {
    std::string log;
    Dsp1 *d = with_firmware(image, &log);
    if (!d) PREREQUISITE_MISSING(image << " not assembled (build the corvane_carts target)");
    // The expected log wording depends on the file name: images containing "rev" must be reported
    // as reversed, the others as ares.
    const char *order = std::string(image).find("rev") != std::string::npos ? "reversed" : "ares";
    EXPECT_NE(log.find(std::string("firmware byte order")), std::string::npos);
    EXPECT_NE(log.find(std::string("(") + order + " firmware byte order)"), std::string::npos) << log;
    // The first sync fixes the starting clock. 200000 master clocks then give 200000 * 7600000 /
    // 21477272 ≈ 70770 instructions at the ratio checked below.
    dsp1_sync(d, 1);
    dsp1_sync(d, 200000);  // about 70000 instructions; the fixture needs under 500
    for (const Result &r : expected) EXPECT_EQ(ram_word(d, 0x80 + r.n), r.value) << image << ": " << r.what;
    dsp1_destroy(d);
  }
}

TEST(Dsp1Firmware, ClockRatioIsExact) {
  Dsp1 *d = with_firmware("upd_core.rom");
  if (!d) PREREQUISITE_MISSING("upd_core.rom not assembled");
  dsp1_sync(d, 21477272);
  // 21477272 master clocks must give exactly 7600000 instructions, about 2.826 clocks each, with
  // nothing lost to rounding.
  EXPECT_EQ(dsp1_instructions_executed(d), 7600000u);
  dsp1_reset(d);
  // Odd steps add up through the remainder.
  uint64_t before = dsp1_instructions_executed(d);
  // Steps of 997 clocks never map to a whole number of instructions, so each of the roughly 21500
  // calls leaves a remainder. Only if the remainder is carried does the total still come to
  // 7600000.
  for (uint64_t clock = 0; clock <= 21477272; clock += 997) dsp1_sync(d, clock);
  dsp1_sync(d, 21477272);
  EXPECT_EQ(dsp1_instructions_executed(d) - before, 7600000u);
  // A clock that goes back only resets the reference.
  dsp1_sync(d, 1000);
  EXPECT_EQ(dsp1_instructions_executed(d) - before, 7600000u);
  dsp1_destroy(d);
}

// The command fixture speaks the host protocol: an 8-bit command, then
// 16-bit words with DRS between their bytes and RQM after each transfer.
TEST(Dsp1Firmware, HostProtocolAgainstTheCommandFixture) {
  for (const char *image : {"upd_cmd.rom", "upd_cmd_rev.rom"}) {
    Dsp1 *d = with_firmware(image);
    if (!d) PREREQUISITE_MISSING(image << " not assembled");
    uint64_t clock = 1;
    // Each call advances the clock by 2000 master clocks, roughly 700 instructions, which the
    // fixture treats as enough to answer.
    auto run = [&]() { dsp1_sync(d, clock += 2000); };
    run();
    // Status bits as used below: 0x80 RQM, 0x10 DRS between the two bytes of a word, and 0x04 set
    // while transfers are 8-bit.
    EXPECT_EQ(dsp1_read(d, 1), 0x84) << image;  // RQM, DRC: 8-bit command
    for (uint8_t command : {0x00, 0x20}) {
      dsp1_write(d, 0, command);
      EXPECT_EQ(dsp1_read(d, 1) & 0x80, 0);
      run();
      EXPECT_EQ(dsp1_read(d, 1), 0x80);  // 16-bit transfers now
      // The parameter word goes low byte then high byte, here 0x4000; RQM drops only after the
      // high byte.
      dsp1_write(d, 0, 0x00);
      EXPECT_EQ(dsp1_read(d, 1), 0x90);  // DRS between the bytes, RQM kept
      dsp1_write(d, 0, 0x40);
      EXPECT_EQ(dsp1_read(d, 1), 0x00);
      run();
      dsp1_write(d, 0, 0x00);
      dsp1_write(d, 0, 0x40);
      run();
      ASSERT_EQ(dsp1_read(d, 1), 0x80);
      // The result's low byte differs by command, 0x00 after 0x00 and 0x01 after 0x20; its high
      // byte is 0x20 in both cases.
      EXPECT_EQ(dsp1_read(d, 0), command == 0 ? 0x00 : 0x01);
      EXPECT_EQ(dsp1_read(d, 1), 0x90);
      EXPECT_EQ(dsp1_read(d, 0), 0x20);
      EXPECT_EQ(dsp1_read(d, 1) & 0x80, 0);
      run();
      EXPECT_EQ(dsp1_read(d, 1), 0x84);
    }
    // Command 0x80 is sent without parameter words, and one run returns the DSP to waiting for an
    // 8-bit command.
    dsp1_write(d, 0, 0x80);
    run();
    EXPECT_EQ(dsp1_read(d, 1), 0x84);
    EXPECT_EQ(dsp1_command_count(d, 0x00), 1u);
    EXPECT_EQ(dsp1_command_count(d, 0x20), 1u);
    EXPECT_EQ(dsp1_command_count(d, 0x80), 1u);
    // Host writes total 11: each of the two commands takes 1 command byte plus 2 words of 2 bytes,
    // and 0x80 adds 1 (5 + 5 + 1).
    EXPECT_EQ(dsp1_host_writes(d), 11u);
    dsp1_destroy(d);
  }
}

TEST(Dsp1Firmware, TimingTraceReportsTheComputeStage) {
  // The variable is cleared again on every path, including the early skip, so later tests do not
  // run with the trace on.
  setenv("CORVANE_DSP1_TIMING_TRACE", "1", 1);
  dsp1_env_refresh();
  Dsp1 *d = with_firmware("upd_cmd.rom");
  if (!d) {
    unsetenv("CORVANE_DSP1_TIMING_TRACE");
    dsp1_env_refresh();
    PREREQUISITE_MISSING("upd_cmd.rom not assembled");
  }
  uint64_t clock = 1;
  testing::internal::CaptureStderr();
  dsp1_sync(d, clock += 2000);
  dsp1_write(d, 0, 0x00);
  dsp1_sync(d, clock += 2000);
  // Two parameter words, each written low byte then high; the compute trace must list them as
  // input=4000,2000.
  for (uint16_t w : {0x4000, 0x2000}) {
    dsp1_write(d, 0, (uint8_t)w);
    dsp1_write(d, 0, (uint8_t)(w >> 8));
    dsp1_sync(d, clock += 2000);
  }
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("CORVANE_DSP1_TIMING_TRACE");
  dsp1_env_refresh();
  EXPECT_NE(err.find("[dsp1-timing] command=00 stage=1 dsp_cycles="), std::string::npos) << err;
  EXPECT_NE(err.find("[dsp1-compute] command=00 input=4000,2000 dsp_cycles="), std::string::npos) << err;
  dsp1_destroy(d);
}

TEST(Dsp1Firmware, FilesOfTheWrongSizeAreRefused) {
  TempDir dir;
  Dsp1 *d = dsp1_create();
  // Files one byte short of and one byte over 8192 are both refused, and the message names the
  // actual size.
  for (size_t size : {8191u, 8193u}) {
    std::string path = dir.path + "/fw" + std::to_string(size);
    write_file(path, std::vector<uint8_t>(size, 0));
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsp1_load_firmware_file(d, path.c_str()), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[dsp1] " + path + " is " + std::to_string(size) + " bytes, expected 8192 - ignoring"),
              std::string::npos)
        << err;
  }
  // A missing file also returns 0. Its output is not captured or checked.
  EXPECT_EQ(dsp1_load_firmware_file(d, (dir.path + "/missing").c_str()), 0);
  // A folder is no firmware file at all, not an empty one.
  testing::internal::CaptureStderr();
  EXPECT_EQ(dsp1_load_firmware_file(d, dir.path.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[dsp1] " + dir.path + " is a folder - ignoring\n");
  // Every load so far was refused, so no firmware counts as loaded.
  EXPECT_FALSE(dsp1_firmware_loaded(d));

  // Each pattern is also tested with its three bytes mirrored, and the log must name the opposite
  // order. Every case must load, which leaves firmware loaded at the end.
  struct OrderCase {
    uint8_t b0, b1, b2;
    const char *order;
  } orders[] = {{0x00, 0xC0, 0x97, "ares"}, {0x97, 0xC0, 0x00, "reversed"}, {0x01, 0x00, 0xC4, "ares"},
                {0xC4, 0x00, 0x01, "reversed"}};
  for (const OrderCase &c : orders) {
    std::vector<uint8_t> img(8192, 0);
    img[0] = c.b0;
    img[1] = c.b1;
    img[2] = c.b2;
    std::string path = dir.path + "/order.rom";
    write_file(path, img);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsp1_load_firmware_file(d, path.c_str()), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("(") + c.order + " firmware byte order)"), std::string::npos) << err;
  }
  EXPECT_TRUE(dsp1_firmware_loaded(d));
  dsp1_destroy(d);
}

TEST(Dsp1Firmware, SearchOrder) {
  TempDir work, beside;
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir(work.path.c_str()), 0);
  std::vector<uint8_t> img(8192, 0);
  write_file(beside.path + "/dsp1.bin", img);
  std::string cart = beside.path + "/game.sfc";
  unsetenv("CORVANE_DSP1_ROM");
  dsp1_env_refresh();
  Dsp1 *d = dsp1_create();
  testing::internal::CaptureStderr();
  // dsp1.bin sits beside the cartridge path; the cartridge file itself need not exist.
  EXPECT_EQ(dsp1_load_firmware(d, cart.c_str()), 1);  // beside the cartridge
  EXPECT_EQ(dsp1_load_firmware(d, nullptr), 0);       // the cartridge passes no path
  // With no cartridge path and nothing in the working folder, the search fails and the DSP runs on
  // HLE.
  EXPECT_TRUE(dsp1_hle_active(d));
  mkdir("firmware", 0755);
  write_file("firmware/dsp1.rom", img);
  // firmware/dsp1.rom in the working folder is found without a cartridge path, and finding it
  // turns HLE off.
  EXPECT_EQ(dsp1_load_firmware(d, nullptr), 1);
  EXPECT_FALSE(dsp1_hle_active(d));
  setenv("CORVANE_DSP1_ROM", (beside.path + "/dsp1.bin").c_str(), 1);
  dsp1_env_refresh();
  // With the variable naming a file, a load with no cartridge path succeeds as well.
  EXPECT_EQ(dsp1_load_firmware(d, nullptr), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[dsp1] loaded " + beside.path + "/dsp1.bin (ares firmware byte order)"), std::string::npos);
  EXPECT_NE(err.find("[dsp1] loaded firmware/dsp1.rom"), std::string::npos);
  unsetenv("CORVANE_DSP1_ROM");
  dsp1_env_refresh();
  // The working folder is restored before the temporary folders are removed with this scope.
  ASSERT_EQ(chdir(old), 0);
  dsp1_destroy(d);
}

}  // namespace
