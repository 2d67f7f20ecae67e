/*
 * Cuts one line of one layer into spans that are inside or outside its window combination, widened
 * over the widescreen extra columns. ppu_layer_extra_columns decides how many extra columns a
 * background layer gets on a line. PpuWindows_CalcWithExtra moves the window edges that touch
 * console columns 0 and 255 out to the widened ends, sorts the edges into at most five spans, and
 * marks each span by evaluating the combination at its first column. ppu_window_contains and
 * ppu_window_mark_columns evaluate the same register logic in console columns without widening.
 * Everything reads the Ppu record only.
 */
#include "runtime/ppu/ppu_windows.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/ppu/ppu.h"

// Half-open [row0, row1); a band with row0 >= row1 never holds.
static bool band_holds(uint8_t row0, uint8_t row1, int line) { return row0 < row1 && row0 <= line && line < row1; }

void ppu_layer_extra_columns(const Ppu *ppu, int layer, int line, int left, int right, int *out_left,
                             int *out_right) {
  *out_left = left;
  *out_right = right;
  // Sprites and the colour window always keep the requested columns.
  if (layer >= 4) return;
  const PpuWidescreenSettings &ws = ppu->ws;
  uint8_t bit = static_cast<uint8_t>(1 << layer);
  // A background layer gets no extra columns when the mask excludes it, when a whole-line clamp,
  // mirror or repeat bit is set, or when the line lies in its clamp, repeat or stretch band.
  bool none = (ws.ws_layer_mask && !(ws.ws_layer_mask & bit)) ||
              ((ws.ws_layer_clamp | ws.ws_layer_mirror | ws.ws_layer_repeat) & bit) ||
              band_holds(ws.ws_clamp_band.row0[layer], ws.ws_clamp_band.row1[layer], line) ||
              band_holds(ws.ws_repeat_band.row0[layer], ws.ws_repeat_band.row1[layer], line) ||
              band_holds(ws.ws_stretch_band.row0[layer], ws.ws_stretch_band.row1[layer], line);
  if (layer == 2 && (ws.ws_bg3_widen_row0 == 0 || line < ws.ws_bg3_widen_row0 ||
                     (ws.ws_bg3_widen_row1 != 0 && line >= ws.ws_bg3_widen_row1)))
    none = true;
  if (none) *out_left = *out_right = 0;
}

static uint8_t window_select(const Ppu *ppu, int layer) {
  // One nibble per layer: W12SEL holds layers 0-1, W34SEL layers 2-3 and WOBJSEL layers 4-5. In
  // each nibble bit 0 inverts window 1, bit 1 enables it, bit 2 inverts window 2 and bit 3 enables
  // it.
  uint32_t sel = ppu->reg.w12sel | (ppu->reg.w34sel << 8) | (static_cast<uint32_t>(ppu->reg.wobjsel) << 16);
  return (sel >> (4 * layer)) & 15;
}

static int window_logic(const Ppu *ppu, int layer) {
  // Two bits per layer: WBGLOG for layers 0-3 and WOBJLOG shifted up for layers 4 and 5.
  uint16_t log = static_cast<uint16_t>(ppu->reg.wbglog | (ppu->reg.wobjlog << 8));
  return (log >> (2 * layer)) & 3;
}

// Logic 0 OR, 1 AND, 2 XOR, 3 XNOR.
static bool combine(int logic, bool a, bool b) {
  switch (logic) {
    case 0: return a || b;
    case 1: return a && b;
    case 2: return a != b;
    default: return a == b;
  }
}

void PpuWindows_Clear(SpanList *spans, const Ppu *ppu, int layer, int line) {
  int l, r;
  ppu_layer_extra_columns(ppu, layer, line, ppu->ws.ws_extra_left, ppu->ws.ws_extra_right, &l, &r);
  *spans = SpanList{};
  spans->x[0] = static_cast<int16_t>(-l);
  spans->x[1] = static_cast<int16_t>(256 + r);
  spans->count = 1;
}

void PpuWindows_CalcWithExtra(SpanList *spans, const Ppu *ppu, int layer, int line, int left, int right) {
  int L, R;
  ppu_layer_extra_columns(ppu, layer, line, left, right, &L, &R);
  // E is the last column of the widened line, 256 + R - 1.
  const int E = R + 255;
  *spans = SpanList{};
  spans->x[0] = static_cast<int16_t>(-L);
  spans->x[1] = static_cast<int16_t>(256 + R);
  spans->count = 1;

  int a[2] = {ppu->reg.wh[0], ppu->reg.wh[2]};
  int b[2] = {ppu->reg.wh[1], ppu->reg.wh[3]};
  // With 64 extra columns per side, a window 0..100 becomes -64..100. A single-column window at
  // 255 (or at 0) moves to the new edge for background and sprite layers; the colour window keeps
  // its single column.
  if (L || R) {
    for (int w = 0; w < 2; w++) {
      if (layer != kWinColor) {
        if (a[w] == 255 && b[w] == 255) a[w] = b[w] = E;
        else if (a[w] == 0 && b[w] == 0) a[w] = b[w] = -L;
      }
      if (a[w] == 0 && b[w] > 0) a[w] = -L;
      if (b[w] == 255 && a[w] < 255) b[w] = E;
    }
  }
  const PpuWidescreenSettings &ws = ppu->ws;
  // Expansion grows each enabled, non-empty register window by the requested sides, held inside
  // the widened line.
  if (ws.ws_window_expand_layers & (1 << layer)) {
    if ((ws.ws_window_expand_windows & 1) && ppu->reg.wh[1] >= ppu->reg.wh[0]) {
      a[0] = std::max(a[0] - left, -L);
      b[0] = std::min(b[0] + right, E);
    }
    if ((ws.ws_window_expand_windows & 2) && ppu->reg.wh[3] >= ppu->reg.wh[2]) {
      a[1] = std::max(a[1] - left, -L);
      b[1] = std::min(b[1] + right, E);
    }
  }

  uint8_t sel = window_select(ppu, layer);
  bool en[2] = {(sel & 2) != 0, (sel & 8) != 0};
  bool inv[2] = {(sel & 1) != 0, (sel & 4) != 0};

  // Sorted boundary list.
  int n = 2;
  // Two ends plus at most four inserted edges leave room in eight entries.
  int xs[8] = {-L, 256 + R};
  auto insert = [&](int v) {
    // Edges at or beyond the line's ends and duplicates add no span.
    if (v <= -L || v >= 256 + R) return;
    int i = 0;
    while (i < n && xs[i] < v) i++;
    if (i < n && xs[i] == v) return;
    for (int j = n; j > i; j--) xs[j] = xs[j - 1];
    xs[i] = v;
    n++;
  };
  for (int w = 0; w < 2; w++) {
    if (en[w] && b[w] >= a[w]) {
      insert(a[w]);
      // Window right edges are inclusive, so the span boundary is one past b.
      insert(b[w] + 1);
    }
  }
  spans->count = static_cast<uint8_t>(n - 1);
  for (int i = 0; i < n; i++) spans->x[i] = static_cast<int16_t>(xs[i]);
  if (!en[0] && !en[1]) return;
  int logic = window_logic(ppu, layer);
  for (int k = 0; k < n - 1; k++) {
    int x = xs[k];
    bool in[2];
    for (int w = 0; w < 2; w++) {
      // A span's membership is tested at its first column. This is valid because the membership
      // can change only at the inserted edges. Inversion applies only to enabled windows.
      in[w] = b[w] >= a[w] && x >= a[w] && x <= b[w];
      if (en[w] && inv[w]) in[w] = !in[w];
    }
    bool m = en[0] && en[1] ? combine(logic, in[0], in[1]) : (en[0] ? in[0] : in[1]);
    if (m) spans->masked |= static_cast<uint8_t>(1 << k);
  }
}

// Works in console columns straight from the registers. An empty window (wh1 < wh0) contains
// nothing, so inverting it covers every column.
bool ppu_window_contains(const Ppu *ppu, int layer, int x) {
  uint8_t sel = window_select(ppu, layer);
  bool en1 = sel & 2, en2 = sel & 8;
  if (!en1 && !en2) return false;
  bool in1 = (x >= ppu->reg.wh[0] && x <= ppu->reg.wh[1]) != ((sel & 1) != 0);
  bool in2 = (x >= ppu->reg.wh[2] && x <= ppu->reg.wh[3]) != ((sel & 4) != 0);
  if (en1 && en2) return combine(window_logic(ppu, layer), in1, in2);
  return en1 ? in1 : in2;
}

void ppu_window_mark_columns(const Ppu *ppu, int layer, int x_first, int count, uint8_t bit, uint8_t *out) {
  const uint8_t sel = window_select(ppu, layer);
  const bool en1 = sel & 2, en2 = sel & 8;
  if (!en1 && !en2) return;
  // The combination as a table of "inside window 1" and "inside window 2".
  const int logic = window_logic(ppu, layer);
  uint8_t marks[4];
  // Table index k: bit 0 set when the column is inside window 1, bit 1 when it is inside window 2.
  for (int k = 0; k < 4; k++) {
    const bool in1 = (k & 1) != ((sel & 1) != 0);
    const bool in2 = ((k >> 1) & 1) != ((sel & 4) != 0);
    const bool inside = en1 && en2 ? combine(logic, in1, in2) : (en1 ? in1 : in2);
    marks[k] = inside ? bit : 0;
  }
  const int a1 = ppu->reg.wh[0], b1 = ppu->reg.wh[1], a2 = ppu->reg.wh[2], b2 = ppu->reg.wh[3];
  // Both tests change only at a window's edges, so the columns fall into at
  // most five runs of one mark each.
  int edges[4] = {a1, b1 + 1, a2, b2 + 1};
  std::sort(edges, edges + 4);
  const int x_end = x_first + count;
  int x = x_first;
  for (int e = 0; e <= 4 && x < x_end; e++) {
    // An edge left of x gives an empty run that is skipped. Example: windows 10..20 and 15..30
    // over columns 0..39 give edges 10, 15, 21, 31 and the runs [0,10) k 0, [10,15) k 1, [15,21) k
    // 3, [21,31) k 2 and [31,40) k 0.
    const int run_end = e < 4 ? std::min(std::max(edges[e], x), x_end) : x_end;
    if (run_end > x) {
      const int k = (x >= a1 && x <= b1 ? 1 : 0) | (x >= a2 && x <= b2 ? 2 : 0);
      const uint8_t m = marks[k];
      if (m) {
        uint8_t *o = out + (x - x_first);
        const int n = run_end - x;
        int c = 0;
#if defined(__SSE2__)
        // ORs 16 columns at a time with unaligned loads; the scalar loop finishes the tail or the
        // whole run without SSE2.
        const __m128i mm = _mm_set1_epi8(static_cast<char>(m));
        for (; c + 16 <= n; c += 16) {
          __m128i *p = reinterpret_cast<__m128i *>(o + c);
          _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), mm));
        }
#endif
        for (; c < n; c++) o[c] |= m;
      }
      x = run_end;
    }
  }
}
