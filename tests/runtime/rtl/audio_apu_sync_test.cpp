// APU synchronisation: debt and frame-timeline port writes, the chunked
// catch-up, observers, the touch scale, the stalled-output boost and the
// high-level SPC700 upload.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/snes/audio_lock.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/spc700.h"
#include "runtime/test_carts.h"

extern uint32_t snes_frame_counter;

namespace {

struct SyncFixture : ::testing::Test {
  Snes rec{};
  Snes *saved_snes = nullptr;
  Apu *apu = nullptr;
  void SetUp() override {
    saved_snes = g_snes;
    rec.apu = apu_init();
    apu_reset(rec.apu);
    apu = rec.apu;
    g_snes = &rec;
    rtl_apu_sync_reset();
    g_apu_pace_cycles_estimate = 0;
    // The guest timeline starts at zero: frame 0, clock 0 (a frame count left
    // by an earlier test would put every queued write frames ahead).
    g_cpu.master_clock = 0;
    snes_frame_counter = 0;
    memset(g_ram, 0, sizeof(g_ram));
  }
  void TearDown() override {
    g_snes = saved_snes;
    apu_free(apu);
    rtl_apu_sync_reset();
    unsetenv("CORVANE_APU_TOUCH_CYCLES");
  }
};

// Paying the debt runs the unit; taking it (the interpreter's bookings) only
// counts the cycles to run later. Both leave the same debt, to the bit.
TEST_F(SyncFixture, CatchUpAboveTenThousandCyclesIsRunInChunksNotDropped) {
  struct Case {
    double owed;
    uint64_t ran;
    double left;
  } cases[] = {{25000.5, 25000, 0.5}, {12000.7, 12000, 0.7}, {2.9, 2, 0.9}, {10000, 10000, 0},
               {0.25, 0, 0.25},       {-0.0, 0, 0},         {-3.5, 0, 0},   {__builtin_nan(""), 0, 0}};
  for (const Case &c : cases) {
    uint64_t before = apu->apu_cycles;
    rec.apu_catchup_cycles = c.owed;
    double left = rtl_apu_pay_catchup_locked();
    EXPECT_EQ(apu->apu_cycles - before, c.ran) << c.owed;
    EXPECT_NEAR(left, c.left, 1e-9) << c.owed;
    EXPECT_NEAR(rec.apu_catchup_cycles, c.left, 1e-9) << c.owed;
    const double paid_left = rec.apu_catchup_cycles;

    before = apu->apu_cycles;
    rec.apu_catchup_cycles = c.owed;
    EXPECT_EQ(rtl_apu_take_catchup(), c.ran) << c.owed;
    EXPECT_EQ(apu->apu_cycles, before) << c.owed;
    EXPECT_EQ(memcmp(&rec.apu_catchup_cycles, &paid_left, sizeof(double)), 0) << c.owed;
  }
}

TEST_F(SyncFixture, DebtModeWritesAtOnceAfterPayingTheDebt) {
  g_apu_pace_cycles_estimate = 7000;  // 2000 SPC cycles of debt
  RtlApuWrite(0x2141, 0x5a);
  EXPECT_EQ(apu->in_ports[1], 0x5a);
  EXPECT_EQ(apu->apu_cycles, 2000u);
  EXPECT_EQ(apu_portQueueDepth(apu), 0u);
  RtlApuWrite(0x217f, 0x11);  // mirrors map to port & 3
  EXPECT_EQ(apu->in_ports[3], 0x11);
}

TEST_F(SyncFixture, TouchScaleFromEnvironment) {
  struct Case {
    const char *value;
    uint64_t cycles;
  } cases[] = {{"512", 400}, {"-1", 200}, {"", 200}, {"256", 200}, {"128", 100}};
  for (const Case &c : cases) {
    rtl_apu_sync_reset();
    rec.apu_catchup_cycles = 0;
    setenv("CORVANE_APU_TOUCH_CYCLES", c.value, 1);
    g_apu_last_sync_cycles = g_apu_pace_cycles_estimate;
    g_apu_pace_cycles_estimate += 700;
    rtl_accumulate_apu_catchup();
    EXPECT_NEAR(rec.apu_catchup_cycles, (double)c.cycles, 1e-9) << c.value;
  }
  // Nothing accumulates while the interpreter drives the unit.
  rec.apu_catchup_cycles = 0;
  g_interp_apu_driving = 1;
  g_apu_pace_cycles_estimate += 700;
  rtl_accumulate_apu_catchup();
  EXPECT_EQ(rec.apu_catchup_cycles, 0.0);
}

// The sync reads its own clock (audio_trace_wall_ms), so the test waits on
// that clock for each step's condition instead of sleeping a fixed time.
TEST_F(SyncFixture, StalledConsumerBoostIsCapped) {
  const uint64_t before = audio_trace_wall_ms();
  rtl_accumulate_apu_catchup();  // notes the ring and the time
  const uint64_t ring_seen = audio_trace_wall_ms();
  // A consumer that read within the last 250 ms counts as alive: no boost.
  rec.apu_catchup_cycles = 0;
  rtl_accumulate_apu_catchup();
  const uint64_t last_call = audio_trace_wall_ms();
  if (last_call - before < 250) {
    EXPECT_EQ(rec.apu_catchup_cycles, 0.0);
  }
  // Silent for longer, with more than 32 ms since the last call: the boost
  // is 1024 cycles per millisecond of that gap, capped at 32 ms.
  while (audio_trace_wall_ms() - ring_seen < 250 || audio_trace_wall_ms() - last_call < 32) usleep(5 * 1000);
  rec.apu_catchup_cycles = 0;
  rtl_accumulate_apu_catchup();
  EXPECT_EQ(rec.apu_catchup_cycles, 32768.0);
  // A consumer that reads frames is alive again.
  apu->dsp->ring_read++;
  rec.apu_catchup_cycles = 0;
  rtl_accumulate_apu_catchup();
  EXPECT_EQ(rec.apu_catchup_cycles, 0.0);
}

TEST_F(SyncFixture, FrameTimelineQueuesAtTheGuestCycleAndCapsTheFrame) {
  g_apu_frame_time_valid = 1;
  g_apu_frame_start_master = 1000;
  g_cpu.master_clock = 1000 + 357368 / 2;
  EXPECT_EQ(rtl_apu_guest_cycle_now() % 17088, 8544u);
  g_cpu.master_clock = 1000 + 10 * 357368;  // a long frame
  EXPECT_EQ(rtl_apu_guest_cycle_now() % 17088, 17087u);
  g_cpu.master_clock = 500;  // before the frame start
  EXPECT_EQ(rtl_apu_guest_cycle_now() % 17088, 0u);

  g_cpu.master_clock = 1000 + 357368 / 2;
  RtlApuWrite(0x2140, 0x42);
  EXPECT_EQ(apu_portQueueDepth(apu), 1u);
  EXPECT_EQ(apu->in_ports[0], 0);
  // A read syncs the unit up to the CPU first.
  RtlApuLock();
  rtl_sync_apu_to_cpu_locked();
  RtlApuUnlock();
  EXPECT_EQ(apu->in_ports[0], 0x42);

  // Extended timing maps from the frame clock values.
  RtlEnableExtendedFrameTiming();
  g_apu_frame_clock[0] = 2000;
  g_apu_frame_clock[1] = 5000;
  g_cpu.master_clock = 2000 + 3 * 357368;
  EXPECT_EQ(rtl_apu_guest_cycle_now(), 5000u + 3 * 17088);
  g_apu_frame_clock[3] = 17088 * 3 / 2;
  EXPECT_DOUBLE_EQ(RtlLastFramePeriods(), 1.5);
}

TEST_F(SyncFixture, FullQueueStepsTheUnitInsteadOfDroppingTheWrite) {
  g_apu_frame_time_valid = 1;
  apu->spc->stopped = 1;
  for (int k = 0; k < 1024; k++) ASSERT_TRUE(apu_schedulePortWrite(apu, 2, k & 0xff, 0));
  RtlApuWrite(0x2143, 0x99);
  EXPECT_LE(apu_portQueueDepth(apu), 1024u);
  EXPECT_TRUE(apu_runUntilPortQueueEmpty(apu, 10));
  EXPECT_EQ(apu->in_ports[3], 0x99);
}

int s_swallow_calls;
int swallow(uint32_t, uint8_t) { return ++s_swallow_calls, 1; }
int pass_a(uint32_t, uint8_t) { return 0; }
int pass_b(uint32_t, uint8_t) { return 0; }
bool read_plus_one(uint32_t, uint8_t *v) { return ++*v, false; }
bool read_stop(uint32_t, uint8_t *v) { return *v = 0x33, true; }
bool read_never(uint32_t, uint8_t *v) { return *v = 0xee, true; }

TEST_F(SyncFixture, Observers) {
  RtlApuPortObserver fns[] = {pass_a, pass_b, swallow};
  EXPECT_FALSE(RtlAddApuPortObserver(nullptr));
  EXPECT_TRUE(RtlAddApuPortObserver(pass_a));
  EXPECT_TRUE(RtlAddApuPortObserver(pass_a));  // already there
  AudioTraceStats before{}, after{};
  audio_trace_get_stats(&before);
  EXPECT_TRUE(RtlAddApuPortObserver(swallow));
  RtlApuWrite(0x2140, 0x77);
  audio_trace_get_stats(&after);
  EXPECT_EQ(s_swallow_calls, 1);
  EXPECT_EQ(apu->in_ports[0], 0);
  EXPECT_EQ(after.cpu_port_writes, before.cpu_port_writes);
  RtlRemoveApuPortObserver(swallow);
  RtlApuWrite(0x2140, 0x77);
  EXPECT_EQ(apu->in_ports[0], 0x77);
  RtlRemoveApuPortObserver(pass_a);
  (void)fns;

  // Eight fit, a ninth does not.
  RtlApuPortReadObserver reads[] = {
      read_plus_one, [](uint32_t, uint8_t *) { return false; }, [](uint32_t, uint8_t *) { return false; },
      [](uint32_t, uint8_t *) { return false; }, [](uint32_t, uint8_t *) { return false; },
      [](uint32_t, uint8_t *) { return false; }, read_stop, read_never};
  for (RtlApuPortReadObserver r : reads) EXPECT_TRUE(RtlAddApuPortReadObserver(r));
  EXPECT_FALSE(RtlAddApuPortReadObserver([](uint32_t, uint8_t *) { return true; }));
  EXPECT_EQ(rtl_apu_port_observers_read(0x2140, 0x10), 0x33);  // the first true ends the chain
  RtlRemoveApuPortReadObserver(read_stop);
  EXPECT_EQ(rtl_apu_port_observers_read(0x2140, 0x10), 0xee);
  for (RtlApuPortReadObserver r : reads) RtlRemoveApuPortReadObserver(r);
  EXPECT_EQ(rtl_apu_port_observers_read(0x2140, 0x10), 0x10);
}

// Writes an upload list into WRAM at offset at and points D at its address.
struct UploadList {
  std::vector<uint8_t> bytes;
  void block(uint16_t addr, const std::vector<uint8_t> &data) {
    bytes.push_back(data.size() & 0xff);
    bytes.push_back(data.size() >> 8);
    bytes.push_back(addr & 0xff);
    bytes.push_back(addr >> 8);
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  void end(uint16_t entry) { block(entry, {}); }
  void place(uint32_t wram_offset, CpuState *cpu) {
    memcpy(&g_ram[wram_offset], bytes.data(), bytes.size());
    cpu->D = 0x0100;
    g_ram[0x100] = wram_offset & 0xff;
    g_ram[0x101] = (wram_offset >> 8) & 0xff;
    g_ram[0x102] = 0x7e + (wram_offset >> 16);
  }
};

TEST_F(SyncFixture, HleUploadIntoTheBootLoaderStartsTheProgram) {
  std::vector<uint8_t> image = read_test_cart("apu_spc_upload.sfc");
  ASSERT_EQ(image.size(), 0x110u);
  apu_run_cycles(apu, 2000);  // the boot ROM waits for a transfer
  UploadList list;
  list.block(0x0200, std::vector<uint8_t>(image.begin(), image.begin() + 0x100));
  list.block(0x0300, std::vector<uint8_t>(image.begin() + 0x100, image.end()));
  list.end(0x0200);
  CpuState cpu = g_cpu;
  cpu.ram = g_ram;
  list.place(0x2000, &cpu);
  cpu.A = 0x1234;
  cpu.X = cpu.Y = 0x55;
  ASSERT_TRUE(RtlHandleSpcUpload(&cpu));
  EXPECT_EQ(cpu.A, 0x1200);
  EXPECT_EQ(cpu.X, 0);
  EXPECT_EQ(cpu.flag_z, 1);
  EXPECT_EQ(apu->rom_readable, 0);
  EXPECT_EQ(apu->spc->pc, 0x0200);
  EXPECT_EQ(apu->spc->sp, 0xef);
  apu_run_cycles(apu, 5000);
  EXPECT_EQ(apu->out_ports[3], 0x77);
  EXPECT_EQ(apu->out_ports[2], 220);
}

TEST_F(SyncFixture, LiveUploadWaitsForTheDriverToReenterTheBootRom) {
  // A resident driver that, on $EE in port 1, maps the boot ROM and jumps into it.
  apu_run_cycles(apu, 2000);
  UploadList first;
  first.block(0x0200, {0xe4, 0xf5, 0x68, 0xee, 0xd0, 0xfa,  // wait for $EE on port 1
                       0x8f, 0x80, 0xf1,                    // MOV $F1, #$80
                       0x5f, 0xc0, 0xff});                  // JMP $FFC0
  first.end(0x0200);
  CpuState cpu = g_cpu;
  cpu.ram = g_ram;
  first.place(0x2000, &cpu);
  ASSERT_TRUE(RtlUploadSpcImageFromDp(&cpu));
  apu_run_cycles(apu, 500);
  ASSERT_EQ(apu->rom_readable, 0);

  RtlApuWrite(0x2141, 0xee);  // debt mode: visible at once
  UploadList second;
  second.block(0x0300, {0x8f, 0x99, 0xf7,  // MOV $F7, #$99
                        0xff});            // STOP
  second.end(0x0300);
  second.place(0x3000, &cpu);
  ASSERT_TRUE(RtlUploadSpcImageFromDpLive(&cpu));
  for (int p = 0; p < 4; p++) EXPECT_EQ(apu->in_ports[p], 0) << p;
  apu_run_cycles(apu, 2000);
  EXPECT_EQ(apu->out_ports[3], 0x99);
  EXPECT_EQ(apu->spc->stopped, 1);
}

TEST_F(SyncFixture, HleUploadBlockCountLimit) {
  for (int blocks : {512, 513}) {
    TearDown();
    SetUp();
    UploadList list;
    for (int k = 0; k < blocks; k++) list.block(0x1000 + k * 2, {(uint8_t)k, 0xab});
    list.end(0);
    CpuState cpu = g_cpu;
    cpu.ram = g_ram;
    list.place(0x4000, &cpu);
    bool ok = RtlUploadSpcImageFromDp(&cpu);
    EXPECT_EQ(ok, blocks == 512);
    EXPECT_EQ(apu->ram[0x1000 + 2 * 511], blocks == 512 ? 511 & 0xff : 0) << blocks;
    EXPECT_EQ(apu->ram[0x1001], blocks == 512 ? 0xab : 0) << blocks;
  }
}

TEST_F(SyncFixture, HleUploadIsBoundedToTheSourceRegion) {
  struct Case {
    const char *what;
    uint32_t at;
    uint16_t length;
  } cases[] = {
      {"block runs past the end of WRAM", 0x1fff0, 0x100},
      {"header cut by the end of WRAM", 0x1fffe, 0},
      {"no end block before the end of WRAM", 0x1ff00, 0xfc},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    memset(&g_ram[0x1f000], 0x99, 0x1000);
    CpuState cpu = g_cpu;
    cpu.ram = g_ram;
    g_ram[c.at] = c.length & 0xff;
    if (c.at + 1 < sizeof(g_ram)) g_ram[c.at + 1] = c.length >> 8;
    if (c.at + 3 < sizeof(g_ram)) g_ram[c.at + 2] = g_ram[c.at + 3] = 0x10;
    cpu.D = 0x0100;
    g_ram[0x100] = c.at & 0xff;
    g_ram[0x101] = (c.at >> 8) & 0xff;
    g_ram[0x102] = 0x7e + (c.at >> 16);
    std::vector<uint8_t> before(apu->ram, apu->ram + 65536);
    EXPECT_FALSE(RtlUploadSpcImageFromDp(&cpu)) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(apu->ram, apu->ram + 65536), before) << c.what;
    EXPECT_EQ(apu->rom_readable, 1) << c.what;
  }
}

}  // namespace
