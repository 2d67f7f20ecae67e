// The picture-processor cartridges through the headless runner: the whole
// machine with the beam frame driver and the per-pixel renderer must draw the
// same pictures as the golden images.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "png_image.h"
#include "scene_rules.h"
#include "support/outside_data.h"
#include "support/test_support.h"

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
  if (!exists(runner)) PREREQUISITE_MISSING("corvane-headless not built");
  if (!exists(cart)) PREREQUISITE_MISSING(name << " not assembled (build the corvane_carts target)");
  testsupport::TempDir tmp;
  const std::string out = tmp.file(name + ".headless.png");
  const std::string cmd = "'" + runner + "' '" + cart + "' --frames 60 --png '" + out + "' >/dev/null 2>&1";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;

  int w = 0, h = 0, n = 0;
  unsigned char *got = stbi_load(out.c_str(), &w, &h, &n, 3);
  ASSERT_NE(got, nullptr) << out;
  std::vector<uint32_t> want;
  int gw = 0, gh = 0;
  const std::string golden = std::string(CORVANE_SOURCE_DIR) + "/tests/runtime/ppu/golden/" + name + ".png";
  ASSERT_TRUE(png_image::read(golden, &want, &gw, &gh)) << golden;
  // Hi-res pictures come out 512 columns wide; the golden picture is the
  // 256-column row, which shows the main screen: the odd columns.
  ASSERT_TRUE(h == gh && (w == gw || w == 2 * gw)) << w << "x" << h;
  const int sx = w / gw;
  int differ = 0;
  for (int y = 0; y < gh; y++) {
    for (int x = 0; x < gw; x++) {
      const unsigned char *p = got + (static_cast<size_t>(y) * w + x * sx + sx - 1) * 3;
      const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
      differ += rgb != want[static_cast<size_t>(y) * gw + x];
    }
  }
  stbi_image_free(got);
  if (differ) {
    // Kept for a look only when it differs: runs side by side share the
    // build folder.
    const std::string kept = std::string(CORVANE_CARTS_DIR) + "/" + name + ".headless.png";
    std::error_code ec;
    std::filesystem::copy_file(out, kept, std::filesystem::copy_options::overwrite_existing, ec);
    ADD_FAILURE() << name << ": " << differ << " pixels differ; runner picture in " << kept;
  }
}

// The runner writes the full-resolution picture: the PNG and the frame
// dump of the hi-res and interlace scenes at 512 columns (448 rows
// interlaced), every pixel as the scene draws it.
TEST(PpuHeadlessFullRes, PngAndFrameDumpAreWrittenAtTheirRealSize) {
  const std::string runner = std::string(CORVANE_BIN_DIR) + "/corvane-headless";
  if (!exists(runner)) PREREQUISITE_MISSING("corvane-headless not built");
  struct Case {
    const char *cart;
    int width, height;
    uint32_t (*rule)(int x, int y);
  };
  const Case cases[] = {{"ppu_hires", 512, 224, scene_rules::hires}, {"ppu_interlace", 512, 448, scene_rules::interlace}};
  testsupport::TempDir tmp;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cart);
    const std::string cart = std::string(CORVANE_CARTS_DIR) + "/" + c.cart + ".sfc";
    if (!exists(cart)) PREREQUISITE_MISSING(c.cart << " not assembled");
    const std::string png = tmp.file(std::string(c.cart) + ".png"), dump = tmp.file(c.cart);
    const std::string cmd = "CORVANE_FRAMEDUMP_PIXELS=1 CORVANE_FRAMEDUMP_START=29 '" + runner + "' '" + cart +
                            "' --frames 30 --png '" + png + "' --framedump '" + dump + "' >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    int w = 0, h = 0, n = 0;
    unsigned char *got = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    int wrong = 0;
    for (int y = 0; y < h && w == c.width; y++)
      for (int x = 0; x < w; x++) {
        const unsigned char *p = got + (static_cast<size_t>(y) * w + x) * 3;
        wrong += (static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]) != c.rule(x, y);
      }
    stbi_image_free(got);
    EXPECT_EQ(wrong, 0) << "pixels unlike the scene in " << png;
    // The dump's 32-bit BMP: width, minus the row count, then the same picture.
    const std::string bmp = testsupport::read_file(dump + "/frame_000029.bmp");
    ASSERT_EQ(bmp.size(), 54u + static_cast<size_t>(c.width) * c.height * 4);
    int32_t bw, bh;
    memcpy(&bw, bmp.data() + 18, 4);
    memcpy(&bh, bmp.data() + 22, 4);
    EXPECT_EQ(bw, c.width);
    EXPECT_EQ(bh, -c.height);
    wrong = 0;
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width; x++) {
        uint32_t px;
        memcpy(&px, bmp.data() + 54 + (static_cast<size_t>(y) * c.width + x) * 4, 4);
        wrong += (px & 0xFFFFFF) != c.rule(x, y);
      }
    EXPECT_EQ(wrong, 0) << "dumped pixels unlike the scene";
  }
}

// With --extra N the runner draws N widescreen columns a side and writes the
// wide picture; a count above 272 is refused before anything runs.
TEST(PpuHeadlessWide, ExtraColumnsWidenThePng) {
  const std::string runner = std::string(CORVANE_BIN_DIR) + "/corvane-headless";
  const std::string cart = std::string(CORVANE_CARTS_DIR) + "/ppu_mode1.sfc";
  if (!exists(runner) || !exists(cart)) PREREQUISITE_MISSING("runner or cartridge not built");
  testsupport::TempDir tmp;
  const std::string png = tmp.file("wide.png");
  std::string cmd = "'" + runner + "' '" + cart + "' --frames 10 --extra 16 --png '" + png + "' >/dev/null 2>&1";
  ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
  int w = 0, h = 0, n = 0;
  unsigned char *got = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_NE(got, nullptr);
  stbi_image_free(got);
  EXPECT_EQ(w, 288);
  EXPECT_EQ(h, 224);
  for (const char *bad : {"273", "-1", "x"}) {
    cmd = "'" + runner + "' '" + cart + "' --frames 1 --extra " + bad + " >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(system(cmd.c_str())), 2) << bad;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, PpuHeadless,
                         ::testing::Values("ppu_mode0", "ppu_mode1", "ppu_mode2", "ppu_mode3", "ppu_mode4",
                                           "ppu_mode5", "ppu_mode6", "ppu_mode7", "ppu_mosaic", "ppu_sprites_a",
                                           "ppu_sprites_b", "ppu_windows"));

}  // namespace
