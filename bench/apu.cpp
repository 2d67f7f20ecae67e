// Runs the audio unit for 60 emulated seconds with all eight voices playing
// (looped BRR samples at different pitches, ADSR envelopes, echo with FIR)
// while the SPC700 polls a timer like a sound driver, and prints the ratio
// of emulated to real time.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/spc700.h"

int main() {
  Apu *apu = apu_init();
  apu_reset(apu);
  uint8_t *ram = apu->ram;
  apu->rom_readable = 0;

  // Driver-like loop: start timer 0, wait for its ticks, count them.
  const uint8_t program[] = {
      0x8f, 0x20, 0xfa,  // MOV $FA, #$20
      0x8f, 0x01, 0xf1,  // MOV $F1, #$01
      0xe4, 0xfd,        // loop: MOV A, $FD
      0xf0, 0xfc,        // BEQ loop
      0xab, 0x20,        // INC $20
      0x2f, 0xf8,        // BRA loop
  };
  memcpy(&ram[0x0400], program, sizeof(program));
  apu->spc->pc = 0x0400;

  // Sample directory at $0200; eight two-block samples at $1000 + 0x20 * n.
  for (int v = 0; v < 8; v++) {
    uint16_t start = 0x1000 + 0x20 * v;
    ram[0x200 + v * 4] = start & 0xff;
    ram[0x201 + v * 4] = start >> 8;
    ram[0x202 + v * 4] = start & 0xff;
    ram[0x203 + v * 4] = start >> 8;
    ram[start] = 0xb0 | (v & 3) << 2;   // shift 11, filter by voice
    ram[start + 9] = 0xb3 | (v & 3) << 2;  // end + loop
    for (int k = 0; k < 8; k++) {
      ram[start + 1 + k] = (uint8_t)(0x17 * (k + v + 1));
      ram[start + 10 + k] = (uint8_t)(0x93 * (k + 2 * v + 1));
    }
  }
  dsp_write(apu->dsp, 0x5d, 0x02);
  dsp_write(apu->dsp, 0x6c, 0x00);  // echo writes on
  dsp_write(apu->dsp, 0x6d, 0x80);  // echo buffer at $8000
  dsp_write(apu->dsp, 0x7d, 0x04);  // 64 ms of echo
  dsp_write(apu->dsp, 0x0d, 0x40);
  dsp_write(apu->dsp, 0x2c, 0x30);
  dsp_write(apu->dsp, 0x3c, 0x30);
  const int8_t fir[8] = {0x7f, 0, 0, 0, 0, 0, 0, 0};
  for (int t = 0; t < 8; t++) dsp_write(apu->dsp, t << 4 | 0xf, (uint8_t)fir[t]);
  dsp_write(apu->dsp, 0x0c, 0x60);
  dsp_write(apu->dsp, 0x1c, 0x60);
  for (int v = 0; v < 8; v++) {
    uint16_t pitch = 0x0800 + 0x0300 * v;
    dsp_write(apu->dsp, v << 4 | 0, 0x30);
    dsp_write(apu->dsp, v << 4 | 1, 0x30);
    dsp_write(apu->dsp, v << 4 | 2, pitch & 0xff);
    dsp_write(apu->dsp, v << 4 | 3, pitch >> 8);
    dsp_write(apu->dsp, v << 4 | 4, v);
    dsp_write(apu->dsp, v << 4 | 5, 0x8f);  // ADSR, fast attack
    dsp_write(apu->dsp, v << 4 | 6, 0xe0);  // high sustain level, no sustain decay
  }
  dsp_write(apu->dsp, 0x4d, 0xff);
  dsp_write(apu->dsp, 0x4c, 0xff);

  const uint64_t cycles_per_second = 1024000;
  const int seconds = 60;
  std::vector<int16_t> sink(2 * 4096);
  auto t0 = std::chrono::steady_clock::now();
  std::clock_t c0 = std::clock();
  for (int s = 0; s < seconds * 60; s++) {
    apu_run_cycles(apu, cycles_per_second / 60);
    dsp_getSamples(apu->dsp, sink.data(), 4096);  // the host consumer
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double cpu = (double)(std::clock() - c0) / CLOCKS_PER_SEC;
  int audible = 0;
  for (int v = 0; v < 8; v++) audible += apu->dsp->voices[v].env_level > 0;
  printf("audio unit: %d emulated seconds in %.3f s = %.1fx real time (%.1fx per CPU second; %d voices "
         "sounding, %u timer ticks)\n",
         seconds, elapsed, seconds / elapsed, seconds / cpu, audible, ram[0x20]);
  apu_free(apu);
  return audible == 8 ? 0 : 1;
}
