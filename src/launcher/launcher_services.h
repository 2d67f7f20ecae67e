// Small services the launcher screens and window call throughout: text
// translation (English only in this edition), the mod listing filters and
// the boot-timing marks.
#pragma once
#include "title/launcher_records.h"

const char *launcher_i18n_language(void);
// The text itself; an empty text for null.
const char *launcher_i18n_text(const char *text);

bool launcher_mod_feature_concealed(const RecompLauncherCModProvider *provider, const RecompLauncherCModFeature *feature);
bool launcher_mod_feature_listed(const RecompLauncherCModProvider *provider, const RecompLauncherCModFeature *feature);
bool launcher_mod_package_listed(const RecompLauncherCModProvider *provider, const char *package_id);
int launcher_mod_listed_feature_count(const RecompLauncherCModProvider *provider);

// Prints "[boot-timing] +%7.1f ms  total %7.1f ms  <name>" on standard error
// when PSX_LAUNCHER_BOOT_TIMING (or, unset or empty, VYX_BOOT_TIMING) starts
// with anything but "0". Decided on the first call.
void launcher_boot_timing_mark(const char *name);
bool launcher_boot_timing_enabled(void);
// Forgets the decision (tests only).
void launcher_boot_timing_reset_for_tests(void);
