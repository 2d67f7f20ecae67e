#include "host/options_services.h"

#include "host/config.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/host_commands.h"
#include "host/launcher_bridge.h"
#include "host/renderer_opengl.h"
#include "title/kro_display.h"
#include "title/kro_interp.h"
#include "title/kro_libra.h"
#include "title/kro_options.h"
#include "title/kro_widescreen.h"

namespace {

// The menu keeps the text alive (static buffers), so the pointer is enough.
void set_config_shader(const char *path) { g_config.shader = path && *path ? path : nullptr; }

// Save 44 + slot, Load 24 + slot, Reset 66: the [KeyMap] numbering.
bool run_command(int command_id) { return corvane_desktop_command(command_id); }

int widescreen_flag(void) { return g_config.widescreen; }
bool widescreen_active(void) { return g_ws_active; }
int ws_extra(void) { return g_ws_extra; }
int display_aspect(void) { return g_config.display_aspect; }
int ignore_aspect(void) { return g_config.ignore_aspect_ratio; }

}  // namespace

void host_install_options_services(void) {
  KroOptionsServices s{};
  s.settings_read = corvane_desktop_settings_read;
  s.settings_apply = corvane_desktop_settings_apply;
  s.renderer_labels = corvane_desktop_renderer_labels;
  s.command = run_command;
  s.open_launcher = corvane_desktop_open_launcher;
  s.request_clock_reset = corvane_desktop_request_clock_reset;
  s.request_renderer_restart = corvane_desktop_request_renderer_restart;
  s.background_input = corvane_desktop_background_input;
  s.set_background_input = corvane_desktop_set_background_input;
  s.set_config_shader = set_config_shader;
  s.gl_set_shader = OpenGLRenderer_SetShader;
  s.gl_is_active = OpenGLRenderer_IsActive;
  s.motion_get = KroInterp_GetMode;
  s.motion_set = KroInterp_SetMode;
  s.libra_backend = KroLibra_Backend;
  s.libra_install = KroLibra_Install;
  s.libra_set_preset = KroLibra_SetPreset;
  s.libra_poll = KroLibra_Poll;
  // Without these the menu's row and the file's "Widescreen" key reach the
  // refusing defaults, and every start with the key says it failed.
  s.widescreen_get = KroWidescreenSetting_Get;
  s.widescreen_set = KroWidescreenSetting_Set;
  s.widescreen_enabled = KroDisplay_IsWidescreenEnabled;
  KroOptions_InstallServices(&s);

  // The slang presenter draws through both renderers' hooks.
  KroLibraServices l{};
  l.set_gl_post_hook = OpenGLRenderer_SetPostHook;
  l.set_sdl_present_hook = corvane_sdl_set_present_hook;
  l.gl_is_active = OpenGLRenderer_IsActive;
  l.sdl_renderer = corvane_sdl_active_renderer;
  KroLibra_InstallServices(&l);

  KroDisplayServices d{};
  d.widescreen_flag = widescreen_flag;
  d.set_widescreen = corvane_desktop_set_widescreen;
  d.widescreen_active = widescreen_active;
  d.display_aspect = display_aspect;
  d.ignore_aspect = ignore_aspect;
  d.ws_extra = ws_extra;
  KroDisplay_InstallServices(&d);
}
