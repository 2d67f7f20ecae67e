// Overlay drawing primitives.
#include "runtime/rtl/overlay.h"

#include <cstddef>

namespace {

// The dark fill inside a button badge's rim.
enum : uint32_t { kBadgeInside = 0xFF171B25u };

// A drawing surface: row_length pixels per row, height rows.
struct Surface {
  uint32_t *pixels;
  int row_length;
  int height;
};

// Half-open span [x0, x1) x [y0, y1), in 64-bit so that far-away rectangles
// cannot wrap back onto the surface.
void fill_span(const Surface &s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t colour) {
  // Clipping comes first; a span that is empty or wholly off the surface, or a null surface, then
  // draws nothing.
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > s.row_length) x1 = s.row_length;
  if (y1 > s.height) y1 = s.height;
  if (!s.pixels || x0 >= x1 || y0 >= y1) return;
  for (int64_t y = y0; y < y1; y++) {
    // The row offset is multiplied in size_t so large surfaces do not overflow int.
    uint32_t *row = s.pixels + (size_t)y * (size_t)s.row_length;
    for (int64_t x = x0; x < x1; x++) row[x] = colour;
  }
}

void draw_glyph(const Surface &s, int x, int y, const uint8_t *glyph, uint32_t colour, int scale) {
  if (scale < 1) return;
  for (int r = 0; r < 8; r++) {
    for (int c = 0; c < 8; c++) {
      if (!(glyph[r] >> c & 1)) continue;
      // 64-bit so that a large scale or offset cannot overflow before clipping.
      int64_t px = (int64_t)x + (int64_t)c * scale, py = (int64_t)y + (int64_t)r * scale;
      fill_span(s, px, py, px + scale, py + scale, colour);
    }
  }
}

// Source over destination by the source alpha, per channel, rounding down: alpha 128 over black
// turns 255 into 128.
uint32_t blend(uint32_t src, uint32_t dst) {
  uint32_t a = src >> 24;
  if (a == 0) return dst;
  if (a == 255) return src;
  // The result is always opaque, whatever the destination's alpha.
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t sc = src >> shift & 0xFF, dc = dst >> shift & 0xFF;
    out |= ((sc * a + dc * (255 - a)) / 255) << shift;
  }
  return out;
}

}  // namespace

const uint8_t *snes_ovl_font8_glyph(int ch) {
  // Folds a-z onto A-Z (32 apart); characters past "Z", such as "{", become "?".
  if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
  if (ch < 0x20 || ch > 0x5A) ch = '?';
  // Space is row 0 and "Z" row 58, the last of FONT8's 59 rows.
  return FONT8[ch - 0x20];
}

const uint8_t *snes_ovl_font8x8_glyph(int ch) {
  if (ch < 0x20 || ch > 0x7E) ch = '?';
  return FONT8X8[ch - 0x20];
}

void snes_ovl_fill_rect(uint32_t *pixels, int row_length, int height, int x, int y, int w, int h, uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  fill_span({pixels, row_length, height}, x, y, (int64_t)x + w, (int64_t)y + h, colour);
}

void snes_ovl_stroke_rect(uint32_t *pixels, int row_length, int height, int x, int y, int w, int h,
                          uint32_t colour) {
  Surface s{pixels, row_length, height};
  // Inclusive right and bottom edges in 64 bits; with w 1 the two horizontal lines cover the same
  // pixels.
  int64_t right = (int64_t)x + w - 1, bottom = (int64_t)y + h - 1;
  if (w > 0) {
    fill_span(s, x, y, right + 1, (int64_t)y + 1, colour);
    fill_span(s, x, bottom, right + 1, bottom + 1, colour);
  }
  if (h > 0) {
    fill_span(s, x, y, (int64_t)x + 1, bottom + 1, colour);
    fill_span(s, right, y, right + 1, bottom + 1, colour);
  }
}

void snes_ovl_fill_disc(uint32_t *pixels, int row_length, int height, int cx, int cy, int radius, uint32_t colour) {
  if (radius < 0) return;
  Surface s{pixels, row_length, height};
  int64_t r2 = (int64_t)radius * radius;
  for (int64_t dy = -radius; dy <= radius; dy++) {
    // The widest dx of this row: the run is symmetric, so fill it as one span.
    int64_t dx = 0;
    while ((dx + 1) * (dx + 1) + dy * dy <= r2) dx++;
    if (dx * dx + dy * dy > r2) continue;
    // Each row is one span from cx - dx to cx + dx; radius 9 at dy 0 fills 19 pixels, the badge's
    // width.
    fill_span(s, (int64_t)cx - dx, (int64_t)cy + dy, (int64_t)cx + dx + 1, (int64_t)cy + dy + 1, colour);
  }
}

void snes_ovl_draw_char(uint32_t *pixels, int row_length, int height, int x, int y, int ch, uint32_t colour,
                        int scale) {
  draw_glyph({pixels, row_length, height}, x, y, snes_ovl_font8_glyph(ch), colour, scale);
}

void snes_ovl_draw_text(uint32_t *pixels, int row_length, int height, int x, int y, const char *text,
                        uint32_t colour, int scale) {
  if (!text || scale < 1) return;
  int64_t px = x;
  for (const char *p = text; *p; p++, px += 8 * (int64_t)scale) {
    // px only grows from x, so after these two checks it fits an int; characters wholly left of
    // the surface are skipped, and drawing stops past the right edge.
    if (px >= row_length) break;
    if (px + 8 * (int64_t)scale <= 0) continue;
    snes_ovl_draw_char(pixels, row_length, height, (int)px, y, (unsigned char)*p, colour, scale);
  }
}

void snes_ovl_draw_button(uint32_t *pixels, int row_length, int height, int x, int y, int letter, uint32_t colour) {
  // Radius 9 in colour, then radius 8 in the dark fill, leaves a 1-pixel rim; the glyph at +5 sits
  // near the centre at 9.
  snes_ovl_fill_disc(pixels, row_length, height, x + 9, y + 9, 9, colour);
  snes_ovl_fill_disc(pixels, row_length, height, x + 9, y + 9, 8, kBadgeInside);
  snes_ovl_draw_char(pixels, row_length, height, x + 5, y + 5, letter, colour, 1);
}

void snes_ovl_blit_panel_rect(uint32_t *dst, int dst_pitch_bytes, int dst_w, int dst_h, const uint32_t *src,
                              int src_w, int src_h, int x, int y, int w, int h) {
  if (!dst || !src || dst_pitch_bytes <= 0 || dst_w <= 0 || dst_h <= 0 || src_w <= 0 || src_h <= 0 || w <= 0 ||
      h <= 0)
    return;
  // Start indices skip the rows and columns that fall above or left of the destination.
  int i0 = y < 0 ? -y : 0, j0 = x < 0 ? -x : 0;
  for (int i = i0; i < h && (int64_t)y + i < dst_h; i++) {
    // Source row i * src_h / h in unsigned 64-bit: src_h 100 drawn at h 50 gives row 20 for i 10.
    const uint32_t *srow = src + (size_t)((uint64_t)(uint32_t)src_h * (uint32_t)i / (uint32_t)h) * (size_t)src_w;
    // Destination rows are stepped by the byte pitch, which may exceed dst_w * 4.
    uint32_t *drow = (uint32_t *)((uint8_t *)dst + (size_t)(y + i) * (size_t)dst_pitch_bytes);
    for (int j = j0; j < w && (int64_t)x + j < dst_w; j++) {
      uint32_t s = srow[(uint64_t)(uint32_t)j * (uint32_t)src_w / (uint32_t)w];
      drow[x + j] = blend(s, drow[x + j]);
    }
  }
}

void snes_ovl_blit_panel(uint32_t *dst, int dst_pitch_bytes, int dst_w, int dst_h, const uint32_t *src, int src_w,
                         int src_h) {
  if (dst_w <= 0 || dst_h <= 0 || src_w <= 0 || src_h <= 0) return;
  // Compares the aspect ratios by cross products: for 640 x 480 over 256 x 224, 143360 >= 122880,
  // so the width is 480 * 256 / 224 = 548, the height 479, and the panel sits at x 46.
  uint32_t W = (uint32_t)dst_w, H = (uint32_t)dst_h, w = (uint32_t)src_w, h = (uint32_t)src_h;
  uint32_t width = W, product = W * h;
  if (W * h >= H * w) {
    width = H * w / h;
    product = h * width;
  }
  uint32_t height = product / w;
  // Caps the height at the destination's after rounding.
  if (height > H) {
    height = H;
    width = H * w / h;
  }
  snes_ovl_blit_panel_rect(dst, dst_pitch_bytes, dst_w, dst_h, src, src_w, src_h, (int)((W - width) / 2),
                           (int)((H - height) / 2), (int)width, (int)height);
}

void snes_ovl_upscale_frame(uint32_t *dst, int dst_pitch_bytes, int dst_w, int dst_h, const uint32_t *src,
                            int src_pitch_bytes, int src_w, int src_h) {
  if (!dst || !src || dst_pitch_bytes <= 0 || src_pitch_bytes <= 0 || dst_w <= 0 || dst_h <= 0 || src_w <= 0 ||
      src_h <= 0)
    return;
  for (int y = 0; y < dst_h; y++) {
    // Each destination row takes source row y * src_h / dst_h; 224 rows drawn at 448 repeat each
    // row twice.
    size_t sy = (size_t)((uint64_t)y * (uint64_t)src_h / (uint64_t)dst_h);
    const uint32_t *srow = (const uint32_t *)((const uint8_t *)src + sy * (size_t)src_pitch_bytes);
    uint32_t *drow = (uint32_t *)((uint8_t *)dst + (size_t)y * (size_t)dst_pitch_bytes);
    for (int x = 0; x < dst_w; x++) drow[x] = srow[(uint64_t)x * (uint64_t)src_w / (uint64_t)dst_w];
  }
}

bool snes_ovl_image_out(const uint32_t *pixels, int w, int h, const uint32_t **pixels_out, int *w_out,
                        int *h_out) {
  // Without a picture the outputs become null, 0, 0.
  bool given = pixels != nullptr;
  if (pixels_out) *pixels_out = given ? pixels : nullptr;
  if (w_out) *w_out = given ? w : 0;
  if (h_out) *h_out = given ? h : 0;
  return given;
}
