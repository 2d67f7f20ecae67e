// A small CPU canvas for the options panel: anti-aliased rounded rectangles,
// circles, round-ended lines and triangles from signed distances sampled at
// pixel centres, composited source-over into premultiplied ARGB. The caller
// owns the pixels; nothing here allocates or keeps state.
#pragma once
#include <cstdint>

// The columns of one row a drawing reached, [x0, x1); empty when x1 <= x0.
struct RpSpan {
  int32_t x0, x1;
};

struct RpCanvas {
  uint32_t *pixels;  // width x height, rows top to bottom, stride = width
  int32_t width;
  int32_t height;
  int32_t clip_x0, clip_y0;  // first writable column and row
  int32_t clip_x1, clip_y1;  // one past the last
  // Optional, one per row: every drawing widens its rows' spans to cover
  // the pixels it may have changed, so finishing can skip the rest.
  RpSpan *touched;
};

void rp_canvas_clip(RpCanvas *c, int x0, int y0, int x1, int y1);
void rp_canvas_noclip(RpCanvas *c);
void rp_clear(RpCanvas *c);

// Colours are straight-alpha 0xAARRGGBB.
void rp_fill_rrect(RpCanvas *c, float x, float y, float w, float h, float radius, uint32_t color);
void rp_stroke_rrect(RpCanvas *c, float x, float y, float w, float h, float radius, float stroke, uint32_t color);
void rp_fill_circle(RpCanvas *c, float cx, float cy, float r, uint32_t color);
void rp_stroke_circle(RpCanvas *c, float cx, float cy, float r, float stroke, uint32_t color);
void rp_line(RpCanvas *c, float x0, float y0, float x1, float y1, float width, uint32_t color);
void rp_tri(RpCanvas *c, float x0, float y0, float x1, float y1, float x2, float y2, uint32_t color);

uint32_t rp_mix(uint32_t a, uint32_t b, float t);
uint32_t rp_alpha(uint32_t color, float factor);

// Premultiplied to straight alpha over the whole buffer, for the host.
void rp_finish(RpCanvas *c);
// rp_finish for a canvas drawn over a known picture, into `out`: a pixel
// still equal to `before` takes `before_finished` (rp_finish of `before`) as
// it is. The canvas is left holding `before` again, ready for the next
// drawing over it. All are width x height words.
// Without `touched` spans every pixel is looked at. With them only the rows'
// spans, widened by `also` (when given: the spans of the drawing that `out`
// still shows); everywhere else `out` must already hold `before_finished`
// and the canvas `before`.
void rp_finish_over(RpCanvas *c, const uint32_t *before, const uint32_t *before_finished, uint32_t *out,
                    const RpSpan *also);
void rp_spans_clear(RpSpan *spans, int rows);

// One pixel composited with coverage `cov` (0..1); shared with the text.
void rp_blend(RpCanvas *c, int x, int y, float cov, uint32_t color);
// The alpha rp_blend works out for each 8-bit coverage v (coverage v / 255)
// of one colour, for rp_blend_row.
void rp_coverage_alphas(uint32_t color, float alphas[256]);
// A row of 8-bit coverages from (x, y) rightwards, clipped, each composited
// as rp_blend would with coverage v / 255; 0 leaves the pixel alone.
void rp_blend_row(RpCanvas *c, int x, int y, const uint8_t *coverage, int n, uint32_t color,
                  const float alphas[256]);
