// [SECTION] Frame width
// [SECTION] HUD, sprites and BG3
// [SECTION] Layer rules and bands
// [SECTION] Raster, captures and surfaces
#include "runtime/ppu/ppu_widescreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"

namespace {
// The valid layer indices, 0..3 (BG1..BG4); each per-layer setter below uses this test and does
// nothing for any other index.
inline bool layer_ok(int layer) { return layer >= 0 && layer <= 3; }

// What PpuSetExtraSpace forgets: the title layer's policy sets these anew
// for every frame.
void clear_frame_rules(PpuWidescreenSettings &ws) {
  // Clears the whole-line clamp, mirror and repeat bits, every row band, margin gap and viewport
  // inset, and the window expansion. The layer mask, HUD, BG3 widening, side margin and OAM hints
  // survive. Both width setters call this, so a caller that changes the width must set its frame
  // rules again afterwards.
  ws.ws_layer_clamp = ws.ws_layer_mirror = ws.ws_layer_repeat = 0;
  ws.ws_clamp_band = PpuRowBand{};
  ws.ws_repeat_band = PpuRowBand{};
  ws.ws_stretch_band = PpuRowBand{};
  memset(&ws.ws_anchor_band, 0, sizeof(ws.ws_anchor_band));
  memset(&ws.ws_world_mirror_band, 0, sizeof(ws.ws_world_mirror_band));
  memset(&ws.ws_elastic_band, 0, sizeof(ws.ws_elastic_band));
  memset(&ws.ws_margin_gap, 0, sizeof(ws.ws_margin_gap));
  memset(&ws.ws_viewport_inset, 0, sizeof(ws.ws_viewport_inset));
  ws.ws_window_expand_layers = ws.ws_window_expand_windows = 0;
}

// The module's only state outside the Ppu record: a switch read once.
struct WidescreenSwitches {
  // -2 is kept apart from the -1 that PpuWsExtraParse returns for an unset switch, so the value is
  // looked up on the first call and cached.
  int32_t extra_override = -2;  // -2: not read yet
};
// Zero-initialised at compile time, so PpuWsExtraOverride can run during static initialisation of
// other files without an ordering problem.
constinit WidescreenSwitches s_ws_switches;
}  // namespace

// [SECTION] Frame width
void PpuSetExtraSpace(Ppu *ppu, uint16_t n) {
  PpuWidescreenSettings &ws = ppu->ws;
  // Clamped to kPpuMaxExtra: a request of 300 stores 272, which gives a frame 256 + 544 columns
  // wide.
  const uint16_t e = std::min<uint16_t>(n, kPpuMaxExtra);
  ws.ws_extra_space = e;
  // Both sides draw their full width; PpuSetExtraSideSpace can narrow them later.
  ws.ws_extra_left = ws.ws_extra_right = static_cast<int16_t>(e);
  clear_frame_rules(ws);
}

// Unlike PpuSetExtraSpace, the drawn side widths are 0. ppu_layer_extra_columns and the window
// spans then stay inside console columns 0..255 even though the frame is wider.
void PpuSetExtraSpaceCentered(Ppu *ppu, uint16_t n) {
  PpuWidescreenSettings &ws = ppu->ws;
  ws.ws_extra_space = std::min<uint16_t>(n, kPpuMaxExtra);
  ws.ws_extra_left = ws.ws_extra_right = 0;
  clear_frame_rules(ws);
}

// Clamped against the width stored now, so call this after a width setter. With ws_extra_space 64,
// left 100 becomes 64 and left -5 becomes 0.
void PpuSetExtraSideSpace(Ppu *ppu, int left, int right, int margin) {
  PpuWidescreenSettings &ws = ppu->ws;
  const int e = ws.ws_extra_space;
  ws.ws_extra_left = static_cast<int16_t>(std::clamp(left, 0, e));
  ws.ws_extra_right = static_cast<int16_t>(std::clamp(right, 0, e));
  ws.ws_side_margin = static_cast<uint8_t>(std::clamp(margin, 0, 16));
}

// Null or empty gives -1. Otherwise atoi's result is capped at kPpuMaxExtra, so non-numeric text
// reads as 0.
int32_t PpuWsExtraParse(const char *value) {
  if (!value || !*value) return -1;
  return std::min(atoi(value), static_cast<int>(kPpuMaxExtra));
}

// Reads the CORVANE_WS_EXTRA switch on the first call and returns the cached result after that.
int32_t PpuWsExtraOverride() {
  int32_t &extra = s_ws_switches.extra_override;
  if (extra == -2) extra = PpuWsExtraParse(switch_get(Switch::CORVANE_WS_EXTRA));
  return extra;
}

// [SECTION] HUD, sprites and BG3
void PpuSetWidescreenHudSplit(Ppu *ppu, uint8_t rows, uint8_t x0, uint8_t x1) {
  PpuWidescreenSettings &ws = ppu->ws;
  // The row count is kept (low 7 bits) only for a non-empty column range starting after column 0;
  // otherwise it is 0. Bit 7 of ws_hud is the always-visible flag and is preserved. Example: rows
  // 0xA0, x0 8, x1 200 gives v 0x20.
  const uint8_t v = (x0 != 0 && x0 < x1) ? static_cast<uint8_t>(rows & 0x7F) : 0;
  ws.ws_hud = static_cast<uint8_t>((ws.ws_hud & 0x80) | v);
  // The OAM band row count mirrors the split, so the sprite band follows the HUD band.
  ws.ws_hud_oam_rows = v;
  ws.ws_hud_x0 = x0;
  ws.ws_hud_x1 = x1;
}

void PpuSetWidescreenHudAlwaysVisible(Ppu *ppu, int on) {
  // Only bit 7 changes, so the row count set by PpuSetWidescreenHudSplit stays.
  ppu->ws.ws_hud = static_cast<uint8_t>((ppu->ws.ws_hud & 0x7F) | ((on & 1) << 7));
}

void PpuSetWsHudOamBand(Ppu *ppu, uint8_t rows, uint8_t x0, uint8_t x1) {
  PpuWidescreenSettings &ws = ppu->ws;
  // Same validity test as the HUD split, but rows are stored unmasked and ws_hud is left alone.
  ws.ws_hud_oam_rows = (x0 != 0 && x0 < x1) ? rows : 0;
  ws.ws_hud_x0 = x0;
  ws.ws_hud_x1 = x1;
}

void PpuSetWsHudOamShift(Ppu *ppu, int count) {
  // The first range is reset to start at entry 0, and its count is held to 0..128.
  ppu->ws.ws_hud_oam_first = 0;
  ppu->ws.ws_hud_oam_count = static_cast<uint8_t>(std::clamp(count, 0, 128));
}

// An out-of-range start or a non-positive count gives the empty range (0, 0). Otherwise the count
// is trimmed to end at entry 128: first 120 with count 20 stores count 8.
static void oam_range(int first, int count, uint8_t *out_first, uint8_t *out_count) {
  if (first < 0 || first >= 128 || count <= 0) {
    *out_first = *out_count = 0;
    return;
  }
  *out_first = static_cast<uint8_t>(first);
  *out_count = static_cast<uint8_t>(std::min(count, 128 - first));
}

void PpuSetWsHudOamShiftRange(Ppu *ppu, int first, int count) {
  oam_range(first, count, &ppu->ws.ws_hud_oam_first, &ppu->ws.ws_hud_oam_count);
}

void PpuSetWsHudOamShiftRange2(Ppu *ppu, int first, int count) {
  oam_range(first, count, &ppu->ws.ws_hud_oam_first2, &ppu->ws.ws_hud_oam_count2);
}

// A non-null source is copied (sizeof bits bytes) and marked valid. Null resets the whole record
// to its defaults, which leaves valid at 0.
static void set_hints(PpuOamHints *h, const uint8_t *bits16) {
  if (bits16) {
    h->valid = 1;
    memcpy(h->bits, bits16, sizeof(h->bits));
  } else {
    *h = PpuOamHints{};
  }
}

void PpuWsSetOamLeftHints(Ppu *ppu, const uint8_t *bits16) { set_hints(&ppu->ws.ws_oam_left_hints, bits16); }
void PpuWsSetOamRightHints(Ppu *ppu, const uint8_t *bits16) { set_hints(&ppu->ws.ws_oam_right_hints, bits16); }

// A row1 of 0 leaves the band open to the end of the frame. A row0 of 0 turns BG3 widening off
// (see ppu_layer_extra_columns).
void PpuSetWidescreenBg3Widen(Ppu *ppu, uint8_t row) {
  ppu->ws.ws_bg3_widen_row0 = row;
  ppu->ws.ws_bg3_widen_row1 = 0;
}

// An end row not above the start is dropped to 0, so (40, 30) widens BG3 from row 40 to the
// bottom.
void PpuSetWidescreenBg3WidenRange(Ppu *ppu, uint8_t row0, uint8_t row1) {
  ppu->ws.ws_bg3_widen_row0 = row0;
  ppu->ws.ws_bg3_widen_row1 = row0 < row1 ? row1 : 0;
}

// [SECTION] Layer rules and bands
void PpuSetWidescreenLayerMask(Ppu *ppu, int mask) { ppu->ws.ws_layer_mask = static_cast<uint8_t>(mask & 15); }
// Stored as given; ppu_layer_extra_columns reads only the bit of the layer it is asked about
// (0..3).
void PpuSetWidescreenLayerClamp(Ppu *ppu, int bits) { ppu->ws.ws_layer_clamp = static_cast<uint8_t>(bits); }
void PpuSetWidescreenLayerMirror(Ppu *ppu, int bits) { ppu->ws.ws_layer_mirror = static_cast<uint8_t>(bits); }
void PpuSetWidescreenLayerRepeat(Ppu *ppu, int bits) { ppu->ws.ws_layer_repeat = static_cast<uint8_t>(bits); }

// Rows are stored unchecked; band_holds treats row0 >= row1 as an empty band, which makes (0, 0)
// the way to switch a band off.
static void set_row_band(PpuRowBand *b, int layer, uint8_t row0, uint8_t row1) {
  if (!layer_ok(layer)) return;
  b->row0[layer] = row0;
  b->row1[layer] = row1;
}

void PpuSetWidescreenLayerClampBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1) {
  set_row_band(&ppu->ws.ws_clamp_band, layer, row0, row1);
}
void PpuSetWidescreenLayerRepeatBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1) {
  set_row_band(&ppu->ws.ws_repeat_band, layer, row0, row1);
}
void PpuSetWidescreenLayerStretchBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1) {
  set_row_band(&ppu->ws.ws_stretch_band, layer, row0, row1);
}

// Two slots. An invalid band (x0 of 0, or empty rows or columns) is written as all zeros, so the
// call also serves to clear the slot.
void PpuSetWidescreenLayerAnchorBandSlot(Ppu *ppu, int slot, int layer, uint8_t row0, uint8_t row1, uint8_t x0,
                                         uint8_t x1) {
  if (slot < 0 || slot > 1 || !layer_ok(layer)) return;
  const bool ok = x0 != 0 && row0 < row1 && x0 < x1;
  auto &a = ppu->ws.ws_anchor_band;
  a.row0[slot][layer] = ok ? row0 : 0;
  a.row1[slot][layer] = ok ? row1 : 0;
  a.x0[slot][layer] = ok ? x0 : 0;
  a.x1[slot][layer] = ok ? x1 : 0;
}

void PpuSetWidescreenLayerAnchorBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1, uint8_t x0, uint8_t x1) {
  PpuSetWidescreenLayerAnchorBandSlot(ppu, 0, layer, row0, row1, x0, x1);
}

void PpuSetWidescreenLayerMarginGap(Ppu *ppu, int layer, uint8_t left, uint8_t right) {
  if (!layer_ok(layer)) return;
  ppu->ws.ws_margin_gap.left[layer] = left;
  ppu->ws.ws_margin_gap.right[layer] = right;
}

void PpuSetWidescreenLayerViewportInset(Ppu *ppu, int layer, uint8_t left, uint8_t right) {
  if (!layer_ok(layer)) return;
  ppu->ws.ws_viewport_inset.left[layer] = left;
  ppu->ws.ws_viewport_inset.right[layer] = right;
}

// Unlike the anchor band, world column 0 is a valid start; only the ranges must be non-empty.
void PpuSetWidescreenLayerWorldMirrorBandSlot(Ppu *ppu, int slot, int layer, uint8_t row0, uint8_t row1,
                                              uint16_t world_x0, uint16_t world_x1) {
  if (slot < 0 || slot > 1 || !layer_ok(layer)) return;
  const bool ok = row0 < row1 && world_x0 < world_x1;
  auto &b = ppu->ws.ws_world_mirror_band;
  b.row0[slot][layer] = ok ? row0 : 0;
  b.row1[slot][layer] = ok ? row1 : 0;
  b.world_x0[slot][layer] = ok ? world_x0 : 0;
  b.world_x1[slot][layer] = ok ? world_x1 : 0;
}

void PpuSetWidescreenLayerWorldMirrorBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1, uint16_t world_x0,
                                          uint16_t world_x1) {
  PpuSetWidescreenLayerWorldMirrorBandSlot(ppu, 0, layer, row0, row1, world_x0, world_x1);
}

// Each source must be a non-empty part of 0..256 and each destination non-empty. Destinations must
// run left to right, touching but not overlapping. They may be negative or past 256, since those
// are the extra columns.
static bool segments_valid(const PpuElasticSegment *s, int count) {
  for (int i = 0; i < count; i++) {
    if (!(0 <= s[i].src_x0 && s[i].src_x0 < s[i].src_x1 && s[i].src_x1 <= 256)) return false;
    if (!(s[i].dst_x0 < s[i].dst_x1)) return false;
    if (i > 0 && s[i].dst_x0 < s[i - 1].dst_x1) return false;
  }
  return true;
}

static void clear_elastic(Ppu *ppu, int slot, int layer) {
  auto &b = ppu->ws.ws_elastic_band;
  b.row0[slot][layer] = b.row1[slot][layer] = b.count[slot][layer] = 0;
  memset(b.segments[slot][layer], 0, sizeof(b.segments[slot][layer]));
}

// Six slots. The slot is cleared before the checks, so a rejected call leaves it empty rather than
// keeping the old band.
void PpuSetWidescreenLayerElasticBandSlot(Ppu *ppu, int slot, int layer, uint8_t row0, uint8_t row1,
                                          const PpuElasticSegment *segments, int count) {
  if (slot < 0 || slot > 5 || !layer_ok(layer)) return;
  clear_elastic(ppu, slot, layer);
  if (!(row0 < row1) || !segments || count < 1 || count > 8 || !segments_valid(segments, count)) return;
  auto &b = ppu->ws.ws_elastic_band;
  b.row0[slot][layer] = row0;
  b.row1[slot][layer] = row1;
  b.count[slot][layer] = static_cast<uint8_t>(count);
  memcpy(b.segments[slot][layer], segments, sizeof(PpuElasticSegment) * static_cast<size_t>(count));
}

void PpuSetWidescreenLayerElasticBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1,
                                      const PpuElasticSegment *segments, int count) {
  PpuSetWidescreenLayerElasticBandSlot(ppu, 0, layer, row0, row1, segments, count);
}

bool PpuSetWidescreenLayerElasticSplitBandSlot(Ppu *ppu, int slot, int layer, uint8_t row0, uint8_t row1,
                                               uint16_t l0, uint16_t l1, uint16_t r0, uint16_t r1) {
  if (slot < 0 || slot > 5 || !layer_ok(layer)) return false;
  // The current extra columns are built into the segments, so a later width change does not update
  // a band stored now.
  const int El = ppu->ws.ws_extra_left, Er = ppu->ws.ws_extra_right;
  PpuElasticSegment seg[8];
  int n = 0;
  auto add = [&](int sx0, int sx1, int dx0, int dx1) {
    seg[n++] = PpuElasticSegment{static_cast<int16_t>(sx0), static_cast<int16_t>(sx1), static_cast<int16_t>(dx0),
                                 static_cast<int16_t>(dx1)};
  };
  // Either range set means both must be non-empty, ordered (l1 <= r0) and inside 256; both empty
  // gives the identity segment 0..256.
  if (l0 < l1 || r0 < r1) {
    if (!(l0 < l1 && r0 < r1 && l1 <= r0 && r1 <= 256)) {
      clear_elastic(ppu, slot, layer);
      return false;
    }
    // Example with 64 extra columns per side, l0 0, l1 32, r0 224, r1 256: this step is skipped,
    // [0,32) stretches over -64..32, [32,224) stays put, and [224,256) stretches over 224..320.
    // With l0 16, [0,16) moves to -64..-48 and [16,32) stretches over -48..32.
    if (l0 != 0) add(0, l0, -El, -El + l0);
    add(l0, l1, l0 != 0 ? -El + l0 : -El, l1);
    if (l1 < r0) add(l1, r0, l1, r0);
    add(r0, r1, r0, r1 + Er);
    if (r1 < 256) add(r1, 256, r1 + Er, 256 + Er);
  } else {
    add(0, 256, 0, 256);
  }
  // Checked after building so that a bad row range or an odd result also clears the slot; at most
  // five segments are added, within seg's eight.
  if (!(row0 < row1) || !segments_valid(seg, n)) {
    clear_elastic(ppu, slot, layer);
    return false;
  }
  // Stores through the general setter, which clears and validates once more.
  PpuSetWidescreenLayerElasticBandSlot(ppu, slot, layer, row0, row1, seg, n);
  return true;
}

// Six layer bits (BG1-BG4, sprites and the colour window in ppu_windows.h numbering) and two
// window bits, window 1 and window 2.
void PpuSetWidescreenWindowExpansion(Ppu *ppu, int layers, int windows) {
  ppu->ws.ws_window_expand_layers = static_cast<uint8_t>(layers & 0x3F);
  ppu->ws.ws_window_expand_windows = static_cast<uint8_t>(windows & 3);
}

// [SECTION] Raster, captures and surfaces
void PpuSetIgnoreForcedBlank(Ppu *ppu, int flag) {
  // The only setter here that tolerates a null record.
  if (ppu) ppu->ws.ignore_forced_blank = static_cast<uint8_t>(flag);
}

int PpuSetMode2LayerCapture(Ppu *ppu, int layer) {
  // BG1 or BG2 is stored as 1 or 2, and any other value turns the capture off. The stored value is
  // returned so the caller can see whether the layer was accepted.
  ppu->ws.mode2_layer_capture = static_cast<uint8_t>(layer == 0 || layer == 1 ? layer + 1 : 0);
  return ppu->ws.mode2_layer_capture;
}

const uint8_t *PpuGetMode2LayerCapture(const Ppu *ppu) {
  return ppu->ws.mode2_layer_capture ? ppu->ws.mode2_capture[0] : nullptr;
}

const uint8_t *PpuGetMode2Bg1Palette(const Ppu *ppu) { return ppu->ws.mode2_bg1_palette[0]; }

bool PpuBindMode7HdSurface(Ppu *ppu, uint32_t *pixels, uint64_t size, uint64_t pitch, uint32_t width,
                           uint32_t height, uint32_t scale) {
  if (!ppu) return false;
  if (!pixels) {
    ppu->m7hd_surface = PpuMode7HdSurface{};
    return true;
  }
  // A null pixels pointer was handled above, so these checks apply only to a real surface; any
  // failure returns before the old binding is touched.
  if (width < 256 || width > 800 || (width & 1) || (reinterpret_cast<uintptr_t>(pixels) & 3) || (pitch & 3) ||
      scale < 1 || scale > 4 || height < 1 || height > 240)
    return false;
  // Each row must hold width x scale pixels of 4 bytes: width 512 at scale 2 needs a pitch of at
  // least 4096.
  if (pitch < static_cast<uint64_t>(width) * scale * 4) return false;
  // pitch x scale x height without overflow: scale x height is at most 960.
  const uint64_t rows = static_cast<uint64_t>(scale) * height;
  // Division guards pitch x rows. Example: pitch 4096, scale 2, height 224 gives 448 rows and
  // needs size of at least 1835008 bytes.
  if (pitch > UINT64_MAX / rows || size < pitch * rows) return false;
  ppu->m7hd_surface = PpuMode7HdSurface{pixels, pitch, width, height, scale, 0};
  return true;
}

void PpuSetWidescreenLineEnhancer(Ppu *ppu, PpuLineEnhancer callback, void *context) {
  ppu->line_enhancer = callback;
  // A null callback also drops the context, so no stale pointer stays paired with a later
  // callback.
  ppu->line_enhancer_context = callback ? context : nullptr;
}
