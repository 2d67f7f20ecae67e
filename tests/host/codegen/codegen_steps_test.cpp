// The build host's later steps: the rebuild helper on a fixture CMake
// project, the toolchain (tools from PATH, pack activation, pinned archive
// installs, version comparison) and the save import.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <SDL3/SDL.h>

#include "host/codegen/codegen_host.h"
#include "host/codegen/codegen_rebuild_window.h"
#include "host/config.h"
#include "host/config_writer.h"
#include "platform/platform_process.h"
#include "env_guard.h"
#include "support/outside_data.h"
#include "support/private_display.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::file_exists;
using testsupport::read_file;
using testsupport::TempDir;

namespace {

// Writes a file, making its folders first.
void write_file(const std::string &path, const std::string &text) {
  // ASSERT_* needs a function returning void, so this wrapper makes the parent folders and records
  // a failure when the write fails.
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(testsupport::write_file(path, text)) << path;
}

void MakeProject(const std::string &root) {
  fs::create_directories(root + "/corvane");
  fs::create_directories(root + "/recomp");
  fs::copy_file(std::string(CORVANE_SOURCE_DIR) + "/corvane/corvane_cli.py", root + "/corvane/corvane_cli.py",
                fs::copy_options::overwrite_existing);
  write_file(root + "/recomp/bank00.cfg", "");
}

void Executable(const std::string &path, const std::string &text) {
  fs::create_directories(fs::path(path).parent_path());
  write_file(path, text);
  // Mode 0755 lets the host run the script directly.
  chmod(path.c_str(), 0755);
}

void SetMtime(const std::string &path, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  // AT_SYMLINK_NOFOLLOW dates a link itself rather than its target; both access and modification
  // times are set to t.
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::string Sha256Of(const std::string &path) {
  std::string out;
  platform_run_capture("/usr/bin/sha256sum", {"sha256sum", path}, &out, nullptr);
  // Keeps the 64 hex digits in front of sha256sum's separator and path.
  return out.substr(0, 64);
}

// Writes a zip with Python's zipfile: entries "name" (mode 755) or
// "link:name=target" (a symbolic link).
void MakeZip(const std::string &zip, const std::vector<std::string> &entries) {
  // A link entry stores the link target as its data. The upper 16 bits of external_attr hold the
  // Unix mode: 0o120777 marks a link and 0o100755 a regular executable. create_system 3 marks the
  // entry as made on Unix, so that mode is read.
  std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "for e in sys.argv[2:]:\n"
      "    if e.startswith('link:'):\n"
      "        name, target = e[5:].split('=', 1)\n"
      "        zi = zipfile.ZipInfo(name); zi.create_system = 3; zi.external_attr = 0o120777 << 16\n"
      "        z.writestr(zi, target)\n"
      "    else:\n"
      "        zi = zipfile.ZipInfo(e); zi.create_system = 3; zi.external_attr = 0o100755 << 16\n"
      "        z.writestr(zi, '#!/bin/sh\\nexit 0\\n')\n"
      "z.close()\n";
  std::vector<std::string> argv = {"python3", "-c", script, zip};
  argv.insert(argv.end(), entries.begin(), entries.end());
  std::string err;
  // python3 is looked up on the current PATH; if the script fails, the test fails and shows its
  // stderr.
  ASSERT_EQ(platform_run_capture(codegen_which("python3").c_str(), argv, nullptr, &err), 0) << err;
}

struct StepsTest : ::testing::Test {
  TempDir dir{"codegen-steps"};
  std::string root = dir / "project";
  CodegenHostConfig cfg{};
  RecompLauncherCSeed seed{};
  EnvGuard env;
  void SetUp() override {
    MakeProject(root);
    codegen_reset_for_tests();
    codegen_reset_save_import_for_tests();
    codegen_set_exe_dir_for_tests((root + "/bin").c_str());
    cfg.game_name = "Thistlemoor";
    cfg.cmake_target = "ThistlemoorCorvane";
    cfg.exe_name = "ThistlemoorCorvane";
    for (const char *n : {"CORVANE_PROJECT_ROOT", "CORVANE_BUILD_DIR", "CORVANE_SETUP_HANDOFF", "VESSEN_TOOLCHAIN_DIR",
                          "VESSEN_TOOLCHAIN_CACHE", "VESSEN_DATA_HOME", "CORVANE_NO_SAVE_IMPORT"})
      env.set(n, nullptr);
    // CORVANE_NO_HANDOFF=1 keeps Apply from starting a rebuilt game and ending the test process,
    // and CORVANE_NO_SAVE_IMPORT stays unset so the save import can run.
    env.set("CORVANE_NO_HANDOFF", "1");
  }
  void TearDown() override {
    codegen_set_exe_dir_for_tests(nullptr);
    // The pinned digest list is global, so one test's list is cleared before the next.
    codegen_set_pinned_pack_digests({});
    codegen_reset_for_tests();
  }
  void Apply() {
    seed = RecompLauncherCSeed{};
    corvane_codegen_host_apply(&seed, &cfg);
    // Every test here needs a found project tree, so a failed discovery stops the test at once.
    ASSERT_TRUE(codegen_ready());
  }
};

// --- Rebuild helper -------------------------------------------------------

void MakeFixtureCMakeProject(const std::string &root, bool broken) {
  // broken adds a FATAL_ERROR, so the configure step fails. RUNTIME_OUTPUT_DIRECTORY puts the
  // program directly in the build folder, where the host looks for it.
  write_file(root + "/CMakeLists.txt",
             std::string("cmake_minimum_required(VERSION 3.20)\nproject(fixture C)\n") +
                 (broken ? "message(FATAL_ERROR \"broken fixture\")\n" : "") +
                 "add_executable(ThistlemoorCorvane main.c)\n"
                 "set_target_properties(ThistlemoorCorvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})\n");
  // Only when started with --launcher does the program write its marker, under a .part name it
  // then renames, so a waiter never reads a half-written file.
  write_file(root + "/main.c",
             "#include <stdio.h>\n#include <string.h>\n"
             "int main(int argc, char **argv) {\n"
             "  if (argc > 1 && !strcmp(argv[1], \"--launcher\")) {\n"
             "    FILE *f = fopen(\"launched-marker.part\", \"w\");\n"
             "    if (f) { fputs(\"launcher\\n\", f); fclose(f); rename(\"launched-marker.part\", \"launched-marker\"); }\n"
             "  }\n  return 0;\n}\n");
}

// Runs the program's helper mode for the fixture, with a short-lived child
// of this test as the parent it waits for.
// Without a display of its own the helper shows no window.
int RunHelper(const std::string &root, std::string *parent_ended_first,
              const std::vector<std::pair<const char *, const char *>> &vars = {{"DISPLAY", nullptr},
                                                                                {"WAYLAND_DISPLAY", nullptr}}) {
  // The values following --parent-pid and --parent-start in these arguments are replaced below
  // with the short-lived sleep process's own.
  std::vector<std::string> args = codegen_rebuild_helper_args();
  pid_t parent = platform_spawn("/bin/sleep", {"sleep", "0.4"});
  std::string start;
  {
    // Field 22 of /proc/<pid>/stat is the start time in clock ticks. Parsing starts after the last
    // ')' because the command name in field 2 may hold spaces or parentheses; fields 3 to 22 are
    // then split on spaces.
    std::string stat = read_file("/proc/" + std::to_string(parent) + "/stat");
    const char *p = strrchr(stat.c_str(), ')') + 1;
    for (int field = 3; field <= 22; field++) {
      while (*p == ' ') p++;
      const char *b = p;
      while (*p && *p != ' ') p++;
      if (field == 22)
        start.assign(b, (size_t)(p - b));
    }
  }
  // i + 1 < size keeps args[i + 1] in range when a flag is the last argument.
  for (size_t i = 0; i + 1 < args.size(); i++) {
    if (args[i] == "--parent-pid")
      args[i + 1] = std::to_string(parent);
    if (args[i] == "--parent-start")
      args[i + 1] = start;
  }
  std::vector<std::string> argv = {CORVANE_BIN_DIR "/ThistlemoorCorvane"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::thread reap([&] {
    // The helper must not have started building before the parent went.
    // Looked at once the parent has ended but before it is reaped: until
    // then the helper still sees it running, so a slow thread here cannot
    // let the helper's configure step in first.
    siginfo_t info;
    // Waits for the sleep to end without reaping it; EINTR only restarts the wait.
    while (waitid(P_PID, (id_t)parent, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    *parent_ended_first = file_exists(root + "/build/CMakeCache.txt") ? "no" : "yes";
    // Reaps the parent only after the check.
    platform_wait(parent);
  });
  std::vector<std::string> env = platform_environment();
  for (const auto &v : vars)
    platform_env_set(&env, v.first, v.second);
  PlatformSpawnOptions opt;
  opt.env = &env;
  opt.close_std_fd = 0;  // not on a terminal: never pauses
  pid_t helper = platform_spawn(argv[0].c_str(), argv, opt);
  // -1 when the helper could not be spawned, otherwise its exit code.
  int code = helper < 0 ? -1 : platform_wait(helper);
  // Joined before returning so parent_ended_first is always set.
  reap.join();
  return code;
}

TEST_F(StepsTest, RebuildHelperWaitsConfiguresBuildsRecordsAndStarts) {
  MakeFixtureCMakeProject(root, false);
  Apply();
  char out[512], msg[256];
  // host_rebuild_game succeeds and names the program's path; the configure and build steps show up
  // in the helper's log below.
  ASSERT_EQ(host_rebuild_game("rom", out, sizeof(out), msg, sizeof(msg), nullptr, nullptr), 1) << msg;
  EXPECT_EQ(std::string(out), root + "/build/ThistlemoorCorvane");
  // A file dated in the future in the tree gets the current time; a link
  // to a file outside is not followed.
  write_file(dir / "outside.txt", "x");
  // 86400 * 30 is thirty days in seconds.
  SetMtime(dir / "outside.txt", time(nullptr) + 86400 * 30);
  symlink((dir / "outside.txt").c_str(), (root + "/link.txt").c_str());
  SetMtime(root + "/main.c", time(nullptr) + 86400 * 30);

  std::string ordered;
  ASSERT_EQ(RunHelper(root, &ordered), 0) << read_file(root + "/build/corvane_rebuild.log");
  EXPECT_EQ(ordered, "yes");
  for (int i = 0; i < 3000 && !file_exists(root + "/launched-marker"); i++) usleep(10000);
  EXPECT_EQ(read_file(root + "/launched-marker"), "launcher\n");
  std::string log = read_file(root + "/build/corvane_rebuild.log");
  EXPECT_NE(log.find("Waiting for Thistlemoor to exit..."), std::string::npos) << log;
  EXPECT_NE(log.find("Configuring..."), std::string::npos);
  EXPECT_NE(log.find("Building..."), std::string::npos);
  std::string exe = root + "/build/ThistlemoorCorvane";
  // The record has sha256sum's form, digest, two spaces and path, the same form the handoff checks
  // before starting a rebuilt program.
  EXPECT_EQ(read_file(root + "/build/corvane_rebuilt.sha256"), Sha256Of(exe) + "  " + exe + "\n");
  struct stat st;
  ASSERT_EQ(stat((root + "/main.c").c_str(), &st), 0);
  // main.c, dated 30 days ahead, now has at most the current time plus 5 seconds of slack.
  EXPECT_LE(st.st_mtime, time(nullptr) + 5);
  ASSERT_EQ(stat((dir / "outside.txt").c_str(), &st), 0);
  // The outside file, reached only through the link, keeps its future date.
  EXPECT_GT(st.st_mtime, time(nullptr) + 86400);

  // The second rebuild does not configure again.
  fs::remove(root + "/launched-marker");
  ASSERT_EQ(RunHelper(root, &ordered), 0);
  log = read_file(root + "/build/corvane_rebuild.log");
  // Equal first and last positions mean "Configuring..." appears at most once, so the second run
  // added no second configure.
  EXPECT_EQ(log.find("Configuring..."), log.rfind("Configuring..."));
}

TEST_F(StepsTest, RebuildHelperStopsOnAConfigureFailure) {
  MakeFixtureCMakeProject(root, true);
  Apply();
  char out[512], msg[256];
  ASSERT_EQ(host_rebuild_game("rom", out, sizeof(out), msg, sizeof(msg), nullptr, nullptr), 1) << msg;
  std::string ordered;
  // A configure failure ends the helper with 1, writes no digest record and starts nothing.
  EXPECT_EQ(RunHelper(root, &ordered), 1);
  std::string log = read_file(root + "/build/corvane_rebuild.log");
  EXPECT_NE(log.find("broken fixture"), std::string::npos) << log;
  EXPECT_NE(log.find("Configure failed. Fix the errors above, then retry."), std::string::npos);
  EXPECT_FALSE(file_exists(root + "/build/corvane_rebuilt.sha256"));
  EXPECT_FALSE(file_exists(root + "/launched-marker"));

  // After the reset no project root is known, so host_rebuild_game fails with that message.
  codegen_reset_for_tests();
  EXPECT_EQ(host_rebuild_game("rom", out, sizeof(out), msg, sizeof(msg), nullptr, nullptr), 0);
  EXPECT_STREQ(msg, "Project tree is not available.");
}

// A build that fails under a display: the helper's window shows the failure
// in its own colour and the log's last lines, stays until its time runs out
// (a player closes it), and the helper still ends with code 1.
TEST_F(StepsTest, RebuildWindowShowsAFailedBuildUntilItIsClosed) {
  // The test is skipped when Xvfb is not installed.
  if (!testsupport::xvfb_installed())
    PREREQUISITE_MISSING("no Xvfb");
  testsupport::PrivateDisplay display(800, 600);
  ASSERT_TRUE(display.ok()) << display.why();
  MakeFixtureCMakeProject(root, false);
  // main.c is replaced with code that cannot compile, so configure passes and the build fails.
  write_file(root + "/main.c", "int main(void) { return undeclared_thing; }\n");
  Apply();
  char out[512], msg[256];
  ASSERT_EQ(host_rebuild_game("rom", out, sizeof(out), msg, sizeof(msg), nullptr, nullptr), 1) << msg;
  std::string shot = dir / "window.bmp";
  std::string ordered;
  // CORVANE_REBUILD_WINDOW_SECONDS of 1 bounds how long the window stays, and CORVANE_REBUILD_SHOT
  // names the BMP file the window's picture goes to. The message box and video driver variables
  // are cleared.
  EXPECT_EQ(RunHelper(root, &ordered,
                      {{"DISPLAY", display.name().c_str()}, {"CORVANE_NO_MESSAGE_BOX", nullptr},
                       {"SDL_VIDEODRIVER", nullptr}, {"CORVANE_REBUILD_WINDOW_SECONDS", "1"},
                       {"CORVANE_REBUILD_SHOT", shot.c_str()}}),
            1);
  std::string log = read_file(root + "/build/corvane_rebuild.log");
  EXPECT_NE(log.find("undeclared_thing"), std::string::npos) << log;
  EXPECT_NE(log.find("Build failed. Fix the errors above, then rebuild manually."), std::string::npos) << log;
  EXPECT_FALSE(file_exists(root + "/launched-marker"));
  SDL_Surface *loaded = SDL_LoadBMP(shot.c_str());
  ASSERT_NE(loaded, nullptr) << SDL_GetError();
  // RGBA32 keeps bytes in R, G, B, A order in memory, so p[0] to p[2] compare directly with the
  // expected channels.
  SDL_Surface *pic = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
  SDL_DestroySurface(loaded);
  ASSERT_NE(pic, nullptr);
  // Counted by colour: the failure line in the end colour, and the empty bar
  // (no fill colour anywhere) below it.
  auto count = [&](int y0, int y1, int r, int g, int b) {
    int n = 0;
    for (int y = y0; y < y1 && y < pic->h; y++)
      for (int x = 0; x < pic->w; x++) {
        const uint8_t *p = (const uint8_t *)pic->pixels + y * pic->pitch + x * 4;
        n += p[0] == r && p[1] == g && p[2] == b;
      }
    return n;
  };
  // More than 200 pixels of the end colour must lie in rows 45 to 61.
  EXPECT_GT(count(45, 62, 255, 110, 100), 200) << "no failure line";
  EXPECT_EQ(count(0, pic->h, 110, 150, 255), 0) << "the bar is filled after a failure";
  SDL_DestroySurface(pic);
}

TEST(RebuildLog, CountAndTailComeFromTheBuildOutput) {
  struct Case {
    const char *log;
    float fraction;
  } cases[] = {
      {"", -1.0f},
      {"-- Configuring done\n", -1.0f},
      {"[1/4] Building C object a.o\n[2/4] Building C object b.o\n", 0.5f},
      {"[3/4] Linking\nerror: [x/y] not a count\n", 0.75f},
      {"[1/4] a\r[4/4] Linking C executable game\n", 1.0f},
      {"text [2/4] mid-line\n", -1.0f},
  };
  // The fraction comes from the last [n/m] count that starts a line, a CR also starting one. [3/4]
  // gives 0.75 and the later [x/y] is skipped, and [4/4] after a CR gives 1.0. A log with no
  // count, or with one only mid-line, gives -1.
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(rebuild_progress_from_log(c.log), c.fraction) << c.log;
  struct Tail {
    const char *log;
    int count;
    const char *shown;
  } tails[] = {
      {"a\n\nb\r\nc\nd\n", 2, "c\nd\n"},
      {"a\n\nb\r\nc\nd", 9, "a\nb\nc\nd\n"},
      {"[1/2] x\r[2/2] y\n", 5, "[2/2] y\n"},
      // A rewritten status line ended by CR LF shows its last state, never a
      // raw carriage return.
      {"[1/2] x\r[2/2] y\r\n", 5, "[2/2] y\n"},
      {"done\r\r\n\r\n", 5, "done\n"},
      {"", 3, ""},
  };
  // Keeps the last count non-empty lines, each showing only its text after its last CR and ending
  // in a newline. With count 2, a b c d gives c and d, and count 9 returns all four with a newline
  // added after d.
  for (const Tail &t : tails)
    EXPECT_EQ(rebuild_log_tail(t.log, t.count), t.shown) << t.log;
}

// --- Toolchain ------------------------------------------------------------

// This build has no pack to download: the wizard is told so, and the hint
// names the tools found with their versions and the Debian package of each
// missing one; a check without them fails with the same text.
TEST_F(StepsTest, TheToolchainHintNamesFoundVersionsAndMissingPackages) {
  Apply();
  // This build reports that its toolchain comes from the system and installs the hint callback.
  EXPECT_EQ(seed.toolchain_from_system, 1);
  EXPECT_EQ(seed.toolchain_hint_callback, &host_toolchain_hint);
  std::string sys_dir = dir / "sys";
  Executable(sys_dir + "/cmake", "#!/bin/sh\necho 'cmake version 3.99.1'\necho\necho 'CMake suite'\n");
  Executable(sys_dir + "/python3", "#!/bin/sh\necho 'Python 3.42.0'\n");
  Executable(sys_dir + "/gcc", "#!/bin/sh\necho 'gcc (Debian 12.2.0-14) 12.2.0'\n");
  // PATH holds only the scripts just written, each printing a version banner; the hint reads the
  // number from each (gcc's 12.2.0 is shown as cc).
  env.set("PATH", sys_dir.c_str());
  env.set("VESSEN_TOOLCHAIN_DIR", nullptr);
  env.set("HOME", (dir / "home").c_str());
  env.set("XDG_DATA_HOME", nullptr);
  // HOME, XDG_DATA_HOME and the executable folder point at empty places, so only PATH can supply
  // tools.
  codegen_set_exe_dir_for_tests((dir / "nowhere").c_str());
  const std::string missing = "Found: cmake 3.99.1, cc 12.2.0, python3 3.42.0.\n"
                              "Missing: ninja. Install with: sudo apt-get install ninja-build";
  EXPECT_EQ(std::string(host_toolchain_hint()), missing);
  char msg[512];
  // Without an archive the check fails, naming the missing tool, followed by the same hint.
  EXPECT_EQ(host_ensure_toolchain_with_progress(0, nullptr, msg, sizeof(msg), nullptr, nullptr), 0);
  EXPECT_EQ(std::string(msg), "ninja was not found (no toolchain pack, none on PATH).\n" + missing);
  // Once ninja is on PATH the hint lists all four tools in the order cmake, ninja, cc, python3,
  // and the check passes.
  Executable(sys_dir + "/ninja", "#!/bin/sh\necho 1.11.1\n");
  EXPECT_EQ(std::string(host_toolchain_hint()), "Found: cmake 3.99.1, ninja 1.11.1, cc 12.2.0, python3 3.42.0.");
  EXPECT_EQ(host_ensure_toolchain_with_progress(0, nullptr, msg, sizeof(msg), nullptr, nullptr), 1) << msg;
}

TEST_F(StepsTest, ToolsResolveFromPathAndAPackOnlyFillsWhatIsMissing) {
  Apply();
  char msg[256];
  // With the caller's PATH, cmake resolves there and no pack root is set.
  ASSERT_EQ(codegen_resolve_tools(msg, sizeof(msg)), 1) << msg;
  EXPECT_EQ(std::string(codegen_cmake()), codegen_which("cmake"));
  EXPECT_STREQ(codegen_toolchain_root(), "");

  // A PATH without cmake: the pack is activated. Its bin folder is added
  // even though an entry that merely starts with its text is there.
  std::string pack = dir / "pack";
  for (const char *tool : {"bin/cmake", "bin/clang", "bin/clang++", "bin/ninja", "python/bin/python3"})
    Executable(pack + "/" + tool, "#!/bin/sh\nexit 0\n");
  fs::create_directories(pack + "/bin-old");
  std::string sys_dir = dir / "sys";
  Executable(sys_dir + "/gcc", "#!/bin/sh\nexit 0\n");
  env.set("PATH", (pack + "/bin-old:" + sys_dir).c_str());
  env.set("VESSEN_TOOLCHAIN_DIR", pack.c_str());
  // With no cmake on PATH, the pack named by VESSEN_TOOLCHAIN_DIR becomes the root and supplies
  // cmake and python3.
  ASSERT_EQ(codegen_resolve_tools(msg, sizeof(msg)), 1) << msg;
  EXPECT_EQ(std::string(codegen_toolchain_root()), pack);
  EXPECT_EQ(std::string(codegen_cmake()), pack + "/bin/cmake");
  EXPECT_EQ(std::string(codegen_python()), pack + "/python/bin/python3");
  std::string path, cc;
  // codegen_child_env is the environment for child steps; its PATH and CC entries are pulled out.
  for (const std::string &e : codegen_child_env()) {
    if (e.rfind("PATH=", 0) == 0)
      path = e.substr(5);
    if (e.rfind("CC=", 0) == 0)
      cc = e.substr(3);
  }
  // The pack's python, python/bin and bin folders go in front of the old PATH in that order, and
  // CC is the pack's clang.
  EXPECT_EQ(path, pack + "/python:" + pack + "/python/bin:" + pack + "/bin:" + pack + "/bin-old:" + sys_dir);
  EXPECT_EQ(cc, pack + "/bin/clang");

  // Nothing anywhere.
  env.set("VESSEN_TOOLCHAIN_DIR", nullptr);
  env.set("PATH", sys_dir.c_str());
  env.set("HOME", (dir / "home").c_str());
  env.set("XDG_DATA_HOME", nullptr);
  codegen_set_exe_dir_for_tests((dir / "nowhere").c_str());
  // With no pack and no cmake on PATH, resolving fails and names cmake.
  EXPECT_EQ(codegen_resolve_tools(msg, sizeof(msg)), 0);
  EXPECT_STREQ(msg, "cmake was not found (no toolchain pack, none on PATH).");
}

TEST_F(StepsTest, PackArchivesInstallOnlyWithAPinnedDigestAndSafeEntries) {
  Apply();
  // VESSEN_TOOLCHAIN_CACHE sets where installs go; an archive install lands under offline/ inside
  // it.
  env.set("VESSEN_TOOLCHAIN_CACHE", (dir / "cache").c_str());
  std::string good = dir / "good.zip";
  MakeZip(good, {"pack/bin/cmake", "pack/bin/ninja", "link:pack/bin/cc=clang"});
  // The archive's digest must be in the pinned list before it is installed.
  codegen_set_pinned_pack_digests({Sha256Of(dir / "other.zip"), Sha256Of(good)});
  char msg[512] = "";
  // Installing from the given zip lays out its pack under the cache's offline folder.
  ASSERT_EQ(host_ensure_toolchain_with_progress(2, good.c_str(), msg, sizeof(msg), nullptr, nullptr), 1) << msg;
  EXPECT_TRUE(file_exists(dir / "cache/offline/pack/bin/cmake"));

  struct Case {
    const char *what;
    std::vector<std::string> entries;
    bool pin;
    const char *message;
  } cases[] = {
      {"digest not pinned", {"pack/bin/cmake"}, false, "is not a known cmake-clang-v1 pack"},
      {"absolute entry", {"pack/bin/cmake", dir / "abs-entry"}, true, "outside its folder"},
      {"dot-dot entry", {"pack/bin/cmake", "pack/../../escaped"}, true, "outside its folder"},
      {"link leaving the folder", {"pack/bin/cmake", "link:pack/out=../../../outside"}, true, "link that leaves"},
      {"no pack inside", {"other/readme"}, true, "did not contain a cmake-clang-v1 pack"},
  };
  // Each case builds a zip, pins its digest or not, and expects extraction to fail with the given
  // text. Absolute entries, dot-dot entries, links leaving the folder and a zip without a pack are
  // all refused even when pinned.
  for (const Case &c : cases) {
    std::string zip = dir / "case.zip";
    fs::remove(zip);
    MakeZip(zip, c.entries);
    codegen_set_pinned_pack_digests(c.pin ? std::vector<std::string>{Sha256Of(zip)} : std::vector<std::string>{});
    std::string dest = dir / "dest/offline";
    EXPECT_EQ(codegen_extract_zip(zip.c_str(), dest.c_str(), msg, sizeof(msg)), 0) << c.what;
    EXPECT_NE(std::string(msg).find(c.message), std::string::npos) << c.what << ": " << msg;
    // Nothing may exist at the paths the bad entries point to.
    EXPECT_FALSE(file_exists(dir / "abs-entry")) << c.what;
    EXPECT_FALSE(file_exists(dir / "escaped")) << c.what;
  }

  // Replacing an install removes a link in its place, not what it points at.
  fs::create_directories(dir / "precious");
  write_file(dir / "precious/keep", "x");
  fs::remove_all(dir / "cache/offline");
  // The install folder is replaced by a link to a folder holding a file.
  fs::create_directory_symlink(dir / "precious", dir / "cache/offline");
  codegen_set_pinned_pack_digests({Sha256Of(good)});
  ASSERT_EQ(host_ensure_toolchain_with_progress(2, good.c_str(), msg, sizeof(msg), nullptr, nullptr), 1) << msg;
  // The link's target keeps its file, and the install is a real folder again.
  EXPECT_TRUE(file_exists(dir / "precious/keep"));
  EXPECT_FALSE(fs::is_symlink(dir / "cache/offline"));

  // No feed in this edition.
  EXPECT_EQ(host_ensure_toolchain_with_progress(2, nullptr, msg, sizeof(msg), nullptr, nullptr), 0);
  // Without an archive there is nothing to install from, and no update is reported.
  EXPECT_STREQ(msg, "No toolchain download feed is configured in this build. Pick a cmake-clang-v1 zip.");
  char current[64], latest[64];
  EXPECT_EQ(host_toolchain_update_available(current, 64, latest, 64), 0);
}

TEST(CodegenToolchain, VersionComparison) {
  struct Case {
    const char *current, *latest;
    bool newer;
  } cases[] = {
      {"v1.4", "1.10", true},  {"1.2", "1.2.1", true},  {"1.2.1", "1.2", false}, {"1.2", "1.2", false},
      {"V2.0", "v1.9", false}, {"", "", false},         {"", "1", true},         {"1.0-rc1", "1.0", false},
      {"1.0", "1.0-rc1", false}, {"1.9", "1.10-rc1", true},
  };
  // A leading v or V is ignored and parts compare as numbers, so 1.4 is older than 1.10. A missing
  // part counts as older (1.2 against 1.2.1), and an empty current is older than 1. In these cases
  // a -rc suffix does not decide anything: neither 1.0-rc1 nor 1.0 counts as newer than the other.
  for (const Case &c : cases)
    EXPECT_EQ(codegen_version_is_newer(c.current, c.latest), c.newer) << c.current << " vs " << c.latest;
}

// --- Save import ------------------------------------------------------------

TEST_F(StepsTest, SaveImportFromTheNewestEligibleSiblingInstall) {
  Apply();
  std::string old1 = dir / "old1/build", old2 = dir / "old2/build", old3 = dir / "old3/build";
  std::string mine = root + "/build/saves";
  // t is 100000 seconds ago; every save's time is an offset from it.
  time_t t = time(nullptr) - 100000;
  // old1: built program, older saves. old2: kept-saves note, the newest
  // eligible save. old3: newest of all but neither program nor note.
  write_file(old1 + "/ThistlemoorCorvane", "exe");
  write_file(old1 + "/saves/a.srm", "old1-a");
  SetMtime(old1 + "/saves/a.srm", t + 10);
  write_file(old2 + "/KEPT_SAVES.txt", "");
  write_file(old2 + "/saves/b.srm", "old2-b");
  SetMtime(old2 + "/saves/b.srm", t + 20);
  write_file(old2 + "/saves/c.SAV", "old2-c");
  SetMtime(old2 + "/saves/c.SAV", t + 5);
  write_file(old2 + "/saves/resume.sav", "resume");
  write_file(old2 + "/game.ini", "[x]");
  write_file(old2 + "/config.ini", "theirs");
  symlink("/etc/hostname", (old2 + "/saves/evil.srm").c_str());
  write_file(old3 + "/saves/z.srm", "old3");
  SetMtime(old3 + "/saves/z.srm", t + 50);
  // This install: a newer b.srm (kept) and an older x.srm, and its own config.
  write_file(mine + "/b.srm", "mine-b");
  SetMtime(mine + "/b.srm", t + 30);
  write_file(mine + "/x.srm", "mine-x");
  SetMtime(mine + "/x.srm", t + 1);
  write_file(root + "/build/config.ini", "mine");

  testing::internal::CaptureStderr();
  codegen_import_previous_saves();
  std::string err = testing::internal::GetCapturedStderr();
  // .imported names old2. Among the installs with a program or KEPT_SAVES.txt, old2 holds the
  // newest save (t+20 against old1's t+10), and old3's t+50 save does not count.
  EXPECT_EQ(read_file(mine + "/.imported"), "imported from " + old2 + "\n");
  // b.srm is kept because this install's copy, dated t+30, is newer than old2's t+20.
  EXPECT_EQ(read_file(mine + "/b.srm"), "mine-b");
  // The upper-case extension still counts as a save file.
  EXPECT_EQ(read_file(mine + "/c.SAV"), "old2-c");
  // resume.sav and the link evil.srm are not copied.
  EXPECT_FALSE(file_exists(mine + "/resume.sav"));
  EXPECT_FALSE(file_exists(mine + "/z.srm"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(mine + "/evil.srm")));
  // game.ini comes across, but this install's own config.ini is not replaced.
  EXPECT_EQ(read_file(root + "/build/game.ini"), "[x]");
  EXPECT_EQ(read_file(root + "/build/config.ini"), "mine");
  std::vector<std::string> backups;
  // Before copying, this install's existing saves go into a single folder under save-backups.
  for (auto &e : fs::directory_iterator(root + "/build/save-backups")) backups.push_back(e.path().string());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(read_file(backups[0] + "/x.srm"), "mine-x");
  EXPECT_EQ(read_file(backups[0] + "/b.srm"), "mine-b");
  std::string log = read_file(root + "/build/save-import.log");
  for (const std::string &line :
       {"importing from " + old2, std::string("kept b.srm (this install's copy is newer)"), std::string("copied c.SAV"),
        std::string("copied settings game.ini"), "backed up this install's existing save files to " + backups[0]})
    EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
  EXPECT_NE(err.find("[setup] save import: copied c.SAV"), std::string::npos);

  // Once per process, and once per install.
  fs::remove(mine + "/c.SAV");
  // A second call in the same process does nothing, so the removed c.SAV stays gone.
  codegen_import_previous_saves();
  EXPECT_FALSE(file_exists(mine + "/c.SAV"));
  codegen_reset_save_import_for_tests();
  // After the per-process flag is reset, the .imported marker still prevents a second import.
  codegen_import_previous_saves();
  EXPECT_FALSE(file_exists(mine + "/c.SAV"));
}

// The setup edition's settings (here sound off, as the README tells a player
// without a sound device) go with the game it rebuilds when that game has
// none of its own, ahead of a sibling install's, also with the import of
// other installs turned off; the rebuilt game then starts with sound off.
TEST_F(StepsTest, TheRebuiltGameTakesTheSetupEditionsSettings) {
  Apply();
  // The setup edition runs from root/bin and the rebuilt game lives in root/build.
  const std::string setup = root + "/bin", build = root + "/build";
  const std::string config = "[Sound]\nEnableAudio = 0\n", keys = "[Keys]\nA = x\n";
  write_file(dir / "old/build/ThistlemoorCorvane", "exe");
  write_file(dir / "old/build/saves/a.srm", "a");
  write_file(dir / "old/build/config.ini", "[Sound]\nEnableAudio = 1\n");
  write_file(dir / "old/build/other.ini", "[x]");
  struct Case {
    const char *what;
    bool opted_out, own_config;
  } cases[] = {
      {"first rebuild", false, false},
      {"first rebuild, other installs not imported", true, false},
      {"the game has its own settings", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a build folder, so every copy comes from this run.
    fs::remove_all(build);
    write_file(setup + "/config.ini", config);
    write_file(setup + "/keybinds.ini", keys);
    if (c.own_config)
      write_file(build + "/config.ini", "[Sound]\nEnableAudio = 1\n");
    env.set("CORVANE_NO_SAVE_IMPORT", c.opted_out ? "1" : nullptr);
    codegen_reset_save_import_for_tests();
    testing::internal::CaptureStderr();
    codegen_import_previous_saves();
    testing::internal::GetCapturedStderr();
    // Sibling saves and other settings files come only when the import is not opted out; the setup
    // edition's keybinds.ini comes in every case.
    EXPECT_EQ(file_exists(build + "/saves/a.srm"), !c.opted_out);
    EXPECT_EQ(file_exists(build + "/other.ini"), !c.opted_out);
    EXPECT_EQ(read_file(build + "/keybinds.ini"), keys);
    // A build that already has its own config.ini keeps it.
    if (c.own_config) {
      EXPECT_EQ(read_file(build + "/config.ini"), "[Sound]\nEnableAudio = 1\n");
      continue;
    }
    EXPECT_EQ(read_file(build + "/config.ini"), config);
    EXPECT_NE(read_file(build + "/save-import.log").find("copied the setup edition's config.ini from " + setup),
              std::string::npos);
    // The rebuilt game's start in its folder: sound stays off.
    testsupport::ScopedWorkingDir cwd(build);
    ConfigResetForTests();
    ConfigTitleOptions title = {};
    testing::internal::CaptureStdout();
    // Loading the config next to the rebuilt program reads the copied file without changing it,
    // and audio stays off.
    EnsureConfigIniNextToExe((build + "/ThistlemoorCorvane").c_str(), &title);
    ConfigStartupPhase(&title, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_config.enable_audio, 0);
    EXPECT_EQ(read_file(build + "/config.ini"), config);
    // Config state is global, so it is reset after each load.
    ConfigResetForTests();
  }
}

TEST_F(StepsTest, SaveImportOptOutsAndNothingFound) {
  Apply();
  write_file(dir / "old/build/ThistlemoorCorvane", "exe");
  write_file(dir / "old/build/saves/a.srm", "a");
  struct Case {
    const char *what;
    bool env_opt_out, file_opt_out;
    const char *marker;  // null: no marker written
  } cases[] = {
      {"variable", true, false, nullptr},
      {"file", false, true, nullptr},
  };
  for (const Case &c : cases) {
    codegen_reset_save_import_for_tests();
    env.set("CORVANE_NO_SAVE_IMPORT", c.env_opt_out ? "1" : nullptr);
    // A no-save-import file in the project root opts out just as the variable does.
    if (c.file_opt_out)
      write_file(root + "/no-save-import", "");
    codegen_import_previous_saves();
    // Neither opt-out copies anything or writes the .imported marker, so the run below can still
    // import.
    EXPECT_FALSE(file_exists(root + "/build/saves/a.srm")) << c.what;
    EXPECT_FALSE(file_exists(root + "/build/saves/.imported")) << c.what;
    fs::remove(root + "/no-save-import");
  }
  env.set("CORVANE_NO_SAVE_IMPORT", nullptr);
  // Without its built program the sibling is no longer eligible, so the import records that
  // nothing was found.
  fs::remove(dir / "old/build/ThistlemoorCorvane");  // no longer eligible
  codegen_reset_save_import_for_tests();
  codegen_import_previous_saves();
  EXPECT_EQ(read_file(root + "/build/saves/.imported"), "no earlier install found\n");
}

}  // namespace
