#include "mods/mod_audio.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ModAudio : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    snes_mod_audio_stop_all();
    for (uint32_t id = 1; id <= kModAudioClips; id++) snes_mod_audio_unregister(id);
  }
  static std::vector<int16_t> mix(int frames, int rate, int channels, int16_t fill = 0) {
    std::vector<int16_t> buf((size_t)frames * channels, fill);
    snes_mod_audio_mix(buf.data(), frames, rate, channels);
    return buf;
  }
};

TEST_F(ModAudio, RegistrationLimits) {
  const int16_t s[2] = {1, 2};
  struct Case {
    const int16_t *samples;
    uint32_t frames, rate, channels;
    bool accepted;
  };
  const Case cases[] = {
      {s, 1, 32000, 1, true},     {s, 1, 8000, 2, true},      {s, 1, 192000, 1, true},
      {s, 1, 7999, 1, false},     {s, 1, 192001, 1, false},   {s, 1, 32000, 3, false},
      {s, 1, 32000, 0, false},    {s, 0, 32000, 1, false},    {nullptr, 1, 32000, 1, false},
      {s, 4194305, 32000, 2, false},  // over 8 Mi samples, refused before any read
  };
  for (const Case &c : cases) {
    uint32_t id = snes_mod_audio_register_pcm_s16(c.samples, c.frames, c.rate, c.channels);
    EXPECT_EQ(id != 0, c.accepted) << c.frames << " " << c.rate << " " << c.channels;
    if (id) snes_mod_audio_unregister(id);
  }
}

TEST_F(ModAudio, TotalBytesAreCapped) {
  std::vector<int16_t> big(8388608, 1);
  uint32_t a = snes_mod_audio_register_pcm_s16(big.data(), 8388608, 32000, 1);  // 16 MiB
  ASSERT_EQ(a, 1u);
  const int16_t s = 5;
  EXPECT_EQ(snes_mod_audio_register_pcm_s16(&s, 1, 32000, 1), 0u);
  snes_mod_audio_unregister(a);
  uint32_t b = snes_mod_audio_register_pcm_s16(big.data(), 8388600, 32000, 1);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(snes_mod_audio_register_pcm_s16(big.data(), 9, 32000, 1), 0u);  // 18 bytes: too many
  EXPECT_NE(snes_mod_audio_register_pcm_s16(big.data(), 8, 32000, 1), 0u);  // exactly full
}

TEST_F(ModAudio, OneFrameClipPlaysOnce) {
  const int16_t s = 1000;
  uint32_t id = snes_mod_audio_register_pcm_s16(&s, 1, 32000, 1);
  int32_t h = snes_mod_audio_play_voice(id, 50);
  ASSERT_NE(h, 0);
  std::vector<int16_t> out = mix(3, 32000, 2, 10);
  EXPECT_EQ(out, (std::vector<int16_t>{510, 510, 10, 10, 10, 10}));
  EXPECT_EQ(snes_mod_audio_voice_active(h), 0);
}

TEST_F(ModAudio, StereoClipIntoMonoAndInterpolation) {
  const int16_t st[4] = {101, -200, 7, 3};
  uint32_t id = snes_mod_audio_register_pcm_s16(st, 2, 32000, 2);
  ASSERT_EQ(snes_mod_audio_play(id, 33), 1);
  std::vector<int16_t> out = mix(2, 32000, 1);
  EXPECT_EQ(out[0], (int16_t)(33 * ((101 - 200) / 2) / 100));  // truncation toward zero
  EXPECT_EQ(out[1], (int16_t)(33 * ((7 + 3) / 2) / 100));
  clear();
  // Output at twice the clip rate: every other frame sits halfway.
  const int16_t ramp[3] = {0, 100, 301};
  id = snes_mod_audio_register_pcm_s16(ramp, 3, 16000, 1);
  ASSERT_EQ(snes_mod_audio_play(id, 100), 1);
  out = mix(7, 32000, 2);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 50, 50, 100, 100, 200, 200, 301, 301, 301, 301, 0, 0}));
}

TEST_F(ModAudio, PitchAndGainSetters) {
  const int16_t ramp[6] = {0, 1, 2, 3, 4, 5};
  uint32_t id = snes_mod_audio_register_pcm_s16(ramp, 6, 32000, 1);
  int32_t h = snes_mod_audio_play_voice(id, 100);
  ASSERT_EQ(snes_mod_audio_set_voice_pitch(h, 2048), 1);
  EXPECT_EQ(mix(4, 32000, 1), (std::vector<int16_t>{0, 2, 4, 0}));
  EXPECT_EQ(snes_mod_audio_voice_active(h), 0);
  h = snes_mod_audio_play_voice(id, 100);
  ASSERT_EQ(snes_mod_audio_set_voice_pitch(h, 0), 1);  // clamped to 256: quarter speed
  ASSERT_EQ(snes_mod_audio_set_voice_gain(h, 1000), 1);  // clamped to 200
  EXPECT_EQ(mix(5, 32000, 1), (std::vector<int16_t>{0, 0, 0, 0, 2}));
  EXPECT_EQ(snes_mod_audio_set_voice_gain(0, 10), 0);
  EXPECT_EQ(snes_mod_audio_set_voice_gain(h + 16, 10), 0);  // other generation
  EXPECT_EQ(snes_mod_audio_set_voice_gain((h & ~15) | 9, 10), 0);  // voice 9 does not exist
}

TEST_F(ModAudio, LoopBounds) {
  const int16_t s[5] = {10, 20, 30, 40, 50};
  uint32_t id = snes_mod_audio_register_pcm_s16(s, 5, 32000, 1);
  struct Case {
    uint32_t start, end;
    std::vector<int16_t> want;  // 7 mixed frames; empty = refused
  };
  const Case cases[] = {
      {3, 0, {10, 20, 30, 40, 50, 40, 50}},  // end 0: to the clip's end
      {1, 4, {10, 20, 30, 40, 20, 30, 40}},
      {4, 2, {10, 20, 10, 20, 10, 20, 10}},  // start >= end falls back to 0
      {3, 4, {}},                            // one frame is refused
  };
  for (const Case &c : cases) {
    int32_t h = snes_mod_audio_play_loop(id, 100, c.start, c.end);
    if (c.want.empty()) {
      EXPECT_EQ(h, 0) << c.start << ".." << c.end;
      continue;
    }
    ASSERT_NE(h, 0);
    EXPECT_EQ(mix(7, 32000, 1), c.want) << c.start << ".." << c.end;
    snes_mod_audio_stop_voice(h);
    EXPECT_EQ(snes_mod_audio_voice_active(h), 0);
  }
}

TEST_F(ModAudio, VoiceStealing) {
  const int16_t s[4] = {1, 1, 1, 1};
  uint32_t id = snes_mod_audio_register_pcm_s16(s, 4, 32000, 1);
  int32_t h[8];
  for (int i = 0; i < 8; i++) h[i] = snes_mod_audio_play_loop(id, 100, 0, 0);
  // All loop: the ninth takes the voice at the cursor (voice 1), then voice 2.
  int32_t n1 = snes_mod_audio_play_loop(id, 100, 0, 0);
  EXPECT_EQ(n1 & 15, 1);
  EXPECT_EQ(snes_mod_audio_voice_active(h[0]), 0);
  int32_t n2 = snes_mod_audio_play_voice(id, 100);
  EXPECT_EQ(n2 & 15, 2);
  // Voice 2 now plays once: from the cursor (voice 3) on, it is the only
  // one-shot voice, so it is taken even though the cursor passed it.
  int32_t n3 = snes_mod_audio_play_voice(id, 100);
  EXPECT_EQ(n3 & 15, 2);
  EXPECT_EQ(snes_mod_audio_voice_active(n2), 0);
  EXPECT_EQ(snes_mod_audio_voice_active(h[2]), 1);
}

TEST_F(ModAudio, StopAllAndUnregister) {
  const int16_t s[4] = {30000, 30000, 30000, 30000};
  uint32_t id = snes_mod_audio_register_pcm_s16(s, 4, 32000, 1);
  int32_t h = snes_mod_audio_play_loop(id, 200, 0, 0);
  // Saturates instead of wrapping.
  EXPECT_EQ(mix(2, 32000, 1, 32767), (std::vector<int16_t>{32767, 32767}));
  EXPECT_EQ(mix(1, 32000, 1, -32768), (std::vector<int16_t>{27232}));
  uint32_t gen = snes_mod_audio_reset_generation();
  snes_mod_audio_stop_all();
  EXPECT_EQ(snes_mod_audio_voice_active(h), 0);
  EXPECT_EQ(snes_mod_audio_reset_generation(), gen + 1);
  EXPECT_EQ(mix(2, 32000, 1, 3), (std::vector<int16_t>{3, 3}));
  // Clips stay registered: a new voice plays, with a new handle.
  int32_t h2 = snes_mod_audio_play_voice(id, 100);
  EXPECT_NE(h2, h);
  EXPECT_EQ(snes_mod_audio_voice_active(h2), 1);
  snes_mod_audio_unregister(id);
  EXPECT_EQ(snes_mod_audio_voice_active(h2), 0);
  EXPECT_EQ(snes_mod_audio_play(id, 100), 0);
}

TEST_F(ModAudio, MixIgnoresBadArguments) {
  const int16_t s = 100;
  uint32_t id = snes_mod_audio_register_pcm_s16(&s, 1, 32000, 1);
  ASSERT_EQ(snes_mod_audio_play(id, 100), 1);
  struct Case {
    int frames, rate, channels;
  };
  const Case cases[] = {{0, 32000, 2}, {-1, 32000, 2}, {1, 7999, 2}, {1, 192001, 2}, {1, 32000, 3}};
  for (const Case &c : cases) {
    int16_t buf[8] = {};
    snes_mod_audio_mix(buf, c.frames, c.rate, c.channels);
    EXPECT_EQ(buf[0], 0);
  }
  snes_mod_audio_mix(nullptr, 1, 32000, 2);
  EXPECT_EQ(mix(1, 32000, 2), (std::vector<int16_t>{100, 100}));  // still waiting to play
}

}  // namespace
