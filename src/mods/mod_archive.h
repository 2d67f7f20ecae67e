// ".snesmod" package archives: a ZIP subset. The writer packs an installed
// package folder into one archive, always the same bytes for the same files
// (the package digest is the SHA-256 of those bytes, so two machines must
// agree on every field); the reader checks an archive from anywhere (stored
// and deflate entries only, no encryption, no ZIP64, bounded counts and
// sizes, safe member names) before anything is written to disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform_lock.h"

namespace Corvane {

// Bounds of both sides: members per archive, bytes per archive and expanded
// bytes of all members together.
constexpr uint32_t kArchiveMaxEntries = 4096;
constexpr uint64_t kArchiveMaxBytes = 0x10000000;  // 256 MiB
constexpr size_t kArchiveNameMax = 512;

// A member name that may be used as a path below the extraction folder:
// 1 to 512 bytes, no leading "/" or "\", no drive prefix ("C:"), no NUL, and
// after lexical normalisation no empty, "." or ".." element (so "a/../b"
// passes, "../b", "a/.." and "a/" do not). Callers turn backslashes into "/"
// first; the drive and backslash refusals stay because archives may come
// from any system.
bool safe_archive_name(const std::string &name);

// Appends the value least significant byte first.
void put32(std::vector<uint8_t> *out, uint32_t value);
void put16(std::vector<uint8_t> *out, uint16_t value);

// Packs every regular file under `dir` (symbolic links to files followed,
// to folders not descended) into `out`, stored, in path order, with zero
// dates, attributes and extra fields. `out` is expected empty; on failure it
// holds a partial archive for the caller to drop and `error` (when given)
// the reason.
bool zip_store_tree(const std::filesystem::path &dir, std::vector<uint8_t> *out, std::string *error);

// One raw deflate stream (no zlib or gzip wrapper) that must expand to
// exactly `expected` bytes; `out` is resized to that. Input past `in_size` is
// never read; bytes after the final block are ignored.
bool inflate_deflate(const uint8_t *in, size_t in_size, uint32_t expected, std::vector<uint8_t> *out);

struct ZipEntry {
  std::string name;  // backslashes turned into "/"; a folder keeps its trailing "/"
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint32_t local_offset = 0;
  bool directory = false;
};

// Reads the end record and the central directory of a whole archive in
// memory and checks every entry (method, encryption, name, total size, a
// root "manifest.toml"). Touches no file.
bool zip_read_directory(const std::vector<uint8_t> &archive, std::vector<ZipEntry> *entries,
                        std::string *error);

// Expands the entries into the folder `dest` (which exists), checking each
// local header, payload bounds and CRC-32.
bool zip_extract_entries(const std::vector<uint8_t> &archive, const std::vector<ZipEntry> &entries,
                         const std::filesystem::path &dest, std::string *error);

struct Runtime;

// Installs a ".snesmod" file as root/"packages"/id/version: every check runs
// before anything is written, the entries expand into a fresh
// root/".staging-<ns>" folder, and only a whole, readable package is moved
// into place. Without `replace` an installed version is refused; with it the
// old folder is moved aside first and put back when the final move fails.
// The id@version digest and admission answers are dropped on success. All
// three outputs must be given; on failure only `error` changes. Holds the
// install lock for the whole call.
bool install_archive(Runtime &rt, const std::string &archive_path, std::string *package_id, std::string *version,
                     std::string *error, bool replace);

// The two halves of install_archive, for installers that decide between
// them: a staged package is expanded and its manifest read, but nothing is
// in the catalogue folder yet. The caller holds the install lock from before
// staging until the staged folder is published or dropped.
struct StagedPackage {
  std::filesystem::path staging;  // root/".staging-<ns>", empty once published or dropped
  std::filesystem::path target;   // root/"packages"/id/version, checked to lie below root/"packages"/id
  std::string id;
  std::string version;
};
bool stage_archive(Runtime &rt, const std::string &archive_path, StagedPackage *staged, std::string *error);
// Moves the staged folder to its target (see `replace` above); the staging
// folder is gone afterwards either way.
bool publish_staged(Runtime &rt, StagedPackage *staged, bool replace, std::string *error);
void drop_staged(StagedPackage *staged);

// Installs, replacements and the start-up recovery of one mods root exclude
// one another, also across programs sharing the root: each holds the root's
// install lock (a lock file in the root, dropped by the system when its
// holder dies). An install waits up to kInstallLockWaitMs for another one to
// finish; the recovery only briefly (see below).
constexpr int kInstallLockWaitMs = 30000;
constexpr int kRecoveryLockWaitMs = 1000;
class InstallLock {
 public:
  InstallLock() = default;
  InstallLock(const InstallLock &) = delete;
  InstallLock &operator=(const InstallLock &) = delete;
  ~InstallLock() { release(); }
  // False with the reason in `error` when another holder kept the lock for
  // the whole wait or the lock file cannot be used; `busy` (when given)
  // tells the first case.
  bool take(const std::filesystem::path &root, int wait_ms, std::string *error, bool *busy = nullptr);
  void release();

 private:
  PlatformFileLock lock_;
};

// Settles what installs killed midway left in the root: a version moved
// aside by a replacement goes back to its place when that is empty (else it
// is removed: the new version arrived), an old copy whose removal was cut
// short is removed, and unpublished staging folders and incoming archives
// are removed. Says on standard error what it did. Run at initialisation,
// before the catalogue is read. It settles only under the install lock, so
// never what a live install of another program is still using; when that
// install keeps the lock past kRecoveryLockWaitMs the start goes on without
// settling (a start must not wait for a long install), and a later start
// settles what is left.
void recover_interrupted_installs(Runtime &rt);

// Test hook: replaces the final move of a staged folder onto its target
// (null restores the plain rename). Lets a test make that step fail where
// file modes cannot (tests run as root).
using ArchiveMoveFn = void (*)(const std::filesystem::path &from, const std::filesystem::path &to,
                               std::error_code &ec);
void install_archive_set_move_hook(ArchiveMoveFn fn);

// Test hook: replaces the removal of an old copy (a replaced version, once
// renamed for removal) by the given function (null restores the plain
// recursive removal). Lets a test stop a program in the middle of it.
using ArchiveRemoveFn = void (*)(const std::filesystem::path &dir, std::error_code &ec);
void install_archive_set_remove_hook(ArchiveRemoveFn fn);

}  // namespace Corvane
