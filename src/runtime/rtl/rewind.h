// Rewind: a ring of recent save states, one every few frames, each with a
// 128 x 112 thumbnail of the picture at that moment. The player opens a
// browser, steps back along a filmstrip and either commits to a snapshot
// (the machine jumps back and the newer snapshots are dropped) or closes it.
// The host configures at start and after every save-state load (shutdown,
// then configure), offers each presented frame and each simulated frame, and
// lays the browser's 512 x 176 picture (an overlay image, overlay.h) over the
// frame. Main thread only.
#pragma once
#include <cstdint>

enum { kRewindStripW = 512, kRewindStripH = 176, kRewindThumbW = 128, kRewindThumbH = 112 };

// The host's settings: depth and interval are kept only when above 0.
void snes_rewind_set_defaults(bool enabled, int depth, int interval);
// Settles rewind once (again only after snes_rewind_shutdown): the host's
// settings, then CORVANE_REWIND, CORVANE_REWIND_DEPTH (4..240) and
// CORVANE_REWIND_INTERVAL (1..60).
void snes_rewind_configure(void);
// Frees the ring; back to unconfigured.
void snes_rewind_shutdown(void);
bool snes_rewind_enabled(void);
int snes_rewind_depth(void);
int snes_rewind_interval(void);
// Snapshots stored.
int snes_rewind_count(void);

// After each simulated frame.
void snes_rewind_note_frame(void);
// Each presented frame: 32-bit pixels, rows width pixels apart.
void snes_rewind_note_framebuffer(const uint32_t *pixels, int width, int height);

// The browser. Open needs at least two snapshots; step < 0 goes one older,
// anything else one newer.
bool snes_rewind_open(void);
bool snes_rewind_is_open(void);
void snes_rewind_step(int direction);
int snes_rewind_selection(void);
float snes_rewind_selected_seconds(void);
void snes_rewind_commit(void);
void snes_rewind_close(void);
// Overlay image, 512 x 176, while the browser is open.
bool snes_rewind_overlay_image(const uint32_t **pixels_out, int *width_out, int *height_out);
