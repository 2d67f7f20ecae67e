// The one call per frame through which the host advances the game, the
// watchdog that can abandon a runaway frame, the machine reset, the pad
// wrappers and the machine-construction hook.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/input_ports.h"
#include "runtime/snes/refresh.h"
#include "runtime/snes/snes.h"

// Player 1 in bits 0-11, player 2 in bits 12-23 (B Y Select Start Up Down
// Left Right A X L R).
typedef uint32_t FrameInputs;

extern uint64_t g_frame_start_clock;
extern uint8_t g_watchdog_enabled;
extern uint8_t g_watchdog_tripped;
extern int32_t g_watchdog_counter;
extern jmp_buf g_watchdog_jmp;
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
// The wall-time half of WatchdogCheck, without its refresh charge (which
// moves the guest clock): for the frame drivers' own loops, so a frame that
// runs away ends even when no compiled code calls WatchdogCheck.
void WatchdogPoll(void);
// Seconds a frame may run before the watchdog abandons it (5.0).
void watchdog_set_limit_seconds(double seconds);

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
