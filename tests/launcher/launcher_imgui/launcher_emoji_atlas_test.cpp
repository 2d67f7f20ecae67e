// Emoji sprites in the font atlas, on a real window: a flag drawn from the
// bundled sheet becomes the glyph of its private-use code point and draws at
// the font's size, also when the atlas is rebuilt for a doubled scale.
#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_platform.h"
#include "support/outside_data.h"
#include "support/private_display.h"
#include "support/test_support.h"

namespace {

const uint32_t kCodepoint = 0xF0000;
const char kCodepointUtf8[] = "\xF3\xB0\x80\x80";

TEST(EmojiAtlas, AFlagSpriteIsAGlyphAtTheFontsSize) {
  // Xvfb is what the private display runs on, so without it the test is reported as a missing
  // prerequisite rather than as a failure.
  if (!testsupport::xvfb_installed())
    PREREQUISITE_MISSING("no Xvfb");
  testsupport::PrivateDisplay display(640, 480);
  ASSERT_TRUE(display.ok()) << display.why();
  testsupport::SystemLibraryAllocations system_libraries;
  // The flag sheet is loaded before any atlas is built, because each screens_apply_scale below is
  // expected to leave the sprite rendered from it.
  ASSERT_TRUE(recomp_emoji_flags_load(CORVANE_BIN_DIR "/assets/img/flags.png"));
  LauncherPlatform p;
  ASSERT_TRUE(launcher_platform_open(&p, "emoji atlas", 200, 100));
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  ImGui_ImplSDL3_InitForOpenGL(p.window, p.gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  LauncherTheme theme = launcher_theme_by_name(nullptr);
  // The expected sprite height, the glyph's vertical extent and the drawn band height are all this
  // one theme metric.
  const float size = theme.metrics[kThemeFontSize];
  // g_screens is a global. It is reset so nothing from an earlier test remains, and th must point
  // at the live theme before screens_apply_scale reads it.
  g_screens = LauncherScreensState{};
  g_screens.th = &theme;
  EmojiSprite flag;
  flag.sequence = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // regional indicators F, R
  flag.codepoint = kCodepoint;
  g_screens.emoji_sprites.push_back(flag);

  // Each pass rebuilds the atlas at that scale. The expectations do not change between passes, so
  // the sprite keeps the same size in font units at scale 1 and at scale 2.
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    screens_apply_scale(theme, scale);
    const EmojiSprite &s = g_screens.emoji_sprites[0];
    ASSERT_TRUE(s.rendered);
    EXPECT_EQ(s.height, (int)size);
    EXPECT_EQ(s.width, 24);  // the sheet's cells are 4:3
    EXPECT_GE(s.glyph_id, 0);
    // The baked font is fetched at the pass's scale as its density. Its glyph extents are in font
    // units, which is why the same 24 by size box is expected at both scales.
    ImFontBaked *baked = g_screens.emoji_font->GetFontBaked(size, scale);
    const ImFontGlyph *g = baked->FindGlyphNoFallback((ImWchar)kCodepoint);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->Y1 - g->Y0, size);
    EXPECT_FLOAT_EQ(g->X1 - g->X0, 24.0f);
    // The advance is one unit wider than the 24-unit sprite, so consecutive emoji do not touch.
    EXPECT_FLOAT_EQ(g->AdvanceX, 25.0f);
    // Colored tells ImGui to draw the glyph with its own colours instead of tinting it with the
    // text colour. The band checks below depend on that.
    EXPECT_TRUE(g->Colored);
  }

  // Drawn at scale 1: the French flag's three bands, as tall as the font.
  screens_apply_scale(theme, 1.0f);
  // Two frames are drawn and nothing is presented or cleared after the second one, so the
  // read-back below sees the second frame's output.
  for (int frame = 0; frame < 2; frame++) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 1));
    ImGui::Begin("##emoji", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted(kCodepointUtf8);
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    ImGui::Render();
    // The viewport uses the framebuffer's pixel size, not the window size, so the whole buffer is
    // covered when the display scales the window.
    glViewport(0, 0, p.pixel_width, p.pixel_height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }
  std::vector<unsigned char> px((size_t)p.pixel_width * (size_t)p.pixel_height * 4);
  // Packing alignment 1 keeps read rows tightly packed, which is what the index arithmetic in at()
  // assumes for any width.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, p.pixel_width, p.pixel_height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // glReadPixels returns rows bottom-up, so at() flips y to make (0,0) the top-left corner, as in
  // ImGui. For example, with a height of 100, y = 0 reads buffer row 99.
  auto at = [&](int x, int y) { return &px[((size_t)(p.pixel_height - 1 - y) * (size_t)p.pixel_width + x) * 4]; };
  int top = -1, bottom = -1;
  // Only the top-left 40 by 40 pixels are scanned. A row counts as drawn when any pixel's R+G+B
  // exceeds 60 over the black clear; top and bottom end up as the first and last such rows.
  for (int y = 0; y < 40; y++) {
    bool any = false;
    for (int x = 0; x < 40; x++)
      any = any || at(x, y)[0] + at(x, y)[1] + at(x, y)[2] > 60;
    if (any && top < 0)
      top = y;
    if (any)
      bottom = y;
  }
  ASSERT_GE(top, 0);
  // The lit rows must span exactly the font size, so the sprite is drawn neither stretched nor
  // shrunk.
  EXPECT_EQ(bottom - top + 1, (int)size);
  int mid = (top + bottom) / 2;
  // At mid height, x = 3, 12 and 20 fall in the first, second and third 8-pixel thirds of the
  // 24-pixel-wide sprite: the blue, white and red bands.
  const unsigned char *blue = at(3, mid), *white = at(12, mid), *red = at(20, mid);
  EXPECT_GT(blue[2], 120);
  EXPECT_LT(blue[0], 60);
  EXPECT_GT(white[0] + white[1] + white[2], 600);
  EXPECT_GT(red[0], 180);
  EXPECT_LT(red[2], 100);

  // Teardown runs in the reverse order of setup, and the global is cleared first so no sprite or
  // font pointer outlives the ImGui context.
  g_screens = LauncherScreensState{};
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL3_Shutdown();
  ImGui::DestroyContext();
  launcher_platform_close(&p);
}

// The shipped fonts merge into the main font in their order: Japanese
// kana and kanji, symbols and monochrome emoji all have glyphs, so chat
// lines and names in those scripts do not fall back to "?".
TEST(EmojiAtlas, ShippedFontsCoverJapaneseSymbolsAndEmoji) {
  if (!testsupport::xvfb_installed())
    PREREQUISITE_MISSING("no Xvfb");
  testsupport::PrivateDisplay display(640, 480);
  ASSERT_TRUE(display.ok()) << display.why();
  testsupport::SystemLibraryAllocations system_libraries;
  LauncherPlatform p;
  ASSERT_TRUE(launcher_platform_open(&p, "fonts", 200, 100));
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL3_InitForOpenGL(p.window, p.gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  LauncherTheme theme = launcher_theme_by_name(nullptr);
  g_screens = LauncherScreensState{};
  g_screens.th = &theme;
  // The font folder is set before the atlas build, so screens_apply_scale merges that folder's
  // fonts into the main font.
  screens_use_font_folder(CORVANE_BIN_DIR "/assets/fonts");
  screens_apply_scale(theme, 1.0f);
  ImFont *font = g_screens.emoji_font;
  ASSERT_NE(font, nullptr);
  // The merged font's debug name is expected to contain the main face's name, which shows the main
  // font loaded first.
  EXPECT_NE(std::string(font->GetDebugName()).find("LatoLatin"), std::string::npos) << "the main font loaded";
  struct Case {
    const char *what;
    ImWchar c;
    bool present;
  } cases[] = {
      {"Latin", 'A', true},
      {"hiragana ko", 0x3053, true},
      {"katakana a", 0x30A2, true},
      {"kanji sun", 0x65E5, true},
      {"full-width exclamation", 0xFF01, true},
      {"star from the symbol font", 0x2605, true},
      {"grinning face", 0x1F600, true},
      {"thumbs up", 0x1F44D, true},
      {"game pad", 0x1F3AE, true},
      {"Hangul, not asked for", 0xAC00, false},
  };
  // Hangul is expected to be missing, so the merge is limited to the scripts asked for rather than
  // everything the font files contain.
  for (const Case &c : cases) EXPECT_EQ(font->IsGlyphInFont(c.c), c.present) << c.what;

  // The folder is set back to null so later tests build their atlas without these fonts.
  screens_use_font_folder(nullptr);
  g_screens = LauncherScreensState{};
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL3_Shutdown();
  ImGui::DestroyContext();
  launcher_platform_close(&p);
}

}  // namespace
