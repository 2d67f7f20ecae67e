// The SA-1 driven through both of its buses: the main CPU's entry points and
// the SA-1's own bus callbacks on its interpreter record. Math unit, bit
// reader, timer, DMA, protection, vectors, register reads, character
// conversion against a bitplane conversion written here, the Super MMC,
// the span clocking against 2-clock stepping, NMI delivery and save states.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "runtime/cpu/interp816.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/sa1.h"

namespace {

struct Sa1Fixture : ::testing::Test {
  std::vector<uint8_t> rom, bw;
  Sa1 *s = nullptr;
  void SetUp() override { make(0x100000, 0x40000); }
  void TearDown() override { sa1_destroy(s); }
  void make(uint32_t rom_size, uint32_t bw_size) {
    sa1_destroy(s);
    rom.assign(rom_size, 0);
    for (uint32_t i = 0; i < rom_size; i++) rom[i] = (uint8_t)(i * 7 + (i >> 8) * 3 + (i >> 16));
    bw.assign(bw_size, 0);
    s = sa1_create(rom.data(), rom_size, bw_size ? bw.data() : nullptr, bw_size);
    ASSERT_TRUE(s);
  }
  // SA-1 side accesses, through its interpreter's bus callbacks.
  void sw(uint32_t a, uint8_t v) {
    Interp816 *c = sa1_interp(s);
    c->write(c->user, a, v);
  }
  uint8_t sr(uint32_t a) {
    Interp816 *c = sa1_interp(s);
    return c->read(c->user, a);
  }
  void sw16(uint32_t a, uint16_t v) {
    sw(a, (uint8_t)v);
    sw(a + 1, (uint8_t)(v >> 8));
  }
  // Main-CPU side.
  void cw(uint8_t bank, uint16_t a, uint8_t v) { sa1_cpu_write(s, bank, a, v); }
  uint8_t cr(uint8_t bank, uint16_t a, uint8_t open_bus = 0xEE) { return sa1_cpu_read(s, bank, a, open_bus); }
  const uint8_t *img() { return sa1_register_image(s); }
  uint64_t result() {
    uint64_t r = 0;
    for (int i = 0; i < 5; i++) r |= (uint64_t)sr(0x2306 + i) << (8 * i);
    return r;
  }
};

TEST_F(Sa1Fixture, MathUnit) {
  struct Case {
    const char *what;
    uint8_t mode;
    uint16_t a, b;
    uint64_t result;
  } cases[] = {
      {"divide by 0", 1, 1234, 0, 0},
      {"-7 / 2: quotient -4, remainder 1", 1, (uint16_t)-7, 2, 0x0001FFFCull},
      {"100 / 7", 1, 100, 7, 0x0002000Eull},
      {"-1 x 1", 0, 0xFFFF, 1, 0x00FFFFFFFFull},
      {"$7FFF x $7FFF", 0, 0x7FFF, 0x7FFF, 0x3FFF0001ull},
      {"-32768 x -32768", 0, 0x8000, 0x8000, 0x40000000ull},
  };
  for (const Case &c : cases) {
    sw(0x2250, c.mode);
    sw16(0x2251, c.a);
    sw16(0x2253, c.b);
    EXPECT_EQ(result(), c.result) << c.what;
    EXPECT_EQ(img()[92] | img()[93] << 8, 0) << c.what << ": the multiplier or divisor is cleared";
    if (c.mode == 1) {
      EXPECT_EQ(img()[90] | img()[91] << 8, 0) << c.what << ": the dividend is cleared";
    }
  }
  // Cumulative sums: overflow once a bit at or above bit 40 is set.
  sw(0x2250, 2);
  EXPECT_EQ(result(), 0u);
  for (int i = 0; i < 1023; i++) {
    sw16(0x2251, 0x8000);
    sw16(0x2253, 0x8000);
  }
  EXPECT_EQ(result(), 1023ull << 30);
  EXPECT_EQ(sr(0x230B), 0x00);
  sw16(0x2251, 0x8000);
  sw16(0x2253, 0x8000);
  EXPECT_EQ(result(), 0u);
  EXPECT_EQ(sr(0x230B), 0x80);
  sw(0x2250, 2);  // bit 1 clears the sum
  sw16(0x2251, 3);
  sw16(0x2253, 5);
  EXPECT_EQ(result(), 15u);
}

TEST_F(Sa1Fixture, VariableLengthReader) {
  uint8_t *iram = sa1_iram(s);
  const uint8_t data[] = {0x34, 0x12, 0xCD, 0xAB, 0x78, 0x56};
  memcpy(iram + 0x100, data, sizeof data);
  auto seek = [&](uint32_t a) {
    sw(0x2259, (uint8_t)a);
    sw(0x225A, (uint8_t)(a >> 8));
    sw(0x225B, (uint8_t)(a >> 16));
  };
  // Auto-increment: the address moves at each read of $230D.
  seek(0x000100);
  sw(0x2258, 0x84);  // 4 bits
  EXPECT_EQ(sr(0x230C), 0x34);
  EXPECT_EQ(sr(0x230D), 0x12);
  EXPECT_EQ(sr(0x230C), 0x23);  // shifted by 4
  EXPECT_EQ(sr(0x230D), 0xD1);
  EXPECT_EQ(sr(0x230C), 0x12);
  EXPECT_EQ(img()[107], 0);
  EXPECT_EQ((img()[108] | img()[109] << 8), 0x0101);
  // A bit count of 0 reads 16 bits; fixed mode advances at the write.
  seek(0x000100);
  sw(0x2258, 0x80);
  EXPECT_EQ(img()[106], 16);
  sr(0x230D);
  EXPECT_EQ(sr(0x230C), 0xCD);
  seek(0x000100);
  sw(0x2258, 0x00);  // fixed, 16 bits: moves on now
  EXPECT_EQ(sr(0x230C), 0xCD);
  EXPECT_EQ(sr(0x230D), 0xAB);
  EXPECT_EQ(sr(0x230C), 0xCD);  // reads do not advance it
  sw(0x2258, 0x03);             // 3 more bits
  EXPECT_EQ(img()[107], 3);
  EXPECT_EQ(sr(0x230C), (uint8_t)(0x78ABCD >> 3));
  // ROM through the Super MMC.
  seek(0x008000);
  sw(0x2258, 0x88);
  EXPECT_EQ(sr(0x230C), rom[0]);
  EXPECT_EQ(sr(0x230D), rom[1]);
}

TEST_F(Sa1Fixture, TimerHMatchZeroFiresOncePerLineAtItsStart) {
  sw(0x2210, 0x01);  // H match only
  sw16(0x2212, 0);
  auto flag = [&]() { return (sr(0x2301) >> 6) & 1; };
  sa1_sync(s, 1362);
  EXPECT_EQ(flag(), 0);
  sa1_sync(s, 1364);
  EXPECT_EQ(flag(), 1);
  sw(0x220B, 0x40);
  sa1_sync(s, 2 * 1364 - 2);
  EXPECT_EQ(flag(), 0);
  sa1_sync(s, 2 * 1364);
  EXPECT_EQ(flag(), 1);
  sw(0x220B, 0x40);
  // H and V: only on the chosen line.
  sw(0x2210, 0x03);
  sw16(0x2212, 10);
  sw16(0x2214, 6);
  sa1_sync(s, 6 * 1364);
  EXPECT_EQ(flag(), 0);
  sa1_sync(s, 6 * 1364 + 40);
  EXPECT_EQ(flag(), 1);
  // The latch reads H in dots.
  sw(0x2211, 0);
  sa1_sync(s, 6 * 1364 + 40 + 400);
  uint8_t h_lo = sr(0x2302);
  EXPECT_EQ(h_lo | sr(0x2303) << 8, 100);
  EXPECT_EQ(sr(0x2304), 0);
}

TEST_F(Sa1Fixture, NormalDmaOfCountZeroMoves65536Bytes) {
  sw(0x2227, 0x80);  // SA-1 BW-RAM writes on
  sw(0x2230, 0x84);  // DMA on, ROM to BW-RAM
  sw(0x2232, 0x00);
  sw(0x2233, 0x00);
  sw(0x2234, 0xC0);  // banks $C0-$FF: linear ROM
  sw(0x2238, 0);
  sw(0x2239, 0);
  sw(0x2235, 0x00);
  sw(0x2236, 0x00);
  EXPECT_EQ(bw[0], 0) << "a BW-RAM destination starts at the top byte";
  sw(0x2237, 0x00);
  for (uint32_t i = 0; i < 65536; i++) ASSERT_EQ(bw[i], rom[i]) << i;
  EXPECT_EQ(bw[65536], 0);
  EXPECT_EQ(img()[68] | img()[69] << 8, 0);
  EXPECT_EQ((sr(0x2301) >> 5) & 1, 1);
  // ROM to I-RAM starts at the middle destination byte.
  sw(0x2230, 0x80);
  sw(0x2238, 16);
  sw(0x2235, 0x20);
  sw(0x2236, 0x00);
  EXPECT_EQ(memcmp(sa1_iram(s) + 0x20, rom.data() + 0x10000, 16), 0);
}

TEST_F(Sa1Fixture, BwRamProtectionBoundary) {
  auto cpu_bw = [&](uint32_t off, uint8_t v) { cw((uint8_t)(0x40 + (off >> 16)), (uint16_t)off, v); };
  for (uint8_t size : {0, 3, 9}) {
    uint32_t boundary = 256u << size;
    cw(0, 0x2228, size);
    cpu_bw(boundary - 1, 0x11);
    sw(0x400000 + boundary, 0x22);
    cpu_bw(boundary + 1, 0x33);
    EXPECT_EQ(bw[boundary - 1], 0) << "below " << boundary;
    EXPECT_EQ(bw[boundary], 0x22) << size;
    EXPECT_EQ(bw[boundary + 1], 0x33) << size;
    bw[boundary] = bw[boundary + 1] = 0;
  }
  cw(0, 0x2226, 0x80);  // main-CPU enable lifts it for every writer
  sw(0x400000, 0x44);
  EXPECT_EQ(bw[0], 0x44);
}

TEST_F(Sa1Fixture, LeavingResetStartsAtTheResetVectorWithIramLocked) {
  cw(0, 0x2203, 0x34);
  cw(0, 0x2204, 0x92);
  sw(0x222A, 0xFF);
  EXPECT_EQ(img()[49], 0xFF);
  EXPECT_EQ(img()[2], 1);
  cw(0, 0x2200, 0x00);
  Interp816 *cpu = sa1_interp(s);
  EXPECT_EQ(cpu->PC, 0x9234);
  EXPECT_EQ(cpu->PB, 0);
  EXPECT_EQ(img()[49], 0);
  sw(0x3000, 0x55);
  EXPECT_EQ(sa1_iram(s)[0], 0);
  sw(0x222A, 0x01);
  sw(0x3000, 0x55);
  sw(0x0100, 0x66);
  EXPECT_EQ(sa1_iram(s)[0], 0x55);
  EXPECT_EQ(sa1_iram(s)[0x100], 0);
  // The main CPU has its own page enables.
  cw(0, 0x3200, 0x77);
  EXPECT_EQ(sa1_iram(s)[0x200], 0);
  cw(0, 0x2229, 0x04);
  cw(0, 0x3200, 0x77);
  EXPECT_EQ(sa1_iram(s)[0x200], 0x77);
  EXPECT_EQ(cr(0, 0x3200), 0x77);
}

TEST_F(Sa1Fixture, ReplacedVectors) {
  const uint16_t addrs[] = {0xFFEA, 0xFFEB, 0xFFEE, 0xFFEF};
  for (uint16_t a : addrs) {
    EXPECT_EQ(cr(0, a), rom[a & 0x7FFF]);
    EXPECT_EQ(sa1_cpu_memory_ptr(s, 0, a), rom.data() + (a & 0x7FFF));
  }
  sw16(0x220C, 0x1357);
  sw16(0x220E, 0x2468);
  sw(0x2209, 0x50);  // both replaced
  const uint8_t want[] = {0x57, 0x13, 0x68, 0x24};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(cr(0x00, addrs[i]), want[i]);
    EXPECT_EQ(cr(0x80, addrs[i]), want[i]);
    EXPECT_EQ(sr(addrs[i]), want[i]) << "SA-1 reads outside interrupt delivery";
    EXPECT_EQ(sa1_cpu_memory_ptr(s, 0, addrs[i]), nullptr);
  }
  EXPECT_EQ(cr(0, 0x2300) & 0x50, 0x50);
  sw(0x2209, 0x10);  // only NMI
  EXPECT_EQ(cr(0, 0xFFEE), rom[0x7FEE]);
  EXPECT_EQ(cr(0, 0xFFEA), 0x57);
}

TEST_F(Sa1Fixture, RegisterReads) {
  sw(0x2209, 0x85);  // IRQ to the main CPU, message 5
  cw(0, 0x2201, 0x80);
  EXPECT_TRUE(sa1_cpu_irq_pending(s));
  EXPECT_EQ(cr(0, 0x2300), 0x85);
  for (uint16_t a = 0x2301; a < 0x2400; a += 0x11) EXPECT_EQ(cr(0, a, 0x5A), 0x5A) << std::hex << a;
  cw(0, 0x2202, 0x80);
  EXPECT_FALSE(sa1_cpu_irq_pending(s));
  EXPECT_EQ(cr(0, 0x2300), 0x05);
  // SA-1 side: $2300 and write-only registers read $FF.
  for (uint16_t a : {0x2300, 0x2200, 0x2209, 0x2250, 0x230E, 0x23FF}) EXPECT_EQ(sr(a), 0xFF) << std::hex << a;
  cw(0, 0x2200, 0x20 | 0x80 | 0x10 | 0x03);  // held, IRQ and NMI to the SA-1, message 3
  EXPECT_EQ(sr(0x2301), 0x80 | 0x10 | 0x03);
  sw(0x220B, 0x90);
  EXPECT_EQ(sr(0x2301), 0x03);
  // Depth 3 is 2 bpp, width exponents 6 and 7 are 5.
  for (uint8_t w : {6, 7}) {
    cw(0, 0x2231, (uint8_t)(w << 2 | 3));
    EXPECT_EQ(img()[57], 5);
    EXPECT_EQ(img()[58], 2);
  }
}

TEST_F(Sa1Fixture, SuperMmcMapping) {
  make(0x800000, 0x2000);
  struct Case {
    uint8_t reg, value;  // $2220 + reg, or 0xFF for none
    uint8_t bank;
    uint16_t addr;
    uint32_t offset;
  } cases[] = {
      {0xFF, 0, 0x00, 0x8000, 0x000000}, {0xFF, 0, 0x1F, 0xFFFF, 0x0FFFFF}, {0xFF, 0, 0x20, 0x8000, 0x100000},
      {0xFF, 0, 0x80, 0x8000, 0x200000}, {0xFF, 0, 0xA0, 0x8123, 0x300123}, {0xFF, 0, 0xC0, 0x0000, 0x000000},
      {0xFF, 0, 0xD5, 0x1234, 0x151234}, {0xFF, 0, 0xFF, 0xFFFF, 0x3FFFFF}, {0, 0x85, 0x00, 0x8000, 0x500000},
      {0, 0x85, 0xC0, 0x0000, 0x500000}, {1, 0x06, 0x20, 0x8000, 0x100000}, {1, 0x06, 0xD0, 0x0010, 0x600010},
      {3, 0x87, 0xBF, 0xFFFF, 0x7FFFFF},
  };
  for (const Case &c : cases) {
    if (c.reg != 0xFF) cw(0, (uint16_t)(0x2220 + c.reg), c.value);
    uint8_t *p = sa1_cpu_memory_ptr(s, c.bank, c.addr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uint32_t)(p - rom.data()), c.offset) << std::hex << (int)c.bank << ":" << c.addr;
    EXPECT_EQ(cr(c.bank, c.addr), rom[c.offset]);
    EXPECT_EQ(sr((uint32_t)c.bank << 16 | c.addr), rom[c.offset]);
  }
  EXPECT_EQ(sa1_cpu_memory_ptr(s, 0x50, 0x0000), nullptr);
  EXPECT_EQ(cr(0x70, 0x0000, 0x3C), 0x3C);
  // A 3 MiB image: offsets reduce modulo the size.
  make(0x300000, 0);
  cw(0, 0x2220, 0x83);
  EXPECT_EQ(sa1_cpu_memory_ptr(s, 0, 0x8000), rom.data() + (0x300000 % 0x300000));
  EXPECT_EQ(cr(0x40, 0x0000, 0x77), 0x77) << "no BW-RAM reads as open bus";
}

TEST_F(Sa1Fixture, BitmapViews) {
  sw(0x2227, 0x80);
  for (bool two_bpp : {false, true}) {
    std::fill(bw.begin(), bw.end(), 0);
    sw(0x223F, two_bpp ? 0x80 : 0x00);
    for (uint32_t p = 0; p < 16; p++) sw(0x600000 + p, (uint8_t)(p * 5));
    uint8_t mask = two_bpp ? 3 : 15;
    for (uint32_t p = 0; p < 16; p++) EXPECT_EQ(sr(0x600000 + p), (p * 5) & mask) << p;
    if (two_bpp) {
      EXPECT_EQ(bw[0], (0 | 1 << 2 | 2 << 4 | 3 << 6));  // 0, 5, 10, 15 as 2-bit pixels
    } else {
      EXPECT_EQ(bw[0], 0x50);
    }
    // The $6000 window in bitmap mode addresses the same pixels.
    sw(0x2225, 0x80);
    EXPECT_EQ(sr(0x006003), (3 * 5) & mask);
    sw(0x2225, 0x00);
    EXPECT_EQ(sr(0x006000), bw[0]);
  }
}

// Packs an 8x8 tile of pixel values into a bitmap of `line_bytes` per line
// and returns the bitplane form the PPU reads: rows of plane pairs, plane
// pairs 16 bytes apart.
std::vector<uint8_t> planar(const uint8_t px[8][8], unsigned bpp) {
  std::vector<uint8_t> out(8 * bpp, 0);
  for (unsigned y = 0; y < 8; y++)
    for (unsigned p = 0; p < bpp; p++) {
      uint8_t b = 0;
      for (unsigned x = 0; x < 8; x++) b |= (uint8_t)(((px[y][x] >> p) & 1) << (7 - x));
      out[16 * (p / 2) + 2 * y + (p % 2)] = b;
    }
  return out;
}

TEST_F(Sa1Fixture, CharacterConversionType1) {
  std::mt19937 rng(7);
  for (unsigned depth : {0u, 1u, 2u}) {
    for (unsigned width : {0u, 2u, 5u}) {
      unsigned bpp = 8 >> depth;
      std::vector<uint8_t> &mem = bw;
      for (auto &b : mem) b = (uint8_t)rng();
      uint32_t source = 0x2000;
      uint32_t line_bytes = (8u << width) * bpp / 8;
      unsigned columns = 1u << width;
      sw(0x2230, 0xB0);  // DMA, character conversion, type 1
      cw(0, 0x2231, (uint8_t)(width << 2 | depth));
      cw(0, 0x2232, (uint8_t)source);
      cw(0, 0x2233, (uint8_t)(source >> 8));
      cw(0, 0x2234, 0);
      cw(0, 0x2235, 0x00);
      cw(0, 0x2236, 0x31);  // destination I-RAM $3100: starts the conversion
      EXPECT_EQ(cr(0, 0x2300) & 0x20, 0x20) << "conversion IRQ flag";
      unsigned tile = columns > 1 ? columns + 1 : 3;  // row 1, column 1 (or row 3)
      unsigned col = tile % columns, row = tile / columns;
      uint8_t px[8][8];
      for (unsigned y = 0; y < 8; y++)
        for (unsigned x = 0; x < 8; x++) {
          uint32_t bitpos = (row * 8 + y) * line_bytes * 8 + (col * 8 + x) * bpp;
          px[y][x] = (uint8_t)((mem[source + bitpos / 8] >> (bitpos % 8)) & ((1u << bpp) - 1));
        }
      std::vector<uint8_t> want = planar(px, bpp);
      uint32_t tile_bytes = 64u >> depth;
      uint32_t o = source + tile * tile_bytes;
      std::vector<uint8_t> got;
      for (uint32_t t = 0; t < tile_bytes; t++) got.push_back(cr(0x40 + (uint8_t)((o + t) >> 16), (uint16_t)(o + t)));
      EXPECT_EQ(got, want) << "depth " << depth << " width " << width;
      EXPECT_EQ(memcmp(sa1_iram(s) + 0x100, want.data(), want.size()), 0);
      EXPECT_EQ(sa1_cpu_memory_ptr(s, 0x40, 0x0000), nullptr) << "converted reads only";
      cw(0, 0x2231, 0x80);  // end
      EXPECT_EQ(cr(0x40, (uint16_t)o), mem[o]);
    }
  }
}

TEST_F(Sa1Fixture, CharacterConversionType2) {
  std::mt19937 rng(11);
  for (unsigned depth : {0u, 1u, 2u}) {
    unsigned bpp = 8 >> depth;
    std::memset(sa1_iram(s), 0, 2048);
    uint8_t tiles[2][8][8];
    for (auto &t : tiles)
      for (auto &r : t)
        for (auto &p : r) p = (uint8_t)(rng() & ((1u << bpp) - 1));
    sw(0x2230, 0xA0);  // DMA, conversion, type 2; resets the line counter
    sw(0x2231, (uint8_t)depth);
    sw(0x2235, 0x7F);  // low bits of the destination are ignored
    sw(0x2236, 0x32);
    for (unsigned line = 0; line < 16; line++) {
      uint16_t base = (line & 1) ? 0x2248 : 0x2240;
      for (unsigned x = 0; x < 8; x++) sw(base + x, tiles[line >> 3][line & 7][x]);
    }
    uint32_t dest = 0x327F & ~((1u << (7 - depth)) - 1);
    for (int t = 0; t < 2; t++) {
      std::vector<uint8_t> want = planar(tiles[t], bpp);
      uint32_t at = (dest + t * (64u >> depth)) & 0x7FF;
      EXPECT_EQ(memcmp(sa1_iram(s) + at, want.data(), want.size()), 0) << "depth " << depth << " tile " << t;
    }
  }
}

// The SA-1 program of the clocking tests: timer IRQ on H match, then WAI in
// a loop counting wake-ups in X while the handler counts in Y.
std::vector<uint8_t> wai_program() {
  std::vector<uint8_t> code = {
      0x18, 0xFB,                    // clc / xce: native mode
      0xC2, 0x10,                    // rep #$10: 16-bit X and Y count
      0xA9, 0xFF, 0x8D, 0x2A, 0x22,  // lda #$FF / sta $222A: I-RAM writes (the stack)
      0xA9, 0x01, 0x8D, 0x10, 0x22,  // lda #$01 / sta $2210: H match only
      0xA9, 0x64, 0x8D, 0x12, 0x22,  // lda #100 / sta $2212
      0x9C, 0x13, 0x22,              // stz $2213
      0xA9, 0x40, 0x8D, 0x0A, 0x22,  // lda #$40 / sta $220A: timer IRQ
      0x58,                          // cli
      0xCB,                          // loop: wai
      0xE8,                          // inx
      0x80, 0xFC,                    // bra loop
      // handler at +32
      0x48, 0xA9, 0x40, 0x8D, 0x0B, 0x22,  // pha / lda #$40 / sta $220B
      0xC8, 0x68, 0x40,                    // iny / pla / rti
  };
  return code;
}

void start_program(Sa1 *s, std::vector<uint8_t> &rom, const std::vector<uint8_t> &code) {
  memcpy(rom.data(), code.data(), code.size());
  sa1_cpu_write(s, 0, 0x2203, 0x00);
  sa1_cpu_write(s, 0, 0x2204, 0x80);
  sa1_cpu_write(s, 0, 0x2207, 32);
  sa1_cpu_write(s, 0, 0x2208, 0x80);
  sa1_cpu_write(s, 0, 0x2200, 0x00);
}

TEST_F(Sa1Fixture, SpansMatchTwoClockStepping) {
  std::vector<uint8_t> rom2 = rom;
  Sa1 *stepped = sa1_create(rom2.data(), (uint32_t)rom2.size(), nullptr, 0);
  sa1_set_span_skipping(stepped, false);
  std::mt19937 rng(3);
  // Held, with the timer's three match kinds and both modes.
  struct TimerSetup {
    uint8_t mode;
    uint16_t h, v;
  } setups[] = {{0x01, 0, 0}, {0x01, 340, 0}, {0x03, 17, 100}, {0x02, 0, 261}, {0x82, 0, 400}, {0x83, 511, 3}};
  uint64_t clock = 0;
  for (const TimerSetup &t : setups) {
    for (Sa1 *x : {s, stepped}) {
      Interp816 *c = sa1_interp(x);
      c->write(c->user, 0x2210, t.mode);
      c->write(c->user, 0x2212, (uint8_t)t.h);
      c->write(c->user, 0x2213, (uint8_t)(t.h >> 8));
      c->write(c->user, 0x2214, (uint8_t)t.v);
      c->write(c->user, 0x2215, (uint8_t)(t.v >> 8));
    }
    for (int i = 0; i < 40; i++) {
      clock += rng() % 200000;
      sa1_sync(s, clock);
      sa1_sync(stepped, clock);
      uint32_t h1, h2;
      uint16_t v1, v2;
      sa1_timer_position(s, &h1, &v1);
      sa1_timer_position(stepped, &h2, &v2);
      ASSERT_EQ(h1, h2) << "setup " << (int)t.mode << " step " << i;
      ASSERT_EQ(v1, v2);
      ASSERT_EQ(sa1_master_clock(s), sa1_master_clock(stepped));
      ASSERT_EQ(memcmp(sa1_register_image(s), sa1_register_image(stepped), 128), 0) << "setup " << (int)t.mode;
      for (Sa1 *x : {s, stepped}) {
        Interp816 *c = sa1_interp(x);
        c->write(c->user, 0x220B, 0x40);
      }
    }
  }
  // Running a program that sleeps in WAI until timer IRQs wake it.
  std::vector<uint8_t> code = wai_program();
  start_program(s, rom, code);
  start_program(stepped, rom2, code);
  uint64_t start = clock;
  for (int i = 0; i < 60; i++) {
    clock += 1 + rng() % 50000;
    sa1_sync(s, clock);
    sa1_sync(stepped, clock);
    Interp816 *a = sa1_interp(s), *b = sa1_interp(stepped);
    ASSERT_EQ(sa1_instructions_executed(s), sa1_instructions_executed(stepped)) << i;
    ASSERT_EQ(sa1_master_clock(s), sa1_master_clock(stepped));
    ASSERT_EQ(a->X, b->X);
    ASSERT_EQ(a->Y, b->Y);
    ASSERT_EQ(a->PC, b->PC);
  }
  EXPECT_GT(sa1_interp(s)->Y, (clock - start) / 1364 / 2) << "one wake-up per line";
  sa1_destroy(stepped);
}

TEST_F(Sa1Fixture, NmiRunsItsHandlerOncePerRequest) {
  // reset: cli-free loop counting in X; NMI handler: inc Y, clear the flag.
  std::vector<uint8_t> code = {
      0x18, 0xFB,                    // clc / xce
      0xA9, 0xFF, 0x8D, 0x2A, 0x22,  // lda #$FF / sta $222A: I-RAM writes (the stack)
      0xA9, 0x10, 0x8D, 0x0A, 0x22,  // lda #$10 / sta $220A: NMI enable
      0xE8, 0x80, 0xFD,              // loop: inx / bra loop
      0xC8,                          // +15 handler: iny
      0xA9, 0x10, 0x8D, 0x0B, 0x22,  // lda #$10 / sta $220B
      0x40,                          // rti
  };
  memcpy(rom.data(), code.data(), code.size());
  cw(0, 0x2203, 0x00);
  cw(0, 0x2204, 0x80);
  cw(0, 0x2205, 0x0F);
  cw(0, 0x2206, 0x80);
  cw(0, 0x2200, 0x00);
  // The SA-1 runs inside a main-CPU access: the main CPU's instruction
  // address, which its diagnostics read, must survive it.
  g_interp816_cur_pc = 0x123456;
  sa1_sync(s, 2000);
  EXPECT_EQ(g_interp816_cur_pc, 0x123456u);
  EXPECT_EQ(sa1_interp(s)->Y, 0);
  for (int n = 1; n <= 3; n++) {
    cw(0, 0x2200, 0x10);
    sa1_sync(s, 2000 + 2000 * (uint64_t)n);
    EXPECT_EQ(sa1_interp(s)->Y, n);
    EXPECT_EQ(sr(0x2301) & 0x10, 0);
    EXPECT_GT(sa1_interp(s)->X, 0);
  }
}

// The IRQ line follows its sources: a timer IRQ the SA-1 cleared while its
// interrupts were masked is not taken once it unmasks them.
TEST_F(Sa1Fixture, ClearedIrqSourceIsNotTakenLater) {
  std::vector<uint8_t> code = {
      0x18, 0xFB,                    // clc / xce
      0xA9, 0xFF, 0x8D, 0x2A, 0x22,  // lda #$FF / sta $222A
      0xA9, 0x01, 0x8D, 0x10, 0x22,  // lda #$01 / sta $2210: H match 0
      0xA9, 0x40, 0x8D, 0x0A, 0x22,  // lda #$40 / sta $220A: timer IRQ (masked by I)
      0x2C, 0x01, 0x23,              // +17 wait: bit $2301
      0x50, 0xFB,                    // bvc wait (bit 6: timer flag)
      0x9C, 0x10, 0x22,              // stz $2210: no more matches
      0xA9, 0x40, 0x8D, 0x0B, 0x22,  // lda #$40 / sta $220B: clear the flag
      0x58,                          // cli
      0xE8, 0x80, 0xFD,              // loop: inx / bra loop
      0xC8, 0x40,                    // +34 handler: iny / rti
  };
  memcpy(rom.data(), code.data(), code.size());
  cw(0, 0x2203, 0x00);
  cw(0, 0x2204, 0x80);
  cw(0, 0x2207, 34);
  cw(0, 0x2208, 0x80);
  cw(0, 0x2200, 0x00);
  sa1_sync(s, 1364 * 4);
  EXPECT_GT(sa1_interp(s)->X, 0) << "reached the loop";
  EXPECT_EQ(sa1_interp(s)->Y, 0);
}

// While an IRQ source is up the SA-1's reads of the vector give its own IRQ
// vector, also with I set; before any source is up they give the ROM bytes.
TEST_F(Sa1Fixture, MaskedIrqStillServesTheSa1Vector) {
  std::vector<uint8_t> code = {
      0x78, 0x18, 0xFB,              // sei / clc / xce
      0xA9, 0xFF, 0x8D, 0x2A, 0x22,  // lda #$FF / sta $222A
      0xAD, 0xEE, 0xFF, 0x8D, 0x02, 0x30,  // lda $FFEE / sta $3002: no IRQ yet
      0xA9, 0x01, 0x8D, 0x10, 0x22,  // lda #$01 / sta $2210: H match 0
      0xA9, 0x40, 0x8D, 0x0A, 0x22,  // lda #$40 / sta $220A: timer IRQ (masked by I)
      0x2C, 0x01, 0x23,              // wait: bit $2301
      0x50, 0xFB,                    // bvc wait (bit 6: timer flag)
      0xAD, 0xEE, 0xFF, 0x8D, 0x00, 0x30,  // lda $FFEE / sta $3000
      0xAD, 0xEF, 0xFF, 0x8D, 0x01, 0x30,  // lda $FFEF / sta $3001
      0x80, 0xFE,                    // bra *
  };
  memcpy(rom.data(), code.data(), code.size());
  ASSERT_NE(rom[0x7FEE], 0x34);
  cw(0, 0x2203, 0x00);
  cw(0, 0x2204, 0x80);
  cw(0, 0x2207, 0x34);
  cw(0, 0x2208, 0x92);
  cw(0, 0x2200, 0x00);
  sa1_sync(s, 1364 * 4);
  EXPECT_TRUE(sa1_interp(s)->I);
  EXPECT_EQ(sa1_iram(s)[2], rom[0x7FEE]) << "no IRQ raised: the ROM byte";
  EXPECT_EQ(sa1_iram(s)[0], 0x34);
  EXPECT_EQ(sa1_iram(s)[1], 0x92);
}

TEST_F(Sa1Fixture, ObserverSeesObservedAddresses) {
  std::vector<uint8_t> code = wai_program();
  start_program(s, rom, code);
  uint32_t loop_pc = 0x008000 + 28;
  EXPECT_FALSE(sa1_set_observer(s, &loop_pc, 5, [](void *, const Sa1ObserverEvent *) {}, nullptr));
  EXPECT_FALSE(sa1_set_observer(s, nullptr, 1, [](void *, const Sa1ObserverEvent *) {}, nullptr));
  uint32_t bad = 0x1000000;
  EXPECT_FALSE(sa1_set_observer(s, &bad, 1, [](void *, const Sa1ObserverEvent *) {}, nullptr));
  struct Seen {
    int count = 0;
    Sa1ObserverEvent last{};
  } seen;
  ASSERT_TRUE(sa1_set_observer(
      s, &loop_pc, 1,
      [](void *user, const Sa1ObserverEvent *e) {
        Seen *sn = (Seen *)user;
        sn->count++;
        sn->last = *e;
      },
      &seen));
  sa1_sync(s, 1364 * 10);
  EXPECT_GE(seen.count, 8);
  EXPECT_EQ(seen.last.pc24, loop_pc);
  EXPECT_EQ(seen.last.iram, sa1_iram(s));
  EXPECT_EQ(seen.last.iram_size, 2048u);
  EXPECT_TRUE(sa1_set_observer(s, nullptr, 0, nullptr, nullptr));
  int before = seen.count;
  sa1_sync(s, 1364 * 20);
  EXPECT_EQ(seen.count, before);
}

TEST_F(Sa1Fixture, StateRoundTripAndRangeChecks) {
  std::vector<uint8_t> code = wai_program();
  start_program(s, rom, code);
  sa1_sync(s, 50000);
  std::vector<uint8_t> buf(8192);
  StateStream save = state_stream_memory(buf.data(), buf.size(), true);
  ASSERT_TRUE(sa1_saveload(s, &save));
  size_t size = (size_t)save.position;
  EXPECT_EQ(size, (size_t)kInterp816StateBytes + 128 + 2048 + 8 + 8 + 4 + 2 + 4 + 4 + 4);
  sa1_sync(s, 150000);
  uint16_t x = sa1_interp(s)->X, y = sa1_interp(s)->Y;
  uint64_t n = sa1_instructions_executed(s);
  StateStream load = state_stream_memory(buf.data(), size, false);
  ASSERT_TRUE(sa1_saveload(s, &load));
  sa1_sync(s, 150000);
  EXPECT_EQ(sa1_interp(s)->X, x);
  EXPECT_EQ(sa1_interp(s)->Y, y);
  EXPECT_EQ(sa1_instructions_executed(s), n);

  const size_t image = kInterp816StateBytes, tail = image + 128 + 2048 + 8 + 8;
  struct Bad {
    size_t offset;
    uint8_t value;
    const char *what;
  } bad[] = {
      {image + 58, 3, "colour depth"},       {image + 57, 6, "width exponent"},
      {image + 106, 0, "bit count 0"},       {image + 106, 17, "bit count 17"},
      {image + 107, 8, "bit offset"},        {image + 47, 16, "protected area size"},
      {image + 117, 2, "NMI flag byte"},     {image + 2, 7, "reset flag byte"},
      {image + 38, 8, "slot bank"},          {image + 55, 4, "DMA source"},
      {tail + 6, 16, "type-2 line counter"}, {tail + 9, 3, "interrupt kind"},
      {tail + 7, 2, "type-1 active"},        {tail + 1, 0x08, "timer H position"},
  };
  for (const Bad &b : bad) {
    std::vector<uint8_t> copy(buf.begin(), buf.begin() + (long)size);
    copy[b.offset] = b.value;
    StateStream st = state_stream_memory(copy.data(), copy.size(), false);
    EXPECT_FALSE(sa1_saveload(s, &st)) << b.what;
    EXPECT_TRUE(st.failed) << b.what;
  }
  // Refused loads changed nothing.
  EXPECT_EQ(sa1_interp(s)->X, x);
  EXPECT_EQ(sa1_instructions_executed(s), n);
  EXPECT_EQ(img()[106], 16);
  EXPECT_FALSE(sa1_saveload(s, nullptr));
  StateStream any = state_stream_memory(buf.data(), size, false);
  EXPECT_TRUE(sa1_saveload(nullptr, &any));
}

TEST(Sa1Null, EntryPointsAcceptNull) {
  EXPECT_EQ(sa1_cpu_read(nullptr, 0, 0x2300, 0x42), 0x42);
  sa1_cpu_write(nullptr, 0, 0x2200, 0);
  sa1_sync(nullptr, 100);
  sa1_reset(nullptr);
  sa1_destroy(nullptr);
  EXPECT_FALSE(sa1_cpu_irq_pending(nullptr));
  EXPECT_EQ(sa1_cpu_memory_ptr(nullptr, 0, 0x8000), nullptr);
  EXPECT_EQ(sa1_instructions_executed(nullptr), 0u);
  EXPECT_FALSE(sa1_set_observer(nullptr, nullptr, 0, nullptr, nullptr));
}

}  // namespace
