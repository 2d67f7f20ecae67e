// The executable's own paths and absolute paths in the fixed-buffer form the
// runtime and the host share (the cartridge-path sidecar, the relaunch).
#pragma once
#include <cstddef>

extern "C" {

// Absolute form of `path` (made lexically, the file need not exist) copied
// into `dst`. 1 on success; 0 for null or empty input, a null or empty
// destination, or a result that does not fit, the destination then untouched.
int corvane_abspath(const char *path, char *dst, size_t dst_size);

// This executable's full path; the buffer is emptied first. 1 when it fit.
int corvane_exe_path(char *buf, size_t size);

// The executable's file name without its folder. 1 when it fit.
int corvane_exe_basename(char *buf, size_t size);

// The executable's folder with its trailing separator, followed by `name`.
// 1 when it fit; 0 when the executable's path cannot be read, has no folder
// part or is a relative dot folder, or when the result does not fit.
int corvane_exe_dir_path(const char *name, char *buf, size_t size);

}  // extern "C"
