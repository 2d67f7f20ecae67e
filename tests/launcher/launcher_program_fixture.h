// What the launcher's program tests share: a private X server, a scratch
// folder, a made-up game file with its digest, and the environment the
// launcher harness and the setup-edition program run in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/process_test_util.h"
#include "launcher/launcher_image.h"
#include "runtime/cpu/hashes.h"
#include "support/outside_data.h"
#include "support/private_display.h"

namespace launchertest {

// A screenshot the driver wrote, as RGBA rows; each test adds the colour
// checks it needs.
struct PictureBase {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  bool Load(const std::string &path) {
    unsigned char *p = launcher_image_load_rgba(path.c_str(), &w, &h);
    if (!p)
      return false;
    px.assign(p, p + (size_t)w * (size_t)h * 4);
    launcher_image_free(p);
    return true;
  }
};

// Writes `size` bytes of a fixed pattern (byte i is i * mul + (i >> shift);
// no real game) to `path`. Returns the bytes' SHA-256 in lower-case hex, or
// "" when the file could not be written.
inline std::string write_fixture_rom(const std::string &path, size_t size, unsigned mul, unsigned shift) {
  std::string rom(size, '\0');
  for (size_t i = 0; i < rom.size(); i++)
    rom[i] = (char)(i * mul + (i >> shift));
  if (!proctest::write_file(path, rom))
    return "";
  uint8_t sha[32];
  sha256_compute(rom.data(), rom.size(), sha);
  char hex[65];
  for (int i = 0; i < 32; i++)
    snprintf(hex + i * 2, 3, "%02x", sha[i]);
  return hex;
}

// A launcher program's environment: SDL takes the private X server, no
// system file dialog, a hidden window, and the driver's script (none when
// null).
inline std::vector<std::string> harness_environment(const char *script) {
  std::vector<std::string> env = proctest::quiet_environment();
  platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
  platform_env_set(&env, "SDL_FILE_DIALOG_DRIVER", "none");
  platform_env_set(&env, "VYX_SCRIPT", script);
  platform_env_set(&env, "VYX_TEST_HIDDEN", "1");
  return env;
}

// The setup-edition program's: the same, with its launcher allowed.
inline std::vector<std::string> setup_program_environment(const char *script) {
  std::vector<std::string> env = harness_environment(script);
  platform_env_set(&env, "CORVANE_NO_LAUNCHER", nullptr);
  return env;
}

// Starts the private X server; a derived SetUp calls this first and returns
// unless Ready().
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::xvfb_installed())
      PREREQUISITE_MISSING("no Xvfb");
    xdisplay = std::make_unique<testsupport::PrivateDisplay>();
    ASSERT_TRUE(xdisplay->ok()) << xdisplay->why();
  }
  static bool Ready() { return !IsSkipped() && !HasFatalFailure(); }

  // The launcher harness run with `script` in the scratch folder; `vars`
  // set (or, with a null value, remove) further variables.
  proctest::RunResult RunHarness(const std::string &script, const std::vector<std::string> &args,
                                 const std::vector<std::pair<const char *, const char *>> &vars = {}) {
    std::vector<std::string> env = harness_environment(script.c_str());
    for (auto &v : vars)
      platform_env_set(&env, v.first, v.second);
    return proctest::run(CORVANE_LAUNCHER_HARNESS, args, dir.path, -1, env);
  }

  std::unique_ptr<testsupport::PrivateDisplay> xdisplay;
  proctest::TempDir dir;
};

}  // namespace launchertest
