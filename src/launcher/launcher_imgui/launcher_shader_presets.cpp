/*
 * Finds the GLSL shader presets under "assets/shaders" beside the executable, gives each a
 * readable label, and decides how a chosen preset is stored and later recognised. A file-local
 * record caches three things: the executable folder, the root derived from it, and the last
 * scanned list. The folder and the root are filled lazily on first request. The test override
 * clears the root flag so that the next root request rebuilds it from the new folder.
 * refresh_shader_presets scans the root and replaces the cached list that shader_presets returns.
 */
#include "launcher/launcher_imgui/launcher_shader_presets.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Each string comes with a flag saying whether it has been filled. As a namespace-scope static the
// record starts zeroed, so both flags begin false.
struct {
  std::vector<ShaderPresetEntry> shader_presets;
  std::string exe_dir;
  bool exe_dir_known;
  std::string root;
  bool root_known;
} s_presets;

// Takes its own copy and turns every backslash into "/", so stored paths and labels read the same
// whichever separator the system uses.
std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// A file is hidden when any folder or file part of its relative path starts with "." or "_". For
// example, both "_lib/common.glsl" and ".cache/a.glsl" are hidden.
bool Hidden(const fs::path &relative) {
  for (const fs::path &part : relative) {
    std::string s = part.string();
    if (!s.empty() && (s[0] == '.' || s[0] == '_'))
      return true;
  }
  return false;
}
}  // namespace

const std::string &shader_presets_exe_dir() {
  if (!s_presets.exe_dir_known) {
    const char *base = SDL_GetBasePath();
    // A null result is cached as "" and still marked known, so SDL is asked only once.
    s_presets.exe_dir = base ? base : "";
    s_presets.exe_dir_known = true;
  }
  return s_presets.exe_dir;
}

// A null folder clears the known flag, so the next call asks SDL again. The root flag is cleared
// in both cases, so the root is rebuilt from whichever folder is now in effect.
void shader_presets_set_exe_dir_for_tests(const char *folder) {
  s_presets.exe_dir = folder ? folder : "";
  s_presets.exe_dir_known = folder != nullptr;
  s_presets.root_known = false;
}

const std::string &shader_presets_root() {
  if (!s_presets.root_known) {
    // With an empty executable folder this becomes plain "assets/shaders", which resolves against
    // the working folder.
    s_presets.root = (fs::path(shader_presets_exe_dir()) / "assets" / "shaders").string();
    s_presets.root_known = true;
  }
  return s_presets.root;
}

std::string shader_preset_label(const std::string &relative_path) {
  // Example: "handheld/lcd_grid.glsl" loses its extension to become "handheld/lcd_grid", then
  // "handheld lcd grid", then "Handheld Lcd Grid". Only the first letter of each word is changed.
  std::string label = Slashes(fs::path(relative_path).replace_extension().string());
  for (char &c : label)
    if (c == '-' || c == '/' || c == '_')
      c = ' ';
  for (size_t i = 0; i < label.size(); i++) {
    unsigned char c = (unsigned char)label[i];
    if (!isspace(c) && (i == 0 || isspace((unsigned char)label[i - 1])))
      label[i] = (char)toupper(c);
  }
  return label;
}

std::vector<ShaderPresetEntry> shader_presets_scan(const std::string &root_text) {
  std::vector<ShaderPresetEntry> out;
  std::error_code ec;
  fs::path root = fs::path(root_text);
  // A missing or unreadable root gives an empty list instead of throwing.
  if (!fs::exists(fs::status(root, ec)) || ec)
    return out;
  fs::recursive_directory_iterator it(root, ec), end;
  // An error part-way keeps what was found so far.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry &e = *it;
    std::error_code fec;
    // An entry whose status can't be read is skipped, and the walk carries on.
    if (!e.is_regular_file(fec))
      continue;
    std::string ext = e.path().extension().string();
    // The extension is lower-cased, so ".GLSLP" counts too.
    for (char &c : ext) c = (char)tolower((unsigned char)c);
    if (ext != ".glsl" && ext != ".glslp")
      continue;
    // The relative path is used for the label and the hidden test; the entry keeps its full path.
    fs::path rel = e.path().lexically_relative(root);
    if (rel.empty())
      continue;
    if (Hidden(rel))
      continue;
    out.push_back({shader_preset_label(rel.string()), Slashes(e.path().string())});
  }
  // Sorted by label alone; entries with equal labels keep no set order.
  std::sort(out.begin(), out.end(),
            [](const ShaderPresetEntry &a, const ShaderPresetEntry &b) { return a.label < b.label; });
  return out;
}

// A reference returned earlier by shader_presets stays bound to this same vector, which now holds
// the new list.
void refresh_shader_presets() { s_presets.shader_presets = shader_presets_scan(shader_presets_root()); }

const std::vector<ShaderPresetEntry> &shader_presets() { return s_presets.shader_presets; }

bool shader_path_matches(const std::string &entry_path, const char *stored) {
  if (!stored || !*stored)
    return false;
  std::error_code ec;
  fs::path entry = fs::path(entry_path);
  // equivalent compares the files themselves. When either path doesn't exist it sets ec, and that
  // counts as no match.
  if (fs::equivalent(entry, fs::path(stored), ec) && !ec)
    return true;
  ec.clear();
  // The second attempt reads the stored path against the executable folder. This is how an
  // "assets/shaders/..." value written by shader_preset_store_path is found again.
  fs::path asset = fs::path(shader_presets_exe_dir()) / fs::path(stored);
  return fs::equivalent(entry, asset, ec) && !ec;
}

std::string shader_preset_store_path(const std::string &entry_path, const char *console_name) {
  fs::path entry = fs::path(entry_path);
  fs::path rel;
  // For this one console name only, the path is kept relative to the presets root under
  // "assets/shaders", so it resolves beside the executable. An empty relative form leaves rel
  // empty, and the full path is stored.
  if (console_name && !strcmp(console_name, "SUPER NINTENDO")) {
    fs::path r = entry.lexically_relative(fs::path(shader_presets_root()));
    if (!r.empty())
      rel = fs::path("assets/shaders") / r;
  } else {
    std::error_code ec;
    // When the working folder can't be read, rel stays empty and the full path is stored instead.
    fs::path cwd = fs::current_path(ec);
    if (!ec)
      rel = entry.lexically_relative(cwd);
  }
  return Slashes(rel.empty() ? entry.string() : rel.string());
}
