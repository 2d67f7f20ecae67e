#include "host/desktop_startup.h"

#include "host/host_args.h"
#include "host/host_mods.h"
#include "host/host_report.h"

// Start-up from the configuration on (launcher, cartridge, SDL, the console)
// and the main loop are not part of this build yet: the host reads the mod
// catalogue, then stops cleanly, leaving the exit report like every run.
int corvane_desktop_run(HostStartup *startup) {
  host_mods_start(startup->desc, startup->args && startup->args->config_path);
  host_report_breadcrumb("exit: start-up beyond the working directory is not available in this build");
  return 1;
}
