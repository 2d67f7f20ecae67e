/*
 * Drives one console session without a window. Open registers the installed title's game and
 * builds the machine. Each frame runs, either directly or through run-ahead, then draws into the
 * session's buffers and drains the S-DSP samples. headless_session_picture then picks the buffer
 * that holds the last frame. The session owns only buffers and counters; the machine is global, so
 * close must come before another open.
 */
#include "runtime/rtl/headless_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "runtime/snes/audio_lock.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bindings.h"
#include "runtime/ppu/ppu_widescreen.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/rtl/runahead.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"

bool headless_session_open(HeadlessSession *s, const uint8_t *rom, int length, uint8_t forced_type, char *error,
                           int error_size) {
  memset(s->pixels, 0, sizeof(s->pixels));
  s->wav_frames = 0;
  s->audio_frames = 0;
  const GameInfo *game = g_rtl_title.game;
  if (!game) {
    if (error && error_size > 0) snprintf(error, (size_t)error_size, "no title installed");
    return false;
  }
  RtlRegisterGame(game);
  // Overrides the default that RtlRegisterGame just set from tier2_default: headless runs start
  // with tier-2 capture off.
  tier2_capture_set_default_enabled(0);
  if (!snes_machine_build_mapped(rom, length, forced_type, error, error_size)) return false;
  // Runs only after the machine is built, so the title's reset acts on the new machine.
  if (game->session_reset) game->session_reset();
  return true;
}

void headless_session_close(HeadlessSession *s) {
  (void)s;
  // Unbinds the session's buffers from the PPU before the machine is freed, so nothing keeps
  // pointing into the session.
  if (g_snes && g_snes->ppu) PpuBeginDrawing(g_snes->ppu, nullptr, 0, 0, 0);
  snes_machine_free();
}

static void drain_audio(HeadlessSession *s) {
  if (!g_snes || !g_snes->apu || !g_snes->apu->dsp) return;
  int16_t buf[1024 * 2];
  // Takes up to 1024 stereo frames per locked call. A short read means the ring is empty, so the
  // loop stops without another call.
  for (;;) {
    RtlApuLock();
    int n = dsp_getSamples(g_snes->apu->dsp, buf, 1024);
    RtlApuUnlock();
    if (n <= 0) break;
    s->audio_frames += (uint64_t)n;
    if (s->wav) {
      uint8_t bytes[1024 * 4];
      // Each int16 sample becomes two little-endian bytes: n stereo frames are 2n samples and 4n
      // bytes, e.g. 1024 frames give 4096 bytes.
      for (int i = 0; i < n * 2; i++) {
        bytes[i * 2] = (uint8_t)buf[i];
        bytes[i * 2 + 1] = (uint8_t)((uint16_t)buf[i] >> 8);
      }
      fwrite(bytes, 4, (size_t)n, s->wav);
      s->wav_frames += (uint64_t)n;
    }
    if (n < 1024) break;
  }
}

static void draw_frame(HeadlessSession *s) {
  if (s->draw && g_snes && g_snes->ppu && g_rtl_game_info && g_rtl_game_info->draw_ppu_frame) {
    Ppu *ppu = g_snes->ppu;
    // Wide mode draws straight into the widescreen buffer and skips the hi-res surface and the 256
    // x 448 copy.
    if (s->extra > 0) {
      PpuBeginDrawing(ppu, s->wide_pixels, sizeof(s->wide_pixels), kHeadlessWidePitchPixels * 4, s->render_flags);
      PpuSetExtraSpace(ppu, static_cast<uint16_t>(s->extra));
      if (s->before_draw) s->before_draw(s->before_draw_context);
      g_rtl_game_info->draw_ppu_frame();
      return;
    }
    PpuBeginDrawing(ppu, s->pixels, sizeof(s->pixels), kHeadlessPitchPixels * 4, s->render_flags);
    if (s->before_draw) s->before_draw(s->before_draw_context);
    if (s->full_res) PpuBindHiresSurface(ppu, s->full_pixels, sizeof(s->full_pixels), kHeadlessFullPitchPixels * 4);
    g_rtl_game_info->draw_ppu_frame();
    // Unbound after the draw, so a later frame without full_res does not write into full_pixels.
    PpuBindHiresSurface(ppu, nullptr, 0, 0);
    int width = 256, height = 224;
    PpuFramePictureSize(ppu, &width, &height);
    if (s->full_res && width == 256 && height == 448) {
      // An interlaced frame without hi-res lines: every other column of the
      // full picture.
      for (int y = 0; y < height; y++)
        for (int x = 0; x < 256; x++)
          s->narrow_tall[y * 256 + x] = s->full_pixels[y * kHeadlessFullPitchPixels + 2 * x + 1];
    }
  }
}

// With run-ahead the picture is the one the machine holds at phase 1, before
// it goes back to the real frame. The real frame is drawn too (phase 0), as a
// plain run draws it: its HDMA writes belong to the machine that goes on.
static void runahead_capture(void *context, int /*phase*/) { draw_frame(static_cast<HeadlessSession *>(context)); }

void headless_session_frame(HeadlessSession *s, FrameInputs inputs) {
  bool ran = false;
  if (snes_runahead_active()) {
    snes_runahead_set_capture(runahead_capture, s);
    // A zero return from run-ahead falls back to the ordinary run and draw below.
    ran = snes_runahead_run_frame(inputs) != 0;
  }
  if (!ran) {
    RtlRunFrame(inputs);
    draw_frame(s);
  }
  drain_audio(s);
}

void headless_session_picture(const HeadlessSession *s, const uint32_t **pixels, uint32_t *pitch, int *width,
                              int *height) {
  // The width counts at most 272 extra columns per side, e.g. extra 64 gives 256 + 128 = 384
  // columns.
  if (s->extra > 0) {
    *pixels = s->wide_pixels;
    *pitch = kHeadlessWidePitchPixels * 4;
    *width = 256 + 2 * std::min(s->extra, 272);
    *height = 224;
    return;
  }
  int w = 256, h = 224;
  if (s->full_res && g_snes && g_snes->ppu) PpuFramePictureSize(g_snes->ppu, &w, &h);
  *width = w;
  *height = h;
  // 256 x 224 comes from pixels, and 256 x 448 from the narrow_tall copy made by draw_frame. Wider
  // pictures come from full_pixels, whose pitch doubles to 4096 bytes at 224 rows.
  if (w == 256 && h == 224) {
    *pixels = s->pixels;
    *pitch = kHeadlessPitchPixels * 4;
  } else if (w == 256) {
    *pixels = s->narrow_tall;
    *pitch = 256 * 4;
  } else {
    // Without interlace both rows of a line are the same: take every other.
    *pixels = s->full_pixels;
    *pitch = kHeadlessFullPitchPixels * 4 * (h == 224 ? 2 : 1);
  }
}

int headless_button_bit(const char *name, size_t length) {
  // Names match without case but at exact length, so "St" or "Starts" gives -1. The index is the
  // serial-order bit, B 0 to R 11.
  static const char *const kNames[12] = {"B", "Y", "Select", "Start", "Up", "Down", "Left", "Right", "A", "X", "L", "R"};
  for (int i = 0; i < 12; i++)
    if (strlen(kNames[i]) == length && strncasecmp(kNames[i], name, length) == 0) return i;
  return -1;
}

static void put_le(uint8_t *p, uint32_t v, int n) {
  for (int i = 0; i < n; i++) p[i] = (uint8_t)(v >> (8 * i));
}

static void wav_header(uint8_t *h, uint64_t frames) {
  // The data length is capped at 0xFFFFFFD0, so 36 + data still fits the 32-bit RIFF size field.
  uint32_t data = (uint32_t)(frames * 4 > 0xFFFFFFD0u ? 0xFFFFFFD0u : frames * 4);
  memcpy(h, "RIFF", 4);
  put_le(h + 4, 36 + data, 4);
  memcpy(h + 8, "WAVEfmt ", 8);
  put_le(h + 16, 16, 4);
  put_le(h + 20, 1, 2);       // PCM
  put_le(h + 22, 2, 2);       // stereo
  put_le(h + 24, 32000, 4);   // the S-DSP's output rate
  put_le(h + 28, 32000 * 4, 4);
  put_le(h + 32, 4, 2);
  put_le(h + 34, 16, 2);
  memcpy(h + 36, "data", 4);
  put_le(h + 40, data, 4);
}

bool headless_wav_begin(FILE *f) {
  uint8_t h[44];
  // Zero length for now; headless_wav_finish rewrites the same 44 bytes once the frame count is
  // known.
  wav_header(h, 0);
  return fwrite(h, 1, 44, f) == 44;
}

bool headless_wav_finish(FILE *f, uint64_t frames) {
  uint8_t h[44];
  wav_header(h, frames);
  if (fseek(f, 0, SEEK_SET) != 0) return false;
  return fwrite(h, 1, 44, f) == 44;
}
