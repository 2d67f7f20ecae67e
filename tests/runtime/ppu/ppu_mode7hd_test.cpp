// The Mode 7 HD surface: the finished row enlarged on ordinary lines, the
// plane redrawn between the console's pixel positions on Mode 7 lines. The
// console's own output row is the model wherever the two must agree.
#include <vector>

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_widescreen.h"

namespace {
class PpuMode7Hd : public PpuFixture {
 protected:
  void SetUp() override {
    PpuFixture::SetUp();
    w(0x00, 0x0F);
    w(0x2C, 0x01);
    for (int i = 0; i < 256; i++) ppu->cgram[i] = static_cast<uint16_t>((i * 0x1234 + 0x0421) & 0x7FFF);
  }
  // A Mode 7 plane whose pixels change from one plane column to the next.
  void mode7_scene() {
    w(0x05, 0x07);
    for (int k = 0; k < 0x4000; k++) {
      const int col = k & 127, row = k >> 7;
      const uint8_t tile = static_cast<uint8_t>(col * 3 + row);
      const uint8_t pixel = static_cast<uint8_t>((k * 7) % 255 + 1);
      ppu->vram[k] = static_cast<uint16_t>(pixel << 8 | tile);
    }
    w16(0x1B, 0x0100);
    w16(0x1C, 0);
    w16(0x1D, 0);
    w16(0x1E, 0x0100);
  }
  // A render target of the frame's width and a surface at `scale`.
  void bind(int extra, uint32_t width, uint32_t scale) {
    PpuSetExtraSpace(ppu, static_cast<uint16_t>(extra));
    fw = 256 + 2 * extra;
    target.assign(static_cast<size_t>(fw) * kRows, 0xDEADBEEF);
    ASSERT_TRUE(PpuBeginDrawing(ppu, target.data(), target.size() * 4, fw * 4, 1));
    sw = width;
    s = scale;
    surface.assign(static_cast<size_t>(width) * scale * kRows * scale, 0xABABABAB);
    ASSERT_TRUE(PpuBindMode7HdSurface(ppu, surface.data(), surface.size() * 4, width * scale * 4, width, kRows, scale));
  }
  uint32_t out(int x, int line) const { return target[static_cast<size_t>(line - 1) * fw + x]; }
  uint32_t hd(uint32_t col, uint32_t row) const { return surface[static_cast<size_t>(row) * sw * s + col]; }
  // Surface pixels of line that are not the console pixel above them.
  int blocks_unlike_output(int line) const {
    int wrong = 0;
    for (uint32_t x = 0; x < fw; x++)
      for (uint32_t j = 0; j < s; j++)
        for (uint32_t i = 0; i < s; i++) wrong += hd(x * s + i, (line - 1) * s + j) != out(static_cast<int>(x), line);
    return wrong;
  }
  std::vector<uint32_t> target, surface;
  uint32_t fw = 256, sw = 256, s = 1;
};

TEST_F(PpuMode7Hd, OrdinaryLinesAndScaleOneEnlargeTheOutputRow) {
  // Mode 1 at scale 3: 3 x 3 blocks of the output row, with extra columns.
  w(0x05, 0x01);
  w(0x07, 0x10);
  for (int t = 0; t < 32; t++) {
    uint8_t row[8];
    for (int x = 0; x < 8; x++) row[x] = static_cast<uint8_t>((t + x) % 15 + 1);
    for (int r = 0; r < 8; r++) tile_row(0, t, 4, r, row);
  }
  for (int c = 0; c < 32 * 32; c++) ppu->vram[0x1000 + c] = static_cast<uint16_t>(c & 31);
  bind(16, 288, 3);
  for (int line = 1; line <= 8; line++) run(line);
  for (int line = 1; line <= 8; line++) EXPECT_EQ(blocks_unlike_output(line), 0) << line;
  EXPECT_NE(out(0, 1), out(1, 1));

  // Scale 1 on Mode 7 lines: an exact copy.
  mode7_scene();
  bind(0, 256, 1);
  for (int line = 1; line <= 8; line++) run(line);
  for (int line = 1; line <= 8; line++) EXPECT_EQ(blocks_unlike_output(line), 0) << line;
}

TEST_F(PpuMode7Hd, IdentityMatrixGivesBlocksOfTheConsolePixels) {
  mode7_scene();
  struct Case {
    const char *what;
    uint8_t m7sel;
    int hofs;
  };
  const Case cases[] = {
      {"plain", 0x00, 0},
      {"outside the plane shows the backdrop", 0x80, 0x1FC0},  // M7HOFS = -64
      {"outside the plane shows character 0", 0xC0, 0x1FC0},
      {"flipped", 0x03, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    w(0x1A, c.m7sel);
    w16(0x0D, static_cast<uint16_t>(c.hofs));
    bind(16, 288, 2);
    for (int line = 1; line <= 6; line++) run(line);
    for (int line = 1; line <= 6; line++) EXPECT_EQ(blocks_unlike_output(line), 0) << line;
    if (c.m7sel & 0x80) {
      // Screen x 10 lies at plane column -54, outside the plane.
      const uint16_t want = (c.m7sel & 0x40) ? ppu->cgram[ppu->vram[(1 & 7) * 8 + ((10 - 64) & 7)] >> 8]
                                             : ppu->cgram[0];
      const uint32_t rgb = static_cast<uint32_t>(ppu->bright_sum[want & 31]) << 16 |
                           static_cast<uint32_t>(ppu->bright_sum[(want >> 5) & 31]) << 8 |
                           ppu->bright_sum[(want >> 10) & 31];
      EXPECT_EQ(hd((16 + 10) * 2, 0), rgb);
      EXPECT_EQ(hd((16 + 10) * 2 + 1, 1), rgb);
    }
  }
}

TEST_F(PpuMode7Hd, ZoomedPlaneIsSampledBetweenConsolePixels) {
  mode7_scene();
  w16(0x1B, 0x0080);  // M7A: two screen pixels a plane pixel
  w16(0x1C, 0x0040);  // M7B: a quarter-pixel start on line 1
  bind(0, 256, 2);
  run(1);
  int differ = 0;
  for (uint32_t x = 0; x < 256; x++) differ += hd(2 * x, 0) != hd(2 * x + 1, 0);
  EXPECT_GT(differ, 32);
  // The console's picture itself changes only every other pixel pair at most.
  EXPECT_GT(blocks_unlike_output(1), 0);
}

TEST_F(PpuMode7Hd, RedrawStepsAsideForWhatItCannotShow) {
  mode7_scene();
  w16(0x1B, 0x0080);
  w16(0x1C, 0x0040);
  struct Case {
    const char *what;
    void (*set)(Ppu *);
  };
  const Case cases[] = {
      {"pseudo hi-res", [](Ppu *p) { ppu_write(p, 0x33, 0x08); }},
      {"direct colour", [](Ppu *p) { ppu_write(p, 0x30, 0x01); }},
      {"mosaic", [](Ppu *p) { ppu_write(p, 0x06, 0x31); }},
      {"HUD always visible", [](Ppu *p) { PpuSetWidescreenHudAlwaysVisible(p, 1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    bind(0, 256, 2);
    c.set(ppu);
    run(1);
    EXPECT_EQ(blocks_unlike_output(1), 0);
    w(0x33, 0);
    w(0x30, 0);
    w(0x06, 0);
    PpuSetWidescreenHudAlwaysVisible(ppu, 0);
  }
}

TEST_F(PpuMode7Hd, SurfaceOfAnotherWidthIsClearedOnEveryLine) {
  mode7_scene();
  bind(16, 288, 2);
  // Rebound at the console's 256 columns while the frame is 288 wide.
  ASSERT_TRUE(PpuBindMode7HdSurface(ppu, surface.data(), surface.size() * 4, 256 * 2 * 4, 256, kRows, 2));
  sw = 256;
  for (int line = 1; line <= 4; line++) run(line);
  int unclear = 0;
  for (uint32_t row = 0; row < 8; row++)
    for (uint32_t col = 0; col < 512; col++) unclear += hd(col, row) != 0;
  EXPECT_EQ(unclear, 0);
  EXPECT_EQ(hd(0, 8), 0xABABABABu);  // lines not drawn are left alone
}
}  // namespace
