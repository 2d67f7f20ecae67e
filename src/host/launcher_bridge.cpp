/*
 * Connects the launcher's settings block to the global configuration. LauncherSeed copies
 * `g_config` and the game descriptor into a settings block and a seed, and keeps a copy of the
 * block it handed out. LauncherCommit compares an edited block with that copy, writes only the
 * rows that differ into `g_config`, then writes the file and reloads the key and gamepad maps from
 * it. ApplyLiveSettings pushes what a running game can take, and corvane_desktop_settings_apply
 * chooses between that and a renderer restart. The renderer list is built once in `s_bridge` and
 * shared by the label and id accessors, RendererChoice and RendererApply.
 */
#include "host/launcher_bridge.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_video.h>

#include "host/audio_output.h"
#include "host/config.h"
#include "host/config_writer.h"
#include "host/game_host_state.h"
#include "host/gamepads.h"
#include "host/host_api.h"
#include "host/host_commands.h"
#include "host/host_mods.h"
#include "host/host_present.h"
#include "host/host_report.h"
#include "host/key_map.h"
#include "host/renderer.h"
#include "host/renderer_opengl.h"
#include "runtime/rtl/cart_check.h"
#include "runtime/rtl/keybinds_file.h"
#include "runtime/rtl/rewind.h"
#include "runtime/rtl/runahead.h"

namespace {

// At most 12 renderers. `ids` and `labels` are parallel rows under the same index. `label_ptrs`
// points into `labels`, so the list can be handed out as a C string array. `built` makes
// enumeration happen only once.
struct RendererList {
  char ids[12][32];
  char labels[12][32];
  const char *label_ptrs[12];
  int count;
  bool built;
};

// State that outlives one call: `seed->region` and `g_config.shader` point into `region` and
// `shader`, so these buffers must stay valid after the seed or commit returns.
struct Bridge {
  RendererList renderers;
  char region[64];
  char shader[512];  // what g_config.shader points at after a commit
  RecompLauncherCSeed private_seed;
  // The block as the last seed (or commit) left it: a commit takes only the
  // rows that differ from it, so a value nobody changed on a screen is
  // written back as it was read.
  RecompLauncherCHostConfig seeded;
  bool have_seeded;
};
// The one bridge instance; launcher_bridge_reset_for_tests resets it by assigning a fresh value.
Bridge s_bridge;

// Indexed by display aspect 0 to 2, the same range AspectOrZero keeps.
const char *const kBuiltinAspects[3] = {"4:3 (CRT)", "8:7 (Square pixels)", "1:1 (Square frame)"};
const char kBuiltinAspectHelp[] =
    "4:3 recreates a traditional TV. 8:7 uses square pixels. 1:1 presents the native picture in a square. "
    "Also controls pixel proportions in adaptive widescreen.";

// The launcher asks the game's own load check of every file the player picks.
int CheckCartridge(const char *path, char *reason, int reason_size) {
  // An empty string means the file is accepted; otherwise it holds the reason for refusing it.
  std::string problem = CartridgePathProblem(path);
  if (!problem.empty())
    host_report_breadcrumb("launcher: cartridge refused: %s", problem.c_str());
  // The reason is copied even when empty, so an accepted file leaves an empty string behind;
  // snprintf cuts it to `reason_size`.
  if (reason && reason_size > 0)
    snprintf(reason, (size_t)reason_size, "%s", problem.c_str());
  // 1 accepts the file, 0 refuses it.
  return problem.empty() ? 1 : 0;
}

// Entries past the twelfth are dropped without notice; an id or label longer than 31 characters is
// cut.
void AddRenderer(const char *id, const char *label) {
  RendererList &r = s_bridge.renderers;
  if (r.count >= 12)
    return;
  snprintf(r.ids[r.count], sizeof(r.ids[0]), "%s", id);
  snprintf(r.labels[r.count], sizeof(r.labels[0]), "%s", label);
  r.label_ptrs[r.count] = r.labels[r.count];
  r.count++;
}

// Display names for known SDL driver names; any other name is shown as it is, so a driver "foo" is
// listed as "foo".
const char *DriverLabel(const char *name) {
  static const struct {
    const char *driver, *label;
  } kLabels[] = {{"direct3d", "Direct3D 9"}, {"direct3d11", "Direct3D 11"}, {"direct3d12", "Direct3D 12"},
                 {"vulkan", "Vulkan"},       {"metal", "Metal"},             {"gpu", "SDL3_GPU"},
                 {"software", "Software"}};
  for (const auto &l : kLabels)
    if (strcmp(l.driver, name) == 0)
      return l.label;
  return name;
}

// Keeps the aspect within the three built-in choices: 1 stays 1, while 3 or more becomes 0.
int AspectOrZero(int aspect) { return aspect > 2 ? 0 : aspect; }

}  // namespace

// "Auto" and "OpenGL" always take indexes 0 and 1; RendererChoice relies on index 0 being "auto"
// as its fallback.
void RendererEnumerate(void) {
  RendererList &r = s_bridge.renderers;
  if (r.built)
    return;
  r.built = true;
  AddRenderer("auto", "Auto");
  AddRenderer("opengl", "OpenGL");
  int n = SDL_GetNumRenderDrivers();
  for (int i = 0; i < n; i++) {
    const char *name = SDL_GetRenderDriver(i);
    // SDL's own OpenGL drivers are left out, because the "opengl" entry stands for output method 2
    // (see RendererApply), not for an SDL driver. Empty names are left out too.
    if (!name || !name[0] || !strcmp(name, "opengl") || !strcmp(name, "opengles2") || !strcmp(name, "opengles"))
      continue;
    AddRenderer(name, DriverLabel(name));
  }
}

// Clears the seeded snapshot and buffers as well as the renderer list.
void launcher_bridge_reset_for_tests(void) { s_bridge = Bridge{}; }

// The array lives in `s_bridge`, so it stays valid after the call; `count` may be null.
extern "C" const char *const *corvane_desktop_renderer_labels(int *count) {
  RendererEnumerate();
  if (count)
    *count = s_bridge.renderers.count;
  return s_bridge.renderers.label_ptrs;
}

// An index out of range yields "auto", so callers always get an id they can apply.
extern "C" const char *corvane_desktop_renderer_id_at(int index) {
  RendererEnumerate();
  if (index < 0 || index >= s_bridge.renderers.count)
    return "auto";
  return s_bridge.renderers.ids[index];
}

int RendererChoice(void) {
  RendererEnumerate();
  const char *id = g_config.renderer;
  // Without a named renderer, the output method picks one: 2 gives "opengl", 1 gives "software",
  // and anything else gives "auto".
  if (!id[0])
    id = g_config.output_method == 2 ? "opengl" : g_config.output_method == 1 ? "software" : "auto";
  for (int i = 0; i < s_bridge.renderers.count; i++)
    if (strcmp(s_bridge.renderers.ids[i], id) == 0)
      return i;
  // "software" is found only if SDL reported that driver; an unlisted id falls back to index 0
  // ("auto") with a message.
  if (strcmp(id, "auto") != 0) {
    printf("[video] Renderer '%s' is not available in this build; using Auto\n", id);
    fflush(stdout);
  }
  return 0;
}

// "opengl" and "software" set output methods 2 and 1. Any other SDL driver sets output method 0
// and asks SDL for that driver through the render-driver hint. "auto" leaves the hint alone. An
// index out of range arrives here as "auto".
void RendererApply(int index) {
  const char *id = corvane_desktop_renderer_id_at(index);
  snprintf(g_config.renderer, sizeof(g_config.renderer), "%s", id);
  if (!strcmp(id, "opengl")) {
    g_config.output_method = 2;
  } else if (!strcmp(id, "software")) {
    g_config.output_method = 1;
  } else {
    g_config.output_method = 0;
    if (strcmp(id, "auto") != 0) {
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, id);
      host_report_breadcrumb("renderer request: %s ([Graphics] Renderer)", id);
    }
  }
}

// Both records are zeroed first, so rows the game does not offer (rewind, shader, aspect) reach
// the launcher as zero.
int LauncherSeed(RecompLauncherCHostConfig *settings, RecompLauncherCSeed *seed, const char *config_path, int in_game) {
  memset(settings, 0, sizeof(*settings));
  memset(seed, 0, sizeof(*seed));
  const Config &c = g_config;
  const GameHostDescriptor *game = g_game;

  settings->OutputMethod = c.output_method;
  // A window scale of 0 is shown as 2.
  settings->WindowScale = c.window_scale ? c.window_scale : 2;
  settings->Fullscreen = c.fullscreen;
  settings->IgnoreAspectRatio = c.ignore_aspect_ratio;
  settings->LinearFiltering = c.linear_filtering;
  settings->DisplayAspect = AspectOrZero(c.display_aspect);
  if (c.shader && c.shader[0])
    snprintf(settings->Shader, sizeof(settings->Shader), "%s", c.shader);
  settings->EnableAudio = c.enable_audio;
  settings->AudioFreq = c.audio_freq;
  settings->Volume = c.volume;
  // Without an explicit source, player 1 reads 1 or 2 and player 2 reads 0 or 2. LauncherCommit
  // turns source 2 back into the gamepad switch.
  settings->SourceP1 = ConfigHasPlayerSource(0) ? c.source_p1 : c.enable_gamepad1 + 1;
  settings->SourceP2 = ConfigHasPlayerSource(1) ? c.source_p2 : c.enable_gamepad2 * 2;
  // Each player keeps its own dead zone (the second follows the first unless
  // the file gives its own).
  settings->Deadzone = ConfigDeadzoneToPercent(ConfigGamepadDeadzone(0));
  settings->DeadzoneP2 = ConfigDeadzoneToPercent(ConfigGamepadDeadzone(1));
  settings->SkipLauncher = c.skip_launcher;
  settings->FrameBlend = c.frame_blend;
  settings->RunAhead = c.run_ahead;
  // Config vsync 0 is shown as 2, config 2 as 3, and anything else as 1; LauncherCommit applies
  // the reverse mapping.
  settings->VSync = c.vsync == 0 ? 2 : c.vsync == 2 ? 3 : 1;
  settings->RendererIndex = RendererChoice();
  // Copies up to the terminator, bounded by the config field; the memset above supplies the
  // terminator.
  memcpy(settings->Renderer, c.renderer, strnlen(c.renderer, sizeof(c.renderer) - 1));
  // The netplay name travels both ways, so a name typed in the launcher is
  // still there next run.
  snprintf(settings->PlayerName, sizeof(settings->PlayerName), "%.*s", (int)sizeof(settings->PlayerName) - 1, c.player_name);
  // Rewind rows are filled only for games that offer rewind.
  if (game && game->rewind_offered) {
    settings->Enabled = c.rewind_enabled;
    settings->Depth = c.rewind_depth;
    settings->Interval = c.rewind_interval;
  }

  seed->console_name = "SUPER NINTENDO";
  seed->media_noun = "ROM";
  seed->rom_check_callback = CheckCartridge;
  seed->title = game ? game->display_name : nullptr;
  if (game && game->region && game->region[0]) {
    // The region is wrapped in parentheses, with at most 60 characters inside, and kept in
    // `s_bridge` so the seed's pointer stays valid.
    snprintf(s_bridge.region, sizeof(s_bridge.region), "(%.60s)", game->region);
    seed->region = s_bridge.region;
  }
  // A battery save path is given only when the launcher opens outside a running game.
  seed->battery_save_path = in_game || !game ? nullptr : game->battery_save_path;
  // A player count below 2 is reported as 1.
  seed->player_count = game && game->player_count >= 2 ? game->player_count : 1;
  seed->expected_crc32 = g_rom_crc32;
  seed->has_expected_crc32 = g_rom_identity_ok;
  // The SHA-256 is offered only when the ROM identity was confirmed.
  if (g_rom_identity_ok) {
    seed->expected_sha256_list = g_rom_sha256;
    seed->expected_sha256_count = 1;
  }
  if (game && game->rom_sha1_list) {
    seed->expected_sha1_list = game->rom_sha1_list;
    seed->expected_sha1_count = game->rom_sha1_count;
  }
  seed->widescreen_offered = game ? game->widescreen_offered : 0;
  seed->msu1_offered = game ? game->msu1_offered : 0;
  seed->frame_blend_offered = 1;
  seed->run_ahead_offered = 1;
  seed->vsync_offered = 1;
  seed->renderer_offered = 1;
  // The built-in aspect choices apply only when the game offers an aspect but no labels of its
  // own.
  if (game && game->aspect_offered && !game->aspect_labels) {
    seed->aspect_offered = 1;
    seed->aspect_options = kBuiltinAspects;
    seed->aspect_option_count = 3;
    seed->aspect_label = "Display aspect";
    seed->aspect_help = kBuiltinAspectHelp;
    settings->DisplayAspect = AspectOrZero(c.display_aspect);
  }
  // The game's own labels replace the built-in ones, and its getter's value replaces the
  // configured aspect without clamping.
  if (game && game->aspect_labels) {
    if (game->aspect_label_count >= 1) {
      seed->aspect_options = game->aspect_labels;
      seed->aspect_option_count = game->aspect_label_count;
      seed->aspect_label = game->aspect_label ? game->aspect_label : "Aspect ratio";
      seed->aspect_help = game->aspect_help;
    }
    if (game->launcher_widescreen_get)
      settings->DisplayAspect = game->launcher_widescreen_get();
  }
  // Overwrites the shader copied above, giving an empty string when `g_config.shader` is null.
  if (game && game->shader_offered) {
    seed->shader_offered = 1;
    snprintf(settings->Shader, sizeof(settings->Shader), "%s", c.shader ? c.shader : "");
  }
  seed->rewind_offered = game && game->rewind_offered ? 1 : 0;
  int count = 0;
  seed->renderer_labels = corvane_desktop_renderer_labels(&count);
  seed->renderer_count = count;
  seed->config_path = config_path;
  const RecompLauncherCModProvider *provider = nullptr;
  if (game && game->mod_provider_factory)
    provider = game->mod_provider_factory();
  // The host's mod provider is used when the game gives none.
  seed->mod_provider = provider ? provider : host_mods_provider();
  seed->in_game = in_game;
  seed->in_game_launcher_offered = game && game->in_game_launcher ? 1 : 0;
  // The snapshot is taken after every row is filled, including the game getter's aspect, so a
  // commit compares against exactly what the launcher showed.
  s_bridge.seeded = *settings;
  s_bridge.have_seeded = true;
  // The build host's setup flow is added here outside the game once the
  // build host exists in this edition.
  if (game && game->configure_launcher)
    return game->configure_launcher(seed);
  return 0;
}

// LauncherCommit compares each row with the seeded block through CHANGED and TEXT_CHANGED, so a
// row the player left alone keeps the value already in `g_config`.
void LauncherCommit(const RecompLauncherCHostConfig *s, const char *config_path) {
  Config &c = g_config;
  // This copy lets ConfigWriterNoteLocalOverrides see which rows this commit changed.
  const Config before = c;
  const GameHostDescriptor *game = g_game;
  // Without a seed every row counts as changed.
  const RecompLauncherCHostConfig *was = s_bridge.have_seeded ? &s_bridge.seeded : nullptr;
#define CHANGED(field) (!was || s->field != was->field)
#define TEXT_CHANGED(field) (!was || strncmp(s->field, was->field, sizeof(s->field)) != 0)
  if (CHANGED(WindowScale))
    c.window_scale = (uint8_t)s->WindowScale;
  if (CHANGED(Fullscreen))
    c.fullscreen = (uint8_t)s->Fullscreen;
  if (CHANGED(IgnoreAspectRatio))
    c.ignore_aspect_ratio = s->IgnoreAspectRatio ? 1 : 0;
  if (CHANGED(LinearFiltering))
    c.linear_filtering = s->LinearFiltering ? 1 : 0;
  // The display aspect is taken only when the game offers it, clamped to 0 to 2.
  if (game && game->aspect_offered && CHANGED(DisplayAspect))
    c.display_aspect = (uint8_t)AspectOrZero(s->DisplayAspect);
  if (game && game->shader_offered && TEXT_CHANGED(Shader)) {
    // Kept in `s_bridge`, because `g_config.shader` points at this buffer; empty text sets the
    // pointer to null.
    snprintf(s_bridge.shader, sizeof(s_bridge.shader), "%s", s->Shader);
    c.shader = s_bridge.shader[0] ? s_bridge.shader : nullptr;
  }
  // Sound stays off where the player turned it off in the file: a machine
  // without a sound device could not start the game otherwise.
  if (CHANGED(EnableAudio))
    c.enable_audio = s->EnableAudio ? 1 : 0;
  // The host's record holds 16 bits: a rate outside what its reader accepts
  // keeps the configured one rather than wrapping.
  if (CHANGED(AudioFreq) && s->AudioFreq >= kConfigMinAudioFreq && s->AudioFreq <= kConfigMaxAudioFreq)
    c.audio_freq = (uint16_t)s->AudioFreq;
  if (CHANGED(Volume)) {
    // The volume is clamped to 0 to 100 (130 becomes 100) and reaches the mixer at once, before
    // any restart.
    c.volume = s->Volume < 0 ? 0 : s->Volume > 100 ? 100 : s->Volume;
    g_cmd.mixer_volume = MixerVolumeFor(c.volume);
    AudioOutputSetVolume(g_cmd.mixer_volume);
  }
  // A gamepad switch follows its player's source only when the source was
  // changed: a keyboard player keeps a gamepad the file lets in.
  if (CHANGED(SourceP1)) {
    c.source_p1 = s->SourceP1;
    c.enable_gamepad1 = s->SourceP1 == 2;
  }
  if (CHANGED(SourceP2)) {
    c.source_p2 = s->SourceP2;
    c.enable_gamepad2 = s->SourceP2 == 2;
  }
  if (CHANGED(Deadzone) || CHANGED(DeadzoneP2)) {
    // Starts from player 2's current effective dead zone, so only a changed row alters it.
    int p2 = ConfigGamepadDeadzone(1);
    if (CHANGED(Deadzone))
      c.gamepad_deadzone = ConfigDeadzoneFromPercent(s->Deadzone);
    if (CHANGED(DeadzoneP2))
      p2 = ConfigDeadzoneFromPercent(s->DeadzoneP2);
    // Player 2 follows player 1 while both show the same percent.
    c.gamepad_deadzone_p2 = s->DeadzoneP2 == s->Deadzone ? -1 : p2;
  }
  if (CHANGED(SkipLauncher))
    c.skip_launcher = s->SkipLauncher != 0;
  if (CHANGED(FrameBlend))
    c.frame_blend = s->FrameBlend != 0;
  if (CHANGED(RunAhead))
    c.run_ahead = s->RunAhead;
  if (game && game->rewind_offered) {
    if (CHANGED(Enabled))
      c.rewind_enabled = s->Enabled != 0;
    // A depth or interval of 0 or below is ignored and the configured value is kept.
    if (CHANGED(Depth) && s->Depth > 0)
      c.rewind_depth = s->Depth;
    if (CHANGED(Interval) && s->Interval > 0)
      c.rewind_interval = s->Interval;
  }
  if (CHANGED(VSync))
    c.vsync = s->VSync == 2 ? 0 : s->VSync == 3 ? 2 : 1;
  if (TEXT_CHANGED(PlayerName))
    snprintf(c.player_name, sizeof(c.player_name), "%.*s", (int)sizeof(s->PlayerName) - 1, s->PlayerName);
  // The renderer row decides the output method as start-up does, so the
  // file never names OpenGL beside another renderer. An output method
  // changed on its own (no renderer chosen) picks its own renderer.
  if (CHANGED(RendererIndex)) {
    // RendererApply sets both the renderer id and the output method.
    RendererApply(s->RendererIndex);
  } else if (CHANGED(OutputMethod)) {
    c.output_method = (uint8_t)s->OutputMethod;
    // Clearing the renderer makes RendererChoice derive it from the new output method. Output
    // method 1 becomes "software" if listed; otherwise it becomes index 0 "auto", which then
    // resets the output method to 0.
    c.renderer[0] = 0;
    RendererApply(RendererChoice());
  }
#undef CHANGED
#undef TEXT_CHANGED
  // The game's setter gets the block's aspect on every commit, changed or not.
  if (game && game->aspect_labels && game->launcher_widescreen_set)
    game->launcher_widescreen_set(s->DisplayAspect);
  // The committed block becomes the new baseline, so committing the same block again changes
  // nothing.
  s_bridge.seeded = *s;
  s_bridge.have_seeded = true;
  // A changed row goes to config.ini; where config.local.ini sets it too the
  // player learns that the local value still wins at the next start.
  ConfigWriterNoteLocalOverrides(&before);
  // The maps are reloaded after the write because they are read back from the file just written.
  WriteConfigFile(config_path);
  ConfigReloadKeyMap(config_path);
  ConfigReloadGamepadMap(config_path);
}

void ApplyLiveSettings(const Config *before) {
  Config &c = g_config;
  bool fullscreen_changed = c.fullscreen != before->fullscreen;
  if (fullscreen_changed) {
    // Borderless and exclusive both run on the desktop's mode, as at start-up.
    bool on = c.fullscreen == 1 || c.fullscreen == 2;
    if (on)
      g_win_flags |= SDL_WINDOW_FULLSCREEN;
    else
      g_win_flags &= ~(SDL_WindowFlags)SDL_WINDOW_FULLSCREEN;
    if (g_window)
      SDL_SetWindowFullscreen(g_window, on);
    // The cursor is hidden while fullscreen and shown again otherwise.
    g_cmd.cursor_hidden = on;
    if (on)
      SDL_HideCursor();
    else
      SDL_ShowCursor();
  }
  // A window with a fixed width and height keeps its size; otherwise a scale, aspect or fullscreen
  // change resizes it.
  bool fixed_size = c.window_width > 0 && c.window_height > 0;
  if (!fixed_size && !(g_win_flags & SDL_WINDOW_FULLSCREEN) &&
      (c.window_scale != before->window_scale || c.display_aspect != before->display_aspect || fullscreen_changed)) {
    if (c.window_scale)
      g_current_window_scale = c.window_scale > 10 ? 10 : c.window_scale;
    ChangeWindowScale(0);
  }
  // VSync and the renderer's Reconfigure run on every apply, whether or not their settings
  // changed.
  int interval = VSyncInterval();
  corvane_opengl_set_vsync(interval);
  if (g_renderer_funcs.Reconfigure)
    g_renderer_funcs.Reconfigure();
  if (c.frame_blend != before->frame_blend)
    FrameBlendConfigure();
  if (c.run_ahead != before->run_ahead)
    snes_runahead_set_frames(c.run_ahead);
  if (g_game && g_game->rewind_offered &&
      (c.rewind_enabled != before->rewind_enabled || c.rewind_depth != before->rewind_depth ||
       c.rewind_interval != before->rewind_interval)) {
    // The new defaults must be set before shutdown and configure rebuild the rewind history under
    // them.
    snes_rewind_set_defaults(c.rewind_enabled != 0, c.rewind_depth, c.rewind_interval);
    snes_rewind_shutdown();
    snes_rewind_configure();
  }
  // Reloads the keyboard bindings from the file chosen at start-up.
  std::string path = keybinds_path();
  keybinds_init(path.c_str());
  // Gamepads are reopened only when a source or a gamepad switch changed.
  if (c.source_p1 != before->source_p1 || c.source_p2 != before->source_p2 ||
      c.enable_gamepad1 != before->enable_gamepad1 || c.enable_gamepad2 != before->enable_gamepad2) {
    // The slots are dealt again under the new sources; nothing held before
    // may stay pressed.
    GamepadsCloseAll();
    g_cmd.pad_buttons = 0;
    OpenAllGamepads();
  }
}

extern "C" int corvane_desktop_settings_read(RecompLauncherCHostConfig *settings) {
  // The seed goes to a private record because callers want only the settings; `in_game` is 1. The
  // call always returns 1.
  LauncherSeed(settings, &s_bridge.private_seed, g_active_config_file, 1);
  return 1;
}

extern "C" int corvane_desktop_settings_apply(const RecompLauncherCHostConfig *settings) {
  Config before = g_config;
  char renderer_before[sizeof(before.renderer)];
  memcpy(renderer_before, g_config.renderer, sizeof(renderer_before));
  LauncherCommit(settings, g_active_config_file);
  // The settings are applied live only when the output method, renderer and audio rate are
  // unchanged; otherwise a restart is requested with the renderer id, or "auto" when none is
  // named.
  if (g_config.output_method == before.output_method && strcmp(g_config.renderer, renderer_before) == 0 &&
      g_config.audio_freq == before.audio_freq) {
    ApplyLiveSettings(&before);
    return 0;
  }
  corvane_desktop_request_renderer_restart(g_config.renderer[0] ? g_config.renderer : "auto");
  return 1;
}
