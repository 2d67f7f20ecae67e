#include "host/host_crash.h"

#include <atomic>

static std::atomic<bool> g_in_crash{false};

bool host_crash_in_progress(void) {
  return g_in_crash.load();
}
