// Game Boy binding store.
#include "launcher/binds/gb_binds_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/binds/bind_file_text.h"

namespace {

// The index into this table is the button number used by binds, by kGbDefaults and in the file's
// line keys.
const char *const kGbActionName[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// Two slots per button in the same order as the names; 0 means the slot is empty, as for start's
// second slot.
const uint32_t kGbDefaults[8][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

// binds_init stays false until plx_gb_binds_init runs; ensure then loads the file on first use.
struct {
  uint32_t binds[8][2];
  bool binds_init;
} s_gb;

// Example: b=4 and s=1 give "keyboard.a.1".
std::string line_key(int b, int s) { return std::string("keyboard.") + kGbActionName[b] + "." + std::to_string(s); }

// Keeps a key on one binding by clearing it from every other slot; code 0 is skipped because it
// marks an empty slot.
void gb_take_key(uint32_t code, int button, int slot) {
  if (!code)
    return;
  for (int b = 0; b < 8; b++)
    for (int s = 0; s < 2; s++)
      if ((b != button || s != slot) && s_gb.binds[b][s] == code)
        s_gb.binds[b][s] = 0;
}

// Each key doubly bound stays with one binding: one that differs from its own
// default first, then the earliest.
void resolve_duplicates() {
  // Example: if the file binds b's first slot to 29, a's default, pass 0 lets b keep 29 and clears
  // a's first slot. Slots cleared earlier read 0 and are skipped.
  for (int pass = 0; pass < 2; pass++)
    for (int b = 0; b < 8; b++)
      for (int s = 0; s < 2; s++) {
        uint32_t code = s_gb.binds[b][s];
        bool own_default = code == kGbDefaults[b][s];
        if (code && (pass == 0 ? !own_default : true))
          gb_take_key(code, b, s);
      }
}

void read_file(const char *path) {
  std::vector<std::string> lines;
  // Lines are cut to 255 characters; a missing or unreadable file leaves the defaults as they are.
  if (!bft_read_lines(path, 255, &lines))
    return;
  for (const std::string &raw : lines) {
    std::string line = bft_trim_left(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';')
      continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    std::string key = bft_trim(line.substr(0, eq)), value = bft_trim(line.substr(eq + 1));
    for (int b = 0; b < 8; b++)
      for (int s = 0; s < 2; s++) {
        if (key != line_key(b, s))
          continue;
        if (value == "none") {
          s_gb.binds[b][s] = 0;
        } else if (value.compare(0, 4, "key:") == 0 && value.size() > 4) {
          char *end;
          unsigned long v = strtoul(value.c_str() + 4, &end, 10);
          if (!*end && v <= 0xFFFFFFFFul)
            s_gb.binds[b][s] = (uint32_t)v;
        }
      }
  }
}

// For each of the sixteen slots, the first line with that key is replaced, or a new line is
// appended at the end of the file. Nothing is written when an existing file could not be read.
void gb_write_prefs(const char *path) {
  std::vector<std::string> lines;
  if (!bft_read_for_rewrite(path, 1u << 20, &lines))
    return;
  for (int b = 0; b < 8; b++)
    for (int s = 0; s < 2; s++) {
      std::string key = line_key(b, s);
      std::string line = s_gb.binds[b][s] ? key + "=key:" + std::to_string(s_gb.binds[b][s]) : key + "=none";
      bool replaced = false;
      for (std::string &l : lines)
        if (bft_line_has_key(l, key)) {
          l = line;
          replaced = true;
          break;
        }
      if (!replaced)
        lines.push_back(line);
    }
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  bft_write(path, text);
}

void ensure(const char *path) {
  if (!s_gb.binds_init)
    plx_gb_binds_init(path);
}

}  // namespace

// The binds are reset to defaults before reading, so reading again drops earlier values.
// Duplicates are resolved after the file is read.
void plx_gb_binds_init(const char *path) {
  memcpy(s_gb.binds, kGbDefaults, sizeof(s_gb.binds));
  if (path)
    read_file(path);
  resolve_duplicates();
  s_gb.binds_init = true;
}

uint32_t plx_gb_binds_get_slot(const char *path, int button, int slot) {
  ensure(path);
  // An out-of-range button or slot reads as 0.
  return button >= 0 && button < 8 && slot >= 0 && slot < 2 ? s_gb.binds[button][slot] : 0;
}

uint32_t plx_gb_binds_get(const char *path, int button) { return plx_gb_binds_get_slot(path, button, 0); }

int plx_gb_binds_set_slot(const char *path, int button, int slot, uint32_t code) {
  if (button < 0 || button > 7 || slot < 0 || slot > 1 || code > 511)
    return 1;
  ensure(path);
  // The key is removed from other bindings before it is stored, and code 0 empties the slot. Every
  // change rewrites all sixteen lines when a path is given.
  gb_take_key(code, button, slot);
  s_gb.binds[button][slot] = code;
  if (path)
    gb_write_prefs(path);
  return 0;
}

int plx_gb_binds_set(const char *path, int button, uint32_t code) { return plx_gb_binds_set_slot(path, button, 0, code); }

void plx_gb_binds_reset(const char *path) {
  ensure(path);
  memcpy(s_gb.binds, kGbDefaults, sizeof(s_gb.binds));
  if (path)
    gb_write_prefs(path);
}

// Restores defaults without reading a file; the next call through ensure loads again.
void plx_gb_binds_reset_for_tests(void) {
  memcpy(s_gb.binds, kGbDefaults, sizeof(s_gb.binds));
  s_gb.binds_init = false;
}
