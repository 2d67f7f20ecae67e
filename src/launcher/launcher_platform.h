// The launcher's own window: SDL for itself, one resizable OpenGL 3.3 core
// window fitted to the display, and the sizes and scale factors the screens
// need for layout, mouse mapping and the GL viewport.
#pragma once
#include <SDL3/SDL.h>

struct LauncherPlatform {
  SDL_Window *window;
  SDL_GLContext gl_context;
  int logical_width, logical_height;  // layout units
  int pixel_width, pixel_height;      // drawable size
  float display_scale;                // never 0 or negative
  float window_ratio;                 // window units per logical unit
  bool quit_requested;
};

// Non-zero: SDL is shut down when the window closes (and when opening fails
// after SDL came up). Starts on; the in-game launcher turns it off.
void launcher_platform_set_quit_sdl(int quit);
bool launcher_platform_open(LauncherPlatform *p, const char *title, int width, int height);
void launcher_platform_refresh_metrics(LauncherPlatform *p);
void launcher_platform_set_icon(LauncherPlatform *p, const char *path);
void launcher_platform_present(LauncherPlatform *p);
void launcher_platform_close(LauncherPlatform *p);

// The initial size fit for a wanted size and usable bounds (used unchanged
// when a usable dimension is below 65).
void launcher_platform_fit_initial(int want_w, int want_h, int usable_w, int usable_h, int *out_w, int *out_h);

// The final placement for a wanted logical size at window ratio `ratio`
// inside usable bounds with the window's borders (top, left, bottom, right):
// the size and position to set, and whether to maximise afterwards.
struct LauncherPlacement {
  int x, y, width, height;
  bool maximise;
};
LauncherPlacement launcher_platform_fit_final(int want_w, int want_h, float ratio, SDL_Rect usable, int top, int left,
                                              int bottom, int right);
// The metrics for a window of w x h points and pw x ph pixels at display
// scale `scale`, with the forced scale text (may be null).
void launcher_platform_compute_metrics(LauncherPlatform *p, int w, int h, int pw, int ph, float scale,
                                       const char *forced_scale);

// What the last open did: the size the window was created at and the final
// placement (placed false when there was none). For tests.
struct LauncherOpenTrace {
  int create_width, create_height;
  bool created_hidden;
  bool placed;
  LauncherPlacement placement;
};
LauncherOpenTrace launcher_platform_last_open(void);
