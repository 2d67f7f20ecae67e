/*
 * Builds and starts a relaunch of this executable at shutdown. The request in g_relaunch becomes
 * an argument vector, which is quoted into one command line only to check its length and to report
 * it. platform_spawn starts the child from the vector itself, and the exit code tells the caller
 * whether the restart began.
 */
#include "host/relaunch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/host_api.h"
#include "host/host_report.h"
#include "platform/platform_process.h"

HostRelaunchRequest g_relaunch;

std::vector<std::string> host_relaunch_arguments(const HostRelaunchRequest &req, const char *active_config) {
  std::vector<std::string> args{"--no-launcher"};
  if (active_config) {
    args.push_back("--config");
    args.push_back(active_config);
  }
  if (req.has_resume_state) {
    args.push_back("--resume-state");
    args.push_back(req.resume_state_path);
  }
  args.push_back("--rom");
  args.push_back(req.rom_path);
  return args;
}

std::string host_quote_argument(const char *arg) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char *p = arg ? arg : ""; *p; p++) {
    if (*p == '\\') {
      backslashes++;
      continue;
    }
    if (*p == '"') {
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += *p;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

bool host_build_command_line(const char *exe, int argc, char **argv, std::string *out) {
  std::string line = host_quote_argument(exe);
  for (int i = 0; i < argc && argv && argv[i]; i++) {
    line += ' ';
    line += host_quote_argument(argv[i]);
    // The length is checked after each argument, so an oversized list stops early. The final check
    // covers the program path alone.
    if (line.size() > kRelaunchCommandLineMax)
      return false;
  }
  if (line.size() > kRelaunchCommandLineMax)
    return false;
  *out = std::move(line);
  return true;
}

extern "C" int corvane_host_relaunch(int argc, char **argv) {
  char exe[1024];
  if (!corvane_exe_path(exe, sizeof(exe))) {
    fprintf(stderr, "[relaunch] cannot determine this executable's path\n");
    return 0;
  }
  std::string line;
  // A line longer than kRelaunchCommandLineMax returns 0 without printing a message here.
  if (!host_build_command_line(exe, argc, argv, &line))
    return 0;
  // The child gets the arguments as a vector: nothing is parsed by a shell.
  std::vector<std::string> child_argv{exe};
  for (int i = 0; i < argc && argv && argv[i]; i++)
    child_argv.emplace_back(argv[i]);
  pid_t pid = platform_spawn(exe, child_argv);
  if (pid < 0) {
    fprintf(stderr, "[relaunch] CreateProcess failed (%lu): %s\n", (unsigned long)errno, line.c_str());
    return 0;
  }
  return 1;
}

int host_relaunch_at_shutdown(int normal_code, const char *active_config) {
  if (!g_relaunch.requested)
    return normal_code;
  std::vector<std::string> args = host_relaunch_arguments(g_relaunch, active_config);
  // argv points into the strings held by args, which live until this function returns.
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  if (corvane_host_relaunch((int)args.size(), argv.data())) {
    host_report_breadcrumb("in-game launcher: restarted");
    return normal_code;
  }
  host_report_breadcrumb("in-game launcher: restart FAILED; start the game again");
  // On failure the exit code is 1, whatever normal_code was.
  return 1;
}
