// The panel registry: every panel the launcher knows, with the view it
// belongs to, its place there and when it is offered. Console profiles name
// the panels they want per view; the main window looks them up here.
#include <cstring>

#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_model.h"

namespace {

// Word 1 of a profile's feature table is its save kind: 1 a battery save when
// the game has one, 2 memory cards.
int SaveKind(const LauncherModel *m) { return m->profile ? (int)m->profile->features[0] : 0; }

bool avail_identity(const LauncherModel *m) { return m->identity_offered; }
bool avail_save(const LauncherModel *m) {
  int kind = SaveKind(m);
  return kind == 2 || (kind == 1 && m->has_battery_save);
}
bool avail_tpak(const LauncherModel *m) {
  int ports = launcher_model_pak_ports(m);
  for (int p = 0; p < ports && p < 4; p++)
    if (launcher_model_tpak_enabled(m, p))
      return true;
  return false;
}
bool avail_input(const LauncherModel *m) {
  return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
         launcher_model_virtual_stylus_available(m);
}
bool avail_system(const LauncherModel *m) { return launcher_model_bios_applies(m); }
bool avail_solar(const LauncherModel *m) { return m->solar_offered; }

const LauncherPanel kPanelRegistry[] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

}  // namespace

const LauncherPanel *launcher_panels_all(void) { return kPanelRegistry; }

const LauncherPanel *launcher_panel_find(const char *id) {
  if (!id)
    return nullptr;
  for (const LauncherPanel *p = kPanelRegistry; p->id; p++)
    if (!strcmp(p->id, id))
      return p;
  return nullptr;
}

bool launcher_panel_available(const LauncherPanel *panel, const LauncherModel *model) {
  if (!panel)
    return false;
  return !panel->available || panel->available(model);
}
