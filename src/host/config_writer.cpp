// [SECTION] Default texts
// [SECTION] Rows and output buffer
// [SECTION] config.local.ini overrides
// [SECTION] WriteConfigFile
// [SECTION] EnsureConfigIniNextToExe
#include "host/config_writer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/config.h"
#include "title/config_default_text.h"
#include "host/host_api.h"
#include "host/host_report.h"
#include "platform/platform_paths.h"
#include "platform/platform_file.h"
#include "runtime/rtl/text_helpers.h"

// [SECTION] Default texts

const char kDefaultConfigIniContent[] =
    CONFIG_INI_DEFAULT_GENERAL_GRAPHICS
    CONFIG_INI_DEFAULT_SOUND_KEYMAP
    "Rewind = F12\n"
    CONFIG_INI_DEFAULT_SLOTS_GAMEPAD;

namespace {
struct ConfigWriterState {
  char state_menu_text[2112];  // made on first use
};
ConfigWriterState s_writer;
}  // namespace

// The generic text with the keys the save-state menu and rewind take over
// when the title asks for the state-menu defaults: its three lines from
// "SaveStateMenu" up to the "Save" line are replaced.
static const char *StateMenuDefaultText(void) {
  char (&text)[sizeof s_writer.state_menu_text] = s_writer.state_menu_text;
  if (!text[0]) {
    const char *from = strstr(kDefaultConfigIniContent, "SaveStateMenu = F11\n");
    const char *rest = strstr(kDefaultConfigIniContent, "\nSave = ") + 1;
    snprintf(text, sizeof(text), "%.*s%s%s", (int)(from - kDefaultConfigIniContent),
             kDefaultConfigIniContent, "SaveStateMenu = F7\nRewind = F8\nLoad = F1,F2,F3,F4,F5,F6,F11,F12,F9,F10\n",
             rest);
  }
  return text;
}

const char *ConfigDefaultIniText(const ConfigTitleOptions *title) {
  if (title && title->default_config_ini)
    return title->default_config_ini;
  if (title && title->state_menu_defaults)
    return StateMenuDefaultText();
  return kDefaultConfigIniContent;
}

// [SECTION] Rows and output buffer

// add = 0: the launcher's per-player dead zones are kept in step with the
// host's own value where the file has them, but never added.
static const CfgKvRow kCfgRowTemplate[] = {
    {"Graphics", "WindowScale", "", 0, 1},
    {"Graphics", "Fullscreen", "", 0, 1},
    {"Graphics", "DisplayAspect", "", 0, 1},
    {"Graphics", "OutputMethod", "", 0, 1},
    {"Graphics", "LinearFiltering", "", 0, 1},
    {"Graphics", "Shader", "", 0, 1},
    {"Graphics", "Widescreen", "", 0, 1},
    {"Sound", "EnableAudio", "", 0, 1},
    {"Sound", "AudioFreq", "", 0, 1},
    {"GamepadMap", "EnableGamepad1", "", 0, 1},
    {"GamepadMap", "EnableGamepad2", "", 0, 1},
    {"General", "SkipLauncher", "", 0, 1},
    {"GamepadMap", "GamepadDeadzone", "", 0, 1},
    {"Netplay", "PlayerName", "", 0, 1},
    {"Graphics", "FrameBlend", "", 0, 1},
    {"Graphics", "VSync", "", 0, 1},
    {"Graphics", "Renderer", "", 0, 1},
    {"General", "RunAhead", "", 0, 1},
    {"Sound", "Volume", "", 0, 1},
    {"Controller", "SourceP1", "", 0, 1},
    {"Controller", "SourceP2", "", 0, 1},
    {"Controller", "BackgroundInput", "", 0, 1},
    {"Rewind", "Enabled", "", 0, 1},
    {"Rewind", "Depth", "", 0, 1},
    {"Rewind", "Interval", "", 0, 1},
    {"KeyMap", "VolumeUp", "", 0, 1},
    {"KeyMap", "VolumeDown", "", 0, 1},
    {"GamepadMap", "Deadzone", "", 0, 0},
    {"GamepadMap", "DeadzoneP2", "", 0, 0},
};
enum { kCfgRows = sizeof(kCfgRowTemplate) / sizeof(kCfgRowTemplate[0]) };

void CfgSet(CfgKvRow *rows, size_t count, const char *section, const char *key, const char *fmt, ...) {
  for (size_t i = 0; i < count; i++) {
    if (StringEqualsNoCase(rows[i].section, section) && StringEqualsNoCase(rows[i].key, key)) {
      va_list ap;
      va_start(ap, fmt);
      vsnprintf(rows[i].value, sizeof(rows[i].value), fmt, ap);
      va_end(ap);
      return;
    }
  }
  Die("WriteConfigFile: no kvs row for the requested key");
}

void CfgBuf_Append(CfgBuf *buf, const char *text, size_t length) {
  size_t need = buf->length + length + 1;
  if (need > buf->capacity) {
    char *grown = (char *)realloc(buf->data, need * 2);
    if (!grown)
      Die("realloc failure");
    buf->data = grown;
    buf->capacity = need * 2;
  }
  memcpy(buf->data + buf->length, text, length);
  buf->length += length;
  buf->data[buf->length] = 0;
}

static void CfgBuf_AppendStr(CfgBuf *buf, const char *text) {
  CfgBuf_Append(buf, text, strlen(text));
}

void CfgBuf_EmitKV(CfgBuf *buf, const CfgKvRow *row) {
  CfgBuf_AppendStr(buf, row->key);
  CfgBuf_AppendStr(buf, " = ");
  CfgBuf_AppendStr(buf, row->value);
  CfgBuf_AppendStr(buf, "\n");
}

// Player 1's or 2's stick dead zone in `c` (the second follows the first
// unless it has its own).
static int DeadzoneOf(const Config &c, int player) {
  return player == 1 && c.gamepad_deadzone_p2 >= 0 ? c.gamepad_deadzone_p2 : c.gamepad_deadzone;
}

static void FillRows(CfgKvRow *rows, const Config &c) {
  memcpy(rows, kCfgRowTemplate, sizeof(kCfgRowTemplate));
  static const char *const kAspect[] = {"4:3", "8:7", "1:1"};
  CfgSet(rows, kCfgRows, "Graphics", "WindowScale", "%d", c.window_scale ? c.window_scale : 3);
  CfgSet(rows, kCfgRows, "Graphics", "Fullscreen", "%d", c.fullscreen);
  CfgSet(rows, kCfgRows, "Graphics", "DisplayAspect", "%s", kAspect[c.display_aspect <= 2 ? c.display_aspect : 0]);
  CfgSet(rows, kCfgRows, "Graphics", "OutputMethod", "%s",
         c.output_method == 1 ? "SDL-Software" : c.output_method == 2 ? "OpenGL" : "SDL");
  CfgSet(rows, kCfgRows, "Graphics", "LinearFiltering", "%d", c.linear_filtering);
  CfgSet(rows, kCfgRows, "Graphics", "Shader", "%s", c.shader ? c.shader : "");
  CfgSet(rows, kCfgRows, "Graphics", "Widescreen", "%d", c.widescreen);
  CfgSet(rows, kCfgRows, "Sound", "EnableAudio", "%d", c.enable_audio);
  CfgSet(rows, kCfgRows, "Sound", "AudioFreq", "%d", c.audio_freq);
  CfgSet(rows, kCfgRows, "GamepadMap", "EnableGamepad1", "%s", c.enable_gamepad1 ? "true" : "false");
  CfgSet(rows, kCfgRows, "GamepadMap", "EnableGamepad2", "%s", c.enable_gamepad2 ? "true" : "false");
  CfgSet(rows, kCfgRows, "General", "SkipLauncher", "%d", c.skip_launcher);
  CfgSet(rows, kCfgRows, "GamepadMap", "GamepadDeadzone", "%d", c.gamepad_deadzone);
  CfgSet(rows, kCfgRows, "Netplay", "PlayerName", "%s", c.player_name);
  CfgSet(rows, kCfgRows, "Graphics", "FrameBlend", "%d", c.frame_blend);
  CfgSet(rows, kCfgRows, "Graphics", "VSync", "%s", c.vsync == 0 ? "0" : c.vsync == 2 ? "adaptive" : "1");
  // No renderer named: the one start-up takes for the output method, so the
  // pair never reads OpenGL beside "auto" (which start-up takes for SDL).
  const char *renderer = c.renderer[0]            ? c.renderer
                         : c.output_method == 2 ? "opengl"
                         : c.output_method == 1 ? "software"
                                                : "auto";
  CfgSet(rows, kCfgRows, "Graphics", "Renderer", "%s", renderer);
  CfgSet(rows, kCfgRows, "General", "RunAhead", "%d", c.run_ahead);
  CfgSet(rows, kCfgRows, "Sound", "Volume", "%d", c.volume);
  CfgSet(rows, kCfgRows, "Controller", "SourceP1", "%d", c.source_p1);
  CfgSet(rows, kCfgRows, "Controller", "SourceP2", "%d", c.source_p2);
  CfgSet(rows, kCfgRows, "Controller", "BackgroundInput", "%d", c.background_input);
  CfgSet(rows, kCfgRows, "Rewind", "Enabled", "%d", c.rewind_enabled);
  CfgSet(rows, kCfgRows, "Rewind", "Depth", "%d", c.rewind_depth);
  CfgSet(rows, kCfgRows, "Rewind", "Interval", "%d", c.rewind_interval);
  CfgSet(rows, kCfgRows, "KeyMap", "VolumeUp", "%s", "Keypad +");
  CfgSet(rows, kCfgRows, "KeyMap", "VolumeDown", "%s", "Keypad -");
  CfgSet(rows, kCfgRows, "GamepadMap", "Deadzone", "%d", ConfigDeadzoneToPercent(DeadzoneOf(c, 0)));
  CfgSet(rows, kCfgRows, "GamepadMap", "DeadzoneP2", "%d", ConfigDeadzoneToPercent(DeadzoneOf(c, 1)));
  bool rewind = ConfigRewindKeysEnabled(), keymap = ConfigKeyMapMigrated();
  for (int i = 0; i < kCfgRows; i++) {
    if (!strcmp(rows[i].section, "Rewind") && !rewind)
      rows[i].done = 1;
    if (!strcmp(rows[i].section, "KeyMap") && !keymap)
      rows[i].done = 1;
  }
}

// [SECTION] config.local.ini overrides

static bool LineAssignsKeyLive(const char *line, const char *key) { return IniLineSetsKey(line, key, kIniLiveKey); }

// The rows "config.local.ini" overrides: those it names in their own section
// (read again now, as the player may have edited it) and those whose value
// it changed at start-up (it may name them in another section the reader
// takes, [Video] for FrameBlend). False when no local file was read.
static bool LocalOverrides(bool (&overridden)[kCfgRows], CfgKvRow *local) {
  const Config *before, *after;
  if (!ConfigLocalOverlay(&before, &after))
    return false;
  CfgKvRow was[kCfgRows];
  FillRows(was, *before);
  FillRows(local, *after);
  for (int i = 0; i < kCfgRows; i++) overridden[i] = strcmp(was[i].value, local[i].value) != 0;
  std::string text, section;
  if (IniReadText("config.local.ini", &text)) {
    for (const std::string &line : IniSplitLines(text)) {
      if (IniSectionName(line.c_str(), &section))
        continue;
      for (int i = 0; i < kCfgRows; i++)
        if (StringEqualsNoCase(local[i].section, section.c_str()) && LineAssignsKeyLive(line.c_str(), local[i].key))
          overridden[i] = true;
    }
  }
  return true;
}

void ConfigWriterNoteLocalOverrides(const Config *before) {
  bool overridden[kCfgRows];
  CfgKvRow local[kCfgRows], was[kCfgRows], now[kCfgRows];
  if (!before || !LocalOverrides(overridden, local))
    return;
  FillRows(was, *before);
  FillRows(now, g_config);
  for (int i = 0; i < kCfgRows; i++) {
    if (now[i].done || !overridden[i] || !strcmp(was[i].value, now[i].value))
      continue;
    host_report_breadcrumb(
        "launcher: [%s] %s = %s is written to config.ini, but config.local.ini sets it too (%s) and wins at the next start",
        now[i].section, now[i].key, now[i].value, local[i].value);
  }
}

// [SECTION] WriteConfigFile

// A commented-out line counts for a key the file adds when it is missing:
// the new value takes the place of the example.
static bool LineAssignsKey(const char *line, const char *key, bool allow_comment) {
  return IniLineSetsKey(line, key, allow_comment ? kIniAnyKey : kIniLiveKey);
}

static void EmitSectionRows(CfgBuf *out, CfgKvRow *rows, const char *section) {
  for (int i = 0; i < kCfgRows; i++) {
    if (!rows[i].done && rows[i].add && StringEqualsNoCase(rows[i].section, section)) {
      CfgBuf_EmitKV(out, &rows[i]);
      rows[i].done = 1;
    }
  }
}

static void RewriteText(const std::string &old, CfgKvRow *rows, CfgBuf *out) {
  // No row's section is long: a longer name may be cut.
  char section[64] = "";
  std::string name;
  for (const std::string &line : IniSplitLines(old)) {
    const char *p = line.c_str();
    if (IniSectionName(p, &name)) {
      if (section[0])
        EmitSectionRows(out, rows, section);
      snprintf(section, sizeof(section), "%s", name.c_str());
    } else if (section[0]) {
      bool replaced = false;
      for (int i = 0; i < kCfgRows && !replaced; i++) {
        CfgKvRow *row = &rows[i];
        if (row->done || !StringEqualsNoCase(row->section, section) || !LineAssignsKey(p, row->key, row->add != 0))
          continue;
        CfgBuf_EmitKV(out, row);
        row->done = 1;
        replaced = true;
      }
      if (replaced)
        continue;
      // MSU-1 settings left [Sound] long ago; drop them when seen.
      if (StringEqualsNoCase(section, "Sound") && (LineAssignsKey(p, "Msu1Enabled", true) || LineAssignsKey(p, "Msu1Dir", true)))
        continue;
    }
    CfgBuf_Append(out, line.data(), line.size());
    CfgBuf_AppendStr(out, "\n");
  }
  if (section[0])
    EmitSectionRows(out, rows, section);
  for (int i = 0; i < kCfgRows; i++) {
    if (rows[i].done || !rows[i].add)
      continue;
    CfgBuf_AppendStr(out, "\n[");
    CfgBuf_AppendStr(out, rows[i].section);
    CfgBuf_AppendStr(out, "]\n");
    EmitSectionRows(out, rows, rows[i].section);
  }
}

bool WriteConfigFile(const char *path) {
  if (!path)
    path = "config.ini";
  CfgKvRow rows[kCfgRows];
  FillRows(rows, g_config);
  // What "config.local.ini" overrides and nobody changed since stays in
  // "config.ini" as it is (or absent): the local value is this machine's,
  // and "config.ini" keeps what the player chose.
  bool overridden[kCfgRows];
  CfgKvRow local[kCfgRows];
  if (LocalOverrides(overridden, local))
    for (int i = 0; i < kCfgRows; i++)
      if (overridden[i] && !strcmp(rows[i].value, local[i].value))
        rows[i].done = 1;
  std::string old;
  PlatformReadStatus status;
  // A file that is there but cannot be read stays: the user's settings are
  // never replaced by the host's keys alone.
  if (!IniReadText(path, &old, &status)) {
    fprintf(stderr, "Warning: unable to read config file %s (%s); leaving it unchanged\n", path,
            platform_read_status_text(status, errno));
    return false;
  }
  CfgBuf out = {nullptr, 0, 0};
  CfgBuf_Append(&out, "", 0);
  RewriteText(old, rows, &out);
  bool ok = platform_write_file_atomic(path, out.data, out.length);
  free(out.data);
  if (!ok)
    fprintf(stderr, "Warning: unable to write config file %s\n", path);
  return ok;
}

// [SECTION] EnsureConfigIniNextToExe

void EnsureConfigIniNextToExe(const char *exe_path, const ConfigTitleOptions *title) {
  // Existence, not readability: a file that is there is never replaced.
  if (platform_file_exists("config.ini"))
    return;
  const char *text = ConfigDefaultIniText(title);
  size_t length = strlen(text);
  if (platform_write_file_atomic("config.ini", text, length)) {
    printf("[config.ini] Generated config.ini in the anchored directory\n");
    return;
  }
  if (!exe_path)
    return;
  const char *slash = strrchr(exe_path, '/');
  const char *backslash = strrchr(exe_path, '\\');
  if (backslash && (!slash || backslash > slash))
    slash = backslash;
  if (!slash || slash - exe_path >= 1012)
    return;
  char folder[1024], file[1100];
  snprintf(folder, sizeof(folder), "%.*s", (int)(slash - exe_path), exe_path);
  snprintf(file, sizeof(file), "%s/config.ini", folder);
  if (platform_file_exists(file)) {
    if (!platform_chdir(folder))
      fprintf(stderr, "Warning: could not chdir to %s\n", folder);
    return;
  }
  if (!platform_write_file_atomic(file, text, length)) {
    fprintf(stderr, "Warning: could not write default config.ini to %s\n", folder);
    return;
  }
  printf("[config.ini] Generated %s\n", file);
  if (!platform_chdir(folder))
    fprintf(stderr, "Warning: could not chdir to %s\n", folder);
}
