// [SECTION] Launcher model initialisation and its small queries.
#include "launcher/launcher_model.h"

#include <cstdlib>
#include <initializer_list>

#include "launcher/launcher_model_internal.h"
#include "launcher/launcher_settings.h"
#include "platform/corvane_paths.h"
#include "platform/platform_file.h"

using namespace lm;

namespace lm {

// The reader's own check: never an open that could wait (a FIFO).
bool FileReadable(const char *path) { return path && path[0] && platform_check_regular(path) == kPlatformReadOk; }

// The model holds the port's netplay table as an opaque pointer, which is the seed's netplay
// value; this gives it its real type, or null when the port supplied none.
const RecompNetplayTable *NetplayTableOf(const LauncherModel *m) {
  return reinterpret_cast<const RecompNetplayTable *>(m->netplay);
}

}  // namespace lm

namespace {

const char *const kDefaultKeyNames[12] = {"Up", "Down", "Left", "Right", "X", "Z",
                                          "S",  "A",    "D",    "C",     "Enter", "RShift"};

// A linear scan of a literal list, used below to reset a setting that holds none of its allowed
// values.
bool OneOf(int v, std::initializer_list<int> set) {
  for (int x : set)
    if (x == v)
      return true;
  return false;
}

template <typename T>
int ListCount(const T *list, int count) {
  // A list counts only when its pointer is set and its count is positive; a null list or a count
  // of 0 or below gives 0.
  return list && count > 0 ? count : 0;
}

// Fields assigned straight from the seed keep the seed's pointers (name lists, callbacks, texts),
// so what they point at must stay valid while the model uses it.
void CopySeed(LauncherModel *m, const RecompLauncherCSeed *s) {
  Copy(m->title, s->title ? s->title : "Unknown Game");
  Copy(m->region, s->region);
  Copy(m->console_name, s->console_name);
  Copy(m->rom_sidecar_name, s->rom_sidecar_name);
  m->widescreen_offered = s->widescreen_offered != 0;
  m->msu1_offered = s->msu1_offered != 0;
  Copy(m->msu1_patch_prompt, s->msu1_patch_prompt);
  Copy(m->msu1_patch_path, s->msu1_patch_path);
  Copy(m->battery_save_path, s->battery_save_path);
  m->has_battery_save = s->battery_save_path && s->battery_save_path[0];
  // Zero means two players; anything else is held to 1..8, so 12 becomes 8 and -1 becomes 1.
  m->player_count = s->player_count == 0 ? 2 : Clamp(s->player_count, 1, 8);
  m->expected_crc32 = s->expected_crc32;
  m->has_expected_crc32 = s->has_expected_crc32 != 0;
  m->expected_sha256_list = s->expected_sha256_list;
  // SHA-256 entries are counted only when the count is positive; SHA-1 entries also need a
  // non-null list.
  m->expected_sha256_count = s->expected_sha256_count > 0 ? s->expected_sha256_count : 0;
  m->expected_sha1_list = s->expected_sha1_list;
  m->expected_sha1_count = s->expected_sha1_list && s->expected_sha1_count > 0 ? s->expected_sha1_count : 0;
  m->pad_type_offered = s->pad_type_offered != 0;
  m->pad_type_selectable = s->pad_type_selectable != 0;
  m->fixed_pad_type = Clamp(s->fixed_pad_type, 0, 2);
  m->aspect_mask = s->aspect_mask;
  m->controller_panel_hidden = s->controller_panel_hidden != 0;
  m->window_size_offered = s->window_size_offered != 0;
  m->renderer_offered = s->renderer_offered != 0;
  m->internal_resolution_offered = s->internal_resolution_offered != 0;
  m->antialiasing_offered = s->antialiasing_offered != 0;
  m->texture_filter_offered = s->texture_filter_offered != 0;
  m->screen_kind_offered = s->screen_kind_offered != 0;
  m->frame_interp_offered = s->frame_interp_offered != 0;
  m->spu_hq_offered = s->spu_hq_offered != 0;
  m->skip_fmv_offered = s->skip_fmv_offered != 0;
  m->bios_needed = s->bios_needed != 0;
  m->deadzone_steps_offered = s->deadzone_steps_offered != 0;
  m->perspective_texturing_offered = s->perspective_texturing_offered != 0;
  m->rewind_offered = s->rewind_offered != 0;
  m->vsync_offered = s->vsync_offered != 0;
  m->fmv_filter_offered = s->fmv_filter_offered != 0;
  m->scanlines_offered = s->scanlines_offered != 0;
  m->identity_offered = s->identity_offered != 0;
  m->identity_text = s->identity_text;
  m->bindings_section_hidden = s->bindings_section_hidden != 0;
  m->mouse_offered = s->mouse_offered != 0;
  m->gyro_offered = s->gyro_offered != 0;
  m->scaling_filter_offered = s->scaling_filter_offered != 0;
  m->affine_filter_offered = s->affine_filter_offered != 0;
  m->frame_blend_offered = s->frame_blend_offered != 0;
  m->run_ahead_offered = s->run_ahead_offered != 0;
  m->shader_offered = s->shader_offered != 0;
  m->solar_offered = s->solar_offered != 0;
  m->in_game = s->in_game != 0;
  m->in_game_launcher_offered = s->in_game_launcher_offered != 0;
  m->integer_scale_offered = s->integer_scale_offered != 0;
  m->hdpack_offered = s->hdpack_offered != 0;
  m->zapper_offered = s->zapper_offered != 0;
  m->adaptive_view_offered = s->adaptive_view_offered != 0;
  m->virtual_stylus_offered = s->virtual_stylus_offered != 0;
  m->keeps_bindings = s->keeps_bindings != 0;
  m->assist_tools_offered = s->assist_tools_offered != 0;
  m->assist_description = s->assist_description;
  m->credits_text = s->credits_text;
  Copy(m->password_text_file, s->password_text_file);
  Copy(m->password_label, s->password_label);
  Copy(m->password_file, s->password_file);
  Copy(m->password_caption, s->password_caption);
  m->password_record_size = s->password_record_size;
  m->password_record_offset = s->password_record_offset;
  m->disc_inspect_callback = s->disc_inspect_callback;
  m->sbi_callback = s->sbi_callback;
  m->rom_check_callback = s->rom_check_callback;
  m->memcard_callback = s->memcard_callback;
  m->bios_check_callback = s->bios_check_callback;
  m->bios_inspect_callback = s->bios_inspect_callback;
  m->bios_inspect_user = s->bios_inspect_user;
  m->bios_name = s->bios_name;
  m->host_keeps_rom_path = s->host_keeps_rom_path != 0;
  m->setup_paths_callback = s->setup_paths_callback;
  m->setup_discs_callback = s->setup_discs_callback;
  m->setup_paths_user = s->setup_paths_user;
  Copy(m->media_noun, s->media_noun ? s->media_noun : "ROM");
  m->language_names = s->language_names;
  m->language_count = ListCount(s->language_names, s->language_count);
  m->aspect_options = s->aspect_options;
  m->aspect_option_count = ListCount(s->aspect_options, s->aspect_option_count);
  m->aspect_experimental = s->aspect_experimental != 0;
  Copy(m->aspect_label_text, s->aspect_label);
  m->aspect_help = s->aspect_help;
  m->display_layout_names = s->display_layout_names;
  m->display_layout_count = ListCount(s->display_layout_names, s->display_layout_count);
  m->assist_names = s->assist_names;
  // At most 8 assist entries, and none without a name list.
  m->assist_count = s->assist_names ? Clamp(s->assist_count, 0, 8) : 0;
  // The seed numbers the shortcut from 1, the model from 0, and -1 means none: with four assists,
  // 3 becomes 2 and 5 becomes -1.
  m->assist_mask_shortcut = s->assist_mask_shortcut >= 1 && s->assist_mask_shortcut <= m->assist_count
                                ? s->assist_mask_shortcut - 1 : -1;
  // A non-positive minimum becomes 2, and a maximum below the minimum is raised to it, so min 0
  // and max 1 give 2 and 2.
  m->fast_forward_min = s->fast_forward_min > 0 ? s->fast_forward_min : 2;
  m->fast_forward_max = s->fast_forward_max < m->fast_forward_min ? m->fast_forward_min : s->fast_forward_max;
  m->pak_port_count = Clamp(s->pak_port_count, 0, 4);
  m->pak_inspect_callback = s->pak_inspect_callback;
  Copy(m->boxart_path, s->boxart_path);
  m->audio_device_names = s->audio_device_names;
  m->audio_device_count = ListCount(s->audio_device_names, s->audio_device_count);
  m->renderer_labels = s->renderer_labels;
  m->renderer_ids = s->renderer_ids;
  // Renderers count if either the labels or the ids are given.
  m->renderer_count = s->renderer_labels || s->renderer_ids ? (s->renderer_count > 0 ? s->renderer_count : 0) : 0;
  m->renderer_note = s->renderer_note;
  m->internal_resolution_labels = s->internal_resolution_labels;
  m->internal_resolution_values = s->internal_resolution_values;
  // Internal resolutions need both labels and values, because
  // launcher_model_apply_internal_resolution_settings reads the values array whenever the count is
  // positive.
  m->internal_resolution_count = s->internal_resolution_labels && s->internal_resolution_values
                                     ? (s->internal_resolution_count > 0 ? s->internal_resolution_count : 0) : 0;
  m->internal_resolution_note = s->internal_resolution_note;
  m->dynamic_resolution_offered = s->dynamic_resolution_offered != 0;
  m->render_pipeline_offered = s->render_pipeline_offered != 0;
  m->quality_mask = s->quality_mask;
  m->quality_detected = s->quality_detected;
  Copy(m->quality_detail, s->quality_detail);
  m->quality_apply_callback = s->quality_apply_callback;
  m->quality_detect_callback = s->quality_detect_callback;
  // Without a setup flow these fields keep the zeros from launcher_model_init's memset.
  if (s->setup_flow) {
    m->setup_flow = true;
    m->open_setup_at_start = s->open_setup_at_start != 0;
    m->setup_button_label = s->setup_button_label;
    m->setup_description = s->setup_description;
    m->generate_step = s->generate_step != 0;
    m->prepare_title = s->prepare_title;
    m->prepare_status = s->prepare_status;
    m->prepare_done_text = s->prepare_done_text;
    m->prepare_callback = s->prepare_callback;
    m->convert_callback = s->convert_callback;
    m->rebuild_callback = s->rebuild_callback;
    m->auto_build = s->auto_build != 0;
    m->restart_after_job = s->restart_after_job != 0;
    m->rebuild_status = s->rebuild_status;
    m->rebuild_done_text = s->rebuild_done_text;
    m->setup_required = s->setup_required != 0;
    m->toolchain_step = s->toolchain_step != 0;
    m->toolchain_ready_callback = s->toolchain_ready_callback;
    m->ensure_toolchain_callback = s->ensure_toolchain_callback;
    m->toolchain_update_callback = s->toolchain_update_callback;
    m->toolchain_hint_callback = s->toolchain_hint_callback;
    m->toolchain_from_system = s->toolchain_from_system != 0;
  }
  m->pgo_callback = s->pgo_callback;
  m->pgo_status = s->pgo_status;
  m->pgo_done_text = s->pgo_done_text;
  m->fmv_timing_callback = s->fmv_timing_callback;
  m->fmv_timing_status = s->fmv_timing_status;
  m->fmv_timing_done_text = s->fmv_timing_done_text;
  m->bios_prepare_callback = s->bios_prepare_callback;
  m->bios_prepare_title = s->bios_prepare_title;
  m->bios_prepare_note = s->bios_prepare_note;
  m->bios_prepare_button = s->bios_prepare_button;
  m->bios_prepare_status = s->bios_prepare_status;
  m->bios_prepare_done_text = s->bios_prepare_done_text;
  m->rom_patch_offered = s->rom_patch_offered != 0;
  Copy(m->rom_patch_label, s->rom_patch_label);
  Copy(m->rom_patch_cache_dir, s->rom_patch_cache_dir);
  Copy(m->rom_patch_output_sha1, s->rom_patch_output_sha1);
  m->netplay = s->netplay;
  // Netplay is live only when the port enables it and also supplies a table; later code uses this
  // flag before dereferencing the table.
  m->netplay_effective = s->netplay_enabled && s->netplay;
  m->netplay_activity_callback = s->netplay_activity_callback;
  m->netplay_view_names = s->netplay_view_names;
  m->netplay_view_count = m->netplay_effective && s->netplay_view_names ? Clamp(s->netplay_view_count, 0, 16) : 0;
  m->mod_provider = s->mod_provider;
  m->game_file_patterns = s->game_file_patterns;
  m->game_file_pattern_count = s->game_file_pattern_count;
  m->game_file_picker_label = s->game_file_picker_label;
  m->bios_picker_patterns = s->bios_picker_patterns;
  m->bios_picker_count = s->bios_picker_count;
  m->bios_picker_label = s->bios_picker_label;
  // Discs: the leading entries with a default path are usable.
  int usable = 0;
  // Counting stops at the first entry without a default path, and at 8 or disc_count. Paths set,
  // set, empty, set give 2 usable discs.
  if (s->disc_set)
    while (usable < s->disc_count && usable < 8 && s->disc_set[usable].default_path &&
           s->disc_set[usable].default_path[0])
      usable++;
  // With no usable discs the set is dropped, so disc_count 0 always pairs with a null disc_set.
  m->disc_set = usable ? s->disc_set : nullptr;
  m->disc_count = usable;
}

void NormaliseSettings(LauncherModel *m, const RecompLauncherCSeed *s) {
  RecompLauncherCHostConfig &c = m->settings;
  // Any view is out of range when there are no netplay views, so it falls back to 0.
  if (c.NetplayView < 0 || c.NetplayView >= m->netplay_view_count)
    c.NetplayView = 0;
  // SelectedDisc counts from 1, and 0 or below picks the first disc. SelectedDisc 5 with three
  // discs gives Clamp(4, 0, 2) = 2. With no discs the selection is -1.
  if (m->disc_count > 0)
    m->disc_selected = c.SelectedDisc > 0 ? Clamp(c.SelectedDisc - 1, 0, m->disc_count - 1) : 0;
  else
    m->disc_selected = -1;
  if (!OneOf(c.Depth, {50, 100, 150, 200}))
    c.Depth = 50;
  if (!OneOf(c.Interval, {1, 4, 8, 12, 15}))
    c.Interval = 15;
  if (m->rom_patch_offered) {
    // The patch stays on only when a patch path is set.
    c.RomPatchEnabled = c.RomPatchEnabled && c.RomPatchPath[0] ? 1 : 0;
  } else {
    c.RomPatchEnabled = 0;
    c.RomPatchPath[0] = 0;
  }
  // A non-positive speed starts at the port's minimum, and the clamp then keeps any speed between
  // the minimum and the maximum.
  if (c.FastForwardSpeed <= 0)
    c.FastForwardSpeed = m->fast_forward_min;
  c.FastForwardSpeed = Clamp(c.FastForwardSpeed, m->fast_forward_min, m->fast_forward_max);
  // These patch results are cleared on every init rather than taken from stored settings.
  c.RomPatchSourcePath[0] = 0;
  c.RomPatchOutputSha1[0] = 0;
  c.RomPatchCrc[0] = 0;
  // Both default arrays must be present. Each memcpy reads as many bytes as the model's own arrays
  // hold.
  if (s && s->assist_default_keys && s->assist_default_pads) {
    memcpy(m->assist_default_keys, s->assist_default_keys, sizeof(m->assist_default_keys));
    memcpy(m->assist_default_pads, s->assist_default_pads, sizeof(m->assist_default_pads));
    for (int i = 0; i < m->assist_count; i++) {
      // A zero entry counts as unbound and takes the port's default; only the first assist_count
      // slots are filled.
      if (!c.AssistKeys[i])
        c.AssistKeys[i] = m->assist_default_keys[i];
      if (!c.AssistPads[i])
        c.AssistPads[i] = m->assist_default_pads[i];
    }
  } else {
    // Without port defaults, the user's current assists become the defaults.
    memcpy(m->assist_default_keys, c.AssistKeys, sizeof(m->assist_default_keys));
    memcpy(m->assist_default_pads, c.AssistPads, sizeof(m->assist_default_pads));
  }
  if (m->scaling_filter_offered) {
    c.LinearFiltering = c.LinearFiltering ? 1 : 0;
    // Linear filtering and sharp scaling exclude each other, and linear wins.
    if (c.LinearFiltering)
      c.SharpScaling = 0;
  }
  if (m->frame_blend_offered)
    c.FrameBlend = c.FrameBlend ? 1 : 0;
  if (m->run_ahead_offered)
    c.RunAhead = Clamp(c.RunAhead, 0, 4);
  // Match data is never carried over from stored settings.
  memset(c.NetplayMatch, 0, sizeof(c.NetplayMatch));
}

// What the port declares about itself; a launcher without a seed is a
// plain two-player cartridge launcher.
void SeedModel(LauncherModel *m, const RecompLauncherCSeed *seed) {
  // These are the same fallbacks CopySeed uses for a missing title, media noun and player count,
  // with no assist shortcut and a fixed 2x fast-forward.
  if (!seed) {
    Copy(m->title, "Unknown Game");
    m->player_count = 2;
    Copy(m->media_noun, "ROM");
    m->assist_mask_shortcut = -1;
    m->fast_forward_min = m->fast_forward_max = 2;
  } else {
    CopySeed(m, seed);
  }
}

void SetPlayerAndLobbyTexts(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  const RecompNetplayTable *np = NetplayTableOf(m);
  // A player who never named themselves takes the service's name; without
  // one the lobby browser asks for it.
  if (!c.PlayerName[0] && np && np->player_name) {
    const char *name = np->player_name(np->user);
    if (name)
      Copy(c.PlayerName, name);
  }
  // The model keeps its own copy of the name for the lobby screens, taken after the service
  // fallback.
  Copy(m->player_name, c.PlayerName);
  if (const char *url = np && np->server_url ? np->server_url(np->user) : nullptr)
    Copy(m->lobby_server_url, url);
  // With no name the lobby name stays empty, as the model was zeroed.
  if (m->player_name[0])
    snprintf(m->lobby_name, sizeof(m->lobby_name), "%s's Lobby", m->player_name);
  Copy(m->lobby_port, "7777");
  Copy(m->lobby_address, "127.0.0.1");
  Copy(m->lobby_port2, "7777");
  Copy(m->lobby_host_address, "Detecting...");
  // Fixed lobby starting values. SizePlayersAndLobby may replace the rollback choice, and
  // DecideStartView may replace rollback and seats for a lobby that is already open.
  m->lobby_seats = 6;
  m->lobby_size_pref = 10;
  m->lobby_rollback = true;
  m->lobby_options[3] = true;
}

void TakeDefaults(LauncherModel *m, const RecompLauncherCSeed *seed) {
  RecompLauncherCHostConfig &c = m->settings;
  // The port's defaults are copied whole into the model and flagged as present; without them
  // has_defaults stays false.
  if (seed && seed->defaults) {
    m->defaults = *seed->defaults;
    m->has_defaults = true;
  }
  if (!m->adaptive_view_offered)
    c.AdaptiveView = 0;
  // Any value of 0 or above enables the card and a negative one disables it: -1 gives 0, and 0 and
  // 2 give 1. Settings that are all zeros therefore enable both cards.
  for (int i = 0; i < 2; i++) c.MemcardEnabled[i] = c.MemcardEnabled[i] >= 0 ? 1 : 0;
}

// The console's profile by name; an unknown console with PlayStation-like
// options is taken for one.
void ChooseProfile(LauncherModel *m, const RecompLauncherCSeed *seed) {
  if (!seed) {
    m->profile = &kSystemProfileSnes;
  } else {
    // A null result means the console name matched no profile.
    m->profile = launcher_profile_for_console(seed->console_name);
    if (!m->profile) {
      bool psx_like = seed->pad_type_offered || seed->window_size_offered || seed->renderer_offered ||
                      seed->internal_resolution_offered || seed->bios_needed;
      m->profile = psx_like ? &kSystemProfilePsx : &kSystemProfileSnes;
    }
  }
}

void SizePlayersAndLobby(LauncherModel *m) {
  const RecompNetplayTable *np = NetplayTableOf(m);
  // A profile max_players of 0 or below sets no cap.
  if (m->profile->max_players > 0 && m->player_count > m->profile->max_players)
    m->player_count = m->profile->max_players;
  {
    // The room is sized for a local game (argument 0) from the service's answer. Answers below 2
    // are ignored, and the result is held to 2..8, so four players and an answer of 12 give 8.
    int size = m->player_count > 0 ? m->player_count : 2;
    // netplay_effective implies the table is non-null, so np needs no separate check here.
    if (m->netplay_effective && np->room_size_answer) {
      int answer = np->room_size_answer(np->user, 0);
      if (answer >= 2)
        size = answer;
    }
    m->lobby_size = Clamp(size, 2, 8);
    // The service's rollback default for a room of that size; -1: none.
    if (np && np->rollback_default) {
      int rollback = np->rollback_default(np->user, m->lobby_size);
      if (rollback >= 0)
        m->lobby_rollback = rollback != 0;
    }
  }
}

void NormalisePadTypes(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  if (m->pad_type_offered) {
    if (m->pad_type_selectable) {
      for (int p = 0; p < 8; p++) {
        // When the profile lists its pad modes, a stored mode not on the list is replaced by the
        // first listed mode.
        if (m->profile->pad_modes && m->profile->pad_mode_count > 0) {
          bool found = false;
          for (int k = 0; k < m->profile->pad_mode_count; k++)
            found |= m->profile->pad_modes[k].value == c.PadMode[p];
          if (!found)
            c.PadMode[p] = m->profile->pad_modes[0].value;
        } else {
          // Without a list, mode 0 becomes 1, and a port whose SourceP is 1 is forced to mode 2.
          if (c.PadMode[p] == 0)
            c.PadMode[p] = 1;
          if (c.SourceP[p] == 1)
            c.PadMode[p] = 2;
        }
      }
    } else {
      // When the pad type is not selectable, all eight ports take the seed's fixed type, which
      // CopySeed clamped to 0..2.
      for (int p = 0; p < 8; p++) c.PadMode[p] = m->fixed_pad_type;
    }
  }
}

void InspectTransferPaks(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  // Reads profile and player_count, so this runs after ChooseProfile and SizePlayersAndLobby.
  int ports = launcher_model_pak_ports(m);
  for (int i = 0; i < 4; i++) {
    // All four slots are cleared first, so ports beyond the count and those without a ROM path or
    // callback end up invalid.
    memset(m->pak_info[i], 0, sizeof(m->pak_info[i]));
    m->pak_info_valid[i] = false;
    // An empty save path is passed as nullptr, and a nonzero return marks the slot valid.
    if (i < ports && c.PakRomPaths[i][0] && m->pak_inspect_callback)
      m->pak_info_valid[i] =
          m->pak_inspect_callback(c.PakRomPaths[i], c.PakSavePaths[i][0] ? c.PakSavePaths[i] : nullptr,
                                  m->pak_info[i]) != 0;
  }
}

// Aspect, layout and window width, internal resolution, screen kind and
// the texture and FMV filters.
void NormaliseDisplay(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  if (m->aspect_option_count > 0) {
    // An option list wins over the mask. The index is held inside the list.
    c.DisplayAspect = Clamp(c.DisplayAspect, 0, m->aspect_option_count - 1);
  } else if (m->aspect_mask) {
    // With only a mask, bit value 2 permits index 2 and bit value 1 permits index 1. Mask 1 with
    // aspect 2 gives 1; mask 2 with aspect 1 gives 0. With neither a list nor a mask, the aspect
    // is left as stored.
    c.DisplayAspect = Clamp(c.DisplayAspect, 0, 2);
    if (c.DisplayAspect == 2 && !(m->aspect_mask & 2))
      c.DisplayAspect = (m->aspect_mask & 1) ? 1 : 0;
    if (c.DisplayAspect == 1 && !(m->aspect_mask & 1))
      c.DisplayAspect = 0;
  }

  // Without layout names the layout is always 0.
  c.DisplayLayout = m->display_layout_count > 0 ? Clamp(c.DisplayLayout, 0, m->display_layout_count - 1) : 0;
  if (m->window_size_offered && !OneOf(c.WindowWidth, {960, 1280, 1600, 1920}))
    c.WindowWidth = 960;

  if (m->internal_resolution_offered) {
    // Zero means unset and becomes 1x before the clamp to 1..4.
    if (c.Supersampling == 0)
      c.Supersampling = 1;
    c.Supersampling = Clamp(c.Supersampling, 1, 4);
    launcher_model_apply_internal_resolution_settings(m);
  }

  if (m->screen_kind_offered) {
    // Without a profile list there are four screen kinds.
    int kinds = m->profile->screen_kinds && m->profile->screen_kind_count > 0 ? m->profile->screen_kind_count : 4;
    c.ScreenKind = Clamp(c.ScreenKind, 0, kinds - 1);
  }
  if (m->texture_filter_offered)
    c.TextureFilter = c.TextureFilter ? 1 : 0;
  // Values outside 1..4 fall back to 4.
  if (m->fmv_filter_offered && (c.FmvFilter < 1 || c.FmvFilter > 4))
    c.FmvFilter = 4;
}

// Renderer, frame interpolation, vsync and language.
void NormaliseRendererAndTiming(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  // Called without checking renderer_offered because the function checks it itself.
  launcher_model_apply_renderer_settings(m);
  if (m->frame_interp_offered && !OneOf(c.InterpFps, {0, 90, 120, 144, 165, 240}))
    c.InterpFps = 0;
  if (m->vsync_offered && (c.VSync < 1 || c.VSync > 3))
    c.VSync = 1;
  if (m->language_count > 0)
    c.Language = Clamp(c.Language, 0, m->language_count - 1);
}

// Dead-zone steps, mouse and motion, widescreen cells.
void NormaliseInputs(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  if (m->deadzone_steps_offered) {
    // This subtracts the non-negative remainder, so the value rounds down to a multiple of 5
    // before the clamp to 0..50. 23 gives 20, and -3 gives -3 - 2 = -5, which clamps to 0. The
    // second player takes the same value.
    c.Deadzone = Clamp(c.Deadzone - ((c.Deadzone % 5) + 5) % 5, 0, 50);
    c.DeadzoneP2 = c.Deadzone;
  }

  if (m->mouse_offered) {
    // A sensitivity of 0 or below is treated as never configured, and the whole mouse preset is
    // applied, including the first player's source.
    if (c.MouseSensitivity <= 0) {
      c.SourceP1 = 1;
      c.MouseSource = 1;
      c.MouseSensitivity = 0.06f;
      c.MouseInvertX = 0;
      c.MouseInvertY = 1;
      c.MouseBind[0] = 0;
      c.MouseBind[1] = 2;
      c.MouseBind[2] = -1;
    } else {
      // A configured sensitivity is only held to 0.01..0.5.
      c.MouseSensitivity = ClampF(c.MouseSensitivity, 0.01f, 0.5f);
    }
  }
  if (m->gyro_offered)
    c.GyroSensitivity = c.GyroSensitivity <= 0 ? 1.0f : ClampF(c.GyroSensitivity, 0.25f, 4.0f);

  if (m->profile->features[kLauncherFeatureWsCells])
    c.WsCells = c.WsCells == 0 ? 8 : Clamp(c.WsCells, 1, 16);
}

// The game file to start with: a readable argument, else the remembered
// file of the port's own sidecar, of "rom.cfg" or of "disc.cfg", else the
// argument as given.
void ChooseStartingGame(LauncherModel *m, const char *rom_argument) {
  const char *start = nullptr;
  // launcher_model_set_rom is called while this buffer is still in scope, so a remembered name is
  // read from here.
  char remembered[1024];
  // FileReadable rejects missing and non-regular paths, so such an argument falls through to the
  // remembered names.
  if (rom_argument && rom_argument[0] && FileReadable(rom_argument)) {
    start = rom_argument;
  } else {
    const char *sidecar = m->rom_sidecar_name[0] ? m->rom_sidecar_name : "rom.cfg";
    // The port's sidecar is tried first. rom.cfg and disc.cfg follow, each skipped when it is the
    // sidecar itself. After that the argument is kept even though it is unreadable. Without any of
    // these, start stays null.
    if (lm_try_cached_rom_name(sidecar, remembered))
      start = remembered;
    else if (!equal(sidecar, "rom.cfg") && lm_try_cached_rom_name("rom.cfg", remembered))
      start = remembered;
    else if (!equal(sidecar, "disc.cfg") && lm_try_cached_rom_name("disc.cfg", remembered))
      start = remembered;
    else if (rom_argument && rom_argument[0])
      start = rom_argument;
  }
  launcher_model_set_rom(m, start);
  launcher_model_password_reload(m);
  // Both memory card slots, 0 and 1, are inspected after the game is set.
  lm_inspect_memcard(m, 0);
  lm_inspect_memcard(m, 1);
}

void ResetViewState(LauncherModel *m) {
  m->view = kViewDashboard;
  m->action = 0;
  m->settings_page = 0;
  m->setup_open = false;
  // Setup starts at step 1. DecideStartView may choose step 0 for the build tools.
  m->setup_step = 1;
  m->toolchain_download = true;
  m->job_phase = 0;
  // A job fraction of -1 appears to mean no job is in progress.
  m->job_fraction = -1;
}

// The toolchain's state, an open lobby the port asked for at start, and
// whether the setup opens (and at which step).
void DecideStartView(LauncherModel *m, const RecompLauncherCSeed *seed) {
  const RecompNetplayTable *np = NetplayTableOf(m);
  // Without a toolchain step, every toolchain field is cleared so no stale state is shown.
  if (!m->toolchain_step) {
    m->toolchain_ready = false;
    m->toolchain_update_available = false;
    m->toolchain_current[0] = m->toolchain_latest[0] = m->toolchain_hint[0] = 0;
  }
  launcher_model_refresh_bios_status(m);
  if (m->netplay_effective && seed && seed->netplay_open_at_start) {
    // netplay_effective guarantees np here. A lobby counts as pending only when the service
    // reports one.
    bool pending = np->in_lobby && np->in_lobby(np->user) != 0;
    if (m->netplay_activity_callback)
      m->netplay_activity_callback(1);
    m->netplay_activity_reported = true;
    m->view = kViewLobbyBrowser;
    m->lobby_browser_refresh = true;
    // The launcher shows the room as joined only with both a pending lobby and a room name from
    // the seed.
    if (pending && seed->netplay_room_name && seed->netplay_room_name[0]) {
      m->lobby_joined = true;
      Copy(m->lobby_room_name, sizeof(m->lobby_room_name), seed->netplay_room_name);
    } else {
      m->lobby_joined = false;
      m->lobby_room_name[0] = 0;
    }
    if (pending) {
      m->lobby_rollback = np->rollback && np->rollback(np->user) != 0;
      int seats = np->room_size ? np->room_size(np->user) : 0;
      // A room size of 1 or less keeps the default of 6 seats.
      m->lobby_seats = seats > 1 ? seats : 6;
    }
  }
  if (m->setup_flow) {
    // With no toolchain step the tools count as ready. With one, readiness needs a callback that
    // returns true.
    bool ready = true;
    if (m->toolchain_step) {
      ready = m->toolchain_ready_callback && m->toolchain_ready_callback();
      m->toolchain_ready = ready;
      // Without an update feed the build-tools page shows what the system
      // has, ready or not.
      if ((!ready || m->toolchain_from_system) && m->toolchain_hint_callback) {
        const char *hint = m->toolchain_hint_callback();
        Copy(m->toolchain_hint, hint);
      }
      // Updates are checked only once the tools are ready, into two version buffers of 64
      // characters each.
      if (ready && m->toolchain_update_callback)
        m->toolchain_update_available = m->toolchain_update_callback(m->toolchain_current, 64, m->toolchain_latest,
                                                                     64) != 0;
    }
    bool firmware_bad = m->bios_needed && !m->bios_ok;
    // Setup opens when the port asks for it, when no game is chosen, when the size text is "--",
    // or when required firmware is not OK.
    if (m->open_setup_at_start || !m->rom_chosen || strcmp(m->rom_size_text, "--") == 0 || firmware_bad)
      m->setup_open = true;
    if (m->setup_open)
      m->setup_step = m->toolchain_step && (!ready || m->toolchain_update_available) ? 0 : 1;
  }
}

void SetBindingLabels(LauncherModel *m) {
  // The button count is held to 0..24, and without a profile there are 12 rows.
  int rows = m->profile ? Clamp(m->profile->pad_button_count, 0, 24) : 12;
  for (int p = 0; p < 8; p++)
    for (int r = 0; r < 24; r++) {
      // Only the first min(rows, 12) keys get default names. A profile with 8 buttons names rows
      // 0..7 Up through A, and the other 16 rows read "(unbound)".
      Copy(m->key_labels[p][r], r < rows && r < 12 ? kDefaultKeyNames[r] : "(unbound)");
      Copy(m->alt_key_labels[p][r], "(unbound)");
      Copy(m->pad_labels[p][r], "(unbound)");
    }
  for (auto &label : m->camera_labels) Copy(label, "(unbound)");
  for (auto &label : m->hotkey_labels) Copy(label, "(unbound)");
  memset(m->mod_flags, 0, sizeof(m->mod_flags));
}

}  // namespace

void launcher_model_init(LauncherModel *m, const RecompLauncherCHostConfig *settings,
                         const RecompLauncherCSeed *seed, const char *rom_argument) {
  if (!m)
    return;
  // Zeroing the model first means any field not set below starts at 0, false or null, including
  // the settings when none are given.
  memset(m, 0, sizeof(*m));
  SeedModel(m, seed);
  // The settings are a working copy, normalised to what the port offers.
  if (settings)
    m->settings = *settings;
  // Runs after SeedModel because it needs the disc count, fast-forward range and assist count from
  // the seed.
  NormaliseSettings(m, seed);
  SetPlayerAndLobbyTexts(m);
  TakeDefaults(m, seed);
  // The calls that follow read m->profile, so the profile must be chosen before them.
  ChooseProfile(m, seed);
  SizePlayersAndLobby(m);
  NormalisePadTypes(m);
  InspectTransferPaks(m);
  NormaliseDisplay(m);
  NormaliseRendererAndTiming(m);
  NormaliseInputs(m);
  ChooseStartingGame(m, rom_argument);
  // Must run before DecideStartView, which may switch the view to the lobby browser and open
  // setup; a later reset would undo that.
  ResetViewState(m);
  DecideStartView(m, seed);
  // Labels come last, so they use the final profile's button count.
  SetBindingLabels(m);
}

int launcher_model_netplay_room_max_players(const LauncherModel *m, int lan) {
  if (!m)
    return 2;
  // Unlike SizePlayersAndLobby, the caller chooses between a LAN room (lan nonzero, passed as 1)
  // and an online room (0). A null model gives 2.
  int n = m->player_count > 0 ? m->player_count : 2;
  const RecompNetplayTable *np = NetplayTableOf(m);
  if (m->netplay_effective && np->room_size_answer) {
    int answer = np->room_size_answer(np->user, lan ? 1 : 0);
    if (answer >= 2)
      n = answer;
  }
  return Clamp(n, 2, 8);
}

int launcher_model_pak_ports(const LauncherModel *m) {
  if (!m)
    return 0;
  // The count starts from the players clamped to 1..8.
  int n = Clamp(m->player_count, 1, 8);
  // A PlayStation profile without the multitap serves only two ports.
  if (ProfileIs(m, "psx") && n > 2 && !m->settings.Multitap)
    n = 2;
  // Unless paks follow the players, the count is also limited to the port's pak ports, so 3
  // players with 2 pak ports give 2, and 0 pak ports give 0. The result never exceeds 4.
  if (!(m->profile && m->profile->paks_follow_players))
    n = m->pak_port_count <= 0 ? 0 : (n < m->pak_port_count ? n : m->pak_port_count);
  return n > 4 ? 4 : n;
}

void launcher_model_apply_internal_resolution_settings(LauncherModel *m) {
  if (!m || !m->internal_resolution_offered || m->internal_resolution_count <= 0)
    return;
  // A stored value that is on the list is kept.
  for (int i = 0; i < m->internal_resolution_count; i++)
    if (m->internal_resolution_values[i] == m->settings.InternalResolution)
      return;
  // Otherwise the first listed value is used; the count check above ensures the list has one.
  m->settings.InternalResolution = m->internal_resolution_values[0];
}

void launcher_model_apply_renderer_settings(LauncherModel *m) {
  if (!m || !m->renderer_offered)
    return;
  RecompLauncherCHostConfig &c = m->settings;
  // With ids, the stored renderer name selects the index, and an unmatched name falls back to
  // index 0. The chosen id is then written back into Renderer.
  if (m->renderer_ids && m->renderer_count > 0) {
    int index = 0;
    for (int i = 0; i < m->renderer_count; i++)
      if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], c.Renderer) == 0) {
        index = i;
        break;
      }
    c.RendererIndex = index;
    Copy(c.Renderer, m->renderer_ids[index]);
  } else if (m->renderer_labels && m->renderer_count > 0) {
    // With only labels, an index already in range is kept. An out-of-range index moves to the
    // first label containing "OpenGL", or to 0 if there is none.
    if (c.RendererIndex < 0 || c.RendererIndex >= m->renderer_count) {
      c.RendererIndex = 0;
      for (int i = 0; i < m->renderer_count; i++)
        if (m->renderer_labels[i] && strstr(m->renderer_labels[i], "OpenGL")) {
          c.RendererIndex = i;
          break;
        }
    }
  } else {
    // Without a list, the only indices are 0 and 1, and any other value becomes 0.
    c.RendererIndex = c.RendererIndex == 1 ? 1 : 0;
  }
}

