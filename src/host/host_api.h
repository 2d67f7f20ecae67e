// The small host services that the runtime and the title call: the fatal
// stop, the monotonic clock, folders, the executable's own paths, the
// environment switches and the host requests that the main loop acts on.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// Fatal stop: records the message in the host report, shows an error box when
// a display is there, prints "Error: <message>" and exits with code 1.
[[noreturn]] void Die(const char *message);

// Seconds from an arbitrary fixed point of the monotonic clock.
double MonotonicSeconds(void);

// Creates one folder (mode 0777 before the umask); the C library's result.
int MkDir(const char *path);

// Prints the main CPU's registers in one line on standard error.
void dump_cpu_state(void);

// Absolute form of `path` (made lexically, the file need not exist) copied
// into `dst`. 1 on success; 0 for null or empty input, a null or empty
// destination, or a result that does not fit, the destination then untouched.
int corvane_abspath(const char *path, char *dst, size_t dst_size);

// This executable's full path; the buffer is emptied first. 1 when it fit.
int corvane_exe_path(char *buf, size_t size);

// The executable's file name without its folder. 1 when it fit.
int corvane_exe_basename(char *buf, size_t size);

// The executable's folder with its trailing separator, followed by `name`.
// 1 when it fit; 0 when the executable's path cannot be read, has no folder
// part or is a relative dot folder, or when the result does not fit.
int corvane_exe_dir_path(const char *name, char *buf, size_t size);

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

// Request flags as the main loop reads them; taking one clears it.
bool host_take_clock_reset_request(void);
bool host_take_open_launcher_request(void);
// The pending renderer restart ("" when none).
const char *host_pending_renderer_restart(void);
