// The registry of game variants: the title's builtin variants and the ones
// mod packages declare. Up to 32 records in registration order; declared
// records are replaced as a whole each time the mod packages publish them.
// A declared variant is checked (its package feature enabled, its program
// module part of the build, its source image and patch present and matching
// their digests) before it can be played. Preparing a variant selects its
// program module and boot policy, registers its game record, moves the save
// root to a folder of its own per profile (three profiles per variant) and
// remembers the choice in "<base root>/variants/last-selection.txt".
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/cpu/program_module.h"
#include "runtime/rtl/frame_driver.h"

struct GameInfo;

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
  const ProgramModule *program_module;  // found for decl.module at the last check
};

enum { kSnesVariantProfiles = 3, kSnesVariantRootSize = 96 };

// Null for a null or empty id, a duplicate id or a full registry (with a
// "[variant]" line on standard error for the last two).
SnesVariant *snes_variant_register_builtin(const char *id, const char *display_name, const char *module,
                                           const char *group, int32_t order, int32_t selector_enabled,
                                           uint32_t selector_wram_addr, uint8_t selector_value);
// Null for a null declaration, an empty id, an id of a builtin, a save
// namespace (or, without one, an id) that is no plain folder name, or a full
// registry; a declared record with the same id is overwritten in place.
SnesVariant *snes_variant_register_declared(const SnesVariantDeclaration *decl);
// Removes every declared record; builtins keep their order.
void snes_variant_clear_declared(void);
uint32_t snes_variant_count(void);
SnesVariant *snes_variant_at(uint32_t index);
SnesVariant *snes_variant_find(const char *id);
SnesVariant *snes_variant_active(void);
// 1 to 3.
int snes_variant_active_profile(void);

// A folder name made only of letters, digits, "-", "_" and "." that is not
// empty, "." or "..".
bool snes_variant_namespace_valid(const char *name);

// Binds (or rebinds) a program module id to the game record that runs it;
// an empty id and a 17th distinct id are ignored.
void snes_variant_bind_game_info(const char *module_id, const GameInfo *info);
// The record bound to the variant's module, else the generic frame driver's
// record made for the variant's id; null for a null variant.
const GameInfo *snes_variant_game_info_for(const SnesVariant *variant);

// 1 when the bytes' SHA-256 equals the digest.
int snes_variant_digest_matches(const uint8_t *bytes, size_t length, const uint8_t digest[32]);
// The image steps of a declared variant's check, on a source image already
// chosen: source digest, patch (limit 16 MiB), target digest, module match.
// 1 with the prepared image (malloc'd) in *out_image when out_image is given,
// else released; 0 with the reason in status.
int snes_variant_check_image(const SnesVariantDeclaration *decl, const ProgramModule *module,
                             const uint8_t *source, size_t source_length, uint8_t **out_image,
                             size_t *out_length, char *status, size_t status_size);
// The whole check of a declared variant (into its status and program
// module); 1 when it can be played. The launched image stands in when the
// variant names no source image of its own.
int snes_variant_check_declared(SnesVariant *variant, const uint8_t *launched, size_t launched_length,
                                uint8_t **out_image, size_t *out_length);
// Re-checks every record without keeping images.
void snes_variant_refresh(const uint8_t *launched, size_t launched_length);

// Makes the variant the one in play with the profile (cut to 1..3). The
// image to load comes back in *out_image: the launched image for a builtin
// (*out_owned 0), the prepared one for a declared variant (*out_owned 1,
// release with free). 0 with the reason in message; a failed preparation
// changes neither the active variant nor the save root.
int snes_variant_prepare(const char *id, int profile, const uint8_t *launched, size_t launched_length,
                         const uint8_t **out_image, size_t *out_length, int *out_owned, char *message,
                         size_t message_size);
// The save root of a variant and profile below the base root ("saves" when
// null or empty): the base root itself for a null variant or a builtin's
// profile 1, else "<base>/variants/<namespace>/p<profile 1..3>". Returns the
// formatted length (snprintf's).
int snes_variant_save_root(const SnesVariant *variant, int profile, const char *base_root, char *buf,
                           size_t size);
// 1 when "<base>/variants/last-selection.txt" names a registered variant
// (id into the buffer, profile 1..3 into *out_profile).
int snes_variant_load_last_selection(const char *base_root, char *id_buf, size_t size, int *out_profile);
// Writes it (creating "<base>/variants"); 1 on success.
int snes_variant_store_last_selection(const char *base_root, const SnesVariant *variant, int profile);

// Tests: an empty registry, no active variant, profile 1, no bindings and
// no base root.
void snes_variant_reset_for_tests(void);
