#include "runtime/rtl/keybinds_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <SDL3/SDL_scancode.h>

#include "platform/platform_paths.h"
#include "platform/platform_file.h"

namespace {

// The console's buttons: the first twelve of the file's list.
static_assert(int{kKeybindsButtons} == int{kKeybindsIniConsoleButtons});
const KeybindsIniButton *const s_buttons = kKeybindsIniButtons;

// Console serial-order bit of each button (B 0, Y 1, Select 2, Start 3, Up 4,
// Down 5, Left 6, Right 7, A 8, X 9, L 10, R 11).
const uint8_t kPadBit[kKeybindsButtons] = {8, 0, 9, 1, 10, 11, 3, 2, 4, 5, 6, 7};

struct KeybindsState {
  uint32_t binds[2 * kKeybindsButtons];
  char ini_path[512];
};
KeybindsState s_kb;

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

// Both players start on the default keys, before any code runs.
const bool s_kb_ready = [] {
  for (int player = 1; player <= 2; player++)
    memcpy(PlayerRow(player), kKeybindsIniDefaultKeys, kKeybindsButtons * sizeof(uint32_t));
  return true;
}();

}  // namespace

static std::string FileText(void) {
  std::string out = kHeader;
  for (int player = 1; player <= 2; player++) {
    keybinds_ini_append_player(&out, player, s_buttons, kKeybindsButtons, PlayerRow(player));
    out += "\n";
  }
  return out;
}

static bool WriteFile(const char *path) {
  std::string text = FileText();
  return platform_write_file_atomic(path, text.data(), text.size());
}

int keybinds_init(const char *exe_path) {
  keybinds_ini_path_beside(exe_path, s_kb.ini_path, sizeof(s_kb.ini_path));
  keybinds_reset_player(1);
  keybinds_reset_player(2);

  // Only a regular file is read: a FIFO would hold the start in its open and
  // a link to a device such as /dev/zero would never end.
  PlatformReadStatus why;
  FILE *f = platform_open_regular(s_kb.ini_path, &why, kKeybindsIniMaxBytes);
  if (!f) {
    // Only a missing file is replaced by the defaults; one that is there but
    // cannot be read is left for the player to mend.
    const int error = errno;
    if (why != kPlatformReadCannotOpen || error != ENOENT) {
      fprintf(stderr, "[Keybinds] %s %s%s; the default keys are in use\n", s_kb.ini_path,
              why == kPlatformReadCannotOpen ? "cannot be opened: " : "", platform_read_status_text(why, error));
      return 0;
    }
    if (!WriteFile(s_kb.ini_path))
      return 0;
    printf("[Keybinds] Wrote %s\n", s_kb.ini_path);
    return 1;
  }
  uint32_t *const rows[2] = {PlayerRow(1), PlayerRow(2)};
  keybinds_ini_read_players(f, s_buttons, kKeybindsButtons, rows);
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
  (void)s_kb_ready;
  memcpy(PlayerRow(player), kKeybindsIniDefaultKeys, kKeybindsButtons * sizeof(uint32_t));
}

uint16_t keybinds_read_player_runner(const bool *keyboard_state, int player) {
  if (!keyboard_state)
    return 0;
  const uint32_t *row = PlayerRow(player);
  uint16_t pad = 0;
  for (int i = 0; i < kKeybindsButtons; i++)
    if (keybinds_key_held(keyboard_state, row[i]))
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
