// [SECTION] Save import: before the first generate or rebuild of a process,
// the saves of an older install beside this one (same parent folder) are
// copied over, this install's own saves backed up first, once per install.
//
// Only regular files are copied (a link is never followed), each through a
// temporary file that is flushed and renamed over the target.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/codegen/codegen_internal.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "runtime/rtl/text_helpers.h"

using namespace cgh;

namespace {

// Saves are imported once per run; tests start the run over.
struct SaveImport {
  bool done;
};
SaveImport s_import;

// A battery save is at most a few hundred kilobytes and a save state a few
// megabytes; settings files are ini files.
constexpr size_t kSaveFileMaxBytes = 64u << 20;

struct SaveFile {
  std::string name;
  struct timespec mtime;
};

bool LRegular(const std::string &path, struct stat *st) {
  return lstat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

bool Later(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

std::string LowerExt(const std::string &name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos)
    return "";
  std::string ext = name.substr(dot);
  for (char &c : ext) c = (char)tolower((unsigned char)c);
  return ext;
}

// A refused file is said on standard error only: the log lists what the
// import did.
void SayRefused(const std::string &path, const char *why) {
  fprintf(stderr, "[setup] save import: %s not copied: it %s\n", path.c_str(), why);
}

// Regular files of `dir` with one of the extensions ("|.srm|.sav|" form),
// at most 64, never "resume.sav" (the runtime's own resume state).
std::vector<SaveFile> ListFiles(const std::string &dir, const char *exts, bool say_refused = false) {
  std::vector<SaveFile> out;
  std::vector<PlatformDirEntry> entries;
  if (!platform_list_dir(dir.c_str(), &entries))
    return out;
  for (const PlatformDirEntry &e : entries) {
    if (out.size() >= 64)
      break;
    if (e.name.find('.') == std::string::npos || e.name == "resume.sav")
      continue;
    std::string ext = LowerExt(e.name);
    if (ext.empty() || !strstr(exts, ("|" + ext + "|").c_str()))
      continue;
    std::string path = Join(dir, e.name);
    struct stat st;
    if (!LRegular(path, &st)) {
      if (!say_refused)
        continue;
      // Links are never followed; a FIFO or a device is never opened to wait.
      PlatformReadStatus what = platform_check_regular(path.c_str());
      SayRefused(path, what == kPlatformReadOk ? "is a symbolic link" : platform_read_status_text(what, errno));
      continue;
    }
    out.push_back({e.name, st.st_mtim});
  }
  return out;
}

FILE *OpenImportLog(void) { return fopen(Join(g.build_dir, "save-import.log").c_str(), "ae"); }

void ImportLog(const char *fmt, const char *a, const char *b) {
  char line[1600];
  snprintf(line, sizeof(line), fmt, a ? a : "", b ? b : "");
  fprintf(stderr, "[setup] save import: %s\n", line);
  if (FILE *f = OpenImportLog()) {
    fprintf(f, "%s\n", line);
    fclose(f);
  }
}

// Copies a regular file (never through a link) within its bound by a
// temporary file renamed over `to`; the modification time travels with it,
// so the newer of two copies can still be told.
bool CopyRegular(const std::string &from, const std::string &to, size_t bound) {
  struct stat st, target;
  if (!LRegular(from, &st))
    return false;
  if (lstat(to.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
    return false;
  PlatformReadStatus status = platform_copy_regular_file(from.c_str(), to.c_str(), bound);
  if (status != kPlatformReadOk) {
    SayRefused(from, platform_read_status_text(status, errno));
    return false;
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return true;
}

// The settings the player made in this project's setup edition (sound off on
// a machine without a sound device, the keys) go with the game it rebuilds,
// unless that game has its own already; a sibling install's settings come
// after these and so never replace them.
void TakeSetupEditionSettings(void) {
  if (g.exe_dir.empty() || g.build_dir.empty() || codegen_same_file(g.exe_dir.c_str(), g.build_dir.c_str()))
    return;
  for (const char *name : {"config.ini", "keybinds.ini"}) {
    std::string setup = Join(g.exe_dir, name), mine = Join(g.build_dir, name);
    struct stat st;
    if (lstat(mine.c_str(), &st) == 0 || lstat(setup.c_str(), &st) != 0)
      continue;
    if (!S_ISREG(st.st_mode)) {
      PlatformReadStatus what = platform_check_regular(setup.c_str());
      SayRefused(setup, what == kPlatformReadOk ? "is a symbolic link" : platform_read_status_text(what, errno));
      continue;
    }
    platform_mkdir_p(g.build_dir.c_str());
    if (CopyRegular(setup, mine, kIniFileMaxBytes))
      ImportLog("copied the setup edition's %s from %s", name, g.exe_dir.c_str());
  }
}

void WriteMarker(const std::string &marker, const std::string &text) {
  platform_write_file_atomic(marker.c_str(), text.data(), text.size());
}

}  // namespace

void codegen_reset_save_import_for_tests(void) { s_import.done = false; }

void codegen_import_previous_saves(void) {
  if (s_import.done)
    return;
  s_import.done = true;
  // This project's own settings: the opt-outs are about other installs.
  TakeSetupEditionSettings();
  if (EnvOn(Switch::CORVANE_NO_SAVE_IMPORT) || g.build_dir.empty() || g.project_root.empty())
    return;
  struct stat st;
  if (LRegular(Join(g.project_root, "no-save-import"), &st))
    return;
  std::string saves = Join(g.build_dir, "saves");
  std::string marker = Join(saves, ".imported");
  if (marker.size() >= 1400 || LRegular(marker, &st))
    return;

  char parent[1400];
  if (!codegen_dirname_copy(parent, sizeof(parent), g.project_root.c_str()))
    return;
  std::string exe_name;
  size_t slash = g.exe_path.rfind('/');
  exe_name = slash == std::string::npos ? g.exe_path : g.exe_path.substr(slash + 1);

  std::string best_build;
  struct timespec best_time = {0, 0};
  std::vector<PlatformDirEntry> siblings;
  platform_list_dir(parent, &siblings);
  int seen = 0;
  for (const PlatformDirEntry &e : siblings) {
    if (!e.is_dir || e.name[0] == '.')
      continue;
    if (++seen > 64)
      break;
    std::string dir = Join(parent, e.name);
    if (dir == g.project_root || codegen_same_file(dir.c_str(), g.project_root.c_str()))
      continue;
    std::string build = Join(dir, "build"), their_saves = Join(build, "saves");
    if (!IsFolder(their_saves.c_str()))
      continue;
    if (!exe_name.empty() && !IsRegularFile(Join(build, exe_name).c_str()) &&
        !IsRegularFile(Join(build, "KEPT_SAVES.txt").c_str()))
      continue;
    for (const SaveFile &f : ListFiles(their_saves, "|.srm|.sav|"))
      if (Later(f.mtime, best_time)) {
        best_time = f.mtime;
        best_build = build;
      }
  }
  platform_mkdir_p(saves.c_str());
  if (best_build.empty()) {
    WriteMarker(marker, "no earlier install found\n");
    return;
  }
  ImportLog("importing from %s%s", best_build.c_str(), "");
  std::vector<SaveFile> own = ListFiles(saves, "|.srm|.sav|", true);
  if (!own.empty()) {
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char stamp[32];
    snprintf(stamp, sizeof(stamp), "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string backup = Join(Join(g.build_dir, "save-backups"), stamp);
    platform_mkdir_p(backup.c_str());
    for (const SaveFile &f : own) CopyRegular(Join(saves, f.name), Join(backup, f.name), kSaveFileMaxBytes);
    ImportLog("backed up %s existing save files to %s", "this install's", backup.c_str());
  }
  std::string their_saves = Join(best_build, "saves");
  for (const SaveFile &f : ListFiles(their_saves, "|.srm|.sav|", true)) {
    std::string mine = Join(saves, f.name);
    if (LRegular(mine, &st) && !Later(f.mtime, st.st_mtim)) {
      ImportLog("kept %s (this install's copy is newer)%s", f.name.c_str(), "");
      continue;
    }
    if (CopyRegular(Join(their_saves, f.name), mine, kSaveFileMaxBytes))
      ImportLog("copied %s%s", f.name.c_str(), "");
  }
  for (const SaveFile &f : ListFiles(best_build, "|.ini|", true)) {
    std::string mine = Join(g.build_dir, f.name);
    if (lstat(mine.c_str(), &st) == 0)
      continue;
    if (CopyRegular(Join(best_build, f.name), mine, kIniFileMaxBytes))
      ImportLog("copied settings %s%s", f.name.c_str(), "");
  }
  WriteMarker(marker, "imported from " + best_build + "\n");
}
