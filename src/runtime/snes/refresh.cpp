/*
 * Charges the CPU for the console's DRAM refresh. Time run since the last charge builds up in a
 * phase, and each whole 1364 clocks of phase adds 40 clocks to the master clock.
 */
#include "runtime/snes/refresh.h"

uint64_t g_refresh_charged_upto = 0;
uint64_t g_refresh_phase = 0;

void snes_refresh_exempt(void) { g_refresh_charged_upto = g_cpu.master_clock; }

void snes_refresh_charge_slow(void) {
  uint64_t now = g_cpu.master_clock;
  if (g_refresh_charged_upto == 0 || g_refresh_charged_upto > now) {
    g_refresh_charged_upto = now;
    return;
  }
  uint64_t phase = g_refresh_phase + now - g_refresh_charged_upto;
  if (phase >= 5588308u) {
    // A gap this long is a skipped stretch (loading, a state jump), not time
    // the CPU spent running.
    phase = 0;
  } else if (phase >= 1364) {
    // Example: phase 3000 gives 2 lines, leaves phase 272 and adds 80 clocks.
    uint64_t lines = phase / 1364;
    phase %= 1364;
    g_cpu.master_clock += lines * 40;
  }
  g_refresh_phase = phase;
  // The mark is taken after the added clocks, so the refresh stall is never charged again as run
  // time.
  g_refresh_charged_upto = g_cpu.master_clock;
}

void snes_refresh_state_get(uint64_t *phase, uint64_t *mark) {
  if (phase) *phase = g_refresh_phase;
  if (mark) *mark = g_refresh_charged_upto;
}

void snes_refresh_state_set(uint64_t phase, uint64_t mark) {
  g_refresh_phase = phase;
  g_refresh_charged_upto = mark;
}
