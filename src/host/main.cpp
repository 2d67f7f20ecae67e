// Program entry: settle where the standard streams go before anything
// prints, drop "--console", and hand the rest to the desktop host.
#include <cctype>
#include <cstring>

#include "host/desktop_startup.h"
#include "host/game_host_state.h"
#include "host/codegen/codegen_host.h"
#include "host/host_api.h"
#include "host/host_launcher.h"
#include "launcher/launcher_imgui/launcher_backend.h"
#include "launcher/launcher_window.h"
#include "platform/platform_console.h"
#include "runtime/rtl/run_frame.h"

namespace {
#if !(defined(CORVANE_PLAYABLE) && CORVANE_PLAYABLE)
void SetupWireSeed(RecompLauncherCSeed *seed) { corvane_codegen_host_autowire(seed, seed ? seed->title : nullptr); }
void SetupRelaunch(const char *rom_path) {
  char target[512];
  if (!recomp_launcher_relaunch_exe(target, (int)sizeof(target)))
    target[0] = '\0';
  corvane_codegen_host_relaunch_or_exit(target, rom_path);
}
#endif
}  // namespace

int main(int argc, char **argv) {
  // The deferred rebuild runs as this program's helper mode, before anything
  // of the desktop host starts.
  if (codegen_is_rebuild_helper_invocation(argc, argv))
    return codegen_rebuild_helper_main(argc, argv);
  host_install_program_services();
  // The launcher sits above the host: the program hands it down. The build
  // host belongs to the setup edition only: in the playable edition it would
  // open the setup wizard at every start of the rebuilt game.
#if defined(CORVANE_PLAYABLE) && CORVANE_PLAYABLE
  static const HostLauncherServices kLauncher = {recomp_launcher_run_window, recomp_launcher_set_preserve_sdl,
                                                 recomp_launcher_relaunch_exe, nullptr, nullptr};
#else
  static const HostLauncherServices kLauncher = {recomp_launcher_run_window, recomp_launcher_set_preserve_sdl,
                                                 recomp_launcher_relaunch_exe, SetupRelaunch, SetupWireSeed};
#endif
  host_install_launcher_services(&kLauncher);
  launcher_backend_install();
#if defined(CORVANE_PLAYABLE) && CORVANE_PLAYABLE
  snes_edition_set_playable(true);
#endif
  bool want_console = false;
  for (int i = 1; i < argc; i++)
    if (argv[i] && !strcmp(argv[i], "--console"))
      want_console = true;

  // The log beside the executable is named after the title, letters and
  // digits only.
  char log_name[80];
  size_t n = 0;
  for (const char *p = kGameHost.display_name ? kGameHost.display_name : "Corvane"; *p && n < 64; p++)
    if (isalnum((unsigned char)*p))
      log_name[n++] = *p;
  memcpy(log_name + n, ".log", 5);
  platform_settle_standard_streams(log_name, want_console);

  int kept = 1;
  for (int i = 1; i < argc; i++)
    if (!argv[i] || strcmp(argv[i], "--console") != 0)
      argv[kept++] = argv[i];
  if (argc > 0) {
    argv[kept] = nullptr;
    argc = kept;
  }
  return corvane_desktop_main(&kGameHost, argc, argv);
}
