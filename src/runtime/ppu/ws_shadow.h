// The widescreen shadow tile map: for BG1 and BG2, a world-sized copy of the
// tile map built from every entry the game writes to VRAM and every entry
// visible at the end of a frame, so that the extra columns of a widescreen
// frame can show tiles the console's 32- or 64-column map no longer holds.
//
// The title layer drives it once per frame, after the CPU part of the frame
// and before drawing: WsShadowSetWorld (and WsShadowSetScroll and the
// history settings) for each layer it wants, then WsShadowFrame. The
// background drawers ask WsShadowTile for tiles outside the 256 columns.
// The history mode keys the map by world column and screen row instead, for
// stages whose world position is not known exactly. Main thread only.
//
// Layers are 0 (BG1) and 1 (BG2); another layer makes a setter do nothing and
// a getter answer 0 or false. World cells are tile columns 0..4095 by rows
// 0..511.
#pragma once
#include <cstdint>

struct Ppu;

enum { kWsShadowCols = 4096, kWsShadowRows = 512 };

// The twelve margin counters of a layer, counted from program start: west
// and east world hits and misses, prefill calls that found no present cell,
// guessed cells re-filled, west/east fold hits, blank-tile answers and
// answers left to VRAM. West is a screen column below 0, east one from 256.
struct WsShadowMarginStats {
  uint64_t counters[12];
};
enum {
  kWsWestHit, kWsWestMiss, kWsEastHit, kWsEastMiss, kWsPrefillAbsent, kWsGuessRefill,
  kWsWestFold, kWsEastFold, kWsWestBlank, kWsEastBlank, kWsWestVram, kWsEastVram,
};

void WsShadowSetWorld(int layer, uint32_t x, uint32_t y);
void WsShadowSetScroll(int layer, int32_t x, int32_t y);
void WsShadowSetPeriodicFold(int layer);
// History mode on or off.
void WsShadowSetRetainHistory(int layer, int flag);
void WsShadowSetCaptureCols(int layer, uint32_t n);
// Tile columns kept west and east of the view in history mode (0..32; a west
// keep of 0 means 12).
void WsShadowSetWestKeep(int layer, int n);
void WsShadowSetEastKeep(int layer, int n);
// History mode: east columns that repeat a visible one are not stored, and
// the kept columns are not bridged downward.
void WsShadowSetRejectEastEcho(int layer, int flag);
// History mode: the vertical move of the kept columns the last frame made
// (-1, 0 or +1; +1 moves them up a row).
int WsShadowHistoryApply(int layer);
void WsShadowSetRespectGameWrites(int layer, int n);
// entry below 0x10000: the entry answered for cells without one; else none.
void WsShadowSetBlankTile(int layer, uint32_t entry);
// Forgets what both layers hold (the maps stay allocated) and their frame state.
void WsShadowReset();

// A VRAM word the game wrote (word address 0..0x7FFF): stored at its world
// cell for each active layer whose tile map holds the address.
void WsShadowOnVramWrite(uint16_t word_address, uint16_t value);
// True while WsShadowOnVramWrite looks at the writes (a layer with maps is
// active for the frame).
bool WsShadowFollowsVram();
// False when WsShadowOnVramWrite stores none of the VRAM words first ..
// first + words - 1 (word addresses, wrapping at 0x8000): none lies in the
// tile map of an active layer.
bool WsShadowFollowsVramWords(uint16_t first, uint32_t words);
// Makes the enabled layers active for the frame about to be drawn and
// captures their visible tile maps.
void WsShadowFrame(Ppu *ppu, int unused_a, int unused_b);
// The entry to draw for a tile whose pixels start at screen column x, at
// y = line + BGnVOFS, with BGnHOFS h, VRAM word index k of its entry and the
// entry e that VRAM holds there.
uint16_t WsShadowTile(int layer, int x, int y, int h, uint32_t k, uint16_t e);

bool WsShadowLayerActive(int layer);
uint32_t WsShadowWorldX(int layer);
uint32_t WsShadowWorldY(int layer);
int32_t WsShadowScrollX(int layer);
int32_t WsShadowScrollY(int layer);
// The world row origin the drawers use: scroll y in history mode, else world y.
uint32_t WsShadowPresentWorldY(int layer);
bool WsShadowLookupWorldTile(int layer, int column, int row, uint16_t *out);
// 0: no maps, out of range or not present; 1 present; 2 present and guessed.
int WsShadowDebugCell(int layer, int column, int row, uint16_t *out);
void WsShadowPrefillTile(int layer, int column, int row, uint16_t entry);
void WsShadowForceTile(int layer, int column, int row, uint16_t entry);
void WsShadowForceWestViewportTile(int layer, int column, int row, uint16_t entry);
void WsShadowPrefillWestViewportTile(int layer, int column, int row, uint16_t entry);
void WsShadowInvalidateTile(int layer, int column, int row);
void WsShadowGetMarginStats(int layer, WsShadowMarginStats *out);
// 4, 8 or 16 when row (0..31) of the layer's tile map repeats with that
// period from column col (0..63), else 0.
int WsShadowFoldRowPeriod(int layer, int row, int col);
// Accepted for the title layer's sake; they do nothing.
void WsShadowExtendEdges();
void WsShadowExtendSolidEdges();
void WsShadowContinueSeam();
