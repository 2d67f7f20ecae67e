// [SECTION] Build host configuration, project discovery and the hand-off to
// the rebuilt program.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/codegen/codegen_internal.h"
#include "platform/corvane_paths.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "platform/platform_process.h"
#include "runtime/cpu/hashes.h"
#include "title/game_host_text.h"

namespace cgh {

// Shared configuration, rebuilt from scratch by each apply and by codegen_reset_for_tests.
State g;
// _exit skips atexit handlers and stdio flushing, which is why apply flushes before calling it;
// tests swap in a function that returns.
void (*g_exit)(int) = _exit;

// Only names in the switch table resolve; any other variable name gives null, and the range check
// keeps the index into the table valid.
const char *EnvByName(const char *name) {
  if (!name || !name[0])
    return nullptr;
  int count = 0;
  const SwitchInfo *table = switch_table(&count);
  const SwitchInfo *s = switch_find(name);
  if (!s || s < table || s >= table + count)
    return nullptr;
  return switch_get((Switch)(s - table));
}

// On when set, non-empty and not starting with '0': "0" and "00" are off, "false" counts as on.
bool EnvOn(Switch id) {
  const char *v = switch_get(id);
  return v && v[0] && v[0] != '0';
}

bool IsRegularFile(const char *path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const char *path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Join("a", "b") is "a/b", Join("a/", "b") is "a/b", Join("", "b") is "b"; an absolute right side
// is still appended.
std::string Join(const std::string &left, const std::string &right) {
  if (left.empty() || left.back() == '/' || left.back() == '\\')
    return left + right;
  return left + "/" + right;
}

void Log(const char *fmt, ...) {
  char line[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof(line), fmt, ap);
  va_end(ap);
  fprintf(stderr, "corvane-codegen: %s\n", line);
}

void Report(RecompLauncherProgressFn progress, void *job, float fraction, const char *text) {
  if (progress)
    progress(job, fraction, text);
}

// Truncating copy that always terminates when size > 0: "hello" into size 4 gives "hel".
void Put(char *out, int size, const std::string &text) {
  if (!out || size <= 0)
    return;
  size_t n = text.size() < (size_t)size - 1 ? text.size() : (size_t)size - 1;
  memcpy(out, text.data(), n);
  out[n] = 0;
}

// The rebuilt program is tens of megabytes; anything far larger (or not a
// regular file) is not one this install built.
constexpr size_t kProgramMaxBytes = 512u << 20;

// Empty when the file cannot be read, is not regular or exceeds 512 MiB; TryHandoff treats empty
// as "do not start".
std::string FileSha256Hex(const char *path) {
  uint8_t *data = nullptr;
  size_t size = 0;
  if (platform_read_regular_file(path, kProgramMaxBytes, &data, &size) != kPlatformReadOk)
    return "";
  uint8_t digest[32];
  char hex[65];
  sha256_compute(data, size, digest);
  free(data);
  hash_to_hex(digest, hex);
  return hex;
}

// Empty when there is no build folder, so no record can be read.
std::string RebuiltRecordPath(void) { return g.build_dir.empty() ? "" : Join(g.build_dir, "corvane_rebuilt.sha256"); }

}  // namespace cgh

using namespace cgh;

namespace {

// g.cfg points at autowire_cfg and its name fields point into the two arrays, so this storage must
// outlive apply.
struct CodegenHost {
  CodegenHostConfig autowire_cfg;
  char autowire_name[256];
  char autowire_display[128];
  std::string exe_dir_override;
  bool exe_dir_overridden;
};
CodegenHost s_host;

const char *Or(const char *v, const char *fallback) { return v && v[0] ? v : fallback; }

// The test override wins; otherwise the helper's result for "." is trimmed back to the folder.
std::string ExeDir(void) {
  if (s_host.exe_dir_overridden)
    return s_host.exe_dir_override;
  char buf[1100];
  if (!corvane_exe_dir_path(".", buf, sizeof(buf)))
    return "";
  std::string dir = buf;
  // The folder, a separator and ".": keep only the folder.
  if (dir.size() >= 2 && dir.compare(dir.size() - 2, 2, "/.") == 0)
    dir.resize(dir.size() - 2);
  return dir;
}

// Empty input gives empty; wrong length or a non-hex character is logged and dropped: "1234abcd"
// passes for 8 digits, "1234abcd0" does not.
std::string HexOnly(const char *text, size_t digits, const char *what) {
  if (!text || !text[0])
    return "";
  if (codegen_is_hex(text, digits))
    return text;
  Log("ignoring the expected %s \"%.80s\": not %zu hexadecimal digits", what, text, digits);
  return "";
}

enum class Handoff { kSkipped, kStarted, kFailed };

// Starts the rebuilt program in place of this one only when every check passes;
// CORVANE_SETUP_HANDOFF is set in the child's environment, so the started program skips this step
// rather than handing off again.
Handoff TryHandoff(const char *exe_name) {
  if (EnvOn(Switch::CORVANE_NO_HANDOFF) || EnvOn(Switch::CORVANE_SETUP_HANDOFF))
    return Handoff::kSkipped;
  if (!IsRegularFile(g.exe_path.c_str()))
    return Handoff::kSkipped;
  char self[1100];
  // The running program is the rebuilt one: identity by device and inode,
  // never by comparing path texts.
  if (corvane_exe_path(self, sizeof(self)) && codegen_same_file(self, g.exe_path.c_str()))
    return Handoff::kSkipped;
  // A program of the same name beside this one that is the build output itself, or newer than it,
  // means the build is stale or already running here.
  if (!g.exe_dir.empty()) {
    std::string beside = Join(g.exe_dir, exe_name);
    if (codegen_same_file(beside.c_str(), g.exe_path.c_str()))
      return Handoff::kSkipped;
    struct stat a, b;
    // Modification times compared by seconds, then nanoseconds.
    if (stat(beside.c_str(), &a) == 0 && stat(g.exe_path.c_str(), &b) == 0 &&
        (a.st_mtim.tv_sec > b.st_mtim.tv_sec ||
         (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec > b.st_mtim.tv_nsec))) {
      Log("%s is newer than the rebuilt game in build/ — rebuild before playing, or the update does nothing",
          beside.c_str());
      return Handoff::kSkipped;
    }
  }
  // Only a program this install's rebuild made (its digest recorded by the
  // rebuild helper) is started in our place.
  std::string record, want = FileSha256Hex(g.exe_path.c_str());
  {
    // One line: a digest and the program's path.
    uint8_t *text = nullptr;
    size_t size = 0;
    // The record is read up to 2048 bytes; strlen stops at the first NUL.
    if (platform_read_regular_file(RebuiltRecordPath().c_str(), 2048, &text, &size) == kPlatformReadOk)
      record.assign((const char *)text, strlen((const char *)text));
    free(text);
  }
  // The record must be exactly "<digest>  <path>\n" (two spaces); another path, extra text or a
  // changed program refuses the start.
  if (want.empty() || record != want + "  " + g.exe_path + "\n") {
    Log("%s was not built by this install's rebuild — not starting it", g.exe_path.c_str());
    return Handoff::kSkipped;
  }
  Log("this is the setup build; the rebuilt game is %s — starting it instead", g.exe_path.c_str());
  std::vector<std::string> env = platform_environment();
  platform_env_set(&env, "CORVANE_SETUP_HANDOFF", "1");
  PlatformSpawnOptions opt;
  opt.env = &env;
  opt.cwd = g.project_root.empty() ? nullptr : g.project_root.c_str();
  // Started as "<path> --launcher", in the project root when one is known.
  pid_t pid = platform_spawn(g.exe_path.c_str(), {g.exe_path, "--launcher"}, opt);
  if (pid < 0) {
    Log("could not start it (%d) — staying in the setup host", errno);
    return Handoff::kFailed;
  }
  return Handoff::kStarted;
}

}  // namespace

// Exact length required: "abc" is not 4 digits.
bool codegen_is_hex(const char *text, size_t digits) {
  if (!text || strlen(text) != digits)
    return false;
  for (size_t i = 0; i < digits; i++)
    if (!isxdigit((unsigned char)text[i]))
      return false;
  return true;
}

// Same device and inode; false when either path cannot be stat'ed.
bool codegen_same_file(const char *a, const char *b) {
  struct stat sa, sb;
  return a && b && stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// False when out is null, the joined path is empty, or it does not fit with its terminator.
bool codegen_join_path(char *out, size_t size, const char *left, const char *right) {
  std::string r = Join(left ? left : "", right ? right : "");
  if (!out || r.empty() || r.size() >= size)
    return false;
  memcpy(out, r.c_str(), r.size() + 1);
  return true;
}

// Trailing separators, then the last component, then the separators before it are stripped: "a/b/"
// gives "a", "a" gives ".", "/a" and "/" give "/". Both '/' and '\\' count as separators.
bool codegen_dirname_copy(char *out, size_t size, const char *path) {
  std::string p = path ? path : "";
  // The parent of an absolute path stays absolute; "/" is its own parent.
  bool rooted = !p.empty() && p[0] == '/';
  while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  while (!p.empty() && p.back() != '/' && p.back() != '\\') p.pop_back();
  while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  if (p.empty())
    p = rooted ? "/" : ".";
  if (p.size() >= size)
    return false;
  memcpy(out, p.c_str(), p.size() + 1);
  return true;
}

// Both the CLI script and the marker file must be regular files under dir; the config can rename
// either.
bool codegen_looks_like_project_root(const char *dir) {
  const CodegenHostConfig *c = g.cfg;
  std::string cli = Join(dir, Or(c ? c->cli_path : nullptr, "corvane/corvane_cli.py"));
  std::string marker = Join(dir, Or(c ? c->marker_path : nullptr, "recomp/bank00.cfg"));
  if (cli.size() >= 1100 || marker.size() >= 1100)
    return false;
  return IsRegularFile(cli.c_str()) && IsRegularFile(marker.c_str());
}

// The configured variable is tried first; otherwise up to eight levels from the executable's
// folder, stopping where the parent equals the folder ("/" or ".").
bool codegen_discover_project_root(void) {
  const CodegenHostConfig *c = g.cfg;
  const char *env = EnvByName(Or(c ? c->project_root_env : nullptr, "CORVANE_PROJECT_ROOT"));
  if (env && env[0] && strlen(env) < 1024 && IsFolder(env) && codegen_looks_like_project_root(env)) {
    g.project_root = env;
    return true;
  }
  // Only the executable's own folder and its parents: code found by walking
  // up from wherever the program was started is not run.
  if (g.exe_dir.empty())
    return false;
  char dir[1024];
  if (g.exe_dir.size() >= sizeof(dir))
    return false;
  memcpy(dir, g.exe_dir.c_str(), g.exe_dir.size() + 1);
  for (int level = 0; level < 8; level++) {
    if (codegen_looks_like_project_root(dir)) {
      g.project_root = dir;
      return true;
    }
    char parent[1024];
    if (!codegen_dirname_copy(parent, sizeof(parent), dir) || strcmp(parent, dir) == 0)
      break;
    memcpy(dir, parent, strlen(parent) + 1);
  }
  return false;
}

// 1 when a project root is found but its probe file is missing or its path is 1100 characters or
// longer; 0 when the config is incomplete or no root is found.
int corvane_codegen_host_sources_missing(const CodegenHostConfig *cfg) {
  if (!cfg || !cfg->cmake_target || !cfg->exe_name)
    return 0;
  g.cfg = cfg;
  if (!g.ready) {
    g.exe_dir = ExeDir();
    if (!codegen_discover_project_root())
      return 0;
  }
  std::string probe = Join(g.project_root, Or(cfg->probe_path, "src/gen/dispatch_v2.c"));
  return probe.size() >= 1100 || !IsRegularFile(probe.c_str());
}

// Resets g, fills it from cfg with defaults, and only once a project root and CLI script are found
// sets up the seed's setup, toolchain and generate steps; an earlier return leaves the seed
// untouched.
void corvane_codegen_host_apply(RecompLauncherCSeed *seed, const CodegenHostConfig *cfg) {
  if (!seed || !cfg || !cfg->cmake_target || !cfg->exe_name)
    return;
  g = State();
  g.cfg = cfg;
  g.display = Or(cfg->game_name, "Game");
  if (g.display.size() > 127)
    g.display.resize(127);
  g.cfg_dir = Or(cfg->cfg_dir, "recomp");
  g.out_dir = Or(cfg->out_dir, "src/gen");
  // A null funcs_h means the default header; an empty string omits --funcs-h.
  if (!cfg->funcs_h) {
    g.funcs_h = "recomp/funcs.h";
    g.has_funcs_h = true;
  } else {
    g.funcs_h = cfg->funcs_h;
    g.has_funcs_h = cfg->funcs_h[0] != 0;
  }
  g.cmake_target = cfg->cmake_target;
  g.cfg_roots = cfg->cfg_roots != 0;
  g.exe_dir = ExeDir();
  if (g.exe_dir.size() >= 1100)
    g.exe_dir.clear();
  // The digests reach the generator's command line: hexadecimal only.
  g.crc32_text = HexOnly(cfg->expected_crc32_text, 8, "CRC-32");
  g.sha256_text = HexOnly(cfg->expected_sha256_text, 64, "SHA-256");

  if (!codegen_discover_project_root())
    return;
  g.cli_path = Join(g.project_root, Or(cfg->cli_path, "corvane/corvane_cli.py"));
  if (g.cli_path.size() >= 1100 || !IsRegularFile(g.cli_path.c_str())) {
    g.cli_path.clear();
    return;
  }
  char scratch[256];
  // The result is not used here; host_prepare_generate resolves again and reports the reason.
  codegen_resolve_tools(scratch, sizeof(scratch));
  g.ready = true;

  seed->setup_flow = 1;
  seed->toolchain_step = 1;
  seed->toolchain_ready_callback = host_toolchain_is_ready;
  seed->ensure_toolchain_callback = host_ensure_toolchain_with_progress;
  seed->toolchain_hint_callback = host_toolchain_hint;
  seed->toolchain_update_callback = host_toolchain_update_available;
  // Without a feed there is nothing to download: the wizard tells what the
  // system offers and what to install.
  seed->toolchain_from_system = codegen_download_feed_configured() ? 0 : 1;
  seed->prepare_callback = host_prepare_generate;
  seed->generate_step = 1;
  seed->prepare_title = "Generate C sources & rebuild";
  seed->prepare_status = "Generating sources…";
  seed->prepare_done_text = "Sources ready — building…";

  // The configured variable overrides project_root/build.
  const char *build_env = EnvByName(Or(cfg->build_dir_env, "CORVANE_BUILD_DIR"));
  if (build_env && build_env[0])
    g.build_dir = build_env;
  else
    g.build_dir = Join(g.project_root, Or(cfg->build_dir_name, "build"));
  // Build or program paths of 1100 characters or more fall back to manual rebuild mode.
  bool rebuild_mode = g.build_dir.size() < 1100;
  if (rebuild_mode) {
    std::string name = cfg->exe_name;
    if (name.size() >= 300)
      name.resize(299);
    g.exe_path = Join(g.build_dir, name);
    rebuild_mode = g.exe_path.size() < 1100;
  }
  if (!rebuild_mode) {
    g.build_dir.clear();
    g.exe_path.clear();
    seed->setup_button_label = "Generate sources…";
    seed->setup_description =
        Or(cfg->manual_description,
           "Regenerates sources with the local corvane SDK. CMake/build dir not found — rebuild manually with "
           "cmake --build, then relaunch.");
    seed->prepare_done_text = "Sources generated. Rebuild manually, then relaunch.";
  } else {
    seed->setup_button_label = "Generate & rebuild…";
    seed->setup_description =
        Or(cfg->rebuild_description,
           "Regenerates sources with the local corvane SDK, then quits and rebuilds in the background once this "
           "program has closed, and starts the rebuilt game. You must legally own this ROM.");
    seed->rebuild_status = "Scheduling rebuild…";
    seed->rebuild_done_text = "Exiting for the rebuild — it finishes in the background…";
    seed->rebuild_callback = host_rebuild_game;
    seed->auto_build = 1;
    seed->restart_after_job = 1;
    // Once the rebuilt program is running, this process exits at once; stdout and stderr are
    // flushed first because _exit does not.
    if (TryHandoff(cfg->exe_name) == Handoff::kStarted) {
      fflush(stdout);
      fflush(stderr);
      g_exit(0);
      return;  // tests only: their exit returns
    }
  }
  // Both modes open the setup at start and require it.
  seed->open_setup_at_start = 1;
  seed->setup_required = 1;
}

// Not in game: builds a config from the running executable's base name and display_name, applies
// it, then passes the validated digests to the CMake configure step.
void corvane_codegen_host_autowire(RecompLauncherCSeed *seed, const char *display_name) {
  if (!seed || seed->in_game)
    return;
  if (!corvane_exe_basename(s_host.autowire_name, sizeof(s_host.autowire_name)))
    return;
  snprintf(s_host.autowire_display, sizeof(s_host.autowire_display), "%s", display_name ? display_name : "");
  s_host.autowire_cfg = CodegenHostConfig();
  s_host.autowire_cfg.game_name = s_host.autowire_display;
  s_host.autowire_cfg.cmake_target = s_host.autowire_name;
  s_host.autowire_cfg.exe_name = s_host.autowire_name;
  s_host.autowire_cfg.cfg_roots = 1;
  // The cartridge this build expects: the generator checks it, and the
  // rebuilt playable edition is configured to expect the same.
  s_host.autowire_cfg.expected_crc32_text = kKroRomCrc32;
  s_host.autowire_cfg.expected_sha256_text = kKroRomSha256;
  corvane_codegen_host_apply(seed, &s_host.autowire_cfg);
  // g.sha256_text and g.crc32_text are set before project discovery, so they hold the validated
  // (or empty) digests even when apply returned early.
  std::vector<std::string> args = {"-DCORVANE_EDITION=playable", "-DCORVANE_TESTS=OFF", "-DCORVANE_BENCH=OFF",
                                   "-DCORVANE_ROM_SHA256=" + g.sha256_text, "-DCORVANE_ROM_CRC32=" + g.crc32_text};
  codegen_set_configure_args(args);
}

const char *codegen_project_root(void) { return g.project_root.c_str(); }
const char *codegen_build_dir(void) { return g.build_dir.c_str(); }
const char *codegen_exe_path(void) { return g.exe_path.c_str(); }
bool codegen_ready(void) { return g.ready; }

void codegen_reset_for_tests(void) { g = State(); }
void codegen_set_exe_dir_for_tests(const char *dir) {
  // Null restores the real executable-folder lookup.
  s_host.exe_dir_overridden = dir != nullptr;
  s_host.exe_dir_override = dir ? dir : "";
}
// Null restores _exit.
void codegen_set_exit_for_tests(void (*fn)(int)) { g_exit = fn ? fn : _exit; }
