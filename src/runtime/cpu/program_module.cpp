/*
 * Keeps a fixed-size registry of generated program modules, installs the chosen module's entry and
 * guard tables in the dispatcher, and resolves the execution-mode policy. Registration turns away
 * unnamed modules, duplicate ids and modules past capacity. Selection passes the module's tables
 * to cpu_select_program. program_module_adopt_generated runs the build's registration, selects
 * "main", and hands tier-2 capture its identity. The mode is worked out on the first
 * corvane_execution_mode call and cached in s_pm, so optimizations registered later raise the
 * count but do not change the report already printed. All of this state sits in one file-local
 * struct, which the test reset zeroes.
 */
#include "runtime/cpu/program_module.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/switches.h"
#include "runtime/cpu/cpu_dispatch.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/cpu/hashes.h"

namespace {

// Only the first count entries of modules are valid. They are the callers' pointers in
// registration order and are never copied or freed here.
struct ProgramModuleState {
  const ProgramModule *modules[kProgramModuleCapacity];
  uint32_t count;
  const ProgramModule *active;
  // Execution mode, resolved once.
  bool mode_resolved;
  // mode is meaningful only once mode_resolved is true; until then corvane_execution_mode
  // recomputes it from the switches.
  uint32_t mode;
  const char *optimizations[kExecutionOptimizationSlots];
  // optimization_count keeps counting past the slots, so it can exceed kExecutionOptimizationSlots
  // even though only the first 32 names are stored.
  uint32_t optimization_count;
  // Number of corvane_execution_note_fallback calls since start or the last test reset.
  uint32_t fallbacks;
};
// Zero-initialised: no modules, no active module, mode not yet resolved.
ProgramModuleState s_pm = {};

// Indexed by ExecutionMode value; entry 0 is also the name given to any out-of-range mode.
const char *kModeNames[] = {"off", "on", "force", "verify", "auto"};

}  // namespace

// [SECTION] Program modules

int snes_program_module_register(const ProgramModule *module) {
  // A null module, a null id or an empty id is refused with 0; callers get 1 only when the module
  // was stored.
  if (!module || !module->id || !module->id[0]) {
    fprintf(stderr, "[program-module] refusing a module with no id\n");
    return 0;
  }
  // Ids are compared as strings, so the first module registered under an id wins and later ones
  // are dropped.
  if (snes_program_module_find(module->id)) {
    fprintf(stderr,
            "[program-module] duplicate module id '%s' -- two generated trees claim the same identity; the second is "
            "ignored\n",
            module->id);
    return 0;
  }
  // With kProgramModuleCapacity at 16, the seventeenth distinct module is dropped.
  if (s_pm.count >= kProgramModuleCapacity) {
    fprintf(stderr, "[program-module] registry full (%u); module '%s' dropped\n", (unsigned)kProgramModuleCapacity,
            module->id);
    return 0;
  }
  // Only the pointer is kept, so the module must outlive the registry.
  s_pm.modules[s_pm.count++] = module;
  return 1;
}

const ProgramModule *snes_program_module_find(const char *id) {
  // Linear strcmp scan over the registered modules; a null id finds nothing.
  if (!id) return nullptr;
  for (uint32_t i = 0; i < s_pm.count; i++)
    if (strcmp(s_pm.modules[i]->id, id) == 0) return s_pm.modules[i];
  return nullptr;
}

uint32_t snes_program_module_count(void) { return s_pm.count; }

const ProgramModule *snes_program_module_at(uint32_t index) {
  // An out-of-range index gives null, so callers can walk indexes 0 to count - 1.
  return index < s_pm.count ? s_pm.modules[index] : nullptr;
}

int snes_program_module_rom_matches(const ProgramModule *module, const uint8_t *bytes, size_t size) {
  if (!module || !bytes || size == 0) return 0;
  // A rom_size of 0 accepts any size. Otherwise a size mismatch rejects the image before it is
  // hashed; for example, a stored size of 1048576 refuses a 1049088-byte image.
  if (module->rom_size != 0 && module->rom_size != size) return 0;
  uint8_t digest[32];
  // The full image is hashed, and all 32 digest bytes must equal the module's stored SHA-256.
  sha256_compute(bytes, size, digest);
  return memcmp(digest, module->rom_sha256, 32) == 0 ? 1 : 0;
}

void snes_program_module_select(const ProgramModule *module) {
  s_pm.active = module;
  // A null module gives the dispatcher empty tables.
  if (module) cpu_select_program(module->entries, module->entry_count, module->guards, module->guard_count);
  else cpu_select_program(nullptr, 0, nullptr, 0);
}

const ProgramModule *snes_program_module_active(void) { return s_pm.active; }

const ProgramModule *program_module_adopt_generated(void (*register_fn)(GeneratedProgramInfo *out),
                                                    const uint8_t *image, size_t size) {
  // The defaults keep the info fields non-null if register_fn leaves them unset; null values it
  // writes are replaced at the tier-2 call.
  GeneratedProgramInfo info = {"", "", "unknown"};
  if (register_fn) register_fn(&info);
  const ProgramModule *main_module = snes_program_module_find("main");
  // Runs even when "main" is missing, so a previously active module is replaced by the empty
  // tables.
  snes_program_module_select(main_module);
  // Without an image the ROM hash stays empty, and tier2_capture_has_identity then reports no
  // identity.
  char rom_hex[65] = "";
  if (image && size) {
    uint8_t digest[32];
    sha256_compute(image, size, digest);
    hash_to_hex(digest, rom_hex);
  }
  tier2_capture_set_identity(rom_hex, main_module ? main_module->id : "main",
                             info.program_digest ? info.program_digest : "", info.mapper ? info.mapper : "unknown");
  tier2_capture_set_build_digest(info.generation_digest ? info.generation_digest : "");
  return main_module;
}

// [SECTION] Execution mode

const char *corvane_execution_mode_name(uint32_t mode) {
  // Modes 1 to 4 map to their names; 0 and anything above 4 print "off", so mode 7 shows as "off".
  return mode >= 1 && mode <= 4 ? kModeNames[mode] : "off";
}

int corvane_execution_optimized_allowed(uint32_t mode) { return mode != kExecutionOff; }
// Only off and verify publish the interpreter floor's results; on, force and auto publish
// optimized ones.
int corvane_execution_publishes_floor(uint32_t mode) { return mode == kExecutionOff || mode == kExecutionVerify; }
int corvane_execution_fallback_is_failure(uint32_t mode) { return mode == kExecutionForce; }

// Order of precedence: the build default, then CORVANE_EXECUTION_MODE, then CORVANE_FORCE_FLOOR
// over both. After the first call the cached mode is returned and later default_mode arguments are
// ignored.
uint32_t corvane_execution_mode(uint32_t default_mode) {
  if (s_pm.mode_resolved) return s_pm.mode;
  uint32_t mode = default_mode;
  const char *source = "build default";
  const char *v = switch_get(Switch::CORVANE_EXECUTION_MODE);
  if (v && *v) {
    static const struct {
      const char *name;
      uint32_t mode;
    } kNames[] = {{"off", 0}, {"on", 1}, {"force", 2}, {"verify", 3}, {"auto", 4}, {"lle", 0}, {"hle", 1}};
    bool matched = false;
    for (const auto &n : kNames) {
      if (strcasecmp(v, n.name) == 0) {
        mode = n.mode;
        source = "CORVANE_EXECUTION_MODE";
        matched = true;
        break;
      }
    }
    // An unrecognized value keeps the build default, and the warning names the value.
    if (!matched)
      fprintf(stderr, "[execution_mode] ignoring CORVANE_EXECUTION_MODE='%s' (expected off|on|force|verify|auto)\n", v);
  }
  const char *floor = switch_get(Switch::CORVANE_FORCE_FLOOR);
  // Any non-empty value that does not start with '0' forces off, so "1" or "yes" force it while
  // "0" or "00" leave the mode alone.
  if (floor && *floor && floor[0] != '0') {
    mode = kExecutionOff;
    source = "CORVANE_FORCE_FLOOR";
  }
  fprintf(stderr,
          "[execution_mode] policy=%s (default %s, from %s) \xe2\x80\x94 optimized=%s publishes=%s registered=%u\n",
          corvane_execution_mode_name(mode), corvane_execution_mode_name(default_mode), source,
          mode != kExecutionOff ? "allowed" : "blocked", corvane_execution_publishes_floor(mode) ? "floor" : "optimized",
          s_pm.optimization_count);
  if (s_pm.optimization_count) {
    // Only the stored names are listed, even when more were registered than there are slots.
    uint32_t kept = s_pm.optimization_count < kExecutionOptimizationSlots ? s_pm.optimization_count
                                                                          : (uint32_t)kExecutionOptimizationSlots;
    for (uint32_t i = 0; i < kept; i++) fprintf(stderr, "[execution_mode]   optimization[%u]=%s\n", i, s_pm.optimizations[i]);
  } else {
    fprintf(stderr,
            "[execution_mode] no optimized replacements are registered in this build \xe2\x80\x94 every policy runs "
            "the faithful floor.\n");
  }
  s_pm.mode = mode;
  s_pm.mode_resolved = true;
  return mode;
}

void corvane_execution_register_optimization(const char *name) {
  if (!name || !name[0]) return;
  // Names past the 32 slots are counted but not stored; the pointer is kept as given, so the
  // string must stay alive.
  if (s_pm.optimization_count < kExecutionOptimizationSlots) s_pm.optimizations[s_pm.optimization_count] = name;
  s_pm.optimization_count++;
  fprintf(stderr, "[execution_mode] registered optimization: %s\n", name);
}

uint32_t corvane_execution_optimization_count(void) { return s_pm.optimization_count; }

uint32_t corvane_execution_note_fallback(const char *name) {
  // Logs the first 8 fallbacks and then every 256th (256, 512, ...), while still counting every
  // one.
  uint32_t total = ++s_pm.fallbacks;
  if (total <= 8 || total % 256 == 0)
    fprintf(stderr, "[execution_mode] FALLBACK to floor: %s (total %u)\n", name ? name : "(unnamed)", total);
  return total;
}

uint32_t corvane_execution_fallback_count(void) { return s_pm.fallbacks; }

void program_module_reset_for_tests(void) {
  // Clearing mode_resolved makes the next corvane_execution_mode call read the switches again.
  s_pm = ProgramModuleState{};
  cpu_select_program(nullptr, 0, nullptr, 0);
}
