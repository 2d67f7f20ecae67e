// GSU speed: a job that fills a 256x192 screen with PLOT (and one that
// reads it back with RPIX), restarted whenever it stops, synchronised one
// scanline of master clocks at a time for a few emulated seconds at 21 MHz.
// Prints GSU steps per second, pixels per second and the ratio to real
// time, then the cost of an emulated second with the GSU stopped.
//   bench_superfx [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/snes/superfx.h"

namespace {

constexpr uint64_t kMasterPerSecond = 21477272;
constexpr uint64_t kLine = 1364;
constexpr uint64_t kPixelsPerJob = 256 * 192;

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Rows of 256 PLOTs (or RPIX and INC R1), 192 rows, then flush and stop.
std::vector<uint8_t> fill_program(bool read) {
  std::vector<uint8_t> p = {0xA0, 0x05, 0x4E,         // IBT R0,5; COLOR
                            0xF2, 0x00, 0x00,         // IWT R2,0
                            0xF3, 0xC0, 0x00};        // IWT R3,192
  const uint16_t row = (uint16_t)(0x8000 + p.size());
  p.insert(p.end(), {0xF1, 0x00, 0x00,                // IWT R1,0
                     0xFC, 0x00, 0x01});              // IWT R12,256
  const uint16_t px = (uint16_t)(0x8000 + p.size() + 3);
  p.insert(p.end(), {0xFD, (uint8_t)px, (uint8_t)(px >> 8)});  // IWT R13,px
  if (read) p.insert(p.end(), {0x3D, 0x4C, 0xD1});    // RPIX; INC R1
  else p.push_back(0x4C);                             // PLOT
  p.insert(p.end(), {0x3C, 0x01,                      // LOOP; NOP
                     0xD2, 0xE3});                    // INC R2; DEC R3
  const uint16_t bne_at = (uint16_t)(0x8000 + p.size());
  p.insert(p.end(), {0x08, (uint8_t)(row - (bne_at + 2)), 0x01,  // BNE row; NOP
                     0x3D, 0x4C, 0x00, 0x01});        // RPIX; STOP; NOP
  return p;
}

void run(const char *what, bool read, double seconds) {
  std::vector<uint8_t> rom(0x8000, 0x01), ram(0x10000, 0);
  std::vector<uint8_t> prog = fill_program(read);
  for (size_t i = 0; i < prog.size(); i++) rom[i] = prog[i];
  SuperFx *sfx = superfx_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size());
  superfx_cpu_write_io(sfx, 0x303A, 0x21);  // 4 bpp, 192 rows
  superfx_cpu_write_io(sfx, 0x3039, 1);     // 21 MHz
  superfx_cpu_write_io(sfx, 0x3037, 0x80);  // no interrupt
  const uint64_t end = (uint64_t)(seconds * kMasterPerSecond);
  uint64_t jobs = 0;
  double t0 = now();
  for (uint64_t clock = kLine; clock <= end; clock += kLine) {
    if (!superfx_is_running(sfx)) {
      superfx_cpu_write_io(sfx, 0x301E, 0x00);
      superfx_cpu_write_io(sfx, 0x301F, 0x80);
      jobs++;
    }
    superfx_sync(sfx, clock);
  }
  double wall = now() - t0;
  double pixels = (double)(jobs ? jobs - 1 : 0) * kPixelsPerJob + (double)superfx_reg(sfx, 2) * 256;
  printf("%s: %.1f emulated s in %.3f s: %.1f M GSU steps/s, %.2f M pixels/s, %.2fx real time (%llu jobs)\n", what,
         seconds, wall, (double)sfx->steps / wall / 1e6, pixels / wall / 1e6, seconds / wall,
         (unsigned long long)jobs);
  superfx_destroy(sfx);
}

void stopped(double seconds) {
  std::vector<uint8_t> rom(0x8000, 0x01), ram(0x10000, 0);
  SuperFx *sfx = superfx_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size());
  const uint64_t end = (uint64_t)(seconds * kMasterPerSecond);
  double t0 = now();
  for (uint64_t clock = kLine; clock <= end; clock += kLine) superfx_sync(sfx, clock);
  double wall = now() - t0;
  printf("stopped GSU: %.3f ms per emulated second (synchronised every scanline)\n", wall / seconds * 1e3);
  superfx_destroy(sfx);
}

}  // namespace

int main(int argc, char **argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 3.0;
  if (seconds <= 0) seconds = 3.0;
  run("PLOT fill", false, seconds);
  run("RPIX read", true, seconds);
  stopped(seconds);
  return 0;
}
