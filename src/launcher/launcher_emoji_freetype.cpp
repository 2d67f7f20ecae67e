// The colour emoji back end on systems with FreeType: the glyph of a
// sequence's first emoji code point from a colour bitmap font (CBDT, as the
// system's emoji font ships), scaled to the asked height. FreeType alone
// does no shaping, so joined sequences and skin tones show their base emoji,
// and flags and keycaps, which are nothing but shaping, are not drawn.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_emoji.h"

namespace {

const char kSystemEmojiFont[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

struct {
  std::string path = kSystemEmojiFont;
  bool tried = false;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
} s_ft;

void Close() {
  if (s_ft.face)
    FT_Done_Face(s_ft.face);
  if (s_ft.library)
    FT_Done_FreeType(s_ft.library);
  s_ft.face = nullptr;
  s_ft.library = nullptr;
}

// The font opens once; a font without colour glyphs counts as missing.
FT_Face Face() {
  if (s_ft.tried)
    return s_ft.face;
  s_ft.tried = true;
  if (FT_Init_FreeType(&s_ft.library) != 0) {
    s_ft.library = nullptr;
    return nullptr;
  }
  if (FT_New_Face(s_ft.library, s_ft.path.c_str(), 0, &s_ft.face) != 0 || !FT_HAS_COLOR(s_ft.face)) {
    if (s_ft.face)
      FT_Done_Face(s_ft.face);
    s_ft.face = nullptr;
    return nullptr;
  }
  // A bitmap font is drawn at one of its strikes; the largest scales best.
  if (s_ft.face->num_fixed_sizes > 0) {
    int best = 0;
    for (int i = 1; i < s_ft.face->num_fixed_sizes; i++)
      if (s_ft.face->available_sizes[i].height > s_ft.face->available_sizes[best].height)
        best = i;
    FT_Select_Size(s_ft.face, best);
  } else {
    FT_Set_Pixel_Sizes(s_ft.face, 0, 128);
  }
  return s_ft.face;
}

uint32_t FirstCodePoint(const unsigned char *s, int n) {
  if (n >= 4 && (s[0] & 0xF8) == 0xF0)
    return (uint32_t)(s[0] & 0x07) << 18 | (uint32_t)(s[1] & 0x3F) << 12 | (uint32_t)(s[2] & 0x3F) << 6 | (s[3] & 0x3F);
  if (n >= 3 && (s[0] & 0xF0) == 0xE0)
    return (uint32_t)(s[0] & 0x0F) << 12 | (uint32_t)(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
  if (n >= 2 && (s[0] & 0xE0) == 0xC0)
    return (uint32_t)(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
  return s[0];
}

}  // namespace

void recomp_emoji_freetype_set_font_for_tests(const char *path) {
  Close();
  s_ft.path = path ? path : kSystemEmojiFont;
  s_ft.tried = false;
}

extern "C" const char *recomp_emoji_freetype_name(void) { return Face() ? "freetype" : "none"; }

extern "C" int recomp_emoji_render_freetype(const char *utf8, int length, int pixel_size, RecompEmojiBitmap *out) {
  if (!out || !utf8 || length <= 0 || pixel_size < 1)
    return 0;
  FT_Face face = Face();
  if (!face)
    return 0;
  const uint32_t first = FirstCodePoint((const unsigned char *)utf8, length);
  // A flag is a pair of letters joined by shaping; its first letter alone
  // would name another thing.
  if (first >= 0x1F1E6 && first <= 0x1F1FF && length > 4)
    return 0;
  // So is a keycap: the font's digits are only parts of that ligature.
  if (first < 0x80)
    return 0;
  const FT_UInt glyph = FT_Get_Char_Index(face, first);
  if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return 0;
  const FT_Bitmap &src = face->glyph->bitmap;
  if (src.pixel_mode != FT_PIXEL_MODE_BGRA || src.width == 0 || src.rows == 0)
    return 0;
  // Scaled so the glyph is as tall as the asked size; each target pixel
  // averages the premultiplied source pixels it covers.
  const int h = pixel_size;
  const int w = std::max(1, (int)std::lround((double)src.width * h / src.rows));
  if (w > 1024 || h > 1024)
    return 0;
  unsigned char *px = (unsigned char *)malloc((size_t)w * (size_t)h * 4);
  if (!px)
    return 0;
  const double sx = (double)src.width / w, sy = (double)src.rows / h;
  for (int y = 0; y < h; y++) {
    const int y0 = (int)(y * sy), y1 = std::max(y0 + 1, std::min((int)src.rows, (int)std::ceil((y + 1) * sy)));
    for (int x = 0; x < w; x++) {
      const int x0 = (int)(x * sx), x1 = std::max(x0 + 1, std::min((int)src.width, (int)std::ceil((x + 1) * sx)));
      unsigned sum[4] = {0, 0, 0, 0}, n = 0;
      for (int yy = y0; yy < y1; yy++) {
        const unsigned char *row = src.buffer + (ptrdiff_t)yy * src.pitch;
        for (int xx = x0; xx < x1; xx++, n++)
          for (int k = 0; k < 4; k++) sum[k] += row[xx * 4 + k];
      }
      unsigned char *d = px + ((size_t)y * w + x) * 4;
      const unsigned a = (sum[3] + n / 2) / n;
      // B, G, R premultiplied in; R, G, B straight out.
      for (int k = 0; k < 3; k++) {
        const unsigned c = (sum[2 - k] + n / 2) / n;
        d[k] = (unsigned char)(a == 0 ? 0 : std::min(255u, c * 255 / a));
      }
      d[3] = (unsigned char)a;
    }
  }
  out->width = w;
  out->height = h;
  out->pixels = px;
  return 1;
}
