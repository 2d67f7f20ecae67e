// The DSP-1's firmware-free command path: the fixed-point arithmetic against
// its known values and against libm over whole input ranges, the commands,
// and the host protocol with its pacing, raster lines and stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/snes/state_stream.h"
#include "runtime/snes/dsp1.h"
#include "support/test_support.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int16_t run1(uint8_t command, std::vector<int16_t> in, size_t expect_outputs = 1, int index = 0) {
  int16_t out[4] = {};
  size_t n = 0;
  EXPECT_TRUE(dsp1_hle_execute(command, in.data(), in.size(), out, 4, &n)) << std::hex << (int)command;
  EXPECT_EQ(n, expect_outputs);
  return out[index];
}

TEST(Dsp1Arithmetic, KnownValues) {
  EXPECT_EQ(run1(0x00, {0x4000, 0x4000}), 0x2000);
  EXPECT_EQ(run1(0x20, {0x4000, 0x4000}), 0x2001);
  EXPECT_EQ(dsp1_sin(0x4000), 0x7FFF);
  EXPECT_EQ(dsp1_sin((int16_t)0x8000), 0);
  EXPECT_EQ(dsp1_cos((int16_t)0x8000), (int16_t)0x8000);
  EXPECT_EQ(dsp1_sin(0), 0);
  EXPECT_EQ(dsp1_cos(0), 0x7FFF);

  struct InverseCase {
    int16_t c, e, coef, exp;
  } inverse_cases[] = {{0, 0, 0x7FFF, 0x2F}, {0, 5, 0x7FFF, 0x2F}, {0x4000, 0, 0x7FFF, 1}, {0x2000, 0, 0x7FFF, 2}};
  for (const InverseCase &c : inverse_cases) {
    int16_t coef = 0, exp = 0;
    dsp1_inverse(c.c, c.e, &coef, &exp);
    EXPECT_EQ(coef, c.coef) << c.c;
    EXPECT_EQ(exp, c.exp) << c.c;
  }

  struct NormalizeCase {
    int16_t v, coef, shift;
  } normalize_cases[] = {{1, 0x4000, 14}, {0, 0, 15}, {-1, (int16_t)0x8000, 15}, {0x4000, 0x4000, 0},
                         {-2, (int16_t)0x8000, 14}, {0x0300, 0x6000, 5}};
  for (const NormalizeCase &c : normalize_cases) {
    int16_t coef = 0, exp = 0;
    dsp1_normalize(c.v, &coef, &exp);
    EXPECT_EQ(coef, c.coef) << c.v;
    EXPECT_EQ(exp, -c.shift) << c.v;
  }
}

TEST(Dsp1Arithmetic, SineAndCosineFollowLibmOverEveryAngle) {
  int worst = 0;
  for (int a = -32768; a < 32768; a++) {
    double rad = a * kPi / 32768;
    int s = dsp1_sin((int16_t)a), c = dsp1_cos((int16_t)a);
    int ds = std::abs(s - (int)std::lround(std::sin(rad) * 32767));
    int dc = std::abs(c - (int)std::lround(std::cos(rad) * 32767));
    if (a == -32768) dc = 0;  // the 16-bit range ends at -1 for the half turn
    worst = std::max(worst, std::max(ds, dc));
    double sum = (double)s * s + (double)c * c;
    ASSERT_NEAR(sum / (32768.0 * 32768.0), 1.0, 0.004) << a;
  }
  EXPECT_LE(worst, 12);
}

TEST(Dsp1Arithmetic, InverseTimesInputIsOne) {
  for (int c = -32768; c < 32768; c += 7) {
    if (c == 0) continue;
    for (int16_t e : {0, 3, -4}) {
      int16_t coef = 0, exp = 0;
      dsp1_inverse((int16_t)c, e, &coef, &exp);
      double x = c / 32768.0 * std::ldexp(1.0, e);
      double inv = coef / 32768.0 * std::ldexp(1.0, exp);
      ASSERT_NEAR(x * inv, 1.0, 0.002) << c << " e=" << e;
    }
  }
}

// The distance command's values as the chip gives them, worked out apart
// from this code from its table-and-step method: the sum of squares normalized, a node pair
// from the root table, and the step taken from one node back whenever the
// node index is odd, which leaves many roots short of the true length.
TEST(Dsp1Commands, DistanceFollowsTheChipsRootTable) {
  struct Case {
    int16_t x, y, z, want;
  } cases[] = {
      {3, 4, 0, 4},          {300, 400, 0, 495},    {1000, 0, 0, 991},      {1024, 0, 0, 1023},
      {1536, 0, 0, 1535},    {0, 0, 20000, 19576},  {12345, -6789, 1000, 13974}, {100, 100, 100, 170},
      {23170, 23170, 0, 32508}, {1, 0, 0, 0},     {0, -2, 0, 1},
  };
  for (const Case &c : cases) EXPECT_EQ(run1(0x28, {c.x, c.y, c.z}), c.want) << c.x << "," << c.y << "," << c.z;
  // Over a sweep the roots never pass the true length and fall at most 3%
  // short of it.
  for (int x = -32000; x <= 32000; x += 397)
    for (int y : {0, 1000, -15000, 20000}) {
      int z = (x * 7 + y) % 9000;
      double len = std::sqrt((double)x * x + (double)y * y + (double)z * z);
      if (len > 32767 * 0.99 || len < 64) continue;
      double got = run1(0x28, {(int16_t)x, (int16_t)y, (int16_t)z});
      ASSERT_LE(got, len) << x << "," << y << "," << z;
      ASSERT_GE(got, len * 0.97) << x << "," << y << "," << z;
    }
}

TEST(Dsp1Commands, MatchFloatingPoint) {
  // triangle and rotate
  for (int a = -32768; a < 32768; a += 129) {
    double rad = a * kPi / 32768;
    for (int r : {32767, 12000, -20000}) {
      double s = std::sin(rad), c = std::cos(rad);
      ASSERT_NEAR(run1(0x04, {(int16_t)a, (int16_t)r}, 2, 0), s * r, 12) << a;
      ASSERT_NEAR(run1(0x04, {(int16_t)a, (int16_t)r}, 2, 1), c * r, 12) << a;
      int16_t x = (int16_t)(r / 2), y = (int16_t)(-r / 3);
      ASSERT_NEAR(run1(0x0C, {(int16_t)a, x, y}, 2, 0), x * c + y * s, 12) << a;
      ASSERT_NEAR(run1(0x0C, {(int16_t)a, x, y}, 2, 1), y * c - x * s, 12) << a;
    }
  }
  // radius and range are exact integer sums
  int16_t o[4];
  size_t n;
  ASSERT_TRUE(dsp1_hle_execute(0x08, std::vector<int16_t>{300, -400, 1200}.data(), 3, o, 4, &n));
  uint32_t r = (uint32_t)(uint16_t)o[0] | (uint32_t)(uint16_t)o[1] << 16;
  EXPECT_EQ(r, (300u * 300 + 400 * 400 + 1200 * 1200) * 2);
  EXPECT_EQ(run1(0x18, {0x4000, 0x4000, 0, 0x2000}), (int16_t)((0x10000000 * 2 - 0x4000000) >> 15));
  // inverse through the command
  EXPECT_EQ(run1(0x10, {0x4000, 0}, 2, 0), 0x7FFF);
  EXPECT_EQ(run1(0x10, {0x4000, 0}, 2, 1), 1);
}

TEST(Dsp1Commands, ShapesAndRefusals) {
  int16_t in[7] = {}, out[4] = {};
  size_t n = 99;
  EXPECT_FALSE(dsp1_hle_execute(0x1C, in, 0, out, 4, &n));       // unsupported
  EXPECT_FALSE(dsp1_hle_execute(0x00, in, 1, out, 4, &n));       // wrong input count
  EXPECT_FALSE(dsp1_hle_execute(0x04, in, 2, out, 1, &n));       // too little room
  EXPECT_FALSE(dsp1_hle_execute(0x00, nullptr, 2, out, 4, &n));  // inputs missing
  EXPECT_FALSE(dsp1_hle_execute(0x02, in, 7, out, 4, &n));       // parameter needs a state
  EXPECT_TRUE(dsp1_hle_execute(0x80, nullptr, 0, nullptr, 0, &n));
  EXPECT_EQ(n, 0u);
  Dsp1HleState s;
  dsp1_hle_state_reset(&s);
  EXPECT_FALSE(dsp1_hle_execute_state(&s, 0x06, in, 3, out, 4, &n));  // project before parameter
  EXPECT_FALSE(dsp1_hle_execute_state(&s, 0x0A, in, 1, out, 4, &n));  // raster before parameter
  const int16_t steep[7] = {0, 0, 0, 0, 0x100, 0, 0x3801};
  EXPECT_FALSE(dsp1_hle_execute_state(&s, 0x02, steep, 7, out, 4, &n));
  const int16_t flat[7] = {3808, 1000, 200, 0x40, 0x200, 0x1000, 0x3800};
  EXPECT_TRUE(dsp1_hle_execute_state(&s, 0x02, flat, 7, out, 4, &n));
  EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_TRUE(dsp1_hle_execute_state(&s, 0x06, flat, 3, out, 4, &n));
  EXPECT_EQ(n, 3u);
  EXPECT_TRUE(dsp1_hle_execute_state(&s, 0x0A, flat, 1, out, 4, &n));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(run1(0x28, {0, 0, 0}), 0);
  // a sum of squares past 31 bits leaves the square-root table: refused
  const int16_t far[3] = {-32768, -32768, -32768};
  EXPECT_FALSE(dsp1_hle_execute(0x28, far, 3, out, 4, &n));
}

using testsupport::TempDir;

// A firmware-free DSP-1, created in an empty folder so no firmware nearby
// can be picked up.
struct HleDsp : ::testing::Test {
  Dsp1 *d = nullptr;
  uint64_t clock = 1000;
  void SetUp() override {
    TempDir dir;
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    unsetenv("CORVANE_DSP1_ROM");
    dsp1_env_refresh();
    d = dsp1_create();
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsp1_load_firmware(d, nullptr), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[dsp1] no firmware found; using firmware-free HLE."), std::string::npos);
    ASSERT_EQ(chdir(old), 0);
    dsp1_sync(d, clock);
  }
  void TearDown() override { dsp1_destroy(d); }
  bool rqm() { return dsp1_read(d, 1) & 0x80; }
  // Advances by whole DSP cycles (2.826 master clocks each).
  void wait_cycles(int n) {
    clock += (uint64_t)n * 21477272 / 7600000 + 1;
    dsp1_sync(d, clock);
  }
  void write_word(uint16_t w) {
    dsp1_write(d, 0, (uint8_t)w);
    dsp1_write(d, 0, (uint8_t)(w >> 8));
    wait_cycles(600);
  }
  uint16_t read_word() {
    uint8_t lo = dsp1_read(d, 0);
    uint8_t hi = dsp1_read(d, 0);
    wait_cycles(200);
    return (uint16_t)(lo | hi << 8);
  }
};

TEST_F(HleDsp, MultiplyThroughThePorts) {
  EXPECT_TRUE(dsp1_hle_active(d));
  EXPECT_EQ(dsp1_read(d, 1), 0x84);  // RQM and DRC: ready for an 8-bit command
  for (uint8_t command : {0x00, 0x20}) {
    dsp1_write(d, 0, command);
    EXPECT_FALSE(rqm());
    wait_cycles(2);
    EXPECT_TRUE(rqm());
    EXPECT_EQ(dsp1_read(d, 1) & 0x04, 0);  // 16-bit transfers
    dsp1_write(d, 0, 0x00);
    EXPECT_EQ(dsp1_read(d, 1), 0x90);  // low byte taken: DRS
    dsp1_write(d, 0, 0x40);
    wait_cycles(2);
    write_word(0x4000);
    EXPECT_EQ(read_word(), command == 0 ? 0x2000 : 0x2001);
    EXPECT_EQ(dsp1_read(d, 1), 0x84);
  }
  EXPECT_EQ(dsp1_command_count(d, 0x20), 1u);
}

TEST_F(HleDsp, NoOperationAndBackToBackPacing) {
  dsp1_write(d, 0, 0x80);
  EXPECT_FALSE(rqm());
  wait_cycles(1);
  EXPECT_FALSE(rqm());
  wait_cycles(1);
  EXPECT_TRUE(rqm());
  // A command write and a first input at the same master clock: the second
  // access counts 6 cycles against the 2 of the command.
  dsp1_write(d, 0, 0x00);
  EXPECT_FALSE(rqm());
  dsp1_write(d, 0, 0x34);
  EXPECT_TRUE(rqm());
}

TEST_F(HleDsp, RasterLinesRepeatUntilAWrite) {
  dsp1_write(d, 0, 0x02);
  wait_cycles(4);
  for (uint16_t w : {3808, 1000, 200, 0x40, 0x200, 0x1000, 0x3800}) write_word(w);
  for (int i = 0; i < 4; i++) read_word();
  ASSERT_EQ(dsp1_read(d, 1), 0x84);
  dsp1_write(d, 0, 0x0A);
  wait_cycles(4);
  const int16_t base = 0x40;
  write_word((uint16_t)base);
  Dsp1HleState view;
  dsp1_hle_state_reset(&view);
  int16_t param[7] = {3808, 1000, 200, 0x40, 0x200, 0x1000, 0x3800}, out[4];
  size_t n;
  ASSERT_TRUE(dsp1_hle_execute_state(&view, 0x02, param, 7, out, 4, &n));
  for (int line = 0; line < 3; line++) {
    int16_t vs = (int16_t)(base + line), expect[4];
    ASSERT_TRUE(dsp1_hle_execute_state(&view, 0x0A, &vs, 1, expect, 4, &n));
    for (int w = 0; w < 4; w++) EXPECT_EQ((int16_t)read_word(), expect[w]) << "line " << line << " word " << w;
    EXPECT_EQ(dsp1_read(d, 1) & 0x04, 0) << "still giving raster outputs";
  }
  // A write during the outputs ends the lines after this one.
  dsp1_write(d, 0, 0);
  dsp1_write(d, 0, 0);
  wait_cycles(4);
  for (int i = 0; i < 3; i++) read_word();
  EXPECT_EQ(dsp1_read(d, 1), 0x84);
}

TEST_F(HleDsp, UnsupportedCommandStopsTheDsp) {
  dsp1_write(d, 0, 0x00);
  wait_cycles(4);
  write_word(0x1234);
  write_word(0x4000);
  read_word();
  testing::internal::CaptureStderr();
  dsp1_write(d, 0, 0x1C);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(dsp1_hle_failed(d));
  EXPECT_EQ(dsp1_hle_failed_command(d), 0x1C);
  EXPECT_NE(err.find("[dsp1-host] master="), std::string::npos);
  EXPECT_NE(err.find(" W=00 "), std::string::npos);
  EXPECT_NE(err.find("[dsp1] HLE stopped on unsupported or invalid command 1c; provide DSP-1 firmware to continue"),
            std::string::npos);
  // Later writes are ignored, reads give 0 and RQM never rises again.
  dsp1_write(d, 0, 0x00);
  wait_cycles(1000);
  EXPECT_EQ(dsp1_read(d, 0), 0);
  EXPECT_FALSE(rqm());
  dsp1_reset(d);
  EXPECT_FALSE(dsp1_hle_failed(d));
  EXPECT_TRUE(rqm());
}

TEST_F(HleDsp, StateRoundTripAndRangeChecks) {
  dsp1_write(d, 0, 0x00);
  wait_cycles(4);
  write_word(0x4000);
  dsp1_write(d, 0, 0x00);  // half of the second input
  std::vector<uint8_t> buf(4096);
  StateStream save = state_stream_memory(buf.data(), buf.size(), true);
  ASSERT_TRUE(dsp1_saveload(d, &save));
  size_t size = (size_t)save.position;
  EXPECT_EQ(size, 512u + 76 + 12 + 8 + 4 + 104);
  dsp1_write(d, 0, 0x40);
  wait_cycles(10);
  uint16_t first = read_word();
  EXPECT_EQ(first, 0x2000);

  StateStream load = state_stream_memory(buf.data(), size, false);
  ASSERT_TRUE(dsp1_saveload(d, &load));
  dsp1_write(d, 0, 0x40);
  wait_cycles(10);
  EXPECT_EQ(read_word(), first);

  // Fields that index memory or pick a protocol step are checked.
  struct BadField {
    size_t offset;
    uint8_t value;
  } bad[] = {
      {512 + 33, 0x08},                  // PC high byte: 2048
      {512 + 35, 0x04},                  // RP 1024
      {512 + 37, 0x01},                  // DP 256
      {512 + 38, 16},                    // SP
      {512 + 76 + 12 + 12 + 38 + 22, 4},  // stage
      {512 + 76 + 12 + 12 + 38 + 24, 8},  // input word count
      {512 + 76 + 12 + 12 + 38 + 25, 5},  // output word count
      {512 + 76 + 12 + 12 + 38 + 26, 15}, // input byte index
      {512 + 76 + 12 + 12 + 38 + 27, 9},  // output byte index
  };
  for (const BadField &b : bad) {
    std::vector<uint8_t> copy(buf.begin(), buf.begin() + (long)size);
    copy[b.offset] = b.value;
    StateStream s = state_stream_memory(copy.data(), copy.size(), false);
    EXPECT_FALSE(dsp1_saveload(d, &s)) << b.offset;
    EXPECT_TRUE(s.failed);
  }
  // The refused loads left the DSP-1 as it was.
  ASSERT_TRUE(rqm());
  dsp1_write(d, 0, 0x00);
  wait_cycles(4);
  write_word(0x4000);
  write_word(0x2000);
  EXPECT_EQ(read_word(), 0x1000);
  EXPECT_FALSE(dsp1_saveload(d, nullptr));
  StateStream any = state_stream_memory(buf.data(), size, false);
  EXPECT_TRUE(dsp1_saveload(nullptr, &any));
}

}  // namespace
