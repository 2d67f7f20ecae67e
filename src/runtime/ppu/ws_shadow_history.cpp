// The shadow map's history mode: cells keyed by world column and screen row.
// Each frame the capture is compared with the previous one to tell whether
// the picture moved a tile row up or down, the kept columns west of the view
// are moved with it and bridged to the rows the view shows, the capture is
// stored and the columns too far from the view are dropped.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/switches.h"
#include "runtime/ppu/ws_shadow_internal.h"

namespace {
constexpr int kSearch = 8;          // vertical offsets tried: -8..+8 rows
constexpr int kMinCompared = 16;    // compared cells an offset score needs
constexpr int kMinShared = 4;       // shared columns the offset search needs
constexpr int kDeckCells = 5;       // occupied cells of a deck row
constexpr int kMassCells = 8;       // occupied cells each side for the histogram
constexpr int kMassLead = 3;
constexpr int kEstLead = 2;
constexpr int kRefColumns = 12;     // capture columns tried as a west column's reference
constexpr int kTrimWest = 16, kTrimEast = 8;

inline int sign(int v) { return (v > 0) - (v < 0); }
inline bool usable(uint16_t e) { return e != 0x0000 && e != 0x0200 && e != 0x0DAE; }

inline uint32_t cell_at(int64_t col, int row) { return static_cast<uint32_t>(col + static_cast<int64_t>(row) * kWsShadowCols); }
// A world column the kept-column steps may touch: inside the map on both sides.
inline bool column_ok(int64_t c) { return c >= 0 && c < kWsShadowCols; }

// The row with the most occupied cells among rows with at least kDeckCells
// (the later row on ties), else the last row with any, else -1.
int deck_row(const uint8_t occ[32][32], int rows, int cols) {
  int best = -1, best_count = -1, last_any = -1;
  for (int r = 0; r < rows; r++) {
    int n = 0;
    for (int j = 0; j < cols; j++) n += occ[r][j] != 0;
    if (n > 0) last_any = r;
    if (n >= kDeckCells && n >= best_count) {
      best = r;
      best_count = n;
    }
  }
  return best >= 0 ? best : last_any;
}

// Score of the current rows r against history rows r + k over world columns
// [lo, hi); *compared counts the cells occupied on either side.
int offset_score(const WsCapture &cap, const WsHistory &h, int k, int64_t lo, int64_t hi, int *compared) {
  int score = 0, n = 0;
  for (int r = 0; r < cap.rows; r++) {
    const int hr = r + k;
    if (hr < 0 || hr >= h.rows) continue;
    for (int64_t c = lo; c < hi; c++) {
      const int j = static_cast<int>(c - cap.wx), q = static_cast<int>(c - h.world_col);
      const bool a = cap.occ[r][j], b = h.occ[hr][q];
      if (!a && !b) continue;
      n++;
      if (a && b) score += cap.entry[r][j] == h.entry[hr][q] ? 2 : 1;
    }
  }
  *compared = n;
  return score;
}

struct Estimates {
  int est = 0, mass = 0, reveal = 0, deck_d = 0, best = -1, id = -1;
};

void estimate(const WsCapture &cap, const WsHistory &h, int cur_deck, Estimates *e) {
  // Offset search over the columns both captures hold.
  const int64_t lo = std::max<int64_t>(h.world_col, cap.wx);
  const int64_t hi = std::min<int64_t>(cap.wx + cap.cols, h.world_col + h.cols);
  if (hi - lo >= kMinShared) {
    int best_k = 0;
    for (int k = -kSearch; k <= kSearch; k++) {
      int compared;
      const int s = offset_score(cap, h, k, lo, hi, &compared);
      if (compared < kMinCompared) continue;
      if (s > e->best) {
        e->best = s;
        best_k = k;
      }
      if (k == 0) e->id = s;
    }
    if (e->best >= 0 && best_k != 0 && (e->id == -1 || e->best >= e->id + kEstLead)) e->est = best_k;
  }
  // Row histograms.
  int hc[32] = {}, cc[32] = {}, ht = 0, ct = 0, hsum = 0, csum = 0;
  const int hrows = std::min(h.rows, 32);
  for (int r = 0; r < hrows; r++) {
    for (int q = 0; q < h.cols; q++) hc[r] += h.occ[r][q] != 0;
    ht += hc[r];
    hsum += hc[r] * r;
  }
  for (int r = 0; r < cap.rows; r++) {
    for (int j = 0; j < cap.cols; j++) cc[r] += cap.occ[r][j] != 0;
    ct += cc[r];
    csum += cc[r] * r;
  }
  if (h.cols >= 1 && h.rows >= 1 && ht >= kMassCells && ct >= kMassCells) {
    int best_u = -1, best_s = 0, u0 = -1;
    for (int k = -kSearch; k <= kSearch; k++) {
      int u = 0;
      for (int r = 0; r < cap.rows; r++)
        if (r + k >= 0 && r + k < h.rows) u += std::min(hc[r + k], cc[r]);
      if (u > best_u) {
        best_u = u;
        best_s = k;
      }
      if (k == 0) u0 = u;
    }
    if (best_s != 0 && (u0 < 0 || best_u >= u0 + kMassLead)) e->mass = sign(best_s);
  }
  // Which edge revealed new rows.
  if (h.rows >= 3 && h.cols >= 1 && ht > 7 && ct > 7) {
    const int htop = hc[0] + hc[1], ctop = cc[0] + cc[1];
    const int hbot = hc[hrows - 2] + hc[hrows - 1], cbot = cc[cap.rows - 2] + cc[cap.rows - 1];
    if (ctop >= htop + 2 && ctop >= 3) {
      e->reveal = -1;
    } else if (cbot >= hbot + 2 && cbot >= 3) {
      e->reveal = 1;
    } else {
      const int hcen = (hsum * 2 + ht) / (ht * 2), ccen = (csum * 2 + ct) / (ct * 2);
      e->reveal = sign(hcen - ccen);
    }
  }
  const int hdeck = deck_row(h.occ, hrows, h.cols);
  e->deck_d = (hdeck < 0 || cur_deck < 0) ? 0 : sign(hdeck - cur_deck);
}

// Whether a vertical step the world position implies shows in the pictures.
int world_step(const WsCapture &cap, const WsHistory &h, int world_dty) {
  if (!(h.world_col <= cap.wx && cap.wx + 3 < h.world_col + h.cols)) return sign(world_dty);
  const int64_t lo = cap.wx, hi = std::min<int64_t>(cap.wx + std::min(4, cap.cols), h.world_col + h.cols);
  int c1, c0;
  int s1 = offset_score(cap, h, world_dty, lo, hi, &c1);
  if (c1 <= kMinCompared - 1) s1 = -1;
  const int s0 = offset_score(cap, h, 0, lo, hi, &c0);
  return (c0 < kMinCompared || s0 < 0 || (s1 >= 0 && s0 < s1)) ? sign(world_dty) : 0;
}

// Moves the kept west columns one row with the picture and fills the rows it
// uncovers from the capture or the column itself.
void move_west(WsShadowLayer *l, const WsCapture &cap, int keep, int apply) {
  const int m = cap.rows, n = cap.cols;
  for (int64_t c = cap.wx - keep; c < cap.wx; c++) {
    if (!column_ok(c)) continue;
    uint16_t entry[32];
    bool present[32];
    for (int r = 0; r < m; r++) {
      const uint32_t cell = cell_at(c, r);
      present[r] = ws_present(l, cell);
      entry[r] = l->world_map[cell];
      ws_clear_present(l, cell);
    }
    bool any = false;
    for (int r = 0; r < m; r++) {
      const int o = r + apply;
      if (o >= 0 && o < m && present[o]) {
        ws_store_seen(l, cell_at(c, r), entry[o]);
        any = true;
      }
    }
    if (!any) continue;
    const int q = static_cast<int>(std::clamp<int64_t>(cap.wx - c - 1, 0, n - 1));
    const int r0 = apply < 0 ? 0 : m - apply, r1 = apply < 0 ? -apply : m;
    for (int r = r0; r < r1; r++) {
      const uint32_t cell = cell_at(c, r);
      if (ws_present(l, cell)) continue;
      if (cap.occ[r][q] && usable(cap.entry[r][q])) {
        ws_store_seen(l, cell, cap.entry[r][q]);
        continue;
      }
      if (apply > 0) {
        for (int s = r0 - 1; s >= 0; s--) {
          const uint32_t from = cell_at(c, s);
          if (!ws_present(l, from)) continue;
          if (usable(l->world_map[from])) ws_store_seen(l, cell, l->world_map[from]);
          break;
        }
      } else {
        for (int s = r1; s < m; s++) {
          const uint32_t from = cell_at(c, s);
          if (!ws_present(l, from)) continue;
          if (usable(l->world_map[from])) ws_store_seen(l, cell, l->world_map[from]);
          break;
        }
      }
    }
  }
}

// Extends each kept west column's rows up and down to what the matching
// capture column shows.
void bridge_west(WsShadowLayer *l, const WsCapture &cap, int keep) {
  const int m = cap.rows, n = cap.cols;
  for (int64_t c = cap.wx - keep; c < cap.wx; c++) {
    if (!column_ok(c)) continue;
    int first = -1, last = -1;
    for (int r = 0; r < m; r++) {
      const uint32_t cell = cell_at(c, r);
      if (ws_present(l, cell) && usable(l->world_map[cell])) {
        if (first < 0) first = r;
        last = r;
      }
    }
    if (first < 0) continue;
    const uint16_t top = l->world_map[cell_at(c, first)], bottom = l->world_map[cell_at(c, last)];
    int q = static_cast<int>(std::clamp<int64_t>(cap.wx - c - 1, 0, n - 1));
    bool matched = false;
    int best = 0, best_k = -1;
    for (int k = 0; k < std::min(kRefColumns, n); k++) {
      int score = 0;
      for (int r = first; r <= last; r++) {
        const uint32_t cell = cell_at(c, r);
        if (!ws_present(l, cell) || !usable(l->world_map[cell])) continue;
        score += cap.occ[r][k] ? 2 : -1;
      }
      if (best_k < 0 || score > best) {
        best = score;
        best_k = k;
      }
    }
    if (best_k >= 0 && best > 1) {
      q = best_k;
      matched = true;
    }
    int top_q = -1, bottom_q = -1;
    for (int r = 0; r < m; r++)
      if (cap.occ[r][q]) {
        if (top_q < 0) top_q = r;
        bottom_q = r;
      }
    auto fill = [&](int r, uint16_t standby, bool use_standby) {
      const uint32_t cell = cell_at(c, r);
      if (ws_present(l, cell)) return;
      if (cap.occ[r][q] && usable(cap.entry[r][q])) ws_store_seen(l, cell, cap.entry[r][q]);
      else if (use_standby && usable(standby)) ws_store_seen(l, cell, standby);
    };
    const bool up = matched && top_q >= 0 && top_q < first;
    if (cap.occ[first][q] || up)
      for (int r = up ? top_q : 0; r < first; r++) fill(r, top, up);
    const bool down = matched && last < bottom_q;
    if (!l->reject_east_echo && (cap.occ[last][q] || down))
      for (int r = last + 1; r <= (down ? bottom_q : m - 1); r++) fill(r, bottom, down);
  }
}

// The row-log switch is read once per process and the log stops after a few hundred lines.
struct WsHistoryLog {
  int on = -1;  // -1: switch not read yet
  int lines = 0;
};
constinit WsHistoryLog s_ylog;

bool ylog_on() {
  if (s_ylog.on < 0) {
    const char *v = switch_get(Switch::CORVANE_WS_YLOG);
    s_ylog.on = v && v[0] == '1';
  }
  return s_ylog.on == 1;
}
}  // namespace

void WsShadowSetRetainHistory(int layer, int flag) {
  if (layer == 0 || layer == 1) g_ws_shadow.layers[layer].retain_history = static_cast<uint8_t>(flag != 0);
}
void WsShadowSetWestKeep(int layer, int n) {
  if (layer == 0 || layer == 1) g_ws_shadow.layers[layer].west_keep = static_cast<uint32_t>(std::clamp(n, 0, 32));
}
void WsShadowSetEastKeep(int layer, int n) {
  if (layer == 0 || layer == 1) g_ws_shadow.layers[layer].east_keep = static_cast<uint32_t>(std::clamp(n, 0, 32));
}
void WsShadowSetRejectEastEcho(int layer, int flag) {
  if (layer == 0 || layer == 1) g_ws_shadow.layers[layer].reject_east_echo = static_cast<uint8_t>(flag != 0);
}
int WsShadowHistoryApply(int layer) {
  return layer == 0 || layer == 1 ? g_ws_shadow.layers[layer].last_apply : 0;
}

void ws_history_frame(WsShadowLayer *l, const WsCapture &cap) {
  constexpr uint32_t kCells = static_cast<uint32_t>(kWsShadowCols) * kWsShadowRows;
  const uint32_t s = l->tile_shift ? l->tile_shift : 3, t = 1u << s;
  WsHistory &h = l->history;
  const int m = cap.rows, n = cap.cols;
  // A new mode or a new tile map forgets the map.
  if (!l->history_mode || l->history_base != l->map_base) {
    memset(l->present_bits, 0, kCells / 8);
    memset(l->guess_bits, 0, kCells / 8);
    memset(l->stamp_map, 0, kCells);
    l->prev_world_valid = 0;
    h.valid = 0;
  }
  l->history_base = l->map_base;
  l->history_mode = 1;
  // The fine scroll crossed a tile row since the last frame: the rows
  // cannot be matched against the history then.
  bool wrap = false;
  if (h.valid) {
    const uint32_t a = static_cast<uint32_t>(h.scroll_y) & (t - 1), b = static_cast<uint32_t>(l->scroll_y) & (t - 1);
    wrap = (a >= t - 3 && b <= 2) || (b >= t - 3 && a < 3);
  }
  const int cur_deck = deck_row(cap.occ, m, n);
  int world_dty = 0;
  if (l->prev_world_valid) {
    const int64_t d = cap.wy - l->prev_world_row;
    if (d >= -kSearch && d <= kSearch) world_dty = static_cast<int>(d);
  }
  Estimates e;
  if (h.valid && !wrap) estimate(cap, h, cur_deck, &e);
  const int gated_reveal = (e.best == -1 || e.id == -1 || e.id + 2 < e.best) ? e.reveal : 0;
  // How many rows the kept columns move this frame.
  int apply = 0;
  const bool reject = l->reject_east_echo != 0;
  if (!wrap && e.deck_d) apply = e.deck_d;
  else if (!wrap && e.mass) apply = e.mass;
  else if (gated_reveal && !wrap && !reject) apply = gated_reveal;
  else if (e.est && !wrap && !reject) apply = sign(e.est);
  else if (!h.valid || world_dty == 0 || reject) apply = 0;
  else apply = world_step(cap, h, world_dty);
  l->last_apply = apply;
  if (ylog_on() && s_ylog.lines < 200 &&
      (s_ylog.lines < 16 || e.est || e.mass || gated_reveal || e.deck_d || world_dty || apply)) {
    s_ylog.lines++;
    fprintf(stderr,
            "[ws_ylog] est=%d mass=%d reveal=%d deck_d=%d world_dty=%d apply=%d ldeck=%d best=%d id=%d wy=%u sy=%u "
            "wrap=%d\n",
            e.est, e.mass, gated_reveal, e.deck_d, world_dty, apply, cur_deck, e.best, e.id, l->world_y,
            static_cast<uint32_t>(l->scroll_y), wrap ? 1 : 0);
  }
  const int keep = l->west_keep < 1 ? 12 : static_cast<int>(l->west_keep);
  // The kept west columns follow the move and are joined to the view.
  if (apply) move_west(l, cap, keep, apply);
  bridge_west(l, cap, keep);
  // Store the capture, leaving out east columns that echo visible ones.
  l->prev_world_col = static_cast<int32_t>(cap.wx);
  l->prev_world_row = static_cast<int32_t>(cap.wy);
  l->prev_world_valid = 1;
  const int console_cols = static_cast<int>(256u >> s);
  for (int j = 0; j < n; j++) {
    const int64_t c = cap.wx + j;
    if (!column_ok(c)) continue;
    bool echo = false;
    if (reject && j >= console_cols) {
      for (int k = 0; k < console_cols && k < n && !echo; k++) {
        bool same = true;
        for (int r = 0; r < m && same; r++)
          same = cap.entry[r][j] == cap.entry[r][k] && cap.occ[r][j] == cap.occ[r][k];
        echo = same;
      }
    }
    for (int r = 0; r < m; r++) {
      if (echo) ws_clear_present(l, cell_at(c, r));
      else ws_store_seen(l, cell_at(c, r), cap.entry[r][j]);
    }
  }
  // This capture is the next frame's history.
  h.cols = n;
  h.rows = m;
  h.world_col = cap.wx;
  h.scroll_y = l->scroll_y;
  memcpy(h.entry, cap.entry, sizeof(h.entry));
  memcpy(h.occ, cap.occ, sizeof(h.occ));
  h.valid = 1;
  // Columns too far from the view lose their cells.
  const int64_t east = cap.wx + n + l->east_keep;
  for (int64_t c = cap.wx - keep - kTrimWest; c < east + kTrimEast; c++) {
    if (!column_ok(c) || (c >= cap.wx - keep && c < east)) continue;
    for (int r = 0; r < std::min(m + 4, static_cast<int>(kWsShadowRows)); r++) ws_clear_present(l, cell_at(c, r));
  }
}
