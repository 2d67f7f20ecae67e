// The launcher's own digests: CRC-32 (IEEE, as zlib and PNG), SHA-1 and
// SHA-256, each as one call over a buffer and as a running context so a
// chosen game file is hashed in one streaming pass.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t pallix_crc32_compute(const void *data, uint64_t length);
// Continues a finished CRC-32 over more bytes (0 starts a new one).
uint32_t pallix_crc32_continue(uint32_t crc, const void *data, uint64_t length);

void pallix_sha256_compute(const void *data, uint64_t length, uint8_t out[32]);
void pallix_sha1_compute(const void *data, uint64_t length, uint8_t out[20]);
// 40 lower-case hexadecimal digits and a terminator.
void pallix_sha1_hex(const uint8_t digest[20], char out[41]);

struct PallixSha1 {
  uint32_t state[5];
  uint8_t block[64];
  uint32_t used;
  uint64_t total;
};
void pallix_sha1_init(PallixSha1 *ctx);
void pallix_sha1_update(PallixSha1 *ctx, const void *data, uint64_t length);
void pallix_sha1_final(PallixSha1 *ctx, uint8_t out[20]);

struct PallixSha256 {
  uint32_t state[8];
  uint8_t block[64];
  uint32_t used;
  uint64_t total;
};
void pallix_sha256_init(PallixSha256 *ctx);
void pallix_sha256_update(PallixSha256 *ctx, const void *data, uint64_t length);
void pallix_sha256_final(PallixSha256 *ctx, uint8_t out[32]);
