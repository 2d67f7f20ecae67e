/*
 * Draws UTF-8 text with stb_truetype onto an RpCanvas, using two embedded faces that fonts() loads
 * once on first use. Each public call first loads the faces and checks the face index. It then
 * takes a glyph cache slot for the face and quarter-pixel size from cache_for, which refreshes the
 * slot's use stamp or evicts the least recently used slot. glyph() finds or rasterises one code
 * point in that slot's open-addressed table. run_width sums the advances, and draw_run blends each
 * glyph bitmap one row at a time through rp_blend_row. rp_text measures the text first; when it is
 * too wide, it cuts at a code point boundary and appends an ellipsis.
 */
#include "title/rp_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "title/kro_fonts.h"

// The rasteriser is compiled here with internal linkage so it cannot clash
// with any other copy in the program.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace {

// Entries in one slot's table. When every entry holds some other code point, glyph() returns
// nullptr and callers treat that character as zero-width.
constexpr int kGlyphs = 384;
// Number of face-and-size combinations kept rasterised at once. A thirteenth evicts one.
constexpr int kSlots = 12;

struct RpGlyph {
  int32_t code;  // -1 = empty entry
  uint8_t *bitmap;
  int32_t width, height;
  int32_t x_offset, y_offset;
  float advance;
};

struct RpGlyphCache {
  int32_t font;
  // Example: size 13.3 gives nearbyint(53.2) = 53, so sizes that round to the same quarter pixel
  // share a slot.
  int32_t key;    // size in pixels x 4
  // The tick value at the slot's last use. The lowest stamp is evicted first.
  uint32_t stamp; // 0 = never used
  RpGlyph glyphs[kGlyphs];
};

// A namespace-scope object, so it starts zeroed: font_tried is false, every stamp is 0 and tick is
// 0.
struct TextState {
  stbtt_fontinfo font[2];
  bool font_ok[2];
  float ascent[2], descent[2];
  bool font_tried;
  RpGlyphCache cache[kSlots];
  uint32_t tick;
};

TextState g_text;

// Its body runs once only. A face that fails stays marked not ok and is never retried.
void fonts() {
  if (g_text.font_tried) return;
  g_text.font_tried = true;
  const unsigned char *data[2] = {inter_regular_ttf, inter_bold_ttf};
  for (int f = 0; f < 2; f++) {
    int off = stbtt_GetFontOffsetForIndex(data[f], 0);
    g_text.font_ok[f] = off >= 0 && stbtt_InitFont(&g_text.font[f], data[f], off) != 0;
    if (g_text.font_ok[f]) {
      int asc = 0, desc = 0, gap = 0;
      stbtt_GetFontVMetrics(&g_text.font[f], &asc, &desc, &gap);
      g_text.ascent[f] = (float)asc;
      g_text.descent[f] = (float)desc;
      // A face without height would divide by zero in every scale.
      if (asc - desc <= 0) g_text.font_ok[f] = false;
    }
  }
}

bool usable(int font) { return font >= 0 && font < 2 && g_text.font_ok[font]; }

void empty_slot(RpGlyphCache *slot) {
  for (RpGlyph &g : slot->glyphs) {
    free(g.bitmap);
    g = RpGlyph{-1, nullptr, 0, 0, 0, 0, 0.0f};
  }
}

// Looks for a used slot with the same face and key; otherwise takes over another slot. Either way
// the chosen slot gets a fresh stamp, so repeated sizes stay cached.
RpGlyphCache *cache_for(int font, float size) {
  int key = (int)std::nearbyint(size * 4.0f);
  RpGlyphCache *pick = nullptr;
  for (RpGlyphCache &s : g_text.cache) {
    if (s.stamp != 0 && s.font == font && s.key == key) {
      pick = &s;
      break;
    }
  }
  if (!pick) {
    // The lowest stamp wins, so never-used slots (stamp 0) are taken before any used one. The
    // evicted slot's bitmaps are freed before it is reused.
    pick = &g_text.cache[0];
    for (RpGlyphCache &s : g_text.cache)
      if (s.stamp < pick->stamp) pick = &s;
    empty_slot(pick);
    pick->font = font;
    pick->key = key;
  }
  pick->stamp = ++g_text.tick;
  return pick;
}

const RpGlyph *glyph(RpGlyphCache *slot, int code) {
  // Multiplicative hash with linear probing over all kGlyphs entries, so a lookup visits each
  // entry at most once.
  uint32_t h = ((uint32_t)code * 0x9E3779B1u) % kGlyphs;
  for (int probe = 0; probe < kGlyphs; probe++) {
    RpGlyph &g = slot->glyphs[(h + probe) % kGlyphs];
    if (g.code == code) return &g;
    // Entries holding -1 or 0 count as free; the code point is rasterised into the first one
    // reached.
    if (g.code != -1 && g.code != 0) continue;
    const stbtt_fontinfo *info = &g_text.font[slot->font];
    // Because size is ascender-to-descender distance, the scale is size divided by (ascent -
    // descent). With an ascent of 1000 and a descent of -250 units, size 20 gives 0.016.
    float scale = ((float)slot->key / 4.0f) / (g_text.ascent[slot->font] - g_text.descent[slot->font]);
    int index = stbtt_FindGlyphIndex(info, code);
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(info, index, &adv, &lsb);
    // The advance is stored before any bitmap. Glyphs with an empty box, such as a space, or whose
    // malloc fails still advance the pen with a null bitmap.
    g = RpGlyph{code, nullptr, 0, 0, 0, 0, (float)adv * scale};
    if (scale > 0.0f) {
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetGlyphBitmapBox(info, index, scale, scale, &x0, &y0, &x1, &y1);
      int w = x1 - x0, hgt = y1 - y0;
      if (w > 0 && hgt > 0) {
        g.bitmap = (uint8_t *)malloc((size_t)w * (size_t)hgt);
        if (g.bitmap) {
          stbtt_MakeGlyphBitmap(info, g.bitmap, w, hgt, w, scale, scale, index);
          g.width = w;
          g.height = hgt;
          g.x_offset = x0;
          g.y_offset = y0;
        }
      }
    }
    return &g;
  }
  return nullptr;
}

// One code point from UTF-8; anything it cannot read is "?" for one byte.
int decode(const unsigned char *&p, const unsigned char *end) {
  unsigned b = p[0];
  // have(n) is true when more than n bytes remain from p, so a sequence cut off by end is never
  // read past it.
  auto have = [&](int n) { return end - p > n; };
  if (b < 0x80) {
    p += 1;
    return (int)b;
  }
  // Example: C3 A9 gives (0xC3*64 + 0x29) & 0x7FF = 0xE9.
  if (b >= 0xC0 && b <= 0xDF && have(1) && p[1] != 0) {
    int cp = (int)((b * 64 + (p[1] & 0x3F)) & 0x7FF);
    p += 2;
    return cp;
  }
  // Three-byte leads reach up to U+FFFF. Four-byte leads and stray continuation bytes become '?'
  // one byte at a time.
  if (b >= 0xE0 && b <= 0xEF && have(2) && p[1] != 0 && p[2] != 0) {
    int cp = (int)((b & 0x0F) * 4096 + (p[1] & 0x3F) * 64 + (p[2] & 0x3F));
    p += 3;
    return cp;
  }
  p += 1;
  return '?';
}

float run_width(RpGlyphCache *slot, const char *text) {
  const unsigned char *p = (const unsigned char *)text, *end = p + strlen(text);
  float w = 0.0f;
  while (p < end) {
    const RpGlyph *g = glyph(slot, decode(p, end));
    if (g) w += g->advance;
  }
  return w;
}

float draw_run(RpCanvas *c, RpGlyphCache *slot, float x, float y, const char *text, const char *stop,
               uint32_t color) {
  int f = slot->font;
  float asc = g_text.ascent[f], desc = g_text.descent[f];
  // The baseline lies below the line top by the ascender's share of the size. With the metrics
  // above and size 20, that is 20*1000/1250 = 16 pixels.
  int baseline = (int)std::lround(y + ((float)slot->key / 4.0f) * asc / (asc - desc));
  const unsigned char *p = (const unsigned char *)text;
  const unsigned char *end = stop ? (const unsigned char *)stop : p + strlen(text);
  float pen = x;
  float alphas[256];
  bool have_alphas = false;
  while (p < end) {
    const RpGlyph *g = glyph(slot, decode(p, end));
    if (!g) continue;
    if (g->bitmap) {
      // Alphas for the colour are computed only once a glyph with a bitmap appears, so runs of
      // spaces skip the work.
      if (!have_alphas) rp_coverage_alphas(color, alphas);
      have_alphas = true;
      // Each glyph's origin is rounded to whole pixels, but pen keeps the float sum, so rounding
      // does not accumulate along the run.
      int ox = (int)std::lround(pen) + g->x_offset, oy = baseline + g->y_offset;
      for (int row = 0; row < g->height; row++)
        rp_blend_row(c, ox, oy + row, g->bitmap + (size_t)row * (size_t)g->width, g->width, color, alphas);
    }
    pen += g->advance;
  }
  return pen - x;
}

}  // namespace

float rp_text_width(int font, float size, const char *text) {
  fonts();
  if (!text || !usable(font)) return 0.0f;
  return run_width(cache_for(font, size), text);
}

float rp_text(RpCanvas *c, int font, float size, float x, float y, const char *text, uint32_t color,
              float max_width) {
  fonts();
  if (!text || !usable(font)) return 0.0f;
  RpGlyphCache *slot = cache_for(font, size);
  float total = run_width(slot, text);
  // Written negated so that a NaN or non-positive max_width means no limit.
  if (!(max_width > 0.0f) || max_width >= total) return draw_run(c, slot, x, y, text, nullptr, color);
  const RpGlyph *dots = glyph(slot, 0x2026);
  float e = dots ? dots->advance : 0.0f;
  const unsigned char *p = (const unsigned char *)text, *end = p + strlen(text);
  float run = 0.0f;
  const unsigned char *cut = p;
  while (p < end) {
    const unsigned char *here = p;
    const RpGlyph *g = glyph(slot, decode(p, end));
    float adv = g ? g->advance : 0.0f;
    // A glyph is kept only while it and the ellipsis still fit. Example: with max 50, ellipsis 6
    // and glyphs of 10, four glyphs fit (30+10+6 = 46) and the fifth fails (40+10+6 = 56). If the
    // first glyph fails, only the ellipsis is drawn.
    if (run + adv + e > max_width) {
      cut = here;
      break;
    }
    run += adv;
    cut = p;
  }
  float drawn = draw_run(c, slot, x, y, text, (const char *)cut, color);
  // The ellipsis starts where the cut run ended, and both advances are returned together.
  drawn += draw_run(c, slot, x + drawn, y, "\xE2\x80\xA6", nullptr, color);
  return drawn;
}

void rp_text_center(RpCanvas *c, int font, float size, float x, float y, float box_w, float box_h,
                    const char *text, uint32_t color) {
  float w = rp_text_width(font, size, text);
  // Text wider than the box starts at the box's left edge and is shortened to box_w. Vertically
  // the line, which is size tall, is centred in box_h.
  rp_text(c, font, size, x + (box_w - std::min(box_w, w)) / 2, y + (box_h - size) / 2, text, color, box_w);
}

float rp_line_height(int font, float size) {
  fonts();
  // Line height equals size by definition of size here; fonts() is called only so that the faces
  // are loaded.
  return size;
}

int rp_text_cache_slot(int font, float size) {
  fonts();
  // The slot's index comes from its offset in the array, and the lookup refreshes the slot's stamp
  // like any use.
  return (int)(cache_for(font, size) - g_text.cache);
}

int rp_text_cached_bitmaps(void) {
  int n = 0;
  for (const RpGlyphCache &s : g_text.cache)
    for (const RpGlyph &g : s.glyphs) n += g.bitmap != nullptr;
  return n;
}

// With every stamp and the tick back at 0, all slots count as never used. The loaded faces are
// kept.
void rp_text_cache_reset(void) {
  for (RpGlyphCache &s : g_text.cache) {
    empty_slot(&s);
    s.stamp = 0;
  }
  g_text.tick = 0;
}
