// The audio unit: clocking, the SPC700's register window, timers, the boot
// ROM and the queue of CPU port writes.
//
// [SECTION] record and reset
// [SECTION] one cycle
// [SECTION] SPC700 register window
// [SECTION] port queue
// [SECTION] boot ROM transfer helpers
// [SECTION] port schedule and state stream
#include "runtime/snes/apu.h"

#include <cstdlib>
#include <cstring>

#include "runtime/snes/state_stream.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/spc700.h"

// Refuses a loaded image whatever the stream kind.
static void fail_stream(StateStream *st) {
  RtlStateStreamFail(st);
  st->failed = 1;
}

// The console's IPL ROM: shows $AA/$BB on ports 0/1, receives blocks over the
// ports and jumps to the start address it is given.
const uint8_t bootRom[64] = {
    0xcd, 0xef, 0xbd, 0xe8, 0x00, 0xc6, 0x1d, 0xd0, 0xfc, 0x8f, 0xaa, 0xf4, 0x8f, 0xbb, 0xf5, 0x78,
    0xcc, 0xf4, 0xd0, 0xfb, 0x2f, 0x19, 0xeb, 0xf4, 0xd0, 0xfc, 0x7e, 0xf4, 0xd0, 0x0b, 0xe4, 0xf5,
    0xcb, 0xf4, 0xd7, 0x00, 0xfc, 0xd0, 0xf3, 0xab, 0x01, 0x10, 0xef, 0x7e, 0xf4, 0x10, 0xeb, 0xba,
    0xf6, 0xda, 0x00, 0xba, 0xf4, 0xc4, 0xf4, 0xdd, 0x5d, 0xd0, 0xdb, 0x1f, 0x00, 0x00, 0xc0, 0xff,
};

uint64_t g_apu_timer0_total_ticks;

// The saved raw block runs from ram to the end of spc_wait's spare bytes.
static uint8_t *raw_block(Apu *apu) { return reinterpret_cast<uint8_t *>(apu) + offsetof(Apu, ram); }

// [SECTION] record and reset

Apu *apu_init() {
  Apu *apu = (Apu *)calloc(1, sizeof(Apu));
  if (!apu) return nullptr;
  apu->spc = spc_init(apu);
  apu->dsp = dsp_init(apu->ram);
  return apu;
}

void apu_free(Apu *apu) {
  if (!apu) return;
  spc_free(apu->spc);
  dsp_free(apu->dsp);
  free(apu);
}

void apu_reset(Apu *apu) {
  apu->rom_readable = 1;
  memset(apu->ram, 0, sizeof(apu->ram));
  apu->dsp_adr = 0;
  apu->cycle_count = 0;
  memset(apu->in_ports, 0, sizeof(apu->in_ports));
  memset(apu->out_ports, 0, sizeof(apu->out_ports));
  memset(apu->ram_regs, 0, sizeof(apu->ram_regs));
  memset(apu->timers, 0, sizeof(apu->timers));
  apu->spc_wait = 7;
  apu->queue_read = apu->queue_write = 0;
  apu->apu_cycles = 0;
  apu->anchor_guest = apu->anchor_apu = apu->last_guest = apu->last_due = 0;
  apu->anchored = 0;
  apu->timer_clock = 0;
  memset(apu->timer_synced, 0, sizeof(apu->timer_synced));
  // The SPC700 fetches its vector through the unit, so the ROM must be mapped first.
  spc_reset(apu->spc);
  dsp_reset(apu->dsp);
}

// [SECTION] one cycle

static void apply_due_writes(Apu *apu) {
  while (apu->queue_read != apu->queue_write) {
    const ApuPortWrite &w = apu->queue[apu->queue_read & (kApuQueueSize - 1)];
    if (w.due > apu->apu_cycles) break;
    apu->in_ports[w.port & 3] = w.value;
    audio_trace_on_cpu_port_apply(w.port & 3, w.value);
    apu->queue_read++;
  }
}

static inline void tick_timers(Apu *apu) {
  for (int t = 0; t < 3; t++) {
    ApuTimer &tm = apu->timers[t];
    if (tm.divider == 0) {
      tm.divider = t == 2 ? 16 : 128;
      if (tm.enabled) {
        tm.counter++;
        if (tm.counter == tm.target) {
          tm.counter = 0;
          tm.output = (tm.output + 1) & 15;
          if (t == 0) g_apu_timer0_total_ticks++;
        }
      }
    }
    tm.divider--;
  }
}

void apu_cycle(Apu *apu) {
  if (apu->queue_read != apu->queue_write) apply_due_writes(apu);
  if (apu->spc_wait) {
    apu->spc_wait--;
  } else {
    apu->spc_wait = spc_runOpcode(apu->spc) - 1;
  }
  if ((apu->cycle_count & 31) == 0) dsp_cycle(apu->dsp);
  tick_timers(apu);
  apu->cycle_count++;
  apu->apu_cycles++;
}

// Advances one timer by k cycles at once: the same ticks as k single cycles.
static inline void advance_timer(ApuTimer &tm, int t, uint64_t k) {
  const uint64_t period = t == 2 ? 16 : 128;
  if (k <= tm.divider) {
    tm.divider -= (uint8_t)k;
    return;
  }
  uint64_t after_first = k - tm.divider - 1;
  uint64_t ticks = 1 + after_first / period;
  tm.divider = (uint8_t)(period - 1 - after_first % period);
  if (!tm.enabled) return;
  // The 8-bit counter steps the output each time it comes round to the
  // target (target 0: every 256 ticks), from wherever it stands now.
  uint64_t to_first = (uint8_t)(tm.target - tm.counter);
  if (to_first == 0) to_first = 256;
  if (ticks < to_first) {
    tm.counter = (uint8_t)(tm.counter + ticks);
    return;
  }
  const uint64_t every = tm.target ? tm.target : 256;
  uint64_t rest = ticks - to_first;
  uint64_t steps = 1 + rest / every;
  tm.counter = (uint8_t)(rest % every);
  tm.output = (uint8_t)((tm.output + steps) & 15);
  if (t == 0) g_apu_timer0_total_ticks += steps;
}

static inline void settle_timer(Apu *apu, int t) {
  uint64_t k = apu->timer_clock - apu->timer_synced[t];
  if (!k) return;
  apu->timer_synced[t] = apu->timer_clock;
  advance_timer(apu->timers[t], t, k);
}

// All three caught up; the counts start again from 0.
static inline void settle_timers(Apu *apu) {
  if (!apu->timer_clock) return;
  for (int t = 0; t < 3; t++) {
    settle_timer(apu, t);
    apu->timer_synced[t] = 0;
  }
  apu->timer_clock = 0;
}

// Turns of a timer poll loop, from now, that read 0 from the timer: those
// that start before the tick that steps its output (none while the output is
// not 0, all of them while the timer is off).
static uint64_t polls_before_output(Apu *apu, int t) {
  settle_timer(apu, t);
  const ApuTimer &tm = apu->timers[t];
  if (tm.output) return 0;
  if (!tm.enabled) return UINT64_MAX;
  const uint64_t period = t == 2 ? 16 : 128;
  uint64_t to_first = (uint8_t)(tm.target - tm.counter);
  if (to_first == 0) to_first = 256;
  // Ticks fall on cycles divider, divider + period, ... from now.
  const uint64_t step_at = tm.divider + (to_first - 1) * period;
  return step_at / 7 + 1;  // a turn is 7 cycles and reads at its start
}

// The same as n calls of apu_cycle, taken a stretch at a time: the SPC700
// runs the instructions that start before the next S-DSP step (or on its
// cycle) in one go, or waits out the rest of one in progress; then the S-DSP
// steps falling in the stretch run, in order. A wait loop of one instruction,
// and a poll of a timer while it reads 0, run their turns up to the end of
// the stretch at once, and so does a wait for a port to take a value. A
// stretch never crosses the due
// cycle of a queued port write. A timer is seen only through its registers,
// so it is advanced in bulk when the SPC700 reaches them (all three on
// CONTROL) and when the run ends.
void apu_run_cycles(Apu *apu, uint64_t n) {
  Spc *spc = apu->spc;
  while (n) {
    uint64_t k = n;
    if (apu->queue_read != apu->queue_write) {
      apply_due_writes(apu);
      if (apu->queue_read != apu->queue_write) {
        // Later than now: every write due by now was applied above.
        uint64_t room = apu->queue[apu->queue_read & (kApuQueueSize - 1)].due - apu->apu_cycles;
        if (room < k) k = room;
      }
    }
    const uint32_t dsp_at = (0u - apu->cycle_count) & 31;  // the next S-DSP step, from now
    if (apu->spc_wait) {
      if (apu->spc_wait < k) k = apu->spc_wait;
      apu->spc_wait -= (uint8_t)k;
      apu->timer_clock += k;
    } else if (spc->stopped) {
      // A stopped core takes every cycle as a one-cycle instruction.
      spc->cycles = 0;
      apu->timer_clock += k;
    } else {
      uint64_t limit = dsp_at + 1u < k ? dsp_at + 1u : k;
      uint64_t len = 0;
      int timer;
      SpcPortPoll poll;
      // The wait loops below cannot see the S-DSP steps, nor they them,
      // unless the echo writes could land on their code: then they may run
      // on over them.
      if (const int loop = spc_self_loop_size(spc)) {
        if (!dsp_echo_may_write(apu->dsp, spc->pc, (uint16_t)loop)) limit = k;
        len = spc_run_self_loop(spc, limit, &apu->timer_clock);
      } else if ((timer = spc_timer_poll_at(spc)) >= 0) {
        const uint64_t far = dsp_echo_may_write(apu->dsp, spc->pc, 4) ? limit : k;
        uint64_t turns = (far + 3) / 7;  // whole turns whose branch starts before `far`
        const uint64_t reading_zero = polls_before_output(apu, timer);
        if (reading_zero < turns) turns = reading_zero;
        if (turns) len = spc_run_timer_poll(spc, turns, &apu->timer_clock);
      } else if (spc_port_poll_at(spc, &poll)) {
        // Nothing changes the port before the stretch ends (a queued write
        // ends it), and the S-DSP can only reach the loop's code.
        const uint64_t far = dsp_echo_may_write(apu->dsp, poll.at, 5) ? limit : k;
        len = spc_run_port_poll(spc, &poll, far, &apu->timer_clock);
      }
      // Adds each instruction's cycles to the timers' clock as it ends.
      if (!len) len = spc_run_span(spc, (uint32_t)limit, &apu->timer_clock);
      if (len < k) k = len;
      apu->spc_wait = (uint8_t)(len - k);
      apu->timer_clock -= len - k;  // the rest is waited out by later stretches
    }
    if (dsp_at < k) dsp_run_steps(apu->dsp, (k - dsp_at + 31) / 32);  // at dsp_at, dsp_at + 32, ... before k
    apu->cycle_count += (uint32_t)k;
    apu->apu_cycles += k;
    n -= k;
  }
  settle_timers(apu);
}

// [SECTION] SPC700 register window

uint8_t apu_cpuRead(Apu *apu, uint16_t adr) {
  if (adr >= 0xf0 && adr <= 0xff) {
    switch (adr) {
      case 0xf2: return apu->dsp_adr;
      case 0xf3: return dsp_read(apu->dsp, apu->dsp_adr & 0x7f);
      case 0xf4: case 0xf5: case 0xf6: case 0xf7: {
        uint8_t port = adr - 0xf4;
        uint8_t v = apu->in_ports[port];
        audio_trace_on_spc_port_read(port, v);
        return v;
      }
      case 0xf8: case 0xf9: return apu->ram_regs[adr - 0xf8];
      case 0xfd: case 0xfe: case 0xff: {
        settle_timer(apu, adr - 0xfd);
        ApuTimer &tm = apu->timers[adr - 0xfd];
        uint8_t v = tm.output;
        tm.output = 0;
        return v;
      }
      default: return 0;  // $F0, $F1, $FA-$FC read as 0
    }
  }
  if (adr >= 0xffc0 && apu->rom_readable) return bootRom[adr - 0xffc0];
  return apu->ram[adr];
}

void apu_cpuWrite(Apu *apu, uint16_t adr, uint8_t val) {
  apu->ram[adr] = val;
  if (adr < 0xf0 || adr > 0xff) return;
  switch (adr) {
    case 0xf1:
      settle_timers(apu);
      for (int t = 0; t < 3; t++) {
        uint8_t on = (val >> t) & 1;
        if (on && !apu->timers[t].enabled) {
          apu->timers[t].counter = 0;
          apu->timers[t].output = 0;
        }
        apu->timers[t].enabled = on;
      }
      if (val & 0x10) apu->in_ports[0] = apu->in_ports[1] = 0;
      if (val & 0x20) apu->in_ports[2] = apu->in_ports[3] = 0;
      apu->rom_readable = val >> 7;
      break;
    case 0xf2: apu->dsp_adr = val; break;
    case 0xf3:
      // $80-$FF are read-only mirrors of the S-DSP registers.
      if (!(apu->dsp_adr & 0x80)) dsp_write(apu->dsp, apu->dsp_adr, val);
      break;
    case 0xf4: case 0xf5: case 0xf6: case 0xf7:
      apu->out_ports[adr - 0xf4] = val;
      audio_trace_on_spc_port_write(adr - 0xf4, val);
      break;
    case 0xf8: case 0xf9: apu->ram_regs[adr - 0xf8] = val; break;
    case 0xfa: case 0xfb: case 0xfc:
      settle_timer(apu, adr - 0xfa);
      apu->timers[adr - 0xfa].target = val;
      break;
    default: break;
  }
}

// [SECTION] port queue

void apu_writePortNow(Apu *apu, uint8_t port, uint8_t value) {
  apu->in_ports[port & 3] = value;
  audio_trace_on_cpu_port_apply(port & 3, value);
}

bool apu_schedulePortWrite(Apu *apu, uint8_t port, uint8_t value, uint64_t g) {
  if (apu_portQueueDepth(apu) >= kApuQueueSize) return false;
  if (!apu->anchored || g < apu->last_guest) {
    apu->anchor_guest = g;
    apu->anchor_apu = apu->apu_cycles;
    apu->anchored = 1;
  }
  uint64_t due = apu->anchor_apu + (g - apu->anchor_guest);
  if (due < apu->apu_cycles) {
    apu->anchor_guest = g;
    apu->anchor_apu = apu->apu_cycles;
    due = apu->apu_cycles;
  }
  if (due < apu->last_due) due = apu->last_due;
  ApuPortWrite &w = apu->queue[apu->queue_write & (kApuQueueSize - 1)];
  w = ApuPortWrite{};
  w.due = due;
  w.port = port & 3;
  w.value = value;
  apu->queue_write++;
  apu->last_guest = g;
  apu->last_due = due;
  return true;
}

uint32_t apu_portQueueDepth(const Apu *apu) { return apu->queue_write - apu->queue_read; }

void apu_clearPortQueue(Apu *apu) {
  apu->queue_read = apu->queue_write = 0;
  apu->anchor_guest = apu->anchor_apu = apu->last_guest = apu->last_due = 0;
  apu->anchored = 0;
}

bool apu_runUntilPortQueueEmpty(Apu *apu, uint64_t max_cycles) {
  uint64_t ran = 0;
  while (ran < max_cycles && apu->queue_read != apu->queue_write) {
    // Run up to the last write's due cycle in one go (spans stop at each due cycle).
    uint64_t due = apu->queue[(apu->queue_write - 1) & (kApuQueueSize - 1)].due;
    uint64_t chunk = due >= apu->apu_cycles ? due - apu->apu_cycles + 1 : 1;
    if (chunk > max_cycles - ran) chunk = max_cycles - ran;
    apu_run_cycles(apu, chunk);
    ran += chunk;
  }
  return apu->queue_read == apu->queue_write;
}

uint64_t apu_guest_cycle_plan_queued(const Apu *apu, uint64_t behind, uint64_t g, uint64_t max_cycles, bool *reached) {
  *reached = true;
  uint64_t target;
  if (!apu_guest_target(apu, g, &target)) return 0;
  // A queued write is applied by the cycle that starts at its due count, so
  // after running to `cycles` the ones due before it are gone.
  uint64_t cycles = apu->apu_cycles + behind;
  uint32_t q = apu->queue_read;
  auto drop_applied = [&] {
    while (q != apu->queue_write && apu->queue[q & (kApuQueueSize - 1)].due < cycles) q++;
  };
  drop_applied();
  auto pending = [&] {
    if (cycles < target) return true;
    if (q == apu->queue_write) return false;
    return apu->queue[q & (kApuQueueSize - 1)].due <= target;
  };
  uint64_t ran = 0;
  while (ran < max_cycles && pending()) {
    uint64_t chunk = cycles < target ? target - cycles : 1;
    if (chunk > max_cycles - ran) chunk = max_cycles - ran;
    cycles += chunk;
    ran += chunk;
    drop_applied();
  }
  *reached = !pending();
  return ran;
}

bool apu_runToGuestCycle(Apu *apu, uint64_t g, uint64_t max_cycles) {
  uint64_t target;
  if (!apu_guest_target(apu, g, &target)) return true;
  auto pending = [&] {
    if (apu->apu_cycles < target) return true;
    if (apu->queue_read == apu->queue_write) return false;
    return apu->queue[apu->queue_read & (kApuQueueSize - 1)].due <= target;
  };
  uint64_t ran = 0;
  while (ran < max_cycles && pending()) {
    uint64_t chunk = apu->apu_cycles < target ? target - apu->apu_cycles : 1;
    if (chunk > max_cycles - ran) chunk = max_cycles - ran;
    apu_run_cycles(apu, chunk);
    ran += chunk;
  }
  return !pending();
}

// [SECTION] boot ROM transfer helpers

static void trace_port(Apu *apu, uint8_t port, uint8_t value) {
  apu->in_ports[port] = value;
  audio_trace_on_cpu_port_apply(port, value);
}

bool apu_waitForTransferReady(Apu *apu, uint8_t port, uint8_t value, uint64_t max_cycles) {
  port &= 3;
  for (uint64_t k = 0;; k++) {
    if (apu->out_ports[0] == 0xaa && apu->out_ports[1] == 0xbb) return true;
    if (k >= max_cycles) return false;
    if (apu->in_ports[port] != value) trace_port(apu, port, value);
    apu_cycle(apu);
  }
}

bool apu_finishHleTransfer(Apu *apu, uint16_t start, uint64_t max_cycles) {
  trace_port(apu, 2, start & 0xff);
  trace_port(apu, 3, start >> 8);
  trace_port(apu, 1, 0);
  trace_port(apu, 0, 0xcc);
  uint64_t k = 0;
  while (apu->out_ports[0] != 0xcc) {
    if (k++ >= max_cycles) return false;
    apu_cycle(apu);
  }
  memset(apu->in_ports, 0, sizeof(apu->in_ports));
  return true;
}

// [SECTION] port schedule and state stream

void apu_port_sched_save(const Apu *apu, ApuPortSchedule *out) {
  if (!apu || !out) return;
  memcpy(out->slots, apu->queue, sizeof(out->slots));
  out->queue_read = apu->queue_read;
  out->queue_write = apu->queue_write;
  out->apu_cycles = apu->apu_cycles;
  out->anchor_guest = apu->anchor_guest;
  out->anchor_apu = apu->anchor_apu;
  out->last_guest = apu->last_guest;
  out->last_due = apu->last_due;
  out->anchored = apu->anchored;
  memset(out->spare, 0, sizeof(out->spare));
}

bool apu_port_sched_valid(const ApuPortSchedule *sched) {
  if (!sched) return false;
  if (sched->queue_write - sched->queue_read > kApuQueueSize) return false;
  for (const ApuPortWrite &w : sched->slots)
    if (w.port > 3) return false;
  return true;
}

bool apu_port_sched_reachable(const ApuPortSchedule *sched, uint64_t span, const uint64_t *guest_cycles,
                              int guest_count) {
  if (!apu_port_sched_valid(sched) || sched->apu_cycles > UINT64_MAX - span) return false;
  const uint64_t limit = sched->apu_cycles + span;
  if (sched->last_due > limit) return false;
  for (uint32_t i = sched->queue_read; i != sched->queue_write; i++)
    if (sched->slots[i & (kApuQueueSize - 1)].due > limit) return false;
  // Without an anchor the next write anchors at the unit's own clock.
  if (!sched->anchored) return true;
  if (sched->anchor_apu > limit) return false;
  // A guest cycle before the anchor asks for nothing to run.
  for (int k = 0; k < guest_count; k++)
    if (guest_cycles[k] >= sched->anchor_guest && guest_cycles[k] - sched->anchor_guest > limit - sched->anchor_apu)
      return false;
  return true;
}

bool apu_port_sched_restore(Apu *apu, const ApuPortSchedule *sched) {
  if (!apu || !sched) return false;
  if (!apu_port_sched_valid(sched)) return false;
  memcpy(apu->queue, sched->slots, sizeof(apu->queue));
  apu->queue_read = sched->queue_read;
  apu->queue_write = sched->queue_write;
  apu->apu_cycles = sched->apu_cycles;
  apu->anchor_guest = sched->anchor_guest;
  apu->anchor_apu = sched->anchor_apu;
  apu->last_guest = sched->last_guest;
  apu->last_due = sched->last_due;
  apu->anchored = sched->anchored != 0;
  return true;
}

void apu_saveload(Apu *apu, StateStream *st) {
  if (st->saving) {
    state_transfer(st, raw_block(apu), kApuRawBlockSize);
    dsp_saveload(apu->dsp, st);
    spc_saveload(apu->spc, st);
    return;
  }
  // Read everything into scratch copies first: a save state is outside input,
  // and a refused image must leave the unit untouched.
  uint8_t *raw = (uint8_t *)malloc(kApuRawBlockSize);
  Dsp *dsp = (Dsp *)malloc(sizeof(Dsp));
  if (!raw || !dsp) {
    free(raw);
    free(dsp);
    fail_stream(st);
    return;
  }
  memcpy(dsp, apu->dsp, sizeof(Dsp));
  Spc spc = *apu->spc;
  state_transfer(st, raw, kApuRawBlockSize);
  if (!st->failed) dsp_saveload(dsp, st);
  if (!st->failed) spc_saveload(&spc, st);
  if (!st->failed) {
    memcpy(raw_block(apu), raw, kApuRawBlockSize);
    memcpy(reinterpret_cast<uint8_t *>(apu->dsp) + offsetof(Dsp, regs),
           reinterpret_cast<uint8_t *>(dsp) + offsetof(Dsp, regs), kDspBlockSize);
    apu->dsp->quiet = 0;
    *apu->spc = spc;
  }
  free(raw);
  free(dsp);
}
