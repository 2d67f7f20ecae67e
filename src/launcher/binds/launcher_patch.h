// In-memory IPS, IPS32 and BPS patching of game files for the launcher. On
// success the output is a buffer from malloc (the caller frees it) and its
// length; on failure the out-parameters are untouched and nothing is printed.
#pragma once
#include <cstdint>

// Largest output any patch may ask for: bigger than every game image the
// launcher serves, small enough that a hostile patch cannot demand gigabytes.
constexpr uint64_t kLauncherPatchMaxOutput = 512ull << 20;
// Largest patch file read: a patch that rewrites every byte of a 16 MiB
// cartridge (IPS records or BPS target reads) fits with room for the
// records' own bytes.
constexpr uint64_t kLauncherPatchMaxBytes = 64ull << 20;

bool ips_apply(const uint8_t *source, uint64_t source_length, const uint8_t *patch, uint64_t patch_length,
               uint8_t **out, uint64_t *out_length);
bool bps_apply(const uint8_t *source, uint64_t source_length, const uint8_t *patch, uint64_t patch_length,
               uint8_t **out, uint64_t *out_length);
// By the patch's magic: "PATCH" or "IPS32" (5 bytes or more) to ips_apply,
// "BPS1" (4 or more) to bps_apply, anything else to ips_apply, which refuses it.
bool rom_patch_apply(const uint8_t *source, uint64_t source_length, const uint8_t *patch,
                     uint64_t patch_length, uint8_t **out, uint64_t *out_length);
// 1 "PATCH", 2 "IPS32", 3 "BPS1", 0 anything else.
int ips_detect_format(const uint8_t *patch, uint64_t patch_length);
