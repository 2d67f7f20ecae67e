// The pad-profile store over "input.ini": new files, reading outside text,
// writing back, healing the D-pad and the listing names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "launcher/binds/pad_binds_store.h"
#include "support/test_support.h"

namespace {

using testsupport::read_file;

// Every test starts and ends with the pad-binds state reset, because that state is shared across
// the specs' stores and would otherwise carry between tests.
class PadBindsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { plx_pad_binds_reset_for_tests(); }
  void TearDown() override { plx_pad_binds_reset_for_tests(); }
  std::string Path(const char *name = "input.ini") { return tmp_.path + "/" + name; }
  void Write(const std::string &text) { ASSERT_TRUE(testsupport::write_file(Path(), text)); }
  // Reads the first source bound to action for guid in spec's store. Unknown guids use the default
  // [mapping].
  std::string Label(const PadBindsSpec *spec, const char *guid, int action) {
    char out[48];
    plx_pad_binds_label(spec, Path().c_str(), guid, action, out, sizeof(out));
    return out;
  }
  testsupport::TempDir tmp_{"pad-binds"};
};

TEST_F(PadBindsStoreTest, NewFileHoldsHeaderAndDefaultMappingAtTheSpecKeyWidth) {
  // A missing file is created with the header and the default [mapping]. Keys are padded to eleven
  // columns, the length of "name_custom", and SNES a and b map to the pad's b and a.
  plx_snes_pad_binds_init(Path().c_str());
  EXPECT_EQ(read_file(Path()),
            "; corvane input mapping. A SNES button is active when any listed\n"
            "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
            "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
            "; [gamepads] lists previously used pads (guid = display name).\n"
            "\n"
            "[mapping]\n"
            "up          = dpup\n"
            "down        = dpdown\n"
            "left        = dpleft\n"
            "right       = dpright\n"
            "select      = back\n"
            "start       = start\n"
            "a           = b\n"
            "b           = a\n"
            "x           = y\n"
            "y           = x\n"
            "l           = leftshoulder\n"
            "r           = rightshoulder\n"
            "\n");
  // The PlayStation spec pads to nine, the N64 spec to its longest key.
  plx_psx_pad_binds_init(Path("psx.ini").c_str());
  std::string psx = read_file(Path("psx.ini"));
  // The PlayStation file also gets a [controller] section before its mapping.
  EXPECT_NE(psx.find("\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\nup        = dpup\n"),
            std::string::npos);
  EXPECT_NE(psx.find("\nrs_right  = rightx+\n"), std::string::npos);
  plx_n64_pad_binds_init(Path("n64.ini").c_str());
  EXPECT_NE(read_file(Path("n64.ini")).find("\nstick_right = leftx+\n"), std::string::npos);
  EXPECT_NE(read_file(Path("n64.ini")).find("\na           = a\n"), std::string::npos);
}

TEST_F(PadBindsStoreTest, ReadsOutsideTextAndWritesItBackInItsOwnForm) {
  // The guid is in capitals and has both a [gamepads] name and a "name" line. The deadzone of 250
  // is out of range, name_custom is 7, a has two sources, and the keys include the unknown "warp"
  // and an upper-case "B".
  Write("; mine\n"
        "[gamepads]\n"
        "ABCDEF0123456789ABCDEF0123456789 = Arcade Stick\n"
        "[mapping.ABCDEF0123456789ABCDEF0123456789]\n"
        "name = Ignored Name\n"
        "deadzone = 250\n"
        "name_custom = 7\n"
        "a = leftshoulder, rightshoulder\n"
        "warp = dpup\n"
        "B = NONE\n");
  const char *guid = "abcdef0123456789abcdef0123456789";
  EXPECT_EQ(plx_snes_pad_binds_known_count(Path().c_str()), 1);
  char g[40], n[64];
  ASSERT_EQ(plx_snes_pad_binds_known_at(Path().c_str(), 0, g, sizeof(g), n, sizeof(n)), 1);
  EXPECT_STREQ(g, guid);  // capitals remembered in lower case
  EXPECT_STREQ(n, "Arcade Stick");  // "[gamepads]" wins over "name"
  // The deadzone is clamped to 100.
  EXPECT_EQ(plx_snes_pad_binds_deadzone(Path().c_str(), guid), 100);
  // Any nonzero name_custom reads as 1.
  EXPECT_EQ(plx_snes_pad_binds_name_is_custom(Path().c_str(), guid), 1);
  // SNES actions run up, down, left, right, select, start, a, b, so action 6 is a and 7 is b. The
  // upper-case "B" and "NONE" are accepted.
  EXPECT_EQ(Label(&kSnesPadSpec, guid, 6), "leftshoulder");  // first source only
  EXPECT_EQ(Label(&kSnesPadSpec, guid, 7), "(unbound)");
  EXPECT_EQ(Label(&kSnesPadSpec, "unknown", 7), "a");  // an unknown pad reads the default mapping

  // Action 0 is up. Kind 1 with index 12 is the button that labels as "dpdown".
  plx_snes_pad_binds_set(Path().c_str(), guid, 0, 1, 12, 0);  // dpad down
  std::string text = read_file(Path());
  // The whole file is rewritten in the store's form. The leading comment stays, the guid is
  // lower-cased, and a default [mapping] is added.
  EXPECT_EQ(text.find("; mine\n[gamepads]\nabcdef0123456789abcdef0123456789 = Arcade Stick\n\n[mapping]\n"), 0u);
  EXPECT_NE(text.find("[mapping.abcdef0123456789abcdef0123456789]\ndeadzone    = 100\nname_custom = 1\n"
                      "up          = dpdown\n"),
            std::string::npos);
  // Only a's first source survives the rewrite, and unbound is written as "none".
  EXPECT_NE(text.find("\na           = leftshoulder\nb           = none\n"), std::string::npos);
  EXPECT_EQ(text.find("rightshoulder\nb"), std::string::npos);
  EXPECT_EQ(text.find("warp"), std::string::npos);  // unknown action dropped
  EXPECT_EQ(text.find("Ignored"), std::string::npos);
}

TEST_F(PadBindsStoreTest, NameLineCountsOnlyWithoutAGamepadsName) {
  // Pad 0001 has both a [gamepads] entry and a name line, while pad 0002 has only a name line.
  Write("[mapping.0001]\nname = From Section\n[gamepads]\n0001 = From List\n[mapping.0002]\nname = Only Here\n");
  char out[64];
  plx_snes_pad_binds_name(Path().c_str(), "0001", out, sizeof(out));
  EXPECT_STREQ(out, "From List");
  plx_snes_pad_binds_name(Path().c_str(), "0002", out, sizeof(out));
  EXPECT_STREQ(out, "Only Here");
}

TEST_F(PadBindsStoreTest, OlderPlayStationFileIsRewrittenAtOnceKeepingForeignSections) {
  Write("[controller]\nenabled = false\n\n[mapping]\ncross = b\n\n[extra]\nfoo = bar\n");
  // The mapping has no stick lines. Loading rewrites the file at once, moves the foreign sections
  // ahead of [mapping] without blank lines, keeps cross = b and adds the stick defaults.
  plx_psx_pad_binds_init(Path().c_str());
  std::string text = read_file(Path());
  EXPECT_EQ(text.find("[controller]\nenabled = false\n[extra]\nfoo = bar\n[mapping]\n"), 0u) << text;
  EXPECT_NE(text.find("\ncross     = b\n"), std::string::npos);
  EXPECT_NE(text.find("\nls_up     = lefty-\n"), std::string::npos);
  EXPECT_NE(text.find("\nrs_right  = rightx+\n"), std::string::npos);
  // A file that has the stick lines is left alone.
  std::string before = read_file(Path());
  // The trailing comment shows that a file which already has its stick lines is not rewritten.
  ASSERT_TRUE(testsupport::write_file(Path(), before + "; note\n"));
  plx_psx_pad_binds_init(Path().c_str());
  EXPECT_EQ(read_file(Path()), before + "; note\n");
}

TEST_F(PadBindsStoreTest, TwoDirectionsOnOneInputAreHealed) {
  struct Case {
    const char *name;
    const PadBindsSpec *spec;
    const char *section;
    int action;
    const char *expect;
    bool rewritten;
  } cases[] = {
      {"psx down reads dpup while up is dpup", &kPsxPadSpec, "up = dpup\ndown = dpup\nls_up = lefty-\n", 1, "dpdown",
       true},
      {"psx down takes dpup while up moved away", &kPsxPadSpec, "up = a\ndown = dpup\nls_up = lefty-\n", 1, "dpup",
       false},
      {"n64 cardinals start at index 4", &kN64PadSpec, "dpad_left = dpright\n", 6, "dpleft", true},
      {"a face button may hold a D-pad token", &kN64PadSpec, "a = dpup\n", 0, "dpup", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    plx_pad_binds_reset_for_tests();
    std::string text = std::string("; ls_\n[mapping.g1]\n") + c.section;
    Write(text);
    EXPECT_EQ(Label(c.spec, "g1", c.action), c.expect);
    // The rewritten flag compares the file text with what was written, so it also proves that no
    // rewrite happens in the cases that keep their token.
    EXPECT_EQ(read_file(Path()) != text, c.rewritten);
  }
}

TEST_F(PadBindsStoreTest, SettingBindsTokensAndEveryChangeRewritesTheFileByRename) {
  plx_n64_pad_binds_init(Path().c_str());
  std::string first = read_file(Path());
  // Linking to the first file's inode lets the end of the test tell a replaced file from a
  // truncated one.
  ASSERT_EQ(link(Path().c_str(), Path("old.ini").c_str()), 0);
  struct Case {
    int kind, index, direction;
    const char *label;
  } cases[] = {{2, 1, -1, "lefty-"}, {2, 5, 1, "righttrigger+"}, {2, 42, -1, "axis-"}, {1, 99, 0, "(unbound)"},
               {1, 0, 0, "a"},       {0, 3, 0, "(unbound)"}};
  for (const Case &c : cases) {
    plx_n64_pad_binds_set(Path().c_str(), "pad1", 0, c.kind, c.index, c.direction);
    char out[48];
    plx_n64_pad_binds_source(Path().c_str(), "pad1", 0, out, sizeof(out));
    EXPECT_STREQ(out, c.label);
  }
  // The old file's inode still holds the old text: the store replaced the
  // file instead of truncating it.
  EXPECT_EQ(read_file(Path("old.ini")), first);
  // The new pad1 section is written with deadzone 15.
  EXPECT_NE(read_file(Path()).find("[mapping.pad1]\ndeadzone    = 15\n"), std::string::npos);
}

TEST_F(PadBindsStoreTest, ProfilesRememberRenameAndDelete) {
  const char *p = Path().c_str();
  std::string path = Path();
  // "Gamepad" is not kept as the name. The stored name is "Controller", a separator, then the
  // guid's last eight characters.
  plx_psx_pad_binds_remember(path.c_str(), "0123456789abcdef", "Gamepad", 30);
  char g[40], n[64];
  ASSERT_EQ(plx_psx_pad_binds_known_at(path.c_str(), 0, g, sizeof(g), n, sizeof(n)), 1);
  EXPECT_STREQ(n, "Controller \xE2\x80\xA6" "89abcdef");
  plx_psx_pad_binds_remember(path.c_str(), "short", "", -1);
  ASSERT_EQ(plx_psx_pad_binds_known_at(path.c_str(), 1, g, sizeof(g), n, sizeof(n)), 1);
  EXPECT_STREQ(n, "Controller");
  EXPECT_EQ(plx_psx_pad_binds_known_at(path.c_str(), 2, g, sizeof(g), n, sizeof(n)), 0);
  EXPECT_EQ(plx_psx_pad_binds_deadzone(path.c_str(), "0123456789abcdef"), 30);
  EXPECT_EQ(plx_psx_pad_binds_deadzone(path.c_str(), "nobody"), 10);

  plx_psx_pad_binds_rename(path.c_str(), "short", "Mine");
  // A name set by rename is marked custom, and a later remember does not overwrite it.
  plx_psx_pad_binds_remember(path.c_str(), "short", "Pad Name", -1);  // a custom name stays
  plx_psx_pad_binds_name(path.c_str(), "short", n, sizeof(n));
  EXPECT_STREQ(n, "Mine");
  // An empty name, custom flag 0 and deadzone -5 clear the custom flag and restore deadzone 10.
  // The name itself stays "Mine".
  plx_psx_pad_binds_save_profile(path.c_str(), "short", "", 0, -5);
  EXPECT_EQ(plx_psx_pad_binds_name_is_custom(path.c_str(), "short"), 0);
  EXPECT_EQ(plx_psx_pad_binds_deadzone(path.c_str(), "short"), 10);

  // A fresh process reads the same.
  plx_pad_binds_reset_for_tests();
  plx_psx_pad_binds_name(path.c_str(), "short", n, sizeof(n));
  EXPECT_STREQ(n, "Mine");
  EXPECT_EQ(plx_psx_pad_binds_known_count(path.c_str()), 2);

  plx_psx_pad_binds_delete(path.c_str(), "short");
  EXPECT_EQ(plx_psx_pad_binds_known_count(path.c_str()), 1);
  // Deleting a pad without a slot writes nothing.
  ASSERT_EQ(unlink(path.c_str()), 0);
  plx_psx_pad_binds_delete(path.c_str(), "short");
  EXPECT_FALSE(testsupport::file_exists(path));
  (void)p;
}

TEST_F(PadBindsStoreTest, SixteenPadsFillTheStoreAndAFifthSpecFindsNone) {
  // Seventeen pads are remembered, but the store keeps sixteen. The seventeenth is unknown, so its
  // name query writes an empty string.
  for (int i = 0; i < 17; i++)
    plx_snes_pad_binds_remember(Path().c_str(), ("g" + std::to_string(i)).c_str(), "P", -1);
  EXPECT_EQ(plx_snes_pad_binds_known_count(Path().c_str()), 16);
  char out[64] = "x";
  plx_snes_pad_binds_name(Path().c_str(), "g16", out, sizeof(out));
  EXPECT_STREQ(out, "");

  const char *keys[] = {"a"};
  const char *defs[] = {"a"};
  // Along with the SNES, PSX and N64 specs, extra[0] takes a fourth store. extra[1] finds none,
  // logs the message checked below, and creates no file.
  PadBindsSpec extra[2] = {{keys, defs, 1, 0, 10, 0, "", nullptr, 0}, {keys, defs, 1, 0, 10, 0, "", nullptr, 0}};
  plx_psx_pad_binds_init(Path("p.ini").c_str());
  plx_n64_pad_binds_init(Path("n.ini").c_str());
  plx_pad_binds_init(&extra[0], Path("e0.ini").c_str());
  testing::internal::CaptureStderr();
  plx_pad_binds_init(&extra[1], Path("e1.ini").c_str());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[pad_binds] no free store for spec"), std::string::npos);
  EXPECT_FALSE(testsupport::file_exists(Path("e1.ini")));
}

TEST(PadBindsHelpers, SiblingPathsUiRowsAndLegacyTokens) {
  struct {
    const char *base, *name, *expect;
  } paths[] = {{"keybinds.ini", "input.ini", "input.ini"},
               {nullptr, "input.ini", "input.ini"},
               {"/a/b/keybinds.ini", "input.ini", "/a/b/input.ini"},
               {"C:\\g\\k.ini", "input.ini", "C:\\g\\input.ini"},
               {"a\\b/c.ini", "x", "a\\b/x"},
               {"/a/b", "", ""}};
  for (auto &c : paths) {
    char out[64] = "junk";
    plx_pad_binds_sibling_path(c.base, c.name, out, sizeof(out));
    EXPECT_STREQ(out, c.expect) << (c.base ? c.base : "(null)");
  }
  char small[6];
  // The output is cut to fit the buffer: six bytes hold "/long" and its terminator.
  plx_n64_pad_binds_path("/long/folder/input.cfg", small, sizeof(small));
  EXPECT_STREQ(small, "/long");

  // UI row r maps to rows[r]. Rows outside 0 to 11 give -1.
  const int rows[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
  for (int r = 0; r < 12; r++) EXPECT_EQ(plx_snes_pad_binds_index_from_ui(r), rows[r]);
  EXPECT_EQ(plx_snes_pad_binds_index_from_ui(12), -1);
  EXPECT_EQ(plx_snes_pad_binds_index_from_ui(-1), -1);

  // Older button names map case-insensitively to current tokens. A current token, an empty string
  // or null gives nullptr.
  EXPECT_STREQ(plx_snes_pad_binds_legacy_token("DPadUp"), "dpup");
  EXPECT_STREQ(plx_snes_pad_binds_legacy_token("RB"), "rightshoulder");
  EXPECT_STREQ(plx_snes_pad_binds_legacy_token("l3"), "leftstick");
  EXPECT_EQ(plx_snes_pad_binds_legacy_token(""), nullptr);
  EXPECT_EQ(plx_snes_pad_binds_legacy_token("dpup"), nullptr);
  EXPECT_EQ(plx_snes_pad_binds_legacy_token(nullptr), nullptr);
}

}  // namespace

namespace {

TEST_F(PadBindsStoreTest, AFileTooLargeToReadIsNotReplaced) {
  const std::string big = "[controller]\n" + std::string(5u << 20, ';') + "\n";
  Write(big);
  // The set is refused on disk because the file is too large to read. The label check below shows
  // that memory still holds the change.
  plx_psx_pad_binds_set(Path().c_str(), "g", 0, 1, 0, 0);
  EXPECT_EQ(read_file(Path()).size(), big.size());
  char out[48];
  plx_psx_pad_binds_label(Path().c_str(), "g", 0, out, sizeof(out));
  EXPECT_STREQ(out, "a");  // memory keeps the change
}

}  // namespace
