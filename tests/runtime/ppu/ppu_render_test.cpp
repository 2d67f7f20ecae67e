// The scanline renderer: line-buffer entries and output pixels for scenes set
// up through the ports, sprites and their limits, colour math and brightness.
#include <cstring>
#include <random>

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_backgrounds.h"
#include "runtime/ppu/ppu_sprites.h"

using PpuRender = PpuFixture;

TEST_F(PpuRender, BrightnessScalesWhiteInBothRenderers) {
  struct Case {
    uint8_t brightness;
    int channel;
  } cases[] = {{15, 255}, {8, 136}, {1, 17}, {0, 0}};
  cgram(0, 0x7FFF);
  for (bool tile : {true, false}) {
    for (const Case &c : cases) {
      w(0x00, c.brightness);
      run(1, tile);
      EXPECT_EQ(px(10, 0), rgb(c.channel, c.channel, c.channel)) << "brightness " << int(c.brightness) << " tile " << tile;
    }
  }
}

// The renderers keep CGRAM in the output format from line to line; a colour
// changed in any way (port, direct store, brightness), or another Ppu record
// drawn on the same thread in between, shows on the very next line.
TEST_F(PpuRender, ColourChangesShowOnTheNextLineInBothRenderers) {
  Ppu *other = ppu_init();
  ASSERT_NE(other, nullptr);
  std::vector<uint32_t> other_frame(kPitch / 4 * kRows, 0);
  ASSERT_TRUE(PpuBeginDrawing(other, other_frame.data(), other_frame.size() * 4, kPitch, 1));
  for (Ppu *p : {ppu, other}) {  // BG1 of tile 1 (colour 3) everywhere
    ppu_write(p, 0x00, 0x0F);
    ppu_write(p, 0x05, 0x01);
    ppu_write(p, 0x2C, 0x01);
  }
  solid_tile(0, 1, 4, 3);
  for (int i = 0; i < 0x400; i++) ppu->vram[0x7C00 + i] = 1;
  w(0x07, 0x7C);
  std::memcpy(other->vram, ppu->vram, sizeof(ppu->vram));
  ppu_write(other, 0x07, 0x7C);
  other->cgram[3] = 0x03E0;
  for (bool tile : {true, false}) {
    other->render_flags = tile ? 1u : 0u;
    cgram(3, 0x001F);
    run(10, tile);
    EXPECT_EQ(px(100, 9), rgb(255, 0, 0)) << "tile " << tile;
    ppu->cgram[3] = 0x7C00;  // straight into CGRAM
    run(11, tile);
    EXPECT_EQ(px(100, 10), rgb(0, 0, 255)) << "tile " << tile;
    ppu_runLine(other, 12);
    EXPECT_EQ(other_frame[11 * (kPitch / 4) + 100], rgb(0, 255, 0)) << "tile " << tile;
    run(13, tile);
    EXPECT_EQ(px(100, 12), rgb(0, 0, 255)) << "tile " << tile;
    w(0x00, 0x08);
    run(14, tile);
    EXPECT_EQ(px(100, 13), rgb(0, 0, 136)) << "tile " << tile;
    cgram(3, 0x7FFF);
    run(15, tile);
    EXPECT_EQ(px(100, 14), rgb(136, 136, 136)) << "tile " << tile;
    w(0x00, 0x0F);
  }
  ppu_free(other);
}

TEST_F(PpuRender, ForcedBlankAndLineZero) {
  cgram(0, 0x7FFF);
  w(0x00, 0x8F);
  for (bool tile : {true, false}) {
    frame[5] = 0x123456;
    run(1, tile);
    EXPECT_EQ(px(5, 0), 0u);
  }
  uint8_t before = ppu_read(ppu, 0x3F) & 0x80;
  frame[7] = 0xABCDEF;
  run(0);
  EXPECT_NE(ppu_read(ppu, 0x3F) & 0x80, before);
  EXPECT_EQ(px(7, 0), 0xABCDEFu);
}

TEST_F(PpuRender, Mode1BackgroundEntriesAndPixels) {
  // BG1: map at word $0400, characters at $2000; tile 1 palette 2 priority set.
  w(0x00, 0x0F);
  w(0x05, 0x01);
  w(0x07, 0x04);  // BG1SC: base $0400
  w(0x0B, 0x02);  // BG1 characters at $2000
  w(0x2C, 0x01);
  solid_tile(0x2000, 1, 4, 5);
  ppu->vram[0x0400] = 0x2000 | (2 << 10) | 1;     // column 0: priority tile
  ppu->vram[0x0401] = (3 << 10) | 1;              // column 1: low priority
  cgram(2 * 16 + 5, 0x001F);
  cgram(3 * 16 + 5, 0x03E0);
  run(1);
  EXPECT_EQ(main_at(0), 0xC000 + 2 * 16 + 5);
  EXPECT_EQ(main_at(8), 0x8000 + 3 * 16 + 5);
  EXPECT_EQ(main_at(16), kPpuBackdrop);
  EXPECT_EQ(px(0, 0), rgb(255, 0, 0));
  EXPECT_EQ(px(8, 0), rgb(0, 255, 0));

  // Horizontal scroll by 4 moves the second tile to x = 4.
  w(0x0D, 4);
  w(0x0D, 0);
  run(1);
  EXPECT_EQ(main_at(3), 0xC000 + 2 * 16 + 5);
  EXPECT_EQ(main_at(4), 0x8000 + 3 * 16 + 5);
  // A layer off in TM draws nothing.
  w(0x2C, 0x00);
  run(1);
  EXPECT_EQ(main_at(4), kPpuBackdrop);
}

TEST_F(PpuRender, SpritePixelFormatAndSizes) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x2C, 0x10);
  struct Case {
    uint8_t obsel;
    bool large;
    int size;
  } cases[] = {{0x00, false, 8}, {0x00, true, 16}, {0x20, true, 32}, {0x40, true, 64}, {0x60, false, 16},
               {0x80, true, 64}, {0xA0, false, 32}, {0xC0, true, 32}, {0xE0, false, 16}};
  for (const Case &c : cases) {
    w(0x01, c.obsel);
    for (int t = 0; t < 256; t++) solid_tile(0, t, 4, 3);
    sprite(0, 40, 10, static_cast<uint16_t>((5 << 9) | (2 << 12)), c.large);
    run(11);
    EXPECT_EQ(obj_at(40), ((2 * 4 + 2) << 12) | 0x0400 | 0x80 | (5 << 4) | 3) << int(c.obsel);
    EXPECT_EQ(obj_at(40 + c.size - 1) & 0xFF, 0x80 | (5 << 4) | 3) << int(c.obsel);
    EXPECT_EQ(obj_at(40 + c.size), kPpuBackdrop) << int(c.obsel);
    run(10 + c.size);  // the last row of the sprite
    EXPECT_NE(obj_at(40), kPpuBackdrop);
    run(11 + c.size);
    EXPECT_EQ(obj_at(40), kPpuBackdrop);
  }
  // Palettes 0-3 carry the no-math source bit.
  sprite(0, 40, 10, static_cast<uint16_t>(1 << 9));
  w(0x01, 0);
  run(11);
  EXPECT_EQ(obj_at(40), (2 << 12) | 0x0600 | 0x80 | (1 << 4) | 3);
}

TEST_F(PpuRender, SpriteFlipsAndNameTables) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x2C, 0x10);
  w(0x01, 0x08 | 0x01);  // base $2000, second table $2000 + 2 x $1000
  const uint8_t ramp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t flat[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  for (int r = 0; r < 8; r++) tile_row(0x2000, 0x21, 4, r, r == 0 ? ramp : flat);
  for (int r = 0; r < 8; r++) tile_row(0x4000, 0x21, 4, r, r == 7 ? ramp : flat);
  sprite(0, 0, 0, 0x21);
  run(1);
  EXPECT_EQ(obj_at(0) & 15, 1);
  EXPECT_EQ(obj_at(7) & 15, 8);
  sprite(0, 0, 0, 0x4021);  // horizontal flip
  run(1);
  EXPECT_EQ(obj_at(0) & 15, 8);
  sprite(0, 0, 0, 0x8121);  // vertical flip, second name table
  run(1);
  EXPECT_EQ(obj_at(0) & 15, 1);
  EXPECT_EQ(obj_at(7) & 15, 8);
}

TEST_F(PpuRender, RangeOverAt33SpritesUnlessLimitsAreOff) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x2C, 0x10);
  solid_tile(0, 1, 4, 1);
  for (int i = 0; i < 33; i++) sprite(i, i * 7, 50, 1);
  ppu_runLine(ppu, 0);
  run(51);
  EXPECT_EQ(ppu_read(ppu, 0x3E) & 0x40, 0x40);
  EXPECT_NE(obj_at(31 * 7 + 7), kPpuBackdrop);  // sprite 31 drawn
  EXPECT_EQ(obj_at(32 * 7 + 7), kPpuBackdrop);  // sprite 32 not
  ppu_runLine(ppu, 0);
  EXPECT_EQ(ppu_read(ppu, 0x3E) & 0x40, 0);

  ppu->render_flags |= 8;
  run(51);
  EXPECT_EQ(ppu->range_over, 0);
  EXPECT_NE(obj_at(32 * 7 + 7), kPpuBackdrop);
}

TEST_F(PpuRender, TimeOverDropsTheSliversOfTheFirstListedSprites) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x2C, 0x10);
  w(0x01, 0x40);  // 8 / 64
  for (int t = 0; t < 256; t++) solid_tile(0, t, 4, 2);
  for (int i = 1; i <= 4; i++) sprite(i, (i - 1) * 8, 20, 0, true);
  sprite(0, 128, 20, 0, true);  // first listed, drawn last
  ppu_runLine(ppu, 0);
  run(21);
  EXPECT_EQ(ppu_read(ppu, 0x3E) & 0x80, 0x80);
  EXPECT_NE(obj_at(128), kPpuBackdrop);
  EXPECT_NE(obj_at(128 + 15), kPpuBackdrop);  // two slivers made it (32 + 2 = 34)
  EXPECT_EQ(obj_at(128 + 16), kPpuBackdrop);

  ppu->render_flags |= 8;
  ppu_runLine(ppu, 0);
  run(21);
  EXPECT_EQ(ppu->time_over, 0);
  EXPECT_NE(obj_at(128 + 63), kPpuBackdrop);
}

TEST_F(PpuRender, PriorityRotationPutsTheFirstEvaluatedSpriteOnTop) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x2C, 0x10);
  solid_tile(0, 1, 4, 1);
  solid_tile(0, 2, 4, 2);
  sprite(9, 100, 30, 1);
  sprite(10, 100, 30, 2);
  run(31);
  EXPECT_EQ(obj_at(100) & 15, 1);  // sprite 9 first: on top
  w(0x02, 20);
  w(0x03, 0x80);
  run(31);
  EXPECT_EQ(ppu_first_sprite(ppu), 10);
  EXPECT_EQ(obj_at(100) & 15, 2);
}

// Sprite evaluation and drawing on crowded random OAM (no widescreen): the
// sprite line and both limit flags against a plain model that tests every
// sprite in evaluation order, one by one.
namespace {
struct SpriteModel {
  uint16_t line[kPpuLineColumns];
  bool range_over = false, time_over = false;
};

void model_sprite_line(const Ppu &p, int line, bool no_limits, SpriteModel *m) {
  for (uint16_t &v : m->line) v = kPpuBackdrop;
  m->range_over = m->time_over = false;
  const int y = line - 1;
  const int first = (p.reg.oamaddh & 0x80) ? p.reg.oamaddl >> 1 : 0;
  const bool interlace = (p.reg.setini & 2) != 0;
  struct Listed {
    int index, x, size;
  } list[128];
  int listed = 0;
  for (int n = 0; n < 128; n++) {
    const int i = (first + n) & 127;
    const int sy = p.oam[i * 2] >> 8;
    const bool large = (p.high_oam[i >> 2] >> ((i & 3) * 2 + 1)) & 1;
    const int size = kPpuSpriteSizes[p.reg.obsel >> 5][large];
    if (((y - sy) & 0xFF) >= (interlace ? size / 2 : size)) continue;
    int x = (p.oam[i * 2] & 0xFF) | (((p.high_oam[i >> 2] >> ((i & 3) * 2)) & 1) << 8);
    if (x >= 256) x -= 512;
    if (x + size <= 0) continue;
    if (listed == 32 && !no_limits) {
      m->range_over = true;
      break;
    }
    list[listed++] = {i, x, size};
  }
  int slivers = 0;
  for (int k = listed - 1; k >= 0; k--) {
    const Listed &s = list[k];
    const uint16_t attr = p.oam[s.index * 2 + 1];
    int r = (y - (p.oam[s.index * 2] >> 8)) & 0xFF;
    if (interlace) r = ((r << 1) | (p.odd_frame & 1)) ^ 1;
    if (attr & 0x8000) r = s.size - 1 - r;
    r &= s.size - 1;
    const int pal = (attr >> 9) & 7;
    const uint16_t base = static_cast<uint16_t>((((attr >> 12) & 3) * 4 + 2) << 12 | 0x0480 | (pal < 4 ? 0x0200 : 0) |
                                                pal << 4);
    int name = (p.reg.obsel & 7) * 0x2000;
    if (attr & 0x100) name += (((p.reg.obsel >> 3) & 3) + 1) * 0x1000;
    for (int sl = 0; sl < s.size / 8; sl++) {
      const int sx = s.x + sl * 8;
      if (!(sx > -8 && sx < 256)) continue;
      if (++slivers == 35 && !no_limits) {
        m->time_over = true;
        return;
      }
      const int c = (attr & 0x4000) ? s.size - 8 - sl * 8 : sl * 8;
      const int tile = attr & 0xFF;
      const int word = ((((tile & 0xF0) + (r >> 3) * 16 + (((c >> 3) + tile) & 0x0F)) * 16) + name + (r & 7)) & 0x7FFF;
      const uint16_t p01 = p.vram[word], p23 = p.vram[(word + 8) & 0x7FFF];
      for (int px = 0; px < 8; px++) {
        const int bit = 7 - ((attr & 0x4000) ? 7 - px : px);
        const int colour = ((p01 >> bit) & 1) | ((p01 >> (bit + 8)) & 1) << 1 | ((p23 >> bit) & 1) << 2 |
                           ((p23 >> (bit + 8)) & 1) << 3;
        if (colour) m->line[sx + px + kPpuLineOrigin] = static_cast<uint16_t>(base | colour);
      }
    }
  }
}
}  // namespace

TEST_F(PpuRender, CrowdedRandomSpriteLinesMatchThePlainScan) {
  std::mt19937 rng(4242);
  SpriteModel want;
  for (int state = 0; state < 60; state++) {
    crowd_sprites(rng);
    ppu->odd_frame = static_cast<uint8_t>(rng() % 2);
    const bool no_limits = rng() % 4 == 0;
    ppu->render_flags = no_limits ? 8u : 0u;
    for (int line = 1; line <= 240; line++) {
      // The line driver's clearing: only the entries the last lines drew
      // go back to the backdrop, so a column left over would show here.
      ppu_sprites_clear_line(ppu);
      ppu->range_over = ppu->time_over = 0;
      ppu_evaluateSprites(ppu, line);
      model_sprite_line(*ppu, line, no_limits, &want);
      ASSERT_EQ(ppu->range_over != 0, want.range_over) << "state " << state << " line " << line;
      ASSERT_EQ(ppu->time_over != 0, want.time_over) << "state " << state << " line " << line;
      for (int e = 0; e < kPpuLineColumns; e++)
        ASSERT_EQ(ppu->obj_line[e], want.line[e]) << "state " << state << " line " << line << " x " << e - kPpuLineOrigin;
    }
  }
}

// A line where nothing reads the sprite line only counts the slivers: the
// range and time flags and the result are those of the drawing pass, and the
// line stays clear.
TEST_F(PpuRender, CountingOnlySpriteLinesKeepTheFlagsOfTheDrawingPass) {
  std::mt19937 rng(4343);
  for (int state = 0; state < 40; state++) {
    crowd_sprites(rng);
    ppu->render_flags = rng() % 4 == 0 ? 8u : 0u;
    for (int line = 1; line <= 240; line++) {
      ppu_sprites_clear_line(ppu);
      ppu->range_over = ppu->time_over = 0;
      const bool drew = ppu_evaluateSprites(ppu, line);
      const uint8_t range = ppu->range_over, time = ppu->time_over;
      ppu_sprites_clear_line(ppu);
      ppu->range_over = ppu->time_over = 0;
      ASSERT_EQ(ppu_evaluateSprites(ppu, line, false), drew) << "state " << state << " line " << line;
      ASSERT_EQ(ppu->range_over, range) << "state " << state << " line " << line;
      ASSERT_EQ(ppu->time_over, time) << "state " << state << " line " << line;
      for (int e = 0; e < kPpuLineColumns; e++) ASSERT_EQ(ppu->obj_line[e], kPpuBackdrop) << "line " << line;
    }
  }
}

// The line driver draws the sprite line only when a screen shows the sprite
// layer; the overflow flags of a frame come out the same either way.
TEST_F(PpuRender, SpriteFlagsDoNotDependOnTheLayerBeingShown) {
  // 16x16 sprites from y = 20 on: 43 start on line 21, 64 slivers in reach.
  for (int i = 0; i < 128; i++) sprite(i, 8 * (i % 30), 20 + (i % 3), 0, true);
  w(0x00, 0x0F);
  w(0x01, 0x00);
  for (uint8_t tm : {0x11, 0x01, 0x00}) {
    for (bool tile : {true, false}) {
      w(0x2C, tm);
      run(0, tile);
      for (int line = 1; line <= 20; line++) run(line, tile);
      EXPECT_EQ(ppu_read(ppu, 0x3E) & 0xC0, 0) << int(tm) << " tile " << tile;
      run(21, tile);
      EXPECT_EQ(ppu_read(ppu, 0x3E) & 0xC0, 0xC0) << int(tm) << " tile " << tile;
    }
  }
}

TEST_F(PpuRender, NineBitSpriteXWrapsUnlessTheFrameReachesIt) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x2C, 0x10);
  w(0x01, 0x00);
  for (int t = 0; t < 4; t++) solid_tile(0, t, 4, 1);
  sprite(0, 500, 0, 0, true);  // 16 pixels wide: columns -12..3
  run(1);
  EXPECT_NE(obj_at(0), kPpuBackdrop);
  EXPECT_NE(obj_at(3), kPpuBackdrop);
  EXPECT_EQ(obj_at(4), kPpuBackdrop);
  // Only slivers that reach the picture are fetched: -4..3, not -12..-5.
  EXPECT_NE(obj_at(-4), kPpuBackdrop);
  EXPECT_EQ(obj_at(-5), kPpuBackdrop);

  ppu->ws.ws_extra_space = ppu->ws.ws_extra_left = ppu->ws.ws_extra_right = 272;
  run(1);
  EXPECT_NE(obj_at(500), kPpuBackdrop);
  EXPECT_EQ(obj_at(0), kPpuBackdrop);
}

TEST_F(PpuRender, ExtraObjectsSortAmongSpritesByOamSlot) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x2C, 0x10);
  solid_tile(0, 1, 4, 1);
  for (int i : {4, 5, 6}) sprite(i, 10 * i, 0, 1);
  uint16_t pixels[64];
  for (uint16_t &p : pixels) p = 0x8000 | 0x7C00;
  PpuExtraObject obj{};
  obj.x = 0;
  obj.y = 1;
  obj.width = 64;
  obj.height = 1;
  obj.stride = 64;
  obj.priority = 3;
  obj.math = 1;
  obj.oam_slot = 5;
  obj.order = 1;
  obj.pixels = pixels;
  PpuSetExtraObjects(ppu, &obj, 1);
  run(1);
  EXPECT_EQ(obj_at(40) & 0xFF, 0x80 | 1);         // sprite 4 wins
  EXPECT_EQ(obj_at(50) & 0xFF, 0x80 | 1);         // sprite 5 wins (equal slot, real sprite first)
  EXPECT_EQ(obj_at(60), (3 << 14) | 0x2480 | 0x40);  // covers sprite 6
  EXPECT_EQ(px(60, 0), rgb(0, 0, 255));           // drawn in its own colour
  PpuSetExtraObjects(ppu, nullptr, 5);
  EXPECT_EQ(ppu->extra_object_count, 0);
}

TEST_F(PpuRender, ColourMathWithFixedColourAndSubScreen) {
  w(0x00, 0x0F);
  w(0x05, 0x01);
  w(0x07, 0x04);
  w(0x0B, 0x02);
  w(0x08, 0x08);  // BG2 map at $0800
  w(0x0B, 0x22);  // BG1 and BG2 characters at $2000
  solid_tile(0x2000, 1, 4, 1);
  for (int i = 0; i < 32; i++) ppu->vram[0x0400 + i] = 1;
  ppu->vram[0x0800] = (1 << 10) | 1;  // BG2 only in its first tile column
  cgram(1, 10 | (10 << 5) | (10 << 10));
  cgram(17, 4 | (6 << 5) | (8 << 10));
  cgram(0, 0);
  w(0x2C, 0x01);  // main: BG1
  w(0x2D, 0x02);  // sub: BG2
  w(0x32, 0x20 | 3);
  w(0x32, 0x40 | 5);
  w(0x32, 0x80 | 7);
  auto channel = [](int c) { return (((c << 3) | (c >> 2)) * 15 * 4370) >> 16; };
  struct Case {
    const char *what;
    uint8_t cgwsel, cgadsub;
    int x;
    int r, g, b;
  } cases[] = {
      {"no math", 0x00, 0x00, 0, 10, 10, 10},
      {"add fixed colour", 0x00, 0x01, 0, 13, 15, 17},
      {"add fixed, half", 0x00, 0x41, 0, 6, 7, 8},
      {"subtract fixed", 0x00, 0x81, 0, 7, 5, 3},
      {"add sub screen", 0x02, 0x01, 0, 14, 16, 18},
      {"add sub screen, half", 0x02, 0x41, 0, 7, 8, 9},
      {"sub backdrop: fixed colour, not halved", 0x02, 0x41, 8, 13, 15, 17},
      {"subtract sub screen", 0x02, 0x81, 0, 6, 4, 2},
      {"math prevented everywhere", 0x32, 0x01, 0, 10, 10, 10},
      {"clip to black everywhere", 0xC0, 0x00, 0, 0, 0, 0},
      {"clip, then add", 0xC0, 0x01, 0, 3, 5, 7},
      {"other layer's bit", 0x00, 0x02, 0, 10, 10, 10},
  };
  for (bool tile : {true, false}) {
    for (const Case &c : cases) {
      w(0x30, c.cgwsel);
      w(0x31, c.cgadsub);
      run(1, tile);
      EXPECT_EQ(px(c.x, 0), rgb(channel(c.r), channel(c.g), channel(c.b))) << c.what << " tile " << tile;
    }
  }
  // A channel that goes below 0 stops there on its own, the others not.
  w(0x32, 0x20 | 12);
  w(0x32, 0x40 | 5);
  w(0x32, 0x80 | 31);
  w(0x30, 0x00);
  for (bool tile : {true, false}) {
    w(0x31, 0x81);
    run(1, tile);
    EXPECT_EQ(px(0, 0), rgb(channel(0), channel(5), channel(0))) << "subtract, tile " << tile;
    w(0x31, 0xC1);
    run(1, tile);
    EXPECT_EQ(px(0, 0), rgb(channel(0), channel(2), channel(0))) << "subtract, half, tile " << tile;
  }
}

TEST_F(PpuRender, Mode0Bg4FollowsItsOwnColourMathBit) {
  w(0x00, 0x0F);
  w(0x0A, 0x04);  // BG4 map at $0400
  w(0x0C, 0x20);  // BG4 characters at $2000
  solid_tile(0x2000, 1, 2, 1);
  ppu->vram[0x0400] = 1;
  cgram(96 + 1, 8);
  w(0x2C, 0x08);
  w(0x32, 0x20 | 4);
  w(0x31, 0x08);  // BG4 bit only
  run(1);
  EXPECT_EQ(main_at(0) & 0xFF, 97);
  EXPECT_EQ(px(0, 0), rgb(((12 << 3) | 3) * 15 * 4370 >> 16, 0, 0));
  w(0x31, 0x02);  // BG2's bit must not apply
  run(1);
  EXPECT_EQ(px(0, 0), rgb(((8 << 3) | 2) * 15 * 4370 >> 16, 0, 0));
}

TEST_F(PpuRender, Modes4To6AreNotDrawnAsMode7) {
  w(0x00, 0x0F);
  w(0x07, 0x04);
  w(0x0B, 0x02);
  w(0x2C, 0x01);
  const uint8_t ramp[8] = {1, 2, 3, 4, 5, 6, 7, 200};
  for (int r = 0; r < 8; r++) tile_row(0x2000, 1, 8, r, ramp);
  for (int i = 0; i < 32; i++) ppu->vram[0x0400 + i] = 0x2000 | 1;
  // Mode 4 BG1 is an 8bpp tile layer: colour index is the pixel itself.
  w(0x05, 0x04);
  run(1);
  EXPECT_EQ(main_at(0), kPpuOrderedBg1High + 1);
  EXPECT_EQ(main_at(7), kPpuOrderedBg1High + 200);
  // Mode 5 and 6 BG1 are 4bpp tiles read at double horizontal resolution.
  for (int r = 0; r < 8; r++) tile_row(0x2000, 1, 4, r, ramp);
  for (uint8_t mode : {5, 6}) {
    w(0x05, mode);
    run(1);
    EXPECT_EQ(main_at(0) & 0xF000, kPpuOrderedBg1High) << int(mode);
    EXPECT_EQ(main_at(0) & 0xFF, 2) << int(mode);  // hires: pixel 1 of the main screen
    EXPECT_EQ(main_at(1) & 0xFF, 4) << int(mode);
  }
}

TEST_F(PpuRender, OffsetModesLayerBehindSpritesInConsoleOrder) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x05, 0x02);
  w(0x07, 0x04);
  w(0x08, 0x08);
  w(0x0B, 0x22);
  w(0x2C, 0x13);
  solid_tile(0x2000, 1, 4, 1);
  solid_tile(0, 1, 4, 2);
  ppu->vram[0x0800] = 0x2000 | 1;  // BG2 high at column 0
  ppu->vram[0x0400 + 1] = 1;       // BG1 low at column 8
  sprite(0, 0, 0, (2 << 12) | 1);  // priority 2 over BG2 high
  sprite(1, 8, 0, (1 << 12) | 1);  // priority 1 over BG1 low
  for (bool tile : {true, false}) {
    cgram(0x80 + 2, 0x001F);
    cgram(1, 0x03E0);
    cgram(16 + 1, 0x03E0);
    run(1, tile);
    EXPECT_EQ(px(0, 0), rgb(255, 0, 0)) << tile;
    EXPECT_EQ(px(8, 0), rgb(255, 0, 0)) << tile;
  }
}

TEST_F(PpuRender, Mode7OutsideAreaRules) {
  w(0x00, 0x0F);
  w(0x05, 0x07);
  w(0x2C, 0x01);
  w16(0x1B, 0x0100);  // identity matrix
  w16(0x1E, 0x0100);
  for (int i = 0; i < 64; i++) ppu->vram[i] = static_cast<uint16_t>(7 << 8);  // tile 0 pixels = 7
  for (int i = 0; i < 128 * 128; i++) ppu->vram[i] = static_cast<uint16_t>((ppu->vram[i] & 0xFF00) | 1);
  for (int i = 0; i < 64; i++) ppu->vram[64 + i] = static_cast<uint16_t>((ppu->vram[64 + i] & 0xFF) | (9 << 8));
  w(0x0D, 0x00);  // M7HOFS: start at x = -8 (outside the plane)
  w(0x0D, 0x00);
  ppu->reg.m7hofs = 0x1FF8;
  struct Case {
    uint8_t m7sel;
    uint16_t outside;  // entry at screen x 0 (plane x -8)
  } cases[] = {{0x00, 0x5000 + 9}, {0x80, kPpuBackdrop}, {0xC0, 0x5000 + 7}};
  for (const Case &c : cases) {
    w(0x1A, c.m7sel);
    run(1);
    EXPECT_EQ(main_at(0), c.outside) << int(c.m7sel);
    EXPECT_EQ(main_at(8), 0x5000 + 9) << int(c.m7sel);
  }
}

TEST_F(PpuRender, MosaicOfSizeOneNeverTakesTheMosaicDrawers) {
  w(0x00, 0x0F);
  w(0x05, 0x01);
  w(0x07, 0x04);
  w(0x0B, 0x02);
  w(0x2C, 0x01);
  const uint8_t ramp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int r = 0; r < 8; r++) tile_row(0x2000, 1, 4, r, ramp);
  for (int i = 0; i < 32; i++) ppu->vram[0x0400 + i] = 1;
  w(0x06, 0x0F);
  run(1);
  for (int x = 0; x < 8; x++) EXPECT_EQ(main_at(x) & 15, x + 1);
  w(0x06, 0x31);  // 4x4 blocks on BG1
  run(1);
  for (int x = 0; x < 8; x++) EXPECT_EQ(main_at(x) & 15, x < 4 ? 1 : 5) << x;
}

TEST_F(PpuRender, WindowsMaskLayersAndClipColour) {
  w(0x00, 0x0F);
  cgram(0, 0x7FFF);
  w(0x26, 10);
  w(0x27, 19);
  w(0x30, 0x40);  // clip to black outside the colour window
  w(0x25, 0x20);  // colour window: window 1
  for (bool tile : {true, false}) {
    run(1, tile);
    EXPECT_EQ(px(9, 0), 0u) << tile;
    EXPECT_EQ(px(10, 0), rgb(255, 255, 255)) << tile;
    EXPECT_EQ(px(19, 0), rgb(255, 255, 255)) << tile;
    EXPECT_EQ(px(20, 0), 0u) << tile;
  }
}

TEST_F(PpuRender, RenderTargetRowsOutsideTheBufferAreNotWritten) {
  std::vector<uint32_t> small(256 * 224, 0x11111111);
  ASSERT_TRUE(PpuBeginDrawing(ppu, small.data(), small.size() * 4, 1024, 1));
  cgram(0, 0x7FFF);
  w(0x00, 0x0F);
  run(224);
  EXPECT_EQ(small[223 * 256], 0xFFFFFFu);
  run(230);  // beyond the 224 bound rows: skipped, nothing overrun
  ppu->ws.ws_extra_space = 16;  // a frame wider than the pitch: skipped too
  small[0] = 0x22222222;
  run(1);
  EXPECT_EQ(small[0], 0x22222222u);
}

TEST_F(PpuRender, LayerCaptureRecordsTheLayersOwnPixels) {
  w(0x00, 0x0F);
  w(0x07, 0x04);  // BG1 map $0400
  w(0x08, 0x08);  // BG2 map $0800
  w(0x0B, 0x22);
  w(0x2C, 0x03);
  solid_tile(0x2000, 1, 4, 7);
  ppu->vram[0x0400 + 1] = (3 << 10) | 1;  // BG1 at columns 8-15, palette 3
  ppu->vram[0x0800] = 0x2000 | (5 << 10) | 1;  // BG2 at columns 0-7, palette 5
  for (uint8_t mode : {1, 2}) {
    w(0x05, mode);
    ppu->ws.mode2_layer_capture = 2;
    memset(ppu->ws.mode2_capture, 0xEE, sizeof(ppu->ws.mode2_capture));
    run(1);
    EXPECT_EQ(ppu->ws.mode2_capture[0][0], 5 * 16 + 7) << int(mode);
    EXPECT_EQ(ppu->ws.mode2_capture[0][8], 0) << int(mode);  // BG2 transparent there, BG1 not recorded
    EXPECT_EQ(ppu->ws.mode2_bg1_palette[0][8], 3 * 16) << int(mode);
    EXPECT_EQ(ppu->ws.mode2_capture[1][0], 0xEE) << int(mode);  // other rows untouched
  }
  ppu->ws.mode2_layer_capture = 0;
  memset(ppu->ws.mode2_capture, 0xEE, sizeof(ppu->ws.mode2_capture));
  run(1);
  EXPECT_EQ(ppu->ws.mode2_capture[0][0], 0xEE);
}

TEST_F(PpuRender, FramesDrawnFromLineOneStillStartFresh) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x2C, 0x10);
  for (int i = 0; i < 33; i++) sprite(i, i * 7, 50, 1);
  for (int line = 1; line <= 224; line++) run(line);
  EXPECT_EQ(ppu_read(ppu, 0x3E) & 0x40, 0x40);
  const uint8_t field = ppu_read(ppu, 0x3F) & 0x80;
  sprite(32, 256, 240, 0);
  for (int line = 1; line <= 224; line++) run(line);
  EXPECT_EQ(ppu_read(ppu, 0x3E) & 0x40, 0);
  EXPECT_NE(ppu_read(ppu, 0x3F) & 0x80, field);
  // Drawing one line twice is not a new frame.
  run(224);
  EXPECT_NE(ppu_read(ppu, 0x3F) & 0x80, field);
}
