// Lines per second of the two renderers on a busy random scene (mode 1 with
// sprites, windows and colour math, and mode 7) and on a plain mode 1 scene
// (sprites, no windows, no colour math), printed per renderer.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bindings.h"
#include "runtime/ppu/ppu_render.h"

static void scene(Ppu *ppu, int mode, bool plain, std::mt19937 &rng) {
  for (uint16_t &v : ppu->vram) v = static_cast<uint16_t>(rng());
  for (uint16_t &c : ppu->cgram) c = static_cast<uint16_t>(rng());
  for (uint16_t &o : ppu->oam) o = static_cast<uint16_t>(rng());
  PpuRegisters &r = ppu->reg;
  r = PpuRegisters{};
  r.inidisp = 0x0F;
  r.bgmode = static_cast<uint8_t>(mode);
  r.bgsc[0] = 0x00;
  r.bgsc[1] = 0x08;
  r.bgsc[2] = 0x10;
  r.bg12nba = 0x32;
  r.bg34nba = 0x04;
  r.m7[0] = 0x0100;
  r.m7[3] = 0x0100;
  r.tm = 0x17;
  r.ts = 0x02;
  r.w12sel = 0x02;
  r.wh[0] = 40;
  r.wh[1] = 200;
  r.tmw = 0x01;
  r.cgwsel = 0x02;
  r.cgadsub = 0x41;
  if (plain) {
    r.tmw = 0;
    r.cgwsel = 0;
    r.cgadsub = 0;
  }
}

int main() {
  Ppu *ppu = ppu_init();
  std::vector<uint32_t> frame(256 * 240);
  std::mt19937 rng(5);
  for (int variant = 0; variant < 3; variant++) {
    const int mode = variant == 1 ? 7 : 1;
    const bool plain = variant == 2;
    scene(ppu, mode, plain, rng);
    for (int tile = 1; tile >= 0; tile--) {
      PpuBeginDrawing(ppu, frame.data(), frame.size() * 4, 1024, static_cast<uint32_t>(tile));
      const int frames = 200;
      auto t0 = std::chrono::steady_clock::now();
      for (int f = 0; f < frames; f++)
        for (int line = 1; line <= 224; line++) ppu_runLine(ppu, line);
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      printf("mode %d%-6s %-10s %8.0f frames/s  %6.2f us/line\n", mode, plain ? " plain" : "",
             tile ? "tile" : "per-pixel", frames / s, s * 1e6 / (frames * 224.0));
    }
  }
  ppu_free(ppu);
  return 0;
}
