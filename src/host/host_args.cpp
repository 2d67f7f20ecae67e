// [SECTION] Usage
// [SECTION] Parser
// [SECTION] Working directory
#include "host/host_args.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "host/game_host_state.h"
#include "host/host_api.h"
#include "runtime/cpu/tier2_capture.h"
#include "platform/platform_paths.h"
#include "platform/platform_file.h"

// [SECTION] Usage

extern "C" void corvane_host_args_usage(const char *program, const char *extra) {
  // A null or empty program name prints as "<game>".
  if (!program || !*program)
    program = "<game>";
  fprintf(stderr, "usage: %s [options] [<rom>]\n\n", program);
  fputs("  <rom>                 ROM to run. Optional: the launcher or a\n"
        "                        cached rom.cfg supplies one otherwise.\n"
        "  --rom <path>          the same thing under a flag, for callers\n"
        "                        that build a command line programmatically.\n"
        "  --no-launcher         boot straight into the game.\n"
        "  --launcher            force the launcher even with a ROM given.\n"
        "  --config <path>       use this config.ini instead of anchoring to\n"
        "                        the executable's directory.\n"
        "  --expose-coverage-mod show the optional Coverage Capture mod.\n"
        "  --coverage-capture=on|off override capture for this run.\n"
        "  --paused              start paused.\n"
        "  --script <path>       run an input script.\n"
        "  --framedump <dir>     write frames to this directory.\n"
        "  --resume-state <path> load this save state before the first frame,\n"
        "                        then delete it (the in-game launcher's restart).\n"
        "  --help, -h            this message.\n",
        stderr);
  if (extra && *extra)
    fputs(extra, stderr);
}

// [SECTION] Parser

extern "C" int corvane_host_args_parse(int *argc_p, char ***argv_p, HostArgs *args) {
  if (!argc_p || !argv_p || !args || !*argv_p)
    return 0;
  // Zeroing clears every flag and path; coverage_capture is then set to -1 ("not given"), because
  // 0 already means "off".
  memset(args, 0, sizeof(*args));
  args->coverage_capture = -1;
  int argc = *argc_p;
  char **argv = *argv_p;
  // Used only in usage messages when an argument error is reported.
  const char *program = argc > 0 && argv[0] ? argv[0] : "<game>";
  const char *positional = nullptr;

  struct PathOption {
    const char *name;
    const char **field;
  };
  // Each of these options takes the following argument as its path, which is consumed together
  // with the option.
  const PathOption path_options[] = {
      {"--rom", &args->rom_path},
      {"--config", &args->config_path},
      {"--script", &args->script_path},
      {"--framedump", &args->framedump_dir},
      {"--resume-state", &args->resume_state_path},
  };

  // argv[0] stays in place and unclaimed arguments are packed toward the front. For example, "game
  // --paused rom.sfc --foo" leaves argc 2 and argv {"game", "--foo"}.
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    char *a = argv[i];
    if (!a)
      continue;
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      args->help = 1;
      continue;
    }
    if (!strcmp(a, "--no-launcher")) { args->no_launcher = 1; continue; }
    if (!strcmp(a, "--launcher")) { args->launcher = 1; continue; }
    if (!strcmp(a, "--paused")) { args->paused = 1; continue; }
    if (!strcmp(a, "--expose-coverage-mod")) { args->expose_coverage_mod = 1; continue; }
    // 19 is the length of "--coverage-capture=", so `v` points at the value after the equals sign.
    if (!strncmp(a, "--coverage-capture=", 19)) {
      const char *v = a + 19;
      if (!strcmp(v, "on")) {
        args->coverage_capture = 1;
      } else if (!strcmp(v, "off")) {
        args->coverage_capture = 0;
      } else {
        fprintf(stderr, "--coverage-capture requires on or off\n");
        return 0;
      }
      continue;
    }
    bool matched = false;
    for (const PathOption &opt : path_options) {
      if (strcmp(a, opt.name) != 0)
        continue;
      matched = true;
      // A path option given as the last argument, or followed by a null entry, is an error
      // reported with the usage text.
      if (i + 1 >= argc || !argv[i + 1]) {
        fprintf(stderr, "%s requires a path\n\n", opt.name);
        corvane_host_args_usage(program, nullptr);
        return 0;
      }
      *opt.field = argv[++i];
      break;
    }
    if (matched)
      continue;
    // Unknown options, empty strings and any positional after the first stay in the vector for the
    // caller; only the first non-option argument becomes the ROM.
    if (a[0] == '-' || a[0] == 0 || positional) {
      argv[kept++] = a;
      continue;
    }
    positional = a;
  }
  // The packed vector is terminated like a C argv; with argc 0 nothing is written and argc stays
  // 0.
  if (argc > 0)
    argv[kept] = nullptr;
  *argc_p = argc > 0 ? kept : 0;
  *argv_p = argv;

  // Help returns success before the launcher-conflict check, so "--help" works whatever else is
  // given.
  if (args->help)
    return 1;
  if (args->launcher && args->no_launcher) {
    fprintf(stderr, "--launcher and --no-launcher are mutually exclusive\n\n");
    corvane_host_args_usage(program, nullptr);
    return 0;
  }
  // "--rom" wins over a positional ROM; the note is printed only when the two paths differ.
  if (args->rom_path && positional && strcmp(args->rom_path, positional) != 0)
    fprintf(stderr, "note: --rom %s overrides the positional ROM %s\n", args->rom_path, positional);
  if (!args->rom_path)
    args->rom_path = positional;

  struct Absolute {
    const char **field;
    char *buf;
  };
  // Each path is made absolute into its own 1024-byte buffer in `args`; if corvane_abspath fails,
  // the pointer keeps pointing at the argv string.
  const Absolute absolutes[] = {
      {&args->rom_path, args->rom_path_buf},
      {&args->config_path, args->config_path_buf},
      {&args->script_path, args->script_path_buf},
      {&args->framedump_dir, args->framedump_dir_buf},
      {&args->resume_state_path, args->resume_state_path_buf},
  };
  for (const Absolute &abs : absolutes) {
    if (*abs.field && corvane_abspath(*abs.field, abs.buf, 1024))
      *abs.field = abs.buf;
  }
  // Capture settings are applied only after a successful parse; every error path above returns
  // before reaching this.
  tier2_capture_configure(args->expose_coverage_mod, -1, args->coverage_capture);
  return 1;
}

extern "C" int corvane_host_args_reject_unknown(int argc, char **argv, const char *program, const char *extra) {
  for (int i = 1; i < argc && argv; i++) {
    const char *a = argv[i];
    // A lone "-" does not count as an option, because the second character must be non-empty.
    if (a && a[0] == '-' && a[1] != 0) {
      fprintf(stderr, "unknown option: %s\n\n", a);
      corvane_host_args_usage(program && *program ? program : argv[0], extra);
      return 0;
    }
  }
  return 1;
}

// [SECTION] Working directory

// The executable's folder with its trailing separator.
static bool exe_dir(char *out, size_t size) {
  // An empty name makes corvane_exe_dir_path return the folder itself; only a result of 1 counts
  // as success.
  return corvane_exe_dir_path("", out, size) == 1;
}

extern "C" int corvane_anchor_to_exe_dir(void) {
  char dir[1024];
  if (!exe_dir(dir, sizeof(dir)))
    return 0;
  char probe[1024];
  // Creating and removing a probe file tests whether the folder is writable; a path too long for
  // the buffer skips fopen and counts as not writable.
  int n = snprintf(probe, sizeof(probe), "%s.corvane_write_probe", dir);
  FILE *f = n >= 0 && (size_t)n < sizeof(probe) ? fopen(probe, "wb") : nullptr;
  if (!f) {
    fprintf(stderr,
            "[Launcher] Executable directory '%s' is not writable; config and saves stay in the current "
            "directory.\n",
            dir);
    return 0;
  }
  fclose(f);
  remove(probe);
  // If the change of directory fails, the working directory stays as it was and 0 is returned.
  if (!platform_chdir(dir)) {
    fprintf(stderr, "[Launcher] Could not change directory to '%s'.\n", dir);
    return 0;
  }
  fprintf(stderr, "[Launcher] Config/saves anchored to '%s'.\n", dir);
  return 1;
}

static bool config_ini_in(const char *dir) {
  // Room for a 4096-byte folder plus "/config.ini".
  char path[4096 + 16];
  snprintf(path, sizeof(path), "%s/config.ini", dir);
  // Only a regular file counts: a FIFO's open would wait for a writer.
  return platform_check_regular(path) == kPlatformReadOk;
}

extern "C" void SwitchDirectory(void) {
  char cwd[4064];
  // A failed or empty getcwd leaves the working directory alone.
  if (!platform_getcwd(cwd, sizeof(cwd)) || !cwd[0])
    return;
  if (config_ini_in(cwd))
    return;
  // At most two parent levels are tried. From /a/b/c this checks /a/b, then /a.
  for (int level = 0; level < 2; level++) {
    char *cut = strrchr(cwd, '/');
    if (!cut)
      return;
    // Cutting the root's only separator leaves the root itself.
    if (cut == cwd)
      cut[1] = 0;
    else
      *cut = 0;
    // At the root, "" is passed so the probe becomes "/config.ini" rather than "//config.ini".
    if (config_ini_in(strcmp(cwd, "/") ? cwd : "")) {
      printf("Found config.ini in %s\n", cwd);
      platform_chdir(cwd);
      return;
    }
    // The root has no parent, so the search stops here even if a level remains.
    if (!strcmp(cwd, "/"))
      return;
  }
}

extern "C" void FindRomBesideExe(char *buf) {
  // Without a loaded game there is no cartridge name, and `buf` is left untouched.
  const char *name = g_game ? g_game->rom_filename : nullptr;
  if (!buf || !name || !*name)
    return;
  char path[1024];
  // Only a file the cartridge reader takes: a FIFO of that name is passed by.
  if (corvane_exe_dir_path(name, path, sizeof(path))) {
    if (platform_check_regular(path) == kPlatformReadOk) {
      snprintf(buf, 1024, "%s", path);
      return;
    }
  }
  // Falls back to the bare name, looked up relative to the working directory.
  if (platform_check_regular(name) == kPlatformReadOk) {
    snprintf(buf, 1024, "%s", name);
    return;
  }
  // Cleared only here, so `buf` is empty when neither location holds a regular file.
  buf[0] = 0;
}
