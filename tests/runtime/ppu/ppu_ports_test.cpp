// Register ports, latches, memories, the save block, the rollback residue and
// the register write log.
#include <cstring>
#include <random>
#include <vector>

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_machine.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/state_stream.h"

using PpuPorts = PpuFixture;

// The high table is selected only after all 256 low-table words are filled by 512 byte writes; the
// next 32 bytes then go to high_oam in order.
TEST_F(PpuPorts, OamPortFillsBothTablesAndWrapsBackOnlyAfterTheHighTable) {
  w(0x02, 0);
  w(0x03, 0);
  for (int i = 0; i < 512; i++) w(0x04, static_cast<uint8_t>(i));
  for (int word = 0; word < 256; word++) {
    // Word w holds byte 2w low and byte 2w+1 high, each masked to 8 bits. For example, word 200
    // expects low 400 & 0xFF = 0x90 and high 0x91, so 0x9190.
    uint16_t want = static_cast<uint16_t>(((2 * word + 1) & 0xFF) << 8 | ((2 * word) & 0xFF));
    ASSERT_EQ(ppu->oam[word], want) << "word " << word;
  }
  EXPECT_EQ(ppu->oam_high_table, 1);
  for (int i = 0; i < 32; i++) w(0x04, static_cast<uint8_t>(0xA0 + i));
  for (int i = 0; i < 32; i++) EXPECT_EQ(ppu->high_oam[i], 0xA0 + i);
  // High OAM is indexed by the address AND 15: the port stays there for 512 writes.
  for (int i = 32; i < 512; i++) w(0x04, 0x55);
  // 32 + 480 = 512 writes in the high table bring the port back to the low table at address 0; the
  // last of them overwrote high_oam[0] with 0x55.
  EXPECT_EQ(ppu->oam_high_table, 0);
  EXPECT_EQ(ppu->oam_address, 0);
  EXPECT_EQ(ppu->high_oam[0], 0x55);
  // The expected count is 256 completed low-table words plus one per byte for the 512 high-table
  // writes.
  EXPECT_EQ(ppu->oam_change_count, 256u + 512u);
}

TEST_F(PpuPorts, OamReadsFollowTheSameAddressing) {
  ppu->oam[5] = 0xBEEF;
  // With the high table selected, address 5 reads the pair at high_oam[(5 << 1) & 0x1E], which is
  // bytes 10 and 11.
  ppu->high_oam[(5 << 1) & 0x1E] = 0x12;
  ppu->high_oam[((5 << 1) & 0x1E) | 1] = 0x34;
  w(0x02, 5);
  w(0x03, 0);
  // Reads return the low byte first, then the high byte, and the address moves on only after the
  // pair: 5 becomes 6.
  EXPECT_EQ(ppu_read(ppu, 0x38), 0xEF);
  EXPECT_EQ(ppu_read(ppu, 0x38), 0xBE);
  EXPECT_EQ(ppu->oam_address, 6);
  w(0x02, 5);
  // OAMADDH bit 0 picks the high table; the address is reloaded from the last OAMADDL value, 5.
  w(0x03, 1);
  EXPECT_EQ(ppu_read(ppu, 0x38), 0x12);
  EXPECT_EQ(ppu_read(ppu, 0x38), 0x34);
  // OAMADDL alone keeps the table OAMADDH chose; OAMADDH reloads the address.
  w(0x02, 9);
  EXPECT_EQ(ppu->oam_high_table, 1);
  EXPECT_EQ(ppu->oam_address, 9);
}

// HOFS and VOFS each take a pair of writes per layer; the latches are shared across layers, so
// every case starts from a reset.
TEST_F(PpuPorts, ScrollRegistersTakeTwoWritesThroughSharedLatches) {
  struct Case {
    const char *what;
    uint8_t reg, first, second;
    int layer;
    bool vertical;
    uint16_t scroll;
  } cases[] = {
      {"BG1HOFS $FF,$01", 0x0D, 0xFF, 0x01, 0, false, 0x1FF},
      {"BG2HOFS $34,$02", 0x0F, 0x34, 0x02, 1, false, 0x234},
      {"BG4HOFS keeps only 10 bits", 0x13, 0x00, 0xFF, 3, false, 0x300},
      {"BG1VOFS $FF,$01", 0x0E, 0xFF, 0x01, 0, true, 0x1FF},
      {"BG3VOFS $80,$03", 0x12, 0x80, 0x03, 2, true, 0x380},
  };
  // For example, BG4HOFS with 0x00 then 0xFF gives 0xFF00 from the second byte, which is kept to
  // 10 bits as 0x300.
  for (const Case &c : cases) {
    ppu_reset(ppu);
    w(c.reg, c.first);
    w(c.reg, c.second);
    uint16_t got = c.vertical ? ppu->reg.bg_vofs[c.layer] : ppu->reg.bg_hofs[c.layer];
    EXPECT_EQ(got, c.scroll) << c.what;
  }
  ppu_reset(ppu);
  w(0x0D, 0xFF);
  w(0x0D, 0x01);
  // The BG1HOFS pair also loads the Mode 7 horizontal scroll, with the same 0x1FF result.
  EXPECT_EQ(ppu->reg.m7hofs, 0x1FF);
  // The horizontal latch keeps the low three bits of the previous HOFS write.
  ppu_reset(ppu);
  w(0x0F, 0x07);
  w(0x0F, 0x00);
  w(0x0F, 0xF8);
  w(0x0F, 0x01);
  // The 0x07 of the first pair does not reach the result: 0xF8 then 0x01 alone give 0x1F8.
  EXPECT_EQ(ppu->reg.bg_hofs[1], 0x1F8);
}

TEST_F(PpuPorts, Mode7RegistersShareOneLatch) {
  w16(0x1B, 0xFFFE);  // M7A = -2
  w16(0x1C, 0x0300);  // M7B high byte 3
  EXPECT_EQ(ppu->reg.m7[0], -2);
  // The product port gives M7A times the M7B high byte: -2 × 3 = -6, whose 24-bit two's complement
  // 0xFFFFFA comes back low byte first over $2134-$2136.
  EXPECT_EQ(ppu_read(ppu, 0x34), 0xFA);
  EXPECT_EQ(ppu_read(ppu, 0x35), 0xFF);
  EXPECT_EQ(ppu_read(ppu, 0x36), 0xFF);
  w16(0x1F, 0xFFFF);  // M7X keeps 13 bits
  // 0xFFFF kept to 13 bits is 0x1FFF.
  EXPECT_EQ(ppu->reg.m7x, 0x1FFF);
}

TEST_F(PpuPorts, VramWordPortsIncrementAndRemap) {
  // VMAIN bit 7 set: the address advances after the high-byte port ($2119).
  w(0x15, 0x80);
  vaddr(0x1000);
  w(0x18, 0x34);
  w(0x19, 0x12);
  EXPECT_EQ(ppu->vram[0x1000], 0x1234);
  EXPECT_EQ(ppu->vram_address, 0x1001);

  w(0x15, 0x00);  // advance after the low byte
  vaddr(0x2000);
  w(0x19, 0xAB);
  w(0x18, 0xCD);
  EXPECT_EQ(ppu->vram[0x2000], 0xABCD);
  EXPECT_EQ(ppu->vram_address, 0x2001);

  struct Case {
    uint8_t vmain;
    uint16_t written, step;
  } incs[] = {{0x81, 32, 32}, {0x82, 0, 128}, {0x83, 0, 128}};
  for (const Case &c : incs) {
    w(0x15, c.vmain);
    vaddr(0x0100);
    w(0x19, 1);
    EXPECT_EQ(ppu->vram_address, 0x0100 + c.step) << std::hex << int(c.vmain);
  }

  struct Remap {
    int mode;
    uint16_t in, out;
  } remaps[] = {{0, 0x0021, 0x0021}, {1, 0x0021, 0x0009}, {2, 0x0041, 0x0009}, {3, 0x0081, 0x0009},
                {1, 0xFF21, 0xFF09}, {3, 0x12FF, 0x13FD}};
  for (const Remap &r : remaps) EXPECT_EQ(ppu_getVramRemap(r.in, r.mode), r.out) << r.mode << " " << r.in;

  w(0x15, 0x84);  // remap mode 1, word increment
  vaddr(0x0021);
  w(0x18, 0x77);
  // The remap applies to port writes, so the byte meant for 0x0021 is stored at 0x0009.
  EXPECT_EQ(ppu->vram[0x0009] & 0xFF, 0x77);
  // Addresses beyond 15 bits wrap into VRAM.
  w(0x15, 0x80);
  vaddr(0x8005);
  w(0x18, 0x11);
  w(0x19, 0x22);
  EXPECT_EQ(ppu->vram[0x0005], 0x2211);
}

// A run of data-port writes that no service follows takes a path of its own
// (stores and address steps only); with every VMAIN setting, port pattern
// and phase it leaves VRAM, the address and the change count as the same
// writes one by one do.
TEST_F(PpuPorts, VramPortRunsWithoutFollowersMatchSingleWrites) {
  // Installs services whose text_xlate_follows_vram reports 0, so the VRAM ports are not followed
  // and the run path is taken. The saved services are put back at the end.
  const RtlContentServices saved = g_rtl_content;
  RtlContentServices quiet = saved;
  quiet.text_xlate_follows_vram = [] { return 0; };
  RtlInstallContentServices(&quiet);
  ASSERT_FALSE(ppu_machine_vram_followed());
  Ppu *single = ppu_init();
  ASSERT_NE(single, nullptr);
  // A fixed seed makes any failing case number reproducible.
  std::mt19937 rng(2118);
  std::vector<uint8_t> bytes(700);
  for (int n = 0; n < 400; n++) {
    // Half the runs are the word-wide transfer ($2118/$2119 in turn, no remap).
    const bool words = n % 2 == 0;
    // Word runs keep bits 2-3 clear, so no remap is used. Byte runs draw a random remap mode. Both
    // draw a random step and a random choice of which port advances the address.
    const uint8_t vmain = static_cast<uint8_t>((rng() % 2 ? 0x80 : 0) | (words ? 0 : rng() % 4 << 2) | rng() % 4);
    // Every third run starts within 16 words of 0xFFFF, so long runs cross the top of the address
    // range.
    const uint16_t start = static_cast<uint16_t>(n % 3 == 0 ? 0xFFF0 + rng() % 16 : rng());
    // Bit (phase + i) & 3 of the pattern picks $2119 when set. With 0xA and phase 0, bits 0, 1, 2,
    // 3 give 0, 1, 0, 1, so the ports go $2118, $2119, $2118, $2119.
    const uint8_t pattern = static_cast<uint8_t>(words ? 0xA : rng() % 16);
    const uint32_t phase = rng() % 4, count = 1 + rng() % 700;
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
    for (uint16_t &v : ppu->vram) v = static_cast<uint16_t>(rng());
    // Both machines start each case from the same random VRAM, so any difference comes from the
    // writes alone.
    std::memcpy(single->vram, ppu->vram, sizeof(ppu->vram));
    for (Ppu *p : {ppu, single}) {
      ppu_write(p, 0x15, vmain);
      ppu_write(p, 0x16, static_cast<uint8_t>(start));
      ppu_write(p, 0x17, static_cast<uint8_t>(start >> 8));
    }
    const uint32_t changes = ppu->vram_change_count;
    ppu_write_vram_ports(ppu, bytes.data(), count, pattern, phase);
    for (uint32_t i = 0; i < count; i++)
      ppu_write(single, (pattern >> ((phase + i) & 3)) & 1 ? 0x19 : 0x18, bytes[i]);
    ASSERT_EQ(std::memcmp(ppu->vram, single->vram, sizeof(ppu->vram)), 0) << "case " << n;
    ASSERT_EQ(ppu->vram_address, single->vram_address) << "case " << n;
    // The run must count exactly one change per byte written.
    ASSERT_EQ(ppu->vram_change_count - changes, count) << "case " << n;
  }
  ppu_free(single);
  RtlInstallContentServices(&saved);
}

TEST_F(PpuPorts, VramReadsComeFromThePrefetchLatch) {
  ppu->vram[0x300] = 0x1111;
  ppu->vram[0x301] = 0x2222;
  w(0x15, 0x80);
  vaddr(0x0300);
  // The trigger read returns the latch, then reloads it from the current
  // address and only then advances: the first word comes back twice.
  const uint8_t want[] = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22};
  for (int i = 0; i < 6; i++) EXPECT_EQ(ppu_read(ppu, i & 1 ? 0x3A : 0x39), want[i]) << i;
  // Six reads with VMAIN 0x80 advance the address three times, once after each high-byte read at
  // $213A.
  EXPECT_EQ(ppu->vram_address, 0x0303);
}

TEST_F(PpuPorts, CgramKeepsSixteenBitsAndReadsMaskBit15) {
  // The helper writes both bytes; the stored word keeps bit 15, while the read port drops it (0xFF
  // high reads as 0x7F).
  cgram(7, 0xFFFF);
  EXPECT_EQ(ppu->cgram[7], 0xFFFF);
  w(0x21, 7);
  EXPECT_EQ(ppu_read(ppu, 0x3B), 0xFF);
  EXPECT_EQ(ppu_read(ppu, 0x3B), 0x7F);
  EXPECT_EQ(ppu->cgram_address, 8);
  // The address wraps at 256.
  cgram(255, 0x1234);
  cgram(0, 0x0042);
  EXPECT_EQ(ppu->cgram[255], 0x1234);
  EXPECT_EQ(ppu->cgram[0], 0x0042);
}

TEST_F(PpuPorts, CounterLatchAndStatusRegisters) {
  ppu->odd_frame = 1;
  // A $2137 read sets 0x40 in the next $213F value (0x83 becomes 0xC3), and that $213F read clears
  // it again.
  EXPECT_EQ(ppu_read(ppu, 0x3F), 0x83);
  EXPECT_EQ(ppu_read(ppu, 0x37), 0);
  EXPECT_EQ(ppu_read(ppu, 0x3F), 0xC3);
  EXPECT_EQ(ppu_read(ppu, 0x3F), 0x83);

  ppu->h_counter_latch = 0x1AB;
  ppu->v_counter_latch = 0x0CD;
  // Each counter port alternates between low and high byte through its own flip-flop: 0x1AB reads
  // 0xAB, then 0x01.
  EXPECT_EQ(ppu_read(ppu, 0x3C), 0xAB);
  EXPECT_EQ(ppu_read(ppu, 0x3C), 0x01);
  EXPECT_EQ(ppu_read(ppu, 0x3D), 0xCD);
  EXPECT_EQ(ppu_read(ppu, 0x3F), 0x83);  // $213F resets the flip-flops
  EXPECT_EQ(ppu_read(ppu, 0x3C), 0xAB);

  ppu->time_over = 1;
  // time_over adds 0x80 and range_over adds 0x40 to the 0x01 read here.
  EXPECT_EQ(ppu_read(ppu, 0x3E), 0x81);
  ppu->range_over = 1;
  EXPECT_EQ(ppu_read(ppu, 0x3E), 0xC1);
  EXPECT_EQ(ppu_read(ppu, 0x33), 0);  // not a read register
}

// Each plain register, by its address on the console's bus, sets the field
// of its own name and nothing else in the register block ($2133 is SETINI,
// $2130 CGWSEL and $2131 CGADSUB, whatever order the block keeps them in).
TEST_F(PpuPorts, PlainRegistersSetTheirOwnFieldAndNothingElse) {
  struct Case {
    uint8_t reg;
    const char *name;
    // The accessor hands back the same member in the expected copy and in the live block, so each
    // case names its field once.
    uint8_t *(*field)(PpuRegisters &);
  } cases[] = {
      {0x00, "INIDISP", [](PpuRegisters &r) { return &r.inidisp; }},
      {0x01, "OBSEL", [](PpuRegisters &r) { return &r.obsel; }},
      {0x05, "BGMODE", [](PpuRegisters &r) { return &r.bgmode; }},
      {0x07, "BG1SC", [](PpuRegisters &r) { return &r.bgsc[0]; }},
      {0x0A, "BG4SC", [](PpuRegisters &r) { return &r.bgsc[3]; }},
      {0x0B, "BG12NBA", [](PpuRegisters &r) { return &r.bg12nba; }},
      {0x0C, "BG34NBA", [](PpuRegisters &r) { return &r.bg34nba; }},
      {0x1A, "M7SEL", [](PpuRegisters &r) { return &r.m7sel; }},
      {0x33, "SETINI", [](PpuRegisters &r) { return &r.setini; }},
      {0x23, "W12SEL", [](PpuRegisters &r) { return &r.w12sel; }},
      {0x25, "WOBJSEL", [](PpuRegisters &r) { return &r.wobjsel; }},
      {0x26, "WH0", [](PpuRegisters &r) { return &r.wh[0]; }},
      {0x29, "WH3", [](PpuRegisters &r) { return &r.wh[3]; }},
      {0x2A, "WBGLOG", [](PpuRegisters &r) { return &r.wbglog; }},
      {0x2B, "WOBJLOG", [](PpuRegisters &r) { return &r.wobjlog; }},
      {0x2C, "TM", [](PpuRegisters &r) { return &r.tm; }},
      {0x2F, "TSW", [](PpuRegisters &r) { return &r.tsw; }},
      {0x30, "CGWSEL", [](PpuRegisters &r) { return &r.cgwsel; }},
      {0x31, "CGADSUB", [](PpuRegisters &r) { return &r.cgadsub; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ppu_reset(ppu);
    PpuRegisters want = ppu->reg;
    *c.field(want) = 0x5A;
    w(c.reg, 0x5A);
    EXPECT_EQ(*c.field(ppu->reg), 0x5A);
    // A whole-block memcmp proves that no other byte moved, whatever the field order.
    EXPECT_EQ(memcmp(&ppu->reg, &want, sizeof(want)), 0) << "another field changed too";
  }
  ppu_reset(ppu);
  const PpuRegisters before = ppu->reg;
  w(0x34, 1);  // beyond $2133: ignored
  EXPECT_EQ(memcmp(&ppu->reg, &before, sizeof(before)), 0);
}

TEST_F(PpuPorts, ColdataSetsEveryFieldItsBitsSelect) {
  struct Case {
    uint8_t value;
    uint16_t coldata;
  } steps[] = {{0x3F, 0x001F}, {0x5F, 0x03FF}, {0x85, 0x17FF}, {0xE0, 0x0000}, {0xA3, 0x0C03}};
  for (const Case &c : steps) {
    w(0x32, c.value);
    EXPECT_EQ(ppu->reg.coldata, c.coldata) << std::hex << int(c.value);
  }
}

TEST_F(PpuPorts, SaveBlockRoundTripsAndCountsChanges) {
  w(0x05, 3);
  cgram(1, 0x7C1F);
  ppu->vram[0x1234] = 0x5678;
  ppu->oam[3] = 0x9ABC;
  std::vector<uint8_t> buf(70000);
  StateStream save = state_stream_memory(buf.data(), buf.size(), true);
  ppu_saveload(ppu, &save);
  // The 8-byte header holds the tag and a length; then come the 64 + 66592 bytes of the block,
  // then 32 latch bytes.
  ASSERT_EQ(save.position, 8u + 64 + 66592 + 32);
  EXPECT_EQ(memcmp(buf.data(), "PPU0", 4), 0);
  uint32_t len;
  memcpy(&len, buf.data() + 4, 4);
  // 64 + 66592 = 0x10460; the length counts everything after the header, latches included.
  EXPECT_EQ(len, 0x10460u + 32);
  EXPECT_EQ(buf[8 + 4], 3);  // BGMODE at block byte 4

  // Loading what is already there changes no counter.
  uint32_t vcount = ppu->vram_change_count, ocount = ppu->oam_change_count;
  StateStream same = state_stream_memory(buf.data(), save.position, false);
  ppu_saveload(ppu, &same);
  EXPECT_EQ(ppu->vram_change_count, vcount);
  EXPECT_EQ(ppu->oam_change_count, ocount);

  Ppu *other = ppu_init();
  StateStream load = state_stream_memory(buf.data(), save.position, false);
  ppu_saveload(other, &load);
  EXPECT_FALSE(load.failed);
  EXPECT_EQ(other->reg.bgmode, 3);
  EXPECT_EQ(other->cgram[1], 0x7C1F);
  EXPECT_EQ(other->vram[0x1234], 0x5678);
  EXPECT_EQ(other->oam[3], 0x9ABC);
  // Loading into a fresh machine changes its memories, so each counter rises by one.
  EXPECT_EQ(other->vram_change_count, 1u);
  EXPECT_EQ(other->oam_change_count, 1u);
  ppu_free(other);
}

TEST_F(PpuPorts, ShortSaveBlockLeavesTheRecordUnchanged) {
  std::vector<uint8_t> buf(70000);
  ppu->vram[10] = 0xAAAA;
  StateStream save = state_stream_memory(buf.data(), buf.size(), true);
  ppu_saveload(ppu, &save);
  Ppu *other = ppu_init();
  other->vram[10] = 0x1111;
  other->reg.tm = 0x13;
  // The stream is cut 100 bytes short. The load must fail without touching VRAM, registers or the
  // change counter.
  StateStream cut = state_stream_memory(buf.data(), save.position - 100, false);
  ppu_saveload(other, &cut);
  EXPECT_TRUE(cut.failed);
  EXPECT_EQ(other->vram[10], 0x1111);
  EXPECT_EQ(other->reg.tm, 0x13);
  EXPECT_EQ(other->vram_change_count, 0u);
  ppu_free(other);
}

// A guest part-way through its port accesses when the state is taken goes on
// where it was after the load: the next data byte lands where it would have.
TEST_F(PpuPorts, SaveBlockCarriesThePortLatches) {
  struct Case {
    const char *what;
    std::vector<std::pair<uint8_t, uint8_t>> before;  // writes before the save
    std::vector<std::pair<uint8_t, uint8_t>> after;   // writes after the load
  };
  const Case cases[] = {
      {"VRAM address and step", {{0x15, 0x81}, {0x16, 0x40}, {0x17, 0x12}, {0x18, 0x11}, {0x19, 0x22}},
       {{0x18, 0x33}, {0x19, 0x44}}},
      {"VRAM remap and low-byte step", {{0x15, 0x04}, {0x16, 0x21}, {0x17, 0x00}}, {{0x18, 0x77}, {0x18, 0x78}}},
      {"CGRAM half a pair written", {{0x21, 10}, {0x22, 0x1F}}, {{0x22, 0x00}, {0x22, 0xE0}, {0x22, 0x03}}},
      {"OAM half a pair written", {{0x02, 7}, {0x03, 0}, {0x04, 0x12}}, {{0x04, 0x34}}},
      {"scroll latches", {{0x0D, 0xFF}, {0x0F, 0xAB}}, {{0x0D, 0x01}, {0x0F, 0x01}}},
      {"Mode 7 latch", {{0x1B, 0x40}}, {{0x1B, 0x01}, {0x1C, 0x80}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ppu_reset(ppu);
    for (auto [reg, value] : c.before) w(reg, value);
    std::vector<uint8_t> buf(70000);
    StateStream save = state_stream_memory(buf.data(), buf.size(), true);
    ppu_saveload(ppu, &save);
    for (auto [reg, value] : c.after) w(reg, value);

    // The loading record starts from other latches, as a machine that ran on.
    Ppu *other = ppu_init();
    // The target's port latches are first set to other values, so matching results after the load
    // can only come from the saved latches.
    for (auto [reg, value] : std::vector<std::pair<uint8_t, uint8_t>>{
             {0x15, 0x02}, {0x16, 0x99}, {0x21, 3}, {0x22, 9}, {0x02, 1}, {0x0D, 5}, {0x1B, 6}})
      ppu_write(other, reg, value);
    StateStream load = state_stream_memory(buf.data(), save.position, false);
    ppu_saveload(other, &load);
    ASSERT_FALSE(load.failed);
    for (auto [reg, value] : c.after) ppu_write(other, reg, value);
    // The same writes after the load must give byte-identical registers and memories on both
    // machines.
    EXPECT_EQ(memcmp(&other->reg, &ppu->reg, sizeof(ppu->reg)), 0);
    EXPECT_EQ(memcmp(other->vram, ppu->vram, sizeof(ppu->vram)), 0);
    EXPECT_EQ(memcmp(other->cgram, ppu->cgram, sizeof(ppu->cgram)), 0);
    EXPECT_EQ(memcmp(other->oam, ppu->oam, sizeof(ppu->oam)), 0);
    EXPECT_EQ(other->vram_address, ppu->vram_address);
    EXPECT_EQ(other->cgram_address, ppu->cgram_address);
    EXPECT_EQ(other->cgram_second_access, ppu->cgram_second_access);
    EXPECT_EQ(other->mode7_latch, ppu->mode7_latch);
    ppu_free(other);
  }
}

// A block written before the latches were stored (length 0x10460, nothing
// after VRAM) loads its registers and memories and leaves the ports alone;
// a length or latches no writer produces are refused whole.
TEST_F(PpuPorts, SaveBlockOldLayoutAndBadLatches) {
  w(0x05, 3);
  w(0x21, 40);
  ppu->vram[7] = 0xBEEF;
  std::vector<uint8_t> buf(70000);
  StateStream save = state_stream_memory(buf.data(), buf.size(), true);
  ppu_saveload(ppu, &save);
  // The latch record starts after the header and the 64 + 66592 block bytes.
  const size_t latches_at = 8 + 64 + 66592;
  ASSERT_EQ(save.position, latches_at + 32);

  // A copy without the latch record, its length patched to 0x10460, stands for a block from before
  // the latches were saved.
  std::vector<uint8_t> old(buf.begin(), buf.begin() + latches_at);
  const uint32_t old_length = 0x10460;
  memcpy(old.data() + 4, &old_length, 4);
  Ppu *other = ppu_init();
  // A half-written CGRAM pair, which the old layout must leave in place: address 9, second access
  // pending, low latch 0x55.
  ppu_write(other, 0x21, 9);
  ppu_write(other, 0x22, 0x55);
  StateStream load = state_stream_memory(old.data(), old.size(), false);
  ppu_saveload(other, &load);
  EXPECT_FALSE(load.failed);
  EXPECT_EQ(load.position, old.size());
  EXPECT_EQ(other->reg.bgmode, 3);
  EXPECT_EQ(other->vram[7], 0xBEEF);
  EXPECT_EQ(other->cgram_address, 9);
  EXPECT_EQ(other->cgram_second_access, 1);
  EXPECT_EQ(other->cgram_low_latch, 0x55);
  ppu_free(other);

  struct Bad {
    const char *what;
    size_t offset;
    uint8_t value;
  };
  // Each case changes one byte of a valid save. A fresh target must refuse the load whole, keeping
  // its VRAM word and a BGMODE of 0.
  const Bad bads[] = {
      {"unknown length", 4, 0x61}, {"VRAM step 2", latches_at + 6, 2},     {"remap mode 4", latches_at + 5, 4},
      {"access flag 2", latches_at + 8, 2}, {"counter latch bit 9", latches_at + 27, 0x02},
      {"reserved byte", latches_at + 31, 1},
  };
  for (const Bad &b : bads) {
    SCOPED_TRACE(b.what);
    std::vector<uint8_t> bytes(buf.begin(), buf.begin() + save.position);
    bytes[b.offset] = b.value;
    Ppu *target = ppu_init();
    target->vram[7] = 0x1234;
    StateStream bad = state_stream_memory(bytes.data(), bytes.size(), false);
    ppu_saveload(target, &bad);
    EXPECT_TRUE(bad.failed);
    EXPECT_EQ(target->vram[7], 0x1234);
    EXPECT_EQ(target->reg.bgmode, 0);
    ppu_free(target);
  }
}

TEST_F(PpuPorts, ResetKeepsHostBindingsOnly) {
  uint32_t overlay[256 * 224];
  ASSERT_TRUE(PpuBindOverlaySurface(ppu, 2, overlay, sizeof(overlay), 1024));
  ppu->ws.ws_extra_left = ppu->ws.ws_extra_right = 16;
  ppu->ws.ws_extra_space = 16;
  ppu->render_flags = 9;
  w(0x2C, 0x1F);
  // Reset keeps the render target, render flags and overlay binding. It clears the widescreen
  // extras and the registers, sets the VRAM step back to 1 and marks the sprite history empty with
  // -1.
  ppu_reset(ppu);
  EXPECT_EQ(ppu->render_pixels, frame.data());
  EXPECT_EQ(ppu->render_pitch, kPitch);
  EXPECT_EQ(ppu->render_flags, 9u);
  EXPECT_EQ(ppu->overlay_surface[2].pixels, overlay);
  EXPECT_EQ(ppu->ws.ws_extra_left, 0);
  EXPECT_EQ(ppu->ws.ws_extra_space, 0);
  EXPECT_EQ(ppu->reg.tm, 0);
  EXPECT_EQ(ppu->vram_increment, 1);
  EXPECT_EQ(ppu->oam_history_last_line, -1);
}

TEST_F(PpuPorts, RollbackResidueLayoutAndFlags) {
  ppu->oam_address = 0x42;
  ppu->oam_high_table = 1;
  ppu->oam_low_latch = 0x99;
  ppu->oam_history_last_line = 17;
  ppu->oam_prev_x[1] = -5;
  ppu->oam_signature[2] = 0x01020304;
  ppu->oam_valid[15] = 0x80;
  ppu->oam_motion[127] = 4;
  PpuRbResidue r;
  ppu_rb_residue_get(ppu, &r);
  EXPECT_EQ(r.bytes[0], 0x42);
  EXPECT_EQ(r.bytes[1], 1);
  EXPECT_EQ(r.bytes[3], 0x99);
  EXPECT_EQ(r.bytes[4], 17);
  // prev x is stored as a little-endian 16-bit value, so -5 (0xFFFB) gives 0xFB first.
  EXPECT_EQ(r.bytes[8], 0xFB);  // prev x of sprite 1, low byte
  EXPECT_EQ(r.bytes[262], 0);   // reserved
  // Signatures are 4 bytes each from offset 264, so sprite 2's starts at 272, low byte 0x04 first.
  EXPECT_EQ(r.bytes[264 + 8], 0x04);
  EXPECT_EQ(r.bytes[776 + 15], 0x80);
  EXPECT_EQ(r.bytes[792 + 127], 4);

  // Nonzero flag bytes, 7 and 9 here, load as 1.
  r.bytes[1] = 7;
  r.bytes[2] = 9;
  Ppu *other = ppu_init();
  ppu_rb_residue_set(other, &r);
  EXPECT_EQ(other->oam_high_table, 1);
  EXPECT_EQ(other->oam_second_access, 1);
  EXPECT_EQ(other->oam_history_last_line, 17);
  EXPECT_EQ(other->oam_prev_x[1], -5);
  ppu_rb_residue_set(other, nullptr);  // ignored
  ppu_free(other);

  PpuResetWidescreenOamHistory(ppu);
  EXPECT_EQ(ppu->oam_history_last_line, -1);
  // The history reset also clears the motion bytes.
  EXPECT_EQ(ppu->oam_motion[127], 0);
}

TEST_F(PpuPorts, WriteLogSkipsDataPortsAndCollectsTheFrameWindow) {
  // The global frame counter is saved so it can be put back at the end.
  const uint32_t saved_frame = snes_frame_counter;
  ppu_wlog_clear();
  snes_frame_counter = 5;
  ppu_wlog_set_line(230, 5);  // vertical blank before frame 6
  w(0x2C, 0x11);
  w(0x18, 0x22);  // data port: not logged
  snes_frame_counter = 6;
  w(0x2E, 0x55);  // the line belongs to frame 5: logged as line 0 of frame 6
  ppu_wlog_set_line(50, 6);
  w(0x2D, 0x33);
  ppu_wlog_note_reg(0x420C, 0x44);

  PpuWlogEntry items[8];
  int truncated = -1;
  // The four writes of frame 6's window come back in logged order. The $2118 data write is absent,
  // and the CPU note comes last with its source.
  int n = ppu_wlog_collect(6, items, 8, &truncated);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(truncated, 0);
  EXPECT_EQ(items[0].address, 0x212C);
  EXPECT_EQ(items[0].line, -1);
  EXPECT_EQ(items[0].frame, 6u);
  EXPECT_EQ(items[1].address, 0x212E);
  EXPECT_EQ(items[1].line, 0);
  EXPECT_EQ(items[2].address, 0x212D);
  EXPECT_EQ(items[2].line, 50);
  EXPECT_EQ(items[3].address, 0x420C);
  EXPECT_EQ(items[3].source, kPpuSrcCpu);

  n = ppu_wlog_collect(5, items, 8, nullptr);
  EXPECT_EQ(n, 0);  // frame 5 logged only vertical-blank writes, which belong to frame 6
  // A capacity of 0 yields nothing, and a capacity of 2 clips the four entries to two.
  EXPECT_EQ(ppu_wlog_collect(6, items, 0, nullptr), 0);
  EXPECT_EQ(ppu_wlog_collect(6, items, 2, nullptr), 2);

  int line = -1;
  uint32_t f = 9;
  EXPECT_EQ(ppu_wlog_position(&f, &line), 50);
  EXPECT_EQ(line, 50);
  EXPECT_EQ(f, 6u);
  EXPECT_EQ(ppu_wlog_position(nullptr, nullptr), 6);

  // A wrapped ring reports truncation when its oldest entry is not older
  // than the window's start (the previous frame's vertical blank): inside
  // the window, or from a later frame, whose window was lost whole.
  struct Case {
    uint32_t logged_frame;
    int logged_line;
    uint32_t asked;
    int truncated;
  } cases[] = {
      {6, 50, 6, 1},  {6, 50, 7, 0},  {6, 50, 8, 0},  {6, 230, 7, 1},
      {6, 50, 5, 1},  {6, 50, 3, 1},  {0, 50, 0xFFFFFFFFu, 1}, {0xFFFFFFFFu, 50, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "logged " << c.logged_frame << ":" << c.logged_line << ", asked " << c.asked);
    ppu_wlog_clear();
    snes_frame_counter = c.logged_frame;
    ppu_wlog_set_line(c.logged_line, c.logged_frame);
    // kPpuWlogEntries + 10 writes wrap the ring, so its oldest entry is overwritten.
    for (int i = 0; i < kPpuWlogEntries + 10; i++) w(0x2C, 1);
    truncated = -1;
    ppu_wlog_collect(c.asked, items, 8, &truncated);
    EXPECT_EQ(truncated, c.truncated);
  }
  // The global frame counter is put back for later tests.
  snes_frame_counter = saved_frame;
}
