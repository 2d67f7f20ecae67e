// The console themes: which theme a name selects, what every theme shares,
// and that each theme's text stays readable on what it is drawn on.
#include "launcher/launcher_theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "launcher/launcher_model.h"

namespace {

bool Same(const LauncherTheme &a, const LauncherTheme &b) { return memcmp(&a, &b, sizeof(a)) == 0; }

const char *const kConsoles[] = {"snes", "psx", "gba", "nds", "n64", "nes", "gbc", "gb", "genesis"};

// The contrast ratio of two opaque colours by the usual web accessibility
// formula (relative luminance of the linear sRGB values).
double luminance(const LauncherColor &c) {
  auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(const LauncherColor &a, const LauncherColor &b) {
  double la = luminance(a), lb = luminance(b);
  return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

TEST(LauncherTheme, NamesSelectThemes) {
  // Each console has a theme of its own, and the default is the SNES one.
  for (size_t i = 0; i < std::size(kConsoles); i++)
    for (size_t j = i + 1; j < std::size(kConsoles); j++)
      EXPECT_FALSE(Same(launcher_theme_by_name(kConsoles[i]), launcher_theme_by_name(kConsoles[j])))
          << kConsoles[i] << " and " << kConsoles[j];
  struct Case {
    const char *name, *theme;
  } cases[] = {
      {nullptr, "snes"}, {"", "snes"},     {"SNES", "snes"},  {"PS2", "psx"},           {"pSone", "psx"},
      {"px", "snes"},    {"p", "snes"},    {"GBA", "gba"},    {"GbC-dx", "gbc"},        {"gbx", "gb"},
      {"GB", "gb"},      {"g", "snes"},    {"GeNeSiS", "genesis"}, {"ge", "genesis"},   {"NDS", "nds"},
      {"N64", "n64"},    {"n6", "snes"},   {"NESx", "nes"},   {"ne", "snes"},           {"n", "snes"},
      {"md", "snes"},    {"Atari", "snes"},
      // Outside "G" to "p" in character order: the default before any rule.
      {"\xe7" "ba", "snes"}, {"~gb", "snes"},
  };
  for (const Case &c : cases) {
    const char *shown = c.name ? c.name : "(none)";
    LauncherTheme t = launcher_theme_by_name(c.name);
    EXPECT_TRUE(Same(t, launcher_theme_by_name(c.theme))) << shown << " should select " << c.theme;
    // The launcher window's theme key follows the same rule.
    EXPECT_TRUE(Same(t, launcher_theme_for_key(c.name))) << shown;
  }
  struct Maker {
    LauncherTheme (*make)(void);
    const char *name;
  } makers[] = {{launcher_theme_n64, "n64"},
                {launcher_theme_nes, "nes"},
                {launcher_theme_gbc, "gbc"},
                {launcher_theme_gb, "gb"},
                {launcher_theme_genesis, "genesis"}};
  for (const Maker &m : makers) EXPECT_TRUE(Same(m.make(), launcher_theme_by_name(m.name))) << m.name;
}

// The layout, the status colours and the focus ring do not change with the
// theme; only the palette does.
TEST(LauncherTheme, MetricsAndStatusColoursAreShared) {
  const LauncherTheme base = launcher_theme_by_name(nullptr);
  for (int i = 0; i < kThemeMetricCount; i++) EXPECT_GT(base.metrics[i], 0.0f) << "metric " << i;
  for (const char *name : kConsoles) {
    SCOPED_TRACE(name);
    LauncherTheme t = launcher_theme_by_name(name);
    EXPECT_EQ(memcmp(t.metrics, base.metrics, sizeof(t.metrics)), 0);
    for (int slot : {kThemeGood, kThemeWarn, kThemeFocus, kThemeScanline})
      EXPECT_EQ(memcmp(&t.colors[slot], &base.colors[slot], sizeof(LauncherColor)), 0) << "colour " << slot;
    EXPECT_TRUE(t.flag == 0 || t.flag == 1);
  }
  // Scanlines darken: black, mostly see-through.
  const LauncherColor &scan = base.colors[kThemeScanline];
  EXPECT_EQ(scan.r + scan.g + scan.b, 0.0f);
  EXPECT_GT(scan.a, 0.0f);
  EXPECT_LT(scan.a, 0.5f);
}

// Every theme is opaque where it paints, and its texts read on the surfaces
// they are drawn on: body text at least 4.5:1 on the window and the panels,
// dim text and the status colours at least 3:1 on the window, the
// call-to-action's large text at least 3:1 on the middle of its gradient
// and on its deep end.
TEST(LauncherTheme, EveryThemeKeepsItsTextsReadable) {
  for (const char *name : kConsoles) {
    SCOPED_TRACE(name);
    LauncherTheme t = launcher_theme_by_name(name);
    const LauncherColor *c = t.colors;
    for (int i = 0; i < kThemeScanline; i++) EXPECT_EQ(c[i].a, 1.0f) << "colour " << i;
    for (int surface : {kThemeBg, kThemeBgMid, kThemePanel, kThemePanelHi})
      EXPECT_GE(contrast(c[kThemeText], c[surface]), 4.5) << "text on " << surface;
    EXPECT_GT(contrast(c[kThemeText], c[kThemeBg]), contrast(c[kThemeTextDim], c[kThemeBg]))
        << "dim text is dimmer than text";
    for (int ink : {kThemeTextDim, kThemeLink, kThemeGood, kThemeWarn, kThemeFocus})
      EXPECT_GE(contrast(c[ink], c[kThemeBg]), 3.0) << "colour " << ink << " on the window";
    const LauncherColor &top = c[kThemeAccent], &deep = c[kThemeAccentDeep];
    const LauncherColor middle = {(top.r + deep.r) / 2, (top.g + deep.g) / 2, (top.b + deep.b) / 2, 1};
    EXPECT_GE(contrast(c[kThemeOnAccent], middle), 3.0) << "on-accent text on the gradient's middle";
    EXPECT_GE(contrast(c[kThemeOnAccent], deep), 3.0) << "on-accent text on the gradient's deep end";
  }
}

}  // namespace
