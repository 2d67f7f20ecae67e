/*
 * Linux file-system helpers built on plain POSIX calls and std::string. Paths are resolved
 * lexically or through stat. Files are replaced durably by writing to a temporary, flushing it,
 * renaming it over the target and then flushing the parent folder. platform_write_file_atomic goes
 * through platform_flush_file and platform_replace_file, and both rename-based writers end in
 * sync_parent_dir. The XDG helpers read their variables through switch_get and fall back to HOME.
 */
#include "platform/platform_paths.h"
#include "platform/platform_file.h"
#include "platform/switches.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

size_t platform_exe_path(char *buf, size_t size) {
  if (!buf || size == 0)
    return 0;
  buf[0] = 0;
  // readlink does not add a terminator. A result that fills the whole buffer may be cut short, so
  // it is refused: with size 10, a 10-byte path gives n == 10 and 0 is returned.
  ssize_t n = readlink("/proc/self/exe", buf, size);
  if (n <= 0 || (size_t)n >= size) {
    buf[0] = 0;
    return 0;
  }
  buf[n] = 0;
  return (size_t)n;
}

bool platform_getcwd(char *buf, size_t size) {
  if (!buf || size == 0)
    return false;
  if (!getcwd(buf, size)) {
    buf[0] = 0;
    return false;
  }
  return true;
}

bool platform_chdir(const char *path) {
  return path && chdir(path) == 0;
}

bool platform_abspath(const char *path, char *out, size_t out_size) {
  if (!path || !out || out_size < 2)
    return false;
  std::string joined;
  // A relative path is joined to the working directory, which must fit in 4096 bytes.
  if (path[0] != '/') {
    char cwd[4096];
    if (!platform_getcwd(cwd, sizeof(cwd)))
      return false;
    joined = cwd;
    joined += '/';
  }
  joined += path;
  // Collapse the components lexically; ".." at the root stays at the root.
  std::vector<std::string> parts;
  size_t i = 0;
  // Splits on '/', dropping empty and "." parts and popping one part for each "..". "/a/./b/../c"
  // keeps {a, c} and becomes "/a/c"; "/.." keeps nothing and becomes "/".
  while (i < joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos)
      j = joined.size();
    std::string part = joined.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string result;
  for (const std::string &p : parts) {
    result += '/';
    result += p;
  }
  if (result.empty())
    result = "/";
  // Room is needed for the terminator as well, so a result of exactly out_size bytes is refused.
  if (result.size() >= out_size)
    return false;
  memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

int platform_mkdir(const char *path) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  return mkdir(path, 0777);
}

bool platform_is_dir(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool platform_file_exists(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

bool platform_mkdir_p(const char *path) {
  if (!path || !*path)
    return false;
  std::string p(path);
  // Creates each prefix that ends just before a '/', then the whole path. "a/b/c" makes "a", then
  // "a/b", then "a/b/c". An empty prefix (leading '/') or one ending in '/' (from "//") is
  // skipped.
  for (size_t i = 1; i <= p.size(); i++) {
    if (i == p.size() || p[i] == '/') {
      std::string prefix = p.substr(0, i);
      if (prefix.empty() || prefix.back() == '/')
        continue;
      if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    }
  }
  // A trailing "/" or a leading "/" still ends here, and the result is true only if the full path
  // is a folder.
  return platform_is_dir(path);
}

bool platform_list_dir(const char *path, std::vector<PlatformDirEntry> *out) {
  if (!path || !out)
    return false;
  out->clear();
  DIR *d = opendir(path);
  if (!d)
    return false;
  while (struct dirent *e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
      continue;
    PlatformDirEntry entry{e->d_name, false};
    // Some file systems report DT_UNKNOWN. Links are resolved through stat, so a link to a folder
    // is listed as a folder.
    if (e->d_type == DT_DIR) {
      entry.is_dir = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      std::string full = std::string(path) + "/" + e->d_name;
      entry.is_dir = platform_is_dir(full.c_str());
    }
    out->push_back(std::move(entry));
  }
  closedir(d);
  // readdir gives no defined order, so names are sorted by byte value.
  std::sort(out->begin(), out->end(),
            [](const PlatformDirEntry &a, const PlatformDirEntry &b) { return a.name < b.name; });
  return true;
}

bool platform_file_id(const char *path, PlatformFileId *id) {
  struct stat st;
  // stat follows links, so a link and its target yield the same device and inode.
  if (!path || !id || stat(path, &st) != 0)
    return false;
  id->device = (uint64_t)st.st_dev;
  id->inode = (uint64_t)st.st_ino;
  return true;
}

bool platform_flush_file(int fd) {
  return fd >= 0 && fsync(fd) == 0;
}

static void sync_parent_dir(const char *path) {
  std::string dir(path);
  size_t slash = dir.rfind('/');
  // The parent of "f" is ".", of "/f" is "/", and of "a/b" is "a".
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

bool platform_replace_file(const char *from, const char *to) {
  if (!from || !to) {
    errno = EINVAL;
    return false;
  }
  if (rename(from, to) != 0)
    return false;
  // Flushing the folder makes the rename itself durable; a failure there is ignored.
  sync_parent_dir(to);
  return true;
}

bool platform_link_or_copy_file(const char *from, const char *to) {
  if (!from || !to) {
    errno = EINVAL;
    return false;
  }
  if (link(from, to) == 0) {
    sync_parent_dir(to);
    return true;
  }
  // An existing target or a missing source would fail the copy the same way. Other link errors,
  // such as a file system without hard links, fall through to copying.
  if (errno == EEXIST || errno == ENOENT)
    return false;
  // Only a regular file is copied: a FIFO would hold the open, a device
  // would never end.
  FILE *source = platform_open_regular(from, nullptr);
  if (!source)
    return false;
  int in = fileno(source);
  // O_EXCL keeps the rule that `to` must not exist, just as link does.
  int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    int saved = errno;
    fclose(source);
    errno = saved;
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // Loops over partial writes, retries EINTR, and stops on a zero or failed write.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, buf + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR)
        continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
    if (!ok)
      break;
  }
  // errno is saved before fsync and close can change it. On any failure the partial copy is
  // removed.
  int saved = errno;
  ok = ok && fsync(out) == 0;
  ok = close(out) == 0 && ok;
  fclose(source);
  if (!ok) {
    unlink(to);
    errno = saved ? saved : EIO;
    return false;
  }
  sync_parent_dir(to);
  return true;
}

bool platform_write_file_atomic(const char *path, const void *data, size_t size) {
  if (!path || (!data && size)) {
    errno = EINVAL;
    return false;
  }
  // mkstemp fills in the X's and creates the file in the target's folder, so the rename stays on
  // one file system.
  std::string tmp = std::string(path) + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0)
    return false;
  const char *p = (const char *)data;
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= (size_t)n;
  }
  // mkstemp makes the file private; give it the usual mode.
  if (ok) {
    // umask can only be read by setting it, so it is set and restored right away.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  ok = ok && platform_flush_file(fd);
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && platform_replace_file(tmp.c_str(), path))
    return true;
  // An errno left by the rename is preferred over the one saved from the write.
  saved = errno ? errno : saved;
  unlink(tmp.c_str());
  errno = saved;
  return false;
}

// An unset or relative variable falls back to HOME plus the suffix. The result is empty when HOME
// is unset too.
static std::string xdg_dir(Switch var, const char *home_suffix) {
  const char *v = switch_get(var);
  // The XDG rules ignore relative values.
  if (v && v[0] == '/')
    return v;
  const char *home = switch_get(Switch::HOME);
  if (!home || !*home)
    return std::string();
  return std::string(home) + "/" + home_suffix;
}

std::string platform_config_home(void) { return xdg_dir(Switch::XDG_CONFIG_HOME, ".config"); }
std::string platform_data_home(void) { return xdg_dir(Switch::XDG_DATA_HOME, ".local/share"); }
std::string platform_cache_home(void) { return xdg_dir(Switch::XDG_CACHE_HOME, ".cache"); }
std::string platform_state_home(void) { return xdg_dir(Switch::XDG_STATE_HOME, ".local/state"); }
