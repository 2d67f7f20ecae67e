// Interpreter bridge run loop.
// [SECTION] Switches and tables
// [SECTION] Run-scope names
// [SECTION] Idle recognisers
// [SECTION] The run loop
// [SECTION] Entry points
#include "runtime/cpu/interp_bridge.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/cpu/cpu_dispatch.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp816.h"
#include "runtime/cpu/interp_bridge_internal.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/cpu/interp_tier.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/refresh.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/sdd1.h"
#include "runtime/snes/snes.h"

InterpBridgePcHook g_interp_bridge_pc_hook = nullptr;
InterpBridgePcHook g_interp_bridge_bounce_hook = nullptr;
uint64_t g_interp_bridge_steps = 0;
uint64_t g_interp_bridge_bounces = 0;
uint32_t g_interp_wlog_pc24 = 0;

namespace {

// [SECTION] Switches and tables

bool on_value(const char *v) { return v && v[0] && v[0] != '0'; }

struct RunSwitches {
  bool read;
  uint32_t step_cap;
  uint64_t apu_flush_thresh;
  bool bounce_on;
  uint32_t interp_target;  // 0xFFFFFFFF = none
  bool no_d9ff;
  bool no_vblank_ff;
  bool no_pollgate;
  bool vff_log;
  bool wlog_state;
  bool trace;
  bool dtrace;
  long pctrace;
  bool xce_trace;
  bool trap_badpb;
  bool yield_diag;
  bool yield_stack_diag;
  bool c2watch;
  bool cyc_watch;
  unsigned long cyc_lo, cyc_hi;
  bool ibr_watch;
  unsigned long ibr_lo, ibr_hi;
  long ibr_frame;  // -1: every frame
};

struct ScopeName {
  uint8_t used;
  uint32_t addr;
  char name[20];
};

// The innermost run's interpreter record while it runs: the watchdog's jump
// out of a frame leaves the CPU record as the last instruction left it.
struct Run;
struct LiveRun {
  const Interp816 *in;
  CpuState *cpu;
  Run *run;
};

// The run loop's own state beside the bridge record g_br: the switches, the
// run-scope names, the diagnostics' print counts and the live run.
struct BridgeRunState {
  RunSwitches sw{};
  ScopeName scope_names[4096]{};
  uint32_t cap_reports = 0;
  bool last_stop_known = false;
  uint32_t last_stop_pc = 0;
  int bail_reports = 0;
  bool d9_bytes_checked = false;
  bool d9_bytes_ok = false;
  int yield_diag_printed = 0;
  int low_exec_printed = 0;
  int cop_printed = 0;
  int c2watch_lines = 0;
  LiveRun live{nullptr, nullptr, nullptr};
  // Steps off the calm path left before the frame watchdog's next look.
  int32_t watchdog_countdown = 0;
  // Closed idle cycles are skipped (off only to compare with stepping them).
  bool idle_skip = true;
};
constinit BridgeRunState s_run;

const RunSwitches &sw() {
  if (!s_run.sw.read) {
    const char *cap = switch_get(Switch::CORVANE_INTERP_STEP_CAP);
    if (cap) {
      long v = strtol(cap, nullptr, 10);
      s_run.sw.step_cap = v <= 1000 ? 1000u : (uint32_t)v;
    } else {
      s_run.sw.step_cap = 2000000u;
    }
    const char *th = switch_get(Switch::CORVANE_LLE_APU_FLUSH_THRESH);
    if (th && *th) {
      long long v = strtoll(th, nullptr, 0);
      s_run.sw.apu_flush_thresh = v < 1 ? 0 : (uint64_t)v;
    } else {
      s_run.sw.apu_flush_thresh = 1024;
    }
    const char *b = switch_get(Switch::CORVANE_LLE_BOUNCE);
    s_run.sw.bounce_on = !(b && b[0] == '0');
    const char *t = switch_get(Switch::CORVANE_LLE_INTERP_TARGET);
    s_run.sw.interp_target = (t && *t) ? (uint32_t)(strtoul(t, nullptr, 16) & 0xFFFFFF) : 0xFFFFFFFFu;
    s_run.sw.no_d9ff = on_value(switch_get(Switch::CORVANE_NO_D9FF));
    s_run.sw.no_vblank_ff = on_value(switch_get(Switch::CORVANE_NO_VBLANK_FF));
    s_run.sw.no_pollgate = on_value(switch_get(Switch::CORVANE_NO_POLLGATE));
    s_run.sw.vff_log = on_value(switch_get(Switch::CORVANE_VFF_LOG));
    s_run.sw.wlog_state = switch_get(Switch::CORVANE_WLOG_STATE) != nullptr;
    s_run.sw.trace = switch_get(Switch::CORVANE_INTERP_TRACE) != nullptr;
    s_run.sw.dtrace = switch_get(Switch::CORVANE_INTERP_DTRACE) != nullptr;
    const char *pc = switch_get(Switch::CORVANE_INTERP_PCTRACE);
    s_run.sw.pctrace = pc ? strtol(pc, nullptr, 10) : 0;
    s_run.sw.xce_trace = switch_get(Switch::CORVANE_XCE_TRACE) != nullptr;
    s_run.sw.trap_badpb = switch_get(Switch::CORVANE_TRAP_BADPB) != nullptr;
    s_run.sw.yield_diag = switch_get(Switch::CORVANE_YIELD_DIAG) != nullptr;
    s_run.sw.yield_stack_diag = switch_get(Switch::CORVANE_YIELD_STACK_DIAG) != nullptr;
    s_run.sw.c2watch = switch_get(Switch::CORVANE_C2WATCH) != nullptr;
    const char *cw = switch_get(Switch::CORVANE_CYC_WATCH);
    s_run.sw.cyc_watch = cw && sscanf(cw, "%lx-%lx", &s_run.sw.cyc_lo, &s_run.sw.cyc_hi) == 2;
    const char *iw = switch_get(Switch::CORVANE_IBRWATCH);
    s_run.sw.ibr_watch = iw && sscanf(iw, "%lx-%lx", &s_run.sw.ibr_lo, &s_run.sw.ibr_hi) == 2;
    const char *iwf = switch_get(Switch::CORVANE_IBRWATCH_FRAME);
    s_run.sw.ibr_frame = iwf ? strtol(iwf, nullptr, 0) : -1;
    if (s_run.sw.ibr_frame < 0) s_run.sw.ibr_frame = -1;
    s_run.sw.read = true;
  }
  return s_run.sw;
}

// Standard instruction lengths with every immediate counted as one byte.
constexpr uint8_t k_interp_op_len[256] = {
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  // 0x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,  // 1x
    3, 2, 4, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  // 2x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,  // 3x
    1, 2, 2, 2, 3, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  // 4x
    2, 2, 2, 2, 3, 2, 2, 2, 1, 3, 1, 1, 4, 3, 3, 4,  // 5x
    1, 2, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  // 6x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,  // 7x
    2, 2, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  // 8x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,  // 9x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  // Ax
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,  // Bx
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  // Cx
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,  // Dx
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4,  // Ex
    2, 2, 2, 2, 3, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4,  // Fx
};

// What the run loop asks of each opcode after the step, one table lookup:
// whether its immediate follows M or X, and its kind of control transfer.
enum : uint8_t {
  kOpImmM = 1,  // immediate one byte longer with M clear
  kOpImmX = 2,  // immediate one byte longer with X clear
  kOpCall = 4,  // JSR, JSL, JSR (a,X)
  kOpRet = 8,   // RTS, RTL
  kOpRti = 16,
  kOpInd = 32,  // JMP (a), JMP (a,X), JML [a]
  kOpWait = 64,  // WAI, STP: the only opcodes that leave the CPU waiting or stopped
  kOpFlow = 128,  // may go elsewhere than the next instruction: branches, jumps,
                  // calls, returns, BRK, COP and the block moves
};

constexpr auto k_op_class = [] {
  std::array<uint8_t, 256> t{};
  for (int op : {0x09, 0x29, 0x49, 0x69, 0x89, 0xA9, 0xC9, 0xE9}) t[op] |= kOpImmM;
  for (int op : {0xA0, 0xA2, 0xC0, 0xE0}) t[op] |= kOpImmX;
  for (int op : {0x20, 0x22, 0xFC}) t[op] |= kOpCall;
  for (int op : {0x60, 0x6B}) t[op] |= kOpRet;
  t[0x40] |= kOpRti;
  for (int op : {0x6C, 0x7C, 0xDC}) t[op] |= kOpInd;
  for (int op : {0xCB, 0xDB}) t[op] |= kOpWait;
  for (int op : {0x10, 0x30, 0x50, 0x70, 0x80, 0x82, 0x90, 0xB0, 0xD0, 0xF0, 0x4C, 0x5C, 0x6C, 0x7C, 0xDC, 0x20,
                 0x22, 0xFC, 0x40, 0x60, 0x6B, 0x00, 0x02, 0x44, 0x54})
    t[op] |= kOpFlow;
  return t;
}();

// Instruction lengths with the M and X flags the instruction started with:
// one table per (M, X), indexed by M << 9 | X << 8 | opcode.
constexpr auto k_op_len_mx = [] {
  std::array<uint8_t, 1024> t{};
  for (int mx = 0; mx < 4; mx++) {
    const bool m = mx >> 1, x = mx & 1;
    for (int op = 0; op < 256; op++)
      t[mx << 8 | op] =
          (uint8_t)(k_interp_op_len[op] + ((k_op_class[op] & kOpImmM) && !m) + ((k_op_class[op] & kOpImmX) && !x));
  }
  return t;
}();

constexpr uint8_t edge_kind_of(int op) {
  switch (op) {
    case 0x00: case 0x02: return kEdgeVector;
    case 0x10: case 0x30: case 0x50: case 0x70: case 0x80: case 0x82: case 0x90: case 0xB0: case 0xD0: case 0xF0:
      return kEdgeBranch;
    case 0x20: case 0x22: case 0xFC: return kEdgeCall;
    case 0x40: case 0x60: case 0x6B: return kEdgeReturn;
    case 0x4C: case 0x5C: case 0x6C: case 0x7C: case 0xDC: return kEdgeJump;
    default: return kEdgeExternal;
  }
}

// The kind of the edge an opcode makes, looked up.
constexpr auto k_edge_kind = [] {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++) t[op] = edge_kind_of(op);
  return t;
}();

inline uint8_t mode_bits(const Interp816 &in) { return (uint8_t)(in.XF | in.MF << 1 | in.E << 2); }
inline uint32_t pc_of(const Interp816 &in) { return (uint32_t)in.PB << 16 | in.PC; }

// Reads a byte for the bridge's own inspection (opcode rings, idle pattern
// checks) without touching the epochs or the bus timing. I/O space is not
// read, so inspection never has a side effect.
uint8_t peek(CpuState *cpu, uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if ((bank & 0x40) == 0 && addr >= 0x2000 && addr < 0x8000) return 0;
  return cpu_read8(cpu, bank, addr);
}

// [SECTION] Run-scope names


const char *run_scope_name(uint32_t pc24) {
  uint32_t start = ((pc24 * 2481u) & 0xFFFF) & 0xFFF;
  for (uint32_t probe = 0; probe < 4096; probe += 2) {
    for (uint32_t k = 0; k < 2; k++) {
      ScopeName &slot = s_run.scope_names[(start + probe + k) & 4095];
      if (slot.used && slot.addr == pc24) return slot.name;
      if (!slot.used) {
        slot.used = 1;
        slot.addr = pc24;
        snprintf(slot.name, sizeof(slot.name), "interp@$%06X", pc24);
        return slot.name;
      }
    }
  }
  return "interp@(table full)";
}

// [SECTION] Idle recognisers

// The interpreter's registers, PC, banks and flags as they lie in its record
// (A X Y S PC D PB DB, then the nine flags): three words, copied and
// compared whole. The byte after the flags is masked off.
static_assert(offsetof(Interp816, X) == offsetof(Interp816, A) + 2 &&
                  offsetof(Interp816, PC) == offsetof(Interp816, A) + 8 &&
                  offsetof(Interp816, D) == offsetof(Interp816, A) + 10 &&
                  offsetof(Interp816, PB) == offsetof(Interp816, A) + 12 &&
                  offsetof(Interp816, DB) == offsetof(Interp816, A) + 13 &&
                  offsetof(Interp816, C) == offsetof(Interp816, A) + 14 &&
                  offsetof(Interp816, E) == offsetof(Interp816, A) + 22,
              "the registers, banks and flags are one block of 23 bytes");
constexpr uint64_t kSnapKeyMask = 0x00FFFFFFFFFFFFFFull;
struct RegsKey {
  uint64_t w[3];
};

inline RegsKey regs_key(const Interp816 &in) {
  RegsKey k;
  memcpy(k.w, &in.A, sizeof k.w);
  k.w[2] &= kSnapKeyMask;
  return k;
}

// A stored state: the registers' block as it lay in the record (the key
// holds PB and PC, so the address needs no field of its own; the byte the
// key masks off is not part of the state), its step, and the epoch window
// it was stored in with the matches count (0 or 1) in the top bit.
constexpr uint32_t kSnapWindowMask = 0x7FFFFFFF;
struct alignas(32) QuiescenceSnap {
  uint64_t regs[3];
  uint32_t step;  // 0: empty
  uint32_t tag;   // window | matches << 31
};
static_assert(offsetof(QuiescenceSnap, tag) == offsetof(QuiescenceSnap, step) + 4 &&
                  __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "a snapshot's step and tag are stored as one word");

struct PollSlot {
  uint32_t addr;
  uint16_t A, X, Y, S, D;
  uint8_t DB;
  uint8_t C, Z, V, N, I, Dec, MF, XF, E;
  uint64_t write_epoch;
  uint64_t vol_epoch;
  uint32_t step;
};

template <typename T>
void fill_regs(T &s, const Interp816 &in) {
  s.A = in.A;
  s.X = in.X;
  s.Y = in.Y;
  s.S = in.S;
  s.D = in.D;
  s.DB = in.DB;
  s.C = in.C;
  s.Z = in.Z;
  s.V = in.V;
  s.N = in.N;
  s.I = in.I;
  s.Dec = in.Dec;
  s.MF = in.MF;
  s.XF = in.XF;
  s.E = in.E;
}

template <typename T>
bool same_regs(const T &s, const Interp816 &in) {
  return s.A == in.A && s.X == in.X && s.Y == in.Y && s.S == in.S && s.D == in.D && s.DB == in.DB && s.C == in.C &&
         s.Z == in.Z && s.V == in.V && s.N == in.N && s.I == in.I && s.Dec == in.Dec && s.MF == in.MF &&
         s.XF == in.XF && s.E == in.E;
}

const uint32_t k_vblank_poll_sites[22] = {
    0xC0849E, 0xC084A1, 0xC084A3, 0xC084A6, 0xC20B51, 0xC20B57, 0xC20B82, 0xC20B87, 0xC2DB39, 0xC2DB3E, 0xC618D1,
    0xC618D6, 0xC8F40F, 0xC8F414, 0xC8F425, 0xC8F42A, 0xCA6D13, 0xCA6D18, 0xCC0538, 0xCC053D, 0xCC054E, 0xCC0553,
};

// One interpreted run's private state.
struct Run {
  CpuState *cpu;
  Interp816 in;
  uint32_t entry;
  uint16_t exit_s;
  int32_t sched_yield;
  uint8_t want;
  bool until_q, scheduler, explicit_sched, plain, interrupt;
  int reset_steps_after_bounce;
  const uint32_t *resume_pcs;
  int resume_count;
  uint32_t *first_step_pc_out;
  uint32_t *return_pc_out;
  uint32_t steps;
  uint32_t prev_pc;
  uint32_t expected;
  uint8_t prev_opcode;
  uint64_t write_epoch0;
  uint64_t dyn_epoch0;
  // Quiescence. A stored state matches only a later one seen under the same
  // write and continuous-read epochs, and the epochs only grow, so the
  // snapshots stored before the last change of either (the start of the
  // current window) can never match again. A 64-bit filter of the window's
  // addresses tells when the scan can find nothing: straight-line code, and
  // loops that write or read changing memory, never scan.
  QuiescenceSnap snaps[64];
  uint64_t window_we, window_ce;  // window_we starts at a value no epoch reaches
  uint64_t window_pcs;            // filter: one bit per address hash seen in the window
  uint32_t window_first;          // step of the window's first snapshot
  uint32_t window;                // the window's number (0 until the first check), 31 bits
  // Every check of the window came one step after the one before. The
  // counter restarts without a new window when the epochs moved before the
  // window's first check and the restart came after it (a pre-opcode hook
  // that runs guest code and redirects, a block hook that reads through the
  // bus): the window's snapshots are then not those of the steps since its
  // start.
  bool window_regular;
  bool steps_jumped;  // the counter restarted from above 0 since the last check
  // Idle skipping. Beside each snapshot, the CPU's cycle count (high half)
  // and master clock (low half), each modulo 2^32, when it was stored. A
  // loop between a snapshot and its match is a closed cycle when every step
  // in it stayed under the calm bound (from calm_from on) and none read a
  // volatile location or transferred control other than by a branch or a
  // jump (from pure_from on): nothing outside the CPU moved, the CPU wrote
  // nothing and read nothing that can change, so the next turns repeat it
  // exactly, to the cycle.
  uint64_t snap_time[64];
  uint32_t calm_from, pure_from;
  uint64_t volatile_seen;
  PollSlot polls[4];
  uint32_t poll_rr;
  InterpTraceStep head[8];
  int head_count;
  bool to_lean;  // the general loop stopped after the head for a lean one
  InterpTraceStep *trace;  // 256 entries when the trace switch is on
  bool ibr;                // this run prints its "[ibr]" lines
  // The DRAM refresh charge, made lazily: while the clock stays within
  // refresh_span of refresh_lo the charge would only move the refresh
  // phase and mark, and those keep their difference; refresh_at is the clock
  // of the last charge so skipped (0: none).
  uint64_t refresh_lo, refresh_span, refresh_at;
  // The last step stayed under the calm bound (g_br.calm_until): it ran no
  // code outside the console (every I/O access settles the beam, which
  // lowers the bound; title code on work RAM writes keeps runs from calm),
  // so the next one need not look for a raised IRQ, the deadline or a block
  // hook, and the live record is still this run's. Write-back and reload
  // (around every hook and bounce) clear it.
  bool calm;
};

// Aims the lazy refresh charge from the refresh state as it is now.
inline void refresh_aim(Run &r) {
  const uint64_t mark = g_refresh_charged_upto, phase = g_refresh_phase;
  if (mark == 0 || phase >= 1364) {
    r.refresh_lo = ~0ull;  // every charge takes the full path
    r.refresh_span = 0;
  } else {
    r.refresh_lo = mark;
    r.refresh_span = 1364 - phase;
  }
}

// Makes the skipped charges' moves of the phase and mark, as the last of
// them would have left them.
inline void refresh_settle(Run &r) {
  if (r.refresh_at) {
    g_refresh_phase += r.refresh_at - g_refresh_charged_upto;
    g_refresh_charged_upto = r.refresh_at;
    r.refresh_at = 0;
  }
}

// The refresh charge after an instruction.
inline void refresh_charge(Run &r) {
  const uint64_t now = g_cpu.master_clock;
  if (now - r.refresh_lo < r.refresh_span) {
    r.refresh_at = now;
    return;
  }
  refresh_settle(r);
  snes_refresh_charge();
  refresh_aim(r);
}

// The CPU record's registers and flags (A through flag_d) as one block.
constexpr size_t kCpuRegsSize = offsetof(CpuState, flag_d) + 1;
static_assert(offsetof(CpuState, A) == 0, "the CPU record starts with its registers");

// After a write-back the CPU record is the truth again (compiled bodies and
// hooks may change it from here on), and the refresh state is settled for
// whatever outside the run looks at it.
void write_back(Run &r) {
  bridge_copy_interp_to_cpu(&r.in, r.cpu);
  refresh_settle(r);
  s_run.live.in = nullptr;
  r.calm = false;
  g_br.calm_until = 0;
}
void reload(Run &r) {
  bridge_copy_cpu_to_interp(r.cpu, &r.in);
  r.calm = false;
  g_br.calm_until = 0;
}

// The calm bound after a step that did not stay under it: the last clock at
// which the next steps' refresh charge stays lazy, the beam may stay behind,
// the APU time stays under the flush threshold and (until quiescent) the
// deadline is not reached; 0 while an IRQ is raised (the run must look at
// it every step), a block hook is installed, work RAM writes go through the
// bus callbacks (where the title's write hooks run without settling the
// beam) or the refresh charge is made on another CPU record.
uint64_t calm_bound(const Run &r, bool until_q, bool irq_raised, uint64_t apu_thresh) {
  const uint64_t now = r.cpu->master_clock;
  if (irq_raised || g_rtl_title_block_hook || !r.in.direct_write_pages || r.cpu != &g_cpu || r.refresh_span == 0 ||
      now < r.refresh_lo)
    return 0;
  uint64_t bound = std::min(g_br.beam_quiet_until, r.refresh_lo + r.refresh_span - 1);
  const uint64_t pending = g_br.apu_pending_master;
  if (pending >= apu_thresh) return 0;
  bound = std::min(bound, now + (apu_thresh - pending - 1));
  if (until_q && g_br.deadline) {
    if (g_br.deadline <= now) return 0;
    bound = std::min(bound, g_br.deadline - 1);
  }
  return bound;
}

// The ways out of a run and the rare checks stay out of line: the step's
// own work keeps its values in registers.
#define BRIDGE_RARE __attribute__((noinline, cold))

BRIDGE_RARE uint32_t yield_at(Run &r, uint8_t site, uint32_t pc24) {
  lle_resume_set(pc24, site, r.in.S);
  write_back(r);
  bridge_apu_flush(r.cpu);
  return 1;
}

// The step counter back to 0; the next quiescence check sees whether that
// broke its window's run of steps.
inline void restart_steps(Run &r) {
  if (r.steps != 0) r.steps_jumped = true;
  r.steps = 0;
  // Marks of the old count lie before the window the restart opens.
  r.calm_from = 0;
  r.pure_from = 0;
}

// Code runs on through consecutive addresses: their low bits tell them apart.
inline uint64_t window_pc_bit(uint32_t pc) { return 1ull << (pc & 63); }

// Quiescence: a state seen three times, each within 256 steps of a stored
// copy, means the code can make no progress before something external
// changes. Every step stores its snapshot in slot (step AND 63); the scan
// takes the first match in slot order, looking only at the window's own
// snapshots when the filter says one may hold the address.
//
// Within a window the step counter nearly always goes up by one from check
// to check: it restarts on progress (a write, a new value read at a
// continuous location), and that normally changes an epoch of the window, so
// the next check opens a new one. The window's snapshots are then those of
// the steps from its first on, each in its own slot, and within the 64 steps
// the slots hold they are never more than 256 steps old. Where the counter
// restarted inside the window (see window_regular) the scan looks at every
// slot the window stored, as long as it is at most 256 steps old.
//
// The scan, when the filter says the address may have been seen: -1 when
// the state is seen the third time (the run has ended), else the new
// snapshot's matches count.
// Turns of a closed cycle (see Run::snap_time) skipped at once, in a run
// with a deadline: the newest snapshot alike (the shortest cycle) that is a
// closed cycle's start gives the turn's clocks, CPU cycles and instructions,
// and as many turns as end under the calm bound are added at once, as
// stepping them on the calm path would. Returns whether the state closes
// such a cycle; the run then goes on instead of ending as quiescent: only
// an interrupt or the deadline can end a closed cycle, and the run yields
// to both, so its caller gets back the machine it would have stepped to.
// A cycle that crossed the calm bound (at the refresh, an audio booking) is
// not skipped, but the next one is.
bool skip_idle_turns(Run &r, const RegsKey &key) {
  // The steps of a board whose coprocessor raises interrupts, of another
  // CPU record or under the title's hooks are never calm: their cycles are
  // stepped and found quiescent as ever.
  const Cart *board = g_snes ? g_snes->cart : nullptr;
  if (!g_br.deadline || !r.window_regular || g_br.hook_count != 0 || g_tier2_capture_active || r.cpu != &g_cpu ||
      g_rtl_title_block_hook || !r.in.direct_write_pages || (board && (board->superfx || board->cx4 || board->sa1)))
    return false;
  const uint32_t step = r.steps;
  uint32_t lo = std::max(r.window_first, r.pure_from);
  if (step >= 64) lo = std::max(lo, step - 64);
  uint32_t at = step;
  while (at > lo) {
    const QuiescenceSnap &s = r.snaps[--at & 63];
    if (s.step == at && at != 0 && s.regs[0] == key.w[0] && s.regs[1] == key.w[1] &&
        (s.regs[2] & kSnapKeyMask) == key.w[2])
      break;
    if (at == lo) return false;
  }
  if (at == step) return false;
  CpuState *cpu = r.cpu;
  const uint64_t now = cpu->master_clock;
  if (r.calm && at >= r.calm_from && g_br.calm_until > now && s_run.idle_skip) {
    const uint64_t then = r.snap_time[at & 63];
    const uint32_t clocks = (uint32_t)now - (uint32_t)then;
    const uint32_t cycles = (uint32_t)cpu->cycles - (uint32_t)(then >> 32);
    const uint64_t turns = clocks ? (g_br.calm_until - now) / clocks : 0;
    if (turns != 0) {
      const uint64_t moved = turns * clocks;
      cpu->master_clock = now + moved;
      cpu->cycles += turns * cycles;
      cpu->synced_master = cpu->master_clock;
      r.refresh_at = cpu->master_clock;
      g_br.apu_pending_master += moved;
      g_interp_bridge_steps += turns * (step - at);
      // The snapshots before here were stored at the old clock.
      r.calm_from = step;
    }
  }
  return true;
}

BRIDGE_RARE int quiescence_scan(Run &r, uint32_t pc, const RegsKey &key, bool may_skip) {
  const uint32_t step = r.steps;
  auto same = [&](const QuiescenceSnap &s) {
    return s.step != 0 && s.regs[0] == key.w[0] && s.regs[1] == key.w[1] && (s.regs[2] & kSnapKeyMask) == key.w[2];
  };
  int found = -1;
  if (r.window_regular) {
    // Slot order: with the window's snapshots in one run of slots that
    // wraps past slot 63, the wrapped part comes first.
    const uint32_t lo = step >= 64 && step - 64 > r.window_first ? step - 64 : r.window_first;
    const uint32_t n = step - lo;
    const uint32_t first = lo & 63, wrapped = first + n > 64 ? first + n - 64 : 0;
    for (uint32_t i = 0; i < wrapped && found < 0; i++)
      if (same(r.snaps[i])) found = (int)i;
    for (uint32_t i = first; i < first + n - wrapped && found < 0; i++)
      if (same(r.snaps[i])) found = (int)i;
  } else {
    for (uint32_t i = 0; i < 64 && found < 0; i++) {
      const QuiescenceSnap &s = r.snaps[i];
      if ((s.tag & kSnapWindowMask) == r.window && (int32_t)(step - s.step) <= 256 && same(s)) found = (int)i;
    }
  }
  if (found < 0) return 0;
  if (may_skip && skip_idle_turns(r, key)) return 1;
  if (r.snaps[found].tag >> 31) {
    lle_resume_set(pc, kResumeQuiescent, r.in.S);
    g_br.quiescent_yield = 1;
    bridge_apu_flush(r.cpu);
    write_back(r);
    return -1;
  }
  return 1;
}

__attribute__((always_inline)) inline bool quiescent(Run &r, uint32_t pc, bool may_skip) {
  uint64_t we = g_interp_bridge_write_epoch, ce = g_br.notes.reads;
  const uint32_t step = r.steps;
  if (g_br.volatile_epoch != r.volatile_seen) [[unlikely]] {
    r.volatile_seen = g_br.volatile_epoch;
    r.pure_from = step;
  }
  if (we != r.window_we || ce != r.window_ce) {
    r.window_we = we;
    r.window_ce = ce;
    r.window_pcs = 0;
    r.window_first = step;
    // A window is told apart only from those of the last 256 steps.
    r.window = (r.window + 1) & kSnapWindowMask;
    r.window_regular = true;
    r.steps_jumped = false;
  } else if (r.steps_jumped) [[unlikely]] {
    r.window_regular = false;
    r.steps_jumped = false;
  }
  const uint64_t bit = window_pc_bit(pc);
  uint32_t matches = 0;
  // Loops come back to their addresses all the time: the scan is out of
  // line, but the way to it and back is not a cold path.
  if (__builtin_expect_with_probability((r.window_pcs & bit) != 0, 1, 0.5)) {
    const int m = quiescence_scan(r, pc, regs_key(r.in), may_skip);
    if (m < 0) return true;
    matches = (uint32_t)m;
  }
  r.window_pcs |= bit;
  QuiescenceSnap &slot = r.snaps[step & 63];
  memcpy(slot.regs, &r.in.A, sizeof slot.regs);
  const uint64_t when = (uint64_t)(r.window | matches << 31) << 32 | step;
  memcpy(&slot.step, &when, sizeof when);
  r.snap_time[step & 63] = r.cpu->cycles << 32 | (uint32_t)r.cpu->master_clock;
  return false;
}

// Probe reads of the gates must not count as volatile reads.
uint8_t gate_read(Run &r, uint32_t addr24) {
  uint64_t saved = g_br.volatile_epoch;
  uint8_t v = bridge_bus_read(r.cpu, addr24);
  g_br.volatile_epoch = saved;
  return v;
}

// Returns true when the run must end (result 1).
BRIDGE_RARE bool poll_gates(Run &r, uint32_t pc) {
  Interp816 &in = r.in;
  uint8_t op = gate_read(r, pc);
  // Stable-poll gate: only at loop heads (a short backward transfer).
  if ((r.prev_pc >> 16) == (pc >> 16)) {
    uint32_t back = (uint16_t)r.prev_pc - (uint16_t)pc;
    if ((uint16_t)r.prev_pc > (uint16_t)pc && back >= 1 && back <= 64) {
      PollSlot *slot = nullptr;
      for (int i = 0; i < 4; i++)
        if (r.polls[i].step && r.polls[i].addr == pc) slot = &r.polls[i];
      if (!slot) {
        slot = &r.polls[r.poll_rr++ & 3];
      } else if ((int32_t)(r.steps - slot->step) <= 256 && same_regs(*slot, in) &&
                 slot->write_epoch == g_interp_bridge_write_epoch && slot->vol_epoch == g_br.volatile_epoch) {
        bridge_cooperative_yield(r.cpu, &in, pc, r.sched_yield, kResumeStablePoll);
        return true;
      }
      slot->addr = pc;
      fill_regs(*slot, in);
      slot->write_epoch = g_interp_bridge_write_epoch;
      slot->vol_epoch = g_br.volatile_epoch;
      slot->step = r.steps ? r.steps : 1;
    }
  }
  // Joypad-wait gate: LDA $4218 / BNE +5 / LDA $4219 / BEQ back.
  if (op == 0xF0 && in.Z) {
    static const uint8_t pattern[8] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42};
    uint32_t bank = pc & 0xFF0000;
    bool match = true;
    for (int i = 0; i < 8 && match; i++)
      match = gate_read(r, bank | (uint16_t)(pc - 8 + i)) == pattern[i];
    int8_t disp = (int8_t)gate_read(r, bank | (uint16_t)(pc + 1));
    if (match && disp < 0) {
      bridge_cooperative_yield(r.cpu, &in, bank | (uint16_t)(pc + 2 + disp), r.sched_yield, kResumeJoypadWait);
      return true;
    }
  }
  return false;
}

// The title's wait for $00D9 to change, run without the interpreter.
// Returns -1 to go on with the step, else the run's result.
BRIDGE_RARE int wait_fast_forward(Run &r, uint32_t pc) {
  Interp816 &in = r.in;
  CpuState *cpu = r.cpu;
  if (sw().no_d9ff || !g_snes || in.I || g_br.bus_timing_active || !in.MF || in.E || in.D != 0 || in.PB != 0xC0)
    return -1;
  if (in.PC != 0x84B2 && in.PC != 0x84B4) return -1;
  if (!g_snes->v_irq_enabled || g_snes->vtime != 216) return -1;
  if (!s_run.d9_bytes_checked) {
    s_run.d9_bytes_checked = true;
    s_run.d9_bytes_ok = peek(cpu, 0xC084B2) == 0xA5 && peek(cpu, 0xC084B3) == 0xD9 && peek(cpu, 0xC084B4) == 0xF0 &&
               peek(cpu, 0xC084B5) == 0xFC;
  }
  if (!s_run.d9_bytes_ok) return -1;
  bridge_settle_beam(cpu);
  auto stop = [&](uint8_t site, uint32_t at) {
    lle_resume_set(at, site, in.S);
    write_back(r);
    bridge_apu_flush(cpu);
    return 1;
  };
  for (;;) {
    if (!in.I && g_snes->irq_flag) return stop(kResumeD9Irq, pc_of(in));
    if (g_br.deadline && cpu->master_clock >= g_br.deadline) return stop(kResumeD9Deadline, pc_of(in));
    if (in.PC == 0x84B4) {
      if (in.Z) {
        cpu->cycles += 3;
        cpu->master_clock += 18;
        in.PC = 0x84B2;
        bridge_sync_machine(cpu);
      } else {
        cpu->cycles += 2;
        cpu->master_clock += 12;
        in.PC = 0x84B6;
        bridge_sync_machine(cpu);
        return -1;
      }
      continue;
    }
    // At $84B2: LDA $D9.
    cpu->cycles += 3;
    cpu->master_clock += 18;
    uint8_t v = g_ram[0xD9];
    in.A = (uint16_t)((in.A & 0xFF00) | v);
    in.Z = v == 0;
    in.N = v >> 7;
    bridge_sync_machine(cpu);
    if (!in.I && g_snes->irq_flag) return stop(kResumeD9Irq, 0xC084B4);
    if (g_br.deadline && cpu->master_clock >= g_br.deadline) return stop(kResumeD9Deadline, 0xC084B4);
    if (in.Z) {
      cpu->cycles += 3;
      cpu->master_clock += 18;
    } else {
      cpu->cycles += 2;
      cpu->master_clock += 12;
      in.PC = 0x84B6;
      bridge_sync_machine(cpu);
      return -1;
    }
  }
}

// The title's HVBJOY polls: jump the clock to the vertical blank, its end,
// or the vertical IRQ line instead of interpreting every iteration.
BRIDGE_RARE void vblank_fast_forward(Run &r, uint32_t pc) {
  Interp816 &in = r.in;
  CpuState *cpu = r.cpu;
  if (!g_snes || in.I || g_br.deadline) return;
  bool site = false;
  for (uint32_t a : k_vblank_poll_sites) site = site || a == pc;
  if (!site) return;
  bridge_settle_beam(cpu);
  if (sw().no_vblank_ff || snes_frame_counter <= 10 || g_snes->h_irq_enabled) return;
  uint32_t bank = pc & 0xFF0000;
  auto at = [&](uint16_t off) { return peek(cpu, bank | (uint16_t)(in.PC + off)); };
  uint64_t p;
  uint8_t next;
  if (at(0) == 0xAD && at(1) == 0x12 && at(2) == 0x42) {
    p = 42;
    next = at(3);
  } else if (at(0) == 0xAF && at(1) == 0x12 && at(2) == 0x42 && at(3) == 0x00) {
    p = 48;
    next = at(4);
  } else {
    return;
  }
  if (next != 0x10 && next != 0x30) return;
  uint64_t m = cpu->master_clock;
  uint64_t intra = m % 357368;
  uint32_t v = g_snes->v_pos;
  if (sw().vff_log)
    fprintf(stderr, "[VFF] entry f=%d pc=%06X m=%llu intra=%llu v=%u h=%u beamML=%llu apu_pend=%llu\n",
            (int)snes_frame_counter, pc, (unsigned long long)m, (unsigned long long)intra, v, g_snes->h_pos,
            (unsigned long long)g_snes->master_clock, (unsigned long long)g_br.apu_pending_master);
  uint64_t n = m;
  if (next == 0x10 && v >= 1 && v <= 224) {
    uint32_t vt = g_snes->vtime;
    if (g_snes->v_irq_enabled && v < vt && vt <= 224) {
      uint64_t line_start = (uint64_t)vt * 1364;
      if (line_start <= intra || line_start - intra - 1 < p) return;
      n = m + (line_start - intra - 1) / p * p;
    } else {
      if (intra >= 306900) return;
      uint64_t a = 306900 - intra;
      if (a < p) return;
      n = m + (a + p - 1) / p * p;
    }
  } else if (next == 0x30 && v >= 225 && v <= 261) {
    uint32_t vt = g_snes->vtime;
    if (!(!g_snes->v_irq_enabled || vt < v || vt > 261)) return;
    uint64_t a = 357368 - intra;
    if (a < p) return;
    n = m + a / p * p;
  } else {
    return;
  }
  if (n <= m) return;
  if (sw().vff_log)
    fprintf(stderr, "[VFF] fire f=%d pc=%06X m=%llu v=%u h=%u d=%llu target=%llu skip=%llu\n", (int)snes_frame_counter,
            pc, (unsigned long long)m, v, g_snes->h_pos, (unsigned long long)(n - m), (unsigned long long)n,
            (unsigned long long)(n - m));
  g_br.apu_pending_master += n - m;
  for (int i = 0; i < 64 && g_br.apu_pending_master; i++) {
    uint64_t rest = g_br.apu_pending_master > 188220 ? g_br.apu_pending_master - 188220 : 0;
    g_br.apu_pending_master -= rest;
    bridge_apu_flush(cpu);
    g_br.apu_pending_master += rest;
  }
  cpu->master_clock = n;
  snes_sync_master_clock(g_snes, n);
}

// [SECTION] The run loop

BRIDGE_RARE uint32_t step_cap_exit(Run &r) {
  bridge_settle_beam(r.cpu);
  Interp816 &in = r.in;
  uint32_t pc = pc_of(in);
  uint8_t op = peek(r.cpu, pc);
  if (s_run.cap_reports < 32) {
    s_run.cap_reports++;
    uint8_t flag = r.scheduler && !r.until_q ? cpu_read8(r.cpu, 0, g_br.sched_flag_addr) : 0;
    fprintf(stderr, "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X flag=$%02X\n",
            r.entry, pc, op, in.MF, in.XF, in.DB, in.S, in.A, flag);
    fprintf(stderr, "[interp_cap] head:");
    for (int i = 0; i < r.head_count; i++) fprintf(stderr, " $%06X/%02X", r.head[i].pc24, r.head[i].opcode);
    fprintf(stderr, "\n[interp_cap] edges:");
    uint64_t total = interp_bridge_edge_total();
    uint64_t first = total > 8 ? total - 8 : 0;
    for (uint64_t i = first; i < total; i++) {
      InterpBridgeEdge e;
      if (interp_bridge_edge_get(i, &e))
        fprintf(stderr, " $%06X>$%06X(%s x%u)", e.from, e.to, interp_bridge_edge_kind_name(e.kind), e.hits);
    }
    fprintf(stderr, "\n");
  }
  if (r.trace) {
    itrace_dump(r.entry, r.head, r.head_count, r.trace, (long)r.steps);
    interp_bridge_dump_recent_edges(64, stderr);
    interp_bridge_dump_resume_ring(32, stderr);
  }
  if (!r.interrupt) lle_resume_set(pc, kResumeStepCap, in.S);
  write_back(r);
  bridge_apu_flush(r.cpu);
  if (!s_run.last_stop_known || pc != s_run.last_stop_pc) {
    s_run.last_stop_known = true;
    s_run.last_stop_pc = pc;
    fprintf(stderr, "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X sp=$%04X\n", pc, op,
            in.MF, in.XF, in.DB, in.A, in.X, in.Y, in.S);
    if (op == 0xCD) {
      uint16_t operand = (uint16_t)(peek(r.cpu, (pc & 0xFF0000) | (uint16_t)(pc + 1)) |
                                    peek(r.cpu, (pc & 0xFF0000) | (uint16_t)(pc + 2)) << 8);
      fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", operand, peek(r.cpu, (uint32_t)in.DB << 16 | operand));
    }
  }
  return 0;
}

// After a call instruction: interpret on, or bounce into a compiled body.
// Returns -1 to go on with the step, else the run's result.
BRIDGE_RARE int64_t call_bounce(Run &r, uint32_t call_pc, uint8_t op) {
  Interp816 &in = r.in;
  CpuState *cpu = r.cpu;
  uint32_t target = pc_of(in);
  write_back(r);
  bool interpret = false;
  if (r.scheduler) {
    int policy = g_br.aot_policy >= 0 ? g_br.aot_policy : (sw().bounce_on ? 1 : 0);
    interpret = policy == 0;
  }
  if (!interpret) {
    uint32_t t23 = target & 0x7FFFFF;
    if (sw().interp_target != 0xFFFFFFFFu && (sw().interp_target & 0x7FFFFF) == t23) interpret = true;
    for (int i = 0; i < g_br.exclusion_count && !interpret; i++)
      if ((g_br.exclusions[i] & 0x7FFFFF) == t23) interpret = true;
    if (!interpret && bridge_file_target_listed(target)) interpret = true;
  }
  bool has_body = cpu_dispatch_has_entry(cpu, target) != 0;
  if (interpret || !has_body) {
    if (r.ibr)
      fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", op, call_pc, target,
              in.S);
    if (!has_body && g_tier2_capture_active) tier2_record(call_pc, target, mode_bits(in), kTierSiteCallGap, kTier2Observed);
    return -1;
  }
  if (g_br.apu_pending_master >= sw().apu_flush_thresh) bridge_apu_flush(cpu);
  bridge_settle_beam(cpu);
  int32_t saved_driving = g_interp_apu_driving;
  g_interp_apu_driving = 0;
  int32_t saved_base = g_br.bounce_recomp_base;
  g_br.bounce_recomp_base = (int32_t)g_recomp_stack_top;
  int32_t saved_owner = g_br.bounce_owner_depth;
  g_br.bounce_owner_depth = g_br.depth;
  g_interp_bridge_bounces++;
  if (g_interp_bridge_bounce_hook) g_interp_bridge_bounce_hook(target, in.MF, in.XF);
  g_br.next_unwind_is_deadline = 0;
  interp_edge_note(call_pc, target, kEdgeAotCall, op, in.S);
  g_interp_wlog_pc24 = 0;
  uint16_t sp_pre = in.S;
  uint32_t status = cpu_dispatch_pc_paired(cpu, target, op == 0x22 ? 3 : 2);
  refresh_aim(r);
  if (r.ibr)
    fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n", op, call_pc,
            target, sp_pre, (int)status, cpu->S);
  g_interp_apu_driving = saved_driving;
  g_br.bounce_recomp_base = saved_base;
  g_br.bounce_owner_depth = saved_owner;
  reload(r);
  bridge_check_read_pages(cpu);
  bridge_direct_reads(cpu, &r.in);

  auto continue_after_call = [&]() {
    uint32_t len = op == 0x22 ? 4 : 3;
    in.PB = (uint8_t)(call_pc >> 16);
    in.PC = (uint16_t)(call_pc + len + cpu_dispatch_inline_arg_bytes(target));
    if (r.reset_steps_after_bounce) restart_steps(r);
  };

  if (status == 0) {
    continue_after_call();
    return -1;
  }
  if (g_br.unwind_active) {
    if (g_br.unwind_is_deadline) {
      if (r.scheduler) {
        interp_resume_ring_push(kResumeDeadlineUnwind, kResumeSet, g_br.resume_pc, g_br.unwind_pc, in.S);
        g_br.resume_pc = g_br.unwind_pc;
        g_br.unwind_active = 0;
        g_br.unwind_owner_depth = 0;
        g_br.unwind_is_deadline = 0;
      }
      write_back(r);
      bridge_apu_flush(cpu);
      return 1;
    }
    if (g_br.unwind_owner_depth != g_br.depth) {
      write_back(r);
      return 1;
    }
    uint32_t to = g_br.unwind_pc;
    if (r.ibr)
      fprintf(stderr, "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n", to, in.S,
              g_br.sched_yield_pc, g_br.sched_depth, g_br.depth);
    if (sw().yield_stack_diag && snes_frame_counter > 5389)
      fprintf(stderr, "[yield_stack] frame=%d bounce=$%06X sp_pre=$%04X sp_unwind=$%04X resume=$%06X\n",
              (int)snes_frame_counter, target, sp_pre, in.S, to);
    interp_resume_ring_push(kResumeYieldUnwind, kResumeUnwindConsume, call_pc, to, in.S);
    g_br.unwind_active = 0;
    g_br.unwind_owner_depth = 0;
    g_br.unwind_is_deadline = 0;
    reload(r);
    in.PB = (uint8_t)(to >> 16);
    in.PC = (uint16_t)to;
    interp_edge_note(call_pc, to, kEdgeExternal, op, in.S);
    return -1;
  }
  bool contained = status == 1 && (!g_br.owner_exit_valid || g_br.owner_is_scheduler ||
                                   (int16_t)(in.S - g_br.owner_exit_s) <= 0);
  if (contained) {
    continue_after_call();
    return -1;
  }
  if (r.scheduler) {
    if (s_run.bail_reports < 8) {
      s_run.bail_reports++;
      fprintf(stderr,
              "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d target=$%06X frame=%d site=$%06X "
              "sp_pre=$%04X sp=$%04X s_enter=$%04X - contained bail\n",
              (int)status, target, (int)snes_frame_counter, call_pc, sp_pre, in.S, r.exit_s);
    }
    write_back(r);
    bridge_apu_flush(cpu);
    return 0;
  }
  write_back(r);
  return g_br.depth < 2 ? 1 : (int64_t)status + 2;
}

// What a run's steps must do beyond the common case, known when the run
// starts: the switches are read once, the nesting a run sees stays as it is
// while it runs (nested runs put it back), and the board stays.
struct LoopNeeds {
  bool gates;
  bool handoff;  // a plain run nested in a scheduler run
  // The opcode comes from the instruction's own fetch; only diagnostics
  // that must see it beforehand read it separately.
  bool need_opcode_first;
  // Any of the per-step trace and watch lines around the instruction.
  bool step_diag;
  bool sched_checks;
  bool want_first;
  // On an SA-1 board the frame timeline may own the audio unit's time.
  bool sa1_board;
  bool wlog_state;
  bool ibr;
  // A run that needs none of the above takes its first steps (the head) in
  // the general loop, the rest in a lean one without the head's test.
  bool head_then_lean;
  bool any() const {
    return need_opcode_first || step_diag || sched_checks || want_first || sa1_board || wlog_state || ibr;
  }
};

LoopNeeds loop_needs(const Run &r, const RunSwitches &s) {
  LoopNeeds n{};
  n.gates = !s.no_pollgate && (r.explicit_sched || (r.plain && g_br.sched_depth > 0 && g_br.sched_yield_pc != 0 &&
                                                     g_br.sched_yield_pc != 0xFFFFFFFEu && g_br.depth >= 2));
  n.need_opcode_first = s.trap_badpb || s.xce_trace || s.c2watch || r.trace;
  n.step_diag = s.pctrace > 0 || s.dtrace || s.cyc_watch;
  n.handoff = r.plain && g_br.sched_depth >= 1 && g_br.sched_yield_pc != 0 && g_br.depth >= 2;
  n.sched_checks = n.gates || r.explicit_sched || n.handoff || r.resume_count > 0;
  n.want_first = r.first_step_pc_out != nullptr;
  const Cart *board = g_snes ? g_snes->cart : nullptr;
  n.sa1_board = board && board->type == kCartSa1 && board->sa1;
  n.wlog_state = s.wlog_state;
  n.ibr = r.ibr;
  return n;
}

// The loop in three builds: the general one, and two for runs that need
// none of the above (until quiescent, and the others), where the compiler
// leaves every such check out of the step.
enum LoopKind { kLoopGeneral, kLoopLeanUntilQuiescent, kLoopLean };

// The stages of a step are folded into the loop: each keeps the loop's
// values in registers as the loop's own code would.
#define BRIDGE_STAGE __attribute__((always_inline)) inline

// A stage that may end the run returns the run's result, or kGoOn.
constexpr int64_t kGoOn = -1;

// What a run of one loop build holds fixed: the needs that build can have
// and the board's interrupt sources. A local copy that no call sees, so the
// compiler keeps it out of memory.
template <LoopKind kKind>
struct LoopFixed {
  static constexpr bool kGeneral = kKind == kLoopGeneral;
  RunSwitches s;
  uint32_t cap;
  bool until_q, gates, handoff, need_opcode_first, step_diag, sched_checks, want_first, sa1_board, wlog_state, ibr;
  bool head_then_lean;
  InterpTraceStep *trace;
  // Only a board with a coprocessor that raises IRQs (SuperFX, CX4, SA-1)
  // is asked about it.
  const Cart *irq_cart;
  const uint8_t *irq_flag;

  __attribute__((always_inline)) LoopFixed(const Run &r, const LoopNeeds &needs) : s(sw()) {
    cap = s.step_cap;
    until_q = kGeneral ? r.until_q : kKind == kLoopLeanUntilQuiescent;
    gates = kGeneral && needs.gates;
    handoff = kGeneral && needs.handoff;
    need_opcode_first = kGeneral && needs.need_opcode_first;
    step_diag = kGeneral && needs.step_diag;
    sched_checks = kGeneral && needs.sched_checks;
    want_first = kGeneral && needs.want_first;
    sa1_board = kGeneral && needs.sa1_board;
    wlog_state = kGeneral && needs.wlog_state;
    ibr = kGeneral && needs.ibr;
    head_then_lean = kGeneral && needs.head_then_lean;
    trace = kGeneral ? r.trace : nullptr;
    const Snes *const snes = g_snes;
    const Cart *const board = snes ? snes->cart : nullptr;
    irq_cart = board && (board->superfx || board->cx4 || board->sa1) ? board : nullptr;
    static const uint8_t no_irq_flag = 0;
    irq_flag = snes ? &snes->irq_flag : &no_irq_flag;
  }
};

// The title's block hook may change registers; when it leaves the CPU
// record as written, the interpreter already holds the same values. Without
// a hook the registers stay in the interpreter's record until something
// outside it needs the CPU record: every way out of the run writes back, as
// do the pre-opcode hooks, the bounces and the watchdog's abandonment of the
// frame.
BRIDGE_STAGE void enter_title_block(Run &r, uint32_t pc) {
  CpuState *cpu = r.cpu;
  r.calm = false;
  bridge_settle_beam(cpu);
  write_back(r);
  uint8_t before_hook[kCpuRegsSize];
  memcpy(before_hook, cpu, kCpuRegsSize);
  g_rtl_title.on_block_enter(pc);
  refresh_aim(r);
  if (memcmp(before_hook, cpu, kCpuRegsSize) != 0) reload(r);
  bridge_check_read_pages(cpu);
  bridge_direct_reads(cpu, &r.in);
}

// An until-quiescent run yields to a pending interrupt and at the deadline.
// The system's IRQ flag is looked at first: it is nearly always clear.
template <LoopKind kKind>
BRIDGE_STAGE int64_t interrupt_or_deadline(Run &r, CpuState *cpu, const LoopFixed<kKind> &f, uint32_t pc) {
  const Interp816 &in = r.in;
  if ((*f.irq_flag || f.irq_cart) && r.steps != 0 && !in.I && (*f.irq_flag || bridge_coprocessor_irq_pending(f.irq_cart)))
    return yield_at(r, kResumeIrqPending, pc);
  if (g_br.deadline && cpu->master_clock >= g_br.deadline) return yield_at(r, kResumeDeadline, pc);
  return kGoOn;
}

// An until-quiescent run skips the title's wait loops. The title's code runs
// in the banks from $C0: its two wait loops are looked at only where they
// can be (their own first tests, made here). `pc` follows a fast-forward.
BRIDGE_STAGE int64_t skip_wait_loops(Run &r, uint32_t &pc) {
  Interp816 &in = r.in;
  if (in.PB >= 0xC0) {
    const uint64_t before = r.cpu->master_clock;
    if (in.PB == 0xC0 && (in.PC == 0x84B2 || in.PC == 0x84B4)) {
      int ff = wait_fast_forward(r, pc);
      if (ff >= 0) return ff;
      pc = pc_of(in);
    }
    if (!g_br.deadline && !in.I) vblank_fast_forward(r, pc);
    // A fast-forward is no turn of a loop.
    if (r.cpu->master_clock != before) r.pure_from = r.steps;
  }
  return kGoOn;
}

// The hooks registered for this address run before its instruction; one may
// send the CPU elsewhere, and then the step ends there.
BRIDGE_STAGE bool run_pre_opcode_hooks(Run &r, uint32_t pc) {
  Interp816 &in = r.in;
  CpuState *cpu = r.cpu;
  for (int i = 0; i < g_br.hook_count; i++) {
    if (g_br.hooks[i].pc23 != (pc & 0x7FFFFF)) continue;
    bridge_settle_beam(cpu);
    write_back(r);
    g_br.redirect_valid = false;
    g_br.hooks[i].fn(cpu, pc);
    refresh_aim(r);
    reload(r);
    bridge_check_read_pages(cpu);
    bridge_direct_reads(cpu, &r.in);
    if (g_br.redirect_valid) {
      g_br.redirect_valid = false;
      in.PB = (uint8_t)(g_br.redirect_pc >> 16);
      in.PC = (uint16_t)g_br.redirect_pc;
      return true;
    }
  }
  return false;
}

// An explicit scheduler run yields at its yield address once the flag holds
// the awaited value. A run parked on the flag's own poll loop stops there
// after a few steps rather than spinning until the step cap.
template <LoopKind kKind>
BRIDGE_STAGE int64_t scheduler_yield_flag(Run &r, const LoopFixed<kKind> &f, uint32_t pc) {
  Interp816 &in = r.in;
  CpuState *cpu = r.cpu;
  if (g_br.sched_flag_addr >= 0x2000) bridge_settle_beam(cpu);
  uint8_t flag = cpu_read8(cpu, 0, g_br.sched_flag_addr);
  uint32_t bank = pc & 0xFF0000;
  bool poll_loop = peek(cpu, pc) == 0xAD && peek(cpu, bank | (uint16_t)(pc + 1)) == (uint8_t)g_br.sched_flag_addr &&
                   peek(cpu, bank | (uint16_t)(pc + 2)) == (uint8_t)(g_br.sched_flag_addr >> 8) &&
                   peek(cpu, bank | (uint16_t)(pc + 3)) == 0xD0 && peek(cpu, bank | (uint16_t)(pc + 4)) == 0xFB;
  if (poll_loop && flag != g_br.sched_flag_value) {
    in.MF = 1;
    in.DB = in.PB;
  }
  if (flag == g_br.sched_flag_value) return yield_at(r, kResumeYieldFlag, pc);
  if (f.s.yield_diag && r.steps > 16) {
    if (s_run.yield_diag_printed++ < 64)
      fprintf(stderr, "[yield_diag] pc=$%06X flag=$%02X want=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X z=%u\n", pc,
              flag, g_br.sched_flag_value, in.MF, in.XF, in.DB, in.S, in.A, in.Z);
  }
  if (poll_loop && r.steps > 16) {
    write_back(r);
    bridge_apu_flush(cpu);
    return 1;
  }
  return kGoOn;
}

// A plain run nested in a scheduler run that reaches the scheduler's yield
// address with the flag set arms an unwind to the enclosing scheduler.
BRIDGE_STAGE bool nested_handoff_due(Run &r, uint32_t pc) {
  return (pc & 0x7FFFFF) == (g_br.sched_yield_pc & 0x7FFFFF) &&
         (g_br.sched_flag_addr < 0x2000 || (bridge_settle_beam(r.cpu), true)) &&
         cpu_read8(r.cpu, 0, g_br.sched_flag_addr) == g_br.sched_flag_value;
}

BRIDGE_STAGE uint32_t hand_off_to_scheduler(Run &r, uint32_t pc) {
  Interp816 &in = r.in;
  interp_resume_ring_push(kResumeNestedHandoff, kResumeUnwindArm, g_br.unwind_active ? g_br.unwind_pc : 0, pc, in.S);
  g_br.unwind_active = 1;
  g_br.unwind_pc = pc;
  g_br.unwind_owner_depth = g_br.depth - 1;
  g_br.unwind_is_deadline = 0;
  if (r.ibr)
    fprintf(stderr, "[ibr] nested yield hand-off -> $%06X sp=$%04X flag=$%02X owner_depth=%d\n", pc, in.S,
            g_br.sched_flag_value, g_br.unwind_owner_depth);
  write_back(r);
  bridge_apu_flush(r.cpu);
  return 1;
}

// A resume-task run ends at any of its resume addresses, running the
// compiled body there if there is one.
BRIDGE_STAGE int64_t reached_resume_address(Run &r, uint32_t pc) {
  CpuState *cpu = r.cpu;
  for (int i = 0; i < r.resume_count; i++) {
    if ((r.resume_pcs[i] & 0x7FFFFF) != (pc & 0x7FFFFF)) continue;
    bridge_settle_beam(cpu);
    write_back(r);
    bridge_apu_flush(cpu);
    if (cpu_dispatch_has_entry(cpu, pc)) cpu_dispatch_pc_paired(cpu, pc, 0);
    return 1;
  }
  return kGoOn;
}

// The checks only scheduler, nested and resume-task runs make.
template <LoopKind kKind>
BRIDGE_STAGE int64_t scheduler_checks(Run &r, const LoopFixed<kKind> &f, uint32_t pc) {
  if (f.gates && poll_gates(r, pc)) return 1;
  if (r.explicit_sched && (pc & 0x7FFFFF) == (g_br.sched_yield_pc & 0x7FFFFF)) {
    const int64_t y = scheduler_yield_flag(r, f, pc);
    if (__builtin_expect(y != kGoOn, 0)) return y;
  }
  if (f.handoff && nested_handoff_due(r, pc)) return hand_off_to_scheduler(r, pc);
  return reached_resume_address(r, pc);
}

// Every diagnostic that needs the opcode before the instruction runs.
template <LoopKind kKind>
BRIDGE_STAGE void diagnose_before_opcode(Run &r, const LoopFixed<kKind> &f, uint32_t pc, uint8_t op) {
  Interp816 &in = r.in;
  CpuState *cpu = r.cpu;
  const RunSwitches &s = f.s;
  if (s.trap_badpb && in.PB >= 0x40 && in.PB <= 0x7D) {
    fprintf(stderr,
            "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d sp=$%04X \xe2\x80\x94 corrupted control "
            "transfer\n",
            in.PB, pc, op, (int)snes_frame_counter, in.S);
    itrace_dump(r.entry, r.head, r.head_count, r.trace, (long)r.steps);
    interp_bridge_dump_recent(512, stderr);
    fflush(stderr);
    exit(43);
  }
  if (r.trace) {
    if ((r.prev_pc & 0x8000) && !(pc & 0x8000) && r.steps && s_run.low_exec_printed < 8) {
      s_run.low_exec_printed++;
      fprintf(stderr, "[interp_low_exec] from=$%06X/%02X to=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:",
              r.prev_pc, r.prev_opcode, pc, in.MF, in.XF, in.DB, in.S, in.A);
      uint32_t n = r.steps < 64 ? r.steps : 64;
      for (uint32_t i = r.steps - n; i < r.steps; i++)
        fprintf(stderr, " $%06X/%02X", r.trace[i & 255].pc24, r.trace[i & 255].opcode);
      fprintf(stderr, "\n");
    }
    if (op == 0x02 && s_run.cop_printed < 8) {
      s_run.cop_printed++;
      fprintf(stderr, "[interp_cop] pc=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", pc, in.MF, in.XF, in.DB,
              in.S, in.A);
      uint32_t n = r.steps < 16 ? r.steps : 16;
      for (uint32_t i = r.steps - n; i < r.steps; i++)
        fprintf(stderr, " $%06X/%02X", r.trace[i & 255].pc24, r.trace[i & 255].opcode);
      fprintf(stderr, "\n");
    }
  }
  if (s.c2watch && pc >= 0xC2FC40 && pc <= 0xC2FF00) {
    if (s_run.c2watch_lines < 3000) {
      s_run.c2watch_lines++;
      Sdd1 *sdd1 = g_snes && g_snes->cart ? g_snes->cart->sdd1 : nullptr;
      uint8_t regs[4];
      for (int i = 0; i < 4; i++) regs[i] = sdd1 ? sdd1_read(sdd1, (uint16_t)(0x4804 + i)) : 0xFF;
      uint32_t bank = pc & 0xFF0000;
      fprintf(stderr,
              "[c2w] f=%d pc=$%06X m=%u x=%u e=%u db=$%02X sp=$%04X a=$%04X b=%02X %02X %02X %02X r4804=%02X "
              "r4805=%02X r4806=%02X r4807=%02X\n",
              (int)snes_frame_counter, pc, in.MF, in.XF, in.E, in.DB, in.S, in.A, op,
              peek(cpu, bank | (uint16_t)(pc + 1)), peek(cpu, bank | (uint16_t)(pc + 2)),
              peek(cpu, bank | (uint16_t)(pc + 3)), regs[0], regs[1], regs[2], regs[3]);
    }
  }
  if (s.xce_trace && op == 0xFB)
    fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", (int)snes_frame_counter, pc, in.E, in.C, in.S);
}

// Runs the instruction at `pc` with the bus accounting on: every timed
// access adds its master clocks and the direct reads and writes the
// interpreter made without the bus are counted after. Returns the cycles;
// `op` becomes the opcode the instruction fetched, and `fetched_nothing` the
// class bits of a step that fetched nothing.
template <LoopKind kKind>
BRIDGE_STAGE int execute_timed(Run &r, CpuState *cpu, const LoopFixed<kKind> &f, uint32_t pc, uint8_t &op,
                                uint8_t &fetched_nothing) {
  Interp816 &in = r.in;
  g_br.bus_master = 0;
  g_br.bus_cycles = 0;
  in.direct_reads = 0;
  in.direct_writes = 0;
  in.direct_cost = 0;
  g_br.bus_timing_active = 1;
  g_interp_wlog_pc24 = pc;
  if (f.wlog_state) write_back(r);
  cpu->synced_master = cpu->master_clock;
  if (g_interp_bridge_pc_hook) {
    bridge_settle_beam(cpu);
    write_back(r);
    g_interp_bridge_pc_hook(pc, in.MF, in.XF);
    refresh_aim(r);
  }
  if (f.step_diag && f.s.pctrace > 0 && r.steps < 4)
    fprintf(stderr, "[pctrace] step=%ld pre-runOpcode pc=%06X\n", (long)r.steps, pc);
  int cycles = interp816_runOpcode(&in);
  g_br.bus_timing_active = 0;
  g_br.bus_cycles += in.direct_reads + in.direct_writes;
  g_br.bus_master += in.direct_cost;
  g_interp_bridge_write_epoch += in.direct_writes;
  if (cycles < 1) cycles = 1;
  // A step that fetched nothing ran on a stopped CPU (a hook or a compiled
  // body may have stopped it): it takes the rare path like an STP.
  fetched_nothing = 0;
  if (g_br.bus_cycles != 0) {
    op = in.opcode;  // the first read was its fetch
  } else {
    if (!f.need_opcode_first) op = peek(cpu, pc);
    fetched_nothing = kOpWait | kOpFlow;
  }
  return cycles;
}

// Puts the step in the rings, notes an edge where the step did not come
// where the last one led, and works out where this one leads. Returns the
// opcode's class bits.
template <LoopKind kKind>
BRIDGE_STAGE uint8_t record_step(Run &r, const LoopFixed<kKind> &f, uint32_t pc, uint16_t s_before, uint8_t op,
                                 uint8_t fetched_nothing) {
  const Interp816 &in = r.in;
  bridge_step_ring_push(pc, s_before, op);
  if (LoopFixed<kKind>::kGeneral && r.head_count < 8) r.head[r.head_count++] = {pc, op};
  if (f.trace) f.trace[r.steps & 255] = {pc, op};
  if (pc != r.expected) interp_edge_note(r.prev_pc, pc, k_edge_kind[r.prev_opcode], r.prev_opcode, s_before);
  const uint8_t op_class = k_op_class[op] | fetched_nothing;
  // Any other instruction leaves PC at its address plus its length. The
  // flags after the instruction are those it started with wherever they
  // set the length: no immediate-operand instruction changes M or X.
  if (op_class & kOpFlow)
    r.expected = (pc & 0xFF0000) | (uint16_t)(pc + k_op_len_mx[in.MF << 9 | in.XF << 8 | op]);
  else
    r.expected = pc_of(in);
  return op_class;
}

template <LoopKind kKind>
BRIDGE_STAGE void diagnose_after_opcode(Run &r, const LoopFixed<kKind> &f, uint32_t pc, uint8_t op, int cycles,
                                        uint16_t d_before, uint16_t s_before) {
  const Interp816 &in = r.in;
  const RunSwitches &s = f.s;
  if (s.pctrace > 0) {
    if (r.steps < 4)
      fprintf(stderr, "[pctrace] step=%ld post-runOpcode cyc=%d pc=%02X:%04X\n", (long)r.steps, cycles, in.PB, in.PC);
    if (g_interp_bridge_steps % (uint64_t)s.pctrace == 0)
      fprintf(stderr, "[pctrace] step=%ld pc=%06X op=%02X\n", (long)g_interp_bridge_steps, pc, op);
  }
  if (s.dtrace && in.D != d_before)
    fprintf(stderr, "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n", (int)snes_frame_counter, pc,
            op, d_before, in.D, s_before, in.S);
  if (s.cyc_watch && pc >= s.cyc_lo && pc <= s.cyc_hi) {
    int internal_c = cycles - (int)g_br.bus_cycles;
    fprintf(stderr, "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu internal=%u master_delta=%llu\n",
            (int)snes_frame_counter, pc, op, cycles, g_br.bus_cycles, (unsigned long long)g_br.bus_master,
            (unsigned)(internal_c > 0 ? internal_c : 0),
            (unsigned long long)(g_br.bus_master + 6ull * (uint64_t)(internal_c > 0 ? internal_c : 0)));
  }
}

// The frame watchdog's look, every 4096 steps off the calm path (a calm
// stretch lasts at most a line): a run whose loop keeps writing never goes
// quiescent and, without a deadline or with a step counter that restarts,
// would otherwise never give the frame back. A jump from here leaves the run
// through the live record, like one from compiled code.
BRIDGE_RARE void watchdog_look() {
  s_run.watchdog_countdown = 4095;
  if (g_rtl_frame_watchdog_poll) g_rtl_frame_watchdog_poll();
}

// Moves the master clock on by the step: its timed accesses plus six master
// clocks per internal cycle. Below the calm bound the refresh charge, the
// beam's sync and the audio unit's batch are only noted, as the full path
// would leave them; otherwise they are made, the audio unit's time in
// batches (on an SA-1 board the frame timeline may own it).
template <LoopKind kKind>
BRIDGE_STAGE void advance_clock(Run &r, CpuState *cpu, const LoopFixed<kKind> &f, int cycles) {
  constexpr bool kGeneral = LoopFixed<kKind>::kGeneral;
  g_interp_bridge_steps++;
  cpu->cycles += (uint64_t)cycles;
  int internal = cycles - (int)g_br.bus_cycles;
  uint64_t delta = g_br.bus_master + 6ull * (uint64_t)(internal > 0 ? internal : 0);
  const uint64_t clock = cpu->master_clock + delta;
  cpu->master_clock = clock;
  if (!kGeneral && clock <= g_br.calm_until) {
    r.refresh_at = clock;
    cpu->synced_master = clock;
    g_br.beam_behind = true;
    g_br.apu_pending_master += delta;
    r.calm = true;
    return;
  }
  r.calm_from = r.steps + 1;
  refresh_charge(r);
  bridge_sync_after_step(cpu);
  bool sa1_owned = f.sa1_board && !rtl_apu_extended_frame_timing() && rtl_apu_frame_timeline_active();
  if (!sa1_owned) {
    g_br.apu_pending_master += delta;
    if (g_br.apu_pending_master >= f.s.apu_flush_thresh) bridge_apu_book(cpu);
  }
  if (!kGeneral) {
    r.calm = false;
    // A board whose coprocessor may raise its interrupt keeps the beam's
    // bound, and so this one, at 0.
    g_br.calm_until = calm_bound(r, f.until_q, *f.irq_flag, f.s.apu_flush_thresh);
  }
  if (__builtin_expect(--s_run.watchdog_countdown < 0, 0)) watchdog_look();
}

// Progress (a write, a changed continuous read) restarts the step counter
// of an until-quiescent run.
BRIDGE_STAGE void note_progress(Run &r, CpuState *cpu) {
  if (g_interp_bridge_write_epoch != r.write_epoch0 || g_br.notes.changes != r.dyn_epoch0) {
    bridge_apu_book(cpu);
    r.write_epoch0 = g_interp_bridge_write_epoch;
    r.dyn_epoch0 = g_br.notes.changes;
    restart_steps(r);
  }
}

// What the few instructions that transfer control or wait ask of the run
// after they ran: a WAI or STP, an interrupt run's RTI, an indirect jump, a
// call that may bounce into a compiled body, the return that ends a plain
// run. The first step of a run that wants its address also comes here.
template <LoopKind kKind>
BRIDGE_STAGE int64_t after_control_transfer(Run &r, CpuState *cpu, const LoopFixed<kKind> &f, uint32_t pc, uint8_t op,
                                            uint8_t op_class) {
  Interp816 &in = r.in;
  // Scheduler runs stop after a WAI; other runs drop it.
  if (in.waiting) {
    in.waiting = 0;
    if (r.scheduler) {
      g_br.wai_yield = 1;
      return yield_at(r, kResumeWai, pc_of(in));
    }
  }

  // A stopped CPU runs nothing more: the run ends at the STP. The flag
  // stays in the CPU record, so later runs and the frame driver see it; a
  // scheduler run leaves its resume address after the STP.
  if (in.stopped) {
    if (r.scheduler) return yield_at(r, kResumeStop, pc_of(in));
    write_back(r);
    bridge_apu_flush(cpu);
    return 1;
  }

  const bool is_ret = op_class & kOpRet;
  if (r.interrupt && (op_class & kOpRti)) {
    write_back(r);
    bridge_apu_flush(cpu);
    return 1;
  }

  if (r.steps == 0 && r.first_step_pc_out) *r.first_step_pc_out = pc_of(in);

  if (op_class & kOpInd) {
    write_back(r);
    if (g_tier2_capture_active && !cpu_dispatch_has_entry(cpu, pc_of(in)))
      tier2_record(pc, pc_of(in), mode_bits(in), kTierSiteGotoGap, kTier2Observed);
  }

  if (op_class & kOpCall) {
    int64_t b = call_bounce(r, pc, op);
    if (b >= 0) return b;
  }

  // A plain run ends at the return that leaves S above its exit S.
  if (f.ibr && is_ret)
    fprintf(stderr, "[ibr] ret  op=$%02X pc=$%06X sp=$%04X (s_enter=$%04X exit=%d)\n", op, pc, in.S, r.exit_s,
            (r.plain && in.S > r.exit_s) ? 1 : 0);
  if (r.plain && is_ret && in.S > r.exit_s) {
    if (r.return_pc_out) *r.return_pc_out = pc_of(in);
    write_back(r);
    bridge_apu_flush(cpu);
    return 1;
  }
  return kGoOn;
}

template <LoopKind kKind>
uint32_t run_loop_kind(Run &r, const LoopNeeds &needs) {
  constexpr bool kGeneral = kKind == kLoopGeneral;
  Interp816 &in = r.in;
  CpuState *cpu = r.cpu;
  const LoopFixed<kKind> f(r, needs);
  for (;;) {
    uint32_t pc = pc_of(in);
    // After a calm step (see Run::calm) the live record is this run's, no
    // block hook is installed, no IRQ is raised and the deadline is ahead.
    if (kGeneral || !r.calm) {
      if (s_run.live.in != &in) s_run.live = {&in, cpu, &r};
      if (g_rtl_title_block_hook) enter_title_block(r, pc);
      if (f.until_q) {
        const int64_t end = interrupt_or_deadline(r, cpu, f, pc);
        if (__builtin_expect(end != kGoOn, 0)) return (uint32_t)end;
      }
    }

    if (f.until_q) {
      const int64_t end = skip_wait_loops(r, pc);
      if (__builtin_expect(end != kGoOn, 0)) return (uint32_t)end;
      // A run that can make no progress before something outside it changes
      // ends here.
      if (quiescent(r, pc, kKind == kLoopLeanUntilQuiescent)) return 1;
    }

    if (g_br.hook_count && run_pre_opcode_hooks(r, pc)) {
      r.prev_pc = pc;
      if (++r.steps >= f.cap) return step_cap_exit(r);
      continue;
    }

    if (f.sched_checks) {
      const int64_t end = scheduler_checks(r, f, pc);
      if (__builtin_expect(end != kGoOn, 0)) return (uint32_t)end;
    }

    uint8_t op = f.need_opcode_first ? peek(cpu, pc) : 0;
    if (f.need_opcode_first) diagnose_before_opcode(r, f, pc, op);
    const uint16_t d_before = in.D, s_before = in.S;

    uint8_t fetched_nothing;
    const int cycles = execute_timed(r, cpu, f, pc, op, fetched_nothing);
    const uint8_t op_class = record_step(r, f, pc, s_before, op, fetched_nothing);
    if (f.step_diag) diagnose_after_opcode(r, f, pc, op, cycles, d_before, s_before);
    if (g_tier2_capture_active) tier2_capture_instruction(pc, mode_bits(in) & 3, in.E, cycles);
    advance_clock(r, cpu, f, cycles);
    if (f.until_q) note_progress(r, cpu);

    if ((op_class & (kOpCall | kOpRet | kOpRti | kOpInd | kOpWait)) || (f.want_first && r.steps == 0)) {
      r.pure_from = r.steps + 1;
      const int64_t end = after_control_transfer(r, cpu, f, pc, op, op_class);
      if (__builtin_expect(end != kGoOn, 0)) return (uint32_t)end;
    }

    r.prev_pc = pc;
    r.prev_opcode = op;
    if (++r.steps >= f.cap) return step_cap_exit(r);
    if (f.head_then_lean && r.head_count == 8) {
      r.to_lean = true;
      return 0;
    }
  }
}

uint32_t run_loop(Run &r) {
  LoopNeeds needs = loop_needs(r, sw());
  if (needs.any()) return run_loop_kind<kLoopGeneral>(r, needs);
  if (r.head_count < 8) {
    needs.head_then_lean = true;
    const uint32_t result = run_loop_kind<kLoopGeneral>(r, needs);
    if (!r.to_lean) return result;
    r.to_lean = false;
  }
  return r.until_q ? run_loop_kind<kLoopLeanUntilQuiescent>(r, needs) : run_loop_kind<kLoopLean>(r, needs);
}

}  // namespace

// [SECTION] Entry points

uint32_t interp_bridge_step_cap(void) { return sw().step_cap; }
void interp_bridge_set_idle_skip(bool on) { s_run.idle_skip = on; }
void interp_bridge_set_lazy_boards(bool on) { g_br.lazy_boards = on; }

void bridge_forget_file_targets(void);

void interp_bridge_reload_switches(void) {
  s_run.sw = RunSwitches{};
  bridge_forget_file_targets();
}
int32_t interp_bridge_depth(void) { return g_br.depth; }
int32_t interp_bridge_sched_depth(void) { return g_br.sched_depth; }

void interp_bridge_reset_nesting(void) {
  bridge_settle_beam(s_run.live.cpu ? s_run.live.cpu : &g_cpu);
  if (s_run.live.in) {
    bridge_copy_interp_to_cpu(s_run.live.in, s_run.live.cpu);
    refresh_settle(*s_run.live.run);
  }
  s_run.live = {nullptr, nullptr, nullptr};
  g_br.calm_until = 0;  // the abandoned run's bound; its write-back never came
  g_br.depth = 0;
  g_br.sched_depth = 0;
  g_br.sched_yield_pc = 0;
  g_br.sched_flag_addr = 0;
  g_br.sched_flag_value = 0;
  g_br.owner_exit_s = 0;
  g_br.owner_exit_valid = false;
  g_br.owner_is_scheduler = false;
  g_br.bounce_owner_depth = 0;
  g_br.bounce_recomp_base = -1;
  g_br.bus_timing_active = 0;
  g_br.unwind_active = 0;
  g_br.unwind_pc = 0;
  g_br.unwind_owner_depth = 0;
  g_br.unwind_is_deadline = 0;
  g_br.next_unwind_is_deadline = 0;
  g_br.redirect_valid = false;
  g_interp_wlog_pc24 = 0;
  g_interp_apu_driving = 0;
}

uint32_t interp_bridge_run_ex2(CpuState *cpu, uint32_t pc24, uint16_t exit_s, uint32_t *first_step_pc_out,
                               uint32_t *return_pc_out, int32_t sched_yield, uint16_t flag_addr, uint8_t want,
                               int reset_steps_after_bounce, const uint32_t *resume_pcs, int resume_count,
                               int is_interrupt) {
  pc24 &= 0xFFFFFF;
  int32_t saved_driving = g_interp_apu_driving;
  g_interp_apu_driving = 1;

  uint32_t saved_yield_pc = g_br.sched_yield_pc;
  uint16_t saved_flag_addr = g_br.sched_flag_addr;
  uint8_t saved_flag_value = g_br.sched_flag_value;
  if (sched_yield != 0) {
    g_br.sched_depth++;
    if (sched_yield != -2) {
      g_br.sched_yield_pc = (uint32_t)sched_yield;
      g_br.sched_flag_addr = flag_addr;
      g_br.sched_flag_value = want;
    }
  }
  uint16_t saved_exit_s = g_br.owner_exit_s;
  bool saved_exit_valid = g_br.owner_exit_valid;
  bool saved_is_sched = g_br.owner_is_scheduler;
  g_br.owner_exit_s = exit_s;
  g_br.owner_exit_valid = true;
  g_br.owner_is_scheduler = sched_yield != 0;
  g_br.depth++;

  const char *name = run_scope_name(pc24);
  const char *saved_last = g_last_recomp_func;
  g_last_recomp_func = name;
  RecompStackPushInterpreter(name);

  // The run's record and idle state live on this frame only: plain data, so
  // a watchdog jump across it loses nothing that needs releasing.
  Run r{};
  InterpTraceStep trace[256];
  r.cpu = cpu;
  r.entry = pc24;
  r.exit_s = exit_s;
  r.sched_yield = sched_yield;
  r.want = want;
  r.until_q = sched_yield == -2;
  r.scheduler = sched_yield != 0;
  r.explicit_sched = sched_yield != 0 && sched_yield != -2;
  r.interrupt = is_interrupt != 0;
  r.plain = sched_yield == 0 && !is_interrupt;
  r.reset_steps_after_bounce = reset_steps_after_bounce;
  r.resume_pcs = resume_pcs;
  r.resume_count = resume_pcs ? resume_count : 0;
  r.first_step_pc_out = first_step_pc_out;
  r.return_pc_out = return_pc_out;
  Interp816 &in = r.in;
  in.user = cpu;
  in.read = bridge_bus_read;
  in.write = bridge_bus_write;
  in.read_word = bridge_bus_read_word;
  in.write_word = bridge_bus_write_word;
  in.brk_warn = 1;
  sync_cpu_to_interp(cpu, &in);
  in.PB = (uint8_t)(pc24 >> 16);
  in.PC = (uint16_t)pc24;
  r.trace = sw().trace ? trace : nullptr;
  bridge_forget_rom_pages();
  bridge_check_read_pages(cpu);
  bridge_direct_reads(cpu, &in);
  r.ibr = sw().ibr_watch && pc24 >= sw().ibr_lo && pc24 <= sw().ibr_hi &&
          (sw().ibr_frame < 0 || (long)snes_frame_counter == sw().ibr_frame);
  if (r.ibr)
    fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n", (int)snes_frame_counter, pc24, exit_s,
            cpu->S);
  interp_edge_note(0, pc24, kEdgeEntry, 0, in.S);
  r.expected = pc24;
  r.write_epoch0 = g_interp_bridge_write_epoch;
  r.dyn_epoch0 = g_br.notes.changes;
  r.window_we = ~0ull;
  // A CPU stopped by STP fetches nothing, whatever the caller asks it to run.
  LiveRun saved_live = s_run.live;
  bridge_settle_beam(cpu);
  refresh_aim(r);
  uint32_t result = in.stopped ? 1 : run_loop(r);
  refresh_settle(r);
  bridge_settle_beam(cpu);
  s_run.live = saved_live;

  g_interp_wlog_pc24 = 0;
  RecompStackPop();
  g_br.depth--;
  g_last_recomp_func = saved_last;
  g_br.owner_exit_s = saved_exit_s;
  g_br.owner_exit_valid = saved_exit_valid;
  g_br.owner_is_scheduler = saved_is_sched;
  g_br.sched_yield_pc = saved_yield_pc;
  g_br.sched_flag_addr = saved_flag_addr;
  g_br.sched_flag_value = saved_flag_value;
  if (sched_yield != 0) {
    g_br.sched_depth--;
    if (g_br.unwind_active) {
      uint32_t stale = g_br.unwind_pc;
      g_br.unwind_active = 0;
      g_br.unwind_owner_depth = 0;
      g_br.unwind_is_deadline = 0;
      g_br.next_unwind_is_deadline = 0;
      fprintf(stderr, "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$%06X)\n", stale);
    }
  }
  g_interp_apu_driving = saved_driving;
  return result;
}

uint32_t interp_bridge_run(CpuState *cpu, uint32_t pc24) {
  return interp_bridge_run_ex2(cpu, pc24, cpu->S, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0);
}

uint32_t interp_bridge_resume_task(CpuState *cpu, uint32_t pc24, uint16_t exit_s, const uint32_t *resume_pcs,
                                   int count) {
  return interp_bridge_run_ex2(cpu, pc24, exit_s, nullptr, nullptr, 0, 0, 0, 1, resume_pcs, count, 0);
}

uint32_t interp_bridge_run_scheduler(CpuState *cpu, uint32_t pc24, uint32_t yield_pc, uint16_t flag_addr) {
  return interp_bridge_run_ex2(cpu, pc24, cpu->S, nullptr, nullptr, (int32_t)yield_pc, flag_addr, 0, 0, nullptr, 0, 0);
}

uint32_t interp_bridge_run_loop(CpuState *cpu, uint32_t pc24, uint32_t yield_pc, uint16_t flag_addr, uint8_t want) {
  return interp_bridge_run_ex2(cpu, pc24, cpu->S, nullptr, nullptr, (int32_t)yield_pc, flag_addr, want, 0, nullptr, 0,
                               0);
}

uint32_t interp_bridge_run_until_quiescent(CpuState *cpu, uint32_t pc24) {
  return interp_bridge_run_ex2(cpu, pc24, cpu->S, nullptr, nullptr, -2, 0, 0, 0, nullptr, 0, 0);
}

uint32_t interp_bridge_run_interrupt(CpuState *cpu, uint32_t pc24) {
  ppudma_note_interrupt(g_snes ? g_snes->in_nmi : 0);
  return interp_bridge_run_ex2(cpu, pc24, cpu->S, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 1);
}
