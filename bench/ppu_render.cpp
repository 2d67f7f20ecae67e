// Lines per second of the two renderers on a busy random scene (mode 1 with
// sprites, windows and colour math, and mode 7) and on a plain mode 1 scene
// (sprites, no windows, no colour math), printed per renderer. Then the tile
// renderer on the busy mode 1 scene with 64 widescreen columns a side and
// the shadow map active for BG1 and BG2, and one frame of the Mode 7 HD
// surface at scale 4 (a 3200 x 960 surface, 272 columns a side).
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bindings.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_widescreen.h"
#include "runtime/ppu/ws_shadow.h"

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

  // Widescreen: 0 and 64 extra columns a side on the busy mode 1 scene, the
  // latter with the shadow map answering BG1 and BG2 tiles outside the
  // console columns (the camera moves a tile a frame, so the west columns
  // were seen and hit, the east ones miss and fall back to VRAM).
  scene(ppu, 1, false, rng);
  std::vector<uint32_t> wide(800 * 240);
  for (int extra : {0, 64}) {
    const uint32_t pitch = (256 + 2 * extra) * 4;
    PpuBeginDrawing(ppu, wide.data(), wide.size() * 4, pitch < 1024 ? 1024 : pitch, 1);
    const int frames = 200;
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; f++) {
      PpuSetExtraSpace(ppu, static_cast<uint16_t>(extra));
      if (extra) {
        for (int l = 0; l < 2; l++) WsShadowSetWorld(l, 4000 + 8 * static_cast<uint32_t>(f), 64);
        WsShadowFrame(ppu, 0, 0);
      }
      for (int line = 1; line <= 224; line++) ppu_runLine(ppu, line);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("mode 1 tile, %3d extra%-7s %8.0f frames/s  %6.2f us/line  %7.1f us/frame\n", extra,
           extra ? "+shadow" : "", frames / s, s * 1e6 / (frames * 224.0), s * 1e6 / frames);
  }
  WsShadowMarginStats st;
  WsShadowGetMarginStats(0, &st);
  printf("  BG1 shadow answers: west hits %llu misses %llu, east hits %llu misses %llu\n",
         (unsigned long long)st.counters[kWsWestHit], (unsigned long long)st.counters[kWsWestMiss],
         (unsigned long long)st.counters[kWsEastHit], (unsigned long long)st.counters[kWsEastMiss]);
  WsShadowReset();

  // Mode 7 HD at scale 4 over an 800-column frame.
  scene(ppu, 7, false, rng);
  PpuSetExtraSpace(ppu, 272);
  PpuBeginDrawing(ppu, wide.data(), wide.size() * 4, 800 * 4, 1);
  std::vector<uint32_t> hd(3200u * 960u);
  PpuBindMode7HdSurface(ppu, hd.data(), hd.size() * 4, 3200 * 4, 800, 240, 4);
  ppu->reg.m7[0] = 0x00C0;  // a slight zoom and turn, as a game would
  ppu->reg.m7[1] = 0x0030;
  const int hd_frames = 20;
  auto t0 = std::chrono::steady_clock::now();
  for (int f = 0; f < hd_frames; f++)
    for (int line = 1; line <= 224; line++) ppu_runLine(ppu, line);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  printf("mode 7 HD scale 4 (3200 x 960), 272 extra  %6.2f ms/frame  %6.1f us/line\n", s * 1e3 / hd_frames,
         s * 1e6 / (hd_frames * 224.0));
  PpuBindMode7HdSurface(ppu, nullptr, 0, 0, 0, 0, 0);
  ppu_free(ppu);
  return 0;
}
