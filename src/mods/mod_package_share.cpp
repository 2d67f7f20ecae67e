/*
 * Computes package digests and moves installed packages between machines as archives. A digest is
 * the SHA-256 of the archive that zip_store_tree writes for a package folder; package_digest
 * caches it per id@version in the runtime, and forget_package_caches drops that entry. Export
 * packs an installed version into a malloc'd blob that the caller frees with
 * snes_mod_runtime_free_blob_c. Install checks a received blob against the expected digest before
 * and after unpacking, publishes it under the install lock, rescans the catalog and selects the
 * new version.
 */
#include "mods/mod_package_share.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "mods/mod_archive.h"
#include "mods/mod_runtime.h"
#include "mods/snes_mod_runtime.h"
#include "runtime/cpu/hashes.h"

namespace fs = std::filesystem;

namespace Corvane {

namespace {

std::string sha256_hex(const void *data, size_t size) {
  uint8_t digest[32];
  char hex[65];
  sha256_compute(data, size, digest);
  hash_to_hex(digest, hex);
  return hex;
}

// The catalog maps a package id to its installed versions; the result is null when either the id
// or the version is missing.
const Package *installed_version(const Runtime &rt, const std::string &id, const std::string &version) {
  auto it = rt.catalog.find(id);
  if (it == rt.catalog.end()) return nullptr;
  auto v = it->second.find(version);
  return v == it->second.end() ? nullptr : &v->second;
}

// Cut to fit, always terminated; nothing for a missing buffer.
void put_text(char *buf, uint32_t size, const std::string &text) {
  if (!buf || size == 0) return;
  // With size 4 and text "abcdef", n is 3, so "abc" and a terminator are written.
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(buf, text.data(), n);
  buf[n] = 0;
}

void clear_text(char *buf, uint32_t size) {
  if (buf && size) buf[0] = 0;
}

// Returns 0 so that the C entry points can fail with a single return statement.
int fail_text(char *buf, uint32_t size, const std::string &text) {
  put_text(buf, size, text);
  return 0;
}

// The digest of a folder as it would be if installed: the writer's archive
// of it, hashed.
bool folder_digest(const fs::path &dir, std::string *digest) {
  std::vector<uint8_t> archive;
  if (!zip_store_tree(dir, &archive, nullptr)) return false;
  *digest = sha256_hex(archive.data(), archive.size());
  return true;
}

}  // namespace

// A cache hit returns without touching the files. An empty cached entry means an earlier attempt
// failed, and it keeps returning false until forget_package_caches clears it.
bool package_digest(Runtime &rt, const std::string &id, const std::string &version, std::string *digest) {
  const std::string key = id + "@" + version;
  auto cached = rt.digest_cache.find(key);
  if (cached != rt.digest_cache.end()) {
    *digest = cached->second;
    return !digest->empty();
  }
  // The slot is inserted before any work, so a missing version or failed packing leaves "" in it.
  std::string &slot = rt.digest_cache[key];  // a failure below stays remembered as ""
  const Package *p = installed_version(rt, id, version);
  if (!p) return false;
  std::string text;
  if (!folder_digest(p->directory, &text)) return false;
  slot = text;
  *digest = text;
  return true;
}

void forget_package_caches(Runtime &rt, const std::string &id, const std::string &version) {
  const std::string key = id + "@" + version;
  rt.digest_cache.erase(key);
  rt.admission_cache.erase(key);
}

}  // namespace Corvane

using namespace Corvane;

// A null or empty version means the package's selected version. With no buffer or a zero size it
// only reports whether a digest exists. Otherwise the buffer needs 65 bytes, for 64 digits and the
// terminator; a smaller one makes it return 0 with the buffer left empty.
int snes_mod_runtime_package_digest_c(const char *package_id, const char *version, char *digest,
                                      uint32_t digest_size) {
  clear_text(digest, digest_size);
  Runtime &rt = state();
  if (!package_id || !rt.initialized) return 0;
  std::string chosen = version ? version : "";
  if (chosen.empty()) {
    const Package *p = selected_package(rt, package_id);
    if (!p) return 0;
    chosen = p->version;
  }
  std::string text;
  if (!package_digest(rt, package_id, chosen, &text)) return 0;
  if (!digest || digest_size == 0) return 1;
  if (digest_size < 65) return 0;
  // Copying 65 bytes from c_str takes the terminator along.
  memcpy(digest, text.c_str(), 65);
  return 1;
}

int snes_mod_runtime_export_package_c(const char *package_id, const char *version, void **blob,
                                      uint32_t *blob_size, char *digest, uint32_t digest_size, char *error,
                                      uint32_t error_size) {
  if (blob) *blob = nullptr;
  if (blob_size) *blob_size = 0;
  clear_text(digest, digest_size);
  clear_text(error, error_size);
  if (!package_id || !version || !blob || !blob_size) return fail_text(error, error_size, "bad arguments");
  Runtime &rt = state();
  if (!rt.initialized) return fail_text(error, error_size, "mod runtime is not initialized");
  // This is checked apart from the version lookup, so the message says whether the package is
  // missing entirely or only at that version.
  if (rt.catalog.find(package_id) == rt.catalog.end())
    return fail_text(error, error_size, std::string("not installed: ") + package_id);
  const Package *p = installed_version(rt, package_id, version);
  if (!p)
    return fail_text(error, error_size, std::string(package_id) + " is not installed at version " + version);
  std::vector<uint8_t> archive;
  std::string message;
  if (!zip_store_tree(p->directory, &archive, &message))
    return fail_text(error, error_size, message.empty() ? "could not pack the package" : message);
  const std::string text = sha256_hex(archive.data(), archive.size());
  if (digest && digest_size) {
    // A buffer that is too small fails the whole export before any blob is handed out.
    if (digest_size < 65) return fail_text(error, error_size, "digest buffer too small");
    memcpy(digest, text.c_str(), 65);
  }
  void *copy = malloc(archive.size());
  if (!copy) {
    // The digest was already written, so it is cleared again to leave no sign of success.
    clear_text(digest, digest_size);
    return fail_text(error, error_size, "out of memory packing the package");
  }
  memcpy(copy, archive.data(), archive.size());
  *blob = copy;
  *blob_size = (uint32_t)archive.size();
  return 1;
}

void snes_mod_runtime_free_blob_c(void *blob) { free(blob); }

int snes_mod_runtime_install_blob_c(const void *bytes, uint32_t size, const char *expected_digest,
                                    char *package_id, uint32_t package_id_size, char *version,
                                    uint32_t version_size, char *error, uint32_t error_size) {
  clear_text(package_id, package_id_size);
  clear_text(version, version_size);
  clear_text(error, error_size);
  if (!bytes || size == 0) return fail_text(error, error_size, "nothing was received");
  if (!expected_digest || !*expected_digest)
    return fail_text(error, error_size, "refusing to install without a digest to check against");
  Runtime &rt = state();
  if (!rt.initialized) return fail_text(error, error_size, "mod runtime is not initialized");

  // sha256_hex gives lowercase hex, so the expected digest is lowercased to make the comparison
  // case-insensitive. This check runs before anything touches the disk.
  std::string expected = expected_digest;
  for (char &c : expected)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  if (sha256_hex(bytes, size) != expected)
    return fail_text(error, error_size,
                     "the package that arrived is not the one the host sent (digest mismatch); nothing was installed");

  std::error_code ec;
  // The error code is not checked here; if the root cannot be made, the steps below fail with
  // their own messages.
  fs::create_directories(rt.root, ec);
  // Held until the package is in place or dropped: the recovery of another
  // program starting meanwhile must not take the incoming file or the
  // staging folder from under this install.
  InstallLock lock;
  std::string message;
  if (!lock.take(rt.root, kInstallLockWaitMs, &message)) return fail_text(error, error_size, message);
  // The incoming file's name carries the current steady-clock count in nanoseconds.
  const fs::path incoming =
      rt.root / (".incoming-" +
                 std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count()) +
                 ".snesmod");
  FILE *f = fopen(incoming.c_str(), "wb");
  if (!f) return fail_text(error, error_size, "cannot write the incoming package");
  const bool written = fwrite(bytes, 1, size, f) == size;
  // fclose is checked as well, because buffered bytes can fail to reach the file only at that
  // point; a partly written file is removed.
  if (fclose(f) != 0 || !written) {
    fs::remove(incoming, ec);
    return fail_text(error, error_size, "cannot write the incoming package");
  }

  // The blob matches the digest the host announced, so its files are the
  // ones every machine of the session must hold: a local folder of the same
  // id and version is replaced (kept until the new one is in place, put back
  // when that fails). One with the same files already is left untouched.
  StagedPackage staged;
  bool ok = stage_archive(rt, incoming.string(), &staged, &message);
  // The incoming file is removed whether or not staging succeeded.
  fs::remove(incoming, ec);
  if (!ok) return fail_text(error, error_size, message.empty() ? "the package could not be installed" : message);
  // The unpacked files must be the package the host announced, whole: what
  // lands in the catalogue is what this machine will report as that
  // package's digest.
  std::string theirs, mine;
  // Re-archiving the unpacked folder must reproduce the expected digest, so an archive whose files
  // differ once unpacked is dropped.
  if (!folder_digest(staged.staging, &theirs) || theirs != expected) {
    drop_staged(&staged);
    return fail_text(error, error_size,
                     "the package that arrived did not unpack into the files the host announced (digest mismatch); "
                     "nothing was installed");
  }
  // symlink_status lets a link at the target count as present without following it. When the
  // installed folder already has the same digest, the staged copy is dropped and nothing is
  // replaced.
  if (fs::exists(fs::symlink_status(staged.target, ec)) && folder_digest(staged.target, &mine) && mine == theirs) {
    drop_staged(&staged);
  } else if (!publish_staged(rt, &staged, true, &message)) {
    return fail_text(error, error_size, message.empty() ? "the package could not be installed" : message);
  }

  // The catalog is re-read so that the new version is listed before it is selected and validation
  // is refreshed.
  if (!scan(rt, &message))
    return fail_text(error, error_size, message.empty() ? "installed, but the mod catalog could not be re-read" : message);
  // The selection is stored by package id, so the received version becomes the one in use for that
  // package.
  rt.selections[staged.id].version = staged.version;
  refresh_validation(rt);
  put_text(package_id, package_id_size, staged.id);
  put_text(version, version_size, staged.version);
  return 1;
}
