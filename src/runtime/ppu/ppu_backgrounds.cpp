// [SECTION] Tables and VRAM helpers
// [SECTION] Per-pixel background fetch
// [SECTION] Span preparation
// [SECTION] 8x8 tile drawers
// [SECTION] Mosaic drawers
// [SECTION] 16x16 drawer
// [SECTION] Offset-per-tile drawer (Mode 2) and Mode 1 layer capture
// [SECTION] 8bpp drawer (Mode 3 BG1)
// [SECTION] Pixel-pipeline drawer (modes 4 to 6)
// [SECTION] Mode 7 plane
// [SECTION] Widescreen policy
// [SECTION] Mode dispatch
#include "runtime/ppu/ppu_backgrounds.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bands.h"
#include "runtime/ppu/ppu_palette.h"
#include "runtime/ppu/ppu_planes.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_sprites.h"
#include "runtime/ppu/ppu_windows.h"
#include "runtime/ppu/ws_shadow.h"

// [SECTION] Tables and VRAM helpers
namespace {
constexpr uint16_t kMode0Hi[4] = {0xC000, 0xB100, 0x3200, 0x3100};
constexpr uint16_t kMode0Lo[4] = {0x8000, 0x7100, 0x1200, 0x1100};

// Bits per pixel by mode row (0-7, 8 = mode 1 with BG3 priority, 9 = EXTBG); 7 = Mode 7.
constexpr uint8_t kDepth[10][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0}, {8, 2, 0, 0},
                                   {4, 2, 0, 0}, {4, 0, 0, 0}, {7, 0, 0, 0}, {4, 4, 2, 0}, {7, 7, 0, 0}};

inline int floor_mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

inline bool layer_on(const Ppu *ppu, int sub, int layer) {
  uint8_t enable = sub ? ppu->reg.ts : ppu->reg.tm;
  return (enable >> layer) & 1 && (g_snes_ppu_dbg_layer_mask >> layer) & 1;
}

// Map entry under (h, v) for tiles `wide` (16 columns) and `tall` (16 rows)
// or 8; only the hi-res modes have tiles that are wide but not tall.
// VRAM word index of that entry.
// In two steps, so that a row renderer fixes the line's map row once and
// adds the column part per tile.
struct MapRow {
  uint32_t base;       // the row's first entry on the left screen
  uint32_t right_add;  // added for the columns of the right screen
  int shift;           // 3 for tiles 8 columns wide, 4 for 16
};
inline MapRow map_row_at(const Ppu *ppu, int layer, int v, bool wide, bool tall) {
  const uint8_t sc = ppu->reg.bgsc[layer];
  const int tv = tall ? 4 : 3;
  MapRow r;
  r.base = static_cast<uint32_t>((sc & 0xFC) << 8) + (((v >> tv) & 31) << 5);
  if ((sc & 2) && ((v >> (tv + 5)) & 1)) r.base += (sc & 1) ? 2048 : 1024;
  r.right_add = (sc & 1) ? 1024 : 0;
  r.shift = wide ? 4 : 3;
  return r;
}
inline uint32_t map_index_in_row(const MapRow &r, int h) {
  uint32_t index = r.base + ((h >> r.shift) & 31);
  if ((h >> (r.shift + 5)) & 1) index += r.right_add;
  return index & 0x7FFF;
}
inline uint32_t map_index_at(const Ppu *ppu, int layer, int h, int v, bool wide, bool tall) {
  return map_index_in_row(map_row_at(ppu, layer, v, wide, tall), h);
}
inline uint16_t map_entry_at(const Ppu *ppu, int layer, int h, int v, bool wide, bool tall) {
  return ppu->vram[map_index_at(ppu, layer, h, v, wide, tall)];
}
inline uint16_t map_entry_at(const Ppu *ppu, int layer, int h, int v, bool big) {
  return map_entry_at(ppu, layer, h, v, big, big);
}

// The BG3 map entry at tile column and row (offset-per-tile table reads).
inline uint16_t map_entry_tile(const Ppu *ppu, int layer, int col, int row) {
  const uint8_t sc = ppu->reg.bgsc[layer];
  uint32_t addr = static_cast<uint32_t>((sc & 0xFC) << 8) + ((row & 31) << 5) + (col & 31);
  if ((sc & 2) && (row & 32)) addr += (sc & 1) ? 2048 : 1024;
  if ((sc & 1) && (col & 32)) addr += 1024;
  return ppu->vram[addr & 0x7FFF];
}

inline uint32_t char_base(const Ppu *ppu, int layer) {
  uint8_t nba = layer < 2 ? ppu->reg.bg12nba : ppu->reg.bg34nba;
  return static_cast<uint32_t>((nba >> (4 * (layer & 1))) & 15) << 12;
}

// Gathers the plane words of one tile row: planes 0-1 in bits 0-15, 2-3 in
// 16-31 of w[0]; planes 4-7 likewise in w[1].
inline void tile_row(const Ppu *ppu, uint32_t base, uint32_t tile, int row, int bpp, uint32_t w[2]) {
  uint32_t a = base + tile * static_cast<uint32_t>(4 * bpp) + static_cast<uint32_t>(row);
  w[0] = ppu->vram[a & 0x7FFF];
  w[1] = 0;
  if (bpp >= 4) w[0] |= static_cast<uint32_t>(ppu->vram[(a + 8) & 0x7FFF]) << 16;
  if (bpp == 8) w[1] = ppu->vram[(a + 16) & 0x7FFF] | (static_cast<uint32_t>(ppu->vram[(a + 24) & 0x7FFF]) << 16);
}

// Pixel at column col (0 = leftmost, flips already applied) of a gathered row.
inline int row_pixel(const uint32_t w[2], int col) {
  int b = 7 - col;
  int p = ((w[0] >> b) & 1) | (((w[0] >> (8 + b)) & 1) << 1) | (((w[0] >> (16 + b)) & 1) << 2) |
          (((w[0] >> (24 + b)) & 1) << 3);
  if (w[1]) {
    p |= (((w[1] >> b) & 1) << 4) | (((w[1] >> (8 + b)) & 1) << 5) | (((w[1] >> (16 + b)) & 1) << 6) |
         (((w[1] >> (24 + b)) & 1) << 7);
  }
  return p;
}

// All eight pixels of a gathered row at once: pixel of column c in byte c.
inline uint64_t row_pixels8(const uint32_t w[2]) {
  uint64_t p = ppu_planes4(w[0]);
  if (w[1]) p |= ppu_planes4(w[1]) << 4;
  return p;
}

// Tile pixel of a map entry at tile-local position (h, v); a 16-column or
// 16-row tile is the entry's character and its neighbours (+1 across, +16 down).
inline int entry_pixel(const Ppu *ppu, uint16_t entry, uint32_t base, int h, int v, int bpp, bool wide, bool tall) {
  const int hmask = wide ? 15 : 7, vmask = tall ? 15 : 7;
  int hc = h & hmask, vr = v & vmask;
  if (entry & 0x4000) hc = hmask - hc;
  if (entry & 0x8000) vr = vmask - vr;
  uint32_t tile = (entry & 0x3FF) + (hc >> 3) + ((vr >> 3) << 4);
  uint32_t w[2];
  tile_row(ppu, base, tile, vr & 7, bpp, w);
  return row_pixel(w, hc & 7);
}
inline int entry_pixel(const Ppu *ppu, uint16_t entry, uint32_t base, int h, int v, int bpp, bool big) {
  return entry_pixel(ppu, entry, base, h, v, bpp, big, big);
}

// The offset-per-tile entries of BG3's two table rows for tile column c
// (above 0) as they apply to one layer: the horizontal entry when enabled
// for the layer (else 0) and the vertical one likewise. Mode 4 has one
// entry per column, vertical when its bit 15 is set.
struct OffsetEntries {
  int c = -1;
  uint16_t h = 0, v = 0;
};
static inline __attribute__((always_inline)) void offset_entries(const Ppu *ppu, int layer, int mode, int c,
                                                                 OffsetEntries *e) {
  if (c == e->c) return;
  e->c = c;
  const int t3 = (ppu->reg.bgmode & 0x40) ? 4 : 3;
  const int h3 = ppu->reg.bg_hofs[2] + (c - 1) * 8, v3 = ppu->reg.bg_vofs[2];
  uint16_t h = map_entry_tile(ppu, 2, h3 >> t3, v3 >> t3), v = 0;
  if (mode == 4) {
    if (h & 0x8000) {
      v = h;
      h = 0;
    }
  } else {
    v = map_entry_tile(ppu, 2, h3 >> t3, (v3 + 8) >> t3);
  }
  const uint16_t enable = static_cast<uint16_t>(0x2000 << layer);
  e->h = (h & enable) ? h : 0;
  e->v = (v & enable) ? v : 0;
}

inline int palette_shift(int bpp) { return bpp == 2 ? 2 : (bpp == 4 ? 4 : 0); }
inline int mosaic_size(const Ppu *ppu) { return (ppu->reg.mosaic >> 4) + 1; }
}  // namespace

int ppu_bg_depth(int mode_row, int layer) {
  if (mode_row < 0 || mode_row > 9 || layer < 0 || layer > 3) return 0;
  return kDepth[mode_row][layer];
}

// [SECTION] Per-pixel background fetch
int ppu_bg_pixel(const Ppu *ppu, int layer, int x, int line, int screen, int mode, int *priority, int *palette) {
  const int bpp = kDepth[mode & 7][layer];
  *priority = 0;
  *palette = 0;
  if (bpp == 0 || bpp == 7) return 0;
  const int msize = mosaic_size(ppu);
  const bool mos = ((ppu->reg.mosaic >> layer) & 1) && msize > 1;
  if (mos) {
    line = ppu_mosaic_line(ppu, line);
    x -= floor_mod(x, msize);
  }
  const int hofs = ppu->reg.bg_hofs[layer];
  int vofs = ppu->reg.bg_vofs[layer];
  int hpos = x + hofs;
  const bool hires = mode == 5 || mode == 6;
  if (hires) {
    hpos = hpos * 2 + ((screen == 0 && !mos) ? 1 : 0);
    if (ppu->reg.setini & 1) line = line * 2 + ((mos || (ppu->odd_frame & 1)) ? 0 : 1);
  }
  if ((mode == 2 || mode == 4 || mode == 6) && layer < 2) {
    const int c = (x + (hofs & 7)) >> 3;
    if (c > 0) {
      OffsetEntries e;
      offset_entries(ppu, layer, mode, c, &e);
      if (e.h) hpos = ((((e.h & 0x3FF) >> 3) + c) << 3) | (hpos & 7);
      if (e.v) vofs = e.v & 0x3FF;
    }
  }
  const int vpos = line + vofs;
  const bool big = (ppu->reg.bgmode >> (4 + layer)) & 1;
  // Hi-res tiles are always 16 columns of the 512-column line wide.
  const bool wide = big || hires;
  const uint16_t entry = map_entry_at(ppu, layer, hpos, vpos, wide, big);
  const int pixel = entry_pixel(ppu, entry, char_base(ppu, layer), hpos, vpos, bpp, wide, big);
  *priority = (entry >> 13) & 1;
  *palette = (entry >> 10) & 7;
  if (!pixel) return 0;
  int index = bpp == 8 ? pixel : pixel + (*palette << palette_shift(bpp));
  if ((mode & 7) == 0) index += layer * 32;
  return index;
}

// One tile row's eight pixels from its plane words at VRAM word a, byte c
// for column c of the tile as stored (before a horizontal flip).
template <int BPP>
static inline __attribute__((always_inline)) uint64_t tile_row_bytes(const uint16_t *vram, uint32_t a) {
  const uint64_t *sp = kPpuPlaneSpread.v;
  const uint16_t p01 = vram[a & 0x7FFF];
  uint64_t p8 = sp[p01 & 0xFF] | sp[p01 >> 8] << 1;
  if (BPP >= 4) {
    const uint16_t p23 = vram[(a + 8) & 0x7FFF];
    p8 |= sp[p23 & 0xFF] << 2 | sp[p23 >> 8] << 3;
  }
  if (BPP == 8) {
    const uint16_t p45 = vram[(a + 16) & 0x7FFF], p67 = vram[(a + 24) & 0x7FFF];
    p8 |= sp[p45 & 0xFF] << 4 | sp[p45 >> 8] << 5 | sp[p67 & 0xFF] << 6 | sp[p67 >> 8] << 7;
  }
  return p8;
}

// Eight pixel bytes to hi + index: the palette offset goes on opaque pixels
// only, so a transparent pixel stays hi + 0. An index stays below 256, so
// hi + index is hi | index.
static inline __attribute__((always_inline)) void tile_row_indexes(uint64_t p8, int add, uint16_t hi, uint16_t *o) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(p8)), zero);
  const __m128i offset = _mm_andnot_si128(_mm_cmpeq_epi16(px, zero), _mm_set1_epi16(static_cast<short>(add)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                   _mm_add_epi16(_mm_add_epi16(px, offset), _mm_set1_epi16(static_cast<short>(hi))));
#else
  for (int c = 0; c < 8; c++) {
    const uint16_t p = static_cast<uint16_t>((p8 >> (8 * c)) & 0xFF);
    o[c] = static_cast<uint16_t>(hi + p + (p ? add : 0));
  }
#endif
}

// plain_row's packed rows: the tile row is the line's row, or its mirror
// under a vertical flip, and the 8-column tile columns follow one another
// from the first. A tile 16 columns wide (kWide) is two of them side by
// side (swapped under a horizontal flip); one 16 rows tall (kTall) has its
// lower half 16 characters on. map_row is the line's, made for those sizes.
template <int BPP, bool kWide, bool kTall>
static void plain_tiles(const Ppu *ppu, int x_first, int count, int hofs, int vpos, uint32_t base,
                        const MapRow &map_row, int mode0_add, uint16_t *out) {
  if (count <= 0) return;
  constexpr int kSizeMask = kTall ? 15 : 7;
  const int vr = vpos & kSizeMask, mirrored = kSizeMask - vr;
  constexpr uint32_t kStep = static_cast<uint32_t>(4 * BPP);
  const uint32_t row_at = base + static_cast<uint32_t>((vr >> 3) << 4) * kStep + static_cast<uint32_t>(vr & 7);
  const uint32_t mirror_at =
      base + static_cast<uint32_t>((mirrored >> 3) << 4) * kStep + static_cast<uint32_t>(mirrored & 7);
  const uint16_t *vram = ppu->vram;
  auto tile_pixels = [&](int col, uint16_t *o) __attribute__((always_inline)) {
    const int map_col = kWide ? col >> 1 : col;
    uint32_t m = map_row.base + static_cast<uint32_t>(map_col & 31);
    if (map_col & 32) m += map_row.right_add;
    const uint16_t entry = vram[m & 0x7FFF];
    const uint32_t half = kWide ? static_cast<uint32_t>((col ^ (entry >> 14)) & 1) : 0;
    const uint32_t a = ((entry & 0x8000) ? mirror_at : row_at) + ((entry & 0x3FFu) + half) * kStep;
    uint64_t p8 = tile_row_bytes<BPP>(vram, a);
    if (entry & 0x4000) p8 = __builtin_bswap64(p8);  // byte c: the pixel shown at column c of the tile
    // Priority bit 13 to bit 8, palette bits 10-12 to 9-11.
    const uint16_t hi = static_cast<uint16_t>(((entry >> 5) & 0x100) | ((entry >> 1) & 0xE00));
    const int add = (BPP == 8 ? 0 : (((entry >> 10) & 7) << palette_shift(BPP))) + mode0_add;
    tile_row_indexes(p8, add, hi, o);
  };
  const int h = x_first + hofs;
  int col = h >> 3, i = 0;
  uint16_t pix[8];
  if (const int c0 = h & 7) {
    tile_pixels(col++, pix);
    i = std::min(8 - c0, count);
    std::memcpy(out, pix + c0, static_cast<size_t>(i) * sizeof(uint16_t));
  }
  for (; i + 8 <= count; i += 8) tile_pixels(col++, out + i);
  if (i < count) {
    tile_pixels(col, pix);
    std::memcpy(out + i, pix, static_cast<size_t>(count - i) * sizeof(uint16_t));
  }
}

// ppu_bg_pixel_row for plain scrolling (no mosaic, hi-res or offset-per-tile):
// every run of columns within one tile column shares the map entry and the
// tile row, so the row's eight pixels are decoded at once (a horizontal flip
// reverses their bytes) and whole tile columns are stored eight at a time.
// With kColours the row goes out as colours instead: colours[index] for
// each pixel's colour index (0 where transparent) into cout.
template <int BPP, bool kColours = false>
static void plain_row(const Ppu *ppu, int layer, int x_first, int count, int line, bool big, int mode0_add,
                      uint16_t *out, const uint32_t *colours = nullptr, uint32_t *cout = nullptr) {
  const int hofs = ppu->reg.bg_hofs[layer];
  const int vpos = line + ppu->reg.bg_vofs[layer];
  const uint32_t base = char_base(ppu, layer);
  const int size_mask = big ? 15 : 7;
  const int pal_shift = palette_shift(BPP);
  const MapRow map_row = map_row_at(ppu, layer, vpos, big, big);
  if (!kColours) {
    if (big) plain_tiles<BPP, true, true>(ppu, x_first, count, hofs, vpos, base, map_row, mode0_add, out);
    else plain_tiles<BPP, false, false>(ppu, x_first, count, hofs, vpos, base, map_row, mode0_add, out);
    return;
  }
  int i = 0;
  while (i < count) {
    const int hpos = x_first + i + hofs;
    const int c0 = hpos & 7;
    const int run = std::min(8 - c0, count - i);
    const uint16_t entry = ppu->vram[map_index_in_row(map_row, hpos)];
    int hc = hpos & size_mask, vr = vpos & size_mask;
    const bool flip = (entry & 0x4000) != 0;
    if (flip) hc = size_mask - hc;
    if (entry & 0x8000) vr = size_mask - vr;
    const uint32_t tile = (entry & 0x3FF) + (hc >> 3) + ((vr >> 3) << 4);
    const uint32_t a = base + tile * static_cast<uint32_t>(4 * BPP) + static_cast<uint32_t>(vr & 7);
    uint64_t p8 = tile_row_bytes<BPP>(ppu->vram, a);
    if (flip) p8 = __builtin_bswap64(p8);  // byte c: the pixel shown at column c of the tile
    const int palette = (entry >> 10) & 7;
    const uint16_t hi = static_cast<uint16_t>((((entry >> 13) & 1) << 8) | (palette << 9));
    const int add = (BPP == 8 ? 0 : (palette << pal_shift)) + mode0_add;
    if (kColours) {
      uint32_t px[8];
      uint32_t *o = run == 8 ? cout + i : px;
      // The colour indexes as below (the offset on opaque pixels only), then
      // their colours.
      alignas(16) uint16_t index[8];
      tile_row_indexes(p8, add, 0, index);
      for (int c = 0; c < 8; c++) o[c] = colours[index[c]];
      if (run != 8) std::memcpy(cout + i, px + c0, static_cast<size_t>(run) * sizeof(uint32_t));
      i += run;
      continue;
    }
    uint16_t pix[8];
    uint16_t *o = run == 8 ? out + i : pix;
    tile_row_indexes(p8, add, hi, o);
    if (run != 8) std::memcpy(out + i, pix + c0, static_cast<size_t>(run) * sizeof(uint16_t));
    i += run;
  }
}

// [SECTION] 2bpp rows through palette tables
// A 2bpp tile row is two bytes; each four-pixel half of it (plane 0's
// nibble and plane 1's nibble, together a byte) has four colours for a given
// palette. A table of those per palette turns a half into one 16-byte copy.
// The tables hold only a palette's colours 1-3; transparent pixels take
// colour 0 through a mask, so a backdrop colour that changes from line to
// line never makes them stale.
namespace {
// Key of a half: plane 0's nibble in bits 0-3, plane 1's in bits 4-7, the
// leftmost pixel in bit 3 of each. The pixel value of lane j (0 = leftmost).
constexpr int key_pixel(int key, int j) { return ((key >> (3 - j)) & 1) | (((key >> (7 - j)) & 1) << 1); }

struct alignas(16) Quad {
  uint32_t c[4];
};

// All ones in the lanes whose pixel is transparent.
struct ZeroMasks {
  Quad m[256];
  constexpr ZeroMasks() : m() {
    for (int k = 0; k < 256; k++)
      for (int j = 0; j < 4; j++) m[k].c[j] = key_pixel(k, j) ? 0u : 0xFFFFFFFFu;
  }
};
constexpr ZeroMasks kZeroMasks;

// A key with both nibbles mirrored: the same half read right to left.
struct NibbleMirror {
  uint8_t v[256];
  constexpr NibbleMirror() : v() {
    for (int k = 0; k < 256; k++) {
      int r = 0;
      for (int b = 0; b < 4; b++) r |= (((k >> b) & 1) << (3 - b)) | (((k >> (4 + b)) & 1) << (7 - b));
      v[k] = static_cast<uint8_t>(r);
    }
  }
};
constexpr NibbleMirror kNibbleMirror;

// What a group's table was made from.
struct PaletteQuadsMade {
  uint32_t colours[3];  // colours 1-3 the table was made from
  uint32_t built_row;   // Colour2Cache::rows when it was made
  bool valid;
};

// Groups of four colour indexes: a 2bpp palette starts at index 4 x group
// (mode 0 puts the four layers at 0, 32, 64 and 96).
constexpr int kColourGroups = 32;
// A palette whose colours changed is made anew at most once in this many
// rows; in between its rows take the per-pixel lookups, so a palette that
// changes on every line costs no more than before.
constexpr uint32_t kRemakeRows = 64;

struct Colour2Cache {
  uint32_t rows = 0;
  PaletteQuadsMade made[kColourGroups] = {};
  // Group g's table: lane j of quads[g][key] is the colour of pixel
  // key_pixel(key, j), 0 where transparent. The tables of a layer's eight
  // palettes lie one after the other, so palette x 256 + key indexes them.
  Quad quads[kColourGroups][256] = {};
};

// One per thread, as the renderers' other working state; made on first use.
Colour2Cache &colour2_cache() {
  static thread_local std::unique_ptr<Colour2Cache> cache;
  if (!cache) cache = std::make_unique<Colour2Cache>();
  return *cache;
}

// True when the group's table holds colours[4 g + 1 .. 4 g + 3] (making it
// anew when allowed).
bool palette_quads_ready(Colour2Cache &cache, int g, const uint32_t *colours) {
  PaletteQuadsMade &p = cache.made[g];
  const uint32_t *want = colours + 4 * g + 1;
  if (p.valid && p.colours[0] == want[0] && p.colours[1] == want[1] && p.colours[2] == want[2]) return true;
  if (p.valid && cache.rows - p.built_row < kRemakeRows) return false;
  p.valid = true;
  p.built_row = cache.rows;
  for (int i = 0; i < 3; i++) p.colours[i] = want[i];
  const uint32_t c[4] = {0, want[0], want[1], want[2]};
  Quad *t = cache.quads[g];
  for (int k = 0; k < 256; k++)
    for (int j = 0; j < 4; j++) t[k].c[j] = c[key_pixel(k, j)];
  return true;
}

// n (0 to 8) colours: the part of a tile column at an end of a row.
inline void copy_colours(uint32_t *dst, const uint32_t *src, int n) {
  if (n & 8) {
    std::memcpy(dst, src, 32);
    return;
  }
  if (n & 4) {
    std::memcpy(dst, src, 16);
    dst += 4;
    src += 4;
  }
  if (n & 2) {
    std::memcpy(dst, src, 8);
    dst += 2;
    src += 2;
  }
  if (n & 1) *dst = *src;
}

// One half's four colours into dst.
inline void put_quad(const Quad &t, int key, uint32_t c0, uint32_t *dst) {
#if defined(__SSE2__)
  const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i *>(kZeroMasks.m[key].c));
  const __m128i v = _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i *>(t.c)),
                                 _mm_and_si128(mask, _mm_set1_epi32(static_cast<int>(c0))));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), v);
#else
  for (int j = 0; j < 4; j++) dst[j] = t.c[j] | (kZeroMasks.m[key].c[j] & c0);
#endif
}
}  // namespace

// plain_row<2, true> with the row's pixels turned into colours by the
// palette tables: the same map entries, tile rows and flips.
// (Inlined into its one caller: a row's fixed work counts on every line.)
static inline __attribute__((always_inline)) void colour_row_2bpp(const Ppu *ppu, int layer, int x_first, int count,
                                                                  int line, bool big, int mode0_add,
                                                                  const uint32_t *colours, uint32_t *cout,
                                                                  PpuOutputPalette *follow, const uint16_t *cgram) {
  if (count <= 0) return;
  // With `follow` (whose colours `colours` are), the backdrop and each
  // palette the row uses are brought up to date with CGRAM before they are read.
  if (follow) ppu_output_palette_follow_group(follow, cgram, 0);
  Colour2Cache &cache = colour2_cache();
  cache.rows++;
  // The layer's eight palettes are groups first .. first + 7; bit p of
  // `usable`: palette p's table is up to date. Only the palettes a row uses
  // are looked at (`checked`).
  const int first = mode0_add >> 2;
  uint32_t usable = 0, checked = 0;
  auto check = [&](uint32_t palettes) {
    for (uint32_t left = palettes & ~checked; left; left &= left - 1) {
      const int p = __builtin_ctz(left);
      if (follow) ppu_output_palette_follow_group(follow, cgram, first + p);
      if (palette_quads_ready(cache, first + p, colours)) usable |= 1u << p;
    }
    checked |= palettes;
  };
  const uint32_t c0 = colours[0];
  const int hofs = ppu->reg.bg_hofs[layer];
  const int vpos = line + ppu->reg.bg_vofs[layer];
  const uint32_t base = char_base(ppu, layer);
  const int size_mask = big ? 15 : 7;
  const MapRow map_row = map_row_at(ppu, layer, vpos, big, big);
  const uint16_t *vram = ppu->vram;
  const Quad *quads = cache.quads[first];  // palette p's at quads + 256 p
  // The eight colours of a tile row (plane word p01) under map entry `entry`.
  auto row_colours = [&](uint16_t entry, uint32_t p01, uint32_t *o) __attribute__((always_inline)) {
    const bool flip = (entry & 0x4000) != 0;
    const int palette = (entry >> 10) & 7;
    if ((usable >> palette) & 1) [[likely]] {
      int left = static_cast<int>(((p01 >> 4) & 0x0F) | ((p01 >> 8) & 0xF0));
      int right = static_cast<int>((p01 & 0x0F) | ((p01 >> 4) & 0xF0));
      if (flip) {
        const int l = kNibbleMirror.v[right];
        right = kNibbleMirror.v[left];
        left = l;
      }
      const Quad *t = quads + 256 * palette;
      put_quad(t[left], left, c0, o);
      put_quad(t[right], right, c0, o + 4);
      return;
    }
    const int add = palette * 4 + mode0_add;
    const uint64_t *sp = kPpuPlaneSpread.v;
    uint64_t p8 = sp[p01 & 0xFF] | sp[p01 >> 8] << 1;
    if (flip) p8 = __builtin_bswap64(p8);
    for (int c = 0; c < 8; c++) {
      const int p = static_cast<int>((p8 >> (8 * c)) & 0xFF);
      o[c] = colours[p ? p + add : 0];
    }
  };
  const int c0col = (x_first + hofs) & 7;
#if defined(__SSE2__)
  if (!big) {
    // 8x8 tiles: the row's map entries are gathered first (a run per
    // 32-column screen row), then their tile rows' addresses, plane words
    // and table indexes (palette x 256 + the half's key) are worked out
    // eight tile columns at a time, and each tile column is two table
    // copies.
    // Room for the most tile columns a row touches and the eight lanes past
    // the last, in whole groups of eight (each group 16-byte aligned).
    constexpr int kSlots = (kPpuLineColumns / 8 + 2 + 8 + 7) & ~7;
    alignas(16) uint16_t gathered[kSlots], planes[kSlots], index[2][kSlots];
    const int tiles = (c0col + count + 7) >> 3;
    const int col0 = (x_first + hofs) >> 3;
    // The line's map row is two 32-entry screen rows (the same one twice on
    // a map one screen wide), each on a multiple of 32 words: tile column c
    // has entry (c & 63) of the two side by side.
    uint16_t *entries = gathered;
    alignas(16) uint16_t screens[128 + 8];
    if (tiles <= 64) {
      auto copy = [](uint16_t *dst, const uint16_t *src) {
        for (int q = 0; q < 4; q++) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src) + q);
          _mm_store_si128(reinterpret_cast<__m128i *>(dst) + q, v);
        }
      };
      copy(screens, vram + (map_row.base & 0x7FFF));
      copy(screens + 32, vram + ((map_row.base + map_row.right_add) & 0x7FFF));
      copy(screens + 64, screens);
      copy(screens + 96, screens + 32);
      entries = screens + (col0 & 63);
    } else {
      for (int j = 0; j < tiles; j++) gathered[j] = vram[map_index_in_row(map_row, (col0 + j) * 8)];
    }
    // The lanes past the last tile column repeat it (same palette).
    _mm_storeu_si128(reinterpret_cast<__m128i *>(entries + tiles),
                     _mm_set1_epi16(static_cast<short>(entries[tiles - 1])));
    uint32_t used = 0;
    const __m128i row = _mm_set1_epi16(static_cast<short>(vpos & 7));
    const __m128i n0f = _mm_set1_epi16(0x0F), nf0 = _mm_set1_epi16(0xF0);
    // kNibbleMirror in lanes: bit b of each nibble to bit 3 - b.
    auto mirror = [](__m128i x) {
      const __m128i m11 = _mm_set1_epi16(0x11), m22 = _mm_set1_epi16(0x22);
      return _mm_or_si128(
          _mm_or_si128(_mm_slli_epi16(_mm_and_si128(x, m11), 3), _mm_slli_epi16(_mm_and_si128(x, m22), 1)),
          _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, 1), m22), _mm_and_si128(_mm_srli_epi16(x, 3), m11)));
    };
    for (int k = 0; k < tiles; k += 8) {
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(entries + k));
      // tile x 8 + the row (7 - row when flipped vertically) + base, in 15 bits.
      const __m128i r = _mm_xor_si128(row, _mm_and_si128(_mm_srai_epi16(e, 15), _mm_set1_epi16(7)));
      const __m128i tile_word = _mm_slli_epi16(_mm_and_si128(e, _mm_set1_epi16(0x3FF)), 3);
      const __m128i addr = _mm_and_si128(
          _mm_add_epi16(_mm_add_epi16(_mm_set1_epi16(static_cast<short>(base)), tile_word), r), _mm_set1_epi16(0x7FFF));
      alignas(16) uint16_t at[8];
      _mm_store_si128(reinterpret_cast<__m128i *>(at), addr);
      for (int m = 0; m < 8; m++) planes[k + m] = vram[at[m]];
      const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i *>(planes + k));
      const __m128i left =
          _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 4), n0f), _mm_and_si128(_mm_srli_epi16(p, 8), nf0));
      const __m128i right = _mm_or_si128(_mm_and_si128(p, n0f), _mm_and_si128(_mm_srli_epi16(p, 4), nf0));
      const __m128i flip = _mm_cmpeq_epi16(_mm_and_si128(e, _mm_set1_epi16(0x4000)), _mm_set1_epi16(0x4000));
      // The palette times 256: bits 10-12 of the entry to bits 8-10.
      const __m128i palette = _mm_and_si128(_mm_srli_epi16(e, 2), _mm_set1_epi16(0x700));
      __m128i key_left = left, key_right = right;
      if (_mm_movemask_epi8(flip)) {
        key_left = _mm_or_si128(_mm_and_si128(flip, mirror(right)), _mm_andnot_si128(flip, left));
        key_right = _mm_or_si128(_mm_and_si128(flip, mirror(left)), _mm_andnot_si128(flip, right));
      }
      // Byte offsets of the halves' quads from `quads` (below 2048 x 16).
      _mm_store_si128(reinterpret_cast<__m128i *>(index[0] + k), _mm_slli_epi16(_mm_or_si128(palette, key_left), 4));
      _mm_store_si128(reinterpret_cast<__m128i *>(index[1] + k), _mm_slli_epi16(_mm_or_si128(palette, key_right), 4));
      // The palettes in use: usually one for all eight.
      const __m128i first_palette = _mm_shuffle_epi32(_mm_shufflelo_epi16(palette, 0), 0);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(palette, first_palette)) == 0xFFFF) {
        used |= 1u << ((entries[k] >> 10) & 7);
      } else {
        for (int m = 0; m < 8; m++) used |= 1u << ((entries[k + m] >> 10) & 7);
      }
    }
    check(used);
    // Palettes whose tables are not up to date take row_colours' per-pixel lookups.
    const uint32_t stale = used & ~usable;
    const char *quad_bytes = reinterpret_cast<const char *>(quads);
    const char *mask_bytes = reinterpret_cast<const char *>(kZeroMasks.m);
    const __m128i backdrop = _mm_set1_epi32(static_cast<int>(c0));
    auto half = [&](uint32_t offset, uint32_t *o) __attribute__((always_inline)) {
      __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(quad_bytes + offset));
      // A black backdrop (colour 0) is what the tables hold for transparent pixels.
      if (c0) {
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i *>(mask_bytes + (offset & 0xFF0)));
        v = _mm_or_si128(v, _mm_and_si128(mask, backdrop));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
    };
    auto put = [&](int j, uint32_t *o) __attribute__((always_inline)) {
      const uint32_t l = index[0][j], r = index[1][j];
      if (stale && ((stale >> (l >> 12)) & 1)) [[unlikely]] {
        row_colours(entries[j], planes[j], o);
        return;
      }
      half(l, o);
      half(r, o + 4);
    };
    // A partial tile column at either end of the row goes through a scratch
    // row; whole ones in between straight out.
    int i = 0, j = 0;
    if (c0col) {
      uint32_t px[8];
      put(0, px);
      i = std::min(8 - c0col, count);
      copy_colours(cout, px + c0col, i);
      j = 1;
    }
    if (!stale && !c0) {
      // Every table up to date and a black backdrop: two copies a tile column,
      // eight tile columns at a time with their offsets taken from lanes.
      auto copy_half = [&](int offset, uint32_t *o) __attribute__((always_inline)) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                         _mm_load_si128(reinterpret_cast<const __m128i *>(quad_bytes + offset)));
      };
      auto copy_eight = [&]<int... m>(std::integer_sequence<int, m...>) __attribute__((always_inline)) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(index[0] + j));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(index[1] + j));
        (..., (copy_half(_mm_extract_epi16(l, m), cout + i + 8 * m),
               copy_half(_mm_extract_epi16(r, m), cout + i + 8 * m + 4)));
      };
      for (; i + 64 <= count; i += 64, j += 8) copy_eight(std::make_integer_sequence<int, 8>{});
      for (; i + 8 <= count; i += 8, j++) {
        const __m128i l = _mm_load_si128(reinterpret_cast<const __m128i *>(quad_bytes + index[0][j]));
        const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i *>(quad_bytes + index[1][j]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cout + i), l);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cout + i + 4), r);
      }
    }
    for (; i + 8 <= count; i += 8, j++) put(j, cout + i);
    if (i < count) {
      uint32_t px[8];
      put(j, px);
      copy_colours(cout + i, px, count - i);
    }
    return;
  }
#endif
  check(0xFF);
  // The eight colours of the tile column holding hpos into o.
  auto tile = [&](int hpos, uint32_t *o) __attribute__((always_inline)) {
    const uint16_t entry = vram[map_index_in_row(map_row, hpos)];
    int hc = hpos & size_mask, vr = vpos & size_mask;
    if (entry & 0x4000) hc = size_mask - hc;
    if (entry & 0x8000) vr = size_mask - vr;
    const uint32_t t = (entry & 0x3FF) + (hc >> 3) + ((vr >> 3) << 4);
    const uint32_t a = base + t * 8u + static_cast<uint32_t>(vr & 7);
    row_colours(entry, vram[a & 0x7FFF], o);
  };
  int i = 0;
  if (c0col || count < 8) {
    uint32_t px[8];
    const int run = std::min(8 - c0col, count);
    tile(x_first + hofs, px);
    copy_colours(cout, px + c0col, run);
    i = run;
  }
  for (; i + 8 <= count; i += 8) tile(x_first + i + hofs, cout + i);
  if (i < count) {
    uint32_t px[8];
    tile(x_first + i + hofs, px);
    copy_colours(cout + i, px, count - i);
  }
}

static inline __attribute__((always_inline)) bool colour_row(const Ppu *ppu, int layer, int x_first, int count,
                                                             int line, int mode, const uint32_t *colours,
                                                             uint32_t *out, PpuOutputPalette *follow) {
  const int bpp = kDepth[mode & 7][layer];
  if (bpp == 0 || bpp == 7) return false;
  if (((ppu->reg.mosaic >> layer) & 1) && mosaic_size(ppu) > 1) return false;
  if (mode == 5 || mode == 6 || ((mode == 2 || mode == 4) && layer < 2)) return false;
  const bool big = (ppu->reg.bgmode >> (4 + layer)) & 1;
  const int mode0_add = (mode & 7) == 0 ? layer * 32 : 0;
  if (bpp == 2) {
    colour_row_2bpp(ppu, layer, x_first, count, line, big, mode0_add, colours, out, follow, ppu->cgram);
    return true;
  }
  // Deeper rows may read any colour.
  if (follow) ppu_output_palette_follow_cgram(follow, ppu->cgram);
  if (bpp == 4) plain_row<4, true>(ppu, layer, x_first, count, line, big, mode0_add, nullptr, colours, out);
  else plain_row<8, true>(ppu, layer, x_first, count, line, big, mode0_add, nullptr, colours, out);
  return true;
}

bool ppu_bg_colour_row(const Ppu *ppu, int layer, int x_first, int count, int line, int mode,
                       const uint32_t *colours, uint32_t *out) {
  return colour_row(ppu, layer, x_first, count, line, mode, colours, out, nullptr);
}

bool ppu_bg_colour_row_following(const Ppu *ppu, int layer, int x_first, int count, int line, int mode,
                                 PpuOutputPalette *palette, uint32_t *out) {
  return colour_row(ppu, layer, x_first, count, line, mode, palette->colour, out, palette);
}

// The packed pixels of the tile row under background position (hpos, vpos)
// on the map row of vpos, by column as shown (flip applied). Tiles are
// wide_mask + 1 columns wide and tall_mask + 1 rows tall.
template <int BPP>
static inline __attribute__((always_inline)) void tile_row_at(const uint16_t *vram, const MapRow &map_row,
                                                              uint32_t base, int hpos, int vpos, int wide_mask,
                                                              int tall_mask, int mode0_add, uint16_t *o) {
  const uint16_t entry = vram[map_index_in_row(map_row, hpos)];
  int hc = hpos & wide_mask, vr = vpos & tall_mask;
  const bool hflip = (entry & 0x4000) != 0;
  if (hflip) hc = wide_mask - hc;
  if (entry & 0x8000) vr = tall_mask - vr;
  const uint32_t tile = (entry & 0x3FF) + (hc >> 3) + ((vr >> 3) << 4);
  uint64_t p8 = tile_row_bytes<BPP>(vram, base + tile * static_cast<uint32_t>(4 * BPP) + static_cast<uint32_t>(vr & 7));
  if (hflip) p8 = __builtin_bswap64(p8);  // byte c: the pixel shown at column c of the tile
  const int palette = (entry >> 10) & 7;
  const uint16_t hi = static_cast<uint16_t>((((entry >> 13) & 1) << 8) | (palette << 9));
  const int add = (BPP == 8 ? 0 : (palette << palette_shift(BPP))) + mode0_add;
  tile_row_indexes(p8, add, hi, o);
}

// ppu_bg_pixel_row's hi-res rows without offset-per-tile: screen column
// x_first + k shows column 2k of the doubled row starting at
// (x_first + hofs) x 2 + hires_add, whose tiles are 16 columns wide; that
// row is decoded plainly and every other pixel kept (count at most a line
// buffer's columns and a mosaic block). `line` is the background line
// (doubled for interlace).
template <int BPP>
static void hires_row(const Ppu *ppu, int layer, int x_first, int count, int line, int hires_add, int mode,
                      uint16_t *out) {
  if (count <= 0) return;
  const int vpos = line + ppu->reg.bg_vofs[layer];
  const bool tall = (ppu->reg.bgmode >> (4 + layer)) & 1;
  const uint32_t base = char_base(ppu, layer);
  const int mode0_add = (mode & 7) == 0 ? layer * 32 : 0;
  const MapRow map_row = map_row_at(ppu, layer, vpos, true, tall);
  const int h0 = (x_first + ppu->reg.bg_hofs[layer]) * 2 + hires_add;
  alignas(16) uint16_t doubled[2 * (kPpuLineColumns + 16)];
  if (tall) plain_tiles<BPP, true, true>(ppu, h0, 2 * count, 0, vpos, base, map_row, mode0_add, doubled);
  else plain_tiles<BPP, true, false>(ppu, h0, 2 * count, 0, vpos, base, map_row, mode0_add, doubled);
  int k = 0;
#if defined(__SSE2__)
  // Packed pixels stay below 0x1000, so the signed pack keeps them whole.
  const __m128i low = _mm_set1_epi32(0xFFFF);
  for (; k + 8 <= count; k += 8) {
    const __m128i a = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i *>(doubled + 2 * k)), low);
    const __m128i b = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i *>(doubled + 2 * k + 8)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_packs_epi32(a, b));
  }
#endif
  for (; k < count; k++) out[k] = doubled[2 * k];
}

// ppu_bg_pixel_row's offset-per-tile rows outside hi-res: the entry holds
// for a group of columns that is exactly one tile column of the layer (the
// groups start where x + hofs is a multiple of 8 and an entry keeps the low
// three bits), so each group is one decoded tile row.
template <int BPP>
static void opt_row(const Ppu *ppu, int layer, int x_first, int count, int line, int mode, uint16_t *out) {
  const int hofs = ppu->reg.bg_hofs[layer];
  const int vofs0 = ppu->reg.bg_vofs[layer];
  const bool big = (ppu->reg.bgmode >> (4 + layer)) & 1;
  const int size_mask = big ? 15 : 7;
  const uint32_t base = char_base(ppu, layer);
  const int mode0_add = (mode & 7) == 0 ? layer * 32 : 0;
  const uint16_t *vram = ppu->vram;
  OffsetEntries entries;
  int row_v = line + vofs0;
  MapRow map_row = map_row_at(ppu, layer, row_v, big, big);
  alignas(16) uint16_t pix[8];
  int i = 0;
  while (i < count) {
    const int x = x_first + i;
    int hpos = x + hofs, vpos = line + vofs0;
    const int n = std::min(count - i, 8 - (hpos & 7));
    const int c = (x + (hofs & 7)) >> 3;
    if (c > 0) {
      offset_entries(ppu, layer, mode, c, &entries);
      if (entries.h) hpos = ((((entries.h & 0x3FF) >> 3) + c) << 3) | (hpos & 7);
      if (entries.v) vpos = line + (entries.v & 0x3FF);
    }
    if (vpos != row_v) {
      row_v = vpos;
      map_row = map_row_at(ppu, layer, vpos, big, big);
    }
    if (n == 8) {
      tile_row_at<BPP>(vram, map_row, base, hpos, vpos, size_mask, size_mask, mode0_add, out + i);
    } else {
      tile_row_at<BPP>(vram, map_row, base, hpos, vpos, size_mask, size_mask, mode0_add, pix);
      std::memcpy(out + i, pix + (hpos & 7), static_cast<size_t>(n) * sizeof(uint16_t));
    }
    i += n;
  }
}

// ppu_bg_pixel_row for any row shaped by hi-res or offset-per-tile, without
// mosaic; hires_row and opt_row are the quicker ways for either one alone,
// and this one serves hi-res with offset-per-tile (Mode 6). `line` is the
// background line already (doubled for interlace) and hires_add what a
// hi-res column adds to its doubled position. The column arithmetic is
// ppu_bg_pixel's, worked in runs that share a tile row: an offset-per-tile
// entry holds for a group of eight columns (the groups starting where
// x + hofs is a multiple of 8), and a tile row is decoded once into its
// eight packed pixels however many columns then pick from it.
template <int BPP>
static void offset_row(const Ppu *ppu, int layer, int x_first, int count, int line, int hires_add, int mode,
                       uint16_t *out) {
  const int hofs = ppu->reg.bg_hofs[layer];
  const int vofs0 = ppu->reg.bg_vofs[layer];
  const bool hires = mode == 5 || mode == 6;
  const bool opt = (mode == 2 || mode == 4 || mode == 6) && layer < 2;
  const bool big = (ppu->reg.bgmode >> (4 + layer)) & 1;
  const uint32_t base = char_base(ppu, layer);
  const int mode0_add = (mode & 7) == 0 ? layer * 32 : 0;
  const int size_mask = big ? 15 : 7;
  const bool wide = big || hires;  // hi-res tiles are 16 columns wide
  const int wide_mask = wide ? 15 : 7;
  const uint16_t *vram = ppu->vram;

  OffsetEntries entries;
  // hpos and vpos of screen column x; `fixed` tells that an offset-per-tile
  // entry has replaced the tile bits of hpos.
  auto position = [&](int x, int *hpos_out, int *vpos_out, bool *fixed) __attribute__((always_inline)) {
    int hpos = x + hofs;
    int vofs = vofs0;
    if (hires) hpos = hpos * 2 + hires_add;
    *fixed = false;
    if (opt) {
      const int c = (x + (hofs & 7)) >> 3;
      if (c > 0) {
        offset_entries(ppu, layer, mode, c, &entries);
        if (entries.h) {
          hpos = ((((entries.h & 0x3FF) >> 3) + c) << 3) | (hpos & 7);
          *fixed = true;
        }
        if (entries.v) vofs = entries.v & 0x3FF;
      }
    }
    *hpos_out = hpos;
    *vpos_out = line + vofs;
  };

  // The packed pixels of the tile row last decoded, by column within it
  // (flip applied). The map row of the last vpos is kept as well: without a
  // vertical offset entry every fetch of the line is on the same one.
  int key_h = 0, key_v = 0, row_v = -1;
  bool have = false;
  MapRow map_row{};
  alignas(16) uint16_t packed[8];
  auto fetch = [&](int hpos, int vpos) __attribute__((always_inline)) {
    if (have && (hpos >> 3) == key_h && vpos == key_v) return;
    have = true;
    key_h = hpos >> 3;
    key_v = vpos;
    if (vpos != row_v) {
      row_v = vpos;
      map_row = map_row_at(ppu, layer, vpos, wide, big);
    }
    tile_row_at<BPP>(vram, map_row, base, hpos, vpos, wide_mask, size_mask, mode0_add, packed);
  };

  // hpos steps by one column (two in hi-res); the offset-per-tile entry
  // holds for a group of eight columns. A group is one tile row, or two in
  // hi-res; in hi-res under a horizontal offset entry it is one tile row
  // whose pixels the columns pick by their own low three bits.
  const int step = hires ? 2 : 1;
  int i = 0;
  while (i < count) {
    const int x = x_first + i;
    const int group_end = opt ? std::min(count, i + 8 - ((x + hofs) & 7)) : count;
    int hpos, vpos;
    bool fixed;
    position(x, &hpos, &vpos, &fixed);
    if (hires && fixed) {
      fetch(hpos, vpos);
      for (int low = hpos & 7; i < group_end; i++, low = (low + 2) & 7) out[i] = packed[low];
      continue;
    }
    while (i < group_end) {
      fetch(hpos, vpos);
      const int in_tile = hires ? (9 - (hpos & 7)) >> 1 : 8 - (hpos & 7);
      const int n = std::min(group_end - i, in_tile);
#if defined(__SSE2__)
      if (n == 8) {  // a whole tile row
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), v);
        i += 8;
        hpos += 8;
        continue;
      }
      if (hires && n == 4) {  // every other column of a whole tile row
        __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(packed));
        if (hpos & 1) v = _mm_srli_si128(v, 2);
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 2, 0)), _MM_SHUFFLE(3, 3, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 2, 0)));
        i += 4;
        hpos += 8;
        continue;
      }
#endif
      for (int k = 0; k < n; k++, hpos += step) out[i + k] = packed[hpos & 7];
      i += n;
    }
  }
}

// ppu_bg_pixel_row for mosaic, hi-res or offset-per-tile rows. A mosaic
// block shows the pixel its first column would show on the block's first
// line (and a hi-res mosaic column is always the doubled column's even
// half), so the row is decoded once without mosaic over the columns from
// the first block's start and each block then repeats its first pixel.
template <int BPP>
static void shaped_row(const Ppu *ppu, int layer, int x_first, int count, int line, int screen, int mode,
                       uint16_t *out) {
  const int msize = mosaic_size(ppu);
  const bool mos = ((ppu->reg.mosaic >> layer) & 1) && msize > 1;
  const bool hires = mode == 5 || mode == 6;
  const bool opt = (mode == 2 || mode == 4 || mode == 6) && layer < 2;
  if (!mos) {
    if (hires && (ppu->reg.setini & 1)) line = line * 2 + ((ppu->odd_frame & 1) ? 0 : 1);
    const int hires_add = screen == 0 ? 1 : 0;
    if (hires && !opt && count <= kPpuLineColumns)
      hires_row<BPP>(ppu, layer, x_first, count, line, hires_add, mode, out);
    else if (opt && !hires)
      opt_row<BPP>(ppu, layer, x_first, count, line, mode, out);
    else
      offset_row<BPP>(ppu, layer, x_first, count, line, hires_add, mode, out);
    return;
  }
  line = ppu_mosaic_line(ppu, line);
  if (hires && (ppu->reg.setini & 1)) line *= 2;
  uint16_t plain[kPpuLineColumns + 16];
  while (count > 0) {
    // At most a line buffer's columns at a time; the blocks lie on the
    // mosaic grid of the screen columns, so pieces join up.
    const int piece = std::min(count, static_cast<int>(kPpuLineColumns));
    const int into = floor_mod(x_first, msize);
    const int mx_first = x_first - into, columns = piece + into;
    if (hires && !opt) {
      hires_row<BPP>(ppu, layer, mx_first, columns, line, 0, mode, plain);
    } else if (opt && !hires) {
      opt_row<BPP>(ppu, layer, mx_first, columns, line, mode, plain);
    } else if (hires || opt) {
      offset_row<BPP>(ppu, layer, mx_first, columns, line, 0, mode, plain);
    } else {
      const bool big = (ppu->reg.bgmode >> (4 + layer)) & 1;
      plain_row<BPP>(ppu, layer, mx_first, columns, line, big, (mode & 7) == 0 ? layer * 32 : 0, plain);
    }
    // Block by block: the first may be cut short on the left.
    int i = 0, at = 0;
    while (i < piece) {
      const int n = std::min(at + msize - into - i, piece - i);
      const uint16_t v = plain[at];
      uint16_t *o = out + i;
      int k = 0;
#if defined(__SSE2__)
      const __m128i vv = _mm_set1_epi16(static_cast<short>(v));
      for (; k + 8 <= n; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i *>(o + k), vv);
      if (k + 4 <= n) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o + k), vv);
        k += 4;
      }
#endif
      for (; k < n; k++) o[k] = v;
      i += n;
      at += msize;
    }
    x_first += piece;
    out += piece;
    count -= piece;
  }
}

// A mosaic layer's row repeats on every line of a block. When the row kept
// for the layer and screen was made for the line before, on the same block,
// from the same background registers, VRAM and columns, it is copied to out.
// Otherwise *keep is the entry readied for the row the caller is about to
// make (nullptr when the columns do not fit one). Only the next line may
// take a row, so a new frame or lines rendered out of order make it anew.
// Every VRAM write of the machine counts (the ports, DMA, a state load, a
// mod's text patch): one that did not would show from the next block on.
static bool kept_mosaic_row(const Ppu *ppu, int layer, int x_first, int count, int line, int screen, int mode,
                            uint16_t *out, PpuMosaicRow **keep) {
  constexpr size_t kRegsAt = offsetof(PpuRegisters, bgmode);
  static_assert(offsetof(PpuRegisters, m7) - kRegsAt == sizeof(PpuMosaicRow::bg_registers),
                "BGMODE up to the scroll registers");
  if (count <= 0 || count > kPpuLineColumns || screen < 0 || screen > 1) return false;
  PpuMosaicRow &k = ppu->mosaic_rows[layer][screen];
  const uint8_t *regs = reinterpret_cast<const uint8_t *>(&ppu->reg) + kRegsAt;
  const int block_line = ppu_mosaic_line(ppu, line);
  const bool same = k.valid && k.line + 1 == line && k.block_line == block_line && k.x_first == x_first &&
                    k.count == count && k.mode == mode && k.odd_frame == ppu->odd_frame &&
                    k.vram_change_count == ppu->vram_change_count &&
                    std::memcmp(k.bg_registers, regs, sizeof(k.bg_registers)) == 0;
  k.line = static_cast<int16_t>(line);
  if (same) {
    std::memcpy(out, k.pixels, static_cast<size_t>(count) * sizeof(uint16_t));
    return true;
  }
  k.valid = 1;
  k.mode = static_cast<uint8_t>(mode);
  k.odd_frame = ppu->odd_frame;
  k.block_line = static_cast<int16_t>(block_line);
  k.x_first = static_cast<int16_t>(x_first);
  k.count = static_cast<int16_t>(count);
  k.vram_change_count = ppu->vram_change_count;
  std::memcpy(k.bg_registers, regs, sizeof(k.bg_registers));
  *keep = &k;
  return false;
}

// The same pixels for a run of columns: out[i] is the pixel of column
// x_first + i packed as colour index (bits 0-7), priority bit (bit 8) and
// palette (bits 9-11). The column and line arithmetic is ppu_bg_pixel's,
// but a map entry and its gathered tile row are fetched once per 8-pixel
// tile column instead of once per pixel.
void ppu_bg_pixel_row(const Ppu *ppu, int layer, int x_first, int count, int line, int screen, int mode,
                      uint16_t *out) {
  const int bpp = kDepth[mode & 7][layer];
  if (bpp == 0 || bpp == 7) {
    std::fill(out, out + count, 0);
    return;
  }
  const bool mos = ((ppu->reg.mosaic >> layer) & 1) && mosaic_size(ppu) > 1;
  const bool hires = mode == 5 || mode == 6;
  const bool opt = (mode == 2 || mode == 4 || mode == 6) && layer < 2;
  if (!mos && !hires && !opt) {
    const bool big = (ppu->reg.bgmode >> (4 + layer)) & 1;
    const int mode0_add = (mode & 7) == 0 ? layer * 32 : 0;
    if (bpp == 2) plain_row<2>(ppu, layer, x_first, count, line, big, mode0_add, out);
    else if (bpp == 4) plain_row<4>(ppu, layer, x_first, count, line, big, mode0_add, out);
    else plain_row<8>(ppu, layer, x_first, count, line, big, mode0_add, out);
    return;
  }
  PpuMosaicRow *keep = nullptr;
  if (mos && kept_mosaic_row(ppu, layer, x_first, count, line, screen, mode, out, &keep)) return;
  if (bpp == 2) shaped_row<2>(ppu, layer, x_first, count, line, screen, mode, out);
  else if (bpp == 4) shaped_row<4>(ppu, layer, x_first, count, line, screen, mode, out);
  else shaped_row<8>(ppu, layer, x_first, count, line, screen, mode, out);
  if (keep) std::memcpy(keep->pixels, out, static_cast<size_t>(count) * sizeof(uint16_t));
}

// [SECTION] Span preparation
static void layer_spans(const Ppu *ppu, int line, int sub, int layer, SpanList *spans) {
  uint8_t windowed = (sub ? ppu->reg.tsw : ppu->reg.tmw) & (1 << layer);
  if (windowed) PpuWindows_CalcWithExtra(spans, ppu, layer, line, ppu->ws.ws_extra_left, ppu->ws.ws_extra_right);
  else PpuWindows_Clear(spans, ppu, layer, line);
}

// The five-span layout that hugs [0, x0) to the left edge and [x1, 256) to the
// right edge, with the gaps between them left to the layers beneath.
static void edge_split(SpanList *spans, int x0, int x1, int L, int R) {
  const int xs[6] = {-L, x0 - L, x0, x1, x1 + R, 256 + R};
  for (int i = 0; i < 6; i++) spans->x[i] = static_cast<int16_t>(xs[i]);
  spans->count = 5;
  spans->masked = (1 << 1) | (1 << 3);
  spans->shift[0] = static_cast<int16_t>(L);
  spans->shift[1] = 0;
  spans->shift[2] = 0;
  spans->shift[3] = 0;
  spans->shift[4] = static_cast<int16_t>(-R);
}

// Anchor band, else margin gap (4bpp and offset-per-tile drawers).
static void apply_anchor(const Ppu *ppu, int line, int layer, SpanList *spans, bool margin_gap) {
  const PpuWidescreenSettings &ws = ppu->ws;
  if (spans->count == 1 && !(spans->masked & 1) && PpuWidescreenLayerElasticBandAt(ppu, layer, line) < 0) {
    const auto &a = ws.ws_anchor_band;
    int slot = -1;
    if (a.row0[0][layer] <= line && line < a.row1[0][layer]) slot = 0;
    else if (a.row0[1][layer] <= line && line < a.row1[1][layer]) slot = 1;
    if (slot >= 0 && a.x0[slot][layer] && a.x0[slot][layer] < a.x1[slot][layer]) {
      int L = ws.ws_extra_left, R = ws.ws_extra_right;
      if ((ws.ws_hud & 0x80) && ws.ws_extra_space) L = R = ws.ws_extra_space;
      if (L || R) {
        edge_split(spans, a.x0[slot][layer], a.x1[slot][layer], L, R);
        return;
      }
    }
  }
  if (margin_gap) PpuApplyMarginGap(ppu, layer, spans);
}

// The line enhancer's viewport insets: true when screen column c (with the
// span's shift) may be drawn.
static inline bool inset_allows(const Ppu *ppu, int layer, int c, int shift) {
  if (!ppu->line_enhancer) return true;
  int l = ppu->ws.ws_viewport_inset.left[layer], r = ppu->ws.ws_viewport_inset.right[layer];
  if (!l && !r) return layer != 0 || (c >= 0 && c <= 255);
  return l <= c + shift && c + shift < 256 - r;
}

// [SECTION] 8x8 tile drawers
template <int BPP, bool INSETS>
static void draw_tiles(Ppu *ppu, uint16_t *dst, const SpanList &spans, int line, int layer, uint16_t high,
                       uint16_t low) {
  const int hofs = ppu->reg.bg_hofs[layer];
  const int v = line + ppu->reg.bg_vofs[layer];
  const uint32_t base = char_base(ppu, layer);
  const bool shadow = layer < 2 && WsShadowLayerActive(layer);
  const MapRow map_row = map_row_at(ppu, layer, v, false, false);
  for (int k = 0; k < spans.count; k++) {
    if (spans.masked & (1 << k)) continue;
    const int shift = spans.shift[k];
    int x = spans.x[k];
    const int xe = spans.x[k + 1];
    while (x < xe) {
      const int h = x + hofs + shift;
      const uint32_t index = map_index_in_row(map_row, h);
      uint16_t entry = ppu->vram[index];
      // Tiles beyond the console's columns may come from the shadow map.
      if (shadow && (x < 0 || x >= 256)) entry = WsShadowTile(layer, x - (h & 7), v, hofs, index, entry);
      int r = v & 7;
      if (entry & 0x8000) r = 7 - r;
      uint32_t w[2];
      tile_row(ppu, base, entry & 0x3FF, r, BPP, w);
      const uint16_t cmp = static_cast<uint16_t>(((entry & 0x2000) ? high : low) +
                                                 (((entry >> 10) & 7) << palette_shift(BPP)));
      const int first = h & 7;
      const int n = std::min(8 - first, xe - x);
      static_assert(BPP <= 4, "two plane pairs at most");
      const uint64_t *sp = kPpuPlaneSpread.v;
      uint64_t row = sp[w[0] & 0xFF] | sp[(w[0] >> 8) & 0xFF] << 1;
      if (BPP == 4) row |= sp[(w[0] >> 16) & 0xFF] << 2 | sp[w[0] >> 24] << 3;
      if (entry & 0x4000) row = __builtin_bswap64(row);  // byte c: the pixel shown at column c of the tile
#if defined(__SSE2__)
      if (!INSETS && n == 8 && row) {
        // A whole tile column: the eight compares and merges at once (the
        // entries are compared unsigned, hence the sign flips).
        const __m128i zero = _mm_setzero_si128(), sign = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(row)), zero);
        const __m128i vcmp = _mm_set1_epi16(static_cast<short>(cmp));
        __m128i *dp = reinterpret_cast<__m128i *>(dst + x + kPpuLineOrigin);
        const __m128i d = _mm_loadu_si128(dp);
        const __m128i below = _mm_cmplt_epi16(_mm_xor_si128(d, sign), _mm_xor_si128(vcmp, sign));
        const __m128i take = _mm_andnot_si128(_mm_cmpeq_epi16(px, zero), below);
        const __m128i value = _mm_add_epi16(vcmp, px);
        _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(take, value), _mm_andnot_si128(take, d)));
        x += n;
        continue;
      }
#endif
      for (int i = 0; row && i < n; i++) {
        const int c = x + i;
        if (INSETS && !inset_allows(ppu, layer, c, shift)) continue;
        const int p = static_cast<int>((row >> (8 * (first + i))) & 0xFF);
        uint16_t &d = dst[c + kPpuLineOrigin];
        if (p && d < cmp) d = static_cast<uint16_t>(cmp + p);
      }
      x += n;
    }
  }
}

// BG3 HUD split, else margin gap (2bpp drawer).
static void apply_hud_split(const Ppu *ppu, uint16_t *dst, int line, int sub, int layer, SpanList *spans) {
  const PpuWidescreenSettings &ws = ppu->ws;
  const uint16_t *own = sub ? ppu->sub_line : ppu->main_line;
  const int E = ws.ws_extra_space;
  if (layer == 2 && dst == own && line < (ws.ws_hud & 0x7F) && E &&
      ((ws.ws_hud & 0x80) || (spans->count == 1 && !(spans->masked & 1)))) {
    edge_split(spans, ws.ws_hud_x0, ws.ws_hud_x1, E, E);
    return;
  }
  PpuApplyMarginGap(ppu, layer, spans);
}

void PpuDrawBackground_2bpp(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high, uint16_t low) {
  if (!layer_on(ppu, sub, layer)) return;
  SpanList spans;
  layer_spans(ppu, line, sub, layer, &spans);
  apply_hud_split(ppu, dst, line, sub, layer, &spans);
  draw_tiles<2, false>(ppu, dst, spans, line, layer, high, low);
}

void PpuDrawBackground_4bpp(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high, uint16_t low) {
  if (!layer_on(ppu, sub, layer)) return;
  SpanList spans;
  layer_spans(ppu, line, sub, layer, &spans);
  apply_anchor(ppu, line, layer, &spans, true);
  if (ppu->line_enhancer) draw_tiles<4, true>(ppu, dst, spans, line, layer, high, low);
  else draw_tiles<4, false>(ppu, dst, spans, line, layer, high, low);
}

// [SECTION] Mosaic drawers
template <int BPP>
static void draw_mosaic(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high, uint16_t low) {
  if (!layer_on(ppu, sub, layer)) return;
  SpanList spans;
  layer_spans(ppu, line, sub, layer, &spans);
  const bool insets = BPP == 4 && ppu->line_enhancer;
  const int size = mosaic_size(ppu);
  const int hofs = ppu->reg.bg_hofs[layer];
  const int v = ppu_mosaic_line(ppu, line) + ppu->reg.bg_vofs[layer];
  const uint32_t base = char_base(ppu, layer);
  const bool shadow = BPP == 4 && layer < 2 && WsShadowLayerActive(layer);
  for (int k = 0; k < spans.count; k++) {
    if (spans.masked & (1 << k)) continue;
    const int shift = spans.shift[k];
    int x = spans.x[k];
    const int xe = spans.x[k + 1];
    while (x < xe) {
      // Blocks lie on the screen's grid; a window edge inside a block cuts
      // it but still shows the block's first pixel.
      const int block = x - floor_mod(x, size);
      const int end = std::min(block + size, xe);
      const int h = block + hofs + shift;
      const uint32_t index = map_index_at(ppu, layer, h, v, false, false);
      uint16_t entry = ppu->vram[index];
      if (shadow && (block < 0 || block >= 256)) entry = WsShadowTile(layer, block - (h & 7), v, hofs, index, entry);
      const int p = entry_pixel(ppu, entry, base, h, v, BPP, false);
      if (p) {
        const uint16_t prio = (entry & 0x2000) ? high : low;
        const uint16_t value = static_cast<uint16_t>(prio + (((entry >> 10) & 7) << palette_shift(BPP)) + p);
        for (int c = x; c < end; c++) {
          if (insets && !inset_allows(ppu, layer, c, 0)) continue;
          uint16_t &d = dst[c + kPpuLineOrigin];
          if (d < prio) d = value;
        }
      }
      x = end;
    }
  }
}

void PpuDrawBackground_2bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high,
                                   uint16_t low) {
  draw_mosaic<2>(ppu, dst, line, sub, layer, high, low);
}

void PpuDrawBackground_4bpp_mosaic(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high,
                                   uint16_t low) {
  draw_mosaic<4>(ppu, dst, line, sub, layer, high, low);
}

// [SECTION] 16x16 drawer
void PpuDrawBackgroundBig(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, int bpp, uint16_t high,
                          uint16_t low, int mosaic) {
  if (!layer_on(ppu, sub, layer)) return;
  SpanList spans;
  layer_spans(ppu, line, sub, layer, &spans);
  const int hofs = ppu->reg.bg_hofs[layer];
  const int v = (mosaic ? ppu_mosaic_line(ppu, line) : line) + ppu->reg.bg_vofs[layer];
  const uint32_t base = char_base(ppu, layer);
  const bool shadow = layer < 2 && WsShadowLayerActive(layer);
  for (int k = 0; k < spans.count; k++) {
    if (spans.masked & (1 << k)) continue;
    for (int c = spans.x[k]; c < spans.x[k + 1]; c++) {
      const int sc = mosaic ? c - floor_mod(c, mosaic_size(ppu)) : c;
      const int h = sc + hofs + spans.shift[k];
      const uint32_t index = map_index_at(ppu, layer, h, v, true, true);
      uint16_t entry = ppu->vram[index];
      int ph = h, pv = v;
      if (shadow && (c < 0 || c > 255)) {
        // Shadow tiles are placed on the world's 16-pixel grid: the pixel
        // within the tile follows the world position when it is known, and
        // the tile is asked for by the column its pixels start at.
        const int64_t wc = static_cast<int64_t>(c) + WsShadowWorldX(layer);
        const int64_t wr = static_cast<int64_t>(WsShadowPresentWorldY(layer)) + ((v - WsShadowScrollY(layer)) & 1023);
        if (wc >= 0) ph = static_cast<int>(wc & 15);
        if (wr >= 0) pv = static_cast<int>(wr & 15);
        entry = WsShadowTile(layer, c - (ph & 15), v, hofs, index, entry);
      }
      const int p = entry_pixel(ppu, entry, base, ph, pv, bpp, true);
      if (!p) continue;
      const uint16_t cmp =
          static_cast<uint16_t>(((entry & 0x2000) ? high : low) + (((entry >> 10) & 7) << palette_shift(bpp)));
      uint16_t &d = dst[c + kPpuLineOrigin];
      if (d < cmp) d = static_cast<uint16_t>(cmp + p);
    }
  }
}

// [SECTION] Offset-per-tile drawer (Mode 2)
// The layer's pixels come from the pixel pipeline's row fetch, which reads
// the offset table per 8-pixel column as the console does and applies
// mosaic; this drawer adds the spans, insets, capture and write rule.
void PpuDrawBackground_4bpp_opt(Ppu *ppu, int line, int sub, int layer, uint16_t high, uint16_t low) {
  PpuWidescreenSettings &ws = ppu->ws;
  const bool capture = !sub && ws.mode2_layer_capture == layer + 1 && line >= 1 && line <= kPpuModeCaptureRows;
  const bool capture_palette = !sub && ws.mode2_layer_capture && layer == 0 && line >= 1 &&
                               line <= kPpuModeCaptureRows;
  if (capture) memset(ws.mode2_capture[line - 1], 0, 256);
  if (capture_palette) memset(ws.mode2_bg1_palette[line - 1], 0, 256);
  if (!layer_on(ppu, sub, layer)) return;
  uint16_t *dst = sub ? ppu->sub_line : ppu->main_line;
  SpanList spans;
  layer_spans(ppu, line, sub, layer, &spans);
  apply_anchor(ppu, line, layer, &spans, false);

  uint16_t row[kPpuLineColumns];
  for (int k = 0; k < spans.count; k++) {
    if (spans.masked & (1 << k)) continue;
    const int shift = spans.shift[k];
    const int x0 = spans.x[k], n = spans.x[k + 1] - x0;
    if (n <= 0) continue;
    ppu_bg_pixel_row(ppu, layer, x0 + shift, n, line, sub, 2, row);
    for (int i = 0; i < n; i++) {
      const int c = x0 + i;
      const uint16_t px = row[i];
      const int index = px & 0xFF;
      if (c >= 0 && c < 256) {
        if (capture) ws.mode2_capture[line - 1][c] = static_cast<uint8_t>(index);
        if (capture_palette) ws.mode2_bg1_palette[line - 1][c] = static_cast<uint8_t>(((px >> 9) & 7) * 16);
      }
      if (!index || !inset_allows(ppu, layer, c, shift)) continue;
      const uint16_t prio = (px & 0x100) ? high : low;
      uint16_t &d = dst[c + kPpuLineOrigin];
      if (d < prio) d = static_cast<uint16_t>(prio + index);
    }
  }
}

void PpuCaptureBackground_4bpp(Ppu *ppu, int line, int sub, int layer) {
  PpuWidescreenSettings &ws = ppu->ws;
  if (sub || !ws.mode2_layer_capture || line < 1 || line > kPpuModeCaptureRows || layer < 0 || layer > 1) return;
  const bool capture = ws.mode2_layer_capture == layer + 1;
  const bool palettes = layer == 0;
  if (!capture && !palettes) return;
  if (capture) memset(ws.mode2_capture[line - 1], 0, 256);
  if (palettes) memset(ws.mode2_bg1_palette[line - 1], 0, 256);
  SpanList spans;
  layer_spans(ppu, line, sub, layer, &spans);
  const bool big = (ppu->reg.bgmode >> (4 + layer)) & 1;
  const int hofs = ppu->reg.bg_hofs[layer];
  const int v = line + ppu->reg.bg_vofs[layer];
  const uint32_t base = char_base(ppu, layer);
  for (int k = 0; k < spans.count; k++) {
    if (spans.masked & (1 << k)) continue;
    for (int c = std::max<int>(spans.x[k], 0); c < std::min<int>(spans.x[k + 1], 256); c++) {
      const int h = c + hofs + spans.shift[k];
      const uint16_t entry = map_entry_at(ppu, layer, h, v, big);
      const int p = entry_pixel(ppu, entry, base, h, v, 4, big);
      const int pal = (entry >> 10) & 7;
      if (capture) ws.mode2_capture[line - 1][c] = static_cast<uint8_t>(p ? pal * 16 + p : 0);
      if (palettes) ws.mode2_bg1_palette[line - 1][c] = static_cast<uint8_t>(pal * 16);
    }
  }
}

// [SECTION] 8bpp drawer (Mode 3 BG1)
static void draw_bg1_8bpp(Ppu *ppu, int line, int sub, uint16_t high, uint16_t low) {
  if (!layer_on(ppu, sub, 0)) return;
  uint16_t *dst = sub ? ppu->sub_line : ppu->main_line;
  SpanList spans;
  layer_spans(ppu, line, sub, 0, &spans);
  const bool big = (ppu->reg.bgmode & 0x10) != 0;
  const int hofs = ppu->reg.bg_hofs[0];
  const int v = line + ppu->reg.bg_vofs[0];
  const uint32_t base = char_base(ppu, 0);
  for (int k = 0; k < spans.count; k++) {
    if (spans.masked & (1 << k)) continue;
    for (int c = spans.x[k]; c < spans.x[k + 1]; c++) {
      const int h = c + hofs + spans.shift[k];
      const uint16_t entry = map_entry_at(ppu, 0, h, v, big);
      const int p = entry_pixel(ppu, entry, base, h, v, 8, big);
      if (!p) continue;
      const uint16_t prio = (entry & 0x2000) ? high : low;
      uint16_t &d = dst[c + kPpuLineOrigin];
      if (d < prio) {
        d = static_cast<uint16_t>(prio + p);
        ppu->bg1_palette_line[c + kPpuLineOrigin] = static_cast<uint8_t>((entry >> 10) & 7);
      }
    }
  }
}

// [SECTION] Pixel-pipeline drawer (modes 4 to 6)
// Modes 4 to 6 combine 8bpp, hires and offset-per-tile rules that the tile
// drawers do not cover; this drawer reads every pixel as the console's pixel
// pipeline does and writes it under the same priority words and write rule.
static void draw_layer_pipeline(Ppu *ppu, int line, int sub, int layer, int mode, uint16_t high, uint16_t low) {
  if (!layer_on(ppu, sub, layer)) return;
  uint16_t *dst = sub ? ppu->sub_line : ppu->main_line;
  SpanList spans;
  layer_spans(ppu, line, sub, layer, &spans);
  const int bpp = kDepth[mode][layer];
  const int pal_mask = bpp == 8 ? 0 : (bpp == 4 ? 0x70 : 0x1C);
  for (int k = 0; k < spans.count; k++) {
    if (spans.masked & (1 << k)) continue;
    for (int c = spans.x[k]; c < spans.x[k + 1]; c++) {
      int prio_bit, pal;
      const int index = ppu_bg_pixel(ppu, layer, c + spans.shift[k], line, sub, mode, &prio_bit, &pal);
      if (!index) continue;
      const uint16_t cmp = static_cast<uint16_t>((prio_bit ? high : low) + (index & pal_mask));
      uint16_t &d = dst[c + kPpuLineOrigin];
      if (d < cmp) {
        d = static_cast<uint16_t>((prio_bit ? high : low) + index);
        if (bpp == 8) ppu->bg1_palette_line[c + kPpuLineOrigin] = static_cast<uint8_t>(pal);
      }
    }
  }
}

// [SECTION] Mode 7 plane
static inline int sext13(int v) { return (v & 0x1000) ? (v | ~0x1FFF) : (v & 0x1FFF); }
static inline int clip11(int v) { return (v & 0x2000) ? (v | ~1023) : (v & 1023); }

void ppu_mode7_line_start(const Ppu *ppu, int y, int32_t *start_x, int32_t *start_y) {
  const int x0 = sext13(ppu->reg.m7x), y0 = sext13(ppu->reg.m7y);
  const int h = clip11(sext13(ppu->reg.m7hofs) - x0);
  const int v = clip11(sext13(ppu->reg.m7vofs) - y0);
  if (ppu->reg.m7sel & 2) y = 255 - y;
  const int a = ppu->reg.m7[0], b = ppu->reg.m7[1], c = ppu->reg.m7[2], d = ppu->reg.m7[3];
  *start_x = x0 * 256 + ((h * a) & ~63) + ((v * b) & ~63) + ((y * b) & ~63);
  *start_y = y0 * 256 + ((h * c) & ~63) + ((v * d) & ~63) + ((y * d) & ~63);
}

namespace {
inline bool inside_plane(int32_t X, int32_t Y) {
  return static_cast<uint32_t>(X) <= 0x3FFFF && static_cast<uint32_t>(Y) <= 0x3FFFF;
}

// The plane's pixel at 8.8 position (X, Y), wrapping at the plane's edge:
// the map byte of cell (X >> 11, Y >> 11) of the 128 x 128 map, then the
// character's pixel byte (a character is 64 words, so the index stays under
// $4000). The fields are cut straight from X and Y.
inline uint8_t plane_pixel(const uint16_t *vram, int32_t X, int32_t Y) {
  const uint32_t tile = vram[((Y >> 4) & 0x3F80) | ((X >> 11) & 0x7F)] & 0xFF;
  return static_cast<uint8_t>(vram[tile << 6 | ((Y >> 5) & 0x38) | ((X >> 8) & 7)] >> 8);
}

// The same with M7SEL's rule outside the plane: transparent, or tile 0's
// pixel with bit 6 set; without bit 7 the plane wraps.
inline uint8_t plane_sample(const uint16_t *vram, uint8_t sel, int32_t X, int32_t Y) {
  if ((sel & 0x80) && !inside_plane(X, Y)) {
    if (!(sel & 0x40)) return 0;
    return static_cast<uint8_t>(vram[((Y >> 8) & 7) * 8 + ((X >> 8) & 7)] >> 8);
  }
  return plane_pixel(vram, X, Y);
}
}  // namespace

int ppu_mode7_pixel(const Ppu *ppu, int32_t start_x, int32_t start_y, int x) {
  if (ppu->reg.m7sel & 1) x = 255 - x;
  return plane_sample(ppu->vram, ppu->reg.m7sel, start_x + ppu->reg.m7[0] * x, start_y + ppu->reg.m7[2] * x);
}

void ppu_mode7_row(const Ppu *ppu, int32_t start_x, int32_t start_y, int x_first, int count, int mosaic,
                   uint8_t *out) {
  if (count <= 0) return;
  const int32_t a = ppu->reg.m7[0], c = ppu->reg.m7[2];
  const uint8_t sel = ppu->reg.m7sel;
  const bool flip = (sel & 1) != 0;
  const uint16_t *vram = ppu->vram;
  if (mosaic > 1) {
    // One sample per block, at the block's first column.
    for (int i = 0; i < count;) {
      const int x = x_first + i;
      const int block = x - floor_mod(x, mosaic);
      const int end = std::min(count, i + block + mosaic - x);
      const int m = flip ? 255 - block : block;
      std::memset(out + i, plane_sample(vram, sel, start_x + a * m, start_y + c * m), static_cast<size_t>(end - i));
      i = end;
    }
    return;
  }
  // The position moves by one matrix column per screen column (backwards
  // when flipped); it is linear, so a row whose two ends lie on the plane
  // lies on it whole and needs no test outside the plane.
  const int m0 = flip ? 255 - x_first : x_first;
  const int32_t dx = flip ? -a : a, dy = flip ? -c : c;
  int32_t X = start_x + a * m0, Y = start_y + c * m0;
  if ((sel & 0x80) && !(inside_plane(X, Y) && inside_plane(X + dx * (count - 1), Y + dy * (count - 1)))) {
    for (int i = 0; i < count; i++, X += dx, Y += dy) out[i] = plane_sample(vram, sel, X, Y);
    return;
  }
  for (int i = 0; i < count; i++, X += dx, Y += dy) out[i] = plane_pixel(vram, X, Y);
}

// The Mode 7 plane over the window spans of `layer` on the line: `put`
// (column, pixel) for every column of an unmasked span, each mosaic block
// sampled at its first column and line. BG1 and EXTBG's BG2 read the same
// plane and differ only in how a pixel is written.
template <typename Put>
static void mode7_spans(Ppu *ppu, int line, int sub, int layer, Put put) {
  SpanList spans;
  layer_spans(ppu, line, sub, layer, &spans);
  const bool mos = (ppu->reg.mosaic & 1) != 0;
  const int size = mos ? mosaic_size(ppu) : 1;
  int32_t sx, sy;
  ppu_mode7_line_start(ppu, mos ? ppu_mosaic_line(ppu, line) : line, &sx, &sy);
  uint8_t row[kPpuLineColumns];
  for (int k = 0; k < spans.count; k++) {
    if (spans.masked & (1 << k)) continue;
    const int x0 = spans.x[k], n = spans.x[k + 1] - x0;
    ppu_mode7_row(ppu, sx, sy, x0, n, size, row);
    for (int i = 0; i < n; i++) put(x0 + i, row[i]);
  }
}

static void draw_mode7(Ppu *ppu, uint16_t *dst, int line, int sub) {
  if (!layer_on(ppu, sub, 0)) return;
  mode7_spans(ppu, line, sub, 0, [&](int x, uint8_t p) {
    if (!p) return;
    dst[x + kPpuLineOrigin] = static_cast<uint16_t>(0x5000 + p);
    ppu->bg1_palette_line[x + kPpuLineOrigin] = 0;
  });
}

// EXTBG: BG2 shows the Mode 7 plane again with bit 7 of each pixel as its
// priority, in front of sprites of priority 1 (high) or behind priority 0
// sprites (low); the same coordinates as BG1.
static void draw_mode7_extbg(Ppu *ppu, uint16_t *dst, int line, int sub) {
  if (!layer_on(ppu, sub, 1)) return;
  mode7_spans(ppu, line, sub, 1, [&](int x, uint8_t p) {
    if (!(p & 0x7F)) return;
    const uint16_t prio = (p & 0x80) ? kPpuOrderedBg2High : kPpuOrderedBg2Low;
    uint16_t &d = dst[x + kPpuLineOrigin];
    if (d < prio) d = static_cast<uint16_t>(prio + (p & 0x7F));
  });
}

// [SECTION] Widescreen policy
namespace {
inline bool band_holds(uint8_t row0, uint8_t row1, int line) { return row0 < row1 && row0 <= line && line < row1; }

inline void merge(uint16_t *dst, const uint16_t *src, int c, int s) {
  uint16_t &d = dst[c + kPpuLineOrigin];
  const uint16_t v = src[s + kPpuLineOrigin];
  if (d < v) d = v;
}

// The console columns repeated (period 256) or mirrored without doubling the
// edge columns (period 510) into a side column; both stay inside 0..255 for
// sides wider than 256 columns.
inline int repeat_source(int c) { return floor_mod(c, 256); }
inline int mirror_source(int c) {
  const int t = floor_mod(c, 510);
  return t <= 255 ? t : 510 - t;
}

void draw_layer_direct(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, int bpp, uint16_t high, uint16_t low,
                       bool mosaic) {
  if ((ppu->reg.bgmode >> (4 + layer)) & 1) PpuDrawBackgroundBig(ppu, dst, line, sub, layer, bpp, high, low, mosaic);
  else if (mosaic && bpp == 2) PpuDrawBackground_2bpp_mosaic(ppu, dst, line, sub, layer, high, low);
  else if (mosaic) PpuDrawBackground_4bpp_mosaic(ppu, dst, line, sub, layer, high, low);
  else if (bpp == 2) PpuDrawBackground_2bpp(ppu, dst, line, sub, layer, high, low);
  else PpuDrawBackground_4bpp(ppu, dst, line, sub, layer, high, low);
}

// Draws a layer of modes 0 and 1 straight into dst, or, when one of its
// widescreen bands or rules applies on the line, into a scratch line that
// is then remapped into the extra columns.
void draw_layer_policy(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, int bpp, uint16_t high, uint16_t low,
                       bool mosaic) {
  const PpuWidescreenSettings &ws = ppu->ws;
  const uint8_t bit = static_cast<uint8_t>(1u << layer);
  const bool stretch = band_holds(ws.ws_stretch_band.row0[layer], ws.ws_stretch_band.row1[layer], line);
  const bool repeat_band = band_holds(ws.ws_repeat_band.row0[layer], ws.ws_repeat_band.row1[layer], line);
  const bool bits = ((ws.ws_layer_mirror | ws.ws_layer_repeat) & bit) != 0;
  const int world = PpuWidescreenLayerWorldBandAt(ppu, layer, line);
  const int elastic = PpuWidescreenLayerElasticBandAt(ppu, layer, line);
  if (world < 0 && elastic < 0 && !stretch && !repeat_band && !bits) {
    draw_layer_direct(ppu, dst, line, sub, layer, bpp, high, low, mosaic);
    return;
  }
  const int E = ws.ws_extra_space;
  const int L = ws.ws_extra_left, R = ws.ws_extra_right;
  uint16_t scratch[kPpuLineColumns];
  {
    const int lo = E >= kPpuMaxExtra ? -kPpuLineOrigin : std::max(-kPpuLineOrigin, -((E + 3) & ~3));
    const int hi = E >= kPpuMaxExtra ? kPpuLineColumns - kPpuLineOrigin
                                     : std::min(kPpuLineColumns - kPpuLineOrigin, (256 + E + 3) & ~3);
    std::fill(scratch + lo + kPpuLineOrigin, scratch + hi + kPpuLineOrigin, static_cast<uint16_t>(kPpuBackdrop));
  }
  draw_layer_direct(ppu, scratch, line, sub, layer, bpp, high, low, mosaic);

  if (elastic >= 0) {
    const auto &b = ws.ws_elastic_band;
    for (int k = 0; k < b.count[elastic][layer]; k++) {
      const PpuElasticSegment &g = b.segments[elastic][layer][k];
      if (!(g.src_x0 < g.src_x1 && g.dst_x0 < g.dst_x1)) continue;
      const int64_t sw = g.src_x1 - g.src_x0, dw = g.dst_x1 - g.dst_x0;
      const int d1 = std::min<int>(g.dst_x1, 256 + R);
      for (int d = std::max<int>(g.dst_x0, -L); d < d1; d++) {
        const int64_t s = g.src_x0 + ((2 * static_cast<int64_t>(d - g.dst_x0) + 1) * sw) / (2 * dw);
        if (s >= 0 && s <= 255) merge(dst, scratch, d, static_cast<int>(s));
      }
    }
    return;
  }
  if (world >= 0) {
    const auto &b = ws.ws_world_mirror_band;
    const int hofs = ppu->reg.bg_hofs[layer];
    const int x0 = b.world_x0[world][layer] - hofs, x1 = b.world_x1[world][layer] - hofs;
    for (int c = -L; c < 256 + R; c++) {
      const int s = c < x0 ? 2 * x0 - 1 - c : (c < x1 ? c : 2 * x1 - 1 - c);
      if (x0 <= s && s < x1 && -L <= s && s < 256 + R) merge(dst, scratch, c, s);
    }
    return;
  }
  if (stretch) {
    const int width = 256 + 2 * E;
    for (int k = 0; k < width; k++) merge(dst, scratch, -E + k, std::min(256 * k / width, 255));
    return;
  }
  for (int c = 0; c < 256; c++) merge(dst, scratch, c, c);
  const int l = repeat_band ? E : L, r = repeat_band ? E : R;
  const bool repeat = repeat_band || (ws.ws_layer_repeat & bit);
  for (int c = -l; c < 0; c++) merge(dst, scratch, c, repeat ? repeat_source(c) : mirror_source(c));
  for (int c = 256; c < 256 + r; c++) merge(dst, scratch, c, repeat ? repeat_source(c) : mirror_source(c));
}
}  // namespace

void PpuDrawBackground_2bpp_policy(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high,
                                   uint16_t low, int mosaic) {
  draw_layer_policy(ppu, dst, line, sub, layer, 2, high, low, mosaic != 0);
}

void PpuDrawBackground_4bpp_policy(Ppu *ppu, uint16_t *dst, int line, int sub, int layer, uint16_t high,
                                   uint16_t low, int mosaic) {
  draw_layer_policy(ppu, dst, line, sub, layer, 4, high, low, mosaic != 0);
}

// [SECTION] Mode dispatch
// Draws a layer of modes 0, 1 and the Mode 7 plane, routed through its overlay
// capture slot when one is active on the line.
template <typename Draw>
static void draw_routed(Ppu *ppu, int line, int sub, int slot, Draw draw) {
  uint16_t *screen = sub ? ppu->sub_line : ppu->main_line;
  const PpuOverlayCapture &cap = ppu->overlay_capture[slot];
  const PpuSurface &surf = ppu->overlay_surface[slot];
  if (!surf.pixels || !surf.pitch || cap.x0 >= cap.x1 || !(cap.y0 < line && line <= cap.y1)) {
    draw(screen);
    return;
  }
  uint16_t *buf = ppu->capture_line[slot];
  memset(buf, 0, sizeof(ppu->capture_line[slot]));
  draw(buf);
  if (!sub) PpuWriteOverlayRenderLine(ppu, slot, line);
  const int E = std::min<int>(ppu->ws.ws_extra_space, kPpuMaxExtra);
  const int lo = std::max(-kPpuLineOrigin, (-E) & ~3), hi = std::min(kPpuLineColumns - kPpuLineOrigin, (256 + E + 3) & ~3);
  for (int c = lo; c < hi; c++) {
    if (cap.exclusive && c >= cap.x0 && c < cap.x1) continue;
    uint16_t &d = screen[c + kPpuLineOrigin];
    if (d < buf[c + kPpuLineOrigin]) d = buf[c + kPpuLineOrigin];
  }
}

static inline bool layer_mosaic(const Ppu *ppu, int layer) {
  return ppu->reg.mosaic >= 16 && ((ppu->reg.mosaic >> layer) & 1);
}

void PpuDrawBackgrounds(Ppu *ppu, int line, int sub) {
  const int mode = ppu->reg.bgmode & 7;
  uint16_t *screen = sub ? ppu->sub_line : ppu->main_line;
  if (mode != 7 && ppu->sprites_on_line) PpuDrawSprites(ppu, line, sub, 1);
  switch (mode) {
    case 0:
      for (int k = 0; k < 4; k++) {
        draw_routed(ppu, line, sub, k, [&](uint16_t *dst) {
          draw_layer_policy(ppu, dst, line, sub, k, 2, static_cast<uint16_t>(kMode0Hi[k] + 32 * k),
                            static_cast<uint16_t>(kMode0Lo[k] + 32 * k), layer_mosaic(ppu, k));
        });
      }
      break;
    case 1: {
      const uint16_t bg3_high = (ppu->reg.bgmode & 8) ? 0xF200 : 0x3200;
      if (ppu->ws.mode2_layer_capture) {
        PpuCaptureBackground_4bpp(ppu, line, sub, 0);
        PpuCaptureBackground_4bpp(ppu, line, sub, 1);
      }
      draw_routed(ppu, line, sub, 0, [&](uint16_t *dst) {
        draw_layer_policy(ppu, dst, line, sub, 0, 4, 0xC000, 0x8000, layer_mosaic(ppu, 0));
      });
      draw_routed(ppu, line, sub, 1, [&](uint16_t *dst) {
        draw_layer_policy(ppu, dst, line, sub, 1, 4, 0xB100, 0x7100, layer_mosaic(ppu, 1));
      });
      draw_routed(ppu, line, sub, 2, [&](uint16_t *dst) {
        draw_layer_policy(ppu, dst, line, sub, 2, 2, bg3_high, 0x1200, layer_mosaic(ppu, 2));
      });
      break;
    }
    case 2:
      PpuDrawBackground_4bpp_opt(ppu, line, sub, 0, kPpuOrderedBg1High, kPpuOrderedBg1Low);
      PpuDrawBackground_4bpp_opt(ppu, line, sub, 1, kPpuOrderedBg2High, kPpuOrderedBg2Low);
      break;
    case 3:
      // Mosaic layers take the pixel pipeline, which repeats block pixels.
      if (layer_mosaic(ppu, 0)) draw_layer_pipeline(ppu, line, sub, 0, 3, kPpuOrderedBg1High, kPpuOrderedBg1Low);
      else draw_bg1_8bpp(ppu, line, sub, kPpuOrderedBg1High, kPpuOrderedBg1Low);
      if (layer_mosaic(ppu, 1))
        draw_layer_pipeline(ppu, line, sub, 1, 3, kPpuOrderedBg2High, kPpuOrderedBg2Low);
      else if (ppu->reg.bgmode & 0x20)
        PpuDrawBackgroundBig(ppu, screen, line, sub, 1, 4, kPpuOrderedBg2High, kPpuOrderedBg2Low, 0);
      else
        PpuDrawBackground_4bpp(ppu, screen, line, sub, 1, kPpuOrderedBg2High, kPpuOrderedBg2Low);
      break;
    case 4:
    case 5:
    case 6:
      draw_layer_pipeline(ppu, line, sub, 0, mode, kPpuOrderedBg1High, kPpuOrderedBg1Low);
      if (mode != 6) draw_layer_pipeline(ppu, line, sub, 1, mode, kPpuOrderedBg2High, kPpuOrderedBg2Low);
      break;
    default:
      draw_routed(ppu, line, sub, 0, [&](uint16_t *dst) { draw_mode7(ppu, dst, line, sub); });
      if (ppu->reg.setini & 0x40) draw_mode7_extbg(ppu, screen, line, sub);
      if (ppu->sprites_on_line) PpuDrawSprites(ppu, line, sub, 0);
      break;
  }
}
