// Canvas text over the built-in faces: the glyph cache, measuring, the
// ellipsis and UTF-8 decoding.
#include "title/rp_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "title/kro_fonts.h"

namespace {

struct Surface {
  std::vector<uint32_t> px;
  RpCanvas c;
  Surface(int w, int h) : px((size_t)w * h, 0) { c = RpCanvas{px.data(), w, h, 0, 0, w, h, nullptr}; }
  int rightmost_ink() const {
    int r = -1;
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width; x++)
        if (px[(size_t)y * c.width + x]) r = std::max(r, x);
    return r;
  }
};

TEST(RpText, BuiltInFacesLoadAndMeasure) {
  ASSERT_GT(inter_regular_ttf_size, 1000u);
  ASSERT_GT(inter_bold_ttf_size, 1000u);
  float reg = rp_text_width(0, 20.0f, "Options");
  float bold = rp_text_width(1, 20.0f, "Options");
  EXPECT_GT(reg, 40.0f);
  EXPECT_LT(reg, 100.0f);
  EXPECT_GT(bold, reg);
  EXPECT_FLOAT_EQ(rp_text_width(0, 40.0f, "Options"), 2 * reg);
  EXPECT_EQ(rp_text_width(0, 20.0f, nullptr), 0.0f);
  EXPECT_EQ(rp_text_width(5, 20.0f, "x"), 0.0f);
  EXPECT_EQ(rp_line_height(1, 17.5f), 17.5f);
}

TEST(RpText, DrawsInsideItsLine) {
  Surface s(200, 40);
  float adv = rp_text(&s.c, 1, 20.0f, 10, 10, "Hg", 0xFFFFFFFF, 0);
  EXPECT_FLOAT_EQ(adv, rp_text_width(1, 20.0f, "Hg"));
  int top = 40, bottom = -1;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 200; x++)
      if (s.px[(size_t)y * 200 + x]) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // Ink stays between the ascender line (y) and the descender (y + size).
  EXPECT_GE(top, 10);
  EXPECT_LE(bottom, 30);
  EXPECT_GT(bottom, top + 10);
}

TEST(RpText, CacheSlotsByQuarterPixelAndEviction) {
  rp_text_cache_reset();
  int a = rp_text_cache_slot(0, 14.0f);
  EXPECT_EQ(rp_text_cache_slot(0, 14.1f), a);
  EXPECT_NE(rp_text_cache_slot(0, 14.2f), a);
  EXPECT_NE(rp_text_cache_slot(1, 14.0f), a);  // the face is part of the key

  // Twelve sizes fill the cache: 6 glyphs at size 10, one at each other.
  auto fill = [] {
    rp_text_cache_reset();
    for (int k = 0; k < 12; k++) rp_text_width(0, 10.0f + k, k == 0 ? "abcdef" : "x");
  };
  fill();
  EXPECT_EQ(rp_text_cached_bitmaps(), 6 + 11);
  int first = rp_text_cache_slot(0, 10.0f);
  // Taking the slot counted as a use, so size 11 is now the oldest: a 13th
  // size evicts it and frees its one bitmap.
  int second_slot = -1;
  {
    fill();
    rp_text_cache_reset();
    for (int k = 0; k < 12; k++) rp_text_width(0, 10.0f + k, k == 0 ? "abcdef" : "x");
    second_slot = rp_text_cache_slot(0, 11.0f);
    fill();
  }
  EXPECT_EQ(rp_text_cache_slot(0, 10.0f), first);
  EXPECT_EQ(rp_text_cache_slot(0, 40.0f), second_slot);
  EXPECT_EQ(rp_text_cached_bitmaps(), 6 + 10);
  // Without the touch, the 13th size evicts size 10 and frees its six.
  fill();
  rp_text_width(0, 40.0f, "yz");
  EXPECT_EQ(rp_text_cached_bitmaps(), 11 + 2);
  rp_text_cache_reset();
  EXPECT_EQ(rp_text_cached_bitmaps(), 0);
}

TEST(RpText, LongTextEndsInEllipsisWithinTheWidth) {
  const char *text = "Blend consecutive frames (flicker transparency).";
  float full = rp_text_width(0, 18.0f, text);
  for (float max : {40.0f, 97.5f, 150.0f}) {
    ASSERT_LT(max, full);
    Surface s(400, 30);
    float adv = rp_text(&s.c, 0, 18.0f, 0, 4, text, 0xFFFFFFFF, max);
    EXPECT_LE(adv, max) << max;
    EXPECT_LT(s.rightmost_ink(), (int)max + 1) << max;
    EXPECT_GT(adv, max - rp_text_width(0, 18.0f, "W") - rp_text_width(0, 18.0f, "\xE2\x80\xA6"));
  }
  // Wide enough: drawn whole, no ellipsis.
  Surface s(400, 30);
  EXPECT_FLOAT_EQ(rp_text(&s.c, 0, 18.0f, 0, 4, text, 0xFFFFFFFF, full), full);
}

TEST(RpText, Utf8Decoding) {
  float q = rp_text_width(0, 16.0f, "?");
  struct Case {
    const char *text;
    const char *same_as;
  } cases[] = {
      {"\xF0\x9F\x98\x80", "????"},       // four-byte character: four "?"
      {"\x80x", "?x"},                     // stray continuation byte
      {"\xC3\xA9", "\xC3\xA9"},            // two-byte é measures as one glyph
      {"a\xE2\x80", "a??"},                // cut three-byte sequence
  };
  for (const Case &k : cases)
    EXPECT_FLOAT_EQ(rp_text_width(0, 16.0f, k.text), rp_text_width(0, 16.0f, k.same_as)) << k.same_as;
  EXPECT_FLOAT_EQ(rp_text_width(0, 16.0f, "\xF0\x9F\x98\x80"), 4 * q);
  EXPECT_NE(rp_text_width(0, 16.0f, "\xC3\xA9"), 2 * q);
  EXPECT_GT(rp_text_width(0, 16.0f, "\xE2\x80\xA6"), 0.0f);
}

TEST(RpText, CentredInItsBox) {
  Surface s(200, 60);
  rp_text_center(&s.c, 1, 20.0f, 0, 0, 200, 60, "Apply", 0xFFFFFFFF);
  int left = 200, right = -1;
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 200; x++)
      if (s.px[(size_t)y * 200 + x]) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_NEAR((left + right) / 2.0, 100.0, 3.0);
}

}  // namespace
