/*
 * Moves control from compiled code into the interpreter bridge and turns the bridge's result into
 * a status for the caller. Every entry point goes through tier_run, which counts the hit, can
 * register the site for tier-2 discovery, runs interp_bridge_run_ex2, and records the outcome as
 * yielded, completed or bail. Bridge results of 2 or more become r - 2 at every entry point.
 * Results of 1 and 0 are handled by each entry point, often by restoring S or abandoning the
 * routine. s_tier holds the hit counter and a lazily read write-log target.
 */
#include "runtime/cpu/interp_tier.h"

#include <cstdio>
#include <cstdlib>

#include "platform/switches.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/cpu/interp_bridge_internal.h"
#include "runtime/cpu/paced_access.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/cpu/tier2_capture.h"

namespace {

// hits grows by one on each tier_run. wlog_target_read marks the switch as already read, and
// interp_tier_reload_switches clears it.
struct TierState {
  uint32_t hits;
  bool wlog_target_read;
  uint32_t wlog_target;
};
TierState s_tier = {};

// Mode bits for discovery: X, M, E in bits 0-2.
uint8_t mode_bits(const CpuState *cpu) {
  // For example, x=1, m=0 and emulation=1 give 1 | 0 | 4 = 5.
  return (uint8_t)((cpu->x_flag & 1) | (cpu->m_flag & 1) << 1 | (cpu->emulation & 1) << 2);
}

// Reads the switch only once. A hex value is masked to 24 bits, so "1FFFFFF" gives 0xFFFFFF. A
// missing or empty value keeps the built-in default.
uint32_t wlog_target() {
  if (!s_tier.wlog_target_read) {
    s_tier.wlog_target_read = true;
    s_tier.wlog_target = 0xBB8CB5;
    const char *v = switch_get(Switch::CORVANE_WLOG_INTERP_TARGET);
    if (v && *v) s_tier.wlog_target = (uint32_t)strtoul(v, nullptr, 16) & 0xFFFFFF;
  }
  return s_tier.wlog_target;
}

struct TierRun {
  uint32_t r;     // the bridge run's result
  bool unwind;    // an interpreter yield is armed after the run
};

// The frame every entry point shares: count, discover, run, record.
TierRun tier_run(CpuState *cpu, uint32_t target, uint32_t site, uint8_t kind, uint16_t exit_s, bool discover,
                 uint32_t *first_step_out, uint32_t *return_pc_out, bool interrupt, uint32_t record_site,
                 const uint32_t *record_target) {
  // Each call counts, whether or not discovery or recording is wanted.
  s_tier.hits++;
  uint8_t mode = mode_bits(cpu);
  if (discover) tier2_discover(site, target, mode, kind, -1);
  uint32_t r = interp_bridge_run_ex2(cpu, target, exit_s, first_step_out, return_pc_out, 0, 0, 0, 0, nullptr, 0,
                                     interrupt ? 1 : 0);
  bool unwind = g_br.unwind_active != 0;
  // An armed unwind or a WAI yield counts as yielded even when r is nonzero. Otherwise a nonzero r
  // is completed and 0 is a bail.
  int outcome = (unwind || g_br.wai_yield) ? kTier2Yielded : (r != 0 ? kTier2Completed : kTier2Bail);
  tier2_record(record_site, record_target ? *record_target : target, mode, kind, outcome);
  return {r, unwind};
}

TierRun plain_run(CpuState *cpu, uint32_t target, uint32_t site, uint8_t kind, uint16_t exit_s,
                  uint32_t *return_pc_out = nullptr) {
  // Always discovers, asks for no first step, is not an interrupt run, and records under the same
  // site it discovers.
  return tier_run(cpu, target, site, kind, exit_s, true, nullptr, return_pc_out, false, site, nullptr);
}

}  // namespace

uint32_t interp_tier_hit_count(void) { return s_tier.hits; }
void interp_tier_reset_hits(void) { s_tier.hits = 0; }
void interp_tier_reload_switches(void) { s_tier.wlog_target_read = false; }

uint32_t interp_tier_dispatch(CpuState *cpu, uint32_t target) {
  target &= 0xFFFFFF;
  TierRun t = plain_run(cpu, target, target, kTierSiteIndirectDispatch, cpu->S);
  if (t.unwind) return kTierStatusUnwind;
  // r values of 0, 1 and 2 all give 0, and r=5 gives 3.
  return t.r < 3 ? 0 : t.r - 2;
}

uint32_t interp_tier_dispatch_interrupt(CpuState *cpu, uint32_t target) {
  target &= 0xFFFFFF;
  // The interrupt context stays active for the whole run, so a tail dispatch nested inside it
  // takes the interp_tier_dispatch_interrupt path at the check in interp_tier_dispatch_tail_ex.
  cpu_interrupt_context_enter();
  TierRun t = tier_run(cpu, target, target, kTierSiteIndirectDispatch, cpu->S, true, nullptr, nullptr, true, target,
                       nullptr);
  cpu_interrupt_context_leave();
  // Except for the unwind, r=2 gives 0 in the same way as r below 2.
  if (t.r < 2) return t.unwind ? (uint32_t)kTierStatusUnwind : 0u;
  return t.unwind ? (uint32_t)kTierStatusUnwind : t.r - 2;
}

uint32_t interp_tier_dispatch_tail(CpuState *cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv) {
  return interp_tier_dispatch_tail_ex(cpu, target, site, entry_s, hrv, kTierSiteIndirectDispatch);
}

uint32_t interp_tier_dispatch_tail_ex(CpuState *cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv,
                                      uint8_t kind) {
  // The checks run in order: an active interrupt context first, then the bounce depth. A balanced
  // dispatch happens only when neither applies.
  if (cpu_interrupt_context_active()) return interp_tier_dispatch_interrupt(cpu, target);
  if (g_br.bounce_owner_depth <= 0) return interp_tier_dispatch_balanced(cpu, target, site, entry_s, hrv, kind);
  // The tail jump leaves a body an interpreted run bounced into: that run
  // goes on interpreting at the target.
  return interp_bridge_lle_yield_unwind(cpu, target & 0xFFFFFF);
}

uint32_t interp_tier_dispatch_balanced(CpuState *cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv,
                                       uint8_t kind) {
  target &= 0xFFFFFF;
  site &= 0xFFFFFF;
  // The write-log scope opens only for the watched target and only while the log still has scope
  // budget.
  bool scoped = target == wlog_target() && wlog_scope_available();
  if (scoped) wlog_scope_enter("interp:scoped_target");
  uint32_t first_step = target;
  // Other kinds are recorded by where the routine went on its first step.
  TierRun t = kind == kTierSiteIndirectDispatch
                  ? tier_run(cpu, target, site, kind, entry_s, true, &first_step, nullptr, false, site, nullptr)
                  : tier_run(cpu, target, site, kind, entry_s, false, &first_step, nullptr, false, target, &first_step);
  // The scope closes before any status check, so no return path below leaves it open.
  if (scoped) wlog_scope_exit();
  if (t.unwind) return kTierStatusUnwind;
  if (t.r >= 2) return t.r - 2;
  // A bail with r == 0 hands the abandoned routine to cpu_unresolved_abandon_balanced, together
  // with the entry stack and hrv.
  if (t.r == 0) return (uint32_t)cpu_unresolved_abandon_balanced(cpu, site, entry_s, hrv);
  // r == 1 with S at entry_s + hrv returns 0. For example, entry_s=0x1FF0 and hrv=3 expect
  // S=0x1FF3. Any other S asks for a skip count, and a count of 0 or less falls through to 0.
  if (cpu->S != (uint16_t)(entry_s + hrv)) {
    int k = cpu_resolve_post_return_skip(cpu->S);
    if (k > 0) return (uint32_t)k;
  }
  return 0;
}

uint32_t interp_tier_dispatch_popped_return(CpuState *cpu, uint32_t target, uint32_t from, uint16_t s) {
  target &= 0xFFFFFF;
  TierRun t = plain_run(cpu, target, from & 0xFFFFFF, kTierSiteIndirectDispatch, cpu->S);
  if (t.unwind) return kTierStatusUnwind;
  if (t.r >= 2) return t.r - 2;
  // Only a bail restores S to the caller's s. A result of 1 leaves S as the run left it.
  if (t.r == 0) cpu->S = s;
  return 0;
}

uint32_t interp_tier_dispatch_rewritten_return(CpuState *cpu, uint32_t target, uint32_t from) {
  target &= 0xFFFFFF;
  if (g_br.bounce_owner_depth > 0) {
    // The return may belong to the interpreted run that made the bounce.
    int32_t b = g_br.bounce_recomp_base;
    if (b < 0) return interp_bridge_lle_yield_unwind(cpu, target);
    bool same = true;
    for (int32_t i = b + 1; i < (int32_t)g_recomp_stack_top && i < kRecompStackLevels; i++)
      if (g_cpu_entry_s[i] != g_cpu_entry_s[b]) same = false;
    // The run yields when every level above the base shares the base's entry S, and any one of
    // these holds: the base is 0, the owner's exit is unknown, the owner is the scheduler, or S is
    // at or below owner_exit_s in a wrapping 16-bit compare. For example, S=0x1FF0 against 0x1FF2
    // gives -2, which yields.
    if (same && (b == 0 || !g_br.owner_exit_valid || g_br.owner_is_scheduler ||
                 (int16_t)(cpu->S - g_br.owner_exit_s) <= 0))
      return interp_bridge_lle_yield_unwind(cpu, target);
  }
  // S is saved before the run so that a bail can put it back.
  uint16_t s = cpu->S;
  TierRun t = plain_run(cpu, target, from & 0xFFFFFF, kTierSiteIndirectDispatch, s);
  if (t.unwind) return kTierStatusUnwind;
  if (t.r >= 2) return t.r - 2;
  if (t.r == 1) {
    int k = cpu_resolve_post_return_skip(cpu->S);
    // A skip count below 2 still reports 1.
    return k >= 2 ? (uint32_t)k : 1;
  }
  cpu->S = s;
  return 0;
}

uint32_t interp_tier_run_call_frame(CpuState *cpu, uint32_t target, uint32_t return_pc, uint8_t frame_bytes,
                                    uint32_t *return_pc_out) {
  target &= 0xFFFFFF;
  uint16_t e = cpu->S;
  TierRun t = plain_run(cpu, target, return_pc & 0xFFFFFF, kTierSiteIndirectDispatch, e, return_pc_out);
  // The expected S after the frame pops comes from the S before the run. For example, 0x1FF0 with
  // 2 frame bytes gives 0x1FF2.
  e = (uint16_t)(e + frame_bytes);
  if (t.unwind) return kTierStatusUnwind;
  if (t.r >= 2) return t.r - 2;
  if (t.r == 1) {
    // A completed run that landed exactly on the popped frame needs no skip.
    if (cpu->S == e) return 0;
    int k = cpu_resolve_post_return_skip(cpu->S);
    return k >= 2 ? (uint32_t)k : 1;
  }
  cpu->S = e;  // abandoned: the call counts as returned
  return 0;
}

uint32_t interp_tier_run_call(CpuState *cpu, uint32_t target, uint32_t call_pc) {
  // A plain call frame counts as 2 bytes.
  return interp_tier_run_call_frame(cpu, target, call_pc, 2, nullptr);
}

uint32_t interp_tier_dispatch_bank_miss(CpuState *cpu, uint32_t site, uint16_t entry_s, uint8_t hrv) {
  site &= 0xFFFFFF;
  // The site itself is the target, recorded as a bank miss.
  TierRun t = plain_run(cpu, site, site, kTierSiteBankMiss, entry_s);
  if (t.unwind) return kTierStatusUnwind;
  if (t.r >= 2) return t.r - 2;
  // Unlike the balanced dispatch, a result of 1 here returns 0 without checking S.
  if (t.r == 1) return 0;
  return (uint32_t)cpu_unresolved_abandon_balanced(cpu, site, entry_s, hrv);
}
