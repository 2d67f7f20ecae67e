// The bindings façade's routes for the other consoles' stores, driven
// through a launcher model with their profiles.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/binds/gb_binds_store.h"
#include "launcher/binds/genesis_binds_store.h"
#include "launcher/binds/n64_binds_store.h"
#include "launcher/binds/nes_binds_store.h"
#include "launcher/binds/pad_binds_store.h"
#include "launcher/binds/psx_binds_store.h"
#include "launcher/launcher_binds.h"
#include "support/test_support.h"

namespace {

using testsupport::read_file;

// Fixture giving each test its own temporary directory as the working directory and a heap-held
// LauncherModel. binds keeps the keyboard-binds path that Init picked, so later reads look at the
// same file.
struct OtherRoutesTest : ::testing::Test {
  testsupport::TempDir dir{"binds-routes"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  std::string binds;

  // Resets all six binds stores this file drives. Each store's state would otherwise carry over
  // from an earlier Init in the same test or from an earlier test.
  static void Forget() {
    plx_gb_binds_reset_for_tests();
    plx_genesis_binds_reset_for_tests();
    plx_n64_binds_reset_for_tests();
    plx_nes_binds_reset_for_tests();
    plx_psx_binds_reset_for_tests();
    plx_pad_binds_reset_for_tests();
  }
  // The order matters. The stores are cleared, the sidecar directory is pointed at the temporary
  // directory, the model is built from the seed, and then binds are loaded from config.ini and the
  // named file. players and zapper only fill the seed. Init may run twice in one test, as the
  // Genesis and Game Boy test does.
  void Init(const char *console, const char *file, int players = 0, bool zapper = false) {
    Forget();
    launcher_sidecar_set_exe_dir_for_tests(dir.path.c_str());
    RecompLauncherCSeed seed{};
    seed.console_name = console;
    seed.player_count = players;
    seed.zapper_offered = zapper;
    launcher_model_init(m.get(), nullptr, &seed, nullptr);
    binds = dir / file;
    launcher_binds_load(m.get(), (dir / "config.ini").c_str(), binds.c_str());
  }
  void TearDown() override {
    // The exe-dir override is cleared so that later tests do not keep using this test's directory.
    launcher_sidecar_set_exe_dir_for_tests(nullptr);
    Forget();
  }
};

TEST_F(OtherRoutesTest, PlayStationPadsShareAndLoseAProfile) {
  // Loading alone writes both files. With eight players, the keyboard file has a [player5]
  // section, and input.ini gains a [controller] section.
  Init("PLAYSTATION", "keybinds.ini", 8);
  EXPECT_NE(read_file(binds).find("[player5]"), std::string::npos);  // the keyboard file was created
  EXPECT_NE(read_file(dir / "input.ini").find("[controller]"), std::string::npos);
  const char *guid = "030000005e0400008e02000010010000";
  // Players 1 and 2 (indexes 0 and 1) both take source 2 with one GUID. Player 2 gets no name.
  launcher_model_set_source(m.get(), 0, 2, 3, "Gamepad", guid);
  launcher_model_set_source(m.get(), 1, 2, 4, "", guid);
  launcher_binds_hydrate_psx_pad_names(m.get());
  // Hydration replaces "Gamepad" with "Controller", an ellipsis and the GUID's last eight
  // characters.
  EXPECT_STREQ(m->pad_name[0], "Controller \xE2\x80\xA6" "10010000");
  // Player 1's GUID counts as claimed because player 2 holds the same one. An empty GUID is never
  // reported as claimed.
  EXPECT_EQ(psx_guid_claimed_by_other(m.get(), 0, guid), 1);
  EXPECT_EQ(psx_guid_claimed_by_other(m.get(), 0, ""), 0);

  // The binds calls number players from 1, but the model's arrays start at 0, so player 1's row 6
  // shows in pad_labels[0][6].
  launcher_binds_set_pad_button(m.get(), 1, 6, 1, 3, 0);  // cross on the pad's y
  EXPECT_STREQ(m->pad_labels[0][6], "y");
  // The custom name is kept per GUID, so the two players sharing the pad make a single known
  // entry.
  launcher_binds_rename_psx_gamepad(m.get(), 1, "Couch Pad");
  EXPECT_EQ(launcher_binds_psx_name_is_custom(guid), 1);
  EXPECT_EQ(launcher_binds_psx_known_count(), 1);
  char g[40], n[64];
  ASSERT_EQ(launcher_binds_psx_known_at(0, g, sizeof(g), n, sizeof(n)), 1);
  EXPECT_STREQ(n, "Couch Pad");

  // Deleting through player 2 drops the shared profile and sends player 1 back to source 1 with an
  // empty GUID.
  launcher_binds_delete_psx_gamepad(m.get(), 2);
  EXPECT_EQ(m->settings.SourceP[0], 1);
  EXPECT_EQ(m->settings.SourceP[1], 1);
  EXPECT_STREQ(m->settings.GuidP[0], "");
  EXPECT_EQ(launcher_binds_psx_known_count(), 0);
}

TEST_F(OtherRoutesTest, PlayStationKeyboardSlotsAndSyncOfConnectedPads) {
  Init("PLAYSTATION", "pbinds.ini", 4);
  // Slot 1 is the row's second key; the first slot keeps its default Q.
  launcher_binds_set_button_slot(m.get(), 3, 8, 1, 8);  // player 3, l1 second slot E
  EXPECT_STREQ(m->alt_key_labels[2][8], "E");
  EXPECT_STREQ(m->key_labels[2][8], "Q");
  // With four players, player 7 has no keyboard section, so the call changes nothing and the row
  // stays unbound.
  launcher_binds_set_button(m.get(), 7, 0, 4);  // player 7 has no keyboard section
  EXPECT_STREQ(m->key_labels[6][0], "(unbound)");
  // Code 514 is a mouse button. This store accepts it and writes the file at once with its column
  // alignment.
  launcher_binds_set_button(m.get(), 1, 0, 514);
  EXPECT_STREQ(m->key_labels[0][0], "Mouse2");
  EXPECT_NE(read_file(binds).find("[player1]\nup        = Mouse2\n"), std::string::npos);

  // Sync: the multitap is off, so players 1 and 2 only; each takes a pad no
  // one else holds.
  LauncherGamepadInfo pads[2] = {};
  pads[0] = {7, "Pad A", "aaaa", 0, 0};
  pads[1] = {9, "Pad B", "bbbb", 0, 0};
  // Player 3 is also set to pads, but with the multitap off only players 1 and 2 are synced, so
  // GuidP[2] stays empty.
  for (int p = 0; p < 3; p++) m->settings.SourceP[p] = 2;
  launcher_binds_sync_psx_pad_sources(m.get(), pads, 2);
  EXPECT_STREQ(m->settings.GuidP[0], "aaaa");
  EXPECT_STREQ(m->settings.GuidP[1], "bbbb");
  EXPECT_STREQ(m->settings.GuidP[2], "");
  EXPECT_EQ(m->pad_instance[1], 9);

  // Preparing for launch also fills player 3. Every pad is already held, so player 3 falls back to
  // the first pad.
  launcher_binds_prepare_psx_launch(m.get(), pads, 2);
  EXPECT_STREQ(m->settings.GuidP[2], "aaaa");  // every pad held: the first one
  char name[64];
  plx_psx_pad_binds_name((dir / "input.ini").c_str(), "bbbb", name, sizeof(name));
  EXPECT_STREQ(name, "Pad B");
}

TEST_F(OtherRoutesTest, N64KeysAreSharedAndPadBindsReachInputCfg) {
  // N64 uses one keyboard map for every player. Player 4's default is X, and binding player 2's
  // row 0 to code 4 shows "A" on all eight rows.
  Init("NINTENDO 64", "input.cfg", 4);
  EXPECT_STREQ(m->key_labels[3][0], "X");
  launcher_binds_set_button(m.get(), 2, 0, 4);
  for (int p = 0; p < 8; p++) EXPECT_STREQ(m->key_labels[p][0], "A") << p;
  launcher_model_set_source(m.get(), 0, 2, 1, "Pad", "guid64");
  // Kind 2, axis 3 and direction -1 label as "righty-" and are written to input.cfg as "axis-:3".
  // The same bind adds a [mapping.guid64] section to input.ini.
  launcher_binds_set_pad_button(m.get(), 1, 10, 2, 3, -1);  // C-Up on right stick up
  EXPECT_STREQ(m->pad_labels[0][10], "righty-");
  std::string cfg = read_file(binds);
  EXPECT_NE(cfg.find("\nkb.A.0=key:4\n"), std::string::npos);
  EXPECT_NE(cfg.find("\npad.C_UP.0=axis-:3\n"), std::string::npos);
  EXPECT_NE(read_file(dir / "input.ini").find("[mapping.guid64]"), std::string::npos);

  // Resetting player 2 restores the shared default, which is visible in player 1's row.
  launcher_binds_reset_player(m.get(), 2);  // keyboard player: the keyboard device
  EXPECT_STREQ(m->key_labels[0][0], "X");
  // The gamepad mapping is saved and then deleted; the delete removes its input.ini section and
  // returns player 1 to source 1.
  launcher_binds_save_n64_gamepad(m.get(), 1);
  launcher_binds_delete_n64_gamepad(m.get(), 1);
  EXPECT_EQ(m->settings.SourceP[0], 1);
  EXPECT_EQ(read_file(dir / "input.ini").find("[mapping.guid64]"), std::string::npos);
}

TEST_F(OtherRoutesTest, NesCameraKeysAndLightGun) {
  // The zapper is offered, so the mouse drives it by default. Camera rows default to keypad keys:
  // row 0 is Keypad 8 and row 11 is Keypad 0.
  Init("NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini", 2, true);
  EXPECT_STREQ(m->camera_labels[0], "Keypad 8");
  EXPECT_TRUE(m->zapper_mouse);
  launcher_binds_set_camera(m.get(), 11, 513);
  EXPECT_STREQ(m->camera_labels[11], "Mouse1");
  launcher_binds_set_button(m.get(), 4, 0, 26);
  EXPECT_STREQ(m->key_labels[3][0], "W");
  launcher_binds_set_button(m.get(), 6, 0, 26);  // the store keeps four players
  EXPECT_STREQ(m->key_labels[5][0], "W");
  // Toggling the crosshair is written to the file at once as "crosshair = false".
  launcher_model_toggle_zapper_crosshair(m.get());
  EXPECT_FALSE(m->zapper_crosshair);
  std::string text = read_file(binds);
  EXPECT_NE(text.find("crosshair = false"), std::string::npos);
  EXPECT_NE(text.find("[player4]\nup = W\n"), std::string::npos);
  EXPECT_NE(text.find("toggle = None"), std::string::npos);
  launcher_binds_reset_camera(m.get());
  EXPECT_STREQ(m->camera_labels[11], "Keypad 0");
}

TEST_F(OtherRoutesTest, GenesisAndGameBoyTakeTheirPlayersOnly) {
  // The Genesis store takes players 1 and 2 only. A bind for player 3 writes nothing, so
  // settings.ini is not even created. A pad bind for player 2 creates it with [input.p2].
  Init("SEGA GENESIS", "settings.ini", 4);
  launcher_binds_set_button(m.get(), 3, 0, 4);  // players 1 and 2 only
  EXPECT_FALSE(testsupport::file_exists(binds));
  launcher_binds_set_pad_button(m.get(), 2, 4, 2, 0, -1);
  EXPECT_STREQ(m->pad_labels[1][4], "leftx-");
  EXPECT_NE(read_file(binds).find("[input.p2]\n"), std::string::npos);

  // A second Init on the same fixture clears the Genesis store and loads Game Boy Color with the
  // default player count of 0.
  Init("GAME BOY COLOR", "runtime_prefs.ini");
  EXPECT_STREQ(m->alt_key_labels[0][0], "W");
  // Binding W to down takes it away from up's second slot, which then shows unbound.
  launcher_binds_set_button_slot(m.get(), 1, 1, 0, 26);  // W to down: up loses its second key
  EXPECT_STREQ(m->key_labels[0][1], "W");
  EXPECT_STREQ(m->alt_key_labels[0][0], "(unbound)");
  launcher_binds_set_button_slot(m.get(), 2, 1, 0, 4);
  // The Game Boy store refuses mouse codes, so up keeps its label.
  launcher_binds_set_button(m.get(), 1, 0, 514);  // a mouse code is refused
  EXPECT_STREQ(m->key_labels[0][0], "Up");
  // Resetting the player restores W as up's second key.
  launcher_binds_reset_player(m.get(), 1);
  EXPECT_STREQ(m->alt_key_labels[0][0], "W");
}

}  // namespace
