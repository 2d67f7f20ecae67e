/*
 * Swaps emoji sequences in text for single private-range codepoints, so that each sequence draws
 * as one sprite from the font atlas, and swaps them back again. emoji_display finds sequences with
 * recomp_emoji_scan, gives each new one a sprite through sprite_for, and writes that sprite's
 * codepoint in place of the sequence. emoji_restore maps those codepoints back to the stored
 * sequences. The two share the sprite list and lookup in g_screens, so a codepoint only means
 * something until emoji_reset clears them. emoji_input_callback runs both over an edited ImGui
 * input buffer.
 */
#include "launcher/launcher_imgui/launcher_emoji_text.h"

#include <imgui.h>

#include <cstring>

#include "launcher/launcher_emoji.h"

namespace {

// Always writes the four-byte form, so cp must lie between 0x10000 and 0x10FFFF.
int utf8_encode(uint32_t cp, char out[4]) {
  out[0] = (char)(0xF0 | (cp >> 18));
  out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (char)(0x80 | (cp & 0x3F));
  return 4;
}

// Length of the UTF-8 group starting at s (1 for a stray byte).
int group_length(const unsigned char *s, int left) {
  // For example, the lead byte 0xE2 gives 3, and 0xF0 gives 4.
  int n = s[0] < 0x80 ? 1 : (s[0] & 0xE0) == 0xC0 ? 2 : (s[0] & 0xF0) == 0xE0 ? 3 : (s[0] & 0xF8) == 0xF0 ? 4 : 1;
  // A group that is cut short, or that lacks a continuation byte, counts as a single stray byte.
  if (n > left) return 1;
  for (int i = 1; i < n; i++)
    if ((s[i] & 0xC0) != 0x80) return 1;
  return n;
}

// The sprite of a sequence, made on first sight while the atlas can take it.
int sprite_for(const char *seq, int length) {
  const std::string key(seq, (size_t)length);
  auto it = g_screens.emoji_lookup.find(key);
  if (it != g_screens.emoji_lookup.end()) return (int)it->second;
  // Once the size is unknown or a limit is reached, new sequences keep their original bytes.
  if (g_screens.emoji_px <= 0 || (int)g_screens.emoji_sprites.size() >= kEmojiMaxSprites ||
      g_screens.emoji_sprite_bytes > kEmojiMaxBytes)
    return -1;
  EmojiSprite s;
  s.sequence = key;
  // The codepoint is the sprite's index offset from kEmojiFirstCodepoint, so the third sprite gets
  // kEmojiFirstCodepoint + 2.
  s.codepoint = kEmojiFirstCodepoint + (uint32_t)g_screens.emoji_sprites.size();
  RecompEmojiBitmap bmp = {};
  if (recomp_emoji_render(seq, length, g_screens.emoji_px, &bmp) && bmp.pixels && bmp.width > 0 && bmp.height > 0) {
    s.width = bmp.width;
    s.height = bmp.height;
    // Kept in the rendered byte order, which is the font atlas's: the atlas
    // rebuild copies these bytes as they are, as it does for the sprites it
    // renders again itself.
    s.pixels.resize((size_t)bmp.width * bmp.height);
    // Each pixel takes four bytes, so a 32x32 render copies 4096 bytes.
    memcpy(s.pixels.data(), bmp.pixels, s.pixels.size() * 4);
    s.rendered = true;
    g_screens.emoji_sprite_bytes += s.pixels.size() * 4;
    g_screens.emoji_atlas_dirty = true;
  }
  // A failed render is still stored, with rendered set to false, so later lookups return it and
  // the render is not tried again.
  recomp_emoji_free(&bmp);
  const int index = (int)g_screens.emoji_sprites.size();
  g_screens.emoji_sprites.push_back(std::move(s));
  g_screens.emoji_lookup[key] = (size_t)index;
  return index;
}

}  // namespace

// Every codepoint handed out before this call loses its meaning.
void emoji_reset(void) {
  g_screens.emoji_sprites.clear();
  g_screens.emoji_lookup.clear();
  g_screens.emoji_sprite_bytes = 0;
  g_screens.emoji_atlas_dirty = false;
}

void emoji_display(const char *text, char *out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!text) return;
  const int length = (int)strlen(text);
  int used = 0, pos = 0;
  auto put = [&](const char *bytes, int n) {
    // One byte is kept for the terminator, and a group is written whole or not at all.
    if (used + n > size - 1) return false;
    memcpy(out + used, bytes, (size_t)n);
    used += n;
    return true;
  };
  while (pos < length) {
    int offset = 0, n = 0;
    const bool found = recomp_emoji_scan(text, length, pos, &offset, &n) != 0;
    const int plain_end = found ? offset : length;
    // Plain text up to the sequence, group by group so no glyph is split.
    while (pos < plain_end) {
      const int g = group_length((const unsigned char *)text + pos, plain_end - pos);
      if (!put(text + pos, g)) goto done;
      pos += g;
    }
    if (!found) break;
    const int index = sprite_for(text + offset, n);
    // An unrendered or refused sequence is copied as its original bytes.
    if (index >= 0 && g_screens.emoji_sprites[index].rendered) {
      char cp[4];
      if (!put(cp, utf8_encode(g_screens.emoji_sprites[index].codepoint, cp))) goto done;
    } else if (!put(text + offset, n)) {
      goto done;
    }
    pos = offset + n;
  }
done:
  out[used] = 0;
}

// out must hold 1024 bytes, and a group that would not fit ends the output.
void emoji_restore(const char *text, char *out) {
  const int kOut = 1024;
  out[0] = 0;
  if (!text) return;
  const unsigned char *s = (const unsigned char *)text;
  const int length = (int)strlen(text);
  int used = 0;
  for (int pos = 0; pos < length;) {
    const int g = group_length(s + pos, length - pos);
    const char *bytes = text + pos;
    int n = g;
    if (g == 4) {
      const uint32_t cp = (uint32_t)(s[pos] & 0x07) << 18 | (uint32_t)(s[pos + 1] & 0x3F) << 12 |
                          (uint32_t)(s[pos + 2] & 0x3F) << 6 | (uint32_t)(s[pos + 3] & 0x3F);
      // Only codepoints of sprites that exist now are mapped back, and any other four-byte group
      // is copied unchanged.
      if (cp >= kEmojiFirstCodepoint && cp < kEmojiFirstCodepoint + g_screens.emoji_sprites.size()) {
        const std::string &seq = g_screens.emoji_sprites[cp - kEmojiFirstCodepoint].sequence;
        bytes = seq.data();
        n = (int)seq.size();
      }
    }
    if (used + n > kOut - 1) break;
    memcpy(out + used, bytes, (size_t)n);
    used += n;
    pos += g;
  }
  out[used] = 0;
}

int emoji_input_callback(ImGuiInputTextCallbackData *data) {
  if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
  char restored[1024], shown[1024];
  emoji_restore(data->Buf, restored);
  emoji_display(restored, shown, sizeof(shown));
  const int len = (int)strlen(shown);
  // The buffer is left as it is when nothing changed or the new text would not fit in BufSize.
  if (strcmp(shown, data->Buf) == 0 || len >= data->BufSize) return 0;
  // The cursor keeps its place: the text before it, converted the same way.
  char before[1024], before_restored[1024], before_shown[1024];
  // The cut is capped so that the terminator still fits in before.
  const int cut = data->CursorPos < 1023 ? data->CursorPos : 1023;
  memcpy(before, data->Buf, (size_t)cut);
  before[cut] = 0;
  emoji_restore(before, before_restored);
  emoji_display(before_restored, before_shown, sizeof(before_shown));
  memcpy(data->Buf, shown, (size_t)len + 1);
  data->BufTextLen = len;
  data->BufDirty = true;
  const int cursor = (int)strlen(before_shown);
  // The new cursor sits at the byte length of the converted prefix, which also collapses any
  // selection.
  data->CursorPos = data->SelectionStart = data->SelectionEnd = cursor;
  return 0;
}
