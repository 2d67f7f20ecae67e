/*
 * Tests the game-registration globals: registering a record sets the title and the tier-2 capture
 * default, the state generation counter bumps and restores, and the host pacing reset clears the
 * APU timeline and re-anchors it at the current master clock. All of this state is process-wide,
 * so each test puts back what it changed (the saved record, the refresh state and the master
 * clock) before it ends.
 */
#include "runtime/rtl/game_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "mods/mod_audio.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/rtl/run_frame.h"

namespace {

TEST(GameRegistration, TitleFollowsTheRegisteredRecord) {
  // Saved so the test can register it again at the end; later tests read the same global record.
  const GameInfo *saved = g_rtl_game_info;
  // Clears the switch from the environment, so the false return below holds however the tests were
  // started.
  unsetenv("CORVANE_MSU1");
  EXPECT_FALSE(RtlRegisterGame(nullptr));  // the MSU-1 stays off without its switch
  EXPECT_EQ(g_rtl_game_info, nullptr);
  EXPECT_STREQ(rtl_game_title(), "unknown");
  // A record with no id still becomes the registered one, but the title falls back to "unknown".
  GameInfo no_id = {};
  RtlRegisterGame(&no_id);
  EXPECT_EQ(g_rtl_game_info, &no_id);
  EXPECT_STREQ(rtl_game_title(), "unknown");
  GameInfo named = {};
  named.id = "thistlemoor";
  named.tier2_default = 1;
  RtlRegisterGame(&named);
  EXPECT_STREQ(rtl_game_title(), "thistlemoor");
  EXPECT_EQ(tier2_capture_enabled(), 1);  // the record turns the capture default on
  RtlRegisterGame(nullptr);
  EXPECT_EQ(tier2_capture_enabled(), 0);  // and a null record turns it off
  RtlRegisterGame(saved);
}

TEST(GameRegistration, StateGenerationBumpsAndRestores) {
  // Checked relative to g0 because the counter is shared by the whole process and earlier tests
  // may already have bumped it.
  uint64_t g0 = RtlStateGeneration();
  rtl_state_generation_bump();
  rtl_state_generation_bump();
  EXPECT_EQ(RtlStateGeneration(), g0 + 2);
  // A rollback load notes the value and puts it back.
  rtl_state_generation_restore(g0 + 1);
  EXPECT_EQ(RtlStateGeneration(), g0 + 1);
}

TEST(GameRegistration, HostPacingResetClearsTheTimeline) {
  // Every field is set to a non-zero value so that each reset below can be seen.
  g_cpu.master_clock = 123456789;
  g_apu_frame_time_valid = 1;
  for (uint64_t &v : g_apu_frame_clock) v = 77;
  g_apu_frame_start_master = 5;
  g_apu_last_sync_master = 6;
  g_main_cpu_cycles_estimate = 1000;
  g_apu_pace_cycles_estimate = 2000;
  g_apu_last_sync_cycles = 3000;
  snes_frame_counter = 99;
  snes_refresh_state_set(1000, 5);
  // Read before the reset, which must raise it by exactly one.
  uint32_t resets = snes_mod_audio_reset_generation();
  rtl_reset_host_pacing();
  EXPECT_EQ(g_apu_frame_time_valid, 0);
  for (uint64_t v : g_apu_frame_clock) EXPECT_EQ(v, 0u);
  // The two master marks are moved to the current master clock, not zeroed.
  EXPECT_EQ(g_apu_frame_start_master, 123456789u);
  EXPECT_EQ(g_apu_last_sync_master, 123456789u);
  EXPECT_EQ(g_main_cpu_cycles_estimate, 0u);
  EXPECT_EQ(g_apu_pace_cycles_estimate, 0u);
  EXPECT_EQ(g_apu_last_sync_cycles, 0u);
  EXPECT_EQ(snes_mod_audio_reset_generation(), resets + 1);  // mod sounds stopped
  EXPECT_EQ(snes_frame_counter, 0u);
  uint64_t phase = 1, mark = 0;
  snes_refresh_state_get(&phase, &mark);
  EXPECT_EQ(phase, 0u);  // no carried phase
  EXPECT_EQ(mark, 123456789u);
  // Puts the refresh state and the clock back so later tests do not inherit them.
  snes_refresh_state_set(0, 0);
  g_cpu.master_clock = 0;
}

}  // namespace
