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

void rp_blend(RpCanvas *c, int x, int y, float cov, uint32_t color) {
  if (x < c->clip_x0 || x >= c->clip_x1 || y < c->clip_y0 || y >= c->clip_y1 || !(cov > 0.0f)) return;
  float a = std::min(1.0f, cov * (float)(color >> 24) / 255.0f);
  if (!(a > 0.0f)) return;
  uint32_t &d = c->pixels[(size_t)y * (size_t)c->width + (size_t)x];
  float ia = 1.0f - a;
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    float v = (float)((d >> sh) & 0xFF) * ia + (float)((color >> sh) & 0xFF) * a + 0.5f;
    out |= std::min(255u, (uint32_t)v) << sh;
  }
  float va = 255.0f * a + (float)(d >> 24) * ia + 0.5f;
  out |= std::min(255u, (uint32_t)va) << 24;
  d = out;
}

namespace {

// For one colour and one coverage, compositing gives each channel as a
// function of that channel's old byte alone, so a long run of pixels with the
// same coverage becomes four lookups a pixel. The tables are filled by the
// per-pixel rule itself, so the two ways agree to the bit.
struct SolidBlend {
  uint32_t lut[4][256];  // each entry already in its channel's bits
};

void solid_blend_tables(SolidBlend *t, float cov, uint32_t color) {
  for (uint32_t d = 0; d < 256; d++) {
    uint32_t px = d * 0x01010101u;
    RpCanvas one{&px, 1, 1, 0, 0, 1, 1};
    rp_blend(&one, 0, 0, cov, color);
    for (int k = 0; k < 4; k++) t->lut[k][d] = px & (0xFFu << (8 * k));
  }
}

inline uint32_t solid_blend(const SolidBlend &t, uint32_t d) {
  return t.lut[0][d & 0xFF] | t.lut[1][(d >> 8) & 0xFF] | t.lut[2][(d >> 16) & 0xFF] | t.lut[3][d >> 24];
}

// Below this many pixels in a shape's box (or in a run of one coverage) the
// tables cost more than they save.
constexpr int kSolidTableMinPixels = 2048;
constexpr int kRunTableMinPixels = 96;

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
  // The band's columns at full coverage (horizontal distance below -1) are
  // one run, the same on every band row.
  int solid0 = cx1, solid1 = cx1;
  if (fill) {
    for (int i = cx0; i < cx1; i++) {
      float px = (float)i + 0.5f;
      if (std::max(x - px, px - (x + w)) < -1.0f) {
        if (solid0 == cx1) solid0 = i;
        solid1 = i + 1;
      }
    }
  }
  // Between the corners' columns (qx not above 0) a row's distance does
  // not depend on the column where the row lies above or below the straight
  // sides (qy above 0): one coverage for the whole run.
  int mid0 = cx1, mid1 = cx1;
  for (int i = cx0; i < cx1; i++) {
    if (std::fabs((float)i + 0.5f - mx) - hx <= 0.0f) {
      if (mid0 == cx1) mid0 = i;
      mid1 = i + 1;
    }
  }
  SolidBlend solid;
  const bool use_solid = fill && (int64_t)(cx1 - cx0) * (cy1 - cy0) >= kSolidTableMinPixels;
  if (use_solid) solid_blend_tables(&solid, 1.0f, color);
  auto edge = [&](int i, int j, float d) {
    float cov = stroke > 0.0f ? m - std::fabs(d + m) + 0.5f : 0.5f - d;
    cov = std::min(cov, 1.0f);
    if (cov < 0.0f) return;
    if (use_solid && cov == 1.0f) {
      uint32_t &p = c->pixels[(size_t)j * (size_t)c->width + (size_t)i];
      p = solid_blend(solid, p);
    } else {
      rp_blend(c, i, j, cov, color);
    }
  };
  for (int j = cy0; j < cy1; j++) {
    float py = (float)j + 0.5f;
    uint32_t *row = c->pixels + (size_t)j * (size_t)c->width;
    // Away from the corners only the horizontal distance counts: no sqrt.
    bool band = fill && py > y + r + 1.5f && py < y + h - (r + 1.5f);
    if (band) {
      for (int i = cx0; i < solid0; i++) {
        float px = (float)i + 0.5f;
        edge(i, j, std::max(x - px, px - (x + w)));
      }
      if (use_solid) {
        for (int i = solid0; i < solid1; i++) row[i] = solid_blend(solid, row[i]);
      } else {
        for (int i = solid0; i < solid1; i++) rp_blend(c, i, j, 1.0f, color);
      }
      for (int i = solid1; i < cx1; i++) {
        float px = (float)i + 0.5f;
        edge(i, j, std::max(x - px, px - (x + w)));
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
    if (std::fabs(py - my) - hy > 0.0f && mid1 - mid0 >= kRunTableMinPixels) {
      for (int i = cx0; i < mid0; i++) edge(i, j, general(i));
      float d = general(mid0);
      float cov = std::min(stroke > 0.0f ? m - std::fabs(d + m) + 0.5f : 0.5f - d, 1.0f);
      if (cov >= 0.0f) {
        if (use_solid && cov == 1.0f) {
          for (int i = mid0; i < mid1; i++) row[i] = solid_blend(solid, row[i]);
        } else {
          SolidBlend run;
          solid_blend_tables(&run, cov, color);
          for (int i = mid0; i < mid1; i++) row[i] = solid_blend(run, row[i]);
        }
      }
      for (int i = mid1; i < cx1; i++) edge(i, j, general(i));
      continue;
    }
    for (int i = cx0; i < cx1; i++) edge(i, j, general(i));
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
  for (int j = j0; j < j1; j++) {
    for (int i = i0; i < i1; i++) {
      float px = (float)i + 0.5f - x0, py = (float)j + 0.5f - y0;
      float t = l2 > 0.0f ? std::clamp((px * dx + py * dy) / l2, 0.0f, 1.0f) : 0.0f;
      float ex = px - t * dx, ey = py - t * dy;
      float cov = std::clamp(h - std::sqrt(ex * ex + ey * ey) + 0.5f, 0.0f, 1.0f);
      rp_blend(c, i, j, cov, color);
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
  for (int j = j0; j <= j1; j++) {
    for (int i = i0; i <= i1; i++) {
      float px = (float)i + 0.5f, py = (float)j + 0.5f;
      float worst = -1e30f;
      for (int k = 0; k < 3; k++) {
        float d = inv[k] > 0.0f ? (ey[k] * (px - vx[k]) - ex[k] * (py - vy[k])) * inv[k] : 0.0f;
        worst = std::max(worst, d);
      }
      rp_blend(c, i, j, std::clamp(0.5f - worst, 0.0f, 1.0f), color);
    }
  }
}

uint32_t rp_mix(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 24; sh += 8) {
    float ca = (float)((a >> sh) & 0xFF), cb = (float)((b >> sh) & 0xFF);
    out |= ((uint32_t)(int)(ca + (cb - ca) * t + 0.5f) & 0xFF) << sh;
  }
  return out;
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

}  // namespace

void rp_finish(RpCanvas *c) {
  const Reciprocals &rec = reciprocals();
  size_t n = (size_t)c->width * (size_t)c->height;
  for (size_t k = 0; k < n; k++) c->pixels[k] = finish_pixel(rec, c->pixels[k]);
}

void rp_finish_over(RpCanvas *c, const uint32_t *before, const uint32_t *before_finished, uint32_t *out) {
  const Reciprocals &rec = reciprocals();
  size_t n = (size_t)c->width * (size_t)c->height;
  // A shape's interior over the background repeats its pixels in short
  // runs: the last conversion is kept.
  uint32_t last_in = 0, last_out = 0;
  uint32_t *px = c->pixels;
  for (size_t k = 0; k < n; k++) {
#if defined(__SSE2__)
    // Four at a time while nothing was drawn over them.
    while ((k & 3) == 0 && k + 4 <= n) {
      __m128i p4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + k));
      __m128i b4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(before + k));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(p4, b4)) != 0xFFFF) break;
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(before_finished + k)));
      k += 4;
    }
    if (k >= n) break;
#endif
    uint32_t p = px[k];
    if (p == before[k]) {
      out[k] = before_finished[k];
      continue;
    }
    px[k] = before[k];
    if (p != last_in) {
      last_in = p;
      last_out = finish_pixel(rec, p);
    }
    out[k] = last_out;
  }
}
