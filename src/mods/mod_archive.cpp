// [SECTION] Names       safe_archive_name
// [SECTION] Writer      zip_store_tree and its byte layout
// [SECTION] Deflate     inflate_deflate over zlib's raw inflate
// [SECTION] Reader      end record, central directory, extraction
// [SECTION] Install     staging, the manifest, publishing in place
#include "mods/mod_archive.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/mod_package_share.h"
#include "mods/mod_runtime.h"
#include "runtime/cpu/hashes.h"

namespace fs = std::filesystem;

namespace Corvane {

namespace {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxCommentSize = 65535;

bool fail(std::string *error, const std::string &text) {
  if (error) *error = text;
  return false;
}

uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

}  // namespace

// [SECTION] Names

bool safe_archive_name(const std::string &name) {
  if (name.empty() || name.size() > kArchiveNameMax) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  const unsigned char c0 = (unsigned char)name[0];
  const bool letter = (c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z');
  if (name.size() > 1 && letter && name[1] == ':') return false;
  // A path ends at its first NUL on the way to the system: the file written
  // would not be the one the name says.
  if (name.find('\0') != std::string::npos) return false;
  const fs::path normal = fs::path(name).lexically_normal();
  for (const fs::path &element : normal) {
    const std::string &text = element.native();
    if (text.empty() || text == "." || text == "..") return false;
  }
  return true;
}

// [SECTION] Writer

void put16(std::vector<uint8_t> *out, uint16_t value) {
  out->push_back((uint8_t)value);
  out->push_back((uint8_t)(value >> 8));
}

void put32(std::vector<uint8_t> *out, uint32_t value) {
  for (int i = 0; i < 4; i++) out->push_back((uint8_t)(value >> (8 * i)));
}

namespace {

struct OutEntry {
  std::string name;
  uint32_t crc = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

void put_name(std::vector<uint8_t> *out, const std::string &name) { out->insert(out->end(), name.begin(), name.end()); }

// The fields the local header and the central record share, from "version
// needed" to the extra field's length: a stored entry without time or date.
void put_entry_fields(std::vector<uint8_t> *out, const OutEntry &e) {
  put16(out, 20);  // version needed
  put16(out, 0);   // flags
  put16(out, 0);   // stored
  put16(out, 0);   // time
  put16(out, 0);   // date
  put32(out, e.crc);
  put32(out, e.size);
  put32(out, e.size);
  put16(out, (uint16_t)e.name.size());
  put16(out, 0);  // extra field
}

}  // namespace

bool zip_store_tree(const fs::path &dir, std::vector<uint8_t> *out, std::string *error) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, ec);
  // A root that cannot be opened yields no files (and so "empty" below).
  if (!ec) {
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code type_ec;
      if (it->is_regular_file(type_ec)) files.push_back(it->path());
    }
    if (ec) return fail(error, "cannot walk the package: " + ec.message());
  }
  // Path order, element by element: "a/b.txt" before "a.txt", unlike a
  // plain string sort, and part of the digest.
  std::sort(files.begin(), files.end());
  if (files.empty()) return fail(error, "package directory is empty");
  if (files.size() > kArchiveMaxEntries) return fail(error, "package has too many files");

  std::vector<OutEntry> entries;
  entries.reserve(files.size());
  for (const fs::path &file : files) {
    std::error_code rel_ec;
    const fs::path rel = fs::relative(file, dir, rel_ec);
    if (rel_ec || rel.empty()) return fail(error, "cannot relativize " + file.string());
    std::string name = rel.string();
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!safe_archive_name(name)) return fail(error, "unsafe path in package: " + name);
    std::vector<uint8_t> data;
    if (!read_file(file, &data, error)) return false;
    if ((uint64_t)out->size() + data.size() > kArchiveMaxBytes)
      return fail(error, "package exceeds the archive size limit");
    OutEntry e;
    e.name = name;
    e.crc = crc32_compute(data.data(), data.size());
    e.size = (uint32_t)data.size();
    e.offset = (uint32_t)out->size();
    put32(out, kLocalSig);
    put_entry_fields(out, e);
    put_name(out, name);
    out->insert(out->end(), data.begin(), data.end());
    entries.push_back(std::move(e));
  }

  const uint32_t cd_offset = (uint32_t)out->size();
  for (const OutEntry &e : entries) {
    put32(out, kCentralSig);
    put16(out, 20);  // made by
    put_entry_fields(out, e);
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, e.offset);
    put_name(out, e.name);
  }
  const uint32_t cd_size = (uint32_t)out->size() - cd_offset;
  put32(out, kEndSig);
  put16(out, 0);
  put16(out, 0);
  put16(out, (uint16_t)entries.size());
  put16(out, (uint16_t)entries.size());
  put32(out, cd_size);
  put32(out, cd_offset);
  put16(out, 0);  // comment
  return true;
}

// [SECTION] Deflate

bool inflate_deflate(const uint8_t *in, size_t in_size, uint32_t expected, std::vector<uint8_t> *out) {
  out->assign(expected, 0);
  if (in_size > kArchiveMaxBytes) return false;
  z_stream zs;
  memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  // zlib refuses a null output pointer even when no byte is to be written.
  uint8_t empty_out = 0;
  zs.next_in = const_cast<Bytef *>(in);
  zs.avail_in = (uInt)in_size;
  zs.next_out = expected ? out->data() : &empty_out;
  zs.avail_out = expected;
  const int ret = inflate(&zs, Z_FINISH);
  const uLong produced = zs.total_out;
  inflateEnd(&zs);
  return ret == Z_STREAM_END && produced == expected;
}

// [SECTION] Reader

bool zip_read_directory(const std::vector<uint8_t> &archive, std::vector<ZipEntry> *entries, std::string *error) {
  entries->clear();
  const uint8_t *data = archive.data();
  const size_t size = archive.size();
  if (size < kEndRecordSize) return fail(error, "not a ZIP archive");

  // The end record sits behind a comment of up to 65535 bytes; the first
  // signature from the end wins.
  size_t end = 0;
  bool found = false;
  const size_t lowest = size > kEndRecordSize + kMaxCommentSize ? size - kEndRecordSize - kMaxCommentSize : 0;
  for (size_t pos = size - kEndRecordSize;; pos--) {
    if (get32(data + pos) == kEndSig) {
      end = pos;
      found = true;
      break;
    }
    if (pos == lowest) break;
  }
  if (!found) return fail(error, "ZIP end record is missing");

  const uint32_t count = get16(data + end + 10);
  const uint32_t cd_size = get32(data + end + 12);
  const uint32_t cd_offset = get32(data + end + 16);
  if (count > kArchiveMaxEntries)
    return fail(error, "package has more than " + std::to_string(kArchiveMaxEntries) + " entries");
  if ((uint64_t)cd_offset + cd_size > size) return fail(error, "ZIP central directory is invalid");
  if (count == 0) return fail(error, "archive has no root manifest.toml");

  uint64_t pos = cd_offset;
  uint64_t expanded = 0;
  entries->reserve(count);
  for (uint32_t i = 0; i < count; i++) {
    if (pos + kCentralHeaderSize > size || get32(data + pos) != kCentralSig)
      return fail(error, "ZIP entry record is invalid");
    const uint8_t *rec = data + pos;
    if (get16(rec + 8) & 1) return fail(error, "encrypted ZIP entries are not supported");
    ZipEntry e;
    e.method = get16(rec + 10);
    if (e.method != 0 && e.method != 8) return fail(error, "ZIP compression method is not supported");
    e.crc = get32(rec + 16);
    e.compressed_size = get32(rec + 20);
    e.uncompressed_size = get32(rec + 24);
    const uint32_t name_len = get16(rec + 28);
    const uint32_t extra_len = get16(rec + 30);
    const uint32_t comment_len = get16(rec + 32);
    e.local_offset = get32(rec + 42);
    const uint64_t record_len = kCentralHeaderSize + (uint64_t)name_len + extra_len + comment_len;
    if (pos + record_len > size) return fail(error, "ZIP entry name is truncated");
    e.name.assign((const char *)rec + kCentralHeaderSize, name_len);
    std::replace(e.name.begin(), e.name.end(), '\\', '/');
    e.directory = !e.name.empty() && e.name.back() == '/';
    const std::string tested = e.directory ? e.name.substr(0, e.name.size() - 1) : e.name;
    if (!safe_archive_name(tested)) return fail(error, "unsafe ZIP path: " + e.name);
    expanded += e.uncompressed_size;
    if (expanded > kArchiveMaxBytes) return fail(error, "expanded archive exceeds the size limit");
    entries->push_back(std::move(e));
    pos += record_len;
  }

  for (const ZipEntry &e : *entries)
    if (!e.directory && e.name == "manifest.toml") return true;
  return fail(error, "archive has no root manifest.toml");
}

namespace {

bool write_whole(const fs::path &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

bool zip_extract_entries(const std::vector<uint8_t> &archive, const std::vector<ZipEntry> &entries,
                         const fs::path &dest, std::string *error) {
  const uint8_t *data = archive.data();
  const uint64_t size = archive.size();
  for (const ZipEntry &e : entries) {
    std::error_code ec;
    if (e.directory) {
      fs::create_directories(dest / e.name, ec);
      if (ec) return fail(error, "cannot create archive directory: " + ec.message());
      continue;
    }
    const uint64_t local = e.local_offset;
    if (local + kLocalHeaderSize > size || get32(data + local) != kLocalSig)
      return fail(error, "ZIP local entry is invalid");
    const uint64_t start = local + kLocalHeaderSize + get16(data + local + 26) + get16(data + local + 28);
    if (start + e.compressed_size > size) return fail(error, "ZIP entry payload is invalid");
    std::vector<uint8_t> bytes;
    if (e.method == 0) {
      if (e.compressed_size != e.uncompressed_size) return fail(error, "stored ZIP entry has inconsistent size");
      bytes.assign(data + start, data + start + e.compressed_size);
    } else if (!inflate_deflate(data + start, e.compressed_size, e.uncompressed_size, &bytes)) {
      return fail(error, "cannot inflate ZIP entry: " + e.name);
    }
    if (crc32_compute(bytes.data(), bytes.size()) != e.crc) return fail(error, "ZIP entry checksum failed: " + e.name);
    const fs::path target = dest / e.name;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(error, "cannot create archive parent directory: " + ec.message());
    if (!write_whole(target, bytes)) return fail(error, "cannot extract archive entry: " + e.name);
  }
  return true;
}

// [SECTION] Install

namespace {

void plain_move(const fs::path &from, const fs::path &to, std::error_code &ec) { fs::rename(from, to, ec); }
void plain_remove(const fs::path &dir, std::error_code &ec) { fs::remove_all(dir, ec); }

struct InstallState {
  ArchiveMoveFn move = plain_move;
  ArchiveRemoveFn remove = plain_remove;
};
InstallState s_install;

// Names of an install's temporary entries in the root, each followed by the
// monotonic clock's digits.
constexpr const char *kStagingPrefix = ".staging-";
constexpr const char *kReplacedPrefix = ".replaced-";
constexpr const char *kRemovingPrefix = ".removing-";
constexpr const char *kIncomingPrefix = ".incoming-";
constexpr const char *kLockName = ".install.lock";

std::string clock_digits() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// `inner` lies strictly below `outer`, both resolved as far as they exist
// and compared element by element (a string prefix would let "id-evil"
// pass as below "id").
bool lies_below(const fs::path &outer, const fs::path &inner, std::string *why) {
  std::error_code ec1, ec2;
  const fs::path base = fs::weakly_canonical(outer, ec1);
  const fs::path target = fs::weakly_canonical(inner, ec2);
  if (ec1 || ec2) {
    *why = (ec1 ? ec1 : ec2).message();
    return false;
  }
  auto b = base.begin(), t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    if (t == target.end() || *b != *t) {
      *why = "the target lies outside the package's folder";
      return false;
    }
  }
  // Below means at least one more element, and not an empty one: a
  // trailing separator would name the base itself.
  if (t == target.end() || t->empty()) {
    *why = "the target lies outside the package's folder";
    return false;
  }
  return true;
}

// `name` is `prefix`, one or more digits, then `suffix`: the names an install
// makes, and no name a person would give a folder of their own.
bool install_leftover_name(const std::string &name, const std::string &prefix, const std::string &suffix) {
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size() - suffix.size(); i++)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// Removes an old copy of a version. It is renamed first, to a name the
// recovery removes without asking what it holds: a removal cut short has
// usually taken the manifest already, and a ".replaced-" folder without one
// could never be placed again. A rename that fails leaves the plain removal.
void remove_old_copy(Runtime &rt, const fs::path &old_copy, std::error_code &ec) {
  const fs::path doomed = rt.root / (kRemovingPrefix + clock_digits());
  std::error_code rename_ec;
  fs::rename(old_copy, doomed, rename_ec);
  s_install.remove(rename_ec ? old_copy : doomed, ec);
}

// An installed version moved aside by a replacement that never finished.
// When its place is empty the new version never arrived: the old one goes
// back (the staged copy may be incomplete, the old one is known whole).
// When its place is taken the new version did arrive: only the removal of
// the old one was cut short.
void settle_replaced(Runtime &rt, const fs::path &aside) {
  Package package;
  std::string error;
  if (!read_manifest(aside / "manifest.toml", &package, &error)) {
    fprintf(stderr, "mods: %s was left by an interrupted replacement, but its manifest cannot be read (%s); it is left as it is\n",
            aside.c_str(), error.c_str());
    return;
  }
  const fs::path id_folder = rt.root / "packages" / package.id;
  const fs::path target = id_folder / package.version;
  std::string why;
  if (package.id == kBuiltinPackageId || !lies_below(id_folder, target, &why)) {
    fprintf(stderr, "mods: %s was left by an interrupted replacement, but it names no place in the catalogue; it is left as it is\n",
            aside.c_str());
    return;
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) {
    remove_old_copy(rt, aside, ec);
    fprintf(stderr, "mods: finished an interrupted replacement of %s %s: removed the old copy %s\n",
            package.id.c_str(), package.version.c_str(), aside.c_str());
    return;
  }
  fs::create_directories(id_folder, ec);
  if (!ec) fs::rename(aside, target, ec);
  if (ec)
    fprintf(stderr, "mods: cannot put %s %s back from %s: %s\n", package.id.c_str(), package.version.c_str(),
            aside.c_str(), ec.message().c_str());
  else
    fprintf(stderr, "mods: rolled back an interrupted replacement of %s %s: the installed version is back from %s\n",
            package.id.c_str(), package.version.c_str(), aside.c_str());
}

}  // namespace

bool InstallLock::take(const fs::path &root, int wait_ms, std::string *error, bool *busy) {
  release();
  if (busy) *busy = false;
  const fs::path path = root / kLockName;
  PlatformReadStatus status = kPlatformReadOk;
  const PlatformLockResult result = platform_lock_file(path.c_str(), wait_ms, &lock_, &status);
  const int error_number = errno;
  switch (result) {
    case kPlatformLockHeld: return true;
    case kPlatformLockBusy:
      if (busy) *busy = true;
      return fail(error, "another program is installing into the mods folder " + root.string() + "; try again later");
    case kPlatformLockRefused: break;
  }
  return fail(error, "cannot lock the mods folder: " + path.string() + ": " +
                         platform_read_status_text(status, error_number));
}

void InstallLock::release() { platform_unlock_file(&lock_); }

void recover_interrupted_installs(Runtime &rt) {
  std::error_code ec;
  // A root that does not exist yet holds nothing to settle.
  if (!fs::is_directory(rt.root, ec)) return;
  InstallLock lock;
  std::string why;
  bool busy = false;
  if (!lock.take(rt.root, kRecoveryLockWaitMs, &why, &busy)) {
    if (busy)
      fprintf(stderr, "mods: another program is installing into %s; what interrupted installs left there is settled at a later start\n",
              rt.root.c_str());
    else
      fprintf(stderr, "mods: interrupted installs are not settled: %s\n", why.c_str());
    return;
  }
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(rt.root, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  std::sort(entries.begin(), entries.end());
  for (const fs::path &entry : entries) {
    const std::string name = entry.filename().string();
    std::error_code tec;
    const fs::file_status st = fs::symlink_status(entry, tec);
    if (tec) continue;
    if (fs::is_directory(st) && install_leftover_name(name, kReplacedPrefix, "")) {
      settle_replaced(rt, entry);
    } else if (fs::is_directory(st) && install_leftover_name(name, kRemovingPrefix, "")) {
      fs::remove_all(entry, tec);
      fprintf(stderr, "mods: finished removing %s, an old copy left by an interrupted replacement\n", entry.c_str());
    } else if (fs::is_directory(st) && install_leftover_name(name, kStagingPrefix, "")) {
      // Never published, and its install is over: whatever it holds is
      // also in the archive it came from.
      fs::remove_all(entry, tec);
      fprintf(stderr, "mods: removed %s, left by an interrupted install\n", entry.c_str());
    } else if (fs::is_regular_file(st) && install_leftover_name(name, kIncomingPrefix, ".snesmod")) {
      fs::remove(entry, tec);
      fprintf(stderr, "mods: removed %s, left by an interrupted install\n", entry.c_str());
    }
  }
}

void install_archive_set_move_hook(ArchiveMoveFn fn) { s_install.move = fn ? fn : plain_move; }
void install_archive_set_remove_hook(ArchiveRemoveFn fn) { s_install.remove = fn ? fn : plain_remove; }

void drop_staged(StagedPackage *staged) {
  if (staged->staging.empty()) return;
  std::error_code ec;
  fs::remove_all(staged->staging, ec);
  staged->staging.clear();
}

bool stage_archive(Runtime &rt, const std::string &archive_path, StagedPackage *staged, std::string *error) {
  *staged = StagedPackage{};
  if (fs::path(archive_path).extension() != ".snesmod")
    return fail(error, "SNES mod archives must use the .snesmod extension");
  std::vector<uint8_t> archive;
  if (!read_file(archive_path, &archive, error)) return false;
  std::vector<ZipEntry> entries;
  if (!zip_read_directory(archive, &entries, error)) return false;

  // Nothing was written up to here; from now on the staging folder goes on
  // every failure.
  const fs::path staging = rt.root / (kStagingPrefix + clock_digits());
  std::error_code ec;
  const bool made = fs::create_directory(staging, ec);
  if (ec || !made)
    return fail(error, "cannot create staging directory: " +
                           (ec ? ec.message() : std::make_error_code(std::errc::file_exists).message()));
  staged->staging = staging;
  if (!zip_extract_entries(archive, entries, staging, error)) {
    drop_staged(staged);
    return false;
  }
  archive.clear();
  archive.shrink_to_fit();

  Package package;
  if (!read_manifest(staging / "manifest.toml", &package, error)) {
    drop_staged(staged);
    return false;
  }
  // The scan refuses a package with the built-in id and would then leave
  // the whole catalogue unreadable; refuse it before it lands there.
  if (package.id == kBuiltinPackageId) {
    drop_staged(staged);
    return fail(error, "Coverage Capture is an engine-owned mod; it cannot be replaced by a package.");
  }
  const fs::path id_folder = rt.root / "packages" / package.id;
  staged->target = id_folder / package.version;
  std::string why;
  if (!lies_below(id_folder, staged->target, &why)) {
    drop_staged(staged);
    return fail(error, "cannot publish installed package: " + why);
  }
  staged->id = package.id;
  staged->version = package.version;
  return true;
}

bool publish_staged(Runtime &rt, StagedPackage *staged, bool replace, std::string *error) {
  std::error_code ec;
  const fs::path &target = staged->target;
  const bool present = fs::exists(fs::symlink_status(target, ec));
  if (present && !replace) {
    drop_staged(staged);
    return fail(error, staged->id + " " + staged->version + " is already installed");
  }
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    drop_staged(staged);
    return fail(error, "cannot publish installed package: " + ec.message());
  }
  // Replacing keeps the old version until the new one is in place: it is
  // moved aside inside the root, put back when the final move fails, and
  // deleted last.
  fs::path aside;
  if (present) {
    aside = rt.root / (kReplacedPrefix + clock_digits());
    fs::rename(target, aside, ec);
    if (ec) {
      drop_staged(staged);
      return fail(error, "cannot replace the installed package: " + ec.message());
    }
  }
  s_install.move(staged->staging, target, ec);
  if (ec) {
    const std::string reason = ec.message();
    if (!aside.empty()) {
      std::error_code back;
      fs::rename(aside, target, back);
      if (back)
        fprintf(stderr, "mods: cannot put %s %s back from %s: %s\n", staged->id.c_str(), staged->version.c_str(),
                aside.c_str(), back.message().c_str());
    }
    drop_staged(staged);
    return fail(error, "cannot publish installed package: " + reason);
  }
  staged->staging.clear();
  if (!aside.empty()) remove_old_copy(rt, aside, ec);
  forget_package_caches(rt, staged->id, staged->version);
  return true;
}

bool install_archive(Runtime &rt, const std::string &archive_path, std::string *package_id, std::string *version,
                     std::string *error, bool replace) {
  InstallLock lock;
  if (!lock.take(rt.root, kInstallLockWaitMs, error)) return false;
  StagedPackage staged;
  if (!stage_archive(rt, archive_path, &staged, error)) return false;
  if (!publish_staged(rt, &staged, replace, error)) return false;
  *package_id = staged.id;
  *version = staged.version;
  return true;
}

}  // namespace Corvane
