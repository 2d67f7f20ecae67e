// Super Nintendo gamepad bindings in the host's "config.ini": the active
// order of players 1 and 2 ("[GamepadMap] Controls"/"ControlsP2") and one
// remembered profile per pad ("[Controller.<GUID>]"). Nothing is cached:
// every read opens the file again and every change goes through the
// single-key writer, so the rest of the file stays as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/binds/ini_kv_write.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_model_internal.h"
#include "runtime/rtl/text_helpers.h"

using namespace lm;

namespace {

// The config order used when the file has no key, or fewer than 12 entries, and when a player is
// reset.
const char *const kDefaultOrder[12] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                       "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Editor row (Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select) to its
// place in the config order (Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R).
const int kRowToOrder[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
// Indexed by the button index of a kind-1 binding, 0 to 14.
const char *const kButtonTokens[15] = {"A",  "B",  "X",  "Y",  "Back",   "Guide",    "Start",    "L3",
                                       "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

// Calls `fn(value)` for the first line of `key` inside every section named
// `section`; the first match wins.
template <typename Fn>
bool FindKey(const char *section, const char *key, Fn fn) {
  // The file is read again on every call. An unreadable file or a missing key returns false
  // without calling fn.
  std::string text;
  if (!IniReadText(launcher_binds_config_path(), &text))
    return false;
  bool in_section = false;
  for (std::string &line : IniSplitLines(text)) {
    // On a line that is all blanks, find_last_not_of returns npos, and npos + 1 wraps to 0, which
    // erases the whole line.
    line.erase(line.find_last_not_of(" \t\r") + 1);
    std::string name;
    if (IniSectionName(line.c_str(), &name)) {
      // Section names compare without regard to case, and each new section header resets the
      // match.
      in_section = StringEqualsNoCase(name.c_str(), section);
    } else if (in_section && IniLineSetsKey(line.c_str(), key, kIniLiveKey)) {
      fn(SplitKeyValue(line.data()));
      return true;
    }
  }
  return false;
}

// snprintf cuts an over-long GUID so the name fits in 96 bytes.
void ProfileSection(const char *guid, char out[96]) { snprintf(out, 96, "Controller.%s", guid); }

bool IsSnes(const LauncherModel *m) { return ProfileIs(m, "snes"); }

// The GUID of the pad player 1 or 2 uses on a Super Nintendo profile; null
// for another console, another player or a player without a pad.
const char *ProfilePadGuid(const LauncherModel *m, int player) {
  if (!IsSnes(m) || (player != 1 && player != 2))
    return nullptr;
  // An empty GUID string means the player has no pad.
  const char *guid = m->settings.GuidP[player - 1];
  return guid[0] ? guid : nullptr;
}

int LeadingInt(const char *s) {
  // Only the first 15 characters are parsed, and atoi stops at the first non-digit: "25abc" reads
  // as 25.
  char buf[16];
  Copy(buf, s);
  return atoi(buf);  // text without a leading number reads as 0
}

// Reads the current bindings from the file and stores their labels in editor row order.
void SetPadLabels(LauncherModel *m, int which) {
  char tokens[12][48];
  snes_gamepad_read_controls(which, tokens);
  for (int r = 0; r < 12; r++) snes_gamepad_label(tokens[r], m->pad_labels[which][r]);
}

void AssignPad(LauncherModel *m, int which, const LauncherGamepadInfo *pads, int count) {
  RecompLauncherCHostConfig &c = m->settings;
  // Acts only for a player on source 2 who has no GUID yet. The first listed pad that has a GUID
  // and is not held by the other player on source 2 is taken, and its saved profile is applied at
  // once.
  if (!pads || c.SourceP[which] != 2 || c.GuidP[which][0])
    return;
  int other = 1 - which;
  for (int i = 0; i < count; i++) {
    if (!pads[i].guid[0])
      continue;
    if (c.SourceP[other] == 2 && strcmp(pads[i].guid, c.GuidP[other]) == 0)
      continue;
    launcher_model_set_source(m, which, 2, (int)pads[i].instance_id, pads[i].name, pads[i].guid);
    launcher_binds_apply_snes_pad_profile(m, which + 1);
    return;
  }
}

void NamePad(LauncherModel *m, int which, const LauncherGamepadInfo *pads, int count) {
  RecompLauncherCHostConfig &c = m->settings;
  if (c.SourceP[which] != 2 || !c.GuidP[which][0])
    return;
  char name[64];
  // A name saved in the pad's profile wins. The connected pad's own name, and its instance id, are
  // used only when no profile name exists.
  if (snes_profile_get(c.GuidP[which], "Name", name, sizeof(name))) {
    Copy(m->pad_name[which], name);
    return;
  }
  for (int i = 0; pads && i < count; i++)
    if (strcmp(pads[i].guid, c.GuidP[which]) == 0) {
      Copy(m->pad_name[which], pads[i].name);
      m->pad_instance[which] = (int)pads[i].instance_id;
      return;
    }
}

}  // namespace

// Null on either side compares unequal instead of crashing.
bool token_eq(const char *a, const char *b) { return a && b && StringEqualsNoCase(a, b); }

int snes_profile_get(const char *guid, const char *key, char *out, size_t size) {
  if (!out || !size)
    return 0;
  // out is cleared first, so a missing key and an empty value both give "" and return 0.
  out[0] = 0;
  if (!guid || !guid[0])
    return 0;
  char section[96];
  ProfileSection(guid, section);
  FindKey(section, key, [&](const char *value) { Copy(out, size, value); });
  return out[0] != 0;
}

void snes_gamepad_read_config_order(int which, char tokens[12][48]) {
  // Defaults are filled first, so a missing key, or a list shorter than 12, keeps the defaults for
  // the remaining places. Example: "B, A" sets places 0 and 1 and leaves 2 to 11 as defaults.
  for (int i = 0; i < 12; i++) Copy(tokens[i], 48, kDefaultOrder[i]);
  FindKey("GamepadMap", which == 0 ? "Controls" : "ControlsP2", [&](const char *value) {
    char line[768];
    Copy(line, value);
    // Anything after '#' is an inline comment and is dropped before splitting.
    line[strcspn(line, "#")] = 0;
    char *p = line;
    for (int i = 0; i < 12 && p; i++) {
      char *comma = strchr(p, ',');
      if (comma)
        *comma = 0;
      char *t = p;
      while (*t == ' ' || *t == '\t') t++;
      size_t n = strlen(t);
      while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t' || t[n - 1] == '\r')) t[--n] = 0;
      Copy(tokens[i], 48, t);
      p = comma ? comma + 1 : nullptr;
    }
  });
}

void snes_gamepad_read_controls(int which, char tokens[12][48]) {
  char order[12][48];
  snes_gamepad_read_config_order(which, order);
  // Turns config order into editor rows: row 4 (A) reads order[6] and row 11 (Select) reads
  // order[4].
  for (int r = 0; r < 12; r++) Copy(tokens[r], 48, order[kRowToOrder[r]]);
}

void snes_gamepad_write_config_order(int which, char tokens[12][48]) {
  char joined[768] = "";
  for (int i = 0; i < 12; i++) {
    size_t n = strlen(joined);
    snprintf(joined + n, sizeof(joined) - n, "%s%s", i ? ", " : "", tokens[i]);
  }
  // Goes through the single-key writer, so only this key's line changes.
  launcher_ini_kv_write(launcher_binds_config_path(), "GamepadMap", which == 0 ? "Controls" : "ControlsP2", joined);
}

void snes_gamepad_reset_player(int which) {
  char tokens[12][48];
  for (int i = 0; i < 12; i++) Copy(tokens[i], 48, kDefaultOrder[i]);
  snes_gamepad_write_config_order(which, tokens);
}

void snes_gamepad_label(const char *token, char out[32]) {
  struct Pair {
    const char *token, *label;
  };
  static const Pair kLabels[] = {
      {"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"},
      {"Back", "Back"},       {"Guide", "Guide"},         {"Start", "Start"},         {"L1", "L1"},
      {"Lb", "L1"},           {"R1", "R1"},               {"Rb", "R1"},               {"L2", "L2"},
      {"R2", "R2"},           {"L3", "L3"},               {"R3", "R3"},
  };
  // Lb and L1 both show as "L1", and Rb and R1 as "R1". An empty token shows "(unbound)", and any
  // unlisted token, such as "A", is shown as written.
  if (!token || !token[0]) {
    Copy(out, 32, "(unbound)");
    return;
  }
  for (const Pair &p : kLabels)
    if (token_eq(token, p.token)) {
      Copy(out, 32, p.label);
      return;
    }
  Copy(out, 32, token);
}

void launcher_binds_apply_snes_pad_profile(LauncherModel *m, int player) {
  const char *guid = ProfilePadGuid(m, player);
  if (!guid)
    return;
  int which = player - 1;
  char controls[768], dz[16], name[64];
  // The active key changes only when the profile has non-empty Controls; otherwise the current
  // order stays.
  if (snes_profile_get(guid, "Controls", controls, sizeof(controls)))
    launcher_ini_kv_write(launcher_binds_config_path(), "GamepadMap", which == 0 ? "Controls" : "ControlsP2",
                          controls);
  // A saved deadzone is clamped to 0..100, so "150" becomes 100. A missing one resets to 10.
  m->settings.DeadzoneP[which] = snes_profile_get(guid, "Deadzone", dz, sizeof(dz)) ? Clamp(LeadingInt(dz), 0, 100)
                                                                                      : 10;
  if (snes_profile_get(guid, "Name", name, sizeof(name)))
    Copy(m->pad_name[which], name);
  // Labels are read back after the write above, so they show the profile just applied.
  SetPadLabels(m, which);
}

void launcher_binds_save_snes_gamepad(LauncherModel *m, int player) {
  const char *guid = ProfilePadGuid(m, player);
  if (!guid)
    return;
  int which = player - 1;
  char order[12][48], joined[768] = "", section[96], dz[16];
  // Copies whatever order is active now into the pad's profile, so it saves the live binding
  // rather than a separate one.
  snes_gamepad_read_config_order(which, order);
  for (int i = 0; i < 12; i++) {
    size_t n = strlen(joined);
    snprintf(joined + n, sizeof(joined) - n, "%s%s", i ? ", " : "", order[i]);
  }
  ProfileSection(guid, section);
  const char *path = launcher_binds_config_path();
  launcher_ini_kv_write(path, section, "Controls", joined);
  snprintf(dz, sizeof(dz), "%d", Clamp(m->settings.DeadzoneP[which], 0, 100));
  launcher_ini_kv_write(path, section, "Deadzone", dz);
  // An empty pad name writes no Name key, so any earlier saved name is kept.
  if (m->pad_name[which][0])
    launcher_ini_kv_write(path, section, "Name", m->pad_name[which]);
}

void launcher_binds_rename_snes_gamepad(LauncherModel *m, int player, const char *name) {
  const char *guid = ProfilePadGuid(m, player);
  if (!guid || !name || !name[0])
    return;
  int which = player - 1;
  char section[96];
  ProfileSection(guid, section);
  launcher_ini_kv_write(launcher_binds_config_path(), section, "Name", name);
  // The NameCustom key is written as "1" next to the new name.
  launcher_ini_kv_write(launcher_binds_config_path(), section, "NameCustom", "1");
  Copy(m->pad_name[which], name);
}

void launcher_binds_delete_snes_gamepad(LauncherModel *m, int player) {
  const char *guid = ProfilePadGuid(m, player);
  if (!guid)
    return;
  char section[96];
  ProfileSection(guid, section);
  const char *path = launcher_binds_config_path();
  // Keys are blanked rather than removed. snes_profile_get treats blank values as missing, so the
  // profile then counts as absent. The model's pad name is left unchanged.
  launcher_ini_kv_write(path, section, "Controls", "");
  launcher_ini_kv_write(path, section, "Name", "");
  launcher_ini_kv_write(path, section, "Deadzone", "");
  launcher_ini_kv_write(path, section, "NameCustom", "0");
}

void launcher_binds_hydrate_snes_pad_names(LauncherModel *m, const LauncherGamepadInfo *pads, int count) {
  if (!IsSnes(m))
    return;
  // Both players are assigned before either is named. Player 1 goes first, so player 2 skips the
  // pad player 1 just took.
  AssignPad(m, 0, pads, count);
  AssignPad(m, 1, pads, count);
  NamePad(m, 0, pads, count);
  NamePad(m, 1, pads, count);
}

int launcher_binds_snes_profile_exists(LauncherModel *m, int player) {
  if (!IsSnes(m) || (player != 1 && player != 2))
    return 0;
  const char *guid = m->settings.GuidP[player - 1];
  char value[768];
  // A profile counts as present if either its Controls or its Name is non-empty.
  return snes_profile_get(guid, "Controls", value, sizeof(value)) || snes_profile_get(guid, "Name", value, sizeof(value));
}

// The Super Nintendo branch of one gamepad binding.
void launcher_binds_snes_set_pad_button(LauncherModel *m, int player, int row, int kind, int index, int direction) {
  // Kind 0 clears the row and kind 1 takes button 0 to 14. Kind 2 accepts only index 4 or 5 with a
  // non-negative direction, giving L2 or R2. Anything else changes nothing.
  const char *token = nullptr;
  if (kind == 0)
    token = "";
  else if (kind == 1 && index >= 0 && index <= 14)
    token = kButtonTokens[index];
  else if (kind == 2 && direction >= 0 && (index == 4 || index == 5))
    token = index == 4 ? "L2" : "R2";
  if (!token)
    return;
  int which = player - 1;
  char order[12][48];
  snes_gamepad_read_config_order(which, order);
  // The whole order is read, one place is changed and the order is written back, so the other
  // eleven bindings are kept. The label, though, is stored by editor row.
  Copy(order[kRowToOrder[row]], 48, token);
  snes_gamepad_write_config_order(which, order);
  snes_gamepad_label(token, m->pad_labels[which][row]);
}
