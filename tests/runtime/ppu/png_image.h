// Minimal PNG files for golden pictures: written as 8-bit RGB with stored
// (uncompressed) deflate blocks, and read back in that same form only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cpu/hashes.h"
#include "support/test_support.h"

namespace png_image {

// Big-endian, as PNG stores lengths, sizes and CRCs.
inline void put32(std::vector<uint8_t> &v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
inline uint32_t get32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The CRC covers the four type bytes and the data but not the length word.
inline void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32_compute(body.data(), body.size()));
}

// Pixels are 0x00RRGGBB, row-major.
inline bool write(const std::string &path, const std::vector<uint32_t> &px, int w, int h) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; y++) {
    // Each row starts with filter byte 0 (no filter), followed by R, G and B for each pixel.
    raw.push_back(0);
    for (int x = 0; x < w; x++) {
      uint32_t p = px[static_cast<size_t>(y) * w + x];
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
    }
  }
  // A zlib header with an Adler-32 of the raw bytes (sums modulo 65521) appended big-endian after
  // the blocks.
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // Stored blocks of at most 65535 bytes: a first byte of 1 only on the last block, then LEN and
  // its one's complement NLEN, both little-endian. The pos == 0 test makes empty data still
  // produce one empty final block, and n == 0 then stops the loop; a 100 by 100 image has 100 *
  // 301 = 30100 bytes and fits one block.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
    if (n == 0) break;
  }
  put32(z, b << 16 | a);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, static_cast<uint32_t>(w));
  put32(ihdr, static_cast<uint32_t>(h));
  // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace all 0.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return testsupport::write_file(path, out.data(), out.size());
}

// Reads a file written by write(); false for anything else.
inline bool read(const std::string &path, std::vector<uint32_t> *px, int *w, int *h) {
  std::vector<uint8_t> d = testsupport::read_file_bytes(path);
  // At least the 8-byte signature plus a 25-byte IHDR chunk (12 bytes of framing and 13 of data).
  if (d.size() < 8 + 25) return false;
  std::vector<uint8_t> z;
  // Chunks are walked without checking their CRCs; IDAT bodies are joined and every other type is
  // skipped.
  for (size_t p = 8; p + 12 <= d.size();) {
    uint32_t len = get32(&d[p]);
    if (p + 12 + len > d.size()) return false;
    std::string type(reinterpret_cast<const char *>(&d[p + 4]), 4);
    const uint8_t *body = &d[p + 8];
    if (type == "IHDR") {
      *w = static_cast<int>(get32(body));
      *h = static_cast<int>(get32(body + 4));
      // Only 8-bit RGB is accepted, at most 4096 pixels on each side.
      if (body[8] != 8 || body[9] != 2 || *w <= 0 || *h <= 0 || *w > 4096 || *h > 4096) return false;
    } else if (type == "IDAT") {
      z.insert(z.end(), body, body + len);
    }
    p += 12 + len;
  }
  std::vector<uint8_t> raw;
  // The two zlib header bytes are skipped, and neither NLEN nor the Adler-32 is checked.
  for (size_t p = 2; p + 5 <= z.size();) {
    uint8_t final_block = z[p] & 1;
    if ((z[p] >> 1) != 0) return false;  // only stored blocks
    size_t len = z[p + 1] | z[p + 2] << 8;
    p += 5;
    if (p + len > z.size()) return false;
    raw.insert(raw.end(), z.begin() + p, z.begin() + p + len);
    p += len;
    if (final_block) break;
  }
  size_t stride = static_cast<size_t>(*w) * 3 + 1;
  // The data must be exactly one filter byte plus three bytes per pixel for every row, and each
  // row's filter byte must be 0.
  if (raw.size() != stride * *h) return false;
  px->assign(static_cast<size_t>(*w) * *h, 0);
  for (int y = 0; y < *h; y++) {
    if (raw[y * stride] != 0) return false;
    for (int x = 0; x < *w; x++) {
      const uint8_t *q = &raw[y * stride + 1 + x * 3];
      (*px)[static_cast<size_t>(y) * *w + x] = static_cast<uint32_t>(q[0]) << 16 | q[1] << 8 | q[2];
    }
  }
  return true;
}

}  // namespace png_image
