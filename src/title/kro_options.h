// The in-game options menu: a modal panel over the frozen game for video,
// display, audio and control settings, a shader preset with live preview, and
// save, load, reset and quit. Settings the host owns are edited through a
// private copy of its settings block and committed through the host, which
// writes "config.ini"; the title's own (motion, widescreen, state slot,
// shader preset) are applied here and kept in "kro_options.ini".
//
// The title layer sits below the host, so everything the menu needs from the
// host, the renderers and the title's presenter comes through one table the
// program installs at start-up (`KroOptions_InstallServices`); a null field
// keeps its default, which says "not there". Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "title/game_host.h"

struct RecompLauncherCHostConfig;

struct KroOptionsServices {
  // [Host] The live settings block; 0 when filled. Default: fails.
  int (*settings_read)(RecompLauncherCHostConfig *settings);
  // Commits a block; nonzero when the change needs a restart (which the
  // host then performs). Default: nothing, 0.
  int (*settings_apply)(const RecompLauncherCHostConfig *settings);
  // The renderer labels and their count. Default: none.
  const char *const *(*renderer_labels)(int *count);
  // Runs a host command as its key press ([KeyMap] numbering); false when
  // the host has no such command. Default: false.
  bool (*command)(int command_id);
  void (*open_launcher)(void);
  void (*request_clock_reset)(void);
  void (*request_renderer_restart)(const char *renderer_id);
  int (*background_input)(void);
  void (*set_background_input)(int on);
  // Points the configuration's [Graphics] Shader path at `path` (null
  // clears it); the text must outlive the configuration's use of it.
  void (*set_config_shader)(const char *path);
  // [Renderer] The OpenGL renderer's own presets. Default: not active,
  // every preset refused.
  bool (*gl_set_shader)(const char *path);
  bool (*gl_is_active)(void);
  // [Presenter] The title's slang presenter: back end 1 on OpenGL, 2 on the
  // SDL vulkan renderer, 0 none; asynchronous preset loads and their
  // results (0 nothing new, above 0 loaded, below 0 failed with a text).
  int (*libra_backend)(void);
  void (*libra_install)(void);
  void (*libra_set_preset)(const char *path);
  int (*libra_poll)(char *text, size_t size);
  // [Presentation] 120 Hz motion mode 0..2, and the widescreen setting
  // (set answers false when it refuses) and whether widescreen is shown.
  int (*motion_get)(void);
  void (*motion_set)(int mode);
  int (*widescreen_get)(void);
  bool (*widescreen_set)(int on);
  bool (*widescreen_enabled)(void);
  // [Clock] Seconds; default SDL's tick counter / 1000.
  double (*now)(void);
};

// Copies a table in (null fields take the defaults); null restores all.
void KroOptions_InstallServices(const KroOptionsServices *services);

// Descriptor hooks.
void KroOptions_Init(void);
void KroOptions_AfterConfig(void);
int32_t KroOptions_OnKey(int key, int modifiers, int pressed, int repeat);
int32_t KroOptions_OnGamepadButton(int button, int pressed);
int32_t KroOptions_ModalActive(void);
void KroOptions_OnSimFrame(uint32_t frame);
void KroOptions_DrawModal(uint32_t *pixels, int pitch, int width, int height);
bool KroOptions_DrawModalLayer(const HostModalLayerRequest *request, HostModalLayer *answer);

// Tests: forget every row, preset, setting and menu state (the services
// stay as installed).
void KroOptions_ResetForTests(void);
