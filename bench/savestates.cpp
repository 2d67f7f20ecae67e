// Save states and run-ahead on a CPU-busy cartridge through the headless
// session: the save-state and rollback-blob sizes, the time of one rollback
// save plus load, and frames per second at run-ahead 0, 1, 2 and 4 (each
// call of a run-ahead frame runs 1 + N guest frames and one rollback).
//   bench_savestates [CART.sfc] [FRAMES]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mods/mod_runtime_api.h"
#include "runtime/cpu/interp816.h"
#include "runtime/rtl/execution_state.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/rtl/runahead.h"
#include "runtime/rtl/savestate.h"
#include "title/game_info.h"

#include "bench_session.h"

int main(int argc, char **argv) {
  title_install_runtime_hooks();
  snes_mod_runtime_install_services();
  std::string path = argc > 1 ? argv[1] : std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc";
  uint32_t frames = argc > 2 ? (uint32_t)strtoul(argv[2], nullptr, 10) : 600;
  std::vector<uint8_t> rom;
  if (!bench_read_rom(path, &rom)) return 2;
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->draw = true;
  if (!bench_open_session(s.get(), path, rom)) return 2;
  for (int i = 0; i < 60; i++) headless_session_frame(s.get(), 0);

  uint32_t version = 0;
  const uint64_t guest = RtlSnapshotGuestSize(&version);
  printf("%s\n", path.c_str());
  printf("machine stream + header: %llu bytes (version %u); save state: %llu bytes\n", (unsigned long long)guest,
         version, (unsigned long long)RtlSaveSnapshotToMemory(nullptr, 0));

  std::vector<uint8_t> blob(RtlRollbackSnapshotBound());
  const int kRounds = 200;
  uint64_t length = 0;
  uint64_t t0 = corvane_host_now_ns();
  for (int i = 0; i < kRounds; i++) {
    length = RtlRollbackSaveToMemory(blob.data(), blob.size());
    if (!length || !RtlRollbackLoadFromMemory(blob.data(), length)) {
      fprintf(stderr, "rollback failed\n");
      return 1;
    }
  }
  printf("rollback blob: %llu bytes; one save + load: %.1f us\n", (unsigned long long)length,
         bench_seconds_since(t0) / kRounds * 1e6);

  for (int ahead : {0, 1, 2, 4}) {
    snes_runahead_set_frames(ahead);
    t0 = corvane_host_now_ns();
    for (uint32_t i = 0; i < frames; i++) headless_session_frame(s.get(), 0);
    double fps = frames / bench_seconds_since(t0);
    printf("run-ahead %d: %.1f frames/s (%.2fx real time)\n", ahead, fps, fps / 60.0988);
  }
  snes_runahead_set_frames(0);
  snes_runahead_shutdown();
  headless_session_close(s.get());
  return 0;
}
