// A picture processor with a bound render target, and helpers that set it up
// through its ports the way a game does.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bindings.h"
#include "runtime/ppu/ppu_render.h"

class PpuFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kPitch = 1024;
  static constexpr int kRows = 240;

  void SetUp() override {
    ppu = ppu_init();
    ASSERT_NE(ppu, nullptr);
    frame.assign(kPitch / 4 * kRows, 0xDEADBEEF);
    ASSERT_TRUE(PpuBeginDrawing(ppu, frame.data(), frame.size() * 4, kPitch, 1));
  }
  void TearDown() override { ppu_free(ppu); }

  void w(uint8_t reg, uint8_t value) { ppu_write(ppu, reg, value); }
  void w16(uint8_t reg, uint16_t value) {  // the two-write registers, low byte first
    w(reg, static_cast<uint8_t>(value));
    w(reg, static_cast<uint8_t>(value >> 8));
  }
  void vaddr(uint16_t word_address) {
    w(0x16, static_cast<uint8_t>(word_address));
    w(0x17, static_cast<uint8_t>(word_address >> 8));
  }
  void vram(uint16_t word_address, uint16_t value) {
    w(0x15, 0x80);
    vaddr(word_address);
    w(0x18, static_cast<uint8_t>(value));
    w(0x19, static_cast<uint8_t>(value >> 8));
  }
  void cgram(uint8_t index, uint16_t colour) {
    w(0x21, index);
    w(0x22, static_cast<uint8_t>(colour));
    w(0x22, static_cast<uint8_t>(colour >> 8));
  }
  // Sprite i through OAM: 9-bit x, y, attribute word (tile, name bit, palette,
  // priority, flips), large size bit.
  void sprite(int i, int x, int y, uint16_t attr, bool large = false) {
    ppu->oam[i * 2] = static_cast<uint16_t>((x & 0xFF) | ((y & 0xFF) << 8));
    ppu->oam[i * 2 + 1] = attr;
    uint8_t &h = ppu->high_oam[i >> 2];
    int sh = (i & 3) * 2;
    h = static_cast<uint8_t>((h & ~(3 << sh)) | (((x >> 8) & 1) << sh) | ((large ? 1 : 0) << (sh + 1)));
  }
  // Random graphics and 128 sprites with their rows bunched around a few
  // lines, so that lines overflow; random sprite sizes, first sprite and
  // interlace.
  void crowd_sprites(std::mt19937 &rng) {
    for (uint16_t &v : ppu->vram) v = static_cast<uint16_t>(rng());
    const int band = static_cast<int>(rng() % 256);
    for (int i = 0; i < 128; i++) {
      const int y = rng() % 4 ? band + static_cast<int>(rng() % 40) : static_cast<int>(rng() % 256);
      sprite(i, static_cast<int>(rng() % 512), y & 0xFF, static_cast<uint16_t>(rng()), rng() % 3 == 0);
    }
    ppu->reg.obsel = static_cast<uint8_t>(rng());
    ppu->reg.oamaddl = static_cast<uint8_t>(rng());
    ppu->reg.oamaddh = static_cast<uint8_t>(rng() % 2 ? 0x80 : 0);
    ppu->reg.setini = static_cast<uint8_t>(rng() % 4 == 0 ? 2 : 0);
  }
  // Every sprite parked at x = -256, where no size reaches the picture.
  void hide_sprites() {
    for (int i = 0; i < 128; i++) sprite(i, 256, 240, 0);
  }
  // Encodes one row of a tile (pixels 0 = left) with 2, 4 or 8 planes at
  // character base `base` (words).
  void tile_row(uint32_t base, int tile, int bpp, int row, const uint8_t pixels[8]) {
    uint32_t a = base + static_cast<uint32_t>(tile) * 4 * bpp + row;
    for (int pair = 0; pair < bpp / 2; pair++) {
      uint16_t word = 0;
      for (int x = 0; x < 8; x++) {
        int bit = 7 - x;
        word |= static_cast<uint16_t>(((pixels[x] >> (2 * pair)) & 1) << bit);
        word |= static_cast<uint16_t>(((pixels[x] >> (2 * pair + 1)) & 1) << (8 + bit));
      }
      ppu->vram[(a + 8 * pair) & 0x7FFF] = word;
    }
  }
  // A whole tile of one colour.
  void solid_tile(uint32_t base, int tile, int bpp, uint8_t colour) {
    uint8_t row[8];
    for (int i = 0; i < 8; i++) row[i] = colour;
    for (int r = 0; r < 8; r++) tile_row(base, tile, bpp, r, row);
  }
  void run(int line, bool tile_renderer = true) {
    ppu->render_flags = (ppu->render_flags & ~1u) | (tile_renderer ? 1u : 0u);
    ppu_runLine(ppu, line);
  }
  static uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }
  uint32_t px(int x, int row) const { return frame[static_cast<size_t>(row) * (kPitch / 4) + x]; }
  uint16_t main_at(int x) const { return ppu->main_line[x + kPpuLineOrigin]; }
  uint16_t obj_at(int x) const { return ppu->obj_line[x + kPpuLineOrigin]; }

  Ppu *ppu = nullptr;
  std::vector<uint32_t> frame;
};
