// [SECTION] Setup flow questions and the sidecar files that remember the
// chosen game file, discs and firmware image between runs.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"
#include "platform/corvane_paths.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"

using namespace lm;

namespace {

// Test override for the executable's folder; exe_dir_overridden tells an empty override apart from
// having none.
struct {
  std::string exe_dir_override;
  bool exe_dir_overridden;
} s_setup;

// A chosen path wins; otherwise the disc set's default is used, or an empty string, so callers can
// pass the result on without a null check.
const char *DiscPath(const LauncherModel *m, int i) {
  if (m->disc_paths[i][0])
    return m->disc_paths[i];
  return m->disc_set && m->disc_set[i].default_path ? m->disc_set[i].default_path : "";
}

bool DiscVerdictAccepted(const LauncherModel *m) { return !DiscConsole(m) || DiscAccepted(m); }

// A disc that has an identity other machines can match.
bool DiscIdentified(const LauncherModel *m) { return m->rom_chosen && m->disc_info.serial[0] != 0; }

void WriteAll(LauncherModel *m, const char *folder, const char *rom, const char *disc, const char *bios) {
  // The ROM sidecar is rom.cfg unless the model names its own; a null or empty content removes a
  // sidecar, so clearing a choice deletes its file.
  const char *rom_name = m->rom_sidecar_name[0] ? m->rom_sidecar_name : "rom.cfg";
  lm_write_sidecar_in_dir(folder, rom_name, rom);
  lm_write_sidecar_in_dir(folder, "disc.cfg", disc);
  lm_write_sidecar_in_dir(folder, "bios.cfg", bios);
}

bool FolderOf(const char *path, char *out, size_t size) {
  const char *slash = strrchr(path, '/'), *back = strrchr(path, '\\');
  // The cut falls at whichever separator comes later, so mixed separators work; for example,
  // C:\a/b\rom.sfc cuts at the last back slash.
  const char *cut = slash > back ? slash : back;
  if (!cut)
    return false;
  size_t n = (size_t)(cut - path);
  // A path whose only separator is its first character, such as /rom, yields no folder and fails,
  // as does a folder too long for out.
  if (n < 1 || n >= size)
    return false;
  memcpy(out, path, n);
  out[n] = 0;
  return true;
}

}  // namespace

namespace lm {

bool ExeDir(char *out, size_t size) {
  if (s_setup.exe_dir_overridden) {
    // Fails instead of truncating when the override does not fit with its terminator.
    if (s_setup.exe_dir_override.size() >= size)
      return false;
    memcpy(out, s_setup.exe_dir_override.c_str(), s_setup.exe_dir_override.size() + 1);
    return true;
  }
  char exe[1100];
  if (!corvane_exe_path(exe, sizeof(exe)))
    return false;
  return FolderOf(exe, out, size);
}

}  // namespace lm

void launcher_sidecar_set_exe_dir_for_tests(const char *folder) {
  s_setup.exe_dir_overridden = folder != nullptr;
  s_setup.exe_dir_override = folder ? folder : "";
}

void lm_write_sidecar_in_dir(const char *folder, const char *name, const char *content) {
  if (!name || !name[0])
    return;
  if (!folder)
    folder = "";
  char path[1100];
  size_t fl = strlen(folder);
  int n;
  // Joins the folder and name with '/' unless the folder is empty or already ends in a separator;
  // a path that would not fit is dropped without writing.
  if (!fl)
    n = snprintf(path, sizeof(path), "%s", name);
  else if (folder[fl - 1] == '/' || folder[fl - 1] == '\\')
    n = snprintf(path, sizeof(path), "%s%s", folder, name);
  else
    n = snprintf(path, sizeof(path), "%s/%s", folder, name);
  if (n < 0 || (size_t)n >= sizeof(path))
    return;
  if (!content || !content[0]) {
    remove(path);
    return;
  }
  // Written beside and renamed over, so nothing in its place (a FIFO would
  // wait for a reader) is opened for writing; only a file or nothing is
  // replaced.
  PlatformReadStatus there = platform_check_regular(path);
  // A missing file may be created; any other status besides a regular file stops the write.
  if (there != kPlatformReadOk && there != kPlatformReadCannotOpen) {
    fprintf(stderr, "[launcher] '%s' %s; it is not written\n", path, platform_read_status_text(there, 0));
    return;
  }
  // The content gets a single trailing newline, which TryOne strips again when reading.
  const std::string line = std::string(content) + "\n";
  platform_write_file_atomic(path, line.data(), line.size());
}

int lm_cache_candidate_path(const char *folder, const char *name, char *out, size_t size) {
  if (!name || !name[0] || !out || size == 0)
    return 0;
  // A name that contains a separator or a drive letter, or that comes with no folder, is used as
  // it stands; for example, folder /opt/g with rom.cfg gives /opt/g/rom.cfg, while D:/x.cfg stays
  // unchanged.
  bool alone = strchr(name, '/') || strchr(name, '\\') || (strlen(name) > 2 && name[1] == ':') || !folder ||
               !folder[0];
  int n = alone ? snprintf(out, size, "%s", name) : snprintf(out, size, "%s/%s", folder, name);
  // Returns 1 only when the output is non-empty and nothing was truncated.
  return n >= 1 && (size_t)n <= size - 1;
}

// A sidecar holds one path, or a disc set's paths (at most 4160 bytes as
// written here).
constexpr size_t kSidecarMaxBytes = 8192;

static bool TryOne(const char *path, char out[1024]) {
  uint8_t *bytes = nullptr;
  size_t size = 0;
  PlatformReadStatus status = platform_read_regular_file(path, kSidecarMaxBytes, &bytes, &size);
  if (status != kPlatformReadOk) {
    if (status != kPlatformReadCannotOpen)
      fprintf(stderr, "[launcher] '%s' %s; it is not read\n", path, platform_read_status_text(status, 0));
    return false;
  }
  // The first line, cut to what the caller's 1024 characters hold.
  char line[1025] = "";
  size_t n = 0;
  // Copies up to and including the first newline, at most 1024 bytes, so a longer first line is
  // cut at that point.
  while (n < size && n < sizeof(line) - 1) {
    line[n] = (char)bytes[n];
    if (bytes[n++] == '\n')
      break;
  }
  line[n] = 0;
  free(bytes);
  n = strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  if (!n)
    return false;
  // A remembered file that is no longer one the launcher can read is passed
  // over; anything but a plain absence is said, so the player knows why.
  status = platform_check_regular(line);
  if (status != kPlatformReadOk) {
    // errno is captured before fprintf can change it.
    const int error_number = errno;
    if (!(status == kPlatformReadCannotOpen && error_number == ENOENT))
      fprintf(stderr, "[launcher] the file '%s' remembered in '%s' %s; it is not used\n", line, path,
              platform_read_status_text(status, error_number));
    return false;
  }
  Copy(out, 1024, line);
  return true;
}

int lm_try_cached_rom_name(const char *name, char out[1024]) {
  if (!name || !name[0])
    return 0;
  // The name is tried as given, relative to the working folder, and then beside the executable.
  if (TryOne(name, out))
    return 1;
  char dir[1024], path[1100];
  if (ExeDir(dir, sizeof(dir)) && lm_cache_candidate_path(dir, name, path, sizeof(path)) && TryOne(path, out))
    return 1;
  return 0;
}

void lm_persist_setup_sidecars(LauncherModel *m) {
  const char *rom = m->rom_path[0] ? m->rom_path : nullptr;
  const char *bios = m->bios_needed && m->settings.BiosPath[0] ? m->settings.BiosPath : nullptr;
  std::string disc_text;
  const char *disc = rom;
  if (m->disc_count >= 2) {
    bool any_opens = false;
    std::string joined;
    for (int i = 0; i < m->disc_count; i++) {
      if (i)
        joined += '\n';
      joined += DiscPath(m, i);
      any_opens |= FileReadable(DiscPath(m, i));
    }
    // A disc set's joined list replaces the ROM path only if at least one disc opens and the list
    // stays within 4159 bytes; otherwise the disc sidecar also holds the ROM path.
    if (any_opens && joined.size() <= 4159) {
      disc_text = joined;
      disc = disc_text.c_str();
    }
  }
  // When the host keeps the ROM path itself, no sidecars are written; otherwise the same files go
  // to the working folder, the executable's folder and the relaunch path's folder.
  if (!m->host_keeps_rom_path) {
    WriteAll(m, "", rom, disc, bios);
    char dir[1024];
    if (ExeDir(dir, sizeof(dir)))
      WriteAll(m, dir, rom, disc, bios);
    if (m->relaunch_path[0] && FolderOf(m->relaunch_path, dir, sizeof(dir)))
      WriteAll(m, dir, rom, disc, bios);
  }
  if (m->disc_count >= 2 && m->setup_discs_callback) {
    const char *paths[8];
    // Only the first eight discs reach the callback, which matches the size of the local array.
    int count = m->disc_count > 8 ? 8 : m->disc_count;
    for (int i = 0; i < count; i++) paths[i] = DiscPath(m, i);
    m->setup_discs_callback(m->setup_paths_user, paths, count, bios ? bios : "");
  } else if (m->setup_paths_callback) {
    m->setup_paths_callback(m->setup_paths_user, rom ? rom : "", bios ? bios : "");
  }
}

bool launcher_model_setup_media_confirm_only(const LauncherModel *m) {
  return m->setup_flow && !m->setup_required && (m->prepare_callback || m->convert_callback);
}

bool launcher_model_can_finish_setup(const LauncherModel *m) {
  // A running job, a missing ROM path or a reported ROM problem stops setup first; the later
  // checks cover firmware, the readability of every disc in a set, generated setup output, and for
  // disc consoles an accepted verdict, plus an identified disc under netplay.
  if (m->job_running || !m->rom_chosen || !m->rom_path[0] || m->rom_problem[0])
    return false;
  if (m->bios_needed && !m->bios_ok)
    return false;
  if (m->disc_count >= 2)
    for (int i = 0; i < m->disc_count; i++)
      if (!FileReadable(DiscPath(m, i)))
        return false;
  if (m->setup_required && !m->setup_generated)
    return false;
  if (DiscConsole(m) && (!DiscVerdictAccepted(m) || (m->netplay_effective && !DiscIdentified(m))))
    return false;
  return true;
}

void launcher_model_finish_setup(LauncherModel *m) {
  if (!launcher_model_can_finish_setup(m))
    return;
  // Sidecars are written only after the checks pass; closing setup also clears the job status and
  // result texts.
  lm_persist_setup_sidecars(m);
  m->setup_open = false;
  m->job_status[0] = 0;
  m->job_result[0] = 0;
}

bool launcher_model_can_launch(const LauncherModel *m) {
  // A size text of "--" counts as having no usable ROM.
  if (!m->rom_chosen || strcmp(m->rom_size_text, "--") == 0 || m->rom_problem[0])
    return false;
  // An enabled patch with no patch path blocks the launch.
  if (m->rom_patch_offered && m->settings.RomPatchEnabled && !m->settings.RomPatchPath[0])
    return false;
  // Disc consoles need an accepted disc verdict, while other consoles need every digest to match.
  if (DiscConsole(m) ? !DiscVerdictAccepted(m) : !AllDigestsMatch(m))
    return false;
  if (m->bios_needed && !m->bios_ok)
    return false;
  return !m->job_running;
}

bool launcher_model_netplay_disc_ok(const LauncherModel *m) {
  if (!m->netplay_effective)
    return false;
  if (!DiscConsole(m))
    return true;
  // Under netplay a disc console also needs a verdict of 1 and a non-empty serial.
  return m->rom_chosen && m->disc_info.verdict == 1 && DiscIdentified(m);
}
