// Places of the main window whose screens come with the settings, controller
// and mod views: the registry and the main window already call them, so each
// screen replaces its empty body here when it lands.
#include "launcher/launcher_imgui/launcher_screens.h"

void panel_controller_draw(LauncherModel *, const LauncherTheme *) {}
void panel_identity_draw(LauncherModel *, const LauncherTheme *) {}
void panel_save_draw(LauncherModel *, const LauncherTheme *) {}
void panel_tpak_draw(LauncherModel *, const LauncherTheme *) {}
void panel_video_draw(LauncherModel *, const LauncherTheme *) {}
void panel_audio_draw(LauncherModel *, const LauncherTheme *) {}
void panel_input_draw(LauncherModel *, const LauncherTheme *) {}
void panel_system_draw(LauncherModel *, const LauncherTheme *) {}
void panel_solar_draw(LauncherModel *, const LauncherTheme *) {}
void panel_hotkeys_draw(LauncherModel *, const LauncherTheme *) {}
void panel_controller_config_draw(LauncherModel *, const LauncherTheme *) {}
bool video_card_grows(const LauncherModel *) { return false; }
bool audio_card_has_optional_rows(const LauncherModel *) { return false; }
void draw_mods_view(LauncherModel *, const LauncherTheme &) {}
void draw_assist_tools_view(LauncherModel *, const LauncherTheme &) {}
void draw_credits_view(LauncherModel *, const LauncherTheme &) {}
