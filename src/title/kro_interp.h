// Motion presentation between simulated frames: on displays of 100 Hz and
// more the title shows extra pictures in which sprites and background
// scrolls have moved part of the way along their motion, without running the
// game. While a frame is drawn the line observer keeps, line by line, the
// picture processor's register block and palette plus one copy of the whole
// record; the last two completed frames are re-rendered from those captures
// with shifted positions. Main thread only.
#pragma once
#include <cstdint>

struct Ppu;

enum { kKroInterpOff = 0, kKroInterpInterpolate = 1, kKroInterpLowLatency = 2 };

// 3 or more becomes off. Every change forgets both captures.
void KroInterp_SetMode(int mode);
int KroInterp_GetMode(void);

// The frame driver's line observer (lines 1..224) and the end of the frame's
// drawing; a frame with fewer than 224 captured lines is not completed.
void KroInterp_ObserveLine(Ppu *ppu, int line, void *user);
void KroInterp_EndFrame(void);

// Presentation rate for a display of `display_hz` (0: the last reported
// one), 0 when motion is off, widescreen is on or the display is below
// 100 Hz. "KRO_INTERP_HZ" of 100 or more wins over the display.
double KroInterp_PresentationHz(double display_hz);
// Pictures per simulated frame at the rate in use (0 when under 100 Hz).
int KroInterp_PicturesPerFrame(void);

// Draws the in-between picture for `phase` (0..1 within the simulated frame)
// into `dst` (pitch in bytes), `width` x `height`. `picture` is the host
// picture the newer frame was drawn into. False: present the frame as is.
int32_t KroInterp_DrawFrame(uint32_t *dst, int dst_pitch, const uint32_t *picture, int width, int height,
                            double phase);

struct KroInterpSprite {
  uint16_t x;     // 9 bits, with the high-table bit
  uint8_t y;
  uint16_t attr;  // tile number and attribute byte
  uint8_t large;  // the size bit
};
// The 128 sprites of a record's object memory.
void KroInterp_DecodeOam(const Ppu *ppu, KroInterpSprite out[128]);

// Tests: forget the remembered display rate and read "KRO_INTERP_HZ" again
// on next use.
void KroInterp_ResetRatesForTests(void);
