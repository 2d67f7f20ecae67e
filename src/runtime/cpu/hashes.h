// The runtime's shared hashes: CRC-32 (IEEE, reflected) and SHA-256.
#pragma once
#include <cstddef>
#include <cstdint>

// Standard CRC-32: initial 0xFFFFFFFF, final inversion; 0 for no bytes.
uint32_t crc32_compute(const void *data, size_t length);
// Continues a CRC with the same table but neither initial value nor final
// inversion: the caller picks the start value and any final step.
uint32_t crc32_update(uint32_t crc, const void *data, size_t length);

// One-call SHA-256 of the whole buffer.
void sha256_compute(const void *data, size_t length, uint8_t out[32]);
// The compression function over one 64-byte block.
void sha256_block(uint32_t state[8], const uint8_t block[64]);

// 64 lowercase hex characters plus a terminator.
void hash_to_hex(const uint8_t digest[32], char out[65]);
