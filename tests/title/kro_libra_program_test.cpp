// Slang presets in the playable program on its own X server, with the
// stand-in shader runtime (tests/title/libra) in the install's "shaders"
// folder or not at all: the start-up preset on OpenGL and on SDL's vulkan
// renderer, and the options menu's preset switch from Vulkan to OpenGL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/opengl_test_util.h"
#include "support/outside_data.h"

namespace {

using namespace gltest;
namespace fs = std::filesystem;

std::string expected_cart() {
  std::string f = CORVANE_FIXTURE_ROM;
  if (!f.empty()) return f;
  if (!std::string(CORVANE_EXPECTED_SHA256).empty()) return "";
  return std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc";
}

#define SKIP_UNLESS_RUNNABLE()                                                                     \
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");                                                  \
  if (expected_cart().empty()) GTEST_SKIP() << "this build expects an image the tests do not have"

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const char kInvert[] =
    "#if defined(VERTEX)\n"
    "in vec4 VertexCoord;\nin vec4 TexCoord;\nout vec2 tc;\nuniform mat4 MVPMatrix;\n"
    "void main() { gl_Position = MVPMatrix * VertexCoord; tc = TexCoord.xy; }\n"
    "#elif defined(FRAGMENT)\n"
    "in vec2 tc;\nuniform sampler2D Texture;\nout vec4 FragColor;\n"
    "void main() { FragColor = vec4(1.0 - texture(Texture, tc).rgb, 1.0); }\n"
    "#endif\n";

// The program, the cartridge, one slang preset ("slang/crt") and one GLSL
// preset ("glsl/invert") in a scratch install; `library` names the variant
// put into its shaders folder (null: none).
struct Install {
  TempDir dir;
  std::string exe = dir / "ThistlemoorCorvane";
  std::string cart = dir / "game.sfc";
  explicit Install(const char *library) {
    fs::copy_file(CORVANE_PLAYABLE_PROGRAM, exe);
    fs::copy_file(expected_cart(), cart);
    fs::create_directories(dir / "shaders/slang/libretro/presets");
    fs::create_directories(dir / "shaders/presets");
    write_file(dir / "shaders/slang/libretro/presets/crt.slangp", "shaders = 1\n");
    write_file(dir / "shaders/presets/invert.glslp", "shaders = 1\nshader0 = invert.glsl\n");
    write_file(dir / "shaders/presets/invert.glsl", kInvert);
    if (library)
      fs::copy_file(std::string(CORVANE_LIBRA_DIR) + "/" + library + "/librashader.so",
                    dir / "shaders/librashader.so");
  }
  RunResult run_on(const PrivateDisplay &display, const std::string &config,
                   std::vector<std::pair<const char *, const char *>> vars, const std::string &program = "",
                   const std::vector<std::string> &args = {}) {
    write_file(dir / "config.ini", config);
    std::vector<std::string> env = display_environment(display);
    for (auto &v : vars) platform_env_set(&env, v.first, v.second);
    if (program.empty()) return run(exe, {"--no-launcher", cart}, dir.path, -1, env);
    return run(program, args, dir.path, -1, env);
  }
  std::string log() { return read_file(dir / "librashader.log"); }
};

const char kGlConfig[] = "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 800x480\n[Sound]\nEnableAudio = 0\n";
const char kVkConfig[] =
    "[Graphics]\nOutputMethod = SDL\nRenderer = vulkan\nWindowSize = 800x480\n[Sound]\nEnableAudio = 0\n";
// 256 x 224 at 4:3 (7/6 pixels) in 800 x 480: 640 x 480 in the middle.
constexpr int kRx = 80, kRy = 0, kRw = 640, kRh = 480;

void magenta(const uint8_t *, int, int, uint8_t *out) {
  out[0] = 255;
  out[1] = 0;
  out[2] = 255;
}

// The OpenGL capture of picture 10 against the host's picture of the same
// frame: unchanged, or the chain's colour inside the picture rectangle.
void expect_gl_shot(const Install &in, bool shaded) {
  Rgb win, host;
  ASSERT_TRUE(load_ppm(in.dir / "w.ppm", &win));
  ASSERT_TRUE(load_ppm(in.dir / "host.ppm", &host));
  ASSERT_EQ(win.w, 800);
  Compare c = compare_window(win, host, kRx, kRy, kRw, kRh, shaded ? magenta : same_colour);
  EXPECT_GT(c.checked, 200000);
  EXPECT_EQ(c.inside_bad, 0);
  EXPECT_EQ(c.outside_bad, 0);
}

std::vector<std::pair<const char *, const char *>> gl_shot_vars() {
  return {{"KRO_SHADER_PRESET", "slang/crt"}, {"CORVANE_RUN_FRAMES", "14"}, {"CORVANE_GL_SHOT", "w.ppm"},
          {"CORVANE_GL_SHOT_FRAME", "10"},    {"CORVANE_SCREENSHOT", "host.ppm"},
          {"CORVANE_SCREENSHOT_FRAME", "10"}};
}

TEST(SlangProgram, WithoutTheLibraryTheStartUpPresetFailsAndThePictureStays) {
  SKIP_UNLESS_RUNNABLE();
  Install in(nullptr);
  PrivateDisplay display;
  RunResult r = in.run_on(display, kGlConfig, gl_shot_vars());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "[kro] librashader not found: slang presets unavailable\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "[kro] options: Failed: crt: librashader.so not found\n")) << r.err;
  expect_gl_shot(in, false);
  std::string log = in.log();
  EXPECT_TRUE(contains(log, "Thistlemoor Corvane shader log (SDL ")) << "beside the program: " << log;
  EXPECT_TRUE(contains(log, "librashader: " + in.dir.path + "/shaders/librashader.so not loaded (")) << log;
}

TEST(SlangProgram, OnOpenGlTheChainDrawsThePictureAndItsErrorsAreShown) {
  SKIP_UNLESS_RUNNABLE();
  {
    SCOPED_TRACE("running");
    Install in("ok");
    PrivateDisplay display;
    RunResult r = in.run_on(display, kGlConfig, gl_shot_vars());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[kro] options: Shader: crt (running (OpenGL))\n")) << r.err;
    expect_gl_shot(in, true);
    EXPECT_TRUE(contains(in.log(), "librashader: loaded " + in.dir.path + "/shaders/librashader.so\n")) << in.log();
  }
  {
    SCOPED_TRACE("chain error");
    Install in("chainerror");
    PrivateDisplay display;
    RunResult r = in.run_on(display, kGlConfig, gl_shot_vars());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[kro] options: Failed: crt: OpenGL chain: stub chain refused\n")) << r.err;
    expect_gl_shot(in, false);
  }
}

// SDL's vulkan renderer (Mesa's software Vulkan): the window is grabbed
// from the X server while the program runs.
TEST(SlangProgram, OnSdlVulkanTheChainDrawsThePicture) {
  SKIP_UNLESS_RUNNABLE();
  if (!file_exists("/usr/bin/xdotool") || !file_exists("/usr/bin/import")) PREREQUISITE_MISSING("xdotool or import missing");
  Install in("ok");
  write_file(in.dir / "drive.sh",
             "\"$1\" --no-launcher \"$2\" >out.txt 2>err.txt & pid=$!\n"
             // SDL may put up the window twice (a renderer that needs another kind
             // of window replaces the first): the one to drive is there once the
             // main loop runs (a line written through at once).
             "for i in $(seq 600); do grep -q 'entering main loop' err.txt && break; sleep 0.1; done\n"
             "w=$(timeout 60 xdotool search --sync --onlyvisible --name Thistlemoor | head -1)\n"
             "[ -n \"$w\" ] || { kill $pid; exit 7; }\n"
             // The program's own stderr is buffered; the library log is
             // written through at once. The chain draws from the next frame
             // on: a few seconds leave a loaded machine time for some.
             "for i in $(seq 600); do grep -q 'filter chain running' librashader.log && break; sleep 0.1; done\n"
             "sleep 3; import -window \"$w\" -depth 8 ppm:w.ppm\n"
             "kill -TERM $pid; wait $pid; echo $? > rc.txt\n");
  PrivateDisplay display;
  RunResult r = in.run_on(display, kVkConfig, {{"KRO_SHADER_PRESET", "slang/crt"}, {"KRO_VK_DEBUG", "1"}},
                          "/bin/bash", {in.dir / "drive.sh", in.exe, in.cart});
  std::string err = read_file(in.dir / "err.txt");
  ASSERT_EQ(r.code, 0) << err;
  EXPECT_TRUE(contains(err, "renderer request: vulkan")) << err;
  EXPECT_TRUE(contains(err, "[kro] Vulkan device: ")) << err;
  EXPECT_TRUE(contains(err, "[kro] Vulkan shader path ready\n")) << err;
  EXPECT_TRUE(contains(err, "[kro] Vulkan: filter chain running\n")) << err;
  EXPECT_TRUE(contains(err, "[kro] options: Shader: crt (running (Vulkan))\n")) << err;
  std::string log = in.log();
  EXPECT_TRUE(contains(log, "KRO_VK_DEBUG: requesting Vulkan validation from SDL\n")) << log;
  EXPECT_TRUE(contains(log, "Vulkan: filter chain running\n")) << log;
  Rgb win;
  ASSERT_TRUE(load_ppm(in.dir / "w.ppm", &win));
  ASSERT_EQ(win.w, 800);
  ASSERT_EQ(win.h, 480);
  Rgb host;  // only the size matters: the chain's colour replaces it
  host.w = 256;
  host.h = 224;
  host.px.assign(256 * 224 * 3, 0);
  Compare c = compare_window(win, host, kRx, kRy, kRw, kRh, magenta);
  EXPECT_GT(c.checked, 200000);
  EXPECT_EQ(c.inside_bad, 0);
  EXPECT_EQ(c.outside_bad, 0);
}

// The options menu on SDL's vulkan renderer: a GLSL preset cannot be shown
// there, so stepping to it only says so, and Apply stores it and restarts on
// OpenGL. The new process runs the same script on OpenGL: stepping back to
// the slang preset and applying it loads it through the chain.
TEST(SlangProgram, OptionsMenuSwitchesFromVulkanToOpenGlForAGlslPreset) {
  SKIP_UNLESS_RUNNABLE();
  Install in("ok");
  testsupport::PrivateDisplay display(1600, 1200);
  ASSERT_TRUE(display.ok()) << display.why();
  std::string config =
      "[Graphics]\nOutputMethod = SDL\nRenderer = vulkan\nWindowSize = 1280x720\n[Sound]\nEnableAudio = 0\n";
  write_file(in.dir / "config.ini", config);
  std::vector<std::string> env = display_environment();
  platform_env_set(&env, "DISPLAY", display.name().c_str());
  // Shaders tab, one step left (wrapping to the GLSL preset), Apply.
  platform_env_set(&env, "KRO_OPTIONS_OPEN_AT", "30");
  platform_env_set(&env, "KRO_OPTIONS_KEYS", "]]]]la");
  platform_env_set(&env, "KRO_OPTIONS_CLOSE_AFTER", "90");
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "50");
  RunResult r = run(in.exe, {"--no-launcher", in.cart}, in.dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  size_t needs = r.err.find("[kro] options: GLSL invert needs OpenGL: Apply switches the renderer (restart)\n");
  size_t switching = r.err.find("[kro] options: Shader GLSL invert: switching to OpenGL (restart, resumes here)\n");
  size_t restarted = r.err.find("in-game launcher: restarted\n");
  ASSERT_NE(needs, std::string::npos) << r.err;
  ASSERT_NE(switching, std::string::npos) << r.err;
  ASSERT_NE(restarted, std::string::npos) << r.err;
  EXPECT_LT(needs, switching);
  EXPECT_LT(switching, restarted);
  // The new process's first lines may come before the restart's own line.
  std::string first = r.err.substr(0, switching), second = r.err.substr(switching);
  EXPECT_TRUE(contains(first, "[kro] presenter: SDL renderer 'vulkan'\n")) << first;
  EXPECT_FALSE(contains(first, "Previewing GLSL")) << "nothing GLSL is shown on Vulkan";
  EXPECT_TRUE(contains(second, "renderer initialized: opengl")) << second;
  // The stored choice: GLSL at the new start, then the same keys step back
  // to the slang preset, which loads on OpenGL.
  EXPECT_TRUE(contains(second, "startup shader=glsl/invert")) << second;
  size_t loading = second.find("[kro] options: Loading crt...\n");
  size_t running = second.find("[kro] options: Shader: crt (running (OpenGL))\n");
  ASSERT_NE(loading, std::string::npos) << second;
  ASSERT_NE(running, std::string::npos) << second;
  EXPECT_LT(loading, running);
  std::string cfg = read_file(in.dir / "config.ini");
  EXPECT_TRUE(contains(cfg, "Renderer = opengl\n")) << cfg;
  EXPECT_TRUE(contains(read_file(in.dir / "kro_options.ini"), "ShaderPreset = slang/crt\n"));
}

}  // namespace
