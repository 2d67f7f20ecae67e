// State the bridge's run loop and its support file share. Not for use
// outside the bridge.
#pragma once
#include <cstdint>

#include "runtime/cpu/interp_bridge.h"

struct BridgeDynValue {
  uint32_t addr;
  uint8_t value;
  uint8_t valid;
};

struct BridgePreOpcodeHook {
  uint32_t pc23;
  InterpBridgePreOpcodeHook fn;
};

struct BridgeShared {
  // Nesting.
  int32_t depth;
  int32_t sched_depth;
  uint32_t sched_yield_pc;
  uint16_t sched_flag_addr;
  uint8_t sched_flag_value;
  uint16_t owner_exit_s;
  bool owner_exit_valid;
  bool owner_is_scheduler;
  int32_t bounce_owner_depth;
  int32_t bounce_recomp_base;
  int32_t aot_policy;
  // Bus accounting and epochs.
  uint32_t bus_timing_active;
  uint64_t bus_master;
  uint32_t bus_cycles;
  uint64_t apu_pending_master;
  uint8_t fetched_opcode;  // first timed read of the instruction being run
  uint64_t volatile_epoch;
  uint64_t continuous_epoch;
  uint64_t dynamic_epoch;
  BridgeDynValue dyn[64];
  // Resume state and unwind.
  uint32_t resume_pc;
  uint64_t deadline;
  uint32_t wai_yield;
  uint8_t quiescent_yield;
  uint8_t unwind_active;
  uint32_t unwind_pc;
  int32_t unwind_owner_depth;
  int32_t unwind_is_deadline;
  int32_t next_unwind_is_deadline;
  // Pre-opcode hooks.
  BridgePreOpcodeHook hooks[192];
  int hook_count;
  uint32_t redirect_pc;
  bool redirect_valid;
  // Bounce exclusions.
  uint32_t exclusions[16];
  int exclusion_count;
};

extern BridgeShared g_br;

// True when any interrupt source wants the main CPU (system IRQ line or a
// coprocessor raising its IRQ).
bool bridge_irq_source_pending(void);
bool bridge_file_target_listed(uint32_t pc24);
int32_t bridge_frame(void);
void bridge_forget_rom_pages(void);
