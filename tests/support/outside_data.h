// Outside reference data (CORVANE_TESTDATA_DIR) is read in place, never
// copied into the tree. A developer's machine may lack it, and then the tests
// that need it skip; CI always has it, so there a missing folder fails the
// test instead of passing quietly without it.
//
// The same holds for what the build and scripts/setup always provide: the
// assembled test cartridges, the headless runner, and the tools the tests
// drive (Xvfb, python3, zip, xdotool, ...). A half-built tree on a
// developer's machine skips; under CI a missing one is a failure.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

// CI runs set the environment variable CI (to anything, even empty).
inline bool outside_data_required() { return getenv("CI") != nullptr; }

// Ends the current test: a failure under CI, a skip elsewhere. `why` names
// what was missing and where it was looked for; `ci_note` says why CI must
// have it.
#define TEST_NEEDS_MISSING_(why, ci_note)            \
  do {                                               \
    if (outside_data_required()) {                   \
      GTEST_FAIL() << why << " (" << ci_note << ")"; \
    } else {                                         \
      GTEST_SKIP() << why;                           \
    }                                                \
  } while (0)

#define OUTSIDE_DATA_MISSING(why) TEST_NEEDS_MISSING_(why, "CI is set, so outside test data must be present")

// For a cartridge or program the build makes, or a tool scripts/setup
// installs.
#define PREREQUISITE_MISSING(why) \
  TEST_NEEDS_MISSING_(why, "CI is set, and the build and scripts/setup always provide it")
