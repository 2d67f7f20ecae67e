// [SECTION] State and profile
// [SECTION] Frame preparation
// [SECTION] Presentation
// [SECTION] Runtime adapters
// [SECTION] Window and display
#include "host/host_present.h"

#include <SDL3/SDL.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/config.h"
#include "host/frame_blend.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/host_capture.h"
#include "host/host_report.h"
#include "platform/switches.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bindings.h"
#include "runtime/ppu/ppu_widescreen.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/rtl/frame_dump.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/cpu/hashes.h"
#include "runtime/rtl/rewind.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/rtl/savestate_menu.h"
#include "runtime/snes/snes.h"

// [SECTION] State and profile

uint32_t g_my_pixels[kHostPictureWidth * kHostPictureHeight];
// Copy of the last composed picture before the OSD is drawn, packed at w*4 bytes per line;
// g_frozen_w and g_frozen_h give its size.
uint32_t g_frozen_frame[kHostStageBytes / 4];
int g_frozen_w, g_frozen_h;
// The last non-zero output size, used when neither the renderer nor the window reports one.
int g_last_drawable_width, g_last_drawable_height;
double g_present_alpha = 1.0;
uint32_t g_present_frame;
RecompFrameBlend *g_blend;
uint32_t g_blend_frame;
bool g_new_ppu;
uint32_t g_ppu_render_flags;
SDL_Window *g_window;
SDL_WindowFlags g_win_flags = SDL_WINDOW_RESIZABLE;
int g_current_window_scale = 2;
uint32_t g_last_inputs;

// Per-stage totals, longest time and count, filled only while profiling.
HostStageTiming g_timings[kStageCount];
const char *const kHostStageNames[kStageCount] = {"guest",          "raster-capture", "surface-acquire",
                                                  "compose",        "upload-present", "state-trace",
                                                  "game-hook",      "event-pump",     "deadline-wait"};
bool g_profile;
uint32_t g_profile_frame;
FrameTimingRecord *g_frame_timings;
uint32_t g_frame_timing_count;

namespace {
// Values of the presentation switches. `read` stays false until PresentReadSwitches runs, and
// until then present_switches does nothing.
struct PresentSwitches {
  bool read;
  const char *screenshot;       // one picture at a frame
  uint32_t screenshot_frame;
  bool screenshot_done;
  const char *shot_dir;         // every presentation in a frame window
  const char *present_log_path;
  // Inclusive window of presentation frames for directory shots and the log; the defaults are 0
  // and INT32_MAX.
  uint32_t from, to;
  FILE *present_log;
  // Set after a failed open so the open is not retried on every presentation.
  bool present_log_failed;
};
struct PresentState {
  uint32_t count;  // presentations composed so far
  // The picture is composed here when it fits, then copied line by line to the renderer's surface.
  uint32_t frame_stage[kHostStageBytes / 4];
  // Each timing record stores the difference between the current totals and these marks, then
  // moves the marks up.
  double stage_mark[kStageCount];  // totals at the previous timing record
  struct {
    const uint32_t *pixels;
    int w, h;
  } overlay;
  struct {
    const uint32_t *pixels;
    int x, y, w, h;
  } layer;
};
// PresentReadSwitches reads the switches afresh; PresentResetForTests clears
// them, the presentation count and the overlay and layer pictures, while the
// staging buffer and the stage marks carry on.
struct HostPresent {
  PresentSwitches sw;
  PresentState state;
};
HostPresent s_present = {};
}  // namespace

// Returns 0 while profiling is off, and ProfileEnd then ignores the value, so the pair costs one
// clock read each only when on.
double ProfileStart(void) { return g_profile ? MonotonicSeconds() : 0.0; }

// `longest` moves only on a strictly longer time, so a tie keeps the earlier frame number.
void ProfileEnd(HostStage stage, double start) {
  if (!g_profile) return;
  double d = MonotonicSeconds() - start;
  HostStageTiming &t = g_timings[stage];
  t.total += d;
  if (d > t.longest) {
    t.longest = d;
    t.longest_frame = g_profile_frame;
  }
  t.count++;
}

// Decimal text to uint32: null, empty, non-numeric or values over UINT32_MAX give `fallback`. Text
// after the digits is ignored, e.g. "12abc" gives 12; "-1" wraps to a huge value and so falls
// back.
static uint32_t parse_u32_or(const char *text, uint32_t fallback) {
  if (!text || !*text) return fallback;
  char *end = nullptr;
  unsigned long long v = strtoull(text, &end, 10);
  if (end == text || v > UINT32_MAX) return fallback;
  return (uint32_t)v;
}

void PresentReadSwitches(void) {
  PresentSwitches &sw = s_present.sw;
  // Starting from zero also clears screenshot_done, so the single screenshot can be taken again
  // after a re-read.
  sw = {};
  sw.read = true;
  sw.screenshot = switch_get(Switch::SCREENSHOT);
  sw.screenshot_frame = parse_u32_or(switch_get(Switch::SCREENSHOT_FRAME), 1);
  sw.shot_dir = switch_get(Switch::SCREENSHOT_DIR);
  sw.present_log_path = switch_get(Switch::PRESENT_LOG);
  sw.from = parse_u32_or(switch_get(Switch::SCREENSHOT_FROM), 0);
  sw.to = parse_u32_or(switch_get(Switch::SCREENSHOT_TO), INT32_MAX);
}

// [SECTION] Frame preparation

void PresentValidateFrameSize(bool widescreen_title, int *width, int *height) {
  // Without widescreen the picture buffer's lines are 1024 bytes apart, so a
  // wider frame would run into the next line and past the buffer's end.
  int max_w = widescreen_title ? kHostPictureWidth : 256;
  // Width and height fall back separately: a width of 300 without widescreen becomes 256 while a
  // valid height is kept.
  if (*width < 1 || *width > max_w) *width = 256;
  if (*height < 1 || *height > kHostPictureHeight) *height = 224;
}

// The output size comes from the renderer, else the window, else the last known size. The title's
// frame size may then be changed by its prepare_frame hook, then validated, before drawing starts
// on the PPU.
void PreparePpuFrame(void) {
  int out_w = 0, out_h = 0;
  if (g_renderer_funcs.GetOutputSize) g_renderer_funcs.GetOutputSize(&out_w, &out_h);
  if ((out_w <= 0 || out_h <= 0) && g_window) SDL_GetWindowSize(g_window, &out_w, &out_h);
  if (out_w <= 0 || out_h <= 0) {
    out_w = g_last_drawable_width;
    out_h = g_last_drawable_height;
  } else {
    g_last_drawable_width = out_w;
    g_last_drawable_height = out_h;
  }
  bool ws_title = g_game && g_game->widescreen;
  int w = g_game && g_game->frame_width > 0 ? g_game->frame_width : 256;
  int h = g_game && g_game->frame_height > 0 ? g_game->frame_height : 224;
  if (g_game && g_game->prepare_frame) g_game->prepare_frame(out_w, out_h, &w, &h);
  PresentValidateFrameSize(ws_title, &w, &h);
  g_snes_width = w;
  g_snes_height = h;
  // Extra columns on each side beyond 256, e.g. a widescreen width of 400 gives 72; a width below
  // 256 gives a negative value truncated into uint16_t.
  uint16_t extra = ws_title ? (uint16_t)((w - 256) / 2) : 0;
  g_ws_extra = extra;
  g_ws_active = extra != 0;
  // g_new_ppu mirrors bit 0 of the render flags; bit 3 is rewritten from the no-sprite-limits
  // setting on each frame.
  g_new_ppu = (g_ppu_render_flags & 1) != 0;
  g_ppu_render_flags = (g_ppu_render_flags & ~8u) | (g_config.no_sprite_limits ? 8u : 0u);
  if (g_snes && g_snes->ppu) {
    // Widescreen lines are packed at w*4 bytes; otherwise lines are 1024 bytes apart, matching the
    // validation above.
    uint32_t pitch = ws_title ? (uint32_t)w * 4 : 1024;
    uint32_t flags = g_ppu_render_flags | (extra ? 1u : 0u);
    PpuBeginDrawing(g_snes->ppu, g_my_pixels, sizeof(g_my_pixels), pitch, flags);
    PpuSetExtraSpace(g_snes->ppu, extra);
  }
}

// [SECTION] Presentation

static void draw_picture(uint32_t *target, int pitch, int w, int h, double alpha) {
  // The title's draw hook runs first; when it is absent or returns false, the picture goes through
  // the widescreen presenter from g_my_pixels.
  if (g_game && g_game->draw_frame && g_game->draw_frame(target, pitch, g_my_pixels, w, h, alpha)) return;
  RtlWidescreenPresent(target, (uint32_t)pitch, g_my_pixels, w, h);
}

// Mean of the R, G and B bytes over all pixels, e.g. a picture of only 0x00FF0000 gives 255/3 =
// 85.0; an empty picture gives 0.
static double picture_luma(const uint32_t *pixels, int pitch, int w, int h) {
  uint64_t sum = 0;
  for (int y = 0; y < h; y++) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(pixels) + (size_t)y * pitch);
    for (int x = 0; x < w; x++) sum += ((row[x] >> 16) & 0xFF) + ((row[x] >> 8) & 0xFF) + (row[x] & 0xFF);
  }
  uint64_t n = (uint64_t)w * h * 3;
  return n ? (double)sum / (double)n : 0.0;
}

// Only the w*4 visible bytes of each line are hashed, so padding in a wider pitch never changes
// the CRC.
static uint32_t picture_crc(const uint32_t *pixels, int pitch, int w, int h) {
  uint32_t crc = 0xFFFFFFFFu;
  for (int y = 0; y < h; y++)
    crc = crc32_update(crc, reinterpret_cast<const uint8_t *>(pixels) + (size_t)y * pitch, (size_t)w * 4);
  return ~crc;
}

static void present_switches(const uint32_t *target, int pitch, int w, int h) {
  PresentSwitches &sw = s_present.sw;
  if (!sw.read) return;
  // The single screenshot is taken once, at the first presentation whose frame is at or past
  // screenshot_frame.
  if (sw.screenshot && *sw.screenshot && !sw.screenshot_done && g_present_frame >= sw.screenshot_frame) {
    sw.screenshot_done = true;
    WritePpm(sw.screenshot, target, pitch, w, h, g_present_frame, 1);
  }
  bool dir = sw.shot_dir && *sw.shot_dir;
  bool log = sw.present_log_path && *sw.present_log_path;
  if (!dir && !log) return;
  if (g_present_frame >= sw.from && g_present_frame <= sw.to) {
    // The log is opened at the first presentation inside the window; an explicit log path wins
    // over "<shot_dir>/presents.csv".
    if (!sw.present_log && !sw.present_log_failed) {
      char path[1100];
      if (log)
        snprintf(path, sizeof(path), "%s", sw.present_log_path);
      else
        snprintf(path, sizeof(path), "%s/presents.csv", sw.shot_dir);
      sw.present_log = fopen(path, "w");
      if (sw.present_log) {
        fputs("present,frame,alpha,crc32,luma\n", sw.present_log);
      } else {
        sw.present_log_failed = true;
        host_report_breadcrumb("present log: cannot open %s", path);
      }
    }
    if (sw.present_log) {
      // One row per presentation, flushed at once so the rows written so far stay on disk if the
      // process dies.
      fprintf(sw.present_log, "%u,%u,%.4f,%08x,%.3f\n", s_present.state.count, g_present_frame, g_present_alpha,
              picture_crc(target, pitch, w, h), picture_luma(target, pitch, w, h));
      fflush(sw.present_log);
    }
    if (dir) {
      char path[1100];
      // Files are numbered by presentation count, not guest frame, so repeated presentations of
      // one frame each get a file.
      snprintf(path, sizeof(path), "%s/present_%06u.ppm", sw.shot_dir, s_present.state.count);
      WritePpm(path, target, pitch, w, h, g_present_frame, 0);
    }
  }
}

// Prepares the frame, gets a surface, draws and blends it, keeps an OSD-free copy, draws the OSD,
// feeds dumps and switches, copies to the surface and presents, timing each stage.
void DrawPpuFrameWithPerf(void) {
  double t0 = ProfileStart();
  PreparePpuFrame();
  int w = g_snes_width, h = g_snes_height;
  uint32_t *surface = nullptr;
  int surface_pitch = 0;
  if (g_renderer_funcs.BeginDraw) g_renderer_funcs.BeginDraw(w, h, &surface, &surface_pitch);
  ProfileEnd(kStageSurfaceAcquire, t0);
  // Without a surface, EndDraw is still called to close the BeginDraw, and nothing is drawn.
  if (!surface) {
    if (g_renderer_funcs.EndDraw) g_renderer_funcs.EndDraw();
    return;
  }
  double t1 = ProfileStart();
  // Staging is used when the frame fits kHostStageBytes; a larger frame is composed straight onto
  // the surface and skips blending, the frozen copy and recording.
  bool staged = (size_t)w * (size_t)h * 4 <= kHostStageBytes;
  uint32_t *target = staged ? s_present.state.frame_stage : surface;
  int pitch = staged ? w * 4 : surface_pitch;
  draw_picture(target, pitch, w, h, g_present_alpha);
  if (g_blend && g_config.frame_blend && staged && w * h <= kHostPictureWidth * kHostPictureHeight) {
    // The same guest frame presented again, e.g. at a refresh rate above the game's, uses the
    // holding variant; a new frame blends and updates the mark.
    if (g_present_frame == g_blend_frame) {
      recomp_frame_blend_apply_holding(g_blend, target, w, h, pitch);
    } else {
      recomp_frame_blend_apply(g_blend, target, w, h, pitch);
      g_blend_frame = g_present_frame;
    }
  }
  // Copied before the OSD is drawn, so the frozen frame and the recording never contain it.
  if (staged) {
    for (int y = 0; y < h; y++) memcpy(g_frozen_frame + (size_t)y * w, target + (size_t)y * w, (size_t)w * 4);
    g_frozen_w = w;
    g_frozen_h = h;
    if (HostRecordActive()) RecCaptureFrame(g_frozen_frame, w, h, g_last_inputs);
  }
  ComposeOsd(target, pitch, w, h, 2);
  // The dump frame is the counter minus 1, or 0 while the counter is still 0.
  uint32_t frame = snes_frame_counter ? snes_frame_counter - 1 : 0;
  FrameDump_Present(frame, target, (uint32_t)pitch, w, h);
  if (g_snes) FrameDump_Ppu(frame, g_snes->ppu);
  present_switches(target, pitch, w, h);
  s_present.state.count++;
  // Copied line by line because the surface pitch may differ from the packed w*4 pitch of the
  // staging buffer.
  if (staged)
    for (int y = 0; y < h; y++)
      memcpy(reinterpret_cast<uint8_t *>(surface) + (size_t)y * surface_pitch, target + (size_t)y * w, (size_t)w * 4);
  ProfileEnd(kStageCompose, t1);
  double t2 = ProfileStart();
  g_renderer_funcs.EndDraw();
  ProfileEnd(kStageUploadPresent, t2);
  // One record per presentation while profiling, until the capacity is full; later frames get no
  // record.
  if (g_profile && g_frame_timings && g_frame_timing_count < kFrameTimingCapacity) {
    FrameTimingRecord &r = g_frame_timings[g_frame_timing_count++];
    r.frame = g_present_frame;
    r.present_seconds = MonotonicSeconds();
    r.guest_periods = RtlLastFramePeriods();
    for (int i = 0; i < kStageCount; i++) {
      r.stage_seconds[i] = g_timings[i].total - s_present.state.stage_mark[i];
      s_present.state.stage_mark[i] = g_timings[i].total;
    }
  }
}

// Gives the renderer the current overlay picture; false while none is set.
extern "C" bool corvane_present_overlay(const uint32_t **pixels, int *width, int *height) {
  if (!s_present.state.overlay.pixels) return false;
  *pixels = s_present.state.overlay.pixels;
  *width = s_present.state.overlay.w;
  *height = s_present.state.overlay.h;
  return true;
}

extern "C" bool corvane_present_layer(const uint32_t **pixels, int *x, int *y, int *width, int *height) {
  if (!s_present.state.layer.pixels) return false;
  *pixels = s_present.state.layer.pixels;
  *x = s_present.state.layer.x;
  *y = s_present.state.layer.y;
  *width = s_present.state.layer.w;
  *height = s_present.state.layer.h;
  return true;
}

void PresentSetOverlay(const uint32_t *pixels, int width, int height) {
  // A null picture or a zero or negative size stores null pixels, so the query returns false; the
  // sizes are still stored.
  bool ok = pixels && width > 0 && height > 0;
  s_present.state.overlay = {ok ? pixels : nullptr, width, height};
}

void PresentSetLayer(const uint32_t *pixels, int x, int y, int width, int height) {
  bool ok = pixels && width > 0 && height > 0;
  s_present.state.layer = {ok ? pixels : nullptr, x, y, width, height};
}

// [SECTION] Runtime adapters

extern "C" void RtlDrawPpuFrame(uint32_t *target, int target_pitch) {
  // Draws the current frame for the runtime at the caller's pitch; a null target does nothing.
  if (!target) return;
  draw_picture(target, target_pitch, g_snes_width, g_snes_height, g_present_alpha);
}

// Only the title's draw hook makes thumbnails, at pitch w*4 and full alpha. `capacity` is counted
// in pixels, e.g. 256x224 needs at least 57344.
bool ComposeStateThumbnail(uint32_t *target, int capacity, int *width, int *height) {
  if (!g_game || !g_game->draw_frame || !target) return false;
  int w = g_snes_width, h = g_snes_height;
  if (capacity < w * h) return false;
  if (!g_game->draw_frame(target, w * 4, g_my_pixels, w, h, 1.0)) return false;
  *width = w;
  *height = h;
  return true;
}

void RunaheadCapture(void *frame_counter, int capture) {
  // The value after the frame counter is passed to the title's begin and end hooks; a null counter
  // gives 0. With `capture` 0 the frame is only drawn.
  uint32_t n = frame_counter ? *static_cast<uint32_t *>(frame_counter) + 1 : 0;
  if (!capture) {
    if (g_rtl_game_info && g_rtl_game_info->draw_ppu_frame) g_rtl_game_info->draw_ppu_frame();
    return;
  }
  PreparePpuFrame();
  if (g_game && g_game->begin_frame) g_game->begin_frame(n);
  if (g_rtl_game_info && g_rtl_game_info->draw_ppu_frame) g_rtl_game_info->draw_ppu_frame();
  if (g_game && g_game->end_frame) g_game->end_frame(g_my_pixels, n);
}

void NoteStateFrame(void) {
  if (g_snes && g_snes->ppu) {
    // Without widescreen the menu and rewind see 256 columns, matching the 1024-byte line pitch.
    int w = g_game && g_game->widescreen ? g_snes_width : 256;
    snes_savestate_menu_note_frame(g_my_pixels, w, g_snes_height);
    snes_rewind_note_framebuffer(g_my_pixels, w, g_snes_height);
  }
  snes_rewind_note_frame();
}

// [SECTION] Window and display

void ChangeWindowScale(int step) {
  // Scale changes apply only to a normal window that is not fullscreen, minimized or maximized.
  if (!g_window) return;
  SDL_WindowFlags f = SDL_GetWindowFlags(g_window);
  if (f & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
  int bw = game_host_window_base_width(g_game, g_snes_width);
  int bh = game_host_window_base_height(g_game);
  SDL_DisplayID display = SDL_GetDisplayForWindow(g_window);
  SDL_Rect usable = {};
  bool known = display && SDL_GetDisplayUsableBounds(display, &usable);
  // Border sizes assumed when they cannot be read: 31 on top and 1 on the other sides.
  int top = 31, left = 1, bottom = 1, right = 1;
  int max_scale = 10;
  if (known) {
    if (!SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right)) {
      top = 31;
      left = right = bottom = 1;
    }
    // The quarter-base slack lets a scale through when it almost fits. For example, usable width
    // 1000, base 256 and side borders 2 give (1000+64-2)/256 = 4, where no slack would give 3.
    int a = (usable.w + bw / 4 - left - right) / bw;
    int b = (usable.h + bh / 4 - top - bottom) / bh;
    max_scale = a < b ? a : b;
  }
  int scale = g_current_window_scale + step;
  if (scale > max_scale) scale = max_scale;
  if (scale < 1) scale = 1;
  g_current_window_scale = scale;
  int w = bw * scale, h = bh * scale;
  SDL_SetWindowSize(g_window, w, h);
  if (known) {
    float mx = 0, my = 0;
    SDL_GetGlobalMouseState(&mx, &my);
    // The window is centred on the mouse and clamped into the usable area inside its borders; the
    // lower clamps come last, so they win when the window is larger than the area.
    int x = (int)mx - w / 2, y = (int)my - h / 2;
    int max_x = usable.x + usable.w - w - left - right, max_y = usable.y + usable.h - h - top - bottom;
    if (x > max_x) x = max_x;
    if (y > max_y) y = max_y;
    if (x < usable.x + left) x = usable.x + left;
    if (y < usable.y + top) y = usable.y + top;
    SDL_SetWindowPosition(g_window, x, y);
  } else {
    SDL_SetWindowPosition(g_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
}

double DisplayRefresh(void) {
  // 60 Hz is assumed when there is no window, display mode or refresh rate.
  if (!g_window) return 60.0;
  SDL_DisplayID d = SDL_GetDisplayForWindow(g_window);
  const SDL_DisplayMode *mode = d ? SDL_GetCurrentDisplayMode(d) : nullptr;
  if (!mode || mode->refresh_rate <= 0) return 60.0;
  return mode->refresh_rate;
}

SDL_HitTestResult HitTestCallback(SDL_Window *window, const SDL_Point *pt, void *data) {
  (void)data;
  // Fullscreen has no hit areas; Ctrl held makes the whole window draggable.
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) return SDL_HITTEST_NORMAL;
  if (SDL_GetModState() & SDL_KMOD_CTRL) return SDL_HITTEST_DRAGGABLE;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  // A 20-pixel band on each edge resizes, e.g. in a 512x448 window the point (5, 300) resizes from
  // the left.
  const int b = 20;
  if (pt->y < b)
    return pt->x < b ? SDL_HITTEST_RESIZE_TOPLEFT : pt->x < w - b ? SDL_HITTEST_RESIZE_TOP : SDL_HITTEST_RESIZE_TOPRIGHT;
  if (pt->y >= h - b)
    return pt->x < b       ? SDL_HITTEST_RESIZE_BOTTOMLEFT
           : pt->x < w - b ? SDL_HITTEST_RESIZE_BOTTOM
                           : SDL_HITTEST_RESIZE_BOTTOMRIGHT;
  if (pt->x < b) return SDL_HITTEST_RESIZE_LEFT;
  if (pt->x >= w - b) return SDL_HITTEST_RESIZE_RIGHT;
  return SDL_HITTEST_NORMAL;
}

int VSyncInterval(void) {
  // 0 when the title sets its own presentation rate or the frame delay is disabled. Otherwise
  // vsync setting 2 maps to -1, and unknown values map to 1.
  if ((g_game && g_game->presentation_hz && g_game->presentation_hz(0.0) > 0) || g_config.disable_frame_delay)
    return 0;
  switch (g_config.vsync) {
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    default: return 1;
  }
}

// The blender is created on first need, and a failed creation turns the setting off. Each call
// resets the blender and clears its frame mark.
void FrameBlendConfigure(void) {
  if (g_config.frame_blend && !g_blend) {
    g_blend = recomp_frame_blend_create();
    if (!g_blend) {
      printf("[video] frame blending unavailable (out of memory)\n");
      g_config.frame_blend = 0;
    }
  }
  if (g_blend) recomp_frame_blend_reset(g_blend);
  g_blend_frame = 0;
  if (g_config.frame_blend) host_report_breadcrumb("frame blending on ([Graphics] FrameBlend)");
}

// [SECTION] Renderer choice and list

void PresentResetForTests(void) {
  // Closes any open present log before clearing the switches, the overlay, the layer and both
  // counters.
  if (s_present.sw.present_log) fclose(s_present.sw.present_log);
  s_present.sw = {};
  s_present.state.overlay = {};
  s_present.state.layer = {};
  g_present_frame = 0;
  s_present.state.count = 0;
}
