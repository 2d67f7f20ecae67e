// The players' keyboard bindings file as the runtime reads and writes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL3/SDL_scancode.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "runtime/rtl/keybinds_file.h"
#include "support/ini_text.h"
#include "support/test_support.h"

namespace {

// Each test gets a fresh temporary folder. exe_ is a program path inside it, so keybinds_init
// looks for keybinds.ini beside it.
class KeybindsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means the folder could not be made.
    ASSERT_FALSE(tmp_.path.empty());
    dir_ = tmp_.path;
    exe_ = dir_ + "/ThistlemoorCorvane";
    ini_ = dir_ + "/keybinds.ini";
  }
  std::string Read() { return testsupport::read_file(ini_); }
  void Write(const std::string &text) { ASSERT_TRUE(testsupport::write_file(ini_, text)); }
  testsupport::TempDir tmp_{"corvane-keybinds"};
  // keybinds_init reports "Wrote" or "Loaded" on stdout, so the output is captured into log_ for
  // the checks. It returns non-zero when the file was loaded or written, and 0 when the file is
  // refused or cannot be written.
  int Init() {
    testing::internal::CaptureStdout();
    int r = keybinds_init(exe_.c_str());
    log_ = testing::internal::GetCapturedStdout();
    return r;
  }
  std::string dir_, exe_, ini_, log_;
};

// The exact text written for each player, with keys padded to one column. The value order is the
// button index order 0-11 used by keybinds_get_button.
const char kDefaultSection[] =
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
    "\n";

TEST_F(KeybindsFileTest, MissingFileIsWrittenBesideTheProgramAndReadBack) {
  ASSERT_NE(Init(), 0);
  EXPECT_EQ(log_, "[Keybinds] Wrote " + ini_ + "\n");
  EXPECT_EQ(std::string(keybinds_path()), ini_);
  // ini_sections gives back the text from the first section on, and reports whether everything
  // before it is comments only.
  bool header_is_comments = false;
  EXPECT_EQ(testsupport::ini_sections(Read(), &header_is_comments),
            "[player1]\n" + std::string(kDefaultSection) + "[player2]\n" + kDefaultSection);
  EXPECT_TRUE(header_is_comments) << Read();

  // A changed key survives a save and the next start.
  keybinds_set_button(2, 6, SDL_SCANCODE_SPACE);
  keybinds_set_button(1, 7, 0);
  testing::internal::CaptureStdout();
  ASSERT_NE(keybinds_save(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + ini_ + "\n");
  // Both players are put back to defaults, so the values after the next Init can only have come
  // from the saved file.
  keybinds_reset_player(1);
  keybinds_reset_player(2);
  ASSERT_NE(Init(), 0);
  EXPECT_EQ(log_, "[Keybinds] Loaded " + ini_ + "\n");
  EXPECT_EQ(keybinds_get_button(2, 6), (uint32_t)SDL_SCANCODE_SPACE);
  EXPECT_EQ(keybinds_get_button(1, 7), 0u);
  EXPECT_EQ(keybinds_get_button(1, 6), (uint32_t)SDL_SCANCODE_RETURN);
  // An unbound button is saved as None.
  EXPECT_NE(Read().find("select  = None\n"), std::string::npos);
}

// Each case replaces the file and starts over from defaults. Key names match in any case but
// section names do not, and a button the text leaves out keeps its default (for example, a stays
// X).
TEST_F(KeybindsFileTest, ReadingRules) {
  struct Case {
    const char *name;
    const char *text;
    int player, index;
    uint32_t code;
  } cases[] = {
      {"case-insensitive key, blanks around =", "[player1]\n  A=   Space  \n", 1, 0, SDL_SCANCODE_SPACE},
      {"alias enter", "[player1]\nstart = enter\n", 1, 6, SDL_SCANCODE_RETURN},
      {"alias lshift", "[player2]\nselect = LSHIFT\n", 2, 7, SDL_SCANCODE_LSHIFT},
      {"SDL name, any case", "[player2]\nup = kEyPaD 8\n", 2, 8, SDL_SCANCODE_KP_8},
      {"None unbinds", "[player1]\nselect = None\n", 1, 7, 0},
      {"empty value unbinds", "[player1]\nselect =\n", 1, 7, 0},
      {"unknown name unbinds", "[player1]\nselect = Mouse1\n", 1, 7, 0},
      {"capital section is no player", "[Player1]\na = Space\n", 1, 0, SDL_SCANCODE_X},
      {"other sections count for no player", "[player2]\n[extra]\na = Space\n", 2, 0, SDL_SCANCODE_X},
      {"lines before a section count for no player", "a = Space\n[player1]\n", 1, 0, SDL_SCANCODE_X},
      {"comments", "[player1]\n# a = Space\n; a = Tab\n", 1, 0, SDL_SCANCODE_X},
      {"later line wins", "[player1]\na = Q\na = W\n", 1, 0, SDL_SCANCODE_W},
      {"unmentioned buttons keep defaults", "[player1]\nb = Q\n", 1, 11, SDL_SCANCODE_RIGHT},
      {"crlf", "[player1]\r\nb = Q\r\n", 1, 1, SDL_SCANCODE_Q},
      {"the launcher's extra buttons are ignored", "[player1]\nl2 = Q\nr3 = Tab\n", 1, 4, SDL_SCANCODE_C},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.text);
    ASSERT_NE(Init(), 0);
    EXPECT_EQ(keybinds_get_button(c.player, c.index), c.code);
  }
}

TEST_F(KeybindsFileTest, PadWordsAndAccessors) {
  Write("[player1]\na = X\n");
  ASSERT_NE(Init(), 0);
  // The trailing () zeroes the array, so no key starts out held.
  std::unique_ptr<bool[]> keys(new bool[SDL_SCANCODE_COUNT]());
  keys[SDL_SCANCODE_X] = true;
  // The runner word and keybinds_read_player order the bits differently. For a, runner bit 8
  // (0x100) maps to bit 11 - 8 = 3 (0x008), the rule the loop below checks for every button.
  EXPECT_EQ(keybinds_read_player_runner(keys.get(), 1), 0x100);
  EXPECT_EQ(keybinds_read_player(keys.get(), 1), 0x008);
  keys[SDL_SCANCODE_X] = false;

  // Every button in the serial order, one key at a time.
  const uint16_t runner_bits[12] = {0x100, 0x001, 0x200, 0x002, 0x400, 0x800,
                                    0x008, 0x004, 0x010, 0x020, 0x040, 0x080};
  for (int i = 0; i < 12; i++) {
    SCOPED_TRACE(keybinds_button_name(i));
    // Each button is pressed through its default scancode alone, and released again after the
    // checks.
    keys[keybinds_get_button(1, i)] = true;
    EXPECT_EQ(keybinds_read_player_runner(keys.get(), 1), runner_bits[i]);
    EXPECT_EQ(keybinds_read_player(keys.get(), 1), 1u << (11 - __builtin_ctz(runner_bits[i])));
    keys[keybinds_get_button(1, i)] = false;
  }
  // An unbound button never fires, even though scancode 0 reads as held.
  keybinds_set_button(1, 0, 0);
  keys[0] = true;
  EXPECT_EQ(keybinds_read_player_runner(keys.get(), 1), 0);
  // A code past the keyboard state array is never read.
  keybinds_set_button(1, 1, 513);
  EXPECT_EQ(keybinds_read_player_runner(keys.get(), 1), 0);
  // With no keyboard state there is nothing to read, and the result is 0.
  EXPECT_EQ(keybinds_read_player_runner(nullptr, 1), 0);

  EXPECT_EQ(keybinds_button_count(), 12);
  EXPECT_STREQ(keybinds_button_name(7), "select");
  // An index past the last button is named "?".
  EXPECT_STREQ(keybinds_button_name(12), "?");
  keybinds_set_button(3, 2, SDL_SCANCODE_K);  // players other than 2 are player 1
  EXPECT_EQ(keybinds_get_button(0, 2), (uint32_t)SDL_SCANCODE_K);
  // Player 2 keeps its default for button 2 (S), so the write above reached player 1 only.
  EXPECT_EQ(keybinds_get_button(2, 2), (uint32_t)SDL_SCANCODE_S);
  // An out-of-range index reads as unbound.
  EXPECT_EQ(keybinds_get_button(1, 12), 0u);
  keybinds_set_button(1, 12, SDL_SCANCODE_K);  // ignored
}

TEST_F(KeybindsFileTest, PathChoice) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // The test works inside the temporary folder, so the relative fallback path "keybinds.ini" stays
  // inside it.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  struct Case {
    std::string exe;
    std::string path;
  } cases[] = {
      {std::string(497, 'd') + "/prog", std::string(497, 'd') + "/keybinds.ini"},
      {std::string(498, 'd') + "/prog", "keybinds.ini"},
      {"sub\\prog.exe", "sub\\keybinds.ini"},
      {"prog", "keybinds.ini"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    keybinds_init(c.exe.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(keybinds_path()), c.path);
  }
  testing::internal::CaptureStdout();
  keybinds_init(nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(keybinds_path()), "keybinds.ini");
  ASSERT_EQ(chdir(cwd), 0);
}

// What is not a bindings file in its place (a FIFO would hold the start in
// its open, a link to /dev/zero would never end) is refused at once and
// named; the defaults are in force and nothing replaces it.
TEST_F(KeybindsFileTest, WhatIsNotARegularFileIsRefusedAtOnceAndLeftInPlace) {
  struct Case {
    const char *label;
    std::function<bool(const std::string &)> make;
    const char *said;
  };
  const Case cases[] = {
      {"FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0600) == 0; }, "is a FIFO"},
      {"link to /dev/zero", [](const std::string &p) { return symlink("/dev/zero", p.c_str()) == 0; }, "is a device"},
      {"file past the bound",
       [](const std::string &p) { return testsupport::write_file(p, std::string((1u << 20) + 1, '#')); },
       "is larger than allowed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Removes the previous case's object before this case makes its own.
    unlink(ini_.c_str());
    ASSERT_TRUE(c.make(ini_));
    // Runs the call under a bound of 10, so a hang shows as run.finished being false instead of
    // stalling the suite. The exit code is 0 only when init returned 0 and button 0 is back at its
    // default.
    testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          // Binding Space first means that reading X afterwards proves the defaults were put back.
          keybinds_set_button(1, 0, SDL_SCANCODE_SPACE);
          const int r = keybinds_init(exe_.c_str());
          return r == 0 && keybinds_get_button(1, 0) == (uint32_t)SDL_SCANCODE_X ? 0 : 1;
        },
        10);
    ASSERT_TRUE(run.finished) << "keybinds_init did not return";
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("[Keybinds] " + ini_ + " " + c.said), std::string::npos) << run.err;
    struct stat st;
    ASSERT_EQ(lstat(ini_.c_str(), &st), 0);
    // A regular file under the size bound would be a freshly written default file.
    EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size < (1 << 20)) << "replaced by the default file";
  }
}

TEST_F(KeybindsFileTest, UnopenableFileIsNotReplacedByDefaults) {
  // A folder in the file's place: it cannot be read, and must not be
  // replaced by a default file either.
  ASSERT_EQ(system(("mkdir '" + ini_ + "'").c_str()), 0);
  // The result is ignored; what matters is that the folder is still in place.
  Init();
  EXPECT_EQ(system(("test -d '" + ini_ + "'").c_str()), 0);
  // Folders that cannot take a file: the defaults stay in force.
  exe_ = dir_ + "/missing/prog";
  ini_ = dir_ + "/missing/keybinds.ini";
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(keybinds_get_button(1, 0), (uint32_t)SDL_SCANCODE_X);
}

}  // namespace
