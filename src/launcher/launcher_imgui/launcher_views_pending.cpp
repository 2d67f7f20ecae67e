// The place of the main window whose screen comes with the mod views: the
// main window already calls it, so the screen replaces its empty body here
// when it lands.
#include "launcher/launcher_imgui/launcher_screens.h"

void draw_mods_view(LauncherModel *, const LauncherTheme &) {}
