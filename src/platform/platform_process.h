// Child processes started from an argument vector (posix_spawn, never
// through a shell), with their own environment, optional pipes and exit
// codes.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct PlatformSpawnOptions {
  // The child's environment; null means this process's environment. It is
  // handed to the child only: this process's environment is never changed.
  const std::vector<std::string> *env = nullptr;
  // Working folder of the child; null means this process's.
  const char *cwd = nullptr;
  // Pipes: the child's stdin is fed from *stdin_fd and its output goes to
  // *stdout_fd / *stderr_fd (this process's ends, close-on-exec) when set.
  int *stdin_fd = nullptr;
  int *stdout_fd = nullptr;
  int *stderr_fd = nullptr;
  // The child starts with this standard descriptor closed (-1: none).
  int close_std_fd = -1;
  // Descriptors 3 and up are closed in the child unless this is set.
  bool inherit_fds = false;
};

// Starts `path` with `argv` (argv[0] included). Returns the child's pid, or
// -1 with errno set.
pid_t platform_spawn(const char *path, const std::vector<std::string> &argv, const PlatformSpawnOptions &opt = {});

// Waits for the child. Returns its exit code (0..255), or 128 + the signal
// number when a signal ended it, or -1 when waiting failed. `*signal_out`
// (when given) is the ending signal or 0.
int platform_wait(pid_t pid, int *signal_out = nullptr);

// Runs a child to its end, collecting standard output and standard error
// (both through pipes). Returns the platform_wait result, -1 when it could
// not start.
int platform_run_capture(const char *path, const std::vector<std::string> &argv, std::string *out,
                         std::string *err, const PlatformSpawnOptions &opt = {}, int *signal_out = nullptr);

// The current environment as NAME=value strings.
std::vector<std::string> platform_environment(void);
// Sets (value non-null) or removes one entry of an environment list.
void platform_env_set(std::vector<std::string> *env, const char *name, const char *value);

// Makes a termination request (SIGTERM, SIGINT) end the process even when
// the main loop is stuck: the handler that was installed before (the window
// library's, which asks the main loop to quit) still runs, and when the
// process is still alive `grace_seconds` later it ends as the signal's
// default would. Call after the window library is set up. False when a
// handler could not be installed.
bool platform_guard_termination(unsigned grace_seconds);
