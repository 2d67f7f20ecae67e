#include "host/launcher_bridge.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <memory>
#include <string>

#include "config_test_util.h"
#include "host/config.h"
#include "host/config_writer.h"
#include "host/frame_blend.h"
#include "host/game_host_state.h"
#include "host/gamepads.h"
#include "host/host_api.h"
#include "host/host_commands.h"
#include "host/host_present.h"
#include "host/renderer.h"
#include "host/renderer_opengl.h"
#include "host/options_services.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"
#include "launcher/launcher_settings.h"
#include "runtime/rtl/runahead.h"
#include "platform/corvane_paths.h"
#include "title/kro_display.h"
#include "title/kro_options.h"
#include "title/kro_widescreen.h"

namespace {

std::string Data(const char *name) { return std::string(CORVANE_SOURCE_DIR) + "/tests/launcher/data/" + name; }

class LauncherBridgeTest : public ConfigFolderTest {
 protected:
  void SetUp() override {
    ConfigFolderTest::SetUp();
    ASSERT_TRUE(write_file("config.ini", read_file(Data("bridge_in.ini"))));
    ASSERT_TRUE(ParseConfigFile("config.ini"));
    g_active_config_file = "config.ini";
    game_host_adopt(&kGameHost);
    game_host_parse_identity(&kGameHost);
    launcher_bridge_reset_for_tests();
  }
  void TearDown() override {
    g_active_config_file = nullptr;
    corvane_desktop_request_renderer_restart("");
    g_game = nullptr;
    ConfigFolderTest::TearDown();
  }
  RecompLauncherCHostConfig settings{};
  RecompLauncherCSeed seed{};
};

TEST_F(LauncherBridgeTest, SeedFromTheTitleAndTheConfiguration) {
  EXPECT_EQ(LauncherSeed(&settings, &seed, "config.ini", 0), 0);
  EXPECT_EQ(settings.VSync, 2);          // vsync 0 is Off
  EXPECT_EQ(settings.Deadzone, 10);      // 3277 axis units
  EXPECT_EQ(settings.DeadzoneP2, 10);
  EXPECT_EQ(settings.WindowScale, 3);
  EXPECT_EQ(settings.SourceP1, 1);
  EXPECT_EQ(settings.SourceP2, 0);
  EXPECT_EQ(settings.AudioFreq, 44100);
  EXPECT_STREQ(seed.console_name, "SUPER NINTENDO");
  EXPECT_STREQ(seed.media_noun, "ROM");
  EXPECT_STREQ(seed.title, kGameHost.display_name);
  EXPECT_EQ(std::string(seed.region), std::string("(") + kGameHost.region + ")");
  EXPECT_EQ(seed.player_count, 1);
  // The title's own aspect list: no built-in aspect row.
  EXPECT_EQ(seed.aspect_offered, 0);
  ASSERT_EQ(seed.aspect_option_count, kGameHost.aspect_label_count);
  EXPECT_EQ(seed.aspect_options, kGameHost.aspect_labels);
  EXPECT_STREQ(seed.aspect_label, kGameHost.aspect_label);
  // The renderer list starts Auto, OpenGL; the configured one is chosen.
  ASSERT_GE(seed.renderer_count, 2);
  EXPECT_STREQ(seed.renderer_labels[0], "Auto");
  EXPECT_STREQ(seed.renderer_labels[1], "OpenGL");
  EXPECT_EQ(settings.RendererIndex, 1);
  EXPECT_STREQ(corvane_desktop_renderer_id_at(99), "auto");
  EXPECT_EQ(seed.vsync_offered, 1);
  EXPECT_EQ(seed.rewind_offered, kGameHost.rewind_offered ? 1 : 0);
  EXPECT_EQ(seed.in_game_launcher_offered, 1);
  EXPECT_STREQ(seed.config_path, "config.ini");
  EXPECT_EQ(seed.has_expected_crc32, g_rom_identity_ok ? 1 : 0);
  EXPECT_EQ(launcher_settings_supported(&seed), 1);
  EXPECT_EQ(seed.mod_provider, nullptr);  // mods were not started
}

// A first start writes the title's default file; the launcher must offer the
// keyboard to player 1 then, and PLAY must keep it so.
TEST_F(LauncherBridgeTest, AFirstStartSeedsAndCommitsTheKeyboardForPlayerOne) {
  remove("config.ini");
  ConfigResetForTests();
  ConfigTitleOptions title = ConfigTitleOptionsFromDescriptor(&kGameHost);
  testing::internal::CaptureStdout();
  EnsureConfigIniNextToExe("./prog", &title);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ParseConfigFile("config.ini"));
  EXPECT_EQ(g_config.source_p1, 1);
  ASSERT_EQ(LauncherSeed(&settings, &seed, "config.ini", 0), 0);
  EXPECT_EQ(settings.SourceP1, 1);
  EXPECT_EQ(settings.SourceP2, 2);  // player 2 still takes a gamepad when one is there
}

// The launcher writes its changed rows, then the host rewrites its own keys:
// only the changed rows move.
TEST_F(LauncherBridgeTest, CommitRewritesOnlyTheChangedRows) {
  LauncherSeed(&settings, &seed, "config.ini", 0);
  RecompLauncherCHostConfig baseline = settings;
  settings.VSync = 3;
  settings.Deadzone = 20;
  settings.Volume = 55;
  settings.WindowScale = 4;
  settings.RendererIndex = 0;
  strcpy(settings.Renderer, "auto");
  launcher_settings_save(&settings, &baseline, &seed);
  LauncherCommit(&settings, "config.ini");
  EXPECT_EQ(g_config.vsync, 2);
  EXPECT_EQ(g_config.gamepad_deadzone, 6553);
  EXPECT_EQ(ConfigGamepadDeadzone(1), 3277);  // player 2 keeps 10 %
  EXPECT_STREQ(g_config.renderer, "auto");
  EXPECT_EQ(g_config.enable_audio, 1);
  EXPECT_EQ(read_file("config.ini"), read_file(Data("bridge_golden.ini")));
  // Percent and axis units round-trip: 10 % is 3277.
  EXPECT_EQ(ConfigDeadzoneFromPercent(10), 3277);
}

// How often `what` occurs in `text`.
size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// A launcher run where the player changed nothing writes every value back as
// it was read: one the launcher's controls cannot show, one it shows and
// converts (percent dead zones, the derived sources), and one it does not
// show at all. g_config itself does not move.
TEST_F(LauncherBridgeTest, ACommitWithoutChangesKeepsEveryRowAsRead) {
  GameHostDescriptor desc = kGameHost;
  desc.rewind_offered = 1;
  desc.aspect_offered = 1;
  desc.aspect_labels = nullptr;
  game_host_adopt(&desc);
  struct Case {
    const char *file;
    const char *kept;  // in the file after the commit, once
  } cases[] = {
      {"[Sound]\nEnableAudio = 0\n", "EnableAudio = 0\n"},
      {"[Controller]\nSourceP1 = 1\n[GamepadMap]\nEnableGamepad1 = true\n", "EnableGamepad1 = true\n"},
      {"[Controller]\nSourceP2 = 0\n[GamepadMap]\nEnableGamepad2 = true\n", "EnableGamepad2 = true\n"},
      {"[Controller]\nSourceP1 = 2\n[GamepadMap]\nEnableGamepad1 = false\n", "EnableGamepad1 = false\n"},
      {"[GamepadMap]\nGamepadDeadzone = 5000\n", "GamepadDeadzone = 5000\n"},  // 15.3 %
      {"[General]\nRunAhead = 3\n", "RunAhead = 3\n"},
      {"[Graphics]\nWindowScale = 9\n", "WindowScale = 9\n"},
      {"[Graphics]\nWindowScale = 0\n", "WindowScale = 3\n"},  // the writer's word for "not set"
      {"[Graphics]\nDisplayAspect = 1:1\n", "DisplayAspect = 1:1\n"},
      {"[Graphics]\nOutputMethod = SDL\nRenderer = vulkan\n", "Renderer = vulkan\n"},
      {"[Graphics]\nFullscreen = 2\n", "Fullscreen = 2\n"},
      {"[Graphics]\nVSync = adaptive\n", "VSync = adaptive\n"},
      {"[Sound]\nAudioFreq = 22050\n", "AudioFreq = 22050\n"},
      {"[Sound]\nVolume = 37\n", "Volume = 37\n"},
      {"[General]\nSkipLauncher = 1\n", "SkipLauncher = 1\n"},
      {"[Rewind]\nDepth = 200\nEnabled = 0\n", "Depth = 200\nEnabled = 0\n"},
      {"[Netplay]\nPlayerName = Ada\n", "PlayerName = Ada\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    ConfigResetForTests();
    ConfigEnableRewindKeys();
    ASSERT_TRUE(write_file("config.ini", c.file));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ParseConfigFile("config.ini"));
    LauncherSeed(&settings, &seed, "config.ini", 0);
    Config before = g_config;
    LauncherCommit(&settings, "config.ini");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(memcmp(&before, &g_config, sizeof(Config)), 0) << "g_config moved";
    std::string text = read_file("config.ini");
    EXPECT_EQ(Count(text, c.kept), 1u) << text;
  }
}

// What the player changes moves, with what follows from it: a changed source
// sets its gamepad switch; a changed renderer sets the output method, so the
// file never names OpenGL beside another renderer.
TEST_F(LauncherBridgeTest, ChangedRowsMoveWithWhatFollowsFromThem) {
  struct Case {
    const char *name;
    const char *file;
    void (*change)(RecompLauncherCHostConfig *);
    const char *written[2];
  } cases[] = {
      {"player 1 takes the gamepad", "[Controller]\nSourceP1 = 1\n[GamepadMap]\nEnableGamepad1 = false\n",
       [](RecompLauncherCHostConfig *s) { s->SourceP1 = 2; }, {"SourceP1 = 2\n", "EnableGamepad1 = true\n"}},
      {"player 2 leaves the gamepad", "[Controller]\nSourceP2 = 2\n[GamepadMap]\nEnableGamepad2 = true\n",
       [](RecompLauncherCHostConfig *s) { s->SourceP2 = 1; }, {"SourceP2 = 1\n", "EnableGamepad2 = false\n"}},
      {"Auto beside OpenGL", "[Graphics]\nOutputMethod = OpenGL\nRenderer = opengl\n",
       [](RecompLauncherCHostConfig *s) { s->RendererIndex = 0; }, {"OutputMethod = SDL\n", "Renderer = auto\n"}},
      {"OpenGL beside SDL", "[Graphics]\nOutputMethod = SDL\nRenderer = auto\n",
       [](RecompLauncherCHostConfig *s) { s->RendererIndex = 1; },
       {"OutputMethod = OpenGL\n", "Renderer = opengl\n"}},
      {"output method alone", "[Graphics]\nOutputMethod = SDL\n",
       [](RecompLauncherCHostConfig *s) { s->OutputMethod = 1; },
       {"OutputMethod = SDL-Software\n", "Renderer = software\n"}},
      {"sound turned on", "[Sound]\nEnableAudio = 0\n", [](RecompLauncherCHostConfig *s) { s->EnableAudio = 1; },
       {"EnableAudio = 1\n", "[Sound]\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ConfigResetForTests();
    ASSERT_TRUE(write_file("config.ini", c.file));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ParseConfigFile("config.ini"));
    LauncherSeed(&settings, &seed, "config.ini", 0);
    c.change(&settings);
    LauncherCommit(&settings, "config.ini");
    testing::internal::GetCapturedStdout();
    std::string text = read_file("config.ini");
    for (const char *line : c.written) EXPECT_EQ(Count(text, line), 1u) << line << "\n" << text;
  }
}

// The netplay name is a setting the launcher edits: it comes in with the
// seed and goes back to [Netplay] PlayerName, cut to 63 characters.
TEST_F(LauncherBridgeTest, PlayerNameTravelsThroughSeedAndCommit) {
  snprintf(g_config.player_name, sizeof(g_config.player_name), "Ada");
  LauncherSeed(&settings, &seed, "config.ini", 0);
  EXPECT_STREQ(settings.PlayerName, "Ada");
  snprintf(settings.PlayerName, sizeof(settings.PlayerName), "Grace");
  LauncherCommit(&settings, "config.ini");
  EXPECT_STREQ(g_config.player_name, "Grace");
  EXPECT_NE(read_file("config.ini").find("PlayerName = Grace"), std::string::npos) << read_file("config.ini");
  memset(settings.PlayerName, 'x', sizeof(settings.PlayerName));  // no terminator
  LauncherCommit(&settings, "config.ini");
  EXPECT_EQ(strlen(g_config.player_name), 63u);
}

TEST_F(LauncherBridgeTest, SettingsApplyRestartsOnlyForRendererOrRate) {
  ASSERT_EQ(corvane_desktop_settings_read(&settings), 1);
  RecompLauncherCHostConfig changed = settings;
  changed.Volume = 30;
  EXPECT_EQ(corvane_desktop_settings_apply(&changed), 0);
  EXPECT_EQ(g_config.volume, 30);
  EXPECT_STREQ(host_pending_renderer_restart(), "");
  changed.AudioFreq = 48000;
  EXPECT_EQ(corvane_desktop_settings_apply(&changed), 1);
  EXPECT_STREQ(host_pending_renderer_restart(), "opengl");
  // A rate the host cannot hold keeps the configured one.
  changed.AudioFreq = 96000;
  EXPECT_EQ(corvane_desktop_settings_apply(&changed), 0);
  EXPECT_EQ(g_config.audio_freq, 48000);
}

TEST_F(LauncherBridgeTest, AspectRowsByDescriptor) {
  static int choice;
  GameHostDescriptor desc = kGameHost;
  // A title list with a count of 0 still reads the title's choice.
  static const char *const labels[] = {"Off"};
  desc.aspect_labels = labels;
  desc.aspect_label_count = 0;
  desc.launcher_widescreen_get = [] { return 1; };
  desc.launcher_widescreen_set = [](int c) { choice = c; };
  static const RecompLauncherCModProvider kProvider{};
  desc.mod_provider_factory = [] { return &kProvider; };
  game_host_adopt(&desc);
  LauncherSeed(&settings, &seed, "config.ini", 1);
  EXPECT_EQ(seed.mod_provider, &kProvider);
  EXPECT_EQ(seed.aspect_option_count, 0);
  EXPECT_EQ(settings.DisplayAspect, 1);
  EXPECT_EQ(seed.battery_save_path, nullptr);  // in game
  settings.DisplayAspect = 0;
  g_config.display_aspect = 2;
  LauncherCommit(&settings, "config.ini");
  EXPECT_EQ(choice, 0);
  EXPECT_EQ(g_config.display_aspect, 2);  // no aspect row: left alone

  // The built-in list of three.
  desc = kGameHost;
  desc.aspect_labels = nullptr;
  desc.aspect_offered = 1;
  game_host_adopt(&desc);
  LauncherSeed(&settings, &seed, "config.ini", 0);
  EXPECT_EQ(seed.aspect_offered, 1);
  ASSERT_EQ(seed.aspect_option_count, 3);
  EXPECT_STREQ(seed.aspect_options[2], "1:1 (Square frame)");
  EXPECT_STREQ(seed.aspect_label, "Display aspect");
  EXPECT_EQ(settings.DisplayAspect, 2);
  settings.DisplayAspect = 7;
  LauncherCommit(&settings, "config.ini");
  EXPECT_EQ(g_config.display_aspect, 0);  // above 2 becomes 0
}

// The title's launcher hooks through the bridge: the icon beside the
// executable (missing here) becomes the seed's, and a widescreen row the
// player left alone is not written back, even when the setting changed
// meanwhile; a changed row is.
TEST_F(LauncherBridgeTest, TitleIconAndAnUntouchedWidescreenRow) {
  host_install_options_services();
  char dir[1024] = "";
  ASSERT_TRUE(corvane_exe_dir_path("", dir, sizeof dir));
  LauncherSeed(&settings, &seed, "config.ini", 0);
  ASSERT_NE(seed.icon_path, nullptr);
  EXPECT_EQ(std::string(seed.icon_path), std::string(dir) + "assets/icon.png");
  EXPECT_EQ(settings.DisplayAspect, 0);
  g_config.widescreen = 1;  // switched on in the options menu meanwhile
  g_kro_aspect = 3;         // and a mod chose 32:9
  LauncherCommit(&settings, "config.ini");
  EXPECT_EQ(g_config.widescreen, 1);
  EXPECT_EQ(g_kro_aspect, 3) << "the setting was not set again";

  g_config.widescreen = 0;
  LauncherSeed(&settings, &seed, "config.ini", 0);
  settings.DisplayAspect = 1;
  LauncherCommit(&settings, "config.ini");
  EXPECT_EQ(g_config.widescreen, 1);
  EXPECT_EQ(g_kro_aspect, 1);
  EXPECT_NE(read_file("config.ini").find("Widescreen = 1"), std::string::npos);
  KroOptions_InstallServices(nullptr);
  KroDisplay_InstallServices(nullptr);
}

// The seed carries the digests this build was configured with (the CMake
// cache's CORVANE_ROM_SHA256 / CORVANE_ROM_CRC32, or the fixture's with
// CORVANE_FIXTURE_DIGESTS): only that image verifies and opens Play, a copy
// with one byte changed does not. A build without digests takes any
// readable file, unverified.
// config.local.ini overrides rows of config.ini on this machine. A launcher
// run (the launcher's own load and save, then the host's commit) where the
// player changed nothing leaves config.ini as it was, byte for byte, and
// the game keeps the local values; a row the player changes goes to
// config.ini, never to the local file, and the log says the local value
// still wins at the next start.
TEST_F(LauncherBridgeTest, ConfigLocalIniOverridesAreNeitherChangesNorWrittenToConfigIni) {
  const std::string local =
      "[Sound]\nVolume = 30\n[Graphics]\nWidescreen = 1\nOutputMethod = SDL\n"
      "[Controller]\nBackgroundInput = 1\n[General]\nRunAhead = 2\n";
  ConfigTitleOptions title = ConfigTitleOptionsFromDescriptor(&kGameHost);
  // A config.ini as the writer leaves it, without the rows the local file
  // adds (Widescreen, BackgroundInput, RunAhead).
  ConfigResetForTests();
  ASSERT_TRUE(write_file("config.ini", "[Graphics]\nOutputMethod = OpenGL\n[Sound]\nVolume = 80\nEnableAudio = 0\n"));
  ConfigStartupPhase(&title, nullptr);
  ASSERT_TRUE(WriteConfigFile(nullptr));
  std::string as_written = read_file("config.ini");
  for (const char *row : {"RunAhead", "Widescreen", "BackgroundInput"}) {
    size_t at = as_written.find(std::string(row) + " = ");
    ASSERT_NE(at, std::string::npos) << as_written;
    as_written.erase(at, as_written.find('\n', at) + 1 - at);
  }
  ASSERT_TRUE(write_file("config.ini", as_written));
  ASSERT_TRUE(write_file("config.local.ini", local));

  struct Case {
    const char *name;
    void (*change)(RecompLauncherCHostConfig *);
    const char *written;  // null: config.ini as it was
  } cases[] = {
      {"nothing changed", [](RecompLauncherCHostConfig *) {}, nullptr},
      {"volume changed", [](RecompLauncherCHostConfig *s) { s->Volume = 55; }, "Volume = 55\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file("config.ini", as_written));
    ConfigResetForTests();
    game_host_adopt(&kGameHost);
    launcher_bridge_reset_for_tests();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ConfigStartupPhase(&title, nullptr);
    ASSERT_EQ(g_config.output_method, 0);
    ASSERT_EQ(g_config.volume, 30);
    LauncherSeed(&settings, &seed, g_active_config_file, 0);
    // The launcher window's own steps around the player's changes.
    launcher_settings_load(&settings, &seed);
    EXPECT_EQ(settings.OutputMethod, 0);
    EXPECT_EQ(settings.Volume, 30);
    EXPECT_EQ(settings.RunAhead, 2);
    const RecompLauncherCHostConfig given = settings, baseline = settings;
    c.change(&settings);
    launcher_settings_save(&settings, &baseline, &seed);
    launcher_settings_keep_untouched(&settings, &given, &baseline, &seed);
    LauncherCommit(&settings, g_active_config_file);
    WriteConfigFile(g_active_config_file);  // at shutdown
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file("config.local.ini"), local);
    EXPECT_EQ(g_config.output_method, 0);
    EXPECT_EQ(g_config.widescreen, 1);
    EXPECT_EQ(g_config.background_input, 1);
    EXPECT_EQ(g_config.run_ahead, 2);
    std::string text = read_file("config.ini");
    if (!c.written) {
      EXPECT_EQ(g_config.volume, 30);
      EXPECT_EQ(text, as_written);
      EXPECT_EQ(err.find("config.local.ini sets it too"), std::string::npos) << err;
      continue;
    }
    EXPECT_EQ(g_config.volume, 55);
    EXPECT_EQ(Count(text, c.written), 1u) << text;
    std::string expected = as_written;
    expected.replace(expected.find("Volume = 80\n"), strlen("Volume = 80\n"), c.written);
    EXPECT_EQ(text, expected);
    EXPECT_NE(err.find("launcher: [Sound] Volume = 55 is written to config.ini, but config.local.ini sets it too (30) "
                       "and wins at the next start"),
              std::string::npos)
        << err;
    EXPECT_EQ(Count(err, "config.local.ini sets it too"), 1u) << err;
  }
}

TEST_F(LauncherBridgeTest, TheBuildsDigestsGatePlay) {
  std::string fixture = CORVANE_FIXTURE_ROM;
  bool digests = !std::string(CORVANE_EXPECTED_SHA256).empty();
  if (digests && fixture.empty()) GTEST_SKIP() << "this build expects an image the tests do not have";
  std::string image = read_file(fixture.empty() ? std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc" : fixture);
  ASSERT_FALSE(image.empty());
  ASSERT_TRUE(write_file("expected.sfc", image));
  image[0x100] ^= 1;
  ASSERT_TRUE(write_file("changed.sfc", image));
  LauncherSeed(&settings, &seed, "config.ini", 0);
  EXPECT_EQ(seed.has_expected_crc32, digests ? 1 : 0);
  EXPECT_EQ(seed.expected_sha256_count, digests ? 1 : 0);
  auto model = std::make_unique<LauncherModel>();
  struct Case {
    const char *file;
    bool verified, can_launch;
  } cases[] = {{"expected.sfc", digests, true}, {"changed.sfc", false, !digests}};
  for (const Case &c : cases) {
    launcher_model_init(model.get(), &settings, &seed, nullptr);
    launcher_model_set_rom(model.get(), c.file);
    EXPECT_EQ(launcher_model_rom_verified(model.get()), c.verified) << c.file;
    EXPECT_EQ(launcher_model_can_launch(model.get()), c.can_launch) << c.file;
  }
}

// What a running game takes from an Apply without a restart: the window
// (scale, fullscreen and back, a fixed size left alone), the swap interval
// handed to the renderer, frame blending, run-ahead, the mixer volume and the pads
// dealt again under new sources. On SDL's off-screen video driver.
class LiveSettingsTest : public LauncherBridgeTest {
 protected:
  void SetUp() override {
    LauncherBridgeTest::SetUp();
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
    saved_funcs = g_renderer_funcs;
    g_renderer_funcs = RendererFuncs{};
    g_renderer_funcs.Reconfigure = [] { reconfigured++; };
    reconfigured = 0;
    g_win_flags = 0;
    g_current_window_scale = 1;
    g_window = SDL_CreateWindow("live", 100, 100, 0);
    ASSERT_NE(g_window, nullptr) << SDL_GetError();
    GamepadsClearSlots();
    GamepadsSetSelftestPad(0);
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "live pad";
    pad = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(pad, 0u) << SDL_GetError();
  }
  void TearDown() override {
    GamepadsCloseAll();
    if (pad) SDL_DetachVirtualJoystick(pad);
    if (g_window) SDL_DestroyWindow(g_window);
    g_window = nullptr;
    g_win_flags = 0;
    if (g_blend) recomp_frame_blend_destroy(g_blend);
    g_blend = nullptr;
    g_renderer_funcs = saved_funcs;
    g_cmd.pad_buttons = 0;
    g_cmd.cursor_hidden = false;
    corvane_opengl_set_vsync(1);
    snes_runahead_set_frames(0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD);
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    LauncherBridgeTest::TearDown();
  }
  void WindowSize(int *w, int *h) {
    SDL_SyncWindow(g_window);
    SDL_GetWindowSize(g_window, w, h);
  }
  static int reconfigured;
  RendererFuncs saved_funcs{};
  SDL_JoystickID pad = 0;
};
int LiveSettingsTest::reconfigured;

TEST_F(LiveSettingsTest, WindowSwapIntervalBlendRunAheadVolumeAndPads) {
  const int bw = game_host_window_base_width(g_game, g_snes_width), bh = game_host_window_base_height(g_game);
  ASSERT_EQ(corvane_desktop_settings_read(&settings), 1);
  RecompLauncherCHostConfig s = settings;
  // The off-screen display is 1024 x 768: scale 3 is the largest that fits.
  s.WindowScale = 2;
  s.VSync = 3;  // adaptive
  s.FrameBlend = 1;
  s.SourceP1 = 2;  // the gamepad plays player 1 from now on
  s.Volume = 30;
  s.RunAhead = 2;
  g_cmd.pad_buttons = 0x10;  // held before: must not stay pressed
  ASSERT_EQ(g_blend, nullptr);
  EXPECT_EQ(corvane_desktop_settings_apply(&s), 0);
  int w = 0, h = 0;
  WindowSize(&w, &h);
  EXPECT_EQ(g_current_window_scale, 2);
  EXPECT_EQ(w, bw * 2);
  EXPECT_EQ(h, bh * 2);
  EXPECT_EQ(OpenGLRenderer_SwapInterval(), -1);
  EXPECT_GE(reconfigured, 1);
  EXPECT_NE(g_blend, nullptr);
  EXPECT_EQ(g_cmd.mixer_volume, MixerVolumeFor(30));
  EXPECT_EQ(snes_runahead_frames(), 2);
  EXPECT_EQ(g_gamepad[0].joystick_id, pad);
  EXPECT_EQ(g_cmd.pad_buttons, 0u);

  // Fullscreen: the window's flag and the cursor; no resize while it lasts.
  s.Fullscreen = 1;
  s.WindowScale = 3;
  s.VSync = 2;
  EXPECT_EQ(corvane_desktop_settings_apply(&s), 0);
  SDL_SyncWindow(g_window);
  EXPECT_TRUE(g_win_flags & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(g_cmd.cursor_hidden);
  EXPECT_EQ(g_current_window_scale, 2);
  EXPECT_EQ(OpenGLRenderer_SwapInterval(), 0);
  // Windowed again: the configured scale sizes the window.
  s.Fullscreen = 0;
  EXPECT_EQ(corvane_desktop_settings_apply(&s), 0);
  EXPECT_FALSE(g_win_flags & SDL_WINDOW_FULLSCREEN);
  EXPECT_FALSE(SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN);
  EXPECT_FALSE(g_cmd.cursor_hidden);
  WindowSize(&w, &h);
  EXPECT_EQ(w, bw * 3);
  EXPECT_EQ(h, bh * 3);

  // A fixed window size is never resized by the scale.
  g_config.window_width = 800;
  g_config.window_height = 480;
  SDL_SetWindowSize(g_window, 800, 480);
  s.WindowScale = 1;
  EXPECT_EQ(corvane_desktop_settings_apply(&s), 0);
  WindowSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 480);

  // Same sources: the pads keep their slots and what they hold.
  g_cmd.pad_buttons = 0x20;
  s.Volume = 60;
  EXPECT_EQ(corvane_desktop_settings_apply(&s), 0);
  EXPECT_EQ(g_cmd.pad_buttons, 0x20u);
  EXPECT_EQ(g_gamepad[0].joystick_id, pad);
  // Back to the keyboard: the pad leaves player 1's slot.
  s.SourceP1 = 1;
  EXPECT_EQ(corvane_desktop_settings_apply(&s), 0);
  EXPECT_EQ(g_gamepad[0].joystick_id, 0u);
  EXPECT_EQ(g_cmd.pad_buttons, 0u);
}

}  // namespace
