// Children started from argument vectors: arguments reach them verbatim, the
// environment given is theirs alone, and exit codes and signals come back.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform_process.h"

namespace {

TEST(PlatformProcess, ArgumentsArriveVerbatimWithoutAShell) {
  // The `\\n` reaches printf as a backslash and n, which printf itself turns into a newline.
  // printf repeats the format for each remaining argument, so every argument comes out bracketed
  // on its own line.
  std::vector<std::string> args{"printf", "[%s]\\n", "two words", "$HOME", "; echo injected", "", "*"};
  std::string out, err;
  int code = platform_run_capture("/usr/bin/printf", args, &out, &err);
  EXPECT_EQ(code, 0) << err;
  // $HOME, the semicolon and the * come out unexpanded, and the empty argument is kept, so no
  // shell saw them.
  EXPECT_EQ(out, "[two words]\n[$HOME]\n[; echo injected]\n[]\n[*]\n");
}

TEST(PlatformProcess, TheChildsEnvironmentIsItsOwn) {
  // Unset first so that the getenv check below proves only the copy given to the child was
  // changed.
  unsetenv("CORVANE_CHILD_ONLY");
  std::vector<std::string> env = platform_environment();
  platform_env_set(&env, "CORVANE_CHILD_ONLY", "for the child");
  platform_env_set(&env, "PATH", "/usr/bin:/bin");
  // Setting a name again replaces its entry; the search below checks that the first PATH value is
  // gone.
  platform_env_set(&env, "PATH", "/bin");  // replaced, not duplicated
  PlatformSpawnOptions opt;
  opt.env = &env;
  std::string out;
  ASSERT_EQ(platform_run_capture("/usr/bin/env", {"env"}, &out, nullptr, opt), 0);
  EXPECT_NE(out.find("CORVANE_CHILD_ONLY=for the child\n"), std::string::npos);
  EXPECT_NE(out.find("PATH=/bin\n"), std::string::npos);
  EXPECT_EQ(out.find("PATH=/usr/bin:/bin"), std::string::npos);
  EXPECT_EQ(getenv("CORVANE_CHILD_ONLY"), nullptr);
  // Passing nullptr as the value removes the entry from the vector.
  platform_env_set(&env, "CORVANE_CHILD_ONLY", nullptr);
  ASSERT_EQ(platform_run_capture("/usr/bin/env", {"env"}, &out, nullptr, opt), 0);
  EXPECT_EQ(out.find("CORVANE_CHILD_ONLY"), std::string::npos);
}

TEST(PlatformProcess, ExitCodesSignalsAndFailures) {
  struct Case {
    const char *script;
    int code, signal;
  };
  const Case cases[] = {
      {"exit 0", 0, 0}, {"exit 3", 3, 0}, {"exit 255", 255, 0}, {"kill -SEGV $$", 128 + 11, 11},
      {"kill -ABRT $$", 128 + 6, 6},
  };
  for (const Case &c : cases) {
    int sig = -1;
    int code = platform_run_capture("/bin/sh", {"sh", "-c", c.script}, nullptr, nullptr, {}, &sig);
    EXPECT_EQ(code, c.code) << c.script;
    EXPECT_EQ(sig, c.signal) << c.script;
  }
  EXPECT_EQ(platform_spawn("/no/such/program", {"x"}), -1);
  // An empty argument vector is refused just as a missing program is.
  EXPECT_EQ(platform_spawn("/bin/true", {}), -1);
}

TEST(PlatformProcess, PipesWorkingFolderAndClosedDescriptors) {
  int in_fd = -1, out_fd = -1;
  PlatformSpawnOptions opt;
  opt.stdin_fd = &in_fd;
  opt.stdout_fd = &out_fd;
  opt.cwd = "/";
  // A descriptor of ours without close-on-exec must not reach the child.
  int leak = dup2(open("/dev/null", O_RDONLY), 40);
  ASSERT_EQ(leak, 40);
  pid_t pid = platform_spawn("/bin/sh", {"sh", "-c", "read line; echo \"$line from $(pwd)\"; ls /proc/self/fd"}, opt);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(write(in_fd, "hello\n", 6), 6);
  // Closing our end of the pipe gives the child end of input after its one line. Reading out_fd
  // until EOF then ends only once the child's output side is closed.
  close(in_fd);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(out_fd, buf, sizeof(buf))) > 0)
    out.append(buf, (size_t)n);
  close(out_fd);
  EXPECT_EQ(platform_wait(pid), 0);
  EXPECT_EQ(out.rfind("hello from /\n", 0), 0u) << out;
  // The text after the first line is the ls listing of the child's open descriptors.
  std::string fds = out.substr(out.find('\n') + 1);
  EXPECT_EQ(fds.find("\n" + std::to_string(leak) + "\n"), std::string::npos) << fds;
  close(leak);
}

TEST(PlatformProcess, AClosedStandardDescriptorStaysClosed) {
  PlatformSpawnOptions opt;
  // Descriptor 2 is closed in the child, so /proc/self/fd/2 must not exist there and the script
  // exits 0.
  opt.close_std_fd = 2;
  pid_t pid = platform_spawn("/bin/sh", {"sh", "-c", "test -e /proc/self/fd/2 && exit 1; exit 0"}, opt);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(platform_wait(pid), 0);
}

// A termination request reaches the handler installed before the guard (the
// window library's quit event); a process whose main loop then ends exits
// normally, one that is stuck ends by the signal after the grace period.
TEST(PlatformProcess, TerminationRequestsEndAStuckProcess) {
  // Static so that the capture-less lambda installed as the signal handler can write to the pipe.
  static int s_pipe[2];
  for (bool stuck : {false, true}) {
    SCOPED_TRACE(stuck ? "stuck" : "quits");
    ASSERT_EQ(pipe(s_pipe), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      static volatile sig_atomic_t s_quit;
      signal(SIGTERM, [](int) {
        s_quit = 1;
        (void)!write(s_pipe[1], "q", 1);
      });
      // With 1 passed, the test expects a stuck child to end by SIGTERM no sooner than about 0.9 s
      // after the request.
      platform_guard_termination(1);
      (void)!write(s_pipe[1], "r", 1);
      for (;;) {
        // A child that is not stuck ends on its own with code 7 once the earlier handler has set
        // the flag.
        if (s_quit && !stuck) _exit(7);
        usleep(1000);
      }
    }
    char c = 0;
    ASSERT_EQ(read(s_pipe[0], &c, 1), 1);
    ASSERT_EQ(c, 'r');
    auto start = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    ASSERT_EQ(read(s_pipe[0], &c, 1), 1);
    EXPECT_EQ(c, 'q') << "the earlier handler ran";
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stuck) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      // 0.9 rather than 1.0 leaves slack for timer rounding in the grace period.
      EXPECT_GE(seconds, 0.9);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 7);
    }
    EXPECT_LT(seconds, 10.0);
    close(s_pipe[0]);
    close(s_pipe[1]);
  }
}

}  // namespace
