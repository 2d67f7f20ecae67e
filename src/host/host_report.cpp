// [SECTION] State
// [SECTION] Notes
// [SECTION] Fatal message and output folder
// [SECTION] Report members (build, os, sdl, modules, breadcrumbs, fatal)
// [SECTION] Crash copy and drill
#include "host/host_report.h"

#include <SDL3/SDL.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "host/host_api.h"
#include "host/host_crash.h"
#include "host/report_writer.h"
#include "platform/platform_file.h"
#include "platform/platform_time.h"
#include "platform/switches.h"

// [SECTION] State

namespace {

// Facts that would need allocation or locks to find out are gathered once,
// before any crash can need them.
struct MachineFacts {
  bool ready = false;
  unsigned long ver[3] = {0, 0, 0};
  unsigned arch = 0;
  unsigned long cpus = 0;
  char cpu_brand[49] = "";
  uint64_t exe_mtime = 0;
};
struct HostReportState {
  char game_name[64] = "unknown";
  char build_version[64] = "dev";
  char output_directory[512] = ".";
  HostReportNote ring[kHostReportRingSize];
  uint32_t write_idx = 0;
  bool have_time_base = false;
  uint64_t time_base_ns = 0;
  char fatal_msg[512] = "";
  bool has_fatal = false;
  // A statically initialised mutex needs no once-flag: it exists before any
  // constructor runs, so notes from static initialisers are safe too.
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  MachineFacts facts;
  // The crash drill (CORVANE_CRASH_TEST).
  int crash_test_state = -1;  // -1 not read yet, 0 off, 1 armed
  char crash_test_mode[64] = "";
  unsigned crash_test_calls = 0;
  // Scratch buffers of the paths that may run inside a crash, where the
  // stack is small and nothing may be allocated.
  char modules_maps[1 << 16];
  char modules_carry[4096];
  char preserve_dest[768];
};

HostReportState s_hr;

void copy_cut(char *dst, size_t cap, const char *src) {
  size_t n = strlen(src);
  if (n >= cap)
    n = cap - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

// Inside a crash handler the lock may be held by the very thread that
// crashed; never wait for it there.
bool hr_lock(void) {
  if (host_crash_in_progress())
    return pthread_mutex_trylock(&s_hr.mutex) == 0;
  pthread_mutex_lock(&s_hr.mutex);
  return true;
}

}  // namespace

// [SECTION] Notes

static void hr_store_note(const char *text, uint32_t *out_ms) {
  bool locked = hr_lock();
  uint64_t now = platform_monotonic_ns();
  if (!s_hr.have_time_base) {
    s_hr.have_time_base = true;
    s_hr.time_base_ns = now;
  }
  uint32_t ms = (uint32_t)((now - s_hr.time_base_ns) / 1000000u);
  // Without the lock (a crash handler) the note is only printed: writing the
  // ring could tear an entry another thread is writing.
  if (locked) {
    HostReportNote &slot = s_hr.ring[s_hr.write_idx % kHostReportRingSize];
    slot.t_ms = ms;
    copy_cut(slot.text, sizeof(slot.text), text);
    s_hr.write_idx++;
    pthread_mutex_unlock(&s_hr.mutex);
  }
  *out_ms = ms;
}

void host_report_note_text(const char *text) {
  uint32_t ms;
  char note[kHostReportNoteSize];
  copy_cut(note, sizeof(note), text ? text : "");
  hr_store_note(note, &ms);
  char line[kHostReportNoteSize + 40];
  size_t n = safe_format(line, sizeof(line), "[host +%u.%03us] %s\n", ms / 1000, ms % 1000, note);
  if (host_crash_in_progress()) {
    safe_write_all(2, line, n);
    return;
  }
  fflush(stdout);
  fputs(line, stderr);
  fflush(stdout);
  fflush(stderr);
}

extern "C" void host_report_breadcrumb(const char *fmt, ...) {
  char note[kHostReportNoteSize];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(note, sizeof(note), fmt ? fmt : "", ap);
  va_end(ap);
  host_report_note_text(note);
}

uint32_t host_report_write_index(void) {
  pthread_mutex_lock(&s_hr.mutex);
  uint32_t idx = s_hr.write_idx;
  pthread_mutex_unlock(&s_hr.mutex);
  return idx;
}

uint32_t host_report_copy_notes(HostReportNote *out, uint32_t max) {
  pthread_mutex_lock(&s_hr.mutex);
  uint32_t idx = s_hr.write_idx;
  uint32_t count = idx < kHostReportRingSize ? idx : kHostReportRingSize;
  if (count > max)
    count = max;
  for (uint32_t i = 0; i < count; i++)
    out[i] = s_hr.ring[(idx - count + i) % kHostReportRingSize];
  pthread_mutex_unlock(&s_hr.mutex);
  return count;
}

void host_report_reset_for_tests(void) {
  pthread_mutex_lock(&s_hr.mutex);
  s_hr.write_idx = 0;
  s_hr.have_time_base = false;
  s_hr.has_fatal = false;
  s_hr.fatal_msg[0] = 0;
  pthread_mutex_unlock(&s_hr.mutex);
}

// [SECTION] Fatal message and output folder

extern "C" void host_report_init(const char *game_name, const char *version) {
  pthread_mutex_lock(&s_hr.mutex);
  if (game_name)
    copy_cut(s_hr.game_name, sizeof(s_hr.game_name), game_name);
  if (version)
    copy_cut(s_hr.build_version, sizeof(s_hr.build_version), version);
  char name[64], ver[64];
  memcpy(name, s_hr.game_name, sizeof(name));
  memcpy(ver, s_hr.build_version, sizeof(ver));
  pthread_mutex_unlock(&s_hr.mutex);
  host_report_breadcrumb("host_report: %s %s", name, ver);
}

extern "C" void host_report_set_output_directory(const char *dir) {
  if (!dir || !*dir)
    return;
  pthread_mutex_lock(&s_hr.mutex);
  copy_cut(s_hr.output_directory, sizeof(s_hr.output_directory), dir);
  pthread_mutex_unlock(&s_hr.mutex);
}

extern "C" const char *host_report_output_directory(void) {
  return s_hr.output_directory;
}

extern "C" void host_report_fatal(const char *message) {
  if (!message)
    message = "(null)";
  bool locked = hr_lock();
  copy_cut(s_hr.fatal_msg, sizeof(s_hr.fatal_msg), message);
  s_hr.has_fatal = true;
  if (locked)
    pthread_mutex_unlock(&s_hr.mutex);
  char note[kHostReportNoteSize];
  safe_format(note, sizeof(note), "FATAL: %s", message);
  host_report_note_text(note);
}

extern "C" int host_report_has_fatal(void) {
  return s_hr.has_fatal ? 1 : 0;
}

// [SECTION] Report members (build, os, sdl, modules, breadcrumbs, fatal)

namespace {


// Processor architecture codes as the report has always numbered them.
unsigned arch_code(const char *machine) {
  if (!strcmp(machine, "x86_64")) return 9;
  if (!strcmp(machine, "aarch64")) return 12;
  if (!strcmp(machine, "i386") || !strcmp(machine, "i686")) return 0;
  if (!strncmp(machine, "arm", 3)) return 5;
  return 0xFFFF;
}

}  // namespace

void host_report_gather_machine_facts(void) {
  if (s_hr.facts.ready)
    return;
  struct utsname u;
  if (uname(&u) == 0) {
    const char *p = u.release;
    for (int i = 0; i < 3; i++) {
      unsigned long v = 0;
      while (*p >= '0' && *p <= '9')
        v = v * 10 + (unsigned long)(*p++ - '0');
      s_hr.facts.ver[i] = v;
      if (*p != '.')
        break;
      p++;
    }
    s_hr.facts.arch = arch_code(u.machine);
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  s_hr.facts.cpus = n > 0 ? (unsigned long)n : 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
    unsigned regs[12];
    for (unsigned leaf = 0; leaf < 3; leaf++)
      __get_cpuid(0x80000002u + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                  &regs[leaf * 4 + 3]);
    memcpy(s_hr.facts.cpu_brand, regs, 48);
    s_hr.facts.cpu_brand[48] = 0;
    // The brand string is padded with blanks on some processors.
    char *s = s_hr.facts.cpu_brand;
    while (*s == ' ')
      memmove(s, s + 1, strlen(s));
    size_t len = strlen(s);
    while (len && s[len - 1] == ' ')
      s[--len] = 0;
  }
#endif
  struct stat st;
  if (stat("/proc/self/exe", &st) == 0)
    s_hr.facts.exe_mtime = (uint64_t)st.st_mtime;
  s_hr.facts.ready = true;
}

// Loaded modules from /proc/self/maps: every file mapped from offset 0 is a
// module; its size spans its consecutive mappings.
static void write_modules(ReportWriter *w) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    rw_put(w, "  \"modules\": [],\n");
    return;
  }
  rw_put(w, "  \"modules\": [");
  size_t carry_len = 0;
  int written = 0;
  char cur_path[1024] = "";
  uint64_t cur_base = 0, cur_end = 0;
  auto emit = [&]() {
    if (!cur_path[0] || written >= 256)
      return;
    rw_put(w, written ? ",\n    {\"base\": " : "\n    {\"base\": ");
    rw_u64(w, cur_base);
    rw_put(w, ", \"size\": ");
    rw_u64(w, cur_end - cur_base);
    rw_put(w, ", \"path\": \"");
    rw_json_escaped(w, cur_path, 1024);
    rw_put(w, "\"}");
    written++;
  };
  auto parse_line = [&](char *line) {
    // start-end perms offset dev inode path
    uint64_t start = 0, end = 0, off = 0;
    char *p = line;
    auto hex = [&](uint64_t *v) {
      *v = 0;
      while (true) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0)
          break;
        *v = *v * 16 + (uint64_t)d;
        p++;
      }
    };
    hex(&start);
    if (*p++ != '-') return;
    hex(&end);
    for (int field = 0; field < 1 && *p; field++) {
      while (*p == ' ') p++;
      while (*p && *p != ' ') p++;
    }
    while (*p == ' ') p++;
    hex(&off);
    for (int field = 0; field < 2 && *p; field++) {
      while (*p == ' ') p++;
      while (*p && *p != ' ') p++;
    }
    while (*p == ' ') p++;
    const char *path = p;
    if (path[0] != '/')
      return;
    if (cur_path[0] && !strcmp(path, cur_path) && start >= cur_base) {
      if (end > cur_end)
        cur_end = end;
      return;
    }
    if (off != 0)
      return;
    emit();
    copy_cut(cur_path, sizeof(cur_path), path);
    cur_base = start;
    cur_end = end;
  };
  while (true) {
    ssize_t n = read(fd, s_hr.modules_maps, sizeof(s_hr.modules_maps));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    for (ssize_t i = 0; i < n; i++) {
      char c = s_hr.modules_maps[i];
      if (c == '\n') {
        s_hr.modules_carry[carry_len] = 0;
        parse_line(s_hr.modules_carry);
        carry_len = 0;
      } else if (carry_len + 1 < sizeof(s_hr.modules_carry)) {
        s_hr.modules_carry[carry_len++] = c;
      }
    }
  }
  close(fd);
  emit();
  rw_put(w, written ? "\n  ],\n" : "],\n");
}

void host_report_dump_json(ReportWriter *w) {
  host_report_gather_machine_facts();
  rw_put(w, "  \"build\": {\"game\": \"");
  rw_json_escaped(w, s_hr.game_name, 128);
  rw_put(w, "\", \"version\": \"");
  rw_json_escaped(w, s_hr.build_version, 128);
  rw_put(w, "\", \"pe_timestamp\": ");
  rw_u64(w, (uint32_t)s_hr.facts.exe_mtime);
  rw_put(w, "},\n");

  struct sysinfo si;
  uint64_t total_mb = 0, avail_mb = 0;
  if (sysinfo(&si) == 0) {
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    total_mb = (uint64_t)si.totalram * unit / (1024 * 1024);
    avail_mb = ((uint64_t)si.freeram + (uint64_t)si.bufferram) * unit / (1024 * 1024);
  }
  rw_put(w, "  \"os\": {\"platform\": \"linux\", \"version\": \"");
  rw_u64(w, s_hr.facts.ver[0]);
  rw_char(w, '.');
  rw_u64(w, s_hr.facts.ver[1]);
  rw_char(w, '.');
  rw_u64(w, s_hr.facts.ver[2]);
  rw_put(w, "\", \"arch\": ");
  rw_u64(w, s_hr.facts.arch);
  rw_put(w, ", \"cpus\": ");
  rw_u64(w, s_hr.facts.cpus);
  rw_put(w, ", \"cpu_brand\": \"");
  rw_json_escaped(w, s_hr.facts.cpu_brand, 128);
  rw_put(w, "\", \"ram_total_mb\": ");
  rw_u64(w, total_mb);
  rw_put(w, ", \"ram_avail_mb\": ");
  rw_u64(w, avail_mb);
  rw_put(w, "},\n");

  int linked = SDL_GetVersion();
  const char *video = SDL_GetCurrentVideoDriver();
  const char *audio = SDL_GetCurrentAudioDriver();
  rw_put(w, "  \"sdl\": {\"compiled\": \"");
  rw_u64(w, SDL_MAJOR_VERSION);
  rw_char(w, '.');
  rw_u64(w, SDL_MINOR_VERSION);
  rw_char(w, '.');
  rw_u64(w, SDL_MICRO_VERSION);
  rw_put(w, "\", \"linked\": \"");
  rw_u64(w, (uint64_t)(linked / 1000000));
  rw_char(w, '.');
  rw_u64(w, (uint64_t)(linked / 1000 % 1000));
  rw_char(w, '.');
  rw_u64(w, (uint64_t)(linked % 1000));
  rw_put(w, "\", \"video_driver\": \"");
  rw_json_escaped(w, video ? video : "(none)", 64);
  rw_put(w, "\", \"audio_driver\": \"");
  rw_json_escaped(w, audio ? audio : "(none)", 64);
  rw_put(w, "\"},\n");

  write_modules(w);

  bool locked = hr_lock();
  uint32_t idx = s_hr.write_idx;
  uint32_t count = idx < kHostReportRingSize ? idx : kHostReportRingSize;
  rw_put(w, "  \"breadcrumbs\": {\"write_idx\": ");
  rw_u64(w, idx);
  rw_put(w, ", \"events\": [");
  for (uint32_t i = 0; i < count; i++) {
    const HostReportNote &note = s_hr.ring[(idx - count + i) % kHostReportRingSize];
    char text[kHostReportNoteSize];
    memcpy(text, note.text, sizeof(text));
    text[sizeof(text) - 1] = 0;  // a torn entry (no lock) still ends
    rw_put(w, i ? ",\n    {\"t_ms\": " : "\n    {\"t_ms\": ");
    rw_u64(w, note.t_ms);
    rw_put(w, ", \"msg\": \"");
    rw_json_escaped(w, text, 384);
    rw_put(w, "\"}");
  }
  rw_put(w, "\n  ]},\n");
  if (s_hr.has_fatal) {
    rw_put(w, "  \"fatal\": \"");
    rw_json_escaped(w, s_hr.fatal_msg, 1024);
    rw_put(w, "\",\n");
  }
  if (locked)
    pthread_mutex_unlock(&s_hr.mutex);
}

// [SECTION] Crash copy and drill

bool host_report_output_path(const char *pattern_prefix, const char *suffix, char *out, size_t size) {
  char stamp[32];
  if (!platform_utc_stamp_compact(stamp, sizeof(stamp)))
    memcpy(stamp, "unknown", 8);
  size_t n = safe_format(out, size, "%s/%s%s%s", s_hr.output_directory, pattern_prefix, stamp, suffix);
  return n + 1 < size;
}

extern "C" const char *host_report_preserve_crash_copy(const char *path) {
  if (!path || !host_report_output_path("crash_report_", ".json", s_hr.preserve_dest, sizeof(s_hr.preserve_dest)))
    return nullptr;
  // The report's name may have been taken by a link to a device or a FIFO:
  // the copy stops at a report's bound and on a full disk.
  return platform_copy_regular_file(path, s_hr.preserve_dest, kHostReportMaxBytes) == kPlatformReadOk
             ? s_hr.preserve_dest
             : nullptr;
}

// The drill's fault is real on purpose: the checker builds must let it reach
// the crash handlers instead of reporting it themselves.
__attribute__((noinline, no_sanitize("undefined"))) static void write_to_address_zero(void) {
  volatile int *volatile target = nullptr;
  *target = 0;
}

extern "C" void host_report_crash_test_tick(void) {
  if (s_hr.crash_test_state < 0) {
    const char *v = switch_get(Switch::CORVANE_CRASH_TEST);
    s_hr.crash_test_state = v && *v ? 1 : 0;
    if (s_hr.crash_test_state)
      copy_cut(s_hr.crash_test_mode, sizeof(s_hr.crash_test_mode), v);
  }
  if (s_hr.crash_test_state == 0)
    return;
  if (++s_hr.crash_test_calls != 120)
    return;
  host_report_breadcrumb("CORVANE_CRASH_TEST firing (mode=%s)", s_hr.crash_test_mode);
  if (!strcmp(s_hr.crash_test_mode, "die"))
    Die("CORVANE_CRASH_TEST=die drill");
  write_to_address_zero();
}
