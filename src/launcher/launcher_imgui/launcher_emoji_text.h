// Emoji in launcher texts drawn through the font atlas: each emoji sequence
// met in a text becomes a sprite with a private-use code point (U+F0000 plus
// its index) that the front-end loop uploads as a coloured glyph.
// `emoji_display` swaps sequences for those code points, `emoji_restore`
// swaps them back before a text leaves the launcher, and the input callback
// keeps typed emoji shown as glyphs.
#pragma once
#include <cstdint>

#include "launcher/launcher_imgui/launcher_screens.h"  // the sprites (EmojiSprite, g_emoji_*)

struct ImGuiInputTextCallbackData;

constexpr uint32_t kEmojiFirstCodepoint = 0xF0000;
constexpr int kEmojiMaxSprites = 1024;
constexpr uint64_t kEmojiMaxBytes = 0x7FFFFF;

// Always NUL-terminated within `size`; a glyph that would not fit ends the copy.
void emoji_display(const char *text, char *out, int size);
// `out` holds 1024 bytes.
void emoji_restore(const char *text, char *out);
int emoji_input_callback(ImGuiInputTextCallbackData *data);
// Forgets every sprite (tests, and a new atlas).
void emoji_reset(void);
