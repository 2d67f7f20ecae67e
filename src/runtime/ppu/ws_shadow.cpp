// [SECTION] Layer records
// [SECTION] Settings
// [SECTION] Game writes
// [SECTION] Frame capture
// [SECTION] Tile lookup and fold
// [SECTION] Cell operations
#include "runtime/ppu/ws_shadow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_machine.h"
#include "runtime/ppu/ws_shadow_internal.h"

// [SECTION] Layer records
WsShadowState g_ws_shadow;

namespace {
// One world-map entry per tile; the present and guess bit maps use kCells / 8 bytes.
constexpr uint32_t kCells = static_cast<uint32_t>(kWsShadowCols) * kWsShadowRows;

// Only layers 0 and 1 (BG1, BG2) have shadow records; every public call returns early or returns a
// default for any other index.
inline WsShadowLayer *layer_at(int layer) {
  return layer == 0 || layer == 1 ? &g_ws_shadow.layers[layer] : nullptr;
}

void release(WsShadowLayer *l) {
  free(l->world_map);
  free(l->present_bits);
  free(l->guess_bits);
  free(l->stamp_map);
}

// Only world_map is tested, so a second call allocates nothing. If any allocation fails, all four
// are freed and the whole record is reset to its defaults, settings included.
bool allocate(WsShadowLayer *l) {
  if (l->world_map) return true;
  l->world_map = static_cast<uint16_t *>(calloc(kCells, sizeof(uint16_t)));
  l->present_bits = static_cast<uint8_t *>(calloc(kCells / 8, 1));
  l->guess_bits = static_cast<uint8_t *>(calloc(kCells / 8, 1));
  l->stamp_map = static_cast<uint8_t *>(calloc(kCells, 1));
  if (l->world_map && l->present_bits && l->guess_bits && l->stamp_map) return true;
  release(l);
  *l = WsShadowLayer{};
  return false;
}

// Sets (on) or clears bits first .. first + n - 1 of a bit map (bit i is
// bit i & 7 of byte i >> 3).
void set_bits(uint8_t *bits, uint32_t first, uint32_t n, bool on) {
  auto one = [&](uint32_t i) {
    const uint8_t bit = static_cast<uint8_t>(1u << (i & 7));
    bits[i >> 3] = on ? static_cast<uint8_t>(bits[i >> 3] | bit) : static_cast<uint8_t>(bits[i >> 3] & ~bit);
  };
  // Example: first 5, n 12 sets bits 5-7 one by one, bits 8-15 as byte 1, then bit 16.
  for (; n && (first & 7); first++, n--) one(first);
  for (; n >= 8; first += 8, n -= 8) bits[first >> 3] = on ? 0xFF : 0x00;
  for (; n; first++, n--) one(first);
}

void note_any_active() {
  // any_active gates the VRAM write hooks; a layer that only folds and has no world map does not
  // set it.
  g_ws_shadow.any_active = (g_ws_shadow.layers[0].active && g_ws_shadow.layers[0].world_map) ||
                           (g_ws_shadow.layers[1].active && g_ws_shadow.layers[1].world_map);
}
}  // namespace

// [SECTION] Settings
void WsShadowSetWorld(int layer, uint32_t x, uint32_t y) {
  WsShadowLayer *l = layer_at(layer);
  // The world map is allocated on first use; if that fails the call changes nothing.
  if (!l || !allocate(l)) return;
  l->enabled = 1;
  l->world_set = 1;
  // Motion direction is -1 for a move left and +1 for a move right; an unchanged x keeps the old
  // direction, which WsShadowOnVramWrite uses for writes to the other screen.
  if (x != l->world_x) l->motion_dir = static_cast<int64_t>(x) - l->world_x <= 0 ? -1 : 1;
  l->world_x = x;
  l->world_y = y;
  // The scroll follows the world position until WsShadowSetScroll sets it apart.
  l->scroll_x = static_cast<int32_t>(x);
  l->scroll_y = static_cast<int32_t>(y);
}

void WsShadowSetScroll(int layer, int32_t x, int32_t y) {
  if (WsShadowLayer *l = layer_at(layer)) {
    l->scroll_x = x;
    l->scroll_y = y;
  }
}

void WsShadowSetPeriodicFold(int layer) {
  if (WsShadowLayer *l = layer_at(layer)) {
    l->enabled = 1;
    l->periodic_fold = 1;
  }
}

void WsShadowSetCaptureCols(int layer, uint32_t n) {
  if (WsShadowLayer *l = layer_at(layer)) l->capture_cols = n;
}

void WsShadowSetRespectGameWrites(int layer, int n) {
  // Stamps are 8-bit frame counts, so the window is held below 256 for the wrapped difference in
  // WsShadowForceTile.
  if (WsShadowLayer *l = layer_at(layer)) l->respect_game_writes = static_cast<uint32_t>(std::clamp(n, 0, 250));
}

void WsShadowSetBlankTile(int layer, uint32_t entry) {
  // Stored plus one so that 0 means no blank tile; an entry of 0x10000 or more also disables it.
  if (WsShadowLayer *l = layer_at(layer)) l->blank_tile = entry < 0x10000 ? static_cast<int32_t>(entry) + 1 : 0;
}

void WsShadowReset() {
  for (WsShadowLayer &l : g_ws_shadow.layers) {
    // Allocations and world_map entries stay, but with the present bits cleared every cell reads
    // as absent. capture_cols, respect_game_writes, blank_tile and retain_history are kept.
    if (l.world_map) {
      memset(l.present_bits, 0, kCells / 8);
      memset(l.guess_bits, 0, kCells / 8);
      memset(l.stamp_map, 0, kCells);
    }
    l.enabled = l.active = l.periodic_fold = l.world_set = 0;
    l.prev_world_valid = 0;
    // The camera starts afresh: the first world position set after a reset
    // must not be taken as a move from the last session's.
    l.world_x = l.world_y = 0;
    l.scroll_x = l.scroll_y = 0;
    l.motion_dir = 0;
    l.last_apply = 0;
    l.history_mode = 0;
    memset(&l.history, 0, sizeof(l.history));
    memset(l.fold_cache, 0, sizeof(l.fold_cache));
  }
  note_any_active();
}

// [SECTION] Game writes
void WsShadowOnVramWrite(uint16_t word_address, uint16_t value) {
  if (!g_ws_shadow.any_active) return;
  for (WsShadowLayer &l : g_ws_shadow.layers) {
    if (!l.active || !l.world_map) continue;
    // A 16-bit offset from the map base, wrapping below it to large values. It must fall within
    // 1024 words for a 32-column map or 2048 for a 64-column one.
    const uint16_t d = static_cast<uint16_t>(word_address - l.map_base);
    if (d >= (l.wide_map ? 2048 : 1024)) continue;
    // A tile shift of 0 (no frame captured yet) is read as 8-pixel tiles.
    const uint32_t s = l.tile_shift ? l.tile_shift : 3;
    // The 32-tile screen under the camera: with 8-pixel tiles, world x 600 is page 2.
    int64_t page = l.world_x >> (s + 5);
    // A write to the other 32-column screen of a 64-column map belongs to the
    // page the camera moves towards.
    if (l.wide_map && ((d >> 10) & 1) != (page & 1)) page += l.motion_dir < 0 ? -1 : 1;
    const int64_t column = page * 32 + (d & 31);
    const int64_t wy = l.world_y >> s;
    // Places map row d >> 5 in the 32 rows from the camera's top row. With wy 40 and map row 5, (5
    // - 40) & 31 is 29, so the row is 69, the first row at or below 40 that maps to row 5.
    const int64_t row = wy + ((static_cast<int64_t>(d >> 5) - wy) & 31);
    if (column < 0 || column >= kWsShadowCols || row >= kWsShadowRows) continue;
    const uint32_t cell = static_cast<uint32_t>(column + row * kWsShadowCols);
    ws_store_seen(&l, cell, value);
    // The frame of the game's write, read by WsShadowForceTile.
    if (l.respect_game_writes) l.stamp_map[cell] = static_cast<uint8_t>(ppu_machine_frame_counter());
  }
}

bool WsShadowFollowsVram() { return g_ws_shadow.any_active; }

bool WsShadowFollowsVramWords(uint16_t first, uint32_t words) {
  if (!g_ws_shadow.any_active) return false;
  // At most one full pass of the 0x8000-word VRAM.
  words = std::min<uint32_t>(words, 0x8000);
  for (const WsShadowLayer &l : g_ws_shadow.layers) {
    if (!l.active || !l.world_map) continue;
    // WsShadowOnVramWrite's test, d = word - map_base (16 bits) below the
    // map's size, for the words in at most two runs (split at 0x8000). A run
    // from word a gives d from d0 on, rising and wrapping past 0xFFFF to 0.
    const uint32_t size = l.wide_map ? 2048 : 1024;
    uint32_t a = first & 0x7FFF;
    for (uint32_t left = words; left;) {
      const uint32_t run = std::min<uint32_t>(left, 0x8000 - a);
      const uint32_t d0 = static_cast<uint16_t>(a - l.map_base);
      // d0 + run past 0x10000 means the run wraps to d = 0, inside the map. Example: base 0x1000,
      // first 0x0F00, 0x200 words gives d0 0xFF00 and returns true.
      if (d0 < size || d0 + run > 0x10000) return true;
      left -= run;
      a = 0;
    }
  }
  return false;
}

// [SECTION] Frame capture
void WsShadowFrame(Ppu *ppu, int, int) {
  if (!ppu) return;
  for (int i = 0; i < 2; i++) {
    WsShadowLayer &l = g_ws_shadow.layers[i];
    // enabled is latched into active and then cleared, so WsShadowSetWorld or
    // WsShadowSetPeriodicFold must be called every frame for a layer to stay active.
    l.active = l.enabled;
    l.enabled = 0;
    if (!l.active) continue;
    // BGnSC bit 0 selects the 64-column map; bgmode bits 4 and 5 select 16-pixel tiles for BG1 and
    // BG2.
    l.wide_map = ppu->reg.bgsc[i] & 1;
    l.tile_shift = ((ppu->reg.bgmode >> (4 + i)) & 1) ? 4 : 3;
    l.world_set = 0;
    // The fold reads the map too, with or without a world map behind it.
    l.map_base = static_cast<uint16_t>((ppu->reg.bgsc[i] & 0xFC) << 8);
    if (l.periodic_fold) {
      // The fold reads live VRAM, so the period cache is dropped every frame.
      l.fold_source = ppu->vram;
      memset(l.fold_cache, 0, sizeof(l.fold_cache));
    }
    if (!l.world_map) continue;
    WsCapture cap;
    ws_capture(&l, ppu->vram, &cap);
    if (l.retain_history) {
      ws_history_frame(&l, cap);
      continue;
    }
    l.history_mode = 0;
    // World mode: everything the camera sees is kept, whatever it is (the
    // part of each captured row inside the world, as ws_store_seen would).
    const int64_t cols = std::min<int64_t>(cap.cols, kWsShadowCols - cap.wx);
    for (int r = 0; r < cap.rows && cols > 0; r++) {
      const int64_t row = cap.wy + r;
      if (row >= kWsShadowRows) break;
      const uint32_t cell = static_cast<uint32_t>(cap.wx + row * kWsShadowCols), n = static_cast<uint32_t>(cols);
      memcpy(l.world_map + cell, cap.entry[r], n * sizeof(uint16_t));
      set_bits(l.present_bits, cell, n, true);
      set_bits(l.guess_bits, cell, n, false);
    }
  }
  note_any_active();
}

void ws_capture(const WsShadowLayer *l, const uint16_t *vram, WsCapture *cap) {
  const uint32_t s = l->tile_shift ? l->tile_shift : 3, t = 1u << s;
  cap->wx = l->world_x >> s;
  cap->wy = l->world_y >> s;
  const int32_t sx = l->scroll_x >> s, sy = l->scroll_y >> s;
  // One screen of tiles, plus one when the camera is not tile-aligned, widened to capture_cols and
  // capped at 32: world x 613 with 16-pixel tiles gives 17.
  const int base_cols = static_cast<int>((256u >> s) + ((l->world_x & (t - 1)) ? 1 : 0));
  cap->cols = static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(static_cast<uint32_t>(base_cols), l->capture_cols), 32));
  cap->rows = s == 3 ? 29 : 16;
  for (int r = 0; r < cap->rows; r++) {
    // Map rows wrap at 32, following the scroll.
    const uint32_t row = static_cast<uint32_t>(l->map_base) + static_cast<uint32_t>((sy + r) & 31) * 32;
    // The row's columns in runs within one 32-column screen: the words of a
    // run lie side by side (a screen row starts on a multiple of 32 words).
    for (int j = 0; j < cap->cols;) {
      const int32_t cx = sx + j;
      const int run = std::min(cap->cols - j, 32 - (cx & 31));
      // cx & 31 is the column within a screen; in a wide map cx & 32 picks the second screen, 1024
      // words on. A narrow map wraps within its one screen.
      const uint32_t a = row + static_cast<uint32_t>(cx & 31) + ((l->wide_map && (cx & 32)) ? 1024 : 0);
      memcpy(&cap->entry[r][j], vram + (a & 0x7FFF), static_cast<size_t>(run) * sizeof(uint16_t));
      j += run;
    }
    for (int j = 0; j < cap->cols; j++) cap->occ[r][j] = ws_entry_occupied(cap->entry[r][j]);
  }
}

// [SECTION] Tile lookup and fold
static int fold_row_period(WsShadowLayer *l, int row, int col) {
  // One cached result per map row, valid for one column and cleared by WsShadowFrame.
  WsFoldCache &c = l->fold_cache[row & 31];
  if (c.valid && c.column == col) return c.period;
  const uint16_t *src = l->fold_source;
  auto entry = [&](int u) {
    u &= 63;
    uint32_t a = static_cast<uint32_t>(l->map_base) + static_cast<uint32_t>(row & 31) * 32 + (u & 31);
    if (u & 32) a += 1024;
    return src[a & 0x7FFF];
  };
  auto repeats = [&](int p, int n) {
    for (int i = 0; i < n; i++)
      if (entry(col + i) != entry(col + i + p)) return false;
    return true;
  };
  // The first period whose pattern repeats across the 32 columns from col wins: period 4 compares
  // 28 entries with those 4 further on. The result is 0 when none repeats.
  const int period = repeats(4, 28) ? 4 : repeats(8, 24) ? 8 : repeats(16, 16) ? 16 : 0;
  c.valid = 1;
  c.column = static_cast<uint8_t>(col);
  c.period = static_cast<uint8_t>(period);
  return period;
}

int WsShadowFoldRowPeriod(int layer, int row, int col) {
  WsShadowLayer *l = layer_at(layer);
  if (!l || !l->fold_source || row < 0 || row > 31 || col < 0 || col > 63) return 0;
  return fold_row_period(l, row, col);
}

uint16_t WsShadowTile(int layer, int x, int y, int h, uint32_t k, uint16_t e) {
  WsShadowLayer *l = layer_at(layer);
  if (!l || !l->active) return e;
  const uint32_t s = l->tile_shift ? l->tile_shift : 3;
  const int t = 1 << s;
  // Only tiles lying wholly outside console columns 0..255 are replaced; anything overlapping the
  // console picture keeps the VRAM entry e.
  if (x < 256 && x + t > 0) return e;
  const bool west = x < 0;
  uint64_t *stats = g_ws_shadow.stats[layer].counters;
  if (l->world_map) {
    // The screen row relative to the scroll, wrapped at 1024. History mode adds only the sub-tile
    // scroll, while world mode adds the world y.
    const int64_t dy = (static_cast<int64_t>(y) - l->scroll_y) & 1023;
    const int64_t f = l->retain_history ? dy + (l->scroll_y & (t - 1)) : dy + l->world_y;
    const int64_t c = static_cast<int64_t>(x) + l->world_x;
    if (c >= 0 && f >= 0 && (c >> s) < kWsShadowCols && (f >> s) < kWsShadowRows) {
      const uint32_t cell = static_cast<uint32_t>((c >> s) + (f >> s) * kWsShadowCols);
      // A present cell wins. A miss falls through to the fold, then the blank tile, then e.
      if ((l->present_bits[cell >> 3] >> (cell & 7)) & 1) {
        stats[west ? kWsWestHit : kWsEastHit]++;
        return l->world_map[cell];
      }
    }
    stats[west ? kWsWestMiss : kWsEastMiss]++;
  }
  if (l->periodic_fold && l->fold_source) {
    // k is the map word address of the tile; the fold applies only inside a 2048-word map.
    const uint16_t d = static_cast<uint16_t>(k - l->map_base);
    if (d <= 2047) {
      const int row = (d >> 5) & 31;
      const int hc = static_cast<uint16_t>(h) >> s;
      const int p = fold_row_period(l, row, hc & 63);
      if (p) {
        // Tiles within the 32 columns from the scroll column keep VRAM. Beyond them the column
        // folds onto the repeat: with period 8 and hc 10, columns 50 and 53 give lc 40 and 43 and
        // read columns 10 and 13.
        const int lc = ((d >= 1024 ? 32 : 0) + (d & 31) - hc) & 63;
        if (lc < 32) return e;
        stats[west ? kWsWestFold : kWsEastFold]++;
        const int q = hc + lc % p;
        const uint32_t a = static_cast<uint32_t>(l->map_base) + static_cast<uint32_t>(row) * 32 + (q & 31) +
                           static_cast<uint32_t>(q & 32) * 32;
        return l->fold_source[a & 0x7FFF];
      }
    }
  }
  if (l->blank_tile) {
    stats[west ? kWsWestBlank : kWsEastBlank]++;
    return static_cast<uint16_t>(l->blank_tile - 1);
  }
  stats[west ? kWsWestVram : kWsEastVram]++;
  return e;
}

bool WsShadowLayerActive(int layer) {
  const WsShadowLayer *l = layer_at(layer);
  // Active this frame, with a fold or a world map to draw from.
  return l && l->active == 1 && (l->periodic_fold || l->world_map);
}

uint32_t WsShadowWorldX(int layer) { return layer_at(layer) ? layer_at(layer)->world_x : 0; }
uint32_t WsShadowWorldY(int layer) { return layer_at(layer) ? layer_at(layer)->world_y : 0; }
int32_t WsShadowScrollX(int layer) { return layer_at(layer) ? layer_at(layer)->scroll_x : 0; }
int32_t WsShadowScrollY(int layer) { return layer_at(layer) ? layer_at(layer)->scroll_y : 0; }
uint32_t WsShadowPresentWorldY(int layer) {
  const WsShadowLayer *l = layer_at(layer);
  if (!l) return 0;
  // History mode reports the scroll row instead of the world row.
  return l->retain_history ? static_cast<uint32_t>(l->scroll_y) : l->world_y;
}

// [SECTION] Cell operations
// Every operation below takes its column and row from the caller: both are
// checked against the map before a cell index is formed.
static bool cell_of(const WsShadowLayer *l, int column, int row, uint32_t *cell) {
  if (!l || !l->world_map || column < 0 || column >= kWsShadowCols || row < 0 || row >= kWsShadowRows) return false;
  *cell = static_cast<uint32_t>(column) + static_cast<uint32_t>(row) * kWsShadowCols;
  return true;
}

bool WsShadowLookupWorldTile(int layer, int column, int row, uint16_t *out) {
  const WsShadowLayer *l = layer_at(layer);
  uint32_t cell;
  if (!cell_of(l, column, row, &cell) || !ws_present(l, cell)) return false;
  if (out) *out = l->world_map[cell];
  return true;
}

int WsShadowDebugCell(int layer, int column, int row, uint16_t *out) {
  const WsShadowLayer *l = layer_at(layer);
  uint32_t cell;
  if (!cell_of(l, column, row, &cell) || !ws_present(l, cell)) return 0;
  if (out) *out = l->world_map[cell];
  // 0 absent or out of range, 1 captured, 2 guessed.
  return ((l->guess_bits[cell >> 3] >> (cell & 7)) & 1) ? 2 : 1;
}

static bool world_mode_ready(const WsShadowLayer *l) {
  // World mode only: history layers use the west viewport calls.
  return l && !l->retain_history && l->world_map && (l->active || l->enabled);
}

void WsShadowPrefillTile(int layer, int column, int row, uint16_t entry) {
  WsShadowLayer *l = layer_at(layer);
  if (!world_mode_ready(l)) return;
  uint64_t *stats = g_ws_shadow.stats[layer].counters;
  uint32_t cell;
  // Any cell not found is counted as absent, even one outside the map; only a cell inside the map
  // is then stored, present and marked as guessed.
  if (!cell_of(l, column, row, &cell) || !ws_present(l, cell)) {
    stats[kWsPrefillAbsent]++;
    if (column < 0 || column >= kWsShadowCols || row < 0 || row >= kWsShadowRows) return;
    cell = static_cast<uint32_t>(column) + static_cast<uint32_t>(row) * kWsShadowCols;
    l->world_map[cell] = entry;
    l->present_bits[cell >> 3] |= static_cast<uint8_t>(1u << (cell & 7));
    l->guess_bits[cell >> 3] |= static_cast<uint8_t>(1u << (cell & 7));
    return;
  }
  const bool guessed = (l->guess_bits[cell >> 3] >> (cell & 7)) & 1;
  // A guessed cell may be corrected; a captured cell is never changed here.
  if (guessed && l->world_map[cell] != entry) {
    stats[kWsGuessRefill]++;
    l->world_map[cell] = entry;
  }
}

void WsShadowForceTile(int layer, int column, int row, uint16_t entry) {
  WsShadowLayer *l = layer_at(layer);
  uint32_t cell;
  if (!world_mode_ready(l) || !cell_of(l, column, row, &cell)) return;
  const uint32_t n = l->respect_game_writes;
  const uint8_t stamp = l->stamp_map[cell];
  // Skips cells the game wrote within the last n frames. With n 10, stamp 250 and counter 4, the
  // 8-bit difference is 10, so the cell is kept.
  if (n && stamp && static_cast<uint8_t>(ppu_machine_frame_counter() - stamp) <= n) return;
  ws_store_seen(l, cell, entry);
}

static bool west_viewport_cell(const WsShadowLayer *l, int column, int row, uint32_t *cell) {
  if (!l || !l->retain_history || !l->world_map || !(l->active || l->enabled)) return false;
  const uint32_t s = l->tile_shift ? l->tile_shift : 3;
  // History mode only: columns left of the camera's world column, and the rows of one screen.
  if (column < 0 || static_cast<uint32_t>(column) >= (l->world_x >> s) || row < 0 || row >= (s == 4 ? 16 : 29))
    return false;
  return cell_of(l, column, row, cell);
}

void WsShadowForceWestViewportTile(int layer, int column, int row, uint16_t entry) {
  WsShadowLayer *l = layer_at(layer);
  uint32_t cell;
  if (west_viewport_cell(l, column, row, &cell)) ws_store_seen(l, cell, entry);
}

void WsShadowPrefillWestViewportTile(int layer, int column, int row, uint16_t entry) {
  WsShadowLayer *l = layer_at(layer);
  uint32_t cell;
  if (west_viewport_cell(l, column, row, &cell) && !ws_present(l, cell)) ws_store_seen(l, cell, entry);
}

void WsShadowInvalidateTile(int layer, int column, int row) {
  WsShadowLayer *l = layer_at(layer);
  uint32_t cell;
  if (cell_of(l, column, row, &cell)) ws_clear_present(l, cell);
}

void WsShadowGetMarginStats(int layer, WsShadowMarginStats *out) {
  if (!out) return;
  // Other layers get zeroed counters.
  if (layer == 0 || layer == 1) *out = g_ws_shadow.stats[layer];
  else *out = WsShadowMarginStats{};
}

void WsShadowExtendEdges() {}
void WsShadowExtendSolidEdges() {}
void WsShadowContinueSeam() {}
