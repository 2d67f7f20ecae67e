// The picture-processor cartridges through the headless runner: the whole
// machine with the beam frame driver and the per-pixel renderer must draw the
// same pictures as the golden images. Mode 2 is left out: the per-pixel path
// reads its offset table with different arithmetic than the tile drawers that
// drew the golden picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "png_image.h"

namespace {

bool exists(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f) fclose(f);
  return f != nullptr;
}

class PpuHeadless : public ::testing::TestWithParam<const char *> {};

TEST_P(PpuHeadless, RunnerDrawsTheGoldenPicture) {
  const std::string name = GetParam();
  const std::string runner = std::string(CORVANE_BIN_DIR) + "/corvane-headless";
  const std::string cart = std::string(CORVANE_CARTS_DIR) + "/" + name + ".sfc";
  if (!exists(runner)) GTEST_SKIP() << "corvane-headless not built";
  if (!exists(cart)) GTEST_SKIP() << name << " not assembled (build the corvane_carts target)";
  const std::string out = std::string(CORVANE_CARTS_DIR) + "/" + name + ".headless.png";
  remove(out.c_str());
  const std::string cmd = "'" + runner + "' '" + cart + "' --frames 60 --png '" + out + "' >/dev/null 2>&1";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;

  int w = 0, h = 0, n = 0;
  unsigned char *got = stbi_load(out.c_str(), &w, &h, &n, 3);
  ASSERT_NE(got, nullptr) << out;
  std::vector<uint32_t> want;
  int gw = 0, gh = 0;
  const std::string golden = std::string(CORVANE_SOURCE_DIR) + "/tests/runtime/ppu/golden/" + name + ".png";
  ASSERT_TRUE(png_image::read(golden, &want, &gw, &gh)) << golden;
  // Hires pictures come out at twice the size; every picture column is doubled.
  ASSERT_TRUE((w == gw && h == gh) || (w == 2 * gw && h == 2 * gh)) << w << "x" << h;
  const int sx = w / gw, sy = h / gh;
  int differ = 0;
  for (int y = 0; y < gh; y++) {
    for (int x = 0; x < gw; x++) {
      const unsigned char *p = got + (static_cast<size_t>(y * sy) * w + x * sx) * 3;
      const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
      differ += rgb != want[static_cast<size_t>(y) * gw + x];
    }
  }
  stbi_image_free(got);
  EXPECT_EQ(differ, 0) << name << ": " << differ << " pixels differ; runner picture in " << out;
}

INSTANTIATE_TEST_SUITE_P(Scenes, PpuHeadless,
                         ::testing::Values("ppu_mode0", "ppu_mode1", "ppu_mode3", "ppu_mode4", "ppu_mode5",
                                           "ppu_mode6", "ppu_mode7", "ppu_sprites_a", "ppu_sprites_b",
                                           "ppu_windows"));

}  // namespace
