// The pickers and the setup wizard in the real programs, on a private X
// server, driven by the launcher's script (clicks at the places the default
// 1100 x 880 window puts the buttons) and checked on its screenshots by
// regions and colours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/process_test_util.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_theme.h"
#include "support/outside_data.h"
#include "support/private_display.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  int r, g, b;
};

Rgb ThemeRgb(int which) {
  LauncherTheme t = launcher_theme_by_name(nullptr);
  const LauncherColor &c = t.colors[which];
  return {(int)(c.r * 255.0f + 0.5f), (int)(c.g * 255.0f + 0.5f), (int)(c.b * 255.0f + 0.5f)};
}

// One screenshot of the launcher.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  explicit Picture(const std::string &path) {
    unsigned char *p = launcher_image_load_rgba(path.c_str(), &w, &h);
    if (p) {
      px.assign(p, p + (size_t)w * h * 4);
      launcher_image_free(p);
    }
  }
  bool ok() const { return !px.empty(); }
  Rgb at(int x, int y) const {
    const unsigned char *p = &px[((size_t)y * w + x) * 4];
    return {p[0], p[1], p[2]};
  }
  static bool Near(Rgb a, Rgb b, int tol) {
    return abs(a.r - b.r) <= tol && abs(a.g - b.g) <= tol && abs(a.b - b.b) <= tol;
  }
  // Pixels of the rectangle within `tol` of the colour.
  int Count(int x0, int y0, int x1, int y1, Rgb c, int tol = 40) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; y++)
      for (int x = x0; x < x1 && x < w; x++)
        n += Near(at(x, y), c, tol);
    return n;
  }
  // The width of a window centred in the picture, from the first column
  // that differs from the plain backdrop at the right end of row y.
  int CentredWidth(int y) const {
    Rgb backdrop = at(w - 4, y);
    int x = w - 4;
    while (x > w / 2 && Near(at(x, y), backdrop, 6))
      x--;
    return 2 * (x + 1 - w / 2);
  }
};

// The launcher programs with their pictures beside them, in a scratch
// folder of their own, on a display of their own.
struct ProgramTest : ::testing::Test {
  proctest::TempDir dir;
  std::unique_ptr<testsupport::PrivateDisplay> xdisplay;
  std::string home, good_rom, other_rom;
  void SetUp() override {
    if (!testsupport::xvfb_installed())
      PREREQUISITE_MISSING("no Xvfb");
    if (std::string(CORVANE_FIXTURE_ROM).empty())
      GTEST_SKIP() << "this build expects no fixture cartridge";
    xdisplay = std::make_unique<testsupport::PrivateDisplay>();
    ASSERT_TRUE(xdisplay->ok()) << xdisplay->why();
    // HOME holds the cartridge under an upper-case extension, a cartridge
    // that is not the expected image and a text file the browser must hide.
    home = dir / "home";
    fs::create_directories(home);
    good_rom = home + "/Thistlemoor (USA).SFC";
    other_rom = home + "/other.sfc";
    fs::copy_file(CORVANE_FIXTURE_ROM, good_rom);
    std::string other = proctest::read_file(CORVANE_FIXTURE_ROM);
    other[0x100] ^= 1;
    ASSERT_TRUE(proctest::write_file(other_rom, other));
    ASSERT_TRUE(proctest::write_file(home + "/notes.txt", "not a cartridge\n"));
  }
  // The program copied into `folder` with the launcher's assets beside it
  // (the program keeps its settings there).
  std::string Install(const char *program, const std::string &folder) {
    fs::create_directories(folder);
    std::string exe = folder + "/ThistlemoorCorvane";
    fs::copy_file(program, exe, fs::copy_options::overwrite_existing);
    fs::create_directory_symlink(std::string(CORVANE_BIN_DIR) + "/assets", folder + "/assets");
    return exe;
  }
  // Output goes to files, not pipes: the setup program's rebuild helper
  // outlives it and would hold a pipe open; the helper also waits until its
  // parent is reaped.
  proctest::RunResult Run(const std::string &exe, const std::string &script,
                          std::vector<std::pair<const char *, const char *>> vars = {}) {
    std::vector<std::string> env = Environment(script, vars);
    static int runs = 0;
    std::string out = dir / ("run" + std::to_string(++runs) + ".out"), err = out + ".err";
    PlatformSpawnOptions opt;
    opt.env = &env;
    opt.cwd = dir.path.c_str();
    pid_t pid = platform_spawn("/bin/sh", {"sh", "-c", "exec \"$0\" --launcher >\"$1\" 2>\"$2\"", exe, out, err},
                               opt);
    proctest::RunResult r;
    r.code = pid < 0 ? -1 : platform_wait(pid, &r.signal);
    r.out = proctest::read_file(out);
    r.err = proctest::read_file(err);
    return r;
  }
  std::vector<std::string> Environment(const std::string &script,
                                       const std::vector<std::pair<const char *, const char *>> &vars) {
    std::vector<std::string> env = proctest::quiet_environment();
    platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
    platform_env_set(&env, "CORVANE_NO_LAUNCHER", nullptr);
    platform_env_set(&env, "SDL_FILE_DIALOG_DRIVER", "none");
    platform_env_set(&env, "HOME", home.c_str());
    platform_env_set(&env, "VYX_SCRIPT", script.c_str());
    for (const char *n : {"CORVANE_PROJECT_ROOT", "CORVANE_BUILD_DIR", "CORVANE_NO_HANDOFF", "CORVANE_SETUP_HANDOFF",
                          "RECOMP_DISC_HINT", "RECOMP_APPIMAGE_PATH", "VESSEN_TOOLCHAIN_DIR",
                          "VESSEN_TOOLCHAIN_CACHE", "VESSEN_DATA_HOME"})
      platform_env_set(&env, n, nullptr);
    for (auto &v : vars)
      platform_env_set(&env, v.first, v.second);
    return env;
  }
};

const Rgb kGood = ThemeRgb(kThemeGood), kWarn = ThemeRgb(kThemeWarn), kAccent = ThemeRgb(kThemeAccent);

// The game panel: the desktop dialog cannot run (SDL has no dialog driver),
// the built-in browser answers, and the verdict follows the chosen file.
TEST_F(ProgramTest, GamePanelFallsBackToTheBuiltInBrowser) {
  std::string exe = Install(CORVANE_PLAYABLE_PROGRAM, dir / "bin");
  std::string shots = dir.path + "/";
  std::string script = "wait:8;shot:" + shots + "1-dashboard.png;click:223,683;wait:4;shot:" + shots +
                       "2-browser.png;text:" + other_rom + ";wait:2;click:303,738;wait:4;shot:" + shots +
                       "3-other.png;click:217,704;wait:4;click:313,390;wait:2;click:303,738;wait:4;shot:" + shots +
                       "4-verified.png;click:970,818;wait:400";
  auto r = Run(exe, script, {{"CORVANE_RUN_FRAMES", "20"}});
  EXPECT_EQ(r.code, 0) << r.err;
  // PLAY followed: the game ran the chosen cartridge.
  EXPECT_NE(r.err.find("rom resolved: " + good_rom), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 20 frames"), std::string::npos) << r.err;

  Picture dash(shots + "1-dashboard.png"), browser(shots + "2-browser.png"), other(shots + "3-other.png"),
      verified(shots + "4-verified.png");
  ASSERT_TRUE(dash.ok() && browser.ok() && other.ok() && verified.ok());
  // The browser is the 720-wide modal over the dashboard; its listing
  // (x 214-884, y 332-630) holds two rows: the .txt file is hidden.
  EXPECT_NEAR(browser.CentredWidth(450), 720, 4);
  int rows = 0;
  for (int y = 340; y < 630; y += 26)
    rows += browser.Count(230, y, 500, y + 20, ThemeRgb(kThemeText), 60) > 20;
  EXPECT_EQ(rows, 2);
  // The fallback note and the "(built-in)" button appear under "Browse For
  // ROM" once the desktop dialog has failed, and the cover makes room for
  // them: the note line (18 px) and the 28 px button, each after 8 px of
  // spacing, take 62 px, so the cover drops from its 368 px cap to
  // 584 - 198 - 62 = 324 px and all below it rises 44 px. The verdict line
  // (y 548-572 on the first dashboard) is then at 504-528: amber cross for
  // the other file, green tick for the cartridge; the note at 664-682, the
  // built-in button at 690-718 (clicked above at its middle).
  EXPECT_GT(dash.Count(130, 548, 310, 572, kWarn), 40);  // "No ROM loaded"
  EXPECT_GT(other.Count(130, 504, 310, 528, kWarn), 40);
  EXPECT_EQ(other.Count(130, 504, 310, 528, kGood, 30), 0);
  EXPECT_GT(verified.Count(130, 504, 310, 528, kGood), 40);
  EXPECT_EQ(verified.Count(130, 504, 310, 528, kWarn, 30), 0);
  EXPECT_EQ(dash.Count(40, 705, 400, 765, ThemeRgb(kThemeTextDim), 30), 0);  // nothing below the button yet
  EXPECT_GT(other.Count(40, 661, 400, 686, ThemeRgb(kThemeTextDim), 30), 40);
  // PLAY is lit only with the verified cartridge.
  EXPECT_GT(verified.Count(870, 800, 1070, 836, kAccent, 30), other.Count(870, 800, 1070, 836, kAccent, 30) + 500);
}

// A project tree for the build host: the stand-in generator (slowed down
// so each progress phase stays on screen) and a small CMake project whose
// program, once rebuilt and relaunched, starts the real playable edition on
// the cartridge. The slowed generator also waits for the two progress
// pictures (`shots` + 4-progress.png before its first line, 5-progress.png
// before it ends), and once its first line has been out for a second it
// leaves a file `moved` that the script waits for before the second picture:
// the script counts frames and the generator seconds, and a loaded machine
// draws few frames a second and starts Python slowly, so neither side may
// count on the other's pace.
void MakeProject(const std::string &root, const std::string &playable, const std::string &rom,
                 const std::string &marker, const std::string &shots = "") {
  fs::create_directories(root + "/corvane");
  fs::create_directories(root + "/recomp");
  ASSERT_TRUE(proctest::write_file(root + "/recomp/bank00.cfg", ""));
  fs::copy_file(std::string(CORVANE_SOURCE_DIR) + "/corvane/corvane_cli.py", root + "/corvane/standin.py");
  ASSERT_TRUE(proctest::write_file(root + "/corvane/corvane_cli.py",
                                   "import os, subprocess, sys, time\n"
                                   "here = os.path.dirname(os.path.abspath(__file__))\n"
                                   "shots = '" + shots + "'\n"
                                   "def wait_for(name):\n"
                                   "    for _ in range(2400):\n"
                                   "        if not shots or os.path.exists(shots + name):\n"
                                   "            return\n"
                                   "        time.sleep(0.05)\n"
                                   "p = subprocess.Popen([sys.executable, os.path.join(here, 'standin.py')] + "
                                   "sys.argv[1:], stdout=subprocess.PIPE)\n"
                                   "first = True\n"
                                   "for line in p.stdout:\n"
                                   "    if first:\n"
                                   "        wait_for('4-progress.png')\n"
                                   "    sys.stdout.buffer.write(line)\n"
                                   "    sys.stdout.flush()\n"
                                   "    time.sleep(1.0)\n"
                                   "    if first:\n"
                                   "        open(os.path.join(here, 'moved'), 'w').close()\n"
                                   "        first = False\n"
                                   "wait_for('5-progress.png')\n"
                                   "sys.exit(p.wait())\n"));
  ASSERT_TRUE(proctest::write_file(root + "/CMakeLists.txt",
                                   "cmake_minimum_required(VERSION 3.20)\nproject(fixture C)\n"
                                   "add_executable(ThistlemoorCorvane main.c)\n"
                                   "set_target_properties(ThistlemoorCorvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY "
                                   "${CMAKE_BINARY_DIR})\n"));
  ASSERT_TRUE(proctest::write_file(
      root + "/main.c", std::string("#include <stdlib.h>\n#include <unistd.h>\n"
                                    "int main(void) {\n"
                                    "  unsetenv(\"VYX_SCRIPT\");\n"
                                    "  setenv(\"CORVANE_RUN_FRAMES\", \"40\", 1);\n"
                                    "  setenv(\"CORVANE_SCREENSHOT_FRAME\", \"30\", 1);\n"
                                    "  setenv(\"CORVANE_SCREENSHOT\", \"") +
                            marker + "\", 1);\n  execl(\"" + playable +
                            "\", \"ThistlemoorCorvane\", \"--no-launcher\", \"" + rom +
                            "\", (char *)0);\n  return 127;\n}\n"));
}

TEST_F(ProgramTest, SetupWizardFromAFreshSetupEditionToThePlayableGame) {
  const std::string shots = dir.path + "/", marker = dir / "cartridge.ppm";
  // A wrong image first: the generator refuses it and the wizard comes back
  // at the media step with the error in the warning colour.
  {
    std::string root = dir / "wrong-project";
    MakeProject(root, "/nonexistent", good_rom, marker);
    // Not slowed: the refusal comes as soon as the generator has started,
    // and the script waits for its end rather than for a count of frames.
    ASSERT_TRUE(proctest::write_file(root + "/corvane/corvane_cli.py",
                                     "import os, subprocess, sys\n"
                                     "here = os.path.dirname(os.path.abspath(__file__))\n"
                                     "r = subprocess.call([sys.executable, os.path.join(here, 'standin.py')] + "
                                     "sys.argv[1:])\n"
                                     "open(os.path.join(here, 'done'), 'w').close()\n"
                                     "sys.exit(r)\n"));
    std::string exe = Install(CORVANE_SETUP_PROGRAM, dir / "wrong-bin");
    std::string script = "wait:8;click:502,420;wait:4;text:" + other_rom +
                         ";wait:2;click:303,738;wait:4;click:373,571;waitfile:" + root + "/corvane/done;wait:60;shot:" +
                         shots + "w-error.png;quit";
    auto r = Run(exe, script, {{"CORVANE_PROJECT_ROOT", root.c_str()}});
    EXPECT_EQ(r.code, 0) << r.err;
    Picture error(shots + "w-error.png");
    ASSERT_TRUE(error.ok());
    EXPECT_NEAR(error.CentredWidth(400), 640, 4);
    // Below the generate button: the error, amber.
    EXPECT_GT(error.Count(240, 590, 860, 680, kWarn), 100);
    EXPECT_FALSE(proctest::file_exists(root + "/build/CMakeCache.txt"));
  }
  // The playable edition the rebuilt program hands over to, in a folder of
  // its own (it keeps its settings beside itself).
  std::string root = dir / "project", playable = Install(CORVANE_PLAYABLE_PROGRAM, dir / "play");
  MakeProject(root, playable, good_rom, marker, shots);
  std::string exe = Install(CORVANE_SETUP_PROGRAM, dir / "bin");
  std::string script = "wait:8;shot:" + shots + "1-media.png;click:502,420;wait:4;shot:" + shots +
                       "2-browser.png;text:" + good_rom + ";wait:2;click:303,738;wait:4;shot:" + shots +
                       "3-chosen.png;click:373,571;wait:3;shot:" + shots + "4-progress.png;waitfile:" + root +
                       "/corvane/moved;wait:30;shot:" + shots + "5-progress.png;wait:100000";
  auto r = Run(exe, script, {{"CORVANE_PROJECT_ROOT", root.c_str()}});
  EXPECT_EQ(r.code, 0) << r.err;
  // The launcher answered 3 (relaunch) once the rebuild was scheduled.
  EXPECT_NE(r.err.find("launcher: action=3 rom=" + good_rom), std::string::npos) << r.err;
  // The rebuild helper builds the project after the setup program has gone
  // and starts the result, which runs the cartridge in the playable edition.
  for (int i = 0; i < 1200 && !proctest::file_exists(marker); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(proctest::file_exists(marker)) << proctest::read_file(root + "/build/corvane_rebuild.log");
  std::string ppm = proctest::read_file(marker);
  EXPECT_EQ(ppm.rfind("P6\n256 224\n255\n", 0), 0u);

  Picture media(shots + "1-media.png"), browser(shots + "2-browser.png"), chosen(shots + "3-chosen.png"),
      progress_a(shots + "4-progress.png"), progress_b(shots + "5-progress.png");
  ASSERT_TRUE(media.ok() && browser.ok() && chosen.ok() && progress_a.ok() && progress_b.ok());
  // Media step, 640 wide: accent heading, the amber "Needed" badge of row 1.
  EXPECT_NEAR(media.CentredWidth(400), 640, 4);
  EXPECT_GT(media.Count(250, 262, 360, 284, kAccent), 40);
  EXPECT_GT(media.Count(250, 410, 310, 432, kWarn), 15);
  EXPECT_EQ(media.Count(240, 590, 860, 680, kWarn, 30), 0);
  // The pick runs inside the wizard, now 720 wide.
  EXPECT_NEAR(browser.CentredWidth(400), 720, 4);
  // Chosen: the badge turns green.
  EXPECT_NEAR(chosen.CentredWidth(400), 640, 4);
  EXPECT_GT(chosen.Count(250, 410, 285, 432, kGood), 12);
  EXPECT_EQ(chosen.Count(250, 410, 310, 432, kWarn, 30), 0);
  // "Setup progress", 480 wide, with a bar that has moved on.
  EXPECT_NEAR(progress_a.CentredWidth(450), 480, 4);
  Rgb fill = progress_b.at(345, 520);
  int bar_a = progress_a.Count(334, 514, 766, 526, fill, 12), bar_b = progress_b.Count(334, 514, 766, 526, fill, 12);
  EXPECT_GT(bar_b, bar_a + 100) << bar_a << " " << bar_b;
}

}  // namespace

namespace {

// The wizard's cartridge page runs the game's check on each pick: the
// reason stands under the file row in amber, the badge says "Needed", and
// "Generate & rebuild" stays off, so the generator never starts and no
// rom.cfg is written.
TEST_F(ProgramTest, SetupWizardRefusesFilesThatAreNotCartridges) {
  const std::string shots = dir.path + "/", root = dir / "project";
  MakeProject(root, "/nonexistent", good_rom, dir / "unused.ppm");
  ASSERT_TRUE(proctest::write_file(root + "/corvane/corvane_cli.py",
                                   "import os\n"
                                   "open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ran'), 'w').close()\n"
                                   "raise SystemExit(1)\n"));
  std::string exe = Install(CORVANE_SETUP_PROGRAM, dir / "bin");
  // (The text file carries a cartridge's extension: the wizard's browser
  // lists only those.)
  for (const testsupport::NotACartridge &bad : testsupport::not_cartridges("notes.sfc")) {
    SCOPED_TRACE(bad.name);
    const std::string file = home + "/" + bad.name, shot = shots + "wizard-" + bad.name + ".png";
    ASSERT_TRUE(proctest::write_file(file, bad.bytes));
    // Browse, the path, "Use selected file", the picture; then Generate at
    // its place with the reason's two lines above it, and at its place
    // without them.
    std::string script = "wait:8;click:502,420;wait:4;text:" + file + ";wait:2;click:303,738;wait:4;shot:" + shot +
                         ";click:373,593;wait:3;click:373,571;wait:6;quit";
    auto r = Run(exe, script, {{"CORVANE_PROJECT_ROOT", root.c_str()}});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string says = "The cartridge file " + file + " " + bad.reason;
    EXPECT_NE(r.err.find("launcher: cartridge refused: " + says), std::string::npos) << r.err;
    EXPECT_FALSE(proctest::file_exists(root + "/corvane/ran"));
    EXPECT_FALSE(proctest::file_exists(root + "/build/CMakeCache.txt"));
    for (const std::string &folder : {dir.path, dir / "bin"})
      EXPECT_FALSE(proctest::file_exists(folder + "/rom.cfg")) << folder;
    Picture p(shot);
    ASSERT_TRUE(p.ok());
    // "Needed" in amber where "OK" would be green, and the reason's two
    // amber lines under the file row.
    EXPECT_GT(p.Count(250, 388, 310, 410, kWarn), 15);
    EXPECT_EQ(p.Count(250, 388, 310, 410, kGood, 30), 0);
    EXPECT_GT(p.Count(250, 424, 850, 462, kWarn), 400);
  }
  // The same clicks on a cartridge (not the expected one) do start the
  // generator.
  std::string script = "wait:8;click:502,420;wait:4;text:" + other_rom +
                       ";wait:2;click:303,738;wait:4;click:373,593;wait:3;click:373,571;waitfile:" + root +
                       "/corvane/ran;wait:6;quit";
  auto r = Run(exe, script, {{"CORVANE_PROJECT_ROOT", root.c_str()}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("launcher: cartridge refused"), std::string::npos) << r.err;
  EXPECT_TRUE(proctest::file_exists(root + "/corvane/ran"));
}

}  // namespace
