// Mod-set agreement between machines: which enabled features count, the
// texts describing a set, the cosmetic exemption, the plan and installed
// rows, the check and adoption of a host's set and the temporary selection.
//
// [SECTION] cosmetic exemption
// [SECTION] walking the enabled features
// [SECTION] texts
// [SECTION] rows
// [SECTION] check and adoption
// [SECTION] temporary selection
#include "mods/snes_mod_agreement.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>

#include "mods/mod_package_share.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "runtime/rtl/text_helpers.h"

namespace fs = std::filesystem;

namespace Corvane {

namespace {

// Drops leading and trailing whitespace; isspace gets each byte as unsigned char. For example "
// a@1 " becomes "a@1", and an all-space item becomes empty.
std::string trim_space(const std::string &text) {
  size_t b = 0, e = text.size();
  while (b < e && isspace((unsigned char)text[b])) b++;
  while (e > b && isspace((unsigned char)text[e - 1])) e--;
  return text.substr(b, e - b);
}

// Copies at most size-1 bytes and always terminates them, but returns the full length, so a caller
// can detect truncation or pass a null buffer to learn the needed size. For example, "abcdef" into
// size 4 gives "abc" and returns 6.
uint32_t put_text(char *buf, uint32_t size, const std::string &text) {
  if (buf && size) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buf, text.data(), n);
    buf[n] = 0;
  }
  return (uint32_t)text.size();
}

// The length test comes first, so strings of different lengths are never handed to the
// case-insensitive helper.
bool equal_ignoring_case(const std::string &a, const std::string &b) {
  return a.size() == b.size() && StringEqualsNoCase(a.c_str(), b.c_str());
}

// [SECTION] cosmetic exemption

bool cosmetic_allowed(Runtime &rt, const Package &p) {
  // The allowlist is ';'-separated "id@version" items, each with an optional "#digest". For list
  // "a@1;b@2#ABC" and package b version 2, the key "b@2" matches the second item. The package's
  // digest is then compared with "ABC", ignoring case. An empty list, or a package without id or
  // version, never qualifies.
  if (rt.cosmetic_allow.empty() || p.id.empty() || p.version.empty()) return false;
  const std::string key = p.id + "@" + p.version;
  size_t pos = 0;
  const std::string &list = rt.cosmetic_allow;
  // Using <= lets the final item be read. After the last item, end is list.size(), pos becomes
  // size+1 and the loop stops.
  while (pos <= list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string::npos) end = list.size();
    const std::string item = trim_space(list.substr(pos, end - pos));
    pos = end + 1;
    if (item.empty()) continue;
    const size_t hash = item.find('#');
    const std::string item_key = trim_space(item.substr(0, hash));
    const std::string digest = hash == std::string::npos ? std::string() : trim_space(item.substr(hash + 1));
    if (item_key != key) continue;
    // An item without a digest approves the id and version alone.
    if (digest.empty()) return true;
    std::string actual;
    // If the digest cannot be computed, the result is false at once, even if a later item also
    // names this key.
    if (!package_digest(rt, p.id, p.version, &actual)) return false;
    if (equal_ignoring_case(actual, digest)) return true;
  }
  return false;
}

// A package that ships anything but manifests could carry game data behind a
// presentation claim, so only manifest-only packages may claim it.
bool manifests_only(const fs::path &dir) {
  std::error_code ec;
  // Linked folders are followed, so files reached through them also disqualify the package.
  fs::recursive_directory_iterator it(dir, fs::directory_options::follow_directory_symlink, ec);
  if (ec) return true;  // nothing to open (the built-in package) ships nothing
  for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code tec;
    // Any regular file other than one named manifest.toml, at any depth, ends the check.
    if (it->is_regular_file(tec) && it->path().filename() != "manifest.toml") return false;
  }
  return !ec;
}

// A claim holds only when the feature is marked presentation_only, and each plugin it lists is
// registered with an activate hook and is classified presentation by this build, and the package
// folder holds nothing but manifests. A feature listing no plugins passes the plugin test.
bool claim_admissible(Runtime &rt, const Package &p, const Feature &f) {
  if (!f.presentation_only) return false;
  const auto &registry = registered_plugins();
  for (const std::string &plugin : f.plugins) {
    auto it = registry.find(plugin);
    if (it == registry.end() || !it->second.activate || !it->second.presentation_only) {
      fprintf(stderr,
              "mods: %s/%s claims presentation_only, but this build does not classify plugin '%s' as presentation "
              "-- the claim is refused and the feature is treated as simulation-affecting\n",
              p.id.c_str(), f.id.c_str(), plugin.c_str());
      return false;
    }
  }
  const std::string key = p.id + "@" + p.version;
  auto cached = rt.admission_cache.find(key);
  // The folder walk is cached per "id@version" in rt.admission_cache. A cached refusal still
  // prints its message on every call.
  bool ok = cached != rt.admission_cache.end() ? cached->second
                                                : (rt.admission_cache[key] = manifests_only(p.directory));
  if (!ok) {
    fprintf(stderr, "mods: %s claims presentation_only but ships files beyond its manifest -- the claim is refused\n",
            p.id.c_str());
  }
  return ok;
}

// claim_admissible runs first, so its refusal messages appear even for packages that are not on
// the allowlist.
bool exempt(Runtime &rt, const Package &p, const Feature &f) {
  return claim_admissible(rt, p, f) && cosmetic_allowed(rt, p);
}

// [SECTION] walking the enabled features

// Calls `visit` for every enabled feature of the version in use of each
// selected package, in package-id order and manifest order; `visit` returns
// false to skip the package's remaining features.
void walk_enabled(Runtime &rt, const std::function<bool(const Package &, const Feature &)> &visit) {
  // An uninitialized runtime visits nothing.
  if (!rt.initialized) return;
  // rt.selections is a std::map, so the snapshot holds the ids in sorted order.
  std::vector<std::string> ids;
  for (const auto &entry : rt.selections) ids.push_back(entry.first);
  for (const std::string &id : ids) {
    const Package *p = selected_package(rt, id);
    if (!p) continue;
    for (const Feature &f : p->features) {
      // Features whose state is off are skipped, and they do not count toward the visitor's early
      // stop.
      if (!feature_state(rt, *p, f)) continue;
      if (!visit(*p, f)) break;
    }
  }
}

// Callers pass packages reached through rt.selections, so the lookup finds an existing entry.
std::string selection_version(Runtime &rt, const Package &p) { return rt.selections[p.id].version; }

std::string effective_set_text(Runtime &rt) {
  std::string text;
  walk_enabled(rt, [&](const Package &p, const Feature &f) {
    if (p.builtin || exempt(rt, p, f)) return true;
    text += p.id + "@" + selection_version(rt, p) + "/" + f.id;
    std::map<std::string, std::string> pairs;
    for (const Option &o : p.options)
      if (o.feature == f.id) pairs[o.id] = option_value(rt, p, f, o);
    for (const auto &[name, value] : pairs) text += " " + name + "=" + value;
    text += "\n";
    return true;
  });
  // "(none)" keeps an empty set comparable as text, and parse_host_set skips that line.
  return text.empty() ? "(none)\n" : text;
}

// Lists each package whose first enabled feature is built-in or exempt. Returning false stops that
// package's walk, so a package appears at most once. The digest stays empty when it cannot be
// computed.
std::string exempted_text(Runtime &rt) {
  std::string text;
  walk_enabled(rt, [&](const Package &p, const Feature &f) {
    if (!p.builtin && !exempt(rt, p, f)) return true;
    std::string digest;
    if (!package_digest(rt, p.id, p.version, &digest)) digest.clear();
    text += p.id + "@" + p.version + "#" + digest + "\n";
    return false;
  });
  return text;
}

// Lists features whose presentation claim passes while their package is absent from the allowlist.
std::string unapproved_text(Runtime &rt) {
  std::string text;
  walk_enabled(rt, [&](const Package &p, const Feature &f) {
    if (claim_admissible(rt, p, f) && !cosmetic_allowed(rt, p))
      text += p.id + "@" + selection_version(rt, p) + "/" + f.id + "\n";
    return true;
  });
  return text;
}

// rt.catalog maps id to a map of versions. The result is null unless both the id and that exact
// version are present.
const Package *installed(const Runtime &rt, const std::string &id, const std::string &version) {
  auto it = rt.catalog.find(id);
  if (it == rt.catalog.end()) return nullptr;
  auto v = it->second.find(version);
  return v == it->second.end() ? nullptr : &v->second;
}

// [SECTION] rows

template <size_t N>
bool fits(char (&dst)[N], const std::string &src) {
  // Room for the terminator is required: with N = 8, up to 7 characters fit. On failure dst is
  // left untouched.
  if (src.size() >= N) return false;
  memcpy(dst, src.c_str(), src.size() + 1);
  return true;
}

// The row is built in a zeroed local and copied out only on success. An id or version that does
// not fit rejects the row. An oversized name is blanked. Features are cut to capacity-1 and stay
// terminated because of the memset.
bool fill_row(SnesModPackageRow *row, const Package &p, const std::string &version, const std::string &features) {
  SnesModPackageRow r;
  memset(&r, 0, sizeof(r));
  if (!fits(r.id, p.id) || !fits(r.version, version)) return false;
  if (!fits(r.name, p.name.empty() ? p.id : p.name)) r.name[0] = 0;
  const size_t n = features.size() < sizeof(r.features) - 1 ? features.size() : sizeof(r.features) - 1;
  memcpy(r.features, features.data(), n);
  *row = r;
  return true;
}

// [SECTION] check and adoption

struct HostLine {
  // The id, version and feature come from a line's text before the first space; tokens are the
  // later "name=value" words.
  std::string id, version, feature;
  std::vector<std::string> tokens;
};

// Lines without "@" followed later by "/" carry no feature and are skipped.
std::vector<HostLine> parse_host_set(const std::string &text) {
  std::vector<HostLine> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == "(none)") continue;
    const size_t at = line.find('@');
    if (at == std::string::npos) continue;
    // The slash is searched only after the '@', so a slash before it stays part of the id.
    const size_t slash = line.find('/', at + 1);
    if (slash == std::string::npos) continue;
    HostLine h;
    h.id = line.substr(0, at);
    h.version = line.substr(at + 1, slash - at - 1);
    size_t blank = line.find(' ', slash + 1);
    h.feature = line.substr(slash + 1, blank == std::string::npos ? std::string::npos : blank - slash - 1);
    // Consecutive spaces give empty tokens, which are dropped because they lack '='.
    while (blank != std::string::npos) {
      size_t start = blank + 1;
      blank = line.find(' ', start);
      std::string token = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
      if (token.find('=') != std::string::npos) h.tokens.push_back(token);
    }
    out.push_back(std::move(h));
  }
  return out;
}

// Only byte-for-byte equality with the local set text agrees. Otherwise the first host line that
// cannot be satisfied here names the problem: missing package, missing version, missing feature,
// unknown option or unaccepted value. With none found, a generic "differs" is returned.
int check_set(Runtime &rt, const char *host_set, std::string *message) {
  message->clear();
  if (!host_set) {
    *message = "no set supplied";
    return SNES_MOD_SET_DIFFERS;
  }
  const std::string local = effective_set_text(rt);
  // Local text of 4096 bytes or more is refused before any comparison.
  if (local.size() >= 4096) {
    *message = "local mod set too large to compare";
    return SNES_MOD_SET_TOO_LARGE;
  }
  if (local == host_set) return SNES_MOD_SET_AGREE;
  for (const HostLine &h : parse_host_set(host_set)) {
    // A catalog entry with no versions counts as a missing package.
    if (rt.catalog.find(h.id) == rt.catalog.end() || rt.catalog.at(h.id).empty()) {
      *message = "missing mod: " + h.id;
      return SNES_MOD_SET_MISSING_PACKAGE;
    }
    const Package *p = installed(rt, h.id, h.version);
    if (!p) {
      *message = h.id + " needs version " + h.version;
      return SNES_MOD_SET_MISSING_VERSION;
    }
    if (!find_feature(*p, h.feature)) {
      *message = h.id + " has no feature " + h.feature;
      return SNES_MOD_SET_DIFFERS;
    }
    for (const std::string &token : h.tokens) {
      const size_t eq = token.find('=');
      const std::string name = token.substr(0, eq), value = token.substr(eq + 1);
      const Option *o = find_option(*p, h.feature, name);
      if (!o) {
        *message = h.id + " has no option " + name;
        return SNES_MOD_SET_DIFFERS;
      }
      // The validator's reason is discarded; the message names only the pair.
      std::string why;
      if (!validate_option_value(*o, value, &why)) {
        *message = name + "=" + value + " not available here";
        return SNES_MOD_SET_DIFFERS;
      }
    }
  }
  *message = "your selection differs; match the host's";
  return SNES_MOD_SET_DIFFERS;
}

// Applies the host's lines to the live selections; false with the message
// at the first line that cannot be applied.
bool apply_host_set(Runtime &rt, const std::string &host_set, std::string *message) {
  // First every non-built-in, non-exempt feature of each selected package is switched off,
  // ignoring the provider's result. Then each host line is enabled with its options. The result is
  // saved only if every step succeeds.
  const RecompLauncherCModProvider *provider = mod_runtime_launcher_provider();
  std::vector<std::string> ids;
  for (const auto &entry : rt.selections) ids.push_back(entry.first);
  for (const std::string &id : ids) {
    const Package *p = selected_package(rt, id);
    if (!p || p->builtin) continue;
    for (const Feature &f : p->features)
      if (!exempt(rt, *p, f)) provider->feature_enable(provider->user_data, p->id.c_str(), f.id.c_str(), 0);
  }
  for (const HostLine &h : parse_host_set(host_set)) {
    // The selection's version changes only when that exact version is installed; otherwise the
    // feature is enabled on the current version.
    if (installed(rt, h.id, h.version)) rt.selections[h.id].version = h.version;
    if (!provider->feature_enable(provider->user_data, h.id.c_str(), h.feature.c_str(), 1)) {
      *message = "could not enable " + h.id + "/" + h.feature;
      return false;
    }
    for (const std::string &token : h.tokens) {
      const size_t eq = token.find('=');
      const std::string name = token.substr(0, eq), value = token.substr(eq + 1);
      if (!provider->feature_set_option(provider->user_data, h.id.c_str(), h.feature.c_str(), name.c_str(),
                                        value.c_str())) {
        *message = "could not set " + token;
        return false;
      }
    }
  }
  if (!save_state(rt)) {
    *message = rt.last_error.empty() ? "could not save the adopted settings" : rt.last_error;
    return false;
  }
  return true;
}

}  // namespace

}  // namespace Corvane

using namespace Corvane;

extern "C" {

// A null pointer means an empty list, which exempts nothing. An unchanged list returns before
// logging.
void snes_mod_runtime_set_cosmetic_allow_c(const char *allowlist) {
  Runtime &rt = state();
  const std::string text = allowlist ? allowlist : "";
  if (text == rt.cosmetic_allow) return;
  rt.cosmetic_allow = text;
  fprintf(stderr, "mods: cosmetic allowlist = %s\n", text.empty() ? "(nothing exempt)" : text.c_str());
}

uint32_t snes_mod_runtime_get_cosmetic_allow_c(char *buf, uint32_t size) {
  return put_text(buf, size, state().cosmetic_allow);
}

uint32_t snes_mod_runtime_effective_set_c(char *buf, uint32_t size) {
  return put_text(buf, size, effective_set_text(state()));
}

uint32_t snes_mod_runtime_exempted_packages_c(char *buf, uint32_t size) {
  return put_text(buf, size, exempted_text(state()));
}

uint32_t snes_mod_runtime_unapproved_cosmetics_c(char *buf, uint32_t size) {
  return put_text(buf, size, unapproved_text(state()));
}

// The name buffer is cleared first, so -1 leaves it empty. The name comes from the first entry in
// the version map's key order. The result is 1 when the version is empty or present, and 0 when
// the id exists without that version.
int snes_mod_runtime_have_package_c(const char *package_id, const char *version, char *name, uint32_t name_size) {
  put_text(name, name_size, "");
  if (!package_id) return -1;
  const Runtime &rt = state();
  auto it = rt.catalog.find(package_id);
  if (it == rt.catalog.end() || it->second.empty()) return -1;
  const Package &lowest = it->second.begin()->second;
  put_text(name, name_size, lowest.name.empty() ? lowest.id : lowest.name);
  if (!version || !*version) return 1;
  return it->second.count(version) ? 1 : 0;
}

// Counts every feature of the selected package, enabled or not, that has a required resource
// failing validation. The break makes each feature count once. Ids are joined with commas while
// they fit, and counting continues past the buffer's end. For example, size 8 with features a and
// bb gives "a,bb" and 2.
int snes_mod_runtime_missing_files_c(const char *package_id, char *buf, uint32_t size) {
  put_text(buf, size, "");
  Runtime &rt = state();
  const Package *p = package_id ? selected_package(rt, package_id) : nullptr;
  if (!p) return 0;
  int count = 0;
  size_t used = 0;
  for (const Feature &f : p->features) {
    for (const Resource &r : p->resources) {
      if (r.feature != f.id || !r.required) continue;
      if (validate_resource_file(r, resource_path(rt, *p, r), nullptr)) continue;
      count++;
      const size_t sep = used ? 1 : 0;
      if (buf && size && used + sep + f.id.size() + 1 <= size) {
        if (sep) buf[used] = ',';
        memcpy(buf + used + sep, f.id.c_str(), f.id.size() + 1);
        used += sep + f.id.size();
      }
      break;
    }
  }
  return count;
}

// A row lists the enabled, non-exempt features of one selected package; built-in packages yield
// none. Rows whose id or version does not fit are skipped without using a slot.
int snes_mod_runtime_plan_rows_c(SnesModPackageRow *rows, int max) {
  Runtime &rt = state();
  if (!rows || max < 1 || !rt.initialized) return 0;
  std::vector<std::string> ids;
  for (const auto &entry : rt.selections) ids.push_back(entry.first);
  int written = 0;
  for (const std::string &id : ids) {
    if (written >= max) break;
    const Package *p = selected_package(rt, id);
    if (!p) continue;
    std::string features;
    for (const Feature &f : p->features) {
      if (!feature_state(rt, *p, f) || p->builtin || exempt(rt, *p, f)) continue;
      features += (features.empty() ? "" : ",") + f.id;
    }
    if (features.empty()) continue;
    if (fill_row(&rows[written], *p, rt.selections[id].version, features)) written++;
  }
  return written;
}

// Walks every non-built-in installed version in id order, then version order, with an empty
// feature list, stopping at max.
int snes_mod_runtime_installed_rows_c(SnesModPackageRow *rows, int max) {
  Runtime &rt = state();
  if (!rows || max < 1 || !rt.initialized) return 0;
  int written = 0;
  for (const auto &[id, versions] : rt.catalog) {
    for (const auto &[version, p] : versions) {
      if (written >= max) return written;
      if (p.builtin) continue;
      if (fill_row(&rows[written], p, version, "")) written++;
    }
  }
  return written;
}

int snes_mod_runtime_check_set_c(const char *host_set, char *message, unsigned size) {
  std::string text;
  const int code = check_set(state(), host_set, &text);
  if (message && size) put_text(message, size, text);
  return code;
}

// Adoption is tried only for SNES_MOD_SET_DIFFERS with a host set; missing packages or versions
// and oversized sets return unchanged. On success the code becomes agreement and the message is
// empty.
int snes_mod_runtime_adopt_set_c(const char *host_set, char *message, unsigned size) {
  Runtime &rt = state();
  std::string text;
  int code = check_set(rt, host_set, &text);
  if (text.size() > 95) text.resize(95);  // the comparison speaks through 96 bytes here
  if (code == SNES_MOD_SET_DIFFERS && host_set) {
    // All or nothing: a failure part-way must not leave local features off
    // for the next commit to save, so the selections go back as they were.
    const std::map<std::string, PackageSelection> before = rt.selections;
    text.clear();
    if (apply_host_set(rt, host_set, &text)) {
      code = SNES_MOD_SET_AGREE;
    } else {
      const std::string error = rt.last_error;
      // last_error is saved and put back around refresh_validation, so the failed step's message
      // is what remains.
      rt.selections = before;
      refresh_validation(rt);
      rt.last_error = error;
    }
  }
  if (message && size) put_text(message, size, code == SNES_MOD_SET_AGREE ? "" : text);
  return code;
}

// Only the first begin takes the snapshot; a repeated begin keeps the original backup and still
// returns 1.
int snes_mod_runtime_begin_temporary_c(void) {
  Runtime &rt = state();
  if (!rt.initialized) return 0;
  if (!rt.temporary) {
    rt.temporary_backup = rt.selections;
    rt.temporary = true;
  }
  return 1;
}

// The current resource paths are copied into the backup, which creates entries for features absent
// there, before the backup replaces the selections. Clearing the allowlist leaves no feature
// exempt until it is set again.
void snes_mod_runtime_end_temporary_c(void) {
  Runtime &rt = state();
  if (!rt.temporary) return;
  // Files and folders picked during the match stay; everything else returns.
  for (const auto &[pkg_id, pkg_sel] : rt.selections)
    for (const auto &[feat_id, feat_sel] : pkg_sel.features)
      rt.temporary_backup[pkg_id].features[feat_id].resource_paths = feat_sel.resource_paths;
  rt.selections = rt.temporary_backup;
  rt.temporary_backup.clear();
  rt.temporary = false;
  rt.committed = Validation();
  rt.cosmetic_allow.clear();
  refresh_validation(rt);
}

}  // extern "C"
