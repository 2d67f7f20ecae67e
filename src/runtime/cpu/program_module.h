// The generated programs an executable carries (one module per supported
// image or variant), the selection that installs a module's tables in the
// dispatcher, and the execution-mode policy generated code consults: whether
// optimized replacements may run, whether the interpreter floor publishes the
// results, and whether falling back to the floor counts as a failure.
#pragma once
#include <cstddef>
#include <cstdint>

// ProgramModule, snes_program_module_register and the corvane_execution_*
// calls generated code makes come from the generated-code interface.
#include "runtime/cpu/generated_abi.h"

enum ExecutionMode : uint32_t {
  kExecutionOff = 0,
  kExecutionOn = 1,
  kExecutionForce = 2,
  kExecutionVerify = 3,
  kExecutionAuto = 4,
};

enum { kProgramModuleCapacity = 16, kExecutionOptimizationSlots = 32 };

const ProgramModule *snes_program_module_find(const char *id);
uint32_t snes_program_module_count(void);
const ProgramModule *snes_program_module_at(uint32_t index);
int snes_program_module_rom_matches(const ProgramModule *module, const uint8_t *bytes, size_t size);
// Installs the module's tables (null: back to the built-in ones).
void snes_program_module_select(const ProgramModule *module);
const ProgramModule *snes_program_module_active(void);

// What the playable start-up does with the build's generated program: calls
// its registration, selects the module "main" when one is registered, and
// gives tier-2 capture its identity (SHA-256 of the image in hex, module id,
// program digest, mapper) and the generation digest. The image is the
// cartridge with any copier header already dropped. Returns the selected
// module (null when "main" is missing; the built-in tables stay in force).
const ProgramModule *program_module_adopt_generated(void (*register_fn)(GeneratedProgramInfo *out),
                                                    const uint8_t *image, size_t size);

// Tests: forgets the modules, the active one, the optimisations, the
// fallbacks and the resolved execution mode (so the switches are read again).
void program_module_reset_for_tests(void);
