// Crash handling on Linux: the fault signals (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE) and SIGABRT caught on an alternate stack, so even a stack overflow
// reaches the handler; the fault's access kind and address; a dump file of
// our own format; the stacks of the other threads, gathered with a time
// limit; symbols through dladdr (the program links with -rdynamic).
//
// Everything a handler calls from here is async-signal-safe in practice: no
// allocation, no stdio, only system calls on buffers reserved at install.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

enum PlatformAccessKind { kAccessRead = 0, kAccessWrite = 1, kAccessExecute = 2 };

struct PlatformCrashInfo {
  int signo;
  int si_code;
  bool is_fault;          // one of the fault signals (not SIGABRT)
  bool has_address;       // SIGSEGV/SIGBUS: fault_addr is the accessed address
  uintptr_t fault_addr;   // the accessed (or faulting) address
  int access;             // PlatformAccessKind, for SIGSEGV/SIGBUS
  uintptr_t pc, sp, fp;   // 0 when the context is missing
  pid_t tid;
  const void *ucontext;   // the kernel's ucontext_t
};

// Called on the crashing thread, on the alternate stack. A fault callback
// that returns lets the process die by the same signal (default action); an
// abort callback is expected to end the process itself.
typedef void (*PlatformCrashCallback)(const PlatformCrashInfo *info);

// Installs the handlers (and an alternate stack for the calling thread).
// Threads created later get theirs through platform_crash_thread_init().
bool platform_crash_install(PlatformCrashCallback on_fault, PlatformCrashCallback on_abort);
// Gives the calling thread an alternate signal stack (idempotent).
void platform_crash_thread_init(void);
// Restores the default dispositions.
void platform_crash_uninstall(void);

// Nesting of the crash path: 0 outside, 1 in the first handler, 2 when the
// handler itself faulted (the callback then should write a shorter report).
int platform_crash_depth(void);

// "read", "write" or "execute".
const char *platform_access_name(int access);

// --- Dump file --------------------------------------------------------------
// Layout (all little-endian): the 8-byte magic "CVCRASH1", u32 version (1),
// u32 record count, then records of {u32 type, u32 reserved, u64 length,
// payload}. Record types:
enum PlatformDumpRecord : uint32_t {
  kDumpCrashInfo = 1,  // PlatformDumpCrashInfo
  kDumpRegisters = 2,  // the machine context's general registers, raw
  kDumpMemoryMap = 3,  // /proc/self/maps text
  kDumpStack = 4,      // u64 start address, then the stack bytes from sp up
};
struct PlatformDumpCrashInfo {
  int32_t signo, si_code, access, has_address;
  uint64_t fault_addr, pc, sp, fp;
  int32_t pid, tid;
  int64_t unix_time;
};
static_assert(sizeof(PlatformDumpCrashInfo) == 64, "dump record layout is a file format");

// Writes the dump of the crash to `path` (created anew). False when the file
// cannot be created or written (a partial file is removed).
bool platform_write_crash_dump(const char *path, const PlatformCrashInfo *info);

struct PlatformDumpSummary {
  bool valid;
  PlatformDumpCrashInfo crash;
  bool has_registers, has_memory_map, has_stack;
  uint64_t stack_start, stack_bytes;
};
// Reads a dump back (tests and tools; allocates). False when it is not one.
bool platform_read_crash_dump(const char *path, PlatformDumpSummary *out);

// --- Threads ----------------------------------------------------------------
enum { kPlatformMaxThreads = 64, kPlatformMaxFrames = 24 };

struct PlatformThreadStack {
  pid_t tid;
  char name[64];
  uintptr_t pc, sp, fp;
  int frame_count;
  uintptr_t frames[kPlatformMaxFrames];
};

// Captures the calling thread's stack (frames from the interrupted code when
// `info` is the crash being handled) plus every other thread of the process
// that answers within `time_limit` seconds. Threads that do not answer are
// left out. Returns the count; `*failed` is set when the thread list itself
// could not be read. Uses a static table; one call at a time.
int platform_capture_threads(const PlatformCrashInfo *info, double time_limit,
                             const PlatformThreadStack **out, bool *failed);

// The symbol of an address through dladdr: name ("?" when none) and the file
// of the module that holds it ("?" when none).
void platform_symbolize(uintptr_t pc, const char **name, const char **file);

// The calling thread's id.
pid_t platform_gettid(void);

// write(2) of the whole text to `fd`, retrying on EINTR and stopping at any
// other failure; false when not all of it was written. Safe inside a signal
// handler.
bool platform_write_all(int fd, const char *text, size_t n);
