/*
 * Tests a guarded byte patch through a table of scripted steps. Each case starts from memory
 * "ABCD" with a record guarding bytes 1 and 2. After every step it checks the returned and stored
 * status, the memory and the applied and suspended flags, and it checks the apply and mismatch
 * counts once the case ends. Further tests cover refused init arguments, a registry capped at 64
 * entries that fills a gap by moving the last entry, and the status names. The registry is global,
 * so each test unregisters everything it added before it ends.
 */
#include "mods/guarded_patch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// kGameWrites writes the guarded bytes directly, as the game would, and does not tell the record.
// kSuspend, kResume and kRevertAll act on every registered record at once.
enum Op { kApply, kRevert, kVerify, kSuspend, kResume, kRevertAll, kGameWrites };

struct Step {
  Op op;
  const char *game_bytes;  // kGameWrites: what the game stores over the patched pair
  // For registry-wide ops there is no return value, so only the status stored in the record is
  // compared with this.
  int want_status;         // status stored in the record afterwards
  const char *want_memory;
  int want_applied, want_suspended;
};

struct Case {
  const char *name;
  std::vector<Step> steps;
  // Mismatches add up per operation. In "revert after the game wrote", the verify, the revert and
  // the second apply each find foreign bytes, giving a mismatch count of 3.
  uint32_t want_apply_count, want_mismatch_count;
};

// Memory "ABCD"; the patch guards bytes 1 and 2: expected "BC", replacement "xy".
const Case kCases[] = {
    {"apply then revert",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kVerify, nullptr, 0, "AxyD", 1, 0},
      {kRevert, nullptr, 0, "ABCD", 0, 0}, {kVerify, nullptr, 0, "ABCD", 0, 0}},
     1, 0},
    {"apply twice",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kApply, nullptr, 1, "AxyD", 1, 0}},
     1, 0},
    {"revert without apply", {{kRevert, nullptr, 2, "ABCD", 0, 0}}, 0, 0},
    {"apply over foreign bytes",
     {{kGameWrites, "QQ", 0, "AQQD", 0, 0}, {kApply, nullptr, 3, "AQQD", 0, 0},
      {kVerify, nullptr, 3, "AQQD", 0, 0}},
     0, 2},
    // The game wrote over the patch: revert keeps the game's bytes.
    {"revert after the game wrote",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kGameWrites, "xZ", 0, "AxZD", 1, 0},
      {kVerify, nullptr, 4, "AxZD", 1, 0}, {kRevert, nullptr, 4, "AxZD", 0, 0},
      {kApply, nullptr, 3, "AxZD", 0, 0}},
     1, 3},
    {"suspend nesting",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kSuspend, nullptr, 0, "ABCD", 1, 1},
      {kSuspend, nullptr, 0, "ABCD", 1, 1}, {kResume, nullptr, 0, "ABCD", 1, 1},
      {kResume, nullptr, 0, "AxyD", 1, 0}, {kResume, nullptr, 0, "AxyD", 1, 0}},
     1, 0},
    {"apply while suspended",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kSuspend, nullptr, 0, "ABCD", 1, 1},
      {kApply, nullptr, 0, "AxyD", 1, 0}, {kResume, nullptr, 0, "AxyD", 1, 0}},
     2, 0},
    {"failed resume",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kSuspend, nullptr, 0, "ABCD", 1, 1},
      {kGameWrites, "Bq", 0, "ABqD", 1, 1}, {kResume, nullptr, 3, "ABqD", 0, 0},
      {kRevert, nullptr, 2, "ABqD", 0, 0}},
     1, 1},
    {"suspend over changed bytes",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kGameWrites, "zy", 0, "AzyD", 1, 0},
      {kSuspend, nullptr, 4, "AzyD", 0, 0}, {kResume, nullptr, 4, "AzyD", 0, 0}},
     1, 1},
    {"revert all",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kRevertAll, nullptr, 0, "ABCD", 0, 0}}, 1, 0},
    {"revert all while suspended",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kSuspend, nullptr, 0, "ABCD", 1, 1},
      {kRevertAll, nullptr, 0, "ABCD", 0, 0}, {kResume, nullptr, 0, "ABCD", 0, 0},
      {kApply, nullptr, 0, "AxyD", 1, 0}},
     2, 0},
    {"revert all after the game wrote",
     {{kApply, nullptr, 0, "AxyD", 1, 0}, {kGameWrites, "ab", 0, "AabD", 1, 0},
      {kRevertAll, nullptr, 4, "AabD", 0, 0}},
     1, 1},
};

TEST(GuardedPatch, Operations) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Five bytes leave room for a terminator, so the memory compares as a C string. The patch
    // never touches index 4.
    uint8_t memory[5] = "ABCD";
    GuardedPatch p;
    ASSERT_EQ(guarded_patch_init(&p, "pair", memory + 1, 2, (const uint8_t *)"BC",
                                 (const uint8_t *)"xy"),
              0);
    // Registration is what lets suspend, resume and revert-all reach this record.
    ASSERT_EQ(guarded_patch_register(&p), 0);
    for (size_t i = 0; i < c.steps.size(); i++) {
      const Step &s = c.steps[i];
      SCOPED_TRACE(i);
      switch (s.op) {
        case kApply: EXPECT_EQ(guarded_patch_apply(&p), s.want_status); break;
        case kRevert: EXPECT_EQ(guarded_patch_revert(&p), s.want_status); break;
        case kVerify: EXPECT_EQ(guarded_patch_verify(&p), s.want_status); break;
        case kSuspend: guarded_patch_suspend_all(); break;
        case kResume: guarded_patch_resume_all(); break;
        case kRevertAll: guarded_patch_revert_all(); break;
        case kGameWrites: memcpy(memory + 1, s.game_bytes, 2); break;
      }
      // A game write leaves the record alone, so its status from the step before is not checked
      // again.
      if (s.op != kGameWrites) {
        EXPECT_EQ(p.status, s.want_status);
      }
      EXPECT_EQ(std::string((char *)memory), s.want_memory);
      EXPECT_EQ(p.applied, s.want_applied);
      EXPECT_EQ(p.suspended, s.want_suspended);
    }
    EXPECT_EQ(p.apply_count, c.want_apply_count);
    EXPECT_EQ(p.mismatch_count, c.want_mismatch_count);
    // The count left after unregistering must be 0, so the global registry is empty when the next
    // case starts.
    guarded_patch_revert_all();
    EXPECT_EQ(guarded_patch_unregister(&p), 0u);
  }
}

// Lengths 1 and 256 are accepted. A length of 0 or 257, or a null target, expected or replacement
// pointer, is refused with status 5.
TEST(GuardedPatch, InitRefusesInvalidRecords) {
  uint8_t memory[300] = {};
  uint8_t bytes[300] = {};
  struct Row {
    uint8_t *target;
    uint64_t length;
    const uint8_t *expected, *replacement;
    int want;
  };
  const Row rows[] = {
      {memory, 1, bytes, bytes, 0},      {memory, 256, bytes, bytes, 0},
      {memory, 0, bytes, bytes, 5},      {memory, 257, bytes, bytes, 5},
      {nullptr, 4, bytes, bytes, 5},     {memory, 4, nullptr, bytes, 5},
      {memory, 4, bytes, nullptr, 5},
  };
  for (const Row &r : rows) {
    GuardedPatch p;
    // Filling the record with 0xEE shows that init itself sets every checked field, rather than
    // relying on zeroed memory.
    memset(&p, 0xEE, sizeof p);
    EXPECT_EQ(guarded_patch_init(&p, nullptr, r.target, r.length, r.expected, r.replacement),
              r.want)
        << r.length;
    EXPECT_EQ(p.status, r.want);
    if (r.want == 0) {
      // A null name is given the default "guarded_patch".
      EXPECT_STREQ(p.name, "guarded_patch");
      continue;
    }
    // A refused record is cleared: every later operation calls it invalid.
    EXPECT_EQ(p.target, nullptr);
    EXPECT_EQ(p.length, 0u);
    EXPECT_EQ(p.applied, 0);
    EXPECT_EQ(guarded_patch_apply(&p), 5);
    EXPECT_EQ(guarded_patch_revert(&p), 5);
    EXPECT_EQ(guarded_patch_verify(&p), 5);
    EXPECT_EQ(guarded_patch_register(&p), 5);
  }
  EXPECT_EQ(guarded_patch_init(nullptr, "x", memory, 1, bytes, bytes), 5);
  EXPECT_EQ(guarded_patch_apply(nullptr), 5);
}

TEST(GuardedPatch, RegistryHoldsSixtyFour) {
  static uint8_t memory[65];
  static GuardedPatch patches[65];
  const uint8_t zero = 0, one = 1;
  // Each patch expects 0 and writes 1 into its own byte. So memory[0] + memory[63] is 0 when both
  // bytes are original and 2 when both are patched.
  for (int i = 0; i < 65; i++) ASSERT_EQ(guarded_patch_init(&patches[i], nullptr, memory + i, 1, &zero, &one), 0);
  for (int i = 0; i < 64; i++) ASSERT_EQ(guarded_patch_register(&patches[i]), 0);
  EXPECT_EQ(guarded_patch_register(&patches[3]), 0);  // already there: not added twice
  EXPECT_EQ(guarded_patch_registered_count(), 64u);
  // The 65th distinct record is refused with 6, and the count stays at 64.
  EXPECT_EQ(guarded_patch_register(&patches[64]), 6);
  EXPECT_STREQ(guarded_patch_status_name(6), "registry-full");
  EXPECT_EQ(guarded_patch_registered_at(63), &patches[63]);
  // An index at or past the count yields nullptr.
  EXPECT_EQ(guarded_patch_registered_at(64), nullptr);

  // Suspend and resume reach every registered patch.
  for (int i = 0; i < 64; i++) ASSERT_EQ(guarded_patch_apply(&patches[i]), 0);
  guarded_patch_suspend_all();
  EXPECT_EQ(memory[0] + memory[63], 0);
  guarded_patch_resume_all();
  EXPECT_EQ(memory[0] + memory[63], 2);
  guarded_patch_revert_all();
  EXPECT_EQ(memory[0] + memory[63], 0);

  // Unregistering moves the last entry into the gap.
  EXPECT_EQ(guarded_patch_unregister(&patches[5]), 63u);
  EXPECT_EQ(guarded_patch_registered_at(5), &patches[63]);
  // Removing a record that is not registered leaves the count unchanged.
  EXPECT_EQ(guarded_patch_unregister(&patches[5]), 63u);  // not registered: unchanged
  // The slot freed above now admits the record that was refused before.
  EXPECT_EQ(guarded_patch_register(&patches[64]), 0);
  while (guarded_patch_registered_count() > 0) guarded_patch_unregister(guarded_patch_registered_at(0));
}

// A log line tells every status apart by its name; a code no operation
// returns is "unknown".
TEST(GuardedPatch, StatusNamesTellEveryStatusApart) {
  std::vector<std::string> seen;
  // Every code from OK through REGISTRY_FULL is treated as a real status. Each name is checked
  // against all the names seen before it.
  for (unsigned s = GUARDED_PATCH_OK; s <= GUARDED_PATCH_REGISTRY_FULL; s++) {
    const std::string name = guarded_patch_status_name(s);
    EXPECT_FALSE(name.empty()) << s;
    EXPECT_NE(name, "unknown") << s;
    for (const std::string &other : seen) EXPECT_NE(name, other) << s;
    seen.push_back(name);
  }
  // Codes past the last status, up to the largest unsigned value, all map to "unknown".
  for (unsigned s : {GUARDED_PATCH_REGISTRY_FULL + 1u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    EXPECT_STREQ(guarded_patch_status_name(s), "unknown") << s;
}

}  // namespace
