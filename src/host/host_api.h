// The small host services that the runtime and the title call: the fatal
// stop, the monotonic clock, folders, the executable's own paths, the
// environment switches and the host requests that the main loop acts on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/corvane_paths.h"
#include "runtime/snes/rtl_services.h"

extern "C" {

// Seconds from an arbitrary fixed point of the monotonic clock.
double MonotonicSeconds(void);

// Creates one folder (mode 0777 before the umask); the C library's result.
int MkDir(const char *path);

// Prints the main CPU's registers in one line on standard error.
void dump_cpu_state(void);

// Environment switch lookup: "CORVANE_<name>" first, then "<prefix>_<name>"
// with the title's environment prefix. Empty values count as unset.
const char *HostGetenv(const char *name);

// Current frame size (256 x 224 until the host knows better).
int corvane_desktop_frame_width(void);
int corvane_desktop_frame_height(void);

// Requests the main loop acts on at its next pass.
void corvane_desktop_request_clock_reset(void);
void corvane_desktop_request_renderer_restart(const char *renderer_id);
void corvane_desktop_open_launcher(void);

// The configured renderer identifier.
const char *corvane_desktop_renderer_id(void);
// Sets the widescreen setting and rewrites the active configuration file.
void corvane_desktop_set_widescreen(int on);
int corvane_desktop_background_input(void);
// Stores a changed value and rewrites the active configuration file.
void corvane_desktop_set_background_input(int on);

}  // extern "C"

// Installs the desktop host's services into the runtime: `Die` then records
// "FATAL: <message>" in the host report, shows an error box when a display is
// there, prints "Error: <message>" and exits with code 1; notes go to the
// host report's ring.
void host_install_runtime_services(void);
// Everything the desktop program installs at start-up: the host's services,
// the title's hooks and the mod content services.
void host_install_program_services(void);

// Request flags as the main loop reads them; taking one clears it.
bool host_take_clock_reset_request(void);
bool host_take_open_launcher_request(void);
// Whether the in-game launcher was asked for, without taking the request.
bool host_open_launcher_requested(void);
// The pending renderer restart ("" when none).
const char *host_pending_renderer_restart(void);
