/*
 * Sizes this title's picture for the host: the width of the widened frame, the rectangle it fills
 * in the output, and the base window size, each scaled by a pixel aspect taken from the
 * display-aspect setting. Settings come through six callbacks the host installs. Until it does,
 * and for any callback it leaves null, defaults answer zero or false, so the widescreen flag reads
 * 0 and the 1080p cap never applies.
 */
#include "title/kro_display.h"

#include <algorithm>
#include <cmath>

#include "runtime/ppu/ppu_widescreen.h"

namespace {

int d_flag(void) { return 0; }
void d_set(int) {}
bool d_active(void) { return false; }
int d_zero(void) { return 0; }

KroDisplayServices g_svc = {d_flag, d_set, d_active, d_zero, d_zero, d_zero};

// 16/9, 21/9 and 32:9 for choices 1..3.
constexpr double kTargetAspect[4] = {0.0, 1.7777777777777777, 2.3333333333333335, 3.5555555555555554};

// The extra columns of both sides together never pass 544 (272 a side).
constexpr int kMaxExtra = 544;

// The widescreen picture is kept at or below 1080p on large outputs.
constexpr double kCapW = 1920.0, kCapH = 1080.0;

}  // namespace

void KroDisplay_InstallServices(const KroDisplayServices *s) {
  // Resets every entry first, so a later install never keeps a callback from an earlier one; a
  // null table or entry keeps the default.
  g_svc = {d_flag, d_set, d_active, d_zero, d_zero, d_zero};
  if (!s) return;
  if (s->widescreen_flag) g_svc.widescreen_flag = s->widescreen_flag;
  if (s->set_widescreen) g_svc.set_widescreen = s->set_widescreen;
  if (s->widescreen_active) g_svc.widescreen_active = s->widescreen_active;
  if (s->display_aspect) g_svc.display_aspect = s->display_aspect;
  if (s->ignore_aspect) g_svc.ignore_aspect = s->ignore_aspect;
  if (s->ws_extra) g_svc.ws_extra = s->ws_extra;
}

void KroDisplay_SetWidescreenEnabled(bool on) { g_svc.set_widescreen(on ? 1 : 0); }
bool KroDisplay_IsWidescreenEnabled(void) { return g_svc.widescreen_flag() != 0; }
bool KroDisplay_IsWidescreenActive(void) { return g_svc.widescreen_active(); }
int KroDisplay_WsExtra(void) { return g_svc.ws_extra(); }

// Any setting outside 0..2 reads as 0.
int KroDisplay_ConfigAspect(void) {
  int a = g_svc.display_aspect();
  return a < 0 || a >= 3 ? 0 : a;
}

void KroDisplay_PixelAspect(int display_aspect, int *numerator, int *denominator) {
  switch (display_aspect) {
    case 1: *numerator = 1; *denominator = 1; break;
    case 2: *numerator = 7; *denominator = 8; break;
    default: *numerator = 7; *denominator = 6; break;
  }
}

// A non-negative override sets each side directly. Otherwise, with the default pixel aspect 7/6, e
// is 224*6/7 = 192; a 16:9 target gives side int((341.33-256)*0.5+0.5) = 43, so the width is 342.
// The clamp to 800/e keeps a side at most 272, the same bound kMaxExtra enforces.
int KroDisplay_FrameWidthWithOverride(int32_t ws_extra_override, int aspect_choice, int output_w, int output_h,
                                      int display_aspect) {
  int extra = 0;
  if (ws_extra_override >= 0) {
    extra = 2 * ws_extra_override;
  } else {
    double target = 16.0 / 9.0;
    if (aspect_choice >= 1 && aspect_choice <= 3)
      target = kTargetAspect[aspect_choice];
    else if (output_w > 0 && output_h > 0)
      target = double(output_w) / double(output_h);
    int num, den;
    KroDisplay_PixelAspect(display_aspect, &num, &den);
    // The frame width one unit of display aspect needs at 224 lines.
    double e = 224.0 * den / num;
    target = std::min(std::max(target, 256.0 / e), 800.0 / e);
    int side = int((target * e - 256.0) * 0.5 + 0.5);
    extra = side > 0 ? 2 * side : 0;
  }
  return 256 + std::min(extra, kMaxExtra);
}

int KroDisplay_ComputeFrameWidth(int aspect_choice, int output_w, int output_h, int display_aspect) {
  return KroDisplay_FrameWidthWithOverride(PpuWsExtraOverride(), aspect_choice, output_w, output_h,
                                           display_aspect);
}

// Example: a 256x224 frame at aspect 7/6 in 1920x1080 gives m = 298.67, r = min(6.43, 4.82) =
// 4.82, a 1440x1080 rectangle at x 240. A zero size or ignore_aspect fills the whole output.
void KroDisplay_ComputeViewport(int frame_w, int frame_h, int output_w, int output_h, int display_aspect,
                                bool ignore_aspect, bool integer_scale, HostViewportRect *rect) {
  if (!rect) return;
  int x = 0, y = 0, w = std::max(output_w, 1), h = std::max(output_h, 1);
  if (frame_w > 0 && frame_h > 0 && output_w > 0 && output_h > 0 && !ignore_aspect) {
    int num, den;
    KroDisplay_PixelAspect(display_aspect, &num, &den);
    double m = double(frame_w) * num / den;
    double r = std::min(output_w / m, double(output_h) / frame_h);
    if (integer_scale && r >= 1.0) {
      double whole = std::floor(r);
      if (whole > 0.0) r = whole;
    }
    w = int(m * r + 0.5);
    h = int(frame_h * r + 0.5);
    if (!integer_scale) {
      // Rounding can leave a sliver of a pixel column or row; fill it.
      int slack_w = output_w - w, slack_h = output_h - h;
      // Stretches only when the gap is at most one source pixel's width in output pixels, here
      // ceil(1920/256) = 8.
      if (slack_w >= 1 && slack_w <= (output_w + frame_w - 1) / frame_w) w = output_w;
      if (slack_h >= 1 && slack_h <= (output_h + frame_h - 1) / frame_h) h = output_h;
    }
    x = (output_w - w) / 2;
    y = (output_h - h) / 2;
  }
  // With the flag at exactly 1, shrinks to fit 1920x1080, rounds each side down to even, never
  // below 2, and re-centres; 3840x2160 becomes 1920x1080 offset by 960 and 540.
  if (g_svc.widescreen_flag() == 1 && (w > kCapW || h > kCapH)) {
    double s = std::min(kCapW / w, kCapH / h);
    int nw = std::max(int(w * s) & ~1, 2), nh = std::max(int(h * s) & ~1, 2);
    x += (w - nw) / 2;
    y += (h - nh) / 2;
    w = nw;
    h = nh;
  }
  *rect = {x, y, w, h};
}

// Rounds w*num/den*240/224 half down: 256 at 7/6 is 320.5, giving 320.
int32_t KroDisplay_GetWindowBaseWidth(int frame_width, int display_aspect) {
  int num, den;
  KroDisplay_PixelAspect(display_aspect, &num, &den);
  uint64_t w = frame_width > 0 ? uint64_t(frame_width) : 256;
  uint64_t n = uint64_t(num), d = uint64_t(den);
  return int32_t((w * n * 240 + d * 112) / (d * 224));
}

int32_t KroDisplay_GetWindowBaseHeight(void) { return 240; }

int32_t KroWindowWidth(int frame_width) { return KroDisplay_GetWindowBaseWidth(frame_width, KroDisplay_ConfigAspect()); }

// Never scales by whole numbers here.
void KroComputeViewport(int frame_w, int frame_h, int output_w, int output_h, HostViewportRect *rect) {
  KroDisplay_ComputeViewport(frame_w, frame_h, output_w, output_h, KroDisplay_ConfigAspect(), g_svc.ignore_aspect() != 0,
                             false, rect);
}
