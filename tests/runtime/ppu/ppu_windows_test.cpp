// Window spans and the per-pixel window test.
#include <random>

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_windows.h"

using PpuWindows = PpuFixture;

namespace {
// Span k covers columns x[k] up to but not including x[k+1], and bit k of masked tells whether it
// is masked. A column that falls in no span records a failure and returns false, so the calling
// loop keeps checking the remaining columns.
bool span_masked_at(const SpanList &s, int x) {
  for (int k = 0; k < s.count; k++)
    if (x >= s.x[k] && x < s.x[k + 1]) return (s.masked >> k) & 1;
  ADD_FAILURE() << "column " << x << " in no span";
  return false;
}
// Gives the extra-column count and both side widths the same value n.
void set_extra(Ppu *ppu, int n) {
  ppu->ws.ws_extra_space = static_cast<uint16_t>(n);
  ppu->ws.ws_extra_left = ppu->ws.ws_extra_right = static_cast<int16_t>(n);
}
}  // namespace

// The fixed seed makes a failing trial repeatable. Each trial writes random values to registers
// 0x23-0x2B, then checks all six layers column by column.
TEST_F(PpuWindows, SpansAgreeWithThePerPixelTestOnRandomSettings) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 2000; trial++) {
    w(0x23, static_cast<uint8_t>(rng()));
    w(0x24, static_cast<uint8_t>(rng()));
    w(0x25, static_cast<uint8_t>(rng()));
    for (int i = 0; i < 4; i++) w(static_cast<uint8_t>(0x26 + i), static_cast<uint8_t>(rng()));
    w(0x2A, static_cast<uint8_t>(rng()));
    w(0x2B, static_cast<uint8_t>(rng()));
    for (int layer = 0; layer < 6; layer++) {
      SpanList s;
      // With zero extra columns on both sides, the spans must cover exactly columns 0 to 256.
      PpuWindows_CalcWithExtra(&s, ppu, layer, 100, 0, 0);
      ASSERT_GE(s.count, 1);
      // Two windows give at most four edges, and four edges split the line into at most five
      // spans.
      ASSERT_LE(s.count, 5);
      ASSERT_EQ(s.x[0], 0);
      ASSERT_EQ(s.x[s.count], 256);
      for (int x = 0; x < 256; x++)
        ASSERT_EQ(span_masked_at(s, x), ppu_window_contains(ppu, layer, x)) << "layer " << layer << " x " << x;
    }
  }
}

TEST_F(PpuWindows, ColumnMarksAgreeWithThePerPixelTestOnRandomSettings) {
  std::mt19937 rng(78);
  uint8_t marks[800];
  for (int trial = 0; trial < 500; trial++) {
    for (uint8_t reg = 0x23; reg <= 0x2B; reg++) w(reg, static_cast<uint8_t>(rng()));
    for (int layer = 0; layer < 6; layer++) {
      // first ranges from -271 to 0, and count reaches from column 256 up to 271 columns past it.
      // The longest run is 256 + 271 + 271 = 798 marks, which fits in marks[800].
      const int first = -static_cast<int>(rng() % 272);
      const int count = 256 - first + static_cast<int>(rng() % 272);
      // Presetting 0x40 checks that the call only sets or leaves this layer's own bit.
      for (int i = 0; i < count; i++) marks[i] = 0x40;  // other layers' bits stay
      ppu_window_mark_columns(ppu, layer, first, count, static_cast<uint8_t>(1 << layer), marks);
      for (int i = 0; i < count; i++) {
        const uint8_t expected = 0x40 | (ppu_window_contains(ppu, layer, first + i) ? 1 << layer : 0);
        ASSERT_EQ(marks[i], expected) << "layer " << layer << " x " << first + i;
      }
    }
  }
}

// Window 1 covers 10-20 and window 2 covers 15-30. The probed columns are 5 (in neither), 12
// (window 1 only), 17 (both) and 25 (window 2 only).
TEST_F(PpuWindows, LogicCombinesTwoWindows) {
  w(0x26, 10);
  w(0x27, 20);
  w(0x28, 15);
  w(0x29, 30);
  w(0x23, 0x0A);  // BG1: both windows on
  struct Case {
    uint8_t logic;
    bool at5, at12, at17, at25;
  } cases[] = {
      {0, false, true, true, true},   // OR
      {1, false, false, true, false}, // AND
      {2, false, true, false, true},  // XOR
      {3, true, false, true, false},  // XNOR: outside both counts as masked
  };
  for (const Case &c : cases) {
    w(0x2A, c.logic);
    EXPECT_EQ(ppu_window_contains(ppu, 0, 5), c.at5) << int(c.logic);
    EXPECT_EQ(ppu_window_contains(ppu, 0, 12), c.at12) << int(c.logic);
    EXPECT_EQ(ppu_window_contains(ppu, 0, 17), c.at17) << int(c.logic);
    EXPECT_EQ(ppu_window_contains(ppu, 0, 25), c.at25) << int(c.logic);
  }
  // Inverting window 1 alone.
  w(0x23, 0x03);
  // Inverting window 1 makes column 5, outside it, masked, and column 12, inside it, unmasked.
  EXPECT_TRUE(ppu_window_contains(ppu, 0, 5));
  EXPECT_FALSE(ppu_window_contains(ppu, 0, 12));
  // An empty window (right edge left of the left edge) holds nothing.
  w(0x23, 0x02);
  // With the left edge at 30 and the right edge at 20, the window is empty.
  w(0x26, 30);
  w(0x27, 20);
  EXPECT_FALSE(ppu_window_contains(ppu, 0, 25));
}

TEST_F(PpuWindows, FullWidthWindowStretchesOverTheExtraColumns) {
  set_extra(ppu, 32);
  ppu->ws.ws_layer_mask = 0;
  w(0x23, 0x02);
  w(0x26, 0);
  w(0x27, 255);
  SpanList s;
  // A window reaching from 0 to 255 is expected to give one masked span stretched across all the
  // extra columns, not one cut at 0 and 256.
  PpuWindows_CalcWithExtra(&s, ppu, 0, 10, 32, 32);
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(s.x[0], -32);
  EXPECT_EQ(s.x[1], 288);
  EXPECT_EQ(s.masked, 1);
}

TEST_F(PpuWindows, ParkedWindowMasksNothingOfTheConsoleColumns) {
  set_extra(ppu, 32);
  w(0x23, 0x02);
  w(0x26, 255);
  w(0x27, 255);
  SpanList s;
  PpuWindows_CalcWithExtra(&s, ppu, 0, 10, 32, 32);
  // Both edges sit at 255, yet the test expects every column through 255 itself to stay unmasked.
  for (int x = -32; x < 256; x++) ASSERT_FALSE(span_masked_at(s, x)) << x;
}

TEST_F(PpuWindows, Bg3StaysInsideTheConsoleColumnsUntilWidened) {
  set_extra(ppu, 32);
  SpanList s;
  PpuWindows_Clear(&s, ppu, 2, 50);
  EXPECT_EQ(s.x[0], 0);
  EXPECT_EQ(s.x[1], 256);
  PpuWindows_Clear(&s, ppu, 1, 50);
  EXPECT_EQ(s.x[0], -32);
  EXPECT_EQ(s.x[1], 288);
  // Rows 40 up to but not including 60 widen BG3: row 50 gets the extra columns, while row 60
  // stays at 0.
  ppu->ws.ws_bg3_widen_row0 = 40;
  ppu->ws.ws_bg3_widen_row1 = 60;
  PpuWindows_Clear(&s, ppu, 2, 50);
  EXPECT_EQ(s.x[0], -32);
  PpuWindows_Clear(&s, ppu, 2, 60);
  EXPECT_EQ(s.x[0], 0);
  // Clamped layers and layers outside the widescreen mask get no extra columns.
  ppu->ws.ws_layer_clamp = 1;
  PpuWindows_Clear(&s, ppu, 0, 50);
  EXPECT_EQ(s.x[0], 0);
  ppu->ws.ws_layer_clamp = 0;
  // Mask 0x02 includes layer 1 only, so layer 0's span ends at 256.
  ppu->ws.ws_layer_mask = 0x02;
  PpuWindows_Clear(&s, ppu, 0, 50);
  EXPECT_EQ(s.x[1], 256);
}
