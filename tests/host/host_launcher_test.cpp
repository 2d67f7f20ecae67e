// Start-up's launcher decision: in-process against a stand-in launcher for
// every answer it can give, and the real program with its launcher window
// under the test display.
#include "host/host_launcher.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config_test_util.h"
#include "host/config.h"
#include "host/game_host_state.h"
#include "host/host_args.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_imgui/launcher_backend.h"
#include "launcher/launcher_window.h"
#include "runtime/cpu/hashes.h"
#include "process_test_util.h"
#include "runtime/rtl/cart_identity.h"
#include "support/outside_data.h"
#include "support/private_display.h"

namespace {

// The stand-in launcher: records how it was called and answers as told.
struct FakeLauncher {
  // Number of times Run was called; each table case resets it before its decision.
  static int calls;
  // Return code Run gives back as the launcher's action; SetUp sets it to 2.
  static int answer;
  // The starting cartridge path Run was given, or "(null)" when it was given none.
  static std::string start;
  // Path Run copies into the caller's out buffer; an empty string means Play gave no path.
  static std::string chosen;
  static int relaunches;
  static std::string relaunch_path;
  // Each call asserts the start-up seed (in_game 0) and sets Volume to 37. That edit shows up in
  // config.ini only when the host commits the launcher's settings. The copy into out is cut off at
  // size bytes by snprintf.
  static int Run(const char *, RecompLauncherCHostConfig *settings, const RecompLauncherCSeed *seed, const char *,
                 const char *rom, char *out, int size) {
    calls++;
    start = rom ? rom : "(null)";
    EXPECT_NE(seed, nullptr);
    EXPECT_EQ(seed->in_game, 0);
    settings->Volume = 37;  // an edit the commit would write
    snprintf(out, (size_t)size, "%s", chosen.c_str());
    return answer;
  }
  // Records the path start-up asks the relaunch service to start with, and how many times it
  // asked.
  static void Relaunch(const char *path) {
    relaunches++;
    relaunch_path = path;
  }
};
int FakeLauncher::calls, FakeLauncher::answer, FakeLauncher::relaunches;
std::string FakeLauncher::start, FakeLauncher::chosen, FakeLauncher::relaunch_path;

// Each test works in a ConfigFolderTest folder (dir_). Its config.ini starts with Volume 80, so a
// 37 found in the file later proves a commit.
class HostLauncherDecision : public ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    ASSERT_TRUE(write_file("config.ini", "[Sound]\nVolume = 80\n"));
    ASSERT_TRUE(ParseConfigFile("config.ini"));
    g_active_config_file = "config.ini";
    game_host_adopt(&kGameHost);
    // The remembered-cartridge file is kept in the test folder, so rom.cfg can be checked and
    // deleted there.
    corvane_rom_cache_set_path((dir_ + "/rom.cfg").c_str());
    // Only the run service (first slot) and the relaunch service (fourth slot) are given; the
    // other slots stay null.
    static const HostLauncherServices kFake = {FakeLauncher::Run, nullptr, nullptr, FakeLauncher::Relaunch, nullptr};
    host_install_launcher_services(&kFake);
    FakeLauncher::calls = FakeLauncher::relaunches = 0;
    FakeLauncher::answer = 2;
    FakeLauncher::chosen.clear();
    unsetenv("CORVANE_NO_LAUNCHER");
    // x11 is set so that, unless a case changes it, the dummy-driver check cannot keep the
    // launcher shut.
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override {
    host_install_launcher_services(nullptr);
    corvane_rom_cache_set_path(nullptr);
    unsetenv("SDL_VIDEODRIVER");
    g_active_config_file = nullptr;
    g_game = nullptr;
    ConfigFolderTest::TearDown();
  }
  // resolved and code are reset before each call, so a value left from an earlier call cannot pass
  // for a new one. stdout is kept in out, and stderr goes to err only when the caller asks for it.
  HostLauncherOutcome Decide(const char *candidate = "", std::string *err = nullptr) {
    resolved[0] = '\0';
    code = -1;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    HostLauncherOutcome o = host_launcher_decide(&args, candidate, resolved, sizeof(resolved), &code);
    std::string e = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
    if (err)
      *err = e;
    return o;
  }
  HostArgs args{};
  char resolved[1024];
  int code = -1;
  std::string out;
};

TEST_F(HostLauncherDecision, WhenTheLauncherOpens) {
  // game.sfc exists, so the "cartridge given" cases name a real file.
  write_file("game.sfc", "x");
  struct Case {
    const char *name;
    const char *env_driver;
    const char *no_launcher_env;
    bool launcher, no_launcher, paused, script, framedump;
    const char *rom;
    bool opens;
  } cases[] = {
      {"nothing given", "x11", nullptr, false, false, false, false, false, nullptr, true},
      {"dummy video driver", "dummy", nullptr, true, false, false, false, false, nullptr, false},
      {"--no-launcher", "x11", nullptr, true, true, false, false, false, nullptr, false},
      {"CORVANE_NO_LAUNCHER", "x11", "1", true, false, false, false, false, nullptr, false},
      {"empty CORVANE_NO_LAUNCHER", "x11", "", false, false, false, false, false, nullptr, true},
      {"--paused", "x11", nullptr, true, false, true, false, false, nullptr, false},
      {"--script", "x11", nullptr, true, false, false, true, false, nullptr, false},
      {"--framedump", "x11", nullptr, true, false, false, false, true, nullptr, false},
      {"cartridge given", "x11", nullptr, false, false, false, false, false, "game.sfc", false},
      {"cartridge and --launcher", "x11", nullptr, true, false, false, false, false, "game.sfc", true},
  };
  // Each case sets --launcher wherever it is ignored, so the table shows that the dummy driver,
  // --no-launcher, a non-empty CORVANE_NO_LAUNCHER, --paused, --script and --framedump all keep
  // the launcher shut even when it is asked for. An empty CORVANE_NO_LAUNCHER counts as unset.
  for (const Case &c : cases) {
    setenv("SDL_VIDEODRIVER", c.env_driver, 1);
    if (c.no_launcher_env)
      setenv("CORVANE_NO_LAUNCHER", c.no_launcher_env, 1);
    else
      unsetenv("CORVANE_NO_LAUNCHER");
    args = HostArgs{};
    args.launcher = c.launcher;
    args.no_launcher = c.no_launcher;
    args.paused = c.paused;
    args.script_path = c.script ? "s.txt" : nullptr;
    args.framedump_dir = c.framedump ? "dump" : nullptr;
    args.rom_path = c.rom;
    FakeLauncher::calls = 0;
    EXPECT_EQ(Decide(), kLauncherResolve) << c.name;
    EXPECT_EQ(FakeLauncher::calls, c.opens ? 1 : 0) << c.name;
    // With both a cartridge and --launcher, the launcher starts on that cartridge.
    if (c.rom && c.opens) {
      EXPECT_EQ(FakeLauncher::start, "game.sfc") << "the command-line cartridge is preselected";
    }
  }
  unsetenv("CORVANE_NO_LAUNCHER");
}

TEST_F(HostLauncherDecision, StartingPathIsTheFoundThenTheRememberedFile) {
  write_file("found.sfc", "x");
  write_file("remembered.sfc", "x");
  corvane_rom_cache_write((dir_ + "/remembered.sfc").c_str());
  // A candidate found by start-up comes before the remembered file, which is used only when the
  // candidate is empty.
  Decide("found.sfc");
  EXPECT_EQ(FakeLauncher::start, "found.sfc");
  Decide("");
  EXPECT_EQ(FakeLauncher::start, dir_ + "/remembered.sfc");
}

TEST_F(HostLauncherDecision, SkipLauncherTakesTheRememberedFileOnlyWhileItExists) {
  write_file("remembered.sfc", "x");
  std::string cached = dir_ + "/remembered.sfc";
  corvane_rom_cache_write(cached.c_str());
  g_config.skip_launcher = 1;
  std::string err;
  // While the remembered file exists, SkipLauncher resolves it directly and the launcher is never
  // called.
  EXPECT_EQ(Decide("", &err), kLauncherResolved);
  EXPECT_EQ(std::string(resolved), cached);
  EXPECT_EQ(FakeLauncher::calls, 0);
  EXPECT_NE(err.find("launcher skipped (SkipLauncher=1, cached rom)"), std::string::npos) << err;
  std::remove(cached.c_str());
  // Once the file is deleted, SkipLauncher no longer applies and the launcher opens.
  EXPECT_EQ(Decide("", &err), kLauncherResolve);
  EXPECT_EQ(FakeLauncher::calls, 1);
  EXPECT_NE(err.find("launcher: opening GUI"), std::string::npos) << err;
}

TEST_F(HostLauncherDecision, TheLaunchersAnswer) {
  std::string before = read_file("config.ini");
  std::string err;
  // 2: nothing committed, start-up goes on to resolve the candidate.
  FakeLauncher::answer = 2;
  // Answer 2 leaves config.ini unchanged, and the log shows "(none)" for the empty path.
  EXPECT_EQ(Decide("", &err), kLauncherResolve);
  EXPECT_EQ(read_file("config.ini"), before);
  EXPECT_NE(err.find("launcher: action=2 rom=(none)"), std::string::npos) << err;
  // 0 without a path: refused, exit 1, but the settings were committed.
  FakeLauncher::answer = 0;
  // This refusal is printed on stdout, not stderr. The commit has already written Volume 37, and
  // no rom.cfg is created.
  EXPECT_EQ(Decide("", &err), kLauncherExit);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "launcher: LAUNCH returned without a ROM path; refusing to fall back to a file picker\n");
  EXPECT_NE(read_file("config.ini").find("37"), std::string::npos);
  EXPECT_FALSE(file_exists("rom.cfg"));
  // 0 with a path: start-up takes it as the cartridge; it is remembered
  // only when the game's cartridge check passes (here it does not exist).
  FakeLauncher::chosen = "/games/picked.sfc";
  // The chosen path does not exist, so it is returned as the cartridge but the cache stays empty.
  EXPECT_EQ(Decide("", &err), kLauncherResolved);
  EXPECT_STREQ(resolved, "/games/picked.sfc");
  char cached[1024] = "";
  corvane_rom_cache_read(cached, sizeof(cached));
  EXPECT_STREQ(cached, "");
  // 1: the player quit.
  FakeLauncher::answer = 1;
  EXPECT_EQ(Decide("", &err), kLauncherExit);
  EXPECT_EQ(code, 0);
  EXPECT_NE(err.find("exit: player quit from the launcher"), std::string::npos) << err;
  // 3: the build host's relaunch; when it returns, the process ends with 0.
  FakeLauncher::answer = 3;
  // chosen still holds /games/picked.sfc from the earlier step, so that path is handed to
  // relaunch. Start-up then exits with 0.
  EXPECT_EQ(Decide("", &err), kLauncherExit);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FakeLauncher::relaunches, 1);
  EXPECT_EQ(FakeLauncher::relaunch_path, "/games/picked.sfc");
}

// The real launcher and its screen, Play pressed by the scripted driver on a
// cartridge whose digests the descriptor expects.
TEST_F(HostLauncherDecision, PlayPressedByTheScriptCommitsAndRemembersTheCartridge) {
  if (!testsupport::xvfb_installed())
    PREREQUISITE_MISSING("no Xvfb");
  testsupport::PrivateDisplay xdisplay;
  ASSERT_TRUE(xdisplay.ok()) << xdisplay.why();
  // 256 KiB filled with a fixed pattern that depends on the byte index, so the digests are the
  // same on every run.
  std::string rom(256 * 1024, '\0');
  for (size_t i = 0; i < rom.size(); i++)
    rom[i] = (char)(i * 7 + (i >> 9));
  // A LoROM header the game's cartridge check accepts (Play is off for a
  // file it refuses).
  const char header[] = {0x20, 0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, (char)0xFF, (char)0xFF};
  rom.replace(0x7FD5, sizeof header, header, sizeof header);
  rom[0x7FFC] = 0x00;
  rom[0x7FFD] = (char)0x80;
  rom[0] = 0x78;
  ASSERT_TRUE(write_file("fixture.sfc", rom));
  uint8_t sha[32];
  // The digests are computed after every byte edit, over exactly the bytes written to fixture.sfc.
  // The SHA-256 is written as lower-case hex and the CRC-32 as eight upper-case hex digits.
  sha256_compute(rom.data(), rom.size(), sha);
  char sha_hex[65], crc_hex[9];
  for (int i = 0; i < 32; i++)
    snprintf(sha_hex + i * 2, 3, "%02x", sha[i]);
  snprintf(crc_hex, sizeof(crc_hex), "%08X", crc32_compute(rom.data(), rom.size()));
  // A copy of the game descriptor takes the fixture's digests, so the cartridge check accepts
  // fixture.sfc and enables Play.
  GameHostDescriptor desc = kGameHost;
  desc.rom_sha256 = sha_hex;
  desc.rom_crc32 = crc_hex;
  game_host_adopt(&desc);
  ASSERT_TRUE(game_host_parse_identity(&desc));

  static const HostLauncherServices kReal = {recomp_launcher_run_window, recomp_launcher_set_preserve_sdl,
                                             recomp_launcher_relaunch_exe, nullptr, nullptr};
  host_install_launcher_services(&kReal);
  testsupport::SystemLibraryAllocations system_libraries;
  // Enter on the focused Play button, and a click on it.
  for (const char *script : {"wait:3;key:return;wait:30;shot:noplay.png", "wait:3;click:970,818;wait:30;shot:noplay.png"}) {
    SCOPED_TRACE(script);
    // rom.cfg is removed before each pass, so each pass must remember the cartridge itself.
    std::remove("rom.cfg");
    launcher_backend_install();
    // SetUp forced x11; the variable is unset here, and the private display is left for the real
    // window.
    unsetenv("SDL_VIDEODRIVER");
    setenv("VYX_SCRIPT", script, 1);
    setenv("VYX_TEST_HIDDEN", "1", 1);
    // Enter presses the focused Play once the navigation cursor shows.
    setenv("VYX_NAV_ALWAYS", "1", 1);
    // The debug driver is reset before and after the run, so script state does not carry over
    // between passes or into later tests.
    launcher_debug_reset_for_tests();
    args = HostArgs{};
    args.launcher = 1;
    args.rom_path = "fixture.sfc";
    std::string err;
    HostLauncherOutcome o = Decide("fixture.sfc", &err);
    unsetenv("VYX_SCRIPT");
    unsetenv("VYX_TEST_HIDDEN");
    unsetenv("VYX_NAV_ALWAYS");
    launcher_debug_reset_for_tests();
    launcher_set_backend(nullptr);
    ASSERT_EQ(o, kLauncherResolved) << err;
    EXPECT_NE(std::string(resolved).find("fixture.sfc"), std::string::npos) << resolved;
    EXPECT_NE(err.find("launcher: action=0 rom="), std::string::npos) << err;
    EXPECT_FALSE(file_exists("noplay.png")) << "the launcher should have ended at Play";
    char cached[1024] = "";
    corvane_rom_cache_read(cached, sizeof(cached));
    // Play both resolves the cartridge and remembers that same path.
    EXPECT_STREQ(cached, resolved);
  }
  EXPECT_TRUE(file_exists("launcher-window.ini"));
}

// The real program with its launcher window on the test display.
class HostLauncherProgram : public ::testing::Test {
 protected:
  // Each test gets its own display and a copy of the program in its own temporary folder, where
  // the program writes its shots and files.
  void SetUp() override {
    if (!testsupport::xvfb_installed())
      PREREQUISITE_MISSING("no Xvfb");
    xdisplay = std::make_unique<testsupport::PrivateDisplay>();
    ASSERT_TRUE(xdisplay->ok()) << xdisplay->why();
    exe = proctest::copy_exe_into(dir.path);
  }
  // The two variables the decision table shows can keep the launcher shut are passed as nullptr,
  // and the file dialog driver is set to none. The test's own variables are applied last, so they
  // take precedence.
  proctest::RunResult Run(std::vector<std::pair<const char *, const char *>> vars,
                          const std::vector<std::string> &argv = {}) {
    std::vector<std::string> env = proctest::quiet_environment();
    platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
    platform_env_set(&env, "CORVANE_NO_LAUNCHER", nullptr);
    platform_env_set(&env, "SDL_FILE_DIALOG_DRIVER", "none");
    for (auto &v : vars)
      platform_env_set(&env, v.first, v.second);
    return proctest::run(exe, argv, dir.path, -1, env);
  }
  // Windows of tests running side by side never share a display.
  std::unique_ptr<testsupport::PrivateDisplay> xdisplay;
  proctest::TempDir dir;
  std::string exe;
};

// Not blank: more than one colour among the pixels.
bool PngHasDetail(const std::string &path, int *w, int *h) {
  unsigned char *px = launcher_image_load_rgba(path.c_str(), w, h);
  if (!px)
    return false;
  bool detail = false;
  for (size_t i = 4; i < (size_t)*w * (size_t)*h * 4 && !detail; i += 4)
    detail = memcmp(px, px + i, 3) != 0;
  launcher_image_free(px);
  return detail;
}

TEST_F(HostLauncherProgram, ScriptedRunTakesShotsRemembersTheSizeAndQuits) {
  // Six commands: two shots, the 900x700 resize, a wait and quit after the first wait. The second
  // shot must have the new size, and launcher-window.ini must keep it.
  auto r = Run({{"VYX_SCRIPT", "wait:5;shot:l.png;size:900x700;wait:2;shot:l2.png;quit"}, {"VYX_TEST_HIDDEN", "1"}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[dbg] script: 6 commands\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[dbg] shot -> l.png ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[dbg] shot -> l2.png (900x700)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("exit: player quit from the launcher"), std::string::npos) << r.err;
  int w = 0, h = 0;
  EXPECT_TRUE(PngHasDetail(dir.file("l.png"), &w, &h));
  EXPECT_GT(w, 0);
  EXPECT_TRUE(PngHasDetail(dir.file("l2.png"), &w, &h));
  EXPECT_EQ(w, 900);
  EXPECT_EQ(h, 700);
  EXPECT_EQ(proctest::read_file(dir.file("launcher-window.ini")),
            "# Launcher dimensions in logical UI units.\nlogical_width=900\nlogical_height=700\n");
}

// Bright pixels (text, lit buttons) in a part of a picture; -1 without it.
int BrightPixels(const std::string &path, int x0, int y0, int x1, int y1) {
  int w = 0, h = 0, n = 0;
  unsigned char *px = launcher_image_load_rgba(path.c_str(), &w, &h);
  if (!px || x1 > w || y1 > h) {
    launcher_image_free(px);
    return -1;
  }
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const unsigned char *c = px + ((size_t)y * w + x) * 4;
      n += c[0] + c[1] + c[2] > 300;
    }
  launcher_image_free(px);
  return n;
}

// The rectangles are screen areas of a fixed layout; zero bright pixels there means nothing was
// drawn.
TEST_F(HostLauncherProgram, NoNetplayButtonAndTheNetplayViewsStayEmpty) {
  // This program gives the launcher no netplay service: the dashboard has
  // no NETPLAY button, and the lobby, room and mode views (reached only
  // through the test driver) draw nothing in the body and trip no
  // drawing-library error.
  auto r = Run({{"VYX_SCRIPT", "wait:5;shot:dash.png;view:netplay;wait:3;shot:v3.png;view:lobby;wait:3;shot:v7.png;"
                               "view:netplay_mode;wait:3;shot:v8.png;quit"},
                {"VYX_TEST_HIDDEN", "1"}});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(BrightPixels(dir.file("dash.png"), 688, 800, 852, 840), 0) << "no NETPLAY between Skip and PLAY";
  for (const char *shot : {"v3.png", "v7.png", "v8.png"})
    EXPECT_EQ(BrightPixels(dir.file(shot), 24, 110, 1076, 760), 0) << shot;
}

TEST_F(HostLauncherProgram, TimingMarksInTheirOrder) {
  auto r = Run({{"VYX_SCRIPT", "quit"}, {"VYX_TEST_HIDDEN", "1"}, {"VYX_BOOT_TIMING", "1"}});
  EXPECT_EQ(r.code, 0) << r.err;
  size_t at = 0;
  for (const char *mark : {"plx:run_window:enter", "plx:platform_open:begin", "plx:platform_open:window+gl_ready",
                           "plx:model+binds_ready", "plx:backend_run:begin", "plx:imgui_gl_ready",
                           "plx:textures_loaded", "plx:fonts_built", "plx:first_swap", "plx:action_requested",
                           "plx:input_closed", "plx:backend_closed", "plx:platform_closed"}) {
    // Each search starts at the previous mark's position, so a mark found only before its
    // predecessor fails the test. Each mark must sit on its own line, indented by two spaces.
    size_t next = r.err.find(std::string("  ") + mark + "\n", at);
    ASSERT_NE(next, std::string::npos) << mark << " missing or out of order:\n" << r.err;
    at = next;
  }
}

TEST_F(HostLauncherProgram, NetplayRecordOpensNoWindowAndWritesItsStatus) {
  // No "[dbg] script" line means the scripted window never ran; the refusal is written to
  // rec.status instead.
  auto r = Run({{"RECOMP_NETPLAY_LAUNCH", "rec"}, {"VYX_SCRIPT", "wait:1;quit"}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("[dbg] script"), std::string::npos) << "a window was opened:\n" << r.err;
  EXPECT_EQ(proctest::read_file(dir.file("rec.status")),
            "{\"ok\":false,\"why\":\"this build of the game cannot start a match it did not negotiate itself; "
            "update the game\"}\n");
}

TEST_F(HostLauncherProgram, PickerSelfTestReplacesTheLauncher) {
  // The self-test prints its picker results on stdout and ends the launcher with 2, so start-up
  // goes on as if no launcher were shown.
  auto r = Run({{"PALLIX_PICKER_SELFTEST", "1"}, {"VYX_SCRIPT", "quit"}});
  EXPECT_NE(r.out.find("[picker-selftest] native_available=1\n[picker-selftest] result=0 path=[]\n"
                       "[picker-selftest] builtin_fallback=no\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("[dbg] script"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("launcher: action=2"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("exit: player quit"), std::string::npos) << "start-up goes on as without a launcher";
  // Both "0" and "false" turn the self-test off, so the real launcher runs and the quit script
  // ends the program.
  for (const char *off : {"0", "false"}) {
    auto q = Run({{"PALLIX_PICKER_SELFTEST", off}, {"VYX_SCRIPT", "quit"}, {"VYX_TEST_HIDDEN", "1"}});
    EXPECT_EQ(q.out.find("[picker-selftest]"), std::string::npos) << off;
    EXPECT_NE(q.err.find("exit: player quit from the launcher"), std::string::npos) << q.err;
  }
}

TEST_F(HostLauncherProgram, DummyVideoDriverOpensNoLauncher) {
  // The dummy driver keeps the launcher shut even with --launcher, so no GUI line and no script
  // appear.
  auto r = Run({{"SDL_VIDEODRIVER", "dummy"}, {"VYX_SCRIPT", "quit"}}, {"--launcher"});
  EXPECT_EQ(r.err.find("launcher: opening GUI"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("[dbg] script"), std::string::npos) << r.err;
}

// The launcher decision of the real program, case by case: a cartridge
// with --launcher is preselected (Play takes it at once), SkipLauncher takes
// the remembered file only while it exists, and a launcher that ends with 2
// (the picker self-test) commits nothing. Play without a path cannot come
// from the real screen (Play needs a readable file); the stand-in launcher
// above covers it.
TEST_F(HostLauncherProgram, DecisionTable) {
  // The image this build expects, so Play is enabled for it.
  std::string rom = dir.file("game.sfc");
  // A build that expects a specific image but has none skips the test; otherwise sys_bench.sfc
  // from the carts folder is used.
  std::string fixture = CORVANE_FIXTURE_ROM;
  if (fixture.empty() && !std::string(CORVANE_EXPECTED_SHA256).empty())
    GTEST_SKIP() << "this build expects an image the tests do not have";
  proctest::write_file(rom, proctest::read_file(fixture.empty() ? std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc"
                                                                : fixture));
  // EnableAudio starts at 0, so a commit, which turns audio on, changes the file and can be
  // detected.
  const std::string config = "[General]\nSkipLauncher = %s\n[Sound]\nEnableAudio = 0\n";
  struct Case {
    const char *name;
    const char *skip;                // SkipLauncher
    const char *remembered;          // rom.cfg's line ("" none)
    bool remembered_exists;
    std::vector<std::pair<const char *, const char *>> env;
    std::vector<std::string> argv;
    bool opens;
    const char *err_has;             // a line the run prints
    bool committed;                  // config.ini rewritten by the commit (it turns audio on)
  } cases[] = {
      {"cartridge with --launcher is preselected", "0", "", false,
       {{"VYX_SCRIPT", "wait:3;key:return"}, {"VYX_TEST_HIDDEN", "1"}, {"VYX_NAV_ALWAYS", "1"}}, {"--launcher", rom}, true,
       "launcher: action=0 rom=", true},
      {"SkipLauncher with the remembered file", "1", "game.sfc", true,
       {{"VYX_SCRIPT", "quit"}, {"VYX_TEST_HIDDEN", "1"}}, {}, false,
       "launcher skipped (SkipLauncher=1, cached rom)", false},
      {"SkipLauncher with the remembered file deleted", "1", "gone.sfc", false,
       {{"VYX_SCRIPT", "quit"}, {"VYX_TEST_HIDDEN", "1"}}, {}, true, "exit: player quit from the launcher", true},
      {"result 2 commits nothing", "0", "game.sfc", true, {{"PALLIX_PICKER_SELFTEST", "1"}}, {}, true,
       "launcher: action=2 rom=(none)", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char text[256];
    snprintf(text, sizeof(text), config.c_str(), c.skip);
    proctest::write_file(dir.file("config.ini"), text);
    // rom.cfg is rebuilt for each case. It holds an absolute path; gone.sfc is never created.
    std::remove(dir.file("rom.cfg").c_str());
    if (*c.remembered)
      proctest::write_file(dir.file("rom.cfg"), dir.file(c.remembered) + "\n");
    std::string remembered_before = proctest::read_file(dir.file("rom.cfg"));
    auto r = Run(c.env, c.argv);
    EXPECT_EQ(r.err.find("launcher: opening GUI") != std::string::npos, c.opens) << r.err;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    // A commit is detected by comparing config.ini with the text written before the run.
    bool rewritten = proctest::read_file(dir.file("config.ini")) != text;
    EXPECT_EQ(rewritten, c.committed) << proctest::read_file(dir.file("config.ini"));
    // In the case with a cartridge on the command line, Play takes it, remembers it and resolves
    // it. A case without the launcher resolves directly. An opened launcher with no cartridge
    // leaves rom.cfg as it was.
    if (c.opens && !c.argv.empty()) {
      // Play took the command line's cartridge, remembered it, and start-up
      // went on with it.
      EXPECT_NE(r.err.find("launcher: action=0 rom=" + rom), std::string::npos) << r.err;
      EXPECT_EQ(proctest::read_file(dir.file("rom.cfg")), rom + "\n");
      EXPECT_NE(r.err.find("rom resolved: " + rom), std::string::npos) << r.err;
    } else if (!c.opens) {
      EXPECT_NE(r.err.find("rom resolved: " + rom), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(proctest::read_file(dir.file("rom.cfg")), remembered_before);
    }
  }
}

}  // namespace
