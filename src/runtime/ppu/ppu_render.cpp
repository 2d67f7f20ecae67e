// [SECTION] Tables
// [SECTION] Output rows
// [SECTION] Row composition
// [SECTION] Overlay lines
// [SECTION] Line driver
#include "runtime/ppu/ppu_render.h"

#include <algorithm>
#include <cstring>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_backgrounds.h"
#include "runtime/ppu/ppu_hires.h"
#include "runtime/ppu/ppu_machine.h"
#include "runtime/ppu/ppu_mode7hd.h"
#include "runtime/ppu/ppu_palette.h"
#include "runtime/ppu/ppu_resolve.h"
#include "runtime/ppu/ppu_sprites.h"
#include "runtime/ppu/ppu_windows.h"

// [SECTION] Tables
void ppu_update_brightness_tables(Ppu *ppu) {
  const uint8_t b = ppu->reg.inidisp & 15;
  if (b == ppu->brightness_cache) return;
  ppu->brightness_cache = b;
  uint8_t t[32];
  for (int i = 0; i < 32; i++) {
    uint32_t k = static_cast<uint32_t>((i << 3) | (i >> 2));
    t[i] = static_cast<uint8_t>(std::min<uint32_t>(255, (k * b * 4370) >> 16));
  }
  for (int i = 0; i < 63; i++) ppu->bright_sum[i] = t[std::min(i, 31)];
  for (int j = 0; j < 64; j++) ppu->bright_half[j] = t[j >> 1];
}

void ppu_update_mosaic_table(Ppu *ppu) {
  const uint8_t size = static_cast<uint8_t>((ppu->reg.mosaic >> 4) + 1);
  if (size == ppu->mosaic_size_cache) return;
  ppu->mosaic_size_cache = size;
  for (int x = 0; x < 256; x++) ppu->mosaic_table[x] = static_cast<uint8_t>(x - x % size);
}

// Vertical mosaic blocks are counted from the first visible line of the
// frame, and a new size takes effect when the running block ends: the
// console reloads its line counter with the size in force at that moment.
void ppu_update_mosaic_line(Ppu *ppu, int line) {
  const int size = (ppu->reg.mosaic >> 4) + 1;
  if (line >= 2 && line == ppu->mosaic_counter_line + 1) {
    if (--ppu->mosaic_lines_left == 0) {
      ppu->mosaic_start_line = static_cast<uint8_t>(line);
      ppu->mosaic_lines_left = static_cast<uint8_t>(size);
    }
  } else {
    const int into = (line - 1) % size;
    ppu->mosaic_start_line = static_cast<uint8_t>(line - into);
    ppu->mosaic_lines_left = static_cast<uint8_t>(size - into);
  }
  ppu->mosaic_counter_line = static_cast<int16_t>(line);
}

int ppu_mosaic_line(const Ppu *ppu, int line) {
  if (line == ppu->mosaic_counter_line) return ppu->mosaic_start_line;
  // A line asked for on its own: the frame's blocks at today's size.
  const int size = (ppu->reg.mosaic >> 4) + 1;
  return line - (((line - 1) % size) + size) % size;
}

// [SECTION] Output rows
uint32_t *ppu_surface_row(uint32_t *pixels, uint64_t size, uint32_t pitch, int row, uint64_t bytes) {
  if (!pixels || row < 0 || bytes > pitch) return nullptr;
  uint64_t offset = static_cast<uint64_t>(row) * pitch;
  if (offset + bytes > size) return nullptr;
  return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + offset);
}

static inline uint32_t frame_width(const Ppu *ppu) { return 256u + 2u * ppu->ws.ws_extra_space; }

// [SECTION] Row composition
namespace {
constexpr uint8_t kCwBitsMod[8] = {0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};

inline bool band_covers(uint8_t row0, uint8_t row1, int line) { return row0 < row1 && row0 <= line && line < row1; }

inline uint16_t pixel_colour(const Ppu *ppu, uint16_t px, int e, bool objects, bool direct) {
  // Sprite pixels (bits 8, 10, 11 = 0, 1, 0) may carry an extra object's own colour.
  if (objects && (px & 0x0D00) == 0x0400 && (ppu->extra_color_line[e] & 0x8000)) return ppu->extra_color_line[e];
  // Direct colour: an 8bpp BG1 pixel is its own colour, with the tile palette
  // adding the lowest bits.
  if (direct && (px & 0x0F00) == 0 && px != 0) {
    const int i = px & 0xFF, pal = ppu->bg1_palette_line[e];
    const int r = ((pal & 1) << 1) | ((i & 7) << 2);
    const int g = (((pal >> 1) & 1) << 1) | ((i >> 1) & 0x1C);
    const int b = (((pal >> 2) & 1) << 2) | ((i >> 3) & 0x18);
    return static_cast<uint16_t>(r | g << 5 | b << 10);
  }
  return ppu->cgram[px & 0xFF];
}

// This renderer's working state, one per thread, so renderers of separate
// Ppu records on separate threads never share it: the output palette and
// the even columns of a hi-res line.
struct RenderThread {
  PpuOutputPalette palette;
  uint32_t even_columns[kPpuLineColumns];
};

RenderThread &render_thread() {
  static thread_local RenderThread r;
  return r;
}

// CGRAM through the brightness sum table, in the output format.
const PpuOutputPalette &tile_palette(const Ppu *ppu) {
  PpuOutputPalette &p = render_thread().palette;
  uint32_t scale[32];
  for (int i = 0; i < 32; i++) scale[i] = ppu->bright_sum[i];
  ppu_output_palette_update(&p, ppu->cgram, scale);
  return p;
}

inline int pixel_source(uint16_t px, int mode) {
  int s = (px >> 8) & 15;
  // Mode 0 keeps BG4 below BG3 by sharing BG2's tag; its palettes (CGRAM
  // $60-$7F) tell it apart so that colour math follows BG4's own enable bit.
  if (mode == 0 && s == 1 && (px & 0x60) == 0x60) s = 3;
  return s;
}

// A span of the colour-math loop below in its common case: every pixel shown
// and a CGRAM colour. The settings that stay the same along the line are
// template switches and the pixel's own test is a table lookup, so the loop
// has no branch on pixel data.
struct MathSpan {
  const Ppu *ppu;
  uint32_t *out;  // by screen x
  int lo, hi;
  uint16_t keep;  // 0xFFFF, or 0 where the colour is clipped to black
  int mode;
  uint8_t cgadsub;
  uint16_t coldata;
};

// A BGR555 colour with green moved up: red in bits 0-4, blue in 10-14 and
// green in 21-25, each with free bits above it, so that two colours add or
// subtract channel by channel in one integer operation.
inline uint32_t spread_colour(uint16_t c) {
  return (c & 0x7C1Fu) | (static_cast<uint32_t>(c & 0x03E0u) << 16);
}

template <bool kUseSub, bool kHalf, bool kSubtract>
void math_span(const MathSpan &m) {
  const Ppu *ppu = m.ppu;
  // Colour math takes the pixel, by its source.
  uint8_t takes[16] = {};
  for (int s = 0; s <= 5; s++) takes[s] = (m.cgadsub >> s) & 1;
  const bool mode0 = m.mode == 0;
  const uint32_t fixed = spread_colour(m.coldata);
  // One bit above each channel: set before subtracting, it is still set
  // afterwards exactly where the channel did not go below 0.
  constexpr uint32_t kAbove = (1u << 5) | (1u << 15) | (1u << 26);
  for (int x = m.lo; x < m.hi; x++) {
    const int e = x + kPpuLineOrigin;
    const uint16_t px = ppu->main_line[e];
    const uint32_t first = spread_colour(ppu->cgram[px & 0xFF] & m.keep);
    uint32_t second = fixed;
    bool halved = kHalf;
    if (kUseSub) {
      const uint16_t sp = ppu->sub_line[e];
      const bool sub_pixel = (sp & 0xFF) != 0;
      second = sub_pixel ? spread_colour(ppu->cgram[sp & 0xFF]) : fixed;
      halved = kHalf && sub_pixel;
    }
    int s = (px >> 8) & 15;
    s += 2 * (mode0 && s == 1 && (px & 0x60) == 0x60);  // pixel_source's BG4 of mode 0
    const bool math = takes[s] != 0;
    uint32_t mixed;
    if (kSubtract) {
      const uint32_t d = (first | kAbove) - second;
      const uint32_t kept = (d & kAbove) >> 5;  // bit 0 of each channel that stayed at 0 or above
      mixed = d & (kept * 31);
    } else {
      mixed = first + second;
    }
    const uint32_t v = math ? mixed : first;
    const uint8_t *table = math && halved ? ppu->bright_half : ppu->bright_sum;
    m.out[x] = static_cast<uint32_t>(table[(v >> 10) & 63]) | (static_cast<uint32_t>(table[(v >> 21) & 63]) << 8) |
               (static_cast<uint32_t>(table[v & 63]) << 16);
  }
}

template <bool kUseSub, bool kHalf>
void math_span(const MathSpan &m, bool subtract) {
  if (subtract) math_span<kUseSub, kHalf, true>(m);
  else math_span<kUseSub, kHalf, false>(m);
}
}  // namespace

void PpuDrawWholeLine(Ppu *ppu, int line) {
  uint32_t *row = ppu_surface_row(ppu->render_pixels, ppu->render_size, ppu->render_pitch, line - 1,
                                  static_cast<uint64_t>(frame_width(ppu)) * 4);
  if (row) PpuComposeLine(ppu, line, row);
}

void PpuComposeLine(Ppu *ppu, int line, uint32_t *row) {
  const PpuWidescreenSettings &ws = ppu->ws;
  const int E = ws.ws_extra_space;

  // HUD state of the line.
  bool hud_top = false, hud_sprites = false;
  int anchor_layer = -1;
  if (ws.ws_hud & 0x80) {
    hud_top = (ws.ws_hud & 0x7F) && line < (ws.ws_hud & 0x7F) && E;
    hud_sprites = ppu_hud_sprite_line(ppu, line);
    if (E) {
      for (int l = 0; l < 4 && anchor_layer < 0; l++) {
        for (int s = 0; s < 2; s++) {
          const auto &a = ws.ws_anchor_band;
          if (a.row0[s][l] <= line && line < a.row1[s][l] && 0 < a.x0[s][l] && a.x0[s][l] < a.x1[s][l]) {
            anchor_layer = l;
            break;
          }
        }
      }
    }
  }

  SpanList spans;
  bool whole = hud_top || hud_sprites || anchor_layer >= 0;
  if (whole) {
    PpuWindows_CalcWithExtra(&spans, ppu, kWinColor, line, E, E);
  } else {
    PpuWindows_CalcWithExtra(&spans, ppu, kWinColor, line, ws.ws_extra_left, ws.ws_extra_right);
    bool banded = false;
    for (int l = 0; l < 4; l++)
      banded |= band_covers(ws.ws_repeat_band.row0[l], ws.ws_repeat_band.row1[l], line) ||
                band_covers(ws.ws_stretch_band.row0[l], ws.ws_stretch_band.row1[l], line);
    if (spans.count == 1 && !(spans.masked & 1) && E && (line < (ws.ws_hud & 0x7F) || banded)) {
      spans.x[0] = static_cast<int16_t>(-E);
      spans.x[1] = static_cast<int16_t>(256 + E);
    }
  }

  const uint8_t cgwsel = ppu->reg.cgwsel, cgadsub = ppu->reg.cgadsub;
  const int clip_mode = cgwsel >> 6, math_mode = (cgwsel >> 4) & 3;
  const bool use_sub = (cgwsel & 2) != 0;
  const bool half = (cgadsub & 0x40) != 0;
  const bool subtract = (cgadsub & 0x80) != 0;
  const bool objects = ppu->extra_objects && ppu->extra_object_count > 0;
  const int mode = ppu->reg.bgmode & 7;
  const bool direct = (cgwsel & 1) && (mode == 3 || mode == 4 || mode == 7);
  const uint16_t coldata = ppu->reg.coldata;
  const int show_lo = -ws.ws_extra_left, show_hi = 256 + ws.ws_extra_right;

  for (int k = 0; k < spans.count; k++) {
    const uint8_t wbits = (spans.masked >> k) & 1 ? 0xFF : 0x00;
    const bool keep = ((wbits & kCwBitsMod[clip_mode]) ^ kCwBitsMod[4 + clip_mode]) != 0;
    const bool math_ok = ((wbits & kCwBitsMod[math_mode]) ^ kCwBitsMod[4 + math_mode]) != 0;
    if ((!math_ok || !(cgadsub & 0x3F)) && !hud_top && !hud_sprites && anchor_layer < 0) {
      // No colour math in the span and nothing shown beyond the line's own
      // columns: each pixel is its colour (or black when clipped) through the
      // sum table.
      const uint8_t *table = ppu->bright_sum;
      const int x0 = spans.x[k], x1 = spans.x[k + 1];
      const int lo = std::clamp(show_lo, x0, x1), hi = std::clamp(show_hi, lo, x1);
      for (int x = x0; x < lo; x++) row[x + E] = 0;
      for (int x = hi; x < x1; x++) row[x + E] = 0;
      if (!keep) {
        std::fill(row + lo + E, row + hi + E, static_cast<uint32_t>(table[0]) * 0x010101u);
        continue;
      }
      if (!objects && !direct) {
        // Every pixel is a CGRAM colour: straight from the output palette.
        const PpuOutputPalette &pal = tile_palette(ppu);
        for (int x = lo; x < hi; x++) row[x + E] = pal.colour[ppu->main_line[x + kPpuLineOrigin] & 0xFF];
        continue;
      }
      for (int x = lo; x < hi; x++) {
        const int e = x + kPpuLineOrigin;
        const uint16_t c = pixel_colour(ppu, ppu->main_line[e], e, objects, direct);
        row[x + E] = static_cast<uint32_t>(table[(c >> 10) & 31]) |
                     (static_cast<uint32_t>(table[(c >> 5) & 31]) << 8) | (static_cast<uint32_t>(table[c & 31]) << 16);
      }
      continue;
    }
    if (!hud_top && !hud_sprites && anchor_layer < 0 && !objects && !direct) {
      // Only CGRAM colours and nothing shown beyond the line's own columns.
      const int x0 = spans.x[k], x1 = spans.x[k + 1];
      const int lo = std::clamp(show_lo, x0, x1), hi = std::clamp(show_hi, lo, x1);
      for (int x = x0; x < lo; x++) row[x + E] = 0;
      for (int x = hi; x < x1; x++) row[x + E] = 0;
      MathSpan m{ppu, row + E, lo, hi, keep ? uint16_t{0xFFFF} : uint16_t{0}, mode, cgadsub, coldata};
      if (use_sub) {
        if (half) math_span<true, true>(m, subtract);
        else math_span<true, false>(m, subtract);
      } else {
        if (half) math_span<false, true>(m, subtract);
        else math_span<false, false>(m, subtract);
      }
      continue;
    }
    for (int x = spans.x[k]; x < spans.x[k + 1]; x++) {
      const int e = x + kPpuLineOrigin;
      const uint16_t px = ppu->main_line[e];
      const int s = pixel_source(px, mode);
      const bool shown = (x >= show_lo && x < show_hi) || s == anchor_layer ||
                         (hud_sprites && (px & 0x0D00) == 0x0400) || (hud_top && s == 2);
      uint32_t &out = row[x + E];
      if (!shown) {
        out = 0;
        continue;
      }
      uint16_t c = keep ? pixel_colour(ppu, px, e, objects, direct) : 0;
      int r = c & 31, g = (c >> 5) & 31, b = (c >> 10) & 31;
      const uint8_t *table = ppu->bright_sum;
      if (math_ok && s <= 5 && ((cgadsub >> s) & 1)) {
        uint16_t second = coldata;
        if (use_sub) {
          const uint16_t sp = ppu->sub_line[e];
          if (sp & 0xFF) {
            second = pixel_colour(ppu, sp, e, objects, direct);
            if (half) table = ppu->bright_half;
          }
        } else if (half) {
          table = ppu->bright_half;
        }
        const int r2 = second & 31, g2 = (second >> 5) & 31, b2 = (second >> 10) & 31;
        if (subtract) {
          r = std::max(r - r2, 0);
          g = std::max(g - g2, 0);
          b = std::max(b - b2, 0);
        } else {
          r += r2;
          g += g2;
          b += b2;
        }
      }
      out = static_cast<uint32_t>(table[b]) | (static_cast<uint32_t>(table[g]) << 8) |
            (static_cast<uint32_t>(table[r]) << 16);
    }
  }
}

// [SECTION] Overlay lines
void PpuWriteOverlayRenderLine(Ppu *ppu, int capture, int line) {
  if (capture < 0 || capture > 4) return;
  const PpuSurface &surf = ppu->overlay_surface[capture];
  const PpuOverlayCapture &cap = ppu->overlay_capture[capture];
  if (!surf.pixels || !surf.pitch || cap.x0 >= cap.x1 || !(cap.y0 < line && line <= cap.y1)) return;
  const int width = static_cast<int>(surf.pitch / 4);
  const int m = std::max(0, (width - 256) / 2);
  const int start = std::max<int>(cap.x0, -m), end = std::min<int>(cap.x1, width - m);
  if (end > 528 || start < -272 || start >= end) return;
  uint32_t *row = ppu_surface_row(surf.pixels, surf.size, surf.pitch, line - 1, static_cast<uint64_t>(end + m) * 4);
  if (!row) return;
  const uint16_t *src = ppu->capture_line[capture];
  for (int x = start; x < end; x++) {
    const uint8_t index = static_cast<uint8_t>(src[x + kPpuLineOrigin]);
    if (!index) {
      row[x + m] = 0;
      continue;
    }
    const uint16_t c = ppu->cgram[index];
    row[x + m] = 0xFF000000u | (static_cast<uint32_t>(ppu->bright_sum[c & 31]) << 16) |
                 (static_cast<uint32_t>(ppu->bright_sum[(c >> 5) & 31]) << 8) | ppu->bright_sum[(c >> 10) & 31];
  }
}

// [SECTION] Line driver
static void fill_backdrop(uint16_t *line) {
  for (int i = 0; i < kPpuLineColumns; i++) line[i] = kPpuBackdrop;
}

// Hands the row just drawn (its 256 screen columns) to the full-resolution
// picture, with the even columns of a hi-res line when given.
static void put_full_res_line(Ppu *ppu, int line, const uint32_t *even) {
  const uint32_t *row = ppu_surface_row(ppu->render_pixels, ppu->render_size, ppu->render_pitch, line - 1,
                                        static_cast<uint64_t>(frame_width(ppu)) * 4);
  if (row) ppu_hires_put_line(ppu, line, row + ppu->ws.ws_extra_space, even);
}

void ppu_runLine(Ppu *ppu, int line) {
  if (!ppu || line < 0 || line > kPpuMaxRows) return;
  ppu_wlog_set_line(line + 1, ppu_machine_frame_counter());
  // A line below the previous one starts a new frame. A driver that
  // draws from line 1 never passes line 0, and without the frame start the
  // sprite overflow flags would stay set for good and the field never flip.
  const bool new_frame = ppu->oam_history_last_line < 0 || ppu->oam_history_last_line > line;
  ppu_sprites_update_history(ppu, line);
  // The mosaic table follows MOSAIC whenever its size changes, so a mid-frame
  // write and a driver that never draws line 0 both see the right blocks.
  ppu_update_mosaic_table(ppu);
  if (line == 0 || new_frame) {
    ppu->time_over = 0;
    ppu->range_over = 0;
    ppu->odd_frame ^= 1;
    ppu->frame_hires = 0;
    ppu->frame_interlace = 0;
    if (line == 0) return;
  }
  ppu_update_mosaic_line(ppu, line);
  ppu_update_brightness_tables(ppu);
  ppu_sprites_clear_line(ppu);
  if (ppu->overlay_surface[4].pixels) memset(ppu->capture_line[4], 0, sizeof(ppu->capture_line[4]));

  const bool blank = (ppu->reg.inidisp & 0x80) != 0;
  ppu_hires_note_line(ppu);
  const bool full_res = ppu->hires_surface.pixels != nullptr;
  const bool hires_out = full_res && !blank && ppu_line_is_hires(ppu);
  if (!blank) {
    const bool objects = ppu->extra_objects && ppu->extra_object_count > 0;
    if (objects) {
      memset(ppu->extra_color_line, 0, sizeof(ppu->extra_color_line));
      memset(ppu->obj_keys, 0xFF, sizeof(ppu->obj_keys));
    }
    // The sprite line is read only through the screens' sprite layer (the
    // renderers, the Mode 7 HD redraw) and by a line enhancer.
    const bool shown = ((ppu->reg.tm | ppu->reg.ts) & 0x10) || ppu->line_enhancer;
    bool drew = ppu_evaluateSprites(ppu, line, shown);
    bool placed = objects && PpuComposeExtraObjects(ppu->extra_objects, ppu->extra_object_count, line,
                                                    -kPpuLineOrigin, kPpuLineColumns, ppu_first_sprite(ppu),
                                                    ppu->obj_line, ppu->extra_color_line, ppu->obj_keys);
    if (placed) ppu_sprites_note_drawn(ppu, 0, kPpuLineColumns);
    ppu->sprites_on_line = drew || placed;
  } else {
    ppu->sprites_on_line = 0;
  }

  if (ppu->render_flags & 1) {
    for (int i = 0; i < 5; i++) {
      const PpuSurface &s = ppu->overlay_surface[i];
      if (uint32_t *r = ppu_surface_row(s.pixels, s.size, s.pitch, line - 1, s.pitch)) memset(r, 0, s.pitch);
    }
    if (blank) {
      const uint64_t bytes = static_cast<uint64_t>(frame_width(ppu)) * 4;
      if (uint32_t *r = ppu_surface_row(ppu->render_pixels, ppu->render_size, ppu->render_pitch, line - 1, bytes))
        memset(r, 0, bytes);
    } else {
      const bool extra = ppu->ws.ws_extra_left || ppu->ws.ws_extra_right;
      fill_backdrop(ppu->main_line);
      PpuDrawBackgrounds(ppu, line, 0);
      if (ppu->line_enhancer && extra) ppu->line_enhancer(ppu, line, 0, ppu->line_enhancer_context);
      const uint8_t cgwsel = ppu->reg.cgwsel;
      // A hi-res line shows the sub screen in its even columns.
      if (((cgwsel & 0x30) != 0x30 && (cgwsel & 2) && (ppu->reg.cgadsub & 0x3F)) || hires_out) {
        fill_backdrop(ppu->sub_line);
        if (ppu->reg.ts) {
          PpuDrawBackgrounds(ppu, line, 1);
          if (ppu->line_enhancer && extra) ppu->line_enhancer(ppu, line, 1, ppu->line_enhancer_context);
        }
      }
      PpuDrawWholeLine(ppu, line);
      PpuWriteOverlayRenderLine(ppu, 4, line);
      if (hires_out) {
        // The even column of a hi-res dot is the sub screen's pixel, with
        // colour math taking the main screen as its second colour.
        uint32_t *even = render_thread().even_columns;
        std::swap_ranges(ppu->main_line, ppu->main_line + kPpuLineColumns, ppu->sub_line);
        PpuComposeLine(ppu, line, even);
        std::swap_ranges(ppu->main_line, ppu->main_line + kPpuLineColumns, ppu->sub_line);
        put_full_res_line(ppu, line, even + ppu->ws.ws_extra_space);
      } else if (full_res) {
        put_full_res_line(ppu, line, nullptr);
      }
    }
    if (blank && full_res) put_full_res_line(ppu, line, nullptr);
  } else {
    uint32_t *even = render_thread().even_columns;
    const bool got = ppu_draw_whole_line_legacy(ppu, line, hires_out ? even : nullptr);
    if (full_res) put_full_res_line(ppu, line, got ? even : nullptr);
  }
  if (ppu->m7hd_surface.pixels) ppu_mode7hd_line(ppu, line);
}
