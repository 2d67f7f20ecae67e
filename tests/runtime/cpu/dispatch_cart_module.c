/* A program module written as the code generator would write one, against
   the generated-code interface alone: compiled bodies for routines of the
   cpu_dispatch test cartridge (tests/carts/cpu_dispatch.s), in mode M1X0,
   with paced accesses, a recomp-stack level per body, and the interpreter
   tier for what they leave out (jt2, gp_inner, uw_target).
   A body that gets a non-zero status from a call leaves at once: an unwind
   goes up unchanged, a skip of n goes up as n - 1. */
#include <string.h>

#include "runtime/cpu/generated_abi.h"

enum {
  ACC = 0x10,
  LONGACC = 0x12,
  JTSUM = 0x14,
  WRAMCNT = 0x16,
  GPCNT = 0x18,
  SKCNT = 0x1A,
  UWCNT = 0x1C,
};

/* Entries of each body, for the tests. */
unsigned dispatch_test_body_calls[16];
enum { B_INL2, B_INL1, B_JT, B_JT0, B_JT1, B_JT3, B_GP_OUTER, B_GP_MID, B_SK_A, B_SK_B, B_SK_C, B_SK_D, B_UW_A,
       B_UW_B, B_UW_C, B_WRAM };

/* The image the module was generated for (filled in by the test, which
   assembles the cartridge at build time). */
uint8_t dispatch_test_image_sha256[32];

static uint8_t rd8(CpuState *cpu, uint16_t addr) { return cpu_read8_paced(cpu, 0, addr); }
static void wr8(CpuState *cpu, uint16_t addr, uint8_t v) { cpu_write8_paced(cpu, 0, addr, v); }
static void add8(CpuState *cpu, uint16_t addr, uint8_t v) { wr8(cpu, addr, (uint8_t)(rd8(cpu, addr) + v)); }
static uint32_t pass_up(uint32_t status) { return status == kTierStatusUnwind ? status : status - 1; }

static uint32_t enter(const char *name, int which) {
  dispatch_test_body_calls[which]++;
  RecompStackPush(name);
  return 0;
}
static uint32_t leave(uint32_t status) {
  RecompStackPop();
  return status;
}
/* RTS / RTL of a body. */
static void rts(CpuState *cpu) { cpu->S = (uint16_t)(cpu->S + 2); }
static void rtl(CpuState *cpu) { cpu->S = (uint16_t)(cpu->S + 3); }

/* $00:8400: two inline bytes after the JSR. */
static uint32_t inl2_M1X0(CpuState *cpu) {
  enter("inl2_M1X0", B_INL2);
  uint16_t s = cpu->S;
  uint16_t ret = cpu_read16_paced(cpu, 0, (uint16_t)(s + 1));
  add8(cpu, ACC, rd8(cpu, (uint16_t)(ret + 1)));
  add8(cpu, ACC + 1, rd8(cpu, (uint16_t)(ret + 2)));
  cpu_write16_paced(cpu, 0, (uint16_t)(s + 1), (uint16_t)(ret + 2));
  cpu->X = ret;
  cpu->A = (uint16_t)(ret + 2);
  rts(cpu);
  return leave(0);
}

/* $00:8440: one inline byte after the JSL. */
static uint32_t inl1_M1X0(CpuState *cpu) {
  enter("inl1_M1X0", B_INL1);
  uint16_t s = cpu->S;
  uint16_t ret = cpu_read16_paced(cpu, 0, (uint16_t)(s + 1));
  cpu_write16_paced(cpu, 0, (uint16_t)(s + 1), (uint16_t)(ret + 1));
  uint8_t n = rd8(cpu, (uint16_t)(ret + 1));
  add8(cpu, LONGACC, n);
  cpu->X = ret;
  cpu->A = (uint16_t)((ret + 1) & 0xFF00) | (uint8_t)(rd8(cpu, LONGACC));
  rtl(cpu);
  return leave(0);
}

/* $00:8480: JMP (jt_table,X); jt2 has no body. */
static uint32_t jt_dispatch_M1X0(CpuState *cpu) {
  uint8_t hrv = cpu->entry_frame;
  enter("jt_dispatch_M1X0", B_JT);
  uint16_t entry_s = cpu->S;
  uint16_t index = (uint16_t)((cpu->A & 3) << 1);
  cpu->A = index;
  cpu->X = index;
  uint32_t target = cpu_read16_paced(cpu, 0, (uint16_t)(0x8490 + index));
  uint32_t status = cpu_dispatch_has_entry(cpu, target)
                        ? cpu_dispatch_pc(cpu, target, cpu->S)
                        : interp_tier_dispatch_tail(cpu, target, 0x008489, entry_s, hrv);
  return leave(status);
}

static uint32_t jt0_M1X0(CpuState *cpu) {
  enter("jt0_M1X0", B_JT0);
  add8(cpu, JTSUM, 1);
  rts(cpu);
  return leave(0);
}
static uint32_t jt1_M1X0(CpuState *cpu) {
  enter("jt1_M1X0", B_JT1);
  add8(cpu, JTSUM, 2);
  rts(cpu);
  return leave(0);
}
static uint32_t jt3_M1X0(CpuState *cpu) {
  enter("jt3_M1X0", B_JT3);
  wr8(cpu, JTSUM, (uint8_t)(rd8(cpu, JTSUM) ^ 0xFF));
  rts(cpu);
  return leave(0);
}

/* $7E:2000, compiled from A5 16 18 69 02 85 16 6B. */
static uint32_t wram_2000_M1X0(CpuState *cpu) {
  enter("wram_7E2000_M1X0", B_WRAM);
  add8(cpu, WRAMCNT, 2);
  rtl(cpu);
  return leave(0);
}

/* A routine that calls one other and then does `after`. */
static uint32_t call_then(CpuState *cpu, uint32_t target, uint32_t call_pc, uint16_t addr, int add, uint8_t value) {
  uint32_t status = cpu_dispatch_call_pc(cpu, target, call_pc);
  if (status) return leave(pass_up(status));
  if (add) add8(cpu, addr, value);
  else wr8(cpu, addr, value);
  rts(cpu);
  return leave(0);
}

static uint32_t gp_outer_M1X0(CpuState *cpu) {
  enter("gp_outer_M1X0", B_GP_OUTER);
  return call_then(cpu, 0x008520, 0x008500, GPCNT, 1, 1);
}
static uint32_t gp_mid_M1X0(CpuState *cpu) {
  enter("gp_mid_M1X0", B_GP_MID);
  return call_then(cpu, 0x008540, 0x008520, GPCNT + 1, 0, 0xEE);
}

static uint32_t sk_a_M1X0(CpuState *cpu) {
  enter("sk_a_M1X0", B_SK_A);
  return call_then(cpu, 0x008620, 0x008600, SKCNT, 1, 1);
}
static uint32_t sk_b_M1X0(CpuState *cpu) {
  enter("sk_b_M1X0", B_SK_B);
  return call_then(cpu, 0x008640, 0x008620, SKCNT + 1, 0, 0xE1);
}
static uint32_t sk_c_M1X0(CpuState *cpu) {
  enter("sk_c_M1X0", B_SK_C);
  return call_then(cpu, 0x008660, 0x008640, SKCNT + 1, 0, 0xE2);
}
/* $00:8660: drops two return addresses, then returns: the recomp stack
   says how many compiled frames that return leaves. */
static uint32_t sk_d_M1X0(CpuState *cpu) {
  enter("sk_d_M1X0", B_SK_D);
  uint16_t entry_s = cpu->S;
  uint8_t pulled = rd8(cpu, (uint16_t)(entry_s + 4));
  cpu->S = (uint16_t)(entry_s + 4);
  cpu->A = (uint16_t)((cpu->A & 0xFF00) | pulled);
  add8(cpu, SKCNT, 5);
  uint16_t ret = cpu_read16_paced(cpu, 0, (uint16_t)(cpu->S + 1));
  rts(cpu);
  if (cpu->S == (uint16_t)(entry_s + 2)) return leave(0);
  int skip = cpu_resolve_post_return_skip(cpu->S);
  if (skip > 0) return leave((uint32_t)skip);
  RecompStackPop();
  return interp_tier_dispatch_rewritten_return(cpu, (uint16_t)(ret + 1), 0x008670);
}

static uint32_t uw_a_M1X0(CpuState *cpu) {
  enter("uw_a_M1X0", B_UW_A);
  return call_then(cpu, 0x008720, 0x008700, UWCNT, 1, 1);
}
static uint32_t uw_b_M1X0(CpuState *cpu) {
  enter("uw_b_M1X0", B_UW_B);
  return call_then(cpu, 0x008740, 0x008720, UWCNT + 1, 1, 0x10);
}
/* $00:8740: JMP (uw_vector,X) to a routine without a body. */
static uint32_t uw_c_M1X0(CpuState *cpu) {
  uint8_t hrv = cpu->entry_frame;
  enter("uw_c_M1X0", B_UW_C);
  uint16_t entry_s = cpu->S;
  cpu->X = 0;
  uint32_t target = cpu_read16_paced(cpu, 0, 0x8750);
  uint32_t status = cpu_dispatch_has_entry(cpu, target)
                        ? cpu_dispatch_pc(cpu, target, cpu->S)
                        : interp_tier_dispatch_tail(cpu, target, 0x008743, entry_s, hrv);
  return leave(status);
}

#define M1X0(fn) {0, 0, fn, 0}
static const DispatchEntry k_entries[] = {
    {0x008400, M1X0(inl2_M1X0), 2},     {0x008440, M1X0(inl1_M1X0), 1},     {0x008480, M1X0(jt_dispatch_M1X0), 0},
    {0x0084A0, M1X0(jt0_M1X0), 0},      {0x0084B0, M1X0(jt1_M1X0), 0},      {0x0084D0, M1X0(jt3_M1X0), 0},
    {0x008500, M1X0(gp_outer_M1X0), 0}, {0x008520, M1X0(gp_mid_M1X0), 0},  {0x008600, M1X0(sk_a_M1X0), 0},
    {0x008620, M1X0(sk_b_M1X0), 0},     {0x008640, M1X0(sk_c_M1X0), 0},     {0x008660, M1X0(sk_d_M1X0), 0},
    {0x008700, M1X0(uw_a_M1X0), 0},     {0x008720, M1X0(uw_b_M1X0), 0},     {0x008740, M1X0(uw_c_M1X0), 0},
    {0x7E2000, M1X0(wram_2000_M1X0), 0},
};
static const RamRoutineGuard k_guards[] = {
    {0x7E2000, 8, 0xDC42616Bu},
};

static ProgramModule s_module = {
    "main", 0, k_entries, sizeof k_entries / sizeof k_entries[0], k_guards, 1, 32768, {0},
};

void dispatch_test_register(GeneratedProgramInfo *out) {
  memcpy(s_module.rom_sha256, dispatch_test_image_sha256, 32);
  snes_program_module_register(&s_module);
  corvane_execution_register_optimization("cpu_dispatch_test_bodies");
  out->generation_digest = "test-generation-1";
  out->program_digest = "test-program-1";
  out->mapper = "lorom";
}
