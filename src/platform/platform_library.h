// Shared objects loaded at run time (trusted plugins beside the program).
#pragma once
#include <string>

// Opens the library with every symbol bound now and kept local to it. Null
// with the loader's reason in *error on failure.
void *platform_library_open(const char *path, std::string *error);
// The address of an exported symbol, or null.
void *platform_library_symbol(void *library, const char *name);
void platform_library_close(void *library);
