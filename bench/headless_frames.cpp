// Whole-console speed through the headless runner's code path: one project
// cartridge for a few thousand frames, drawing every frame and draining the
// audio. Prints frames per second, the ratio to the console's 60.0988 Hz and
// the interpreted instructions per frame, the host time per interpreted
// instruction all-in (the whole machine's time over the instructions) and the
// bare interpreter's share of it (the flat-RAM interpreter loop, timed in the
// same run). Then the same with 64 widescreen
// columns a side and the shadow map active for BG1 and BG2, per frame and
// per line beside the plain run. With --no-bare the bare interpreter is not
// timed (for profiles of the machine alone); with --plain the widescreen run
// is left out (for profiles of the run whose figures count).
//   bench_headless_frames [CART.sfc] [FRAMES] [--no-bare] [--plain]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "interp816_flat.h"
#include "mods/mod_runtime_api.h"
#include "runtime/cpu/interp816.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/ppu/ws_shadow.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/snes.h"
#include "title/game_info.h"

#include "bench_session.h"

// The title layer's part for the widescreen run: the camera scrolls a tile a
// frame through the world for both layers.
static void shadow_policy(void *) {
  static uint32_t x = 4000;
  x += 8;
  WsShadowSetWorld(0, x, 0);
  WsShadowSetWorld(1, x, 0);
  WsShadowFrame(g_snes->ppu, 0, 0);
}

int main(int argc, char **argv) {
  title_install_runtime_hooks();
  snes_mod_runtime_install_services();
  std::string path = argc > 1 ? argv[1] : std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc";
  uint32_t frames = argc > 2 ? (uint32_t)strtoul(argv[2], nullptr, 10) : 3000;
  bool bare_too = true, plain_only = false;
  for (int i = 3; i < argc; i++) {
    const std::string flag = argv[i];
    if (flag == "--no-bare") bare_too = false;
    else if (flag == "--plain") plain_only = true;
    else {
      fprintf(stderr, "bench_headless_frames: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<uint8_t> rom;
  if (!bench_read_rom(path, &rom)) return 2;
  double per_frame[2] = {0, 0};
  for (int wide = 0; wide < (plain_only ? 1 : 2); wide++) {
    std::unique_ptr<HeadlessSession> s(new HeadlessSession());
    s->draw = true;
    s->wav = nullptr;
    if (wide) {
      s->extra = 64;
      s->before_draw = shadow_policy;
    }
    if (!bench_open_session(s.get(), path, rom)) return 2;
    uint64_t steps0 = g_interp_bridge_steps;
    uint64_t t0 = corvane_host_now_ns();
    for (uint32_t i = 0; i < frames; i++) headless_session_frame(s.get(), 0);
    double secs = bench_seconds_since(t0);
    double fps = frames / secs;
    per_frame[wide] = secs * 1e6 / frames;
    printf("%s%s: %u frames in %.3f s: %.1f frames/s, %.2fx real time (60.0988 Hz)\n", path.c_str(),
           wide ? " (64 extra + shadow)" : "", frames, secs, fps, fps / 60.0988);
    if (!wide) {
      uint64_t steps = g_interp_bridge_steps - steps0;
      printf("interpreted instructions per frame: %.0f, audio frames drained: %llu\n", (double)steps / frames,
             (unsigned long long)s->audio_frames);
      if (steps && bare_too) {
        FlatRun bare = interp816_flat_run(100000000ull);
        double all_in = secs * 1e9 / (double)steps;
        double bare_ns = (double)bare.ns / (double)bare.instructions;
        printf("per interpreted instruction: %.2f ns all-in, %.2f ns bare interpreter (%.1f%% of all-in, all-in "
               "%.2fx bare)\n",
               all_in, bare_ns, 100.0 * bare_ns / all_in, all_in / bare_ns);
      }
    }
    headless_session_close(s.get());
    WsShadowReset();
  }
  if (plain_only) printf("per frame: %.1f us plain\n", per_frame[0]);
  else
    printf("per frame: %.1f us plain, %.1f us with 64 extra + shadow (%.2f us per line more)\n", per_frame[0],
           per_frame[1], (per_frame[1] - per_frame[0]) / 224.0);
  return 0;
}
