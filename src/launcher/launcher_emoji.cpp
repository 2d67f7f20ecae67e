/*
 * Finds emoji sequences in UTF-8 text and draws one into an R, G, B, A bitmap. Scanning decodes
 * code points leniently and builds an element from a base chosen by the two presentation tables, a
 * keycap, or a regional-indicator pair; elements joined by U+200D then form one sequence.
 * Rendering tries the flag sheet first, held in s_flags and filled by recomp_emoji_flags_load, for
 * two regional indicators whose cell has any visible pixel. Everything else goes to the FreeType
 * back end, whose presence is probed once and cached in s_backend until
 * recomp_emoji_reprobe_for_tests clears it.
 */
#include "launcher/launcher_emoji.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_image.h"
#include "platform/platform_file.h"

namespace {
// [SECTION] Scanning

struct Cp {
  uint32_t value;
  int length;  // 0 at the end of the range
};

// Uses the lead byte's range to pick a 2, 3 or 4 byte form, taking the low 6 bits of each
// continuation byte; e.g. F0 9F 98 80 gives 0x1F600, length 4. A stray continuation byte, a lead
// from F8 to FF, or a truncated form gives U+FFFD with length 1, so callers always move forward.
Cp Decode(const unsigned char *s, int n) {
  if (n <= 0)
    return {0, 0};
  unsigned char b = s[0];
  auto cont = [&](int i) { return i < n && (s[i] & 0xC0) == 0x80; };
  if (b >= 0xC0 && b <= 0xDF && cont(1))
    return {(uint32_t)(b & 0x1F) << 6 | (s[1] & 0x3F), 2};
  if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2))
    return {(uint32_t)(b & 0x0F) << 12 | (uint32_t)(s[1] & 0x3F) << 6 | (s[2] & 0x3F), 3};
  if (b >= 0xF0 && b <= 0xF7 && cont(1) && cont(2) && cont(3))
    return {(uint32_t)(b & 0x07) << 18 | (uint32_t)(s[1] & 0x3F) << 12 | (uint32_t)(s[2] & 0x3F) << 6 | (s[3] & 0x3F),
            4};
  return {b < 0x80 ? b : 0xFFFDu, 1};
}

struct Range {
  uint32_t lo, hi;
};
// Code points that count as emoji with no selector after them.
const Range kEmojiPresentation[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};
// Code points that count as emoji only when U+FE0F follows them.
const Range kTextPresentation[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328},   {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604},   {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620},   {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A},   {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666},   {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697},   {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1},   {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},   {0x26E9, 0x26E9},   {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709},   {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},   {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

// A linear scan, so neither table has to be sorted.
template <size_t N>
bool InSet(const Range (&set)[N], uint32_t c) {
  for (const Range &r : set)
    if (c >= r.lo && c <= r.hi)
      return true;
  return false;
}

bool IsRegional(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool IsModifier(uint32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

// The byte length of the element at s, 0 when there is none.
int Element(const unsigned char *s, int n) {
  Cp base = Decode(s, n);
  if (!base.length)
    return 0;
  int at = base.length;
  Cp next = Decode(s + at, n - at);
  uint32_t b = base.value;
  // Keycap: '#', '*' or a digit, an optional U+FE0F, then U+20E3; e.g. "1" FE0F 20E3 is 7 bytes. A
  // bare digit returns 0, so plain numbers are never emoji.
  if (b == '#' || b == '*' || (b >= '0' && b <= '9')) {
    if (next.length && next.value == 0xFE0F) {
      at += next.length;
      next = Decode(s + at, n - at);
    }
    return next.length && next.value == 0x20E3 ? at + next.length : 0;
  }
  if (IsRegional(b))
    return next.length && IsRegional(next.value) ? at + next.length : at;
  if (InSet(kEmojiPresentation, b)) {
    if (next.length && next.value == 0xFE0F) {
      at += next.length;
      next = Decode(s + at, n - at);
    }
    // A modifier that is itself the base (1F3FB to 1F3FF lie inside the presentation table) stands
    // alone, so two modifiers in a row are not folded into one element.
    if (next.length && IsModifier(next.value) && !IsModifier(b)) {
      at += next.length;
      next = Decode(s + at, n - at);
    }
    // A tag sequence counts only when its cancel tag ends it.
    int tags = at;
    Cp t = next;
    while (t.length && t.value >= 0xE0020 && t.value <= 0xE007E) {
      tags += t.length;
      t = Decode(s + tags, n - tags);
    }
    // Without the closing U+E007F, the tag characters are left outside the element.
    if (tags > at && t.length && t.value == 0xE007F)
      at = tags + t.length;
    return at;
  }
  // E.g. C2 A9 alone returns 0, while C2 A9 EF B8 8F returns 5.
  if (InSet(kTextPresentation, b)) {
    if (!next.length || next.value != 0xFE0F)
      return 0;
    at += next.length;
    next = Decode(s + at, n - at);
    if (next.length && IsModifier(next.value))
      at += next.length;
    return at;
  }
  // ASCII letters and a lone U+FE0F or U+200D land here.
  return 0;
}

// [SECTION] Flag sheet

struct FlagSheet {
  unsigned char *pixels;
  int width;
  int cell_w, cell_h;
  // One byte per cell, at first * 26 + second, nonzero when that cell has any pixel with nonzero
  // alpha.
  unsigned char present[26 * 26];
};
// Zero-initialised, so pixels stay null until a load succeeds.
FlagSheet s_flags;

int Letter(char c) {
  if (c >= 'a' && c <= 'z')
    return c - 'a';
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  return -1;
}
}  // namespace

extern "C" int recomp_emoji_scan(const char *text, int length, int start, int *offset, int *out_length) {
  if (!text || !offset || !out_length || start < 0)
    return 0;
  const unsigned char *s = (const unsigned char *)text;
  // Advancing by decoded length keeps pos on character boundaries when start is on one. E.g. "a"
  // then U+1F44D U+1F3FD from 0 skips 'a' and gives offset 1, length 8.
  for (int pos = start; pos < length;) {
    int n = Element(s + pos, length - pos);
    if (!n) {
      Cp c = Decode(s + pos, length - pos);
      pos += c.length > 0 ? c.length : 1;
      continue;
    }
    int end = pos + n;
    while (true) {
      Cp zwj = Decode(s + end, length - end);
      if (!zwj.length || zwj.value != 0x200D)
        break;
      // A trailing U+200D with no element after it is left out of the sequence.
      int more = Element(s + end + zwj.length, length - end - zwj.length);
      if (!more)
        break;
      end += zwj.length + more;
    }
    *offset = pos;
    *out_length = end - pos;
    return 1;
  }
  return 0;
}

extern "C" void recomp_emoji_free(RecompEmojiBitmap *bitmap) {
  if (!bitmap)
    return;
  free(bitmap->pixels);
  // Zeroing leaves pixels null, so a second call only passes null to free, which does nothing.
  memset(bitmap, 0, sizeof(*bitmap));
}

// The colour emoji font is probed once, by drawing one emoji; without it
// only the sheet's flags draw.
struct {
  bool probed = false, available = false;
} s_backend;

// Probes by rendering U+1F600 at 16 pixels; the answer holds until probed is cleared.
bool BackendAvailable() {
  if (!s_backend.probed) {
    s_backend.probed = true;
    RecompEmojiBitmap probe;
    memset(&probe, 0, sizeof(probe));
    s_backend.available = recomp_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, &probe) != 0;
    recomp_emoji_free(&probe);
  }
  return s_backend.available;
}

void recomp_emoji_reprobe_for_tests(const char *font_path) {
  recomp_emoji_freetype_set_font_for_tests(font_path);
  // The next BackendAvailable call renders again with the font just set.
  s_backend.probed = false;
}

extern "C" const char *recomp_emoji_backend_name(void) { return BackendAvailable() ? "freetype" : "none"; }
extern "C" int recomp_emoji_backend_available(void) { return BackendAvailable(); }

extern "C" int recomp_emoji_render(const char *utf8, int length, int pixel_size, RecompEmojiBitmap *out) {
  if (!out || pixel_size <= 0 || !utf8 || length <= 0)
    return 0;
  // Zeroed first, so every failure below leaves an empty bitmap.
  memset(out, 0, sizeof(*out));
  char a = 0, b = 0;
  // A flag whose cell is empty or missing falls through to the font.
  if (recomp_emoji_flags_code(utf8, length, &a, &b) && recomp_emoji_flags_has(a, b))
    return recomp_emoji_flags_render(a, b, pixel_size, out);
  if (!BackendAvailable())
    return 0;
  return recomp_emoji_render_freetype(utf8, length, pixel_size, out);
}

extern "C" int recomp_emoji_flags_load(const char *path) {
  if (!path || !*path)
    return 0;
  // Only a regular file is looked at: a FIFO's open would wait.
  PlatformReadStatus status;
  FILE *f = platform_open_regular(path, &status);
  if (!f) {
    const int error_number = errno;
    // errno is read straight after the failed open; a missing file stays quiet, and other failures
    // are logged.
    if (!(status == kPlatformReadCannotOpen && error_number == ENOENT))
      fprintf(stderr, "launcher: the flag sheet %s %s\n", path, platform_read_status_text(status, error_number));
    return 0;
  }
  unsigned char sig[8] = {};
  size_t got = fread(sig, 1, 8, f);
  fclose(f);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Only a file starting with the PNG signature goes on to be decoded, which opens the path a
  // second time.
  if (got != 8 || memcmp(sig, kPng, 8) != 0)
    return 0;
  int w = 0, h = 0;
  unsigned char *px = launcher_image_load_rgba(path, &w, &h);
  if (!px)
    return 0;
  // The sheet must split into 26 x 26 equal cells; e.g. 1040 x 780 gives 40 x 30 cells.
  if (w < 26 || h < 26 || w % 26 || h % 26) {
    launcher_image_free(px);
    return 0;
  }
  // The old sheet is freed only after the new one passed every check, so a failed load keeps the
  // old one.
  launcher_image_free(s_flags.pixels);
  s_flags.pixels = px;
  s_flags.width = w;
  s_flags.cell_w = w / 26;
  s_flags.cell_h = h / 26;
  memset(s_flags.present, 0, sizeof(s_flags.present));
  for (int r = 0; r < 26; r++)
    for (int c = 0; c < 26; c++) {
      bool any = false;
      for (int y = 0; y < s_flags.cell_h && !any; y++)
        for (int x = 0; x < s_flags.cell_w && !any; x++)
          any = px[((size_t)(r * s_flags.cell_h + y) * (size_t)w + (size_t)(c * s_flags.cell_w + x)) * 4 + 3] != 0;
      s_flags.present[r * 26 + c] = any;
    }
  return 1;
}

extern "C" int recomp_emoji_flags_available(void) { return s_flags.pixels != nullptr; }

extern "C" int recomp_emoji_flags_has(char first, char second) {
  int a = Letter(first), b = Letter(second);
  return s_flags.pixels && a >= 0 && b >= 0 && s_flags.present[a * 26 + b];
}

// Takes exactly 8 bytes holding two 4 byte regional indicators; e.g. U+1F1E9 U+1F1EA gives 'D' and
// 'E'.
extern "C" int recomp_emoji_flags_code(const char *utf8, int length, char *first, char *second) {
  if (!utf8 || length != 8)
    return 0;
  const unsigned char *s = (const unsigned char *)utf8;
  Cp a = Decode(s, 8), b = Decode(s + 4, 4);
  if (a.length != 4 || b.length != 4 || !IsRegional(a.value) || !IsRegional(b.value))
    return 0;
  if (first)
    *first = (char)('A' + (a.value - 0x1F1E6));
  if (second)
    *second = (char)('A' + (b.value - 0x1F1E6));
  return 1;
}

extern "C" int recomp_emoji_flags_render(char first, char second, int pixel_size, RecompEmojiBitmap *out) {
  int a = Letter(first), b = Letter(second);
  if (a < 0 || b < 0)
    return 0;
  if (!out)
    return 0;
  memset(out, 0, sizeof(*out));
  if (!s_flags.pixels || pixel_size <= 0 || !s_flags.present[a * 26 + b])
    return 0;
  int cw = s_flags.cell_w, ch = s_flags.cell_h;
  int oh = pixel_size;
  // Width keeps the cell's aspect; e.g. a 40 x 30 cell at size 24 gives (int)(32 + 0.5) = 32.
  int ow = (int)((double)cw * pixel_size / ch + 0.5);
  if (ow <= 0)
    return 0;
  double sx = (double)cw / ow, sy = (double)ch / oh;
  unsigned char *px = (unsigned char *)malloc((size_t)ow * (size_t)oh * 4);
  if (!px)
    return 0;
  // Row a (first letter) of cells, then column b within that row.
  const unsigned char *cell = s_flags.pixels + ((size_t)a * ch * (size_t)s_flags.width + (size_t)b * cw) * 4;
  // The source rows or columns that target index i covers, at least one and cut off at limit; with
  // step 1.25, i = 1 gives [1, 2).
  auto span = [](int i, double step, int limit, int *lo, int *hi) {
    *lo = (int)(i * step);
    int end = (int)((i + 1) * step);
    *hi = end > *lo + 1 ? end : *lo + 1;
    if (*hi > limit)
      *hi = limit;
  };
  for (int y = 0; y < oh; y++) {
    int y0, y1;
    span(y, sy, ch, &y0, &y1);
    for (int x = 0; x < ow; x++) {
      int x0, x1;
      span(x, sx, cw, &x0, &x1);
      // Colours are weighted by alpha, so transparent pixels do not darken edges; alpha is the
      // block's mean.
      double wsum = 0, r = 0, g = 0, bl = 0;
      int n = 0;
      for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++) {
          const unsigned char *p = cell + ((size_t)yy * (size_t)s_flags.width + (size_t)xx) * 4;
          double w = p[3] / 255.0;
          wsum += w;
          r += w * p[0];
          g += w * p[1];
          bl += w * p[2];
          n++;
        }
      unsigned char *o = px + ((size_t)y * (size_t)ow + (size_t)x) * 4;
      if (n > 0 && wsum > 0) {
        auto clamp = [](double v) { return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : (int)v); };
        o[0] = clamp(r / wsum + 0.5);
        o[1] = clamp(g / wsum + 0.5);
        o[2] = clamp(bl / wsum + 0.5);
        o[3] = clamp(wsum / n * 255.0 + 0.5);
      } else {
        // A block with no visible pixel stays fully transparent.
        memset(o, 0, 4);
      }
    }
  }
  out->width = ow;
  out->height = oh;
  out->pixels = px;
  return 1;
}
