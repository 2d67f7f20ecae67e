// The in-game save-state menu: SELECT+R opens twelve slots (shown 01 to 12)
// with a thumbnail of the frame each was saved on; the pad or the keyboard
// moves between them, A (or the host's load key) loads, X saves, B, Escape
// or Backspace close. While it is open the host freezes the game and lays
// the menu's 512 x 448 picture over the last frame. The thumbnail lies
// beside the slot file in "<slot path>.thumb":
//
//   offset 0  "STHB"
//          4  width, 128 (u32 little-endian)
//          8  height, 112
//         12  128 x 112 pixels 0xAARRGGBB, rows from the top, alpha 0xFF
//
// and counts only when the header reads back exactly and every pixel is
// there. In a netplay session only the session's host drives the menu and
// every peer saves or loads the same slot on the same frame; this build has
// no transport, so the menu always runs as a single player's.
// Main thread only.
#pragma once
#include <cstdint>

enum {
  kSnesMenuSlots = 12,
  kSnesThumbW = 128,
  kSnesThumbH = 112,
  kSnesThumbFileSize = 12 + kSnesThumbW * kSnesThumbH * 4,
  kSnesMenuW = 512,
  kSnesMenuH = 448,
  kSnesMenuHeaderH = 40,  // the header bar with the "SAVE STATES" title
  kSnesMenuComposePixels = 0x40000,
};

// Composes the frame as the player sees it into dst (capacity in pixels);
// true with its size.
typedef bool (*SnesSavestateMenuCompose)(uint32_t *dst, int capacity, int *width, int *height);

// Closed, slot 01 selected, no guard, no thumbnails (tests); keeps the
// compose operation.
void snes_savestate_menu_reset(void);

// For the desktop host. Pad words are PadState bits.
int snes_savestate_menu_poll_open(uint16_t pad);
bool snes_savestate_menu_is_open(void);
int snes_savestate_menu_selected(void);
void snes_savestate_menu_poll_nav(uint16_t pad, uint64_t now_ms);
// Key codes as the windowing library gives them: printable keys carry their
// character, Escape 27, Backspace 8. Repeats are ignored.
void snes_savestate_menu_handle_key(int key, bool repeat);
void snes_savestate_menu_close(void);
// The pad word for the game: buttons held when the menu closed stay
// withheld until released.
uint16_t snes_savestate_menu_filter_guest_input(uint16_t pad);
// Each presented frame (rows of exactly width pixels), for the thumbnail.
void snes_savestate_menu_note_frame(const uint32_t *pixels, int width, int height);
void snes_savestate_menu_set_compose(SnesSavestateMenuCompose compose);
// Overlay image, 512 x 448, while open.
bool snes_savestate_menu_overlay_image(const uint32_t **pixels_out, int *width_out, int *height_out);
// The status line ("" when there is nothing to report).
const char *snes_savestate_menu_status(void);
// After a save of slot `slot` (from 0) made outside the menu, such as by the
// save keys: writes the slot's thumbnail as the menu's own saves do, so the
// browser shows the picture of every save. False when no thumbnail could be
// written.
bool snes_savestate_menu_write_thumbnail(int slot);

// For the netplay layer, which drives the menu on every machine of a session.
void snes_savestate_menu_netplay_show(void);
void snes_savestate_menu_netplay_hide(void);
void snes_savestate_menu_netplay_cursor(int slot);
// The status becomes the format filled with slot + 1 (one int conversion).
void snes_savestate_menu_netplay_status(const char *format, int slot) __attribute__((format(printf, 1, 0)));
int snes_savestate_menu_netplay_write_slot(int slot);

// The thumbnail file at path: true with the 128 x 112 pixels when it is
// whole and well-formed.
bool snes_savestate_thumb_read(const char *path, uint32_t *pixels);
