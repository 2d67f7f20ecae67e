#include "launcher/launcher_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

std::string Data(const char *name) { return std::string(CORVANE_SOURCE_DIR) + "/tests/launcher/data/" + name; }

RecompLauncherCSeed SnesSeed(const std::string &config) {
  static std::string keep;
  keep = config;
  RecompLauncherCSeed seed{};
  seed.console_name = "super nintendo";
  seed.config_path = keep.c_str();
  seed.shader_offered = 1;
  seed.aspect_offered = 1;
  seed.vsync_offered = 1;
  seed.frame_blend_offered = 1;
  seed.run_ahead_offered = 1;
  seed.renderer_offered = 1;
  return seed;
}

TEST(LauncherSettings, SupportedOnlyForSuperNintendo) {
  RecompLauncherCSeed seed{};
  EXPECT_EQ(launcher_settings_supported(nullptr), 0);
  EXPECT_EQ(launcher_settings_supported(&seed), 0);
  seed.console_name = "Super Nintendo";
  EXPECT_EQ(launcher_settings_supported(&seed), 1);
  seed.console_name = "SNES";
  EXPECT_EQ(launcher_settings_supported(&seed), 0);
  EXPECT_EQ(equal("AbC", "aBc"), 1);
  EXPECT_EQ(equal("abc", "abcd"), 0);
  EXPECT_EQ(equal(nullptr, "x"), 0);
}

TEST(LauncherSettings, LoadReadsTheRowsItOwns) {
  RecompLauncherCSeed seed = SnesSeed(Data("settings_in.ini"));
  seed.rewind_offered = 1;
  RecompLauncherCHostConfig s{};
  s.AudioFreq = 44100;
  s.Depth = 50;
  s.OutputMethod = 0;
  launcher_settings_load(&s, &seed);
  EXPECT_EQ(s.WindowScale, 3);
  EXPECT_EQ(s.OutputMethod, 2);             // "opengl", any case
  EXPECT_EQ(s.VSync, 3);                    // Adaptive followed by a ";" comment
  EXPECT_EQ(s.DisplayAspect, 2);            // squareframe
  EXPECT_STREQ(s.Shader, "shaders/crt#1.glslp");  // text keeps comment characters
  EXPECT_EQ(s.LinearFiltering, 1);
  EXPECT_EQ(s.AudioFreq, 44100);            // letters after the number: ignored
  EXPECT_EQ(s.Volume, 80);
  EXPECT_EQ(s.Enabled, 1);
  EXPECT_EQ(s.Depth, 50);                   // 601 is out of range
  EXPECT_EQ(s.Interval, 4);
  EXPECT_EQ(s.SourceP1, 2);
  EXPECT_EQ(s.SourceP2, 1);
  EXPECT_EQ(s.Deadzone, 10);
  EXPECT_STREQ(s.GuidP1, "030000005e0400008e02000010010000");
  EXPECT_EQ(s.RunAhead, 1);
}

TEST(LauncherSettings, LoadEdgeCases) {
  TempDir dir("launcher-settings");
  struct Case {
    const char *text;
    bool rewind;
    int depth, freq;
  } cases[] = {
      {"[Rewind]\nDepth = 600\n[Sound]\nAudioFreq = 7999\n", true, 600, 32000},
      {"[Rewind]\nDepth = 600\n[Sound]\nAudioFreq = 8000 # low\n", false, 50, 8000},
      {"Depth = 100\n[Sound]\nAudioFreq=96000\n", true, 50, 96000},  // before any section: ignored
      {"[Rewind\nDepth = 100\n", true, 50, 32000},                  // header without "]"
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(write_file(dir / "config.ini", c.text));
    RecompLauncherCSeed seed = SnesSeed(dir / "config.ini");
    seed.rewind_offered = c.rewind;
    RecompLauncherCHostConfig s{};
    s.Depth = 50;
    s.AudioFreq = 32000;
    launcher_settings_load(&s, &seed);
    EXPECT_EQ(s.Depth, c.depth) << c.text;
    EXPECT_EQ(s.AudioFreq, c.freq) << c.text;
  }
  // An over-long line is dropped whole; the next line still reads.
  std::string text = "[Graphics]\nShader = " + std::string(3000, 'x') + "\nWindowScale = 5\n";
  ASSERT_TRUE(write_file(dir / "config.ini", text));
  RecompLauncherCSeed seed = SnesSeed(dir / "config.ini");
  RecompLauncherCHostConfig s{};
  launcher_settings_load(&s, &seed);
  EXPECT_STREQ(s.Shader, "");
  EXPECT_EQ(s.WindowScale, 5);
  // Another console: nothing read.
  seed.console_name = "PLAYSTATION";
  s = {};
  launcher_settings_load(&s, &seed);
  EXPECT_EQ(s.WindowScale, 0);
}

// The game reads config.local.ini (from the working folder) over config.ini,
// so the launcher shows the rows the same way: a row the player leaves alone
// is then no change. A changed row is still written to config.ini only.
TEST(LauncherSettings, LoadTakesConfigLocalIniOverConfigIniAndSaveWritesOnlyConfigIni) {
  TempDir dir("launcher-settings");
  testsupport::ScopedWorkingDir cwd(dir.path);
  const std::string local = "[Sound]\nVolume = 30\n[General]\nRunAhead = 2\n";
  ASSERT_TRUE(write_file(dir / "config.ini", "[Sound]\nVolume = 80\nAudioFreq = 48000\n"));
  ASSERT_TRUE(write_file(dir / "config.local.ini", local));
  RecompLauncherCSeed seed = SnesSeed(dir / "config.ini");
  RecompLauncherCHostConfig base{};
  launcher_settings_load(&base, &seed);
  EXPECT_EQ(base.Volume, 30);
  EXPECT_EQ(base.RunAhead, 2);
  EXPECT_EQ(base.AudioFreq, 48000);
  RecompLauncherCHostConfig s = base;
  s.Volume = 55;
  launcher_settings_save(&s, &base, &seed);
  EXPECT_EQ(read_file(dir / "config.ini"), "[Sound]\nVolume = 55\nAudioFreq = 48000\n");
  EXPECT_EQ(read_file(dir / "config.local.ini"), local);
}

// Only the changed rows move; a row with a line break, rows out of range
// and the [Rewind] rows without the rewind offer stay untouched.
TEST(LauncherSettings, SaveChangesOnlyChangedRows) {
  TempDir dir("launcher-settings");
  ASSERT_TRUE(write_file(dir / "config.ini", read_file(Data("settings_in.ini"))));
  RecompLauncherCSeed seed = SnesSeed(dir / "config.ini");
  RecompLauncherCHostConfig base{};
  launcher_settings_load(&base, &seed);
  RecompLauncherCHostConfig s = base;
  s.WindowScale = 4;
  s.OutputMethod = 0;                 // written as its first word
  base.DisplayAspect = 0;             // 2 differs: written as "1:1"
  s.Volume = 55;
  s.SourceP2 = 2;                     // also EnableGamepad2
  strcpy(s.Shader, "evil\nWindowScale = 8");
  s.Depth = 100;                      // [Rewind] not offered
  s.Enabled = 0;
  s.Fullscreen = 7;                   // out of range
  launcher_settings_save(&s, &base, &seed);
  EXPECT_EQ(read_file(dir / "config.ini"), read_file(Data("settings_golden.ini")));
}

// The model clamps what its controls cannot show (run-ahead 0..4, an
// out-of-range VSync); a row the player left alone goes back as it came in,
// a row the player changed goes back changed, and a row whose gate is off
// is never touched.
TEST(LauncherSettings, RowsThePlayerLeftAloneGoBackAsTheyCameIn) {
  RecompLauncherCSeed seed = SnesSeed("unused.ini");
  RecompLauncherCHostConfig given{};
  given.RunAhead = 6;
  given.VSync = 9;
  given.FrameBlend = 5;
  given.WindowScale = 9;
  given.EnableAudio = 0;
  given.Volume = 37;
  given.Depth = 700;  // [Rewind] not offered
  strcpy(given.Renderer, "vulkan");
  auto model = std::make_unique<LauncherModel>();
  launcher_model_init(model.get(), &given, &seed, nullptr);
  RecompLauncherCHostConfig baseline = model->settings;
  ASSERT_EQ(baseline.RunAhead, 4) << "the model no longer clamps: the case shows nothing";
  ASSERT_EQ(baseline.VSync, 1);
  ASSERT_EQ(baseline.FrameBlend, 1);
  model->settings.Volume = 50;  // the one change on a screen
  model->settings.Depth = 5;    // changed, but its row is not offered
  RecompLauncherCHostConfig out{};
  launcher_model_commit(model.get(), &out);
  launcher_settings_keep_untouched(&out, &given, &baseline, &seed);
  EXPECT_EQ(out.RunAhead, 6);
  EXPECT_EQ(out.VSync, 9);
  EXPECT_EQ(out.FrameBlend, 5);
  EXPECT_EQ(out.WindowScale, 9);
  EXPECT_EQ(out.EnableAudio, 0);
  EXPECT_STREQ(out.Renderer, "vulkan");
  EXPECT_EQ(out.Volume, 50);
  EXPECT_EQ(out.Depth, 5);
  // Another console: the block is handed back as the model left it.
  seed.console_name = "PLAYSTATION";
  launcher_model_commit(model.get(), &out);
  launcher_settings_keep_untouched(&out, &given, &baseline, &seed);
  EXPECT_EQ(out.RunAhead, 4);
}

}  // namespace
