// Reads a file from the folder of assembled test cartridges.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The whole file `name` (e.g. "core_math.sfc") from CORVANE_CARTS_DIR; empty
// when it is missing or unreadable.
inline std::vector<uint8_t> read_test_cart(const std::string &name) {
  std::string path = std::string(CORVANE_CARTS_DIR) + "/" + name;
  std::vector<uint8_t> data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}
