#include "host/desktop_startup.h"

#include "host/host_report.h"

// Start-up from the configuration on (configuration, launcher, cartridge,
// SDL, the console) and the main loop are not part of this build yet: the
// host stops cleanly after settling its working directory, leaving the exit
// report like every run.
int corvane_desktop_run(HostStartup *startup) {
  (void)startup;
  host_report_breadcrumb("exit: start-up beyond the working directory is not available in this build");
  return 1;
}
