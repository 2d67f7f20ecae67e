/*
 * Builds the launcher's colour themes from one table. Each row gives thirteen opaque RGB colours
 * and a scanlines flag, and Build adds four colours and one metrics array that all themes share.
 * launcher_theme_by_name maps a console name to a row by its first characters, ignoring case, and
 * falls back to the default row. The other exported functions pick a row directly. Each call
 * returns a fresh LauncherTheme by value.
 */
#include "launcher/launcher_theme.h"

#include <cstring>

namespace {

// The thirteen colours that differ between themes (alpha 1), then the flag.
struct ThemeRow {
  // Entry i is copied into colors[i], so the order here must follow the colour indices of
  // LauncherTheme.
  float rgb[13][3];
  int32_t scanlines;
};

// These values index kThemes, so the enum order must follow the table's row order.
enum ThemeIndex { kDefault, kPsx, kGba, kNds, kN64, kNes, kGbc, kGb, kGenesis };

const ThemeRow kThemes[9] = {
    // default
    {{{.039f, .051f, .086f}, {.071f, .090f, .145f}, {.078f, .102f, .157f}, {.125f, .165f, .243f}, {.106f, .137f, .208f},
      {.145f, .188f, .278f}, {.169f, .208f, .314f}, {.604f, .361f, 1}, {.431f, .247f, .812f}, {1, 1, 1},
      {.604f, .361f, 1}, {.925f, .933f, .965f}, {.529f, .565f, .659f}}, 1},
    // PlayStation
    {{{.039f, .047f, .078f}, {.063f, .078f, .122f}, {.071f, .094f, .149f}, {.110f, .153f, .251f}, {.086f, .114f, .180f},
      {.129f, .176f, .271f}, {.157f, .196f, .282f}, {.180f, .490f, 1}, {.102f, .353f, .839f}, {1, 1, 1},
      {.180f, .490f, 1}, {.910f, .925f, .961f}, {.494f, .541f, .639f}}, 0},
    // Game Boy Advance
    {{{.047f, .043f, .090f}, {.082f, .075f, .145f}, {.094f, .086f, .165f}, {.145f, .133f, .247f}, {.118f, .110f, .200f},
      {.161f, .149f, .271f}, {.204f, .188f, .325f}, {.463f, .427f, .945f}, {.325f, .290f, .741f}, {1, 1, 1},
      {.463f, .427f, .945f}, {.922f, .918f, .957f}, {.525f, .510f, .647f}}, 0},
    // Nintendo DS
    {{{.035f, .043f, .055f}, {.059f, .071f, .086f}, {.075f, .086f, .102f}, {.114f, .133f, .157f}, {.094f, .110f, .129f},
      {.133f, .165f, .192f}, {.204f, .235f, .267f}, {.078f, .788f, .886f}, {.047f, .553f, .667f}, {.020f, .043f, .055f},
      {.329f, .573f, .929f}, {.925f, .941f, .957f}, {.557f, .596f, .639f}}, 0},
    // N64
    {{{.075f, .078f, .086f}, {.106f, .110f, .122f}, {.098f, .102f, .114f}, {.145f, .153f, .169f}, {.125f, .129f, .145f},
      {.176f, .184f, .204f}, {.204f, .212f, .235f}, {.878f, .227f, .184f}, {.686f, .145f, .114f}, {1, 1, 1},
      {.204f, .451f, .878f}, {.929f, .933f, .945f}, {.541f, .557f, .596f}}, 0},
    // NES
    {{{.051f, .055f, .063f}, {.086f, .094f, .106f}, {.098f, .106f, .118f}, {.149f, .161f, .180f}, {.125f, .137f, .153f},
      {.173f, .188f, .212f}, {.200f, .216f, .239f}, {.898f, .196f, .153f}, {.659f, .118f, .090f}, {1, 1, 1},
      {.898f, .196f, .153f}, {.925f, .925f, .933f}, {.541f, .557f, .588f}}, 1},
    // Game Boy Color
    {{{.055f, .039f, .063f}, {.090f, .063f, .102f}, {.102f, .071f, .114f}, {.157f, .106f, .176f}, {.129f, .090f, .145f},
      {.180f, .125f, .204f}, {.235f, .161f, .263f}, {.859f, .239f, .616f}, {.643f, .157f, .451f}, {1, 1, 1},
      {.604f, .361f, 1}, {.937f, .918f, .945f}, {.596f, .541f, .620f}}, 0},
    // Game Boy
    {{{.043f, .055f, .031f}, {.071f, .090f, .051f}, {.082f, .102f, .059f}, {.122f, .153f, .086f}, {.098f, .125f, .071f},
      {.141f, .176f, .098f}, {.180f, .220f, .125f}, {.545f, .675f, .059f}, {.376f, .510f, .098f}, {.043f, .055f, .031f},
      {.604f, .361f, 1}, {.914f, .929f, .878f}, {.545f, .573f, .475f}}, 0},
    // Genesis
    {{{.035f, .047f, .075f}, {.059f, .082f, .129f}, {.067f, .094f, .149f}, {.106f, .153f, .235f}, {.082f, .114f, .176f},
      {.122f, .173f, .263f}, {.149f, .204f, .298f}, {.090f, .635f, .902f}, {.055f, .451f, .702f}, {1, 1, 1},
      {.090f, .635f, .902f}, {.914f, .929f, .961f}, {.498f, .545f, .643f}}, 1},
};

LauncherTheme Build(ThemeIndex index) {
  // good, warn, focus and scanline, and the metrics, are the same everywhere.
  static const LauncherColor kShared[4] = {{.275f, .890f, .608f, 1}, {.961f, .698f, .235f, 1}, {.220f, .882f, .902f, 1},
                                           {0, 0, 0, .18f}};
  static const float kMetrics[kThemeMetricCount] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
  const ThemeRow &row = kThemes[index];
  LauncherTheme t{};
  // The themed colours fill indices 0 to 12 with alpha 1; the shared four are then written from
  // kThemeGood onward.
  for (int i = 0; i < 13; i++)
    t.colors[i] = {row.rgb[i][0], row.rgb[i][1], row.rgb[i][2], 1};
  for (int i = 0; i < 4; i++)
    t.colors[kThemeGood + i] = kShared[i];
  // Copying the one static array keeps the metrics identical across every theme.
  memcpy(t.metrics, kMetrics, sizeof(kMetrics));
  t.flag = row.scanlines;
  return t;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

ThemeIndex IndexFor(const char *name) {
  // A name whose first byte lies outside 'G' to 'p' goes straight to the default theme; that byte
  // range includes both cases of the letters G to P.
  if (!name || name[0] < 'G' || name[0] > 'p')
    return kDefault;
  char a = Lower(name[0]);
  char b = Lower(name[1]);
  // The third character is read only when the second is not the terminator, so a one-letter name
  // is never read past its end.
  char c = b ? Lower(name[2]) : '\0';
  // "gba" and "nds" are tested before the shorter prefixes, so GBA is not taken for Game Boy; for
  // example, "GBC" gives Game Boy Color and "GB" gives Game Boy.
  if (a == 'g' && b == 'b' && c == 'a')
    return kGba;
  if (a == 'n' && b == 'd' && c == 's')
    return kNds;
  if (a == 'p')
    return b == 's' ? kPsx : kDefault;
  if (a == 'n') {
    if (b == '6' && c == '4')
      return kN64;
    if (b == 'e' && c == 's')
      return kNes;
  }
  if (a == 'g') {
    // Any other name starting with gb gets the Game Boy row, and any name starting with ge, such
    // as "Genesis", gets the Genesis row.
    if (b == 'b')
      return c == 'c' ? kGbc : kGb;
    if (b == 'e')
      return kGenesis;
  }
  return kDefault;
}

}  // namespace

extern "C" {

LauncherTheme launcher_theme_by_name(const char *name) { return Build(IndexFor(name)); }
// These build fixed themes without going through the name lookup.
LauncherTheme launcher_theme_n64(void) { return Build(kN64); }
LauncherTheme launcher_theme_nes(void) { return Build(kNes); }
LauncherTheme launcher_theme_gbc(void) { return Build(kGbc); }
LauncherTheme launcher_theme_gb(void) { return Build(kGb); }
LauncherTheme launcher_theme_genesis(void) { return Build(kGenesis); }

}  // extern "C"
