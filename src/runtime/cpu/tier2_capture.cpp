#include "runtime/cpu/tier2_capture.h"

// Capture is the compiled-dispatch work's concern; the runtime keeps only the
// switch so a run records nothing while it is off.
uint8_t g_tier2_capture_active = 0;

namespace {
struct Tier2CaptureState {
  int default_enabled = 0;
  int configured = -1;  // -1: follow the default
};
constinit Tier2CaptureState s_capture;
}  // namespace

void tier2_capture_set_default_enabled(int on) { s_capture.default_enabled = on ? 1 : 0; }

int tier2_capture_enabled(void) { return s_capture.configured >= 0 ? s_capture.configured : s_capture.default_enabled; }

void tier2_capture_configure(int exposed, int configured, int command_line) {
  if (command_line >= 0) s_capture.configured = command_line ? 1 : 0;
  else if (configured >= 0) s_capture.configured = configured ? 1 : 0;
  (void)exposed;
}

void tier2_capture_instruction(uint32_t, uint8_t, uint8_t, int) {}
void tier2_record(uint32_t, uint32_t, uint8_t, uint8_t) {}
void tier2_capture_flush(void) {}
void Tier2CoverageWriteDefaultManifest(const char *) {}
void Tier2CoverageTick(void) {}
