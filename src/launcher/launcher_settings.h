// The settings bridge: for a Super Nintendo seed the launcher reads the rows
// it edits straight from the host's "config.ini" and, after the run, writes
// back only the rows the player changed, one key at a time, so every other
// line of the file stays as it was.
#pragma once
#include "title/launcher_records.h"

// 1 when the seed's console name is "SUPER NINTENDO" (any case).
int launcher_settings_supported(const RecompLauncherCSeed *seed);
// Reads the seed's config_path ("config.ini" when empty) into `settings`;
// missing or malformed keys keep their value.
void launcher_settings_load(RecompLauncherCHostConfig *settings, const RecompLauncherCSeed *seed);
// Writes every active row whose value differs from `baseline`, then the two
// gamepad switches when the player sources changed.
void launcher_settings_save(const RecompLauncherCHostConfig *settings, const RecompLauncherCHostConfig *baseline,
                            const RecompLauncherCSeed *seed);
// Hands back, for every active row the player left alone (`settings` still
// equal to `baseline`, the copy taken after the model's start-up), the value
// from `given`, the block as it came in: the model's own clamping of a value
// outside its controls never reaches the host.
void launcher_settings_keep_untouched(RecompLauncherCHostConfig *settings, const RecompLauncherCHostConfig *given,
                                      const RecompLauncherCHostConfig *baseline, const RecompLauncherCSeed *seed);
// Equality of two texts ignoring ASCII case; 0 when either is null.
int equal(const char *a, const char *b);
