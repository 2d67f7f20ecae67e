// Presenting one 256x224 picture into a 1280x720 window through the OpenGL
// back end: the plain quad, and a three-pass preset (float and sRGB
// framebuffers, a lookup image, an alias and the previous frame). Needs an
// X display; on llvmpipe this is the software rasteriser's cost.
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/config.h"
#include "host/renderer_opengl.h"
#include "host/renderer_opengl_gl.h"

namespace {

// Milliseconds on the steady clock; only differences are used.
double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A file that cannot be opened is skipped without a message.
void write(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// Each shader file is one source with a vertex and a fragment section chosen by defines: this text
// opens the #if and holds the vertex stage, and each file appends its own #elif FRAGMENT part and
// the closing #endif.
const char kVertex[] =
    "#if defined(VERTEX)\nin vec4 VertexCoord;\nin vec4 TexCoord;\nout vec2 tc;\nuniform mat4 MVPMatrix;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; tc = TexCoord.xy; }\n";

std::string make_preset(const std::string &dir) {
  // The first pass declares a parameter GAIN (default 0.5, range 0 to 1, step 0.05) and scales the
  // colour by it.
  write(dir + "/first.glsl", std::string("#version 130\n#pragma parameter GAIN \"Gain\" 0.5 0.0 1.0 0.05\n"
                                         "uniform float GAIN;\n") +
                                 kVertex +
                                 "#elif defined(FRAGMENT)\nin vec2 tc;\nuniform sampler2D Texture;\nout vec4 FragColor;\n"
                                 "void main() { gl_FragColor = vec4(texture(Texture, tc).rgb * GAIN, 1.0); }\n#endif\n");
  write(dir + "/second.glsl",
        std::string(kVertex) +
            "#elif defined(FRAGMENT)\nin vec2 tc;\nuniform sampler2D Texture;\nuniform sampler2D LUT;\n"
            "out vec4 FragColor;\nvoid main() { FragColor = vec4(texture(Texture, tc).rgb + texture(LUT, tc).rgb, 1.0); }\n"
            "#endif\n");
  // The third pass reads the first pass through the name FirstPass given by alias0 in the preset,
  // and the previous frame through PrevTexture.
  write(dir + "/third.glsl",
        std::string(kVertex) +
            "#elif defined(FRAGMENT)\nin vec2 tc;\nuniform sampler2D Texture;\nuniform sampler2D FirstPassTexture;\n"
            "uniform sampler2D PrevTexture;\nout vec4 FragColor;\nvoid main() { vec3 t = texture(Texture, tc).rgb;\n"
            "  FragColor = vec4(texture(PrevTexture, tc).r, t.g - texture(FirstPassTexture, tc).g, t.b, 1.0); }\n"
            "#endif\n");
  // The lookup texture has no image: sampling it costs the same.
  write(dir + "/set.glslp",
        "shaders = 3\nshader0 = first.glsl\nfloat_framebuffer0 = true\nalias0 = FirstPass\nshader1 = second.glsl\n"
        "srgb_framebuffer1 = true\nscale_type1 = viewport\nshader2 = third.glsl\ntextures = LUT\n");
  return dir + "/set.glslp";
}

// Five untimed pictures warm up, then 120 are timed. gl.Finish runs before the clock starts and
// before it stops, so queued GPU work falls inside the timed span. The seed steps for every pixel,
// so each picture differs from the last and must be uploaded in full.
void bench(const RendererFuncs &funcs, const char *what) {
  const int kWarm = 5, kRounds = 120;
  uint32_t seed = 1;
  double t0 = 0;
  for (int i = 0; i < kWarm + kRounds; i++) {
    if (i == kWarm) {
      gl.Finish();
      t0 = now_ms();
    }
    uint32_t *px = nullptr;
    int pitch = 0;
    funcs.BeginDraw(256, 224, &px, &pitch);
    for (int p = 0; p < 256 * 224; p++) px[p] = (seed += 2654435761u);
    funcs.EndDraw();
  }
  gl.Finish();
  printf("opengl present %-28s 1280x720: %.3f ms/picture\n", what, (now_ms() - t0) / kRounds);
}

}  // namespace

int main() {
  // With no display the run counts as skipped and still exits with 0.
  const char *display = getenv("DISPLAY");
  if (!display || !*display) {
    printf("opengl present: no X display, skipped\n");
    return 0;
  }
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    printf("SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  // mkdtemp writes the created directory's name over the XXXXXX in dir itself.
  char dir[] = "/tmp/corvane-bench-glXXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::string preset = make_preset(dir);
  RendererFuncs funcs;
  // Vsync is turned off before the renderer is created, so picture times are not held to the
  // display's refresh.
  corvane_opengl_set_vsync(0);
  OpenGLRenderer_Create(&funcs);
  SDL_Window *window = SDL_CreateWindow("corvane bench", 1280, 720, SDL_WINDOW_OPENGL);
  g_config.linear_filtering = 1;
  if (!window || !funcs.Init(window)) {
    printf("opengl present: no window or context: %s\n", SDL_GetError());
    return 1;
  }
  const char *renderer = reinterpret_cast<const char *>(gl.GetString(GL_RENDERER));
  printf("GL renderer: %s\n", renderer ? renderer : "?");
  bench(funcs, "plain quad");
  // The second run times the same stream of pictures through the three-pass preset.
  if (!OpenGLRenderer_SetShader(preset.c_str())) return 1;
  bench(funcs, "three-pass preset");
  SDL_DestroyWindow(window);
  SDL_Quit();
  // Removes the shader files and the preset written by make_preset.
  std::filesystem::remove_all(dir);
  return 0;
}
