// The mod runtime of the one game: the catalogue of installed packages read
// from their manifests (plus the built-in coverage package), the player's
// selection kept in "state.toml", validation of that selection, the commit of
// a plan for a cartridge, and the lookups the host, the runtime layer and the
// launcher's provider table answer from. One `Runtime` per process, reached
// through state(); everything runs on one thread at a time and takes no lock.
//
// Every map orders its keys byte-wise, so every walk is deterministic and two
// machines agree on it (1.9.0 sorts above 1.10.0 on purpose).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mods/mod_runtime_api.h"

namespace Corvane {

struct Target {
  std::string game_id;
  std::string rom_sha256;
};

struct Feature {
  std::string id;
  std::string name;
  std::string description;
  std::string group = "General";
  bool default_enabled = false;
  bool presentation_only = false;
  std::vector<std::string> plugins;
};

struct Choice {
  std::string value;
  std::string label;
};

enum class OptionType : int { Boolean = 0, Choice = 1, Integer = 2 };

struct Option {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string group;
  OptionType type = OptionType::Boolean;
  std::string default_value = "false";
  int64_t min = 0;
  int64_t max = 1;
  int64_t step = 1;
  std::vector<Choice> choices;
};

struct Resource {
  std::string feature;
  std::string id;
  std::string label;
  std::string description;
  std::string format;
  std::string identity;
  std::string normalized_sha1;
  std::string normalized_sha256;
  std::string shared_key;
  std::string file_patterns;
  std::string file_description;
  int64_t size = 0;  // 0 = any size
  bool required = true;
  std::string sha256;
};

struct BootPoke {
  uint32_t address = 0;
  uint8_t value = 0;
};

struct VariantRow {
  std::string feature;
  std::string id;
  std::string display_name;
  std::string module;
  std::string save_namespace;
  std::string selector_group;
  int64_t selector_order = 0;
  bool has_selector_wram = false;
  uint32_t selector_wram_address = 0;
  uint8_t selector_wram_value = 0;
  std::string source_rom;
  std::string patch;
  std::vector<BootPoke> boot_pokes;
  uint32_t boot_entry = 0;
};

struct PatchRow {
  std::string feature;
  std::string id;
  std::string file;
  std::string target_sha256;
};

struct Package {
  bool builtin = false;
  int32_t format_version = 0;
  std::string id;
  std::string version;
  std::string name;
  std::string author;
  std::string description;
  std::string license;
  std::filesystem::path directory;
  std::vector<Target> targets;
  std::vector<Feature> features;
  std::vector<Option> options;
  std::vector<Resource> resources;
  std::vector<VariantRow> variants;
  std::vector<PatchRow> patches;
};

struct FeatureSelection {
  bool enabled = false;
  bool explicit_set = false;
  std::map<std::string, std::string> values;
  std::map<std::string, std::string> resource_paths;
};

struct PackageSelection {
  std::string version;
  std::map<std::string, FeatureSelection> features;
};

struct Diagnostic {
  std::string package_id;
  std::string feature_id;
  std::string related_package_id;
  std::string related_feature_id;
  std::string scope;
  std::string message;
};

struct ResolvedPlugin {
  std::string id;
  std::string package_id;
  std::string feature_id;
  SnesModVoidCallback activate = nullptr;
};

struct Validation {
  bool ok = true;
  std::vector<Diagnostic> diagnostics;
  std::vector<ResolvedPlugin> plugins;
};

using Catalog = std::map<std::string, std::map<std::string, Package>>;

struct Runtime {
  std::filesystem::path root;
  std::string target_id;
  std::string target_sha256;
  Catalog catalog;
  std::map<std::string, PackageSelection> selections;
  std::map<std::string, PackageSelection> temporary_backup;
  bool temporary = false;
  std::map<std::string, std::string> shared_resources;
  Validation validation;
  Validation committed;
  std::string last_error;
  bool initialized = false;
  std::string cosmetic_allow;
  std::map<std::string, std::string> digest_cache;
  std::map<std::string, bool> admission_cache;
};

constexpr const char *kBuiltinPackageId = "corvane.diagnostics.coverage";

Runtime &state();

// --- manifest reading (shared low-level routines) ---
std::string trim(const std::string &text);
std::string strip_comment(const std::string &line);
bool parse_string(const std::string &value, std::string *out);
bool parse_int(const std::string &value, int64_t *out);
bool parse_bool(const std::string &value, bool *out);
bool parse_hex_u32(const std::string &value, uint32_t *out);
bool parse_wram_predicate(const std::string &value, uint32_t *address, uint8_t *byte);
bool parse_boot_pokes(const std::string &value, std::vector<BootPoke> *out);
bool valid_id(const std::string &id);
bool valid_sha256(const std::string &text);
bool valid_sha1(const std::string &text);
// A version becomes a folder name: one safe path component.
bool valid_version(const std::string &text);
bool resource_is_directory(const Resource &resource);
bool validate_option_value(const Option &option, const std::string &value, std::string *error);
// Manifests are a few kilobytes; the limit only keeps a stray huge file from
// being read whole.
constexpr size_t kManifestMaxBytes = 16u << 20;
bool read_manifest(const std::filesystem::path &path, Package *package, std::string *error);

// --- selection file ---
std::string quote_toml(const std::string &text);
bool save_state(Runtime &rt);
// Fills selections and shared_resources from the file's text (emptied first).
void read_state_text(Runtime &rt, const std::string &text);
// The whole-file reader of archives, state files and cartridges: regular
// files of at most kReadFileMaxBytes only.
constexpr size_t kReadFileMaxBytes = 268435456;  // 256 MiB
bool read_file(const std::filesystem::path &path, std::vector<uint8_t> *out, std::string *error);

// --- catalogue, feature state, validation ---
bool mod_runtime_initialize(const std::filesystem::path &root, const std::string &target_id,
                            const std::string &target_sha256, std::string *error);
bool scan(Runtime &rt, std::string *error);
const Package *selected_package(const Runtime &rt, const std::string &id);
// The feature-state rule (pins the version, records the manifest default,
// and for the built-in package defers to the coverage capture).
bool feature_state(Runtime &rt, const Package &package, const Feature &feature);
FeatureSelection &feature_selection(Runtime &rt, const Package &package, const std::string &feature_id);
Validation validate(Runtime &rt);
void refresh_validation(Runtime &rt);

const Feature *find_feature(const Package &package, const std::string &feature_id);
const Option *find_option(const Package &package, const std::string &feature_id, const std::string &option_id);
const Resource *find_resource(const Package &package, const std::string &feature_id,
                              const std::string &resource_id);
std::string option_value(Runtime &rt, const Package &package, const Feature &feature, const Option &option);

// --- resources ---
std::string resource_path(Runtime &rt, const Package &package, const Resource &resource);
bool validate_resource_file(const Resource &resource, const std::string &path, std::string *status);
// How many times validate_resource_file hashed a file (tests of the memo).
uint64_t resource_hash_count();

// --- commit ---
bool sha256_file(const std::filesystem::path &path, std::string *digest, std::string *error);
bool mod_runtime_commit(const std::string &rom_path, std::string *error);
void publish_variants(Runtime &rt);

// --- plugins ---
struct RegisteredPlugin {
  SnesModVoidCallback activate = nullptr;
  bool presentation_only = false;
};
const std::map<std::string, RegisteredPlugin> &registered_plugins();
void mod_runtime_activate_plugins();

}  // namespace Corvane
