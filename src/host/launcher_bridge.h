// The host's side of the launcher: fills the launcher seed and the shared
// settings block from the descriptor and `g_config`, writes an edited block
// back into `g_config` and "config.ini", applies what a running game can take
// without a restart, and lists the renderers the launcher may offer. The
// title's options menu goes through the same path.
#pragma once
#include "title/launcher_records.h"

struct Config;

int LauncherSeed(RecompLauncherCHostConfig *settings, RecompLauncherCSeed *seed, const char *config_path, int in_game);
// Takes only the rows that differ from the block the last seed (or commit)
// handed out, then writes the file: what nobody changed stays as read.
void LauncherCommit(const RecompLauncherCHostConfig *settings, const char *config_path);
void ApplyLiveSettings(const Config *before);
void RendererEnumerate(void);

// The renderer the configuration names as an index of the list; without one
// the output method's default ("opengl", "software", else "auto"); 0 "auto"
// with a message when it is not listed. Apply stores an index's identifier
// and sets the output method from it (other drivers: SDL with that driver).
int RendererChoice(void);
void RendererApply(int index);

extern "C" {
const char *const *corvane_desktop_renderer_labels(int *count);
const char *corvane_desktop_renderer_id_at(int index);
int corvane_desktop_settings_read(RecompLauncherCHostConfig *settings);
// 0 when applied live, 1 when a restart is needed (then requested).
int corvane_desktop_settings_apply(const RecompLauncherCHostConfig *settings);
}

// Forgets the renderer list (tests only).
void launcher_bridge_reset_for_tests(void);
