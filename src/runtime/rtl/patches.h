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

// One engine applies every patch of the runtime and the launcher; the rules
// are what the two callers' dialects differ in. On kRomPatchOk *out holds a
// malloc'd buffer whose first *out_length bytes are the image (zero past
// them); on any other code the out-parameters are untouched. `max` bounds
// the output (kRomPatchTooLarge).
struct IpsRules {
  int offset_bytes;        // 3 ("PATCH") or 4 ("IPS32")
  const char *end_marker;  // "EOF" or "EEOF"
  bool truncation;         // after the marker: nothing, or a 24-bit length that may shorten the output
  bool marker_optional;    // a patch ending after a whole record without its marker is applied
  bool empty_run_ok;       // a run of count 0 (it still lengthens the output up to its offset)
};
struct BpsRules {
  int number_bytes;  // a variable-length number's longest form: 9, or 10 ending in 0x80
};
constexpr IpsRules kIpsRules = {3, "EOF", true, false, false};
constexpr BpsRules kBpsRules = {9};
uint32_t patch_engine_ips(const uint8_t *source, uint64_t source_length, const uint8_t *patch,
                          uint64_t patch_length, uint64_t max, const IpsRules &rules, uint8_t **out,
                          uint64_t *out_length);
uint32_t patch_engine_bps(const uint8_t *source, uint64_t source_length, const uint8_t *patch,
                          uint64_t patch_length, uint64_t max, const BpsRules &rules, uint8_t **out,
                          uint64_t *out_length);

// Plain BPS applier: a malloc'd buffer of exactly *out_target_size bytes, or
// null. Refuses targets above kApplyBpsMaxTarget.
constexpr uint32_t kApplyBpsMaxTarget = 0x1000000;
uint8_t *ApplyBps(const uint8_t *source, uint32_t source_length, const uint8_t *patch,
                  uint32_t patch_length, uint32_t *out_target_size);
// CRC-32 under the plain applier's name (crc32_compute).
uint32_t crc32(const uint8_t *data, size_t length);
