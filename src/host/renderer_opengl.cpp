// [SECTION] State and settings
// [SECTION] Init and the table
// [SECTION] Presets
// [SECTION] Drawing
// [SECTION] Screenshots and captures
#include "host/renderer_opengl.h"

#include <SDL3/SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/config.h"
#include "host/glsl_preset.h"
#include "host/host_api.h"
#include "host/host_capture.h"
#include "host/host_present.h"
#include "host/renderer_opengl_gl.h"
#include "platform/switches.h"

// [SECTION] State and settings

namespace {
// A texture and quad that draw_overlay creates on first use; a texture of zero means nothing is
// created yet. w and h hold the size the texture was last allocated at, so an upload of the same
// size reuses the texture.
struct OverlaySet {
  GLuint texture, vao, vbo;
  int w, h;
};

// Filled by read_shot_switches. frame is compared with present_count. When count is above zero,
// count numbered PPM files are written, starting at that frame.
struct GlShotSwitches {
  bool on;
  char path[1024];
  uint32_t frame;
  uint32_t count;  // 0: one picture into the path itself
};

// The one state shared by every entry point in this file. BeginDraw hands out screen_buffer,
// EndDraw uploads it into texture, and the preset, hooks and overlays all draw from that texture.
struct OpenGLState {
  SDL_Window *window;
  SDL_GLContext context;
  GlTextureRecord texture;
  GLuint vbo, vao;
  GLuint program, flash_program;
  // Location of the "color" uniform in flash_program; both the white flash and the pause veil set
  // it.
  GLint flash_color;
  uint32_t *screen_buffer;
  // Capacity in pixels, not bytes. It only grows; a smaller picture reuses the larger buffer.
  size_t screen_buffer_size;  // pixels
  int draw_width, draw_height;
  GlslShader *glsl_shader;
  char shader_path[1024];
  // False until the first load_preset_if_changed, so the first call runs even when the path is
  // empty.
  bool shader_resolved;
  char *shader_copy;  // the configuration's Shader after SetShader
  bool gl_ready;
  CorvaneGlPostHook post_hook;
  CorvaneGlViewportHook compute_viewport;
  // Read only while vsync_set is true; see OpenGLRenderer_SwapInterval.
  int vsync_override;
  bool vsync_set;
  bool want_screenshot;
  double flash_start = -1.0;  // no flash
  // Incremented once per EndDraw just before write_gl_shot, so the first presented picture is
  // number 1.
  uint32_t present_count;
  uint32_t texture_allocations;
  OverlaySet overlay, layer;
  GlShotSwitches shot;
  bool veil;  // this present darkens the picture for the dimmed pause
};
// Static storage, so every field starts at zero or null except flash_start.
OpenGLState s_gl;

// The top row of the picture maps to v = 0.
const float kVertices[20] = {-1, 1, 0, 0, 0, -1, -1, 0, 0, 1, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};

// Passes position and texture coordinates through unchanged. The quad already spans clip space
// from -1 to 1, so the viewport alone decides where the picture lands.
const char kVertexSource[] =
    "#version 330 core\nlayout(location = 0) in vec3 aPos; layout(location = 1) in vec2 aTexCoord; out vec2 TexCoord; "
    "void main(void) { gl_Position = vec4(aPos, 1.0); TexCoord = vec2(aTexCoord.x, aTexCoord.y); }";
// Samples texture unit 0. It draws the frame and both overlays.
const char kTexturedSource[] =
    "#version 330 core\nout vec4 FragColor; in vec2 TexCoord; uniform sampler2D texture1; void main(void) { FragColor = "
    "texture(texture1, TexCoord); }";
// One flat colour. It is blended over the whole output for the screenshot flash and the pause
// veil.
const char kColourSource[] =
    "#version 330 core\nout vec4 FragColor; uniform vec4 color; void main(void) { FragColor = color; }";

// The flash alpha falls linearly from 0.5 to 0 over this time; at 0.075 s it is 0.25.
constexpr double kFlashSeconds = 0.15;
}  // namespace

// Consulted by picture_rect on every EndDraw; a null hook leaves the plain aspect fit.
extern "C" void corvane_opengl_set_viewport(CorvaneGlViewportHook hook) { s_gl.compute_viewport = hook; }

// Takes effect at the next apply_swap_interval, which runs in Init or Reconfigure, not at once.
extern "C" void corvane_opengl_set_vsync(int interval) {
  s_gl.vsync_override = interval;
  s_gl.vsync_set = true;
}

// A negative interval asks for adaptive vsync. If the driver refuses it, plain vsync (1) is used.
// A refused 0 or 1 is left as it is.
static void apply_swap_interval(void) {
  int v = OpenGLRenderer_SwapInterval();
  if (!SDL_GL_SetSwapInterval(v) && v < 0) SDL_GL_SetSwapInterval(1);
}

// Read on every call, so a change to linear_filtering shows on the next frame without a
// Reconfigure.
static GLint filter_from_config(void) { return g_config.linear_filtering ? GL_LINEAR : GL_NEAREST; }

bool OpenGLRenderer_IsActive(void) { return s_gl.gl_ready; }
void OpenGLRenderer_SetPostHook(CorvaneGlPostHook hook) { s_gl.post_hook = hook; }
void OpenGLRenderer_RequestScreenshot(void) { s_gl.want_screenshot = true; }
uint32_t OpenGLRenderer_FrameTextureAllocations(void) { return s_gl.texture_allocations; }
bool OpenGLRenderer_HasPreset(void) { return s_gl.glsl_shader != nullptr; }
// The override wins. Otherwise disable_frame_delay gives 0 (no vsync), and the default is 1.
int OpenGLRenderer_SwapInterval(void) {
  return s_gl.vsync_set ? s_gl.vsync_override : g_config.disable_frame_delay ? 0 : 1;
}

// [SECTION] Init and the table

static GLuint compile_stage(GLenum stage, const char *source) {
  // On a compile error the log (up to 511 characters) is printed, but the shader is still
  // returned. Linking then fails and prints its own log; nothing aborts.
  GLuint sh = gl.CreateShader(stage);
  gl.ShaderSource(sh, 1, &source, nullptr);
  gl.CompileShader(sh);
  GLint ok = 0;
  gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {0};
    gl.GetShaderInfoLog(sh, sizeof(log), nullptr, log);
    printf("%s\n", log);
  }
  return sh;
}

// A failed link is printed but the program id is still returned and used.
static GLuint link_program(GLuint vs, GLuint fs) {
  GLuint prog = gl.CreateProgram();
  gl.AttachShader(prog, vs);
  gl.AttachShader(prog, fs);
  gl.LinkProgram(prog);
  GLint ok = 0;
  gl.GetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[512] = {0};
    gl.GetProgramInfoLog(prog, sizeof(log), nullptr, log);
    printf("%s\n", log);
  }
  return prog;
}

// Attribute 0 is xyz at byte 0 and attribute 1 is uv at byte 12, with a 20-byte stride matching
// kVertices. The new VAO is left bound.
static void make_quad(GLuint *vao, GLuint *vbo) {
  gl.GenVertexArrays(1, vao);
  gl.GenBuffers(1, vbo);
  gl.BindVertexArray(*vao);
  gl.BindBuffer(GL_ARRAY_BUFFER, *vbo);
  gl.BufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
  gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<const void *>(3 * sizeof(float)));
  gl.EnableVertexAttribArray(1);
}

static void load_preset_if_changed(void);

// Clears any earlier settings first. Capture is on only when both the path and the frame switches
// are non-empty. Text that is not a number parses as 0, and a missing count leaves 0, which means
// a single picture.
static void read_shot_switches(void) {
  s_gl.shot = {};
  const char *path = switch_get(Switch::CORVANE_GL_SHOT);
  const char *frame = switch_get(Switch::CORVANE_GL_SHOT_FRAME);
  if (!path || !*path || !frame || !*frame) return;
  s_gl.shot.on = true;
  snprintf(s_gl.shot.path, sizeof(s_gl.shot.path), "%s", path);
  s_gl.shot.frame = (uint32_t)strtoul(frame, nullptr, 10);
  const char *count = switch_get(Switch::CORVANE_GL_SHOT_COUNT);
  if (count && *count) s_gl.shot.count = (uint32_t)strtoul(count, nullptr, 10);
}

// The order matters. The context must be current before GlFuncs_Load, because entry points are
// resolved for the current context. The version check returns 33 for 3.3, so 3.2 (32) stops the
// program. Shaders are deleted once linked, since the programs keep what they need. The preset is
// loaded last, after the programs and quad exist.
static bool OpenGLRenderer_Init(SDL_Window *window) {
  s_gl.window = window;
  s_gl.context = SDL_GL_CreateContext(window);
  if (!s_gl.context) {
    printf("Failed to create OpenGL context: %s\n", SDL_GetError());
    return false;
  }
  SDL_GL_MakeCurrent(window, s_gl.context);
  apply_swap_interval();
  if (!GlFuncs_Load() || GlFuncs_ContextVersion() < 33) Die("You need OpenGL 3.3");
  read_shot_switches();
  gl.GenTextures(1, &s_gl.texture.gl_texture);
  make_quad(&s_gl.vao, &s_gl.vbo);
  GLuint vs = compile_stage(GL_VERTEX_SHADER, kVertexSource);
  GLuint tex_fs = compile_stage(GL_FRAGMENT_SHADER, kTexturedSource);
  GLuint col_fs = compile_stage(GL_FRAGMENT_SHADER, kColourSource);
  s_gl.program = link_program(vs, tex_fs);
  s_gl.flash_program = link_program(vs, col_fs);
  gl.DeleteShader(vs);
  gl.DeleteShader(tex_fs);
  gl.DeleteShader(col_fs);
  s_gl.flash_color = gl.GetUniformLocation(s_gl.flash_program, "color");
  s_gl.gl_ready = true;
  load_preset_if_changed();
  return true;
}

// The context lives until the process ends.
static void OpenGLRenderer_Destroy(void) {}

// Size in pixels rather than window points, so high-DPI outputs are full size. It is 0x0 when
// there is no window or the query fails.
static void OpenGLRenderer_GetOutputSize(int *width, int *height) {
  int w = 0, h = 0;
  if (!s_gl.window || !SDL_GetWindowSizeInPixels(s_gl.window, &w, &h)) w = h = 0;
  *width = w;
  *height = h;
}

// Reallocates only when more pixels are needed, and old contents are not kept. For example,
// 256x224 needs 57344 pixels, or 229376 bytes, with a pitch of 1024. If malloc fails, the capacity
// becomes 0 and null is returned; EndDraw then skips the upload and redraws the old texture.
static uint32_t *OpenGLRenderer_BeginDraw(int width, int height, uint32_t **pixels, int *pitch) {
  size_t need = (size_t)width * (size_t)height;
  if (need > s_gl.screen_buffer_size) {
    free(s_gl.screen_buffer);
    s_gl.screen_buffer = static_cast<uint32_t *>(malloc(need * 4));
    s_gl.screen_buffer_size = s_gl.screen_buffer ? need : 0;
  }
  s_gl.draw_width = width;
  s_gl.draw_height = height;
  *pixels = s_gl.screen_buffer;
  *pitch = width * 4;
  return s_gl.screen_buffer;
}

// Does nothing before Init has made a context. Otherwise it re-applies the swap interval and picks
// up a changed Shader path.
static void OpenGLRenderer_Reconfigure(void) {
  if (!s_gl.context) return;
  SDL_GL_MakeCurrent(s_gl.window, s_gl.context);
  apply_swap_interval();
  load_preset_if_changed();
}

static void OpenGLRenderer_EndDraw(void);

// The order must follow RendererFuncs' fields.
static const RendererFuncs kOpenGLRendererFuncs = {OpenGLRenderer_Init,      OpenGLRenderer_Destroy,
                                                   OpenGLRenderer_GetOutputSize, OpenGLRenderer_BeginDraw,
                                                   OpenGLRenderer_EndDraw,   OpenGLRenderer_Reconfigure};

// The attributes must be set before SDL creates the window and context to take effect. It also
// publishes the screenshot request through g_opengl_request_screenshot.
void OpenGLRenderer_Create(RendererFuncs *funcs) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  *funcs = kOpenGLRendererFuncs;
  g_opengl_request_screenshot = OpenGLRenderer_RequestScreenshot;
}

// [SECTION] Presets

// Init and Reconfigure: a path seen before is not loaded again, so a preset
// that failed is not retried until the path changes.
static void load_preset_if_changed(void) {
  // A null Shader counts as the empty path. So "no preset" is remembered too, and it is not
  // re-resolved on every Reconfigure.
  const char *path = g_config.shader ? g_config.shader : "";
  if (s_gl.shader_resolved && strcmp(s_gl.shader_path, path) == 0) return;
  GlslShader_Destroy(s_gl.glsl_shader);
  s_gl.glsl_shader = nullptr;
  snprintf(s_gl.shader_path, sizeof(s_gl.shader_path), "%s", path);
  s_gl.shader_resolved = true;
  // If loading fails, glsl_shader stays null and EndDraw falls back to the plain quad.
  if (*path) s_gl.glsl_shader = GlslShader_CreateFromFile(path);
}

// The new preset is built before the old one is destroyed, so a failed load keeps the current
// preset. A null or empty path unloads the preset and sets g_config.shader to null. Recording
// shader_path here stops load_preset_if_changed from loading the same file again.
bool OpenGLRenderer_SetShader(const char *path) {
  if (!s_gl.gl_ready) return false;
  GlslShader *next = nullptr;
  if (path && *path) {
    next = GlslShader_CreateFromFile(path);
    if (!next) return false;
  }
  GlslShader_Destroy(s_gl.glsl_shader);
  s_gl.glsl_shader = next;
  snprintf(s_gl.shader_path, sizeof(s_gl.shader_path), "%s", path ? path : "");
  s_gl.shader_resolved = true;
  // Our own copy: the configuration's text may not outlive this call.
  free(s_gl.shader_copy);
  s_gl.shader_copy = nullptr;
  if (path && *path) StrSet(&s_gl.shader_copy, path);
  // g_config.shader now points at s_gl.shader_copy, which the next SetShader frees and replaces.
  g_config.shader = s_gl.shader_copy;
  return true;
}

// [SECTION] Drawing

static void picture_rect(int out_w, int out_h, int rect[4]) {
  // The rect is x, y, w, h with y counted from the top. The hook sees the aspect-fit result and
  // may replace it.
  RendererAspectFit(s_gl.draw_width, s_gl.draw_height, out_w, out_h, rect);
  if (s_gl.compute_viewport) {
    HostViewportRect r = {rect[0], rect[1], rect[2], rect[3]};
    s_gl.compute_viewport(s_gl.draw_width, s_gl.draw_height, out_w, out_h, &r);
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.w;
    rect[3] = r.h;
  }
}

// Draws an image stretched over a viewport (GL's origin bottom left) with
// blending; the set's texture is kept while the size stays.
static void draw_overlay(OverlaySet *o, const uint32_t *pixels, int w, int h, GLint filter, const int vp[4]) {
  // Created on first use. Afterwards it rebinds the main VAO and frame texture, so later steps
  // such as the flash and veil find the frame state they expect.
  if (!o->texture) {
    gl.GenTextures(1, &o->texture);
    make_quad(&o->vao, &o->vbo);
  }
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, o->texture);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (o->w == w && o->h == h) {
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
  } else {
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    o->w = w;
    o->h = h;
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.Viewport(vp[0], vp[1], vp[2], vp[3]);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.UseProgram(s_gl.program);
  // The uniform is looked up on every call rather than cached.
  gl.Uniform1i(gl.GetUniformLocation(s_gl.program, "texture1"), 0);
  gl.BindVertexArray(o->vao);
  gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  gl.Disable(GL_BLEND);
  gl.BindVertexArray(s_gl.vao);
  gl.BindTexture(GL_TEXTURE_2D, s_gl.texture.gl_texture);
}

static void take_screenshot(int out_w, int out_h);
static void write_gl_shot(int out_w, int out_h);

// Uploads the picture, clears the output, then draws in this order: hook, preset or quad; overlay;
// layer; screenshot; flash; veil; capture; swap. Anything drawn after take_screenshot is missing
// from the BMP but present in write_gl_shot captures.
static void OpenGLRenderer_EndDraw(void) {
  if (!s_gl.gl_ready) return;
  int out_w = 0, out_h = 0;
  OpenGLRenderer_GetOutputSize(&out_w, &out_h);
  int rect[4];
  // Converts the top-origin rect into GL's bottom-origin viewport. In a 720-high output, a rect at
  // y 0 and 700 high gives a viewport y of 20.
  picture_rect(out_w, out_h, rect);
  // GL's viewport counts rows from the bottom.
  int vp[4] = {rect[0], out_h - (rect[1] + rect[3]), rect[2], rect[3]};

  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, s_gl.texture.gl_texture);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // A picture of the same size is updated in place. A new size reallocates the texture and counts
  // one allocation; the stored size is narrowed to 16 bits.
  if (s_gl.screen_buffer) {
    if (s_gl.draw_width == s_gl.texture.width && s_gl.draw_height == s_gl.texture.height) {
      gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s_gl.draw_width, s_gl.draw_height, GL_BGRA,
                       GL_UNSIGNED_INT_8_8_8_8_REV, s_gl.screen_buffer);
    } else {
      s_gl.texture.width = (uint16_t)s_gl.draw_width;
      s_gl.texture.height = (uint16_t)s_gl.draw_height;
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s_gl.draw_width, s_gl.draw_height, 0, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, s_gl.screen_buffer);
      s_gl.texture_allocations++;
    }
  }
  // Clears the whole output before restricting the viewport, so the bars around the picture are
  // black.
  gl.Viewport(0, 0, out_w, out_h);
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);

  bool drawn = false;
  // A hook that returns true replaces both the preset and the quad. The frame texture is then
  // rebound for the steps that follow.
  if (s_gl.post_hook && s_gl.post_hook(s_gl.texture.gl_texture, s_gl.draw_width, s_gl.draw_height, vp[0], vp[1],
                                       vp[2], vp[3], out_w, out_h)) {
    gl.BindTexture(GL_TEXTURE_2D, s_gl.texture.gl_texture);
    drawn = true;
  }
  // The VAO and texture are rebound after the preset draws, so the overlays and flash start from
  // the frame's state.
  if (!drawn && s_gl.glsl_shader) {
    GlslShader_Render(s_gl.glsl_shader, &s_gl.texture, vp[0], vp[1], vp[2], vp[3]);
    gl.BindVertexArray(s_gl.vao);
    gl.BindTexture(GL_TEXTURE_2D, s_gl.texture.gl_texture);
  } else if (!drawn) {
    gl.Viewport(vp[0], vp[1], vp[2], vp[3]);
    gl.UseProgram(s_gl.program);
    // The filter is set on every frame because a preset or hook may have changed the texture's
    // parameters.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter_from_config());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter_from_config());
    gl.BindVertexArray(s_gl.vao);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

  const uint32_t *px;
  int ow, oh, ox, oy;
  // The overlay is stretched over the picture viewport with the configured filter. The layer is
  // placed at its own position, converted to a bottom origin with nearest filtering: oy 0 and oh
  // 32 in a 720-high output gives y 688.
  if (corvane_present_overlay(&px, &ow, &oh)) draw_overlay(&s_gl.overlay, px, ow, oh, filter_from_config(), vp);
  if (corvane_present_layer(&px, &ox, &oy, &ow, &oh)) {
    int at[4] = {ox, out_h - (oy + oh), ow, oh};
    draw_overlay(&s_gl.layer, px, ow, oh, GL_NEAREST, at);
  }

  // take_screenshot sets flash_start, so the flash below already starts on this same present,
  // after the pixels have been read.
  if (s_gl.want_screenshot) {
    s_gl.want_screenshot = false;
    take_screenshot(out_w, out_h);
  }
  // Alpha is 0.5 × (1 − elapsed/0.15). The flash only advances while pictures are presented, and
  // the first present at or after 0.15 s ends it.
  if (s_gl.flash_start >= 0) {
    double elapsed = MonotonicSeconds() - s_gl.flash_start;
    gl.Viewport(0, 0, out_w, out_h);
    if (elapsed >= kFlashSeconds) {
      s_gl.flash_start = -1.0;
    } else {
      gl.Enable(GL_BLEND);
      gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      gl.UseProgram(s_gl.flash_program);
      gl.Uniform4f(s_gl.flash_color, 1, 1, 1, (float)(0.5 * (1.0 - elapsed / kFlashSeconds)));
      gl.BindVertexArray(s_gl.vao);
      gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      gl.Disable(GL_BLEND);
    }
  }
  if (s_gl.veil) {
    gl.Viewport(0, 0, out_w, out_h);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(s_gl.flash_program);
    // 159/255 is about 0.62 black over the whole output, including the bars.
    gl.Uniform4f(s_gl.flash_color, 0, 0, 0, 159.0f / 255.0f);
    gl.BindVertexArray(s_gl.vao);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.Disable(GL_BLEND);
  }
  // The capture is read before the swap because the back buffer's contents are undefined
  // afterwards.
  s_gl.present_count++;
  write_gl_shot(out_w, out_h);
  SDL_GL_SwapWindow(s_gl.window);
}

// Uploads screen_buffer again and presents once more. It also increments present_count, so it
// counts toward the CORVANE_GL_SHOT frame numbers.
void OpenGLRenderer_DarkenForPause(void) {
  if (!s_gl.gl_ready) return;
  // The back buffer is undefined after a swap, so the picture is drawn again
  // from the frame texture's source, with the veil over it.
  SDL_GL_MakeCurrent(s_gl.window, s_gl.context);
  s_gl.veil = true;
  OpenGLRenderer_EndDraw();
  s_gl.veil = false;
}

// [SECTION] Screenshots and captures

static void put16(uint8_t *p, uint16_t v) {
  // Little-endian, as the BMP header needs. put32 writes two halves, low half first.
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static void put32(uint8_t *p, uint32_t v) {
  put16(p, (uint16_t)v);
  put16(p + 2, (uint16_t)(v >> 16));
}

// The screenshot's name to the second; a second screenshot within the same
// second gets "_2", "_3", ... instead of overwriting the first.
static bool screenshot_name(char *out, size_t size) {
  time_t now = time(nullptr);
  struct tm tmv = {};
  int y = 1900, mo = 1, d = 0, h = 0, mi = 0, s = 0;
  if (localtime_r(&now, &tmv)) {
    y = tmv.tm_year + 1900;
    mo = tmv.tm_mon + 1;
    d = tmv.tm_mday;
    h = tmv.tm_hour;
    mi = tmv.tm_min;
    s = tmv.tm_sec;
  }
  char base[96];
  snprintf(base, sizeof(base), "screenshots/screenshot_%04d%02d%02d_%02d%02d%02d", y, mo, d, h, mi, s);
  struct stat st;
  for (int n = 1; n < 1000; n++) {
    if (n == 1)
      snprintf(out, size, "%s.bmp", base);
    else
      snprintf(out, size, "%s_%d.bmp", base, n);
    if (stat(out, &st) != 0) return true;
  }
  return false;
}

// glReadPixels returns rows bottom-up, which a BMP with a positive height expects, so no flip is
// needed. At 1280x720 the pixel data is 3686400 bytes and the file 3686454, after the 14-byte file
// header and 40-byte info header. mkdir's result is ignored, so an existing folder is fine.
static void take_screenshot(int out_w, int out_h) {
  if (out_w <= 0 || out_h <= 0) return;
  size_t bytes = (size_t)out_w * out_h * 4;
  uint8_t *pixels = static_cast<uint8_t *>(malloc(bytes));
  if (!pixels) return;
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.ReadPixels(0, 0, out_w, out_h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  // The window is opaque, but the framebuffer's alpha holds whatever the
  // picture's unused byte was; viewers that honour a 32-bit BMP's alpha
  // would show the picture as transparent.
  for (size_t i = 3; i < bytes; i += 4) pixels[i] = 0xFF;
  mkdir("screenshots", 0755);
  char name[160];
  FILE *f = screenshot_name(name, sizeof(name)) ? fopen(name, "wb") : nullptr;
  if (!f) {
    // When screenshot_name fails, name holds the last candidate tried.
    fprintf(stderr, "Screenshot: couldn't open '%s' for writing\n", name);
    free(pixels);
    return;
  }
  uint8_t head[54] = {'B', 'M'};
  put32(head + 2, (uint32_t)(54 + bytes));
  put32(head + 10, 54);
  put32(head + 14, 40);
  put32(head + 18, (uint32_t)out_w);
  put32(head + 22, (uint32_t)out_h);
  put16(head + 26, 1);
  put16(head + 28, 32);
  put32(head + 34, (uint32_t)bytes);
  fwrite(head, 1, sizeof(head), f);
  fwrite(pixels, 1, bytes, f);
  fclose(f);
  free(pixels);
  printf("Screenshot saved: %s\n", name);
  fflush(stdout);
  // The moment the flash is timed from; EndDraw draws it right after this call returns.
  s_gl.flash_start = MonotonicSeconds();
}

// With count 0, only present number frame is written, to the path as given. Otherwise presents
// frame through frame + count − 1 are written; frame 100 and count 3 give path.00100.ppm to
// path.00102.ppm. n − frame cannot wrap because n ≥ frame is checked first.
static void write_gl_shot(int out_w, int out_h) {
  const GlShotSwitches &sw = s_gl.shot;
  if (!sw.on) return;
  uint32_t n = s_gl.present_count;
  char path[1100];
  if (sw.count == 0) {
    if (n != sw.frame) return;
    snprintf(path, sizeof(path), "%s", sw.path);
  } else {
    if (n < sw.frame || n - sw.frame >= sw.count) return;
    snprintf(path, sizeof(path), "%s.%05u.ppm", sw.path, n);
  }
  if (out_w <= 0 || out_h <= 0) return;
  size_t row = (size_t)out_w * 3;
  uint8_t *pixels = static_cast<uint8_t *>(malloc(row * out_h));
  if (!pixels) return;
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  // RGB rows are 3 bytes per pixel and need not be multiples of 4; width 1281 gives 3843.
  // Alignment 1 keeps them packed, and it is restored to 4 afterwards.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, out_w, out_h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  if (FILE *f = fopen(path, "wb")) {
    fprintf(f, "P6\n%d %d\n255\n", out_w, out_h);
    // PPM stores rows top-down while GL returns them bottom-up, so rows are written last to first.
    for (int y = out_h - 1; y >= 0; y--) fwrite(pixels + row * y, 1, row, f);
    fclose(f);
  }
  free(pixels);
}
