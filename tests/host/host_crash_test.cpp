// Crash drills, the abort path and the fatal stop, each in a child process
// (death tests) whose report files the parent then reads.
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/host_api.h"
#include "host/host_crash.h"
#include "host/host_report.h"
#include "host/process_test_util.h"
#include "platform/platform_crash.h"
#include "runtime/cpu/recomp_stack.h"

using namespace proctest;

namespace {

class HostCrash : public ::testing::Test {
 protected:
  // The child must see this test's folder, so it is forked, not re-run.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  TempDir dir;
};

// Prepares the child: its own working folder, no message boxes, the
// handlers installed as start-up installs them.
void enter_child(const std::string &dir, const char *crash_mode) {
  // A failed chdir exits with 90, a code that none of the EXPECT_EXIT matchers accept, so the test
  // fails instead of writing reports into the parent's folder.
  if (chdir(dir.c_str()) != 0)
    _exit(90);
  setenv("CORVANE_NO_MESSAGE_BOX", "1", 1);
  // Clearing the variable when no mode is given means a value inherited from the parent
  // environment cannot start a drill in the Die, abort or read-only tests.
  if (crash_mode)
    setenv("CORVANE_CRASH_TEST", crash_mode, 1);
  else
    unsetenv("CORVANE_CRASH_TEST");
  host_crash_install();
  // The name and version given here are what the first test expects in the report's build member.
  host_report_init("Crashland", "9.9");
}

// Python prelude shared by every report check: it loads the JSON report named by argv[1] into r,
// and takes an optional mode from argv[2]; each test appends its own asserts.
const char *kReportCheck = R"PY(
import json, sys
r = json.load(open(sys.argv[1]))
mode = sys.argv[2] if len(sys.argv) > 2 else ""
)PY";

// The err text is streamed after each EXPECT_TRUE, so a failed Python assert shows its message in
// the test output.
bool check_report(const std::string &path, const std::string &body, std::string *err) {
  return python_ok(std::string(kReportCheck) + body, path, err);
}

TEST_F(HostCrash, CrashDrillFaultsOnThe120thPassWithReportDumpAndCopy) {
  // The 119 ticks before the breadcrumb must all pass; only the 120th tick faults, so the
  // breadcrumb has to be in the report. The last argument is matched against the child's stderr.
  EXPECT_EXIT(
      {
        enter_child(dir.path, "segv");
        for (int i = 0; i < 119; i++)
          host_report_crash_test_tick();
        host_report_breadcrumb("survived 119 passes");
        host_report_crash_test_tick();
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "access violation: write at 0x0000000000000000\n");

  std::string err;
  // Signal 11 is SIGSEGV on Linux. pe_timestamp is compared with itself, so its value is free, but
  // the build member must hold exactly these three keys. The first frame must start at the
  // faulting rip, and main must be on the unwound stack.
  EXPECT_TRUE(check_report(dir / "last_run_report.json", R"PY(
assert r["reason"] == "seh", r["reason"]
s = r["seh"]
assert s["code"] == 11 and s["access"] == "write" and s["fault_addr"] == 0, s
msgs = [e["msg"] for e in r["breadcrumbs"]["events"]]
assert "survived 119 passes" in msgs
assert "CORVANE_CRASH_TEST firing (mode=segv)" in msgs
assert any(m.startswith("minidump written: ") for m in msgs), msgs
assert r["build"] == {"game": "Crashland", "version": "9.9", "pe_timestamp": r["build"]["pe_timestamp"]}
t = r["threads"][0]
assert t["rip"] == r["seh"]["address"], (t["rip"], r["seh"])
assert t["frames"][0]["pc"] == t["rip"], t["frames"][0]
assert any(f["name"] == "main" for f in t["frames"]), t["frames"]
)PY",
                           &err))
      << err;

  // Besides last_run_report.json there is exactly one crash_report_ copy, and it must match the
  // report byte for byte.
  std::vector<std::string> copies = files_with_prefix(dir.path, "crash_report_");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_file(copies[0]), read_file(dir / "last_run_report.json"));
  std::vector<std::string> dumps = files_with_prefix(dir.path, "crash_minidump_");
  ASSERT_EQ(dumps.size(), 1u);
  PlatformDumpSummary dump;
  // The minidump is parsed back: the fault must be a write at address 0, and the captured stack
  // must begin at the faulting stack pointer.
  ASSERT_TRUE(platform_read_crash_dump(dumps[0].c_str(), &dump));
  EXPECT_EQ(dump.crash.signo, SIGSEGV);
  EXPECT_EQ(dump.crash.access, kAccessWrite);
  EXPECT_EQ(dump.crash.has_address, 1);
  EXPECT_EQ(dump.crash.fault_addr, 0u);
  EXPECT_TRUE(dump.has_registers);
  EXPECT_TRUE(dump.has_memory_map);
  EXPECT_TRUE(dump.has_stack);
  EXPECT_EQ(dump.stack_start, dump.crash.sp);
  EXPECT_GT(dump.stack_bytes, 0u);
}

TEST_F(HostCrash, ACrashInsideTheHandlerStillLeavesAShortReport) {
  // Writing address 8 into the name the handler prints makes the handler itself fault while
  // reading it.
  EXPECT_EXIT(
      {
        enter_child(dir.path, "segv");
        // Corrupted runtime state: the handler faults reading this name.
        g_last_recomp_func = reinterpret_cast<const char *>(uintptr_t{8});
        for (int i = 0; i < 120; i++)
          host_report_crash_test_tick();
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "crash while writing the crash report");
  std::string err;
  // The short report describes the nested fault, a read at 8, and not the drill's write at 0.
  EXPECT_TRUE(check_report(dir / "last_run_report.json", R"PY(
assert r["reason"] == "seh" and r["short_report"] is True, r
assert r["seh"]["access"] == "read" and r["seh"]["fault_addr"] == 8, r["seh"]
)PY",
                           &err))
      << err;
  // Even after the nested fault, exactly one crash_report_ copy is kept.
  EXPECT_EQ(files_with_prefix(dir.path, "crash_report_").size(), 1u);
}

TEST_F(HostCrash, DieDrillEndsWithCodeOneAndAPreservedReportWithTheFatalMember) {
  // In die mode the 120th tick ends the process with exit code 1 and no signal; the expected
  // stderr line is the fatal message.
  EXPECT_EXIT(
      {
        enter_child(dir.path, "die");
        for (int i = 0; i < 120; i++)
          host_report_crash_test_tick();
        _exit(0);
      },
      ::testing::ExitedWithCode(1), "Error: CORVANE_CRASH_TEST=die drill\n");
  std::string err;
  // An orderly fatal exit is reported as atexit with no seh member. The fatal text appears both as
  // its own member and as a breadcrumb prefixed with "FATAL: ".
  EXPECT_TRUE(check_report(dir / "last_run_report.json", R"PY(
assert r["reason"] == "atexit" and r["seh"] is None
assert r["fatal"] == "CORVANE_CRASH_TEST=die drill", r.get("fatal")
assert any(e["msg"] == "FATAL: CORVANE_CRASH_TEST=die drill" for e in r["breadcrumbs"]["events"])
)PY",
                           &err))
      << err;
  EXPECT_EQ(files_with_prefix(dir.path, "crash_report_").size(), 1u);
  // An orderly exit copies the report but writes no minidump.
  EXPECT_TRUE(files_with_prefix(dir.path, "crash_minidump_").empty());
}

TEST_F(HostCrash, DieRecordsTheFatalMessageAndExitsWithOne) {
  EXPECT_EXIT(
      {
        enter_child(dir.path, nullptr);
        Die("disk \"full\"");
      },
      ::testing::ExitedWithCode(1), "Error: disk \"full\"\n");
  std::string err;
  // Python compares the decoded value; the plain-text search below checks the escaping on disk.
  EXPECT_TRUE(check_report(dir / "last_run_report.json", R"PY(
assert r["fatal"] == 'disk "full"', r.get("fatal")
)PY",
                           &err))
      << err;
  // The quote is escaped in the file itself.
  EXPECT_NE(read_file(dir / "last_run_report.json").find("\"fatal\": \"disk \\\"full\\\"\""), std::string::npos);
}

TEST_F(HostCrash, AbortExitsWith134AfterTheCrashMessageAndReport) {
  // abort raises SIGABRT (6), but the process ends with exit code 134 = 128 + 6 instead of being
  // killed. The regex escapes the asterisks and parentheses of the crash banner.
  EXPECT_EXIT(
      {
        enter_child(dir.path, nullptr);
        abort();
      },
      ::testing::ExitedWithCode(128 + SIGABRT), "\\*\\*\\* CRASH \\(signal 6\\) in recomp func: ");
  std::string err;
  EXPECT_TRUE(check_report(dir / "last_run_report.json", R"PY(
assert r["reason"] == "signal" and r["seh"] is None, r["reason"]
)PY",
                           &err))
      << err;
  EXPECT_EQ(files_with_prefix(dir.path, "crash_report_").size(), 1u);
  // The signal path writes both the copy and a minidump, unlike the fatal path.
  EXPECT_EQ(files_with_prefix(dir.path, "crash_minidump_").size(), 1u);
}

TEST_F(HostCrash, ReadOnlyReportFileIsLeftAloneWithAMessage) {
  write_file(dir / "last_run_report.json", "old");
  // With mode 0444 a process that is not root cannot rewrite the file.
  chmod((dir / "last_run_report.json").c_str(), 0444);
  // The folder is opened to every user, so the child can still enter it after it drops root.
  chmod(dir.path.c_str(), 0777);
  // exit(0) runs the exit-time report writer. The write is refused and a message is printed, but
  // the exit code stays 0. Exit code 97 would mean the child could not drop root.
  EXPECT_EXIT(
      {
        enter_child(dir.path, nullptr);
        // Root writes read-only files; the child gives that up first.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
          _exit(97);
        exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[post_mortem\\] cannot write last_run_report.json: ");
  // The refused write leaves the old contents untouched.
  EXPECT_EQ(read_file(dir / "last_run_report.json"), "old");
}

}  // namespace
