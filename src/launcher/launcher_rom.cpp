// [SECTION] Game file selection, view switching and commit.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "launcher/binds/launcher_hashes.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"
#include "launcher/launcher_settings.h"
#include "platform/corvane_paths.h"
#include "platform/platform_file.h"
#include "runtime/snes/cart.h"

using namespace lm;

namespace {

// The n >= t test keeps s + n - t inside s, so a tail longer than s gives false.
bool EndsWithCi(const char *s, const char *tail) {
  size_t n = strlen(s), t = strlen(tail);
  return n >= t && equal(s + n - t, tail);
}

// Cuts after the last '/' or '\\', whichever comes later: "a\\b/c.sfc" gives "c.sfc", and a path
// with neither is returned whole.
const char *BaseName(const char *path) {
  const char *slash = strrchr(path, '/'), *back = strrchr(path, '\\');
  const char *cut = slash > back ? slash : back;
  return cut ? cut + 1 : path;
}

// Measures and hashes the file in one streaming pass: 64-bit sizes, and only
// a bounded buffer, so a multi-gigabyte pick is neither mis-sized nor loaded
// whole.
void MeasureAndHash(LauncherModel *m, FILE *f) {
  // A failed fstat or an empty file leaves the size text empty, so the caller later shows "--",
  // and gives no verdicts.
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || st.st_size <= 0)
    return;
  uint64_t size = (uint64_t)st.st_size;
  // 2^17 bytes make one Mbit: 4194304 bytes show as "4.00 MB (32 Mbit)".
  snprintf(m->rom_size_text, sizeof(m->rom_size_text), "%.2f MB (%" PRIu64 " Mbit)", (double)size / 1048576.0,
           size >> 17);
  // Disc consoles get a size but no hashing.
  if (DiscConsole(m))
    return;
  std::vector<uint8_t> buffer(1 << 16);
  uint8_t *chunk = buffer.data();
  size_t got = fread(chunk, 1, buffer.size(), f);
  if (got == 0)
    return;
  // The header skip comes from cart_copier_header_size; when that is 0, a 16-byte header is
  // skipped for files that start with the NES magic. The skip applies to the first chunk only,
  // since from is reset to 0 after it.
  size_t skip = cart_copier_header_size(size);
  if (!skip && size > 16 && got >= 4 && memcmp(chunk, "NES\x1A", 4) == 0)
    skip = 16;
  // A first read shorter than the header leaves nothing to hash.
  if (skip > got)
    return;
  uint32_t crc = 0;
  PallixSha256 sha256;
  PallixSha1 sha1;
  pallix_sha256_init(&sha256);
  pallix_sha1_init(&sha1);
  const bool want_sha1 = m->expected_sha1_count > 0;
  uint64_t total = 0;
  size_t from = skip;
  for (;;) {
    crc = pallix_crc32_continue(crc, chunk + from, got - from);
    pallix_sha256_update(&sha256, chunk + from, got - from);
    if (want_sha1)
      pallix_sha1_update(&sha1, chunk + from, got - from);
    // total counts the skipped header too, so it can be compared with the full file size.
    total += got;
    from = 0;
    got = fread(chunk, 1, buffer.size(), f);
    if (got == 0)
      break;
  }
  // A read error, or a total that differs from the size fstat gave, returns with all three
  // verdicts still false as set_rom left them.
  if (ferror(f) || total != size)
    return;  // a short read leaves no verdicts
  uint8_t digest[32];
  pallix_sha256_final(&sha256, digest);
  // The CRC verdict needs an expected CRC; SHA-256 passes if any 32-byte entry of the list
  // matches; a SHA-1 entry counts only when it is exactly 40 characters, compared without case.
  m->rom_crc_ok = m->has_expected_crc32 && crc == m->expected_crc32;
  for (int64_t i = 0; m->expected_sha256_list && i < m->expected_sha256_count; i++)
    if (memcmp(m->expected_sha256_list + 32 * i, digest, 32) == 0)
      m->rom_sha256_ok = true;
  if (want_sha1) {
    uint8_t d1[20];
    pallix_sha1_final(&sha1, d1);
    pallix_sha1_hex(d1, m->rom_sha1);
    for (int64_t i = 0; i < m->expected_sha1_count; i++) {
      const char *want = m->expected_sha1_list[i];
      if (want && strnlen(want, 41) == 40 && strncasecmp(want, m->rom_sha1, 40) == 0)
        m->rom_sha1_ok = true;
    }
  }
}

// Keeps disc_selected in range, then ties the chosen file to a disc: first by exact path, then by
// base name without extension. Example: "/a/disc2.chd" against ".../disc1.cue" and ".../disc2.cue"
// matches index 1. With no match, the chosen path is stored over the selected disc's path.
// SelectedDisc is the disc's number, or the index + 1 when the number is not positive.
void SelectDisc(LauncherModel *m) {
  if (m->disc_count <= 0) {
    m->disc_selected = -1;
    return;
  }
  if (m->disc_selected < 0 || m->disc_selected >= m->disc_count)
    m->disc_selected = 0;
  if (m->rom_chosen) {
    int found = -1;
    for (int i = 0; i < m->disc_count && found < 0; i++) {
      // A custom path that is not empty overrides the disc's default path.
      const char *p = m->disc_paths[i][0] ? m->disc_paths[i] : m->disc_set[i].default_path;
      if (p && strcmp(p, m->rom_path) == 0)
        found = i;
    }
    if (found < 0) {
      char want[128];
      Copy(want, BaseName(m->rom_path));
      if (char *dot = strrchr(want, '.'))
        *dot = 0;
      for (int i = 0; i < m->disc_count && found < 0; i++) {
        const char *p = m->disc_paths[i][0] ? m->disc_paths[i] : m->disc_set[i].default_path;
        char name[128];
        Copy(name, BaseName(p ? p : ""));
        if (char *dot = strrchr(name, '.'))
          *dot = 0;
        if (equal(name, want))
          found = i;
      }
    }
    if (found >= 0)
      m->disc_selected = found;
    else
      Copy(m->disc_paths[m->disc_selected], m->rom_path);
  }
  int number = m->disc_set[m->disc_selected].number;
  m->settings.SelectedDisc = number > 0 ? number : m->disc_selected + 1;
}

}  // namespace

// An .sbi name never becomes the game: it goes to sbi_callback together with the current game, and
// only a path the callback writes to out is set, through a recursive call.
void launcher_model_set_rom(LauncherModel *m, const char *path) {
  if (!m)
    return;
  if (!path)
    path = "";
  size_t n = strlen(path);
  if (n > 3 && EndsWithCi(path, ".sbi")) {
    m->message[0] = 0;
    if (m->rom_chosen && m->sbi_callback) {
      char out[512] = "";
      if (m->sbi_callback(m->rom_path, path, out, sizeof(out), m->message, sizeof(m->message)))
        launcher_model_set_rom(m, out);
    } else {
      Copy(m->message, "Select a supported disc first, then select its matching SBI file.");
    }
    return;
  }
  // All per-file state is reset before measuring, so no verdict, name or problem from the previous
  // file survives.
  m->message[0] = 0;
  m->rom_chosen = n > 0;
  Copy(m->rom_path, path);
  m->rom_sha1[0] = 0;
  m->effective_rom_path[0] = 0;
  m->rom_patch_message[0] = 0;
  Copy(m->rom_display_name, m->rom_chosen ? BaseName(m->rom_path) : "(none)");
  m->rom_size_text[0] = 0;
  m->rom_crc_ok = m->rom_sha256_ok = m->rom_sha1_ok = false;
  m->rom_problem[0] = 0;
  if (m->rom_chosen) {
    // Only a regular file is opened: a FIFO (a cartridge or a cue sheet)
    // would hold the launcher in the open.
    if (FILE *f = platform_open_regular(m->rom_path, nullptr)) {
      // Done before the load check and the disc step, which read the size and verdicts it leaves.
      MeasureAndHash(m, f);
      fclose(f);
    }
    // The host's own load check: what the game would refuse is refused
    // here, with its reason, before Play or a rebuild can reach it.
    if (!DiscConsole(m) && m->rom_check_callback &&
        !m->rom_check_callback(m->rom_path, m->rom_problem, (int)sizeof(m->rom_problem)) && !m->rom_problem[0])
      Copy(m->rom_problem, "This file cannot be loaded.");
  }
  // "--" covers no file, an unopened file and an empty file.
  if (!m->rom_size_text[0])
    Copy(m->rom_size_text, "--");
  // Runs for disc consoles and for any model with disc entries. The inspect callback is tried
  // first, then the profile's disc_identify, and CheckDisc is told which, if either, succeeded.
  if (DiscConsole(m) || m->disc_count > 0) {
    SelectDisc(m);
    memset(&m->disc_info, 0, sizeof(m->disc_info));
    bool identified = false;
    if (m->rom_chosen && m->disc_inspect_callback && m->disc_inspect_callback(m->rom_path, &m->disc_info)) {
      identified = true;
    } else if (m->rom_chosen && m->profile && m->profile->disc_identify && m->profile->disc_identify(m, &m->disc_info)) {
      identified = true;
    } else {
      memset(&m->disc_info, 0, sizeof(m->disc_info));  // a failed inspection's leftovers
    }
    if (m->rom_chosen)
      CheckDisc(m, identified);
  } else {
    // -1 marks a cartridge model as having no disc selection.
    m->disc_selected = -1;
  }
  // A pending MSU-1 patch needs a matched CRC, so it never arms for a model without an expected
  // CRC.
  m->msu1_patch_pending = m->msu1_offered && m->msu1_patch_path[0] && m->rom_chosen && m->rom_crc_ok &&
                          !m->msu1_patch_done;
  if (m->bios_needed && (m->bios_check_callback || m->bios_inspect_callback))
    launcher_model_refresh_bios_status(m);
}

const char *launcher_model_rom_path(const LauncherModel *m) { return m ? m->rom_path : ""; }

// effective_rom_path is cleared by each set_rom, so until something fills it this gives the chosen
// path.
const char *launcher_model_effective_rom_path(const LauncherModel *m) {
  if (!m)
    return "";
  return m->effective_rom_path[0] ? m->effective_rom_path : m->rom_path;
}

bool launcher_model_rom_digest_known(const LauncherModel *m) {
  return m && (m->has_expected_crc32 || m->expected_sha256_count > 0 || m->expected_sha1_count > 0);
}

// Needs a chosen file and at least one expected digest; a console with no digests is never
// "verified".
bool launcher_model_rom_verified(const LauncherModel *m) {
  if (!m || !m->rom_chosen)
    return false;
  return launcher_model_rom_digest_known(m) && AllDigestsMatch(m);
}

const char *launcher_model_rom_problem(const LauncherModel *m) { return m && m->rom_chosen ? m->rom_problem : ""; }

// Accepts views 0 to 9 only. Entering a netplay view while netplay is effective reports activity 1
// once, and returning to the dashboard reports 0, so the callback sees each change once. Leaving
// the lobby browser stops its refresh.
void launcher_model_set_view(LauncherModel *m, int view) {
  if (!m || view < 0 || view > 9)
    return;
  bool netplay_view = view == kViewLobbyBrowser || view == kViewLobbyRoom || view == kViewNetplayMode ||
                      view == kViewSignIn;
  if (netplay_view && m->netplay_effective && !m->netplay_activity_reported) {
    m->netplay_activity_reported = true;
    if (m->netplay_activity_callback)
      m->netplay_activity_callback(1);
  }
  if (view == kViewDashboard && m->netplay_activity_reported) {
    m->netplay_activity_reported = false;
    if (m->netplay_activity_callback)
      m->netplay_activity_callback(0);
  }
  if (m->view == kViewLobbyBrowser && view != kViewLobbyBrowser)
    m->lobby_browser_refresh = false;
  m->view = view;
}

// The settings are copied out whenever both pointers are non-null; the sidecar is then written
// only for a single, readable cartridge file that has no problem, outside the setup flow, and
// matched when any digest is expected.
void launcher_model_commit(LauncherModel *m, RecompLauncherCHostConfig *settings) {
  if (!m)
    return;
  if (settings)
    *settings = m->settings;
  if (m->setup_flow || m->disc_count > 1 || DiscConsole(m) || !m->rom_path[0] || !FileReadable(m->rom_path) ||
      m->rom_problem[0])
    return;
  bool any = m->has_expected_crc32 || m->expected_sha256_count > 0 || m->expected_sha1_count > 0;
  if (any && !launcher_model_rom_verified(m))
    return;
  char full[1024];
  // The stored path is made absolute so it does not depend on the working directory of whoever
  // reads the sidecar.
  if (!corvane_abspath(m->rom_path, full, sizeof(full)))
    return;
  // The same sidecar goes to the empty-named directory and, when ExeDir succeeds, to the
  // executable's directory; "rom.cfg" is used when the model names none.
  const char *name = m->rom_sidecar_name[0] ? m->rom_sidecar_name : "rom.cfg";
  lm_write_sidecar_in_dir("", name, full);
  char exe_dir[260];
  if (ExeDir(exe_dir, sizeof(exe_dir)))
    lm_write_sidecar_in_dir(exe_dir, name, full);
}
