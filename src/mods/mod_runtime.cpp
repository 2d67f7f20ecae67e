// The mod runtime's state, catalogue scan, feature-state rule, validation,
// resource checks, commit and the exported entry points of the host.
#include "mods/mod_runtime.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "mods/mod_archive.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/cpu/hashes.h"
#include "runtime/rtl/snes_variants.h"
#include "runtime/snes/msu1.h"

namespace fs = std::filesystem;

namespace Corvane {

namespace {

// Files above this size fail as invalid without being read, since sha256_file loads the whole file
// into memory.
constexpr uint64_t kDigestBoundMaxBytes = 67108864;  // 64 MiB

// Keeps the message in last_error and also copies it out when error is non-null; always returns
// false.
bool fail(Runtime &rt, std::string message, std::string *error) {
  rt.last_error = std::move(message);
  if (error) *error = rt.last_error;
  return false;
}

// Built in memory on every scan. Its only target is the current game id and digest, so
// supports_target always holds for it.
Package builtin_package(const Runtime &rt) {
  Package p;
  p.builtin = true;
  p.format_version = 0;
  p.id = kBuiltinPackageId;
  p.version = "1.0.0";
  p.name = "Developer diagnostics";
  p.author = "corvane";
  p.description = "Local diagnostics shared by every SNES game.";
  p.targets.push_back({rt.target_id, rt.target_sha256});
  Feature f;
  f.id = "capture";
  f.name = "Coverage Capture";
  f.group = "Developer";
  f.description =
      "Record interpreted code and AOT candidates to local files. Checkpoints are saved automatically during play "
      "and on exit.";
  p.features.push_back(std::move(f));
  return p;
}

// The game id and the ROM digest must match within the same target entry.
bool supports_target(const Runtime &rt, const Package &p) {
  for (const Target &t : p.targets)
    if (t.game_id == rt.target_id && t.rom_sha256 == rt.target_sha256) return true;
  return false;
}

// Two lowercase digits per byte, high nibble first; for example, 0xA7 gives "a7".
std::string hex(const uint8_t *bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; i++) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

bool unhex32(const std::string &text, uint8_t out[32]) {
  if (!valid_sha256(text)) return false;
  for (int i = 0; i < 32; i++) {
    // nib handles only digits and lowercase letters, so it runs only after valid_sha256 has
    // accepted the text. For example, "a7" gives 10<<4 | 7 = 167.
    auto nib = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    out[i] = (uint8_t)(nib(text[2 * i]) << 4 | nib(text[2 * i + 1]));
  }
  return true;
}

void copy_cut(char *dst, size_t size, const std::string &src) {
  // size must be at least 1; the exported callers reject 0 first. For example, size 4 with "hello"
  // stores "hel".
  size_t n = src.size() < size - 1 ? src.size() : size - 1;
  memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// A digest stays valid while the file's size and modification time in nanoseconds both match.
struct HashMemo {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  std::string digest;
};

// Digests of selected resource files by path, reused while the file's size
// and modification time stay the same, and how many files were hashed.
struct ResourceHashes {
  std::map<std::string, HashMemo> memo;
  // Grows once per real hash; memo hits don't count.
  uint64_t count = 0;
};

// Initialisation starts the runtime afresh; the digest memo outlives it.
struct ModRuntimeModule {
  Runtime rt;
  // Kept outside rt, so the rt = Runtime() resets in initialisation leave the memo intact.
  ResourceHashes hashes;
};

ModRuntimeModule &module_state() {
  static ModRuntimeModule *m = new ModRuntimeModule();  // lives until process exit; used before main by registrations
  return *m;
}

}  // namespace

// The single Runtime that every provider and exported function reads and changes.
Runtime &state() { return module_state().rt; }

// --- catalogue ---

bool scan(Runtime &rt, std::string *error) {
  // Cleared first: every pointer into the old catalogue is invalid afterwards. A failed scan
  // leaves it partial and without the builtin package.
  rt.catalog.clear();
  const fs::path packages = rt.root / "packages";
  std::error_code ec;
  fs::create_directories(packages, ec);
  if (ec) return fail(rt, "cannot create mods directory: " + ec.message(), error);

  // Sorted walks: the first broken manifest is the same one on every machine.
  auto folders = [&](const fs::path &dir, std::vector<fs::path> *out) {
    std::error_code wec;
    // The walk stops at the first iteration error, which is returned after the partial list is
    // sorted. Entries whose type can't be read are skipped.
    for (fs::directory_iterator it(dir, wec), end; !wec && it != end; it.increment(wec)) {
      std::error_code tec;
      if (it->is_directory(tec)) out->push_back(it->path());
    }
    std::sort(out->begin(), out->end());
    return wec;
  };
  std::vector<fs::path> ids;
  // The layout is packages/<id>/<version>/manifest.toml.
  if (std::error_code wec = folders(packages, &ids))
    return fail(rt, "cannot scan mods directory: " + wec.message(), error);
  for (const fs::path &id_dir : ids) {
    std::vector<fs::path> versions;
    if (std::error_code wec = folders(id_dir, &versions))
      return fail(rt, "cannot scan mods directory: " + wec.message(), error);
    for (const fs::path &version_dir : versions) {
      const fs::path manifest = version_dir / "manifest.toml";
      // A folder without a manifest is no package. One whose manifest is no
      // file (a FIFO, a device, a folder) is skipped too, never opened for
      // reading, and the log says what it found.
      const PlatformReadStatus kind = platform_check_regular(manifest.c_str());
      // A missing manifest is skipped silently. Other open failures go on to read_manifest.
      if (kind == kPlatformReadCannotOpen && (errno == ENOENT || errno == ENOTDIR)) continue;
      if (kind == kPlatformReadIsFolder || kind == kPlatformReadIsFifo || kind == kPlatformReadIsDevice) {
        fprintf(stderr, "mods: skipped %s: its manifest.toml %s\n", version_dir.c_str(),
                platform_read_status_text(kind, 0));
        continue;
      }
      Package p;
      std::string message;
      // One unreadable manifest fails the whole scan.
      if (!read_manifest(manifest, &p, &message)) return fail(rt, message, error);
      // Folder names must equal the manifest's id and version; for example, packages/foo/1.2.0
      // with version "1.2" fails.
      if (p.id != id_dir.filename().string() || p.version != version_dir.filename().string())
        return fail(rt, "package directory does not match manifest: " + manifest.string(), error);
      if (p.id == kBuiltinPackageId)
        return fail(rt, "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.", error);
      p.directory = version_dir;
      // Copied before p is moved into the catalogue.
      std::string id = p.id, version = p.version;
      rt.catalog[id][version] = std::move(p);
    }
  }
  // Added after the walk, so a successful scan always holds exactly one builtin version.
  Package builtin = builtin_package(rt);
  rt.catalog[builtin.id][builtin.version] = std::move(builtin);
  return true;
}

bool mod_runtime_initialize(const fs::path &root, const std::string &target_id, const std::string &target_sha256,
                            std::string *error) {
  Runtime &rt = state();
  // Starts from an empty Runtime; only the digest memo outside it survives.
  rt = Runtime();
  rt.root = root;
  rt.target_id = target_id;
  rt.target_sha256 = target_sha256;
  // After this failure the runtime stays uninitialised, keeping only root and target.
  if (target_id.empty() || !valid_sha256(target_sha256))
    return fail(rt, "invalid SNES mod target identity", error);
  // A kill during an earlier install may have left a package moved aside:
  // it goes back before the catalogue is read.
  recover_interrupted_installs(rt);
  std::string message;
  if (!scan(rt, &message)) {
    Runtime failed;
    failed.last_error = message;
    rt = std::move(failed);  // nothing of a failed scan stays available
    if (error) *error = message;
    return false;
  }
  rt.selections.clear();
  rt.shared_resources.clear();
  // The state file is optional; without it every feature starts from its default.
  const fs::path state_path = rt.root / "state.toml";
  std::error_code ec;
  if (fs::exists(state_path, ec)) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!read_file(state_path, &bytes, &why)) {
      // A read failure resets the runtime, so no catalogue from the scan stays available.
      rt = Runtime();
      return fail(rt, "cannot read mod state (" + why + ")", error);
    }
    read_state_text(rt, std::string(bytes.begin(), bytes.end()));
  }
  // Validation and variant publishing happen before initialized is set, so the exported getters
  // answer 0 until both are done.
  rt.validation = validate(rt);
  publish_variants(rt);
  rt.initialized = true;
  rt.last_error.clear();
  return true;
}

// A stored version wins while it is still in the catalogue; otherwise the greatest version text is
// used. For example, between "1.10.0" and "1.9.0", '9' > '1', so "1.9.0" is chosen.
const Package *selected_package(const Runtime &rt, const std::string &id) {
  auto it = rt.catalog.find(id);
  if (it == rt.catalog.end() || it->second.empty()) return nullptr;
  auto sel = rt.selections.find(id);
  if (sel != rt.selections.end() && !sel->second.version.empty()) {
    auto v = it->second.find(sel->second.version);
    if (v != it->second.end()) return &v->second;
  }
  return &it->second.rbegin()->second;  // greatest version text, byte-wise
}

// Creates entries on demand. The first touch pins the package's version, so a fallback version
// becomes a stored selection.
FeatureSelection &feature_selection(Runtime &rt, const Package &package, const std::string &feature_id) {
  PackageSelection &ps = rt.selections[package.id];
  if (ps.version.empty()) ps.version = package.version;
  return ps.features[feature_id];
}

// An explicit choice wins; otherwise the default is copied into enabled. For builtin, the wanted
// state is pushed to the capture module and its answer returned, which may differ. Even reading
// callers such as validate therefore change selections.
bool feature_state(Runtime &rt, const Package &package, const Feature &feature) {
  FeatureSelection &fs = feature_selection(rt, package, feature.id);
  bool on = fs.explicit_set ? fs.enabled : feature.default_enabled;
  if (!fs.explicit_set) fs.enabled = feature.default_enabled;
  if (package.builtin) {
    tier2_capture_set_selection(on ? 1 : 0);
    return tier2_capture_enabled() != 0;
  }
  return on;
}

const Feature *find_feature(const Package &package, const std::string &feature_id) {
  // Linear search; with duplicate ids the first match in package order wins.
  for (const Feature &f : package.features)
    if (f.id == feature_id) return &f;
  return nullptr;
}

const Option *find_option(const Package &package, const std::string &feature_id, const std::string &option_id) {
  for (const Option &o : package.options)
    if (o.feature == feature_id && o.id == option_id) return &o;
  return nullptr;
}

const Resource *find_resource(const Package &package, const std::string &feature_id,
                              const std::string &resource_id) {
  for (const Resource &r : package.resources)
    if (r.feature == feature_id && r.id == resource_id) return &r;
  return nullptr;
}

// A stored value is returned as is, even an empty one; only a missing entry falls back to the
// default.
std::string option_value(Runtime &rt, const Package &package, const Feature &feature, const Option &option) {
  FeatureSelection &fs = feature_selection(rt, package, feature.id);
  auto it = fs.values.find(option.id);
  return it != fs.values.end() ? it->second : option.default_value;
}

// --- validation ---

Validation validate(Runtime &rt) {
  Validation v;
  // Maps each plugin to the first enabled feature that claims it, in catalogue order. A third
  // claimant is paired only with that first one.
  std::map<std::string, ResolvedPlugin> claims;
  const std::map<std::string, RegisteredPlugin> &registry = registered_plugins();
  for (const auto &entry : rt.catalog) {
    const Package *p = selected_package(rt, entry.first);
    if (!p) continue;
    for (const Feature &f : p->features) {
      // Disabled features are never checked, so they never produce diagnostics.
      if (!feature_state(rt, *p, f)) continue;
      // An unsupported target skips the resource and plugin checks for that feature.
      if (!supports_target(rt, *p)) {
        v.ok = false;
        v.diagnostics.push_back({p->id, f.id, "", "", "target:" + rt.target_id,
                                 "This feature does not support the selected stock ROM."});
        continue;
      }
      for (const Resource &r : p->resources) {
        // Optional resources aren't checked here, even when set to a bad path.
        if (r.feature != f.id || !r.required) continue;
        std::string status;
        if (!validate_resource_file(r, resource_path(rt, *p, r), &status)) {
          v.ok = false;
          v.diagnostics.push_back({p->id, f.id, "", "", "resource:" + r.id, status});
        }
      }
      for (const std::string &plugin : f.plugins) {
        auto reg = registry.find(plugin);
        // Both a plugin missing from the registry and one without an activate function are
        // reported.
        if (reg == registry.end() || !reg->second.activate) {
          v.ok = false;
          v.diagnostics.push_back(
              {p->id, f.id, "", "", "plugin:" + plugin, "The executable does not provide this trusted plugin."});
          continue;
        }
        auto claim = claims.find(plugin);
        if (claim == claims.end()) {
          claims[plugin] = {plugin, p->id, f.id, reg->second.activate};
          continue;
        }
        // Both features get a diagnostic naming the other. For example, A claims x first and B
        // claims x: two diagnostics, one under A and one under B.
        v.ok = false;
        const char *msg = "Two enabled features claim the same trusted plugin.";
        v.diagnostics.push_back({p->id, f.id, claim->second.package_id, claim->second.feature_id,
                                 "plugin:" + plugin, msg});
        v.diagnostics.push_back({claim->second.package_id, claim->second.feature_id, p->id, f.id,
                                 "plugin:" + plugin, msg});
      }
    }
  }
  // Holds the first claimant of each plugin, even when conflicts made ok false.
  for (auto &entry : claims) v.plugins.push_back(std::move(entry.second));
  return v;
}

void refresh_validation(Runtime &rt) { rt.validation = validate(rt); }

// --- resources ---

std::string resource_path(Runtime &rt, const Package &package, const Resource &resource) {
  // Without a shared key, the feature's own stored path is used, or empty when none is stored.
  if (resource.shared_key.empty()) {
    FeatureSelection &fs = feature_selection(rt, package, resource.feature);
    auto it = fs.resource_paths.find(resource.id);
    return it != fs.resource_paths.end() ? it->second : std::string();
  }
  auto shared = rt.shared_resources.find(resource.shared_key);
  // An explicitly stored shared path wins.
  if (shared != rt.shared_resources.end()) return shared->second;
  // Otherwise the first non-empty path found under the same key, in catalogue order, is cached
  // into shared_resources, so later lookups return it directly.
  for (const auto &entry : rt.catalog) {
    const Package *q = selected_package(rt, entry.first);
    if (!q) continue;
    for (const Resource &r : q->resources) {
      if (r.shared_key != resource.shared_key) continue;
      FeatureSelection &fs = feature_selection(rt, *q, r.feature);
      auto it = fs.resource_paths.find(r.id);
      if (it != fs.resource_paths.end() && !it->second.empty()) {
        rt.shared_resources[resource.shared_key] = it->second;
        return it->second;
      }
    }
  }
  return std::string();
}

bool validate_resource_file(const Resource &resource, const std::string &path, std::string *status) {
  auto answer = [&](bool ok, const char *text) {
    if (status) *status = text;
    return ok;
  };
  const bool folder = resource_is_directory(resource);
  // Checks run in order: empty path, existence and kind, declared size, then digest.
  if (path.empty()) {
    if (!resource.required) return answer(true, "Not selected");
    return answer(false, folder ? "Required: select a folder" : "Required: select a file");
  }
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  if (folder) {
    if (!exists || !S_ISDIR(st.st_mode)) return answer(false, "Folder not found");
  } else if (!exists || !S_ISREG(st.st_mode)) {
    return answer(false, "File not found");
  }
  // Size is checked only for files and only when a positive size is declared.
  if (!folder && resource.size > 0 && (uint64_t)st.st_size != (uint64_t)resource.size)
    return answer(false, "File size does not match");
  // Without a normalized SHA-256, existence is enough. A SHA-1-only resource reports that its
  // identity is checked at launch.
  if (resource.normalized_sha256.empty())
    return answer(true, resource.normalized_sha1.empty() ? "Selected" : "Selected; identity verified at launch");

  std::map<std::string, HashMemo> &memo = module_state().hashes.memo;
  if ((uint64_t)st.st_size > kDigestBoundMaxBytes) return answer(false, "ROM size is invalid");
  // Nanoseconds since the epoch: seconds × 1,000,000,000 plus tv_nsec.
  const int64_t mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  std::string digest;
  auto it = memo.find(path);
  if (it != memo.end() && it->second.size == (uint64_t)st.st_size && it->second.mtime_ns == mtime_ns) {
    digest = it->second.digest;
  } else {
    module_state().hashes.count++;
    if (!sha256_file(path, &digest, nullptr)) return answer(false, "Cannot read ROM");
    // Only successful hashes are stored, so an unreadable file is retried on the next call.
    memo[path] = {(uint64_t)st.st_size, mtime_ns, digest};
  }
  // Compared as text, so the expected digest must be 64 lowercase hex digits to match hex().
  if (digest != resource.normalized_sha256) return answer(false, "Wrong ROM: select the original supported version");
  return answer(true, "ROM verified");
}

// Real hashes since process start, across initialisations; memo hits are excluded.
uint64_t resource_hash_count() { return module_state().hashes.count; }

// --- commit ---

bool sha256_file(const fs::path &path, std::string *digest, std::string *error) {
  std::vector<uint8_t> bytes;
  if (!read_file(path, &bytes, error)) return false;
  // For example, a 1,049,088-byte file is 32 × 32,768 + 512 bytes, so its first 512 bytes are left
  // out of the digest.
  size_t skip = bytes.size() % 32768 == 512 ? 512 : 0;  // copier header
  uint8_t out[32];
  sha256_compute(bytes.data() + skip, bytes.size() - skip, out);
  *digest = hex(out, 32);
  return true;
}

void publish_variants(Runtime &rt) {
  // The declared set is rebuilt from scratch: variants of versions no longer selected disappear.
  snes_variant_clear_declared();
  for (const auto &entry : rt.catalog) {
    const Package *p = selected_package(rt, entry.first);
    if (!p) continue;
    for (const VariantRow &v : p->variants) {
      SnesVariantDeclaration d;
      memset(&d, 0, sizeof(d));
      copy_cut(d.id, sizeof(d.id), v.id);
      copy_cut(d.display_name, sizeof(d.display_name), v.display_name);
      copy_cut(d.module, sizeof(d.module), v.module);
      copy_cut(d.save_namespace, sizeof(d.save_namespace), v.save_namespace);
      copy_cut(d.selector_group, sizeof(d.selector_group), v.selector_group);
      // Keeps the low 32 bits of selector_order.
      d.selector_order = (int32_t)(uint32_t)(uint64_t)v.selector_order;
      d.selector_wram_enabled = v.has_selector_wram ? 1 : 0;
      d.selector_wram_addr = v.selector_wram_address;
      d.selector_wram_value = v.selector_wram_value;
      copy_cut(d.package, sizeof(d.package), p->id);
      copy_cut(d.feature, sizeof(d.feature), v.feature);
      copy_cut(d.source_rom, sizeof(d.source_rom), v.source_rom);
      // has_source_sha256 is set only when the named resource exists and its sha256 text parses.
      if (!v.source_rom.empty())
        if (const Resource *r = find_resource(*p, v.feature, v.source_rom))
          d.has_source_sha256 = unhex32(r->sha256, d.source_sha256) ? 1 : 0;
      if (!v.patch.empty()) {
        // The first patch row with this feature and id is used; its file path is joined to the
        // package directory.
        for (const PatchRow &pr : p->patches) {
          if (pr.feature != v.feature || pr.id != v.patch) continue;
          copy_cut(d.patch, sizeof(d.patch), (p->directory / pr.file).string());
          d.has_target_sha256 = unhex32(pr.target_sha256, d.target_sha256) ? 1 : 0;
          break;
        }
      }
      // At most 8 boot pokes are copied; for example, 10 declared pokes give poke_count 8.
      size_t n = v.boot_pokes.size() < 8 ? v.boot_pokes.size() : 8;
      for (size_t i = 0; i < n; i++) {
        d.boot_policy.pokes[i].addr = v.boot_pokes[i].address;
        d.boot_policy.pokes[i].value = v.boot_pokes[i].value;
      }
      d.boot_policy.poke_count = (uint32_t)n;
      d.boot_policy.entry_pc = v.boot_entry;
      snes_variant_register_declared(&d);
    }
  }
}

bool mod_runtime_commit(const std::string &rom_path, std::string *error) {
  Runtime &rt = state();
  // Uninitialised runtimes commit as a success without doing anything.
  if (!rt.initialized) return true;
  // An empty path skips the ROM check; otherwise the digest, copier header removed, must equal the
  // target's.
  if (!rom_path.empty()) {
    std::string digest, message;
    if (!sha256_file(rom_path, &digest, &message)) return fail(rt, message, error);
    if (digest != rt.target_sha256)
      return fail(rt, "The selected ROM does not match this mod catalog target.", error);
  }
  // Revalidates at commit time: any diagnostic blocks Play.
  rt.validation = validate(rt);
  if (!rt.validation.ok) return fail(rt, "Resolve the highlighted mod conflicts before Play.", error);
  // State is saved before the committed snapshot, so a save failure leaves committed unchanged.
  if (!save_state(rt)) {
    if (error) *error = rt.last_error;
    return false;
  }
  rt.committed = rt.validation;
  std::string pack;
  bool found = false;
  // The first non-empty MSU-1 pack path among enabled features, in catalogue order, is used. Every
  // pack resource is validated, and a failure here stops the commit after state was already saved.
  for (const auto &entry : rt.catalog) {
    const Package *p = selected_package(rt, entry.first);
    if (!p) continue;
    for (const Feature &f : p->features) {
      if (!feature_state(rt, *p, f)) continue;
      for (const Resource &r : p->resources) {
        if (r.feature != f.id || r.format != "snes.msu1.pack") continue;
        std::string path = resource_path(rt, *p, r), status;
        if (!validate_resource_file(r, path, &status)) return fail(rt, status, error);
        if (!found && !path.empty()) {
          pack = path;
          found = true;
        }
      }
    }
  }
  // Handed to the MSU-1 under its own lock: the launcher may commit while
  // the audio thread runs, and the environment is not safe to change then.
  msu1_set_pack(pack.c_str());
  // Variants are republished so the committed selection is what gets registered.
  publish_variants(rt);
  rt.last_error.clear();
  return true;
}

}  // namespace Corvane

using namespace Corvane;

namespace {

// Null becomes empty, which initialisation rejects as a target id or digest.
std::string text_or_empty(const char *s) { return s ? std::string(s) : std::string(); }

}  // namespace

int snes_mod_runtime_initialize_c(const char *root, const char *target_id, const char *target_sha256) {
  // A null root falls back to the relative path "mods".
  return mod_runtime_initialize(root ? fs::path(root) : fs::path("mods"), text_or_empty(target_id),
                                text_or_empty(target_sha256), nullptr)
             ? 1
             : 0;
}

int snes_mod_runtime_commit_c(const char *rom_path) {
  return mod_runtime_commit(text_or_empty(rom_path), nullptr) ? 1 : 0;
}

void snes_mod_runtime_activate_plugins_c(void) { mod_runtime_activate_plugins(); }

// The pointer stays valid only until last_error next changes.
const char *snes_mod_runtime_last_error_c(void) { return state().last_error.c_str(); }

// Answers 0 for null ids, an uninitialised runtime or unknown names. For builtin, feature_state
// also pushes the selection to the capture module.
int snes_mod_runtime_feature_enabled_c(const char *package_id, const char *feature_id) {
  Runtime &rt = state();
  if (!package_id || !feature_id || !rt.initialized) return 0;
  const Package *p = selected_package(rt, package_id);
  if (!p) return 0;
  const Feature *f = find_feature(*p, feature_id);
  return f && feature_state(rt, *p, *f) ? 1 : 0;
}

int snes_mod_runtime_feature_option_value_c(const char *package_id, const char *feature_id, const char *option_id,
                                            char *buf, uint32_t capacity) {
  Runtime &rt = state();
  if (!package_id || !feature_id || !option_id || !buf || capacity == 0 || !rt.initialized) return 0;
  const Package *p = selected_package(rt, package_id);
  if (!p) return 0;
  const Feature *f = find_feature(*p, feature_id);
  const Option *o = f ? find_option(*p, feature_id, option_id) : nullptr;
  if (!o) return 0;
  // Values longer than capacity-1 are cut, and the call still answers 1.
  copy_cut(buf, capacity, option_value(rt, *p, *f, *o));
  return 1;
}

int snes_mod_runtime_resource_path_c(const char *package_id, const char *feature_id, const char *resource_id,
                                     char *buf, size_t size) {
  // Cleared first so every failure leaves an empty string when the buffer is usable.
  if (buf && size) buf[0] = 0;
  Runtime &rt = state();
  if (!package_id || !feature_id || !resource_id || !buf || size == 0 || !rt.initialized) return 0;
  const Package *p = selected_package(rt, package_id);
  if (!p || !find_feature(*p, feature_id)) return 0;
  const Resource *r = find_resource(*p, feature_id, resource_id);
  if (!r) return 0;
  std::string path = resource_path(rt, *p, *r);
  // A path that doesn't fit fails instead of being cut; for example, a 10-character path needs
  // size 11.
  if (path.empty() || path.size() >= size) return 0;
  memcpy(buf, path.c_str(), path.size() + 1);
  return 1;
}

int snes_mod_runtime_package_root_c(const char *package_id, const char *version, char *buf, uint32_t size) {
  if (buf && size) buf[0] = 0;
  Runtime &rt = state();
  if (!buf || size == 0 || !package_id || !rt.initialized) return 0;
  const Package *p = nullptr;
  // A non-empty version must exist exactly; otherwise the selected version is used.
  if (version && *version) {
    auto it = rt.catalog.find(package_id);
    if (it == rt.catalog.end()) return 0;
    auto v = it->second.find(version);
    if (v == it->second.end()) return 0;
    p = &v->second;
  } else {
    p = selected_package(rt, package_id);
  }
  if (!p) return 0;
  std::string dir = p->directory.string();
  // Like the resource path, a directory that doesn't fit with its terminator answers 0.
  if (dir.size() >= size) return 0;
  memcpy(buf, dir.c_str(), dir.size() + 1);
  return 1;
}
