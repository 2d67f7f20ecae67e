// Helpers for the tests that run the real program or check its files:
// temporary folders, whole-file reads and a child run with captured output.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform_process.h"
#include "support/test_support.h"

namespace proctest {

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// Files in `dir` whose names start with `prefix`.
inline std::vector<std::string> files_with_prefix(const std::string &dir, const std::string &prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0)
      out.push_back(e.path().string());
  return out;
}

struct RunResult {
  int code = -1;
  int signal = 0;
  std::string out, err;
};

// Every run of the real program stays away from windows, dialogs and the
// launcher.
inline std::vector<std::string> quiet_environment() {
  std::vector<std::string> env = platform_environment();
  platform_env_set(&env, "SDL_VIDEODRIVER", "dummy");
  platform_env_set(&env, "SDL_AUDIO_DRIVER", "dummy");
  platform_env_set(&env, "CORVANE_NO_LAUNCHER", "1");
  platform_env_set(&env, "CORVANE_NO_MESSAGE_BOX", "1");
  platform_env_set(&env, "CORVANE_CRASH_TEST", nullptr);
  // A child's own leak report would only add noise to its captured output.
  platform_env_set(&env, "ASAN_OPTIONS", "detect_leaks=0");
  return env;
}

inline RunResult run(const std::string &exe, const std::vector<std::string> &args, const std::string &cwd = "",
                     int close_std_fd = -1, std::vector<std::string> env = quiet_environment()) {
  std::vector<std::string> argv{exe};
  argv.insert(argv.end(), args.begin(), args.end());
  PlatformSpawnOptions opt;
  opt.env = &env;
  opt.cwd = cwd.empty() ? nullptr : cwd.c_str();
  RunResult r;
  if (close_std_fd >= 0) {
    opt.close_std_fd = close_std_fd;
    pid_t pid = platform_spawn(exe.c_str(), argv, opt);
    r.code = pid < 0 ? -1 : platform_wait(pid, &r.signal);
    return r;
  }
  r.code = platform_run_capture(exe.c_str(), argv, &r.out, &r.err, opt, &r.signal);
  return r;
}

inline std::string corvane_exe() {
  return std::string(CORVANE_BIN_DIR) + "/ThistlemoorCorvane";
}

// A copy of the program in its own folder, so its folder-relative files
// (log, config, reports) land in a place the test owns.
inline std::string copy_exe_into(const std::string &dir) {
  std::string dst = dir + "/ThistlemoorCorvane";
  std::filesystem::copy_file(corvane_exe(), dst, std::filesystem::copy_options::overwrite_existing);
  return dst;
}

// Runs a Python check on a file; true when it exits 0.
inline bool python_ok(const std::string &script, const std::string &arg, std::string *err = nullptr) {
  std::string out, e;
  int code = platform_run_capture("/usr/bin/python3", {"python3", "-c", script, arg}, &out, &e);
  if (err)
    *err = out + e;
  return code == 0;
}

}  // namespace proctest
