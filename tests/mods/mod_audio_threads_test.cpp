// The mixer under the audio lock on one thread while another thread changes
// clips and voices: built into the ThreadSanitizer run of scripts/test.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mods/mod_audio.h"
#include "runtime/snes/audio_lock.h"

TEST(ModAudioThreads, MixWhileClipsComeAndGo) {
  std::atomic<bool> done{false};
  std::thread mixer([&] {
    std::vector<int16_t> buf(256 * 2);
    while (!done.load()) {
      RtlApuLock();
      snes_mod_audio_mix(buf.data(), 256, 48000, 2);
      RtlApuUnlock();
      (void)snes_mod_audio_reset_generation();  // read without the lock
    }
  });
  std::vector<int16_t> clip(4000);
  for (size_t i = 0; i < clip.size(); i++) clip[i] = (int16_t)(i * 7);
  for (int round = 0; round < 300; round++) {
    uint32_t id = snes_mod_audio_register_pcm_s16(clip.data(), (uint32_t)clip.size(), 32000, 1);
    ASSERT_NE(id, 0u);
    int32_t a = snes_mod_audio_play_voice(id, 80);
    int32_t b = snes_mod_audio_play_loop(id, 50, 10, 300);
    snes_mod_audio_set_voice_pitch(a, 512 + round);
    snes_mod_audio_set_voice_gain(b, round % 200);
    (void)snes_mod_audio_voice_active(a);
    if (round % 3 == 0) snes_mod_audio_stop_voice(b);
    if (round % 7 == 0) snes_mod_audio_stop_all();
    snes_mod_audio_unregister(id);
    EXPECT_EQ(snes_mod_audio_voice_active(b), 0);
  }
  done = true;
  mixer.join();
  snes_mod_audio_stop_all();
}
