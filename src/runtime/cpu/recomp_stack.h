// Shadow of the compiled call chain: one level per compiled function or
// interpreted run entered, with the guest S at entry and the size of the
// return address its caller pushed. Answers how many native frames a guest
// return skips, repairs S after an abandoned routine, and names the chain in
// crash reports. Also the interrupt-context depth and the tail-call context.
#pragma once
#include <cstdint>
#include <cstdio>

struct CpuState;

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

struct CpuTailcallContext {
  uint8_t valid;
  uint16_t entry_s;
  uint8_t hrv;
};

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

void RecompStackPush(const char *name);
void RecompStackPushInterpreter(const char *name);
void RecompStackPop(void);
void RecompStackPopYield(void);
void RecompStackDump(void);
void recomp_dump_frame_array(FILE *f, uint16_t s);
void RecompStackBalDumpStderr(void);
void RecompStackBalDumpJson(FILE *f);
const void *recomp_snap_lookup(void);

int cpu_resolve_post_return_skip(uint16_t s);
int cpu_resolve_ancestor_skip(uint16_t s);
int cpu_unresolved_abandon_balanced(CpuState *cpu, uint32_t site, uint16_t entry_s, uint8_t hrv);
void CpuUnresolvedAbandonDumpJson(FILE *f);

void cpu_interrupt_context_enter(void);
uint32_t cpu_interrupt_context_leave(void);
bool cpu_interrupt_context_active(void);
void cpu_tailcall_inherit_return_context(uint16_t entry_s, uint8_t hrv);
bool cpu_take_tailcall_return_context(uint16_t *out_entry_s, uint8_t *out_hrv);
void cpu_tailcall_context_save(CpuTailcallContext *out);
void cpu_tailcall_context_restore(const CpuTailcallContext *in);

uint8_t *IndirPtrDB(uint8_t dp, uint16_t offs);

// Empties the stack and the contexts (frame start; tests).
void recomp_stack_clear(void);
