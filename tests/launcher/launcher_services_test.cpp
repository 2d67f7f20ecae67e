/*
 * Tests three launcher services: the boot-timing switch read from two environment variables, the
 * built-in English translation, and the filters that decide which mod packages and features are
 * listed. Env sets each variable only for the length of one case, so cases cannot leak into each
 * other. The mod checks run against a fixed four-entry provider fed through function pointers.
 */
#include "launcher/launcher_services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets or unsets one environment variable for its own scope, and on destruction restores the
// earlier value or unsets it again; a null value unsets.
struct Env {
  std::string name;
  bool had;
  std::string old;
  Env(const char *n, const char *value) : name(n) {
    const char *v = getenv(n);
    had = v != nullptr;
    if (v) old = v;
    if (value) setenv(n, value, 1);
    else unsetenv(n);
  }
  ~Env() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

TEST(LauncherServices, BootTimingSwitches) {
  // In these cases a non-empty PSX value decides on its own ("0" off, "1" on), while an empty or
  // unset one leaves the choice to VYX_BOOT_TIMING.
  struct Case {
    const char *psx, *vyx;
    bool on;
  } cases[] = {
      {"", "1", true}, {"0", "1", false}, {nullptr, "1", true}, {nullptr, nullptr, false},
      {"1", "0", true}, {"", "0", false}, {nullptr, "", false},
  };
  for (const Case &c : cases) {
    Env a("PSX_LAUNCHER_BOOT_TIMING", c.psx), b("VYX_BOOT_TIMING", c.vyx);
    // Resetting before each query keeps one case's result from carrying into the next.
    launcher_boot_timing_reset_for_tests();
    EXPECT_EQ(launcher_boot_timing_enabled(), c.on) << (c.psx ? c.psx : "unset") << " " << (c.vyx ? c.vyx : "unset");
  }
  // The first mark prints times close to zero.
  Env a("PSX_LAUNCHER_BOOT_TIMING", "1");
  launcher_boot_timing_reset_for_tests();
  testing::internal::CaptureStderr();
  launcher_boot_timing_mark(nullptr);
  std::string line = testing::internal::GetCapturedStderr();
  double since = -1, total = -1;
  char name[32] = "";
  // The name field is read with %31s so it fits name[32]; a null mark name is printed as "?".
  ASSERT_EQ(sscanf(line.c_str(), "[boot-timing] +%lf ms  total %lf ms  %31s", &since, &total, name), 3) << line;
  EXPECT_LT(since, 5.0);
  EXPECT_LT(total, 5.0);
  EXPECT_STREQ(name, "?");
  launcher_boot_timing_reset_for_tests();
}

TEST(LauncherServices, Translation) {
  EXPECT_STREQ(launcher_i18n_language(), "en");
  EXPECT_STREQ(launcher_i18n_text("Play"), "Play");
  EXPECT_STREQ(launcher_i18n_text(nullptr), "");
}

// A fake provider: package "all-hidden" has two marked features, "mixed"
// one marked and one plain.
struct FakeFeature {
  const char *package;
  int hidden, enabled;
};
// "all-hidden" has two marked features, one of them enabled; "mixed" has one marked feature and
// one plain one.
const FakeFeature kFeatures[] = {{"all-hidden", 1, 1}, {"mixed", 1, 0}, {"all-hidden", 1, 0}, {"mixed", 0, 0}};

int FeatureCount(void *) { return 4; }
int FeatureGet(void *, int index, RecompLauncherCModFeature *out) {
  strcpy(out->package_id, kFeatures[index].package);
  out->hidden = kFeatures[index].hidden;
  out->enabled = kFeatures[index].enabled;
  return 1;
}

TEST(LauncherServices, ModListingFilters) {
  RecompLauncherCModProvider p{};
  p.feature_count = FeatureCount;
  p.feature_get = FeatureGet;
  p.hide_marked_features = 1;
  // With hiding on, "all-hidden" drops out because every feature in it is marked; a package the
  // provider does not know stays listed.
  EXPECT_FALSE(launcher_mod_package_listed(&p, "all-hidden"));
  EXPECT_TRUE(launcher_mod_package_listed(&p, "mixed"));
  EXPECT_TRUE(launcher_mod_package_listed(&p, "unknown"));
  // Only the plain feature of "mixed" counts while marked features are hidden.
  EXPECT_EQ(launcher_mod_listed_feature_count(&p), 1);
  p.hide_marked_features = 0;
  EXPECT_TRUE(launcher_mod_package_listed(&p, "all-hidden"));
  EXPECT_EQ(launcher_mod_listed_feature_count(&p), 2);  // the plain one and the enabled marked one

  RecompLauncherCModFeature f{};
  f.hidden = 1;
  f.enabled = 0;
  EXPECT_FALSE(launcher_mod_feature_listed(&p, &f));  // marked and disabled: never
  f.enabled = 1;
  EXPECT_TRUE(launcher_mod_feature_listed(&p, &f));
  EXPECT_FALSE(launcher_mod_feature_concealed(&p, &f));
  p.hide_marked_features = 1;
  EXPECT_FALSE(launcher_mod_feature_listed(&p, &f));
  EXPECT_TRUE(launcher_mod_feature_concealed(&p, &f));
  // A null provider conceals nothing, lists any package and counts zero features.
  EXPECT_FALSE(launcher_mod_feature_concealed(nullptr, &f));
  EXPECT_FALSE(launcher_mod_feature_listed(&p, nullptr));
  EXPECT_TRUE(launcher_mod_package_listed(nullptr, "x"));
  EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
  RecompLauncherCModProvider empty{};
  empty.hide_marked_features = 1;
  // A provider with no callbacks lists any package, even with hiding on.
  EXPECT_TRUE(launcher_mod_package_listed(&empty, "x"));
}

}  // namespace
