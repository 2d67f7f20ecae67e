// Whole-console frames per second on every project cartridge, through the
// headless runner's code path (drawing every frame, draining the audio), one
// line per cartridge: the set-up and a warm-up of 60 frames are left out of
// the timing, then the median of ROUNDS timed runs of FRAMES frames each.
// A cartridge the runner does not open (an audio-unit upload image) is
// named and skipped. Names given after the options limit the run to those
// cartridges (file names without ".sfc").
//   bench_cart_frames [--frames N] [--rounds R] [NAME ...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mods/mod_runtime_api.h"
#include "runtime/rtl/headless_session.h"
#include "title/game_info.h"

#include "bench_session.h"

namespace {

// Seconds for `frames` frames after the warm-up, or a negative value when
// the runner refuses the cartridge.
double time_frames(const std::string &path, const std::vector<uint8_t> &rom, uint32_t frames) {
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->draw = true;
  s->wav = nullptr;
  char error[256];
  if (!headless_session_open(s.get(), rom.data(), (int)rom.size(), 0, error, sizeof(error))) return -1;
  for (int i = 0; i < 60; i++) headless_session_frame(s.get(), 0);
  uint64_t t0 = corvane_host_now_ns();
  for (uint32_t i = 0; i < frames; i++) headless_session_frame(s.get(), 0);
  double secs = bench_seconds_since(t0);
  headless_session_close(s.get());
  return secs;
}

}  // namespace

int main(int argc, char **argv) {
  title_install_runtime_hooks();
  snes_mod_runtime_install_services();
  uint32_t frames = 2000, rounds = 3;
  std::vector<std::string> only;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if ((arg == "--frames" || arg == "--rounds") && i + 1 < argc) {
      const unsigned long v = strtoul(argv[++i], nullptr, 10);
      if (v == 0) {
        fprintf(stderr, "bench_cart_frames: %s needs a count above 0\n", arg.c_str());
        return 2;
      }
      (arg == "--frames" ? frames : rounds) = (uint32_t)v;
    } else if (arg.rfind("--", 0) == 0) {
      fprintf(stderr, "bench_cart_frames: unknown option %s\n", arg.c_str());
      return 2;
    } else {
      only.push_back(arg);
    }
  }
  std::vector<std::filesystem::path> carts;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(CORVANE_CARTS_DIR, ec))
    if (entry.path().extension() == ".sfc") carts.push_back(entry.path());
  if (ec) {
    fprintf(stderr, "bench_cart_frames: cannot list %s: %s\n", CORVANE_CARTS_DIR, ec.message().c_str());
    return 2;
  }
  std::sort(carts.begin(), carts.end());
  printf("%-20s %10s %10s  (%u frames, median of %u rounds)\n", "cartridge", "frames/s", "us/frame", frames, rounds);
  for (const auto &path : carts) {
    const std::string name = path.stem().string();
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    std::vector<uint8_t> rom;
    if (!bench_read_rom(path.string(), &rom)) return 2;
    std::vector<double> secs;
    for (uint32_t r = 0; r < rounds; r++) {
      const double s = time_frames(path.string(), rom, frames);
      if (s < 0) break;
      secs.push_back(s);
    }
    if (secs.empty()) {
      printf("%-20s (not a cartridge the runner opens)\n", name.c_str());
      continue;
    }
    std::sort(secs.begin(), secs.end());
    const double median = secs[secs.size() / 2];
    printf("%-20s %10.1f %10.1f\n", name.c_str(), frames / median, median * 1e6 / frames);
    fflush(stdout);
  }
  return 0;
}
