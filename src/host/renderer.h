// The table of six operations through which the desktop host draws every
// picture, so the rest of the host never knows which back end presents, and
// the SDL back end (SDL's 2D renderer, accelerated or software). Pixels are
// 0xAARRGGBB words, rows top to bottom; alpha is ignored.
#pragma once
#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

struct RendererFuncs {
  bool (*Init)(SDL_Window *window);
  void (*Destroy)(void);
  // The drawable size in pixels (0 x 0 when unknown).
  void (*GetOutputSize)(int *width, int *height);
  // A writable picture of the frame's size and its pitch in bytes, or null.
  uint32_t *(*BeginDraw)(int width, int height, uint32_t **pixels, int *pitch);
  // Presents what was written since BeginDraw, with the overlays.
  void (*EndDraw)(void);
  // Applies changed live settings (vsync, filtering).
  void (*Reconfigure)(void);
};

extern const RendererFuncs kSdlRendererFuncs;
// The active back end's table (copied in at start-up).
extern RendererFuncs g_renderer_funcs;

// The present hook: draws the picture itself on the SDL renderer. Returning
// true with a texture makes EndDraw present that texture instead of the
// frame texture; false, or true without a texture, keeps the ordinary path.
typedef bool (*CorvaneSdlPresentHook)(SDL_Renderer *renderer, const void *pixels, int pitch, int frame_w,
                                      int frame_h, int picture_w, int picture_h, SDL_Texture **out_texture);

extern "C" {
void corvane_sdl_set_present_hook(CorvaneSdlPresentHook hook);
// The SDL renderer in use; null with another back end or before Init.
SDL_Renderer *corvane_sdl_active_renderer(void);
}

// The SDL back end's swap-interval rule: 0 when the title paces presentation
// itself or frame delay is off, else by VSync (0 -> 0, 2 -> -1, else 1).
int SdlRenderer_VsyncValue(void);
// The picture's rectangle in an output of out_w x out_h for a frame of
// w x h without any viewport hook: aspect fit by DisplayAspect unless
// IgnoreAspectRatio, near-fits stretched to the edge, centred.
void RendererAspectFit(int w, int h, int out_w, int out_h, int rect[4]);
// The picture's rectangle in an output of out_w x out_h for a frame of
// w x h: aspect fit by DisplayAspect unless IgnoreAspectRatio, near-fits
// stretched to the edge, centred; then the title's viewport hook.
void SdlRenderer_FitRect(int w, int h, int out_w, int out_h, int rect[4]);
// The pixel aspect of the configured display aspect (4:3 -> 7/6, 8:7 -> 1/1,
// 1:1 -> 7/8; other values act as 4:3).
void SnesDisplayAspect_GetPixelAspect(int display_aspect, int *numerator, int *denominator);
// Darkens the last presented picture (black at alpha 159 over the whole
// target) and presents once: the PauseDimmed look. Nothing without an SDL
// renderer.
void SdlRenderer_DarkenForPause(void);
