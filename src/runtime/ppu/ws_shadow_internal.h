// The shadow tile map's layer records, shared by its world mode
// (ws_shadow.cpp) and its history mode (ws_shadow_history.cpp).
#pragma once
#include <cstdint>

#include "runtime/ppu/ws_shadow.h"

struct WsFoldCache {
  uint8_t valid, column, period;
};

// The previous history-mode capture (32 rows by 32 columns).
struct WsHistory {
  uint16_t entry[32][32];
  uint8_t occ[32][32];
  int32_t cols, rows;
  int64_t world_col;
  int32_t scroll_y;
  uint8_t valid;
};

struct WsShadowLayer {
  uint8_t enabled;        // set for the coming frame; WsShadowFrame moves it to active
  uint8_t active;         // takes part in the frame drawn and the next frame's VRAM writes
  uint8_t wide_map;       // BGnSC bit 0 at the last frame
  uint8_t periodic_fold;
  uint8_t world_set;
  int32_t motion_dir;     // -1 or +1: sign of the last change of world_x
  uint32_t tile_shift;    // 3 or 4; 0 reads as 3
  uint32_t world_x, world_y;
  int32_t scroll_x, scroll_y;
  uint16_t map_base;      // VRAM word address of the tile map
  uint16_t *world_map;    // 4096 x 512 entries, cell = column + row x 4096
  uint8_t *present_bits;
  uint8_t *guess_bits;
  int32_t blank_tile;     // entry + 1, 0 none
  int32_t prev_world_col, prev_world_row;
  uint8_t prev_world_valid;
  uint8_t retain_history;
  uint32_t capture_cols;
  uint32_t west_keep, east_keep;
  uint32_t respect_game_writes;
  uint8_t reject_east_echo;
  uint16_t history_base;
  uint8_t history_mode;
  uint8_t *stamp_map;     // low byte of the frame counter at the game's last write
  WsHistory history;
  int32_t last_apply;     // history mode: the last frame's vertical move
  const uint16_t *fold_source;
  WsFoldCache fold_cache[32];
};

struct WsShadowState {
  WsShadowLayer layers[2];
  WsShadowMarginStats stats[2];
  bool any_active;  // a layer with maps is active: VRAM writes are looked at
};
extern WsShadowState g_ws_shadow;

// One frame's capture of the visible tile map: cols x rows from the scroll
// position, and the world tile column and row of its first cell.
struct WsCapture {
  uint16_t entry[32][32];
  uint8_t occ[32][32];
  int cols, rows;
  int64_t wx, wy;
};

void ws_capture(const WsShadowLayer *l, const uint16_t *vram, WsCapture *cap);
// The history mode's part of WsShadowFrame for a layer with maps.
void ws_history_frame(WsShadowLayer *l, const WsCapture &cap);

// An entry the history mode counts as a tile: not 0x0DAE and not blank apart
// from bit 9.
inline bool ws_entry_occupied(uint16_t e) { return e != 0x0DAE && (e & 0xFDFF) != 0; }
inline bool ws_present(const WsShadowLayer *l, uint32_t cell) { return (l->present_bits[cell >> 3] >> (cell & 7)) & 1; }
inline void ws_store_seen(WsShadowLayer *l, uint32_t cell, uint16_t entry) {
  l->world_map[cell] = entry;
  l->present_bits[cell >> 3] |= static_cast<uint8_t>(1u << (cell & 7));
  l->guess_bits[cell >> 3] &= static_cast<uint8_t>(~(1u << (cell & 7)));
}
inline void ws_clear_present(WsShadowLayer *l, uint32_t cell) {
  l->present_bits[cell >> 3] &= static_cast<uint8_t>(~(1u << (cell & 7)));
}
