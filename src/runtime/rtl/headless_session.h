// Running the console with no window and no audio device: the code path of
// the headless runner and of the whole-console benchmarks and tests. One
// session at a time (the console model is process-wide).
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/rtl/run_frame.h"

inline constexpr int kHeadlessPitchPixels = 256, kHeadlessRows = 240;

inline constexpr int kHeadlessFullPitchPixels = 512, kHeadlessFullRows = 2 * kHeadlessRows;
inline constexpr int kHeadlessWidePitchPixels = 256 + 2 * 272;

struct HeadlessSession {
  uint32_t pixels[kHeadlessPitchPixels * kHeadlessRows];  // 0x00RRGGBB, 256 per row
  bool draw;             // draw every frame
  uint32_t render_flags; // of PpuBeginDrawing: bit 0 the tile renderer, else the per-pixel one
  // Also keep the picture at the console's full resolution (hi-res columns,
  // both interlaced fields); headless_session_picture hands it out.
  bool full_res;
  uint32_t full_pixels[kHeadlessFullPitchPixels * kHeadlessFullRows];
  uint32_t narrow_tall[256 * 2 * 224];  // a 256 x 448 picture, made when one is due
  // Widescreen columns drawn on each side (0 to 272), set on the picture
  // processor before every frame is drawn; above 0 the picture is the wide
  // one, 256 + 2 x extra columns by 224 rows.
  int extra;
  uint32_t wide_pixels[kHeadlessWidePitchPixels * kHeadlessRows];
  // Called after the frame's drawing setup and before it is drawn: the place
  // of a title layer's per-frame widescreen policy (bands, shadow map).
  void (*before_draw)(void *context);
  void *before_draw_context;
  FILE *wav;             // S-DSP output appended here when set (32 kHz stereo)
  uint64_t wav_frames;   // stereo frames written
  uint64_t audio_frames; // stereo frames drained in all
};

// Builds the console for the image (forced_type: a CartType or 0 for the
// header's choice), registers the installed title's game (RtlTitleHooks) and
// leaves the session ready; refuses when no title is installed.
bool headless_session_open(HeadlessSession *s, const uint8_t *rom, int length, uint8_t forced_type, char *error,
                           int error_size);
void headless_session_close(HeadlessSession *s);
// One frame: run, draw (when enabled), drain the S-DSP ring. With run-ahead
// on (snes_runahead_set_frames) the frame runs through it and the picture is
// the speculative one.
void headless_session_frame(HeadlessSession *s, FrameInputs inputs);
// The last frame's picture at the console's resolution: 256 or 512 columns
// (a hi-res line), 224 or 448 rows (an interlaced line; the other field's
// rows are the previous frame's). Without full_res always the 256 x 224
// picture. With extra columns the wide picture instead. `pitch` in bytes.
void headless_session_picture(const HeadlessSession *s, const uint32_t **pixels, uint32_t *pitch, int *width,
                              int *height);

// Button name (B Y Select Start Up Down Left Right A X L R) to its pad bit,
// or -1.
int headless_button_bit(const char *name, size_t length);
// RIFF/WAVE writing for 16-bit stereo at 32000 Hz.
bool headless_wav_begin(FILE *f);
bool headless_wav_finish(FILE *f, uint64_t frames);
