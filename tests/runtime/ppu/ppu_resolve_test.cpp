// The two ways to a pixel - the tile drawers with the row composition, and
// the per-pixel resolve that walks the mode's layer priority list - must give
// the same picture on random machine states, mosaic and Mode 2's
// offset-per-tile table included.
#include <random>

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_resolve.h"
#include "support/ppu_random_state.h"

namespace {

class PpuAgreement : public PpuFixture {
 protected:
  void randomise(std::mt19937 &rng, int mode) {
    testsupport::ppu_random_state(ppu, rng, mode, {.mosaic = true});
  }

  std::vector<uint32_t> render_row(int line, bool tile) {
    run(line, tile);
    return std::vector<uint32_t>(frame.begin() + (line - 1) * 256, frame.begin() + line * 256);
  }
};

TEST_F(PpuAgreement, TileDrawersAndPerPixelResolveGiveTheSamePicture) {
  for (int mode = 0; mode < 8; mode++) {
    std::mt19937 rng(1234 + mode);
    for (int state = 0; state < 24; state++) {
      randomise(rng, mode);
      ppu_runLine(ppu, 0);
      for (int line : {1, 37, 112, 200, 224}) {
        std::vector<uint32_t> tile = render_row(line, true);
        std::vector<uint32_t> pixel = render_row(line, false);
        for (int x = 0; x < 256; x++) {
          ASSERT_EQ(tile[x], pixel[x]) << "mode " << mode << " state " << state << " line " << line << " x " << x
                                       << std::hex << " bgmode " << int(ppu->reg.bgmode) << " tm " << int(ppu->reg.tm)
                                       << " mosaic " << int(ppu->reg.mosaic) << " cgwsel " << int(ppu->reg.cgwsel)
                                       << " cgadsub " << int(ppu->reg.cgadsub);
        }
      }
    }
  }
}

TEST_F(PpuAgreement, Mode1WithBg3PriorityPutsBg3InFrontOfSprites) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x05, 0x09);
  w(0x09, 0x04);  // BG3 map at $0400
  w(0x0C, 0x02);  // BG3 characters at $2000
  w(0x2C, 0x14);
  solid_tile(0x2000, 1, 2, 1);
  ppu->vram[0x0400] = 0x2000 | 1;
  solid_tile(0, 1, 4, 1);
  sprite(0, 0, 0, (3 << 12) | 1);
  sprite(1, 8, 0, (3 << 12) | 1);
  cgram(1, 0x001F);
  cgram(0x81, 0x7C00);
  for (bool tile : {true, false}) {
    run(1, tile);
    EXPECT_EQ(px(0, 0), rgb(255, 0, 0)) << tile;
    EXPECT_EQ(px(8, 0), rgb(0, 0, 255)) << tile;  // sprite beyond the BG3 tile
  }
  int r, g, b;
  EXPECT_EQ(ppu_resolve_pixel(ppu, 0, 1, 0, &r, &g, &b), 2);
  EXPECT_EQ(r, 31);
  EXPECT_EQ(ppu_resolve_pixel(ppu, 8, 1, 0, &r, &g, &b), 6);  // palette 0-3 sprite
  EXPECT_EQ(ppu_resolve_pixel(ppu, 100, 1, 0, &r, &g, &b), 5);
}

TEST_F(PpuAgreement, DirectColourTakesThePixelAndTilePalette) {
  // 8bpp BG1 in Mode 3 with CGWSEL bit 0: colour from the pixel and palette bits.
  w(0x00, 0x0F);
  w(0x05, 0x03);
  w(0x07, 0x04);
  w(0x0B, 0x02);
  w(0x2C, 0x01);
  w(0x30, 0x01);
  solid_tile(0x2000, 1, 8, 0xFF);
  solid_tile(0x2000, 2, 8, 0x49);
  ppu->vram[0x0400] = (7 << 10) | 1;
  ppu->vram[0x0401] = 2;
  int r, g, b;
  EXPECT_EQ(ppu_resolve_pixel(ppu, 0, 1, 0, &r, &g, &b), 0);
  EXPECT_EQ(r, 0x1E);
  EXPECT_EQ(g, 0x1E);
  EXPECT_EQ(b, 0x1C);
  auto channel = [](int c) { return static_cast<int>((((c << 3) | (c >> 2)) * 15 * 4370) >> 16); };
  for (bool tile : {true, false}) {
    run(1, tile);
    EXPECT_EQ(px(0, 0), rgb(channel(0x1E), channel(0x1E), channel(0x1C))) << tile;
    // $49: red 1 << 2, green (0x49 >> 1) & 0x1C = 4, blue (0x49 >> 3) & 0x18 = 8.
    EXPECT_EQ(px(8, 0), rgb(channel(4), channel(4), channel(8))) << tile;
  }
}

TEST_F(PpuAgreement, ExtbgDrawsBg2FromTheMode7Plane) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x05, 0x07);
  w(0x33, 0x40);
  w(0x2C, 0x12);
  w16(0x1B, 0x0100);
  w16(0x1E, 0x0100);
  for (int i = 0; i < 64; i++) ppu->vram[64 + i] = static_cast<uint16_t>(0x85 << 8);  // tile 1: priority, colour 5
  for (int i = 0; i < 64; i++) ppu->vram[128 + i] = static_cast<uint16_t>(0x06 << 8);  // tile 2: colour 6
  ppu->vram[0] = static_cast<uint16_t>((ppu->vram[0] & 0xFF00) | 1);
  ppu->vram[1] = static_cast<uint16_t>((ppu->vram[1] & 0xFF00) | 2);
  solid_tile(0, 1, 4, 1);
  sprite(0, 0, 0, (1 << 12) | 1);  // priority 1: behind BG2's priority pixels
  sprite(1, 8, 0, (1 << 12) | 1);  // in front of BG2's plain pixels
  cgram(5, 0x001F);
  cgram(6, 0x03E0);
  cgram(0x81, 0x7C00);
  for (bool tile : {true, false}) {
    run(1, tile);
    EXPECT_EQ(px(0, 0), rgb(255, 0, 0)) << tile;
    EXPECT_EQ(px(8, 0), rgb(0, 0, 255)) << tile;
  }
}

}  // namespace
