// The other consoles' binding stores at file level: Game Boy, Genesis, N64,
// NES and the PlayStation keyboard file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "launcher/binds/gb_binds_store.h"
#include "launcher/binds/genesis_binds_store.h"
#include "launcher/binds/n64_binds_store.h"
#include "launcher/binds/nes_binds_store.h"
#include "launcher/binds/psx_binds_store.h"
#include "support/test_support.h"

namespace {

using testsupport::read_file;

// Each test gets its own temporary folder, and all five stores drop their in-memory bindings
// before and after it. Without this, bindings loaded by one test would answer the next test's
// calls instead of its file.
class OtherBindsTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetAll(); }
  void TearDown() override { ForgetAll(); }
  // The stores hold what they load for the life of the process. The reset calls make the next call
  // read the file afresh, as a new process would.
  static void ForgetAll() {
    plx_gb_binds_reset_for_tests();
    plx_genesis_binds_reset_for_tests();
    plx_n64_binds_reset_for_tests();
    plx_nes_binds_reset_for_tests();
    plx_psx_binds_reset_for_tests();
  }
  std::string Path(const char *name) { return tmp_.path + "/" + name; }
  // A failed ASSERT here returns only from this helper, so the calling test keeps running after
  // the failure is reported.
  void Write(const char *name, const std::string &text) { ASSERT_TRUE(testsupport::write_file(Path(name), text)); }
  testsupport::TempDir tmp_{"other-binds"};
};

// ---- Game Boy ----

std::string GbLines(const char *changed_line = nullptr, int at = -1) {
  // The file a fresh Game Boy store writes, in store order. Up, down, left, right, a, b, start and
  // select are buttons 0 to 7, and each has slot 0 then slot 1. The tests read button 4 as a and
  // button 5 as b.
  static const char *const kDefault[16] = {
      "keyboard.up.0=key:82",     "keyboard.up.1=key:26",    "keyboard.down.0=key:81",  "keyboard.down.1=key:22",
      "keyboard.left.0=key:80",   "keyboard.left.1=key:4",   "keyboard.right.0=key:79", "keyboard.right.1=key:7",
      "keyboard.a.0=key:29",      "keyboard.a.1=key:13",     "keyboard.b.0=key:27",     "keyboard.b.1=key:14",
      "keyboard.start.0=key:40",  "keyboard.start.1=none",   "keyboard.select.0=key:42", "keyboard.select.1=key:229"};
  std::string t;
  // Only the line at index `at` is swapped for changed_line. With the default at of -1 no index
  // matches, so the result is the plain default file.
  for (int i = 0; i < 16; i++) t += std::string(i == at ? changed_line : kDefault[i]) + "\n";
  return t;
}

// When two bindings claim one key, a key written in the file beats another button's default.
// Between two file lines, the first keeps the key and the other is left at 0.
TEST_F(OtherBindsTest, GameBoyKeysServeOneBindingEach) {
  struct Case {
    const char *name, *file;
    int button, slot;
    uint32_t expect;
  } cases[] = {
      {"b's default X given to a: a keeps it", "keyboard.a.0=key:27\n", 5, 0, 0},
      {"... and a holds it", "keyboard.a.0=key:27\n", 4, 0, 27},
      {"a non-default key on two slots 1: up keeps it", "keyboard.up.1=key:9\nkeyboard.down.1=key:9\n", 0, 1, 9},
      {"... down loses it", "keyboard.up.1=key:9\nkeyboard.down.1=key:9\n", 1, 1, 0},
      {"down takes up's default Up: up loses it", "keyboard.down.0=key:82\n", 0, 0, 0},
      {"space before = understood", "  keyboard.b.1 =  key:5  \n", 5, 1, 5},
      {"none unbinds", "keyboard.a.0=none\n", 4, 0, 0},
      {"capital key ignored", "Keyboard.a.0=key:5\n", 4, 0, 29},
      {"slot 2 ignored", "keyboard.a.2=key:5\n", 4, 0, 29},
      {"bad value ignored", "keyboard.a.0=5\n# keyboard.a.1=key:6\n", 4, 0, 29},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case loads its own file into an emptied store, so no earlier case's bindings decide the
    // result.
    plx_gb_binds_reset_for_tests();
    Write("prefs.ini", c.file);
    plx_gb_binds_init(Path("prefs.ini").c_str());
    EXPECT_EQ(plx_gb_binds_get_slot(Path("prefs.ini").c_str(), c.button, c.slot), c.expect);
    // The file must read back byte for byte as written. Loading adds no defaults, does not
    // normalise spacing, and does not drop the ignored lines.
    EXPECT_EQ(read_file(Path("prefs.ini")), c.file);  // loading never writes
  }
}

TEST_F(OtherBindsTest, GameBoySettersTakeKeysRefuseMouseAndRewriteOnlyTheirLines) {
  std::string p = Path("runtime_prefs.ini");
  // Up's slot 0 takes W from its own slot 1; the new file holds the sixteen lines only.
  EXPECT_EQ(plx_gb_binds_set_slot(p.c_str(), 0, 0, 26), 0);
  EXPECT_EQ(plx_gb_binds_get_slot(p.c_str(), 0, 1), 0u);
  std::string expect = GbLines("keyboard.up.0=key:26", 0);
  // 20 is the length of "keyboard.up.1=key:26". The file did not exist before this call, so the
  // store writes exactly these sixteen lines.
  expect.replace(expect.find("keyboard.up.1=key:26"), 20, "keyboard.up.1=none");
  EXPECT_EQ(read_file(p), expect);

  struct {
    int button, slot;
    uint32_t code;
  } refused[] = {{0, 0, 514}, {8, 0, 4}, {0, 2, 4}, {-1, 0, 4}, {0, -1, 4}};
  for (auto &r : refused) EXPECT_NE(plx_gb_binds_set_slot(p.c_str(), r.button, r.slot, r.code), 0);
  EXPECT_NE(plx_gb_binds_set(p.c_str(), 1, 515), 0);
  // Refused calls must leave the file as it was.
  EXPECT_EQ(read_file(p), expect);

  // The runtime's lines stay; a spaced line is rewritten without spaces.
  Write("runtime_prefs.ini", "[video]\nscale=3\nkeyboard.a.0 = key:29\r\n");
  plx_gb_binds_reset_for_tests();
  // A second hard link keeps the old inode reachable. If the store truncated and rewrote in place,
  // "old" would show the new text too.
  ASSERT_EQ(link(p.c_str(), Path("old").c_str()), 0);
  plx_gb_binds_reset(p.c_str());
  std::string text = read_file(p);
  // The foreign lines stay first. The existing a.0 line is rewritten in place without spaces or
  // CR, and the missing lines follow it.
  EXPECT_EQ(text.find("[video]\nscale=3\nkeyboard.a.0=key:29\nkeyboard.up.0=key:82\n"), 0u);
  EXPECT_EQ(read_file(Path("old")), "[video]\nscale=3\nkeyboard.a.0 = key:29\r\n");  // replaced, not truncated
}

// ---- Genesis ----

TEST_F(OtherBindsTest, GenesisReadsPlayerSectionsOnly) {
  // Only [input.pN] sections count. key.Up under [video] and the lower-case "key.up" are ignored.
  // [input.p5] is player index 4, which the queries below answer with kind 0.
  Write("settings.ini",
        "[video]\nkey.Up = 5\n"
        "[input.p1]\n"
        "key.Up = 9\nkey.up = 10\npad.A = axis:2:-\npad.B = axis:3\npad.C = dpup\npad.Start = button:7\n"
        "[input.p5]\nkey.Down = 11\n");
  std::string p = Path("settings.ini");
  EXPECT_EQ(plx_genesis_binds_get_key(p.c_str(), 0, 0), 9u);
  EXPECT_EQ(plx_genesis_binds_get_key(p.c_str(), 0, 1), 81u);  // lower-case "up" ignored, default kept
  struct {
    int button, kind, index, direction;
  } pads[] = {{4, 2, 2, -1}, {5, 2, 3, 1}, {6, 0, 0, 0}, {7, 1, 7, 0}, {8, 1, 3, 0}};
  for (auto &c : pads) {
    // The -9 values prove that every output is written, even for an unbound button.
    int kind = -9, index = -9, dir = -9;
    plx_genesis_binds_get_pad(p.c_str(), 0, c.button, &kind, &index, &dir);
    EXPECT_EQ(kind, c.kind) << c.button;
    EXPECT_EQ(index, c.index) << c.button;
    EXPECT_EQ(dir, c.direction) << c.button;
  }
  int kind = -1;
  // A player out of range still gets kind 0 written, and null index and direction pointers are
  // accepted.
  plx_genesis_binds_get_pad(p.c_str(), 4, 0, &kind, nullptr, nullptr);
  EXPECT_EQ(kind, 0);
  char label[32];
  struct {
    int kind, index, direction;
    const char *text;
  } labels[] = {{2, 0, -1, "leftx-"}, {2, 5, 1, "righttrigger+"}, {2, 77, 1, "axis+"},
                {1, 0, 0, "a"},       {1, 99, 0, "(unbound)"},    {0, 0, 0, "(unbound)"}};
  for (auto &l : labels) {
    genesis_pad_label(l.kind, l.index, l.direction, label);
    EXPECT_STREQ(label, l.text);
  }
}

TEST_F(OtherBindsTest, GenesisRewritesOnlyTheChangedPlayerSection) {
  // Foreign sections, a player-2 section with a comment and blank lines, all of which must survive
  // every write below.
  const std::string runtime = "[video]\nscale = 2\n\n[input.p2]\nkey.Up = 12\n# mine\n\n[audio]\nrate = 48000\n";
  Write("settings.ini", runtime);
  std::string p = Path("settings.ini");
  // The runtime text stays as an exact prefix. The missing [input.p1] section is appended after a
  // blank line with every key and pad line, written as "key = value".
  plx_genesis_binds_set_key(p.c_str(), 0, 0, 44);
  std::string text = read_file(p);
  ASSERT_EQ(text.compare(0, runtime.size(), runtime), 0) << text;
  std::string tail = text.substr(runtime.size());
  EXPECT_EQ(tail.find("\n[input.p1]\nkey.Up = 44\nkey.Down = 81\n"), 0u) << tail;
  EXPECT_NE(tail.find("key.Mode = 42\npad.Up = button:11\n"), std::string::npos);
  EXPECT_NE(tail.find("pad.Mode = button:4\n"), std::string::npos);

  // Player 2's lines go into its own section before the blank line; the rest stays byte-equal.
  plx_genesis_binds_set_pad(p.c_str(), 1, 4, 2, 2, -5);
  text = read_file(p);
  EXPECT_EQ(text.find("[video]\nscale = 2\n\n[input.p2]\nkey.Up = 12\n# mine\nkey.Down = 14\n"), 0u) << text;
  EXPECT_NE(text.find("pad.A = axis:2:-\npad.B = button:0\n"), std::string::npos);
  EXPECT_NE(text.find("\n\n[audio]\nrate = 48000\n\n[input.p1]\nkey.Up = 44\n"), std::string::npos);

  // Player 3 reset: twelve key lines of 0 and the pad defaults.
  plx_genesis_binds_reset(p.c_str(), 2);
  text = read_file(p);
  size_t at = text.find("[input.p3]\n");
  ASSERT_NE(at, std::string::npos);
  std::string p3 = text.substr(at);
  int zeros = 0;
  // The i++ moves the search past each match so that it is counted once. Pad values such as
  // "button:0" do not match " = 0\n".
  for (size_t i = 0; (i = p3.find(" = 0\n", i)) != std::string::npos; i++) zeros++;
  EXPECT_EQ(zeros, 12);
  EXPECT_NE(p3.find("pad.Y = button:9\n"), std::string::npos);
}

// ---- N64 ----

TEST_F(OtherBindsTest, N64ReadsInputCfgStrictly) {
  // Besides the marked cases, "key" with no number and the unknown "warp" leave L and R at their
  // defaults. The CR LF ending is still read.
  Write("input.cfg",
        "# c\n"
        "pad.Z.1=axis+:5\n"
        "pad.Z.0=axis+:4\n"  // clears the earlier slot-1 line
        "kb.a.0=key:4\n"  // lower-case input ignored
        "kb.B.2=key:4\n"  // slot 2 ignored
        "kb.L.0=key\n"  // no number
        "kb.R.0=warp:3\n"
        "kb.START.1=none\n"
        "kb.C_UP.0=joyaxis-:7\r\n"
        "kb.DPAD_UP.1=key:9\n");
  std::string p = Path("input.cfg");
  struct {
    int device, input, slot, kind, value;
  } cases[] = {{1, 2, 1, 0, -1}, {1, 2, 0, 3, 4}, {0, 0, 0, 1, 27},  {0, 1, 1, 0, -1},  {0, 8, 0, 1, 20},
               {0, 9, 0, 1, 8},  {0, 3, 1, 0, -1}, {0, 10, 0, 7, 7}, {0, 4, 1, 1, 9},   {0, 2, 1, 1, 44},
               {2, 0, 0, 0, -1}, {0, 18, 0, 0, -1}};
  for (auto &c : cases) {
    // The -5 values prove that both outputs are written on every path.
    int kind = -5, value = -5;
    plx_n64_binds_get(p.c_str(), c.device, c.input, c.slot, &kind, &value);
    EXPECT_EQ(kind, c.kind) << c.device << "." << c.input << "." << c.slot;
    EXPECT_EQ(value, c.value) << c.device << "." << c.input << "." << c.slot;
  }
}

TEST_F(OtherBindsTest, N64UnboundSlotZeroComesBackAsDefaultInANewProcess) {
  std::string p = Path("input.cfg");
  // Null outputs are accepted, and a load of a missing path must not create it.
  plx_n64_binds_get(p.c_str(), 0, 0, 0, nullptr, nullptr);
  EXPECT_FALSE(testsupport::file_exists(p));  // a missing file is not created by loading
  plx_n64_binds_set(p.c_str(), 0, 0, 0, 0, 0);
  // Kind 5 is written as joybtn, so pad START slot 1 becomes "joybtn:8".
  plx_n64_binds_set(p.c_str(), 1, 3, 1, 5, 8);
  std::string text = read_file(p);
  EXPECT_EQ(text.find("# Quenbrook input bindings - managed by the launcher's\n"), 0u);
  // An unbound slot 0 is saved by leaving its line out. The same process still reads kind 0, but
  // after a reset the missing line reads back as the default key 27.
  EXPECT_EQ(text.find("kb.A.0"), std::string::npos);
  EXPECT_NE(text.find("\nkb.B.0=key:29\nkb.Z.0=key:225\nkb.Z.1=key:44\n"), std::string::npos);
  EXPECT_NE(text.find("\npad.START.0=button:6\npad.START.1=joybtn:8\n"), std::string::npos);
  int kind, value;
  plx_n64_binds_get(p.c_str(), 0, 0, 0, &kind, &value);
  EXPECT_EQ(kind, 0);
  plx_n64_binds_reset_for_tests();
  plx_n64_binds_get(p.c_str(), 0, 0, 0, &kind, &value);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(value, 27);
  // Resetting device 1 returns pad START slot 1 to its default, which is unbound.
  plx_n64_binds_reset_device(p.c_str(), 1);
  plx_n64_binds_get(p.c_str(), 1, 3, 1, &kind, &value);
  EXPECT_EQ(kind, 0);
}

// Kind 1 is a key, 2 a pad button, 3 and 4 axis plus and minus, 5 a joystick button, 6 and 7 a
// joystick axis with a sign. Values past each name list fall back to a generic label. Kind 0 and
// the unknown kind 9 give the same placeholder text.
TEST(N64Labels, EveryKind) {
  struct {
    int kind, value;
    const char *text;
  } cases[] = {{1, 4, "A"},           {1, 600, "Key 600"},     {2, 0, "A"},           {2, 14, "D-Pad Right"},
               {2, 15, "Button"},     {3, 0, "L-Stick Right"}, {3, 7, "Axis+"},       {4, 1, "L-Stick Up"},
               {4, 5, "RT"},          {4, 6, "Axis-"},         {5, 3, "Btn 3"},       {6, 2, "Axis 2+"},
               {7, 2, "Axis 2-"},     {0, 0, "\xE2\x80\x94"},  {9, 0, "\xE2\x80\x94"}};
  for (auto &c : cases) {
    char out[32];
    plx_n64_binds_label(c.kind, c.value, out, sizeof(out));
    EXPECT_STREQ(out, c.text) << c.kind << "/" << c.value;
  }
}

// ---- NES ----

TEST_F(OtherBindsTest, NesDefaultFileAndCameraAddedToOlderFiles) {
  // Initialising a missing path writes the full default file. It holds two player sections' worth
  // of key names, the zapper, camera and gamepad sections, and no [player3].
  std::string p = Path("keybinds.ini");
  plx_nes_binds_init(p.c_str());
  std::string text = read_file(p);
  EXPECT_EQ(text.find("# NES Controller Keybinds\n"), 0u);
  EXPECT_NE(text.find("[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\n"), std::string::npos);
  EXPECT_NE(text.find("[zapper]\n"), std::string::npos);
  EXPECT_NE(text.find("\ntoggle = Keypad 0\n"), std::string::npos);
  EXPECT_NE(text.find("[gamepad2]\na = a,b\n"), std::string::npos);
  EXPECT_EQ(text.find("[player3]"), std::string::npos);

  // Section names match case-sensitively. Of the zapper flags, "YES" reads as true and "on" reads
  // as false. The camera section has only zoom_in.
  Write("keybinds.ini", "[player1]\na = Space\n[Player2]\na = Q\n[zapper]\nmouse = YES\ncrosshair = on\n"
                        "[camera]\nzoom_in = P\n");
  plx_nes_binds_reset_for_tests();
  EXPECT_EQ(plx_nes_binds_get(p.c_str(), 0, 4), 44u);
  EXPECT_EQ(plx_nes_binds_get(p.c_str(), 1, 4), 14u);  // "[Player2]" is not a player section
  int mouse = -1, cross = -1;
  plx_nes_zapper_get(p.c_str(), &mouse, &cross);
  EXPECT_EQ(mouse, 1);
  EXPECT_EQ(cross, 0);
  // Camera action 6 answers with the code for the file's P.
  EXPECT_EQ(plx_nes_camera_bind_get(p.c_str(), 6), 19u);
  text = read_file(p);
  // The missing camera lines are inserted after the existing zoom_in, and zoom_in keeps P rather
  // than taking a default.
  EXPECT_NE(text.find("[camera]\nzoom_in = P\nlook_up = Keypad 8\nlook_down = Keypad 2\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("zoom_in = Keypad"), std::string::npos);

  // The file has no final newline. The new camera section must still start on a line of its own,
  // after a blank line.
  Write("old.ini", "[player1]\na = Z");
  plx_nes_binds_reset_for_tests();
  plx_nes_binds_init(Path("old.ini").c_str());
  EXPECT_NE(read_file(Path("old.ini")).find("a = Z\n\n[camera]\nlook_up = Keypad 8\n"), std::string::npos);
}

TEST_F(OtherBindsTest, NesChangesWriteSingleKeys) {
  std::string p = Path("keybinds.ini");
  // Light-gun options before anything loaded: only the two keys.
  plx_nes_zapper_set(p.c_str(), 0, 1);
  EXPECT_EQ(read_file(p), "[zapper]\nmouse = false\ncrosshair = true\n");
  // A reset of player index 2 writes every button of [player3] as None.
  plx_nes_binds_reset(p.c_str(), 2);
  EXPECT_NE(read_file(p).find("[player3]\nup = None\ndown = None\nleft = None\nright = None\na = None\nb = None\n"
                              "start = None\nselect = None\n"),
            std::string::npos);
  plx_nes_camera_bind_set(p.c_str(), 0, 514);  // a mouse code has no key name
  EXPECT_NE(read_file(p).find("look_up = None"), std::string::npos);
  // Player 0 button 4 is a, and code 44 is written under its key name Space.
  plx_nes_binds_set(p.c_str(), 0, 4, 44);
  EXPECT_NE(read_file(p).find("[player1]\na = Space\n"), std::string::npos);
}

// ---- PlayStation keyboard ----

TEST_F(OtherBindsTest, PsxOlderLayoutIsResetAndAllNonePlayerGetsDefaults) {
  std::string p = Path("keybinds.ini");
  // The file uses the older layout with W for up. Reading it rewrites the file with the current
  // header and returns up's default 82, not W's code.
  Write("keybinds.ini", "[player1]\nup = W\ndown = S\nleft = A\nright = D\nstart = Return\nselect = Tab\n");
  EXPECT_EQ(plx_psx_binds_get(p.c_str(), 0, 0), 82u);
  EXPECT_EQ(read_file(p).find("# Pellomar Keyboard Keybinds (keyboard -> DualShock).\n"), 0u);

  // Player 2 lists every key as None, [player6] is past the players the store serves, and player 3
  // mixes a two-key list, mouse names and aliases.
  std::string file = "[player1]\ntriangle = Q\n[player2]\n";
  for (const char *k : {"up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1",
                        "r2", "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up",
                        "rs_down", "rs_left", "rs_right"})
    file += std::string(k) + " = None\n";
  file += "[player6]\ncross = Q\n[player3]\nl1 = Q, E\ncross = Mouse2\nsquare = mmb\ncircle = lalt\n";
  Write("keybinds.ini", file);
  plx_psx_binds_reset_for_tests();
  // A player whose keys are all None reads back as that player's defaults.
  EXPECT_EQ(plx_psx_binds_get(p.c_str(), 1, 4), 4u);  // player 2 back to the defaults
  EXPECT_EQ(plx_psx_binds_get(p.c_str(), 0, 4), 20u);
  // A file in the current layout is only read, never rewritten.
  EXPECT_EQ(read_file(p), file);  // not written
  EXPECT_EQ(plx_psx_binds_get_slot(p.c_str(), 2, 8, 0), 20u);
  // "Q, E" fills l1's slot 0 with Q's code 20 and slot 1 with E's code 8.
  EXPECT_EQ(plx_psx_binds_get_slot(p.c_str(), 2, 8, 1), 8u);
  EXPECT_EQ(plx_psx_binds_get(p.c_str(), 2, 6), 514u);
  // "Mouse2" and the alias "mmb" both give 514.
  EXPECT_EQ(plx_psx_binds_get(p.c_str(), 2, 7), 514u);
  EXPECT_EQ(plx_psx_binds_get(p.c_str(), 2, 5), 226u);
  EXPECT_EQ(plx_psx_binds_get(p.c_str(), 5, 6), 0u);  // no sixth player

  // The save writes every served player, filling player 3's missing keys with defaults. Each key
  // is padded to nine columns and followed by "= ", and [player6] is dropped.
  plx_psx_binds_save(p.c_str());
  std::string text = read_file(p);
  EXPECT_NE(text.find("[player3]\nup        = Up\n"), std::string::npos);
  EXPECT_NE(text.find("\nl1        = Q, E\n"), std::string::npos);
  EXPECT_NE(text.find("\ncross     = Mouse2\nsquare    = Mouse2\n"), std::string::npos);
  EXPECT_NE(text.find("\nrs_right  = None\n\n[player4]\n"), std::string::npos);
  EXPECT_EQ(text.find("[player6]"), std::string::npos);
}

TEST_F(OtherBindsTest, PsxSlotsGiveUpTheKeyTheOtherSlotTakes) {
  std::string p = Path("keybinds.ini");
  // Cross's slot 1 takes 27, its slot-0 default, so slot 0 is left at 0.
  plx_psx_binds_set_slot(p.c_str(), 0, 6, 1, 27);  // cross's second slot takes X from its first
  EXPECT_EQ(plx_psx_binds_get_slot(p.c_str(), 0, 6, 0), 0u);
  EXPECT_EQ(plx_psx_binds_get_slot(p.c_str(), 0, 6, 1), 27u);
  // Setting slot 0 to 27 takes the key back, so slot 1 is cleared.
  plx_psx_binds_set(p.c_str(), 0, 6, 27);
  EXPECT_EQ(plx_psx_binds_get_slot(p.c_str(), 0, 6, 1), 0u);
  plx_psx_binds_set_slot(p.c_str(), 0, 6, 1, 0);
  // The reset restores cross's default 27 regardless of what the slots held.
  plx_psx_binds_reset(p.c_str(), 0);
  EXPECT_EQ(plx_psx_binds_get(p.c_str(), 0, 6), 27u);
  plx_psx_binds_set(p.c_str(), 9, 0, 4);  // out of range: nothing
}

TEST(PsxKeyNames, NamesAndAliases) {
  struct {
    const char *name;
    uint32_t code;
  } cases[] = {{"", 0},       {"Space", 44},  {"Left Shift", 225}, {"lshift", 225}, {"RALT", 230}, {"esc", 41},
               {"Mouse5", 517}, {"rmb", 515}, {"None", 0},         {"bogus", 0},    {"Return", 40}};
  // Names match case-insensitively and aliases are accepted. An empty, "None" or unknown name
  // gives 0, and mouse buttons have codes from 514 up.
  for (auto &c : cases) EXPECT_EQ(psx_kb_name_to_scancode(c.name), c.code) << c.name;
}

}  // namespace

namespace {

// A file the stores cannot read whole (here: beyond their size limit) is
// never replaced by one that holds only their own lines.
TEST_F(OtherBindsTest, UnreadableFilesAreNotReplaced) {
  // Five MiB of one character is larger than the stores will read.
  const std::string big = "[video]\n" + std::string(5u << 20, '#') + "\n";
  struct Case {
    const char *name;
    void (*change)(const char *path);
  } cases[] = {
      {"game boy", [](const char *p) { plx_gb_binds_set(p, 0, 4); }},
      {"genesis", [](const char *p) { plx_genesis_binds_set_key(p, 0, 0, 4); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each store starts with no cached bindings, so the change must load the oversized file
    // itself.
    ForgetAll();
    Write("big.ini", big);
    c.change(Path("big.ini").c_str());
    // Only the size is compared, because a store that wrote only its own lines would leave a far
    // shorter file.
    EXPECT_EQ(testsupport::read_file(Path("big.ini")).size(), big.size());
  }
}

}  // namespace

namespace {

// These two stores normally create or repair their file on load. Faced with one they cannot read,
// they must leave it as it is.
TEST_F(OtherBindsTest, StoresThatCreateTheirFileLeaveAnUnreadableOneAlone) {
  const std::string big = "[player1]\n" + std::string(5u << 20, '#') + "\n";
  struct Case {
    const char *name;
    void (*load)(const char *path);
  } cases[] = {
      {"nes", [](const char *p) { plx_nes_binds_init(p); }},
      {"psx", [](const char *p) { plx_psx_binds_init(p); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ForgetAll();
    Write("keys.ini", big);
    c.load(Path("keys.ini").c_str());
    EXPECT_EQ(testsupport::read_file(Path("keys.ini")).size(), big.size());
  }
  // The PSX store still answers with its default up key 82 from memory.
  EXPECT_EQ(plx_psx_binds_get(Path("keys.ini").c_str(), 0, 0), 82u);  // the defaults in memory
}

}  // namespace
