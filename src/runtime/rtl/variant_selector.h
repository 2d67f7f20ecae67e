// The in-game variant selector: while the game shows a screen that the
// active variant names (one WRAM byte holds a given value, typically the
// title screen), the player browses the other variants of the active
// variant's selector group with Left and Right, their three save profiles
// with Up and Down, and picks one with A or Start. Browsing is filtered out
// of the pad word the game sees; a chosen switch goes to the host once, and
// the host prepares the variant (snes_variants.h), rebuilds the machine and
// calls sync. Main thread, in frame order: filter before the frame, draw
// after it.
#pragma once
#include <cstdint>

struct SnesVariant;

// Rebuilds the group, highlights the active variant and its profile, drops
// a pending switch and the guard. Called when a variant becomes active.
void snes_variant_selector_sync(void);
// The pad word for the game; wram is the 128 KB WRAM or null.
uint16_t snes_variant_selector_filter_input(uint16_t pad, const uint8_t *wram);
// 1 once for each chosen switch (clearing it), else 0.
int snes_variant_selector_take_switch(const SnesVariant **variant_out, int *profile_out);
bool snes_variant_selector_visible(void);
int snes_variant_selector_highlight_index(void);
int snes_variant_selector_highlight_profile(void);
// Draws the one-band selector over a 32-bit ARGB frame when it shows.
void snes_variant_selector_draw(uint32_t *pixels, int pitch_bytes, int width, int height);
// Tests: the state at start.
void snes_variant_selector_reset(void);
