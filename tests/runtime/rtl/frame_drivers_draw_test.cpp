// The frame drivers' drawing: HDMA runs again while the frame is drawn, and
// every line must show the registers and CGRAM that the HDMA tables give
// that line, on both renderers of the beam driver and in the generic driver.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bindings.h"
#include "runtime/ppu/ppu_raster.h"
#include "runtime/rtl/beam_frame_driver.h"
#include "runtime/rtl/frame_driver.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/rtl/runahead.h"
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
    if (frames > 0) {
      ASSERT_EQ(0, memcmp(g_snes->ram, "PASS", 4)) << "failing check " << (g_snes->ram[4] | g_snes->ram[5] << 8);
    }
  }
  // Draws the last frame through the driver with the tile (true) or the
  // per-pixel renderer; `full`, when given, receives the full-resolution
  // picture (512 x 448).
  std::vector<uint32_t> draw(bool tile, bool generic = false, std::vector<uint32_t> *full = nullptr) {
    std::vector<uint32_t> pixels(256 * 224, 0xDEADBEEF);
    EXPECT_TRUE(PpuBeginDrawing(g_snes->ppu, pixels.data(), pixels.size() * 4, 256 * 4, tile ? 1 : 0));
    if (full) {
      full->assign(512 * 448, 0xDEADBEEF);
      EXPECT_TRUE(PpuBindHiresSurface(g_snes->ppu, full->data(), full->size() * 4, 512 * 4));
    }
    if (generic) snes_generic_frame_driver_draw_ppu_frame();
    else snes_beam_frame_driver_draw_ppu_frame();
    if (full) PpuBindHiresSurface(g_snes->ppu, nullptr, 0, 0);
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

// ppu_hdma_colours*: eight HDMA channels reload all of CGRAM 0-127 every
// 16-line tile row, one colour per channel and line, for the tile row below;
// the row being drawn keeps using the entries, so on line i of tile row k
// entries below 8 (i + 1) already hold row k + 1's colours and the rest still
// row k's (the previous frame's last row left row 0's colours everywhere).
// BG column h shows palette (h >> 5) & 7, colour ((h >> 4) & 1) x 8 +
// ((h & 15) >> 1). Which BG column a picture column shows depends on the
// variant: mode 1 shows h = x; pseudo hi-res shows BG1 at x in the odd
// columns of the 512 and BG2, 128 columns along, in the even ones; mode 5
// shows half-dot c of BG1 in full-resolution column c and the odd half-dots
// in the 256-column row.
uint16_t colours_colour(int t, int e) {
  return static_cast<uint16_t>(((e + 5 * t) & 31) | (((e >> 2) ^ t) & 31) << 5 | ((2 * t + 4 * (e & 3)) & 31) << 10);
}

uint32_t colours_pixel(int row, int h) {
  const int k = row >> 4, i = row & 15;
  h &= 511;
  const int index = ((h >> 4) & 1) * 8 + ((h & 15) >> 1);
  const int e = index ? ((h >> 5) & 7) * 16 + index : 0;
  const uint16_t c = colours_colour(e < 8 * (i + 1) ? (k + 1) % 14 : k, e);
  return expand(c & 31, (c >> 5) & 31, (c >> 10) & 31);
}

enum class ColoursVariant { kMode1, kPseudoHires, kMode5 };

// Counts the wrong pixels of the 256-column row and, when given, of the
// full-resolution picture (both of its rows per line), reporting the first
// few.
int check_colours_picture(ColoursVariant v, const std::vector<uint32_t> &pixels, const std::vector<uint32_t> *full,
                          const std::string &what) {
  int wrong = 0, reported = 0;
  auto compare = [&](uint32_t got, uint32_t want, const char *where, int row, int column) {
    if (got == want) return;
    wrong++;
    if (reported++ < 4)
      ADD_FAILURE() << what << " " << where << " row " << row << " column " << column << ": " << std::hex << got
                    << " want " << want;
  };
  for (int r = 0; r < 224; r++) {
    for (int x = 0; x < 256; x++) {
      const int main_h = v == ColoursVariant::kMode5 ? 2 * x + 1 : x;
      compare(pixels[r * 256 + x], colours_pixel(r, main_h), "row", r, x);
      if (!full) continue;
      const int sub_h = v == ColoursVariant::kMode5 ? 2 * x : x + 128;
      for (int half = 0; half < 2; half++) {
        compare((*full)[(2 * r + half) * 512 + 2 * x], colours_pixel(r, sub_h), "full even", 2 * r + half, 2 * x);
        compare((*full)[(2 * r + half) * 512 + 2 * x + 1], colours_pixel(r, main_h), "full odd", 2 * r + half,
                2 * x + 1);
      }
    }
  }
  return wrong;
}

TEST_F(FrameDriverDraw, HdmaReloadsOfAllBgColoursShowOnEveryLine) {
  struct Case {
    const char *cart;
    ColoursVariant variant;
    bool drawn;  // every frame drawn as a player sees it, else five run undrawn first
  };
  const Case cases[] = {
      {"ppu_hdma_colours.sfc", ColoursVariant::kMode1, true},
      {"ppu_hdma_colours.sfc", ColoursVariant::kMode1, false},
      {"ppu_hdma_colours_pseudo.sfc", ColoursVariant::kPseudoHires, true},
      {"ppu_hdma_colours_pseudo.sfc", ColoursVariant::kPseudoHires, false},
      {"ppu_hdma_colours_hires.sfc", ColoursVariant::kMode5, true},
      {"ppu_hdma_colours_hires.sfc", ColoursVariant::kMode5, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.cart) + (c.drawn ? " drawn" : " undrawn"));
    if (open_) headless_session_close(session_.get());
    open_ = false;
    start(c.cart, c.drawn ? 0 : 6);
    if (c.drawn) {
      session_->draw = true;
      for (int f = 0; f < 3; f++) headless_session_frame(session_.get(), 0);
      ASSERT_EQ(0, memcmp(g_snes->ram, "PASS", 4)) << "failing check " << (g_snes->ram[4] | g_snes->ram[5] << 8);
    }
    const bool hires = c.variant != ColoursVariant::kMode1;
    for (bool tile : {true, false}) {
      std::vector<uint32_t> full;
      std::vector<uint32_t> pixels = draw(tile, false, hires ? &full : nullptr);
      EXPECT_EQ(check_colours_picture(c.variant, pixels, hires ? &full : nullptr, tile ? "tile" : "per-pixel"), 0);
    }
  }
}

TEST_F(FrameDriverDraw, GenericDriverHdmaColourChangesShowOnTheirOwnLines) {
  start("ppu_hdma_gradient.sfc", 6, true);
  EXPECT_EQ(check_gradient(draw(true, true), "generic"), 0);
}

// ppu_cgram_irq*: an H-IRQ handler operates the CGRAM port in the horizontal
// blank of every picture line (see ppu_cgram_irq.inc): a new CGADD every 16
// lines, $213B reads by the CPU and by DMA, and 15 or 17 bytes of a colour
// stream DMAed into $2122 per line, so a colour's two bytes may straddle
// two lines. The expected picture follows the console's port rules
// byte by byte: a low byte waits in the latch, the high byte stores the
// colour and moves the address on (wrapping past 255), a $213B read
// toggles the same flip-flop and moves the address after the high byte,
// and a CGADD write resets the flip-flop. Line j's operations show from
// picture row j on (screen line j + 1), starting from the CGRAM a whole
// earlier frame of them left over the boot colours.
uint16_t stream_word(int w) {
  return static_cast<uint16_t>(((w * 7) & 31) | (((w >> 3) + 11) & 31) << 5 | (((w * 3) ^ (w >> 4)) & 31) << 10);
}

struct CgramOp {
  uint8_t port;  // 0x21, 0x22 (writes) or 0x3B (a read)
  uint8_t value;
};

std::vector<CgramOp> cgram_irq_ops(int j) {
  std::vector<CgramOp> ops;
  if ((j & 15) == 0) ops.push_back({0x21, static_cast<uint8_t>(40 * (j >> 4))});
  if ((j & 15) == 10) {
    ops.push_back({0x3B, 0});  // the CPU's read, then channel 0's
    ops.push_back({0x3B, 0});
  }
  if ((j & 15) == 13) ops.push_back({0x3B, 0});
  const int first = 16 * j - (j & 1), count = 15 + 2 * (j & 1);
  for (int i = first; i < first + count; i++) {
    const uint16_t w = stream_word(i >> 1);
    ops.push_back({0x22, static_cast<uint8_t>(i & 1 ? w >> 8 : w)});
  }
  return ops;
}

struct CgramPortModel {
  uint16_t cgram[256];
  uint8_t address = 0, low = 0;
  bool high = false;
  CgramPortModel() {
    for (int e = 0; e < 256; e++) cgram[e] = static_cast<uint16_t>(16 | ((e >> 3) & 31) << 5 | (e & 31) << 10);
  }
  void apply(const CgramOp &op) {
    if (op.port == 0x21) {
      address = op.value;
      high = false;
    } else if (op.port == 0x22) {
      if (high) cgram[address++] = static_cast<uint16_t>(op.value << 8 | low);
      else low = op.value;
      high = !high;
    } else {
      if (high) address++;
      high = !high;
    }
  }
  void line(int j) {
    for (const CgramOp &op : cgram_irq_ops(j)) apply(op);
  }
};

enum class CgramVariant { kMode3, kMode1, kPseudoHires };

int index8(int h) { return h & 255; }
int index4(int h) {
  h &= 255;
  return 16 * ((h >> 4) & 7) + ((h & 8) ? 8 : 1) + (h & 7);
}
uint32_t bgr_pixel(uint16_t c) { return expand(c & 31, (c >> 5) & 31, (c >> 10) & 31); }

// The expected rows: main[r * 256 + x], and for pseudo hi-res the sub
// screen's colour of each dot in sub.
struct CgramPicture {
  std::vector<uint32_t> main, sub;
  uint16_t end_cgram[256];
};

CgramPicture cgram_irq_picture(CgramVariant v) {
  CgramPortModel port;
  for (int j = 0; j < 224; j++) port.line(j);
  CgramPicture p;
  p.main.resize(224 * 256);
  p.sub.resize(224 * 256);
  for (int r = 0; r < 224; r++) {
    port.line(r);
    for (int x = 0; x < 256; x++) {
      p.main[r * 256 + x] = bgr_pixel(port.cgram[v == CgramVariant::kMode1 ? index4(x) : index8(x)]);
      p.sub[r * 256 + x] = bgr_pixel(port.cgram[index4(x + 64)]);
    }
  }
  memcpy(p.end_cgram, port.cgram, sizeof p.end_cgram);
  return p;
}

// Wrong pixels of the 256-column rows and, when given, of the
// full-resolution picture, reporting the first few.
int check_cgram_picture(const CgramPicture &want, const uint32_t *pixels, const uint32_t *full,
                        const std::string &what) {
  int wrong = 0, reported = 0;
  auto compare = [&](uint32_t got, uint32_t expected, const char *where, int row, int column) {
    if (got == expected) return;
    if (reported++ < 4)
      ADD_FAILURE() << what << " " << where << " row " << row << " column " << column << ": " << std::hex << got
                    << " want " << expected;
    wrong++;
  };
  for (int r = 0; r < 224; r++) {
    for (int x = 0; x < 256; x++) {
      compare(pixels[r * 256 + x], want.main[r * 256 + x], "row", r, x);
      if (!full) continue;
      for (int half = 0; half < 2; half++) {
        const uint32_t *row = full + (2 * r + half) * 512;
        compare(row[2 * x], want.sub[r * 256 + x], "full even", 2 * r + half, 2 * x);
        compare(row[2 * x + 1], want.main[r * 256 + x], "full odd", 2 * r + half, 2 * x + 1);
      }
    }
  }
  return wrong;
}

struct CgramCart {
  const char *cart;
  CgramVariant variant;
};
const CgramCart kCgramCarts[] = {
    {"ppu_cgram_irq.sfc", CgramVariant::kMode3},
    {"ppu_cgram_irq_mode1.sfc", CgramVariant::kMode1},
    {"ppu_cgram_irq_pseudo.sfc", CgramVariant::kPseudoHires},
};

// The last field's logged port operations are the cartridge's, each on the
// line it was meant for: the handler's timing puts every line's work inside
// that line.
void expect_logged_on_their_lines() {
  const RasterCgramLog *log = ppu_raster_completed_cgram();
  ASSERT_NE(log, nullptr);
  ASSERT_TRUE(log->active);
  EXPECT_EQ(log->dropped, 0u);
  std::vector<uint32_t> want;
  for (int j = 0; j < 224; j++)
    for (const CgramOp &op : cgram_irq_ops(j))
      want.push_back(static_cast<uint32_t>(j + 37) << 16 | static_cast<uint32_t>(op.port) << 8 | op.value);
  ASSERT_EQ(log->count, want.size());
  int off_line = 0;
  for (size_t i = 0; i < want.size(); i++) {
    if (log->ops[i] == want[i]) continue;
    if (off_line++ < 4)
      ADD_FAILURE() << "operation " << i << ": " << std::hex << log->ops[i] << " want " << want[i];
  }
  EXPECT_EQ(off_line, 0);
}

TEST_F(FrameDriverDraw, CpuPaletteWritesShowOnTheirLinesWithEveryFrameDrawn) {
  for (const CgramCart &c : kCgramCarts) {
    SCOPED_TRACE(c.cart);
    if (open_) headless_session_close(session_.get());
    open_ = false;
    start(c.cart, 0);
    const bool hires = c.variant == CgramVariant::kPseudoHires;
    const CgramPicture want = cgram_irq_picture(c.variant);
    session_->draw = true;
    session_->full_res = hires;
    for (int tile : {0, 1}) {
      // As a player sees it: every frame drawn by the session.
      session_->render_flags = static_cast<uint32_t>(tile);
      for (int f = 0; f < 4; f++) headless_session_frame(session_.get(), 0);
      ASSERT_EQ(0, memcmp(g_snes->ram, "PASS", 4)) << "failing check " << (g_snes->ram[4] | g_snes->ram[5] << 8);
      expect_logged_on_their_lines();
      EXPECT_EQ(check_cgram_picture(want, session_->pixels, hires ? session_->full_pixels : nullptr,
                                    tile ? "session tile" : "session per-pixel"),
                0);
      // The guest's CGRAM is back after the replay.
      EXPECT_EQ(0, memcmp(g_snes->ppu->cgram, want.end_cgram, sizeof want.end_cgram));
    }
    // The same field drawn again gives the same picture on both renderers.
    for (bool tile : {true, false}) {
      std::vector<uint32_t> full;
      std::vector<uint32_t> pixels = draw(tile, false, hires ? &full : nullptr);
      EXPECT_EQ(check_cgram_picture(want, pixels.data(), hires ? full.data() : nullptr, tile ? "tile" : "per-pixel"),
                0);
      EXPECT_EQ(0, memcmp(g_snes->ppu->cgram, want.end_cgram, sizeof want.end_cgram));
    }
  }
}

// Frames run without a picture (fast-forward) and run-ahead's speculative
// frames leave the next drawn one the same colours.
TEST_F(FrameDriverDraw, CpuPaletteWritesShowAfterUndrawnFrames) {
  for (const CgramCart &c : kCgramCarts) {
    SCOPED_TRACE(c.cart);
    const bool hires = c.variant == CgramVariant::kPseudoHires;
    const CgramPicture want = cgram_irq_picture(c.variant);
    if (open_) headless_session_close(session_.get());
    open_ = false;
    start(c.cart, 6);
    for (bool tile : {true, false}) {
      std::vector<uint32_t> full;
      std::vector<uint32_t> pixels = draw(tile, false, hires ? &full : nullptr);
      EXPECT_EQ(check_cgram_picture(want, pixels.data(), hires ? full.data() : nullptr,
                                    tile ? "fast-forward tile" : "fast-forward per-pixel"),
                0);
    }

    testing::internal::CaptureStderr();
    snes_runahead_set_frames(2);
    session_->draw = true;
    session_->full_res = hires;
    for (int f = 0; f < 3; f++) headless_session_frame(session_.get(), 0);
    snes_runahead_set_frames(0);
    snes_runahead_shutdown();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(check_cgram_picture(want, session_->pixels, hires ? session_->full_pixels : nullptr, "run-ahead"), 0);
    EXPECT_EQ(0, memcmp(g_snes->ppu->cgram, want.end_cgram, sizeof want.end_cgram));
  }
}

}  // namespace
