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
#include "platform/platform_paths.h"

using namespace cgh;

namespace {

// Saves are imported once per run; tests start the run over.
struct SaveImport {
  bool done;
};
SaveImport s_import;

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

// Regular files of `dir` with one of the extensions ("|.srm|.sav|" form),
// at most 64, never "resume.sav" (the runtime's own resume state).
std::vector<SaveFile> ListFiles(const std::string &dir, const char *exts) {
  std::vector<SaveFile> out;
  std::vector<PlatformDirEntry> entries;
  if (!platform_list_dir(dir.c_str(), &entries))
    return out;
  for (const PlatformDirEntry &e : entries) {
    if (out.size() >= 64)
      break;
    if (e.is_dir || e.name.find('.') == std::string::npos || e.name == "resume.sav")
      continue;
    std::string ext = LowerExt(e.name);
    if (ext.empty() || !strstr(exts, ("|" + ext + "|").c_str()))
      continue;
    struct stat st;
    if (!LRegular(Join(dir, e.name), &st))
      continue;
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

// Copies a regular file (never through a link) by a flushed temporary file
// renamed over `to`; the modification time travels with it.
bool CopyRegular(const std::string &from, const std::string &to) {
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0)
    return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  struct stat target;
  if (lstat(to.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    close(in);
    return false;
  }
  std::string tmp = to + ".import-tmp";
  unlink(tmp.c_str());
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      ok = false;
    if (n <= 0)
      break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok)
      break;
  }
  close(in);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ok = ok && futimens(out, times) == 0 && platform_flush_file(out);
  ok = close(out) == 0 && ok;
  if (!ok || !platform_replace_file(tmp.c_str(), to.c_str())) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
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
  std::vector<SaveFile> own = ListFiles(saves, "|.srm|.sav|");
  if (!own.empty()) {
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    char stamp[32];
    snprintf(stamp, sizeof(stamp), "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string backup = Join(Join(g.build_dir, "save-backups"), stamp);
    platform_mkdir_p(backup.c_str());
    for (const SaveFile &f : own) CopyRegular(Join(saves, f.name), Join(backup, f.name));
    ImportLog("backed up %s existing save files to %s", "this install's", backup.c_str());
  }
  std::string their_saves = Join(best_build, "saves");
  for (const SaveFile &f : ListFiles(their_saves, "|.srm|.sav|")) {
    std::string mine = Join(saves, f.name);
    if (LRegular(mine, &st) && !Later(f.mtime, st.st_mtim)) {
      ImportLog("kept %s (this install's copy is newer)%s", f.name.c_str(), "");
      continue;
    }
    if (CopyRegular(Join(their_saves, f.name), mine))
      ImportLog("copied %s%s", f.name.c_str(), "");
  }
  for (const SaveFile &f : ListFiles(best_build, "|.ini|")) {
    std::string mine = Join(g.build_dir, f.name);
    if (lstat(mine.c_str(), &st) == 0)
      continue;
    if (CopyRegular(Join(best_build, f.name), mine))
      ImportLog("copied settings %s%s", f.name.c_str(), "");
  }
  WriteMarker(marker, "imported from " + best_build + "\n");
}
