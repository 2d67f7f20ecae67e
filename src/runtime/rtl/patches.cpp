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

static inline uint64_t be_n(const uint8_t *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | p[i];
  return v;
}
static inline uint32_t le32(const uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// [SECTION] IPS

// `marker` is the dialect's end marker; a patch ends at it, or (where the
// dialect allows) right after a whole record when too few bytes are left for
// one.
uint32_t patch_engine_ips(const uint8_t *src, uint64_t src_len, const uint8_t *patch, uint64_t patch_len,
                          uint64_t max, const IpsRules &rules, uint8_t **out, uint64_t *out_len) {
  const uint64_t header = 5;
  const uint64_t marker_len = strlen(rules.end_marker);
  const uint64_t offset_bytes = rules.offset_bytes;
  if (patch_len < header) return kRomPatchInvalid;
  if (max < src_len) return kRomPatchTooLarge;
  // The buffer stays zero past the output length, so a record that lands
  // beyond the end leaves zeros between the old end and itself.
  PatchImage img = {nullptr, 0, max};
  auto fail = [&](uint32_t status) {
    free(img.buffer);
    return status;
  };
  if (!image_reserve(&img, src_len ? src_len : 1)) return fail(kRomPatchOutOfMemory);
  if (src_len) memcpy(img.buffer, src, src_len);
  uint64_t length = src_len;

  uint64_t pos = header;
  bool ended_by_marker = false;
  for (;;) {
    const uint64_t left = patch_len - pos;
    if (left >= marker_len && memcmp(patch + pos, rules.end_marker, marker_len) == 0) {
      ended_by_marker = true;
      break;
    }
    if (left < offset_bytes + 2) return fail(kRomPatchInvalid);
    const uint64_t offset = be_n(patch + pos, (int)offset_bytes);
    const uint64_t size = be_n(patch + pos + offset_bytes, 2);
    const uint64_t body = pos + offset_bytes + 2;
    const uint64_t body_left = patch_len - body;
    uint64_t end;
    if (size != 0) {
      if (size > body_left) return fail(kRomPatchInvalid);
      end = offset + size;
    } else {
      if (body_left < 3) return fail(kRomPatchInvalid);
      const uint64_t run = be_n(patch + body, 2);
      if (run == 0 && !rules.empty_run_ok) return fail(kRomPatchInvalid);
      end = offset + run;
    }
    if (end > max) return fail(kRomPatchTooLarge);
    if (!image_reserve(&img, end)) return fail(kRomPatchOutOfMemory);
    if (size != 0) {
      memcpy(img.buffer + offset, patch + body, size);
      pos = body + size;
    } else {
      memset(img.buffer + offset, patch[body + 2], end - offset);
      pos = body + 3;
    }
    if (end > length) length = end;
    if (patch_len - pos < marker_len) {
      if (!rules.marker_optional) return fail(kRomPatchInvalid);
      break;
    }
  }
  if (ended_by_marker && rules.truncation) {
    // Nothing, or a 24-bit length that may only shorten the output.
    const uint64_t rest = patch_len - (pos + marker_len);
    if (rest == 3) {
      const uint64_t truncate = be_n(patch + pos + marker_len, 3);
      if (truncate < length) length = truncate;
    } else if (rest != 0) {
      return fail(kRomPatchInvalid);
    }
  }
  *out = img.buffer;
  *out_len = length;
  return kRomPatchOk;
}

// [SECTION] BPS

// Reads one number from [*pos, end); false when it runs out, is longer than
// `max_bytes`, or (at ten bytes) does not end with the byte 0x80 that keeps
// it within 64 bits. *pos ends past every byte consumed.
static bool bps_varint(const uint8_t *data, uint64_t *pos, uint64_t end, int max_bytes, uint64_t *out) {
  uint64_t value = 0, shift = 1;
  for (int i = 0; i < max_bytes; i++) {
    if (*pos >= end) return false;
    uint8_t b = data[(*pos)++];
    if (i == 9 && b != 0x80) return false;
    uint64_t part;
    if (__builtin_mul_overflow((uint64_t)(b & 0x7F), shift, &part) || __builtin_add_overflow(value, part, &value))
      return false;
    if (b & 0x80) {
      *out = value;
      return true;
    }
    if (__builtin_mul_overflow(shift, (uint64_t)128, &shift) || __builtin_add_overflow(value, shift, &value))
      return false;
  }
  return false;
}

// A signed cursor move: bit 0 is the sign, the rest the magnitude. A move
// below 0 is refused.
static bool bps_move_cursor(const uint8_t *patch, uint64_t *pos, uint64_t end, int max_bytes, uint64_t *cursor) {
  uint64_t d;
  if (!bps_varint(patch, pos, end, max_bytes, &d)) return false;
  uint64_t mag = d >> 1;
  if (d & 1) {
    if (mag > *cursor) return false;
    *cursor -= mag;
  } else {
    if (__builtin_add_overflow(*cursor, mag, cursor)) return false;
  }
  return true;
}

uint32_t patch_engine_bps(const uint8_t *src, uint64_t src_len, const uint8_t *patch, uint64_t patch_len,
                          uint64_t max, const BpsRules &rules, uint8_t **out, uint64_t *out_len) {
  const int nb = rules.number_bytes;
  if (patch_len <= 16 || memcmp(patch, "BPS1", 4) != 0) return kRomPatchInvalid;
  if (crc32_compute(patch, patch_len - 4) != le32(patch + patch_len - 4)) return kRomPatchInvalid;
  const uint64_t trailer = patch_len - 12;
  uint64_t pos = 4, source_size, target_size, meta_size;
  if (!bps_varint(patch, &pos, trailer, nb, &source_size) || !bps_varint(patch, &pos, trailer, nb, &target_size) ||
      !bps_varint(patch, &pos, trailer, nb, &meta_size))
    return kRomPatchInvalid;
  if (meta_size > trailer - pos) return kRomPatchInvalid;
  pos += meta_size;
  if (source_size != src_len || crc32_compute(src, src_len) != le32(patch + trailer)) return kRomPatchWrongSource;
  if (target_size > max) return kRomPatchTooLarge;
  PatchImage img = {nullptr, 0, max};
  auto fail = [&](uint32_t status) {
    free(img.buffer);
    return status;
  };
  if (!image_reserve(&img, target_size ? target_size : 1)) return fail(kRomPatchOutOfMemory);

  // The actions must fill the target exactly and end at the trailer: an
  // action past the target's end fails its length check.
  uint64_t at = 0, src_cursor = 0, dst_cursor = 0;
  while (pos < trailer) {
    uint64_t action;
    if (!bps_varint(patch, &pos, trailer, nb, &action)) return fail(kRomPatchInvalid);
    uint64_t len = (action >> 2) + 1;
    if (len > target_size - at) return fail(kRomPatchInvalid);
    switch (action & 3) {
      case 0:  // source read
        if (at > src_len || len > src_len - at) return fail(kRomPatchInvalid);
        memcpy(img.buffer + at, src + at, len);
        break;
      case 1:  // target read
        if (len > trailer - pos) return fail(kRomPatchInvalid);
        memcpy(img.buffer + at, patch + pos, len);
        pos += len;
        break;
      case 2:  // source copy
        if (!bps_move_cursor(patch, &pos, trailer, nb, &src_cursor)) return fail(kRomPatchInvalid);
        if (src_cursor > src_len || len > src_len - src_cursor) return fail(kRomPatchInvalid);
        memcpy(img.buffer + at, src + src_cursor, len);
        src_cursor += len;
        break;
      case 3:  // target copy: byte by byte, an overlap repeats what was just written
        if (!bps_move_cursor(patch, &pos, trailer, nb, &dst_cursor)) return fail(kRomPatchInvalid);
        if (dst_cursor >= at) return fail(kRomPatchInvalid);
        for (uint64_t i = 0; i < len; i++) img.buffer[at + i] = img.buffer[dst_cursor++];
        break;
    }
    at += len;
  }
  if (at != target_size) return fail(kRomPatchInvalid);
  if (crc32_compute(img.buffer, target_size) != le32(patch + patch_len - 8)) return fail(kRomPatchBadChecksum);
  *out = img.buffer;
  *out_len = target_size;
  return kRomPatchOk;
}

// [SECTION] The variant check's entry

uint32_t snes_rom_patch_apply(const uint8_t *source, uint64_t source_length,
                              const uint8_t *patch, uint64_t patch_length,
                              uint64_t max_output, uint8_t **out_buffer,
                              uint64_t *out_length) {
  if (out_buffer) *out_buffer = nullptr;
  if (out_length) *out_length = 0;
  if (!out_buffer || !out_length || !source || !patch || max_output == 0)
    return kRomPatchInvalid;
  if (patch_length >= 8 && memcmp(patch, "PATCH", 5) == 0)
    return patch_engine_ips(source, source_length, patch, patch_length, max_output, kIpsRules, out_buffer,
                            out_length);
  if (patch_length >= 16 && memcmp(patch, "BPS1", 4) == 0)
    return patch_engine_bps(source, source_length, patch, patch_length, max_output, kBpsRules, out_buffer,
                            out_length);
  return kRomPatchInvalid;
}

// [SECTION] Plain BPS applier

uint32_t crc32(const uint8_t *data, size_t length) { return crc32_compute(data, length); }

uint8_t *ApplyBps(const uint8_t *source, uint32_t source_length, const uint8_t *patch,
                  uint32_t patch_length, uint32_t *out_target_size) {
  if (!patch || (!source && source_length)) return nullptr;
  static const uint8_t kNoSource = 0;
  uint8_t *buffer = nullptr;
  uint64_t length = 0;
  if (patch_engine_bps(source ? source : &kNoSource, source_length, patch, patch_length, kApplyBpsMaxTarget,
                       kBpsRules, &buffer, &length) != kRomPatchOk)
    return nullptr;
  // Exactly the target's size, as this applier's callers expect.
  uint8_t *exact = static_cast<uint8_t *>(realloc(buffer, length ? length : 1));
  if (!exact) {
    free(buffer);
    return nullptr;
  }
  if (out_target_size) *out_target_size = (uint32_t)length;
  return exact;
}
