// Emoji sequences in UTF-8 texts and flags drawn from a generated sheet.
#include "launcher/launcher_emoji.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/outside_data.h"
#include "support/test_support.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

using testsupport::TempDir;

namespace {

TEST(LauncherEmoji, ScanFindsWholeSequences) {
  struct Case {
    const char *name;
    std::string text;
    int start;
    bool found;
    int offset, length;
  } cases[] = {
      {"plain text", "hello", 0, false, 0, 0},
      {"grinning face", "hi \xF0\x9F\x98\x80!", 0, true, 3, 4},
      {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 0, true, 0, 8},
      {"keycap with selector", "x1\xEF\xB8\x8F\xE2\x83\xA3", 0, true, 1, 7},
      {"keycap without the cap", "1\xEF\xB8\x8F", 0, false, 0, 0},
      {"flag pair", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 0, true, 0, 8},
      {"lone regional indicator", "\xF0\x9F\x87\xAF" "a", 0, true, 0, 4},
      {"text-style heart alone", "\xE2\x9D\xA4", 0, false, 0, 0},
      {"text-style heart with selector", "\xE2\x9D\xA4\xEF\xB8\x8F", 0, true, 0, 6},
      {"joined family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 0, true, 0, 18},
      {"joiner before plain text", "\xF0\x9F\x91\xA8\xE2\x80\x8Dx", 0, true, 0, 4},
      {"tag sequence with cancel", "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xBF", 0, true, 0, 16},
      {"tags without cancel", "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2", 0, true, 0, 4},
      {"start after the first", "\xF0\x9F\x98\x80 \xF0\x9F\x98\x81", 1, true, 5, 4},
      {"cut sequence and stray bytes", "\x80\xF0\x9F\x98", 0, false, 0, 0},
  };
  for (const Case &c : cases) {
    int off = -1, len = -1;
    EXPECT_EQ(recomp_emoji_scan(c.text.data(), (int)c.text.size(), c.start, &off, &len), c.found ? 1 : 0) << c.name;
    if (c.found) {
      EXPECT_EQ(off, c.offset) << c.name;
      EXPECT_EQ(len, c.length) << c.name;
    }
  }
  int off, len;
  EXPECT_EQ(recomp_emoji_scan(nullptr, 3, 0, &off, &len), 0);
  EXPECT_EQ(recomp_emoji_scan("abc", 3, 0, nullptr, &len), 0);
}

// The colour back end draws from the system's emoji font when it is there
// and reports "none" (drawing nothing but sheet flags) when it is not.
TEST(LauncherEmoji, ColourFontBackEndOrNone) {
  TempDir dir;
  recomp_emoji_reprobe_for_tests((dir / "no-such-font.ttf").c_str());
  EXPECT_STREQ(recomp_emoji_backend_name(), "none");
  EXPECT_EQ(recomp_emoji_backend_available(), 0);
  EXPECT_STREQ(recomp_emoji_freetype_name(), "none");
  RecompEmojiBitmap bmp{7, 7, nullptr};
  EXPECT_EQ(recomp_emoji_render("\xF0\x9F\x98\x80", 4, 24, &bmp), 0);
  EXPECT_EQ(bmp.width, 0) << "a failed render leaves the record zeroed";
  // A font without colour glyphs does not count either.
  ASSERT_TRUE(testsupport::write_file(dir / "plain.ttf", std::string(64, 'x')));
  recomp_emoji_reprobe_for_tests((dir / "plain.ttf").c_str());
  EXPECT_STREQ(recomp_emoji_backend_name(), "none");

  recomp_emoji_reprobe_for_tests(nullptr);
  if (!recomp_emoji_backend_available()) {
    OUTSIDE_DATA_MISSING("no colour emoji font at /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf "
                         "(scripts/setup installs fonts-noto-color-emoji)");
  }
  EXPECT_STREQ(recomp_emoji_backend_name(), "freetype");
  struct Case {
    const char *name, *utf8;
    int size;
  } cases[] = {
      {"grinning face at 24", "\xF0\x9F\x98\x80", 24},
      {"red heart with selector at 17", "\xE2\x9D\xA4\xEF\xB8\x8F", 17},
      {"joined family shows its first person", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecompEmojiBitmap out{};
    ASSERT_EQ(recomp_emoji_render(c.utf8, (int)strlen(c.utf8), c.size, &out), 1);
    EXPECT_EQ(out.height, c.size);
    EXPECT_GE(out.width, c.size * 3 / 4);
    EXPECT_LE(out.width, c.size * 3 / 2);
    // A colour picture: opaque pixels whose channels differ (a grey-only
    // glyph would have R = G = B everywhere), and a transparent corner.
    int opaque = 0, coloured = 0;
    for (int i = 0; i < out.width * out.height; i++) {
      const unsigned char *p = out.pixels + i * 4;
      if (p[3] > 200) {
        opaque++;
        coloured += abs(p[0] - p[2]) > 60 || abs(p[1] - p[2]) > 60;
      }
    }
    EXPECT_GT(opaque, out.width * out.height / 3);
    EXPECT_GT(coloured, opaque / 3);
    EXPECT_LT(out.pixels[3], 40) << "top-left corner";
    recomp_emoji_free(&out);
  }
  // What would need shaping draws nothing rather than a part of itself: a
  // flag missing from the sheet and a keycap; so does a code point the font
  // has no glyph for.
  for (const char *refused : {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", "1\xEF\xB8\x8F\xE2\x83\xA3", "A"}) {
    RecompEmojiBitmap none{};
    EXPECT_EQ(recomp_emoji_render_freetype(refused, (int)strlen(refused), 20, &none), 0) << refused;
    EXPECT_EQ(none.pixels, nullptr);
  }
}

TEST(LauncherEmoji, FlagSheetCellsAndScaledFlags) {
  TempDir dir;
  // 520 x 390: cells of 20 x 15. Cell J,P holds a flag: red left half,
  // blue right half; cell A,A a half-transparent white square.
  std::vector<unsigned char> px(520 * 390 * 4, 0);
  auto put = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    unsigned char *p = &px[((size_t)y * 520 + (size_t)x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  };
  int jr = 'J' - 'A', pc = 'P' - 'A';
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 20; x++)
      put(pc * 20 + x, jr * 15 + y, x < 10 ? 255 : 0, 0, x < 10 ? 0 : 255, 255);
  put(0, 0, 255, 255, 255, 128);
  std::string sheet = dir.file("flags.png");
  ASSERT_TRUE(stbi_write_png(sheet.c_str(), 520, 390, 4, px.data(), 520 * 4));
  std::string odd = dir.file("odd.png");
  std::vector<unsigned char> small(500 * 500 * 4, 255);
  ASSERT_TRUE(stbi_write_png(odd.c_str(), 500, 500, 4, small.data(), 500 * 4));

  EXPECT_EQ(recomp_emoji_flags_load(odd.c_str()), 0);
  EXPECT_EQ(recomp_emoji_flags_available(), 0);
  std::string not_png = dir.file("flags.tga");
  ASSERT_TRUE(testsupport::write_file(not_png, std::string(64, 'x')));
  EXPECT_EQ(recomp_emoji_flags_load(not_png.c_str()), 0);
  ASSERT_EQ(recomp_emoji_flags_load(sheet.c_str()), 1);
  EXPECT_EQ(recomp_emoji_flags_load(odd.c_str()), 0);  // the loaded sheet stays
  EXPECT_EQ(recomp_emoji_flags_available(), 1);
  EXPECT_EQ(recomp_emoji_flags_has('j', 'P'), 1);
  EXPECT_EQ(recomp_emoji_flags_has('A', 'A'), 1);
  EXPECT_EQ(recomp_emoji_flags_has('P', 'J'), 0);
  EXPECT_EQ(recomp_emoji_flags_has('1', 'A'), 0);

  char a = 0, b = 0;
  const char jp[] = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";
  ASSERT_EQ(recomp_emoji_flags_code(jp, 8, &a, &b), 1);
  EXPECT_EQ(a, 'J');
  EXPECT_EQ(b, 'P');
  EXPECT_EQ(recomp_emoji_flags_code(jp, 4, &a, &b), 0);

  RecompEmojiBitmap bmp{};
  ASSERT_EQ(recomp_emoji_render(jp, 8, 30, &bmp), 1);
  EXPECT_EQ(bmp.width, 40);
  EXPECT_EQ(bmp.height, 30);
  const unsigned char *left = bmp.pixels, *right = bmp.pixels + 39 * 4;
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[2], 0);
  EXPECT_EQ(left[3], 255);
  EXPECT_EQ(right[0], 0);
  EXPECT_EQ(right[2], 255);
  recomp_emoji_free(&bmp);
  EXPECT_EQ(bmp.pixels, nullptr);
  recomp_emoji_free(nullptr);

  // Shrinking averages by alpha: one half-white pixel in a 20 x 15 block.
  ASSERT_EQ(recomp_emoji_flags_render('a', 'a', 1, &bmp), 1);
  ASSERT_EQ(bmp.width, 1);
  EXPECT_EQ(bmp.pixels[0], 255);
  EXPECT_EQ(bmp.pixels[3], (int)(128.0 / 255.0 / 300.0 * 255.0 + 0.5));
  recomp_emoji_free(&bmp);

  // Not a sheet flag and no font back end: nothing is drawn.
  recomp_emoji_reprobe_for_tests((dir / "no-font.ttf").c_str());
  EXPECT_EQ(recomp_emoji_render("\xF0\x9F\x98\x80", 4, 30, &bmp), 0);
  EXPECT_EQ(recomp_emoji_render("\xF0\x9F\x87\xB5\xF0\x9F\x87\xAF", 8, 30, &bmp), 0);
  recomp_emoji_reprobe_for_tests(nullptr);
  // A flag missing from the sheet is not drawn by the font back end either
  // (it would show only its first letter).
  EXPECT_EQ(recomp_emoji_render("\xF0\x9F\x87\xB5\xF0\x9F\x87\xAF", 8, 30, &bmp), 0);
  EXPECT_EQ(recomp_emoji_flags_render('J', 'P', 0, &bmp), 0);
  EXPECT_EQ(recomp_emoji_flags_render('J', '!', 30, &bmp), 0);
}

}  // namespace
