/*
 * Tests the on-screen display: timed text messages, the frame-rate and turbo status line, slot
 * toasts, the volume bar and drawing onto an SDL renderer. The fixture installs a fake clock whose
 * milliseconds, counter and counter frequency are plain globals, so a test advances time by
 * assigning to them. Pictures are read back through snes_osd_image and snes_osd_volume_image, and
 * read_row recovers text by matching each cell against the 8x8 font drawn at double size.
 * needs_present stays true after the shown content changes until present_done or a draw marks it
 * presented.
 */
#include "runtime/rtl/osd.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/rtl/overlay.h"

namespace {

// Fake clock state, restored by SetUp. A frequency of 6000 with 100-tick frames gives exactly 60
// frames per second.
uint64_t g_ms = 1000;
uint64_t g_counter = 0;
uint64_t g_frequency = 6000;

uint64_t fake_ms(void) { return g_ms; }
uint64_t fake_counter(void) { return g_counter; }
uint64_t fake_frequency(void) { return g_frequency; }

class Osd : public testing::Test {
 protected:
  void SetUp() override {
    g_ms = 1000;
    g_counter = 0;
    g_frequency = 6000;
    SnesOsdClock clock = {fake_ms, fake_counter, fake_frequency};
    snes_osd_set_clock(&clock);
    snes_osd_reset();
  }
  void TearDown() override {
    snes_osd_reset();
    // Reset runs before the clock is removed, so no display state outlives the fake clock.
    snes_osd_set_clock(nullptr);
  }
  // One presented frame after `ticks` counter ticks.
  void frame(uint64_t ticks) {
    // The counter moves before note_frame, so the OSD measures the interval as `ticks`; at 6000
    // per second, frame(100) is one sixtieth of a second.
    g_counter += ticks;
    snes_osd_note_frame();
  }
};

struct Picture {
  const uint32_t *px = nullptr;
  int w = 0, h = 0;
  bool ok = false;
  // Row-major with no padding: the pitch equals w.
  uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};

Picture text_picture() {
  Picture p;
  p.ok = snes_osd_image(&p.px, &p.w, &p.h);
  return p;
}

Picture volume_picture() {
  Picture p;
  p.ok = snes_osd_volume_image(&p.px, &p.w, &p.h);
  return p;
}

// The text a row of the picture shows, read back glyph by glyph.
std::string read_row(const Picture &p, int row, int chars) {
  std::string out;
  for (int i = 0; i < chars; i++) {
    int best = -1;
    // Tries every printable ASCII code and keeps the first glyph whose 64 cells all match; '#'
    // marks a cell that matched none.
    for (int ch = 0x20; ch <= 0x7E; ch++) {
      const uint8_t *g = snes_ovl_font8x8_glyph(ch);
      bool same = true;
      for (int j = 0; j < 8 && same; j++)
        for (int c = 0; c < 8 && same; c++) {
          // Each glyph bit is a 2x2 block and is sampled at its top-left pixel. Cells are 16
          // pixels apart after a 4-pixel left margin, and `row` counts 2-pixel units, so row 2 is
          // y = 4.
          int x = 16 * i + 4 + 2 * c, y = 2 * (row + j);
          // Cells outside the picture are skipped, which counts them as matching.
          if (x >= p.w || y >= p.h) continue;
          bool ink = p.at(x, y) == 0xFFFFFFFFu;
          // Bit 0 of each glyph row byte is the leftmost column.
          same = ink == (bool)(g[j] >> c & 1);
        }
      if (same) {
        best = ch;
        break;
      }
    }
    out += best < 0 ? '#' : (char)best;
  }
  return out;
}

TEST_F(Osd, MessageLastsItsDurationAndAsksForOneMorePresent) {
  snes_osd_push("HELLO", 0);
  EXPECT_TRUE(snes_osd_needs_present());
  // Duration 0 means the 2000 ms default: the message still shows at 1999 ms and is gone at 2000.
  g_ms += 1999;
  EXPECT_TRUE(snes_osd_needs_present());
  EXPECT_TRUE(text_picture().ok);
  g_ms += 1;
  EXPECT_TRUE(snes_osd_needs_present());  // it just disappeared
  EXPECT_FALSE(text_picture().ok);
  // The disappearance is itself a change, so one more present is still owed to erase it.
  EXPECT_TRUE(snes_osd_needs_present());
  snes_osd_present_done();
  EXPECT_FALSE(snes_osd_needs_present());

  // With nothing to show, the out values are null and zero.
  Picture none = text_picture();
  EXPECT_EQ(none.px, nullptr);
  EXPECT_EQ(none.w, 0);

  // Null and empty messages are ignored; a longer duration is kept.
  snes_osd_push(nullptr, 100);
  snes_osd_push("", 100);
  EXPECT_FALSE(snes_osd_needs_present());
  snes_osd_push("X", 5000);
  g_ms += 4999;
  EXPECT_TRUE(text_picture().ok);
  g_ms += 1;
  EXPECT_FALSE(text_picture().ok);
}

TEST_F(Osd, LongMessageIsCutTo63Characters) {
  std::string eighty(80, 'A');
  for (int i = 0; i < 80; i++) eighty[i] = (char)('A' + i % 26);
  snes_osd_push(eighty.c_str(), 1000);
  Picture p = text_picture();
  ASSERT_TRUE(p.ok);
  // 16 pixels per character plus 8 of margin; the 24-pixel height is one 16-pixel text row with 4
  // pixels above and below.
  EXPECT_EQ(p.w, 16 * 63 + 8);
  EXPECT_EQ(p.h, 24);
  EXPECT_EQ(read_row(p, 2, 63), eighty.substr(0, 63));
}

TEST_F(Osd, StatusLineWithRateAndTurbo) {
  snes_osd_toggle_fps();
  EXPECT_TRUE(snes_osd_fps_visible());
  snes_osd_set_turbo(true);
  for (int i = 0; i < 70; i++) frame(100);  // 6000 / 100 = 60 per second
  // After 70 equal frames the average is exactly 60.
  EXPECT_FLOAT_EQ(snes_osd_fps(), 60.0f);
  Picture p = text_picture();
  ASSERT_TRUE(p.ok);
  // Two spaces separate the rate from TURBO, for 13 characters in all.
  EXPECT_EQ(read_row(p, 2, 13), "60 FPS  TURBO");
  EXPECT_EQ(p.w, 16 * 13 + 8);

  snes_osd_set_fps_visible(false);
  EXPECT_EQ(read_row(text_picture(), 2, 5), "TURBO");
  snes_osd_set_turbo(false);
  // With the counter hidden and turbo off there is no status line and so no picture, but the
  // change still asks for one present.
  EXPECT_FALSE(text_picture().ok);
  EXPECT_TRUE(snes_osd_needs_present());
  snes_osd_present_done();
  EXPECT_FALSE(snes_osd_needs_present());
}

TEST_F(Osd, AverageUsesOnlyTheSamplesTakenSoFar) {
  EXPECT_EQ(snes_osd_fps(), 0.0f);
  snes_osd_toggle_fps();
  frame(100);  // first reading: no sample yet
  EXPECT_EQ(snes_osd_fps(), 0.0f);
  frame(100);  // 60
  frame(200);  // 30
  // (60 + 30) / 2 = 45, so the average is taken over per-frame rates; averaging the intervals,
  // (100 + 200) / 2 = 150 ticks, would give 40.
  EXPECT_FLOAT_EQ(snes_osd_fps(), 45.0f);
  // An unchanged counter takes no sample.
  frame(0);
  EXPECT_FLOAT_EQ(snes_osd_fps(), 45.0f);
  // Turning the counter off and on starts over.
  snes_osd_toggle_fps();
  snes_osd_toggle_fps();
  EXPECT_EQ(snes_osd_fps(), 0.0f);
  frame(100);
  // 6000 / 60 = 100 per second, with the earlier samples discarded.
  frame(60);  // 100 per second
  EXPECT_FLOAT_EQ(snes_osd_fps(), 100.0f);
}

TEST_F(Osd, TwoRowsAndTheirSizes) {
  snes_osd_toggle_fps();
  snes_osd_set_turbo(true);
  for (int i = 0; i < 3; i++) frame(100);
  snes_osd_push("0123456789", 0);
  Picture p = text_picture();
  ASSERT_TRUE(p.ok);
  // Two rows: 42 = 24 + 18, so the second row adds 18 pixels. The width 216 = 16 * 13 + 8 comes
  // from the longer status line.
  EXPECT_EQ(p.h, 42);
  EXPECT_EQ(p.w, 216);
  EXPECT_EQ(read_row(p, 2, 13), "60 FPS  TURBO");
  // Row 11 is y = 22, 18 pixels below the status row at y = 4.
  EXPECT_EQ(read_row(p, 11, 10), "0123456789");
  // Both corners hold the opaque dark background.
  EXPECT_EQ(p.at(0, 0), 0xFF202020u);
  EXPECT_EQ(p.at(p.w - 1, p.h - 1), 0xFF202020u);
}

TEST_F(Osd, SlotToasts) {
  // Each helper puts the slot number into its text and shows for the same 2000 ms default as a
  // plain message.
  struct Case {
    void (*push)(int);
    const char *text;
  } cases[] = {{snes_osd_push_slot_saved, "Slot 12 saved"},
               {snes_osd_push_slot_loaded, "Slot 12 loaded"},
               {snes_osd_push_slot_empty, "Slot 12 empty"}};
  for (const Case &c : cases) {
    c.push(12);
    Picture p = text_picture();
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(read_row(p, 2, (int)strlen(c.text)), c.text);
    g_ms += 1999;
    EXPECT_TRUE(text_picture().ok);
    g_ms += 1;
    EXPECT_FALSE(text_picture().ok);
  }
}

TEST_F(Osd, VolumeBarLevels) {
  // 150 is above the top of the scale, so the bar shows full (all 128 rows lit) and the label
  // reads 100%.
  snes_osd_note_volume(150);
  Picture p = volume_picture();
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.w, 60);
  EXPECT_EQ(p.h, 160);
  int lit = 0;
  // A row counts only when both sampled columns, 22 and 37, are white.
  for (int y = 4; y < 132; y++) lit += p.at(22, y) == 0xFFFFFFFFu && p.at(37, y) == 0xFFFFFFFFu;
  EXPECT_EQ(lit, 128);
  // The volume panel background is translucent, unlike the opaque text panel.
  EXPECT_EQ(p.at(0, 0), 0xC0202020u);
  EXPECT_EQ(p.at(20, 36), 0xFFC0C0C0u);
  EXPECT_EQ(p.at(39, 101), 0xFFC0C0C0u);
  // "100%" starts at x = -2: the "1" glyph's first column is cut.
  uint32_t label[60 * 16];
  // Builds the expected label by hand: the same glyphs at scale 2 on the panel background,
  // starting 2 pixels left of the picture and clipped by fill_rect.
  for (uint32_t &px : label) px = 0xC0202020u;
  const char *text = "100%";
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 8; j++)
      for (int c = 0; c < 8; c++)
        if (snes_ovl_font8x8_glyph(text[i])[j] >> c & 1)
          snes_ovl_fill_rect(label, 60, 16, -2 + 16 * i + 2 * c, 2 * j, 2, 2, 0xFFFFFFFFu);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 60; x++) ASSERT_EQ(p.at(x, 138 + y), label[y * 60 + x]) << x << "," << y;

  snes_osd_note_volume(0);
  p = volume_picture();
  ASSERT_TRUE(p.ok);
  // At 0 every bar row shows the unlit grey.
  for (int y = 4; y < 132; y++) EXPECT_EQ(p.at(30, y), 0xFF505050u) << y;

  snes_osd_note_volume(50);
  p = volume_picture();
  // 50% rounds to (3200 + 50) / 100 = 32 of 64 steps of 2 pixels each, so f = 64. The bar is lit
  // from y = 68 down, and y = 67 is unlit.
  int f = 2 * ((50 * 64 + 50) / 100);
  EXPECT_EQ(p.at(30, 132 - f), 0xFFFFFFFFu);
  EXPECT_EQ(p.at(30, 131 - f), 0xFF505050u);

  // It shows for 1500 ms, then asks for one more present.
  snes_osd_present_done();
  // While the bar is visible, present_done does not clear the request.
  EXPECT_TRUE(snes_osd_needs_present());
  g_ms += 1500;
  EXPECT_TRUE(snes_osd_needs_present());
  // After 1500 ms the bar is gone, and one last present erases it.
  EXPECT_FALSE(volume_picture().ok);
  snes_osd_present_done();
  EXPECT_FALSE(snes_osd_needs_present());
}

// A real SDL software renderer on a 64x48 surface cleared to blue checks the OSD texture upload
// and its placement at (8, 8) pixel by pixel.
TEST_F(Osd, DrawsOnTheSoftwareRendererAtEightEight) {
  SDL_Surface *surface = SDL_CreateSurface(64, 48, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(surface, nullptr);
  SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 255, 255);
  SDL_RenderClear(renderer);
  snes_osd_push("I", 0);
  Picture p = text_picture();
  ASSERT_TRUE(p.ok);
  snes_osd_draw_sdl(renderer);
  SDL_RenderPresent(renderer);
  const uint32_t *px = (const uint32_t *)surface->pixels;
  int pitch = surface->pitch / 4;
  // Alpha is masked off, so only the colour channels are compared.
  auto at = [&](int x, int y) { return px[y * pitch + x] & 0xFFFFFFu; };
  // (7, 7) lies just outside the panel's top-left corner and stays blue.
  EXPECT_EQ(at(7, 7), 0x0000FFu);
  EXPECT_EQ(at(8, 8), 0x202020u);
  EXPECT_EQ(at(8 + p.w - 1, 8 + p.h - 1), 0x202020u);
  EXPECT_EQ(at(8 + p.w, 8), 0x0000FFu);
  EXPECT_EQ(at(8, 8 + p.h), 0x0000FFu);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) ASSERT_EQ(at(8 + x, 8 + y), p.at(x, y) & 0xFFFFFFu) << x << "," << y;

  // The draw counts as presented.
  g_ms += 2000;
  EXPECT_TRUE(snes_osd_needs_present());
  snes_osd_draw_sdl(renderer);
  EXPECT_FALSE(snes_osd_needs_present());
  // A null renderer is accepted.
  snes_osd_draw_sdl(nullptr);

  snes_osd_reset();  // destroys the texture while its renderer lives
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
}

}  // namespace
