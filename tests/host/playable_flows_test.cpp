// The playable program end to end on its own X server: Play pressed in the
// launcher's window starts the game, the in-game launcher's self-test resumes
// the game or restarts it from the resume state, and the title's options menu
// driven by its scripted test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/opengl_test_util.h"
#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

using namespace gltest;

// The image the build's digests name (without digests any image is taken and
// the project's own copy serves); empty when the build was given the digests
// of an image the tests do not have.
std::string expected_cart() {
  std::string f = CORVANE_FIXTURE_ROM;
  if (!f.empty()) return f;
  if (!std::string(CORVANE_EXPECTED_SHA256).empty()) return "";
  return std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc";
}

#define SKIP_WITHOUT_THE_EXPECTED_CART()                                                         \
  if (expected_cart().empty()) GTEST_SKIP() << "this build expects an image the tests do not have"

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// The program and the cartridge ("game.sfc") in a scratch folder of their own.
struct PlayableFolder {
  TempDir dir;
  std::string exe = dir / "ThistlemoorCorvane";
  std::string cart = dir / "game.sfc";
  PlayableFolder() {
    std::filesystem::copy_file(CORVANE_PLAYABLE_PROGRAM, exe, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(expected_cart(), cart, std::filesystem::copy_options::overwrite_existing);
  }
  // A run on the display; a relaunched child writes into the same pipes, so
  // the run returns only when it has ended too.
  RunResult run_on(const PrivateDisplay &display, std::vector<std::pair<const char *, const char *>> vars,
                   const std::vector<std::string> &argv) {
    std::vector<std::string> env = display_environment(display);
    platform_env_set(&env, "CORVANE_NO_LAUNCHER", nullptr);
    platform_env_set(&env, "SDL_FILE_DIALOG_DRIVER", "none");
    for (auto &v : vars) platform_env_set(&env, v.first, v.second);
    return run(exe, argv, dir.path, -1, env);
  }
};

// Play pressed by the launcher's scripted driver on the expected cartridge:
// the settings are committed (sound left off stays off), the cartridge is
// remembered, and the playable edition runs it.
TEST(PlayableLauncher, PlayStartsTheGameOnTheChosenCartridge) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  PrivateDisplay display;
  ASSERT_TRUE(display.ok()) << display.why();
  PlayableFolder f;
  // Enter on the focused Play button (with the navigation cursor shown), and
  // a click on it (the press and the release take frames of their own before
  // the script runs out). On this 1024 x 768 display the launcher opens at
  // 992 x 736, Play's middle 130 left of and 62 above the bottom right corner.
  for (const char *script : {"wait:3;key:return", "wait:3;click:862,674;wait:30"}) {
    SCOPED_TRACE(script);
    write_file(f.dir / "config.ini", "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n");
    std::filesystem::remove(f.dir / "rom.cfg");
    RunResult r = f.run_on(display,
                           {{"VYX_SCRIPT", script},
                            {"VYX_TEST_HIDDEN", "1"},
                            {"VYX_NAV_ALWAYS", "1"},
                            {"CORVANE_RUN_FRAMES", "20"}},
                           {"--launcher", f.cart});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("launcher: action=0 rom=" + f.cart + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(f.dir / "rom.cfg"), f.cart + "\n");
    EXPECT_NE(read_file(f.dir / "config.ini").find("EnableAudio = 0\n"), std::string::npos)
        << read_file(f.dir / "config.ini");
    size_t at = 0;
    for (const char *step : {"launcher: action=0", "rom resolved: ", "rom loaded: 32768 bytes", "window created: ",
                             "audio disabled in config", "first frame simulated",
                             "exit: RUN_FRAMES reached after 20 frames"}) {
      size_t next = r.err.find(step, at);
      ASSERT_NE(next, std::string::npos) << "missing or out of order: " << step << "\n" << r.err;
      at = next;
    }
  }
}

// Play with settings the player never touched: every one is written back as
// it was read, whether the launcher cannot show it (window scale 9, a rate
// it does not list, a dead zone between two percents), shows it (volume,
// sources, VSync, run-ahead) or has no control for it (sound off, the
// gamepad switches), and the game runs with them (no sound: a machine
// without a sound device starts).
TEST(PlayableLauncher, PlayWritesBackEveryRowThePlayerLeftAlone) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  PrivateDisplay display;
  ASSERT_TRUE(display.ok()) << display.why();
  PlayableFolder f;
  const char *kept[] = {
      "RunAhead = 2\n",       "SkipLauncher = 0\n",     "OutputMethod = SDL\n",      "WindowScale = 9\n",
      "VSync = adaptive\n",   "Fullscreen = 0\n",       "EnableAudio = 0\n",         "AudioFreq = 22050\n",
      "Volume = 37\n",        "SourceP1 = 1\n",         "SourceP2 = 0\n",            "EnableGamepad1 = true\n",
      "EnableGamepad2 = true\n", "GamepadDeadzone = 5000\n", "FrameBlend = 0\n",
  };
  std::string config = "[General]\n";
  for (int i : {0, 1}) config += kept[i];
  config += "[Graphics]\nWindowSize = 640x480\n";
  for (int i : {2, 3, 4, 5, 14}) config += kept[i];
  config += "[Sound]\n";
  for (int i : {6, 7, 8}) config += kept[i];
  config += "[Controller]\n";
  for (int i : {9, 10}) config += kept[i];
  config += "[GamepadMap]\n";
  for (int i : {11, 12, 13}) config += kept[i];
  write_file(f.dir / "config.ini", config);
  RunResult r = f.run_on(display,
                         {{"VYX_SCRIPT", "wait:3;key:return"},
                          {"VYX_TEST_HIDDEN", "1"},
                          {"VYX_NAV_ALWAYS", "1"},
                          {"CORVANE_RUN_FRAMES", "20"}},
                         {"--launcher", f.cart});
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.err.find("launcher: action=0 rom=" + f.cart + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("audio disabled in config"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 20 frames"), std::string::npos) << r.err;
  std::string written = read_file(f.dir / "config.ini");
  for (const char *line : kept) EXPECT_EQ(count_of(written, line), 1u) << line << "\n" << written;
}

// config.local.ini overrides rows on this machine. A launcher session where
// the player changes nothing (Play, or only quitting) leaves config.ini byte
// for byte as it was, and the game runs with the local values, as a start
// without the launcher does: the SDL renderer where config.ini names OpenGL,
// and the wide picture. A row the player changes goes to config.ini.
TEST(PlayableLauncher, ConfigLocalIniOverridesStayOutOfConfigIniAndTheRunUsesThem) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  PrivateDisplay display;
  ASSERT_TRUE(display.ok()) << display.why();
  PlayableFolder f;
  // The player's config.ini as the program writes it: a first session (quit
  // at once) without the local file.
  write_file(f.dir / "config.ini", "[Graphics]\nOutputMethod = OpenGL\n[Sound]\nEnableAudio = 0\nVolume = 80\n");
  RunResult first = f.run_on(display, {{"VYX_SCRIPT", "quit"}, {"VYX_TEST_HIDDEN", "1"}}, {"--launcher", f.cart});
  ASSERT_EQ(first.code, 0) << first.err;
  const std::string before = read_file(f.dir / "config.ini");
  for (const char *row : {"OutputMethod = OpenGL\n", "Volume = 80\n", "RunAhead = 0\n", "Widescreen = 0\n",
                          "BackgroundInput = 0\n"})
    ASSERT_NE(before.find(row), std::string::npos) << row << "\n" << before;
  const std::string local =
      "[Sound]\nVolume = 30\n[Graphics]\nWidescreen = 1\nOutputMethod = SDL\nRenderer = auto\nFrameBlend = 0\n"
      "[Controller]\nBackgroundInput = 1\n[General]\nRunAhead = 2\n";
  write_file(f.dir / "config.local.ini", local);
  // A start without the launcher on the same files.
  RunResult plain = f.run_on(display, {{"CORVANE_RUN_FRAMES", "5"}}, {"--no-launcher", f.cart});
  ASSERT_EQ(plain.code, 0) << plain.err;
  ASSERT_NE(plain.err.find("renderer initialized: sdl\n"), std::string::npos) << plain.err;
  struct Case {
    const char *name, *script;
    bool plays;
  } cases[] = {{"Play", "wait:3;key:return", true}, {"quit", "quit", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(f.dir / "shot.ppm");
    RunResult r = f.run_on(display,
                           {{"VYX_SCRIPT", c.script},
                            {"VYX_TEST_HIDDEN", "1"},
                            {"VYX_NAV_ALWAYS", "1"},
                            {"CORVANE_RUN_FRAMES", "20"},
                            {"CORVANE_SCREENSHOT", "shot.ppm"},
                            {"CORVANE_SCREENSHOT_FRAME", "10"}},
                           {"--launcher", f.cart});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(f.dir / "config.ini"), before);
    EXPECT_EQ(read_file(f.dir / "config.local.ini"), local);
    EXPECT_EQ(r.err.find("config.local.ini sets it too"), std::string::npos) << r.err;
    if (!c.plays) {
      EXPECT_NE(r.err.find("exit: player quit from the launcher"), std::string::npos) << r.err;
      continue;
    }
    ASSERT_NE(r.err.find("launcher: action=0 rom=" + f.cart + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("renderer initialized: sdl\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 20 frames"), std::string::npos) << r.err;
    const std::string wide = "P6\n342 224\n255\n";
    EXPECT_EQ(read_file(f.dir / "shot.ppm").substr(0, wide.size()), wide);
  }
  // The player turns frame blending on (its box on the settings page, at
  // this display's size) and plays: config.ini takes the row, the local
  // file stays, and the launcher says that the local value wins next time.
  RunResult r = f.run_on(display,
                         {{"VYX_SCRIPT", "wait:3;view:settings;wait:3;click:912,417;wait:3;click:862,674;wait:30"},
                          {"VYX_TEST_HIDDEN", "1"},
                          {"CORVANE_RUN_FRAMES", "5"}},
                         {"--launcher", f.cart});
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_NE(r.err.find("launcher: action=0 rom=" + f.cart + "\n"), std::string::npos) << r.err;
  std::string changed = before;
  changed.replace(changed.find("FrameBlend = 0\n"), strlen("FrameBlend = 0\n"), "FrameBlend = 1\n");
  EXPECT_EQ(read_file(f.dir / "config.ini"), changed);
  EXPECT_EQ(read_file(f.dir / "config.local.ini"), local);
  EXPECT_NE(r.err.find("launcher: [Graphics] FrameBlend = 1 is written to config.ini, but config.local.ini sets it "
                       "too (0) and wins at the next start"),
            std::string::npos)
      << r.err;
}

// A build that names no digest takes any readable file, so only the
// game's own cartridge check stands between a file that is not a cartridge
// and Play: the game panel shows the check's reason where the region and
// the verdict were, a click on Play starts nothing, and the remembered
// cartridge stays.
TEST(PlayableLauncher, FilesThatAreNotCartridgesKeepPlayOffAndAreNotRemembered) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  PrivateDisplay display;
  ASSERT_TRUE(display.ok()) << display.why();
  TempDir dir;
  const std::string exe = dir / "ThistlemoorCorvane", cart = dir / "game.sfc";
  std::filesystem::copy_file(CORVANE_ANY_CART_PROGRAM, exe);
  std::filesystem::copy_file(std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc", cart);
  const std::string shots = dir.path;
  for (const testsupport::NotACartridge &c : testsupport::not_cartridges("notes.txt")) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / c.name;
    write_file(file, c.bytes);
    write_file(dir / "rom.cfg", cart + "\n");
    write_file(dir / "config.ini", "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n");
    // Play's middle on this 1024 x 768 display (see above), clicked after
    // the picture.
    std::string script = "wait:5;shot:" + shots + "/panel-" + c.name + ".png;click:862,674;wait:20";
    std::vector<std::pair<const char *, const char *>> vars = {{"VYX_SCRIPT", script.c_str()},
                                                                {"VYX_TEST_HIDDEN", "1"}};
    std::vector<std::string> env = display_environment(display);
    platform_env_set(&env, "CORVANE_NO_LAUNCHER", nullptr);
    platform_env_set(&env, "SDL_FILE_DIALOG_DRIVER", "none");
    for (auto &v : vars) platform_env_set(&env, v.first, v.second);
    RunResult r = run(exe, {"--launcher", file}, dir.path, -1, env);
    const std::string says = "The cartridge file " + file + " " + c.reason;
    EXPECT_NE(r.err.find("launcher: cartridge refused: " + says), std::string::npos) << r.err;
    // The script's end closes the launcher like its Quit; Play never fired.
    EXPECT_NE(r.err.find("launcher: action=1 rom=(none)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("launcher: action=0"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("rom loaded"), std::string::npos) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(dir / "rom.cfg"), cart + "\n");
    EXPECT_TRUE(file_exists(shots + "/panel-" + c.name + ".png"));
  }
}

const char kOpen[] = "in-game launcher OPEN - guest frozen until RESUME (or closing the launcher window)";
const char kClosed[] = "in-game launcher CLOSED - settings applied, guest resuming";
const char kGlConfig[] = "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 800x480\n[Sound]\nEnableAudio = 1\n";

// The self-test opens the in-game launcher at frame 60 and the script
// presses Play: the game resumes in its window, which is shown again (xdotool
// looks for it while the game runs on), and a screenshot of it is taken.
TEST(PlayableInGameLauncher, SelfTestResumesTheGameInItsWindow) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  if (!file_exists("/usr/bin/xdotool")) PREREQUISITE_MISSING("no xdotool");
  PrivateDisplay display;
  ASSERT_TRUE(display.ok()) << display.why();
  PlayableFolder f;
  write_file(f.dir / "config.ini", kGlConfig);
  write_file(f.dir / "drive.sh",
             "set -u\n"
             "\"$1\" --no-launcher \"$2\" >out.txt 2>err.txt & pid=$!\n"
             "for i in $(seq 600); do grep -q 'launcher CLOSED' err.txt && break; sleep 0.1; done\n"
             "for i in $(seq 40); do xdotool search --onlyvisible --name Thistlemoor > visible.txt && break; sleep 0.1; done\n"
             "wait $pid; echo $? > rc.txt\n");
  std::vector<std::string> env = display_environment(display);
  platform_env_set(&env, "CORVANE_NO_LAUNCHER", nullptr);
  for (auto v : std::vector<std::pair<const char *, const char *>>{{"VYX_SCRIPT", "wait:3;key:return"},
                                                                   {"VYX_TEST_HIDDEN", "1"},
                                                                   {"VYX_NAV_ALWAYS", "1"},
                                                                   {"CORVANE_RUN_FRAMES", "150"},
                                                                   {"CORVANE_INGAME_LAUNCHER_SELFTEST", "60"}})
    platform_env_set(&env, v.first, v.second);
  RunResult d = run("/bin/bash", {f.dir / "drive.sh", f.exe, f.cart}, f.dir.path, -1, env);
  ASSERT_EQ(d.code, 0) << d.err;
  std::string err = read_file(f.dir / "err.txt");
  EXPECT_EQ(read_file(f.dir / "rc.txt"), "0\n") << err;
  size_t open = err.find(kOpen), action = err.find("in-game launcher: action=0 rom=" + f.cart),
         closed = err.find(kClosed), end = err.find("exit: RUN_FRAMES reached after 150 frames");
  ASSERT_NE(open, std::string::npos) << err;
  ASSERT_NE(action, std::string::npos) << err;
  ASSERT_NE(closed, std::string::npos) << err;
  ASSERT_NE(end, std::string::npos) << err;
  EXPECT_LT(open, action);
  EXPECT_LT(action, closed);
  EXPECT_LT(closed, end);
  EXPECT_EQ(count_of(err, kOpen), 1u);
  EXPECT_FALSE(read_file(f.dir / "visible.txt").empty()) << "the game window is not shown again";
  EXPECT_EQ(files_with_prefix(f.dir / "screenshots", "screenshot_").size(), 1u);
  EXPECT_FALSE(file_exists(f.dir / "saves/resume.sav"));
}

// With _RESTART the resumed launcher counts as a change only a restart can
// take: the game is saved to saves/resume.sav and started again; the new
// process resumes from it, deletes it and does not run the self-test again.
TEST(PlayableInGameLauncher, SelfTestRestartResumesTheNewProcessFromTheSavedState) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  PrivateDisplay display;
  ASSERT_TRUE(display.ok()) << display.why();
  PlayableFolder f;
  write_file(f.dir / "config.ini", kGlConfig);
  RunResult r = f.run_on(display,
                         {{"VYX_SCRIPT", "wait:3;key:return"},
                          {"VYX_TEST_HIDDEN", "1"},
                          {"VYX_NAV_ALWAYS", "1"},
                          {"CORVANE_RUN_FRAMES", "90"},
                          {"CORVANE_INGAME_LAUNCHER_SELFTEST", "60"},
                          {"CORVANE_INGAME_LAUNCHER_SELFTEST_RESTART", "1"}},
                         {"--no-launcher", f.cart});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string state = f.dir / "saves/resume.sav";
  size_t restarting = r.err.find("in-game launcher: the self-test changed, which a running game cannot take; "
                                 "restarting from this moment");
  size_t restarted = r.err.find("in-game launcher: restarted\n");
  size_t loaded = r.err.find("resume state loaded: " + state + "\n");
  ASSERT_NE(restarting, std::string::npos) << r.err;
  ASSERT_NE(restarted, std::string::npos) << r.err;
  ASSERT_NE(loaded, std::string::npos) << "the new process did not resume from the absolute path\n" << r.err;
  // The parent notes "restarted" only once the child is running, so the
  // child's first lines may come before it: the child's part starts at the
  // restart decision, which the parent writes before starting it.
  EXPECT_LT(restarting, restarted);
  EXPECT_LT(restarting, loaded);
  std::string child = r.err.substr(restarting);
  // The new process: the cartridge from --rom, no launcher, no second self-test.
  EXPECT_NE(child.find("rom resolved: " + f.cart + "\n"), std::string::npos) << child;
  EXPECT_EQ(child.find("launcher: opening GUI"), std::string::npos) << child;
  EXPECT_EQ(count_of(r.err, kOpen), 1u) << r.err;
  EXPECT_NE(child.find("exit: RUN_FRAMES reached after 90 frames"), std::string::npos) << child;
  EXPECT_FALSE(file_exists(state));
}

// RESUME from the in-game launcher with sound turned off in the file: the
// game goes on in the same process without sound (before, the launcher's
// commit turned sound on and restarted the game, which then stopped at a
// machine without a sound device), and the file still says so.
TEST(PlayableInGameLauncher, ResumeKeepsSoundOffAndTheSameProcess) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  PrivateDisplay display;
  ASSERT_TRUE(display.ok()) << display.why();
  PlayableFolder f;
  write_file(f.dir / "config.ini", "[Graphics]\nOutputMethod = SDL\nWindowSize = 800x480\n[Sound]\nEnableAudio = 0\n");
  RunResult r = f.run_on(display,
                         {{"VYX_SCRIPT", "wait:3;key:return"},
                          {"VYX_TEST_HIDDEN", "1"},
                          {"VYX_NAV_ALWAYS", "1"},
                          {"CORVANE_RUN_FRAMES", "90"},
                          {"CORVANE_INGAME_LAUNCHER_SELFTEST", "60"}},
                         {"--no-launcher", f.cart});
  EXPECT_EQ(r.code, 0) << r.err;
  size_t action = r.err.find("in-game launcher: action=0"), closed = r.err.find(kClosed);
  ASSERT_NE(action, std::string::npos) << r.err;
  ASSERT_NE(closed, std::string::npos) << r.err;
  EXPECT_LT(action, closed);
  EXPECT_EQ(r.err.find("restarting"), std::string::npos) << r.err;
  EXPECT_EQ(count_of(r.err, "host_report: "), 1u) << "a second process started\n" << r.err;
  EXPECT_EQ(count_of(r.err, "audio disabled in config"), 1u) << r.err;
  EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 90 frames", closed), std::string::npos) << r.err;
  EXPECT_NE(read_file(f.dir / "config.ini").find("EnableAudio = 0\n"), std::string::npos)
      << read_file(f.dir / "config.ini");
}

// When the resume state cannot be written the game is not restarted: it says
// so and goes on. Saves is read-only; as root that does not stop a write, so
// a folder also stands where the state file would go.
TEST(PlayableInGameLauncher, SelfTestRestartWithoutAWritableSavesFolderKeepsTheGameGoing) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  PrivateDisplay display;
  ASSERT_TRUE(display.ok()) << display.why();
  PlayableFolder f;
  write_file(f.dir / "config.ini", kGlConfig);
  std::filesystem::create_directories(f.dir / "saves/resume.sav");
  chmod((f.dir / "saves").c_str(), 0555);
  RunResult r = f.run_on(display,
                         {{"VYX_SCRIPT", "wait:3;key:return"},
                          {"VYX_TEST_HIDDEN", "1"},
                          {"VYX_NAV_ALWAYS", "1"},
                          {"CORVANE_RUN_FRAMES", "90"},
                          {"CORVANE_INGAME_LAUNCHER_SELFTEST", "60"},
                          {"CORVANE_INGAME_LAUNCHER_SELFTEST_RESTART", "1"}},
                         {"--no-launcher", f.cart});
  chmod((f.dir / "saves").c_str(), 0755);
  EXPECT_EQ(r.code, 0) << r.err;
  size_t refused = r.err.find("in-game launcher: the self-test changed but the game could not be saved to restart; ");
  ASSERT_NE(refused, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 90 frames", refused), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("in-game launcher: restarted"), std::string::npos) << r.err;
  EXPECT_EQ(count_of(r.err, "host_report: "), 1u) << "a second process started\n" << r.err;
}

// [SECTION] The options menu

// The title's options menu in a 1280 x 720 OpenGL window on a display large
// enough for it, driven by its scripted test (KRO_OPTIONS_*).
struct MenuRun {
  std::unique_ptr<testsupport::PrivateDisplay> display = std::make_unique<testsupport::PrivateDisplay>(1600, 1200);
  PlayableFolder f;
  std::string config = "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 1280x720\n[Sound]\nEnableAudio = 1\n"
                       "AudioFreq = 44100\nVolume = 80\n";
  RunResult run(const char *keys, const char *close_after,
                std::vector<std::pair<const char *, const char *>> more = {}) {
    write_file(f.dir / "config.ini", config);
    std::vector<std::string> env = display_environment();
    platform_env_set(&env, "DISPLAY", display->name().c_str());
    platform_env_set(&env, "KRO_OPTIONS_OPEN_AT", "30");
    platform_env_set(&env, "KRO_OPTIONS_KEYS", keys);
    platform_env_set(&env, "KRO_OPTIONS_CLOSE_AFTER", close_after);
    platform_env_set(&env, "CORVANE_RUN_FRAMES", "40");
    for (auto &v : more) platform_env_set(&env, v.first, v.second);
    return gltest::run(f.exe, {"--no-launcher", f.cart}, f.dir.path, -1, env);
  }
};

// The menu opens at simulated frame 30 (presentation 31; the picture
// freezes), takes "dddo" one key per ten presentations and closes after 80.
// The window is captured from presentation 30 (the frozen picture) to 75:
// the focus marker sets off for the next row at 41, 51 and 61 and rests
// before each key, the fourth key (Enter on Widescreen) lights Apply at 71;
// the panel at
// x 762, y 18, 500 x 682 has rounded corners, a tinted blur of the frozen
// picture behind it, the accent pill on the current tab and the Apply button.
TEST(PlayableOptionsMenu, ScriptedKeysOnePerTenPresentationsAndThePanel) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  MenuRun m;
  ASSERT_TRUE(m.display->ok()) << m.display->why();
  std::filesystem::create_directory(m.f.dir / "shots");
  RunResult r = m.run("dddo", "80",
                      {{"CORVANE_GL_SHOT", "shots/w.ppm"}, {"CORVANE_GL_SHOT_FRAME", "30"},
                       {"CORVANE_GL_SHOT_COUNT", "46"}});
  ASSERT_EQ(r.code, 0) << r.err;
  size_t opened = r.err.find("[kro] options menu opened\n"), closed = r.err.find("[kro] options menu closed\n");
  ASSERT_NE(opened, std::string::npos) << r.err;
  ASSERT_NE(closed, std::string::npos) << r.err;
  EXPECT_LT(opened, closed);
  EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 40 frames"), std::string::npos) << r.err;

  // Per presentation: the focus marker's top (the accent bar left of the
  // rows) and the red of the Apply button. The frozen picture and the last
  // shot are kept whole.
  constexpr int kFirst = 30, kLast = 75;
  std::vector<int> marker(kLast + 1, -1), apply_red(kLast + 1, -1);
  Rgb frozen, open;
  for (int p = kFirst; p <= kLast; p++) {
    char name[64];
    snprintf(name, sizeof name, "shots/w.ppm.%05d.ppm", p);
    Rgb shot;
    ASSERT_TRUE(load_ppm(m.f.dir / name, &shot)) << name;
    std::filesystem::remove(m.f.dir / name);
    ASSERT_EQ(shot.w, 1280);
    ASSERT_EQ(shot.h, 720);
    for (int y = 140; y < 420 && marker[p] < 0; y++) {
      const uint8_t *c = shot.at(776, y);
      if (c[0] < 120 && c[1] > 150 && c[2] > 200) marker[p] = y;
    }
    long red = 0;
    for (int y = 600; y < 630; y++)
      for (int x = 800; x < 950; x++) red += shot.at(x, y)[0];
    apply_red[p] = (int)(red / (30 * 150));
    if (p == kFirst) frozen = shot;
    if (p == kLast) open = std::move(shot);
  }
  EXPECT_EQ(marker[kFirst], -1) << "the menu is open before its frame";
  for (int p = kFirst + 1; p <= kLast; p++) {
    ASSERT_GE(marker[p], 0) << "no focus marker at presentation " << p;
    // The marker eases towards a new row from the key's presentation on and
    // rests again before the next key.
    if (p > kFirst + 1) {
      int step = marker[p] - marker[p - 1];
      EXPECT_GE(step, 0) << p;
      if (p == 41 || p == 51 || p == 61) {
        EXPECT_GE(step, 10) << "no key at presentation " << p;
      }
      if (p <= 40 || p >= 71) {
        EXPECT_EQ(step, 0) << "moved at presentation " << p;
      }
      if (p == 50 || p == 60 || p == 70) {
        EXPECT_LE(step, 1) << "not at rest at presentation " << p;
      }
    }
    EXPECT_EQ(apply_red[p] > 200, p >= 71) << "Apply at presentation " << p << ": " << apply_red[p];
  }
  // At rest before each key the marker sits one row (44 px) further down.
  for (int p : {50, 60, 70}) EXPECT_NEAR(marker[p] - marker[p - 10], 44, 1) << p;

  auto same = [&](int x, int y) { return memcmp(open.at(x, y), frozen.at(x, y), 3) == 0; };
  // Nothing outside the panel's rectangle changes.
  for (int y = 0; y < 720; y++) {
    EXPECT_TRUE(same(761, y)) << "left of the panel, y " << y;
    EXPECT_TRUE(same(1262, y)) << "right of the panel, y " << y;
    if (HasFailure()) return;
  }
  for (int x = 762; x < 1262; x++) {
    EXPECT_TRUE(same(x, 17)) << "above the panel, x " << x;
    EXPECT_TRUE(same(x, 700)) << "below the panel, x " << x;
    if (HasFailure()) return;
  }
  // Rounded corners: the picture shows in the rectangle's corner pixels,
  // while the middle of every edge is the panel's.
  for (int k = 0; k < 3; k++) {
    EXPECT_TRUE(same(762 + k, 18 + k)) << k;
    EXPECT_TRUE(same(1261 - k, 18 + k)) << k;
    EXPECT_TRUE(same(762 + k, 699 - k)) << k;
    EXPECT_TRUE(same(1261 - k, 699 - k)) << k;
  }
  EXPECT_FALSE(same(763, 360));
  EXPECT_FALSE(same(1260, 360));
  EXPECT_FALSE(same(1012, 19));
  EXPECT_FALSE(same(1012, 698));

  // The empty part of the panel over the picture (below the rows, above the
  // help text) is the frozen picture blurred and darkened: far smoother than
  // the picture there, and brighter than the same panel over the black bar.
  struct Stats {
    double mean[3] = {0, 0, 0};
    double neighbour = 0;  // mean step between horizontal neighbours
  };
  auto stats = [](const Rgb &img, int x0, int y0, int x1, int y1) {
    Stats s;
    long n = 0, steps = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        for (int c = 0; c < 3; c++) s.mean[c] += img.at(x, y)[c];
        n++;
        if (x > x0) {
          for (int c = 0; c < 3; c++) s.neighbour += abs(img.at(x, y)[c] - img.at(x - 1, y)[c]);
          steps++;
        }
      }
    for (double &v : s.mean) v /= (double)n;
    s.neighbour /= (double)steps * 3;
    return s;
  };
  Stats behind = stats(open, 790, 400, 1100, 520), picture = stats(frozen, 790, 400, 1100, 520);
  Stats bar = stats(open, 1140, 400, 1250, 520);
  EXPECT_GT(picture.neighbour, 8.0) << "the frozen picture has detail there";
  EXPECT_LT(behind.neighbour, picture.neighbour / 5) << "not blurred";
  for (int c = 0; c < 3; c++) EXPECT_LT(behind.mean[c], picture.mean[c]) << "not darkened, channel " << c;
  EXPECT_GT(behind.mean[2], bar.mean[2] + 10) << "the picture does not show through";
  EXPECT_GT(bar.mean[2], bar.mean[0]) << "the tint over black is not blue";

  // The accent pill behind the current tab (Video), none behind Display.
  Stats video_tab = stats(open, 800, 110, 845, 130), display_tab = stats(open, 870, 110, 925, 130);
  EXPECT_GT(video_tab.mean[0], 150);
  EXPECT_GT(video_tab.mean[2], 120);
  EXPECT_LT(video_tab.mean[1], 110);
  EXPECT_LT(display_tab.mean[0], 60);
  // The Apply button spans the panel's width with the accent.
  Stats apply_left = stats(open, 790, 598, 830, 630), apply_right = stats(open, 1195, 598, 1235, 630);
  for (const Stats &a : {apply_left, apply_right}) {
    EXPECT_GT(a.mean[0], 230);
    EXPECT_LT(a.mean[1], 110);
    EXPECT_GT(a.mean[2], 170);
  }
}

// Apply from the menu: a volume change is taken live, heard at once in the
// same process and written.
TEST(PlayableOptionsMenu, ApplyTakesAVolumeChangeLive) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  MenuRun m;
  ASSERT_TRUE(m.display->ok()) << m.display->why();
  {
    // From silence to 15 %: the cartridge's tone comes back once the menu
    // closes. Sound through SDL's disk driver.
    m.config = "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 1280x720\n[Sound]\nEnableAudio = 1\n"
               "AudioFreq = 44100\nVolume = 0\n";
    std::string raw = m.f.dir / "out.raw";
    RunResult r = m.run("]]rrra", "80",
                        {{"SDL_AUDIO_DRIVER", "disk"}, {"SDL_AUDIO_DISK_OUTPUT_FILE", raw.c_str()},
                         {"CORVANE_RUN_FRAMES", "120"}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[kro] options: Applied 1 change\n"), std::string::npos) << r.err;
    EXPECT_EQ(count_of(r.err, "host_report: "), 1u) << r.err;
    std::string cfg = read_file(m.f.dir / "config.ini");
    EXPECT_NE(cfg.find("Volume = 15\n"), std::string::npos) << cfg;
    std::string pcm = read_file(raw);
    auto loudest = [&](size_t from, size_t to) {  // left channel, in sample frames
      int peak = 0;
      for (size_t i = from; i < to && (i + 1) * 4 <= pcm.size(); i++) {
        int16_t v;
        memcpy(&v, &pcm[i * 4], 2);
        peak = std::max(peak, abs((int)v));
      }
      return peak;
    };
    size_t frames = pcm.size() / 4;
    ASSERT_GT(frames, 44100u * 2) << "less than two seconds of sound";
    EXPECT_EQ(loudest(0, 44100 / 4), 0) << "heard before the change";
    EXPECT_GT(loudest(frames - 44100 / 4, frames), 300) << "not heard after Apply";
  }
}

// A sample-rate change saves the game and starts the program again, which
// resumes from the state and deletes it; a dead-zone change writes the same
// percent for both players.
TEST(PlayableOptionsMenu, ApplyRestartsForTheRateAndSetsBothDeadZones) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  MenuRun m;
  ASSERT_TRUE(m.display->ok()) << m.display->why();
  {
    SCOPED_TRACE("sample rate");
    RunResult r = m.run("]]dra", "70");
    EXPECT_EQ(r.code, 0) << r.err;
    std::string state = m.f.dir / "saves/resume.sav";
    size_t posted = r.err.find("[kro] options: Applied: restarting (resumes where you are)\n");
    size_t restarting = r.err.find("renderer switch to 'opengl': restarting (resume state saved)");
    size_t restarted = r.err.find("in-game launcher: restarted\n");
    size_t loaded = r.err.find("resume state loaded: " + state + "\n");
    ASSERT_NE(posted, std::string::npos) << r.err;
    ASSERT_NE(restarting, std::string::npos) << r.err;
    ASSERT_NE(restarted, std::string::npos) << r.err;
    ASSERT_NE(loaded, std::string::npos) << r.err;
    EXPECT_LT(posted, restarting);
    // "restarted" is written once the child runs, maybe after its first
    // lines: the child's part starts at the restart decision.
    EXPECT_LT(restarting, restarted);
    EXPECT_LT(restarting, loaded);
    std::string child = r.err.substr(restarting);
    EXPECT_NE(child.find("freq=48000"), std::string::npos) << child;
    EXPECT_NE(child.find("rom resolved: " + m.f.cart + "\n"), std::string::npos) << child;
    // The scripted test runs again in the new process; the rate is at its
    // last choice, so there is nothing to apply and no third process.
    EXPECT_NE(child.find("[kro] options: Nothing to apply\n"), std::string::npos) << child;
    EXPECT_EQ(count_of(r.err, "host_report: "), 2u) << r.err;
    EXPECT_FALSE(file_exists(state));
    EXPECT_NE(read_file(m.f.dir / "config.ini").find("AudioFreq = 48000\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("dead zone");
    m.config = "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 1280x720\n[GamepadMap]\nGamepadDeadzone = 3277\n"
               "Deadzone = 10\nDeadzoneP2 = 20\n";
    RunResult r = m.run("]]]ddra", "90");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[kro] options: Applied 1 change\n"), std::string::npos) << r.err;
    std::string cfg = read_file(m.f.dir / "config.ini");
    EXPECT_NE(cfg.find("Deadzone = 15\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("DeadzoneP2 = 15\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("GamepadDeadzone = 4915\n"), std::string::npos) << cfg;
  }
}

// The System tab: Load of an empty slot keeps the menu open, Save writes
// the slot, Load then takes it and closes the menu; Quit pressed twice
// (ten presentations apart) ends the program.
TEST(PlayableOptionsMenu, SystemRowsSaveLoadAndQuit) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  MenuRun m;
  ASSERT_TRUE(m.display->ok()) << m.display->why();
  RunResult r = m.run("[ddouodo", "100");
  EXPECT_EQ(r.code, 0) << r.err;
  size_t at = 0;
  for (const char *step : {"[kro] options: Slot 1 is empty\n", "savestate save: saves/save0.sav",
                           "[kro] options: Saved state to slot 1\n", "savestate load: saves/save0.sav",
                           "[kro] options: loaded state slot 1\n", "[kro] options menu closed\n"}) {
    size_t next = r.err.find(step, at);
    ASSERT_NE(next, std::string::npos) << "missing or out of order: " << step << "\n" << r.err;
    at = next;
  }
  EXPECT_TRUE(file_exists(m.f.dir / "saves/save0.sav"));

  RunResult q = m.run("[ddddddoo", "100");
  EXPECT_EQ(q.code, 0) << q.err;
  size_t ask = q.err.find("[kro] options: Press again to quit\n");
  ASSERT_NE(ask, std::string::npos) << q.err;
  EXPECT_NE(q.err.find("exit: SDL_QUIT event after 30 frames", ask), std::string::npos) << q.err;
}

// F12 and Escape open and close the menu and never reach the host's key map;
// Shift+F12 does. All three are bound to Screenshot, so every key that
// reached the map would leave a picture; one does. Real key events through
// xdotool, a second apart (screenshots closer than half a second are
// dropped, so closer keys could hide a stray picture); the run ends a second
// after the first picture is saved, time for a stray one to follow.
TEST(PlayableOptionsMenu, F12AndEscapeStayWithTheMenuShiftF12ReachesTheKeyMap) {
  if (!have_display()) PREREQUISITE_MISSING("no Xvfb");
  SKIP_WITHOUT_THE_EXPECTED_CART();
  if (!file_exists("/usr/bin/xdotool")) PREREQUISITE_MISSING("no xdotool");
  MenuRun m;
  ASSERT_TRUE(m.display->ok()) << m.display->why();
  write_file(m.f.dir / "config.ini",
             "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 1280x720\n[Sound]\nEnableAudio = 0\n"
             "[KeyMap]\nRewind = None\nScreenshot = F12, Escape, Shift+F12\n");
  write_file(m.f.dir / "drive.sh",
             "set -u\n"
             "\"$1\" --no-launcher \"$2\" >out.txt 2>err.txt & pid=$!\n"
             // SDL may put up the window twice (a renderer that needs another kind
             // of window replaces the first): the one to drive is there once the
             // main loop runs (a line written through at once).
             "for i in $(seq 600); do grep -q 'entering main loop' err.txt && break; sleep 0.1; done\n"
             "w=$(timeout 60 xdotool search --sync --onlyvisible --name Thistlemoor | head -1)\n"
             "[ -n \"$w\" ] || { kill $pid; exit 7; }\n"
             "xdotool windowfocus --sync $w; sleep 0.7\n"
             "xdotool key F12; sleep 1; xdotool key Escape; sleep 1; xdotool key shift+F12\n"
             "for i in $(seq 600); do grep -q 'Screenshot saved' out.txt && break; sleep 0.05; done; sleep 1\n"
             "kill -TERM $pid; wait $pid; echo $? > rc.txt\n");
  std::vector<std::string> env = display_environment();
  platform_env_set(&env, "DISPLAY", m.display->name().c_str());
  RunResult d = run("/bin/bash", {m.f.dir / "drive.sh", m.f.exe, m.f.cart}, m.f.dir.path, -1, env);
  ASSERT_EQ(d.code, 0) << d.err;
  std::string err = read_file(m.f.dir / "err.txt");
  EXPECT_EQ(read_file(m.f.dir / "rc.txt"), "0\n") << err;
  EXPECT_EQ(count_of(err, "[kro] options menu opened\n"), 1u) << err;
  EXPECT_EQ(count_of(err, "[kro] options menu closed\n"), 1u) << err;
  EXPECT_EQ(files_with_prefix(m.f.dir / "screenshots", "screenshot_").size(), 1u) << err;
}

}  // namespace
