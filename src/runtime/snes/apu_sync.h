// Keeps the main CPU and the audio unit in step and decides when a CPU write
// to an APU port ($2140-$2143, mirrored to $217F) becomes visible to the
// SPC700: frame-timeline mode (17088 SPC cycles per frame, writes queued at
// their guest APU cycle) or debt mode (2/7 SPC cycle per CPU cycle).
// Also: port observers, the high-level SPC700 upload, the speculative-frame
// flag, fast-forward trimming and the host output rate.
#pragma once
#include <cstdint>

#include "runtime/snes/snes.h"

struct CpuState;

enum : uint32_t { kApuCyclesPerFrame = 17088, kMasterClocksPerFrame = 357368 };

extern uint64_t g_apu_last_sync_cycles;
extern uint64_t g_apu_last_sync_master;
extern int32_t g_interp_apu_driving;
extern uint8_t g_apu_frame_time_valid;
extern uint64_t g_apu_frame_start_master;
extern uint8_t g_extended_frame_timing;
extern uint64_t g_apu_frame_clock[4];
extern uint8_t g_rtl_speculative_frame;
extern uint8_t g_audio_fast_forward;
extern int32_t g_audio_recovery_frames;

typedef bool (*RtlApuPortReadObserver)(uint32_t adr, uint8_t *value);
typedef int (*RtlApuPortObserver)(uint32_t adr, uint8_t value);

void RtlApuWrite(uint32_t adr, uint8_t value);
void rtl_sync_apu_to_cpu_locked();
void rtl_apu_pace_check();
void rtl_accumulate_apu_catchup();
// Pays the audio unit's cycle debt in bounded chunks so none of it is lost;
// the caller holds the audio lock.
double rtl_apu_pay_catchup_locked();
// rtl_apu_take_catchup when more than one chunk is owed.
uint64_t rtl_apu_take_catchup_chunked();
// The same bookkeeping without running the audio unit: returns the cycles it
// owes, for a caller that runs them later in one go (the same result: the
// unit's run is the same in any split).
inline uint64_t rtl_apu_take_catchup() {
  if (!g_snes || !g_snes->apu) return 0;
  // The common case: less than one chunk owed.
  if (!(g_snes->apu_catchup_cycles > 10000.0)) return snes_catchup_take(g_snes);
  return rtl_apu_take_catchup_chunked();
}
// Guest APU cycle of the current master clock (frame-timeline mode). Inline:
// the interpreter's bookings ask it thousands of times a frame.
// `extended` is g_extended_frame_timing, for a caller that has read it already.
inline uint64_t rtl_apu_guest_cycle_of(uint64_t master, bool extended) {
  if (extended) {
    if (master < g_apu_frame_clock[0]) return g_apu_frame_clock[1];
    return g_apu_frame_clock[1] + (master - g_apu_frame_clock[0]) * kApuCyclesPerFrame / kMasterClocksPerFrame;
  }
  uint64_t offset = master > g_apu_frame_start_master ? master - g_apu_frame_start_master : 0;
  if (offset > kMasterClocksPerFrame - 1) offset = kMasterClocksPerFrame - 1;
  return (uint64_t)snes_frame_counter * kApuCyclesPerFrame + offset * kApuCyclesPerFrame / kMasterClocksPerFrame;
}
inline uint64_t rtl_apu_guest_cycle_now_of(uint64_t master) {
  return rtl_apu_guest_cycle_of(master, g_extended_frame_timing != 0);
}
uint64_t rtl_apu_guest_cycle_now();

uint8_t rtl_apu_port_observers_read(uint32_t adr, uint8_t value);
bool rtl_apu_port_observers_filter(uint32_t adr, uint8_t value);
bool RtlAddApuPortReadObserver(RtlApuPortReadObserver fn);
bool RtlAddApuPortObserver(RtlApuPortObserver fn);
void RtlRemoveApuPortReadObserver(RtlApuPortReadObserver fn);
void RtlRemoveApuPortObserver(RtlApuPortObserver fn);

bool rtl_apu_frame_timeline_active();
bool rtl_apu_extended_frame_timing();
void RtlEnableExtendedFrameTiming();
double RtlLastFramePeriods();
void rtl_apu_snapshot_pacing(uint64_t *master, uint8_t *flag);
void rtl_apu_restore_pacing(uint64_t master, uint8_t flag);
void rtl_apu_perf_snapshot(uint64_t *ns, uint64_t *count);
// Frame-boundary sync totals (the per-frame driver adds to them).
void rtl_apu_perf_add(uint64_t ns);

// The run-ahead says whether it is on (frames above 0 and a machine); while
// it is, the stalled-output boost only notes the time of each catch-up.
void rtl_apu_set_runahead_active(bool active);
void RtlSetSpeculativeFrame(bool flag);
bool RtlSpeculativeFrame();
void RtlAudioSetFastForward(bool on);
void RtlSetAudioOutputRate(int hz);
double RtlAudioOutputRate();
void RtlNetplayAudioReset();

bool RtlUploadSpcImageFromDp(CpuState *cpu);
bool RtlUploadSpcImageFromDpLive(CpuState *cpu);
bool RtlHandleSpcUpload(CpuState *cpu);

// Clears the pacing globals, observers excluded (tests, machine reset).
void rtl_apu_sync_reset();
