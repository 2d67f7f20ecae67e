// Shader preset discovery over fixture folders, lookup by id, label and
// GLSL name, preview and commit per renderer, and the presenter's load
// results.
#include <SDL3/SDL.h>

#include "kro_options_fixture.h"

namespace {

using OptsPresets = KroOptionsTest;

// Copies g_presets.ids into a vector in list order, so a whole list can be compared in one
// EXPECT_EQ. Entry 0 is the Off entry, whose id is the empty string.
std::vector<std::string> ids() {
  std::vector<std::string> out;
  for (size_t i = 0; i < g_presets.count; i++) out.push_back(g_presets.ids[i]);
  return out;
}

TEST_F(OptsPresets, ManifestLinesAndTheGlslScan) {
  write("shaders/slang/crt/a.slangp", "");
  write("shaders/slang/crt/b.slangp", "");
  // Manifest fields are split on '|' and trimmed of spaces and tabs. A line starting with '#' is
  // skipped even though it has separators. A fourth field is ignored: crt-a keeps "CRT Alpha" as
  // its label.
  write("shaders/slang/manifest.txt",
        "# comment | x | y\n"
        "crt-a | crt/a.slangp | CRT Alpha | ignored\n"
        "  crt-b\t|\tcrt/b.slangp |  \n"       // empty label: the name
        "single | crt/a.slangp\n"              // one separator: skipped
        "gone | crt/missing.slangp | Gone\n"   // missing file: skipped
        " | crt/a.slangp | No name\n");
  write("shaders/slang/libretro/presets/never.slangp", "");  // the manifest added some
  write("shaders/presets/zeta.glslp", "");
  write("shaders/presets/sub/alpha.glslp", "");
  write("shaders/presets/readme.txt", "");
  write("shaders/presets/.hidden.glslp", "");
  init();
  // Manifest entries come first, in file order, with a slang/ prefix. The .glslp files follow with
  // a glsl/ prefix and their path under shaders/presets, sub/alpha before zeta. Neither readme.txt
  // nor the dot-file appears.
  EXPECT_EQ(ids(), (std::vector<std::string>{"", "slang/crt-a", "slang/crt-b", "glsl/sub/alpha", "glsl/zeta"}));
  EXPECT_STREQ(g_presets.labels[1], "CRT Alpha");
  EXPECT_STREQ(g_presets.labels[2], "crt-b");
  // A GLSL preset's label is "GLSL " plus its relative path, while a manifest preset keeps its
  // third field.
  EXPECT_STREQ(g_presets.labels[3], "GLSL sub/alpha");
  EXPECT_EQ(g_presets.kinds[4], kKroPresetGlsl);

  struct Case {
    const char *name;
    int index;
  } cases[] = {{"", 0},          {"Off", 0},           {"slang/crt-b", 2},   {"CRT Alpha", 1},
               {"crt-a", -1},    {"glsl/zeta", 4},     {"GLSL zeta", 4},     {"zeta", 4},
               {"sub/alpha", 3}, {"nothing", -1}};
  // Lookup matches the id, the label and, for GLSL presets, the bare relative path, so "zeta" and
  // "sub/alpha" resolve. A manifest name without its slang/ prefix, here crt-a, is not found. Both
  // "" and "Off" give the Off entry at index 0.
  for (const Case &c : cases) EXPECT_EQ(kro_presets_find(c.name), c.index) << c.name;
}

// No line of this manifest names an existing file, so the list comes from the libretro/presets
// scan instead. Subfolders become part of the id, and slang/a comes before slang/crt/royale.
TEST_F(OptsPresets, ManifestOfMissingFilesFallsBackToTheScan) {
  write("shaders/slang/manifest.txt", "x | nope.slangp | X\n");
  write("shaders/slang/libretro/presets/crt/royale.slangp", "");
  write("shaders/slang/libretro/presets/a.slangp", "");
  init();
  EXPECT_EQ(ids(), (std::vector<std::string>{"", "slang/a", "slang/crt/royale"}));
}

// The list holds 1025 entries: Off plus 1024 presets. Of 1030 files, the last six in name order
// are left out, so ids[1024] is p1023, and stderr carries the count line checked below.
TEST_F(OptsPresets, MoreThanTheListHoldsIsCountedAndLeftOut) {
  for (int i = 0; i < 1030; i++) {
    char name[64];
    // The zero padding makes name order match number order, which is what puts p1023 at index
    // 1024.
    snprintf(name, sizeof name, "shaders/presets/p%04d.glslp", i);
    write(name, "");
  }
  testing::internal::CaptureStderr();
  init();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_presets.count, 1025u);
  EXPECT_STREQ(g_presets.ids[1024], "glsl/p1023");
  EXPECT_NE(err.find("[kro] 1024 .glslp presets under shaders/presets"), std::string::npos) << err;
}

// The ini's "ShaderPreset = soft" resolves by bare GLSL name to index 1, and AfterConfig hands
// that file's path to the configuration. An environment value then replaces the file's choice,
// both when it is unknown (logged, then Off) and when it is empty.
TEST_F(OptsPresets, StartupChoiceFromTheFileOrTheEnvironment) {
  write("shaders/presets/soft.glslp", "");
  write("kro_options.ini", "ShaderPreset = soft\n");
  init();
  EXPECT_EQ(g_presets.current, 1);
  KroOptions_AfterConfig();
  EXPECT_EQ(world_.config_shader, "shaders/presets/soft.glslp");

  KroOptions_ResetForTests();
  setenv("KRO_SHADER_PRESET", "glsl/unknown", 1);
  testing::internal::CaptureStderr();
  init();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[kro] shader preset 'glsl/unknown' not found"), std::string::npos);
  // The ini written above names soft, so a current of 0 shows the unknown environment value was
  // used in its place.
  EXPECT_EQ(g_presets.current, 0);

  KroOptions_ResetForTests();
  setenv("KRO_SHADER_PRESET", "", 1);  // set but empty: Off, the file is not read
  init();
  EXPECT_EQ(g_presets.current, 0);
}

// On backend 2 the GLSL step only sets a status; gl_shaders and preview stay untouched. Apply then
// requests a restart into OpenGL and saves the glsl/ id to the ini.
TEST_F(OptsPresets, GlslOnTheVulkanRendererAsksForOpenGl) {
  write("shaders/presets/soft.glslp", "");
  world_.backend = 2;
  init();
  // F12 opens the options menu; a second press, as in the next test, closes it.
  press(SDLK_F12);
  KroOptionRow *row = kro_row_by_id("graphics.shader_preset");
  kro_step_value(row, 1, false);
  EXPECT_STREQ(g_kro.status, "GLSL soft needs OpenGL: Apply switches the renderer (restart)");
  EXPECT_TRUE(world_.gl_shaders.empty());
  EXPECT_EQ(g_presets.preview, 0);
  kro_apply_all();
  EXPECT_EQ(world_.restarts, std::vector<std::string>{"opengl"});
  EXPECT_STREQ(g_kro.status, "Shader GLSL soft: switching to OpenGL (restart, resumes here)");
  EXPECT_NE(ini().find("ShaderPreset = glsl/soft\n"), std::string::npos);
}

// With backend 1 and GL active, the step loads the file at once. Closing the menu without Apply
// loads "" again, which is the committed Off. With gl_accepts false, the same step then reports a
// failure.
TEST_F(OptsPresets, GlslOnOpenGlPreviewsAndCloseRestoresTheCommittedOne) {
  write("shaders/presets/soft.glslp", "");
  world_.backend = 1;
  world_.gl_active = true;
  init();
  KroOptions_AfterConfig();
  press(SDLK_F12);
  kro_step_value(kro_row_by_id("graphics.shader_preset"), 1, false);
  EXPECT_STREQ(g_kro.status, "Previewing GLSL soft");
  EXPECT_EQ(world_.gl_shaders, std::vector<std::string>{"shaders/presets/soft.glslp"});
  press(SDLK_F12);  // closed without Apply: back to Off
  EXPECT_EQ(world_.gl_shaders.back(), "");
  EXPECT_EQ(g_presets.preview, 0);

  world_.gl_accepts = false;
  press(SDLK_F12);
  kro_step_value(kro_row_by_id("graphics.shader_preset"), 1, false);
  EXPECT_STREQ(g_kro.status, "Failed: GLSL soft");
}

// Apply starts a slang load, logs "Loading" and stores the choice as current at once. The outcome
// arrives later, when ModalActive reads poll_result and poll_text into the status.
TEST_F(OptsPresets, SlangCommitReportsTheLoadResult) {
  write("shaders/slang/libretro/presets/crt.slangp", "");
  world_.backend = 1;
  init();
  press(SDLK_F12);
  kro_row_by_id("graphics.shader_preset")->value = 1;
  testing::internal::CaptureStderr();
  kro_apply_all();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[kro] options: Loading crt...\n"), std::string::npos);
  EXPECT_EQ(world_.libra_presets.back(), "shaders/slang/libretro/presets/crt.slangp");
  EXPECT_EQ(g_presets.current, 1);  // stored at Apply
  world_.poll_result = 1;
  world_.poll_text = "running (OpenGL)";
  KroOptions_ModalActive();
  EXPECT_STREQ(g_kro.status, "Shader: crt (running (OpenGL))");
  // A late result with nothing waiting changes nothing.
  world_.poll_result = -1;
  world_.poll_text = "late";
  KroOptions_ModalActive();
  EXPECT_STREQ(g_kro.status, "Shader: crt (running (OpenGL))");
}

// Two Shift+Tab presses from the opened menu reach tab 4, where Return opens the preset list.
TEST_F(OptsPresets, ListScrollingPreviewsOnlyWhatStaysSelected) {
  write("shaders/slang/libretro/presets/a.slangp", "");
  write("shaders/slang/libretro/presets/b.slangp", "");
  write("shaders/slang/libretro/presets/c.slangp", "");
  world_.backend = 1;
  init();
  press(SDLK_F12);
  press(SDLK_TAB, SDL_KMOD_SHIFT);
  press(SDLK_TAB, SDL_KMOD_SHIFT);
  ASSERT_EQ(g_menu.tab, 4);
  press(SDLK_RETURN);
  ASSERT_TRUE(g_menu.list);
  // world_.now drives the preview delay. The two moves at 50.0 and 50.1 land on b. Nothing is
  // loaded 0.2 s after the last move. By 0.4 s only b has been loaded, never a, which the cursor
  // passed over.
  world_.now = 50.0;
  press(SDLK_DOWN);
  world_.now = 50.1;
  press(SDLK_DOWN);
  world_.now = 50.3;
  KroOptions_ModalActive();
  EXPECT_TRUE(world_.libra_presets.empty());
  world_.now = 50.5;
  KroOptions_ModalActive();
  EXPECT_EQ(world_.libra_presets, std::vector<std::string>{"shaders/slang/libretro/presets/b.slangp"});
  press(SDLK_BACKSPACE);  // Back leaves the list and previews the row's preset again
  EXPECT_FALSE(g_menu.list);
  EXPECT_TRUE(g_menu.open);
  // The row's preset is Off here, so leaving the list loads the empty path.
  EXPECT_EQ(world_.libra_presets.back(), "");
}

}  // namespace
