/*
 * Starts a private Xvfb server for one test and reads window properties through xprop. The
 * constructor saves DISPLAY, spawns the server with one end of a pipe for -displayfd, reads the
 * display number it prints, and points DISPLAY at it. The destructor restores or unsets DISPLAY,
 * then stops and reaps the server. An empty name marks a failed start, with the reason kept in
 * why_.
 */
#include "support/private_display.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testsupport {

// Checks only this fixed path, while the constructor finds Xvfb through PATH with posix_spawnp.
bool xvfb_installed() { return access("/usr/bin/Xvfb", X_OK) == 0; }

bool x_window_property_bytes(unsigned long window, const char *name, std::string *type, std::string *bytes) {
  // Each byte printed as hex ("8x"), so nothing depends on xprop's own
  // locale or escaping: "NAME(TYPE) = 0x54, 0x68, ...".
  std::string command = "LC_ALL=C xprop -id " + std::to_string(window) + " -f " + name + " 8x " + name + " 2>/dev/null";
  FILE *pipe_in = popen(command.c_str(), "r");
  if (!pipe_in)
    return false;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe_in)) > 0)
    out.append(buf, n);
  // A nonzero exit status, including a shell that cannot find xprop, counts as failure.
  if (pclose(pipe_in) != 0)
    return false;
  std::string head = std::string(name) + "(";
  size_t close = out.find(") = ");
  if (out.compare(0, head.size(), head) != 0 || close == std::string::npos)
    return false;
  *type = out.substr(head.size(), close - head.size());
  bytes->clear();
  // Each "0x" after " = " starts one byte; strtoul stops at the following comma, so "0x54, 0x68"
  // yields the bytes 0x54 and 0x68.
  for (size_t at = close + 4; (at = out.find("0x", at)) != std::string::npos; at += 2)
    bytes->push_back((char)strtoul(out.c_str() + at, nullptr, 16));
  return true;
}

PrivateDisplay::PrivateDisplay(int width, int height) {
  if (const char *d = getenv("DISPLAY")) {
    had_display_ = true;
    old_display_ = d;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    why_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  // Only the write end goes to the server: it prints its display number there
  // once it accepts connections.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::string fd_text = std::to_string(fds[1]);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char *argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(),
                        "-nolisten", "tcp", "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server's stdout and stderr go to /dev/null; the pipe's write end is inherited because only
  // the read end is close-on-exec.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end so that a server that exits early gives end of file instead of
  // a read that waits out the timeout.
  close(fds[1]);
  if (rc != 0) {
    pid_ = -1;
    close(fds[0]);
    why_ = std::string("cannot start Xvfb: ") + strerror(rc);
    return;
  }
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // Generous: on a loaded machine the server and its keymap compiler
    // may take long to start; it reports as soon as it is up.
    int ready = poll(&p, 1, 60000);
    // A signal interrupting poll or read retries, not aborts.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A newline, end of file, or read error ends the number.
    if (n <= 0 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  // On a timeout the server may still be running; pid_ stays set, so the destructor still stops
  // it.
  if (number.empty()) {
    why_ = "Xvfb did not report a display";
    return;
  }
  name_ = ":" + number;
  setenv("DISPLAY", name_.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  // DISPLAY is put back first, whether or not the server ever started.
  if (had_display_) setenv("DISPLAY", old_display_.c_str(), 1);
  else unsetenv("DISPLAY");
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    // waitpid is retried when interrupted so the server is always reaped.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace testsupport
