// Crash handlers and the post-mortem report. Every run leaves
// "last_run_report.json" in the working directory: at a normal exit, after a
// fatal error and on a crash; a crash or a fatal error also leaves a dump
// file and a time-stamped copy of the report.
#pragma once
#include <cstdio>

#include "platform/platform_crash.h"

struct ReportWriter;

extern "C" {

// Installs the abort and fault handlers and the exit-time report (start-up
// does this before it parses the command line). Safe to call twice.
void host_crash_install(void);

// The abort signal's handler: message, guest state, report, then exit with
// 128 plus the signal number without running exit handlers.
void crash_handler(const PlatformCrashInfo *info);
// The fault signals' handler: message with the access kind and address,
// guest state, dump file, report; the process then dies by the signal.
void seh_handler(const PlatformCrashInfo *info);
// The exit handler.
void post_mortem_atexit(void);

// Writes "last_run_report.json". Reason "atexit", "seh", "signal" (null reads
// as "unknown"); `crash` is the fault being handled or null.
void recomp_post_mortem_dump(const char *reason, const PlatformCrashInfo *crash);

typedef void (*PostMortemGameSection)(FILE *f);
void recomp_post_mortem_set_game_section(PostMortemGameSection fn);

}  // extern "C"

// True while a crash handler runs (locks are then only tried).
bool host_crash_in_progress(void);

// Writes the dump file "crash_minidump_<UTC time>.dmp" into the report's
// output folder; returns its path (static buffer) or null.
const char *host_report_write_minidump(const PlatformCrashInfo *crash);

// Writes the "threads" member (and "threads_error" when the thread list
// cannot be read): the last member of the report.
void dump_all_threads_json(ReportWriter *w, const PlatformCrashInfo *crash);

// How long the crash path waits for the other threads' stacks.
constexpr double kThreadStackTimeLimit = 0.5;
