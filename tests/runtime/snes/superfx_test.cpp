// The GSU on its own: hand-assembled programs in a 64 KiB ROM and 128 KiB
// RAM, started through the main-CPU registers and run through the
// synchronisation, as the cartridge does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/snes/state_stream.h"
#include "runtime/snes/superfx.h"

namespace {

// Opcodes used below.
enum : uint8_t {
  // Opcodes with a register operand take its number added in. The prefixes pick variants, as named
  // in the cases below: ALT1 ASR is DIV2, ALT1 FMULT is LMULT, ALT1 MULT is UMULT, ALT3 ADD adds
  // an immediate with carry, ALT3 SUB compares, ALT1 PLOT is RPIX and ALT1 COLOR is CMODE.
  STOP = 0x00, NOP = 0x01, CACHE = 0x02, BRA = 0x05, BNE = 0x08, BEQ = 0x09, TO = 0x10, WITH = 0x20,
  STW = 0x30, LOOP = 0x3C, ALT1 = 0x3D, ALT2 = 0x3E, ALT3 = 0x3F, LDW = 0x40, PLOT = 0x4C, COLOR = 0x4E,
  ADD = 0x50, SUB = 0x60, MERGE = 0x70, MULT = 0x80, ASR = 0x96, JMP = 0x98 /* JMP R8 */, FMULT = 0x9F, IBT = 0xA0,
  FROM = 0xB0, INC = 0xD0, GETC = 0xDF, DEC = 0xE0, GETB = 0xEF, IWT = 0xF0,
};

// ROM is NOP-filled, 64 KiB; RAM is 128 KiB. clock is the absolute target handed to superfx_sync
// and only ever grows.
struct Gsu {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000, 0x01);
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x20000, 0);
  SuperFx *sfx = nullptr;
  uint64_t clock = 0;

  Gsu() { sfx = superfx_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size()); }
  ~Gsu() { superfx_destroy(sfx); }
  Gsu(const Gsu &) = delete;
  Gsu &operator=(const Gsu &) = delete;

  // Code for bank 0 at address `at` ($8000 and up map to ROM offset at & $7FFF).
  void code(uint16_t at, std::vector<uint8_t> bytes) {
    // Both 32 KiB halves, so the code is there for an even and an odd bank.
    for (size_t i = 0; i < bytes.size(); i++) {
      // Masking with $7FFF wraps the code inside the lower half. The next line writes the same
      // byte into the upper half.
      rom[((at & 0x7FFF) + i) & 0x7FFF] = bytes[i];
      rom[0x8000 + (((at & 0x7FFF) + i) & 0x7FFF)] = bytes[i];
    }
  }
  void io(uint16_t addr, uint8_t v) { superfx_cpu_write_io(sfx, addr, v); }
  // The high-byte write to $301F starts the GSU, so the low byte must go first.
  void start(uint16_t pc) {
    io(0x301E, (uint8_t)pc);
    io(0x301F, (uint8_t)(pc >> 8));
  }
  // superfx_sync takes an absolute clock, not a delta, so the running total is kept here.
  void sync_by(uint64_t clocks) {
    clock += clocks;
    superfx_sync(sfx, clock);
  }
  // Runs until STOP (bounded).
  bool run() {
    // Bounded at 10000 syncs of 64 clocks, 640,000 clocks in all.
    for (int i = 0; i < 10000 && superfx_is_running(sfx); i++) sync_by(64);
    return !superfx_is_running(sfx);
  }
  uint16_t r(int n) const { return superfx_reg(sfx, n); }
  bool flag(uint16_t f) const { return sfx->b.sfr & f; }
};

// A new GSU has VCR 4 (also read back at $303B), NOP in the pipe, and both pixel caches marked
// empty with offset $FFFF. With a null GSU, reads return 0, queries return false, and sync and
// destroy do nothing.
TEST(SuperFx, CreationValuesAndNullSafety) {
  Gsu g;
  ASSERT_NE(g.sfx, nullptr);
  EXPECT_EQ(g.sfx->b.vcr, 4);
  EXPECT_EQ(g.sfx->b.pipe, 0x01);
  EXPECT_EQ(g.sfx->b.pix[0].offset, 0xFFFF);
  EXPECT_EQ(g.sfx->b.pix[1].offset, 0xFFFF);
  EXPECT_EQ(g.sfx->pipe_addr, 0xFFFFFFFFu);
  EXPECT_EQ(superfx_cpu_read_io(g.sfx, 0x303B), 4);
  EXPECT_EQ(superfx_cpu_read_io(nullptr, 0x3030), 0);
  EXPECT_FALSE(superfx_is_running(nullptr));
  EXPECT_FALSE(superfx_irq_pending(nullptr));
  superfx_sync(nullptr, 100);
  superfx_destroy(nullptr);
}

// One program per row, run to STOP, with the registers and flags it leaves.
TEST(SuperFx, InstructionTable) {
  // Every bit of flags_set must be set in SFR after the run, and every bit of flags_clear must be
  // clear.
  struct Case {
    const char *what;
    std::vector<uint8_t> program;
    int reg;
    uint16_t want;
    uint16_t flags_set, flags_clear;
  };
  // BRA's offset counts from the byte after its operand. BRA 2 at $8000 goes to $8004 (INC R3),
  // runs INC R1 at $8002 as its delay slot and skips INC R2. For LMULT, 3 * $8001 (-32767) is
  // $FFFE8003, which leaves $8003 in R4. For ADD #n with carry, $FFFF + $FFFF leaves $FFFE with
  // carry, and $FFFE + 3 + 1 wraps to $0002.
  const Case cases[] = {
      {"taken branch runs its delay slot", {BRA, 2, INC + 1, INC + 2, INC + 3, STOP, NOP}, 1, 1, 0, 0},
      {"taken branch skips the bytes before its target", {BRA, 2, INC + 1, INC + 2, INC + 3, STOP, NOP}, 2, 0, 0, 0},
      {"taken branch continues at the target", {BRA, 2, INC + 1, INC + 2, INC + 3, STOP, NOP}, 3, 1, 0, 0},
      {"untaken branch falls through", {IBT + 4, 1, BEQ, 2, INC + 1, INC + 2, STOP, NOP}, 2, 1, 0, 0},
      {"MERGE of $8000 and 0",
       {IWT + 7, 0x00, 0x80, IWT + 8, 0x00, 0x00, MERGE, STOP, NOP},
       0,
       0x8000,
       kSfrS | kSfrOv | kSfrCy | kSfrZ,
       0},
      {"ASR of $FFFF", {IWT + 1, 0xFF, 0xFF, FROM + 1, ASR, STOP, NOP}, 0, 0xFFFF, kSfrS | kSfrCy, kSfrZ},
      {"DIV2 of $FFFF", {IWT + 1, 0xFF, 0xFF, FROM + 1, ALT1, ASR, STOP, NOP}, 0, 0x0000, kSfrZ | kSfrCy, kSfrS},
      {"FMULT of $4000 by $4000",
       {IWT + 6, 0x00, 0x40, IWT + 1, 0x00, 0x40, FROM + 1, FMULT, STOP, NOP},
       0,
       0x1000,
       0,
       kSfrZ | kSfrS | kSfrCy},
      {"LMULT keeps the low word in R4",
       {IWT + 6, 0x03, 0x00, IWT + 1, 0x01, 0x80, FROM + 1, ALT1, FMULT, STOP, NOP},
       4,
       0x8003,
       kSfrS,
       0},
      {"ADD overflow", {IWT + 1, 0xFF, 0x7F, FROM + 1, ADD + 1, STOP, NOP}, 0, 0xFFFE, kSfrOv | kSfrS, kSfrCy},
      {"ADD #n with carry", {IWT + 1, 0xFF, 0xFF, FROM + 1, ADD + 1, ALT3, ADD + 3, STOP, NOP}, 0, 0x0002, kSfrCy, kSfrS},
      {"CMP stores nothing", {IBT + 1, 5, IBT + 0, 5, ALT3, SUB + 1, STOP, NOP}, 0, 5, kSfrZ | kSfrCy, kSfrS},
      {"SUB borrow", {IBT + 1, 6, IBT + 0, 5, SUB + 1, STOP, NOP}, 0, 0xFFFF, kSfrS, kSfrCy | kSfrZ},
      {"MULT signed bytes", {IBT + 1, 0xFD, IBT + 0, 7, MULT + 1, STOP, NOP}, 0, (uint16_t)-21, kSfrS, 0},
      {"UMULT unsigned bytes", {IWT + 1, 0xFD, 0x00, IBT + 0, 7, ALT1, MULT + 1, STOP, NOP}, 0, 253 * 7, 0, kSfrS},
      {"MOVE through WITH and TO", {IWT + 3, 0x34, 0x12, WITH + 3, TO + 5, STOP, NOP}, 5, 0x1234, 0, 0},
      {"LOOP counts R12 down", {IBT + 12, 3, IWT + 13, 0x05, 0x80, INC + 1, LOOP, NOP, STOP, NOP}, 1, 3, kSfrZ, 0},
      {"JMP runs its delay slot", {IWT + 8, 0x08, 0x80, JMP, INC + 1, INC + 3, STOP, NOP, STOP, NOP}, 1, 1, 0, 0},
  };
  // Each case runs on a fresh GSU, so no registers or flags carry over between rows.
  for (const Case &c : cases) {
    Gsu g;
    g.code(0x8000, c.program);
    g.start(0x8000);
    ASSERT_TRUE(g.run()) << c.what;
    EXPECT_EQ(g.r(c.reg), c.want) << c.what;
    EXPECT_EQ(g.sfx->b.sfr & c.flags_set, c.flags_set) << c.what;
    EXPECT_EQ(g.sfx->b.sfr & c.flags_clear, 0) << c.what;
    // Only the JMP program starts with IWT R8. There, R3 = 0 shows that the INC R3 after the delay
    // slot was skipped on the way to $8008.
    if (c.program[0] == IWT + 8) {
      EXPECT_EQ(g.r(3), 0) << c.what;
    }
  }
}

// STOP raises the IRQ. The first read of $3031 shows bit 7 and clears it, so the second read shows
// it clear.
TEST(SuperFx, StopRaisesTheIrqAndReading3031ClearsItAfterwards) {
  Gsu g;
  g.code(0x8000, {STOP, NOP});
  g.start(0x8000);
  ASSERT_TRUE(g.run());
  EXPECT_TRUE(superfx_irq_pending(g.sfx));
  EXPECT_EQ(superfx_cpu_read_io(g.sfx, 0x3031) & 0x80, 0x80);
  EXPECT_FALSE(superfx_irq_pending(g.sfx));
  EXPECT_EQ(superfx_cpu_read_io(g.sfx, 0x3031) & 0x80, 0);

  // CFGR bit 7 masks the interrupt.
  g.io(0x3037, 0x80);
  g.start(0x8000);
  ASSERT_TRUE(g.run());
  EXPECT_FALSE(superfx_irq_pending(g.sfx));
}

// The program enters the cache with CACHE, so some lines are marked valid after the run.
TEST(SuperFx, CacheLinesAreInvalidatedAndValidated) {
  Gsu g;
  // A program that enters the cache and stops.
  g.code(0x8000, {CACHE, NOP, INC + 1, STOP, NOP});
  g.start(0x8000);
  ASSERT_TRUE(g.run());
  int valid = 0;
  for (uint8_t v : g.sfx->b.cache_valid) valid += v;
  EXPECT_GT(valid, 0);

  struct Case {
    const char *what;
    void (*act)(Gsu &);
  };
  const Case invalidating[] = {
      {"writing $3034", [](Gsu &x) { x.io(0x3034, 0); }},
      {"stopping through $3030",
       [](Gsu &x) {
         // G is set by hand so that the $3030 write has a running GSU to stop.
         x.sfx->b.sfr |= kSfrG;
         x.io(0x3030, 0);
       }},
  };
  for (const Case &c : invalidating) {
    memset(g.sfx->b.cache_valid, 1, sizeof g.sfx->b.cache_valid);
    g.sfx->b.cbr = 0x8000;
    c.act(g);
    for (uint8_t v : g.sfx->b.cache_valid) EXPECT_EQ(v, 0) << c.what;
  }
  // CBR was set to $8000 before each action. After the last action, the stop through $3030, it
  // reads 0.
  EXPECT_EQ(g.sfx->b.cbr, 0) << "a stop through $3030 also clears CBR";

  // The last byte of a line written through $3100-$32FF validates that line only.
  memset(g.sfx->b.cache_valid, 0, sizeof g.sfx->b.cache_valid);
  for (int i = 0; i < 15; i++) g.io((uint16_t)(0x3120 + i), 0xAA);
  EXPECT_EQ(g.sfx->b.cache_valid[2], 0);
  g.io(0x312F, 0xBB);
  for (int line = 0; line < 32; line++) EXPECT_EQ(g.sfx->b.cache_valid[line], line == 2 ? 1 : 0) << line;
  EXPECT_EQ(superfx_cpu_read_io(g.sfx, 0x312F), 0xBB);
}

// LOOP runs INC R1 100 times from R13 = $8008. CACHE at $8005 sets CBR to its 16-byte-aligned
// base, $8000.
TEST(SuperFx, CachedProgramRunsFromTheCache) {
  Gsu g;
  // The loop body sits in the cache once CACHE ran: fewer clocks per turn.
  g.code(0x8000, {IBT + 12, 100, IWT + 13, 0x08, 0x80, CACHE, NOP, NOP, INC + 1, LOOP, NOP, STOP, NOP});
  g.start(0x8000);
  ASSERT_TRUE(g.run());
  EXPECT_EQ(g.r(1), 100);
  EXPECT_EQ(g.sfx->b.cbr, 0x8000);
}

// Stores R1 at $0100 and reads it straight back into R3, at both CLSR settings.
TEST(SuperFx, RamReadRightAfterWriteSeesTheByte) {
  for (uint8_t clsr : {0, 1}) {
    Gsu g;
    g.io(0x3039, clsr);
    // R1 = $1234 stored at (R2 = $0100), read back into R3.
    g.code(0x8000, {IWT + 1, 0x34, 0x12, IWT + 2, 0x00, 0x01, FROM + 1, STW + 2, TO + 3, LDW + 2, STOP, NOP});
    g.start(0x8000);
    ASSERT_TRUE(g.run());
    EXPECT_EQ(g.r(3), 0x1234) << "CLSR " << (int)clsr;
    EXPECT_EQ(superfx_ram_peek(g.sfx, 0x0100), 0x34);
  }
}

// With three NOPs queued, a sync target of 5 runs no instruction and a target of 6 runs the first.
// A later target below the previous one runs nothing, zeroes the budget and still records the new
// target.
TEST(SuperFx, BudgetGatesSteps) {
  struct Case {
    uint64_t target;
    uint64_t steps;
  };
  for (Case c : {Case{5, 0}, Case{6, 1}}) {
    Gsu g;
    g.code(0x8000, {NOP, NOP, NOP, STOP, NOP});
    g.start(0x8000);
    superfx_sync(g.sfx, c.target);
    EXPECT_EQ(g.sfx->steps, c.steps) << "target " << c.target;
  }
  // A target going back runs nothing and drops the budget.
  Gsu g;
  g.code(0x8000, {NOP, NOP, NOP, STOP, NOP});
  g.start(0x8000);
  superfx_sync(g.sfx, 20);
  uint64_t steps = g.sfx->steps;
  superfx_sync(g.sfx, 10);
  EXPECT_EQ(g.sfx->steps, steps);
  EXPECT_EQ(g.sfx->b.budget, 0);
  EXPECT_EQ(g.sfx->b.last_target, 10u);
}

// ROM offset $1234 is bank 0 $9234. Writing R14 starts the ROM buffer fetch that GETB reads, and
// the R flag is clear once the fetch is done.
TEST(SuperFx, RomBufferFeedsGetb) {
  Gsu g;
  g.rom[0x1234] = 0x5A;  // bank 0, $9234
  g.code(0x8000, {IWT + 14, 0x34, 0x92, TO + 3, GETB, STOP, NOP});
  g.start(0x8000);
  ASSERT_TRUE(g.run());
  EXPECT_EQ(g.r(3), 0x5A);
  EXPECT_FALSE(g.flag(kSfrR));
}

// 0x10021 wraps to $21 in the 64 KiB ROM. While G is set with SCMR $18, the main CPU reads a fixed
// byte from ROM (12 at $2E) and gets the open-bus value back from RAM. RAM writes still land.
TEST(SuperFx, MainCpuRomAndRamWindows) {
  Gsu g;
  g.rom[0x21] = 0x77;
  g.ram[0x10] = 0x66;
  EXPECT_EQ(superfx_cpu_read_rom(g.sfx, 0x21, 0xEE), 0x77);
  EXPECT_EQ(superfx_cpu_read_rom(g.sfx, 0x10021, 0xEE), 0x77) << "masked by the ROM size";
  g.sfx->b.sfr |= kSfrG;
  g.sfx->b.scmr = 0x18;
  EXPECT_EQ(superfx_cpu_read_rom(g.sfx, 0x2E, 0xEE), 12) << "the GSU owns ROM";
  EXPECT_EQ(superfx_cpu_read_ram(g.sfx, 0x10, 0xEE), 0xEE) << "the GSU owns RAM";
  superfx_cpu_write_ram(g.sfx, 0x20011, 0x99);
  EXPECT_EQ(g.ram[0x11], 0x99) << "writes always land, masked by the RAM size";
}

// The store at $C000 wraps to offset $4000 in the 32 KiB RAM. R3 reads the word back, and a peek
// at $C001 reaches the high byte through the same mask.
TEST(SuperFx, GsuRamAccessesAreMaskedBySmallRam) {
  // A 32 KiB GSU RAM behind banks $70-$71: every access wraps inside it.
  std::vector<uint8_t> rom(0x8000, 0x01), ram(0x8000, 0);
  SuperFx *sfx = superfx_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size());
  const uint8_t prog[] = {IWT + 1, 0x34, 0x12, IWT + 2, 0x00, 0xC0, FROM + 1, STW + 2, TO + 3, LDW + 2, STOP, NOP};
  memcpy(rom.data(), prog, sizeof prog);
  superfx_cpu_write_io(sfx, 0x301E, 0x00);
  superfx_cpu_write_io(sfx, 0x301F, 0x80);
  for (uint64_t t = 64; superfx_is_running(sfx) && t < 100000; t += 64) superfx_sync(sfx, t);
  EXPECT_EQ(ram[0x4000], 0x34);
  EXPECT_EQ(superfx_reg(sfx, 3), 0x1234);
  EXPECT_EQ(superfx_ram_peek(sfx, 0xC001), 0x12);
  superfx_destroy(sfx);
}

// Saved after 200 clocks, in the middle of the 50-turn loop. Loading into a fresh GSU returns
// nonzero and sets pipe_addr to one below R15. Loading the same bytes again returns 0. Both
// machines then finish with R1 = 50.
TEST(SuperFx, StateLoadContinuesAtThePipelineAddress) {
  Gsu g;
  g.code(0x8000, {IBT + 12, 50, IWT + 13, 0x05, 0x80, INC + 1, LOOP, NOP, STOP, NOP});
  g.start(0x8000);
  g.sync_by(200);
  ASSERT_TRUE(superfx_is_running(g.sfx));
  std::vector<uint8_t> buf(sizeof(SuperFxBlock));
  StateStream save = state_stream_memory(buf.data(), buf.size(), true);
  EXPECT_EQ(superfx_saveload(g.sfx, &save), 0);

  Gsu h;
  h.code(0x8000, {IBT + 12, 50, IWT + 13, 0x05, 0x80, INC + 1, LOOP, NOP, STOP, NOP});
  StateStream load = state_stream_memory(buf.data(), buf.size(), false);
  EXPECT_NE(superfx_saveload(h.sfx, &load), 0);
  EXPECT_EQ(h.sfx->pipe_addr, (uint32_t)(uint16_t)(h.r(15) - 1));
  StateStream again = state_stream_memory(buf.data(), buf.size(), false);
  EXPECT_EQ(superfx_saveload(h.sfx, &again), 0) << "the same bytes change nothing";
  ASSERT_TRUE(h.run());
  ASSERT_TRUE(g.run());
  EXPECT_EQ(h.r(1), 50);
  EXPECT_EQ(g.r(1), 50);
}

// Each case starts from the GSU's own valid block with R3 set to $4444, so a partial load would
// show in R3. Every case must fail and leave R3 at 0.
TEST(SuperFx, StateWithImpossibleValuesFailsAndKeepsTheGsu) {
  struct Case {
    const char *what;
    void (*spoil)(SuperFxBlock &);
  };
  const Case cases[] = {
      {"FROM 16", [](SuperFxBlock &b) { b.from = 16; }},
      {"TO 200", [](SuperFxBlock &b) { b.to = 200; }},
      {"RAMBR 2", [](SuperFxBlock &b) { b.rambr = 2; }},
      {"pixel offset past the screen", [](SuperFxBlock &b) { b.pix[0].offset = 0x2000; }},
      {"empty cache with pending pixels", [](SuperFxBlock &b) { b.pix[1].mask = 0x0F; }},
  };
  for (const Case &c : cases) {
    Gsu g;
    SuperFxBlock block = g.sfx->b;
    block.r[3].value = 0x4444;
    c.spoil(block);
    StateStream load = state_stream_memory((uint8_t *)&block, sizeof block, false);
    superfx_saveload(g.sfx, &load);
    EXPECT_TRUE(load.failed) << c.what;
    EXPECT_EQ(g.r(3), 0) << c.what << ": nothing taken";
  }
}

// The stopped GSU's shortcut against stepping it 6 clocks at a time.
TEST(SuperFx, IdlePathMatchesStepping) {
  // Fixed seed, so the random sync steps repeat on every run.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; round++) {
    Gsu fast, slow;
    // Makes this copy step through idle time instead of taking the shortcut.
    slow.sfx->stepwise_idle = 1;
    // A short job that leaves posted buffers behind, then idles.
    const std::vector<uint8_t> prog = {IWT + 1, 0x34, 0x12, IWT + 2, 0x00, 0x01, FROM + 1, STW + 2,
                                       IWT + 14, 0x00, 0x90, STOP, NOP};
    fast.code(0x8000, prog);
    slow.code(0x8000, prog);
    fast.io(0x3039, round & 1);
    slow.io(0x3039, round & 1);
    fast.start(0x8000);
    slow.start(0x8000);
    uint64_t t = 0;
    for (int k = 0; k < 6; k++) {
      // Sync 3 jumps about 13,000,000 clocks, far more than the step limit covers, so budget must
      // remain afterwards.
      uint64_t step = k == 3 ? 13000000 + rng() % 100 : rng() % 97;
      t += step;
      superfx_sync(fast.sfx, t);
      superfx_sync(slow.sfx, t);
      // The whole block has to match after every sync, not just at the end.
      ASSERT_EQ(memcmp(&fast.sfx->b, &slow.sfx->b, sizeof(SuperFxBlock)), 0) << "round " << round << " sync " << k;
      if (k == 3) {
        EXPECT_GE(fast.sfx->b.budget, 6) << "the 2,000,000-step limit leaves budget for the next call";
      }
      // Pending buffers again, as a main-CPU write of R14 leaves them.
      if (k == 1) {
        // Writing R14 queues a ROM buffer fetch again, so the idle path must also resolve pending
        // buffers.
        superfx_set_reg(fast.sfx, 14, 0x8001);
        superfx_set_reg(slow.sfx, 14, 0x8001);
      }
    }
    EXPECT_EQ(fast.ram, slow.ram);
  }
}

// A LOOP with PLOT in its delay slot and R13 on the LOOP runs through a
// shortcut in the synchronisation; one instruction at a time must give the
// same machine after every synchronisation: registers, flags, buffers,
// clocks, pixel caches, screen, step count and trace.
TEST(SuperFx, SpanShortcutMatchesPlainSteps) {
  struct Case {
    const char *what;
    uint16_t span_at;  // address of the LOOP
    uint16_t r13_off;  // R13 = span_at + r13_off
    uint16_t count;    // R12 for each span
    uint8_t rows;      // spans, one row each
    uint8_t clsr, scmr, por, colour;
    bool cached;
    int cpu_event;  // 0 none, 1 R14 written mid-run, 2 GSU stopped through $3030 mid-run
  };
  // The LOOP branches to R13. With offset 0 it branches to itself, with PLOT in its delay slot, so
  // each turn plots one pixel and moves R1 on. Offset 1 lands on the PLOT instead.
  const Case cases[] = {
      {"2 bpp at 21 MHz, opaque", 0x8040, 0, 40, 5, 1, 0x00, 0x01, 0x02, true, 0},
      {"4 bpp at 10.7 MHz, transparent colour 0", 0x8040, 0, 40, 5, 0, 0x01, 0x00, 0x10, true, 0},
      {"8 bpp, dither", 0x8040, 0, 300, 5, 1, 0x03, 0x03, 0x5A, true, 0},
      {"LOOP on the last byte of a cache line", 0x804F, 0, 33, 5, 1, 0x01, 0x01, 0x07, true, 0},
      {"LOOP on the last byte of the cache", 0x81FF, 0, 20, 5, 1, 0x00, 0x01, 0x03, true, 0},
      {"R13 past the LOOP", 0x8040, 1, 9, 5, 1, 0x00, 0x01, 0x01, true, 0},
      {"not in the cache", 0x8040, 0, 25, 5, 1, 0x00, 0x01, 0x02, false, 0},
      {"a span of one", 0x8040, 0, 1, 5, 1, 0x00, 0x01, 0x02, true, 0},
      {"R12 0 wraps to 65536 turns", 0x8040, 0, 0, 1, 1, 0x24, 0x01, 0x03, true, 0},
      {"R14 written by the main CPU mid-run", 0x8040, 0, 200, 5, 1, 0x00, 0x01, 0x02, true, 1},
      {"stopped by the main CPU mid-run", 0x8040, 0, 200, 5, 1, 0x00, 0x01, 0x02, true, 2},
  };
  for (const Case &c : cases) {
    // R3 spans of R12 PLOTs, one row each, started 3 columns apart.
    std::vector<uint8_t> head = {IBT + 0, c.colour, COLOR, IBT + 0, c.por, ALT1, COLOR, IBT + 3, c.rows,
                                 IBT + 1, 3, IBT + 2, 7};
    if (c.cached) head.insert(head.begin(), CACHE);
    // Address of the IWT R12 that begins each row. The tail jumps back to it.
    const uint16_t row = (uint16_t)(0x8000 + head.size());
    head.insert(head.end(), {IWT + 12, (uint8_t)c.count, (uint8_t)(c.count >> 8), IWT + 13,
                             (uint8_t)(c.span_at + c.r13_off), (uint8_t)((c.span_at + c.r13_off) >> 8), IWT + 15,
                             (uint8_t)c.span_at, (uint8_t)(c.span_at >> 8), NOP});
    // The head has to end below the LOOP, or the tail would overwrite it.
    ASSERT_LT(0x8000 + head.size(), c.span_at) << c.what;
    // After the last row BEQ skips the jump back to the next row.
    const std::vector<uint8_t> tail = {LOOP, PLOT, INC + 2, DEC + 3, BEQ, 5, NOP, IWT + 15, (uint8_t)row,
                                       (uint8_t)(row >> 8), NOP, ALT1, PLOT, STOP, NOP};
    // In the tail, BEQ 5 counts from $+6 and lands on the ALT1 PLOT (RPIX), with the NOP as its
    // delay slot. When R3 is not yet 0, the IWT R15 jumps back to the next row instead.
    Gsu fast, plain;
    // Disables the span shortcut, so this copy runs one instruction at a time.
    plain.sfx->plain_steps = 1;
    for (Gsu *g : {&fast, &plain}) {
      g->code(0x8000, head);
      g->code(c.span_at, tail);
      g->io(0x3039, c.clsr);
      g->io(0x303A, c.scmr);
      g->start(0x8000);
    }
    std::mt19937 rng(11);
    bool stopped_both = false;
    for (int k = 0; k < 100000 && !stopped_both; k++) {
      // Mostly short random steps, with a 3000-clock step every 50th sync.
      const uint64_t by = k % 50 == 49 ? 3000 : rng() % 40;
      // $301C is R14's low byte, written from the main-CPU side.
      if (k == 300 && c.cpu_event == 1) {
        fast.io(0x301C, 0x12);
        plain.io(0x301C, 0x12);
      }
      if (k == 300 && c.cpu_event == 2) {
        fast.io(0x3030, 0);
        plain.io(0x3030, 0);
      }
      fast.sync_by(by);
      plain.sync_by(by);
      // Compared after every sync: the block, the step count and the pipeline address.
      ASSERT_EQ(memcmp(&fast.sfx->b, &plain.sfx->b, sizeof(SuperFxBlock)), 0) << c.what << ", sync " << k;
      ASSERT_EQ(fast.sfx->steps, plain.sfx->steps) << c.what << ", sync " << k;
      ASSERT_EQ(fast.sfx->pipe_addr, plain.sfx->pipe_addr) << c.what << ", sync " << k;
      stopped_both = !superfx_is_running(fast.sfx) && !superfx_is_running(plain.sfx);
      if (k % 61 == 0 || stopped_both) {
        ASSERT_EQ(memcmp(fast.sfx->trace, plain.sfx->trace, sizeof fast.sfx->trace), 0) << c.what << ", sync " << k;
        ASSERT_EQ(fast.ram, plain.ram) << c.what << ", sync " << k;
      }
    }
    EXPECT_TRUE(stopped_both) << c.what;
    // R3 counts rows down to 0. Case 1 is skipped because its single 65536-turn row is not
    // expected to finish, and the main-CPU event cases cut the run short.
    if (c.cpu_event == 0 && c.count != 0) {
      EXPECT_EQ(fast.r(3), 0) << c.what << ": every span ran";
    }
  }
}

// The hook on $8001, INC R2, redirects to $8010. R1 and R3 are incremented, but R2 is not.
TEST(SuperFx, PcHooksAndRedirect) {
  Gsu g;
  g.code(0x8000, {INC + 1, INC + 2, STOP, NOP});
  g.code(0x8010, {INC + 3, STOP, NOP});
  int calls = 0;
  // 0xFF008001 is stored masked to 24 bits, as $008001. The callback receives that masked address.
  EXPECT_TRUE(superfx_set_pc_hook(g.sfx, 0xFF008001, [](SuperFx *s, uint32_t a, void *u) {
    ++*(int *)u;
    EXPECT_EQ(a, 0x008001u);
    superfx_hook_redirect(s, 0x8010);
  }, &calls));
  EXPECT_EQ(g.sfx->hooks[0].address, 0x008001u) << "masked to 24 bits";
  g.start(0x8000);
  ASSERT_TRUE(g.run());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g.r(1), 1);
  EXPECT_EQ(g.r(2), 0) << "the hooked instruction was replaced";
  EXPECT_EQ(g.r(3), 1);

  // Growing past 8, replacing and removing.
  for (uint32_t a = 0; a < 20; a++)
    EXPECT_TRUE(superfx_set_pc_hook(g.sfx, 0x9000 + a, [](SuperFx *, uint32_t, void *) {}, nullptr));
  // The first hook plus 20 more makes 21 entries, so the capacity has grown to fit them.
  EXPECT_EQ(g.sfx->hook_count, 21);
  EXPECT_GE(g.sfx->hook_cap, 21);
  // A null callback on an existing address removes that hook. The last hook fills the gap.
  EXPECT_TRUE(superfx_set_pc_hook(g.sfx, 0x008001, nullptr, nullptr));
  EXPECT_EQ(g.sfx->hook_count, 20);
  EXPECT_EQ(g.sfx->hooks[0].address, 0x9013u) << "the last hook moved into the removed place";
  superfx_clear_pc_hooks(g.sfx);
  EXPECT_EQ(g.sfx->hook_count, 0);
  EXPECT_FALSE(superfx_set_pc_hook(nullptr, 1, nullptr, nullptr));
}

// Job i runs in bank i & $3F, written to $3034. The log keeps only the newest 4096, so jobs[0] is
// job 904, in bank 8. The log is shared program-wide, but 5000 jobs overfill it whatever ran
// before.
TEST(SuperFx, JobLogKeepsTheNewest4096) {
  Gsu g;
  g.code(0x8000, {STOP, NOP});
  for (int i = 0; i < 5000; i++) {
    g.io(0x3034, (uint8_t)(i & 0x3F));
    g.start(0x8000);
    g.run();
  }
  std::vector<SuperFxJob> jobs(6000);
  ASSERT_EQ(superfx_job_log(jobs.data(), 6000), 4096);
  EXPECT_EQ(jobs[4095].address, (uint32_t)(4999 & 0x3F) << 16 | 0x8000);
  EXPECT_EQ(jobs[0].address, (uint32_t)((5000 - 4096) & 0x3F) << 16 | 0x8000);
  EXPECT_GT(jobs[4095].stop, jobs[4095].start);
  // Asking for 3 gives the newest three, newest last.
  EXPECT_EQ(superfx_job_log(jobs.data(), 3), 3);
  EXPECT_EQ(jobs[2].address, (uint32_t)(4999 & 0x3F) << 16 | 0x8000) << "the newest come last";
  EXPECT_EQ(superfx_job_log(jobs.data(), 0), 0);
}

// The threadsafe style runs the body in a fresh process, so the shared log holds only these 3
// jobs.
TEST(SuperFxDeathTest, JobLogReturnsOnlyTheJobsStarted) {
  // A fresh process: the log is shared by the whole program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Gsu g;
        g.code(0x8000, {STOP, NOP});
        for (int i = 0; i < 3; i++) {
          g.start(0x8000);
          g.run();
        }
        SuperFxJob jobs[10];
        int n = superfx_job_log(jobs, 10);
        exit(n == 3 && jobs[2].stop != 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
