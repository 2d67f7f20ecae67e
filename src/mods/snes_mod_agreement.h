/* How two machines agree on one mod set before playing together: the
 * effective set as text, the cosmetic allowlist a host hands in, fixed-size
 * rows of the local plan and of the installed packages, the check of a
 * host's set against the local one, its adoption, and a temporary selection
 * undone when the match ends. Plain C entry points for a host program.
 *
 * Texts come back through a caller buffer cut to size and terminated; a NULL
 * buffer or size 0 asks for the length only. Compiles as C11 and C++. */
#ifndef CORVANE_SNES_MOD_AGREEMENT_H
#define CORVANE_SNES_MOD_AGREEMENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One package of the local plan or of the catalogue. */
typedef struct SnesModPackageRow {
  char id[96];
  char version[32];
  char name[64];      /* the package's name, or its id when the name is empty */
  char features[192]; /* plan rows: counting feature ids joined by ","; installed rows: empty */
} SnesModPackageRow;

/* Result codes of the check and the adoption. */
enum {
  SNES_MOD_SET_AGREE = 0,
  SNES_MOD_SET_MISSING_PACKAGE = 1,
  SNES_MOD_SET_MISSING_VERSION = 2,
  SNES_MOD_SET_DIFFERS = 3,
  SNES_MOD_SET_TOO_LARGE = 4
};

/* Items "id@version" or "id@version#digest" separated by ";". */
void snes_mod_runtime_set_cosmetic_allow_c(const char *allowlist);
uint32_t snes_mod_runtime_get_cosmetic_allow_c(char *buf, uint32_t size);
/* One line per counted feature: "id@version/feature opt=value ...", or "(none)". */
uint32_t snes_mod_runtime_effective_set_c(char *buf, uint32_t size);
/* One line per exempt package: "id@version#digest". */
uint32_t snes_mod_runtime_exempted_packages_c(char *buf, uint32_t size);
/* One line per enabled cosmetic feature the allowlist does not approve. */
uint32_t snes_mod_runtime_unapproved_cosmetics_c(char *buf, uint32_t size);
/* -1 unknown package, 1 installed (the version, or any when NULL/empty), 0 not
 * that version; the display name of the lowest installed version either way. */
int snes_mod_runtime_have_package_c(const char *package_id, const char *version, char *name, uint32_t name_size);
/* Number of features of the version in use lacking a required file. */
int snes_mod_runtime_missing_files_c(const char *package_id, char *buf, uint32_t size);

int snes_mod_runtime_plan_rows_c(SnesModPackageRow *rows, int max);
int snes_mod_runtime_installed_rows_c(SnesModPackageRow *rows, int max);
int snes_mod_runtime_check_set_c(const char *host_set, char *message, unsigned size);
/* Either the whole host set is adopted and saved, or nothing changes. */
int snes_mod_runtime_adopt_set_c(const char *host_set, char *message, unsigned size);
int snes_mod_runtime_begin_temporary_c(void);
void snes_mod_runtime_end_temporary_c(void);

#ifdef __cplusplus
}
#endif

#endif
