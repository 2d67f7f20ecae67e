// [SECTION] Guest state the report reads
// [SECTION] State and installation
// [SECTION] Handlers
// [SECTION] Dump file
// [SECTION] Report
// [SECTION] Threads
#include "host/host_crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "host/host_api.h"
#include "host/host_report.h"
#include "host/report_writer.h"
#include "platform/platform_time.h"
#include "runtime/cpu/cpu_dispatch.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/snes/traces.h"

// [SECTION] Guest state the report reads

static const char *last_recomp_func(void) {
  // May be null; every caller here substitutes its own placeholder text.
  return g_last_recomp_func;
}

// The main CPU's register line, shared by dump_cpu_state and the handlers.
static size_t format_cpu_line(char *out, size_t size) {
  const CpuState &c = g_cpu;
  // Returns the formatted length, which write_recomp_stack passes straight to safe_write_all.
  return safe_format(out, size,
                     "  CpuState: A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X PB=%02X P=%02X m=%u x=%u e=%u\n",
                     (unsigned)c.A, (unsigned)c.X, (unsigned)c.Y, (unsigned)c.S, (unsigned)c.D, (unsigned)c.DB,
                     (unsigned)c.PB, (unsigned)c.P, (unsigned)c.m_flag, (unsigned)c.x_flag, (unsigned)c.emulation);
}

extern "C" void dump_cpu_state(void) {
  char line[160];
  format_cpu_line(line, sizeof(line));
  // While a crash is being handled, the line goes to descriptor 2 with a raw write instead of
  // through stdio.
  if (host_crash_in_progress()) {
    safe_write_str(2, line);
    return;
  }
  fputs(line, stderr);
}

static int recomp_stack_top(void) {
  return (int)g_recomp_stack_top;
}

// The recomp call stack on standard error, innermost first, by write(2).
static void write_recomp_stack(void) {
  int top = recomp_stack_top();
  char line[320];
  safe_write_all(2, line, safe_format(line, sizeof(line), "Recomp call stack (%d deep):\n", top));
  // Only the first 64 entries are listed: a depth of 100 prints indexes 63 down to 0, while the
  // header still says 100 deep.
  int n = top > 64 ? 64 : top;
  for (int i = n - 1; i >= 0; i--) {
    const char *name = g_recomp_stack[i] ? g_recomp_stack[i] : "?";
    safe_write_all(2, line, safe_format(line, sizeof(line), "  [%d] %s\n", i, name));
  }
}

// [SECTION] State and installation

namespace {

// in_crash is set by either handler and selects the crash paths elsewhere; installed makes
// installation happen only once; dump_mutex keeps two reports from being written at the same time.
struct CrashReportState {
  std::atomic<bool> in_crash{false};
  std::atomic<bool> installed{false};
  pthread_mutex_t dump_mutex = PTHREAD_MUTEX_INITIALIZER;
  PostMortemGameSection game_section{};
  // The report's output buffer and the memory stream that catches what the
  // runtime's dumpers print while a crash is handled.
  char report_buf[1 << 16]{};
  char dumper_buf[1 << 18]{};
  FILE *dumper_stream{};
  // Static storage, so the path that host_report_write_minidump returns stays valid after that
  // call returns.
  char minidump_path[768]{};
};
// Initialised at compile time, so a crash before dynamic initialisation still finds the flags
// false and the mutex usable.
constinit CrashReportState s_crash;

}  // namespace

bool host_crash_in_progress(void) {
  return s_crash.in_crash.load();
}

extern "C" void recomp_post_mortem_set_game_section(PostMortemGameSection fn) {
  // Called only by write_runtime_dumpers, and never while a crash is being handled.
  s_crash.game_section = fn;
}

extern "C" void post_mortem_atexit(void) {
  // Has no crash info, so the full report is written without a minidump and without the fault
  // member.
  recomp_post_mortem_dump("atexit", nullptr);
}

extern "C" void host_crash_install(void) {
  // exchange returns the previous value, so every call after the first returns here.
  if (s_crash.installed.exchange(true))
    return;
  host_report_gather_machine_facts();
  // Created now because a crash handler may not allocate. Unbuffered, so
  // every write lands in the buffer at once.
  s_crash.dumper_stream = fmemopen(s_crash.dumper_buf, sizeof(s_crash.dumper_buf), "w");
  // When fmemopen fails, run_file_dumper writes each dumper's fallback text during a crash.
  if (s_crash.dumper_stream)
    setvbuf(s_crash.dumper_stream, nullptr, _IONBF, 0);
  platform_crash_install(seh_handler, crash_handler);
  atexit(post_mortem_atexit);
}

// [SECTION] Handlers

extern "C" void seh_handler(const PlatformCrashInfo *info) {
  // Set before anything else, so dump_cpu_state and the report below take their crash-time paths.
  s_crash.in_crash = true;
  const char *func = last_recomp_func();
  char line[512];
  if (platform_crash_depth() > 1) {
    // The handler itself crashed: a short report is all that is safe now.
    safe_write_str(2, "\n*** crash while writing the crash report; writing a short report ***\n");
    // The report also sees a depth above 1 and writes only the short form.
    recomp_post_mortem_dump("seh", info);
    return;
  }
  safe_write_all(2, line,
                 safe_format(line, sizeof(line), "\n*** SEH CRASH code=0x%08lX at %p, last recomp func: %s ***\n",
                             (unsigned long)info->signo, (void *)info->pc, func ? func : "(unknown)"));
  if (info->has_address) {
    safe_write_all(2, line,
                   safe_format(line, sizeof(line), "    access violation: %s at 0x%p\n",
                               platform_access_name(info->access), (void *)info->fault_addr));
  }
  format_cpu_line(line, sizeof(line));
  safe_write_str(2, line);
  write_recomp_stack();
  // Unlike crash_handler, this handler returns after the report instead of exiting.
  recomp_post_mortem_dump("seh", info);
}

extern "C" void crash_handler(const PlatformCrashInfo *info) {
  s_crash.in_crash = true;
  const char *func = last_recomp_func();
  char line[512];
  safe_write_all(2, line,
                 safe_format(line, sizeof(line), "\n*** CRASH (signal %d) in recomp func: %s ***\n", info->signo,
                             func ? func : "(unknown)"));
  dump_cpu_state();
  write_recomp_stack();
  recomp_post_mortem_dump("signal", info);
  // The exit status is 128 plus the signal, for example 139 for signal 11; _exit skips the atexit
  // hook, so the report just written is not rewritten with reason "atexit".
  _exit(128 + info->signo);
}

// [SECTION] Dump file

const char *host_report_write_minidump(const PlatformCrashInfo *crash) {
  // Returns null when there is no crash info, no output path or no dump; recomp_post_mortem_dump
  // ignores the result either way.
  char *path = s_crash.minidump_path;
  if (!crash || !host_report_output_path("crash_minidump_", ".dmp", path, sizeof(s_crash.minidump_path)))
    return nullptr;
  if (!platform_write_crash_dump(s_crash.minidump_path, crash))
    return nullptr;
  char note[kHostReportNoteSize];
  safe_format(note, sizeof(note), "minidump written: %s", s_crash.minidump_path);
  host_report_note_text(note);
  return s_crash.minidump_path;
}

// [SECTION] Report

namespace {

bool dump_lock(void) {
  // Outside a crash the lock blocks until it is free.
  if (!s_crash.in_crash.load()) {
    pthread_mutex_lock(&s_crash.dump_mutex);
    return true;
  }
  // A crash while the exit report is being written: wait a little for it,
  // never forever (the holder may be the crashed thread itself).
  for (int i = 0; i < 200; i++) {
    if (pthread_mutex_trylock(&s_crash.dump_mutex) == 0)
      return true;
    platform_sleep_seconds(0.005);
  }
  // On false the report is still written, but without the lock, and the caller skips the unlock.
  return false;
}

// Runs one of the runtime's dumpers, which print to a FILE, into the report.
void run_file_dumper(ReportWriter *w, void (*fn)(FILE *), const char *fallback) {
  if (!fn) {
    rw_put(w, fallback);
    return;
  }
  // The writer's buffered text must reach the file before the dumper writes to it directly, or the
  // two would come out of order.
  rw_flush(w);
  if (!s_crash.in_crash.load()) {
    // A duplicate descriptor is used so that fclose closes only the copy and leaves the report's
    // descriptor open.
    int fd = dup(w->fd);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!f) {
      if (fd >= 0)
        close(fd);
      rw_put(w, fallback);
      return;
    }
    fn(f);
    fclose(f);
    return;
  }
  if (!s_crash.dumper_stream) {
    rw_put(w, fallback);
    return;
  }
  // Rewinding restarts the stream at the start of the shared buffer for each dumper.
  rewind(s_crash.dumper_stream);
  fn(s_crash.dumper_stream);
  fflush(s_crash.dumper_stream);
  long n = ftell(s_crash.dumper_stream);
  // Output that fills the buffer may have been cut off mid-member, so it is replaced by the
  // fallback text.
  if (n <= 0 || (size_t)n >= sizeof(s_crash.dumper_buf) - 1) {
    rw_put(w, fallback);  // nothing written, or cut short: keep the JSON whole
    return;
  }
  rw_putn(w, s_crash.dumper_buf, (size_t)n);
}

void write_u8_array(ReportWriter *w, const uint8_t *p, int n) {
  rw_char(w, '[');
  for (int i = 0; i < n; i++) {
    if (i)
      rw_char(w, ',');
    // With a null source the array still holds n entries, all 0.
    rw_u64(w, p ? p[i] : 0);
  }
  rw_char(w, ']');
}

struct WramWindow {
  const char *name;
  uint32_t offset;  // from $7E0000
  int bytes;
};
// Offsets are relative to $7E0000, so 0x18000 reads at $7F8000.
const WramWindow kWramWindows[] = {
    {"GameMode_0100", 0x0100, 16},   {"DP_0080", 0x0080, 32},
    {"DP_low_0000", 0x0000, 32},     {"sprite_type_009E", 0x009E, 12},
    {"sprite_status_14C8", 0x14C8, 12}, {"player_state_1925", 0x1925, 32},
    {"init_sig_7F8000", 0x18000, 4},
};

// `with_guest`: also the last compiled function's name, which a short report
// leaves out (the runtime's state may be what crashed the handler).
void write_seh_member(ReportWriter *w, const PlatformCrashInfo *crash, bool with_guest) {
  // A null crash, or one that is not a fault (such as the atexit call), writes "seh": null.
  if (!crash || !crash->is_fault) {
    rw_put(w, "  \"seh\": null,\n");
    return;
  }
  const char *func = with_guest ? last_recomp_func() : "(not read)";
  rw_put(w, "  \"seh\": {\"code\": ");
  rw_u64(w, (uint64_t)crash->signo);
  rw_put(w, ", \"address\": ");
  rw_u64(w, crash->pc);
  rw_put(w, ", \"last_recomp_func\": \"");
  // Escaped like every other text, so no name can break the document.
  rw_json_escaped(w, func ? func : "(none)", 256);
  rw_char(w, '"');
  if (crash->has_address) {
    rw_put(w, ", \"access\": \"");
    rw_put(w, platform_access_name(crash->access));
    rw_put(w, "\", \"fault_addr\": ");
    rw_u64(w, crash->fault_addr);
  }
  rw_put(w, "},\n");
}

void write_guest_members(ReportWriter *w) {
  int32_t frame = (int32_t)snes_frame_counter;
  uint64_t cycles = g_main_cpu_cycles_estimate;
  rw_put(w, "  \"status\": {\"frame\": ");
  rw_i64(w, frame);
  rw_put(w, ", \"main_cycles\": ");
  rw_u64(w, cycles);
  // These two indexes are always written as 0.
  rw_put(w, ", \"trace_write_idx\": 0, \"dbpb_write_idx\": 0},\n");

  const CpuState &c = g_cpu;
  rw_put(w, "  \"cpu\": {\"A\": ");
  rw_u64(w, c.A);
  rw_put(w, ", \"X\": ");
  rw_u64(w, c.X);
  rw_put(w, ", \"Y\": ");
  rw_u64(w, c.Y);
  rw_put(w, ", \"S\": ");
  rw_u64(w, c.S);
  rw_put(w, ", \"D\": ");
  rw_u64(w, c.D);
  rw_put(w, ",\n    \"DB\": ");
  rw_u64(w, c.DB);
  rw_put(w, ", \"PB\": ");
  rw_u64(w, c.PB);
  rw_put(w, ", \"P\": ");
  rw_u64(w, c.P);
  rw_put(w, ",\n    \"m_flag\": ");
  rw_u64(w, c.m_flag);
  rw_put(w, ", \"x_flag\": ");
  rw_u64(w, c.x_flag);
  rw_put(w, ", \"emulation\": ");
  rw_u64(w, c.emulation);
  rw_put(w, "},\n");

  const uint8_t *ram = g_ram;
  rw_put(w, "  \"wram\": {");
  bool first = true;
  for (const WramWindow &win : kWramWindows) {
    rw_put(w, first ? "\n    \"" : ",\n    \"");
    first = false;
    rw_put(w, win.name);
    rw_put(w, "\": ");
    // When g_ram is null, each window is written as zeros of its own length.
    write_u8_array(w, ram ? ram + win.offset : nullptr, win.bytes);
  }
  rw_put(w, "\n  },\n");

  int top = recomp_stack_top();
  const char *func = last_recomp_func();
  rw_put(w, "  \"recomp_stack\": {\"top\": ");
  rw_i64(w, top);
  rw_put(w, ", \"last_func\": \"");
  rw_json_escaped(w, func ? func : "(none)", 256);
  rw_put(w, "\", \"frames\": [");
  // At most 64 frames, innermost first: a top of 100 starts at 63, and a top of 0 gives -1, which
  // leaves the array empty.
  int start = top - 1 > 63 ? 63 : top - 1;
  for (int i = start; i >= 0; i--) {
    if (i != start)
      rw_put(w, ", ");
    rw_char(w, '"');
    rw_json_escaped(w, g_recomp_stack[i] ? g_recomp_stack[i] : "?", 256);
    rw_char(w, '"');
  }
  rw_put(w, "]},\n");
}

void write_runtime_dumpers(ReportWriter *w) {
  // The game's section is written only outside a crash, through a duplicated descriptor like
  // run_file_dumper uses.
  if (s_crash.game_section && !s_crash.in_crash.load()) {
    rw_flush(w);
    int fd = dup(w->fd);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (f) {
      s_crash.game_section(f);
      fclose(f);
    } else if (fd >= 0) {
      close(fd);
    }
  }
  run_file_dumper(w, RecompStackBalDumpJson,
                  "  \"stack_balance\": [],\n  \"stack_balance_disabled\": true,\n");
  run_file_dumper(w, CpuUnresolvedAbandonDumpJson,
                  "  \"unresolved_abandons\": {\"total_hits\": 0, \"distinct_sites\": 0, \"overflowed_hits\": 0, "
                  "\"sites\": []},\n");
  run_file_dumper(w, CpuDispatchLogDumpJson,
                  "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
  run_file_dumper(w, ppudma_dump_json,
                  "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n  \"wram_probes\": {\"disabled\":true},\n"
                  "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n");
  run_file_dumper(w, Tier2CoverageDumpJson,
                  "  \"tier2_coverage\": {\"total_tier_hits\": 0, \"distinct_sites\": 0, \"overflowed_tuples\": 0, "
                  "\"journal_write_failures\": 0, \"discoveries\": []},\n");
  // These four members are always written as disabled.
  rw_put(w, "  \"trace_recent\": {\"disabled\": true},\n");
  rw_put(w, "  \"dbpb_recent\": {\"disabled\": true},\n");
  rw_put(w, "  \"scoped_tripwire\": {\"disabled\": true},\n");
  rw_put(w, "  \"px_tripwire\": {\"disabled\": true},\n");
}

// Only the reason, the time and the fault: what is left to write when the
// crash handler itself crashed.
void write_short_report(ReportWriter *w, const char *reason, const PlatformCrashInfo *crash) {
  char stamp[32];
  rw_put(w, "{\n  \"reason\": \"");
  rw_json_escaped(w, reason, 128);
  rw_put(w, "\",\n  \"timestamp\": \"");
  // "?" stands in when no time stamp could be made.
  rw_put(w, platform_utc_stamp_iso(stamp, sizeof(stamp)) ? stamp : "?");
  rw_put(w, "\",\n  \"short_report\": true,\n");
  // The last function name is not read here, since the runtime may be what crashed the handler.
  write_seh_member(w, crash, false);
  rw_put(w, "  \"threads\": []\n}\n");
}

}  // namespace

extern "C" void recomp_post_mortem_dump(const char *reason, const PlatformCrashInfo *crash) {
  if (!reason)
    reason = "unknown";
  bool locked = dump_lock();
  // Only the two handler reasons count as crashes; every other reason writes a full report without
  // a minidump.
  bool crashed = !strcmp(reason, "seh") || !strcmp(reason, "signal");
  // A nested crash, where the handler itself faulted, writes only the short form and skips the
  // minidump.
  bool short_report = crashed && platform_crash_depth() > 1;
  if (crashed && !short_report)
    host_report_write_minidump(crash);

  const char *name = "last_run_report.json";
  // Non-blocking: a FIFO left in the report's place has no reader and is
  // refused at once instead of holding the exit for ever.
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // The description without the locale machinery strerror may need.
    const char *why = strerrordesc_np(errno);
    char line[512];
    safe_write_all(2, line,
                   safe_format(line, sizeof(line), "[post_mortem] cannot write %s: %s\n", name,
                               why ? why : "unknown error"));
    // The lock is released on this early return too, but only if it was taken.
    if (locked)
      pthread_mutex_unlock(&s_crash.dump_mutex);
    return;
  }
  // Text collects in the static report_buf and reaches the descriptor when the buffer is flushed.
  ReportWriter w = report_writer_make(fd, s_crash.report_buf, sizeof(s_crash.report_buf));
  if (short_report) {
    write_short_report(&w, reason, crash);
  } else {
    char stamp[32];
    rw_put(&w, "{\n  \"reason\": \"");
    rw_json_escaped(&w, reason, 128);
    rw_put(&w, "\",\n  \"timestamp\": \"");
    rw_put(&w, platform_utc_stamp_iso(stamp, sizeof(stamp)) ? stamp : "?");
    rw_put(&w, "\",\n");
    host_report_dump_json(&w);
    write_seh_member(&w, crash, true);
    write_guest_members(&w);
    write_runtime_dumpers(&w);
    dump_all_threads_json(&w, crash);
    rw_put(&w, "}\n");
  }
  // The final flush must come before close, or buffered text would be lost.
  rw_flush(&w);
  close(fd);

  // The coverage manifest is written only after a full report outside a crash.
  if (!short_report && !s_crash.in_crash.load()) {
    const GameInfo *gi = g_rtl_game_info;
    Tier2CoverageWriteDefaultManifest(gi && gi->id ? gi->id : "unknown");
  }
  // A crash, or a fatal entry in the host report, keeps a separate copy of the report file, since
  // the next run's report replaces this one.
  if (crashed || host_report_has_fatal()) {
    const char *copy = host_report_preserve_crash_copy(name);
    if (copy) {
      char line[900];
      safe_write_all(2, line, safe_format(line, sizeof(line), "[post_mortem] crash report preserved: %s\n", copy));
    }
  }
  if (locked)
    pthread_mutex_unlock(&s_crash.dump_mutex);
}

// [SECTION] Threads

void dump_all_threads_json(ReportWriter *w, const PlatformCrashInfo *crash) {
  const PlatformThreadStack *threads = nullptr;
  bool failed = false;
  // When the snapshot fails, no threads are listed and a threads_error member is added after the
  // array.
  int count = platform_capture_threads(crash, kThreadStackTimeLimit, &threads, &failed);
  if (failed)
    count = 0;
  rw_put(w, "  \"threads\": [");
  for (int t = 0; t < count; t++) {
    const PlatformThreadStack &th = threads[t];
    // Every entry after the first starts with a comma.
    rw_put(w, t ? ",\n    {\"tid\":" : "\n    {\"tid\":");
    rw_u64(w, (uint64_t)th.tid);
    rw_put(w, ",\"name\":\"");
    rw_json_escaped(w, th.name, 256);
    rw_put(w, "\",\"rip\":");
    rw_u64(w, th.pc);
    rw_put(w, ",\"rsp\":");
    rw_u64(w, th.sp);
    rw_put(w, ",\"rbp\":");
    rw_u64(w, th.fp);
    rw_put(w, ",\"frames\":[");
    for (int i = 0; i < th.frame_count; i++) {
      const char *sym, *file;
      platform_symbolize(th.frames[i], &sym, &file);
      if (i)
        rw_char(w, ',');
      rw_put(w, "{\"i\":");
      rw_u64(w, (uint64_t)i);
      rw_put(w, ",\"pc\":");
      rw_u64(w, th.frames[i]);
      rw_put(w, ",\"name\":\"");
      rw_json_escaped(w, sym, 256);
      rw_put(w, "\",\"file\":\"");
      rw_json_escaped(w, file, 512);
      // The line number is always written as 0.
      rw_put(w, "\",\"line\":0}");
    }
    rw_put(w, "]}");
  }
  // With no threads the array closes on the same line as "[".
  rw_put(w, count ? "\n  ]" : "]");
  if (failed)
    rw_put(w, ",\n  \"threads_error\": \"snapshot_failed\"");
  rw_put(w, "\n");
}
