// The table that maps a 24-bit guest address and an M/X mode to a compiled
// replacement body, with the WRAM guards that keep a body from running over
// bytes that changed since it was compiled. With an empty table every
// routine runs in the interpreter.
#pragma once
#include <cstdint>
#include <cstdio>

struct CpuState;

typedef uint32_t (*CompiledBody)(CpuState *cpu);

struct DispatchEntry {
  uint32_t pc;
  CompiledBody fn[4];  // index (M << 1) | X
  uint8_t inline_arg_bytes;
};

struct RamRoutineGuard {
  uint32_t pc;
  uint32_t length;
  uint32_t hash;  // FNV-1a of the WRAM bytes the body was compiled from
};

// Defined by the generated program, which hands them to
// cpu_dispatch_set_builtin at start-up; the setup edition has none, and the
// built-in tables stay empty.
extern const DispatchEntry g_dispatch_table[];
extern const uint32_t g_dispatch_table_count;
extern const RamRoutineGuard g_ram_routine_guards[];
extern const uint32_t g_ram_routine_guard_count;
// Sets the built-in tables (null entries: back to the empty ones).
void cpu_dispatch_set_builtin(const DispatchEntry *entries, uint32_t count, const RamRoutineGuard *guards,
                              uint32_t guard_count);

extern uint64_t g_dispatch_found1;
extern uint64_t g_dispatch_found0;

// Entry used by the interpreter bridge for an interpreted JSR (frame 2) or
// JSL (frame 3) whose target has an entry: the body's status, or 0.
uint32_t cpu_dispatch_pc_paired(CpuState *cpu, uint32_t target, uint8_t frame);
int cpu_dispatch_has_entry(CpuState *cpu, uint32_t target);
uint8_t cpu_dispatch_inline_arg_bytes(uint32_t target);
const char *cpu_dispatch_entry_reason(uint32_t target, uint32_t mode);
int cpu_aot_rom_mapping_matches(uint32_t addr24, uint32_t rom_offset, uint32_t length);

void cpu_select_program(const DispatchEntry *entries, uint32_t count, const RamRoutineGuard *guards,
                        uint32_t guard_count);
const DispatchEntry *cpu_select_interpreted_program(void);
void cpu_dispatch_found_totals(uint64_t *found, uint64_t *fell_back);
uint32_t cpu_dispatch_log_count(void);
const void *cpu_dispatch_log_at(uint32_t index);
void CpuDispatchLogDumpJson(FILE *f);

uint32_t dispatch_fnv1a(const uint8_t *bytes, uint32_t length);
