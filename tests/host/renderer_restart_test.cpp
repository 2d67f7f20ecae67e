// The options menu's renderer restart: the choice is stored, the game saved
// to saves/resume.sav and the relaunch asked for; when the save fails the
// game keeps running and nothing is relaunched.
#include "host/renderer_restart.h"

#include <gtest/gtest.h>

#include "config_test_util.h"
#include "host/config.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/launcher_bridge.h"
#include "host/relaunch.h"
#include "runtime/rtl/session_fixture.h"

namespace {

class RendererRestartTest : public ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    ASSERT_TRUE(write_file("config.ini", "[Graphics]\nOutputMethod = OpenGL\n"));
    ASSERT_TRUE(ParseConfigFile("config.ini"));
    g_active_config_file = "config.ini";
    game_host_adopt(&kGameHost);
    launcher_bridge_reset_for_tests();
    saved_ = g_relaunch;
    g_relaunch = {};
    ASSERT_TRUE(session_.open("sys_bench"));
    session_.run(3);
  }
  void TearDown() override {
    g_relaunch = saved_;
    g_active_config_file = nullptr;
    corvane_desktop_request_renderer_restart("");
    g_game = nullptr;
    ConfigFolderTest::TearDown();
  }
  HostRelaunchRequest saved_{};
  CartSession session_;
};

TEST_F(RendererRestartTest, SavesTheResumeStateAndAsksForTheRelaunch) {
  corvane_desktop_request_renderer_restart("opengl");
  bool running = true;
  const char *reason = "loop ended";
  EXPECT_TRUE(RestartForRenderer(&running, &reason, "/games/thistlemoor.smc"));
  EXPECT_FALSE(running);
  EXPECT_STREQ(reason, "renderer switch requested by the game's menu");
  EXPECT_STREQ(host_pending_renderer_restart(), "");
  EXPECT_STREQ(g_config.renderer, "opengl");
  EXPECT_NE(read_file("config.ini").find("opengl"), std::string::npos);
  ASSERT_EQ(g_relaunch.requested, 1);
  EXPECT_EQ(g_relaunch.has_resume_state, 1);
  EXPECT_STREQ(g_relaunch.rom_path, "/games/thistlemoor.smc");
  std::string state = g_relaunch.resume_state_path;
  EXPECT_EQ(state.front(), '/');
  EXPECT_EQ(state.substr(state.size() - 17), "/saves/resume.sav");
  EXPECT_TRUE(testsupport::file_exists(state));
}

TEST_F(RendererRestartTest, AFailedSaveKeepsTheGameRunning) {
  // "saves" is a file: the state cannot be written below it.
  ASSERT_TRUE(write_file("saves", "not a folder"));
  corvane_desktop_request_renderer_restart("opengl");
  bool running = true;
  const char *reason = "loop ended";
  EXPECT_FALSE(RestartForRenderer(&running, &reason, "/games/thistlemoor.smc"));
  EXPECT_TRUE(running);
  EXPECT_STREQ(reason, "loop ended");
  EXPECT_EQ(g_relaunch.requested, 0);
  // The choice is stored for the next start, and the request is used up.
  EXPECT_STREQ(g_config.renderer, "opengl");
  EXPECT_STREQ(host_pending_renderer_restart(), "");
}

}  // namespace
