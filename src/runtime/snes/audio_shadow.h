// Opt-in float re-mix of the S-DSP's main mix with cubic interpolation.
// A verifier compares its loudness envelope with the hardware mix over
// ~2 s windows and only lets the re-mix replace the hardware mix while the
// two agree; on lasting divergence it reverts and becomes more cautious.
#pragma once
#include <cstdint>

struct Dsp;

enum { kShadowHistory = 1024 };

struct ShadowVerifier {
  float hw_env[2];
  float shadow_env[2];
  float hw_history[kShadowHistory][2];
  float shadow_history[kShadowHistory][2];
  uint32_t history_count;
  uint32_t decimation;
  uint32_t bad_windows;
  float gain;
  uint8_t gain_calibrated;
  float ratio_samples[3];
  uint32_t ratio_count;
  uint8_t use_shadow;
  uint32_t required_good;
  uint32_t good_windows;
  uint64_t reversions;
  char message[160];
  float last_correlation;
  float last_ratio;
  uint8_t diverged;
  uint32_t armed;
};

ShadowVerifier *dsp_shadow_create();
void shadow_verifier_init(ShadowVerifier *sv);
void dsp_shadow_free(ShadowVerifier *sv);
void dsp_shadow_process(ShadowVerifier *sv, Dsp *dsp, int hw_l, int hw_r, int *out_l, int *out_r);
// 0 no decision, 1 good window, 2 bad window.
int shadow_verifier_judge(ShadowVerifier *sv, float hw_l, float hw_r, float sh_l, float sh_r);
void dsp_shadow_verify_brr();
void dsp_shadow_verify_echo();
