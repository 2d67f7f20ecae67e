// General DMA: transfer patterns, A-bus stepping, direction, channel order,
// step timing and the channel registers.
#include <gtest/gtest.h>

#include <vector>

#include "dma_fixture.h"

namespace {

using dma_test::DmaFixture;

// Every mode copies the same eight bytes from $7E:1000 with B address $18. The table lists the B
// address each byte landed on, and the values must still arrive as 1 to 8 in order. Modes 5, 6 and
// 7 expect the same patterns as modes 1, 2 and 3.
TEST_F(DmaFixture, TransferModesFollowTheConsolesBBusPatterns) {
  struct Case {
    uint8_t mode;
    std::vector<uint8_t> b;  // B addresses of eight bytes from $2118
  } cases[] = {
      {0, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
      {1, {0x18, 0x19, 0x18, 0x19, 0x18, 0x19, 0x18, 0x19}},
      {2, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
      {3, {0x18, 0x18, 0x19, 0x19, 0x18, 0x18, 0x19, 0x19}},
      {4, {0x18, 0x19, 0x1A, 0x1B, 0x18, 0x19, 0x1A, 0x1B}},
      {5, {0x18, 0x19, 0x18, 0x19, 0x18, 0x19, 0x18, 0x19}},
      {6, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
      {7, {0x18, 0x18, 0x19, 0x19, 0x18, 0x18, 0x19, 0x19}},
  };
  for (const Case &c : cases) {
    rec.b_writes.clear();
    poke(0x7E1000, {1, 2, 3, 4, 5, 6, 7, 8});
    // The mode value is the whole control byte, so the fixed, decrement and B-to-A bits are all
    // clear and the source address rises.
    setup(0, c.mode, 0x18, 0x7E1000, 8);
    run_general(0x01);
    EXPECT_EQ(c.b, b_addresses()) << "mode " << (int)c.mode;
    std::vector<uint8_t> vals;
    for (auto &w : rec.b_writes) vals.push_back(w.val);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), vals) << "mode " << (int)c.mode;
  }
}

// A second transfer restarts mode 1 at $18 rather than carrying on after the first transfer's
// third byte. Mode 4 adds the offsets 0 to 3 to $FE in eight bits, giving $FE, $FF, $00, $01.
TEST_F(DmaFixture, PatternStartsOverWithEachTransferAndBAddressWraps) {
  setup(0, 1, 0x18, 0x001000, 3);
  run_general(0x01);
  setup(0, 1, 0x18, 0x001000, 2);
  run_general(0x01);
  EXPECT_EQ((std::vector<uint8_t>{0x18, 0x19, 0x18, 0x18, 0x19}), b_addresses());

  rec.b_writes.clear();
  setup(2, 4, 0xFE, 0x001000, 4);
  run_general(0x04);
  EXPECT_EQ((std::vector<uint8_t>{0xFE, 0xFF, 0x00, 0x01}), b_addresses());
}

// A count of 0 runs 65536 bytes. Byte $7FFF reads $12:FFFF, and byte $8000 wraps to $12:0000 with
// the bank unchanged.
TEST_F(DmaFixture, CountZeroMoves65536BytesWithinTheBank) {
  setup(0, 0, 0x80, 0x128000, 0);
  run_general(0x01);
  ASSERT_EQ(65536u, rec.a_reads.size());
  EXPECT_EQ(0x128000u, rec.a_reads.front());
  EXPECT_EQ(0x12FFFFu, rec.a_reads[0x7FFF]);
  EXPECT_EQ(0x120000u, rec.a_reads[0x8000]);  // wraps inside bank $12
  EXPECT_EQ(0x127FFFu, rec.a_reads.back());
  // The count reads 0 afterwards. The 16-bit address, stepped 65536 times, is back at $8000, so
  // $4303 reads $80.
  EXPECT_EQ(0, dma_read(dma, 0x4305));
  EXPECT_EQ(0, dma_read(dma, 0x4306));
  EXPECT_EQ(0x12, dma_read(dma, 0x4304));
  EXPECT_EQ(0x80, dma_read(dma, 0x4303));
}

// Bit 3 holds the source address and bit 4 steps it down; with both bits set the address holds.
// Either direction wraps in 16 bits and keeps bank $7E.
TEST_F(DmaFixture, FixedAndDecrementingSources) {
  struct Case {
    uint8_t ctrl;
    uint32_t start;
    std::vector<uint32_t> reads;
  } cases[] = {
      {0x08, 0x7E2000, {0x7E2000, 0x7E2000, 0x7E2000, 0x7E2000}},
      {0x18, 0x7E2000, {0x7E2000, 0x7E2000, 0x7E2000, 0x7E2000}},  // fixed wins over decrement
      {0x10, 0x7E0001, {0x7E0001, 0x7E0000, 0x7EFFFF, 0x7EFFFE}},  // counts down, bank stays
      {0x00, 0x7EFFFE, {0x7EFFFE, 0x7EFFFF, 0x7E0000, 0x7E0001}},
  };
  for (const Case &c : cases) {
    rec.a_reads.clear();
    setup(5, c.ctrl, 0x22, c.start, 4);
    run_general(0x20);
    EXPECT_EQ(c.reads, rec.a_reads) << "ctrl " << std::hex << (int)c.ctrl;
  }
}

// Control $83 is bit 7 (B to A) with mode 3. The bytes read are stored at rising A addresses, and
// nothing goes out on the B bus.
TEST_F(DmaFixture, BToAReadsTheBBusAndWritesTheABus) {
  setup(1, 0x80 | 3, 0x34, 0x7F0100, 5);  // mode 3 from $2134/$2135
  run_general(0x02);
  EXPECT_EQ((std::vector<uint8_t>{0x34, 0x34, 0x35, 0x35, 0x34}), rec.b_reads);
  EXPECT_TRUE(rec.b_writes.empty());
  EXPECT_EQ((std::vector<uint32_t>{0x7F0100, 0x7F0101, 0x7F0102, 0x7F0103, 0x7F0104}), rec.a_writes);
  EXPECT_EQ(0x40, rec.a_mem[0x7F0100]);
  EXPECT_EQ(0x44, rec.a_mem[0x7F0104]);
}

// Mask $89 runs channels 0, 3 and 7 in ascending order, whatever order they were set up in.
// Worked: 6 bytes and 3 channels give 8 + 24 + 12 + 1 = 45 steps.
TEST_F(DmaFixture, ChannelsRunInOrderAndEachByteAndChannelCostsFourSteps) {
  setup(7, 0, 0x80, 0x000700, 2);
  setup(0, 0, 0x80, 0x000000, 3);
  setup(3, 0, 0x80, 0x000300, 1);
  uint64_t steps = run_general(0x89);
  std::vector<uint32_t> expect = {0x000000, 0x000001, 0x000002, 0x000300, 0x000700, 0x000701};
  EXPECT_EQ(expect, rec.a_reads);
  // 8 steps of start-up, 4 per byte, 4 more per channel, one that finds
  // nothing left; each step is 2 master clocks.
  EXPECT_EQ(8u + (4u * 6 + 4u * 3) + 1u, steps);
  // Once the last channel ends, the busy flag is clear and another dma_cycle finds no work.
  EXPECT_EQ(0, dma->dma_busy);
  EXPECT_FALSE(dma_cycle(dma));

  // An empty mask starts nothing.
  EXPECT_EQ(0u, run_general(0x00));
}

TEST_F(DmaFixture, WritesAreTaggedAsDmaWhileTheyHappen) {
  setup(0, 0, 0x18, 0x000000, 2);
  run_general(0x01);
  ASSERT_EQ(2u, rec.b_writes.size());
  EXPECT_EQ(1, rec.b_writes[0].source);
  EXPECT_EQ(1, rec.b_writes[1].source);
  EXPECT_EQ(0, g_ppu_wlog_src);
}

// All eight channels' registers $0-$B and $F read $FF after reset. The writes below go to channel
// 5. Register $0 is written twice, so the last value, $5A, sets the flags, and $C-$E read 0
// whatever is written.
TEST_F(DmaFixture, RegistersReadBackAndResetToTheirDocumentedValues) {
  for (int ch = 0; ch < 8; ch++) {
    uint16_t base = (uint16_t)(0x4300 + ch * 0x10);
    EXPECT_EQ(0xFF, dma_read(dma, base + 0));
    for (int r = 1; r <= 0xB; r++) EXPECT_EQ(0xFF, dma_read(dma, (uint16_t)(base + r))) << ch << " " << r;
    EXPECT_EQ(0xFF, dma_read(dma, base + 0xF));
  }
  struct Case {
    uint8_t reg, val, back;
  } cases[] = {
      {0x0, 0xA5, 0xA5}, {0x0, 0x5A, 0x5A}, {0x1, 0x18, 0x18}, {0x2, 0x34, 0x34}, {0x3, 0x12, 0x12},
      {0x4, 0x7E, 0x7E}, {0x5, 0x00, 0x00}, {0x6, 0x80, 0x80}, {0x7, 0xC1, 0xC1}, {0x8, 0x11, 0x11},
      {0x9, 0x22, 0x22}, {0xA, 0x83, 0x83}, {0xC, 0x55, 0x00}, {0xD, 0x55, 0x00}, {0xE, 0x55, 0x00},
  };
  for (const Case &c : cases) {
    dma_write(dma, (uint16_t)(0x4350 + c.reg), c.val);
    EXPECT_EQ(c.back, dma_read(dma, (uint16_t)(0x4350 + c.reg))) << "reg " << (int)c.reg;
  }
  // Control $5A (0101 1010) gives mode 2 with fixed, decrement and indirect set. The bytes $12 and
  // $34 give a_adr $1234, and $22 and $11 give table_adr $2211.
  const DmaChannel &ch = dma->channels[5];
  EXPECT_EQ(0x1234, ch.a_adr);
  EXPECT_EQ(0x8000, ch.size);
  EXPECT_EQ(0x2211, ch.table_adr);
  EXPECT_EQ(2, ch.mode);
  EXPECT_EQ(1, ch.fixed);
  EXPECT_EQ(1, ch.decrement);
  EXPECT_EQ(0, ch.mode_bit5);
  EXPECT_EQ(1, ch.indirect);
  EXPECT_EQ(0, ch.from_b);
  // $43xB and $43xF are one latch.
  dma_write(dma, 0x435F, 0x3C);
  EXPECT_EQ(0x3C, dma_read(dma, 0x435B));
  // Other channels are untouched.
  EXPECT_EQ(0xFF, dma_read(dma, 0x4341));
}

// Among these cases only $80:7FFF with type 1 and $FF:0000 with type 5 are off the map. $80:8000,
// bank $7F, a B-to-A transfer and types 2 and 8 are not.
TEST(DmaRules, SourceOffTheRomMapOfLoRomBoards) {
  struct Case {
    uint8_t type;
    bool from_b;
    uint8_t bank;
    uint16_t adr;
    bool offmap;
  } cases[] = {
      {1, false, 0x80, 0x7FFF, true},  {5, false, 0xFF, 0x0000, true},  {1, false, 0x80, 0x8000, false},
      {1, false, 0x7F, 0x0000, false}, {1, true, 0x80, 0x1000, false},  {2, false, 0x80, 0x1000, false},
      {8, false, 0x80, 0x1000, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.offmap, dma_source_is_offmap(c.type, c.from_b, c.bank, c.adr))
        << (int)c.type << " " << c.from_b << " " << std::hex << (int)c.bank << ":" << c.adr;
  }
}

}  // namespace
