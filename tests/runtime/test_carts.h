// Reads a file from the folder of assembled test cartridges.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

// The whole file `name` (e.g. "core_math.sfc") from CORVANE_CARTS_DIR; empty
// when it is missing or unreadable.
inline std::vector<uint8_t> read_test_cart(const std::string &name) {
  return testsupport::read_file_bytes(std::string(CORVANE_CARTS_DIR) + "/" + name);
}
