// The launcher screens on the launcher's window (Dear ImGui, SDL3 and
// OpenGL3 back ends): the front-end loop that the launcher window runs once
// each time the launcher opens.
#pragma once

struct LauncherPlatform;
struct LauncherModel;
struct LauncherTheme;

// Runs until the player chooses or closes the window, then shuts its input,
// textures and Dear ImGui down. 1 play (resume in the game), 3 relaunch,
// 2 quit; closing the in-game launcher without a choice commits the mod
// selection (a failure is left in the model's mod_message) and gives 1.
int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);
// Makes launcher_backend_run the launcher's screens.
void launcher_backend_install(void);
