// Pad-profile store over "input.ini".
#include "launcher/binds/pad_binds_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL3/SDL_gamepad.h>

#include "launcher/binds/bind_file_text.h"
#include "platform/platform_paths.h"

namespace {

// Each console has parallel tables: the key written in the file for action a, and at the same
// index the SDL token bound to it by default; e.g. SNES action 6 is key "a" with default "b".
const char *const kSnesKeys[] = {"up", "down", "left", "right", "select", "start", "a", "b", "x", "y", "l", "r"};
const char *const kSnesDefaults[] = {"dpup", "dpdown", "dpleft", "dpright", "back", "start",
                                     "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
const char *const kPsxKeys[] = {"up",      "down",    "left",    "right",    "triangle", "circle", "cross",  "square",
                                "l1",      "l2",      "r1",      "r2",       "l3",       "r3",     "start",  "select",
                                "ls_up",   "ls_down", "ls_left", "ls_right", "rs_up",    "rs_down", "rs_left", "rs_right"};
// Stick directions are axis tokens with a sign, so "lefty-" is the left stick at the negative Y
// end; index 16 pairs key "ls_up" with it.
const char *const kPsxDefaults[] = {"dpup",   "dpdown", "dpleft",       "dpright",     "y",           "b",
                                    "a",      "x",      "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger",
                                    "leftstick", "rightstick", "start", "back",        "lefty-",      "lefty+",
                                    "leftx-", "leftx+", "righty-",      "righty+",     "rightx-",     "rightx+"};
// N64 "z" sits at index 2 and defaults to "lefttrigger+", a trigger axis read in its positive
// direction.
const char *const kN64Keys[] = {"a",     "b",      "z",      "start",   "dpad_up",  "dpad_down",
                                "dpad_left", "dpad_right", "l", "r",    "c_up",     "c_down",
                                "c_left", "c_right", "stick_up", "stick_down", "stick_left", "stick_right"};
const char *const kN64Defaults[] = {"a",       "b",       "lefttrigger+", "start",  "dpup",   "dpdown",
                                    "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                    "rightx-", "rightx+", "lefty-",       "lefty+", "leftx-", "leftx+"};
// Line prefixes that a current PSX file contains. Load rewrites a file in which no line starts
// with either, and because write_ini emits every ls_/rs_ key, the rewritten file then passes the
// check.
const char *const kPsxLegacyProbe[] = {"ls_", "rs_", nullptr};

// Header text written first when the old file keeps no lines of its own outside the store's
// sections.
const char kSnesSeed[] =
    "; corvane input mapping. A SNES button is active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
    "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n";
// The PSX header also carries a [controller] section; write_ini treats it as foreign and copies it
// through on every rewrite, minus blank lines.
const char kPsxSeed[] =
    "; Pellomar input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";
const char kN64Seed[] =
    "; mossgard input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

// Process-wide state: each spec claims one store on first use and keeps it until reset_for_tests.
// named_by_list runs parallel to maps, slot by slot.
struct {
  PadBindsStore stores[kPadBindsMaxStores];
  // Which slots took their name from "[gamepads]" during the current load.
  bool named_by_list[kPadBindsMaxStores][kPadBindsSlots];
} s_pad;

template <size_t N>
void copy_cut(char (&dst)[N], const char *src) {
  // snprintf truncates to N-1 characters and always terminates, so a 50-character GUID keeps 39
  // characters in a 40-byte field; null becomes "".
  snprintf(dst, N, "%s", src ? src : "");
}
// Same for a caller buffer; a null pointer or a zero size makes it a no-op.
void copy_out(char *out, size_t size, const char *src) {
  if (out && size)
    snprintf(out, size, "%s", src ? src : "");
}

// Deadzones are percentages: 150 becomes 100, -5 becomes 0.
int clamp_pct(long v) { return v < 0 ? 0 : v > 100 ? 100 : (int)v; }

// Caps the spec's count at the array size, so a spec claiming 30 actions still touches only 24
// token slots.
uint32_t action_count(const PadBindsSpec *spec) {
  return spec->action_count > (uint32_t)kPadBindsMaxActions ? (uint32_t)kPadBindsMaxActions : spec->action_count;
}

// A null default means unbound and reads as "", which the writer emits as "none".
const char *spec_default(const PadBindsSpec *spec, uint32_t a) {
  return spec->default_tokens[a] ? spec->default_tokens[a] : "";
}

// Width of the key column so the "=" signs line up. Without a fixed width the longest key sets it,
// never below 11; N64's longest key, "stick_right", is exactly 11.
int key_width(const PadBindsSpec *spec) {
  if (spec->key_width > 0)
    return spec->key_width;
  int w = 11;
  for (uint32_t a = 0; a < action_count(spec); a++)
    w = std::max(w, (int)strlen(spec->action_keys[a]));
  return w;
}

// The first pass returns the store bound to this spec; otherwise the first empty slot is zeroed
// and claimed. Stores are matched by spec pointer, so a copy of a spec would claim a separate
// store.
PadBindsStore *find_store(const PadBindsSpec *spec) {
  for (auto &s : s_pad.stores)
    if (s.spec == spec)
      return &s;
  for (auto &s : s_pad.stores)
    if (!s.spec) {
      memset(&s, 0, sizeof(s));
      s.spec = spec;
      return &s;
    }
  // All four slots belong to other specs; every caller treats null as "do nothing".
  fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise PLX_PAD_MAX_STORES\n", (const void *)spec);
  return nullptr;
}

// Exact, case-sensitive match against used slots only; a null or empty GUID never matches.
PadBindsMap *find_map(PadBindsStore *s, const char *guid) {
  if (!guid || !guid[0])
    return nullptr;
  for (auto &m : s->maps)
    if (m.used && strcmp(m.guid, guid) == 0)
      return &m;
  return nullptr;
}

// Returns the existing map when the GUID is known, so callers use it as find-or-create. A new map
// starts from the [mapping] defaults, falling back per action to the spec default where that
// default is empty, e.g. an action set to "none" under [mapping]. Null when all 16 slots are used.
PadBindsMap *alloc_map(PadBindsStore *s, const char *guid) {
  if (!guid || !guid[0])
    return nullptr;
  if (PadBindsMap *m = find_map(s, guid))
    return m;
  for (int i = 0; i < kPadBindsSlots; i++) {
    PadBindsMap &m = s->maps[i];
    if (m.used)
      continue;
    memset(&m, 0, sizeof(m));
    m.used = true;
    copy_cut(m.guid, guid);
    m.deadzone = (int)s->spec->default_deadzone;
    for (uint32_t a = 0; a < action_count(s->spec); a++)
      copy_cut(m.tokens[a], s->defaults[a][0] ? s->defaults[a] : spec_default(s->spec, a));
    // A reused slot starts without the list flag, so a "name" key in its section is honored.
    s_pad.named_by_list[s - s_pad.stores][i] = false;
    return &m;
  }
  return nullptr;
}

// Finds the action whose key matches exactly (keys arrive lower-cased) and stores only the first
// comma-separated source, lower-cased: "DPUp, b" stores "dpup". "none" and "disabled" store an
// empty, unbound token; a key matching no action is ignored.
void parse_mapping_line(const PadBindsSpec *spec, char (*tokens)[48], const std::string &key, const std::string &value) {
  for (uint32_t a = 0; a < action_count(spec); a++) {
    if (key != spec->action_keys[a])
      continue;
    std::string v = value.substr(0, value.find(','));
    v = bft_lower(bft_trim(v));
    if (v == "none" || v == "disabled")
      v.clear();
    copy_cut(tokens[a], v.c_str());
    return;
  }
}

// Undoes a cardinal direction copied onto another: if direction i carries direction k's default
// while k still holds it, i returns to its own default. E.g. SNES up="dpdown" with down="dpdown"
// sets up back to "dpup". Returns whether anything changed, so load can rewrite the file.
bool heal_cardinals(const PadBindsSpec *spec, char (*tokens)[48]) {
  bool changed = false;
  int n = (int)action_count(spec);
  // first_cardinal offsets the range; for N64 it is 4, covering dpad_up through dpad_right.
  int first = spec->first_cardinal, last = spec->first_cardinal + spec->cardinal_count;
  for (int i = first; i < last && i < n; i++) {
    // Unbound or already-default directions need no check.
    if (i < 0 || !tokens[i][0] || strcmp(tokens[i], spec_default(spec, (uint32_t)i)) == 0)
      continue;
    for (int k = first; k < last && k < n; k++) {
      if (k == i || k < 0)
        continue;
      const char *dk = spec_default(spec, (uint32_t)k);
      if (strcmp(dk, tokens[i]) == 0 && strcmp(tokens[k], dk) == 0) {
        copy_cut(tokens[i], spec_default(spec, (uint32_t)i));
        changed = true;
        break;
      }
    }
  }
  return changed;
}

// Sections this store owns and regenerates; any other section survives a rewrite as read.
bool is_own_section(const std::string &name) {
  return name == "gamepads" || name == "mapping" || name.compare(0, 8, "mapping.") == 0;
}

// The lower-cased name of a "[...]" line, or false.
bool section_name(const std::string &line, std::string *name) {
  if (line.empty() || line[0] != '[')
    return false;
  size_t close = line.find(']');
  // Without "]" the rest of the line is the name; the result is cut to 95 characters and
  // lower-cased, so "[Mapping.ABC]" gives "mapping.abc".
  std::string n = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  *name = bft_lower(n.substr(0, 95));
  return true;
}

// Rebuilds the whole file from memory: foreign lines in their order, then [gamepads] (only if some
// used map has a name), [mapping] with the store defaults, and one [mapping.<guid>] per used slot
// in slot order.
void write_ini(PadBindsStore *s, const char *path) {
  const PadBindsSpec *spec = s->spec;
  std::vector<std::string> old;
  // If the old content cannot be read for rewriting, nothing is written and only memory holds the
  // change.
  if (!bft_read_for_rewrite(path, 255, &old))
    return;
  std::string text;
  // Lines before the first section header count as foreign, so top comments survive.
  bool own = false;
  for (const std::string &raw : old) {
    std::string line = bft_trim(raw), name;
    if (section_name(line, &name))
      own = is_own_section(name);
    // Blank lines are dropped everywhere and spacing is regenerated, so repeated rewrites don't
    // grow runs of blank lines.
    if (own || line.empty())
      continue;
    text += raw + "\n";
  }
  // Only when nothing foreign survives is the spec header written.
  if (text.empty())
    text = spec->header;
  int w = key_width(spec);
  char buf[512];
  bool any_name = false;
  for (auto &m : s->maps)
    any_name |= m.used && m.name[0];
  if (any_name) {
    text += "[gamepads]\n";
    for (auto &m : s->maps)
      if (m.used && m.name[0]) {
        // Names are written only here; the per-pad "name" key that load still accepts is never
        // written back.
        text += std::string(m.guid) + " = " + m.name + "\n";
      }
    text += "\n";
  }
  text += "[mapping]\n";
  for (uint32_t a = 0; a < action_count(spec); a++) {
    // "%-*s" pads the key to the column width: with width 11, "up" gets nine spaces before " =
    // dpup". Empty defaults are written as "none".
    snprintf(buf, sizeof(buf), "%-*s = %s\n", w, spec->action_keys[a], s->defaults[a][0] ? s->defaults[a] : "none");
    text += buf;
  }
  text += "\n";
  for (auto &m : s->maps) {
    if (!m.used)
      continue;
    text += std::string("[mapping.") + m.guid + "]\n";
    // Deadzone is clamped again on output, so the file holds only 0..100.
    snprintf(buf, sizeof(buf), "%-*s = %d\n%-*s = %d\n", w, "deadzone", clamp_pct(m.deadzone), w, "name_custom",
             m.name_custom ? 1 : 0);
    text += buf;
    for (uint32_t a = 0; a < action_count(spec); a++) {
      snprintf(buf, sizeof(buf), "%-*s = %s\n", w, spec->action_keys[a], m.tokens[a][0] ? m.tokens[a] : "none");
      text += buf;
    }
    text += "\n";
  }
  // An unwritable file is skipped; memory keeps the change.
  bft_write(path, text);
}

// Drops all in-memory state for this store and re-reads the file; defaults restart from the spec
// and are then overridden by [mapping]. Comment lines, lines without "=" and lines outside known
// sections are skipped.
void load(PadBindsStore *s, const char *path) {
  const PadBindsSpec *spec = s->spec;
  int si = (int)(s - s_pad.stores);
  // A null or empty path means "input.ini"; ensure_init compares against this stored form.
  copy_cut(s->path, path && path[0] ? path : "input.ini");
  for (uint32_t a = 0; a < kPadBindsMaxActions; a++)
    copy_cut(s->defaults[a], a < action_count(spec) ? spec_default(spec, a) : "");
  memset(s->maps, 0, sizeof(s->maps));
  memset(s_pad.named_by_list[si], 0, sizeof(s_pad.named_by_list[si]));
  std::vector<std::string> lines;
  // A missing file gives no lines and exists == false, which forces a write at the end so the file
  // gets created.
  bool exists = bft_read_lines(s->path, 255, &lines);
  bool probe_found = false;
  enum { kNone, kList, kDefault, kPad } where = kNone;
  PadBindsMap *map = nullptr;
  for (const std::string &raw : lines) {
    std::string line = bft_trim(raw);
    // The probe runs on the trimmed line before comments are skipped, so a commented-out "ls_"
    // line also counts.
    if (spec->legacy_probe)
      for (const char *const *p = spec->legacy_probe; *p; p++)
        probe_found |= line.compare(0, strlen(*p), *p) == 0;
    if (line.empty() || line[0] == '#' || line[0] == ';')
      continue;
    std::string name;
    if (section_name(line, &name)) {
      map = nullptr;
      if (name == "gamepads") {
        where = kList;
      } else if (name == "mapping") {
        where = kDefault;
      } else if (name.compare(0, 8, "mapping.") == 0 && name.size() > 8) {
        // At most 39 GUID characters, to fit the 40-byte field. If every slot is full, where
        // becomes kNone and the section's lines are dropped.
        map = alloc_map(s, name.substr(8, 39).c_str());
        where = map ? kPad : kNone;
      } else {
        where = kNone;
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || where == kNone)
      continue;
    // Keys are at most 31 characters, GUIDs in "[gamepads]" 39.
    std::string key = bft_lower(bft_trim(line.substr(0, eq))).substr(0, where == kList ? 39 : 31);
    std::string value = bft_trim(line.substr(eq + 1));
    if (where == kList) {
      // A list entry allocates the map even if its [mapping.<guid>] section is absent or comes
      // later, and its name then wins over any "name" key in that section.
      if (PadBindsMap *m = alloc_map(s, key.c_str())) {
        copy_cut(m->name, value.c_str());
        s_pad.named_by_list[si][m - s->maps] = true;
      }
    } else if (where == kDefault) {
      parse_mapping_line(spec, s->defaults, key, value);
    } else if (key == "deadzone") {
      // strtol gives 0 for non-numeric text, so "abc" yields deadzone 0.
      map->deadzone = clamp_pct(strtol(value.c_str(), nullptr, 10));
    } else if (key == "name_custom") {
      map->name_custom = strtol(value.c_str(), nullptr, 10) != 0;
    } else if (key == "name") {
      if (!s_pad.named_by_list[si][map - s->maps])
        copy_cut(map->name, value.c_str());
    } else {
      parse_mapping_line(spec, map->tokens, key, value);
    }
  }
  bool healed = heal_cardinals(spec, s->defaults);
  for (auto &m : s->maps)
    if (m.used)
      healed |= heal_cardinals(spec, m.tokens);
  // Rewrites only when needed: file missing, a cardinal healed, or a probed file lacking the
  // probed keys.
  if (!exists || healed || (spec->legacy_probe && !probe_found))
    write_ini(s, s->path);
  s->loaded = true;
}

// Reuses the loaded store only when the path matches the form load stored; a different path
// reloads, and a null path reloads "input.ini" on every call. Every public operation goes through
// here, so the first call of any kind loads the file.
PadBindsStore *ensure_init(const PadBindsSpec *spec, const char *path) {
  PadBindsStore *s = find_store(spec);
  if (!s)
    return nullptr;
  if (path && s->loaded && strcmp(s->path, path[0] ? path : "input.ini") == 0)
    return s;
  load(s, path);
  return s;
}

// "Gamepad" counts as no name, so that generic name never replaces a stored one.
bool usable_name(const char *name) { return name && name[0] && strcmp(name, "Gamepad") != 0; }

}  // namespace

// Fields in order: keys, defaults, action count, cardinal count, default deadzone, key width,
// header, legacy probe, first cardinal. SNES: 12 actions, cardinals 0..3, deadzone 10, computed
// width.
const PadBindsSpec kSnesPadSpec = {kSnesKeys, kSnesDefaults, 12, 4, 10, 0, kSnesSeed, nullptr, 0};
// PSX uses a fixed key width of 9 and the stick-key probe.
const PadBindsSpec kPsxPadSpec = {kPsxKeys, kPsxDefaults, 24, 4, 10, 9, kPsxSeed, kPsxLegacyProbe, 0};
// N64 cardinals start at action 4, the four dpad keys; stick directions are not healed.
const PadBindsSpec kN64PadSpec = {kN64Keys, kN64Defaults, 18, 4, 15, 0, kN64Seed, nullptr, 4};

// Forces a reload even when the same path is already loaded.
void plx_pad_binds_init(const PadBindsSpec *spec, const char *path) {
  if (PadBindsStore *s = find_store(spec))
    load(s, path);
}

void plx_pad_binds_label(const PadBindsSpec *spec, const char *path, const char *guid, int action, char *out,
                         size_t size) {
  // Written first so every early return leaves "(unbound)".
  copy_out(out, size, "(unbound)");
  PadBindsStore *s = ensure_init(spec, path);
  if (!s || action < 0 || (uint32_t)action >= action_count(spec))
    return;
  // A remembered pad shows its own binding, unbound included.
  if (PadBindsMap *m = find_map(s, guid)) {
    if (m->tokens[action][0])
      copy_out(out, size, m->tokens[action]);
    return;
  }
  // A pad without a map shows the [mapping] default, then the spec default.
  if (s->defaults[action][0])
    copy_out(out, size, s->defaults[action]);
  else if (spec_default(spec, (uint32_t)action)[0])
    copy_out(out, size, spec_default(spec, (uint32_t)action));
}

// kind 2 is an axis, kind 1 a button, any other kind clears the binding. An axis token is SDL's
// axis name plus the direction sign, e.g. leftx with direction -1 gives "leftx-"; with no SDL
// name, "axis" is used. The pad's map is created if needed.
void plx_pad_binds_set(const PadBindsSpec *spec, const char *path, const char *guid, int action, int kind, int index,
                       int direction) {
  PadBindsStore *s = ensure_init(spec, path);
  if (!s || !guid || !guid[0] || action < 0 || (uint32_t)action >= action_count(spec))
    return;
  PadBindsMap *m = alloc_map(s, guid);
  if (!m)
    return;
  char token[48] = "";
  if (kind == 2) {
    const char *n = SDL_GetGamepadStringForAxis((SDL_GamepadAxis)index);
    snprintf(token, sizeof(token), "%s%c", n ? n : "axis", direction < 0 ? '-' : '+');
  } else if (kind == 1) {
    const char *n = SDL_GetGamepadStringForButton((SDL_GamepadButton)index);
    // An unknown button yields a null name and so an empty, unbound token.
    copy_cut(token, n);
  }
  copy_cut(m->tokens[action], token);
  write_ini(s, s->path);
}

// Restores spec defaults, not the [mapping] defaults a new map starts with; name and deadzone
// stay. An unknown GUID gets a new map.
void plx_pad_binds_reset(const PadBindsSpec *spec, const char *path, const char *guid) {
  PadBindsStore *s = ensure_init(spec, path);
  PadBindsMap *m = s ? alloc_map(s, guid) : nullptr;
  if (!m)
    return;
  for (uint32_t a = 0; a < action_count(spec); a++) copy_cut(m->tokens[a], spec_default(spec, a));
  write_ini(s, s->path);
}

// Records a connected pad. The name is taken only if usable and the stored name is not custom or
// is empty; a negative deadzone keeps the stored one. The file is rewritten even when nothing
// changed.
void plx_pad_binds_remember(const PadBindsSpec *spec, const char *path, const char *guid, const char *name,
                            int deadzone) {
  PadBindsStore *s = ensure_init(spec, path);
  PadBindsMap *m = s ? alloc_map(s, guid) : nullptr;
  if (!m)
    return;
  if (usable_name(name) && (!m->name_custom || !m->name[0]))
    copy_cut(m->name, name);
  if (deadzone >= 0)
    m->deadzone = clamp_pct(deadzone);
  write_ini(s, s->path);
}

// An empty name keeps the current one; custom is stored as given, and a negative deadzone means
// the spec default.
void plx_pad_binds_save_profile(const PadBindsSpec *spec, const char *path, const char *guid, const char *name,
                                int custom, int deadzone) {
  PadBindsStore *s = ensure_init(spec, path);
  PadBindsMap *m = s ? alloc_map(s, guid) : nullptr;
  if (!m)
    return;
  if (name && name[0])
    copy_cut(m->name, name);
  m->name_custom = custom != 0;
  m->deadzone = clamp_pct(deadzone < 0 ? (long)spec->default_deadzone : deadzone);
  write_ini(s, s->path);
}

void plx_pad_binds_rename(const PadBindsSpec *spec, const char *path, const char *guid, const char *name) {
  if (!guid || !guid[0] || !name || !name[0])
    return;
  PadBindsStore *s = ensure_init(spec, path);
  PadBindsMap *m = s ? alloc_map(s, guid) : nullptr;
  if (!m)
    return;
  copy_cut(m->name, name);
  // Marks the name custom so remember no longer replaces it.
  m->name_custom = true;
  write_ini(s, s->path);
}

void plx_pad_binds_delete(const PadBindsSpec *spec, const char *path, const char *guid) {
  PadBindsStore *s = ensure_init(spec, path);
  PadBindsMap *m = s ? find_map(s, guid) : nullptr;
  if (!m)
    return;
  // Zeroing clears used, so alloc_map can reuse the slot and the next write omits its section. An
  // unknown GUID writes nothing.
  memset(m, 0, sizeof(*m));
  write_ini(s, s->path);
}

// Each used slot adds its bool as 0 or 1.
int plx_pad_binds_known_count(const PadBindsSpec *spec, const char *path) {
  PadBindsStore *s = ensure_init(spec, path);
  int n = 0;
  if (s)
    for (auto &m : s->maps) n += m.used;
  return n;
}

// index counts used slots only, in slot order, so 0..known_count-1 reach every known pad. With
// slots 1 and 2 used and index 1: slot 0 is skipped without decrementing, slot 1 takes index to 0,
// slot 2 is returned.
int plx_pad_binds_known_at(const PadBindsSpec *spec, const char *path, int index, char *guid_out, size_t guid_size,
                           char *name_out, size_t name_size) {
  PadBindsStore *s = ensure_init(spec, path);
  if (!s || index < 0)
    return 0;
  for (auto &m : s->maps) {
    if (!m.used || index-- > 0)
      continue;
    copy_out(guid_out, guid_size, m.guid);
    if (usable_name(m.name)) {
      copy_out(name_out, name_size, m.name);
    } else if (strlen(m.guid) > 7) {
      char buf[64];
      snprintf(buf, sizeof(buf), "Controller \xE2\x80\xA6%s", m.guid + strlen(m.guid) - 8);
      copy_out(name_out, name_size, buf);
    } else {
      copy_out(name_out, name_size, "Controller");
    }
    // On 0 the out buffers are left as they were.
    return 1;
  }
  return 0;
}

void plx_pad_binds_name(const PadBindsSpec *spec, const char *path, const char *guid, char *out, size_t size) {
  PadBindsStore *s = ensure_init(spec, path);
  PadBindsMap *m = s ? find_map(s, guid) : nullptr;
  // An unknown pad yields "".
  copy_out(out, size, m ? m->name : "");
}

int plx_pad_binds_name_is_custom(const PadBindsSpec *spec, const char *path, const char *guid) {
  PadBindsStore *s = ensure_init(spec, path);
  PadBindsMap *m = s ? find_map(s, guid) : nullptr;
  return m && m->name_custom ? 1 : 0;
}

int plx_pad_binds_deadzone(const PadBindsSpec *spec, const char *path, const char *guid) {
  PadBindsStore *s = ensure_init(spec, path);
  PadBindsMap *m = s ? find_map(s, guid) : nullptr;
  // An unknown pad yields the spec default.
  return m ? clamp_pct(m->deadzone) : (int)spec->default_deadzone;
}

// out is emptied first, so an empty file name leaves it empty.
void plx_pad_binds_sibling_path(const char *base_path, const char *file_name, char *out, size_t size) {
  if (!out || !size)
    return;
  out[0] = 0;
  if (!file_name || !file_name[0])
    return;
  std::string folder;
  if (base_path) {
    const char *a = strrchr(base_path, '/'), *b = strrchr(base_path, '\\');
    // The later of the two separators wins, so mixed paths split at the last one: "a\b/c.cfg" with
    // "input.ini" gives "a\b/input.ini". Without a separator the file name stands alone.
    const char *sep = a > b ? a : b;
    if (sep)
      folder.assign(base_path, (size_t)(sep - base_path + 1));
  }
  snprintf(out, size, "%s%s", folder.c_str(), file_name);
}

// Generates one console's entry points, each forwarding to the generic function with that
// console's spec; label_name names the label function.
#define PLX_PAD_BINDS_FAMILY_DEF(prefix, label_name, spec)                                                             \
  void prefix##_init(const char *path) { plx_pad_binds_init(&spec, path); }                                           \
  void prefix##_##label_name(const char *path, const char *guid, int action, char *out, size_t size) {                \
    plx_pad_binds_label(&spec, path, guid, action, out, size);                                                        \
  }                                                                                                                   \
  void prefix##_set(const char *path, const char *guid, int action, int kind, int index, int direction) {             \
    plx_pad_binds_set(&spec, path, guid, action, kind, index, direction);                                             \
  }                                                                                                                   \
  void prefix##_reset(const char *path, const char *guid) { plx_pad_binds_reset(&spec, path, guid); }                 \
  void prefix##_remember(const char *path, const char *guid, const char *name, int deadzone) {                        \
    plx_pad_binds_remember(&spec, path, guid, name, deadzone);                                                        \
  }                                                                                                                   \
  void prefix##_save_profile(const char *path, const char *guid, const char *name, int custom, int deadzone) {        \
    plx_pad_binds_save_profile(&spec, path, guid, name, custom, deadzone);                                            \
  }                                                                                                                   \
  void prefix##_rename(const char *path, const char *guid, const char *name) {                                        \
    plx_pad_binds_rename(&spec, path, guid, name);                                                                    \
  }                                                                                                                   \
  void prefix##_delete(const char *path, const char *guid) { plx_pad_binds_delete(&spec, path, guid); }               \
  int prefix##_known_count(const char *path) { return plx_pad_binds_known_count(&spec, path); }                       \
  int prefix##_known_at(const char *path, int index, char *guid_out, size_t guid_size, char *name_out,                \
                        size_t name_size) {                                                                           \
    return plx_pad_binds_known_at(&spec, path, index, guid_out, guid_size, name_out, name_size);                      \
  }                                                                                                                   \
  void prefix##_name(const char *path, const char *guid, char *out, size_t size) {                                    \
    plx_pad_binds_name(&spec, path, guid, out, size);                                                                 \
  }                                                                                                                   \
  int prefix##_name_is_custom(const char *path, const char *guid) {                                                   \
    return plx_pad_binds_name_is_custom(&spec, path, guid);                                                           \
  }                                                                                                                   \
  int prefix##_deadzone(const char *path, const char *guid) { return plx_pad_binds_deadzone(&spec, path, guid); }

// N64 names its label function "source" instead of "label".
PLX_PAD_BINDS_FAMILY_DEF(plx_psx_pad_binds, label, kPsxPadSpec)
PLX_PAD_BINDS_FAMILY_DEF(plx_snes_pad_binds, label, kSnesPadSpec)
PLX_PAD_BINDS_FAMILY_DEF(plx_n64_pad_binds, source, kN64PadSpec)

void plx_n64_pad_binds_path(const char *base_path, char *out, size_t size) {
  // E.g. "cfg/n64.cfg" gives "cfg/input.ini".
  plx_pad_binds_sibling_path(base_path, "input.ini", out, size);
}

// Editor rows run Up..R, then Start and Select, while the spec has select and start at 4 and 5
// before the face buttons; e.g. row 4 (A) gives action 6 "a", row 11 (Select) gives 4.
int plx_snes_pad_binds_index_from_ui(int row) {
  static const int kMap[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
  return row >= 0 && row < 12 ? kMap[row] : -1;
}

// Case-insensitive: "LB" gives "leftshoulder". A null, empty or 24-plus-character token returns
// null without scanning.
const char *plx_snes_pad_binds_legacy_token(const char *token) {
  static const char *const kLegacyToken[][2] = {
      {"dpadup", "dpup"},       {"dpaddown", "dpdown"},  {"dpadleft", "dpleft"},         {"dpadright", "dpright"},
      {"a", "a"},               {"b", "b"},              {"x", "x"},                     {"y", "y"},
      {"back", "back"},         {"start", "start"},      {"guide", "guide"},             {"l1", "leftshoulder"},
      {"lb", "leftshoulder"},   {"r1", "rightshoulder"}, {"rb", "rightshoulder"},        {"l2", "lefttrigger"},
      {"r2", "righttrigger"},   {"l3", "leftstick"},     {"r3", "rightstick"},
  };
  if (!token || !token[0] || strlen(token) >= 24)
    return nullptr;
  for (auto &e : kLegacyToken)
    if (strcasecmp(token, e[0]) == 0)
      return e[1];
  return nullptr;
}

// Also clears loaded and spec, so the next call claims a store and reads the file again.
void plx_pad_binds_reset_for_tests(void) {
  memset(s_pad.stores, 0, sizeof(s_pad.stores));
  memset(s_pad.named_by_list, 0, sizeof(s_pad.named_by_list));
}
