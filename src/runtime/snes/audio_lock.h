// The audio lock: the one mutex the emulation thread and the audio callback
// thread share. It is re-entrant per thread, and the outermost release on a
// thread that is producing a paced frame doubles as the producer's brake:
// while the S-DSP output ring is too full it waits for the consumer.
// It lives with the runtime because everything it guards and everything its
// wait reads is runtime state; the desktop host's audio thread and main loop
// drive it from above through the callback and producer calls below.
#pragma once
#include <cstdint>

// The title's SPC player, when it has one. The host calls the first
// operation once at start-up; the runtime calls the third on every machine
// reset, under the audio lock. Every operation gets the record itself.
struct SpcPlayer {
  void (*initialize)(SpcPlayer *self);
  void (*render)(SpcPlayer *self, int16_t *stereo, int frames);
  void (*reset)(SpcPlayer *self);
};

extern SpcPlayer *g_spc_player;

extern "C" {
void RtlApuLock(void);
void RtlApuUnlock(void);
}

// The producer waits while the ring holds more than this many stereo frames.
constexpr int kAudioProducerCeiling = 4096;
// ... but never longer than this per frame.
constexpr double kAudioProducerMaxWait = 0.25;

// This thread's flag "producing a paced frame now". The main loop sets it
// right before each simulated frame and clears it after the frame.
void audio_lock_set_producer_active(bool active);
bool audio_lock_producer_active(void);
// Whether this thread gave up waiting for the consumer.
bool audio_lock_consumer_stalled(void);
// The calling thread's nesting depth.
int audio_lock_depth(void);

// The audio callback's side: lock without the per-thread depth and count the
// callback (the producer's stall ends once the consumer ran again).
void audio_lock_callback_enter(void);
void audio_lock_callback_leave(void);
uint64_t audio_lock_callback_count(void);

// Stereo frames waiting in the S-DSP output ring (0 without a machine). The
// producer's wait reads it; tests replace it to drive the wait.
typedef int (*AudioRingFillFunc)(void);
void audio_lock_set_ring_fill_func(AudioRingFillFunc fn);  // null: the machine's ring
// The fill the lock reads (the audio callback primes on it too).
int audio_lock_ring_fill(void);
