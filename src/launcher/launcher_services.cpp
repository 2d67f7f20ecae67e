/*
 * Returns fixed English for the translation calls, decides which mod features and packages the
 * listing shows, and prints boot-timing marks. The listing filters read features through the
 * provider's feature_count and feature_get callbacks, passing user_data on every call. Each
 * feature struct is zeroed before it is read. Boot timing keeps one static record: the first
 * enabled check reads the switches once and, when timing is on, stamps both the first and previous
 * times, so each mark reports the gap since the last mark and since that decision.
 */
#include "launcher/launcher_services.h"

#include <cstdio>
#include <cstring>

#include "platform/platform_time.h"
#include "platform/switches.h"

const char *launcher_i18n_language(void) { return "en"; }

const char *launcher_i18n_text(const char *text) { return text ? text : ""; }

// [SECTION] Mod listing filters

static bool HasFeatureOps(const RecompLauncherCModProvider *p) { return p->feature_count && p->feature_get; }

// Concealed only when the feature is marked hidden and the provider hides marked features; a null
// provider or feature gives false.
bool launcher_mod_feature_concealed(const RecompLauncherCModProvider *provider, const RecompLauncherCModFeature *feature) {
  return provider && feature && feature->hidden && provider->hide_marked_features;
}

bool launcher_mod_feature_listed(const RecompLauncherCModProvider *provider, const RecompLauncherCModFeature *feature) {
  if (!feature)
    return false;
  if (!feature->hidden)
    return true;
  if (provider && provider->hide_marked_features)
    return false;
  // A hidden feature under a provider that does not hide marked features stays listed only while
  // it is enabled.
  return feature->enabled != 0;
}

bool launcher_mod_package_listed(const RecompLauncherCModProvider *provider, const char *package_id) {
  // Without a provider, a package id, both feature callbacks or the hiding option, every package
  // counts as listed.
  if (!provider || !package_id || !HasFeatureOps(provider) || !provider->hide_marked_features)
    return true;
  bool matched = false;
  int count = provider->feature_count(provider->user_data);
  for (int i = 0; i < count; i++) {
    RecompLauncherCModFeature feature;
    memset(&feature, 0, sizeof(feature));
    // A feature that fails to read is skipped and cannot decide the outcome.
    if (!provider->feature_get(provider->user_data, i, &feature))
      continue;
    if (strcmp(feature.package_id, package_id) != 0)
      continue;
    if (!feature.hidden)
      return true;
    matched = true;
  }
  // The package is dropped only when it matched at least one feature and every matched feature is
  // hidden; a package with no features at all stays listed.
  return !matched;
}

int launcher_mod_listed_feature_count(const RecompLauncherCModProvider *provider) {
  if (!provider || !HasFeatureOps(provider))
    return 0;
  int listed = 0;
  int count = provider->feature_count(provider->user_data);
  for (int i = 0; i < count; i++) {
    RecompLauncherCModFeature feature;
    memset(&feature, 0, sizeof(feature));
    if (provider->feature_get(provider->user_data, i, &feature) && launcher_mod_feature_listed(provider, &feature))
      listed++;
  }
  return listed;
}

// [SECTION] Boot timing

namespace {

struct BootTiming {
  int state;  // 0 not decided, 1 off, 2 on
  uint64_t first_ns, previous_ns;
};
BootTiming s_boot;

void Decide() {
  const char *value = switch_get(Switch::PSX_LAUNCHER_BOOT_TIMING);
  if (!value || !value[0])
    value = switch_get(Switch::VYX_BOOT_TIMING);
  bool on = value && value[0] && value[0] != '0';
  // After this the state is 1 or 2, so later calls skip the switch lookup until the reset for
  // tests zeroes it.
  s_boot.state = on ? 2 : 1;
  if (on)
    s_boot.first_ns = s_boot.previous_ns = platform_monotonic_ns();
}

}  // namespace

bool launcher_boot_timing_enabled(void) {
  if (!s_boot.state)
    Decide();
  return s_boot.state == 2;
}

void launcher_boot_timing_mark(const char *name) {
  if (!launcher_boot_timing_enabled())
    return;
  uint64_t now = platform_monotonic_ns();
  fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", (double)(now - s_boot.previous_ns) / 1e6,
          (double)(now - s_boot.first_ns) / 1e6, name && name[0] ? name : "?");
  s_boot.previous_ns = now;
  fflush(stderr);
}

void launcher_boot_timing_reset_for_tests(void) { s_boot = BootTiming{}; }
