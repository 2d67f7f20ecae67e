#include "launcher/launcher_imgui/launcher_pick.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_imgui/launcher_file_browser.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_imgui/headless_imgui.h"
#include "support/test_support.h"

namespace {

using testsupport::ScopedEnv;

// The desktop dialog as a test sets it: what it answers and what it saw.
struct Dialog {
  // Values the cases use: 1 means a file was chosen, 0 means cancel, and -1 means there is no
  // dialog back end. Run passes this value straight back to the picker.
  static int answer;
  static std::string path, pattern;
  static int calls, kind;
  // Static, so its address fits the plain function pointer that
  // launcher_picker_set_dialog_for_tests takes. It writes `out` only on answer 1, and a null
  // pattern is recorded as "".
  static int Run(int k, const char *, const char *pat, std::string *out) {
    calls++;
    kind = k;
    pattern = pat ? pat : "";
    if (answer == 1)
      *out = path;
    return answer;
  }
};
// Static storage starts at zero. SetUp resets only `calls`, so each test sets `answer` and `path`
// itself before it relies on them.
int Dialog::answer, Dialog::calls, Dialog::kind;
std::string Dialog::path, Dialog::pattern;

// Every completion call, in order ("<null>" for a cancel).
struct Answers {
  std::vector<std::string> got;
  PickCompletion sink() {
    // The lambda captures `this`, so the Answers must outlive any request or browser that holds
    // the sink. A null path is recorded as "<null>", which keeps a cancel distinct from a path.
    return [this](const char *p) { got.push_back(p ? p : "<null>"); };
  }
};

// ASSERT_TRUE inside a void helper returns only from the helper, so the calling test keeps running
// after a failed write.
void Touch(const std::string &path) { ASSERT_TRUE(testsupport::write_file(path, "x")); }

struct PickTest : ::testing::Test {
  // Members are built in declaration order: the temp dir exists before the working folder moves
  // into it. Both environment variables are cleared so that neither a disc hint nor an AppImage
  // path changes the browser's start folder.
  testsupport::TempDir dir{"launcher-pick"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
  ScopedEnv no_hint{"RECOMP_DISC_HINT", nullptr};
  ScopedEnv no_appimage{"RECOMP_APPIMAGE_PATH", nullptr};
  void SetUp() override {
    // Points the sidecar's executable folder at a path inside the temp dir, away from the real
    // test binary's folder.
    launcher_sidecar_set_exe_dir_for_tests((dir / "exe").c_str());
    RecompLauncherCSeed seed{};
    seed.title = "Thistlemoor";
    seed.console_name = "SUPER NINTENDO";
    launcher_model_init(model.get(), nullptr, &seed, nullptr);
    launcher_picker_set_dialog_for_tests(Dialog::Run);
    // The pick state is reset, and finish(nullptr) closes a browser a previous test may have left
    // open.
    ui_pick_reset_for_tests();
    builtin_picker_finish(nullptr);
    Dialog::calls = 0;
  }
  // Each test hook is undone in turn, so later tests in the binary see the defaults again.
  void TearDown() override {
    builtin_picker_finish(nullptr);
    launcher_picker_set_dialog_for_tests(nullptr);
    ui_pick_set_native_available_for_tests(nullptr);
    ui_pick_reset_for_tests();
    launcher_sidecar_set_exe_dir_for_tests(nullptr);
  }
  // Names keep only the part after the last '/' and prefix folders with "[d]". For a name with no
  // '/', npos + 1 wraps to 0 and the whole path is kept.
  std::vector<std::string> Names() {
    std::vector<PickerEntry> entries;
    builtin_picker_list(&entries);
    std::vector<std::string> names;
    for (const PickerEntry &e : entries)
      names.push_back((e.folder ? "[d]" : "") + e.path.substr(e.path.find_last_of('/') + 1));
    return names;
  }
  // Without an Answers the completion stays empty, and the picker then drops its answer.
  PickRequest Request(int kind, std::vector<std::string> patterns, Answers *answers) {
    PickRequest r;
    r.kind = kind;
    r.patterns = std::move(patterns);
    if (answers)
      r.completion = answers->sink();
    return r;
  }
};

TEST_F(PickTest, MovingARequestLeavesTheSourceEmpty) {
  Answers a;
  PickRequest r = Request(kPickSave, {"*.srm"}, &a);
  r.title = "T";
  r.filter_text = "F";
  r.start_path = "/s";
  r.in_wizard = true;
  PickRequest moved = std::move(r);
  EXPECT_EQ(moved.kind, kPickSave);
  EXPECT_EQ(moved.title, "T");
  EXPECT_TRUE(moved.in_wizard);
  ASSERT_TRUE(moved.completion);
  // A moved-from request is left at its defaults: kind kPickOpen, empty strings and patterns, no
  // wizard flag and no completion.
  EXPECT_EQ(r.kind, kPickOpen);
  EXPECT_TRUE(r.title.empty() && r.patterns.empty() && r.filter_text.empty() && r.start_path.empty());
  EXPECT_FALSE(r.in_wizard);
  EXPECT_FALSE(r.completion);
}

// What the desktop dialog answers decides who completes the request.
TEST_F(PickTest, DesktopAnswersChoiceCancelAndFailure) {
  // 1 + 600 + 8 = 609 characters, longer than the pick buffer, so even a successful dialog answer
  // must go to the browser.
  std::string long_path = "/" + std::string(600, 'd') + "/rom.sfc";
  struct Case {
    const char *what;
    int kind;
    int answer;
    std::string path;
    bool builtin;  // the built-in browser took the request over
    // nullptr means nothing is answered at once, and the built-in browser answers later.
    const char *completed;
  } cases[] = {
      {"chosen", kPickOpen, 1, "/games/rom.sfc", false, "/games/rom.sfc"},
      {"cancel", kPickOpen, 0, "", false, "<null>"},
      {"save chosen", kPickSave, 1, "/out/a.srm", false, "/out/a.srm"},
      {"folder chosen", kPickFolder, 1, "/packs", false, "/packs"},
      {"no dialog back end", kPickOpen, -1, "", true, nullptr},
      {"a path longer than the pick buffer", kPickOpen, 1, long_path, true, nullptr},
      {"unknown kind", 7, 1, "/never", true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ui_pick_reset_for_tests();
    Dialog::answer = c.answer;
    Dialog::path = c.path;
    Dialog::calls = 0;
    Answers a;
    ui_pick(model.get(), Request(c.kind, {"*.sfc"}, &a));
    // The unknown kind 7 never reaches the desktop dialog. Every other kind tries it exactly once.
    EXPECT_EQ(Dialog::calls, c.kind == 7 ? 0 : 1);
    EXPECT_EQ(ui_pick_native_failed(), c.builtin);
    EXPECT_EQ(builtin_picker_state().open, c.builtin);
    if (c.completed) {
      ASSERT_EQ(a.got.size(), 1u);
      EXPECT_EQ(a.got[0], c.completed);
    } else {
      EXPECT_TRUE(a.got.empty());
      // The browser answers later, once.
      builtin_picker_finish(nullptr);
      ASSERT_EQ(a.got.size(), 1u);
      EXPECT_EQ(a.got[0], "<null>");
    }
  }
  // The flag stays set for the rest of the run, also after a good pick.
  Dialog::answer = 1;
  Dialog::path = "/games/rom.sfc";
  ui_pick(model.get(), Request(kPickOpen, {}, nullptr));
  EXPECT_TRUE(ui_pick_native_failed());
}

TEST_F(PickTest, NoPatternsMeansNoFilterAndEveryFileInTheBrowser) {
  Dialog::answer = 0;
  ui_pick_file(model.get(), nullptr, {}, nullptr, nullptr);  // no completion: served, answer dropped
  EXPECT_EQ(Dialog::calls, 1);
  EXPECT_EQ(Dialog::pattern, "");
  Touch(dir / "a.txt");
  Touch(dir / "b.SFC");
  // The stub reports that no desktop dialog exists. The browser then opens directly, and this does
  // not count as a dialog failure.
  ui_pick_set_native_available_for_tests([] { return false; });
  ui_pick_file(model.get(), nullptr, {}, nullptr, nullptr);
  EXPECT_EQ(Dialog::calls, 1);  // no desktop dialog was tried
  ASSERT_TRUE(builtin_picker_state().open);
  EXPECT_FALSE(ui_pick_native_failed());
  EXPECT_STREQ(builtin_picker_state().title, "Select file");
  // Writing the folder field directly is enough for builtin_picker_list. With no patterns, both
  // the .txt and the .SFC file are listed.
  snprintf(builtin_picker_state().folder, sizeof(builtin_picker_state().folder), "%s", dir.path.c_str());
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.SFC"}));
}

TEST_F(PickTest, GameFileRequestStartsAtTheGameThenTheHint) {
  std::string rom = dir / "rom.sfc", hint = dir / "hint.sfc";
  Touch(hint);
  const char *patterns[] = {"*.sfc", nullptr, "*.smc"};
  // Null entries in the pattern array are skipped, so three slots give two patterns. An empty
  // title falls back to "Select game file".
  PickRequest r = rom_pick_request(model.get(), "", patterns, 3, "SNES ROM", true);
  EXPECT_EQ(r.title, "Select game file");
  EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.sfc", "*.smc"}));
  EXPECT_EQ(r.filter_text, "SNES ROM");
  EXPECT_TRUE(r.in_wizard);
  EXPECT_FALSE(r.completion);
  EXPECT_EQ(r.start_path, "");
  {
    ScopedEnv env("RECOMP_DISC_HINT", hint.c_str());
    // The game path is gone from disk, so the start falls back to the hint. Once Touch creates the
    // file, the game path wins.
    snprintf(model->rom_path, sizeof(model->rom_path), "%s", rom.c_str());  // gone from disk
    EXPECT_EQ(rom_pick_request(model.get(), "T", nullptr, 0, nullptr, false).start_path, hint);
    Touch(rom);
    EXPECT_EQ(rom_pick_request(model.get(), "T", nullptr, 0, nullptr, false).start_path, rom);
  }
  // The game-file pick makes the choice the game file; a cancel keeps it.
  Dialog::answer = 0;
  request_rom_picker(model.get(), nullptr, patterns, 3, nullptr, false);
  EXPECT_STREQ(model->rom_path, rom.c_str());
  Dialog::answer = 1;
  Dialog::path = hint;
  request_rom_picker(model.get(), nullptr, patterns, 3, nullptr, false);
  EXPECT_STREQ(launcher_model_rom_path(model.get()), hint.c_str());
}

TEST_F(PickTest, FirmwareRequestPatterns) {
  // The model has no seed patterns here, so the defaults .bin and .rom apply with the longer
  // filter text.
  PickRequest r = bios_pick_request(model.get(), nullptr, false);
  EXPECT_EQ(r.title, "Select BIOS file");
  EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.bin", "*.rom"}));
  EXPECT_EQ(r.filter_text, "BIOS image (.bin .rom)");
  EXPECT_TRUE(r.completion);
  static const char *const kSeedPatterns[] = {"*.bin", nullptr, "*.gba"};
  // Once seed patterns are set, null slots are dropped, the filter text becomes plain "BIOS
  // image", and BiosPath becomes the start path.
  model->bios_picker_patterns = kSeedPatterns;
  model->bios_picker_count = 3;
  snprintf(model->settings.BiosPath, sizeof(model->settings.BiosPath), "/fw/bios.bin");
  r = bios_pick_request(model.get(), "Pick", true);
  EXPECT_EQ(r.title, "Pick");
  EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.bin", "*.gba"}));
  EXPECT_EQ(r.filter_text, "BIOS image");
  EXPECT_EQ(r.start_path, "/fw/bios.bin");
  EXPECT_TRUE(r.in_wizard);
}

TEST_F(PickTest, BrowserStartsAtTheRequestThenTheGameThenHome) {
  std::string home = dir / "home", games = dir / "games", rom = dir / "games/rom.sfc";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(games.c_str(), 0755), 0);
  Touch(rom);
  ScopedEnv h("HOME", home.c_str());
  struct Case {
    const char *what;
    int kind;
    std::string start, game;
    std::string folder, file;
  } cases[] = {
      {"a start file: its folder, the file chosen", kPickOpen, rom, "", games, rom},
      {"save mode too", kPickSave, rom, "", games, rom},
      {"folder mode: the folder only", kPickFolder, rom, "", games, ""},
      {"a start folder", kPickOpen, games, "", games, ""},
      {"a missing start: the game file", kPickOpen, dir / "gone.sfc", rom, games, rom},
      {"nothing: HOME", kPickOpen, "", "", home, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The game path is rewritten each time, so an empty `game` clears the fallback left by a
    // previous case.
    snprintf(model->rom_path, sizeof(model->rom_path), "%s", c.game.c_str());
    PickRequest r = Request(c.kind, {}, nullptr);
    r.start_path = c.start;
    open_builtin_picker(model.get(), std::move(r));
    EXPECT_EQ(builtin_picker_state().folder, c.folder);
    EXPECT_EQ(builtin_picker_state().file, c.file);
    EXPECT_TRUE(builtin_picker_state().focus_file_field);
  }
  model->rom_path[0] = '\0';
  {
    // With no start path and no game file, the browser opens in the folder that holds the AppImage
    // path.
    ScopedEnv a("RECOMP_APPIMAGE_PATH", (games + "/Game.AppImage").c_str());
    open_builtin_picker(model.get(), Request(kPickOpen, {}, nullptr));
    EXPECT_EQ(builtin_picker_state().folder, games);
  }
  {
    // This HOME is not a folder, so the browser falls back to the working folder, which the
    // fixture set to the temp dir.
    ScopedEnv no_home("HOME", (dir / "no-such-home").c_str());  // not a folder: the working folder
    open_builtin_picker(model.get(), Request(kPickFolder, {}, nullptr));
    EXPECT_STREQ(builtin_picker_state().title, "Select folder");
    EXPECT_EQ(builtin_picker_state().folder, dir.path);
  }
}

TEST_F(PickTest, ListingFiltersSortsAndCopesWithBadFolders) {
  for (const char *f : {"zeta.sfc", "Alpha.SFC", "notes.txt", "b.smc"})
    Touch(dir / f);
  ASSERT_EQ(mkdir((dir / "Saves").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "art").c_str(), 0755), 0);
  ASSERT_EQ(symlink("zeta.sfc", (dir / "link.sfc").c_str()), 0);
  // link.sfc points at a real file and is listed. dangling.sfc points nowhere and is left out of
  // every case below.
  ASSERT_EQ(symlink("missing", (dir / "dangling.sfc").c_str()), 0);  // type unknown: left out
  struct Case {
    int kind;
    std::vector<std::string> patterns;
    std::vector<std::string> names;
  } cases[] = {
      {kPickOpen, {"*.sfc", "*.smc"}, {"[d]art", "[d]Saves", "Alpha.SFC", "b.smc", "link.sfc", "zeta.sfc"}},
      {kPickOpen, {"*.*"}, {"[d]art", "[d]Saves", "Alpha.SFC", "b.smc", "link.sfc", "notes.txt", "zeta.sfc"}},
      {kPickOpen, {"NOTES.TXT"}, {"[d]art", "[d]Saves", "notes.txt"}},
      {kPickFolder, {"*.sfc"}, {"[d]art", "[d]Saves"}},
  };
  for (const Case &c : cases) {
    PickRequest r = Request(c.kind, c.patterns, nullptr);
    r.start_path = dir.path;
    open_builtin_picker(model.get(), std::move(r));
    EXPECT_EQ(Names(), c.names) << c.patterns[0];
  }
  // A half-typed folder: an empty list and a message that stays until a
  // valid folder is entered or the player moves.
  BuiltinPickerState &s = builtin_picker_state();
  snprintf(s.folder, sizeof(s.folder), "%s/Sav", dir.path.c_str());
  EXPECT_TRUE(Names().empty());
  EXPECT_STREQ(s.message, "Unable to open this folder.");
  // Entering the folder replaces the listing's soft message with a firmer one. A later listing
  // keeps that message, and only a valid folder clears it.
  builtin_picker_folder_entered();
  EXPECT_STREQ(s.message, "That folder does not exist or cannot be opened.");
  Names();
  EXPECT_STREQ(s.message, "That folder does not exist or cannot be opened.");  // not overwritten
  snprintf(s.folder, sizeof(s.folder), "%s/Saves", dir.path.c_str());
  builtin_picker_folder_entered();
  EXPECT_STREQ(s.message, "");
  builtin_picker_go_up();
  EXPECT_EQ(std::string(s.folder), dir.path);
  // Choosing a folder entry moves into that folder rather than confirming it.
  builtin_picker_choose({dir / "art", true});
  EXPECT_EQ(std::string(s.folder), dir / "art");
  {
    ScopedEnv h("HOME", "/");
    builtin_picker_go_home();
    EXPECT_STREQ(s.folder, "/");
    // Going up from "/" has no parent to go to, so the folder stays "/".
    builtin_picker_go_up();  // no parent: stays
    EXPECT_STREQ(s.folder, "/");
  }
}

TEST_F(PickTest, OpenModeTakesAnExistingMatchingFileOnly) {
  Touch(dir / "rom.SFC");
  Touch(dir / "notes.txt");
  Answers a;
  PickRequest r = Request(kPickOpen, {"*.sfc"}, &a);
  r.filter_text = "SNES ROM (.sfc)";
  open_builtin_picker(model.get(), std::move(r));
  BuiltinPickerState &s = builtin_picker_state();
  EXPECT_STREQ(builtin_picker_confirm_label(), "Use selected file");
  // A wrong type, a missing file and an empty field are each refused with the same message, which
  // quotes filter_text.
  for (const char *typed : {"notes.txt", "missing.sfc", ""}) {
    snprintf(s.file, sizeof(s.file), "%s", typed);
    EXPECT_FALSE(builtin_picker_confirm()) << typed;
    EXPECT_STREQ(s.message, "Select an existing file matching: SNES ROM (.sfc)");
  }
  builtin_picker_choose({dir / "rom.SFC", false});
  EXPECT_STREQ(s.message, "");
  EXPECT_TRUE(builtin_picker_confirm());
  EXPECT_FALSE(s.open);
  EXPECT_EQ(a.got, (std::vector<std::string>{dir / "rom.SFC"}));
  // Without a filter text the message is the plain one; a relative name is
  // taken against the working folder.
  Answers b;
  open_builtin_picker(model.get(), Request(kPickOpen, {"*.sfc"}, &b));
  snprintf(s.file, sizeof(s.file), "notes.txt");
  EXPECT_FALSE(builtin_picker_confirm());
  EXPECT_STREQ(s.message, "Select an existing file of the right type.");
  // The relative name exists in the working folder, which is the temp dir. The completion receives
  // it exactly as typed, not joined to a folder.
  snprintf(s.file, sizeof(s.file), "rom.SFC");
  EXPECT_TRUE(builtin_picker_confirm());
  EXPECT_EQ(b.got, (std::vector<std::string>{"rom.SFC"}));
}

TEST_F(PickTest, SaveModeNeedsTwoPressesToOverwrite) {
  Touch(dir / "old.srm");
  Answers a;
  PickRequest r = Request(kPickSave, {"*.srm"}, &a);
  r.start_path = dir.path;
  open_builtin_picker(model.get(), std::move(r));
  BuiltinPickerState &s = builtin_picker_state();
  EXPECT_STREQ(s.title, "Save file");
  EXPECT_STREQ(builtin_picker_confirm_label(), "Save here");
  struct Refused {
    const char *typed, *message;
  } refused[] = {
      {"", "Type a file name to save as."},
      {"sub/", "Type a file name to save as."},
      {"nowhere/new.srm", "That folder does not exist."},
  };
  for (const Refused &c : refused) {
    snprintf(s.file, sizeof(s.file), "%s", c.typed);
    EXPECT_FALSE(builtin_picker_confirm()) << c.typed;
    EXPECT_STREQ(s.message, c.message) << c.typed;
  }
  snprintf(s.file, sizeof(s.file), "old.srm");
  // The first confirm on an existing name only arms the overwrite and changes the button label.
  EXPECT_FALSE(builtin_picker_confirm());
  EXPECT_TRUE(s.overwrite_armed);
  EXPECT_STREQ(s.message, "That file already exists. Press Overwrite to replace it.");
  EXPECT_STREQ(builtin_picker_confirm_label(), "Overwrite");
  builtin_picker_file_edited();  // editing the name disarms
  EXPECT_STREQ(builtin_picker_confirm_label(), "Save here");
  // After disarming, one confirm re-arms without answering, and only the next confirm completes:
  // two presses again.
  EXPECT_FALSE(builtin_picker_confirm());
  EXPECT_TRUE(a.got.empty());
  EXPECT_TRUE(builtin_picker_confirm());
  EXPECT_EQ(a.got, (std::vector<std::string>{dir / "old.srm"}));
  // A new name finishes at once; an absolute one ignores the folder.
  Answers b;
  open_builtin_picker(model.get(), Request(kPickSave, {}, &b));
  // The folder does not exist, but the absolute file name means it is never consulted.
  snprintf(s.folder, sizeof(s.folder), "/nonexistent-folder");
  snprintf(s.file, sizeof(s.file), "%s", (dir / "new.srm").c_str());
  EXPECT_TRUE(builtin_picker_confirm());
  EXPECT_EQ(b.got, (std::vector<std::string>{dir / "new.srm"}));
}

TEST_F(PickTest, FolderModeTakesAnExistingFolder) {
  Answers a;
  PickRequest r = Request(kPickFolder, {}, &a);
  r.start_path = dir.path;
  open_builtin_picker(model.get(), std::move(r));
  BuiltinPickerState &s = builtin_picker_state();
  EXPECT_STREQ(builtin_picker_confirm_label(), "Use this folder");
  snprintf(s.folder, sizeof(s.folder), "%s/gone", dir.path.c_str());
  EXPECT_FALSE(builtin_picker_confirm());
  EXPECT_STREQ(s.message, "Open an existing folder first.");
  snprintf(s.folder, sizeof(s.folder), "%s", dir.path.c_str());
  EXPECT_TRUE(builtin_picker_confirm());
  EXPECT_EQ(a.got, (std::vector<std::string>{dir.path}));
}

TEST_F(PickTest, FinishAnswersOnceAndACompletionMayOpenAnotherBrowser) {
  Answers a;
  int opened = 0;
  PickRequest r = Request(kPickOpen, {"*.sfc"}, nullptr);
  // This completion opens a second browser from inside the first one's finish. The checks below
  // show that the new request survives intact.
  r.completion = [&](const char *p) {
    a.got.push_back(p ? p : "<null>");
    if (opened++ == 0)
      open_builtin_picker(model.get(), Request(kPickFolder, {}, &a));
  };
  open_builtin_picker(model.get(), std::move(r));
  builtin_picker_finish(nullptr);
  EXPECT_EQ(a.got, (std::vector<std::string>{"<null>"}));
  ASSERT_TRUE(builtin_picker_state().open);
  EXPECT_EQ(builtin_picker_state().kind, kPickFolder);
  EXPECT_TRUE(builtin_picker_state().patterns.empty());
  builtin_picker_finish(nullptr);
  // The third finish finds no browser open, so no third answer is added. Closing restores the
  // default title.
  builtin_picker_finish(nullptr);  // closed: nothing more to answer
  EXPECT_EQ(a.got.size(), 2u);
  EXPECT_FALSE(builtin_picker_state().open);
  EXPECT_STREQ(builtin_picker_state().title, "Select file");
}

// The drawing itself, in a Dear ImGui context without a window: the frame
// lists the folder, and the file field takes focus on the first frame only.
TEST_F(PickTest, DrawsOneFrameWithoutAWindow) {
  Touch(dir / "rom.sfc");
  // This creates the ImGui context that the DestroyContext call at the end of the test tears down.
  testsupport::start_headless_imgui(ImVec2(1280, 800));
  LauncherTheme theme = launcher_theme_for_key(nullptr);
  PickRequest r = Request(kPickSave, {"*.sfc"}, nullptr);
  r.start_path = dir / "rom.sfc";
  open_builtin_picker(model.get(), std::move(r));
  for (int frame = 0; frame < 3; frame++) {
    ImGui::NewFrame();
    ImGui::Begin("host");
    draw_builtin_rom_picker_contents(&theme, false);
    ImGui::End();
    ImGui::Render();
    // The focus flag is already clear after the first frame and stays clear on later frames, so
    // the file field is focused only once.
    EXPECT_FALSE(builtin_picker_state().focus_file_field);
  }
  EXPECT_TRUE(builtin_picker_state().open);
  ImGui::DestroyContext();
}

}  // namespace
