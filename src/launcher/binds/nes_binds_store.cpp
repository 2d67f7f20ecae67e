// NES binding store.
#include "launcher/binds/nes_binds_store.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include "launcher/binds/bind_file_text.h"
#include "launcher/binds/ini_kv_write.h"
#include "platform/platform_paths.h"

namespace {

// Index k is column k of every players row and of the default tables; these are the key names in
// [playerN].
const char *const kNesKbKeyName[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const uint32_t kNesDefaultsP1[8] = {82, 81, 80, 79, 29, 27, 40, 49};
const uint32_t kNesDefaultsP2[8] = {26, 22, 4, 7, 14, 15, 49, 229};
const char *const kNesCameraKeyName[12] = {"look_up",   "look_down", "look_left",      "look_right",
                                           "roll_left", "roll_right", "zoom_in",       "zoom_out",
                                           "sprite_smaller", "sprite_larger", "reset", "toggle"};
const uint32_t kNesCameraDefaults[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};

// Holds four players rows. camera_seen records which camera keys the last read found, so init can
// add only the ones missing.
struct NesBindsStore {
  uint32_t binds[4][8];
  uint32_t camera_binds[12];
  bool camera_seen[12];
  bool init;
  int zapper_mouse = 1, zapper_crosshair = 1;
};
NesBindsStore s_nes;

// A null or empty path means "keybinds.ini" beside the working directory.
const char *path_or_default(const char *path) { return path && path[0] ? path : "keybinds.ini"; }

// Players 1 and 2 get their tables; players 3 and 4 get 0, which key_text writes as "None".
void default_player(int p) {
  for (int k = 0; k < 8; k++) s_nes.binds[p][k] = p == 0 ? kNesDefaultsP1[k] : p == 1 ? kNesDefaultsP2[k] : 0;
}

// Tries SDL's name lookup first, then a lower-cased alias list on at most 31 characters. An
// unmatched name gives 0, the same as unbound.
uint32_t nes_kb_name_to_scancode(const std::string &name) {
  if (name.empty())
    return 0;
  SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
  if (sc != SDL_SCANCODE_UNKNOWN)
    return (uint32_t)sc;
  static const struct {
    const char *name;
    uint32_t code;
  } kAlias[] = {{"enter", 40},  {"return", 40}, {"tab", 43},       {"space", 44}, {"lshift", 225},
                {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228},    {"backslash", 49}, {"esc", 41},
                {"escape", 41}, {"backspace", 42}};
  std::string low = bft_lower(name.substr(0, 31));
  for (auto &a : kAlias)
    if (low == a.name)
      return a.code;
  return 0;
}

// Code 0, codes at or past SDL_SCANCODE_COUNT and codes with no SDL name all become "None", so
// every value written reads back through nes_kb_name_to_scancode.
std::string key_text(uint32_t code) {
  if (code == 0 || code >= SDL_SCANCODE_COUNT)
    return "None";
  const char *n = SDL_GetScancodeName((SDL_Scancode)code);
  return n && n[0] ? n : "None";
}

// Writes a complete file from the current memory state: players 1 and 2 only, then zapper, camera
// and two fixed gamepad sections.
void write_default_file(const char *path) {
  std::string t =
      "# NES Controller Keybinds\n"
      "# Edit key names to customize. Use SDL key names.\n"
      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
      "\n";
  // The file lists the buttons in a different order from the array indices.
  static const int kFileOrder[8] = {4, 5, 7, 6, 0, 1, 2, 3};  // a, b, select, start, up, down, left, right
  for (int p = 0; p < 2; p++) {
    t += "[player" + std::to_string(p + 1) + "]\n";
    for (int k : kFileOrder) t += std::string(kNesKbKeyName[k]) + " = " + key_text(s_nes.binds[p][k]) + "\n";
    t += "\n";
  }
  t += "[zapper]\n"
       "# Mouse as the Zapper light gun (default on for Zapper games):\n"
       "# left click = trigger, mouse position = aim.  Set false to disable.\n";
  t += std::string("mouse = ") + (s_nes.zapper_mouse ? "true" : "false") + "\n";
  t += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
  t += std::string("crosshair = ") + (s_nes.zapper_crosshair ? "true" : "false") + "\n\n";
  t += "[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
  for (int c = 0; c < 12; c++) t += std::string(kNesCameraKeyName[c]) + " = " + key_text(s_nes.camera_binds[c]) + "\n";
  t += "\n"
       "# Gamepad bindings (SDL game-controller button names).\n"
       "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
       "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
       "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
       "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
       "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
       "\n";
  for (int n = 1; n <= 2; n++)
    t += "[gamepad" + std::to_string(n) +
         "]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
         "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
  bft_write(path, t);
}

// Returns false only when the lines cannot be read. Unknown sections and keys are ignored, and a
// later duplicate key overwrites an earlier one.
bool read_file(const char *path) {
  std::vector<std::string> lines;
  if (!bft_read_lines(path, 255, &lines))
    return false;
  enum { kOther = -1, kZapper = 4, kCamera = 5 };
  int section = kOther;
  for (const std::string &raw : lines) {
    std::string line = bft_trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';')
      continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header with no closing bracket uses the rest of the line as its name.
      std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      section = kOther;
      // Only "player1" to "player4" match; "player2" becomes section 1, and "player5" or
      // "player10" fall to kOther.
      if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '1' && name[6] <= '4')
        section = name[6] - '1';
      else if (name == "zapper")
        section = kZapper;
      else if (name == "camera")
        section = kCamera;
      continue;
    }
    size_t eq = line.find('=');
    // Lines before any section header or inside [gamepadN] and other sections are skipped.
    if (eq == std::string::npos || section == kOther)
      continue;
    std::string key = bft_lower(bft_trim(line.substr(0, eq))), value = bft_trim(line.substr(eq + 1));
    if (section == kZapper) {
      std::string v = bft_lower(value.substr(0, 15));
      // The lower-cased first 15 characters are compared; anything but "1", "yes" or "true" is
      // off, so "on" gives 0.
      int on = v == "1" || v == "yes" || v == "true";
      if (key == "mouse")
        s_nes.zapper_mouse = on;
      else if (key == "crosshair")
        s_nes.zapper_crosshair = on;
    } else if (section == kCamera) {
      for (int c = 0; c < 12; c++)
        if (key == kNesCameraKeyName[c]) {
          s_nes.camera_binds[c] = nes_kb_name_to_scancode(value);
          // A key is marked seen even when its value maps to 0, so init does not append it again.
          s_nes.camera_seen[c] = true;
        }
    } else {
      for (int k = 0; k < 8; k++)
        if (key == kNesKbKeyName[k])
          s_nes.binds[section][k] = nes_kb_name_to_scancode(value);
    }
  }
  return true;
}

void ensure(const char *path) {
  if (!s_nes.init)
    plx_nes_binds_init(path);
}

// Rewrites only one "name = key" line of section [playerN] and keeps the rest of the file as it
// was.
void write_player(const char *path, int player, int key) {
  char section[24];
  snprintf(section, sizeof(section), "player%d", player + 1);
  launcher_ini_kv_write(path_or_default(path), section, kNesKbKeyName[key], key_text(s_nes.binds[player][key]).c_str());
}

}  // namespace

void plx_nes_binds_init(const char *path) {
  // Everything is reset before reading, so keys missing from the file take the defaults even on a
  // second init.
  for (int p = 0; p < 4; p++) default_player(p);
  memcpy(s_nes.camera_binds, kNesCameraDefaults, sizeof(s_nes.camera_binds));
  memset(s_nes.camera_seen, 0, sizeof(s_nes.camera_seen));
  s_nes.zapper_mouse = s_nes.zapper_crosshair = 1;
  const char *p = path_or_default(path);
  // A readable file only gains missing camera keys. A missing file is written whole, and one that
  // exists but cannot be read is left untouched.
  if (read_file(p)) {
    // An older file gains the camera keys.
    for (int c = 0; c < 12; c++)
      if (!s_nes.camera_seen[c])
        launcher_ini_kv_write(p, "camera", kNesCameraKeyName[c], key_text(s_nes.camera_binds[c]).c_str());
  } else if (!platform_file_exists(p)) {
    write_default_file(p);
  }
  s_nes.init = true;
}

uint32_t plx_nes_binds_get(const char *path, int player, int key) {
  ensure(path);
  // Out-of-range players or keys read as 0, the unbound code.
  return player >= 0 && player < 4 && key >= 0 && key < 8 ? s_nes.binds[player][key] : 0;
}

void plx_nes_binds_set(const char *path, int player, int key, uint32_t code) {
  ensure(path);
  if (player < 0 || player > 3 || key < 0 || key > 7)
    return;
  s_nes.binds[player][key] = code;
  // Only the changed key is written back, not the whole file.
  write_player(path, player, key);
}

void plx_nes_binds_reset(const char *path, int player) {
  ensure(path);
  if (player < 0 || player > 3)
    return;
  default_player(player);
  // Each of the eight keys is a separate single-key write of the file.
  for (int k = 0; k < 8; k++) write_player(path, player, k);
}

void plx_nes_zapper_get(const char *path, int *mouse, int *crosshair) {
  ensure(path);
  if (mouse)
    *mouse = s_nes.zapper_mouse;
  if (crosshair)
    *crosshair = s_nes.zapper_crosshair;
}

// Stores both flags as 0 or 1 and writes each as "true" or "false" in [zapper], one key per write.
void plx_nes_zapper_set(const char *path, int mouse, int crosshair) {
  s_nes.zapper_mouse = mouse ? 1 : 0;
  s_nes.zapper_crosshair = crosshair ? 1 : 0;
  launcher_ini_kv_write(path_or_default(path), "zapper", "mouse", s_nes.zapper_mouse ? "true" : "false");
  launcher_ini_kv_write(path_or_default(path), "zapper", "crosshair", s_nes.zapper_crosshair ? "true" : "false");
}

uint32_t plx_nes_camera_bind_get(const char *path, int camera_key) {
  ensure(path);
  return camera_key >= 0 && camera_key < 12 ? s_nes.camera_binds[camera_key] : 0;
}

void plx_nes_camera_bind_set(const char *path, int camera_key, uint32_t code) {
  ensure(path);
  if (camera_key < 0 || camera_key > 11)
    return;
  s_nes.camera_binds[camera_key] = code;
  launcher_ini_kv_write(path_or_default(path), "camera", kNesCameraKeyName[camera_key], key_text(code).c_str());
}

void plx_nes_camera_bind_reset(const char *path) {
  ensure(path);
  memcpy(s_nes.camera_binds, kNesCameraDefaults, sizeof(s_nes.camera_binds));
  for (int c = 0; c < 12; c++)
    launcher_ini_kv_write(path_or_default(path), "camera", kNesCameraKeyName[c], key_text(s_nes.camera_binds[c]).c_str());
}

// Clearing init makes the next call through ensure run init again, and that restores the defaults
// and rereads the file.
void plx_nes_binds_reset_for_tests(void) {
  s_nes.init = false;
  s_nes.zapper_mouse = s_nes.zapper_crosshair = 1;
}
