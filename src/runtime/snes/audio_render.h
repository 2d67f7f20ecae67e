// The only producer of host audio: resamples the S-DSP output ring to the
// host rate around a target fill, fades in after a start, fades a held
// sample out on underflow, mixes the MSU-1 and mod voices, and crossfades
// across fast-forward discontinuities.
#pragma once
#include <cstdint>

constexpr int kRenderTargetFill = 2136;
constexpr int kRenderFadeLen = 64;
constexpr int kRenderRecoveryLen = 128;

extern int32_t g_audio_recovery_remaining;
extern int16_t g_audio_recovery_anchor_l, g_audio_recovery_anchor_r;
extern int16_t g_audio_last_output_l, g_audio_last_output_r;

// Fills n interleaved stereo frames; takes the audio lock for the whole call.
void RtlRenderAudio(int16_t *buffer, int n, int channels);
// Back to the start state, held sample kept (machine reset; the caller
// holds the audio lock). Also turns fast-forward off.
void rtl_audio_render_reset();
// After a snapshot load: like the reset but the recovery crossfade, the
// fast-forward flag and the last outputs are kept as well.
void rtl_audio_render_reset_after_load();

// Read-only view of the renderer state (diagnostics and tests).
struct RtlRenderState {
  double phase;
  double occ_ema;
  uint8_t primed;
  uint8_t starved;
  uint32_t fade_pos;
  uint32_t fade_out;
  int16_t hold_l, hold_r;
};
RtlRenderState rtl_audio_render_state();
