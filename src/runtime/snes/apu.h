// The console's audio unit: SPC700 and S-DSP around 64 KiB of audio RAM, the
// three timers, the CPU<->SPC700 communication ports and the boot ROM.
// The main CPU and the audio unit do not run in lock step, so CPU writes to
// the ports are queued with the audio-unit cycle at which they become visible.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;
struct Spc;
struct Dsp;

struct ApuTimer {
  uint8_t divider;  // cycles until the next tick
  uint8_t counter;  // ticks since the last output step
  uint8_t target;   // $FA-$FC
  uint8_t output;   // 4 bits, $FD-$FF
  uint8_t enabled;  // CONTROL bits 0-2
};
static_assert(sizeof(ApuTimer) == 5, "timers are part of the saved raw block");

struct ApuPortWrite {
  uint64_t due;   // audio-unit cycle at which the write becomes visible
  uint8_t port;   // 0..3
  uint8_t value;
  uint8_t spare[6];
};
static_assert(sizeof(ApuPortWrite) == 16, "queue slots are copied into execution states");

enum { kApuQueueSize = 1024 };

struct Apu {
  Spc *spc;
  Dsp *dsp;
  // From here to the end of spc_wait: one raw block of the machine state stream.
  uint8_t ram[65536];
  uint8_t rom_readable;  // boot ROM overlays $FFC0-$FFFF for reads
  uint8_t dsp_adr;
  uint8_t spare0[2];
  uint32_t cycle_count;
  uint8_t in_ports[4];   // CPU -> SPC700 ($F4-$F7 as the SPC700 reads them)
  uint8_t ram_regs[2];   // $F8, $F9
  uint8_t out_ports[4];  // SPC700 -> CPU ($2140-$2143 as the CPU reads them)
  ApuTimer timers[3];
  uint8_t spc_wait;      // cycles left of the instruction in progress
  uint8_t spare1[6];
  // Not part of the machine state stream (see ApuPortSchedule).
  ApuPortWrite queue[kApuQueueSize];
  uint32_t queue_read;
  uint32_t queue_write;
  uint64_t apu_cycles;
  uint64_t anchor_guest;
  uint64_t anchor_apu;
  uint64_t last_guest;
  uint64_t last_due;
  uint8_t anchored;
  // Cycles apu_run_cycles has run so far, and how far of them each timer
  // has been advanced. The timers are left behind only inside that run: a
  // timer catches up when the SPC700 touches its registers, all of them when
  // the run ends (both counts are then 0 again).
  uint64_t timer_clock;
  uint64_t timer_synced[3];
};
enum { kApuRawBlockSize = 65576 };
static_assert(offsetof(Apu, spare1) + 6 - offsetof(Apu, ram) == kApuRawBlockSize,
              "the raw block is a save-state format");
static_assert(offsetof(Apu, cycle_count) - offsetof(Apu, ram) == 65540, "raw block layout");
static_assert(offsetof(Apu, timers) - offsetof(Apu, ram) == 65554, "raw block layout");

// The port queue as execution states and rollback records keep it.
struct ApuPortSchedule {
  ApuPortWrite slots[kApuQueueSize];
  uint32_t queue_read;
  uint32_t queue_write;
  uint64_t apu_cycles;
  uint64_t anchor_guest;
  uint64_t anchor_apu;
  uint64_t last_guest;
  uint64_t last_due;
  uint8_t anchored;
  uint8_t spare[7];
};
static_assert(sizeof(ApuPortSchedule) == 16440, "stored inside execution states");
static_assert(offsetof(ApuPortSchedule, anchored) == 16432, "stored inside execution states");

extern const uint8_t bootRom[64];
// Output steps of timer 0 since the program started (audio traces).
extern uint64_t g_apu_timer0_total_ticks;

Apu *apu_init();
void apu_free(Apu *apu);
void apu_reset(Apu *apu);
void apu_cycle(Apu *apu);
// Runs n cycles; the same as n calls of apu_cycle.
void apu_run_cycles(Apu *apu, uint64_t n);
uint8_t apu_cpuRead(Apu *apu, uint16_t adr);
void apu_cpuWrite(Apu *apu, uint16_t adr, uint8_t val);

void apu_writePortNow(Apu *apu, uint8_t port, uint8_t value);
bool apu_schedulePortWrite(Apu *apu, uint8_t port, uint8_t value, uint64_t guest_cycle);
uint32_t apu_portQueueDepth(const Apu *apu);
void apu_clearPortQueue(Apu *apu);
bool apu_runUntilPortQueueEmpty(Apu *apu, uint64_t max_cycles);
bool apu_runToGuestCycle(Apu *apu, uint64_t guest_cycle, uint64_t max_cycles);
// The unit's cycle for a guest cycle, never before the last queued write is
// due; false while nothing anchors the two clocks or before the anchor.
inline bool apu_guest_target(const Apu *apu, uint64_t guest_cycle, uint64_t *target) {
  if (!apu->anchored || guest_cycle < apu->anchor_guest) return false;
  uint64_t t = apu->anchor_apu + (guest_cycle - apu->anchor_guest);
  *target = t < apu->last_due ? apu->last_due : t;
  return true;
}
// What apu_runToGuestCycle would run on this record once it has run `behind`
// more cycles: the cycle count, and in *reached whether the target is then
// reached. Nothing changes.
uint64_t apu_guest_cycle_plan_queued(const Apu *apu, uint64_t behind, uint64_t guest_cycle, uint64_t max_cycles,
                                     bool *reached);
// Inline for the common case of an empty port queue: the interpreter's
// bookings ask thousands of times a frame.
inline uint64_t apu_guest_cycle_plan(const Apu *apu, uint64_t behind, uint64_t guest_cycle, uint64_t max_cycles,
                                     bool *reached) {
  if (apu->queue_read != apu->queue_write) return apu_guest_cycle_plan_queued(apu, behind, guest_cycle, max_cycles, reached);
  *reached = true;
  uint64_t target;
  if (!apu_guest_target(apu, guest_cycle, &target)) return 0;
  uint64_t cycles = apu->apu_cycles + behind;
  if (cycles >= target) return 0;
  if (target - cycles > max_cycles) {
    *reached = false;
    return max_cycles;
  }
  return target - cycles;
}
bool apu_waitForTransferReady(Apu *apu, uint8_t port, uint8_t value, uint64_t max_cycles);
bool apu_finishHleTransfer(Apu *apu, uint16_t start, uint64_t max_cycles);

void apu_port_sched_save(const Apu *apu, ApuPortSchedule *out);
// A schedule is outside input when it comes from a file: true when every
// queued port number is 0..3 and no more than 1024 writes wait.
bool apu_port_sched_valid(const ApuPortSchedule *sched);
// Whether a schedule is one a running unit can be found in: valid, no
// queued write due, no last due cycle and no anchor more than `span` cycles
// past the schedule's own clock and, when guest cycles are given (the next
// syncs' guest cycles), the sync target of each of them no further ahead
// either. A schedule
// ahead of its clock would make every sync run towards a cycle the unit
// never reaches.
bool apu_port_sched_reachable(const ApuPortSchedule *sched, uint64_t span, const uint64_t *guest_cycles,
                              int guest_count);
// Refuses (false, unit unchanged) a schedule that apu_port_sched_valid rejects.
bool apu_port_sched_restore(Apu *apu, const ApuPortSchedule *sched);

// Raw block, then the S-DSP block, then the SPC700 block. On load the
// three blocks are checked before anything is applied; a bad image fails
// the stream and leaves the unit as it was.
void apu_saveload(Apu *apu, StateStream *st);
