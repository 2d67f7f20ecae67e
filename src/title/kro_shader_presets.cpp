// [SECTION] The list: manifest and folder scans
// [SECTION] Lookup
// [SECTION] Switching, preview and load results
#include <SDL3/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "title/kro_options_internal.h"

KroPresets g_presets = [] {
  KroPresets p{};
  // -1 means "none" for preview and both waiting indices; current 0 is Off.
  p.preview = p.shader_waiting = p.preview_waiting = -1;
  return p;
}();

namespace {

// [SECTION] The list: manifest and folder scans

bool is_dir(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Entries live for the whole run.
const char *keep(const std::string &s) { return strdup(s.c_str()); }

void add(const std::string &path, const std::string &id, const std::string &label, int kind) {
  // Callers add only while count <= kKroMaxPresets, so the highest index is kKroMaxPresets and
  // fits the arrays' two spare slots beside Off at 0.
  size_t i = g_presets.count++;
  g_presets.paths[i] = keep(path);
  g_presets.ids[i] = keep(id);
  g_presets.labels[i] = keep(label);
  g_presets.kinds[i] = kind;
}

void resolve_root(const char *folder, char *out, size_t size) {
  // Uses the folder as given if it exists from the working directory, else under SDL's base path;
  // e.g. base "/opt/g/" gives "/opt/g/shaders/slang". If neither exists, out keeps the plain
  // folder and the scans find nothing.
  snprintf(out, size, "%s", folder);
  if (is_dir(folder)) return;
  const char *base = SDL_GetBasePath();
  if (!base) return;
  char joined[1024];
  snprintf(joined, sizeof joined, "%s%s", base, folder);
  if (is_dir(joined)) snprintf(out, size, "%s", joined);
}

void scan_dir(const char *folder, const char *ext, std::vector<std::string> *paths) {
  std::vector<PlatformDirEntry> entries;
  if (!platform_list_dir(folder, &entries)) return;
  size_t elen = strlen(ext);
  for (const PlatformDirEntry &e : entries) {
    // Stops once kKroMaxPresets paths are collected, even partway through a subfolder.
    if (paths->size() >= (size_t)kKroMaxPresets) return;
    // Skips names starting with a dot, which also covers "." and "..".
    if (e.name.empty() || e.name[0] == '.') continue;
    char path[1024];
    if (snprintf(path, sizeof path, "%s/%s", folder, e.name.c_str()) >= (int)sizeof path) continue;
    struct stat st;
    if (stat(path, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      scan_dir(path, ext, paths);
    } else {
      size_t n = strlen(path);
      // The extension must match case for case at the end of a name longer than it.
      if (n > elen && strcmp(path + n - elen, ext) == 0) paths->push_back(path);
    }
  }
}

void add_presets(const char *root_folder, const char *ext, int kind, const char *id_prefix, const char *label_prefix) {
  char root[1024];
  resolve_root(root_folder, root, sizeof root);
  std::vector<std::string> paths;
  scan_dir(root, ext, &paths);
  std::sort(paths.begin(), paths.end());  // byte order of the whole path
  size_t rlen = strlen(root), elen = strlen(ext);
  for (const std::string &p : paths) {
    if (g_presets.count > (size_t)kKroMaxPresets) break;
    // The name is the path without the root, its slash and the extension: root "R", path
    // "R/crt/x.slangp" gives "crt/x".
    std::string name = p.substr(rlen + 1, p.size() - rlen - 1 - elen);
    add(p, id_prefix + name, label_prefix + name, kind);
  }
  // The logged number is the paths found, which can exceed the number added once the table is
  // full.
  fprintf(stderr, "[kro] %zu %s presets under %s\n", paths.size(), ext, root);
}

std::string trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t");
  // The trailing side also strips CR and LF, which removes the newline fgets leaves. An all-blank
  // string gives "".
  size_t b = s.find_last_not_of(" \t\r\n");
  if (a == std::string::npos || b == std::string::npos || b < a) return "";
  return s.substr(a, b - a + 1);
}

constexpr uint64_t kManifestMaxBytes = 4u << 20;

size_t read_manifest(const char *slang_root, bool *opened) {
  char mpath[1200];
  snprintf(mpath, sizeof mpath, "%s/manifest.txt", slang_root);
  // A list of presets: only a regular file within a list's bound is read.
  PlatformReadStatus why;
  FILE *f = platform_open_regular(mpath, &why, kManifestMaxBytes);
  *opened = f != nullptr;
  if (!f) {
    // A missing manifest is silent; any other refusal is logged.
    if (why != kPlatformReadCannotOpen) fprintf(stderr, "[kro] %s %s; not read\n", mpath, platform_read_status_text(why, 0));
    return 0;
  }
  size_t added = 0;
  char line[1400];
  // Format: name|file|label, where text after a third bar is ignored and an empty label falls back
  // to the name. Lines starting with '#' are skipped, and the file must exist under the slang
  // root.
  while (g_presets.count <= (size_t)kKroMaxPresets && fgets(line, sizeof line, f)) {
    if (line[0] == '#') continue;
    std::string l = line;
    size_t p1 = l.find('|');
    if (p1 == std::string::npos) continue;
    size_t p2 = l.find('|', p1 + 1);
    if (p2 == std::string::npos) continue;
    size_t p3 = l.find('|', p2 + 1);
    std::string name = trim(l.substr(0, p1));
    std::string file = trim(l.substr(p1 + 1, p2 - p1 - 1));
    std::string label = trim(p3 == std::string::npos ? l.substr(p2 + 1) : l.substr(p2 + 1, p3 - p2 - 1));
    if (name.empty() || file.empty()) continue;
    char path[1600];
    if (snprintf(path, sizeof path, "%s/%s", slang_root, file.c_str()) >= (int)sizeof path) continue;
    if (!is_file(path)) continue;
    add(path, "slang/" + name, label.empty() ? name : label, kKroPresetSlang);
    added++;
  }
  fclose(f);
  fprintf(stderr, "[kro] %zu .slangp presets from %s\n", added, mpath);
  return added;
}

}  // namespace

void kro_presets_reset(void) {
  // A run never frees its entries; tests rebuild the list, so they go here.
  for (size_t i = 1; i < g_presets.count; i++) {
    free((void *)g_presets.paths[i]);
    free((void *)g_presets.ids[i]);
    free((void *)g_presets.labels[i]);
  }
  g_presets.count = 0;
  g_presets.current = 0;
  g_presets.preview = g_presets.shader_waiting = g_presets.preview_waiting = -1;
  g_presets.start_glsl[0] = g_presets.switch_glsl[0] = 0;
}

void kro_presets_build(void) {
  g_presets.count = 0;
  g_presets.paths[0] = nullptr;
  g_presets.labels[0] = "Off";
  g_presets.ids[0] = "";
  g_presets.kinds[0] = kKroPresetOff;
  g_presets.count = 1;
  char slang[1024];
  resolve_root("shaders/slang", slang, sizeof slang);
  bool opened = false;
  size_t added = read_manifest(slang, &opened);
  // The folder scan of .slangp presets is used only when no manifest opened or it added nothing.
  // GLSL presets are always scanned.
  if (!opened || added == 0) add_presets("shaders/slang/libretro/presets", ".slangp", kKroPresetSlang, "slang/", "");
  add_presets("shaders/presets", ".glslp", kKroPresetGlsl, "glsl/", "GLSL ");
}

// [SECTION] Lookup

int kro_presets_find(const char *name) {
  // Null, empty and "Off" all mean entry 0.
  if (!name || !*name || !strcmp(name, "Off")) return 0;
  if (g_presets.count <= 1) return -1;
  for (size_t i = 1; i < g_presets.count; i++)
    if (!strcmp(g_presets.ids[i], name) || !strcmp(g_presets.labels[i], name)) return (int)i;
  for (size_t i = 1; i < g_presets.count; i++)
    if (g_presets.kinds[i] == kKroPresetGlsl && !strcmp(g_presets.ids[i] + 5, name)) return (int)i;
  return -1;
}

// [SECTION] Switching, preview and load results

bool kro_presets_can_show(int index) {
  if (index <= 0) return true;
  int backend = g_kro_svc.libra_backend();
  // Backend 0 shows no preset; backend 2 shows every kind but GLSL.
  if (backend == 0) return false;
  return !(backend == 2 && g_presets.kinds[index] == kKroPresetGlsl);
}

// A GLSL result is known at once, but a slang preset loads asynchronously and is finished in
// kro_presets_poll. Without commit, current and the saved choice stay unchanged.
bool kro_presets_run(int index, bool commit) {
  if (index < 0 || (size_t)index >= g_presets.count) return false;
  const char *label = g_presets.labels[index];
  if (g_presets.kinds[index] == kKroPresetGlsl) {
    g_kro_svc.libra_set_preset(nullptr);
    if (!g_kro_svc.gl_set_shader(g_presets.paths[index])) {
      kro_post("Failed: %s", label);
      return false;
    }
    // The path is copied, truncated to 1099 characters, into a buffer that stays valid for
    // set_config_shader.
    snprintf(g_presets.switch_glsl, sizeof g_presets.switch_glsl, "%s", g_presets.paths[index]);
    g_kro_svc.set_config_shader(g_presets.switch_glsl);
    if (!commit) return true;
    g_presets.current = index;
    kro_save_choice();
    kro_post("Shader: %s", label);
    return true;
  }
  if (g_kro_svc.gl_is_active()) g_kro_svc.gl_set_shader(nullptr);
  g_kro_svc.set_config_shader(nullptr);
  if (g_presets.kinds[index] == kKroPresetSlang) {
    g_kro_svc.libra_set_preset(g_presets.paths[index]);
    if (commit) {
      g_presets.shader_waiting = index;
      kro_post("Loading %s...", label);
    } else {
      g_presets.preview_waiting = index;
    }
    return true;
  }
  g_kro_svc.libra_set_preset(nullptr);
  if (commit) {
    g_presets.current = 0;
    kro_save_choice();
    kro_post("Shader: Off");
  }
  return true;
}

void kro_presets_apply(int index) {
  if (index < 0 || (size_t)index >= g_presets.count) return;
  // A preset the renderer cannot show is committed and saved first, then a renderer restart is
  // requested; the preview index is left alone.
  if (index > 0 && !kro_presets_can_show(index)) {
    g_presets.current = index;
    kro_save_choice();
    kro_post("Shader %s: switching to OpenGL (restart, resumes here)", g_presets.labels[index]);
    g_kro_svc.request_renderer_restart("opengl");
    return;
  }
  g_presets.preview = index;
  kro_presets_run(index, true);
}

void kro_presets_preview(int index) {
  // Repeating the shown index does nothing. Any index <= 0 is stored and run, and run rejects
  // negatives.
  if (index == g_presets.preview) return;
  if (index <= 0) {
    g_presets.preview = index;
    kro_presets_run(index, false);
  } else if ((size_t)index < g_presets.count && kro_presets_can_show(index)) {
    g_presets.preview = index;
    // A refused preset keeps its "Failed" line; it must not read as shown.
    if (kro_presets_run(index, false)) kro_post("Previewing %s", g_presets.labels[index]);
  } else if ((size_t)index < g_presets.count) {
    // An unshowable preset only posts a hint; preview keeps the preset still shown.
    kro_post("%s needs OpenGL: Apply switches the renderer (restart)", g_presets.labels[index]);
  }
}

void kro_presets_poll(void) {
  char text[256] = "";
  int r = g_kro_svc.libra_poll(text, sizeof text);
  // 0 means no result yet; above 0 is success, below 0 failure, with text filled in either case.
  if (r == 0) return;
  // A committed load is resolved before a preview. Each result clears only one waiting index, and
  // only a committed success becomes current and is saved.
  if (g_presets.shader_waiting >= 0) {
    int idx = g_presets.shader_waiting;
    g_presets.shader_waiting = -1;
    if (r > 0) {
      g_presets.current = idx;
      kro_save_choice();
      kro_post("Shader: %s (%s)", g_presets.labels[idx], text);
    } else {
      kro_post("Failed: %s: %s", g_presets.labels[idx], text);
    }
  } else if (g_presets.preview_waiting >= 0) {
    int idx = g_presets.preview_waiting;
    g_presets.preview_waiting = -1;
    if (r > 0) kro_post("Previewing %s (%s)", g_presets.labels[idx], text);
    else kro_post("Failed: %s: %s", g_presets.labels[idx], text);
  }
}
