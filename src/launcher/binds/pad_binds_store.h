// Pad-profile store: for one console's gamepad actions, a default mapping and
// one mapping per physical pad (keyed by SDL joystick GUID) in "input.ini".
// Bindings are SDL gamepad token texts ("dpup", "lefty-", ...). One generic
// store, instantiated per console by a constant description. Every changing
// operation rewrites the whole file through a temporary file and rename.
// UI thread only.
#pragma once
#include <cstddef>
#include <cstdint>

enum { kPadBindsMaxActions = 24, kPadBindsSlots = 16, kPadBindsMaxStores = 4 };

struct PadBindsSpec {
  const char *const *action_keys;
  const char *const *default_tokens;  // null entry: unbound
  uint32_t action_count;
  int32_t cardinal_count;
  uint32_t default_deadzone;
  int32_t key_width;  // 0: the longest key, at least 11
  const char *header;
  const char *const *legacy_probe;  // null-terminated line prefixes, or null
  int32_t first_cardinal;
};

struct PadBindsMap {
  char guid[40];
  char name[64];
  bool name_custom;
  int deadzone;
  char tokens[kPadBindsMaxActions][48];
  bool used;
};

struct PadBindsStore {
  const PadBindsSpec *spec;
  char defaults[kPadBindsMaxActions][48];
  PadBindsMap maps[kPadBindsSlots];
  bool loaded;
  char path[1024];
};

extern const PadBindsSpec kSnesPadSpec;
extern const PadBindsSpec kPsxPadSpec;
extern const PadBindsSpec kN64PadSpec;

void plx_pad_binds_init(const PadBindsSpec *spec, const char *path);
void plx_pad_binds_label(const PadBindsSpec *spec, const char *path, const char *guid, int action, char *out, size_t size);
void plx_pad_binds_set(const PadBindsSpec *spec, const char *path, const char *guid, int action, int kind, int index,
                       int direction);
void plx_pad_binds_reset(const PadBindsSpec *spec, const char *path, const char *guid);
void plx_pad_binds_remember(const PadBindsSpec *spec, const char *path, const char *guid, const char *name,
                            int deadzone);
void plx_pad_binds_save_profile(const PadBindsSpec *spec, const char *path, const char *guid, const char *name,
                                int custom, int deadzone);
void plx_pad_binds_rename(const PadBindsSpec *spec, const char *path, const char *guid, const char *name);
void plx_pad_binds_delete(const PadBindsSpec *spec, const char *path, const char *guid);
int plx_pad_binds_known_count(const PadBindsSpec *spec, const char *path);
int plx_pad_binds_known_at(const PadBindsSpec *spec, const char *path, int index, char *guid_out, size_t guid_size,
                           char *name_out, size_t name_size);
void plx_pad_binds_name(const PadBindsSpec *spec, const char *path, const char *guid, char *out, size_t size);
int plx_pad_binds_name_is_custom(const PadBindsSpec *spec, const char *path, const char *guid);
int plx_pad_binds_deadzone(const PadBindsSpec *spec, const char *path, const char *guid);
// `file_name` placed in the folder of `base_path` (after its last "/" or "\").
void plx_pad_binds_sibling_path(const char *base_path, const char *file_name, char *out, size_t size);

// Per-console families: the generic operations with their console's spec.
#define PLX_PAD_BINDS_FAMILY_DECL(prefix, label_name)                                                                  \
  void prefix##_init(const char *path);                                                                               \
  void prefix##_##label_name(const char *path, const char *guid, int action, char *out, size_t size);                 \
  void prefix##_set(const char *path, const char *guid, int action, int kind, int index, int direction);              \
  void prefix##_reset(const char *path, const char *guid);                                                            \
  void prefix##_remember(const char *path, const char *guid, const char *name, int deadzone);                         \
  void prefix##_save_profile(const char *path, const char *guid, const char *name, int custom, int deadzone);         \
  void prefix##_rename(const char *path, const char *guid, const char *name);                                         \
  void prefix##_delete(const char *path, const char *guid);                                                           \
  int prefix##_known_count(const char *path);                                                                         \
  int prefix##_known_at(const char *path, int index, char *guid_out, size_t guid_size, char *name_out,                \
                        size_t name_size);                                                                            \
  void prefix##_name(const char *path, const char *guid, char *out, size_t size);                                     \
  int prefix##_name_is_custom(const char *path, const char *guid);                                                    \
  int prefix##_deadzone(const char *path, const char *guid);

PLX_PAD_BINDS_FAMILY_DECL(plx_psx_pad_binds, label)
PLX_PAD_BINDS_FAMILY_DECL(plx_snes_pad_binds, label)
PLX_PAD_BINDS_FAMILY_DECL(plx_n64_pad_binds, source)

// The sibling "input.ini" of an N64 binding path.
void plx_n64_pad_binds_path(const char *base_path, char *out, size_t size);
// The spec action of a Super Nintendo editor row (Up, Down, Left, Right, A, B,
// X, Y, L, R, Start, Select), -1 beyond.
int plx_snes_pad_binds_index_from_ui(int row);
// A "config.ini" gamepad token as a store token, or null.
const char *plx_snes_pad_binds_legacy_token(const char *token);

// Releases every store (tests only).
void plx_pad_binds_reset_for_tests(void);
