/*
 * Keeps the registered GameInfo pointer and the state generation counter as process-wide statics,
 * and puts host pacing back to a fresh start. RtlRegisterGame must run before anything reads
 * g_rtl_game_info. rtl_reset_host_pacing takes the CPU's current master clock as the new origin of
 * the APU timeline.
 */
#include "runtime/rtl/game_registration.h"

#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/snes/msu1.h"

const GameInfo *g_rtl_game_info;
static uint64_t s_state_generation;

bool RtlRegisterGame(const GameInfo *info) {
  g_rtl_game_info = info;
  tier2_capture_set_title(info ? info->id : nullptr);
  tier2_capture_set_default_enabled(info && info->tier2_default ? 1 : 0);
  return msu1_init();
}

const char *rtl_game_title(void) {
  return g_rtl_game_info && g_rtl_game_info->id ? g_rtl_game_info->id : "unknown";
}

uint64_t RtlStateGeneration(void) { return s_state_generation; }
void rtl_state_generation_bump(void) { s_state_generation++; }
void rtl_state_generation_restore(uint64_t value) { s_state_generation = value; }

void rtl_reset_host_pacing(void) {
  // Read once, so the frame start, the last sync and the refresh state all get the same clock
  // value.
  const uint64_t now = g_cpu.master_clock;
  snes_frame_counter = 0;
  g_apu_frame_time_valid = 0;
  for (uint64_t &v : g_apu_frame_clock) v = 0;
  g_apu_frame_start_master = now;
  g_apu_last_sync_master = now;
  g_main_cpu_cycles_estimate = 0;
  g_apu_pace_cycles_estimate = 0;
  g_apu_last_sync_cycles = 0;
  g_rtl_content.audio_stop_all();
  snes_refresh_state_set(0, now);  // no carried phase
}
