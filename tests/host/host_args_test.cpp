// The parser in-process: what it keeps, removes and makes absolute.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/host_args.h"
#include "runtime/cpu/tier2_capture.h"

namespace {

// Holds the parser's result, the filled HostArgs, the words the parser left in the vector, and
// what it printed.
struct Parsed {
  int ok;
  HostArgs args;
  std::vector<std::string> left;
  std::string err;
};

// words is taken by value so its strings outlive the call; argv points into them and ends in a
// null, as a real argv does.
Parsed parse(std::vector<std::string> words) {
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = (int)words.size();
  char **v = argv.data();
  Parsed p;
  testing::internal::CaptureStderr();
  p.ok = corvane_host_args_parse(&argc, &v, &p.args);
  p.err = testing::internal::GetCapturedStderr();
  // The parser hands the coverage flags to the capture module, which keeps
  // them for the process: put its start-up state back (an exposed capture
  // would show the built-in coverage package to the tests after this one).
  testing::internal::CaptureStderr();
  // Whatever the capture module prints while it is being reset is swallowed, so it does not mix
  // into p.err.
  tier2_capture_configure(0, -1, -1);
  testing::internal::GetCapturedStderr();
  for (int i = 0; i < argc; i++)
    p.left.push_back(v[i]);
  // The shortened vector must still end in a null right after its last word.
  EXPECT_EQ(v[argc], nullptr);
  return p;
}

// Builds the absolute form a relative argument is expected to take: the working folder, a '/' and
// the name.
std::string cwd_join(const char *name) {
  char buf[4096];
  EXPECT_NE(getcwd(buf, sizeof(buf)), nullptr);
  return std::string(buf) + "/" + name;
}

// The parser consumes the flags, the first positional (it becomes the ROM), --config and its
// value, and the value of --framedump with its trailing slash cut. The second positional, the
// unknown option, the empty word and the lone "-" are left in the vector.
TEST(HostArgsParse, FlagsPathsAndWhatStaysInTheVector) {
  Parsed p = parse({"prog", "--paused", "game.sfc", "--config", "cfg/c.ini", "extra.sfc", "--weird", "", "-",
                    "--expose-coverage-mod", "--coverage-capture=on", "--framedump", "/abs/dir/"});
  ASSERT_EQ(p.ok, 1);
  EXPECT_EQ(p.args.paused, 1);
  EXPECT_EQ(p.args.expose_coverage_mod, 1);
  EXPECT_EQ(p.args.coverage_capture, 1);
  EXPECT_EQ(p.args.launcher, 0);
  EXPECT_EQ(p.args.no_launcher, 0);
  EXPECT_EQ(std::string(p.args.rom_path), cwd_join("game.sfc"));
  // rom_path points into the args' own buffer, so it stays valid after the words are gone.
  EXPECT_EQ(p.args.rom_path, p.args.rom_path_buf);
  EXPECT_EQ(std::string(p.args.config_path), cwd_join("cfg/c.ini"));
  EXPECT_EQ(std::string(p.args.framedump_dir), "/abs/dir");
  EXPECT_EQ(p.args.script_path, nullptr);
  EXPECT_EQ(p.args.resume_state_path, nullptr);
  std::vector<std::string> want{"prog", "extra.sfc", "--weird", "", "-"};
  EXPECT_EQ(p.left, want);
}

TEST(HostArgsParse, LaterOccurrencesWinAndCoverageDefaultsToUnset) {
  // Of the two --rom values the later one wins, and so does the later coverage setting, off.
  Parsed p = parse({"prog", "--rom", "a.sfc", "--rom", "/b.sfc", "--coverage-capture=on", "--coverage-capture=off"});
  ASSERT_EQ(p.ok, 1);
  EXPECT_STREQ(p.args.rom_path, "/b.sfc");
  EXPECT_EQ(p.args.coverage_capture, 0);
  EXPECT_EQ(parse({"prog"}).args.coverage_capture, -1);
}

TEST(HostArgsParse, HelpReturnsAtOnceWithoutTheLaterChecks) {
  // -h returns at once, so the conflict between the launcher flags is never reported.
  Parsed p = parse({"prog", "--launcher", "--no-launcher", "-h"});
  EXPECT_EQ(p.ok, 1);
  EXPECT_EQ(p.args.help, 1);
  EXPECT_EQ(p.err, "");
}

// Only the first line of each message is compared. A missing value is still caught after --help,
// and the coverage value is case-sensitive, so "Off" is refused.
TEST(HostArgsParse, Failures) {
  struct Case {
    std::vector<std::string> words;
    const char *first_line;
  };
  const Case cases[] = {
      {{"prog", "--script"}, "--script requires a path\n"},
      {{"prog", "--help", "--resume-state"}, "--resume-state requires a path\n"},
      {{"prog", "--launcher", "--no-launcher"}, "--launcher and --no-launcher are mutually exclusive\n"},
      {{"prog", "--coverage-capture=Off"}, "--coverage-capture requires on or off\n"},
  };
  for (const Case &c : cases) {
    Parsed p = parse(c.words);
    EXPECT_EQ(p.ok, 0) << c.first_line;
    EXPECT_EQ(p.err.substr(0, p.err.find('\n') + 1), c.first_line);
  }
  // A null argv with a count of 1, or a null argc, is refused.
  int argc = 1;
  char **argv = nullptr;
  HostArgs args;
  EXPECT_EQ(corvane_host_args_parse(&argc, &argv, &args), 0);
  EXPECT_EQ(corvane_host_args_parse(nullptr, &argv, &args), 0);
}

TEST(HostArgsReject, OnlyOptionLikeLeftoversAreRejected) {
  struct Case {
    std::vector<std::string> words;
    int want;
  };
  const Case cases[] = {
      {{"prog"}, 1}, {{"prog", "second.sfc"}, 1}, {{"prog", "-"}, 1}, {{"prog", ""}, 1},
      {{"prog", "-x"}, 0}, {{"prog", "ok", "--nope"}, 0},
  };
  for (const Case &c : cases) {
    std::vector<char *> argv;
    std::vector<std::string> words = c.words;
    for (std::string &w : words)
      argv.push_back(w.data());
    testing::internal::CaptureStderr();
    // The vector has no trailing null here; the count is passed explicitly.
    int got = corvane_host_args_reject_unknown((int)argv.size(), argv.data(), nullptr, "EXTRA\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.want) << words.back();
    if (!c.want) {
      // The message names the last word, then a blank line, then the usage with the program's
      // name; the extra text comes last.
      EXPECT_EQ(err.rfind("unknown option: " + words.back() + "\n\nusage: prog [options] [<rom>]\n", 0), 0u) << err;
      EXPECT_EQ(err.substr(err.size() - 6), "EXTRA\n");
    }
  }
}

TEST(HostArgsUsage, UnnamedProgramReadsGame) {
  testing::internal::CaptureStderr();
  // An empty program name is shown as "<game>" in the usage.
  corvane_host_args_usage("", nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("usage: <game> [options] [<rom>]\n\n  <rom>", 0), 0u) << err;
}

}  // namespace
