#include "launcher/launcher_binds.h"

#include <gtest/gtest.h>

#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_scancode.h>

#include <memory>
#include <string>

#include "launcher/binds/keybinds_store.h"
#include "support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::write_file;

std::string Data(const char *name) { return std::string(CORVANE_SOURCE_DIR) + "/tests/launcher/data/" + name; }

struct BindsTest : ::testing::Test {
  testsupport::TempDir dir{"launcher-binds"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  std::string config = dir / "config.ini";

  void Init(const char *console) {
    launcher_sidecar_set_exe_dir_for_tests(dir.path.c_str());
    RecompLauncherCSeed seed{};
    seed.console_name = console;
    launcher_model_init(m.get(), nullptr, &seed, nullptr);
    pallix_keybinds_reset_for_tests();
    launcher_binds_load(m.get(), config.c_str(), nullptr);
  }
  void TearDown() override {
    launcher_sidecar_set_exe_dir_for_tests(nullptr);
    pallix_keybinds_reset_for_tests();
  }
};

TEST_F(BindsTest, HotkeyLabelsAndWrites) {
  ASSERT_TRUE(write_file(config, "[General]\nX = 1\n\n[keymap]\nPause = none\nTurboToggle = F9   # fast\n"
                                 "Rewind =\n"));
  Init("SUPER NINTENDO");
  EXPECT_STREQ(m->hotkey_labels[2], "(unbound)");
  EXPECT_STREQ(m->hotkey_labels[17], "F9");
  EXPECT_STREQ(m->hotkey_labels[14], "(unbound)");
  EXPECT_STREQ(m->hotkey_labels[1], "Ctrl+R");  // first label, not in the file

  launcher_binds_set_hotkey(m.get(), 1, SDLK_R, 0x0040 | 0x0002);
  EXPECT_STREQ(m->hotkey_labels[1], "Ctrl+Shift+R");
  launcher_binds_set_hotkey(m.get(), 9, 0, 0);
  EXPECT_STREQ(m->hotkey_labels[9], "(unbound)");
  EXPECT_EQ(read_file(config),
            "[General]\nX = 1\n\n[keymap]\nPause = none\nTurboToggle = F9   # fast\nRewind =\n"
            "Reset = Ctrl+Shift+R\nDisplayPerf = None\n");
}

// The hotkey labels come from the file as people edit it: CR line ends,
// blanks around names and values, any case, comments, other sections, and
// the last of two lines winning.
TEST_F(BindsTest, HotkeyLabelsReadThroughTheFilesQuirks) {
  ASSERT_TRUE(write_file(config,
                         "Pause = F1\r\n"                       // before any section
                         "[ General ]\r\nReset = F2\r\n"      // another section
                         "  [KEYMAP]   \r\n"                    // header with blanks, other case
                         "\tfullscreen\t=\tF3\t# big\r\n"     // tabs, other case, comment
                         "# Turbo = F4\r\n"                     // commented out
                         "  ;Rewind = F5\r\n"                   // not a key of ours
                         "VolumeUp = F6\r\nVolumeUp = F7 \r\r\n" // the last line wins, stray CR
                         "DisplayPerf = (UNBOUND)\r\n"
                         "TurboToggleX = F8\r\n"                // a longer name is another key
                         "OpenLauncher\n"                        // no '='
                         "[KeyMapExtra]\nReset = F9\n"));      // a section named longer
  Init("SUPER NINTENDO");
  struct Case {
    int hotkey;
    const char *label;
  } cases[] = {
      {2, "Shift+P"},    {1, "Ctrl+R"},  {0, "F3"},       {4, "Tab"}, {14, "F8"},
      {7, "F7"},         {9, "(unbound)"}, {17, "F9"},    {16, "Ctrl+L"},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(m->hotkey_labels[c.hotkey], c.label) << c.hotkey;
}

// The façade keeps its own copies of the paths it was given: a caller's
// text that is gone (a test's or a seed's string) leaves them intact.
TEST_F(BindsTest, LoadKeepsCopiesOfItsPaths) {
  Init("PLAYSTATION");
  {
    std::string cfg = dir / "other-config.ini", keys = dir / "other-keys.ini";
    launcher_binds_load(m.get(), cfg.c_str(), keys.c_str());
    cfg.assign(cfg.size(), 'x');
    keys.assign(keys.size(), 'x');
  }
  std::string reuse(2048, 'y');
  EXPECT_EQ(std::string(launcher_binds_config_path()), dir / "other-config.ini");
  launcher_binds_set_button_slot(m.get(), 1, 6, 0, SDL_SCANCODE_K);
  EXPECT_NE(read_file(dir / "other-keys.ini").find("cross     = K"), std::string::npos);
}

TEST_F(BindsTest, KeyboardRowsByProfile) {
  Init("SUPER NINTENDO");
  EXPECT_STREQ(m->key_labels[0][0], "Up");
  launcher_binds_set_button(m.get(), 1, 4, 514);  // row A
  EXPECT_STREQ(m->key_labels[0][4], "Mouse2");
  EXPECT_EQ(pallix_keybinds_get_button(1, 0), 514u);
  // Player 3 is not this store's: nothing changes.
  char before[32];
  strcpy(before, m->key_labels[2][0]);
  launcher_binds_set_button(m.get(), 3, 0, SDL_SCANCODE_K);
  launcher_binds_reset_player(m.get(), 3);
  EXPECT_STREQ(m->key_labels[2][0], before);
  EXPECT_NE(read_file(dir / "keybinds.ini").find("[player1]"), std::string::npos);  // saved at once

  Init("GAME BOY ADVANCE");
  launcher_binds_set_button(m.get(), 1, 6, SDL_SCANCODE_K);  // GBA row L
  EXPECT_EQ(pallix_keybinds_get_button(1, 4), (uint32_t)SDL_SCANCODE_K);
  EXPECT_STREQ(pallix_keybinds_button_name(4), "l");
  launcher_binds_set_button(m.get(), 1, 10, SDL_SCANCODE_J);  // only ten rows
  EXPECT_STREQ(m->key_labels[0][10], "(unbound)");
}

// Golden file: the pad profile operations move only their own lines.
TEST_F(BindsTest, SnesPadProfiles) {
  ASSERT_TRUE(write_file(config, read_file(Data("pads_in.ini"))));
  Init("SUPER NINTENDO");
  // Player 2's order has five tokens: the rest keep their defaults.
  char tokens[12][48];
  snes_gamepad_read_controls(1, tokens);
  EXPECT_STREQ(tokens[0], "A");       // Up
  EXPECT_STREQ(tokens[11], "Back");   // Select
  EXPECT_STREQ(tokens[10], "Start");  // Start: default
  EXPECT_STREQ(tokens[4], "B");       // A: default
  snes_gamepad_read_controls(0, tokens);
  EXPECT_STREQ(tokens[9], "Rb");      // the "#" comment is not part of it
  EXPECT_STREQ(m->pad_labels[0][9], "R1");
  EXPECT_STREQ(m->pad_labels[1][11], "Back");

  // Player 1 on pad guid-one: its profile applies; a dead zone of 250 gives 100.
  launcher_model_set_source(m.get(), 0, 2, 3, "Generic", "guid-one");
  launcher_binds_apply_snes_pad_profile(m.get(), 1);
  EXPECT_EQ(m->settings.Deadzone, 100);
  EXPECT_STREQ(m->pad_name[0], "Blue Pad");
  EXPECT_STREQ(m->pad_labels[0][4], "A");
  EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 1);
  // A trigger pressed the negative way, or axis 0..3, is refused.
  launcher_binds_set_pad_button(m.get(), 1, 0, 2, 4, -1);
  launcher_binds_set_pad_button(m.get(), 1, 0, 2, 2, 1);
  launcher_binds_set_pad_button(m.get(), 1, 0, 1, 15, 0);
  launcher_binds_set_pad_button(m.get(), 1, 9, 2, 5, 1);  // R -> R2
  EXPECT_STREQ(m->pad_labels[0][9], "R2");
  launcher_binds_save_snes_gamepad(m.get(), 1);
  char value[768];
  ASSERT_TRUE(snes_profile_get("guid-one", "Deadzone", value, sizeof(value)));
  EXPECT_STREQ(value, "100");
  ASSERT_TRUE(snes_profile_get("guid-one", "Controls", value, sizeof(value)));
  EXPECT_STREQ(value, "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, B, X, Y, Lb, R2");

  // Two pads with one GUID: player 1 takes it, player 2 none.
  m->settings.SourceP2 = 2;
  m->settings.GuidP2[0] = 0;
  m->settings.SourceP1 = 2;
  m->settings.GuidP1[0] = 0;
  LauncherGamepadInfo pads[2] = {{7, "Twin", "guid-two", 0, 0}, {8, "Twin", "guid-two", 0, 0}};
  launcher_binds_hydrate_snes_pad_names(m.get(), pads, 2);
  EXPECT_STREQ(m->settings.GuidP1, "guid-two");
  EXPECT_EQ(m->pad_instance[0], 7);
  EXPECT_STREQ(m->settings.GuidP2, "");
  EXPECT_EQ(m->settings.Deadzone, 10);  // no profile yet
  launcher_binds_rename_snes_gamepad(m.get(), 1, "Left Twin");

  // Delete guid-one's profile, then apply it: the order stays, dead zone 10,
  // the name stays.
  launcher_model_set_source(m.get(), 1, 2, 3, "Generic", "guid-one");
  strcpy(m->pad_name[1], "Kept");
  launcher_binds_delete_snes_gamepad(m.get(), 2);
  EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 2), 0);
  launcher_binds_apply_snes_pad_profile(m.get(), 2);
  EXPECT_EQ(m->settings.DeadzoneP2, 10);
  EXPECT_STREQ(m->pad_name[1], "Kept");

  // Another console: nothing happens.
  m->profile = &kSystemProfileGba;
  launcher_binds_rename_snes_gamepad(m.get(), 1, "Ignored");
  EXPECT_EQ(read_file(config), read_file(Data("pads_golden.ini")));
}

}  // namespace
