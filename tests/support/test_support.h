// Helpers every test program shares: scratch folders, whole-file reads and
// writes, and a scoped change of the working folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR (else /tmp), removed with everything in it
// when the object goes, also when a test made parts of it read-only.
// `path` is empty when the folder could not be made (the test is failed).
struct TempDir {
  explicit TempDir(const char *prefix = "corvane-test");
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  std::string file(const std::string &name) const { return path + "/" + name; }
  std::string operator/(const std::string &name) const { return file(name); }

  std::string path;
};

// Makes `dir` the working folder until the object goes.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string &dir);
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir &) = delete;
  ScopedWorkingDir &operator=(const ScopedWorkingDir &) = delete;

 private:
  std::string old_;
};

// Sets (or, with a null value, removes) an environment variable until the
// object goes, then puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_, old_;
  bool had_;
};

// The whole file as bytes; empty when it is missing or unreadable.
std::string read_file(const std::string &path);
std::vector<uint8_t> read_file_bytes(const std::string &path);

// Replaces the file's content; false when it cannot be written whole.
bool write_file(const std::string &path, const std::string &bytes);
bool write_file(const std::string &path, const void *data, size_t size);

bool file_exists(const std::string &path);

// Runs a Python check on a file (`python3 -c script path`): empty when the
// script exits 0, else what it printed (or why it did not run).
std::string python_check(const std::string &script, const std::string &path);

// How a bounded run ended: `finished` is false when the child was still
// running at the deadline (it is then killed).
struct BoundedRun {
  bool finished = false;
  int exit_code = -1;  // the function's result, or 128 + signal
  std::string err;     // what the child wrote to standard error
};

// Runs `fn` in a forked child with its standard error captured, for code
// whose fault is to never return (a read that waits on a FIFO or reads a
// device without end): a regression then fails the test instead of hanging
// the whole suite.
BoundedRun run_bounded(const std::function<int()> &fn, int seconds);

// A plain text file of `size` bytes: the kind of file a player picks by
// mistake in place of a cartridge.
std::string plain_text(size_t size);

// Files that are not cartridges, as a player picks them (an empty file, a
// 100-byte one and a 10 KB text file named `text_name`), each with the
// sentence the cartridge check says of it after "The cartridge file <path> ".
struct NotACartridge {
  const char *name;
  std::string bytes;
  const char *reason;
};
std::vector<NotACartridge> not_cartridges(const char *text_name);

}  // namespace testsupport

// While alive, allocations made on this thread are not reported as leaks:
// for tests that open real windows, where the X, D-Bus and GL driver
// libraries keep allocations for the life of the process.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
namespace testsupport {
struct SystemLibraryAllocations {
  SystemLibraryAllocations() { __lsan_disable(); }
  ~SystemLibraryAllocations() { __lsan_enable(); }
  SystemLibraryAllocations(const SystemLibraryAllocations &) = delete;
  SystemLibraryAllocations &operator=(const SystemLibraryAllocations &) = delete;
};
}  // namespace testsupport
#else
namespace testsupport {
struct SystemLibraryAllocations {
  SystemLibraryAllocations() {}  // a guard object: no unused-variable warning
};
}  // namespace testsupport
#endif
