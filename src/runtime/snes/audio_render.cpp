// Host audio renderer: S-DSP ring -> host rate, with priming, fade-in,
// underflow fade-out, MSU-1 and mod mixing and the fast-forward crossfade.
#include "runtime/snes/audio_render.h"

#include <cmath>

#include "runtime/snes/audio_lock.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/msu1.h"
#include "runtime/snes/snes.h"

// Frames of the recovery crossfade still to blend. RtlRenderAudio lowers it by the frames it
// blends, and the anchor pair is the level each blend starts from.
int32_t g_audio_recovery_remaining;
int16_t g_audio_recovery_anchor_l, g_audio_recovery_anchor_r;
// The last interleaved frame RtlRenderAudio wrote, taken after the MSU-1, content and recovery
// mixing.
int16_t g_audio_last_output_l, g_audio_last_output_r;

namespace {

// The ring's nominal rate. Divided by the host rate it gives the read step: at 48000 Hz the step
// is about 0.6675 ring frames per output frame.
const double kSourceRate = 32040.0;
const double kSmoothing = 0.05;
// Fill correction: a smoothed fill 10% above target gives a ratio of 1.005, and render_ring clamps
// it to 0.995..1.005.
const double kCorrectionGain = 0.05;

// The resampler's state between two calls.
struct RenderState {
  double phase{};
  // Negative means no average yet; the first fill reading seeds it.
  double occ_ema = -1.0;
  uint8_t priming{};  // 1 once priming is over
  uint8_t starved = 1;
  uint32_t fade_pos{};
  // Frames of the held-sample fade still to play. Priming cannot end until this reaches 0, so
  // every start first plays kRenderFadeLen frames of fade.
  uint32_t fade_out = kRenderFadeLen;
  int16_t hold_l{}, hold_r{};
};
constinit RenderState s_render;

// Truncates, then clamps: -1.7 gives -1 and 40000.2 gives 32767.
inline int16_t sat16(double v) {
  long t = (long)v;  // truncates toward zero
  return (int16_t)(t < -32768 ? -32768 : t > 32767 ? 32767 : t);
}

// Held sample fading out by 63/64, 62/64, ... then silence.
void write_fading_hold(int16_t *out, int frames) {
  for (int i = 0; i < frames; i++) {
    int w = 0;
    // The pre-decrement makes the weights 63/64 down to 0/64; once fade_out is 0 every frame is
    // silent.
    if (s_render.fade_out > 0) w = (int)--s_render.fade_out;
    out[2 * i] = (int16_t)(s_render.hold_l * w / 64);
    out[2 * i + 1] = (int16_t)(s_render.hold_r * w / 64);
  }
  // A finished fade forgets the held sample, so a later fade starts from silence.
  if (s_render.fade_out == 0) s_render.hold_l = s_render.hold_r = 0;
}

// Leaves hold_l and hold_r alone, so the first fade after a reset starts from the last held
// sample.
void reset_common() {
  s_render.phase = 0;
  s_render.occ_ema = -1.0;
  s_render.priming = 0;
  s_render.starved = 1;
  s_render.fade_pos = 0;
  s_render.fade_out = kRenderFadeLen;
}

}  // namespace

void rtl_audio_render_reset() {
  reset_common();
  g_audio_fast_forward = 0;
  g_audio_recovery_frames = 0;
  g_audio_recovery_remaining = 0;
  g_audio_recovery_anchor_l = g_audio_recovery_anchor_r = 0;
  g_audio_last_output_l = g_audio_last_output_r = 0;
}

void rtl_audio_render_reset_after_load() { reset_common(); }

RtlRenderState rtl_audio_render_state() {
  return RtlRenderState{s_render.phase,    s_render.occ_ema, s_render.priming, s_render.starved,
                        s_render.fade_pos, s_render.fade_out, s_render.hold_l,  s_render.hold_r};
}

static void render_ring(Dsp *dsp, int16_t *buffer, int n) {
  uint32_t avail = dsp ? dsp_available(dsp) : 0;
  if (!s_render.priming) {
    // Output stays the fading hold until that fade has finished and the ring holds at least
    // kRenderTargetFill frames. Priming then starts a fresh fade-in.
    if (s_render.fade_out != 0 || avail < kRenderTargetFill) {
      write_fading_hold(buffer, n);
      audio_trace_on_output_priming(avail);
      return;
    }
    s_render.priming = 1;
    s_render.starved = 1;
    s_render.fade_pos = 0;
    s_render.occ_ema = avail;
  } else if (s_render.occ_ema < 0) {
    s_render.occ_ema = avail;
  } else {
    s_render.occ_ema += kSmoothing * ((double)avail - s_render.occ_ema);
  }

  double ratio = 1.0 + (s_render.occ_ema - kRenderTargetFill) / kRenderTargetFill * kCorrectionGain;
  if (ratio < 0.995) ratio = 0.995;
  if (ratio > 1.005) ratio = 1.005;
  double step = kSourceRate / RtlAudioOutputRate() * ratio;

  int m;
  // Frame i reads ring entries floor(i*step+phase) and the next one, so the last of n frames needs
  // that index plus 2 entries.
  if ((double)avail >= std::trunc((n - 1) * step + s_render.phase) + 2) {
    m = n;
  } else if (avail < 2) {
    m = 0;
  } else {
    // Counts the frames whose position p stays at or below avail-2. Example: avail 10, phase 0.5,
    // step 0.6675 gives h 7.5, c = 11+1 = 12, and the last p is 7.84.
    double h = (double)(avail - 2) - s_render.phase;
    long c = h > 0 ? (long)std::trunc(h / step) + 1 : 0;
    m = c < n ? (int)c : n;
  }

  for (int i = 0; i < m; i++) {
    double p = i * step + s_render.phase;
    uint32_t k = (uint32_t)p;
    double f = p - k;
    int16_t l0, r0, l1, r1;
    dsp_peek(dsp, k, &l0, &r0);
    dsp_peek(dsp, k + 1, &l1, &r1);
    int16_t l = sat16(l0 + f * (l1 - l0));
    int16_t r = sat16(r0 + f * (r1 - r0));
    // After a start or an underflow, each new frame is scaled by 0/64, 1/64 ... 63/64.
    if (s_render.starved) {
      int w = s_render.fade_pos < (uint32_t)kRenderFadeLen ? (int)s_render.fade_pos : kRenderFadeLen;
      l = (int16_t)(l * w / 64);
      r = (int16_t)(r * w / 64);
      if (++s_render.fade_pos >= (uint32_t)kRenderFadeLen) s_render.starved = 0;
    }
    buffer[2 * i] = l;
    buffer[2 * i + 1] = r;
  }
  if (m > 0) {
    s_render.hold_l = buffer[2 * (m - 1)];
    s_render.hold_r = buffer[2 * (m - 1) + 1];
    // Only whole ring frames are consumed; the fraction carries over in phase. Example: 512 frames
    // at step 0.6675 from phase 0 end at 341.76, so 341 frames are advanced and phase becomes
    // 0.76.
    double end = m * step + s_render.phase;
    uint32_t used = (uint32_t)std::trunc(end);
    dsp_advance(dsp, used);
    s_render.phase = end - used;
  }
  // Underflow: the rest of the buffer gets the held-sample fade, and the renderer returns to
  // priming, so output resumes only once the ring refills to target.
  if (m < n) {
    s_render.starved = 1;
    s_render.fade_pos = 0;
    s_render.priming = 0;
    s_render.phase = 0;
    s_render.fade_out = kRenderFadeLen;
    audio_trace_on_output_underflow(avail, n - m);
    write_fading_hold(buffer + 2 * m, n - m);
  }
}

void RtlRenderAudio(int16_t *buffer, int n, int channels) {
  RtlApuLock();
  if (n > 0 && buffer) {
    Dsp *dsp = g_snes && g_snes->apu ? g_snes->apu->dsp : nullptr;
    render_ring(dsp, buffer, n);
    msu1_mix(buffer, n);
    g_rtl_content.audio_mix(buffer, n, (int)(RtlAudioOutputRate() + 0.5), channels);
    int r = g_audio_recovery_remaining;
    if (r > 0) {
      int i = 0;
      for (; i < n && i < r; i++) {
        int k = r - i;
        // With k = r-i, the anchor weighs (k-1)/128 and the mix (129-k)/128. With r = 128, the
        // first frame is 127/128 anchor and the frame with k = 1 is pure mix. A blend cut off at
        // the end of one buffer goes on in the next call.
        buffer[2 * i] = (int16_t)((g_audio_recovery_anchor_l * (k - 1) + buffer[2 * i] * (129 - k)) / 128);
        buffer[2 * i + 1] =
            (int16_t)((g_audio_recovery_anchor_r * (k - 1) + buffer[2 * i + 1] * (129 - k)) / 128);
      }
      g_audio_recovery_remaining = r - i;
    }
    // The buffer is indexed as interleaved stereo here, whatever channels says.
    g_audio_last_output_l = buffer[2 * (n - 1)];
    g_audio_last_output_r = buffer[2 * (n - 1) + 1];
  }
  RtlApuUnlock();
}
