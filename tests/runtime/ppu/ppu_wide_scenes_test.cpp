// The picture-processor scene cartridges with widescreen columns: with extra
// columns on and no band or layer rule set, the 256 console columns of every
// scene must be the plain picture, with either renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "png_image.h"
#include "runtime/ppu/ppu_widescreen.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/snes.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture run_scene(const std::string &cart, int extra, bool tile, int frames = 30, void (*policy)(void *) = nullptr) {
  Picture out;
  std::vector<uint8_t> rom = read_test_cart(cart + ".sfc");
  if (rom.empty()) return out;
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->draw = true;
  s->extra = extra;
  s->render_flags = tile ? 1 : 0;
  s->before_draw = policy;
  char error[256] = {};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool open = headless_session_open(s.get(), rom.data(), static_cast<int>(rom.size()), 0, error, sizeof error);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(open) << error;
  if (!open) return out;
  for (int i = 0; i < frames; i++) headless_session_frame(s.get(), 0);
  const uint32_t *pixels;
  uint32_t pitch;
  headless_session_picture(s.get(), &pixels, &pitch, &out.width, &out.height);
  for (int y = 0; y < out.height; y++) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(pixels) + y * pitch);
    out.pixels.insert(out.pixels.end(), row, row + out.width);
  }
  headless_session_close(s.get());
  return out;
}

class PpuWideScenes : public ::testing::TestWithParam<const char *> {};

TEST_P(PpuWideScenes, ConsoleColumnsAreThePlainPicture) {
  const std::string cart = GetParam();
  for (bool tile : {true, false}) {
    SCOPED_TRACE(tile ? "tile renderer" : "per-pixel renderer");
    const Picture plain = run_scene(cart, 0, tile);
    if (plain.pixels.empty()) PREREQUISITE_MISSING(cart << " not assembled");
    ASSERT_EQ(plain.width, 256);
    const Picture wide = run_scene(cart, 32, tile);
    ASSERT_EQ(wide.width, 320);
    ASSERT_EQ(wide.height, 224);
    int differ = 0;
    for (int y = 0; y < 224; y++)
      for (int x = 0; x < 256; x++) {
        if (wide.at(x + 32, y) != plain.at(x, y) && ++differ <= 3)
          ADD_FAILURE() << "column " << x << " row " << y << ": " << std::hex << wide.at(x + 32, y) << " plain "
                        << plain.at(x, y);
      }
    EXPECT_EQ(differ, 0);
  }
}

// The mode 1 scene under a frame's worth of layer rules, as a title layer
// would set them after the host's PpuSetExtraSpace: BG2 mirrored into the
// extra columns, BG1 anchored at the edges on lines 48-111 (picture rows
// 47-110; its left part 0-63 hugs the left edge, its right part from 192 the
// right edge), and the HUD split on BG3's lines above 112 with the same
// columns.
void banded_policy(void *) {
  Ppu *ppu = g_snes->ppu;
  PpuSetWidescreenLayerMirror(ppu, 1 << 1);
  PpuSetWidescreenLayerAnchorBand(ppu, 0, 48, 112, 64, 192);
  PpuSetWidescreenHudSplit(ppu, 112, 64, 192);
}

TEST(PpuWideBanded, LayerRulesShapeTheExtraColumns) {
  const Picture plain = run_scene("ppu_mode1", 0, true);
  if (plain.pixels.empty()) PREREQUISITE_MISSING("ppu_mode1 not assembled");
  const Picture p = run_scene("ppu_mode1", 64, true, 30, banded_policy);
  ASSERT_EQ(p.width, 384);
  // Picture rows 0-46 show BG2 alone: its mirror puts screen column c at -c
  // and 510 - c, the console columns as they were.
  int wrong = 0;
  for (int y = 0; y < 47; y++) {
    for (int k = 1; k <= 64; k++) {
      if (p.at(64 - k, y) != plain.at(k, y) && ++wrong < 4) ADD_FAILURE() << "L " << k << " " << y;
      if (p.at(64 + 255 + k, y) != plain.at(255 - k, y) && ++wrong < 4) ADD_FAILURE() << "R " << k << " " << y;
    }
    for (int x = 0; x < 256; x++)
      if (p.at(64 + x, y) != plain.at(x, y) && ++wrong < 4) ADD_FAILURE() << "C " << x << " " << y;
  }
  EXPECT_EQ(wrong, 0);
  // From picture row 111 there is no BG1 anchor or HUD split: the console
  // columns are the plain picture.
  wrong = 0;
  for (int y = 111; y < 224; y++)
    for (int x = 0; x < 256; x++) wrong += p.at(64 + x, y) != plain.at(x, y);
  EXPECT_EQ(wrong, 0);

  // The golden picture, looked at by eye before it was kept: the blue checker
  // of BG2 mirrored out to both edges over the whole height; on rows 47-110
  // the red BG1 frames split, the left part of the frame block moved 64
  // columns left (to frame columns 32-63) and the right part 64 columns right
  // (frame columns 320-351), with BG2 showing in the two gaps; the yellow
  // BG3 band of rows 96-110 split the same way out to both edges; below,
  // the picture as the console draws it, BG1's frames continuing into the
  // extra columns as its 32-column map wraps, BG2 mirrored on the sides.
  std::vector<uint32_t> golden;
  int gw = 0, gh = 0;
  ASSERT_TRUE(png_image::read(std::string(CORVANE_SOURCE_DIR) + "/tests/runtime/ppu/golden/ppu_mode1_banded.png",
                              &golden, &gw, &gh));
  ASSERT_EQ(gw, p.width);
  ASSERT_EQ(gh, p.height);
  int differ = 0;
  for (size_t i = 0; i < golden.size(); i++) differ += (golden[i] & 0xFFFFFF) != (p.pixels[i] & 0xFFFFFF);
  if (differ) {
    // Kept for a look only when it differs: runs side by side share the
    // build folder.
    const std::string out = std::string(CORVANE_CARTS_DIR) + "/ppu_mode1.banded.png";
    png_image::write(out, p.pixels, p.width, p.height);
    ADD_FAILURE() << differ << " pixels differ; picture in " << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, PpuWideScenes,
                         ::testing::Values("ppu_mode0", "ppu_mode1", "ppu_mode2", "ppu_mode3", "ppu_mode4",
                                           "ppu_mode5", "ppu_mode6", "ppu_mode7", "ppu_mosaic", "ppu_sprites_a",
                                           "ppu_sprites_b", "ppu_windows", "ppu_hdma_gradient", "ppu_hdma_split",
                                           "ppu_hires", "ppu_interlace"));
}  // namespace
