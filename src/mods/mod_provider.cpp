// The launcher's provider table over the mod runtime: listing packages,
// versions and features, switching them, selecting and removing versions,
// committing, findings, and the options and resources of a feature. Every
// function works on the one Runtime and ignores its user_data.
#include "mods/mod_provider.h"

#include <cstring>
#include <system_error>

#include "mods/mod_archive.h"
#include "mods/mod_package_share.h"
#include "mods/mod_runtime.h"
#include "runtime/cpu/tier2_capture.h"

namespace fs = std::filesystem;

namespace Corvane {

namespace {

template <size_t N>
void put(char (&dst)[N], const std::string &src) {
  size_t n = src.size() < N - 1 ? src.size() : N - 1;
  memcpy(dst, src.data(), n);
  dst[n] = 0;
}

void refresh_and_clear(Runtime &rt) {
  refresh_validation(rt);
  rt.last_error.clear();
}

int fail_with(Runtime &rt, const char *message) {
  rt.last_error = message;
  return 0;
}

std::vector<const Package *> selected_packages(const Runtime &rt) {
  std::vector<const Package *> out;
  for (const auto &entry : rt.catalog)
    if (const Package *p = selected_package(rt, entry.first)) out.push_back(p);
  return out;
}

std::vector<const Package *> visible_packages(const Runtime &rt) {
  std::vector<const Package *> out = selected_packages(rt);
  if (tier2_capture_exposed() || tier2_capture_enabled()) return out;
  std::vector<const Package *> visible;
  for (const Package *p : out)
    if (!p->builtin) visible.push_back(p);
  return visible;
}

std::vector<std::pair<const Package *, const Feature *>> selected_features(const Runtime &rt) {
  std::vector<std::pair<const Package *, const Feature *>> out;
  for (const Package *p : selected_packages(rt))
    for (const Feature &f : p->features) out.push_back({p, &f});
  return out;
}

int options_of(const Package &p, const std::string &feature_id) {
  int n = 0;
  for (const Option &o : p.options) n += o.feature == feature_id;
  return n;
}

// The version in use and one of its features; null when either is missing.
const Package *package_in_use(const Runtime &rt, const char *package_id) {
  // A null id answers null here rather than building a std::string from it inside
  // selected_package.
  return package_id ? selected_package(rt, package_id) : nullptr;
}

// Sets explicit_set so feature_state stops falling back to the feature's default_enabled.
// feature_selection creates the entry if it is missing and pins the package's version when none is
// stored.
void explicit_choice(Runtime &rt, const Package &p, const Feature &f, bool on) {
  FeatureSelection &fs = feature_selection(rt, p, f.id);
  fs.enabled = on;
  fs.explicit_set = true;
}

// A feature just switched on turns off every other enabled feature that
// claims one of its plugins.
void deselect_plugin_rivals(Runtime &rt, const Package &p, const Feature &f) {
  // Walks every selected package, p included, so another feature of the same package that shares a
  // plugin is switched off too. Only the exact feature f is skipped.
  for (const Package *q : selected_packages(rt)) {
    for (const Feature &r : q->features) {
      if (q->id == p.id && r.id == f.id) continue;
      // rival becomes true as soon as any plugin claimed by r also appears in f's plugins; the
      // break stops the outer walk after the first match.
      bool rival = false;
      for (const std::string &claim : r.plugins) {
        for (const std::string &mine : f.plugins) rival |= claim == mine;
        if (rival) break;
      }
      // Only rivals that are currently on are touched, so a disabled rival keeps whatever
      // explicit_set flag it had.
      if (!rival || !feature_state(rt, *q, r)) continue;
      explicit_choice(rt, *q, r, false);
      // The builtin feature's state comes from the capture module, so turning it off must reach
      // that module as well as the selection.
      if (q->builtin) tier2_capture_set_selection(0);
    }
  }
}

// True when any feature of this version is on. feature_state may write the default into the
// selection while checking.
bool is_enabled_anywhere(Runtime &rt, const Package &p) {
  for (const Feature &f : p.features)
    if (feature_state(rt, p, f)) return true;
  return false;
}

// --- table functions ---

int provider_package_count(void *) { return (int)visible_packages(state()).size(); }

// index runs over visible_packages, the same list provider_package_count counts. A null out or an
// index outside that list answers 0 without setting an error.
int provider_package_get(void *, int index, RecompLauncherCModPackage *out) {
  Runtime &rt = state();
  std::vector<const Package *> list = visible_packages(rt);
  if (!out || index < 0 || (size_t)index >= list.size()) return 0;
  const Package &p = *list[index];
  // Zeroing first makes every flag and count start at 0 and every field not written below an empty
  // string.
  memset(out, 0, sizeof(*out));
  put(out->id, p.id);
  put(out->version, p.version);
  put(out->name, p.name);
  put(out->author, p.author);
  put(out->description, p.description);
  put(out->license, p.license);
  // The builtin package is never removable; every other package is.
  out->removable = p.builtin ? 0 : 1;
  // The package counts as enabled when any feature is on. option_count adds only options tied to
  // one of its own features.
  for (const Feature &f : p.features) {
    if (feature_state(rt, p, f)) out->enabled = 1;
    out->option_count += options_of(p, f.id);
  }
  // Any diagnostic naming the package counts, whatever feature it names.
  for (const Diagnostic &d : rt.validation.diagnostics)
    if (d.package_id == p.id) out->needs_attention = 1;
  // Needs attention outranks enabled, which outranks installed. For example, an enabled package
  // with a missing required resource shows "Needs attention".
  put(out->status, out->needs_attention ? "Needs attention" : out->enabled ? "Enabled" : "Installed");
  return 1;
}

// Both answer 0 on every call, so package-level options and choices are never listed; the
// feature-level functions below carry them.
int provider_option_get(void *, const char *, int, RecompLauncherCModOption *) { return 0; }
int provider_choice_get(void *, const char *, const char *, int, RecompLauncherCModChoice *) { return 0; }

// Counts every installed version of the id, selected or not; a null or unknown id gives 0.
int provider_version_count(void *, const char *package_id) {
  if (!package_id) return 0;
  const Runtime &rt = state();
  auto it = rt.catalog.find(package_id);
  return it == rt.catalog.end() ? 0 : (int)it->second.size();
}

// index walks the id's versions in catalogue order via std::advance, the same order whose last
// entry selected_package falls back to.
int provider_version_get(void *, const char *package_id, int index, RecompLauncherCModVersion *out) {
  Runtime &rt = state();
  if (!package_id || !out || index < 0) return 0;
  auto it = rt.catalog.find(package_id);
  if (it == rt.catalog.end() || (size_t)index >= it->second.size()) return 0;
  auto v = it->second.begin();
  std::advance(v, index);
  const Package &version = v->second;
  memset(out, 0, sizeof(*out));
  put(out->version, version.version);
  // Compares addresses, so only the exact catalogue entry chosen by selected_package is marked
  // selected.
  if (selected_package(rt, package_id) == &version) {
    out->selected = 1;
    // The selected version is removable only while none of its features is on, matching the
    // refusal in provider_remove.
    out->removable = is_enabled_anywhere(rt, version) ? 0 : 1;
  } else {
    out->removable = 1;
  }
  return 1;
}

// Installs the archive, rescans so the new entry exists, then selects the installed version. Any
// failure leaves its message in last_error.
int provider_install(void *, const char *archive_path) {
  Runtime &rt = state();
  if (!archive_path) return 0;
  std::string id, version, message;
  if (!install_archive(rt, archive_path, &id, &version, &message, false)) return fail_with(rt, message.c_str());
  if (!scan(rt, &message)) return fail_with(rt, message.c_str());
  // The version is set only after the scan, so it names a catalogue entry. Feature choices already
  // stored under this id are kept and apply to the new version.
  rt.selections[id].version = version;
  refresh_and_clear(rt);
  return 1;
}

int provider_remove(void *, const char *package_id, const char *version) {
  Runtime &rt = state();
  if (!package_id || !version) return 0;
  // Caller text becomes a path that is deleted recursively: only an installed
  // catalogue entry's own folder is ever removed.
  if (!valid_id(package_id)) return 0;
  // package_id, version and target all have to name an existing catalogue entry before any path is
  // built from them.
  auto it = rt.catalog.find(package_id);
  if (it == rt.catalog.end()) return 0;
  auto v = it->second.find(version);
  if (v == it->second.end()) return 0;
  const Package &target = v->second;
  if (target.builtin) return 0;
  const Package *in_use = selected_package(rt, package_id);
  // Only the selected version is refused while a feature is on. An unselected version is removed
  // without this check.
  if (in_use == &target && is_enabled_anywhere(rt, target))
    return fail_with(rt, "Disable this package's features before removing it.");
  const fs::path dir = target.directory;
  std::error_code ec;
  // A missing or non-folder directory fails before remove_all runs, so nothing else is deleted.
  if (dir.empty() || !fs::is_directory(dir, ec)) return fail_with(rt, "Cannot remove package version.");
  std::uintmax_t removed = fs::remove_all(dir, ec);
  // With an error_code, remove_all answers uintmax_t(-1) on failure. Zero means nothing was
  // deleted; both count as failure.
  if (ec || removed == 0 || removed == static_cast<std::uintmax_t>(-1))
    return fail_with(rt, "Cannot remove package version.");
  // target and in_use point into the catalogue, which scan clears, so neither may be used after
  // this point.
  forget_package_caches(rt, package_id, version);
  std::string message;
  // If the rescan fails, the folder is already gone and only the scan's message is reported.
  if (!scan(rt, &message)) return fail_with(rt, message.c_str());
  refresh_and_clear(rt);
  return 1;
}

// Switches every feature of the selected version explicitly. With on, each feature then turns off
// its rivals, so the last of several features sharing a plugin wins. For example, if A and B both
// claim plugin x, A goes on, then B, which switches A off again.
int provider_enable(void *, const char *package_id, int on) {
  Runtime &rt = state();
  const Package *p = package_in_use(rt, package_id);
  if (!p) return 0;
  for (const Feature &f : p->features) {
    explicit_choice(rt, *p, f, on != 0);
    if (on) deselect_plugin_rivals(rt, *p, f);
  }
  refresh_and_clear(rt);
  return 1;
}

// Both the id and the version must exist. Feature choices are keyed by feature id and carry over
// to the newly selected version.
int provider_select(void *, const char *package_id, const char *version) {
  Runtime &rt = state();
  if (!package_id || !version) return 0;
  auto it = rt.catalog.find(package_id);
  if (it == rt.catalog.end() || it->second.find(version) == it->second.end())
    return fail_with(rt, "Unknown package version.");
  rt.selections[package_id].version = version;
  refresh_and_clear(rt);
  return 1;
}

int provider_set_option(void *, const char *, const char *, const char *) {
  // Every call fails, leaving a message that points the user to feature options.
  return fail_with(state(), "Package-level options are not used; edit the feature.");
}

int provider_commit(void *, const char *rom_path) {
  // A null ROM path becomes empty, which mod_runtime_commit treats as "skip the ROM digest check".
  // That function also succeeds without doing anything while the runtime is uninitialised.
  if (!mod_runtime_commit(rom_path ? rom_path : "", nullptr)) return 0;
  state().last_error.clear();
  return 1;
}

// The pointer stays valid only until the next call that changes last_error.
const char *provider_error(void *) { return state().last_error.c_str(); }

// Builtin features are counted even when hidden, so indices line up with provider_feature_get.
int provider_feature_count(void *) { return (int)selected_features(state()).size(); }

int provider_feature_get(void *, int index, RecompLauncherCModFeature *out) {
  Runtime &rt = state();
  auto list = selected_features(rt);
  // The list is rebuilt on every call. index is only meaningful while selections and the catalogue
  // stay unchanged since the count was taken.
  if (!out || index < 0 || (size_t)index >= list.size()) return 0;
  const Package &p = *list[index].first;
  const Feature &f = *list[index].second;
  memset(out, 0, sizeof(*out));
  put(out->id, f.id);
  put(out->package_id, p.id);
  put(out->version, p.version);
  put(out->package_name, p.name);
  put(out->author, p.author);
  put(out->name, f.name);
  put(out->description, f.description);
  put(out->group, f.group);
  out->enabled = feature_state(rt, p, f) ? 1 : 0;
  // The builtin feature stays in the list but is marked hidden unless capture is exposed.
  if (p.builtin) out->hidden = tier2_capture_exposed() ? 0 : 1;
  out->option_count = options_of(p, f.id);
  // Only diagnostics whose primary package and feature are this pair count. validate writes a
  // conflict under both features, so both sides flag.
  for (const Diagnostic &d : rt.validation.diagnostics)
    if (d.package_id == p.id && d.feature_id == f.id) out->needs_attention = 1;
  // Builtin status reads, for example, "Capturing (" + source + ")" with the capture module's
  // setting source text.
  if (p.builtin)
    put(out->status, std::string(out->enabled ? "Capturing" : "Disabled") + " (" + tier2_capture_setting_source() + ")");
  else
    put(out->status, out->needs_attention ? "Needs attention" : out->enabled ? "Enabled" : "Disabled");
  return 1;
}

// An unknown package or feature answers 0 without setting an error.
int provider_feature_enable(void *, const char *package_id, const char *feature_id, int on) {
  Runtime &rt = state();
  const Package *p = package_in_use(rt, package_id);
  const Feature *f = p && feature_id ? find_feature(*p, feature_id) : nullptr;
  if (!f) return 0;
  explicit_choice(rt, *p, *f, on != 0);
  // The builtin feature also tells the capture module directly, since feature_state reads its
  // state back from there.
  if (p->builtin) tier2_capture_set_selection(on ? 1 : 0);
  if (on) deselect_plugin_rivals(rt, *p, *f);
  refresh_and_clear(rt);
  return 1;
}

// Counts diagnostics for the exact package and feature pair; this is the index range
// provider_diagnostic_get accepts.
int provider_diagnostic_count(void *, const char *package_id, const char *feature_id) {
  if (!package_id || !feature_id) return 0;
  int n = 0;
  for (const Diagnostic &d : state().validation.diagnostics)
    n += d.package_id == package_id && d.feature_id == feature_id;
  return n;
}

int provider_diagnostic_get(void *, const char *package_id, const char *feature_id, int index,
                            RecompLauncherCModDiagnostic *out) {
  if (!package_id || !feature_id || !out || index < 0) return 0;
  for (const Diagnostic &d : state().validation.diagnostics) {
    if (d.package_id != package_id || d.feature_id != feature_id) continue;
    // index counts down only on matching diagnostics. For example, index 1 skips the first match
    // (1 becomes 0) and returns the second.
    if (index-- > 0) continue;
    memset(out, 0, sizeof(*out));
    // Every diagnostic is reported with severity 2.
    out->severity = 2;
    put(out->scope, d.scope);
    put(out->message, d.message);
    put(out->related_package_id, d.related_package_id);
    put(out->related_feature_id, d.related_feature_id);
    return 1;
  }
  return 0;
}

// --- feature options and resources ---

const Option *nth_option(const Package &p, const std::string &feature_id, int index) {
  // index counts down only on options of this feature, so index 0 is the first matching option in
  // package order.
  for (const Option &o : p.options)
    if (o.feature == feature_id && index-- == 0) return &o;
  return nullptr;
}

const Resource *nth_resource(const Package &p, const std::string &feature_id, int index) {
  // Same walk as nth_option, over the package's resources.
  for (const Resource &r : p.resources)
    if (r.feature == feature_id && index-- == 0) return &r;
  return nullptr;
}

int provider_feature_option_get(void *, const char *package_id, const char *feature_id, int index,
                                RecompLauncherCModOption *out) {
  Runtime &rt = state();
  // The option must belong to a feature that exists in the selected version; otherwise the call
  // answers 0.
  if (!package_id || !feature_id || !out || index < 0) return 0;
  const Package *p = selected_package(rt, package_id);
  const Feature *f = p ? find_feature(*p, feature_id) : nullptr;
  const Option *o = f ? nth_option(*p, feature_id, index) : nullptr;
  if (!o) return 0;
  memset(out, 0, sizeof(*out));
  put(out->id, o->id);
  put(out->label, o->label);
  put(out->description, o->description);
  put(out->group, o->group);
  // The stored value when one exists, otherwise the option's default_value.
  put(out->value, option_value(rt, *p, *f, *o));
  put(out->default_value, o->default_value);
  // Boolean maps to 0, Choice to 1, and every other type to 2.
  out->kind = o->type == OptionType::Boolean ? 0 : o->type == OptionType::Choice ? 1 : 2;
  out->minimum = o->min;
  out->maximum = o->max;
  out->step = o->step;
  // choice_count bounds the index that provider_feature_choice_get accepts.
  out->choice_count = (int32_t)o->choices.size();
  return 1;
}

int provider_feature_choice_get(void *, const char *package_id, const char *feature_id, const char *option_id,
                                int index, RecompLauncherCModChoice *out) {
  Runtime &rt = state();
  if (!package_id || !feature_id || !option_id || !out || index < 0) return 0;
  const Package *p = selected_package(rt, package_id);
  // Only the option is looked up by feature id; the feature itself is not checked here.
  const Option *o = p ? find_option(*p, feature_id, option_id) : nullptr;
  if (!o || (size_t)index >= o->choices.size()) return 0;
  memset(out, 0, sizeof(*out));
  put(out->value, o->choices[index].value);
  put(out->label, o->choices[index].label);
  return 1;
}

int provider_feature_set_option(void *, const char *package_id, const char *feature_id, const char *option_id,
                                const char *value) {
  Runtime &rt = state();
  if (!package_id || !feature_id || !option_id || !value) return 0;
  const Package *p = selected_package(rt, package_id);
  const Feature *f = p ? find_feature(*p, feature_id) : nullptr;
  const Option *o = f ? find_option(*p, feature_id, option_id) : nullptr;
  if (!o) return 0;
  std::string sentence;
  // A rejected value keeps the previous one and leaves the validator's sentence in last_error.
  if (!validate_option_value(*o, value, &sentence)) return fail_with(rt, sentence.c_str());
  // Stored as text under the feature's selection, which also pins the package version if none was
  // stored.
  feature_selection(rt, *p, feature_id).values[option_id] = value;
  refresh_and_clear(rt);
  return 1;
}

int provider_feature_resource_count(void *, const char *package_id, const char *feature_id) {
  Runtime &rt = state();
  if (!package_id || !feature_id) return 0;
  const Package *p = selected_package(rt, package_id);
  if (!p || !find_feature(*p, feature_id)) return 0;
  int n = 0;
  // Counts in the same order nth_resource walks, so indices 0 to n-1 are valid for
  // provider_feature_resource_get.
  for (const Resource &r : p->resources) n += r.feature == feature_id;
  return n;
}

int provider_feature_resource_get(void *, const char *package_id, const char *feature_id, int index,
                                  RecompLauncherCModResource *out) {
  Runtime &rt = state();
  if (!package_id || !feature_id || !out || index < 0) return 0;
  const Package *p = selected_package(rt, package_id);
  const Resource *r = p && find_feature(*p, feature_id) ? nth_resource(*p, feature_id, index) : nullptr;
  if (!r) return 0;
  // The path is resolved through any shared key. Validation may hash the file, with the digest
  // reused while its size and mtime stay the same.
  std::string path = resource_path(rt, *p, *r), status;
  bool valid = validate_resource_file(*r, path, &status);
  memset(out, 0, sizeof(*out));
  put(out->id, r->id);
  put(out->label, r->label);
  put(out->description, r->description);
  put(out->format, r->format);
  put(out->file_patterns, r->file_patterns);
  put(out->file_description, r->file_description);
  out->required = r->required ? 1 : 0;
  put(out->path, path);
  put(out->status, status);
  out->valid = valid ? 1 : 0;
  return 1;
}

int provider_feature_resource_set_path(void *, const char *package_id, const char *feature_id,
                                       const char *resource_id, const char *path) {
  Runtime &rt = state();
  if (!package_id || !feature_id || !resource_id || !path) return 0;
  const Package *p = selected_package(rt, package_id);
  const Resource *r = p && find_feature(*p, feature_id) ? find_resource(*p, feature_id, resource_id) : nullptr;
  if (!r) return 0;
  // A shared key stores one path used by every resource with that key, even an empty one.
  // Otherwise the path is kept per feature.
  if (!r->shared_key.empty()) rt.shared_resources[r->shared_key] = path;
  else feature_selection(rt, *p, feature_id).resource_paths[resource_id] = path;
  refresh_and_clear(rt);
  return 1;
}

// The entries are positional, so each function must sit in the slot the RecompLauncherCModProvider
// declaration gives it. Moving one changes which callback the launcher reaches.
constexpr RecompLauncherCModProvider provider = {
    nullptr,
    provider_package_count,
    provider_package_get,
    provider_option_get,
    provider_choice_get,
    provider_version_count,
    provider_version_get,
    provider_install,
    provider_remove,
    provider_enable,
    provider_select,
    provider_set_option,
    provider_commit,
    provider_error,
    provider_feature_count,
    provider_feature_get,
    provider_feature_option_get,
    provider_feature_choice_get,
    provider_feature_enable,
    provider_feature_set_option,
    provider_diagnostic_count,
    provider_diagnostic_get,
    ".snesmod",
    "Corvane mod package (.snesmod)",
    nullptr,
    provider_feature_resource_count,
    provider_feature_resource_get,
    provider_feature_resource_set_path,
    nullptr,
    nullptr,
    0,
    0,
    nullptr,
    nullptr,
};

}  // namespace

// Hands out the table even before initialisation. Its functions then work on an empty Runtime.
const RecompLauncherCModProvider *mod_runtime_launcher_provider() { return &provider; }

}  // namespace Corvane

const RecompLauncherCModProvider *snes_mod_runtime_launcher_provider_c(void) {
  // Answers null until mod_runtime_initialize has succeeded, so the launcher sees no provider for
  // a failed or missing catalogue.
  return Corvane::state().initialized ? &Corvane::provider : nullptr;
}
