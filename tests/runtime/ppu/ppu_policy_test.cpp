// The widescreen policy drawers on line buffers: each merge rule checked
// against the same layer drawn plainly on the 256 console columns (the model:
// column c of the merged line must hold the model's column that the rule
// names, or stay as it was).
#include <array>

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_backgrounds.h"
#include "runtime/ppu/ppu_widescreen.h"

namespace {
using Line = std::array<uint16_t, kPpuLineColumns>;

class PpuPolicy : public PpuFixture {
 protected:
  static constexpr int kLine = 10;
  // Mode 1, BG1 on the main screen: map at $1000, 32 tiles across with their
  // own pixel runs and palettes, so that neighbouring columns differ.
  void SetUp() override {
    PpuFixture::SetUp();
    w(0x2C, 0x01);
    w(0x05, 0x01);
    w(0x07, 0x10);
    w(0x0B, 0x00);
    for (int t = 1; t <= 32; t++) {
      uint8_t row[8];
      for (int x = 0; x < 8; x++) row[x] = static_cast<uint8_t>((t * 3 + x * 5) % 15 + 1);
      for (int r = 0; r < 8; r++) tile_row(0, t, 4, r, row);
    }
    for (int r = 0; r < 32; r++)
      for (int c = 0; c < 32; c++) ppu->vram[0x1000 + r * 32 + c] = static_cast<uint16_t>((c + 1) | ((c % 8) << 10));
    model = draw();  // no extra columns: the plain picture
  }
  Line draw(int layer = 0) {
    Line l;
    l.fill(kPpuBackdrop);
    PpuDrawBackground_4bpp_policy(ppu, l.data(), kLine, 0, layer, 0xC000, 0x8000, 0);
    return l;
  }
  uint16_t at(const Line &l, int c) const { return l[c + kPpuLineOrigin]; }
  uint16_t m(int c) const { return at(model, c); }
  Line model;
};

TEST_F(PpuPolicy, RepeatAndMirrorFillTheSidesFromTheConsoleColumns) {
  // The columns the rules pick differ in the model, so a wrong pick shows.
  ASSERT_NE(m(255), m(1));
  ASSERT_NE(m(0), m(254));
  struct Case {
    const char *what;
    void (*set)(Ppu *);
    int l, r;  // side widths filled
    bool repeat;
  };
  const Case cases[] = {
      {"repeat bit", [](Ppu *p) { PpuSetWidescreenLayerRepeat(p, 1); }, 32, 32, true},
      {"mirror bit", [](Ppu *p) { PpuSetWidescreenLayerMirror(p, 1); }, 32, 32, false},
      {"mirror bit with narrower sides",
       [](Ppu *p) {
         PpuSetExtraSideSpace(p, 8, 20, 0);
         PpuSetWidescreenLayerMirror(p, 1);
       },
       8, 20, false},
      {"repeat band fills the whole extra space whatever the sides",
       [](Ppu *p) {
         PpuSetExtraSideSpace(p, 8, 20, 0);
         PpuSetWidescreenLayerRepeatBand(p, 0, 1, 100);
       },
       32, 32, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PpuSetExtraSpace(ppu, 32);
    c.set(ppu);
    const Line got = draw();
    if (c.repeat) {
      EXPECT_EQ(at(got, -1), m(255));
      EXPECT_EQ(at(got, 256), m(0));
    } else {
      EXPECT_EQ(at(got, -1), m(1));
      EXPECT_EQ(at(got, 256), m(254));
    }
    int wrong = 0;
    for (int x = -c.l; x < 256 + c.r; x++) {
      const int s = x < 0 ? (c.repeat ? x + 256 : -x) : (x < 256 ? x : (c.repeat ? x - 256 : 510 - x));
      wrong += at(got, x) != m(s);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(at(got, -c.l - 1), kPpuBackdrop);
    EXPECT_EQ(at(got, 256 + c.r), kPpuBackdrop);
  }
}

TEST_F(PpuPolicy, SidesWiderThanTheConsoleStayInsideIt) {
  // 272 columns a side reach past column -256 and 511: repeat keeps its
  // period of 256, mirror reflects again at the edges.
  PpuSetExtraSpace(ppu, 272);
  PpuSetWidescreenLayerRepeat(ppu, 1);
  Line got = draw();
  EXPECT_EQ(at(got, -257), m(255));
  EXPECT_EQ(at(got, -272), m(240));
  EXPECT_EQ(at(got, 527), m(15));
  PpuSetExtraSpace(ppu, 272);
  PpuSetWidescreenLayerMirror(ppu, 1);
  got = draw();
  EXPECT_EQ(at(got, -255), m(255));
  EXPECT_EQ(at(got, -256), m(254));
  EXPECT_EQ(at(got, -272), m(238));
  EXPECT_EQ(at(got, 510), m(0));
  EXPECT_EQ(at(got, 511), m(1));
  EXPECT_EQ(at(got, 512), m(2));
}

TEST_F(PpuPolicy, StretchSpreadsTheConsoleColumnsOverTheFrame) {
  PpuSetExtraSpace(ppu, 0);
  PpuSetWidescreenLayerStretchBand(ppu, 0, 1, 100);
  EXPECT_EQ(draw(), model);  // no extra columns: onto themselves
  PpuSetExtraSpace(ppu, 32);
  PpuSetWidescreenLayerStretchBand(ppu, 0, 1, 100);
  const Line got = draw();
  int wrong = 0;
  for (int k = 0; k < 320; k++) wrong += at(got, -32 + k) != m(std::min(256 * k / 320, 255));
  EXPECT_EQ(wrong, 0);
  // Outside the band's rows the layer is drawn as usual.
  PpuSetWidescreenLayerStretchBand(ppu, 0, 11, 100);
  const Line plain = draw();
  EXPECT_EQ(at(plain, 0), m(0));
  EXPECT_NE(at(plain, -32), kPpuBackdrop);  // widened: the map continues
}

TEST_F(PpuPolicy, ElasticSegmentsRemapAndLeaveTheRestAlone) {
  PpuSetExtraSpace(ppu, 32);
  const PpuElasticSegment seg[2] = {{0, 128, -32, 100}, {128, 256, 160, 288}};
  PpuSetWidescreenLayerElasticBand(ppu, 0, 1, 100, seg, 2);
  Line got = draw();
  int wrong = 0;
  for (int d = -32; d < 100; d++) wrong += at(got, d) != m((2 * (d + 32) + 1) * 128 / (2 * 132));
  for (int d = 160; d < 288; d++) wrong += at(got, d) != m(128 + (2 * (d - 160) + 1) * 128 / (2 * 128));
  for (int d = 100; d < 160; d++) wrong += at(got, d) != kPpuBackdrop;  // between the segments
  EXPECT_EQ(wrong, 0);

  // A segment whose source runs past column 255 (stored behind the setter's
  // back) leaves the columns it would take from there untouched.
  auto &b = ppu->ws.ws_elastic_band;
  b.segments[0][0][1] = PpuElasticSegment{200, 300, 160, 260};
  got = draw();
  for (int d = 160; d < 260; d++) {
    const int s = 200 + (2 * (d - 160) + 1) * 100 / 200;
    if (s <= 255) {
      EXPECT_EQ(at(got, d), m(s)) << d;
    } else {
      EXPECT_EQ(at(got, d), kPpuBackdrop) << d;
    }
  }
}

TEST_F(PpuPolicy, WorldMirrorReflectsAtTheWorldEdgesOnScreen) {
  w16(0x0D, 100);  // BG1HOFS
  PpuSetExtraSpace(ppu, 32);
  const Line widened = draw();  // the layer through its extra columns
  // Edges off screen: nothing changes.
  PpuSetWidescreenLayerWorldMirrorBand(ppu, 0, 1, 100, 0, 2000);
  EXPECT_EQ(draw(), widened);
  // World columns 110..300 are screen columns 10..200.
  PpuSetExtraSpace(ppu, 32);
  PpuSetWidescreenLayerWorldMirrorBand(ppu, 0, 1, 100, 110, 300);
  const Line got = draw();
  int wrong = 0;
  for (int c = -32; c < 288; c++) {
    const int s = c < 10 ? 19 - c : (c < 200 ? c : 399 - c);
    const bool takes = 10 <= s && s < 200;
    wrong += at(got, c) != (takes ? at(widened, s) : uint16_t{kPpuBackdrop});
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(at(got, 9), at(widened, 10));
}

TEST_F(PpuPolicy, ExclusiveOverlayCaptureKeepsItsColumnsOffTheScreen) {
  w(0x2C, 0x01);
  std::vector<uint32_t> surface(1024 / 4 * 240);
  ASSERT_TRUE(PpuBindOverlaySurface(ppu, 0, surface.data(), surface.size() * 4, 1024));
  auto screen = [&]() {
    for (int i = 0; i < kPpuLineColumns; i++) ppu->main_line[i] = kPpuBackdrop;
    PpuDrawBackgrounds(ppu, kLine, 0);
    Line l;
    std::copy(ppu->main_line, ppu->main_line + kPpuLineColumns, l.begin());
    return l;
  };
  ASSERT_TRUE(PpuSetOverlayCapture(ppu, 0, 50, 0, 50, 100, 1));
  Line got = screen();
  int wrong = 0;
  for (int c = 0; c < 256; c++) wrong += at(got, c) != (c >= 50 && c < 100 ? uint16_t{kPpuBackdrop} : m(c));
  EXPECT_EQ(wrong, 0);
  // Not exclusive: the screen keeps every column.
  ASSERT_TRUE(PpuSetOverlayCapture(ppu, 0, 50, 0, 50, 100, 0));
  EXPECT_EQ(screen(), model);
  // A slot without pixels is never active, whatever its rectangle.
  ASSERT_TRUE(PpuSetOverlayCapture(ppu, 0, 50, 0, 50, 100, 1));
  ppu->overlay_surface[0].pitch = 0;
  EXPECT_EQ(screen(), model);
}
}  // namespace
