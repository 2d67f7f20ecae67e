// The CX4 on its own: the computed data ROM and its cross-check with dump
// files the test writes, the clock, and hand-assembled HG51B programs in a
// small ROM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include <cstring>
#include <memory>

#include "runtime/cpu/cpu_state.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"
#include "runtime/test_carts.h"
#include "runtime/snes/cx4.h"
#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

// Owns a CX4 built over a 64 KiB zeroed ROM and 8 KiB data RAM, with the data ROM synthesized at
// construction. The vectors hand their storage to cx4_create, so they must outlive c. Copying is
// deleted because the destructor destroys c.
struct Chip {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000, 0);
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x2000, 0);
  Cx4 *c;
  // Master-clock time already passed to cx4_sync by run(). cx4_sync takes an absolute time (a
  // repeated time adds nothing), so this only grows.
  uint64_t clock = 0;
  Chip() {
    c = cx4_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size());
    cx4_synthesize_data_rom(c);
  }
  ~Chip() { cx4_destroy(c); }
  Chip(const Chip &) = delete;
  Chip &operator=(const Chip &) = delete;

  // Program words of page `pb` (512 bytes from ROM $00:8000 + pb * 512).
  void page(int pb, std::vector<uint16_t> words) {
    // Words are stored low byte first: page(1, {0x8401}) puts 0x01 at rom[512] and 0x84 at
    // rom[513].
    for (size_t i = 0; i < words.size(); i++) {
      rom[(size_t)pb * 512 + i * 2] = (uint8_t)words[i];
      rom[(size_t)pb * 512 + i * 2 + 1] = (uint8_t)(words[i] >> 8);
    }
  }
  void io(uint16_t addr, uint8_t v) { cx4_io_write(c, addr, v); }
  // Cache base $00:8000, no wait states, start at pb:pc.
  void start(uint16_t pb, uint8_t pc) {
    // Base bytes go low first, so $7F49..$7F4B = 00 80 00 gives $00:8000, and $7F50 = 0 clears the
    // wait states. The PC at $7F4F is written last; the run-ring test records one start per call
    // of this sequence.
    io(0x7F49, 0x00);
    io(0x7F4A, 0x80);
    io(0x7F4B, 0x00);
    io(0x7F50, 0x00);
    io(0x7F4D, (uint8_t)pb);
    io(0x7F4E, (uint8_t)(pb >> 8));
    io(0x7F4F, pc);
  }
  bool run() {
    // At most 1000 steps of 2000 master clocks, 2,000,000 in all, so a program that never halts
    // makes run() return false instead of hanging the test.
    for (int i = 0; i < 1000 && !c->io.halt; i++) cx4_sync(c, clock += 2000);
    return c->io.halt;
  }
  void set_gpr(int n, uint32_t v) {
    // Each GPR is three bytes at $7F80 + n * 3, low first, so GPR1 is $7F83..$7F85; bits above 24
    // are dropped.
    for (int k = 0; k < 3; k++) io((uint16_t)(0x7F80 + n * 3 + k), (uint8_t)(v >> (8 * k)));
  }
};

// Spot checks of the synthesized table against fixed values, plus a bound that every entry fits in
// 24 bits. Synthesis alone counts as loaded firmware.
TEST(Cx4DataRom, ClosedFormEntries) {
  Chip chip;
  struct Case {
    int index;
    uint32_t value;
  };
  const Case cases[] = {{0, 0xFFFFFF},   {1, 0x800000}, {2, 0x400000}, {255, 0x008080}, {256, 0x000000},
                        {257, 0x100000}, {512, 0},      {832, 0x010000}, {896, 0xFFFFFF}};
  for (Case k : cases) EXPECT_EQ(chip.c->data_rom[k.index], k.value) << "entry " << k.index;
  EXPECT_EQ(cx4_firmware_loaded(chip.c), 1);
  for (uint32_t v : chip.c->data_rom) EXPECT_LE(v, 0xFFFFFFu);
}

// Serializes the first 1024 entries as 3 bytes each, low first (3072 bytes), XORing 0x000101 into
// changed_entry (-1 changes none). The resize then truncates or zero-pads to bytes, which gives
// the wrong-size files.
void write_table(const std::string &path, const Cx4 *c, size_t bytes, int changed_entry) {
  std::vector<uint8_t> out;
  for (int i = 0; i < 1024; i++) {
    uint32_t v = c->data_rom[i] ^ (i == changed_entry ? 0x000101u : 0);
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)(v >> 16));
  }
  out.resize(bytes);
  testsupport::write_file(path, std::string(out.begin(), out.end()));
}

TEST(Cx4DataRom, CrossCheckFiles) {
  testsupport::TempDir dir;
  Chip chip;
  struct Case {
    const char *what;
    size_t bytes;
    int changed;
    int result;
    const char *message;
  };
  const Case cases[] = {
      {"equal table", 3072, -1, 1, "VERIFIED bit-exact against"},
      {"one entry changed", 3072, 700, 1, "1 of 1024 synthesized entries differ from"},
      {"3071 bytes", 3071, -1, 0, "is 3071 bytes, expected 3072"},
  };
  for (const Case &k : cases) {
    // Re-synthesize for each case, since the one-entry-changed case leaves entry 700 holding the
    // file's value, which would otherwise taint the next case's before.
    cx4_synthesize_data_rom(chip.c);
    const uint32_t before = chip.c->data_rom[700];
    std::string path = dir / "dump.rom";
    write_table(path, chip.c, k.bytes, k.changed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cx4_verify_against_file(chip.c, path.c_str()), k.result) << k.what;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(k.message), std::string::npos) << k.what << ": " << err;
    // A file that differs replaces the synthesized entry (before ^ 0x101); an equal or wrong-size
    // file leaves it as synthesized.
    EXPECT_EQ(chip.c->data_rom[700], k.changed == 700 ? (before ^ 0x101u) : before) << k.what;
    if (k.changed >= 0) {
      EXPECT_NE(err.find("SYNTHESIS MISMATCH"), std::string::npos);
      EXPECT_NE(err.find("(first at 700:"), std::string::npos) << err;
      EXPECT_NE(err.find("Trusting the FILE"), std::string::npos);
    }
  }
  // A missing file reports 0, like a wrong-size one.
  EXPECT_EQ(cx4_verify_against_file(chip.c, (dir / "missing.rom").c_str()), 0);
}

// With no cartridge path the working directory is searched. A cx4.rom of 3071 bytes is rejected
// with a message, and the search goes on to cx4.data.rom, which verifies.
TEST(Cx4DataRom, FirmwareSearchSkipsAWrongSizeAndTriesTheNextName) {
  testsupport::TempDir dir;
  Chip chip;
  write_table(dir / "cx4.rom", chip.c, 3071, -1);
  write_table(dir / "cx4.data.rom", chip.c, 3072, -1);
  testsupport::ScopedWorkingDir cwd(dir.path);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cx4_load_firmware(chip.c, nullptr), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cx4.rom is 3071 bytes, expected 3072"), std::string::npos) << err;
  EXPECT_NE(err.find("VERIFIED bit-exact against cx4.data.rom"), std::string::npos) << err;
}

// The directory of the cartridge path is searched while the working directory is empty. With
// neither a path nor a file, loading still succeeds on the synthesized table; only a null chip
// returns 0.
TEST(Cx4DataRom, FirmwareFoundBesideTheCartridgeOrNowhere) {
  testsupport::TempDir dir, empty;
  Chip chip;
  write_table(dir / "cx4.rom", chip.c, 3072, -1);
  testsupport::ScopedWorkingDir cwd(empty.path);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cx4_load_firmware(chip.c, (dir / "game.sfc").c_str()), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("VERIFIED bit-exact against " + dir.path + "/cx4.rom"), std::string::npos) << err;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cx4_load_firmware(chip.c, nullptr), 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check against; "
                     "none is required)\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(cx4_load_firmware(nullptr, nullptr), 0);
}

TEST(Cx4DataRomDeathTest, EnvironmentFileComesFirst) {
  // A fresh process: the switch is read once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the child, a table with entry 5 changed is named by CORVANE_CX4_ROM and loaded into a chip
  // with no ROM or RAM. The exit code is 0 only if entry 5 took the file's value, and stderr must
  // report the mismatch.
  EXPECT_EXIT(
      {
        char path[] = "/tmp/cx4_env_rom_XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        Chip ref;
        write_table(path, ref.c, 3072, 5);
        setenv("CORVANE_CX4_ROM", path, 1);
        Cx4 *c = cx4_create(nullptr, 0, nullptr, 0);
        cx4_load_firmware(c, nullptr);
        bool ok = c->data_rom[5] == ((0x800000u / 5) ^ 0x101u);
        unlink(path);
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "SYNTHESIS MISMATCH");
}

// Two chips run the same loop to 21,477,272 master clocks: one in a single sync, one in random
// steps below 5000 with each time repeated. Equal A, equal budget and zero remainders show the
// conversion loses nothing to rounding.
TEST(Cx4, ClockConvertsMasterClocksExactly) {
  // A counting loop: ADD #1 (1 cycle), JMP back (3 cycles).
  Chip one, many;
  for (Chip *k : {&one, &many}) {
    k->page(0, {0x8401, 0x0800});
    k->start(0, 0);
  }
  cx4_sync(one.c, 21477272);
  // A fixed seed gives the same step pattern on every run.
  std::mt19937 rng(3);
  uint64_t t = 0;
  while (t < 21477272) {
    t += rng() % 5000;
    // Clamp so the last step ends exactly at the target.
    if (t > 21477272) t = 21477272;
    cx4_sync(many.c, t);
    cx4_sync(many.c, t);  // the same clock again adds nothing
  }
  EXPECT_EQ(one.c->remainder, 0u);
  EXPECT_EQ(many.c->remainder, 0u);
  // 20,000,000 cycles: the 256-word cache load, then 4 per counted turn.
  int64_t spent = 20000000 - one.c->budget;
  int64_t turns = one.c->r.a;
  // The budget ran out either after a JMP (256 + 4 * turns) or after an ADD whose JMP had not yet
  // run (3 cycles less). For example, 3 turns ending on an ADD give 265 cycles and 5 instructions.
  EXPECT_TRUE(spent == 256 + 4 * turns || spent == 256 + 4 * turns - 3) << spent << " " << turns;
  EXPECT_EQ(many.c->r.a, one.c->r.a) << "small steps add up to the same cycles";
  EXPECT_EQ(many.c->budget, one.c->budget);
  const bool ended_after_jmp = spent == 256 + 4 * turns;
  EXPECT_EQ(one.c->instructions, 2u * (uint64_t)turns - (ended_after_jmp ? 0 : 1));
}

// While halted, a sync spends nothing and keeps budget at 0, so the 5,000,000 clocks before the
// start are not banked. The 2148 clocks after the start give 2000 cycles; after the 256-cycle
// cache load that covers about 872 instructions at 4 cycles per two, under the 1000 bound.
TEST(Cx4, HaltedChipBanksNoTime) {
  Chip chip;
  chip.page(0, {0x8401, 0x0800});
  cx4_sync(chip.c, 5000000);
  EXPECT_EQ(chip.c->budget, 0);
  chip.start(0, 0);
  cx4_sync(chip.c, 5000000);
  EXPECT_EQ(chip.c->instructions, 0u) << "started at this moment: nothing to run yet";
  cx4_sync(chip.c, 5000000 + 2148);  // 2000 cycles
  EXPECT_GT(chip.c->instructions, 0u);
  EXPECT_LT(chip.c->instructions, 1000u);
}

// Each case runs a fresh chip to halt with pages 0 and 1 filled and an optional $7F48 write before
// the start. It then checks A, PB and that halting raised the interrupt.
TEST(Cx4, ProgramFlow) {
  struct Case {
    const char *what;
    std::vector<uint16_t> page0, page1;
    uint8_t start_pc;
    uint32_t want_a;
    uint16_t want_pb;
    int select_page;  // written to $7F48 first, or -1
  };
  // A whole page of words, so the PC runs off the end of page 0 after setting P = 1.
  std::vector<uint16_t> overrun(256, 0x0000);
  overrun[0] = 0x7C01;  // P = 1
  const Case cases[] = {
      // Selecting page 1 first loads page 0, so the program runs there.
      {"past PC 255 on page 0 continues at PB = P", overrun, {0x6442, 0xFC00}, 0, 0x42, 1, 1},
      {"JMP with bit 9 loads PB from P", {0x7C01, 0x0A05}, {0, 0, 0, 0, 0, 0x6477, 0xFC00}, 0, 0x77, 1, -1},
      {"JMP without bit 9 stays", {0x7C01, 0x0805, 0, 0, 0, 0x6411, 0xFC00}, {}, 0, 0x11, 0, -1},
      {"RTS with an empty stack returns to 0:0", {0x6455, 0xFC00, 0, 0, 0, 0, 0, 0, 0, 0, 0x3C00}, {}, 10, 0x55, 0, -1},
      {"JSR and RTS", {0x2805, 0x6433, 0xFC00, 0, 0, 0x6400, 0x3C00}, {}, 0, 0x33, 0, -1},
      {"SKIP on Z set passes over one word", {0x6400, 0x8400, 0x2601, 0x6499, 0xFC00}, {}, 0, 0, 0, -1},
  };
  for (const Case &k : cases) {
    Chip chip;
    chip.page(0, k.page0);
    chip.page(1, k.page1);
    if (k.select_page >= 0) chip.io(0x7F48, (uint8_t)k.select_page);
    chip.start(0, k.start_pc);
    ASSERT_TRUE(chip.run()) << k.what;
    EXPECT_EQ(chip.c->r.a, k.want_a) << k.what;
    EXPECT_EQ(chip.c->r.pb, k.want_pb) << k.what;
    EXPECT_TRUE(cx4_irq_pending(chip.c)) << k.what;
  }
  // A fresh start loads page 1; running past its end halts.
  Chip chip;
  chip.page(0, overrun);
  chip.start(0, 0);
  ASSERT_TRUE(chip.run());
  EXPECT_EQ(chip.c->io.cache_page, 1);
  EXPECT_EQ(chip.c->r.pb, 0);
  // 256 matches one pass over the page's 256 words.
  EXPECT_EQ(chip.c->instructions, 256u);
  EXPECT_TRUE(cx4_irq_pending(chip.c));
}

// As a signed 24-bit value 0x800000 is -8,388,608; times 2 gives -16,777,216. That is
// 0xFFFFFF000000 in 48 bits, read back as 0xFFFFFF from register $01 and 0x000000 from $02.
TEST(Cx4, MultiplyIsSigned48Bits) {
  Chip chip;
  chip.set_gpr(0, 0x800000);
  chip.set_gpr(1, 0x000002);
  chip.page(0, {0x6060, 0x9861, 0xFC00});  // A = GPR0; MUL = A x GPR1
  chip.start(0, 0);
  ASSERT_TRUE(chip.run());
  EXPECT_EQ(chip.c->r.mul, 0xFFFFFF000000ull);
  EXPECT_EQ(cx4_read_register(chip.c, 0x01), 0xFFFFFFu);
  EXPECT_EQ(cx4_read_register(chip.c, 0x02), 0x000000u);
}

// Every case starts with GPR0 = 0xFFFFFF and GPR1 = 0x123453. Worked values: 0xFFFFFF + 1 leaves 0
// with carry and Z set, 0 - 1 gives 0xFFFFFF with carry clear, and rotating 0x123453 by 4 moves
// the low nibble to the top, giving 0x312345.
TEST(Cx4, ArithmeticAndShifts) {
  struct Case {
    const char *what;
    std::vector<uint16_t> program;
    uint32_t a;
    uint8_t n, z;
    int c;  // -1: not checked
  };
  const Case cases[] = {
      {"ADD carries out of 24 bits", {0x6060, 0x8401, 0xFC00}, 0x000000, 0, 1, 1},
      {"SUB A - imm borrows", {0x6400, 0x9401, 0xFC00}, 0xFFFFFF, 1, 0, 0},
      {"arithmetic shift by 24 keeps the sign", {0x6060, 0xCC18, 0xFC00}, 0xFFFFFF, 1, 0, -1},
      {"rotate by 4", {0x6061, 0xD404, 0xFC00}, 0x312345, 0, 0, -1},
      {"shift left by 25 shifts by 0", {0x6061, 0xDC19, 0xFC00}, 0x123453, 0, 0, -1},
      {"sign extension from 8 bits", {0x64F0, 0x5900, 0xFC00}, 0xFFFFF0, 1, 0, -1},
  };
  for (const Case &k : cases) {
    Chip chip;
    chip.set_gpr(0, 0xFFFFFF);
    chip.set_gpr(1, 0x123453);
    chip.page(0, k.program);
    chip.start(0, 0);
    ASSERT_TRUE(chip.run()) << k.what;
    EXPECT_EQ(chip.c->r.a, k.a) << k.what;
    EXPECT_EQ(chip.c->r.n, k.n) << k.what;
    EXPECT_EQ(chip.c->r.z, k.z) << k.what;
    if (k.c >= 0) {
      EXPECT_EQ(chip.c->r.c, k.c) << k.what;
    }
  }
}

// Copies 4 bytes from $00:8000 to $00:9000, which is ROM to ROM. The chip stays locked, with the
// transfer still requested, until $7F53 is written; that write releases it and halts.
TEST(Cx4, DmaBetweenRomAndRomLocksUntil7F53) {
  Chip chip;
  chip.io(0x7F40, 0x00);
  chip.io(0x7F41, 0x80);
  chip.io(0x7F42, 0x00);
  chip.io(0x7F43, 4);
  chip.io(0x7F44, 0);
  chip.io(0x7F45, 0x00);
  chip.io(0x7F46, 0x90);
  chip.io(0x7F47, 0x00);
  cx4_sync(chip.c, 1000);
  EXPECT_TRUE(cx4_locked(chip.c));
  EXPECT_EQ(chip.c->io.dma_active, 1) << "still requested";
  EXPECT_TRUE(cx4_owns_bus(chip.c));
  chip.io(0x7F53, 0);
  EXPECT_FALSE(cx4_locked(chip.c));
  EXPECT_EQ(chip.c->io.halt, 1);

  // ROM to data RAM moves the bytes.
  Chip ok;
  // ROM index i holds $00:8000 + i, so these bytes sit at $00:8010..$00:8013, the source
  // programmed below.
  for (int i = 0; i < 4; i++) ok.rom[0x10 + i] = (uint8_t)(0xA0 + i);
  ok.io(0x7F40, 0x10);
  ok.io(0x7F41, 0x80);
  ok.io(0x7F42, 0x00);
  ok.io(0x7F43, 4);
  ok.io(0x7F45, 0x00);
  ok.io(0x7F46, 0x60);
  ok.io(0x7F47, 0x00);
  cx4_sync(ok.c, 1000);
  EXPECT_EQ(ok.c->io.dma_active, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(cx4_read(ok.c, (uint16_t)(0x6000 + i)), 0xA0 + i);
}

TEST(Cx4, StatusAndMainCpuRegisters) {
  Chip chip;
  EXPECT_EQ(cx4_read(chip.c, 0x7F53), 0x00) << "halted, idle";
  chip.io(0x7F48, 1);  // cache load requested while halted
  // A cache load requested while halted sets both top status bits and gives the CX4 the bus.
  EXPECT_EQ(cx4_read(chip.c, 0x7F53) & 0xC0, 0xC0);
  EXPECT_TRUE(cx4_owns_bus(chip.c));
  EXPECT_EQ(cx4_read(chip.c, 0x7F58), 0);
  // Vector bytes answer the main CPU's vector fetches while the CX4 owns the bus.
  cx4_write(chip.c, 0x7F6E, 0x34);
  // The vector byte written at $7F6E answers a fetch from $FFEE.
  EXPECT_EQ(cx4_read_vector_override(chip.c, 0xFFEE), 0x34);
  // GPR bytes through both windows.
  cx4_write(chip.c, 0x7F83, 0x12);
  // $7F83 and $7FC3 reach the same byte, the low byte of GPR1.
  EXPECT_EQ(cx4_read(chip.c, 0x7FC3), 0x12);
  EXPECT_EQ(chip.c->r.gpr[1], 0x12u);
  // Data RAM window and its host pointer.
  cx4_write(chip.c, 0x6123, 0x77);
  EXPECT_EQ(cx4_read(chip.c, 0x7123), 0x77);
  EXPECT_EQ(*cx4_ram_ptr(chip.c, 0x6123), 0x77);
  // $6C00 has no host pointer, unlike $6123.
  EXPECT_EQ(cx4_ram_ptr(chip.c, 0x6C00), nullptr);
  EXPECT_EQ(cx4_read(nullptr, 0x6000), 0);
}

// The loop never halts, so the write lands on a running chip. It records the new start PC but
// neither starts another run nor moves the PC.
TEST(Cx4, Writing7F4FWhileRunningChangesOnlyTheStartPc) {
  Chip chip;
  chip.page(0, {0x0800});  // JMP 0 forever
  chip.start(0, 0);
  cx4_sync(chip.c, 5000);
  ASSERT_EQ(chip.c->io.halt, 0);
  uint64_t before = chip.c->run_count;
  chip.io(0x7F4F, 0x20);
  EXPECT_EQ(chip.c->io.start_pc, 0x20);
  EXPECT_EQ(chip.c->run_count, before);
  EXPECT_NE(chip.c->r.pc, 0x20);
}

TEST(Cx4, BusReadLandsAfterTheWaitStates) {
  Chip chip;
  // ROM index i maps to $00:8000 + i, so index 0x4000 is $00:C000.
  chip.rom[0x4000] = 0x5C;  // $00:C000
  chip.set_gpr(2, 0x00C000);
  chip.page(0, {0x6262, 0x602E, 0, 0, 0, 0, 0xFC00});  // MAR = GPR2; read register $2E
  chip.start(0, 0);
  // Written after start(), so the three ROM wait states apply to this run.
  chip.io(0x7F50, 0x30);  // 3 ROM wait states: the byte lands 4 cycles on
  cx4_execute(chip.c);    // loads the cache, MAR
  cx4_execute(chip.c);    // starts the read
  EXPECT_TRUE(cx4_owns_bus(chip.c));
  // Each cx4_execute here is one cycle. The read holds the bus and MDR stays 0 for three cycles;
  // the byte arrives on the fourth and the bus is released.
  for (int i = 0; i < 3; i++) {
    cx4_execute(chip.c);
    EXPECT_EQ(chip.c->r.mdr, 0u) << "after " << i + 1 << " cycles";
  }
  cx4_execute(chip.c);
  EXPECT_EQ(chip.c->r.mdr, 0x5Cu);
  EXPECT_FALSE(cx4_owns_bus(chip.c));
}

TEST(Cx4, RunRingAndDataRomStatistics) {
  Chip chip;
  for (int i = 0; i < 5000; i++) {
    chip.start((uint16_t)(i & 0x7FFF), (uint8_t)i);
    chip.io(0x7F53, 0);  // halt again, so the next write starts
  }
  // 5000 starts are counted, but the ring keeps only the last 4096. The oldest copied is sequence
  // 904 and the newest 4999, with PB 4999 from i & 0x7FFF and the cache base set by start().
  EXPECT_EQ(cx4_run_ring_count(chip.c), 5000u);
  std::vector<Cx4RunStart> out(5000);
  ASSERT_EQ(cx4_run_ring_copy(chip.c, out.data(), 5000), 4096);
  EXPECT_EQ(out[0].sequence, 5000u - 4096);
  EXPECT_EQ(out[4095].sequence, 4999u);
  EXPECT_EQ(out[4095].pb, 4999);
  EXPECT_EQ(out[4095].cache_base, 0x008000u);
  EXPECT_EQ(cx4_run_ring_copy(chip.c, out.data(), 0), 0);

  Chip fresh;
  fresh.page(0, {0x7401, 0x7401, 0x7700, 0x7000, 0xFC00});  // RDROM 1, 1, 768, then entry A & $3FF (A = 0)
  fresh.start(0, 0);
  EXPECT_EQ(cx4_run_ring_copy(fresh.c, out.data(), 10), 1) << "only the starts recorded";
  // Set to 9 so the test sees the call overwrite both with 0 before any read.
  uint32_t lo = 9, hi = 9;
  cx4_rdrom_index_range(fresh.c, &lo, &hi);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 0u);
  ASSERT_TRUE(fresh.run());
  // Reads of entries 1, 1, 768 and 0 give 4 hits but 3 distinct entries. Entries 1, 1 and 0 fall
  // in block 0 and 768 in block 3, and the range spans 0 to 768.
  EXPECT_EQ(cx4_rdrom_hits(fresh.c), 4u);
  EXPECT_EQ(cx4_rdrom_distinct(fresh.c), 3u) << "entry 1 counts once";
  EXPECT_EQ(cx4_rdrom_block_hits(fresh.c, 0), 3u);
  EXPECT_EQ(cx4_rdrom_block_hits(fresh.c, 3), 1u);
  EXPECT_EQ(cx4_rdrom_block_hits(fresh.c, 4), 0u);
  cx4_rdrom_index_range(fresh.c, &lo, &hi);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 768u);
  EXPECT_GE(cx4_instructions_executed(fresh.c), 5u);
}

// A first pass with a counting stream and no buffer measures the state size. The second pass
// writes into a buffer of exactly that size, and a fresh chip loads it back with A and the pending
// interrupt.
TEST(Cx4, StateRoundTripAndRefusal) {
  Chip a;
  a.page(0, {0x6412, 0xFC00});
  a.start(0, 0);
  ASSERT_TRUE(a.run());
  StateStream count = state_stream_memory(nullptr, 0, true);
  ASSERT_TRUE(cx4_saveload(a.c, &count));
  std::vector<uint8_t> buf(count.position);
  // The expected total pins the layout, so adding or resizing a saved field changes this count and
  // the offsets used below.
  EXPECT_EQ(buf.size(), 1024u + 3072 + 112 + 84 + 32 + 1 + 8 + 4);
  StateStream save = state_stream_memory(buf.data(), buf.size(), true);
  ASSERT_TRUE(cx4_saveload(a.c, &save));

  Chip b;
  StateStream load = state_stream_memory(buf.data(), buf.size(), false);
  ASSERT_TRUE(cx4_saveload(b.c, &load));
  EXPECT_EQ(b.c->r.a, 0x12u);
  EXPECT_TRUE(cx4_irq_pending(b.c));

  // A cache page of 2 or a flag byte of 7 is refused, and nothing is taken.
  for (size_t offset : {1024u + 3072 + 112 + 41, 1024u + 3072 + 3, 1024u + 3072 + 112 + 84 + 32}) {
    std::vector<uint8_t> bad = buf;
    bad[offset] = offset == 1024u + 3072 + 112 + 41 ? 2 : 7;
    // A is poisoned with 0x99 at its offset, so a load that copied anything before refusing would
    // leave A nonzero.
    bad[1024 + 3072 + 8] = 0x99;  // A
    Chip d;
    StateStream l = state_stream_memory(bad.data(), bad.size(), false);
    EXPECT_FALSE(cx4_saveload(d.c, &l)) << offset;
    EXPECT_EQ(d.c->r.a, 0u) << offset;
  }
  // A null stream fails, while a null chip with a counting stream succeeds.
  EXPECT_FALSE(cx4_saveload(a.c, nullptr));
  StateStream none = state_stream_memory(nullptr, 0, true);
  EXPECT_TRUE(cx4_saveload(nullptr, &none));
}

// The whole machine: the main CPU starts a program and sleeps in WAI until
// the CX4's interrupt, through the bridge and the beam frame driver.
TEST(Cx4Cartridge, MainCpuStartsAProgramAndWaitsForTheInterrupt) {
  // The cartridge is loaded in a quiet session with stderr captured, and up to 10 frames run until
  // WRAM 0 holds PASS or FAIL. On failure the message adds the check number from WRAM 4, two data
  // RAM bytes and the halt flag.
  std::vector<uint8_t> image = read_test_cart("cx4_run.sfc");
  if (image.empty()) PREREQUISITE_MISSING("cx4_run.sfc not assembled (build the corvane_carts target)");
  std::string error;
  testing::internal::CaptureStderr();
  std::unique_ptr<HeadlessSession> s = open_quiet_session(image, &error);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(g_snes->cart->type, kCartCx4);
  std::string verdict;
  for (int f = 0; f < 10 && verdict.empty(); f++) {
    headless_session_frame(s.get(), 0);
    if (!memcmp(g_ram, "PASS", 4) || !memcmp(g_ram, "FAIL", 4)) verdict.assign((const char *)g_ram, 4);
  }
  Cx4 *c = g_snes->cart->cx4;
  EXPECT_EQ(verdict, "PASS") << "failing check " << (g_ram[4] | g_ram[5] << 8) << ", data RAM " << std::hex
                             << (int)c->data_ram[0] << " " << (int)c->data_ram[6] << ", halt " << (int)c->io.halt;
  // Exactly one program start over the whole run, and the interrupt no longer pending once the
  // verdict is in.
  EXPECT_EQ(cx4_run_ring_count(c), 1u);
  EXPECT_FALSE(cx4_irq_pending(c));
  headless_session_close(s.get());
}

}  // namespace
