// The host report: the program's flight recorder. Short timestamped notes
// (breadcrumbs) go to standard error and into a ring of the latest 160, the
// fatal message is kept, and the members of the post-mortem report that
// describe the build, the machine, SDL, the loaded modules and the notes are
// written from here.
#pragma once
#include <cstddef>
#include <cstdint>

struct ReportWriter;

constexpr uint32_t kHostReportRingSize = 160;
constexpr uint32_t kHostReportNoteSize = 192;  // 191 characters and the terminator
// The most a copy of a report takes: a report is some hundred kilobytes, so
// "last_run_report.json" past this is not one of ours (or a link to a device).
constexpr size_t kHostReportMaxBytes = 8u << 20;

extern "C" {

// Stores the non-null name and version (cut to 63 characters) and notes
// "host_report: <name> <version>".
void host_report_init(const char *game_name, const char *version);

// Records one note; may be called from any thread.
void host_report_breadcrumb(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Stores a non-empty folder (cut to 511 characters) for the dump and the
// preserved crash report; "." until set.
void host_report_set_output_directory(const char *dir);
const char *host_report_output_directory(void);

// Records "FATAL: <message>" and keeps the message (511 characters).
void host_report_fatal(const char *message);
int host_report_has_fatal(void);

// Copies a report (a regular file of at most kHostReportMaxBytes) to
// "crash_report_<UTC time>.json" in the output folder. Returns the copy's
// path (a static buffer) or null. Async-signal-safe.
const char *host_report_preserve_crash_copy(const char *path);

// The crash drill: call once per main-loop pass.
void host_report_crash_test_tick(void);

}  // extern "C"

// Writes the build, os, sdl, modules, breadcrumbs and (when recorded) fatal
// members of the post-mortem report. Safe inside a crash handler: no
// allocation, and the ring's lock is only tried.
void host_report_dump_json(ReportWriter *w);

// Records an already formatted note (async-signal-safe when a crash is being
// handled: the ring's lock is only tried and the line goes out by write(2)).
void host_report_note_text(const char *text);
// Gathers the machine facts the report shows (once; before any crash).
void host_report_gather_machine_facts(void);
// "<output folder>/<prefix><UTC time><suffix>" into `out`; false when it does
// not fit.
bool host_report_output_path(const char *prefix, const char *suffix, char *out, size_t size);

// One stored note, for tests and the report.
struct HostReportNote {
  uint32_t t_ms;
  char text[kHostReportNoteSize];
};
// Number of notes written so far (the ring's write index).
uint32_t host_report_write_index(void);
// Copies up to `max` of the newest notes, oldest first; returns the count.
uint32_t host_report_copy_notes(HostReportNote *out, uint32_t max);
// Forgets every note and the fatal message (tests only: the process keeps
// them for its whole life otherwise).
void host_report_reset_for_tests(void);
