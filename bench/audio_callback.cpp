// Cost of one audio callback block (render from a full S-DSP ring, mix,
// hand to the stream) at three output rates and two mixer volumes. Prints
// microseconds per block.
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "host/audio_output.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/audio_render.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"

int main() {
  Snes rec{};
  rec.apu = apu_init();
  apu_reset(rec.apu);
  g_snes = &rec;
  Dsp *dsp = rec.apu->dsp;
  const int kBlocks = 20000;
  int rates[] = {32000, 44100, 48000};
  int volumes[] = {128, 64};
  for (int rate : rates) {
    for (int volume : volumes) {
      AudioOutputResetForTest();
      rtl_apu_sync_reset();
      rtl_audio_render_reset();
      AudioOutputConfigure(rate);
      AudioOutputSetVolume(volume);
      int fpb = AudioOutputFramesPerBlock();
      SDL_AudioSpec spec = {SDL_AUDIO_S16LE, 2, rate};
      SDL_AudioStream *s = SDL_CreateAudioStream(&spec, &spec);
      std::vector<uint8_t> sink((size_t)fpb * 4);
      double total = 0;
      uint32_t v = 0;
      for (int b = 0; b < kBlocks; b++) {
        // Keep the ring near the renderer's working fill, as a running game does.
        RtlApuLock();
        while (dsp_available(dsp) < 3000) {
          int16_t x = (int16_t)((v++ / 37) % 2 ? 6000 : -6000);
          dsp->ring[dsp->ring_write & 8191][0] = x;
          dsp->ring[dsp->ring_write & 8191][1] = x;
          dsp->ring_write++;
        }
        RtlApuUnlock();
        auto t0 = std::chrono::steady_clock::now();
        AudioStreamCallback(nullptr, s, fpb * 4, fpb * 4);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        SDL_GetAudioStreamData(s, sink.data(), (int)sink.size());
      }
      SDL_DestroyAudioStream(s);
      printf("audio callback %5d Hz volume %3d: %.2f us per block (%d frames)\n", rate, volume,
             total / kBlocks * 1e6, fpb);
    }
  }
  AudioOutputResetForTest();
  g_snes = nullptr;
  apu_free(rec.apu);
  return 0;
}
