// [SECTION] Install
// [SECTION] Handlers
// [SECTION] Dump file
// [SECTION] Threads
// [SECTION] Symbols
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "platform/platform_crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/platform_time.h"
#include "platform/platform_file.h"

namespace {

// Signals routed to the on_fault callback; SIGABRT shares the same handler but goes to on_abort.
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Large enough for the report writer's frames and for backtrace().
constexpr size_t kAltStackSize = 256 * 1024;

// One request to another thread: the requester writes tid and done, and that thread's
// dump_request_handler fills stack and sets done to 1; the requester sets done to -1 when the
// signal could not be sent.
struct ThreadSlot {
  std::atomic<pid_t> tid;
  std::atomic<int> done;  // 0 asked, 1 answered
  PlatformThreadStack stack;
};

// All of this module's state. Its buffers are static because the code that
// uses them runs inside signal handlers, where nothing may be allocated.
struct CrashState {
  PlatformCrashCallback on_fault = nullptr;
  PlatformCrashCallback on_abort = nullptr;
  bool installed = false;
  // Nesting count of fault_signal_handler; it only rises, since every pass through the handler
  // ends the process.
  std::atomic<int> depth{0};
  // The thread that reached the crash path first; 0 while none has.
  std::atomic<pid_t> owner{0};
  // Every alternate stack handed to the kernel is also kept here: the
  // kernel's copy is the only other reference, and leak checkers cannot see it.
  void *altstacks[256];
  std::atomic<int> altstack_count{0};
  // Holds /proc/self/maps for the dump; a longer map is cut at 64 KiB.
  char dump_block[1 << 16];
  // Staging buffer through which write_raw_memory copies stack bytes, 4 KiB at a time.
  char raw_chunk[4096];
  // Thread enumeration: one slot per thread asked for its stack.
  ThreadSlot slots[kPlatformMaxThreads];
  // How many slots dump_request_handler may search; kept at 0 while the slots are being filled.
  std::atomic<int> slot_count{0};
  PlatformThreadStack result[kPlatformMaxThreads];
};
CrashState g_crash;

// Each thread's alternate signal stack.
struct CrashThread {
  bool altstack_ready = false;
  void *altstack_mem = nullptr;
};
thread_local CrashThread t_crash;

void write_str(const char *s) { platform_write_all(2, s, strlen(s)); }

// The program counter, stack and frame pointers of a signal context.
void context_regs(const void *ucv, uintptr_t *pc, uintptr_t *sp, uintptr_t *fp) {
  const ucontext_t *uc = (const ucontext_t *)ucv;
#if defined(__x86_64__)
  *pc = (uintptr_t)uc->uc_mcontext.gregs[REG_RIP];
  *sp = (uintptr_t)uc->uc_mcontext.gregs[REG_RSP];
  *fp = (uintptr_t)uc->uc_mcontext.gregs[REG_RBP];
#elif defined(__aarch64__)
  *pc = (uintptr_t)uc->uc_mcontext.pc;
  *sp = (uintptr_t)uc->uc_mcontext.sp;
  *fp = (uintptr_t)uc->uc_mcontext.regs[29];
#endif
}

}  // namespace

// A write that returns 0 counts as a failure, so the loop cannot spin without progress.
bool platform_write_all(int fd, const char *text, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, text, n);
    if (k < 0 && errno == EINTR)
      continue;
    if (k <= 0)
      return false;
    text += k;
    n -= (size_t)k;
  }
  return true;
}

// The kernel thread id, the one /proc/self/task lists and tgkill takes; it equals the process id
// only on the main thread.
pid_t platform_gettid(void) {
  return (pid_t)syscall(SYS_gettid);
}

const char *platform_access_name(int access) {
  return access == kAccessRead ? "read" : access == kAccessWrite ? "write" : "execute";
}

int platform_crash_depth(void) {
  return g_crash.depth.load();
}

// [SECTION] Install

void platform_crash_thread_init(void) {
  if (t_crash.altstack_ready)
    return;
  stack_t current;
  // An alternate stack already set up elsewhere is reused when it is at least kAltStackSize, so
  // nothing is allocated.
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize) {
    t_crash.altstack_ready = true;
    return;
  }
  // Deliberately never freed: the stack must outlive every possible signal
  // on this thread.
  void *mem = malloc(kAltStackSize);
  if (!mem)
    return;
  stack_t ss;
  ss.ss_sp = mem;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  if (sigaltstack(&ss, nullptr) == 0) {
    t_crash.altstack_ready = true;
    t_crash.altstack_mem = mem;
    int slot = g_crash.altstack_count.fetch_add(1);
    // Only the first 256 stacks are recorded; the counter keeps rising past that.
    if (slot < (int)(sizeof g_crash.altstacks / sizeof g_crash.altstacks[0])) g_crash.altstacks[slot] = mem;
  } else {
    free(mem);
  }
}

static void fault_signal_handler(int sig, siginfo_t *si, void *uc);
static void dump_request_handler(int sig, siginfo_t *si, void *uc);
static int dump_request_signal(void) { return SIGRTMIN + 3; }

bool platform_crash_install(PlatformCrashCallback on_fault, PlatformCrashCallback on_abort) {
  g_crash.on_fault = on_fault;
  g_crash.on_abort = on_abort;
  platform_crash_thread_init();
  // backtrace() loads the unwinder on its first call; do that now, outside
  // any handler.
  void *warm[4];
  backtrace(warm, 4);
  Dl_info dl;
  dladdr((void *)&platform_crash_install, &dl);

  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = fault_signal_handler;
  // SA_ONSTACK runs the handler on the alternate stack; SA_NODEFER lets a fault inside the handler
  // enter it again instead of staying blocked, which is how platform_crash_depth reaches 2.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  bool ok = true;
  for (int sig : kFaultSignals)
    ok = sigaction(sig, &sa, nullptr) == 0 && ok;
  ok = sigaction(SIGABRT, &sa, nullptr) == 0 && ok;

  struct sigaction dump;
  memset(&dump, 0, sizeof(dump));
  dump.sa_sigaction = dump_request_handler;
  // SA_RESTART resumes the system calls that the request interrupts in the asked thread.
  dump.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&dump.sa_mask);
  ok = sigaction(dump_request_signal(), &dump, nullptr) == 0 && ok;
  g_crash.installed = ok;
  return ok;
}

void platform_crash_uninstall(void) {
  for (int sig : kFaultSignals)
    signal(sig, SIG_DFL);
  signal(SIGABRT, SIG_DFL);
  g_crash.installed = false;
}

// [SECTION] Handlers

static void fill_info(PlatformCrashInfo *info, int sig, siginfo_t *si, void *ucv) {
  memset(info, 0, sizeof(*info));
  info->signo = sig;
  info->si_code = si ? si->si_code : 0;
  info->is_fault = sig != SIGABRT;
  info->tid = platform_gettid();
  info->ucontext = ucv;
  info->access = kAccessRead;
  if (si && (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE))
    info->fault_addr = (uintptr_t)si->si_addr;
  // Only for SIGSEGV and SIGBUS is si_addr the accessed data address; for SIGILL and SIGFPE it is
  // the faulting instruction.
  info->has_address = si && (sig == SIGSEGV || sig == SIGBUS);
  if (!ucv)
    return;
  context_regs(ucv, &info->pc, &info->sp, &info->fp);
#if defined(__x86_64__)
  // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
  uint64_t err = (uint64_t)((const ucontext_t *)ucv)->uc_mcontext.gregs[REG_ERR];
  if (info->has_address) {
    if (err & 0x10)
      info->access = kAccessExecute;
    else if (err & 0x2)
      info->access = kAccessWrite;
    // A fault at the very pc means control jumped to an unusable address, so the access counts as
    // execute whatever the error bits say.
    if (info->fault_addr == info->pc)
      info->access = kAccessExecute;
  }
#elif defined(__aarch64__)
  if (info->has_address && info->fault_addr == info->pc)
    info->access = kAccessExecute;
#endif
}

static void die_by_signal(int sig) {
  // Restoring the default action and unblocking the signal makes raise deliver it at once, so the
  // process ends with that signal as its status.
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // A fault raised by raise() under a blocking mask or an ignored SIGABRT
  // must still end the process.
  _exit(128 + sig);
}

static void fault_signal_handler(int sig, siginfo_t *si, void *uc) {
  pid_t me = platform_gettid();
  // depth is 1 on the first entry and 2 when the handler faulted inside itself; a third entry
  // gives up below.
  int depth = g_crash.depth.fetch_add(1) + 1;
  pid_t expected = 0;
  // The first thread to arrive stores its id; the same thread faulting again passes, because
  // expected then holds its own id.
  if (!g_crash.owner.compare_exchange_strong(expected, me) && expected != me) {
    // Another thread is already writing the crash report: let it finish.
    for (int i = 0; i < 5000; i++)
      platform_sleep_seconds(0.001);
    die_by_signal(sig);
  }
  if (depth > 2) {
    write_str("\n*** crash inside the crash report; giving up ***\n");
    die_by_signal(sig);
  }
  PlatformCrashInfo info;
  fill_info(&info, sig, si, uc);
  PlatformCrashCallback cb = sig == SIGABRT ? g_crash.on_abort : g_crash.on_fault;
  if (cb)
    cb(&info);
  // Also reached when the callback returns, so a returning abort callback still ends the process
  // here.
  die_by_signal(sig);
}

// [SECTION] Dump file

namespace {

bool write_all(int fd, const void *data, size_t n) {
  const char *p = (const char *)data;
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR)
      continue;
    if (k <= 0)
      return false;
    p += k;
    n -= (size_t)k;
  }
  return true;
}

// The reserved word after the type is written as 0, which gives the 16-byte record header.
bool write_record_header(int fd, uint32_t type, uint64_t length) {
  uint32_t head[2] = {type, 0};
  return write_all(fd, head, sizeof(head)) && write_all(fd, &length, sizeof(length));
}

// Reads /proc/self/maps into the static block; returns its length.
size_t read_maps(void) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  size_t len = 0;
  // Reads until the file ends or the block is full; EINTR retries, and any other error keeps what
  // was already read.
  while (len < sizeof(g_crash.dump_block)) {
    ssize_t n = read(fd, g_crash.dump_block + len, sizeof(g_crash.dump_block) - len);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    len += (size_t)n;
  }
  close(fd);
  return len;
}

uint64_t parse_hex(const char *&p, const char *end) {
  uint64_t v = 0;
  while (p < end) {
    char c = *p;
    // Only lowercase hex digits count, as /proc/self/maps writes them; parsing stops at the first
    // other character and leaves p there.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0)
      break;
    v = v * 16 + (uint64_t)d;
    p++;
  }
  return v;
}

// Finds the readable mapping that holds `addr` in the maps text.
bool find_mapping(const char *maps, size_t len, uintptr_t addr, uint64_t *start, uint64_t *end) {
  const char *p = maps, *stop = maps + len;
  while (p < stop) {
    const char *line = p;
    uint64_t s = parse_hex(p, stop);
    if (p < stop && *p == '-')
      p++;
    uint64_t e = parse_hex(p, stop);
    // After the end address p sits on the space, so p[1] is the first permission letter: in
    // "7ffd1000-7ffe0000 rw-p" it is 'r'.
    bool readable = p + 1 < stop && p[1] == 'r';
    (void)line;
    if (readable && addr >= s && addr < e) {
      *start = s;
      *end = e;
      return true;
    }
    while (p < stop && *p != '\n')
      p++;
    p++;
  }
  return false;
}

// Raw stack bytes lie between the objects a memory checker guards; they are
// copied byte by byte past its checks into a buffer that write(2) then sees
// as ordinary data.
__attribute__((no_sanitize("address", "undefined"))) bool write_raw_memory(int fd, uintptr_t start, uint64_t len) {
  while (len > 0) {
    // At most 4096 bytes per pass: 10000 bytes go out as 4096, 4096 and 1808.
    size_t n = len < sizeof(g_crash.raw_chunk) ? (size_t)len : sizeof(g_crash.raw_chunk);
    const volatile char *src = (const volatile char *)start;
    for (size_t i = 0; i < n; i++)
      g_crash.raw_chunk[i] = src[i];
    if (!write_all(fd, g_crash.raw_chunk, n))
      return false;
    start += n;
    len -= n;
  }
  return true;
}

}  // namespace

bool platform_write_crash_dump(const char *path, const PlatformCrashInfo *info) {
  if (!path || !info)
    return false;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  size_t maps_len = read_maps();
  uint64_t stack_lo = 0, stack_hi = 0;
  // The stack is dumped only when sp lies in a readable mapping of the maps text.
  bool have_stack = info->sp && maps_len && find_mapping(g_crash.dump_block, maps_len, info->sp, &stack_lo, &stack_hi);
  uint64_t stack_len = 0;
  if (have_stack) {
    // The stack runs from sp up to the mapping's end, capped at 64 KiB: sp 0x7ffd1000 in a mapping
    // ending at 0x7ffe0000 gives 0xF000, or 61440 bytes, which is under the cap.
    stack_len = stack_hi - info->sp;
    if (stack_len > 64 * 1024)
      stack_len = 64 * 1024;
  }
  bool have_regs = info->ucontext != nullptr;
  // The count is fixed before any writing and must match the records written below, since a reader
  // loops over exactly this many.
  uint32_t records = 1 + (have_regs ? 1 : 0) + (maps_len ? 1 : 0) + (have_stack ? 1 : 0);

  bool ok = write_all(fd, "CVCRASH1", 8);
  uint32_t version = 1;
  // Each write runs only while ok still holds, so the first failure stops all later writes.
  ok = ok && write_all(fd, &version, 4) && write_all(fd, &records, 4);

  PlatformDumpCrashInfo ci;
  memset(&ci, 0, sizeof(ci));
  ci.signo = info->signo;
  ci.si_code = info->si_code;
  ci.access = info->access;
  ci.has_address = info->has_address ? 1 : 0;
  ci.fault_addr = info->fault_addr;
  ci.pc = info->pc;
  ci.sp = info->sp;
  ci.fp = info->fp;
  ci.pid = (int32_t)getpid();
  ci.tid = (int32_t)info->tid;
  struct timespec ts;
  ci.unix_time = clock_gettime(CLOCK_REALTIME, &ts) == 0 ? (int64_t)ts.tv_sec : 0;
  ok = ok && write_record_header(fd, kDumpCrashInfo, sizeof(ci)) && write_all(fd, &ci, sizeof(ci));

  if (have_regs) {
    const ucontext_t *uc = (const ucontext_t *)info->ucontext;
#if defined(__x86_64__)
    const void *regs = uc->uc_mcontext.gregs;
    // On x86-64 only the general register array is written; on other targets the whole machine
    // context is.
    uint64_t regs_len = sizeof(uc->uc_mcontext.gregs);
#else
    const void *regs = &uc->uc_mcontext;
    uint64_t regs_len = sizeof(uc->uc_mcontext);
#endif
    ok = ok && write_record_header(fd, kDumpRegisters, regs_len) && write_all(fd, regs, regs_len);
  }
  if (maps_len)
    ok = ok && write_record_header(fd, kDumpMemoryMap, maps_len) && write_all(fd, g_crash.dump_block, maps_len);
  if (have_stack) {
    uint64_t start = info->sp;
    // The record length counts the 8-byte start address ahead of the stack bytes.
    ok = ok && write_record_header(fd, kDumpStack, 8 + stack_len) && write_all(fd, &start, 8) &&
         write_raw_memory(fd, info->sp, stack_len);
  }
  ok = close(fd) == 0 && ok;
  if (!ok)
    unlink(path);
  return ok;
}

bool platform_read_crash_dump(const char *path, PlatformDumpSummary *out) {
  memset(out, 0, sizeof(*out));
  // A dump holds registers, the memory map and one stack: far below this.
  FILE *f = platform_open_regular(path, nullptr, 256u << 20);
  if (!f)
    return false;
  char magic[8];
  uint32_t version = 0, records = 0;
  bool ok = fread(magic, 1, 8, f) == 8 && !memcmp(magic, "CVCRASH1", 8) && fread(&version, 4, 1, f) == 1 &&
            fread(&records, 4, 1, f) == 1 && version == 1;
  for (uint32_t i = 0; ok && i < records; i++) {
    uint32_t head[2];
    uint64_t len;
    if (fread(head, 4, 2, f) != 2 || fread(&len, 8, 1, f) != 1) {
      ok = false;
      break;
    }
    // Offset of the payload; each record is skipped by its declared length from here, however much
    // of it the switch read.
    long here = ftell(f);
    switch (head[0]) {
      case kDumpCrashInfo:
        ok = len == sizeof(PlatformDumpCrashInfo) && fread(&out->crash, sizeof(out->crash), 1, f) == 1;
        out->valid = ok;
        break;
      case kDumpRegisters: out->has_registers = len > 0; break;
      case kDumpMemoryMap: out->has_memory_map = len > 0; break;
      case kDumpStack:
        // A stack record's first 8 bytes are its start address; the rest is its byte count.
        out->has_stack = len >= 8 && fread(&out->stack_start, 8, 1, f) == 1;
        out->stack_bytes = len >= 8 ? len - 8 : 0;
        break;
      default: break;
    }
    if (ok && fseek(f, here + (long)len, SEEK_SET) != 0)
      ok = false;
  }
  fclose(f);
  // A dump without a valid crash info record counts as unread even when every record parsed.
  return ok && out->valid;
}

// [SECTION] Threads

namespace {


void read_thread_name(pid_t tid, char *out, size_t size) {
  out[0] = 0;
  char path[64];
  // /proc/self/task/<tid>/comm, built by hand: snprintf may allocate.
  const char *prefix = "/proc/self/task/";
  size_t n = strlen(prefix);
  memcpy(path, prefix, n);
  char digits[16];
  int d = 0;
  unsigned v = (unsigned)tid;
  // Digits come out lowest first and are copied back in reverse: tid 1234 gives "4321", written
  // into the path as "1234".
  do {
    digits[d++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  while (d)
    path[n++] = digits[--d];
  memcpy(path + n, "/comm", 6);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  ssize_t k = read(fd, out, size - 1);
  close(fd);
  if (k <= 0) {
    out[0] = 0;
    return;
  }
  out[k] = 0;
  while (k > 0 && (out[k - 1] == '\n' || out[k - 1] == '\r'))
    out[--k] = 0;
}

void fill_regs(PlatformThreadStack *st, const void *ucv) {
  if (ucv)
    context_regs(ucv, &st->pc, &st->sp, &st->fp);
}

// Walks the current stack and keeps the frames from the interrupted code on
// (the handler's own frames and the signal trampoline are dropped when the
// interrupted pc is found among them).
void capture_frames(PlatformThreadStack *st) {
  // The 16 spare entries leave room for the handler's own frames, which are dropped, while still
  // keeping up to kPlatformMaxFrames.
  void *raw[kPlatformMaxFrames + 16];
  int n = backtrace(raw, (int)(sizeof(raw) / sizeof(raw[0])));
  int first = 0;
  // Without a pc, or when the pc is not among the frames, every frame from this function on is
  // kept.
  if (st->pc) {
    for (int i = 0; i < n; i++) {
      if ((uintptr_t)raw[i] == st->pc) {
        first = i;
        break;
      }
    }
  }
  int count = 0;
  for (int i = first; i < n && count < kPlatformMaxFrames; i++) {
    if (!raw[i])
      break;
    st->frames[count++] = (uintptr_t)raw[i];
  }
  st->frame_count = count;
}

}  // namespace

static void dump_request_handler(int sig, siginfo_t *si, void *uc) {
  // errno is saved and restored because the system calls below may change it under the interrupted
  // code.
  int saved_errno = errno;
  pid_t me = platform_gettid();
  int count = g_crash.slot_count.load();
  for (int i = 0; i < count; i++) {
    ThreadSlot &slot = g_crash.slots[i];
    // Only a slot still waiting for this thread is filled; a late or repeated request finds none
    // and returns.
    if (slot.tid.load() == me && slot.done.load() == 0) {
      fill_regs(&slot.stack, uc);
      capture_frames(&slot.stack);
      slot.done.store(1);
      break;
    }
  }
  errno = saved_errno;
}

int platform_capture_threads(const PlatformCrashInfo *info, double time_limit, const PlatformThreadStack **out,
                             bool *failed) {
  *failed = false;
  *out = g_crash.result;
  pid_t me = platform_gettid();
  pid_t pid = getpid();

  // The calling thread first.
  PlatformThreadStack &self = g_crash.result[0];
  memset(&self, 0, sizeof(self));
  self.tid = me;
  read_thread_name(me, self.name, sizeof(self.name));
  if (info && info->ucontext)
    fill_regs(&self, info->ucontext);
  capture_frames(&self);
  int result_count = 1;

  // Other threads can only be asked once the answering handler exists (the
  // default action of the request signal would end the process).
  if (!g_crash.installed)
    return result_count;
  int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    *failed = true;
    return result_count;
  }
  int count = 0;
  // Handlers find no slot while the table is rebuilt; the count is published only after all slots
  // are written.
  g_crash.slot_count.store(0);
  char dents[4096];
  while (count < kPlatformMaxThreads) {
    long n = syscall(SYS_getdents64, dir, dents, sizeof(dents));
    if (n <= 0)
      break;
    for (long off = 0; off < n && count < kPlatformMaxThreads;) {
      // The kernel's linux_dirent64 record; d_reclen gives each entry's full size, so off steps
      // from entry to entry.
      struct Dirent64 {
        uint64_t d_ino;
        int64_t d_off;
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[1];
      };
      const Dirent64 *e = (const Dirent64 *)(dents + off);
      off += e->d_reclen;
      // Names that do not start with a digit, such as "." and "..", are not thread ids.
      if (e->d_name[0] < '0' || e->d_name[0] > '9')
        continue;
      pid_t tid = 0;
      for (const char *c = e->d_name; *c >= '0' && *c <= '9'; c++)
        tid = tid * 10 + (*c - '0');
      if (tid == me)
        continue;
      ThreadSlot &slot = g_crash.slots[count];
      memset(&slot.stack, 0, sizeof(slot.stack));
      slot.stack.tid = tid;
      // done is cleared before tid is set, so a handler that matches the tid sees the slot as
      // waiting.
      slot.done.store(0);
      slot.tid.store(tid);
      count++;
    }
  }
  close(dir);
  g_crash.slot_count.store(count);
  for (int i = 0; i < count; i++) {
    // tgkill targets one thread of this process; a failure, as for a thread that has already
    // exited, marks the slot -1 so the wait below does not count it.
    if (syscall(SYS_tgkill, pid, g_crash.slots[i].tid.load(), dump_request_signal()) != 0)
      g_crash.slots[i].done.store(-1);
  }
  // A time_limit of 0.5 gives a deadline 500000000 ns ahead; the loop ends there, or as soon as no
  // slot is still 0.
  uint64_t deadline = platform_monotonic_ns() + (uint64_t)(time_limit * 1e9);
  while (platform_monotonic_ns() < deadline) {
    bool all = true;
    for (int i = 0; i < count; i++)
      all = all && g_crash.slots[i].done.load() != 0;
    if (all)
      break;
    platform_sleep_seconds(0.001);
  }
  // At most kPlatformMaxThreads stacks in total, the calling thread included, so at most 63 other
  // threads are kept.
  for (int i = 0; i < count && result_count < kPlatformMaxThreads; i++) {
    if (g_crash.slots[i].done.load() != 1)
      continue;
    PlatformThreadStack &r = g_crash.result[result_count++];
    r = g_crash.slots[i].stack;
    read_thread_name(r.tid, r.name, sizeof(r.name));
  }
  // Late answers after this point only write into slots nobody reads.
  for (int i = 0; i < count; i++)
    g_crash.slots[i].tid.store(0);
  return result_count;
}

// [SECTION] Symbols

void platform_symbolize(uintptr_t pc, const char **name, const char **file) {
  Dl_info dl;
  memset(&dl, 0, sizeof(dl));
  *name = "?";
  *file = "?";
  // A null pc is not looked up, so both name and file stay "?".
  if (pc && dladdr((void *)pc, &dl)) {
    if (dl.dli_sname && *dl.dli_sname)
      *name = dl.dli_sname;
    if (dl.dli_fname && *dl.dli_fname)
      *file = dl.dli_fname;
  }
}
