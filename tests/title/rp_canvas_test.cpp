// The software canvas: shape coverage from signed distances, clipping,
// compositing and the colour helpers.
#include "title/rp_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Surface {
  std::vector<uint32_t> px;
  RpCanvas c;
  Surface(int w, int h, uint32_t fill = 0) : px((size_t)w * h, fill) {
    c = RpCanvas{px.data(), w, h, 0, 0, w, h, nullptr};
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

// The compositing rule for one pixel written out plainly, one channel at a
// time in 32-bit floats; the canvas works on whole pixels and runs at once.
uint32_t model_blend(uint32_t d, float cov, uint32_t color) {
  if (!(cov > 0.0f)) return d;
  float a = std::min(1.0f, cov * (float)(color >> 24) / 255.0f);
  if (!(a > 0.0f)) return d;
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    float v = (float)((d >> sh) & 0xFF) * (1.0f - a) + (float)((color >> sh) & 0xFF) * a + 0.5f;
    out |= std::min(255u, (uint32_t)v) << sh;
  }
  float va = 255.0f * a + (float)(d >> 24) * (1.0f - a) + 0.5f;
  return out | std::min(255u, (uint32_t)va) << 24;
}

TEST(RpCanvas, CompositingFollowsThePixelRuleForEveryByte) {
  const uint32_t colors[] = {0xFFFF4EC4, 0x38000000, 0x30FFFFFF, 0xD9FF4EC4, 0x01FFFFFF, 0x80123456, 0x00FFFFFF};
  const float covs[] = {1.0f, 0.999f, 0.5f, 0.25f, 1.0f / 255.0f, 0.0f, -0.5f, 0.73f};
  Surface s(256, 1);
  for (uint32_t color : colors) {
    for (float cov : covs) {
      // Every byte value in every channel, with the channels apart.
      for (uint32_t v = 0; v < 256; v++) s.px[v] = v << 24 | (v ^ 0x5A) << 16 | (255 - v) << 8 | (v * 7 & 0xFF);
      std::vector<uint32_t> in = s.px;
      for (int x = 0; x < 256; x++) rp_blend(&s.c, x, 0, cov, color);
      for (int x = 0; x < 256; x++)
        ASSERT_EQ(s.px[x], model_blend(in[x], cov, color)) << std::hex << color << " cov " << cov << " d " << in[x];
    }
  }
}

TEST(RpCanvas, MixFollowsThePlainRuleAcrossTheRange) {
  auto model = [](uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int sh = 0; sh <= 24; sh += 8) {
      float ca = (float)((a >> sh) & 0xFF), cb = (float)((b >> sh) & 0xFF);
      out |= ((uint32_t)(int)(ca + (cb - ca) * t + 0.5f) & 0xFF) << sh;
    }
    return out;
  };
  // Weights inside and outside 0..1 (outside, channels wrap as bytes).
  const float ts[] = {0.0f, 0.74f, 0.5f, 1.0f, 0.123f, 0.999f, -0.5f, 1.5f, 3.0f};
  for (float t : ts)
    for (uint32_t i = 0; i < 4096; i++) {
      uint32_t a = i * 2654435761u, b = (i * 40503u) ^ 0xFF0A1017u;
      ASSERT_EQ(rp_mix(a, b, t), model(a, b, t)) << std::hex << a << " " << b << " t " << t;
    }
}

TEST(RpCanvas, CoverageRowsCompositeAsSinglePixelsInsideTheClip) {
  uint8_t cov[40];
  for (int i = 0; i < 40; i++) cov[i] = (uint8_t)(i * 37 % 256);  // holes (0) included
  cov[5] = 255;
  for (uint32_t color : {0xFFFFFFFFu, 0x9A3EC6FFu, 0x00FFFFFFu}) {
    Surface a(32, 4), b(32, 4);
    for (size_t i = 0; i < a.px.size(); i++) a.px[i] = b.px[i] = (uint32_t)(i * 2654435761u);
    rp_canvas_clip(&a.c, 3, 1, 30, 3);
    rp_canvas_clip(&b.c, 3, 1, 30, 3);
    float alphas[256];
    rp_coverage_alphas(color, alphas);
    for (int y = 0; y < 4; y++) rp_blend_row(&a.c, -4 + y, y, cov, 40, color, alphas);
    for (int y = 0; y < 4; y++)
      for (int i = 0; i < 40; i++)
        if (cov[i]) rp_blend(&b.c, -4 + y + i, y, (float)cov[i] / 255.0f, color);
    EXPECT_EQ(a.px, b.px) << std::hex << color;
  }
}

// The rounded rectangle as plain distance arithmetic, a pixel at a time: the
// square root everywhere except the fill's band away from the corners, and
// every pixel through the plain compositing rule. The canvas takes shortcuts
// in both; they must not change a single byte.
void model_rrect(RpCanvas *c, float x, float y, float w, float h, float radius, float stroke, uint32_t color) {
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  int cx0 = std::max(c->clip_x0, (int)std::floor(x) - 1), cx1 = std::min(c->clip_x1, (int)std::ceil(x + w) + 1);
  int cy0 = std::max(c->clip_y0, (int)std::floor(y) - 1), cy1 = std::min(c->clip_y1, (int)std::ceil(y + h) + 1);
  float r = std::min(std::min(w / 2, radius), h / 2);
  for (int j = cy0; j < cy1; j++) {
    float py = (float)j + 0.5f;
    bool band = !(stroke > 0.0f) && py > y + r + 1.5f && py < y + h - (r + 1.5f);
    for (int i = cx0; i < cx1; i++) {
      float px = (float)i + 0.5f, d;
      if (band) {
        d = std::max(x - px, px - (x + w));
        if (d < -1.0f) d = -1.0f;  // coverage 1
      } else {
        float qx = std::fabs(px - (x + w / 2)) - (w / 2 - r), qy = std::fabs(py - (y + h / 2)) - (h / 2 - r);
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
      }
      float cov = stroke > 0.0f ? stroke / 2 - std::fabs(d + stroke / 2) + 0.5f : 0.5f - d;
      cov = std::min(cov, 1.0f);
      if (cov < 0.0f) continue;
      uint32_t &p = c->pixels[(size_t)j * c->width + i];
      p = model_blend(p, cov, color);
    }
  }
}

TEST(RpCanvas, RoundedRectanglesMatchThePlainDistanceModel) {
  struct Case {
    float x, y, w, h, radius, stroke;
    uint32_t color;
  } cases[] = {
      {3.0f, 4.0f, 180.5f, 60.25f, 12.0f, 0.0f, 0xFFFF4EC4},   // large and opaque: the solid interior
      {-7.5f, 2.3f, 150.0f, 90.0f, 20.0f, 0.0f, 0x38000000},   // translucent, cut by the canvas edge
      {10.2f, 10.7f, 170.0f, 70.0f, 35.0f, 0.0f, 0x94FF4EC4},  // corners reaching the band's ends
      {0.5f, 0.5f, 199.0f, 99.0f, 26.0f, 1.2f, 0x30FFFFFF},    // the panel's border
      {20.0f, 30.0f, 120.0f, 40.0f, 0.0f, 0.0f, 0x14FFFFFF},   // square corners
      {40.0f, 20.0f, 60.0f, 60.0f, 30.0f, 0.0f, 0xFFF2EAD6},   // a circle
      {40.0f, 20.0f, 60.0f, 60.0f, 30.0f, 2.0f, 0xE0FFFFFF},   // a ring
      {5.0f, 5.0f, 190.0f, 90.0f, 8.0f, 0.0f, 0x00FFFFFF},     // invisible
      {1.3f, 2.6f, 7.0f, 3.0f, 1.0f, 0.0f, 0x80FFFFFF},        // runs shorter than four pixels
      {4.0f, 6.0f, 9.0f, 50.0f, 2.0f, 0.0f, 0xFF3EC6FF},       // narrow and opaque
      {6.3f, 5.8f, 150.0f, 80.0f, 11.0f, 7.5f, 0xC03EC6FF},    // a thick outline: the deep inside is skipped
      {20.0f, 10.0f, 6.0f, 70.0f, 2.0f, 2.5f, 0xFFFFFFFF},     // an outline with no inside left
      {-20.0f, 20.0f, 260.0f, 50.0f, 9.0f, 1.5f, 0x80FF4EC4},  // an outline cut by both sides
  };
  for (const Case &k : cases) {
    // A picture under the shape with every byte value in every channel.
    Surface a(200, 100), b(200, 100);
    for (size_t i = 0; i < a.px.size(); i++) a.px[i] = b.px[i] = (uint32_t)(i * 2654435761u);
    rp_canvas_clip(&a.c, 0, 3, 197, 100);
    rp_canvas_clip(&b.c, 0, 3, 197, 100);
    if (k.stroke > 0.0f) rp_stroke_rrect(&a.c, k.x, k.y, k.w, k.h, k.radius, k.stroke, k.color);
    else rp_fill_rrect(&a.c, k.x, k.y, k.w, k.h, k.radius, k.color);
    model_rrect(&b.c, k.x, k.y, k.w, k.h, k.radius, k.stroke, k.color);
    EXPECT_TRUE(a.px == b.px) << k.x << "," << k.y << " " << k.w << "x" << k.h << " r" << k.radius << " s"
                              << k.stroke << " " << std::hex << k.color;
  }
}

TEST(RpCanvas, FinishDividesExactlyForEveryAlphaAndChannel) {
  Surface s(256, 256);
  for (uint32_t a = 0; a < 256; a++)
    for (uint32_t c = 0; c < 256; c++) s.px[a * 256 + c] = a << 24 | c << 16 | (255 - c) << 8 | (c ^ 0x5A);
  std::vector<uint32_t> in = s.px;
  rp_finish(&s.c);
  for (uint32_t a = 0; a < 256; a++)
    for (uint32_t c = 0; c < 256; c++) {
      uint32_t p = in[a * 256 + c], want = 0;
      if (a == 255) want = p;
      else if (a != 0) {
        want = a << 24;
        for (int sh = 0; sh <= 16; sh += 8) want |= std::min(255u, ((p >> sh) & 0xFF) * 255u / a) << sh;
      }
      ASSERT_EQ(s.px[a * 256 + c], want) << "alpha " << a << " channel " << c;
    }
}

TEST(RpCanvas, FinishOverAKnownPictureEqualsTheWholeFinishAndPutsThePictureBack) {
  Surface before(64, 48), done(64, 48), a(64, 48), b(64, 48);
  for (size_t i = 0; i < before.px.size(); i++) before.px[i] = (uint32_t)(i * 2246822519u) | 0x40000000u;
  done.px = before.px;
  rp_finish(&done.c);
  a.px = before.px;
  rp_fill_rrect(&a.c, 5, 6, 40, 20, 6, 0x80FF4EC4);
  rp_line(&a.c, 0, 40, 60, 30, 3, 0xFF3EC6FF);
  b.px = a.px;
  std::vector<uint32_t> out(a.px.size(), 0xDEADBEEF);
  rp_finish_over(&a.c, before.px.data(), done.px.data(), out.data(), nullptr);
  rp_finish(&b.c);
  EXPECT_EQ(out, b.px);
  EXPECT_EQ(a.px, before.px);  // ready to be drawn over again
  // The known picture's finished form is taken as it is: a pixel that was
  // never drawn over shows it even where it is not rp_finish's answer.
  Surface c(2, 1), cb(2, 1), cd(2, 1);
  c.px = cb.px = {0x80404040, 0x80404040};
  cd.px = {0x12345678, 0x12345678};
  rp_blend(&c.c, 1, 0, 1.0f, 0xFF000000);
  std::vector<uint32_t> o(2);
  rp_finish_over(&c.c, cb.px.data(), cd.px.data(), o.data(), nullptr);
  EXPECT_EQ(o[0], 0x12345678u);
  EXPECT_EQ(o[1], 0xFF000000u);
}

// Every shape reports the rows' columns it may have changed: a pixel that
// differs afterwards lies inside its row's span, and an empty clip reports
// nothing.
TEST(RpCanvas, TouchedSpansCoverEveryChangedPixel) {
  struct Shape {
    const char *name;
    void (*draw)(RpCanvas *);
  } shapes[] = {
      {"fill", [](RpCanvas *c) { rp_fill_rrect(c, 4.3f, 3.7f, 50.0f, 30.0f, 9.0f, 0xC0FF4EC4); }},
      {"stroke", [](RpCanvas *c) { rp_stroke_rrect(c, 10.5f, 8.5f, 40.0f, 20.0f, 6.0f, 1.5f, 0xFFFFFFFF); }},
      {"circle", [](RpCanvas *c) { rp_fill_circle(c, 30.0f, 20.0f, 7.5f, 0xFF5BE08A); }},
      {"line", [](RpCanvas *c) { rp_line(c, 2.0f, 38.0f, 60.0f, 4.0f, 2.2f, 0xFF3EC6FF); }},
      {"triangle", [](RpCanvas *c) { rp_tri(c, 5.0f, 5.0f, 58.0f, 12.0f, 20.0f, 36.0f, 0x80FFFFFF); }},
      {"pixel", [](RpCanvas *c) { rp_blend(c, 17, 9, 0.6f, 0xFFFF0000); }},
      {"row", [](RpCanvas *c) {
         const uint8_t cov[6] = {0, 40, 255, 0, 90, 0};
         float alphas[256];
         rp_coverage_alphas(0xFFFFFFFF, alphas);
         rp_blend_row(c, 33, 21, cov, 6, 0xFFFFFFFF, alphas);
       }},
  };
  for (const Shape &k : shapes) {
    for (bool empty_clip : {false, true}) {
      Surface s(64, 40, 0x20101010);
      std::vector<RpSpan> spans(40);
      rp_spans_clear(spans.data(), 40);
      s.c.touched = spans.data();
      if (empty_clip) rp_canvas_clip(&s.c, 0, 0, 0, 0);
      else rp_canvas_clip(&s.c, 2, 1, 61, 38);
      k.draw(&s.c);
      int changed = 0;
      for (int y = 0; y < 40; y++) {
        if (empty_clip) {
          EXPECT_LE(spans[y].x1, spans[y].x0) << k.name << " row " << y;
        }
        if (spans[y].x1 > spans[y].x0) {
          EXPECT_GE(spans[y].x0, s.c.clip_x0) << k.name;
          EXPECT_LE(spans[y].x1, s.c.clip_x1) << k.name;
        }
        for (int x = 0; x < 64; x++) {
          if (s.at(x, y) == 0x20101010) continue;
          changed++;
          EXPECT_TRUE(x >= spans[y].x0 && x < spans[y].x1) << k.name << " at " << x << "," << y;
        }
      }
      EXPECT_EQ(changed > 0, !empty_clip) << k.name;
    }
  }
}

// A redraw over the last one's layer, finished in its spans and the last
// one's only, gives what finishing the whole canvas gives.
TEST(RpCanvas, FinishOverInTheSpansOfTwoDrawingsEqualsTheWholeFinish) {
  const int w = 70, h = 50;
  Surface before(w, h), done(w, h), work(w, h);
  for (size_t i = 0; i < before.px.size(); i++) before.px[i] = (uint32_t)(i * 2246822519u) | 0x40000000u;
  done.px = before.px;
  rp_finish(&done.c);
  work.px = before.px;
  std::vector<RpSpan> now(h), last(h);
  std::vector<uint32_t> layer(before.px.size(), 0xDEADBEEF);
  void (*drawings[])(RpCanvas *) = {
      [](RpCanvas *c) { rp_fill_rrect(c, 5, 6, 40, 20, 6, 0x80FF4EC4); },
      [](RpCanvas *c) { rp_line(c, 0, 45, 66, 30, 3, 0xFF3EC6FF); },  // elsewhere: the first must go
      [](RpCanvas *c) {
        rp_fill_rrect(c, 30, 2, 35, 40, 4, 0x38000000);
        rp_fill_circle(c, 10, 40, 6, 0xFFFFFFFF);
      },
      [](RpCanvas *c) {},  // nothing: the layer is the finished picture again
  };
  bool synced = false;
  for (auto draw : drawings) {
    rp_spans_clear(now.data(), h);
    work.c.touched = now.data();
    draw(&work.c);
    Surface whole(w, h);
    whole.px = work.px;
    rp_finish(&whole.c);
    if (!synced) work.c.touched = nullptr;  // the first time: every pixel
    rp_finish_over(&work.c, before.px.data(), done.px.data(), layer.data(), synced ? last.data() : nullptr);
    EXPECT_EQ(layer, whole.px);
    EXPECT_EQ(work.px, before.px);
    std::swap(now, last);
    synced = true;
  }
}

}  // namespace
