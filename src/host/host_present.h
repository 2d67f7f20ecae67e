// How a simulated frame becomes a picture in the window: the frame size and
// picture binding before the picture processor draws, the composition of what
// is presented (title presenter or widescreen copy, frame blending,
// recording, on-screen display, diagnostic dumps) and its hand-over to the
// active renderer; around them the window's size rules, the renderer choice
// and list, the display rate, the loop's stage profile and the adapters the
// runtime calls back. Main thread only.
#pragma once
#include <cstdint>

#include <SDL3/SDL_video.h>

#include "host/renderer.h"

struct RecompFrameBlend;

enum {
  kHostPictureWidth = 800,
  kHostPictureHeight = 240,
  kHostStageBytes = 983040,  // 1024 x 240 pixels
  kFrameTimingCapacity = 36000,
};

// [SECTION] Host picture state
extern uint32_t g_my_pixels[kHostPictureWidth * kHostPictureHeight];
extern uint32_t g_frozen_frame[kHostStageBytes / 4];
extern int g_frozen_w, g_frozen_h;
extern int g_last_drawable_width, g_last_drawable_height;
extern double g_present_alpha;
extern uint32_t g_present_frame;     // frames simulated so far
extern RecompFrameBlend *g_blend;
extern uint32_t g_blend_frame;
extern bool g_new_ppu;
extern uint32_t g_ppu_render_flags;  // bit 0 new renderer, bit 3 no sprite limits
extern SDL_Window *g_window;
extern SDL_WindowFlags g_win_flags;
extern int g_current_window_scale;
extern uint32_t g_last_inputs;       // input word of the last simulated frame

// [SECTION] Stage profile
enum HostStage {
  kStageGuest,
  kStageRasterCapture,
  kStageSurfaceAcquire,
  kStageCompose,
  kStageUploadPresent,
  kStageStateTrace,
  kStageGameHook,
  kStageEventPump,
  kStageDeadlineWait,
  kStageCount,
};
struct HostStageTiming {
  double total, longest;
  uint32_t count, longest_frame;
};
struct FrameTimingRecord {
  uint32_t frame;
  double present_seconds;
  double guest_periods;
  double stage_seconds[kStageCount];
};
static_assert(sizeof(FrameTimingRecord) == 96, "frame timing records are 96 bytes");
extern HostStageTiming g_timings[kStageCount];
extern const char *const kHostStageNames[kStageCount];
extern bool g_profile;               // profiling active
extern uint32_t g_profile_frame;
extern FrameTimingRecord *g_frame_timings;  // null unless FRAME_TIMING
extern uint32_t g_frame_timing_count;
double ProfileStart(void);
void ProfileEnd(HostStage stage, double start);

// [SECTION] Frames
// Reads the screenshot and presentation-log switches (once, at start-up).
void PresentReadSwitches(void);
void PreparePpuFrame(void);
void DrawPpuFrameWithPerf(void);
extern "C" void RtlDrawPpuFrame(uint32_t *target, int target_pitch);
bool ComposeStateThumbnail(uint32_t *target, int capacity, int *width, int *height);
void RunaheadCapture(void *frame_counter, int capture);
void NoteStateFrame(void);
// The frame size a title's prepare_frame asked for, validated: width 1..800
// for widescreen titles and exactly 256 without (the picture buffer's pitch
// holds no more), height 1..240; anything else falls back to 256 x 224.
void PresentValidateFrameSize(bool widescreen_title, int *width, int *height);

// Pictures the renderers lay over the frame while the title's modal is up.
extern "C" bool corvane_present_overlay(const uint32_t **pixels, int *width, int *height);
extern "C" bool corvane_present_layer(const uint32_t **pixels, int *x, int *y, int *width, int *height);
void PresentSetOverlay(const uint32_t *pixels, int width, int height);
void PresentSetLayer(const uint32_t *pixels, int x, int y, int width, int height);

// [SECTION] Window, display, renderer choice
void ChangeWindowScale(int step);
double DisplayRefresh(void);
SDL_HitTestResult HitTestCallback(SDL_Window *window, const SDL_Point *point, void *data);
int VSyncInterval(void);
void FrameBlendConfigure(void);
// The renderer list and choice (RendererEnumerate, RendererChoice,
// RendererApply) live with the launcher bridge (host/launcher_bridge.h).

// Tests: forgets the switches read, the overlays and the counters.
void PresentResetForTests(void);
