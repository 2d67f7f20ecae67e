// The DMA block of the machine state stream, the S-DD1 source of general
// DMA and the VRAM notification.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "dma_fixture.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/sdd1.h"
#include "runtime/snes/snes.h"
#include "sdd1_reference.h"

namespace {

using dma_test::DmaFixture;

// The buffer has spare room beyond kDmaStateBlockSize and is then cut to st.position, so the
// returned vector holds exactly the bytes dma_saveload wrote, and its size can be checked
// directly.
std::vector<uint8_t> save_block(Dma *dma) {
  std::vector<uint8_t> buf(kDmaStateBlockSize + 16);
  StateStream st = state_stream_memory(buf.data(), buf.size(), true);
  dma_saveload(dma, &st);
  EXPECT_FALSE(st.failed);
  buf.resize(st.position);
  return buf;
}

TEST_F(DmaFixture, StateBlockIs222BytesWithChannelsThenTimerAndBusy) {
  setup(3, 0x41, 0x18, 0x7E1234, 0x0102);
  dma->dma_timer = 0x11223344;
  dma->dma_busy = 1;
  dma->hdma_pending_init = 0x80;
  std::vector<uint8_t> block = save_block(dma);
  ASSERT_EQ(222u, block.size());
  // Each channel record is 26 bytes, so channel 3 starts at 3*26 = 78. Its A address 0x7E1234 is
  // stored low byte first at 2..4 (0x34, 0x12, 0x7E), and the count 0x0102 at 6..7 (0x02, 0x01).
  const uint8_t *ch3 = block.data() + 3 * 26;
  EXPECT_EQ(0x18, ch3[0]);
  EXPECT_EQ(0x34, ch3[2]);
  EXPECT_EQ(0x12, ch3[3]);
  EXPECT_EQ(0x7E, ch3[4]);
  EXPECT_EQ(0x02, ch3[6]);
  EXPECT_EQ(0x01, ch3[7]);
  EXPECT_EQ(1, ch3[16]);  // mode
  EXPECT_EQ(1, ch3[19]);  // indirect
  // After the 8*26 = 208 channel bytes come two zero bytes, then the 32-bit timer low byte first
  // at 210..213, busy at 214, and zero bytes up to 222.
  EXPECT_EQ(0, block[208]);
  EXPECT_EQ(0, block[209]);
  EXPECT_EQ(0x44, block[210]);
  EXPECT_EQ(0x11, block[213]);
  EXPECT_EQ(1, block[214]);
  for (int i = 215; i < 222; i++) EXPECT_EQ(0, block[i]);

  Dma *other = dma_init(nullptr);
  dma_reset(other);
  // A value different from the saved 0x80 shows that the load leaves hdma_pending_init alone.
  other->hdma_pending_init = 0x05;
  StateStream load = state_stream_memory(block.data(), block.size(), false);
  dma_saveload(other, &load);
  ASSERT_FALSE(load.failed);
  EXPECT_EQ(0, memcmp(dma->channels, other->channels, sizeof dma->channels));
  EXPECT_EQ(0x11223344u, other->dma_timer);
  EXPECT_EQ(1, other->dma_busy);
  EXPECT_EQ(0x05, other->hdma_pending_init);  // the execution state carries it
  dma_free(other);
}

TEST_F(DmaFixture, LegacyBlockFollowedByAPpuBlockLoads) {
  setup(1, 0x02, 0x22, 0x001000, 7);
  // The legacy layout is 216 bytes: the channels, the timer at 208 and busy at 212. After it the
  // test places a header of "PPU0" and 66656 in host byte order, and that header is what marks the
  // block as legacy.
  std::vector<uint8_t> stream(216 + 8 + 4);
  memcpy(stream.data(), dma->channels, 208);
  stream[208] = 0x06;  // timer
  stream[212] = 0x01;  // busy
  memcpy(stream.data() + 216, "PPU0", 4);
  uint32_t tag = 66656;
  memcpy(stream.data() + 220, &tag, 4);

  Dma *other = dma_init(nullptr);
  dma_reset(other);
  StateStream load = state_stream_memory(stream.data(), stream.size(), false);
  dma_saveload(other, &load);
  ASSERT_FALSE(load.failed);
  // Only the 216 legacy bytes are consumed, so the header stays in the stream for whatever reads
  // next.
  EXPECT_EQ(216u, load.position);
  EXPECT_EQ(0, memcmp(dma->channels, other->channels, sizeof dma->channels));
  EXPECT_EQ(6u, other->dma_timer);
  EXPECT_EQ(1, other->dma_busy);

  // Without the marker the same bytes are read as a current block.
  tag = 66657;
  memcpy(stream.data() + 220, &tag, 4);
  StateStream again = state_stream_memory(stream.data(), stream.size(), false);
  dma_saveload(other, &again);
  // Read as a current block, the same bytes run on to 222, through part of the header.
  EXPECT_EQ(222u, again.position);
  dma_free(other);
}

TEST_F(DmaFixture, LoadRefusesChannelsWhoseIndicesAreOutOfRange) {
  std::vector<uint8_t> good = save_block(dma);
  struct Case {
    size_t offset;
    uint8_t value;
  } cases[] = {
      {2 * 26 + 16, 8},     // mode of channel 2
      {7 * 26 + 16, 0xFF},  // mode of channel 7
      {0 * 26 + 24, 4},     // off_index of channel 0
  };
  // The live controller differs from good (channel 4 set, timer 40), so a load that wrote any part
  // of a bad block before refusing it would change what save_block reports.
  setup(4, 0x01, 0x18, 0x7E0000, 9);
  dma->dma_timer = 40;
  for (const Case &c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.value;
    std::vector<uint8_t> before = save_block(dma);
    StateStream load = state_stream_memory(bad.data(), bad.size(), false);
    dma_saveload(dma, &load);
    EXPECT_TRUE(load.failed) << "offset " << c.offset;
    EXPECT_EQ(before, save_block(dma)) << "offset " << c.offset;
  }
  // A short stream also leaves the controller unchanged.
  std::vector<uint8_t> before = save_block(dma);
  // A 100-byte stream ends inside channel 3's record (bytes 78..103), part way through the
  // channels.
  StateStream shortload = state_stream_memory(good.data(), 100, false);
  dma_saveload(dma, &shortload);
  EXPECT_TRUE(shortload.failed);
  EXPECT_EQ(before, save_block(dma));
}

TEST_F(DmaFixture, LoadedOddTimerStillEnds) {
  std::vector<uint8_t> block = save_block(dma);
  block[210] = 0x07;  // odd, as no running controller leaves it
  StateStream load = state_stream_memory(block.data(), block.size(), false);
  dma_saveload(dma, &load);
  ASSERT_FALSE(load.failed);
  setup(0, 0, 0x18, 0x000000, 1);
  // The step bound checks that an odd starting timer does not stall the transfer, and the single
  // B-bus write shows the count of 1 still moved one byte.
  uint64_t steps = run_general(0x01);
  EXPECT_LT(steps, 100u);
  EXPECT_EQ(1u, rec.b_writes.size());
}

// On an S-DD1 cartridge, channels enabled on the board take their bytes from
// the decompressor; the rest read the bus as usual.
TEST_F(DmaFixture, SDD1ChannelsDeliverDecompressedBytes) {
  std::vector<uint8_t> rom(0x100000);
  std::mt19937 rng(99);
  for (auto &b : rom) b = (uint8_t)rng();
  rom[0x4000] = 0xD3;  // mode 7 bytes
  Sdd1 *sdd1 = sdd1_create(rom.data(), (uint32_t)rom.size(), nullptr, 0);
  Cart cart{};
  cart.type = kCartSdd1;
  cart.sdd1 = sdd1;
  Snes machine{};
  machine.cart = &cart;
  dma->snes = &machine;

  // Both registers get 0x01 before the run; afterwards the test expects 0x4801 to read back 0.
  sdd1_write(sdd1, 0x4800, 0x01);
  sdd1_write(sdd1, 0x4801, 0x01);
  setup(0, 0x01, 0x18, 0xC04000, 64);  // decompressed
  setup(1, 0x00, 0x22, 0xC04000, 4);   // not enabled on the board: plain bus reads
  setup(2, 0x80, 0x80, 0xC04000, 2);   // B to A: never decompressed
  run_general(0x07);

  // The reference decoder starts at ROM offset 0x4000, the offset the test pairs with source
  // 0xC04000.
  std::vector<uint8_t> in(rom.begin() + 0x4000, rom.end());
  std::vector<uint8_t> expect = sdd1_ref::ReferenceDecoder(in).decode(64);
  // 64 bytes come from channel 0 and 4 from channel 1; channel 2 writes to the A bus and adds none
  // here.
  ASSERT_EQ(64u + 4u, rec.b_writes.size());
  for (int i = 0; i < 64; i++) {
    EXPECT_EQ(expect[i], rec.b_writes[i].val) << i;
    // Control 0x01 alternates the B address between 0x18 and 0x19, starting at 0x18.
    EXPECT_EQ(i % 2 ? 0x19 : 0x18, rec.b_writes[i].adr);
  }
  // Only channel 1's four bus reads appear, so the decompressing channel made no A-bus reads.
  EXPECT_EQ((std::vector<uint32_t>{0xC04000, 0xC04001, 0xC04002, 0xC04003}), rec.a_reads);
  EXPECT_EQ(0, sdd1_read(sdd1, 0x4801));
  EXPECT_EQ(2u, rec.a_writes.size());
  sdd1_destroy(sdd1);
}

struct VramNote {
  uint8_t bank;
  uint16_t adr, vram;
  uint32_t count;
};
// The hook below is a lambda without captures, so the notes it receives are kept in this global.
std::vector<VramNote> g_notes;

TEST_F(DmaFixture, VramTransfersAreAnnouncedBeforeTheyRun) {
  // g_ppu is pointed at zeroed storage of Ppu's size with vram_address 0x4321, the value the first
  // note must report. The previous pointer is put back after the run.
  std::vector<uint8_t> ppu_mem(sizeof(Ppu));
  Ppu *saved = g_ppu;
  g_ppu = reinterpret_cast<Ppu *>(ppu_mem.data());
  g_ppu->vram_address = 0x4321;
  g_notes.clear();
  dma_set_vram_notify_hook([](uint8_t bank, uint16_t adr, uint16_t vram, uint32_t count) {
    // An empty B-write record at every call proves each note arrives before its channel transfers
    // anything.
    EXPECT_TRUE(dma_test::recorder()->b_writes.empty());
    g_notes.push_back({bank, adr, vram, count});
  });
  // Two notes are expected from three channels. The first is channel 0's, whose count of 0 is
  // announced as 65536.
  setup(0, 0x01, 0x18, 0x7E8000, 0);
  setup(1, 0x00, 0x19, 0x018000, 2);
  setup(2, 0x00, 0x22, 0x018000, 2);
  run_general(0x07);
  // The hook and g_ppu are restored before any ASSERT, since a failing ASSERT returns from the
  // test early.
  dma_set_vram_notify_hook(nullptr);
  g_ppu = saved;
  ASSERT_EQ(2u, g_notes.size());
  EXPECT_EQ(0x7E, g_notes[0].bank);
  EXPECT_EQ(0x8000, g_notes[0].adr);
  EXPECT_EQ(0x4321, g_notes[0].vram);
  EXPECT_EQ(65536u, g_notes[0].count);
  EXPECT_EQ(0x01, g_notes[1].bank);
  EXPECT_EQ(2u, g_notes[1].count);
}

}  // namespace
