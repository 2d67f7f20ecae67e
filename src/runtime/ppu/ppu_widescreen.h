// The widescreen programming interface of the picture processor: the setters
// the desktop host and the title layer's per-frame policy call to say how
// many extra columns a frame has and how each background layer fills them.
// Every setter is a plain store with range checks, for the main thread
// between frames or lines. Layer arguments are 0..3 (BG1..BG4); a layer,
// slot or index out of range changes nothing.
#pragma once
#include <cstdint>

#include "runtime/ppu/ppu.h"

// [SECTION] Frame width
// Extra columns per side (at most 272), and clears every per-frame band and
// layer rule (see ppu_widescreen.cpp for the list).
void PpuSetExtraSpace(Ppu *ppu, uint16_t n);
// The frame is 256 + 2n wide but no layer draws into the extra columns yet.
void PpuSetExtraSpaceCentered(Ppu *ppu, uint16_t n);
// Columns actually drawn on each side (0..ws_extra_space) and the side margin (0..16).
void PpuSetExtraSideSpace(Ppu *ppu, int left, int right, int margin);
// "CORVANE_WS_EXTRA" read once: -1 when unset or empty, else atoi of it with
// 272 as the upper bound (a negative number is returned as it is).
int32_t PpuWsExtraOverride();
// The parse behind PpuWsExtraOverride, for one value.
int32_t PpuWsExtraParse(const char *value);

// [SECTION] HUD, sprites and BG3
void PpuSetWidescreenHudSplit(Ppu *ppu, uint8_t rows, uint8_t x0, uint8_t x1);
void PpuSetWidescreenHudAlwaysVisible(Ppu *ppu, int on);
void PpuSetWsHudOamBand(Ppu *ppu, uint8_t rows, uint8_t x0, uint8_t x1);
void PpuSetWsHudOamShift(Ppu *ppu, int count);
void PpuSetWsHudOamShiftRange(Ppu *ppu, int first, int count);
void PpuSetWsHudOamShiftRange2(Ppu *ppu, int first, int count);
void PpuWsSetOamLeftHints(Ppu *ppu, const uint8_t *bits16);
void PpuWsSetOamRightHints(Ppu *ppu, const uint8_t *bits16);
void PpuSetWidescreenBg3Widen(Ppu *ppu, uint8_t row);
void PpuSetWidescreenBg3WidenRange(Ppu *ppu, uint8_t row0, uint8_t row1);

// [SECTION] Layer rules and bands
void PpuSetWidescreenLayerMask(Ppu *ppu, int mask);
void PpuSetWidescreenLayerClamp(Ppu *ppu, int bits);
void PpuSetWidescreenLayerMirror(Ppu *ppu, int bits);
void PpuSetWidescreenLayerRepeat(Ppu *ppu, int bits);
void PpuSetWidescreenLayerClampBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1);
void PpuSetWidescreenLayerRepeatBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1);
void PpuSetWidescreenLayerStretchBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1);
void PpuSetWidescreenLayerAnchorBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1, uint8_t x0, uint8_t x1);
void PpuSetWidescreenLayerAnchorBandSlot(Ppu *ppu, int slot, int layer, uint8_t row0, uint8_t row1, uint8_t x0,
                                         uint8_t x1);
void PpuSetWidescreenLayerMarginGap(Ppu *ppu, int layer, uint8_t left, uint8_t right);
void PpuSetWidescreenLayerViewportInset(Ppu *ppu, int layer, uint8_t left, uint8_t right);
void PpuSetWidescreenLayerWorldMirrorBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1, uint16_t world_x0,
                                          uint16_t world_x1);
void PpuSetWidescreenLayerWorldMirrorBandSlot(Ppu *ppu, int slot, int layer, uint8_t row0, uint8_t row1,
                                              uint16_t world_x0, uint16_t world_x1);
// Stores 1..8 valid segments (each source within 0..256, destinations in
// order and not overlapping); anything else clears the slot's band.
void PpuSetWidescreenLayerElasticBand(Ppu *ppu, int layer, uint8_t row0, uint8_t row1,
                                      const PpuElasticSegment *segments, int count);
void PpuSetWidescreenLayerElasticBandSlot(Ppu *ppu, int slot, int layer, uint8_t row0, uint8_t row1,
                                          const PpuElasticSegment *segments, int count);
// An elastic band that stretches console columns [l0, l1) over the left extra
// columns and [r0, r1) over the right ones, moving what lies outside them to
// the edges unchanged. Reads the extra columns set now. True when stored.
bool PpuSetWidescreenLayerElasticSplitBandSlot(Ppu *ppu, int slot, int layer, uint8_t row0, uint8_t row1,
                                               uint16_t l0, uint16_t l1, uint16_t r0, uint16_t r1);
void PpuSetWidescreenWindowExpansion(Ppu *ppu, int layers, int windows);

// [SECTION] Raster, captures and surfaces
void PpuSetIgnoreForcedBlank(Ppu *ppu, int flag);
int PpuSetMode2LayerCapture(Ppu *ppu, int layer);
// Row 0 of the 224 x 256 capture, or null while the capture is off.
const uint8_t *PpuGetMode2LayerCapture(const Ppu *ppu);
const uint8_t *PpuGetMode2Bg1Palette(const Ppu *ppu);
// Binds the Mode 7 HD surface (see ppu_mode7hd.h): width 256..800 and even,
// height 1..240, scale 1..4, pixels and pitch multiples of 4, pitch at least
// width x scale x 4 and size at least pitch x scale x height. Null pixels
// unbind. False (old binding kept) for a null record or a surface that fails.
bool PpuBindMode7HdSurface(Ppu *ppu, uint32_t *pixels, uint64_t size, uint64_t pitch, uint32_t width,
                           uint32_t height, uint32_t scale);
void PpuSetWidescreenLineEnhancer(Ppu *ppu, PpuLineEnhancer callback, void *context);
