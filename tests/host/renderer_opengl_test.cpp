// The OpenGL back end driven in-process on a window of the X display: the
// preset switch at run time, the post hook, the frame texture's
// reallocation and a one-pass ".glsl" preset with and without LinearFilter.
// Every presented picture is read back through the CORVANE_GL_SHOT capture.
// The checks run in a child of the test program on an X server of their
// own: a window of theirs on the shared display could take the focus from
// another test's window, and the GL driver's allocations outlive the run.
#include "host/renderer_opengl.h"

#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <cstdlib>
#include <string>

#include "host/config.h"
#include "host/opengl_test_util.h"
#include "host/renderer_opengl_gl.h"
#include "support/outside_data.h"

namespace {

using namespace gltest;

constexpr int kWinW = 192, kWinH = 144;

const char kInvert[] =
    "#if defined(VERTEX)\n"
    "in vec4 VertexCoord;\nin vec4 TexCoord;\nout vec2 tc;\nuniform mat4 MVPMatrix;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; tc = TexCoord.xy; }\n"
    "#elif defined(FRAGMENT)\n"
    "in vec2 tc;\nuniform sampler2D Texture;\nout vec4 FragColor;\n"
    "void main() { FragColor = vec4(1.0 - texture(Texture, tc).rgb, 1.0); }\n"
    "#endif\n";

// Red holds the pass's FrameCount, which restarts when a preset is loaded.
const char kFrameCount[] =
    "#if defined(VERTEX)\n"
    "in vec4 VertexCoord;\nuniform mat4 MVPMatrix;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; }\n"
    "#elif defined(FRAGMENT)\n"
    "uniform int FrameCount;\nout vec4 FragColor;\n"
    "void main() { FragColor = vec4(float(FrameCount) / 255.0, 0.0, 0.0, 1.0); }\n"
    "#endif\n";

struct HookCall {
  int calls;
  bool answer;
  uint32_t texture;
  int frame_w, frame_h, vp[4], out_w, out_h;
};
HookCall g_hook;

bool post_hook(uint32_t texture, int fw, int fh, int x, int y, int w, int h, int ow, int oh) {
  g_hook.calls++;
  g_hook.texture = texture;
  g_hook.frame_w = fw;
  g_hook.frame_h = fh;
  g_hook.vp[0] = x;
  g_hook.vp[1] = y;
  g_hook.vp[2] = w;
  g_hook.vp[3] = h;
  g_hook.out_w = ow;
  g_hook.out_h = oh;
  if (!g_hook.answer) return false;
  gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  return true;
}

class OpenGLRenderer : public testing::Test {
 protected:
  static bool child() { return getenv("CORVANE_TEST_GL_CHILD") != nullptr; }
  static void SetUpTestSuite() {
    if (!child() || !have_display()) return;
    dir_ = new TempDir;
    setenv("CORVANE_GL_SHOT", (*dir_ / "p").c_str(), 1);
    setenv("CORVANE_GL_SHOT_FRAME", "1", 1);
    setenv("CORVANE_GL_SHOT_COUNT", "100000", 1);
    write_file(*dir_ / "invert.glsl", kInvert);
    write_file(*dir_ / "count.glsl", kFrameCount);
    ok_ = SDL_Init(SDL_INIT_VIDEO);
    if (!ok_) return;
    ready_before_init_ = OpenGLRenderer_SetShader((*dir_ / "invert.glsl").c_str());
    OpenGLRenderer_Create(&funcs_);
    window_ = SDL_CreateWindow("corvane gl test", kWinW, kWinH, SDL_WINDOW_OPENGL);
    g_config = {};
    g_config.ignore_aspect_ratio = 1;
    ok_ = window_ && funcs_.Init(window_);
  }
  static void TearDownTestSuite() {
    if (!dir_) return;
    unsetenv("CORVANE_GL_SHOT");
    unsetenv("CORVANE_GL_SHOT_FRAME");
    unsetenv("CORVANE_GL_SHOT_COUNT");
    // The window, its context and SDL stay until the child ends, as in the
    // program.
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!child()) GTEST_SKIP() << "runs in OpenGLRendererChild";
    if (!have_display()) PREREQUISITE_MISSING("no X display");
    ASSERT_TRUE(ok_) << SDL_GetError();
    g_config.linear_filtering = 0;
    g_hook = {};
    OpenGLRenderer_SetPostHook(nullptr);
    ASSERT_TRUE(OpenGLRenderer_SetShader(nullptr));
  }

  // A w x h picture of distinct colours; with `seed` a different one.
  static uint32_t colour(int x, int y, int seed) {
    return (uint32_t)((x * 37 + seed) & 0xFF) << 16 | (uint32_t)((y * 53 + seed * 3) & 0xFF) << 8 |
           (uint32_t)((x * y + seed * 7) & 0xFF);
  }
  // Presents one picture and reads the window back.
  static Rgb present(int w, int h, int seed = 0) {
    uint32_t *px = nullptr;
    int pitch = 0;
    funcs_.BeginDraw(w, h, &px, &pitch);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) px[y * (pitch / 4) + x] = colour(x, y, seed);
    funcs_.EndDraw();
    presented_++;
    Rgb out;
    char name[32];
    snprintf(name, sizeof(name), "p.%05u.ppm", presented_);
    load_ppm(*dir_ / name, &out);
    return out;
  }
  static Rgb host_picture(int w, int h, int seed = 0) {
    Rgb pic;
    pic.w = w;
    pic.h = h;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t c = colour(x, y, seed);
        pic.px.push_back((uint8_t)(c >> 16));
        pic.px.push_back((uint8_t)(c >> 8));
        pic.px.push_back((uint8_t)c);
      }
    return pic;
  }

  static TempDir *dir_;
  static bool ok_, ready_before_init_;
  static SDL_Window *window_;
  static RendererFuncs funcs_;
  static uint32_t presented_;
};
TempDir *OpenGLRenderer::dir_;
bool OpenGLRenderer::ok_, OpenGLRenderer::ready_before_init_;
SDL_Window *OpenGLRenderer::window_;
RendererFuncs OpenGLRenderer::funcs_;
uint32_t OpenGLRenderer::presented_;

void inverted(const uint8_t *in, int, int, uint8_t *out) {
  for (int k = 0; k < 3; k++) out[k] = (uint8_t)(255 - in[k]);
}

TEST_F(OpenGLRenderer, PlainQuadAndAOneFileGlslPresetThatFollowsLinearFilter) {
  EXPECT_FALSE(ready_before_init_) << "no preset before the back end is ready";
  EXPECT_TRUE(OpenGLRenderer_IsActive());
  Rgb win = present(48, 36);
  ASSERT_EQ(win.w, kWinW);
  ASSERT_EQ(win.h, kWinH);
  Compare c = compare_window(win, host_picture(48, 36), 0, 0, kWinW, kWinH, same_colour);
  EXPECT_EQ(c.checked, kWinW * kWinH);
  EXPECT_EQ(c.inside_bad, 0);

  ASSERT_TRUE(OpenGLRenderer_SetShader((*dir_ / "invert.glsl").c_str()));
  EXPECT_STREQ(g_config.shader, (*dir_ / "invert.glsl").c_str());
  win = present(48, 36);
  c = compare_window(win, host_picture(48, 36), 0, 0, kWinW, kWinH, inverted);
  EXPECT_EQ(c.inside_bad, 0);
  // The only pass draws to the screen: it follows LinearFilter.
  g_config.linear_filtering = 1;
  win = present(48, 36);
  c = compare_window(win, host_picture(48, 36), 0, 0, kWinW, kWinH, inverted);
  EXPECT_GT(c.inside_bad, c.checked / 4);
}

TEST_F(OpenGLRenderer, SetShaderKeepsThePresetOnFailureAndReloadsTheSamePath) {
  std::string count = *dir_ / "count.glsl";
  ASSERT_TRUE(OpenGLRenderer_SetShader(count.c_str()));
  for (int i = 0; i < 3; i++) {
    Rgb win = present(16, 16);
    EXPECT_EQ(win.at(kWinW / 2, kWinH / 2)[0], i) << "FrameCount of picture " << i;
  }
  // An unloadable path: refused, the preset and the configured Shader stay.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(OpenGLRenderer_SetShader((*dir_ / "missing.glsl").c_str()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("missing.glsl"), std::string::npos) << err;
  EXPECT_TRUE(OpenGLRenderer_HasPreset());
  EXPECT_STREQ(g_config.shader, count.c_str());
  EXPECT_EQ(present(16, 16).at(kWinW / 2, kWinH / 2)[0], 3);
  // The path already loaded is loaded again: FrameCount starts over.
  ASSERT_TRUE(OpenGLRenderer_SetShader(count.c_str()));
  EXPECT_EQ(present(16, 16).at(kWinW / 2, kWinH / 2)[0], 0);
  // An empty path: no preset, no Shader.
  ASSERT_TRUE(OpenGLRenderer_SetShader(""));
  EXPECT_FALSE(OpenGLRenderer_HasPreset());
  EXPECT_EQ(g_config.shader, nullptr);
}

TEST_F(OpenGLRenderer, PostHookThatDeclinesFallsThroughInTheSamePicture) {
  ASSERT_TRUE(OpenGLRenderer_SetShader((*dir_ / "invert.glsl").c_str()));
  OpenGLRenderer_SetPostHook(post_hook);
  g_hook.answer = false;
  Rgb win = present(48, 36);
  EXPECT_EQ(g_hook.calls, 1);
  EXPECT_NE(g_hook.texture, 0u);
  EXPECT_EQ(g_hook.frame_w, 48);
  EXPECT_EQ(g_hook.frame_h, 36);
  EXPECT_EQ(g_hook.vp[2], kWinW);
  EXPECT_EQ(g_hook.vp[3], kWinH);
  EXPECT_EQ(g_hook.out_w, kWinW);
  EXPECT_EQ(compare_window(win, host_picture(48, 36), 0, 0, kWinW, kWinH, inverted).inside_bad, 0)
      << "the preset drew the picture the hook declined";
  g_hook.answer = true;
  win = present(48, 36);
  EXPECT_EQ(g_hook.calls, 2);
  const uint8_t *p = win.at(10, 10);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 255) << "the hook's picture, not the preset's";
  EXPECT_EQ(p[2], 0);
}

TEST_F(OpenGLRenderer, FrameTextureIsReallocatedOnlyWhenTheDrawSizeChanges) {
  struct Step {
    int w, h;
    bool realloc;
  } steps[] = {{40, 30, true}, {40, 30, false}, {56, 30, true}, {40, 30, true}, {40, 30, false}, {40, 31, true}};
  present(steps[0].w + 1, steps[0].h);  // a known size to start from
  int seed = 0;
  for (const Step &s : steps) {
    uint32_t before = OpenGLRenderer_FrameTextureAllocations();
    Rgb win = present(s.w, s.h, ++seed);
    EXPECT_EQ(OpenGLRenderer_FrameTextureAllocations() - before, s.realloc ? 1u : 0u) << s.w << "x" << s.h;
    EXPECT_EQ(compare_window(win, host_picture(s.w, s.h, seed), 0, 0, kWinW, kWinH, same_colour).inside_bad, 0)
        << "the new picture in place, " << s.w << "x" << s.h;
  }
}

TEST(OpenGLRendererChild, TheInProcessChecksPassOnTheirOwnDisplay) {
  if (!have_display()) PREREQUISITE_MISSING("no X display");
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  PrivateDisplay display;
  auto env = display_environment(display);
  platform_env_set(&env, "CORVANE_TEST_GL_CHILD", "1");
  RunResult r = run(self, {"--gtest_filter=OpenGLRenderer.*"}, "", -1, env);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 4 tests."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

}  // namespace
