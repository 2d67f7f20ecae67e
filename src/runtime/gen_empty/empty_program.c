/* The built-in program of a build without generated code: empty tables (one
   sentinel entry each, count 0) and a registration that registers nothing,
   so every routine runs in the interpreter. CMake compiles this file only
   when src/gen holds no generated module; the generated one defines the
   same symbols, so a build never carries two. */
#include "runtime/cpu/generated_abi.h"

const DispatchEntry g_dispatch_table[1] = {{0xFFFFFFFFu, {0, 0, 0, 0}, 0}};
const uint32_t g_dispatch_table_count = 0;
const RamRoutineGuard g_ram_routine_guards[1] = {{0xFFFFFFFFu, 0, 0}};
const uint32_t g_ram_routine_guard_count = 0;

void corvane_generated_register(GeneratedProgramInfo *out) {
  if (!out) return;
  out->generation_digest = "";
  out->program_digest = "";
  out->mapper = "unknown";
}
