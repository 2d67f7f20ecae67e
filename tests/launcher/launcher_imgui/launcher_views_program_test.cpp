// The settings and controller views in the real setup-edition program on a
// private X server: the scripted driver clicks, captures keys and takes
// pictures; the pictures are checked by regions and colours, and the files
// the views change (config.ini, keybinds.ini) by their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/process_test_util.h"
#include "launcher/disc_fixture.h"
#include "launcher/launcher_program_fixture.h"
#include "launcher/launcher_image.h"
#include "support/private_display.h"

namespace {

namespace fs = std::filesystem;

struct Picture : launchertest::PictureBase {
  bool Near(int x, int y, const int c[3], int tol) const {
    const unsigned char *p = &px[((size_t)y * (size_t)w + (size_t)x) * 4];
    return abs(p[0] - c[0]) <= tol && abs(p[1] - c[1]) <= tol && abs(p[2] - c[2]) <= tol;
  }
  int Count(int x0, int y0, int x1, int y1, const int c[3], int tol) const {
    int n = 0;
    for (int y = y0; y < y1 && y < h; y++)
      for (int x = x0; x < x1 && x < w; x++) n += Near(x, y, c, tol);
    return n;
  }
  // Separate stretches of the colour down column x (the backdrop's
  // scanlines cut one into dashes, so gaps up to 2 pixels join).
  int Runs(int x, int y0, int y1, const int c[3], int tol, int min_len) const {
    int runs = 0, len = 0, gap = 0;
    for (int y = y0; y < y1 && y < h; y++) {
      if (Near(x, y, c, tol)) {
        len += 1 + gap;
        gap = 0;
      } else if (len > 0 && ++gap > 2) {
        runs += len >= min_len;
        len = gap = 0;
      }
    }
    return runs + (len >= min_len);
  }
};

// The default theme's frame (button and combo faces) and muted text.
const int kFrame[3] = {27, 35, 53};
const int kTextDim[3] = {135, 144, 168};

std::map<std::string, std::string> IniLines(const std::string &text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[')
      section = line;
    size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '#' || line[0] == ';')
      continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(" \t"));
      s.erase(s.find_last_not_of(" \t\r") + 1);
      return s;
    };
    out[section + trim(key)] = trim(value);
  }
  return out;
}

// Keys whose values differ between two ini texts, with the new value.
std::map<std::string, std::string> Changed(const std::string &before, const std::string &after) {
  std::map<std::string, std::string> a = IniLines(before), b = IniLines(after), out;
  for (const auto &kv : b)
    if (!a.count(kv.first) || a[kv.first] != kv.second)
      out[kv.first] = kv.second;
  for (const auto &kv : a)
    if (!b.count(kv.first))
      out[kv.first] = "(gone)";
  return out;
}

class LauncherViewsProgram : public launchertest::ProgramTest {
 protected:
  void SetUp() override {
    if (!*CORVANE_FIXTURE_ROM)
      GTEST_SKIP() << "built without the fixture cartridge's digests";
    ProgramTest::SetUp();
    if (!Ready())
      return;
    exe = dir.file("ThistlemoorCorvane");
    fs::copy_file(CORVANE_SETUP_PROGRAM, exe);
    fs::copy(std::string(CORVANE_BIN_DIR) + "/assets", dir.file("assets"), fs::copy_options::recursive);
    fs::create_directories(dir.file("mods/preloaded"));
    fs::copy_file(CORVANE_FIXTURE_ROM, dir.file("game.sfc"));
    // A first run writes the default config.ini and keybinds.ini.
    auto r = Run("quit");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  proctest::RunResult Run(const std::string &script) {
    proctest::RunResult r = proctest::run(exe, {"--launcher", "game.sfc"}, dir.path, -1,
                                          launchertest::setup_program_environment(script.c_str()));
    // Dear ImGui reports a misuse of its API on the terminal.
    EXPECT_EQ((r.out + r.err).find("[imgui-error]"), std::string::npos) << r.out << r.err;
    return r;
  }
  std::string File(const char *name) { return proctest::read_file(dir.file(name)); }
  std::string exe;
};

// The Super Nintendo settings view: the display card's rows in their order
// (told apart by their controls: combo, button or check box), the audio
// card's two rows and the fourteen hotkeys; then a click on Linear filtering
// and a Run-ahead choice followed by PLAY change exactly those two keys of
// config.ini.
TEST_F(LauncherViewsProgram, SettingsRowsAndACommitOfTwoKeys) {
  std::string before = File("config.ini");
  ASSERT_FALSE(before.empty());
  // Run-ahead's box is centred on y 501; its list opens under the box
  // (frame bottom 518) with 8 px above the first row and 26 px a row, so
  // its second row, "1 frame", is centred on 518 + 8 + 9 + 26 = 561.
  auto r = Run("size:1100x1100;wait:5;view:settings;wait:3;shot:settings.png;click:494,375;wait:3;"
               "click:436,501;wait:3;shot:open.png;click:402,561;wait:3;shot:chosen.png;click:970,1035;wait:10;quit");
  // The setup edition stops at the console's start once PLAY was taken.
  EXPECT_NE((r.out + r.err).find("This is a setup build with no recompiled game code."), std::string::npos) << r.err;

  Picture p;
  ASSERT_TRUE(p.Load(dir.file("settings.png")));
  ASSERT_EQ(p.w, 1100);
  enum Kind { kCombo, kButton, kCheck };
  struct Row {
    const char *label;
    int y;
    Kind kind;
  } rows[] = {{"Window scale", 207, kCombo}, {"Renderer", 249, kCombo},     {"Fullscreen", 291, kCombo},
              {"Widescreen", 333, kButton},  {"Linear filtering", 375, kCheck}, {"Frame blending", 417, kCheck},
              {"VSync", 459, kCombo},        {"Run-ahead", 501, kCombo}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_GT(p.Count(48, row.y - 8, 200, row.y + 8, kTextDim, 40), 20) << "label";
    int wide = p.Count(336, row.y - 10, 356, row.y + 10, kFrame, 4);   // only the 180-unit button reaches here
    int middle = p.Count(400, row.y - 10, 460, row.y + 10, kFrame, 4);  // combos and buttons
    int square = p.Count(482, row.y - 10, 506, row.y + 10, kFrame, 4);  // every control's right end
    EXPECT_GT(square, 100);
    EXPECT_EQ(wide > 100, row.kind == kButton) << wide;
    EXPECT_EQ(middle > 300, row.kind != kCheck) << middle;
  }
  // Nothing below Run-ahead but the card's end.
  EXPECT_LT(p.Count(48, 535, 200, 545, kTextDim, 40), 5);
  // Audio: the sample-rate button and the volume's "-" and "+".
  EXPECT_GT(p.Count(900, 197, 1030, 217, kFrame, 4), 800);
  EXPECT_GT(p.Count(891, 240, 917, 258, kFrame, 4), 150);
  EXPECT_GT(p.Count(1010, 240, 1034, 258, kFrame, 4), 150);
  EXPECT_LT(p.Count(575, 280, 800, 340, kTextDim, 40), 5) << "no third audio row";
  // Hotkeys: three columns of buttons, 5 + 5 + 4.
  EXPECT_EQ(p.Runs(186, 600, 830, kFrame, 4, 20), 5);
  EXPECT_EQ(p.Runs(456, 600, 830, kFrame, 4, 20), 5);
  EXPECT_EQ(p.Runs(726, 600, 830, kFrame, 4, 20), 4);

  std::map<std::string, std::string> changed = Changed(before, File("config.ini"));
  ASSERT_EQ(changed.size(), 2u) << File("config.ini");
  EXPECT_EQ(changed["[General]RunAhead"], "1");
  EXPECT_EQ(changed["[Graphics]LinearFiltering"], IniLines(before)["[Graphics]LinearFiltering"] == "1" ? "0" : "1");
}

// Binding captures on the controller page write keybinds.ini: a key, then
// Backspace ("None"), then Escape (nothing changes).
TEST_F(LauncherViewsProgram, CaptureWritesKeybinds) {
  struct Case {
    const char *key;
    const char *want;
  } cases[] = {{"q", "Q"}, {"x", "X"}, {"backspace", "None"}, {"escape", "None"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    std::string before = File("keybinds.ini");
    auto r = Run(std::string("wait:3;view:controller;wait:2;capbtn:4;wait:2;key:") + c.key + ";wait:3;quit");
    EXPECT_EQ(r.code, 0) << r.err;
    std::map<std::string, std::string> now = IniLines(File("keybinds.ini"));
    EXPECT_EQ(now["[player1]a"], c.want);
    std::map<std::string, std::string> changed = Changed(before, File("keybinds.ini"));
    EXPECT_LE(changed.size(), 1u);
    if (!strcmp(c.key, "escape") || IniLines(before)["[player1]a"] == c.want) {
      EXPECT_TRUE(changed.empty());
    }
  }
}

// "Auto Map All" for a keyboard player walks the twelve rows, one key each.
TEST_F(LauncherViewsProgram, AutoMapAllTakesTwelveKeys) {
  // A first start gives player 1 the keyboard (no gamepad is assumed), and
  // the launcher's first run keeps it so.
  std::string config = File("config.ini");
  EXPECT_NE(config.find("SourceP1 = 1"), std::string::npos) << config;
  EXPECT_EQ(config.find("SourceP1 = 2"), std::string::npos) << config;
  const char *keys = "qwertyuiopgh";
  std::string script = "wait:3;view:controller;wait:3;shot:kb.png;click:107,541;wait:3;shot:walk.png";
  for (const char *k = keys; *k; k++) script += std::string(";key:") + *k + ";wait:2";
  script += ";wait:2;shot:done.png;quit";
  auto r = Run(script);
  EXPECT_EQ(r.code, 0) << r.err;
  std::map<std::string, std::string> now = IniLines(File("keybinds.ini"));
  const char *rows[12] = {"up", "down", "left", "right", "a", "b", "x", "y", "l", "r", "start", "select"};
  for (int i = 0; i < 12; i++)
    EXPECT_EQ(now[std::string("[player1]") + rows[i]], std::string(1, (char)toupper(keys[i]))) << rows[i];
  // While it walks, the status line names the first row in the accent colour.
  Picture walk;
  ASSERT_TRUE(walk.Load(dir.file("walk.png")));
  const int kAccent[3] = {154, 92, 255};
  EXPECT_GT(walk.Count(48, 565, 400, 590, kAccent, 50), 30);

  // Escape during the walk ends it on that frame: the row it listened for
  // keeps its key and no further row starts listening.
  std::string before = File("keybinds.ini");
  r = Run("wait:3;view:controller;wait:3;click:107,541;wait:3;key:z;wait:2;key:escape;wait:3;shot:esc.png;key:m;"
          "wait:3;quit");
  EXPECT_EQ(r.code, 0) << r.err;
  now = IniLines(File("keybinds.ini"));
  EXPECT_EQ(now["[player1]up"], "Z");
  std::map<std::string, std::string> changed = Changed(before, File("keybinds.ini"));
  EXPECT_EQ(changed.size(), 1u) << File("keybinds.ini");
  Picture esc;
  ASSERT_TRUE(esc.Load(dir.file("esc.png")));
  EXPECT_LT(esc.Count(48, 565, 400, 590, kAccent, 50), 5) << "no auto map status after Escape";
}

// The other consoles' branches through the harness: every offer on, with
// the fake provider's 3D-camera feature; each view's picture is kept (for a
// person to look at) and must be drawn without a Dear ImGui usage error.
class LauncherViewsHarness : public launchertest::ProgramTest {};

TEST_F(LauncherViewsHarness, OtherConsolesDrawTheirPanels) {
  struct Case {
    const char *name, *console;
    std::vector<std::string> args;
  } cases[] = {
      {"psx", "PLAYSTATION", {"--offers", "all", "--provider", "fake", "--fake-camera"}},
      {"n64", "NINTENDO 64", {"--offers", "all", "--provider", "fake", "--fake-camera"}},
      {"gba", "GAME BOY ADVANCE", {"--offers", "all"}},
      {"nds", "NINTENDO DS", {"--offers", "all"}},
      {"psx-keys", "PLAYSTATION", {}},
      {"psx-pad", "PLAYSTATION", {"--pad-guid", "03000000deadbeef"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string n = c.name;
    std::string script = "wait:3;shot:" + n + "-dash.png;view:settings;wait:3;shot:" + n +
                         "-settings.png;view:controller;wait:3;shot:" + n + "-controller.png;view:assist_tools;wait:3;"
                         "shot:" + n + "-assist.png;quit";
    std::vector<std::string> args = {"--console", c.console, "--size", "1100x1150"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunHarness(script, args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find("[imgui-error]"), std::string::npos) << r.out << r.err;
    for (const char *view : {"dash", "settings", "controller", "assist"}) {
      Picture p;
      ASSERT_TRUE(p.Load(dir.file(n + "-" + view + ".png"))) << view;
      EXPECT_EQ(p.w, 1100);
      EXPECT_EQ(p.h, 1150);
      EXPECT_GT(p.Count(0, 120, p.w, p.h - 100, kTextDim, 40), 200) << view << ": rows drawn";
    }
  }
}

// A disc console's game panel and setup wizard with small fixture discs:
// a recognised two-track disc with its SBI file, and one whose second
// track file is missing. CORVANE_KEEP_SHOTS names a folder that keeps the
// pictures for a person to look at.
TEST_F(LauncherViewsHarness, DiscConsoleShowsItsDiscChecks) {
  const std::string cnf = "BOOT = cdrom:\\SLUS_012.34;1\r\n";
  const std::vector<uint8_t> data = discfix::iso_image(cnf, true);
  ASSERT_TRUE(proctest::write_file(dir.file("Race (Track 1).bin"), std::string(data.begin(), data.end())));
  ASSERT_TRUE(proctest::write_file(dir.file("Race (Track 2).bin"), std::string(2352 * 8, '\0')));
  ASSERT_TRUE(proctest::write_file(dir.file("Race.sbi"), std::string(14, '\1')));
  const std::string cue = "FILE \"Race (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                          "FILE \"Race (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
  ASSERT_TRUE(proctest::write_file(dir.file("Race.cue"), cue));
  std::string broken = cue;
  broken.replace(broken.find("Race (Track 2)"), 14, "Lost (Track 2)");
  ASSERT_TRUE(proctest::write_file(dir.file("Broken.cue"), broken));

  struct Case {
    const char *name, *disc;
    std::vector<std::string> extra;
    const char *line;
  } cases[] = {
      {"disc-verified", "Race.cue", {"--netplay", "lan"},
       "harness: disc verdict=1 serial=[SLUS-01234] sbi=2 tracks=2 tracks_ok=1"},
      {"disc-failed", "Broken.cue", {"--netplay", "lan"},
       "harness: disc verdict=3 serial=[SLUS-01234] sbi=1 tracks=2 tracks_ok=0"},
      {"disc-wizard", "Race.cue", {"--setup-open"},
       "harness: disc verdict=1 serial=[SLUS-01234] sbi=2 tracks=2 tracks_ok=1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--console", "PLAYSTATION", "--sbi", "--rom", dir.file(c.disc)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = RunHarness(std::string("wait:4;shot:") + c.name + ".png;quit", args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find("[imgui-error]"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    Picture p;
    ASSERT_TRUE(p.Load(dir.file(std::string(c.name) + ".png")));
    if (const char *keep = getenv("CORVANE_KEEP_SHOTS"))
      fs::copy_file(dir.file(std::string(c.name) + ".png"), fs::path(keep) / (std::string(c.name) + ".png"),
                    fs::copy_options::overwrite_existing);
  }
}

}  // namespace
