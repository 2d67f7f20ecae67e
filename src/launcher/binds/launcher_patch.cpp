#include "launcher/binds/launcher_patch.h"

#include <cstdlib>
#include <cstring>

#include "runtime/rtl/patches.h"

int ips_detect_format(const uint8_t *patch, uint64_t patch_length) {
  if (!patch || patch_length < 4)
    return 0;
  if (patch_length >= 5 && memcmp(patch, "PATCH", 5) == 0)
    return 1;
  if (patch_length >= 5 && memcmp(patch, "IPS32", 5) == 0)
    return 2;
  if (memcmp(patch, "BPS1", 4) == 0)
    return 3;
  return 0;
}

// The launcher's dialects: IPS32 beside IPS, a patch may end without its
// marker, a run of count 0 is allowed, bytes after the marker are ignored, and
// a BPS number may take ten bytes. The failure's kind does not matter here.
static constexpr IpsRules kLauncherIps = {3, "EOF", false, true, true};
static constexpr IpsRules kLauncherIps32 = {4, "EEOF", false, true, true};
static constexpr BpsRules kLauncherBps = {10};

// [SECTION] IPS and IPS32

bool ips_apply(const uint8_t *source, uint64_t source_length, const uint8_t *patch, uint64_t patch_length,
               uint8_t **out, uint64_t *out_length) {
  if (!out || !out_length || !patch || patch_length < 5 || (!source && source_length > 0))
    return false;
  const IpsRules *rules;
  if (memcmp(patch, "PATCH", 5) == 0 && patch_length >= 8)
    rules = &kLauncherIps;
  else if (memcmp(patch, "IPS32", 5) == 0 && patch_length >= 9)
    rules = &kLauncherIps32;
  else
    return false;
  return patch_engine_ips(source, source_length, patch, patch_length, kLauncherPatchMaxOutput, *rules, out,
                          out_length) == kRomPatchOk;
}

// [SECTION] BPS

bool bps_apply(const uint8_t *source, uint64_t source_length, const uint8_t *patch, uint64_t patch_length,
               uint8_t **out, uint64_t *out_length) {
  if (!out || !out_length || !patch || patch_length <= 18 || (!source && source_length > 0))
    return false;
  static const uint8_t kNoSource = 0;
  return patch_engine_bps(source ? source : &kNoSource, source_length, patch, patch_length, kLauncherPatchMaxOutput,
                          kLauncherBps, out, out_length) == kRomPatchOk;
}

bool rom_patch_apply(const uint8_t *source, uint64_t source_length, const uint8_t *patch,
                     uint64_t patch_length, uint8_t **out, uint64_t *out_length) {
  if (patch && patch_length >= 4 && memcmp(patch, "BPS1", 4) == 0)
    return bps_apply(source, source_length, patch, patch_length, out, out_length);
  return ips_apply(source, source_length, patch, patch_length, out, out_length);
}
