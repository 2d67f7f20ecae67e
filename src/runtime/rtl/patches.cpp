#include "runtime/rtl/patches.h"

#include <cstdlib>
#include <cstring>

#include "runtime/cpu/hashes.h"

// [SECTION] Detection and texts

int snes_rom_patch_detect(const uint8_t *data, uint64_t length) {
  if (!data) return kRomPatchNone;
  if (length > 7 && memcmp(data, "PATCH", 5) == 0) return kRomPatchIps;
  if (length > 15 && memcmp(data, "BPS1", 4) == 0) return kRomPatchBps;
  return kRomPatchNone;
}

const char *snes_rom_patch_status_text(uint32_t code) {
  switch (code) {
    case kRomPatchOk: return "ok";
    case kRomPatchInvalid: return "patch is not a valid IPS or BPS file";
    case kRomPatchWrongSource: return "patch was made for a different source ROM";
    case kRomPatchBadChecksum: return "patched result failed its own checksum";
    case kRomPatchTooLarge: return "patched result exceeds the size limit";
    case kRomPatchOutOfMemory: return "out of memory";
    default: return "unknown patch error";
  }
}

// [SECTION] Output image

struct PatchImage {
  uint8_t *buffer;
  uint64_t capacity;
  uint64_t limit;
};

// Grows to hold at least n bytes; new bytes are zero. False leaves the old
// buffer in place.
static bool image_reserve(PatchImage *img, uint64_t n) {
  if (n > img->limit) return false;
  if (img->capacity >= n) return true;
  uint64_t cap = img->capacity ? img->capacity : 32768;
  while (cap < n) cap *= 2;
  if (cap > img->limit) cap = img->limit;
  uint8_t *p = static_cast<uint8_t *>(realloc(img->buffer, cap));
  if (!p) return false;
  memset(p + img->capacity, 0, cap - img->capacity);
  img->buffer = p;
  img->capacity = cap;
  return true;
}

static inline uint32_t be16(const uint8_t *p) { return p[0] << 8 | p[1]; }
static inline uint32_t be24(const uint8_t *p) { return p[0] << 16 | p[1] << 8 | p[2]; }
static inline uint32_t le32(const uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// [SECTION] IPS

static uint32_t apply_ips(const uint8_t *src, uint64_t src_len, const uint8_t *patch,
                          uint64_t patch_len, uint64_t max, PatchImage *img,
                          uint64_t *out_len) {
  if (max < src_len) return kRomPatchTooLarge;
  uint64_t cap = 32768;
  uint64_t need = src_len ? src_len : 1;
  while (cap < need) cap *= 2;
  if (cap > max) cap = max;
  img->buffer = static_cast<uint8_t *>(calloc(cap, 1));
  if (!img->buffer) return kRomPatchOutOfMemory;
  img->capacity = cap;
  img->limit = max;
  if (src_len) memcpy(img->buffer, src, src_len);
  uint64_t length = src_len;

  uint64_t pos = 5;
  for (;;) {
    uint64_t left = patch_len - pos;
    if (left < 3) return kRomPatchInvalid;
    if (memcmp(patch + pos, "EOF", 3) == 0) break;
    if (left < 5) return kRomPatchInvalid;
    uint64_t offset = be24(patch + pos);
    uint64_t size = be16(patch + pos + 3);
    if (size != 0) {
      if (size > left - 5) return kRomPatchInvalid;
      uint64_t end = offset + size;
      if (end > max) return kRomPatchTooLarge;
      if (!image_reserve(img, end)) return kRomPatchOutOfMemory;
      memcpy(img->buffer + offset, patch + pos + 5, size);
      if (end > length) length = end;
      pos += 5 + size;
    } else {
      if (left < 8) return kRomPatchInvalid;
      uint64_t run = be16(patch + pos + 5);
      if (run == 0) return kRomPatchInvalid;
      uint64_t end = offset + run;
      if (end > max) return kRomPatchTooLarge;
      if (!image_reserve(img, end)) return kRomPatchOutOfMemory;
      memset(img->buffer + offset, patch[pos + 7], run);
      if (end > length) length = end;
      pos += 8;
    }
  }
  uint64_t rest = patch_len - (pos + 3);
  if (rest == 3) {
    uint64_t truncate = be24(patch + pos + 3);
    if (truncate < length) length = truncate;
  } else if (rest != 0) {
    return kRomPatchInvalid;
  }
  *out_len = length;
  return kRomPatchOk;
}

// [SECTION] BPS

// Reads one number from [*pos, end); false when it runs out or is longer
// than 9 bytes. *pos ends past every byte consumed.
static bool bps_varint(const uint8_t *data, uint64_t *pos, uint64_t end, uint64_t *out) {
  uint64_t value = 0, shift = 1;
  for (int i = 0; i < 9; i++) {
    if (*pos >= end) return false;
    uint8_t b = data[(*pos)++];
    value += (uint64_t)(b & 0x7F) * shift;
    if (b & 0x80) {
      *out = value;
      return true;
    }
    shift <<= 7;
    value += shift;
  }
  return false;
}

// A signed cursor move: bit 0 is the sign, the rest the magnitude.
static bool bps_move_cursor(const uint8_t *patch, uint64_t *pos, uint64_t end,
                            uint64_t *cursor) {
  uint64_t d;
  if (!bps_varint(patch, pos, end, &d)) return false;
  uint64_t mag = d >> 1;
  if (d & 1) {
    if (mag > *cursor) return false;
    *cursor -= mag;
  } else {
    *cursor += mag;
  }
  return true;
}

static uint32_t apply_bps(const uint8_t *src, uint64_t src_len, const uint8_t *patch,
                          uint64_t patch_len, uint64_t max, PatchImage *img,
                          uint64_t *out_len) {
  if (patch_len <= 16) return kRomPatchInvalid;
  if (crc32_compute(patch, patch_len - 4) != le32(patch + patch_len - 4))
    return kRomPatchInvalid;
  const uint64_t trailer = patch_len - 12;
  uint64_t pos = 4, source_size, target_size, meta_size;
  if (!bps_varint(patch, &pos, trailer, &source_size) ||
      !bps_varint(patch, &pos, trailer, &target_size) ||
      !bps_varint(patch, &pos, trailer, &meta_size))
    return kRomPatchInvalid;
  if (meta_size > trailer - pos) return kRomPatchInvalid;
  pos += meta_size;
  if (source_size != src_len || crc32_compute(src, src_len) != le32(patch + trailer))
    return kRomPatchWrongSource;
  if (target_size > max) return kRomPatchTooLarge;
  img->limit = max;
  if (!image_reserve(img, target_size ? target_size : 1)) return kRomPatchOutOfMemory;

  uint64_t out = 0, src_cursor = 0, dst_cursor = 0;
  while (pos < trailer) {
    uint64_t action;
    if (!bps_varint(patch, &pos, trailer, &action)) return kRomPatchInvalid;
    uint64_t len = (action >> 2) + 1;
    if (len > target_size - out) return kRomPatchInvalid;
    switch (action & 3) {
      case 0:  // source read
        if (out > src_len || len > src_len - out) return kRomPatchInvalid;
        memcpy(img->buffer + out, src + out, len);
        break;
      case 1:  // target read
        if (len > trailer - pos) return kRomPatchInvalid;
        memcpy(img->buffer + out, patch + pos, len);
        pos += len;
        break;
      case 2:  // source copy
        if (!bps_move_cursor(patch, &pos, trailer, &src_cursor)) return kRomPatchInvalid;
        if (src_cursor > src_len || len > src_len - src_cursor) return kRomPatchInvalid;
        memcpy(img->buffer + out, src + src_cursor, len);
        src_cursor += len;
        break;
      case 3:  // target copy: byte by byte, an overlap repeats what was just written
        if (!bps_move_cursor(patch, &pos, trailer, &dst_cursor)) return kRomPatchInvalid;
        if (dst_cursor >= out) return kRomPatchInvalid;
        for (uint64_t i = 0; i < len; i++) img->buffer[out + i] = img->buffer[dst_cursor++];
        break;
    }
    out += len;
  }
  if (out != target_size) return kRomPatchInvalid;
  if (crc32_compute(img->buffer, target_size) != le32(patch + patch_len - 8))
    return kRomPatchBadChecksum;
  *out_len = target_size;
  return kRomPatchOk;
}

uint32_t snes_rom_patch_apply(const uint8_t *source, uint64_t source_length,
                              const uint8_t *patch, uint64_t patch_length,
                              uint64_t max_output, uint8_t **out_buffer,
                              uint64_t *out_length) {
  if (out_buffer) *out_buffer = nullptr;
  if (out_length) *out_length = 0;
  if (!out_buffer || !out_length || !source || !patch || max_output == 0)
    return kRomPatchInvalid;
  PatchImage img = {nullptr, 0, max_output};
  uint64_t length = 0;
  uint32_t status;
  if (patch_length >= 8 && memcmp(patch, "PATCH", 5) == 0)
    status = apply_ips(source, source_length, patch, patch_length, max_output, &img, &length);
  else if (patch_length >= 16 && memcmp(patch, "BPS1", 4) == 0)
    status = apply_bps(source, source_length, patch, patch_length, max_output, &img, &length);
  else
    status = kRomPatchInvalid;
  if (status != kRomPatchOk) {
    free(img.buffer);
    return status;
  }
  *out_buffer = img.buffer;
  *out_length = length;
  return kRomPatchOk;
}

// [SECTION] Plain BPS applier

uint32_t crc32(const uint8_t *data, size_t length) {
  if (length == 0) return 0;
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; i++) {
    c ^= data[i];
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// Same actions as apply_bps, with every length and cursor checked before the
// copy and the target bounded, so a crafted patch cannot write or read
// outside the buffers.
uint8_t *ApplyBps(const uint8_t *source, uint32_t source_length, const uint8_t *patch,
                  uint32_t patch_length, uint32_t *out_target_size) {
  if (!patch || patch_length < 16 || memcmp(patch, "BPS1", 4) != 0) return nullptr;
  if (!source && source_length) return nullptr;
  const uint64_t trailer = patch_length - 12;
  if (crc32(source, source_length) != le32(patch + trailer)) return nullptr;
  if (crc32(patch, patch_length - 4) != le32(patch + patch_length - 4)) return nullptr;
  uint64_t pos = 4, source_size, target_size, meta_size;
  if (!bps_varint(patch, &pos, trailer, &source_size) ||
      !bps_varint(patch, &pos, trailer, &target_size) ||
      !bps_varint(patch, &pos, trailer, &meta_size))
    return nullptr;
  if (meta_size > trailer - pos) return nullptr;
  pos += meta_size;
  if (source_size != source_length) return nullptr;
  if (target_size > kApplyBpsMaxTarget) return nullptr;
  if (out_target_size) *out_target_size = (uint32_t)target_size;
  uint8_t *target = static_cast<uint8_t *>(malloc(target_size ? target_size : 1));
  if (!target) return nullptr;

  uint64_t out = 0, src_cursor = 0, dst_cursor = 0;
  bool ok = true;
  while (ok && pos < trailer) {
    uint64_t action;
    if (!bps_varint(patch, &pos, trailer, &action)) { ok = false; break; }
    uint64_t len = (action >> 2) + 1;
    if (len > target_size - out) { ok = false; break; }
    switch (action & 3) {
      case 0:
        if (out > source_length || len > source_length - out) { ok = false; break; }
        memcpy(target + out, source + out, len);
        break;
      case 1:
        if (len > trailer - pos) { ok = false; break; }
        memcpy(target + out, patch + pos, len);
        pos += len;
        break;
      case 2:
        if (!bps_move_cursor(patch, &pos, trailer, &src_cursor) ||
            src_cursor > source_length || len > source_length - src_cursor) {
          ok = false;
          break;
        }
        memcpy(target + out, source + src_cursor, len);
        src_cursor += len;
        break;
      case 3:
        if (!bps_move_cursor(patch, &pos, trailer, &dst_cursor) || dst_cursor >= out) {
          ok = false;
          break;
        }
        for (uint64_t i = 0; i < len; i++) target[out + i] = target[dst_cursor++];
        break;
    }
    out += len;
  }
  if (!ok || out != target_size || crc32(target, target_size) != le32(patch + patch_length - 8)) {
    free(target);
    return nullptr;
  }
  return target;
}
