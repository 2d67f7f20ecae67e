/*
 * Checks shader preset discovery under the executable's assets/shaders folder, which the fixture
 * points at a temporary folder. The folder holds a mix of real presets, underscore- and dot-named
 * files and folders, wrong extensions and a directory named like a preset. The tests cover label
 * making, the sorted listing, matching a stored path to an entry, and the stored form of a chosen
 * preset.
 */
#include "launcher/launcher_imgui/launcher_shader_presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct ShaderPresetsTest : ::testing::Test {
  testsupport::TempDir dir{"shader-presets"};
  std::string root;
  void SetUp() override {
    shader_presets_set_exe_dir_for_tests(dir.path.c_str());
    root = dir / "assets/shaders";
    // Only seven of these are expected in the listing; the rest are in underscore or dot folders,
    // start with an underscore, or lack a .glsl or .glslp ending.
    for (const char *f : {"crt/zfast_crt-curve.glslp", "A-B_c.GLSL", "x.glsl", "x.glslp", "_old/hidden.glslp",
                          ".git/hidden.glsl", "_test.glsl", "notes.glsl.bak", "readme.txt", "deep/er/lcd.glsl",
                          "zeta.glslp", "beta/b.glslp"})
      Put(root + "/" + f);
    fs::create_directories(root + "/folder.glslp");  // a folder is not a preset
  }
  void TearDown() override { shader_presets_set_exe_dir_for_tests(nullptr); }
  static void Put(const std::string &path) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(testsupport::write_file(path, "// preset\n"));
  }
};

// Each "/", "-" or "_" becomes a space (so "a__b" keeps two), the extension goes, and each word's
// first letter is raised while the rest keep their case.
TEST(ShaderPresetLabels, LabelsFromPaths) {
  struct Case {
    const char *rel, *label;
  } cases[] = {{"crt/zfast_crt-curve.glslp", "Crt Zfast Crt Curve"},
               {"A-B_c.GLSL", "A B C"},
               {"x.glsl", "X"},
               {"already Upper.glsl", "Already Upper"},
               {"a__b.glsl", "A  B"},
               {"mIxed/caSe.glslp", "MIxed CaSe"}};
  for (const Case &c : cases) EXPECT_EQ(shader_preset_label(c.rel), c.label) << c.rel;
}

TEST_F(ShaderPresetsTest, ListsSortsAndHides) {
  refresh_shader_presets();
  const std::vector<ShaderPresetEntry> &list = shader_presets();
  std::vector<std::string> labels;
  for (const ShaderPresetEntry &e : list) labels.push_back(e.label);
  std::vector<std::string> want = {"A B C", "Beta B", "Crt Zfast Crt Curve", "Deep Er Lcd", "X", "X", "Zeta"};
  EXPECT_EQ(labels, want);
  for (const ShaderPresetEntry &e : list) {
    // Every entry path starts with the root and uses forward slashes only.
    EXPECT_EQ(e.path.rfind(root + "/", 0), 0u) << e.path;
    EXPECT_EQ(e.path.find('\\'), std::string::npos);
  }
  // The file name keeps its case in the stored path.
  EXPECT_EQ(list[0].path, root + "/A-B_c.GLSL");
  // Both extensions of one name are listed.
  EXPECT_NE(list[4].path, list[5].path);

  // A refresh empties the list first; a missing folder gives an empty list.
  fs::remove_all(root);
  refresh_shader_presets();
  EXPECT_TRUE(shader_presets().empty());
}

TEST_F(ShaderPresetsTest, StoredPathsMatchAndStore) {
  std::string entry = root + "/crt/zfast_crt-curve.glslp";
  // Empty or null stored values never match.
  EXPECT_FALSE(shader_path_matches(entry, ""));
  EXPECT_FALSE(shader_path_matches(entry, nullptr));
  EXPECT_TRUE(shader_path_matches(entry, entry.c_str()));
  EXPECT_FALSE(shader_path_matches(entry, (root + "/x.glsl").c_str()));
  EXPECT_FALSE(shader_path_matches(entry, "/nowhere/at/all.glslp"));

  // Relative to the executable's folder: matches from any working folder.
  testsupport::TempDir elsewhere{"shader-cwd"};
  testsupport::ScopedWorkingDir cwd(elsewhere.path);
  // A relative stored value resolves against the executable's folder, with ".." segments
  // normalised, whatever the working folder.
  EXPECT_TRUE(shader_path_matches(entry, "assets/shaders/crt/zfast_crt-curve.glslp"));
  EXPECT_TRUE(shader_path_matches(entry, "assets/shaders/crt/../crt/zfast_crt-curve.glslp"));

  // Super Nintendo stores the preset relative to the executable's folder.
  EXPECT_EQ(shader_preset_store_path(entry, "SUPER NINTENDO"), "assets/shaders/crt/zfast_crt-curve.glslp");
  // Other consoles store it relative to the working folder.
  EXPECT_EQ(shader_preset_store_path(entry, "PLAYSTATION"),
            fs::path(entry).lexically_relative(fs::current_path()).generic_string());
}

}  // namespace
