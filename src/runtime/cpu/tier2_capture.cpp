#include "runtime/cpu/tier2_capture.h"

// Capture is the compiled-dispatch work's concern; the runtime keeps only the
// switch so a run records nothing while it is off.
uint8_t g_tier2_capture_active = 0;

namespace {
struct Tier2CaptureState {
  int default_enabled = 0;
  int configured = -1;  // -1: follow the mod selection, then the default
  const char *configured_source = "default";
  int selection = -1;   // -1: the mod selection has not spoken
  int exposed = 0;
  int evaluated = 0;
};
constinit Tier2CaptureState s_capture;
}  // namespace

void tier2_capture_set_default_enabled(int on) { s_capture.default_enabled = on ? 1 : 0; }

// The launch and configuration settings outrank the mod selection, which
// outranks the game's default.
int tier2_capture_enabled(void) {
  s_capture.evaluated = 1;
  if (s_capture.configured >= 0) return s_capture.configured;
  if (s_capture.selection >= 0) return s_capture.selection;
  return s_capture.default_enabled;
}

void tier2_capture_configure(int exposed, int configured, int command_line) {
  if (command_line >= 0) {
    s_capture.configured = command_line ? 1 : 0;
    s_capture.configured_source = "launch";
  } else if (configured >= 0) {
    s_capture.configured = configured ? 1 : 0;
    s_capture.configured_source = "config";
  }
  s_capture.exposed = exposed ? 1 : 0;
}

int tier2_capture_exposed(void) { return s_capture.exposed; }

int tier2_capture_set_selection(int selection) {
  s_capture.selection = selection ? 1 : 0;
  return tier2_capture_enabled();
}

const char *tier2_capture_setting_source(void) {
  if (!s_capture.evaluated) return "default";
  if (s_capture.configured >= 0) return s_capture.configured_source;
  return s_capture.selection >= 0 ? "mod" : "default";
}

void tier2_capture_instruction(uint32_t, uint8_t, uint8_t, int) {}
void tier2_record(uint32_t, uint32_t, uint8_t, uint8_t) {}
void tier2_capture_flush(void) {}
void Tier2CoverageWriteDefaultManifest(const char *) {}
void Tier2CoverageTick(void) {}
