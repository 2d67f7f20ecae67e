// The config.ini reader: built-in defaults, value kinds and ranges, line
// messages with file and line, includes, the local overlay, migrations and
// the launcher's dead-zone keys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "config_test_util.h"
#include "host/config.h"
#include "host/config_writer.h"
#include "host/host_report.h"
#include "host/key_map.h"
#include "title/game_host_text.h"

namespace {

using ConfigReaderTest = ConfigFolderTest;

// Standard error without the host report's notes.
std::string WithoutNotes(const std::string &err) {
  // Walks the text line by line: end is the index just past each newline, or the text's size for a
  // last line without one, and lines starting with "[host +" are dropped. For "[host +1]
  // x\nWarning: y\n" only "Warning: y\n" remains.
  std::string out;
  for (size_t pos = 0, end; pos < err.size(); pos = end) {
    end = err.find('\n', pos);
    end = end == std::string::npos ? err.size() : end + 1;
    if (err.compare(pos, 7, "[host +") != 0)
      out += err.substr(pos, end - pos);
  }
  return out;
}

// Parses the given file, or config.ini for a null path, and returns what the parse printed to
// standard error.
std::string ParseCapturingStderr(const char *path) {
  testing::internal::CaptureStderr();
  ParseConfigFile(path);
  return testing::internal::GetCapturedStderr();
}

TEST_F(ConfigReaderTest, MissingFileKeepsBuiltinDefaultsAndBindings) {
  // With no config.ini the parse prints one warning and every setting keeps its built-in value;
  // the checks below are those values.
  std::string err = ParseCapturingStderr(nullptr);
  EXPECT_EQ(err, "Warning: Unable to read config file config.ini\n");
  const Config &c = g_config;
  EXPECT_EQ(c.audio_freq, 32000);
  EXPECT_EQ(c.audio_channels, 2);
  EXPECT_EQ(c.audio_samples, 512);
  EXPECT_EQ(c.enable_audio, 1);
  EXPECT_EQ(c.volume, 100);
  EXPECT_EQ(c.vsync, 1);
  EXPECT_EQ(c.coverage_capture, -1);
  EXPECT_EQ(c.rewind_enabled, 1);
  EXPECT_EQ(c.rewind_depth, 60);
  EXPECT_EQ(c.rewind_interval, 6);
  EXPECT_EQ(c.enable_snes9x_oracle, 1);
  EXPECT_EQ(c.enable_gamepad1, 1);
  EXPECT_EQ(c.enable_gamepad2, 1);
  EXPECT_EQ(c.source_p1, 1);
  EXPECT_EQ(c.source_p2, 0);
  EXPECT_EQ(c.gamepad_deadzone, 3277);
  // Player 2's dead zone equals the shared value when nothing sets its own.
  EXPECT_EQ(ConfigGamepadDeadzone(1), 3277);
  EXPECT_EQ(c.window_scale, 3);
  EXPECT_EQ(c.new_renderer, 1);
  EXPECT_EQ(c.no_sprite_limits, 1);
  EXPECT_EQ(c.output_method, 0);
  EXPECT_EQ(c.shader, nullptr);
  EXPECT_FALSE(ConfigHasPlayerSource(0));
  // The default bindings are there even without a file.
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F1, SDL_KMOD_NONE), kKeys_Load);
  EXPECT_EQ(FindCmdForGamepadButton(kPadButton_Start, 0), kKeys_Controls + 5);
}

// A case is a config text, a predicate over g_config checked after the parse, and the exact
// standard error the parse must print; name is the trace label.
struct ValueCase {
  const char *name;
  const char *text;
  std::function<bool()> check;
  const char *messages;
};

TEST_F(ConfigReaderTest, ValueKindsRangesAndMessages) {
  // Volume is clamped to 0..100 with no message; WindowSize AUTO sets both sizes back to 0, and a
  // lone number keeps the width but reports the line, counted from 1 with the blank line included;
  // an unknown OutputMethod falls back to 0 silently; section and key names match in any case.
  const ValueCase cases[] = {
      {"volume below range clamps", "[Sound]\nVolume = -5\n", [] { return g_config.volume == 0; }, ""},
      {"volume above range clamps", "[Sound]\nVolume = 250\n", [] { return g_config.volume == 100; }, ""},
      {"audio rate as given", "[Sound]\nAudioFreq = 32000\n", [] { return g_config.audio_freq == 32000; }, ""},
      {"window size pair", "[Graphics]\nWindowSize = 640x480\n",
       [] { return g_config.window_width == 640 && g_config.window_height == 480; }, ""},
      {"window size auto", "[Graphics]\nWindowSize = 640x480\nWindowSize = AUTO\n",
       [] { return g_config.window_width == 0 && g_config.window_height == 0; }, ""},
      {"window size single number stores the width", "[Graphics]\n\nWindowSize = 800\n",
       [] { return g_config.window_width == 800 && g_config.window_height == 0; },
       "config.ini:3: Can't parse 'WindowSize'\n"},
      {"unknown output method is SDL", "[Graphics]\nOutputMethod = OpenGL\nOutputMethod = Vulkan\n",
       [] { return g_config.output_method == 0; }, ""},
      {"output method names", "[graphics]\noutputmethod = sdl-software\n", [] { return g_config.output_method == 1; },
       ""},
      {"vsync adaptive word", "[Graphics]\nVSync = Adaptive\n", [] { return g_config.vsync == 2; }, ""},
      {"vsync 2", "[Video]\nVsync = 2\n", [] { return g_config.vsync == 2; }, ""},
      {"vsync refused", "[Graphics]\nVSync = sometimes\n", [] { return g_config.vsync == 1; },
       "config.ini:2: Can't parse 'VSync'\n"},
      {"emulation section is video", "[Emulation]\nVsync = off\nLinearFilter = yes\nAnything = 1\n",
       [] { return g_config.vsync == 0 && g_config.linear_filtering == 1; }, ""},
      {"player 2 source 3 refused", "[Controller]\nSourceP2 = 3\n",
       [] { return g_config.source_p2 == 0 && !ConfigHasPlayerSource(1); }, "config.ini:2: SourceP2 = 3 is out of range (0..2); the setting is unchanged\n"},
      {"player 2 source accepted", "[Controller]\nSourceP2 = 2\nGuidP2 = abc\n",
       [] { return g_config.source_p2 == 2 && ConfigHasPlayerSource(1) && !ConfigHasPlayerSource(0); }, ""},
      {"features refuse every key", "[Features]\nAnything = 1\n", [] { return true; },
       "config.ini:2: Can't parse 'Anything'\n"},
      {"pad profiles are silent", "[Controller.030000005e0400008e02000014010000]\nDeadzone = 15\nBogus\n",
       [] { return g_config.gamepad_deadzone == 3277; }, "config.ini:3: Expecting 'key=value'\n"},
      {"empty shader is none", "[Graphics]\nShader =\n", [] { return g_config.shader == nullptr; }, ""},
      {"shader stops at a comment", "[Graphics]\nShader = shaders/crt.glslp   # the nice one\n",
       [] { return g_config.shader && !strcmp(g_config.shader, "shaders/crt.glslp"); }, ""},
      {"key before any header", "Volume = 5\n[Sound]\n", [] { return g_config.volume == 100; },
       "config.ini:1: Expecting [section]\n"},
      {"semicolon is no comment", "# top\n[Sound]\n; old note\n", [] { return true; },
       "config.ini:3: Expecting 'key=value'\n"},
      {"unknown header ignores its keys", "[ Sound ]\nVolume = 5\nno equals\n[Sound]\nBogus = 1\n",
       [] { return g_config.volume == 100; },
       "config.ini:1: Invalid .ini section [ Sound ]\nconfig.ini:3: Expecting 'key=value'\n"
       "config.ini:5: Can't parse 'Bogus'\n"},
      {"diagnostics flags", "[Diagnostics]\nCoverageCapture = yes\nExposeCoverageMod = on\n",
       [] { return g_config.coverage_capture == 1 && g_config.expose_coverage_mod == 1; }, ""},
      {"diagnostics refuses non-flags", "[Diagnostics]\nCoverageCapture = 2\n",
       [] { return g_config.coverage_capture == -1; }, "config.ini:2: Can't parse 'CoverageCapture'\n"},
      {"autosave any non-zero", "[General]\nAutosave = 5\n", [] { return g_config.autosave == 1; }, ""},
      {"player name cut to 63",
       "[Netplay]\nPlayerName = "
       "0123456789012345678901234567890123456789012345678901234567890123456789\n",
       [] { return strlen(g_config.player_name) == 63; }, ""},
      {"renderer cut to 31", "[Graphics]\nRenderer = abcdefghijklmnopqrstuvwxyz0123456789\n",
       [] { return std::string(g_config.renderer) == "abcdefghijklmnopqrstuvwxyz01234"; }, ""},
      {"aspect names", "[Graphics]\nDisplayAspect = squareframe\n", [] { return g_config.display_aspect == 2; }, ""},
      {"aspect refused", "[Graphics]\nDisplayAspect = 8:7\nDisplayAspect =\n",
       [] { return g_config.display_aspect == 1; }, "config.ini:3: Can't parse 'DisplayAspect'\n"},
      {"flags refuse other words", "[Graphics]\nWidescreen = 2\nFrameBlend = TRUE\n",
       [] { return g_config.widescreen == 0 && g_config.frame_blend == 1; }, "config.ini:2: Can't parse 'Widescreen'\n"},
      {"rewind keeps unknown keys quietly", "[Rewind]\nDepth = 120\nSomething = 1\n",
       [] { return g_config.rewind_depth == 120; }, ""},
      {"unknown keys are reported", "[Netplay]\nName = x\n[General]\nFoo = 1\n", [] { return true; },
       "config.ini:2: Can't parse 'Name'\nconfig.ini:4: Can't parse 'Foo'\n"},
      {"crlf line ends", "[Sound]\r\nVolume = 42\r\n", [] { return g_config.volume == 42; }, ""},
      {"exclamation line that is no include", "[Sound]\n!includes x\n", [] { return true; },
       "config.ini:2: Expecting 'key=value'\n"},
  };
  // Keys in [Emulation] act as video keys and its unknown ones are quiet, as in [Rewind], while
  // [Features], [Netplay] and [General] report unknown keys; a [Controller.<id>] profile section
  // ignores its keys but still reports a line without '='; '#' starts a comment, also after a
  // Shader value, but ';' does not.
  for (const ValueCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a reset so one case's settings cannot satisfy the next case's check.
    ConfigResetForTests();
    // A header written with inner spaces is refused and the keys after it are skipped until a
    // valid header; PlayerName and Renderer are cut to 63 and 31 characters; Autosave turns any
    // non-zero number into 1; flags take words such as yes, on and TRUE but refuse 2; CR LF line
    // ends read like LF.
    write_file("config.ini", c.text);
    EXPECT_EQ(ParseCapturingStderr(nullptr), c.messages);
    EXPECT_TRUE(c.check());
  }
}

// Every numeric key refuses a number outside what its consumer can use, with
// the file and line, and keeps the value it had; nothing wraps into range.
TEST_F(ConfigReaderTest, NumbersOutsideTheirRangeAreRefusedAndKeepTheirValue) {
  // message holds only the range text of the expected refusal, or "" when the value is taken;
  // field reads the setting back as a long and kept is its value after the parse.
  struct Case {
    const char *text;
    const char *message;  // "" when the line is taken
    std::function<long()> field;
    long kept;
  };
  auto samples = [] { return (long)g_config.audio_samples; };
  auto freq = [] { return (long)g_config.audio_freq; };
  auto channels = [] { return (long)g_config.audio_channels; };
  auto fullscreen = [] { return (long)g_config.fullscreen; };
  auto scale = [] { return (long)g_config.window_scale; };
  // Width and height in one number, width × 100000 + height: 640x480 gives 64000480. It must be 0
  // after a refused line, so a refused size leaves neither part set.
  auto size = [] { return (long)g_config.window_width * 100000 + g_config.window_height; };
  auto run_ahead = [] { return (long)g_config.run_ahead; };
  auto depth = [] { return (long)g_config.rewind_depth; };
  auto interval = [] { return (long)g_config.rewind_interval; };
  auto deadzone = [] { return (long)g_config.gamepad_deadzone; };
  auto source_p1 = [] { return (long)g_config.source_p1; };
  auto volume = [] { return (long)g_config.volume; };
  const char kPow2[] = "a power of two up to 32768";
  // Several values need 64 bits and would land in range if cut down: 4294967297 is 2^32 + 1, whose
  // low 32 bits give 1, a power of two; 257, 258 and 259 give 1, 2 and 3 in their low byte;
  // 4294967356 is 2^32 + 60. Each must still be refused and leave the old value.
  const Case cases[] = {
      {"[Sound]\nAudioSamples = 4294967297\n", kPow2, samples, 512},
      {"[Sound]\nAudioSamples = 1000\n", kPow2, samples, 512},
      {"[Sound]\nAudioSamples = 0\n", kPow2, samples, 512},
      {"[Sound]\nAudioSamples = 65536\n", kPow2, samples, 512},
      {"[Sound]\nAudioSamples = 1024\n", "", samples, 1024},
      {"[Sound]\nAudioFreq = -1\n", "11025..48000", freq, 32000},
      {"[Sound]\nAudioFreq = 70000\n", "11025..48000", freq, 32000},
      {"[Sound]\nAudioFreq = 4294967296\n", "11025..48000", freq, 32000},
      {"[Sound]\nAudioFreq = 44100\n", "", freq, 44100},
      {"[Sound]\nAudioChannels = 0\n", "1..2", channels, 2},
      {"[Sound]\nAudioChannels = 257\n", "1..2", channels, 2},
      {"[Sound]\nAudioChannels = 1\n", "", channels, 1},
      {"[Graphics]\nFullscreen = 7\n", "0..2", fullscreen, 0},
      {"[Graphics]\nFullscreen = 258\n", "0..2", fullscreen, 0},
      {"[Graphics]\nFullscreen = 2\n", "", fullscreen, 2},
      {"[Graphics]\nWindowScale = 11\n", "0..10", scale, 3},
      {"[Graphics]\nWindowScale = 259\n", "0..10", scale, 3},
      {"[Graphics]\nWindowScale = 0\n", "", scale, 0},
      {"[Graphics]\nWindowSize = -640x480\n", "0..16384", size, 0},
      {"[Graphics]\nWindowSize = 640x4294967776\n", "0..16384", size, 0},
      {"[Graphics]\nWindowSize = 20000x480\n", "0..16384", size, 0},
      {"[Graphics]\nWindowSize = 640x480\n", "", size, 640 * 100000 + 480},
      {"[General]\nRunAhead = 5\n", "0..4", run_ahead, 0},
      {"[General]\nRunAhead = -1\n", "0..4", run_ahead, 0},
      {"[Video]\nRunAhead = 4294967298\n", "0..4", run_ahead, 0},
      {"[Video]\nRunAhead = 2\n", "", run_ahead, 2},
      {"[Rewind]\nDepth = 3\n", "4..240", depth, 60},
      {"[Rewind]\nDepth = 4294967356\n", "4..240", depth, 60},
      {"[Rewind]\nDepth = 240\n", "", depth, 240},
      {"[Rewind]\nInterval = 0\n", "1..60", interval, 6},
      {"[Rewind]\nInterval = 61\n", "1..60", interval, 6},
      {"[GamepadMap]\nGamepadDeadzone = -1\n", "0..32767", deadzone, 3277},
      {"[GamepadMap]\nGamepadDeadzone = 40000\n", "0..32767", deadzone, 3277},
      {"[GamepadMap]\nGamepadDeadzone = 5000\n", "", deadzone, 5000},
      {"[Controller]\nSourceP1 = 4294967297\n", "0..2", source_p1, 1},
      // The volume is clamped, as the volume keys do, and says nothing.
      {"[Sound]\nVolume = 4294967297\n", "", volume, 100},
      {"[Sound]\nVolume = -4294967297\n", "", volume, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ConfigResetForTests();
    write_file("config.ini", c.text);
    std::string expect;
    // The expected message is rebuilt from the case's second line, its only key line, which is why
    // the line number is always 2: "AudioFreq = 70000" becomes "config.ini:2: AudioFreq = 70000 is
    // out of range (11025..48000); the setting is unchanged".
    if (*c.message) {
      // Skips the header line, then drops the trailing newline before splitting at " = ".
      std::string line = strchr(c.text, '\n') + 1;
      line.pop_back();
      size_t eq = line.find(" = ");
      expect = "config.ini:2: " + line.substr(0, eq) + " = " + line.substr(eq + 3) + " is out of range (" +
               c.message + "); the setting is unchanged\n";
    }
    EXPECT_EQ(ParseCapturingStderr(nullptr), expect);
    EXPECT_EQ(c.field(), c.kept);
  }

  // An included file's line is reported with its own name and line number,
  // and the value before it stays.
  ConfigResetForTests();
  write_file("config.ini", "[Sound]\nAudioFreq = 44100\n!include more.ini\n");
  write_file("more.ini", "# more\n[Sound]\nAudioFreq = 99999\n");
  EXPECT_EQ(ParseCapturingStderr(nullptr),
            "more.ini:3: AudioFreq = 99999 is out of range (11025..48000); the setting is unchanged\n");
  EXPECT_EQ(g_config.audio_freq, 44100);
}

// A missing file gives what the first-start file gives: the built-in
// defaults are that file's settings, for the generic text, the state-menu
// text and the title's own text.
TEST_F(ConfigReaderTest, DefaultsAreWhatTheFirstStartFileSays) {
  struct Case {
    const char *name;
    ConfigTitleOptions title;
    int output_method;
  };
  // Three start-ups: no title text, the state-menu switch, and the title's own default text with
  // the launcher on; only the last expects a different OutputMethod, 2 instead of 0.
  ConfigTitleOptions generic = {}, state_menu = {}, own = {};
  state_menu.state_menu_defaults = 1;
  own.default_config_ini = kKroDefaultConfigIni;
  own.in_game_launcher = 1;
  const Case cases[] = {{"generic", generic, 0}, {"state menu", state_menu, 0}, {"title", own, 2}};
  // The record's bytes (padding included, zero since the reset), without
  // the pointer to the last text read.
  auto settings = [] {
    // file_text points at the last text read and differs between the two runs, so it is nulled for
    // the copy and put back afterwards; every other byte of the record must match.
    char *text = g_config.file_text;
    g_config.file_text = nullptr;
    std::string bytes(reinterpret_cast<const char *>(&g_config), sizeof(Config));
    g_config.file_text = text;
    return bytes;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ConfigResetForTests();
    // With config.ini removed the start uses only built-in defaults, giving the reference bytes.
    remove("config.ini");
    testing::internal::CaptureStderr();
    ConfigStartupPhase(&c.title, nullptr);
    // WithoutNotes drops the host report's notes so only the warning is compared.
    EXPECT_EQ(WithoutNotes(testing::internal::GetCapturedStderr()), "Warning: Unable to read config file config.ini\n");
    const std::string without_file = settings();
    EXPECT_EQ(g_config.output_method, c.output_method);
    EXPECT_EQ(g_config.window_scale, 3);
    EXPECT_EQ(g_config.audio_freq, 32000);

    ConfigResetForTests();
    testing::internal::CaptureStdout();
    // Writes the first-start file for these title options; the check below expects it as
    // config.ini in the working folder, and its standard output is captured and discarded.
    EnsureConfigIniNextToExe("/nowhere/ThistlemoorCorvane", &c.title);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(file_exists("config.ini"));
    testing::internal::CaptureStderr();
    ConfigStartupPhase(&c.title, nullptr);
    EXPECT_EQ(WithoutNotes(testing::internal::GetCapturedStderr()), "");
    // Reading that file must give the same bytes as no file at all; the comparison sits inside
    // EXPECT_TRUE so a failure does not print the raw record.
    EXPECT_TRUE(settings() == without_file);
  }
}

TEST_F(ConfigReaderTest, IncludesRelativeAbsoluteAndQuoted) {
  // Creates sub and "other dir"; the backslash keeps the space inside one shell word.
  ASSERT_EQ(system("mkdir -p sub other\\ dir"), 0);
  // The relative name is beside the including file, not the working folder.
  write_file("sub/main.ini", "[Sound]\n!include part.ini\nVolume = 40\n");
  write_file("sub/part.ini", "[Graphics]\nFullscreen = 1\n");
  write_file("part.ini", "[Graphics]\nFullscreen = 2\n");
  // sub/main.ini includes part.ini, which resolves beside it to sub/part.ini (Fullscreen 1), not
  // to the working folder's part.ini (Fullscreen 2). After the include, Volume = 40 still lands in
  // [Sound], the section open before it.
  EXPECT_EQ(ParseCapturingStderr("sub/main.ini"), "");
  EXPECT_EQ(g_config.fullscreen, 1);
  // The included file's section did not leak into the including file.
  EXPECT_EQ(g_config.volume, 40);

  ConfigResetForTests();
  // An absolute path containing a space, written in quotes, is read as it stands.
  std::string abs = dir_ + "/other dir/abs.ini";
  write_file(abs, "[Sound]\nVolume = 33\n");
  write_file("sub/main.ini", "!include \"" + abs + "\"\n");
  EXPECT_EQ(ParseCapturingStderr("sub/main.ini"), "");
  EXPECT_EQ(g_config.volume, 33);

  ConfigResetForTests();
  write_file("sub/main.ini", "[Sound]\n!include missing.ini\n");
  // The warning names the included file joined to the including file's folder.
  EXPECT_EQ(ParseCapturingStderr("sub/main.ini"), "Warning: Unable to read sub/missing.ini\n");

  ConfigResetForTests();
  write_file("sub/main.ini", "[Sound]\n!include part2.ini\n");
  write_file("sub/part2.ini", "Volume = 10\n");
  // The included file begins with no section even though its includer had [Sound] open, so its
  // first key is refused under its own name and line.
  EXPECT_EQ(ParseCapturingStderr("sub/main.ini"), "sub/part2.ini:1: Expecting [section]\n");
}

// A file is read once into one configuration: six includes of itself used
// to fan out into millions of reads, and repeated pad lines overflowed the
// pad map. The repeats are named once each.
TEST_F(ConfigReaderTest, AFileIncludedAgainIsReadOnce) {
  std::string six;
  for (int i = 0; i < 6; i++) six += "!include config.ini\n";
  write_file("config.ini", six + "[Sound]\nBogus = 1\n[GamepadMap]\nRewind = Back+Start\nControls = A, B\n");
  std::string err = ParseCapturingStderr(nullptr);
  std::string twice = "Warning: config.ini is included more than once; it is read only the first time\n";
  std::string want;
  for (int i = 0; i < 6; i++) want += twice;
  EXPECT_EQ(err, want + "config.ini:8: Can't parse 'Bogus'\n");

  // A file reached by two names (and a diamond of includes) is one file.
  ConfigResetForTests();
  ASSERT_EQ(system("mkdir -p sub"), 0);
  // sub/shared.ini is reached through a.ini as shared.ini and through b.ini as ../sub/shared.ini;
  // the second name, joined as sub/../sub/shared.ini, is the same file and is refused, and
  // ./config.ini is refused as the main file.
  write_file("config.ini", "!include sub/a.ini\n!include sub/b.ini\n!include ./config.ini\n");
  write_file("sub/a.ini", "!include shared.ini\n");
  write_file("sub/b.ini", "!include ../sub/shared.ini\n");
  write_file("sub/shared.ini", "[Sound]\nVolume = 20\nBogus = 2\n");
  err = ParseCapturingStderr(nullptr);
  // The Bogus line comes first because shared.ini is read in full during a.ini's include, before
  // b.ini and the main file's last include are reached.
  EXPECT_EQ(err,
            "sub/shared.ini:3: Can't parse 'Bogus'\n"
            "Warning: sub/../sub/shared.ini is included more than once; it is read only the first time\n"
            "Warning: ./config.ini is included more than once; it is read only the first time\n");
  EXPECT_EQ(g_config.volume, 20);
}

// A chain of distinct files stops at a fixed depth: the top file and ten
// nested levels include, the eleventh level's include is refused once.
TEST_F(ConfigReaderTest, IncludeChainsStopAtTheDepthLimit) {
  // Fourteen files c0.ini to c13.ini, each including the next before its own Volume line; the top
  // config.ini includes c0.
  for (int i = 0; i < 14; i++)
    write_file("c" + std::to_string(i) + ".ini", "!include c" + std::to_string(i + 1) + ".ini\n[Sound]\nVolume = " +
                                                     std::to_string(i) + "\n");
  write_file("config.ini", "!include c0.ini\n");
  std::string err = ParseCapturingStderr(nullptr);
  // c0 through c10 are read and c10's include of c11 is the one refused; c12 and c13 are never
  // reached.
  EXPECT_EQ(err, "Warning: Unable to read c11.ini\n");
  // Each file's Volume line runs after its include returns, so c10 sets 10 first and c0 sets 0
  // last.
  EXPECT_EQ(g_config.volume, 0);  // the outermost file's line comes last
}

// A FIFO's open waits for a writer and a device never ends: as the main
// file, as an include or as the local overlay, each is skipped with a line
// that says what it is, and the rest of the start goes on. Bounded, so a
// reader that waits again fails instead of hanging the suite.
TEST_F(ConfigReaderTest, IncludesAndFilesThatAreNotRegularAreSkippedAtOnce) {
  // Both names stay for every case; config.ini and config.local.ini are linked to pipe.ini where a
  // case asks for it.
  ASSERT_EQ(mkfifo("pipe.ini", 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero.ini"), 0);
  struct Case {
    const char *what;
    const char *config, *local;  // texts of config.ini and config.local.ini (null: pipe.ini is linked there)
    const char *expect;
    int volume;
  } cases[] = {
      {"include of a FIFO", "!include pipe.ini\n[Sound]\nVolume = 30\n", "",
       "Warning: pipe.ini is a FIFO (named pipe), not a regular file; it is not read\n"
       "Warning: Unable to read pipe.ini\n",
       30},
      {"include of a device", "!include zero.ini\n[Sound]\nVolume = 31\n", "",
       "Warning: zero.ini is a device, not a regular file; it is not read\n"
       "Warning: Unable to read zero.ini\n",
       31},
      {"config.ini a FIFO", nullptr, "[Sound]\nVolume = 32\n",
       "Warning: config.ini is a FIFO (named pipe), not a regular file; it is not read\n"
       "Warning: Unable to read config file config.ini\n",
       32},
      {"config.local.ini a FIFO", "[Sound]\nVolume = 33\n", nullptr,
       "Warning: config.local.ini is a FIFO (named pipe), not a regular file; it is not read\n", 33},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    unlink("config.ini");
    unlink("config.local.ini");
    if (c.config) write_file("config.ini", c.config);
    else ASSERT_EQ(symlink("pipe.ini", "config.ini"), 0);
    // A null local text links config.local.ini to the FIFO, an empty one leaves no local file, and
    // any other text is written as the file.
    if (!c.local) ASSERT_EQ(symlink("pipe.ini", "config.local.ini"), 0);
    else if (*c.local) write_file("config.local.ini", c.local);
    // The start runs under run_bounded with a limit of 10; its return value, the volume, comes
    // back as exit_code, what it printed as err, and finished tells whether it ended within the
    // limit.
    testsupport::BoundedRun run = testsupport::run_bounded(
        [] {
          ConfigResetForTests();
          ConfigTitleOptions title = {};
          ConfigStartupPhase(&title, nullptr);
          return g_config.volume;
        },
        10);
    ASSERT_TRUE(run.finished) << "the start waited on a file";
    // The volume shows the rest of the start ran: 32 in the third case comes from
    // config.local.ini, read even though config.ini was skipped.
    EXPECT_EQ(run.exit_code, c.volume);
    EXPECT_EQ(WithoutNotes(run.err), c.expect);
  }
}

TEST_F(ConfigReaderTest, LocalFileOverlaysWithoutResettingDefaults) {
  write_file("config.ini", "[Graphics]\nWindowSize = 640x480\n[Sound]\nVolume = 50\n[KeyMap]\nPause = F5\n");
  write_file("config.local.ini", "[Graphics]\nWindowSize = 800x600\n");
  ConfigTitleOptions title = {};
  // config.ini sets 640x480 and the local file 800x600; the local values win and the settings the
  // local file lacks keep config.ini's values.
  ConfigStartupPhase(&title, nullptr);
  EXPECT_EQ(g_config.window_width, 800);
  EXPECT_EQ(g_config.window_height, 600);
  EXPECT_EQ(g_config.volume, 50);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F5, SDL_KMOD_NONE), kKeys_Pause);
  // The default text's own Pause key did not come along with its settings.
  EXPECT_EQ(FindCmdForSdlKey(SDLK_P, SDL_KMOD_LSHIFT), 0);
  // Starting from the default path leaves no active file recorded.
  EXPECT_EQ(g_active_config_file, nullptr);

  // A "--config" path is remembered as the active file; the local file
  // still comes from the working folder.
  ConfigResetForTests();
  write_file("alt.ini", "[Sound]\nVolume = 20\n");
  // With alt.ini as the path, config.ini's Volume 50 is not read but alt.ini's 20 is, and width
  // 800 still comes from config.local.ini in the working folder.
  ConfigStartupPhase(&title, "alt.ini");
  EXPECT_STREQ(g_active_config_file, "alt.ini");
  EXPECT_EQ(g_config.volume, 20);
  EXPECT_EQ(g_config.window_width, 800);
}

static bool HasNote(const char *text) {
  // Copies at most 64 notes and looks for text as a substring of any of them; a note past the
  // first 64 is not found.
  HostReportNote notes[64];
  uint32_t n = host_report_copy_notes(notes, 64);
  for (uint32_t i = 0; i < n; i++)
    if (strstr(notes[i].text, text))
      return true;
  return false;
}

// Each migration case: a start with the former value leaves a note and rewrites config.ini, and
// the next start finds nothing to change.
TEST_F(ConfigReaderTest, MigrationsRewriteTheFileOnce) {
  struct Case {
    const char *name;
    const char *text;
    const char *note;
    const char *rewritten_line;
  } cases[] = {
      {"dead zone", "[GamepadMap]\nGamepadDeadzone = 10000\n",
       "config: GamepadDeadzone moved from the former default 10000 (30%) to 3277 (10%) (rewriting config.ini)",
       "GamepadDeadzone = 3277\n"},
      {"volume keys", "[KeyMap]\nVolumeUp = Shift+=\nVolumeDown = shift+-\n",
       "config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to Keypad + / Keypad - (rewriting config.ini)",
       "VolumeUp = Keypad +\nVolumeDown = Keypad -\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ConfigResetForTests();
    // Clears the host report so notes from an earlier case cannot satisfy HasNote.
    host_report_reset_for_tests();
    write_file("config.ini", c.text);
    ConfigTitleOptions title = {};
    testing::internal::CaptureStderr();
    ConfigStartupPhase(&title, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(HasNote(c.note));
    // The summary note of the parsed settings is present after the start, next to the migration
    // note.
    EXPECT_TRUE(HasNote("config parsed: output=0 new_renderer=1 scale=3 fullscreen=0 audio=1 freq=32000 samples=512"));
    // The rewritten file must now carry the new value's line.
    std::string once = read_file("config.ini");
    EXPECT_NE(once.find(c.rewritten_line), std::string::npos) << once;

    // The next start finds nothing to migrate and leaves the file alone.
    ConfigResetForTests();
    host_report_reset_for_tests();
    testing::internal::CaptureStderr();
    ConfigStartupPhase(&title, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ConfigDeadzoneMigrated());
    EXPECT_FALSE(ConfigKeyMapMigrated());
    EXPECT_FALSE(HasNote("rewriting config.ini"));
    // The file is byte for byte what the first start left.
    EXPECT_EQ(read_file("config.ini"), once);
  }
  // After the volume-key case, Keypad + is VolumeUp and Shift+= reaches nothing, so the old
  // binding was replaced rather than kept beside the new one.
  EXPECT_EQ(FindCmdForSdlKey(SDLK_KP_PLUS, SDL_KMOD_NONE), kKeys_VolumeUp);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_EQUALS, SDL_KMOD_LSHIFT), 0);
}

TEST_F(ConfigReaderTest, LauncherDeadZoneKeysAreAcceptedAsPercent) {
  // Deadzone and DeadzoneP2 are percents of 32767: 20% is 6553.4 and gives 6553, 25% gives 8192
  // from 8191.75, 40% gives 13107 from 13106.8, and 150% is held at 32767. A word is reported and
  // leaves 3277.
  struct Case {
    const char *text;
    int p1, p2;
    const char *messages;
  } cases[] = {
      {"[GamepadMap]\nDeadzone = 20\nDeadzoneP2 = 20\n", 6553, 6553, ""},
      // Agreeing with GamepadDeadzone keeps its finer value.
      {"[GamepadMap]\nGamepadDeadzone = 6000\nDeadzone = 18\n", 6000, 6000, ""},
      // A percent the launcher changed wins, wherever the line stands.
      {"[GamepadMap]\nDeadzone = 25\nGamepadDeadzone = 3277\n", 8192, 8192, ""},
      {"[GamepadMap]\nDeadzoneP2 = 40\n", 3277, 13107, ""},
      {"[GamepadMap]\nDeadzone = 150\n", 32767, 32767, ""},
      {"[GamepadMap]\nDeadzone = wide\n", 3277, 3277, "config.ini:2: Can't parse 'Deadzone'\n"},
      // The former default's percent does not undo the migration.
      {"[GamepadMap]\nGamepadDeadzone = 10000\nDeadzone = 31\n", 3277, 3277, ""},
  };
  // GamepadDeadzone 6000 is 18.3%, so Deadzone = 18 agrees and 6000 stays; 25 differs from 3277's
  // 10% and wins though it comes first. 10000 is 30.5%, which rounds to 31, so Deadzone = 31 only
  // repeats the former default and the migration to 3277 holds.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ConfigResetForTests();
    write_file("config.ini", c.text);
    EXPECT_EQ(ParseCapturingStderr(nullptr), c.messages);
    EXPECT_EQ(ConfigGamepadDeadzone(0), c.p1);
    EXPECT_EQ(ConfigGamepadDeadzone(1), c.p2);
  }
  // A pad-map reload never changes the dead zones.
  write_file("config.ini", "[GamepadMap]\nDeadzone = 50\nGamepadDeadzone = 100\n");
  ConfigReloadGamepadMap(nullptr);
  EXPECT_EQ(ConfigGamepadDeadzone(0), 3277);
}

TEST_F(ConfigReaderTest, DeadZonePercentMatchesTheLauncherRounding) {
  // 10% maps to 3277, the built-in dead zone, and every whole percent from 0 to 100 survives the
  // trip to a raw value and back.
  EXPECT_EQ(ConfigDeadzoneFromPercent(10), 3277);
  for (int pct = 0; pct <= 100; pct++)
    EXPECT_EQ(ConfigDeadzoneToPercent(ConfigDeadzoneFromPercent(pct)), pct);
}

TEST_F(ConfigReaderTest, TitleSwitchesAndHookRunInOrder) {
  // Static so the capture-free hook lambda can use them; s_calls is reset at each run.
  static int s_calls;
  static int s_volume_seen;
  s_calls = 0;
  write_file("config.ini", "[Sound]\nVolume = 30\n");
  ConfigTitleOptions title = {};
  title.state_menu_defaults = 1;
  title.in_game_launcher = 1;
  title.rewind_offered = 1;
  // The hook must run once and see the file's volume, so it runs after config.ini is read.
  title.after_config = [] {
    s_calls++;
    s_volume_seen = g_config.volume;
  };
  ConfigStartupPhase(&title, nullptr);
  EXPECT_EQ(s_calls, 1);
  EXPECT_EQ(s_volume_seen, 30);
  // rewind_offered turns on the rewind keys, and the other two switches move keys as in the
  // key-map tests: F7 to the state menu, F8 to Rewind, F11 to slot seven's load and Ctrl+L to the
  // launcher.
  EXPECT_TRUE(ConfigRewindKeysEnabled());
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F7, SDL_KMOD_NONE), kKeys_SaveStateMenu);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F8, SDL_KMOD_NONE), kKeys_Rewind);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F11, SDL_KMOD_NONE), kKeys_Load + 6);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_L, SDL_KMOD_LCTRL), kKeys_OpenLauncher);
}

}  // namespace
