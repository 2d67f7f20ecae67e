// What the launcher screens share: the theme's colours and metrics by name,
// the one record of state every screen may read (g_screens: textures, pads,
// layout flags, the emoji sprites), the panel registry, and the drawing
// functions one screen lends another. The screens are one module spread over
// several files; nothing outside src/launcher/launcher_imgui includes this
// header.
#pragma once
#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/launcher_gamepad_info.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_imgui/launcher_mod_prep.h"
#include "launcher/launcher_theme.h"

struct LauncherModel;
struct LauncherPlatform;

// The front end's mod preparation with its commit job, and whether a close
// asked for while the job runs ends the launcher once it is done.
struct LauncherLaunchCommit {
  LauncherModPreparation prep;
  bool close_when_done = false;
};

// [SECTION] Theme colours and metrics (slots of launcher_theme.h).
ImVec4 th_color(const LauncherTheme &t, int which);
// The colour with its alpha multiplied by `alpha`, packed for a draw list.
ImU32 th_u32(const LauncherTheme &t, int which, float alpha = 1.0f);
float th_metric(const LauncherTheme &t, int which);
bool th_scanlines(const LauncherTheme &t);

// One emoji sequence drawn into the font atlas as the glyph of its own
// private-use code point (U+F0000 plus its index).
struct EmojiSprite {
  std::string sequence;
  uint32_t codepoint = 0;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // R, G, B, A bytes per pixel: the font atlas's order
  bool rendered = false;
  int32_t glyph_id = -1;
};

// [SECTION] Shared state of the screens (g_screens, launcher_state.cpp)
// Everything the screens keep between frames and read from one another.
// Zero, empty or "none" at start; `LauncherScreensState{}` is that state.
struct LauncherScreensState {
  LauncherScreensState() { emoji_lookup.max_load_factor(1.0f); }

  // The theme in use, for drawing functions without a theme argument.
  const LauncherTheme *th = nullptr;
  // The launcher's pictures; a texture of 0 means none, and the screens skip it.
  LauncherTexture boxart{}, pad{}, pad_analog{}, pad_digital{}, brand{}, wordmark{}, cart[5]{}, tpak{},
      verdict_ok{}, verdict_warn{}, verdict_bad{}, verdict_none{}, memcard{};
  // The connected gamepads as last polled.
  LauncherGamepadInfo pads[8]{};
  int pad_count = 0;
  // Set by the first pad or joystick button pressed while no capture runs;
  // Dear ImGui's gamepad navigation stays off until then.
  bool pad_nav_armed = false;
  // The running front end's launch-commit block; null outside launcher_backend_run.
  LauncherLaunchCommit *launch_commit = nullptr;
  // Layout flags the main window sets each frame for the panels.
  bool settings_two_col = false, game_fill_h = false, save_fill_h = false;
  // The controller view's automatic mapping: step (-1: none) and player.
  int automap_i = -1, automap_player = 0;
  // The emoji sprites and the atlas they are uploaded into: the lookup maps
  // a sequence's text to its sprite, `emoji_px` is the size they were drawn
  // at (0 before the first build) and `emoji_atlas_dirty` asks for a rebuild.
  // Declared in this order so that the lookup is released before the sprites.
  std::vector<EmojiSprite> emoji_sprites;
  std::unordered_map<std::string, size_t> emoji_lookup;
  ImFont *emoji_font = nullptr;
  int emoji_px = 0;
  size_t emoji_sprite_bytes = 0;
  bool emoji_atlas_dirty = false;
};
extern LauncherScreensState g_screens;

// The path of a file shipped beside the executable (absolute paths kept).
std::string asset(const char *relative);
// "Dear ImGui": the front end's name for hosts.
const char *launcher_backend_name(void);

// [SECTION] Front-end loop helpers (launcher_backend.cpp), exposed so that
// tests can drive them without a window.
// The binding capture's share of one event: stores, unbinds, cancels or
// drops it as the running capture says.
void screens_capture_event(LauncherModel *model, const SDL_Event *event);
// Per pass: a PlayStation D-pad row takes its button held on the player's pad.
void screens_capture_poll(LauncherModel *model);
// Rebuilds the font atlas for the display scale: the fonts at the theme's
// size rasterised at that density, and the emoji sprites as glyphs of the
// main font. Needs a Dear ImGui context with its renderer back end.
void screens_apply_scale(const LauncherTheme &theme, float scale);
// Tests take the fonts from another folder (null: beside the executable).
void screens_use_font_folder(const char *folder);
// True while any capture (binding, hotkey, camera) runs.
bool screens_capture_running(const LauncherModel *model);
// Gamepad navigation: an event that arms it (a pad or joystick button
// pressed while no capture runs), and whether it is on this pass (armed, no
// capture, no automatic mapping, no mod commit job).
void screens_pad_nav_note_event(const LauncherModel *model, const SDL_Event *event);
bool screens_pad_nav_allowed(const LauncherModel *model, bool committing);
// True while the front end's mod commit job is queued or running.
bool screens_commit_job_running(void);

// [SECTION] Backdrop and shared widgets
void draw_crt_background(ImVec2 pos, ImVec2 size);
bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool arrow);
void state_mark(bool ok, const LauncherTheme &theme);
void kv_row(const char *label, const char *value, const LauncherTheme &theme, bool show_mark, bool ok);
void draw_verdict_block(LauncherModel *model, const LauncherTheme &theme, float width);

// [SECTION] Main window, footer and modals
void draw_ui(LauncherModel *model, const LauncherTheme &theme, int width);
void draw_footer(LauncherModel *model, const LauncherTheme &theme);
// Why Play is disabled, as its tooltip says (a static buffer).
const char *footer_play_blocked_text(const LauncherModel *model);
void draw_main_modals(LauncherModel *model, const LauncherTheme &theme);

// [SECTION] Panel registry
struct LauncherPanel {
  const char *id;
  int view;       // 0 dashboard, 1 settings, 2 controller configuration
  int placement;  // 0 left/first, 1 right/second, 2 below at full width
  bool (*available)(const LauncherModel *model);
  void (*draw)(LauncherModel *model, const LauncherTheme *theme);
};
const LauncherPanel *launcher_panels_all(void);
const LauncherPanel *launcher_panel_find(const char *id);
bool launcher_panel_available(const LauncherPanel *panel, const LauncherModel *model);

// Panel bodies the registry names.
void panel_game_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_identity_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_video_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_system_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme);
void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme);
// The settings layout lets the display card fit its content when it grows.
bool video_card_grows(const LauncherModel *model);
// The audio card's height rule: whether it shows any of its optional rows.
bool audio_card_has_optional_rows(const LauncherModel *model);

// [SECTION] Views drawn by other screens inside the main window's body.
void draw_mods_view(LauncherModel *model, const LauncherTheme &theme);        // view 4
void draw_assist_tools_view(LauncherModel *model, const LauncherTheme &theme);  // view 5
void draw_credits_view(LauncherModel *model, const LauncherTheme &theme);       // view 6
// The setup wizard, drawn after the footer every frame no commit job runs.
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme &theme);
// The battery-save and password row of the game and save panels.
void draw_save_row(LauncherModel *model, const LauncherTheme &theme);
