// The colour emoji back end on systems with FreeType: the system's colour
// emoji font, found through fontconfig, shapes a whole sequence with
// HarfBuzz, and FreeType draws the glyphs that gives. Joined people, skin
// tones, flags and keycaps are ligatures of the font, so only shaping turns
// them into their own picture; a sequence the font does not join draws as
// its parts side by side.
//
// [SECTION] Finding the font
// [SECTION] Opening it
// [SECTION] Drawing a sequence
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_emoji.h"
#include "platform/platform_file.h"

namespace {

// [SECTION] Finding the font

// A font counts as the colour emoji font when fontconfig says it has colour
// glyphs and it covers the grinning face; a monochrome emoji font (which the
// "emoji" family may fall back to) does not.
constexpr FcChar32 kProbeEmoji = 0x1F600;

bool ColourEmojiFont(FcPattern *p) {
  FcBool colour = FcFalse;
  FcCharSet *chars = nullptr;
  return FcPatternGetBool(p, FC_COLOR, 0, &colour) == FcResultMatch && colour &&
         FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, kProbeEmoji);
}

bool TakeFile(FcPattern *p, std::string *path, int *index) {
  FcChar8 *file = nullptr;
  if (!ColourEmojiFont(p) || FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file)
    return false;
  int i = 0;
  if (FcPatternGetInteger(p, FC_INDEX, 0, &i) != FcResultMatch)
    i = 0;
  *path = (const char *)file;
  *index = i;
  return true;
}

// fontconfig's choice for the "emoji" family among the colour fonts that
// have the grinning face: its matcher ranks colour above coverage and the
// family, so a colour emoji font wins where there is one, even over a
// configuration that prefers a monochrome emoji font. A configuration is
// loaded for each look-up rather than the process-wide one, so the
// environment in force at the probe (FONTCONFIG_FILE) is what counts.
bool FindSystemFont(std::string *path, int *index) {
  FcConfig *config = FcInitLoadConfigAndFonts();
  if (!config)
    return false;
  FcPattern *want = FcPatternCreate();
  FcCharSet *chars = FcCharSetCreate();
  FcCharSetAddChar(chars, kProbeEmoji);
  FcPatternAddString(want, FC_FAMILY, (const FcChar8 *)"emoji");
  FcPatternAddBool(want, FC_COLOR, FcTrue);
  FcPatternAddCharSet(want, FC_CHARSET, chars);
  FcCharSetDestroy(chars);
  FcConfigSubstitute(config, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result = FcResultNoMatch;
  bool found = false;
  if (FcPattern *match = FcFontMatch(config, want, &result)) {
    found = TakeFile(match, path, index);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(want);
  FcConfigDestroy(config);
  return found;
}

// [SECTION] Opening it

struct {
  std::string test_path;  // a font file named by a test; empty: the system's
  bool tried = false;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t *font = nullptr;
  uint8_t *bytes = nullptr;  // the font file, read whole: the face reads from it
} s_ft;

// Colour emoji fonts run to tens of megabytes; past this it is not one.
constexpr size_t kEmojiFontMaxBytes = 64u << 20;

void Close() {
  if (s_ft.font)
    hb_font_destroy(s_ft.font);
  if (s_ft.face)
    FT_Done_Face(s_ft.face);
  if (s_ft.library)
    FT_Done_FreeType(s_ft.library);
  free(s_ft.bytes);
  s_ft.font = nullptr;
  s_ft.face = nullptr;
  s_ft.library = nullptr;
  s_ft.bytes = nullptr;
}

// The font opens once; a font without colour glyphs counts as missing.
hb_font_t *Font() {
  if (s_ft.tried)
    return s_ft.font;
  s_ft.tried = true;
  std::string path = s_ft.test_path;
  int index = 0;
  if (path.empty() && !FindSystemFont(&path, &index))
    return nullptr;
  // Read through the regular-file reader: the font library's own open would
  // wait on a FIFO in the font's place.
  size_t length = 0;
  const PlatformReadStatus status = platform_read_regular_file(path.c_str(), kEmojiFontMaxBytes, &s_ft.bytes, &length);
  if (status != kPlatformReadOk) {
    fprintf(stderr, "[plx] emoji font %s %s\n", path.c_str(), platform_read_status_text(status, errno));
    return nullptr;
  }
  if (FT_Init_FreeType(&s_ft.library) != 0) {
    s_ft.library = nullptr;
    Close();
    return nullptr;
  }
  if (FT_New_Memory_Face(s_ft.library, s_ft.bytes, (FT_Long)length, index, &s_ft.face) != 0 ||
      !FT_HAS_COLOR(s_ft.face)) {
    Close();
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
  s_ft.font = hb_ft_font_create_referenced(s_ft.face);
  if (!s_ft.font) {
    Close();
    return nullptr;
  }
  return s_ft.font;
}

// [SECTION] Drawing a sequence

// One drawn glyph: its colour bitmap (B, G, R, A premultiplied, as FreeType
// gives it) and where its top-left corner lies, in pixels of the strike.
struct Piece {
  int x, y, w, h;
  std::vector<unsigned char> bgra;
};

bool DrawGlyph(FT_Face face, unsigned glyph, int pen_x, int pen_y, Piece *out) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap &src = slot->bitmap;
  // A glyph without colour would show as a grey shape among coloured ones.
  if (src.pixel_mode != FT_PIXEL_MODE_BGRA)
    return false;
  out->x = pen_x + slot->bitmap_left;
  out->y = pen_y - slot->bitmap_top;
  out->w = (int)src.width;
  out->h = (int)src.rows;
  out->bgra.resize((size_t)out->w * (size_t)out->h * 4);
  for (int y = 0; y < out->h; y++)
    memcpy(&out->bgra[(size_t)y * out->w * 4], src.buffer + (ptrdiff_t)y * src.pitch, (size_t)out->w * 4);
  return true;
}

// The shaped glyphs of a sequence laid over each other at their pen
// positions, in one premultiplied B, G, R, A picture of their joint box.
bool Compose(const std::vector<Piece> &pieces, int *width, int *height, std::vector<unsigned char> *bgra) {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (const Piece &p : pieces) {
    if (p.w <= 0 || p.h <= 0)
      continue;
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x + p.w);
    y1 = std::max(y1, p.y + p.h);
  }
  if (x0 >= x1 || y0 >= y1 || (int64_t)(x1 - x0) * (y1 - y0) > 4096 * 1024)
    return false;
  *width = x1 - x0;
  *height = y1 - y0;
  bgra->assign((size_t)*width * (size_t)*height * 4, 0);
  for (const Piece &p : pieces)
    for (int y = 0; y < p.h; y++)
      for (int x = 0; x < p.w; x++) {
        const unsigned char *s = &p.bgra[((size_t)y * p.w + x) * 4];
        unsigned char *d = &(*bgra)[((size_t)(p.y - y0 + y) * *width + (p.x - x0 + x)) * 4];
        // Source over destination, both premultiplied.
        for (int k = 0; k < 4; k++)
          d[k] = (unsigned char)std::min(255, s[k] + (d[k] * (255 - s[3]) + 127) / 255);
      }
  return true;
}

}  // namespace

void recomp_emoji_freetype_set_font_for_tests(const char *path) {
  Close();
  s_ft.test_path = path ? path : "";
  s_ft.tried = false;
}

extern "C" const char *recomp_emoji_freetype_name(void) { return Font() ? "freetype" : "none"; }

extern "C" int recomp_emoji_render_freetype(const char *utf8, int length, int pixel_size, RecompEmojiBitmap *out) {
  if (!out || !utf8 || length <= 0 || pixel_size < 1)
    return 0;
  hb_font_t *font = Font();
  if (!font)
    return 0;
  hb_buffer_t *buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, utf8, length, 0, length);
  hb_buffer_guess_segment_properties(buf);
  // Joiners and selectors the font did not fold into a ligature are no
  // picture of their own.
  hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_shape(font, buf, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &count);
  const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, nullptr);
  std::vector<Piece> pieces(count);
  // Positions come in 26.6 pixels of the strike (hb-ft's scale); the shift
  // rounds down, also left of the pen's start. A text of many glyphs is
  // refused once its pen leaves the widest picture drawn here (4096 pixels
  // of the strike), before it costs the memory of all of them.
  const int64_t kMaxPen = 4096 * 64;
  int64_t pen_x = 0, pen_y = 0;
  bool ok = count > 0;
  for (unsigned i = 0; ok && i < count; i++) {
    // Glyph 0 is the font's "missing" box: a part the font cannot draw.
    ok = info[i].codepoint != 0 && std::abs(pen_x) <= kMaxPen && std::abs(pen_y) <= kMaxPen &&
         DrawGlyph(s_ft.face, info[i].codepoint, (int)((pen_x + pos[i].x_offset) >> 6),
                   (int)((pen_y - pos[i].y_offset) >> 6), &pieces[i]);
    pen_x += pos[i].x_advance;
    pen_y -= pos[i].y_advance;
  }
  hb_buffer_destroy(buf);
  int sw = 0, sh = 0;
  std::vector<unsigned char> src;
  if (!ok || !Compose(pieces, &sw, &sh, &src))
    return 0;
  // Scaled so the picture is as tall as the asked size; each target pixel
  // averages the premultiplied source pixels it covers.
  const int h = pixel_size;
  const int w = std::max(1, (int)std::lround((double)sw * h / sh));
  if (w > 1024 || h > 1024)
    return 0;
  unsigned char *px = (unsigned char *)malloc((size_t)w * (size_t)h * 4);
  if (!px)
    return 0;
  const double sx = (double)sw / w, sy = (double)sh / h;
  for (int y = 0; y < h; y++) {
    const int y0 = (int)(y * sy), y1 = std::max(y0 + 1, std::min(sh, (int)std::ceil((y + 1) * sy)));
    for (int x = 0; x < w; x++) {
      const int x0 = (int)(x * sx), x1 = std::max(x0 + 1, std::min(sw, (int)std::ceil((x + 1) * sx)));
      unsigned sum[4] = {0, 0, 0, 0}, n = 0;
      for (int yy = y0; yy < y1; yy++) {
        const unsigned char *row = &src[(size_t)yy * sw * 4];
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
