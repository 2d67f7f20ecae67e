#include "launcher/binds/keybinds_store.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include "platform/platform_paths.h"
#include "runtime/rtl/keybinds_file.h"

namespace {

struct StoreButton {
  const char *name;
  int index;
};

const StoreButton s_buttons[kPallixKeybindsButtons] = {
    {"a", 0},   {"b", 1},     {"x", 2},      {"y", 3},       {"l", 4},   {"r", 5},   {"start", 6}, {"select", 7},
    {"up", 8},  {"down", 9},  {"left", 10},  {"right", 11},  {"l2", 12}, {"r2", 13}, {"l3", 14},   {"r3", 15},
};

const uint32_t s_default_binds[kPallixKeybindsButtons] = {
    SDL_SCANCODE_X,  SDL_SCANCODE_Z,    SDL_SCANCODE_S,    SDL_SCANCODE_A,     SDL_SCANCODE_C, SDL_SCANCODE_V,
    SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
    SDL_SCANCODE_RIGHT, SDL_SCANCODE_Q, SDL_SCANCODE_E, 0, 0,
};

// Pad word bit of the first twelve buttons (B 11, Y 10, Select 9, Start 8,
// Up 7, Down 6, Left 5, Right 4, A 3, X 2, L 1, R 0).
const uint8_t kPadBit[12] = {3, 11, 2, 10, 1, 0, 8, 9, 7, 6, 5, 4};

struct Store {
  uint32_t binds[2][kPallixKeybindsButtons];
  char ini_path[512];
  bool initialised;
};
Store s_store;
const bool s_store_ready = [] {
  memcpy(s_store.binds[0], s_default_binds, sizeof(s_default_binds));
  memcpy(s_store.binds[1], s_default_binds, sizeof(s_default_binds));
  return true;
}();

const char *const kHeaderLines[] = {
    "# Controller Keybinds",
    "# Edit values to customize. Restart the game to apply.",
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,",
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,",
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.",
    "#",
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than",
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.",
    "#",
    "# Both players default to the same keys. Only a player whose Input",
    "# source is Keyboard reads them, so this is not a conflict unless you",
    "# put BOTH players on the keyboard -- rebind one if you do.",
};

uint32_t *Row(int player) { return s_store.binds[player == 2 ? 1 : 0]; }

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

void WritePlayerSection(std::string *out, const char *section, const uint32_t *row) {
  char line[128];
  snprintf(line, sizeof(line), "[%s]\n", section);
  *out += line;
  for (const StoreButton &b : s_buttons) {
    snprintf(line, sizeof(line), "%-7s = %s\n", b.name, KeyName(row[b.index]));
    *out += line;
  }
}

bool WriteStoreFile(const char *path) {
  std::string out;
  for (const char *line : kHeaderLines) {
    out += line;
    out += '\n';
  }
  out += '\n';
  WritePlayerSection(&out, "player1", s_store.binds[0]);
  WritePlayerSection(&out, "player2", s_store.binds[1]);
  return platform_write_file_atomic(path, out.data(), out.size());
}

void LoadStoreFile(FILE *f) {
  char buf[256];
  int player = 0;
  while (fgets(buf, sizeof(buf), f)) {
    std::string line = buf;
    if (!line.empty() && line.back() != '\n' && !feof(f)) {
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {}
    }
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';')
      continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      player = name == "player1" ? 1 : name == "player2" ? 2 : 0;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || player == 0)
      continue;
    std::string key = Trim(line.substr(0, eq));
    for (char &c : key) c = (char)tolower((unsigned char)c);
    std::string value = Trim(line.substr(eq + 1));
    for (const StoreButton &b : s_buttons)
      if (key == b.name)
        Row(player)[b.index] = keybinds_scancode_from_name(value.c_str());
  }
}

}  // namespace

int pallix_keybinds_init(const char *folder_hint) {
  (void)s_store_ready;
  s_store.ini_path[0] = 0;
  if (folder_hint && *folder_hint) {
    const char *sep = strrchr(folder_hint, '/');
    const char *bs = strrchr(folder_hint, '\\');
    if (bs && (!sep || bs > sep))
      sep = bs;
    if (sep && (size_t)(sep - folder_hint + 1) <= 498)
      snprintf(s_store.ini_path, sizeof(s_store.ini_path), "%.*s", (int)(sep - folder_hint + 1), folder_hint);
  }
  strncat(s_store.ini_path, "keybinds.ini", sizeof(s_store.ini_path) - strlen(s_store.ini_path) - 1);
  s_store.initialised = true;

  FILE *f = fopen(s_store.ini_path, "r");
  if (!f) {
    // Only a missing file is created; one that is there but cannot be
    // opened is not overwritten with the defaults.
    if (errno != ENOENT || !WriteStoreFile(s_store.ini_path))
      return 0;
    return printf("[Keybinds] Wrote %s\n", s_store.ini_path);
  }
  LoadStoreFile(f);
  fclose(f);
  return printf("[Keybinds] Loaded %s\n", s_store.ini_path);
}

const uint32_t (*pallix_keybinds_get(void))[kPallixKeybindsButtons] { return s_store.binds; }
int pallix_keybinds_button_count(void) { return kPallixKeybindsButtons; }

const char *pallix_keybinds_button_name(int button) {
  return button >= 0 && button < kPallixKeybindsButtons ? s_buttons[button].name : "?";
}

uint32_t pallix_keybinds_get_button(int player, int button) {
  return button >= 0 && button < kPallixKeybindsButtons ? Row(player)[button] : 0;
}

void pallix_keybinds_set_button(int player, int button, uint32_t code) {
  if (button >= 0 && button < kPallixKeybindsButtons)
    Row(player)[button] = code;
}

void pallix_keybinds_reset_player(int player) {
  memcpy(Row(player), s_default_binds, sizeof(s_default_binds));
}

int pallix_keybinds_save(void) {
  return WriteStoreFile(s_store.initialised ? s_store.ini_path : "keybinds.ini") ? 1 : 0;
}

uint16_t pallix_keybinds_read_player(const bool *keyboard_state, int player) {
  if (!keyboard_state)
    return 0;
  const uint32_t *row = Row(player);
  uint16_t pad = 0;
  for (int i = 0; i < 12; i++) {
    // The state array has one entry per scancode; mouse-button codes and
    // other values beyond it are never held.
    uint32_t code = row[i];
    if (code != 0 && code < SDL_SCANCODE_COUNT && keyboard_state[code])
      pad |= (uint16_t)(1u << kPadBit[i]);
  }
  return pad;
}

const char *pallix_keybinds_path(void) { return s_store.ini_path; }

void pallix_keybinds_reset_for_tests(void) {
  pallix_keybinds_reset_player(1);
  pallix_keybinds_reset_player(2);
  s_store.ini_path[0] = 0;
  s_store.initialised = false;
}
