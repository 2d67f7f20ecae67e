// State the bridge's run loop and its support file share. Not for use
// outside the bridge.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp816.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"

struct BridgePreOpcodeHook {
  uint32_t pc23;
  InterpBridgePreOpcodeHook fn;
};

struct BridgeShared {
  // Nesting.
  int32_t depth;
  int32_t sched_depth;
  uint32_t sched_yield_pc;
  uint16_t sched_flag_addr;
  uint8_t sched_flag_value;
  uint16_t owner_exit_s;
  bool owner_exit_valid;
  bool owner_is_scheduler;
  int32_t bounce_owner_depth;
  int32_t bounce_recomp_base;
  int32_t aot_policy;
  // Bus accounting and epochs.
  uint32_t bus_timing_active;
  uint64_t bus_master;
  uint32_t bus_cycles;
  uint64_t apu_pending_master;
  uint64_t volatile_epoch;
  // Continuous reads (notes.reads), reads of new values at continuous
  // locations (notes.changes) and the values last read there.
  Interp816Notes notes;
  // Resume state and unwind.
  uint32_t resume_pc;
  uint64_t deadline;
  uint32_t wai_yield;
  uint8_t quiescent_yield;
  uint8_t unwind_active;
  uint32_t unwind_pc;
  int32_t unwind_owner_depth;
  int32_t unwind_is_deadline;
  int32_t next_unwind_is_deadline;
  // Pre-opcode hooks.
  BridgePreOpcodeHook hooks[192];
  int hook_count;
  uint32_t redirect_pc;
  bool redirect_valid;
  // Bounce exclusions.
  uint32_t exclusions[16];
  int exclusion_count;
  // The beam may lag the CPU's clock while nothing can see it: up to
  // beam_quiet_until it catches up in one move that only changes its
  // position. beam_behind: a catch-up is owed.
  uint64_t beam_quiet_until;
  bool beam_behind;
  // Whether a board whose coprocessor nothing but the CPU's accesses can see
  // may lag with the beam (cart_coprocessors_lockstep); off, every board is
  // synced after each instruction. The same machine either way.
  bool lazy_boards;
  // The clock up to which an interpreted step owes nothing but lazy moves:
  // no refresh line, beam event, APU flush threshold or deadline falls due
  // and no IRQ is raised. A run computes it after each step that did not stay
  // under it; anything that may change one of those (an I/O access through
  // the beam settle, a deadline, a hook or compiled body through the run's
  // write-back) sets it to 0, so it is never too late, only too early.
  uint64_t calm_until;
  // Audio-unit cycles booked by the APU flushes of a run but not yet run.
  uint64_t apu_owed;
};

extern BridgeShared g_br;

// Brings the system record (beam, events) and the coprocessors to the CPU's
// clock. board_behind: the board lags with the beam since before the step
// now ending; it first catches up to where syncing after every step would
// have left it when the step began, so the beam's events on the way (an
// HDMA reading its RAM) see it there.
inline void bridge_sync_machine(CpuState *cpu, bool board_behind = false) {
  const uint64_t step_start = cpu->synced_master;
  cpu->synced_master = cpu->master_clock;
  if (g_snes) {
    Cart *cart = g_snes->cart;
    const bool board = cart_has_coprocessor(cart);
    if (board && board_behind && step_start < cpu->master_clock) cart_sync_coprocessors(cart, step_start);
    snes_sync_master_clock(g_snes, cpu->master_clock);
    if (board) cart_sync_coprocessors(cart, cpu->master_clock);
  }
}

// After an instruction: sync now, or leave the beam behind while the move it
// owes changes nothing but its position. Coprocessors run on the beam's
// clock: one that must keep in step with the CPU keeps the beam synced every
// time; the others lag with it.
inline void bridge_sync_after_step(CpuState *cpu) {
  if (cpu->master_clock <= g_br.beam_quiet_until) {
    cpu->synced_master = cpu->master_clock;
    g_br.beam_behind = true;
    return;
  }
  bridge_sync_machine(cpu, g_br.beam_behind);
  g_br.beam_behind = false;
  const Cart *cart = g_snes ? g_snes->cart : nullptr;
  const bool lockstep = cart_has_coprocessor(cart) && (!g_br.lazy_boards || cart_coprocessors_lockstep(cart));
  g_br.beam_quiet_until =
      g_snes && !lockstep && g_snes->master_clock == cpu->master_clock ? snes_quiet_until(g_snes) : 0;
}

void bridge_apu_settle_slow(void);
// Runs the audio unit's booked cycles.
inline void bridge_apu_settle(void) {
  if (g_br.apu_owed) bridge_apu_settle_slow();
}

// The run loop's own flushes: the audio unit's time is booked with the
// flush's arithmetic, and the unit runs the booked cycles at the next settle
// (bridge_apu_flush, which every other caller uses, runs them first).
void bridge_apu_book(CpuState *cpu);
// The booking's full path, which its fast path gives the same results as in
// every state it takes (a test compares the two).
void bridge_apu_book_full(CpuState *cpu);
// The audio-unit cycles a flush books for `pending` master clocks.
double bridge_apu_debt(uint64_t pending);

// Before anything outside the interpreter can look at the machine (an I/O
// access, a hook, a compiled body, the run's end): pay the owed beam move and
// run the audio unit's booked cycles. What follows may change the beam's
// events, so the next step syncs in full.
// The beam brought up to the clock, without running the audio unit's
// booked time (for accesses the audio unit cannot see).
inline void bridge_settle_beam_only(CpuState *cpu) {
  if (g_br.beam_behind) {
    g_br.beam_behind = false;
    bridge_sync_machine(cpu);
  }
  g_br.beam_quiet_until = 0;
  g_br.calm_until = 0;
}
inline void bridge_settle_beam(CpuState *cpu) {
  bridge_settle_beam_only(cpu);
  bridge_apu_settle();
}

// Whether a coprocessor of the cartridge raises its IRQ.
bool bridge_coprocessor_irq_pending(const Cart *cart);

bool bridge_file_target_listed(uint32_t pc24);
int32_t bridge_frame(void);
void bridge_forget_rom_pages(void);
// Rebuilds the read fast path's page table when the machine layout it was
// built for changed (run start, after I/O writes and after foreign code ran).
void bridge_check_read_pages(const CpuState *cpu);
// Lets the run's interpreter read the table's pages itself (when it was
// built for this CPU record's WRAM), with the same effects as the bus read.
void bridge_direct_reads(CpuState *cpu, Interp816 *in);

// Register copies between the interpreter and the CPU record, inline for the
// run loop, which makes them around every instruction.
inline void bridge_copy_cpu_to_interp(const CpuState *cpu, Interp816 *in) {
  in->A = cpu->A;
  in->X = cpu->X;
  in->Y = cpu->Y;
  in->S = cpu->S;
  in->D = cpu->D;
  in->DB = cpu->DB;
  in->PB = cpu->PB;
  in->C = cpu->flag_c != 0;
  in->Z = cpu->flag_z != 0;
  in->V = cpu->flag_v != 0;
  in->N = cpu->flag_n != 0;
  in->I = cpu->flag_i != 0;
  in->Dec = cpu->flag_d != 0;
  in->XF = cpu->x_flag != 0;
  in->MF = cpu->m_flag != 0;
  in->E = cpu->emulation != 0;
  in->stopped = cpu->stopped != 0;
}

static_assert(offsetof(CpuState, S) == offsetof(CpuState, A) + 6 && offsetof(Interp816, S) == offsetof(Interp816, A) + 6,
              "A, X, Y and S are one block in both records");
static_assert(offsetof(Interp816, MF) == offsetof(Interp816, C) + 7, "C, Z, V, N, I, Dec, XF, MF are one block");

// The status byte from the interpreter's flags (each 0 or 1): one multiply
// gathers the eight flag bytes C Z V N I Dec XF MF into the bits 0-7 of one
// byte, then V and N move above M, as the status byte orders them
// (N V M X D I Z C).
static_assert(std::endian::native == std::endian::little, "the flag gather reads the flags little-endian");
inline uint8_t bridge_status_byte(const Interp816 *in) {
  uint64_t flags;
  memcpy(&flags, &in->C, 8);
  uint32_t packed = (uint32_t)((flags * 0x0102040810204080ull) >> 56);
  return (uint8_t)((packed & 0x03) | (packed >> 2 & 0x3C) | (packed << 4 & 0xC0));
}

inline void bridge_copy_interp_to_cpu(const Interp816 *in, CpuState *cpu) {
  memcpy(&cpu->A, &in->A, 8);
  cpu->D = in->D;
  cpu->DB = in->DB;
  cpu->PB = in->PB;
  cpu->flag_c = in->C;
  cpu->flag_z = in->Z;
  cpu->flag_v = in->V;
  cpu->flag_n = in->N;
  cpu->flag_i = in->I;
  cpu->flag_d = in->Dec;
  cpu->x_flag = in->XF;
  cpu->m_flag = in->MF;
  cpu->emulation = in->E;
  cpu->stopped = in->stopped;
  cpu->P = bridge_status_byte(in);
}

// The step ring, written after every instruction.
extern InterpBridgeStep g_bridge_steps[8192];
extern uint64_t g_bridge_steps_n;

// Two stores per entry: (address, frame) and (S, opcode, 0).
static_assert(sizeof(InterpBridgeStep) == 12 && offsetof(InterpBridgeStep, frame) == 4 &&
                  offsetof(InterpBridgeStep, s) == 8 && offsetof(InterpBridgeStep, opcode) == 10,
              "the step ring entry is (address, frame, S, opcode, 0)");
inline void bridge_step_ring_push(uint32_t pc24, uint16_t s, uint8_t opcode) {
  InterpBridgeStep *e = &g_bridge_steps[g_bridge_steps_n & 8191];
  uint64_t where = (uint64_t)snes_frame_counter << 32 | pc24;
  uint32_t what = (uint32_t)opcode << 16 | s;
  memcpy(e, &where, 8);
  memcpy(reinterpret_cast<uint8_t *>(e) + 8, &what, 4);
  g_bridge_steps_n++;
}
