/* The C boundary between the launcher and a mod runtime: one table of
 * function pointers and the fixed-size records its functions fill. Plain data
 * only (character arrays, no pointers, no ownership), so every console port
 * of the launcher can share it; this header compiles as C11 and as C++.
 *
 * Texts are NUL-terminated; a provider copies longer texts cut to the
 * array's width less one byte. Flags are 0 or 1. A NULL function slot means
 * the service is not offered; callers test a slot before calling it. A caller
 * clears a record before a get call and reads it only when the call returned
 * non-zero. */
#ifndef CORVANE_RECOMP_LAUNCHER_MOD_PROVIDER_H
#define CORVANE_RECOMP_LAUNCHER_MOD_PROVIDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RecompLauncherCModAuthorLink {
  char name[64];
  char url[256];
} RecompLauncherCModAuthorLink;

typedef struct RecompLauncherCModPackage {
  char id[96];
  char version[32];
  char name[128];
  char author[96];
  RecompLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char license[64];
  char source_label[128];
  char source_url[256];
  char status[256];
  int32_t enabled;
  int32_t option_count;
  int32_t removable;
  int32_t needs_attention;
} RecompLauncherCModPackage;

typedef struct RecompLauncherCModVersion {
  char version[32];
  int32_t selected;
  int32_t removable;
} RecompLauncherCModVersion;

typedef struct RecompLauncherCModFeature {
  char id[96];
  char package_id[96];
  char version[32];
  char package_name[128];
  char name[128];
  char author[96];
  RecompLauncherCModAuthorLink author_links[8];
  int32_t author_link_count;
  char description[512];
  char source_label[128];
  char source_url[256];
  char group[96];
  char status[256];
  int32_t enabled;
  int32_t option_count;
  int32_t needs_attention;
  int32_t camera_controls;
  int32_t hidden;
  int32_t stage; /* 0 ordinary, 1 experimental, 2 developer instrument */
} RecompLauncherCModFeature;

typedef struct RecompLauncherCModOption {
  char id[96];
  char label[128];
  char description[512];
  char group[96];
  char value[128];
  char default_value[128];
  int32_t kind; /* 0 boolean, 1 choice, 2 integer, 3 free text */
  int64_t minimum;
  int64_t maximum;
  int64_t step;
  int32_t choice_count;
  int32_t read_only;
} RecompLauncherCModOption;

typedef struct RecompLauncherCModChoice {
  char value[128];
  char label[128];
} RecompLauncherCModChoice;

typedef struct RecompLauncherCModResource {
  char id[96];
  char label[128];
  char description[512];
  char path[1024];
  char status[256];
  char file_patterns[128];
  char file_description[128];
  int32_t required;
  int32_t valid;
  char format[64];
} RecompLauncherCModResource;

typedef struct RecompLauncherCModDiagnostic {
  int32_t severity; /* 2 = error */
  char scope[192];
  char message[512];
  char related_package_id[96];
  char related_feature_id[96];
} RecompLauncherCModDiagnostic;

typedef struct RecompLauncherCModProvider RecompLauncherCModProvider;
struct RecompLauncherCModProvider {
  void *user_data;
  int (*package_count)(void *user);
  int (*package_get)(void *user, int index, RecompLauncherCModPackage *out);
  int (*option_get)(void *user, const char *package_id, int index, RecompLauncherCModOption *out);
  int (*choice_get)(void *user, const char *package_id, const char *option_id, int index,
                    RecompLauncherCModChoice *out);
  int (*version_count)(void *user, const char *package_id);
  int (*version_get)(void *user, const char *package_id, int index, RecompLauncherCModVersion *out);
  int (*install)(void *user, const char *archive_path);
  int (*remove)(void *user, const char *package_id, const char *version);
  int (*enable)(void *user, const char *package_id, int on);
  int (*select)(void *user, const char *package_id, const char *version);
  int (*set_option)(void *user, const char *package_id, const char *option_id, const char *value);
  int (*commit)(void *user, const char *rom_path);
  const char *(*error)(void *user);
  int (*feature_count)(void *user);
  int (*feature_get)(void *user, int index, RecompLauncherCModFeature *out);
  int (*feature_option_get)(void *user, const char *package_id, const char *feature_id, int index,
                            RecompLauncherCModOption *out);
  int (*feature_choice_get)(void *user, const char *package_id, const char *feature_id,
                            const char *option_id, int index, RecompLauncherCModChoice *out);
  int (*feature_enable)(void *user, const char *package_id, const char *feature_id, int on);
  int (*feature_set_option)(void *user, const char *package_id, const char *feature_id,
                            const char *option_id, const char *value);
  int (*diagnostic_count)(void *user, const char *package_id, const char *feature_id);
  int (*diagnostic_get)(void *user, const char *package_id, const char *feature_id, int index,
                        RecompLauncherCModDiagnostic *out);
  const char *file_extension;
  const char *file_type_label;
  int (*apply_for_match)(void *user, const char *rom_path);
  int (*feature_resource_count)(void *user, const char *package_id, const char *feature_id);
  int (*feature_resource_get)(void *user, const char *package_id, const char *feature_id, int index,
                              RecompLauncherCModResource *out);
  int (*feature_resource_set_path)(void *user, const char *package_id, const char *feature_id,
                                   const char *resource_id, const char *path);
  int (*load_error_count)(void *user);
  int (*load_error_get)(void *user, int index, RecompLauncherCModDiagnostic *out);
  int32_t hide_marked_features;
  int32_t async_prepare;
  /* 0: `commit` must still run; 1: the plan is ready; other: failure. */
  int (*prepare)(void *user, const char *rom_path, const char *effective_rom_path, int for_launch);
  const void *(*plan_token)(void *user, const RecompLauncherCModProvider *provider);
};

/* The record layouts are a boundary shared by separately built code. */
#if defined(__cplusplus)
#define CORVANE_PROVIDER_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define CORVANE_PROVIDER_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
CORVANE_PROVIDER_ASSERT(sizeof(RecompLauncherCModAuthorLink) == 320, "author link layout");
CORVANE_PROVIDER_ASSERT(sizeof(RecompLauncherCModPackage) == 4148, "package record layout");
CORVANE_PROVIDER_ASSERT(sizeof(RecompLauncherCModVersion) == 40, "version record layout");
CORVANE_PROVIDER_ASSERT(sizeof(RecompLauncherCModFeature) == 4412, "feature record layout");
CORVANE_PROVIDER_ASSERT(sizeof(RecompLauncherCModOption) == 1128, "option record layout");
CORVANE_PROVIDER_ASSERT(sizeof(RecompLauncherCModChoice) == 256, "choice record layout");
CORVANE_PROVIDER_ASSERT(sizeof(RecompLauncherCModResource) == 2344, "resource record layout");
CORVANE_PROVIDER_ASSERT(sizeof(RecompLauncherCModDiagnostic) == 900, "diagnostic record layout");
#undef CORVANE_PROVIDER_ASSERT

/* The mod runtime's table: NULL until the runtime is initialised. */
const RecompLauncherCModProvider *snes_mod_runtime_launcher_provider_c(void);

#ifdef __cplusplus
}
#endif

#endif
