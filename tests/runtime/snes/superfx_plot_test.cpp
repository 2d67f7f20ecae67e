// GSU plotting: the pixel caches on their own, and the plotting cartridge
// on the whole machine (WAI until the GSU's interrupt, screen copied to
// VRAM) against a model of the same shapes in the console's bitplane tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/superfx.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"

namespace {

enum : uint8_t { STOP = 0x00, NOP = 0x01, ALT1 = 0x3D, PLOT = 0x4C, COLOR = 0x4E, IBT = 0xA0, IWT = 0xF0, TO = 0x10 };

struct Gsu {
  std::vector<uint8_t> rom = std::vector<uint8_t>(0x8000, 0x01);
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x20000, 0);
  SuperFx *sfx;
  uint64_t clock = 0;
  Gsu() { sfx = superfx_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size()); }
  ~Gsu() { superfx_destroy(sfx); }
  Gsu(const Gsu &) = delete;
  Gsu &operator=(const Gsu &) = delete;
  void run(std::vector<uint8_t> program, uint8_t scmr = 1) {
    memcpy(rom.data(), program.data(), program.size());
    superfx_cpu_write_io(sfx, 0x303A, scmr);
    superfx_cpu_write_io(sfx, 0x3039, 1);
    superfx_cpu_write_io(sfx, 0x301E, 0x00);
    superfx_cpu_write_io(sfx, 0x301F, 0x80);
    for (int i = 0; i < 10000 && superfx_is_running(sfx); i++) superfx_sync(sfx, clock += 64);
  }
};

std::vector<uint8_t> plot_row(uint8_t colour, int x0, int count, int y) {
  std::vector<uint8_t> p = {IBT + 0, colour, COLOR, IWT + 1, (uint8_t)x0, 0, IWT + 2, (uint8_t)y, 0};
  for (int i = 0; i < count; i++) p.push_back(PLOT);
  return p;
}

TEST(SuperFxPlot, TransparentColourDrawsNothingButAdvancesR1) {
  Gsu g;
  std::vector<uint8_t> p = plot_row(0x10, 8, 1, 0);
  p.insert(p.end(), {STOP, NOP});
  g.run(p, 1);
  EXPECT_EQ(superfx_reg(g.sfx, 1), 9);
  EXPECT_EQ(g.sfx->b.pix[0].mask, 0) << "nothing entered the cache";
  EXPECT_EQ(g.sfx->b.pix[0].offset, 0xFFFF);
}

TEST(SuperFxPlot, FullRowLeavesWithoutReadingTheScreen) {
  Gsu g;
  // Old screen bytes under the row (4 bpp, tile 0, row 0): all planes set.
  for (int p : {0, 1, 16, 17}) g.ram[p] = 0xFF;
  std::vector<uint8_t> p = plot_row(0x05, 0, 8, 0);
  p.insert(p.end(), {STOP, NOP});
  g.run(p, 1);
  EXPECT_EQ(g.sfx->b.pix[0].mask, 0);
  EXPECT_EQ(g.sfx->b.pix[1].mask, 0xFF) << "a full row moves to the secondary cache";
  // Flushing it (a plot elsewhere twice pushes it out) replaces the bytes.
  Gsu h;
  for (int p : {0, 1, 16, 17}) h.ram[p] = 0xFF;
  std::vector<uint8_t> q = plot_row(0x05, 0, 8, 0);
  std::vector<uint8_t> away = plot_row(0x01, 100, 1, 50);
  q.insert(q.end(), away.begin(), away.end());
  q.insert(q.end(), {STOP, NOP});
  h.run(q, 1);
  EXPECT_EQ(h.ram[0], 0xFF);  // colour 5 = planes 0 and 2
  EXPECT_EQ(h.ram[1], 0x00);
  EXPECT_EQ(h.ram[16], 0xFF);
  EXPECT_EQ(h.ram[17], 0x00);
}

TEST(SuperFxPlot, PartialRowMergesWithTheScreenAndRpixSeesThePlot) {
  Gsu g;
  g.ram[0] = 0x0F;  // plane 0 of the right half already set
  std::vector<uint8_t> p = plot_row(0x02, 0, 2, 0);  // two pixels of colour 2 at the left
  // RPIX at (1, 0) flushes both caches first.
  p.insert(p.end(), {IWT + 1, 1, 0, TO + 3, ALT1, PLOT, STOP, NOP});
  g.run(p, 1);
  EXPECT_EQ(g.ram[0], 0x0F) << "plane 0: the old right half kept, the new pixels clear it";
  EXPECT_EQ(g.ram[1], 0xC0) << "plane 1: the two new pixels";
  EXPECT_EQ(superfx_reg(g.sfx, 3), 2);
  EXPECT_EQ(g.sfx->b.pix[0].mask, 0);
  EXPECT_EQ(g.sfx->b.pix[1].mask, 0);
}

// One PLOT over a screen of all-ones pixels, read back with RPIX: the colour
// drawn, or the old 1s when the plot was transparent.
TEST(SuperFxPlot, ColourTransparencyAndDither) {
  struct Case {
    const char *what;
    uint8_t scmr, por, colour, x, y, want;
  };
  const Case cases[] = {
      {"4 bpp, low nibble 0: transparent", 1, 0x00, 0x10, 4, 4, 0x0F},
      {"4 bpp, transparency off: drawn", 1, 0x01, 0x10, 4, 4, 0x00},
      {"8 bpp, low nibble 0: drawn", 3, 0x00, 0x10, 4, 4, 0x10},
      {"8 bpp, freeze high nibble, low nibble 0: transparent", 3, 0x08, 0x10, 4, 4, 0xFF},
      {"8 bpp, colour 0: transparent", 3, 0x00, 0x00, 4, 4, 0xFF},
      {"2 bpp, dither on an even square: low nibble", 0, 0x02, 0xC1, 4, 4, 0x01},
      {"2 bpp, dither on an odd square: high nibble", 0, 0x02, 0xC1, 5, 4, 0x00},
      {"COLOR takes the high nibble", 1, 0x04, 0xA0, 4, 4, 0x0A},
      {"COLOR keeps the high nibble of COLR", 1, 0x08, 0x3B, 4, 4, 0x0B},
  };
  for (const Case &c : cases) {
    Gsu g;
    std::fill(g.ram.begin(), g.ram.end(), 0xFF);
    g.run({IBT + 0, c.por, ALT1, COLOR, IBT + 0, c.colour, COLOR, IWT + 1, c.x, 0, IWT + 2, c.y, 0, PLOT,
           IWT + 1, c.x, 0, TO + 3, ALT1, PLOT, STOP, NOP},
          c.scmr);
    EXPECT_EQ(superfx_reg(g.sfx, 3), c.want) << c.what;
  }
}

TEST(SuperFxPlot, HeightModeThreeAndSpriteModeShareTheTileOrder) {
  for (int x : {3, 130, 200}) {
    for (int y : {5, 140, 250}) {
      Gsu a, b;
      std::vector<uint8_t> pa = {IBT + 0, 0x07, COLOR, IWT + 1, (uint8_t)x, 0, IWT + 2, (uint8_t)y, 0, PLOT,
                                 IWT + 1, 0, 0, IWT + 2, 0, 0, ALT1, PLOT, STOP, NOP};
      std::vector<uint8_t> pb = pa;
      // Sprite mode through CMODE with R0 = $10 first, then the same plot.
      pb.insert(pb.begin(), {IBT + 0, 0x10, ALT1, COLOR});
      a.run(pa, 0x24 | 1);
      b.run(pb, 1);
      EXPECT_EQ(a.ram, b.ram) << x << "," << y;
    }
  }
}

// The cartridge's shapes drawn by a model of the GSU program, encoded in the
// console's tile format: an 8x8 tile holds its planes in pairs of 16 bytes,
// two bytes per row (plane 2k, plane 2k+1), leftmost pixel in bit 7.
struct Model {
  int bpp, height_mode;
  bool sprite;
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);

  uint32_t tile(int x, int y) const {
    if (sprite || height_mode == 3) return (uint32_t)((y / 128) * 512 + (x / 128) * 256 + ((y % 128) / 8) * 16 + (x % 128) / 8);
    static const int kRows[3] = {16, 20, 24};
    return (uint32_t)((x / 8) * kRows[height_mode] + y / 8);
  }
  void plot(int x, int y, uint8_t colour) {
    bool transparent = bpp == 8 ? colour == 0 : (colour & 0x0F) == 0;
    if (transparent) return;
    uint32_t base = tile(x, y) * (uint32_t)bpp * 8 + (uint32_t)(y % 8) * 2;
    for (int p = 0; p < bpp; p++) {
      uint8_t &byte = ram[base + (uint32_t)(p / 2) * 16 + (uint32_t)(p % 2)];
      uint8_t bit = (uint8_t)(0x80 >> (x % 8));
      byte = (colour >> p) & 1 ? (uint8_t)(byte | bit) : (uint8_t)(byte & ~bit);
    }
  }
  void draw() {
    const int pixels[][3] = {{12, 9, 0x01},  {250, 3, 0x02},  {129, 127, 0x03}, {64, 100, 0x93},
                             {65, 100, 0x5A}, {66, 100, 0x40}, {7, 120, 0xFF}};
    for (const auto &p : pixels) plot(p[0], p[1], (uint8_t)p[2]);
    for (int i = 0; i < 100; i++) plot(10 + i, 20, 0x02);
    for (int i = 0; i < 120; i++) plot(200, 5 + i, 0x03);
    for (int i = 0; i < 80; i++) plot(30 + i, 30 + i, 0x93);
    uint16_t left = 160 << 8, right = 160 << 8;
    for (int row = 0; row < 60; row++) {
      for (int x = left >> 8; x <= right >> 8; x++) plot(x, 40 + row, 0x0E);
      left = (uint16_t)(left + 0xFF40);
      right = (uint16_t)(right + 0x0140);
    }
  }
};

struct PlotConfig {
  const char *name;
  uint8_t scmr, por;
  uint8_t bg_mode;
};

TEST(SuperFxPlot, CartridgeDrawsTheModelShapesInEveryDepthAndHeightMode) {
  std::vector<uint8_t> image = read_test_cart("gsu_plot.sfc");
  if (image.empty()) PREREQUISITE_MISSING("gsu_plot.sfc not assembled (build the corvane_carts target)");
  const PlotConfig configs[] = {
      {"2 bpp, 128 rows", 0x00, 0, 0},  {"4 bpp, 128 rows", 0x01, 0, 1},  {"8 bpp, 128 rows", 0x03, 0, 3},
      {"2 bpp, 160 rows", 0x04, 0, 0},  {"4 bpp, 160 rows", 0x05, 0, 1},  {"8 bpp, 160 rows", 0x07, 0, 3},
      {"2 bpp, 192 rows", 0x20, 0, 0},  {"4 bpp, 192 rows", 0x21, 0, 1},  {"8 bpp, 192 rows", 0x23, 0, 3},
      {"2 bpp, 256 rows", 0x24, 0, 0},  {"4 bpp, 256 rows", 0x25, 0, 1},  {"8 bpp, 256 rows", 0x27, 0, 3},
      {"2 bpp, sprite", 0x00, 0x10, 0}, {"4 bpp, sprite", 0x01, 0x10, 1}, {"8 bpp, sprite", 0x23, 0x10, 3},
  };
  for (const PlotConfig &c : configs) {
    static const int kBpp[4] = {2, 4, 4, 8};
    const int bpp = kBpp[c.scmr & 3];
    const int height_mode = (c.scmr >> 2 & 1) | (c.scmr >> 5 & 1) << 1;
    const bool sprite = c.por & 0x10;
    const bool blocks = sprite || height_mode == 3;
    static const int kRows[4] = {16, 20, 24, 0};
    const int rows = blocks ? 0 : kRows[height_mode];
    uint32_t size = blocks ? 512u * (uint32_t)bpp * 8 : 32u * (uint32_t)rows * (uint32_t)bpp * 8;
    if (size > 0xF800) size = 0xF800;

    std::vector<uint8_t> img = image;
    uint8_t *cfg = img.data() + 0x7FA0;
    cfg[0] = c.scmr;
    cfg[1] = c.por;
    cfg[2] = (uint8_t)size;
    cfg[3] = (uint8_t)(size >> 8);
    cfg[4] = c.bg_mode;
    cfg[5] = (uint8_t)rows;
    cfg[6] = 0;

    std::string error;
    std::unique_ptr<HeadlessSession> s = open_quiet_session(img, &error);
    ASSERT_TRUE(s) << c.name << ": " << error;
    ASSERT_NE(g_snes->cart->superfx, nullptr);
    std::string verdict;
    for (int f = 0; f < 20 && verdict.empty(); f++) {
      headless_session_frame(s.get(), 0);
      if (!memcmp(g_ram, "PASS", 4) || !memcmp(g_ram, "FAIL", 4)) verdict.assign((const char *)g_ram, 4);
    }
    EXPECT_EQ(verdict, "PASS") << c.name << ": failing check " << (g_ram[4] | g_ram[5] << 8);

    Model m{bpp, height_mode, sprite};
    m.draw();
    ASSERT_GE(g_snes->cart->sram_size, 0x10000u);
    int differ = 0, first = -1;
    for (uint32_t i = 0; i < 0x10000; i++) {
      if (g_snes->cart->sram[i] != m.ram[i]) {
        differ++;
        if (first < 0) first = (int)i;
      }
    }
    EXPECT_EQ(differ, 0) << c.name << ": first difference at GSU RAM $" << std::hex << first;
    // The main CPU's copy in VRAM.
    const uint8_t *vram = (const uint8_t *)g_snes->ppu->vram;
    EXPECT_EQ(memcmp(vram, g_snes->cart->sram, size), 0) << c.name << ": VRAM copy";
    headless_session_close(s.get());
  }
}

// A machine state whose GSU block names register 20 is refused as a whole:
// the battery RAM loaded before it is put back too.
TEST(SuperFxPlot, MachineStateWithABadGsuBlockPutsTheMachineBack) {
  std::vector<uint8_t> image = read_test_cart("gsu_plot.sfc");
  if (image.empty()) PREREQUISITE_MISSING("gsu_plot.sfc not assembled");
  std::string error;
  std::unique_ptr<HeadlessSession> s = open_quiet_session(image, &error);
  ASSERT_TRUE(s) << error;
  for (int f = 0; f < 3; f++) headless_session_frame(s.get(), 0);
  SuperFx *sfx = g_snes->cart->superfx;
  uint8_t *sram = g_snes->cart->sram;

  snes_saveload_set_version(0);
  StateStream count = state_stream_memory(nullptr, 0, true);
  snes_saveload(g_snes, &count);
  std::vector<uint8_t> good(count.position);
  StateStream save = state_stream_memory(good.data(), good.size(), true);
  snes_saveload(g_snes, &save);
  ASSERT_FALSE(save.failed);
  const uint16_t saved_r5 = sfx->b.r[5].value;
  const uint8_t saved_ram = sram[0x123];

  uint8_t *at = (uint8_t *)memmem(good.data(), good.size(), &sfx->b, sizeof(SuperFxBlock));
  ASSERT_NE(at, nullptr);
  std::vector<uint8_t> bad = good;
  bad[(size_t)(at - good.data()) + offsetof(SuperFxBlock, from)] = 20;

  sfx->b.r[5].value = (uint16_t)(saved_r5 ^ 0x5A5A);
  sram[0x123] = (uint8_t)(saved_ram ^ 0xFF);
  StateStream load_bad = state_stream_memory(bad.data(), bad.size(), false);
  snes_saveload(g_snes, &load_bad);
  EXPECT_TRUE(load_bad.failed);
  EXPECT_EQ(sfx->b.r[5].value, (uint16_t)(saved_r5 ^ 0x5A5A));
  EXPECT_EQ(sram[0x123], (uint8_t)(saved_ram ^ 0xFF)) << "the battery RAM read before the GSU block is put back";

  StateStream load_good = state_stream_memory(good.data(), good.size(), false);
  snes_saveload(g_snes, &load_good);
  EXPECT_FALSE(load_good.failed);
  EXPECT_EQ(sfx->b.r[5].value, saved_r5);
  EXPECT_EQ(sram[0x123], saved_ram);
  snes_saveload_set_version(0);
  headless_session_close(s.get());
}

}  // namespace

// gsu_frames: the GSU draws a whole screen every frame (a fill of every
// pixel, or a clear through word stores and then 32 plotted lines or four
// filled shapes) and the main
// CPU copies it to VRAM below the picture. With the chip's costs the drawing
// and the copy fit in a frame with room to spare, so after 60 frames every
// frame has been completed, the GSU was never still running at the copy,
// and the picture is the last copy: the screen rows the cartridge's pattern
// for that frame's number, the tile columns not copied blank, the rows above
// and below in forced blank. The expected screens are computed here from the
// cartridge's drawing rules, pixel by pixel.
namespace {

struct FramesCase {
  const char *name;
  uint8_t scmr, job;  // job 0 fill, 1 lines, 2 polygons
  int height, rows, first_col, cols, top, end;
};

// The screen of frame f, colour indices row by row.
std::vector<uint8_t> frames_screen(const FramesCase &c, int f) {
  std::vector<uint8_t> screen(256 * c.height, 0);
  auto set = [&screen](int x, int y, int colour) { screen[y * 256 + x] = static_cast<uint8_t>(colour); };
  if (c.job == 0) {
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < 256; x++) set(x, y, ((x >> 4) + (y >> 4) + f) & 3);
  } else if (c.job == 1) {
    for (int j = 0; j < 32; j++) {
      const int colour = (j & 3) ? (j & 3) : 3, y0 = 48 + ((j + f) & 31), dy = 2 * (j - 16);
      for (int x = 0; x < 256; x++) set(x, (256 * y0 + x * dy) >> 8, colour);
    }
  } else {
    for (int p = 0; p < 4; p++) {
      const int colour = p == 3 ? 1 : p + 1, step = 24 * (p + 1);
      int left = (16 + 48 * p + (f & 15)) << 8, right = left + 2048;
      for (int y = 8 + 8 * p; y < 8 + 8 * p + 96; y++, left -= step, right += step)
        for (int x = left >> 8; x <= right >> 8; x++) set(x, y, colour);
    }
  }
  return screen;
}

}  // namespace

TEST(SuperFxPlot, WholeScreenDrawnEveryFrameKeepsUp) {
  const FramesCase cases[] = {
      // name             scmr  job height rows first cols top end
      {"fill 160 lines", 0x1C, 0, 160, 20, 0, 32, 32, 192},
      {"fill 192 lines", 0x38, 0, 192, 24, 2, 28, 16, 208},
      {"lines on 128", 0x18, 1, 128, 16, 0, 32, 48, 176},
      {"lines on 160", 0x1C, 1, 160, 20, 0, 32, 32, 192},
      {"lines on 192", 0x38, 1, 192, 24, 2, 28, 16, 208},
      {"polygons on 128", 0x18, 2, 128, 16, 0, 32, 48, 176},
      {"polygons on 192", 0x38, 2, 192, 24, 2, 28, 16, 208},
  };
  std::vector<uint8_t> image = read_test_cart("gsu_frames.sfc");
  if (image.empty()) PREREQUISITE_MISSING("gsu_frames.sfc not assembled (build the corvane_carts target)");
  ASSERT_EQ(image.size(), 0x8000u);
  for (const FramesCase &c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t *cfg = &image[0x7FA0];
    cfg[0] = c.scmr;
    cfg[1] = c.job;
    const int words[] = {c.height, c.rows, c.first_col, c.cols};
    for (int w = 0; w < 4; w++) {
      cfg[2 + 2 * w] = static_cast<uint8_t>(words[w]);
      cfg[3 + 2 * w] = static_cast<uint8_t>(words[w] >> 8);
    }
    cfg[10] = static_cast<uint8_t>(c.top);
    cfg[11] = static_cast<uint8_t>(c.end);

    std::string error;
    std::unique_ptr<HeadlessSession> s = open_quiet_session(image, &error);
    ASSERT_TRUE(s) << error;
    s->draw = true;
    for (int f = 0; f < 60; f++) headless_session_frame(s.get(), 0);
    ASSERT_EQ(0, memcmp(g_ram, "PASS", 4));
    const int frames = g_ram[0x10] | g_ram[0x11] << 8, shown = g_ram[0x12] | g_ram[0x13] << 8;
    const int late = g_ram[0x14] | g_ram[0x15] << 8, stop_line = g_ram[0x1C] | g_ram[0x1D] << 8;
    EXPECT_GE(frames, 58) << "one drawing and copy per frame";
    EXPECT_EQ(late, 0) << "frames whose GSU run was not over at the copy";
    EXPECT_LT(stop_line, c.end) << "the GSU stops while the picture is shown";
    // The loop starts the GSU at the same beam position every frame, so on
    // the GSU's clock its jobs lie one frame apart: the CPU's DMA copy takes
    // its time on every clock, not only on the beam's.
    SuperFxJob jobs[6];
    const int n = superfx_job_log(jobs, 6);
    ASSERT_EQ(n, 6);
    for (int i = 1; i < n; i++) EXPECT_NEAR((double)(jobs[i].start - jobs[i - 1].start), 1364.0 * 262, 1364) << i;

    const uint32_t *pixels;
    uint32_t pitch;
    int width, height;
    headless_session_picture(s.get(), &pixels, &pitch, &width, &height);
    ASSERT_EQ(width, 256);
    auto expand = [](uint16_t v) {
      auto ch = [](int x) { return static_cast<uint32_t>((x << 3) | (x >> 2)); };
      return ch(v & 31) << 16 | ch((v >> 5) & 31) << 8 | ch((v >> 10) & 31);
    };
    const uint16_t palette[4] = {0x4210, 0x001F, 0x03E0, 0x7C00};
    // The picture is drawn from VRAM as the run left it: the copy made below
    // this frame's picture, whose number the run may have ended before
    // storing (the copy runs past the end of the frame), or the one before.
    // Either way the whole picture is one frame's screen.
    int best = -1, fewest = 256 * 224;
    for (int f : {shown - 1, shown, shown + 1}) {
      const std::vector<uint8_t> screen = frames_screen(c, f);
      int wrong = 0;
      for (int r = 0; r < 224; r++)
        for (int x = 0; x < 256; x++) {
          uint32_t want = 0;
          if (r >= c.top && r < c.end) {
            const bool copied = (x >> 3) >= c.first_col && (x >> 3) < c.first_col + c.cols;
            want = expand(palette[copied ? screen[(r - c.top) * 256 + x] : 0]);
          }
          wrong += (pixels[r * (pitch / 4) + x] & 0xFFFFFF) != want;
        }
      if (wrong == 0) best = f;
      fewest = std::min(fewest, wrong);
    }
    EXPECT_GE(best, 0) << "the picture is not the screen of a frame next to " << shown << " (" << fewest
                       << " pixels differ at best)";
    headless_session_close(s.get());
  }
}
