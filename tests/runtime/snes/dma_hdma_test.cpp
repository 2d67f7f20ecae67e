// HDMA: table walking, repeat and non-repeat line counters, indirect tables,
// mid-frame enables, the first-line preview and the frame-time estimate.
#include <gtest/gtest.h>

#include <vector>

#include "dma_fixture.h"

namespace {

using dma_test::BAccess;
using dma_test::DmaFixture;

struct HdmaFixture : DmaFixture {
  // Runs the frame start and then n line steps; returns the B writes of each line.
  std::vector<std::vector<BAccess>> run_lines(int n, bool frame_start = true) {
    if (frame_start) dma_initHdma(dma);
    std::vector<std::vector<BAccess>> lines;
    for (int i = 0; i < n; i++) lines.push_back(line_step());
    return lines;
  }
  std::vector<BAccess> line_step() {
    rec.b_writes.clear();
    dma_doHdma(dma);
    return rec.b_writes;
  }
  static std::vector<BAccess> w(std::initializer_list<std::pair<uint8_t, uint8_t>> list) {
    std::vector<BAccess> out;
    for (auto &p : list) out.push_back({p.first, p.second, 2});
    return out;
  }
};

TEST_F(HdmaFixture, DirectTableWithRepeatAndNonRepeatEntries) {
  // $83: three lines, a new byte each; $02: one byte, held for two lines; $00: end.
  poke(0x7E3000, {0x83, 0xA1, 0xA2, 0xA3, 0x02, 0xB1, 0x00});
  setup(0, 0x00, 0x0D, 0x7E3000, 0);
  dma_startDma(dma, 0x01, true);
  auto lines = run_lines(8);
  EXPECT_EQ(w({{0x0D, 0xA1}}), lines[0]);
  EXPECT_EQ(w({{0x0D, 0xA2}}), lines[1]);
  EXPECT_EQ(w({{0x0D, 0xA3}}), lines[2]);
  EXPECT_EQ(w({{0x0D, 0xB1}}), lines[3]);
  for (int i = 4; i < 8; i++) EXPECT_TRUE(lines[i].empty()) << "line " << i;
  EXPECT_EQ(1, dma->channels[0].terminated);
}

TEST_F(HdmaFixture, NonRepeatCounterTransfersOnTheFirstOfItsLines) {
  poke(0x013000, {0x05, 0x11, 0x01, 0x22, 0x00});
  setup(1, 0x00, 0x32, 0x013000, 0);
  dma_startDma(dma, 0x02, true);
  auto lines = run_lines(7);
  EXPECT_EQ(w({{0x32, 0x11}}), lines[0]);
  for (int i = 1; i < 5; i++) EXPECT_TRUE(lines[i].empty()) << "line " << i;
  EXPECT_EQ(w({{0x32, 0x22}}), lines[5]);
  EXPECT_TRUE(lines[6].empty());
}

TEST_F(HdmaFixture, IndirectTablePointsAtItsDataInTheIndirectBank) {
  // Entries: $82 -> $7F:4000 (repeat, two lines), then $01 -> $7F:5000.
  poke(0x023000, {0x82, 0x00, 0x40, 0x01, 0x00, 0x50, 0x00});
  poke(0x7F4000, {1, 2, 3, 4});
  poke(0x7F5000, {9, 8});
  setup(2, 0x40 | 1, 0x18, 0x023000, 0);
  dma_write(dma, 0x4327, 0x7F);
  dma_startDma(dma, 0x04, true);
  auto lines = run_lines(4);
  EXPECT_EQ(w({{0x18, 1}, {0x19, 2}}), lines[0]);
  EXPECT_EQ(w({{0x18, 3}, {0x19, 4}}), lines[1]);
  EXPECT_EQ(w({{0x18, 9}, {0x19, 8}}), lines[2]);
  EXPECT_TRUE(lines[3].empty());
  // The indirect address is the live $43x5/$43x6 pair.
  EXPECT_EQ(0x5002, dma->channels[2].size);
}

TEST_F(HdmaFixture, UnitPatternsOfEveryMode) {
  struct Case {
    uint8_t mode;
    std::vector<uint8_t> b;
  } cases[] = {
      {0, {0x21}},
      {1, {0x21, 0x22}},
      {2, {0x21, 0x21}},
      {3, {0x21, 0x21, 0x22, 0x22}},
      {4, {0x21, 0x22, 0x23, 0x24}},
      {5, {0x21, 0x22, 0x21, 0x22}},
      {6, {0x21, 0x21}},
      {7, {0x21, 0x21, 0x22, 0x22}},
  };
  for (const Case &c : cases) {
    poke(0x7E0000, {0x01, 1, 2, 3, 4, 0x00});
    setup(3, c.mode, 0x21, 0x7E0000, 0);
    dma_startDma(dma, 0x08, true);
    dma_initHdma(dma);
    std::vector<BAccess> line = line_step();
    std::vector<uint8_t> got;
    for (const BAccess &a : line) got.push_back(a.adr);
    EXPECT_EQ(c.b, got) << "mode " << (int)c.mode;
    dma_startDma(dma, 0x00, true);
  }
}

TEST_F(HdmaFixture, ZeroFirstByteEndsTheChannelForTheFrame) {
  poke(0x7E0100, {0x00, 0x55, 0x55});
  setup(4, 0x00, 0x00, 0x7E0100, 0);
  dma_startDma(dma, 0x10, true);
  auto lines = run_lines(225);
  for (const auto &l : lines) EXPECT_TRUE(l.empty());
}

TEST_F(HdmaFixture, EnablingMidFrameLoadsOnTheNextLineAndKeepsRunningChannels) {
  poke(0x7E0200, {0x84, 0x10, 0x11, 0x12, 0x13, 0x00});
  poke(0x7E0300, {0x82, 0x20, 0x21, 0x00});
  setup(0, 0x00, 0x0E, 0x7E0200, 0);
  setup(1, 0x00, 0x0F, 0x7E0300, 0);
  dma_startDma(dma, 0x01, true);
  auto first = run_lines(1);
  EXPECT_EQ(w({{0x0E, 0x10}}), first[0]);

  // Channel 1 joins; channel 0, already running, must not restart its table.
  dma_startDma(dma, 0x03, true);
  EXPECT_EQ(0x02, dma_hdma_pending_init_get(dma));
  EXPECT_EQ(w({{0x0E, 0x11}}), line_step());  // channel 1 only loads its table
  EXPECT_EQ(0, dma_hdma_pending_init_get(dma));
  EXPECT_EQ(w({{0x0E, 0x12}, {0x0F, 0x20}}), line_step());
  EXPECT_EQ(w({{0x0E, 0x13}, {0x0F, 0x21}}), line_step());

  // Disabling drops a pending load as well.
  dma_startDma(dma, 0x00, true);
  dma_startDma(dma, 0x04, true);
  dma_startDma(dma, 0x00, true);
  EXPECT_EQ(0, dma_hdma_pending_init_get(dma));
  EXPECT_TRUE(line_step().empty());
}

TEST_F(HdmaFixture, FrameStartReloadsEveryActiveTable) {
  poke(0x7E0400, {0x01, 0x77, 0x00});
  setup(6, 0x00, 0x26, 0x7E0400, 0);
  dma_startDma(dma, 0x40, true);
  auto frame1 = run_lines(3);
  auto frame2 = run_lines(3);
  EXPECT_EQ(frame1, frame2);
  EXPECT_EQ(w({{0x26, 0x77}}), frame2[0]);
}

// The preview sends the first line's unit and leaves the channel as it was;
// the line step that follows moves past that unit without sending it again,
// so a port that advances on every write (the WRAM port here) takes it once.
TEST_F(HdmaFixture, FirstLinePreviewSendsTheFirstUnitOnceAndLeavesChannelsAsTheyWere) {
  poke(0x7E0500, {0x83, 0x31, 0x32, 0x33, 0x00});
  setup(0, 0x00, 0x80, 0x7E0500, 0);
  dma_startDma(dma, 0x01, true);
  dma_initHdma(dma);
  DmaChannel before = dma->channels[0];
  rec.b_writes.clear();
  dma_primeHdmaFirstLine(dma);
  std::vector<BAccess> preview = rec.b_writes;
  EXPECT_EQ(0, memcmp(&before, &dma->channels[0], sizeof before));
  EXPECT_EQ(w({{0x80, 0x31}}), preview);
  EXPECT_TRUE(line_step().empty());
  EXPECT_EQ(w({{0x80, 0x32}}), line_step());
  EXPECT_EQ(w({{0x80, 0x33}}), line_step());
  // A later frame without a preview sends its first unit in the line step.
  dma_initHdma(dma);
  EXPECT_EQ(w({{0x80, 0x31}}), line_step());
}

TEST_F(HdmaFixture, FrameTimeEstimate) {
  EXPECT_EQ(0u, dma_hdmaMasterEstimate(dma));
  struct Case {
    uint8_t mask;
    uint8_t ctrl[2];  // channels 0 and 1
    uint64_t clocks;
  } cases[] = {
      {0x01, {0x00, 0x00}, 224 * 16 + 4160},                        // 7744
      {0x01, {0x40, 0x00}, 224 * 32 + 4160},                        // indirect
      {0x03, {0x04, 0x41}, 224 * ((8 + 32) + (8 + 16 + 16)) + 4160},
      {0x02, {0x04, 0x03}, 224 * 40 + 4160},
  };
  for (const Case &c : cases) {
    dma_write(dma, 0x4300, c.ctrl[0]);
    dma_write(dma, 0x4310, c.ctrl[1]);
    dma_startDma(dma, c.mask, true);
    EXPECT_EQ(c.clocks, dma_hdmaMasterEstimate(dma)) << "mask " << (int)c.mask;
  }
  EXPECT_EQ(0u, dma_hdma_pending_init_get(nullptr));
  dma_hdma_pending_init_set(nullptr, 0xFF);  // ignored
}

}  // namespace
