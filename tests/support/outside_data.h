// Outside reference data (CORVANE_TESTDATA_DIR) is read in place, never
// copied into the tree. A developer's machine may lack it, and then the tests
// that need it skip; CI always has it, so there a missing folder fails the
// test instead of passing quietly without it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

// CI runs set the environment variable CI (to anything, even empty).
inline bool outside_data_required() { return getenv("CI") != nullptr; }

// Ends the current test: a failure under CI, a skip elsewhere. `why` names
// what was missing and where it was looked for.
#define OUTSIDE_DATA_MISSING(why)                                                        \
  do {                                                                                   \
    if (outside_data_required()) {                                                       \
      GTEST_FAIL() << why << " (CI is set, so outside test data must be present)";       \
    } else {                                                                             \
      GTEST_SKIP() << why;                                                               \
    }                                                                                    \
  } while (0)
