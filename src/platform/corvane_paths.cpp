/*
 * Fixed-buffer wrappers over the platform path helpers: each one has the platform fill a 1024-byte
 * local, then copies the whole string, terminator included, into the caller's buffer only when it
 * fits, so a caller never gets a cut path.
 */
#include "platform/corvane_paths.h"

#include <cstdio>
#include <cstring>

#include "platform/platform_paths.h"

extern "C" int corvane_abspath(const char *path, char *dst, size_t dst_size) {
  if (!path || !*path || !dst || dst_size == 0)
    return 0;
  char full[1024];
  if (!platform_abspath(path, full, sizeof(full)))
    return 0;
  size_t n = strlen(full);
  // n counts no terminator, so a 10-character path needs dst_size of at least 11.
  if (n >= dst_size)
    return 0;
  memcpy(dst, full, n + 1);
  return 1;
}

extern "C" int corvane_exe_path(char *buf, size_t size) {
  if (!buf || size == 0)
    return 0;
  buf[0] = 0;
  char tmp[1024];
  size_t n = platform_exe_path(tmp, sizeof(tmp));
  if (n == 0 || n >= size)
    return 0;
  memcpy(buf, tmp, n + 1);
  return 1;
}

extern "C" int corvane_exe_basename(char *buf, size_t size) {
  char path[1024];
  if (!buf || size == 0 || platform_exe_path(path, sizeof(path)) == 0)
    return 0;
  const char *name = strrchr(path, '/');
  name = name ? name + 1 : path;
  size_t n = strlen(name);
  if (n == 0 || n >= size)
    return 0;
  memcpy(buf, name, n + 1);
  return 1;
}

// The executable's folder with its trailing separator; false when there is
// none or it is a relative dot folder.
static bool exe_dir(char *out, size_t size) {
  char path[1024];
  if (platform_exe_path(path, sizeof(path)) == 0)
    return false;
  char *slash = strrchr(path, '/');
  if (!slash)
    return false;
  slash[1] = 0;
  // A path such as "./prog" cuts to "./", which names only the working folder, so it is refused.
  if (!strcmp(path, "./"))
    return false;
  size_t n = strlen(path);
  if (n >= size)
    return false;
  memcpy(out, path, n + 1);
  return true;
}

extern "C" int corvane_exe_dir_path(const char *name, char *buf, size_t size) {
  char dir[1024];
  if (!buf || size == 0 || !exe_dir(dir, sizeof(dir)))
    return 0;
  int n = snprintf(buf, size, "%s%s", dir, name ? name : "");
  // snprintf returns the length it wanted, so a value of size or more means the text was cut and
  // the call returns 0.
  return n >= 0 && (size_t)n < size ? 1 : 0;
}
