/*
 * Starts child processes with posix_spawn, optionally joined to the parent by pipes, and waits for
 * them. platform_run_capture builds on platform_spawn and platform_wait to collect a child's
 * stdout and stderr. platform_guard_termination installs SIGTERM and SIGINT handlers that share
 * the static TerminationGuard. The first request starts a SIGALRM deadline and a second request
 * ends the process at once.
 */
#include "platform/platform_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct PipePair {
  int fds[2] = {-1, -1};
  // Close-on-exec keeps the child from inheriting stray pipe ends; only the ends duplicated onto
  // 0–2 stay open in it.
  bool open() { return pipe2(fds, O_CLOEXEC) == 0; }
  void close_both() {
    for (int &fd : fds) {
      if (fd >= 0)
        close(fd);
      fd = -1;
    }
  }
};

}  // namespace

pid_t platform_spawn(const char *path, const std::vector<std::string> &argv, const PlatformSpawnOptions &opt) {
  if (!path || argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  // The pointers borrow from argv's strings, which live until posix_spawn returns.
  std::vector<char *> cargv;
  for (const std::string &a : argv)
    cargv.push_back(const_cast<char *>(a.c_str()));
  cargv.push_back(nullptr);
  std::vector<char *> cenv;
  if (opt.env) {
    for (const std::string &e : *opt.env)
      cenv.push_back(const_cast<char *>(e.c_str()));
    cenv.push_back(nullptr);
  }

  PipePair in, out, err;
  // Only requested pipes are opened. If any fails, every pipe already opened is closed and errno
  // is restored.
  if ((opt.stdin_fd && !in.open()) || (opt.stdout_fd && !out.open()) || (opt.stderr_fd && !err.open())) {
    int saved = errno;
    in.close_both();
    out.close_both();
    err.close_both();
    errno = saved;
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 in the child clears close-on-exec on the copy, so the child keeps fds 0–2 while the
  // original pipe ends close at exec.
  if (opt.stdin_fd)
    posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  if (opt.stdout_fd)
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
  if (opt.stderr_fd)
    posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
  if (opt.close_std_fd >= 0 && opt.close_std_fd <= 2)
    posix_spawn_file_actions_addclose(&actions, opt.close_std_fd);
  if (opt.cwd)
    posix_spawn_file_actions_addchdir_np(&actions, opt.cwd);
  // Closes every descriptor from 3 upward in the child.
  if (!opt.inherit_fds)
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, path, &actions, nullptr, cargv.data(), opt.env ? cenv.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's end. On success it hands its own end to the caller; on failure
  // it closes that end as well and stores -1.
  if (opt.stdin_fd) {
    close(in.fds[0]);
    *opt.stdin_fd = rc == 0 ? in.fds[1] : (close(in.fds[1]), -1);
  }
  if (opt.stdout_fd) {
    close(out.fds[1]);
    *opt.stdout_fd = rc == 0 ? out.fds[0] : (close(out.fds[0]), -1);
  }
  if (opt.stderr_fd) {
    close(err.fds[1]);
    *opt.stderr_fd = rc == 0 ? err.fds[0] : (close(err.fds[0]), -1);
  }
  // posix_spawn returns its error instead of setting errno.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

// Returns the exit code, or 128 plus the signal number for a killed child, so SIGKILL (9) gives
// 137. Returns -1 when waitpid fails.
int platform_wait(pid_t pid, int *signal_out) {
  if (signal_out)
    *signal_out = 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    if (signal_out)
      *signal_out = WTERMSIG(status);
    return 128 + WTERMSIG(status);
  }
  return -1;
}

int platform_run_capture(const char *path, const std::vector<std::string> &argv, std::string *out,
                         std::string *err, const PlatformSpawnOptions &base, int *signal_out) {
  PlatformSpawnOptions opt = base;
  int out_fd = -1, err_fd = -1;
  opt.stdout_fd = &out_fd;
  opt.stderr_fd = &err_fd;
  pid_t pid = platform_spawn(path, argv, opt);
  if (pid < 0)
    return -1;
  if (out)
    out->clear();
  if (err)
    err->clear();
  // Both pipes are drained together, so a child filling one pipe never blocks while the other is
  // being read.
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buf[4096];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      ssize_t n = read(fds[i].fd, buf, sizeof(buf));
      if (n < 0 && errno == EINTR)
        continue;
      // End of file or a read error closes that stream; the loop ends once both are closed.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_count--;
        continue;
      }
      std::string *dst = i == 0 ? out : err;
      if (dst)
        dst->append(buf, (size_t)n);
    }
  }
  // Closes anything still open after poll fails.
  for (auto &p : fds)
    if (p.fd >= 0)
      close(p.fd);
  return platform_wait(pid, signal_out);
}

std::vector<std::string> platform_environment(void) {
  std::vector<std::string> env;
  for (char **e = environ; e && *e; e++)
    env.emplace_back(*e);
  return env;
}

// Removes every "name=" entry, then appends one when value is non-null; a null value only removes.
void platform_env_set(std::vector<std::string> *env, const char *name, const char *value) {
  size_t n = strlen(name);
  for (size_t i = 0; i < env->size();) {
    const std::string &e = (*env)[i];
    if (e.size() > n && e[n] == '=' && !e.compare(0, n, name))
      env->erase(env->begin() + (long)i);
    else
      i++;
  }
  if (value)
    env->push_back(std::string(name) + "=" + value);
}

// [SECTION] Termination guard

namespace {

struct TerminationGuard {
  struct sigaction previous[2];
  unsigned grace_seconds;
  // sig_atomic_t and volatile because the handlers read and write it.
  volatile sig_atomic_t requested;  // the signal asked for, 0 before
};
TerminationGuard s_term;

const int kTermSignals[2] = {SIGTERM, SIGINT};

// Runs on SIGALRM. If raising the default action returns, _exit still ends the process.
void termination_deadline(int) {
  // Still alive after the grace period: end as the first request would
  // have without a handler.
  int sig = s_term.requested ? (int)s_term.requested : SIGTERM;
  signal(sig, SIG_DFL);
  raise(sig);
  _exit(128 + sig);
}

void termination_request(int sig, siginfo_t *info, void *context) {
  // A second request does not wait for the grace period.
  if (s_term.requested) {
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
  }
  s_term.requested = sig;
  // A grace of 0 becomes 1 second, because alarm(0) would cancel the deadline.
  alarm(s_term.grace_seconds ? s_term.grace_seconds : 1);
  // Index 1 is SIGINT and 0 is SIGTERM, matching kTermSignals.
  const struct sigaction &prev = s_term.previous[sig == SIGINT ? 1 : 0];
  if (prev.sa_flags & SA_SIGINFO) {
    if (prev.sa_sigaction) prev.sa_sigaction(sig, info, context);
  } else if (prev.sa_handler == SIG_DFL) {
    signal(sig, SIG_DFL);
    raise(sig);
  } else if (prev.sa_handler != SIG_IGN && prev.sa_handler) {
    prev.sa_handler(sig);
  }
}

}  // namespace

bool platform_guard_termination(unsigned grace_seconds) {
  s_term.grace_seconds = grace_seconds;
  struct sigaction alarm_action;
  memset(&alarm_action, 0, sizeof(alarm_action));
  alarm_action.sa_handler = termination_deadline;
  sigemptyset(&alarm_action.sa_mask);
  bool ok = sigaction(SIGALRM, &alarm_action, nullptr) == 0;
  for (int i = 0; i < 2; i++) {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = termination_request;
    // SA_RESTART lets interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    struct sigaction previous;
    if (sigaction(kTermSignals[i], &action, &previous) != 0) {
      ok = false;
      continue;
    }
    // Installed twice: keep the handler from before the first time.
    if (!((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction == termination_request))
      s_term.previous[i] = previous;
  }
  return ok;
}
