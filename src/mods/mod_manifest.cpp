// "manifest.toml": a small line-based subset of TOML of our own (double-
// bracketed section headers, key = value lines, double-quoted strings with
// five escapes, bare integers and booleans, "#" comments). Manifests come
// from outside, so every value is checked here and the first problem ends the
// read with one sentence; the record is then not used.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "mods/mod_runtime.h"
#include "platform/platform_file.h"

namespace Corvane {

namespace {

// Only lowercase hex counts, so a digest written with capital letters fails the sha256 and sha1
// checks below.
bool is_hex_lower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// True only when text has exactly length characters and every one is lowercase hex.
bool all_hex_lower(const std::string &text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text)
    if (!is_hex_lower(c)) return false;
  return true;
}

}  // namespace

// Accepts an optional sign followed only by decimal digits, so spaces, "0x" forms, a lone "+" and
// the empty string all fail; for example "-12" stores -12.
bool parse_int(const std::string &value, int64_t *out) {
  size_t i = 0;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) i++;
  if (i == value.size()) return false;
  for (size_t k = i; k < value.size(); k++)
    if (value[k] < '0' || value[k] > '9') return false;
  // errno is cleared first so that any ERANGE seen afterwards comes from this call; a value past
  // the long long range, such as "9223372036854775808", fails instead of being clamped.
  errno = 0;
  char *end = nullptr;
  long long v = strtoll(value.c_str(), &end, 10);
  if (errno == ERANGE || !end || *end != 0) return false;
  *out = (int64_t)v;
  return true;
}

// Only the exact lowercase words are accepted, and on failure *out is left unchanged.
bool parse_bool(const std::string &value, bool *out) {
  if (value == "true") *out = true;
  else if (value == "false") *out = false;
  else return false;
  return true;
}

bool parse_hex_u32(const std::string &value, uint32_t *out) {
  std::string text = value;
  // A quoted value is unquoted and trimmed first, so a quoted " 0x7E " and a bare 0x7E read the
  // same.
  if (!text.empty() && text.front() == '"') {
    std::string inner;
    if (!parse_string(text, &inner)) return false;
    text = trim(inner);
  }
  if (text.empty()) return false;
  // The prefix picks the base the way C literals do: "0x" or "0X" means hex, any other leading 0
  // with more characters means octal, and anything else is decimal. "0" alone is decimal 0, while
  // "0x" alone fails because no digits follow it.
  int base = 10;
  size_t i = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (text.size() >= 2 && text[0] == '0') {
    base = 8;
    i = 1;
  }
  if (i == text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); i++) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Each digit must fit the chosen base, so "019" fails as octal and "1f" fails as decimal.
    if (d >= base) return false;
    v = v * (uint64_t)base + (uint64_t)d;
    // The limit is checked after every digit, so the value is never above 0xFFFFFFFF before the
    // next multiply and the 64-bit accumulator cannot overflow; "0x100000000" fails on its last
    // digit.
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = (uint32_t)v;
  return true;
}

// Reads a quoted "address = byte" pair, with each side in any form parse_hex_u32 accepts; a quoted
// "0x7E10 = 3" gives address 0x7E10 and byte 3. The address must be below 0x20000 and the byte
// below 256, and on failure neither output is written.
bool parse_wram_predicate(const std::string &value, uint32_t *address, uint8_t *byte) {
  std::string inner;
  if (!parse_string(value, &inner)) return false;
  size_t eq = inner.find('=');
  if (eq == std::string::npos) return false;
  uint32_t a = 0, v = 0;
  if (!parse_hex_u32(trim(inner.substr(0, eq)), &a) || !parse_hex_u32(trim(inner.substr(eq + 1)), &v))
    return false;
  if (a >= 0x20000 || v >= 256) return false;
  *address = a;
  *byte = (uint8_t)v;
  return true;
}

// Reads a quoted, comma-separated list of "address = byte" pairs into at most eight pokes, with
// addresses up to 0xFFFFFF. *out is replaced only when the whole list is good.
bool parse_boot_pokes(const std::string &value, std::vector<BootPoke> *out) {
  std::string inner;
  if (!parse_string(value, &inner)) return false;
  std::vector<BootPoke> pokes;
  size_t start = 0;
  // The bound is <= so that the piece after the last comma is still read. For "a=1," the trailing
  // empty piece is skipped, and an empty list gives zero pokes.
  while (start <= inner.size()) {
    size_t comma = inner.find(',', start);
    if (comma == std::string::npos) comma = inner.size();
    std::string entry = trim(inner.substr(start, comma - start));
    start = comma + 1;
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    if (eq == std::string::npos) return false;
    uint32_t a = 0, v = 0;
    if (!parse_hex_u32(trim(entry.substr(0, eq)), &a) || !parse_hex_u32(trim(entry.substr(eq + 1)), &v))
      return false;
    if (a > 0xFFFFFF || v > 255) return false;
    // A ninth entry fails the whole list rather than being dropped.
    if (pokes.size() == 8) return false;
    pokes.push_back({a, (uint8_t)v});
  }
  *out = std::move(pokes);
  return true;
}

// An id is 1 to 96 characters of lowercase letters, digits, '.', '_' or '-', and may not start or
// end with '.'; "a.b" passes, while ".a" and "A" fail.
bool valid_id(const std::string &id) {
  if (id.empty() || id.size() > 96 || id.front() == '.' || id.back() == '.') return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

bool valid_sha256(const std::string &text) { return all_hex_lower(text, 64); }
bool valid_sha1(const std::string &text) { return all_hex_lower(text, 40); }

// Unlike ids, versions may use capital letters and '+', up to 31 characters; "." and ".." are
// refused by name.
bool valid_version(const std::string &text) {
  if (text.empty() || text.size() > 31 || text == "." || text == "..") return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
          c == '+' || c == '-'))
      return false;
  return true;
}

bool resource_is_directory(const Resource &resource) {
  return resource.format == "folder" || resource.format == "directory";
}

// Checks a value as text against the option's type. On failure *error gets the option's label
// followed by a reason. Any type other than Boolean or Choice is read as an integer.
bool validate_option_value(const Option &option, const std::string &value, std::string *error) {
  bool ok = false;
  const char *tail = "";
  switch (option.type) {
    case OptionType::Boolean:
      ok = value == "true" || value == "false";
      tail = " must be true or false";
      break;
    case OptionType::Choice:
      // Choices match by exact value, so an option with no choices accepts nothing.
      for (const Choice &c : option.choices)
        if (c.value == value) ok = true;
      tail = " has an unknown choice";
      break;
    default: {
      int64_t v = 0;
      // The value must parse, lie in [min, max] and sit a whole number of steps above min; a step
      // of zero or less rejects every value. For example, with min -5, step 5 and max 20, the
      // value 10 gives diff 15 and is accepted, while 12 gives diff 17 and is rejected.
      if (parse_int(trim(value), &v) && option.step > 0 && option.min <= v && v <= option.max) {
        // min <= v, so the unsigned difference is exact even across the sign.
        uint64_t diff = (uint64_t)v - (uint64_t)option.min;
        ok = diff % (uint64_t)option.step == 0;
      }
      tail = " is outside its allowed range";
      break;
    }
  }
  if (!ok && error) *error = option.label + tail;
  return ok;
}

namespace {

// Names the kind of block that key lines currently go to; it stays Top until the first header.
enum class Section { Top, Target, Feature, Option, Choice, Plugin, Resource, Variant, Patch };

// A plugin block is held here rather than in the package, and is attached to its feature once the
// block ends.
struct PendingPlugin {
  bool active = false;
  std::string id;
  std::string feature;
};

// Holds the parsing state for one manifest. header() and apply() fill pkg line by line,
// settle_plugin() closes a plugin block, and check() validates the finished package. The message
// of the first failure stays in error.
struct Reader {
  Package *pkg;
  Section section = Section::Top;
  PendingPlugin plugin;
  bool format_given = false;
  std::string error;

  // Stores the message and returns false, so callers can write return fail(...).
  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }

  // Runs before each new header and once after the last line. A plugin block with neither key is
  // dropped silently. Otherwise the id must be valid and the feature must already be in
  // pkg->features, that is, declared before the header that ends the plugin block. The plugin
  // state is reset before any return, so a block is never settled twice.
  bool settle_plugin() {
    if (!plugin.active) return true;
    PendingPlugin p = std::move(plugin);
    plugin = PendingPlugin();
    if (p.id.empty() && p.feature.empty()) return true;
    if (valid_id(p.id))
      for (Feature &f : pkg->features)
        if (f.id == p.feature) {
          f.plugins.push_back(p.id);
          return true;
        }
    return fail("plugin has an invalid feature or id");
  }

  // Each header other than plugin appends an empty record that later keys fill through back(). The
  // record stays in pkg even when no keys follow, and check() then judges it.
  bool header(const std::string &name) {
    if (!settle_plugin()) return false;
    if (name == "target") {
      section = Section::Target;
      pkg->targets.emplace_back();
    } else if (name == "feature") {
      section = Section::Feature;
      pkg->features.emplace_back();
    } else if (name == "option") {
      section = Section::Option;
      pkg->options.emplace_back();
    } else if (name == "option.choice") {
      // Choices attach to the most recent option, so an option.choice with no option before it has
      // nowhere to go.
      if (pkg->options.empty()) return fail("option.choice appears before option");
      section = Section::Choice;
      pkg->options.back().choices.emplace_back();
    } else if (name == "plugin") {
      section = Section::Plugin;
      plugin.active = true;
    } else if (name == "resource" || name == "external_rom") {
      section = Section::Resource;
      pkg->resources.emplace_back();
    } else if (name == "variant") {
      section = Section::Variant;
      pkg->variants.emplace_back();
    } else if (name == "patch") {
      section = Section::Patch;
      pkg->patches.emplace_back();
    } else {
      return fail("unsupported manifest section [[" + name + "]]");
    }
    return true;
  }

  // Applies one key; false when the section does not know the key or the
  // value breaks its form or rule.
  bool apply(const std::string &key, const std::string &value) {
    // Both helpers read the whole raw value, which for strings still has its quotes.
    auto str = [&](std::string *dst) { return parse_string(value, dst); };
    auto boolean = [&](bool *dst) { return parse_bool(value, dst); };
    switch (section) {
      case Section::Top: {
        // A later repeat of a key overwrites the earlier value; nothing here rejects a duplicate
        // key.
        if (key == "id") return str(&pkg->id);
        if (key == "name") return str(&pkg->name);
        if (key == "version") {
          std::string v;
          if (!str(&v) || !valid_version(v)) return false;
          pkg->version = v;
          return true;
        }
        if (key == "format_version") {
          int64_t v = 0;
          if (!parse_int(value, &v) || v != 1) return false;
          pkg->format_version = 1;
          format_given = true;
          return true;
        }
        if (key == "author") return str(&pkg->author);
        if (key == "description") return str(&pkg->description);
        if (key == "license") return str(&pkg->license);
        // Only "declarative" is accepted, and the value itself is not stored.
        if (key == "resolver") {
          std::string v;
          return str(&v) && v == "declarative";
        }
        // Any well-formed string is accepted and then discarded.
        if (key == "save_compatibility") {
          std::string v;
          return str(&v);
        }
        return false;
      }
      case Section::Target: {
        Target &t = pkg->targets.back();
        if (key == "game_id") return str(&t.game_id);
        if (key == "rom_sha256") return str(&t.rom_sha256);
        return false;
      }
      case Section::Feature: {
        Feature &f = pkg->features.back();
        if (key == "id") return str(&f.id);
        if (key == "name") return str(&f.name);
        if (key == "description") return str(&f.description);
        if (key == "group") return str(&f.group);
        if (key == "default_enabled") return boolean(&f.default_enabled);
        if (key == "presentation_only") return boolean(&f.presentation_only);
        return false;
      }
      case Section::Option: {
        Option &o = pkg->options.back();
        if (key == "feature") return str(&o.feature);
        if (key == "id") return str(&o.id);
        if (key == "label") return str(&o.label);
        if (key == "description") return str(&o.description);
        if (key == "group") return str(&o.group);
        if (key == "type") {
          std::string t;
          if (!str(&t)) return false;
          if (t == "boolean") o.type = OptionType::Boolean;
          else if (t == "choice") o.type = OptionType::Choice;
          else if (t == "integer") o.type = OptionType::Integer;
          else return false;
          return true;
        }
        if (key == "default") {
          bool b = false;
          int64_t n = 0;
          // The default is stored as text in whichever literal form parses first: string, then
          // boolean, then integer. So default = 3 and default = "3" both become "3", and
          // validate_option_value later checks that text against the option's type.
          if (parse_string(value, &o.default_value)) return true;
          if (parse_bool(value, &b)) {
            o.default_value = b ? "true" : "false";
            return true;
          }
          if (parse_int(value, &n)) {
            o.default_value = std::to_string(n);
            return true;
          }
          return false;
        }
        if (key == "min") return parse_int(value, &o.min);
        if (key == "max") return parse_int(value, &o.max);
        if (key == "step") return parse_int(value, &o.step);
        return false;
      }
      case Section::Choice: {
        Choice &c = pkg->options.back().choices.back();
        if (key == "value") return str(&c.value);
        if (key == "label") return str(&c.label);
        return false;
      }
      case Section::Plugin:
        if (key == "id") return str(&plugin.id);
        if (key == "feature") return str(&plugin.feature);
        return false;
      case Section::Resource: {
        Resource &r = pkg->resources.back();
        if (key == "feature") return str(&r.feature);
        if (key == "id") return str(&r.id);
        if (key == "label") return str(&r.label);
        if (key == "description") return str(&r.description);
        if (key == "format") return str(&r.format);
        if (key == "identity") return str(&r.identity);
        if (key == "normalized_sha1") return str(&r.normalized_sha1);
        if (key == "sha256") return str(&r.sha256);
        if (key == "normalized_sha256") return str(&r.normalized_sha256);
        if (key == "shared_key") return str(&r.shared_key);
        if (key == "file_patterns") return str(&r.file_patterns);
        if (key == "file_description") return str(&r.file_description);
        if (key == "size") {
          int64_t n = 0;
          // A size must be a positive integer.
          if (!parse_int(value, &n) || n <= 0) return false;
          r.size = n;
          return true;
        }
        if (key == "required") return boolean(&r.required);
        return false;
      }
      case Section::Variant: {
        VariantRow &v = pkg->variants.back();
        if (key == "feature") return str(&v.feature);
        if (key == "id") return str(&v.id);
        if (key == "display_name") return str(&v.display_name);
        if (key == "module") return str(&v.module);
        if (key == "save_namespace") return str(&v.save_namespace);
        if (key == "selector_group") return str(&v.selector_group);
        if (key == "source_rom") return str(&v.source_rom);
        if (key == "patch") return str(&v.patch);
        if (key == "selector_order") return parse_int(value, &v.selector_order);
        if (key == "selector_wram") {
          if (!parse_wram_predicate(value, &v.selector_wram_address, &v.selector_wram_value)) return false;
          v.has_selector_wram = true;
          return true;
        }
        if (key == "boot_pokes") return parse_boot_pokes(value, &v.boot_pokes);
        if (key == "boot_entry") {
          uint32_t n = 0;
          // The entry address uses the same 24-bit limit as boot pokes.
          if (!parse_hex_u32(value, &n) || n >= 0x1000000) return false;
          v.boot_entry = n;
          return true;
        }
        return false;
      }
      case Section::Patch: {
        PatchRow &p = pkg->patches.back();
        if (key == "feature") return str(&p.feature);
        if (key == "id") return str(&p.id);
        if (key == "file") return str(&p.file);
        if (key == "target_sha256") return str(&p.target_sha256);
        return false;
      }
    }
    return false;
  }

  bool declared_feature(const std::string &id) const { return find_feature(*pkg, id) != nullptr; }

  // Runs once all lines are read. The checks run in a fixed order and stop at the first failure.
  // Duplicates are found by comparing each row with all earlier rows: features and variants by id
  // alone, and options, resources and patches by feature and id together. Some empty fields are
  // filled with defaults here, so check() also changes the package.
  bool check() {
    Package &p = *pkg;
    if (!format_given || p.format_version != 1 || !valid_id(p.id) || p.version.empty() || p.name.empty() ||
        p.targets.empty() || p.features.empty())
      return fail("manifest is missing required package fields");
    // A target needs a game id and a rom_sha256 of 64 lowercase hex digits.
    for (const Target &t : p.targets)
      if (t.game_id.empty() || !valid_sha256(t.rom_sha256)) return fail("manifest has an invalid target");
    for (size_t i = 0; i < p.features.size(); i++) {
      const Feature &f = p.features[i];
      bool dup = false;
      for (size_t k = 0; k < i; k++) dup |= p.features[k].id == f.id;
      if (!valid_id(f.id) || f.name.empty() || dup) return fail("manifest has an invalid or duplicate feature");
    }
    for (size_t i = 0; i < p.options.size(); i++) {
      const Option &o = p.options[i];
      bool dup = false;
      for (size_t k = 0; k < i; k++) dup |= p.options[k].feature == o.feature && p.options[k].id == o.id;
      // An option's feature must name a feature declared in the package being read.
      if (!declared_feature(o.feature) || !valid_id(o.id) || o.label.empty() || dup)
        return fail("manifest has an invalid option");
      std::string sentence;
      // The default must pass the same rule as any later value, and the failure message carries
      // the option's label.
      if (!validate_option_value(o, o.default_value, &sentence)) return fail(sentence);
      if (o.type == OptionType::Choice) {
        bool good = !o.choices.empty();
        for (const Choice &c : o.choices) good &= !c.value.empty() && !c.label.empty();
        if (!good) return fail("choice option has no valid choices");
      }
    }
    for (size_t i = 0; i < p.resources.size(); i++) {
      Resource &r = p.resources[i];
      if ((!r.shared_key.empty() && !valid_id(r.shared_key)) ||
          (!r.normalized_sha256.empty() && !valid_sha256(r.normalized_sha256)))
        return fail("manifest has an invalid shared resource key or sha256");
      bool dup = false;
      for (size_t k = 0; k < i; k++) dup |= p.resources[k].feature == r.feature && p.resources[k].id == r.id;
      if (!declared_feature(r.feature) || !valid_id(r.id) || r.label.empty() || dup)
        return fail("manifest has an invalid resource");
      if (!r.normalized_sha1.empty() && !valid_sha1(r.normalized_sha1))
        return fail("manifest has an invalid resource sha1");
      if (!r.sha256.empty() && !valid_sha256(r.sha256)) return fail("manifest has an invalid resource sha256");
      // N64 ROM resources get ROM patterns first, so the generic fallback below only fills what is
      // still empty. Folder and directory resources keep empty patterns when none were given.
      if (r.format == "n64") {
        if (r.file_patterns.empty()) r.file_patterns = "*.z64,*.v64,*.n64";
        if (r.file_description.empty()) r.file_description = "Nintendo 64 ROM";
      }
      if (!resource_is_directory(r)) {
        if (r.file_patterns.empty()) r.file_patterns = "*";
        if (r.file_description.empty()) r.file_description = "Owner resource";
      }
    }
    for (size_t i = 0; i < p.patches.size(); i++) {
      const PatchRow &pr = p.patches[i];
      bool dup = false;
      for (size_t k = 0; k < i; k++) dup |= p.patches[k].feature == pr.feature && p.patches[k].id == pr.id;
      // A patch file must be a relative path inside the package: no "..", no leading slash or
      // backslash, and no ':'.
      bool bad_file = pr.file.empty() || pr.file.find("..") != std::string::npos || pr.file[0] == '/' ||
                      pr.file[0] == '\\' || pr.file.find(':') != std::string::npos;
      if (bad_file || !declared_feature(pr.feature) || !valid_id(pr.id) || dup)
        return fail("manifest has an invalid patch");
      if (!pr.target_sha256.empty() && !valid_sha256(pr.target_sha256))
        return fail("manifest has an invalid patch target_sha256");
    }
    for (size_t i = 0; i < p.variants.size(); i++) {
      VariantRow &v = p.variants[i];
      bool dup = false;
      for (size_t k = 0; k < i; k++) dup |= p.variants[k].id == v.id;
      if (!declared_feature(v.feature) || !valid_id(v.id) || v.module.empty() || dup)
        return fail("manifest has an invalid or duplicate variant");
      // The display name and the save namespace fall back to the variant id.
      if (v.display_name.empty()) v.display_name = v.id;
      if (v.save_namespace.empty()) v.save_namespace = v.id;
      // source_rom must name a resource id declared for the same feature.
      if (!v.source_rom.empty() && !find_resource(p, v.feature, v.source_rom))
        return fail("variant '" + v.id + "' names a source_rom that is not an external_rom of its feature");
      if (!v.patch.empty()) {
        bool found = false;
        for (const PatchRow &pr : p.patches) found |= pr.feature == v.feature && pr.id == v.patch;
        if (!found) return fail("variant '" + v.id + "' names a patch that is not declared by its feature");
      }
    }
    return true;
  }
};

}  // namespace

// Reads the file at path up to a size cap and splits it into lines. Comments and blank lines are
// stripped, and each header or key line goes to a Reader; the first bad line stops the read. On
// failure *error, when given, holds one sentence, and package may be partly filled.
bool read_manifest(const std::filesystem::path &path, Package *package, std::string *error) {
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status = platform_read_regular_file(path.c_str(), kManifestMaxBytes, &bytes, &size);
  if (status != kPlatformReadOk) {
    if (error) {
      *error = "cannot open manifest: " + path.string();
      // A missing manifest says no more; anything else says what it is.
      if (status != kPlatformReadCannotOpen) *error += std::string(": ") + platform_read_status_text(status, 0);
    }
    return false;
  }
  // The bytes are copied into a string and the buffer is freed at once, so no later return has to
  // free it.
  std::string text((const char *)bytes, size);
  free(bytes);

  package->format_version = 0;
  Reader reader;
  reader.pkg = package;
  size_t line_number = 0;
  size_t pos = 0;
  bool ok = true;
  while (ok && pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    // Line numbers count every line, including blank and comment lines, so messages point at the
    // file's own lines.
    std::string line = trim(strip_comment(text.substr(pos, nl - pos)));
    pos = nl + 1;
    line_number++;
    if (line.empty()) continue;
    // A header needs both double brackets; "[[]]" gives an empty name and fails as unsupported.
    if (line.size() >= 4 && line.compare(0, 2, "[[") == 0 && line.compare(line.size() - 2, 2, "]]") == 0) {
      ok = reader.header(trim(line.substr(2, line.size() - 4)));
      continue;
    }
    // Splitting at the first '=' lets values contain '=', as selector_wram and boot_pokes need.
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      ok = reader.fail("invalid manifest line " + std::to_string(line_number));
      continue;
    }
    std::string key = trim(line.substr(0, eq));
    if (!reader.apply(key, trim(line.substr(eq + 1))))
      ok = reader.fail("invalid or unsupported manifest field '" + key + "' on line " + std::to_string(line_number));
  }
  // The last plugin block is settled before check(), since no further header will settle it.
  if (ok) ok = reader.settle_plugin() && reader.check();
  if (!ok && error) *error = reader.error;
  return ok;
}

}  // namespace Corvane
