// DMA and HDMA inside the whole console model: register writes through the
// system bus reach VRAM, CGRAM and WRAM; HDMA runs with the beam; an S-DD1
// cartridge feeds DMA and main-CPU reads from its decompressor.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/sdd1.h"
#include "runtime/snes/snes_bus.h"
#include "sdd1_reference.h"

namespace {

using core_test::Machine;

struct DmaMachine : testing::Test {
  Machine m;

  void load(std::vector<uint8_t> img) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
    testing::internal::GetCapturedStdout();
    snes_reset(m.snes, true);
  }
  void load_plain() { load(core_test::make_image(0x8000, 0x7FC0, core_test::Header{})); }

  void w(uint32_t a24, uint8_t v) { snes_write(m.snes, a24, v); }
  void channel(int ch, uint8_t ctrl, uint8_t b, uint32_t a24, uint16_t size) {
    uint32_t base = 0x4300 + ch * 0x10;
    w(base + 0, ctrl);
    w(base + 1, b);
    w(base + 2, a24 & 0xFF);
    w(base + 3, (a24 >> 8) & 0xFF);
    w(base + 4, (a24 >> 16) & 0xFF);
    w(base + 5, size & 0xFF);
    w(base + 6, size >> 8);
  }
};

TEST_F(DmaMachine, GeneralDmaFillsVramCgramAndWram) {
  load_plain();
  for (int i = 0; i < 16; i++) g_ram[0x2000 + i] = (uint8_t)(0xA0 + i);

  w(0x2115, 0x80);  // VRAM address steps after the high byte
  w(0x2116, 0x00);
  w(0x2117, 0x10);
  channel(0, 0x01, 0x18, 0x7E2000, 8);
  w(0x2121, 0x10);
  channel(1, 0x02, 0x22, 0x7E2008, 4);  // mode 2 writes the CGRAM port twice
  w(0x2181, 0x00);
  w(0x2182, 0x40);
  w(0x2183, 0x00);
  channel(2, 0x08, 0x80, 0x7E200C, 3);  // fixed source into the WRAM port
  w(0x420B, 0x07);

  EXPECT_EQ(0xA1A0, g_ppu->vram[0x1000]);
  EXPECT_EQ(0xA3A2, g_ppu->vram[0x1001]);
  EXPECT_EQ(0xA7A6, g_ppu->vram[0x1003]);
  EXPECT_EQ(0x1004, g_ppu->vram_address);
  EXPECT_EQ(0xA9A8, g_ppu->cgram[0x10]);
  EXPECT_EQ(0xABAA, g_ppu->cgram[0x11]);
  EXPECT_EQ(0xAC, g_ram[0x4000]);
  EXPECT_EQ(0xAC, g_ram[0x4002]);
  EXPECT_EQ(0x4003u, m.snes->wram_port);
  EXPECT_EQ(0, snes_read(m.snes, 0x004305));  // byte counts ran out
}

TEST_F(DmaMachine, BToAReadsVramBackIntoWram) {
  load_plain();
  w(0x2115, 0x80);
  w(0x2116, 0x20);
  w(0x2117, 0x00);
  w(0x2118, 0x11);
  w(0x2119, 0x22);
  w(0x2118, 0x33);
  w(0x2119, 0x44);
  // The same reads made by the CPU give the bytes the DMA must store.
  w(0x2116, 0x20);
  w(0x2117, 0x00);
  uint8_t expect[4];
  for (int i = 0; i < 4; i++) expect[i] = snes_read(m.snes, 0x002139 + (i & 1));
  w(0x2116, 0x20);
  w(0x2117, 0x00);
  channel(3, 0x81, 0x39, 0x7E0300, 4);
  w(0x420B, 0x08);
  EXPECT_EQ(0x11, g_ram[0x300]);
  EXPECT_EQ(0x22, g_ram[0x301]);
  EXPECT_EQ(0, memcmp(g_ram + 0x300, expect, 4));
}

TEST_F(DmaMachine, HdmaRunsWithTheBeamIntoTheWramPort) {
  load_plain();
  const uint8_t table[] = {0x83, 0x51, 0x52, 0x53, 0x00};
  memcpy(g_ram + 0x1000, table, sizeof table);
  w(0x2181, 0x00);
  w(0x2182, 0x50);
  w(0x2183, 0x00);
  channel(4, 0x00, 0x80, 0x7E1000, 0);
  m.at(0, 0);
  w(0x420C, 0x10);  // enabled at the top of the frame: loads on line 0
  snes_advance_master_cycles(m.snes, 1364 * 262);
  snes_advance_master_cycles(m.snes, 1364 * 262);
  const uint8_t expect[] = {0x51, 0x52, 0x53, 0x51, 0x52, 0x53, 0x00};
  EXPECT_EQ(0, memcmp(g_ram + 0x5000, expect, sizeof expect));
}

struct Sdd1Machine : DmaMachine {
  static constexpr uint32_t kStreamOffset = 0x028000;
  static constexpr uint32_t kStreamAddr = 0xC28000;
  std::vector<uint8_t> img;

  void SetUp() override {
    core_test::Header h;
    h.title = "STAR OCEAN";
    img = core_test::make_image(0x200000, 0x7FC0, h);
    std::mt19937 rng(5);
    for (uint32_t i = 0; i < 0x20000; i++) img[kStreamOffset + i] = (uint8_t)rng();
    img[kStreamOffset] = 0x94;  // four bitplanes, selector $10
    load(img);
    ASSERT_EQ(kCartSdd1, m.snes->cart->type);
  }
  std::vector<uint8_t> reference(size_t n) {
    std::vector<uint8_t> in(img.begin() + kStreamOffset, img.end());
    return sdd1_ref::ReferenceDecoder(in).decode(n);
  }
};

TEST_F(Sdd1Machine, DmaFromTheBoardDeliversTheDecodedStream) {
  w(0x4800, 0x02);
  w(0x4801, 0x02);
  w(0x2181, 0x00);
  w(0x2182, 0x60);
  w(0x2183, 0x00);
  channel(1, 0x00, 0x80, kStreamAddr, 512);
  w(0x420B, 0x02);
  std::vector<uint8_t> expect = reference(512);
  EXPECT_EQ(0, memcmp(g_ram + 0x6000, expect.data(), expect.size()));
  EXPECT_EQ(0, snes_read(m.snes, 0x004801));
}

// Compiled code and the interpreter write the channel registers through the
// guest bus, not the system bus; the board's register copy must see them too,
// or a main-CPU read of the armed source never matches and returns plain ROM.
TEST_F(Sdd1Machine, ChannelSetUpThroughTheGuestBusArmsTheCpuStream) {
  const uint16_t base = 0x4320;
  const uint8_t regs[] = {0x00, 0x18, kStreamAddr & 0xFF, (kStreamAddr >> 8) & 0xFF,
                          (kStreamAddr >> 16) & 0xFF, 40, 0};
  for (int i = 0; i < 7; i++) WriteReg((uint16_t)(base + i), regs[i]);
  WriteReg(0x4800, 0x04);
  WriteReg(0x4801, 0x04);
  std::vector<uint8_t> expect = reference(40);
  for (int i = 0; i < 40; i++) EXPECT_EQ(expect[i], snes_read(m.snes, kStreamAddr)) << i;
  EXPECT_EQ(img[kStreamOffset], snes_read(m.snes, kStreamAddr));
}

TEST_F(Sdd1Machine, CpuReadsReturnTheStreamThenTheRom) {
  channel(0, 0x00, 0x18, kStreamAddr, 40);
  w(0x4800, 0x01);
  w(0x4801, 0x01);
  std::vector<uint8_t> expect = reference(40);
  for (int i = 0; i < 40; i++) EXPECT_EQ(expect[i], snes_read(m.snes, kStreamAddr)) << i;
  EXPECT_EQ(img[kStreamOffset], snes_read(m.snes, kStreamAddr));
  EXPECT_EQ(img[kStreamOffset + 1], snes_read(m.snes, kStreamAddr + 1));
}

TEST_F(Sdd1Machine, RegistersAndBankMappingThroughTheSystemBus) {
  EXPECT_EQ(0x00, snes_read(m.snes, 0x004804));
  EXPECT_EQ(0x03, snes_read(m.snes, 0x804807));
  EXPECT_EQ(img[0x008000], snes_read(m.snes, 0xC08000));
  w(0x804804, 0x01);  // the register window answers in banks $80-$BF too
  EXPECT_EQ(0x01, snes_read(m.snes, 0x004804));
  EXPECT_EQ(img[0x108000], snes_read(m.snes, 0xC08000));
  EXPECT_EQ(img[0x100123], snes_read(m.snes, 0xC00123));  // banks $C0+ map their low halves too

  EXPECT_EQ(img[0x109000], snes_read(m.snes, 0x219000));
  w(0x4805, 0x81);  // bit 7 folds banks $20-$3F onto the first megabyte
  EXPECT_EQ(img[0x009000], snes_read(m.snes, 0x219000));
  EXPECT_EQ(img[0x109000], snes_read(m.snes, 0xA19000));  // banks $A0-$BF follow $4807
  w(0x4807, 0x83);
  EXPECT_EQ(img[0x009000], snes_read(m.snes, 0xA19000));
}

}  // namespace
