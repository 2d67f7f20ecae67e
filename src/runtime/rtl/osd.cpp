// On-screen display.
#include "runtime/rtl/osd.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "runtime/rtl/overlay.h"

namespace {

enum {
  kFpsSamples = 64,
  kTextMax = 63,
  kRowChars = 64,
  // The text picture at its widest: 64 characters of 16 pixels plus 4 pixels of margin each side
  // (1032); kImgMaxH is 8 + 16 * 2 + 2, the height with two rows.
  kImgMaxW = 16 * kRowChars + 8,
  kImgMaxH = 42,
  kVolW = 60,
  kVolH = 160,
  kMessageDefaultMs = 2000,
  kVolumeMs = 1500,
};

// Plain functions so that they fit the function pointers of SnesOsdClock.
uint64_t sdl_ticks(void) { return SDL_GetTicks(); }
uint64_t sdl_counter(void) { return SDL_GetPerformanceCounter(); }
uint64_t sdl_frequency(void) { return SDL_GetPerformanceFrequency(); }

struct Osd {
  bool fps_visible;
  bool turbo;
  // A ring of the last 64 rates; fps_pos is the slot written next, and fps_average holds the
  // ring's sum divided by 64, updated one sample at a time.
  float fps_history[kFpsSamples];
  int fps_pos;
  bool fps_filled;
  float fps_average;
  // The counter reading at the previous frame; 0 means none taken yet.
  uint64_t fps_last_tick;

  char status[kTextMax + 1];
  bool status_active;
  char msg[kTextMax + 1];
  bool msg_active;
  uint64_t expire_ms;
  uint32_t img[kImgMaxW * kImgMaxH];
  int img_w, img_h;
  int img_dirty;  // 0: redraw before handing out
  // Set when a picture has just disappeared; cleared once the host has presented.
  bool needs_clear;

  int vol_percent = -1;  // none yet
  bool vol_active;
  uint64_t vol_expire_ms;
  bool vol_dirty;
  uint32_t vol_img[kVolW * kVolH];

  // Texture cache for snes_osd_draw_sdl, rebuilt when the picture size or the renderer changes.
  SDL_Texture *tex;
  int tw, th;
  SDL_Renderer *ren;

  // Installed by tests; a reset keeps it.
  SnesOsdClock clock = {sdl_ticks, sdl_counter, sdl_frequency};
};

Osd s_osd;

uint64_t now_ms(void) { return s_osd.clock.ticks_ms(); }
// Signed difference so a wrapped tick still compares right.
bool reached(uint64_t now, uint64_t when) { return (int64_t)(now - when) >= 0; }

void status_refresh(void) {
  char text[kTextMax + 1];
  // Rounds to the nearest whole rate: 59.6 shows as 60.
  int fps = (int)std::floor(snes_osd_fps() + 0.5f);
  if (s_osd.fps_visible && s_osd.turbo)
    snprintf(text, sizeof(text), "%d FPS  TURBO", fps);
  else if (s_osd.fps_visible)
    snprintf(text, sizeof(text), "%d FPS", fps);
  else if (s_osd.turbo)
    snprintf(text, sizeof(text), "TURBO");
  else
    text[0] = 0;
  // Returning on unchanged text keeps the picture from being redrawn each frame; the FPS text
  // changes only when the rounded rate does.
  if (strcmp(text, s_osd.status) == 0) return;
  memcpy(s_osd.status, text, sizeof(text));
  bool was = s_osd.status_active;
  s_osd.status_active = text[0] != 0;
  // A status that just went empty asks the host for one more present to erase it.
  if (was && !s_osd.status_active) s_osd.needs_clear = true;
  s_osd.img_dirty = 0;
}

void expire_message(void) {
  // Expiry is checked only when the picture or presentation is asked for, so an expired message
  // lingers in memory until then.
  if (!s_osd.msg_active || !reached(now_ms(), s_osd.expire_ms)) return;
  s_osd.msg_active = false;
  s_osd.msg[0] = 0;
  s_osd.needs_clear = true;
  s_osd.img_dirty = 0;
}

// Row r of the text picture: FONT8X8 at twice its size, 4 pixels in.
void draw_text_row(const char *text, int row) {
  // The row argument counts in 2-pixel units: rows 2 and 11 put the lines at y 4 and y 22; bit c
  // of a glyph row becomes a 2 x 2 square at x 16 * i + 4 + 2 * c.
  for (int i = 0; i < kRowChars && text[i]; i++) {
    const uint8_t *glyph = snes_ovl_font8x8_glyph((unsigned char)text[i]);
    for (int j = 0; j < 8; j++)
      for (int c = 0; c < 8; c++)
        if (glyph[j] >> c & 1)
          snes_ovl_fill_rect(s_osd.img, s_osd.img_w, s_osd.img_h, 16 * i + 4 + 2 * c, 2 * (row + j), 2, 2,
                             0xFFFFFFFFu);
  }
}

void redraw_text(void) {
  // Status first, then the message: at most two rows.
  const char *rows[2];
  int n = 0;
  if (s_osd.status_active) rows[n++] = s_osd.status;
  if (s_osd.msg_active) rows[n++] = s_osd.msg;
  int longest = 0;
  for (int i = 0; i < n; i++) {
    int len = (int)strlen(rows[i]);
    if (len > longest) longest = len;
  }
  // The clamp keeps the width within kImgMaxW. A lone 10-character message gives 168 x 24; two
  // rows give height 42.
  if (longest > kRowChars) longest = kRowChars;
  s_osd.img_w = 16 * longest + 8;
  s_osd.img_h = 8 + 16 * n + (n == 2 ? 2 : 0);
  // Only the first img_w * img_h pixels are used, packed at the current width, so the buffer
  // serves any size up to the maximum.
  snes_ovl_fill_rect(s_osd.img, s_osd.img_w, s_osd.img_h, 0, 0, s_osd.img_w, s_osd.img_h, 0xFF202020u);
  for (int i = 0; i < n; i++) draw_text_row(rows[i], i == 0 ? 2 : 11);
  s_osd.img_dirty = 1;
}

void redraw_volume(void) {
  uint32_t *p = s_osd.vol_img;
  // The whole bar picture is a translucent background (alpha 0xC0), with a 16 x 128 track at (22,
  // 4).
  for (uint32_t &px : s_osd.vol_img) px = 0xC0202020u;
  snes_ovl_fill_rect(p, kVolW, kVolH, 22, 4, 16, 128, 0xFF505050u);
  // Percent maps to 0..64 steps, rounded, then doubled: 50% gives (3200 + 50) / 100 = 32, so 64
  // pixels, grown up from y 132, the track's bottom.
  int f = 2 * ((s_osd.vol_percent * 64 + 50) / 100);
  snes_ovl_fill_rect(p, kVolW, kVolH, 22, 132 - f, 16, f, 0xFFFFFFFFu);
  // Tick marks beside the track at its quarter heights, 32 pixels apart from y 4.
  for (int y : {36, 68, 100}) {
    snes_ovl_fill_rect(p, kVolW, kVolH, 20, y, 2, 2, 0xFFC0C0C0u);
    snes_ovl_fill_rect(p, kVolW, kVolH, 38, y, 2, 2, 0xFFC0C0C0u);
  }
  char label[8];
  int len = snprintf(label, sizeof(label), "%d%%", s_osd.vol_percent);
  // Centres the label on x 30 with 16-pixel characters: "50%" has length 3, so it starts at 6 and
  // ends at 54.
  int x0 = 30 - 8 * len;
  for (int i = 0; i < len; i++) {
    const uint8_t *glyph = snes_ovl_font8x8_glyph((unsigned char)label[i]);
    for (int j = 0; j < 8; j++)
      for (int c = 0; c < 8; c++)
        if (glyph[j] >> c & 1) snes_ovl_fill_rect(p, kVolW, kVolH, x0 + 16 * i + 2 * c, 138 + 2 * j, 2, 2, 0xFFFFFFFFu);
  }
}

// Used when the FPS display turns on, so the average starts fresh; fps_last_tick 0 makes the next
// frame only take a reading.
void clear_ring(void) {
  memset(s_osd.fps_history, 0, sizeof(s_osd.fps_history));
  s_osd.fps_pos = 0;
  s_osd.fps_filled = false;
  s_osd.fps_average = 0;
  s_osd.fps_last_tick = 0;
}

}  // namespace

void snes_osd_set_clock(const SnesOsdClock *clock) {
  // Every call starts again from the SDL sources, so a field left null reverts rather than keeping
  // an earlier clock.
  s_osd.clock = {sdl_ticks, sdl_counter, sdl_frequency};
  if (!clock) return;
  if (clock->ticks_ms) s_osd.clock.ticks_ms = clock->ticks_ms;
  if (clock->counter) s_osd.clock.counter = clock->counter;
  if (clock->frequency) s_osd.clock.frequency = clock->frequency;
}

void snes_osd_reset(void) {
  // The texture is destroyed before the reset drops its pointer; the clock is saved and put back.
  if (s_osd.tex) SDL_DestroyTexture(s_osd.tex);
  const SnesOsdClock clock = s_osd.clock;
  s_osd = Osd{};
  s_osd.clock = clock;
}

void snes_osd_note_frame(void) {
  uint64_t reading = s_osd.clock.counter();
  uint64_t frequency = s_osd.clock.frequency();
  // No sample on the first frame, with a zero frequency, or for a repeated reading, which would
  // divide by zero.
  if (reading != s_osd.fps_last_tick && frequency != 0 && s_osd.fps_last_tick != 0) {
    float rate = (float)((double)frequency / (double)(reading - s_osd.fps_last_tick));
    // Adds the new rate and drops the one it overwrites, each over 64; while the ring fills, the
    // dropped samples are zero.
    s_osd.fps_average += (rate - s_osd.fps_history[s_osd.fps_pos]) / (float)kFpsSamples;
    s_osd.fps_history[s_osd.fps_pos] = rate;
    s_osd.fps_pos = (s_osd.fps_pos + 1) % kFpsSamples;
    if (s_osd.fps_pos == 0) s_osd.fps_filled = true;
    // Only the FPS text depends on the rate; a turbo-only status needs no refresh here.
    if (s_osd.fps_visible) status_refresh();
  }
  s_osd.fps_last_tick = reading;
}

float snes_osd_fps(void) {
  if (s_osd.fps_filled) return s_osd.fps_average;
  if (s_osd.fps_pos == 0) return 0;
  // Before the ring fills the average still divides by 64, so scale back: 10 samples of 60 hold
  // 9.375, and 9.375 * 64 / 10 gives 60.
  return s_osd.fps_average * (float)kFpsSamples / (float)s_osd.fps_pos;
}

void snes_osd_toggle_fps(void) {
  s_osd.fps_visible = !s_osd.fps_visible;
  if (s_osd.fps_visible) clear_ring();
  status_refresh();
}

void snes_osd_set_fps_visible(bool visible) {
  // Goes through the toggle so that turning on clears the ring and the status is refreshed.
  if (visible != s_osd.fps_visible) snes_osd_toggle_fps();
}

bool snes_osd_fps_visible(void) { return s_osd.fps_visible; }

void snes_osd_set_turbo(bool turbo) {
  if (turbo == s_osd.turbo) return;
  s_osd.turbo = turbo;
  status_refresh();
}

bool snes_osd_turbo(void) { return s_osd.turbo; }

void snes_osd_push(const char *message, int duration_ms) {
  // A null or empty message is ignored and any message showing stays.
  if (!message || !*message) return;
  snprintf(s_osd.msg, sizeof(s_osd.msg), "%s", message);
  s_osd.msg_active = true;
  s_osd.expire_ms = now_ms() + (uint64_t)(duration_ms > 0 ? duration_ms : kMessageDefaultMs);
  s_osd.img_dirty = 0;
}

static void push_slot(const char *format, int n) {
  char text[kTextMax + 1];
  // The format takes one %d; the result is cut to 63 characters.
  snprintf(text, sizeof(text), format, n);
  snes_osd_push(text, kMessageDefaultMs);
}

void snes_osd_push_slot_saved(int n) { push_slot("Slot %d saved", n); }
void snes_osd_push_slot_loaded(int n) { push_slot("Slot %d loaded", n); }
void snes_osd_push_slot_empty(int n) { push_slot("Slot %d empty", n); }

void snes_osd_note_volume(int percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  // Only a changed value forces a redraw; the same percent again just extends the timer.
  if (percent != s_osd.vol_percent) s_osd.vol_dirty = true;
  s_osd.vol_percent = percent;
  s_osd.vol_active = true;
  // Each call restarts the 1500 ms from now.
  s_osd.vol_expire_ms = now_ms() + kVolumeMs;
}

bool snes_osd_image(const uint32_t **pixels_out, int *width_out, int *height_out) {
  expire_message();
  // Neither row showing: no picture is reported.
  if (!s_osd.msg_active && !s_osd.status_active) return snes_ovl_image_out(nullptr, 0, 0, pixels_out, width_out, height_out);
  if (s_osd.img_dirty == 0) redraw_text();
  return snes_ovl_image_out(s_osd.img, s_osd.img_w, s_osd.img_h, pixels_out, width_out, height_out);
}

bool snes_osd_volume_image(const uint32_t **pixels_out, int *width_out, int *height_out) {
  // Before expiry the bar is redrawn only when the percent changed.
  if (s_osd.vol_active && !reached(now_ms(), s_osd.vol_expire_ms)) {
    if (s_osd.vol_dirty) {
      redraw_volume();
      s_osd.vol_dirty = false;
    }
    return snes_ovl_image_out(s_osd.vol_img, kVolW, kVolH, pixels_out, width_out, height_out);
  }
  // The first call after expiry switches the bar off and asks for one more present to erase it.
  if (s_osd.vol_active) {
    s_osd.vol_active = false;
    s_osd.needs_clear = true;
  }
  return snes_ovl_image_out(nullptr, 0, 0, pixels_out, width_out, height_out);
}

// Expires the message and the volume bar as a side effect; while either row shows or the bar is up
// the answer is true, else whether something just disappeared.
bool snes_osd_needs_present(void) {
  if (s_osd.msg_active) {
    if (!reached(now_ms(), s_osd.expire_ms)) return true;
    expire_message();
  }
  if (s_osd.status_active) return true;
  if (!s_osd.vol_active) return s_osd.needs_clear;
  if (reached(now_ms(), s_osd.vol_expire_ms)) {
    s_osd.vol_active = false;
    s_osd.needs_clear = true;
    return true;
  }
  return true;
}

void snes_osd_present_done(void) { s_osd.needs_clear = false; }

void snes_osd_draw_sdl(SDL_Renderer *renderer) {
  if (!renderer) return;
  const uint32_t *pixels;
  int w, h;
  if (snes_osd_image(&pixels, &w, &h)) {
    // A new texture on first use, on a size change or for another renderer; the old one is
    // destroyed first.
    if (!s_osd.tex || s_osd.tw != w || s_osd.th != h || s_osd.ren != renderer) {
      if (s_osd.tex) SDL_DestroyTexture(s_osd.tex);
      s_osd.tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      s_osd.tw = s_osd.tex ? w : 0;
      s_osd.th = s_osd.tex ? h : 0;
      s_osd.ren = s_osd.tex ? renderer : nullptr;
      // On a failed creation the cached size and renderer are reset so the next call tries again.
      if (!s_osd.tex) {
        s_osd.needs_clear = false;
        return;
      }
      SDL_SetTextureBlendMode(s_osd.tex, SDL_BLENDMODE_BLEND);
    }
    // Pitch 4 * w because an overlay image's rows are exactly w pixels long.
    SDL_UpdateTexture(s_osd.tex, nullptr, pixels, 4 * w);
    SDL_FRect dst = {8.0f, 8.0f, (float)w, (float)h};
    SDL_RenderTexture(renderer, s_osd.tex, nullptr, &dst);
  }
  // Counts as presented even with no picture, which ends the extra present owed after something
  // disappeared.
  s_osd.needs_clear = false;
}
