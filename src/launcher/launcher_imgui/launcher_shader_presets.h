// The GLSL shader presets under "assets/shaders" beside the executable: the
// list the display card's "Shader" row offers, with readable labels, and
// the rule that says which entry a stored path names.
#pragma once
#include <string>
#include <vector>

struct ShaderPresetEntry {
  std::string label;
  std::string path;  // full path, "/" separators
};

// The folder the presets are read from ("assets/shaders" beside the
// executable, or the folder a test set).
const std::string &shader_presets_root();
// Rebuilds the list from disk (an unreadable folder leaves it empty).
void refresh_shader_presets();
const std::vector<ShaderPresetEntry> &shader_presets();
// The list of one folder, walked and sorted as refresh_shader_presets does.
std::vector<ShaderPresetEntry> shader_presets_scan(const std::string &root);
// "crt/zfast_crt-curve.glslp" -> "Crt Zfast Crt Curve".
std::string shader_preset_label(const std::string &relative_path);
// Whether the entry and the stored path name one file (the stored path also
// tried relative to the executable's folder). False for an empty path.
bool shader_path_matches(const std::string &entry_path, const char *stored);
// The path stored for a chosen entry: "assets/shaders/..." for the Super
// Nintendo profile, else relative to the working folder; the full path when
// no relative form exists.
std::string shader_preset_store_path(const std::string &entry_path, const char *console_name);
// The executable's folder ("" when unknown), with a test override.
const std::string &shader_presets_exe_dir();
void shader_presets_set_exe_dir_for_tests(const char *folder);
