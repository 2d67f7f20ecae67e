// The dispatch table of compiled bodies on a real console model: ROM mirror
// folding, the entries compiled code calls, WRAM guards and their notes,
// and the reasons a body would or would not run.
#include "runtime/cpu/cpu_dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/cpu/interp_tier.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"
#include "synthetic_cart.h"

namespace {

int s_calls = 0;
uint8_t s_entry_frame = 0xFF;
uint8_t s_entry_pb = 0xFF;

uint32_t CountingBody(CpuState *cpu) {
  s_calls++;
  s_entry_frame = cpu->entry_frame;
  s_entry_pb = cpu->PB;
  cpu->S = (uint16_t)(cpu->S + (cpu->entry_frame == 3 ? 3 : cpu->entry_frame == 2 ? 2 : 0));
  return 0;
}

const DispatchEntry kMirrorTable[] = {
    {0x808000, {CountingBody, CountingBody, CountingBody, CountingBody}, 2},
    {0xA08000, {CountingBody, CountingBody, CountingBody, CountingBody}, 3},
};

size_t count_lines(const std::string &text, const char *needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

TEST(CpuDispatch, RomMirrorFoldsOnlyWhenBothHalvesMapTheSameBytes) {
  struct Case {
    const char *name;
    uint8_t forced_type;  // 0: plain LoROM
    uint32_t target;      // the half without an entry
    bool folds;
  };
  static const Case cases[] = {
      {"LoROM, $00 and $80 map the same bytes", 0, 0x008000, true},
      // The S-DD1 folds banks $20-$3F onto the first megabyte for $00-$7F only,
      // so $20:8000 and $A0:8000 read different bytes.
      {"S-DD1 with the low half folded", kCartSdd1, 0x208000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    synth::Cart cart(c.forced_type ? 0x200000 : 0x8000);
    cart.put(0x8000, {0x60});  // what the interpreter runs when it falls back: RTS
    synth::Machine m(cart, c.forced_type);
    if (c.forced_type == kCartSdd1) {
      cpu_write8(&g_cpu, 0x00, 0x4805, 0x80);
      cpu_write8(&g_cpu, 0x00, 0x4807, 0x00);
    }
    uint8_t *low = cart_getRomPtr(g_snes->cart, (uint8_t)(c.target >> 16), 0x8000);
    uint8_t *high = cart_getRomPtr(g_snes->cart, (uint8_t)((c.target >> 16) | 0x80), 0x8000);
    ASSERT_TRUE(low && high);
    EXPECT_EQ(low == high, c.folds);
    cpu_select_program(kMirrorTable, 2, nullptr, 0);
    uint64_t found0, fell0;
    cpu_dispatch_found_totals(&found0, &fell0);
    s_calls = 0;
    g_cpu.S = 0x01FF;
    EXPECT_EQ(cpu_dispatch_call_pc(&g_cpu, c.target, 0x008123), 0u);
    EXPECT_EQ(s_calls, c.folds ? 1 : 0);
    EXPECT_EQ(g_cpu.S, 0x01FF);  // the body or the interpreted RTS took the return address
    EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, c.target), c.folds ? 1 : 0);
    EXPECT_EQ(cpu_dispatch_inline_arg_bytes(c.target), c.folds ? (c.target == 0x008000 ? 2 : 3) : 0);
    EXPECT_STREQ(cpu_dispatch_entry_reason(c.target, 3), c.folds ? "compiled_entry_available_check_policy" : "missing_entry");
    uint64_t found1, fell1;
    cpu_dispatch_found_totals(&found1, &fell1);
    EXPECT_EQ(found1 - found0, c.folds ? 1u : 0u);
    EXPECT_EQ(fell1 - fell0, c.folds ? 0u : 1u);

    // A computed jump: the body is entered with PB of the target given, not
    // of the mirror's entry.
    s_calls = 0;
    g_cpu.PB = 0x12;
    uint32_t hits0 = interp_tier_hit_count();
    cpu_dispatch_pc(&g_cpu, c.target, 0x01F0);
    EXPECT_EQ(s_calls, c.folds ? 1 : 0);
    if (c.folds) {
      EXPECT_EQ(s_entry_pb, (uint8_t)(c.target >> 16));
      EXPECT_EQ(s_entry_frame, 0);
    }
    EXPECT_EQ(interp_tier_hit_count(), hits0);  // no entry without folding: nothing interpreted
  }
}

TEST(CpuDispatch, JumpWithoutEntryRestoresSAndEntersNothing) {
  synth::Cart cart;
  cart.put(0x8100, {0xEA, 0x60});  // NOP ; RTS
  synth::Machine m(cart);
  static const DispatchEntry table[] = {
      {0x008100, {nullptr, nullptr, nullptr, nullptr}, 0},  // an entry with no body for any mode
  };
  cpu_select_program(table, 1, nullptr, 0);
  uint32_t hits0 = interp_tier_hit_count();
  g_cpu.S = 0x1F0;
  g_cpu.PB = 0x00;
  EXPECT_EQ(cpu_dispatch_pc_from(&g_cpu, 0x018000, 0x01FB, 0x008010), 0u);
  EXPECT_EQ(g_cpu.S, 0x01FB);
  EXPECT_EQ(g_cpu.PB, 0x01);
  EXPECT_EQ(interp_tier_hit_count(), hits0);

  // An entry that may not run sends the popped return to the interpreter tier.
  g_cpu.S = 0x1FD;
  EXPECT_EQ(cpu_dispatch_pc_from(&g_cpu, 0x008100, 0x01FD, 0x008010), 0u);
  EXPECT_EQ(interp_tier_hit_count(), hits0 + 1);
  EXPECT_EQ(g_cpu.S, 0x01FF);
}

TEST(CpuDispatch, CallPushesItsLastByteHighFirstWithSixteenBitS) {
  synth::Cart cart;
  synth::Machine m(cart);
  static const DispatchEntry table[] = {
      {0x008400, {CountingBody, CountingBody, CountingBody, CountingBody}, 0},
  };
  cpu_select_program(table, 1, nullptr, 0);
  g_cpu.S = 0x01FF;
  s_calls = 0;
  static uint16_t s_seen_s;
  static const DispatchEntry peek_table[] = {
      {0x008400, {[](CpuState *cpu) -> uint32_t {
                    s_seen_s = cpu->S;
                    return 0;
                  },
                  nullptr, nullptr, nullptr},
       0},
  };
  g_cpu.m_flag = g_cpu.x_flag = 0;
  cpu_select_program(peek_table, 1, nullptr, 0);
  EXPECT_EQ(cpu_dispatch_call_pc(&g_cpu, 0x008400, 0x8123), 0u);
  EXPECT_EQ(g_ram[0x1FF], 0x81);
  EXPECT_EQ(g_ram[0x1FE], 0x25);
  EXPECT_EQ(s_seen_s, 0x01FD);
  EXPECT_EQ(g_cpu.S, 0x01FD);  // this body leaves the return address where it is

  // A call whose return address is already pushed enters with that frame size.
  g_cpu.m_flag = g_cpu.x_flag = 1;
  cpu_select_program(table, 1, nullptr, 0);
  s_entry_frame = 0;
  cpu_dispatch_call_pc_pushed(&g_cpu, 0x008400, 0x008333, 3, nullptr);
  EXPECT_EQ(s_entry_frame, 3);

  cpu_select_interpreted_program();
  for (uint32_t pc : {0x008400u, 0x808400u, 0x7E0000u, 0xC00000u}) EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, pc), 0);
}

TEST(CpuDispatch, Fnv1aOfKnownTexts) {
  EXPECT_EQ(dispatch_fnv1a(reinterpret_cast<const uint8_t *>(""), 0), 2166136261u);
  EXPECT_EQ(dispatch_fnv1a(reinterpret_cast<const uint8_t *>("a"), 1), 0xE40C292Cu);
}

TEST(CpuDispatch, WramGuardNotesPrintAtPowersOfTwo) {
  synth::Cart cart;
  synth::Machine m(cart);
  static const DispatchEntry table[] = {
      {0x7E2000, {CountingBody, CountingBody, CountingBody, CountingBody}, 0},
      {0x7E3000, {CountingBody, CountingBody, CountingBody, CountingBody}, 0},
      {0x7E4000, {CountingBody, CountingBody, CountingBody, CountingBody}, 0},
      {0x7F5000, {CountingBody, CountingBody, CountingBody, CountingBody}, 0},  // no guard record
  };
  g_ram[0x2000] = 0xA9;
  g_ram[0x2001] = 0x01;
  uint8_t bytes[2] = {0xA9, 0x01};
  static RamRoutineGuard guards[3];
  guards[0] = {0x7E2000, 2, dispatch_fnv1a(bytes, 2)};
  guards[1] = {0x7E3000, 0, 2166136261u};  // length 0 passes with the offset basis only
  guards[2] = {0x7E4000, 0, 1234u};
  cpu_select_program(table, 4, guards, 3);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7E2000), 1);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7E3000), 1);
  EXPECT_STREQ(cpu_dispatch_entry_reason(0x7E2000, 3), "compiled_entry_available_check_policy");

  g_ram[0x2001] = 0x02;  // the routine's bytes changed since they were compiled
  EXPECT_STREQ(cpu_dispatch_entry_reason(0x7E2000, 3), "ram_guard_mismatch");
  EXPECT_STREQ(cpu_dispatch_entry_reason(0x7F5000, 3), "ram_guard_missing");
  testing::internal::CaptureStderr();
  for (int i = 1; i <= 9; i++) EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7E2000), 0);
  for (int i = 1; i <= 3; i++) EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7E4000), 0);
  for (int i = 1; i <= 2; i++) EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x7F5000), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(err, "$7E2000 live WRAM bytes no longer match"), 4u) << err;
  for (const char *n : {"[x1]", "[x2]", "[x4]", "[x8]"}) EXPECT_NE(err.find(n), std::string::npos) << n;
  for (const char *n : {"[x3]", "[x5]", "[x6]", "[x7]", "[x9]"}) EXPECT_EQ(err.find(n), std::string::npos) << n;
  EXPECT_EQ(count_lines(err, "$7E4000 live WRAM bytes"), 2u);
  EXPECT_EQ(count_lines(err, "$7F5000 has an AOT body but no guard record"), 2u);
}

TEST(CpuDispatch, EntryReasons) {
  static const DispatchEntry table[] = {
      {0x018000, {nullptr, nullptr, nullptr, CountingBody}, 0},
  };
  cpu_select_program(table, 1, nullptr, 0);
  struct Case {
    uint32_t target;
    uint32_t mode;
    const char *reason;
  };
  static const Case cases[] = {
      {0x018000, 3, "compiled_entry_available_check_policy"},
      {0x018000, 7, "compiled_entry_available_check_policy"},  // the mode is taken & 3
      {0x018000, 0, "missing_exact_variant"},
      {0x018001, 3, "missing_entry"},
  };
  for (const Case &c : cases) EXPECT_STREQ(cpu_dispatch_entry_reason(c.target, c.mode), c.reason) << std::hex << c.target;
  cpu_select_interpreted_program();
}

}  // namespace
