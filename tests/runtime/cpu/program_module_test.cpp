// Program modules (registration, image check, selection) and the execution
// mode policy with its switches, optimisation names and fallback notes.
#include "runtime/cpu/program_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "runtime/cpu/cpu_dispatch.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/hashes.h"

namespace {

// Empties the module registry on entry and exit, and unsets both mode switches on exit, so each
// case's environment and registrations do not leak into the next; the execution tests below also
// rely on this reset dropping the cached mode, since each case resolves afresh.
struct ResetModules {
  ResetModules() { program_module_reset_for_tests(); }
  ~ResetModules() {
    program_module_reset_for_tests();
    unsetenv("CORVANE_EXECUTION_MODE");
    unsetenv("CORVANE_FORCE_FLOOR");
  }
};

// Counts overlapping matches because the search restarts one character past each hit, so "aaa"
// holds "aa" twice.
size_t count_of(const std::string &text, const std::string &needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

// The registry holds sixteen modules; each refusal returns 0 and logs a reason, and the registry
// keeps pointers to the caller's modules rather than copies.
TEST(ProgramModule, RegistryRefusesMissingIdsDuplicatesAndASeventeenth) {
  ResetModules reset;
  // Static storage keeps these modules and their id strings alive for as long as the registry may
  // still point at them.
  static ProgramModule modules[17];
  static char ids[17][8];
  for (int i = 0; i < 17; i++) {
    snprintf(ids[i], sizeof ids[i], "m%d", i);
    modules[i] = ProgramModule{};
    modules[i].id = ids[i];
  }
  ProgramModule unnamed{};
  ProgramModule empty{};
  empty.id = "";
  ProgramModule twin{};
  twin.id = "m0";

  testing::internal::CaptureStderr();
  // A null pointer, a module with no id and one with an empty id are all refused with the same
  // message, hence the count of three below.
  EXPECT_EQ(snes_program_module_register(nullptr), 0);
  EXPECT_EQ(snes_program_module_register(&unnamed), 0);
  EXPECT_EQ(snes_program_module_register(&empty), 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(snes_program_module_register(&modules[i]), 1);
  EXPECT_EQ(snes_program_module_register(&twin), 0);  // duplicate is named before the full registry
  EXPECT_EQ(snes_program_module_register(&modules[16]), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "[program-module] refusing a module with no id\n"), 3u);
  EXPECT_NE(err.find("[program-module] duplicate module id 'm0' -- two generated trees claim the same identity; the "
                     "second is ignored\n"),
            std::string::npos);
  // m16 is the first unique id offered after sixteen have been taken, so it gets the full-registry
  // message instead of the duplicate one.
  EXPECT_NE(err.find("[program-module] registry full (16); module 'm16' dropped\n"), std::string::npos);
  EXPECT_EQ(snes_program_module_count(), 16u);
  EXPECT_EQ(snes_program_module_find("m0"), &modules[0]);
  EXPECT_EQ(snes_program_module_find("m16"), nullptr);
  EXPECT_EQ(snes_program_module_find(nullptr), nullptr);
  // Indexes past the last registered slot return null; valid slots return the stored pointer
  // itself.
  EXPECT_EQ(snes_program_module_at(15), &modules[15]);
  EXPECT_EQ(snes_program_module_at(16), nullptr);
}

// Needs no reset because nothing is registered; a module matches only when its digest equals
// SHA-256 of the bytes and its rom_size is either 0 (any length) or the exact length.
TEST(ProgramModule, ImageCheckBySizeAndDigest) {
  std::vector<uint8_t> image(3000);
  for (size_t i = 0; i < image.size(); i++) image[i] = (uint8_t)(i * 7);
  ProgramModule any_size{};
  any_size.id = "main";
  sha256_compute(image.data(), image.size(), any_size.rom_sha256);
  ProgramModule sized = any_size;
  sized.rom_size = 3000;
  ProgramModule wrong_size = any_size;
  wrong_size.rom_size = 4096;
  std::vector<uint8_t> changed = image;
  // Flipping one bit of one byte keeps the length at 3000 but changes the digest, so only the
  // digest can reject it.
  changed[1234] ^= 1;
  struct Case {
    const char *name;
    const ProgramModule *module;
    const std::vector<uint8_t> *bytes;
    size_t size;
    int matches;
  };
  const Case cases[] = {
      {"size 0 accepts any size", &any_size, &image, image.size(), 1},
      {"exact size", &sized, &image, image.size(), 1},
      {"size differs", &wrong_size, &image, image.size(), 0},
      {"one byte changed", &sized, &changed, changed.size(), 0},
      {"null module", nullptr, &image, image.size(), 0},
      {"no bytes", &any_size, nullptr, 10, 0},
      {"size 0", &any_size, &image, 0, 0},
  };
  // Passing size 0 is refused even for the any-size module, so an empty image never matches.
  for (const Case &c : cases)
    EXPECT_EQ(snes_program_module_rom_matches(c.module, c.bytes ? c.bytes->data() : nullptr, c.size), c.matches)
        << c.name;
}

// The body is never run here; selection and lookup only need an entry to exist at $01:8000.
uint32_t Body(CpuState *) { return 0; }

TEST(ProgramModule, SelectionInstallsTablesAndNullGoesBackToTheBuiltInOnes) {
  ResetModules reset;
  static const DispatchEntry entries[] = {{0x018000, {Body, Body, Body, Body}, 0}};
  ProgramModule m{};
  m.id = "main";
  m.entries = entries;
  m.entry_count = 1;
  ASSERT_EQ(snes_program_module_register(&m), 1);
  // Selecting installs the module's dispatch entries, so the lookup for $01:8000 now finds one.
  snes_program_module_select(&m);
  EXPECT_EQ(snes_program_module_active(), &m);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x018000), 1);
  snes_program_module_select(nullptr);
  EXPECT_EQ(snes_program_module_active(), nullptr);
  // The build's own tables are the empty forms in the setup edition.
  EXPECT_EQ(g_dispatch_table_count, 0u);
  // With no entries, slot 0 still carries the all-ones pc as an end marker.
  EXPECT_EQ(g_dispatch_table[0].pc, 0xFFFFFFFFu);
  EXPECT_EQ(cpu_dispatch_has_entry(&g_cpu, 0x018000), 0);
}

// Mode numbers run off=0, on=1, force=2, verify=3, auto=4; names match in any case, "LLE" resolves
// like off and "hle" like on, an unknown value falls back to the build default with a warning, and
// an empty string counts as unset.
TEST(ExecutionMode, SwitchesResolveOnceInOrder) {
  struct Case {
    const char *mode;   // null: unset
    const char *floor;  // null: unset
    uint32_t default_mode;
    uint32_t expected;
    const char *source;
    bool ignoring_line;
  };
  static const Case cases[] = {
      {nullptr, nullptr, 1, 1, "from build default", false},
      {"Verify", nullptr, 1, 3, "from CORVANE_EXECUTION_MODE", false},
      {"verify2", nullptr, 4, 4, "from build default", true},
      {"LLE", nullptr, 1, 0, "from CORVANE_EXECUTION_MODE", false},
      {"hle", nullptr, 0, 1, "from CORVANE_EXECUTION_MODE", false},
      {"force", "0", 1, 2, "from CORVANE_EXECUTION_MODE", false},
      {"force", "1", 1, 0, "from CORVANE_FORCE_FLOOR", false},
      {"", "", 2, 2, "from build default", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mode ? c.mode : "(unset)") + " / " + (c.floor ? c.floor : "(unset)"));
    ResetModules reset;
    if (c.mode) setenv("CORVANE_EXECUTION_MODE", c.mode, 1);
    if (c.floor) setenv("CORVANE_FORCE_FLOOR", c.floor, 1);
    testing::internal::CaptureStderr();
    uint32_t mode = corvane_execution_mode(c.default_mode);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mode, c.expected);
    EXPECT_NE(err.find(c.source), std::string::npos) << err;
    EXPECT_EQ(err.find("[execution_mode] ignoring CORVANE_EXECUTION_MODE='verify2' (expected "
                       "off|on|force|verify|auto)\n") != std::string::npos,
              c.ignoring_line);
    // The second default is chosen so it always differs from the first result: 4 when the result
    // is 0, otherwise 0.
    EXPECT_EQ(corvane_execution_mode(c.expected == 0 ? 4 : 0), c.expected);  // cached: the argument is ignored
  }
}

// Null and empty names are dropped, which is why two registrations are counted, not four.
TEST(ExecutionMode, PolicyLineListsRegisteredOptimizations) {
  ResetModules reset;
  testing::internal::CaptureStderr();
  corvane_execution_register_optimization(nullptr);
  corvane_execution_register_optimization("");
  corvane_execution_register_optimization("fast_memcpy");
  corvane_execution_register_optimization("fast_divide");
  uint32_t mode = corvane_execution_mode(3);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(mode, 3u);
  EXPECT_EQ(corvane_execution_optimization_count(), 2u);
  EXPECT_NE(err.find("[execution_mode] registered optimization: fast_memcpy\n"), std::string::npos);
  // Verify (3) both allows optimized code and publishes the floor, as the predicates test below
  // also shows.
  EXPECT_NE(err.find("[execution_mode] policy=verify (default verify, from build default) \xe2\x80\x94 "
                     "optimized=allowed publishes=floor registered=2\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[execution_mode]   optimization[0]=fast_memcpy\n[execution_mode]   optimization[1]=fast_divide\n"),
            std::string::npos);

  // After the reset the cached mode and the registered names are gone, so off (0) reports blocked
  // with zero registered and adds the note that every policy runs the floor.
  program_module_reset_for_tests();
  testing::internal::CaptureStderr();
  corvane_execution_mode(0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("optimized=blocked publishes=floor registered=0\n[execution_mode] no optimized replacements are "
                     "registered in this build \xe2\x80\x94 every policy runs the faithful floor.\n"),
            std::string::npos)
      << err;
}

TEST(ExecutionMode, PredicatesAndNames) {
  struct Case {
    uint32_t mode;
    const char *name;
    int allowed, floor, failure;
  };
  // Only force treats a fallback as a failure; out-of-range mode 7 is named "off" yet its
  // predicates give the same answers as on and auto.
  static const Case cases[] = {
      {0, "off", 0, 1, 0}, {1, "on", 1, 0, 0},   {2, "force", 1, 0, 1},
      {3, "verify", 1, 1, 0}, {4, "auto", 1, 0, 0}, {7, "off", 1, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(corvane_execution_mode_name(c.mode), c.name) << c.mode;
    EXPECT_EQ(corvane_execution_optimized_allowed(c.mode), c.allowed) << c.mode;
    EXPECT_EQ(corvane_execution_publishes_floor(c.mode), c.floor) << c.mode;
    EXPECT_EQ(corvane_execution_fallback_is_failure(c.mode), c.failure) << c.mode;
  }
}

TEST(ExecutionMode, FallbackNotesThinOutAfterEight) {
  ResetModules reset;
  testing::internal::CaptureStderr();
  // The first note has no name and is printed as "(unnamed)"; later unprinted notes still add to
  // the total, which ends at 512.
  for (int i = 1; i <= 512; i++) corvane_execution_note_fallback(i == 1 ? nullptr : "divide");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(corvane_execution_fallback_count(), 512u);
  EXPECT_NE(err.find("[execution_mode] FALLBACK to floor: (unnamed) (total 1)\n"), std::string::npos);
  EXPECT_EQ(count_of(err, "FALLBACK to floor"), 10u);  // 1-8, 256, 512
  EXPECT_NE(err.find("(total 8)\n"), std::string::npos);
  EXPECT_EQ(err.find("(total 9)\n"), std::string::npos);
  EXPECT_EQ(err.find("(total 255)\n"), std::string::npos);
  EXPECT_NE(err.find("(total 256)\n"), std::string::npos);
}

}  // namespace
