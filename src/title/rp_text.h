// Text on the software canvas: two built-in Inter faces (0 regular, 1 bold),
// UTF-8 up to U+FFFF, measuring, drawing, centring and shortening with "…",
// over a cache of rasterised glyphs per face and quarter-pixel size.
// A text's size is the pixel distance from the face's ascender to its
// descender. Main thread only.
#pragma once
#include <cstdint>

#include "title/rp_canvas.h"

float rp_text_width(int font, float size, const char *text);
// Draws with the top of the line at y; a max_width above 0 shortens the text
// with "…" so that it never draws past it. Returns the advance drawn.
float rp_text(RpCanvas *c, int font, float size, float x, float y, const char *text, uint32_t color,
              float max_width);
void rp_text_center(RpCanvas *c, int font, float size, float x, float y, float box_w, float box_h,
                    const char *text, uint32_t color);
float rp_line_height(int font, float size);

// Inspection for tests and benchmarks: the cache slot a face and size use
// (taking it as a use would), and how many glyph bitmaps the cache holds.
int rp_text_cache_slot(int font, float size);
int rp_text_cached_bitmaps(void);
// Empties the whole cache, freeing every bitmap.
void rp_text_cache_reset(void);
