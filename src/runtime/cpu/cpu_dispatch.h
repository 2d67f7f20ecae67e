// The table that maps a 24-bit guest address and an M/X mode to a compiled
// replacement body, with the WRAM guards that keep a body from running over
// bytes that changed since it was compiled. With an empty table every
// routine runs in the interpreter.
#pragma once
#include <cstdint>
#include <cstdio>

// DispatchEntry, RamRoutineGuard, CompiledBody, the built-in tables and the
// dispatch calls compiled code makes come from the generated-code interface.
#include "runtime/cpu/generated_abi.h"

extern uint64_t g_dispatch_found1;
extern uint64_t g_dispatch_found0;

// cpu_dispatch_pc_from, _pc, _call_pc, _call_pc_pushed, _pc_paired (the
// bridge's entry for an interpreted JSR, frame 2, or JSL, frame 3),
// _has_entry, _inline_arg_bytes and cpu_aot_rom_mapping_matches are declared
// there too.
const char *cpu_dispatch_entry_reason(uint32_t target, uint32_t mode);

void cpu_select_program(const DispatchEntry *entries, uint32_t count, const RamRoutineGuard *guards,
                        uint32_t guard_count);
const DispatchEntry *cpu_select_interpreted_program(void);
void cpu_dispatch_found_totals(uint64_t *found, uint64_t *fell_back);
uint32_t cpu_dispatch_log_count(void);
const void *cpu_dispatch_log_at(uint32_t index);
void CpuDispatchLogDumpJson(FILE *f);

uint32_t dispatch_fnv1a(const uint8_t *bytes, uint32_t length);
