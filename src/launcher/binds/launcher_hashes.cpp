/*
 * Computes CRC-32, SHA-1 and SHA-256 over one buffer or over chunks fed in turn. The CRC wraps the
 * runtime's crc32_update with an inversion on each side. SHA-1 compresses with its own Sha1Block
 * and SHA-256 with the runtime's sha256_block, but both share Update and Finish: partial 64-byte
 * blocks are buffered in the context, and the padding is added at the end. A context needs init,
 * then any number of updates, then exactly one final. After that it must be initialised again
 * before reuse.
 */
#include "launcher/binds/launcher_hashes.h"

#include <cstring>

#include "runtime/cpu/hashes.h"

// The CRC-32 table and the SHA-256 compression are the runtime's tested ones;
// only the streaming frame and SHA-1 live here.

uint32_t pallix_crc32_continue(uint32_t crc, const void *data, uint64_t length) {
  // An empty continuation returns the CRC unchanged, so pallix_crc32_compute over zero bytes gives
  // 0.
  if (length == 0)
    return crc;
  // The finished value is complemented going in and coming out, so a returned CRC can be passed
  // back to continue it; starting from 0 feeds a register of all ones.
  return ~crc32_update(~crc, data, (size_t)length);
}

uint32_t pallix_crc32_compute(const void *data, uint64_t length) {
  return pallix_crc32_continue(0, data, length);
}

static uint32_t Rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

static uint32_t Be32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Expands the 16 big-endian words of one block into 80 schedule words, runs 80 rounds in four
// groups of twenty with their own mixing function and constant, and adds the working values back
// into h.
static void Sha1Block(uint32_t h[5], const uint8_t *p) {
  uint32_t w[80];
  for (int i = 0; i < 16; i++)
    w[i] = Be32(p + 4 * i);
  for (int i = 16; i < 80; i++)
    w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; i++) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    // Each round rotates the five working values by one place, so after 80 rounds a..e hold the
    // mixed state that is added to h.
    uint32_t t = Rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

// The shared Merkle-Damgard frame of both digests: 64-byte blocks, then
// 0x80, zeros and the bit length big-endian in one or two final blocks.
template <typename Ctx, typename BlockFn>
static void Update(Ctx *ctx, const void *data, uint64_t length, BlockFn block) {
  // With nothing buffered, whole 64-byte blocks are compressed straight from the input; otherwise
  // bytes are copied into ctx->block until it fills. On return used is always between 0 and 63.
  const uint8_t *p = static_cast<const uint8_t *>(data);
  ctx->total += length;
  while (length > 0) {
    if (ctx->used == 0 && length >= 64) {
      block(ctx->state, p);
      p += 64;
      length -= 64;
      continue;
    }
    // Takes only what completes the buffered block. For example, with used 60 and 10 bytes left, 4
    // bytes finish and compress the block, and the other 6 start a new buffer.
    uint32_t take = 64 - ctx->used;
    if (take > length)
      take = (uint32_t)length;
    memcpy(ctx->block + ctx->used, p, take);
    ctx->used += take;
    p += take;
    length -= take;
    if (ctx->used == 64) {
      block(ctx->state, ctx->block);
      ctx->used = 0;
    }
  }
}

template <typename Ctx, typename BlockFn>
static void Finish(Ctx *ctx, BlockFn block) {
  // The total is kept in bytes and converted to the bit count that goes into the last block.
  uint64_t bits = ctx->total * 8;
  ctx->block[ctx->used++] = 0x80;
  // The 8-byte length must fit in bytes 56 to 63. With 56 bytes buffered, the 0x80 makes 57, so
  // that block is zero-filled and compressed, and the length goes into a fresh block; with 55 it
  // still fits.
  if (ctx->used > 56) {
    memset(ctx->block + ctx->used, 0, 64 - ctx->used);
    block(ctx->state, ctx->block);
    ctx->used = 0;
  }
  memset(ctx->block + ctx->used, 0, 56 - ctx->used);
  for (int i = 0; i < 8; i++)
    ctx->block[56 + i] = (uint8_t)(bits >> (56 - 8 * i));
  block(ctx->state, ctx->block);
}

template <size_t N>
static void PutWords(const uint32_t (&state)[N], uint8_t *out) {
  for (size_t i = 0; i < N; i++)
    for (int b = 0; b < 4; b++)
      out[4 * i + b] = (uint8_t)(state[i] >> (24 - 8 * b));
}

void pallix_sha1_init(PallixSha1 *ctx) {
  static const uint32_t kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  // Clearing the whole context also zeroes used and total, so a reused context starts a new
  // message.
  memset(ctx, 0, sizeof(*ctx));
  memcpy(ctx->state, kInit, sizeof(kInit));
}

void pallix_sha1_update(PallixSha1 *ctx, const void *data, uint64_t length) {
  Update(ctx, data, length, Sha1Block);
}

void pallix_sha1_final(PallixSha1 *ctx, uint8_t out[20]) {
  // Finish appends padding to the buffered state, so calling final twice on one context would hash
  // that padding again.
  Finish(ctx, Sha1Block);
  PutWords(ctx->state, out);
}

void pallix_sha256_init(PallixSha256 *ctx) {
  static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  memset(ctx, 0, sizeof(*ctx));
  memcpy(ctx->state, kInit, sizeof(kInit));
}

void pallix_sha256_update(PallixSha256 *ctx, const void *data, uint64_t length) {
  Update(ctx, data, length, sha256_block);
}

void pallix_sha256_final(PallixSha256 *ctx, uint8_t out[32]) {
  Finish(ctx, sha256_block);
  PutWords(ctx->state, out);
}

void pallix_sha1_compute(const void *data, uint64_t length, uint8_t out[20]) {
  PallixSha1 ctx;
  pallix_sha1_init(&ctx);
  pallix_sha1_update(&ctx, data, length);
  pallix_sha1_final(&ctx, out);
}

void pallix_sha256_compute(const void *data, uint64_t length, uint8_t out[32]) {
  PallixSha256 ctx;
  pallix_sha256_init(&ctx);
  pallix_sha256_update(&ctx, data, length);
  pallix_sha256_final(&ctx, out);
}

void pallix_sha1_hex(const uint8_t digest[20], char out[41]) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 20; i++) {
    // Writes the high nibble first, two characters per digest byte.
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[40] = 0;
}
