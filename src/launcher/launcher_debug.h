// The scripted test driver: VYX_SCRIPT lists commands separated by ";"
// (view:, player:, capbtn:, caphk:, size:, click:, rclick:, key:, text:, wait:,
// shot:, quit) that the launcher screens run one per rendered frame, after
// drawing and before presenting. A script runs once per process.
#pragma once

struct LauncherPlatform;
struct LauncherModel;

void launcher_debug_init(void);
bool launcher_debug_active(void);
// Runs at most one command; true when the script is finished or said quit,
// and then the model's requested action becomes 2 (quit).
bool launcher_debug_step(LauncherPlatform *platform, LauncherModel *model);
// The same step while a job runs and there is no model: commands that need
// one wait, unconsumed.
bool launcher_debug_step_pending(LauncherPlatform *platform);
// Saves the current frame (the read buffer before presenting) as a PNG.
bool launcher_capture_png(const char *path, int width, int height);

// Forgets the script (tests only).
void launcher_debug_reset_for_tests(void);
// The commands as split (tests only).
int launcher_debug_command_count(void);
const char *launcher_debug_command(int index);
