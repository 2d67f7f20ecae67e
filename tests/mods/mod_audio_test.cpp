#include "mods/mod_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/rtl/game_registration.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/rtl/session_fixture.h"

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

// Goertzel power of one frequency over a mono signal.
double tone_power(const std::vector<double> &x, double freq, double rate) {
  double w = 2.0 * M_PI * freq / rate, c = 2.0 * std::cos(w), s1 = 0, s2 = 0;
  for (double v : x) {
    double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST_F(ModAudio, DoublePitchDoublesTheToneAndHalvesTheLength) {
  // One second of 440 Hz at 22,050 Hz, played at pitch 2048 into 48 kHz stereo.
  std::vector<int16_t> clip(22050);
  for (size_t i = 0; i < clip.size(); i++)
    clip[i] = (int16_t)std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * (double)i / 22050.0));
  uint32_t id = snes_mod_audio_register_pcm_s16(clip.data(), (uint32_t)clip.size(), 22050, 1);
  int32_t h = snes_mod_audio_play_voice(id, 100);
  ASSERT_EQ(snes_mod_audio_set_voice_pitch(h, 2048), 1);
  std::vector<int16_t> out = mix(48000, 48000, 2);
  EXPECT_EQ(snes_mod_audio_voice_active(h), 0);
  // Half the clip's length: 24,000 output frames (the truncated step adds at
  // most one).
  int last = -1;
  for (int i = 0; i < 48000; i++)
    if (out[i * 2] != 0 || out[i * 2 + 1] != 0) last = i;
  EXPECT_GE(last, 23990);
  EXPECT_LE(last, 24000);
  std::vector<double> left;
  for (int i = 0; i < 24000; i++) {
    ASSERT_EQ(out[i * 2], out[i * 2 + 1]);  // a mono clip feeds both sides
    left.push_back(out[i * 2]);
  }
  double best_freq = 0, best = -1;
  for (double f = 100; f <= 4000; f += 10) {
    double p = tone_power(left, f, 48000);
    if (p > best) best = p, best_freq = f;
  }
  EXPECT_EQ(best_freq, 880);

  // The left channel as a WAV file, measured by sox when it is installed
  // (its rough frequency estimate wants one channel).
  if (system("sox --version >/dev/null 2>&1") != 0) return;
  testsupport::TempDir dir;
  std::vector<uint8_t> wav(44);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int k = 0; k < n; k++) wav[at + k] = (uint8_t)(v >> (8 * k));
  };
  memcpy(&wav[0], "RIFF", 4), memcpy(&wav[8], "WAVEfmt ", 8), memcpy(&wav[36], "data", 4);
  const uint32_t bytes = 24000 * 2;
  put(4, 36 + bytes, 4), put(16, 16, 4), put(20, 1, 2), put(22, 1, 2), put(24, 48000, 4), put(28, 48000 * 2, 4);
  put(32, 2, 2), put(34, 16, 2), put(40, bytes, 4);
  for (int i = 0; i < 24000; i++) wav.push_back((uint8_t)out[i * 2]), wav.push_back((uint8_t)(out[i * 2] >> 8));
  const std::string path = dir.file("out.wav");
  ASSERT_TRUE(testsupport::write_file(path, wav.data(), wav.size()));
  FILE *p = popen(("sox '" + path + "' -n stat 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256];
  double rough = 0;
  while (fgets(line, sizeof line, p))
    if (!strncmp(line, "Rough   frequency:", 18)) rough = atof(line + 18);
  pclose(p);
  EXPECT_NEAR(rough, 880, 5);
}

// The runtime stops the mod voices on a machine reset, a host pacing reset
// and a snapshot load: a handle from before is dead and the reset
// generation grew by one each time.
TEST_F(ModAudio, RuntimeStopsVoicesOnResetPacingAndLoad) {
  CartSession cart;
  ASSERT_TRUE(cart.open("sys_bench"));
  cart.run(2);
  std::vector<uint8_t> image = machine_image();
  ASSERT_FALSE(image.empty());
  const int16_t s[4] = {1, 2, 3, 4};
  uint32_t id = snes_mod_audio_register_pcm_s16(s, 4, 32000, 1);
  struct Case {
    const char *name;
    void (*trigger)(const std::vector<uint8_t> &image);
  };
  const Case cases[] = {
      {"machine reset", [](const std::vector<uint8_t> &) { RtlReset(1); }},
      {"host pacing reset", [](const std::vector<uint8_t> &) { rtl_reset_host_pacing(); }},
      {"snapshot load",
       [](const std::vector<uint8_t> &im) { ASSERT_TRUE(RtlLoadSnapshotFromMemory(im.data(), im.size())); }},
  };
  for (const Case &c : cases) {
    int32_t h = snes_mod_audio_play_loop(id, 100, 0, 0);
    ASSERT_EQ(snes_mod_audio_voice_active(h), 1);
    uint32_t gen = snes_mod_audio_reset_generation();
    c.trigger(image);
    EXPECT_EQ(snes_mod_audio_voice_active(h), 0) << c.name;
    EXPECT_EQ(snes_mod_audio_reset_generation(), gen + 1) << c.name;
  }
}

}  // namespace
