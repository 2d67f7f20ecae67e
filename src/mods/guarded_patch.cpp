/*
 * Replaces a short run of bytes in memory and puts it back, each step only after comparing the
 * target with the bytes that step expects to find there. The single-patch calls (init, apply,
 * revert, verify) keep each record's applied and suspended flags, counters and last status. A
 * fixed registry of caller-owned patches lets every registered patch be taken out and put back
 * together, with nesting counted by a shared depth. Suspended patches keep `applied` set, so only
 * the outermost resume finds and reinstalls them.
 */
#include "mods/guarded_patch.h"

#include <cstring>

// [SECTION] Registry

struct GuardedPatchRegistry {
  // Unordered: unregister moves the last entry into the freed slot.
  GuardedPatch *entries[kGuardedPatchRegistrySize]{};
  unsigned count{};
  // Count of unmatched suspend_all calls; only the 0 to 1 and 1 to 0 steps touch memory.
  uint32_t suspend_depth{};
};
static constinit GuardedPatchRegistry s_registry;

// [SECTION] One patch

static bool patch_valid(const GuardedPatch *p) {
  // Checks only the record's shape, not its flags, so it holds for suspended and mismatched
  // patches alike.
  return p && p->target && p->length >= 1 && p->length <= kGuardedPatchMaxLength;
}

// A suspended patch counts as not in force, so apply, revert and verify treat it as if its
// expected bytes were in place.
static bool in_force(const GuardedPatch *p) { return p->applied == 1 && p->suspended == 0; }

static bool target_holds(const GuardedPatch *p, const uint8_t *bytes) {
  return memcmp(p->target, bytes, p->length) == 0;
}

// Returns the status so callers can record and return it in one statement.
static int set_status(GuardedPatch *p, int status) {
  p->status = status;
  return status;
}

// Takes a patch in force out. The target is only written back while it still
// holds the replacement: anything else there was written by the game after
// the patch and must survive. A mismatch leaves the patch not applied, so a
// later resume does not try it again.
static int take_out(GuardedPatch *p, bool suspend) {
  if (!target_holds(p, p->replacement)) {
    p->mismatch_count++;
    p->applied = 0;
    p->suspended = 0;
    return set_status(p, GUARDED_PATCH_PATCH_MISMATCH);
  }
  memcpy(p->target, p->expected, p->length);
  // A suspension keeps `applied` at 1 so resume_all can tell it apart from a patch reverted
  // outright.
  if (suspend) {
    p->suspended = 1;
  } else {
    p->applied = 0;
    p->suspended = 0;
  }
  return set_status(p, GUARDED_PATCH_OK);
}

int guarded_patch_init(GuardedPatch *patch, const char *name, uint8_t *target, uint64_t length,
                       const uint8_t *expected, const uint8_t *replacement) {
  if (!patch) return GUARDED_PATCH_INVALID;
  // Zeroing comes before validation, so even a rejected call leaves counters and flags at 0 and
  // status INVALID.
  memset(patch, 0, sizeof *patch);
  if (!target || !expected || !replacement || length < 1 || length > kGuardedPatchMaxLength)
    return set_status(patch, GUARDED_PATCH_INVALID);
  // Only the pointer is stored; the caller's string must outlive the patch.
  patch->name = name ? name : "guarded_patch";
  patch->target = target;
  patch->length = length;
  // Both byte runs are copied, so the caller's buffers may be freed once init returns.
  memcpy(patch->expected, expected, length);
  memcpy(patch->replacement, replacement, length);
  return set_status(patch, GUARDED_PATCH_OK);
}

int guarded_patch_apply(GuardedPatch *patch) {
  if (!patch_valid(patch)) return GUARDED_PATCH_INVALID;
  if (in_force(patch)) return set_status(patch, GUARDED_PATCH_ALREADY_APPLIED);
  // On a mismatch the target is left untouched and the flags stay as they were.
  if (!target_holds(patch, patch->expected)) {
    patch->mismatch_count++;
    return set_status(patch, GUARDED_PATCH_EXPECTED_MISMATCH);
  }
  // Applying a suspended patch also lands here, since its target holds the expected bytes; it
  // comes back in early and resume_all then skips it.
  memcpy(patch->target, patch->replacement, patch->length);
  patch->applied = 1;
  patch->suspended = 0;
  patch->apply_count++;
  return set_status(patch, GUARDED_PATCH_OK);
}

int guarded_patch_revert(GuardedPatch *patch) {
  if (!patch_valid(patch)) return GUARDED_PATCH_INVALID;
  // A suspended patch gives NOT_APPLIED and stays suspended, so the outermost resume will still
  // put it back.
  if (!in_force(patch)) return set_status(patch, GUARDED_PATCH_NOT_APPLIED);
  return take_out(patch, false);
}

int guarded_patch_verify(GuardedPatch *patch) {
  if (!patch_valid(patch)) return GUARDED_PATCH_INVALID;
  bool force = in_force(patch);
  // Compares against whichever bytes should be present in the current state and changes no flags,
  // only the status and the mismatch count.
  if (target_holds(patch, force ? patch->replacement : patch->expected))
    return set_status(patch, GUARDED_PATCH_OK);
  patch->mismatch_count++;
  return set_status(patch, force ? GUARDED_PATCH_PATCH_MISMATCH : GUARDED_PATCH_EXPECTED_MISMATCH);
}

// [SECTION] Registered patches together

static int registry_index(const GuardedPatch *p) {
  for (unsigned i = 0; i < s_registry.count; i++)
    if (s_registry.entries[i] == p) return (int)i;
  return -1;
}

int guarded_patch_register(GuardedPatch *patch) {
  if (!patch_valid(patch)) return GUARDED_PATCH_INVALID;
  // Registering the same patch twice is accepted and keeps one entry.
  if (registry_index(patch) >= 0) return GUARDED_PATCH_OK;
  if (s_registry.count >= kGuardedPatchRegistrySize) return GUARDED_PATCH_REGISTRY_FULL;
  s_registry.entries[s_registry.count++] = patch;
  return GUARDED_PATCH_OK;
}

unsigned guarded_patch_unregister(GuardedPatch *patch) {
  int i = registry_index(patch);
  if (i < 0) return s_registry.count;
  // Swap with the last entry: for entries [A, B, C], removing A leaves [C, B].
  s_registry.entries[i] = s_registry.entries[--s_registry.count];
  s_registry.entries[s_registry.count] = nullptr;
  return s_registry.count;
}

void guarded_patch_suspend_all(void) {
  // Post-increment: only a call that finds depth 0 takes patches out, and nested calls just count.
  if (s_registry.suspend_depth++ != 0) return;
  for (unsigned i = 0; i < s_registry.count; i++) {
    GuardedPatch *p = s_registry.entries[i];
    if (in_force(p)) take_out(p, true);
  }
}

void guarded_patch_resume_all(void) {
  // A resume with no suspend outstanding is ignored rather than underflowing the depth.
  if (s_registry.suspend_depth == 0 || --s_registry.suspend_depth != 0) return;
  for (unsigned i = 0; i < s_registry.count; i++) {
    GuardedPatch *p = s_registry.entries[i];
    if (!(p->applied == 1 && p->suspended == 1)) continue;
    // The game may have rewritten the bytes while the patch was out; if so, the patch is dropped
    // rather than written over them.
    if (target_holds(p, p->expected)) {
      memcpy(p->target, p->replacement, p->length);
      p->suspended = 0;
      set_status(p, GUARDED_PATCH_OK);
    } else {
      p->mismatch_count++;
      p->applied = 0;
      p->suspended = 0;
      set_status(p, GUARDED_PATCH_EXPECTED_MISMATCH);
    }
  }
}

void guarded_patch_revert_all(void) {
  for (unsigned i = 0; i < s_registry.count; i++) {
    GuardedPatch *p = s_registry.entries[i];
    if (in_force(p)) take_out(p, false);
    // A suspended patch already holds its expected bytes.
    p->applied = 0;
    p->suspended = 0;
  }
  // Resetting the depth makes any resume still pending a no-op.
  s_registry.suspend_depth = 0;
}

unsigned guarded_patch_registered_count(void) { return s_registry.count; }

GuardedPatch *guarded_patch_registered_at(unsigned index) {
  return index < s_registry.count ? s_registry.entries[index] : nullptr;
}

const char *guarded_patch_status_name(unsigned status) {
  static const char *const kNames[] = {"ok",           "already-applied",   "not-applied",
                                       "expected-mismatch", "patch-mismatch", "invalid",
                                       "registry-full"};
  // Indexed by the enum value, e.g. 4 gives "patch-mismatch"; any value past the table gives
  // "unknown".
  return status < sizeof kNames / sizeof kNames[0] ? kNames[status] : "unknown";
}
