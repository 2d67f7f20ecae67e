// [SECTION] Deferred rebuild and relaunch. The rebuild runs after the setup
// program has ended, in the program's own helper mode: a new process session
// that waits for its parent (pid and start time), configures on the first
// build, builds (once more sequentially on a failure), records the rebuilt
// program's digest for the hand-off and starts it with "--launcher". The
// values travel as arguments; no script is written and no shell runs.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/codegen/codegen_internal.h"
#include "host/codegen/codegen_rebuild_window.h"
#include "platform/corvane_paths.h"
#include "platform/platform_paths.h"
#include "platform/platform_process.h"

using namespace cgh;
namespace fs = std::filesystem;

namespace {

const char kHelperFlag[] = "--corvane-rebuild-helper";

struct Rebuild {
  std::vector<std::string> configure_args;
  int user_err = -1;  // the helper's original standard error
  bool on_terminal;
};
Rebuild s_rebuild;

// Field 22 of /proc/<pid>/stat: the start time in clock ticks after boot;
// "" when the process does not exist.
std::string ProcessStartTime(long pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
  FILE *f = fopen(path, "re");
  if (!f)
    return "";
  char buf[4096];
  size_t n = fread(buf, 1, sizeof(buf) - 1, f);
  fclose(f);
  buf[n] = 0;
  const char *p = strrchr(buf, ')');
  if (!p)
    return "";
  p++;
  // Fields after the name start at 3 (state); the start time is field 22.
  for (int field = 3; field <= 22; field++) {
    while (*p == ' ') p++;
    const char *start = p;
    while (*p && *p != ' ') p++;
    if (field == 22)
      return std::string(start, (size_t)(p - start));
  }
  return "";
}

struct HelperArgs {
  long parent_pid = 0;
  std::string parent_start, cmake, build_dir, exe, root, target, display;
  std::vector<std::string> configure_args;
};

void Say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void Say(const char *fmt, ...) {
  char line[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof(line), fmt, ap);
  va_end(ap);
  fprintf(stderr, "%s\n", line);
  fflush(stderr);
  if (s_rebuild.user_err >= 0 && s_rebuild.on_terminal) {
    std::string l = std::string(line) + "\n";
    (void)!write(s_rebuild.user_err, l.data(), l.size());
  }
}

void PauseOnTerminal(void) {
  if (!s_rebuild.on_terminal)
    return;
  const char prompt[] = "Press Enter to close.\n";
  (void)!write(s_rebuild.user_err, prompt, sizeof(prompt) - 1);
  char c;
  while (read(0, &c, 1) == 1 && c != '\n') {
  }
}

// Files dated in the future make the build tool rebuild forever: they get
// the current time. Only regular files of the tree, never through a link,
// never inside the build folder.
void RepairFutureTimes(const std::string &root, const std::string &build_dir) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  std::error_code ec;
  fs::path build = fs::weakly_canonical(build_dir, ec);
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    if (it->is_symlink(e2)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(e2)) {
      if (fs::equivalent(it->path(), build, e2))
        it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (st.st_mtim.tv_sec > now.tv_sec) {
      struct timespec times[2] = {now, now};
      utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  }
}

// Runs a step with its output in the log; the window (when there is one)
// keeps showing the log's tail while the step runs.
int RunLogged(const std::vector<std::string> &argv, const std::string &cwd, RebuildWindow *window,
              const std::string &log_path) {
  std::vector<std::string> env = platform_environment();
  PlatformSpawnOptions opt;
  opt.env = &env;
  opt.cwd = cwd.c_str();
  pid_t pid = platform_spawn(argv[0].c_str(), argv, opt);
  if (pid < 0)
    return -1;
  if (!window)
    return platform_wait(pid);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (done < 0 && errno != EINTR)
      return -1;
    rebuild_window_frame(window, log_path);
    usleep(60 * 1000);
  }
}

}  // namespace

void codegen_set_configure_args(const std::vector<std::string> &args) { s_rebuild.configure_args = args; }

std::vector<std::string> codegen_rebuild_helper_args(void) {
  std::vector<std::string> a = {kHelperFlag,
                                "--parent-pid",
                                std::to_string((long)getpid()),
                                "--parent-start",
                                ProcessStartTime((long)getpid()),
                                "--cmake",
                                g.cmake,
                                "--build-dir",
                                g.build_dir,
                                "--exe",
                                g.exe_path,
                                "--root",
                                g.project_root,
                                "--target",
                                g.cmake_target,
                                "--display",
                                g.display};
  // The rebuilt program lands in the build folder itself, where the setup
  // program looks for it.
  a.push_back("--configure-arg");
  a.push_back("-DCORVANE_PROGRAM_DIR=" + g.build_dir);
  for (const std::string &c : s_rebuild.configure_args) {
    a.push_back("--configure-arg");
    a.push_back(c);
  }
  return a;
}

bool codegen_is_rebuild_helper_invocation(int argc, char **argv) {
  return argc >= 2 && argv[1] && strcmp(argv[1], kHelperFlag) == 0;
}

int host_rebuild_game(const char *input, char *out, int out_size, char *message, int message_size,
                      RecompLauncherProgressFn progress, void *job) {
  (void)input;
  Put(out, out_size, "");
  Put(message, message_size, "");
  g.relaunch_is_helper = false;
  if (!g.ready || g.build_dir.empty()) {
    Put(message, message_size, "Project tree is not available.");
    return 0;
  }
  codegen_import_previous_saves();
  char reason[256];
  if (!codegen_resolve_tools(reason, sizeof(reason))) {
    Report(progress, job, 0.02f, "Toolchain missing — fetching…");
    if (!host_ensure_toolchain_with_progress(1, nullptr, message, message_size, progress, job))
      return 0;
  }
  if (g.cmake.empty()) {
    Put(message, message_size, "CMake build environment is not available.");
    return 0;
  }
  Report(progress, job, 0.40f, "Scheduling the rebuild after exit…");
  char self[1100];
  if (!corvane_exe_path(self, sizeof(self))) {
    Put(message, message_size, "Failed to form helper path.");
    return 0;
  }
  g.helper_path = self;
  g.relaunch_is_helper = true;
  // The rebuilt program's path: the launcher writes its sidecar files
  // beside it, where the rebuilt program reads them.
  Put(out, out_size, g.exe_path);
  Report(progress, job, 1.0f, "Exiting so the rebuild can replace the program…");
  return 1;
}

void corvane_codegen_host_relaunch_or_exit(const char *target, const char *rom_path) {
  if (!target || !target[0]) {
    fprintf(stderr, "corvane-codegen: relaunch requested but no path\n");
    fflush(stderr);
    _exit(1);
  }
  if (rom_path && rom_path[0]) {
    if (FILE *f = fopen("rom.cfg", "w")) {
      fprintf(f, "%s\n", rom_path);
      fclose(f);
    }
  }
  std::vector<std::string> env = platform_environment();
  platform_env_set(&env, "CORVANE_SETUP_HANDOFF", nullptr);
  PlatformSpawnOptions opt;
  opt.env = &env;
  opt.cwd = g.project_root.empty() ? nullptr : g.project_root.c_str();
  pid_t pid;
  if (g.relaunch_is_helper) {
    fprintf(stderr, "corvane-codegen: starting deferred rebuild helper\n");
    std::vector<std::string> argv = {g.helper_path};
    for (const std::string &a : codegen_rebuild_helper_args()) argv.push_back(a);
    pid = platform_spawn(g.helper_path.c_str(), argv, opt);
  } else {
    fprintf(stderr, "corvane-codegen: relaunching %s\n", target);
    pid = platform_spawn(target, {target, "--launcher"}, opt);
  }
  if (pid < 0) {
    fprintf(stderr, "corvane-codegen: starting the process failed (%s)\n", strerror(errno));
    fflush(stderr);
    _exit(1);
  }
  fflush(stdout);
  fflush(stderr);
  _exit(0);
}

int codegen_rebuild_helper_main(int argc, char **argv) {
  HelperArgs a;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--parent-pid") a.parent_pid = strtol(v.c_str(), nullptr, 10);
    else if (k == "--parent-start") a.parent_start = v;
    else if (k == "--cmake") a.cmake = v;
    else if (k == "--build-dir") a.build_dir = v;
    else if (k == "--exe") a.exe = v;
    else if (k == "--root") a.root = v;
    else if (k == "--target") a.target = v;
    else if (k == "--display") a.display = v;
    else if (k == "--configure-arg") a.configure_args.push_back(v);
  }
  if (a.cmake.empty() || a.build_dir.empty() || a.exe.empty() || a.root.empty() || a.target.empty()) {
    fprintf(stderr, "corvane-codegen: rebuild helper: missing values\n");
    return 2;
  }
  // Its own session: the helper outlives the program that started it.
  setsid();
  s_rebuild.on_terminal = isatty(0) && isatty(2);
  s_rebuild.user_err = dup(2);
  platform_mkdir_p(a.build_dir.c_str());
  std::string log_path = Join(a.build_dir, "corvane_rebuild.log");
  int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log >= 0) {
    dup2(log, 1);
    dup2(log, 2);
    close(log);
  }
  const char *name = a.display.empty() ? "the game" : a.display.c_str();
  RebuildWindow *window = rebuild_window_open(name);
  auto step = [&](const char *text) {
    Say("%s", text);
    rebuild_window_set_step(window, text);
    rebuild_window_frame(window, log_path);
  };
  auto fail = [&](const std::string &text) {
    Say("%s Log: %s", text.c_str(), log_path.c_str());
    rebuild_window_finish(window, false, text.c_str(), log_path);
    PauseOnTerminal();
    return 1;
  };
  Say("\n==== rebuild ====");
  step((std::string("Waiting for ") + name + " to exit...").c_str());
  while (a.parent_pid > 0) {
    std::string now = ProcessStartTime(a.parent_pid);
    if (now.empty() || now != a.parent_start)
      break;
    rebuild_window_frame(window, log_path);
    usleep(100 * 1000);
  }
  std::string cache = Join(a.build_dir, "CMakeCache.txt");
  if (!IsRegularFile(cache.c_str())) {
    RepairFutureTimes(a.root, a.build_dir);
    step("Configuring...");
    std::vector<std::string> cfg = {a.cmake, "-S", a.root, "-B", a.build_dir, "-G", "Ninja",
                                    "-DCMAKE_BUILD_TYPE=Release"};
    for (const std::string &c : a.configure_args) cfg.push_back(c);
    if (RunLogged(cfg, a.root, window, log_path) != 0)
      return fail("Configure failed. Fix the errors above, then retry.");
  }
  step("Building... (the first build takes a few minutes)");
  // The build tool's own parallelism (CMAKE_BUILD_PARALLEL_LEVEL is
  // honoured), then once more one step at a time so the log shows the
  // first error alone.
  if (RunLogged({a.cmake, "--build", a.build_dir, "--target", a.target}, a.root, window, log_path) != 0) {
    step("Building again one step at a time, to show the first error...");
    if (RunLogged({a.cmake, "--build", a.build_dir, "--parallel", "1", "--target", a.target}, a.root, window,
                  log_path) != 0)
      return fail("Build failed. Fix the errors above, then rebuild manually.");
  }
  if (!IsRegularFile(a.exe.c_str()))
    return fail("Build finished but " + a.exe + " is missing.");
  // The setup program hands off only to a program whose digest this
  // record holds.
  std::string digest = FileSha256Hex(a.exe.c_str());
  std::string record = digest + "  " + a.exe + "\n";
  platform_write_file_atomic(Join(a.build_dir, "corvane_rebuilt.sha256").c_str(), record.data(), record.size());
  Say("Starting %s...", name);
  rebuild_window_finish(window, true, (std::string("Built. Starting ") + name + "...").c_str(), log_path);
  std::vector<std::string> env = platform_environment();
  platform_env_set(&env, "CORVANE_SETUP_HANDOFF", nullptr);
  PlatformSpawnOptions opt;
  opt.env = &env;
  opt.cwd = a.root.c_str();
  if (platform_spawn(a.exe.c_str(), {a.exe, "--launcher"}, opt) < 0) {
    Say("Could not start %s (%s).", a.exe.c_str(), strerror(errno));
    return 1;
  }
  return 0;
}
