// [SECTION] State and settings
// [SECTION] Init and destroy
// [SECTION] Drawing
#include "host/renderer.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>

#include "host/config.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/host_present.h"
#include "runtime/snes/rtl_services.h"

// [SECTION] State and settings

RendererFuncs g_renderer_funcs;

namespace {
// A cached streaming texture with the size it was created at; upload_overlay compares w and h with
// each new picture to choose between reusing it and recreating it.
struct OverlayTexture {
  SDL_Texture *texture;
  int w, h;
};
// State shared by BeginDraw and EndDraw. BeginDraw locks the frame texture and records
// locked_pixels, locked_pitch, present_rect and source_rect. EndDraw passes the locked pixels to
// present_hook, unlocks, and draws with the recorded rects. A non-null locked_pixels means the
// texture is still locked.
struct SdlRendererState {
  SDL_Renderer *renderer;
  SDL_Texture *texture;
  int tex_w, tex_h;
  SDL_Rect present_rect;
  SDL_Rect source_rect;
  void *locked_pixels;
  int locked_pitch;
  CorvaneSdlPresentHook present_hook;
  OverlayTexture overlay;
  OverlayTexture layer;
};
// Zero-initialized, so the null checks in Destroy, GetOutputSize and EndDraw hold before Init has
// run.
SdlRendererState s_sdl = {};
}  // namespace

// With output_method 1, SDL's "software" renderer is requested, and Init and Reconfigure skip
// apply_vsync.
static bool sdl_software(void) { return g_config.output_method == 1; }

static SDL_ScaleMode scale_mode(void) {
  return g_config.linear_filtering ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST;
}

// Example: with the default 7/6, a 256-pixel-wide frame shows about 298.7 pixels wide;
// display_aspect 1 keeps square pixels.
void SnesDisplayAspect_GetPixelAspect(int display_aspect, int *numerator, int *denominator) {
  switch (display_aspect) {
    case 1: *numerator = 1; *denominator = 1; break;
    case 2: *numerator = 7; *denominator = 8; break;
    default: *numerator = 7; *denominator = 6; break;
  }
}

// The value for SDL_SetRenderVSync. It is 0 when the game reports a positive presentation rate or
// frame delay is disabled. Otherwise config 0 gives 0, config 2 gives -1, and any other value
// gives 1.
int SdlRenderer_VsyncValue(void) {
  if (g_game && g_game->presentation_hz && g_game->presentation_hz(0.0) > 0) return 0;
  if (g_config.disable_frame_delay) return 0;
  switch (g_config.vsync) {
    case 0: return 0;
    case 2: return -1;
    default: return 1;
  }
}

static void apply_vsync(void) {
  int v = SdlRenderer_VsyncValue();
  // Only a refused -1 falls back to 1; a refusal of 0 or 1 is left as it is.
  if (!SDL_SetRenderVSync(s_sdl.renderer, v) && v == -1) SDL_SetRenderVSync(s_sdl.renderer, 1);
}

extern "C" void corvane_sdl_set_present_hook(CorvaneSdlPresentHook hook) { s_sdl.present_hook = hook; }

// The SDL backend is recognised as active by comparing its Init pointer with the one in
// kSdlRendererFuncs.
extern "C" SDL_Renderer *corvane_sdl_active_renderer(void) {
  return g_renderer_funcs.Init == kSdlRendererFuncs.Init ? s_sdl.renderer : nullptr;
}

// [SECTION] Init and destroy

static SDL_Texture *make_texture(int w, int h) {
  // Streaming access lets each frame be written through SDL_LockTexture; with no blending, the
  // frame replaces whatever is under it.
  SDL_Texture *t = SDL_CreateTexture(s_sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, scale_mode());
  }
  return t;
}

static bool SdlRenderer_Init(SDL_Window *window) {
  if (g_config.shader && !s_sdl.present_hook)
    fprintf(stderr, "Warning: Shaders are supported only with the OpenGL backend\n");
  s_sdl.renderer = SDL_CreateRenderer(window, sdl_software() ? "software" : nullptr);
  if (!s_sdl.renderer) {
    printf("Failed to create renderer: %s\n", SDL_GetError());
    return false;
  }
  if (!sdl_software()) apply_vsync();
  const char *profile = HostGetenv("HOST_PROFILE");
  const char *timing = HostGetenv("FRAME_TIMING");
  // The diagnostic line appears only when either variable is non-empty; vsync -2 marks a failed
  // query.
  if ((profile && *profile) || (timing && *timing)) {
    const char *name = SDL_GetRendererName(s_sdl.renderer);
    int vsync = 0;
    if (!SDL_GetRenderVSync(s_sdl.renderer, &vsync)) vsync = -2;
    printf("Renderer: %s (vsync=%d display_hz=%.3f simulation_hz=%.6f)\n", name ? name : "(unknown)", vsync,
           DisplayRefresh(), g_simulation_hz);
  }
  // The first texture matches the desktop frame size; BeginDraw recreates it whenever the game's
  // frame size differs.
  int w = corvane_desktop_frame_width(), h = corvane_desktop_frame_height();
  s_sdl.texture = make_texture(w, h);
  if (!s_sdl.texture) {
    printf("Failed to create texture: %s\n", SDL_GetError());
    return false;
  }
  s_sdl.tex_w = w;
  s_sdl.tex_h = h;
  return true;
}

// Zeroing the struct sets w and h to 0 as well, so the next upload_overlay always creates a new
// texture.
static void drop_overlay(OverlayTexture *o) {
  if (o->texture) SDL_DestroyTexture(o->texture);
  *o = {};
}

// The textures are destroyed before the renderer that created them. locked_pixels is cleared so a
// later EndDraw cannot try to unlock the freed texture.
static void SdlRenderer_Destroy(void) {
  drop_overlay(&s_sdl.overlay);
  drop_overlay(&s_sdl.layer);
  if (s_sdl.texture) SDL_DestroyTexture(s_sdl.texture);
  s_sdl.texture = nullptr;
  if (s_sdl.renderer) SDL_DestroyRenderer(s_sdl.renderer);
  s_sdl.renderer = nullptr;
  s_sdl.locked_pixels = nullptr;
}

static void SdlRenderer_GetOutputSize(int *width, int *height) {
  int w = 0, h = 0;
  // Reports 0x0 when there is no renderer or the query fails; RendererAspectFit then falls back to
  // a 1x1 rect.
  if (!s_sdl.renderer || !SDL_GetRenderOutputSize(s_sdl.renderer, &w, &h)) w = h = 0;
  *width = w;
  *height = h;
}

static void SdlRenderer_Reconfigure(void) {
  if (!s_sdl.renderer) return;
  if (!sdl_software()) apply_vsync();
  // Overlay textures are not touched here because upload_overlay sets their scale mode on every
  // upload.
  if (s_sdl.texture) SDL_SetTextureScaleMode(s_sdl.texture, scale_mode());
}

// [SECTION] Drawing

void RendererAspectFit(int w, int h, int out_w, int out_h, int rect[4]) {
  // The fallback is the whole output, at least 1x1, kept when any size is non-positive or the
  // aspect ratio is ignored.
  rect[0] = rect[1] = 0;
  rect[2] = out_w > 1 ? out_w : 1;
  rect[3] = out_h > 1 ? out_h : 1;
  if (w > 0 && h > 0 && out_w > 0 && out_h > 0 && !g_config.ignore_aspect_ratio) {
    int num, den;
    // Values from 3 up are treated as 0, the 7:6 default.
    SnesDisplayAspect_GetPixelAspect(g_config.display_aspect >= 3 ? 0 : g_config.display_aspect, &num, &den);
    double m = (double)w * num / den;
    // m is the frame width after pixel aspect, and r is the largest scale that fits both axes.
    // Example: 256x224 into 1920x1080 at 7:6 gives m=298.67 and r=min(6.43, 4.82)=4.82, so the
    // picture is 1440x1080 at x=240.
    double r = std::fmin(out_w / m, (double)out_h / h);
    int pw = (int)(m * r + 0.5), ph = (int)(h * r + 0.5);
    // A shortfall of at most ceil(out/src) output pixels, one source pixel's worth, is absorbed by
    // stretching to the full output. Example: height 224 into 1080 gives slack 5, so a 1077-pixel
    // picture becomes 1080 with no thin bar.
    int slack_w = (out_w + w - 1) / w, slack_h = (out_h + h - 1) / h;
    if (out_w - pw >= 1 && out_w - pw <= slack_w) pw = out_w;
    if (out_h - ph >= 1 && out_h - ph <= slack_h) ph = out_h;
    rect[0] = (out_w - pw) / 2;
    rect[1] = (out_h - ph) / 2;
    rect[2] = pw;
    rect[3] = ph;
  }
}

// The game's compute_viewport, when present, starts from the aspect fit and may replace any of the
// four values.
void SdlRenderer_FitRect(int w, int h, int out_w, int out_h, int rect[4]) {
  RendererAspectFit(w, h, out_w, out_h, rect);
  if (g_game && g_game->compute_viewport) {
    HostViewportRect r = {rect[0], rect[1], rect[2], rect[3]};
    g_game->compute_viewport(w, h, out_w, out_h, &r);
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.w;
    rect[3] = r.h;
  }
}

// Returns the locked pixels for a w x h frame, or null with *pixels null when there is no renderer
// or locking fails; *pitch is set only on success. A size change recreates the texture, and a
// failed creation ends the program through Die. The rects stored here are used by EndDraw and
// DarkenForPause.
static uint32_t *SdlRenderer_BeginDraw(int w, int h, uint32_t **pixels, int *pitch) {
  *pixels = nullptr;
  if (!s_sdl.renderer) return nullptr;
  if (!s_sdl.texture || s_sdl.tex_w != w || s_sdl.tex_h != h) {
    if (s_sdl.texture) SDL_DestroyTexture(s_sdl.texture);
    s_sdl.texture = make_texture(w, h);
    if (!s_sdl.texture) Die("SDL texture allocation failed");
    s_sdl.tex_w = w;
    s_sdl.tex_h = h;
  }
  SDL_SetTextureBlendMode(s_sdl.texture, SDL_BLENDMODE_NONE);
  int out_w = 0, out_h = 0;
  SdlRenderer_GetOutputSize(&out_w, &out_h);
  int rect[4];
  SdlRenderer_FitRect(w, h, out_w, out_h, rect);
  s_sdl.present_rect = {rect[0], rect[1], rect[2], rect[3]};
  s_sdl.source_rect = {0, 0, w, h};
  void *p = nullptr;
  int lp = 0;
  // Only the w x h source rect is locked, so pitch and pixels refer to that area.
  if (!SDL_LockTexture(s_sdl.texture, &s_sdl.source_rect, &p, &lp)) {
    printf("Failed to lock texture: %s\n", SDL_GetError());
    return nullptr;
  }
  s_sdl.locked_pixels = p;
  s_sdl.locked_pitch = lp;
  *pixels = static_cast<uint32_t *>(p);
  *pitch = lp;
  return static_cast<uint32_t *>(p);
}

// Reuses the cached texture when the size matches; false when none can be made.
static bool upload_overlay(OverlayTexture *o, const uint32_t *pixels, int w, int h, SDL_ScaleMode mode) {
  // On a size change the old texture is dropped first, so a failed create leaves the entry zeroed
  // and the next call tries again. Uploads use a pitch of w*4 for tightly packed ARGB rows, and
  // blending lets the picture's alpha show what is below.
  if (!o->texture || o->w != w || o->h != h) {
    drop_overlay(o);
    o->texture = SDL_CreateTexture(s_sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!o->texture) return false;
    o->w = w;
    o->h = h;
  }
  SDL_SetTextureBlendMode(o->texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(o->texture, mode);
  SDL_UpdateTexture(o->texture, nullptr, pixels, w * 4);
  return true;
}

static void SdlRenderer_EndDraw(void) {
  if (!s_sdl.renderer) return;
  SDL_Texture *hooked = nullptr;
  // The hook sees the pixels while the texture is still locked. When it returns true and gives a
  // texture, that texture is drawn instead of the frame texture.
  if (s_sdl.present_hook && s_sdl.locked_pixels) {
    SDL_Texture *out = nullptr;
    if (s_sdl.present_hook(s_sdl.renderer, s_sdl.locked_pixels, s_sdl.locked_pitch, s_sdl.tex_w, s_sdl.tex_h,
                           s_sdl.present_rect.w, s_sdl.present_rect.h, &out))
      hooked = out;
  }
  // locked_pixels is cleared together with the unlock, so a second EndDraw cannot unlock twice.
  if (s_sdl.locked_pixels) {
    s_sdl.locked_pixels = nullptr;
    SDL_UnlockTexture(s_sdl.texture);
  }
  SDL_RenderClear(s_sdl.renderer);
  SDL_FRect dst = {(float)s_sdl.present_rect.x, (float)s_sdl.present_rect.y, (float)s_sdl.present_rect.w,
                   (float)s_sdl.present_rect.h};
  if (hooked) {
    SDL_RenderTexture(s_sdl.renderer, hooked, nullptr, &dst);
  } else if (s_sdl.texture) {
    SDL_FRect src = {0, 0, (float)s_sdl.source_rect.w, (float)s_sdl.source_rect.h};
    SDL_RenderTexture(s_sdl.renderer, s_sdl.texture, &src, &dst);
  }
  const uint32_t *px;
  int ow, oh, ox, oy;
  // The overlay uses the picture's rect and the user's filtering, so it scales with the frame. The
  // layer is placed at its own output coordinates with nearest scaling.
  if (corvane_present_overlay(&px, &ow, &oh) && upload_overlay(&s_sdl.overlay, px, ow, oh, scale_mode()))
    SDL_RenderTexture(s_sdl.renderer, s_sdl.overlay.texture, nullptr, &dst);
  if (corvane_present_layer(&px, &ox, &oy, &ow, &oh) &&
      upload_overlay(&s_sdl.layer, px, ow, oh, SDL_SCALEMODE_NEAREST)) {
    SDL_FRect at = {(float)ox, (float)oy, (float)ow, (float)oh};
    SDL_RenderTexture(s_sdl.renderer, s_sdl.layer.texture, nullptr, &at);
  }
  SDL_RenderPresent(s_sdl.renderer);
}

// Does nothing unless the SDL backend is active. It always redraws from the frame texture, never
// from a hook's output, then dims the whole output with black at alpha 159 of 255.
void SdlRenderer_DarkenForPause(void) {
  SDL_Renderer *r = corvane_sdl_active_renderer();
  if (!r) return;
  // Draw the last picture again, then the veil over it: the back buffer's
  // contents after a present are undefined.
  SDL_RenderClear(r);
  if (s_sdl.texture) {
    SDL_FRect dst = {(float)s_sdl.present_rect.x, (float)s_sdl.present_rect.y, (float)s_sdl.present_rect.w,
                     (float)s_sdl.present_rect.h};
    SDL_FRect src = {0, 0, (float)s_sdl.source_rect.w, (float)s_sdl.source_rect.h};
    SDL_RenderTexture(r, s_sdl.texture, &src, &dst);
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 159);
  SDL_RenderFillRect(r, nullptr);
  // Restores opaque black with no blending, so later SDL_RenderClear calls clear to black again.
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderPresent(r);
}

// The order must follow RendererFuncs' members; corvane_sdl_active_renderer relies on the Init
// entry.
const RendererFuncs kSdlRendererFuncs = {SdlRenderer_Init,      SdlRenderer_Destroy, SdlRenderer_GetOutputSize,
                                         SdlRenderer_BeginDraw, SdlRenderer_EndDraw, SdlRenderer_Reconfigure};
