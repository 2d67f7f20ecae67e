// The DRAM refresh: the console stalls the CPU for 40 master clocks in every
// 1364, charged for the time the CPU ran since the last charge.
#pragma once
#include <cstdint>

#include "runtime/cpu/cpu_state.h"

extern uint64_t g_refresh_charged_upto;
extern uint64_t g_refresh_phase;  // master clocks since the last refresh line

void snes_refresh_exempt(void);
void snes_refresh_charge_slow(void);
// Charges the DRAM refresh (40 master clocks per 1364) for the time the CPU
// ran since the last charge. Inline: the interpreter charges after every
// instruction, and nearly always only the phase moves.
inline void snes_refresh_charge(void) {
  uint64_t now = g_cpu.master_clock, mark = g_refresh_charged_upto;
  if (mark != 0 && mark <= now) {
    uint64_t phase = g_refresh_phase + (now - mark);
    if (phase < 1364) {
      g_refresh_phase = phase;
      g_refresh_charged_upto = now;
      return;
    }
  }
  snes_refresh_charge_slow();
}
void snes_refresh_state_get(uint64_t *phase, uint64_t *mark);
void snes_refresh_state_set(uint64_t phase, uint64_t mark);
