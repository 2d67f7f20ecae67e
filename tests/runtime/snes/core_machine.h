// A whole console model for tests of the machine core: the system record
// with its parts, the guest CPU state and the globals the buses read, all
// reset so every test starts from the same machine. Also builds synthetic
// cartridge images with an internal header at a chosen position, and runs
// a test cartridge to its verdict on the bare interpreter.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp816.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/input_ports.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"

namespace core_test {

struct Machine {
  Snes *snes = nullptr;

  Machine() {
    memset(g_ram, 0, sizeof(g_ram));
    cpu_state_init(&g_cpu, g_ram);
    g_memsel = 0;
    g_fail = false;
    g_stage_window_store_hook = nullptr;
    memset(&g_jp, 0, sizeof(g_jp));
    snes_saveload_set_version(0);
    snes_set_raster_irq_beam_enabled(true);
    snes_set_master_clock_charge_hook(nullptr);
    snes_set_wram_write_log_hook(nullptr);
    snes_beam_hold(0);
    snes = snes_init(g_ram);
    g_snes = snes;
    g_ppu = snes ? snes->ppu : nullptr;
    if (snes) snes_reset(snes, true);
  }
  ~Machine() {
    snes_free(snes);
    g_snes = nullptr;
    g_ppu = nullptr;
    g_rom = nullptr;
    g_sram = nullptr;
    g_sram_size = 0;
  }
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // Places the beam without running any event.
  void at(int line, int clock) {
    snes->v_pos = (uint16_t)line;
    snes->h_pos = (uint16_t)clock;
  }

  // HDMA on channel 0: a table in WRAM at $3000 of two entries of 127 lines,
  // a new byte each (0, 1, 2 ...), to WMDATA, which starts at $7F:0000.
  void start_wmdata_hdma() {
    uint32_t table = 0x3000;
    for (int entry = 0; entry < 2; entry++) {
      g_ram[table++] = 0xFF;  // repeat, 127 lines
      for (int i = 0; i < 127; i++) g_ram[table++] = (uint8_t)i;
    }
    g_ram[table] = 0x00;
    snes_write(snes, 0x004300, 0x00);
    snes_write(snes, 0x004301, 0x80);  // WMDATA
    snes_write(snes, 0x004302, 0x00);
    snes_write(snes, 0x004303, 0x30);
    snes_write(snes, 0x004304, 0x7E);
    snes_writeBBus(snes, 0x81, 0x00);
    snes_writeBBus(snes, 0x82, 0x00);
    snes_writeBBus(snes, 0x83, 0x01);
    snes_writeReg(snes, 0x420C, 0x01);
  }
};

// The fields of one internal header, as a board maker would fill them.
struct Header {
  std::string title = "CORE TEST CART";
  uint8_t map_mode = 0x20;
  uint8_t cart_type = 0x00;  // coprocessor nibble << 4 | chips nibble
  uint8_t rom_byte = 0x08;
  uint8_t sram_byte = 0x00;
  uint8_t region = 0x01;
  uint8_t developer_id = 0x00;
  bool checksum_ok = true;
  uint16_t reset = 0x8000;
  uint8_t first_opcode = 0x78;  // SEI, what a reset handler begins with
  int chipset_subtype = -1;     // written at pos - 1 when >= 0
  int exp_ram_byte = -1;        // written at pos - 3 when >= 0
  bool title_byte_21_zero = false;
};

// Writes the header at pos (the image's $xFC0) and the first opcode where
// the reset vector points for that position.
inline void put_header(std::vector<uint8_t> &img, uint32_t pos, const Header &h) {
  uint8_t *p = img.data() + pos;
  memset(p, ' ', 21);
  memcpy(p, h.title.data(), h.title.size() < 21 ? h.title.size() : 21);
  if (h.title_byte_21_zero) p[20] = 0;
  p[21] = h.map_mode;
  p[22] = h.cart_type;
  p[23] = h.rom_byte;
  p[24] = h.sram_byte;
  p[25] = h.region;
  p[26] = h.developer_id;
  p[27] = 0;
  uint16_t sum = 0x1234, comp = h.checksum_ok ? (uint16_t)(0xFFFF - 0x1234) : 0x0000;
  p[28] = (uint8_t)comp;
  p[29] = (uint8_t)(comp >> 8);
  p[30] = (uint8_t)sum;
  p[31] = (uint8_t)(sum >> 8);
  p[60] = (uint8_t)h.reset;
  p[61] = (uint8_t)(h.reset >> 8);
  if (h.chipset_subtype >= 0) p[-1] = (uint8_t)h.chipset_subtype;
  if (h.exp_ram_byte >= 0) p[-3] = (uint8_t)h.exp_ram_byte;
  uint64_t at = (uint64_t)(h.reset & 0x7FFF) + (pos - 0x7FC0);
  if (at < img.size()) img[at] = h.first_opcode;
}

// An image of the given size filled with a position-dependent pattern (no
// accidental header), with one header at pos.
inline std::vector<uint8_t> make_image(size_t size, uint32_t pos, const Header &h) {
  std::vector<uint8_t> img(size);
  for (size_t i = 0; i < size; i++) img[i] = (uint8_t)(i * 7 + (i >> 8) * 13 + 0x21);
  // Empty the other header windows (the 16 bytes before them too) so only
  // the chosen position looks like a header.
  for (uint32_t other : {0x7FC0u, 0x81C0u, 0xFFC0u, 0x101C0u})
    if (other + 64 <= size) memset(img.data() + other - 16, 0, 80);
  put_header(img, pos, h);
  return img;
}

// Runs the loaded cartridge on the bare 65816 interpreter through the main
// CPU's guest bus, each instruction charged to the master clock, until it
// writes its verdict ("PASS" or "FAIL" at WRAM 0, the failing check number
// at WRAM 4). The verdict, or "" when none came within `frames`.
inline std::string run_until_verdict(Snes *snes, int frames, uint16_t *failing_check) {
  Interp816 *cpu = interp816_init(
      nullptr, [](void *, uint32_t adr) { return cpu_read8(&g_cpu, (uint8_t)(adr >> 16), (uint16_t)adr); },
      [](void *, uint32_t adr, uint8_t val) { cpu_write8(&g_cpu, (uint8_t)(adr >> 16), (uint16_t)adr, val); });
  if (!cpu) return "no interpreter";
  interp816_reset(cpu);
  const uint64_t limit = (uint64_t)frames * kSnesClocksPerFrame;
  std::string verdict;
  for (uint64_t clocks = 0; clocks < limit;) {
    int cycles = interp816_runOpcode(cpu);
    uint32_t step = (uint32_t)(cycles > 0 ? cycles : 1) * 8;
    snes_advance_master_cycles(snes, step);
    g_cpu.master_clock = snes->master_clock;  // register writes sync the console to this
    clocks += step;
    if (!memcmp(g_ram, "PASS", 4) || !memcmp(g_ram, "FAIL", 4)) {
      verdict.assign((const char *)g_ram, 4);
      break;
    }
  }
  interp816_free(cpu);
  *failing_check = (uint16_t)(g_ram[4] | g_ram[5] << 8);
  return verdict;
}

}  // namespace core_test
