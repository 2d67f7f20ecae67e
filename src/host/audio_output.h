// Sound output: SDL's audio thread pulls fixed blocks of one guest frame's
// worth of samples, resampled by the runtime, into an SDL audio stream. The
// stream callback and the main thread share the runtime's audio lock; the
// lock's outermost release on the main thread is the producer's brake.
#pragma once
#include <cstdint>
#include <string>

struct SDL_AudioStream;

// Below this many buffered stereo frames the consumer waits (silence) rather
// than render; once primed it renders until a render leaves the ring nearly
// empty.
constexpr int kAudioPrimeFill = 2135;
constexpr int kAudioUnprimeFill = 3;

// Stereo frames per output block at an output rate: 534 at 32040 Hz scaled.
int AudioFramesPerBlock(int rate);

// Sets up the output block for a rate and tells the runtime the rate; no
// device is opened (tests drive the callback directly).
void AudioOutputConfigure(int rate);
// Start-up's device step: lists the playback devices, opens a paused device
// stream at the configured rate with AudioStreamCallback, and configures the
// block for the rate the device took. False (with its breadcrumb and message)
// when no device opened.
// A failed open also shows AudioOpenFailureText in a message box.
bool AudioOutputOpen(int want_rate, int *rate_out);
// The failure's text with the way to play without sound.
std::string AudioOpenFailureText(const char *error, const char *config_path);
// Pauses and destroys the stream; the block is freed.
void AudioOutputClose(void);
SDL_AudioStream *AudioOutputStream(void);

// The mixer level 0..128 (128 plays the block unscaled).
void AudioOutputSetVolume(int mixer_volume);

// SDL's stream callback (on SDL's audio thread).
void AudioStreamCallback(void *userdata, SDL_AudioStream *stream, int additional_amount,
                         int total_amount);
// After a state load: drop the rest of the current block, re-prime, and
// clear what the stream holds queued.
void ResetAudioTimeline(void);

// Diagnostics and tests.
bool AudioOutputPrimed(void);
int AudioOutputFramesPerBlock(void);
// Sees every buffer the callback hands to the stream (tests compare it with
// what the device played); null: none.
typedef void (*AudioOutputTap)(const uint8_t *data, int bytes);
void AudioOutputSetTap(AudioOutputTap tap);
// Back to the start state (no block, not primed, first-callback flag clear).
void AudioOutputResetForTest(void);
