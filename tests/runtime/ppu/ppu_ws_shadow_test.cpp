// The widescreen shadow tile map: its cell rules on a bare record, and the
// scrolling-stage cartridge (tests/carts/ppu_ws_scroll.s) run whole with the
// test acting as the title layer, telling the map each frame where the
// camera is from the position the cartridge leaves in WRAM.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ws_shadow.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/snes.h"
#include "png_image.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"

extern uint32_t snes_frame_counter;

namespace {

class WsShadow : public ::testing::Test {
 protected:
  void SetUp() override {
    WsShadowReset();
    for (int l = 0; l < 2; l++) {
      WsShadowSetCaptureCols(l, 0);
      WsShadowSetRespectGameWrites(l, 0);
      WsShadowSetBlankTile(l, 0x10000);
    }
    ppu = ppu_init();
    ASSERT_NE(ppu, nullptr);
  }
  void TearDown() override {
    WsShadowReset();
    ppu_free(ppu);
  }
  // BG1's map at $1000, 32 or 64 columns, and a frame with the camera at (x, y).
  void frame(uint32_t x, uint32_t y, bool wide = false) {
    ppu->reg.bgsc[0] = static_cast<uint8_t>(0x10 | (wide ? 1 : 0));
    WsShadowSetWorld(0, x, y);
    WsShadowFrame(ppu, 0, 0);
  }
  uint64_t stat(int k) {
    WsShadowMarginStats s;
    WsShadowGetMarginStats(0, &s);
    return s.counters[k];
  }
  Ppu *ppu = nullptr;
};

TEST_F(WsShadow, FrameCaptureStoresWhatTheCameraSees) {
  for (int r = 0; r < 32; r++)
    for (int c = 0; c < 32; c++) ppu->vram[0x1000 + r * 32 + c] = static_cast<uint16_t>(0x100 + r * 32 + c);
  frame(80, 16);  // world tile column 10, row 2; the map scrolled to the same place
  uint16_t e = 0;
  ASSERT_EQ(WsShadowDebugCell(0, 10, 2, &e), 1);
  EXPECT_EQ(e, 0x100 + 2 * 32 + 10);
  ASSERT_EQ(WsShadowDebugCell(0, 41, 30, &e), 1);  // 32 columns, 29 rows captured
  EXPECT_EQ(e, 0x100 + (30 & 31) * 32 + (41 & 31));
  EXPECT_EQ(WsShadowDebugCell(0, 42, 2, nullptr), 0);
  EXPECT_EQ(WsShadowDebugCell(0, 10, 31, nullptr), 0);
  // Outside the world, other layers and unknown cells.
  EXPECT_EQ(WsShadowDebugCell(0, -1, 2, nullptr), 0);
  EXPECT_EQ(WsShadowDebugCell(0, 4096, 2, nullptr), 0);
  EXPECT_EQ(WsShadowDebugCell(0, 10, 512, nullptr), 0);
  EXPECT_EQ(WsShadowDebugCell(2, 10, 2, nullptr), 0);
  EXPECT_FALSE(WsShadowLookupWorldTile(0, 10, -3, &e));
  EXPECT_TRUE(WsShadowLayerActive(0));
  EXPECT_FALSE(WsShadowLayerActive(1));
  // A frame the layer is not enabled for leaves it inactive; the map stays.
  WsShadowFrame(ppu, 0, 0);
  EXPECT_FALSE(WsShadowLayerActive(0));
  EXPECT_EQ(WsShadowDebugCell(0, 10, 2, nullptr), 1);
}

TEST_F(WsShadow, TileLookupKeepsTheConsoleColumnsAndFallsBack) {
  frame(0, 0);
  WsShadowForceTile(0, 40, 1, 0x0777);
  // Screen column 320 at world x 0 is world column 40; row 1 is line 8.
  EXPECT_EQ(WsShadowTile(0, 320, 8, 0, 0x1000, 0x0001), 0x0777);
  // Tiles reaching column 255 or 0 keep the entry VRAM gave, present or not.
  WsShadowForceTile(0, 31, 1, 0x0666);
  EXPECT_EQ(WsShadowTile(0, 248, 8, 0, 0x1000, 0x0001), 0x0001);
  frame(40, 0);
  WsShadowForceTile(0, 4, 1, 0x0555);
  EXPECT_EQ(WsShadowTile(0, -4, 8, 0, 0x1000, 0x0002), 0x0002);  // reaches column 0
  EXPECT_EQ(WsShadowTile(0, -8, 8, 0, 0x1000, 0x0002), 0x0555);  // world column 4
  // Layers 2 and 3 are never touched.
  EXPECT_EQ(WsShadowTile(2, -8, 8, 0, 0x1000, 0x0002), 0x0002);

  // World x 0: columns left of the screen miss and fall back to VRAM, or the
  // blank tile once one is set.
  frame(0, 0);
  const uint64_t miss = stat(kWsWestMiss), vram = stat(kWsWestVram);
  EXPECT_EQ(WsShadowTile(0, -8, 8, 0, 0x1000, 0x0003), 0x0003);
  EXPECT_EQ(stat(kWsWestMiss), miss + 1);
  EXPECT_EQ(stat(kWsWestVram), vram + 1);
  WsShadowSetBlankTile(0, 0);
  EXPECT_EQ(WsShadowTile(0, -8, 8, 0, 0x1000, 0x0003), 0x0000);
  EXPECT_EQ(stat(kWsWestBlank) > 0, true);
  WsShadowSetBlankTile(0, 0x10000);
  EXPECT_EQ(WsShadowTile(0, 400, 8, 0, 0x1000, 0x0003), 0x0003);  // east miss, no blank tile
}

TEST_F(WsShadow, GameWritesLandAtTheirWorldCell) {
  frame(512, 8, true);  // page 2 (world columns 64-95), moving right
  WsShadowOnVramWrite(0x1000 + 3 * 32 + 5, 0x0AAA);  // first screen: page 2
  uint16_t e;
  ASSERT_TRUE(WsShadowLookupWorldTile(0, 64 + 5, 3, &e));
  EXPECT_EQ(e, 0x0AAA);
  // The second screen lands on the next page moving right ...
  WsShadowOnVramWrite(0x1400 + 3 * 32 + 6, 0x0BBB);
  EXPECT_TRUE(WsShadowLookupWorldTile(0, 96 + 6, 3, &e));
  EXPECT_EQ(e, 0x0BBB);
  // ... and on the previous page moving left.
  frame(504, 8, true);
  WsShadowOnVramWrite(0x1400 + 3 * 32 + 7, 0x0CCC);
  EXPECT_TRUE(WsShadowLookupWorldTile(0, 32 + 7, 3, &e));
  EXPECT_EQ(e, 0x0CCC);
  // Rows: the first world row at or below the camera's top tile row.
  // (The first screen, camera on odd page 1 moving left: page 0.)
  WsShadowOnVramWrite(0x1000 + 0 * 32 + 8, 0x0DDD);  // map row 0: world row 32
  EXPECT_TRUE(WsShadowLookupWorldTile(0, 8, 32, &e));
  // Writes outside the layer's map change nothing: below its base, beyond a
  // 32-column map's 1024 words.
  frame(512, 8, false);
  WsShadowInvalidateTile(0, 64 + 9, 3);
  WsShadowOnVramWrite(0x0FFF, 0x0EEE);
  WsShadowOnVramWrite(0x1400 + 3 * 32 + 9, 0x0EEE);
  EXPECT_FALSE(WsShadowLookupWorldTile(0, 64 + 9, 3, &e));
  EXPECT_FALSE(WsShadowLookupWorldTile(0, 96 + 9, 3, &e));
  // A page left of the world's first one is dropped, not wrapped.
  frame(8, 0, true);
  frame(0, 0, true);  // moving left on page 0
  WsShadowOnVramWrite(0x1400 + 1 * 32 + 10, 0x0FFF);
  for (int c = 0; c < 64; c++) EXPECT_NE(WsShadowDebugCell(0, c + 4096 - 64, 1, nullptr), 1) << c;
}

// A run of VRAM writes may leave the shadow map out when none of its words
// lies in an active layer's tile map: 32- and 64-column maps anywhere in the
// 16-bit map base space (a map at $FC00 reaches words 0-1023 through the
// wrap), one or both layers, runs crossing the end of VRAM.
TEST_F(WsShadow, FollowedWordsAreThoseOfAnActiveLayersMap) {
  std::mt19937 rng(3119);
  for (int n = 0; n < 400; n++) {
    uint8_t sc[2];
    const bool both = rng() % 2;
    for (int l = 0; l < 2; l++) {
      sc[l] = static_cast<uint8_t>(rng() % 4 == 0 ? 0xFC | (rng() & 1) : rng());
      ppu->reg.bgsc[l] = sc[l];
      if (l == 0 || both) WsShadowSetWorld(l, rng() % 20000, rng() % 2000);
    }
    WsShadowFrame(ppu, 0, 0);
    const uint16_t first = static_cast<uint16_t>(rng() % 3 == 0 ? 0x7FF0 + rng() % 32 : rng());
    const uint32_t words = rng() % 4 ? 1 + rng() % 3000 : rng() % 0x9000;
    bool want = false;
    for (uint32_t k = 0; k < std::min<uint32_t>(words, 0x8000) && !want; k++) {
      const uint16_t w = static_cast<uint16_t>((first + k) & 0x7FFF);
      for (int l = 0; l < (both ? 2 : 1); l++) {
        const uint16_t base = static_cast<uint16_t>((sc[l] & 0xFC) << 8);
        if (static_cast<uint16_t>(w - base) < ((sc[l] & 1) ? 2048 : 1024)) want = true;
      }
    }
    ASSERT_EQ(WsShadowFollowsVramWords(first, words), want)
        << "case " << n << " first " << first << " words " << words << " maps " << int(sc[0]) << " " << int(sc[1]);
  }
  WsShadowFrame(ppu, 0, 0);  // no layer enabled: nothing is followed
  EXPECT_FALSE(WsShadowFollowsVramWords(0, 0x8000));
}

// Runs of data-port writes (as a DMA block gives them) beside an active
// shadow map: the runs that miss the layer's map skip the per-write calls,
// the others make them; either way VRAM, the address, the change count and
// the shadow cells come out as the same writes one by one leave them.
TEST_F(WsShadow, VramPortRunsBesideTheShadowMapMatchSingleWrites) {
  const RtlContentServices saved = g_rtl_content;
  RtlContentServices quiet = saved;
  quiet.text_xlate_follows_vram = [] { return 0; };
  RtlInstallContentServices(&quiet);
  Ppu *single = ppu_init();
  ASSERT_NE(single, nullptr);
  std::mt19937 rng(2119);
  std::vector<uint8_t> bytes(3000);
  int skipped = 0;
  for (int n = 0; n < 40; n++) {
    for (uint16_t &v : ppu->vram) v = static_cast<uint16_t>(rng());
    ppu->reg.bgsc[0] = static_cast<uint8_t>(rng() % 8 << 2 | (rng() & 1));  // map in the first 8 KiB words
    const uint32_t x = 256 * (1 + rng() % 8) + rng() % 256, y = rng() % 512;
    const bool words = n % 4 != 0;
    const uint8_t vmain = static_cast<uint8_t>(0x80 | (words ? 0 : rng() % 4 << 2) | rng() % 2);
    const uint16_t start = static_cast<uint16_t>(rng() % 0x2800);
    const uint8_t pattern = static_cast<uint8_t>(words ? 0xA : rng() % 16);
    const uint32_t phase = rng() % 4, count = 1 + rng() % 3000;
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
    std::memcpy(single, ppu, sizeof(Ppu));
    // The cells the map's words can land on: the camera's page and one
    // either side, its 32 rows.
    auto cells = [&] {
      std::vector<uint32_t> out;
      const int page = static_cast<int>(x >> 8), row = static_cast<int>(y >> 3);
      for (int r = row; r < row + 32; r++)
        for (int c = page * 32 - 32; c < page * 32 + 64; c++) {
          uint16_t e = 0;
          const int state = WsShadowDebugCell(0, c, r, &e);
          out.push_back(static_cast<uint32_t>(state) << 16 | (state ? e : 0));
        }
      return out;
    };
    std::vector<uint32_t> after[2];
    for (int way = 0; way < 2; way++) {
      Ppu *p = way ? single : ppu;
      WsShadowReset();
      WsShadowSetWorld(0, x, y);
      WsShadowFrame(p, 0, 0);
      ppu_write(p, 0x15, vmain);
      ppu_write(p, 0x16, static_cast<uint8_t>(start));
      ppu_write(p, 0x17, static_cast<uint8_t>(start >> 8));
      if (way == 0) {
        const uint32_t span = std::min<uint32_t>(p->vram_increment * count + 1, 0x8000);
        skipped += (vmain & 0x0C) == 0 && !WsShadowFollowsVramWords(start & 0x7FFF, span);
        ppu_write_vram_ports(p, bytes.data(), count, pattern, phase);
      } else {
        for (uint32_t i = 0; i < count; i++) ppu_write(p, (pattern >> ((phase + i) & 3)) & 1 ? 0x19 : 0x18, bytes[i]);
      }
      after[way] = cells();
    }
    ASSERT_EQ(std::memcmp(ppu->vram, single->vram, sizeof(ppu->vram)), 0) << "case " << n;
    ASSERT_EQ(ppu->vram_address, single->vram_address) << "case " << n;
    ASSERT_EQ(ppu->vram_change_count, single->vram_change_count) << "case " << n;
    ASSERT_EQ(after[0], after[1]) << "case " << n;
  }
  // Both kinds of run came up.
  EXPECT_GT(skipped, 5);
  EXPECT_LT(skipped, 35);
  ppu_free(single);
  RtlInstallContentServices(&saved);
}

// A world-mode frame keeps every map entry the camera sees at its world
// cell, clearing a guess there, and nothing beyond the world's last column
// or row: random cameras (at the world's edges too), scrolls, tile sizes and
// 32- or 64-column maps, checked cell by cell against the map.
TEST_F(WsShadow, FrameStoresTheCapturedCellsInsideTheWorld) {
  std::mt19937 rng(5051);
  for (int n = 0; n < 60; n++) {
    WsShadowReset();
    for (uint16_t &v : ppu->vram) v = static_cast<uint16_t>(rng());
    const bool big = rng() % 3 == 0, wide = rng() % 2;
    const int s = big ? 4 : 3;
    ppu->reg.bgmode = big ? 0x10 : 0;
    ppu->reg.bgsc[0] = static_cast<uint8_t>((rng() % 64) << 2 | (wide ? 1 : 0));
    const uint32_t x = rng() % 3 ? (kWsShadowCols << s) - rng() % 600 : rng() % (kWsShadowCols << s);
    const uint32_t y = rng() % 3 ? (kWsShadowRows << s) - rng() % 600 : rng() % (kWsShadowRows << s);
    const int32_t sx = static_cast<int32_t>(rng() % 4096) - 2048, sy = static_cast<int32_t>(rng() % 4096) - 2048;
    WsShadowSetWorld(0, x, y);
    WsShadowSetScroll(0, sx, sy);
    const int64_t wx = x >> s, wy = y >> s;
    const int cols = std::min<int>((256 >> s) + ((x & ((1 << s) - 1)) ? 1 : 0), 32), rows = big ? 16 : 29;
    // A few guessed cells in the window become seen ones.
    for (int k = 0; k < 8; k++)
      WsShadowPrefillTile(0, static_cast<int>(wx + rng() % cols), static_cast<int>(wy + rng() % rows), 0x1234);
    WsShadowFrame(ppu, 0, 0);
    const uint16_t base = static_cast<uint16_t>((ppu->reg.bgsc[0] & 0xFC) << 8);
    // The window and a cell around it, and the first columns of the world
    // (where a row running past the world's last column would go on).
    std::vector<int64_t> columns;
    for (int j = -1; j <= cols; j++) columns.push_back(wx + j);
    for (int c = 0; c < 34; c++) columns.push_back(c);
    for (int r = -1; r <= rows; r++) {
      for (const int64_t col : columns) {
        const int64_t row = wy + r;
        const int j = static_cast<int>(col - wx);
        if (col < 0 || row < 0 || col >= kWsShadowCols || row >= kWsShadowRows) continue;
        uint16_t got = 0;
        const int state = WsShadowDebugCell(0, static_cast<int>(col), static_cast<int>(row), &got);
        if (r < 0 || r == rows || j < 0 || j >= cols) {
          EXPECT_EQ(state, 0) << "case " << n << " outside cell " << j << "," << r;
          continue;
        }
        const int32_t cx = (sx >> s) + j;
        uint32_t a = base + static_cast<uint32_t>(cx & 31) + static_cast<uint32_t>(((sy >> s) + r) & 31) * 32;
        if (wide && (cx & 32)) a += 1024;
        ASSERT_EQ(state, 1) << "case " << n << " cell " << j << "," << r;
        ASSERT_EQ(got, ppu->vram[a & 0x7FFF]) << "case " << n << " cell " << j << "," << r;
      }
    }
  }
}

TEST_F(WsShadow, PrefillGuessesAndForceRespectsRecentGameWrites) {
  frame(0, 0);
  WsShadowInvalidateTile(0, 50, 3);
  const uint64_t absent = stat(kWsPrefillAbsent);
  WsShadowPrefillTile(0, 50, 3, 0x0111);
  uint16_t e;
  EXPECT_EQ(WsShadowDebugCell(0, 50, 3, &e), 2);  // guessed
  EXPECT_EQ(stat(kWsPrefillAbsent), absent + 1);
  WsShadowPrefillTile(0, 50, 3, 0x0112);  // a guess is refilled
  EXPECT_EQ(WsShadowDebugCell(0, 50, 3, &e), 2);
  EXPECT_EQ(e, 0x0112);
  WsShadowForceTile(0, 50, 3, 0x0113);  // seen now
  WsShadowPrefillTile(0, 50, 3, 0x0114);  // and never overwritten by a guess
  EXPECT_EQ(WsShadowDebugCell(0, 50, 3, &e), 1);
  EXPECT_EQ(e, 0x0113);
  WsShadowPrefillTile(0, 5000, 3, 0x0115);  // outside the world: counted, not stored
  EXPECT_EQ(stat(kWsPrefillAbsent), absent + 2);

  // The game wrote the cell this frame: force leaves it alone while
  // respect_game_writes protects it.
  WsShadowSetRespectGameWrites(0, 300);  // clamped to 250
  snes_frame_counter = 7;
  frame(0, 0);
  WsShadowOnVramWrite(0x1000 + 3 * 32 + 2, 0x0222);
  WsShadowForceTile(0, 2, 3, 0x0333);
  EXPECT_TRUE(WsShadowLookupWorldTile(0, 2, 3, &e));
  EXPECT_EQ(e, 0x0222);
  WsShadowSetRespectGameWrites(0, 0);
  WsShadowForceTile(0, 2, 3, 0x0333);
  EXPECT_TRUE(WsShadowLookupWorldTile(0, 2, 3, &e));
  EXPECT_EQ(e, 0x0333);
  // Out-of-range cells are ignored by every cell operation.
  WsShadowForceTile(0, -1, 3, 1);
  WsShadowForceTile(0, 4096, 3, 1);
  WsShadowInvalidateTile(0, 3, -1);
  WsShadowInvalidateTile(0, 3, 512);
  snes_frame_counter = 0;
}

TEST_F(WsShadow, FoldContinuesARepeatingRow) {
  WsShadowSetPeriodicFold(0);
  ppu->reg.bgsc[0] = 0x10;
  // Row 2 the same entry everywhere; row 3 a pattern of period 8.
  for (int c = 0; c < 32; c++) {
    ppu->vram[0x1000 + 2 * 32 + c] = 0x0042;
    ppu->vram[0x1000 + 3 * 32 + c] = static_cast<uint16_t>(0x0050 + c % 8);
    ppu->vram[0x1000 + 4 * 32 + c] = static_cast<uint16_t>(c);
  }
  WsShadowFrame(ppu, 0, 0);
  EXPECT_TRUE(WsShadowLayerActive(0));  // fold alone, no maps needed
  EXPECT_EQ(WsShadowFoldRowPeriod(0, 2, 0), 4);
  EXPECT_EQ(WsShadowFoldRowPeriod(0, 3, 0), 8);
  EXPECT_EQ(WsShadowFoldRowPeriod(0, 4, 0), 0);
}

// The title layer's part in the cartridge run: the camera the cartridge left
// in WRAM becomes BG1's world position for the frame about to be drawn.
void title_policy(void *) {
  const uint32_t cam = g_ram[0x10] | g_ram[0x11] << 8;
  WsShadowSetWorld(0, cam, 0);
  WsShadowFrame(g_snes->ppu, 0, 0);
}

struct StageRun {
  std::vector<uint32_t> pixels;  // 800 x 224
  uint32_t cam = 0;
  uint16_t hofs = 0;
  uint16_t cgram[256] = {};
  uint8_t bright[63] = {};
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * kHeadlessWidePitchPixels + x]; }
  // The cartridge's world as it describes it: world pixel column wx.
  uint32_t world(int wx) const {
    const int c = wx >> 3;
    const int index = (wx & 7) == 0 ? 0 : ((c >> 4) & 7) * 16 + 1 + c % 15;
    const uint16_t k = cgram[index];
    return static_cast<uint32_t>(bright[k & 31]) << 16 | static_cast<uint32_t>(bright[(k >> 5) & 31]) << 8 |
           bright[(k >> 10) & 31];
  }
};

StageRun run_scroll(int frames, bool shadow) {
  StageRun out;
  std::vector<uint8_t> rom = read_test_cart("ppu_ws_scroll.sfc");
  if (rom.empty()) return out;
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->draw = true;
  s->render_flags = 1;
  s->extra = 272;
  if (shadow) s->before_draw = title_policy;
  char error[256] = {};
  EXPECT_TRUE(headless_session_open(s.get(), rom.data(), static_cast<int>(rom.size()), 0, error, sizeof error))
      << error;
  for (int i = 0; i < frames; i++) headless_session_frame(s.get(), 0);
  EXPECT_EQ(0, memcmp(g_ram, "PASS", 4));
  out.cam = g_ram[0x10] | g_ram[0x11] << 8;
  out.hofs = g_snes->ppu->reg.bg_hofs[0];
  memcpy(out.cgram, g_snes->ppu->cgram, sizeof(out.cgram));
  memcpy(out.bright, g_snes->ppu->bright_sum, sizeof(out.bright));
  out.pixels.assign(s->wide_pixels, s->wide_pixels + kHeadlessWidePitchPixels * 224);
  headless_session_close(s.get());
  return out;
}

TEST_F(WsShadow, ScrollingStageShowsColumnsSeenEarlierInItsExtraColumns) {
  // 123 frames: the camera at x 480 moving right. The map holds world
  // columns 29-92; the west extra columns reach back to column 26.
  const StageRun plain = run_scroll(123, false);
  if (plain.pixels.empty()) PREREQUISITE_MISSING("ppu_ws_scroll not assembled");
  const StageRun wide = run_scroll(123, true);
  ASSERT_EQ(wide.cam, 480u);
  EXPECT_EQ(wide.hofs, 480 & 0x3FF);

  // Cell by cell: the columns that left the map are kept as they were seen.
  for (int c = 26; c <= 28; c++)
    for (int r = 0; r < 28; r++) {
      uint16_t e = 0;
      ASSERT_EQ(WsShadowDebugCell(0, c, r, &e), 1) << c << "," << r;
      EXPECT_EQ(e, (c & 127) | ((c >> 4) & 7) << 10 | (r & 1) << 13) << c << "," << r;
    }
  // The column the game wrote last, just right of the view, came in through VRAM.
  uint16_t e = 0;
  ASSERT_EQ(WsShadowDebugCell(0, 92, 5, &e), 1);
  EXPECT_EQ(e, 92 | (5 << 10) | 1 << 13);
  WsShadowMarginStats stats;
  WsShadowGetMarginStats(0, &stats);
  EXPECT_GT(stats.counters[kWsWestHit], 0u);
  EXPECT_GT(stats.counters[kWsEastMiss], 0u);  // east of column 92 nothing was seen yet

  // By picture: frame column x (screen x - 272) shows world pixel 208 + x.
  // With the map the whole west side is the world; without it the columns
  // of world tile columns 26-28 (frame columns 0-23) show what VRAM holds
  // there now, world columns 90-92.
  int west_wrong = 0, plain_right = 0;
  for (int y = 0; y < 224; y += 3) {
    for (int x = 0; x < 272; x++) west_wrong += wide.at(x, y) != wide.world(208 + x);
    for (int x = 0; x < 24; x++) plain_right += plain.at(x, y) == plain.world(208 + x) && (x & 7);
  }
  EXPECT_EQ(west_wrong, 0);
  EXPECT_EQ(plain_right, 0);
  EXPECT_EQ(plain.at(1, 0), plain.world(8 * 90 + 1));
  // The golden picture, looked at by eye before it was kept: 100 vertical
  // stripes of solid colours (one per world tile column, each with a thin
  // backdrop line on its left), the same stripe pattern continuing
  // seamlessly through the 272 columns on both sides; from world column 93
  // on (frame column 536) the stripes are what VRAM holds there, world
  // columns 29-61, as nothing east of column 92 has been seen yet.
  std::vector<uint32_t> picture(800 * 224);
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 800; x++) picture[static_cast<size_t>(y) * 800 + x] = wide.at(x, y);
  std::vector<uint32_t> golden;
  int gw = 0, gh = 0;
  ASSERT_TRUE(png_image::read(std::string(CORVANE_SOURCE_DIR) + "/tests/runtime/ppu/golden/ppu_ws_scroll_wide.png",
                              &golden, &gw, &gh));
  ASSERT_EQ(gw, 800);
  ASSERT_EQ(gh, 224);
  int golden_differ = 0;
  for (size_t i = 0; i < golden.size(); i++) golden_differ += (golden[i] & 0xFFFFFF) != (picture[i] & 0xFFFFFF);
  if (golden_differ) {
    // Kept for a look only when it differs: runs side by side share the
    // build folder.
    const std::string out = std::string(CORVANE_CARTS_DIR) + "/ppu_ws_scroll.wide.png";
    png_image::write(out, picture, 800, 224);
    ADD_FAILURE() << golden_differ << " pixels differ; picture in " << out;
  }

  // The console columns are the same with or without the map.
  int console_differ = 0;
  for (int y = 0; y < 224; y++)
    for (int x = 272; x < 528; x++) console_differ += plain.at(x, y) != wide.at(x, y);
  EXPECT_EQ(console_differ, 0);
}
}  // namespace

namespace {
// History mode on BG1 with a 32-column map at $1000: a picture of a "deck"
// (a full tile row) at map row `deck`, scattered tiles above it and every
// other column filled below, all with entries unique to their map cell.
class WsShadowHistory : public WsShadow {
 protected:
  void SetUp() override {
    WsShadow::SetUp();
    WsShadowSetRetainHistory(0, 1);
    WsShadowSetWestKeep(0, 0);  // 12
    WsShadowSetEastKeep(0, 0);
    WsShadowSetRejectEastEcho(0, 0);
    ppu->reg.bgsc[0] = 0x10;
  }
  void TearDown() override {
    WsShadowSetRetainHistory(0, 0);
    WsShadowSetRejectEastEcho(0, 0);
    WsShadow::TearDown();
  }
  static uint16_t entry(int row, int col) { return static_cast<uint16_t>(0x0400 + row * 32 + col + 1); }
  void picture(int deck) {
    for (int r = 0; r < 32; r++)
      for (int c = 0; c < 32; c++) {
        const bool on = r == deck || (r > deck && c % 2 == 0) || (r < deck && (r * 7 + c * 3) % 11 == 0);
        ppu->vram[0x1000 + r * 32 + c] = on ? entry(r, c) : 0;
      }
  }
  // A history frame with the camera at world (x, y) and BG1 scrolled to (sx, sy).
  void hframe(uint32_t x, uint32_t y, int32_t sx, int32_t sy) {
    WsShadowSetWorld(0, x, y);
    WsShadowSetScroll(0, sx, sy);
    WsShadowFrame(ppu, 0, 0);
  }
  // The m = 29 screen rows of world column c.
  std::vector<int> column(int c) {
    std::vector<int> rows;
    for (int r = 0; r < 29; r++) {
      uint16_t e = 0;
      rows.push_back(WsShadowDebugCell(0, c, r, &e) ? e : -1);
    }
    return rows;
  }
};

TEST_F(WsShadowHistory, FirstAndStaticFramesMoveNothing) {
  picture(20);
  hframe(128, 0, 0, 0);  // world column 16; the view shows map columns 0-31
  EXPECT_EQ(WsShadowHistoryApply(0), 0);
  uint16_t e;
  ASSERT_EQ(WsShadowDebugCell(0, 16, 20, &e), 1);  // screen row 20 of world column 16
  EXPECT_EQ(e, entry(20, 0));
  for (int c = 4; c < 16; c++) EXPECT_EQ(column(c), std::vector<int>(29, -1)) << c;
  // The camera moves a column east: world column 16 is now kept west of it.
  hframe(136, 0, 8, 0);
  const std::vector<int> kept = column(16);
  EXPECT_EQ(kept[20], entry(20, 0));
  for (int f = 0; f < 3; f++) {
    hframe(136, 0, 8, 0);
    EXPECT_EQ(WsShadowHistoryApply(0), 0);
    EXPECT_EQ(column(16), kept);
  }
}

TEST_F(WsShadowHistory, OneRowScrollMovesTheKeptWestColumns) {
  picture(20);
  hframe(128, 0, 0, 0);
  hframe(136, 0, 8, 0);
  const std::vector<int> before = column(16);
  // The view scrolls down a tile row: the deck rises to screen row 19.
  hframe(136, 8, 8, 8);
  EXPECT_EQ(WsShadowHistoryApply(0), 1);
  const std::vector<int> after = column(16);
  for (int r = 0; r < 28; r++) EXPECT_EQ(after[r], before[r + 1]) << r;
  // The row uncovered at the bottom: the capture column it is bridged from
  // (map column 1) is empty there, so the nearest tile above it repeats.
  EXPECT_EQ(after[27], entry(28, 0));
  EXPECT_EQ(after[28], entry(28, 0));
}

TEST_F(WsShadowHistory, RejectEastEchoDropsARepeatedColumn) {
  ppu->reg.bgmode = 0x10;  // BG1 16x16 tiles: 16 console columns
  picture(10);
  // Map column 17 repeats map column 1 entry for entry.
  for (int r = 0; r < 32; r++) ppu->vram[0x1000 + r * 32 + 17] = ppu->vram[0x1000 + r * 32 + 1];
  WsShadowSetCaptureCols(0, 20);
  for (int reject = 0; reject < 2; reject++) {
    SCOPED_TRACE(reject ? "rejected" : "kept");
    WsShadowReset();
    WsShadowSetRetainHistory(0, 1);
    WsShadowSetRejectEastEcho(0, reject);
    hframe(0, 0, 0, 0);
    EXPECT_EQ(WsShadowDebugCell(0, 17, 10, nullptr), reject ? 0 : 1);
    EXPECT_EQ(WsShadowDebugCell(0, 18, 10, nullptr), 1);  // not an echo
    EXPECT_EQ(WsShadowDebugCell(0, 1, 10, nullptr), 1);
  }
}

TEST_F(WsShadowHistory, KeptColumnsNearTheWorldsLeftEdgeStayInsideTheMap) {
  // Column 4095 holds a capture; then the camera works at world x 0, where
  // the kept west columns would lie left of the map.
  picture(20);
  hframe(4064 * 8, 0, 0, 0);
  const std::vector<int> edge = column(4095);
  ASSERT_EQ(edge[20], entry(20, 31));
  hframe(0, 0, 0, 0);
  hframe(0, 8, 0, 8);  // a vertical move with every kept column left of 0
  EXPECT_EQ(WsShadowHistoryApply(0), 1);
  EXPECT_EQ(column(4095), edge);
  // Caller-given cells outside the map are refused.
  WsShadowForceWestViewportTile(0, -1, 0, 0x0123);
  WsShadowPrefillWestViewportTile(0, -1, 0, 0x0123);
  EXPECT_EQ(column(4095), edge);
}
}  // namespace

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_backgrounds.h"
#include "runtime/ppu/ppu_widescreen.h"

namespace {
using WsShadowDrawers = PpuFixture;

// The drawers ask the map for whole tiles outside the console columns: a
// 16x16 tile at screen -16..-1 comes from the map, the tile at 0..15 and
// every tile of 8x8 BG1 that reaches column 0 keep VRAM's entry.
TEST_F(WsShadowDrawers, TilesOutsideTheConsoleColumnsComeFromTheMap) {
  WsShadowReset();
  for (int big = 1; big >= 0; big--) {
    SCOPED_TRACE(big ? "16x16" : "8x8");
    w(0x05, static_cast<uint8_t>(0x01 | (big ? 0x10 : 0)));
    w(0x07, 0x10);
    w(0x2C, 0x01);
    w16(0x0D, 160);
    // Characters 2, 3, 18, 19 colour 1; 4, 5, 20, 21 colour 2.
    for (int t : {2, 3, 18, 19}) solid_tile(0, t, 4, 1);
    for (int t : {4, 5, 20, 21}) solid_tile(0, t, 4, 2);
    for (int i = 0; i < 1024; i++) ppu->vram[0x1000 + i] = 2;
    PpuSetExtraSpace(ppu, 32);
    WsShadowSetWorld(0, 160, 0);
    WsShadowFrame(ppu, 0, 0);
    const int t = big ? 16 : 8;
    WsShadowForceTile(0, 160 / t - 1, 0, 4);  // the tile left of the screen
    WsShadowForceTile(0, 160 / t, 0, 4);      // the tile at column 0: never used
    for (int i = 0; i < kPpuLineColumns; i++) ppu->main_line[i] = kPpuBackdrop;
    PpuDrawBackground_4bpp_policy(ppu, ppu->main_line, 1, 0, 0, 0xC000, 0x8000, 0);
    for (int x = -t; x < 0; x++) EXPECT_EQ(main_at(x), 0x8002) << x;
    for (int x = 0; x < t; x++) EXPECT_EQ(main_at(x), 0x8001) << x;
    EXPECT_EQ(main_at(-t - 1), 0x8001);  // not present in the map: VRAM
    WsShadowReset();
  }
}
}  // namespace
