// Behaviours the reference vectors do not reach: interrupts and WAI, the
// deliberate departures from the published processor, word callbacks,
// block moves, the snapshot block and the diagnostic output lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/cpu/interp816.h"
#include "runtime/snes/state_stream.h"

namespace {

// A flat 16 MiB array indexed by the full 24-bit address, so every bank is distinct and nothing
// mirrors. Byte callbacks log each access in order. Word callbacks only count their calls unless
// take_words is set, and even then they do not log, so the byte log shows which accesses the
// interpreter split into bytes.
struct Bus {
  std::vector<uint8_t> ram = std::vector<uint8_t>(1u << 24, 0);
  // Each entry is the address plus the value written, or -1 for a read; writes() keeps the
  // non-negative ones.
  std::vector<std::pair<uint32_t, int>> log;  // value -1 = read
  int word_reads = 0, word_writes = 0;
  // Stays -1 until writeWord is first called, then holds the rmw flag as 0 or 1.
  int last_rmw = -1;
  bool take_words = false;  // word callbacks handle the access

  static uint8_t read(void *u, uint32_t a) {
    Bus *b = static_cast<Bus *>(u);
    b->log.emplace_back(a, -1);
    return b->ram[a];
  }
  static void write(void *u, uint32_t a, uint8_t v) {
    Bus *b = static_cast<Bus *>(u);
    b->log.emplace_back(a, v);
    b->ram[a] = v;
  }
  // Counts every offer before deciding, so a test can see that words were offered even when all of
  // them are declined; returning false hands the access back to the byte callbacks.
  static bool readWord(void *u, uint32_t lo, uint32_t hi, uint16_t *out) {
    Bus *b = static_cast<Bus *>(u);
    b->word_reads++;
    if (!b->take_words) return false;
    *out = static_cast<uint16_t>(b->ram[lo] | b->ram[hi] << 8);
    return true;
  }
  static bool writeWord(void *u, uint32_t lo, uint32_t hi, uint16_t v, bool rmw) {
    Bus *b = static_cast<Bus *>(u);
    b->word_writes++;
    b->last_rmw = rmw;
    if (!b->take_words) return false;
    b->ram[lo] = static_cast<uint8_t>(v);
    b->ram[hi] = static_cast<uint8_t>(v >> 8);
    return true;
  }
  // The addresses written, in the order written, with reads dropped; the tests use this for push
  // order and store order.
  std::vector<uint32_t> writes() const {
    std::vector<uint32_t> w;
    for (auto &e : log)
      if (e.second >= 0) w.push_back(e.first);
    return w;
  }
};

// One interpreter wired to its own Bus, with word callbacks left unset unless a test installs
// them.
struct Machine {
  Bus bus;
  Interp816 *cpu;
  Machine() {
    cpu = interp816_init(&bus, Bus::read, Bus::write);
    // Cleared so a BRK does not print the warning line; the BRK diagnostic test turns it back on.
    cpu->brk_warn = 0;
  }
  ~Machine() { interp816_free(cpu); }
  // Native mode, 8-bit A and index, code at $00:8000.
  void code(std::initializer_list<uint8_t> bytes, uint32_t at = 0x8000) {
    // Copies the bytes starting at `at` and points PB:PC there, so 0x2A9000 gives PB $2A and PC
    // $9000. The processor mode is left to native() or emulation().
    uint32_t a = at;
    for (uint8_t b : bytes) bus.ram[a++] = b;
    cpu->PB = static_cast<uint8_t>(at >> 16);
    cpu->PC = static_cast<uint16_t>(at);
  }
  void native(bool m8, bool x8) {
    cpu->E = 0;
    interp816_setFlags(cpu, static_cast<uint8_t>((m8 ? 0x20 : 0) | (x8 ? 0x10 : 0)));
  }
  void emulation() {
    cpu->E = 1;
    // $34 sets M, X and I, the status that reset leaves (see ResetLoadsVectorAndPowerOnRegisters).
    interp816_setFlags(cpu, 0x34);
  }
};

TEST(Interp816Step, StoppedRecordNeverFetches) {
  Machine m;
  // $DB is STP. The three steps after it must cost 1 cycle each and touch the bus not at all, even
  // with an NMI and an unmasked IRQ pending, and PC stays just past STP.
  m.code({0xDB, 0xEA});
  m.native(true, true);
  EXPECT_EQ(interp816_runOpcode(m.cpu), 3);
  m.bus.log.clear();
  m.cpu->nmi_wanted = 1;
  m.cpu->irq_wanted = 1;
  m.cpu->I = 0;
  for (int i = 0; i < 3; i++) EXPECT_EQ(interp816_runOpcode(m.cpu), 1);
  EXPECT_TRUE(m.bus.log.empty());
  EXPECT_EQ(m.cpu->PC, 0x8001);
}

TEST(Interp816Step, WaitEndsOnIrqRequestEvenWithInterruptsMasked) {
  struct Case {
    uint8_t i_flag;
    int cycles;        // of the step after the request
    uint16_t pc_after; // where execution stands
    uint8_t irq_left;  // irq_wanted after the step
  };
  const Case cases[] = {
      {1, 2, 0x8002, 1},  // masked: the NOP after WAI runs, the request stays
      {0, 8, 0x9000, 0},  // unmasked: the IRQ is taken in the same step
  };
  for (const Case &c : cases) {
    Machine m;
    // The native IRQ vector, pointing the handler at $00:9000.
    m.bus.ram[0xFFEE] = 0x00;
    m.bus.ram[0xFFEF] = 0x90;
    m.code({0xCB, 0xEA});
    m.native(true, true);
    m.cpu->S = 0x1FF;
    m.cpu->I = c.i_flag;
    EXPECT_EQ(interp816_runOpcode(m.cpu), 3);
    EXPECT_EQ(m.cpu->waiting, 1);
    // A waiting step with nothing requested costs 1 cycle and stays waiting.
    EXPECT_EQ(interp816_runOpcode(m.cpu), 1);  // nothing requested yet
    m.cpu->irq_wanted = 1;
    EXPECT_EQ(interp816_runOpcode(m.cpu), c.cycles) << "I=" << int(c.i_flag);
    EXPECT_EQ(m.cpu->waiting, 0);
    EXPECT_EQ(m.cpu->PC, c.pc_after);
    EXPECT_EQ(m.cpu->irq_wanted, c.irq_left);
  }
}

TEST(Interp816Step, InterruptsPushBankAndUseNativeVectorsInBothModes) {
  struct Case {
    bool emulation;
    bool irq;
    uint16_t s_before, s_after;
    uint32_t pushed[4];
    uint16_t vector;
  };
  // With S=$0101 the four pushes go $101, $100, then in emulation wrap to $1FF, $1FE (S ends
  // $01FD), while native mode runs on into page 0 (S ends $00FD). Emulation uses the native
  // vectors too: NMI $FFEA to $A000, IRQ $FFEE to $B000.
  const Case cases[] = {
      {true, false, 0x0101, 0x01FD, {0x101, 0x100, 0x1FF, 0x1FE}, 0xA000},  // NMI wraps in page 1
      {true, true, 0x01F0, 0x01EC, {0x1F0, 0x1EF, 0x1EE, 0x1ED}, 0xB000},
      {false, false, 0x0101, 0x00FD, {0x101, 0x100, 0x0FF, 0x0FE}, 0xA000},
  };
  for (const Case &c : cases) {
    Machine m;
    m.bus.ram[0xFFEA] = 0x00;
    m.bus.ram[0xFFEB] = 0xA0;
    m.bus.ram[0xFFEE] = 0x00;
    m.bus.ram[0xFFEF] = 0xB0;
    // Code at $12:3456, so the pushed bank is $12 and the return address is $3456.
    m.code({0xEA}, 0x123456);
    if (c.emulation) m.emulation();
    else m.native(true, true);
    m.cpu->I = 0;
    // Set so the test can see interrupt entry clear decimal mode; the captured flags still hold
    // it, and RTI must bring it back.
    m.cpu->Dec = 1;
    m.cpu->S = c.s_before;
    if (c.irq) m.cpu->irq_wanted = 1;
    else m.cpu->nmi_wanted = 1;
    uint8_t flags = interp816_getFlags(m.cpu);
    m.bus.log.clear();
    EXPECT_EQ(interp816_runOpcode(m.cpu), 8);
    std::vector<uint32_t> w = m.bus.writes();
    ASSERT_EQ(w.size(), 4u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(w[i], c.pushed[i]);
    EXPECT_EQ(m.bus.ram[c.pushed[0]], 0x12);  // PB
    // Then the return address high byte, then its low byte, then the status.
    EXPECT_EQ(m.bus.ram[c.pushed[1]], 0x34);
    EXPECT_EQ(m.bus.ram[c.pushed[2]], 0x56);
    EXPECT_EQ(m.bus.ram[c.pushed[3]], flags);
    EXPECT_EQ(m.cpu->S, c.s_after);
    EXPECT_EQ(m.cpu->PC, c.vector);
    EXPECT_EQ(m.cpu->PB, 0);
    EXPECT_EQ(m.cpu->I, 1);
    EXPECT_EQ(m.cpu->Dec, 0);
    EXPECT_EQ(m.cpu->nmi_wanted, 0);
    EXPECT_EQ(m.cpu->irq_wanted, 0);
    // RTI brings everything back, bank included, in both modes.
    m.bus.ram[c.vector] = 0x40;
    interp816_runOpcode(m.cpu);
    EXPECT_EQ(m.cpu->PB, 0x12);
    EXPECT_EQ(m.cpu->PC, 0x3456);
    EXPECT_EQ(m.cpu->S, c.s_before);
    EXPECT_EQ(interp816_getFlags(m.cpu), flags);
  }
}

// Every way into a handler and back out through RTI, in both modes: the
// frame each entry pushes must be the one RTI pulls, so the code resumes at
// the return address in its own bank with the stack and status it had. The
// stack starts at the bottom of page 1 so an emulation-mode frame wraps.
TEST(Interp816Step, EveryInterruptEntryReturnsThroughRti) {
  enum Kind { kBrk, kCop, kIrq, kNmi };
  struct Case {
    const char *name;
    Kind kind;
    bool emulation;
    uint16_t vector;  // where the handler is looked up
  };
  // All entries point at the same handler at $00:C000; only the vector address differs. BRK alone
  // uses a different vector in each mode, $FFFE in emulation and $FFE6 in native.
  const Case cases[] = {
      {"BRK, emulation", kBrk, true, 0xFFFE},  {"BRK, native", kBrk, false, 0xFFE6},
      {"COP, emulation", kCop, true, 0xFFE4},  {"COP, native", kCop, false, 0xFFE4},
      {"IRQ, emulation", kIrq, true, 0xFFEE},  {"IRQ, native", kIrq, false, 0xFFEE},
      {"NMI, emulation", kNmi, true, 0xFFEA},  {"NMI, native", kNmi, false, 0xFFEA},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.bus.ram[c.vector] = 0x00;
    m.bus.ram[c.vector + 1] = 0xC0;
    m.bus.ram[0x00C000] = 0x40;  // the handler is a bare RTI
    // The software interrupts sit in the code; the hardware ones arrive
    // before the NOP and return to it.
    bool software = c.kind == kBrk || c.kind == kCop;
    // BRK ($00) and COP ($02) carry the signature byte $55, so their return address is $9002, past
    // it. The hardware interrupts return to the NOP at $9000.
    if (software) m.code({static_cast<uint8_t>(c.kind == kBrk ? 0x00 : 0x02), 0x55, 0xEA}, 0x2A9000);
    else m.code({0xEA}, 0x2A9000);
    if (c.emulation) m.emulation();
    else m.native(false, true);
    // Pushes land at $102, $101, $100 and then $1FF in emulation; RTI must pull them from the same
    // places to restore S to $0102.
    m.cpu->S = 0x0102;
    m.cpu->I = 0;
    m.cpu->Dec = 1;
    m.cpu->C = 1;
    m.cpu->A = 0x1234;
    if (c.kind == kIrq) m.cpu->irq_wanted = 1;
    if (c.kind == kNmi) m.cpu->nmi_wanted = 1;
    uint8_t flags = interp816_getFlags(m.cpu);
    m.bus.log.clear();

    interp816_runOpcode(m.cpu);  // into the handler
    ASSERT_EQ(m.cpu->PB, 0);
    ASSERT_EQ(m.cpu->PC, 0xC000);
    EXPECT_EQ(m.bus.writes().size(), 4u) << "bank, return address and status";
    EXPECT_EQ(m.cpu->I, 1);
    EXPECT_EQ(m.cpu->Dec, 0);
    interp816_runOpcode(m.cpu);  // RTI

    EXPECT_EQ(m.cpu->PB, 0x2A);
    EXPECT_EQ(m.cpu->PC, software ? 0x9002 : 0x9000);
    EXPECT_EQ(m.cpu->S, 0x0102);
    EXPECT_EQ(m.cpu->E, c.emulation ? 1 : 0);
    EXPECT_EQ(interp816_getFlags(m.cpu), flags);
    EXPECT_EQ(m.cpu->A, 0x1234);
    // And the code carries on there: the NOP runs.
    EXPECT_EQ(interp816_runOpcode(m.cpu), 2);
    EXPECT_EQ(m.cpu->PC, software ? 0x9003 : 0x9001);
  }
}

// One instruction on a prepared machine: registers, cycles and where it wrote.
struct InsnCase {
  // Shown with the cycle mismatch and as the trace for the check.
  const char *name;
  std::function<void(Machine &)> setup;
  // What interp816_runOpcode must return for the single step.
  int cycles;
  // May be null when the cycle count is the only thing checked.
  std::function<void(Machine &)> check;
};

TEST(Interp816Instructions, DeliberateChoicesAndTiming) {
  const InsnCase cases[] = {
      {"LDA abs,X without page crossing",
       [](Machine &m) { m.native(true, true); m.cpu->X = 0x10; m.code({0xBD, 0x00, 0x20}); }, 4, nullptr},
      {"LDA abs,X crossing a page",
       [](Machine &m) { m.native(true, true); m.cpu->X = 0x10; m.code({0xBD, 0xF8, 0x20}); }, 5, nullptr},
      {"LDA abs,X with 16-bit index pays the cycle always",
       [](Machine &m) { m.native(true, false); m.cpu->X = 0x10; m.code({0xBD, 0x00, 0x20}); }, 5, nullptr},
      {"STA abs,X 8-bit", [](Machine &m) { m.native(true, true); m.cpu->X = 0x10; m.code({0x9D, 0xF8, 0x20}); }, 5,
       nullptr},
      {"STA abs,X 16-bit", [](Machine &m) { m.native(false, true); m.cpu->X = 0x10; m.code({0x9D, 0xF8, 0x20}); }, 6,
       nullptr},
      {"LDA dp with D low byte set",
       [](Machine &m) { m.native(true, true); m.cpu->D = 0x0001; m.code({0xA5, 0x10}); }, 4, nullptr},
      {"LDA abs 16-bit crosses into the next bank",
       [](Machine &m) {
         m.native(false, true);
         m.cpu->DB = 0x7E;
         // A 16-bit read at $7E:FFFF takes its high byte from $7F:0000, giving $1234.
         m.bus.ram[0x7EFFFF] = 0x34;
         m.bus.ram[0x7F0000] = 0x12;
         m.code({0xAD, 0xFF, 0xFF});
       },
       5, [](Machine &m) { EXPECT_EQ(m.cpu->A, 0x1234); }},
      {"LDA dp 16-bit wraps within bank 0",
       [](Machine &m) {
         m.native(false, true);
         m.cpu->D = 0xFF00;
         // D=$FF00 plus $FF gives $FFFF. The high byte wraps to $00:0000, not $01:0000, so A
         // becomes $5678 and the $EE must never be read.
         m.bus.ram[0x00FFFF] = 0x78;
         m.bus.ram[0x000000] = 0x56;
         m.bus.ram[0x010000] = 0xEE;
         m.code({0xA5, 0xFF});
       },
       4, [](Machine &m) { EXPECT_EQ(m.cpu->A, 0x5678); }},
      {"direct page does not wrap within its page in emulation mode",
       [](Machine &m) {
         m.emulation();
         // $0100 + $F0 + X $20 = $0210, so the full sum is read ($99), not the in-page address
         // $0110 ($11).
         m.cpu->D = 0x0100;
         m.cpu->X = 0x20;
         m.bus.ram[0x000210] = 0x99;
         m.bus.ram[0x000110] = 0x11;
         m.code({0xB5, 0xF0});
       },
       4, [](Machine &m) { EXPECT_EQ(m.cpu->A & 0xFF, 0x99); }},
      {"taken branch in emulation mode across a page adds one cycle only",
       [](Machine &m) { m.emulation(); m.cpu->C = 0; m.code({0x90, 0x7F}, 0x80F0); }, 3,
       [](Machine &m) { EXPECT_EQ(m.cpu->PC, 0x80F2 + 0x7F); }},
      {"16-bit INC without word callbacks writes the high byte first",
       [](Machine &m) {
         m.native(false, true);
         m.cpu->DB = 0x7E;
         // $12FF + 1 = $1300: the new high byte $13 goes to $7E1001 before the low byte $00 goes
         // to $7E1000.
         m.bus.ram[0x7E1000] = 0xFF;
         m.bus.ram[0x7E1001] = 0x12;
         m.code({0xEE, 0x00, 0x10});
       },
       8,
       [](Machine &m) {
         std::vector<uint32_t> w = m.bus.writes();
         ASSERT_EQ(w.size(), 2u);
         EXPECT_EQ(w[0], 0x7E1001u);
         EXPECT_EQ(w[1], 0x7E1000u);
         EXPECT_EQ(m.bus.ram[0x7E1000], 0x00);
         EXPECT_EQ(m.bus.ram[0x7E1001], 0x13);
       }},
      {"16-bit STA writes the low byte first",
       [](Machine &m) { m.native(false, true); m.cpu->A = 0xBEEF; m.cpu->DB = 0x7E; m.code({0x8D, 0x00, 0x10}); }, 5,
       [](Machine &m) {
         // Unlike the INC above, a plain store writes $7E1000 before $7E1001.
         std::vector<uint32_t> w = m.bus.writes();
         ASSERT_EQ(w.size(), 2u);
         EXPECT_EQ(w[0], 0x7E1000u);
         EXPECT_EQ(w[1], 0x7E1001u);
       }},
      {"PEA $C2AE clears Y", [](Machine &m) { m.native(true, false); m.cpu->S = 0x1FF; m.cpu->Y = 0x1234; m.code({0xF4, 0xAE, 0xC2}); },
       5, [](Machine &m) { EXPECT_EQ(m.cpu->Y, 0); EXPECT_EQ(m.bus.ram[0x1FF], 0xC2); EXPECT_EQ(m.bus.ram[0x1FE], 0xAE); }},
      {"PEA $C2AF leaves Y", [](Machine &m) { m.native(true, false); m.cpu->S = 0x1FF; m.cpu->Y = 0x1234; m.code({0xF4, 0xAF, 0xC2}); },
       5, [](Machine &m) { EXPECT_EQ(m.cpu->Y, 0x1234); }},
      {"XCE into emulation clears index high bytes and puts S in page 1",
       [](Machine &m) {
         // XCE swaps C and E, so C=1 enters emulation and C then reads 0. The index registers keep
         // only their low bytes ($34, $CD), and S keeps its low byte in page 1 ($0345 becomes
         // $0145).
         m.native(false, false);
         m.cpu->C = 1;
         m.cpu->X = 0x1234;
         m.cpu->Y = 0xABCD;
         m.cpu->S = 0x0345;
         m.code({0xFB});
       },
       2,
       [](Machine &m) {
         EXPECT_EQ(m.cpu->E, 1);
         EXPECT_EQ(m.cpu->C, 0);
         EXPECT_EQ(m.cpu->MF, 1);
         EXPECT_EQ(m.cpu->XF, 1);
         EXPECT_EQ(m.cpu->X, 0x34);
         EXPECT_EQ(m.cpu->Y, 0xCD);
         EXPECT_EQ(m.cpu->S, 0x0145);
       }},
      {"TXS keeps all 16 bits in emulation mode",
       [](Machine &m) { m.emulation(); m.cpu->X = 0x0042; m.cpu->S = 0x01FF; m.code({0x9A}); }, 2,
       [](Machine &m) { EXPECT_EQ(m.cpu->S, 0x0042); }},
      {"JSL in emulation mode keeps the stack in page 1",
       [](Machine &m) { m.emulation(); m.cpu->S = 0x0101; m.code({0x22, 0x00, 0x90, 0x05}, 0x028000); }, 8,
       [](Machine &m) {
         // JSL from $02:8000 pushes bank $02 at $101 and $8003, the last byte of the 4-byte
         // instruction, as $80 at $100 and $03 at $1FF. The third push wraps in page 1, so S ends
         // at $01FE.
         EXPECT_EQ(m.cpu->S, 0x01FE);
         EXPECT_EQ(m.bus.ram[0x101], 0x02);
         EXPECT_EQ(m.bus.ram[0x100], 0x80);
         EXPECT_EQ(m.bus.ram[0x1FF], 0x03);
         EXPECT_EQ(m.cpu->PB, 0x05);
         EXPECT_EQ(m.cpu->PC, 0x9000);
       }},
      {"BRK in emulation mode pushes the bank too and vectors through $FFFE",
       [](Machine &m) {
         m.emulation();
         m.cpu->S = 0x01FF;
         m.bus.ram[0xFFFE] = 0x00;
         m.bus.ram[0xFFFF] = 0xC0;
         m.code({0x00, 0x55}, 0x038000);
       },
       7,
       [](Machine &m) {
         // Bank $03, return address $8002 past the signature byte, then status; S drops by four
         // from $01FF to $01FB.
         EXPECT_EQ(m.bus.writes().size(), 4u);
         EXPECT_EQ(m.cpu->S, 0x01FB);
         EXPECT_EQ(m.bus.ram[0x1FF], 0x03);
         EXPECT_EQ(m.bus.ram[0x1FE], 0x80);
         EXPECT_EQ(m.bus.ram[0x1FD], 0x02);
         // Bit $10 of the pushed status is the break bit in emulation mode.
         EXPECT_EQ(m.bus.ram[0x1FC] & 0x10, 0x10);
         EXPECT_EQ(m.cpu->PC, 0xC000);
         EXPECT_EQ(m.cpu->PB, 0);
       }},
      {"BRK in native mode pushes the bank and vectors through $FFE6",
       [](Machine &m) {
         m.native(true, true);
         m.cpu->S = 0x01FF;
         m.bus.ram[0xFFE6] = 0x00;
         m.bus.ram[0xFFE7] = 0xC1;
         m.code({0x00, 0x55}, 0x038000);
       },
       7, [](Machine &m) { EXPECT_EQ(m.bus.writes().size(), 4u); EXPECT_EQ(m.cpu->PC, 0xC100); }},
      {"COP in emulation mode pushes four bytes and vectors through $FFE4",
       [](Machine &m) {
         m.emulation();
         m.cpu->S = 0x01FF;
         m.bus.ram[0xFFE4] = 0x00;
         m.bus.ram[0xFFE5] = 0xD0;
         m.code({0x02, 0x55}, 0x038000);
       },
       8,
       [](Machine &m) {
         EXPECT_EQ(m.bus.writes().size(), 4u);
         EXPECT_EQ(m.bus.ram[0x1FF], 0x03);
         EXPECT_EQ(m.cpu->S, 0x01FB);
         EXPECT_EQ(m.cpu->PC, 0xD000);
         EXPECT_EQ(m.cpu->I, 1);
       }},
      {"MVN with A = 0 moves one byte and finishes",
       [](Machine &m) {
         // $54 is MVN, with operands destination bank $7F, then source bank $7E. A counts bytes
         // left minus one, so A=0 moves exactly one byte: A wraps to $FFFF, X and Y step up, DB
         // takes the destination bank and PC moves past the 3-byte instruction.
         m.native(false, false);
         m.cpu->A = 0;
         m.cpu->X = 0x1000;
         m.cpu->Y = 0x2000;
         m.bus.ram[0x7E1000] = 0x5A;
         m.code({0x54, 0x7F, 0x7E});
       },
       7,
       [](Machine &m) {
         EXPECT_EQ(m.bus.ram[0x7F2000], 0x5A);
         EXPECT_EQ(m.cpu->A, 0xFFFF);
         EXPECT_EQ(m.cpu->X, 0x1001);
         EXPECT_EQ(m.cpu->Y, 0x2001);
         EXPECT_EQ(m.cpu->DB, 0x7F);
         EXPECT_EQ(m.cpu->PC, 0x8003);
       }},
      {"MVP with more to move runs again and steps downwards",
       [](Machine &m) {
         // $44 is MVP, stepping X and Y downwards. With A=5 one byte moves, A drops to 4 and PC
         // stays at $8000, so the next step repeats the instruction. Y goes from 0 to $FF because
         // an 8-bit index keeps no high byte.
         m.native(false, true);
         m.cpu->A = 5;
         m.cpu->X = 0x10;
         m.cpu->Y = 0x00;
         m.bus.ram[0x7E0010] = 0xA5;
         m.code({0x44, 0x7F, 0x7E});
       },
       7,
       [](Machine &m) {
         EXPECT_EQ(m.bus.ram[0x7F0000], 0xA5);
         EXPECT_EQ(m.cpu->A, 4);
         EXPECT_EQ(m.cpu->X, 0x0F);
         EXPECT_EQ(m.cpu->Y, 0xFF);  // high byte cleared with 8-bit index
         EXPECT_EQ(m.cpu->PC, 0x8000);
       }},
  };
  // Each case gets a fresh Machine. The log is cleared after setup so writes() sees only the
  // instruction's own stores.
  for (const InsnCase &c : cases) {
    Machine m;
    c.setup(m);
    m.bus.log.clear();
    EXPECT_EQ(interp816_runOpcode(m.cpu), c.cycles) << c.name;
    if (c.check) {
      SCOPED_TRACE(c.name);
      c.check(m);
    }
  }
}

TEST(Interp816Instructions, SetFlagsInEmulationKeepsWidthsAndPageOne) {
  Machine m;
  m.emulation();
  // In emulation a status of $00 is not taken as it stands: M and X stay set, S is kept in page 1
  // ($0342 becomes $0142) and getFlags reads back $30.
  m.cpu->S = 0x0342;
  interp816_setFlags(m.cpu, 0x00);
  EXPECT_EQ(m.cpu->MF, 1);
  EXPECT_EQ(m.cpu->XF, 1);
  EXPECT_EQ(m.cpu->S, 0x0142);
  EXPECT_EQ(interp816_getFlags(m.cpu), 0x30);
}

// A mixed program run twice: word callbacks that decline must leave every
// byte access, register and cycle exactly as with no callbacks at all.
TEST(Interp816WordCallbacks, DecliningCallbacksChangeNothing) {
  // Runs nine instructions: LDA abs, ADC, STA, INC, LDA (dp), STA, JSR, RTS at $8020, NOP. The
  // data goes $1234, plus $0101 with carry clear to $1335, stored and incremented to $1336 at
  // $7E2002, then $1234 is reloaded through the pointer at $0010 and stored at $7E2004. Returns A,
  // PC, S, status and the total cycles.
  auto run = [](bool withCallbacks, bool take, std::vector<std::pair<uint32_t, int>> *log, Bus *out) {
    Machine m;
    if (withCallbacks) {
      m.cpu->read_word = Bus::readWord;
      m.cpu->write_word = Bus::writeWord;
    }
    m.bus.take_words = take;
    m.native(false, false);
    m.cpu->S = 0x1FF;
    m.cpu->DB = 0x7E;
    m.bus.ram[0x7E2000] = 0x34;
    m.bus.ram[0x7E2001] = 0x12;
    m.bus.ram[0x0010] = 0x00;
    m.bus.ram[0x0011] = 0x20;
    // LDA $2000; ADC #$0101; STA $2002; INC $2002; LDA ($10); STA [$10]... ; JSR/RTS; NOP
    m.code({0xAD, 0x00, 0x20, 0x69, 0x01, 0x01, 0x8D, 0x02, 0x20, 0xEE, 0x02, 0x20, 0xB2, 0x10,
            0x8D, 0x04, 0x20, 0x20, 0x20, 0x80, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA});
    m.bus.ram[0x8020] = 0x60;
    int total = 0;
    for (int i = 0; i < 9; i++) total += interp816_runOpcode(m.cpu);
    *log = m.bus.log;
    *out = m.bus;
    return std::vector<int>{m.cpu->A, m.cpu->PC, m.cpu->S, interp816_getFlags(m.cpu), total};
  };
  std::vector<std::pair<uint32_t, int>> plainLog, declineLog, takeLog;
  Bus plainBus, declineBus, takeBus;
  std::vector<int> plain = run(false, false, &plainLog, &plainBus);
  std::vector<int> decline = run(true, false, &declineLog, &declineBus);
  EXPECT_EQ(plain, decline);
  EXPECT_EQ(plainLog, declineLog);
  // Words were really offered and declined, so the equality above is a real test and not trivially
  // true.
  EXPECT_GT(declineBus.word_reads, 0);
  EXPECT_GT(declineBus.word_writes, 0);
  // Callbacks that take the words give the same result with fewer byte accesses.
  std::vector<int> taken = run(true, true, &takeLog, &takeBus);
  EXPECT_EQ(plain, taken);
  // Taken words bypass Bus::read and Bus::write, so fewer entries reach the byte log.
  EXPECT_LT(takeLog.size(), plainLog.size());
  EXPECT_EQ(takeBus.ram[0x7E2002], plainBus.ram[0x7E2002]);
  EXPECT_EQ(takeBus.ram[0x7E2004], plainBus.ram[0x7E2004]);
}

// Listed pages: a direct page is read without the byte callback and counted;
// a page marked "no word" keeps the byte callbacks; neither is offered to
// the word callbacks. Other pages still are.
TEST(Interp816WordCallbacks, ListedPagesNeverReachTheWordCallbacks) {
  Machine m;
  m.cpu->read_word = Bus::readWord;
  m.cpu->write_word = Bus::writeWord;
  // One entry per 4 KiB page of the 24-bit space, indexed by address >> 12; a zero entry leaves
  // the page to the callbacks.
  std::vector<uint64_t> pages(4096, 0);
  // No-word page 0: $0010 and $0020 still go through the byte callbacks, but the word callbacks
  // are not offered them, which is what the check after the second step relies on.
  pages[0x000] = kInterp816PageNoWord;                                    // $00:0000-$0FFF
  // The entry is built from a host pointer and a per-byte cost: 8 for code fetches here and 6 for
  // the $7E2 data page.
  pages[0x008] = interp816_direct_page(m.bus.ram.data() + 0x8000, 8);    // the code
  pages[0x7E2] = interp816_direct_page(m.bus.ram.data() + 0x7E2000, 6);  // $7E:2000-$2FFF
  uint8_t last_value = 0;
  uint32_t last_addr = 0;
  m.cpu->direct_pages = pages.data();
  m.cpu->direct_value = &last_value;
  m.cpu->direct_addr = &last_addr;
  m.native(false, true);
  m.bus.ram[0x0010] = 0x34;
  m.bus.ram[0x0011] = 0x12;
  m.bus.ram[0x7E2000] = 0x78;
  m.bus.ram[0x7E2001] = 0x56;
  m.bus.ram[0x3000] = 0xBC;
  m.bus.ram[0x3001] = 0x9A;
  // LDA $0010; STA $0020; LDA $7E2000; LDA $3000
  m.code({0xAD, 0x10, 0x00, 0x8D, 0x20, 0x00, 0xAF, 0x00, 0x20, 0x7E, 0xAD, 0x00, 0x30});
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(m.cpu->A, 0x1234);
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(m.bus.ram[0x0020], 0x34);
  EXPECT_EQ(m.bus.ram[0x0021], 0x12);
  EXPECT_EQ(m.bus.word_reads + m.bus.word_writes, 0);
  // Cleared so the counts below cover only the third instruction.
  m.cpu->direct_reads = 0;
  m.cpu->direct_cost = 0;
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(m.cpu->A, 0x5678);
  // LDA long ($AF) is four code bytes at 8 each plus the two data bytes at 6 each: six reads
  // costing 44.
  EXPECT_EQ(m.cpu->direct_reads, 6u);  // four code bytes (8 each) and the word (6 each)
  EXPECT_EQ(m.cpu->direct_cost, 4u * 8 + 2 * 6);
  // The high byte is read last, so the owner's bus byte and address are left at $56 and $7E2001.
  EXPECT_EQ(last_value, 0x56);
  EXPECT_EQ(last_addr, 0x7E2001u);
  EXPECT_EQ(m.bus.word_reads, 0);
  // $3000 lies on an unlisted page with no no-word mark, so the word callback is offered once.
  // take_words is false, so it declines and the two byte reads appear in the log.
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(m.cpu->A, 0x9ABC);
  EXPECT_EQ(m.bus.word_reads, 1);
  // The byte callback saw only the unlisted data: the first two instructions'
  // words and the last one's.
  std::vector<uint32_t> reads;
  for (auto &e : m.bus.log)
    if (e.second < 0) reads.push_back(e.first);
  EXPECT_EQ(reads, (std::vector<uint32_t>{0x0010, 0x0011, 0x3000, 0x3001}));
}

// A noted page is read directly and each read noted as it is made (a value
// counts as a change only when its slot held another); a listed write page
// is stored directly, counted and costed, with the byte and address left
// where the owner points. Neither reaches the callbacks.
TEST(Interp816DirectPages, NotedReadsAndDirectWrites) {
  Machine m;
  std::vector<uint64_t> pages(4096, 0), write_pages(4096, 0);
  // Page 0 is both read directly and noted. The zeroed notes make the first values read there
  // count as changes.
  pages[0x000] = interp816_direct_page(m.bus.ram.data(), 8) | kInterp816PageNoted;  // $00:0000-$0FFF
  pages[0x008] = interp816_direct_page(m.bus.ram.data() + 0x8000, 8);               // the code
  // A separate table for stores. Only page $7E2 is stored directly; its read entry stays zero, but
  // nothing here reads it.
  write_pages[0x7E2] = interp816_direct_page(m.bus.ram.data() + 0x7E2000, 6);       // $7E:2000-$2FFF
  Interp816Notes notes{};
  uint8_t last_value = 0;
  uint32_t last_addr = 0;
  m.cpu->direct_pages = pages.data();
  m.cpu->direct_write_pages = write_pages.data();
  m.cpu->notes = &notes;
  m.cpu->direct_value = &last_value;
  m.cpu->direct_addr = &last_addr;
  m.native(false, true);
  m.bus.ram[0x0010] = 0x34;
  m.bus.ram[0x0011] = 0x12;
  // LDA $10; LDA $10; STA $7E2000; LDA $10
  m.code({0xA5, 0x10, 0xA5, 0x10, 0x8F, 0x00, 0x20, 0x7E, 0xA5, 0x10});
  // The two data bytes are noted; the code fetches come from page 8, which is not noted, so
  // notes.reads counts only data.
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(m.cpu->A, 0x1234);
  EXPECT_EQ(notes.reads, 2u);
  EXPECT_EQ(notes.changes, 2u);
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(notes.reads, 4u);
  EXPECT_EQ(notes.changes, 2u);  // the same values again
  m.cpu->direct_cost = 0;
  // STA long ($8F): four code bytes at 8 plus two direct stores at 6, low byte first, leaving $12
  // at $7E2001 as the last bus value.
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(m.bus.ram[0x7E2000], 0x34);
  EXPECT_EQ(m.bus.ram[0x7E2001], 0x12);
  EXPECT_EQ(m.cpu->direct_writes, 2u);
  EXPECT_EQ(m.cpu->direct_cost, 4u * 8 + 2 * 6);  // four code bytes, two stores
  EXPECT_EQ(last_value, 0x12);
  EXPECT_EQ(last_addr, 0x7E2001u);
  // Only the high byte's slot now holds a different value, so three reads add 2 to reads and 1 to
  // changes.
  m.bus.ram[0x0011] = 0x56;
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(m.cpu->A, 0x5634);
  EXPECT_EQ(notes.reads, 6u);
  EXPECT_EQ(notes.changes, 3u);  // only the high byte is new
  // Code, data and stores all went through the tables, so the byte callbacks were never called.
  EXPECT_TRUE(m.bus.log.empty());
}

TEST(Interp816WordCallbacks, ReadModifyWriteIsFlaggedToTheCallback) {
  Machine m;
  // Only the write callback is installed, and it declines, so the bytes still go out through
  // Bus::write.
  m.cpu->write_word = Bus::writeWord;
  m.native(false, true);
  m.cpu->A = 0x1234;
  // STA abs ($8D) is a plain store and reports rmw 0; ASL abs ($0E) reads, shifts and writes back,
  // and reports 1.
  m.code({0x8D, 0x00, 0x10, 0x0E, 0x00, 0x10});
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(m.bus.last_rmw, 0);
  interp816_runOpcode(m.cpu);
  EXPECT_EQ(m.bus.last_rmw, 1);
}

TEST(Interp816State, SnapshotBlockLayoutAndRoundTrip) {
  Machine m;
  Interp816 *c = m.cpu;
  c->A = 0x1122; c->X = 0x3344; c->Y = 0x5566; c->S = 0x01F0; c->PC = 0x8899; c->D = 0xAABB;
  c->PB = 0xCC; c->DB = 0xDD;
  // Every field is set so each byte of the block can be checked against its place.
  c->C = 1; c->Z = 0; c->V = 1; c->N = 0; c->I = 1; c->Dec = 0; c->XF = 1; c->MF = 0; c->E = 0;
  c->irq_wanted = 1; c->nmi_wanted = 0; c->waiting = 1; c->stopped = 0; c->brk_warn = 1;
  uint8_t buf[64];
  // The last argument selects the direction: true writes into buf, false reads from it.
  StateStream save = state_stream_memory(buf, sizeof(buf), true);
  interp816_saveload(c, &save);
  ASSERT_EQ(save.position, 28u);
  // A, X, Y, S, PC and D as little-endian words, then PB and DB, then one byte each for C, Z, V,
  // N, I, Dec, XF, MF, E, irq_wanted, nmi_wanted, waiting, stopped and brk_warn: 12 + 2 + 14 = 28
  // bytes.
  const uint8_t expect[28] = {0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0xF0, 0x01, 0x99, 0x88, 0xBB, 0xAA, 0xCC, 0xDD,
                              1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1};
  EXPECT_EQ(0, memcmp(buf, expect, 28));
  Machine other;
  StateStream load = state_stream_memory(buf, 28, false);
  interp816_saveload(other.cpu, &load);
  // Saving the loaded record again into the other half of buf must reproduce the same 28 bytes.
  StateStream again = state_stream_memory(buf + 32, 32, true);
  interp816_saveload(other.cpu, &again);
  EXPECT_EQ(0, memcmp(buf, buf + 32, 28));
  // A short stream fails and leaves the record as it was.
  Machine third;
  third.cpu->A = 0x7777;
  // Ten bytes cover A's place in the block, yet A keeps $7777: a stream shorter than 28 bytes
  // loads nothing.
  StateStream shortLoad = state_stream_memory(buf, 10, false);
  interp816_saveload(third.cpu, &shortLoad);
  EXPECT_TRUE(shortLoad.failed);
  EXPECT_EQ(third.cpu->A, 0x7777);
}

TEST(Interp816State, ResetLoadsVectorAndPowerOnRegisters) {
  Machine m;
  m.bus.ram[0xFFFC] = 0x34;
  m.bus.ram[0xFFFD] = 0x82;
  m.cpu->A = 5; m.cpu->stopped = 1; m.cpu->waiting = 1; m.cpu->brk_warn = 0;
  // Returns the new PC, read from the reset vector at $FFFC, here $8234.
  EXPECT_EQ(interp816_reset(m.cpu), 0x8234);
  EXPECT_EQ(m.cpu->S, 0x0100);
  EXPECT_EQ(m.cpu->A, 0);
  EXPECT_EQ(m.cpu->stopped, 0);
  EXPECT_EQ(m.cpu->waiting, 0);
  EXPECT_EQ(interp816_getFlags(m.cpu), 0x34);
  EXPECT_EQ(m.cpu->E, 1);
  // Reset leaves brk_warn as it found it.
  EXPECT_EQ(m.cpu->brk_warn, 0);
}

// ---------------------------------------------------------------------------
// Statistics and diagnostics.

TEST(Interp816Diagnostics, StatisticsCountInstructionsByPage) {
  // The counters are global, so they are reset first to keep counts from earlier tests out.
  interp816_stats_reset();
  Machine m;
  m.native(true, true);
  // NOP at $12FF, NOP at $1300 and LDA dp at $1301, so page $12 gets one instruction and page $13
  // gets two, costing 2 + 3 = 5 cycles.
  m.code({0xEA, 0xEA, 0xA5, 0x10}, 0x12FF);  // two NOPs, then an LDA dp on the next page
  m.cpu->stopped = 0;
  for (int i = 0; i < 3; i++) interp816_runOpcode(m.cpu);
  m.cpu->stopped = 1;
  interp816_runOpcode(m.cpu);  // counts as a step, not as an instruction
  EXPECT_EQ(interp816_opcodes_run_total(), 4u);
  EXPECT_EQ(interp816_insns_total(), 3u);
  EXPECT_EQ(interp816_cycles_total(), 2u + 2u + 3u);
  EXPECT_EQ(interp816_page_insns(0x12), 1u);
  EXPECT_EQ(interp816_page_insns(0x13), 2u);
  EXPECT_EQ(interp816_page_cycles(0x13), 5u);
  // Out of range: 65536 pages of 256 bytes cover the 24-bit space, so $10000 reads as zero.
  EXPECT_EQ(interp816_page_cycles(0x10000), 0u);
  EXPECT_EQ(interp816_page_count(), 65536u);
}

// Splits text at newlines; a trailing newline adds no empty last element.
std::vector<std::string> Lines(const std::string &s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

TEST(Interp816Diagnostics, ProfilerAndHistogramLines) {
  setenv("CORVANE_PHASE_MS", "1", 1);
  setenv("CORVANE_INTERP_OPCODE_HIST", "1", 1);
  interp816_stats_reset();
  Machine m;
  m.native(true, true);
  // A two-instruction loop: NOP; BRA -3.
  m.code({0xEA, 0x80, 0xFD}, 0x7E4000);
  // 2560 steps of a two-step loop: 2560 / 8 = 320 PC samples and 2560 / 64 = 40 timed
  // instructions. Both periods are even, so every sample hits the NOP at $7E4000.
  for (int i = 0; i < 64 * 40; i++) interp816_runOpcode(m.cpu);
  testing::internal::CaptureStderr();
  interp816_perf_dump();
  interp816_opcode_hist_dump();
  std::string err = testing::internal::GetCapturedStderr();
  // The variables and counters are undone so later tests run with the defaults.
  unsetenv("CORVANE_PHASE_MS");
  unsetenv("CORVANE_INTERP_OPCODE_HIST");
  interp816_stats_reset();

  std::vector<std::string> lines = Lines(err);
  ASSERT_EQ(lines.size(), 4u) << err;
  EXPECT_EQ(lines[0], "[phase] top interp PCs (sampled 320):");
  // Every eighth step lands on the same instruction of the two-step loop.
  EXPECT_EQ(lines[1], "  $7E4000  320 (100.0%)");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\[opcode_hist\] samples=40 totalhost_ns=\d+)"))) << lines[2];
  // Every 64th instruction is timed; the loop alternates, so all samples hit one opcode.
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(  op=EA cnt=40 tot_ns=\d+ avg=\d+ \(\d+\.\d%\))"))) << lines[3];
  // The dumps clear what they printed.
  testing::internal::CaptureStderr();
  interp816_perf_dump();
  interp816_opcode_hist_dump();
  std::vector<std::string> empty = Lines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0], "[phase] top interp PCs (sampled 0):");
  EXPECT_EQ(empty[1], "[opcode_hist] samples=0 totalhost_ns=0");
}

TEST(Interp816Diagnostics, BrkWarningLineIsLimited) {
  interp816_stats_reset();
  Machine m;
  m.cpu->brk_warn = 1;
  m.native(true, false);
  m.bus.ram[0xFFE6] = 0x00;
  m.bus.ram[0xFFE7] = 0x90;
  m.bus.ram[0x9000] = 0x00;  // BRK again at the vector
  // BRK at $01:8123 vectors through $FFE6 to $9000, where another BRK waits, so all twelve steps
  // are BRKs, yet only eight lines come out. m=1 x=0 comes from native(true, false).
  m.code({0x00, 0x00}, 0x018123);
  m.cpu->S = 0x1FFF;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 12; i++) interp816_runOpcode(m.cpu);
  std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "[brk] architectural BRK at $01:8123 (m=1 x=0 e=0 sp=$1FFF) -- vectoring; a guest that "
                      "reaches BRK is off the rails");
  interp816_set_brk_hook_enabled(nullptr, 1);  // ignored
  interp816_stats_reset();
}

TEST(Interp816Diagnostics, HostClockIsMonotonic) {
  uint64_t a = corvane_host_now_ns();
  // Two readings in a row must be non-zero and never go backwards.
  uint64_t b = corvane_host_now_ns();
  EXPECT_GT(a, 0u);
  EXPECT_GE(b, a);
}

}  // namespace
