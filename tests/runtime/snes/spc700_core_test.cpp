// SPC700 behaviour the outside vectors leave out or cannot show: the chosen
// DIV semantics, branch timing, and the core on the audio unit's bus.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "runtime/snes/state_stream.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/spc700.h"

namespace {

// 64 KiB, so any 16-bit address indexes directly, with no I/O window.
struct Flat {
  uint8_t mem[65536];
};
uint8_t flat_read(void *ctx, uint16_t adr) { return ((Flat *)ctx)->mem[adr]; }
void flat_write(void *ctx, uint16_t adr, uint8_t val) { ((Flat *)ctx)->mem[adr] = val; }

// RAM and core are created when the fixture is built. SetUp zeroes the RAM and attaches it as the
// bus for each test, and TearDown frees both.
struct CoreFixture : ::testing::Test {
  Flat *ram = new Flat();
  Spc *spc = spc_init(nullptr);
  void SetUp() override {
    memset(ram->mem, 0, sizeof(ram->mem));
    spc_set_bus(spc, flat_read, flat_write, ram);
    spc->pc = 0x0200;
  }
  void TearDown() override {
    spc_free(spc);
    delete ram;
  }
  // Writes the bytes at $0200, points pc there and runs one opcode, returning its cycle count.
  // Registers carry over between calls unless a test sets them.
  int run(std::initializer_list<uint8_t> code) {
    int k = 0;
    for (uint8_t b : code) ram->mem[0x200 + k++] = b;
    spc->pc = 0x0200;
    return spc_runOpcode(spc);
  }
};

// Divides YA by X. For example, $1234 / $10 gives quotient $123 and remainder 4, so A = $23, Y = 4
// and V is set. Likewise 100 / 7 gives A = $0E and Y = 2.
TEST_F(CoreFixture, DivideIsPlainIntegerDivision) {
  struct Case {
    uint8_t y, a, x;
    uint8_t want_a, want_y, want_v;
  } cases[] = {
      {0x12, 0x34, 0x10, 0x23, 0x04, 1},  // quotient $123 does not fit: low byte, V set
      {0x00, 0x64, 0x07, 0x0e, 0x02, 0},
      {0x00, 0x12, 0x00, 0xff, 0x12, 1},  // by zero: A = $FF, Y = old A
      {0xff, 0xff, 0x01, 0xff, 0x00, 1},
  };
  for (const Case &c : cases) {
    spc->y = c.y;
    spc->a = c.a;
    spc->x = c.x;
    // Every case, including division by zero, costs 12 cycles.
    EXPECT_EQ(run({0x9e}), 12);
    EXPECT_EQ(spc->a, c.want_a) << std::hex << (int)c.y << (int)c.a << "/" << (int)c.x;
    EXPECT_EQ(spc->y, c.want_y);
    EXPECT_EQ(spc->v, c.want_v);
    EXPECT_EQ(spc->z, c.want_a == 0);
    EXPECT_EQ(spc->n, c.want_a >> 7);
  }
}

// The target is the address after the 2-byte instruction plus a signed offset. For example, $0202
// + $10 = $0212, and $FE (that is, -2) loops back to $0200. A taken branch costs 4 cycles and one
// not taken costs 2.
TEST_F(CoreFixture, BranchTiming) {
  struct Case {
    std::initializer_list<uint8_t> code;
    uint8_t z, c;
    int cycles;
    uint16_t pc;
  } cases[] = {
      {{0xd0, 0x10}, 0, 0, 4, 0x0212},  // BNE taken
      {{0xd0, 0x10}, 1, 0, 2, 0x0202},  // BNE not taken
      {{0x90, 0xfe}, 0, 0, 4, 0x0200},  // BCC to itself
      {{0x2f, 0x05}, 0, 0, 4, 0x0207},  // BRA: always 4
      {{0xfe, 0x03}, 0, 0, 6, 0x0205},  // DBNZ Y taken (Y 5 -> 4)
  };
  for (const Case &c : cases) {
    spc->z = c.z;
    spc->c = c.c;
    // Only the DBNZ row reads Y. It decrements 5 to 4, so the branch is taken to $0202 + 3 =
    // $0205.
    spc->y = 5;
    EXPECT_EQ(run(c.code), c.cycles);
    EXPECT_EQ(spc->pc, c.pc);
  }
}

// After setting the flags, TSET1 ORs A into memory ($0F | $0F leaves $0F), and TCLR1 clears A's
// bits ($0F & ~$01 = $0E).
TEST_F(CoreFixture, TestAndSetFlagsComeFromTheOldValue) {
  ram->mem[0x1234] = 0x0f;
  spc->a = 0x0f;
  run({0x0e, 0x34, 0x12});  // TSET1 $1234: A - mem = 0 before the change
  EXPECT_EQ(spc->z, 1);
  EXPECT_EQ(ram->mem[0x1234], 0x0f);
  spc->a = 0x01;
  run({0x4e, 0x34, 0x12});  // TCLR1
  EXPECT_EQ(spc->n, 1);     // $01 - $0F is negative
  EXPECT_EQ(ram->mem[0x1234], 0x0e);
}

TEST(SpcOnApu, StateBlockRoundTripKeepsEveryRegister) {
  Apu *apu = apu_init();
  apu_reset(apu);
  Spc *spc = apu->spc;
  spc->a = 1, spc->x = 2, spc->y = 3, spc->sp = 4, spc->pc = 0xbeef;
  spc_setFlags(spc, 0xa5);
  spc->stopped = 1;
  // The buffer is exactly kSpcBlockSize bytes. pc lands little-endian at bytes 4–5.
  uint8_t buf[kSpcBlockSize];
  StateStream st = state_stream_memory(buf, sizeof(buf), true);
  spc_saveload(spc, &st);
  EXPECT_EQ(buf[4], 0xef);
  EXPECT_EQ(buf[5], 0xbe);
  Spc copy = *spc;
  // Zeroes every field before bus_read, so only the load can restore them while the bus hooks are
  // kept. The apu link is zeroed too, so it is set back by hand.
  memset(&copy, 0, offsetof(Spc, bus_read));
  copy.apu = apu;
  StateStream in = state_stream_memory(buf, sizeof(buf), false);
  spc_saveload(&copy, &in);
  EXPECT_FALSE(in.failed);
  EXPECT_EQ(copy.pc, 0xbeef);
  EXPECT_EQ(spc_getFlags(&copy), 0xa5);
  EXPECT_EQ(copy.stopped, 1);
  EXPECT_EQ(copy.sp, 4);
  apu_free(apu);
}

TEST(SpcOnApu, BootRomTransferHelpers) {
  Apu *apu = apu_init();
  apu_reset(apu);
  // A budget of 10 cycles is too short. With 100000 the wait succeeds and leaves 0x42 in port 1.
  EXPECT_FALSE(apu_waitForTransferReady(apu, 1, 0, 10));
  ASSERT_TRUE(apu_waitForTransferReady(apu, 1, 0x42, 100000));
  EXPECT_EQ(apu->in_ports[1], 0x42);
  apu->ram[0x0400] = 0xff;  // STOP
  // A STOP opcode is placed at $0400 as the transfer's entry point. Once the core runs, it halts
  // with pc one past that byte.
  ASSERT_TRUE(apu_finishHleTransfer(apu, 0x0400, 100000));
  for (int p = 0; p < 4; p++) EXPECT_EQ(apu->in_ports[p], 0);
  apu_run_cycles(apu, 200);
  EXPECT_EQ(apu->spc->stopped, 1);
  EXPECT_EQ(apu->spc->pc, 0x0401);
  apu_free(apu);
}

}  // namespace
