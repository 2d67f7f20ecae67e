/* The mod runtime's plain entry points: initialise, commit and activate for
 * the host; trusted plugins with their reset, frame and APU-write hooks and
 * the synthetic battery RAM request; the feature, option and resource
 * queries of the runtime layer and plugin code. Texts are copied into caller
 * buffers cut to size and always NUL-terminated. Compiles as C11 and C++. */
#ifndef CORVANE_SNES_MOD_RUNTIME_H
#define CORVANE_SNES_MOD_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*SnesModVoidCallback)(void);
// Returns nonzero to swallow the write.
typedef int (*SnesModApuWriteCallback)(uint16_t addr, uint8_t value);

// Trusted plugins compiled into (or loaded into) the executable. 0 for a null
// argument, an id that is not a valid package-style id, or an id already
// registered with another function; 1 otherwise.
int snes_mod_register_activation_plugin(const char *id, SnesModVoidCallback activate);
// As above, and marks the plugin as changing presentation only.
int snes_mod_register_presentation_plugin(const char *id, SnesModVoidCallback activate);

// Each list holds a function at most once, in registration order.
// 1 when listed (also when already listed), 0 for null. Reset callbacks run
// at every activation, before the plugins, and are never removed.
int snes_mod_register_reset_callback(SnesModVoidCallback fn);
int snes_mod_register_frame_callback(SnesModVoidCallback fn);
int snes_mod_register_apu_write_callback(SnesModApuWriteCallback fn);
// 1 for a power of two from 1024 to 131072 when no other size was requested
// since the last activation (the same size again is accepted); else 0.
int snes_mod_request_synthetic_sram_c(uint32_t size);

// 1 when a callback swallowed the CPU write to $2140-$217F.
int snes_mod_runtime_filter_apu_write_c(uint16_t addr, uint8_t value);
uint32_t snes_mod_runtime_synthetic_sram_size_c(void);
void snes_mod_runtime_frame_tick_c(void);

// Host interface. Root null means "mods"; null texts mean empty ones. 1 on
// success, 0 with the reason in snes_mod_runtime_last_error_c.
int snes_mod_runtime_initialize_c(const char *root, const char *target_id, const char *target_sha256);
int snes_mod_runtime_commit_c(const char *rom_path);
// Empties the frame and APU-write lists and the battery RAM request, runs the
// reset callbacks, then the plugins of the last successful commit.
void snes_mod_runtime_activate_plugins_c(void);
// Owned by the runtime; valid until the next call that may fail.
const char *snes_mod_runtime_last_error_c(void);

// 1 while the feature of the package's version in use is on.
int snes_mod_runtime_feature_enabled_c(const char *package_id, const char *feature_id);
// 1 with the option's value (the player's, else the manifest default).
int snes_mod_runtime_feature_option_value_c(const char *package_id, const char *feature_id,
                                            const char *option_id, char *buf, uint32_t capacity);
// 1 when a path is chosen for the resource and fits with its NUL.
int snes_mod_runtime_resource_path_c(const char *package_id, const char *feature_id,
                                     const char *resource_id, char *buf, size_t size);
// 1 with the installed folder of that version (null or empty: the version in
// use) when it fits with its NUL.
int snes_mod_runtime_package_root_c(const char *package_id, const char *version, char *buf,
                                    uint32_t size);

// Package exchange between machines. A package digest is 64 lowercase hex
// digits plus the NUL, so digest buffers need 65 bytes. Every text output
// is emptied on entry; error, id and version texts are cut to fit.
//
// 1 when the digest of the version (null or empty: the version in use) was
// computed and fitted, or computed when no buffer is given.
int snes_mod_runtime_package_digest_c(const char *package_id, const char *version, char *digest,
                                      uint32_t digest_size);
// 1 with a malloc'd archive of exactly that installed version (release it
// with snes_mod_runtime_free_blob_c) and its digest; 0 with the reason.
int snes_mod_runtime_export_package_c(const char *package_id, const char *version, void **blob,
                                      uint32_t *blob_size, char *digest, uint32_t digest_size, char *error,
                                      uint32_t error_size);
void snes_mod_runtime_free_blob_c(void *blob);
// Installs a received archive whose SHA-256 must equal `expected_digest`
// (either letter case), then selects the installed version. The checked
// archive holds the files every machine of the session must have, so an
// installed folder of the same id and version with other files is replaced
// (and put back when the new one cannot be placed); one with the same files
// is kept as it is.
int snes_mod_runtime_install_blob_c(const void *bytes, uint32_t size, const char *expected_digest,
                                    char *package_id, uint32_t package_id_size, char *version,
                                    uint32_t version_size, char *error, uint32_t error_size);


// Trusted plugins built as shared objects: a library placed in the
// "plugins" folder beside the executable exports
//   int corvane_mod_plugin_entry(const SnesModPluginHost *host);
// which registers its plugins and hooks through the table and returns
// nonzero. Packages never bring code; only these libraries and the
// executable itself provide plugins.
typedef struct SnesModPluginHost {
  uint32_t size;  // sizeof(SnesModPluginHost) of the loading program
  int (*register_activation_plugin)(const char *id, SnesModVoidCallback activate);
  int (*register_presentation_plugin)(const char *id, SnesModVoidCallback activate);
  int (*register_reset_callback)(SnesModVoidCallback fn);
  int (*register_frame_callback)(SnesModVoidCallback fn);
  int (*register_apu_write_callback)(SnesModApuWriteCallback fn);
  int (*request_synthetic_sram)(uint32_t size);
  int (*feature_enabled)(const char *package_id, const char *feature_id);
  int (*feature_option_value)(const char *package_id, const char *feature_id, const char *option_id, char *buf,
                              uint32_t capacity);
} SnesModPluginHost;
typedef int (*SnesModPluginEntry)(const SnesModPluginHost *host);
#define SNES_MOD_PLUGIN_ENTRY_NAME "corvane_mod_plugin_entry"

// Loads one library and runs its entry; 1 when it registered, 0 otherwise
// (with a "[mods]" line on standard error). A loaded library stays loaded.
int snes_mod_load_plugin_library(const char *path);
// Loads every "*.so" of the folder in name order; the number loaded. A
// missing folder loads nothing.
int snes_mod_load_plugin_folder(const char *dir);

#ifdef __cplusplus
}
#endif

#endif
