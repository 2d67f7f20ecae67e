// The beam and master clock: frame length, IRQ points, deadline queries,
// master-clock sync, auto-joypad timing and the audio catch-up.
#include <gtest/gtest.h>

#include <cstdint>

#include "core_machine.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"

using core_test::Machine;

namespace {

TEST(SnesBeam, OneFrameIs357368ClocksAndVblankStartsAtLine225) {
  Machine m;
  Snes *s = m.snes;
  EXPECT_EQ(snes_advance_beam(s, 225 * 1364 - 1, true), 225u * 1364 - 1);
  EXPECT_EQ(s->v_pos, 224);
  EXPECT_FALSE(s->vblank_nmi_flag);
  EXPECT_FALSE(s->in_vblank);
  EXPECT_EQ(snes_advance_beam(s, 1, true), 1u);
  EXPECT_EQ(s->v_pos, 225);
  EXPECT_EQ(s->h_pos, 0);
  EXPECT_TRUE(s->vblank_nmi_flag);
  EXPECT_TRUE(s->in_vblank);
  EXPECT_EQ(snes_advance_beam(s, 37 * 1364, true), 37u * 1364);
  EXPECT_EQ(s->v_pos, 0);
  EXPECT_EQ(s->h_pos, 0);
  EXPECT_FALSE(s->vblank_nmi_flag);
  EXPECT_FALSE(s->in_vblank);

  // A whole frame in one call, and the master-clock form that charges it.
  EXPECT_EQ(snes_advance_beam(s, kSnesClocksPerFrame, true), 357368u);
  EXPECT_EQ(s->v_pos, 0);
  EXPECT_EQ(s->h_pos, 0);
  uint64_t before = s->master_clock;
  EXPECT_EQ(snes_advance_master_cycles(s, 1364 * 3 + 5), 1364u * 3 + 5);
  EXPECT_EQ(s->master_clock, before + 1364 * 3 + 5);
  EXPECT_EQ(s->v_pos, 3);
  EXPECT_EQ(s->h_pos, 5);
}

// HDMA into the WRAM port makes the beam's HDMA steps countable: each line
// step moves one byte and steps the port address.
TEST(SnesBeam, HdmaRunsOncePerVisibleLineAndReloadsAtFrameStart) {
  Machine m;
  Snes *s = m.snes;
  m.start_wmdata_hdma();
  snes_advance_beam(s, kSnesClocksPerFrame, true);  // the first frame loads the table
  uint32_t start = s->wram_port;
  snes_advance_beam(s, kSnesClocksPerFrame, true);
  EXPECT_EQ(s->wram_port - start, 225u);
  EXPECT_EQ(g_ram[start + 5], 5);  // the table started again at the frame start
  EXPECT_EQ(g_ram[start + 130], 3);
  // With HDMA switched off at the beam, a whole frame leaves the port where it was.
  snes_set_hdma_beam_enabled(s, false);
  start = s->wram_port;
  snes_advance_beam(s, kSnesClocksPerFrame, true);
  EXPECT_EQ(s->wram_port, start);
  snes_set_hdma_beam_enabled(s, true);
  snes_advance_beam(s, kSnesClocksPerFrame, false);  // no events, no HDMA
  EXPECT_EQ(s->wram_port, start);
}

TEST(SnesBeam, IrqFiresAtItsPointOnly) {
  struct Case {
    const char *what;
    bool h, v;
    uint16_t htime, vtime;
    int line, clock;
    uint32_t advance;
    uint32_t expect_consumed;
    bool expect_irq;
    int expect_line, expect_clock;
  };
  const Case cases[] = {
      {"H-IRQ just ahead", true, false, 100, 0x1FF, 0, 399, 10, 2, true, 0, 401},
      {"H-IRQ at the beam", true, false, 100, 0x1FF, 0, 400, 10, 1, true, 0, 401},
      {"H-IRQ just passed", true, false, 100, 0x1FF, 0, 401, 10, 10, false, 0, 411},
      {"H-IRQ on a later line", true, false, 100, 0x1FF, 5, 1300, 1364, 64 + 401, true, 6, 401},
      {"H-IRQ at dot 340", true, false, 340, 0x1FF, 7, 1350, 20, 11, true, 7, 1361},
      {"H-IRQ at dot 341 never", true, false, 341, 0x1FF, 0, 0, 1364 * 3, 1364 * 3, false, 3, 0},
      {"V-IRQ at line start", false, true, 0x1FF, 10, 9, 1360, 10, 5, true, 10, 1},
      {"V-IRQ passed", false, true, 0x1FF, 10, 10, 5, 100, 100, false, 10, 105},
      {"V-IRQ on the last line", false, true, 0x1FF, 261, 260, 0, 1364 * 2, 1365, true, 261, 1},
      {"V-IRQ on line 262 never", false, true, 0x1FF, 262, 250, 0, 1364 * 20, 1364 * 20, false, 8, 0},
      {"H+V at its line", true, true, 50, 3, 2, 0, 1364 * 2, 1364 + 201, true, 3, 201},
      {"H+V other lines quiet", true, true, 50, 3, 4, 0, 1364 * 2, 1364 * 2, false, 6, 0},
  };
  // A fresh Machine per case keeps the flag and counters of one case out of the next.
  for (const Case &c : cases) {
    Machine m;
    Snes *s = m.snes;
    s->h_irq_enabled = c.h;
    s->v_irq_enabled = c.v;
    s->htime = c.htime;
    s->vtime = c.vtime;
    m.at(c.line, c.clock);
    EXPECT_EQ(snes_advance_beam(s, c.advance, true), c.expect_consumed) << c.what;
    EXPECT_EQ(s->irq_flag != 0, c.expect_irq) << c.what;
    EXPECT_EQ(s->v_pos, c.expect_line) << c.what;
    EXPECT_EQ(s->h_pos, c.expect_clock) << c.what;
    EXPECT_EQ(s->irq_count, c.expect_irq ? 1u : 0u) << c.what;
  }
}

// Three separate machines cover the event switch, the raster-recorder switch and the missed/late
// statistics.
TEST(SnesBeam, IrqSwitchesAndStatistics) {
  {
    Machine m;  // events off: the beam moves but raises nothing
    m.snes->h_irq_enabled = 1;
    m.snes->htime = 10;
    EXPECT_EQ(snes_advance_beam(m.snes, 1364, false), 1364u);
    EXPECT_FALSE(m.snes->irq_flag);
  }
  {
    Machine m;  // the raster recorder owns IRQs
    m.snes->h_irq_enabled = 1;
    m.snes->htime = 10;
    // The switch takes no Snes, so it is set back to true at the end of the block.
    snes_set_raster_irq_beam_enabled(false);
    EXPECT_EQ(snes_advance_beam(m.snes, 1364, true), 1364u);
    EXPECT_FALSE(m.snes->irq_flag);
    snes_set_raster_irq_beam_enabled(true);
  }
  {
    Machine m;  // a V-IRQ line the beam never meets counts as a missed frame
    Snes *s = m.snes;
    s->v_irq_enabled = 1;
    s->vtime = 300;
    m.at(261, 0);
    snes_advance_beam(s, 1364, true);
    EXPECT_EQ(s->irq_missed_frames, 1u);
    EXPECT_EQ(s->irq_missed_vtime, 300);
    // Found past its point once per point, not once per call.
    s->vtime = 5;
    // The point is 5:0, so the beam at 5:100 is 100 clocks late. The second call must not count it
    // again. The key holds the line shifted up 16 bits, with a zero low half here.
    m.at(5, 100);
    snes_advance_beam(s, 10, true);
    snes_advance_beam(s, 10, true);
    EXPECT_EQ(s->irq_late_count, 1u);
    EXPECT_EQ(s->irq_late_line, 5);
    EXPECT_EQ(s->irq_late_by, 100);
    EXPECT_EQ(s->irq_late_key, (5u << 16) | 0);
  }
}

TEST(SnesBeam, DeadlineQueries) {
  Machine m;
  Snes *s = m.snes;
  m.at(10, 0);
  EXPECT_EQ(snes_master_clocks_until_line(s, 10), 0u);
  EXPECT_EQ(snes_master_clocks_until_line(s, 12), 2u * 1364);
  m.at(10, 300);
  EXPECT_EQ(snes_master_clocks_until_line(s, 10), 262u * 1364 - 300);
  EXPECT_EQ(snes_master_clocks_until_line(s, 5), 257u * 1364 - 300);
  EXPECT_EQ(snes_master_clocks_until_line(s, 262), 0u);
  EXPECT_EQ(snes_master_clocks_until_line(nullptr, 3), 0u);

  struct Case {
    const char *what;
    bool h, v;
    uint16_t htime, vtime;
    int line, clock;
    uint32_t until;
    bool has_next;
    uint64_t next;  // from now = 1000
  };
  // until is measured from the beam. next is now (1000) plus the same distance, except when the
  // point is at the beam, which answers now. For example, H behind at 3:500: 864 clocks to the
  // line end plus 400 gives 1264.
  const Case cases[] = {
      {"none enabled", false, false, 0, 0, 0, 0, 0, false, 0},
      {"H ahead", true, false, 100, 0, 3, 100, 300, true, 1300},
      {"H at the beam", true, false, 100, 0, 3, 400, 1364, true, 1000},
      {"H behind", true, false, 100, 0, 3, 500, 1264, true, 1000 + 864 + 400},
      {"H at dot 341", true, false, 341, 0, 3, 0, 0, false, 0},
      {"V ahead", false, true, 0, 20, 10, 0, 10 * 1364, true, 1000 + 1364 + 9 * 1364},
      {"V behind", false, true, 0, 5, 10, 4, 257u * 1364 - 4, true, 1000 + 1360 + 256 * 1364},
      {"V on its line past the point", false, true, 0, 10, 10, 4, 262u * 1364 - 4, true, 1000 + 1360 + 261 * 1364},
      {"H+V on the line ahead", true, true, 50, 10, 10, 100, 100, true, 1100},
      {"V at line 262", false, true, 0, 262, 10, 0, 0, false, 0},
  };
  // One machine is reused, so irq_flag is cleared each time; a pending IRQ would make every query
  // answer none.
  for (const Case &c : cases) {
    s->h_irq_enabled = c.h;
    s->v_irq_enabled = c.v;
    s->htime = c.htime;
    s->vtime = c.vtime;
    s->irq_flag = 0;
    m.at(c.line, c.clock);
    EXPECT_EQ(snes_master_clocks_until_irq(s), c.until) << c.what;
    uint64_t when = 0;
    EXPECT_EQ(snes_next_irq_master(s, 1000, &when), c.has_next) << c.what;
    if (c.has_next) {
      EXPECT_EQ(when, c.next) << c.what;
    }
  }
  // A pending IRQ means none is due; a null out pointer answers false.
  s->h_irq_enabled = 1;
  s->htime = 100;
  s->irq_flag = 1;
  EXPECT_EQ(snes_master_clocks_until_irq(s), 0u);
  EXPECT_FALSE(snes_next_irq_master(s, 0, nullptr));
}

// A target behind the clock resets only the clock. A target ahead moves the beam by the
// difference: 1364 clocks is exactly one line.
TEST(SnesBeam, MasterClockSync) {
  Machine m;
  Snes *s = m.snes;
  s->master_clock = 5000;
  m.at(3, 100);
  snes_sync_master_clock(s, 4000);  // behind: only the clock moves
  EXPECT_EQ(s->master_clock, 4000u);
  EXPECT_EQ(s->v_pos, 3);
  EXPECT_EQ(s->h_pos, 100);

  snes_sync_master_clock(s, 4000 + 1364);
  EXPECT_EQ(s->master_clock, 4000u + 1364);
  EXPECT_EQ(s->v_pos, 4);
  EXPECT_EQ(s->h_pos, 100);

  // While held, a sync moves neither the clock nor the beam. The hold takes no Snes and is
  // released at once.
  snes_beam_hold(1);
  snes_sync_master_clock(s, 1000000);
  EXPECT_EQ(s->master_clock, 4000u + 1364);
  snes_beam_hold(0);

  // An IRQ point stops the sync just past it, short of the target.
  s->h_irq_enabled = 1;
  s->htime = 200;  // clock 800
  snes_sync_master_clock(s, s->master_clock + 1364);
  EXPECT_EQ(s->h_pos, 801);
  // From 4:100, the point at clock 800 stops the beam at 801 after 701 clocks.
  EXPECT_EQ(s->master_clock, 4000u + 1364 + 701);
  EXPECT_TRUE(s->irq_flag);
}

TEST(SnesBeam, AutoJoypadReadAtVblankAndItsTimer) {
  Machine m;
  Snes *s = m.snes;
  s->pad_current[0] = kPadB | kPadA;
  snes_writeReg(s, 0x4200, 0x01);
  m.at(224, 1360);
  snes_advance_beam(s, 4, true);  // stops exactly at 225:0
  EXPECT_EQ(s->auto_joy_timer, 0);
  EXPECT_FALSE(g_jp.auto_valid);
  snes_advance_beam(s, 1, true);
  EXPECT_EQ(s->auto_joy_timer, 4223);
  EXPECT_TRUE(g_jp.auto_valid);
  EXPECT_EQ(s->serial_index[0], 16);
  EXPECT_EQ(s->pad_latched[0], kPadB | kPadA);
  // 4222 more clocks leave 1, and the last clock brings the timer to 0.
  snes_advance_beam(s, 4222, true);
  EXPECT_EQ(s->auto_joy_timer, 1);
  snes_advance_beam(s, 1, true);
  EXPECT_EQ(s->auto_joy_timer, 0);

  // An IRQ that cuts a step short charges the timer only what passed.
  Machine m2;
  Snes *t = m2.snes;
  // $4207/$4208 hold htime low and high, so 25 gives clock 100.
  snes_writeReg(t, 0x4200, 0x01 | 0x10);  // auto-read and H-IRQ
  snes_writeReg(t, 0x4207, 25);           // clock 100
  snes_writeReg(t, 0x4208, 0);
  m2.at(225, 0);
  // From 225:0 the IRQ point stops the move at clock 101. The timer is charged those 101 clocks,
  // not the 1364 asked for.
  EXPECT_EQ(snes_advance_beam(t, 1364, true), 101u);
  EXPECT_EQ(t->auto_joy_timer, 4224 - 101);

  // Writing $4200 with bit 0 clear stops a running read.
  snes_writeReg(t, 0x4200, 0x00);
  EXPECT_EQ(t->auto_joy_timer, 0);
}

// Whole cycles run and the fraction stays owed: 2.9 runs 2 and leaves 0.9. A debt over 10000 runs
// only 10000 and leaves nothing owed. A negative debt runs nothing and is set to 0. Every call
// adds one to the call count.
TEST(SnesBeam, AudioCatchUpRunsWholeCyclesOnly) {
  Machine m;
  Snes *s = m.snes;
  struct Case {
    double owed;
    uint64_t steps;
    double left;
  };
  const Case cases[] = {{12000.7, 10000, 0.0}, {2.9, 2, 0.9}, {0.5, 0, 0.5}, {-3.0, 0, 0.0}};
  for (const Case &c : cases) {
    uint64_t calls0, cycles0;
    snes_catchup_stats(&calls0, &cycles0);
    uint32_t apu_before = s->apu->cycle_count;
    s->apu_catchup_cycles = c.owed;
    EXPECT_NEAR(snes_catchupApu(s), c.left, 1e-9) << c.owed;
    EXPECT_NEAR(s->apu_catchup_cycles, c.left, 1e-9) << c.owed;
    uint64_t calls1, cycles1;
    snes_catchup_stats(&calls1, &cycles1);
    EXPECT_EQ(calls1, calls0 + 1);
    EXPECT_EQ(cycles1, cycles0 + c.steps) << c.owed;
    EXPECT_EQ(s->apu->cycle_count - apu_before, (uint32_t)c.steps) << c.owed;
  }
  snes_catchup_stats(nullptr, nullptr);
}

// Reset enters emulation mode with flags 0x34 and SP on page 1. In emulation, setFlags keeps M and
// X (0x30), forces SP to page 1 (0x1FF0 to 0x01F0) and cuts X to its low byte. In native mode 0xC3
// is kept whole and sets N, V, Z and C. SwapInputBits reverses 16 bits: 0x8F01 reversed is 0x80F1.
TEST(SnesCpu, FlagsAndReset) {
  Cpu cpu;
  cpu_reset(&cpu);
  EXPECT_EQ(cpu.sp, 0x0100);
  EXPECT_EQ(cpu_getFlags(&cpu), 0x34);
  EXPECT_EQ(cpu.e, 1);
  cpu.x = 0x1234;
  cpu.sp = 0x1FF0;
  cpu_setFlags(&cpu, 0x00);  // emulation mode forces M and X and page 1
  EXPECT_EQ(cpu_getFlags(&cpu), 0x30);
  EXPECT_EQ(cpu.sp, 0x01F0);
  EXPECT_EQ(cpu.x, 0x34);
  cpu.e = 0;
  cpu.x = 0x1234;
  cpu_setFlags(&cpu, 0xC3);
  EXPECT_EQ(cpu_getFlags(&cpu), 0xC3);
  EXPECT_EQ(cpu.x, 0x1234);
  EXPECT_EQ(cpu.n + cpu.v + cpu.z + cpu.c, 4);
  EXPECT_EQ(SwapInputBits(0x0001), 0x8000);
  EXPECT_EQ(SwapInputBits(0x8F01), 0x80F1);
}

// A soft reset keeps WRAM, and a hard one clears it and the port. The math registers reload as
// 0xFF times 0xFF = 0xFE01 and 0xFFFF / 0xFF = 0x0101. master_clock, hdma_beam_off and irq_count
// survive both resets.
TEST(SnesReset, RegistersTakeTheirPowerOnValues) {
  Machine m;
  Snes *s = m.snes;
  s->master_clock = 777;
  s->hdma_beam_off = 1;
  s->irq_count = 9;
  g_ram[100] = 5;
  s->wram_port = 0x1234;
  snes_reset(s, false);
  EXPECT_EQ(g_ram[100], 5);  // a soft reset keeps WRAM
  snes_reset(s, true);
  EXPECT_EQ(g_ram[100], 0);
  EXPECT_EQ(s->wram_port, 0u);
  EXPECT_EQ(s->htime, 0x1FF);
  EXPECT_EQ(s->vtime, 0x1FF);
  EXPECT_EQ(s->wrmpya, 0xFF);
  EXPECT_EQ(s->rdmpy, 0xFE01);
  EXPECT_EQ(s->wrdiv, 0xFFFF);
  EXPECT_EQ(s->rddiv, 0x0101);
  EXPECT_EQ(s->master_clock, 777u);
  EXPECT_EQ(s->hdma_beam_off, 1);
  EXPECT_EQ(s->irq_count, 9u);
  EXPECT_EQ(s->cpu->e, 1);
}

}  // namespace
