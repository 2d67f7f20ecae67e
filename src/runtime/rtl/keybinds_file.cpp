#include "runtime/rtl/keybinds_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include "platform/platform_paths.h"

namespace {

struct KeybindsButton {
  const char *name;
  int index;
};

// File order of the buttons; the pad bit of each is below.
const KeybindsButton s_buttons[kKeybindsButtons] = {
    {"a", 0},     {"b", 1},      {"x", 2},  {"y", 3},    {"l", 4},     {"r", 5},
    {"start", 6}, {"select", 7}, {"up", 8}, {"down", 9}, {"left", 10}, {"right", 11},
};

const uint32_t kDefaultKeys[kKeybindsButtons] = {
    SDL_SCANCODE_X,      SDL_SCANCODE_Z,      SDL_SCANCODE_S,  SDL_SCANCODE_A,
    SDL_SCANCODE_C,      SDL_SCANCODE_V,      SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT,
    SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN,   SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,
};

// Console serial-order bit of each button (B 0, Y 1, Select 2, Start 3, Up 4,
// Down 5, Left 6, Right 7, A 8, X 9, L 10, R 11).
const uint8_t kPadBit[kKeybindsButtons] = {8, 0, 9, 1, 10, 11, 3, 2, 4, 5, 6, 7};

struct KeybindsState {
  uint32_t binds[2 * kKeybindsButtons];
  char ini_path[512];
};
KeybindsState s_kb = {
    {SDL_SCANCODE_X, SDL_SCANCODE_Z, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_C, SDL_SCANCODE_V,
     SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
     SDL_SCANCODE_RIGHT, SDL_SCANCODE_X, SDL_SCANCODE_Z, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_C,
     SDL_SCANCODE_V, SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,
     SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT},
    "",
};

const char kHeader[] =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

uint32_t *PlayerRow(int player) { return s_kb.binds + (player == 2 ? kKeybindsButtons : 0); }

std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace((unsigned char)s[b])) b++;
  while (e > b && isspace((unsigned char)s[e - 1])) e--;
  return s.substr(b, e - b);
}

const char *KeyName(uint32_t code) {
  if (code == 0 || code >= SDL_SCANCODE_COUNT)
    return "None";
  const char *name = SDL_GetScancodeName((SDL_Scancode)code);
  return name && *name ? name : "None";
}

bool IsHeld(const bool *state, uint32_t code) {
  // The state array has one entry per scancode; other codes are never held.
  return code != 0 && code < SDL_SCANCODE_COUNT && state[code];
}

}  // namespace

uint32_t keybinds_scancode_from_name(const char *name) {
  if (!name || !*name)
    return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(name);
  if (sc != SDL_SCANCODE_UNKNOWN)
    return (uint32_t)sc;
  char lower[32];
  size_t n = 0;
  for (; name[n] && n < sizeof(lower) - 1; n++) lower[n] = (char)tolower((unsigned char)name[n]);
  lower[n] = 0;
  static const struct {
    const char *alias;
    uint32_t code;
  } kAliases[] = {
      {"enter", SDL_SCANCODE_RETURN},   {"return", SDL_SCANCODE_RETURN}, {"tab", SDL_SCANCODE_TAB},
      {"space", SDL_SCANCODE_SPACE},    {"lshift", SDL_SCANCODE_LSHIFT}, {"rshift", SDL_SCANCODE_RSHIFT},
      {"lctrl", SDL_SCANCODE_LCTRL},    {"rctrl", SDL_SCANCODE_RCTRL},   {"backslash", SDL_SCANCODE_BACKSLASH},
      {"esc", SDL_SCANCODE_ESCAPE},     {"escape", SDL_SCANCODE_ESCAPE}, {"backspace", SDL_SCANCODE_BACKSPACE},
  };
  for (const auto &a : kAliases)
    if (!strcmp(lower, a.alias))
      return a.code;
  return 0;
}

static std::string FileText(void) {
  std::string out = kHeader;
  char line[128];
  for (int player = 1; player <= 2; player++) {
    snprintf(line, sizeof(line), "[player%d]\n", player);
    out += line;
    const uint32_t *row = PlayerRow(player);
    for (const KeybindsButton &b : s_buttons) {
      snprintf(line, sizeof(line), "%-7s = %s\n", b.name, KeyName(row[b.index]));
      out += line;
    }
    out += "\n";
  }
  return out;
}

static bool WriteFile(const char *path) {
  std::string text = FileText();
  return platform_write_file_atomic(path, text.data(), text.size());
}

static void ReadFile(FILE *f) {
  char buf[256];
  int player = 0;  // 0: no known section
  std::string line;
  while (fgets(buf, sizeof(buf), f)) {
    line = buf;
    // A line longer than 255 characters keeps its first 255.
    if (!line.empty() && line.back() != '\n' && !feof(f)) {
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {}
    }
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';')
      continue;
    if (line[0] == '[') {
      std::string name = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
      player = name == "player1" ? 1 : name == "player2" ? 2 : 0;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || player == 0)
      continue;
    std::string key = Trim(line.substr(0, eq));
    for (char &c : key) c = (char)tolower((unsigned char)c);
    std::string value = Trim(line.substr(eq + 1));
    for (const KeybindsButton &b : s_buttons)
      if (key == b.name)
        PlayerRow(player)[b.index] = keybinds_scancode_from_name(value.c_str());
  }
}

int keybinds_init(const char *exe_path) {
  const char *sep = nullptr;
  if (exe_path) {
    sep = strrchr(exe_path, '/');
    const char *bs = strrchr(exe_path, '\\');
    if (bs && (!sep || bs > sep))
      sep = bs;
  }
  if (sep && sep - exe_path <= 497)
    snprintf(s_kb.ini_path, sizeof(s_kb.ini_path), "%.*skeybinds.ini", (int)(sep - exe_path + 1), exe_path);
  else
    snprintf(s_kb.ini_path, sizeof(s_kb.ini_path), "keybinds.ini");
  keybinds_reset_player(1);
  keybinds_reset_player(2);

  FILE *f = fopen(s_kb.ini_path, "r");
  if (!f) {
    // Only a missing file is replaced by the defaults; one that is there but
    // cannot be opened keeps the player's keys.
    if (errno != ENOENT || !WriteFile(s_kb.ini_path))
      return 0;
    printf("[Keybinds] Wrote %s\n", s_kb.ini_path);
    return 1;
  }
  ReadFile(f);
  fclose(f);
  printf("[Keybinds] Loaded %s\n", s_kb.ini_path);
  return 1;
}

int keybinds_save(void) {
  const char *path = s_kb.ini_path[0] ? s_kb.ini_path : "keybinds.ini";
  if (!WriteFile(path))
    return 0;
  printf("[Keybinds] Wrote %s\n", path);
  return 1;
}

const uint32_t *keybinds_get(void) { return s_kb.binds; }
int keybinds_button_count(void) { return kKeybindsButtons; }

const char *keybinds_button_name(int index) {
  return index >= 0 && index < kKeybindsButtons ? s_buttons[index].name : "?";
}

uint32_t keybinds_get_button(int player, int index) {
  return index >= 0 && index < kKeybindsButtons ? PlayerRow(player)[index] : 0;
}

void keybinds_set_button(int player, int index, uint32_t scancode) {
  if (index >= 0 && index < kKeybindsButtons)
    PlayerRow(player)[index] = scancode;
}

void keybinds_reset_player(int player) {
  memcpy(PlayerRow(player), kDefaultKeys, sizeof(kDefaultKeys));
}

uint16_t keybinds_read_player_runner(const bool *keyboard_state, int player) {
  if (!keyboard_state)
    return 0;
  const uint32_t *row = PlayerRow(player);
  uint16_t pad = 0;
  for (int i = 0; i < kKeybindsButtons; i++)
    if (IsHeld(keyboard_state, row[i]))
      pad |= (uint16_t)(1u << kPadBit[i]);
  return pad;
}

uint16_t keybinds_read_player(const bool *keyboard_state, int player) {
  uint16_t serial = keybinds_read_player_runner(keyboard_state, player);
  uint16_t out = 0;
  for (int n = 0; n < 12; n++)
    if (serial & (1u << n))
      out |= (uint16_t)(1u << (11 - n));
  return out;
}

const char *keybinds_path(void) { return s_kb.ini_path; }
