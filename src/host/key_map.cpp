// [SECTION] Tables
// [SECTION] Key map
// [SECTION] Pad map
// [SECTION] Reloads and dump
#include "host/key_map.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL3/SDL_keyboard.h>

#include "host/config.h"
#include "host/host_api.h"
#include "runtime/rtl/text_helpers.h"

// [SECTION] Tables

const KeyNameId kKeyNameId[kKeyNameIdRows] = {
    {"Null", kKeys_Null, 65535},
    {"Controls", kKeys_Controls, 12},
    {"ControlsP2", kKeys_ControlsP2, 12},
    {"Load", kKeys_Load, 20},
    {"Save", kKeys_Save, 20},
    {"Fullscreen", kKeys_Fullscreen, 1},
    {"Reset", kKeys_Reset, 1},
    {"Pause", kKeys_Pause, 1},
    {"PauseDimmed", kKeys_PauseDimmed, 1},
    {"Turbo", kKeys_Turbo, 1},
    {"WindowBigger", kKeys_WindowBigger, 1},
    {"WindowSmaller", kKeys_WindowSmaller, 1},
    {"VolumeUp", kKeys_VolumeUp, 1},
    {"VolumeDown", kKeys_VolumeDown, 1},
    {"DisplayPerf", kKeys_DisplayPerf, 1},
    {"ToggleRenderer", kKeys_ToggleRenderer, 1},
    {"ToggleWidescreen", kKeys_ToggleWidescreen, 1},
    {"SaveStateMenu", kKeys_SaveStateMenu, 1},
    {"Rewind", kKeys_Rewind, 1},
    {"Screenshot", kKeys_Screenshot, 1},
    {"OpenLauncher", kKeys_OpenLauncher, 1},
    {"Record", kKeys_Record, 1},
};
// Row indices into kKeyNameId, not command ids; they must follow the table's order (VolumeUp is
// index 12, VolumeDown 13), because BindKeyItem and GamepadMap_HandleIniLine compare rows.
enum { kRowNull = 0, kRowControls = 1, kRowControlsP2 = 2, kRowLoad = 3, kRowVolumeUp = 12, kRowVolumeDown = 13 };

// Built at compile time; every id left unset stays 0, which KeyMap_AddDefaults skips, so
// ControlsP2, Save and Load slots 11 to 20, WindowBigger, WindowSmaller, Screenshot and
// OpenLauncher have no default key.
static constexpr DefaultKeyTable MakeDefaultKeys() {
  DefaultKeyTable t = {};
  // Order follows the command ids Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R, so Right
  // Shift is Select and Return is Start.
  const SDL_Keycode p1[12] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_RSHIFT, SDLK_RETURN,
                              SDLK_X,  SDLK_Z,    SDLK_S,    SDLK_A,     SDLK_C,      SDLK_V};
  for (int i = 0; i < 12; i++)
    t.codes[kKeys_Controls + i] = KeyMapPack(p1[i], 0);
  // Slots 1 to 10 get F1..F10, plain for Load and Shift for Save; SDLK_F1 + i relies on F1..F10
  // being consecutive keycodes.
  for (int i = 0; i < 10; i++) {
    t.codes[kKeys_Load + i] = KeyMapPack(SDLK_F1 + i, 0);
    t.codes[kKeys_Save + i] = KeyMapPack(SDLK_F1 + i, kKeyPack_Shift);
  }
  // Return is also Start; the two stay apart because the packed code carries the modifiers, and
  // the same holds for R, which is ToggleRenderer plain, Reset with Ctrl and Record with Alt.
  t.codes[kKeys_Fullscreen] = KeyMapPack(SDLK_RETURN, kKeyPack_Alt);
  t.codes[kKeys_Reset] = KeyMapPack(SDLK_R, kKeyPack_Ctrl);
  t.codes[kKeys_Pause] = KeyMapPack(SDLK_P, kKeyPack_Shift);
  t.codes[kKeys_PauseDimmed] = KeyMapPack(SDLK_P, 0);
  t.codes[kKeys_Turbo] = KeyMapPack(SDLK_TAB, 0);
  t.codes[kKeys_DisplayPerf] = KeyMapPack(SDLK_F, 0);
  t.codes[kKeys_ToggleRenderer] = KeyMapPack(SDLK_R, 0);
  t.codes[kKeys_ToggleWidescreen] = KeyMapPack(SDLK_W, kKeyPack_Alt);
  t.codes[kKeys_VolumeUp] = KeyMapPack(SDLK_KP_PLUS, 0);
  t.codes[kKeys_VolumeDown] = KeyMapPack(SDLK_KP_MINUS, 0);
  t.codes[kKeys_SaveStateMenu] = KeyMapPack(SDLK_F11, 0);
  t.codes[kKeys_Rewind] = KeyMapPack(SDLK_F12, 0);
  t.codes[kKeys_Record] = KeyMapPack(SDLK_R, kKeyPack_Alt);
  return t;
}
constexpr DefaultKeyTable kDefaultKbdControls = MakeDefaultKeys();

// The defaults in force: the built-in table as the start-up switches changed
// it. Constant-initialised, so it is ready before any code runs.
static constinit DefaultKeyTable s_default_keys = kDefaultKbdControls;

// Pad button names, matched as case-insensitive prefixes in this order.
static const struct {
  const char *name;
  uint8_t button;
} kGamepadKeyIds[] = {
    {"Back", kPadButton_Back},       {"Guide", kPadButton_Guide},         {"Start", kPadButton_Start},
    {"L3", kPadButton_L3},           {"R3", kPadButton_R3},               {"L1", kPadButton_L1},
    {"R1", kPadButton_R1},           {"DpadUp", kPadButton_DpadUp},       {"DpadDown", kPadButton_DpadDown},
    {"DpadLeft", kPadButton_DpadLeft}, {"DpadRight", kPadButton_DpadRight}, {"L2", kPadButton_L2},
    {"R2", kPadButton_R2},           {"Lb", kPadButton_L1},               {"Rb", kPadButton_R1},
    {"A", kPadButton_A},             {"B", kPadButton_B},                 {"X", kPadButton_X},
    {"Y", kPadButton_Y},
};

// Player 1's default pad buttons in the id order Up, Down, Left, Right,
// Select, Start, A, B, X, Y, L, R (player 2: the same plus 17).
static const uint8_t kDefaultPadButtons[12] = {
    kPadButton_DpadUp, kPadButton_DpadDown, kPadButton_DpadLeft, kPadButton_DpadRight,
    kPadButton_Back,   kPadButton_Start,    kPadButton_B,        kPadButton_A,
    kPadButton_Y,      kPadButton_X,        kPadButton_L1,       kPadButton_R1,
};

namespace {
// Chained hash entry; indices are 1-based so a zeroed bucket or next field means an empty chain.
struct KeyMapEnt {
  uint16_t code, cmd, next;  // next: 1-based entry number, 0 = end
};
struct JoyMapEnt {
  uint32_t modifiers;
  uint16_t cmd, next;
};
static_assert(sizeof(JoyMapEnt) == 8, "pad map entries are 8 bytes");

// All binding state in one object; at namespace scope it starts zeroed, which is already an empty
// key map and pad map.
struct Maps {
  // Bucket heads, indexed by packed code % 255.
  uint16_t keymap_hash_first[255];
  KeyMapEnt *keymap_hash;
  int keymap_hash_size;
  // Rows the config named, even with an empty value; KeyMap_AddDefaults skips them, so naming a
  // row with no keys leaves it unbound.
  bool has_keynameid[kKeyNameIdRows];
  bool keymap_migrated;
  bool state_menu_remap;
  // One chain head per pad button slot, ordered by GamepadMap_Add.
  uint16_t joymap_first[kPadButtonSlots];
  JoyMapEnt *joymap_ents;
  int joymap_size;
  bool joymap_full_warned;
  // Bit 0 when the Controls row was read, bit 1 for ControlsP2; GamepadMap_AddDefaults skips those
  // players.
  uint8_t has_assigned_joypad_controls;
};
Maps s_maps;
}  // namespace

// Leaves keymap_migrated, state_menu_remap and the defaults alone; only KeyMap_ResetForTests
// restores those.
static void ClearKeyMap(void) {
  memset(s_maps.keymap_hash_first, 0, sizeof(s_maps.keymap_hash_first));
  free(s_maps.keymap_hash);
  s_maps.keymap_hash = nullptr;
  s_maps.keymap_hash_size = 0;
  memset(s_maps.has_keynameid, 0, sizeof(s_maps.has_keynameid));
}

static void ClearPadMap(void) {
  memset(s_maps.joymap_first, 0, sizeof(s_maps.joymap_first));
  free(s_maps.joymap_ents);
  s_maps.joymap_ents = nullptr;
  s_maps.joymap_size = 0;
  s_maps.joymap_full_warned = false;
  s_maps.has_assigned_joypad_controls = 0;
}

void KeyMap_ResetForTests(void) {
  ClearKeyMap();
  ClearPadMap();
  s_maps.keymap_migrated = false;
  s_maps.state_menu_remap = false;
  s_default_keys = kDefaultKbdControls;
}

// Ids outside the open range (Null, Total) are ignored, so the Null command never gets a default.
void KeyMap_SetDefaultKey(int id, uint16_t code) {
  if (id > kKeys_Null && id < kKeys_Total)
    s_default_keys.codes[id] = code;
}

void KeyMap_SetStateMenuRemap(bool on) { s_maps.state_menu_remap = on; }
bool KeyMap_VolumeKeysMigrated(void) { return s_maps.keymap_migrated; }

// Returns the row index, which callers turn into an id through kKeyNameId.
static int FindNameRow(const char *name) {
  for (int i = 0; i < kKeyNameIdRows; i++)
    if (StringEqualsNoCase(name, kKeyNameId[i].name))
      return i;
  return -1;
}

// [SECTION] Key map

static bool IsSlotCommand(int id) { return id >= kKeys_Load && id <= kKeys_Save_Last; }
static bool IsMenuCommand(int id) { return id == kKeys_SaveStateMenu || id == kKeys_Rewind; }

// Returns true when the code now maps to cmd or keeps a menu binding; false reports a clash. Code
// 0 is refused, so unset defaults never enter the map.
bool KeyMapHash_Add(uint16_t code, uint16_t cmd) {
  if (code == 0)
    return false;
  // Grows in steps of 256 whenever the size is a multiple of 256, including the first call; the
  // first size past 10000 at such a step is 10240, where the run ends.
  if ((s_maps.keymap_hash_size & 0xff) == 0) {
    if (s_maps.keymap_hash_size > 10000)
      Die("Too many keys");
    void *grown = realloc(s_maps.keymap_hash, sizeof(KeyMapEnt) * (s_maps.keymap_hash_size + 256));
    if (!grown)
      Die("realloc failure");
    s_maps.keymap_hash = (KeyMapEnt *)grown;
  }
  // The entry is written before the duplicate search so the chain walk needs no second pass; the
  // slot is reserved here.
  int index = s_maps.keymap_hash_size++;
  s_maps.keymap_hash[index] = {code, cmd, 0};
  uint16_t *link = &s_maps.keymap_hash_first[code % 255];
  while (*link) {
    KeyMapEnt &e = s_maps.keymap_hash[*link - 1];
    if (e.code == code) {
      // Drops the reserved entry; it was never linked, so the next add overwrites it.
      s_maps.keymap_hash_size--;
      // The state menu and rewind take their keys from the slot rows.
      if (IsMenuCommand(cmd) && IsSlotCommand(e.cmd)) {
        e.cmd = cmd;
        return true;
      }
      // A slot command meeting a key the menu already owns reports success without binding; any
      // other clash returns false. Example: Load slot 11 bound to F11 first, then SaveStateMenu on
      // F11, moves F11 to the menu.
      return IsMenuCommand(e.cmd) && IsSlotCommand(cmd);
    }
    link = &e.next;
  }
  *link = (uint16_t)(index + 1);
  return true;
}

// Keycodes with bits outside the scancode flag and the low 9 bits are rejected up front and yield
// 0, as does an unbound key.
int FindCmdForSdlKey(SDL_Keycode key, SDL_Keymod mod) {
  if (key & ~(SDLK_SCANCODE_MASK | 0x1ff))
    return 0;
  uint16_t mods = 0;
  // A modifier key's own press does not count its own modifier.
  if ((mod & SDL_KMOD_CTRL) && key != SDLK_LCTRL && key != SDLK_RCTRL)
    mods |= kKeyPack_Ctrl;
  if ((mod & SDL_KMOD_ALT) && key != SDLK_LALT && key != SDLK_RALT)
    mods |= kKeyPack_Alt;
  if ((mod & SDL_KMOD_SHIFT) && key != SDLK_LSHIFT && key != SDLK_RSHIFT)
    mods |= kKeyPack_Shift;
  uint16_t code = KeyMapPack(key, mods);
  for (uint16_t i = s_maps.keymap_hash_first[code % 255]; i;) {
    const KeyMapEnt &e = s_maps.keymap_hash[i - 1];
    if (e.code == code)
      return e.cmd;
    i = e.next;
  }
  return 0;
}

// An unbound item still uses up its position, so "Up,None,Left" binds Left to the third command of
// the row.
static bool IsUnboundItem(const char *item) {
  return !*item || StringEqualsNoCase(item, "None") || StringEqualsNoCase(item, "(unbound)");
}

// Modifier prefixes may repeat in any order and are ORed; an unknown key name is reported and the
// item dropped.
static void BindKeyItem(int row, int id, char *item) {
  uint16_t mods = 0;
  for (;;) {
    if (char *rest = StringStartsWithNoCase(item, "Shift+")) {
      mods |= kKeyPack_Shift;
      item = rest;
    } else if (char *rest = StringStartsWithNoCase(item, "Ctrl+")) {
      mods |= kKeyPack_Ctrl;
      item = rest;
    } else if (char *rest = StringStartsWithNoCase(item, "Alt+")) {
      mods |= kKeyPack_Alt;
      item = rest;
    } else {
      break;
    }
  }
  SDL_Keycode key = SDL_GetKeyFromName(item);
  if (key == SDLK_UNKNOWN) {
    fprintf(stderr, "Unknown key: '%s'\n", item);
    return;
  }
  uint16_t code = KeyMapPack(key, mods);
  // Load slots 7 and 8 lost F7/F8 to the state menu and rewind.
  if (s_maps.state_menu_remap && row == kRowLoad && mods == 0) {
    if (id == kKeys_Load + 6 && key == SDLK_F7)
      code = KeyMapPack(SDLK_F11, 0);
    else if (id == kKeys_Load + 7 && key == SDLK_F8)
      code = KeyMapPack(SDLK_F12, 0);
  }
  // Shift+= and Shift+- were the volume keys once; they clash with layouts
  // where those are plain characters.
  if (row == kRowVolumeUp && mods == kKeyPack_Shift && key == SDLK_EQUALS) {
    code = KeyMapPack(SDLK_KP_PLUS, 0);
    s_maps.keymap_migrated = true;
  } else if (row == kRowVolumeDown && mods == kKeyPack_Shift && key == SDLK_MINUS) {
    code = KeyMapPack(SDLK_KP_MINUS, 0);
    s_maps.keymap_migrated = true;
  }
  if (!KeyMapHash_Add(code, (uint16_t)id))
    fprintf(stderr, "Duplicate key: '%s'\n", item);
}

// Returns false for a name no row has, leaving the line to other handlers.
bool KeyMap_HandleIniLine(const char *key, char *value) {
  int row = FindNameRow(key);
  if (row < 0)
    return false;
  s_maps.has_keynameid[row] = true;
  const KeyNameId &r = kKeyNameId[row];
  char *cursor = value;
  for (int k = 0; cursor; k++) {
    // Multi-id rows stop after their size; rows of size 1 take every item, all bound to the same
    // command.
    if (r.size > 1 && k >= r.size)
      break;
    char *item = NextDelim(&cursor, ',');
    if (IsUnboundItem(item))
      continue;
    // The Null row binds its keys to command 0, so they look up as nothing but refuse later
    // bindings of the same keys, defaults included.
    int id = r.id == kKeys_Null ? kKeys_Null : r.size > 1 ? r.id + k : r.id;
    BindKeyItem(row, id, item);
  }
  return true;
}

// Row 0 (Null) is skipped; must run after the config lines so file bindings win any clash, since
// the default then fails as a duplicate and its result is ignored.
void KeyMap_AddDefaults(void) {
  for (int row = 1; row < kKeyNameIdRows; row++) {
    if (s_maps.has_keynameid[row])
      continue;
    const KeyNameId &r = kKeyNameId[row];
    for (int i = 0; i < (r.size ? r.size : 1); i++)
      if (s_default_keys.codes[r.id + i])
        KeyMapHash_Add(s_default_keys.codes[r.id + i], (uint16_t)(r.id + i));
  }
}

// [SECTION] Pad map

void GamepadMap_Add(int slot, uint32_t modifiers, uint16_t cmd) {
  // Slots outside the table are ignored without a message.
  if (slot < 0 || slot >= kPadButtonSlots)
    return;
  // A binding read twice (a file included twice, a line repeated) is one
  // binding.
  for (uint16_t i = s_maps.joymap_first[slot]; i; i = s_maps.joymap_ents[i - 1].next) {
    const JoyMapEnt &e = s_maps.joymap_ents[i - 1];
    if (e.modifiers == modifiers && e.cmd == cmd)
      return;
  }
  // Grows by 64; the check first passes 1000 at 1024 entries, which is the most kept.
  if ((s_maps.joymap_size & 63) == 0) {
    // The map is for a person's pad; a file with this many bindings is not
    // one, and the rest of its lines are dropped rather than ending the run.
    if (s_maps.joymap_size > 1000) {
      if (!s_maps.joymap_full_warned)
        fprintf(stderr, "Too many gamepad bindings; the ones after the first %d are ignored\n", s_maps.joymap_size);
      s_maps.joymap_full_warned = true;
      return;
    }
    void *grown = realloc(s_maps.joymap_ents, sizeof(JoyMapEnt) * (s_maps.joymap_size + 64));
    if (!grown)
      Die("realloc failure");
    s_maps.joymap_ents = (JoyMapEnt *)grown;
  }
  int index = s_maps.joymap_size++;
  int bits = std::popcount(modifiers);
  // Combinations with more buttons go first so they win over plain presses.
  uint16_t *link = &s_maps.joymap_first[slot];
  while (*link) {
    const JoyMapEnt &e = s_maps.joymap_ents[*link - 1];
    if (e.modifiers == 0 || std::popcount(e.modifiers) <= bits)
      break;
    link = &s_maps.joymap_ents[*link - 1].next;
  }
  s_maps.joymap_ents[index] = {modifiers, cmd, *link};
  *link = (uint16_t)(index + 1);
}

// The first prefix match in table order wins and *p is moved past it; "Back" precedes "B", so
// "Back" is never read as B followed by "ack".
static int MatchPadButtonName(const char **p) {
  for (const auto &k : kGamepadKeyIds) {
    if (const char *rest = StringStartsWithNoCase(*p, k.name)) {
      *p = rest;
      return k.button;
    }
  }
  return -1;
}

// One item: button names joined by "+"; all but the last are held buttons.
static bool ParsePadItem(const char *item, uint32_t *mask, int *button) {
  const char *p = item;
  *mask = 0;
  for (;;) {
    int b = MatchPadButtonName(&p);
    if (b < 0)
      return false;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == 0) {
      *button = b;
      return true;
    }
    if (*p != '+')
      return false;
    *mask |= 1u << b;
    p++;
  }
}

// Empty items are skipped but still count toward k; slot is player times kPadButtonsPerPlayer plus
// the button, and Null items bind command 0.
void ParseGamepadArray(int player, char *value, int cmd, int count) {
  char *cursor = value;
  for (int k = 0; k < count && cursor; k++) {
    char *item = NextDelim(&cursor, ',');
    if (!*item)
      continue;
    uint32_t mask;
    int button;
    if (!ParsePadItem(item, &mask, &button)) {
      fprintf(stderr, "Unknown gamepad button: '%s'\n", item);
      continue;
    }
    GamepadMap_Add(player * kPadButtonsPerPlayer + button, mask, (uint16_t)(cmd == kKeys_Null ? 0 : cmd + k));
  }
}

// Rows other than ControlsP2 bind to player 1's slots; reading either Controls row, even empty,
// turns off that player's defaults.
bool GamepadMap_HandleIniLine(const char *key, char *value) {
  int row = FindNameRow(key);
  if (row < 0)
    return false;
  if (row == kRowControls)
    s_maps.has_assigned_joypad_controls |= 1;
  if (row == kRowControlsP2)
    s_maps.has_assigned_joypad_controls |= 2;
  ParseGamepadArray(row == kRowControlsP2 ? 1 : 0, value, kKeyNameId[row].id, kKeyNameId[row].size);
  return true;
}

// Returns the first entry, in chain order, whose modifier buttons are all held; that order puts
// combinations before plain presses. 0 means unbound.
int FindCmdForGamepadButton(int slot, uint32_t held) {
  if (slot < 0 || slot >= kPadButtonSlots)
    return 0;
  for (uint16_t i = s_maps.joymap_first[slot]; i;) {
    const JoyMapEnt &e = s_maps.joymap_ents[i - 1];
    if ((e.modifiers & ~held) == 0)
      return e.cmd;
    i = e.next;
  }
  return 0;
}

// Player 2's command ids follow player 1's twelve, starting 12 past kKeys_Controls.
void GamepadMap_AddDefaults(void) {
  for (int player = 0; player < 2; player++) {
    if (s_maps.has_assigned_joypad_controls & (1 << player))
      continue;
    for (int i = 0; i < 12; i++)
      GamepadMap_Add(player * kPadButtonsPerPlayer + kDefaultPadButtons[i], 0,
                     (uint16_t)(kKeys_Controls + player * 12 + i));
  }
}

// [SECTION] Reloads and dump

void ReloadSection(const char *path, const char *header, int section, bool skip_pad_settings) {
  // The given file, or config.ini, is read first and config.local.ini second, so a key bound in
  // both is a duplicate for the second; unreadable or missing files are skipped, and only lack of
  // memory ends the run.
  const char *files[2] = {path ? path : "config.ini", "config.local.ini"};
  for (const char *file : files) {
    uint8_t *bytes = nullptr;
    size_t size = 0;
    PlatformReadStatus status = platform_read_regular_file(file, kIniFileMaxBytes, &bytes, &size);
    if (status == kPlatformReadNoMemory)
      Die("malloc failed");
    if (status != kPlatformReadOk)
      continue;
    char *text = (char *)bytes;
    // Reset per file, so a section does not carry over from config.ini into the local file.
    bool inside = false;
    char *cursor = text;
    for (char *line; (line = NextLineStripComments(&cursor)) != nullptr;) {
      if (*line == '[') {
        // The whole bracketed line must equal the header, ignoring case.
        inside = StringEqualsNoCase(line, header);
        continue;
      }
      if (!inside)
        continue;
      char *value = SplitKeyValue(line);
      if (!value)
        continue;
      // A reload rebuilds bindings only; the pad switches and dead zones
      // stay as the start-up read them.
      if (skip_pad_settings && ConfigIsPadSettingKey(line))
        continue;
      HandleIniConfig(section, line, value);
    }
    // The reader hands ownership of the buffer to the caller.
    free(text);
  }
}

// Clear, read, defaults: this order lets defaults fill only rows the files left out.
// keymap_migrated is not cleared here.
void ConfigReloadKeyMap(const char *path) {
  ClearKeyMap();
  ReloadSection(path, "[KeyMap]", kCfgSection_KeyMap, false);
  KeyMap_AddDefaults();
}

void ConfigReloadGamepadMap(const char *path) {
  ClearPadMap();
  ReloadSection(path, "[GamepadMap]", kCfgSection_GamepadMap, true);
  GamepadMap_AddDefaults();
}

size_t ConfigDumpKeyMap(char *buf, size_t size) {
  if (!buf || size == 0)
    return 0;
  size_t len = 0;
  buf[0] = 0;
  // Rows from Load onward, each as Name=0x followed by four hex digits, comma separated; multi-id
  // rows show only their first id.
  for (int row = kRowLoad; row < kKeyNameIdRows && len + 1 < size; row++) {
    uint16_t code = 0;
    // Linear scan in insertion order, since the hash is keyed by code, not command; 0 when nothing
    // is bound.
    for (int i = 0; i < s_maps.keymap_hash_size; i++) {
      if (s_maps.keymap_hash[i].cmd == kKeyNameId[row].id) {
        code = s_maps.keymap_hash[i].code;
        break;
      }
    }
    int n = snprintf(buf + len, size - len, "%s%s=0x%04x", row == kRowLoad ? "" : ",", kKeyNameId[row].name, code);
    if (n < 0)
      break;
    len += (size_t)n;
    // snprintf returned the full length it wanted; clamping keeps the result equal to the
    // truncated string's length.
    if (len >= size) {
      len = size - 1;
      break;
    }
  }
  return len;
}
