// The host services other subsystems call: executable paths, absolute paths,
// environment switches, the descriptor's derived state and the requests.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "host/config.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/host_args.h"
#include "host/process_test_util.h"

using namespace proctest;

namespace {

// readlink does not terminate its output, so one byte is kept free for the terminator; on failure
// n is -1 and the result is empty.
std::string self_exe() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  buf[n > 0 ? n : 0] = 0;
  return buf;
}

TEST(HostPaths, ExecutablePathNameAndFolder) {
  std::string exe = self_exe();
  // dir keeps the trailing slash: rfind('/') + 1 cuts just after it.
  std::string dir = exe.substr(0, exe.rfind('/') + 1);
  std::string name = exe.substr(exe.rfind('/') + 1);
  char buf[4096];
  // Each of these calls returns 1 on success and 0 on failure.
  ASSERT_EQ(corvane_exe_path(buf, sizeof(buf)), 1);
  EXPECT_EQ(buf, exe);
  ASSERT_EQ(corvane_exe_basename(buf, sizeof(buf)), 1);
  EXPECT_EQ(buf, name);
  ASSERT_EQ(corvane_exe_dir_path("rom.cfg", buf, sizeof(buf)), 1);
  EXPECT_EQ(buf, dir + "rom.cfg");
  // An empty name gives the folder alone, still ending in '/'.
  ASSERT_EQ(corvane_exe_dir_path("", buf, sizeof(buf)), 1);
  EXPECT_EQ(buf, dir);

  // Too small: failure, and the exe path's buffer is left empty.
  char small[8] = "keep";
  EXPECT_EQ(corvane_exe_path(small, sizeof(small)), 0);
  EXPECT_STREQ(small, "");
  // "rom.cfg" has 7 characters, so a size of dir.size() + 7 leaves no byte for the terminator and
  // fails, while + 8 just fits.
  EXPECT_EQ(corvane_exe_dir_path("rom.cfg", buf, dir.size() + 7), 0);  // no room for the terminator
  EXPECT_EQ(corvane_exe_dir_path("rom.cfg", buf, dir.size() + 8), 1);
}

// Paths are resolved on the string alone: "missing/file.sfc" does not exist and is still made
// absolute, ".." at the root stays at the root, repeated slashes collapse and a trailing slash is
// dropped.
TEST(HostPaths, AbsolutePathsAreMadeLexically) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  std::string base = cwd;
  struct Case {
    const char *in;
    std::string want;
  };
  const Case cases[] = {
      {"/a/b/../c/./d", "/a/c/d"},
      {"/", "/"},
      {"//x///y/", "/x/y"},
      {"/..", "/"},
      {"missing/file.sfc", base + "/missing/file.sfc"},
      {"./x/../y", base + "/y"},
  };
  for (const Case &c : cases) {
    char out[1024];
    ASSERT_EQ(corvane_abspath(c.in, out, sizeof(out)), 1) << c.in;
    EXPECT_EQ(out, c.want) << c.in;
  }
  char keep[8] = "same";
  struct Bad {
    const char *path;
    char *dst;
    size_t size;
  };
  // A null or empty path, a null destination and a size of 0 all fail. "/abcdefg" needs 9 bytes
  // with its terminator, one more than 8, while "/abcdef" below fits exactly; after each failure
  // keep must still read "same".
  const Bad bad[] = {{nullptr, keep, 8}, {"", keep, 8}, {"/a", nullptr, 8}, {"/a", keep, 0},
                     {"/abcdefghij", keep, 8}, {"/abcdefg", keep, 8}};
  for (const Bad &b : bad) {
    EXPECT_EQ(corvane_abspath(b.path, b.dst, b.size), 0) << (b.path ? b.path : "(null)");
    EXPECT_STREQ(keep, "same");
  }
  EXPECT_EQ(corvane_abspath("/abcdef", keep, 8), 1);
  EXPECT_STREQ(keep, "/abcdef");
}

// HostGetenv checks the CORVANE_ name first and the descriptor's prefixed name second, and an
// empty value counts as unset, so it falls through to the next name.
TEST(HostEnv, TwoPrefixesAndEmptyMeansUnset) {
  static GameHostDescriptor desc = {};
  desc.env_prefix = "KRO";
  const GameHostDescriptor *saved = g_game;
  // g_game is pointed at a static descriptor for the test and restored at the end.
  g_game = &desc;
  struct Case {
    const char *corvane, *prefixed, *want;
  };
  const Case cases[] = {
      {"10", "20", "10"}, {"", "20", "20"}, {nullptr, "20", "20"}, {nullptr, "", nullptr}, {nullptr, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    // Each case sets or removes both variables, so no value carries over from the previous case.
    c.corvane ? setenv("CORVANE_RUN_FRAMES", c.corvane, 1) : unsetenv("CORVANE_RUN_FRAMES");
    c.prefixed ? setenv("KRO_RUN_FRAMES", c.prefixed, 1) : unsetenv("KRO_RUN_FRAMES");
    const char *got = HostGetenv("RUN_FRAMES");
    if (c.want)
      EXPECT_STREQ(got, c.want);
    else
      EXPECT_EQ(got, nullptr);
  }
  desc.env_prefix = nullptr;
  EXPECT_EQ(HostGetenv("RUN_FRAMES"), nullptr);  // KRO_ is not looked at without a prefix
  unsetenv("CORVANE_RUN_FRAMES");
  unsetenv("KRO_RUN_FRAMES");
  g_game = saved;
}

TEST(HostDescriptor, DefaultsFromANameAndGameInfoOnly) {
  // The pointer points at its own storage, only to give game_info a non-null address; it is not a
  // real GameInfo.
  static const GameInfo *any_info = reinterpret_cast<const GameInfo *>(&any_info);
  GameHostDescriptor d = {};
  d.display_name = "Moor";
  d.game_info = any_info;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(game_host_check(&d));
  GameHostDescriptor no_info = d;
  no_info.game_info = nullptr;
  GameHostDescriptor no_name = d;
  no_name.display_name = nullptr;
  EXPECT_FALSE(game_host_check(&no_info));
  EXPECT_FALSE(game_host_check(&no_name));
  EXPECT_FALSE(game_host_check(nullptr));
  // Each of the three refused descriptors prints the same line, so the capture holds it three
  // times.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string() +
                     "corvane_desktop_main: descriptor needs display_name and game_info\n"
                     "corvane_desktop_main: descriptor needs display_name and game_info\n"
                     "corvane_desktop_main: descriptor needs display_name and game_info\n");

  const GameHostDescriptor *saved = g_game;
  // With only a name, adopt derives both titles, the default rate and a 256 by 224 frame; the
  // window base is 320 by 240.
  game_host_adopt(&d);
  EXPECT_STREQ(g_window_title, "Moor (Recompiled)");
  EXPECT_STREQ(g_launcher_title, "Moor \xE2\x80\x94 Launcher");
  EXPECT_EQ(g_simulation_hz, kDefaultSimulationHz);
  EXPECT_EQ(corvane_desktop_frame_width(), 256);
  EXPECT_EQ(corvane_desktop_frame_height(), 224);
  EXPECT_EQ(game_host_window_base_width(&d, 256), 320);
  EXPECT_EQ(game_host_window_base_height(&d), 240);
  // With widescreen off there is no extra width; with it on, the expected 72 matches half of 400 −
  // 256, and 257 gives 0.
  EXPECT_EQ(game_host_ws_extra(&d, 400), 0);
  d.widescreen = 1;
  EXPECT_EQ(game_host_ws_extra(&d, 400), 72);
  EXPECT_EQ(game_host_ws_extra(&d, 257), 0);

  // Fields set on the descriptor override the derived values when adopt runs again.
  d.window_title = "Own";
  d.launcher_title = "Own Launcher";
  d.simulation_hz = 50;
  d.frame_width = 320;
  d.frame_height = 240;
  game_host_adopt(&d);
  EXPECT_STREQ(g_window_title, "Own");
  EXPECT_STREQ(g_launcher_title, "Own Launcher");
  EXPECT_EQ(g_simulation_hz, 50.0);
  EXPECT_EQ(corvane_desktop_frame_width(), 320);
  EXPECT_EQ(corvane_desktop_frame_height(), 240);
  g_game = saved;
}

// The hash must be exactly 64 hex digits and the checksum exactly 8, in either case; a digit too
// many or too few, or a non-hex character, fails. g_rom_identity_ok follows each result, so it is
// reset by a failure.
TEST(HostDescriptor, IdentityParsesOnlyWhenBothDigestsAreWhole) {
  const std::string sha = "00112233445566778899aabbccddeeffFFEEDDCCBBAA99887766554433221100";
  struct Case {
    std::string sha, crc;
    bool ok;
  };
  const Case cases[] = {
      {sha, "DEADbeef", true},   {sha, "deadbee", false},      {sha, "deadbeef0", false},
      {sha.substr(1), "deadbeef", false}, {sha.substr(0, 63) + "g", "deadbeef", false},
      {sha, "deadbeeg", false},  {"", "", false},
  };
  for (const Case &c : cases) {
    GameHostDescriptor d = {};
    d.rom_sha256 = c.sha.c_str();
    d.rom_crc32 = c.crc.c_str();
    EXPECT_EQ(game_host_parse_identity(&d), c.ok) << c.sha << " " << c.crc;
    EXPECT_EQ(g_rom_identity_ok, c.ok);
  }
  GameHostDescriptor d = {};
  d.rom_sha256 = sha.c_str();
  d.rom_crc32 = "DEADbeef";
  ASSERT_TRUE(game_host_parse_identity(&d));
  EXPECT_EQ(g_rom_crc32, 0xDEADBEEFu);
  // Two digits make one byte, in order: byte 5 comes from "55", byte 10 from "aa", byte 16 from
  // the upper-case "FF", and byte 31 is the last "00".
  EXPECT_EQ(g_rom_sha256[0], 0x00);
  EXPECT_EQ(g_rom_sha256[5], 0x55);
  EXPECT_EQ(g_rom_sha256[10], 0xAA);
  EXPECT_EQ(g_rom_sha256[16], 0xFF);
  EXPECT_EQ(g_rom_sha256[31], 0x00);
}

TEST(HostPaths, CartridgeBesideTheProgramElseInTheWorkingFolder) {
  TempDir dir;
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
  // The test works in a fresh working folder, so whether the ROM exists depends only on the
  // write_file below.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  static GameHostDescriptor desc = {};
  const GameHostDescriptor *saved = g_game;
  g_game = &desc;
  char buf[1024] = "";
  desc.rom_filename = "Moor (U).sfc";
  FindRomBesideExe(buf);
  EXPECT_STREQ(buf, "");
  write_file("Moor (U).sfc", "rom");
  FindRomBesideExe(buf);
  EXPECT_STREQ(buf, "Moor (U).sfc");
  // No file name: the caller's buffer is left as it is.
  desc.rom_filename = nullptr;
  snprintf(buf, sizeof(buf), "untouched");
  FindRomBesideExe(buf);
  EXPECT_STREQ(buf, "untouched");
  g_game = saved;
  ASSERT_EQ(chdir(old_cwd), 0);
}

// Each request is a one-shot flag: the first take returns true and clears it, so the second
// returns false.
TEST(HostRequests, FlagsAreTakenOnceAndRendererIdsAreCut) {
  EXPECT_FALSE(host_take_clock_reset_request());
  corvane_desktop_request_clock_reset();
  EXPECT_TRUE(host_take_clock_reset_request());
  EXPECT_FALSE(host_take_clock_reset_request());
  corvane_desktop_open_launcher();
  EXPECT_TRUE(host_take_open_launcher_request());
  EXPECT_FALSE(host_take_open_launcher_request());

  corvane_desktop_request_renderer_restart("0123456789012345678901234567890123456789");
  // A 40-character id is cut to its first 31 characters; a null id clears the pending request to
  // "".
  EXPECT_STREQ(host_pending_renderer_restart(), "0123456789012345678901234567890");
  corvane_desktop_request_renderer_restart(nullptr);
  EXPECT_STREQ(host_pending_renderer_restart(), "");
}

// The options menu's setters rewrite config.ini only when the value changes
// (the menu passes the current value on every apply).
TEST(HostSettings, UnchangedSettingsLeaveTheConfigFileAlone) {
  TempDir dir;
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  struct Case {
    const char *name;
    int (*get)(void);
    void (*set)(int);
    const char *written;  // the line a change writes
  } cases[] = {
      {"background input", corvane_desktop_background_input, corvane_desktop_set_background_input, nullptr},
      {"widescreen", [] { return (int)g_config.widescreen; }, corvane_desktop_set_widescreen, "Widescreen = "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Settings are reset before each case, so get() reads the defaults and not the previous case's
    // change.
    ConfigResetForTests();
    write_file("config.ini", "[General]\n# mine\n");
    int current = c.get();
    // Passing the current value must leave config.ini byte for byte as written, comment included.
    c.set(current);
    EXPECT_EQ(read_file("config.ini"), "[General]\n# mine\n");
    // The rewrite prints to standard error; the output is captured only to keep it out of the test
    // log.
    testing::internal::CaptureStderr();
    c.set(!current);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.get(), !current);
    std::string text = read_file("config.ini");
    EXPECT_NE(text.find("# mine"), std::string::npos);
    EXPECT_NE(text, "[General]\n# mine\n");
    if (c.written) {
      // The widescreen line is written as "Widescreen = " followed by 0 or 1; background input has
      // no line to check.
      EXPECT_NE(text.find(std::string(c.written) + std::to_string(!current)), std::string::npos) << text;
    }
  }
  ConfigResetForTests();
  ASSERT_EQ(chdir(old_cwd), 0);
}

}  // namespace
