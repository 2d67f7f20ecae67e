// Input scripts: the line parser, button masks and hex bytes as tables, and
// the ticker's timing of waits, presses, pokes, until, dump and quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/input_script.h"
#include "support/test_support.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/rtl/run_frame.h"

namespace {

struct ScriptFixture : ::testing::Test {
  // A folder of its own: ctest runs the cases of this fixture side by side.
  testsupport::TempDir tmp{"corvane-script"};
  std::string path;
  std::vector<std::string> calls;
  void SetUp() override {
    ScriptReset();
    memset(g_ram, 0, sizeof g_ram);
    snes_frame_counter = 0;
    path = tmp / "script.txt";
    g_script_host = {};
  }
  void TearDown() override {
    ScriptReset();
    g_script_host = {};
    remove(path.c_str());
  }
  // Loads a script text; returns what the loader printed.
  std::string load(const std::string &text) {
    FILE *f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    testing::internal::CaptureStderr();
    LoadScript(path.c_str());
    return testing::internal::GetCapturedStderr();
  }
  // One simulated frame: the mask the script holds.
  uint32_t tick() {
    uint32_t m = TickScript();
    snes_frame_counter++;
    return m;
  }
};

TEST(ScriptButtons, MaskTable) {
  struct { const char *text; uint32_t mask; } cases[] = {
      {"a", 0x100},        {"b", 0x1},          {"a+b", 0x101},          {"up,right|x", 0x290},
      {"p2:start", 0x8000}, {"p1:select", 0x4},  {"l+p2:r", 0x400 | 0x800000}, {"a++b", 0},
      {"", 0},             {"a+", 0},           {"A", 0},                {"abcdefghijklmnopqrstuvwxyz0123456", 0},
  };
  for (auto c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseButtonMask(c.text), c.mask) << c.text;
    testing::internal::GetCapturedStderr();
  }
  testing::internal::CaptureStderr();
  ParseButtonMask("a+jump");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "script: unknown button 'jump'\n");
}

TEST(ScriptBytes, HexTable) {
  struct { uint32_t address; const char *hex; int length; } cases[] = {
      {0x100, "0a0B", 2}, {0x1FFFF, "ff", 1}, {0x1FFFF, "0102", -1}, {0, "abc", -1},
      {0, "", -1},        {0, "0g", -1},      {0x20000, "00", -1},
      // Address plus length wraps in 32 bits to a small number.
      {0xFFFFFFFF, "00", -1}, {0xFFFFFFFE, "0000", -1}, {0xFFFE0001, "00", -1},
  };
  for (auto c : cases) {
    int length = 0;
    uint8_t *b = ParseHexBytes(c.address, c.hex, &length);
    if (c.length < 0) {
      EXPECT_EQ(b, nullptr) << c.hex;
    } else {
      ASSERT_NE(b, nullptr) << c.hex;
      EXPECT_EQ(length, c.length);
    }
    free(b);
  }
  int length = 0;
  uint8_t *b = ParseHexBytes(0, "0a0B", &length);
  EXPECT_EQ(b[0], 0x0a);
  EXPECT_EQ(b[1], 0x0b);
  free(b);
}

TEST_F(ScriptFixture, WaitThenPressHoldsForItsFramesThenNothing) {
  std::string err = load("wait 10\npress a 5   # A for five frames\n\nwait 2\npress p2:start\n");
  EXPECT_NE(err.find("script: loaded 2 entries from '"), std::string::npos) << err;
  std::vector<uint32_t> got;
  for (int i = 0; i < 20; i++) got.push_back(tick());
  for (int f = 1; f <= 20; f++) {
    uint32_t want = f >= 11 && f <= 15 ? 0x100 : f == 19 ? 0x8000 : 0;
    EXPECT_EQ(got[f - 1], want) << "frame " << f;
  }
  EXPECT_EQ(g_script_controllers, 3u);
  EXPECT_FALSE(g_script_quit);
}

TEST_F(ScriptFixture, BadLinesAreSkippedWithTheirMessages) {
  std::string err = load(
      "until16 1FFFF == 1\nuntil 1FFFF == 1\nuntil 100 <= 1\nuntil 100 ==\npoke 10 abc\n"
      "jump 3\nwait 3\npoke 10 01\n");
  EXPECT_NE(err.find("script: bad until16 line: until16 1FFFF == 1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("script: bad until line: until 100 <= 1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("script: bad until line: until 100 ==\n"), std::string::npos) << err;
  EXPECT_NE(err.find("script: unknown command 'jump'\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("abc"), std::string::npos) << "odd hex is skipped silently";
  ASSERT_EQ(g_script_count, 2);  // the byte until at 1FFFF and the last poke
  EXPECT_EQ(g_script_entries[1].wait, 3);
}

// Addresses near the top of 32 bits wrap past the bound checks when added to
// a length in 32 bits; such lines must be dropped, not written or read.
TEST_F(ScriptFixture, AddressesBeyondWorkRamAreDroppedNotWrapped) {
  std::string err = load(
      "poke FFFFFFFF 00\npokefor FFFFFFFF 0102 3\nforcepoke FFFFFFFE 0000\npoke 100000000 11\n"
      "until FFFFFFFF == 00\nuntil16 FFFFFFFF == 00\nuntil 100000010 == 00\npoke 1FFFF 5a\n");
  EXPECT_NE(err.find("script: bad until line: until FFFFFFFF == 00\n"), std::string::npos) << err;
  EXPECT_NE(err.find("script: bad until16 line: until16 FFFFFFFF == 00\n"), std::string::npos) << err;
  EXPECT_NE(err.find("script: bad until line: until 100000010 == 00\n"), std::string::npos) << err;
  ASSERT_EQ(g_script_count, 1);  // only the last poke, inside work RAM
  EXPECT_EQ(g_script_entries[0].address, 0x1FFFFu);
  for (int i = 0; i < 3; i++) tick();
  EXPECT_EQ(g_ram[0x1FFFF], 0x5a);
  EXPECT_EQ(g_ram[0x10], 0);  // "100000010" is not cut to 10
}

// Waits add up without overflowing: the largest counts saturate, and the
// entry after them is still far away rather than due at once.
TEST_F(ScriptFixture, HugeWaitsSaturateInsteadOfOverflowing) {
  load("wait 2147483647\nwait 1\nwait 99999999999999999999\npress a 99999999999\n");
  ASSERT_EQ(g_script_count, 1);
  EXPECT_EQ(g_script_entries[0].wait, 2147483647);
  EXPECT_EQ(g_script_entries[0].count, 2147483647);
  for (int i = 0; i < 100; i++) EXPECT_EQ(tick(), 0u);
  ScriptReset();
  load("wait -5\npress a 1\n");
  ASSERT_EQ(g_script_count, 1);
  EXPECT_EQ(tick(), 0x100u);  // a negative wait counts as none
}

TEST_F(ScriptFixture, AFolderAsScriptIsNamed) {
  testing::internal::CaptureStderr();
  LoadScript(tmp.path.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("script: cannot open '" + tmp.path + "': it is a folder"), std::string::npos) << err;
  EXPECT_EQ(g_script_count, 0);
}

// "--script /dev/zero" read NUL bytes for ever and a FIFO held the start
// in its open: both are refused at once with what they are. Bounded, so a
// loader that waits again fails instead of hanging the suite.
TEST_F(ScriptFixture, AScriptThatIsNotARegularFileIsRefusedAtOnce) {
  const std::string fifo = tmp / "pipe.txt", zero = tmp / "zero.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  const struct {
    std::string path, message;
  } cases[] = {
      {"/dev/zero", "script: cannot open '/dev/zero': it is a device, not a regular file\n"},
      {zero, "script: cannot open '" + zero + "': it is a device, not a regular file\n"},
      {fifo, "script: cannot open '" + fifo + "': it is a FIFO (named pipe), not a regular file\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          LoadScript(c.path.c_str());
          return g_script_count;
        },
        10);
    ASSERT_TRUE(run.finished) << "the script loader did not end";
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, c.message);
  }
}

// A dump's files land inside CORVANE_DUMP_DIR: a name with a folder in it
// wrote wherever the script said ("dump ../../x").
TEST_F(ScriptFixture, DumpNamesArePlainNamesInsideTheDumpFolder) {
  static std::vector<std::string> s_dumped;
  s_dumped.clear();
  g_script_host.dump = [](const char *, const char *prefix, uint32_t) {
    s_dumped.push_back(prefix);
    return 0;
  };
  const char *refused[] = {"../../x", "sub/x", "/tmp/x", "a\\b", "..", "."};
  std::string text, want;
  for (const char *name : refused) {
    text += std::string("dump ") + name + "\n";
    want += std::string("script: a dump name is a plain file name inside CORVANE_DUMP_DIR, not a path: dump ") +
            name + "\n";
  }
  std::string err = load(text + "dump snap-1.v2\ndump ...x\nquit\n");
  EXPECT_EQ(err.substr(0, want.size()), want);
  ASSERT_EQ(g_script_count, 3);
  testing::internal::CaptureStderr();
  tick();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(s_dumped, (std::vector<std::string>{"snap-1.v2", "...x"}));
  EXPECT_TRUE(g_script_quit);
}

TEST_F(ScriptFixture, BadTurboFailsAtTheFirstFrame) {
  std::string err = load("press a 3\nturbo maybe\n");
  EXPECT_NE(err.find("script: expected 'turbo on' or 'turbo off': turbo maybe"), std::string::npos);
  EXPECT_TRUE(g_script_quit);
  EXPECT_TRUE(g_script_failed);
  EXPECT_EQ(tick(), 0u);
}

TEST_F(ScriptFixture, UntilWaitsThenTimesOutOrHolds) {
  load("until 100 == 5 3\n");
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; i++) tick();
  EXPECT_FALSE(g_script_quit);
  tick();
  EXPECT_TRUE(g_script_quit);
  EXPECT_TRUE(g_script_failed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "script f=3 until 00100 timed out after 3 frames\n");

  ScriptReset();
  snes_frame_counter = 0;
  load("until16 1FFFE != 0\nquit\n");
  EXPECT_EQ(g_script_entries[0].timeout, 36000);
  testing::internal::CaptureStderr();
  tick();
  tick();
  g_ram[0x1FFFF] = 1;
  tick();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "script f=2 until 1FFFE ok after 2 frames\nscript f=2 quit\n");
  EXPECT_TRUE(g_script_quit);
  EXPECT_FALSE(g_script_failed);
}

TEST_F(ScriptFixture, DumpAndQuitRunInTheSameFrame) {
  std::string dir = tmp / "dump";
  mkdir(dir.c_str(), 0755);
  int frames_seen = -1;
  static std::string s_dir;
  static int *s_seen;
  s_seen = &frames_seen;
  g_script_host.dump = [](const char *folder, const char *prefix, uint32_t frame) {
    s_dir = std::string(folder) + "|" + prefix;
    *s_seen = (int)frame;
    return 0;
  };
  setenv("CORVANE_DUMP_DIR", dir.c_str(), 1);
  load("wait 1\ndump snap\nquit\n");
  testing::internal::CaptureStderr();
  tick();
  tick();
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("CORVANE_DUMP_DIR");
  EXPECT_EQ(err, "script f=1 dump snap ok\nscript f=1 quit\n");
  EXPECT_EQ(frames_seen, 1);
  EXPECT_EQ(s_dir, dir + "|snap");
  EXPECT_TRUE(g_script_quit);
  rmdir(dir.c_str());
}

TEST_F(ScriptFixture, PokesForcePokesResetAndTurbo) {
  static std::vector<std::string> s_calls;
  s_calls.clear();
  g_script_host.console_reset = [] { s_calls.push_back("reset"); };
  g_script_host.set_turbo = [](bool on) { s_calls.push_back(on ? "turbo on" : "turbo off"); };
  load("pokefor 20 aa 2\nforcepoke 30 bbcc\nreset\nturbo on\nturbo off\n");
  testing::internal::CaptureStderr();
  tick();
  EXPECT_EQ(g_ram[0x20], 0xaa);
  g_ram[0x20] = 0;
  tick();
  EXPECT_EQ(g_ram[0x20], 0xaa);  // the second of its two frames
  g_ram[0x20] = 0;
  tick();                        // finishing frame: nothing written
  EXPECT_EQ(g_ram[0x20], 0);
  tick();                        // registers the force poke
  g_ram[0x30] = 0;               // the game writes over it within a frame
  ApplyScriptForcePokes();
  EXPECT_EQ(g_ram[0x30], 0xbb);
  EXPECT_EQ(g_ram[0x31], 0xcc);
  for (int i = 0; i < 4; i++) {
    g_ram[0x30] = 0;
    tick();
    EXPECT_EQ(g_ram[0x30], 0xbb);  // back before every later frame
  }
  testing::internal::GetCapturedStderr();
  std::vector<std::string> want = {"reset", "turbo on", "turbo off"};
  EXPECT_EQ(s_calls, want);
  ScriptReset();  // the force poke goes with the script
  g_ram[0x30] = 0;
  ApplyScriptForcePokes();
  EXPECT_EQ(g_ram[0x30], 0);
}

}  // namespace

#include <SDL3/SDL.h>

#include "host/config.h"
#include "host/gamepads.h"
#include "host/key_map.h"

namespace {

std::vector<int> s_pad_presses;

struct SelftestPadFixture : ::testing::Test {
  void SetUp() override {
    ConfigResetForTests();
    KeyMap_ResetForTests();
    GamepadMap_AddDefaults();
    g_config.enable_gamepad1 = 1;
    g_config.enable_gamepad2 = 1;
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD));
    GamepadsClearSlots();
    s_pad_presses.clear();
    g_gamepad_output = {[](int c, bool p) {
                          if (p) s_pad_presses.push_back(c);
                        },
                        nullptr};
  }
  void TearDown() override {
    unsetenv("CORVANE_OVERLAY_SELFTEST_PAD");
    GamepadsCloseAll();
    OverlaySelftestPadDetach();
    SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    g_gamepad_output = {};
    KeyMap_ResetForTests();
    ConfigResetForTests();
  }
  void pump() {
    SDL_UpdateJoysticks();
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleDeviceEvent(&e);
  }
  std::string run(bool rewind_opens) {
    setenv("CORVANE_OVERLAY_SELFTEST_PAD", "0x10", 1);
    testing::internal::CaptureStdout();
    OverlaySelftestPadAttach();
    OpenAllGamepads();
    pump();
    for (uint32_t f = 0; f <= 16 + 120; f++) {
      OverlaySelftestPadMainTick(f);
      OverlaySelftestPadMainTick(f);  // a second pass in the same frame does nothing
      pump();
      if (f == 16) OverlaySelftestPadTick(0);
      if (f == 16 + 60 && rewind_opens) OverlaySelftestPadTick(0);
    }
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(SelftestPadFixture, PadHoldsTheGesturesAndReportsBothOverlays) {
  std::string out = run(true);
  EXPECT_NE(out.find("[overlay_selftest_pad] virtual gamepad attached"), std::string::npos) << out;
  EXPECT_NE(out.find("Found controller 'corvane self-test pad' assigning to player 1"), std::string::npos);
  EXPECT_NE(out.find("[overlay_selftest_pad] frame 16: holding Select+R on the pad"), std::string::npos);
  EXPECT_NE(out.find("[overlay_selftest_pad] frame 76: holding Select+R3 on the pad"), std::string::npos);
  EXPECT_NE(out.find("[overlay_selftest_pad] ok: browser and rewind both opened and closed from the pad"),
            std::string::npos)
      << out;
  EXPECT_FALSE(OverlaySelftestPadFailed());
  // Select and R reached player 1 from the pad.
  EXPECT_NE(std::find(s_pad_presses.begin(), s_pad_presses.end(), 5), s_pad_presses.end());
  EXPECT_NE(std::find(s_pad_presses.begin(), s_pad_presses.end(), 12), s_pad_presses.end());
}

TEST_F(SelftestPadFixture, MissingRewindIsNamed) {
  std::string out = run(false);
  EXPECT_NE(out.find("[overlay_selftest_pad] FAIL: rewind never opened from the pad gesture\n"
                     "[overlay_selftest_pad] FAIL\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(OverlaySelftestPadFailed());
}

// The pad belongs to the self-test, not to the script: a script reset keeps
// it and its verdict, only detaching forgets them.
TEST_F(SelftestPadFixture, ScriptResetKeepsThePadDetachForgetsIt) {
  run(false);
  ScriptReset();
  EXPECT_TRUE(OverlaySelftestPadFailed());
  EXPECT_NE(GamepadsSelftestPad(), 0u);
  OverlaySelftestPadDetach();
  EXPECT_FALSE(OverlaySelftestPadFailed());
  EXPECT_EQ(GamepadsSelftestPad(), 0u);
}

TEST_F(SelftestPadFixture, OtherPadsStayOutWhileTheSelftestPadExists) {
  SDL_VirtualJoystickDesc desc;
  SDL_INIT_INTERFACE(&desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.name = "player pad";
  SDL_JoystickID other = SDL_AttachVirtualJoystick(&desc);
  setenv("CORVANE_OVERLAY_SELFTEST_PAD", "3", 1);
  testing::internal::CaptureStdout();
  OverlaySelftestPadAttach();
  OpenAllGamepads();
  pump();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_gamepad[0].joystick_id, GamepadsSelftestPad());
  EXPECT_EQ(g_gamepad[1].joystick_id, 0u);
  SDL_DetachVirtualJoystick(other);
}

}  // namespace

#include "runtime/rtl/savestate_menu.h"

namespace {

std::vector<std::pair<int, bool>> s_commands;
std::vector<int> s_keys;

struct OverlayPumpFixture : ::testing::Test {
  void SetUp() override {
    KeyMap_ResetForTests();
    KeyMapHash_Add(KeyMapPack(SDLK_X, 0), kKeys_Controls + 6);  // player 1's A
    KeyMapHash_Add(KeyMapPack(SDLK_T, 0), kKeys_Turbo);
    KeyMapHash_Add(KeyMapPack(SDLK_F5, 0), kKeys_Save);
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS));
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    s_commands.clear();
    s_keys.clear();
    g_script_host = {};
    g_script_host.handle_command = [](int c, bool p) { s_commands.push_back({c, p}); };
  }
  void TearDown() override {
    g_script_host = {};
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    KeyMap_ResetForTests();
  }
  static void key(SDL_Keycode k, bool down) {
    SDL_Event e = {};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.key = k;
    e.key.down = down;
    SDL_PushEvent(&e);
  }
};

TEST_F(OverlayPumpFixture, KeyReleasesClearPadBitsAndPressesGoToTheHandler) {
  key(SDLK_X, false);
  key(SDLK_T, false);
  key(SDLK_F5, false);  // not a pad button or Turbo: nothing to release
  key(SDLK_X, true);
  bool running = true;
  PumpOverlayEvents(&running, [](int k, bool) { s_keys.push_back(k); });
  std::vector<std::pair<int, bool>> want = {{kKeys_Controls + 6, false}, {kKeys_Turbo, false}};
  EXPECT_EQ(s_commands, want);
  EXPECT_EQ(s_keys, std::vector<int>{(int)SDLK_X});
  EXPECT_TRUE(running);
  SDL_Event quit = {};
  quit.type = SDL_EVENT_QUIT;
  SDL_PushEvent(&quit);
  PumpOverlayEvents(&running, nullptr);
  EXPECT_FALSE(running);
}

// A key pressed and released within one drain (a quick tap between two
// pumps of the browser) is reported as pressed although nothing is held
// after the drain; a key still held from before is not a new press.
TEST_F(OverlayPumpFixture, ATapWithinOneDrainIsReturnedAsPressed) {
  static uint32_t held;
  held = 0;
  g_script_host.handle_command = [](int c, bool p) {
    uint32_t bit = 1u << (c - 1);
    held = p ? held | bit : held & ~bit;
  };
  g_script_host.held_pad_bits = [] { return held; };
  const uint32_t a = 1u << 6;
  key(SDLK_X, true);
  key(SDLK_X, false);
  bool running = true;
  EXPECT_EQ(PumpOverlayEvents(&running, snes_savestate_menu_handle_key), a);
  EXPECT_EQ(held, 0u);
  key(SDLK_X, true);
  EXPECT_EQ(PumpOverlayEvents(&running, snes_savestate_menu_handle_key), a);
  key(SDLK_F5, true);
  EXPECT_EQ(PumpOverlayEvents(&running, snes_savestate_menu_handle_key), 0u) << "X is still held";
  EXPECT_EQ(held, a);
}

TEST_F(OverlayPumpFixture, TheMenuHandlerGetsPadKeysAsPresses) {
  key(SDLK_X, true);
  key(SDLK_F5, true);
  bool running = true;
  PumpOverlayEvents(&running, snes_savestate_menu_handle_key);
  std::vector<std::pair<int, bool>> want = {{kKeys_Controls + 6, true}};
  EXPECT_EQ(s_commands, want);
}

}  // namespace
