// The bindings façade: routes each binding change to the console's store and
// keeps the labels the controller pages draw.
#include "launcher/launcher_binds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include "launcher/binds/ini_kv_write.h"
#include "launcher/binds/keybinds_store.h"
#include "launcher/launcher_binds_other.h"
#include "launcher/launcher_model_internal.h"
#include "runtime/rtl/text_helpers.h"

using namespace lm;

// Reached only through launcher_binds_set_pad_button, for players 1 or 2 and rows 0..11.
void launcher_binds_snes_set_pad_button(LauncherModel *m, int player, int row, int kind, int index, int direction);

namespace {

// An empty path means the default file name, which launcher_binds_config_path and lbo_binding_path
// then choose.
struct LauncherBindsState {
  // Copies of the paths given to launcher_binds_load: the façade outlives
  // the caller's texts (a later refresh must not read a released string).
  char config_path[1024];
  char keybinds_path[1024];
  char label[32];  // the text launcher_binds_scancode_label returns last
};
LauncherBindsState s_binds;

// Store buttons of the keyboard rows: a, b, x, y, l, r, start, select, up,
// down, left, right are buttons 0..11.
const int kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// The Game Boy Advance has ten rows, which skip store buttons 2 and 3; row 6, for example, reads
// button 4.
const int kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// One hotkey of the [KeyMap] section of config.ini: its key there, and the label shown when the
// file does not set it (an empty label leaves the label empty).
struct Hotkey {
  const char *key;
  const char *first_label;
};
// Position h here is hotkey h everywhere: hotkey_labels[h], the 0..17 index of
// launcher_binds_set_hotkey, and the loops of ReadHotkeys and launcher_binds_load.
const Hotkey kHotkeyKey[18] = {
    {"Fullscreen", "Alt+Return"}, {"Reset", "Ctrl+R"},       {"Pause", "Shift+P"},     {"PauseDimmed", "P"},
    {"Turbo", "Tab"},             {"WindowBigger", ""},      {"WindowSmaller", ""},    {"VolumeUp", "Keypad +"},
    {"VolumeDown", "Keypad -"},   {"DisplayPerf", "F"},      {"ToggleRenderer", "R"},  {"SolarBrighter", ""},
    {"SolarDimmer", ""},          {"SolarLive", ""},         {"Rewind", "F8"},         {"SaveStateMenu", "F7"},
    {"OpenLauncher", "Ctrl+L"},   {"TurboToggle", "F9"},
};

// "snes", "gba" and every key not listed below use the Super Nintendo
// keyboard rows here; the other consoles' stores are in launcher_binds_other.
bool OtherConsoleStore(const LauncherModel *m) { return lbo_owns(m); }

// Row-to-button table of the keyboard page and its row count: ten for "gba", twelve for "snes" and
// for any other profile this route handles.
const int *active_kb_index(const LauncherModel *m, int *count) {
  if (ProfileIs(m, "gba")) {
    *count = 10;
    return kGbaKbIndex;
  }
  *count = 12;
  return kKbIndexSnes;
}

}  // namespace

// Mouse buttons and SDL scancodes share one code space, so 515 gives "Mouse3". The mouse text
// lives in s_binds.label and is overwritten by the next mouse code, so callers copy it at once, as
// every caller here does with Copy.
const char *launcher_binds_scancode_label(int code) {
  char *buf = s_binds.label;
  if (code == 0)
    return "(unbound)";
  if (code >= 513 && code <= 517) {
    snprintf(buf, sizeof(s_binds.label), "Mouse%d", code - 512);
    return buf;
  }
  // Only codes below SDL_SCANCODE_COUNT reach SDL_GetScancodeName; codes 513..517 have already
  // returned.
  if (code < 0 || code >= SDL_SCANCODE_COUNT)
    return "(unbound)";
  const char *name = SDL_GetScancodeName((SDL_Scancode)code);
  // A scancode whose SDL name is empty also shows as unbound.
  return name && name[0] ? name : "(unbound)";
}

namespace {

const char *scancode_label(int code) { return launcher_binds_scancode_label(code); }

// For this route only players 1 and 2 have rows, so the calls for players 3..8 from
// launcher_binds_refresh do nothing.
void reload_player_display(LauncherModel *m, int player) {
  if (OtherConsoleStore(m)) {
    lbo_reload_player(m, player);
    return;
  }
  if (player < 1 || player > 2)
    return;
  int count;
  const int *index = active_kb_index(m, &count);
  for (int r = 0; r < count; r++)
    Copy(m->key_labels[player - 1][r], scancode_label((int)pallix_keybinds_get_button(player, index[r])));
  // Only "snes" has gamepad rows on this route, read back from config.ini as twelve tokens and
  // turned into labels.
  if (ProfileIs(m, "snes")) {
    char tokens[12][48];
    snes_gamepad_read_controls(player - 1, tokens);
    for (int r = 0; r < 12; r++) snes_gamepad_label(tokens[r], m->pad_labels[player - 1][r]);
  }
}

// Fills hotkey_labels from the [KeyMap] section, whose name may be in any case. Keys the file does
// not set keep the labels given before this call, and a key set twice ends with its last line.
void ReadHotkeys(LauncherModel *m) {
  std::string text;
  if (!IniReadText(launcher_binds_config_path(), &text))
    return;
  bool in_keymap = false;
  for (std::string &line : IniSplitLines(text)) {
    // Stray line-end bytes and blanks at the end belong neither to a section
    // name nor to a value.
    line.erase(line.find_last_not_of(" \t\r\n\v\f") + 1);
    std::string section;
    if (IniSectionName(line.c_str(), &section)) {
      in_keymap = StringEqualsNoCase(section.c_str(), "KeyMap");
      continue;
    }
    if (!in_keymap)
      continue;
    for (int h = 0; h < 18; h++) {
      if (!IniLineSetsKey(line.c_str(), kHotkeyKey[h].key, kIniLiveKey))
        continue;
      // SplitKeyValue works in place on the line's buffer. The value then loses any # comment and
      // its trailing blanks, so "Tab  # fast" becomes "Tab".
      char *v = SplitKeyValue(line.data());
      v[strcspn(v, "#")] = 0;
      size_t n = strlen(v);
      while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == '\t')) v[--n] = 0;
      // An empty value, "none" or "(unbound)", in any case, all show as "(unbound)";
      // launcher_binds_set_hotkey writes "None" for an unbound key.
      bool unbound = !v[0] || StringEqualsNoCase(v, "none") || StringEqualsNoCase(v, "(unbound)");
      Copy(m->hotkey_labels[h], unbound ? "(unbound)" : v);
      // A line sets at most one hotkey.
      break;
    }
  }
}

}  // namespace

// Uses the path given to launcher_binds_load when it is not empty; otherwise a name chosen by
// console, with "keybinds.ini" for "snes", "gba", "psx", "nes" and any other key.
const char *lbo_binding_path(const LauncherModel *m) {
  if (s_binds.keybinds_path[0])
    return s_binds.keybinds_path;
  if (ProfileIs(m, "n64"))
    return "input.cfg";
  if (ProfileIs(m, "genesis"))
    return "settings.ini";
  if (ProfileIs(m, "gb") || ProfileIs(m, "gbc"))
    return "runtime_prefs.ini";
  return "keybinds.ini";
}

const char *launcher_binds_config_path(void) {
  return s_binds.config_path[0] ? s_binds.config_path : "config.ini";
}

// The paths are copied before anything else because the store init and the refresh below find
// their files through them; a null path is kept as empty, which means the default name.
void launcher_binds_load(LauncherModel *m, const char *config_path, const char *keybinds_path) {
  snprintf(s_binds.config_path, sizeof(s_binds.config_path), "%s", config_path ? config_path : "");
  snprintf(s_binds.keybinds_path, sizeof(s_binds.keybinds_path), "%s", keybinds_path ? keybinds_path : "");
  if (OtherConsoleStore(m))
    lbo_load(m);
  else
    pallix_keybinds_init(nullptr);
  launcher_binds_refresh(m);
  launcher_binds_refresh_camera(m);
  // Defaults go in first, so ReadHotkeys overwrites only the keys that config.ini sets.
  for (int h = 0; h < 18; h++) Copy(m->hotkey_labels[h], kHotkeyKey[h].first_label);
  ReadHotkeys(m);
}

// Covers players 1..8; each route ignores the players it has no rows for.
void launcher_binds_refresh(LauncherModel *m) {
  for (int p = 1; p <= 8; p++) reload_player_display(m, p);
}

void launcher_binds_set_button(LauncherModel *m, int player, int row, int code) {
  if (OtherConsoleStore(m)) {
    lbo_set_button(m, player, row, code);
    return;
  }
  if (player < 1 || player > 2)
    return;
  int count;
  const int *index = active_kb_index(m, &count);
  if (row < 0 || row >= count)
    return;
  // Each change is saved at once, and the label is set from the code itself rather than read back.
  pallix_keybinds_set_button(player, index[row], (uint32_t)code);
  pallix_keybinds_save();
  Copy(m->key_labels[player - 1][row], scancode_label(code));
}

void launcher_binds_set_pad_button(LauncherModel *m, int player, int row, int kind, int index, int direction) {
  // The Super Nintendo pad route wins for its players and rows; "gba" and calls that fit no route
  // do nothing.
  if (ProfileIs(m, "snes") && (player == 1 || player == 2) && row >= 0 && row < 12)
    launcher_binds_snes_set_pad_button(m, player, row, kind, index, direction);
  else if (OtherConsoleStore(m))
    lbo_set_pad_button(m, player, row, kind, index, direction);
}

void launcher_binds_reset_player(LauncherModel *m, int player) {
  if (OtherConsoleStore(m)) {
    lbo_reset_player(m, player);
    return;
  }
  if (player < 1 || player > 2)
    return;
  // The keyboard reset is saved before the zero-based "snes" gamepad order is reset, and the
  // labels are then read back.
  pallix_keybinds_reset_player(player);
  pallix_keybinds_save();
  if (ProfileIs(m, "snes"))
    snes_gamepad_reset_player(player - 1);
  reload_player_display(m, player);
}

void launcher_binds_set_hotkey(LauncherModel *m, int hotkey, int key_code, int modifiers) {
  if (hotkey < 0 || hotkey > 17)
    return;
  char text[64];
  if (key_code == 0) {
    Copy(text, "None");
  } else {
    const char *name = SDL_GetKeyName((SDL_Keycode)key_code);
    if (!name || !name[0]) {
      Copy(text, "None");
    } else {
      // Either side's modifier bits count: 0x00C0 is Ctrl, 0x0300 is Alt and 0x0003 is Shift. The
      // order is always Ctrl, Alt, Shift, so Shift plus Ctrl with R writes "Ctrl+Shift+R".
      snprintf(text, sizeof(text), "%s%s%s%s", (modifiers & 0x00C0) ? "Ctrl+" : "",
               (modifiers & 0x0300) ? "Alt+" : "", (modifiers & 0x0003) ? "Shift+" : "", name);
    }
  }
  // The file stores "None" for an unbound key while the label shows "(unbound)", which matches
  // what ReadHotkeys reads back.
  launcher_ini_kv_write(launcher_binds_config_path(), "KeyMap", kHotkeyKey[hotkey].key, text);
  Copy(m->hotkey_labels[hotkey], strcmp(text, "None") == 0 ? "(unbound)" : text);
}
