// The OpenGL 3.3 core back end of the renderer table: uploads the host's
// picture as a texture and draws it through the title's post hook, a GLSL
// preset or a plain quad, lays the present overlay and layer over it, takes
// screenshots (a BMP under "screenshots" and a short white flash) and the
// CORVANE_GL_SHOT debug captures. Main thread only.
#pragma once
#include <cstdint>

#include "host/game_host_state.h"
#include "host/renderer.h"

// Asks SDL for a 3.3 core context and copies the back end's table; call
// before the window is created (with SDL_WINDOW_OPENGL).
void OpenGLRenderer_Create(RendererFuncs *funcs);

typedef void (*CorvaneGlViewportHook)(int frame_w, int frame_h, int output_w, int output_h, HostViewportRect *rect);
// Draws the picture itself; true when it has.
typedef bool (*CorvaneGlPostHook)(uint32_t frame_texture, int frame_w, int frame_h, int vp_x, int vp_y, int vp_w,
                                  int vp_h, int output_w, int output_h);

extern "C" {
void corvane_opengl_set_viewport(CorvaneGlViewportHook hook);
// A swap interval (0, 1 or -1 adaptive) that replaces the back end's own rule.
void corvane_opengl_set_vsync(int interval);
}

// Switches the GLSL preset at run time. False when GL is not ready or a
// non-empty path fails to load (the current preset and Shader stay).
bool OpenGLRenderer_SetShader(const char *path);
bool OpenGLRenderer_IsActive(void);
void OpenGLRenderer_SetPostHook(CorvaneGlPostHook hook);
// A screenshot of the next presented picture.
void OpenGLRenderer_RequestScreenshot(void);
// Draws the last picture again with a black veil at alpha 159 over the whole
// output and presents once: the dimmed pause. Nothing before the renderer is
// ready.
void OpenGLRenderer_DarkenForPause(void);

// The swap interval the next context set-up or Reconfigure applies.
int OpenGLRenderer_SwapInterval(void);
// Tests: how often the frame texture was (re)allocated, and whether a preset
// is loaded.
uint32_t OpenGLRenderer_FrameTextureAllocations(void);
bool OpenGLRenderer_HasPreset(void);
