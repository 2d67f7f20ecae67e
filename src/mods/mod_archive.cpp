// [SECTION] Names       safe_archive_name
// [SECTION] Writer      zip_store_tree and its byte layout
// [SECTION] Deflate     inflate_deflate over zlib's raw inflate
// [SECTION] Reader      end record, central directory, extraction
#include "mods/mod_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_file.h"
#include "runtime/rtl/hashes.h"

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

// The whole file, bounded by the archive size limit.
bool read_whole(const fs::path &path, std::vector<uint8_t> *out, std::string *error) {
  uint8_t *bytes = nullptr;
  size_t size = 0;
  PlatformReadStatus st = platform_read_file(path.c_str(), kArchiveMaxBytes, &bytes, &size);
  if (st == kPlatformReadTooLarge) return fail(error, "archive is too large");
  if (st == kPlatformReadCannotOpen || st == kPlatformReadIsFolder) return fail(error, "cannot open " + path.string());
  if (st != kPlatformReadOk) return fail(error, "cannot read " + path.string());
  out->assign(bytes, bytes + size);
  free(bytes);
  return true;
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
    if (!read_whole(file, &data, error)) return false;
    if ((uint64_t)out->size() + data.size() > kArchiveMaxBytes)
      return fail(error, "package exceeds the archive size limit");
    OutEntry e;
    e.name = name;
    e.crc = crc32_compute(data.data(), data.size());
    e.size = (uint32_t)data.size();
    e.offset = (uint32_t)out->size();
    put32(out, kLocalSig);
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put16(out, 0);   // time
    put16(out, 0);   // date
    put32(out, e.crc);
    put32(out, e.size);
    put32(out, e.size);
    put16(out, (uint16_t)name.size());
    put16(out, 0);  // extra field
    put_name(out, name);
    out->insert(out->end(), data.begin(), data.end());
    entries.push_back(std::move(e));
  }

  const uint32_t cd_offset = (uint32_t)out->size();
  for (const OutEntry &e : entries) {
    put32(out, kCentralSig);
    put16(out, 20);  // made by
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
  if (count > kArchiveMaxEntries || (uint64_t)cd_offset + cd_size > size)
    return fail(error, "ZIP central directory is invalid");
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

}  // namespace Corvane
