// GLSL presets in the real program with OutputMethod = OpenGL: fixture
// passes whose output can be computed from the host pictures, and the
// failures that leave the plain picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "host/opengl_test_util.h"
#include "support/outside_data.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

using namespace gltest;

std::string cart() { return std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc"; }

// 256 x 224 at 4:3 (7/6 pixels) in 800 x 480: 640 x 480 in the middle.
constexpr int kRx = 80, kRy = 0, kRw = 640, kRh = 480;

const char kVertex[] =
    "#if defined(VERTEX)\n"
    "in vec4 VertexCoord;\n"
    "in vec4 TexCoord;\n"
    "out vec2 tc;\n"
    "uniform mat4 MVPMatrix;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; tc = TexCoord.xy; }\n";

const char kInvert[] =
    "#elif defined(FRAGMENT)\n"
    "in vec2 tc;\n"
    "uniform sampler2D Texture;\n"
    "out vec4 FragColor;\n"
    "void main() { FragColor = vec4(1.0 - texture(Texture, tc).rgb, 1.0); }\n"
    "#endif\n";

struct ShotRun {
  RunResult r;
  Rgb win;
  std::vector<Rgb> host;  // the host pictures of frames 9 and 10
};

// Frames up to 12 with the window captured at the tenth picture, with the
// preset shaders/presets/<name>.glslp picked at start-up (the title's
// options menu owns the choice; "" is Off).
ShotRun run_with(const PrivateDisplay &display, const TempDir &dir, const std::string &name) {
  std::string exe = dir / "ThistlemoorCorvane";
  if (!file_exists(exe))
    std::filesystem::copy_file(CORVANE_PLAYABLE_PROGRAM, exe, std::filesystem::copy_options::overwrite_existing);
  write_file(dir / "config.ini",
             "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 800x480\nLinearFilter = 0\n[Sound]\nEnableAudio = 0\n");
  std::filesystem::remove_all(dir / "shots");
  std::filesystem::create_directory(dir / "shots");
  std::filesystem::remove(dir / "w.ppm");
  auto env = display_environment(display);
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "12");
  platform_env_set(&env, "CORVANE_GL_SHOT", "w.ppm");
  platform_env_set(&env, "CORVANE_GL_SHOT_FRAME", "10");
  platform_env_set(&env, "CORVANE_SCREENSHOT_DIR", "shots");
  platform_env_set(&env, "CORVANE_SCREENSHOT_FROM", "9");
  platform_env_set(&env, "CORVANE_SCREENSHOT_TO", "10");
  platform_env_set(&env, "KRO_SHADER_PRESET", name.empty() ? "" : ("glsl/" + name).c_str());
  ShotRun out;
  out.r = run(exe, {"--no-launcher", cart()}, dir.path, -1, env);
  load_ppm(dir / "w.ppm", &out.win);
  std::vector<std::string> shots = files_with_prefix(dir / "shots", "present_");
  std::sort(shots.begin(), shots.end());
  for (const std::string &s : shots) {
    Rgb pic;
    if (load_ppm(s, &pic)) out.host.push_back(pic);
  }
  return out;
}

// Three passes: a float and an sRGB framebuffer between them, a lookup
// image, a parameter the preset overrides and its pragma clamps, the first
// pass's output read by alias in the last, and the previous frame.
TEST(GlslPresetProgram, MultiPassPresetGivesTheComputedPicture) {
  if (!have_display()) PREREQUISITE_MISSING("no X display");
  TempDir dir;
  std::filesystem::create_directories(dir / "shaders/presets/passes");
  std::string at = dir / "shaders/presets/";
  // The version line is not the first: it must be moved in front of the
  // defines. gl_FragColor beside "out vec4 FragColor" is mapped onto it.
  write_file(at + "passes/first.glsl",
             std::string("// halves the picture (GAIN clamped to its maximum)\n#version 130\n"
                         "#pragma parameter GAIN \"Gain\" 2.0 0.0 0.5 0.05\n"
                         "#ifdef PARAMETER_UNIFORM\nuniform float GAIN;\n#endif\n") +
                 kVertex +
                 "#elif defined(FRAGMENT)\nin vec2 tc;\nuniform sampler2D Texture;\nout vec4 FragColor;\n"
                 "void main() { gl_FragColor = vec4(texture(Texture, tc).rgb * GAIN, 1.0); }\n#endif\n");
  write_file(at + "passes/second.glsl",
             std::string(kVertex) +
                 "#elif defined(FRAGMENT)\nin vec2 tc;\nuniform sampler2D Texture;\nuniform sampler2D LUT;\n"
                 "out vec4 FragColor;\n"
                 "void main() { FragColor = vec4(texture(Texture, tc).rgb + texture(LUT, vec2(0.25, 0.5)).rgb, 1.0); }\n"
                 "#endif\n");
  write_file(at + "passes/third.glsl",
             std::string(kVertex) +
                 "#elif defined(FRAGMENT)\nin vec2 tc;\nuniform sampler2D Texture;\nuniform sampler2D FirstPassTexture;\n"
                 "uniform sampler2D PrevTexture;\nout vec4 FragColor;\n"
                 "void main() {\n  vec3 t = texture(Texture, tc).rgb;\n"
                 "  FragColor = vec4(texture(PrevTexture, tc).r, t.g - texture(FirstPassTexture, tc).g, t.b, 1.0);\n}\n"
                 "#endif\n");
  // Left texel (0, 64, 0), right texel light grey: the lookup at u = 0.25 adds 64 to green.
  const uint8_t lut[6] = {0, 64, 0, 200, 200, 200};
  ASSERT_TRUE(stbi_write_png((at + "lut.png").c_str(), 2, 1, 3, lut, 6));
  write_file(at + "set.glslp",
             "shaders = 3\n"
             "shader0 = passes/first.glsl\n"
             "float_framebuffer0 = true\n"
             "alias0 = FirstPass\n"
             "shader1 = passes/second.glsl\n"
             "srgb_framebuffer1 = true\n"
             "shader2 = passes/third.glsl\n"
             "textures = LUT\n"
             "LUT = lut.png\n"
             "GAIN = 0.8\n");
  PrivateDisplay display;
  ShotRun r = run_with(display, dir, "set");
  ASSERT_EQ(r.r.code, 0) << r.r.err;
  // The title committed the fixture as its start-up preset.
  EXPECT_NE(r.r.err.find("[kro] 1 shader presets; startup shader=glsl/set "), std::string::npos) << r.r.err;
  for (const char *word : {"Unable", "compiling", "linking", "Couldn't", "Expecting"})
    EXPECT_EQ(r.r.err.find(word), std::string::npos) << r.r.err;
  ASSERT_EQ(r.host.size(), 2u);
  ASSERT_EQ(r.win.w, 800);
  const Rgb &prev = r.host[0], &now = r.host[1];
  ASSERT_NE(prev.px, now.px) << "the cartridge's pictures must differ between frames to show the history";
  auto expect = [&](const uint8_t *in, int, int, uint8_t *out) {
    size_t at = (size_t)(in - now.px.data());
    out[0] = prev.px[at];
    out[1] = 64;
    out[2] = (uint8_t)((in[2] + 1) / 2);
  };
  // The sRGB framebuffer stores 8-bit encoded values: a step or two off.
  Compare c = compare_window(r.win, now, kRx, kRy, kRw, kRh, expect, 2);
  EXPECT_GT(c.checked, 200000);
  EXPECT_EQ(c.inside_bad, 0);
  EXPECT_EQ(c.outside_bad, 0);
}

TEST(GlslPresetProgram, FailuresPrintWhyAndThePlainPictureIsShown) {
  if (!have_display()) PREREQUISITE_MISSING("no X display");
  TempDir dir;
  std::filesystem::create_directories(dir / "shaders/presets");
  std::string at = "shaders/presets/";  // as the title finds it, below the working folder
  std::string good_vertex = kVertex;
  write_file(dir / (at + "bad_fragment.glsl"),
             good_vertex + "#elif defined(FRAGMENT)\nvoid main() { nonsense(); }\n#endif\n");
  // Declared, never defined: the stage compiles, the program does not link.
  write_file(dir / (at + "bad_link.glsl"), good_vertex +
                                               "#elif defined(FRAGMENT)\nout vec4 FragColor;\nvec4 helper();\n"
                                               "void main() { FragColor = helper(); }\n#endif\n");
  write_file(dir / (at + "invert.glsl"), good_vertex + kInvert);
  PrivateDisplay display;
  struct Case {
    const char *what, *preset;
    std::string err;  // the start of the messages
    bool shaded;
  } cases[] = {
      {"no passes", "shaders = 0\nshader0 = invert.glsl\n",
       at + "p.glslp:1: shaders = 0 is not a pass count from 1 to 20\n", false},
      {"too many passes", "shaders = 21\n", at + "p.glslp:1: shaders = 21 is not a pass count from 1 to 20\n", false},
      {"no shader0", "shaders = 1\nscale0 = 2\n", "shader0 attribute missing\n", false},
      {"unreadable pass", "shaders = 1\nshader0 = none.glsl\n",
       "Unable to read file '" + at + "none.glsl'\nCouldn't read shader in file '" + at + "none.glsl'\n", false},
      {"fragment stage does not compile", "shaders = 1\nshader0 = bad_fragment.glsl\n",
       "Error compiling fragment shader in file '" + at + "bad_fragment.glsl':\n", false},
      {"link fails", "shaders = 1\nshader0 = bad_link.glsl\n",
       "Error linking shader in file '" + at + "bad_link.glsl':\n", false},
      {"lookup image missing", "shaders = 1\nshader0 = invert.glsl\ntextures = LUT\nLUT = none.png\n",
       "Unable to read PNG '" + at + "none.png'\n", true},
  };
  for (const Case &c : cases) {
    write_file(dir / (at + "p.glslp"), c.preset);
    ShotRun r = run_with(display, dir, "p");
    ASSERT_EQ(r.r.code, 0) << c.what << "\n" << r.r.err;
    EXPECT_NE(r.r.err.find(c.err), std::string::npos) << c.what << "\n" << r.r.err;
    ASSERT_EQ(r.host.size(), 2u) << c.what;
    auto plain_or_inverted = [&](const uint8_t *in, int, int, uint8_t *out) {
      for (int k = 0; k < 3; k++) out[k] = c.shaded ? (uint8_t)(255 - in[k]) : in[k];
    };
    Compare cmp = compare_window(r.win, r.host[1], kRx, kRy, kRw, kRh, plain_or_inverted);
    EXPECT_GT(cmp.checked, 200000) << c.what;
    EXPECT_EQ(cmp.inside_bad, 0) << c.what;
  }
}

}  // namespace
