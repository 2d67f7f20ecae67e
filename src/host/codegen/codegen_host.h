// The build host of the setup edition: finds the project tree (the source
// tree with the code generator and its configuration), wires the launcher's
// background-job hooks into the seed, runs the code generator on the
// player's cartridge, schedules the rebuild that runs after this process has
// ended, and imports saves of earlier installs. It has no screen of its own.
//
// The playable edition is built without it: the rebuilt game would otherwise
// open the setup wizard at every start.
//
// Children are started from argument vectors (posix_spawn), never through a
// shell; the toolchain's variables go into the children's environment only.
// Everything printed to standard error begins with "corvane-codegen: ".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "title/launcher_records.h"

// Every text may be null; null or empty means the default.
struct CodegenHostConfig {
  const char *game_name;         // "Game"
  const char *project_root_env;  // "CORVANE_PROJECT_ROOT"
  const char *build_dir_env;     // "CORVANE_BUILD_DIR"
  const char *force_setup_env;   // "CORVANE_FORCE_SETUP"
  const char *cli_path;          // "corvane/corvane_cli.py"
  const char *marker_path;       // "recomp/bank00.cfg"
  const char *cfg_dir;           // "recomp"
  const char *out_dir;           // "src/gen"
  const char *funcs_h;           // null: "recomp/funcs.h"; empty: no header option
  const char *probe_path;        // "src/gen/dispatch_v2.c"
  const char *build_dir_name;    // "build"
  const char *cmake_target;      // required
  const char *exe_name;          // required
  const char *expected_crc32_text;   // 8 hex digits, or ignored
  const char *expected_sha256_text;  // 64 hex digits, or ignored
  int32_t cfg_roots;
  const char *rebuild_description;
  const char *manual_description;
};

// [SECTION] Configuration and discovery
// Fills a configuration for this executable (display name, target = program
// name, "--cfg-roots") and applies it. Only for the out-of-game launcher.
void corvane_codegen_host_autowire(RecompLauncherCSeed *seed, const char *display_name);
// Wires the build host into the seed, or hands off to the rebuilt program
// (which ends this process).
void corvane_codegen_host_apply(RecompLauncherCSeed *seed, const CodegenHostConfig *cfg);
// 1 when the generated probe file is absent (0 without a project root).
int corvane_codegen_host_sources_missing(const CodegenHostConfig *cfg);
// The project root found by the last apply, or "".
const char *codegen_project_root(void);
const char *codegen_build_dir(void);
const char *codegen_exe_path(void);
bool codegen_ready(void);

// Path helpers: the join rule ("/" between unless left is empty or ends in a
// separator) and the parent-folder rule ("." when nothing remains).
bool codegen_join_path(char *out, size_t size, const char *left, const char *right);
bool codegen_dirname_copy(char *out, size_t size, const char *path);
bool codegen_looks_like_project_root(const char *dir);
bool codegen_discover_project_root(void);
// True when both paths name the same file (device and inode).
bool codegen_same_file(const char *a, const char *b);
// True when `text` is exactly `digits` hexadecimal digits.
bool codegen_is_hex(const char *text, size_t digits);

// [SECTION] Toolchain
// 1 when CMake, Python and a C compiler resolve; else 0 with the reason.
int codegen_resolve_tools(char *message, size_t size);
// Finds an executable named `name` in the PATH of the children's
// environment (whole entries, regular executable files only). "" when none.
std::string codegen_which(const char *name);
// The environment every child gets (this process's plus the pack's
// variables).
const std::vector<std::string> &codegen_child_env(void);
const char *codegen_cmake(void);
const char *codegen_python(void);
const char *codegen_toolchain_root(void);
int host_toolchain_is_ready(void);
// The seed's toolchain hint: the tools found with their versions, and for
// missing ones the Debian packages that bring them. Valid until the next call.
const char *host_toolchain_hint(void);
// True when this build has an address to download a toolchain pack from.
bool codegen_download_feed_configured(void);
int host_ensure_toolchain_with_progress(int mode, const char *zip, char *message, int size,
                                        RecompLauncherProgressFn progress, void *job);
int host_toolchain_update_available(char *current, int current_size, char *latest, int latest_size);
// Version comparison of the update check: true when `latest` is newer.
bool codegen_version_is_newer(const char *current, const char *latest);
// Unpacks a pack archive into `dest` (replaced), refusing entries that would
// leave it; 1 when a pack is found there.
int codegen_extract_zip(const char *zip, const char *dest, char *message, size_t size);
// Tests and builds: the SHA-256 digests (64 hex digits) a pack archive must
// have. Replaces the built-in list.
void codegen_set_pinned_pack_digests(const std::vector<std::string> &digests);
// Runs a child to its end in `cwd` with the children's environment; its exit
// code (128 + signal), or -1 when it did not start.
int codegen_run_wait(const std::vector<std::string> &argv, const char *cwd);

// [SECTION] Code generator run and progress protocol
int host_prepare_generate(const char *rom, char *out, int out_size, char *message, int message_size,
                          RecompLauncherProgressFn progress, void *job);
void codegen_handle_progress_line(const char *line, RecompLauncherProgressFn progress, void *job);
bool codegen_json_get_string(const char *text, const char *key, char *out, size_t size);
void codegen_step_log_line(const char *line);
void codegen_step_fail_message(char *out, size_t size, const char *step, int code);
// The held error lines, oldest first, and the hint (tests).
std::vector<std::string> codegen_step_errors(void);
const char *codegen_step_hint(void);
void codegen_step_reset(void);
const char *codegen_step_log_path(void);

// [SECTION] Deferred rebuild and relaunch
int host_rebuild_game(const char *input, char *out, int out_size, char *message, int message_size,
                      RecompLauncherProgressFn progress, void *job);
// Starts the rebuild helper (or the relaunch target) and ends this process.
// `relaunch_target` is the launcher's relaunch path.
[[noreturn]] void corvane_codegen_host_relaunch_or_exit(const char *relaunch_target, const char *rom_path);
// The program's helper mode: "--corvane-rebuild-helper" and its values.
// Returns the helper's exit code.
int codegen_rebuild_helper_main(int argc, char **argv);
// Extra configure arguments the helper passes to CMake on the first build
// (the playable edition's option and the digest variables).
void codegen_set_configure_args(const std::vector<std::string> &args);
// True when argv asks for the helper mode.
bool codegen_is_rebuild_helper_invocation(int argc, char **argv);
// The helper's arguments (after the program path) as the scheduler forms
// them.
std::vector<std::string> codegen_rebuild_helper_args(void);

// [SECTION] Save import
void codegen_import_previous_saves(void);
// Tests only: lets the next call run again.
void codegen_reset_save_import_for_tests(void);

// Tests only: forget everything the last apply set; the folder taken as the
// executable's (null: the real one); the exit of a successful hand-off
// (null: _exit).
void codegen_reset_for_tests(void);
void codegen_set_exe_dir_for_tests(const char *dir);
void codegen_set_exit_for_tests(void (*fn)(int));
