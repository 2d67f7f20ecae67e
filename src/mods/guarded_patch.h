// Guarded byte patches: a short run of bytes replaced only while memory still
// holds what the patch was written against, and put back only while memory
// still holds the replacement. A small registry lets mod code take every
// registered patch out and back in together. No locks, no allocation: one
// thread at a time.
#pragma once
#include <cstdint>

extern "C" {

constexpr uint64_t kGuardedPatchMaxLength = 256;
constexpr unsigned kGuardedPatchRegistrySize = 64;

enum GuardedPatchStatus : int32_t {
  GUARDED_PATCH_OK = 0,
  GUARDED_PATCH_ALREADY_APPLIED = 1,
  GUARDED_PATCH_NOT_APPLIED = 2,
  GUARDED_PATCH_EXPECTED_MISMATCH = 3,
  GUARDED_PATCH_PATCH_MISMATCH = 4,
  GUARDED_PATCH_INVALID = 5,
  GUARDED_PATCH_REGISTRY_FULL = 6,
};

// Owned by the caller; must stay in place while registered.
struct GuardedPatch {
  const char *name;  // not copied
  uint8_t *target;
  uint64_t length;  // 1..256
  uint8_t expected[kGuardedPatchMaxLength];
  uint8_t replacement[kGuardedPatchMaxLength];
  int32_t applied;    // replacement in force or suspended
  int32_t suspended;  // applied but temporarily taken out
  uint32_t apply_count;
  uint32_t mismatch_count;
  int32_t status;  // of the last operation
};

int guarded_patch_init(GuardedPatch *patch, const char *name, uint8_t *target, uint64_t length,
                       const uint8_t *expected, const uint8_t *replacement);
int guarded_patch_apply(GuardedPatch *patch);
// Puts `expected` back only while the target still holds the replacement;
// otherwise leaves the target alone (what the game wrote since stays) and
// gives 4 with the patch marked not applied.
int guarded_patch_revert(GuardedPatch *patch);
int guarded_patch_verify(GuardedPatch *patch);

int guarded_patch_register(GuardedPatch *patch);
unsigned guarded_patch_unregister(GuardedPatch *patch);  // the count afterwards
// Nested: only the outermost suspend takes the patches out and only the
// matching outermost resume puts them back.
void guarded_patch_suspend_all(void);
void guarded_patch_resume_all(void);
void guarded_patch_revert_all(void);
unsigned guarded_patch_registered_count(void);
GuardedPatch *guarded_patch_registered_at(unsigned index);
const char *guarded_patch_status_name(unsigned status);

}  // extern "C"
