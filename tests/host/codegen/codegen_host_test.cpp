/*
 * Tests the codegen host on a scratch project tree: finding the project root from the executable's
 * folder or CORVANE_PROJECT_ROOT, filling a RecompLauncherCSeed and handing off to a rebuilt game,
 * running generate with its progress reports and failures, and the progress-line, JSON, path and
 * relaunch helpers. Before each test the fixture resets the host's global state and swaps in a
 * counting exit and a fixed executable folder, so each Apply starts fresh. A handoff that would
 * end the process is seen only through that exit counter, or runs in a forked child.
 */
#include "host/codegen/codegen_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "platform/platform_process.h"
#include "env_guard.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

// A project tree with the stand-in generator and its marker.
void MakeProject(const std::string &root) {
  // A tree counts as a project only with both the generator script under corvane/ and
  // recomp/bank00.cfg; both are copied from the source tree, so generate runs the real script.
  fs::create_directories(root + "/corvane");
  fs::create_directories(root + "/recomp");
  fs::copy_file(std::string(CORVANE_SOURCE_DIR) + "/corvane/corvane_cli.py", root + "/corvane/corvane_cli.py",
                fs::copy_options::overwrite_existing);
  fs::copy_file(std::string(CORVANE_SOURCE_DIR) + "/recomp/bank00.cfg", root + "/recomp/bank00.cfg",
                fs::copy_options::overwrite_existing);
}

// Collects every progress callback as a (fraction, text) pair; a null text is stored as "(null)"
// so a report without text can still be matched.
struct Progress {
  std::vector<std::pair<float, std::string>> reports;
  // Matches the host's callback signature; the job pointer is the Progress passed in with the
  // callback and is cast back to it.
  static void Cb(void *job, float fraction, const char *text) {
    ((Progress *)job)->reports.push_back({fraction, text ? text : "(null)"});
  }
  bool HasText(const std::string &t) const {
    for (auto &r : reports)
      if (r.second == t)
        return true;
    return false;
  }
};

// FakeExit returns instead of ending the process, so a test can carry on after a handoff and check
// how many exits were asked for.
int exit_calls;
void FakeExit(int) { exit_calls++; }

struct CodegenTest : ::testing::Test {
  TempDir dir{"codegen"};
  std::string root = dir / "project";
  CodegenHostConfig cfg{};
  RecompLauncherCSeed seed{};
  EnvGuard env;
  // The executable folder root/bin is not created here; discovery still reaches root from it, and
  // the handoff test creates it later.
  void SetUp() override {
    MakeProject(root);
    codegen_reset_for_tests();
    codegen_reset_save_import_for_tests();
    codegen_set_exit_for_tests(FakeExit);
    codegen_set_exe_dir_for_tests((root + "/bin").c_str());
    exit_calls = 0;
    cfg.game_name = "Thistlemoor";
    cfg.cmake_target = "ThistlemoorCorvane";
    cfg.exe_name = "ThistlemoorCorvane";
    cfg.cfg_roots = 1;
    // Clears every variable that affects discovery, handoff, the generator's behaviour or the
    // toolchain, so the caller's environment cannot change a result.
    for (const char *n : {"CORVANE_PROJECT_ROOT", "CORVANE_BUILD_DIR", "CORVANE_NO_HANDOFF", "CORVANE_SETUP_HANDOFF",
                          "CORVANE_STANDIN_EXIT", "CORVANE_STANDIN_ERRORS", "VESSEN_TOOLCHAIN_DIR",
                          "VESSEN_TOOLCHAIN_CACHE"})
      env.set(n, nullptr);
    // Save import is off for this fixture, so sibling folders of the scratch tree never affect
    // these tests.
    env.set("CORVANE_NO_SAVE_IMPORT", "1");
  }
  void TearDown() override {
    codegen_set_exe_dir_for_tests(nullptr);
    codegen_set_exit_for_tests(nullptr);
    codegen_reset_for_tests();
  }
  // Starts from a zeroed seed each time, so a field left over from an earlier Apply cannot make a
  // check pass.
  void Apply() {
    seed = RecompLauncherCSeed{};
    corvane_codegen_host_apply(&seed, &cfg);
  }
};

TEST_F(CodegenTest, DiscoveryFromTheExecutablesFolderAndTheRootVariableOnly) {
  struct Case {
    const char *what;
    int depth;            // folders below the root where the executable is
    const char *env_root;  // CORVANE_PROJECT_ROOT relative to the scratch dir
    bool found;
  } cases[] = {
      {"executable in the root", 0, nullptr, true},
      {"seven below", 7, nullptr, true},
      {"eight below", 8, nullptr, false},
      {"variable names the root", 8, "project", true},
      {"variable without generator is ignored", 8, "empty", false},
      {"variable without generator, walk goes on", 2, "empty", true},
  };
  // The "empty" folder holds the marker but not the generator script, so naming it in
  // CORVANE_PROJECT_ROOT must not count as a project.
  fs::create_directories(dir / "empty/recomp");
  write_file(dir / "empty/recomp/bank00.cfg", "");
  // Each case puts the executable folder depth levels below root (d0/d1/...). Depth 7 still finds
  // root, while depth 8 (root/d0/.../d7) is one level too far.
  for (const Case &c : cases) {
    std::string exe_dir = root;
    for (int i = 0; i < c.depth; i++) exe_dir += "/d" + std::to_string(i);
    fs::create_directories(exe_dir);
    codegen_set_exe_dir_for_tests(exe_dir.c_str());
    // A null value unsets the variable, so cases without env_root rely on the upward walk alone.
    env.set("CORVANE_PROJECT_ROOT", c.env_root ? (dir / c.env_root).c_str() : nullptr);
    Apply();
    EXPECT_EQ(codegen_ready(), c.found) << c.what << " " << codegen_project_root();
    // setup_flow is 1 exactly when the tree was found.
    EXPECT_EQ(seed.setup_flow, c.found ? 1 : 0) << c.what;
    if (c.found) {
      EXPECT_EQ(fs::path(codegen_project_root()), fs::path(root)) << c.what;
    }
  }
  // Started from inside the tree, but the executable lives elsewhere: the
  // working folder is never searched.
  testsupport::ScopedWorkingDir cwd(root);
  codegen_set_exe_dir_for_tests((dir / "elsewhere").c_str());
  Apply();
  EXPECT_FALSE(codegen_ready()) << codegen_project_root();
}

TEST_F(CodegenTest, ApplyFillsTheSeedAndHandsOffOnlyToThisInstallsBuild) {
  Apply();
  ASSERT_TRUE(codegen_ready());
  EXPECT_EQ(seed.prepare_callback, host_prepare_generate);
  EXPECT_EQ(seed.rebuild_callback, host_rebuild_game);
  EXPECT_STREQ(seed.setup_button_label, "Generate & rebuild…");
  EXPECT_EQ(seed.auto_build, 1);
  EXPECT_EQ(seed.open_setup_at_start, 1);
  EXPECT_EQ(seed.setup_required, 1);
  // The rebuilt program's path is exe_name inside build/ under the project root.
  EXPECT_EQ(std::string(codegen_exe_path()), root + "/build/ThistlemoorCorvane");

  // A rebuilt program that records its arguments.
  std::string exe = root + "/build/ThistlemoorCorvane";
  fs::create_directories(root + "/build");
  // Written whole, then renamed: the test waits for the name.
  write_file(exe, "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$@\" \"$CORVANE_SETUP_HANDOFF\" > \"$d/started.part\"\n"
                  "mv \"$d/started.part\" \"$d/started\"\n");
  chmod(exe.c_str(), 0755);

  // Not recorded by this install's rebuild: not started.
  testing::internal::CaptureStderr();
  Apply();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(exit_calls, 0);
  EXPECT_NE(err.find("was not built by this install's rebuild"), std::string::npos) << err;

  // Recorded: started with --launcher in the project root, and this process
  // ends (the fake exit counts).
  std::string digest;
  {
    std::string out;
    // sha256sum prints the 64 hex digits, two spaces and the path; the record written next copies
    // that exact form.
    platform_run_capture("/usr/bin/sha256sum", {"sha256sum", exe}, &out, nullptr);
    digest = out.substr(0, 64);
  }
  write_file(root + "/build/corvane_rebuilt.sha256", digest + "  " + exe + "\n");
  env.set("CORVANE_SETUP_HANDOFF", "1");
  Apply();
  EXPECT_EQ(exit_calls, 0) << "a handed-off program never hands off again";
  env.set("CORVANE_SETUP_HANDOFF", nullptr);
  env.set("CORVANE_NO_HANDOFF", "0");  // "0" does not count as set
  testing::internal::CaptureStderr();
  Apply();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(exit_calls, 1) << err;
  // Polls every 10 ms for up to 3000 rounds, about 30 seconds, because the started program writes
  // its record on its own time.
  for (int i = 0; i < 3000 && !testsupport::file_exists(root + "/build/started"); i++) usleep(10000);
  // "--launcher" followed by 1 shows the program got both the flag and CORVANE_SETUP_HANDOFF=1
  // from the handoff.
  EXPECT_EQ(read_file(root + "/build/started"), "--launcher 1\n");

  // A setup program newer than the rebuilt one: warned, not started.
  fs::create_directories(root + "/bin");
  write_file(root + "/bin/ThistlemoorCorvane", "setup");
  struct utimbuf old_times = {1000000000, 1000000000};
  // Moves the rebuilt program's times back to a fixed old value, so the setup copy written just
  // before is newer by timestamp.
  utime(exe.c_str(), &old_times);
  testing::internal::CaptureStderr();
  Apply();
  err = testing::internal::GetCapturedStderr();
  // Still 1: the earlier handoff is the only one.
  EXPECT_EQ(exit_calls, 1);
  EXPECT_NE(err.find("bin/ThistlemoorCorvane is newer than the rebuilt game in build/"), std::string::npos) << err;
}

TEST_F(CodegenTest, GeneratorRunOnTheStandIn) {
  Apply();
  ASSERT_TRUE(codegen_ready());
  std::string rom = dir / "game.sfc";
  // A 32 KiB file of one repeated byte; cfg sets no expected CRC here, so the content is not
  // verified.
  write_file(rom, std::string(32768, '\x5a'));
  char out[512], msg[256];
  Progress p;
  // Returns 1 on success; on failure msg holds the reason, which the assertion prints.
  ASSERT_EQ(host_prepare_generate(rom.c_str(), out, sizeof(out), msg, sizeof(msg), Progress::Cb, &p), 1) << msg;
  // On success out holds the ROM path unchanged.
  EXPECT_STREQ(out, rom.c_str());
  EXPECT_TRUE(p.HasText("Starting corvane generate…"));
  EXPECT_TRUE(p.HasText("Reading ROM…"));
  EXPECT_TRUE(p.HasText("Writing sources…"));
  EXPECT_TRUE(p.HasText("Generate complete"));
  // The generated module must include the runtime ABI header, set an empty dispatch table and
  // define the registration function.
  std::string module = read_file(root + "/src/gen/dispatch_v2.c");
  EXPECT_NE(module.find("#include \"runtime/cpu/generated_abi.h\""), std::string::npos);
  EXPECT_NE(module.find("g_dispatch_table_count = 0;"), std::string::npos);
  EXPECT_NE(module.find("void corvane_generated_register(GeneratedProgramInfo *out)"), std::string::npos);
  EXPECT_TRUE(testsupport::file_exists(root + "/recomp/funcs.h"));
  // The generator's output is kept in build/corvane_rebuild.log under its own heading line.
  EXPECT_NE(read_file(root + "/build/corvane_rebuild.log").find("\n==== corvane generate ====\n"),
            std::string::npos);
  // After a successful generate the host reports no missing sources.
  EXPECT_EQ(corvane_codegen_host_sources_missing(&cfg), 0);

  // The stand-in's module compiles against the runtime's interface.
  std::string o = dir / "m.o";
  // Compiles the module on its own, with warnings as errors, against the runtime's src headers;
  // exit code 0 means it builds.
  EXPECT_EQ(platform_run_capture("/usr/bin/cc", {"cc", "-c", "-Wall", "-Werror", "-I", CORVANE_SOURCE_DIR "/src",
                                                 root + "/src/gen/dispatch_v2.c", "-o", o},
                                 nullptr, nullptr),
            0);
}

TEST_F(CodegenTest, GeneratorFailures) {
  std::string rom = dir / "game.sfc";
  // A 1 KiB file of one repeated byte, so a CRC of 00000000 cannot match it.
  write_file(rom, std::string(1024, '\x11'));
  struct Case {
    const char *what;
    // crc goes to expected_crc32_text; exit_code and errors become CORVANE_STANDIN_EXIT and
    // CORVANE_STANDIN_ERRORS. A null leaves the field or variable unset.
    const char *crc, *exit_code, *errors;
    std::vector<std::string> expect;
    std::vector<std::string> absent;
  } cases[] = {
      {"wrong dump", "00000000", nullptr, "2", {"ROM verification failed (wrong dump)."}, {"Log:", "stand-in"}},
      {"exit 2 with error lines",
       nullptr,
       "2",
       "3",
       {"corvane generate failed (exit 2).\nerror: stand-in failure line 3\nerror: stand-in failure line 2",
        "\nLog: "},
       {"line 1"}},
      {"death by a signal", nullptr, "kill", nullptr, {"corvane generate failed (exit 137)."}, {}},
      {"not hex: never reaches the generator", "12zz5678", nullptr, nullptr, {}, {}},
  };
  for (const Case &c : cases) {
    cfg.expected_crc32_text = c.crc;
    env.set("CORVANE_STANDIN_EXIT", c.exit_code);
    env.set("CORVANE_STANDIN_ERRORS", c.errors);
    Apply();
    char out[512], msg[256];
    testing::internal::CaptureStderr();
    int ok = host_prepare_generate(rom.c_str(), out, sizeof(out), msg, sizeof(msg), nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    // An empty expect list means the run must succeed; this is the case whose CRC text 12zz5678 is
    // not hex.
    EXPECT_EQ(ok, c.expect.empty() ? 1 : 0) << c.what << ": " << msg;
    for (const std::string &e : c.expect) EXPECT_NE(std::string(msg).find(e), std::string::npos) << c.what << msg;
    for (const std::string &e : c.absent) EXPECT_EQ(std::string(msg).find(e), std::string::npos) << c.what << msg;
  }
  // The project's post-generate step runs after the generator; its
  // failure is the job's.
  env.set("CORVANE_STANDIN_EXIT", nullptr);
  env.set("CORVANE_STANDIN_ERRORS", nullptr);
  cfg.expected_crc32_text = nullptr;
  fs::create_directories(root + "/tools");
  // The post-generate script prints its arguments as an error line and exits 4, which must make
  // the whole generate fail.
  write_file(root + "/tools/post_generate.py",
             "import sys\nprint('post-generate error: ' + ' '.join(sys.argv[1:]))\nsys.exit(4)\n");
  Apply();
  char out[512], msg[256];
  Progress p;
  testing::internal::CaptureStderr();
  EXPECT_EQ(host_prepare_generate(rom.c_str(), out, sizeof(out), msg, sizeof(msg), Progress::Cb, &p), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(p.HasText("Running project post-generate step…"));
  // rfind at position 0 only matches at the start, so msg must begin with the post-generate
  // failure.
  EXPECT_EQ(std::string(msg).rfind("post-generate step failed (exit 4).", 0), 0u) << msg;

  // After the reset no project root is known, so generate refuses before running anything.
  codegen_reset_for_tests();
  EXPECT_EQ(host_prepare_generate(rom.c_str(), out, sizeof(out), msg, sizeof(msg), nullptr, nullptr), 0);
  EXPECT_STREQ(msg, "Local codegen tools are not available.");
}

TEST_F(CodegenTest, OutputLinesAreCutCarriageReturnsDroppedAndTheLastLineKept) {
  // A generator of the project tree that writes an overlong plain line,
  // CR LF line ends and an unterminated last record.
  write_file(root + "/corvane/corvane_cli.py",
             "import sys\n"
             "sys.stdout.write('error ' + 'x' * 3000 + '\\r\\n')\n"
             "sys.stdout.write('{\"event\":\"phase\",\"message\":\"mid\\r\",\"pct\":0.5}\\r\\n')\n"
             "sys.stdout.write('{\"event\":\"phase\",\"message\":\"last\"}')\n");
  Apply();
  std::string rom = dir / "game.sfc";
  write_file(rom, "x");
  char out[512], msg[256];
  Progress p;
  testing::internal::CaptureStderr();
  // The run still succeeds, since the script ends normally with exit 0 despite its error-looking
  // line.
  ASSERT_EQ(host_prepare_generate(rom.c_str(), out, sizeof(out), msg, sizeof(msg), Progress::Cb, &p), 1) << msg;
  testing::internal::GetCapturedStderr();
  // "mid" matches even though the record's message ends in an escaped CR, so carriage returns are
  // dropped from messages too.
  EXPECT_TRUE(p.HasText("mid"));
  EXPECT_TRUE(p.HasText("last"));
  // Only the plain "error ..." line is held as an error; the two JSON records are phase events and
  // become the "mid" and "last" reports.
  std::vector<std::string> errs = codegen_step_errors();
  ASSERT_EQ(errs.size(), 1u);
  std::string log = read_file(root + "/build/corvane_rebuild.log");
  // The 3006-character line is cut: "error " plus 1017 x's, 1023 characters in all, reach the log
  // followed by a newline.
  EXPECT_NE(log.find("\nerror " + std::string(1017, 'x') + "\n"), std::string::npos);
  // No CR from the CR LF line ends reaches the log.
  EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST_F(CodegenTest, ProgressProtocol) {
  struct Case {
    const char *line;
    float fraction;
    const char *text;  // null: no report
  } cases[] = {
      {R"({"event":"phase","message":"","phase":"lift","pct":0.5})", 0.5f, "lift"},
      {R"({"event":"phase","phase":"emit","message":"Writing"})", -1, "Writing"},
      {R"({"event":"phase","pct": 0.25})", 0.25f, "(null)"},
      {R"({"event": "phase","message":"spaced"})", 0, nullptr},
      {R"({"event":"log","message":"an error here"})", -1, "an error here"},
      {R"({"event":"log","message":""})", 0, nullptr},
      {R"({"event":"other","message":"x"})", 0, nullptr},
      {"plain text", 0, nullptr},
      {"", 0, nullptr},
  };
  // A phase event reports its message, or its phase when the message is empty. The fraction is
  // pct, or -1 without it, and an event with neither text gives null text. A space after a colon
  // means the key is not matched. A log event reports its message at -1, and nothing when that
  // message is empty.
  for (const Case &c : cases) {
    // Clears the held error lines and hint between cases.
    codegen_step_reset();
    Progress p;
    testing::internal::CaptureStderr();
    codegen_handle_progress_line(c.line, Progress::Cb, &p);
    testing::internal::GetCapturedStderr();
    if (!c.text) {
      EXPECT_TRUE(p.reports.empty()) << c.line;
      continue;
    }
    // A reportable line gives exactly one callback.
    ASSERT_EQ(p.reports.size(), 1u) << c.line;
    EXPECT_FLOAT_EQ(p.reports[0].first, c.fraction) << c.line;
    EXPECT_EQ(p.reports[0].second, c.text) << c.line;
  }
  // Error lines: held newest last, a seventh pushes the oldest out.
  codegen_step_reset();
  Progress sink;
  testing::internal::CaptureStderr();
  codegen_handle_progress_line(R"({"event":"log","message":"an error here"})", Progress::Cb, &sink);
  for (int i = 1; i <= 7; i++)
    codegen_handle_progress_line(("ninja: build stopped " + std::to_string(i)).c_str(), nullptr, nullptr);
  codegen_step_log_line("ninja: still dirty after 100 tries");
  testing::internal::GetCapturedStderr();
  std::vector<std::string> errs = codegen_step_errors();
  ASSERT_EQ(errs.size(), 6u);
  EXPECT_EQ(errs.front(), "ninja: build stopped 2");
  EXPECT_EQ(errs.back(), "ninja: build stopped 7");
  EXPECT_STREQ(codegen_step_hint(),
               "Files in this folder are dated in the future (zip from another time zone). In this folder run: "
               "find . -exec touch {} +");

  struct Json {
    const char *text, *key, *value;
    size_t size;
  } json[] = {
      {R"({"k":"a\"b\\c\/d"})", "k", "a\"b\\c/d", 64},
      {R"({"k":"\u0041\u00e9\u12"})", "k", "A??", 64},
      {R"({"k":"tab\there"})", "k", "tab\there", 64},
      {R"({"k":"truncated"})", "k", "tru", 4},
      {R"({"k": "spaced"})", "k", "", 64},
      {R"({"k":""})", "k", "", 64},
  };
  for (const Json &j : json) {
    char out[64];
    bool got = codegen_json_get_string(j.text, j.key, out, j.size);
    EXPECT_STREQ(out, j.value) << j.text;
    EXPECT_EQ(got, j.value[0] != 0) << j.text;
  }
}

}  // namespace

namespace {

TEST(CodegenPaths, JoinAndParent) {
  struct Case {
    const char *path, *parent;
  } parents[] = {
      {"/a/b/c", "/a/b"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"a", "."}, {"a//b", "a"}, {"", "."},
  };
  // Trailing slashes are ignored (/a/b/ gives /a), a path without a slash gives ".", and repeated
  // slashes count as one separator (a//b gives a).
  for (const Case &c : parents) {
    char out[64];
    ASSERT_TRUE(codegen_dirname_copy(out, sizeof(out), c.path)) << c.path;
    EXPECT_STREQ(out, c.parent) << c.path;
  }
  char out[8];
  // No separator is added after a trailing slash, and an empty first part gives the second part
  // alone.
  EXPECT_TRUE(codegen_join_path(out, sizeof(out), "a/", "b"));
  EXPECT_STREQ(out, "a/b");
  EXPECT_TRUE(codegen_join_path(out, sizeof(out), "", "b"));
  EXPECT_STREQ(out, "b");
  EXPECT_FALSE(codegen_join_path(out, sizeof(out), "abcd", "efg"));  // 8 characters do not fit 8
  // Exactly the given count of characters is checked: "0123abC" has 7, so the 8th is its
  // terminator and fails, and ';' fails the same way.
  EXPECT_TRUE(codegen_is_hex("0123abCD", 8));
  EXPECT_FALSE(codegen_is_hex("0123abC", 8));
  EXPECT_FALSE(codegen_is_hex("0123abC;", 8));
}

}  // namespace

namespace {

// The relaunch ends the process, so it runs in a child of the test.
int RelaunchInChild(const char *target, const char *rom, const std::string &cwd) {
  // Pending buffered output is flushed before fork, so the child does not write the parent's text
  // a second time.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    // If chdir fails the child ends with 99 and never relaunches from the test's own folder.
    if (chdir(cwd.c_str()) != 0)
      _exit(99);
    // The relaunch ends the child; its exit status is what platform_wait returns here.
    corvane_codegen_host_relaunch_or_exit(target, rom);
  }
  return platform_wait(pid);
}

TEST(CodegenRelaunch, TargetStartsWithLauncherAndRomCfgOnlyWithAPath) {
  TempDir dir("codegen-relaunch");
  codegen_reset_for_tests();
  std::string exe = dir / "game";
  // Written whole, then renamed: the test waits for the name.
  write_file(exe, "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$@\" > \"$d/started.part\"; mv \"$d/started.part\" \"$d/started\"\n");
  chmod(exe.c_str(), 0755);
  write_file(dir / "rom.cfg", "old\n");
  // An empty ROM leaves rom.cfg in the working folder as it was.
  EXPECT_EQ(RelaunchInChild(exe.c_str(), "", dir.path), 0);
  for (int i = 0; i < 3000 && !testsupport::file_exists(dir / "started"); i++) usleep(10000);
  EXPECT_EQ(read_file(dir / "started"), "--launcher\n");
  EXPECT_EQ(read_file(dir / "rom.cfg"), "old\n");
  // A ROM path overwrites rom.cfg with that path and a newline; "started" already exists from the
  // first run, so this run is not waited for.
  EXPECT_EQ(RelaunchInChild(exe.c_str(), "/games/thistle.sfc", dir.path), 0);
  EXPECT_EQ(read_file(dir / "rom.cfg"), "/games/thistle.sfc\n");
  // An empty target, or one that does not exist, makes the relaunch end with 1.
  EXPECT_EQ(RelaunchInChild("", "x", dir.path), 1);
  EXPECT_EQ(RelaunchInChild((dir / "missing").c_str(), "", dir.path), 1);
}

}  // namespace
