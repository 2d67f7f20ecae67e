#include "host/audio_output.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "host/config.h"
#include "host/game_host_state.h"
#include "host/host_report.h"
#include "platform/platform_dialog.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/audio_render.h"
#include "runtime/snes/traces.h"

namespace {

struct AudioOutput {
  SDL_AudioStream *stream;
  // One block of stereo S16 frames; cur..end is what is not yet handed out.
  // Block, cursor and primed change only under the audio lock.
  int16_t *block;
  int frames_per_block;
  uint8_t *cur;
  uint8_t *end;
  bool primed;
  // Scratch for one request; grows to the largest request, never shrinks.
  // Only the audio thread touches it.
  uint8_t *scratch;
  int scratch_size;
  std::atomic<int> volume{128};
  std::atomic<bool> first_callback_seen{false};
  std::atomic<AudioOutputTap> tap{nullptr};
};
AudioOutput s_out;

void free_block(void) {
  free(s_out.block);
  s_out.block = nullptr;
  s_out.cur = s_out.end = nullptr;
  s_out.frames_per_block = 0;
  s_out.primed = false;
}

// Makes the next block (under the audio lock): rendered while primed or once
// the ring has filled past the priming mark, silence while it refills.
void next_block(void) {
  int fill = audio_lock_ring_fill();
  size_t bytes = (size_t)s_out.frames_per_block * 4;
  if (s_out.primed || fill > kAudioPrimeFill) {
    s_out.primed = true;
    RtlRenderAudio(s_out.block, s_out.frames_per_block, 2);
    if (audio_lock_ring_fill() <= kAudioUnprimeFill) s_out.primed = false;
  } else {
    memset(s_out.block, 0, bytes);
    audio_trace_on_output_underflow((uint32_t)fill, (uint32_t)s_out.frames_per_block);
  }
  s_out.cur = (uint8_t *)s_out.block;
  s_out.end = s_out.cur + bytes;
}

}  // namespace

int AudioFramesPerBlock(int rate) {
  return (rate * 534 + 16020) / 32040;
}

void AudioOutputConfigure(int rate) {
  RtlApuLock();
  free_block();
  RtlSetAudioOutputRate(rate);
  s_out.frames_per_block = AudioFramesPerBlock(rate);
  s_out.block = (int16_t *)calloc((size_t)s_out.frames_per_block, 4);
  RtlApuUnlock();
}

std::string AudioOpenFailureText(const char *error, const char *config_path) {
  return std::string("Failed to open audio device: ") + (error ? error : "") +
         "\n\nThe game needs a sound device. To play without sound, set\n\n    EnableAudio = 0\n\n"
         "in the [Sound] section of " + (config_path ? config_path : "config.ini") + " and start the game again.";
}

bool AudioOutputOpen(int want_rate, int *rate_out) {
  int count = 0;
  SDL_AudioDeviceID *ids = SDL_GetAudioPlaybackDevices(&count);
  host_report_breadcrumb("audio outputs: %d device(s)", count);
  for (int i = 0; ids && i < count && i < 8; i++) {
    const char *name = SDL_GetAudioDeviceName(ids[i]);
    host_report_breadcrumb("audio output[%d]: %s", i, name ? name : "(unnamed)");
  }
  SDL_free(ids);

  SDL_AudioSpec want = {SDL_AUDIO_S16LE, 2, want_rate};
  SDL_AudioStream *stream =
      SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &want, AudioStreamCallback, nullptr);
  if (!stream) {
    host_report_breadcrumb("audio device open FAILED: %s", SDL_GetError());
    std::string error = SDL_GetError();
    printf("Failed to open audio device: %s\n", error.c_str());
    fflush(stdout);
    // A player started from the desktop never sees standard output: the
    // same text, with the way to play without sound, in a box.
    std::string config = g_active_config_file ? g_active_config_file : "config.ini";
    if (config[0] != '/') {
      char cwd[1024];
      if (getcwd(cwd, sizeof(cwd)))
        config = std::string(cwd) + "/" + config;
    }
    platform_message_box(kMessageError, g_window_title, AudioOpenFailureText(error.c_str(), config.c_str()).c_str());
    return false;
  }
  // The stream converts to the device; what it takes from us is its input
  // side, which is the rate we asked for unless SDL says otherwise.
  SDL_AudioSpec have = want;
  SDL_GetAudioStreamFormat(stream, &have, nullptr);
  int sample_frames = 0;
  SDL_AudioSpec dev;
  SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(stream), &dev, &sample_frames);
  int rate = have.freq > 0 ? have.freq : want_rate;
  AudioOutputConfigure(rate);
  s_out.stream = stream;
  host_report_breadcrumb("audio device opened: freq=%d (want %d) ch=%d samples=%d frames_per_block=%d", rate,
                         want_rate, have.channels, sample_frames, s_out.frames_per_block);
  if (rate_out) *rate_out = rate;
  return true;
}

void AudioOutputClose(void) {
  if (s_out.stream) {
    SDL_PauseAudioStreamDevice(s_out.stream);
    SDL_DestroyAudioStream(s_out.stream);  // waits for a running callback
    s_out.stream = nullptr;
  }
  RtlApuLock();
  free_block();
  RtlApuUnlock();
  free(s_out.scratch);
  s_out.scratch = nullptr;
  s_out.scratch_size = 0;
}

SDL_AudioStream *AudioOutputStream(void) {
  return s_out.stream;
}

void AudioOutputSetVolume(int mixer_volume) {
  s_out.volume.store(mixer_volume < 0 ? 0 : mixer_volume > 128 ? 128 : mixer_volume);
}

void AudioStreamCallback(void *, SDL_AudioStream *stream, int additional_amount, int) {
  if (additional_amount <= 0) return;
  if (additional_amount > s_out.scratch_size) {
    uint8_t *grown = (uint8_t *)realloc(s_out.scratch, (size_t)additional_amount);
    if (!grown) return;
    s_out.scratch = grown;
    s_out.scratch_size = additional_amount;
  }
  bool expected = false;
  if (s_out.first_callback_seen.compare_exchange_strong(expected, true))
    host_report_breadcrumb("first audio callback (len=%d)", additional_amount);

  audio_lock_callback_enter();
  int volume = s_out.volume.load();
  uint8_t *dst = s_out.scratch;
  int left = additional_amount;
  if (!s_out.block) {
    memset(dst, 0, (size_t)left);  // no block yet: nothing to play
    left = 0;
  }
  while (left > 0) {
    if (s_out.cur >= s_out.end) next_block();
    int n = (int)(s_out.end - s_out.cur);
    if (n > left) n = left;
    if (volume == 128) {
      memcpy(dst, s_out.cur, (size_t)n);
    } else {
      memset(dst, 0, (size_t)n);
      SDL_MixAudio(dst, s_out.cur, SDL_AUDIO_S16LE, (Uint32)n, (float)volume / 128.0f);
    }
    dst += n;
    s_out.cur += n;
    left -= n;
  }
  audio_lock_callback_leave();
  if (AudioOutputTap tap = s_out.tap.load()) tap(s_out.scratch, additional_amount);
  SDL_PutAudioStreamData(stream, s_out.scratch, additional_amount);
}

void ResetAudioTimeline(void) {
  RtlApuLock();
  s_out.cur = s_out.end;
  s_out.primed = false;
  RtlApuUnlock();
  if (s_out.stream) SDL_ClearAudioStream(s_out.stream);
}

void AudioOutputSetTap(AudioOutputTap tap) {
  s_out.tap.store(tap);
}

bool AudioOutputPrimed(void) {
  RtlApuLock();
  bool p = s_out.primed;
  RtlApuUnlock();
  return p;
}

int AudioOutputFramesPerBlock(void) {
  return s_out.frames_per_block;
}

void AudioOutputResetForTest(void) {
  AudioOutputClose();
  s_out.volume.store(128);
  s_out.first_callback_seen.store(false);
  s_out.tap.store(nullptr);
}
