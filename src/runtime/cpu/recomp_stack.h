// Shadow of the compiled call chain: one level per compiled function or
// interpreted run entered, with the guest S at entry and the size of the
// return address its caller pushed. Answers how many native frames a guest
// return skips, repairs S after an abandoned routine, and names the chain in
// crash reports. Also the interrupt-context depth and the tail-call context.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/cpu/generated_abi.h"  // push, pop, resolution, contexts, IndirPtrDB

enum { kRecompStackLevels = 64 };

extern uint32_t g_recomp_stack_top;
extern const char *g_recomp_stack[kRecompStackLevels];
extern uint16_t g_cpu_entry_s[kRecompStackLevels];
extern uint8_t g_cpu_entry_s_valid[kRecompStackLevels];
extern uint8_t g_cpu_entry_tailcall[kRecompStackLevels];
extern uint8_t g_cpu_entry_return_frame[kRecompStackLevels];
extern const char *g_last_recomp_func;

extern uint32_t g_interrupt_context_depth;
extern uint8_t g_tailcall_context_valid;
extern uint16_t g_tailcall_entry_s;
extern uint8_t g_tailcall_hrv;

struct UnresolvedAbandon {
  uint32_t site;
  uint64_t hits;
  uint32_t first_frame;
  uint32_t last_frame;
  uint8_t last_hrv;
};
extern uint64_t g_unresolved_abandon_total;
extern uint32_t g_unresolved_abandon_count;
extern uint64_t g_unresolved_abandon_overflow;
extern UnresolvedAbandon g_unresolved_abandons[256];

void RecompStackDump(void);
void recomp_dump_frame_array(FILE *f, uint16_t s);
void RecompStackBalDumpStderr(void);
void RecompStackBalDumpJson(FILE *f);
const void *recomp_snap_lookup(void);

void CpuUnresolvedAbandonDumpJson(FILE *f);

// Empties the stack and the contexts (frame start; tests).
void recomp_stack_clear(void);
