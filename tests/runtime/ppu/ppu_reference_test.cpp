// Both renderers against the plain model of ppu_reference.h on random
// background scenes: modes 2 and 4 with a random offset-per-tile table,
// Mode 5 hi-res with and without interlace, and each of them and Mode 1 with
// mosaic, each frame drawn line by line from line 1 as the frame drivers
// draw it.
#include <random>

#include "ppu_fixture.h"
#include "ppu_reference.h"

namespace {

class PpuReference : public PpuFixture {
 protected:
  // Random VRAM and CGRAM under plain background registers: no sprites,
  // windows or colour math, which the model leaves out.
  void scene(std::mt19937 &rng, int mode, bool mosaic) {
    for (uint16_t &v : ppu->vram) v = static_cast<uint16_t>(rng());
    for (uint16_t &c : ppu->cgram) c = static_cast<uint16_t>(rng() & 0x7FFF);
    hide_sprites();
    PpuRegisters &r = ppu->reg;
    r = PpuRegisters{};
    r.inidisp = static_cast<uint8_t>(1 + rng() % 15);
    r.bgmode = static_cast<uint8_t>((rng() & 0xF0) | mode);
    r.mosaic = mosaic ? static_cast<uint8_t>(0x10 + rng() % 0xF0) : 0;
    for (uint8_t &sc : r.bgsc) sc = static_cast<uint8_t>(rng());
    r.bg12nba = static_cast<uint8_t>(rng());
    r.bg34nba = static_cast<uint8_t>(rng());
    for (int i = 0; i < 4; i++) {
      r.bg_hofs[i] = rng() & 0x3FF;
      r.bg_vofs[i] = rng() & 0x3FF;
    }
    r.tm = static_cast<uint8_t>(1 + rng() % 7);
    r.setini = static_cast<uint8_t>(rng() % 2);  // interlace, which only Mode 5 shows
  }

  // Draws lines 1-224 with one renderer and counts the lines that differ
  // from the model, reporting the first.
  int wrong_lines(bool tile, const char *what) {
    ppu_runLine(ppu, 0);
    int wrong = 0;
    for (int line = 1; line <= 224; line++) {
      run(line, tile);
      const std::vector<uint32_t> want = ppu_reference::line(*ppu, line);
      for (int x = 0; x < 256; x++) {
        if (px(x, line - 1) == want[x]) continue;
        if (!wrong) {
          ADD_FAILURE() << what << (tile ? " tile" : " per-pixel") << " line " << line << " x " << x << std::hex
                        << " got " << px(x, line - 1) << " want " << want[x] << " bgmode " << int(ppu->reg.bgmode)
                        << " mosaic " << int(ppu->reg.mosaic) << " tm " << int(ppu->reg.tm);
        }
        wrong++;
        break;
      }
    }
    return wrong;
  }
};

TEST_F(PpuReference, Mode2OffsetPerTileOnBothRenderers) {
  std::mt19937 rng(2002);
  for (int state = 0; state < 12; state++) {
    scene(rng, 2, false);
    for (bool tile : {true, false}) ASSERT_EQ(wrong_lines(tile, "mode 2"), 0) << "state " << state;
  }
}

// Mode 4's one entry per column moves a layer up or down when its bit 15 is
// set and sideways when it is clear; BG1 has 8 bits per pixel.
TEST_F(PpuReference, Mode4OffsetPerTileOnBothRenderers) {
  std::mt19937 rng(2004);
  for (int state = 0; state < 12; state++) {
    scene(rng, 4, false);
    for (bool tile : {true, false}) ASSERT_EQ(wrong_lines(tile, "mode 4"), 0) << "state " << state;
  }
}

// Two frames each, so that an interlaced picture shows both fields.
TEST_F(PpuReference, Mode5HiresAndInterlaceOnBothRenderers) {
  std::mt19937 rng(2005);
  for (int state = 0; state < 12; state++) {
    scene(rng, 5, false);
    for (bool tile : {true, false})
      for (int frame = 0; frame < 2; frame++)
        ASSERT_EQ(wrong_lines(tile, "mode 5"), 0) << "state " << state << " setini " << int(ppu->reg.setini);
  }
}

TEST_F(PpuReference, VerticalAndHorizontalMosaicOnBothRenderers) {
  for (int mode : {1, 2, 4, 5}) {
    std::mt19937 rng(3003 + mode);
    for (int state = 0; state < 12; state++) {
      scene(rng, mode, true);
      for (bool tile : {true, false}) ASSERT_EQ(wrong_lines(tile, "mosaic"), 0) << "mode " << mode << " state " << state;
    }
  }
}

// A new mosaic size written between lines takes effect when the running
// block ends: the line counter reloads with the size then in force.
TEST_F(PpuReference, MosaicSizeChangeWaitsForTheRunningBlock) {
  std::mt19937 rng(4004);
  scene(rng, 1, false);
  ppu->reg.mosaic = 0x31;  // blocks of 4 on BG1
  ppu->reg.tm = 1;
  ppu_runLine(ppu, 0);
  for (int line = 1; line <= 6; line++) run(line, true);
  EXPECT_EQ(ppu_mosaic_line(ppu, 6), 5);
  w(0x06, 0x11);  // blocks of 2 from the next block on
  run(7, true);
  EXPECT_EQ(ppu_mosaic_line(ppu, 7), 5);
  run(8, true);
  EXPECT_EQ(ppu_mosaic_line(ppu, 8), 5);
  run(9, true);
  EXPECT_EQ(ppu_mosaic_line(ppu, 9), 9);
  run(10, true);
  EXPECT_EQ(ppu_mosaic_line(ppu, 10), 9);
  run(11, true);
  EXPECT_EQ(ppu_mosaic_line(ppu, 11), 11);
}

}  // namespace
