// The interpreter tier: what compiled code (and the dispatcher) calls when
// control must leave compiled code for the interpreter. Each entry point runs
// the interpreter bridge, turns the run's result into the status compiled
// code understands (0 done, n skip n frames, 0x40000000 unwind), records the
// event for tier-2 discovery, and repairs S when the routine was abandoned.
#pragma once
#include <cstdint>

// The interp_tier_* entry points come from the generated-code interface.
#include "runtime/cpu/generated_abi.h"

// Site kinds passed to tier-2 discovery.
enum TierSiteKind : uint8_t {
  kTierSiteIndirectDispatch = 0,
  kTierSiteIndirectGoto = 1,
  kTierSiteBankMiss = 2,
  kTierSiteCallGap = 3,
  kTierSiteGotoGap = 4,
};

uint32_t interp_tier_hit_count(void);
void interp_tier_reset_hits(void);
// The number of discovery tuples and the sums of their completed and bail
// counters (each pointer may be null).
uint32_t interp_tier2_stats(uint32_t *out_count, uint64_t *out_completed, uint64_t *out_bails);
// Forgets the switches read once (tests).
void interp_tier_reload_switches(void);
