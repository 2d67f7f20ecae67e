#include "platform/platform_library.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/platform_file.h"

void *platform_library_open(const char *path, std::string *error) {
  if (!path || !*path) {
    if (error) *error = "no path";
    return nullptr;
  }
  // The loader's own open waits on a FIFO for ever: a named file must be a
  // regular one first. A bare name is the loader's to search for.
  if (strchr(path, '/')) {
    PlatformReadStatus status = platform_check_regular(path);
    // A missing file is the loader's to report, in its own words.
    if (status != kPlatformReadOk && status != kPlatformReadCannotOpen) {
      if (error) *error = std::string(path) + ": " + platform_read_status_text(status, 0);
      return nullptr;
    }
  }
  dlerror();
  void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib && error) {
    const char *why = dlerror();
    *error = why ? why : "cannot load";
  }
  return lib;
}

void *platform_library_symbol(void *library, const char *name) {
  return library && name ? dlsym(library, name) : nullptr;
}

void platform_library_close(void *library) {
  if (library) dlclose(library);
}
