// [SECTION] Streams, descriptor and crash handling
// [SECTION] Arguments and working directory
// [SECTION] Configuration
#include "host/desktop_startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/config.h"
#include "host/config_writer.h"
#include "host/game_host_state.h"
#include "host/host_args.h"
#include "host/host_crash.h"
#include "host/host_report.h"
#include "platform/platform_console.h"
#include "runtime/cpu/tier2_capture.h"
#include "platform/platform_paths.h"
#include "platform/platform_file.h"

const char *g_program_path;

struct DesktopStartupState {
  // Full buffering with blocks of our own: the log file is then written in
  // 4 KB blocks; every breadcrumb flushes both streams.
  char stdout_buf[4096];
  char stderr_buf[4096];
  HostArgs args;  // lives as long as the run that points at it
};
static DesktopStartupState s_startup;

void host_keep_previous_report(void) {
  const char *report = "last_run_report.json";
  const char *copy = "last_run_report.prev.json";
  PlatformReadStatus status = platform_copy_regular_file(report, copy, kHostReportMaxBytes);
  const int error = errno;
  if (status == kPlatformReadOk || (status == kPlatformReadCannotOpen && error == ENOENT))
    return;
  host_report_breadcrumb("previous report not kept: %s: %s", status == kPlatformWriteFailed ? copy : report,
                         platform_read_status_text(status, error));
}

extern "C" int corvane_desktop_main(const GameHostDescriptor *desc, int argc, char **argv) {
  // [SECTION] Streams, descriptor and crash handling
  // main() settled the streams; a caller that did not gets the same rule.
  platform_settle_standard_streams(nullptr, false);
  if (!game_host_check(desc))
    return 2;
  game_host_adopt(desc);
  host_crash_install();
  setvbuf(stdout, s_startup.stdout_buf, _IOFBF, sizeof(s_startup.stdout_buf));
  setvbuf(stderr, s_startup.stderr_buf, _IOFBF, sizeof(s_startup.stderr_buf));
  host_report_init(desc->display_name, desc->version ? desc->version : "dev");

  // [SECTION] Arguments and working directory
  g_program_path = argc > 0 && argv ? argv[0] : nullptr;
  HostArgs &args = s_startup.args;
  if (!corvane_host_args_parse(&argc, &argv, &args))
    return 2;
  if (args.help) {
    corvane_host_args_usage(g_program_path, nullptr);
    return 0;
  }
  if (!corvane_host_args_reject_unknown(argc, argv, g_program_path, nullptr))
    return 2;

  HostStartup startup = {};
  startup.desc = desc;
  startup.args = &args;
  startup.argc = argc;
  startup.argv = argv;
  startup.program = g_program_path;
  ConfigTitleOptions title = {};
  title.default_config_ini = desc->default_config_ini;
  title.state_menu_defaults = desc->state_menu_defaults;
  title.in_game_launcher = desc->in_game_launcher;
  title.rewind_offered = desc->rewind_offered;
  title.after_config = desc->after_config;
  if (!args.config_path) {
    startup.anchored = corvane_anchor_to_exe_dir() == 1;
    if (!startup.anchored)
      SwitchDirectory();
    EnsureConfigIniNextToExe(g_program_path, &title);
    char cwd[4096];
    host_report_breadcrumb("config dir anchored: %s (exe-dir anchor: %s)",
                           platform_getcwd(cwd, sizeof(cwd)) ? cwd : "(unknown)",
                           startup.anchored ? "ok" : "declined");
    host_keep_previous_report();
  }

  // [SECTION] Configuration
  ConfigStartupPhase(&title, args.config_path);
  tier2_capture_configure(args.expose_coverage_mod ? 1 : g_config.expose_coverage_mod, g_config.coverage_capture,
                            args.coverage_capture);
  return corvane_desktop_run(&startup);
}
