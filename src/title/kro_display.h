// The title's display geometry: how wide the picture frame is when
// widescreen is on, where the picture sits in the window's output, and the
// window size at scale 1. Pure arithmetic over its arguments, the pixel
// aspect table and the "CORVANE_WS_EXTRA" override; the few host settings it
// needs (the Widescreen flag, whether this frame has extra columns, the
// display aspect and ignore-aspect choice) come through a table the program
// installs, because the title layer sits below the host. Main thread only.
#pragma once
#include <cstdint>

#include "title/game_host.h"

struct KroDisplayServices {
  // The configuration's Widescreen byte as stored. Default: 0.
  int (*widescreen_flag)(void);
  // Stores the Widescreen flag and rewrites the configuration file.
  // Default: nothing.
  void (*set_widescreen)(int on);
  // True when the picture prepared for this frame has extra columns.
  // Default: false.
  bool (*widescreen_active)(void);
  // The configuration's DisplayAspect byte and IgnoreAspectRatio flag.
  // Defaults: 0.
  int (*display_aspect)(void);
  int (*ignore_aspect)(void);
  // Extra columns per side of the frame being prepared. Default: 0.
  int (*ws_extra)(void);
};

// A null table or null field restores that field's default.
void KroDisplay_InstallServices(const KroDisplayServices *services);

void KroDisplay_SetWidescreenEnabled(bool on);
bool KroDisplay_IsWidescreenEnabled(void);
bool KroDisplay_IsWidescreenActive(void);
int KroDisplay_WsExtra(void);
// The configuration's DisplayAspect, 3 or more taken as 0.
int KroDisplay_ConfigAspect(void);

// Pixel aspect of DisplayAspect 0 (4:3) 7/6, 1 (8:7) 1/1, 2 (1:1) 7/8; any
// other value counts as 0.
void KroDisplay_PixelAspect(int display_aspect, int *numerator, int *denominator);

// Aspect choice 0 = the output's own, 1 = 16:9, 2 = 21:9, 3 = 32:9. Returns
// an even width 256..800. Honours the "CORVANE_WS_EXTRA" override.
int KroDisplay_ComputeFrameWidth(int aspect_choice, int output_w, int output_h, int display_aspect);
// The same with the override given (below 0: none; columns per side).
int KroDisplay_FrameWidthWithOverride(int32_t ws_extra_override, int aspect_choice, int output_w, int output_h,
                                      int display_aspect);

// Fills `rect` (ignored when null) with the picture's place in the output.
void KroDisplay_ComputeViewport(int frame_w, int frame_h, int output_w, int output_h, int display_aspect,
                                bool ignore_aspect, bool integer_scale, HostViewportRect *rect);

int32_t KroDisplay_GetWindowBaseWidth(int frame_width, int display_aspect);
int32_t KroDisplay_GetWindowBaseHeight(void);

// Descriptor hooks: the configuration's DisplayAspect (3 or more taken as
// 0) and IgnoreAspectRatio, integer scaling off.
int32_t KroWindowWidth(int frame_width);
void KroComputeViewport(int frame_w, int frame_h, int output_w, int output_h, HostViewportRect *rect);
