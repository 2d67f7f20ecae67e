// Starting this executable again with arguments that bring the player
// straight back (same cartridge and config, no launcher, the resume state).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct HostRelaunchRequest {
  unsigned char requested;
  unsigned char has_resume_state;
  char rom_path[1024];
  char resume_state_path[1024];
};

extern HostRelaunchRequest g_relaunch;

// The longest command line a relaunch builds (the terminator not counted).
constexpr size_t kRelaunchCommandLineMax = 8191;

extern "C" {
// Starts this executable with the arguments (without the program name; a
// null entry ends the list early). 1 when the new process was started; it is
// not waited for.
int corvane_host_relaunch(int argc, char **argv);
}

// The last act of the shutdown: when a relaunch was requested, starts this
// executable again with the request's arguments and notes the outcome.
// Returns the exit code the process should end with: `normal_code` when no
// relaunch was requested or it started, 1 when it failed.
int host_relaunch_at_shutdown(int normal_code, const char *active_config);

// The arguments of a relaunch from the request and the active config path
// (null when none): "--no-launcher", ["--config" path], ["--resume-state"
// path], "--rom" path.
std::vector<std::string> host_relaunch_arguments(const HostRelaunchRequest &req, const char *active_config);

// One argument quoted for a command line: in double quotes, a run of n
// backslashes before a quote becomes 2n+1 backslashes and the quote, a run
// at the end becomes 2n backslashes, other backslashes stay. The relaunch
// measures and reports its command line in this form.
std::string host_quote_argument(const char *arg);
// The whole command line; false when it would exceed kRelaunchCommandLineMax.
bool host_build_command_line(const char *exe, int argc, char **argv, std::string *out);
