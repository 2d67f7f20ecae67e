// "state.toml": the player's mod selection between runs. Written through
// "state.toml.tmp", flushed and renamed over the old file (rename replaces it
// in one step, so there is never a moment without a valid file); read
// leniently, line by line, ignoring what it does not understand.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mods/mod_runtime.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"

namespace Corvane {

namespace {

using Selections = std::map<std::string, PackageSelection>;

// While a temporary selection is in force the player's own choices are
// saved, with the resource files chosen during the temporary one.
Selections selection_to_write(const Runtime &rt) {
  if (!rt.temporary) return rt.selections;
  Selections out = rt.temporary_backup;
  for (const auto &[pkg_id, pkg_sel] : rt.selections)
    for (const auto &[feat_id, feat_sel] : pkg_sel.features)
      out[pkg_id].features[feat_id].resource_paths = feat_sel.resource_paths;
  return out;
}

std::string state_text(const Runtime &rt) {
  const Selections sel = selection_to_write(rt);
  std::string t = "format_version = 1\n";
  for (const auto &[key, path] : rt.shared_resources)
    t += "\n[[shared_resource]]\nid = " + quote_toml(key) + "\npath = " + quote_toml(path) + "\n";
  for (const auto &[pkg_id, pkg_sel] : sel)
    t += "\n[[package]]\nid = " + quote_toml(pkg_id) + "\nversion = " + quote_toml(pkg_sel.version) + "\n";
  for (const auto &[pkg_id, pkg_sel] : sel) {
    for (const auto &[feat_id, f] : pkg_sel.features) {
      t += "\n[[feature]]\npackage_id = " + quote_toml(pkg_id) + "\nid = " + quote_toml(feat_id) +
           "\nenabled = " + (f.enabled ? "true" : "false") + "\n";
      if (!f.values.empty()) {
        t += "\n[feature.values]\n";
        for (const auto &[opt, value] : f.values) t += opt + " = " + quote_toml(value) + "\n";
      }
      for (const auto &[res, path] : f.resource_paths) {
        if (path.empty()) continue;
        t += "\n[[resource]]\npackage_id = " + quote_toml(pkg_id) + "\nfeature_id = " + quote_toml(feat_id) +
             "\nid = " + quote_toml(res) + "\npath = " + quote_toml(path) + "\n";
      }
    }
  }
  return t;
}

bool set_error(Runtime &rt, std::string message) {
  rt.last_error = std::move(message);
  return false;
}

}  // namespace

std::string quote_toml(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  out += '"';
  return out;
}

bool save_state(Runtime &rt) {
  const std::string text = state_text(rt);
  platform_mkdir_p(rt.root.c_str());  // a failure shows as the open below failing
  const std::string tmp = (rt.root / "state.toml.tmp").string();
  const std::string target = (rt.root / "state.toml").string();
  FILE *f = fopen(tmp.c_str(), "wb");
  if (!f) return set_error(rt, "cannot write mod state");
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fflush(f) == 0 && ok;
  ok = platform_flush_file(fileno(f)) && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok) return set_error(rt, "cannot finish writing mod state");
  if (!platform_replace_file(tmp.c_str(), target.c_str()))
    return set_error(rt, std::string("cannot publish mod state: ") + strerror(errno));
  return true;
}

void read_state_text(Runtime &rt, const std::string &text) {
  enum class Sec { None, Package, Feature, Values, Resource, Shared };
  rt.selections.clear();
  rt.shared_resources.clear();
  Sec sec = Sec::None;
  std::string pkg, feat, res;
  bool have_pkg = false, have_feat = false, have_res = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = trim(strip_comment(text.substr(pos, nl - pos)));
    pos = nl + 1;
    if (line.empty()) continue;
    if (line == "[[package]]" || line == "[[feature]]" || line == "[[resource]]") {
      sec = line == "[[package]]" ? Sec::Package : line == "[[feature]]" ? Sec::Feature : Sec::Resource;
      have_pkg = have_feat = have_res = false;
      continue;
    }
    if (line == "[feature.values]") {
      sec = Sec::Values;
      continue;
    }
    if (line == "[[shared_resource]]") {
      sec = Sec::Shared;
      have_res = false;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const std::string raw = trim(line.substr(eq + 1));
    std::string s;
    bool b = false;
    switch (sec) {
      case Sec::None: break;
      case Sec::Package:
        if (key == "id" && parse_string(raw, &s)) {
          pkg = s;
          have_pkg = true;
          rt.selections[pkg];
        } else if (key == "version" && have_pkg && parse_string(raw, &s)) {
          rt.selections[pkg].version = s;
        }
        break;
      case Sec::Feature:
        if (key == "package_id" && parse_string(raw, &s)) {
          pkg = s;
          have_pkg = true;
          rt.selections[pkg];
        } else if (key == "id" && parse_string(raw, &s)) {
          feat = s;
          have_feat = true;
          if (have_pkg) rt.selections[pkg].features[feat];
        } else if (key == "enabled" && have_pkg && have_feat && parse_bool(raw, &b)) {
          FeatureSelection &fs = rt.selections[pkg].features[feat];
          fs.enabled = b;
          fs.explicit_set = true;
        }
        break;
      case Sec::Values:
        if (have_pkg && have_feat && parse_string(raw, &s)) rt.selections[pkg].features[feat].values[key] = s;
        break;
      case Sec::Resource:
        if (key == "package_id" && parse_string(raw, &s)) {
          pkg = s;
          have_pkg = true;
          rt.selections[pkg];
        } else if (key == "feature_id" && parse_string(raw, &s)) {
          feat = s;
          have_feat = true;
          if (have_pkg) rt.selections[pkg].features[feat];
        } else if (key == "id" && parse_string(raw, &s)) {
          res = s;
          have_res = true;
          if (have_pkg && !have_feat) {
            // Older files name no feature: the first feature of the version
            // in use that declares this resource takes it.
            const Package *p = selected_package(rt, pkg);
            const Feature *owner = nullptr;
            if (p)
              for (const Feature &f : p->features)
                if (!owner && find_resource(*p, f.id, res)) owner = &f;
            if (!owner) {
              have_res = false;  // nobody declares it: the block is dropped
              break;
            }
            feat = owner->id;
            have_feat = true;
          }
          if (have_pkg && have_feat) rt.selections[pkg].features[feat].resource_paths[res];
        } else if (key == "path" && have_pkg && have_feat && have_res && parse_string(raw, &s)) {
          rt.selections[pkg].features[feat].resource_paths[res] = s;
        }
        break;
      case Sec::Shared:
        if (key == "id" && parse_string(raw, &s)) {
          res = s;
          have_res = true;
        } else if (key == "path" && have_res && parse_string(raw, &s)) {
          rt.shared_resources[res] = s;
        }
        break;
    }
  }
}

bool read_file(const std::filesystem::path &path, std::vector<uint8_t> *out, std::string *error) {
  uint8_t *bytes = nullptr;
  size_t size = 0;
  // Only a regular file: a FIFO or a device planted as an archive, a state
  // file or a cartridge is refused at once instead of holding the program.
  PlatformReadStatus st = platform_read_regular_file(path.c_str(), kReadFileMaxBytes, &bytes, &size);
  if (st != kPlatformReadOk) {
    if (error) {
      // The reader serves cartridges and state files as well as archives:
      // the message names the file, and what it is when it is no file.
      if (st == kPlatformReadTooLarge) *error = path.string() + " is too large (more than 256 MiB)";
      else if (st == kPlatformReadCannotOpen) *error = "cannot open " + path.string();
      else if (st == kPlatformReadIsFolder || st == kPlatformReadIsFifo || st == kPlatformReadIsDevice)
        *error = "cannot open " + path.string() + ": " + platform_read_status_text(st, 0);
      else *error = "cannot read " + path.string();
    }
    return false;
  }
  out->assign(bytes, bytes + size);
  free(bytes);
  return true;
}

}  // namespace Corvane
