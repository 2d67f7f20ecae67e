// SA-1 speed through the headless session: the SA-1 message cartridge run
// with the SA-1 busy (math unit and BW-RAM writes in a loop after the
// verdict), asleep in WAI, and held in reset by the main CPU. Prints frames
// per second, the ratio to the console's 60.0988 Hz and SA-1 instructions
// per frame.
//   bench_sa1 [FRAMES]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/cpu/interp816.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/sa1.h"
#include "runtime/snes/snes.h"
#include "title/game_info.h"

#include "bench_session.h"

int main(int argc, char **argv) {
  uint32_t frames = argc > 1 ? (uint32_t)strtoul(argv[1], nullptr, 10) : 1200;
  title_install_runtime_hooks();
  std::string path = std::string(CORVANE_CARTS_DIR) + "/sa1_msg.sfc";
  std::vector<uint8_t> rom;
  if (!bench_read_rom(path, &rom)) return 2;
  struct Mode {
    uint8_t end_mode;
    const char *name;
  } modes[] = {{1, "SA-1 busy"}, {0, "SA-1 asleep in WAI"}, {2, "SA-1 held in reset"}};
  for (const Mode &m : modes) {
    rom[0] = m.end_mode;  // the cartridge's first byte picks what follows the verdict
    std::unique_ptr<HeadlessSession> s(new HeadlessSession());
    s->draw = true;
    s->wav = nullptr;
    if (!bench_open_session(s.get(), path, rom)) return 2;
    for (int i = 0; i < 10; i++) headless_session_frame(s.get(), 0);  // past the verdict
    Sa1 *sa1 = g_snes->cart->sa1;
    uint64_t sa1_before = sa1_instructions_executed(sa1);
    uint64_t t0 = corvane_host_now_ns();
    for (uint32_t i = 0; i < frames; i++) headless_session_frame(s.get(), 0);
    double secs = bench_seconds_since(t0);
    double fps = frames / secs;
    printf("%-20s %u frames in %.3f s: %.1f frames/s, %.2fx real time; SA-1 instructions per frame: %.0f\n", m.name,
           frames, secs, fps, fps / 60.0988, (double)(sa1_instructions_executed(sa1) - sa1_before) / frames);
    headless_session_close(s.get());
  }
  return 0;
}
