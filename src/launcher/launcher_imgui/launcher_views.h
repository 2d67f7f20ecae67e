// The settings, controller, assist-tools and credits screens of the
// launcher's main window, and the panels of the registry they fill: each is
// a free function over the model and the theme, drawn once per frame into
// the current Dear ImGui window. They change the model only through its
// `launcher_model_` operations and the binding stores.
#pragma once
#include <cstddef>
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

// One entry of a fixed choice table of a combo row.
struct SettingsChoice {
  int32_t value;
  const char *label;
};
extern const SettingsChoice kScaleChoices[6];
extern const SettingsChoice kFullscreenChoices[3];
extern const SettingsChoice kRunAheadChoices[5];
// The label of the first entry whose value is `current`, "" when none is.
const char *settings_choice_preview(const SettingsChoice *choices, int count, int current);
// A labelled combo over a choice table: the value chosen this frame, or
// `current` when nothing was chosen (the callers hand it to the model every
// frame, so a stored value outside the table is clamped at once).
int settings_combo_row(const char *label, const LauncherTheme &theme, const char *id, const SettingsChoice *choices,
                       int count, int current);

// Display card.
bool video_card_grows(const LauncherModel *m);
void panel_video_draw(LauncherModel *m, const LauncherTheme *theme);
void draw_display_controls(LauncherModel *m, const LauncherTheme &theme);
void draw_aspect_row(LauncherModel *m, const LauncherTheme &theme);
void draw_shader_row(LauncherModel *m, const LauncherTheme &theme, float unused);
// Audio card.
bool audio_card_has_optional_rows(const LauncherModel *m);
void panel_audio_draw(LauncherModel *m, const LauncherTheme *theme);
void draw_audio_controls(LauncherModel *m, const LauncherTheme &theme);

// Smaller panels (their availability tests live with the registry).
uint32_t hotkeys_shown_mask(const LauncherModel *m);
void panel_hotkeys_draw(LauncherModel *m, const LauncherTheme *theme);
void panel_identity_draw(LauncherModel *m, const LauncherTheme *theme);
void panel_save_draw(LauncherModel *m, const LauncherTheme *theme);
void panel_tpak_draw(LauncherModel *m, const LauncherTheme *theme);
void panel_input_draw(LauncherModel *m, const LauncherTheme *theme);
void panel_system_draw(LauncherModel *m, const LauncherTheme *theme);
void panel_solar_draw(LauncherModel *m, const LauncherTheme *theme);

// Dashboard's controller cards.
void panel_controller_draw(LauncherModel *m, const LauncherTheme *theme);
// The player card's status word ("connected", "not connected" for a gamepad
// player whose pad is missing, "not assigned") and whether its dot is filled.
const char *player_card_status(const LauncherModel *m, int player, bool *on);
// Controller page (view 2) and its bindings card.
void panel_controller_config_draw(LauncherModel *m, const LauncherTheme *theme);
void draw_controller_config_view(LauncherModel *m, const LauncherTheme &theme);
void draw_binding_tables(LauncherModel *m, const LauncherTheme &theme);
// True while the bindings card's auto map runs.
bool binding_tables_automap_active(void);

// Views 5 and 6.
void draw_assist_tools_view(LauncherModel *m, const LauncherTheme &theme);
// The assist shortcut table both the assist page and the controller page
// draw, in each page's look.
struct AssistTableLook {
  const char *id;
  int flags;                                // ImGuiTableFlags
  float widths[3];                          // fixed column widths; 0 lets a column stretch
  float button_width;                       // -1: the column's width
  const char *action, *keyboard, *controller;  // column headers
  const char *key_listen, *pad_listen;      // a capture's button text
  const char *unbound;                      // a key row without a key
};
// Whether the table has a controller column: always, except on a
// PlayStation profile whose player 1 has no connected gamepad.
bool assist_shortcut_pad_column(const LauncherModel *m);
void draw_assist_shortcut_table(LauncherModel *m, bool pad_col, const AssistTableLook &look);
// The dimmed note under the table: why the controller column is hidden, or
// how single-button shortcuts fire.
void draw_assist_shortcut_note(const LauncherModel *m, const LauncherTheme &theme, bool pad_col);
void draw_credits_view(LauncherModel *m, const LauncherTheme &theme);

// Shared small widgets: the letter-spaced section label, left elision of a
// long text to a width ("…" first), the battery-save and password row, a
// player's input-source entries, the controller-pak kind combo and the
// transfer-pak body.
void eyebrow_tracked(const char *text);
const char *elide_left(const char *text, float max_width, char *out, size_t size);
void draw_save_row(LauncherModel *m, const LauncherTheme &theme);
void draw_source_selectables(LauncherModel *m, int player);
void pak_kind_picker(LauncherModel *m, int port, float width);
void pak_body_transfer(LauncherModel *m, const LauncherTheme &theme, int port);
