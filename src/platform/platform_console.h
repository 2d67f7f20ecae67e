// Where the process's standard streams go. A program started without a
// standard-error descriptor (fd 2 closed, as a desktop launcher may start
// it) writes its output to a log file beside the executable instead.
#pragma once
#include <cstddef>

// True when the descriptor is open.
bool platform_fd_is_open(int fd);
// True when the descriptor is a terminal.
bool platform_fd_is_terminal(int fd);

// Points standard output and standard error at `log_name` beside the
// executable: truncated first, then both streams appending unbuffered so
// lines keep their order. Standard input, when closed, reads /dev/null.
// Silent on every failure (the streams stay as they were); returns whether
// the log file is in use.
bool platform_redirect_output_to_exe_log(const char *log_name);

// Reopens standard input, output and error on the controlling terminal;
// false (nothing changed) when the process has none.
bool platform_reopen_on_terminal(void);

enum PlatformStreamsResult { kStreamsUntouched, kStreamsOnTerminal, kStreamsOnLog, kStreamsLost };

// Settles the streams at start-up: nothing changes while fd 2 is open.
// Otherwise, when a console was asked for, the controlling terminal is used
// if there is one; else the output goes to the log file beside the
// executable, truncated at each start.
PlatformStreamsResult platform_settle_standard_streams(const char *log_name, bool want_console);
