// The text layer of "keybinds.ini", shared by the runtime's twelve-button file
// (keybinds_file.h) and the launcher's sixteen-button store: the file's path,
// key names, the buttons and their default keys, a player's section, and
// reading the player sections back. The callers keep their own header
// comments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A button as it stands in the file: its key, and its slot in a player's row.
struct KeybindsIniButton {
  const char *name;
  int index;
};

// Every button the file knows, in file order: the console's twelve, then the
// four of consoles with a deeper button set (the launcher's store). The
// runtime's file uses the first twelve.
enum { kKeybindsIniButtonCount = 16, kKeybindsIniConsoleButtons = 12 };
extern const KeybindsIniButton kKeybindsIniButtons[kKeybindsIniButtonCount];
// The default key of each (a scancode; 0 unbound), the same for both players.
extern const uint32_t kKeybindsIniDefaultKeys[kKeybindsIniButtonCount];

// "keybinds.ini" in the folder of `path` (up to its last '/' or '\'), or in the
// working folder when `path` is null, has no folder part, or its folder would
// not fit.
void keybinds_ini_path_beside(const char *path, char *out, size_t out_size);

// Resolves a key name the way the file is read: SDL's scancode names, then a
// few lower-case aliases; 0 (unbound) for anything else.
uint32_t keybinds_scancode_from_name(const char *name);

// SDL's name of a scancode, "None" for unbound or unknown codes.
const char *keybinds_scancode_name(uint32_t code);

// True when `code` is a key that is down in `state` (one entry per scancode;
// other codes are never held).
bool keybinds_key_held(const bool *state, uint32_t code);

// Appends "[player<N>]" and one "name    = Key" line per button.
void keybinds_ini_append_player(std::string *out, int player, const KeybindsIniButton *buttons, int count,
                                const uint32_t *row);

// The most either reader takes of the file: far above any set of bindings,
// and a file past it is refused rather than read.
constexpr uint64_t kKeybindsIniMaxBytes = 1u << 20;

// Reads the [player1] and [player2] sections into rows[0] and rows[1]; keys
// are matched without case, other sections, comments and unknown keys are
// skipped, and a line longer than 255 characters keeps its first 255.
void keybinds_ini_read_players(FILE *f, const KeybindsIniButton *buttons, int count, uint32_t *const rows[2]);
