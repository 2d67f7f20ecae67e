// The audio unit: boot ROM handshake and upload protocol, register window,
// timers, the CPU port queue, the port schedule and the state block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/snes/state_stream.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/spc700.h"
#include "runtime/snes/traces.h"
#include "runtime/test_carts.h"

namespace {

struct ApuFixture : ::testing::Test {
  Apu *apu = nullptr;
  void SetUp() override {
    apu = apu_init();
    apu_reset(apu);
  }
  void TearDown() override { apu_free(apu); }

  // Runs until cond holds; false after max cycles.
  template <typename F>
  bool run_until(F cond, int max = 200000) {
    for (int k = 0; k < max; k++) {
      if (cond()) return true;
      apu_cycle(apu);
    }
    return cond();
  }
};

TEST_F(ApuFixture, ResetFetchesFromBootRomAndShowsReadyOnPorts) {
  EXPECT_EQ(apu->spc->pc, 0xffc0);
  EXPECT_EQ(apu_cpuRead(apu, 0xffc0), bootRom[0]);
  ASSERT_TRUE(run_until([&] { return apu->out_ports[0] == 0xaa && apu->out_ports[1] == 0xbb; }));
  // The boot ROM cleared the zero page while getting ready.
  EXPECT_EQ(apu->spc->sp, 0xef);
}

// Drives the CPU side of the boot ROM's transfer protocol.
struct IplHost {
  ApuFixture *t;
  uint8_t kick = 0xcc;
  bool wait_echo(uint8_t v) {
    return t->run_until([&] { return t->apu->out_ports[0] == v; });
  }
  bool block(uint16_t addr, const uint8_t *data, size_t len) {
    apu_writePortNow(t->apu, 1, 1);
    apu_writePortNow(t->apu, 2, addr & 0xff);
    apu_writePortNow(t->apu, 3, addr >> 8);
    apu_writePortNow(t->apu, 0, kick);
    if (!wait_echo(kick)) return false;
    for (size_t i = 0; i < len; i++) {
      apu_writePortNow(t->apu, 1, data[i]);
      apu_writePortNow(t->apu, 0, (uint8_t)i);
      if (!wait_echo((uint8_t)i)) return false;
    }
    kick = (uint8_t)(len + 1);  // next command: index + 2 (never 0)
    if (kick == 0) kick = 1;
    return true;
  }
  bool start(uint16_t entry) {
    apu_writePortNow(t->apu, 1, 0);
    apu_writePortNow(t->apu, 2, entry & 0xff);
    apu_writePortNow(t->apu, 3, entry >> 8);
    apu_writePortNow(t->apu, 0, kick);
    return wait_echo(kick);
  }
};

TEST_F(ApuFixture, AssembledProgramUploadedThroughPortsRuns) {
  std::vector<uint8_t> image = read_test_cart("apu_spc_upload.sfc");
  ASSERT_EQ(image.size(), 0x110u) << "assembled SPC700 program missing";
  ASSERT_TRUE(run_until([&] { return apu->out_ports[0] == 0xaa && apu->out_ports[1] == 0xbb; }));
  IplHost host{this};
  ASSERT_TRUE(host.block(0x0200, image.data(), 0x100));
  host.kick += 1;  // the protocol wants the next command above the last index + 1
  ASSERT_TRUE(host.block(0x0300, image.data() + 0x100, 0x10));
  ASSERT_TRUE(host.start(0x0200));
  EXPECT_EQ(memcmp(&apu->ram[0x300], image.data() + 0x100, 16), 0);
  ASSERT_TRUE(run_until([&] { return apu->out_ports[3] == 0x77; }));
  EXPECT_EQ(apu->out_ports[2], (1 + 15) * 15 / 2 + 100);
  ASSERT_TRUE(run_until([&] { return apu->ram[0x10] == 143; }));
  EXPECT_EQ(apu->ram[0x11], 0);
  // The program now echoes port 0 onto port 1.
  for (uint8_t v : {0x12, 0x99, 0x00}) {
    apu_writePortNow(apu, 0, v);
    EXPECT_TRUE(run_until([&] { return apu->out_ports[1] == v; }, 200)) << (int)v;
  }
}

TEST_F(ApuFixture, RegisterWindow) {
  apu_cpuWrite(apu, 0xffc0, 0x42);  // writes go to the RAM behind the ROM
  EXPECT_EQ(apu_cpuRead(apu, 0xffc0), bootRom[0]);
  EXPECT_EQ(apu->ram[0xffc0], 0x42);
  apu_cpuWrite(apu, 0xf1, 0x00);  // ROM unmapped
  EXPECT_EQ(apu_cpuRead(apu, 0xffc0), 0x42);

  apu_cpuWrite(apu, 0xf2, 0x85);
  apu_cpuWrite(apu, 0xf3, 0x33);  // read-only mirror: RAM only
  EXPECT_EQ(dsp_read(apu->dsp, 0x05), 0);
  EXPECT_EQ(apu->ram[0xf3], 0x33);
  apu_cpuWrite(apu, 0xf2, 0x05);
  apu_cpuWrite(apu, 0xf3, 0x8f);
  EXPECT_EQ(dsp_read(apu->dsp, 0x05), 0x8f);
  apu_cpuWrite(apu, 0xf2, 0x85);
  EXPECT_EQ(apu_cpuRead(apu, 0xf3), 0x8f);  // $80-$FF read the mirror

  apu_writePortNow(apu, 0, 0x11);
  apu_writePortNow(apu, 3, 0x44);
  EXPECT_EQ(apu_cpuRead(apu, 0xf4), 0x11);
  EXPECT_EQ(apu_cpuRead(apu, 0xf7), 0x44);
  apu_cpuWrite(apu, 0xf1, 0x20);  // clears ports 2 and 3 only
  EXPECT_EQ(apu->in_ports[0], 0x11);
  EXPECT_EQ(apu->in_ports[3], 0);
  apu_cpuWrite(apu, 0xf5, 0x5a);
  EXPECT_EQ(apu->out_ports[1], 0x5a);
  EXPECT_EQ(apu_cpuRead(apu, 0xf5), 0);  // the SPC700 reads the CPU's side
  apu_cpuWrite(apu, 0xf8, 0x66);
  EXPECT_EQ(apu_cpuRead(apu, 0xf8), 0x66);
  for (uint16_t a : {0xf0, 0xf1, 0xfa, 0xfb, 0xfc}) EXPECT_EQ(apu_cpuRead(apu, a), 0) << a;
}

TEST_F(ApuFixture, TimersStepTheirOutputs) {
  apu->spc->stopped = 1;  // keep the boot ROM from touching the timers
  apu_cpuWrite(apu, 0xfa, 0);      // timer 0 target 0 = 256 ticks
  apu_cpuWrite(apu, 0xfc, 4);      // timer 2 every 4 x 16 cycles
  apu_cpuWrite(apu, 0xf1, 0x05);
  apu_run_cycles(apu, 256 * 128 * 3);
  EXPECT_EQ(apu->timers[0].output, 3);
  EXPECT_EQ(apu_cpuRead(apu, 0xfd), 3);
  EXPECT_EQ(apu_cpuRead(apu, 0xfd), 0);
  EXPECT_EQ(apu_cpuRead(apu, 0xff), (256 * 128 * 3 / 64) & 15);

  // Starting a running timer again does not reset it; a stopped one restarts.
  apu_run_cycles(apu, 256 * 128);
  apu_cpuWrite(apu, 0xf1, 0x05);
  EXPECT_EQ(apu->timers[0].output, 1);
  apu_cpuWrite(apu, 0xf1, 0x04);
  apu_cpuWrite(apu, 0xf1, 0x05);
  EXPECT_EQ(apu->timers[0].output, 0);
  EXPECT_EQ(apu->timers[0].counter, 0);
}

TEST_F(ApuFixture, StoreToTimerOutputReadsItFirst) {
  // MOV $FD, A reads $FD before writing: the output is cleared.
  apu->spc->stopped = 0;
  apu->rom_readable = 0;
  apu->ram[0x0400] = 0xc4;  // MOV $FD, A
  apu->ram[0x0401] = 0xfd;
  apu->spc->pc = 0x0400;
  apu->timers[0].output = 5;
  EXPECT_EQ(spc_runOpcode(apu->spc), 4);
  EXPECT_EQ(apu->timers[0].output, 0);
}

TEST_F(ApuFixture, StoppedCoreCostsOneCycleAndStays) {
  apu->rom_readable = 0;
  apu->ram[0x0400] = 0xff;  // STOP
  apu->spc->pc = 0x0400;
  EXPECT_EQ(spc_runOpcode(apu->spc), 3);
  for (int k = 0; k < 3; k++) EXPECT_EQ(spc_runOpcode(apu->spc), 1);
  EXPECT_EQ(apu->spc->pc, 0x0401);
}

TEST_F(ApuFixture, PortQueueOrderAndCatchUp) {
  apu->spc->stopped = 1;
  apu_run_cycles(apu, 100);
  // Guest cycle 0 anchors at apu cycle 100; guest 50 is due at 150.
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 0x11, 0));
  ASSERT_TRUE(apu_schedulePortWrite(apu, 1, 0x22, 50));
  ASSERT_TRUE(apu_schedulePortWrite(apu, 1, 0x33, 50));  // same cycle: in order
  EXPECT_EQ(apu_portQueueDepth(apu), 3u);
  apu_cycle(apu);
  EXPECT_EQ(apu->in_ports[0], 0x11);
  EXPECT_EQ(apu->in_ports[1], 0);
  ASSERT_TRUE(apu_runToGuestCycle(apu, 50, 1000));
  EXPECT_EQ(apu->apu_cycles, 151u);
  EXPECT_EQ(apu->in_ports[1], 0x33);
  EXPECT_EQ(apu_portQueueDepth(apu), 0u);

  // A write for a guest cycle the unit already passed is applied next cycle.
  apu_run_cycles(apu, 500);
  ASSERT_TRUE(apu_schedulePortWrite(apu, 2, 0x44, 60));
  EXPECT_EQ(apu->queue[(apu->queue_write - 1) & 1023].due, apu->apu_cycles);
  apu_cycle(apu);
  EXPECT_EQ(apu->in_ports[2], 0x44);

  // The guest clock going back re-anchors.
  ASSERT_TRUE(apu_schedulePortWrite(apu, 3, 0x55, 10));
  EXPECT_EQ(apu->anchor_guest, 10u);
}

TEST_F(ApuFixture, PortQueueLimitAndClear) {
  apu->spc->stopped = 1;
  for (int k = 0; k < 1024; k++) ASSERT_TRUE(apu_schedulePortWrite(apu, k & 3, k & 0xff, 1000 + k));
  EXPECT_FALSE(apu_schedulePortWrite(apu, 0, 0xee, 5000));
  EXPECT_EQ(apu_portQueueDepth(apu), 1024u);
  EXPECT_EQ(apu->queue[1023].value, 0xff);

  EXPECT_FALSE(apu_runUntilPortQueueEmpty(apu, 10));
  EXPECT_EQ(apu->apu_cycles, 10u);
  EXPECT_TRUE(apu_runUntilPortQueueEmpty(apu, 100000));
  EXPECT_EQ(apu->in_ports[3], 0xff);

  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 1, 9000));
  uint64_t before = apu->apu_cycles;
  apu_clearPortQueue(apu);
  EXPECT_EQ(apu_portQueueDepth(apu), 0u);
  EXPECT_EQ(apu->apu_cycles, before);
  EXPECT_TRUE(apu_runToGuestCycle(apu, 123456, 10));  // no anchor: nothing runs
  EXPECT_EQ(apu->apu_cycles, before);
  ASSERT_TRUE(apu_schedulePortWrite(apu, 0, 2, 9000));
  EXPECT_EQ(apu->anchor_guest, 9000u);
  EXPECT_EQ(apu->anchor_apu, before);
}

TEST_F(ApuFixture, PortScheduleRoundTripAndRefusal) {
  apu->spc->stopped = 1;
  apu_schedulePortWrite(apu, 2, 0x7f, 40);
  apu_schedulePortWrite(apu, 1, 0x80, 90);
  ApuPortSchedule *saved = new ApuPortSchedule();
  apu_port_sched_save(apu, saved);
  apu_clearPortQueue(apu);
  ASSERT_TRUE(apu_port_sched_restore(apu, saved));
  EXPECT_EQ(apu_portQueueDepth(apu), 2u);
  EXPECT_TRUE(apu_runUntilPortQueueEmpty(apu, 1000));
  EXPECT_EQ(apu->in_ports[2], 0x7f);
  EXPECT_EQ(apu->in_ports[1], 0x80);

  struct Case {
    const char *what;
    void (*corrupt)(ApuPortSchedule *);
  } cases[] = {
      {"port number 4 in a slot", [](ApuPortSchedule *s) { s->slots[s->queue_read & 1023].port = 4; }},
      {"port number 255 in an idle slot", [](ApuPortSchedule *s) { s->slots[700].port = 255; }},
      {"more than 1024 waiting", [](ApuPortSchedule *s) { s->queue_write = s->queue_read + 1025; }},
      {"write index behind read index", [](ApuPortSchedule *s) { s->queue_write = s->queue_read - 1; }},
  };
  for (const Case &c : cases) {
    apu_port_sched_save(apu, saved);
    uint32_t depth = apu_portQueueDepth(apu);
    uint64_t cycles = apu->apu_cycles;
    c.corrupt(saved);
    EXPECT_FALSE(apu_port_sched_valid(saved)) << c.what;
    EXPECT_FALSE(apu_port_sched_restore(apu, saved)) << c.what;
    EXPECT_EQ(apu_portQueueDepth(apu), depth) << c.what;
    EXPECT_EQ(apu->apu_cycles, cycles) << c.what;
  }
  delete saved;
}

// What a loaded schedule may lead its own clock by: every queued write's due
// cycle, the last due cycle, the anchor and the sync target of a next guest
// cycle, each up to the span and not one cycle more.
TEST_F(ApuFixture, PortScheduleReachableWithinTheSpanOfItsClock) {
  apu->spc->stopped = 1;
  apu_run_cycles(apu, 5000);
  apu_schedulePortWrite(apu, 0, 1, 100);  // anchors guest 100 at cycle 5000
  apu_schedulePortWrite(apu, 1, 2, 300);  // due 5200
  ApuPortSchedule *good = new ApuPortSchedule();
  apu_port_sched_save(apu, good);
  ASSERT_TRUE(good->anchored);
  ASSERT_EQ(good->last_due, 5200u);
  const uint64_t kSpan = 1000, limit = 5000 + kSpan;
  const uint64_t next_guest[2] = {900, 100 + kSpan};  // targets 5800 and 6000
  EXPECT_TRUE(apu_port_sched_reachable(good, kSpan, nullptr, 0));
  EXPECT_TRUE(apu_port_sched_reachable(good, kSpan, next_guest, 2));

  struct Case {
    const char *what;
    void (*change)(ApuPortSchedule *, uint64_t limit);
    bool reachable;
  };
  const Case cases[] = {
      {"last due at the limit", [](ApuPortSchedule *s, uint64_t l) { s->last_due = l; }, true},
      {"last due past the limit", [](ApuPortSchedule *s, uint64_t l) { s->last_due = l + 1; }, false},
      {"last due 2^64-1", [](ApuPortSchedule *s, uint64_t) { s->last_due = UINT64_MAX; }, false},
      {"queued write past the limit",
       [](ApuPortSchedule *s, uint64_t l) { s->slots[s->queue_read & 1023].due = l + 1; }, false},
      {"idle slot far ahead", [](ApuPortSchedule *s, uint64_t) { s->slots[900].due = UINT64_MAX; }, true},
      {"anchor at the limit", [](ApuPortSchedule *s, uint64_t l) { s->anchor_apu = l; }, true},
      {"anchor 2^62", [](ApuPortSchedule *s, uint64_t) { s->anchor_apu = 1ull << 62; }, false},
      {"anchor far ahead but unanchored",
       [](ApuPortSchedule *s, uint64_t) {
         s->anchored = 0;
         s->anchor_apu = 1ull << 62;
       },
       true},
      {"clock at the top of its range", [](ApuPortSchedule *s, uint64_t) { s->apu_cycles = UINT64_MAX - 10; },
       false},
      {"damaged queue", [](ApuPortSchedule *s, uint64_t) { s->queue_write = s->queue_read + 1025; }, false},
  };
  ApuPortSchedule *changed = new ApuPortSchedule();
  for (const Case &c : cases) {
    *changed = *good;
    c.change(changed, limit);
    EXPECT_EQ(apu_port_sched_reachable(changed, kSpan, nullptr, 0), c.reachable) << c.what;
  }
  // The sync target of each next guest cycle must be in reach (one past the
  // limit is not); guest cycles before the anchor run nothing.
  const uint64_t one_far[2] = {900, 100 + kSpan + 1};
  const uint64_t very_far[2] = {1ull << 40, 900};
  const uint64_t before_anchor[2] = {99, 0};
  EXPECT_FALSE(apu_port_sched_reachable(good, kSpan, one_far, 2));
  EXPECT_FALSE(apu_port_sched_reachable(good, kSpan, very_far, 2));
  EXPECT_TRUE(apu_port_sched_reachable(good, kSpan, before_anchor, 2));
  delete changed;
  delete good;
}

// The whole audio block: raw unit, S-DSP image, SPC700 registers.
std::vector<uint8_t> save_apu(Apu *apu) {
  StateStream count = state_stream_memory(nullptr, 0, true);
  apu_saveload(apu, &count);
  std::vector<uint8_t> buf(count.position);
  StateStream st = state_stream_memory(buf.data(), buf.size(), true);
  apu_saveload(apu, &st);
  return buf;
}

TEST_F(ApuFixture, StateBlockRoundTrip) {
  apu_run_cycles(apu, 5000);
  std::vector<uint8_t> saved = save_apu(apu);
  EXPECT_EQ(saved.size(), (size_t)kApuRawBlockSize + kDspBlockSize + kSpcBlockSize);
  Apu *other = apu_init();
  apu_reset(other);
  StateStream st = state_stream_memory(saved.data(), saved.size(), false);
  apu_saveload(other, &st);
  ASSERT_FALSE(st.failed);
  EXPECT_EQ(memcmp(other->ram, apu->ram, sizeof(apu->ram)), 0);
  EXPECT_EQ(other->cycle_count, apu->cycle_count);
  EXPECT_EQ(other->spc->pc, apu->spc->pc);
  EXPECT_EQ(other->dsp->ring_write, apu->dsp->ring_write);
  // Both continue identically.
  apu_run_cycles(apu, 3000);
  apu_run_cycles(other, 3000);
  EXPECT_EQ(memcmp(other->ram, apu->ram, sizeof(apu->ram)), 0);
  EXPECT_EQ(other->spc->pc, apu->spc->pc);
  apu_free(other);
}

// Two units in the same state: one stepped cycle by cycle, one run in
// steps of whole instructions (S-DSP steps in order, timers caught up in
// bulk). Each program touches the unit differently: port and timer reads,
// timer control and targets changing while the timers run, a stopped core
// left running for long stretches.
struct SpanCase {
  const char *name;
  std::vector<uint8_t> program;
  uint32_t max_run;
  std::vector<std::pair<uint8_t, uint8_t>> dsp_writes = {};  // after the shared voice set-up
  std::vector<uint8_t> port_values = {};  // what the CPU writes to the ports; any byte when empty
  int start = 0x0400;                     // the PC; the boot ROM is readable when it lies there
};

TEST(ApuSpans, RunningInStepsMatchesSingleCycles) {
  const SpanCase cases[] = {
      {"ports and timer outputs",
       {
           0x8f, 0x03, 0xfa,  // MOV $FA, #3
           0x8f, 0x07, 0xfc,  // MOV $FC, #7
           0x8f, 0x05, 0xf1,  // MOV $F1, #5 (timers 0 and 2)
           0xe4, 0xfd,        // loop: MOV A, $FD
           0x60, 0x84, 0x20,  // CLRC; ADC A, $20
           0xc4, 0x20,        // MOV $20, A
           0xe4, 0xff,        // MOV A, $FF
           0x84, 0xf4,        // ADC A, $F4 (port 0)
           0xc4, 0x21,        // MOV $21, A
           0xc4, 0xf5,        // MOV $F5, A
           0xcf,              // MUL YA (9 cycles)
           0x2f, 0xed,        // BRA loop
       },
       700},
      {"timer control and targets change while running",
       {
           0x8f, 0x02, 0xfa,  // MOV $FA, #2
           0x8f, 0x03, 0xfc,  // MOV $FC, #3
           0x3d,              // loop: INC X
           0x7d,              // MOV A, X
           0x28, 0x0f,        // AND A, #$0F
           0xc4, 0xfb,        // MOV $FB, A (timer 1 target follows X, 0 = 256)
           0xc4, 0xfc,        // MOV $FC, A (timer 2 too)
           0x7d,              // MOV A, X
           0x9f,              // XCN A
           0x28, 0x07,        // AND A, #7
           0xc4, 0xf1,        // MOV $F1, A (enables follow X / 16)
           0xe4, 0xfd,        // MOV A, $FD
           0x60, 0x84, 0x20,  // CLRC; ADC A, $20
           0xc4, 0x20,        // MOV $20, A
           0xe4, 0xfe,        // MOV A, $FE
           0x84, 0x21,        // ADC A, $21
           0xc4, 0x21,        // MOV $21, A
           0xe4, 0xff,        // MOV A, $FF
           0x84, 0x22,        // ADC A, $22
           0xc4, 0x22,        // MOV $22, A
           0x8d, 0x20,        // MOV Y, #$20
           0xfe, 0xfe,        // DBNZ Y, self
           0x2f, 0xd9,        // BRA loop
       },
       3000},
      {"stopped core, timers running",
       {
           0x8f, 0x00, 0xfa,  // MOV $FA, #0 (256 ticks)
           0x8f, 0x05, 0xfb,  // MOV $FB, #5
           0x8f, 0x00, 0xfc,  // MOV $FC, #0
           0x8f, 0x07, 0xf1,  // MOV $F1, #7
           0xff,              // STOP
       },
       200000},
      // Wait loops of one instruction run many turns at once, across S-DSP
      // steps; Y = 0 takes 256 turns.
      {"wait loops counting Y down",
       {
           0x8f, 0x03, 0xfa,  // MOV $FA, #3
           0x8f, 0x01, 0xf1,  // MOV $F1, #1
           0x3d,              // loop: INC X
           0x7d,              // MOV A, X
           0xfd,              // MOV Y, A
           0xfe, 0xfe,        // DBNZ Y, self
           0xe4, 0xfd,        // MOV A, $FD
           0x84, 0x20,        // ADC A, $20
           0xc4, 0x20,        // MOV $20, A
           0xc4, 0xf5,        // MOV $F5, A
           0xc8, 0x40,        // CMP X, #$40
           0xd0, 0xef,        // BNE loop
           0x2f, 0xfe,        // BRA self, for ever
       },
       5000},
      {"jump to itself after a countdown",
       {
           0x8f, 0x00, 0xfa,  // MOV $FA, #0
           0x8f, 0x01, 0xf1,  // MOV $F1, #1
           0x8d, 0x00,        // MOV Y, #0
           0xfe, 0xfe,        // DBNZ Y, self
           0xab, 0x20,        // INC $20
           0x5f, 0x0c, 0x04,  // JMP self ($040C)
       },
       3000},
      // The echo buffer runs over the loop's code and writes zeros on it:
      // the core must fall out of the loop into NOPs where the writes land.
      {"echo writes over the loop",
       {
           0x8d, 0x00,        // MOV Y, #0
           0xfe, 0xfe,        // DBNZ Y, self
           0xab, 0x20,        // INC $20
           0x2f, 0xf8,        // BRA back to MOV Y
       },
       3000,
       {{0x6d, 0x03}, {0x7d, 0x01}}},  // echo buffer $0300-$0AFF
      // A driver waiting for each timer in turn: the turns that read 0 run at
      // once, the one that sees the output step runs as usual. Timer 2 steps
      // every 16 cycles; what it shows after each wait is summed, so a wait
      // that ends a turn early or late leaves a mark. A delay taken from port
      // 0 moves the waits against the timers' ticks.
      {"timer polls",
       {
           0x8f, 0x02, 0xfa,  // MOV $FA, #2
           0x8f, 0x01, 0xfb,  // MOV $FB, #1
           0x8f, 0x01, 0xfc,  // MOV $FC, #1
           0x8f, 0x07, 0xf1,  // MOV $F1, #7
           0xe4, 0xfd,        // loop: MOV A, $FD
           0xf0, 0xfc,        // BEQ loop
           0xe4, 0xff,        // MOV A, $FF
           0x84, 0x21,        // ADC A, $21
           0xc4, 0x21,        // MOV $21, A
           0xf8, 0xfe,        // MOV X, $FE
           0xf0, 0xfc,        // BEQ back
           0xe4, 0xff,        // MOV A, $FF
           0x84, 0x22,        // ADC A, $22
           0xc4, 0x22,        // MOV $22, A
           0xeb, 0xff,        // MOV Y, $FF
           0xf0, 0xfc,        // BEQ back
           0xe4, 0xf4,        // MOV A, $F4
           0x28, 0x0f,        // AND A, #$0F
           0xfd,              // MOV Y, A
           0xfe, 0xfe,        // DBNZ Y, self
           0x2f, 0xdf,        // BRA loop
       },
       5000},
      {"polling a timer that was stopped",
       {
           0x8f, 0x05, 0xfa,  // MOV $FA, #5
           0x8f, 0x01, 0xf1,  // MOV $F1, #1
           0xe4, 0xfd,        // loop: MOV A, $FD
           0xf0, 0xfc,        // BEQ loop
           0xab, 0x20,        // INC $20
           0xe4, 0x20,        // MOV A, $20
           0x68, 0x10,        // CMP A, #$10
           0xd0, 0xf4,        // BNE loop
           0x8f, 0x00, 0xf1,  // MOV $F1, #0
           0xe4, 0xfd,        // MOV A, $FD: for ever
           0xf0, 0xfc,        // BEQ back
       },
       5000},
      {"echo writes over a timer poll",
       {
           0x8f, 0x00, 0xfa,  // MOV $FA, #0
           0x8f, 0x01, 0xf1,  // MOV $F1, #1
           0xe4, 0xfd,        // loop: MOV A, $FD
           0xf0, 0xfc,        // BEQ loop
           0xab, 0x20,        // INC $20
           0x2f, 0xf8,        // BRA loop
       },
       3000,
       {{0x6d, 0x03}, {0x7d, 0x01}}},
      // Waits for the CPU to put a value on a port, entered at either
      // instruction (a stretch may end between them); the values written
      // make each wait end now and then.
      {"waits for port values",
       {
           0x78, 0x05, 0xf4,  // loop: CMP $F4, #5
           0xd0, 0xfb,        // BNE loop
           0xab, 0x20,        // INC $20
           0xe4, 0x20,        // MOV A, $20
           0xc4, 0xf6,        // MOV $F6, A
           0x78, 0x02, 0xf5,  // CMP $F5, #2
           0xd0, 0xfb,        // BNE back
           0x3d,              // INC X
           0xd8, 0xf7,        // MOV $F7, X
           0x2f, 0xeb,        // BRA loop
       },
       3000,
       {},
       {0, 1, 2, 5, 7}},
      {"echo writes over a port wait",
       {
           0x8f, 0x00, 0xfa,  // MOV $FA, #0
           0x8f, 0x01, 0xf1,  // MOV $F1, #1
           0x78, 0x05, 0xf4,  // loop: CMP $F4, #5
           0xd0, 0xfb,        // BNE loop
           0xab, 0x20,        // INC $20
           0x2f, 0xf7,        // BRA loop
       },
       3000,
       {{0x6d, 0x03}, {0x7d, 0x01}},
       {0, 5, 9}},
      // The boot ROM's wait for $CC on port 0, then its transfer loop on
      // whatever the ports say.
      {"the boot ROM's wait", {0x00}, 3000, {}, {0x00, 0xcc, 0x01, 0xaa, 0x02}, 0xffcf},
  };
  for (const SpanCase &tc : cases) {
    SCOPED_TRACE(tc.name);
    Apu *a = apu_init(), *b = apu_init();
    for (Apu *u : {a, b}) {
      apu_reset(u);
      u->rom_readable = tc.start >= 0xffc0;
      memcpy(&u->ram[0x0400], tc.program.data(), tc.program.size());
      u->spc->pc = (uint16_t)tc.start;
      if (u->rom_readable) {
        // Timer 0 runs beside the boot ROM (which keeps it readable), for
        // the check at the end.
        apu_cpuWrite(u, 0xfa, 0x00);
        apu_cpuWrite(u, 0xf1, 0x81);
      }
      // One voice playing noise into the ring and echo buffer.
      dsp_write(u->dsp, 0x6c, 0x1c);
      dsp_write(u->dsp, 0x3d, 0x01);
      dsp_write(u->dsp, 0x00, 0x40);
      dsp_write(u->dsp, 0x07, 0x7f);
      dsp_write(u->dsp, 0x0c, 0x7f);
      dsp_write(u->dsp, 0x4c, 0x01);
      for (const auto &w : tc.dsp_writes) dsp_write(u->dsp, w.first, w.second);
    }
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t m) { return (seed = seed * 1103515245 + 12345) >> 8 ? (seed >> 8) % m : 0; };
    uint64_t guest = 0;
    for (int round = 0; round < 300; round++) {
      guest += rnd(400);
      uint8_t port = rnd(4), value = rnd(256);
      if (!tc.port_values.empty()) value = tc.port_values[value % tc.port_values.size()];
      ASSERT_TRUE(apu_schedulePortWrite(a, port, value, guest));
      ASSERT_TRUE(apu_schedulePortWrite(b, port, value, guest));
      uint32_t n = rnd(tc.max_run);
      uint64_t ticks = g_apu_timer0_total_ticks;
      AudioTraceStats t0, t1, t2;
      audio_trace_get_stats(&t0);
      for (uint32_t k = 0; k < n; k++) apu_cycle(a);
      uint64_t ticks_a = g_apu_timer0_total_ticks - ticks;
      audio_trace_get_stats(&t1);
      apu_run_cycles(b, n);
      audio_trace_get_stats(&t2);
      ASSERT_EQ(g_apu_timer0_total_ticks - ticks - ticks_a, ticks_a) << round;
      // The port reads each core made, as the audio trace counts them (the
      // rest of its state is shared by the two units).
      ASSERT_EQ(t2.spc_port_reads - t1.spc_port_reads, t1.spc_port_reads - t0.spc_port_reads) << round;
      ASSERT_EQ(a->apu_cycles, b->apu_cycles);
      ASSERT_EQ(a->queue_read, b->queue_read) << round;
      ASSERT_EQ(memcmp(a->timers, b->timers, sizeof(a->timers)), 0) << round;
      ASSERT_EQ(save_apu(a), save_apu(b)) << round;
      ASSERT_EQ(a->spc->cycles, b->spc->cycles) << round;
    }
    EXPECT_EQ(save_apu(a), save_apu(b));
    EXPECT_GT(a->timers[0].output + a->timers[1].output + a->timers[2].output + a->ram[0x20], 0);
    apu_free(a);
    apu_free(b);
  }
}

TEST_F(ApuFixture, CorruptStateBlockFailsAndLeavesUnitUnchanged) {
  apu_run_cycles(apu, 5000);
  std::vector<uint8_t> good = save_apu(apu);
  const size_t dsp_at = kApuRawBlockSize;
  auto put16 = [](uint8_t *p, uint16_t v) { p[0] = v & 0xff; p[1] = v >> 8; };
  auto put32 = [](uint8_t *p, uint32_t v) { for (int k = 0; k < 4; k++) p[k] = v >> (8 * k); };
  struct Case {
    const char *what;
    std::function<void(uint8_t *)> corrupt;
  } cases[] = {
      {"FIR index 8", [&](uint8_t *b) { b[dsp_at + 842] = 8; }},
      {"FIR index 255", [&](uint8_t *b) { b[dsp_at + 842] = 255; }},
      {"echo position past the largest buffer", [&](uint8_t *b) { put16(b + dsp_at + 840, 7680); }},
      {"echo remaining 0", [&](uint8_t *b) { put16(b + dsp_at + 838, 0); }},
      {"echo length not a multiple of 512", [&](uint8_t *b) { put16(b + dsp_at + 836, 700); }},
      {"ring fill above 8192", [&](uint8_t *b) { put32(b + dsp_at + 33652, 9000); put32(b + dsp_at + 33656, 0); }},
      {"truncated SPC700 block", [&](uint8_t *) {}},
  };
  for (const Case &c : cases) {
    Apu *other = apu_init();
    apu_reset(other);
    apu_run_cycles(other, 777);
    std::vector<uint8_t> before = save_apu(other);
    std::vector<uint8_t> bad = good;
    c.corrupt(bad.data());
    size_t len = std::string(c.what) == "truncated SPC700 block" ? bad.size() - 3 : bad.size();
    StateStream st = state_stream_memory(bad.data(), len, false);
    apu_saveload(other, &st);
    EXPECT_TRUE(st.failed) << c.what;
    EXPECT_EQ(save_apu(other), before) << c.what;
    apu_free(other);
  }
}

}  // namespace
