// Paths and files on Linux: the executable's own path, lexical absolute
// paths, folders, listings, durable replacement of files and the per-user
// XDG folders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The executable's full path through /proc/self/exe. Fills `buf` (emptied
// first) and returns its length, or 0 when it cannot be read or does not fit.
// Async-signal-safe.
size_t platform_exe_path(char *buf, size_t size);

// Makes `path` absolute against the working directory and removes ".",
// ".." and repeated separators without touching the file system beyond
// reading the working directory. False when the result does not fit (the
// buffer is then left in an unspecified state) or the working directory
// cannot be read.
bool platform_abspath(const char *path, char *out, size_t out_size);

// The working directory into `buf`; false when it cannot be read or does not
// fit.
bool platform_getcwd(char *buf, size_t size);
bool platform_chdir(const char *path);

// Creates one folder; 0 or -1 with errno like mkdir(2).
int platform_mkdir(const char *path);
// Creates the folder and every missing parent ("mkdir -p"); true when the
// folder exists afterwards.
bool platform_mkdir_p(const char *path);

bool platform_is_dir(const char *path);

// What a file is, whatever name reaches it (links, "./", "../"): equal ids
// are the same file. False when the path names nothing.
struct PlatformFileId {
  uint64_t device;
  uint64_t inode;
  bool operator==(const PlatformFileId &o) const { return device == o.device && inode == o.inode; }
};
bool platform_file_id(const char *path, PlatformFileId *id);
bool platform_file_exists(const char *path);

struct PlatformDirEntry {
  std::string name;
  bool is_dir;
};
// Lists a folder without "." and "..", sorted by name. False when it cannot
// be opened.
bool platform_list_dir(const char *path, std::vector<PlatformDirEntry> *out);

// Flushes a written file's data to disk.
bool platform_flush_file(int fd);
// Replaces `to` by `from` in one step (rename within one file system) and
// flushes the folder entry. False with errno set on failure.
bool platform_replace_file(const char *from, const char *to);
// Gives the file `from` a second name `to` (which must not exist) while
// `from` stays in place: a hard link, or a flushed copy where the file
// system has none. False with errno set on failure.
bool platform_link_or_copy_file(const char *from, const char *to);
// Writes `size` bytes to `path` through a temporary file in the same folder,
// flushed and renamed over the target, so a crash leaves the old or the new
// file, never a half-written one.
bool platform_write_file_atomic(const char *path, const void *data, size_t size);

// Per-user folders (XDG base directories with their documented defaults);
// empty when neither the variable nor HOME is set.
std::string platform_config_home(void);  // $XDG_CONFIG_HOME or ~/.config
std::string platform_data_home(void);    // $XDG_DATA_HOME or ~/.local/share
std::string platform_cache_home(void);   // $XDG_CACHE_HOME or ~/.cache
std::string platform_state_home(void);   // $XDG_STATE_HOME or ~/.local/state
