// The launcher screens on the launcher's window (Dear ImGui, SDL3 and
// OpenGL3 back ends). This edition's screen is the minimal one: the title,
// the chosen game file with its size and verdict, Play and Quit.
#pragma once

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;

// Runs until the player chooses or closes the window, then shuts its input,
// textures and Dear ImGui down. 1 play, 3 relaunch, 2 quit; closing the
// in-game launcher without an action commits the mod selection and gives 1.
int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);
// The mod provider's error text from the last in-game close ("" when none).
const char *launcher_backend_mod_error(void);
// Makes launcher_backend_run the launcher's screens.
void launcher_backend_install(void);
