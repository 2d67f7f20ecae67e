#include "runtime/rtl/snes_variants.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kMaxVariants = 32;

struct VariantRegistry {
  SnesVariant variants[kMaxVariants];
  uint32_t count;
  int32_t active;  // index, -1 = none
};
constinit VariantRegistry s_reg = {{}, 0, -1};

void copy_text(char *dst, size_t size, const char *src) { snprintf(dst, size, "%s", src ? src : ""); }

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
  if (!v) v = append(id);
  if (!v) return nullptr;
  memset(v, 0, sizeof(*v));
  v->decl = *decl;
  SnesVariantDeclaration &d = v->decl;
  d.id[sizeof(d.id) - 1] = 0;
  if (!d.display_name[0]) copy_text(d.display_name, sizeof(d.display_name), d.id);
  if (!d.save_namespace[0]) copy_text(d.save_namespace, sizeof(d.save_namespace), d.id);
  if (!d.selector_group[0]) copy_text(d.selector_group, sizeof(d.selector_group), "default");
  if (d.boot_policy.poke_count > 8) d.boot_policy.poke_count = 8;
  copy_text(v->status, sizeof(v->status), "not yet checked");
  return v;
}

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

SnesVariant *snes_variant_find(const char *id) {
  if (!id) return nullptr;
  for (uint32_t i = 0; i < s_reg.count; i++)
    if (strncmp(s_reg.variants[i].decl.id, id, sizeof(s_reg.variants[i].decl.id)) == 0) return &s_reg.variants[i];
  return nullptr;
}

SnesVariant *snes_variant_active(void) { return s_reg.active >= 0 ? &s_reg.variants[s_reg.active] : nullptr; }
