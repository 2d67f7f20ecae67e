// The registry of game variants: the title's builtin variants and the ones
// mod packages declare. Up to 32 records in registration order; declared
// records are replaced as a whole each time the mod packages publish them.
// The checks and preparation of a variant for play build on this registry.
#pragma once
#include <cstdint>

#include "runtime/rtl/frame_driver.h"

// What a mod package declares (copied whole into the registry).
struct SnesVariantDeclaration {
  char id[64];
  char display_name[64];     // empty: the id
  char module[64];           // program module that runs the variant
  char save_namespace[64];   // empty: the id
  char selector_group[64];   // empty: "default"
  int32_t selector_order;
  int32_t selector_wram_enabled;
  uint32_t selector_wram_addr;  // below 0x20000
  uint8_t selector_wram_value;
  char package[64];
  char feature[64];
  char source_rom[64];       // resource id of the source image; empty: the launched cartridge
  uint8_t source_sha256[32];
  int32_t has_source_sha256;
  char patch[1024];          // IPS or BPS path; empty: no patch
  uint8_t target_sha256[32];
  int32_t has_target_sha256;
  FrameBootPolicy boot_policy;
};
static_assert(sizeof(SnesVariantDeclaration) == 1696, "declaration layout");

struct SnesVariant {
  SnesVariantDeclaration decl;
  int32_t builtin;
  int32_t usable;
  char status[160];  // why it cannot be played; "not yet checked" after declaring
};

// Null for a null or empty id, a duplicate id or a full registry (with a
// "[variant]" line on standard error for the last two).
SnesVariant *snes_variant_register_builtin(const char *id, const char *display_name, const char *module,
                                           const char *group, int32_t order, int32_t selector_enabled,
                                           uint32_t selector_wram_addr, uint8_t selector_value);
// Null for a null declaration, an empty id, an id of a builtin or a full
// registry; a declared record with the same id is overwritten in place.
SnesVariant *snes_variant_register_declared(const SnesVariantDeclaration *decl);
// Removes every declared record; builtins keep their order.
void snes_variant_clear_declared(void);
uint32_t snes_variant_count(void);
SnesVariant *snes_variant_at(uint32_t index);
SnesVariant *snes_variant_find(const char *id);
SnesVariant *snes_variant_active(void);
