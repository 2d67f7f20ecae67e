// The system bus and the CPU's own registers: status reads that clear,
// multiply and divide, the WRAM port, IRQ position writes and general DMA
// timing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"

using core_test::Machine;

namespace {

TEST(SnesRegs, NmiAndIrqStatusReadsClear) {
  Machine m;
  Snes *s = m.snes;
  EXPECT_EQ(snes_readReg(s, 0x4210), 0x02);
  m.at(224, 1363);
  snes_advance_beam(s, 1, true);  // into vertical blank
  EXPECT_EQ(snes_readReg(s, 0x4210), 0x82);
  EXPECT_EQ(snes_readReg(s, 0x4210), 0x02);
  s->in_nmi = 1;  // raised by a frame driver that delivered the NMI
  EXPECT_EQ(snes_readReg(s, 0x4210), 0x82);
  EXPECT_EQ(s->in_nmi, 0);
  EXPECT_EQ(snes_readReg(s, 0x4210), 0x02);

  s->irq_flag = 1;
  EXPECT_EQ(snes_readReg(s, 0x4211), 0x80);
  EXPECT_EQ(snes_readReg(s, 0x4211), 0x00);

  // Writing $4200 with both IRQ enables clear drops a pending IRQ; with one
  // left on it stays.
  s->irq_flag = 1;
  snes_writeReg(s, 0x4200, 0x10);
  EXPECT_EQ(s->irq_flag, 1);
  snes_writeReg(s, 0x4200, 0x81);
  EXPECT_EQ(s->irq_flag, 0);
  EXPECT_EQ(s->nmi_enabled, 1);
  EXPECT_EQ(s->auto_joy_enabled, 1);
  EXPECT_EQ(s->h_irq_enabled, 0);
}

TEST(SnesRegs, ResetClearsTheLastHdmaen) {
  Machine m;
  snes_writeReg(m.snes, 0x420C, 0x07);
  EXPECT_EQ(g_corvane_last_hdmaen, 0x07);
  EXPECT_EQ(m.snes->dma->channels[2].hdma_active, 1);
  snes_reset(m.snes, true);
  EXPECT_EQ(g_corvane_last_hdmaen, 0);
  EXPECT_EQ(m.snes->dma->channels[2].hdma_active, 0);
}

TEST(SnesRegs, HvbjoyShowsBeamAndAutoRead) {
  Machine m;
  Snes *s = m.snes;
  m.at(10, 900);
  uint8_t v = snes_readReg(s, 0x4212);  // moves the beam 64 clocks first
  EXPECT_EQ(s->h_pos, 964);
  EXPECT_EQ(v, 0x00);
  v = snes_readReg(s, 0x4212);
  EXPECT_EQ(v, 0x40);  // past the HDMA point of the line
  m.at(230, 0);
  s->auto_joy_timer = 100;
  v = snes_readReg(s, 0x4212);
  EXPECT_EQ(v, 0x81);
  EXPECT_EQ(s->auto_joy_timer, 36);
}

TEST(SnesRegs, MultiplyAndDivide) {
  Machine m;
  Snes *s = m.snes;
  auto product = [&] { return snes_readReg(s, 0x4216) | snes_readReg(s, 0x4217) << 8; };
  auto quotient = [&] { return snes_readReg(s, 0x4214) | snes_readReg(s, 0x4215) << 8; };
  snes_writeReg(s, 0x4203, 7);  // multiplicand $FF after reset
  EXPECT_EQ(product(), 0xFF * 7);

  struct Mul {
    uint8_t a, b;
  };
  for (Mul c : {Mul{12, 13}, Mul{255, 255}, Mul{0, 200}, Mul{1, 1}}) {
    snes_writeReg(s, 0x4202, c.a);
    snes_writeReg(s, 0x4203, c.b);
    EXPECT_EQ(product(), c.a * c.b);
  }
  struct Div {
    uint16_t dividend;
    uint8_t divisor;
    int q, r;
  };
  for (Div c : {Div{1000, 7, 142, 6}, Div{0xFFFF, 1, 0xFFFF, 0}, Div{5, 200, 0, 5}, Div{0x1234, 0, 0xFFFF, 0x1234}}) {
    snes_writeReg(s, 0x4204, (uint8_t)c.dividend);
    snes_writeReg(s, 0x4205, (uint8_t)(c.dividend >> 8));
    snes_writeReg(s, 0x4206, c.divisor);
    EXPECT_EQ(quotient(), c.q) << c.dividend << "/" << (int)c.divisor;
    EXPECT_EQ(product(), c.r) << c.dividend << "%" << (int)c.divisor;
  }
}

// The unit keeps one result register for the product and the remainder, and
// answers at once: each row is a run of writes from power-on followed by the
// reads, made through the guest bus as the CPU's next instruction would.
TEST(SnesRegs, MultiplyAndDivideShareTheResultAndAnswerAtOnce) {
  struct Write {
    uint16_t reg;
    uint8_t value;
  };
  struct Case {
    const char *what;
    std::vector<Write> writes;
    uint16_t quotient, product_or_remainder;
  };
  const Case cases[] = {
      {"power-on values", {}, 0x0101, 0xFE01},
      {"multiplicand alone changes nothing", {{0x4202, 3}}, 0x0101, 0xFE01},
      {"dividend alone changes nothing", {{0x4204, 9}, {0x4205, 0}}, 0x0101, 0xFE01},
      {"multiply keeps the last quotient", {{0x4202, 3}, {0x4203, 5}}, 0x0101, 15},
      {"multiplicand kept for the next multiply", {{0x4202, 3}, {0x4203, 5}, {0x4203, 6}}, 0x0101, 18},
      {"divide overwrites the product with the remainder",
       {{0x4202, 3}, {0x4203, 5}, {0x4204, 100}, {0x4205, 0}, {0x4206, 7}}, 14, 2},
      {"multiply overwrites the remainder",
       {{0x4204, 100}, {0x4205, 0}, {0x4206, 7}, {0x4202, 2}, {0x4203, 2}}, 14, 4},
      {"dividend kept for the next divide", {{0x4204, 100}, {0x4205, 0}, {0x4206, 7}, {0x4206, 10}}, 10, 0},
      {"divide by zero", {{0x4204, 0x34}, {0x4205, 0x12}, {0x4206, 0}}, 0xFFFF, 0x1234},
      {"largest product", {{0x4202, 0xFF}, {0x4203, 0xFF}}, 0x0101, 0xFE01},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    for (const Write &w : c.writes) cpu_write8(&g_cpu, 0x00, w.reg, w.value);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4214) | cpu_read8(&g_cpu, 0x00, 0x4215) << 8, c.quotient);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x80, 0x4216) | cpu_read8(&g_cpu, 0x80, 0x4217) << 8, c.product_or_remainder);
  }
}

TEST(SnesRegs, IrqPositionAndVtimeBehind) {
  Machine m;
  Snes *s = m.snes;
  snes_writeReg(s, 0x4207, 0x34);
  snes_writeReg(s, 0x4208, 0x03);  // only bit 0 counts
  EXPECT_EQ(s->htime, 0x134);
  snes_writeReg(s, 0x420A, 0x00);
  snes_writeReg(s, 0x4209, 0x50);
  EXPECT_EQ(s->vtime, 0x50);
  EXPECT_EQ(s->vtime_behind_count, 0u);  // V-IRQ off

  snes_writeReg(s, 0x4200, 0x20);
  m.at(100, 0);
  snes_writeReg(s, 0x4209, 0x40);  // line 64 already passed
  EXPECT_EQ(s->vtime_behind_count, 1u);
  EXPECT_EQ(s->vtime_behind_value, 0x40);
  EXPECT_EQ(s->vtime_behind_line, 100);
  snes_writeReg(s, 0x4209, 0x70);  // still ahead
  m.at(230, 0);
  snes_writeReg(s, 0x4209, 0x10);  // in vertical blank: not counted
  EXPECT_EQ(s->vtime_behind_count, 1u);
}

TEST(SnesRegs, WrioFallingEdgeLatchesCountersOnce) {
  Machine m;
  Snes *s = m.snes;
  ASSERT_NE(g_ppu, nullptr);
  m.at(50, 400);
  snes_writeReg(s, 0x4201, 0x80);
  g_ppu->counters_latched = 0;
  snes_writeReg(s, 0x4201, 0x00);
  EXPECT_EQ(g_ppu->counters_latched, 1);
  g_ppu->counters_latched = 0;
  snes_writeReg(s, 0x4201, 0x00);
  EXPECT_EQ(g_ppu->counters_latched, 0);
  snes_writeReg(s, 0x4201, 0xC0);
  EXPECT_EQ(snes_readReg(s, 0x4213), 0xC0);
}

TEST(SnesBus, WramPort) {
  Machine m;
  Snes *s = m.snes;
  snes_writeBBus(s, 0x81, 0xFE);
  snes_writeBBus(s, 0x82, 0xFF);
  snes_writeBBus(s, 0x83, 0x83);  // only bit 0 reaches bit 16
  EXPECT_EQ(s->wram_port, 0x1FFFEu);
  snes_writeBBus(s, 0x80, 0x11);
  snes_writeBBus(s, 0x80, 0x22);
  snes_writeBBus(s, 0x80, 0x33);  // wraps to 0
  EXPECT_EQ(g_ram[0x1FFFE], 0x11);
  EXPECT_EQ(g_ram[0x1FFFF], 0x22);
  EXPECT_EQ(g_ram[0x00000], 0x33);
  EXPECT_EQ(s->wram_port, 1u);

  snes_writeBBus(s, 0x81, 0xFF);
  snes_writeBBus(s, 0x82, 0xFF);
  snes_writeBBus(s, 0x83, 0x01);
  EXPECT_EQ(snes_readBBus(s, 0x80), 0x22);
  EXPECT_EQ(s->wram_port, 0u);
  EXPECT_EQ(snes_read(s, 0x002180), 0x33);  // the same port through the A bus
  EXPECT_EQ(s->wram_port, 1u);
  for (uint8_t b : {0x81, 0x82, 0x83, 0xA0, 0xFF}) EXPECT_EQ(snes_readBBus(s, b), 0) << (int)b;
  EXPECT_EQ(snes_read(s, 0x802183), 0);
}

TEST(SnesBus, WramDecodeAndWriteHooks) {
  Machine m;
  Snes *s = m.snes;
  static std::vector<std::pair<uint32_t, std::string>> seen;
  seen.clear();
  snes_set_wram_write_log_hook([](uint32_t off, uint8_t, const char *tag) { seen.push_back({off, tag}); });
  snes_write(s, 0x7E1234, 1);
  snes_write(s, 0x7F0002, 2);
  snes_write(s, 0x801FFF, 3);  // low mirror
  snes_write(s, 0x402000, 4);  // bank with bit 6 set: cartridge, not the mirror
  snes_writeBBus(s, 0x80, 5);
  snes_set_wram_write_log_hook(nullptr);
  EXPECT_EQ(g_ram[0x1234], 1);
  EXPECT_EQ(g_ram[0x10002], 2);
  EXPECT_EQ(g_ram[0x1FFF], 3);
  EXPECT_EQ(g_ram[0x0000], 5);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::make_pair(0x1234u, std::string("snes_write")));
  EXPECT_EQ(seen[1], std::make_pair(0x10002u, std::string("snes_write")));
  EXPECT_EQ(seen[2], std::make_pair(0x1FFFu, std::string("snes_write_mirror")));
  EXPECT_EQ(seen[3], std::make_pair(0x0000u, std::string("wmdata")));
  EXPECT_EQ(snes_read(s, 0x001FFF), 3);
  EXPECT_EQ(snes_read(s, 0x7F0002), 2);
}

TEST(SnesBus, GeneralDmaChargesItsDuration) {
  Machine m;
  Snes *s = m.snes;
  auto set_size = [&](int ch, uint16_t n) {
    snes_write(s, 0x004305 + ch * 16, (uint8_t)n);
    snes_write(s, 0x004306 + ch * 16, (uint8_t)(n >> 8));
  };
  // Without an HDMA event in the run: 12, then 8 a channel and 8 a byte.
  auto clocks = [&](uint8_t mask) {
    DmaGeneralPlan plan;
    dma_plan_general(s->dma, mask, UINT32_MAX, &plan);
    return plan.clocks;
  };
  set_size(0, 0);
  EXPECT_EQ(clocks(0x01), 12u + 524296);
  set_size(0, 2);
  set_size(1, 2);
  EXPECT_EQ(clocks(0x03), 60u);
  EXPECT_EQ(clocks(0x00), 12u);

  // WRAM to the WRAM port is what a test can watch without a picture unit.
  for (int ch = 0; ch < 2; ch++) {
    snes_write(s, 0x004300 + ch * 16, 0x00);  // A to B, one register
    snes_write(s, 0x004301 + ch * 16, 0x80);  // WMDATA
    snes_write(s, 0x004302 + ch * 16, (uint8_t)(0x10 + ch * 2));
    snes_write(s, 0x004303 + ch * 16, 0x00);
    snes_write(s, 0x004304 + ch * 16, 0x7F);
  }
  g_ram[0x10010] = 0xA1;
  g_ram[0x10011] = 0xA2;
  g_ram[0x10012] = 0xA3;
  g_ram[0x10013] = 0xA4;
  snes_writeBBus(s, 0x81, 0x00);
  snes_writeBBus(s, 0x82, 0x05);
  snes_writeBBus(s, 0x83, 0x00);
  m.at(20, 0);
  uint64_t before = s->master_clock;
  snes_writeReg(s, 0x420B, 0x03);
  EXPECT_EQ(s->master_clock - before, 60u);
  EXPECT_EQ(s->h_pos, 60);
  EXPECT_EQ(g_ram[0x500], 0xA1);
  EXPECT_EQ(g_ram[0x503], 0xA4);

  // A charge hook takes over the clock.
  static uint64_t charged;
  charged = 0;
  snes_set_master_clock_charge_hook([](Snes *, uint64_t clocks) { charged = clocks; });
  set_size(0, 1);
  before = s->master_clock;
  snes_writeReg(s, 0x420B, 0x01);
  EXPECT_EQ(charged, 12u + 16);
  EXPECT_EQ(s->master_clock, before);
  snes_set_master_clock_charge_hook(nullptr);

  // An IRQ point inside the transfer stops the clock just past it.
  set_size(0, 100);
  s->h_irq_enabled = 1;
  s->htime = 100;  // clock 400
  m.at(21, 0);
  before = s->master_clock;
  snes_writeReg(s, 0x420B, 0x01);
  EXPECT_EQ(s->master_clock - before, 401u);
  EXPECT_TRUE(s->irq_flag);
}

}  // namespace
