// The host's user settings: the one `Config` record (`g_config`), the reader
// of "config.ini" and "config.local.ini" with its include lines, line
// messages and one-shot migrations, and the start-up configuration phase that
// the desktop host's start-up calls.
#pragma once
#include <cstdint>
#include <cstdio>

struct Config {
  int32_t window_width;
  int32_t window_height;
  uint8_t new_renderer;
  uint8_t ignore_aspect_ratio;
  uint8_t display_aspect;       // 0 4:3, 1 8:7, 2 1:1
  uint8_t fullscreen;           // 0 windowed, 1 desktop, 2 mode change
  uint8_t window_scale;         // 0: not set
  uint8_t enable_audio;
  uint8_t linear_filtering;
  uint8_t output_method;        // 0 SDL, 1 SDL-Software, 2 OpenGL
  uint16_t audio_freq;
  uint8_t audio_channels;
  uint16_t audio_samples;
  uint8_t autosave;
  uint8_t no_sprite_limits;
  uint8_t widescreen;
  uint8_t display_perf_in_title;
  uint8_t disable_frame_delay;
  uint8_t skip_launcher;
  uint8_t expose_coverage_mod;
  int32_t coverage_capture;     // -1 not set, 0 off, 1 on
  char player_name[64];
  char rewind_gesture[64];
  char launcher_gesture[64];
  uint8_t frame_blend;
  uint8_t vsync;                // 0 off, 1 on, 2 adaptive
  uint8_t rewind_enabled;
  int32_t rewind_depth;
  int32_t rewind_interval;
  int32_t run_ahead;
  char renderer[32];
  int32_t volume;               // 0..100
  uint8_t enable_snes9x_oracle;
  char *file_text;              // the last file read; never freed
  const char *shader;           // points into a kept file text, or null
  uint8_t enable_gamepad1;
  uint8_t enable_gamepad2;
  int32_t source_p1;            // 0 none, 1 keyboard, 2 gamepad
  int32_t source_p2;
  int32_t gamepad_deadzone;     // axis units of 32767 (3277 is 10 %)
  uint8_t background_input;
  // Player 2's stick dead zone in axis units: the launcher keeps one dead
  // zone per player ("[GamepadMap] DeadzoneP2"); equal to player 1's unless
  // the file gives its own.
  int32_t gamepad_deadzone_p2;
};

extern Config g_config;

// The "--config" path, or null meaning "config.ini" in the working folder.
// The writer and the key-map reloads use the same path.
extern const char *g_active_config_file;

// Section numbers handed to HandleIniConfig (the reloads pass 0 and 5).
enum ConfigSection {
  kCfgSection_KeyMap = 0,
  kCfgSection_Graphics = 1,
  kCfgSection_Sound = 2,
  kCfgSection_General = 3,
  kCfgSection_Features = 4,
  kCfgSection_GamepadMap = 5,
  kCfgSection_Netplay = 6,
  kCfgSection_Controller = 7,
  kCfgSection_ControllerProfile = 8,  // "[Controller.<GUID>]": ignored
  kCfgSection_Video = 9,              // also "[Emulation]"
  kCfgSection_Rewind = 10,
  kCfgSection_Diagnostics = 11,
};

enum {
  kGamepadDeadzoneDefault = 3277,       // 10 %
  kGamepadDeadzoneFormerDefault = 10000,
  kConfigIncludeMaxDepth = 10,          // deepest level that still includes
};

// What the reader accepts for the numeric keys; a number outside is refused
// with its file and line and the setting keeps its value.
enum {
  kConfigMaxWindowSide = 16384,         // WindowSize, each side; larger than any display
  kConfigMaxWindowScale = 10,           // WindowScale (0: the start-up picks)
  kConfigMinAudioFreq = 11025,          // AudioFreq
  kConfigMaxAudioFreq = 48000,
  kConfigMaxAudioSamples = 32768,       // AudioSamples, a power of two
  kConfigMaxRunAhead = 4,               // RunAhead frames
  kConfigMinRewindDepth = 4,            // [Rewind] Depth, snapshots kept
  kConfigMaxRewindDepth = 240,
  kConfigMaxRewindInterval = 60,        // [Rewind] Interval, frames
};

// Applies the built-in defaults (first call only), reads `path` (null:
// "config.ini"), warns when it cannot be read, then adds the default key and
// pad bindings. Returns whether the file was read.
bool ParseConfigFile(const char *path);
// Reads one file at include depth `depth`; false when it cannot be read.
bool ParseOneConfigFile(const char *path, int depth);
// Applies one key line; false when the line was not understood. `value` may
// be edited in place.
bool HandleIniConfig(int section, const char *key, char *value);
// The [GamepadMap] keys that are settings rather than pad bindings.
bool ConfigIsPadSettingKey(const char *key);
// Sets `display_aspect` from an aspect name; false when not recognised.
bool SnesDisplayAspect_Parse(const char *value);

void ConfigUseStateMenuDefaults(void);
void ConfigUseInGameLauncherDefaults(void);
void ConfigEnableRewindKeys(void);
bool ConfigKeyMapMigrated(void);
bool ConfigDeadzoneMigrated(void);
bool ConfigHasPlayerSource(int player);

// Reader state the writer needs.
bool ConfigRewindKeysEnabled(void);
// The configuration as "config.ini" left it (*before) and as
// "config.local.ini" then made it (*after); false when no local file was read.
// The writer keeps in "config.ini" what only the local file set.
bool ConfigLocalOverlay(const Config **before, const Config **after);

// Stick dead zone (axis units) of player 0 or 1.
int ConfigGamepadDeadzone(int player);
// Percent <-> axis units, rounded the way the launcher's settings are.
int ConfigDeadzoneFromPercent(int percent);
int ConfigDeadzoneToPercent(int units);

// What the title's descriptor tells the configuration.
struct ConfigTitleOptions {
  const char *default_config_ini;  // text written as "config.ini" when missing
  int state_menu_defaults;
  int in_game_launcher;
  int rewind_offered;
  void (*after_config)(void);
};

// The options as the title's descriptor gives them (all zero for null).
struct GameHostDescriptor;
ConfigTitleOptions ConfigTitleOptionsFromDescriptor(const GameHostDescriptor *game);

// The configuration phase of start-up, after the working folder is anchored
// (and, without "--config", after EnsureConfigIniNextToExe): applies the
// title's default-key switches, reads `config_path` (null: "config.ini") and
// "config.local.ini", enables the rewind keys, runs `after_config`, clamps
// the volume, prints the key-map dump when "KEYMAP_DUMP" is set, rewrites the
// file once for each migration that happened, and records the notes.
// Sets g_active_config_file to `config_path`.
void ConfigStartupPhase(const ConfigTitleOptions *title, const char *config_path);

// The "[keymap] ..." lines of the key-map dump, written to `out`.
void ConfigPrintKeyMapProbe(FILE *out);

// Forgets every setting, flag, kept file text and map: the state of a fresh
// process. Tests only.
void ConfigResetForTests(void);
