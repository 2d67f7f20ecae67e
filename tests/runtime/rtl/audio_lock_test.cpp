// The audio lock's nesting and the producer's brake, driven through a fake
// ring fill level.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "runtime/snes/audio_lock.h"
#include "platform/platform_time.h"

namespace {

std::atomic<int> g_fill{0};
std::atomic<int> g_fill_reads{0};
int fake_fill(void) {
  g_fill_reads++;
  return g_fill.load();
}

class AudioLock : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fill = 0;
    g_fill_reads = 0;
    audio_lock_set_ring_fill_func(fake_fill);
  }
  void TearDown() override {
    audio_lock_set_producer_active(false);
    audio_lock_set_ring_fill_func(nullptr);
  }
};

// A consumer that drains the ring as soon as it gets the lock: started while
// the producer holds the lock, it can only run inside the producer's wait.
std::thread draining_consumer(int level) {
  return std::thread([level] {
    audio_lock_callback_enter();
    g_fill = level;
    audio_lock_callback_leave();
  });
}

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

TEST_F(AudioLock, OnlyAnOutermostReleaseOfAProducerLooksAtTheRing) {
  g_fill = 5000;
  RtlApuLock();
  RtlApuUnlock();
  EXPECT_EQ(g_fill_reads.load(), 0);  // not producing

  audio_lock_set_producer_active(true);
  RtlApuLock();
  RtlApuLock();
  RtlApuUnlock();
  EXPECT_EQ(g_fill_reads.load(), 0);  // nested release
  g_fill = kAudioProducerCeiling;
  RtlApuUnlock();
  EXPECT_EQ(g_fill_reads.load(), 1);  // at the ceiling: looked once, no wait
  EXPECT_FALSE(audio_lock_consumer_stalled());
  EXPECT_TRUE(audio_lock_producer_active());
}

TEST_F(AudioLock, AProducerWaitsUntilTheConsumerDrainsTheRing) {
  g_fill = kAudioProducerCeiling + 1;
  audio_lock_set_producer_active(true);
  uint64_t callbacks = audio_lock_callback_count();
  RtlApuLock();
  std::thread consumer = draining_consumer(100);
  RtlApuUnlock();
  consumer.join();
  EXPECT_EQ(audio_lock_callback_count(), callbacks + 1);
  EXPECT_EQ(g_fill.load(), 100);
  EXPECT_GE(g_fill_reads.load(), 2);
  EXPECT_FALSE(audio_lock_consumer_stalled());
  EXPECT_TRUE(audio_lock_producer_active());
}

TEST_F(AudioLock, AStalledConsumerStopsThePacingUntilItRunsAgain) {
  g_fill = 8000;
  audio_lock_set_producer_active(true);
  RtlApuLock();
  double t0 = platform_monotonic_seconds();
  RtlApuUnlock();
  EXPECT_GE(platform_monotonic_seconds() - t0, kAudioProducerMaxWait);
  EXPECT_TRUE(audio_lock_consumer_stalled());
  EXPECT_FALSE(audio_lock_producer_active());  // no more pacing this frame

  // Next frame: the consumer has not run, so the ring is not even looked at.
  audio_lock_set_producer_active(true);
  g_fill_reads = 0;
  RtlApuLock();
  RtlApuUnlock();
  EXPECT_EQ(g_fill_reads.load(), 0);
  EXPECT_TRUE(audio_lock_consumer_stalled());

  // Once the callback ran, the producer paces (and here waits) again.
  audio_lock_callback_enter();
  audio_lock_callback_leave();
  g_fill = kAudioProducerCeiling + 1;
  RtlApuLock();
  std::thread consumer = draining_consumer(0);
  RtlApuUnlock();
  consumer.join();
  EXPECT_GE(g_fill_reads.load(), 2);
  EXPECT_EQ(g_fill.load(), 0);
  EXPECT_FALSE(audio_lock_consumer_stalled());
  EXPECT_TRUE(audio_lock_producer_active());
}

}  // namespace
