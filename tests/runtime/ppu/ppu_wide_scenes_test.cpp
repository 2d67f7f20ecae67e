// The picture-processor scene cartridges with widescreen columns: with extra
// columns on and no band or layer rule set, the 256 console columns of every
// scene must be the plain picture, with either renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/rtl/headless_session.h"
#include "runtime/snes/snes.h"
#include "runtime/test_carts.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture run_scene(const std::string &cart, int extra, bool tile, int frames = 30) {
  Picture out;
  std::vector<uint8_t> rom = read_test_cart(cart + ".sfc");
  if (rom.empty()) return out;
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->draw = true;
  s->extra = extra;
  s->render_flags = tile ? 1 : 0;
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
    if (plain.pixels.empty()) GTEST_SKIP() << cart << " not assembled";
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

INSTANTIATE_TEST_SUITE_P(Scenes, PpuWideScenes,
                         ::testing::Values("ppu_mode0", "ppu_mode1", "ppu_mode2", "ppu_mode3", "ppu_mode4",
                                           "ppu_mode5", "ppu_mode6", "ppu_mode7", "ppu_mosaic", "ppu_sprites_a",
                                           "ppu_sprites_b", "ppu_windows", "ppu_hdma_gradient", "ppu_hdma_split",
                                           "ppu_hires", "ppu_interlace"));
}  // namespace
