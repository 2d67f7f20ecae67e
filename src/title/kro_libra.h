// The title's slang preset presenter: loads the outside shader runtime
// ("librashader.so", only from the executable's folder or its "shaders"
// folder), keeps one wanted preset, builds a filter chain for the active
// renderer and runs every presented picture through it: as the OpenGL
// renderer's post hook, or as the SDL renderer's present hook when SDL draws
// with Vulkan. The options menu sets the preset and polls the outcome; every
// step is logged to standard error and "librashader.log" beside the
// executable. Without the library, or on a renderer it cannot serve, the
// picture is presented unshaded. Main thread only.
//
// The renderers belong to the host, a layer above; the host installs the
// few operations the presenter needs (`KroLibra_InstallServices`).
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

// Draws the picture itself; true when it has (the OpenGL renderer's post hook).
typedef bool (*KroGlPostHook)(uint32_t frame_texture, int frame_w, int frame_h, int vp_x, int vp_y, int vp_w,
                              int vp_h, int output_w, int output_h);
// Hands back a texture that holds the shaded picture (the SDL renderer's
// present hook).
typedef bool (*KroSdlPresentHook)(SDL_Renderer *renderer, const void *pixels, int pitch, int frame_w, int frame_h,
                                  int picture_w, int picture_h, SDL_Texture **out_texture);

struct KroLibraServices {
  // Default: nothing.
  void (*set_gl_post_hook)(KroGlPostHook hook);
  void (*set_sdl_present_hook)(KroSdlPresentHook hook);
  // Whether the OpenGL renderer presents. Default: false.
  bool (*gl_is_active)(void);
  // The SDL renderer that presents, or null. Default: null.
  SDL_Renderer *(*sdl_renderer)(void);
};
// A null table or field restores that field's default.
void KroLibra_InstallServices(const KroLibraServices *services);

// Once per process, before any renderer exists: the Vulkan debug request
// (KRO_VK_DEBUG) and both hooks.
void KroLibra_Install(void);
// The wanted preset (null: none); takes effect at the next presented
// picture, even when the path is the one already running.
void KroLibra_SetPreset(const char *path);
// The wanted preset, or null.
const char *KroLibra_Preset(void);
// +1 running, -1 failed, 0 nothing new; cleared by the call. The outcome's
// text goes into `text` when there is one.
int KroLibra_Poll(char *text, size_t size);
// Loads the library on first use; whether it is there with ABI 2.
bool KroLibra_Available(void);
// 1 on the OpenGL renderer, 2 on SDL's vulkan renderer, else 0.
int KroLibra_Backend(void);
// "[kro] ..." on standard error and a time-stamped line in librashader.log.
void KroLibra_Log(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The hooks themselves (installed by KroLibra_Install).
bool KroLibra_GlHook(uint32_t frame_texture, int frame_w, int frame_h, int vp_x, int vp_y, int vp_w, int vp_h,
                     int output_w, int output_h);
bool KroLibra_VkHook(SDL_Renderer *renderer, const void *pixels, int pitch, int frame_w, int frame_h, int picture_w,
                     int picture_h, SDL_Texture **out_texture);

// Tests: how often the Vulkan side replaced its buffers and images.
struct KroLibraVkStats {
  uint32_t staging_buffers, input_images, output_images, binds;
};
KroLibraVkStats KroLibra_VkStats(void);
// Tests: forget the library, the chains, the log and the wanted preset, and
// look for the library in `folder` instead of the executable's (null: the
// executable's folder again). The library itself stays mapped.
void KroLibra_ResetForTests(const char *folder);
