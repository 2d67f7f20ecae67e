// Sound output: the stream callback's priming, blocks and volume, the
// timeline reset after a state load, the producer brake against a consumer
// that stopped, and what SDL's disk driver actually played.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio_output.h"
#include "platform/platform_time.h"
#include "runtime/snes/apu_sync.h"
#include "support/test_support.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/audio_render.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"

namespace {

struct AudioOutputFixture : ::testing::Test {
  Snes rec{};
  Snes *saved_snes = nullptr;
  Dsp *dsp = nullptr;
  uint32_t next_value = 0;

  void SetUp() override {
    AudioOutputResetForTest();
    saved_snes = g_snes;
    rec.apu = apu_init();
    apu_reset(rec.apu);
    g_snes = &rec;
    dsp = rec.apu->dsp;
    rtl_apu_sync_reset();
    rtl_audio_render_reset();
    // A reset leaves a 64-frame fade-out of the held sample before the
    // renderer plays new sound; get it out of the way.
    RtlSetAudioOutputRate(32040);
    std::vector<int16_t> drain(2 * 64);
    RtlRenderAudio(drain.data(), 64, 2);
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
  }
  void TearDown() override {
    AudioOutputResetForTest();
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
    RtlApuLock();
    g_snes = saved_snes;
    RtlApuUnlock();
    apu_free(rec.apu);
    rtl_audio_render_reset();
  }
  // A loud square wave, so rendered output is never silent.
  void fill(uint32_t frames) {
    RtlApuLock();
    for (uint32_t k = 0; k < frames; k++) {
      int16_t v = (next_value++ / 16) % 2 ? 8000 : -8000;
      dsp->ring[dsp->ring_write & 8191][0] = v;
      dsp->ring[dsp->ring_write & 8191][1] = v;
      dsp->ring_write++;
    }
    RtlApuUnlock();
  }
  int ring(void) {
    RtlApuLock();
    int n = (int)dsp_available(dsp);
    RtlApuUnlock();
    return n;
  }
  // One callback request into a private stream; returns the bytes put.
  std::vector<int16_t> pull(int frames) {
    SDL_AudioSpec spec = {SDL_AUDIO_S16LE, 2, 32040};
    SDL_AudioStream *s = SDL_CreateAudioStream(&spec, &spec);
    AudioStreamCallback(nullptr, s, frames * 4, frames * 4);
    std::vector<int16_t> out(SDL_GetAudioStreamAvailable(s) / 2);
    SDL_GetAudioStreamData(s, out.data(), (int)out.size() * 2);
    SDL_DestroyAudioStream(s);
    return out;
  }
  static int nonzero(const std::vector<int16_t> &v) {
    int n = 0;
    for (int16_t s : v) n += s != 0;
    return n;
  }
};

TEST(AudioBlock, FramesPerBlockIsOneGuestFrameAtTheRate) {
  struct { int rate, frames; } cases[] = {{32040, 534}, {44100, 735}, {48000, 800}, {32000, 533}, {11025, 184}};
  for (auto c : cases) EXPECT_EQ(AudioFramesPerBlock(c.rate), c.frames) << c.rate;
}

TEST_F(AudioOutputFixture, SilentUntilPrimedThenRendersWholeBlocks) {
  AudioOutputConfigure(32040);
  ASSERT_EQ(AudioOutputFramesPerBlock(), 534);
  fill(2135);  // at the mark: the consumer still waits
  std::vector<int16_t> out = pull(1000);
  ASSERT_EQ(out.size(), 2000u);
  EXPECT_EQ(nonzero(out), 0);
  EXPECT_EQ(ring(), 2135);
  EXPECT_FALSE(AudioOutputPrimed());

  fill(2000);
  int before = ring();
  out = pull(100);  // a small request still renders a whole block
  EXPECT_TRUE(AudioOutputPrimed());
  EXPECT_GT(nonzero(out), 0);
  int used = before - ring();
  EXPECT_GT(used, 400);
  // The rest of that block is handed out without touching the ring.
  before = ring();
  pull(400);
  EXPECT_EQ(ring(), before);
}

TEST_F(AudioOutputFixture, PrimedConsumerKeepsRenderingUntilTheRingRunsDry) {
  AudioOutputConfigure(32040);
  fill(2200);
  pull(534);
  ASSERT_TRUE(AudioOutputPrimed());
  // Below the priming mark a primed consumer still renders, until a render
  // leaves the ring almost empty.
  for (int i = 0; i < 10 && AudioOutputPrimed(); i++) pull(534);
  EXPECT_FALSE(AudioOutputPrimed());
  EXPECT_LE(ring(), kAudioUnprimeFill);
}

TEST_F(AudioOutputFixture, VolumeScalesTheBlockAndZeroMixesSilence) {
  AudioOutputConfigure(32040);
  fill(6000);
  pull(534);  // past the fade-in
  std::vector<int16_t> full = pull(534);
  AudioOutputSetVolume(0);
  int before = ring();
  std::vector<int16_t> quiet = pull(534);
  EXPECT_EQ(nonzero(quiet), 0);
  EXPECT_LT(ring(), before);  // the sound still moves on
  AudioOutputSetVolume(64);
  std::vector<int16_t> half = pull(534);
  int peak_full = 0, peak_half = 0;
  for (int16_t s : full) peak_full = std::max(peak_full, std::abs((int)s));
  for (int16_t s : half) peak_half = std::max(peak_half, std::abs((int)s));
  EXPECT_GT(peak_half, 0);
  EXPECT_NEAR(peak_half, peak_full / 2, peak_full / 10);
}

TEST_F(AudioOutputFixture, TimelineResetDropsTheBlockAndTheQueuedStream) {
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
  int rate = 0;
  ASSERT_TRUE(AudioOutputOpen(32040, &rate));
  EXPECT_EQ(rate, 32040);
  SDL_AudioStream *s = AudioOutputStream();
  ASSERT_NE(s, nullptr);
  // The stream stays paused: only our own pulls run.
  fill(3000);
  int16_t queued[512] = {};
  SDL_PutAudioStreamData(s, queued, sizeof queued);
  AudioStreamCallback(nullptr, s, 400, 400);
  ASSERT_TRUE(AudioOutputPrimed());
  ASSERT_GT(SDL_GetAudioStreamQueued(s), 0);

  ResetAudioTimeline();
  EXPECT_FALSE(AudioOutputPrimed());
  EXPECT_EQ(SDL_GetAudioStreamQueued(s), 0);
  // The rest of the old block is gone: with the ring below the mark the next
  // pull waits in silence instead of finishing it.
  RtlApuLock();
  dsp->ring_read = dsp->ring_write - 1000;
  RtlApuUnlock();
  std::vector<int16_t> out = pull(100);
  EXPECT_EQ(nonzero(out), 0);
  fill(2000);
  out = pull(534);
  EXPECT_TRUE(AudioOutputPrimed());
  EXPECT_GT(nonzero(out), 0);
}

int s_fake_fill = 0;
int fake_fill(void) { return s_fake_fill; }

TEST_F(AudioOutputFixture, StoppedConsumerCostsOneWaitUntilItRunsAgain) {
  AudioOutputConfigure(32040);
  audio_lock_set_ring_fill_func(fake_fill);
  s_fake_fill = 6000;  // a full ring nobody drains
  auto paced_frame = [] {
    audio_lock_set_producer_active(true);
    double t0 = platform_monotonic_seconds();
    RtlApuLock();
    RtlApuUnlock();
    double t = platform_monotonic_seconds() - t0;
    audio_lock_set_producer_active(false);
    return t;
  };
  EXPECT_GE(paced_frame(), 0.24);
  EXPECT_TRUE(audio_lock_consumer_stalled());
  EXPECT_LT(paced_frame(), 0.05);
  EXPECT_LT(paced_frame(), 0.05);
  // One callback later the producer waits again (and returns at once when
  // the ring has room).
  pull(10);
  EXPECT_GE(paced_frame(), 0.24);
  pull(10);
  s_fake_fill = 100;
  EXPECT_LT(paced_frame(), 0.05);
  EXPECT_FALSE(audio_lock_consumer_stalled());
  audio_lock_set_ring_fill_func(nullptr);
}

TEST_F(AudioOutputFixture, ProducerWithoutTheFlagNeverWaits) {
  // Audio disabled: the loop never sets the flag, so a full ring costs nothing.
  audio_lock_set_ring_fill_func(fake_fill);
  s_fake_fill = 8000;
  double t0 = platform_monotonic_seconds();
  for (int i = 0; i < 5; i++) {
    RtlApuLock();
    RtlApuUnlock();
  }
  EXPECT_LT(platform_monotonic_seconds() - t0, 0.05);
  audio_lock_set_ring_fill_func(nullptr);
}

std::mutex s_tap_mutex;
std::vector<uint8_t> s_tapped;
void tap(const uint8_t *data, int bytes) {
  std::lock_guard<std::mutex> g(s_tap_mutex);
  s_tapped.insert(s_tapped.end(), data, data + bytes);
}

TEST_F(AudioOutputFixture, DiskDriverPlaysExactlyWhatTheCallbackProduced) {
  // A folder of its own: runs of this test in other trees must not share the file.
  testsupport::TempDir dir("corvane-audio-disk");
  std::string path = dir.file("out.raw");
  SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "disk", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority("SDL_AUDIO_DISK_OUTPUT_FILE", path.c_str(), SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority("SDL_AUDIO_DISK_TIMESCALE", "0.1", SDL_HINT_OVERRIDE);
  bool up = SDL_InitSubSystem(SDL_INIT_AUDIO);
  ASSERT_TRUE(up) << SDL_GetError();
  ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
  s_tapped.clear();
  AudioOutputSetTap(tap);
  int rate = 0;
  // At the device's own rate the stream passes our bytes through unchanged.
  ASSERT_TRUE(AudioOutputOpen(44100, &rate));
  ASSERT_EQ(AudioOutputFramesPerBlock(), 735);
  fill(8000);
  SDL_ResumeAudioStreamDevice(AudioOutputStream());
  // Up to 5 s for the device thread to drain the ring: a loaded machine may
  // run it late, and the loop ends as soon as it has.
  for (int i = 0; i < 1000 && ring() > 2000; i++) SDL_Delay(5);
  AudioOutputClose();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_ResetHint("SDL_AUDIO_DISK_OUTPUT_FILE");
  SDL_ResetHint("SDL_AUDIO_DISK_TIMESCALE");

  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> played;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) played.insert(played.end(), buf, buf + n);
  fclose(f);
  std::lock_guard<std::mutex> g(s_tap_mutex);
  ASSERT_GT(played.size(), 4000u);
  // Before the stream is resumed and once it is gone the device writes
  // silence of its own (a loaded machine may run it a few times in those
  // gaps), so the bytes from the first sound to the last are compared.
  auto loud_byte = [](uint8_t b) { return b != 0; };
  const auto first = std::find_if(played.begin(), played.end(), loud_byte);
  ASSERT_NE(first, played.end()) << "nothing but silence played";
  const auto last = std::find_if(played.rbegin(), played.rend(), loud_byte).base();
  const auto tapped = std::find_if(s_tapped.begin(), s_tapped.end(), loud_byte);
  // The device may not have pulled the last queued bytes before closing.
  ASSERT_LE(last - first, s_tapped.end() - tapped);
  EXPECT_TRUE(std::equal(first, last, tapped));
  int loud = 0;
  for (size_t i = 0; i + 1 < played.size(); i += 2) loud += (int16_t)(played[i] | played[i + 1] << 8) != 0;
  EXPECT_GT(loud, 1000);
}

}  // namespace
