// Genesis binding store.
#include "launcher/binds/genesis_binds_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL3/SDL_gamepad.h>

#include "launcher/binds/bind_file_text.h"

namespace {

// kind is 0 for none, 1 for a gamepad button and 2 for an axis. direction is -1 or +1 for an axis
// and 0 otherwise, and genesis_pad_label treats index as an SDL gamepad button or axis.
struct GenPad {
  int kind, index, direction;
};

// The names index the twelve buttons and form the "key.<Name>" and "pad.<Name>" keys;
// gen_button_by_name matches them exactly and case-sensitively.
const char *const kGenKeyName[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
const uint32_t kGenDefaultKeyP1[12] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
// Only players 1 and 2 have default keys; default_keys gives players 3 and 4 zeros, while all four
// share kGenDefaultPad.
const uint32_t kGenDefaultKeyP2[12] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
const GenPad kGenDefaultPad[12] = {{1, 11, 0}, {1, 12, 0}, {1, 13, 0}, {1, 14, 0}, {1, 1, 0}, {1, 0, 0},
                                   {1, 2, 0},  {1, 6, 0},  {1, 3, 0},  {1, 9, 0},  {1, 10, 0}, {1, 4, 0}};

struct GenesisBindsStore {
  uint32_t key[4][12];
  GenPad pad[4][12];
  bool init;
};
GenesisBindsStore s_gen;

void default_keys(int p) {
  for (int b = 0; b < 12; b++) s_gen.key[p][b] = p == 0 ? kGenDefaultKeyP1[b] : p == 1 ? kGenDefaultKeyP2[b] : 0;
}

void set_defaults() {
  for (int p = 0; p < 4; p++) {
    default_keys(p);
    memcpy(s_gen.pad[p], kGenDefaultPad, sizeof(kGenDefaultPad));
  }
}

// Any other text, "none" included, gives kind 0. Example: "axis:1:-" gives {2, 1, -1}. With
// "axis:1", the last colon is the one after "axis", so the sign is +1. "button:x" becomes button 0
// through atoi.
void parse_pad(GenPad *pad, const std::string &v) {
  *pad = {0, 0, 0};
  if (v.compare(0, 7, "button:") == 0) {
    *pad = {1, atoi(v.c_str() + 7), 0};
  } else if (v.compare(0, 5, "axis:") == 0) {
    size_t last = v.rfind(':');
    bool neg = last + 1 < v.size() && v[last + 1] == '-';
    *pad = {2, atoi(v.c_str() + 5), neg ? -1 : 1};
  }
}

// Lines are cut to 511 characters. player holds the current section, and key lines count only
// inside a recognised player section.
void read_file(const char *path) {
  std::vector<std::string> lines;
  if (!bft_read_lines(path, 511, &lines))
    return;
  int player = -1;
  for (const std::string &raw : lines) {
    std::string line = bft_trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';')
      continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos)
        continue;
      std::string name = line.substr(1, close - 1);
      player = -1;
      // Only "[input.p1]" to "[input.p4]" set a player; any other section sets player back to -1,
      // so its lines are skipped.
      if (name.size() == 8 && name.compare(0, 7, "input.p") == 0 && name[7] >= '1' && name[7] <= '4')
        player = name[7] - '1';
      continue;
    }
    size_t eq = line.find('=');
    if (player < 0 || eq == std::string::npos)
      continue;
    std::string key = bft_trim(line.substr(0, eq)), value = bft_trim(line.substr(eq + 1));
    if (key.compare(0, 4, "key.") == 0) {
      int b = gen_button_by_name(key.c_str() + 4);
      if (b >= 0)
        s_gen.key[player][b] = (uint32_t)strtoul(value.c_str(), nullptr, 10);
    } else if (key.compare(0, 4, "pad.") == 0) {
      int b = gen_button_by_name(key.c_str() + 4);
      if (b >= 0)
        parse_pad(&s_gen.pad[player][b], value);
    }
  }
}

// Builds the 24 wanted lines, then finds the player's header. Inside an existing section, a line
// with the same key is replaced, and a missing key is inserted after the section's last non-blank
// line. Without a section, a new one is appended after a blank line. Nothing is written when an
// existing file could not be read.
void gen_write_player(const char *path, int player) {
  std::vector<std::string> lines;
  if (!bft_read_for_rewrite(path, 1u << 20, &lines))
    return;
  std::vector<std::pair<std::string, std::string>> want;  // key, whole line
  char buf[96];
  for (int b = 0; b < 12; b++) {
    snprintf(buf, sizeof(buf), "key.%s = %u", kGenKeyName[b], s_gen.key[player][b]);
    want.emplace_back(std::string("key.") + kGenKeyName[b], buf);
  }
  for (int b = 0; b < 12; b++) {
    const GenPad &p = s_gen.pad[player][b];
    char v[32];
    if (p.kind == 1)
      snprintf(v, sizeof(v), "button:%d", p.index);
    else if (p.kind == 2)
      snprintf(v, sizeof(v), "axis:%d:%c", p.index, p.direction < 0 ? '-' : '+');
    else
      snprintf(v, sizeof(v), "none");
    snprintf(buf, sizeof(buf), "pad.%s = %s", kGenKeyName[b], v);
    want.emplace_back(std::string("pad.") + kGenKeyName[b], buf);
  }
  char header[24];
  snprintf(header, sizeof(header), "[input.p%d]", player + 1);
  size_t h = lines.size();
  for (size_t i = 0; i < lines.size(); i++)
    if (bft_trim_left(lines[i]).compare(0, strlen(header), header) == 0) {
      h = i;
      break;
    }
  if (h < lines.size()) {
    size_t end = h + 1;
    while (end < lines.size() && bft_trim_left(lines[end]).compare(0, 1, "[") != 0) end++;
    for (auto &w : want) {
      bool done = false;
      for (size_t i = h + 1; i < end && !done; i++)
        if (bft_line_has_key(lines[i], w.first)) {
          lines[i] = w.second;
          done = true;
        }
      if (done)
        continue;
      // Inserting after the last line with text keeps blank separators before the next section;
      // end grows so later keys are searched in the inserted line too.
      size_t at = h + 1;
      for (size_t i = h + 1; i < end; i++)
        if (!bft_trim(lines[i]).empty())
          at = i + 1;
      lines.insert(lines.begin() + (long)at, w.second);
      end++;
    }
  } else {
    if (!lines.empty() && !lines.back().empty())
      lines.emplace_back();
    lines.emplace_back(header);
    for (auto &w : want) lines.push_back(w.second);
  }
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  bft_write(path, text);
}

void ensure(const char *path) {
  if (!s_gen.init)
    plx_genesis_binds_init(path);
}

bool in_range(int player, int button) { return player >= 0 && player < 4 && button >= 0 && button < 12; }

}  // namespace

// A null name, like an unknown one, gives -1.
int gen_button_by_name(const char *name) {
  for (int b = 0; b < 12; b++)
    if (name && strcmp(name, kGenKeyName[b]) == 0)
      return b;
  return -1;
}

void plx_genesis_binds_init(const char *path) {
  set_defaults();
  // An empty path skips the file, and the defaults stay.
  if (path && path[0])
    read_file(path);
  s_gen.init = true;
}

uint32_t plx_genesis_binds_get_key(const char *path, int player, int button) {
  ensure(path);
  return in_range(player, button) ? s_gen.key[player][button] : 0;
}

int plx_genesis_binds_get_pad(const char *path, int player, int button, int *kind, int *index, int *direction) {
  ensure(path);
  // An out-of-range player or button reports kind 0 and returns 0; the return is non-zero only for
  // an axis.
  GenPad p = in_range(player, button) ? s_gen.pad[player][button] : GenPad{0, 0, 0};
  if (kind)
    *kind = p.kind;
  if (index)
    *index = p.index;
  if (direction)
    *direction = p.direction;
  return p.direction;
}

void plx_genesis_binds_set_key(const char *path, int player, int button, uint32_t code) {
  ensure(path);
  if (!in_range(player, button))
    return;
  s_gen.key[player][button] = code;
  // The player's whole section is rewritten right away; the code itself is stored without a range
  // check.
  gen_write_player(path, player);
}

void plx_genesis_binds_set_pad(const char *path, int player, int button, int kind, int index, int direction) {
  ensure(path);
  if (!in_range(player, button))
    return;
  // Only an axis keeps a direction, reduced to -1 or +1; any other kind stores 0.
  s_gen.pad[player][button] = {kind, index, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
  gen_write_player(path, player);
}

// Resets one player: keys go back to that player's defaults (zeros for players 3 and 4), and pads
// to the shared defaults.
void plx_genesis_binds_reset(const char *path, int player) {
  ensure(path);
  if (player < 0 || player > 3)
    return;
  default_keys(player);
  memcpy(s_gen.pad[player], kGenDefaultPad, sizeof(kGenDefaultPad));
  gen_write_player(path, player);
}

// Writes at most 32 bytes. An axis gives its SDL name or "axis" plus '+' or '-'. A button gives
// its SDL name. Kind 0, or a button SDL has no name for, gives "(unbound)".
void genesis_pad_label(int kind, int index, int direction, char out[32]) {
  const char *n = nullptr;
  if (kind == 2) {
    n = SDL_GetGamepadStringForAxis((SDL_GamepadAxis)index);
    snprintf(out, 32, "%s%c", n ? n : "axis", direction < 0 ? '-' : '+');
  } else if (kind == 1 && (n = SDL_GetGamepadStringForButton((SDL_GamepadButton)index)) != nullptr) {
    snprintf(out, 32, "%s", n);
  } else {
    snprintf(out, 32, "(unbound)");
  }
}

// Restores defaults and marks the store unloaded, so the next call through ensure reads the file
// again.
void plx_genesis_binds_reset_for_tests(void) {
  set_defaults();
  s_gen.init = false;
}
