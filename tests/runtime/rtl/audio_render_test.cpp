// The host audio renderer: priming, fade-in, the rate step, underflow fade
// and the fast-forward recovery crossfade.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_render.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"

namespace {

struct RenderFixture : ::testing::Test {
  Snes rec{};
  Snes *saved_snes = nullptr;
  Dsp *dsp = nullptr;
  uint32_t next_value = 0;

  void SetUp() override {
    saved_snes = g_snes;
    rec.apu = apu_init();
    apu_reset(rec.apu);
    g_snes = &rec;
    dsp = rec.apu->dsp;
    rtl_apu_sync_reset();
    RtlSetAudioOutputRate(32040);
    rtl_audio_render_reset();
    // A reset leaves a 64-frame fade-out pending before priming may end.
    std::vector<int16_t> drain(2 * 64);
    RtlRenderAudio(drain.data(), 64, 2);
  }
  void TearDown() override {
    g_snes = saved_snes;
    apu_free(rec.apu);
    rtl_audio_render_reset();
  }
  // Appends frames whose left sample counts up (right = -left).
  void fill(uint32_t frames) {
    for (uint32_t k = 0; k < frames; k++) {
      int16_t v = (int16_t)(100 + (next_value++ % 20000));
      dsp->ring[dsp->ring_write & 8191][0] = v;
      dsp->ring[dsp->ring_write & 8191][1] = (int16_t)-v;
      dsp->ring_write++;
    }
  }
  void fill_constant(uint32_t frames, int16_t v) {
    for (uint32_t k = 0; k < frames; k++) {
      dsp->ring[dsp->ring_write & 8191][0] = v;
      dsp->ring[dsp->ring_write & 8191][1] = v;
      dsp->ring_write++;
    }
  }
  std::vector<int16_t> render(int n) {
    std::vector<int16_t> out(2 * n, 0x7777);
    RtlRenderAudio(out.data(), n, 2);
    return out;
  }
};

TEST_F(RenderFixture, SilenceUntilTargetFillThenSixtyFourFrameFadeIn) {
  fill(2135);
  std::vector<int16_t> out = render(256);
  for (int16_t s : out) ASSERT_EQ(s, 0);
  EXPECT_EQ(dsp->ring_read, 0u);
  EXPECT_EQ(rtl_audio_render_state().primed, 0);

  fill(1);  // exactly the target: priming ends, step is exactly 1.0
  uint32_t read0 = dsp->ring_read;
  std::vector<int16_t> first(2 * 256);
  for (int i = 0; i < 256; i++) {
    int16_t l, r;
    dsp_peek(dsp, i, &l, &r);
    first[2 * i] = l;
    first[2 * i + 1] = r;
  }
  out = render(256);
  EXPECT_EQ(dsp->ring_read - read0, 256u);
  for (int i = 0; i < 256; i++) {
    int w = i < 64 ? i : 64;
    EXPECT_EQ(out[2 * i], first[2 * i] * w / 64) << i;
    EXPECT_EQ(out[2 * i + 1], first[2 * i + 1] * w / 64) << i;
  }
  EXPECT_EQ(rtl_audio_render_state().starved, 0);
}

TEST_F(RenderFixture, AtTargetFillAndMatchingRateTheRingLosesNFramesPerCall) {
  fill(2136);
  render(100);  // primes and fades in
  for (int call = 0; call < 20; call++) {
    fill(2136 - dsp_available(dsp));
    uint32_t before = dsp->ring_read;
    int16_t l0, r0;
    dsp_peek(dsp, 0, &l0, &r0);
    std::vector<int16_t> out = render(300);
    EXPECT_EQ(dsp->ring_read - before, 300u) << call;
    EXPECT_EQ(out[0], l0) << call;  // no interpolation at a step of exactly 1.0
    EXPECT_EQ(rtl_audio_render_state().phase, 0.0);
  }
}

TEST_F(RenderFixture, StepNeverExceedsHalfAPercent) {
  struct Case {
    int rate;
    uint32_t fill;
    int n;
    uint32_t consumed;
  } cases[] = {
      {32040, 8000, 1000, 1005},  // far above the target: 1.005 at most
      {32040, 2136, 1000, 1000},
      {16020, 8000, 500, 1005},   // two ring frames per output frame
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    RtlSetAudioOutputRate(c.rate);
    fill(c.fill);
    uint32_t before = dsp->ring_read;
    render(c.n);
    // 1.005 is not exact in binary: n x 1.005 may truncate one frame lower.
    EXPECT_LE(dsp->ring_read - before, c.consumed) << c.rate << " " << c.fill;
    EXPECT_GE(dsp->ring_read - before, c.consumed - 1) << c.rate << " " << c.fill;
  }
}

TEST_F(RenderFixture, UnderflowFadesTheHeldSampleOut) {
  fill_constant(2136, 6400);
  render(2000);
  ASSERT_EQ(rtl_audio_render_state().primed, 1);
  ASSERT_EQ(rtl_audio_render_state().hold_l, 6400);
  // 136 frames left: a request of 200 cannot be met in full.
  std::vector<int16_t> out = render(200);
  int m = 0;
  while (m < 200 && out[2 * m] == 6400) m++;
  EXPECT_GT(m, 100);
  EXPECT_LT(m, 200);
  for (int i = m; i < 200; i++) {
    int k = i - m;
    int w = k < 64 ? 63 - k : 0;
    EXPECT_EQ(out[2 * i], 6400 * w / 64) << i;
  }
  RtlRenderState st = rtl_audio_render_state();
  EXPECT_EQ(st.primed, 0);
  EXPECT_EQ(st.starved, 1);
  EXPECT_EQ(st.hold_l, 0);

  // With one frame available the whole request fades the held sample.
  TearDown();
  SetUp();
  fill_constant(2136, 6400);
  render(2135);
  ASSERT_EQ(dsp_available(dsp), 1u);
  out = render(64);
  for (int i = 0; i < 64; i++) EXPECT_EQ(out[2 * i], 6400 * (63 - i) / 64) << i;
}

TEST_F(RenderFixture, FastForwardTrimThenCrossfade) {
  fill_constant(2136, 1000);
  render(500);
  render(100);  // last output 1000
  RtlAudioSetFastForward(true);
  fill_constant(6000, -2000);
  RtlAudioSetFastForward(false);
  EXPECT_EQ(dsp_available(dsp), 2136u);
  EXPECT_EQ(g_audio_recovery_remaining, 128);
  EXPECT_EQ(g_audio_recovery_anchor_l, 1000);
  std::vector<int16_t> out = render(200);
  EXPECT_EQ(out[0], (1000 * 127 + -2000 * 1) / 128);
  EXPECT_EQ(out[2 * 127], -2000);
  EXPECT_EQ(out[2 * 199], -2000);
  EXPECT_EQ(g_audio_recovery_remaining, 0);
  EXPECT_EQ(g_audio_last_output_l, -2000);
}

TEST_F(RenderFixture, ResetReturnsToPriming) {
  fill(3000);
  render(100);
  ASSERT_EQ(rtl_audio_render_state().primed, 1);
  rtl_audio_render_reset();
  RtlRenderState st = rtl_audio_render_state();
  EXPECT_EQ(st.primed, 0);
  EXPECT_EQ(st.fade_out, 64u);
  EXPECT_LT(st.occ_ema, 0);
  // The pending fade-out runs first even with a full ring.
  std::vector<int16_t> out = render(10);
  EXPECT_EQ(rtl_audio_render_state().primed, 0);
  EXPECT_EQ(rtl_audio_render_state().fade_out, 54u);
}

TEST(AudioOutputRate, OutOfRangeValuesAreIgnored) {
  RtlSetAudioOutputRate(48000);
  RtlSetAudioOutputRate(7999);
  EXPECT_EQ(RtlAudioOutputRate(), 48000.0);
  RtlSetAudioOutputRate(192001);
  EXPECT_EQ(RtlAudioOutputRate(), 48000.0);
  RtlSetAudioOutputRate(8000);
  EXPECT_EQ(RtlAudioOutputRate(), 8000.0);
  RtlSetAudioOutputRate(32040);
}

}  // namespace
