// The title's game record: what the runtime finds in it and what its
// state-loaded and session-reset callbacks do to the frame driver.
#include "title/game_info.h"

#include <gtest/gtest.h>

#include "runtime/cpu/interp_bridge.h"
#include "runtime/rtl/beam_frame_driver.h"
#include "runtime/rtl/game_registration.h"

namespace {

// Through the record the runtime keeps once the title registers it: the game
// is named, and its state-loaded and session-reset callbacks steer the frame
// driver.
TEST(TitleGameInfo, RegisteredRecordNamesTheGameAndSteersTheFrameDriver) {
  RtlRegisterGame(&kGameInfo);
  ASSERT_EQ(g_rtl_game_info, &kGameInfo);
  EXPECT_STREQ(rtl_game_title(), "thistlemoor");
  const GameInfo &game = *g_rtl_game_info;
  ASSERT_NE(game.session_reset, nullptr);
  ASSERT_NE(game.state_loaded, nullptr);
  game.session_reset();
  EXPECT_EQ(snes_beam_frame_driver_resume_pc(), 0u);
  interp_bridge_set_lle_resume_pc(0x00C000);
  // No execution state was read: the driver restarts at $8000, not at the
  // bridge's resume PC.
  game.state_loaded(10);
  EXPECT_EQ(snes_beam_frame_driver_resume_pc(), 0x8000u);
  EXPECT_FALSE(snes_beam_frame_driver_wai_halted());
  game.session_reset();
  EXPECT_EQ(snes_beam_frame_driver_resume_pc(), 0u);
  RtlRegisterGame(nullptr);
}

}  // namespace
