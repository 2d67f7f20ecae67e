/*
 * Builds and applies a table of 32768 packed colours, one for each 15-bit colour, that imitates
 * the look of a chosen display kind. snes_color_lut_setup_kind allocates the table on first use,
 * fills it through build and sets the active flag. snes_color_lut_setup picks the kind from the
 * CORVANE_SCREEN switch. Mapping and entry lookup read the table only while that flag is set;
 * otherwise they pass colours through or return 0. The table pointer and the flag are one
 * file-wide state shared by all of these.
 */
#include "runtime/ppu/color_lut.h"
#include "platform/switches.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
struct ColorLutState {
  uint32_t *lut = nullptr;
  uint8_t active = 0;
};
constinit ColorLutState s_lut;

struct ScreenKind {
  const char *name;
  const char *display;
  double gamma, gain, black, red_x, green_x;
};
// Entry 0 is never built; its zeros only serve the name lookup. The others give the transfer
// curve, gain, black floor and the x chromaticity of the red and green primaries.
const ScreenKind kKinds[4] = {
    {"raw", "Raw", 0, 0, 0, 0, 0},
    {"crt", "CRT", 2.4, 0.92, 0.004, 0.63, 0.31},
    {"composite", "Composite", 2.5, 0.90, 0.012, 0.63, 0.31},
    {"trinitron", "Trinitron", 2.35, 0.95, 0.002, 0.625, 0.28},
};

constexpr double kXyzToSrgb[3][3] = {
    {3.2409699419045217, -1.5373831775700935, -0.49861076029300333},
    {-0.96924363628088, 1.8759675015077206, 0.041555057407175605},
    {0.05563007969699363, -0.2039769588889765, 1.0569715142428784},
};

void solve3(const double m[3][3], const double v[3], double out[3]) {
  // Cramer's rule; the primaries' matrix is well conditioned.
  auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  double d = det(m);
  for (int c = 0; c < 3; c++) {
    double t[3][3];
    memcpy(t, m, sizeof(t));
    for (int r = 0; r < 3; r++) t[r][c] = v[r];
    out[c] = det(t) / d;
  }
}

double encode_srgb(double v) {
  if (v <= 0) return 0;
  if (v >= 1) return 1;
  if (v <= 0.0031308) return 12.92 * v;
  return 1.055 * pow(v, 1 / 2.4) - 0.055;
}

// Each 5-bit level goes through the kind's transfer curve, then through a matrix from the kind's
// primaries to sRGB primaries, then the black floor and sRGB encoding. The result is packed as red
// in bits 16-23, green in bits 8-15 and blue in bits 0-7.
void build(const ScreenKind &k) {
  const double prim[3][2] = {{k.red_x, 0.34}, {k.green_x, 0.595}, {0.155, 0.07}};
  double p[3][3];  // columns: primaries in XYZ with Y = 1
  for (int i = 0; i < 3; i++) {
    double x = prim[i][0], y = prim[i][1];
    p[0][i] = x / y;
    p[1][i] = 1;
    p[2][i] = (1 - x - y) / y;
  }
  const double white[3] = {0.3127 / 0.3290, 1, (1 - 0.3127 - 0.3290) / 0.3290};
  double s[3];
  // s scales each primary so that all three at full level add up to the white point (0.3127,
  // 0.3290).
  solve3(p, white, s);
  double rgb2xyz[3][3], m[3][3];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) rgb2xyz[r][c] = p[r][c] * s[c];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      m[r][c] = 0;
      for (int i = 0; i < 3; i++) m[r][c] += kXyzToSrgb[r][i] * rgb2xyz[i][c];
    }
  double level[32];
  // For CRT, c = 31 gives min(1, 0.92 * 1) = 0.92, and c = 0 gives 0.
  for (int c = 0; c < 32; c++) level[c] = fmin(1.0, k.gain * pow(c / 31.0, k.gamma));
  for (int i = 0; i < 32768; i++) {
    // The low five bits of i pick the red level, the next five green and the top five blue.
    const double in[3] = {level[i & 31], level[(i >> 5) & 31], level[i >> 10]};
    uint32_t bytes[3];
    for (int ch = 0; ch < 3; ch++) {
      double v = m[ch][0] * in[0] + m[ch][1] * in[1] + m[ch][2] * in[2];
      v = fmin(fmax(v, 0.0), 1.0);
      // Lifts the floor so that black becomes k.black, for example 0.004 for CRT.
      v = v * (1 - k.black) + k.black;
      v = encode_srgb(v);
      bytes[ch] = static_cast<uint32_t>(fmin(fmax(v, 0.0), 1.0) * 255 + 0.5);
    }
    s_lut.lut[i] = (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
  }
}
}  // namespace

bool snes_color_lut_kind_from_name(const char *name, int *kind_out) {
  if (!name || !kind_out) return false;
  for (int k = 0; k < 4; k++) {
    if (strcmp(name, kKinds[k].name) == 0) {
      *kind_out = k;
      return true;
    }
  }
  return false;
}

const char *snes_color_lut_kind_name(int kind) {
  return kind >= 0 && kind <= 3 ? kKinds[kind].display : kKinds[0].display;
}

int snes_color_lut_setup_kind(int kind) {
  // Cleared first, so a raw, unknown or failed setup leaves mapping as a plain copy. An allocated
  // table is kept for a later kind.
  s_lut.active = 0;
  if (kind == 0) return 0;
  if (kind < 0 || kind > 3) return -1;
  if (!s_lut.lut) {
    s_lut.lut = static_cast<uint32_t *>(malloc(32768 * sizeof(uint32_t)));
    if (!s_lut.lut) return -1;
  }
  build(kKinds[kind]);
  s_lut.active = 1;
  return 1;
}

bool snes_color_lut_setup() {
  const char *v = switch_get(Switch::CORVANE_SCREEN);
  int kind;
  if (!v || !*v || !snes_color_lut_kind_from_name(v, &kind) || kind == 0) return false;
  return snes_color_lut_setup_kind(kind) == 1;
}

bool snes_color_lut_active() { return s_lut.active != 0; }

uint32_t snes_color_lut_entry(uint16_t bgr555) { return s_lut.active ? s_lut.lut[bgr555 & 0x7FFF] : 0; }

void snes_color_lut_map(const uint32_t *src, uint32_t *dst, int count) {
  if (!src || !dst || count <= 0) return;
  if (!s_lut.active) {
    if (src != dst) memmove(dst, src, static_cast<size_t>(count) * sizeof(uint32_t));
    return;
  }
  for (int i = 0; i < count; i++) {
    const uint32_t p = src[i];
    // Takes the top five bits of each 8-bit channel. For 0x00FF8000, red is 31, green 16 and blue
    // 0, so the index is 31 | 16 << 5 = 543. The top byte passes through.
    const uint32_t index = ((p >> 19) & 31) | (((p >> 11) & 31) << 5) | (((p >> 3) & 31) << 10);
    dst[i] = (p & 0xFF000000u) | s_lut.lut[index];
  }
}
