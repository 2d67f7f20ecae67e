// The relaunch starts this very test program again; when the variable below
// is set, the new process writes the arguments it received to that file and
// ends before any test runs.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/process_test_util.h"
#include "host/relaunch.h"

using namespace proctest;

namespace {

const char kEchoVar[] = "CORVANE_TEST_ARGV_ECHO";

// Runs during static initialization, before main and so before any test. An unset or empty
// variable leaves a normal run. When it names a file, the raw /proc/self/cmdline bytes are written
// there. These are the NUL-ended arguments, the program path first, captured by one read of at
// most 65536 bytes.
const int g_echo = [] {
  const char *out = getenv(kEchoVar);
  if (!out || !*out)
    return 0;
  char buf[65536];
  int in = open("/proc/self/cmdline", O_RDONLY);
  ssize_t n = in >= 0 ? read(in, buf, sizeof(buf)) : -1;
  // The bytes go to a ".part" file that is renamed only once fully written, so a parent polling
  // with file_exists never reads a half-written list.
  std::string tmp = std::string(out) + ".part";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0 && n > 0 && write(fd, buf, (size_t)n) == n) {
    close(fd);
    rename(tmp.c_str(), out);
  }
  // _exit ends the relaunched copy at once, with no static destructors and no test run, whether or
  // not the write worked.
  _exit(0);
}();

// Relaunches with `args` and returns the argv the new process saw (its
// program name dropped), or nothing after 30 s.
bool relaunch_and_read(std::vector<std::string> args, std::vector<std::string> *seen) {
  TempDir dir;
  std::string out = dir / "argv.bin";
  // The pointers come from the by-value copy of `args`, so they are writable and stay valid
  // through the call; the trailing nullptr ends the list.
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // Set just for the relaunch, so the child inherits it, then removed so later spawns from this
  // process are not turned into echo runs.
  setenv(kEchoVar, out.c_str(), 1);
  int started = corvane_host_relaunch((int)args.size(), argv.data());
  unsetenv(kEchoVar);
  if (!started)
    return false;
  // Polls up to 3000 times 10 ms, about 30 s, for the renamed file.
  for (int i = 0; i < 3000 && !file_exists(out); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string raw = read_file(out);
  seen->clear();
  size_t pos = 0;
  // Splits at each NUL: "a\0b\0" gives "a" (pos 0 to 1), then "b" (pos 2 to 3), and pos 4 ends the
  // loop.
  while (pos < raw.size()) {
    size_t end = raw.find('\0', pos);
    seen->push_back(raw.substr(pos, end - pos));
    pos = end + 1;
  }
  // Drops the program path so only the passed arguments are compared.
  if (!seen->empty())
    seen->erase(seen->begin());
  return true;
}

TEST(Relaunch, TheNewProcessReceivesExactlyTheSameArguments) {
  // Spaces, quotes, backslash runs before quotes and at the end, an empty string, tab, newline and
  // shell characters must all arrive byte for byte.
  std::vector<std::string> args{"--no-launcher",
                                "--rom",
                                "/games/My Game (U) [!].sfc",
                                "say \"hi\"",
                                "trailing\\",
                                "two\\\\\"quoted",
                                "back\\slash\\\\mid",
                                "",
                                "tab\tand\nnewline",
                                "$HOME `id` ; | & *"};
  std::vector<std::string> seen;
  ASSERT_TRUE(relaunch_and_read(args, &seen));
  EXPECT_EQ(seen, args);
}

TEST(Relaunch, ANullEntryEndsTheArgumentList) {
  std::string a = "--no-launcher", b = "dropped";
  // argc says 3, but the null at index 1 must end the list, so "dropped" never reaches the child.
  char *argv[] = {a.data(), nullptr, b.data()};
  TempDir dir;
  std::string out = dir / "argv.bin";
  setenv(kEchoVar, out.c_str(), 1);
  const int started = corvane_host_relaunch(3, argv);
  unsetenv(kEchoVar);
  ASSERT_EQ(started, 1);
  for (int i = 0; i < 3000 && !file_exists(out); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string raw = read_file(out);
  EXPECT_NE(raw.find(std::string("--no-launcher") + '\0'), std::string::npos);
  EXPECT_EQ(raw.find("dropped"), std::string::npos);
}

// The new process is a child of this one: with every earlier child gone, a
// refused relaunch leaves this process without children.
TEST(Relaunch, AnOverlongCommandLineStartsNothing) {
  // Reaps every earlier child, so ECHILD below can only mean the refused relaunch spawned nothing.
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  TempDir dir;
  std::string out = dir / "argv.bin";
  std::string big(8200, 'a');
  char *argv[] = {big.data(), nullptr};
  setenv(kEchoVar, out.c_str(), 1);
  EXPECT_EQ(corvane_host_relaunch(1, argv), 0);
  unsetenv(kEchoVar);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(file_exists(out));
}

TEST(Relaunch, ShutdownStartsTheRequestedRelaunchAndKeepsTheExitCode) {
  // The global request is saved and restored at the end so other tests see it unchanged.
  HostRelaunchRequest saved = g_relaunch;
  g_relaunch = {};
  // With nothing requested the given exit code comes back untouched.
  EXPECT_EQ(host_relaunch_at_shutdown(3, nullptr), 3);  // nothing requested

  TempDir dir;
  std::string out = dir / "argv.bin";
  g_relaunch.requested = 1;
  g_relaunch.has_resume_state = 1;
  snprintf(g_relaunch.rom_path, sizeof(g_relaunch.rom_path), "/games/a b.sfc");
  snprintf(g_relaunch.resume_state_path, sizeof(g_relaunch.resume_state_path), "/games/saves/resume.sav");
  setenv(kEchoVar, out.c_str(), 1);
  testing::internal::CaptureStderr();
  int code = host_relaunch_at_shutdown(0, "/cfg/my config.ini");
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv(kEchoVar);
  EXPECT_EQ(code, 0);
  EXPECT_NE(err.find("in-game launcher: restarted"), std::string::npos) << err;
  for (int i = 0; i < 3000 && !file_exists(out); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string raw = read_file(out);
  // Expected order: --no-launcher, --config, --resume-state, --rom. Only the tail is compared
  // because the program path comes first.
  std::string want = std::string("--no-launcher") + '\0' + "--config" + '\0' + "/cfg/my config.ini" + '\0' +
                     "--resume-state" + '\0' + "/games/saves/resume.sav" + '\0' + "--rom" + '\0' +
                     "/games/a b.sfc" + '\0';
  ASSERT_GE(raw.size(), want.size());
  EXPECT_EQ(raw.substr(raw.size() - want.size()), want);

  // A command line that cannot be built fails the restart.
  memset(g_relaunch.rom_path, 'x', sizeof(g_relaunch.rom_path) - 1);
  memset(g_relaunch.resume_state_path, 'y', sizeof(g_relaunch.resume_state_path) - 1);
  // Long paths plus a 7000-character config make the command line too long; the restart fails and
  // exit code 0 becomes 1.
  testing::internal::CaptureStderr();
  std::string long_config(7000, 'c');
  code = host_relaunch_at_shutdown(0, long_config.c_str());
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("in-game launcher: restart FAILED; start the game again"), std::string::npos) << err;
  g_relaunch = saved;
}

TEST(RelaunchCommandLine, QuotingFollowsTheBackslashRule) {
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"with space", "\"with space\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // two backslashes before a quote become five
      {"C:\\dir\\", "\"C:\\dir\\\\\""},   // a trailing backslash is doubled
      {"a\\b", "\"a\\b\""},               // other backslashes stay
      {"", "\"\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(host_quote_argument(c.in), c.out) << c.in;
}

TEST(RelaunchCommandLine, LengthLimitIsTheQuotedForm) {
  std::string exe = "/x";  // quoted: 4 characters
  // Total length is quoted exe 4 + space 1 + two quotes + (max − 7) letters, which is exactly
  // kRelaunchCommandLineMax; one letter more is refused.
  std::string fits(kRelaunchCommandLineMax - 4 - 3, 'a');  // a space and two quotes
  char *argv[] = {fits.data(), nullptr};
  std::string line;
  EXPECT_TRUE(host_build_command_line(exe.c_str(), 1, argv, &line));
  EXPECT_EQ(line.size(), kRelaunchCommandLineMax);
  std::string over = fits + "a";
  char *argv2[] = {over.data(), nullptr};
  EXPECT_FALSE(host_build_command_line(exe.c_str(), 1, argv2, &line));
  // Quotes count with their escapes.
  std::string quotes(kRelaunchCommandLineMax / 2, '"');
  char *argv3[] = {quotes.data(), nullptr};
  EXPECT_FALSE(host_build_command_line(exe.c_str(), 1, argv3, &line));
}

TEST(RelaunchArguments, BuiltFromTheRequest) {
  HostRelaunchRequest req = {};
  snprintf(req.rom_path, sizeof(req.rom_path), "/g/game.sfc");
  snprintf(req.resume_state_path, sizeof(req.resume_state_path), "/g/saves/resume.sav");
  using V = std::vector<std::string>;
  // --config appears only for a non-null config, and --resume-state only when has_resume_state is
  // set; --rom and its path always come last.
  EXPECT_EQ(host_relaunch_arguments(req, nullptr), (V{"--no-launcher", "--rom", "/g/game.sfc"}));
  req.has_resume_state = 1;
  EXPECT_EQ(host_relaunch_arguments(req, nullptr),
            (V{"--no-launcher", "--resume-state", "/g/saves/resume.sav", "--rom", "/g/game.sfc"}));
  EXPECT_EQ(host_relaunch_arguments(req, "my.ini"), (V{"--no-launcher", "--config", "my.ini", "--resume-state",
                                                       "/g/saves/resume.sav", "--rom", "/g/game.sfc"}));
}

}  // namespace
