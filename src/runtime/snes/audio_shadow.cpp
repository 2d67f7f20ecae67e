// Float re-mix of the S-DSP main mix and the verifier that decides whether
// it may replace the hardware mix.
#include "runtime/snes/audio_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/snes/dsp.h"

// Returns null unless the switch is set to something other than "0". calloc leaves armed at 0 and
// init keeps that value, so armed is set afterwards.
ShadowVerifier *dsp_shadow_create() {
  const char *env = switch_get(Switch::CORVANE_AUDIO_SHADOW);
  if (!env || strcmp(env, "0") == 0) return nullptr;
  ShadowVerifier *sv = (ShadowVerifier *)calloc(1, sizeof(ShadowVerifier));
  if (!sv) return nullptr;
  shadow_verifier_init(sv);
  sv->armed = 1;
  fprintf(stderr,
          "[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts to hardware mix "
          "on divergence)\n");
  return sv;
}

// Keeps armed across the zeroing. required_good starts at 1, so one good window first enables the
// shadow mix.
void shadow_verifier_init(ShadowVerifier *sv) {
  uint32_t armed = sv->armed;
  memset(sv, 0, sizeof(*sv));
  sv->armed = armed;
  sv->gain = 1.0f;
  sv->required_good = 1;
}

void dsp_shadow_free(ShadowVerifier *sv) { free(sv); }

void dsp_shadow_verify_brr() {}
void dsp_shadow_verify_echo() {}

// Values in range truncate toward zero.
static inline int clamp16(float v) {
  if (v > 32767.f) return 32767;
  if (v < -32768.f) return -32768;
  return (int)v;
}

// The outputs stay the hardware mix unless the verifier is armed and has switched to the shadow.
// Noise voices take the shared noise value. Other voices interpolate a cubic over three buffer
// samples after p = counter>>12, with t the 8-bit fraction in counter bits 4-11. Each voice is
// scaled by envelope/2048 and voice volume/64, the sum by master volume/128 and the calibrated
// gain.
void dsp_shadow_process(ShadowVerifier *sv, Dsp *dsp, int hw_l, int hw_r, int *out_l, int *out_r) {
  *out_l = hw_l;
  *out_r = hw_r;
  if (!sv || !sv->armed) return;
  float sum_l = 0, sum_r = 0;
  for (int ch = 0; ch < 8; ch++) {
    const DspVoice &v = dsp->voices[ch];
    float value;
    if (v.noise_enable) {
      value = dsp->noise;
    } else {
      int p = v.counter >> 12;
      float t = ((v.counter >> 4) & 255) / 256.0f;
      float a = v.buffer[p + 1], b = v.buffer[p + 2], c = v.buffer[p + 3];
      value = 0.25f * (2 * b + (c - a) * t + (2 * a - 5 * b + 3 * c) * t * t +
                       (-a + 3 * b - 2 * c) * t * t * t);
    }
    value = value * v.env_level / 2048.0f;
    sum_l += value * v.vol_l / 64.0f;
    sum_r += value * v.vol_r / 64.0f;
  }
  sum_l *= dsp->mvol_l / 128.0f * sv->gain;
  sum_r *= dsp->mvol_r / 128.0f * sv->gain;
  shadow_verifier_judge(sv, hw_l / 32768.0f, hw_r / 32768.0f, sum_l / 32768.0f, sum_r / 32768.0f);
  // judge_window fills the message only on a reversion, so it is printed once and then cleared.
  if (sv->message[0]) {
    fprintf(stderr, "[audio] SNES S-DSP shadow DEGRADED: %s\n", sv->message);
    sv->message[0] = 0;
  }
  if (sv->armed && sv->use_shadow) {
    *out_l = clamp16(sum_l);
    *out_r = clamp16(sum_r);
  }
}

// Pearson correlation of n entries of one channel; false when either side is flat.
static bool pearson(const float (*x)[2], const float (*y)[2], int n, int ch, double *out) {
  double mx = 0, my = 0;
  for (int k = 0; k < n; k++) {
    mx += x[k][ch];
    my += y[k][ch];
  }
  mx /= n;
  my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (int k = 0; k < n; k++) {
    double dx = x[k][ch] - mx, dy = y[k][ch] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  sxx /= n;
  syy /= n;
  sxy /= n;
  // Population variances; a near-flat channel has no defined correlation.
  if (sxx <= 1e-12 || syy <= 1e-12) return false;
  *out = sxy / std::sqrt(sxx * syy);
  return true;
}

// Returns 0 when it makes no decision (near silence or a calibration window), 1 for a good window,
// 2 for a bad one. Each window is judged once, since the history restarts after it.
static int judge_window(ShadowVerifier *sv) {
  const int n = kShadowHistory;
  double hw_mean = 0, sh_mean = 0;
  for (int k = 0; k < n; k++) {
    hw_mean += sv->hw_history[k][0] + sv->hw_history[k][1];
    sh_mean += sv->shadow_history[k][0] + sv->shadow_history[k][1];
  }
  hw_mean /= 2.0 * n;
  sh_mean /= 2.0 * n;
  if (hw_mean < 0.002) return 0;  // near silence: no decision
  double ratio = sh_mean / hw_mean;

  // A flat hardware envelope carries no shape to compare.
  double var = 0;
  for (int k = 0; k < n; k++) {
    double d0 = sv->hw_history[k][0] - hw_mean, d1 = sv->hw_history[k][1] - hw_mean;
    var += (d0 * d0 + d1 * d1) / 2;
  }
  var /= n;
  double corr;
  if (var <= 1e-10) {
    corr = 1.0;
  } else {
    corr = 0;
    bool any = false;
    const int len = 968;
    // The hardware window stays at entries 56..1023. The shadow window slides over odd offsets,
    // and the best channel-averaged correlation is kept; a channel that is flat at one lag is
    // ignored there.
    for (int start = 57; start >= 1; start -= 2) {  // offsets +1, -1, ..., -55 entries
      double c[2];
      bool ok0 = pearson(&sv->hw_history[56], &sv->shadow_history[start], len, 0, &c[0]);
      bool ok1 = pearson(&sv->hw_history[56], &sv->shadow_history[start], len, 1, &c[1]);
      if (!ok0 && !ok1) continue;
      double value = ok0 && ok1 ? (c[0] + c[1]) / 2 : ok0 ? c[0] : c[1];
      if (!any || value > corr) corr = value;
      any = true;
    }
    if (!any) corr = 0;
  }
  sv->last_correlation = (float)corr;
  sv->last_ratio = (float)ratio;

  // Gain calibration runs only on well-correlated windows whose level is off by more than 15%, for
  // at most six samples. When the last three ratios lie within 10% of their mean, the gain is
  // divided by it: ratios 1.4, 1.45, 1.5 give gain 1/1.45, about 0.69, clamped to 0.25..4.
  if (!sv->gain_calibrated && sv->ratio_count <= 5 && corr >= 0.7 && ratio >= 0.2 && ratio <= 5 &&
      (ratio < 0.85 || ratio > 1.15)) {
    sv->ratio_samples[sv->ratio_count % 3] = (float)ratio;
    sv->ratio_count++;
    if (sv->ratio_count >= 3) {
      float mean = (sv->ratio_samples[0] + sv->ratio_samples[1] + sv->ratio_samples[2]) / 3;
      bool consistent = true;
      for (float r : sv->ratio_samples)
        if (std::fabs(r - mean) > 0.1f * mean) consistent = false;
      if (consistent) {
        float g = sv->gain / mean;
        sv->gain = g < 0.25f ? 0.25f : g > 4.f ? 4.f : g;
        sv->gain_calibrated = 1;
        sv->bad_windows = 0;
      }
    }
    return 0;
  }

  bool plausible = ratio >= 0.55 && ratio <= 1.6;
  bool good = plausible && corr >= 0.5;
  // Hysteresis. While the shadow is in use, a good window cancels one bad one, and three net bad
  // windows revert to hardware. Each reversion doubles required_good: 1, 2, 4, 8, then 16 at most.
  // While off, a bad window restarts the good streak.
  if (sv->use_shadow) {
    if (!good) {
      if (++sv->bad_windows >= 3) {
        sv->use_shadow = 0;
        sv->good_windows = sv->bad_windows = 0;
        sv->required_good = sv->required_good * 2 > 16 ? 16 : sv->required_good * 2;
        sv->reversions++;
        snprintf(sv->message, sizeof(sv->message),
                 "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported "
                 "feature)",
                 corr, ratio);
      }
    } else if (sv->bad_windows) {
      sv->bad_windows--;
    }
  } else if (!good) {
    sv->good_windows = 0;
  } else if (++sv->good_windows >= sv->required_good) {
    sv->use_shadow = 1;
    sv->bad_windows = 0;
  }
  // Diverged means the level was plausible but the shape did not match.
  sv->diverged = corr < 0.5 && plausible && !good;
  return good ? 1 : 2;
}

// Envelope followers move 0.0075 of the way toward each sample's magnitude. Every 64th call stores
// one history entry, and the window is judged when the history is full.
int shadow_verifier_judge(ShadowVerifier *sv, float hw_l, float hw_r, float sh_l, float sh_r) {
  const float k = 0.0075f;
  sv->hw_env[0] += (std::fabs(hw_l) - sv->hw_env[0]) * k;
  sv->hw_env[1] += (std::fabs(hw_r) - sv->hw_env[1]) * k;
  sv->shadow_env[0] += (std::fabs(sh_l) - sv->shadow_env[0]) * k;
  sv->shadow_env[1] += (std::fabs(sh_r) - sv->shadow_env[1]) * k;
  if (++sv->decimation < 64) return 0;
  sv->decimation = 0;
  sv->hw_history[sv->history_count][0] = sv->hw_env[0];
  sv->hw_history[sv->history_count][1] = sv->hw_env[1];
  sv->shadow_history[sv->history_count][0] = sv->shadow_env[0];
  sv->shadow_history[sv->history_count][1] = sv->shadow_env[1];
  if (++sv->history_count < kShadowHistory) return 0;
  sv->history_count = 0;
  return judge_window(sv);
}
