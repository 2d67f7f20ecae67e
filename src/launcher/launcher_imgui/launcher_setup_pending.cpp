// Places whose screens come with the setup wizard and the save row: the main
// window and the game panel already call them, so each screen replaces its
// empty body here when it lands.
#include "launcher/launcher_imgui/launcher_screens.h"

// Drawn after the footer every frame no mod commit job runs.
void draw_setup_wizard_modal(LauncherModel *, const LauncherTheme &) {}
// The game panel's save row (battery save and game passwords).
void draw_save_row(LauncherModel *, const LauncherTheme &) {}
