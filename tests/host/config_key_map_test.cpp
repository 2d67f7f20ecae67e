// Key and gamepad maps: default bindings, list rules, duplicates and the
// state-menu takeover, pad combinations, reloads and the dump lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <vector>

#include <SDL3/SDL_keyboard.h>

#include "config_test_util.h"
#include "host/config.h"
#include "host/key_map.h"
#include "title/game_host_text.h"

namespace {

using KeyMapTest = ConfigFolderTest;

// Writes the text as config.ini, parses the default file (a null path) and returns everything the
// parse wrote to standard error, so a case can compare its messages as one exact string; the
// bindings the parse leaves behind stay in place for the probes that follow.
std::string LoadText(const std::string &text) {
  write_file("config.ini", text);
  testing::internal::CaptureStderr();
  ParseConfigFile(nullptr);
  return testing::internal::GetCapturedStderr();
}

// An empty file leaves only the built-in bindings; each case presses one key with one modifier
// state and expects the command FindCmdForSdlKey returns, where 0 means the press reaches no
// command.
TEST_F(KeyMapTest, DefaultKeys) {
  LoadText("");
  // The cases press right-hand modifiers (Shift+F1 as right Shift, Ctrl+R as right Ctrl) and still
  // find Save and Reset, and Caps Lock held with Shift+P still finds Pause even though Ctrl+P is
  // turned away.
  struct Case {
    SDL_Keycode key;
    SDL_Keymod mod;
    int cmd;
  } cases[] = {
      {SDLK_UP, SDL_KMOD_NONE, kKeys_Controls},
      {SDLK_X, SDL_KMOD_NONE, kKeys_Controls + 6},
      {SDLK_V, SDL_KMOD_NONE, kKeys_Controls + 11},
      // A modifier key's own press does not count its modifier.
      {SDLK_RSHIFT, SDL_KMOD_RSHIFT, kKeys_Controls + 4},
      {SDLK_F1, SDL_KMOD_NONE, kKeys_Load},
      {SDLK_F10, SDL_KMOD_NONE, kKeys_Load + 9},
      {SDLK_F1, SDL_KMOD_RSHIFT, kKeys_Save},
      {SDLK_RETURN, SDL_KMOD_LALT, kKeys_Fullscreen},
      {SDLK_RETURN, SDL_KMOD_NONE, kKeys_Controls + 5},
      {SDLK_R, SDL_KMOD_RCTRL, kKeys_Reset},
      {SDLK_P, SDL_KMOD_LSHIFT, kKeys_Pause},
      {SDLK_P, SDL_KMOD_NONE, kKeys_PauseDimmed},
      {SDLK_TAB, SDL_KMOD_NONE, kKeys_Turbo},
      {SDLK_F, SDL_KMOD_NONE, kKeys_DisplayPerf},
      {SDLK_W, SDL_KMOD_LALT, kKeys_ToggleWidescreen},
      {SDLK_KP_PLUS, SDL_KMOD_NONE, kKeys_VolumeUp},
      {SDLK_F11, SDL_KMOD_NONE, kKeys_SaveStateMenu},
      {SDLK_F12, SDL_KMOD_NONE, kKeys_Rewind},
      {SDLK_R, SDL_KMOD_LALT, kKeys_Record},
      {SDLK_L, SDL_KMOD_LCTRL, 0},          // OpenLauncher has no key by default
      {SDLK_P, SDL_KMOD_LCTRL, 0},          // modifiers must match exactly
      {SDLK_P, (SDL_Keymod)(SDL_KMOD_LSHIFT | SDL_KMOD_CAPS), kKeys_Pause},
      // Codes beyond the packing never reach a command, even when their low
      // bits equal a bound key ("p").
      {(SDL_Keycode)(0x200 | SDLK_P), SDL_KMOD_NONE, 0},
      {(SDL_Keycode)(SDLK_EXTENDED_MASK | SDLK_P), SDL_KMOD_NONE, 0},
  };
  // The key name and the modifier value go into the failure text so a failing row can be told
  // apart in the table.
  for (const Case &c : cases)
    EXPECT_EQ(FindCmdForSdlKey(c.key, c.mod), c.cmd) << SDL_GetKeyName(c.key) << " mod " << c.mod;
}

// The titles' start-up switches move defaults for the run; the built-in
// table keeps its keys, and a reset brings back the built-in ones.
TEST_F(KeyMapTest, StartUpSwitchesChangeTheDefaultsOfTheRunOnly) {
  write_file("config.ini", "");
  // The title options start zeroed so only the two switches under test are on; ConfigStartupPhase
  // reads the empty config.ini and applies them to the run's bindings.
  ConfigTitleOptions title = {};
  title.state_menu_defaults = 1;
  title.in_game_launcher = 1;
  ConfigStartupPhase(&title, nullptr);
  // Each key has two expectations: with_switches after the start-up above, built_in after a reset
  // and a plain load. For example F7, Load+6 (slot seven) by default, becomes SaveStateMenu while
  // F11 takes over Load+6, and Ctrl+L gains OpenLauncher only through the launcher switch.
  struct Case {
    SDL_Keycode key;
    SDL_Keymod mod;
    int with_switches, built_in;
  } cases[] = {
      {SDLK_F7, SDL_KMOD_NONE, kKeys_SaveStateMenu, kKeys_Load + 6},
      {SDLK_F8, SDL_KMOD_NONE, kKeys_Rewind, kKeys_Load + 7},
      {SDLK_F11, SDL_KMOD_NONE, kKeys_Load + 6, kKeys_SaveStateMenu},
      {SDLK_F12, SDL_KMOD_NONE, kKeys_Load + 7, kKeys_Rewind},
      {SDLK_L, SDL_KMOD_LCTRL, kKeys_OpenLauncher, 0},
      {SDLK_F1, SDL_KMOD_NONE, kKeys_Load, kKeys_Load},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FindCmdForSdlKey(c.key, c.mod), c.with_switches) << SDL_GetKeyName(c.key);
  // The built-in table still holds F11 with no modifier for SaveStateMenu and nothing for
  // OpenLauncher, so the switches changed the live bindings and not kDefaultKbdControls.
  EXPECT_EQ(kDefaultKbdControls.codes[kKeys_SaveStateMenu], KeyMapPack(SDLK_F11, 0));
  EXPECT_EQ(kDefaultKbdControls.codes[kKeys_OpenLauncher], 0);

  // A reset followed by a plain load, without ConfigStartupPhase, must bring back every built_in
  // expectation, F1 included, which no switch moves.
  ConfigResetForTests();
  LoadText("");
  for (const Case &c : cases)
    EXPECT_EQ(FindCmdForSdlKey(c.key, c.mod), c.built_in) << SDL_GetKeyName(c.key);
}

TEST_F(KeyMapTest, ListRulesAndDuplicates) {
  struct Probe {
    SDL_Keycode key;
    SDL_Keymod mod;
    int cmd;
  };
  // Each case is parsed from a reset state; messages is the exact standard error expected and
  // probes are key presses checked afterwards. A list's positions are fixed: None, (unbound) and
  // an empty item each hold a slot, so F6 as the sixth item lands on Load+5.
  struct Case {
    const char *name;
    const char *text;
    const char *messages;
    std::vector<Probe> probes;
  } cases[] = {
      {"a named list gets no defaults", "[KeyMap]\nLoad = F1, F2, F3\n", "",
       {{SDLK_F3, SDL_KMOD_NONE, kKeys_Load + 2}, {SDLK_F4, SDL_KMOD_NONE, 0}}},
      {"None keeps its slot", "[KeyMap]\nLoad = F1, None, F3,(unbound),,F6\n", "",
       {{SDLK_F1, SDL_KMOD_NONE, kKeys_Load},
        {SDLK_F2, SDL_KMOD_NONE, 0},
        {SDLK_F3, SDL_KMOD_NONE, kKeys_Load + 2},
        {SDLK_F6, SDL_KMOD_NONE, kKeys_Load + 5}}},
      {"the state menu takes a slot key (menu first)", "[KeyMap]\nSaveStateMenu = F1\nLoad = F1, F2\n", "",
       {{SDLK_F1, SDL_KMOD_NONE, kKeys_SaveStateMenu}, {SDLK_F2, SDL_KMOD_NONE, kKeys_Load + 1}}},
      {"the state menu takes a slot key (slots first)", "[KeyMap]\nLoad = F1, F2\nSaveStateMenu = F1\n", "",
       {{SDLK_F1, SDL_KMOD_NONE, kKeys_SaveStateMenu}}},
      {"an explicit key beats another command's default", "[KeyMap]\nPause = Tab\n", "",
       {{SDLK_TAB, SDL_KMOD_NONE, kKeys_Pause}, {SDLK_P, SDL_KMOD_LSHIFT, 0}}},
      {"Null swallows a key and its default", "[KeyMap]\nNull = p\n", "",
       {{SDLK_P, SDL_KMOD_NONE, 0}, {SDLK_P, SDL_KMOD_LSHIFT, kKeys_Pause}}},
      {"second binding of one key is a duplicate", "[KeyMap]\nReset = Ctrl+x\nPause = ctrl+X\n",
       "Duplicate key: 'X'\n",
       {{SDLK_X, SDL_KMOD_LCTRL, kKeys_Reset}}},
      // The file's key is never taken by another command's default.
      {"several keys for one command", "[KeyMap]\nScreenshot = F9, Shift+Ctrl+Alt+k\n", "",
       {{SDLK_F9, SDL_KMOD_NONE, kKeys_Screenshot},
        {SDLK_K, (SDL_Keymod)(SDL_KMOD_LSHIFT | SDL_KMOD_RCTRL | SDL_KMOD_RALT), kKeys_Screenshot}}},
      {"unknown key names", "[KeyMap]\nScreenshot = Alt+Bogus Key, F5 , Mouse1\n",
       "Unknown key: 'Bogus Key'\nUnknown key: 'F5 '\nUnknown key: 'Mouse1'\n", {{SDLK_F5, SDL_KMOD_NONE, kKeys_Load + 4}}},
      {"extra list items are ignored", "[KeyMap]\nControls = a,b,c,d,e,f,g,h,i,j,k,l,m\n", "",
       {{SDLK_L, SDL_KMOD_NONE, kKeys_Controls + 11}, {SDLK_M, SDL_KMOD_NONE, 0}}},
      {"unknown command name", "[KeyMap]\nJump = Space\n", "config.ini:2: Can't parse 'Jump'\n", {}},
  };
  // An item that is not a key name, such as 'F5 ' with its trailing space, binds nothing, so F5
  // keeps its default Load+4; Controls has twelve slots, so a to l fill Controls to Controls+11
  // and m is dropped.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // For duplicates the first binding of a key keeps it and the second is reported once by the
    // key's name ('X', whatever case was written), while SaveStateMenu takes F1 from Load in
    // either line order without a message.
    ConfigResetForTests();
    EXPECT_EQ(LoadText(c.text), c.messages);
    for (const Probe &p : c.probes)
      EXPECT_EQ(FindCmdForSdlKey(p.key, p.mod), p.cmd) << SDL_GetKeyName(p.key);
  }
}

// The title's own default text must load silently; it binds Rewind to Shift+F12 and Window Bigger
// to Ctrl+Up. Player 2's pad slots start at kPadButtonsPerPlayer, so its L1 is
// kPadButtonsPerPlayer + kPadButton_L1.
TEST_F(KeyMapTest, TitleDefaultFileBindsItsKeysWithoutMessages) {
  EXPECT_EQ(LoadText(kKroDefaultConfigIni), "");
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F12, SDL_KMOD_LSHIFT), kKeys_Rewind);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F12, SDL_KMOD_NONE), 0);  // the options menu's key
  EXPECT_EQ(FindCmdForSdlKey(SDLK_UP, SDL_KMOD_LCTRL), kKeys_WindowBigger);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F10, SDL_KMOD_LSHIFT), kKeys_Save + 9);
  EXPECT_EQ(FindCmdForGamepadButton(kPadButton_B, 0), kKeys_Controls + 6);
  EXPECT_EQ(FindCmdForGamepadButton(kPadButtonsPerPlayer + kPadButton_L1, 0), kKeys_ControlsP2 + 10);
}

TEST_F(KeyMapTest, PadCombinationsAndLists) {
  // slot is the pressed button's index (player 2 adds kPadButtonsPerPlayer), held is a mask of the
  // other buttons down at the time with one bit per button index, and cmd is the expected command.
  struct Probe {
    int slot;
    uint32_t held;
    int cmd;
  };
  struct Case {
    const char *name;
    const char *text;
    const char *messages;
    std::vector<Probe> probes;
  } cases[] = {
      {"a combination wins over the plain press", "[GamepadMap]\nRewind = Back+Start\n", "",
       {{kPadButton_Start, 1u << kPadButton_Back, kKeys_Rewind},
        {kPadButton_Start, 0, kKeys_Controls + 5},
        {kPadButton_Start, (1u << kPadButton_Back) | (1u << kPadButton_A), kKeys_Rewind}}},
      {"more held buttons win", "[GamepadMap]\nReset = L1 +R1+Start\nRewind = Back+Start\n", "",
       {{kPadButton_Start, (1u << kPadButton_L1) | (1u << kPadButton_R1) | (1u << kPadButton_Back), kKeys_Reset},
        {kPadButton_Start, (1u << kPadButton_Back) | (1u << kPadButton_R1), kKeys_Rewind}}},
      {"a single command binds its first item only", "[GamepadMap]\nFullscreen = Guide, L3\n", "",
       {{kPadButton_Guide, 0, kKeys_Fullscreen}, {kPadButton_L3, 0, 0}}},
      {"player 2 keeps defaults without its list", "[GamepadMap]\nControls = A, B\n", "",
       {{kPadButton_A, 0, kKeys_Controls},
        {kPadButton_DpadUp, 0, 0},
        {kPadButtonsPerPlayer + kPadButton_DpadUp, 0, kKeys_ControlsP2},
        {kPadButtonsPerPlayer + kPadButton_Back, 0, kKeys_ControlsP2 + 4}}},
      {"player 2's list goes to its own slots", "[GamepadMap]\nControlsP2 = , R2\n", "",
       {{kPadButtonsPerPlayer + kPadButton_R2, 0, kKeys_ControlsP2 + 1},
        {kPadButtonsPerPlayer + kPadButton_DpadUp, 0, 0},
        {kPadButton_DpadUp, 0, kKeys_Controls}}},
      {"bad items bind nothing", "[GamepadMap]\nControls = DpadUp, Foo, Back+ Start, Lb Rb, Rb\n",
       "Unknown gamepad button: 'Foo'\nUnknown gamepad button: 'Back+ Start'\nUnknown gamepad button: 'Lb Rb'\n",
       {{kPadButton_DpadUp, 0, kKeys_Controls}, {kPadButton_R1, 0, kKeys_Controls + 4}, {kPadButton_Start, 0, 0}}},
      {"unknown command name", "[GamepadMap]\nJump = A\n", "config.ini:2: Can't parse 'Jump'\n", {}},
  };
  // A combination wins over the plain press even with extra buttons held (Back and A with Start
  // still give Rewind); with L1, R1 and Back held the three-button Reset beats the two-button
  // Rewind, and without L1 only Rewind matches. "L1 +R1+Start" is taken but "Back+ Start" is
  // refused.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // In the bad-items case each refused item still holds its place, so Rb as the fifth item binds
    // R1 to Controls+4, and Start, absent from the new list, loses its default Controls+5.
    ConfigResetForTests();
    EXPECT_EQ(LoadText(c.text), c.messages);
    for (const Probe &p : c.probes)
      EXPECT_EQ(FindCmdForGamepadButton(p.slot, p.held), p.cmd) << "slot " << p.slot << " held " << p.held;
  }
  // Slot numbers just past either end of the range find no command.
  EXPECT_EQ(FindCmdForGamepadButton(kPadButtonSlots, 0), 0);
  EXPECT_EQ(FindCmdForGamepadButton(-1, 0), 0);
}

// A pad binding read again is one binding, and a file with more bindings
// than the map holds loses the excess with one message instead of ending
// the run.
TEST_F(KeyMapTest, RepeatedPadBindingsAreOneAndTooManyAreDropped) {
  // 1500 copies of the same two lines, 3000 binding lines in all, must load without a message, so
  // a repeated binding is stored once.
  std::string lines = "[GamepadMap]\n";
  for (int i = 0; i < 1500; i++) lines += "Rewind = Back+Start\nReset = L1+R1+Start\n";
  EXPECT_EQ(LoadText(lines), "");
  EXPECT_EQ(FindCmdForGamepadButton(kPadButton_Start, 1u << kPadButton_Back), kKeys_Rewind);
  // The dump after the repeats must match, byte for byte, the dump after a single copy of the two
  // lines.
  char once[1024], repeated[1024];
  ConfigDumpKeyMap(repeated, sizeof(repeated));
  ConfigResetForTests();
  LoadText("[GamepadMap]\nRewind = Back+Start\nReset = L1+R1+Start\n");
  ConfigDumpKeyMap(once, sizeof(once));
  EXPECT_STREQ(repeated, once);

  testing::internal::CaptureStderr();
  // Distinct combinations for A: held masks 2, 4, 6 up to 3000. The test expects a message that
  // some are dropped, and the first, mask 2, must still be bound afterwards.
  for (uint32_t held = 1; held <= 1500; held++) GamepadMap_Add(kPadButton_A, held << 1, kKeys_Turbo);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Too many gamepad bindings; the ones after the first"), std::string::npos) << err;
  // The first newline is the last character, so exactly one line was printed however many bindings
  // were dropped.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one message: " << err;
  EXPECT_EQ(FindCmdForGamepadButton(kPadButton_A, 2u), kKeys_Turbo);
}

TEST_F(KeyMapTest, ReloadsRebuildFromBothFiles) {
  // First load: Pause on F5, player 2's pad off, Rewind on Guide. The files written below change
  // each of these and add an include and a local overlay before the two reloads.
  LoadText("[KeyMap]\nPause = F5\n[GamepadMap]\nEnableGamepad2 = false\nRewind = Guide\n");
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F5, SDL_KMOD_NONE), kKeys_Pause);
  write_file("config.ini",
                "!include more.ini\n[KeyMap]\nPause = F6\n[GamepadMap]\nEnableGamepad2 = true\nRewind = R3\n");
  write_file("more.ini", "[KeyMap]\nReset = F7\n");
  write_file("config.local.ini", "[KeyMap]\nTurbo = F8\n");
  testing::internal::CaptureStderr();
  // Each reload re-reads config.ini and config.local.ini for its own map; both run with standard
  // error captured and must print nothing.
  ConfigReloadKeyMap(nullptr);
  ConfigReloadGamepadMap(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F5, SDL_KMOD_NONE), kKeys_Load + 4);  // its default is back
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F6, SDL_KMOD_NONE), kKeys_Pause);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F8, SDL_KMOD_NONE), kKeys_Turbo);
  EXPECT_EQ(FindCmdForSdlKey(SDLK_F7, SDL_KMOD_NONE), kKeys_Load + 6);  // includes are not followed
  // Rewind moved from Guide to R3, so Guide lost the first load's binding instead of keeping both.
  EXPECT_EQ(FindCmdForGamepadButton(kPadButton_Guide, 0), 0);
  EXPECT_EQ(FindCmdForGamepadButton(kPadButton_R3, 0), kKeys_Rewind);
  EXPECT_EQ(g_config.enable_gamepad2, 0);  // pad switches are not reloaded
}

// The dump is one comma-separated line, Name=0x and four hex digits of the packed code, for each
// command in a fixed order; a command with no key prints 0x0000. The return value is the number of
// characters written.
TEST_F(KeyMapTest, DumpLineOfTheDefaultBindings) {
  LoadText("");
  char buf[1024];
  size_t n = ConfigDumpKeyMap(buf, sizeof(buf));
  const std::string expect =
      "Load=0x023a,Save=0x0a3a,Fullscreen=0x040d,Reset=0x1072,Pause=0x0870,PauseDimmed=0x0070,"
      "Turbo=0x0009,WindowBigger=0x0000,WindowSmaller=0x0000,VolumeUp=0x0257,VolumeDown=0x0256,"
      "DisplayPerf=0x0066,ToggleRenderer=0x0072,ToggleWidescreen=0x0477,SaveStateMenu=0x0244,"
      "Rewind=0x0245,Screenshot=0x0000,OpenLauncher=0x0000,Record=0x0472";
  EXPECT_EQ(std::string(buf), expect);
  EXPECT_EQ(n, expect.size());
  // A short buffer gets a cut, terminated prefix.
  char small[20];
  // With a 20-byte buffer 19 characters fit before the terminator, and the return value is 19, the
  // characters written, not the full line's length.
  n = ConfigDumpKeyMap(small, sizeof(small));
  EXPECT_EQ(n, 19u);
  EXPECT_EQ(std::string(small), expect.substr(0, 19));
}

TEST_F(KeyMapTest, KeyMapDumpLinesAtStartUp) {
  // The title's default text is the file and the launcher switch is on; CORVANE_KEYMAP_DUMP set to
  // 1 makes start-up print one [keymap] line per probed command to standard output, in a fixed
  // order, with a fixed text when no probed key reaches it.
  write_file("config.ini", kKroDefaultConfigIni);
  ConfigTitleOptions title = {};
  title.in_game_launcher = 1;
  setenv("CORVANE_KEYMAP_DUMP", "1", 1);
  testing::internal::CaptureStdout();
  ConfigStartupPhase(&title, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  // Unset straight after the start so the second start below runs without the switch.
  unsetenv("CORVANE_KEYMAP_DUMP");
  EXPECT_EQ(out,
            "[keymap] VolumeUp = Keypad +\n"
            "[keymap] VolumeDown = Keypad -\n"
            "[keymap] SaveStateMenu = F11\n"
            "[keymap] Rewind = Shift+F12\n"
            "[keymap] Screenshot = (unbound among the probed keys)\n"
            "[keymap] DisplayPerf = F\n"
            "[keymap] Pause = Shift+P\n"
            "[keymap] Reset = Ctrl+R\n"
            "[keymap] OpenLauncher = Ctrl+L\n"
            "[keymap] Record = (unbound among the probed keys)\n");

  // Without the switch there are no dump lines.
  ConfigResetForTests();
  // The second start reads the same file with the same title options, so the only difference from
  // the first is the missing switch.
  testing::internal::CaptureStdout();
  ConfigStartupPhase(&title, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
