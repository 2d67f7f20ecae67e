// The set-up the headless benchmarks share: a cartridge file read whole and
// a headless session opened on it, each saying on stderr why it failed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/cpu/interp816.h"
#include "runtime/rtl/headless_session.h"

static inline double bench_seconds_since(uint64_t t0) { return (double)(corvane_host_now_ns() - t0) / 1e9; }

static inline bool bench_read_rom(const std::string &path, std::vector<uint8_t> *rom) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  rom->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) rom->insert(rom->end(), buf, buf + n);
  fclose(f);
  return true;
}

static inline bool bench_open_session(HeadlessSession *s, const std::string &path, const std::vector<uint8_t> &rom) {
  char error[256];
  if (!headless_session_open(s, rom.data(), (int)rom.size(), 0, error, sizeof(error))) {
    fprintf(stderr, "%s: %s\n", path.c_str(), error);
    return false;
  }
  return true;
}
