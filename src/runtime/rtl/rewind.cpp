// Rewind.
//
// [SECTION] State
// [SECTION] Configuration
// [SECTION] Recording
// [SECTION] Browser
// [SECTION] Browser picture
#include "runtime/rtl/rewind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/rtl/overlay.h"
#include "runtime/rtl/savestate.h"

// [SECTION] State

namespace {

// kTiles is how many snapshots the strip shows at once; a thumbnail is 128 x 112 = 14336 pixels.
enum {
  kDefaultDepth = 60,
  kDefaultInterval = 6,
  kMinDepth = 4,
  kMaxDepth = 240,
  kMaxInterval = 60,
  kThumbPixels = kRewindThumbW * kRewindThumbH,
  kTiles = 6,
};
// Scratch size for measuring a snapshot once; if the save writes 0 bytes into it, blob_size stays
// 0 and the probe repeats at the next interval.
constexpr uint64_t kProbeBytes = 2097152;

// buffer is allocated once at capacity bytes and reused each time the ring comes round; length is
// the size of the last snapshot written into it.
struct RewindSlot {
  uint8_t *buffer;
  uint64_t length;
  uint64_t capacity;
  uint32_t thumb[kThumbPixels];
  int thumb_valid;
  int snapshot_valid;
};

// head is the slot the next snapshot goes into, count how many are stored (at most depth), and
// frame_tick the frames since the last snapshot.
struct Rewind {
  bool host_enabled = true;
  int host_depth;
  int host_interval;
  int depth = kDefaultDepth;
  int interval = kDefaultInterval;
  RewindSlot *ring;
  int head;
  int count;
  int frame_tick;
  uint64_t blob_size;
  uint32_t live_thumb[kThumbPixels];
  bool have_live_thumb;
  bool open;
  int sel;
  bool configured;
  bool disabled;
  uint32_t strip[kRewindStripW * kRewindStripH];
};

Rewind s_rw;

// Ring slot of selection k (0 = newest).
RewindSlot &selected_slot(int k) {
  // Steps back k+1 from head; the second modulo turns a negative C++ remainder positive. With
  // depth 60, head 2 and k 4, this gives 57.
  int i = ((s_rw.head - 1 - k) % s_rw.depth + s_rw.depth) % s_rw.depth;
  return s_rw.ring[i];
}

// Recording stops while the browser is open, so the slots the selection points at stay put.
bool recording(void) { return !s_rw.disabled && s_rw.ring && !s_rw.open; }

}  // namespace

// [SECTION] Configuration

void snes_rewind_set_defaults(bool enabled, int depth, int interval) {
  s_rw.host_enabled = enabled;
  if (depth > 0) s_rw.host_depth = depth;
  if (interval > 0) s_rw.host_interval = interval;
}

void snes_rewind_configure(void) {
  // Runs once; only shutdown clears configured, even when rewind ends up disabled with no ring.
  if (s_rw.configured) return;
  s_rw.configured = true;
  s_rw.depth = s_rw.host_depth > 0 ? s_rw.host_depth : kDefaultDepth;
  s_rw.interval = s_rw.host_interval > 0 ? s_rw.host_interval : kDefaultInterval;
  const char *on = switch_get(Switch::CORVANE_REWIND);
  // Only a value starting with '0' turns rewind off.
  if (!s_rw.host_enabled || (on && on[0] == '0')) {
    s_rw.disabled = true;
    return;
  }
  const char *depth = switch_get(Switch::CORVANE_REWIND_DEPTH);
  if (depth && *depth) {
    long v = strtol(depth, nullptr, 10);
    // Below 5 gives 4 and above 240 gives 240; text strtol cannot read gives 0, so 4.
    s_rw.depth = v < 5 ? kMinDepth : v > kMaxDepth ? kMaxDepth : (int)v;
  }
  const char *interval = switch_get(Switch::CORVANE_REWIND_INTERVAL);
  if (interval && *interval) {
    long v = strtol(interval, nullptr, 10);
    // Below 2 gives 1, which means a snapshot every frame.
    s_rw.interval = v < 2 ? 1 : v > kMaxInterval ? kMaxInterval : (int)v;
  }
  // A host depth or interval outside the ranges is cut too, so the ring
  // arithmetic always has a sane size.
  if (s_rw.depth < kMinDepth) s_rw.depth = kMinDepth;
  if (s_rw.depth > kMaxDepth) s_rw.depth = kMaxDepth;
  if (s_rw.interval > kMaxInterval) s_rw.interval = kMaxInterval;
  s_rw.ring = (RewindSlot *)calloc((size_t)s_rw.depth, sizeof(RewindSlot));
  if (!s_rw.ring) {
    fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", s_rw.depth);
    s_rw.disabled = true;
    return;
  }
  // Assumes 60 frames a second, so 60 slots taken every 6 frames is 6.0s.
  fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", s_rw.depth, s_rw.interval,
          s_rw.interval * s_rw.depth / 60.0);
}

// Keeps the host settings and the last depth and interval; clearing disabled lets the next
// configure decide again.
void snes_rewind_shutdown(void) {
  if (s_rw.ring) {
    for (int i = 0; i < s_rw.depth; i++) free(s_rw.ring[i].buffer);
    free(s_rw.ring);
  }
  s_rw.ring = nullptr;
  s_rw.sel = 0;
  s_rw.head = 0;
  s_rw.count = 0;
  s_rw.frame_tick = 0;
  s_rw.blob_size = 0;
  s_rw.have_live_thumb = false;
  s_rw.disabled = false;
  s_rw.open = false;
  s_rw.configured = false;
}

bool snes_rewind_enabled(void) { return s_rw.ring && !s_rw.disabled; }
int snes_rewind_depth(void) { return s_rw.depth; }
int snes_rewind_interval(void) { return s_rw.interval; }
int snes_rewind_count(void) { return s_rw.count; }

// [SECTION] Recording

void snes_rewind_note_frame(void) {
  if (!recording()) return;
  // With interval 6, a snapshot is taken on every sixth call.
  if (++s_rw.frame_tick < s_rw.interval) return;
  s_rw.frame_tick = 0;
  if (s_rw.blob_size == 0) {
    uint8_t *probe = (uint8_t *)malloc(kProbeBytes);
    if (!probe) return;
    uint64_t n = RtlSaveSnapshotToMemory(probe, kProbeBytes);
    free(probe);
    if (n == 0) return;
    s_rw.blob_size = n;
    fprintf(stderr, "[snes_rewind] snapshot is %zu bytes; ring is %.1f MB\n", (size_t)n,
            (double)s_rw.depth * (double)n / 1048576.0);
  }
  RewindSlot &slot = s_rw.ring[s_rw.head];
  if (!slot.buffer) {
    // An eighth more plus 4096 bytes of headroom for later, larger snapshots; a 100000-byte
    // snapshot gives 116596.
    uint64_t capacity = s_rw.blob_size + s_rw.blob_size / 8 + 4096;
    slot.buffer = (uint8_t *)malloc((size_t)capacity);
    if (!slot.buffer) return;
    slot.capacity = capacity;
  }
  uint64_t n = RtlSaveSnapshotToMemory(slot.buffer, slot.capacity);
  // Head and count stay as they were. With a full ring this slot is also the oldest counted one,
  // which commit then skips.
  if (n == 0) {
    slot.snapshot_valid = 0;
    return;
  }
  slot.length = n;
  slot.snapshot_valid = 1;
  slot.thumb_valid = s_rw.have_live_thumb;
  if (s_rw.have_live_thumb) memcpy(slot.thumb, s_rw.live_thumb, sizeof(slot.thumb));
  s_rw.head = (s_rw.head + 1) % s_rw.depth;
  if (s_rw.count < s_rw.depth) s_rw.count++;
}

void snes_rewind_note_framebuffer(const uint32_t *pixels, int width, int height) {
  if (width <= 0 || height <= 0 || !pixels || !recording()) return;
  for (int y = 0; y < kRewindThumbH; y++) {
    // Nearest-pixel downscale using 64-bit products. A 256 x 224 frame gives thumbnail pixel (x,
    // y) from (2x, 2y), with alpha forced opaque.
    const uint32_t *row = pixels + (size_t)((int64_t)y * height / kRewindThumbH) * (size_t)width;
    for (int x = 0; x < kRewindThumbW; x++)
      s_rw.live_thumb[y * kRewindThumbW + x] = row[(int64_t)x * width / kRewindThumbW] | 0xFF000000u;
  }
  s_rw.have_live_thumb = true;
}

// [SECTION] Browser

bool snes_rewind_open(void) {
  if (!snes_rewind_enabled() || s_rw.count < 2) return false;
  s_rw.open = true;
  s_rw.sel = 0;
  return true;
}

bool snes_rewind_is_open(void) { return s_rw.open; }
int snes_rewind_selection(void) { return s_rw.sel; }

void snes_rewind_step(int direction) {
  if (!s_rw.open) return;
  // Older means a larger selection, held to 0..count-1.
  s_rw.sel += direction < 0 ? 1 : -1;
  if (s_rw.sel > s_rw.count - 1) s_rw.sel = s_rw.count - 1;
  if (s_rw.sel < 0) s_rw.sel = 0;
}

float snes_rewind_selected_seconds(void) { return (float)s_rw.sel * (float)s_rw.interval / 60.0f; }

void snes_rewind_commit(void) {
  if (!s_rw.open) return;
  const int sel = s_rw.sel;
  // The browser is closed before any check, so a refused commit still closes it.
  s_rw.open = false;
  if (sel < 0 || sel >= s_rw.count || !s_rw.ring) return;
  RewindSlot &slot = selected_slot(sel);
  if (!slot.snapshot_valid) return;
  if (!RtlLoadSnapshotFromMemory(slot.buffer, slot.length)) {
    fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", sel);
    return;
  }
  // Drops the sel newer snapshots so the loaded one becomes the newest. With head 10 and sel 3,
  // slot 6 is loaded and head moves to 7; frame_tick restarts, so the next snapshot comes a full
  // interval later.
  s_rw.count -= sel;
  s_rw.head = ((s_rw.head - sel) % s_rw.depth + s_rw.depth) % s_rw.depth;
  s_rw.sel = 0;
  s_rw.frame_tick = 0;
}

void snes_rewind_close(void) {
  s_rw.open = false;
  s_rw.sel = 0;
}

// [SECTION] Browser picture

namespace {

// Tile i sits at x = 12 + 78i and is 72 x 63, so tile 5 spans 402..473. The selected tile gets a
// double white frame; the others get one grey frame just outside.
void draw_tile(int i, int v) {
  uint32_t *p = s_rw.strip;
  const int W = kRewindStripW, H = kRewindStripH;
  const int ax = 12 + 78 * i, ay = 42, aw = 72, ah = 63;
  const RewindSlot &slot = selected_slot(v);
  if (slot.thumb_valid) {
    for (int y = 0; y < ah; y++)
      for (int x = 0; x < aw; x++)
        p[(ay + y) * W + ax + x] = slot.thumb[(y * kRewindThumbH / ah) * kRewindThumbW + x * kRewindThumbW / aw] |
                                   0xFF000000u;
  } else {
    snes_ovl_fill_rect(p, W, H, ax, ay, aw, ah, 0xFF202028u);
  }
  if (v == s_rw.sel) {
    snes_ovl_stroke_rect(p, W, H, ax - 1, ay - 1, aw + 2, ah + 2, 0xFFFFFFFFu);
    snes_ovl_stroke_rect(p, W, H, ax, ay, aw, ah, 0xFFFFFFFFu);
  } else {
    snes_ovl_stroke_rect(p, W, H, ax - 1, ay - 1, aw + 2, ah + 2, 0xFF404048u);
  }
}

void draw_strip(void) {
  uint32_t *p = s_rw.strip;
  const int W = kRewindStripW, H = kRewindStripH;
  snes_ovl_fill_rect(p, W, H, 0, 0, W, H, 0xE0101014u);
  snes_ovl_draw_text(p, W, H, 12, 10, "REWIND", 0xFFFFD24Du, 2);

  float s = (float)s_rw.sel * (float)s_rw.interval / 60.0f;
  int whole = (int)s;
  // Rounds to tenths with a carry: 2.96 seconds gives 2 and 10, shown as 3.0.
  int tenths = (int)((s - (float)whole) * 10.0f + 0.5f);
  if (tenths > 9) {
    whole++;
    tenths = 0;
  }
  char age[32];
  int len = snprintf(age, sizeof(age), "-%d.%dS", whole, tenths);
  // Right-aligned to x 500 at 16 pixels per character.
  snes_ovl_draw_text(p, W, H, 500 - 16 * len, 10, age, 0xFFE2E5EBu, 2);

  snes_ovl_fill_rect(p, W, H, 12, 30, 488, 4, 0xFF303030u);
  if (s_rw.count >= 2) {
    // The bar is full at the newest snapshot and shrinks toward the oldest, never below 2 pixels;
    // count 11 with sel 5 gives 244.
    int w = 488 - s_rw.sel * 488 / (s_rw.count - 1);
    if (w < 2) w = 2;
    snes_ovl_fill_rect(p, W, H, 12, 30, w, 4, 0xFFE0E0E0u);
  }

  snes_ovl_fill_rect(p, W, H, 0, 132, 512, 44, 0xFF171B25u);
  snes_ovl_draw_button(p, W, H, 12, 145, 'A', 0xFF6BE06Bu);
  snes_ovl_draw_text(p, W, H, 36, 150, "SELECT", 0xFFE2E5EBu, 1);
  snes_ovl_draw_button(p, W, H, 120, 145, 'B', 0xFFFF6B6Bu);
  snes_ovl_draw_text(p, W, H, 144, 150, "BACK", 0xFFE2E5EBu, 1);

  // A window of six selections starting at o, placed around the selection. Count 20 with sel 10
  // gives o 7 and tiles 12..7; with count 4, o clamps to 0 and only tiles 2..5 are drawn.
  int g = s_rw.sel > 3 ? s_rw.sel : 3;
  int o = g + 3 <= s_rw.count ? g - 3 : s_rw.count - kTiles;
  if (o < 0) o = 0;
  for (int i = 0; i < kTiles; i++) {
    // The leftmost tile holds the oldest of the six.
    int v = o + 5 - i;
    if (v >= 0 && v < s_rw.count) draw_tile(i, v);
  }
}

}  // namespace

bool snes_rewind_overlay_image(const uint32_t **pixels_out, int *width_out, int *height_out) {
  // While closed it hands out an empty image; while open, the strip is redrawn on each call.
  if (!s_rw.open || !s_rw.ring) return snes_ovl_image_out(nullptr, 0, 0, pixels_out, width_out, height_out);
  draw_strip();
  return snes_ovl_image_out(s_rw.strip, kRewindStripW, kRewindStripH, pixels_out, width_out, height_out);
}
