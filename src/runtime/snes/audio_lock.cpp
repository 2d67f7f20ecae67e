#include "runtime/snes/audio_lock.h"

#include <pthread.h>

#include "platform/platform_time.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"

SpcPlayer *g_spc_player;

namespace {

// Stereo frames waiting in the console's S-DSP ring; without a machine
// nothing is waiting.
int machine_ring_fill(void) {
  if (!g_snes || !g_snes->apu || !g_snes->apu->dsp)
    return 0;
  return (int)dsp_available(g_snes->apu->dsp);
}

struct AudioLockState {
  // Statically initialised, so the lock works before the host starts (tests,
  // tools) and never needs a creation step that could fail.
  pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  uint64_t callback_count = 0;  // changed only under the mutex
  AudioRingFillFunc ring_fill = machine_ring_fill;
};
constinit AudioLockState s_lock;

// Each thread's side of the lock.
struct AudioLockThread {
  int depth;
  bool producer_active;
  bool consumer_stalled;
  uint64_t stalled_callback;
};
thread_local AudioLockThread t_lock;

}  // namespace

extern "C" void RtlApuLock(void) {
  pthread_mutex_lock(&s_lock.mutex);
  t_lock.depth++;
}

extern "C" void RtlApuUnlock(void) {
  bool outermost = --t_lock.depth <= 0;
  if (t_lock.depth < 0)
    t_lock.depth = 0;
  bool pace = outermost && t_lock.producer_active;
  if (pace && t_lock.consumer_stalled) {
    // A stalled producer waits again only after the consumer ran once more.
    if (s_lock.callback_count == t_lock.stalled_callback) {
      pthread_mutex_unlock(&s_lock.mutex);
      return;
    }
    t_lock.consumer_stalled = false;
  }
  if (!pace || s_lock.ring_fill() <= kAudioProducerCeiling) {
    pthread_mutex_unlock(&s_lock.mutex);
    return;
  }
  double deadline = platform_monotonic_seconds() + kAudioProducerMaxWait;
  while (platform_monotonic_seconds() < deadline) {
    pthread_mutex_unlock(&s_lock.mutex);
    platform_sleep_seconds(0.001);
    pthread_mutex_lock(&s_lock.mutex);
    if (s_lock.ring_fill() <= kAudioProducerCeiling) {
      pthread_mutex_unlock(&s_lock.mutex);
      return;
    }
  }
  // The consumer is not draining: stop pacing this frame and do not wait
  // again until it has run.
  t_lock.consumer_stalled = true;
  t_lock.stalled_callback = s_lock.callback_count;
  t_lock.producer_active = false;
  pthread_mutex_unlock(&s_lock.mutex);
}

void audio_lock_set_producer_active(bool active) {
  t_lock.producer_active = active;
}

bool audio_lock_producer_active(void) {
  return t_lock.producer_active;
}

bool audio_lock_consumer_stalled(void) {
  return t_lock.consumer_stalled;
}

int audio_lock_depth(void) {
  return t_lock.depth;
}

void audio_lock_callback_enter(void) {
  pthread_mutex_lock(&s_lock.mutex);
  s_lock.callback_count++;
}

void audio_lock_callback_leave(void) {
  pthread_mutex_unlock(&s_lock.mutex);
}

uint64_t audio_lock_callback_count(void) {
  pthread_mutex_lock(&s_lock.mutex);
  uint64_t n = s_lock.callback_count;
  pthread_mutex_unlock(&s_lock.mutex);
  return n;
}

void audio_lock_set_ring_fill_func(AudioRingFillFunc fn) {
  s_lock.ring_fill = fn ? fn : machine_ring_fill;
}

int audio_lock_ring_fill(void) {
  return s_lock.ring_fill();
}
