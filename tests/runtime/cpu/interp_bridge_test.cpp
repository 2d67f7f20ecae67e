// The interpreter bridge on a real console model built from a small
// synthetic LoROM cartridge: how runs end, WAI, quiescence, bounces into
// compiled bodies, the step cap, the resume and rollback state, hooks, and
// the frame-level pieces that wrap runs (interrupt frames, watchdog,
// refresh charge, pads, first frame).
#include "runtime/cpu/interp_bridge.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "runtime/cpu/cpu_dispatch.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp_bridge_internal.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/ppu/ppu.h"
#include "runtime/rtl/beam_frame_driver.h"
#include "runtime/rtl/frame_driver.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/rtl_services.h"
#include "support/test_support.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/input_ports.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/superfx.h"
#include "runtime/snes/traces.h"
#include "synthetic_cart.h"

namespace {

// The shared 32 KiB synthetic image under its own title, with a plain ROM
// type and no RAM in the header.
struct Cart : synth::Cart {
  Cart() {
    memcpy(&rom[0x7FC0], "BRIDGE TEST          ", 21);
    rom[0x7FD6] = 0x00;
    rom[0x7FD8] = 0x00;
  }
};

struct BridgeMachine {
  explicit BridgeMachine(const Cart &cart) {
    char error[128];
    testing::internal::CaptureStdout();
    ok = snes_machine_build(cart.rom.data(), (int)cart.rom.size(), error, sizeof(error));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << error;
    cpu_select_interpreted_program();
    interp_bridge_set_lle_bounce_exclusions(nullptr, 0);
    interp_bridge_set_master_deadline(0);
    interp_bridge_lle_took_wai();
    interp_bridge_lle_took_quiescent();
    g_cpu.emulation = 0;
    g_cpu.m_flag = g_cpu.x_flag = 1;
    g_cpu.flag_i = 1;
    g_cpu.S = 0x01FF;
    g_cpu.master_clock = 1000;
  }
  ~BridgeMachine() {
    cpu_select_interpreted_program();
    snes_machine_free();
  }
  bool ok = false;
};

// ---------------------------------------------------------------------------
// How plain, until-quiescent and interrupt runs end.

// The title's hooks for one test, each changed by `edit` from those
// installed, and put back at the end of the scope.
struct ScopedTitleHooks {
  template <typename Edit>
  explicit ScopedTitleHooks(Edit edit) : saved(g_rtl_title) {
    RtlTitleHooks hooks = saved;
    edit(hooks);
    RtlInstallTitleHooks(&hooks);
  }
  ~ScopedTitleHooks() { RtlInstallTitleHooks(&saved); }
  RtlTitleHooks saved;
};

std::vector<uint32_t> s_block_pcs;
void note_block(uint32_t addr24) {
  s_block_pcs.push_back(addr24);
  if (addr24 == 0x008001) g_cpu.X = 0x77;  // the hook may change registers
}

TEST(InterpBridgeRun, TitleBlockHookSeesEveryInstructionAndMayChangeRegisters) {
  Cart c;
  // $8000: NOP ; LDA #$42 ; RTS
  c.put(0x8000, {0xEA, 0xA9, 0x42, 0x60});
  BridgeMachine m(c);
  ScopedTitleHooks title([](RtlTitleHooks &h) { h.on_block_enter = note_block; });
  EXPECT_TRUE(g_rtl_title_block_hook);
  s_block_pcs.clear();
  g_ram[0x1FF] = 0x12;
  g_ram[0x1FE] = 0x34;
  g_cpu.S = 0x1FD;
  g_cpu.X = 0;
  uint32_t ret = 0;
  interp_bridge_run_ex2(&g_cpu, 0x8000, g_cpu.S, nullptr, &ret, 0, 0, 0, 0, nullptr, 0, 0);
  EXPECT_EQ(s_block_pcs, (std::vector<uint32_t>{0x008000, 0x008001, 0x008003}));
  EXPECT_EQ(g_cpu.X & 0xFF, 0x77);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x42);
}


// Title code that runs inside an instruction (here the work RAM write hook)
// may install a block hook; the hook sees every instruction from the next on.
int s_writes_seen;
void install_block_hook_on_fifth_write(uint32_t, uint8_t, uint8_t) {
  if (++s_writes_seen != 5) return;
  RtlTitleHooks hooks = g_rtl_title;
  hooks.on_block_enter = note_block;
  RtlInstallTitleHooks(&hooks);
}

TEST(InterpBridgeRun, ABlockHookInstalledInsideAnInstructionSeesTheNextOne) {
  Cart c;
  // $8000: LDX #0 ; loop: INX ; INX ; STA $10 ; INX ; CPX #$30 ; BNE loop ; RTS
  c.put(0x8000, {0xA2, 0x00, 0xE8, 0xE8, 0x85, 0x10, 0xE8, 0xE0, 0x30, 0xD0, 0xF7, 0x60});
  BridgeMachine m(c);
  ScopedTitleHooks title([](RtlTitleHooks &h) {
    h.on_block_enter = nullptr;
    h.on_wram_write_byte = install_block_hook_on_fifth_write;
  });
  s_block_pcs.clear();
  s_writes_seen = 0;
  g_ram[0x1FF] = 0x12;
  g_ram[0x1FE] = 0x34;
  g_cpu.S = 0x1FD;
  interp_bridge_run(&g_cpu, 0x8000);
  // 98 steps: LDX, 16 turns of six, RTS. The fifth STA is the 28th; the hook
  // sees the 70 after it.
  ASSERT_EQ(s_block_pcs.size(), 70u);
  EXPECT_EQ(s_block_pcs.front(), 0x008006u);
  EXPECT_EQ(s_block_pcs.back(), 0x00800Bu);
}

// Without a block hook the registers live in the interpreter between
// instructions; the watchdog's abandonment of a frame (which resets the
// nesting and jumps) still finds the CPU record as the last instruction left
// it. The WRAM store hook stands in for the watchdog inside an instruction.
uint16_t s_a_seen_by_watchdog;
void watchdog_in_store(uint32_t, uint8_t, uint8_t) {
  interp_bridge_reset_nesting();
  s_a_seen_by_watchdog = g_cpu.A;
}

TEST(InterpBridgeRun, AbandonedFrameKeepsTheRegistersOfTheLastInstruction) {
  Cart c;
  // $8000: LDA #$42 ; STA $10 ; RTS
  c.put(0x8000, {0xA9, 0x42, 0x85, 0x10, 0x60});
  BridgeMachine m(c);
  ScopedTitleHooks title([](RtlTitleHooks &h) {
    h.on_block_enter = nullptr;
    h.on_wram_write_byte = watchdog_in_store;
  });
  EXPECT_FALSE(g_rtl_title_block_hook);
  g_ram[0x1FF] = 0x12;
  g_ram[0x1FE] = 0x34;
  g_cpu.S = 0x1FD;
  g_cpu.A = 0;
  s_a_seen_by_watchdog = 0;
  interp_bridge_run(&g_cpu, 0x8000);
  interp_bridge_reset_nesting();
  EXPECT_EQ(s_a_seen_by_watchdog & 0xFF, 0x42);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x42);
}

// The interpreter reads ROM and WRAM and stores into WRAM itself while
// nothing watches the stores; an installed WRAM store hook sends the stores
// through the guest bus. Either way one instruction must leave the bus as
// the guest bus leaves it: the stored bytes, the open bus (the last byte on
// the bus), the bus address, the clock and the write count.
uint32_t s_stores_seen;
void count_store(uint32_t, uint8_t, uint8_t) { s_stores_seen++; }

TEST(InterpBridgeBus, OneInstructionLeavesTheBusAlikeWithAndWithoutStoreHooks) {
  struct Case {
    const char *name;
    std::vector<uint8_t> code;
    bool wide;        // M clear: 16-bit accumulator
    uint32_t stores;  // WRAM stores the hook sees
    uint8_t open_bus;
    uint32_t bus_address;
  };
  const Case cases[] = {
      {"STA long $7E1234", {0x8F, 0x34, 0x12, 0x7E}, false, 1, 0xA5, 0x7E1234},
      {"STA long $7F0010", {0x8F, 0x10, 0x00, 0x7F}, false, 1, 0xA5, 0x7F0010},
      {"STA $0123 (low mirror)", {0x8D, 0x23, 0x01}, false, 1, 0xA5, 0x000123},
      {"STA long $7E1234, 16-bit", {0x8F, 0x34, 0x12, 0x7E}, true, 2, 0xC3, 0x7E1235},
      {"STA $1FFF, 16-bit (into the registers)", {0x8D, 0xFF, 0x1F}, true, 1, 0xC3, 0x002000},
      {"PHA", {0x48}, false, 1, 0xA5, 0x0001FF},
      {"LDA long $7E1234", {0xAF, 0x34, 0x12, 0x7E}, false, 0, 0x3C, 0x7E1234},
      {"LDA long $00:8000 (ROM)", {0xAF, 0x00, 0x80, 0x00}, false, 0, 0xAF, 0x008000},
  };
  struct Outcome {
    uint8_t open_bus;
    uint32_t bus_address;
    uint64_t clocks, writes;
    uint8_t wram[4];
    uint16_t a;
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Outcome got[2];
    for (int hooked = 0; hooked < 2; hooked++) {
      Cart c;
      for (size_t i = 0; i < k.code.size(); i++) c.rom[i] = k.code[i];
      BridgeMachine m(c);
      ScopedTitleHooks title([&](RtlTitleHooks &h) {
        h.on_block_enter = nullptr;
        h.on_wram_write_byte = hooked ? count_store : nullptr;
        h.on_wram_write_word = nullptr;
      });
      g_ram[0x1234] = 0x3C;
      g_cpu.A = 0xC3A5;
      g_cpu.m_flag = k.wide ? 0 : 1;
      g_cpu.DB = 0;
      s_stores_seen = 0;
      const uint64_t clock0 = g_cpu.master_clock, writes0 = g_interp_bridge_write_epoch;
      // The deadline ends the run before its second instruction.
      interp_bridge_set_master_deadline(g_cpu.master_clock + 1);
      interp_bridge_run_until_quiescent(&g_cpu, 0x8000);
      interp_bridge_set_master_deadline(0);
      EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x8000u + k.code.size());
      if (hooked) {
        EXPECT_EQ(s_stores_seen, k.stores);
      }
      Outcome &o = got[hooked];
      o.open_bus = g_cpu.open_bus;
      o.bus_address = g_snes->cart->cpu_bus_address;
      o.clocks = g_cpu.master_clock - clock0;
      o.writes = g_interp_bridge_write_epoch - writes0;
      o.wram[0] = g_ram[0x1234];
      o.wram[1] = g_ram[0x1235];
      o.wram[2] = g_ram[0x10010];
      o.wram[3] = g_ram[k.code[0] == 0x48 ? 0x1FF : 0x123];
      o.a = g_cpu.A;
      EXPECT_EQ(o.open_bus, k.open_bus) << (hooked ? "hooked" : "plain");
      EXPECT_EQ(o.bus_address, k.bus_address) << (hooked ? "hooked" : "plain");
    }
    EXPECT_EQ(got[0].clocks, got[1].clocks);
    EXPECT_EQ(got[0].writes, got[1].writes);
    EXPECT_EQ(got[0].writes, k.code[0] == 0xAF ? 0u : (k.wide ? 2u : 1u));
    EXPECT_EQ(memcmp(got[0].wram, got[1].wram, sizeof(got[0].wram)), 0);
    EXPECT_EQ(got[0].a, got[1].a);
  }
}

// ROM speed follows the fast-ROM select whether it was set before the run or
// by the run's own write to $420D: the reads after the write take 6 master
// clocks in the fast banks, 8 before it.
TEST(InterpBridgeRun, FastRomSelectTakesEffectAtTheWrite) {
  Cart c;
  // $80:8000: STA $420D ; NOP ; RTS
  c.put(0x8000, {0x8D, 0x0D, 0x42, 0xEA, 0x60});
  BridgeMachine m(c);
  auto run = [&](uint8_t memsel_before, uint8_t a) {
    g_memsel = memsel_before;
    g_ram[0x1FF] = 0x12;
    g_ram[0x1FE] = 0x34;
    g_cpu.S = 0x1FD;
    g_cpu.A = a;
    g_cpu.DB = 0;
    snes_refresh_state_set(0, 0);
    uint64_t before = g_cpu.master_clock;
    interp_bridge_run(&g_cpu, 0x808000);
    EXPECT_EQ(g_memsel, a);
    return g_cpu.master_clock - before;
  };
  uint64_t slow = run(0, 0);
  EXPECT_EQ(run(0, 1), slow - 4);   // the NOP and RTS fetches
  EXPECT_EQ(run(1, 1), slow - 10);  // and the STA's three bytes
  EXPECT_EQ(run(1, 0), slow - 6);
  g_memsel = 0;
}


TEST(InterpBridgeRun, PlainRunEndsOnlyAtReturnAboveExitS) {
  Cart c;
  // $8000: JSR $8010 ; LDA #$42 ; RTS      $8010: RTS
  c.put(0x8000, {0x20, 0x10, 0x80, 0xA9, 0x42, 0x60});
  c.put(0x8010, {0x60});
  BridgeMachine m(c);
  // The caller's return address, as a JSR to $8000 would have left it.
  g_ram[0x1FF] = 0x12;
  g_ram[0x1FE] = 0x34;
  g_cpu.S = 0x1FD;
  uint32_t ret = 0;
  uint64_t steps0 = g_interp_bridge_steps;
  uint32_t r = interp_bridge_run_ex2(&g_cpu, 0x8000, g_cpu.S, nullptr, &ret, 0, 0, 0, 0, nullptr, 0, 0);
  EXPECT_EQ(r, 1u);
  // The inner RTS leaves S equal to the exit S and does not end the run.
  EXPECT_EQ(g_interp_bridge_steps - steps0, 4u);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x42);
  EXPECT_EQ(g_cpu.S, 0x1FF);
  EXPECT_EQ(ret, 0x001235u);
  EXPECT_EQ(interp_bridge_depth(), 0);
}

TEST(InterpBridgeRun, UntilQuiescentStopsAtWaiAndInterruptRunContinues) {
  Cart c;
  // $8000: LDA #$01 ; WAI ; LDA #$02 ; RTI
  c.put(0x8000, {0xA9, 0x01, 0xCB, 0xA9, 0x02, 0x40});
  BridgeMachine m(c);
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x8000), 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x8003u);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x01);
  EXPECT_EQ(interp_bridge_lle_took_wai(), 1);
  EXPECT_EQ(interp_bridge_lle_took_wai(), 0);
  InterpBridgeResumeEntry e;
  ASSERT_TRUE(interp_bridge_resume_get(interp_bridge_resume_total() - 1, &e));
  EXPECT_STREQ(interp_bridge_resume_site_name(e.site), "wai");

  // An interrupt run drops the WAI and runs on to its RTI.
  g_cpu.S = 0x1F0;
  cpu_push_interrupt_frame_at(0x008005);
  EXPECT_EQ(interp_bridge_run_interrupt(&g_cpu, 0x8000), 1u);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x02);
  EXPECT_EQ(interp_bridge_lle_took_wai(), 0);
  EXPECT_EQ(g_cpu.S, 0x1F0);
}

TEST(InterpBridgeRun, QuiescenceNeedsThirdSightingAndWritesPreventIt) {
  {
    Cart c;
    c.put(0x8000, {0x80, 0xFE});  // BRA self
    BridgeMachine m(c);
    uint64_t steps0 = g_interp_bridge_steps;
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x8000), 1u);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 1);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x8000u);
    // The oldest stored copy is the first match and it was a first sighting;
    // only once it is replaced by a repeat (slot reuse after 64 steps) does
    // the third sighting end the run.
    EXPECT_GE(g_interp_bridge_steps - steps0, 3u);
    EXPECT_LE(g_interp_bridge_steps - steps0, 66u);
  }
  {
    Cart c;
    c.put(0x8000, {0x8F, 0x00, 0x20, 0x7E, 0x80, 0xFA});  // STA $7E2000 ; BRA back
    BridgeMachine m(c);
    uint64_t start = g_cpu.master_clock;
    interp_bridge_set_master_deadline(start + 20000);
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x8000), 1u);
    interp_bridge_set_master_deadline(0);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), 0);
    EXPECT_GE(g_cpu.master_clock, start + 20000);
    InterpBridgeResumeEntry e;
    ASSERT_TRUE(interp_bridge_resume_get(interp_bridge_resume_total() - 1, &e));
    EXPECT_STREQ(interp_bridge_resume_site_name(e.site), "deadline");
  }
}

// The exact step at which a loop is found quiescent depends on which stored
// copy the scan meets first (slot order, not age) and on when the epochs last
// moved: a continuous read of an unchanged value starts a new epoch without
// restarting the step counter, a write restarts it. Each case: `reads` reads
// of the same low-RAM byte, `nops` NOPs, then a loop of `period` steps
// (NOPs and a BRA back); a deadline bounds the loop that never settles.
TEST(InterpBridgeRun, QuiescenceEndsEachLoopShapeAtItsOwnStep) {
  struct Case {
    int writes, reads, nops, period;
    int quiescent;
    uint64_t steps;
  };
  const Case cases[] = {
      {0, 0, 0, 1, 1, 65},  {0, 0, 0, 2, 1, 66},   {0, 0, 0, 3, 1, 67},    {0, 0, 5, 3, 1, 67},
      {0, 0, 61, 3, 1, 67}, {0, 3, 0, 1, 1, 65},   {0, 3, 7, 2, 1, 66},    {1, 4, 2, 5, 1, 69},
      {1, 2, 40, 7, 1, 71}, {0, 5, 30, 21, 1, 85}, {0, 0, 0, 33, 1, 67},   {1, 1, 3, 64, 1, 133},
      {0, 0, 0, 65, 0, 13760}, {2, 6, 17, 12, 1, 77},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "writes " << k.writes << " reads " << k.reads << " nops " << k.nops
                                    << " period " << k.period);
    Cart c;
    uint16_t at = 0x8000;
    for (int i = 0; i < k.writes; i++) c.put(at, {0x8D, 0x20, 0x00}), at += 3;  // STA $0020
    for (int i = 0; i < k.reads; i++) c.put(at, {0xAD, 0x10, 0x00}), at += 3;   // LDA $0010
    for (int i = 0; i < k.nops; i++) c.put(at, {0xEA}), at += 1;
    uint16_t head = at;
    for (int i = 0; i < k.period - 1; i++) c.put(at, {0xEA}), at += 1;
    c.put(at, {0x80, (uint8_t)(head - (at + 2))});  // BRA head
    BridgeMachine m(c);
    uint64_t steps0 = g_interp_bridge_steps;
    // Only the loop that never settles gets a deadline: under one, a closed
    // cycle runs on to it (see IdleCyclesRunToTheDeadlineAsStepped).
    if (!k.quiescent) interp_bridge_set_master_deadline(g_cpu.master_clock + 200000);
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x8000), 1u);
    interp_bridge_set_master_deadline(0);
    int quiescent = interp_bridge_lle_took_quiescent();
    uint64_t steps = g_interp_bridge_steps - steps0;
    EXPECT_EQ(quiescent, k.quiescent);
    EXPECT_EQ(steps, k.steps);
  }
}

// Under a deadline a closed idle cycle (no write, no volatile or changing
// read, nothing but branches and jumps) runs on to the deadline instead of
// ending as quiescent, its turns skipped whole inside each calm stretch.
// The machine it leaves must be the one stepping every turn leaves: the
// same registers, clocks, CPU cycles and instruction count, with far fewer
// instructions really run. Loops that read a location that can change, or
// call, are stepped as before.
TEST(InterpBridgeRun, IdleCyclesRunToTheDeadlineAsStepped) {
  struct Case {
    const char *name;
    std::vector<uint8_t> code;  // at $8000
    bool skipped;               // far fewer instructions run than counted
    bool quiescent;             // ended as quiescent rather than at the deadline
  };
  const Case cases[] = {
      {"BRA self", {0x80, 0xFE}, true, false},
      {"NOPs and BRA", {0xEA, 0xEA, 0xEA, 0x80, 0xFB}, true, false},
      // LDA $8000 (ROM) ; BNE back
      {"ROM poll", {0xAD, 0x00, 0x80, 0xD0, 0xFB}, true, false},
      // LDA $7E2000 ; BEQ back: high work RAM nobody writes
      {"high WRAM poll", {0xAF, 0x00, 0x20, 0x7E, 0xF0, 0xFA}, true, false},
      // LDA $4210 ; BPL back: a volatile register, stepped until found
      // quiescent as before
      {"status poll", {0xAD, 0x10, 0x42, 0x10, 0xFB}, false, true},
      // JSR $8010 ; BRA back ; $8010: RTS: stepped to the deadline
      {"call", {0x20, 0x10, 0x80, 0x80, 0xFB}, false, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    struct Result {
      uint64_t clock, cycles, counted, run;
      uint16_t a, pc;
      int quiescent;
    } results[2];
    for (int skip = 0; skip < 2; skip++) {
      Cart c;
      for (size_t i = 0; i < k.code.size(); i++) c.rom[i] = k.code[i];
      c.put(0x8010, {0x60});
      BridgeMachine m(c);
      interp_bridge_set_idle_skip(skip != 0);
      const uint64_t counted0 = g_interp_bridge_steps, run0 = interp_bridge_step_total();
      interp_bridge_set_master_deadline(g_cpu.master_clock + 300000);
      EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x8000), 1u);
      interp_bridge_set_master_deadline(0);
      interp_bridge_set_idle_skip(true);
      results[skip] = {g_cpu.master_clock,       g_cpu.cycles, g_interp_bridge_steps - counted0,
                       interp_bridge_step_total() - run0, g_cpu.A,     (uint16_t)interp_bridge_lle_resume_pc(),
                       interp_bridge_lle_took_quiescent()};
    }
    const Result &stepped = results[0], &skipped = results[1];
    EXPECT_EQ(skipped.clock, stepped.clock);
    EXPECT_EQ(skipped.cycles, stepped.cycles);
    EXPECT_EQ(skipped.counted, stepped.counted);
    EXPECT_EQ(skipped.a, stepped.a);
    EXPECT_EQ(skipped.pc, stepped.pc);
    EXPECT_EQ(skipped.quiescent, stepped.quiescent);
    EXPECT_EQ(skipped.quiescent, (int)k.quiescent);
    EXPECT_EQ(stepped.run, stepped.counted);
    if (k.skipped) {
      EXPECT_LT(skipped.run * 3, skipped.counted);
    } else {
      EXPECT_EQ(skipped.run, skipped.counted);
    }
  }
}

// A pre-opcode hook that runs a guest routine (moving the epochs after the
// check of its step) and redirects: the redirect target's first check opens
// a window, and the restart of the step counter that the routine's write
// causes comes after it, inside that window. The scan must still take only
// that window's snapshots, however many steps ran before the hook (with
// enough of them it once read past the snapshot slots). Each case: `nops`
// NOPs to the hook, then a delay loop `LDX #loop ; DEX ; BNE ; BRA`.
void RoutineThenRedirectHook(CpuState *cpu, uint32_t) {
  const uint16_t s = cpu->S;
  interp_bridge_run(cpu, 0x8800);  // LDA $10 ; INC A ; STA $10 ; RTS (the return leaves the run)
  cpu->S = s;
  interp_bridge_pre_opcode_redirect(0x009000);
}

TEST(InterpBridgeRun, QuiescenceAfterAHookThatRestartsTheStepsInsideAWindow) {
  struct Case {
    int nops, loop;
    int quiescent;
    uint64_t steps;  // 0: not quiescent, ended by the deadline
    uint8_t x;
  };
  const Case cases[] = {
      {3, 5, 1, 80, 0x05},    {10, 16, 1, 83, 0x10}, {40, 2, 1, 111, 0x02},
      {80, 16, 1, 153, 0x10}, {150, 5, 1, 227, 0x05}, {80, 64, 0, 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "nops " << k.nops << " loop " << k.loop);
    Cart c;
    c.put(0x8800, {0xA5, 0x10, 0x1A, 0x85, 0x10, 0x60});
    c.put(0x9000, {0xA2, (uint8_t)k.loop, 0xCA, 0xD0, 0xFD, 0x80, 0xF9});
    BridgeMachine m(c);
    interp_bridge_set_pre_opcode_hook(0x008000 + (uint32_t)k.nops, RoutineThenRedirectHook);
    uint64_t steps0 = g_interp_bridge_steps;
    interp_bridge_set_master_deadline(g_cpu.master_clock + 400000);
    EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x8000), 1u);
    interp_bridge_set_master_deadline(0);
    interp_bridge_set_pre_opcode_hook(0, nullptr);
    EXPECT_EQ(interp_bridge_lle_took_quiescent(), k.quiescent);
    if (!k.quiescent) continue;
    EXPECT_EQ(g_interp_bridge_steps - steps0, k.steps);
    EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x009002u);
    EXPECT_EQ(g_cpu.X & 0xFF, k.x);
  }
}

TEST(InterpBridgeRun, PendingIrqEndsUntilQuiescentRunWithoutTakingIt) {
  Cart c;
  c.put(0x8000, {0xEA, 0xEA, 0x80, 0xFC});
  BridgeMachine m(c);
  g_cpu.flag_i = 0;
  g_snes->irq_flag = 1;
  uint64_t steps0 = g_interp_bridge_steps;
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x8000), 1u);
  EXPECT_EQ(g_interp_bridge_steps - steps0, 1u);  // never before the first instruction
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x8001u);
  EXPECT_EQ(g_cpu.S, 0x1FF);
}

// The coprocessors' IRQ lines end an until-quiescent run like the system's
// own: a SuperFX that stopped with its IRQ raised hands control to the frame
// driver at the next instruction.
TEST(InterpBridgeRun, PendingSuperFxIrqEndsUntilQuiescentRun) {
  Cart c;
  c.put(0x8000, {0xEA, 0xEA, 0x80, 0xFC});
  BridgeMachine m(c);
  std::vector<uint8_t> gsu_rom(0x10000, 0x01), gsu_ram(0x20000, 0);
  SuperFx *sfx = superfx_create(gsu_rom.data(), (uint32_t)gsu_rom.size(), gsu_ram.data(), (uint32_t)gsu_ram.size());
  ASSERT_NE(sfx, nullptr);
  sfx->b.irq = 1;
  g_snes->cart->superfx = sfx;
  g_cpu.flag_i = 0;
  uint64_t steps0 = g_interp_bridge_steps;
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x8000), 1u);
  EXPECT_EQ(g_interp_bridge_steps - steps0, 1u);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x8001u);
  InterpBridgeResumeEntry e;
  ASSERT_TRUE(interp_bridge_resume_get(interp_bridge_resume_total() - 1, &e));
  EXPECT_STREQ(interp_bridge_resume_site_name(e.site), "irq_pending");
  g_snes->cart->superfx = nullptr;
  superfx_destroy(sfx);
}

TEST(InterpBridgeRun, MasterClockChargesAccessesAndInternalCycles) {
  Cart c;
  c.put(0x8000, {0xEA, 0x60});  // NOP ; RTS (exit)
  BridgeMachine m(c);
  g_ram[0x1FF] = 0x00;
  g_ram[0x1FE] = 0x00;
  g_cpu.S = 0x1FD;
  snes_refresh_state_set(0, 0);
  uint64_t before = g_cpu.master_clock;
  interp_bridge_run(&g_cpu, 0x8000);
  // NOP: opcode fetch (8) + one internal cycle (6). RTS: fetch 8, two stack
  // reads 8 + 8, three internal cycles 18.
  EXPECT_EQ(g_cpu.master_clock - before, 14u + 42u);
}

// Straight-line code records no control transfer, whatever width its
// immediates take under M and X; a taken branch records one, of its kind.
TEST(InterpBridgeRun, EdgesOnlyWhereControlLeavesTheNextInstruction) {
  Cart c;
  c.put(0x8000, {0xC2, 0x30,         // REP #$30
                 0xA9, 0x34, 0x12,   // LDA #$1234
                 0xA2, 0x78, 0x56,   // LDX #$5678
                 0xE2, 0x30,         // SEP #$30
                 0xA9, 0x01,         // LDA #$01
                 0xE0, 0x02,         // CPX #$02
                 0x80, 0x01,         // BRA +1
                 0xEA,               // NOP (skipped)
                 0x60});             // RTS (exit)
  BridgeMachine m(c);
  g_cpu.S = 0x1FD;
  uint64_t first = interp_bridge_edge_total();
  interp_bridge_run(&g_cpu, 0x8000);
  std::vector<InterpBridgeEdge> edges;
  for (uint64_t i = first; i < interp_bridge_edge_total(); i++) {
    InterpBridgeEdge e;
    ASSERT_TRUE(interp_bridge_edge_get(i, &e));
    // The entry may fold into an equal recent record of an earlier run.
    if (e.kind != kEdgeEntry) edges.push_back(e);
  }
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].kind, kEdgeBranch);
  EXPECT_EQ(edges[0].from, 0x00800Eu);
  EXPECT_EQ(edges[0].to, 0x008011u);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x01);
}

// The edge ring folds an edge into an equal entry among the last eight and
// appends it otherwise (a fold counts a hit and the frame, an append keeps
// the first sighting's stack and opcode). Checked against that rule written
// plainly, over a long pseudo-random walk through 128 edges that share their
// ends in every combination (two origins, 32 targets, two kinds), moving
// like a loop among ten of them that now and then moves on: many recur
// within eight entries, many just after, several share a hash slot. The
// frame moves on, the stack and opcode differ between sightings.
TEST(InterpBridgeRun, EdgeRingFoldsRecentRepeatsAsAPlainScanWould) {
  struct Model {
    uint32_t from, to;
    uint8_t kind;
    uint32_t hits, first_frame, last_frame;
    uint16_t s;
    uint8_t opcode;
  };
  std::vector<Model> model;
  const uint32_t saved_frame = snes_frame_counter;
  const uint64_t first = interp_bridge_edge_total();
  uint32_t seed = 12345, loop = 0;
  for (int i = 0; i < 20000; i++) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 8) % 40 == 0) loop = (seed >> 12) % 128;
    const uint32_t k = (loop + (seed >> 16) % 10) % 128;
    const uint32_t from = 0xEE0000u + (k % 2) * 3, to = 0xED0000u + ((k / 2) % 32) * 5;
    const uint8_t kind = (uint8_t)(1 + k / 64);
    const uint16_t s = (uint16_t)(0x1F0 + (i & 15));
    const uint8_t opcode = (uint8_t)(0x80 + (i & 7));
    snes_frame_counter = 7 + (uint32_t)i / 13;
    interp_edge_note(from, to, kind, opcode, s);
    bool folded = false;
    for (size_t back = 1; back <= 8 && back <= model.size() && !folded; back++) {
      Model &e = model[model.size() - back];
      if (e.from == from && e.to == to && e.kind == kind) {
        e.hits++;
        e.last_frame = snes_frame_counter;
        folded = true;
      }
    }
    if (!folded) model.push_back({from, to, kind, 1, snes_frame_counter, snes_frame_counter, s, opcode});
  }
  snes_frame_counter = saved_frame;
  ASSERT_EQ(interp_bridge_edge_total() - first, model.size());
  const uint64_t kept = model.size() < 16384 ? model.size() : 16384;
  for (uint64_t i = model.size() - kept; i < model.size(); i++) {
    InterpBridgeEdge e;
    ASSERT_TRUE(interp_bridge_edge_get(first + i, &e));
    const Model &m = model[i];
    EXPECT_TRUE(e.from == m.from && e.to == m.to && e.kind == m.kind && e.hits == m.hits &&
                e.first_frame == m.first_frame && e.last_frame == m.last_frame && e.s == m.s && e.opcode == m.opcode)
        << i << ": from " << e.from << "/" << m.from << " to " << e.to << "/" << m.to << " kind " << (int)e.kind << "/"
        << (int)m.kind << " hits " << e.hits << "/" << m.hits << " frames " << e.first_frame << "-" << e.last_frame
        << "/" << m.first_frame << "-" << m.last_frame << " s " << e.s << "/" << m.s << " opcode " << (int)e.opcode
        << "/" << (int)m.opcode;
  }
}

// ---------------------------------------------------------------------------
// The vertical-blank fast-forward of the title's HVBJOY polls.

uint64_t s_first_master;
void RecordFirstMaster(uint32_t, uint8_t, uint8_t) {
  if (!s_first_master) s_first_master = g_cpu.master_clock;
}

TEST(InterpBridgeIdle, VblankPollJumpsToLastIterationBeforeIrqLine) {
  struct Case {
    uint32_t frame;
    uint64_t deadline;
    bool jumps;
  };
  const Case cases[] = {{11, 0, true}, {10, 0, false}, {11, 1, false}};
  for (const Case &k : cases) {
    Cart c;
    // LoROM mirrors the bank at $C0:8000: the poll at $C0:84A1 is
    // LDA $4212 ; BPL back.
    c.put(0x84A1, {0xAD, 0x12, 0x42, 0x10, 0xFB});
    BridgeMachine m(c);
    const uint64_t intra = 50 * 1364 + 100;
    const uint64_t start = 357368ull * 20 + intra;
    g_cpu.master_clock = start;
    g_snes->master_clock = start;
    g_snes->v_pos = 50;
    g_snes->h_pos = 100;
    g_snes->v_irq_enabled = 1;
    g_snes->vtime = 100;
    g_snes->h_irq_enabled = 0;
    g_cpu.flag_i = 0;
    snes_frame_counter = k.frame;
    uint64_t deadline = k.deadline ? start + 1000000 : 0;
    interp_bridge_set_master_deadline(deadline);
    s_first_master = 0;
    g_interp_bridge_pc_hook = RecordFirstMaster;
    interp_bridge_run_until_quiescent(&g_cpu, 0xC084A1);
    g_interp_bridge_pc_hook = nullptr;
    interp_bridge_set_master_deadline(0);
    uint64_t expect = start + (100 * 1364 - intra - 1) / 42 * 42;
    if (k.jumps) {
      EXPECT_EQ(s_first_master, expect) << "frame " << k.frame;
    } else {
      EXPECT_EQ(s_first_master, start) << "frame " << k.frame << " deadline " << k.deadline;
    }
    snes_frame_counter = 0;
  }
}

// The title's wait for $00D9 at $C0:84B2 (LDA $D9 ; BEQ back) runs in place
// until the byte is set, an IRQ is raised or the deadline comes.
TEST(InterpBridgeIdle, WaitForD9RunsInPlace) {
  struct Case {
    const char *name;
    uint8_t d9;
    uint16_t line;       // where the beam starts (the V-IRQ is at line 216)
    uint64_t deadline;   // after the start
    uint8_t site;        // the stop the run records
    uint32_t resume;
    uint64_t clocks;     // the clock's move (0: not checked)
  };
  const Case cases[] = {
      // A turn is LDA (18 clocks) and a taken BEQ (18); the deadline is looked
      // at after each: 139 turns reach 5000 at the loop's top, 4985 is
      // reached by the LDA of the 139th.
      {"the deadline", 0, 50, 5000, kResumeD9Deadline, 0xC084B2, 139 * 36},
      {"the deadline after a load", 0, 50, 4985, kResumeD9Deadline, 0xC084B4, 138 * 36 + 18},
      {"the V-IRQ", 0, 215, 2000000, kResumeD9Irq, 0, 0},
      // The loop left, the BRA after it is a closed cycle: under a deadline it
      // runs on to the V-IRQ.
      {"the byte set", 7, 50, 2000000, kResumeIrqPending, 0xC084B6, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Cart c;
    // LoROM mirrors the bank at $C0:8000. After the loop: BRA to itself.
    c.put(0x84B2, {0xA5, 0xD9, 0xF0, 0xFC, 0x80, 0xFE});
    BridgeMachine m(c);
    const uint64_t start = 357368ull * 20 + k.line * 1364ull + 600;
    g_cpu.master_clock = start;
    g_snes->master_clock = start;
    g_snes->v_pos = k.line;
    g_snes->h_pos = 600;
    g_snes->v_irq_enabled = 1;
    g_snes->vtime = 216;
    g_snes->h_irq_enabled = 0;
    g_cpu.flag_i = 0;
    g_cpu.D = 0;
    g_ram[0xD9] = k.d9;
    const uint64_t steps0 = g_interp_bridge_steps, resumes0 = interp_bridge_resume_total();
    interp_bridge_set_master_deadline(start + k.deadline);
    interp_bridge_run_until_quiescent(&g_cpu, 0xC084B2);
    interp_bridge_set_master_deadline(0);
    InterpBridgeResumeEntry last{};
    ASSERT_GT(interp_bridge_resume_total(), resumes0);
    ASSERT_TRUE(interp_bridge_resume_get(interp_bridge_resume_total() - 1, &last));
    EXPECT_EQ(last.site, k.site);
    if (k.resume) {
      EXPECT_EQ(interp_bridge_lle_resume_pc(), k.resume);
    }
    if (k.clocks) {
      EXPECT_EQ(g_cpu.master_clock - start, k.clocks);
    }
    if (k.site == kResumeD9Irq) {
      EXPECT_EQ(g_snes->irq_flag, 1);
      EXPECT_EQ(g_snes->v_pos, 216);
    }
    if (k.d9) {
      EXPECT_EQ(g_cpu.A & 0xFF, k.d9);
      EXPECT_GT(g_interp_bridge_steps - steps0, 2u) << "the BRA after the loop is interpreted";
    } else {
      EXPECT_EQ(g_interp_bridge_steps, steps0) << "the loop runs without the interpreter";
    }
  }
}

// ---------------------------------------------------------------------------
// Bus callbacks: which accesses count as progress.

TEST(InterpBridgeBus, EpochsByRegion) {
  Cart c;
  BridgeMachine m(c);
  struct Case {
    uint32_t addr;
    bool vol, cont;
  };
  const Case cases[] = {
      {0x7E1234, false, false},  // WRAM bank
      {0x001234, false, true},   // low RAM mirror: may change under DMA
      {0x008000, false, false},  // ROM
      {0xC08000, false, false},  // ROM through the high mirror
      {0x004212, true, true},    // HVBJOY
      {0x002140, true, true},    // APU port
      {0x004300, true, false},   // DMA register
  };
  for (const Case &k : cases) {
    interp_bridge_reset_dynamic_cache();
    bridge_bus_read(&g_cpu, k.addr);
    EXPECT_EQ(interp_bridge_volatile_read_epoch(), k.vol ? 1u : 0u) << std::hex << k.addr;
    EXPECT_EQ(interp_bridge_continuous_read_epoch(), k.cont ? 1u : 0u) << std::hex << k.addr;
  }
  // A continuous location counts as progress only when its value changes.
  interp_bridge_reset_dynamic_cache();
  g_ram[0x1234] = 5;
  bridge_bus_read(&g_cpu, 0x001234);
  bridge_bus_read(&g_cpu, 0x001234);
  EXPECT_EQ(interp_bridge_dynamic_progress_epoch(), 1u);
  g_ram[0x1234] = 6;
  bridge_bus_read(&g_cpu, 0x001234);
  EXPECT_EQ(interp_bridge_dynamic_progress_epoch(), 2u);
  interp_bridge_reset_dynamic_cache();
  EXPECT_EQ(interp_bridge_dynamic_progress_epoch(), 0u);
  EXPECT_EQ(g_interp_bridge_write_epoch, 0u);
}

// Register copies between the interpreter and the CPU record: every flag
// combination lands in its own field and in its bit of the status byte
// (N V M X D I Z C), and reads back unchanged.
TEST(InterpBridgeState, RegisterCopiesKeepEveryFlagCombination) {
  for (uint32_t combo = 0; combo < 512; combo++) {
    Interp816 in{};
    in.A = 0x1234;
    in.X = 0x5678;
    in.Y = 0x9ABC;
    in.S = 0x01EF;
    in.PC = 0x4321;
    in.D = 0x2100;
    in.PB = 0x7E;
    in.DB = 0x81;
    uint8_t *flags[9] = {&in.C, &in.Z, &in.I, &in.Dec, &in.XF, &in.MF, &in.V, &in.N, &in.E};
    for (int b = 0; b < 9; b++) *flags[b] = (uint8_t)(combo >> b & 1);
    CpuState cpu{};
    cpu.entry_frame = 3;
    cpu.open_bus = 0x5A;
    sync_interp_to_cpu(&in, &cpu);
    ASSERT_EQ(cpu.P, (uint8_t)combo) << combo;  // the table above lists the flags in status-bit order
    EXPECT_EQ(cpu.emulation, combo >> 8);
    EXPECT_EQ(cpu.flag_c, in.C);
    EXPECT_EQ(cpu.flag_n, in.N);
    EXPECT_EQ(cpu.flag_v, in.V);
    EXPECT_EQ(cpu.m_flag, in.MF);
    EXPECT_EQ(cpu.x_flag, in.XF);
    EXPECT_EQ(cpu.A, 0x1234);
    EXPECT_EQ(cpu.X, 0x5678);
    EXPECT_EQ(cpu.Y, 0x9ABC);
    EXPECT_EQ(cpu.S, 0x01EF);
    EXPECT_EQ(cpu.D, 0x2100);
    EXPECT_EQ(cpu.PB, 0x7E);
    EXPECT_EQ(cpu.DB, 0x81);
    EXPECT_EQ(cpu.entry_frame, 3);  // not a register: left alone
    EXPECT_EQ(cpu.open_bus, 0x5A);
    Interp816 back{};
    back.PC = in.PC;
    sync_cpu_to_interp(&cpu, &back);
    EXPECT_EQ(memcmp(&back.A, &in.A, offsetof(Interp816, E) + 1 - offsetof(Interp816, A)), 0) << combo;
  }
}

// The audio unit owes 17088 cycles per 357368 master clocks. A flush after a
// long stretch (a fast-forward, a long bounce) must run all of it: no single
// catch-up call may cut the debt short.
TEST(InterpBridgeBus, ApuFlushRunsTheWholeDebt) {
  Cart c;
  BridgeMachine m(c);
  ASSERT_TRUE(g_snes && g_snes->apu);
  struct Case {
    uint64_t master;
    uint64_t cycles;
  };
  const Case cases[] = {{1024, 48}, {208000, 9945}, {357368, 17088}, {4 * 357368ull, 4 * 17088}};
  const int32_t saved_driving = g_interp_apu_driving;
  const uint8_t saved_valid = g_apu_frame_time_valid;
  g_interp_apu_driving = 1;  // as inside a run: no host pacing adds to the debt
  g_apu_frame_time_valid = 0;
  for (const Case &k : cases) {
    g_snes->apu_catchup_cycles = 0;
    uint64_t before = g_snes->apu->apu_cycles;
    g_br.apu_pending_master = k.master;
    bridge_apu_flush(&g_cpu);
    EXPECT_EQ(g_snes->apu->apu_cycles - before, k.cycles) << k.master;
    EXPECT_EQ(interp_bridge_apu_pending_master(), 0u);
    EXPECT_LT(g_snes->apu_catchup_cycles, 1.0) << k.master;
  }
  g_interp_apu_driving = saved_driving;
  g_apu_frame_time_valid = saved_valid;
}

// The run loop's booking has a fast path for the plain case and falls back
// to the full path otherwise. Both must leave the same debt (to the bit), the
// same owed cycles, clocks, statistics and trace totals in every state:
// checked on a table of pseudo-random states around the fast path's
// boundaries (no timeline, extended timing with and without an anchor, a
// queued port write, an SA1 board, debts beyond one chunk,
// negative and not-a-number debts, stretches beyond the table, plans that
// owe nothing, a little or more than the limit).
TEST(InterpBridgeBus, ApuBookingFastPathAgreesWithTheFullPath) {
  Cart c;
  BridgeMachine m(c);
  ASSERT_TRUE(g_snes && g_snes->apu && g_snes->cart);
  Apu *apu = g_snes->apu;
  const int32_t saved_driving = g_interp_apu_driving;
  const uint8_t saved_valid = g_apu_frame_time_valid, saved_extended = g_extended_frame_timing;
  const uint64_t saved_start = g_apu_frame_start_master, saved_clock0 = g_apu_frame_clock[0],
                 saved_clock1 = g_apu_frame_clock[1];
  const uint32_t saved_frame = snes_frame_counter;
  const uint8_t saved_type = g_snes->cart->type;
  Sa1 *const saved_sa1 = g_snes->cart->sa1;
  uint64_t sa1_stand_in = 0;
  g_interp_apu_driving = 1;  // as inside a run: no host pacing adds to the debt

  struct State {
    uint64_t pending, master, owed, apu_cycles, anchor_guest, anchor_apu, last_due, frame_start, clock0, clock1;
    double catchup;
    uint32_t frame;
    bool valid, extended, anchored, queued, sa1;
  };
  struct Outcome {
    uint64_t catchup_bits, last_sync, owed, pending, apu_cycles, queue_read, calls, cycles, port_sync, frame_sync;
    std::string messages;
    bool operator==(const Outcome &) const = default;
  };
  auto set = [&](const State &st) {
    g_br.apu_pending_master = st.pending;
    g_br.apu_owed = st.owed;
    g_cpu.master_clock = st.master;
    g_apu_last_sync_master = 1;
    g_snes->apu_catchup_cycles = st.catchup;
    g_apu_frame_time_valid = st.valid;
    g_extended_frame_timing = st.extended;
    g_apu_frame_start_master = st.frame_start;
    g_apu_frame_clock[0] = st.clock0;
    g_apu_frame_clock[1] = st.clock1;
    snes_frame_counter = st.frame;
    // A board that owns the audio unit's time: the full path only asks
    // whether its coprocessor is there, never looks into it.
    g_snes->cart->type = st.sa1 ? (uint8_t)kCartSa1 : saved_type;
    g_snes->cart->sa1 = st.sa1 ? reinterpret_cast<Sa1 *>(&sa1_stand_in) : saved_sa1;
    apu->apu_cycles = st.apu_cycles;
    apu->anchored = st.anchored;
    apu->anchor_guest = st.anchor_guest;
    apu->anchor_apu = st.anchor_apu;
    apu->last_due = st.last_due;
    apu->last_guest = st.anchor_guest;
    apu->queue_read = apu->queue_write = 0;
    if (st.queued) {
      apu->queue[0] = ApuPortWrite{st.last_due, 1, 0x5A, {}};
      apu->queue_write = 1;
    }
  };
  auto book = [&](const State &st, void (*path)(CpuState *)) {
    set(st);
    uint64_t calls0, cycles0, calls1, cycles1;
    AudioTraceStats t0, t1;
    snes_catchup_stats(&calls0, &cycles0);
    audio_trace_get_stats(&t0);
    testing::internal::CaptureStderr();
    path(&g_cpu);
    const std::string messages = testing::internal::GetCapturedStderr();
    g_snes->cart->type = saved_type;
    g_snes->cart->sa1 = saved_sa1;
    snes_catchup_stats(&calls1, &cycles1);
    audio_trace_get_stats(&t1);
    Outcome o{};
    o.messages = messages;
    memcpy(&o.catchup_bits, &g_snes->apu_catchup_cycles, sizeof o.catchup_bits);
    o.last_sync = g_apu_last_sync_master;
    o.owed = g_br.apu_owed;
    o.pending = g_br.apu_pending_master;
    o.apu_cycles = apu->apu_cycles;
    o.queue_read = apu->queue_read;
    o.calls = calls1 - calls0;
    o.cycles = cycles1 - cycles0;
    o.port_sync = t1.apu_cycles_port_sync - t0.apu_cycles_port_sync;
    o.frame_sync = t1.apu_cycles_frame_sync - t0.apu_cycles_frame_sync;
    return o;
  };

  const double catchups[] = {0.0, -0.0, 0.25, 0.999999, 3.5, 9999.75, 10000.0, 10000.5, 23456.125, -2.5,
                             std::numeric_limits<double>::quiet_NaN()};
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed](uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % n;
  };
  int booked = 0;
  for (int i = 0; i < 3000; i++) {
    State st{};
    const uint64_t pendings[] = {0, 1 + next(64), 1 + next(1024), next(4096), 4095, 4096, 4096 + next(200000)};
    st.pending = pendings[next(7)];
    st.catchup = next(3) ? (double)next(1000) / 1000.0 : catchups[next(11)];
    st.valid = next(8) != 0;
    st.extended = next(3) == 0;
    st.anchored = next(4) != 0;
    st.queued = next(10) == 0;
    st.sa1 = next(16) == 0;
    st.frame = 100 + (uint32_t)next(3);
    st.frame_start = 50'000'000 + next(1000);
    st.master = st.frame_start - 500 + next(kMasterClocksPerFrame + 1000);  // before, inside and past the frame
    st.clock0 = st.master - 2000 + next(4000);
    st.clock1 = 1'700'000 + next(1000);
    set(st);  // the frame's clocks, for the guest cycle the plan will see
    const uint64_t g = rtl_apu_guest_cycle_of(st.master, st.extended);
    st.anchor_guest = g - 50 + next(100);  // the guest cycle is before or after the anchor
    st.anchor_apu = 10'000'000 + next(1000);
    st.last_due = st.anchor_apu - 100 + next(300);
    st.owed = next(4) ? next(100) : 0;
    // The unit behind its target by nothing, a little or more than one plan runs.
    const uint64_t behind[] = {0, next(500), 0x100000 + 1000 + next(100)};
    st.apu_cycles = st.anchor_apu + (g - st.anchor_guest) - behind[st.anchored && !st.sa1 ? next(3) : next(2)];
    const Outcome full = book(st, bridge_apu_book_full);
    const Outcome fast = book(st, bridge_apu_book);
    ASSERT_EQ(fast, full) << "case " << i << ": pending " << st.pending << " catchup " << st.catchup << " valid "
                          << st.valid << " extended " << st.extended << " anchored " << st.anchored << " queued "
                          << st.queued << " sa1 " << st.sa1 << "\n  owed " << fast.owed << " / " << full.owed
                          << ", debt bits " << fast.catchup_bits << " / " << full.catchup_bits << ", port sync "
                          << fast.port_sync << " / " << full.port_sync;
    if (full.apu_cycles == st.apu_cycles && full.pending == 0 && full.calls) booked++;
  }
  EXPECT_GT(booked, 1000);  // most cases went through the booking, not a run of the unit

  apu->queue_read = apu->queue_write = 0;
  g_br.apu_pending_master = g_br.apu_owed = 0;
  g_snes->apu_catchup_cycles = 0;
  g_interp_apu_driving = saved_driving;
  g_apu_frame_time_valid = saved_valid;
  g_extended_frame_timing = saved_extended;
  g_apu_frame_start_master = saved_start;
  g_apu_frame_clock[0] = saved_clock0;
  g_apu_frame_clock[1] = saved_clock1;
  snes_frame_counter = saved_frame;
}

// Under extended frame timing an anchored audio unit's time is owned by the
// frame clock: the run loop's bookings note the cycles the sync to the guest
// cycle would run, and the unit runs them at the next settle. The unit must
// come out exactly as when every booking ran that sync at once: the same
// cycles, RAM, ports and timers, samples and sync totals, over a stretch with
// an upload handshake's port writes landing between bookings of all lengths
// (some beyond the sync's limit).
TEST(InterpBridgeBus, AnchoredExtendedTimingBookingsRunTheUnitAsTheSyncDid) {
  struct Result {
    uint64_t apu_cycles = 0, samples = 0, port_sync = 0;
    std::vector<uint8_t> raw;
    std::string messages;
  };
  auto run = [](bool booked) {
    Cart c;
    BridgeMachine m(c);
    Result r;
    if (!g_snes || !g_snes->apu) return r;
    Apu *apu = g_snes->apu;
    const int32_t saved_driving = g_interp_apu_driving;
    const uint8_t saved_valid = g_apu_frame_time_valid, saved_extended = g_extended_frame_timing;
    const uint64_t saved_clock0 = g_apu_frame_clock[0], saved_clock1 = g_apu_frame_clock[1];
    g_interp_apu_driving = 1;
    g_apu_frame_time_valid = 1;
    g_extended_frame_timing = 1;
    g_apu_frame_clock[0] = g_cpu.master_clock;
    g_apu_frame_clock[1] = 4000;
    g_br.apu_owed = g_br.apu_pending_master = 0;
    AudioTraceStats t0, t1;
    audio_trace_get_stats(&t0);
    // The boot ROM's upload handshake: address, a non-zero command and $CC,
    // then bytes with their running index.
    std::vector<std::pair<uint8_t, uint8_t>> writes = {{2, 0x00}, {3, 0x02}, {1, 0x01}, {0, 0xCC}};
    for (uint8_t j = 0; j < 40; j++) {
      writes.push_back({1, (uint8_t)(0x3A + j * 7)});
      writes.push_back({0, j});
    }
    size_t next_write = 0;
    uint64_t seed = 99;
    auto next = [&seed](uint64_t n) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return (seed >> 33) % n;
    };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3000; i++) {
      const uint64_t d = next(300) == 0 ? 23'000'000 + next(1000) : 6 + next(300);  // some beyond the limit
      g_cpu.master_clock += d;
      g_br.apu_pending_master = d;
      if (booked || !apu->anchored) {
        bridge_apu_book(&g_cpu);
      } else {  // the flush's sync, run at once
        bridge_apu_settle();
        RtlApuLock();
        g_apu_last_sync_master = g_cpu.master_clock;
        rtl_sync_apu_to_cpu_locked();
        RtlApuUnlock();
        g_br.apu_pending_master = 0;
      }
      if (i % 13 == 4 && next_write < writes.size()) {
        bridge_apu_flush(&g_cpu);  // a port access settles first
        RtlApuWrite(0x2140 + writes[next_write].first, writes[next_write].second);
        next_write++;
      } else if (i % 13 == 9) {
        bridge_apu_flush(&g_cpu);  // other I/O: the queued write is applied by the settle
      }
    }
    bridge_apu_flush(&g_cpu);
    r.messages = testing::internal::GetCapturedStderr();
    audio_trace_get_stats(&t1);
    EXPECT_EQ(next_write, writes.size());
    EXPECT_TRUE(apu->anchored);
    r.apu_cycles = apu->apu_cycles;
    r.samples = t1.samples_produced - t0.samples_produced;
    r.port_sync = t1.apu_cycles_port_sync - t0.apu_cycles_port_sync;
    r.raw.assign(apu->ram, apu->ram + kApuRawBlockSize);
    apu_clearPortQueue(apu);
    g_interp_apu_driving = saved_driving;
    g_apu_frame_time_valid = saved_valid;
    g_extended_frame_timing = saved_extended;
    g_apu_frame_clock[0] = saved_clock0;
    g_apu_frame_clock[1] = saved_clock1;
    return r;
  };
  const Result at_once = run(false), booked = run(true);
  ASSERT_GT(at_once.apu_cycles, 100000u);
  EXPECT_EQ(booked.apu_cycles, at_once.apu_cycles);
  EXPECT_EQ(booked.samples, at_once.samples);
  EXPECT_EQ(booked.port_sync, at_once.port_sync);
  EXPECT_EQ(booked.messages, at_once.messages);  // the syncs cut short at their limit
  EXPECT_NE(at_once.messages, "");
  ASSERT_EQ(booked.raw.size(), at_once.raw.size());
  size_t first_diff = 0;
  while (first_diff < booked.raw.size() && booked.raw[first_diff] == at_once.raw[first_diff]) first_diff++;
  EXPECT_EQ(first_diff, booked.raw.size()) << "the audio unit's RAM, ports or timers differ from byte " << first_diff;
}

// The debt of short stretches comes from a table made at compile time: it
// must round every entry as the division at run time does, or the audio
// unit drifts by a cycle now and then.
TEST(InterpBridgeBus, ApuDebtOfEveryStretchRoundsAsTheDivision) {
  volatile double num = 17088.0, den = 357368.0;  // kept out of constant folding
  for (uint64_t p = 0; p < 10000; p++) {
    double want = (double)p * num / den;
    ASSERT_EQ(bridge_apu_debt(p), want) << p;
  }
}

TEST(InterpBridgeBus, WordAccessesHandledOnlyInIoSpace) {
  Cart c;
  BridgeMachine m(c);
  uint16_t v = 0;
  EXPECT_TRUE(bridge_bus_read_word(&g_cpu, 0x002140, 0x002141, &v));
  EXPECT_TRUE(bridge_bus_read_word(&g_cpu, 0x804016, 0x804017, &v));
  EXPECT_FALSE(bridge_bus_read_word(&g_cpu, 0x7E2000, 0x7E2001, &v));
  EXPECT_FALSE(bridge_bus_read_word(&g_cpu, 0x005FFF, 0x006000, &v));
  EXPECT_FALSE(bridge_bus_read_word(&g_cpu, 0x002140, 0x002142, &v));
  uint64_t w = g_interp_bridge_write_epoch;
  EXPECT_TRUE(bridge_bus_write_word(&g_cpu, 0x002116, 0x002117, 0x1234, false));
  EXPECT_EQ(g_interp_bridge_write_epoch, w + 1);
  EXPECT_FALSE(bridge_bus_write_word(&g_cpu, 0x002116, 0x002117, 0x1234, true));
  EXPECT_FALSE(bridge_bus_write_word(&g_cpu, 0x7E0010, 0x7E0011, 0x1234, false));
}

// ---------------------------------------------------------------------------
// Bounces into compiled bodies.

uint32_t s_body_calls;
uint32_t s_nested_result;

uint32_t BodyReturnsAfterRtl(CpuState *cpu) {
  s_body_calls++;
  cpu->S = (uint16_t)(cpu->S + 3);  // the body's RTL pops the return address
  return 0;
}

uint32_t BodyReportsThree(CpuState *cpu) {
  s_body_calls++;
  cpu->S = (uint16_t)(cpu->S + 3);
  return 3;
}

uint32_t BodyRunsNested(CpuState *cpu) {
  cpu->S = (uint16_t)(cpu->S + 3);
  s_nested_result = interp_bridge_run(cpu, 0x8040);
  return 0;
}

TEST(InterpBridgeBounce, JslIntoBodyContinuesAfterInlineArguments) {
  Cart c;
  // $8000: JSL $00:8020 ; .byte $AA,$BB (inline) ; LDA #$77 ; RTS
  c.put(0x8000, {0x22, 0x20, 0x80, 0x00, 0xAA, 0xBB, 0xA9, 0x77, 0x60});
  c.put(0x8020, {0xA9, 0x11, 0x6B});  // what the body replaces
  BridgeMachine m(c);
  static const DispatchEntry entries[] = {
      {0x008020, {BodyReturnsAfterRtl, BodyReturnsAfterRtl, BodyReturnsAfterRtl, BodyReturnsAfterRtl}, 2}};
  cpu_select_program(entries, 1, nullptr, 0);
  g_ram[0x1FF] = 0;
  g_ram[0x1FE] = 0;
  g_cpu.S = 0x1FD;
  s_body_calls = 0;
  uint64_t bounces0 = g_interp_bridge_bounces;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x8000), 1u);
  EXPECT_EQ(s_body_calls, 1u);
  EXPECT_EQ(g_interp_bridge_bounces - bounces0, 1u);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x77);  // the inline bytes were skipped, not run

  // The same call with its target excluded is interpreted.
  const uint32_t excluded[] = {0x808020};  // bit 23 is ignored
  interp_bridge_set_lle_bounce_exclusions(excluded, 1);
  g_cpu.S = 0x1FD;
  s_body_calls = 0;
  interp_bridge_run(&g_cpu, 0x8020 - 0x20);
  EXPECT_EQ(s_body_calls, 0u);
}

TEST(InterpBridgeBounce, NestedRunPassesFramesToSkipUpward) {
  Cart c;
  c.put(0x8000, {0x22, 0x20, 0x80, 0x00, 0x60});  // JSL $8020 (runs nested) ; RTS
  c.put(0x8040, {0x22, 0x30, 0x80, 0x00, 0x60});  // nested: JSL $8030 (reports 3)
  BridgeMachine m(c);
  static const DispatchEntry entries[] = {
      {0x008020, {BodyRunsNested, BodyRunsNested, BodyRunsNested, BodyRunsNested}, 0},
      {0x008030, {BodyReportsThree, BodyReportsThree, BodyReportsThree, BodyReportsThree}, 0},
  };
  cpu_select_program(entries, 2, nullptr, 0);
  g_cpu.S = 0x1FD;
  s_nested_result = 0;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x8000), 1u);
  EXPECT_EQ(s_nested_result, 5u);
  EXPECT_EQ(interp_bridge_depth(), 0);
}

// ---------------------------------------------------------------------------
// Step cap and switches read once (checked in a child process each).

int RunChild(void (*body)()) {
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    interp_bridge_reload_switches();
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(InterpBridgeCap, CapValuesAndRunawayLoop) {
  struct Case {
    const char *value;  // null = unset
    uint32_t cap;
  };
  static const Case cases[] = {{nullptr, 2000000u}, {"500", 1000u}, {"abc", 1000u}, {"5000", 5000u}};
  for (const Case &k : cases) {
    static const Case *current;
    current = &k;
    int rc = RunChild([] {
      if (current->value) setenv("CORVANE_INTERP_STEP_CAP", current->value, 1);
      else unsetenv("CORVANE_INTERP_STEP_CAP");
      interp_bridge_reload_switches();
      _exit(interp_bridge_step_cap() == current->cap ? 0 : 1);
    });
    EXPECT_EQ(rc, 0) << (k.value ? k.value : "(unset)");
  }
  // The report names the run's first eight instructions.
  testsupport::TempDir dir("cap");
  static std::string report;
  report = dir / "stderr.txt";
  int rc = RunChild([] {
    setenv("CORVANE_INTERP_STEP_CAP", "5000", 1);
    interp_bridge_reload_switches();
    if (!freopen(report.c_str(), "w", stderr)) _exit(2);
    Cart c;
    c.put(0x8000, {0xEA, 0x80, 0xFD});  // NOP ; BRA back: never returns
    BridgeMachine m(c);
    uint64_t steps0 = g_interp_bridge_steps;
    uint32_t r = interp_bridge_run(&g_cpu, 0x8000);
    bool ok = r == 0 && g_interp_bridge_steps - steps0 == 5000 && interp_bridge_lle_resume_pc() == 0x8000;
    fflush(stderr);
    _exit(ok ? 0 : 1);
  });
  EXPECT_EQ(rc, 0);
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[interp_cap] head: $008000/EA $008001/80 $008000/EA $008001/80 $008000/EA $008001/80 "
                      "$008000/EA $008001/80\n"),
            std::string::npos)
      << text;
}

TEST(InterpBridgeTargets, TargetFileIsSortedAndSkipsJunk) {
  int rc = RunChild([] {
    char path[] = "/tmp/interp_targets_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) _exit(2);
    const char text[] = "C08000\njunk\n7e2000\n";
    if (write(fd, text, sizeof(text) - 1) != (ssize_t)(sizeof(text) - 1)) _exit(2);
    close(fd);
    setenv("CORVANE_LLE_INTERP_TARGET_FILE", path, 1);
    interp_bridge_reload_switches();
    const uint32_t *list = nullptr;
    size_t n = interp_bridge_file_targets(&list);
    unlink(path);
    bool ok = n == 2 && list[0] == 0x7E2000 && list[1] == 0xC08000 && rtl_aot_node_denied(0xC08000) &&
              !rtl_aot_node_denied(0xC08001);
    _exit(ok ? 0 : 1);
  });
  EXPECT_EQ(rc, 0);
}

// ---------------------------------------------------------------------------
// Hooks, rings, resume state and the rollback block.

int s_hook_hits;
void CountingHook(CpuState *, uint32_t) { s_hook_hits++; }
void OtherHook(CpuState *, uint32_t) {}
void RedirectHook(CpuState *, uint32_t) { interp_bridge_pre_opcode_redirect(0x008010); }

TEST(InterpBridgeHooks, TableRulesAndMirroredAddresses) {
  interp_bridge_set_pre_opcode_hook(0, nullptr);
  EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x808000, CountingHook), 1);
  EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x808000, CountingHook), 1);
  EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x808000, nullptr), 0);
  for (uint32_t i = 1; i < 192; i++) ASSERT_EQ(interp_bridge_add_pre_opcode_hook(0x100000 + i, OtherHook), 1);
  EXPECT_EQ(interp_bridge_add_pre_opcode_hook(0x200000, OtherHook), 0);  // the 193rd
  interp_bridge_set_pre_opcode_hook(0, nullptr);

  Cart c;
  c.put(0x8000, {0xA9, 0x01, 0x60});   // LDA #1 ; RTS  (skipped by the redirect)
  c.put(0x8010, {0xA9, 0x02, 0x60});   // LDA #2 ; RTS
  BridgeMachine m(c);
  s_hook_hits = 0;
  interp_bridge_add_pre_opcode_hook(0x808000, CountingHook);  // fires at $00:8000 too
  interp_bridge_add_pre_opcode_hook(0x008000, RedirectHook);
  g_cpu.S = 0x1FD;
  interp_bridge_run(&g_cpu, 0x8000);
  EXPECT_EQ(s_hook_hits, 1);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x02);
  interp_bridge_set_pre_opcode_hook(0, nullptr);
}

TEST(InterpBridgeState, ResumeRingWindowAndYieldPrimitive) {
  for (int i = 0; i < 1100; i++) interp_bridge_set_lle_resume_pc(0x8000 + (uint32_t)i);
  uint64_t total = interp_bridge_resume_total();
  InterpBridgeResumeEntry e;
  EXPECT_TRUE(interp_bridge_resume_get(total - 1024, &e));
  EXPECT_FALSE(interp_bridge_resume_get(total - 1025, &e));
  EXPECT_FALSE(interp_bridge_resume_get(total, &e));
  EXPECT_FALSE(interp_bridge_resume_get(total - 1, nullptr));

  g_cpu.S = 0x1F0;
  EXPECT_EQ(interp_bridge_lle_yield_unwind(&g_cpu, 0x00A000), 0x40000000u);
  EXPECT_EQ(interp_bridge_lle_yield_unwind(&g_cpu, 0x00B000), 0x40000000u);
  uint32_t armed = 0;
  EXPECT_TRUE(interp_bridge_unwind_armed(&armed));
  EXPECT_EQ(armed, 0x00B000u);
  ASSERT_TRUE(interp_bridge_resume_get(interp_bridge_resume_total() - 1, &e));
  EXPECT_EQ(e.from, 0x00A000u);
  EXPECT_STREQ(interp_bridge_resume_kind_name(e.kind), "unwind_arm");
  interp_bridge_reset_nesting();
  EXPECT_FALSE(interp_bridge_unwind_armed(nullptr));
}

TEST(InterpBridgeState, RollbackBlockRoundTripAndMagic) {
  interp_bridge_set_lle_resume_pc(0x00C123);
  interp_bridge_set_master_deadline(123456789);
  InterpBridgeRbState a;
  interp_bridge_rb_state_save(&a);
  EXPECT_EQ(interp_bridge_rb_state_size(), 584u);
  EXPECT_EQ(0, memcmp(a.bytes, "SRBI", 4));

  interp_bridge_set_lle_resume_pc(0x00D000);
  interp_bridge_set_master_deadline(0);
  uint64_t ring = interp_bridge_resume_total();
  interp_bridge_rb_state_load(&a);
  EXPECT_EQ(interp_bridge_resume_total(), ring + 1);  // a "rollback" entry
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00C123u);
  EXPECT_EQ(interp_bridge_master_deadline(), 123456789u);
  InterpBridgeRbState b;
  interp_bridge_rb_state_save(&b);
  EXPECT_EQ(0, memcmp(a.bytes, b.bytes, sizeof(a.bytes)));
  // Same resume PC: no ring entry. Wrong magic: nothing changes.
  interp_bridge_rb_state_load(&a);
  EXPECT_EQ(interp_bridge_resume_total(), ring + 1);
  b.bytes[0] ^= 0xFF;
  interp_bridge_set_lle_resume_pc(0x00E000);
  interp_bridge_rb_state_load(&b);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x00E000u);
  interp_bridge_set_master_deadline(0);
}

// ---------------------------------------------------------------------------
// Frame-level pieces around the bridge.

TEST(FrameDriver, InterruptFrameInEmulationModeReturnsToItsBank) {
  Cart c;
  BridgeMachine m(c);
  g_cpu.emulation = 1;
  g_cpu.S = 0x01FF;
  g_cpu.PB = 0;
  // RTI always pulls the bank, so the frame must hold it in emulation mode too.
  run_interrupt(0x9000, 0, 0x048123);
  EXPECT_EQ(g_cpu.S, 0x01FF);
  EXPECT_EQ(g_cpu.PB, 0x04);
  EXPECT_EQ(g_ram[0x1FF], 0x04);
  EXPECT_EQ(g_ram[0x1FE], 0x81);
  EXPECT_EQ(g_ram[0x1FD], 0x23);
}

void RunFrameThatHangs() {
  // A compiled body that never gives control back except through the
  // watchdog: it is entered from an interpreted JSL two runs deep.
  interp_bridge_run(&g_cpu, 0x8000);
}

uint32_t BodyHangs(CpuState *) {
  for (;;) WatchdogCheck();
}

uint32_t BodyRunsInterpreterThenHangs(CpuState *cpu) {
  cpu->S = (uint16_t)(cpu->S + 3);
  return interp_bridge_run(cpu, 0x8040);
}

TEST(FrameDriver, WatchdogTripResetsBridgeNesting) {
  Cart c;
  c.put(0x8000, {0x22, 0x20, 0x80, 0x00, 0x60});
  c.put(0x8040, {0x22, 0x30, 0x80, 0x00, 0x60});
  BridgeMachine m(c);
  static const DispatchEntry entries[] = {
      {0x008020, {BodyRunsInterpreterThenHangs, BodyRunsInterpreterThenHangs, BodyRunsInterpreterThenHangs,
                  BodyRunsInterpreterThenHangs}, 0},
      {0x008030, {BodyHangs, BodyHangs, BodyHangs, BodyHangs}, 0},
  };
  cpu_select_program(entries, 2, nullptr, 0);
  static GameInfo info = {};
  info.id = "watchdog";
  info.run_frame = RunFrameThatHangs;
  RtlRegisterGame(&info);
  watchdog_set_limit_seconds(-1.0);
  snes_frame_counter = 1;  // frame 0 never trips
  g_cpu.S = 0x1FD;
  testing::internal::CaptureStderr();
  RtlRunFrame(0);
  std::string err = testing::internal::GetCapturedStderr();
  watchdog_set_limit_seconds(5.0);
  EXPECT_EQ(g_watchdog_tripped, 1);
  EXPECT_NE(err.find("=== WATCHDOG: Frame 1 exceeded"), std::string::npos) << err;
  EXPECT_EQ(interp_bridge_depth(), 0);
  EXPECT_EQ(interp_bridge_sched_depth(), 0);
  EXPECT_EQ(g_interp_apu_driving, 0);
  // The next frame starts clean and runs normally.
  cpu_select_interpreted_program();
  info.run_frame = nullptr;
  RtlRunFrame(0);
  EXPECT_EQ(g_recomp_stack_top, 0u);
  EXPECT_EQ(interp_bridge_depth(), 0);
  RtlRegisterGame(nullptr);
}

// Frames that run away where no compiled code calls WatchdogCheck and no
// frame driver pass comes round: inside one interpreted run, and in the
// beam's catching up with a far clock. Each runs in a child process, so a
// watchdog that never looks fails the test instead of hanging it.
void RunFrameWritingForever() {
  // An until-quiescent run with no deadline over a loop that writes on every
  // pass: it never goes quiescent, and each write restarts its step count.
  interp_bridge_run_until_quiescent(&g_cpu, 0x8000);
}
void RunFrameBeamChasingFarClock() { snes_sync_master_clock(g_snes, g_snes->master_clock + (1ull << 44)); }

TEST(FrameDriver, WatchdogEndsRunawayFramesOnEveryPath) {
  struct Case {
    const char *what;
    void (*run_frame)();
  };
  static const Case cases[] = {
      {"interpreted loop that keeps writing", RunFrameWritingForever},
      {"beam catching up 2^44 clocks", RunFrameBeamChasingFarClock},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Cart c;
      c.put(0x8000, {0xE6, 0x10, 0x80, 0xFC});  // loop: INC $10 ; BRA loop
      BridgeMachine m(c);
      static GameInfo info = {};
      info.id = "runaway";
      info.run_frame = k.run_frame;
      RtlRegisterGame(&info);
      watchdog_set_limit_seconds(0.2);
      snes_frame_counter = 1;  // frame 0 never trips
      const uint8_t before = g_ram[0x10];
      RtlRunFrame(0);
      int code = g_watchdog_tripped == 1 ? 0 : 1;
      // The abandoned frame's guest state is what the loop left, and the next
      // frame starts clean.
      if (k.run_frame == RunFrameWritingForever && g_ram[0x10] == before) code = 2;
      if (interp_bridge_depth() != 0) code = 3;
      info.run_frame = nullptr;
      RtlRunFrame(0);
      if (g_watchdog_tripped) code = 4;
      _exit(code);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && done == 0; i++) {
      done = waitpid(pid, &status, WNOHANG);
      if (done == 0) usleep(50 * 1000);
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the frame was still running after 30 s";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(FrameDriver, RefreshChargeLimits) {
  struct Case {
    uint64_t gap;
    uint64_t charged;
  };
  const Case cases[] = {{1363, 0}, {1364, 40}, {5588307, 4096u * 40}, {5588308, 0}};
  for (const Case &k : cases) {
    g_cpu.master_clock = 1000000;
    snes_refresh_state_set(0, 1000000);
    g_cpu.master_clock += k.gap;
    snes_refresh_charge();
    EXPECT_EQ(g_cpu.master_clock - 1000000 - k.gap, k.charged) << "gap " << k.gap;
    uint64_t mark;
    snes_refresh_state_get(nullptr, &mark);
    EXPECT_EQ(mark, g_cpu.master_clock);
  }
}

// The run charges the refresh after every instruction but stores its phase
// and mark only when anything outside the run may look. An installed
// pre-instruction hook makes the run settle before every instruction; the
// clock and the refresh state must come out the same either way, for runs
// that end at a deadline and at a return, across many refresh lines.
void ignore_pc(uint32_t, uint8_t, uint8_t) {}

TEST(InterpBridgeRun, RefreshStateIsTheSameWhetherSettledEveryStepOrAtTheEnd) {
  Cart c;
  // $8000: loop of mixed timing (WRAM store, slow ROM read, internal
  // cycles) run $F0 times, then RTS; $8010 the same loop for ever.
  //   LDX #$00 ; INX ; STA $10 ; LDA $8000 ; CPX #$F0 ; BNE -11 ; RTS
  c.put(0x8000, {0xA2, 0x00, 0xE8, 0x85, 0x10, 0xAD, 0x00, 0x80, 0xE0, 0xF0, 0xD0, 0xF6, 0x60});
  //   INX ; STA $10 ; LDA $8000 ; BRA -8
  c.put(0x8010, {0xE8, 0x85, 0x10, 0xAD, 0x00, 0x80, 0x80, 0xF8});
  struct Outcome {
    uint64_t clock, phase, mark;
  };
  for (bool until_deadline : {true, false}) {
    SCOPED_TRACE(until_deadline ? "until the deadline" : "until the return");
    Outcome got[2];
    for (int hooked = 0; hooked < 2; hooked++) {
      BridgeMachine m(c);
      g_ram[0x1FF] = 0x12;
      g_ram[0x1FE] = 0x34;
      g_cpu.S = 0x1FD;
      g_cpu.DB = 0;
      snes_refresh_state_set(700, g_cpu.master_clock);
      g_interp_bridge_pc_hook = hooked ? ignore_pc : nullptr;
      if (until_deadline) {
        interp_bridge_set_master_deadline(g_cpu.master_clock + 100000);
        interp_bridge_run_until_quiescent(&g_cpu, 0x8010);
        interp_bridge_set_master_deadline(0);
      } else {
        interp_bridge_run(&g_cpu, 0x8000);
      }
      g_interp_bridge_pc_hook = nullptr;
      Outcome &o = got[hooked];
      o.clock = g_cpu.master_clock;
      snes_refresh_state_get(&o.phase, &o.mark);
      EXPECT_GT(o.clock, 1000u + 15 * 1364) << "the run crosses many refresh lines";
      EXPECT_LT(o.phase, 1364u);
      EXPECT_EQ(o.mark, o.clock) << "the last charge was after the last instruction";
    }
    EXPECT_EQ(got[0].clock, got[1].clock);
    EXPECT_EQ(got[0].phase, got[1].phase);
    EXPECT_EQ(got[0].mark, got[1].mark);
  }
}

// Between events a run leaves the IRQ and deadline tests, the beam's sync,
// the refresh charge and the APU batching to one bound on the clock. The
// pre-instruction hook makes every step take the full path; where the run
// stops (a V-IRQ raised by the beam while the run is calm, a deadline) and
// everything the bridge keeps must come out the same either way.
TEST(InterpBridgeRun, StopsAtTheSameStepWhenCalmStepsSkipTheTests) {
  Cart c;
  // $8000: V-IRQ at line $30 (and the joypad read), CLI, then for ever
  // INX ; STA $10 ; LDA $8000 ; BRA -8.
  c.put(0x8000, {0xA9, 0x30, 0x8D, 0x09, 0x42, 0x9C, 0x0A, 0x42, 0xA9, 0x21, 0x8D, 0x00, 0x42, 0x58,  //
                 0xE8, 0x85, 0x10, 0xAD, 0x00, 0x80, 0x80, 0xF8});
  // $8020: CLI and the same loop, no interrupt.
  c.put(0x8020, {0x58, 0xE8, 0x85, 0x10, 0xAD, 0x00, 0x80, 0x80, 0xF8});
  // $8040: SEI, V-IRQ at line 5, 240 times INX ; STA $10 with the IRQ
  // masked, CLI, then INX ; STA $10 for ever.
  c.put(0x8040, {0x78, 0xA9, 0x05, 0x8D, 0x09, 0x42, 0x9C, 0x0A, 0x42, 0xA9, 0x21, 0x8D, 0x00, 0x42, 0xA2, 0x00,  //
                 0xE8, 0x85, 0x10, 0xE0, 0xF0, 0xD0, 0xF9, 0x58, 0xE8, 0x85, 0x10, 0x80, 0xFB});
  // $8060: V-IRQ at line $30 and CLI as at $8000, then at $806E a loop
  // polling the beam counters as a program waiting for a line does, keeping
  // what it reads: LDA $2137 ; LDA $213F ; LDA $213C ; STA $0100,X ;
  // LDA $213D ; STA $0200,X ; INX ; BRA -21. Those reads leave the run's
  // bounds standing, so here the calm steps go on between them.
  c.put(0x8060, {0xA9, 0x30, 0x8D, 0x09, 0x42, 0x9C, 0x0A, 0x42, 0xA9, 0x21, 0x8D, 0x00, 0x42, 0x58,  //
                 0xAD, 0x37, 0x21, 0xAD, 0x3F, 0x21, 0xAD, 0x3C, 0x21, 0x9D, 0x00, 0x01,              //
                 0xAD, 0x3D, 0x21, 0x9D, 0x00, 0x02, 0xE8, 0x80, 0xEB});
  // $8090: V-IRQ at line $30 and CLI as at $8000, then at $809E a loop
  // polling the blank and interrupt flags and reading the counters 16 bits
  // wide, keeping what it reads: SEP #$30 ; LDA $4212 ; STA $0100,X ;
  // LDA $4210 ; ORA $4211 ; STA $0200,X ; LDA $2137 ; REP #$20 ;
  // LDA $213C ; STA $0300,X ; INX ; BRA -31.
  c.put(0x8090, {0xA9, 0x30, 0x8D, 0x09, 0x42, 0x9C, 0x0A, 0x42, 0xA9, 0x21, 0x8D, 0x00, 0x42, 0x58,  //
                 0xE2, 0x30, 0xAD, 0x12, 0x42, 0x9D, 0x00, 0x01, 0xAD, 0x10, 0x42, 0x0D, 0x11, 0x42,  //
                 0x9D, 0x00, 0x02, 0xAD, 0x37, 0x21, 0xC2, 0x20, 0xAD, 0x3C, 0x21, 0x9D, 0x00, 0x03,  //
                 0xE8, 0x80, 0xE1});
  // $80C0: SEI, V-IRQ at line $30, then that loop: the raised IRQ stays
  // masked and the loop's $4211 read takes it down again.
  c.put(0x80C0, {0x78, 0xA9, 0x30, 0x8D, 0x09, 0x42, 0x9C, 0x0A, 0x42, 0xA9, 0x21, 0x8D, 0x00, 0x42, 0x4C, 0x9E, 0x80});
  struct Case {
    const char *name;
    uint32_t start;
    uint64_t deadline;  // after the start clock
  };
  const Case cases[] = {
      {"a V-IRQ raised while calm", 0x8000, 2000000},
      {"a V-IRQ raised while masked, then unmasked", 0x8040, 2000000},
      {"a deadline", 0x8020, 123457},
      {"a deadline before the V-IRQ", 0x8000, 20011},
      {"a V-IRQ raised while polling the beam counters", 0x8060, 2000000},
      {"a deadline while polling the beam counters", 0x806E, 123457},
      {"a V-IRQ raised while polling the flags", 0x8090, 2000000},
      {"a masked V-IRQ taken down by the polling loop, then a deadline", 0x80C0, 2000000},
      {"a deadline while polling the flags", 0x809E, 123457},
  };
  struct Outcome {
    uint32_t resume;
    uint64_t clock, steps, phase, mark;
    uint16_t v, h;
    InterpBridgeRbState block;
    uint8_t counters[0x300];  // what the polling loops read, by iteration
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Outcome got[2];
    for (int hooked = 0; hooked < 2; hooked++) {
      BridgeMachine m(c);
      g_cpu.DB = 0;
      snes_refresh_state_set(300, g_cpu.master_clock);
      g_interp_bridge_pc_hook = hooked ? ignore_pc : nullptr;
      // The epochs and the notes of values read count on across machines:
      // both runs start from none.
      interp_bridge_reset_dynamic_cache();
      const uint64_t steps0 = g_interp_bridge_steps;
      interp_bridge_set_master_deadline(g_cpu.master_clock + k.deadline);
      interp_bridge_run_until_quiescent(&g_cpu, k.start);
      interp_bridge_set_master_deadline(0);
      g_interp_bridge_pc_hook = nullptr;
      Outcome &o = got[hooked];
      o.resume = interp_bridge_lle_resume_pc();
      o.clock = g_cpu.master_clock;
      o.steps = g_interp_bridge_steps - steps0;
      snes_refresh_state_get(&o.phase, &o.mark);
      o.v = g_snes->v_pos;
      o.h = g_snes->h_pos;
      memcpy(o.counters, &g_ram[0x100], sizeof o.counters);
      interp_bridge_rb_state_save(&o.block);
      EXPECT_GT(o.steps, 500u);
    }
    EXPECT_EQ(got[0].resume, got[1].resume);
    EXPECT_EQ(got[0].clock, got[1].clock);
    EXPECT_EQ(got[0].steps, got[1].steps);
    EXPECT_EQ(got[0].phase, got[1].phase);
    EXPECT_EQ(got[0].mark, got[1].mark);
    EXPECT_EQ(got[0].v, got[1].v);
    EXPECT_EQ(got[0].h, got[1].h);
    EXPECT_EQ(0, memcmp(&got[0].block, &got[1].block, sizeof got[0].block)) << "pending APU time, epochs, bus";
    EXPECT_EQ(0, memcmp(got[0].counters, got[1].counters, sizeof got[0].counters)) << "the counters the loop read";
  }
}

TEST(FrameDriver, OppositeDirectionsCancel) {
  Cart c;
  BridgeMachine m(c);
  RtlRegisterGame(nullptr);
  struct Case {
    uint32_t word;
    uint16_t p1, p2;
  };
  const Case cases[] = {
      {0x10 | 0x20 | 0x40, 0x40, 0},                  // Up+Down+Left -> Left
      {0x40 | 0x80 | 0x01, 0x01, 0},                  // Left+Right+B -> B
      {(0x30u << 12) | 0x100, 0x100, 0},              // player 2 Up+Down dropped
      {(0x81u << 12), 0, 0x81},                        // player 2 Right+B kept
  };
  for (const Case &k : cases) {
    RtlRunFrame(k.word);
    EXPECT_EQ(joypad_get_pad(0), k.p1) << std::hex << k.word;
    EXPECT_EQ(joypad_get_pad(1), k.p2) << std::hex << k.word;
  }
}

TEST(FrameDriver, ResetKeepsOrErasesBatteryRam) {
  struct Case {
    int flags;
    uint8_t after;
  };
  const Case cases[] = {{1, 0x5A}, {0, 0x00}};
  for (const Case &k : cases) {
    Cart c;
    c.rom[0x7FD6] = 0x02;  // ROM + RAM + battery
    c.rom[0x7FD8] = 0x01;  // 2 KiB
    BridgeMachine m(c);
    ASSERT_NE(g_sram, nullptr);
    ASSERT_GT(g_sram_size, 0u);
    memset(g_sram, 0x5A, g_sram_size);
    g_ram[0x100] = 7;
    snes_frame_counter = 9;
    g_cpu.stopped = 1;
    uint64_t generation = RtlStateGeneration();
    RtlReset(k.flags);
    EXPECT_EQ(g_cpu.stopped, 0) << "a reset wakes a CPU stopped by STP";
    EXPECT_EQ(g_sram[0], k.after) << "flags " << k.flags;
    EXPECT_EQ(g_sram[g_sram_size - 1], k.after) << "flags " << k.flags;
    EXPECT_EQ(g_ram[0x100], 0);  // a hard reset clears WRAM
    EXPECT_EQ(snes_frame_counter, 0u);
    EXPECT_EQ(RtlStateGeneration(), generation + 1);
    EXPECT_EQ(g_snes->cpu->e, 0);
    EXPECT_EQ(g_snes->cpu->sp, 0x01FF);
  }
}

TEST(FrameDriver, FirstBeamFrameDeliversNoNmi) {
  Cart c;
  // reset: SEI ; LDA #$80 ; STA $4200 ; loop: BRA loop     nmi: INC $10 ; RTI
  c.put(0x8000, {0x78, 0xA9, 0x80, 0x8D, 0x00, 0x42, 0x80, 0xFE});
  c.put(0x9000, {0xE6, 0x10, 0x40});
  BridgeMachine m(c);
  snes_beam_frame_driver_reset();
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x10], 0);
  EXPECT_EQ(g_snes->nmi_enabled, 1);
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x10], 1);
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x10], 2);
  snes_beam_frame_driver_reset();
}


// STP stops the CPU for good: the run ends at it, and neither a later run
// nor an interrupt executes anything, spends time or pushes a frame; frames
// go on around it (the beam keeps moving) until a reset wakes the CPU.
TEST(FrameDriver, StpStopsTheCpuUntilReset) {
  Cart c;
  // reset: INC $14 ; LDA #$80 ; STA $4200 ; STP ; INC $10 ; BRA -4
  c.put(0x8000, {0xE6, 0x14, 0xA9, 0x80, 0x8D, 0x00, 0x42, 0xDB, 0xE6, 0x10, 0x80, 0xFC});
  c.put(0x9000, {0xE6, 0x12, 0x40});  // NMI: INC $12 ; RTI
  BridgeMachine m(c);
  snes_beam_frame_driver_reset();
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_cpu.stopped, 1);
  EXPECT_EQ(g_ram[0x14], 1);
  EXPECT_EQ(interp_bridge_lle_resume_pc(), 0x8008u);  // after the STP
  InterpBridgeResumeEntry e;
  ASSERT_TRUE(interp_bridge_resume_get(interp_bridge_resume_total() - 1, &e));
  EXPECT_STREQ(interp_bridge_resume_site_name(e.site), "stop");

  const uint16_t s = g_cpu.S;
  const uint64_t steps = g_interp_bridge_steps;
  for (int frame = 0; frame < 3; frame++) {
    uint64_t clock = g_cpu.master_clock;
    snes_beam_frame_driver_run_frame();
    EXPECT_EQ(g_cpu.master_clock - clock, 357368u) << "a whole frame passes";
  }
  // Direct runs and interrupt entries do nothing either.
  EXPECT_EQ(interp_bridge_run_until_quiescent(&g_cpu, 0x8008), 1u);
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x8008), 1u);
  EXPECT_EQ(run_interrupt(0x9000, 0, 0x8008), 0u);
  EXPECT_EQ(g_interp_bridge_steps, steps);
  EXPECT_EQ(g_cpu.S, s);
  EXPECT_EQ(g_ram[0x10], 0) << "the code after the STP never ran";
  EXPECT_EQ(g_ram[0x12], 0) << "no NMI was taken";
  EXPECT_EQ(g_cpu.stopped, 1);

  // A reset starts the CPU again from the reset vector.
  snes_beam_frame_driver_reset();
  EXPECT_EQ(g_cpu.stopped, 0);
  snes_beam_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x14], 2);
  EXPECT_EQ(g_cpu.stopped, 1);
  EXPECT_EQ(g_ram[0x10], 0);

  // The generic driver honours the stop the same way, and its reset too.
  snes_generic_frame_driver_run_frame();
  EXPECT_EQ(g_ram[0x12], 0);
  snes_generic_frame_driver_reset();
  EXPECT_EQ(g_cpu.stopped, 0);
  snes_beam_frame_driver_reset();
}


// ---------------------------------------------------------------------------
// The generic frame driver and its simple HDMA.

namespace generic {

TEST(GenericFrameDriver, BootPolicyRunsAtMostEightPokes) {
  Cart c;
  c.put(0x8000, {0x80, 0xFE});
  BridgeMachine m(c);
  FrameBootPolicy p = {};
  p.poke_count = 9;
  for (uint32_t i = 0; i < 8; i++) p.pokes[i] = {0x7E1000 + i, (uint8_t)(0xA0 + i)};
  snes_generic_frame_driver_set_boot_policy(&p);
  p.poke_count = 0;  // the driver keeps its own copy
  EXPECT_EQ(snes_generic_frame_driver_boot_policy().poke_count, 8u);
  snes_generic_frame_driver_reset();
  testing::internal::CaptureStderr();
  snes_generic_frame_driver_run_frame();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[frame-driver] boot policy: 8 poke(s), entry $008000"), std::string::npos) << err;
  for (int i = 0; i < 8; i++) EXPECT_EQ(g_ram[0x1000 + i], 0xA0 + i);
  snes_generic_frame_driver_set_boot_policy(nullptr);
  EXPECT_EQ(snes_generic_frame_driver_boot_policy().poke_count, 0u);
  snes_generic_frame_driver_reset();
  const GameInfo *info = snes_generic_frame_driver_game_info("variant-x");
  EXPECT_STREQ(info->id, "variant-x");
  EXPECT_STREQ(info->save_prefix, "save");
  EXPECT_EQ(info->session_reset, snes_generic_frame_driver_reset);
}

TEST(GenericFrameDriver, SimpleHdmaUnitsAndTableBounds) {
  Cart c;
  BridgeMachine m(c);
  Ppu *ppu = g_snes->ppu;
  // Mode 2 into $2122 writes the register twice: one CGRAM word.
  ppu_write(ppu, 0x21, 0x10);
  g_ram[0x0400] = 0x01;
  g_ram[0x0401] = 0x34;
  g_ram[0x0402] = 0x12;
  g_ram[0x0403] = 0x00;
  DmaChannel ch = {};
  ch.hdma_active = 1;
  ch.mode = 2;
  ch.b_adr = 0x22;
  ch.a_bank = 0x7E;
  ch.a_adr = 0x0400;
  SimpleHdma h;
  SimpleHdma_Init(&h, &ch);
  ASSERT_NE(h.table, nullptr);
  SimpleHdma_DoLine(&h);
  EXPECT_EQ(ppu->cgram[0x10], 0x1234);
  SimpleHdma_DoLine(&h);  // reads the 0 count: the channel ends
  EXPECT_EQ(h.table, nullptr);

  // Mode 4 writes the B-bus register and the three after it.
  g_ram[0x0410] = 0x01;
  g_ram[0x0411] = 0x20;  // $2121: CGRAM address
  g_ram[0x0412] = 0x78;  // $2122
  g_ram[0x0413] = 0x56;  // $2123 (W12SEL)
  g_ram[0x0414] = 0x9A;  // $2124 (W34SEL)
  ch.mode = 4;
  ch.b_adr = 0x21;
  ch.a_adr = 0x0410;
  SimpleHdma_Init(&h, &ch);
  SimpleHdma_DoLine(&h);
  EXPECT_EQ(ppu->reg.w12sel, 0x56);
  EXPECT_EQ(ppu->reg.w34sel, 0x9A);

  // A table outside WRAM and ROM ends at its first reload.
  uint8_t outside[4] = {0x01, 0x11, 0x22, 0x00};
  h = SimpleHdma{};
  h.table = outside;
  h.control = 0;
  h.b_reg = 0x22;
  SimpleHdma_DoLine(&h);
  EXPECT_EQ(h.table, nullptr);
  // An inactive channel stays so.
  ch.hdma_active = 0;
  SimpleHdma_Init(&h, &ch);
  EXPECT_EQ(h.table, nullptr);
  SimpleHdma_DoLine(&h);
  EXPECT_EQ(h.table, nullptr);
}

}  // namespace generic

}  // namespace
