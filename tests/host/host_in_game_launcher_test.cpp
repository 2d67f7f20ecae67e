// The in-game launcher's answers against a stand-in launcher: closing the
// window, quitting, a setting a running game takes, and one that needs a
// restart when the resume state cannot be saved.
#include "host/host_in_game_launcher.h"

#include <gtest/gtest.h>

#include <string>

#include "config_test_util.h"
#include "host/config.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/gamepads.h"
#include "host/host_launcher.h"
#include "host/launcher_bridge.h"
#include "host/relaunch.h"

namespace {

struct InGameFake {
  static int answer;
  static int volume, rate;
  static int preserve_calls[2];
  static int seen_in_game;
  static int Run(const char *, RecompLauncherCHostConfig *settings, const RecompLauncherCSeed *seed, const char *,
                 const char *, char *out, int size) {
    seen_in_game = seed ? seed->in_game : -1;
    if (volume >= 0)
      settings->Volume = volume;
    if (rate >= 0)
      settings->AudioFreq = rate;
    snprintf(out, (size_t)size, "%s", "");
    return answer;
  }
  static void Preserve(int on) { preserve_calls[on ? 1 : 0]++; }
};
int InGameFake::answer, InGameFake::volume, InGameFake::rate, InGameFake::preserve_calls[2], InGameFake::seen_in_game;

class HostInGameLauncher : public ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    ASSERT_TRUE(write_file("config.ini", "[Sound]\nVolume = 80\nAudioFreq = 44100\n"));
    ASSERT_TRUE(ParseConfigFile("config.ini"));
    g_active_config_file = "config.ini";
    game_host_adopt(&kGameHost);
    // One round trip through the launcher's records settles the rows it
    // normalises (renderer, output method), as a running game's would be.
    static RecompLauncherCHostConfig settled;
    RecompLauncherCSeed seed;
    LauncherSeed(&settled, &seed, "config.ini", 1);
    LauncherCommit(&settled, "config.ini");
    static const HostLauncherServices kFake = {InGameFake::Run, InGameFake::Preserve, nullptr, nullptr, nullptr};
    host_install_launcher_services(&kFake);
    InGameFake::volume = InGameFake::rate = -1;
    InGameFake::preserve_calls[0] = InGameFake::preserve_calls[1] = 0;
    g_relaunch = HostRelaunchRequest{};
  }
  void TearDown() override {
    // A resume asks the run loop to reset its clock; with no loop here the
    // request is taken, so it does not wait for the next test's loop.
    host_take_clock_reset_request();
    host_install_launcher_services(nullptr);
    g_active_config_file = nullptr;
    g_game = nullptr;
    g_overlay_modal = false;
    ConfigFolderTest::TearDown();
  }
  std::string Run(int answer) {
    InGameFake::answer = answer;
    running = true;
    reason = nullptr;
    testing::internal::CaptureStderr();
    RunInGameLauncher(&running, &reason, "game.sfc");
    return testing::internal::GetCapturedStderr();
  }
  bool running = true;
  const char *reason = nullptr;
};

TEST_F(HostInGameLauncher, AnswersOfTheLauncher) {
  std::string before = read_file("config.ini");
  InGameFake::volume = 37;
  std::string err = Run(2);
  EXPECT_NE(err.find("in-game launcher OPEN - guest frozen until RESUME (or closing the launcher window)"),
            std::string::npos) << err;
  EXPECT_NE(err.find("in-game launcher: action=2 rom=(unchanged)"), std::string::npos) << err;
  EXPECT_TRUE(running);
  EXPECT_EQ(read_file("config.ini"), before) << "closing the window commits nothing";
  EXPECT_EQ(InGameFake::seen_in_game, 1);
  EXPECT_EQ(InGameFake::preserve_calls[1], 1);
  EXPECT_EQ(InGameFake::preserve_calls[0], 1);
  EXPECT_FALSE(g_overlay_modal);

  // A volume change is taken live.
  err = Run(0);
  EXPECT_TRUE(running);
  EXPECT_NE(err.find("in-game launcher CLOSED - settings applied, guest resuming"), std::string::npos) << err;
  EXPECT_EQ(g_config.volume, 37);
  EXPECT_FALSE(g_relaunch.requested);

  // Quit.
  err = Run(1);
  EXPECT_FALSE(running);
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason, "player quit from the in-game launcher");
}

TEST_F(HostInGameLauncher, ARestartWithoutAResumeStateKeepsTheGameGoing) {
  // "saves" is a file: the resume state cannot be written.
  ASSERT_TRUE(write_file("saves", "not a folder"));
  InGameFake::rate = 22050;
  std::string err = Run(0);
  EXPECT_TRUE(running);
  EXPECT_FALSE(g_relaunch.requested);
  EXPECT_NE(err.find("in-game launcher: the audio rate changed but the game could not be saved to restart; it "
                     "applies next time the game starts"),
            std::string::npos)
      << err;
  EXPECT_EQ(g_config.audio_freq, 22050);
}

}  // namespace

#include "host/host_api.h"
#include "host/overlay_selftest.h"

namespace {

TEST(HostInGameLauncherSelftest, OpensTheLauncherAtItsFrameOnce) {
  game_host_adopt(&kGameHost);
  host_take_open_launcher_request();
  setenv("CORVANE_INGAME_LAUNCHER_SELFTEST", "60", 1);
  OverlaySelftestConfigure();
  unsetenv("CORVANE_INGAME_LAUNCHER_SELFTEST");
  OverlaySelftestMainTick(59);
  EXPECT_FALSE(host_take_open_launcher_request());
  OverlaySelftestMainTick(60);
  EXPECT_EQ(host_take_open_launcher_request(), kGameHost.in_game_launcher);
  OverlaySelftestMainTick(61);
  EXPECT_FALSE(host_take_open_launcher_request());
  OverlaySelftestConfigure();
  g_game = nullptr;
}

}  // namespace
