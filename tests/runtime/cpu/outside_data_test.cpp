// Tests that read outside reference data must not pass quietly without it in
// CI: there a missing folder is a failure, elsewhere a skip.
#include "support/outside_data.h"

#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <string>

namespace {

void check_missing_vectors() { OUTSIDE_DATA_MISSING("vectors not found under /nonexistent"); }

// Sets CI for one scope and puts the earlier value back.
struct CiVariable {
  bool had;
  std::string old;
  explicit CiVariable(const char *value) {
    const char *v = getenv("CI");
    had = v != nullptr;
    if (had) old = v;
    if (value) setenv("CI", value, 1);
    else unsetenv("CI");
  }
  ~CiVariable() {
    if (had) setenv("CI", old.c_str(), 1);
    else unsetenv("CI");
  }
};

TEST(OutsideData, MissingDataFailsWhenCiIsSet) {
  for (const char *value : {"true", "1", ""}) {
    CiVariable ci(value);
    EXPECT_TRUE(outside_data_required()) << "CI='" << value << "'";
    EXPECT_FATAL_FAILURE(check_missing_vectors(), "vectors not found under /nonexistent (CI is set");
  }
  CiVariable none(nullptr);
  EXPECT_FALSE(outside_data_required());
}

}  // namespace
