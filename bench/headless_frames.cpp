// Whole-console speed through the headless runner's code path: one project
// cartridge for a few thousand frames, drawing every frame and draining the
// audio. Prints frames per second, the ratio to the console's 60.0988 Hz and
// the interpreted instructions per frame.
//   bench_headless_frames [CART.sfc] [FRAMES]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mods/mod_runtime_api.h"
#include "runtime/cpu/interp816.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/rtl/headless_session.h"
#include "title/game_info.h"

int main(int argc, char **argv) {
  title_install_runtime_hooks();
  snes_mod_runtime_install_services();
  std::string path = argc > 1 ? argv[1] : std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc";
  uint32_t frames = argc > 2 ? (uint32_t)strtoul(argv[2], nullptr, 10) : 3000;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "cannot open %s\n", path.c_str());
    return 2;
  }
  std::vector<uint8_t> rom;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) rom.insert(rom.end(), buf, buf + n);
  fclose(f);
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->draw = true;
  s->wav = nullptr;
  char error[256];
  if (!headless_session_open(s.get(), rom.data(), (int)rom.size(), 0, error, sizeof(error))) {
    fprintf(stderr, "%s: %s\n", path.c_str(), error);
    return 2;
  }
  uint64_t steps0 = g_interp_bridge_steps;
  uint64_t t0 = corvane_host_now_ns();
  for (uint32_t i = 0; i < frames; i++) headless_session_frame(s.get(), 0);
  double secs = (double)(corvane_host_now_ns() - t0) / 1e9;
  double fps = frames / secs;
  printf("%s: %u frames in %.3f s: %.1f frames/s, %.2fx real time (60.0988 Hz)\n", path.c_str(), frames, secs, fps,
         fps / 60.0988);
  printf("interpreted instructions per frame: %.0f, audio frames drained: %llu\n",
         (double)(g_interp_bridge_steps - steps0) / frames, (unsigned long long)s->audio_frames);
  headless_session_close(s.get());
  return 0;
}
