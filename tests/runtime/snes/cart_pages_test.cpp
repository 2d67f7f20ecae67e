// The cartridge's ROM page table: every listed page must read what the
// board's full decoder reads, on the guest bus too, and the boards and images
// the table cannot describe must list nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/cart.h"

using core_test::Machine;

namespace {

std::vector<uint8_t> patterned(uint32_t size) {
  std::vector<uint8_t> rom(size);
  for (uint32_t i = 0; i < size; i++) rom[i] = (uint8_t)(i * 7 ^ i >> 8 ^ i >> 16);
  return rom;
}

int listed_pages(const Cart *cart) {
  int n = 0;
  for (const uint8_t *p : cart->rom_page) n += p != nullptr;
  return n;
}

TEST(CartRomPages, ListedPagesAgreeWithTheDecoder) {
  struct Case {
    const char *name;
    uint8_t type;
    uint32_t rom_size;
    int32_t sram_size;
    int pages;  // every ROM page of the map, SRAM windows left out
  };
  const Case cases[] = {
      {"LoROM 1 MiB, no SRAM", kCartLoRom, 0x100000, 0, 3040},
      {"LoROM 64 KiB mirrored, 8 KiB SRAM", kCartLoRom, 0x10000, 0x2000, 2800},
      {"HiROM 256 KiB, 32 KiB SRAM", kCartHiRom, 0x40000, 0x8000, 3040},
      {"HiROM 4 MiB", kCartHiRom, 0x400000, 0, 3040},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    std::vector<uint8_t> rom = patterned(c.rom_size);
    ASSERT_TRUE(cart_load(m.snes->cart, c.type, rom.data(), c.rom_size, c.sram_size));
    Cart *cart = m.snes->cart;
    EXPECT_EQ(listed_pages(cart), c.pages);
    int checked = 0;
    for (uint32_t index = 0; index < 4096; index++) {
      if (!cart->rom_page[index]) continue;
      uint8_t bank = (uint8_t)(index >> 4);
      for (uint16_t off : {0x000, 0x001, 0x7FF, 0xFFE, 0xFFF}) {
        uint16_t addr = (uint16_t)(index << 12 | off);
        const uint8_t *p = cart_rom_page_ptr(cart, bank, addr);
        ASSERT_EQ(p, cart_getRomPtr(cart, bank, addr)) << std::hex << (int)bank << ":" << addr;
        ASSERT_EQ(cart_sram_offset(cart, bank, addr), -1);
        g_cpu.open_bus = (uint8_t)~*p;
        ASSERT_EQ(cpu_read8(&g_cpu, bank, addr), *p);
        EXPECT_EQ(g_cpu.open_bus, *p);
        EXPECT_EQ(cart->cpu_bus_address, (uint32_t)bank << 16 | addr);
        checked++;
      }
    }
    EXPECT_EQ(checked, c.pages * 5);
    // Nothing outside ROM is listed: WRAM, I/O, the low banks' $6000-$7FFF.
    for (uint32_t a : {0x7E8000u, 0x7F0000u, 0x002100u, 0x004200u, 0x806000u, 0x001000u})
      EXPECT_EQ(cart_rom_page_ptr(cart, (uint8_t)(a >> 16), (uint16_t)a), nullptr) << std::hex << a;
  }
}

TEST(CartRomPages, ImagesAndBoardsTheTableCannotDescribeListNothing) {
  Machine m;
  Cart *cart = m.snes->cart;
  // Not a power of two, and smaller than one page: the decoder's mirroring
  // does not keep a page contiguous.
  for (uint32_t size : {0x3000u, 0x800u}) {
    std::vector<uint8_t> rom = patterned(size);
    ASSERT_TRUE(cart_load(cart, kCartLoRom, rom.data(), size, 0));
    EXPECT_EQ(listed_pages(cart), 0) << size;
  }
  // A new image replaces the old table whole: HiROM offsets after LoROM.
  std::vector<uint8_t> rom = patterned(0x40000);
  ASSERT_TRUE(cart_load(cart, kCartLoRom, rom.data(), 0x40000, 0));
  EXPECT_EQ(cart_rom_page_ptr(cart, 0x01, 0x8000), cart->rom + 0x8000);
  ASSERT_TRUE(cart_load(cart, kCartHiRom, rom.data(), 0x40000, 0));
  EXPECT_EQ(cart_rom_page_ptr(cart, 0x01, 0x8000), cart->rom + 0x18000);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x01, 0x8000), rom[0x18000]);
}

}  // namespace
