// The settings menu drawn into plain 32-bit pictures: exact pixels of the
// dimming, the panel blend, the heading's glyphs, the scrolled list and the
// toast; each picture is also written as a PNG and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_theme.h"
#include "launcher/recomp_runtime_ui.h"
#include "launcher/recomp_runtime_ui_internal.h"
#include "launcher/runtime_ui_test_host.h"
#include "support/test_support.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

using testsupport::RunInputs;
using testsupport::Menu;
using testsupport::RuntimeUiHost;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream &operator<<(std::ostream &os, const Rgb &c) { return os << c.r << "," << c.g << "," << c.b; }

Rgb ThemeRgb(const char *theme, int index) {
  LauncherColor c = launcher_theme_by_name(theme).colors[index];
  return {(int)(c.r * 255.0f), (int)(c.g * 255.0f), (int)(c.b * 255.0f)};
}

// The panel blended at 238/255 over a pixel dimmed to 125.
Rgb PanelOverDim(const char *theme) {
  // The two weights add up to 255. Integer division truncates, so a panel channel of 40 gives (238
  // * 40 + 17 * 125) / 255 = 11645 / 255 = 45.
  Rgb p = ThemeRgb(theme, kThemePanel);
  return {(238 * p.r + 17 * 125) / 255, (238 * p.g + 17 * 125) / 255, (238 * p.b + 17 * 125) / 255};
}

// A packed ARGB8888 buffer with no row padding. It is filled with opaque white by default, so
// pixels left undrawn stay apart from dimmed ones (125).
struct Picture {
  int width, height;
  std::vector<uint32_t> px;
  Picture(int w, int h, uint32_t fill = 0xFFFFFFFFu) : width(w), height(h), px((size_t)w * h, fill) {}
  // The stride of width * 4 bytes means rows follow each other with no gap.
  void Draw(RecompRuntimeUi *m) { recomp_runtime_ui_render_argb8888(m, px.data(), width, height, width * 4); }
  // Unpacks 0xAARRGGBB and also fails the test when alpha isn't 0xFF, so every sampled pixel is
  // checked for opacity. There is no bounds check, so the caller must keep x and y inside the
  // picture.
  Rgb At(int x, int y) const {
    uint32_t v = px[(size_t)y * width + x];
    EXPECT_EQ(v >> 24, 0xFFu) << "alpha at " << x << "," << y;
    return {(int)(v >> 16 & 0xFF), (int)(v >> 8 & 0xFF), (int)(v & 0xFF)};
  }
  // Writes the picture as a PNG and checks the file holds the same pixels.
  void SaveAndCompare(const std::string &path) const {
    // stb_image_write takes bytes in R, G, B, A order, so each ARGB word is split and reordered
    // before writing.
    std::vector<uint8_t> rgba((size_t)width * height * 4);
    for (size_t i = 0; i < px.size(); i++) {
      rgba[4 * i] = (uint8_t)(px[i] >> 16);
      rgba[4 * i + 1] = (uint8_t)(px[i] >> 8);
      rgba[4 * i + 2] = (uint8_t)px[i];
      rgba[4 * i + 3] = (uint8_t)(px[i] >> 24);
    }
    // An ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4));
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes the loaded bytes line up one to one with rgba. PNG is lossless,
    // so any difference comes from the byte reordering.
    stbi_uc *back = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(memcmp(back, rgba.data(), rgba.size()), 0) << path;
    stbi_image_free(back);
  }
};

// Glyph rows of the menu font, as they look on screen.
struct GlyphArt {
  char ch;
  const char *rows[7];
};
// Holds only the characters the tests spell; ExpectText stops on any other.
const GlyphArt kArt[] = {
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
};

// Checks every k x k block of each glyph cell (and the gap column) against
// the art: set blocks in `ink`, clear ones in `paper`.
void ExpectText(const Picture &pic, int x, int y, int k, const char *text, Rgb ink, Rgb paper) {
  // Glyph i starts at x + 6 * k * i: five art columns plus one gap column, each drawn k pixels
  // wide. With k = 2 the third glyph starts 24 pixels right of x.
  for (int i = 0; text[i]; i++) {
    const GlyphArt *art = nullptr;
    for (const GlyphArt &a : kArt)
      if (a.ch == text[i])
        art = &a;
    // Stops the whole check on a character with no art.
    ASSERT_NE(art, nullptr) << text[i];
    for (int r = 0; r < 7; r++)
      for (int col = 0; col < 6; col++) {
        // Column 5 is the gap between glyphs and is always expected as paper.
        bool set = col < 5 && art->rows[r][col] == '#';
        for (int dy = 0; dy < k; dy++)
          for (int dx = 0; dx < k; dx++) {
            int px = x + 6 * k * i + col * k + dx, py = y + r * k + dy;
            // ASSERT stops at the first wrong pixel instead of reporting every pixel of a broken
            // glyph.
            ASSERT_EQ(pic.At(px, py), set ? ink : paper)
                << "'" << text[i] << "' row " << r << " column " << col << " at " << px << "," << py;
          }
      }
  }
}

// The Display dimming and opacity items plus System's Resume and Quit.
const uint64_t kDisplaySystemMask =
    kRecompRuntimeUiStdMenuBackdrop | kRecompRuntimeUiStdResume | kRecompRuntimeUiStdQuit;

// Builds a standard menu wired to the recording host, with the given theme name, and wraps the
// returned pointer in Menu.
Menu Standard(RuntimeUiHost *host, const char *theme) {
  RecompRuntimeUiStandardDesc sd{};
  host->Wire(&sd.base);
  sd.base.theme_name = theme;
  sd.item_mask = kDisplaySystemMask;
  return Menu(recomp_runtime_ui_create_standard(&sd));
}

TEST(RuntimeUiSoftware, StandardMenuExactPixels) {
  testsupport::TempDir dir;
  struct Case {
    int width, height, s;
    const char *theme;
  } cases[] = {{256, 224, 1, "snes"}, {640, 480, 2, "n64"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    RuntimeUiHost host;
    host.values = {{"display.menu_dim", 40}, {"display.menu_opacity", 100}};
    Menu m = Standard(&host, c.theme);
    ASSERT_NE(m, nullptr);
    // Opens the menu so the draw shows the section list, not just a toast.
    RunInputs(m.get(), "menu");
    Picture pic(c.width, c.height);
    pic.Draw(m.get());
    // At 256 wide with s = 1: pw = 244, px = (256 - 244) / 2 = 6, L = 14. At 640 with s = 2: pw =
    // 488, px = 76, L = 92.
    const int s = c.s, pw = 244 * s, px = (c.width - pw) / 2, L = px + 8 * s;
    const Rgb panel = PanelOverDim(c.theme), link = ThemeRgb(c.theme, kThemeLink);
    // The corners and the column just left of the panel lie outside it: the white fill dimmed to
    // 125 on each channel.
    EXPECT_EQ(pic.At(1, 1), (Rgb{125, 125, 125}));
    EXPECT_EQ(pic.At(c.width - 1, c.height - 1), (Rgb{125, 125, 125}));
    EXPECT_EQ(pic.At(px - 1, c.height / 2), (Rgb{125, 125, 125}));
    EXPECT_EQ(pic.At(px + 2 * s, c.height / 2), panel);
    EXPECT_EQ(pic.At(px, c.height / 2), link);  // outline, s thick
    // The outline's inner corner is the last link pixel; one pixel further in diagonally is panel.
    EXPECT_EQ(pic.At(px + s - 1, 6 * s + s - 1), link);
    EXPECT_EQ(pic.At(px + s, 6 * s + s), panel);
    // At s = 1 the eight heading glyphs cover x 14..61 and rows 14..20, link ink on blended panel
    // paper.
    ExpectText(pic, L, 14 * s, s, "SETTINGS", link, panel);
    EXPECT_EQ(pic.At(L, 30 * s), ThemeRgb(c.theme, kThemeBorder));
    // The cursor bar on the first section row.
    EXPECT_EQ(pic.At(px + 4 * s, 38 * s - 3 * s), ThemeRgb(c.theme, kThemeFrameHover));
    // The cursor bar starts 3s above the row top and ends before 12s below it.
    EXPECT_EQ(pic.At(px + 4 * s, 38 * s + 12 * s), panel);
    pic.SaveAndCompare(dir.file("sections-" + std::to_string(c.width) + ".png"));

    // The "Display" item list with its two ranges.
    RunInputs(m.get(), "confirm");
    // Clearing first keeps only the reads made by this draw, which must come in display order.
    host.reads.clear();
    Picture items(c.width, c.height);
    items.Draw(m.get());
    EXPECT_EQ(host.reads, (std::vector<std::string>{"display.menu_dim", "display.menu_opacity"}));
    items.SaveAndCompare(dir.file("items-" + std::to_string(c.width) + ".png"));
  }
}

TEST(RuntimeUiSoftware, LongListScrollsToTheCursor) {
  std::vector<std::string> ids, labels;
  for (int i = 1; i <= 30; i++) {
    ids.push_back("item" + std::to_string(i));
    labels.push_back("Item " + std::to_string(i));
  }
  std::vector<RecompRuntimeUiItem> items(30);
  RuntimeUiHost host;
  for (int i = 0; i < 30; i++) {
    // The items point into ids and labels, so those vectors must stay alive and unchanged while
    // the menu exists.
    items[i] = {ids[i].c_str(), "List", labels[i].c_str(), nullptr, kRecompRuntimeUiRange, 0, 99, 1, nullptr, 0,
                nullptr};
    // Each item's value equals its index, so the reads show which rows were drawn.
    host.values[ids[i]] = i;
  }
  RecompRuntimeUiDesc d{};
  d.items = items.data();
  d.item_count = items.size();
  host.Wire(&d);
  Menu m(recomp_runtime_ui_create(&d));
  // Opens, enters the only section "List", then moves down 11 times.
  std::string script = "menu confirm";
  for (int i = 0; i < 11; i++)
    script += " down";
  RunInputs(m.get(), script);
  ASSERT_EQ(m->item, 11u);  // the twelfth item
  host.reads.clear();
  Picture pic(256, 224);  // 10 rows: (190 - 38) / 15
  pic.Draw(m.get());
  // With the cursor on index 11 and 10 visible rows, the window shows items 2..11 (item3..item12).
  // The cursor lands on the last visible row, window row 9.
  std::vector<std::string> want(ids.begin() + 2, ids.begin() + 12);
  EXPECT_EQ(host.reads, want);
  // At 256x224 the panel's left edge is x = 6 and the first row's top is y = 38.
  const int px = 6, T = 38;
  const Rgb bar = ThemeRgb(nullptr, kThemeFrameHover), panel = PanelOverDim(nullptr);
  // Window row 9 begins at 38 + 135 = 173. The bar covers 170 through 184, and 169 is still panel.
  EXPECT_EQ(pic.At(px + 4, T + 15 * 9 - 3), bar);
  EXPECT_EQ(pic.At(px + 4, T + 15 * 9 + 11), bar);
  EXPECT_EQ(pic.At(px + 4, T + 15 * 9 - 4), panel);
  // The first visible row isn't the cursor's, so it has no bar.
  EXPECT_EQ(pic.At(px + 4, T - 3), panel);
  testsupport::TempDir dir;
  pic.SaveAndCompare(dir.file("scrolled.png"));
}

TEST(RuntimeUiSoftware, ToastLines) {
  testsupport::TempDir dir;
  struct Case {
    const char *title, *body;
    int lines, widest;
  } cases[] = {
      {"", "First line\nSecond line\n", 2, 11},
      {"", "a\nb\nc", 3, 1},
      {"Saved", "Slot 2", 2, 6},
      {"", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 8, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    RuntimeUiHost host;
    Menu m = Standard(&host, nullptr);
    recomp_runtime_ui_set_toast(m.get(), c.title, c.body);
    Picture pic(256, 224);
    pic.Draw(m.get());  // closed: only the toast, no dimming
    // For the first case: bw = 11 * 6 + 8 = 74, bh = 6 + 18 = 24, bx = (256 - 74) / 2 = 91, with
    // the box's top at y = 4.
    const int bw = c.widest * 6 + 8, bh = 6 + 9 * c.lines, bx = (256 - bw) / 2;
    const Rgb link = ThemeRgb(nullptr, kThemeLink), text = ThemeRgb(nullptr, kThemeText);
    EXPECT_EQ(pic.At(bx, 4), link);
    EXPECT_EQ(pic.At(bx + bw - 1, 4 + bh - 1), link);
    // Pixels just below and to the left of the box are still the white fill, which shows nothing
    // dims the picture while the menu is closed.
    EXPECT_EQ(pic.At(bx + bw / 2, 4 + bh), (Rgb{255, 255, 255}));
    EXPECT_EQ(pic.At(bx - 1, 4), (Rgb{255, 255, 255}));
    // Each line has text-coloured pixels (the title's are link-coloured).
    for (int i = 0; i < c.lines; i++) {
      bool titled = c.title[0] && i == 0;
      int found = 0;
      // Line i's glyph rows run from 8 + 9i to 14 + 9i, inside the box's 4-pixel side margins.
      for (int y = 8 + 9 * i; y < 15 + 9 * i; y++)
        for (int x = bx + 4; x < bx + bw - 4; x++)
          found += pic.At(x, y) == (titled ? link : text);
      EXPECT_GT(found, 0) << "line " << i;
    }
    if (c.lines == 2 && !c.title[0])
      pic.SaveAndCompare(dir.file("toast.png"));
  }
  // Over the open menu the toast comes last, at the picture's scale.
  RuntimeUiHost host;
  Menu m = Standard(&host, nullptr);
  RunInputs(m.get(), "menu");
  recomp_runtime_ui_set_toast(m.get(), "Saved", "State 1\n");
  Picture pic(640, 480);
  pic.Draw(m.get());
  // At 640x480 everything is doubled: "State 1" is 7 glyphs of 12 pixels plus 16 of margin, so bw
  // = 100 and bx = 270. Two lines give a height of 2 * (6 + 18) = 48, from y = 8.
  const int bw = 7 * 12 + 16, bx = (640 - bw) / 2;
  EXPECT_EQ(pic.At(bx, 8), ThemeRgb(nullptr, kThemeLink));
  EXPECT_EQ(pic.At(bx + bw - 1, 8 + 12 + 36 - 1), ThemeRgb(nullptr, kThemeLink));
  pic.SaveAndCompare(dir.file("toast-over-menu.png"));
}

// Pictures that must come out identical to a reference drawing.
TEST(RuntimeUiSoftware, TextRules) {
  // Draws a standard menu holding only Resume, open, with the given heading and subtitle, and
  // returns the pixels for whole-picture comparison.
  auto draw = [](const char *title, const char *subtitle) {
    RuntimeUiHost host;
    RecompRuntimeUiStandardDesc sd{};
    host.Wire(&sd.base);
    sd.base.title = title;
    sd.base.subtitle = subtitle;
    sd.item_mask = kRecompRuntimeUiStdResume;
    Menu m(recomp_runtime_ui_create_standard(&sd));
    RunInputs(m.get(), "menu");
    Picture pic(256, 224);
    pic.Draw(m.get());
    return pic.px;
  };
  struct Case {
    const char *name, *a, *b;
  } cases[] = {
      {"lowercase as uppercase", "Settings", "SETTINGS"},
      {"bytes above 127 take no room", "SET\xc3\xa9TINGS", "SETTINGS"},
      // These share one fallback shape, unlike "?" itself.
      {"no glyph of its own", "A$B&*;@\\^", "A\"B\"\"\"\"\"\""},
      {"above the table", "a{b|c}d~\x7f", "A\"B\"C\"D\"\""},
  };
  // Each pair of headings must produce identical pixels.
  for (const Case &c : cases)
    EXPECT_TRUE(draw(c.a, nullptr) == draw(c.b, nullptr)) << c.name;
  EXPECT_FALSE(draw("Settings", nullptr) == draw("Settings!", nullptr));
  // "?" has a shape of its own, different from the shared fallback drawn for '"'.
  EXPECT_FALSE(draw("A?B", nullptr) == draw("A\"B", nullptr));

  // A long title stops before the glyph that would cross the right limit.
  std::vector<uint32_t> longer = draw(std::string(60, 'W').c_str(), nullptr);
  const int R = 6 + 244 - 8;  // 38 glyphs of 6 fit: the last ends at 14 + 6 * 38 - 1 = 241 < R
  Picture pic(256, 224);
  pic.px = longer;
  const Rgb link = ThemeRgb(nullptr, kThemeLink);
  int rightmost = 0;
  // These are the heading's rows at scale 1. The x < 249 filter leaves out the panel's right
  // outline column at px + pw - 1 = 249, which is also link-coloured.
  for (int y = 14; y < 21; y++)
    for (int x = 0; x < 256; x++)
      if (pic.At(x, y) == link && x > rightmost && x < 6 + 244 - 1)
        rightmost = x;
  EXPECT_LE(rightmost, R);
  EXPECT_EQ(rightmost, 14 + 6 * 37 + 4);

  // A short subtitle shares the heading line; a long one wraps and moves the
  // rule down by 10.
  const Rgb border = ThemeRgb(nullptr, kThemeBorder);
  // With the short subtitle the rule stays at y = 30. With the long one it moves to y = 40.
  pic.px = draw("Settings", "Slot 1");
  EXPECT_EQ(pic.At(14, 30), border);
  EXPECT_NE(pic.At(14, 40), border);
  pic.px = draw("Settings", "A subtitle far too long to share");
  EXPECT_NE(pic.At(14, 30), border);
  EXPECT_EQ(pic.At(14, 40), border);
}

TEST(RuntimeUiSoftware, ValuesBackdropAndBadArguments) {
  // A choice value without a matching entry shows "?", as an unreadable one.
  const char *const labels[] = {"Low", "High"};
  const int32_t values[] = {1, 5};
  // The range is 0..1 with two entries valued 1 and 5. The host value 3 matches neither entry, and
  // the unreadable host has no value at all.
  const RecompRuntimeUiItem items[] = {
      {"q", "S", "Quality", nullptr, kRecompRuntimeUiChoice, 0, 1, 1, labels, 2, values},
  };
  auto draw = [&](RuntimeUiHost &host) {
    RecompRuntimeUiDesc d{};
    d.items = items;
    d.item_count = 1;
    host.Wire(&d);
    Menu m(recomp_runtime_ui_create(&d));
    RunInputs(m.get(), "menu confirm");
    Picture pic(256, 224);
    pic.Draw(m.get());
    return pic;
  };
  RuntimeUiHost unmatched, unreadable, matched;
  unmatched.values["q"] = 3;
  matched.values["q"] = 5;
  Picture a = draw(unmatched), b = draw(unreadable), c = draw(matched);
  EXPECT_TRUE(a.px == b.px);
  EXPECT_FALSE(a.px == c.px);
  // The "?" sits right-aligned on the cursor's row, in the link colour.
  ExpectText(a, 6 + 244 - 8 - 6, 38, 1, "?", ThemeRgb(nullptr, kThemeLink), ThemeRgb(nullptr, kThemeFrameHover));

  struct Backdrop {
    float dim, opacity;
    Rgb outside, panel;
  } backdrops[] = {
      {150.0f / 255.0f, 1.0f, {125, 125, 125}, PanelOverDim(nullptr)},
      {0.0f, 1.0f, {255, 255, 255}, {0, 0, 0}},
      {1.0f, 1.0f, {35, 35, 35}, {0, 0, 0}},  // a = 220 at full dim
      {150.0f / 255.0f, 0.0f, {125, 125, 125}, {125, 125, 125}},
  };
  const Rgb p = ThemeRgb(nullptr, kThemePanel);
  // This is the panel over undimmed white: a channel of 40 gives (9520 + 4335) / 255 = 54.
  backdrops[1].panel = {(238 * p.r + 17 * 255) / 255, (238 * p.g + 17 * 255) / 255, (238 * p.b + 17 * 255) / 255};
  backdrops[2].panel = {(238 * p.r + 17 * 35) / 255, (238 * p.g + 17 * 35) / 255, (238 * p.b + 17 * 35) / 255};
  for (const Backdrop &bd : backdrops) {
    SCOPED_TRACE(bd.dim);
    RuntimeUiHost host;
    Menu m = Standard(&host, nullptr);
    RunInputs(m.get(), "menu");
    recomp_runtime_ui_set_backdrop(m.get(), bd.dim, bd.opacity);
    Picture pic(256, 224);
    pic.Draw(m.get());
    EXPECT_EQ(pic.At(1, 100), bd.outside);
    EXPECT_EQ(pic.At(8, 100), bd.panel);
  }

  // Bad arguments and a closed menu without a toast draw nothing; a stride
  // wider than the rows leaves the padding alone.
  RuntimeUiHost host;
  Menu m = Standard(&host, nullptr);
  // The 0x12345678 fill differs from anything the renderer draws, so any write is detectable.
  Picture pic(256, 224, 0x12345678u);
  const std::vector<uint32_t> before = pic.px;
  // The menu is still closed and has no toast, so this draw must leave the buffer alone.
  pic.Draw(m.get());
  RunInputs(m.get(), "menu");
  // The cases are a null buffer, zero width, zero height, a stride of 1020 bytes (under 256 * 4),
  // and a null menu. None of them may write.
  recomp_runtime_ui_render_argb8888(m.get(), nullptr, 256, 224, 1024);
  recomp_runtime_ui_render_argb8888(m.get(), pic.px.data(), 0, 224, 1024);
  recomp_runtime_ui_render_argb8888(m.get(), pic.px.data(), 256, 0, 1024);
  recomp_runtime_ui_render_argb8888(m.get(), pic.px.data(), 256, 224, 1020);
  recomp_runtime_ui_render_argb8888(nullptr, pic.px.data(), 256, 224, 1024);
  EXPECT_TRUE(pic.px == before);
  Picture wide(260, 100, 0x12345678u);
  // A stride of 260 pixels for a 256-pixel width leaves columns 256..259 as row padding.
  recomp_runtime_ui_render_argb8888(m.get(), wide.px.data(), 256, 100, 260 * 4);
  for (int y = 0; y < 100; y++)
    for (int x = 256; x < 260; x++)
      ASSERT_EQ(wide.px[(size_t)y * 260 + x], 0x12345678u);
  // The fill's channels are dimmed in place: 0x34 * 125 / 255 = 6500 / 255 = 25. At also expects
  // the result to be opaque, even though the fill's alpha was 0x12.
  EXPECT_EQ(wide.At(1, 50), (Rgb{0x34 * 125 / 255, 0x56 * 125 / 255, 0x78 * 125 / 255}));
  // A tiny picture: everything clips.
  Picture tiny(3, 2);
  tiny.Draw(m.get());
}

}  // namespace
