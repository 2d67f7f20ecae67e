// Helpers the launcher model's files share.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_table.h"

namespace lm {

// Truncating copy into a fixed array; null copies as empty.
inline void Copy(char *dst, size_t size, const char *src) {
  if (!size)
    return;
  if (!src)
    src = "";
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}
template <size_t N>
inline void Copy(char (&dst)[N], const char *src) {
  Copy(dst, N, src);
}

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
inline float ClampF(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
inline int Player(int player) { return Clamp(player, 0, 7); }

inline bool ProfileIs(const LauncherModel *m, const char *key) {
  return m && m->profile && m->profile->key && strcmp(m->profile->key, key) == 0;
}
inline bool DiscConsole(const LauncherModel *m) {
  return m->profile && m->profile->features[kLauncherFeatureDiscConsole] != 0;
}
// Every digest the game file is expected to have matches (true when none is).
inline bool AllDigestsMatch(const LauncherModel *m) {
  if (m->has_expected_crc32 && !m->rom_crc_ok)
    return false;
  if (m->expected_sha256_count > 0 && !m->rom_sha256_ok)
    return false;
  if (m->expected_sha1_count > 0 && !m->rom_sha1_ok)
    return false;
  return true;
}
// Pad rows of the profile (12 without one), at most 24.
inline int ProfileRows(const LauncherModel *m) {
  int n = m->profile ? m->profile->pad_button_count : 12;
  return Clamp(n, 0, 24);
}
bool FileReadable(const char *path);

// The launcher's own checks of the chosen disc image: fills what the
// identity left at zero (ISO header, serial, tracks, SBI state) and decides
// the verdict.
void CheckDisc(LauncherModel *m, bool identified);
// The disc may be played: a verdict other than none or failed.
inline bool DiscAccepted(const LauncherModel *m) {
  return m->rom_chosen && m->disc_info.verdict != 0 && m->disc_info.verdict != 3;
}

// The seed's netplay table with its call forms (null without one).
const RecompNetplayTable *NetplayTableOf(const LauncherModel *m);

// The folder used for "beside the executable" (tests point it elsewhere).
bool ExeDir(char *out, size_t size);

}  // namespace lm

// Reads a remembered game path at start (first line of `name` in the working
// folder, then beside the executable).
int lm_try_cached_rom_name(const char *name, char out[1024]);
int lm_cache_candidate_path(const char *folder, const char *name, char *out, size_t size);
void lm_persist_setup_sidecars(LauncherModel *m);
void lm_write_sidecar_in_dir(const char *folder, const char *name, const char *content);
