// The frame drivers' drawing: HDMA runs again while the frame is drawn, and
// every line must show the registers and CGRAM that the HDMA tables give
// that line, on both renderers of the beam driver and in the generic driver.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bindings.h"
#include "runtime/rtl/beam_frame_driver.h"
#include "runtime/rtl/frame_driver.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/snes.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"

namespace {

uint32_t expand(int r, int g, int b) {  // 5-bit channels at full brightness
  auto c = [](int v) { return static_cast<uint32_t>((v << 3) | (v >> 2)); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

class FrameDriverDraw : public ::testing::Test {
 protected:
  void TearDown() override {
    if (open_) headless_session_close(session_.get());
  }
  // Opens the cartridge, runs `frames` frames without drawing and checks the
  // cartridge's own verdict (none for 0 frames).
  void start(const char *cart, int frames, bool generic = false) {
    std::vector<uint8_t> rom = read_test_cart(cart);
    if (rom.empty()) PREREQUISITE_MISSING(cart << " not assembled (build the corvane_carts target)");
    session_.reset(new HeadlessSession());
    session_->draw = false;
    session_->wav = nullptr;
    char error[256] = {};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    open_ = headless_session_open(session_.get(), rom.data(), static_cast<int>(rom.size()), 0, error, sizeof error);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(open_) << error;
    if (generic) snes_generic_frame_driver_reset();
    for (int i = 0; i < frames; i++) {
      if (generic) snes_generic_frame_driver_run_frame();
      else headless_session_frame(session_.get(), 0);
    }
    if (frames > 0)
      ASSERT_EQ(0, memcmp(g_snes->ram, "PASS", 4)) << "failing check " << (g_snes->ram[4] | g_snes->ram[5] << 8);
  }
  // Draws the last frame through the driver with the tile (true) or the
  // per-pixel renderer.
  std::vector<uint32_t> draw(bool tile, bool generic = false) {
    std::vector<uint32_t> pixels(256 * 224, 0xDEADBEEF);
    EXPECT_TRUE(PpuBeginDrawing(g_snes->ppu, pixels.data(), pixels.size() * 4, 256 * 4, tile ? 1 : 0));
    if (generic) snes_generic_frame_driver_draw_ppu_frame();
    else snes_beam_frame_driver_draw_ppu_frame();
    PpuBeginDrawing(g_snes->ppu, nullptr, 0, 0, 0);
    return pixels;
  }

  std::unique_ptr<HeadlessSession> session_;
  bool open_ = false;
};

// ppu_hdma_gradient: HDMA rewrites CGRAM colour 0 (the backdrop) and the
// fixed colour on every line; colour math adds the fixed colour inside
// columns 0-127. The colours of line r are the cartridge's formulas. Returns
// the number of wrong lines, reporting the first few.
int check_gradient(const std::vector<uint32_t> &pixels, const char *what) {
  int wrong_lines = 0;
  for (int r = 0; r < 224; r++) {
    const int cr = r & 31, cg = (r >> 3) & 31, cb = (r >> 1) & 31;
    const int fr = (r >> 2) & 31, fg = (r ^ 31) & 31, fb = (3 * r) & 31;
    const uint32_t plain = expand(cr, cg, cb);
    const uint32_t mixed = expand(std::min(31, cr + fr), std::min(31, cg + fg), std::min(31, cb + fb));
    bool ok = true;
    for (int x = 0; x < 256; x++) ok &= pixels[r * 256 + x] == (x < 128 ? mixed : plain);
    if (!ok && wrong_lines++ < 4) {
      ADD_FAILURE() << what << " line " << r << ": left " << std::hex << pixels[r * 256] << " want " << mixed
                    << ", right " << pixels[r * 256 + 255] << " want " << plain;
    }
  }
  return wrong_lines;
}

TEST_F(FrameDriverDraw, HdmaColourChangesShowOnTheirOwnLines) {
  start("ppu_hdma_gradient.sfc", 6);
  for (bool tile : {true, false}) EXPECT_EQ(check_gradient(draw(tile), tile ? "tile" : "per-pixel"), 0);
  // The draw leaves CGRAM as the last line's HDMA left it, as the console does.
  EXPECT_EQ(g_snes->ppu->cgram[0], (223 & 31) | ((223 >> 3) & 31) << 5 | ((223 >> 1) & 31) << 10);
}

// ppu_hdma_split: the same backdrop gradient with HDMA switched off on line
// 150 and on again in the vertical blank. The lines above the switch show
// their own colours, every line below it the last colour sent.
TEST_F(FrameDriverDraw, HdmaSwitchedOffMidFrameStillRunsAboveTheSwitch) {
  start("ppu_hdma_split.sfc", 6);
  auto colour = [](int r) { return expand(r & 31, (r >> 3) & 31, (r >> 1) & 31); };
  for (bool tile : {true, false}) {
    std::vector<uint32_t> pixels = draw(tile);
    int split = 0;
    while (split < 224 && pixels[split * 256] == colour(split)) split++;
    EXPECT_GE(split, 148) << (tile ? "tile" : "per-pixel");
    EXPECT_LE(split, 153) << (tile ? "tile" : "per-pixel");
    if (split == 0) continue;
    int wrong = 0;
    for (int r = 0; r < 224; r++) {
      const uint32_t want = colour(r < split ? r : split - 1);
      for (int x = 0; x < 256; x++) wrong += pixels[r * 256 + x] != want;
    }
    EXPECT_EQ(wrong, 0) << (tile ? "tile" : "per-pixel") << " split at line " << split;
  }
}

// ppu_hdma_palette: eight HDMA channels reload half of CGRAM 0-127 every tile
// row, eight colours a line, for the tile row below. The expected picture
// comes from the cartridge's layout and colour formula: CGRAM is followed
// line by line as the units land, starting from what the previous frame's
// last rows left (set A holding tile row 0, set B tile row 27).
uint16_t palette_colour(int t, int e) {
  return static_cast<uint16_t>(((e + 3 * t) & 31) | (((e * 3) ^ t) & 31) << 5 | ((2 * t + (e >> 2)) & 31) << 10);
}

int check_palette_picture(const std::vector<uint32_t> &pixels, const char *what) {
  uint16_t cgram[128];
  for (int e = 0; e < 64; e++) {
    cgram[e] = palette_colour(0, e);
    cgram[64 + e] = palette_colour(27, e);
  }
  int wrong = 0, reported = 0;
  for (int r = 0; r < 224; r++) {
    const int k = r >> 3, i = r & 7, t = (k + 1) % 28;
    for (int c = 0; c < 8; c++) cgram[(t & 1) * 64 + 8 * i + c] = palette_colour(t, 8 * i + c);
    for (int x = 0; x < 256; x++) {
      const int tx = x >> 3, index = 2 * (tx & 7) + ((x & 7) >= 4);
      const int palette = (tx >> 3) + (k & 1) * 4;
      const uint16_t c = index ? cgram[palette * 16 + index] : cgram[0];
      const uint32_t want = expand(c & 31, (c >> 5) & 31, (c >> 10) & 31);
      if (pixels[r * 256 + x] == want) continue;
      wrong++;
      if (reported++ < 4)
        ADD_FAILURE() << what << " row " << r << " column " << x << ": " << std::hex << pixels[r * 256 + x]
                      << " want " << want;
    }
  }
  return wrong;
}

TEST_F(FrameDriverDraw, HdmaPaletteReloadsShowOnEveryLine) {
  // Every frame drawn, as a player sees it.
  start("ppu_hdma_palette.sfc", 0);
  session_->draw = true;
  for (int f = 0; f < 4; f++) headless_session_frame(session_.get(), 0);
  ASSERT_EQ(0, memcmp(g_snes->ram, "PASS", 4));
  for (int f = 0; f < 3; f++) {
    SCOPED_TRACE(f);
    for (bool tile : {true, false}) EXPECT_EQ(check_palette_picture(draw(tile), tile ? "tile" : "per-pixel"), 0);
    headless_session_frame(session_.get(), 0);
  }
}

TEST_F(FrameDriverDraw, HdmaPaletteReloadsSurviveFramesRunWithoutDrawing) {
  // Frames run without a picture (fast-forward, a skipped frame) still leave
  // CGRAM as their HDMA did: the next drawn frame starts from it.
  start("ppu_hdma_palette.sfc", 6);
  for (bool tile : {true, false}) EXPECT_EQ(check_palette_picture(draw(tile), tile ? "tile" : "per-pixel"), 0);
}

TEST_F(FrameDriverDraw, GenericDriverHdmaColourChangesShowOnTheirOwnLines) {
  start("ppu_hdma_gradient.sfc", 6, true);
  EXPECT_EQ(check_gradient(draw(true, true), "generic"), 0);
}

}  // namespace
