// Hand-made ZIP archives and deflate streams for the archive tests: every
// field can be set wrong on purpose, which no ordinary ZIP tool allows.
#pragma once
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/cpu/hashes.h"

namespace zipfix {

inline void put16(std::vector<uint8_t> &o, uint32_t v) {
  o.push_back((uint8_t)v);
  o.push_back((uint8_t)(v >> 8));
}
inline void put32(std::vector<uint8_t> &o, uint32_t v) {
  for (int i = 0; i < 4; i++) o.push_back((uint8_t)(v >> (8 * i)));
}

// Raw deflate (no wrapper) at the given level.
inline std::vector<uint8_t> deflate_raw(const std::string &data, int level = 9) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&zs, data.size()) + 16);
  zs.next_in = (Bytef *)data.data();
  zs.avail_in = (uInt)data.size();
  zs.next_out = out.data();
  zs.avail_out = (uInt)out.size();
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

struct Member {
  std::string name;
  std::string data;
  uint16_t method = 0;  // 0 stored, 8 deflate (data compressed here)
  uint16_t flags = 0;
  // Overrides of what the central directory declares (-1: the true value).
  int64_t compressed_size = -1;
  int64_t uncompressed_size = -1;
  int64_t crc = -1;
  int drop_payload_bytes = 0;  // cut bytes off the end of the stored payload
};

struct Options {
  std::string comment;      // archive comment behind the end record
  int64_t entry_count = -1; // override of the end record's count
};

inline std::vector<uint8_t> build(const std::vector<Member> &members, const Options &opt = {}) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> central;
  for (const Member &m : members) {
    std::vector<uint8_t> payload(m.data.begin(), m.data.end());
    if (m.method == 8) payload = deflate_raw(m.data);
    payload.resize(payload.size() - (size_t)m.drop_payload_bytes);
    const uint32_t crc = m.crc >= 0 ? (uint32_t)m.crc : crc32_compute(m.data.data(), m.data.size());
    const uint32_t csize = m.compressed_size >= 0 ? (uint32_t)m.compressed_size : (uint32_t)payload.size();
    const uint32_t usize = m.uncompressed_size >= 0 ? (uint32_t)m.uncompressed_size : (uint32_t)m.data.size();
    const uint32_t offset = (uint32_t)out.size();
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, m.flags);
    put16(out, m.method);
    put16(out, 0);
    put16(out, 0);
    put32(out, crc);
    put32(out, csize);
    put32(out, usize);
    put16(out, (uint32_t)m.name.size());
    put16(out, 0);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), payload.begin(), payload.end());

    put32(central, 0x02014B50);
    put16(central, 20);
    put16(central, 20);
    put16(central, m.flags);
    put16(central, m.method);
    put16(central, 0);
    put16(central, 0);
    put32(central, crc);
    put32(central, csize);
    put32(central, usize);
    put16(central, (uint32_t)m.name.size());
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central.insert(central.end(), m.name.begin(), m.name.end());
  }
  const uint32_t cd_offset = (uint32_t)out.size();
  out.insert(out.end(), central.begin(), central.end());
  const uint32_t count = opt.entry_count >= 0 ? (uint32_t)opt.entry_count : (uint32_t)members.size();
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, (uint32_t)central.size());
  put32(out, cd_offset);
  put16(out, (uint32_t)opt.comment.size());
  out.insert(out.end(), opt.comment.begin(), opt.comment.end());
  return out;
}

// Bits least significant first, as deflate packs them; Huffman codes go
// most significant bit first through put_code.
struct BitWriter {
  std::vector<uint8_t> bytes;
  int bit = 0;
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; i++) {
      if (bit == 0) bytes.push_back(0);
      bytes.back() |= (uint8_t)(((value >> i) & 1) << bit);
      bit = (bit + 1) & 7;
    }
  }
  void put_code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; i--) put((code >> i) & 1, 1);
  }
};

// Exit status of a shell command, with its output (standard error too).
inline int run(const std::string &command, std::string *output = nullptr) {
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  std::string text;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int status = pclose(p);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool have_tool(const char *name) { return run(std::string("command -v ") + name + " >/dev/null") == 0; }

}  // namespace zipfix
