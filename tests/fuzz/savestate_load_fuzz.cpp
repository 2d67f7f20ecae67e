// Save-state bytes loaded into a running console (the first byte picks the
// test cartridge). A refused load must leave the machine whole; an accepted
// one must run its next frames in bounded time: the frame returns, the
// master clock moves a bounded distance, or the frame watchdog ends it.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/cpu/cpu_state.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/rtl/savestate.h"
#include "runtime/snes/snes.h"
#include "savestate_machine.h"

namespace {

// The watchdog ends a frame after this long; a frame that outlives it by far
// was never looked at.
constexpr double kWatchdogSeconds = 1.0;
constexpr double kFrameSecondsLimit = 6.0;
// About 190,000 frames of console time: a frame that moves the clock this
// far chases a gap no running console has (a clock jumped by a bit flip).
constexpr uint64_t kFrameClockLimit = 1ull << 36;

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

[[noreturn]] void fault(const char *what, double value) {
  fprintf(stderr, "savestate fuzz: %s (%.3f)\n", what, value);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  watchdog_set_limit_seconds(kWatchdogSeconds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz_machine_enter(data[0] % kFuzzCartCount);
  if (!RtlLoadSnapshotFromMemory(data + 1, size - 1)) return 0;
  for (int frame = 0; frame < 2; frame++) {
    const uint64_t clock = g_cpu.master_clock;
    const double start = now_seconds();
    fuzz_machine_run(1);
    const double seconds = now_seconds() - start;
    if (seconds > kFrameSecondsLimit) fault("a loaded state's frame ran on past the watchdog", seconds);
    if (!g_watchdog_tripped && g_cpu.master_clock - clock > kFrameClockLimit)
      fault("a loaded state's frame moved the master clock out of reach", (double)(g_cpu.master_clock - clock));
  }
  return 0;
}
