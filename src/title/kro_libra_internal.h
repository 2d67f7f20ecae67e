// What the slang presenter's OpenGL side (kro_libra.cpp) and its Vulkan
// side (kro_libra_vk.cpp) share: the wanted preset, the outcome, the
// library's entry points, the frame counter and the failure report.
#pragma once
#include <cstddef>
#include <cstdint>

#include "title/kro_libra.h"
#include "title/kro_libra_api.h"

struct KroLibraTable {
#define KRO_LIBRA_MEMBER(ret, name, params) ret(*name) params;
  KRO_LIBRA_FUNCS(KRO_LIBRA_MEMBER)
#undef KRO_LIBRA_MEMBER
};

constexpr size_t kKroLibraPathMax = 1100;

struct KroLibraShared {
  char want[kKroLibraPathMax + 1];
  bool want_dirty;
  int outcome;
  char outcome_msg[257];
  int lib_state;  // 0 not tried, 1 loaded, -1 unavailable
  KroLibraTable fn;
  uint64_t frame_count;
  KroLibraServices svc;
};
extern KroLibraShared g_libra;

// Loads the library on the first call; later calls answer the same.
bool kro_libra_load(void);
// Outcome with its text (truncated to the outcome's size).
void kro_libra_outcome(int outcome, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Reports a library error (null: none) for a stage ("preset", "OpenGL
// chain", ...), releases it, and forgets the wanted and built presets so
// nothing is retried until a preset is set again.
void kro_libra_fail(const char *stage, libra_error_t error);
// The start of both back ends' chain builds: with the library (and the back
// end's own entry points) ready, the wanted preset parsed into *preset (the
// caller frees it); otherwise the failure reported and false.
bool kro_libra_open_preset(bool library_ready, libra_shader_preset_t *preset);
// Forgets the wanted preset and every back end's built path.
void kro_libra_clear_paths(void);

// The Vulkan side's built path, cleared on failures of either side.
void kro_libra_vk_clear_path(void);
// Tests: forget the Vulkan record (its device objects are not touched).
void kro_libra_vk_reset(void);
