// The place whose screen comes with the setup wizard: the main window
// already calls it, so the screen replaces its empty body here when it
// lands.
#include "launcher/launcher_imgui/launcher_screens.h"

// Drawn after the footer every frame no mod commit job runs.
void draw_setup_wizard_modal(LauncherModel *, const LauncherTheme &) {}
