// [SECTION] State and defaults
// [SECTION] Value kinds
// [SECTION] Key handlers per section
// [SECTION] File reader
// [SECTION] Start-up phase
#include "host/config.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <SDL3/SDL_keyboard.h>

#include "host/config_writer.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/host_report.h"
#include "host/key_map.h"
#include "runtime/rtl/text_helpers.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"

// [SECTION] State and defaults

Config g_config;
const char *g_active_config_file;

namespace {
struct ConfigReaderState {
  bool defaults_applied;
  bool deadzone_migrated;
  bool rewind_keys;
  bool player_src_seen[2];
  // The launcher's per-player dead zones in percent, as read from the file
  // being parsed (-1: not in this file).
  int deadzone_pct[2];
  bool deadzone_migrated_in_file;
  // Every text read (files and the default text); `shader` points into them.
  // Held through a pointer that is never destroyed, so the texts stay
  // reachable until the process ends, after static destructors too.
  std::vector<char *> *kept_texts;
  // The default config text whose settings are the built-in defaults; null:
  // the generic text.
  const char *default_text;
  // Why the line being handled was refused for its range ("" otherwise).
  char out_of_range[96];
  // The files read into the configuration being read now (a top-level read
  // starts it afresh): a file included twice, or including itself, is read
  // once, so includes cannot fan out into millions of reads.
  std::vector<PlatformFileId> *files_read;
};
ConfigReaderState s_cfg = {false, false, false, {false, false}, {-1, -1}, false, nullptr, nullptr, "", nullptr};

// g_config just before and just after "config.local.ini" was read: what the
// local file set is the player's override on this machine, not a setting
// the writer may copy into "config.ini".
struct LocalOverlay {
  bool read;
  Config before, after;
};
LocalOverlay s_local;
}  // namespace

static char *KeepText(char *text) {
  if (!s_cfg.kept_texts)
    s_cfg.kept_texts = new std::vector<char *>;
  s_cfg.kept_texts->push_back(text);
  return text;
}

static void ParseConfigText(const char *label, char *text, int depth, bool defaults_pass);

// The built-in defaults are the settings of the default config text (the
// title's own when it has one), so a missing or empty "config.ini" gives what
// the first-start file would have given. Only the settings no default text
// names are set here; the text supplies the rest (window size and scale,
// fullscreen, renderer switches, output method, audio switches, rate,
// channels, buffer and volume, gamepad slots). The text's key and pad maps
// are not taken: the default bindings are added after each file instead.
static void ApplyBuiltinDefaults(void) {
  Config &c = g_config;
  c.coverage_capture = -1;
  c.vsync = 1;
  c.rewind_enabled = 1;
  c.rewind_depth = 60;
  c.rewind_interval = 6;
  c.enable_snes9x_oracle = 1;
  c.source_p1 = 1;
  c.source_p2 = 0;
  c.gamepad_deadzone = kGamepadDeadzoneDefault;
  c.gamepad_deadzone_p2 = -1;
  const char *text = s_cfg.default_text ? s_cfg.default_text : ConfigDefaultIniText(nullptr);
  char *copy = strdup(text);
  if (!copy)
    Die("malloc failed");
  ParseConfigText("(default config.ini)", KeepText(copy), 0, true);
  s_cfg.player_src_seen[0] = s_cfg.player_src_seen[1] = false;
}

void ConfigUseStateMenuDefaults(void) {
  KeyMap_SetStateMenuRemap(true);
  KeyMap_SetDefaultKey(kKeys_Load + 6, KeyMapPack(SDLK_F11, 0));
  KeyMap_SetDefaultKey(kKeys_Load + 7, KeyMapPack(SDLK_F12, 0));
  KeyMap_SetDefaultKey(kKeys_SaveStateMenu, KeyMapPack(SDLK_F7, 0));
  KeyMap_SetDefaultKey(kKeys_Rewind, KeyMapPack(SDLK_F8, 0));
}

void ConfigUseInGameLauncherDefaults(void) {
  KeyMap_SetDefaultKey(kKeys_OpenLauncher, KeyMapPack(SDLK_L, kKeyPack_Ctrl));
}

void ConfigEnableRewindKeys(void) { s_cfg.rewind_keys = true; }
bool ConfigKeyMapMigrated(void) { return KeyMap_VolumeKeysMigrated(); }
bool ConfigDeadzoneMigrated(void) { return s_cfg.deadzone_migrated; }
bool ConfigRewindKeysEnabled(void) { return s_cfg.rewind_keys; }

bool ConfigLocalOverlay(const Config **before, const Config **after) {
  *before = &s_local.before;
  *after = &s_local.after;
  return s_local.read;
}

bool ConfigHasPlayerSource(int player) {
  return (player == 0 || player == 1) && s_cfg.player_src_seen[player];
}

int ConfigDeadzoneFromPercent(int percent) { return (percent * 32767 + 50) / 100; }
int ConfigDeadzoneToPercent(int units) { return (units * 100 + 16383) / 32767; }

int ConfigGamepadDeadzone(int player) {
  if (player == 1 && g_config.gamepad_deadzone_p2 >= 0)
    return g_config.gamepad_deadzone_p2;
  return g_config.gamepad_deadzone;
}

void ConfigResetForTests(void) {
  if (s_cfg.kept_texts) {
    for (char *text : *s_cfg.kept_texts)
      free(text);
    s_cfg.kept_texts->clear();
  }
  s_cfg.default_text = nullptr;
  memset(&g_config, 0, sizeof(g_config));
  g_active_config_file = nullptr;
  s_cfg.defaults_applied = false;
  s_cfg.deadzone_migrated = false;
  s_cfg.rewind_keys = false;
  s_cfg.player_src_seen[0] = s_cfg.player_src_seen[1] = false;
  s_cfg.deadzone_pct[0] = s_cfg.deadzone_pct[1] = -1;
  s_cfg.deadzone_migrated_in_file = false;
  s_local = LocalOverlay{};
  KeyMap_ResetForTests();
}

// [SECTION] Value kinds

static bool ParseFlag(const char *value, uint8_t *field) {
  bool b;
  if (!ParseBool(value, &b))
    return false;
  *field = b;
  return true;
}

// Leading decimal number with an optional sign; text after it is ignored and
// no digits read as 0. A number too large for a long saturates, so it fails
// every range check below instead of wrapping into one.
static long ParseNumber(const char *value) { return strtol(value, nullptr, 10); }

// Refuses the line being handled for its range; the reader prints `allowed`
// with the file and line, and the field keeps its value.
static bool OutOfRange(const char *allowed) {
  snprintf(s_cfg.out_of_range, sizeof(s_cfg.out_of_range), "%s", allowed);
  return false;
}

// A number within lo..hi, else refused with the allowed range.
static bool ParseRanged(const char *value, long lo, long hi, long *out) {
  long v = ParseNumber(value);
  if (v < lo || v > hi) {
    char allowed[64];
    snprintf(allowed, sizeof(allowed), "%ld..%ld", lo, hi);
    return OutOfRange(allowed);
  }
  *out = v;
  return true;
}

template <typename T>
static bool SetRanged(const char *value, long lo, long hi, T *field) {
  long v;
  if (!ParseRanged(value, lo, hi, &v))
    return false;
  *field = (T)v;
  return true;
}

static bool HasDigits(const char *value) {
  if (*value == '+' || *value == '-')
    value++;
  return *value >= '0' && *value <= '9';
}

static void CopyText(char *field, size_t size, const char *value) {
  snprintf(field, size, "%s", value);
}

static bool ParseVsync(const char *value) {
  if (StringEqualsNoCase(value, "adaptive") || !strcmp(value, "2")) {
    g_config.vsync = 2;
    return true;
  }
  return ParseFlag(value, &g_config.vsync);
}

bool SnesDisplayAspect_Parse(const char *value) {
  static const struct {
    const char *name;
    uint8_t aspect;
  } kNames[] = {{"4:3", 0}, {"CRT", 0},          {"0", 0}, {"8:7", 1},         {"SquarePixels", 1},
                {"1", 1},   {"1:1", 2},          {"SquareFrame", 2},            {"2", 2}};
  for (const auto &n : kNames) {
    if (StringEqualsNoCase(value, n.name)) {
      g_config.display_aspect = n.aspect;
      return true;
    }
  }
  return false;
}

// [SECTION] Key handlers per section

static bool HandleGraphics(const char *key, char *value) {
  Config &c = g_config;
  if (StringEqualsNoCase(key, "FrameBlend")) return ParseFlag(value, &c.frame_blend);
  if (StringEqualsNoCase(key, "VSync")) return ParseVsync(value);
  if (StringEqualsNoCase(key, "Renderer")) {
    CopyText(c.renderer, sizeof(c.renderer), value);
    return true;
  }
  if (StringEqualsNoCase(key, "WindowSize")) {
    if (StringEqualsNoCase(value, "Auto")) {
      c.window_width = c.window_height = 0;
      return true;
    }
    // Read in place, so a refusal can quote the whole value.
    const char *height = strchr(value, 'x');
    long w, h;
    if (!ParseRanged(value, 0, kConfigMaxWindowSide, &w))
      return false;
    if (!height) {
      // A lone width is kept; the line is still reported.
      c.window_width = (int32_t)w;
      return false;
    }
    if (!ParseRanged(height + 1, 0, kConfigMaxWindowSide, &h))
      return false;
    c.window_width = (int32_t)w;
    c.window_height = (int32_t)h;
    return true;
  }
  if (StringEqualsNoCase(key, "NewRenderer")) return ParseFlag(value, &c.new_renderer);
  if (StringEqualsNoCase(key, "IgnoreAspectRatio")) return ParseFlag(value, &c.ignore_aspect_ratio);
  if (StringEqualsNoCase(key, "DisplayAspect")) return SnesDisplayAspect_Parse(value);
  if (StringEqualsNoCase(key, "Fullscreen")) return SetRanged(value, 0, 2, &c.fullscreen);
  // 0: the start-up picks the scale.
  if (StringEqualsNoCase(key, "WindowScale")) return SetRanged(value, 0, kConfigMaxWindowScale, &c.window_scale);
  if (StringEqualsNoCase(key, "OutputMethod")) {
    c.output_method = StringEqualsNoCase(value, "SDL-Software") ? 1 : StringEqualsNoCase(value, "OpenGL") ? 2 : 0;
    return true;
  }
  if (StringEqualsNoCase(key, "LinearFiltering")) return ParseFlag(value, &c.linear_filtering);
  if (StringEqualsNoCase(key, "NoSpriteLimits")) return ParseFlag(value, &c.no_sprite_limits);
  if (StringEqualsNoCase(key, "Widescreen")) return ParseFlag(value, &c.widescreen);
  if (StringEqualsNoCase(key, "Shader")) {
    // Points into the kept file text, which lives as long as the process.
    c.shader = *value ? value : nullptr;
    return true;
  }
  return false;
}

static bool HandleVideo(const char *key, char *value) {
  Config &c = g_config;
  if (StringEqualsNoCase(key, "FrameBlend")) return ParseFlag(value, &c.frame_blend);
  if (StringEqualsNoCase(key, "Vsync")) return ParseVsync(value);
  if (StringEqualsNoCase(key, "Renderer")) {
    CopyText(c.renderer, sizeof(c.renderer), value);
    return true;
  }
  if (StringEqualsNoCase(key, "LinearFilter")) return ParseFlag(value, &c.linear_filtering);
  if (StringEqualsNoCase(key, "RunAhead")) return SetRanged(value, 0, kConfigMaxRunAhead, &c.run_ahead);
  return true;
}

static bool HandleSound(const char *key, char *value) {
  Config &c = g_config;
  if (StringEqualsNoCase(key, "Volume")) {
    long v = ParseNumber(value);
    c.volume = v < 0 ? 0 : v > 100 ? 100 : (int32_t)v;
    return true;
  }
  if (StringEqualsNoCase(key, "EnableAudio")) return ParseFlag(value, &c.enable_audio);
  // The rates, channel counts and buffer lengths the audio start-up uses
  // as given; anything else it would replace.
  if (StringEqualsNoCase(key, "AudioFreq"))
    return SetRanged(value, kConfigMinAudioFreq, kConfigMaxAudioFreq, &c.audio_freq);
  if (StringEqualsNoCase(key, "AudioChannels")) return SetRanged(value, 1, 2, &c.audio_channels);
  if (StringEqualsNoCase(key, "AudioSamples")) {
    long v = ParseNumber(value);
    if (v < 1 || v > kConfigMaxAudioSamples || (v & (v - 1)) != 0)
      return OutOfRange("a power of two up to 32768");
    c.audio_samples = (uint16_t)v;
    return true;
  }
  return false;
}

static bool HandleGeneral(const char *key, char *value) {
  Config &c = g_config;
  if (StringEqualsNoCase(key, "RunAhead")) return SetRanged(value, 0, kConfigMaxRunAhead, &c.run_ahead);
  if (StringEqualsNoCase(key, "Autosave")) {
    c.autosave = ParseNumber(value) != 0;
    return true;
  }
  if (StringEqualsNoCase(key, "DisplayPerfInTitle")) return ParseFlag(value, &c.display_perf_in_title);
  if (StringEqualsNoCase(key, "DisableFrameDelay")) return ParseFlag(value, &c.disable_frame_delay);
  if (StringEqualsNoCase(key, "EnableSnes9xOracle")) return ParseFlag(value, &c.enable_snes9x_oracle);
  if (StringEqualsNoCase(key, "SkipLauncher")) return ParseFlag(value, &c.skip_launcher);
  return false;
}

static bool HandleController(const char *key, char *value) {
  Config &c = g_config;
  if (StringEqualsNoCase(key, "RewindGesture")) {
    CopyText(c.rewind_gesture, sizeof(c.rewind_gesture), value);
    return true;
  }
  if (StringEqualsNoCase(key, "LauncherGesture")) {
    CopyText(c.launcher_gesture, sizeof(c.launcher_gesture), value);
    return true;
  }
  int player = StringEqualsNoCase(key, "SourceP1") ? 0 : StringEqualsNoCase(key, "SourceP2") ? 1 : -1;
  if (player >= 0) {
    long v;
    if (!ParseRanged(value, 0, 2, &v))
      return false;
    (player ? c.source_p2 : c.source_p1) = (int32_t)v;
    s_cfg.player_src_seen[player] = true;
    return true;
  }
  if (StringEqualsNoCase(key, "BackgroundInput")) return ParseFlag(value, &c.background_input);
  return true;  // the launcher keeps further per-player keys here
}

static bool HandleGamepadMap(const char *key, char *value) {
  Config &c = g_config;
  if (StringEqualsNoCase(key, "EnableGamepad1")) return ParseFlag(value, &c.enable_gamepad1);
  if (StringEqualsNoCase(key, "EnableGamepad2")) return ParseFlag(value, &c.enable_gamepad2);
  if (StringEqualsNoCase(key, "GamepadDeadzone")) {
    if (!SetRanged(value, 0, 32767, &c.gamepad_deadzone))
      return false;
    if (c.gamepad_deadzone == kGamepadDeadzoneFormerDefault) {
      c.gamepad_deadzone = kGamepadDeadzoneDefault;
      s_cfg.deadzone_migrated = true;
      s_cfg.deadzone_migrated_in_file = true;
    }
    return true;
  }
  // The launcher's own dead-zone keys, in percent; settled against
  // GamepadDeadzone once the whole file is read.
  int player = StringEqualsNoCase(key, "Deadzone") ? 0 : StringEqualsNoCase(key, "DeadzoneP2") ? 1 : -1;
  if (player >= 0) {
    if (!HasDigits(value))
      return false;
    long v = ParseNumber(value);
    s_cfg.deadzone_pct[player] = v < 0 ? 0 : v > 100 ? 100 : (int)v;
    return true;
  }
  return GamepadMap_HandleIniLine(key, value);
}

static bool HandleDiagnostics(const char *key, char *value) {
  bool b;
  if (!ParseBool(value, &b))
    return false;
  if (StringEqualsNoCase(key, "ExposeCoverageMod")) {
    g_config.expose_coverage_mod = b;
    return true;
  }
  if (StringEqualsNoCase(key, "CoverageCapture")) {
    g_config.coverage_capture = b;
    return true;
  }
  return false;
}

bool ConfigIsPadSettingKey(const char *key) {
  return StringEqualsNoCase(key, "EnableGamepad1") || StringEqualsNoCase(key, "EnableGamepad2") ||
         StringEqualsNoCase(key, "GamepadDeadzone") || StringEqualsNoCase(key, "Deadzone") ||
         StringEqualsNoCase(key, "DeadzoneP2");
}

bool HandleIniConfig(int section, const char *key, char *value) {
  s_cfg.out_of_range[0] = 0;
  switch (section) {
    case kCfgSection_KeyMap: return KeyMap_HandleIniLine(key, value);
    case kCfgSection_Graphics: return HandleGraphics(key, value);
    case kCfgSection_Sound: return HandleSound(key, value);
    case kCfgSection_General: return HandleGeneral(key, value);
    case kCfgSection_Features: return false;
    case kCfgSection_GamepadMap: return HandleGamepadMap(key, value);
    case kCfgSection_Netplay:
      if (StringEqualsNoCase(key, "PlayerName")) {
        CopyText(g_config.player_name, sizeof(g_config.player_name), value);
        return true;
      }
      return false;
    case kCfgSection_Controller: return HandleController(key, value);
    case kCfgSection_ControllerProfile: return true;
    case kCfgSection_Video: return HandleVideo(key, value);
    case kCfgSection_Rewind:
      if (StringEqualsNoCase(key, "Enabled")) return ParseFlag(value, &g_config.rewind_enabled);
      // The history depths and spacings the rewind can keep.
      if (StringEqualsNoCase(key, "Depth"))
        return SetRanged(value, kConfigMinRewindDepth, kConfigMaxRewindDepth, &g_config.rewind_depth);
      if (StringEqualsNoCase(key, "Interval"))
        return SetRanged(value, 1, kConfigMaxRewindInterval, &g_config.rewind_interval);
      return true;
    case kCfgSection_Diagnostics: return HandleDiagnostics(key, value);
  }
  return false;
}

// The launcher writes "Deadzone" only when the player changed it, and the
// writer keeps an existing line in step with GamepadDeadzone, so a percent
// that disagrees with GamepadDeadzone is the newer choice. One that agrees
// keeps GamepadDeadzone's finer value.
static void SettleLauncherDeadzones(void) {
  Config &c = g_config;
  int p1 = s_cfg.deadzone_pct[0], p2 = s_cfg.deadzone_pct[1];
  int former_pct = ConfigDeadzoneToPercent(kGamepadDeadzoneFormerDefault);
  // A file just moved off the former default may still carry its percent.
  if (s_cfg.deadzone_migrated_in_file && p1 == former_pct)
    p1 = -1;
  if (s_cfg.deadzone_migrated_in_file && p2 == former_pct)
    p2 = -1;
  if (p1 >= 0 && p1 != ConfigDeadzoneToPercent(c.gamepad_deadzone))
    c.gamepad_deadzone = ConfigDeadzoneFromPercent(p1);
  if (p2 >= 0)
    c.gamepad_deadzone_p2 =
        p2 == ConfigDeadzoneToPercent(c.gamepad_deadzone) ? c.gamepad_deadzone : ConfigDeadzoneFromPercent(p2);
  s_cfg.deadzone_pct[0] = s_cfg.deadzone_pct[1] = -1;
  s_cfg.deadzone_migrated_in_file = false;
}

// [SECTION] File reader

static int FindSection(const char *line) {
  static const struct {
    const char *header;
    int section;
  } kSections[] = {
      {"[KeyMap]", kCfgSection_KeyMap},         {"[Graphics]", kCfgSection_Graphics},
      {"[Sound]", kCfgSection_Sound},           {"[General]", kCfgSection_General},
      {"[Features]", kCfgSection_Features},     {"[GamepadMap]", kCfgSection_GamepadMap},
      {"[Netplay]", kCfgSection_Netplay},       {"[Controller]", kCfgSection_Controller},
      {"[Video]", kCfgSection_Video},           {"[Emulation]", kCfgSection_Video},
      {"[Rewind]", kCfgSection_Rewind},         {"[Diagnostics]", kCfgSection_Diagnostics},
  };
  for (const auto &s : kSections)
    if (StringEqualsNoCase(line, s.header))
      return s.section;
  if (StringStartsWithNoCase(line, "[Controller."))
    return kCfgSection_ControllerProfile;
  return -1;
}

enum { kNoSectionYet = -2, kIgnoredSection = -1 };

static void FollowInclude(const char *including_path, char *rest, int depth) {
  char *cursor = rest;
  const char *name = NextPossiblyQuotedString(&cursor);
  // An absolute name stands as it is; a relative one is beside the including
  // file.
  char *path = name[0] == '/' ? strdup(name) : ReplaceFilenameWithNewPath(including_path, name);
  if (!path)
    Die("malloc failed");
  if (depth > kConfigIncludeMaxDepth || !ParseOneConfigFile(path, depth + 1))
    fprintf(stderr, "Warning: Unable to read %s\n", path);
  free(path);
}

// The defaults pass takes the text's settings only: its key and pad map
// lines would otherwise add bindings a later file could not take back.
static bool IsMapLine(int section, const char *key) {
  return section == kCfgSection_KeyMap || (section == kCfgSection_GamepadMap && !ConfigIsPadSettingKey(key));
}

static void ParseConfigText(const char *path, char *text, int depth, bool defaults_pass) {
  int section = kNoSectionYet;
  int lineno = 0;
  char *cursor = text;
  for (char *line; (line = NextLineStripComments(&cursor)) != nullptr;) {
    lineno++;
    if (!*line)
      continue;
    if (char *rest = SkipPrefix(line, "!include ")) {
      if (!defaults_pass)
        FollowInclude(path, rest, depth);
      continue;
    }
    if (*line == '[') {
      section = FindSection(line);
      if (section == kIgnoredSection)
        fprintf(stderr, "%s:%d: Invalid .ini section %s\n", path, lineno, line);
      continue;
    }
    if (section == kNoSectionYet) {
      fprintf(stderr, "%s:%d: Expecting [section]\n", path, lineno);
      continue;
    }
    char *value = SplitKeyValue(line);
    if (!value) {
      fprintf(stderr, "%s:%d: Expecting 'key=value'\n", path, lineno);
      continue;
    }
    if (section == kIgnoredSection || (defaults_pass && IsMapLine(section, line)))
      continue;
    if (HandleIniConfig(section, line, value))
      continue;
    if (s_cfg.out_of_range[0])
      fprintf(stderr, "%s:%d: %s = %s is out of range (%s); the setting is unchanged\n", path, lineno, line, value,
              s_cfg.out_of_range);
    else
      fprintf(stderr, "%s:%d: Can't parse '%s'\n", path, lineno, line);
  }
}

// A FIFO would hold the start in its open, a device would never end and a
// huge file is no settings file; the reader refuses them, and the player
// learns why the file was skipped (a missing file says so on its own).
static void WarnNotRegular(const char *path, PlatformReadStatus status) {
  if (status != kPlatformReadOk && status != kPlatformReadCannotOpen)
    fprintf(stderr, "Warning: %s %s; it is not read\n", path, platform_read_status_text(status, 0));
}

bool ParseOneConfigFile(const char *path, int depth) {
  if (!s_cfg.files_read)
    s_cfg.files_read = new std::vector<PlatformFileId>;
  if (depth == 0)
    s_cfg.files_read->clear();
  PlatformFileId id;
  bool known = platform_file_id(path, &id);
  if (known && std::find(s_cfg.files_read->begin(), s_cfg.files_read->end(), id) != s_cfg.files_read->end()) {
    fprintf(stderr, "Warning: %s is included more than once; it is read only the first time\n", path);
    return true;
  }
  uint8_t *bytes = nullptr;
  size_t size = 0;
  PlatformReadStatus status = platform_read_regular_file(path, kIniFileMaxBytes, &bytes, &size);
  if (status == kPlatformReadNoMemory)
    Die("malloc failed");
  if (status != kPlatformReadOk) {
    WarnNotRegular(path, status);
    return false;
  }
  char *text = (char *)bytes;
  if (known)
    s_cfg.files_read->push_back(id);
  g_config.file_text = KeepText(text);
  ParseConfigText(path, text, depth, false);
  return true;
}

bool ParseConfigFile(const char *path) {
  if (!s_cfg.defaults_applied) {
    ApplyBuiltinDefaults();
    s_cfg.defaults_applied = true;
  }
  if (!path)
    path = "config.ini";
  bool ok = ParseOneConfigFile(path, 0);
  if (!ok)
    fprintf(stderr, "Warning: Unable to read config file %s\n", path);
  SettleLauncherDeadzones();
  KeyMap_AddDefaults();
  GamepadMap_AddDefaults();
  return ok;
}

// [SECTION] Start-up phase

void ConfigPrintKeyMapProbe(FILE *out) {
  static const struct {
    const char *name;
    int id;
  } kCommands[] = {
      {"VolumeUp", kKeys_VolumeUp},   {"VolumeDown", kKeys_VolumeDown}, {"SaveStateMenu", kKeys_SaveStateMenu},
      {"Rewind", kKeys_Rewind},       {"Screenshot", kKeys_Screenshot}, {"DisplayPerf", kKeys_DisplayPerf},
      {"Pause", kKeys_Pause},         {"Reset", kKeys_Reset},           {"OpenLauncher", kKeys_OpenLauncher},
      {"Record", kKeys_Record},
  };
  static const SDL_Keycode kProbeKeys[] = {SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_F11,   SDLK_F12, SDLK_F, SDLK_P,
                                           SDLK_EQUALS,  SDLK_MINUS,    SDLK_F7,    SDLK_F8,  SDLK_R, SDLK_L};
  static const struct {
    SDL_Keymod mod;
    const char *prefix;
  } kMods[] = {{SDL_KMOD_NONE, ""}, {SDL_KMOD_LSHIFT, "Shift+"}, {SDL_KMOD_LCTRL, "Ctrl+"}};
  for (const auto &cmd : kCommands) {
    char found[64] = "";
    for (SDL_Keycode key : kProbeKeys)
      for (const auto &m : kMods)
        if (FindCmdForSdlKey(key, m.mod) == cmd.id)
          snprintf(found, sizeof(found), "%s%s", m.prefix, SDL_GetKeyName(key));
    fprintf(out, "[keymap] %s = %s\n", cmd.name, found[0] ? found : "(unbound among the probed keys)");
  }
}

ConfigTitleOptions ConfigTitleOptionsFromDescriptor(const GameHostDescriptor *game) {
  ConfigTitleOptions title = {};
  if (game) {
    title.default_config_ini = game->default_config_ini;
    title.state_menu_defaults = game->state_menu_defaults;
    title.in_game_launcher = game->in_game_launcher;
    title.rewind_offered = game->rewind_offered;
    title.after_config = game->after_config;
  }
  return title;
}

void ConfigStartupPhase(const ConfigTitleOptions *title, const char *config_path) {
  s_cfg.default_text = ConfigDefaultIniText(title);
  if (title && title->state_menu_defaults)
    ConfigUseStateMenuDefaults();
  if (title && title->in_game_launcher)
    ConfigUseInGameLauncherDefaults();
  ParseConfigFile(config_path);
  g_active_config_file = config_path;
  PlatformReadStatus local = platform_check_regular("config.local.ini");
  if (local == kPlatformReadOk) {
    s_local.before = g_config;
    ParseConfigFile("config.local.ini");
    s_local.after = g_config;
    s_local.read = true;
  } else {
    WarnNotRegular("config.local.ini", local);
  }
  if (title && title->rewind_offered)
    ConfigEnableRewindKeys();
  if (title && title->after_config)
    title->after_config();
  if (g_config.volume < 0)
    g_config.volume = 0;
  if (g_config.volume > 100)
    g_config.volume = 100;
  const char *dump = HostGetenv("KEYMAP_DUMP");
  if (dump && *dump) {
    ConfigPrintKeyMapProbe(stdout);
    fflush(stdout);
  }
  if (ConfigKeyMapMigrated()) {
    host_report_breadcrumb(
        "config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to Keypad + / Keypad - (rewriting config.ini)");
    WriteConfigFile(g_active_config_file);
  }
  if (ConfigDeadzoneMigrated()) {
    host_report_breadcrumb(
        "config: GamepadDeadzone moved from the former default 10000 (30%%) to %d (10%%) (rewriting config.ini)",
        kGamepadDeadzoneDefault);
    WriteConfigFile(g_active_config_file);
  }
  const Config &c = g_config;
  host_report_breadcrumb("config parsed: output=%d new_renderer=%d scale=%d fullscreen=%d audio=%d freq=%d samples=%d",
                         c.output_method, c.new_renderer, c.window_scale, c.fullscreen, c.enable_audio, c.audio_freq,
                         c.audio_samples);
}
