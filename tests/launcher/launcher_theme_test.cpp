// The console themes: which theme a name selects, and the values every
// theme shares.
#include "launcher/launcher_theme.h"

#include <gtest/gtest.h>

#include <cstring>

#include "launcher/launcher_model.h"

namespace {

// The accent's red channel tells the nine themes apart.
enum Theme { Default, Psx, Gba, Nds, N64, Nes, Gbc, Gb, Genesis };
const float kAccentRed[9] = {.604f, .180f, .463f, .078f, .878f, .898f, .859f, .545f, .090f};
const int kScanlines[9] = {1, 0, 0, 0, 0, 1, 0, 0, 1};

bool Same(const LauncherTheme &a, const LauncherTheme &b) { return memcmp(&a, &b, sizeof(a)) == 0; }

TEST(LauncherTheme, NamesSelectThemes) {
  struct Case {
    const char *name;
    Theme want;
  } cases[] = {
      {nullptr, Default}, {"", Default},    {"snes", Default},    {"SNES", Default},   {"psx", Psx},
      {"PS2", Psx},       {"pSone", Psx},   {"px", Default},      {"p", Default},      {"GBA", Gba},
      {"gbc", Gbc},       {"GbC-dx", Gbc},  {"gb", Gb},           {"gbx", Gb},         {"GB", Gb},
      {"g", Default},     {"genesis", Genesis}, {"GeNeSiS", Genesis}, {"ge", Genesis}, {"nds", Nds},
      {"NDS", Nds},       {"N64", N64},     {"n64", N64},         {"n6", Default},     {"nes", Nes},
      {"NESx", Nes},      {"ne", Default},  {"n", Default},       {"md", Default},     {"Atari", Default},
      // Outside "G" to "p" in character order: the default before any rule.
      {"\xe7" "ba", Default}, {"~gb", Default},
  };
  for (const Case &c : cases) {
    LauncherTheme t = launcher_theme_by_name(c.name);
    EXPECT_FLOAT_EQ(t.colors[kThemeAccent].r, kAccentRed[c.want]) << (c.name ? c.name : "(none)");
    EXPECT_EQ(t.flag, kScanlines[c.want]) << (c.name ? c.name : "(none)");
    // The launcher window's theme key follows the same rule.
    EXPECT_TRUE(Same(t, launcher_theme_for_key(c.name))) << (c.name ? c.name : "(none)");
  }
}

TEST(LauncherTheme, MakersSharedColoursAndMetrics) {
  struct Case {
    LauncherTheme (*make)(void);
    const char *name;
    Theme want;
  } cases[] = {{launcher_theme_n64, "n64", N64},
               {launcher_theme_nes, "nes", Nes},
               {launcher_theme_gbc, "gbc", Gbc},
               {launcher_theme_gb, "gb", Gb},
               {launcher_theme_genesis, "genesis", Genesis}};
  for (const Case &c : cases) {
    LauncherTheme t = c.make();
    EXPECT_TRUE(Same(t, launcher_theme_by_name(c.name))) << c.name;
    EXPECT_FLOAT_EQ(t.colors[kThemeAccent].r, kAccentRed[c.want]) << c.name;
  }
  const float metrics[kThemeMetricCount] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
  for (const char *name : {"snes", "psx", "gba", "nds", "n64", "nes", "gbc", "gb", "genesis"}) {
    LauncherTheme t = launcher_theme_by_name(name);
    for (int i = 0; i < kThemeMetricCount; i++)
      EXPECT_FLOAT_EQ(t.metrics[i], metrics[i]) << name << " metric " << i;
    for (int i = 0; i < kThemeGood; i++)
      EXPECT_FLOAT_EQ(t.colors[i].a, 1.0f) << name << " colour " << i;
    const LauncherColor &good = t.colors[kThemeGood], &warn = t.colors[kThemeWarn], &focus = t.colors[kThemeFocus],
                        &scan = t.colors[kThemeScanline];
    EXPECT_FLOAT_EQ(good.g, .890f);
    EXPECT_FLOAT_EQ(warn.r, .961f);
    EXPECT_FLOAT_EQ(focus.b, .902f);
    EXPECT_FLOAT_EQ(good.a + warn.a + focus.a, 3.0f);
    EXPECT_FLOAT_EQ(scan.r + scan.g + scan.b, 0.0f);
    EXPECT_FLOAT_EQ(scan.a, .18f);
  }
  // Spot values from both halves of the table: the Nintendo DS on-accent is
  // the only dark one among the first five, the Game Boy's the only dark one
  // among the last four.
  EXPECT_FLOAT_EQ(launcher_theme_by_name("nds").colors[kThemeOnAccent].r, .020f);
  EXPECT_FLOAT_EQ(launcher_theme_gb().colors[kThemeOnAccent].b, .031f);
  EXPECT_FLOAT_EQ(launcher_theme_gbc().colors[kThemeLink].r, .604f);
  EXPECT_FLOAT_EQ(launcher_theme_n64().colors[kThemePanel].b, .114f);
  EXPECT_FLOAT_EQ(launcher_theme_by_name(nullptr).colors[kThemeTextDim].b, .659f);
}

}  // namespace
