// The title's game record: what the runtime finds in it and what its
// state-loaded and session-reset callbacks do to the frame driver.
#include "title/game_info.h"

#include <gtest/gtest.h>

#include "runtime/cpu/interp_bridge.h"
#include "runtime/rtl/beam_frame_driver.h"
#include "runtime/rtl/game_registration.h"

namespace {

TEST(TitleGameInfo, RecordHoldsTheSixCallbacksAndNothingElse) {
  EXPECT_STREQ(kGameInfo.id, "thistlemoor");
  EXPECT_STREQ(kGameInfo.save_prefix, "save");
  EXPECT_EQ(kGameInfo.run_frame, GameRunOneFrame);
  EXPECT_EQ(kGameInfo.draw_ppu_frame, GameDrawPpuFrame);
  EXPECT_EQ(kGameInfo.save_extra, GameStateSaveExtra);
  EXPECT_EQ(kGameInfo.load_extra, GameStateLoadExtra);
  EXPECT_EQ(kGameInfo.state_loaded, GameStateLoaded);
  EXPECT_EQ(kGameInfo.session_reset, GameSessionReset);
  EXPECT_EQ(kGameInfo.reset_hook, nullptr);
  EXPECT_EQ(kGameInfo.tier2_default, 0u);
  EXPECT_EQ(kGameInfo.min_snapshot_version, 0u);
  EXPECT_EQ(kGameInfo.rollback_extra_bound, nullptr);
  EXPECT_EQ(kGameInfo.rollback_save_extra, nullptr);
  EXPECT_EQ(kGameInfo.rollback_load_extra, nullptr);
  EXPECT_EQ(kGameInfo.snapshot_identity, nullptr);
  EXPECT_EQ(kGameInfo.snapshot_accept, nullptr);
  EXPECT_EQ(kGameInfo.save_load_gate, nullptr);
}

TEST(TitleGameInfo, StateWithoutExecutionBlockResumesAt8000) {
  GameSessionReset();
  EXPECT_EQ(snes_beam_frame_driver_resume_pc(), 0u);
  interp_bridge_set_lle_resume_pc(0x00C000);
  // No execution state was read: the driver restarts at $8000, not at the
  // bridge's resume PC.
  GameStateLoaded(10);
  EXPECT_EQ(snes_beam_frame_driver_resume_pc(), 0x8000u);
  EXPECT_FALSE(snes_beam_frame_driver_wai_halted());
  GameSessionReset();
  EXPECT_EQ(snes_beam_frame_driver_resume_pc(), 0u);
}

}  // namespace
