// State and helpers the build host's files share.
#pragma once
#include <string>
#include <vector>

#include "host/codegen/codegen_host.h"
#include "platform/switches.h"

namespace cgh {

struct State {
  const CodegenHostConfig *cfg = nullptr;
  bool ready = false;
  std::string project_root, cli_path, python, cmake, build_dir, exe_path, helper_path;
  bool relaunch_is_helper = false;
  std::string display = "Game", cfg_dir = "recomp", out_dir = "src/gen", funcs_h = "recomp/funcs.h";
  bool has_funcs_h = true;
  std::string cmake_target;
  bool cfg_roots = false;
  std::string exe_dir;  // folder of the running executable, no trailing separator
  std::string toolchain_root;
  std::vector<std::string> child_env;  // empty until the tools are resolved
  std::string crc32_text, sha256_text;  // checked: hex or empty
};
extern State g;

// The value of a declared switch by its variable name; null when unset or
// when the name is not declared (an undeclared variable is never read).
const char *EnvByName(const char *name);
// "set to a value whose first character is neither empty nor '0'".
bool EnvOn(Switch id);
bool IsRegularFile(const char *path);
bool IsFolder(const char *path);
std::string Join(const std::string &left, const std::string &right);
void Log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Reports progress when a callback is given.
void Report(RecompLauncherProgressFn progress, void *job, float fraction, const char *text);
// Copies into a caller's buffer (NUL-terminated within size).
void Put(char *out, int size, const std::string &text);
std::string FileSha256Hex(const char *path);
// The record the rebuild helper writes after a build: "<sha256>  <path>".
std::string RebuiltRecordPath(void);
// The exit of a successful hand-off (tests replace it).
extern void (*g_exit)(int);

}  // namespace cgh
