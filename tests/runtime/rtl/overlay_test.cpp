/*
 * Tests the software overlay primitives that draw into 32-bit pixel buffers: clipped rectangles,
 * outlines, discs, 8x8 characters and text, buttons, alpha-blended and scaled panel blits, frame
 * upscaling and the image out-value helper. Each test draws onto a Canvas, a row-major buffer
 * whose pitch equals its width, and checks single pixels or colour counts. Two font tables are
 * involved: FONT8, which draw_char output matches, folds lower case and falls back to '?', while
 * FONT8X8, which snes_ovl_font8x8_glyph returns from, keeps lower case and brackets.
 */
#include "runtime/rtl/overlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  // The pixel count is computed in size_t before the vector is sized.
  Canvas(int w_, int h_, uint32_t fill = 0) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}
  uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
  uint32_t *data() { return px.data(); }
  int count(uint32_t colour) const {
    int n = 0;
    for (uint32_t p : px) n += p == colour;
    return n;
  }
  int row_count(int y, uint32_t colour) const {
    int n = 0;
    for (int x = 0; x < w; x++) n += at(x, y) == colour;
    return n;
  }
};

const uint32_t kRed = 0xFFFF0000u;

// The glyph as it lands on a canvas, one byte per row (bit 0 leftmost).
std::vector<uint8_t> drawn_glyph(int ch) {
  // Draws at scale 1 on an 8x8 canvas and packs each row into a byte with bit x for column x, the
  // layout of the font tables, so drawn and table glyphs compare directly.
  Canvas c(8, 8);
  snes_ovl_draw_char(c.data(), 8, 8, 0, 0, ch, kRed, 1);
  std::vector<uint8_t> rows(8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) rows[y] |= (uint8_t)((c.at(x, y) == kRed) << x);
  return rows;
}

// Copies the 8 row bytes of one table entry.
std::vector<uint8_t> table_glyph(const uint8_t *g) { return std::vector<uint8_t>(g, g + 8); }

TEST(OverlayPrimitives, RectanglesClipToTheSurface) {
  Canvas c(16, 8);
  snes_ovl_fill_rect(c.data(), 16, 8, -3, 1, 5, 2, kRed);
  // Only columns 0 and 1 of rows 1 and 2 remain.
  EXPECT_EQ(c.count(kRed), 4);
  EXPECT_EQ(c.at(0, 1), kRed);
  EXPECT_EQ(c.at(1, 2), kRed);
  EXPECT_EQ(c.at(2, 1), 0u);

  Canvas d(16, 8);
  // Fully right of the canvas, fully up-left of it, zero width, and a rectangle whose x + w
  // exceeds int32: none of these may write a pixel.
  snes_ovl_fill_rect(d.data(), 16, 8, 16, 0, 4, 4, kRed);
  snes_ovl_fill_rect(d.data(), 16, 8, -10, -10, 5, 5, kRed);
  snes_ovl_fill_rect(d.data(), 16, 8, 2, 2, 0, 5, kRed);
  snes_ovl_fill_rect(d.data(), 16, 8, INT32_MAX - 1, 0, INT32_MAX, 4, kRed);
  snes_ovl_stroke_rect(d.data(), 16, 8, -20, -20, 4, 4, kRed);
  EXPECT_EQ(d.count(kRed), 0);
}

TEST(OverlayPrimitives, StrokeIsAOnePixelOutline) {
  Canvas c(10, 10);
  snes_ovl_stroke_rect(c.data(), 10, 10, 1, 2, 5, 4, kRed);
  // A 5x4 outline is two full rows of 5 plus the side pixels of the 2 inner rows, 14 pixels in
  // all.
  EXPECT_EQ(c.count(kRed), 2 * 5 + 2 * 2);
  EXPECT_EQ(c.at(1, 2), kRed);
  // (5, 5) is the bottom-right corner: x = 1 + 5 - 1 and y = 2 + 4 - 1.
  EXPECT_EQ(c.at(5, 5), kRed);
  EXPECT_EQ(c.at(3, 3), 0u);
  // One past the right edge of the top row.
  EXPECT_EQ(c.at(6, 2), 0u);
}

TEST(OverlayPrimitives, DiscCoversExactlyTheCircle) {
  Canvas c(40, 40);
  snes_ovl_fill_disc(c.data(), 40, 40, 20, 20, 9, kRed);
  // Row 29 = 20 + 9 meets the circle only at dx = 0. Row 28 has dy = 8, so dx^2 <= 17 gives dx
  // from -4 to 4, nine pixels.
  EXPECT_EQ(c.row_count(20 + 9, kRed), 1);
  EXPECT_EQ(c.row_count(20 + 8, kRed), 9);
  EXPECT_EQ(c.row_count(20 - 9, kRed), 1);
  EXPECT_EQ(c.row_count(20 + 10, kRed), 0);
  // Counts the integer points with dx^2 + dy^2 <= r^2, an inclusive boundary that the disc must
  // match exactly.
  int expected = 0;
  for (int dy = -9; dy <= 9; dy++)
    for (int dx = -9; dx <= 9; dx++) expected += dx * dx + dy * dy <= 81;
  EXPECT_EQ(c.count(kRed), expected);

  Canvas one(5, 5);
  // Radius 0 draws the centre pixel alone; radius -1 draws nothing, so that pixel stays red.
  snes_ovl_fill_disc(one.data(), 5, 5, 2, 2, 0, kRed);
  snes_ovl_fill_disc(one.data(), 5, 5, 2, 2, -1, 0xFF00FF00u);
  EXPECT_EQ(one.count(kRed), 1);
  EXPECT_EQ(one.at(2, 2), kRed);
}

TEST(OverlayPrimitives, CharactersFoldAndFallBack) {
  // draw_char folds lower case to upper case.
  EXPECT_EQ(drawn_glyph('a'), drawn_glyph('A'));
  EXPECT_EQ(drawn_glyph('A'), table_glyph(FONT8['A' - 0x20]));
  // FONT8 holds 59 entries, from space to 'Z', so '[' is just past its end and '~' is far past it;
  // both draw as '?'.
  EXPECT_EQ(drawn_glyph('['), table_glyph(FONT8['?' - 0x20]));
  EXPECT_EQ(drawn_glyph('~'), table_glyph(FONT8['?' - 0x20]));
  EXPECT_NE(drawn_glyph('A'), drawn_glyph('B'));
  // The full font keeps lower case and brackets.
  EXPECT_NE(table_glyph(snes_ovl_font8x8_glyph('a')), table_glyph(snes_ovl_font8x8_glyph('A')));
  EXPECT_EQ(table_glyph(snes_ovl_font8x8_glyph('[')), table_glyph(FONT8X8['[' - 0x20]));
  // 0x7F is outside the full font's range and falls back to '?'.
  EXPECT_EQ(table_glyph(snes_ovl_font8x8_glyph(0x7F)), table_glyph(FONT8X8['?' - 0x20]));
  // The upper-case table is the first part of the full one.
  for (int i = 0; i < 59; i++) EXPECT_EQ(table_glyph(FONT8[i]), table_glyph(FONT8X8[i])) << i;
  // Every printable glyph but space has ink.
  for (int i = 1; i < 95; i++) {
    int ink = 0;
    for (int r = 0; r < 8; r++) ink |= FONT8X8[i][r];
    EXPECT_NE(ink, 0) << (char)(i + 0x20);
  }
}

TEST(OverlayPrimitives, TextAdvancesByScaleAndClips) {
  Canvas c(64, 32);
  snes_ovl_draw_text(c.data(), 64, 32, -8, 0, "IIA", kRed, 2);
  // "I" at -8 lies half outside; the second "I" at 8, "A" at 24, 16 wide.
  Canvas ref(64, 32);
  // The reference is placed 16 pixels apart because each scale-2 character advances 8 * 2.
  snes_ovl_draw_char(ref.data(), 64, 32, -8, 0, 'I', kRed, 2);
  snes_ovl_draw_char(ref.data(), 64, 32, 8, 0, 'I', kRed, 2);
  snes_ovl_draw_char(ref.data(), 64, 32, 24, 0, 'A', kRed, 2);
  EXPECT_EQ(c.px, ref.px);
  EXPECT_GT(c.count(kRed), 0);

  Canvas none(16, 16);
  // Null text and scale 0 both draw nothing.
  snes_ovl_draw_text(none.data(), 16, 16, 0, 0, nullptr, kRed, 1);
  snes_ovl_draw_text(none.data(), 16, 16, 0, 0, "A", kRed, 0);
  EXPECT_EQ(none.count(kRed), 0);
}

TEST(OverlayPrimitives, ButtonIsARimWithTheLetter) {
  Canvas c(19, 19);
  // The rim reaches (9, 0) and (0, 9); inside, the disc is filled with 0xFF171B25, and the letter
  // sits at scale 1 in the 8x8 square starting at (5, 5).
  snes_ovl_draw_button(c.data(), 19, 19, 0, 0, 'A', kRed);
  EXPECT_EQ(c.at(9, 0), kRed);    // rim, top
  EXPECT_EQ(c.at(0, 9), kRed);    // rim, left
  EXPECT_EQ(c.at(9, 9 + 8), 0xFF171B25u);
  EXPECT_EQ(c.at(0, 0), 0u);      // outside the disc
  // The reference letter is drawn on the fill colour, so every pixel of the square must match, ink
  // and background alike.
  Canvas letter(19, 19, 0xFF171B25u);
  snes_ovl_draw_char(letter.data(), 19, 19, 5, 5, 'A', kRed, 1);
  for (int y = 5; y < 13; y++)
    for (int x = 5; x < 13; x++) EXPECT_EQ(c.at(x, y), letter.at(x, y)) << x << "," << y;
}

TEST(OverlayBlit, AlphaBlendsAndSkipsTransparent) {
  Canvas dst(3, 1, 0xFFFFFFFFu);
  uint32_t src[3] = {0x80000000u, 0x00123456u, 0xFF123456u};
  // The destination pitch is given in bytes: 12 for 3 pixels.
  snes_ovl_blit_panel_rect(dst.data(), 12, 3, 1, src, 3, 1, 0, 0, 3, 1);
  // A half-transparent black over white leaves 127 = 0x7F per channel, and the result is opaque.
  EXPECT_EQ(dst.at(0, 0), 0xFF7F7F7Fu);
  // Alpha 0 leaves the destination untouched, while alpha 0xFF copies the source as it is.
  EXPECT_EQ(dst.at(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dst.at(2, 0), 0xFF123456u);
}

// Every pixel is opaque and distinct, its low bits holding its index, so a pixel's value shows
// where it was sampled from.
std::vector<uint32_t> numbered(int w, int h) {
  std::vector<uint32_t> v((size_t)w * h);
  for (int i = 0; i < w * h; i++) v[i] = 0xFF000000u | (uint32_t)i;
  return v;
}

TEST(OverlayBlit, PanelScalesByNearestNeighbour) {
  std::vector<uint32_t> panel = numbered(512, 448);
  Canvas full(512, 448);
  snes_ovl_blit_panel_rect(full.data(), 512 * 4, 512, 448, panel.data(), 512, 448, 0, 0, 512, 448);
  EXPECT_EQ(full.px, panel);

  Canvas half(256, 224);
  // At half size, destination (x, y) samples source (2x, 2y).
  snes_ovl_blit_panel_rect(half.data(), 256 * 4, 256, 224, panel.data(), 512, 448, 0, 0, 256, 224);
  for (int y = 0; y < 224; y += 37)
    for (int x = 0; x < 256; x += 13) EXPECT_EQ(half.at(x, y), panel[(size_t)(2 * y) * 512 + 2 * x]);

  // Placed partly outside, with a destination pitch wider than the width.
  std::vector<uint32_t> wide(20 * 4, 0);
  uint32_t src[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
  // Each of the 2 source columns spans 2 destination columns, so with x = -1 the destination
  // column 0 is panel column 1, still source pixel 0, and column 1 starts source pixel 1. Only row
  // 3 of the 4-row destination lies inside the panel.
  snes_ovl_blit_panel_rect(wide.data(), 20 * 4, 2, 4, src, 2, 2, -1, 3, 4, 4);
  EXPECT_EQ(wide[3 * 20 + 0], 0xFF000001u);  // panel column 1
  EXPECT_EQ(wide[3 * 20 + 1], 0xFF000002u);  // panel column 2
  EXPECT_EQ(wide[3 * 20 + 2], 0u);           // beyond the destination width
  EXPECT_EQ(wide[2 * 20 + 0], 0u);

  // Refusals draw nothing.
  Canvas z(4, 4);
  // Zero pitch, null source and zero height each leave the canvas untouched.
  snes_ovl_blit_panel_rect(z.data(), 0, 4, 4, src, 2, 2, 0, 0, 4, 4);
  snes_ovl_blit_panel_rect(z.data(), 16, 4, 4, nullptr, 2, 2, 0, 0, 4, 4);
  snes_ovl_blit_panel_rect(z.data(), 16, 4, 4, src, 2, 2, 0, 0, 4, 0);
  EXPECT_EQ(z.count(0), 16);
}

TEST(OverlayBlit, AspectFitCentres) {
  std::vector<uint32_t> strip = numbered(512, 176);
  Canvas frame(512, 448);
  // A 512x176 strip in a 512x448 frame keeps its width and is letterboxed, with (448 - 176) / 2 =
  // 136 empty rows above.
  snes_ovl_blit_panel(frame.data(), 512 * 4, 512, 448, strip.data(), 512, 176);
  EXPECT_EQ(frame.at(0, 135), 0u);
  EXPECT_EQ(frame.at(0, 136), strip[0]);
  EXPECT_EQ(frame.at(511, 136 + 175), strip[175 * 512 + 511]);
  EXPECT_EQ(frame.at(0, 136 + 176), 0u);

  // A tall source into a wide frame: pillarboxed.
  std::vector<uint32_t> tall = numbered(100, 200);
  Canvas wide(400, 100);
  // 100x200 into 400x100 scales the height to 100 and the width to 50, centred at (400 - 50) / 2 =
  // 175 and ending at 224. Each destination pixel covers 2 source pixels, so (224, 99) samples
  // source (98, 198).
  snes_ovl_blit_panel(wide.data(), 400 * 4, 400, 100, tall.data(), 100, 200);
  EXPECT_EQ(wide.at(174, 0), 0u);
  EXPECT_EQ(wide.at(175, 0), tall[0]);
  EXPECT_EQ(wide.at(224, 99), tall[198 * 100 + 98]);
  EXPECT_EQ(wide.at(225, 0), 0u);
}

TEST(OverlayBlit, UpscaleCopiesWithoutBlending) {
  uint32_t src[2 * 3] = {0x00000001u, 0x80000002u, 0, 0x00000003u, 0x00000004u, 0};  // pitch of 3
  Canvas dst(4, 4, 0xFFFFFFFFu);
  // The source pitch is 12 bytes, 3 pixels of which 2 are used. Each source pixel becomes a 2x2
  // block, alpha included, with no blending against the white destination.
  snes_ovl_upscale_frame(dst.data(), 16, 4, 4, src, 12, 2, 2);
  uint32_t expect[4][4] = {{1, 1, 0x80000002u, 0x80000002u},
                           {1, 1, 0x80000002u, 0x80000002u},
                           {3, 3, 4, 4},
                           {3, 3, 4, 4}};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(dst.at(x, y), expect[y][x]);
}

TEST(OverlayImage, OutValuesForGivenAndNone) {
  uint32_t px[4];
  const uint32_t *p = px;
  int w = 7, h = 7;
  // A null image sets the out values to null and zeros and returns false.
  EXPECT_FALSE(snes_ovl_image_out(nullptr, 2, 2, &p, &w, &h));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // A null out pointer is skipped, and h still receives 2.
  EXPECT_TRUE(snes_ovl_image_out(px, 2, 2, &p, nullptr, &h));
  EXPECT_EQ(p, px);
  EXPECT_EQ(h, 2);
}

}  // namespace
