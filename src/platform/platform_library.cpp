#include "platform/platform_library.h"

#include <dlfcn.h>

void *platform_library_open(const char *path, std::string *error) {
  if (!path || !*path) {
    if (error) *error = "no path";
    return nullptr;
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
