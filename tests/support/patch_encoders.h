// Patch encoders written from the public IPS, IPS32 and BPS descriptions,
// shared by the runtime's and the launcher's patch tests.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/cpu/hashes.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;


// IPS, or IPS32 (4-byte offsets, "EEOF") when built with `wide`.
struct Ips {
  explicit Ips(bool wide = false) : wide(wide) {
    if (wide)
      b = {'I', 'P', 'S', '3', '2'};
  }
  bool wide;
  Bytes b = {'P', 'A', 'T', 'C', 'H'};
  // Writes the offset, a 16-bit big-endian size and the data; a size of zero would mark a fill
  // record, so data holds 1 to 0xFFFF bytes.
  Ips &record(uint32_t offset, const Bytes &data) {
    put24(offset);
    b.push_back((uint8_t)(data.size() >> 8));
    b.push_back((uint8_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  // The zero size marks a run: a 16-bit big-endian length, then the one byte repeated.
  Ips &fill(uint32_t offset, uint16_t run, uint8_t value) {
    put24(offset);
    b.push_back(0);
    b.push_back(0);
    b.push_back((uint8_t)(run >> 8));
    b.push_back((uint8_t)run);
    b.push_back(value);
    return *this;
  }
  // The end marker is "EOF", or "EEOF" in the wide form.
  Ips &eof() {
    if (wide)
      b.push_back('E');
    b.insert(b.end(), {'E', 'O', 'F'});
    return *this;
  }
  // Goes after eof(): the output length, written at the same width as offsets.
  Ips &truncate(uint32_t length) {
    put24(length);
    return *this;
  }
  // Big-endian, three bytes or four when wide: 0x012345 becomes 01 23 45.
  void put24(uint32_t v) {
    if (wide)
      b.push_back((uint8_t)(v >> 24));
    b.push_back((uint8_t)(v >> 16));
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
  }
};

// Seven bits per byte, low first, with 0x80 on the last byte; subtracting one after each shift
// gives every number one encoding: 127 is FF, 128 is 00 80.
inline void bps_number(Bytes &out, uint64_t n) {
  for (;;) {
    uint8_t x = n & 0x7F;
    n >>= 7;
    if (n == 0) {
      out.push_back(0x80 | x);
      return;
    }
    out.push_back(x);
    n--;
  }
}

// Magnitude shifted up one with the sign in bit 0: 3 becomes 6, -3 becomes 7.
inline void bps_signed(Bytes &out, int64_t d) {
  bps_number(out, (uint64_t)((d < 0 ? -d : d) << 1) | (d < 0 ? 1 : 0));
}

inline void put_le32(Bytes &out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

struct Bps {
  Bytes actions;
  // Each action is (length - 1) << 2 with its kind in the low two bits, so lengths start at 1; the
  // copies add a signed relative move.
  Bps &source_read(uint64_t len) {
    bps_number(actions, (len - 1) << 2 | 0);
    return *this;
  }
  Bps &target_read(const Bytes &data) {
    bps_number(actions, (data.size() - 1) << 2 | 1);
    actions.insert(actions.end(), data.begin(), data.end());
    return *this;
  }
  Bps &source_copy(uint64_t len, int64_t move) {
    bps_number(actions, (len - 1) << 2 | 2);
    bps_signed(actions, move);
    return *this;
  }
  Bps &target_copy(uint64_t len, int64_t move) {
    bps_number(actions, (len - 1) << 2 | 3);
    bps_signed(actions, move);
    return *this;
  }
  // The whole file: header, metadata, actions and the three CRCs.
  Bytes build(const Bytes &source, const Bytes &target, const std::string &meta = "") const {
    return build_sizes(source.size(), target.size(), source, target, meta);
  }
  // Header sizes may differ from the buffers whose CRCs are written; the last CRC covers every
  // byte before it, including the two just added.
  Bytes build_sizes(uint64_t source_size, uint64_t target_size, const Bytes &source,
                    const Bytes &target, const std::string &meta = "") const {
    Bytes p = {'B', 'P', 'S', '1'};
    bps_number(p, source_size);
    bps_number(p, target_size);
    bps_number(p, meta.size());
    p.insert(p.end(), meta.begin(), meta.end());
    p.insert(p.end(), actions.begin(), actions.end());
    put_le32(p, crc32_compute(source.data(), source.size()));
    put_le32(p, crc32_compute(target.data(), target.size()));
    put_le32(p, crc32_compute(p.data(), p.size()));
    return p;
  }
};

// The patch must hold at least four bytes; its last four are rewritten little-endian.
inline void reseal(Bytes &p) {  // recompute the patch's own CRC after an edit
  uint32_t c = crc32_compute(p.data(), p.size() - 4);
  for (int i = 0; i < 4; i++) p[p.size() - 4 + i] = (uint8_t)(c >> (8 * i));
}

// One seed always yields the same bytes, taking the low eight bits of each draw.
inline Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t &x : b) x = (uint8_t)rng();
  return b;
}

}  // namespace testsupport
