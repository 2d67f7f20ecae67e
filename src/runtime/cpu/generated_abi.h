/* What generated program code (C, written by the code generator into
   src/gen) sees of the runtime: the table formats it defines, the module it
   registers, and every runtime call a compiled body may make. Everything here
   has C linkage; the runtime's own headers include this one rather than
   declaring the same functions again. */
#ifndef CORVANE_GENERATED_ABI_H
#define CORVANE_GENERATED_ABI_H
#include <stdint.h>

#include "runtime/cpu/cpu_regs.h"

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/* A compiled body: takes the CPU record, returns 0 (carry on), n in
   1..0x3FFFFFFF (skip n native frames) or 0x40000000 (unwind to the
   interpreted run that owns an armed yield). */
typedef uint32_t (*CompiledBody)(CpuState *cpu);

enum { kTierStatusUnwind = 0x40000000 };

/* One compiled guest entry; tables are sorted by pc, no duplicates. */
typedef struct DispatchEntry {
  uint32_t pc;
  CompiledBody fn[4]; /* index (M << 1) | X; null: no body for that mode */
  uint8_t inline_arg_bytes;
} DispatchEntry;

/* The WRAM bytes a body was compiled from, checked on every entry. */
typedef struct RamRoutineGuard {
  uint32_t pc;
  uint32_t length;
  uint32_t hash; /* FNV-1a (32-bit) of those bytes */
} RamRoutineGuard;

/* One generated program: its tables and the image it was generated for. */
typedef struct ProgramModule {
  const char *id;
  const void *generator_data; /* the generator's own; the runtime never reads it */
  const DispatchEntry *entries;
  uint32_t entry_count;
  const RamRoutineGuard *guards;
  uint32_t guard_count;
  uint32_t rom_size; /* 0: any size */
  uint8_t rom_sha256[32];
} ProgramModule;

/* What the generated registration function hands back. */
typedef struct GeneratedProgramInfo {
  const char *generation_digest;
  const char *program_digest;
  const char *mapper;
} GeneratedProgramInfo;

typedef struct CpuTailcallContext {
  uint8_t valid;
  uint16_t entry_s;
  uint8_t hrv;
} CpuTailcallContext;

/* [SECTION] Defined once per build: by the generated module, else by the
   runtime's empty forms (one sentinel entry with pc $FFFFFFFF, count 0). */
extern const DispatchEntry g_dispatch_table[];
extern const uint32_t g_dispatch_table_count;
extern const RamRoutineGuard g_ram_routine_guards[];
extern const uint32_t g_ram_routine_guard_count;
/* Registers the build's modules and optimisation names. */
void corvane_generated_register(GeneratedProgramInfo *out);

/* [SECTION] Guest bus */
uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t addr);
uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t addr);
void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value);
void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value);
uint8_t cpu_read8_paced(CpuState *cpu, uint8_t bank, uint16_t addr);
uint16_t cpu_read16_paced(CpuState *cpu, uint8_t bank, uint16_t addr);
void cpu_write8_paced(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value);
void cpu_write16_paced(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value);
uint8_t *IndirPtrDB(uint8_t dp, uint16_t offs);

/* [SECTION] Recomp call stack and return contexts */
void RecompStackPush(const char *name);
void RecompStackPushInterpreter(const char *name);
void RecompStackPop(void);
void RecompStackPopYield(void);
int cpu_resolve_post_return_skip(uint16_t s);
int cpu_resolve_ancestor_skip(uint16_t s);
int cpu_unresolved_abandon_balanced(CpuState *cpu, uint32_t site, uint16_t entry_s, uint8_t hrv);
void cpu_interrupt_context_enter(void);
uint32_t cpu_interrupt_context_leave(void);
bool cpu_interrupt_context_active(void);
void cpu_tailcall_inherit_return_context(uint16_t entry_s, uint8_t hrv);
bool cpu_take_tailcall_return_context(uint16_t *out_entry_s, uint8_t *out_hrv);
void cpu_tailcall_context_save(CpuTailcallContext *out);
void cpu_tailcall_context_restore(const CpuTailcallContext *in);

/* [SECTION] Dispatch */
uint32_t cpu_dispatch_pc_from(CpuState *cpu, uint32_t target, uint16_t s, uint32_t from);
uint32_t cpu_dispatch_pc(CpuState *cpu, uint32_t target, uint16_t s);
uint32_t cpu_dispatch_call_pc(CpuState *cpu, uint32_t target, uint32_t call_pc);
uint32_t cpu_dispatch_call_pc_pushed(CpuState *cpu, uint32_t target, uint32_t return_pc, uint8_t frame,
                                     uint32_t *return_pc_out);
uint32_t cpu_dispatch_pc_paired(CpuState *cpu, uint32_t target, uint8_t frame);
int cpu_dispatch_has_entry(CpuState *cpu, uint32_t target);
uint8_t cpu_dispatch_inline_arg_bytes(uint32_t target);
int cpu_aot_rom_mapping_matches(uint32_t addr24, uint32_t rom_offset, uint32_t length);

/* [SECTION] Interpreter tier */
uint32_t interp_tier_dispatch(CpuState *cpu, uint32_t target);
uint32_t interp_tier_dispatch_interrupt(CpuState *cpu, uint32_t target);
uint32_t interp_tier_dispatch_tail(CpuState *cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv);
uint32_t interp_tier_dispatch_tail_ex(CpuState *cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv,
                                      uint8_t kind);
uint32_t interp_tier_dispatch_balanced(CpuState *cpu, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv,
                                       uint8_t kind);
uint32_t interp_tier_dispatch_popped_return(CpuState *cpu, uint32_t target, uint32_t from, uint16_t s);
uint32_t interp_tier_dispatch_rewritten_return(CpuState *cpu, uint32_t target, uint32_t from);
uint32_t interp_tier_run_call_frame(CpuState *cpu, uint32_t target, uint32_t return_pc, uint8_t frame_bytes,
                                    uint32_t *return_pc_out);
uint32_t interp_tier_run_call(CpuState *cpu, uint32_t target, uint32_t call_pc);
uint32_t interp_tier_dispatch_bank_miss(CpuState *cpu, uint32_t site, uint16_t entry_s, uint8_t hrv);

/* [SECTION] Program modules and execution mode */
int snes_program_module_register(const ProgramModule *module);
uint32_t corvane_execution_mode(uint32_t default_mode);
const char *corvane_execution_mode_name(uint32_t mode);
int corvane_execution_optimized_allowed(uint32_t mode);
int corvane_execution_publishes_floor(uint32_t mode);
int corvane_execution_fallback_is_failure(uint32_t mode);
void corvane_execution_register_optimization(const char *name);
uint32_t corvane_execution_optimization_count(void);
uint32_t corvane_execution_note_fallback(const char *name);
uint32_t corvane_execution_fallback_count(void);

#ifdef __cplusplus
}
#endif
#endif
