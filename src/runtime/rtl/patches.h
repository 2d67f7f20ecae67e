// In-memory IPS and BPS patching of cartridge images.
#pragma once
#include <cstddef>
#include <cstdint>

enum RomPatchStatus : uint32_t {
  kRomPatchOk = 0,
  kRomPatchInvalid = 1,         // not a valid IPS or BPS file
  kRomPatchWrongSource = 2,
  kRomPatchBadChecksum = 3,     // patched result failed its own checksum
  kRomPatchTooLarge = 4,
  kRomPatchOutOfMemory = 5,
};

enum RomPatchKind : int { kRomPatchNone = 0, kRomPatchIps = 1, kRomPatchBps = 2 };

int snes_rom_patch_detect(const uint8_t *data, uint64_t length);
const char *snes_rom_patch_status_text(uint32_t code);
// On kRomPatchOk *out_buffer holds a malloc'd buffer whose first *out_length
// bytes are the image; on any other code it is null and the length 0.
uint32_t snes_rom_patch_apply(const uint8_t *source, uint64_t source_length,
                              const uint8_t *patch, uint64_t patch_length,
                              uint64_t max_output, uint8_t **out_buffer,
                              uint64_t *out_length);

// Plain BPS applier: a malloc'd buffer of exactly *out_target_size bytes, or
// null. Refuses targets above kApplyBpsMaxTarget.
constexpr uint32_t kApplyBpsMaxTarget = 0x1000000;
uint8_t *ApplyBps(const uint8_t *source, uint32_t source_length, const uint8_t *patch,
                  uint32_t patch_length, uint32_t *out_target_size);
// Bitwise CRC-32 (same values as crc32_compute).
uint32_t crc32(const uint8_t *data, size_t length);
