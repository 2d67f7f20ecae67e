/*
 * Settles the standard streams at start-up: fd 2 is checked first, then the controlling terminal
 * is tried, then a log beside the executable. Both fallback routes call fill_missing_std_fds
 * first, so the files they open land above descriptor 2.
 */
#include "platform/platform_console.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform_paths.h"

bool platform_fd_is_open(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

bool platform_fd_is_terminal(int fd) {
  return isatty(fd) == 1;
}

// Makes sure descriptors 0 to 2 exist so a file opened below never lands on
// one of them by accident (a log opened as fd 1 would be closed again by the
// reopen of stdout).
static void fill_missing_std_fds(void) {
  for (int fd = 0; fd <= 2; fd++) {
    if (!platform_fd_is_open(fd)) {
      // open returns the lowest free descriptor, which the loop order normally makes fd itself;
      // otherwise the new one is moved onto fd.
      int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (n >= 0 && n != fd) {
        dup2(n, fd);
        close(n);
      }
    }
  }
}

bool platform_redirect_output_to_exe_log(const char *log_name) {
  char exe[1024];
  size_t n = platform_exe_path(exe, sizeof(exe));
  // Runs before any early return, so even a failed redirect leaves descriptors 0 to 2 open.
  fill_missing_std_fds();
  if (n == 0 || !log_name)
    return false;
  char *slash = strrchr(exe, '/');
  if (!slash)
    return false;
  size_t dir_len = (size_t)(slash + 1 - exe);
  if (dir_len + strlen(log_name) >= sizeof(exe))
    return false;
  memcpy(slash + 1, log_name, strlen(log_name) + 1);
  bool out_ok = false;
  // "w" empties the log, then "a" sends every later write to the end of the file, as stderr's
  // does, so the two streams sharing the file do not overwrite each other.
  if (freopen(exe, "w", stdout) && freopen(exe, "a", stdout)) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    out_ok = true;
  }
  bool err_ok = false;
  if (freopen(exe, "a", stderr)) {
    setvbuf(stderr, nullptr, _IONBF, 0);
    err_ok = true;
  }
  return out_ok || err_ok;
}

bool platform_reopen_on_terminal(void) {
  int probe = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (probe < 0)
    return false;
  close(probe);
  fill_missing_std_fds();
  bool ok = freopen("/dev/tty", "w", stdout) != nullptr;
  // Each freopen is evaluated before ok, so all three streams are tried even after one fails.
  ok = freopen("/dev/tty", "w", stderr) != nullptr && ok;
  ok = freopen("/dev/tty", "r", stdin) != nullptr && ok;
  return ok;
}

PlatformStreamsResult platform_settle_standard_streams(const char *log_name, bool want_console) {
  if (platform_fd_is_open(2))
    return kStreamsUntouched;
  if (want_console && platform_reopen_on_terminal())
    return kStreamsOnTerminal;
  return platform_redirect_output_to_exe_log(log_name) ? kStreamsOnLog : kStreamsLost;
}
