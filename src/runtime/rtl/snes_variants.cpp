// Game variants.
//
// [SECTION] Registry
// [SECTION] Game records per module
// [SECTION] Checks
// [SECTION] Save roots and the last selection
// [SECTION] Preparation
#include "runtime/rtl/snes_variants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/cart_identity.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/cpu/hashes.h"
#include "runtime/rtl/patches.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/rtl/text_helpers.h"
#include "runtime/snes/cart.h"

// [SECTION] Registry

namespace {

// The registry is a fixed array: append refuses any variant past 32, and
// snes_variant_bind_game_info drops any module past 16.
constexpr uint32_t kMaxVariants = 32;
constexpr uint32_t kMaxBindings = 16;
// The size bound passed to snes_rom_patch_apply for a patched image: 0x1000000 bytes, so
// kPatchMaxBytes is twice that.
constexpr uint64_t kPatchedLimit = 0x1000000;
// A patch describes at most a patched image's worth of bytes and its
// headers; twice that is more than any real one.
constexpr size_t kPatchMaxBytes = 2 * kPatchedLimit;

// Ties a module id, copied into the binding, to the GameInfo registered for that module.
struct Binding {
  char module[64];
  const GameInfo *info;
};

struct VariantRegistry {
  SnesVariant variants[kMaxVariants];
  uint32_t count;
  int32_t active;  // index, -1 = none
  // The active variant's profile, kept from 1 to kSnesVariantProfiles by clamp_profile.
  int32_t active_profile;
  Binding bound[kMaxBindings];
  uint32_t bound_count;
  // Later preparations build every variant's root from this saved base, not from the previous
  // variant's folder.
  char base_root[kSnesVariantRootSize];  // the save root before the first preparation
};
// constinit makes this initialisation happen at compile time: no variant, no active index, profile
// 1.
constinit VariantRegistry s_reg = {{}, 0, -1, 1, {}, 0, {}};

// A null src becomes an empty string, and text longer than the field is cut to fit.
void copy_text(char *dst, size_t size, const char *src) { snprintf(dst, size, "%s", src ? src : ""); }

// Returns a zeroed entry at the end of the array, or logs and returns null when the array is full.
SnesVariant *append(const char *id) {
  if (s_reg.count >= kMaxVariants) {
    fprintf(stderr, "[variant] registry full (%u); '%s' dropped\n", kMaxVariants, id);
    return nullptr;
  }
  SnesVariant *v = &s_reg.variants[s_reg.count++];
  memset(v, 0, sizeof(*v));
  return v;
}

}  // namespace

// Rejects an empty or duplicate id. A missing display name falls back to the id, a missing module
// to "main" and a missing group to "default"; the save namespace is always the id. Builtins are
// usable without checks, and the first builtin registered becomes active when nothing is.
SnesVariant *snes_variant_register_builtin(const char *id, const char *display_name, const char *module,
                                           const char *group, int32_t order, int32_t selector_enabled,
                                           uint32_t selector_wram_addr, uint8_t selector_value) {
  if (!id || !*id) return nullptr;
  if (snes_variant_find(id)) {
    fprintf(stderr, "[variant] duplicate builtin id '%s'\n", id);
    return nullptr;
  }
  SnesVariant *v = append(id);
  if (!v) return nullptr;
  SnesVariantDeclaration &d = v->decl;
  copy_text(d.id, sizeof(d.id), id);
  copy_text(d.display_name, sizeof(d.display_name), display_name && *display_name ? display_name : id);
  copy_text(d.module, sizeof(d.module), module && *module ? module : "main");
  copy_text(d.selector_group, sizeof(d.selector_group), group && *group ? group : "default");
  copy_text(d.save_namespace, sizeof(d.save_namespace), id);
  d.selector_order = order;
  d.selector_wram_enabled = selector_enabled;
  d.selector_wram_addr = selector_wram_addr;
  d.selector_wram_value = selector_value;
  v->builtin = 1;
  v->usable = 1;
  if (s_reg.active < 0) s_reg.active = (int32_t)(v - s_reg.variants);
  return v;
}

// A declared variant may replace an earlier declared one with the same id, keeping its index, but
// never a builtin. The declaration's fields are copied with a forced terminator, because they may
// fill their arrays.
SnesVariant *snes_variant_register_declared(const SnesVariantDeclaration *decl) {
  if (!decl || !decl->id[0]) return nullptr;
  char id[sizeof(decl->id)];
  memcpy(id, decl->id, sizeof(id));
  id[sizeof(id) - 1] = 0;
  SnesVariant *v = snes_variant_find(id);
  if (v && v->builtin) {
    fprintf(stderr, "[variant] package variant '%s' collides with the title's builtin variant; ignored\n", id);
    return nullptr;
  }
  // The namespace becomes a folder that is created under the save root, so
  // it must be one plain folder name.
  char ns[sizeof(decl->save_namespace)];
  memcpy(ns, decl->save_namespace, sizeof(ns));
  ns[sizeof(ns) - 1] = 0;
  // An empty namespace falls back to the id, so the id itself must then be a valid folder name.
  if (!snes_variant_namespace_valid(ns[0] ? ns : id)) {
    fprintf(stderr, "[variant] package variant '%s' has an unusable save folder name '%s'; ignored\n", id,
            ns[0] ? ns : id);
    return nullptr;
  }
  if (!v) v = append(id);
  if (!v) return nullptr;
  // The memset clears builtin, usable and program_module, so the variant stays unusable until
  // snes_variant_refresh or snes_variant_prepare checks it.
  memset(v, 0, sizeof(*v));
  v->decl = *decl;
  SnesVariantDeclaration &d = v->decl;
  d.id[sizeof(d.id) - 1] = 0;
  if (!d.display_name[0]) copy_text(d.display_name, sizeof(d.display_name), d.id);
  if (!d.save_namespace[0]) copy_text(d.save_namespace, sizeof(d.save_namespace), d.id);
  if (!d.selector_group[0]) copy_text(d.selector_group, sizeof(d.selector_group), "default");
  // The boot policy is later passed to snes_generic_frame_driver_set_boot_policy, so its poke
  // count is bounded here.
  if (d.boot_policy.poke_count > 8) d.boot_policy.poke_count = 8;
  copy_text(v->status, sizeof(v->status), "not yet checked");
  return v;
}

// Compacts the array, keeping the builtins in their order. The active index follows the active
// variant if it is a builtin; otherwise it falls to the first builtin, or to -1 when none is left.
// Entries move, so a pointer taken earlier may now point at another variant.
void snes_variant_clear_declared(void) {
  const SnesVariant *active = snes_variant_active();
  int32_t new_active = -1;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < s_reg.count; i++) {
    if (!s_reg.variants[i].builtin) continue;
    if (&s_reg.variants[i] == active) new_active = (int32_t)kept;
    if (kept != i) s_reg.variants[kept] = s_reg.variants[i];
    kept++;
  }
  s_reg.count = kept;
  s_reg.active = new_active >= 0 ? new_active : (kept ? 0 : -1);
}

uint32_t snes_variant_count(void) { return s_reg.count; }

SnesVariant *snes_variant_at(uint32_t index) { return index < s_reg.count ? &s_reg.variants[index] : nullptr; }

// The comparison is bounded by the id field's size, since a stored id fills at most that field.
SnesVariant *snes_variant_find(const char *id) {
  if (!id) return nullptr;
  for (uint32_t i = 0; i < s_reg.count; i++)
    if (strncmp(s_reg.variants[i].decl.id, id, sizeof(s_reg.variants[i].decl.id)) == 0) return &s_reg.variants[i];
  return nullptr;
}

SnesVariant *snes_variant_active(void) { return s_reg.active >= 0 ? &s_reg.variants[s_reg.active] : nullptr; }

int snes_variant_active_profile(void) { return s_reg.active_profile; }

// Accepts only letters, digits, '-', '_' and '.', and refuses "." and ".." on their own, so the
// name stays one folder under the variants folder: "v1.2" passes, "a/b" does not.
bool snes_variant_namespace_valid(const char *name) {
  if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char *p = name; *p; p++) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void snes_variant_reset_for_tests(void) {
  memset(&s_reg, 0, sizeof(s_reg));
  s_reg.active = -1;
  s_reg.active_profile = 1;
}

// [SECTION] Game records per module

void snes_variant_bind_game_info(const char *module_id, const GameInfo *info) {
  // Binding a module again replaces its record. New modules past kMaxBindings are dropped without
  // a message. A null info may be stored; lookups skip it.
  if (!module_id || !*module_id) return;
  for (uint32_t i = 0; i < s_reg.bound_count; i++) {
    if (strncmp(s_reg.bound[i].module, module_id, sizeof(s_reg.bound[i].module)) == 0) {
      s_reg.bound[i].info = info;
      return;
    }
  }
  if (s_reg.bound_count >= kMaxBindings) return;
  Binding &b = s_reg.bound[s_reg.bound_count++];
  copy_text(b.module, sizeof(b.module), module_id);
  b.info = info;
}

static const GameInfo *bound_game_info(const char *module_id) {
  for (uint32_t i = 0; i < s_reg.bound_count; i++)
    if (s_reg.bound[i].info && strncmp(s_reg.bound[i].module, module_id, sizeof(s_reg.bound[i].module)) == 0)
      return s_reg.bound[i].info;
  return nullptr;
}

// The module's bound record wins; otherwise the generic frame driver is asked by the variant's id.
const GameInfo *snes_variant_game_info_for(const SnesVariant *variant) {
  if (!variant) return nullptr;
  if (const GameInfo *info = bound_game_info(variant->decl.module)) return info;
  return snes_generic_frame_driver_game_info(variant->decl.id);
}

// [SECTION] Checks

int snes_variant_digest_matches(const uint8_t *bytes, size_t length, const uint8_t digest[32]) {
  uint8_t got[32];
  sha256_compute(bytes, length, got);
  return memcmp(got, digest, 32) == 0;
}

namespace {

// Writes the reason into status and returns 0, so callers can return its result directly.
int refuse(char *status, size_t size, const char *text) {
  snprintf(status, size, "%s", text);
  return 0;
}

// A file the variant needs that is missing gives `missing`; one that is there
// but is not a regular file within its bound is named for what it is.
int refuse_file(char *status, size_t size, const char *what, PlatformReadStatus why, const char *missing) {
  // A file that cannot be opened gets the caller's missing text; any other read status is named by
  // platform_read_status_text.
  if (why == kPlatformReadCannotOpen) return refuse(status, size, missing);
  snprintf(status, size, "%s %s", what, platform_read_status_text(why, 0));
  return 0;
}

int refuse_module(char *status, size_t size, const char *format, const char *module) {
  snprintf(status, size, format, module);
  return 0;
}

int feature_enabled(const char *package, const char *feature) {
  return g_rtl_content.variant_feature_enabled ? g_rtl_content.variant_feature_enabled(package, feature) : 0;
}

int resource_path(const char *package, const char *feature, const char *resource, char *buf, size_t size) {
  buf[0] = 0;
  if (!g_rtl_content.variant_resource_path) return 0;
  return g_rtl_content.variant_resource_path(package, feature, resource, buf, size);
}

}  // namespace

// The steps run in order: source digest if one is declared, then either the patch (read within
// kPatchMaxBytes, applied within kPatchedLimit, target digest if declared) or a plain copy, then
// the module's ROM match. On success status is empty and the malloc'd image goes to out_image for
// the caller to free; without out_image it is freed here.
int snes_variant_check_image(const SnesVariantDeclaration *decl, const ProgramModule *module,
                             const uint8_t *source, size_t source_length, uint8_t **out_image,
                             size_t *out_length, char *status, size_t status_size) {
  if (out_image) *out_image = nullptr;
  if (out_length) *out_length = 0;
  if (!source || source_length == 0) return refuse(status, status_size, "no source ROM");
  if (decl->has_source_sha256 && !snes_variant_digest_matches(source, source_length, decl->source_sha256))
    return refuse(status, status_size, "ROM does not match the required image");
  uint8_t *result = nullptr;
  uint64_t result_length = 0;
  if (decl->patch[0]) {
    char path[sizeof(decl->patch)];
    memcpy(path, decl->patch, sizeof(path));
    path[sizeof(path) - 1] = 0;
    size_t patch_length = 0;
    PlatformReadStatus why;
    uint8_t *patch = ReadWholeRegularFile(path, &patch_length, &why, kPatchMaxBytes);
    if (!patch) return refuse_file(status, status_size, "patch file", why, "patch file missing");
    uint32_t code =
        snes_rom_patch_apply(source, source_length, patch, patch_length, kPatchedLimit, &result, &result_length);
    free(patch);
    if (code != kRomPatchOk) return refuse(status, status_size, snes_rom_patch_status_text(code));
    if (decl->has_target_sha256 && !snes_variant_digest_matches(result, (size_t)result_length, decl->target_sha256)) {
      free(result);
      return refuse(status, status_size, "patched ROM does not match its declared digest");
    }
  } else {
    // The unpatched source is copied so that the caller always gets a buffer of its own to free.
    result = (uint8_t *)malloc(source_length);
    if (!result) return refuse(status, status_size, "out of memory");
    memcpy(result, source, source_length);
    result_length = source_length;
  }
  if (!snes_program_module_rom_matches(module, result, (size_t)result_length)) {
    free(result);
    return refuse_module(status, status_size, "image does not match module '%s'", decl->module);
  }
  status[0] = 0;
  if (out_image) {
    *out_image = result;
    if (out_length) *out_length = (size_t)result_length;
  } else {
    free(result);
  }
  return 1;
}

// program_module is set first, so even a refused variant records its module. The mod's feature
// must be enabled and the module built in. The source is the launched ROM unless the declaration
// names a source_rom resource, which is then read from its file.
int snes_variant_check_declared(SnesVariant *variant, const uint8_t *launched, size_t launched_length,
                                uint8_t **out_image, size_t *out_length) {
  if (out_image) *out_image = nullptr;
  if (out_length) *out_length = 0;
  if (!variant) return 0;
  SnesVariantDeclaration &d = variant->decl;
  char *status = variant->status;
  const size_t status_size = sizeof(variant->status);
  variant->program_module = snes_program_module_find(d.module);
  if (!feature_enabled(d.package, d.feature)) return refuse(status, status_size, "enable it in Mods");
  if (!variant->program_module)
    return refuse_module(status, status_size, "module '%s' is not part of this build", d.module);
  const uint8_t *source = launched;
  size_t source_length = launched ? launched_length : 0;
  uint8_t *file = nullptr;
  if (d.source_rom[0]) {
    char path[1024];
    if (!resource_path(d.package, d.feature, d.source_rom, path, sizeof(path)) || !path[0])
      return refuse(status, status_size, "select the required ROM in Mods");
    size_t length = 0;
    PlatformReadStatus why;
    file = ReadWholeRegularFile(path, &length, &why, kRomImageMaxBytes);
    if (!file) return refuse_file(status, status_size, "ROM file", why, "ROM file not found");
    // Any copier header at the front of the file is skipped, so the digest, the patch and the
    // module check all see the ROM without it.
    const size_t skip = cart_copier_header_size(length);
    source = file + skip;
    source_length = length - skip;
  }
  int ok = snes_variant_check_image(&d, variant->program_module, source, source_length, out_image, out_length,
                                    status, status_size);
  free(file);
  return ok;
}

// Builtins are always usable. Declared variants are checked against the launched ROM without
// keeping the image, and their status holds the reason when refused.
void snes_variant_refresh(const uint8_t *launched, size_t launched_length) {
  for (uint32_t i = 0; i < s_reg.count; i++) {
    SnesVariant &v = s_reg.variants[i];
    if (v.builtin) {
      v.program_module = snes_program_module_find(v.decl.module);
      v.status[0] = 0;
      v.usable = 1;
    } else {
      v.usable = snes_variant_check_declared(&v, launched, launched_length, nullptr, nullptr);
    }
  }
}

// [SECTION] Save roots and the last selection

namespace {

// Clamps to 1..kSnesVariantProfiles: 0 becomes 1, and a number above the maximum becomes
// kSnesVariantProfiles.
int clamp_profile(int profile) { return profile < 1 ? 1 : profile > kSnesVariantProfiles ? kSnesVariantProfiles : profile; }

// Every folder along the path; failures are left to the caller's use.
void make_folders(const char *path) {
  char prefix[1024];
  const size_t n = strlen(path);
  if (n >= sizeof(prefix)) return;
  for (size_t i = 1; i < n; i++) {
    if (path[i] != '/' && path[i] != '\\') continue;
    memcpy(prefix, path, i);
    prefix[i] = 0;
    platform_mkdir(prefix);
  }
  platform_mkdir(path);
}

// "last-selection.txt" holds an id and a profile number.
constexpr size_t kLastSelectionMaxBytes = 64 * 1024;

bool selection_path(const char *base_root, char *buf, size_t size) {
  int n = snprintf(buf, size, "%s/variants/last-selection.txt", base_root && *base_root ? base_root : "saves");
  return n > 0 && (size_t)n < size;
}

}  // namespace

// A builtin at profile 1 or below saves straight into the base root; every other case gets
// base/variants/<namespace>/p<profile>, so builtin "demo" at profile 2 uses
// saves/variants/demo/p2. The snprintf length is returned so the caller can detect truncation.
int snes_variant_save_root(const SnesVariant *variant, int profile, const char *base_root, char *buf,
                           size_t size) {
  const char *base = base_root && *base_root ? base_root : "saves";
  if (!variant || (variant->builtin && profile < 2)) return snprintf(buf, size, "%s", base);
  return snprintf(buf, size, "%s/variants/%s/p%d", base, variant->decl.save_namespace, clamp_profile(profile));
}

// Returns 1 only when the first line names a registered variant. id_buf is filled even when the id
// is unknown. The profile is 1 when the second line is missing or out of range.
int snes_variant_load_last_selection(const char *base_root, char *id_buf, size_t size, int *out_profile) {
  char path[1024];
  if (!id_buf || size == 0 || !selection_path(base_root, path, sizeof(path))) return 0;
  id_buf[0] = 0;
  // Two short lines; a FIFO or a link to a device in its place is never
  // waited on or read without end.
  uint8_t *bytes = nullptr;
  size_t length = 0;
  PlatformReadStatus why = platform_read_regular_file(path, kLastSelectionMaxBytes, &bytes, &length);
  // A missing file is the normal first run and stays silent; any other read problem is logged.
  if (why != kPlatformReadOk) {
    if (why != kPlatformReadCannotOpen) fprintf(stderr, "[variants] %s %s; no last selection\n", path, platform_read_status_text(why, 0));
    return 0;
  }
  const char *text = reinterpret_cast<const char *>(bytes);
  const char *end = text + length;
  const char *eol = static_cast<const char *>(memchr(text, '\n', length));
  const char *first_end = eol ? eol : end;
  // The first line as the old reader took it: at most 127 characters.
  size_t n = (size_t)(first_end - text);
  if (n > 127) n = 127;
  std::string first(text, n);
  while (!first.empty() && (first.back() == '\r' || first.back() == '\n')) first.pop_back();
  snprintf(id_buf, size, "%s", first.c_str());
  int profile = 1;
  if (eol) {
    const char *second = eol + 1;
    const char *second_end = static_cast<const char *>(memchr(second, '\n', (size_t)(end - second)));
    std::string line(second, second_end ? second_end : end);
    // The second line is cut to 31 characters before strtol parses it; text that is not a number
    // parses as 0 and leaves profile 1.
    if (line.size() > 31) line.resize(31);
    long p = strtol(line.c_str(), nullptr, 10);
    if (p >= 1 && p <= kSnesVariantProfiles) profile = (int)p;
  }
  free(bytes);
  if (out_profile) *out_profile = profile;
  return id_buf[0] && snes_variant_find(id_buf) ? 1 : 0;
}

// Writes the id and the profile on two lines, the format snes_variant_load_last_selection reads. A
// null variant writes an empty id, which the load treats as no selection. The fclose result
// counts.
int snes_variant_store_last_selection(const char *base_root, const SnesVariant *variant, int profile) {
  char folder[1024], path[1024];
  const char *base = base_root && *base_root ? base_root : "saves";
  int n = snprintf(folder, sizeof(folder), "%s/variants", base);
  if (n <= 0 || (size_t)n >= sizeof(folder) || !selection_path(base_root, path, sizeof(path))) return 0;
  make_folders(folder);
  FILE *f = fopen(path, "w");
  if (!f) return 0;
  bool ok = fprintf(f, "%s\n%d\n", variant ? variant->decl.id : "", profile) > 0;
  return fclose(f) == 0 && ok ? 1 : 0;
}

// [SECTION] Preparation

int snes_variant_prepare(const char *id, int profile, const uint8_t *launched, size_t launched_length,
                         const uint8_t **out_image, size_t *out_length, int *out_owned, char *message,
                         size_t message_size) {
  // scratch gives refusals somewhere to write when the caller passes no message buffer.
  char scratch[4];
  if (!message || message_size == 0) {
    message = scratch;
    message_size = sizeof(scratch);
  }
  message[0] = 0;
  if (!id || !out_image || !out_length || !out_owned) return refuse(message, message_size, "invalid variant request");
  SnesVariant *v = snes_variant_find(id);
  if (!v) return refuse(message, message_size, "unknown variant");
  profile = clamp_profile(profile);

  const uint8_t *image = nullptr;
  size_t image_length = 0;
  uint8_t *prepared = nullptr;
  // A builtin runs the launched ROM as it is and reports it not owned. A declared variant gets its
  // checked image, which is reported as owned for the caller to free.
  if (v->builtin) {
    v->program_module = snes_program_module_find(v->decl.module);
    if (!launched || launched_length == 0) return refuse(message, message_size, "no launched ROM");
    image = launched;
    image_length = launched_length;
  } else {
    // A failed check marks the variant unusable and passes its status on as the message.
    if (!snes_variant_check_declared(v, launched, launched_length, &prepared, &image_length)) {
      v->usable = 0;
      return refuse(message, message_size, v->status);
    }
    image = prepared;
  }

  // The save root is worked out before anything changes: a root that does
  // not fit would put the saves in another folder.
  if (!s_reg.base_root[0]) {
    // The first preparation records the current root as the base. RtlSetSaveRoot below changes the
    // root to the variant's folder, so later preparations must reuse this saved value.
    const char *root = RtlSaveRoot();
    copy_text(s_reg.base_root, sizeof(s_reg.base_root), root && *root ? root : "saves");
  }
  char root[kSnesVariantRootSize];
  int n = snes_variant_save_root(v, profile, s_reg.base_root, root, sizeof(root));
  // No state has changed yet, so a refusal here leaves the previous variant fully active.
  if (n <= 0 || (size_t)n >= sizeof(root)) {
    free(prepared);
    return refuse(message, message_size, "save folder path too long");
  }

  // From here on the switch happens: module selection, boot policy (none for builtins), driver
  // reset, game registration and session reset, then the save folders and root.
  v->usable = 1;
  snes_program_module_select(v->program_module);
  snes_generic_frame_driver_set_boot_policy(v->builtin ? nullptr : &v->decl.boot_policy);
  snes_generic_frame_driver_reset();
  const GameInfo *info = snes_variant_game_info_for(v);
  if (info) {
    RtlRegisterGame(info);
    if (info->session_reset) info->session_reset();
  }

  make_folders(root);
  RtlSetSaveRoot(root);
  RtlEnsureSaveDir();

  // The new active variant and profile are recorded and written as the last selection; a failed
  // write does not fail the preparation.
  s_reg.active = (int32_t)(v - s_reg.variants);
  s_reg.active_profile = profile;
  snes_variant_store_last_selection(s_reg.base_root, v, profile);
  fprintf(stderr, "[variant] active '%s' (module %s) profile %d saves=%s\n", v->decl.id,
          v->program_module ? v->program_module->id : "default", profile, root);

  *out_image = image;
  *out_length = image_length;
  *out_owned = v->builtin ? 0 : 1;
  return 1;
}
