/*
 * Keeps a packed copy of the last presented picture and the sampled channel means of both the last
 * shown and the last incoming picture. Each apply first compares the incoming means with the
 * previous incoming ones to spot reversals of brightness direction, which open the flash window.
 * It then compares them with the shown means to decide whether to soften. Softening blends each
 * pixel from the stored picture toward the incoming one, and the result becomes the stored
 * picture. forget runs on reset or size change and leaves the counters, peak and limit alone.
 */
#include "host/flash_guard.h"

#include <cstdlib>
#include <cstring>

struct RecompFlashGuard {
  // Holds width*height pixels with no row padding; capacity only grows, so a smaller picture
  // reuses the buffer.
  uint32_t *stored;
  size_t capacity;
  int width, height;
  bool held;
  int limit;
  int shown[3];   // blue, green, red means of the stored picture
  int input[3];   // means of the previous incoming picture
  // Pictures softened in a row; after two, a change is let through unless the flash window is
  // open.
  int consecutive;
  // +1 or -1 for the sign of the summed mean change of the last over-limit change, 0 since forget.
  int last_direction;
  int window;
  uint64_t frames_seen, frames_softened, flashes;
  // Largest single-channel mean change between incoming pictures so far; forget does not clear it.
  int32_t peak;
};

// Clearing held makes the next apply store its picture instead of comparing.
static void forget(RecompFlashGuard *g) {
  g->held = false;
  g->consecutive = 0;
  g->last_direction = 0;
  g->window = 0;
}

extern "C" RecompFlashGuard *recomp_flash_guard_create(void) {
  // calloc zeroes every field, so stored starts null and the first apply allocates it.
  RecompFlashGuard *g = static_cast<RecompFlashGuard *>(calloc(1, sizeof(RecompFlashGuard)));
  if (g) g->limit = kFlashGuardDefaultLimit;
  return g;
}

extern "C" void recomp_flash_guard_destroy(RecompFlashGuard *guard) {
  if (!guard) return;
  free(guard->stored);
  free(guard);
}

extern "C" void recomp_flash_guard_set_limit(RecompFlashGuard *guard, int limit) {
  if (guard) guard->limit = limit < 0 ? 0 : limit > 255 ? 255 : limit;
}

extern "C" int recomp_flash_guard_get_limit(const RecompFlashGuard *guard) { return guard ? guard->limit : 0; }

extern "C" void recomp_flash_guard_reset(RecompFlashGuard *guard) {
  if (guard) forget(guard);
}

// Every fourth pixel of every second row.
static void means(const uint32_t *pixels, int width, int height, int pitch, int out[3]) {
  uint64_t sum[3] = {0, 0, 0};
  uint64_t rows = 0;
  for (int y = 0; y < height; y += 2, rows++) {
    const uint32_t *row =
        reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(pixels) + (size_t)y * (size_t)pitch);
    for (int x = 0; x < width; x += 4) {
      uint32_t p = row[x];
      sum[0] += p & 0xFF;
      sum[1] += (p >> 8) & 0xFF;
      sum[2] += (p >> 16) & 0xFF;
    }
  }
  // rows is height/2 rounded up. Example: 320x240 gives 120 rows times 319/4+1 = 80 samples, so n
  // = 9600.
  uint64_t n = rows * (uint64_t)((width - 1) / 4 + 1);
  if (n < 1) n = 1;
  for (int c = 0; c < 3; c++) out[c] = (int)(sum[c] / n);
}

static void store(RecompFlashGuard *g, const uint32_t *pixels, int width, int height, int pitch) {
  // Drops the pitch padding by copying width*4 bytes per row into the packed buffer.
  for (int y = 0; y < height; y++)
    memcpy(g->stored + (size_t)y * (size_t)width, reinterpret_cast<const uint8_t *>(pixels) + (size_t)y * (size_t)pitch,
           (size_t)width * 4);
}

static int iabs(int v) { return v < 0 ? -v : v; }

// Each of blue, green and red moves from the stored value toward the incoming
// one by f/256 (arithmetic shift); alpha is the incoming one. The result goes
// to both rows. Branch-free per pixel so the compiler vectorises it.
static void soften_row(uint32_t *__restrict row, uint32_t *__restrict old, int width, int f) {
  for (int x = 0; x < width; x++) {
    uint32_t a = old[x], b = row[x];
    int32_t b0 = (int32_t)(a & 0xFF), b1 = (int32_t)((a >> 8) & 0xFF), b2 = (int32_t)((a >> 16) & 0xFF);
    // With f at most 255 each result lies between the old and new values, so the byte mask keeps
    // it whole; negative differences shift toward minus infinity.
    int32_t v0 = b0 + ((f * ((int32_t)(b & 0xFF) - b0)) >> 8);
    int32_t v1 = b1 + ((f * ((int32_t)((b >> 8) & 0xFF) - b1)) >> 8);
    int32_t v2 = b2 + ((f * ((int32_t)((b >> 16) & 0xFF) - b2)) >> 8);
    uint32_t out = (b & 0xFF000000u) | ((uint32_t)v2 & 0xFF) << 16 | ((uint32_t)v1 & 0xFF) << 8 | ((uint32_t)v0 & 0xFF);
    row[x] = out;
    old[x] = out;
  }
}

extern "C" bool recomp_flash_guard_apply(RecompFlashGuard *g, uint32_t *pixels, int width, int height, int pitch) {
  // A limit of 0 returns before any state changes, so the counters stop as well.
  if (!g || !pixels || width <= 0 || height <= 0 || (int64_t)pitch < (int64_t)width * 4 || g->limit == 0)
    return false;
  if (width != g->width || height != g->height || !g->stored) {
    size_t need = (size_t)width * (size_t)height;
    if (need > g->capacity) {
      void *p = realloc(g->stored, need * sizeof(uint32_t));
      if (!p) return false;
      g->stored = static_cast<uint32_t *>(p);
      g->capacity = need;
    }
    g->width = width;
    g->height = height;
    forget(g);
  }
  g->frames_seen++;
  int in[3];
  means(pixels, width, height, pitch, in);
  // Flash detection compares with the previous incoming picture, not the shown one, so softening
  // does not hide the reversals.
  if (g->held) {
    int d[3] = {in[0] - g->input[0], in[1] - g->input[1], in[2] - g->input[2]};
    int peak = iabs(d[0]);
    if (iabs(d[1]) > peak) peak = iabs(d[1]);
    if (iabs(d[2]) > peak) peak = iabs(d[2]);
    if (peak > g->peak) g->peak = peak;
    int s = d[0] + d[1] + d[2];
    if (peak >= g->limit && s != 0) {
      int direction = s > 0 ? 1 : -1;
      // A reversal opens or refreshes the window; a flash is counted only when the window was
      // closed, so a burst of reversals counts once.
      if (g->last_direction != 0 && g->last_direction != direction) {
        if (g->window == 0) g->flashes++;
        g->window = kFlashGuardWindow;
      }
      g->last_direction = direction;
    }
  }
  // Counts down on every call, including the one that just opened it.
  if (g->window > 0) g->window--;
  memcpy(g->input, in, sizeof(in));
  if (!g->held) {
    store(g, pixels, width, height, pitch);
    memcpy(g->shown, in, sizeof(in));
    g->held = true;
    g->consecutive = 0;
    return false;
  }
  int big = 0;
  for (int c = 0; c < 3; c++)
    if (iabs(in[c] - g->shown[c]) > big) big = iabs(in[c] - g->shown[c]);
  // Accepts the picture unsoftened when the change is within the limit, or after two softened
  // pictures when no flash window is open.
  if (big <= g->limit || (g->consecutive >= 2 && g->window == 0)) {
    g->consecutive = 0;
    store(g, pixels, width, height, pitch);
    memcpy(g->shown, in, sizeof(in));
    return false;
  }
  // Example: limit 12 and big 48 give f = 64, moving each channel a quarter of the way toward the
  // new picture.
  int f = g->limit * 256 / big;
  if (f < 1) f = 1;
  if (f > 255) f = 255;
  for (int y = 0; y < height; y++) {
    uint32_t *row = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + (size_t)y * (size_t)pitch);
    uint32_t *old = g->stored + (size_t)y * (size_t)width;
    soften_row(row, old, width, f);
  }
  // shown follows the softened picture actually presented, so the next comparison is against what
  // was seen.
  means(pixels, width, height, pitch, g->shown);
  g->consecutive++;
  g->frames_softened++;
  return true;
}

extern "C" void recomp_flash_guard_get_stats(const RecompFlashGuard *guard, RecompFlashGuardStats *out) {
  if (!out) return;
  // Zeroed first, so a null guard reports all zeros.
  memset(out, 0, sizeof(*out));
  if (!guard) return;
  out->frames_seen = guard->frames_seen;
  out->frames_softened = guard->frames_softened;
  out->flashes_detected = guard->flashes;
  out->peak_change = guard->peak;
  out->flash_window_open = guard->window > 0 ? 1 : 0;
}
