// Presentation costs: frame blending and the flash guard per picture at
// 256x224 and 800x224, composing and presenting one frame through the SDL
// software renderer, and the playable program's loop unpaced on sys_bench.
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/config.h"
#include "host/flash_guard.h"
#include "host/frame_blend.h"
#include "host/host_present.h"
#include "host/renderer.h"

namespace {

// Microseconds on the steady clock; only differences between two readings are used.
double now_us() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Hashes each index and XORs it with the seed, so two buffers filled with different seeds differ
// at every pixel.
void fill(std::vector<uint32_t> &px, uint32_t seed) {
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint32_t)(i * 2654435761u) ^ seed;
}

void bench_filters(int w, int h) {
  const int kRounds = 2000;
  std::vector<uint32_t> a((size_t)w * h), b((size_t)w * h), work((size_t)w * h);
  fill(a, 0x12345678);
  fill(b, 0x9ABCDEF0);
  RecompFrameBlend *blend = recomp_frame_blend_create();
  double t0 = now_us();
  for (int i = 0; i < kRounds; i++) {
    // Each apply works in place on work, so the picture is copied in first; alternating a and b
    // gives the blend a changing picture every round.
    work = (i & 1) ? a : b;
    recomp_frame_blend_apply(blend, work.data(), w, h, w * 4);
  }
  double copy0 = now_us();
  // Times the same copies alone so their cost can be taken out of every figure below.
  for (int i = 0; i < kRounds; i++) work = (i & 1) ? a : b;
  double copy = now_us() - copy0;
  // Per-picture blend cost: for example 10000 us for the loop minus 4000 us of copies over 2000
  // rounds gives 3.0 us.
  double blend_us = (copy0 - t0 - copy) / kRounds;
  recomp_frame_blend_destroy(blend);

  // The guard's two paths: steady pictures pass, alternating black and
  // white ones are softened every other picture once a flash was seen.
  std::vector<uint32_t> black((size_t)w * h, 0xFF000000u), white((size_t)w * h, 0xFFFFFFFFu);
  RecompFlashGuard *guard = recomp_flash_guard_create();
  t0 = now_us();
  for (int i = 0; i < kRounds; i++) {
    work = a;
    recomp_flash_guard_apply(guard, work.data(), w, h, w * 4);
  }
  // Subtracts the copy time measured above, which used buffers of the same size.
  double steady = (now_us() - t0 - copy) / kRounds;
  t0 = now_us();
  for (int i = 0; i < kRounds; i++) {
    // Runs after the steady loop on the same guard, so it starts from a long run of unchanging
    // pictures.
    work = (i & 1) ? white : black;
    recomp_flash_guard_apply(guard, work.data(), w, h, w * 4);
  }
  double flashing = (now_us() - t0 - copy) / kRounds;
  recomp_flash_guard_destroy(guard);
  printf("%dx%d: frame blend %.1f us/picture, flash guard %.1f us steady, %.1f us flashing\n", w, h, blend_us, steady,
         flashing);
}

void bench_present(void) {
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    printf("compose+present: SDL unavailable (%s)\n", SDL_GetError());
    return;
  }
  g_config.output_method = 1;
  // 768 x 672 is three times the 256 x 224 picture being presented.
  g_window = SDL_CreateWindow("bench", 768, 672, 0);
  g_renderer_funcs = kSdlRendererFuncs;
  if (!g_window || !g_renderer_funcs.Init(g_window)) {
    printf("compose+present: no software renderer\n");
    SDL_Quit();
    return;
  }
  // Fills g_my_pixels as 32-bit pixels, hence the size divided by four bytes.
  for (size_t i = 0; i < sizeof(g_my_pixels) / 4; i++) g_my_pixels[i] = (uint32_t)(i * 2654435761u);
  const int kFrames = 600;
  // Ten untimed frames before the measured ones.
  for (int i = 0; i < 10; i++) DrawPpuFrameWithPerf();
  double t0 = now_us();
  for (int i = 0; i < kFrames; i++) {
    g_present_frame++;
    DrawPpuFrameWithPerf();
  }
  double us = (now_us() - t0) / kFrames;
  printf("compose+present 256x224 into 768x672, SDL software renderer (%s video): %.1f us/frame\n",
         SDL_GetCurrentVideoDriver(), us);
  g_renderer_funcs.Destroy();
  SDL_DestroyWindow(g_window);
  g_window = nullptr;
  SDL_Quit();
}

void bench_loop(void) {
  // Prefers the playable build and falls back to the plain binary when that one is not executable.
  std::string bin = std::string(CORVANE_CARTS_DIR) + "/../bin/ThistlemoorCorvane-playable";
  if (access(bin.c_str(), X_OK) != 0) bin = std::string(CORVANE_CARTS_DIR) + "/../bin/ThistlemoorCorvane";
  char dir[] = "/tmp/corvane-bench-XXXXXX";
  // mkdtemp fills in the XXXXXX; on failure nothing is printed.
  if (!mkdtemp(dir)) return;
  std::string d = dir;
  FILE *f = fopen((d + "/config.ini").c_str(), "w");
  if (!f) return;
  // Turns off the frame delay and audio and selects SDL output, so the loop runs unpaced.
  fputs("[General]\nDisableFrameDelay = 1\n[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n", f);
  fclose(f);
  // Copies the game into the temporary directory and runs it there for 1800 frames on the dummy
  // video driver, with stderr merged into the read stream.
  std::string cmd = "cd '" + d + "' && cp '" + bin + "' ./game && SDL_VIDEODRIVER=dummy CORVANE_NO_MESSAGE_BOX=1 " +
                    "CORVANE_RUN_FRAMES=1800 ./game --no-launcher '" + CORVANE_CARTS_DIR + "/sys_bench.sfc' 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  char line[512];
  std::string fps_line;
  while (p && fgets(line, sizeof(line), p))
    if (strstr(line, "frame service:")) fps_line = line;
  if (p) pclose(p);
  std::string rm = "rm -rf '" + d + "'";
  if (system(rm.c_str()) != 0) {
  }
  // Prints from "fps=" to the end of that line, which keeps its newline, or "no result" when no
  // such line appeared.
  const char *fps = strstr(fps_line.c_str(), "fps=");
  printf("playable loop unpaced on sys_bench (1800 frames, dummy video, software presentation): %s",
         fps ? fps : "no result\n");
}

}  // namespace

int main() {
  bench_filters(256, 224);
  bench_filters(800, 224);
  bench_present();
  bench_loop();
  return 0;
}
