// The software canvas: shape coverage from signed distances, clipping,
// compositing and the colour helpers.
#include "title/rp_canvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Surface {
  std::vector<uint32_t> px;
  RpCanvas c;
  Surface(int w, int h, uint32_t fill = 0) : px((size_t)w * h, fill) {
    c = RpCanvas{px.data(), w, h, 0, 0, w, h};
  }
  uint32_t at(int x, int y) const { return px[(size_t)y * c.width + x]; }
  int alpha(int x, int y) const { return (int)(at(x, y) >> 24); }
};

TEST(RpCanvas, CompositingOpaqueAndHalfCoverage) {
  Surface s(4, 1);
  rp_blend(&s.c, 0, 0, 1.0f, 0xFF336699);
  EXPECT_EQ(s.at(0, 0), 0xFF336699u);
  rp_blend(&s.c, 1, 0, 0.5f, 0xFFC86432);
  // a = 0.5 over transparent: alpha 128 and each channel s x 0.5 + 0.5.
  EXPECT_EQ(s.at(1, 0), 0x80643219u);
  rp_blend(&s.c, 2, 0, 0.0f, 0xFFFFFFFF);
  rp_blend(&s.c, 3, 0, 1.0f, 0x00FFFFFF);
  EXPECT_EQ(s.at(2, 0), 0u);
  EXPECT_EQ(s.at(3, 0), 0u);
}

TEST(RpCanvas, RadiusIsLimitedToHalfTheShortSide) {
  // 20 x 10 with radius 50: round ends of radius 5, straight top and bottom.
  Surface a(40, 30), b(40, 30);
  rp_fill_rrect(&a.c, 10, 10, 20, 10, 50, 0xFFFFFFFF);
  rp_fill_rrect(&b.c, 10, 10, 20, 10, 5, 0xFFFFFFFF);
  EXPECT_EQ(a.px, b.px);
  EXPECT_EQ(a.alpha(20, 10), 255);  // top edge in the middle is flat
  EXPECT_EQ(a.alpha(15, 15), 255);
  EXPECT_LT(a.alpha(10, 10), 80);   // the corner pixel is rounded away
  // The end cap is a half circle of radius 5 around (15, 15).
  EXPECT_GT(a.alpha(10, 14), 128);
  EXPECT_EQ(a.alpha(9, 15), 0);
}

TEST(RpCanvas, EmptyRectangleAndZeroLengthLine) {
  Surface s(20, 20);
  rp_fill_rrect(&s.c, 5, 5, 0, 8, 2, 0xFFFFFFFF);
  rp_fill_rrect(&s.c, 5, 5, 8, 0, 2, 0xFFFFFFFF);
  rp_stroke_rrect(&s.c, 5, 5, -3, 8, 2, 1, 0xFFFFFFFF);
  for (uint32_t p : s.px) ASSERT_EQ(p, 0u);
  // A line of length 0 is a dot of diameter W.
  rp_line(&s.c, 10, 10, 10, 10, 6, 0xFFFFFFFF);
  EXPECT_EQ(s.alpha(9, 9), 255);
  EXPECT_EQ(s.alpha(10, 10), 255);
  EXPECT_EQ(s.alpha(11, 10), 255);
  EXPECT_EQ(s.alpha(12, 10), 242);  // centre 2.55 away: coverage 0.95
  EXPECT_EQ(s.alpha(13, 10), 0);
  EXPECT_EQ(s.alpha(14, 10), 0);
  EXPECT_EQ(s.alpha(10, 14), 0);
}

TEST(RpCanvas, StrokeTwoCoversTwoRingsAndLeavesTheCentre) {
  Surface s(20, 20);
  rp_stroke_rrect(&s.c, 5, 5, 10, 10, 0, 2, 0xFFFFFFFF);
  for (int y = 5; y < 15; y++) {
    for (int x = 5; x < 15; x++) {
      int ring = std::min(std::min(x - 5, 14 - x), std::min(y - 5, 14 - y));
      if (ring <= 1)
        EXPECT_EQ(s.alpha(x, y), 255) << x << "," << y;
      else
        EXPECT_EQ(s.alpha(x, y), 0) << x << "," << y;
    }
  }
  EXPECT_EQ(s.alpha(4, 10), 0);
  EXPECT_EQ(s.alpha(15, 10), 0);
}

TEST(RpCanvas, TriangleWindingDoesNotMatter) {
  Surface a(30, 30), b(30, 30);
  rp_tri(&a.c, 3, 4, 25, 8, 10, 26, 0xFF80FF40);
  rp_tri(&b.c, 3, 4, 10, 26, 25, 8, 0xFF80FF40);
  EXPECT_EQ(a.px, b.px);
  EXPECT_EQ(a.alpha(12, 12), 255);
  EXPECT_EQ(a.alpha(1, 28), 0);
}

TEST(RpCanvas, NothingChangesOutsideTheClip) {
  const uint32_t bg = 0xFF102030;
  Surface s(40, 40, bg);
  rp_canvas_clip(&s.c, 10, 12, 25, 30);
  rp_fill_rrect(&s.c, 0, 0, 40, 40, 8, 0xFFFFFFFF);
  rp_stroke_rrect(&s.c, 2, 2, 36, 36, 8, 3, 0xFFFF0000);
  rp_fill_circle(&s.c, 20, 20, 15, 0x80FF00FF);
  rp_line(&s.c, 0, 0, 40, 40, 4, 0xFF00FF00);
  rp_tri(&s.c, 0, 0, 40, 5, 5, 40, 0xFF0000FF);
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      bool inside = x >= 10 && x < 25 && y >= 12 && y < 30;
      if (!inside) {
        ASSERT_EQ(s.at(x, y), bg) << x << "," << y;
      } else {
        ASSERT_NE(s.at(x, y), bg) << x << "," << y;
      }
    }
  // The clip is bounded by the canvas.
  rp_canvas_clip(&s.c, -5, -5, 100, 100);
  EXPECT_EQ(s.c.clip_x0, 0);
  EXPECT_EQ(s.c.clip_x1, 40);
  EXPECT_EQ(s.c.clip_y1, 40);
}

TEST(RpCanvas, ColourHelpersAndFinish) {
  struct Case {
    uint32_t in;
    float f;
    uint32_t out;
  } alpha_cases[] = {
      {0xC8112233, 2.0f, 0xFF112233},   // 200 x 2 is capped at 255
      {0xC8112233, -1.0f, 0x00112233},  // a negative factor gives 0
      {0xFF112233, 0.5f, 0x80112233},
  };
  for (const Case &k : alpha_cases) EXPECT_EQ(rp_alpha(k.in, k.f), k.out) << k.f;
  EXPECT_EQ(rp_mix(0xFF000000, 0xFFFFFFFF, 0.5f), 0xFF808080u);
  EXPECT_EQ(rp_mix(0x00102030, 0xFF102030, 0.0f), 0x00102030u);

  Surface s(4, 1);
  s.px = {0x80404040, 0x00FFFFFF, 0xFF123456, 0x01010203};
  s.c.pixels = s.px.data();
  rp_finish(&s.c);
  EXPECT_EQ(s.px[0], 0x807F7F7Fu);  // 64 x 255 / 128 = 127.5, truncated
  EXPECT_EQ(s.px[1], 0u);
  EXPECT_EQ(s.px[2], 0xFF123456u);
  EXPECT_EQ(s.px[3], 0x01FFFFFFu);  // channels above alpha are capped
}

}  // namespace
