// Helpers for the tests that run the real program with OutputMethod =
// OpenGL under the X display: pictures read back as RGB rows top down, and
// the comparison of a window picture with the host picture it was drawn from.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/process_test_util.h"
#include "support/private_display.h"

namespace gltest {

using namespace proctest;

struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // 3 bytes a pixel, rows top down
  const uint8_t *at(int x, int y) const { return &px[((size_t)y * w + x) * 3]; }
};

inline bool load_ppm(const std::string &path, Rgb *out) {
  std::string d = read_file(path);
  std::istringstream in(d);
  std::string magic;
  int maxv = 0;
  in >> magic >> out->w >> out->h >> maxv;
  in.get();
  if (magic != "P6" || !in) return false;
  size_t at = (size_t)in.tellg(), n = (size_t)out->w * out->h * 3;
  if (d.size() != at + n) return false;
  out->px.assign(d.begin() + (long)at, d.end());
  return true;
}

// A 32-bit bottom-up BMP as the OpenGL back end writes it.
inline bool load_bmp32(const std::string &path, Rgb *out, std::string *why) {
  std::string d = read_file(path);
  auto u32 = [&](size_t o) {
    return (uint32_t)(uint8_t)d[o] | (uint32_t)(uint8_t)d[o + 1] << 8 | (uint32_t)(uint8_t)d[o + 2] << 16 |
           (uint32_t)(uint8_t)d[o + 3] << 24;
  };
  auto u16 = [&](size_t o) { return (uint32_t)(uint8_t)d[o] | (uint32_t)(uint8_t)d[o + 1] << 8; };
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return *why = "no BMP header", false;
  int w = (int)u32(18), h = (int)u32(22);
  uint32_t image = (uint32_t)w * (uint32_t)h * 4;
  std::ostringstream bad;
  if (u32(2) != 54 + image || d.size() != 54 + image) bad << "file size " << u32(2) << "/" << d.size() << "; ";
  if (u32(6) != 0 || u32(10) != 54 || u32(14) != 40) bad << "offsets; ";
  if (u16(26) != 1 || u16(28) != 32 || u32(30) != 0 || u32(34) != image) bad << "planes/bits/compression/size; ";
  for (size_t o = 38; o < 54; o++)
    if (d[o]) bad << "byte " << o << " not zero; ";
  if (!bad.str().empty()) return *why = bad.str(), false;
  out->w = w;
  out->h = h;
  out->px.resize((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const char *s = &d[54 + ((size_t)(h - 1 - y) * w + x) * 4];
      uint8_t *p = &out->px[((size_t)y * w + x) * 3];
      p[0] = (uint8_t)s[2];
      p[1] = (uint8_t)s[1];
      p[2] = (uint8_t)s[0];
      if ((uint8_t)s[3] != 0xFF) bad << "alpha " << (int)(uint8_t)s[3] << " at " << x << "," << y << "; ";
    }
  if (!bad.str().empty()) return *why = bad.str().substr(0, 200), false;
  return true;
}

struct Compare {
  int checked = 0, inside_bad = 0, outside_bad = 0;
};

// Every window pixel inside the picture rectangle against the host picture
// sampled at the mapped position (pixel centres that fall on a texel edge
// are left out: either neighbour is right), outside it against black.
// `expect` may change the host colour (a shader's effect).
template <typename F>
Compare compare_window(const Rgb &win, const Rgb &host, int rx, int ry, int rw, int rh, F expect, int tolerance = 0) {
  Compare c;
  for (int y = 0; y < win.h; y++)
    for (int x = 0; x < win.w; x++) {
      const uint8_t *p = win.at(x, y);
      if (x >= rx && x < rx + rw && y >= ry && y < ry + rh) {
        double u = (x - rx + 0.5) * host.w / rw, v = (y - ry + 0.5) * host.h / rh;
        if (std::abs(u - (int)(u + 0.5)) < 0.01 || std::abs(v - (int)(v + 0.5)) < 0.01) continue;
        uint8_t want[3];
        expect(host.at((int)u, (int)v), x - rx, y - ry, want);
        c.checked++;
        for (int k = 0; k < 3; k++)
          if (std::abs((int)p[k] - (int)want[k]) > tolerance) {
            c.inside_bad++;
            break;
          }
      } else if (p[0] || p[1] || p[2]) {
        c.outside_bad++;
      }
    }
  return c;
}

inline void same_colour(const uint8_t *in, int, int, uint8_t *out) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
}

// The environment of a run on the X display with the real GL driver.
inline std::vector<std::string> display_environment() {
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
  return env;
}

// Window tests run on a private server (below), so they need Xvfb, not a
// display of the caller's.
inline bool have_display() { return testsupport::xvfb_installed(); }

// An X server of the test's own (1024x768), so that windows found by name and
// keys sent to the focused window never meet another test's window when tests
// run in parallel.
struct PrivateDisplay : testsupport::PrivateDisplay {
  PrivateDisplay() : testsupport::PrivateDisplay(1024, 768) {}
};

// The environment of a run on a display with the real GL driver.
inline std::vector<std::string> display_environment(const PrivateDisplay &display) {
  std::vector<std::string> env = display_environment();
  if (display.ok()) platform_env_set(&env, "DISPLAY", display.name().c_str());
  return env;
}

}  // namespace gltest
