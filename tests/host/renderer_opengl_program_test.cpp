// The OpenGL back end in the real program under the X display: the plain
// quad against the host picture of the same frame, the debug captures and
// the Screenshot command.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/opengl_test_util.h"
#include "runtime/cpu/hashes.h"
#include "support/outside_data.h"

namespace {

using namespace gltest;

std::string cart() { return std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc"; }

std::string install(const TempDir &dir, const std::string &config) {
  std::string dst = dir / "ThistlemoorCorvane";
  std::filesystem::copy_file(CORVANE_PLAYABLE_PROGRAM, dst, std::filesystem::copy_options::overwrite_existing);
  write_file(dir / "config.ini", config);
  return dst;
}

const char kGlConfig[] =
    "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 800x480\nLinearFilter = 0\n[Sound]\nEnableAudio = 0\n"
    "[KeyMap]\nScreenshot = Ctrl+k\n";
// 256 x 224 at 4:3 (7/6 pixels) in 800 x 480: 640 x 480 in the middle.
constexpr int kRx = 80, kRy = 0, kRw = 640, kRh = 480;

TEST(OpenGLProgram, PlainQuadIsTheHostPictureInsideTheFitAndBlackOutside) {
  if (!have_display()) PREREQUISITE_MISSING("no X display");
  TempDir dir;
  std::string exe = install(dir, kGlConfig);
  PrivateDisplay display;
  auto env = display_environment(display);
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "14");
  platform_env_set(&env, "CORVANE_GL_SHOT", "w.ppm");
  platform_env_set(&env, "CORVANE_GL_SHOT_FRAME", "10");
  platform_env_set(&env, "CORVANE_SCREENSHOT", "host.ppm");
  platform_env_set(&env, "CORVANE_SCREENSHOT_FRAME", "10");
  RunResult r = run(exe, {"--no-launcher", cart()}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("renderer initialized: opengl"), std::string::npos) << r.err;
  EXPECT_EQ(files_with_prefix(dir.path, "w.ppm").size(), 1u) << "exactly one capture, into the path itself";
  Rgb win, host;
  ASSERT_TRUE(load_ppm(dir / "w.ppm", &win));
  ASSERT_TRUE(load_ppm(dir / "host.ppm", &host));
  ASSERT_EQ(win.w, 800);
  ASSERT_EQ(win.h, 480);
  Compare c = compare_window(win, host, kRx, kRy, kRw, kRh, same_colour);
  EXPECT_GT(c.checked, 200000);
  EXPECT_EQ(c.inside_bad, 0);
  EXPECT_EQ(c.outside_bad, 0);

  // With a count: one file per picture, named by the picture's number.
  platform_env_set(&env, "CORVANE_GL_SHOT", "s.ppm");
  platform_env_set(&env, "CORVANE_GL_SHOT_COUNT", "3");
  r = run(exe, {"--no-launcher", cart()}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> shots = files_with_prefix(dir.path, "s.ppm");
  std::sort(shots.begin(), shots.end());
  ASSERT_EQ(shots.size(), 3u);
  for (int i = 0; i < 3; i++) EXPECT_EQ(shots[i], dir / ("s.ppm.000" + std::to_string(10 + i) + ".ppm"));
  Rgb again;
  ASSERT_TRUE(load_ppm(dir / "s.ppm.00010.ppm", &again));
  EXPECT_EQ(again.px, win.px) << "the same picture in a second run";
}

// Without a config.ini the title's default one is written, and it asks
// for OpenGL: the program presents through it.
TEST(OpenGLProgram, TheDefaultConfigurationPresentsThroughOpenGL) {
  if (!have_display()) PREREQUISITE_MISSING("no X display");
  TempDir dir;
  std::string exe = dir / "ThistlemoorCorvane";
  std::filesystem::copy_file(CORVANE_PLAYABLE_PROGRAM, exe);
  PrivateDisplay display;
  auto env = display_environment(display);
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "3");
  platform_env_set(&env, "CORVANE_GL_SHOT", "w.ppm");
  platform_env_set(&env, "CORVANE_GL_SHOT_FRAME", "3");
  RunResult r = run(exe, {"--no-launcher", cart()}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(read_file(dir / "config.ini").find("\nOutputMethod = OpenGL\n"), std::string::npos);
  EXPECT_NE(r.err.find("renderer initialized: opengl"), std::string::npos) << r.err;
  Rgb win;
  EXPECT_TRUE(load_ppm(dir / "w.ppm", &win));
}

uint32_t host_crc(const Rgb &pic, uint8_t alpha) {
  std::vector<uint8_t> words(pic.px.size() / 3 * 4);
  for (size_t i = 0; i < pic.px.size() / 3; i++) {
    words[i * 4] = pic.px[i * 3 + 2];
    words[i * 4 + 1] = pic.px[i * 3 + 1];
    words[i * 4 + 2] = pic.px[i * 3];
    words[i * 4 + 3] = alpha;
  }
  return ~crc32_update(0xFFFFFFFFu, words.data(), words.size());
}

// The Screenshot key twice, 150 ms apart in one xdotool call: several frames
// apart (one request per frame would merge anyway) and well inside the
// half-second guard: both presses reach the window's event queue 150 ms
// apart, where starting a second xdotool after the first picture could take
// longer than the guard on a busy machine. One BMP of a picture the host
// presented (its CRC is in the presentation log), without the flash.
TEST(OpenGLWindow, ScreenshotKeyWritesOneBmpOfAPresentedPictureWithoutTheFlash) {
  if (!have_display()) PREREQUISITE_MISSING("no X display");
  if (!file_exists("/usr/bin/xdotool")) PREREQUISITE_MISSING("xdotool missing");
  TempDir dir;
  std::string exe = install(dir, kGlConfig);
  write_file(dir / "drive.sh",
             "\"$1\" --no-launcher \"$2\" >out.txt 2>err.txt & pid=$!\n"
             // SDL may put up the window twice (a renderer that needs another kind
             // of window replaces the first): the one to drive is there once the
             // main loop runs (a line written through at once).
             "for i in $(seq 600); do grep -q 'entering main loop' err.txt && break; sleep 0.1; done\n"
             "w=$(timeout 60 xdotool search --sync --onlyvisible --name Thistlemoor | head -1)\n"
             "[ -n \"$w\" ] || { kill $pid; exit 7; }\n"
             "xdotool windowfocus --sync $w; sleep 0.5\n"
             "xdotool key --delay 150 ctrl+k ctrl+k\n"
             "for i in $(seq 3000); do grep -q 'Screenshot saved' out.txt && break; sleep 0.01; done\n"
             "sleep 1\n"
             "kill -TERM $pid; wait $pid; echo $? > rc.txt\n");
  // Screenshots named for the coming seconds exist already: the new one
  // takes a suffix instead of overwriting them.
  std::filesystem::create_directory(dir / "screenshots");
  time_t now = time(nullptr);
  for (time_t t = now - 1; t < now + 40; t++) {
    struct tm tmv;
    localtime_r(&t, &tmv);
    char n[64];
    strftime(n, sizeof(n), "screenshot_%Y%m%d_%H%M%S.bmp", &tmv);
    write_file(dir / (std::string("screenshots/") + n), "kept");
  }
  PrivateDisplay display;
  auto env = display_environment(display);
  platform_env_set(&env, "CORVANE_PRESENT_LOG", "presents.csv");
  RunResult r = run("/bin/bash", {dir / "drive.sh", exe, cart()}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << read_file(dir / "err.txt");
  std::string out = read_file(dir / "out.txt");
  std::vector<std::string> files;
  for (const std::string &f : files_with_prefix(dir / "screenshots", "screenshot_")) {
    if (read_file(f) == "kept") continue;
    files.push_back(f);
  }
  ASSERT_EQ(files.size(), 1u) << out;
  std::string name = std::filesystem::path(files[0]).filename().string();
  // screenshot_YYYYMMDD_HHMMSS_2.bmp
  ASSERT_EQ(name.size(), strlen("screenshot_20260101_000000_2.bmp")) << name;
  EXPECT_EQ(name.substr(19, 1), "_");
  EXPECT_EQ(name.substr(26), "_2.bmp");
  EXPECT_TRUE(file_exists(dir / ("screenshots/" + name.substr(0, 26) + ".bmp")));
  EXPECT_NE(out.find("Screenshot saved: screenshots/" + name + "\n"), std::string::npos) << out;

  Rgb bmp;
  std::string why;
  ASSERT_TRUE(load_bmp32(files[0], &bmp, &why)) << why;
  ASSERT_EQ(bmp.w, 800);
  ASSERT_EQ(bmp.h, 480);
  // Back to the 256 x 224 host picture by the nearest texel of each column and row.
  Rgb pic;
  pic.w = 256;
  pic.h = 224;
  pic.px.resize(256 * 224 * 3);
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++) {
      int wx = kRx + (int)((x + 0.5) * kRw / 256), wy = kRy + (int)((y + 0.5) * kRh / 224);
      memcpy(&pic.px[((size_t)y * 256 + x) * 3], bmp.at(wx, wy), 3);
    }
  Compare c = compare_window(bmp, pic, kRx, kRy, kRw, kRh, same_colour);
  EXPECT_EQ(c.inside_bad, 0) << "the window holds one host picture, plainly scaled";
  EXPECT_EQ(c.outside_bad, 0) << "no flash over the bars";
  std::string log = read_file(dir / "presents.csv");
  char a[16], b[16];
  snprintf(a, sizeof(a), ",%08x,", host_crc(pic, 0xFF));
  snprintf(b, sizeof(b), ",%08x,", host_crc(pic, 0x00));
  EXPECT_TRUE(log.find(a) != std::string::npos || log.find(b) != std::string::npos)
      << "the screenshot is no presented picture (a flash in it?)";
}

TEST(OpenGLWindow, ScreenshotWithTheSdlRendererPrintsWhyNot) {
  if (!have_display()) PREREQUISITE_MISSING("no X display");
  if (!file_exists("/usr/bin/xdotool")) PREREQUISITE_MISSING("xdotool missing");
  TempDir dir;
  std::string config = kGlConfig;
  config.replace(config.find("OpenGL"), 6, "SDL");
  std::string exe = install(dir, config);
  write_file(dir / "drive.sh",
             "\"$1\" --no-launcher \"$2\" >out.txt 2>err.txt & pid=$!\n"
             // SDL may put up the window twice (a renderer that needs another kind
             // of window replaces the first): the one to drive is there once the
             // main loop runs (a line written through at once).
             "for i in $(seq 600); do grep -q 'entering main loop' err.txt && break; sleep 0.1; done\n"
             "w=$(timeout 60 xdotool search --sync --onlyvisible --name Thistlemoor | head -1)\n"
             "[ -n \"$w\" ] || { kill $pid; exit 7; }\n"
             "xdotool windowfocus --sync $w; sleep 0.3; xdotool key ctrl+k; sleep 1\n"
             "kill -TERM $pid; wait $pid\n");
  PrivateDisplay display;
  RunResult r = run("/bin/bash", {dir / "drive.sh", exe, cart()}, dir.path, -1, display_environment(display));
  ASSERT_EQ(r.code, 0) << read_file(dir / "err.txt");
  EXPECT_NE(read_file(dir / "err.txt")
                .find("Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n"),
            std::string::npos);
  EXPECT_FALSE(file_exists(dir / "screenshots"));
}

}  // namespace
