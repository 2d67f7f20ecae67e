// N64 "input.cfg" store.
#include "launcher/binds/n64_binds_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include "launcher/binds/bind_file_text.h"

namespace {

// One binding. kind 0 is unbound (U is {0, -1}), and kinds 1 to 7 index kFieldWord for the file's
// field word.
struct Bind {
  int kind, value;
};

// The input names used as the middle part of file keys; index i here is input i in every binding
// array.
const char *const kN64InputKey[kN64Inputs] = {"A",         "B",          "Z",    "START", "DPAD_UP",  "DPAD_DOWN",
                                              "DPAD_LEFT", "DPAD_RIGHT", "L",    "R",     "C_UP",     "C_DOWN",
                                              "C_LEFT",    "C_RIGHT",    "STICK_UP", "STICK_DOWN", "STICK_LEFT",
                                              "STICK_RIGHT"};
const char *const kDeviceName[2] = {"kb", "pad"};
// Index 0 is empty so that no parsed word maps to kind 0; unbinding is written as "none" instead.
const char *const kFieldWord[8] = {"", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};
const Bind U = {0, -1};
// Each input has two slots; U in slot 1 means the input has only one default binding.
const Bind kN64DefaultsKb[kN64Inputs][2] = {
    {{1, 27}, U}, {{1, 29}, U}, {{1, 225}, {1, 44}}, {{1, 40}, {1, 88}}, {{1, 82}, U}, {{1, 81}, U},
    {{1, 80}, U}, {{1, 79}, U}, {{1, 20}, U},        {{1, 8}, U},        {{1, 12}, U}, {{1, 14}, U},
    {{1, 13}, U}, {{1, 15}, U}, {{1, 26}, U},        {{1, 22}, U},       {{1, 4}, U},  {{1, 7}, U}};
const Bind kN64DefaultsPad[kN64Inputs][2] = {
    {{2, 0}, U},  {{2, 1}, U},  {{3, 4}, {3, 5}}, {{2, 6}, U}, {{2, 11}, U}, {{2, 12}, U},
    {{2, 13}, U}, {{2, 14}, U}, {{2, 9}, U},      {{2, 10}, U}, {{4, 3}, U},  {{3, 3}, U},
    {{4, 2}, U},  {{3, 2}, U},  {{4, 1}, U},      {{3, 1}, U},  {{4, 0}, U},  {{3, 0}, U}};

// binds is indexed [device][input][slot], with device 0 for "kb" and device 1 for "pad".
struct N64BindsStore {
  Bind binds[2][kN64Inputs][2];
  bool init;
  std::string path;
};
N64BindsStore s_n64;

void set_device_defaults(int d) { memcpy(s_n64.binds[d], d == 0 ? kN64DefaultsKb : kN64DefaultsPad, sizeof(s_n64.binds[d])); }

// Accepts only a whole decimal string in int range; trailing characters such as "5x" or "5 "
// reject it.
bool parse_int(const std::string &s, int *out) {
  if (s.empty())
    return false;
  char *end;
  long v = strtol(s.c_str(), &end, 10);
  if (*end || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL)
    return false;
  *out = (int)v;
  return true;
}

// Parses "dev.input.slot=word:value" lines over the defaults already in place. A file that cannot
// be read leaves them as they are, and bad lines are skipped one by one.
void load_file(const char *path) {
  std::vector<std::string> lines;
  if (!bft_read_lines(path, 255, &lines))
    return;
  for (std::string line : lines) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    std::string key = line.substr(0, eq), field = line.substr(eq + 1);
    size_t d1 = key.find('.'), d2 = key.rfind('.');
    // Needs two distinct dots, as in "kb.A.0". A key with extra dots puts them in the input part,
    // which then matches no name.
    if (d1 == std::string::npos || d1 == d2)
      continue;
    std::string dev = key.substr(0, d1), input = key.substr(d1 + 1, d2 - d1 - 1), slot_text = key.substr(d2 + 1);
    int device = dev == "kb" ? 0 : dev == "pad" ? 1 : -1;
    int in = -1, slot;
    for (int i = 0; i < kN64Inputs; i++)
      if (input == kN64InputKey[i])
        in = i;
    if (device < 0 || in < 0 || !parse_int(slot_text, &slot) || slot < 0 || slot > 1)
      continue;
    Bind b;
    if (field == "none") {
      b = U;
    } else {
      size_t colon = field.find(':');
      if (colon == std::string::npos)
        continue;
      std::string word = field.substr(0, colon);
      int kind = 0;
      for (int k = 1; k < 8; k++)
        if (word == kFieldWord[k])
          kind = k;
      if (!kind || !parse_int(field.substr(colon + 1), &b.value))
        continue;
      b.kind = kind;
    }
    s_n64.binds[device][in][slot] = b;
    // Setting slot 0 clears slot 1, so order matters. If "kb.Z.0=key:5" is the only Z line, Z
    // loses its second default; a slot 1 line placed before the slot 0 line is wiped.
    if (slot == 0)
      s_n64.binds[device][in][1] = U;
  }
}

// Rewrites the whole file from memory. Unbound slots write no line, so on the next load slot 0
// reads back as its default.
void save_file(const char *path) {
  std::string text =
      "# Quenbrook input bindings - managed by the launcher's\n"
      "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
      "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
      "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
  char buf[128];
  for (int d = 0; d < 2; d++)
    for (int i = 0; i < kN64Inputs; i++)
      for (int s = 0; s < 2; s++) {
        const Bind &b = s_n64.binds[d][i][s];
        if (b.kind == 0)
          continue;
        // A kind outside 0 to 7 is written as "none".
        if (b.kind >= 1 && b.kind <= 7)
          snprintf(buf, sizeof(buf), "%s.%s.%d=%s:%d\n", kDeviceName[d], kN64InputKey[i], s, kFieldWord[b.kind], b.value);
        else
          snprintf(buf, sizeof(buf), "%s.%s.%d=none\n", kDeviceName[d], kN64InputKey[i], s);
        text += buf;
      }
  bft_write(path, text);
}

// Only the first call loads from disk; a later path only decides where saves go.
void ensure(const char *path) {
  if (!s_n64.init)
    plx_n64_binds_init(path);
}

bool in_range(int device, int input, int slot) {
  return device >= 0 && device < 2 && input >= 0 && input < kN64Inputs && slot >= 0 && slot < 2;
}

}  // namespace

void plx_n64_binds_init(const char *path) {
  s_n64.path = path && path[0] ? path : "input.cfg";
  set_device_defaults(0);
  set_device_defaults(1);
  // Defaults are set first, so every input the file does not name keeps its default.
  load_file(s_n64.path.c_str());
  s_n64.init = true;
}

void plx_n64_binds_get(const char *path, int device, int input, int slot, int *kind, int *value) {
  ensure(path);
  // Out-of-range indices read as U (kind 0, value -1); null output pointers are skipped.
  Bind b = in_range(device, input, slot) ? s_n64.binds[device][input][slot] : U;
  if (kind)
    *kind = b.kind;
  if (value)
    *value = b.value;
}

void plx_n64_binds_set(const char *path, int device, int input, int slot, int kind, int value) {
  ensure(path);
  if (!in_range(device, input, slot))
    return;
  // Kind 0 always stores U whatever the value; other kinds are stored as given.
  s_n64.binds[device][input][slot] = kind == 0 ? U : Bind{kind, value};
  // Saves to the caller's path when it is non-empty, otherwise to the path chosen at init.
  save_file(path && path[0] ? path : s_n64.path.c_str());
}

void plx_n64_binds_reset_device(const char *path, int device) {
  ensure(path);
  if (device < 0 || device > 1)
    return;
  set_device_defaults(device);
  save_file(path && path[0] ? path : s_n64.path.c_str());
}

void plx_n64_binds_label(int kind, int value, char *out, size_t size) {
  static const char *const kButton[15] = {"A",  "B",  "X",        "Y",          "Back",       "Guide",      "Start",
                                          "L3", "R3", "LB",       "RB",         "D-Pad Up",   "D-Pad Down", "D-Pad Left",
                                          "D-Pad Right"};
  static const char *const kAxisPos[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
  static const char *const kAxisNeg[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
  if (!out || !size)
    return;
  const char *name;
  switch (kind) {
    case 1:
      // The value is range-checked before SDL is asked; a missing or empty name falls back to "Key
      // <n>".
      name = value >= 0 && value < SDL_SCANCODE_COUNT ? SDL_GetScancodeName((SDL_Scancode)value) : nullptr;
      if (name && name[0])
        snprintf(out, size, "%s", name);
      else
        snprintf(out, size, "Key %d", value);
      return;
    // Kinds 2 to 4 use the named tables and kinds 5 to 7 print the raw number. Any other kind, 0
    // included, gets a fixed placeholder.
    case 2: snprintf(out, size, "%s", value >= 0 && value < 15 ? kButton[value] : "Button"); return;
    case 3: snprintf(out, size, "%s", value >= 0 && value < 6 ? kAxisPos[value] : "Axis+"); return;
    case 4: snprintf(out, size, "%s", value >= 0 && value < 6 ? kAxisNeg[value] : "Axis-"); return;
    case 5: snprintf(out, size, "Btn %d", value); return;
    case 6: snprintf(out, size, "Axis %d+", value); return;
    case 7: snprintf(out, size, "Axis %d-", value); return;
    default: snprintf(out, size, "\xE2\x80\x94"); return;
  }
}

// With init cleared, the next get, set or reset reloads the file through ensure.
void plx_n64_binds_reset_for_tests(void) {
  set_device_defaults(0);
  set_device_defaults(1);
  s_n64.init = false;
  s_n64.path.clear();
}
