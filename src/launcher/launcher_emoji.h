// Emoji in launcher texts: finding emoji sequences in UTF-8, and drawing one
// sequence into a small colour bitmap for the screens' font atlas. Country
// flags come from a flag sheet (26 x 26 cells, row = first letter, column =
// second); everything else from the system's colour emoji font (found
// through fontconfig, the sequence shaped by HarfBuzz and drawn by FreeType:
// "freetype"), or not at all when there is no such font ("none").
#pragma once
#include <cstdint>

struct RecompEmojiBitmap {
  int32_t width;
  int32_t height;
  unsigned char *pixels;  // R, G, B, A, straight alpha, rows from the top
};

extern "C" {
int recomp_emoji_scan(const char *text, int length, int start, int *offset, int *out_length);
int recomp_emoji_render(const char *utf8, int length, int pixel_size, RecompEmojiBitmap *out);
void recomp_emoji_free(RecompEmojiBitmap *bitmap);
const char *recomp_emoji_backend_name(void);
int recomp_emoji_backend_available(void);
int recomp_emoji_render_freetype(const char *utf8, int length, int pixel_size, RecompEmojiBitmap *out);
const char *recomp_emoji_freetype_name(void);
int recomp_emoji_flags_load(const char *path);
int recomp_emoji_flags_available(void);
int recomp_emoji_flags_has(char first, char second);
int recomp_emoji_flags_code(const char *utf8, int length, char *first, char *second);
int recomp_emoji_flags_render(char first, char second, int pixel_size, RecompEmojiBitmap *out);
}

// Tests point the back end at another font file (null: the system's, looked
// up again through fontconfig) and probe again.
void recomp_emoji_freetype_set_font_for_tests(const char *path);
void recomp_emoji_reprobe_for_tests(const char *font_path);
