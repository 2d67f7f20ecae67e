// The mod screens in the real launcher window: the harness opens the launcher
// with the mod runtime over a scratch mods root (or a recording fake
// provider), the scripted driver clicks through view 4 and the built-in file
// browser, and the results are read from the pictures (regions and colours),
// the harness's last line, the mods root and, through Python's tomllib, the
// committed "state.toml".
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "host/process_test_util.h"
#include "launcher/launcher_program_fixture.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_theme.h"
#include "support/outside_data.h"
#include "support/private_display.h"

namespace {

namespace fs = std::filesystem;

// Places on the default 1100 x 880 window (logical units, scale 1).
const char kMods[] = "click:1021,47";          // top bar, beside "Settings"
const char kPackagesPage[] = "click:152,149";  // "Installed packages"
const char kInstall[] = "click:92,191";        // "Install .snesmod", first on the row of both pages
const char kDisableAll[] = "click:226,191";
const char kDisableAllNoInstall[] = "click:74,191";  // first on its row without an install button
const char kFirstFeatureBox[] = "click:65,298";
const char kBrowserConfirm[] = "click:303,738";  // "Use selected file"
const char kBrowserCancel[] = "click:464,738";
const char kRemove[] = "click:406,317";          // the detail's "Remove" (no version combo)
const char kRemoveConfirm[] = "click:570,474";
const char kVersionCombo[] = "click:448,317";
// The version box is centred on y 317 (frame bottom 334); its list has
// 8 px above the first row, which is centred on 334 + 8 + 9 = 351, the
// second 26 px lower.
const char kFirstVersionRow[] = "click:396,351";
const char kPlay[] = "click:970,818";

struct Picture : launchertest::PictureBase {
  // Pixels in the rectangle within `tol` of the theme colour.
  int Count(int x0, int y0, int x1, int y1, int colour, int tol = 40) const {
    static const LauncherTheme theme = launcher_theme_by_name(nullptr);
    const LauncherColor &c = theme.colors[colour];
    const int r = (int)(c.r * 255.0f + 0.5f), g = (int)(c.g * 255.0f + 0.5f), b = (int)(c.b * 255.0f + 0.5f);
    int n = 0;
    for (int y = y0; y < y1 && y < h; y++)
      for (int x = x0; x < x1 && x < w; x++) {
        const unsigned char *p = &px[((size_t)y * (size_t)w + (size_t)x) * 4];
        n += abs(p[0] - r) <= tol && abs(p[1] - g) <= tol && abs(p[2] - b) <= tol;
      }
    return n;
  }
  int Brightness(int x, int y) const {
    const unsigned char *p = &px[((size_t)y * (size_t)w + (size_t)x) * 4];
    return p[0] + p[1] + p[2];
  }
};

class ModViewsProgram : public launchertest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!Ready())
      return;
    rom_path = dir.file("game.sfc");
    sha_hex = launchertest::write_fixture_rom(rom_path, 256 * 1024, 29, 9);
    ASSERT_FALSE(sha_hex.empty());
    mods = dir.file("mods");
  }

  std::string Manifest(const std::string &id, const std::string &version, const std::string &name,
                       const std::string &body) {
    return "id = \"" + id + "\"\nname = \"" + name + "\"\nversion = \"" + version +
           "\"\nformat_version = 1\nauthor = \"someone\"\n\n[[target]]\ngame_id = \"thistlemoor\"\nrom_sha256 = \"" +
           sha_hex + "\"\n" + body;
  }
  static std::string Feature(const std::string &id, const std::string &name, bool on) {
    return "\n[[feature]]\nid = \"" + id + "\"\nname = \"" + name + "\"\ndefault_enabled = " + (on ? "true" : "false") +
           "\n";
  }
  void Package(const std::string &id, const std::string &version, const std::string &text) {
    std::string folder = mods + "/packages/" + id + "/" + version;
    fs::create_directories(folder);
    ASSERT_TRUE(proctest::write_file(folder + "/manifest.toml", text));
  }

  proctest::RunResult Harness(const std::string &script, std::vector<std::string> args,
                              std::vector<std::pair<const char *, std::string>> vars = {}) {
    std::vector<std::pair<const char *, const char *>> set;
    for (auto &v : vars)
      set.emplace_back(v.first, v.second.c_str());
    args.insert(args.end(), {"--rom", rom_path, "--sha256", sha_hex});
    return RunHarness(script, args, set);
  }
  proctest::RunResult Runtime(const std::string &script) {
    return Harness(script, {"--provider", "runtime", "--mods-root", mods});
  }

  // "state.toml" as Python's tomllib reads it: one line per package,
  // feature and resource, in file order.
  std::string StateSummary() {
    const std::string script = dir.file("summary.py");
    EXPECT_TRUE(proctest::write_file(
        script,
        "import sys, tomllib\n"
        "s = tomllib.load(open(sys.argv[1], 'rb'))\n"
        "for p in s.get('package', []): print('package', p['id'], p['version'])\n"
        "for f in s.get('feature', []): print('feature', f['package_id'], f['id'], f['enabled'])\n"
        "for r in s.get('resource', []):\n"
        "    print('resource', r['package_id'], r['feature_id'], r['id'], r['path'])\n"));
    auto r = proctest::run("/usr/bin/python3", {script, mods + "/state.toml"}, dir.path);
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
  }

  std::string rom_path, sha_hex, mods;
};

bool Has(const proctest::RunResult &r, const std::string &text) { return r.out.find(text) != std::string::npos; }

TEST_F(ModViewsProgram, SwitchingOnAFeaturePromptsForItsFilesAndPlayCommits) {
  if (system("python3 -c 'import tomllib' 2>/dev/null") != 0)
    PREREQUISITE_MISSING("python3 with tomllib is missing");
  // The ROM must be the game itself; the second file is any ".sfc".
  Package("msu.pack", "1.0.0",
          Manifest("msu.pack", "1.0.0", "Music Pack",
                   Feature("music", "Orchestral music", false) +
                       "\n[[resource]]\nfeature = \"music\"\nid = \"rom\"\nlabel = \"ROM\"\nnormalized_sha256 = \"" +
                       sha_hex +
                       "\"\nfile_patterns = \"*.sfc\"\n"
                       "\n[[resource]]\nfeature = \"music\"\nid = \"bonus\"\nlabel = \"Bonus ROM\"\n"
                       "file_patterns = \"*.sfc\"\n"));
  // The browser opens on the game's folder with the game file chosen.
  auto r = Runtime(std::string("wait:3;") + kMods + ";wait:3;shot:features.png;" + kFirstFeatureBox +
                   ";wait:3;shot:browser.png;" + kBrowserConfirm + ";wait:3;shot:second.png;" + kBrowserCancel +
                   ";wait:3;shot:after.png;quit");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r, "view=4 action=2 mod_message=[Bonus ROM not selected. Select it under Files before PLAY.]"))
      << r.out;
  Picture features, browser, second, after;
  ASSERT_TRUE(features.Load(dir.file("features.png")));
  ASSERT_TRUE(browser.Load(dir.file("browser.png")));
  ASSERT_TRUE(second.Load(dir.file("second.png")));
  ASSERT_TRUE(after.Load(dir.file("after.png")));
  // The feature page: the selected feature's name in the link colour at the
  // detail's top, and both files "Required: select a file" in the warning
  // colour.
  EXPECT_GT(features.Count(394, 240, 510, 260, kThemeLink), 60);
  EXPECT_GT(features.Count(394, 402, 540, 422, kThemeWarn), 80);
  EXPECT_GT(features.Count(394, 504, 540, 524, kThemeWarn), 80);
  // The browser's modal dims the page behind it, for each of the two files.
  EXPECT_GT(browser.Brightness(1000, 600), features.Brightness(1000, 600) + 60);
  EXPECT_GT(second.Brightness(1000, 600), features.Brightness(1000, 600) + 60);
  // Afterwards the message line pushes the page down one row: the ROM's
  // status ("ROM verified") is in the link colour, the second file's still a
  // warning.
  EXPECT_LT(after.Brightness(1000, 600), browser.Brightness(1000, 600) - 60);
  int rom_row_link = 0, rom_row_warn = 0;
  for (int y = 402; y < 460; y += 2) {
    rom_row_link = std::max(rom_row_link, after.Count(394, y, 540, y + 20, kThemeLink));
    rom_row_warn = std::max(rom_row_warn, after.Count(394, y, 540, y + 20, kThemeWarn));
  }
  EXPECT_GT(rom_row_link, 80);
  EXPECT_LT(rom_row_warn, 20);

  // Both files chosen, then PLAY: the commit saves the selection.
  r = Runtime(std::string("wait:3;") + kMods + ";wait:3;" + kFirstFeatureBox + ";wait:3;" + kBrowserConfirm +
              ";wait:3;" + kBrowserConfirm + ";wait:3;" + kPlay + ";wait:20;quit");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r, "harness: result=1 view=4 action=1 mod_message=[]")) << r.out;
  std::string state = StateSummary();
  EXPECT_NE(state.find("package msu.pack 1.0.0\n"), std::string::npos) << state;
  EXPECT_NE(state.find("feature msu.pack music True\n"), std::string::npos) << state;
  EXPECT_NE(state.find("resource msu.pack music bonus " + rom_path + "\n"), std::string::npos) << state;
  EXPECT_NE(state.find("resource msu.pack music rom " + rom_path + "\n"), std::string::npos) << state;
}

TEST_F(ModViewsProgram, InstallRemoveAndVersionRollbackOnThePackagesPage) {
  if (system("python3 -c 'import tomllib, zipfile' 2>/dev/null") != 0)
    PREREQUISITE_MISSING("python3 with tomllib is missing");
  for (const char *v : {"1.0.0", "1.1.0"})
    Package("wide.pack", v, Manifest("wide.pack", v, "Widescreen", Feature("main", "Wide view", true)));
  // A package archive made by Python's zipfile.
  const std::string archive = dir.file("extra.snesmod");
  ASSERT_TRUE(proctest::write_file(dir.file("extra.toml"),
                                   Manifest("extra.pack", "2.0.0", "Extra Stages", Feature("main", "Stages", false))));
  auto zip = proctest::run("/usr/bin/python3",
                           {"-c",
                            "import sys, zipfile\n"
                            "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                            "    z.write(sys.argv[1], 'manifest.toml')\n",
                            dir.file("extra.toml"), archive},
                           dir.path);
  ASSERT_EQ(zip.code, 0) << zip.err;

  // Install through the built-in browser (a typed path replaces the chosen
  // game file), look, and stop.
  auto r = Runtime(std::string("wait:3;") + kMods + ";wait:3;" + kPackagesPage + ";wait:3;shot:before.png;" + kInstall +
                   ";wait:3;text:" + archive + ";wait:2;" + kBrowserConfirm + ";wait:3;shot:installed.png;quit");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r, "mod_message=[Package installed. Changes apply when you press PLAY.]")) << r.out;
  EXPECT_TRUE(fs::exists(mods + "/packages/extra.pack/2.0.0/manifest.toml"));
  Picture before, installed;
  ASSERT_TRUE(before.Load(dir.file("before.png")));
  ASSERT_TRUE(installed.Load(dir.file("installed.png")));
  // One package row before (a version combo in its detail), two after; the
  // new one is first and selected, its name in the link colour.
  EXPECT_GT(before.Count(40, 236, 308, 296, kThemeFrameHover, 12), 5000);
  EXPECT_LT(before.Count(40, 300, 308, 340, kThemeText, 30), 20);
  EXPECT_GT(installed.Count(40, 300, 308, 340, kThemeText, 30), 40);
  EXPECT_GT(installed.Count(364, 240, 450, 260, kThemeLink), 60);
  EXPECT_GT(installed.Count(493, 182, 860, 200, kThemeWarn), 200);

  // Remove goes through its question; then the version combo rolls
  // Widescreen back to 1.0.0 and PLAY commits.
  r = Runtime(std::string("wait:3;") + kMods + ";wait:3;" + kPackagesPage + ";wait:3;" + kRemove +
              ";wait:3;shot:question.png;" + kRemoveConfirm + ";wait:3;" + kVersionCombo + ";wait:3;shot:combo.png;" +
              kFirstVersionRow + ";wait:3;" + kPlay + ";wait:20;quit");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r, "harness: result=1 view=4 action=1")) << r.out;
  EXPECT_FALSE(fs::exists(mods + "/packages/extra.pack/2.0.0"));
  EXPECT_TRUE(fs::exists(mods + "/packages/wide.pack/1.1.0")) << "rolling back removes nothing";
  Picture question, combo;
  ASSERT_TRUE(question.Load(dir.file("question.png")));
  ASSERT_TRUE(combo.Load(dir.file("combo.png")));
  EXPECT_GT(question.Brightness(1000, 600), installed.Brightness(1000, 600) + 60) << "the question dims the page";
  // The open combo lists both versions below itself.
  EXPECT_GT(combo.Count(372, 342, 420, 388, kThemeText, 30), 25);
  EXPECT_LT(installed.Count(372, 342, 420, 388, kThemeText, 30), 5);
  std::string state = StateSummary();
  EXPECT_NE(state.find("package wide.pack 1.0.0\n"), std::string::npos) << state;
  EXPECT_NE(state.find("feature wide.pack main True\n"), std::string::npos) << state;
}

TEST_F(ModViewsProgram, DisableAllSwitchesEveryFeatureOffOrPutsThemBack) {
  if (system("python3 -c 'import tomllib' 2>/dev/null") != 0)
    PREREQUISITE_MISSING("python3 with tomllib is missing");
  Package("a.pack", "1.0.0",
          Manifest("a.pack", "1.0.0", "A", Feature("one", "One", true) + Feature("two", "Two", true)));
  Package("b.pack", "1.0.0", Manifest("b.pack", "1.0.0", "B", Feature("three", "Three", true)));
  auto r = Runtime(std::string("wait:3;") + kMods + ";wait:3;" + kDisableAll + ";wait:3;" + kPlay + ";wait:20;quit");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r, "harness: result=1 view=4 action=1")) << r.out;
  std::string state = StateSummary();
  for (const char *line : {"feature a.pack one False\n", "feature a.pack two False\n", "feature b.pack three False\n"})
    EXPECT_NE(state.find(line), std::string::npos) << line << state;

  // A provider that refuses the third: the first two are switched back on
  // and the refusal is the message.
  r = Harness(std::string("wait:3;") + kMods + ";wait:3;" + kDisableAllNoInstall + ";wait:3;quit",
              {"--provider", "fake", "--fake-features", "4", "--fake-refuse", "3", "--fake-log", "provider.log"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r, "mod_message=[feature f3 is locked]")) << r.out;
  EXPECT_EQ(proctest::read_file(dir.file("provider.log")),
            "enable fake.pack/f1 0\nenable fake.pack/f2 0\nenable fake.pack/f3 0\nerror\n"
            "enable fake.pack/f2 1\nenable fake.pack/f1 1\n");
}

TEST_F(ModViewsProgram, OnlyWebLinksFromModDataOpen) {
  // The desktop's opener is a script that notes what it was asked to open.
  fs::create_directories(dir.file("bin"));
  ASSERT_TRUE(proctest::write_file(dir.file("bin/xdg-open"), "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/opened\"\n"));
  fs::permissions(dir.file("bin/xdg-open"), fs::perms::owner_all);
  const char *path = getenv("PATH");
  const std::string search = dir.file("bin") + ":" + (path ? path : "/usr/bin:/bin");
  const char kSourceLink[] = "click:489,301";  // "Project page" after "Source: "
  struct Case {
    const char *url;
    bool opens;
  } cases[] = {{"https://example.org/mod", true}, {"file:///etc", false}, {"javascript:alert(1)", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    std::remove(dir.file("bin/opened").c_str());
    auto r = Harness(std::string("wait:3;") + kMods + ";wait:3;shot:source.png;" + kSourceLink + ";wait:10;quit",
                     {"--provider", "fake", "--fake-features", "1", "--fake-source", c.url}, {{"PATH", search}});
    ASSERT_EQ(r.code, 0) << r.err;
    Picture p;
    ASSERT_TRUE(p.Load(dir.file("source.png")));
    // A link is drawn in the link colour; anything else as plain text.
    const int link = p.Count(448, 292, 532, 310, kThemeLink), text = p.Count(448, 292, 532, 310, kThemeText, 30);
    if (c.opens) {
      EXPECT_GT(link, 30);
      EXPECT_LT(text, 10);
    } else {
      EXPECT_LT(link, 10);
      EXPECT_GT(text, 25);
    }
    // The opener runs apart from the launcher; give it a moment (all of it
    // when nothing should come).
    std::string opened;
    for (int i = 0; i < 50 && opened.empty(); i++) {
      opened = proctest::read_file(dir.file("bin/opened"));
      if (opened.empty())
        SDL_Delay(20);
    }
    EXPECT_EQ(opened, c.opens ? std::string(c.url) + "\n" : "");
  }
}

TEST_F(ModViewsProgram, RomPatchBlockTakesAPatchThroughTheBrowser) {
  fs::create_directories(mods);
  // A whole patch: one byte $42 at $000010 (the text is cut into pieces so
  // that "EOF" is not read as more hex digits, and its NULs are kept).
  static const char kPatch[] = "PATCH\x00\x00\x10\x00\x01\x42" "EOF";
  ASSERT_TRUE(proctest::write_file(dir.file("fix.ips"), kPatch, sizeof kPatch - 1));
  const char kEnable[] = "click:65,199", kBrowse[] = "click:926,196";
  auto r = Harness(std::string("wait:3;") + kMods + ";wait:3;" + kEnable + ";wait:3;shot:refused.png;" + kBrowse +
                       ";wait:3;shot:browser.png;text:" + dir.file("fix.ips") + ";wait:2;" + kBrowserConfirm +
                       ";wait:3;shot:patched.png;quit",
                   {"--provider", "runtime", "--mods-root", mods, "--rom-patch"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r, "harness: patch=[" + dir.file("fix.ips") + "] enabled=1\n")) << r.out;
  Picture refused, browser, patched;
  ASSERT_TRUE(refused.Load(dir.file("refused.png")));
  ASSERT_TRUE(browser.Load(dir.file("browser.png")));
  ASSERT_TRUE(patched.Load(dir.file("patched.png")));
  // Without a patch the box stays off and says so in the accent colour
  // below the note; with one, the path replaces "No patch selected".
  EXPECT_GT(refused.Count(48, 276, 300, 296, kThemeAccent), 40);
  EXPECT_GT(browser.Brightness(1000, 600), refused.Brightness(1000, 600) + 60) << "the browser's modal";
  EXPECT_LT(patched.Count(48, 276, 300, 296, kThemeAccent), 5);
  // The chosen path, longer than "No patch selected", in the muted colour.
  EXPECT_GT(patched.Count(48, 224, 600, 244, kThemeTextDim, 30), refused.Count(48, 224, 600, 244, kThemeTextDim, 30) + 40);
}

TEST_F(ModViewsProgram, IntegerOptionCommitsOnItsGrid) {
  if (system("python3 -c 'import tomllib' 2>/dev/null") != 0)
    PREREQUISITE_MISSING("python3 with tomllib is missing");
  Package("zoom.pack", "1.0.0",
          Manifest("zoom.pack", "1.0.0", "Zoom",
                   Feature("main", "Camera zoom", true) +
                       "\n[[option]]\nfeature = \"main\"\nid = \"zoom\"\nlabel = \"Zoom\"\ntype = \"integer\"\n"
                       "min = 0\nmax = 100\nstep = 5\ndefault = 50\n"));
  const char kZoomField[] = "click:700,393";  // the detail's first option row, at x 260 of the detail
  struct Case {
    const char *typed, *stored;
  } cases[] = {{"42", "40"}, {"500", "100"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    auto r = Runtime(std::string("wait:3;") + kMods + ";wait:3;" + kZoomField + ";wait:2;text:" + c.typed +
                     ";wait:2;key:Return;wait:3;" + kPlay + ";wait:20;quit");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r, "harness: result=1 view=4 action=1")) << r.out;
    auto v = proctest::run("/usr/bin/python3",
                           {"-c",
                            "import sys, tomllib\n"
                            "s = tomllib.load(open(sys.argv[1], 'rb'))\n"
                            "print([f.get('values') for f in s['feature'] if f['id'] == 'main'][0])\n",
                            mods + "/state.toml"},
                           dir.path);
    EXPECT_EQ(v.out, std::string("{'zoom': '") + c.stored + "'}\n") << v.err;
  }
}

}  // namespace
