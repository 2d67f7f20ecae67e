// The launcher screens in their real window: the harness program opens the
// launcher with a seed and a mod provider (a recording fake or the mod
// runtime over a scratch mods root), the scripted driver clicks and takes
// pictures, and the pictures are checked by regions and colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/process_test_util.h"
#include "launcher/launcher_program_fixture.h"
#include "launcher/launcher_image.h"
#include "support/private_display.h"
#include "support/test_support.h"

namespace {

// Places on the default 1100 x 880 window (logical units, scale 1).
const char kPlay[] = "click:970,818";
const char kSkipBox[] = "click:40,818";
const char kRestore[] = "click:99,818";

struct Picture : launchertest::PictureBase {
  const unsigned char *At(int x, int y) const { return &px[((size_t)y * (size_t)w + (size_t)x) * 4]; }
  bool Near(int x, int y, int r, int g, int b, int tol) const {
    const unsigned char *c = At(x, y);
    return abs(c[0] - r) <= tol && abs(c[1] - g) <= tol && abs(c[2] - b) <= tol;
  }
  // The most pixels of the colour that one column of [x0, x1] holds
  // between y0 and y1 (a vertical line; the scanlines break it into dashes).
  int ColumnMost(int x0, int x1, int y0, int y1, int r, int g, int b, int tol) const {
    int best = 0;
    for (int x = x0; x <= x1 && x < w; x++)
      best = std::max(best, Count(x, y0, x + 1, y1, r, g, b, tol));
    return best;
  }
  // Pixels in the rectangle close to the colour.
  int Count(int x0, int y0, int x1, int y1, int r, int g, int b, int tol) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; y++)
      for (int x = x0; x < x1 && x < w; x++)
        n += Near(x, y, r, g, b, tol);
    return n;
  }
};

// The default theme's colours as 8-bit values.
const int kBorder[3] = {43, 53, 80};
const int kFrame[3] = {27, 35, 53};

class LauncherScreens : public launchertest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!Ready())
      return;
    rom_path = dir.file("game.sfc");
    sha_hex = launchertest::write_fixture_rom(rom_path, 256 * 1024, 13, 10);
    ASSERT_FALSE(sha_hex.empty());
  }
  proctest::RunResult Harness(const std::string &script, std::vector<std::string> args,
                              std::vector<std::pair<const char *, const char *>> vars = {}) {
    return RunHarness(script, args, vars);
  }
  std::vector<std::string> WithRom(std::vector<std::string> args) {
    args.insert(args.end(), {"--rom", rom_path, "--sha256", sha_hex});
    return args;
  }
  std::string Log() { return proctest::read_file(dir.file("provider.log")); }

  std::string rom_path, sha_hex;
};

TEST_F(LauncherScreens, PlayCommitsThroughTheProvider) {
  // A failing commit: the mods view with its text, and the launcher open.
  auto r = Harness(std::string("wait:3;") + kPlay + ";wait:3;quit",
                   WithRom({"--provider", "fake", "--fake-commit", "fail", "--fake-error", "no room for that mod",
                            "--fake-log", "provider.log"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("harness: result=2 view=4 action=2 mod_message=[no room for that mod]"), std::string::npos)
      << r.out;
  EXPECT_EQ(Log(), "commit " + rom_path + "\ncommit done fail\nerror\n");
  // A provider without an error text.
  r = Harness(std::string("wait:3;") + kPlay + ";wait:3;quit",
              WithRom({"--provider", "fake", "--fake-commit", "fail", "--fake-error", ""}));
  EXPECT_NE(r.out.find("view=4 action=2 mod_message=[The mod operation failed.]"), std::string::npos) << r.out;
  // A commit that runs out of memory, on the spot or on the worker: the
  // launcher stays open in the mods view with the failure's text.
  for (const char *async : {"", "--fake-async"}) {
    SCOPED_TRACE(async);
    std::vector<std::string> args = {"--provider", "fake", "--fake-commit", "throw"};
    if (*async) args.push_back(async);
    r = Harness(std::string("wait:3;") + kPlay + ";wait:30;quit", WithRom(args));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("harness: result=2 view=4 action=2 mod_message=[std::bad_alloc]"), std::string::npos)
        << r.out;
  }
  // Success plays.
  std::remove(dir.file("provider.log").c_str());
  r = Harness(std::string("wait:3;") + kPlay + ";wait:30;quit",
              WithRom({"--provider", "fake", "--fake-log", "provider.log"}));
  EXPECT_NE(r.out.find("harness: result=1 view=0 action=1 mod_message=[]"), std::string::npos) << r.out;
  EXPECT_EQ(Log(), "commit " + rom_path + "\ncommit done ok\n");
  // The mod runtime over an empty mods root commits too.
  std::filesystem::create_directories(dir.file("mods"));
  r = Harness(std::string("wait:3;") + kPlay + ";wait:30;quit",
              WithRom({"--provider", "runtime", "--mods-root", dir.file("mods")}));
  EXPECT_NE(r.out.find("harness: result=1 view=0 action=1 mod_message=[]"), std::string::npos) << r.out << r.err;
  // Without a verified game file Play stays disabled: the click does nothing.
  r = Harness(std::string("wait:3;") + kPlay + ";wait:3;quit", {"--provider", "fake", "--fake-log", "provider.log"});
  EXPECT_NE(r.out.find("harness: result=2 view=0 action=2"), std::string::npos) << r.out;
}

// A seed without digests takes any readable file, so the game's cartridge
// check alone decides: files that are not cartridges leave Play off and
// are not committed as the game file; a project cartridge plays and is.
TEST_F(LauncherScreens, WithoutDigestsTheCartridgeCheckGatesPlayAndTheCommit) {
  // The files that are not cartridges, then a project cartridge (reason "").
  std::vector<testsupport::NotACartridge> cases = testsupport::not_cartridges("notes.txt");
  cases.push_back({"cart.sfc", proctest::read_file(std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc"), ""});
  ASSERT_GE(cases[3].bytes.size(), 32768u);
  const std::string remembered = dir.file("remembered.sfc") + "\n";
  for (const testsupport::NotACartridge &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    ASSERT_TRUE(proctest::write_file(file, c.bytes));
    ASSERT_TRUE(proctest::write_file(dir.file("rom.cfg"), remembered));
    auto r = Harness(std::string("wait:3;") + kPlay + ";wait:3;quit", {"--rom", file, "--cart-check", "--commit"});
    EXPECT_EQ(r.code, 0) << r.err;
    if (*c.reason) {
      EXPECT_NE(r.out.find("harness: result=2 view=0 action=2"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("harness: can_launch=0 rom_problem=[The cartridge file " + file + " " + c.reason),
                std::string::npos)
          << r.out;
      EXPECT_EQ(proctest::read_file(dir.file("rom.cfg")), remembered);
    } else {
      EXPECT_NE(r.out.find("harness: result=1 view=0 action=1"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("harness: can_launch=1 rom_problem=[]"), std::string::npos) << r.out;
      EXPECT_EQ(proctest::read_file(dir.file("rom.cfg")), file + "\n");
    }
  }
}

// The height of the "Preparing game" window: rows of the middle column
// that are the window's background (with or without a scanline over it).
int PopupRows(const Picture &p) {
  int n = 0;
  for (int y = 200; y < p.h - 200; y++)
    n += p.Near(p.w / 2, y, 10, 13, 22, 1) || p.Near(p.w / 2, y, 8, 11, 18, 1);
  return n;
}

TEST_F(LauncherScreens, SlowBackgroundCommitShowsThePopupAndAClosingWaitsForIt) {
  // The commit lasts until the last picture is taken; the smoke limit closes
  // the launcher while it runs.
  auto r = Harness(std::string("wait:3;") + kPlay + ";wait:5;shot:busy.png;wait:40;shot:closing.png",
                   WithRom({"--provider", "fake", "--fake-async", "--fake-wait-for", "closing.png", "--fake-log",
                            "provider.log"}),
                   {{"VYX_SMOKE_FRAMES", "30"}});
  EXPECT_EQ(r.code, 0) << r.err;
  // Closed while preparing: no play, and only after the job ended.
  EXPECT_NE(r.out.find("harness: result=2 view=0 action=2"), std::string::npos) << r.out;
  std::string log = Log();
  EXPECT_NE(log.find("prepare " + rom_path + " idle\n"), std::string::npos) << log;
  size_t launch = log.find("prepare " + rom_path + " launch\ncommit " + rom_path + "\ncommit done ok\n");
  EXPECT_NE(launch, std::string::npos) << log;
  Picture busy, closing;
  ASSERT_TRUE(busy.Load(dir.file("busy.png")));
  ASSERT_TRUE(closing.Load(dir.file("closing.png")));
  // The main window is gone (no Settings button); the popup's text is one
  // line shorter once closing ("Closing when preparation finishes.").
  EXPECT_LT(busy.Count(970, 35, 1070, 60, kFrame[0], kFrame[1], kFrame[2], 3), 100);
  int busy_rows = PopupRows(busy), closing_rows = PopupRows(closing);
  EXPECT_GT(busy_rows, 40);
  EXPECT_GT(closing_rows, 30);
  EXPECT_LT(closing_rows, busy_rows);
}

// No desktop dialog can run here (SDL_FILE_DIALOG_DRIVER=none): "Browse For
// ROM" falls back to the built-in browser, which starts in HOME, lists the
// game files only (an upper-case extension too), and takes a typed path.
TEST_F(LauncherScreens, BrowseFallsBackToTheBuiltInBrowser) {
  std::string home = dir.file("home");
  std::filesystem::create_directories(home);
  std::filesystem::copy_file(rom_path, home + "/GAME.SFC");
  ASSERT_TRUE(proctest::write_file(home + "/notes.txt", "not a game"));
  ASSERT_TRUE(proctest::write_file(home + "/other.sfc", std::string(4096, 'x')));
  const std::vector<std::pair<const char *, const char *>> env = {{"HOME", home.c_str()}};
  struct Case {
    const char *file;
    const char *want;
    int verdict[3];  // the verdict line's colour
  } cases[] = {
      {"GAME.SFC", "harness: result=1 view=0 action=1 mod_message=[] rom=[", {70, 227, 155}},
      {"other.sfc", "harness: result=2 view=0 action=2 mod_message=[] rom=[", {245, 178, 60}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string script = "wait:3;click:224,683;wait:5;shot:browser.png;text:" + home + "/" + c.file +
                         ";wait:2;click:303,738;wait:5;shot:picked.png;" + kPlay + ";wait:5;quit";
    auto r = Harness(script, {"--sha256", sha_hex}, env);
    EXPECT_NE(r.out.find(std::string(c.want) + home + "/" + c.file + "]"), std::string::npos) << r.out << r.err;
    Picture browser, picked;
    ASSERT_TRUE(browser.Load(dir.file("browser.png")));
    ASSERT_TRUE(picked.Load(dir.file("picked.png")));
    // Two entries listed (GAME.SFC and other.sfc), the text file not.
    auto text_in_row = [&](int i) { return browser.Count(230, 355 + 26 * i, 500, 373 + 26 * i, 236, 238, 246, 40); };
    EXPECT_GT(text_in_row(0), 20);
    EXPECT_GT(text_in_row(1), 20);
    EXPECT_EQ(text_in_row(2), 0);
    // Once the desktop picker failed, the fallback (an 18 px note line and
    // the 28 px built-in button, each after 8 px of item spacing: 62 px)
    // joins the room kept under the cover. The panel's content is 584 px
    // high here, so the cover is 584 - 198 - 62 = 324 px instead of its
    // 368 px cap and everything under it rises by 44 px: the verdict line to
    // rows 507-525, "Browse For ROM" to 622-656 and the built-in button to
    // 690-718, inside the panel's bottom border (row 763).
    EXPECT_GT(picked.Count(48, 505, 400, 527, c.verdict[0], c.verdict[1], c.verdict[2], 40), 30);
    EXPECT_GT(picked.Count(60, 692, 380, 716, kFrame[0], kFrame[1], kFrame[2], 4), 2000);
    // Nothing of the panel is left below its edge: no scroll bar grab
    // beside the panel's right border.
    EXPECT_LT(picked.ColumnMost(410, 420, 140, 750, kBorder[0], kBorder[1], kBorder[2], 6), 20);
  }
}

TEST_F(LauncherScreens, SkipAndRestoreQuestionsOpenAndCloseByClick) {
  struct Case {
    const char *args;
    std::string script;
    std::string want;
  } cases[] = {
      {"", std::string(kSkipBox) + ";wait:3;shot:open.png;click:547,492;wait:3;shot:closed.png;quit", "skip=1"},
      {"", std::string(kSkipBox) + ";wait:3;shot:open.png;click:401,492;wait:3;shot:closed.png;quit", "skip=0"},
      {"--defaults",
       std::string("view:settings;wait:3;") + kRestore + ";wait:3;shot:open.png;click:399,483;wait:3;shot:closed.png;quit",
       "restore=0"},
      {"--defaults",
       std::string("view:settings;wait:3;") + kRestore + ";wait:3;shot:open.png;click:550,483;wait:3;shot:closed.png;quit",
       "restore=0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<std::string> args;
    if (c.args[0])
      args.push_back(c.args);
    auto r = Harness("wait:3;" + c.script, args);
    EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
    Picture open, closed;
    ASSERT_TRUE(open.Load(dir.file("open.png")));
    ASSERT_TRUE(closed.Load(dir.file("closed.png")));
    // The modal dims the window behind it: a spot of bare background beside
    // the cards turns grey while the question is open.
    const unsigned char *a = open.At(1000, 700), *b = closed.At(1000, 700);
    EXPECT_GT(a[0] + a[1] + a[2], b[0] + b[1] + b[2] + 60) << "dimmed while open";
  }
}

TEST_F(LauncherScreens, DashboardColumnsSwitchAtWidth820) {
  for (int width : {819, 820}) {
    SCOPED_TRACE(width);
    auto r = Harness("wait:5;shot:dash.png;quit", WithRom({"--size", std::to_string(width) + "x700"}));
    ASSERT_EQ(r.code, 0) << r.err;
    Picture p;
    ASSERT_TRUE(p.Load(dir.file("dash.png")));
    ASSERT_EQ(p.w, width);
    // Two columns: the game panel's right border 400 units in, and "Browse
    // For ROM" ends before it; one column: the button runs on across the
    // gap where the controller cards would begin.
    int left = p.ColumnMost(415, 430, 140, 560, kBorder[0], kBorder[1], kBorder[2], 13);
    int across = p.Count(395, 549, 440, 554, kFrame[0], kFrame[1], kFrame[2], 4);
    if (width == 820) {
      EXPECT_GT(left, 200);
      EXPECT_LT(across, 20);
    } else {
      EXPECT_LT(left, 20);
      EXPECT_GT(across, 100);
    }
  }
}

// The column's rows whose colour is near (r, g, b) or that colour under a
// scanline: the first and the last such row (-1 when none).
std::pair<int, int> RowsOf(const Picture &p, int x, int r, int g, int b, int tol) {
  int first = -1, last = -1;
  for (int y = 0; y < p.h; y++)
    if (p.Near(x, y, r, g, b, tol) || p.Near(x, y, r * 82 / 100, g * 82 / 100, b * 82 / 100, tol)) {
      if (first < 0)
        first = y;
      last = y;
    }
  return {first, last};
}

// The cover fills what the panel leaves it, between 248 and 368 units, and
// a picture wider than the panel is scaled down to its width.
TEST_F(LauncherScreens, CoverHeightAndWidthLimits) {
  struct Case {
    int height;
    int want;
  } cases[] = {{600, 248}, {1100, 368}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    auto r = Harness("wait:5;shot:cover.png;quit", {"--size", "1100x" + std::to_string(c.height)});
    ASSERT_EQ(r.code, 0) << r.err;
    Picture p;
    ASSERT_TRUE(p.Load(dir.file("cover.png")));
    // The drawn cover: its sky's first row to its ground's last, mid-panel.
    int top = RowsOf(p, 224, 40, 30, 110, 14).first, bottom = RowsOf(p, 224, 36, 48, 40, 6).second;
    ASSERT_GT(top, 0);
    EXPECT_NEAR(bottom - top + 1, c.want, 4);
  }
  // A 600 x 100 picture in a panel 352 units wide: 352 x 59, centred.
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = (char)(600 & 255), tga[13] = (char)(600 >> 8), tga[14] = 100, tga[16] = 32, tga[17] = 0x28;
  for (int i = 0; i < 600 * 100; i++)
    tga += std::string("\x1e\x1e\xc8\xff", 4);  // B, G, R, A: red
  ASSERT_TRUE(proctest::write_file(dir.file("wide.tga"), tga));
  auto r = Harness("wait:5;shot:cover.png;quit", {"--boxart", dir.file("wide.tga")});
  ASSERT_EQ(r.code, 0) << r.err;
  Picture p;
  ASSERT_TRUE(p.Load(dir.file("cover.png")));
  auto [top, bottom] = RowsOf(p, 224, 200, 30, 30, 20);
  ASSERT_GT(top, 0);
  EXPECT_NEAR(bottom - top + 1, 59, 3);
  int left = -1, right = -1;
  for (int x = 0; x < p.w; x++)
    if (p.Near(x, top + 20, 200, 30, 30, 20) || p.Near(x, top + 20, 164, 25, 25, 20)) {
      if (left < 0)
        left = x;
      right = x;
    }
  EXPECT_NEAR(right - left + 1, 352, 3);
  EXPECT_NEAR(left, 48, 2);
}

// Binding capture through the loop: the driver starts a capture and pushes
// key events into the window's queue, which the loop routes to the capture
// instead of Dear ImGui.
TEST_F(LauncherScreens, KeysPushedIntoTheLoopReachTheCapture) {
  auto r = Harness("wait:2;capbtn:4;key:g;wait:2;capbtn:5;key:h;wait:2;capbtn:5;key:backspace;wait:2;"
                   "caphk:9;key:left ctrl;wait:2;key:f5;wait:2;capbtn:6;key:escape;wait:2;quit",
                   {"--binds"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("harness: key 4 [G]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("harness: key 5 [(unbound)]\n"), std::string::npos) << r.out;
  // A lone Ctrl is passed over; the next key is the hotkey (the driver's
  // keys carry no modifiers).
  EXPECT_NE(r.out.find("harness: hotkey 9 [F5]\n"), std::string::npos) << r.out;
  // Escape ended row 6's capture (X) leaving its default key.
  EXPECT_NE(r.out.find("harness: key 6 [S]\n"), std::string::npos) << r.out;
  std::string keybinds = proctest::read_file(dir.file("keybinds.ini"));
  EXPECT_NE(keybinds.find("a       = G\nb       = None\n"), std::string::npos) << keybinds;
}

// The title's ink in a region: its bounding box, how many pixels carry ink,
// how many are solid (the text colour, or it under a scanline), and how many
// 2 x 2 blocks with ink are not one flat colour.
struct Ink {
  int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
  int ink = 0, solid = 0, mixed_blocks = 0, blocks = 0;
};
Ink MeasureInk(const Picture &p, int x0, int y0, int x1, int y1) {
  Ink k;
  auto lum = [&](int x, int y) {
    const unsigned char *c = p.At(x, y);
    return (c[0] + c[1] + c[2]) / 3;
  };
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      int l = lum(x, y);
      if (l < 60)
        continue;
      k.ink++;
      k.solid += l > 180;
      k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
      k.left = std::min(k.left, x), k.right = std::max(k.right, x);
    }
  for (int y = y0; y + 1 < y1; y += 2)
    for (int x = x0; x + 1 < x1; x += 2) {
      int a = lum(x, y), b = lum(x + 1, y), c = lum(x, y + 1), d = lum(x + 1, y + 1);
      if (std::max({a, b, c, d}) < 60)
        continue;
      k.blocks++;
      k.mixed_blocks += a != b || a != c || a != d;
    }
  return k;
}

// VYX_FORCE_SCALE=2: the same layout in logical units on twice the pixels,
// with the text rasterised at the density (not a scaled-up picture).
TEST_F(LauncherScreens, TextStaysSharpAtDoubleScale) {
  Ink one, two;
  for (const char *scale : {"1", "2"}) {
    // 550 x 440 logical units: 1100 x 880 pixels at scale 2.
    auto r = Harness("wait:5;shot:scale.png;quit", {"--size", "550x440"}, {{"VYX_FORCE_SCALE", scale}});
    ASSERT_EQ(r.code, 0) << r.err;
    Picture p;
    ASSERT_TRUE(p.Load(dir.file("scale.png")));
    ASSERT_EQ(p.w, scale[0] == '1' ? 550 : 1100);
    (scale[0] == '1' ? one : two) =
        scale[0] == '1' ? MeasureInk(p, 70, 20, 300, 60) : MeasureInk(p, 140, 40, 600, 120);
  }
  ASSERT_GT(one.ink, 100);
  // Twice the size in pixels, at the same place in logical units.
  double height_ratio = (double)(two.bottom - two.top + 1) / (double)(one.bottom - one.top + 1);
  EXPECT_NEAR(height_ratio, 2.0, 0.3);
  EXPECT_NEAR((double)two.left / (double)one.left, 2.0, 0.2);
  // Sharp: as large a solid core as at scale 1, and drawn at the finer grid
  // (a doubled picture would be flat in every 2 x 2 block).
  EXPECT_GE((double)two.solid / two.ink, 0.8 * (double)one.solid / one.ink);
  EXPECT_GT((double)two.mixed_blocks / two.blocks, 0.25);
}

TEST_F(LauncherScreens, SmokeFramesEndTheLauncherWithQuit) {
  auto r = Harness("", {}, {{"VYX_SMOKE_FRAMES", "3"}, {"VYX_SCRIPT", nullptr}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("harness: result=2 view=0 action=2"), std::string::npos) << r.out;
  // In the game, a close without a choice resumes after committing the mods.
  r = Harness("", {"--in-game", "--provider", "fake", "--fake-commit", "fail", "--fake-log", "provider.log"},
              {{"VYX_SMOKE_FRAMES", "3"}, {"VYX_SCRIPT", nullptr}});
  EXPECT_NE(r.out.find("harness: result=1 view=0 action=1 mod_message=[fake commit failed]"), std::string::npos)
      << r.out;
  EXPECT_EQ(Log(), "commit \ncommit done fail\nerror\n");
}

}  // namespace

// The real setup-edition program with its launcher assets and a mods root,
// run in a folder of its own.
class LauncherScreensProgram : public launchertest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!Ready())
      return;
    exe = dir.file("ThistlemoorCorvane");
    namespace fs = std::filesystem;
    fs::copy_file(CORVANE_SETUP_PROGRAM, exe);
    fs::copy(std::string(CORVANE_BIN_DIR) + "/assets", dir.file("assets"), fs::copy_options::recursive);
    fs::create_directories(dir.file("mods/preloaded"));
  }
  proctest::RunResult Run(std::vector<std::pair<const char *, const char *>> vars) {
    std::vector<std::string> env = launchertest::setup_program_environment(nullptr);
    // No project tree beside the copy nor named by the environment: the
    // setup flow stays off and the launcher opens at the dashboard, as once
    // setup is done; the wizard's road has tests of its own.
    platform_env_set(&env, "CORVANE_PROJECT_ROOT", nullptr);
    for (auto &v : vars)
      platform_env_set(&env, v.first, v.second);
    return proctest::run(exe, {}, dir.path, -1, env);
  }
  std::string exe;
};

TEST_F(LauncherScreensProgram, ScriptedDashboardSettingsAndBack) {
  auto r = Run({{"VYX_SCRIPT", "wait:5;shot:a.png;view:settings;wait:3;shot:b.png;view:dashboard;wait:2;shot:c.png;quit"}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("[dbg] script: 9 commands\n"), std::string::npos) << r.err;
  // The colour back end is there when the system's colour emoji font is.
  const bool colour_font = std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
  EXPECT_NE(r.err.find(std::string("[plx] color emoji backend: ") + (colour_font ? "freetype" : "none") +
                       "; flags: bundled sheet\n"),
            std::string::npos)
      << r.err;
  Picture a, b, c;
  ASSERT_TRUE(a.Load(dir.file("a.png")));
  ASSERT_TRUE(b.Load(dir.file("b.png")));
  ASSERT_TRUE(c.Load(dir.file("c.png")));
  ASSERT_EQ(a.w, 1100);
  for (const Picture *p : {&a, &c}) {
    // Top bar: "Settings" and "Mods" (a mods root is there), right-aligned.
    EXPECT_GT(p->Count(860, 36, 950, 58, kFrame[0], kFrame[1], kFrame[2], 4), 500);
    EXPECT_GT(p->Count(976, 36, 1066, 58, kFrame[0], kFrame[1], kFrame[2], 4), 500);
    // "No ROM loaded" in the warning colour under the cover.
    EXPECT_GT(p->Count(48, 540, 400, 580, 245, 178, 60, 40), 30);
    // "Browse For ROM" across the panel.
    EXPECT_GT(p->Count(60, 670, 390, 698, kFrame[0], kFrame[1], kFrame[2], 4), 3000);
    // PLAY is dimmed: its top is far from the full accent colour.
    const unsigned char *play = p->At(900, 802);
    EXPECT_LT(play[0], 140) << (int)play[0] << "," << (int)play[1] << "," << (int)play[2];
  }
  // Settings: "< Back" alone on the right, no game panel.
  EXPECT_LT(b.Count(860, 36, 950, 58, kFrame[0], kFrame[1], kFrame[2], 4), 50);
  EXPECT_GT(b.Count(976, 36, 1066, 58, kFrame[0], kFrame[1], kFrame[2], 4), 500);
  EXPECT_LT(b.Count(48, 540, 400, 580, 245, 178, 60, 40), 5);
}

// The launcher's title ("Thistlemoor — Launcher") as the window manager
// reads it: UTF-8 in _NET_WM_NAME and WM_NAME, with the em dash's three
// bytes intact; a tool in the "C" locale still finds the window by name.
TEST_F(LauncherScreensProgram, TitleReachesTheWindowManagerAsUtf8) {
  if (!Ready())
    return;
  if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xprop", X_OK) != 0)
    PREREQUISITE_MISSING("xdotool/xprop missing");
  // The launcher holds its window open until the test has read the names.
  const std::string done = dir.file("names-read");
  std::vector<std::string> env = launchertest::setup_program_environment(("waitfile:" + done + ";quit").c_str());
  platform_env_set(&env, "CORVANE_PROJECT_ROOT", nullptr);
  PlatformSpawnOptions opt;
  opt.env = &env;
  opt.cwd = dir.path.c_str();
  pid_t pid = platform_spawn(exe.c_str(), {exe}, opt);
  ASSERT_GT(pid, 0);
  // By process too: other tests' windows named Thistlemoor may share the display.
  auto found = proctest::run("/bin/sh", {"-c", "LC_ALL=C timeout 60 xdotool search --sync --pid " + std::to_string(pid) +
                                                   " --name Thistlemoor | head -1"});
  unsigned long window = strtoul(found.out.c_str(), nullptr, 10);
  std::string net_type, net_bytes, wm_type, wm_bytes;
  bool have_net = window && testsupport::x_window_property_bytes(window, "_NET_WM_NAME", &net_type, &net_bytes);
  bool have_wm = window && testsupport::x_window_property_bytes(window, "WM_NAME", &wm_type, &wm_bytes);
  proctest::write_file(done, "");
  EXPECT_EQ(platform_wait(pid), 0);
  ASSERT_NE(window, 0u) << "no window named Thistlemoor: " << found.err;
  ASSERT_TRUE(have_net);
  ASSERT_TRUE(have_wm);
  const std::string title = "Thistlemoor \xE2\x80\x94 Launcher";
  EXPECT_EQ(net_type, "UTF8_STRING");
  EXPECT_EQ(net_bytes, title);
  EXPECT_EQ(wm_type, "UTF8_STRING");
  EXPECT_EQ(wm_bytes, title);
}

TEST_F(LauncherScreensProgram, SmokeFramesQuit) {
  auto r = Run({{"VYX_SMOKE_FRAMES", "3"}, {"VYX_BOOT_TIMING", "1"}, {"PSX_LAUNCHER_BOOT_TIMING", nullptr}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("exit: player quit from the launcher"), std::string::npos) << r.err;
  // The front end's eight marks, in their order.
  size_t at = 0;
  for (const char *mark : {"plx:backend_run:begin", "plx:imgui_gl_ready", "plx:textures_loaded", "plx:fonts_built",
                           "plx:first_swap", "plx:action_requested", "plx:input_closed", "plx:backend_closed"}) {
    size_t next = r.err.find(std::string("  ") + mark + "\n", at);
    ASSERT_NE(next, std::string::npos) << mark << " missing or out of order:\n" << r.err;
    at = next;
  }
}

// The game as the setup edition's rebuild builds it: the program in a folder
// of its own (not <build>/bin). Its folder, copied whole, must carry the
// fonts and pictures, and the launcher must load them from there.
TEST_F(LauncherScreensProgram, AProgramBuiltIntoItsOwnFolderFindsItsFontsAndPictures) {
  if (!Ready())
    return;
  namespace fs = std::filesystem;
  fs::path built = fs::path(CORVANE_MOVED_PROGRAM).parent_path();
  fs::path copy = dir.file("rebuilt");
  fs::copy(built, copy, fs::copy_options::recursive);
  std::string program = (copy / fs::path(CORVANE_MOVED_PROGRAM).filename()).string();
  std::vector<std::string> env = launchertest::setup_program_environment("wait:5;shot:rebuilt.png;quit");
  platform_env_set(&env, "CORVANE_PROJECT_ROOT", nullptr);
  proctest::RunResult r = proctest::run(program, {"--launcher"}, copy.string(), -1, env);
  EXPECT_EQ(r.code, 0) << r.err;
  std::string font = (copy / "assets/fonts/LatoLatin-Regular.ttf").string();
  EXPECT_NE(r.err.find("[plx] launcher font: " + font + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[plx] launcher pictures loaded from " + (copy / "assets/img/").string() + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("launcher font missing"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("launcher pictures missing"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no flag sheet"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(copy / "licenses/Lato-LICENSE.txt"));
}
