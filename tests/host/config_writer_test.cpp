// The config.ini writer: first-start default file, golden round trips that
// change only the host's own keys, section appends, and safe replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "config_test_util.h"
#include "host/config.h"
#include "host/config_writer.h"
#include "host/key_map.h"
#include "title/game_host_text.h"

namespace {

using ConfigWriterTest = ConfigFolderTest;

TEST_F(ConfigWriterTest, FirstStartWritesTheTitlesTextUnchanged) {
  ConfigTitleOptions title = {};
  title.default_config_ini = "[Sound]\nVolume = 35\n";
  testing::internal::CaptureStdout();
  EnsureConfigIniNextToExe("/nowhere/ThistlemoorCorvane", &title);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[config.ini] Generated config.ini in the anchored directory\n");
  EXPECT_EQ(read_file("config.ini"), "[Sound]\nVolume = 35\n");
  EXPECT_EQ(ListFolder(), "config.ini\n");
}

// What each first-start text does once read back: the title's text (whose
// output method is OpenGL) wins over the state-menu switch; the state-menu
// text hands F7/F8 to the state menu and rewind and moves load slots 7 and 8
// to F11/F12.
TEST_F(ConfigWriterTest, FirstStartTextsReadBackToTheirBindingsAndSettings) {
  // With state_menu_defaults set and no title text, the built-in text is written; reading it back
  // gives the state-menu bindings and output_method 0.
  ConfigTitleOptions state_menu = {};
  state_menu.state_menu_defaults = 1;
  testing::internal::CaptureStdout();
  EnsureConfigIniNextToExe("./prog", &state_menu);
  testing::internal::GetCapturedStdout();
  // A null path reads config.ini from the working folder, the same file EnsureConfigIniNextToExe
  // just wrote there.
  EXPECT_TRUE(ParseConfigFile(nullptr));
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F7, SDL_KMOD_NONE), kKeys_SaveStateMenu);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F8, SDL_KMOD_NONE), kKeys_Rewind);
  // Load commands count from zero, so kKeys_Load + 6 is load slot 7 and kKeys_Load + 7 is slot 8.
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F11, SDL_KMOD_NONE), kKeys_Load + 6);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F12, SDL_KMOD_NONE), kKeys_Load + 7);
  // Shift+F1 still saves under the state-menu text.
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F1, SDL_KMOD_LSHIFT), kKeys_Save);
  EXPECT_EQ(g_config.output_method, 0);

  // The file must be removed, because an existing config.ini is never replaced, and the settings
  // reset so the second read starts from scratch.
  ConfigResetForTests();
  remove("config.ini");
  // The copy keeps state_menu_defaults = 1 and adds the title's own text, so the title's text is
  // the one written (output_method 2) and it parses without a single complaint.
  ConfigTitleOptions own = state_menu;
  own.default_config_ini = kKroDefaultConfigIni;
  testing::internal::CaptureStdout();
  EnsureConfigIniNextToExe("./prog", &own);
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ParseConfigFile(nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(g_config.output_method, 2);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F12, SDL_KMOD_LSHIFT), kKeys_Rewind);
}

// A nullptr title is accepted here; the empty file stays, and nothing is printed.
TEST_F(ConfigWriterTest, ExistingFileIsNeverReplacedEvenWhenEmpty) {
  write_file("config.ini", "");
  testing::internal::CaptureStdout();
  EnsureConfigIniNextToExe("./prog", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(read_file("config.ini"), "");
}

// A hand-kept file with CRLF line ends, comments, unknown keys, a
// commented-out key, a duplicate key, a pad profile section and an include.
const char kHandKept[] =
    "# My settings\r\n"
    "!include extra.ini\r\n"
    "[General]\r\n"
    "Autosave = 0\r\n"
    "MysteryKey = 7\r\n"
    "\r\n"
    "[Graphics]\r\n"
    "WindowScale = 2   # inline comment\r\n"
    "#Shader = old.glslp\r\n"
    "Fullscreen=0\r\n"
    "  NoSpriteLimits = 1\r\n"
    "\r\n"
    "[Sound]\r\n"
    "Volume = 50\r\n"
    "Volume = 60\r\n"
    "Msu1Enabled = 1\r\n"
    "# Msu1Dir = msu\r\n"
    "AudioFreq = 32000\r\n"
    "\r\n"
    "[Controller.03000000de280000ff11000001000000]\r\n"
    "SourceP1 = 2\r\n"
    "Controls = A, B\r\n"
    "\r\n"
    "[Rewind]\r\n"
    "Depth = 99\r\n"
    "\r\n"
    "[GamepadMap]\r\n"
    "EnableGamepad1 = true\r\n"
    "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\r\n"
    "Msu1Dir = stays\r\n";

// Expected text after the edits: CRLF becomes LF; owned lines are rewritten as "Key = value",
// dropping the inline comment; "#Shader" becomes a live line; only the first Volume takes the new
// value; MysteryKey, the indented line, the pad profile and [Rewind] are kept; the [Sound] lines
// that failed to parse and the commented Msu1Dir are gone; missing owned keys follow the section's
// last line, blank included; absent sections, with [Netplay] taken from the include, are appended.
const char kHandKeptWritten[] =
    "# My settings\n"
    "!include extra.ini\n"
    "[General]\n"
    "Autosave = 0\n"
    "MysteryKey = 7\n"
    "\n"
    "SkipLauncher = 0\n"
    "RunAhead = 0\n"
    "[Graphics]\n"
    "WindowScale = 4\n"
    "Shader = crt.glslp\n"
    "Fullscreen = 0\n"
    "  NoSpriteLimits = 1\n"
    "\n"
    "DisplayAspect = 4:3\n"
    "OutputMethod = SDL\n"
    "LinearFiltering = 0\n"
    "Widescreen = 0\n"
    "FrameBlend = 0\n"
    "VSync = 1\n"
    "Renderer = auto\n"
    "[Sound]\n"
    "Volume = 70\n"
    "Volume = 60\n"
    "AudioFreq = 32000\n"
    "\n"
    "EnableAudio = 1\n"
    "[Controller.03000000de280000ff11000001000000]\n"
    "SourceP1 = 2\n"
    "Controls = A, B\n"
    "\n"
    "[Rewind]\n"
    "Depth = 99\n"
    "\n"
    "[GamepadMap]\n"
    "EnableGamepad1 = true\n"
    "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
    "Msu1Dir = stays\n"
    "EnableGamepad2 = true\n"
    "GamepadDeadzone = 3277\n"
    "\n"
    "[Netplay]\n"
    "PlayerName = Ana\n"
    "\n"
    "[Controller]\n"
    "SourceP1 = 1\n"
    "SourceP2 = 0\n"
    "BackgroundInput = 0\n";

// Reads the hand-kept file, changes three owned values, writes, and compares against the exact
// expected text.
TEST_F(ConfigWriterTest, GoldenRoundTripChangesOnlyOwnedKeys) {
  write_file("config.ini", kHandKept);
  write_file("extra.ini", "[Netplay]\nPlayerName = Ana\n");
  testing::internal::CaptureStderr();
  ParseConfigFile(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "config.ini:5: Can't parse 'MysteryKey'\nconfig.ini:16: Can't parse 'Msu1Enabled'\n"
            "config.ini:30: Can't parse 'Msu1Dir'\n");
  EXPECT_EQ(g_config.volume, 60);     // the last of two lines wins when reading
  EXPECT_EQ(g_config.source_p1, 1);   // pad profiles are not the [Controller] keys
  EXPECT_EQ(g_config.rewind_depth, 99);
  // WindowScale goes 2 to 4, Volume 60 to 70, and Shader, only a comment before, gets a value.
  g_config.window_scale = 4;
  g_config.volume = 70;
  g_config.shader = "crt.glslp";
  ASSERT_TRUE(WriteConfigFile(nullptr));
  EXPECT_EQ(read_file("config.ini"), kHandKeptWritten);
  // The included file is read but never written.
  EXPECT_EQ(read_file("extra.ini"), "[Netplay]\nPlayerName = Ana\n");

  // Writing again changes nothing.
  ASSERT_TRUE(WriteConfigFile("config.ini"));
  // Once the file is in written form a second write is byte for byte the same, whether the path is
  // null or named.
  EXPECT_EQ(read_file("config.ini"), kHandKeptWritten);
  // No temporary or backup file is left beside config.ini.
  EXPECT_EQ(ListFolder(), "config.ini\nextra.ini\n");
}

// Each case gives a starting file, a change to the settings, a piece the written file must contain
// and optionally one it must not.
TEST_F(ConfigWriterTest, ConditionalRowsAndLauncherDeadZones) {
  struct Case {
    const char *name;
    const char *before;
    std::function<void()> setup;
    const char *expect_line;   // must be in the written file
    const char *absent;        // must not be
  } cases[] = {
      {"rewind keys off: rewind section untouched, none added", "[Rewind]\nEnabled = 0\n", [] {},
       "[Rewind]\nEnabled = 0\n\n[Graphics]", "Depth ="},
      {"rewind keys on: replaced and added", "[Rewind]\nEnabled = 0\n",
       [] {
         // Without this call the writer leaves [Rewind] as it found it and adds no rewind keys, as
         // the first case shows.
         ConfigEnableRewindKeys();
         g_config.rewind_enabled = 1;
         g_config.rewind_depth = 120;
       },
       "[Rewind]\nEnabled = 1\nDepth = 120\nInterval = 6\n", nullptr},
      {"volume keys migrated", "[KeyMap]\nVolumeUp = Shift+=\nVolumeDown = Shift+-\n",
       [] {
         // HandleIniConfig takes a writable buffer, hence the array; reading the old Shift+=
         // binding is what makes both volume keys be rewritten as Keypad + and Keypad -.
         char v[] = "Shift+=";
         HandleIniConfig(kCfgSection_KeyMap, "VolumeUp", v);
       },
       "[KeyMap]\nVolumeUp = Keypad +\nVolumeDown = Keypad -\n", nullptr},
      {"volume keys left alone without the migration", "[KeyMap]\nVolumeUp = Ctrl+Up\n", [] {},
       "[KeyMap]\nVolumeUp = Ctrl+Up\n\n", "Keypad"},
      {"launcher dead zones follow the host's value, never added", "[GamepadMap]\nDeadzone = 20\n",
       [] { g_config.gamepad_deadzone = 3277; }, "[GamepadMap]\nDeadzone = 10\n", "DeadzoneP2"},
      {"commented launcher dead zone stays a comment", "[GamepadMap]\n# Deadzone = 20\n", [] {},
       "[GamepadMap]\n# Deadzone = 20\n", "\nDeadzone ="},
      {"same key under a pad profile untouched", "[Controller.abc]\nSourceP1 = 2\n[Controller]\nSourceP1 = 2\n",
       [] { g_config.source_p1 = 1; }, "[Controller.abc]\nSourceP1 = 2\n[Controller]\nSourceP1 = 1\n", nullptr},
      {"missing renderer appended before the next header", "[Graphics]\nVSync = 0\n\n[Sound]\n",
       [] { g_config.renderer[0] = 0; }, "Renderer = auto\n[Sound]\n", nullptr},
      {"no renderer named: the output method's own, never auto beside OpenGL", "[Graphics]\nOutputMethod = OpenGL\n",
       [] {}, "Renderer = opengl\n", "Renderer = auto"},
      {"no renderer named beside SDL-Software", "[Graphics]\nOutputMethod = SDL-Software\n", [] {},
       "Renderer = software\n", "Renderer = auto"},
      {"vsync words", "[Graphics]\nVSync = 1\n", [] { g_config.vsync = 2; }, "VSync = adaptive\n", nullptr},
      {"aspect above range writes 4:3", "", [] { g_config.display_aspect = 7; }, "DisplayAspect = 4:3\n", nullptr},
  };
  // Each case resets the settings, parses its own file with the complaints discarded, applies its
  // change, then writes the file back over itself.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ConfigResetForTests();
    write_file("config.ini", c.before);
    testing::internal::CaptureStderr();
    ParseConfigFile(nullptr);
    testing::internal::GetCapturedStderr();
    c.setup();
    ASSERT_TRUE(WriteConfigFile(nullptr));
    std::string text = read_file("config.ini");
    // The file text is printed on failure so the surrounding lines can be seen.
    EXPECT_NE(text.find(c.expect_line), std::string::npos) << text;
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    }
  }
}

// With no file to read, the written file holds only the host's own keys, opening with a blank line
// and [Graphics].
TEST_F(ConfigWriterTest, MissingFileGetsOnlyOwnedKeysInSectionOrder) {
  ConfigResetForTests();
  testing::internal::CaptureStderr();
  ParseConfigFile(nullptr);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(WriteConfigFile("fresh.ini"));
  std::string text = read_file("fresh.ini");
  EXPECT_EQ(text.find("\n[Graphics]\nWindowScale = 3\nFullscreen = 0\nDisplayAspect = 4:3\n"), 0u) << text;
  // Each header must appear no earlier than the one before it, so the sections come out in this
  // order.
  const char *order[] = {"[Graphics]", "[Sound]", "[GamepadMap]", "[General]", "[Netplay]", "[Controller]"};
  size_t at = 0;
  for (const char *h : order) {
    size_t next = text.find(h);
    ASSERT_NE(next, std::string::npos) << h;
    EXPECT_GE(next, at) << h;
    at = next;
  }
  // Rewind and KeyMap keys are not written by default, so neither section appears.
  EXPECT_EQ(text.find("[Rewind]"), std::string::npos);
  EXPECT_EQ(text.find("[KeyMap]"), std::string::npos);
  // The file reads back to the same settings.
  Config before = g_config;
  ConfigResetForTests();
  ParseConfigFile("fresh.ini");
  // WindowScale = 3 in the written text reads back as 3, and the renderer as "auto".
  EXPECT_EQ(g_config.window_scale, 3);
  EXPECT_EQ(g_config.gamepad_deadzone, before.gamepad_deadzone);
  EXPECT_EQ(g_config.source_p1, before.source_p1);
  EXPECT_STREQ(g_config.renderer, "auto");
}

// The old file's inode differs from the new one, so the write went to another file that was then
// moved over config.ini.
TEST_F(ConfigWriterTest, ReplacesTheFileThroughARename) {
  write_file("config.ini", "[Sound]\nVolume = 5\n");
  ParseConfigFile(nullptr);
  struct stat before, after;
  ASSERT_EQ(stat("config.ini", &before), 0);
  g_config.volume = 9;
  ASSERT_TRUE(WriteConfigFile(nullptr));
  ASSERT_EQ(stat("config.ini", &after), 0);
  // A new file took the old one's place: an interrupted write cannot leave a
  // half-written config.ini behind.
  EXPECT_NE(before.st_ino, after.st_ino);
  // The file that was renamed away does not stay in the folder.
  EXPECT_EQ(ListFolder(), "config.ini\n");
  // The existing [Sound] section stays first, and its Volume takes the new value.
  EXPECT_EQ(read_file("config.ini").find("[Sound]\nVolume = 9\n"), 0u);
}

// Parsing a missing file gives default settings; its complaint is discarded.
TEST_F(ConfigWriterTest, FailuresLeaveTheOldFileAlone) {
  testing::internal::CaptureStderr();
  ParseConfigFile("none.ini");
  testing::internal::GetCapturedStderr();
  // A target that is there but cannot be read is not replaced by the host's
  // keys alone, and the warning says what it is.
  ASSERT_EQ(mkdir("config.ini", 0755), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteConfigFile(nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: unable to read config file config.ini (is a folder); leaving it unchanged\n");
  struct stat st;
  ASSERT_EQ(stat("config.ini", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  testing::internal::CaptureStderr();
  // A path whose folder does not exist fails with the plain write warning.
  EXPECT_FALSE(WriteConfigFile("no/such/folder.ini"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: unable to write config file no/such/folder.ini\n");
}

}  // namespace
