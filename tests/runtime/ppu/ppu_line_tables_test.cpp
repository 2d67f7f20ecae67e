// The per-pixel renderer decodes a line's layers, windows and Mode 7 plane
// into tables once per line and resolves columns from them. On random machine
// states - mosaic, offset-per-tile, hires, interlace, direct colour, windows,
// widescreen extra columns with anchor bands and extra objects included - it
// must give exactly what the plain per-column fetches give.
#include <random>

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_backgrounds.h"
#include "runtime/ppu/ppu_palette.h"
#include "runtime/ppu/ppu_resolve.h"
#include "runtime/ppu/ppu_sprites.h"
#include "runtime/snes/state_stream.h"
#include "support/ppu_random_state.h"

namespace {

class PpuLineTables : public PpuFixture {
 protected:
  void randomise(std::mt19937 &rng, int mode) {
    testsupport::ppu_random_state(ppu, rng, mode, {.forced_blank = true, .mosaic = true});
  }

  // Extra columns on both sides (sometimes uneven), with anchor bands on some
  // layers and a couple of extra objects.
  void widen(std::mt19937 &rng) {
    PpuWidescreenSettings &ws = ppu->ws;
    ws.ws_extra_space = static_cast<uint16_t>(8 + rng() % 64);
    ws.ws_extra_left = static_cast<int16_t>(rng() % 2 ? ws.ws_extra_space : rng() % (ws.ws_extra_space + 1));
    ws.ws_extra_right = static_cast<int16_t>(rng() % 2 ? ws.ws_extra_space : rng() % (ws.ws_extra_space + 1));
    for (int slot = 0; slot < 2; slot++) {
      for (int layer = 0; layer < 4; layer++) {
        if (rng() % 2) continue;
        ws.ws_anchor_band.row0[slot][layer] = static_cast<uint8_t>(rng() % 120);
        ws.ws_anchor_band.row1[slot][layer] = static_cast<uint8_t>(100 + rng() % 125);
        ws.ws_anchor_band.x0[slot][layer] = static_cast<uint8_t>(rng() % 100);
        ws.ws_anchor_band.x1[slot][layer] = static_cast<uint8_t>(rng() % 256);
      }
    }
    for (uint16_t &p : object_pixels) p = static_cast<uint16_t>(rng());
    for (int i = 0; i < 2; i++) {
      PpuExtraObject &o = objects[i];
      o.x = static_cast<int32_t>(rng() % 400) - 72;
      o.y = static_cast<int32_t>(rng() % 200);
      o.width = 32;
      o.height = 32;
      o.stride = 32;
      o.priority = static_cast<uint8_t>(rng() % 4);
      o.math = static_cast<uint8_t>(rng() % 2);
      o.oam_slot = static_cast<int8_t>(rng() % 128);
      o.order = 1 + i;
      o.pixels = object_pixels;
    }
    PpuSetExtraObjects(ppu, objects, 2);
  }

  uint16_t object_pixels[32 * 32];
  PpuExtraObject objects[2];
};

TEST_F(PpuLineTables, BackgroundRowsMatchThePixelFetch) {
  uint16_t row[kPpuLineColumns];
  uint32_t colours[256], coloured[kPpuLineColumns];
  for (int mode = 0; mode < 8; mode++) {
    std::mt19937 rng(900 + mode);
    int straight_rows = 0;
    for (int state = 0; state < 12; state++) {
      for (uint32_t &c : colours) c = static_cast<uint32_t>(rng());
      randomise(rng, mode);
      for (int line : {1, 50, 111, 224}) {
        for (int layer = 0; layer < 4; layer++) {
          for (int screen = 0; screen < 2; screen++) {
            const int first = -static_cast<int>(rng() % 80);
            const int count = 256 - first + static_cast<int>(rng() % 80);
            ppu_bg_pixel_row(ppu, layer, first, count, line, screen, mode, row);
            for (int i = 0; i < count; i++) {
              int prio, palette;
              const int index = ppu_bg_pixel(ppu, layer, first + i, line, screen, mode, &prio, &palette);
              ASSERT_EQ(row[i], index | prio << 8 | palette << 9)
                  << "mode " << mode << " state " << state << " line " << line << " layer " << layer << " screen "
                  << screen << " x " << first + i;
            }
            // The same row straight into colours, where the layer scrolls plainly.
            if (screen || !ppu_bg_colour_row(ppu, layer, first, count, line, mode, colours, coloured)) continue;
            straight_rows++;
            for (int i = 0; i < count; i++)
              ASSERT_EQ(coloured[i], colours[row[i] & 0xFF])
                  << "mode " << mode << " state " << state << " line " << line << " layer " << layer << " x "
                  << first + i;
          }
        }
      }
    }
    // Modes 0, 1 and 3 have layers without offset-per-tile or hi-res.
    if (mode == 0 || mode == 1 || mode == 3) {
      EXPECT_GT(straight_rows, 0) << "mode " << mode;
    }
  }
}

// 2bpp rows go out through per-palette colour tables kept from row to row:
// long runs of rows with the same colours (tables in use), a backdrop colour
// that changes on every row (tables stay in use) and palette colours that
// change now and then or on every row (tables made anew, rows in between
// looked up per pixel) must all give the colours of the pixel fetch. Half
// the states have a black backdrop (what the tables hold for transparent
// pixels) and half a map without horizontal flips, as most pictures do.
TEST_F(PpuLineTables, TwoBitColourRowsFollowEveryPaletteChange) {
  uint16_t row[kPpuLineColumns];
  uint32_t colours[256], coloured[kPpuLineColumns];
  std::mt19937 rng(77);
  for (int mode : {0, 1}) {
    for (int state = 0; state < 16; state++) {
      randomise(rng, mode);
      ppu->reg.mosaic = 0;
      const bool black = (state / 4) % 2 != 0, unflipped = state >= 8;
      if (unflipped)
        for (uint16_t &v : ppu->vram) v &= 0xBFFF;
      for (uint32_t &c : colours) c = static_cast<uint32_t>(rng());
      if (black) colours[0] = 0;
      const int churn = state % 4;  // 0 none, 1 backdrop only, 2 now and then, 3 every row
      for (int n = 0; n < 300; n++) {
        if (churn >= 1) colours[0] = black && rng() % 2 ? 0 : static_cast<uint32_t>(rng());
        if (churn == 3 || (churn == 2 && rng() % 40 == 0)) colours[1 + rng() % 127] = static_cast<uint32_t>(rng());
        const int layer = mode == 0 ? static_cast<int>(rng() % 4) : 2;
        const int line = 1 + static_cast<int>(rng() % 224);
        const int first = rng() % 2 ? 0 : -static_cast<int>(rng() % 80);
        // Rows of one screen, shorter ones and now and then one of the
        // widest (more than 64 tile columns).
        const int kind = static_cast<int>(rng() % 8);
        const int count =
            kind < 4 ? 256 : kind < 7 ? 1 + static_cast<int>(rng() % 300) : 505 + static_cast<int>(rng() % 296);
        ASSERT_TRUE(ppu_bg_colour_row(ppu, layer, first, count, line, mode, colours, coloured));
        ppu_bg_pixel_row(ppu, layer, first, count, line, 0, mode, row);
        for (int i = 0; i < count; i++)
          ASSERT_EQ(coloured[i], colours[row[i] & 0xFF])
              << "mode " << mode << " state " << state << " row " << n << " layer " << layer << " x " << first + i;
      }
    }
  }
}

// A row drawn from a palette kept from earlier rows reads CGRAM as it is
// now: the entries it uses are brought up to date as it goes (the backdrop
// and each 2bpp palette it shows, or all of CGRAM for deeper rows), so it
// matches a row drawn from a palette made afresh, while CGRAM changes
// between rows - in the palettes shown, the backdrop, or elsewhere.
TEST_F(PpuLineTables, FollowingRowsReadCgramAsItIsNow) {
  uint32_t scale[32];
  for (int c = 0; c < 32; c++) scale[c] = static_cast<uint32_t>(c * 8 + 3);
  PpuOutputPalette kept{}, fresh{};
  uint32_t got[kPpuLineColumns], want[kPpuLineColumns];
  std::mt19937 rng(3030);
  for (int mode : {0, 1, 3}) {
    for (int state = 0; state < 6; state++) {
      randomise(rng, mode);
      ppu->reg.mosaic = 0;
      if (state % 2)
        for (uint16_t &v : ppu->vram) v &= 0xE3FF;  // every map entry on palette 0
      ppu_output_palette_update(&kept, ppu->cgram, scale);
      for (int n = 0; n < 200; n++) {
        const int changes = static_cast<int>(rng() % 4);
        for (int k = 0; k < changes; k++) {
          const int at = rng() % 3 == 0 ? 0 : rng() % 2 ? static_cast<int>(rng() % 16) : static_cast<int>(rng() % 256);
          ppu->cgram[at] = static_cast<uint16_t>(rng() & 0x7FFF);
        }
        const int layer = mode == 3 ? static_cast<int>(rng() % 2) : static_cast<int>(rng() % (mode == 0 ? 4 : 3));
        const int line = 1 + static_cast<int>(rng() % 224);
        const int first = -static_cast<int>(rng() % 64), count = 256 - first + static_cast<int>(rng() % 64);
        ppu_output_palette_update(&fresh, ppu->cgram, scale);
        const bool drew = ppu_bg_colour_row_following(ppu, layer, first, count, line, mode, &kept, got);
        ASSERT_EQ(drew, ppu_bg_colour_row(ppu, layer, first, count, line, mode, fresh.colour, want));
        if (!drew) continue;
        for (int i = 0; i < count; i++)
          ASSERT_EQ(got[i], want[i]) << "mode " << mode << " state " << state << " row " << n << " layer " << layer
                                     << " x " << first + i;
      }
      // Entries left behind are caught up by a whole comparison.
      ppu_output_palette_follow_cgram(&kept, ppu->cgram);
      for (int i = 0; i < 256; i++) ASSERT_EQ(kept.colour[i], fresh.colour[i]) << i;
    }
  }
}

// The console's Mode 7 fetch written out plainly: column x (flipped with
// M7SEL bit 0) at 8.8 plane position start + x * (M7A, M7C); outside the
// 1024 x 1024 plane with M7SEL bit 7 transparent, or tile 0 with bit 6;
// otherwise the map byte of the 8 x 8 cell and the character's pixel byte.
int plane_model(const Ppu *ppu, int32_t sx, int32_t sy, int x) {
  if (ppu->reg.m7sel & 1) x = 255 - x;
  const int64_t X = sx + int64_t{ppu->reg.m7[0]} * x, Y = sy + int64_t{ppu->reg.m7[2]} * x;
  const int64_t u = X >> 8, v = Y >> 8;  // plane pixel, floor
  int tile;
  if (u < 0 || u > 1023 || v < 0 || v > 1023) {
    if (ppu->reg.m7sel & 0x80) {
      if (!(ppu->reg.m7sel & 0x40)) return 0;
      tile = 0;
    } else {
      tile = ppu->vram[((v >> 3) & 127) * 128 + ((u >> 3) & 127)] & 0xFF;
    }
  } else {
    tile = ppu->vram[(v >> 3) * 128 + (u >> 3)] & 0xFF;
  }
  return ppu->vram[tile * 64 + (v & 7) * 8 + (u & 7)] >> 8;
}

// Whole rows (the row fetch steps the position instead of multiplying, and
// skips the plane-edge test when both ends of a row lie on the plane) and
// single pixels against the model: on random states, whose rows mostly
// leave the plane, and on states whose rows lie on it or cross its edge.
TEST_F(PpuLineTables, Mode7RowsMatchThePixelFetch) {
  std::mt19937 rng(31);
  uint8_t row[kPpuLineColumns];
  for (int state = 0; state < 400; state++) {
    randomise(rng, 7);
    const bool on_plane = state % 2;
    int32_t sx, sy;
    if (on_plane) {
      // A zoom or a turn of the plane, the row starting near its middle.
      for (int k = 0; k < 4; k++) ppu->reg.m7[k] = static_cast<int16_t>(static_cast<int>(rng() % 513) - 256);
      sx = static_cast<int32_t>(rng() % 0x40000);
      sy = static_cast<int32_t>(rng() % 0x40000);
    } else {
      ppu_mode7_line_start(ppu, 1 + static_cast<int>(rng() % 224), &sx, &sy);
    }
    const int mosaic = rng() % 3 ? 1 : 1 + static_cast<int>(rng() % 16);
    const int first = -static_cast<int>(rng() % 100);
    const int count = static_cast<int>(rng() % 8) == 0 ? static_cast<int>(rng() % 4)
                                                       : 256 - first + static_cast<int>(rng() % 100);
    ppu_mode7_row(ppu, sx, sy, first, count, mosaic, row);
    for (int i = 0; i < count; i++) {
      const int x = first + i;
      const int mx = x - ((x % mosaic) + mosaic) % mosaic;
      ASSERT_EQ(row[i], plane_model(ppu, sx, sy, mx))
          << "state " << state << " x " << x << " mosaic " << mosaic << " m7sel " << int(ppu->reg.m7sel);
      ASSERT_EQ(ppu_mode7_pixel(ppu, sx, sy, x), plane_model(ppu, sx, sy, x)) << "state " << state << " x " << x;
    }
  }
}

TEST_F(PpuLineTables, LineRendererMatchesThePlainPerPixelLoop) {
  constexpr uint32_t kWidePitch = 800 * 4;
  std::vector<uint32_t> wide(800 * 240);
  std::vector<uint32_t> expected(800);
  for (bool widescreen : {false, true}) {
    for (int mode = 0; mode < 8; mode++) {
      std::mt19937 rng((widescreen ? 700 : 500) + mode);
      for (int state = 0; state < 16; state++) {
        randomise(rng, mode);
        if (widescreen) {
          ASSERT_TRUE(PpuBeginDrawing(ppu, wide.data(), wide.size() * 4, kWidePitch, 0));
          widen(rng);
        } else {
          ASSERT_TRUE(PpuBeginDrawing(ppu, frame.data(), frame.size() * 4, kPitch, 0));
        }
        ppu_runLine(ppu, 0);
        for (int line : {1, 37, 112, 200, 224}) {
          uint32_t *row = widescreen ? &wide[(line - 1) * 800] : &frame[(line - 1) * (kPitch / 4)];
          const int width = 256 + 2 * ppu->ws.ws_extra_space;
          ppu_runLine(ppu, line);  // sprites and the line through the per-pixel renderer
          std::vector<uint32_t> got(row, row + width);
          ppu_draw_whole_line_reference(ppu, line);
          expected.assign(row, row + width);
          for (int c = 0; c < width; c++) {
            ASSERT_EQ(got[c], expected[c])
                << "widescreen " << widescreen << " mode " << mode << " state " << state << " line " << line
                << " column " << c << std::hex << " bgmode " << int(ppu->reg.bgmode) << " tm " << int(ppu->reg.tm)
                << " ts " << int(ppu->reg.ts) << " cgwsel " << int(ppu->reg.cgwsel) << " cgadsub "
                << int(ppu->reg.cgadsub);
          }
        }
        PpuSetExtraObjects(ppu, nullptr, 0);
        ppu->ws = PpuWidescreenSettings{};
      }
    }
  }
}

// Lines without clipping or colour math whose main screen is one background
// layer go out as that layer's colours without the line tables; windows,
// anchor bands, direct colour, mosaic and other layers beside it must all
// still give what the plain per-pixel loop gives.
TEST_F(PpuLineTables, SingleLayerLinesMatchThePlainPerPixelLoop) {
  constexpr uint32_t kWidePitch = 800 * 4;
  std::vector<uint32_t> wide(800 * 240);
  for (bool widescreen : {false, true}) {
    for (int mode = 0; mode < 8; mode++) {
      std::mt19937 rng((widescreen ? 1700 : 1500) + mode);
      for (int state = 0; state < 24; state++) {
        randomise(rng, mode);
        if (widescreen) {
          ASSERT_TRUE(PpuBeginDrawing(ppu, wide.data(), wide.size() * 4, kWidePitch, 0));
          widen(rng);
          if (rng() % 2) PpuSetExtraObjects(ppu, nullptr, 0);
        } else {
          ASSERT_TRUE(PpuBeginDrawing(ppu, frame.data(), frame.size() * 4, kPitch, 0));
        }
        PpuRegisters &r = ppu->reg;
        const int layer = static_cast<int>(rng() % 5);
        r.inidisp &= 0x7F;
        r.cgwsel &= rng() % 4 ? 0x31 : 0xF3;  // mostly no clipping and no sub screen
        r.cgwsel = static_cast<uint8_t>((r.cgwsel & 0xFE) | (rng() % 2));  // direct colour or not
        if (rng() % 2) r.cgadsub &= 0xC0;                                  // no source takes colour math
        if (rng() % 2) r.mosaic &= 0xF0;
        r.tm = static_cast<uint8_t>(1u << layer);
        if (rng() % 4 == 0) r.tm |= static_cast<uint8_t>(1u << (rng() % 5));
        if (rng() % 2) r.tmw = 0;
        if (widescreen && layer < 4 && rng() % 2) {  // an anchor band over the whole frame
          auto &a = ppu->ws.ws_anchor_band;
          a.row0[0][layer] = 0;
          a.row1[0][layer] = 225;
          a.x0[0][layer] = static_cast<uint8_t>(1 + rng() % 100);
          a.x1[0][layer] = static_cast<uint8_t>(a.x0[0][layer] + 1 + rng() % 150);
        }
        ppu_runLine(ppu, 0);
        for (int line : {1, 37, 112, 200, 224}) {
          uint32_t *row = widescreen ? &wide[(line - 1) * 800] : &frame[(line - 1) * (kPitch / 4)];
          const int width = 256 + 2 * ppu->ws.ws_extra_space;
          ppu_runLine(ppu, line);
          std::vector<uint32_t> got(row, row + width);
          ppu_draw_whole_line_reference(ppu, line);
          for (int c = 0; c < width; c++)
            ASSERT_EQ(got[c], row[c]) << "widescreen " << widescreen << " mode " << mode << " state " << state
                                      << " line " << line << " column " << c << std::hex << " bgmode "
                                      << int(r.bgmode) << " tm " << int(r.tm) << " tmw " << int(r.tmw)
                                      << " cgwsel " << int(r.cgwsel) << " cgadsub " << int(r.cgadsub);
        }
        PpuSetExtraObjects(ppu, nullptr, 0);
        ppu->ws = PpuWidescreenSettings{};
      }
    }
  }
}

// The line renderer keeps a mosaic layer's row for the later lines of its
// block. Every line of a frame rendered in order, with blocks of random
// sizes on every layer and, between some lines, map words written through
// the port, a scroll or BGMODE write, a mosaic write (a new block), a state
// load and a colour write (rows unchanged): each line must be what the plain
// per-pixel loop gives. Checked by breaking the kept row's key on purpose.
TEST_F(PpuLineTables, MosaicRowsFollowEveryChangeWithinABlock) {
  std::vector<uint8_t> saved(200000);
  int changes[6] = {};
  for (int mode = 0; mode < 7; mode++) {
    std::mt19937 rng(2500 + mode);
    for (int state = 0; state < 4; state++) {
      randomise(rng, mode);
      PpuRegisters &r = ppu->reg;
      r.inidisp &= 0x7F;
      r.mosaic = static_cast<uint8_t>((1 + rng() % 15) << 4 | 0x0F);
      StateStream save = state_stream_memory(saved.data(), saved.size(), true);
      ppu_saveload(ppu, &save);
      ASSERT_FALSE(save.failed);
      ppu_runLine(ppu, 0);
      for (int line = 1; line <= 224; line++) {
        const int layer = static_cast<int>(rng() % 4);
        const int change = static_cast<int>(rng() % 24);
        if (change < 6) changes[change]++;
        switch (change) {
          case 0:  // map words of a layer
            w(0x15, 0x80);
            vaddr(static_cast<uint16_t>(((r.bgsc[layer] & 0xFC) << 8) + rng() % 1024));
            for (int k = 0; k < 256; k++) {
              w(0x18, static_cast<uint8_t>(rng()));
              w(0x19, static_cast<uint8_t>(rng()));
            }
            break;
          case 1:
            w16(static_cast<uint8_t>(0x0D + 2 * layer + rng() % 2), static_cast<uint16_t>(rng()));
            break;
          case 2:
            w(0x05, static_cast<uint8_t>((r.bgmode & 7) | (rng() & 0xF0)));
            break;
          case 3:
            w(0x06, static_cast<uint8_t>(rng() | 0x10));
            break;
          case 4: {
            StateStream load = state_stream_memory(saved.data(), save.position, false);
            ppu_saveload(ppu, &load);
            ASSERT_FALSE(load.failed);
            break;
          }
          case 5:
            w(0x32, static_cast<uint8_t>(rng()));
            break;
        }
        ppu_runLine(ppu, line);
        uint32_t *row = &frame[(line - 1) * (kPitch / 4)];
        std::vector<uint32_t> got(row, row + 256);
        ppu_draw_whole_line_reference(ppu, line);
        for (int c = 0; c < 256; c++)
          ASSERT_EQ(got[c], row[c]) << "mode " << mode << " state " << state << " line " << line << " column " << c
                                    << " change " << change << std::hex << " mosaic " << int(r.mosaic);
      }
    }
  }
  for (int change = 0; change < 6; change++) EXPECT_GT(changes[change], 20) << "change " << change;
}

}  // namespace
