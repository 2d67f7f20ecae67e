// The audio lock's nesting and the producer's brake, driven through a fake
// ring fill level.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "host/audio_lock.h"
#include "platform/platform_time.h"

namespace {

std::atomic<int> g_fill{0};
int fake_fill(void) { return g_fill.load(); }

class AudioLock : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fill = 0;
    audio_lock_set_ring_fill_func(fake_fill);
  }
  void TearDown() override {
    audio_lock_set_producer_active(false);
    audio_lock_set_ring_fill_func(nullptr);
  }
  // Seconds one outermost lock/unlock pair takes.
  static double timed_unlock() {
    RtlApuLock();
    double t0 = platform_monotonic_seconds();
    RtlApuUnlock();
    return platform_monotonic_seconds() - t0;
  }
};

TEST_F(AudioLock, IsReentrantPerThreadAndExcludesOtherThreads) {
  RtlApuLock();
  RtlApuLock();
  EXPECT_EQ(audio_lock_depth(), 2);
  std::atomic<bool> other_got_it{false};
  std::thread other([&] {
    RtlApuLock();
    other_got_it = true;
    RtlApuUnlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(other_got_it.load());
  RtlApuUnlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(other_got_it.load());  // still held once
  RtlApuUnlock();
  other.join();
  EXPECT_TRUE(other_got_it.load());
  EXPECT_EQ(audio_lock_depth(), 0);
}

TEST_F(AudioLock, OnlyAnOutermostReleaseOfAProducerWaits) {
  g_fill = 5000;
  // Not producing: never waits, whatever the ring holds.
  EXPECT_LT(timed_unlock(), kAudioProducerMaxWait / 2);
  // Producing, but a nested release: no wait either.
  audio_lock_set_producer_active(true);
  RtlApuLock();
  RtlApuLock();
  double t0 = platform_monotonic_seconds();
  RtlApuUnlock();
  EXPECT_LT(platform_monotonic_seconds() - t0, kAudioProducerMaxWait / 2);
  EXPECT_TRUE(audio_lock_producer_active());
  g_fill = kAudioProducerCeiling;  // at the ceiling: no wait
  RtlApuUnlock();
  EXPECT_FALSE(audio_lock_consumer_stalled());
  EXPECT_TRUE(audio_lock_producer_active());
}

TEST_F(AudioLock, AProducerWaitsUntilTheConsumerDrainsTheRing) {
  g_fill = kAudioProducerCeiling + 1;
  audio_lock_set_producer_active(true);
  std::thread consumer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    audio_lock_callback_enter();
    g_fill = 100;
    audio_lock_callback_leave();
  });
  double waited = timed_unlock();
  consumer.join();
  EXPECT_GE(waited, 0.02);
  EXPECT_FALSE(audio_lock_consumer_stalled());
  EXPECT_TRUE(audio_lock_producer_active());
}

TEST_F(AudioLock, AStalledConsumerStopsThePacingUntilItRunsAgain) {
  g_fill = 8000;
  audio_lock_set_producer_active(true);
  double first = timed_unlock();
  EXPECT_GE(first, kAudioProducerMaxWait);
  EXPECT_TRUE(audio_lock_consumer_stalled());
  EXPECT_FALSE(audio_lock_producer_active());  // no more pacing this frame

  // Next frame: the consumer has not run, so no wait.
  audio_lock_set_producer_active(true);
  EXPECT_LT(timed_unlock(), kAudioProducerMaxWait / 2);
  EXPECT_TRUE(audio_lock_consumer_stalled());

  // Once the callback ran, the producer paces (and here waits) again.
  uint64_t before = audio_lock_callback_count();
  audio_lock_callback_enter();
  audio_lock_callback_leave();
  EXPECT_EQ(audio_lock_callback_count(), before + 1);
  g_fill = kAudioProducerCeiling + 1;
  std::thread consumer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    audio_lock_callback_enter();
    g_fill = 0;
    audio_lock_callback_leave();
  });
  double third = timed_unlock();
  consumer.join();
  EXPECT_GE(third, 0.01);
  EXPECT_FALSE(audio_lock_consumer_stalled());
}

}  // namespace
