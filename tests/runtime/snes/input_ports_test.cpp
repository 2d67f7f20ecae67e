// Controller ports: serial reads after a strobe, multitaps on either port,
// the automatic read and the joypad registers.
#include <gtest/gtest.h>

#include <cstdint>

#include "core_machine.h"
#include "runtime/snes/input_ports.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"

using core_test::Machine;

namespace {

void strobe(Snes *s) {
  snes_writeReg(s, 0x4016, 1);
  snes_writeReg(s, 0x4016, 0);
}

TEST(Joypad, SerialReadGivesTwelveButtonsThenZerosThenOnes) {
  Machine m;
  Snes *s = m.snes;
  const PadState pad = kPadB | kPadStart | kPadLeft | kPadA | kPadR;
  s->pad_current[0] = pad | 0xF000;  // bits above the 12 never reach the shift register
  s->pad_current[1] = kPadY;
  strobe(s);
  for (int i = 0; i < 16; i++) EXPECT_EQ(snes_readReg(s, 0x4016), (pad >> i) & 1) << "bit " << i;
  for (int i = 0; i < 3; i++) EXPECT_EQ(snes_readReg(s, 0x4016), 1);
  EXPECT_EQ(s->serial_index[0], 16);
  EXPECT_EQ(s->pad_latched[0], pad);
  // Port 2 keeps its own position.
  EXPECT_EQ(snes_readReg(s, 0x4017), 0);
  EXPECT_EQ(snes_readReg(s, 0x4017), 1);
  EXPECT_EQ(s->serial_index[1], 2);

  // The latch holds what was pressed at the strobe.
  strobe(s);
  s->pad_current[0] = 0;
  EXPECT_EQ(snes_readReg(s, 0x4016), 1);
}

TEST(Joypad, StrobeHeldReadsTheLiveBButton) {
  Machine m;
  Snes *s = m.snes;
  snes_writeReg(s, 0x4016, 1);
  s->pad_current[0] = kPadB;
  EXPECT_EQ(snes_readReg(s, 0x4016), 1);
  s->pad_current[0] = kPadY;
  EXPECT_EQ(snes_readReg(s, 0x4016), 0);
  EXPECT_EQ(g_jp.bit_counters[0], 0);
  EXPECT_EQ(s->serial_index[0], 0);
  // The falling edge latches once more.
  s->pad_current[0] = kPadA;
  snes_writeReg(s, 0x4016, 0);
  EXPECT_EQ(g_jp.latched[0], kPadA);
}

TEST(Joypad, MultitapOnPort2) {
  Machine m;
  Snes *s = m.snes;
  joypad_set_multitap(1, true);
  EXPECT_EQ(joypad_player_count(), 5);
  for (int p = 0; p < 5; p++) EXPECT_TRUE(joypad_get_connected(p)) << p;
  EXPECT_FALSE(joypad_get_connected(5));
  joypad_set_pad(1, kPadB | kPadX);
  joypad_set_pad(2, kPadY | kPadR);
  joypad_set_pad(3, kPadStart);
  joypad_set_pad(4, kPadSelect);
  joypad_set_connected(2, false);
  snes_writeReg(s, 0x4201, 0x80);  // port 2 select line high: pads 1 and 2
  strobe(s);
  for (int i = 0; i < 16; i++) {
    uint8_t v = snes_readReg(s, 0x4017);
    EXPECT_EQ(v & 1, ((kPadB | kPadX) >> i) & 1) << i;
    EXPECT_EQ((v >> 1) & 1, ((kPadY | kPadR) >> i) & 1) << i;
  }
  EXPECT_EQ(snes_readReg(s, 0x4017), 0x01);  // connected flags: pad 1 yes, pad 2 no
  EXPECT_EQ(snes_readReg(s, 0x4017), 0x03);
  // The other select line has its own counter: pads 3 and 4 from the start.
  snes_writeReg(s, 0x4201, 0x00);
  uint8_t first = snes_readReg(s, 0x4017);
  EXPECT_EQ(first, 0x00);  // B of pad 3 and of pad 4
  for (int i = 1; i < 4; i++) snes_readReg(s, 0x4017);
  EXPECT_EQ(snes_readReg(s, 0x4017), 0x00);  // bit 4 (Up)
  EXPECT_EQ(s->serial_index[1], 0);  // multitap reads leave it alone

  // Port 1 without a tap still reads pad 0; pad numbering is unchanged.
  joypad_set_pad(0, kPadB);
  strobe(s);
  EXPECT_EQ(snes_readReg(s, 0x4016), 1);

  joypad_set_multitap(1, false);
  EXPECT_EQ(joypad_player_count(), 2);
  EXPECT_TRUE(joypad_get_connected(4));  // switching off leaves the flags
}

TEST(Joypad, MultitapOnPort1StrobeAndPadNumbering) {
  Machine m;
  Snes *s = m.snes;
  joypad_set_multitap(0, true);
  snes_writeReg(s, 0x4016, 1);
  EXPECT_EQ(snes_readReg(s, 0x4016), 2);
  EXPECT_EQ(snes_readReg(s, 0x4016), 2);
  // Port 2 now carries pad 4, read from the pad words (not pad_current).
  joypad_set_pad(4, kPadB);
  s->pad_current[1] = 0;
  EXPECT_EQ(snes_readReg(s, 0x4017), 1);
  snes_writeReg(s, 0x4016, 0);
  joypad_set_multitap(1, true);
  EXPECT_EQ(joypad_player_count(), 8);
  for (int p = 0; p < 8; p++) EXPECT_TRUE(joypad_get_connected(p));
}

TEST(Joypad, AutoReadRegisters) {
  Machine m;
  Snes *s = m.snes;
  // Without taps the registers follow the live pads, even after the read.
  s->pad_current[0] = kPadB;
  s->pad_current[1] = kPadR;
  joypad_auto_read(s);
  EXPECT_EQ(snes_readReg(s, 0x4218) | snes_readReg(s, 0x4219) << 8, 0x8000);
  s->pad_current[0] = kPadA;
  EXPECT_EQ(snes_readReg(s, 0x4218) | snes_readReg(s, 0x4219) << 8, 0x0080);
  EXPECT_EQ(snes_readReg(s, 0x421A) | snes_readReg(s, 0x421B) << 8, 0x0010);
  EXPECT_EQ(snes_readReg(s, 0x421C), 0);
  EXPECT_EQ(snes_readReg(s, 0x421F), 0);
  EXPECT_EQ(g_jp.bit_counters[0], 16);
  EXPECT_EQ(snes_readReg(s, 0x4016), 1);  // the serial read sees a finished shift

  // With taps the registers hold what the read left, selected by WRIO.
  Machine t;
  Snes *u = t.snes;
  joypad_set_multitap(0, true);
  joypad_set_multitap(1, true);
  EXPECT_EQ(snes_readReg(u, 0x4218), 0);  // nothing read yet
  for (int p = 0; p < 8; p++) joypad_set_pad(p, (PadState)(1 << p));
  snes_writeReg(u, 0x4201, 0x40);  // port 1 line high, port 2 line low
  joypad_auto_read(u);
  auto word = [&](uint16_t a) { return snes_readReg(u, a) | snes_readReg(u, (uint16_t)(a + 1)) << 8; };
  EXPECT_EQ(word(0x4218), SwapInputBits(1 << 0));  // JOY1 = pad 0
  EXPECT_EQ(word(0x421C), SwapInputBits(1 << 1));  // JOY3 = pad 1
  EXPECT_EQ(word(0x421A), SwapInputBits(1 << 6));  // JOY2 = pad 4 + 2
  EXPECT_EQ(word(0x421E), SwapInputBits(1 << 7));  // JOY4 = pad 4 + 3
  EXPECT_EQ(g_jp.bit_counters[0], 16);
  EXPECT_EQ(g_jp.bit_counters[3], 16);
  EXPECT_EQ(u->serial_index[0], 16);
  EXPECT_EQ(u->serial_index[1], 16);
  // A later change of the pads does not reach the registers.
  joypad_set_pad(0, 0);
  EXPECT_EQ(word(0x4218), SwapInputBits(1 << 0));
}

TEST(Joypad, PadWordsAndBounds) {
  Machine m;
  joypad_set_pad(3, 0xFFFF);
  EXPECT_EQ(joypad_get_pad(3), 0x0FFF);
  PadState before[8];
  for (int p = 0; p < 8; p++) before[p] = joypad_get_pad(p);
  joypad_set_pad(8, 0x0123);
  joypad_set_pad(-1, 0x0123);
  for (int p = 0; p < 8; p++) EXPECT_EQ(joypad_get_pad(p), before[p]);
  EXPECT_EQ(joypad_get_pad(8), 0);
  joypad_set_connected(9, true);
  EXPECT_FALSE(joypad_get_connected(9));
  EXPECT_FALSE(joypad_get_multitap(2));
  EXPECT_EQ(joypad_read_port(m.snes, 2), 1);
  EXPECT_EQ(joypad_read_port(nullptr, 0), 1);
  EXPECT_EQ(joypad_auto_read_reg_addr(m.snes, 0x4220), 0);
  EXPECT_EQ(joypad_auto_read_reg(0x0001, 1), 0x80);
  EXPECT_EQ(joypad_auto_read_reg(0x0001, 0), 0x00);
  size_t size = 0;
  EXPECT_EQ(joypad_state_blob(&size), (void *)&g_jp);
  EXPECT_EQ(size, 58u);

  // A reset keeps the taps and reconnects the players they give.
  joypad_set_multitap(0, true);
  joypad_set_connected(3, false);
  joypad_reset_state();
  EXPECT_TRUE(joypad_get_multitap(0));
  EXPECT_TRUE(joypad_get_connected(3));
  EXPECT_EQ(joypad_get_pad(3), 0);
}

}  // namespace
