// The one call per frame through which the host advances the game, the
// watchdog that can abandon a runaway frame, the DRAM refresh charge, the
// machine reset, the pad wrappers and the machine-construction hook.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/input_ports.h"

// Player 1 in bits 0-11, player 2 in bits 12-23 (B Y Select Start Up Down
// Left Right A X L R).
typedef uint32_t FrameInputs;

extern uint32_t snes_frame_counter;
extern uint64_t g_frame_start_clock;
extern uint8_t g_watchdog_enabled;
extern uint8_t g_watchdog_tripped;
extern int32_t g_watchdog_counter;
extern jmp_buf g_watchdog_jmp;
extern uint64_t g_refresh_charged_upto;
extern uint64_t g_refresh_phase;  // master clocks since the last refresh line
extern void (*g_framedump_callback)(uint32_t frame, const uint8_t *wram);

int RtlRunFrame(FrameInputs inputs);
void RtlReset(int flags);
void RtlSetPadState(int player, PadState pad);
PadState RtlGetPadState(int player);
void RtlSetPadConnected(int player, bool connected);
bool RtlGetPadConnected(int player);
void RtlSetMultitap(int port, bool on);
bool RtlGetMultitap(int port);
int RtlPlayerCount(void);
void RtlApplyMultitapEnv(void);

void WatchdogFrameStart(void);
void WatchdogCheck(void);
// Seconds a frame may run before the watchdog abandons it (5.0).
void watchdog_set_limit_seconds(double seconds);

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

// The edition decides what SnesInit does: the setup edition (the default)
// stops the program with the setup-build message; the playable edition
// registers the build's generated program, selects its module "main", gives
// tier-2 capture its identity and builds the console for the image. Returns
// the console, or null (with a host note) when the image is unusable.
struct Snes;
void snes_edition_set_playable(bool playable);
bool snes_edition_playable(void);
Snes *SnesInit(const uint8_t *data, int length);
// Builds the console model and loads the cartridge (what the playable
// edition's SnesInit does). False with a message when the image is unusable.
bool snes_machine_build(const uint8_t *data, int length, char *error, int error_size);
// The same with the cartridge type forced (a CartType; 0 = from the header).
bool snes_machine_build_mapped(const uint8_t *data, int length, uint8_t forced_type, char *error, int error_size);
void snes_machine_free(void);
uint8_t *SnesRomPtr(uint32_t addr24);
void SnesEnterNativeMode(void);
