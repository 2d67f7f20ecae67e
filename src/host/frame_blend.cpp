/*
 * Holds one packed copy of the previous picture and averages each incoming picture with it in
 * place. apply blends and then replaces the held copy with the unblended incoming picture.
 * apply_holding blends against the held copy without replacing it. A size change regrows the
 * buffer and drops the held picture, so the next apply only stores.
 */
#include "host/frame_blend.h"

#include <cstdlib>
#include <cstring>

struct RecompFrameBlend {
  uint32_t *prev;
  size_t capacity;  // pixels
  int width, height;
  bool held;
};

// Per-channel average rounded down, without carries between channels.
static inline uint32_t blend_px(uint32_t a, uint32_t b) {
  // The mask stops a bit of one byte shifting into the byte below it. Example: 0x10 and 0x13 give
  // 0x10 + (0x03 >> 1) = 0x11. Alpha is averaged too.
  return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

extern "C" RecompFrameBlend *recomp_frame_blend_create(void) {
  return static_cast<RecompFrameBlend *>(calloc(1, sizeof(RecompFrameBlend)));
}

extern "C" void recomp_frame_blend_destroy(RecompFrameBlend *blend) {
  if (!blend) return;
  free(blend->prev);
  free(blend);
}

extern "C" void recomp_frame_blend_reset(RecompFrameBlend *blend) {
  if (blend) blend->held = false;
}

static bool valid(const RecompFrameBlend *b, const uint32_t *pixels, int width, int height, int pitch) {
  return b && pixels && width > 0 && height > 0 && (int64_t)pitch >= (int64_t)width * 4;
}

// Makes the buffer hold width x height pixels; a failed growth leaves the
// object as it was.
static bool take_size(RecompFrameBlend *b, int width, int height) {
  size_t need = (size_t)width * (size_t)height;
  if (need > b->capacity) {
    void *p = realloc(b->prev, need * sizeof(uint32_t));
    if (!p) return false;
    b->prev = static_cast<uint32_t *>(p);
    b->capacity = need;
  }
  b->width = width;
  b->height = height;
  b->held = false;
  return true;
}

static bool blend_frame(RecompFrameBlend *b, uint32_t *pixels, int width, int height, int pitch, bool holding) {
  if (!valid(b, pixels, width, height, pitch)) return false;
  // calloc leaves width and height at 0, which valid rejects, so the first call always comes here.
  if (width != b->width || height != b->height || !b->prev) {
    take_size(b, width, height);
    // A repeated frame after a size change has nothing to blend with; held was just cleared, so
    // the next apply stores.
    if (holding) return false;
    // Catches a failed growth, which leaves the old size in place.
    if (b->width != width || b->height != height || !b->prev) return false;
  }
  bool had = b->held;
  for (int y = 0; y < height; y++) {
    uint32_t *row = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + (size_t)y * (size_t)pitch);
    uint32_t *prev = b->prev + (size_t)y * (size_t)width;
    if (holding) {
      // Returns before any row is touched, so the picture is unchanged.
      if (!had) return false;
      for (int x = 0; x < width; x++) row[x] = blend_px(row[x], prev[x]);
    } else if (had) {
      for (int x = 0; x < width; x++) {
        uint32_t in = row[x];
        row[x] = blend_px(in, prev[x]);
        // Holds the unblended input, so blends never build up over several frames.
        prev[x] = in;
      }
    } else {
      // First picture after a reset or size change is only stored; the picture stays as it came.
      memcpy(prev, row, (size_t)width * 4);
    }
  }
  if (!holding) b->held = true;
  return had;
}

extern "C" bool recomp_frame_blend_apply(RecompFrameBlend *blend, uint32_t *pixels, int width, int height, int pitch) {
  return blend_frame(blend, pixels, width, height, pitch, false);
}

extern "C" bool recomp_frame_blend_apply_holding(RecompFrameBlend *blend, uint32_t *pixels, int width, int height,
                                                 int pitch) {
  return blend_frame(blend, pixels, width, height, pitch, true);
}
