#include "title/rp_canvas.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void rp_canvas_clip(RpCanvas *c, int x0, int y0, int x1, int y1) {
  c->clip_x0 = std::max(x0, 0);
  c->clip_y0 = std::max(y0, 0);
  c->clip_x1 = std::min(x1, c->width);
  c->clip_y1 = std::min(y1, c->height);
}

void rp_canvas_noclip(RpCanvas *c) { rp_canvas_clip(c, 0, 0, c->width, c->height); }

void rp_clear(RpCanvas *c) {
  std::fill(c->pixels, c->pixels + (size_t)c->width * (size_t)c->height, 0u);
}

namespace {

void touch(RpCanvas *c, int y, int x0, int x1) {
  if (!c->touched || x1 <= x0) return;
  RpSpan &s = c->touched[y];
  if (s.x1 <= s.x0) {
    s = RpSpan{x0, x1};
  } else {
    s.x0 = std::min(s.x0, x0);
    s.x1 = std::max(s.x1, x1);
  }
}

// The colour's blue, green and red as floats, with 255 in the alpha lane:
// the alpha then follows the very same expression as a colour channel.
struct Ink {
  uint32_t color;
#if defined(__SSE2__)
  __m128 s;
#endif
  explicit Ink(uint32_t col) : color(col) {
#if defined(__SSE2__)
    s = _mm_cvtepi32_ps(_mm_set_epi32(255, (int)((col >> 16) & 0xFF), (int)((col >> 8) & 0xFF), (int)(col & 0xFF)));
#endif
  }
};

// Source-over of one premultiplied pixel with the alpha `a` (0 < a <= 1)
// already worked out: per channel d x (1 - a) + s x a + 0.5, truncated and
// capped at 255, in 32-bit floats; for the alpha s is 255 (the sum is the
// same either way round).
inline uint32_t over(uint32_t d, float a, const Ink &ink) {
  float ia = 1.0f - a;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i di = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)d), zero), zero);
  __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(di), _mm_set1_ps(ia)), _mm_mul_ps(ink.s, _mm_set1_ps(a))),
                        _mm_set1_ps(0.5f));
  // Both packs saturate: the values are at least 0.5, and above 255 caps.
  __m128i q = _mm_cvttps_epi32(v);
  q = _mm_packs_epi32(q, q);
  return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(q, q));
#else
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    float v = (float)((d >> sh) & 0xFF) * ia + (float)((ink.color >> sh) & 0xFF) * a + 0.5f;
    out |= std::min(255u, (uint32_t)v) << sh;
  }
  float va = 255.0f * a + (float)(d >> 24) * ia + 0.5f;
  return out | std::min(255u, (uint32_t)va) << 24;
#endif
}

inline float alpha_of(float cov, uint32_t color) { return std::min(1.0f, cov * (float)(color >> 24) / 255.0f); }

// rp_blend without the clip test, for pixels already inside it.
inline void blend_in(uint32_t &d, float cov, const Ink &ink) {
  if (!(cov > 0.0f)) return;
  float a = alpha_of(cov, ink.color);
  if (!(a > 0.0f)) return;
  d = over(d, a, ink);
}

// A run of pixels under one coverage, four at a time where it can.
void blend_run(uint32_t *p, int n, float cov, const Ink &ink) {
  if (!(cov > 0.0f) || n <= 0) return;
  float a = alpha_of(cov, ink.color);
  if (!(a > 0.0f)) return;
  if (a == 1.0f) {
    // d x 0 + s + 0.5 truncates to s, and the alpha to 255: the colour.
    std::fill(p, p + n, ink.color | 0xFF000000u);
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128 va = _mm_set1_ps(1.0f - a), half = _mm_set1_ps(0.5f);
  const __m128 sa = _mm_mul_ps(ink.s, _mm_set1_ps(a));
  auto lanes = [&](__m128i d16) {
    __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(d16), va), sa), half);
    return _mm_cvttps_epi32(v);
  };
  for (; i + 4 <= n; i += 4) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
    __m128i q0 = lanes(_mm_unpacklo_epi16(lo, zero)), q1 = lanes(_mm_unpackhi_epi16(lo, zero));
    __m128i q2 = lanes(_mm_unpacklo_epi16(hi, zero)), q3 = lanes(_mm_unpackhi_epi16(hi, zero));
    __m128i out = _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i), out);
  }
#endif
  for (; i < n; i++) p[i] = over(p[i], a, ink);
}

}  // namespace

void rp_blend(RpCanvas *c, int x, int y, float cov, uint32_t color) {
  if (x < c->clip_x0 || x >= c->clip_x1 || y < c->clip_y0 || y >= c->clip_y1 || !(cov > 0.0f)) return;
  float a = alpha_of(cov, color);
  if (!(a > 0.0f)) return;
  touch(c, y, x, x + 1);
  uint32_t &d = c->pixels[(size_t)y * (size_t)c->width + (size_t)x];
  d = over(d, a, Ink(color));
}

void rp_coverage_alphas(uint32_t color, float alphas[256]) {
  for (int v = 0; v < 256; v++) alphas[v] = alpha_of((float)v / 255.0f, color);
}

void rp_blend_row(RpCanvas *c, int x, int y, const uint8_t *coverage, int n, uint32_t color,
                  const float alphas[256]) {
  if (y < c->clip_y0 || y >= c->clip_y1) return;
  int i0 = std::max(x, c->clip_x0), i1 = std::min(x + n, c->clip_x1);
  if (i0 >= i1) return;
  touch(c, y, i0, i1);
  Ink ink(color);
  uint32_t *row = c->pixels + (size_t)y * (size_t)c->width;
  for (int i = i0; i < i1; i++) {
    uint8_t v = coverage[i - x];
    if (v == 0 || !(alphas[v] > 0.0f)) continue;
    row[i] = over(row[i], alphas[v], ink);
  }
}

namespace {

void rrect(RpCanvas *c, float x, float y, float w, float h, float radius, float stroke, uint32_t color) {
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  int cx0 = std::max(c->clip_x0, (int)std::floor(x) - 1);
  int cx1 = std::min(c->clip_x1, (int)std::ceil(x + w) + 1);
  int cy0 = std::max(c->clip_y0, (int)std::floor(y) - 1);
  int cy1 = std::min(c->clip_y1, (int)std::ceil(y + h) + 1);
  if (cx0 >= cx1 || cy0 >= cy1) return;
  float r = std::min(std::min(w / 2, radius), h / 2);
  float mx = x + w / 2, my = y + h / 2;
  float hx = w / 2 - r, hy = h / 2 - r;
  float m = stroke / 2;
  const bool fill = !(stroke > 0.0f);
  const Ink ink(color);
  // The band's columns at full coverage (horizontal distance below -1) are
  // one run, the same on every band row. Both tests below only change once
  // from each end toward the middle, so their runs are found from the ends.
  int solid0 = cx1, solid1 = cx1;
  if (fill) {
    auto solid = [&](int i) {
      float px = (float)i + 0.5f;
      return std::max(x - px, px - (x + w)) < -1.0f;
    };
    solid0 = cx0;
    while (solid0 < cx1 && !solid(solid0)) solid0++;
    solid1 = cx1;
    while (solid1 > solid0 && !solid(solid1 - 1)) solid1--;
    if (solid0 == solid1) solid0 = solid1 = cx1;
  }
  // Between the corners' columns (qx not above 0) a row's distance does
  // not depend on the column where the row lies above or below the straight
  // sides (qy above 0): one coverage for the whole run.
  auto middle = [&](int i) { return std::fabs((float)i + 0.5f - mx) - hx <= 0.0f; };
  int mid0 = cx0;
  while (mid0 < cx1 && !middle(mid0)) mid0++;
  int mid1 = cx1;
  while (mid1 > mid0 && !middle(mid1 - 1)) mid1--;
  if (mid0 == mid1) mid0 = mid1 = cx1;
  auto coverage = [&](float d) {
    float cov = stroke > 0.0f ? m - std::fabs(d + m) + 0.5f : 0.5f - d;
    return std::min(cov, 1.0f);
  };
  for (int j = cy0; j < cy1; j++) {
    float py = (float)j + 0.5f;
    uint32_t *row = c->pixels + (size_t)j * (size_t)c->width;
    touch(c, j, cx0, cx1);
    // Away from the corners only the horizontal distance counts: no sqrt.
    bool band = fill && py > y + r + 1.5f && py < y + h - (r + 1.5f);
    if (band) {
      for (int i = cx0; i < solid0; i++) {
        float px = (float)i + 0.5f;
        blend_in(row[i], coverage(std::max(x - px, px - (x + w))), ink);
      }
      blend_run(row + solid0, solid1 - solid0, 1.0f, ink);
      for (int i = solid1; i < cx1; i++) {
        float px = (float)i + 0.5f;
        blend_in(row[i], coverage(std::max(x - px, px - (x + w))), ink);
      }
      continue;
    }
    auto general = [&](int i) {
      float px = (float)i + 0.5f;
      float qx = std::fabs(px - mx) - hx, qy = std::fabs(py - my) - hy;
      float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
      // The root of a lone square is the number itself, exactly; only the
      // corners need the real one.
      float len = ox == 0.0f ? oy : (oy == 0.0f ? ox : std::sqrt(ox * ox + oy * oy));
      return len + std::min(std::max(qx, qy), 0.0f) - r;
    };
    if (std::fabs(py - my) - hy > 0.0f && mid1 > mid0) {
      for (int i = cx0; i < mid0; i++) blend_in(row[i], coverage(general(i)), ink);
      blend_run(row + mid0, mid1 - mid0, coverage(general(mid0)), ink);
      for (int i = mid1; i < cx1; i++) blend_in(row[i], coverage(general(i)), ink);
      continue;
    }
    if (!fill && std::fabs(py - my) - hy <= 0.0f) {
      // Beside the straight sides the distance is max(qx, qy) - r, which
      // only falls toward the middle column; deep inside the band nothing
      // is drawn, so work in from both ends and stop at the first pixel
      // that deep.
      auto deep = [&](float d) { return d + m < 0.0f && !(coverage(d) > 0.0f); };
      int i = cx0;
      for (; i < cx1; i++) {
        float d = general(i);
        if (deep(d)) break;
        blend_in(row[i], coverage(d), ink);
      }
      for (int k = cx1 - 1; k > i; k--) {
        float d = general(k);
        if (deep(d)) break;
        blend_in(row[k], coverage(d), ink);
      }
      continue;
    }
    for (int i = cx0; i < cx1; i++) blend_in(row[i], coverage(general(i)), ink);
  }
}

}  // namespace

void rp_fill_rrect(RpCanvas *c, float x, float y, float w, float h, float radius, uint32_t color) {
  rrect(c, x, y, w, h, radius, 0.0f, color);
}

void rp_stroke_rrect(RpCanvas *c, float x, float y, float w, float h, float radius, float stroke, uint32_t color) {
  rrect(c, x, y, w, h, radius, stroke, color);
}

void rp_fill_circle(RpCanvas *c, float cx, float cy, float r, uint32_t color) {
  rrect(c, cx - r, cy - r, 2 * r, 2 * r, r, 0.0f, color);
}

void rp_stroke_circle(RpCanvas *c, float cx, float cy, float r, float stroke, uint32_t color) {
  rrect(c, cx - r, cy - r, 2 * r, 2 * r, r, stroke, color);
}

void rp_line(RpCanvas *c, float x0, float y0, float x1, float y1, float width, uint32_t color) {
  float h = width / 2;
  int i0 = (int)std::floor(std::min(x0, x1) - h - 1), i1 = (int)std::ceil(std::max(x0, x1) + h + 1);
  int j0 = (int)std::floor(std::min(y0, y1) - h - 1), j1 = (int)std::ceil(std::max(y0, y1) + h + 1);
  i0 = std::max(i0, c->clip_x0);
  i1 = std::min(i1, c->clip_x1);
  j0 = std::max(j0, c->clip_y0);
  j1 = std::min(j1, c->clip_y1);
  float dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
  const Ink ink(color);
  for (int j = j0; j < j1; j++) {
    uint32_t *row = c->pixels + (size_t)j * (size_t)c->width;
    touch(c, j, i0, i1);
    for (int i = i0; i < i1; i++) {
      float px = (float)i + 0.5f - x0, py = (float)j + 0.5f - y0;
      float t = l2 > 0.0f ? std::clamp((px * dx + py * dy) / l2, 0.0f, 1.0f) : 0.0f;
      float ex = px - t * dx, ey = py - t * dy;
      float cov = std::clamp(h - std::sqrt(ex * ex + ey * ey) + 0.5f, 0.0f, 1.0f);
      blend_in(row[i], cov, ink);
    }
  }
}

void rp_tri(RpCanvas *c, float x0, float y0, float x1, float y1, float x2, float y2, uint32_t color) {
  // One winding for all three edges, so "outside" has one sign.
  if ((y2 - y0) * (x1 - x0) - (x2 - x0) * (y1 - y0) < 0.0f) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const float vx[3] = {x0, x1, x2}, vy[3] = {y0, y1, y2};
  int i0 = std::max(c->clip_x0, (int)std::floor(std::min({x0, x1, x2})) - 1);
  int i1 = std::min(c->clip_x1 - 1, (int)std::ceil(std::max({x0, x1, x2})) + 1);
  int j0 = std::max(c->clip_y0, (int)std::floor(std::min({y0, y1, y2})) - 1);
  int j1 = std::min(c->clip_y1 - 1, (int)std::ceil(std::max({y0, y1, y2})) + 1);
  float ex[3], ey[3], inv[3];
  for (int k = 0; k < 3; k++) {
    ex[k] = vx[(k + 1) % 3] - vx[k];
    ey[k] = vy[(k + 1) % 3] - vy[k];
    float len = std::sqrt(ex[k] * ex[k] + ey[k] * ey[k]);
    inv[k] = len > 0.0f ? 1.0f / len : 0.0f;
  }
  const Ink ink(color);
  for (int j = j0; j <= j1; j++) {
    uint32_t *row = c->pixels + (size_t)j * (size_t)c->width;
    touch(c, j, i0, i1 + 1);
    for (int i = i0; i <= i1; i++) {
      float px = (float)i + 0.5f, py = (float)j + 0.5f;
      float worst = -1e30f;
      for (int k = 0; k < 3; k++) {
        float d = inv[k] > 0.0f ? (ey[k] * (px - vx[k]) - ex[k] * (py - vy[k])) * inv[k] : 0.0f;
        worst = std::max(worst, d);
      }
      blend_in(row[i], std::clamp(0.5f - worst, 0.0f, 1.0f), ink);
    }
  }
}

uint32_t rp_mix(uint32_t a, uint32_t b, float t) {
#if defined(__SSE2__)
  // The four channels at once, in the same order of operations.
  const __m128i zero = _mm_setzero_si128();
  auto lanes = [&](uint32_t c) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)c), zero), zero));
  };
  __m128 ca = lanes(a), cb = lanes(b);
  __m128 v = _mm_add_ps(_mm_add_ps(ca, _mm_mul_ps(_mm_sub_ps(cb, ca), _mm_set1_ps(t))), _mm_set1_ps(0.5f));
  __m128i q = _mm_and_si128(_mm_cvttps_epi32(v), _mm_set1_epi32(0xFF));
  q = _mm_packs_epi32(q, q);
  return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(q, q));
#else
  uint32_t out = 0;
  for (int sh = 0; sh <= 24; sh += 8) {
    float ca = (float)((a >> sh) & 0xFF), cb = (float)((b >> sh) & 0xFF);
    out |= ((uint32_t)(int)(ca + (cb - ca) * t + 0.5f) & 0xFF) << sh;
  }
  return out;
#endif
}

uint32_t rp_alpha(uint32_t color, float factor) {
  float a = (float)(color >> 24) * factor + 0.5f;
  int ai = std::clamp((int)a, 0, 255);
  if (a < 0.0f) ai = 0;
  return (color & 0x00FFFFFFu) | ((uint32_t)ai << 24);
}

namespace {

// c x 255 / a, truncated, as a multiply: with 24 fraction bits the rounded-up
// reciprocal is exact for every c x 255 below 2^16 and a below 256.
struct Reciprocals {
  uint64_t of[256];
  Reciprocals() {
    of[0] = 0;
    for (uint64_t a = 1; a < 256; a++) of[a] = ((1ull << 24) + a - 1) / a;
  }
};

const Reciprocals &reciprocals() {
  static const Reciprocals r;
  return r;
}

inline uint32_t finish_pixel(const Reciprocals &rec, uint32_t p) {
  uint32_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  uint64_t inv = rec.of[a];
  uint32_t out = a << 24;
  for (int sh = 0; sh <= 16; sh += 8)
    out |= std::min(255u, (uint32_t)(((uint64_t)((p >> sh) & 0xFF) * 255u * inv) >> 24)) << sh;
  return out;
}

#if defined(__SSE2__)
// Four pixels at once. c x 255 / a in 32-bit floats truncates to the
// integer quotient: c x 255 is exact, and the division's rounding error
// (below q x 2^-24, at most 0.004 / a) never reaches the next integer, which
// a fraction of the quotient misses by at least 1 / a. Alpha 255 divides
// exactly; alpha 0 gives the word 0.
inline __m128i finish4(__m128i p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128 k255 = _mm_set1_ps(255.0f);
  auto quotient = [&](__m128i px16) {
    __m128 f = _mm_cvtepi32_ps(px16);
    __m128 a = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(f, k255), a));
  };
  __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
  __m128i q01 = _mm_packs_epi32(quotient(_mm_unpacklo_epi16(lo, zero)), quotient(_mm_unpackhi_epi16(lo, zero)));
  __m128i q23 = _mm_packs_epi32(quotient(_mm_unpacklo_epi16(hi, zero)), quotient(_mm_unpackhi_epi16(hi, zero)));
  const __m128i alpha = _mm_set1_epi32((int)0xFF000000u);
  __m128i out = _mm_or_si128(_mm_andnot_si128(alpha, _mm_packus_epi16(q01, q23)), _mm_and_si128(p, alpha));
  __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(p, alpha), zero);
  return _mm_andnot_si128(transparent, out);
}
#endif

// rp_finish_over on one row's columns [x0, x1).
void finish_over_span(uint32_t *px, const uint32_t *before, const uint32_t *before_finished, uint32_t *out, int x0,
                      int x1) {
  int x = x0;
#if defined(__SSE2__)
  for (; x + 4 <= x1; x += 4) {
    __m128i p4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + x));
    __m128i b4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(before + x));
    __m128i f4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(before_finished + x));
    __m128i same = _mm_cmpeq_epi32(p4, b4);
    if (_mm_movemask_epi8(same) != 0xFFFF) {
      f4 = _mm_or_si128(_mm_and_si128(same, f4), _mm_andnot_si128(same, finish4(p4)));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(px + x), b4);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), f4);
  }
#endif
  const Reciprocals &rec = reciprocals();
  for (; x < x1; x++) {
    uint32_t p = px[x];
    if (p == before[x]) {
      out[x] = before_finished[x];
      continue;
    }
    px[x] = before[x];
    out[x] = finish_pixel(rec, p);
  }
}

}  // namespace

void rp_finish(RpCanvas *c) {
  const Reciprocals &rec = reciprocals();
  size_t n = (size_t)c->width * (size_t)c->height, k = 0;
  uint32_t *px = c->pixels;
#if defined(__SSE2__)
  for (; k + 4 <= n; k += 4) {
    __m128i p4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + k));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(px + k), finish4(p4));
  }
#endif
  for (; k < n; k++) px[k] = finish_pixel(rec, px[k]);
}

void rp_spans_clear(RpSpan *spans, int rows) {
  for (int y = 0; y < rows; y++) spans[y] = RpSpan{0, 0};
}

void rp_finish_over(RpCanvas *c, const uint32_t *before, const uint32_t *before_finished, uint32_t *out,
                    const RpSpan *also) {
  for (int y = 0; y < c->height; y++) {
    int x0 = 0, x1 = c->width;
    if (c->touched) {
      RpSpan s = c->touched[y];
      if (also && also[y].x1 > also[y].x0) {
        if (s.x1 > s.x0) s = RpSpan{std::min(s.x0, also[y].x0), std::max(s.x1, also[y].x1)};
        else s = also[y];
      }
      x0 = std::max(s.x0, 0);
      x1 = std::min(s.x1, c->width);
    }
    if (x0 >= x1) continue;
    size_t row = (size_t)y * (size_t)c->width;
    finish_over_span(c->pixels + row, before + row, before_finished + row, out + row, x0, x1);
  }
}
