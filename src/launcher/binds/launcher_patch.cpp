#include "launcher/binds/launcher_patch.h"

#include <cstdlib>
#include <cstring>

#include "launcher/binds/launcher_hashes.h"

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

static uint64_t BeN(const uint8_t *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++)
    v = v << 8 | p[i];
  return v;
}

// [SECTION] IPS and IPS32

bool ips_apply(const uint8_t *source, uint64_t source_length, const uint8_t *patch, uint64_t patch_length,
               uint8_t **out, uint64_t *out_length) {
  if (!out || !out_length || !patch || patch_length < 5 || (!source && source_length > 0))
    return false;
  int offset_bytes;
  const char *marker;
  if (memcmp(patch, "PATCH", 5) == 0 && patch_length >= 8) {
    offset_bytes = 3;
    marker = "EOF";
  } else if (memcmp(patch, "IPS32", 5) == 0 && patch_length >= 9) {
    offset_bytes = 4;
    marker = "EEOF";
  } else {
    return false;
  }
  const uint64_t marker_length = strlen(marker);
  if (source_length > kLauncherPatchMaxOutput)
    return false;
  uint64_t capacity = source_length ? source_length : 4096;
  uint8_t *buffer = static_cast<uint8_t *>(malloc((size_t)capacity));
  if (!buffer)
    return false;
  if (source_length)
    memcpy(buffer, source, (size_t)source_length);
  uint64_t length = source_length;
  uint64_t pos = 5;
  auto fail = [&]() {
    free(buffer);
    return false;
  };
  for (;;) {
    if (patch_length - pos >= marker_length && memcmp(patch + pos, marker, marker_length) == 0)
      break;
    if (patch_length - pos < (uint64_t)offset_bytes + 2)
      return fail();
    uint64_t offset = BeN(patch + pos, offset_bytes);
    pos += offset_bytes;
    uint64_t size = BeN(patch + pos, 2);
    pos += 2;
    uint64_t end;
    uint64_t count = 0;
    uint8_t fill = 0;
    const uint8_t *data = nullptr;
    if (size > 0) {
      if (patch_length - pos < size)
        return fail();
      data = patch + pos;
      pos += size;
      end = offset + size;
    } else {
      if (patch_length - pos < 3)
        return fail();
      count = BeN(patch + pos, 2);
      fill = patch[pos + 2];
      pos += 3;
      end = offset + count;
    }
    if (end > kLauncherPatchMaxOutput)
      return fail();
    if (end > capacity) {
      uint64_t grown = capacity;
      while (grown < end)
        grown = grown > UINT64_MAX / 2 ? end : grown * 2;
      if (grown > kLauncherPatchMaxOutput)
        grown = end;
      uint8_t *bigger = static_cast<uint8_t *>(realloc(buffer, (size_t)grown));
      if (!bigger)
        return fail();
      buffer = bigger;
      capacity = grown;
    }
    if (length < end) {
      memset(buffer + length, 0, (size_t)(end - length));
      length = end;
    }
    if (data)
      memcpy(buffer + offset, data, (size_t)size);
    else
      memset(buffer + offset, fill, (size_t)count);
    if (patch_length - pos < marker_length)
      break;  // no end marker: what the patch holds is applied
  }
  *out = buffer;
  *out_length = length;
  return true;
}

// [SECTION] BPS

namespace {

struct BpsReader {
  const uint8_t *data;
  uint64_t pos;
  uint64_t end;  // the footer's first byte

  // Variable-length number: 7 bits a byte, the high bit ends it, every
  // further byte adds the next power of 128. At most 10 bytes.
  bool number(uint64_t *value) {
    uint64_t v = 0, scale = 1;
    for (int i = 0; i < 10; i++) {
      if (pos >= end)
        return false;
      uint8_t b = data[pos++];
      if (i == 9 && b != 0x80)
        return false;
      uint64_t part;
      if (__builtin_mul_overflow((uint64_t)(b & 0x7F), scale, &part) || __builtin_add_overflow(v, part, &v))
        return false;
      if (b & 0x80) {
        *value = v;
        return true;
      }
      if (__builtin_mul_overflow(scale, (uint64_t)128, &scale) || __builtin_add_overflow(v, scale, &v))
        return false;
    }
    return false;
  }

  bool signed_number(int64_t *value) {
    uint64_t n;
    if (!number(&n))
      return false;
    int64_t magnitude = (int64_t)(n >> 1);
    *value = (n & 1) ? -magnitude : magnitude;
    return true;
  }
};

uint32_t Le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

bool bps_apply(const uint8_t *source, uint64_t source_length, const uint8_t *patch, uint64_t patch_length,
               uint8_t **out, uint64_t *out_length) {
  if (!out || !out_length || !patch || patch_length <= 18 || (!source && source_length > 0) ||
      memcmp(patch, "BPS1", 4) != 0)
    return false;
  const uint8_t *footer = patch + patch_length - 12;
  if (pallix_crc32_compute(patch, patch_length - 4) != Le32(footer + 8))
    return false;
  if (pallix_crc32_compute(source, source_length) != Le32(footer))
    return false;
  BpsReader r{patch, 4, patch_length - 12};
  uint64_t source_size, target_size, meta_size;
  if (!r.number(&source_size) || !r.number(&target_size) || !r.number(&meta_size))
    return false;
  if (source_size != source_length || meta_size > r.end - r.pos)
    return false;
  if (target_size > kLauncherPatchMaxOutput)
    return false;
  r.pos += meta_size;
  uint8_t *target = static_cast<uint8_t *>(malloc(target_size ? (size_t)target_size : 1));
  if (!target)
    return false;
  auto fail = [&]() {
    free(target);
    return false;
  };
  uint64_t outpos = 0;
  int64_t source_rel = 0, target_rel = 0;
  while (outpos < target_size) {
    uint64_t action;
    if (!r.number(&action))
      return fail();
    uint64_t kind = action & 3, len = (action >> 2) + 1;
    if (len > target_size - outpos)
      return fail();
    switch (kind) {
      case 0:  // source read
        if (outpos > source_length || len > source_length - outpos)
          return fail();
        memcpy(target + outpos, source + outpos, (size_t)len);
        break;
      case 1:  // target read
        if (len > r.end - r.pos)
          return fail();
        memcpy(target + outpos, patch + r.pos, (size_t)len);
        r.pos += len;
        break;
      case 2: {  // source copy
        int64_t delta;
        if (!r.signed_number(&delta) || __builtin_add_overflow(source_rel, delta, &source_rel))
          return fail();
        if (source_rel < 0 || (uint64_t)source_rel > source_length || len > source_length - (uint64_t)source_rel)
          return fail();
        memcpy(target + outpos, source + source_rel, (size_t)len);
        source_rel += (int64_t)len;
        break;
      }
      default: {  // target copy: may overlap its own output to repeat a pattern
        int64_t delta;
        if (!r.signed_number(&delta) || __builtin_add_overflow(target_rel, delta, &target_rel))
          return fail();
        if (target_rel < 0 || (uint64_t)target_rel >= outpos)
          return fail();
        for (uint64_t i = 0; i < len; i++)
          target[outpos + i] = target[(uint64_t)target_rel + i];
        target_rel += (int64_t)len;
        break;
      }
    }
    outpos += len;
  }
  if (r.pos != r.end || pallix_crc32_compute(target, target_size) != Le32(footer + 4))
    return fail();
  *out = target;
  *out_length = target_size;
  return true;
}

bool rom_patch_apply(const uint8_t *source, uint64_t source_length, const uint8_t *patch,
                     uint64_t patch_length, uint8_t **out, uint64_t *out_length) {
  if (patch && patch_length >= 4 && memcmp(patch, "BPS1", 4) == 0)
    return bps_apply(source, source_length, patch, patch_length, out, out_length);
  return ips_apply(source, source_length, patch, patch_length, out, out_length);
}
