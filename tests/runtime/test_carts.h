// Reads a file from the folder of assembled test cartridges, and opens a
// headless session on one.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/rtl/headless_session.h"
#include "support/test_support.h"

// The whole file `name` (e.g. "core_math.sfc") from CORVANE_CARTS_DIR; empty
// when it is missing or unreadable.
inline std::vector<uint8_t> read_test_cart(const std::string &name) {
  return testsupport::read_file_bytes(std::string(CORVANE_CARTS_DIR) + "/" + name);
}

// A session on `image` that neither draws nor writes sound, with the load
// report kept off stdout. Null, with the reason in *error, when it does not
// open. `image` must outlive the session.
inline std::unique_ptr<HeadlessSession> open_quiet_session(const std::vector<uint8_t> &image, std::string *error) {
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->draw = false;
  s->wav = nullptr;
  char text[256] = "";
  testing::internal::CaptureStdout();
  bool opened = headless_session_open(s.get(), image.data(), (int)image.size(), 0, text, sizeof text);
  testing::internal::GetCapturedStdout();
  *error = text;
  if (!opened) s.reset();
  return s;
}
