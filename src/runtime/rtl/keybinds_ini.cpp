/*
 * Converts between SDL scancodes and the key names of keybinds.ini, builds a player's section and
 * parses the sections back. Each button pairs a file key with a slot in a player's row. Reading
 * writes only the slots named inside a player1 or player2 section and leaves every other slot as
 * it was.
 */
#include "runtime/rtl/keybinds_ini.h"

#include <cctype>
#include <cstring>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include "runtime/rtl/text_helpers.h"

// Each entry's index equals its position, so file order and row order agree here.
const KeybindsIniButton kKeybindsIniButtons[kKeybindsIniButtonCount] = {
    {"a", 0},  {"b", 1},    {"x", 2},     {"y", 3},      {"l", 4},   {"r", 5},   {"start", 6}, {"select", 7},
    {"up", 8}, {"down", 9}, {"left", 10}, {"right", 11}, {"l2", 12}, {"r2", 13}, {"l3", 14},   {"r3", 15},
};

const uint32_t kKeybindsIniDefaultKeys[kKeybindsIniButtonCount] = {
    SDL_SCANCODE_X,     SDL_SCANCODE_Z,      SDL_SCANCODE_S,  SDL_SCANCODE_A,    SDL_SCANCODE_C,    SDL_SCANCODE_V,
    SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_Q,     SDL_SCANCODE_E,      0,               0,
};

namespace {

std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace((unsigned char)s[b])) b++;
  while (e > b && isspace((unsigned char)s[e - 1])) e--;
  return s.substr(b, e - b);
}

}  // namespace

void keybinds_ini_path_beside(const char *path, char *out, size_t out_size) {
  const char *sep = nullptr;
  if (path) {
    sep = strrchr(path, '/');
    const char *bs = strrchr(path, '\\');
    if (bs && (!sep || bs > sep))
      sep = bs;
  }
  // The 497 limit fits a 512-byte buffer like keybinds_file's: a separator at 497 gives 498 folder
  // characters plus the 12 of "keybinds.ini", 510 in all with room for the terminator.
  if (sep && sep - path <= 497)
    snprintf(out, out_size, "%.*skeybinds.ini", (int)(sep - path + 1), path);
  else
    snprintf(out, out_size, "keybinds.ini");
}

uint32_t keybinds_scancode_from_name(const char *name) {
  if (!name || !*name)
    return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(name);
  if (sc != SDL_SCANCODE_UNKNOWN)
    return (uint32_t)sc;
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
    if (StringEqualsNoCase(name, a.alias))
      return a.code;
  return 0;
}

const char *keybinds_scancode_name(uint32_t code) {
  if (code == 0 || code >= SDL_SCANCODE_COUNT)
    return "None";
  const char *name = SDL_GetScancodeName((SDL_Scancode)code);
  return name && *name ? name : "None";
}

bool keybinds_key_held(const bool *state, uint32_t code) {
  // `state` must hold SDL_SCANCODE_COUNT entries; the range check keeps other codes from indexing
  // it.
  return code != 0 && code < SDL_SCANCODE_COUNT && state[code];
}

void keybinds_ini_append_player(std::string *out, int player, const KeybindsIniButton *buttons, int count,
                                const uint32_t *row) {
  char line[128];
  snprintf(line, sizeof(line), "[player%d]\n", player);
  *out += line;
  for (int i = 0; i < count; i++) {
    // The name is padded to 7 columns, e.g. "a       = X". The key is read from the button's row
    // slot, not from its list position.
    snprintf(line, sizeof(line), "%-7s = %s\n", buttons[i].name, keybinds_scancode_name(row[buttons[i].index]));
    *out += line;
  }
}

void keybinds_ini_read_players(FILE *f, const KeybindsIniButton *buttons, int count, uint32_t *const rows[2]) {
  char buf[256];
  int player = 0;  // 0: no known section
  std::string line;
  while (fgets(buf, sizeof(buf), f)) {
    line = buf;
    // A line longer than the buffer is cut; the rest up to its newline is discarded, so it is not
    // parsed as a line of its own.
    if (!line.empty() && line.back() != '\n' && !feof(f)) {
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {}
    }
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';')
      continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // Without a closing bracket the name is the rest of the line. Only exact lower-case player1
      // and player2 select a player; any other section stops assignments until the next one.
      std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      player = name == "player1" ? 1 : name == "player2" ? 2 : 0;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || player == 0)
      continue;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    // Every matching button is set, so a repeated key keeps its last value, and an unknown key
    // name sets the slot to 0.
    for (int i = 0; i < count; i++)
      if (StringEqualsNoCase(key.c_str(), buttons[i].name))
        rows[player - 1][buttons[i].index] = keybinds_scancode_from_name(value.c_str());
  }
}
