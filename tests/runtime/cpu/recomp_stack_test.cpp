// The recomp call stack: the level cap and what pops do after it, the skip
// counts of guest returns, abandonment with its table and lines, the
// contexts, and the direct-page pointer operation.
#include "runtime/cpu/recomp_stack.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/snes.h"
#include "synthetic_cart.h"

namespace {

struct CleanStack {
  CleanStack() { recomp_stack_clear(); }
  ~CleanStack() { recomp_stack_clear(); }
};

// Pushes one level as a compiled function entered with S and frame size.
void push(const char *name, uint16_t s, uint8_t frame) {
  g_cpu.S = s;
  g_cpu.entry_frame = frame;
  RecompStackPush(name);
}

TEST(RecompStack, PopAfterARefusedPushKeepsTheLevelBelow) {
  CleanStack clean;
  static char names[65][8];
  for (int i = 0; i < 65; i++) snprintf(names[i], sizeof names[i], "f%d", i);
  for (int i = 0; i < 64; i++) push(names[i], (uint16_t)(0x1FF - i), 2);
  ASSERT_EQ(g_recomp_stack_top, 64u);
  push(names[64], 0x100, 2);  // refused at the cap
  EXPECT_EQ(g_recomp_stack_top, 64u);
  EXPECT_STREQ(g_last_recomp_func, "f64");
  RecompStackPop();  // matches the refused push
  EXPECT_EQ(g_recomp_stack_top, 64u);
  EXPECT_STREQ(g_last_recomp_func, "f63");
  RecompStackPop();
  EXPECT_EQ(g_recomp_stack_top, 63u);
  EXPECT_STREQ(g_last_recomp_func, "f62");
  while (g_recomp_stack_top) RecompStackPop();
  EXPECT_STREQ(g_last_recomp_func, "(none)");
  RecompStackPop();  // an empty stack stays empty
  EXPECT_EQ(g_recomp_stack_top, 0u);
}

TEST(RecompStack, SkipCountsCountLevelsAboveTheMatchExceptTailCalls) {
  struct Case {
    const char *name;
    int tail_level;  // a level entered by a tail call, or -1
    uint16_t s;      // where the guest return left S
    int post_return_skip;
    int ancestor_skip;
  };
  // Levels 0-3 entered at S $1F0, $1E0, $1D0, $1C0, each with a 2-byte frame.
  static const Case cases[] = {
      {"second-innermost matches", -1, 0x1D2, 1, -1},
      {"the level below it matches", -1, 0x1E2, 2, -1},
      {"outermost matches", -1, 0x1F2, 3, -1},
      {"outermost, one tail level between", 2, 0x1F2, 2, -1},
      {"the innermost is never matched", -1, 0x1C2, -1, -1},
      {"no level matches", -1, 0x1A0, -1, -1},
      {"ancestor by entry S", -1, 0x1E0, -1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CleanStack clean;
    for (int i = 0; i < 4; i++) push("f", (uint16_t)(0x1F0 - 0x10 * i), 2);
    if (c.tail_level >= 0) g_cpu_entry_tailcall[c.tail_level] = 1;
    EXPECT_EQ(cpu_resolve_post_return_skip(c.s), c.post_return_skip);
    EXPECT_EQ(cpu_resolve_ancestor_skip(c.s), c.ancestor_skip);
  }
  CleanStack clean;
  push("only", 0x1F0, 2);
  EXPECT_EQ(cpu_resolve_post_return_skip(0x1F2), -1);  // fewer than two levels
}

TEST(RecompStack, InterpretedLevelsAreNotReturnTargets) {
  CleanStack clean;
  push("outer", 0x1F0, 3);
  g_cpu.S = 0x1E0;
  RecompStackPushInterpreter("interp@$008000");
  push("inner", 0x1D0, 2);
  EXPECT_EQ(cpu_resolve_post_return_skip(0x1E2), -1);
  EXPECT_EQ(cpu_resolve_post_return_skip(0x1F3), 2);
  EXPECT_EQ(g_cpu_entry_return_frame[0], 3);
}

TEST(RecompStack, AbandonTableCountsSitesAndOverflow) {
  synth::Cart cart;
  synth::Machine m(cart);
  uint64_t total0 = g_unresolved_abandon_total;
  uint32_t count0 = g_unresolved_abandon_count;
  uint64_t overflow0 = g_unresolved_abandon_overflow;
  testing::internal::CaptureStderr();
  uint32_t fresh = 256 - count0;
  for (uint32_t i = 0; i <= fresh; i++) {
    g_cpu.S = 0x1000;
    EXPECT_EQ(cpu_unresolved_abandon_balanced(&g_cpu, 0xC10000 + i, 0x01F0, 3), 0);
    EXPECT_EQ(g_cpu.S, 0x01F3);
  }
  cpu_unresolved_abandon_balanced(&g_cpu, 0xC10000, 0x01F0, 2);  // a known site again
  std::string err = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = err.find("[unresolved-abandon] first hit"); at != std::string::npos;
       at = err.find("[unresolved-abandon] first hit", at + 1))
    lines++;
  EXPECT_EQ(lines, fresh);
  EXPECT_NE(err.find("[unresolved-abandon] first hit site=$C10000 frame="), std::string::npos);
  EXPECT_EQ(g_unresolved_abandon_count, 256u);
  EXPECT_EQ(g_unresolved_abandon_overflow - overflow0, 1u);  // the 257th site
  EXPECT_EQ(g_unresolved_abandon_total - total0, fresh + 2);
  EXPECT_EQ(g_unresolved_abandons[count0].hits, 2u);
  EXPECT_EQ(g_unresolved_abandons[count0].last_hrv, 2);
  // The full table would keep every later test's first hit from being noted.
  g_unresolved_abandon_count = count0;
}

TEST(RecompStack, LegacyBooleanFrameSizeRestoresTheEntryBaselineOnly) {
  synth::Cart cart;
  synth::Machine m(cart);
  testing::internal::CaptureStderr();
  g_cpu.S = 0x1000;
  cpu_unresolved_abandon_balanced(&g_cpu, 0xC20000, 0x01E0, 1);
  EXPECT_EQ(g_cpu.S, 0x01E0);
  cpu_unresolved_abandon_balanced(&g_cpu, 0xC20000, 0x01E0, 1);
  std::string err = testing::internal::GetCapturedStderr();
  // Once per process (no other test passes the old boolean form).
  size_t first = err.find("[abandon_balanced] LEGACY hrv==1 seen at $C20000 (S=$1000 entry_s=$01E0)");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("[abandon_balanced] LEGACY", first + 1), std::string::npos);
}

TEST(RecompStack, ContextsAndTheirEdges) {
  CleanStack clean;
  EXPECT_EQ(cpu_interrupt_context_leave(), 0u);
  EXPECT_FALSE(cpu_interrupt_context_active());
  cpu_interrupt_context_enter();
  EXPECT_TRUE(cpu_interrupt_context_active());
  EXPECT_EQ(cpu_interrupt_context_leave(), 0u);

  push("caller", 0x1F0, 2);
  uint16_t entry_s = 0;
  uint8_t hrv = 0;
  EXPECT_FALSE(cpu_take_tailcall_return_context(&entry_s, &hrv));
  cpu_tailcall_inherit_return_context(0x1F0, 3);
  CpuTailcallContext saved;
  cpu_tailcall_context_save(&saved);
  EXPECT_TRUE(cpu_take_tailcall_return_context(&entry_s, &hrv));
  EXPECT_EQ(entry_s, 0x1F0);
  EXPECT_EQ(hrv, 3);
  EXPECT_EQ(g_cpu_entry_tailcall[0], 1);
  EXPECT_FALSE(cpu_take_tailcall_return_context(&entry_s, &hrv));  // consumed
  cpu_tailcall_context_restore(&saved);
  cpu_tailcall_context_restore(nullptr);
  // Without an output the innermost level stops being a return target.
  EXPECT_TRUE(cpu_take_tailcall_return_context(nullptr, nullptr));
  EXPECT_EQ(g_cpu_entry_s_valid[0], 0);
}

TEST(RecompStack, IndirPtrDBFollowsTheDataBank) {
  synth::Cart cart;
  cart.rom[0x1234] = 0x5A;  // $00:9234 and $80:9234
  synth::Machine m(cart);
  struct Case {
    uint8_t db;
    uint16_t pointer;
    uint16_t offs;
    const uint8_t *expected;
  };
  const Case cases[] = {
      {0x7E, 0x1000, 0x0010, &g_ram[0x01010]},
      {0x7F, 0xFFF0, 0x0020, &g_ram[0x00010]},  // carries into bank $80, low WRAM
      {0x7F, 0x1000, 0x0000, &g_ram[0x11000]},
      {0x00, 0x1F00, 0x0010, &g_ram[0x01F10]},  // low WRAM mirror
      {0x12, 0x1F00, 0x0000, &g_ram[0x01F00]},
      {0x00, 0x9200, 0x0034, nullptr},           // ROM
  };
  for (const Case &c : cases) {
    g_snes->cpu->db = c.db;
    g_ram[0x20] = (uint8_t)c.pointer;
    g_ram[0x21] = (uint8_t)(c.pointer >> 8);
    uint8_t *p = IndirPtrDB(0x20, c.offs);
    if (c.expected) {
      EXPECT_EQ(p, c.expected) << std::hex << (int)c.db << " " << c.pointer;
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(*p, 0x5A);
    }
  }
}

}  // namespace
