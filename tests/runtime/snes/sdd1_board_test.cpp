// The S-DD1 board: registers, bank mapping, the DMA and main-CPU streams and
// its state block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/snes/state_stream.h"
#include "runtime/snes/sdd1.h"
#include "sdd1_reference.h"

namespace {

using sdd1_ref::ReferenceDecoder;

// A 2 MB ROM of noise with a compressed stream planted at a known offset.
struct BoardFixture : testing::Test {
  static constexpr uint32_t kRomSize = 0x200000;
  // With $4804 = 1 the $C0-$CF window starts at 0x100000, so kStreamAddr $CA2340 lands at 0x100000
  // + 0x0A2340 = 0x1A2340. SetUp writes that register, so these two constants must change
  // together.
  static constexpr uint32_t kStreamOffset = 0x1A2340;  // bank register 1 + $A2340
  static constexpr uint32_t kStreamAddr = 0xCA2340;    // $C0-$CF window with $4804 = 1
  std::vector<uint8_t> rom;
  Sdd1 *sdd1 = nullptr;

  void SetUp() override {
    rom.resize(kRomSize);
    std::mt19937 rng(1234);
    // The seeded generator makes the noise the same on every run, so the reference decoder and the
    // board read identical bytes; only the first stream byte is planted.
    for (auto &b : rom) b = (uint8_t)rng();
    rom[kStreamOffset] = 0x25;  // two bitplanes, selector $20
    sdd1 = sdd1_create(rom.data(), kRomSize, nullptr, 0);
    ASSERT_NE(nullptr, sdd1);
    // Without this write the $C0-$CF window would start at offset 0 (reset leaves $4804 at 0), and
    // kStreamAddr would no longer reach kStreamOffset.
    sdd1_write(sdd1, 0x4804, 1);
  }
  void TearDown() override { sdd1_destroy(sdd1); }

  // Decodes from a copy running from offset to the end of the ROM. When stop is given it receives
  // the absolute ROM offset where decoding stopped, which is where a continued stream picks up.
  std::vector<uint8_t> reference(uint32_t offset, size_t length, size_t *stop = nullptr) {
    std::vector<uint8_t> in(rom.begin() + offset, rom.end());
    ReferenceDecoder ref(in);
    std::vector<uint8_t> out = ref.decode(length);
    if (stop) *stop = offset + ref.stop_byte();
    return out;
  }

  // Read-modify-write of both $4800 and $4801 sets only this channel's bit and keeps other
  // channels as they were. A DMA starts only when both bits are set.
  void arm(int channel) {
    sdd1_write(sdd1, 0x4800, (uint8_t)(sdd1_read(sdd1, 0x4800) | 1u << channel));
    sdd1_write(sdd1, 0x4801, (uint8_t)(sdd1_read(sdd1, 0x4801) | 1u << channel));
  }

  // Writes the source address and count into the board's copy of $43x2-$43x6. CPU streams are
  // matched against this source, and a DMA whose source was left untouched continues the previous
  // stream.
  void mirror_channel(int channel, uint32_t addr, uint16_t count) {
    uint16_t base = (uint16_t)(0x4300 + channel * 0x10);
    sdd1_dma_channel_write(sdd1, base + 2, addr & 0xFF);
    sdd1_dma_channel_write(sdd1, base + 3, (addr >> 8) & 0xFF);
    sdd1_dma_channel_write(sdd1, base + 4, (addr >> 16) & 0xFF);
    sdd1_dma_channel_write(sdd1, base + 5, count & 0xFF);
    sdd1_dma_channel_write(sdd1, base + 6, count >> 8);
  }

  // Pulls the bytes one call at a time, in the order the DMA controller would consume them.
  std::vector<uint8_t> dma_bytes(int channel, size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; i++) out.push_back(sdd1_dma_get_byte(sdd1, channel));
    return out;
  }
};

TEST_F(BoardFixture, RegistersResetMaskAndIgnoreTheUpperHalf) {
  sdd1_reset(sdd1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(i, sdd1_read(sdd1, (uint16_t)(0x4804 + i)));
  sdd1_write(sdd1, 0x4805, 0xFF);
  // $FF reads back as $8F, so this register keeps only bits 7 and 0-3.
  EXPECT_EQ(0x8F, sdd1_read(sdd1, 0x4805));
  sdd1_write(sdd1, 0x4800, 0x5A);
  sdd1_write(sdd1, 0x4802, 0x77);
  sdd1_write(sdd1, 0x4808, 0x11);  // bit 3 set: not a register
  sdd1_write(sdd1, 0x480D, 0x11);
  EXPECT_EQ(0x5A, sdd1_read(sdd1, 0x4800));
  EXPECT_EQ(0x8F, sdd1_read(sdd1, 0x4805));
  // $4802 does not hold the $77 written to it, and the write to $480D did not reach $4805 or
  // $480C.
  EXPECT_EQ(0, sdd1_read(sdd1, 0x4802));
  EXPECT_EQ(0, sdd1_read(sdd1, 0x480C));
}

TEST_F(BoardFixture, BankRegistersMapMegabytesOfTheUpperBanks) {
  sdd1_write(sdd1, 0x4804, 0x01);
  sdd1_write(sdd1, 0x4805, 0x80);  // bit 7 does not take part in the mapping
  sdd1_write(sdd1, 0x4806, 0x03);  // beyond the 2 MB ROM
  sdd1_write(sdd1, 0x4807, 0x00);
  struct Case {
    uint32_t addr;
    uint32_t offset;
  } cases[] = {
      {0xC00000, 0x100000}, {0xCFFFFF, 0x1FFFFF}, {0xD12345, 0x012345},
      {0xE00000, 0xFFFFFFFF}, {0xF54321, 0x054321},
  };
  // Each upper bank range has its own register. The offset is the register value in megabytes plus
  // the low 20 address bits. $D12345 with $4805 = $80 drops bit 7 and gives 0x012345; $E00000 with
  // $4806 = 3 gives 0x300000, which lies past the 2 MB ROM.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr);
    EXPECT_EQ(c.offset, sdd1_mmc_offset(sdd1, c.addr));
    // An offset past the ROM comes back as 0xFFFFFFFF, and a read there returns 0.
    uint8_t expect = c.offset == 0xFFFFFFFF ? 0 : rom[c.offset];
    EXPECT_EQ(expect, sdd1_mmc_read(sdd1, c.addr));
  }
}

TEST_F(BoardFixture, LoRomWindowFoldsOnBitSevenOfItsBankRegister) {
  struct Case {
    uint8_t bank;
    uint16_t adr;
    uint8_t r4805, r4807;
    uint32_t offset;
  } cases[] = {
      {0x20, 0x8123, 0x00, 0x00, 0x100123},
      {0x20, 0x8123, 0x80, 0x00, 0x000123},
      {0xA0, 0x8123, 0x80, 0x00, 0x100123},  // banks $80-$FF follow $4807
      {0xA0, 0x8123, 0x00, 0x80, 0x000123},
      {0x1F, 0xFFFF, 0x80, 0x80, 0x0FFFFF},  // below $20 never folds
      {0x3F, 0x8000, 0x00, 0x00, 0x1F8000},
      {0x05, 0x7FFF, 0x00, 0x00, 0xFFFFFFFF},  // low half
      {0x45, 0x8000, 0x00, 0x00, 0xFFFFFFFF},  // bit 6 set
  };
  // Banks $20-$3F add 1 MB to (bank & $1F) × $8000 + (addr & $7FFF) unless bit 7 of the selected
  // register is set. For example, $3F:8000 gives 0x100000 + 0xF8000 = 0x1F8000, and $20:8123 gives
  // 0x100123, or 0x000123 when folded.
  for (const Case &c : cases) {
    sdd1_write(sdd1, 0x4805, c.r4805);
    sdd1_write(sdd1, 0x4807, c.r4807);
    EXPECT_EQ(c.offset, sdd1_lorom_window_offset(sdd1, c.bank, c.adr))
        << std::hex << (int)c.bank << ":" << c.adr << " r4805=" << (int)c.r4805 << " r4807=" << (int)c.r4807;
  }
  // With a 1 MB ROM, unfolded $20:8000 maps to 0x100000, one byte past the end.
  Sdd1 *small = sdd1_create(rom.data(), 0x100000, nullptr, 0);
  EXPECT_EQ(0xFFFFFFFFu, sdd1_lorom_window_offset(small, 0x20, 0x8000));  // beyond a 1 MB ROM
  sdd1_destroy(small);
}

TEST_F(BoardFixture, DmaStreamDeliversTheDecodedBytesAndEnds) {
  arm(3);
  sdd1_dma_init(sdd1, 3, kStreamAddr, 300);
  ASSERT_TRUE(sdd1_dma_active(sdd1, 3));
  EXPECT_EQ(kStreamAddr, sdd1_dma_src_addr(sdd1, 3));
  EXPECT_EQ(reference(kStreamOffset, 300), dma_bytes(3, 300));
  EXPECT_FALSE(sdd1_dma_active(sdd1, 3));
  // Once the count is used up the channel is inactive, its bit in $4801 is cleared, and further
  // byte requests return 0.
  EXPECT_EQ(0, sdd1_read(sdd1, 0x4801) & 0x08);
  EXPECT_EQ(0, sdd1_dma_get_byte(sdd1, 3));
  // Bad channel numbers answer as inactive.
  EXPECT_FALSE(sdd1_dma_active(sdd1, 8));
  EXPECT_EQ(0u, sdd1_dma_src_addr(sdd1, -1));
  EXPECT_EQ(0, sdd1_dma_get_byte(sdd1, 9));
}

TEST_F(BoardFixture, DmaCountZeroDecodes65536Bytes) {
  arm(0);
  // A count of 0 stands for 65536 bytes, the same as the DMA controller's count.
  sdd1_dma_init(sdd1, 0, kStreamAddr, 0);
  std::vector<uint8_t> got = dma_bytes(0, 0x10000);
  EXPECT_EQ(reference(kStreamOffset, 0x10000), got);
  EXPECT_FALSE(sdd1_dma_active(sdd1, 0));
}

TEST_F(BoardFixture, DmaNeedsBothEnableBits) {
  sdd1_write(sdd1, 0x4800, 0x01);
  sdd1_dma_init(sdd1, 0, kStreamAddr, 16);
  EXPECT_FALSE(sdd1_dma_active(sdd1, 0));
  sdd1_write(sdd1, 0x4800, 0x00);
  sdd1_write(sdd1, 0x4801, 0x01);
  sdd1_dma_init(sdd1, 0, kStreamAddr, 16);
  EXPECT_FALSE(sdd1_dma_active(sdd1, 0));
}

TEST_F(BoardFixture, SecondDmaWithoutNewSourceContinuesTheStream) {
  size_t stop = 0;
  // The second reference starts where the first decode stopped reading the ROM, not 200 bytes
  // further on.
  std::vector<uint8_t> first_ref = reference(kStreamOffset, 200, &stop);
  std::vector<uint8_t> second_ref = reference((uint32_t)stop, 120);

  mirror_channel(1, kStreamAddr, 200);
  arm(1);
  sdd1_dma_init(sdd1, 1, kStreamAddr, 200);
  EXPECT_EQ(first_ref, dma_bytes(1, 200));
  // The program arms the channel again but leaves $43x2-$43x4 alone; the
  // DMA controller's own address moved on by the count.
  arm(1);
  sdd1_dma_init(sdd1, 1, kStreamAddr + 200, 120);
  EXPECT_EQ(second_ref, dma_bytes(1, 120));

  // A source written anew starts a new stream, even at the same address.
  mirror_channel(1, kStreamAddr, 64);
  arm(1);
  sdd1_dma_init(sdd1, 1, kStreamAddr, 64);
  EXPECT_EQ(reference(kStreamOffset, 64), dma_bytes(1, 64));
}

TEST_F(BoardFixture, CpuReadsReturnTheStreamThenFallThrough) {
  mirror_channel(2, kStreamAddr, 0);  // count 0 = 65536
  arm(2);
  std::vector<uint8_t> expect = reference(kStreamOffset, 0x10000);
  uint8_t v = 0;
  // Only the exact mirrored source address serves the stream; the next address falls through to
  // the cartridge.
  EXPECT_FALSE(sdd1_cpu_read(sdd1, kStreamAddr + 1, &v));  // not the armed address
  std::vector<uint8_t> got;
  for (int i = 0; i < 0x10000; i++) {
    ASSERT_TRUE(sdd1_cpu_read(sdd1, kStreamAddr, &v)) << "byte " << i;
    got.push_back(v);
  }
  EXPECT_EQ(expect, got);
  // Reading all 65536 bytes clears this channel's bit in $4801.
  EXPECT_EQ(0, sdd1_read(sdd1, 0x4801) & 0x04);
  EXPECT_FALSE(sdd1_cpu_read(sdd1, kStreamAddr, &v));  // the cartridge answers from ROM now
}

TEST_F(BoardFixture, ClearingTheArmBitEndsACpuStream) {
  mirror_channel(0, kStreamAddr, 100);
  arm(0);
  uint8_t v;
  ASSERT_TRUE(sdd1_cpu_read(sdd1, kStreamAddr, &v));
  // Clearing $4801 disarms the channel, so the armed address reads from ROM again.
  sdd1_write(sdd1, 0x4801, 0x00);
  EXPECT_FALSE(sdd1_cpu_read(sdd1, kStreamAddr, &v));
  // Armed again, the stream starts over.
  arm(0);
  ASSERT_TRUE(sdd1_cpu_read(sdd1, kStreamAddr, &v));
  // After it is armed again, the first byte equals the stream's first decoded byte, not the next
  // byte of the old stream.
  EXPECT_EQ(reference(kStreamOffset, 1)[0], v);
}

TEST_F(BoardFixture, MemoryFormsDecodeFromRom) {
  std::vector<uint8_t> expect = reference(kStreamOffset, 500);
  std::vector<uint8_t> out(800, 0xAA);
  // The return value is the number of bytes written, capped at the buffer size (300 below). Bytes
  // past the count stay untouched.
  EXPECT_EQ(500u, sdd1_decompress_to_buf(sdd1, kStreamAddr, 500, out.data(), 800));
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out.begin()));
  EXPECT_EQ(0xAA, out[500]);
  EXPECT_EQ(300u, sdd1_decompress_to_buf(sdd1, kStreamAddr, 500, out.data(), 300));

  // The test form decodes from a copy of count + 256 ROM bytes; past the
  // copy it reads zeros, so only a prefix is certain to match the ROM form.
  std::vector<uint8_t> out2(40);
  EXPECT_EQ(40u, sdd1_test_decompress(sdd1, kStreamAddr, 40, out2.data(), 40));
  EXPECT_TRUE(std::equal(out2.begin(), out2.end(), expect.begin()));

  // A count of zero or a null output buffer writes nothing and returns 0.
  EXPECT_EQ(0u, sdd1_decompress_to_buf(sdd1, kStreamAddr, 0, out.data(), 10));
  EXPECT_EQ(0u, sdd1_decompress_to_buf(sdd1, kStreamAddr, 10, nullptr, 10));
  EXPECT_EQ(0u, sdd1_test_decompress(sdd1, 0xE00000, 10, out.data(), 10));  // bank 2 lies beyond the ROM
}

TEST_F(BoardFixture, StateBlockRoundTripsAndRefusesShortStreams) {
  arm(5);
  sdd1_write(sdd1, 0x4807, 0x8C);
  sdd1_dma_init(sdd1, 5, kStreamAddr, 1000);
  dma_bytes(5, 10);

  std::vector<uint8_t> buf(256);
  StateStream save = state_stream_memory(buf.data(), buf.size(), true);
  ASSERT_TRUE(sdd1_saveload(sdd1, &save));
  // The state block has a fixed size of 6 + 8 × 14 = 118 bytes.
  ASSERT_EQ(6u + 8u * 14u, save.position);

  Sdd1 *other = sdd1_create(rom.data(), kRomSize, nullptr, 0);
  StateStream load = state_stream_memory(buf.data(), save.position, false);
  ASSERT_TRUE(sdd1_saveload(other, &load));
  EXPECT_EQ(sdd1_read(sdd1, 0x4800), sdd1_read(other, 0x4800));
  EXPECT_EQ(sdd1_read(sdd1, 0x4801), sdd1_read(other, 0x4801));
  EXPECT_EQ(0x8C, sdd1_read(other, 0x4807));
  EXPECT_TRUE(sdd1_dma_active(other, 5));
  EXPECT_EQ(kStreamAddr, sdd1_dma_src_addr(other, 5));
  // 1000 requested minus the 10 bytes already pulled leaves 990.
  EXPECT_EQ(990u, other->dma[5].remaining);

  // A short stream fails and leaves the board as it was.
  sdd1_reset(other);
  StateStream shortload = state_stream_memory(buf.data(), save.position - 1, false);
  EXPECT_FALSE(sdd1_saveload(other, &shortload));
  EXPECT_EQ(0, sdd1_read(other, 0x4801));
  // 3 is the reset value of $4807, so the failed load applied nothing from the partial block.
  EXPECT_EQ(3, sdd1_read(other, 0x4807));
  EXPECT_FALSE(sdd1_dma_active(other, 5));
  sdd1_destroy(other);

  EXPECT_FALSE(sdd1_saveload(sdd1, nullptr));
  // With a null board, a counting stream is accepted, and its position stays 0.
  StateStream counting = state_stream_memory(nullptr, 0, true);
  EXPECT_TRUE(sdd1_saveload(nullptr, &counting));
  EXPECT_EQ(0u, counting.position);
}

}  // namespace
