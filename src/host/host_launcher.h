// Start-up's launcher decision: whether the launcher opens, the seed it gets,
// and what its answer means for the cartridge, the configuration and the
// process. The launcher itself lives in a higher layer; the program installs
// it here as a service table.
#pragma once
#include <cstddef>

#include "title/launcher_records.h"

struct HostArgs;

struct HostLauncherServices {
  // recomp_launcher_run_window: 0 play, 1 quit, 2 none shown, 3 relaunch.
  int (*run_window)(const char *title, RecompLauncherCHostConfig *settings, const RecompLauncherCSeed *seed,
                    const char *reserved, const char *rom_argument, char *rom_out, int rom_out_size);
  void (*set_preserve_sdl)(int preserve);
  int (*relaunch_exe)(char *buf, int size);
  // The build host's relaunch for result 3; normally does not return. Null
  // while the build host is not part of the program.
  void (*relaunch_or_exit)(const char *rom_path);
  // The build host's additions to the out-of-game launcher's seed (setup
  // edition only); null when the build host is not part of the program.
  void (*wire_seed)(RecompLauncherCSeed *seed);
};

// Null restores the default table, which opens no launcher (result 2).
void host_install_launcher_services(const HostLauncherServices *services);
const HostLauncherServices *host_launcher_services(void);

enum HostLauncherOutcome {
  kLauncherResolve,   // go on: resolve and verify the candidate
  kLauncherResolved,  // go on with `resolved` as the cartridge, unverified
  kLauncherExit,      // end start-up with *exit_code
};

// The decision for this start: `candidate` is the command-line path or the
// one found beside the program (may be empty). The chosen path goes to
// `resolved` (1024 characters).
HostLauncherOutcome host_launcher_decide(const HostArgs *args, const char *candidate, char *resolved,
                                         size_t resolved_size, int *exit_code);
