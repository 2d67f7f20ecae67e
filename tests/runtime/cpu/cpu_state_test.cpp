// The guest bus of the main CPU: word edges, WRAM store hooks, region
// speeds, paced accesses, register routing, ROM and far pointers, and the
// write diagnostics.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../snes/core_machine.h"
#include "mods/mod_runtime_api.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/paced_access.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/snes.h"
#include "support/test_support.h"

using core_test::Header;
using core_test::Machine;
using core_test::make_image;

namespace {

void load_lorom(Machine &m, uint8_t cart_type = 0x00, uint8_t sram_byte = 0) {
  Header h;
  h.cart_type = cart_type;
  h.sram_byte = sram_byte;
  std::vector<uint8_t> img = make_image(0x10000, 0x7FC0, h);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
  testing::internal::GetCapturedStdout();
}

TEST(CpuState, InitialRegisters) {
  CpuState c;
  memset(&c, 0xAA, sizeof(c));
  uint8_t ram[4];
  cpu_state_init(&c, ram);
  EXPECT_EQ(c.S, 0x01FF);
  EXPECT_EQ(c.P, 0x34);
  EXPECT_EQ(c.A | c.X | c.Y | c.D | c.DB | c.PB | c.entry_frame, 0);
  EXPECT_EQ(c.m_flag + c.x_flag + c.emulation + c.flag_i, 4);
  EXPECT_EQ(c.flag_n + c.flag_v + c.flag_z + c.flag_c + c.flag_d + c.open_bus, 0);
  EXPECT_EQ(c.ram, ram);
  EXPECT_EQ(c.cycles + c.master_clock + c.synced_master, 0u);
}

TEST(CpuBus, WordEdges) {
  Machine m;
  g_ram[0xFFFF] = 0x12;
  g_ram[0x0000] = 0x34;
  EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, 0xFFFF), 0x3412);  // wraps within the bank
  EXPECT_EQ(g_cpu.open_bus, 0x34);
  g_ram[0x10000] = 0x56;
  g_ram[0x1FFFF] = 0x78;
  EXPECT_EQ(cpu_read16(&g_cpu, 0x7F, 0xFFFF), 0x5678);
  // The low mirror's last byte: the high byte is a register read ($2000,
  // unmapped) that answers with the open bus, i.e. the low byte just read.
  g_ram[0x1FFF] = 0x9A;
  EXPECT_EQ(cpu_read16(&g_cpu, 0x80, 0x1FFF), 0x9A9A);

  // A word write that would wrap is split; one that does not is whole.
  cpu_write16(&g_cpu, 0x7E, 0xFFFF, 0xBBAA);
  EXPECT_EQ(g_ram[0xFFFF], 0xAA);
  EXPECT_EQ(g_ram[0x0000], 0xBB);
  cpu_write16(&g_cpu, 0x00, 0x0100, 0x2211);
  EXPECT_EQ(g_ram[0x100], 0x11);
  EXPECT_EQ(g_ram[0x101], 0x22);
  EXPECT_EQ(g_cpu.open_bus, 0x22);
  cpu_write8(&g_cpu, 0x3F, 0x0005, 0x77);  // low mirror in any bank with bit 6 clear
  EXPECT_EQ(g_ram[5], 0x77);
}

std::vector<std::pair<uint32_t, uint32_t>> g_hook_calls;
void record_hook(uint32_t off, uint32_t pc) { g_hook_calls.push_back({off, pc}); }

TEST(CpuBus, StageWindowStoreHook) {
  Machine m;
  cpu_set_stage_window_store_hook(record_hook);
  g_interp816_cur_pc = 0x81ABCD;
  struct Case {
    const char *what;
    uint8_t bank;
    uint16_t addr;
    int width;
    long expect;  // -1: no call
  };
  const Case cases[] = {
      {"byte in the window", 0x7E, 0x1E72, 1, 0x1E72}, {"byte, second WRAM bank", 0x7F, 0x1E72, 1, -1},
      {"byte, low mirror", 0x00, 0x1E79, 1, 0x1E79},   {"byte below the window", 0x7E, 0x1E71, 1, -1},
      {"word at $1E74", 0x7E, 0x1E74, 2, 0x1E75},      {"word at $1E78", 0x80, 0x1E78, 2, 0x1E79},
      {"word at $1E71", 0x7E, 0x1E71, 2, 0x1E71},      {"word at $1E70", 0x7E, 0x1E70, 2, -1},
      {"word in the second bank", 0x7F, 0x1E74, 2, -1},
  };
  for (const Case &c : cases) {
    g_hook_calls.clear();
    if (c.width == 1) cpu_write8(&g_cpu, c.bank, c.addr, 1);
    else cpu_write16(&g_cpu, c.bank, c.addr, 0x0101);
    if (c.expect < 0) {
      EXPECT_TRUE(g_hook_calls.empty()) << c.what;
    } else {
      ASSERT_EQ(g_hook_calls.size(), 1u) << c.what;
      EXPECT_EQ(g_hook_calls[0].first, (uint32_t)c.expect) << c.what;
      EXPECT_EQ(g_hook_calls[0].second, 0x81ABCDu) << c.what;
    }
  }
  cpu_set_stage_window_store_hook(nullptr);
  g_hook_calls.clear();
  cpu_write8(&g_cpu, 0x7E, 0x1E72, 1);
  EXPECT_TRUE(g_hook_calls.empty());
}

TEST(CpuBus, RegionSpeedsAndPacedAccesses) {
  Machine m;
  struct Case {
    uint32_t addr;
    bool fast;
    int clocks;
  };
  const Case cases[] = {
      {0x808000, true, 6},  {0x808000, false, 8}, {0x008000, true, 8},  {0x004016, false, 12},
      {0x7E0000, true, 8},  {0x400000, true, 8},  {0xC00000, true, 6},  {0xC00000, false, 8},
      {0x002100, false, 6}, {0x004200, false, 6}, {0x0041FF, false, 12}, {0x006000, false, 8},
      {0x001FFF, false, 8}, {0x803FFF, true, 6},
  };
  for (const Case &c : cases) {
    g_memsel = c.fast;
    EXPECT_EQ(cpu_region_speed(c.addr), c.clocks) << std::hex << c.addr << " fast=" << c.fast;
  }
  // A paced word charges both bytes' regions; the second byte wraps in the bank.
  g_memsel = 0;
  g_cpu.master_clock = 0;
  cpu_read16_paced(&g_cpu, 0x00, 0x7FFF);
  EXPECT_EQ(g_cpu.master_clock, 16u);
  g_memsel = 1;
  g_cpu.master_clock = 0;
  cpu_read16_paced(&g_cpu, 0x80, 0xFFFF);
  EXPECT_EQ(g_cpu.master_clock, 14u);
  g_cpu.master_clock = 0;
  cpu_write8_paced(&g_cpu, 0x7E, 0x0010, 5);
  cpu_read8_paced(&g_cpu, 0x00, 0x4016);
  cpu_write16_paced(&g_cpu, 0x00, 0x2100, 0x0F0F);
  EXPECT_EQ(g_cpu.master_clock, 8u + 12 + 12);
  EXPECT_EQ(g_ram[0x10], 5);
}

// A paced MDMAEN write halts the CPU for the DMA: its clock and the beam's
// come out of the write together, so the beam does not run ahead by the
// copy's duration.
TEST(CpuBus, PacedDmaWriteChargesTheCpuForTheTransfer) {
  Machine m;
  g_memsel = 0;
  cpu_write8(&g_cpu, 0x00, 0x4300, 0x00);  // one register, A to B
  cpu_write8(&g_cpu, 0x00, 0x4301, 0x22);  // CGRAM data
  cpu_write16(&g_cpu, 0x00, 0x4302, 0x1000);
  cpu_write8(&g_cpu, 0x00, 0x4304, 0x7E);
  cpu_write16(&g_cpu, 0x00, 0x4305, 64);
  g_cpu.master_clock = m.snes->master_clock;
  const uint64_t before = g_cpu.master_clock;
  cpu_write8_paced(&g_cpu, 0x00, 0x420B, 0x01);
  EXPECT_EQ(g_cpu.master_clock - before, 6u + 12 + 8 * 64 + 8);
  EXPECT_EQ(m.snes->master_clock, g_cpu.master_clock);
  // A word write whose high byte lands on MDMAEN counts the same way.
  cpu_write16(&g_cpu, 0x00, 0x4305, 16);
  const uint64_t word_before = g_cpu.master_clock;
  cpu_write16_paced(&g_cpu, 0x00, 0x420A, 0x0100);
  EXPECT_EQ(g_cpu.master_clock - word_before, 6u + 6 + 12 + 8 * 16 + 8);
}

TEST(CpuBus, RegisterRoutingAndEstimates) {
  Machine m;
  // The audio sync's last point goes with the estimates set back here: one
  // left ahead by an earlier test would be a debt of nearly 2^64 cycles.
  rtl_apu_sync_reset();
  g_main_cpu_cycles_estimate = 0;
  g_apu_pace_cycles_estimate = 0;
  cpu_write8(&g_cpu, 0x00, 0x420D, 0x03);
  EXPECT_EQ(g_memsel, 1);
  cpu_write8(&g_cpu, 0x80, 0x420C, 0x05);
  EXPECT_EQ(g_corvane_last_hdmaen, 0x05);
  cpu_write8(&g_cpu, 0x00, 0x4202, 9);
  cpu_write8(&g_cpu, 0x00, 0x4203, 9);
  EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x4216), 81);
  EXPECT_EQ(g_main_cpu_cycles_estimate, 5u * 256);  // the word read counts once
  EXPECT_EQ(g_apu_pace_cycles_estimate, 0u);
  cpu_read8(&g_cpu, 0x00, 0x2141);
  EXPECT_EQ(g_apu_pace_cycles_estimate, 256u);

  // The WRAM port through the CPU's register path.
  cpu_write8(&g_cpu, 0x00, 0x2181, 0x20);
  cpu_write8(&g_cpu, 0x00, 0x2182, 0x00);
  cpu_write8(&g_cpu, 0x00, 0x2183, 0x01);
  cpu_write8(&g_cpu, 0x00, 0x2180, 0xEE);
  EXPECT_EQ(g_ram[0x10020], 0xEE);
  cpu_write8(&g_cpu, 0x00, 0x2181, 0x20);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x2180), 0xEE);

  // A register write first brings the console up to the CPU.
  g_cpu.master_clock = m.snes->master_clock + 1364;
  uint16_t line = m.snes->v_pos;
  cpu_write8(&g_cpu, 0x00, 0x4202, 1);
  EXPECT_EQ(m.snes->v_pos, line + 1);

  // The joypad strobe reaches the ports through the CPU's register path.
  m.snes->pad_current[0] = kPadB | kPadSelect;
  cpu_write8(&g_cpu, 0x00, 0x4016, 1);
  cpu_write8(&g_cpu, 0x00, 0x4016, 0);
  m.snes->pad_current[0] = 0;
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4016) & 1, 1);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x4016) & 1, 0);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x80, 0x4016) & 1, 1);

  // Unmapped registers read the open bus and drop writes.
  g_cpu.open_bus = 0x5D;
  EXPECT_EQ(ReadRegOpenBus(0x4400, 0x5D), 0x5D);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x5000), 0x5D);
  EXPECT_EQ(recomp_read_internal_reg(0x4214), m.snes->rddiv & 0xFF);
}

// The bridge reads the picture unit's counters and products and the CPU's
// status and arithmetic registers straight from the register; every such
// read, in every flip-flop and flag state a polling loop passes through,
// must give the decoded read's value and leave the same machine behind.
TEST(CpuBus, StatusRegisterReadsMatchTheDecodedPath) {
  Machine m;
  load_lorom(m);
  const uint16_t addrs[] = {0x2134, 0x2135, 0x2136, 0x2137, 0x213C, 0x213D, 0x213E, 0x213F,
                            0x4210, 0x4211, 0x4212, 0x4214, 0x4215, 0x4216, 0x4217};
  // A multiplier operand pair, a division result, the beam half way along
  // a line below the counters' 8-bit range with the CPU ahead of it, and
  // the NMI and IRQ flags up.
  ppu_write(g_ppu, 0x1B, 0x34);
  ppu_write(g_ppu, 0x1B, 0x92);
  ppu_write(g_ppu, 0x1C, 0xC5);
  cpu_write8(&g_cpu, 0x00, 0x4204, 0x39);
  cpu_write8(&g_cpu, 0x00, 0x4205, 0x30);
  cpu_write8(&g_cpu, 0x00, 0x4206, 0x07);
  m.at(0x105, 700);
  m.snes->vblank_nmi_flag = 1;
  m.snes->irq_flag = 1;
  m.snes->auto_joy_timer = 3;
  g_cpu.master_clock = m.snes->master_clock + 90;
  struct Outcome {
    uint8_t value, open_bus;
    uint32_t bus_address;
    uint64_t estimate, clock;
    Ppu ppu;
    Snes snes;
  };
  static Outcome got[2];
  static Ppu ppu0;
  static Snes snes0;
  // Every register read alone and then each read after each other one (the
  // counters' second reads, the latch then its flag, a flag read twice).
  for (uint16_t first : addrs) {
    for (int second = -1; second < (int)(sizeof addrs / sizeof addrs[0]); second++) {
      const uint16_t addr = second < 0 ? first : addrs[second];
      const uint8_t bank = (first & 1) ? 0x80 : 0x00;
      SCOPED_TRACE(testing::Message() << std::hex << "$" << first << " then $" << addr);
      ppu0 = *g_ppu;
      snes0 = *m.snes;
      const uint8_t open0 = g_cpu.open_bus;
      for (int direct = 0; direct < 2; direct++) {
        *g_ppu = ppu0;
        *m.snes = snes0;
        g_cpu.open_bus = open0;
        g_main_cpu_cycles_estimate = 0;
        Outcome &o = got[direct];
        if (second >= 0) direct ? cpu_read_status_reg(&g_cpu, bank, first) : cpu_read8(&g_cpu, bank, first);
        o.value = direct ? cpu_read_status_reg(&g_cpu, bank, addr) : cpu_read8(&g_cpu, bank, addr);
        o.open_bus = g_cpu.open_bus;
        o.bus_address = m.snes->cart->cpu_bus_address;
        o.estimate = g_main_cpu_cycles_estimate;
        o.ppu = *g_ppu;
        o.snes = *m.snes;
      }
      EXPECT_EQ(got[0].value, got[1].value);
      EXPECT_EQ(got[0].open_bus, got[1].open_bus);
      EXPECT_EQ(got[0].bus_address, got[1].bus_address);
      EXPECT_EQ(got[0].estimate, got[1].estimate);
      EXPECT_EQ(0, memcmp(&got[0].ppu, &got[1].ppu, sizeof(Ppu))) << "the picture unit";
      EXPECT_EQ(0, memcmp(&got[0].snes, &got[1].snes, sizeof(Snes))) << "the system record";
      *g_ppu = ppu0;
      *m.snes = snes0;
    }
  }
  // The reads do reach the registers: the signed product of $9234 and $C5, the
  // quotient $3039 / 7, the flags, and the latched line's high bit.
  EXPECT_EQ(cpu_read_status_reg(&g_cpu, 0, 0x2134) | cpu_read_status_reg(&g_cpu, 0, 0x2135) << 8 |
                cpu_read_status_reg(&g_cpu, 0, 0x2136) << 16,
            (uint32_t)((int16_t)0x9234 * (int8_t)0xC5) & 0xFFFFFF);
  EXPECT_EQ(cpu_read_status_reg(&g_cpu, 0x80, 0x4214) | cpu_read_status_reg(&g_cpu, 0x80, 0x4215) << 8, 0x3039 / 7);
  EXPECT_EQ(cpu_read_status_reg(&g_cpu, 0, 0x4210) & 0x80, 0x80);
  EXPECT_EQ(cpu_read_status_reg(&g_cpu, 0, 0x4210) & 0x80, 0);
  EXPECT_EQ(cpu_read_status_reg(&g_cpu, 0, 0x4211), 0x80);
  EXPECT_EQ(cpu_read_status_reg(&g_cpu, 0, 0x4211), 0);
  cpu_read_status_reg(&g_cpu, 0, 0x2137);
  EXPECT_EQ(m.snes->master_clock, g_cpu.master_clock) << "the latch sees the beam at the CPU's clock";
  EXPECT_EQ(cpu_read_status_reg(&g_cpu, 0, 0x213D), 0x05);
  EXPECT_EQ(cpu_read_status_reg(&g_cpu, 0, 0x213D), 0x01);
}

int g_mod_claims = 0;
int g_port_observed = 0;
int claim_all(uint16_t, uint8_t) { return ++g_mod_claims, 1; }
int observe_port(uint32_t, uint8_t) { return ++g_port_observed, 0; }

TEST(CpuBus, ApuPortsFilterAndWordRead) {
  Machine m;
  ASSERT_TRUE(RtlAddApuPortObserver(observe_port));
  g_port_observed = 0;
  cpu_write8(&g_cpu, 0x00, 0x2140, 0x11);
  EXPECT_EQ(g_port_observed, 1);

  mod_runtime_clear_activation_hooks();
  ASSERT_NE(snes_mod_register_apu_write_callback(claim_all), 0);
  g_mod_claims = 0;
  cpu_write8(&g_cpu, 0x00, 0x2140, 0x22);
  EXPECT_EQ(g_mod_claims, 1);
  EXPECT_EQ(g_port_observed, 1);  // never reached the audio side
  mod_runtime_clear_activation_hooks();
  RtlRemoveApuPortObserver(observe_port);

  // $2143 as a word: the high byte comes from port 0.
  Apu *apu = m.snes->apu;
  uint8_t p3 = apu->out_ports[3], p0 = apu->out_ports[0];
  uint16_t w = ReadRegWord(0x2143);
  EXPECT_EQ(w & 0xFF, apu->out_ports[3]);
  EXPECT_EQ(w >> 8, apu->out_ports[0]);
  EXPECT_EQ(g_cpu.open_bus, w >> 8);
  (void)p3;
  (void)p0;
}

TEST(CpuBus, VramWordWriteStoresWholeWords) {
  Machine m;
  Ppu *ppu = g_ppu;
  ASSERT_NE(ppu, nullptr);
  ppu->vram_address = 0x8010;  // beyond 32K words: masked
  ppu->vram_increment = 32;
  uint32_t changes = ppu->vram_change_count;
  cpu_write16(&g_cpu, 0x00, 0x2118, 0xBEEF);
  EXPECT_EQ(ppu->vram[0x0010], 0xBEEF);
  EXPECT_EQ(ppu->vram_address, 0x8030);
  EXPECT_EQ(ppu->vram_change_count, changes + 1);
  EXPECT_EQ(g_cpu.open_bus, 0xBE);
}

TEST(CpuBus, SramWordsAndRomDrops) {
  Machine m;
  load_lorom(m, 0x02, 3);  // 8 KiB SRAM
  uint8_t *sram = m.snes->cart->sram;
  cpu_write16(&g_cpu, 0x70, 0x1FFF, 0xBEEF);  // high byte wraps to offset 0 through the mask
  EXPECT_EQ(sram[0x1FFF], 0xEF);
  EXPECT_EQ(sram[0x0000], 0xBE);
  EXPECT_EQ(cpu_read16(&g_cpu, 0x70, 0x1FFF), 0xBEEF);
  // The last byte of the window: the high byte leaves SRAM and reads ROM.
  sram[0x1FFF] = 0x01;
  uint16_t w = cpu_read16(&g_cpu, 0x70, 0x7FFF);
  EXPECT_EQ(w & 0xFF, 0x01);
  EXPECT_EQ(w >> 8, *cart_getRomPtr(m.snes->cart, 0x70, 0x8000));
  // ROM writes vanish, on both byte and word paths.
  uint8_t rom0 = m.snes->cart->rom[0];
  cpu_write8(&g_cpu, 0x00, 0x8000, (uint8_t)~rom0);
  cpu_write16(&g_cpu, 0x00, 0x8000, 0xFFFF);
  EXPECT_EQ(m.snes->cart->rom[0], rom0);
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x8000), rom0);
  EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x8000), rom0 | m.snes->cart->rom[1] << 8);
}

TEST(CpuBus, RomPtrOffRailsAndFarPointers) {
  Machine m;
  load_lorom(m);
  EXPECT_EQ(RomPtr(0x008000), m.snes->cart->rom);
  EXPECT_FALSE(g_fail);

  setenv("CORVANE_OFFRAILS_STDERR", "1", 1);
  testing::internal::CaptureStderr();
  uint8_t *p = RomPtr(0x7E1234);  // WRAM is never ROM
  RomPtr(0x001000);               // a second event prints nothing
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("CORVANE_OFFRAILS_STDERR");
  EXPECT_EQ(p, g_rom);
  EXPECT_TRUE(g_fail);
  EXPECT_EQ(err.find("[off-rails-romptr] addr=$7E1234 PB=$00 DB=$00 S=$01FF func="), 0u) << err;
  EXPECT_EQ(err.find("[off-rails-romptr]", 1), std::string::npos);

  struct Case {
    LongPtr ptr;
    uint16_t offs;
    uint8_t *expect;
  };
  const Case cases[] = {
      {{0xFFFF, 0x7E}, 2, &g_ram[0x10001]},         // the carry moves into bank $7F
      {{0x1000, 0x01}, 0, &g_ram[0x11000]},         // an odd bank's low page: second 64 KiB
      {{0x1000, 0x00}, 0x10, &g_ram[0x1010]},
      {{0x8000, 0x00}, 4, m.snes->cart->rom + 4},   // ROM
  };
  for (const Case &c : cases) EXPECT_EQ(IndirPtr_Slow(&c.ptr, c.offs), c.expect);
}

TEST(CpuBus, SmallHelpers) {
  Machine m;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Unreachable(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unreachable!\n");
  EXPECT_EQ(g_ram[0x1FFFF], 1);
  char buf[8] = "abcdefg";
  EXPECT_EQ(MemCpy(buf, buf + 1, 3), buf);
  EXPECT_EQ(std::string(buf), "bcddefg");
  EXPECT_EQ(MemCpy(buf, "zz", 0), buf);
  cpu_dbg_funcname();
}

using testsupport::read_file;

TEST(WriteLog, ScopesLogOnlyWhenTheyWrite) {
  Machine m;
  testsupport::TempDir dir;
  std::string path = dir / "core_wlog.txt";
  setenv("CORVANE_WLOG", path.c_str(), 1);
  setenv("CORVANE_WLOG_MAXCALLS", "2", 1);
  wlog_reset_for_tests();
  ASSERT_TRUE(wlog_scope_available());
  g_cpu.A = 0x1234;
  wlog_scope_enter("quiet");
  wlog_scope_exit();  // wrote nothing: neither printed nor counted
  wlog_scope_enter("busy");
  g_cpu.A = 0x4321;
  cpu_write8(&g_cpu, 0x7E, 0x0010, 0xAB);
  cpu_write16(&g_cpu, 0x00, 0x0020, 0xCDEF);
  wlog_scope_exit();
  cpu_write8(&g_cpu, 0x7E, 0x0011, 1);  // outside a scope
  wlog_scope_enter("second");
  cpu_write8(&g_cpu, 0x7E, 0x0012, 2);
  wlog_scope_exit();
  EXPECT_FALSE(wlog_scope_available());  // the maximum of 2 reached
  wlog_scope_enter("third");
  cpu_write8(&g_cpu, 0x7E, 0x0013, 3);
  wlog_scope_exit();
  unsetenv("CORVANE_WLOG");
  unsetenv("CORVANE_WLOG_MAXCALLS");
  wlog_reset_for_tests();
  EXPECT_EQ(read_file(path),
            "# CALL 0 busy A=1234 X=0000 Y=0000 M=1 Xf=1 DB=00 PB=00\n"
            "7E:0010=AB w1\n"
            "00:0020=CDEF w2\n"
            "# EXIT 0 A=4321 X=0000 Y=0000 M=1 Xf=1 DB=00\n"
            "# CALL 1 second A=4321 X=0000 Y=0000 M=1 Xf=1 DB=00 PB=00\n"
            "7E:0012=02 w1\n"
            "# EXIT 1 A=4321 X=0000 Y=0000 M=1 Xf=1 DB=00\n");
  remove(path.c_str());
}

TEST(WriteLog, AddressNotesAndCap) {
  Machine m;
  testsupport::TempDir dir;
  std::string path = dir / "core_wlog_addr.txt";
  setenv("CORVANE_WLOG_ADDR", ("1E00:1EFF:" + path).c_str(), 1);
  setenv("CORVANE_WLOG_ADDR_CAP", "0x3", 1);
  wlog_reset_for_tests();
  cpu_write8(&g_cpu, 0x7F, 0x1E10, 0x05);  // the range ignores the bank
  cpu_write8(&g_cpu, 0x7E, 0x1F00, 0x06);  // outside the range
  cpu_write16(&g_cpu, 0x00, 0x1EFE, 0x0708);
  wlog_addr_note_direct(0x11E20, 0x09, "dma");
  cpu_write8(&g_cpu, 0x7E, 0x1E30, 0x0A);  // past the cap
  unsetenv("CORVANE_WLOG_ADDR");
  unsetenv("CORVANE_WLOG_ADDR_CAP");
  wlog_reset_for_tests();
  std::string log = read_file(path);
  EXPECT_NE(log.find("7F:1E10=05 w1 "), std::string::npos) << log;
  EXPECT_NE(log.find("00:1EFE=0708 w2 "), std::string::npos) << log;
  EXPECT_NE(log.find("7F:1E20=09 w1 ") , std::string::npos) << log;
  EXPECT_NE(log.find(" via=dma\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("1F00"), std::string::npos) << log;
  EXPECT_EQ(log.find("1E30"), std::string::npos) << log;
  EXPECT_EQ(log.rfind("f0      ", 0), 0u) << log;
  remove(path.c_str());
}

// Runs in the death test's child, which never reads its notes: they go to
// /dev/null, so children of cases running side by side share no file.
void halt_scenario(const char *halt, uint8_t bank, uint16_t addr, uint16_t value, int width) {
  setenv("CORVANE_WLOG_ADDR", "1E00:1EFF:/dev/null", 1);
  setenv("CORVANE_WLOG_ADDR_HALT", halt, 1);
  wlog_reset_for_tests();
  if (width == 1) cpu_write8(&g_cpu, bank, addr, (uint8_t)value);
  else cpu_write16(&g_cpu, bank, addr, value);
  unsetenv("CORVANE_WLOG_ADDR");
  unsetenv("CORVANE_WLOG_ADDR_HALT");
  wlog_reset_for_tests();
  exit(0);
}

TEST(WriteLogDeathTest, HaltExitsWith42) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Machine m;
  EXPECT_EXIT(halt_scenario("11E10:5", 0x7F, 0x1E10, 6, 1), testing::ExitedWithCode(42),
              "HALT: write of 06 to g_ram\\[11E10\\]");
  EXPECT_EXIT(halt_scenario("1E10:5", 0x7F, 0x1E10, 6, 1), testing::ExitedWithCode(0), "");  // other bank
  EXPECT_EXIT(halt_scenario("11E10:5", 0x7F, 0x1E10, 4, 1), testing::ExitedWithCode(0), "");  // below minimum
  EXPECT_EXIT(halt_scenario("1E11:80", 0x00, 0x1E10, 0x9000, 2), testing::ExitedWithCode(42),
              "HALT: write of 90 to g_ram\\[1E11\\]");  // a word's high byte
  EXPECT_EXIT(halt_scenario("1E11:80", 0x00, 0x1E10, 0x7FFF, 2), testing::ExitedWithCode(0), "");
}

}  // namespace
