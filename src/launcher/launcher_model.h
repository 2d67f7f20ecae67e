// The launcher's whole state in one plain record, the console profiles and
// the theme record, and every `launcher_model_` operation that the screens
// call. The model allocates nothing: every text it owns is a fixed character
// array filled by truncating copies, and every label operation returns a
// constant text or one in a small static buffer of that operation (valid
// until its next call).
#pragma once
#include <cstddef>
#include <cstdint>

#include "title/launcher_records.h"
#include "launcher/launcher_theme.h"

struct LauncherModel;

struct LauncherPadButton {
  const char *name;
  int32_t row;
};

// 24 bytes: the type value first, the active button count fifth.
struct LauncherPadMode {
  int32_t value;
  int32_t reserved[3];
  int32_t active_buttons;
  int32_t reserved2;
};
static_assert(sizeof(LauncherPadMode) == 24, "pad mode records are read by the screens by this size");

enum { kLauncherFeatureWords = 24, kLauncherFeatureWsCells = 20, kLauncherFeatureDiscConsole = 22 };

struct LauncherSystemProfile {
  const char *key;
  const char *console_name;
  const char *asset_key;
  const char *media_noun;
  const LauncherPadButton *pad_buttons;
  int32_t pad_button_count;
  const char *pad_image;
  const char *pad_image_analog;
  const char *pad_image_digital;
  int32_t max_players;
  int32_t max_players_flag;
  int32_t pad_flag;
  const LauncherPadMode *pad_modes;
  int32_t pad_mode_count;
  int32_t pad_mode_flag;
  const int32_t *bind_order;
  int32_t bind_rows_a;
  int32_t bind_rows_b;
  int32_t paks_follow_players;
  uint32_t features[kLauncherFeatureWords];  // word N of the profile table is features[N-1]
  bool (*disc_identify)(LauncherModel *model, void *disc_info);
  int32_t hotkey_mask;
  const char *const *panels_dashboard;
  const char *const *panels_settings;
  const char *const *panels_controller;
  const char *const *screen_kinds;
  int32_t screen_kind_count;
  const char *const *rom_patterns;
  int32_t rom_pattern_count;
  const char *rom_picker_label;
  const char *const *renderer_labels;
  int32_t fixed_sample_rate;
  const char *brand_image;
  const char *wordmark_image;
};

extern const LauncherSystemProfile kSystemProfileSnes, kSystemProfilePsx, kSystemProfileN64, kSystemProfileGenesis,
    kSystemProfileGba, kSystemProfileNes, kSystemProfileGbc, kSystemProfileGb, kSystemProfileNds,
    kSystemProfile_smsgg, kSystemProfile_vb;


enum LauncherView {
  kViewDashboard = 0, kViewSettings, kViewController, kViewLobbyBrowser, kViewMods,
  kViewAssist, kViewCredits, kViewLobbyRoom, kViewNetplayMode, kViewSignIn,
};

struct LauncherModel {
  // [1] Seed copies, part one.
  char title[128];
  char region[64];
  char console_name[64];
  char rom_sidecar_name[64];
  bool widescreen_offered;
  bool msu1_offered;
  char msu1_patch_prompt[256];
  char msu1_patch_path[512];
  bool msu1_patch_pending;
  bool msu1_patch_done;
  char battery_save_path[512];
  bool has_battery_save;
  bool solar_offered, in_game, in_game_launcher_offered, integer_scale_offered, hdpack_offered;
  char password_text_file[512];
  char password_label[64];
  char password_file[512];
  char password_caption[64];
  int32_t password_record_size, password_record_offset;
  char password_text[128];
  bool zapper_offered;
  int (*disc_inspect_callback)(const char *, void *);
  int (*sbi_callback)(const char *, const char *, char *, int, char *, int);
  int (*memcard_callback)(const char *, void *);
  int (*bios_check_callback)(const char *, RecompLauncherCBiosStatus *);
  int (*bios_inspect_callback)(void *, const char *, const char *, RecompLauncherCBiosStatus *);
  void *bios_inspect_user;
  bool host_keeps_rom_path;
  void (*setup_paths_callback)(void *, const char *, const char *);
  void (*setup_discs_callback)(void *, const char *const *, int, const char *);
  void *setup_paths_user;
  RecompLauncherJobFn prepare_callback;
  RecompLauncherConvertFn convert_callback;
  RecompLauncherJobFn rebuild_callback;
  RecompLauncherToolchainFn ensure_toolchain_callback;
  int (*toolchain_ready_callback)(void);
  int (*toolchain_update_callback)(char *, int, char *, int);
  const char *(*toolchain_hint_callback)(void);
  bool toolchain_from_system;  // no pack to download: the system's tools or nothing
  RecompLauncherJobFn pgo_callback;
  RecompLauncherJobFn fmv_timing_callback;
  RecompLauncherBiosPrepareFn bios_prepare_callback;
  const char *setup_button_label, *setup_description;
  const char *prepare_title, *prepare_status, *prepare_done_text;
  const char *rebuild_status, *rebuild_done_text;
  const char *pgo_status, *pgo_done_text, *fmv_timing_status, *fmv_timing_done_text;
  bool generate_step, auto_build, restart_after_job, setup_required, toolchain_step, open_setup_at_start;
  const char *bios_prepare_title, *bios_prepare_note, *bios_prepare_button, *bios_prepare_status,
      *bios_prepare_done_text;
  uint8_t job_chain[2];

  // [2] Transfer paks.
  int32_t pak_port_count;
  int (*pak_inspect_callback)(const char *, const char *, void *);
  uint8_t pak_info[4][152];
  bool pak_info_valid[4];

  // [3] Row data.
  char boxart_path[512];
  const char *const *audio_device_names;
  int32_t audio_device_count;
  const char *const *renderer_labels;
  int32_t renderer_count;
  const char *const *renderer_ids;
  const char *renderer_note;
  const char *const *internal_resolution_labels;
  const int32_t *internal_resolution_values;
  int32_t internal_resolution_count;
  const char *internal_resolution_note;
  bool dynamic_resolution_offered, render_pipeline_offered;
  int32_t quality_mask, quality_detected;
  char quality_detail[256];
  void (*quality_apply_callback)(int, RecompLauncherCHostConfig *);
  int (*quality_detect_callback)(LauncherModel *);

  // [4] Quality baseline.
  RecompLauncherCHostConfig quality_baseline;
  bool quality_baseline_valid;

  // [5] Offer flags, netplay, setup flow, tables.
  bool bindings_section_hidden, mouse_offered, gyro_offered, scaling_filter_offered, affine_filter_offered,
      frame_blend_offered, run_ahead_offered, shader_offered;
  bool netplay_effective, netplay_activity_reported;
  void (*netplay_activity_callback)(int);
  const char *const *netplay_view_names;
  int32_t netplay_view_count;
  bool setup_flow;
  const RecompLauncherCNetplayCallbacks *netplay;
  const RecompLauncherCModProvider *mod_provider;

  // [6] ROM patch.
  bool rom_patch_offered;
  char rom_patch_label[128];
  char rom_patch_cache_dir[512];
  char rom_patch_output_sha1[48];
  char effective_rom_path[512];
  char patched_rom_sha1[41];
  char rom_patch_message[256];

  // [7] Seed copies, part two.
  const char *const *aspect_options;
  int32_t aspect_option_count;
  bool aspect_experimental;
  char aspect_label_text[128];
  const char *aspect_help;
  bool adaptive_view_offered;
  const char *const *display_layout_names;
  int32_t display_layout_count;
  bool assist_tools_offered;
  const char *assist_description, *credits_text;
  bool virtual_stylus_offered, keeps_bindings;
  const char *const *assist_names;
  int32_t assist_count;
  int32_t assist_mask_shortcut;  // -1: none
  int32_t fast_forward_min, fast_forward_max;
  int32_t assist_default_keys[8], assist_default_pads[8];
  int32_t player_count;
  uint32_t expected_crc32;
  bool has_expected_crc32;
  const uint8_t *expected_sha256_list;
  int64_t expected_sha256_count;
  const char *const *expected_sha1_list;
  int64_t expected_sha1_count;
  bool pad_type_offered, pad_type_selectable;
  int32_t fixed_pad_type;
  int32_t aspect_mask;
  bool controller_panel_hidden, window_size_offered, renderer_offered, internal_resolution_offered,
      antialiasing_offered, texture_filter_offered, screen_kind_offered, frame_interp_offered, spu_hq_offered,
      skip_fmv_offered, bios_needed, deadzone_steps_offered, perspective_texturing_offered, rewind_offered,
      vsync_offered, fmv_filter_offered, scanlines_offered, identity_offered;
  const char *const *game_file_patterns;
  int32_t game_file_pattern_count;
  const char *game_file_picker_label;
  const char *bios_name;
  const char *const *bios_picker_patterns;
  int32_t bios_picker_count;
  const char *bios_picker_label;
  const char *identity_text;
  char media_noun[32];
  const char *const *language_names;
  int32_t language_count;
  const LauncherSystemProfile *profile;

  // [8] Game file.
  bool rom_chosen;
  char rom_path[512];
  char rom_sha1[41];
  char rom_display_name[128];
  char rom_size_text[48];
  bool rom_crc_ok, rom_sha256_ok, rom_sha1_ok;
  char message[256];
  int (*rom_check_callback)(const char *, char *, int);
  char rom_problem[512];  // the check's reason the chosen file cannot be loaded, or empty

  // [9] Discs.
  const RecompLauncherCDisc *disc_set;
  int32_t disc_count;
  int32_t disc_selected;
  char disc_paths[8][512];
  RecompLauncherCDiscInfo disc_info;

  // [10] Settings.
  RecompLauncherCHostConfig settings;
  RecompLauncherCHostConfig defaults;

  // [11] Screens.
  bool has_defaults, restore_confirm;
  int32_t view, action, settings_page;
  bool setup_open;
  int32_t setup_step;
  bool setup_generated;
  bool toolchain_ready, toolchain_update_available, toolchain_update_skipped, toolchain_download;
  char toolchain_current[64], toolchain_latest[64];
  char toolchain_hint[256];
  char toolchain_zip_path[512];
  bool job_running, job_from_setup;
  float job_phase, job_fraction;
  char job_title[128], job_status[256], job_result[256];
  char relaunch_path[512];
  bool pgo_prompt_open, fmv_timing_prompt_open;
  // The number of the job this model started (see launcher_jobs.cpp): a
  // poll takes a result only when the process-wide job carries it.
  uint32_t job_generation;
  bool bios_ok, bios_verified, bios_needs_build, bios_built_in;
  char bios_message[256];
  // Firmware choice: the refused pick, the switch waiting for confirmation,
  // and a switch made before the build contains the new image.
  bool bios_rejected, bios_confirm_open, bios_switch_uncommitted, bios_play_prompt_open;
  char bios_pending_path[512];
  char bios_previous_path[512];
  // Discs' formatted labels and the memory cards' inspection.
  char disc_labels[8][32];
  uint16_t memcard_mask[2];
  bool memcard_formatted[2], memcard_inspected[2], memcard_new[2];
  char player_name[64];
  char lobby_server_url[256];
  char lobby_name[96];
  char lobby_port[8], lobby_address[64], lobby_port2[8], lobby_host_address[64];
  int32_t lobby_seats, lobby_size_pref, lobby_size;
  bool lobby_rollback, lobby_options[4], lobby_browser_refresh, lobby_joined;
  char lobby_room_name[96];
  bool settings_bridge;

  // Controller page and capture.
  int32_t pad_instance[8];
  char pad_name[8][64];
  int32_t edit_player;
  bool skip_confirm;
  bool capture_active;
  int32_t capture_row, capture_slot;
  bool capture_pad, capture_assist, capture_started;
  bool map_all, map_all_pad;
  int32_t map_all_step;
  bool hotkey_capture;
  int32_t hotkey_index;
  bool camera_capture;
  int32_t camera_slot;

  // Labels of the binding editors.
  char key_labels[8][24][32];
  char alt_key_labels[8][24][32];
  char pad_labels[8][24][32];
  char camera_labels[12][32];
  char hotkey_labels[18][32];
  bool zapper_mouse, zapper_crosshair;
  bool mod_flags[18];
  // The mod screens' status line: why the last mod commit or preparation
  // failed ("" when it did not).
  char mod_message[256];
  // The mod manager's own state: page (0 features, 1 installed packages),
  // the provider indexes shown in the two details, and the search text both
  // pages share.
  uint8_t mod_page;
  int32_t mod_selected_feature, mod_selected_package;
  char mod_search[96];
};

// [SECTION] Initialisation and queries (model init)
void launcher_model_init(LauncherModel *model, const RecompLauncherCHostConfig *settings,
                         const RecompLauncherCSeed *seed, const char *rom_argument);
int launcher_model_netplay_room_max_players(const LauncherModel *model, int lan);
int launcher_model_pak_ports(const LauncherModel *model);
void launcher_model_apply_internal_resolution_settings(LauncherModel *model);
void launcher_model_apply_renderer_settings(LauncherModel *model);
// The profile for a console name (case ignored), or null when unknown.
const LauncherSystemProfile *launcher_profile_for_console(const char *name);
// The theme for a theme key (the default theme for null).
LauncherTheme launcher_theme_for_key(const char *key);

// [SECTION] Setting editors
int launcher_model_cycle_scale(LauncherModel *m);
void launcher_model_set_scale(LauncherModel *m, int scale);
const char *launcher_model_scale_label(const LauncherModel *m);
void launcher_model_toggle_filter(LauncherModel *m);
void launcher_model_cycle_scaling_filter(LauncherModel *m);
const char *launcher_model_scaling_filter_label(const LauncherModel *m);
void launcher_model_toggle_affine_filter(LauncherModel *m);
void launcher_model_toggle_frame_blend(LauncherModel *m);
void launcher_model_set_run_ahead(LauncherModel *m, int frames);
void launcher_model_toggle_widescreen(LauncherModel *m);
void launcher_model_toggle_adaptive_view(LauncherModel *m);
void launcher_model_cycle_view_mode(LauncherModel *m);
const char *launcher_model_view_mode_label(const LauncherModel *m);
const char *launcher_model_aspect_label(const LauncherModel *m);
bool launcher_model_aspect_offered(const LauncherModel *m, int kind);
void launcher_model_cycle_aspect(LauncherModel *m);
void launcher_model_cycle_display_layout(LauncherModel *m);
const char *launcher_model_display_layout_label(const LauncherModel *m);
void launcher_model_ws_cells_delta(LauncherModel *m, int delta);
const char *launcher_model_ws_cells_label(const LauncherModel *m);
int launcher_model_cycle_window_size(LauncherModel *m);
const char *launcher_model_window_size_label(const LauncherModel *m);
int launcher_model_cycle_fullscreen(LauncherModel *m);
const char *launcher_model_fullscreen_label(const LauncherModel *m);
void launcher_model_set_fullscreen(LauncherModel *m, int mode);
int launcher_model_toggle_fullscreen(LauncherModel *m);
int launcher_model_renderer_count(const LauncherModel *m);
bool launcher_model_renderer_offered(const LauncherModel *m);
const char *launcher_model_renderer_id(const LauncherModel *m);
void launcher_model_set_renderer_id(LauncherModel *m, const char *id);
void launcher_model_set_renderer(LauncherModel *m, int index);
void launcher_model_toggle_renderer(LauncherModel *m);
const char *launcher_model_renderer_label_at(const LauncherModel *m, int index);
const char *launcher_model_renderer_label(const LauncherModel *m);
const char *launcher_model_renderer_note(const LauncherModel *m);
void launcher_model_set_vsync(LauncherModel *m, int mode);
void launcher_model_cycle_vsync(LauncherModel *m);
void launcher_model_toggle_vsync(LauncherModel *m);
const char *launcher_model_vsync_label(const LauncherModel *m);
bool launcher_model_render_pipeline_offered(const LauncherModel *m);
bool launcher_model_render_pipeline_children_enabled(const LauncherModel *m);
bool launcher_model_quality_offered(const LauncherModel *m);
const char *launcher_model_quality_label(int index);
void launcher_model_quality_select(LauncherModel *m, int preset);
void launcher_model_quality_redetect(LauncherModel *m);
void launcher_model_quality_track(LauncherModel *m);
bool launcher_model_internal_resolution_offered(const LauncherModel *m);
int launcher_model_internal_resolution_count(const LauncherModel *m);
const char *launcher_model_internal_resolution_label_at(const LauncherModel *m, int index);
int launcher_model_internal_resolution_index(const LauncherModel *m);
const char *launcher_model_internal_resolution_label(const LauncherModel *m);
void launcher_model_set_internal_resolution(LauncherModel *m, int index);
const char *launcher_model_internal_resolution_note(const LauncherModel *m);
void launcher_model_cycle_supersampling(LauncherModel *m);
const char *launcher_model_supersampling_label(const LauncherModel *m);
void launcher_model_cycle_aa(LauncherModel *m);
const char *launcher_model_aa_label(const LauncherModel *m);
void launcher_model_toggle_texture_filter(LauncherModel *m);
const char *launcher_model_texture_filter_label(const LauncherModel *m);
void launcher_model_cycle_fmv_filter(LauncherModel *m);
const char *launcher_model_fmv_filter_label(const LauncherModel *m);
void launcher_model_set_shader_path(LauncherModel *m, const char *path);
void launcher_model_clear_shader_path(LauncherModel *m);
int launcher_model_toggle_geometry_correction(LauncherModel *m);
void launcher_model_toggle_perspective_texturing(LauncherModel *m);
bool launcher_model_geometry_correction_inert(const LauncherModel *m);
int launcher_model_cycle_screen_kind(LauncherModel *m);
const char *launcher_model_screen_kind_label(const LauncherModel *m);
void launcher_model_toggle_scanlines(LauncherModel *m);
void launcher_model_set_scanline_strength_pct(LauncherModel *m, int pct);
int launcher_model_scanline_strength_pct(const LauncherModel *m);
int launcher_model_toggle_frame_interp(LauncherModel *m);
int launcher_model_cycle_interp_fps(LauncherModel *m);
const char *launcher_model_interp_fps_label(const LauncherModel *m);
void launcher_model_cycle_freq(LauncherModel *m);
const char *launcher_model_freq_label(const LauncherModel *m);
void launcher_model_volume_delta(LauncherModel *m, int delta);
int launcher_model_toggle_spu_hq(LauncherModel *m);
int launcher_model_toggle_skip_fmv(LauncherModel *m);
int launcher_model_toggle_turbo_loads(LauncherModel *m);
void launcher_model_cycle_language(LauncherModel *m);
const char *launcher_model_language_label(const LauncherModel *m);
int launcher_model_cycle_deadzone_pct(LauncherModel *m);
const char *launcher_model_deadzone_pct_label(const LauncherModel *m);
void launcher_model_toggle_rewind_enabled(LauncherModel *m);
void launcher_model_cycle_rewind_depth(LauncherModel *m);
const char *launcher_model_rewind_depth_label(const LauncherModel *m);
void launcher_model_cycle_rewind_interval(LauncherModel *m);
const char *launcher_model_rewind_interval_label(const LauncherModel *m);
bool launcher_model_can_restore_defaults(const LauncherModel *m);
void launcher_model_request_restore_defaults(LauncherModel *m);
void launcher_model_cancel_restore_defaults(LauncherModel *m);
void launcher_model_restore_defaults(LauncherModel *m);

// [SECTION] Controller settings and capture
void launcher_model_open_config(LauncherModel *m, int player);
void launcher_model_set_pad_mode(LauncherModel *m, int player, int type);
int launcher_model_active_button_count(const LauncherModel *m, int player);
int launcher_model_cycle_player_src(LauncherModel *m, int player);
int launcher_model_deadzone_delta(LauncherModel *m, int player, int delta);
void launcher_model_set_deadzone(LauncherModel *m, int player, int value);
int launcher_model_set_source(LauncherModel *m, int player, int type, int instance, const char *name,
                              const char *guid);
void launcher_model_set_mouse_source(LauncherModel *m, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel *m, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel *m);
void launcher_model_toggle_mouse_invert_y(LauncherModel *m);
void launcher_model_set_mouse_bind(LauncherModel *m, int index, int code);
void launcher_model_set_gyro_sensitivity(LauncherModel *m, float value);
void launcher_model_request_skip_toggle(LauncherModel *m);
void launcher_model_skip_confirm(LauncherModel *m);
void launcher_model_skip_cancel(LauncherModel *m);
int launcher_model_begin_capture(LauncherModel *m, int row);
int launcher_model_begin_capture_slot(LauncherModel *m, int row, int slot);
int launcher_model_begin_pad_capture(LauncherModel *m, int row);
void launcher_model_begin_map_all(LauncherModel *m);
void launcher_model_map_all_advance(LauncherModel *m);
void launcher_model_begin_assist_capture(LauncherModel *m, int shortcut, bool wants_pad);
void launcher_model_set_captured_key(LauncherModel *m, int code);
void launcher_model_set_captured_pad(LauncherModel *m, int code);
int launcher_model_assist_pad_button_capture_binding(const LauncherModel *m, int row, int button);
void launcher_model_reset_player_bindings(LauncherModel *m, int player);
void launcher_model_reset_assist_bindings(LauncherModel *m);
void launcher_model_cancel_capture(LauncherModel *m);
void launcher_model_begin_hk_capture(LauncherModel *m, int index);
void launcher_model_cancel_hk_capture(LauncherModel *m);
void launcher_model_begin_camera_capture(LauncherModel *m, int slot);
void launcher_model_cancel_camera_capture(LauncherModel *m);
const char *launcher_model_player_src_label(const LauncherModel *m, int player);
const char *launcher_button_name(int index);
const char *launcher_hotkey_name(int index);
const char *launcher_view_name(int index);
const char *launcher_model_relay_error_text(const char *code, int flag);

// [SECTION] Game file, views and commit
void launcher_model_set_rom(LauncherModel *m, const char *path);
const char *launcher_model_rom_path(const LauncherModel *m);
const char *launcher_model_effective_rom_path(const LauncherModel *m);
bool launcher_model_rom_verified(const LauncherModel *m);
// Whether the seed named any digest (CRC-32, SHA-1 or SHA-256) to check the
// game file against; without one no file can be verified or refused.
bool launcher_model_rom_digest_known(const LauncherModel *m);
// Why the chosen game file cannot be loaded (the host's check), or "" when
// it can or nothing is chosen.
const char *launcher_model_rom_problem(const LauncherModel *m);
void launcher_model_set_view(LauncherModel *m, int view);
void launcher_model_commit(LauncherModel *m, RecompLauncherCHostConfig *settings);

// Other consoles' entry points reached from initialisation and selection;
// a Super Nintendo seed gets their plain answers (no password file: empty
// text; no memory-card callback: nothing inspected; no firmware: status OK).
void launcher_model_password_reload(LauncherModel *m);

// [SECTION] Discs, firmware and memory cards (disc consoles)
int launcher_model_disc_count(const LauncherModel *m);
int launcher_model_disc_selected(const LauncherModel *m);
int launcher_model_disc_number(const LauncherModel *m, int index);
const char *launcher_model_disc_label(LauncherModel *m, int index);
const char *launcher_model_disc_path(const LauncherModel *m, int index);
const char *launcher_model_disc_suggested_name(const LauncherModel *m, int index);
bool launcher_model_disc_ready(const LauncherModel *m, int index);
int launcher_model_discs_ready_count(const LauncherModel *m);
void launcher_model_select_disc(LauncherModel *m, int index);
void launcher_model_set_disc_path(LauncherModel *m, int index, const char *path);
// Fills in the other discs of a set from the one that opens ("Disc 1" ->
// "Disc 2"); the number of discs filled in.
int launcher_model_autofill_sibling_discs(LauncherModel *m);

bool launcher_model_bios_applies(const LauncherModel *m);
bool launcher_model_bios_missing(const LauncherModel *m);
void launcher_model_refresh_bios_status(LauncherModel *m);
void launcher_model_set_bios_path(LauncherModel *m, const char *path);
// The player's firmware pick (empty: the built-in open firmware).
void launcher_model_request_bios_path(LauncherModel *m, const char *path);
void launcher_model_bios_confirm_accept(LauncherModel *m);
void launcher_model_bios_confirm_cancel(LauncherModel *m);
void lm_bios_kick_generate(LauncherModel *m);
void lm_bios_revert_uncommitted(LauncherModel *m);
// A finished job made the switched firmware part of the build.
void lm_bios_commit_switch(LauncherModel *m);
bool launcher_model_bios_blocks_play(const LauncherModel *m);
void launcher_model_bios_play_prompt(LauncherModel *m);
void launcher_model_bios_play_use_openbios(LauncherModel *m);
void launcher_model_bios_play_generate(LauncherModel *m);
void launcher_model_bios_play_cancel(LauncherModel *m);
bool launcher_model_setup_needs_bios_regen(const LauncherModel *m);
bool launcher_model_bios_prepare_available(const LauncherModel *m);
const char *launcher_model_bios_prepare_title(const LauncherModel *m);
const char *launcher_model_bios_prepare_note(const LauncherModel *m);
const char *launcher_model_bios_prepare_button(const LauncherModel *m);
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *m);
bool launcher_model_can_start_bios_regen(const LauncherModel *m);
void launcher_model_setup_start_bios_regen(LauncherModel *m);

void lm_inspect_memcard(LauncherModel *m, int card);
int launcher_model_memcard_blocks_used(const LauncherModel *m, int card);
void launcher_model_set_memcard_path(LauncherModel *m, int card, const char *path);
void launcher_model_toggle_memcard(LauncherModel *m, int card);
// 0, or the card formatter's error (the path is not taken then).
int launcher_model_new_memcard(LauncherModel *m, int card, const char *path);

// [SECTION] Peripheral editors and password record (other consoles' rows;
// each does nothing unless the seed offers it)
bool launcher_model_multitap_available(const LauncherModel *m);
bool launcher_model_multitap_enabled(const LauncherModel *m);
void launcher_model_toggle_multitap(LauncherModel *m);
int launcher_model_visible_player_count(const LauncherModel *m);
bool launcher_model_multitap_analog_available(const LauncherModel *m);
bool launcher_model_multitap_analog_enabled(const LauncherModel *m);
void launcher_model_toggle_multitap_analog(LauncherModel *m);
bool launcher_model_virtual_stylus_available(const LauncherModel *m);
bool launcher_model_virtual_stylus_enabled(const LauncherModel *m);
void launcher_model_toggle_virtual_stylus(LauncherModel *m);
void launcher_model_set_tpak_rom(LauncherModel *m, int port, const char *path);
void launcher_model_set_tpak_save(LauncherModel *m, int port, const char *path);
void launcher_model_clear_tpak(LauncherModel *m, int port);
bool launcher_model_tpak_enabled(const LauncherModel *m, int port);
void launcher_model_toggle_tpak(LauncherModel *m, int port);
void launcher_model_set_audio_device(LauncherModel *m, const char *name);
const char *launcher_model_audio_device_label(const LauncherModel *m);
void launcher_model_set_solar_zip(LauncherModel *m, const char *text);
void launcher_model_set_solar_country(LauncherModel *m, const char *text);
void launcher_model_set_solar_source(LauncherModel *m, int source);
void launcher_model_set_solar_manual_step(LauncherModel *m, int step);
void launcher_model_set_solar_full_sun(LauncherModel *m, int value);
void launcher_model_toggle_integer_scale(LauncherModel *m);
void launcher_model_toggle_hdpack(LauncherModel *m);
void launcher_model_set_hdpack_dir(LauncherModel *m, const char *folder);
void launcher_model_toggle_zapper_mouse(LauncherModel *m);
void launcher_model_toggle_zapper_crosshair(LauncherModel *m);
// Checks and stores a twelve-digit password (digits 1 to 8; blanks and
// dashes ignored) in the seed's record file, or the text as the first line
// of the password text file. False, with nothing written, when the text is
// refused or the file cannot be written.
bool launcher_model_password_commit(LauncherModel *m, const char *text);
// The password record's check byte over twelve digits.
uint8_t launcher_password_check_byte(const uint8_t digits[12]);

// [SECTION] Setup flow
bool launcher_model_setup_media_confirm_only(const LauncherModel *m);
bool launcher_model_can_finish_setup(const LauncherModel *m);
void launcher_model_finish_setup(LauncherModel *m);
bool launcher_model_can_launch(const LauncherModel *m);
bool launcher_model_netplay_disc_ok(const LauncherModel *m);
// Tests only: the folder taken as the executable's (null: the real one).
void launcher_sidecar_set_exe_dir_for_tests(const char *folder);

// [SECTION] Background jobs
// At most one job runs in the whole process, on a detached thread; the
// host's hooks from the seed do the work. Every starter does nothing for a
// null model or while a job runs (in this model or any other).
enum PrepJobKind : int32_t {
  PREP_JOB_PREPARE = 0,
  PREP_JOB_REBUILD = 1,
  PREP_JOB_TOOLCHAIN = 2,
  PREP_JOB_PGO = 3,
  PREP_JOB_FMV_TIMING = 4,
  PREP_JOB_BIOS = 5,
};
void launcher_model_start_prepare_disc(LauncherModel *m, const char *path);
void launcher_model_start_rebuild(LauncherModel *m);
void launcher_model_begin_rebuild_locked(LauncherModel *m);
void launcher_model_start_ensure_toolchain(LauncherModel *m);
bool launcher_model_can_advance_toolchain(const LauncherModel *m);
void launcher_model_skip_toolchain_update(LauncherModel *m);
void launcher_model_request_pgo_optimize(LauncherModel *m);
void launcher_model_pgo_confirm_cancel(LauncherModel *m);
void launcher_model_pgo_confirm_accept(LauncherModel *m);
void launcher_model_request_fmv_timing_optimize(LauncherModel *m);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *m);
void launcher_model_fmv_timing_confirm_accept(LauncherModel *m);
void launcher_model_begin_bios_prepare(LauncherModel *m);
// Once per frame: takes progress and the result back and chains the next step.
void launcher_model_poll_prepare_disc(LauncherModel *m);
// True while a job thread of this process has not returned from its hook.
bool launcher_job_thread_active(void);
// Tests only: the next job start fails as if no thread could be made.
void launcher_jobs_fail_next_thread_for_tests(void);

// [SECTION] ROM patch, MSU-1 patch and battery saves
void launcher_model_set_rom_patch(LauncherModel *m, const char *path);
void launcher_model_clear_rom_patch(LauncherModel *m);
void launcher_model_toggle_rom_patch(LauncherModel *m);
// 1 when there is nothing to do or the patched file is ready; 0 with
// rom_patch_message set.
int launcher_model_prepare_rom_patch(LauncherModel *m);
void launcher_model_apply_msu1_patch(LauncherModel *m);
void launcher_model_skip_msu1_patch(LauncherModel *m);
void launcher_model_toggle_msu1(LauncherModel *m);
void launcher_model_set_msu1_dir(LauncherModel *m, const char *folder);
// Copy the chosen file over the battery save (the old save kept as ".bak"
// first), or move the save to ".bak". False, with the model's message set,
// when a copy failed; the old save then stays.
bool launcher_model_import_sram(LauncherModel *m, const char *file);
bool launcher_model_clear_sram(LauncherModel *m);
// Reads a regular file of at most max_size bytes whole (a malloc'd buffer the
// caller frees); 0, with the reason on standard error, when it cannot.
int lm_read_whole_file(const char *path, uint8_t **out, uint64_t *out_length, uint64_t max_size);
const char *lm_path_extension(const char *path);
void lm_msu1_target_path(const char *game, char out[600]);
// Copies a regular file of at most kLauncherBatterySaveMaxBytes through a
// temporary file that is renamed over `to`; false (and `to` untouched) on any
// failure, a write error included.
bool lm_copy_file(const char *from, const char *to);
// The largest battery save of any console the launcher serves, with room.
constexpr size_t kLauncherBatterySaveMaxBytes = 16u << 20;
