// The interpreter tier on a real console model: how each entry point turns
// an interpreted run into the status compiled code understands, repairs S
// after abandoning a routine, and records what it ran for tier-2 discovery.
#include "runtime/cpu/interp_tier.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "runtime/cpu/interp_bridge_internal.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/cpu/tier2_capture.h"
#include "synthetic_cart.h"
#include "support/test_support.h"

namespace {

// Capture on, its files in a scratch folder; a small step cap.
struct TierFixture {
  testsupport::TempDir dir{"corvane-tier"};
  TierFixture() {
    setenv("CORVANE_COVERAGE_DIR", dir.path.c_str(), 1);
    setenv("CORVANE_INTERP_STEP_CAP", "1000", 1);
    interp_bridge_reload_switches();
    tier2_capture_reset_for_tests();
    testing::internal::CaptureStderr();
    tier2_capture_configure(0, -1, 1);
    testing::internal::GetCapturedStderr();
    recomp_stack_clear();
  }
  ~TierFixture() {
    tier2_capture_reset_for_tests();
    unsetenv("CORVANE_COVERAGE_DIR");
    unsetenv("CORVANE_INTERP_STEP_CAP");
    interp_bridge_reload_switches();
    recomp_stack_clear();
  }
};

TEST(InterpTier, DispatchRunsToTheReturnAndRecordsACompletion) {
  TierFixture fx;
  synth::Cart cart;
  cart.put(0x8000, {0xA9, 0x42, 0x60});  // LDA #$42 ; RTS
  synth::Machine m(cart);
  g_cpu.S = 0x1FD;
  uint32_t hits0 = interp_tier_hit_count();
  EXPECT_EQ(interp_tier_dispatch(&g_cpu, 0x008000), 0u);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x42);
  EXPECT_EQ(interp_tier_hit_count(), hits0 + 1);
  uint32_t count = 0;
  uint64_t completed = 0, bails = 0;
  interp_tier2_stats(&count, &completed, &bails);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(completed, 1u);
  EXPECT_EQ(bails, 0u);
}

TEST(InterpTier, BalancedRoutineThatNeverEndsIsAbandonedAtTheStepCap) {
  TierFixture fx;
  synth::Cart cart;
  cart.put(0x8100, {0x80, 0xFE});  // BRA * (forever)
  synth::Machine m(cart);
  for (int pass = 0; pass < 2; pass++) {
    g_cpu.S = 0x1E0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(interp_tier_dispatch_balanced(&g_cpu, 0x008100, 0x00A000, 0x01E0, 3, kTierSiteIndirectDispatch), 0u);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu.S, 0x01E3);
    bool line = err.find("[unresolved-abandon] first hit site=$00A000") != std::string::npos;
    EXPECT_EQ(line, pass == 0) << err;
  }
  uint64_t bails = 0;
  interp_tier2_stats(nullptr, nullptr, &bails);
  EXPECT_EQ(bails, 2u);

  // A bank miss into the same loop is abandoned the same way.
  g_cpu.S = 0x1D0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(interp_tier_dispatch_bank_miss(&g_cpu, 0x008100, 0x01D0, 2), 0u);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_cpu.S, 0x01D2);
}

uint32_t s_tail_status = 0;
bool s_unwind_seen = false;
uint32_t s_unwind_pc = 0;
int32_t s_unwind_owner = -1;

// A compiled body that tail-jumps to $00:8030, which it does not cover.
uint32_t TailJumpingBody(CpuState *cpu) {
  RecompStackPush("TailJumpingBody");
  s_tail_status = interp_tier_dispatch_tail(cpu, 0x008030, 0x008020, cpu->S, cpu->entry_frame);
  s_unwind_seen = interp_bridge_unwind_armed(&s_unwind_pc);
  s_unwind_owner = g_br.unwind_owner_depth;
  RecompStackPop();
  return s_tail_status;
}

TEST(InterpTier, TailJumpOutOfABouncedBodyUnwindsToTheBouncingRun) {
  TierFixture fx;
  synth::Cart cart;
  cart.put(0x8000, {0x22, 0x20, 0x80, 0x00, 0x60});  // JSL $00:8020 ; RTS
  cart.put(0x8030, {0xA9, 0x55, 0x6B});              // LDA #$55 ; RTL
  synth::Machine m(cart);
  static const DispatchEntry table[] = {
      {0x008020, {TailJumpingBody, TailJumpingBody, TailJumpingBody, TailJumpingBody}, 0}};
  cpu_select_program(table, 1, nullptr, 0);
  g_cpu.S = 0x1FD;
  g_cpu.A = 0;
  EXPECT_EQ(interp_bridge_run(&g_cpu, 0x008000), 1u);
  EXPECT_EQ(s_tail_status, (uint32_t)kTierStatusUnwind);
  EXPECT_TRUE(s_unwind_seen);
  EXPECT_EQ(s_unwind_pc, 0x008030u);
  EXPECT_EQ(s_unwind_owner, 1);           // the run that bounced into the body
  EXPECT_EQ(g_cpu.A & 0xFF, 0x55);        // that run went on at the target
  EXPECT_EQ(g_cpu.S, 0x01FF);
  EXPECT_FALSE(interp_bridge_unwind_armed(nullptr));
  EXPECT_EQ(g_recomp_stack_top, 0u);
}

TEST(InterpTier, ReturnStatusesOfTheCallAndReturnEntries) {
  TierFixture fx;
  synth::Cart cart;
  cart.put(0x8040, {0xEA, 0x60});  // NOP ; RTS
  // PLA x6 ; RTS: drops its own and two more return addresses
  cart.put(0x8050, {0x68, 0x68, 0x68, 0x68, 0x68, 0x68, 0x60});
  cart.put(0x8100, {0x80, 0xFE});  // BRA *
  synth::Machine m(cart);
  struct Case {
    const char *name;
    uint32_t (*call)(void);
    uint16_t s_after;
    uint32_t status;
  };
  static const Case cases[] = {
      {"run_call: callee returns S two above", [] {
         g_cpu.S = 0x1FD;
         return interp_tier_run_call(&g_cpu, 0x008040, 0x008010);
       }, 0x1FF, 0},
      {"run_call: abandoned callee counts as returned", [] {
         g_cpu.S = 0x1FD;
         return interp_tier_run_call(&g_cpu, 0x008100, 0x008010);
       }, 0x1FF, 0},
      {"popped return abandoned: S restored", [] {
         g_cpu.S = 0x1F0;
         return interp_tier_dispatch_popped_return(&g_cpu, 0x008100, 0x008012, 0x01E8);
       }, 0x1E8, 0},
      {"rewritten return abandoned: S restored", [] {
         g_cpu.S = 0x1F0;
         return interp_tier_dispatch_rewritten_return(&g_cpu, 0x008100, 0x008012);
       }, 0x1F0, 0},
      {"rewritten return ends, no level matches", [] {
         g_cpu.S = 0x1F0;
         return interp_tier_dispatch_rewritten_return(&g_cpu, 0x008040, 0x008012);
       }, 0x1F2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    uint32_t status = c.call();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(g_cpu.S, c.s_after);
  }

  // A callee that returns past its caller's callers: the recomp stack says
  // how many compiled frames that skips.
  recomp_stack_clear();
  g_cpu.entry_frame = 2;
  g_cpu.S = 0x1F0;
  RecompStackPush("grandparent");  // its caller pushed 2 bytes below $1F2
  g_cpu.S = 0x1EE;
  RecompStackPush("parent");
  g_cpu.S = 0x1EC;
  RecompStackPush("child");
  g_cpu.S = 0x1EA;  // child's call to $8050 pushed its return address
  EXPECT_EQ(interp_tier_run_call(&g_cpu, 0x008050, 0x008060), 2u);
  EXPECT_EQ(g_cpu.S, 0x1F2);
  recomp_stack_clear();
}

TEST(InterpTier, InterruptDispatchRunsToTheRtiInsideAnInterruptContext) {
  TierFixture fx;
  synth::Cart cart;
  cart.put(0x9200, {0xA9, 0x33, 0x40});  // LDA #$33 ; RTI
  synth::Machine m(cart);
  // An interrupt frame as the CPU pushes it in native mode: PB, PC, P.
  g_ram[0x1FF] = 0x00;
  g_ram[0x1FE] = 0x80;
  g_ram[0x1FD] = 0x00;
  g_ram[0x1FC] = 0x30;
  g_cpu.S = 0x1FB;
  cpu_interrupt_context_enter();
  // A tail jump inside an interrupt handler is an interrupt dispatch.
  EXPECT_EQ(interp_tier_dispatch_tail(&g_cpu, 0x009200, 0x008000, 0x1FB, 0), 0u);
  EXPECT_EQ(cpu_interrupt_context_leave(), 0u);
  EXPECT_EQ(g_cpu.A & 0xFF, 0x33);
  EXPECT_EQ(g_cpu.S, 0x1FF);
}

}  // namespace
