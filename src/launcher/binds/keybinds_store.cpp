#include "launcher/binds/keybinds_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL3/SDL_scancode.h>

#include "platform/platform_paths.h"
#include "runtime/rtl/keybinds_ini.h"
#include "platform/platform_file.h"

namespace {

// Every button of the file, with the file's own default keys.
static_assert(int{kPallixKeybindsButtons} == int{kKeybindsIniButtonCount});
const KeybindsIniButton *const s_buttons = kKeybindsIniButtons;
const uint32_t *const s_default_binds = kKeybindsIniDefaultKeys;
constexpr size_t kRowBytes = kPallixKeybindsButtons * sizeof(uint32_t);
// Thirty-two short lines and a header; anything near this is not the file.
constexpr size_t kKeybindsFileMaxBytes = 1u << 20;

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
  memcpy(s_store.binds[0], s_default_binds, kRowBytes);
  memcpy(s_store.binds[1], s_default_binds, kRowBytes);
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

bool WriteStoreFile(const char *path) {
  std::string out;
  for (const char *line : kHeaderLines) {
    out += line;
    out += '\n';
  }
  out += '\n';
  keybinds_ini_append_player(&out, 1, s_buttons, kPallixKeybindsButtons, s_store.binds[0]);
  keybinds_ini_append_player(&out, 2, s_buttons, kPallixKeybindsButtons, s_store.binds[1]);
  return platform_write_file_atomic(path, out.data(), out.size());
}

}  // namespace

int pallix_keybinds_init(const char *folder_hint) {
  (void)s_store_ready;
  keybinds_ini_path_beside(folder_hint, s_store.ini_path, sizeof(s_store.ini_path));
  s_store.initialised = true;

  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status =
      platform_read_regular_file(s_store.ini_path, kKeybindsFileMaxBytes, &bytes, &size);
  if (status != kPlatformReadOk) {
    const int error_number = errno;
    // Only a missing file is created; one that is there but cannot be read
    // (a FIFO, a device, a folder, an oversized file) is not overwritten with
    // the defaults, and is named so the player knows why.
    if (status == kPlatformReadCannotOpen && error_number == ENOENT)
      return WriteStoreFile(s_store.ini_path) ? printf("[Keybinds] Wrote %s\n", s_store.ini_path) : 0;
    fprintf(stderr, "[Keybinds] %s %s; using the default keys\n", s_store.ini_path,
            platform_read_status_text(status, error_number));
    return 0;
  }
  // The parser reads a stream; it gets the bytes already taken, so what it
  // reads ends at the bound whatever the file does meanwhile.
  FILE *f = fmemopen(bytes, size ? size : 1, "r");
  if (f) {
    uint32_t *const rows[2] = {s_store.binds[0], s_store.binds[1]};
    keybinds_ini_read_players(f, s_buttons, kPallixKeybindsButtons, rows);
    fclose(f);
  }
  free(bytes);
  return f ? printf("[Keybinds] Loaded %s\n", s_store.ini_path) : 0;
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
  memcpy(Row(player), s_default_binds, kRowBytes);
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
    // Mouse-button codes and other values beyond the keyboard are never held.
    if (keybinds_key_held(keyboard_state, row[i]))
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
