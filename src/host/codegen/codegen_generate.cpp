// [SECTION] Code generator run: the project's generator on the player's
// cartridge, its JSON progress lines turned into launcher progress, the
// optional post-generate step, and the build log shared with the rebuild.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unistd.h>

#include "host/codegen/codegen_internal.h"
#include "platform/platform_paths.h"
#include "platform/platform_process.h"

using namespace cgh;

namespace {

// Per-run state of the generate and rebuild steps, shared by the log writer and the failure
// message; step_errs is kept at six entries by codegen_step_log_line, and step_log stays open
// between runs.
struct Generate {
  FILE *step_log;
  std::string step_log_path;
  std::deque<std::string> step_errs;  // newest last, at most six
  std::string step_hint;
};
Generate s_generate;

// Opened once and kept open; a later apply with another build folder (only
// tests do that) moves it there.
void OpenStepLog(void) {
  // Without a build folder no log file is kept; lines still reach stderr.
  if (g.build_dir.empty())
    return;
  std::string path = Join(g.build_dir, "corvane_rebuild.log");
  // The same file already open: keep appending to it rather than reopening.
  if (s_generate.step_log && path == s_generate.step_log_path)
    return;
  if (s_generate.step_log) {
    fclose(s_generate.step_log);
    s_generate.step_log = nullptr;
    s_generate.step_log_path.clear();
  }
  // The build folder may not exist yet on a first run; fopen cannot create the file without it.
  platform_mkdir_p(g.build_dir.c_str());
  if (path.size() >= 1400)
    return;
  // "a" keeps earlier runs' output; the "e" flag asks for close-on-exec (glibc), so spawned
  // generator and build processes do not inherit the handle.
  s_generate.step_log = fopen(path.c_str(), "ae");
  if (s_generate.step_log)
    s_generate.step_log_path = path;
}

}  // namespace

// Only the error tail and hint are cleared; the log stays open and its path stays set, so a later
// failure message still names it.
void codegen_step_reset(void) {
  s_generate.step_errs.clear();
  s_generate.step_hint.clear();
}
// Copied oldest first, newest last.
std::vector<std::string> codegen_step_errors(void) { return {s_generate.step_errs.begin(), s_generate.step_errs.end()}; }
const char *codegen_step_hint(void) { return s_generate.step_hint.c_str(); }
const char *codegen_step_log_path(void) { return s_generate.step_log_path.c_str(); }

// Each line goes to stderr and, flushed at once, to the log file, so the file is complete even if
// the program exits right after; matching lines also feed the hint and the error tail.
void codegen_step_log_line(const char *line) {
  if (!line)
    return;
  fprintf(stderr, "  %s\n", line);
  if (s_generate.step_log) {
    fprintf(s_generate.step_log, "%s\n", line);
    fflush(s_generate.step_log);
  }
  // The first matching line sets the hint; later matches keep it.
  if (strstr(line, "still dirty after 100 tries") && s_generate.step_hint.empty())
    s_generate.step_hint =
        "Files in this folder are dated in the future (zip from another time zone). In this folder run: "
        "find . -exec touch {} +";
  // Plain case-sensitive substring tests, so each casing is listed; the break stores a line once
  // even when it holds several marks.
  static const char *const kMarks[] = {"error", "Error", "ERROR", "FAILED", "undefined reference",
                                       "fatal", "No such file", "ninja: build stopped"};
  for (const char *mark : kMarks)
    if (strstr(line, mark)) {
      // A seventh matching line evicts the oldest, so the tail always holds the latest six.
      if (s_generate.step_errs.size() == 6)
        s_generate.step_errs.pop_front();
      s_generate.step_errs.push_back(std::string(line).substr(0, 199));
      break;
    }
}

// Dialog text: "<step> failed (exit N).", the hint, the two newest error lines (newest first, each
// cut to 120 characters) and the log path, truncated to fit out; stderr gets the same plus all
// kept errors.
void codegen_step_fail_message(char *out, size_t size, const char *step, int code) {
  if (!out || !size)
    return;
  // step must not be null: it goes straight into a std::string.
  std::string text = std::string(step) + " failed (exit " + std::to_string(code) + ").";
  if (!s_generate.step_hint.empty())
    text += "\n" + s_generate.step_hint;
  size_t n = s_generate.step_errs.size();
  if (n >= 1)
    text += "\n" + s_generate.step_errs[n - 1].substr(0, 120);
  if (n >= 2)
    text += "\n" + s_generate.step_errs[n - 2].substr(0, 120);
  if (!s_generate.step_log_path.empty())
    text += "\nLog: " + s_generate.step_log_path;
  snprintf(out, size, "%s", text.c_str());
  Log("%s failed (exit %d)", step, code);
  if (!s_generate.step_hint.empty())
    Log("%s", s_generate.step_hint.c_str());
  // The dialog shows two errors; stderr gets all up to six.
  for (const std::string &e : s_generate.step_errs) Log("  %s", e.c_str());
  if (!s_generate.step_log_path.empty())
    Log("full log: %s", s_generate.step_log_path.c_str());
}

// A substring search, not a JSON parser: it finds the first "key":" written with no spaces around
// the colon. Returns true only when at least one character was copied, so a missing key and an
// empty value both give false.
bool codegen_json_get_string(const char *text, const char *key, char *out, size_t size) {
  if (!out || !size)
    return false;
  // Cleared first, so callers can read out even when the lookup fails.
  out[0] = 0;
  if (!text || !key)
    return false;
  std::string pattern = std::string("\"") + key + "\":\"";
  const char *p = strstr(text, pattern.c_str());
  if (!p)
    return false;
  p += pattern.size();
  size_t n = 0;
  // Stops at the first unescaped quote or when out is full (size - 1 characters); an escaped quote
  // passes through the default case below.
  while (*p && *p != '"' && n + 1 < size) {
    char c = *p++;
    if (c == '\\' && *p) {
      char e = *p++;
      switch (e) {
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'u': {
          unsigned v = 0;
          int digits = 0;
          while (digits < 4 && isxdigit((unsigned char)*p)) {
            v = v * 16 + (unsigned)(isdigit((unsigned char)*p) ? *p - '0' : (tolower(*p) - 'a' + 10));
            p++;
            digits++;
          }
          c = digits == 4 && v >= 32 && v <= 126 ? (char)v : '?';
          break;
        }
        default: c = e; break;
      }
    }
    out[n++] = c;
  }
  out[n] = 0;
  return n > 0;
}

// Lines not starting with '{' are the generator's plain output and only go to the log. JSON lines
// need a callback: "phase" reports a fraction and text, "log" and "error" are logged and shown
// with fraction -1, any other event is dropped.
void codegen_handle_progress_line(const char *line, RecompLauncherProgressFn progress, void *job) {
  if (!line || !line[0])
    return;
  if (line[0] != '{') {
    codegen_step_log_line(line);
    return;
  }
  if (!progress)
    return;
  char event[64];
  codegen_json_get_string(line, "event", event, sizeof(event));
  // Messages longer than 4095 characters are cut.
  std::string message(4096, '\0');
  // A line with no "event" leaves event empty, which matches neither branch.
  if (!strcmp(event, "phase")) {
    char phase[64];
    codegen_json_get_string(line, "message", &message[0], message.size());
    codegen_json_get_string(line, "phase", phase, sizeof(phase));
    float fraction = -1;
    // "pct" is found by raw search and passed on as written, unscaled and unclamped; without it
    // the fraction stays -1.
    const char *pct = strstr(line, "\"pct\":");
    if (pct) {
      pct += 6;
      while (*pct == ' ' || *pct == '\t') pct++;
      char *end = nullptr;
      double v = strtod(pct, &end);
      if (end != pct)
        fraction = (float)v;
    }
    // Text falls back from message to the phase name, then to null.
    const char *text = message[0] ? message.c_str() : phase[0] ? phase : nullptr;
    progress(job, fraction, text);
  } else if (!strcmp(event, "log") || !strcmp(event, "error")) {
    codegen_json_get_string(line, "message", &message[0], message.size());
    if (!message[0])
      return;
    codegen_step_log_line(message.c_str());
    progress(job, -1, message.c_str());
  }
}

namespace {

// Builds the generator's argument list, runs it with stdout piped, hands each output line to
// codegen_handle_progress_line, then waits; 1 only on exit 0.
int RunGenerate(const char *rom, RecompLauncherProgressFn progress, void *job, char *message, int message_size) {
  std::vector<std::string> argv = {g.python, g.cli_path,   "generate", "--project-root", g.project_root,
                                   "--rom",  rom,          "--cfg-dir", g.cfg_dir,       "--out-dir",
                                   g.out_dir};
  if (g.has_funcs_h) {
    argv.push_back("--funcs-h");
    argv.push_back(g.funcs_h);
  }
  if (g.cfg_roots)
    argv.push_back("--cfg-roots");
  if (!g.crc32_text.empty()) {
    argv.push_back("--expected-crc32");
    argv.push_back(g.crc32_text);
  }
  if (!g.sha256_text.empty()) {
    argv.push_back("--expected-sha256");
    argv.push_back(g.sha256_text);
  }
  std::string manifest = Join(g.cfg_dir, "tier2_coverage.json");
  // A relative cfg_dir is taken under the project root; the manifest flag is added only when that
  // file exists.
  if (!g.project_root.empty() && manifest[0] != '/')
    manifest = Join(g.project_root, manifest);
  if (IsRegularFile(manifest.c_str())) {
    argv.push_back("--profile-manifest");
    argv.push_back(manifest);
  }
  argv.push_back("--json-progress");

  int out_fd = -1;
  PlatformSpawnOptions opt;
  // The child runs in the project root with the codegen environment; platform_spawn fills out_fd
  // with the read end of its stdout.
  opt.env = &codegen_child_env();
  opt.cwd = g.project_root.c_str();
  opt.stdout_fd = &out_fd;
  pid_t pid = platform_spawn(g.python.c_str(), argv, opt);
  if (pid < 0) {
    Put(message, message_size, "Failed to spawn corvane generate.");
    return 0;
  }
  std::string line;
  bool overlong = false;
  char buf[512];
  for (;;) {
    ssize_t n = read(out_fd, buf, sizeof(buf));
    // An interrupted read is retried; end of file or a real error ends the loop.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    for (ssize_t i = 0; i < n; i++) {
      char c = buf[i];
      // Carriage returns are dropped, so CRLF output parses like LF output.
      if (c == '\r')
        continue;
      if (c == '\n') {
        codegen_handle_progress_line(line.c_str(), progress, job);
        line.clear();
        overlong = false;
        continue;
      }
      // Lines are capped at 1023 characters; the rest of a longer line is dropped and the kept
      // prefix is still handled at its newline.
      if (line.size() < 1023)
        line += c;
      else
        overlong = true;
    }
  }
  (void)overlong;
  // Output that ends without a newline still counts as a line.
  if (!line.empty())
    codegen_handle_progress_line(line.c_str(), progress, job);
  close(out_fd);
  int code = platform_wait(pid);
  // A negative wait result is shown as exit 1.
  if (code < 0)
    code = 1;
  if (code == 0)
    return 1;
  // Exit 3 gets its own message, without the error tail.
  if (code == 3)
    Put(message, message_size, "ROM verification failed (wrong dump).");
  else
    codegen_step_fail_message(message, (size_t)message_size, "corvane generate", code);
  return 0;
}

}  // namespace

// The launcher's prepare callback: checks tools and ROM, runs the generator, then
// tools/post_generate.py when the project has one; on success out holds the ROM path and 1 is
// returned, otherwise message says why and 0 is returned.
int host_prepare_generate(const char *rom, char *out, int out_size, char *message, int message_size,
                          RecompLauncherProgressFn progress, void *job) {
  Put(out, out_size, "");
  Put(message, message_size, "");
  if (!g.ready) {
    Put(message, message_size, "Local codegen tools are not available.");
    return 0;
  }
  if (!rom || !rom[0]) {
    Put(message, message_size, "No ROM selected.");
    return 0;
  }
  char reason[256];
  if (!codegen_resolve_tools(reason, sizeof(reason))) {
    Put(message, message_size, reason);
    return 0;
  }
  codegen_import_previous_saves();
  // Reset before the run so a failure lists only this run's errors; the banner separates runs in
  // the appended log.
  codegen_step_reset();
  OpenStepLog();
  if (s_generate.step_log) {
    fprintf(s_generate.step_log, "\n==== %s ====\n", "corvane generate");
    fflush(s_generate.step_log);
  }
  Log("==== %s ====", "corvane generate");
  // Fixed marks at 2%, 97% and 100%; the generator's own phase fractions fill the span between.
  Report(progress, job, 0.02f, "Starting corvane generate…");
  if (!RunGenerate(rom, progress, job, message, message_size))
    return 0;
  std::string root = g.project_root.empty() ? "." : g.project_root;
  std::string post = Join(root, "tools/post_generate.py");
  if (IsRegularFile(post.c_str())) {
    Report(progress, job, 0.97f, "Running project post-generate step…");
    std::vector<std::string> argv = {g.python, post, "--project-root", root, "--gen-dir", g.out_dir};
    std::string shown;
    // Each argument is quoted for the log line only; codegen_run_wait gets the vector itself.
    for (const std::string &a : argv) shown += (shown.empty() ? "\"" : " \"") + a + "\"";
    codegen_step_log_line(shown.c_str());
    int code = codegen_run_wait(argv, root.c_str());
    if (code != 0) {
      // A negative result from the wait is shown as exit 1.
      codegen_step_fail_message(message, (size_t)message_size, "post-generate step", code < 0 ? 1 : code);
      return 0;
    }
  }
  Put(out, out_size, rom);
  Report(progress, job, 1.0f, "Generate complete");
  return 1;
}
