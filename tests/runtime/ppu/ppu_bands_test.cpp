// Band lookups, the margin gap and the anchor band on the background drawers,
// and the output geometry with extra columns.
#include "ppu_fixture.h"
#include "runtime/ppu/ppu_bands.h"
#include "runtime/ppu/ppu_windows.h"

using PpuBands = PpuFixture;

namespace {
void set_extra(Ppu *ppu, int n) {
  ppu->ws.ws_extra_space = static_cast<uint16_t>(n);
  ppu->ws.ws_extra_left = ppu->ws.ws_extra_right = static_cast<int16_t>(n);
}
}  // namespace

TEST_F(PpuBands, MarginGapSplitsAtTheConsoleEdgesAndShiftsTheExtension) {
  set_extra(ppu, 32);
  ppu->ws.ws_margin_gap.left[0] = 5;
  ppu->ws.ws_margin_gap.right[0] = 7;
  SpanList s;
  PpuWindows_Clear(&s, ppu, 0, 10);
  PpuApplyMarginGap(ppu, 0, &s);
  ASSERT_EQ(s.count, 3);
  const int16_t xs[4] = {-32, 0, 256, 288};
  for (int i = 0; i < 4; i++) EXPECT_EQ(s.x[i], xs[i]);
  EXPECT_EQ(s.shift[0], -5);
  EXPECT_EQ(s.shift[1], 0);
  EXPECT_EQ(s.shift[2], 7);

  // A masked span keeps its bit on both halves.
  w(0x23, 0x02);
  w(0x26, 0);
  w(0x27, 100);
  PpuWindows_CalcWithExtra(&s, ppu, 0, 10, 32, 32);
  PpuApplyMarginGap(ppu, 0, &s);
  ASSERT_EQ(s.count, 4);
  EXPECT_EQ(s.masked, 0x03);

  // A layer without extra columns on the line is left alone.
  ppu->ws.ws_layer_clamp = 1;
  PpuWindows_Clear(&s, ppu, 0, 10);
  PpuApplyMarginGap(ppu, 0, &s);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.x[0], 0);
}

TEST_F(PpuBands, LookupsNeedAWidenedLayer) {
  auto &e = ppu->ws.ws_elastic_band;
  e.row0[2][1] = 10;
  e.row1[2][1] = 20;
  e.count[2][1] = 1;
  EXPECT_EQ(PpuWidescreenLayerElasticBandAt(ppu, 1, 15), -1);  // no extra columns
  set_extra(ppu, 16);
  EXPECT_EQ(PpuWidescreenLayerElasticBandAt(ppu, 1, 15), 2);
  EXPECT_EQ(PpuWidescreenLayerElasticBandAt(ppu, 1, 20), -1);
  auto &m = ppu->ws.ws_world_mirror_band;
  m.row0[1][0] = 1;
  m.row1[1][0] = 50;
  m.world_x0[1][0] = 100;
  m.world_x1[1][0] = 90;  // empty world range: no band
  EXPECT_EQ(PpuWidescreenLayerWorldBandAt(ppu, 0, 5), -1);
  m.world_x1[1][0] = 300;
  EXPECT_EQ(PpuWidescreenLayerWorldBandAt(ppu, 0, 5), 1);
  ppu->ws.ws_layer_mask = 0x02;
  EXPECT_EQ(PpuWidescreenLayerWorldBandAt(ppu, 0, 5), -1);
}

TEST_F(PpuBands, ExtraColumnsContinueTheLayerAndAnchorBandsHugTheEdges) {
  set_extra(ppu, 16);
  std::vector<uint32_t> wide(288 * 240, 0xDEAD);
  ASSERT_TRUE(PpuBeginDrawing(ppu, wide.data(), wide.size() * 4, 288 * 4, 1));
  w(0x00, 0x0F);
  w(0x05, 0x01);
  w(0x07, 0x04);
  w(0x0B, 0x02);
  w(0x2C, 0x01);
  for (int t = 1; t <= 4; t++) solid_tile(0x2000, t, 4, 1);
  for (int c = 0; c < 32; c++) ppu->vram[0x0400 + c] = static_cast<uint16_t>((1 + (c & 3)) | (c & 3) << 10);
  for (int p = 0; p < 4; p++) cgram(static_cast<uint8_t>(p * 16 + 1), static_cast<uint16_t>(0x1F << (5 * (p % 3))));
  run(1);
  // Screen x -8 lies in map column 31 (palette 3); it shows at output column 8.
  EXPECT_EQ(main_at(-8) & 0xFF, 3 * 16 + 1);
  EXPECT_EQ(wide[8], rgb(255, 0, 0));
  EXPECT_EQ(wide[16], rgb(255, 0, 0));  // x 0: column 0, palette 0 (red)
  EXPECT_EQ(wide[16 + 8], rgb(0, 255, 0));
  EXPECT_EQ(wide[16 + 256 + 8], rgb(0, 255, 0));  // x 264: map column 33 wraps to 1 (palette 1)
  // Anchor band on BG1: [0, 64) hugs the left edge, [192, 256) the right.
  auto &a = ppu->ws.ws_anchor_band;
  a.row0[0][0] = 1;
  a.row1[0][0] = 10;
  a.x0[0][0] = 64;
  a.x1[0][0] = 192;
  run(1);
  EXPECT_EQ(main_at(-16) & 0xFF, 0 * 16 + 1);        // screen column 0 moved to -16
  EXPECT_EQ(main_at(50), kPpuBackdrop);              // gap [48, 64): nothing of BG1
  EXPECT_EQ(main_at(64) & 0xFF, 0 * 16 + 1);         // the middle stays
  EXPECT_EQ(main_at(200), kPpuBackdrop);             // gap [192, 208)
  EXPECT_EQ(main_at(208) & 0xFF, (24 & 3) * 16 + 1);  // screen column 192 moved to 208
}
