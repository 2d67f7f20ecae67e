// HDMA ends a general DMA on its own channel: at the frame's HDMA start and
// at each line step, a general DMA still running on a channel whose HDMA is
// enabled stops there. Counted from the beam at the MDMAEN write: 12 master
// clocks, then each channel in order 8 and 8 a byte. The channel keeps what
// arrived before the event and its count and address where they stopped;
// channels without HDMA run their whole count; the CPU's clock and the beam
// take the time the transfer really took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/paced_access.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/dma.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"

namespace {

using core_test::Machine;

// Channels 0 and 2 never have HDMA; channel 1 has it when the case says so.
// All three copy WRAM into the WRAM port, which writes from $7F:0000 on.
constexpr uint32_t kSource[3] = {0x7E8000, 0x7E4000, 0x7E6000};
constexpr uint32_t kPort = 0x10000;  // g_ram offset of $7F:0000

uint8_t source_byte(int ch, uint32_t i) { return (uint8_t)(i * 7 + ch * 85 + (i >> 8)); }

struct StopCase {
  const char *name;
  int line, clock;       // the beam at the MDMAEN write
  uint32_t count[3];     // byte counts of channels 0-2 (0: channel not started)
  bool hdma;             // HDMA enabled on channel 1
  uint32_t moved;        // bytes channel 1 moves
  uint64_t clocks;       // the transfer's duration
};

// Channel 1 starts 12 + 8 + 8 x count0 clocks into the run. Its bytes end
// every 8 clocks after its own 8; a byte that would end after the event does
// not arrive, and the channel's time runs to the event.
const StopCase kStopCases[] = {
    // 12 + 32 = 44: channel 1 starts; +8 +40 = 92: five bytes; the line step
    // comes 3 clocks into the sixth (1024 - 929 = 95); channel 2 takes 40.
    {"line step after five bytes", 100, 929, {3, 100, 4}, true, 5, 95 + 40},
    {"same run without hdma", 100, 929, {3, 100, 4}, false, 100, 44 + 808 + 40},
    // The frame's HDMA start at the end of line 261: 1364 - 1269 = 95.
    {"frame start after five bytes", 261, 1269, {3, 100, 4}, true, 5, 95 + 40},
    // The event 7 clocks into the first byte: nothing arrives.
    {"event inside the first byte", 100, 1024 - 59, {3, 100, 4}, true, 0, 59 + 40},
    // The event inside channel 1's own 8 set-up clocks.
    {"event inside the channel setup", 100, 1024 - 50, {3, 100, 4}, true, 0, 50 + 40},
    // The last byte ends exactly at the event: the whole count.
    {"last byte ends at the event", 100, 1024 - 852, {3, 100, 4}, true, 100, 852 + 40},
    // The beam stands at clock 1024: that step has run, the next is a line away.
    {"beam at the step point", 100, 1024, {3, 200, 4}, true, 164, 1364 + 40},
    // Line 224's step is the last one; the vertical blank has none.
    {"vertical blank", 230, 1000, {3, 200, 4}, true, 200, 44 + 1608 + 40},
    // Behind a copy that runs past the frame's HDMA start: channel 1 never
    // starts and takes no time; channel 2 still runs.
    {"behind a long copy", 225, 0, {10240, 100, 4}, true, 0, 12 + 8 + 81920 + 40},
    {"hdma channel alone", 100, 1024 - 100, {0, 100, 0}, true, 10, 100},
};

class HdmaStopsDma : public testing::TestWithParam<StopCase> {
 protected:
  Machine m;

  void channel(int ch, uint32_t count) {
    const uint32_t base = 0x4300 + ch * 0x10, a = kSource[ch];
    snes_write(m.snes, base + 0, 0x00);  // one register, A to B, rising
    snes_write(m.snes, base + 1, 0x80);  // WMDATA
    snes_write(m.snes, base + 2, (uint8_t)a);
    snes_write(m.snes, base + 3, (uint8_t)(a >> 8));
    snes_write(m.snes, base + 4, (uint8_t)(a >> 16));
    snes_write(m.snes, base + 5, (uint8_t)count);
    snes_write(m.snes, base + 6, (uint8_t)(count >> 8));
    for (uint32_t i = 0; i < count; i++) g_ram[(a & 0x1FFFF) + i] = source_byte(ch, i);
  }

  // Channels set up, the WRAM port at $7F:0000 over a filled area, the beam
  // placed; returns the MDMAEN value.
  uint8_t prepare(const StopCase &c) {
    // The frame driver runs HDMA itself; the console's events cut the DMA all
    // the same.
    snes_set_hdma_beam_enabled(m.snes, false);
    uint8_t mask = 0;
    for (int ch = 0; ch < 3; ch++)
      if (c.count[ch]) {
        channel(ch, c.count[ch]);
        mask |= (uint8_t)(1u << ch);
      }
    if (c.hdma) snes_writeReg(m.snes, 0x420C, 0x02);
    memset(g_ram + kPort, 0xEE, 0x10000);
    snes_writeBBus(m.snes, 0x81, 0x00);
    snes_writeBBus(m.snes, 0x82, 0x00);
    snes_writeBBus(m.snes, 0x83, 0x01);
    m.at(c.line, c.clock);
    return mask;
  }

  // What the WRAM port received: channel 0's bytes, channel 1's `moved`,
  // channel 2's, and nothing after them; channel 1 left with the rest.
  void expect_transfer(const StopCase &c) {
    std::vector<uint8_t> want;
    const uint32_t moved[3] = {c.count[0], c.count[1] ? c.moved : 0, c.count[2]};
    for (int ch = 0; ch < 3; ch++)
      for (uint32_t i = 0; i < moved[ch]; i++) want.push_back(source_byte(ch, i));
    want.push_back(0xEE);
    std::vector<uint8_t> got(g_ram + kPort, g_ram + kPort + want.size());
    EXPECT_EQ(got, want);
    const DmaChannel &ch1 = m.snes->dma->channels[1];
    EXPECT_EQ(ch1.size, (uint16_t)(c.count[1] - c.moved)) << "channel 1's count left";
    EXPECT_EQ(ch1.a_adr, (uint16_t)(kSource[1] + c.moved)) << "channel 1's address";
    EXPECT_EQ(ch1.off_index, 0);
    for (int ch : {0, 2})
      if (c.count[ch]) EXPECT_EQ(m.snes->dma->channels[ch].size, 0) << "channel " << ch;
    EXPECT_EQ(m.snes->dma->dma_busy, 0);
    for (const DmaChannel &ch : m.snes->dma->channels) EXPECT_EQ(ch.dma_active, 0);
  }
};

TEST_P(HdmaStopsDma, ChannelKeepsWhatArrivedBeforeTheEvent) {
  const StopCase &c = GetParam();
  const uint8_t mask = prepare(c);
  const uint64_t before = m.snes->master_clock;
  snes_writeReg(m.snes, 0x420B, mask);
  EXPECT_EQ(m.snes->master_clock - before, c.clocks) << "the beam's charge";
  const uint64_t at = (uint64_t)c.line * kSnesClocksPerLine + c.clock + c.clocks;
  EXPECT_EQ(m.snes->v_pos, (at / kSnesClocksPerLine) % kSnesLinesPerFrame);
  EXPECT_EQ(m.snes->h_pos, at % kSnesClocksPerLine);
  expect_transfer(c);
}

// The CPU's write of MDMAEN halts it for the time the DMA really took, so
// its clock and the beam come out of the write together.
TEST_P(HdmaStopsDma, CpuClockTakesTheDurationTheDmaTook) {
  const StopCase &c = GetParam();
  const uint8_t mask = prepare(c);
  g_memsel = 0;
  const int write_clocks = 6;  // the MDMAEN write's own bus cycle
  m.at(c.line, c.clock - write_clocks);
  g_cpu.master_clock = m.snes->master_clock;
  const uint64_t before = g_cpu.master_clock;
  cpu_write8_paced(&g_cpu, 0x00, 0x420B, mask);
  EXPECT_EQ(g_cpu.master_clock - before, write_clocks + c.clocks);
  EXPECT_EQ(m.snes->master_clock, g_cpu.master_clock);
  expect_transfer(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, HdmaStopsDma, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase> &info) {
                           std::string name = info.param.name;
                           for (char &ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// The plan alone: a channel count of 0 is 65536 bytes, and only channels with
// HDMA are cut, in any position.
TEST(HdmaStopsDmaPlan, CountZeroAndChannelsOnEitherSideOfTheEvent) {
  Machine m;
  Dma *dma = m.snes->dma;
  for (int n = 0; n < 8; n++) dma->channels[n].size = 16;
  dma->channels[2].size = 0;  // 65536
  dma->channels[2].hdma_active = 1;
  dma->channels[5].hdma_active = 1;
  DmaGeneralPlan plan;
  dma_plan_general(dma, 0x24, 1000000, &plan);  // no event within the run
  EXPECT_EQ(plan.cut, 0);
  EXPECT_EQ(plan.bytes[2], 65536u);
  EXPECT_EQ(plan.bytes[5], 16u);
  EXPECT_EQ(plan.clocks, 12u + 8 + 8 * 65536 + 8 + 8 * 16);
  // Channels 0, 2, 3 and 5: the event in channel 2's run.
  dma_plan_general(dma, 0x2D, 12 + 136 + 8 + 800 + 4, &plan);
  EXPECT_EQ(plan.cut, 0x24);
  EXPECT_EQ(plan.bytes[0], 16u);
  EXPECT_EQ(plan.bytes[2], 100u);
  EXPECT_EQ(plan.bytes[3], 16u);
  EXPECT_EQ(plan.bytes[5], 0u);
  EXPECT_EQ(plan.clocks, 12u + 136 + 8 + 800 + 4 + 136);
}

}  // namespace

// dma_hdma_stop: channel 1's HDMA writes INIDISP a byte a line (forced blank
// on picture rows 0-30 and from 191, full brightness between) and each NMI
// starts channel 0's 10240-byte copy of a screen into VRAM together with a
// general DMA on channel 1 (count 0: 65536 bytes into INIDISP). The copy
// runs past the frame's HDMA start, which ends channel 1's DMA before its
// first byte. Every frame's picture is checked against the console's rules:
// INIDISP from the HDMA table, BG1 in mode 0 from the screen the cartridge
// copied last, computed here from its formula.
namespace {

uint32_t rgb(uint16_t v) {
  auto ch = [](int x) { return static_cast<uint32_t>((x << 3) | (x >> 2)); };
  return ch(v & 31) << 16 | ch((v >> 5) & 31) << 8 | ch((v >> 10) & 31);
}

// Picture row r, column x, with screen `screen` in VRAM.
uint32_t expected_pixel(int r, int x, int screen) {
  static const uint16_t kPalette[4] = {0x4210, 0x001F, 0x03E0, 0x7C00};
  if (r < 31 || r >= 191) return 0;  // forced blank
  const int y = r - 31;                // BG1 row (vertical scroll -32)
  const int m = screen ? 3 : 1;
  return rgb(kPalette[((x >> 2) + m * (y >> 1)) & 3]);
}

TEST(DmaHdmaStopCart, HdmaChannelsCopyNeverReachesInidisp) {
  std::vector<uint8_t> image = read_test_cart("dma_hdma_stop.sfc");
  if (image.empty()) PREREQUISITE_MISSING("dma_hdma_stop.sfc not assembled (build the corvane_carts target)");
  std::string error;
  std::unique_ptr<HeadlessSession> s = open_quiet_session(image, &error);
  ASSERT_TRUE(s) << error;
  s->draw = true;
  auto word = [](int at) { return g_ram[at] | g_ram[at + 1] << 8; };
  // The INIDISP table (its first entry: 31 lines of forced blank), where
  // channel 1's address must stay.
  std::vector<uint8_t> head(32, 0x80);
  head[0] = 0x80 | 31;
  head.push_back(0xFF);
  const auto found = std::search(image.begin(), image.end(), head.begin(), head.end());
  ASSERT_NE(found, image.end());
  const int table = 0x8000 + (int)(found - image.begin());
  for (int f = 1; f <= 60; f++) {
    headless_session_frame(s.get(), 0);
    ASSERT_EQ(0, memcmp(g_ram, "PASS", 4)) << "frame " << f;
    SCOPED_TRACE("frame " + std::to_string(f));
    if (f == 1) continue;  // the first frame has no NMI
    // Frame f has made f - 1 copies, the last of screen (f - 2) & 1.
    const int screen = (f - 2) & 1;
    EXPECT_EQ(word(0x10), f - 1) << "one copy a frame";
    EXPECT_EQ(g_ram[0x12], screen) << "the screen copied last";
    EXPECT_EQ(word(0x14), 0) << "channel 1's count: untouched";
    EXPECT_EQ(word(0x16), table) << "channel 1's address: untouched";
    EXPECT_EQ(word(0x18), 0) << "channel 0 copied its whole count";
    EXPECT_EQ(word(0x1A), (screen ? 0xA800 : 0x8000) + 10240) << "channel 0's address after the copy";
    // Started early in line 225, the copy alone takes 12 + 8 + 8 x 10240
    // clocks, just over 60 lines, so it ends in line 23 of the next frame;
    // the DRAM refresh of those lines (40 clocks each) is charged to the
    // CPU after it, so the CPU reads the counter about two lines later.
    // Channel 1's 65536 bytes would have taken another 384 lines.
    const int end_line = word(0x1C);
    EXPECT_GE(end_line, 24);
    EXPECT_LE(end_line, 26);
    const uint32_t *pixels;
    uint32_t pitch;
    int width, height;
    headless_session_picture(s.get(), &pixels, &pitch, &width, &height);
    ASSERT_EQ(width, 256);
    ASSERT_GE(height, 224);
    int wrong = 0, first_row = -1;
    for (int r = 0; r < 224; r++)
      for (int x = 0; x < 256; x++)
        if ((pixels[r * (pitch / 4) + x] & 0xFFFFFF) != expected_pixel(r, x, screen)) {
          if (first_row < 0) first_row = r;
          wrong++;
        }
    EXPECT_EQ(wrong, 0) << "first wrong row " << first_row;
  }
  headless_session_close(s.get());
}

}  // namespace
