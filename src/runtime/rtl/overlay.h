// Software drawing for the player features laid over the game's picture
// (save-state menu, rewind filmstrip, on-screen display, variant selector):
// rectangles, discs, 8 x 8 text, pad-button badges, an alpha-blended scaled
// panel blit and a nearest-neighbour frame upscale.
//
// Pixels are 0xAARRGGBB, row after row. A drawing surface is (pixels, row
// length in pixels, rows); every primitive clips each pixel to it. Drawing
// replaces pixels with the colour as given, alpha included: blending happens
// only in the panel blit.
//
// A feature hands a finished picture to the host as an overlay image: an
// operation (pixels out, width out, height out) -> bool. True: a buffer the
// feature owns, rows exactly width pixels long, valid until the feature's
// next call. False: null, 0, 0 (null out pointers are skipped).
#pragma once
#include <cstdint>

typedef bool (*OverlayImage)(const uint32_t **pixels_out, int *width_out, int *height_out);

// Upper-case font, space (0x20) to "Z" (0x5A); one byte per row from the top,
// bit 0 the leftmost pixel.
extern const uint8_t FONT8[59][8];
// Printable ASCII, space (0x20) to "~" (0x7E), same form.
extern const uint8_t FONT8X8[95][8];

// The glyph rows for a character: FONT8 folds a-z to upper case and draws
// anything else outside 0x20..0x5A as "?"; FONT8X8 draws anything outside
// 0x20..0x7E as "?".
const uint8_t *snes_ovl_font8_glyph(int ch);
const uint8_t *snes_ovl_font8x8_glyph(int ch);

void snes_ovl_fill_rect(uint32_t *pixels, int row_length, int height, int x, int y, int w, int h, uint32_t colour);
void snes_ovl_stroke_rect(uint32_t *pixels, int row_length, int height, int x, int y, int w, int h, uint32_t colour);
// Every pixel with dx*dx + dy*dy <= radius*radius; radius 0 is one pixel.
void snes_ovl_fill_disc(uint32_t *pixels, int row_length, int height, int cx, int cy, int radius, uint32_t colour);
// One FONT8 glyph, each set bit a scale x scale square; nothing below scale 1.
void snes_ovl_draw_char(uint32_t *pixels, int row_length, int height, int x, int y, int ch, uint32_t colour,
                        int scale);
// One line, 8 * scale pixels per character; null draws nothing.
void snes_ovl_draw_text(uint32_t *pixels, int row_length, int height, int x, int y, const char *text,
                        uint32_t colour, int scale);
// A 19-pixel round badge with a coloured rim and the letter inside.
void snes_ovl_draw_button(uint32_t *pixels, int row_length, int height, int x, int y, int letter, uint32_t colour);

// Scales the source (rows of exactly src_w pixels) to w x h by nearest
// neighbour and lays it at (x, y), blending by the source alpha. Nothing for
// a size or pitch of 0 or less or a null pointer.
void snes_ovl_blit_panel_rect(uint32_t *dst, int dst_pitch_bytes, int dst_w, int dst_h, const uint32_t *src,
                              int src_w, int src_h, int x, int y, int w, int h);
// The same at the largest size with the source's aspect ratio, centred.
void snes_ovl_blit_panel(uint32_t *dst, int dst_pitch_bytes, int dst_w, int dst_h, const uint32_t *src, int src_w,
                         int src_h);
// Nearest-neighbour copy of a whole frame, no blending.
void snes_ovl_upscale_frame(uint32_t *dst, int dst_pitch_bytes, int dst_w, int dst_h, const uint32_t *src,
                            int src_pitch_bytes, int src_w, int src_h);

// Shared helper of the features' overlay-image operations: writes the out
// values (null pointers skipped) and returns whether a picture was given.
bool snes_ovl_image_out(const uint32_t *pixels, int w, int h, const uint32_t **pixels_out, int *w_out,
                        int *h_out);
