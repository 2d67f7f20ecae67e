// The mod sound mixer: 64 registered PCM clips played on 8 voices, mixed into
// the host audio after the game's own sound and the MSU-1.
#pragma once
#include <cstdint>

extern "C" {

constexpr int kModAudioClips = 64;
constexpr int kModAudioVoices = 8;

// Clip id 1..64, or 0 when refused.
uint32_t snes_mod_audio_register_pcm_s16(const int16_t *samples, uint32_t frames,
                                         uint32_t rate, uint32_t channels);
void snes_mod_audio_unregister(uint32_t clip_id);
int snes_mod_audio_play(uint32_t clip_id, int gain_percent);
int32_t snes_mod_audio_play_voice(uint32_t clip_id, int gain_percent);
int32_t snes_mod_audio_play_loop(uint32_t clip_id, int gain_percent, uint32_t loop_start,
                                 uint32_t loop_end);
int snes_mod_audio_set_voice_gain(int32_t handle, int gain_percent);
int snes_mod_audio_set_voice_pitch(int32_t handle, int pitch);
void snes_mod_audio_stop_voice(int32_t handle);
int snes_mod_audio_voice_active(int32_t handle);
// Silences every voice; clips stay registered.
void snes_mod_audio_stop_all(void);
uint32_t snes_mod_audio_reset_generation(void);
// Adds the active voices into the interleaved buffer; the caller holds the
// audio lock.
void snes_mod_audio_mix(int16_t *buffer, int frames, int rate, int channels);

}  // extern "C"
