// The one entry through which a host runs the launcher: the netplay
// hand-off (no window), else the launcher's own window with the model built
// from the seed and the settings block, the screens until the player leaves,
// and the edited settings, the chosen game file and the decision handed back.
#pragma once
#include <cstddef>

#include "title/launcher_records.h"

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;

// The launcher screens: run until the player chooses or closes the window;
// 1 play, 3 relaunch, 2 quit. The screens' layer installs theirs at start-up;
// without one the launcher ends at once with quit.
typedef int (*LauncherBackendRunFn)(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);
void launcher_set_backend(LauncherBackendRunFn run);

extern "C" {
// 0 play, 1 quit (or a failed hand-off), 2 picker self-test ran or no
// window, 3 relaunch. Title, seed, settings and the output may be null.
int recomp_launcher_run_window(const char *title, RecompLauncherCHostConfig *settings, const RecompLauncherCSeed *seed,
                               const char *reserved, const char *rom_argument, char *rom_out, int rom_out_size);
void recomp_launcher_set_preserve_sdl(int preserve);
int recomp_launcher_relaunch_exe(char *buf, int size);
}

// "launcher-window.ini" beside the configuration file ("" when the folder
// prefix is 1005 characters or longer).
void launcher_window_file_path(const char *config_path, char *out, size_t size);
// The remembered logical size; both 0 unless both values are valid.
void launcher_window_file_read(const char *path, int *width, int *height);
bool launcher_window_file_write(const char *path, int width, int height);
// The netplay hand-off for a launch record path; 0 success, 1 failure.
int launcher_netplay_handoff(const char *record_path, RecompLauncherCHostConfig *settings,
                             const RecompLauncherCSeed *seed, const char *rom_argument, char *rom_out,
                             int rom_out_size);
// The status line written beside a launch record.
void launcher_netplay_write_status(const char *record_path, bool ok, const char *why);
