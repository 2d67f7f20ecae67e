/*
 * Opens the launcher's SDL window with an OpenGL 3.3 core context, fits it to the display in two
 * passes, and keeps layout metrics on a caller-owned LauncherPlatform. launcher_platform_open
 * first picks a creation size with launcher_platform_fit_initial from the usable bounds or the
 * forced-bounds switch. It then creates the window and context, refreshes metrics, and, now
 * knowing the window ratio and border sizes, applies launcher_platform_fit_final for the final
 * size and position. The file-scope s_platform holds whether SDL is shut down on close or failure,
 * and a trace of the last open for tests. Close destroys the context before the window.
 */
#include "launcher/launcher_platform.h"

#define SDL_MAIN_HANDLED
#include <SDL3/SDL_main.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_image.h"
#include "launcher/launcher_services.h"
#include "platform/platform_window.h"
#include "platform/switches.h"

namespace {
// Shared by open, close and the trace getter; quit_sdl starts true so a standalone launcher shuts
// SDL down, and the trace is overwritten by each open.
struct {
  bool quit_sdl = true;
  LauncherOpenTrace trace;
} s_platform;

// VYX_FORCE_USABLE_BOUNDS as "WxH" with both above 0.
bool ForcedUsableBounds(int *w, int *h) {
  // The text must be two integers joined by 'x': "1280x720" gives 1280 and 720, while "1280",
  // "0x720" or "-5x5" are refused and leave *w and *h untouched.
  const char *v = switch_get(Switch::VYX_FORCE_USABLE_BOUNDS);
  int a = 0, b = 0;
  if (!v || !*v || sscanf(v, "%dx%d", &a, &b) != 2 || a <= 0 || b <= 0)
    return false;
  *w = a;
  *h = b;
  return true;
}

// Runs on every exit path after SDL_Init succeeded, so with quit_sdl off an embedding host keeps
// its SDL running.
void QuitSdlIfOwned(void) {
  if (s_platform.quit_sdl)
    SDL_Quit();
}

}  // namespace

LauncherOpenTrace launcher_platform_last_open(void) { return s_platform.trace; }

void launcher_platform_set_quit_sdl(int quit) { s_platform.quit_sdl = quit != 0; }

// Keeps a 64-unit margin and only shrinks, by one factor for both sides, then raises to 820x600
// where the display has room for that plus the margin, then clamps to the room. Example: want
// 2000x1000, usable 1064x1064 gives avail 1000x1000, fw 0.5, fh 1.0, f 0.5, so 1000x500; the
// height floor lifts it to 1000x600.
void launcher_platform_fit_initial(int want_w, int want_h, int usable_w, int usable_h, int *out_w, int *out_h) {
  *out_w = want_w;
  *out_h = want_h;
  // Zero bounds, which is what open passes when no display size is known, land here too, so the
  // wanted size is used unchanged.
  if (usable_w < 65 || usable_h < 65)
    return;
  int avail_w = usable_w - 64, avail_h = usable_h - 64;
  if (want_w <= avail_w && want_h <= avail_h)
    return;
  float fw = (float)avail_w / (float)want_w, fh = (float)avail_h / (float)want_h;
  float f = fw < fh ? fw : fh;
  // Written as a negated test so a NaN factor also keeps the wanted size.
  if (!(f > 0.0f && f < 1.0f))
    return;
  int w = (int)((float)want_w * f), h = (int)((float)want_h * f);
  if (w < 820 && usable_w >= 884)
    w = 820;
  if (h < 600 && usable_h >= 664)
    h = 600;
  // The clamp comes after the floors, so the result never exceeds the room even when a floor
  // applied.
  if (w > avail_w)
    w = avail_w;
  if (h > avail_h)
    h = avail_h;
  *out_w = w > 0 ? w : want_w;
  *out_h = h > 0 ? h : want_h;
}

// Zeroes *p first, so on any failure window and gl_context are null; a window already held in *p
// is not closed. SDL_SetMainReady is needed because SDL_MAIN_HANDLED skips SDL's own main.
bool launcher_platform_open(LauncherPlatform *p, const char *title, int width, int height) {
  if (!p)
    return false;
  memset(p, 0, sizeof(*p));
  launcher_boot_timing_mark("plx:platform_open:begin");
  SDL_SetMainReady();
  // Set before SDL_Init so the gamepad subsystem sees it when it starts.
  SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD | SDL_INIT_SENSOR)) {
    fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  // SDL packs the version as major*1000000 + minor*1000 + micro, so a value of 1002003 prints
  // 1.2.3.
  int version = SDL_GetVersion();
  fprintf(stderr, "[launcher] SDL runtime %d.%d.%d (%s)\n", version / 1000000, version / 1000 % 1000, version % 1000,
          SDL_GetRevision());
  // GL attributes only take effect if set before the window and context are created.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  SDL_WindowFlags flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
  // Only the presence of both counts: a person's run is never hidden.
  if (switch_get(Switch::VYX_SCRIPT) && switch_get(Switch::VYX_TEST_HIDDEN))
    flags |= SDL_WINDOW_HIDDEN;

  // First pass, in window units because no scale is known yet; a non-positive width or height
  // skips both fitting passes.
  int create_w = width, create_h = height;
  if (width > 0 && height > 0) {
    int uw = 0, uh = 0;
    SDL_Rect r;
    SDL_DisplayID primary = 0;
    // The forced bounds win, and the empty branch keeps what ForcedUsableBounds wrote; with
    // neither source uw and uh stay 0.
    if (ForcedUsableBounds(&uw, &uh)) {
    } else if ((primary = SDL_GetPrimaryDisplay()) != 0 && SDL_GetDisplayUsableBounds(primary, &r)) {
      uw = r.w;
      uh = r.h;
    }
    launcher_platform_fit_initial(width, height, uw, uh, &create_w, &create_h);
  }

  // placed stays false unless the second pass runs with usable bounds.
  s_platform.trace = LauncherOpenTrace{create_w, create_h, (flags & SDL_WINDOW_HIDDEN) != 0, false, {}};
  p->window = SDL_CreateWindow(title ? title : "Launcher", create_w, create_h, flags);
  if (!p->window) {
    fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
    QuitSdlIfOwned();
    return false;
  }
  platform_window_set_title(p->window, title ? title : "Launcher");
  // On failure the window is destroyed too, so no half-open platform is returned.
  p->gl_context = SDL_GL_CreateContext(p->window);
  if (!p->gl_context) {
    fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
    SDL_DestroyWindow(p->window);
    p->window = nullptr;
    QuitSdlIfOwned();
    return false;
  }
  SDL_GL_MakeCurrent(p->window, p->gl_context);
  SDL_GL_SetSwapInterval(1);
  // Metrics must be read here: window_ratio, needed by the second pass, comes from them.
  launcher_platform_refresh_metrics(p);

  // Second pass: the wanted size is logical, so it is scaled by the window ratio; at ratio 2 a
  // width of 1280 becomes 2560 window units.
  if (width > 0 && height > 0) {
    float r = p->window_ratio > 0.0f ? p->window_ratio : 1.0f;
    int tw = (int)((float)width * r), th = (int)((float)height * r);
    SDL_Rect usable = {0, 0, 0, 0};
    bool have = ForcedUsableBounds(&usable.w, &usable.h);
    if (!have) {
      SDL_DisplayID d = SDL_GetDisplayForWindow(p->window);
      have = d && SDL_GetDisplayUsableBounds(d, &usable) && usable.w > 0 && usable.h > 0;
    }
    // Without usable bounds the window is only resized and centred when the ratio differs from 1,
    // since at ratio 1 the creation size already matches.
    if (!have) {
      if (r != 1.0f) {
        SDL_SetWindowSize(p->window, tw, th);
        SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        launcher_platform_refresh_metrics(p);
      }
    } else {
      int top = 0, left = 0, bottom = 0, right = 0;
      SDL_GetWindowBordersSize(p->window, &top, &left, &bottom, &right);
      // Border sizes are only known once the window exists, which is why placement waits until
      // now.
      LauncherPlacement place = launcher_platform_fit_final(width, height, r, usable, top, left, bottom, right);
      SDL_SetWindowSize(p->window, place.width, place.height);
      SDL_SetWindowPosition(p->window, place.x, place.y);
      // Maximising after setting size and position leaves that rectangle as the one a restore
      // returns to.
      if (place.maximise)
        SDL_MaximizeWindow(p->window);
      s_platform.trace.placed = true;
      s_platform.trace.placement = place;
      launcher_platform_refresh_metrics(p);
    }
  }
  launcher_boot_timing_mark("plx:platform_open:window+gl_ready");
  return true;
}

// The margin is 16 logical units (m = 16*r), and room is usable minus both margins and the
// borders. Example at r 1: want 1280x800, usable {0,0,1920,1040}, top border 30, others 0: room
// 1888x978 fits, spare 320 and 105, so x 320 and y 135.
LauncherPlacement launcher_platform_fit_final(int want_w, int want_h, float ratio, SDL_Rect usable, int top, int left,
                                              int bottom, int right) {
  float r = ratio > 0.0f ? ratio : 1.0f;
  int tw = (int)((float)want_w * r), th = (int)((float)want_h * r);
  int m = (int)(16.0f * r);
  int room_w = usable.w - 2 * m - (left + right), room_h = usable.h - 2 * m - (top + bottom);
  LauncherPlacement out = {0, 0, tw, th, false};
  // A non-positive room keeps the wanted size and no maximise.
  if (room_w > 0 && room_h > 0 && (tw > room_w || th > room_h)) {
    // Too big for the room: clip to it, place, then let the system maximise.
    out.width = tw < room_w ? tw : room_w;
    out.height = th < room_h ? th : room_h;
    out.maximise = true;
  }
  // A negative spare is clamped to 0, so an oversized window starts at the usable corner offset by
  // the left and top borders.
  int spare_w = (usable.w - (out.width + left + right)) / 2;
  int spare_h = (usable.h - (out.height + top + bottom)) / 2;
  out.x = usable.x + left + (spare_w > 0 ? spare_w : 0);
  out.y = usable.y + top + (spare_h > 0 ? spare_h : 0);
  return out;
}

// A scale that is not positive becomes 1. The forced text is accepted only in (1, 4]: "1.5" is
// used, while "1", "5" or text strtof reads as 0 are ignored.
void launcher_platform_compute_metrics(LauncherPlatform *p, int w, int h, int pw, int ph, float s,
                                       const char *forced) {
  p->pixel_width = pw;
  p->pixel_height = ph;
  if (!(s > 0.0f))
    s = 1.0f;
  if (forced && *forced) {
    float v = strtof(forced, nullptr);
    if (v > 1.0f && v <= 4.0f)
      s = v;
  }
  p->logical_width = w;
  p->logical_height = h;
  p->display_scale = s;
  p->window_ratio = 1.0f;
  // Without a separate high-density backing the layout units are derived
  // from the pixels, so the screens still draw at the display's scale.
  if (s > 1.0f && w > 0 && pw == w) {
    p->logical_width = (int)((float)w / s);
    p->logical_height = (int)((float)ph / s);
  }
  // window_ratio stays 1 when the logical width is 0.
  if (p->logical_width > 0)
    p->window_ratio = (float)w / (float)p->logical_width;
}

void launcher_platform_refresh_metrics(LauncherPlatform *p) {
  if (!p || !p->window)
    return;
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(p->window, &w, &h);
  SDL_GetWindowSizeInPixels(p->window, &pw, &ph);
  launcher_platform_compute_metrics(p, w, h, pw, ph, SDL_GetWindowDisplayScale(p->window),
                                    switch_get(Switch::VYX_FORCE_SCALE));
}

void launcher_platform_present(LauncherPlatform *p) {
  if (p && p->window)
    SDL_GL_SwapWindow(p->window);
}

// Pointers are nulled so a repeated close skips the destroys.
void launcher_platform_close(LauncherPlatform *p) {
  if (!p)
    return;
  if (p->gl_context) {
    SDL_GL_DestroyContext(p->gl_context);
    p->gl_context = nullptr;
  }
  if (p->window) {
    SDL_DestroyWindow(p->window);
    p->window = nullptr;
  }
  QuitSdlIfOwned();
}

// Fails quietly on a missing window, path or unreadable image. ABGR8888 with pitch w*4 reads the
// loader's bytes as R, G, B, A on little-endian hosts. The surface borrows the pixel buffer, so it
// is destroyed before the pixels are freed.
void launcher_platform_set_icon(LauncherPlatform *p, const char *path) {
  if (!p || !p->window || !path || !*path)
    return;
  int w = 0, h = 0;
  unsigned char *pixels = launcher_image_load_rgba(path, &w, &h);
  if (!pixels)
    return;
  SDL_Surface *s = SDL_CreateSurfaceFrom(w, h, SDL_PIXELFORMAT_ABGR8888, pixels, w * 4);
  if (s) {
    SDL_SetWindowIcon(p->window, s);
    SDL_DestroySurface(s);
  }
  launcher_image_free(pixels);
}
