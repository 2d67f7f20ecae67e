// Flash guard: a photosensitivity filter for presented pictures. It follows
// the mean colour of each picture, softens sudden large brightness changes by
// blending toward the previous picture, and once it sees the picture flash
// back and forth keeps softening for 45 pictures. Pixels are 0xAARRGGBB
// words. Offered to hosts as a stand-alone object; main thread only.
#pragma once
#include <cstdint>

struct RecompFlashGuard;

struct RecompFlashGuardStats {
  uint64_t frames_seen;
  uint64_t frames_softened;
  uint64_t flashes_detected;
  int32_t peak_change;
  int32_t flash_window_open;  // 1 while the window counts down
};

enum { kFlashGuardDefaultLimit = 12, kFlashGuardWindow = 45 };

extern "C" {
RecompFlashGuard *recomp_flash_guard_create(void);
void recomp_flash_guard_destroy(RecompFlashGuard *guard);
// Clamped to 0..255; 0 switches the guard off.
void recomp_flash_guard_set_limit(RecompFlashGuard *guard, int limit);
int recomp_flash_guard_get_limit(const RecompFlashGuard *guard);
// Forgets the stored picture, the run of softened pictures, the last
// direction and the flash window; counters and limit stay.
void recomp_flash_guard_reset(RecompFlashGuard *guard);
// Measures, detects and softens in place; true when it softened.
bool recomp_flash_guard_apply(RecompFlashGuard *guard, uint32_t *pixels, int width, int height, int pitch);
void recomp_flash_guard_get_stats(const RecompFlashGuard *guard, RecompFlashGuardStats *out);
}
