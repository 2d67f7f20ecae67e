// The desktop host's command line and the working-directory anchoring.
#pragma once
#include <cstddef>
#include <cstdint>

struct HostArgs {
  const char *rom_path;           // "--rom", else the first positional argument
  const char *config_path;        // "--config"
  const char *script_path;        // "--script"
  const char *framedump_dir;      // "--framedump"
  const char *resume_state_path;  // "--resume-state"
  int32_t paused;
  int32_t launcher;
  int32_t no_launcher;
  int32_t expose_coverage_mod;
  int32_t coverage_capture;       // -1 not given, 0 "off", 1 "on"
  int32_t help;
  // Absolute forms of the five paths above; each pointer points into its
  // buffer when the path could be made absolute, else at the argument.
  char rom_path_buf[1024];
  char config_path_buf[1024];
  char script_path_buf[1024];
  char framedump_dir_buf[1024];
  char resume_state_path_buf[1024];
};

extern "C" {

// Prints the usage ("<game>" for a null or empty program name) and the extra
// text, when non-empty, on standard error.
void corvane_host_args_usage(const char *program, const char *extra);

// Parses the options into `args`, removes them (and the positional cartridge
// path) from the vector in place. 0 on an argument error (message printed).
int corvane_host_args_parse(int *argc, char ***argv, HostArgs *args);

// Rejects the first leftover argument that looks like an option. 1 when none.
int corvane_host_args_reject_unknown(int argc, char **argv, const char *program, const char *extra);

// Makes the executable's folder the working directory when it is writable.
int corvane_anchor_to_exe_dir(void);

// Looks for "config.ini" in the working directory and up to two folders
// above it, and moves there when found above.
void SwitchDirectory(void);

// The title's cartridge file beside the executable, else in the working
// directory; `buf` (1024 characters, cleared by the caller) stays empty when
// neither exists.
void FindRomBesideExe(char *buf);

}  // extern "C"
