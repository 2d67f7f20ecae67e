/*
 * Keeps up to 64 mod-registered PCM clips, each held as the mixer's own malloc copy, and 8 voices
 * that play them, and adds the voices into the host's interleaved 16-bit buffer. Registration,
 * playback and voice control take the audio lock themselves. The mixer expects its caller to hold
 * that lock, so table changes never overlap a mix pass. Voices are addressed by handles that pack
 * the voice number with its generation, so an old handle no longer matches once its voice is
 * stopped or restarted. Stopping all voices bumps an atomic counter that mod code can poll without
 * the lock.
 */
#include "mods/mod_audio.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/snes/audio_lock.h"

// [SECTION] Tables

namespace {

struct ModClip {
  int16_t *samples;  // the mixer's own copy; null = free slot
  uint32_t frames;
  uint32_t rate;
  uint32_t channels;
};

struct ModVoice {
  uint32_t clip_id;   // 0 = free
  // The high 32 bits are the frame index and the low 32 the fraction, so 0x0000000280000000 lies
  // halfway between frames 2 and 3.
  uint64_t position;  // 32.32 fixed point frames
  int32_t gain;       // percent, 0..200
  int32_t pitch;      // 1024 = the clip's own speed
  int32_t loop;
  uint32_t loop_start, loop_end;
  // Set from voice_generation each time the voice starts; its low 27 bits go into the voice's
  // handle.
  uint32_t generation;
};

// Holds the APU lock for the scope, so clip and voice tables change only while no mix runs.
struct AudioLockScope {
  AudioLockScope() { RtlApuLock(); }
  ~AudioLockScope() { RtlApuUnlock(); }
};

// kMaxClipBytes caps the total size of all registered clips. kMaxClipSamples caps one clip at
// 8388608 samples, which is also 16 MiB at 2 bytes each.
constexpr uint64_t kMaxClipBytes = 16777216;
constexpr uint64_t kMaxClipSamples = 0x800000;

}  // namespace

struct ModAudioState {
  ModClip clips[kModAudioClips]{};
  uint64_t clip_bytes{};
  ModVoice voices[kModAudioVoices]{};
  uint32_t voice_generation{};
  // Where the search for a voice to take over starts when all voices are busy; it moves one past
  // each voice taken.
  uint32_t replace_cursor{};
  // Mod code polls it from any thread without taking the audio lock.
  std::atomic<uint32_t> reset_generation{};
};
static constinit ModAudioState s_audio;

static inline int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Voice number 1..8 in bits 0-3, low 27 bits of the generation above.
static ModVoice *live_voice(int32_t handle) {
  // For voice 3 with generation 5 the handle is (5 << 4) | 3 = 83: 83 & 15 gives 3 and 83 >> 4
  // gives 5. Negative handles, voice numbers 0 or 9..15, free voices and older generations all
  // yield null.
  if (handle <= 0) return nullptr;
  int n = handle & 15;
  if (n < 1 || n > kModAudioVoices) return nullptr;
  ModVoice *v = &s_audio.voices[n - 1];
  if (v->clip_id == 0 || (v->generation & 0x7FFFFFF) != ((uint32_t)handle >> 4)) return nullptr;
  return v;
}

static int32_t handle_of(int voice_index) {
  // Masking to 27 bits keeps the shifted value within 31 bits, so every handle is positive and
  // never 0.
  return (int32_t)(((s_audio.voices[voice_index].generation & 0x7FFFFFF) << 4) |
                   (uint32_t)(voice_index + 1));
}

// [SECTION] Clips

uint32_t snes_mod_audio_register_pcm_s16(const int16_t *samples, uint32_t frames,
                                         uint32_t rate, uint32_t channels) {
  // The sample count is bounded before `size` is computed, so `size` never exceeds 16 MiB.
  if ((channels != 1 && channels != 2) || rate < 8000 || rate > 192000 || frames == 0 ||
      !samples || (uint64_t)frames * channels > kMaxClipSamples)
    return 0;
  uint64_t size = (uint64_t)frames * channels * 2;
  AudioLockScope lock;
  // The total budget is checked under the lock before any allocation. When all 64 slots are taken,
  // the loop ends at the return 0 below without allocating.
  if (s_audio.clip_bytes + size > kMaxClipBytes) return 0;
  for (int i = 0; i < kModAudioClips; i++) {
    if (s_audio.clips[i].samples) continue;
    int16_t *copy = static_cast<int16_t *>(malloc(size));
    if (!copy) return 0;
    memcpy(copy, samples, size);
    s_audio.clips[i] = ModClip{copy, frames, rate, channels};
    s_audio.clip_bytes += size;
    // Ids are slot + 1, so 0 can mean refused.
    return (uint32_t)i + 1;
  }
  return 0;
}

void snes_mod_audio_unregister(uint32_t clip_id) {
  AudioLockScope lock;
  if (clip_id < 1 || clip_id > kModAudioClips || !s_audio.clips[clip_id - 1].samples) return;
  // Voices playing this clip are cleared before the samples are freed, so no mix reads freed
  // memory.
  for (ModVoice &v : s_audio.voices)
    if (v.clip_id == clip_id) v = ModVoice{};
  ModClip &c = s_audio.clips[clip_id - 1];
  s_audio.clip_bytes -= (uint64_t)c.frames * c.channels * 2;
  free(c.samples);
  c = ModClip{};
}

// [SECTION] Voices

static int32_t start_voice(uint32_t clip_id, int gain, bool loop, uint32_t loop_start,
                           uint32_t loop_end) {
  AudioLockScope lock;
  if (clip_id < 1 || clip_id > kModAudioClips || !s_audio.clips[clip_id - 1].samples) return 0;
  const ModClip &clip = s_audio.clips[clip_id - 1];
  gain = clamp_int(gain, 0, 200);
  uint32_t start = 0, end = 0;
  if (loop) {
    // For a 1000-frame clip with loop_start 1200 and loop_end 0, end becomes 1000 and start
    // becomes 0. A loop shorter than 2 frames is refused.
    end = (loop_end != 0 && loop_end < clip.frames) ? loop_end : clip.frames;
    start = loop_start < end ? loop_start : 0;
    if (end - start < 2) return 0;
  }
  int chosen = -1;
  for (int i = 0; i < kModAudioVoices && chosen < 0; i++)
    if (s_audio.voices[i].clip_id == 0) chosen = i;
  // A looping voice is taken over only when every voice loops.
  if (chosen < 0) {
    // All busy: take the first one-shot voice from the cursor on, else the
    // voice at the cursor itself.
    for (int k = 0; k < kModAudioVoices && chosen < 0; k++) {
      int i = (int)((s_audio.replace_cursor + k) % kModAudioVoices);
      if (!s_audio.voices[i].loop) chosen = i;
    }
    if (chosen < 0) chosen = (int)s_audio.replace_cursor;
    s_audio.replace_cursor = (uint32_t)(chosen + 1) % kModAudioVoices;
  }
  ModVoice &v = s_audio.voices[chosen];
  // A new generation makes any handle still held for a voice that was taken over stale.
  v.generation = ++s_audio.voice_generation;
  v.pitch = 1024;
  v.clip_id = clip_id;
  v.position = 0;
  v.gain = gain;
  v.loop = loop ? 1 : 0;
  v.loop_start = start;
  v.loop_end = end;
  return handle_of(chosen);
}

int snes_mod_audio_play(uint32_t clip_id, int gain_percent) {
  // Reports only success; the handle is dropped.
  return start_voice(clip_id, gain_percent, false, 0, 0) != 0 ? 1 : 0;
}

int32_t snes_mod_audio_play_voice(uint32_t clip_id, int gain_percent) {
  return start_voice(clip_id, gain_percent, false, 0, 0);
}

int32_t snes_mod_audio_play_loop(uint32_t clip_id, int gain_percent, uint32_t loop_start,
                                 uint32_t loop_end) {
  return start_voice(clip_id, gain_percent, true, loop_start, loop_end);
}

int snes_mod_audio_set_voice_gain(int32_t handle, int gain_percent) {
  AudioLockScope lock;
  ModVoice *v = live_voice(handle);
  if (!v) return 0;
  v->gain = clamp_int(gain_percent, 0, 200);
  return 1;
}

int snes_mod_audio_set_voice_pitch(int32_t handle, int pitch) {
  AudioLockScope lock;
  ModVoice *v = live_voice(handle);
  if (!v) return 0;
  // 256..4096 means a quarter to four times the clip's own speed.
  v->pitch = clamp_int(pitch, 256, 4096);
  return 1;
}

void snes_mod_audio_stop_voice(int32_t handle) {
  AudioLockScope lock;
  if (ModVoice *v = live_voice(handle)) *v = ModVoice{};
}

int snes_mod_audio_voice_active(int32_t handle) {
  AudioLockScope lock;
  return live_voice(handle) ? 1 : 0;
}

void snes_mod_audio_stop_all(void) {
  AudioLockScope lock;
  for (ModVoice &v : s_audio.voices) v = ModVoice{};
  s_audio.replace_cursor = 0;
  // The release pairs with the acquire load in snes_mod_audio_reset_generation.
  s_audio.reset_generation.fetch_add(1, std::memory_order_release);
}

uint32_t snes_mod_audio_reset_generation(void) {
  return s_audio.reset_generation.load(std::memory_order_acquire);
}

// [SECTION] Mix

// Channel ch of frame idx, linearly interpolated towards the next frame.
static inline int64_t clip_delta(const ModClip &c, uint32_t idx, uint32_t frac, int ch,
                                 int64_t *cur_out) {
  // Returns only the step from `cur` towards the next frame. The last frame interpolates towards
  // itself. With cur 100, next 200 and frac 0x80000000 the step is 50.
  int64_t cur = c.samples[(uint64_t)idx * c.channels + ch];
  int64_t next = (uint64_t)idx + 1 >= c.frames ? cur
                                                : c.samples[((uint64_t)idx + 1) * c.channels + ch];
  *cur_out = cur;
  return (int64_t)frac * (next - cur) / 4294967296LL;  // truncates toward zero
}

void snes_mod_audio_mix(int16_t *buffer, int frames, int rate, int channels) {
  if (frames <= 0 || !buffer || rate < 8000 || rate > 192000 || (channels != 1 && channels != 2))
    return;
  for (int i = 0; i < frames; i++) {
    // Voices are added onto what the buffer already holds.
    int64_t left = buffer[(int64_t)i * channels];
    int64_t right = channels == 2 ? buffer[(int64_t)i * 2 + 1] : 0;
    for (ModVoice &v : s_audio.voices) {
      if (v.clip_id == 0) continue;
      // A voice whose clip slot has emptied is freed here instead of being read.
      if (v.clip_id > kModAudioClips || !s_audio.clips[v.clip_id - 1].samples) {
        v = ModVoice{};
        continue;
      }
      const ModClip &c = s_audio.clips[v.clip_id - 1];
      uint32_t idx = (uint32_t)(v.position >> 32);
      uint32_t frac = (uint32_t)v.position;
      if ((v.position >> 32) >= c.frames) {
        v = ModVoice{};
        continue;
      }
      int64_t cur0, cur1;
      int64_t d0 = clip_delta(c, idx, frac, 0, &cur0);
      // A stereo clip mixed into mono output uses the average of its two channels.
      if (channels == 1 && c.channels == 2) {
        int64_t d1 = clip_delta(c, idx, frac, 1, &cur1);
        int64_t t = (cur0 + cur1 + d0 + d1) / 2;
        left += v.gain * t / 100;
      } else {
        int64_t t = cur0 + d0;
        left += v.gain * t / 100;
        if (channels == 2) {
          int64_t r = t;  // a mono clip feeds both sides
          if (c.channels == 2) {
            int64_t d1 = clip_delta(c, idx, frac, 1, &cur1);
            r = cur1 + d1;
          }
          right += v.gain * r / 100;
        }
      }
      // A 22050 Hz clip mixed at 44100 Hz gives a step of 0x80000000, half a frame per output
      // frame; pitch 2048 doubles that to one frame.
      uint64_t step = ((uint64_t)c.rate << 32) / (uint64_t)rate;
      uint64_t pitch = v.pitch > 0 ? (uint64_t)v.pitch : 1024;
      uint64_t next = v.position + ((step * pitch) >> 10);
      // If the position would wrap past 64 bits, the voice ends.
      if (next < v.position) {
        v = ModVoice{};
        continue;
      }
      if (v.loop) {
        // Subtracts the loop length. If the result is still outside the loop, because one step was
        // longer than the loop, the position restarts at loop_start.
        if ((next >> 32) >= v.loop_end) {
          next -= (uint64_t)(v.loop_end - v.loop_start) << 32;
          uint64_t f = next >> 32;
          if (f < v.loop_start || f >= v.loop_end) next = (uint64_t)v.loop_start << 32;
        }
        v.position = next;
      } else if ((next >> 32) >= c.frames) {
        v = ModVoice{};
      } else {
        v.position = next;
      }
    }
    // Clamps the sum to the 16-bit range so loud mixes saturate rather than wrap.
    buffer[(int64_t)i * channels] = (int16_t)(left < -32768 ? -32768 : left > 32767 ? 32767 : left);
    if (channels == 2)
      buffer[(int64_t)i * 2 + 1] =
          (int16_t)(right < -32768 ? -32768 : right > 32767 ? 32767 : right);
  }
}
