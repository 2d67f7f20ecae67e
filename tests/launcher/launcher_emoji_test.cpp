// Emoji sequences in UTF-8 texts and flags drawn from a generated sheet.
#include "launcher/launcher_emoji.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// A fontconfig set-up of a test's own: the folders it names and nothing
// else, its cache in the test's folder, and any further lines.
std::string FontConfig(const TempDir &dir, const std::string &name, const std::vector<std::string> &font_dirs,
                       const std::string &more = "") {
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
  for (const std::string &d : font_dirs) xml += "  <dir>" + d + "</dir>\n";
  xml += "  <cachedir>" + dir.file(name + "-cache") + "</cachedir>\n" + more + "</fontconfig>\n";
  const std::string path = dir.file(name + ".conf");
  EXPECT_TRUE(testsupport::write_file(path, xml));
  return path;
}

const char kMonochromeEmojiDir[] = "/usr/share/fonts/truetype/ancient-scripts";  // fonts-symbola
const char kColourEmojiFont[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";  // fonts-noto-color-emoji

// Without a colour emoji font the back end reports "none" and draws
// nothing: no such file, a file that is no colour font, a system whose
// fontconfig knows no fonts, or only a monochrome emoji font.
TEST(LauncherEmoji, NoColourFontGivesNone) {
  TempDir dir;
  ASSERT_TRUE(testsupport::write_file(dir / "plain.ttf", std::string(64, 'x')));
  if (!testsupport::file_exists(std::string(kMonochromeEmojiDir) + "/Symbola_hint.ttf"))
    PREREQUISITE_MISSING("no Symbola in " << kMonochromeEmojiDir << " (scripts/setup installs fonts-symbola)");
  struct Case {
    const char *name;
    std::string font_file;    // empty: look the font up through fontconfig
    std::string fontconfig;  // FONTCONFIG_FILE during the look-up
  } cases[] = {
      {"missing file", dir / "no-such-font.ttf", ""},
      {"not a colour font", dir / "plain.ttf", ""},
      {"fontconfig knows no fonts", "", FontConfig(dir, "empty", {})},
      {"only a monochrome emoji font", "", FontConfig(dir, "mono", {kMonochromeEmojiDir})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScopedEnv env("FONTCONFIG_FILE", c.fontconfig.empty() ? nullptr : c.fontconfig.c_str());
    recomp_emoji_reprobe_for_tests(c.font_file.empty() ? nullptr : c.font_file.c_str());
    EXPECT_STREQ(recomp_emoji_backend_name(), "none");
    EXPECT_EQ(recomp_emoji_backend_available(), 0);
    EXPECT_STREQ(recomp_emoji_freetype_name(), "none");
    RecompEmojiBitmap bmp{7, 7, nullptr};
    EXPECT_EQ(recomp_emoji_render("\xF0\x9F\x98\x80", 4, 24, &bmp), 0);
    EXPECT_EQ(bmp.width, 0) << "a failed render leaves the record zeroed";
    EXPECT_EQ(bmp.pixels, nullptr);
  }
  recomp_emoji_reprobe_for_tests(nullptr);
}

// One rendered sequence, kept as plain pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char *at(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
};

bool Render(const char *utf8, int size, Picture *out) {
  RecompEmojiBitmap bmp{};
  if (!recomp_emoji_render(utf8, (int)strlen(utf8), size, &bmp)) return false;
  out->width = bmp.width;
  out->height = bmp.height;
  out->rgba.assign(bmp.pixels, bmp.pixels + (size_t)bmp.width * bmp.height * 4);
  recomp_emoji_free(&bmp);
  return true;
}

// The share of pixels (0..1) of two same-sized pictures that differ clearly
// in colour or cover.
double Differing(const Picture &a, const Picture &b) {
  if (a.width != b.width || a.height != b.height) return 1.0;
  int n = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    int d = 0;
    for (int k = 0; k < 4; k++) d = std::max(d, abs(a.rgba[i + k] - b.rgba[i + k]));
    n += d > 48;
  }
  return (double)n / (a.width * a.height);
}

// Mean colour of the opaque pixels in a box.
void Mean(const Picture &p, int x0, int y0, int x1, int y1, double rgb[3]) {
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (p.at(x, y)[3] > 200) {
        for (int k = 0; k < 3; k++) sum[k] += p.at(x, y)[k];
        n++;
      }
  for (int k = 0; k < 3; k++) rgb[k] = n ? sum[k] / n : -1;
}

const char kGrinning[] = "\xF0\x9F\x98\x80";
const char kMan[] = "\xF0\x9F\x91\xA8";
const char kFamily[] = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // man, woman, girl
const char kRedHeart[] = "\xE2\x9D\xA4\xEF\xB8\x8F";
const char kHeartOnFire[] = "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5";
const char kThumbsUp[] = "\xF0\x9F\x91\x8D";
const char kThumbsUpMedium[] = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
const char kThumbsUpDark[] = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF";
const char kUkraine[] = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xA6";
const char kKeycapOne[] = "1\xEF\xB8\x8F\xE2\x83\xA3";
const char kKeycapHash[] = "#\xE2\x83\xA3";

class ColourEmoji : public ::testing::Test {
 protected:
  void SetUp() override {
    recomp_emoji_reprobe_for_tests(nullptr);
    if (!recomp_emoji_backend_available())
      PREREQUISITE_MISSING("fontconfig finds no colour emoji font (scripts/setup installs fonts-noto-color-emoji)");
    ASSERT_STREQ(recomp_emoji_backend_name(), "freetype");
  }
};

// Every sequence the scanner finds draws as one colour picture about as
// wide as it is tall (one glyph, not its parts side by side), as tall as
// asked, on a transparent ground.
TEST_F(ColourEmoji, SequencesDrawAsOneColourPicture) {
  struct Case {
    const char *name, *utf8;
    int size;
    bool hues = true;  // the font draws families as grey silhouettes
  } cases[] = {
      {"grinning face at 24", kGrinning, 24},
      {"red heart with selector at 17", kRedHeart, 17},
      {"joined family", kFamily, 40, false},
      {"heart on fire", kHeartOnFire, 40},
      {"skin tone", kThumbsUpMedium, 40},
      {"flag", kUkraine, 40},
      {"keycap with selector", kKeycapOne, 40},
      {"keycap without selector", kKeycapHash, 40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int off = -1, len = -1;
    ASSERT_EQ(recomp_emoji_scan(c.utf8, (int)strlen(c.utf8), 0, &off, &len), 1);
    ASSERT_EQ(len, (int)strlen(c.utf8)) << "one sequence";
    Picture p;
    ASSERT_TRUE(Render(c.utf8, c.size, &p));
    EXPECT_EQ(p.height, c.size);
    EXPECT_GE(p.width, c.size * 3 / 4);
    EXPECT_LE(p.width, c.size * 3 / 2);
    // A solid picture, in colour: opaque pixels whose channels differ (a
    // grey-only glyph would have R = G = B everywhere), and a transparent
    // corner.
    int opaque = 0, coloured = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
      const unsigned char *px = &p.rgba[i];
      if (px[3] > 200) {
        opaque++;
        coloured += abs(px[0] - px[2]) > 60 || abs(px[1] - px[2]) > 60;
      }
    }
    EXPECT_GT(opaque, p.width * p.height / 4);
    if (c.hues) {
      EXPECT_GT(coloured, opaque / 10);
    }
    EXPECT_LT(p.at(0, 0)[3], 40) << "top-left corner";
    // CORVANE_KEEP_SHOTS names a folder that keeps the pictures for a person
    // to look at.
    if (const char *keep = getenv("CORVANE_KEEP_SHOTS")) {
      std::string name = std::string(keep) + "/emoji_" + c.name + ".png";
      std::replace(name.begin() + (ptrdiff_t)strlen(keep) + 1, name.end(), ' ', '_');
      stbi_write_png(name.c_str(), p.width, p.height, 4, p.rgba.data(), p.width * 4);
    }
  }
}

// Joined sequences and skin tones are pictures of their own, not their
// first emoji with the rest dropped.
TEST_F(ColourEmoji, JoinedSequencesAndSkinTonesDifferFromTheirBase) {
  struct Case {
    const char *name, *sequence, *base;
    double min_differing;
  } cases[] = {
      {"family against its man", kFamily, kMan, 0.2},
      {"heart on fire against the heart", kHeartOnFire, kRedHeart, 0.2},
      {"medium skin tone against the yellow hand", kThumbsUpMedium, kThumbsUp, 0.2},
      {"dark skin tone against the medium one", kThumbsUpDark, kThumbsUpMedium, 0.2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Picture seq, base;
    ASSERT_TRUE(Render(c.sequence, 40, &seq));
    ASSERT_TRUE(Render(c.base, 40, &base));
    EXPECT_GT(Differing(seq, base), c.min_differing);
  }
  // The tones go from the default yellow to darker browns: the hand's mean
  // colour loses brightness and its yellow's green share.
  Picture yellow, medium, dark;
  ASSERT_TRUE(Render(kThumbsUp, 40, &yellow));
  ASSERT_TRUE(Render(kThumbsUpMedium, 40, &medium));
  ASSERT_TRUE(Render(kThumbsUpDark, 40, &dark));
  double y[3], m[3], d[3];
  Mean(yellow, 0, 0, yellow.width, yellow.height, y);
  Mean(medium, 0, 0, medium.width, medium.height, m);
  Mean(dark, 0, 0, dark.width, dark.height, d);
  EXPECT_GT(y[0] + y[1] + y[2], m[0] + m[1] + m[2] + 60);
  EXPECT_GT(m[0] + m[1] + m[2], d[0] + d[1] + d[2] + 60);
  EXPECT_GT(y[1] / y[0], m[1] / m[0]);
}

// Where fontconfig's "emoji" family leads to a monochrome font, the colour
// emoji font beside it is still found.
TEST_F(ColourEmoji, FontconfigFindsTheColourFontBesideAMonochromeOne) {
  TempDir dir;
  if (!testsupport::file_exists(kColourEmojiFont) ||
      !testsupport::file_exists(std::string(kMonochromeEmojiDir) + "/Symbola_hint.ttf"))
    PREREQUISITE_MISSING(kColourEmojiFont << " or Symbola missing (scripts/setup installs both)");
  std::filesystem::create_directories(dir / "colour");
  std::filesystem::create_symlink(kColourEmojiFont, dir / "colour/emoji.ttf");
  const std::string conf =
      FontConfig(dir, "both", {kMonochromeEmojiDir, dir / "colour"},
                 "  <alias binding=\"strong\"><family>emoji</family><prefer><family>Symbola</family></prefer></alias>\n");
  testsupport::ScopedEnv env("FONTCONFIG_FILE", conf.c_str());
  recomp_emoji_reprobe_for_tests(nullptr);
  EXPECT_STREQ(recomp_emoji_backend_name(), "freetype");
  Picture p;
  EXPECT_TRUE(Render(kFamily, 24, &p));
  recomp_emoji_reprobe_for_tests(nullptr);
}

// A flag the sheet lacks and keycaps are drawn by the font: Ukraine's flag
// is blue above yellow; a sequence the font does not join shows its parts
// side by side; a code point without a glyph draws nothing.
TEST_F(ColourEmoji, FlagsMissingFromTheSheetAndKeycapsDraw) {
  TempDir dir;
  std::vector<unsigned char> sheet(26 * 26 * 4, 0);
  sheet[(('J' - 'A') * 26 + ('P' - 'A')) * 4 + 3] = 255;
  ASSERT_TRUE(stbi_write_png(dir.file("flags.png").c_str(), 26, 26, 4, sheet.data(), 26 * 4));
  ASSERT_EQ(recomp_emoji_flags_load(dir.file("flags.png").c_str()), 1);
  ASSERT_EQ(recomp_emoji_flags_has('U', 'A'), 0);

  Picture flag;
  ASSERT_TRUE(Render(kUkraine, 40, &flag));
  const int cx0 = flag.width / 3, cx1 = flag.width * 2 / 3;
  double top[3], bottom[3];
  Mean(flag, cx0, flag.height / 4, cx1, flag.height * 2 / 5, top);
  Mean(flag, cx0, flag.height * 3 / 5, cx1, flag.height * 3 / 4, bottom);
  EXPECT_GT(top[2], top[0] + 60) << "blue above";
  EXPECT_GT(bottom[0], bottom[2] + 60) << "yellow below";
  EXPECT_GT(bottom[1], bottom[2] + 60) << "yellow below";
  Picture letter;
  ASSERT_TRUE(Render("\xF0\x9F\x87\xBA", 40, &letter)) << "a lone regional indicator is a letter";
  EXPECT_GT(Differing(flag, letter), 0.2);

  Picture one, hash;
  ASSERT_TRUE(Render(kKeycapOne, 40, &one));
  ASSERT_TRUE(Render(kKeycapHash, 40, &hash));
  EXPECT_GT(Differing(one, hash), 0.02) << "each keycap shows its own key";

  Picture single, pair;
  ASSERT_TRUE(Render(kGrinning, 40, &single));
  ASSERT_TRUE(Render("\xF0\x9F\x98\x80\xE2\x80\x8D\xF0\x9F\x98\x80", 40, &pair));
  EXPECT_NEAR(pair.width, 2 * single.width, 2) << "two faces side by side";
  double left[3], right[3];
  Mean(pair, 0, 0, pair.width / 2, pair.height, left);
  Mean(pair, pair.width / 2, 0, pair.width, pair.height, right);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(left[k], right[k], 8) << k;

  // A text of a thousand faces is far wider than any sprite: refused.
  std::string many;
  for (int i = 0; i < 1000; i++) many += kGrinning;
  RecompEmojiBitmap wide{};
  EXPECT_EQ(recomp_emoji_render_freetype(many.data(), (int)many.size(), 20, &wide), 0);
  EXPECT_EQ(wide.pixels, nullptr);

  for (const char *nothing : {"A", "b"}) {
    RecompEmojiBitmap none{};
    EXPECT_EQ(recomp_emoji_render_freetype(nothing, 1, 20, &none), 0) << nothing;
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
  EXPECT_EQ(recomp_emoji_flags_render('J', 'P', 0, &bmp), 0);
  EXPECT_EQ(recomp_emoji_flags_render('J', '!', 30, &bmp), 0);
}

}  // namespace
