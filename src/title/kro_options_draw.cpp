// [SECTION] State and geometry
// [SECTION] Frosted background
// [SECTION] Header and tabs
// [SECTION] Rows and the preset list
// [SECTION] Help, status, Apply and hints
// [SECTION] The layer hook
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "title/kro_options_internal.h"
#include "title/kro_options_draw.h"
#include "title/rp_canvas.h"
#include "title/rp_text.h"

// [SECTION] State and geometry

namespace {

// Colours are 32-bit with alpha in the top byte and red, green and blue below it, the layout
// make_blur packs and take_sample unpacks.
constexpr uint32_t kAccent = 0xFFFF4EC4;
constexpr uint32_t kCyan = 0xFF3EC6FF;
constexpr uint32_t kCream = 0xFFFFF8E8;
constexpr uint32_t kMuted = 0xFFC8BFA6;
constexpr uint32_t kAmber = 0xFFFFD27A;
// The frozen frame is averaged into a grid of 48 by 42 cells (2016 in all), and the backdrop
// samples that grid bilinearly instead of the full frame.
constexpr int kBlurW = 48, kBlurH = 42;
// Sample columns of the background kept per row of the grid; a wider panel
// (an output beyond 8K) works the columns past these out for every row.
constexpr int kSampleCols = 1024;

struct BlurAxis {
  int i0, i1;
  float f;
  bool outside;
};

// Everything the drawing keeps between presents: the layer handed to the host, the cached blur and
// backdrop, and the span buffers. kro_draw_reset frees the buffers and value-initialises the whole
// struct.
struct DrawState {
  // The pixels given to the host as the answer; capacity counts pixels, not bytes, and only grows.
  uint32_t *layer;
  size_t capacity;
  // The panel rectangle in output pixels, taken from kro_panel_geometry on every redraw.
  int lx, ly, lw, lh;
  // Set by animate while a tab or highlight slide has not arrived, so render_panel draws again on
  // the next present instead of reusing the layer.
  bool animating;
  // The output size last drawn for; a change marks the layer as not fresh.
  int last_out_w, last_out_h;
  // With last_frame, decides when the blur is rebuilt: on a new opening of the menu or a different
  // frozen-frame pointer.
  double last_opened_at;
  const uint32_t *last_frame;
  // The time of the last redraw forced by the quarter-second timer in render_panel.
  double last_timed;
  // The blurred grid packed as opaque colours, one per cell, row by row.
  uint32_t blur[kBlurW * kBlurH];
  // False when the request had no usable frozen frame; the background is then drawn black.
  bool blur_valid;
  uint32_t blur_made;  // counts blur rebuilds, so the backdrop knows its blur
  // The frosted background with its border, premultiplied and finished: it
  // changes only with the blur, the geometry and the picture's rectangle, so
  // a redraw copies it instead of sampling the blur per pixel.
  uint32_t *backdrop, *backdrop_done;
  // The premultiplied drawing surface over the backdrop; finishing puts the
  // backdrop back wherever it was drawn over, so it starts each redraw clean.
  uint32_t *work;
  // True once finishing has put the backdrop back into work, so start_canvas can skip the full
  // copy.
  bool work_clean;
  // The rows' spans each drawing on the work surface reached, this one's and
  // the last one's: the layer differs from the finished backdrop only inside
  // the last one's, so finishing looks at both and nothing else.
  RpSpan *spans[2];
  // Which of the two span buffers (0 or 1) this drawing records into; flipped after each tracked
  // finish.
  int spans_now;
  // Rows each span buffer holds; 0 after a failed allocation, and drawings then go untracked.
  size_t spans_capacity;
  // The layer holds the finished work surface of the last drawing, with the
  // last drawing's spans kept.
  bool layer_synced;
  // Pixels that each of backdrop, backdrop_done and work holds; 0 when any of the three failed to
  // allocate.
  size_t backdrop_capacity;
  bool backdrop_valid;
  // Everything the backdrop depends on; start_canvas compares it field by field and repaints the
  // backdrop on any difference.
  struct BackdropKey {
    int lx, ly, lw, lh, rect_x, rect_y, rect_w, rect_h;
    float s;
    uint32_t blur_made;
    bool blur_valid;
  } backdrop_key;
  // The first visible row of the option list, kept between drawings so the list scrolls only when
  // the focus leaves the window.
  int top;
  // The background's sample columns (every third) and, for the grid rows
  // the current picture row lies between, each column's mix across.
  BlurAxis sample_cols[kSampleCols];
  uint32_t across_top[kSampleCols], across_bottom[kSampleCols];
  // The blur's working rows: averaged cells and one box pass.
  float blur_acc[kBlurW * kBlurH][3];
  float blur_tmp[kBlurW * kBlurH][3];
};

// The single drawing state, used from the main thread only.
DrawState s_draw;

// Per-drawing geometry as render_panel builds it: s is the scale, P the inner margin (28·s), CW
// the content width between the margins, and W and H the output size.
struct Panel {
  float s, P, CW;
  int W, H;
  const HostModalLayerRequest *req;
};

}  // namespace

KroPanelGeometry kro_panel_geometry(int W, int H) {
  KroPanelGeometry g;
  // The scale is the smaller of a width fit and a height fit, never under 0.42. For 1920×1080 it
  // is min(1.68, 1.174) = 1.174, so m ≈ 28.2, and the panel is min(1863.6, 751.3) → 751 wide and
  // 1023 high, at x = 1920 − 751 − 28 = 1141, y = 28.
  g.s = std::max(0.42f, std::min(0.56f * (float)W / 640.0f, (float)H / 920.0f));
  float m = 24.0f * g.s;
  int lw = (int)std::min((float)W - 2 * m, 640.0f * g.s);
  int lh = (int)((float)H - 2 * 24.0f * g.s);
  // Each side is held to at least 60 pixels.
  g.w = lw <= 60 ? 60 : lw;
  g.h = lh <= 60 ? 60 : lh;
  // The panel is anchored to the right edge and to the top margin.
  g.x = W - g.w - (int)m;
  g.y = (int)m;
  return g;
}

// Every buffer is freed and the state zeroed, so the next present allocates again and rebuilds the
// backdrop from scratch.
void kro_draw_reset(void) {
  free(s_draw.layer);
  free(s_draw.backdrop);
  free(s_draw.backdrop_done);
  free(s_draw.work);
  free(s_draw.spans[0]);
  free(s_draw.spans[1]);
  s_draw = DrawState{};
}

namespace {

// [SECTION] Frosted background

void make_blur(const uint32_t *frame, int w, int h) {
  float (&acc)[kBlurW * kBlurH][3] = s_draw.blur_acc;
  for (int cy = 0; cy < kBlurH; cy++) {
    // Each cell averages every second pixel in both directions of its share of the frame. For
    // 640×480, cell 0 spans x 0..12 and y 0..10, which gives 7 × 6 = 42 samples.
    int y0 = cy * h / kBlurH, y1 = (cy + 1) * h / kBlurH;
    for (int cx = 0; cx < kBlurW; cx++) {
      int x0 = cx * w / kBlurW, x1 = (cx + 1) * w / kBlurW;
      float r = 0, g = 0, b = 0;
      int n = 0;
      for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
          uint32_t p = frame[(size_t)y * w + x];
          r += (float)((p >> 16) & 0xFF);
          g += (float)((p >> 8) & 0xFF);
          b += (float)(p & 0xFF);
          n++;
        }
      float *a = acc[cy * kBlurW + cx];
      // A cell can be empty when the frame is narrower than 48 or shorter than 42 pixels; it is
      // then black.
      a[0] = n ? r / n : 0;
      a[1] = n ? g / n : 0;
      a[2] = n ? b / n : 0;
    }
  }
  float (&tmp)[kBlurW * kBlurH][3] = s_draw.blur_tmp;
  // Two passes of a 5×5 box average. Neighbours off the grid are left out, so a corner cell
  // averages only 9 cells.
  for (int pass = 0; pass < 2; pass++) {
    for (int cy = 0; cy < kBlurH; cy++)
      for (int cx = 0; cx < kBlurW; cx++) {
        float sum[3] = {0, 0, 0};
        int n = 0;
        for (int dy = -2; dy <= 2; dy++)
          for (int dx = -2; dx <= 2; dx++) {
            int x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= kBlurW || y >= kBlurH) continue;
            for (int k = 0; k < 3; k++) sum[k] += acc[y * kBlurW + x][k];
            n++;
          }
        for (int k = 0; k < 3; k++) tmp[cy * kBlurW + cx][k] = sum[k] / n;
      }
    // Copying the result back makes the second pass blur the first pass's output.
    memcpy(acc, tmp, sizeof acc);
  }
  // The averages of bytes stay within 0..255; the float-to-integer conversion drops the fraction.
  for (int i = 0; i < kBlurW * kBlurH; i++)
    s_draw.blur[i] = 0xFF000000u | ((uint32_t)acc[i][0] << 16) | ((uint32_t)acc[i][1] << 8) | (uint32_t)acc[i][2];
}

// Where a sample falls along one axis of the blur grid: the two cells and
// the second one's weight; more than a cell off the grid is black.
BlurAxis blur_axis(float t, int cells) {
  if (t < -1.0f || t > (float)cells) return BlurAxis{0, 0, 0.0f, true};
  // A sample up to one cell off the grid clamps onto the edge. t = −0.5 gives cells 0 and 1 with
  // weight 0, and t = 47.3 on 48 cells gives cell 47 twice.
  t = std::clamp(t, 0.0f, (float)(cells - 1));
  int i0 = (int)t;
  return BlurAxis{i0, std::min(i0 + 1, cells - 1), t - (float)i0, false};
}

// The grid's row y mixed across the column's two cells.
uint32_t blur_across(int y, const BlurAxis &col) {
  return rp_mix(s_draw.blur[y * kBlurW + col.i0], s_draw.blur[y * kBlurW + col.i1], col.f);
}

// The tinted sample at alpha a, premultiplied.
uint32_t premultiply(uint32_t sample, float a) {
  // The alpha is rounded from a: a = 0.93 gives 0.93 × 255 + 0.5 = 237.65, which becomes 237. The
  // loop scales blue, green and red (shifts 0, 8 and 16) by the same a.
  uint32_t pm = (uint32_t)(a * 255.0f + 0.5f) << 24;
  for (int sh = 0; sh <= 16; sh += 8) pm |= (uint32_t)((float)((sample >> sh) & 0xFF) * a + 0.5f) << sh;
  return pm;
}

// Paints the rounded panel shape. Each pixel takes the blur at the screen position under it,
// darkened by the tint and premultiplied at 0.93 times its corner coverage; pixels outside the
// rounded corners are 0.
void paint_background(RpCanvas *c, const Panel &p) {
  const HostModalLayerRequest &r = *p.req;
  float rad = 26.0f * p.s;
  float hw = (float)s_draw.lw / 2, hh = (float)s_draw.lh / 2;
  // The sample is taken on every third column that is drawn and held
  // across the columns (and rows) in between.
  uint32_t sample = 0, sample_full = 0;  // and premultiplied at full coverage
  // The tint and the premultiplication work on each channel alone: both
  // made once for every byte value, in all three channels at once.
  uint32_t tinted[256], full[256];
  for (uint32_t v = 0; v < 256; v++) {
    tinted[v] = rp_mix(0xFF000000u | v * 0x010101u, 0xFF0A1017, 0.74f);
    full[v] = premultiply(tinted[v], 0.93f);
  }
  // One cached column for each multiple of three: lw = 751 gives 251 columns (x = 0..750). Only
  // panels wider than 3072 pixels go past kSampleCols.
  int ncols = std::min((s_draw.lw + 2) / 3, kSampleCols);
  for (int k = 0; k < ncols; k++) {
    // Maps the column's screen centre into grid coordinates of the picture rectangle, with cell
    // centres at whole numbers. Without a picture rectangle, u = −10 puts every column off the
    // grid, so it is drawn black.
    float u = r.rect_w > 0 ? ((float)(s_draw.lx + 3 * k) + 0.5f - (float)r.rect_x) / (float)r.rect_w * kBlurW - 0.5f
                           : -10.0f;
    s_draw.sample_cols[k] = blur_axis(u, kBlurW);
  }
  int top_row = -1, bottom_row = -1;  // the grid rows the mixes across are of
  for (int y = 0; y < s_draw.lh; y++) {
    float py = (float)y + 0.5f;
    // The vertical distance beyond the inner rectangle inset by the radius; at or below zero, the
    // row lies beside the straight sides.
    float qy = std::fabs(py - hh) - (hh - rad);
    uint32_t *row = c->pixels + (size_t)y * s_draw.lw;
    float v = r.rect_h > 0 ? ((float)(s_draw.ly + y) + 0.5f - (float)r.rect_y) / (float)r.rect_h * kBlurH - 0.5f
                           : -10.0f;
    BlurAxis ay = blur_axis(v, kBlurH);
    // The row is black when there is no blur or when it lies more than a cell off the picture.
    bool black = !s_draw.blur_valid || ay.outside;
    // The mixes across are recomputed only when the grid row changes, so consecutive screen rows
    // between the same two grid rows reuse them.
    if (!black && ay.i0 != top_row) {
      for (int k = 0; k < ncols; k++) s_draw.across_top[k] = blur_across(ay.i0, s_draw.sample_cols[k]);
      top_row = ay.i0;
    }
    if (!black && ay.i1 != bottom_row) {
      for (int k = 0; k < ncols; k++) s_draw.across_bottom[k] = blur_across(ay.i1, s_draw.sample_cols[k]);
      bottom_row = ay.i1;
    }
    auto coverage = [&](int x) {
      float px = (float)x + 0.5f;
      float qx = std::fabs(px - hw) - (hw - rad);
      // The signed distance to the rounded rectangle. Coverage rad − d + 0.5 gives a one-pixel
      // soft edge, so a pixel whose centre lies exactly on the curve (d = rad) gets 0.5.
      float d = qx > 0 && qy > 0 ? std::sqrt(qx * qx + qy * qy) : std::max(qx, qy);
      return std::min(1.0f, rad - d + 0.5f);
    };
    // The blur sampled bilinearly at the column (x a multiple of three):
    // across the columns' cells on the two grid rows, then between them.
    auto take_sample = [&](int x) {
      int k = x / 3;
      uint32_t blur = 0xFF000000;
      // Columns past the cache are worked out for each pixel instead.
      if (k < ncols) {
        if (!black && !s_draw.sample_cols[k].outside)
          blur = rp_mix(s_draw.across_top[k], s_draw.across_bottom[k], ay.f);
      } else {
        float u = r.rect_w > 0 ? ((float)(s_draw.lx + x) + 0.5f - (float)r.rect_x) / (float)r.rect_w * kBlurW - 0.5f
                               : -10.0f;
        BlurAxis ax = blur_axis(u, kBlurW);
        if (!black && !ax.outside) blur = rp_mix(blur_across(ay.i0, ax), blur_across(ay.i1, ax), ay.f);
      }
      uint32_t b = blur & 0xFF, g = (blur >> 8) & 0xFF, rd = (blur >> 16) & 0xFF;
      // Each channel goes through the per-byte tables on its own, blue from b, green from g and
      // red from rd.
      sample = 0xFF000000u | (tinted[b] & 0xFF) | (tinted[g] & 0xFF00) | (tinted[rd] & 0xFF0000);
      // Every entry of full shares one alpha, so it is taken from full[0].
      sample_full = (full[0] & 0xFF000000u) | (full[b] & 0xFF) | (full[g] & 0xFF00) | (full[rd] & 0xFF0000);
    };
    auto pixel = [&](int x, float cov) {
      if (cov <= 0) {
        row[x] = 0;
        return;
      }
      // A sample is taken only on multiples of three, and the pixels after it reuse it until the
      // next one.
      if (x % 3 == 0) take_sample(x);
      row[x] = cov == 1.0f ? sample_full : premultiply(sample, 0.93f * cov);
    };
    int x = 0;
    if (qy <= 0) {
      // Beside the straight sides the distance is max(qx, qy), which only
      // falls toward the middle: the fully covered columns are one run.
      for (; x < s_draw.lw; x++) {
        float cov = coverage(x);
        if (cov == 1.0f) break;
        pixel(x, cov);
      }
      // Scans back from the right edge to where full coverage ends, so the middle run needs no
      // coverage test per pixel.
      int end = s_draw.lw;
      while (end > x && coverage(end - 1) != 1.0f) end--;
      for (; x < end; x++) {
        if (x % 3 == 0) take_sample(x);
        row[x] = sample_full;
      }
    }
    // The right edge of the side rows, and every row in the corner bands, go through the coverage
    // test for each pixel.
    for (; x < s_draw.lw; x++) pixel(x, coverage(x));
  }
  // A faint border is stroked over the fill, inset half a pixel.
  rp_stroke_rrect(c, 0.5f, 0.5f, (float)s_draw.lw - 1, (float)s_draw.lh - 1, rad, 1.2f, 0x30FFFFFF);
}

// The surface to draw the panel on: the work surface holding the backdrop
// when that is still the one for this blur, geometry and picture rectangle
// (true), else the layer itself with the background painted straight in
// (false, when the backdrop cannot be allocated).
bool start_canvas(RpCanvas *c, const Panel &p) {
  const HostModalLayerRequest &r = *p.req;
  DrawState::BackdropKey key{s_draw.lx, s_draw.ly, s_draw.lw, s_draw.lh, r.rect_x, r.rect_y, r.rect_w, r.rect_h,
                             p.s,       s_draw.blur_made, s_draw.blur_valid};
  const DrawState::BackdropKey &k = s_draw.backdrop_key;
  // blur_made is part of the key, so any blur rebuild invalidates the backdrop even when the
  // geometry has not changed.
  bool same = s_draw.backdrop_valid && k.lx == key.lx && k.ly == key.ly && k.lw == key.lw && k.lh == key.lh &&
              k.rect_x == key.rect_x && k.rect_y == key.rect_y && k.rect_w == key.rect_w &&
              k.rect_h == key.rect_h && k.s == key.s && k.blur_made == key.blur_made &&
              k.blur_valid == key.blur_valid;
  size_t n = (size_t)s_draw.lw * (size_t)s_draw.lh;
  // Work and the layer held the old backdrop, so both lose their shortcuts.
  if (!same) {
    s_draw.backdrop_valid = false;
    s_draw.work_clean = false;
    s_draw.layer_synced = false;
    // The three buffers only grow, and the capacity counts only when all three were allocated.
    if (n > s_draw.backdrop_capacity) {
      free(s_draw.backdrop);
      free(s_draw.backdrop_done);
      free(s_draw.work);
      s_draw.backdrop = (uint32_t *)malloc(n * sizeof(uint32_t));
      s_draw.backdrop_done = (uint32_t *)malloc(n * sizeof(uint32_t));
      s_draw.work = (uint32_t *)malloc(n * sizeof(uint32_t));
      s_draw.backdrop_capacity = s_draw.backdrop && s_draw.backdrop_done && s_draw.work ? n : 0;
    }
    // Fallback: the background goes straight into the layer with no span tracking, and
    // render_panel then finishes the whole layer.
    if (s_draw.backdrop_capacity == 0) {
      *c = RpCanvas{s_draw.layer, s_draw.lw, s_draw.lh, 0, 0, s_draw.lw, s_draw.lh, nullptr};
      paint_background(c, p);
      return false;
    }
    RpCanvas b{s_draw.backdrop, s_draw.lw, s_draw.lh, 0, 0, s_draw.lw, s_draw.lh, nullptr};
    paint_background(&b, p);
    // backdrop stays premultiplied as the source for drawing; backdrop_done is its finished copy,
    // which the layer shows wherever nothing was drawn over.
    memcpy(s_draw.backdrop_done, s_draw.backdrop, n * sizeof(uint32_t));
    RpCanvas done{s_draw.backdrop_done, s_draw.lw, s_draw.lh, 0, 0, s_draw.lw, s_draw.lh, nullptr};
    rp_finish(&done);
    s_draw.backdrop_key = key;
    s_draw.backdrop_valid = true;
  }
  // The full copy is needed only when finishing did not already restore the backdrop into work.
  if (!s_draw.work_clean) {
    memcpy(s_draw.work, s_draw.backdrop, n * sizeof(uint32_t));
    s_draw.layer_synced = false;
  }
  // Cleared because this drawing will draw over work; render_panel sets it again after a finish
  // over the backdrop.
  s_draw.work_clean = false;
  *c = RpCanvas{s_draw.work, s_draw.lw, s_draw.lh, 0, 0, s_draw.lw, s_draw.lh, nullptr};
  // Two buffers with one entry per row, so the last drawing's spans survive while this one
  // records.
  if ((size_t)s_draw.lh > s_draw.spans_capacity) {
    free(s_draw.spans[0]);
    free(s_draw.spans[1]);
    s_draw.spans[0] = (RpSpan *)malloc((size_t)s_draw.lh * sizeof(RpSpan));
    s_draw.spans[1] = (RpSpan *)malloc((size_t)s_draw.lh * sizeof(RpSpan));
    s_draw.spans_capacity = s_draw.spans[0] && s_draw.spans[1] ? (size_t)s_draw.lh : 0;
    s_draw.layer_synced = false;
  }
  // Without span buffers, touched stays null and render_panel treats the drawing as untracked.
  if (s_draw.spans_capacity) {
    c->touched = s_draw.spans[s_draw.spans_now];
    rp_spans_clear(c->touched, s_draw.lh);
  }
  return true;
}

// [SECTION] Header and tabs

void animate(float *pos, float target) {
  // A negative position means there was no earlier one (hl_y is set to −1 when the highlight
  // goes), so it jumps. Otherwise each call covers 38% of the distance: a 100-pixel slide takes 12
  // calls to come within half a pixel.
  if (*pos < 0 || std::fabs(target - *pos) < 0.5f) {
    *pos = target;
    return;
  }
  *pos += (target - *pos) * 0.38f;
  if (std::fabs(target - *pos) < 0.5f) *pos = target;
  else s_draw.animating = true;
}

void draw_header(RpCanvas *c, const Panel &p) {
  float s = p.s;
  rp_text(c, 1, 40 * s, p.P, 24 * s, "Options", kCream, 0.6f * p.CW);
  // The game name's width is capped at 38% of the content width and right-aligned.
  float tw = std::min(rp_text_width(1, 14 * s, "THISTLEMOOR"), 0.38f * p.CW);
  rp_text(c, 1, 14 * s, p.P + p.CW - tw, 40 * s, "THISTLEMOOR", kCyan, 0.38f * p.CW);
  int backend = g_kro_svc.libra_backend();
  // The preview counts as live when the presenter has a back end or the OpenGL renderer is active.
  bool live = backend != 0 || g_kro_svc.gl_is_active();
  rp_fill_circle(c, p.P + 5 * s, 83 * s, 4.5f * s, live ? 0xFF5BE08A : 0xFFE0B45B);
  char line[64];
  // The separator and back end name appear only when a presenter back end is reported.
  snprintf(line, sizeof line, "Live preview%s%s", backend ? "  \xC2\xB7  " : "",
           backend == 2 ? "Vulkan" : (backend == 1 ? "OpenGL" : ""));
  rp_text(c, 0, 17 * s, p.P + 16 * s, 74 * s, line, kMuted, p.CW - 16 * s);
}

const char *const kTabNames[kKroTabs] = {"Video", "Display", "Audio", "Controls", "Shaders", "System"};

void draw_tabs(RpCanvas *c, const Panel &p) {
  // The tabs share the content width equally.
  float s = p.s, TW = p.CW / kKroTabs;
  rp_fill_rrect(c, p.P, 108 * s, p.CW, 44 * s, 12 * s, 0x38000000);
  float size = 17 * s;
  // One size serves every tab: it shrinks until each name fits the tab width less 8·s.
  for (const char *name : kTabNames) {
    float w = rp_text_width(1, size, name);
    if (w > TW - 8 * s && w > 0) size *= (TW - 8 * s) / w;
  }
  animate(&g_menu.tab_x, p.P + (float)g_menu.tab * TW);
  // The highlight is dimmer while the preset list is open.
  rp_fill_rrect(c, g_menu.tab_x + 3 * s, 111 * s, TW - 6 * s, 38 * s, 10 * s,
                g_menu.list ? 0x40FFFFFF : rp_alpha(kAccent, 0.85f));
  for (int t = 0; t < kKroTabs; t++)
    rp_text_center(c, 1, size, p.P + (float)t * TW, 108 * s, TW, 44 * s, kTabNames[t],
                   t == g_menu.tab ? 0xFFFFFFFF : kMuted);
}

// [SECTION] Rows and the preset list

void chevron(RpCanvas *c, float x, float cy, float s, bool right, uint32_t color) {
  // An arrow 4·s deep and 12·s tall, pointing right or left from x.
  float dx = right ? 4 * s : -4 * s;
  rp_line(c, x, cy - 6 * s, x + dx, cy, 2.2f * s, color);
  rp_line(c, x + dx, cy, x, cy + 6 * s, 2.2f * s, color);
}

// Draws the value right-aligned at `right`; returns its left edge.
float draw_value(RpCanvas *c, const Panel &p, const KroOptionRow &r, float right, float y, float RH, bool focused,
                 int row_index) {
  float s = p.s, cy = y + RH / 2;
  // Rows whose value differs from the applied one show their text in amber.
  bool changed = kro_row_changed(r);
  uint32_t text_col = changed ? kAmber : (focused ? kCream : kMuted);
  float vs = 0.95f * 21 * s;
  switch (r.kind) {
    case kKroChoice: {
      // A choice with no labels shows an empty string.
      const char *label = r.count > 0 ? r.choices[kro_choice_index(r)] : "";
      float w = rp_text_width(1, vs, label);
      uint32_t chev = focused ? kAccent : 0x50FFFFFF;
      chevron(c, right - 4 * s, cy, s, true, chev);
      float tx = right - 14 * s - w;
      rp_text(c, 1, vs, tx, cy - vs / 2, label, text_col, 0);
      chevron(c, tx - 10 * s, cy, s, false, chev);
      // The returned edge leaves room for the left chevron.
      return tx - 14 * s;
    }
    case kKroShaderList: {
      // A value outside the preset list shows "Off".
      const char *label = r.value >= 0 && (size_t)r.value < g_presets.count ? g_presets.labels[r.value] : "Off";
      chevron(c, right - 4 * s, cy, s, true, focused ? kAccent : kMuted);
      // The label is capped at 55% of the content width.
      float w = std::min(rp_text_width(1, vs, label), 0.55f * p.CW);
      float tx = right - 14 * s - w;
      rp_text(c, 1, vs, tx, cy - vs / 2, label, text_col, 0.55f * p.CW);
      return tx;
    }
    case kKroToggle: {
      float tw = 50 * s, th = 28 * s, tx = right - tw;
      rp_fill_rrect(c, tx, cy - th / 2, tw, th, th / 2, r.value ? kAccent : 0x40FFFFFF);
      if (changed) rp_stroke_rrect(c, tx - 2 * s, cy - th / 2 - 2 * s, tw + 4 * s, th + 4 * s, th / 2 + 2 * s, 1.5f * s, kCyan);
      float kr = th / 2 - 3 * s;
      // The knob sits at the right end when the toggle is on.
      rp_fill_circle(c, r.value ? tx + tw - th / 2 : tx + th / 2, cy, kr, 0xFFFFFFFF);
      return tx;
    }
    case kKroRange: {
      float tw = std::min(180 * s, 0.3f * p.CW), tx = right - tw;
      rp_fill_rrect(c, tx, cy - 3 * s, tw, 6 * s, 3 * s, 0x40FFFFFF);
      // Equal min and max give 0. For a range of 0..100 with value 25 and tw = 180·s, frac is 0.25
      // and the fill is 45·s, never shorter than 6·s.
      float frac = r.max > r.min ? (float)(r.value - r.min) / (float)(r.max - r.min) : 0.0f;
      float fw = std::max(6 * s, tw * frac);
      rp_fill_rrect(c, tx, cy - 3 * s, fw, 6 * s, 3 * s, kAccent);
      rp_fill_circle(c, tx + fw, cy, 9 * s, focused ? 0xFFFFFFFF : 0xFFF2EAD6);
      char num[32];
      snprintf(num, sizeof num, "%d%s", r.value, r.suffix ? r.suffix : "");
      float ns = 0.9f * 21 * s, nw = rp_text_width(1, ns, num);
      float nx = tx - 16 * s - nw;
      rp_text(c, 1, ns, nx, cy - ns / 2, num, changed ? kCyan : kMuted, 0);
      return nx;
    }
    case kKroAction: {
      // The prompt shows while a confirmation is pending for this row; row_index is its index in
      // g_kro.rows.
      if (g_kro.confirm_row == row_index && kro_now() - g_kro.confirm_at < kKroConfirmSeconds) {
        float ps = 0.85f * 21 * s, w = rp_text_width(1, ps, "Press again");
        // The prompt runs out by itself; the timed redraw takes it away.
        rp_text(c, 1, ps, right - w, cy - ps / 2, "Press again", kCyan, 0);
        return right - w;
      }
      chevron(c, right - 4 * s, cy, s, true, focused ? kAccent : 0x50FFFFFF);
      return right - 8 * s;
    }
    default:
      return right;
  }
}

struct Area {
  float top, bottom;
};

Area rows_area(const Panel &p) {
  float s = p.s;
  // Room is left for the footer: 150·s plus three lines of 16·s help at 1.3 spacing, as in
  // draw_footer. At s = 1 and lh = 1023, rows run from 170 to 802.6, which holds 11 rows of 56.
  float block = (float)s_draw.lh - 150 * s - 3 * 1.3f * 16 * s;
  return Area{170 * s, block - 8 * s};
}

void draw_rows(RpCanvas *c, const Panel &p) {
  float s = p.s, RH = 56 * s;
  Area a = rows_area(p);
  KroOptionRow *rows[kKroMaxRows];
  int n = kro_tab_rows(g_menu.tab, rows, kKroMaxRows);
  // A focus equal to n stands for the Apply button, which draw_footer treats as focused.
  if (g_menu.focus > n) g_menu.focus = n;
  int N = std::max(1, (int)std::floor((a.bottom - a.top) / RH));
  int f = g_menu.focus;
  int &top = s_draw.top;
  // The window follows the focus and is then clamped. With N = 11, n = 14, f = 12 and top = 0, top
  // becomes 2, which stays inside 0..3.
  if (f < top) top = f;
  if (f > top + N - 1) top = f - N + 1;
  top = std::clamp(top, 0, std::max(0, n - N));
  rp_canvas_clip(c, 0, (int)a.top, s_draw.lw, (int)std::ceil(a.bottom));
  float left = p.P, right = p.P + p.CW;
  // The highlight appears only when a row has focus; otherwise hl_y is reset so the next highlight
  // appears without sliding.
  if (f < n) {
    animate(&g_menu.hl_y, a.top + (float)(f - top) * RH);
    float hy = g_menu.hl_y;
    rp_fill_rrect(c, left - 12 * s, hy + 3 * s, p.CW + 24 * s, RH - 6 * s, 14 * s, rp_alpha(kAccent, 0.26f));
    rp_fill_rrect(c, left - 12 * s, hy + 14 * s, 4 * s, RH - 28 * s, 2 * s, kCyan);
  } else {
    g_menu.hl_y = -1.0f;
  }
  int last = std::min(n, top + N);
  for (int i = top; i < last; i++) {
    const KroOptionRow &r = *rows[i];
    float y = a.top + (float)(i - top) * RH;
    bool focused = i == f;
    // The row's index in g_kro.rows, from the pointer difference, used for the confirmation
    // lookup.
    float vleft = draw_value(c, p, r, right - 4 * s, y, RH, focused, (int)(rows[i] - g_kro.rows));
    float ls = 21 * s;
    // The label gets the room left of the value, but never less than 20·s.
    rp_text(c, focused ? 1 : 0, ls, left + 4 * s, y + (RH - ls) / 2, r.label, focused ? kCream : 0xFFEDE4CC,
            std::max(20 * s, vleft - (left + 4 * s) - 14 * s));
    // Separators are skipped next to the focused row.
    if (i + 1 < last && !focused && i + 1 != f)
      rp_fill_rrect(c, left, std::floor(y + RH), p.CW, 1, 0, 0x14FFFFFF);
  }
  // Notes of the tab after the rows, while they fit.
  float ny = a.top + (float)(last - top) * RH;
  for (int i = 0; i < g_kro.nrows; i++) {
    const KroOptionRow &r = g_kro.rows[i];
    if (r.tab != g_menu.tab || r.kind != kKroNote) continue;
    float bh = RH - 16 * s;
    // Notes stop at the first one that no longer fits.
    if (ny + bh > a.bottom) break;
    rp_fill_rrect(c, left, ny + 8 * s, p.CW, bh, 8 * s, rp_alpha(kCyan, 0.16f));
    float ts = 16 * s;
    rp_text(c, 0, ts, left + 12 * s, ny + 8 * s + (bh - ts) / 2, r.label, 0xFFFFDDB8, p.CW - 24 * s);
    ny += RH;
  }
  rp_canvas_noclip(c);
  // The scrollbar's length is N/n of the area and its position top/n.
  if (n > N) {
    float h = a.bottom - a.top, len = h * (float)N / (float)n;
    float ty = a.top + h * (float)top / (float)n;
    rp_fill_rrect(c, (float)s_draw.lw - 10 * s, ty, 4 * s, len, 2 * s, 0x60FFFFFF);
  }
}

void draw_list(RpCanvas *c, const Panel &p) {
  float s = p.s, RH = 56 * s;
  Area a = rows_area(p);
  float h = a.bottom - a.top;
  int count = (int)g_presets.count;
  // Entries are 0.78 of a row tall and spread evenly over the area: h = 632.6 at s = 1 gives N =
  // 14 and eh ≈ 45.2.
  int N = std::max(1, (int)std::floor(h / (0.78f * RH)));
  float eh = h / (float)N;
  int sel = g_menu.list_sel;
  int &top = g_menu.list_top;
  // A negative top marks a freshly opened list, which starts with the selection centred.
  if (top < 0) top = sel - N / 2;
  if (sel < top) top = sel;
  if (sel > top + N - 1) top = sel - N + 1;
  top = std::clamp(top, 0, std::max(0, count - N));
  const KroOptionRow *row = kro_row_by_id("graphics.shader_preset");
  // The preset row's current value gets the filled dot, and the previewed preset, when it is
  // another one, gets the ring.
  int held = row ? row->value : 0;
  rp_canvas_clip(c, 0, (int)a.top, s_draw.lw, (int)std::ceil(a.bottom));
  for (int i = top; i < std::min(count, top + N); i++) {
    float y = a.top + (float)(i - top) * eh;
    bool selected = i == sel;
    if (selected) rp_fill_rrect(c, p.P - 12 * s, y + 2 * s, p.CW + 24 * s, eh - 4 * s, 12 * s, rp_alpha(kAccent, 0.30f));
    // Entries kro_presets_can_show refuses are drawn dimmer.
    uint32_t col = selected ? kCream : (kro_presets_can_show(i) ? 0xFFE8DEC4 : 0xFF948A70);
    float ts = 19 * s;
    rp_text(c, selected ? 1 : 0, ts, p.P + 22 * s, y + (eh - ts) / 2, g_presets.labels[i], col, p.CW - 30 * s);
    if (i == held) rp_fill_circle(c, p.P + 8 * s, y + eh / 2, 4 * s, kCyan);
    else if (i == g_presets.preview) rp_stroke_circle(c, p.P + 8 * s, y + eh / 2, 5 * s, 1.5f * s, kAccent);
  }
  rp_canvas_noclip(c);
  if (count > N) {
    // The thumb is at least 20·s long and moves over the count − N possible tops.
    float len = std::max(20 * s, h * (float)N / (float)count);
    float ty = a.top + (h - len) * (float)top / (float)std::max(1, count - N);
    rp_fill_rrect(c, (float)s_draw.lw - 10 * s, ty, 4 * s, len, 2 * s, 0x60FFFFFF);
  }
}

// [SECTION] Help, status, Apply and hints

}  // namespace

// Draws at most two lines, working on a copy of the text cut to 255 bytes.
void kro_wrap_text(RpCanvas *c, float size, float x, float y, float max_w, const char *text) {
  char buf[256];
  snprintf(buf, sizeof buf, "%s", text ? text : "");
  // Whole words while they fit; the first word always stays.
  size_t cut = 0, n = strlen(buf);
  // Tries each space and the end, keeping the last cut that fits. If "Apply keeps" fits and "Apply
  // keeps your" does not, the cut lands on the space after "keeps" and line two starts at "your".
  // A first word too wide for the line still becomes the cut.
  for (size_t i = 0; i <= n; i++) {
    if (buf[i] != ' ' && buf[i] != 0) continue;
    char keep = buf[i];
    buf[i] = 0;
    bool fits = rp_text_width(0, size, buf) <= max_w;
    buf[i] = keep;
    if (!fits && cut > 0) break;
    cut = i;
    if (!fits) break;
  }
  char line1[256];
  snprintf(line1, sizeof line1, "%.*s", (int)cut, buf);
  rp_text(c, 0, size, x, y, line1, kMuted, max_w);
  // The second line starts after the space and is limited only by max_w, not wrapped again.
  if (cut < n) rp_text(c, 0, size, x, y + 1.3f * size, buf + cut + 1, kMuted, max_w);
}

namespace {

}  // namespace

// Decided by the SDL gamepad type of the first connected gamepad: 2 and 1 for the two groups of
// types listed, and 0 for any other type or when no gamepad is connected.
int kro_gamepad_family(void) {
  int count = 0;
  SDL_JoystickID *ids = SDL_GetGamepads(&count);
  int family = 0;
  if (ids && count > 0) {
    switch (SDL_GetGamepadTypeForID(ids[0])) {
      case SDL_GAMEPAD_TYPE_PS3:
      case SDL_GAMEPAD_TYPE_PS4:
      case SDL_GAMEPAD_TYPE_PS5: family = 2; break;
      case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO:
      case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
      case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
      case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: family = 1; break;
      default: break;
    }
  }
  SDL_free(ids);
  return family;
}

namespace {

// One hint: a key cap or button glyph, then its word. Returns the new x.
float hint(RpCanvas *c, float s, float x, float cy, int kind, const char *cap, const char *word, int family, int which) {
  // kind 0 draws a key cap, 1 a face button (which picks one of three) and 2 a shoulder pill.
  float ts = 16 * s;
  if (kind == 0) {  // key cap
    float w = std::max(rp_text_width(1, ts, cap) + 14 * s, 26 * s);
    rp_fill_rrect(c, x, cy - 13 * s, w, 26 * s, 6 * s, 0xFF3D3826);
    rp_stroke_rrect(c, x, cy - 13 * s, w, 26 * s, 6 * s, 1, 0x40FFFFFF);
    rp_text_center(c, 1, ts, x, cy - 13 * s, w, 26 * s, cap, kCream);
    x += w + 6 * s;
  } else if (kind == 1) {  // face button
    float r = 12 * s, cx = x + r;
    // Family 0 draws coloured lettered circles, family 1 grey lettered circles, and family 2 drawn
    // symbols, which is why its caps in hint_row are empty.
    if (family == 0) {
      const uint32_t cols[3] = {0xFF3FA34D, 0xFFD0433F, 0xFF3B76D6};
      rp_fill_circle(c, cx, cy, r, cols[which]);
      rp_text_center(c, 1, ts, cx - r, cy - r, 2 * r, 2 * r, cap, 0xFFFFFFFF);
    } else if (family == 1) {
      rp_fill_circle(c, cx, cy, r, 0xFF5E5844);
      rp_text_center(c, 1, ts, cx - r, cy - r, 2 * r, 2 * r, cap, 0xFFFFFFFF);
    } else {
      rp_fill_circle(c, cx, cy, r, 0xFF2E2A1E);
      float k = 5 * s;
      if (which == 0) {
        rp_line(c, cx - k, cy - k, cx + k, cy + k, 2 * s, 0xFF7FA8FF);
        rp_line(c, cx - k, cy + k, cx + k, cy - k, 2 * s, 0xFF7FA8FF);
      } else if (which == 1) {
        rp_stroke_circle(c, cx, cy, 6 * s, 2 * s, 0xFFFF6F7F);
      } else {
        rp_stroke_rrect(c, cx - k, cy - k, 2 * k, 2 * k, 2 * s, 2 * s, 0xFFF59BD8);
      }
    }
    x += 2 * r + 6 * s;
  } else {  // shoulder pill
    float w = rp_text_width(1, ts, cap) + 14 * s;
    rp_fill_rrect(c, x, cy - 11 * s, w, 22 * s, 11 * s, 0xFF3D3826);
    rp_text_center(c, 1, ts, x, cy - 11 * s, w, 22 * s, cap, kCream);
    x += w + 6 * s;
  }
  // The word's width plus a 16·s gap moves x on.
  if (word) x += rp_text(c, 0, ts, x, cy - ts / 2, word, kMuted, 0) + 16 * s;
  return x;
}

float hint_row(RpCanvas *c, float s, float x, float cy) {
  // Keyboard caps are shown unless the last input came from a gamepad.
  if (!g_menu.last_pad) {
    x = hint(c, s, x, cy, 0, "Enter", "Select", 0, 0);
    x = hint(c, s, x, cy, 0, "Esc", "Back", 0, 0);
    x = hint(c, s, x, cy, 0, "F5", "Apply", 0, 0);
    x = hint(c, s, x, cy, 0, "Q", nullptr, 0, 0);
    x = hint(c, s, x, cy, 0, "E", "Tab", 0, 0);
    return x;
  }
  int fam = kro_gamepad_family();
  // The caps are indexed by the family that kro_gamepad_family returns.
  static const char *const kFace[3][3] = {{"A", "B", "X"}, {"B", "A", "Y"}, {"", "", ""}};
  static const char *const kShoulder[3][2] = {{"LB", "RB"}, {"L", "R"}, {"L1", "R1"}};
  x = hint(c, s, x, cy, 1, kFace[fam][0], "Select", fam, 0);
  x = hint(c, s, x, cy, 1, kFace[fam][1], "Back", fam, 1);
  x = hint(c, s, x, cy, 1, kFace[fam][2], "Apply", fam, 2);
  x = hint(c, s, x, cy, 2, kShoulder[fam][0], nullptr, fam, 0);
  float ts = 16 * s;
  // The word "Tab" sits between the two shoulder pills.
  x += rp_text(c, 0, ts, x, cy - ts / 2, "Tab", kMuted, 0) + 6 * s;
  x = hint(c, s, x, cy, 2, kShoulder[fam][1], nullptr, fam, 0);
  return x;
}

void draw_footer(RpCanvas *c, const Panel &p) {
  float s = p.s, lh = (float)s_draw.lh;
  int changed = kro_changed_count();
  // Help text and status.
  float hs = 16 * s, ty = lh - 150 * s - 3 * 1.3f * hs;
  char help[256];
  if (g_menu.list) {
    snprintf(help, sizeof help, "%d of %zu presets. Highlight to preview, A/Enter picks, Left/Right pages.",
             g_menu.list_sel, g_presets.count - 1);
  } else {
    KroOptionRow *rows[kKroMaxRows];
    int n = kro_tab_rows(g_menu.tab, rows, kKroMaxRows);
    // Shows the focused row's help; with Apply focused or no help, it falls back to the change
    // summary.
    const char *h = g_menu.focus < n ? rows[g_menu.focus]->help : nullptr;
    snprintf(help, sizeof help, "%s",
             h ? h : (changed ? "Apply keeps your changes. Back discards them." : "Everything is applied."));
  }
  kro_wrap_text(c, hs, p.P, ty, p.CW, help);
  float sy = ty + 2 * 1.3f * hs;
  double now = kro_now();
  // A timed status outranks the count of unapplied changes.
  if (const char *status = kro_status_shown(now)) {
    rp_text(c, 1, hs, p.P, sy, status, 0xFFFFDDB8, p.CW);
  } else if (changed) {
    char t[64];
    snprintf(t, sizeof t, "%d change%s not applied", changed, changed == 1 ? "" : "s");
    rp_text(c, 1, hs, p.P, sy, t, kAmber, p.CW);
  }
  // Apply button.
  float by = lh - 138 * s, bh = 56 * s;
  KroOptionRow *rows[kKroMaxRows];
  int n = kro_tab_rows(g_menu.tab, rows, kKroMaxRows);
  // Apply has focus when the focus is past the last row and the list is closed.
  bool focus = !g_menu.list && g_menu.focus >= n;
  uint32_t fill = changed ? kAccent : rp_alpha(kAccent, 0.45f);
  // Focus lightens the fill 12% toward white and keeps its alpha.
  if (focus) fill = rp_mix(fill, 0xFFFFFFFF | (fill & 0xFF000000), 0.12f);
  rp_fill_rrect(c, p.P, by, p.CW, bh, 14 * s, fill);
  if (focus) rp_stroke_rrect(c, p.P + 3 * s, by + 3 * s, p.CW - 6 * s, bh - 6 * s, 11 * s, 2 * s, 0xE0FFFFFF);
  char label[32];
  if (changed) snprintf(label, sizeof label, "Apply (%d)", changed);
  else snprintf(label, sizeof label, "Apply");
  rp_text_center(c, 1, 22 * s, p.P, by, p.CW, bh, label, 0xFFFFFFFF);
  // Hint bar: measured on a copy with an empty clip, then drawn centred.
  float hy = lh - 68 * s, hh = 46 * s;
  rp_fill_rrect(c, p.P, hy, p.CW, hh, 12 * s, 0x50000000);
  // The copy with an empty clip draws nothing but still returns the width, so the real hint row
  // can be centred, at least 12·s from the margin.
  RpCanvas probe = *c;
  rp_canvas_clip(&probe, 0, 0, 0, 0);
  float w = hint_row(&probe, s, 0, hy + hh / 2);
  hint_row(c, s, p.P + std::max(12 * s, (p.CW - w) / 2), hy + hh / 2);
}

// [SECTION] The layer hook

bool render_panel(const HostModalLayerRequest *req) {
  double now = kro_now();
  // The blur is rebuilt when the menu was reopened or the frozen frame pointer changed. blur_made
  // advances even when there is no frame, which also invalidates the backdrop.
  if (g_menu.opened_at != s_draw.last_opened_at || req->frozen != s_draw.last_frame) {
    s_draw.blur_valid = req->frozen && req->frozen_w > 0 && req->frozen_h > 0;
    if (s_draw.blur_valid) make_blur(req->frozen, req->frozen_w, req->frozen_h);
    s_draw.blur_made++;
    s_draw.last_opened_at = g_menu.opened_at;
    s_draw.last_frame = req->frozen;
    g_menu.layer_fresh = false;
  }
  if (req->output_w != s_draw.last_out_w || req->output_h != s_draw.last_out_h) {
    s_draw.last_out_w = req->output_w;
    s_draw.last_out_h = req->output_h;
    g_menu.layer_fresh = false;
  }
  // At least every quarter second there is a full redraw, so timed texts such as "Press again" and
  // the status expire. In between, the layer is reused when it is fresh, not animating and
  // allocated.
  if (now - s_draw.last_timed > 0.25) {
    s_draw.last_timed = now;
  } else if (g_menu.layer_fresh && !s_draw.animating && s_draw.layer) {
    return true;
  }
  g_menu.layer_fresh = true;
  s_draw.animating = false;
  KroPanelGeometry g = kro_panel_geometry(req->output_w, req->output_h);
  s_draw.lx = g.x;
  s_draw.ly = g.y;
  s_draw.lw = g.w;
  s_draw.lh = g.h;
  size_t need = (size_t)g.w * (size_t)g.h;
  // The layer only grows; when allocation fails, nothing is answered.
  if (need > s_draw.capacity) {
    free(s_draw.layer);
    s_draw.layer = (uint32_t *)malloc(need * sizeof(uint32_t));
    s_draw.capacity = s_draw.layer ? need : 0;
    s_draw.layer_synced = false;
    if (!s_draw.layer) return false;
  }
  RpCanvas c;
  // P is 28·s, and CW is the panel width less 56·s.
  Panel p{g.s, 28 * g.s, (float)g.w - 2 * 28 * g.s, req->output_w, req->output_h, req};
  bool over_backdrop = start_canvas(&c, p);
  draw_header(&c, p);
  draw_tabs(&c, p);
  // The preset list replaces the option rows while it is open.
  if (g_menu.list) draw_list(&c, p);
  else draw_rows(&c, p);
  draw_footer(&c, p);
  if (over_backdrop) {
    // Only the spans of this drawing and the last one can differ from the
    // finished backdrop, once the layer holds the last one's result; a
    // layer that does not starts as the finished backdrop.
    bool tracked = c.touched != nullptr;
    const RpSpan *also = nullptr;
    // A tracked drawing over a synced layer finishes only this drawing's and the last one's spans.
    // A layer that is not synced is first reset to the finished backdrop.
    if (tracked && s_draw.layer_synced)
      also = s_draw.spans[s_draw.spans_now ^ 1];
    else if (tracked)
      memcpy(s_draw.layer, s_draw.backdrop_done, need * sizeof(uint32_t));
    rp_finish_over(&c, s_draw.backdrop, s_draw.backdrop_done, s_draw.layer, also);
    // Finishing put the backdrop back into work, so the next start_canvas skips its copy.
    s_draw.work_clean = true;
    s_draw.layer_synced = tracked;
    // The next drawing records into the other buffer, keeping this one as the previous spans.
    if (tracked) s_draw.spans_now ^= 1;
  } else {
    // Fallback path: the layer itself was drawn on and is finished in place.
    rp_finish(&c);
    s_draw.layer_synced = false;
  }
  return true;
}

}  // namespace

// Every call is counted, even while the menu is closed. The pixels stay owned here and remain
// valid until the layer grows or kro_draw_reset runs.
bool KroOptions_DrawModalLayer(const HostModalLayerRequest *request, HostModalLayer *answer) {
  g_menu.modal_presents++;
  if (!g_menu.open || !request || !answer) return false;
  if (!render_panel(request)) return false;
  answer->pixels = s_draw.layer;
  answer->x = s_draw.lx;
  answer->y = s_draw.ly;
  answer->w = s_draw.lw;
  answer->h = s_draw.lh;
  return true;
}
