// The real program started as a child: usage, argument errors, the log file
// when standard error is closed, the working-directory anchoring and the
// exit report every run leaves.
#include <filesystem>
#include <gtest/gtest.h>
#include <algorithm>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "host/process_test_util.h"
#include "support/outside_data.h"

using namespace proctest;

namespace {

// Standard error without the host report's notes, which interleave with
// everything else.
std::string without_notes(const std::string &err) {
  std::string out;
  size_t pos = 0;
  while (pos < err.size()) {
    size_t end = err.find('\n', pos);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(pos, end - pos);
    if (line.rfind("[host +", 0) != 0)
      out += line;
    pos = end;
  }
  return out;
}

class HostCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bin_ = new TempDir();
    exe_ = copy_exe_into(bin_->path);
  }
  static void TearDownTestSuite() {
    delete bin_;
    bin_ = nullptr;
  }
  static TempDir *bin_;
  static std::string exe_;
};
TempDir *HostCli::bin_;
std::string HostCli::exe_;

TEST_F(HostCli, HelpPrintsAUsageThatNamesEveryOption) {
  for (const char *flag : {"--help", "-h"}) {
    TempDir cwd;
    RunResult r = run(exe_, {flag}, cwd.path);
    EXPECT_EQ(r.code, 0) << flag;
    EXPECT_EQ(without_notes(r.err).rfind("usage: " + exe_ + " ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "") << flag;
  }
  TempDir cwd;
  const std::string usage = without_notes(run(exe_, {"--help"}, cwd.path).err);
  std::vector<std::string> named;
  // An option written with "=" takes its value in the same word.
  std::regex option_re("--[a-z][a-z-]*=?");
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option_re); it != std::sregex_iterator(); ++it)
    named.push_back(it->str());
  // Every option this file gives the program is documented...
  for (const char *used : {"--rom", "--config", "--script", "--framedump", "--resume-state", "--launcher",
                           "--no-launcher", "--coverage-capture=", "--paused", "--expose-coverage-mod", "--help"})
    EXPECT_NE(std::find(named.begin(), named.end(), used), named.end()) << used << " missing from the usage";
  // ...and every documented option is one the parser knows: followed by a
  // value and an unknown option, it is the unknown one that is reported.
  for (const std::string &option : named) {
    RunResult r = run(exe_, {option, "x.sfc", "--bogus"}, cwd.path);
    EXPECT_EQ(r.err.find("unknown option: " + option), std::string::npos) << option << "\n" << r.err;
    EXPECT_TRUE(r.code == 0 || r.code == 2) << option;  // --help wins over the rest
  }
}

TEST_F(HostCli, ArgumentErrorsPrintTheirMessageAndExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool with_usage;
  };
  const Case cases[] = {
      {{"--rom"}, "--rom requires a path\n\n", true},
      {{"--config"}, "--config requires a path\n\n", true},
      {{"--script"}, "--script requires a path\n\n", true},
      {{"--framedump"}, "--framedump requires a path\n\n", true},
      {{"--resume-state"}, "--resume-state requires a path\n\n", true},
      // A missing value stops the walk even after a request for help.
      {{"-h", "--rom"}, "--rom requires a path\n\n", true},
      {{"--launcher", "--no-launcher"}, "--launcher and --no-launcher are mutually exclusive\n\n", true},
      {{"--coverage-capture=ON"}, "--coverage-capture requires on or off\n", false},
      {{"--coverage-capture="}, "--coverage-capture requires on or off\n", false},
      {{"--coverage-capture=maybe", "--help"}, "--coverage-capture requires on or off\n", false},
      {{"--bogus"}, "unknown option: --bogus\n\n", true},
      {{"--no-launcher", "x.sfc", "-z"}, "unknown option: -z\n\n", true},
  };
  // After the message comes the same usage that --help prints.
  std::string usage;
  {
    TempDir cwd;
    usage = without_notes(run(exe_, {"--help"}, cwd.path).err);
  }
  ASSERT_EQ(usage.rfind("usage: ", 0), 0u);
  for (const Case &c : cases) {
    TempDir cwd;
    RunResult r = run(exe_, c.args, cwd.path);
    std::string label = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(r.code, 2) << label;
    EXPECT_EQ(without_notes(r.err), c.message + (c.with_usage ? usage : "")) << label;
  }
}

TEST_F(HostCli, ExtraPositionalPathsAndALoneDashAreNotErrors) {
  TempDir cwd;
  RunResult r = run(exe_, {"--no-launcher", "first.sfc", "second.sfc", "-"}, cwd.path);
  EXPECT_NE(r.code, 2);
  EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
}

TEST_F(HostCli, RomOptionOverridesADifferentPositionalPathWithANote) {
  TempDir cwd;
  RunResult r = run(exe_, {"--no-launcher", "--rom", "chosen.sfc", "other.sfc"}, cwd.path);
  EXPECT_NE(r.code, 2);
  EXPECT_NE(r.err.find("note: --rom chosen.sfc overrides the positional ROM other.sfc\n"), std::string::npos)
      << r.err;
  RunResult same = run(exe_, {"--no-launcher", "--rom", "same.sfc", "same.sfc"}, cwd.path);
  EXPECT_EQ(same.err.find("note: --rom"), std::string::npos) << same.err;
}

TEST(HostLog, ClosedStandardErrorWritesTheLogBesideTheProgramTruncatedEachStart) {
  TempDir bin, cwd;
  std::string exe = copy_exe_into(bin.path);
  std::string log = bin / "Thistlemoor.log";

  RunResult first = run(exe, {"--first-unknown"}, cwd.path, 2);
  EXPECT_EQ(first.code, 2);
  ASSERT_TRUE(file_exists(log));
  std::string text = read_file(log);
  EXPECT_NE(text.find("unknown option: --first-unknown"), std::string::npos) << text;
  EXPECT_NE(text.find("host_report: Thistlemoor 1.0.0"), std::string::npos) << text;

  RunResult second = run(exe, {"--second-unknown"}, cwd.path, 2);
  EXPECT_EQ(second.code, 2);
  text = read_file(log);
  EXPECT_NE(text.find("unknown option: --second-unknown"), std::string::npos) << text;
  EXPECT_EQ(text.find("--first-unknown"), std::string::npos) << "the log was not truncated:\n" << text;

  // With standard error open nothing is redirected.
  std::filesystem::remove(log);
  RunResult open_err = run(exe, {"--third-unknown"}, cwd.path);
  EXPECT_NE(open_err.err.find("unknown option: --third-unknown"), std::string::npos);
  EXPECT_FALSE(file_exists(log));
}

TEST(HostLog, ConsoleOptionIsRemovedWhereverItStands) {
  TempDir bin, cwd;
  std::string exe = copy_exe_into(bin.path);
  RunResult r = run(exe, {"--console", "--help", "--console"}, cwd.path);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
  RunResult bad = run(exe, {"--console", "--nope"}, cwd.path);
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("unknown option: --nope\n"), std::string::npos) << bad.err;
}

// Standard error closed but a terminal at hand: "--console" sends the output
// to the terminal, and no log file is written.
TEST(HostLog, ConsoleOptionUsesTheTerminalWhenStandardErrorIsClosed) {
  if (!file_exists("/usr/bin/script"))
    PREREQUISITE_MISSING("no terminal recorder (script) on this machine");
  TempDir bin, cwd;
  std::string exe = copy_exe_into(bin.path);
  std::string cmd = "'" + exe + "' --console --from-the-terminal 2>&-";
  RunResult r = run("/usr/bin/script", {"-qec", cmd, "/dev/null"}, cwd.path);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("unknown option: --from-the-terminal"), std::string::npos) << r.out;
  EXPECT_FALSE(file_exists(bin / "Thistlemoor.log"));

  // Without "--console" the log file is used even with a terminal.
  cmd = "'" + exe + "' --to-the-log 2>&-";
  r = run("/usr/bin/script", {"-qec", cmd, "/dev/null"}, cwd.path);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out.find("--to-the-log"), std::string::npos) << r.out;
  EXPECT_NE(read_file(bin / "Thistlemoor.log").find("unknown option: --to-the-log"), std::string::npos);
}

TEST(HostAnchor, WorkingDirectoryMovesToTheProgramFolderUnlessAConfigIsGiven) {
  TempDir bin, cwd;
  std::string exe = copy_exe_into(bin.path);
  std::string dir = std::filesystem::canonical(bin.path).string() + "/";

  RunResult r = run(exe, {"--no-launcher"}, cwd.path);
  EXPECT_NE(r.err.find("[Launcher] Config/saves anchored to '" + dir + "'.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("config dir anchored: " + dir.substr(0, dir.size() - 1) + " (exe-dir anchor: ok)"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(file_exists(bin / "last_run_report.json"));
  EXPECT_FALSE(file_exists(cwd / "last_run_report.json"));
  EXPECT_FALSE(file_exists(bin / ".corvane_write_probe"));

  std::filesystem::remove(bin / "last_run_report.json");
  write_file(cwd / "my.ini", "");
  RunResult cfg = run(exe, {"--no-launcher", "--config", "my.ini"}, cwd.path);
  EXPECT_EQ(cfg.err.find("anchored"), std::string::npos) << cfg.err;
  EXPECT_TRUE(file_exists(cwd / "last_run_report.json"));
  EXPECT_FALSE(file_exists(bin / "last_run_report.json"));
}

// The texts of every ini file read stay allocated while the settings point
// into them, and are still reachable when the process ends: a run that reads
// an include and the local overlay leaves nothing for the leak checker of a
// sanitizer build (the child keeps its leak check on here).
TEST(HostConfigFiles, IncludeAndLocalFileLeaveNoLeakAtExit) {
  TempDir bin;
  std::string exe = copy_exe_into(bin.path);
  write_file(bin / "config.ini", "!include extra.ini\n[Sound]\nVolume = 40\n");
  write_file(bin / "extra.ini", "[Graphics]\nFullscreen = 1\nShader = crt.glslp\n");
  write_file(bin / "config.local.ini", "!include local_extra.ini\n[Sound]\nAudioSamples = 1024\n");
  write_file(bin / "local_extra.ini", "[Graphics]\nWindowScale = 2\n");
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "ASAN_OPTIONS", "detect_leaks=1");
  RunResult r = run(exe, {"--no-launcher"}, bin.path, -1, env);
  // Every file was read: the notes show the included and local values.
  EXPECT_NE(r.err.find("config parsed: output=2 new_renderer=1 scale=2 fullscreen=1 audio=1 freq=32000 samples=1024"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.code, 1) << r.err;  // the setup edition stops after start-up
}

// The shared libraries this test program loaded from `name_part` (SDL lives
// in a private folder another user may not read).
std::string loaded_library(const std::string &name_part) {
  std::string maps = read_file("/proc/self/maps");
  size_t pos = maps.find(name_part);
  if (pos == std::string::npos)
    return "";
  size_t start = maps.rfind(' ', pos) + 1;
  size_t end = maps.find('\n', pos);
  return maps.substr(start, end - start);
}

// Runs the program as an unprivileged user (root writes into read-only
// folders, so the refusal can only be seen without root): under root through
// setpriv, which exits with 127 when it cannot change the user.
RunResult run_unprivileged(const std::string &exe, const std::vector<std::string> &args, const std::string &cwd,
                           const std::string &scratch) {
  std::string sdl = loaded_library("libSDL3.so");
  std::string libdir = scratch + "/lib";
  std::filesystem::create_directories(libdir);
  chmod(libdir.c_str(), 0755);
  if (!sdl.empty())
    std::filesystem::copy_file(sdl, libdir + "/libSDL3.so.0", std::filesystem::copy_options::overwrite_existing);
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "LD_LIBRARY_PATH", libdir.c_str());
  if (geteuid() != 0)
    return run(exe, args, cwd, -1, env);
  std::vector<std::string> as_nobody{"--reuid=65534", "--regid=65534", "--clear-groups", exe};
  as_nobody.insert(as_nobody.end(), args.begin(), args.end());
  return run("/usr/bin/setpriv", as_nobody, cwd, -1, env);
}

TEST(HostAnchor, ReadOnlyProgramFolderKeepsTheWorkingDirectoryAndFindsConfigAbove) {
  TempDir root, scratch;
  chmod(root.path.c_str(), 0755);
  chmod(scratch.path.c_str(), 0777);
  std::string bin = root / "bin";
  std::filesystem::create_directories(bin);
  std::string exe = copy_exe_into(bin);
  chmod(exe.c_str(), 0755);
  chmod(bin.c_str(), 0555);
  std::string top = root / "a";
  std::string deep = top + "/b/c";
  std::filesystem::create_directories(deep);
  for (const std::string &d : {top, top + "/b", deep})
    chmod(d.c_str(), 0777);
  write_file(top + "/config.ini", "[General]\n");
  std::string real_top = std::filesystem::canonical(top).string();

  RunResult r = run_unprivileged(exe, {"--no-launcher"}, deep, scratch.path);
  ASSERT_LT(r.code, 97) << "could not start the program as another user";
  std::string dir = std::filesystem::canonical(bin).string() + "/";
  EXPECT_NE(r.err.find("[Launcher] Executable directory '" + dir +
                       "' is not writable; config and saves stay in the current directory.\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("Found config.ini in " + real_top + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("config dir anchored: " + real_top + " (exe-dir anchor: declined)"), std::string::npos)
      << r.err;
  // The run's report lands where the program moved to.
  EXPECT_TRUE(file_exists(top + "/last_run_report.json"));
}

TEST(HostAnchor, ConfigThreeLevelsUpIsNotSearched) {
  TempDir root, scratch;
  chmod(root.path.c_str(), 0755);
  chmod(scratch.path.c_str(), 0777);
  std::string bin = root / "bin";
  std::filesystem::create_directories(bin);
  std::string exe = copy_exe_into(bin);
  chmod(bin.c_str(), 0555);
  std::string deep = root / "a/b/c/d";
  std::filesystem::create_directories(deep);
  for (const char *d : {"a", "a/b", "a/b/c", "a/b/c/d"})
    chmod((root / d).c_str(), 0777);
  write_file(root / "a/config.ini", "");
  RunResult r = run_unprivileged(exe, {"--no-launcher"}, deep, scratch.path);
  ASSERT_LT(r.code, 97);
  EXPECT_EQ(r.out.find("Found config.ini"), std::string::npos) << r.out;
  EXPECT_TRUE(file_exists(deep + "/last_run_report.json"));
}

TEST(HostReport, EveryRunLeavesAReportAndKeepsThePreviousOne) {
  TempDir bin, cwd;
  std::string exe = copy_exe_into(bin.path);
  run(exe, {"--no-launcher"}, cwd.path);
  std::string report = bin / "last_run_report.json";
  ASSERT_TRUE(file_exists(report));
  std::string err;
  const char *check = R"PY(
import json, sys
r = json.load(open(sys.argv[1]))
want = ["reason", "timestamp", "build", "os", "sdl", "modules", "breadcrumbs", "seh", "status", "cpu",
        "wram", "recomp_stack", "stack_balance", "stack_balance_disabled", "unresolved_abandons",
        "dispatch_log", "ppu_frames", "wram_probes", "dma_events", "tier2_coverage", "trace_recent",
        "dbpb_recent", "scoped_tripwire", "px_tripwire", "threads"]
keys = list(r.keys())
missing = [k for k in want if k not in keys]
assert not missing, missing
assert keys[-1] == "threads", keys[-1]
order = [keys.index(k) for k in want]
assert order == sorted(order), "members out of order"
assert r["reason"] == "atexit" and r["seh"] is None and "fatal" not in r
assert r["build"]["game"] == "Thistlemoor" and r["build"]["version"] == "1.0.0"
assert r["os"]["platform"] == "linux"
assert any("host_report: Thistlemoor 1.0.0" in e["msg"] for e in r["breadcrumbs"]["events"])
assert r["breadcrumbs"]["write_idx"] == len(r["breadcrumbs"]["events"])
assert [len(r["wram"][k]) for k in r["wram"]] == [16, 32, 32, 12, 12, 32, 4]
assert r["threads"] and r["threads"][0]["frames"], r["threads"]
assert any(m["path"].endswith("/ThistlemoorCorvane") for m in r["modules"])
)PY";
  EXPECT_TRUE(python_ok(check, report, &err)) << err;
  EXPECT_TRUE(files_with_prefix(bin.path, "crash_report_").empty());
  EXPECT_TRUE(files_with_prefix(bin.path, "crash_minidump_").empty());

  std::string first = read_file(report);
  run(exe, {"--no-launcher"}, cwd.path);
  EXPECT_EQ(read_file(bin / "last_run_report.prev.json"), first);
  EXPECT_NE(read_file(report), first);
}

}  // namespace
