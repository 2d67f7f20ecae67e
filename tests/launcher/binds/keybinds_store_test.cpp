// The launcher's keybinds.ini store, and that the game reads what the
// launcher wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL3/SDL_scancode.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "launcher/binds/keybinds_store.h"
#include "runtime/rtl/keybinds_file.h"
#include "support/ini_text.h"
#include "support/test_support.h"

namespace {

class KeybindsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path;
    cwd_ = std::make_unique<testsupport::ScopedWorkingDir>(dir_);
    pallix_keybinds_reset_for_tests();
  }
  void TearDown() override {
    pallix_keybinds_reset_for_tests();
    // Resetting cwd_ restores the previous working folder once the table has been cleared.
    cwd_.reset();
  }
  static std::string Read(const char *path) { return testsupport::read_file(path); }
  static void Write(const char *path, const std::string &text) { ASSERT_TRUE(testsupport::write_file(path, text)); }
  // Runs pallix_keybinds_init with stdout captured into log_ and returns its result. The first
  // test shows that the result equals the number of characters printed.
  int Init(const char *hint) {
    testing::internal::CaptureStdout();
    int r = pallix_keybinds_init(hint);
    log_ = testing::internal::GetCapturedStdout();
    return r;
  }
  testsupport::TempDir tmp_{"corvane-kbstore"};
  std::unique_ptr<testsupport::ScopedWorkingDir> cwd_;
  std::string dir_, log_;
};

// The default bindings, in the column layout the store writes, expected for both players. Button
// indices follow this order: a = 0, start = 6, select = 7, up = 8, l2 = 12, r2 = 13, l3 = 14, r3 =
// 15.
const char kSection[] =
    "a       = X\n"
    "b       = Z\n"
    "x       = S\n"
    "y       = A\n"
    "l       = C\n"
    "r       = V\n"
    "start   = Return\n"
    "select  = Right Shift\n"
    "up      = Up\n"
    "down    = Down\n"
    "left    = Left\n"
    "right   = Right\n"
    "l2      = Q\n"
    "r2      = E\n"
    "l3      = None\n"
    "r3      = None\n";

// With no file present, init writes one with a comment header and both default sections. The test
// then saves two changed buttons and checks the store reads them back. Finally the game's own
// reader must load the same file.
TEST_F(KeybindsStoreTest, CreatedWithHeaderAndBothSectionsThenReadBack) {
  int printed = Init(nullptr);
  EXPECT_EQ(log_, "[Keybinds] Wrote keybinds.ini\n");
  EXPECT_EQ(printed, (int)log_.size());
  bool header_is_comments = false;
  EXPECT_EQ(testsupport::ini_sections(Read("keybinds.ini"), &header_is_comments),
            "[player1]\n" + std::string(kSection) + "[player2]\n" + kSection);
  EXPECT_TRUE(header_is_comments) << Read("keybinds.ini");

  // Sets r2 of player 2 and a of player 1, then saves. After a reset and a reload, the file must
  // supply those values.
  pallix_keybinds_set_button(2, 13, SDL_SCANCODE_F);
  pallix_keybinds_set_button(1, 0, SDL_SCANCODE_SPACE);
  ASSERT_EQ(pallix_keybinds_save(), 1);
  pallix_keybinds_reset_for_tests();
  Init(nullptr);
  EXPECT_EQ(log_, "[Keybinds] Loaded keybinds.ini\n");
  EXPECT_EQ(pallix_keybinds_get_button(2, 13), (uint32_t)SDL_SCANCODE_F);
  EXPECT_EQ(pallix_keybinds_get_button(1, 0), (uint32_t)SDL_SCANCODE_SPACE);
  // pallix_keybinds_get() rows are zero-based, so row 1 is player 2. Its a button is still the
  // default X.
  EXPECT_EQ(pallix_keybinds_get()[1][0], (uint32_t)SDL_SCANCODE_X);

  // The game reads the launcher's file: same keys, same buttons.
  testing::internal::CaptureStdout();
  // The game's reader gets a program path and finds keybinds.ini in the same folder, here "./".
  ASSERT_NE(keybinds_init("./ThistlemoorCorvane"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded ./keybinds.ini\n");
  EXPECT_EQ(keybinds_get_button(1, 0), (uint32_t)SDL_SCANCODE_SPACE);
  EXPECT_EQ(keybinds_get_button(2, 7), (uint32_t)SDL_SCANCODE_RSHIFT);
}

// Each case resets the table, writes one keybinds.ini and reads one button after init. Buttons the
// file does not set keep their defaults, such as X for player 1's a when the section is ignored.
TEST_F(KeybindsStoreTest, ReadingRules) {
  struct Case {
    const char *name;
    const char *text;
    int player, button;
    uint32_t code;
  } cases[] = {
      {"capital P section ignored", "[Player1]\na = Space\n", 1, 0, SDL_SCANCODE_X},
      {"button names lower-cased", "[player1]\nStart = Tab\n", 1, 6, SDL_SCANCODE_TAB},
      {"key names by SDL or alias", "[player1]\nstart = return\nselect = rctrl\n", 1, 7, SDL_SCANCODE_RCTRL},
      {"None unbinds", "[player2]\nl2 = None\n", 2, 12, 0},
      {"empty value unbinds", "[player2]\nr2 =\n", 2, 13, 0},
      {"unknown key name unbinds", "[player2]\nup = Mouse1\n", 2, 8, 0},
      {"unknown button ignored", "[player1]\nturbo = Space\n", 1, 15, 0},
      {"later line wins", "[player2]\nl3 = F1\nl3 = F2\n", 2, 14, SDL_SCANCODE_F2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pallix_keybinds_reset_for_tests();
    Write("keybinds.ini", c.text);
    Init(nullptr);
    EXPECT_EQ(pallix_keybinds_get_button(c.player, c.button), c.code);
  }
  // Saving writes None for unbound buttons.
  pallix_keybinds_reset_for_tests();
  Write("keybinds.ini", "[player2]\nup = Mouse1\n");
  Init(nullptr);
  ASSERT_EQ(pallix_keybinds_save(), 1);
  std::string text = Read("keybinds.ini");
  EXPECT_NE(text.find("[player2]\na       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\n"
                      "start   = Return\nselect  = Right Shift\nup      = None\n"),
            std::string::npos)
      << text;
}

// Checks the button count and names, how out-of-range players and buttons behave, and the pad word
// read from a keyboard state.
TEST_F(KeybindsStoreTest, AccessorsAndPadWord) {
  EXPECT_EQ(pallix_keybinds_button_count(), 16);
  EXPECT_STREQ(pallix_keybinds_button_name(15), "r3");
  EXPECT_STREQ(pallix_keybinds_button_name(16), "?");
  // Writes for players 0 and 3 land on player 1 as well: player 1's button 4 follows each write,
  // while player 2 keeps its default C.
  for (int player : {0, 1, 3}) {
    pallix_keybinds_set_button(player, 4, SDL_SCANCODE_K + player);
    EXPECT_EQ(pallix_keybinds_get_button(1, 4), (uint32_t)(SDL_SCANCODE_K + player));
  }
  EXPECT_EQ(pallix_keybinds_get_button(2, 4), (uint32_t)SDL_SCANCODE_C);
  EXPECT_EQ(pallix_keybinds_get_button(1, 16), 0u);
  pallix_keybinds_reset_player(1);
  EXPECT_EQ(pallix_keybinds_get_button(1, 4), (uint32_t)SDL_SCANCODE_C);

  // The trailing () value-initialises the array, so every key starts released.
  std::unique_ptr<bool[]> keys(new bool[SDL_SCANCODE_COUNT]());
  // The expected pad word when only buttons 0 to 11 of player 2 are pressed, one at a time; each
  // yields a single bit.
  const uint16_t bits[12] = {0x008, 0x800, 0x004, 0x400, 0x002, 0x001, 0x100, 0x200, 0x080, 0x040, 0x020, 0x010};
  // Presses one bound key, reads the word, then releases the key, so each check sees exactly one
  // button.
  for (int i = 0; i < 12; i++) {
    SCOPED_TRACE(pallix_keybinds_button_name(i));
    keys[pallix_keybinds_get_button(2, i)] = true;
    EXPECT_EQ(pallix_keybinds_read_player(keys.get(), 2), bits[i]);
    keys[pallix_keybinds_get_button(2, i)] = false;
  }
  // L2 and beyond are not part of the word; mouse-button codes are past the
  // keyboard state and never read.
  keys[SDL_SCANCODE_Q] = true;
  EXPECT_EQ(pallix_keybinds_read_player(keys.get(), 1), 0);
  // Code 513 is at least SDL's scancode count, so it would lie outside the key array and is never
  // read.
  pallix_keybinds_set_button(1, 0, 513);
  EXPECT_EQ(pallix_keybinds_read_player(keys.get(), 1), 0);
  EXPECT_EQ(pallix_keybinds_read_player(nullptr, 1), 0);
}

// Checks which folder keybinds.ini goes to for different hints, and that saving works with no init
// and fails cleanly when the folder is missing.
TEST_F(KeybindsStoreTest, FolderHint) {
  ASSERT_EQ(system("mkdir -p cfg"), 0);
  Init("cfg/config.ini");
  EXPECT_STREQ(pallix_keybinds_path(), "cfg/keybinds.ini");
  EXPECT_EQ(log_, "[Keybinds] Wrote cfg/keybinds.ini\n");
  // A hint of 498 + 6 = 504 characters is not used as a folder; the path falls back to the working
  // folder.
  std::string long_hint = std::string(498, 'd') + "/x.ini";
  Init(long_hint.c_str());
  EXPECT_STREQ(pallix_keybinds_path(), "keybinds.ini");
  Init("plain.ini");
  EXPECT_STREQ(pallix_keybinds_path(), "keybinds.ini");
  // Save before any init goes to the working folder.
  pallix_keybinds_reset_for_tests();
  // Removes the file first, so the access check proves the save created it.
  unlink("keybinds.ini");
  ASSERT_EQ(pallix_keybinds_save(), 1);
  EXPECT_EQ(access("keybinds.ini", F_OK), 0);
  // A folder that cannot take the file: result 0, the table stays usable.
  pallix_keybinds_set_button(1, 0, SDL_SCANCODE_J);
  // Init fails for a folder that does not exist, but the table keeps the J set just before it.
  EXPECT_EQ(Init("missing/folder/x.ini"), 0);
  EXPECT_EQ(pallix_keybinds_save(), 0);
  EXPECT_EQ(pallix_keybinds_get_button(1, 0), (uint32_t)SDL_SCANCODE_J);
}

}  // namespace
