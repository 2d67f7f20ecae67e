// The shadow mixer's switch and its verifier: silence, agreement, level
// calibration and reversion with growing caution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/snes/apu.h"
#include "runtime/snes/audio_shadow.h"
#include "runtime/snes/dsp.h"

namespace {

// Each case sets or clears the switch, then creates a verifier; only an unset variable or the
// exact text "0" leaves it off, so "00" and any other text arm it.
TEST(ShadowMixer, SwitchValues) {
  struct Case {
    const char *value;  // null: unset
    bool armed;
  } cases[] = {{nullptr, false}, {"0", false}, {"00", true}, {"1", true}, {"yes", true}};
  for (const Case &c : cases) {
    if (c.value) setenv("CORVANE_AUDIO_SHADOW", c.value, 1);
    else unsetenv("CORVANE_AUDIO_SHADOW");
    ShadowVerifier *sv = dsp_shadow_create();
    EXPECT_EQ(sv != nullptr, c.armed) << (c.value ? c.value : "(unset)");
    if (sv) {
      EXPECT_EQ(sv->armed, 1u);
      EXPECT_EQ(sv->gain, 1.0f);
      EXPECT_EQ(sv->required_good, 1u);
    }
    dsp_shadow_free(sv);
  }
  // Cleared so later tests that create an Apu get no shadow mixer.
  unsetenv("CORVANE_AUDIO_SHADOW");
}

// A decision is reported only on the last call of each window; every earlier call returns 0.
const int kWindow = 65536;  // judge calls per window

// A square tone whose loudness follows a slow sine; phase shifts the loudness curve.
float tone(long t, double period, double phase) {
  // The loudness swings between 0.06 and 0.54, and the sign flips every 25 samples, giving a
  // 50-sample square.
  double level = 0.3 * (1 + 0.8 * std::sin(2 * M_PI * t / period + phase));
  return (float)(level * ((t / 25) % 2 ? 1 : -1));
}

struct VerifierFixture : ::testing::Test {
  ShadowVerifier *sv = new ShadowVerifier();
  long t = 0;
  void SetUp() override {
    shadow_verifier_init(sv);
    sv->armed = 1;
  }
  void TearDown() override { delete sv; }
  // Feeds one window; returns the decision made at its end.
  int window(float shadow_scale, bool correlated) {
    int result = 0;
    for (int k = 0; k < kWindow; k++, t++) {
      float hw = tone(t, 20000, 0);
      float sh = correlated ? hw * shadow_scale : tone(t, 7000, 1.0) * shadow_scale;
      int r = shadow_verifier_judge(sv, hw, hw, sh, sh);
      if (k < kWindow - 1) {
        EXPECT_EQ(r, 0);
      }
      result = r;
    }
    return result;
  }
};

TEST_F(VerifierFixture, SilenceDecidesNothing) {
  for (int w = 0; w < 2; w++)
    for (int k = 0; k < kWindow; k++) ASSERT_EQ(shadow_verifier_judge(sv, 0, 0, 0.5f, 0.5f), 0);
  EXPECT_EQ(sv->use_shadow, 0);
}

TEST_F(VerifierFixture, AgreementTakesTheRemixIntoUse) {
  EXPECT_EQ(window(1.0f, true), 1);
  EXPECT_EQ(sv->use_shadow, 1);
  EXPECT_NEAR(sv->last_correlation, 1.0f, 1e-3);
  EXPECT_NEAR(sv->last_ratio, 1.0f, 1e-3);
}

// A remix 1.3 times louder is held back for three windows while the gain is calibrated towards
// 1/1.3, about 0.769; each window rescales the remix by the current gain, as the mixer would.
TEST_F(VerifierFixture, LouderRemixIsCalibratedThenUsed) {
  for (int w = 0; w < 3; w++) {
    EXPECT_EQ(window(1.3f * sv->gain, true), 0) << w;
    EXPECT_EQ(sv->use_shadow, 0);
  }
  ASSERT_EQ(sv->gain_calibrated, 1);
  EXPECT_NEAR(sv->gain, 1 / 1.3f, 0.01f);
  EXPECT_EQ(window(1.3f * sv->gain, true), 1);
  EXPECT_EQ(sv->use_shadow, 1);
}

// A result of 2 marks a diverged window. The first two are tolerated and the third reverts,
// doubling required_good from 1 to 2 to 4. After that, need minus one agreeing windows return 1
// but keep the remix off, and the next one brings it back.
TEST_F(VerifierFixture, DivergenceRevertsAndDoublesTheGoodWindowsNeeded) {
  ASSERT_EQ(window(1.0f, true), 1);
  ASSERT_EQ(sv->use_shadow, 1);
  for (uint32_t need : {2u, 4u}) {
    EXPECT_EQ(window(1.0f, false), 2);
    EXPECT_EQ(sv->diverged, 1);
    EXPECT_EQ(window(1.0f, false), 2);
    EXPECT_EQ(sv->use_shadow, 1);  // two bad windows are tolerated
    EXPECT_EQ(window(1.0f, false), 2);
    EXPECT_EQ(sv->use_shadow, 0);
    EXPECT_EQ(sv->required_good, need);
    EXPECT_NE(sv->message[0], 0);
    // Emptied so that the next round's check sees a freshly written message.
    sv->message[0] = 0;
    for (uint32_t k = 1; k < need; k++) {
      EXPECT_EQ(window(1.0f, true), 1);
      EXPECT_EQ(sv->use_shadow, 0) << need << " " << k;
    }
    EXPECT_EQ(window(1.0f, true), 1);
    EXPECT_EQ(sv->use_shadow, 1);
  }
  EXPECT_EQ(sv->reversions, 2u);
}

}  // namespace

namespace {

// Two units play the same echoing voice, one with the re-mix in use: the
// main mix differs, the echo path does not.
TEST(ShadowMixer, EchoIsTheSameWhicheverMixIsUsed) {
  // Set only around the first apu_init, so only `with` gets a shadow verifier.
  setenv("CORVANE_AUDIO_SHADOW", "1", 1);
  Apu *with = apu_init();
  unsetenv("CORVANE_AUDIO_SHADOW");
  Apu *without = apu_init();
  ASSERT_NE(with->dsp->shadow, nullptr);
  ASSERT_EQ(without->dsp->shadow, nullptr);
  for (Apu *apu : {with, without}) {
    apu_reset(apu);
    uint8_t *ram = apu->ram;
    // Directory entry 0 points both start and loop at $1000.
    ram[0x200] = 0x00, ram[0x201] = 0x10, ram[0x202] = 0x00, ram[0x203] = 0x10;
    // Header: shift 11, end and loop onto itself.
    ram[0x1000] = 0xb3;
    const uint8_t saw[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    memcpy(&ram[0x1001], saw, 8);
    Dsp *dsp = apu->dsp;
    // Echo writes on, directory at $0200, ESA $4000, EDL 1, then feedback, the first FIR tap,
    // EVOL, MVOL, voice 0's registers in GAIN mode, EON and KON.
    dsp_write(dsp, 0x6c, 0x00);
    dsp_write(dsp, 0x5d, 0x02);
    dsp_write(dsp, 0x6d, 0x40);
    dsp_write(dsp, 0x7d, 0x01);
    dsp_write(dsp, 0x0d, 0x50);
    dsp_write(dsp, 0x0f, 0x7f);
    dsp_write(dsp, 0x2c, 0x40);
    dsp_write(dsp, 0x3c, 0x40);
    dsp_write(dsp, 0x0c, 0x7f);
    dsp_write(dsp, 0x1c, 0x7f);
    dsp_write(dsp, 0x00, 0x7f);
    dsp_write(dsp, 0x01, 0x7f);
    dsp_write(dsp, 0x03, 0x08);
    dsp_write(dsp, 0x05, 0x00);  // GAIN mode
    dsp_write(dsp, 0x07, 0x7f);
    dsp_write(dsp, 0x4d, 0x01);
    dsp_write(dsp, 0x4c, 0x01);
  }
  with->dsp->shadow->use_shadow = 1;
  with->dsp->shadow->required_good = 1 << 30;  // keep the verifier from deciding
  int differ = 0;
  for (int k = 0; k < 3000; k++) {
    dsp_cycle(with->dsp);
    dsp_cycle(without->dsp);
    differ += with->dsp->ring[k][0] != without->dsp->ring[k][0];
  }
  EXPECT_GT(differ, 100);  // the main mix was replaced
  // EDL 1 is 512 frames of 4 bytes, which is the 0x800 bytes compared here.
  EXPECT_EQ(memcmp(&with->ram[0x4000], &without->ram[0x4000], 0x800), 0);
  // This guards against both buffers matching only because neither was written.
  EXPECT_NE(memcmp(&with->ram[0x4000], std::vector<uint8_t>(0x800).data(), 0x800), 0);
  apu_free(with);
  apu_free(without);
}

}  // namespace
