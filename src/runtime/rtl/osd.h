// The on-screen display: a status line (measured frame rate, turbo), one
// timed message and a volume bar, each rendered in software into a picture
// of its own that the host lays over the frame (overlay images, see
// overlay.h) or, on the SDL renderer path, draws as a texture. Pictures are
// redrawn only when their content changed, and the display says when one
// just disappeared so that the host presents once more to erase it.
// Main thread only.
#pragma once
#include <cstdint>

struct SDL_Renderer;

// The display's time sources: the millisecond tick for message and volume
// expiry, a performance counter and its frequency for the frame rate. Null
// fields (and a null clock) use SDL's.
struct SnesOsdClock {
  uint64_t (*ticks_ms)(void);
  uint64_t (*counter)(void);
  uint64_t (*frequency)(void);
};
void snes_osd_set_clock(const SnesOsdClock *clock);
// Back to the state at start (tests); keeps the clock.
void snes_osd_reset(void);

// Once per presented frame: measures the rate, refreshes the status line.
void snes_osd_note_frame(void);
// The running average over the last 64 frames (the samples so far before
// 64 were taken); 0 with none.
float snes_osd_fps(void);
void snes_osd_toggle_fps(void);
void snes_osd_set_fps_visible(bool visible);
bool snes_osd_fps_visible(void);
void snes_osd_set_turbo(bool turbo);
bool snes_osd_turbo(void);

// Shows the message (at most 63 characters) for the duration; 2000 ms when
// the duration is 0 or less. Replaces any message showing.
void snes_osd_push(const char *message, int duration_ms);
// "Slot %d saved" / "loaded" / "empty", n as the player sees it.
void snes_osd_push_slot_saved(int n);
void snes_osd_push_slot_loaded(int n);
void snes_osd_push_slot_empty(int n);
// The volume bar for 1500 ms, percent cut to 0..100.
void snes_osd_note_volume(int percent);

// Overlay images: the text picture, and the 60 x 160 volume bar.
bool snes_osd_image(const uint32_t **pixels_out, int *width_out, int *height_out);
bool snes_osd_volume_image(const uint32_t **pixels_out, int *width_out, int *height_out);

// Something shows, or something just disappeared.
bool snes_osd_needs_present(void);
void snes_osd_present_done(void);
// Draws the text picture at (8, 8) with the renderer (a streaming texture
// kept between calls), then counts as presented.
void snes_osd_draw_sdl(SDL_Renderer *renderer);
