// The settings menu drawn straight into a host's 0xAARRGGBB picture with a
// built-in 5x7 font, scaled to the picture's height. It allocates nothing
// and does no floating-point work per pixel: the menu is drawn every
// presented frame.
#include <cstdio>
#include <cstring>

#include "launcher/launcher_theme.h"
#include "launcher/recomp_runtime_ui.h"
#include "launcher/recomp_runtime_ui_internal.h"

// [SECTION] Font
// [SECTION] Pixels
// [SECTION] Toast
// [SECTION] Menu

namespace {

// [SECTION] Font

// Characters 32 to 95; row r of a glyph is bits 5r..5r+4, bit 4 the
// leftmost column.
const uint64_t kGlyphs[64] = {
    0x0,         0x100421084, 0x100420A2E, 0x15F52BEA,  0x100420A2E, 0x460821051, 0x100420A2E, 0x884,
    0x88842082,  0x208210888, 0x100420A2E, 0x84F9080,   0x10C600000, 0xF8000,     0x18C000000, 0x410820841,
    0x3A39ACE2E, 0x388421184, 0x7D041062E, 0x78217043E, 0x85F928C2,  0x7821F421F, 0x3A31F420E, 0x21082083F,
    0x3A317462E, 0x38217C62E, 0x8401080,   0x100420A2E, 0x88882082,  0x1F07C00,   0x208208888, 0x10041062E,
    0x100420A2E, 0x4631FC62E, 0x7A31F463E, 0x3A308422E, 0x7A318C63E, 0x7E10F421F, 0x4210F421F, 0x3E31BC22E,
    0x4631FC631, 0x38842108E, 0x325210847, 0x4654C5251, 0x7E1084210, 0x4631AD771, 0x46319D731, 0x3A318C62E,
    0x4210F463E, 0x36558C62E, 0x4654F463E, 0x78217420F, 0x10842109F, 0x3A318C631, 0x11518C631, 0x2AB5AC631,
    0x462A22A31, 0x108422A31, 0x7E082083F, 0x39084210E, 0x100420A2E, 0x38421084E, 0x100420A2E, 0x7C0000000,
};
const uint64_t kFallbackGlyph = 0x100420A2E;

// Only codes 32 to 95 have glyphs, so lowercase letters are folded onto uppercase first: 'a' (97)
// becomes 'A' (65) and reads kGlyphs[33]. Any other code outside 32..95, such as '{' (123), gets
// the fallback glyph.
uint64_t Glyph(unsigned char c) {
  if (c >= 'a' && c <= 'z')
    c = (unsigned char)(c - 32);
  return c >= 32 && c <= 95 ? kGlyphs[c - 32] : kFallbackGlyph;
}

// Width in cells: bytes 128 and above take no room.
int Cells(const char *text) {
  // Counts only bytes below 128 because draw_text_n skips the others without advancing, so widths
  // measured here match what is drawn.
  int n = 0;
  for (const unsigned char *p = (const unsigned char *)text; *p; p++)
    n += *p < 128;
  return n;
}

// [SECTION] Pixels

struct Target {
  // stride is the byte distance between rows and may exceed width * 4; the entry point rejects a
  // stride smaller than that.
  uint8_t *base;
  int32_t width, height, stride;
};

// Rows start wherever the host's stride puts them, so pixels are moved with
// memcpy (one 32-bit load or store) rather than through a cast pointer.
inline uint8_t *Row(const Target &t, int y) { return t.base + (size_t)y * (size_t)t.stride; }
inline uint32_t Load(const uint8_t *row, int x) {
  uint32_t v;
  memcpy(&v, row + 4 * (size_t)x, 4);
  return v;
}
inline void Store(uint8_t *row, int x, uint32_t v) { memcpy(row + 4 * (size_t)x, &v, 4); }

// Shift 16 picks red, 8 green and 0 blue of an 0xAARRGGBB pixel.
inline uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

struct Clip {
  int x0, y0, x1, y1;
};
// Works in long so x + w cannot overflow int. Negative origins clamp to 0 and the far edges clamp
// to the picture. An empty or fully outside rectangle returns false, and so does a negative width
// or height.
bool ClipRect(const Target &t, int x, int y, int w, int h, Clip *c) {
  long x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  long x1 = (long)x + w, y1 = (long)y + h;
  if (x1 > t.width)
    x1 = t.width;
  if (y1 > t.height)
    y1 = t.height;
  if (x0 >= x1 || y0 >= y1)
    return false;
  *c = {(int)x0, (int)y0, (int)x1, (int)y1};
  return true;
}

void rect(const Target &t, int x, int y, int w, int h, uint32_t rgb, int alpha) {
  Clip c;
  if (!ClipRect(t, x, y, w, h, &c))
    return;
  // Opaque fills and blends both force the stored alpha byte to 0xFF and ignore the top byte of
  // rgb.
  const uint32_t solid = 0xFF000000u | (rgb & 0xFFFFFFu);
  if (alpha >= 255) {
    for (int yy = c.y0; yy < c.y1; yy++) {
      uint8_t *p = Row(t, yy);
      for (int xx = c.x0; xx < c.x1; xx++)
        Store(p, xx, solid);
    }
    return;
  }
  // Each channel's blend depends only on its old value: one small table per
  // channel per call keeps the per-pixel work to three lookups.
  const uint32_t a = alpha < 0 ? 0 : (uint32_t)alpha, ia = 255 - a;
  uint8_t lut[3][256];
  for (int ch = 0; ch < 3; ch++) {
    // Table 0 holds red (shift 16), table 1 green and table 2 blue, in the same order the store
    // below reads them.
    const uint32_t base = a * Channel(rgb, 16 - 8 * ch);
    for (uint32_t old = 0; old < 256; old++)
      lut[ch][old] = (uint8_t)((base + ia * old) / 255);
  }
  for (int yy = c.y0; yy < c.y1; yy++) {
    uint8_t *p = Row(t, yy);
    for (int xx = c.x0; xx < c.x1; xx++) {
      uint32_t old = Load(p, xx);
      Store(p, xx,
            0xFF000000u | (uint32_t)lut[0][Channel(old, 16)] << 16 | (uint32_t)lut[1][Channel(old, 8)] << 8 |
                lut[2][Channel(old, 0)]);
    }
  }
}

// All four strips lie inside the box, so thickness grows inward. The corners are painted twice,
// which does no harm because the fill is opaque.
void outline(const Target &t, int x, int y, int w, int h, int thickness, uint32_t rgb) {
  rect(t, x, y, w, thickness, rgb, 255);
  rect(t, x, y + h - thickness, w, thickness, rgb, 255);
  rect(t, x, y, thickness, h, rgb, 255);
  rect(t, x + w - thickness, y, thickness, h, rgb, 255);
}

// Draws up to `len` bytes (stops early at a NUL).
void draw_text_n(const Target &t, int x, int y, int k, uint32_t rgb, const char *text, size_t len, int limit) {
  // Each glyph advances 6k: five columns plus one blank. A glyph that would pass limit stops the
  // whole string. Example: k=2, x=10, limit=20 draws the first glyph (10+10 is not over 20), and
  // the next one, at x=22, ends the string.
  for (size_t i = 0; i < len && text[i]; i++) {
    unsigned char ch = (unsigned char)text[i];
    if (ch >= 128)
      continue;
    if (x + 5 * k > limit)
      return;
    uint64_t g = Glyph(ch);
    for (int r = 0; r < 7; r++) {
      // Column 0 tests bit 4 (0x10) and column 4 tests bit 0, so the glyph reads left to right.
      unsigned bits = (unsigned)(g >> (5 * r)) & 0x1F;
      for (int col = 0; col < 5; col++)
        if (bits & (0x10u >> col))
          rect(t, x + col * k, y + r * k, k, k, rgb, 255);
    }
    x += 6 * k;
  }
}

void draw_text(const Target &t, int x, int y, int k, uint32_t rgb, const char *text, int limit) {
  // A length of (size_t)-1 lifts the byte cap, so only the NUL ends the string.
  draw_text_n(t, x, y, k, rgb, text, (size_t)-1, limit);
}

// Truncates each 0..1 float to 0..255; a channel of 0.5 gives 127.
uint32_t Rgb(const LauncherTheme &th, int index) {
  const LauncherColor &c = th.colors[index];
  return (uint32_t)(int)(c.r * 255.0f) << 16 | (uint32_t)(int)(c.g * 255.0f) << 8 | (uint32_t)(int)(c.b * 255.0f);
}

// [SECTION] Toast

void render_toast_argb(const RecompRuntimeUi *m, const Target &t, int k) {
  const LauncherTheme th = launcher_theme_by_name(m->desc.theme_name);
  // Body lines are not NUL-terminated at their '\n', so each line keeps its own byte length as
  // well as its width in cells.
  struct Line {
    const char *text;
    size_t len;
    int cells;
  } lines[8];
  // The eight slots are shared by the title and the body lines, so a title leaves room for seven
  // body lines.
  int count = 0;
  bool titled = m->toast_title[0] != '\0';
  if (titled)
    lines[count++] = {m->toast_title, strlen(m->toast_title), Cells(m->toast_title)};
  // Works on a copy so the split never touches the menu's text. The forced NUL bounds strchr and
  // strlen even if toast_body fills its buffer.
  char body[320];
  memcpy(body, m->toast_body, sizeof(body));
  body[sizeof(body) - 1] = '\0';
  // A line feed at the very end starts no empty line.
  for (char *p = body; *p && count < 8;) {
    char *end = strchr(p, '\n');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    int cells = 0;
    for (size_t i = 0; i < len; i++)
      cells += (unsigned char)p[i] < 128;
    lines[count++] = {p, len, cells};
    if (!end)
      break;
    p = end + 1;
  }
  // Widths are in pixels, 6k per cell, measured with the same rule as Cells.
  int widest = 0;
  for (int i = 0; i < count; i++)
    if (lines[i].cells * 6 * k > widest)
      widest = lines[i].cells * 6 * k;
  // Adds 4k of padding on each side, capped so the box keeps k of margin from the picture's edges.
  // Example: k=1 with a widest line of 10 cells gives 60 + 8 = 68.
  int bw = widest + 8 * k;
  if (bw > t.width - 2 * k)
    bw = t.width - 2 * k;
  // Allows 4k above the first line, 9k per line (7 rows plus 2 of gap) and the rest below.
  // Example: k=1 with 2 lines gives 24, a box spanning y 4 to 28.
  int bh = 6 * k + 9 * k * count;
  int bx = (t.width - bw) / 2, by = 4 * k;
  // Even at full panel opacity the alpha is 230, so some of the game shows through the toast.
  rect(t, bx, by, bw, bh, Rgb(th, kThemePanel), (int)(m->panel_opacity * 230.0f));
  // The border is 1 pixel thick below scale 3 and k/2 from there up.
  outline(t, bx, by, bw, bh, k < 3 ? 1 : k / 2, Rgb(th, kThemeLink));
  for (int i = 0; i < count; i++) {
    uint32_t colour = i == 0 && titled ? Rgb(th, kThemeLink) : Rgb(th, kThemeText);
    // Lines start 4k inside the box and are cut 4k before its right edge.
    draw_text_n(t, bx + 4 * k, 8 * k + 9 * k * i, k, colour, lines[i].text, lines[i].len, bx + bw - 4 * k);
  }
}

// [SECTION] Menu

void ValueText(const RecompRuntimeUi *m, const RecompRuntimeUiItem *item, char *out, size_t size) {
  // Actions show ">" and unreadable values show "?". Toggles show On or Off, labelled choices show
  // the matching label or "?", and every other kind shows the number.
  if (item->kind == kRecompRuntimeUiAction) {
    snprintf(out, size, ">");
    return;
  }
  int32_t v = 0;
  if (!recomp_runtime_ui_current_value(m, item, &v)) {
    snprintf(out, size, "?");
    return;
  }
  if (item->kind == kRecompRuntimeUiToggle) {
    snprintf(out, size, "%s", v ? "On" : "Off");
  } else if (item->kind == kRecompRuntimeUiChoice && item->choice_labels) {
    const char *label = rui::ChoiceLabel(item, v);
    snprintf(out, size, "%s", label ? label : "?");
  } else {
    snprintf(out, size, "%d", (int)v);
  }
}

void Dim(const Target &t, float dim) {
  // Example: dim 0.5 gives 0.5 * 130 / 0.5882353, about 110.5, so a is 110. Values from about
  // 1.154 up saturate at 255.
  double scaled = (double)dim * 130.0 / 0.5882353;
  int a = scaled >= 255.0 ? 255 : (int)scaled;
  if (a <= 0)
    return;
  // Full strength paints the whole picture black instead of building the table.
  if (a == 255) {
    rect(t, 0, 0, t.width, t.height, 0, 255);
    return;
  }
  // Each channel keeps keep/255 of its value. With a = 110, keep is 145, so a channel of 200
  // becomes 200 * 145 / 255 = 113.
  const uint32_t keep = 255 - (uint32_t)a;
  uint8_t lut[256];
  for (uint32_t c = 0; c < 256; c++)
    lut[c] = (uint8_t)(c * keep / 255);
  for (int y = 0; y < t.height; y++) {
    uint8_t *p = Row(t, y);
    for (int x = 0; x < t.width; x++) {
      uint32_t old = Load(p, x);
      Store(p, x,
            0xFF000000u | (uint32_t)lut[Channel(old, 16)] << 16 | (uint32_t)lut[Channel(old, 8)] << 8 |
                lut[Channel(old, 0)]);
    }
  }
}

}  // namespace

extern "C" void recomp_runtime_ui_render_argb8888(RecompRuntimeUi *m, uint32_t *pixels, int32_t width, int32_t height,
                                                  int32_t stride) {
  // Compares in 64 bits because width * 4 can overflow int32. A stride shorter than one row of
  // 4-byte pixels would make rows overlap.
  if (!m || !pixels || width < 1 || height < 1 || (int64_t)stride < (int64_t)width * 4)
    return;
  const Target t = {(uint8_t *)pixels, width, height, stride};
  // The scale is whole multiples of a 224-line picture, at least 1: a height of 480 gives 2 and a
  // height of 200 gives 1.
  const int s = height / 224 < 1 ? 1 : height / 224;
  // While the menu is closed only a visible toast is drawn, so the game image is left undimmed.
  if (!m->open) {
    if (recomp_runtime_ui_toast_visible(m))
      render_toast_argb(m, t, s);
    return;
  }
  const LauncherTheme th = launcher_theme_by_name(m->desc.theme_name);
  const uint32_t link = Rgb(th, kThemeLink), text = Rgb(th, kThemeText), dim_text = Rgb(th, kThemeTextDim),
                 border = Rgb(th, kThemeBorder);

  // The game is dimmed before the panel is drawn, so the panel sits over the darkened image.
  Dim(t, m->dim);

  // The panel is 244s wide unless the picture is narrower than 256s, and it is centred with 6s
  // margins at top and bottom.
  int pw = 244 * s < width - 12 * s ? 244 * s : width - 12 * s;
  int px = (width - pw) / 2, py = 6 * s, ph = height - 12 * s;
  rect(t, px, py, pw, ph, Rgb(th, kThemePanel), (int)(m->panel_opacity * 238.0f));
  outline(t, px, py, pw, ph, s, link);
  const int L = px + 8 * s, R = px + pw - 8 * s;

  const char *title = m->desc.title ? m->desc.title : "Settings";
  draw_text(t, L, 14 * s, s, link, title, R);
  int down = 0;
  const char *subtitle = m->desc.subtitle;
  if (subtitle && subtitle[0]) {
    int sub_y = 14 * s;
    // If title and subtitle plus a 4s gap do not fit the inner width, the subtitle moves to a
    // second line and down pushes the rule and list 10s lower.
    if (6 * s * (Cells(title) + Cells(subtitle)) + 4 * s > pw - 16 * s) {
      sub_y = 24 * s;
      down = 10 * s;
    }
    // The subtitle is right-aligned to R; one wider than the panel starts at L and is cut at R
    // instead.
    int sx = R - 6 * s * Cells(subtitle);
    draw_text(t, sx > L ? sx : L, sub_y, s, dim_text, subtitle, R);
  }
  rect(t, L, 30 * s + down, pw - 16 * s, s, border, 255);

  const int T = 38 * s + down, B = height - 34 * s;
  // Rows are 15s tall. Example: height 480 with s=2 gives T=76 and B=412, so v is 336 / 30 = 11
  // rows.
  int v = (B - T) / (15 * s);
  if (v < 1)
    v = 1;
  const bool items = m->in_section != 0;
  const uint64_t count = items ? recomp_runtime_ui_section_item_count(m, m->section) : m->section_count;
  const uint64_t cursor = items ? m->item : m->section;
  // Scrolls just enough to keep the cursor on the last visible row. Example: v=11 and cursor 14
  // give first=4, showing entries 4 to 14.
  const uint64_t first = cursor < (uint64_t)v ? 0 : cursor - (uint64_t)v + 1;
  for (int j = 0; j < v && first + (uint64_t)j < count; j++) {
    const uint64_t e = first + (uint64_t)j;
    const int y = T + 15 * s * j;
    const bool at = e == cursor;
    if (at)
      rect(t, px + 4 * s, y - 3 * s, pw - 8 * s, 15 * s, Rgb(th, kThemeFrameHover), 255);
    if (!items) {
      // Section names are cut 12s before R to leave room for the ">" drawn at R - 5s.
      draw_text(t, L, y, s, at ? text : dim_text, m->sections[e], R - 12 * s);
      draw_text(t, R - 5 * s, y, s, at ? link : dim_text, ">", R);
      continue;
    }
    const RecompRuntimeUiItem *item = recomp_runtime_ui_section_item(m, m->section, e);
    // The item loop stops at the first item the model cannot return.
    if (!item)
      break;
    char value[64];
    ValueText(m, item, value, sizeof(value));
    // The value is right-aligned, and the label is cut 8s before it so the two never touch.
    const int vw = 6 * s * Cells(value);
    // Only the item under the cursor, and only when it is enabled, uses the bright colours; all
    // other rows are dimmed.
    const bool bright = at && recomp_runtime_ui_item_enabled(m, item);
    draw_text(t, R - vw, y, s, bright ? link : dim_text, value, R);
    draw_text(t, L, y, s, bright ? text : dim_text, item->label ? item->label : "", R - vw - 8 * s);
  }

  rect(t, L, B - 4 * s, pw - 16 * s, s, border, 255);
  // The current item's help text replaces this hint, but only in the item list and only when the
  // help is non-empty.
  const char *hint = "UP/DOWN SELECT  L/R CHANGE  ENTER OK";
  if (items) {
    const RecompRuntimeUiItem *item = rui::CurrentItem(m);
    if (item && item->help && item->help[0])
      hint = item->help;
  }
  int hs = s;
  // Shrinks the hint's scale one step at a time until it fits the inner width or reaches 1; at
  // scale 1 it is cut at R.
  while (hs > 1 && Cells(hint) * hs * 6 > pw - 16 * s)
    hs--;
  draw_text(t, L, B + 3 * s, hs, dim_text, hint, R);

  // The countdown happens here, so a status lasts a number of drawn frames. It runs only while the
  // menu is open, because the closed path returns earlier.
  if (m->status_frames > 0) {
    draw_text(t, R - 6 * s * Cells(m->status), height - 6 * s - 12 * s, s, link, m->status, R);
    m->status_frames--;
  }
  // The toast is drawn last so it lies on top of the open menu.
  if (recomp_runtime_ui_toast_visible(m))
    render_toast_argb(m, t, s);
}
