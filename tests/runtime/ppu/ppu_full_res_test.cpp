// Pictures at the console's full resolution: the hi-res and interlace scene
// cartridges run whole, and the 512-column (and, interlaced, 448-row)
// picture of both renderers must show what the cartridge draws, column for
// column and row for row. The expected colours come from the scenes' own
// description, not from a renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bindings.h"
#include "runtime/ppu/ppu_hires.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/snes.h"
#include "runtime/test_carts.h"
#include "scene_rules.h"
#include "support/outside_data.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> narrow;  // the 256-column row the host gets as before
};

// Runs the cartridge for `frames` frames with the given renderer and returns
// the last frame's full-resolution picture.
Picture run_scene(const char *cart, bool tile, int frames = 30) {
  Picture out;
  std::vector<uint8_t> rom = read_test_cart(std::string(cart) + ".sfc");
  if (rom.empty()) return out;
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->draw = true;
  s->full_res = true;
  s->render_flags = tile ? 1 : 0;
  char error[256] = {};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  bool open = headless_session_open(s.get(), rom.data(), static_cast<int>(rom.size()), 0, error, sizeof error);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(open) << error;
  if (!open) return out;
  for (int i = 0; i < frames; i++) headless_session_frame(s.get(), 0);
  EXPECT_EQ(0, memcmp(g_snes->ram, "PASS", 4)) << cart;
  const uint32_t *pixels;
  uint32_t pitch;
  headless_session_picture(s.get(), &pixels, &pitch, &out.width, &out.height);
  for (int y = 0; y < out.height; y++) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(pixels) + y * pitch);
    out.pixels.insert(out.pixels.end(), row, row + out.width);
  }
  out.narrow.assign(s->pixels, s->pixels + 256 * 224);
  headless_session_close(s.get());
  return out;
}

// Counts the pixels that differ from the rule, reporting the first few.
int count_wrong(const Picture &p, uint32_t (*rule)(int x, int y)) {
  int wrong = 0;
  for (int y = 0; y < p.height; y++) {
    for (int x = 0; x < p.width; x++) {
      const uint32_t got = p.pixels[static_cast<size_t>(y) * p.width + x], want = rule(x, y);
      if (got != want && ++wrong <= 5)
        ADD_FAILURE() << "column " << x << " row " << y << ": got " << std::hex << got << " want " << want;
    }
  }
  return wrong;
}

class PpuFullRes : public ::testing::TestWithParam<bool> {};

TEST_P(PpuFullRes, HiresSceneComesOutAt512ColumnsAsDrawn) {
  if (read_test_cart("ppu_hires.sfc").empty()) PREREQUISITE_MISSING("ppu_hires not assembled");
  Picture p = run_scene("ppu_hires", GetParam());
  ASSERT_EQ(p.width, 512);
  ASSERT_EQ(p.height, 224);
  EXPECT_EQ(count_wrong(p, scene_rules::hires), 0);
  // The 256-column row keeps showing the main screen: the odd columns.
  int differ = 0;
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++) differ += p.narrow[y * 256 + x] != scene_rules::hires(2 * x + 1, y);
  EXPECT_EQ(differ, 0);
}

TEST_P(PpuFullRes, InterlacedSceneWeavesBothFieldsInto448Rows) {
  if (read_test_cart("ppu_interlace.sfc").empty()) PREREQUISITE_MISSING("ppu_interlace not assembled");
  Picture p = run_scene("ppu_interlace", GetParam());
  ASSERT_EQ(p.width, 512);
  ASSERT_EQ(p.height, 448);
  EXPECT_EQ(count_wrong(p, scene_rules::interlace), 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, PpuFullRes, ::testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Tile" : "PerPixel");
                         });

// A plain frame keeps its size; a frame with one hi-res line is 512 wide; an
// interlaced one 448 rows; the flags follow each frame, not the last mode set.
TEST(PpuFullResSize, FollowsWhatTheFrameDrew) {
  std::unique_ptr<Ppu, void (*)(Ppu *)> ppu(ppu_init(), ppu_free);
  ASSERT_NE(ppu, nullptr);
  std::vector<uint32_t> row(256 * 224), full(512 * 448, 0xDEADBEEF);
  ASSERT_TRUE(PpuBeginDrawing(ppu.get(), row.data(), row.size() * 4, 1024, 1));
  ASSERT_TRUE(PpuBindHiresSurface(ppu.get(), full.data(), full.size() * 4, 2048));
  EXPECT_FALSE(PpuBindHiresSurface(ppu.get(), full.data(), full.size() * 4 - 4, 2048)) << "one row short";
  EXPECT_FALSE(PpuBindHiresSurface(ppu.get(), full.data(), full.size() * 4, 1024)) << "narrower than 512";
  ppu->reg.inidisp = 0x0F;
  ppu->cgram[0] = 0x001F;
  struct Case {
    const char *label;
    int hires_line;      // the one line drawn in mode 5, 0 for none
    uint8_t setini;
    int width, height;
  };
  const Case cases[] = {
      {"plain", 0, 0x00, 256, 224},
      {"one hi-res line", 100, 0x00, 512, 224},
      {"pseudo hi-res", 0, 0x08, 512, 224},
      {"interlace", 0, 0x01, 256, 448},
      {"plain again", 0, 0x00, 256, 224},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ppu->reg.setini = c.setini;
    for (int line = 0; line <= 224; line++) {
      ppu->reg.bgmode = line == c.hires_line ? 5 : 1;
      ppu_runLine(ppu.get(), line);
    }
    int w = 0, h = 0;
    PpuFramePictureSize(ppu.get(), &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  // Every row of the last (plain) frame went into both of its full rows,
  // every pixel twice: the red backdrop everywhere.
  int wrong = 0;
  for (uint32_t p : full) wrong += p != 0xFF0000;
  EXPECT_EQ(wrong, 0);
  // ppu_reset keeps the binding like the other host bindings.
  ppu_reset(ppu.get());
  EXPECT_EQ(ppu->hires_surface.pixels, full.data());
  EXPECT_TRUE(PpuBindHiresSurface(ppu.get(), nullptr, 0, 0));
  EXPECT_EQ(ppu->hires_surface.pixels, nullptr);
}

}  // namespace
