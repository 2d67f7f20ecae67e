#include "runtime/rtl/audio_lock.h"

#include <pthread.h>

#include "platform/platform_time.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"

SpcPlayer *g_spc_player;

namespace {

// Statically initialised, so the lock works before the host starts (tests,
// tools) and never needs a creation step that could fail.
pthread_mutex_t g_audio_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

thread_local int t_apu_lock_depth;
thread_local bool t_producer_active;
thread_local bool t_consumer_stalled;
thread_local uint64_t t_stalled_callback;

// Changed only under the mutex.
uint64_t g_audio_callback_count;

// Stereo frames waiting in the console's S-DSP ring; without a machine
// nothing is waiting.
int machine_ring_fill(void) {
  if (!g_snes || !g_snes->apu || !g_snes->apu->dsp)
    return 0;
  return (int)dsp_available(g_snes->apu->dsp);
}

AudioRingFillFunc g_ring_fill = machine_ring_fill;

}  // namespace

extern "C" void RtlApuLock(void) {
  pthread_mutex_lock(&g_audio_mutex);
  t_apu_lock_depth++;
}

extern "C" void RtlApuUnlock(void) {
  bool outermost = --t_apu_lock_depth <= 0;
  if (t_apu_lock_depth < 0)
    t_apu_lock_depth = 0;
  bool pace = outermost && t_producer_active;
  if (pace && t_consumer_stalled) {
    // A stalled producer waits again only after the consumer ran once more.
    if (g_audio_callback_count == t_stalled_callback) {
      pthread_mutex_unlock(&g_audio_mutex);
      return;
    }
    t_consumer_stalled = false;
  }
  if (!pace || g_ring_fill() <= kAudioProducerCeiling) {
    pthread_mutex_unlock(&g_audio_mutex);
    return;
  }
  double deadline = platform_monotonic_seconds() + kAudioProducerMaxWait;
  while (platform_monotonic_seconds() < deadline) {
    pthread_mutex_unlock(&g_audio_mutex);
    platform_sleep_seconds(0.001);
    pthread_mutex_lock(&g_audio_mutex);
    if (g_ring_fill() <= kAudioProducerCeiling) {
      pthread_mutex_unlock(&g_audio_mutex);
      return;
    }
  }
  // The consumer is not draining: stop pacing this frame and do not wait
  // again until it has run.
  t_consumer_stalled = true;
  t_stalled_callback = g_audio_callback_count;
  t_producer_active = false;
  pthread_mutex_unlock(&g_audio_mutex);
}

void audio_lock_set_producer_active(bool active) {
  t_producer_active = active;
}

bool audio_lock_producer_active(void) {
  return t_producer_active;
}

bool audio_lock_consumer_stalled(void) {
  return t_consumer_stalled;
}

int audio_lock_depth(void) {
  return t_apu_lock_depth;
}

void audio_lock_callback_enter(void) {
  pthread_mutex_lock(&g_audio_mutex);
  g_audio_callback_count++;
}

void audio_lock_callback_leave(void) {
  pthread_mutex_unlock(&g_audio_mutex);
}

uint64_t audio_lock_callback_count(void) {
  pthread_mutex_lock(&g_audio_mutex);
  uint64_t n = g_audio_callback_count;
  pthread_mutex_unlock(&g_audio_mutex);
  return n;
}

void audio_lock_set_ring_fill_func(AudioRingFillFunc fn) {
  g_ring_fill = fn ? fn : machine_ring_fill;
}
