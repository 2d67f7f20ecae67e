// 65816 interpreter.
// [SECTION] Tables and globals
// [SECTION] Record lifecycle and snapshot
// [SECTION] Bus helpers, stack, flags
// [SECTION] Addressing modes
// [SECTION] Operation routines
// [SECTION] Instruction switch
// [SECTION] Step and interrupts
// [SECTION] Statistics, profiler, histogram, host clock
#include "runtime/cpu/interp816.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/switches.h"
#include "runtime/snes/state_stream.h"

#if defined(__GNUC__)
// Branch-weight hints for GCC and Clang; other compilers get the bare condition, so the hints
// change only code layout and never the result.
#define I816_LIKELY(x) __builtin_expect(!!(x), 1)
#define I816_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define I816_LIKELY(x) (x)
#define I816_UNLIKELY(x) (x)
#endif

// [SECTION] Tables and globals

const uint32_t cyclesPerOpcode[256] = {
  7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5,  // 0x
  2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5,  // 1x
  6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5,  // 2x
  2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5,  // 3x
  6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5,  // 4x
  2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5,  // 5x
  6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5,  // 6x
  2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5,  // 7x
  3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5,  // 8x
  2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5,  // 9x
  2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5,  // Ax
  2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5,  // Bx
  2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Cx
  2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5,  // Dx
  2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Ex
  2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5,  // Fx
};

// The 24-bit address of the opcode that runOpcode most recently fetched, set just before the
// instruction runs; interrupt entries, waits and stops leave it unchanged, and the stats reset
// does not clear it.
uint32_t g_interp816_cur_pc = 0;

namespace {

// A profiler bucket: how many samples hashed here, and the address of the latest of them, so
// addresses that share a bucket report under the last one seen.
struct ProfBucket {
  uint32_t count;
  uint32_t addr;
};

// A histogram slot for one opcode: host nanoseconds summed (saturating at 0xFFFFFFFF) over the
// timed executions counted in samples.
struct HistEntry {
  uint32_t total_ns;
  uint32_t samples;
};

// All statistics in one record; the page tables are 1 MiB together.
struct Interp816Stats {
  // Counts every runOpcode call, including those that return early for a stop, a wait or an
  // interrupt entry; insns counts only calls that ran an instruction.
  uint64_t opcodes_run;
  uint64_t insns;
  uint64_t cycles;
  // Indexed by the 24-bit PC shifted right by 8, so 65536 entries of 256 bytes each cover the
  // whole address space.
  uint64_t page_cycles[65536];
  uint64_t page_insns[65536];
  // Sampling profiler.
  int prof_on;  // -1 = switch not read yet
  // Incremented on each profiled call; only calls where its low three bits were zero take a
  // sample, so one in eight.
  uint32_t prof_tick;
  ProfBucket prof[4096];
  uint32_t prof_total;
  // The profiled calls that were passed over by the one-in-eight sampling.
  uint32_t prof_skip;
  // Opcode time histogram.
  int hist_on;  // -1 = switch not read yet
  // Incremented on each call while the histogram is on; one call in 64 is timed.
  uint32_t hist_tick;
  HistEntry hist[256];
  uint32_t hist_samples;
  // BRK warnings printed so far (one count for all records).
  int brk_warnings;
  // The profile dump's bucket order.
  uint16_t dump_order[4096];
  // Whether the monotonic clock works (-1: not tried yet).
  int clock_available;
};

// Aggregate initialiser in field order: the -1 values mark prof_on, hist_on and clock_available as
// not read yet, so adding or moving a field means updating this list.
Interp816Stats g_stats = {0, 0, 0, {}, {}, -1, 0, {}, 0, 0, -1, 0, {}, 0, 0, {}, -1};

// Resolves each switch the first time it is needed and only while its flag is still negative; the
// profiler turns on if its switch is present with any value, the histogram only for a non-empty
// value not starting with '0'.
void read_switches() {
  if (g_stats.prof_on < 0) g_stats.prof_on = switch_get(Switch::CORVANE_PHASE_MS) != nullptr;
  if (g_stats.hist_on < 0) {
    const char *v = switch_get(Switch::CORVANE_INTERP_OPCODE_HIST);
    g_stats.hist_on = v && v[0] && v[0] != '0';
  }
}

}  // namespace

// [SECTION] Record lifecycle and snapshot

Interp816 *interp816_init(void *user, Interp816ReadFunc read, Interp816WriteFunc write) {
  // calloc zeroes the whole record, so every register, hook and page list starts null or zero; the
  // record is not yet runnable until interp816_reset loads the PC. Returns null when allocation
  // fails.
  Interp816 *cpu = static_cast<Interp816 *>(calloc(1, sizeof(Interp816)));
  if (!cpu) return nullptr;
  cpu->user = user;
  cpu->read = read;
  cpu->write = write;
  // BRK warnings are on by default; interp816_set_brk_hook_enabled turns them off.
  cpu->brk_warn = 1;
  return cpu;
}

// Frees only the record itself; the user pointer passed to init is not touched.
void interp816_free(Interp816 *cpu) { free(cpu); }

// Puts the registers in the power-on emulation state (8-bit widths, IRQs masked, stack at $0100,
// banks 0) and loads PC from the reset vector at $FFFC/$FFFD through the byte callback. Callbacks,
// page lists and brk_warn are kept; the new PC is returned.
uint16_t interp816_reset(Interp816 *cpu) {
  cpu->A = cpu->X = cpu->Y = 0;
  cpu->S = 0x0100;
  cpu->D = 0;
  cpu->PB = cpu->DB = 0;
  cpu->C = cpu->Z = cpu->V = cpu->N = 0;
  cpu->I = 1;
  cpu->Dec = 0;
  cpu->XF = cpu->MF = cpu->E = 1;
  cpu->irq_wanted = cpu->nmi_wanted = cpu->waiting = cpu->stopped = 0;
  cpu->cycles = 0;
  // The vector is read with the plain read callback, bypassing the direct-page lists and the word
  // callback.
  uint8_t lo = cpu->read(cpu->user, 0xFFFC);
  uint8_t hi = cpu->read(cpu->user, 0xFFFD);
  cpu->PC = static_cast<uint16_t>(lo | hi << 8);
  return cpu->PC;
}

// Accepts a null record and then does nothing; any non-zero argument is stored as 1.
void interp816_set_brk_hook_enabled(Interp816 *cpu, int on) {
  if (cpu) cpu->brk_warn = on ? 1 : 0;
}

// Stores v low byte first, so the block's byte order is fixed whatever the host's.
static void put16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Inverse of put16: p[0] is the low byte.
static uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One buffer serves both directions: it is always filled from the record, then state_transfer
// either writes it out or overwrites it with the stored bytes, and only a successful load copies
// it back. Bytes 0-27 are used; the cycle count, last opcode and callbacks are not part of the
// block.
void interp816_saveload(Interp816 *cpu, StateStream *st) {
  // Explicit little-endian packing so the block never depends on the
  // record's in-memory layout.
  uint8_t b[kInterp816StateBytes];
  put16(b + 0, cpu->A);
  put16(b + 2, cpu->X);
  put16(b + 4, cpu->Y);
  put16(b + 6, cpu->S);
  put16(b + 8, cpu->PC);
  put16(b + 10, cpu->D);
  b[12] = cpu->PB;
  b[13] = cpu->DB;
  b[14] = cpu->C;
  b[15] = cpu->Z;
  b[16] = cpu->V;
  b[17] = cpu->N;
  b[18] = cpu->I;
  b[19] = cpu->Dec;
  b[20] = cpu->XF;
  b[21] = cpu->MF;
  b[22] = cpu->E;
  b[23] = cpu->irq_wanted;
  b[24] = cpu->nmi_wanted;
  b[25] = cpu->waiting;
  b[26] = cpu->stopped;
  b[27] = cpu->brk_warn;
  state_transfer(st, b, sizeof(b));
  // Saving leaves the record as it was, and a failed load leaves the record untouched rather than
  // half-loaded.
  if (st->saving || st->failed) return;
  cpu->A = get16(b + 0);
  cpu->X = get16(b + 2);
  cpu->Y = get16(b + 4);
  cpu->S = get16(b + 6);
  cpu->PC = get16(b + 8);
  cpu->D = get16(b + 10);
  cpu->PB = b[12];
  cpu->DB = b[13];
  // Flags are 0/1 bytes everywhere else; a crafted block must not break that.
  cpu->C = b[14] != 0;
  cpu->Z = b[15] != 0;
  cpu->V = b[16] != 0;
  cpu->N = b[17] != 0;
  cpu->I = b[18] != 0;
  cpu->Dec = b[19] != 0;
  cpu->XF = b[20] != 0;
  cpu->MF = b[21] != 0;
  cpu->E = b[22] != 0;
  // The interrupt request, wait and stop bytes are taken back exactly as stored, without turning
  // them into 0/1.
  cpu->irq_wanted = b[23];
  cpu->nmi_wanted = b[24];
  cpu->waiting = b[25];
  cpu->stopped = b[26];
  cpu->brk_warn = b[27];
}

// [SECTION] Bus helpers, stack, flags

#include "runtime/cpu/interp816_access.h"

// Tries three routes in order: a pair read from the listed direct pages, then the word callback
// when one is set and direct_word does not claim the low address, then two byte reads, low first.
// The caller supplies both addresses, so it decides whether the high byte wraps within a bank or
// carries on in the 24-bit space.
static inline uint16_t read_word16(Interp816 *cpu, uint32_t adr_lo, uint32_t adr_hi) {
  uint16_t v;
  // A word on one listed page is one lookup (a listed page is never the
  // word callbacks').
  if (const uint64_t *pages = cpu->direct_pages)
    if (direct_pair_read(cpu, pages, adr_lo, adr_hi, &v)) return v;
  if (cpu->read_word && !direct_word(cpu, adr_lo) && cpu->read_word(cpu->user, adr_lo, adr_hi, &v)) return v;
  uint8_t lo = rd(cpu, adr_lo);
  return static_cast<uint16_t>(lo | rd(cpu, adr_hi) << 8);
}
// Exported form of read_word16 for code outside this file.
uint16_t interp816_readWord(Interp816 *cpu, uint32_t adr_lo, uint32_t adr_hi) { return read_word16(cpu, adr_lo, adr_hi); }

// With rmw set the high byte is written before the low byte, on every route; a plain store writes
// the low byte first. The word callback sees the rmw flag so it can keep the same order.
static inline void writeWord(Interp816 *cpu, uint32_t lo, uint32_t hi, uint16_t v, bool rmw) {
  // A listed write page lies on a listed read page: never the word callbacks'.
  if (const uint64_t *pages = cpu->direct_write_pages) {
    uint8_t vlo = static_cast<uint8_t>(v), vhi = static_cast<uint8_t>(v >> 8);
    if (rmw ? direct_pair_write(cpu, pages, hi, vhi, lo, vlo) : direct_pair_write(cpu, pages, lo, vlo, hi, vhi))
      return;
  }
  if (cpu->write_word && !direct_word(cpu, lo) && cpu->write_word(cpu->user, lo, hi, v, rmw)) return;
  if (rmw) {
    wr(cpu, hi, static_cast<uint8_t>(v >> 8));
    wr(cpu, lo, static_cast<uint8_t>(v));
  } else {
    wr(cpu, lo, static_cast<uint8_t>(v));
    wr(cpu, hi, static_cast<uint8_t>(v >> 8));
  }
}

// Fetches the byte at PB:PC and steps PC; PB is never advanced here.
static inline uint8_t readOpcode(Interp816 *cpu) {
  uint8_t v = rd(cpu, static_cast<uint32_t>(cpu->PB) << 16 | cpu->PC);
  cpu->PC++;
  return v;
}

// Both bytes come from the program bank; the second address is computed with 16-bit wrap, so PC
// $FFFF reads $FFFF and then $0000 of the same bank. The listed-page path and the byte path
// advance PC by 2 either way.
uint16_t interp816_readOpcodeWord(Interp816 *cpu) {
  if (const uint64_t *pages = cpu->direct_pages) {
    uint32_t bank = static_cast<uint32_t>(cpu->PB) << 16;
    uint16_t v;
    if (direct_pair_read(cpu, pages, bank | cpu->PC, bank | static_cast<uint16_t>(cpu->PC + 1), &v)) {
      cpu->PC = static_cast<uint16_t>(cpu->PC + 2);
      return v;
    }
  }
  uint8_t lo = readOpcode(cpu);
  return static_cast<uint16_t>(lo | readOpcode(cpu) << 8);
}

// Writes at S and then decrements. In emulation mode S stays on page 1: at S=$0100 the byte goes
// to $0100 and S becomes $01FF.
static inline void pushByte(Interp816 *cpu, uint8_t v) {
  wr(cpu, cpu->S, v);
  if (cpu->E) cpu->S = static_cast<uint16_t>(0x100 | ((cpu->S - 1) & 0xFF));
  else cpu->S--;
}

// Increments first and then reads, the mirror of pushByte; emulation mode wraps $01FF to $0100.
static inline uint8_t pullByte(Interp816 *cpu) {
  if (cpu->E) cpu->S = static_cast<uint16_t>(0x100 | ((cpu->S + 1) & 0xFF));
  else cpu->S++;
  return rd(cpu, cpu->S);
}

// High byte pushed first so the low byte ends at the lower address, where pullWord takes it first;
// listed write pages go through the shared listed helper instead.
void interp816_pushWord(Interp816 *cpu, uint16_t v) {
  if (const uint64_t *pages = cpu->direct_write_pages) return interp816_push_word_listed(cpu, pages, v);
  pushByte(cpu, static_cast<uint8_t>(v >> 8));
  pushByte(cpu, static_cast<uint8_t>(v));
}

// Pulls low then high, undoing interp816_pushWord; listed read pages take the shared helper.
uint16_t interp816_pullWord(Interp816 *cpu) {
  if (const uint64_t *pages = cpu->direct_pages) return interp816_pull_word_listed(cpu, pages);
  uint8_t lo = pullByte(cpu);
  return static_cast<uint16_t>(lo | pullByte(cpu) << 8);
}

// Packs the flags into P as bit 0 C, 1 Z, 2 I, 3 D, 4 X, 5 M, 6 V, 7 N; each flag must be 0 or 1
// for the shifts to stay in their bit.
uint8_t interp816_getFlags(Interp816 *cpu) {
  return static_cast<uint8_t>(cpu->C | cpu->Z << 1 | cpu->I << 2 | cpu->Dec << 3 | cpu->XF << 4 |
                              cpu->MF << 5 | cpu->V << 6 | cpu->N << 7);
}

// Unpacks P and then enforces the mode rules: emulation mode forces M and X to 1 and S onto page
// 1, and an 8-bit index width clears the high bytes of X and Y. A's high byte is kept whatever M
// becomes.
void interp816_setFlags(Interp816 *cpu, uint8_t v) {
  cpu->C = v & 1;
  cpu->Z = (v >> 1) & 1;
  cpu->I = (v >> 2) & 1;
  cpu->Dec = (v >> 3) & 1;
  cpu->XF = (v >> 4) & 1;
  cpu->MF = (v >> 5) & 1;
  cpu->V = (v >> 6) & 1;
  cpu->N = v >> 7;
  if (cpu->E) {
    cpu->XF = cpu->MF = 1;
    cpu->S = static_cast<uint16_t>((cpu->S & 0xFF) | 0x100);
  }
  if (cpu->XF) {
    cpu->X &= 0xFF;
    cpu->Y &= 0xFF;
  }
}

// Z when the byte is zero, N from its bit 7.
static inline void setZN8(Interp816 *cpu, uint8_t v) {
  cpu->Z = v == 0;
  cpu->N = v >> 7;
}
static inline void setZN16(Interp816 *cpu, uint16_t v) {
  cpu->Z = v == 0;
  cpu->N = v >> 15;
}
// byte true means the 8-bit width, so only the low byte decides Z and N.
static inline void setZN(Interp816 *cpu, uint16_t v, bool byte) {
  if (byte) setZN8(cpu, static_cast<uint8_t>(v));
  else setZN16(cpu, v);
}

// [SECTION] Addressing modes

static inline void dpPenalty(Interp816 *cpu) {
  // One extra cycle whenever D's low byte is non-zero.
  if (cpu->D & 0xFF) cpu->cycles++;
}

// Direct page addresses stay in bank 0 and wrap at 16 bits: D=$FFF0 with operand $20 gives $0010,
// and the high byte of a word at $FFFF is read from $0000.
uint32_t interp816_adrDp(Interp816 *cpu, uint32_t *high) {
  uint8_t op = readOpcode(cpu);
  dpPenalty(cpu);
  uint32_t low = (cpu->D + op) & 0xFFFF;
  *high = (low + 1) & 0xFFFF;
  return low;
}

// Adds the whole X register, so with 16-bit indexes the sum can leave the 256-byte page; the
// result still wraps in bank 0.
uint32_t interp816_adrDpx(Interp816 *cpu, uint32_t *high) {
  uint8_t op = readOpcode(cpu);
  dpPenalty(cpu);
  uint32_t low = (cpu->D + op + cpu->X) & 0xFFFF;
  *high = (low + 1) & 0xFFFF;
  return low;
}

// Same as the X form with Y; used only by the LDX and STX opcodes that index by Y.
uint32_t interp816_adrDpy(Interp816 *cpu, uint32_t *high) {
  uint8_t op = readOpcode(cpu);
  dpPenalty(cpu);
  uint32_t low = (cpu->D + op + cpu->Y) & 0xFFFF;
  *high = (low + 1) & 0xFFFF;
  return low;
}

// Reads a 16-bit pointer from bank 0, wrapping its second byte from $FFFF to $0000.
static inline uint16_t dpPointer(Interp816 *cpu, uint32_t adr) {
  return read_word16(cpu, adr & 0xFFFF, (adr + 1) & 0xFFFF);
}

// The pointer comes from bank 0 but the data lies in DB's bank; the second byte's address carries
// into the next bank instead of wrapping.
uint32_t interp816_adrIdp(Interp816 *cpu, uint32_t *high) {
  uint8_t op = readOpcode(cpu);
  dpPenalty(cpu);
  uint16_t ptr = dpPointer(cpu, cpu->D + op);
  uint32_t low = static_cast<uint32_t>(cpu->DB) << 16 | ptr;
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

uint32_t interp816_adrIdx(Interp816 *cpu, uint32_t *high) {
  uint8_t op = readOpcode(cpu);
  dpPenalty(cpu);
  uint16_t ptr = dpPointer(cpu, cpu->D + op + cpu->X);
  uint32_t low = static_cast<uint32_t>(cpu->DB) << 16 | ptr;
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

// Reads pay one extra cycle when indexes are 16-bit or when adding Y crosses a page, e.g. pointer
// $12F0 with Y=$20 gives $1310; stores skip it. The sum with DB may carry into the next bank and
// wraps at 24 bits.
uint32_t interp816_adrIdy(Interp816 *cpu, uint32_t *high, bool write) {
  uint8_t op = readOpcode(cpu);
  dpPenalty(cpu);
  uint16_t ptr = dpPointer(cpu, cpu->D + op);
  if (!write && (!cpu->XF || ((ptr >> 8) != ((ptr + cpu->Y) >> 8)))) cpu->cycles++;
  uint32_t low = ((static_cast<uint32_t>(cpu->DB) << 16) + ptr + cpu->Y) & 0xFFFFFF;
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

// The bank byte is read from the third byte, at adr+2 wrapped to 16 bits, after the two pointer
// bytes.
static inline uint32_t dpLongPointer(Interp816 *cpu, uint32_t adr) {
  uint16_t ptr = dpPointer(cpu, adr);
  return static_cast<uint32_t>(rd(cpu, (adr + 2) & 0xFFFF)) << 16 | ptr;
}

uint32_t interp816_adrIdl(Interp816 *cpu, uint32_t *high) {
  uint8_t op = readOpcode(cpu);
  dpPenalty(cpu);
  uint32_t low = dpLongPointer(cpu, cpu->D + op);
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

// Y is added to the full 24-bit pointer, so the result can cross into the next bank.
uint32_t interp816_adrIly(Interp816 *cpu, uint32_t *high) {
  uint8_t op = readOpcode(cpu);
  dpPenalty(cpu);
  uint32_t low = (dpLongPointer(cpu, cpu->D + op) + cpu->Y) & 0xFFFFFF;
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

// Stack-relative: S plus the operand in bank 0, with no direct-page penalty.
uint32_t interp816_adrSr(Interp816 *cpu, uint32_t *high) {
  uint8_t op = readOpcode(cpu);
  uint32_t low = (cpu->S + op) & 0xFFFF;
  *high = (low + 1) & 0xFFFF;
  return low;
}

// The pointer sits at S plus the operand in bank 0; Y is then added to DB:pointer with a carry
// into the bank and no page-cross cycle.
uint32_t interp816_adrIsy(Interp816 *cpu, uint32_t *high) {
  uint8_t op = readOpcode(cpu);
  uint16_t ptr = dpPointer(cpu, cpu->S + op);
  uint32_t low = ((static_cast<uint32_t>(cpu->DB) << 16) + ptr + cpu->Y) & 0xFFFFFF;
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

// DB supplies the bank; the second byte is at the next 24-bit address.
uint32_t interp816_adrAbs(Interp816 *cpu, uint32_t *high) {
  uint16_t op = interp816_readOpcodeWord(cpu);
  uint32_t low = static_cast<uint32_t>(cpu->DB) << 16 | op;
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

// Shared by the X and Y forms; the page-cross test is on the operand word alone, e.g. $20F8+$10
// crosses into page $21 and a read pays one cycle.
static inline uint32_t absIndexed(Interp816 *cpu, uint16_t index, uint32_t *high, bool write) {
  uint16_t op = interp816_readOpcodeWord(cpu);
  if (!write && (!cpu->XF || ((op >> 8) != ((op + index) >> 8)))) cpu->cycles++;
  uint32_t low = ((static_cast<uint32_t>(cpu->DB) << 16) + op + index) & 0xFFFFFF;
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

uint32_t interp816_adrAbx(Interp816 *cpu, uint32_t *high, bool write) {
  return absIndexed(cpu, cpu->X, high, write);
}

uint32_t interp816_adrAby(Interp816 *cpu, uint32_t *high, bool write) {
  return absIndexed(cpu, cpu->Y, high, write);
}

// Operand order is the low word first, then the bank byte.
uint32_t interp816_adrAbl(Interp816 *cpu, uint32_t *high) {
  uint16_t op = interp816_readOpcodeWord(cpu);
  uint32_t low = static_cast<uint32_t>(readOpcode(cpu)) << 16 | op;
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

// X is added to the 24-bit address, so the index can carry into the next bank.
uint32_t interp816_adrAlx(Interp816 *cpu, uint32_t *high) {
  uint16_t op = interp816_readOpcodeWord(cpu);
  uint32_t low = ((static_cast<uint32_t>(readOpcode(cpu)) << 16 | op) + cpu->X) & 0xFFFFFF;
  *high = (low + 1) & 0xFFFFFF;
  return low;
}

// Returns the jump target rather than a data address: the pointer table is in the program bank and
// both index sums wrap within it.
uint16_t interp816_adrIax(Interp816 *cpu) {
  uint16_t op = interp816_readOpcodeWord(cpu);
  uint32_t bank = static_cast<uint32_t>(cpu->PB) << 16;
  return read_word16(cpu, bank | ((op + cpu->X) & 0xFFFF), bank | ((op + cpu->X + 1) & 0xFFFF));
}

// [SECTION] Operation routines

// Operand fetch for the read routines: 8-bit at the low address, or a word
// (one extra cycle).
static inline uint16_t readOperand(Interp816 *cpu, uint32_t low, uint32_t high, bool byte) {
  // byte true fetches one byte and leaves the high bits zero, so callers that OR or XOR it into A
  // leave A's high byte alone.
  if (byte) return rd(cpu, low);
  cpu->cycles++;
  return read_word16(cpu, low, high);
}

// In 8-bit mode only A's low byte is replaced; the 16-bit load costs one extra cycle.
void interp816_lda(Interp816 *cpu, uint32_t low, uint32_t high) {
  if (cpu->MF) {
    uint8_t v = rd(cpu, low);
    cpu->A = (cpu->A & 0xFF00) | v;
    setZN8(cpu, v);
  } else {
    cpu->cycles++;
    cpu->A = read_word16(cpu, low, high);
    setZN16(cpu, cpu->A);
  }
}

// With 8-bit indexes the loaded byte zero-fills X's high byte, keeping the setFlags rule that
// those bytes are zero.
void interp816_ldx(Interp816 *cpu, uint32_t low, uint32_t high) {
  cpu->X = readOperand(cpu, low, high, cpu->XF);
  setZN(cpu, cpu->X, cpu->XF);
}

void interp816_ldy(Interp816 *cpu, uint32_t low, uint32_t high) {
  cpu->Y = readOperand(cpu, low, high, cpu->XF);
  setZN(cpu, cpu->Y, cpu->XF);
}

// A word store adds one cycle and writes low byte first.
static inline void store(Interp816 *cpu, uint32_t low, uint32_t high, uint16_t v, bool byte) {
  if (byte) {
    wr(cpu, low, static_cast<uint8_t>(v));
  } else {
    cpu->cycles++;
    writeWord(cpu, low, high, v, false);
  }
}

// In 8-bit mode only A's low byte is stored.
void interp816_sta(Interp816 *cpu, uint32_t low, uint32_t high) { store(cpu, low, high, cpu->A, cpu->MF); }
void interp816_stx(Interp816 *cpu, uint32_t low, uint32_t high) { store(cpu, low, high, cpu->X, cpu->XF); }
void interp816_sty(Interp816 *cpu, uint32_t low, uint32_t high) { store(cpu, low, high, cpu->Y, cpu->XF); }
void interp816_stz(Interp816 *cpu, uint32_t low, uint32_t high) { store(cpu, low, high, 0, cpu->MF); }

// Decimal mode adds nibble by nibble, correcting each digit above 9. 8-bit trace: A=$19, operand
// $28, C=0: low digits 9+8=17 become $17, then $10+$20+$17=$47, V=0, no top correction, C=0,
// A=$47. V is taken before the top digit's correction.
static void adcValue(Interp816 *cpu, uint16_t value) {
  int a = cpu->A;
  int v = value;
  int r;
  if (cpu->MF) {
    a &= 0xFF;
    if (cpu->Dec) {
      r = (a & 0xF) + (v & 0xF) + cpu->C;
      if (r > 0x9) r = ((r + 0x6) & 0xF) + 0x10;
      r = (a & 0xF0) + (v & 0xF0) + r;
    } else {
      r = a + v + cpu->C;
    }
    // Overflow when both inputs share a sign bit and the result's differs.
    cpu->V = ((~(a ^ v) & (a ^ r) & 0x80) != 0);
    if (cpu->Dec && r > 0x9F) r += 0x60;
    cpu->C = r > 0xFF;
    cpu->A = (cpu->A & 0xFF00) | (r & 0xFF);
    setZN8(cpu, static_cast<uint8_t>(r));
  } else {
    if (cpu->Dec) {
      r = (a & 0xF) + (v & 0xF) + cpu->C;
      if (r > 0x9) r = ((r + 0x6) & 0xF) + 0x10;
      r = (a & 0xF0) + (v & 0xF0) + r;
      // Each digit in 16-bit mode gets the same correction, carrying into the next digit.
      if (r > 0x9F) r = ((r + 0x60) & 0xFF) + 0x100;
      r = (a & 0xF00) + (v & 0xF00) + r;
      if (r > 0x9FF) r = ((r + 0x600) & 0xFFF) + 0x1000;
      r = (a & 0xF000) + (v & 0xF000) + r;
    } else {
      r = a + v + cpu->C;
    }
    cpu->V = ((~(a ^ v) & (a ^ r) & 0x8000) != 0);
    if (cpu->Dec && r > 0x9FFF) r += 0x6000;
    cpu->C = r > 0xFFFF;
    cpu->A = static_cast<uint16_t>(r);
    setZN16(cpu, cpu->A);
  }
}

// Subtracts by adding the ones' complement plus carry; decimal mode subtracts 6 from a digit that
// did not carry. Binary trace: A=$05, operand $03, C=1: $05+$FC+1=$102, C=1, A=$02. Decimal:
// A=$10, operand $01, C=1 gives low digit 9 and $109, C=1, A=$09.
static void sbcValue(Interp816 *cpu, uint16_t value) {
  int a = cpu->A;
  int r;
  if (cpu->MF) {
    a &= 0xFF;
    int v = (value ^ 0xFF) & 0xFF;
    if (cpu->Dec) {
      r = (a & 0xF) + (v & 0xF) + cpu->C;
      if (r < 0x10) r = (r - 0x6) & 0xF;
      r = (a & 0xF0) + (v & 0xF0) + r;
    } else {
      r = a + v + cpu->C;
    }
    cpu->V = ((~(a ^ v) & (a ^ r) & 0x80) != 0);
    // No carry out of the top digit means a borrow, so that digit is reduced by 6 too.
    if (cpu->Dec && r < 0x100) r -= 0x60;
    cpu->C = r > 0xFF;
    cpu->A = (cpu->A & 0xFF00) | (r & 0xFF);
    setZN8(cpu, static_cast<uint8_t>(r));
  } else {
    int v = value ^ 0xFFFF;
    if (cpu->Dec) {
      r = (a & 0xF) + (v & 0xF) + cpu->C;
      if (r < 0x10) r = (r - 0x6) & 0xF;
      r = (a & 0xF0) + (v & 0xF0) + r;
      if (r < 0x100) r = (r - 0x60) & 0xFF;
      r = (a & 0xF00) + (v & 0xF00) + r;
      if (r < 0x1000) r = (r - 0x600) & 0xFFF;
      r = (a & 0xF000) + (v & 0xF000) + r;
    } else {
      r = a + v + cpu->C;
    }
    cpu->V = ((~(a ^ v) & (a ^ r) & 0x8000) != 0);
    if (cpu->Dec && r < 0x10000) r -= 0x6000;
    cpu->C = r > 0xFFFF;
    cpu->A = static_cast<uint16_t>(r);
    setZN16(cpu, cpu->A);
  }
}

// The operand width follows the M flag.
void interp816_adc(Interp816 *cpu, uint32_t low, uint32_t high) {
  adcValue(cpu, readOperand(cpu, low, high, cpu->MF));
}

void interp816_sbc(Interp816 *cpu, uint32_t low, uint32_t high) {
  sbcValue(cpu, readOperand(cpu, low, high, cpu->MF));
}

// In 8-bit mode the operand is ORed with $FF00 first so A's high byte survives the AND.
void interp816_and(Interp816 *cpu, uint32_t low, uint32_t high) {
  uint16_t v = readOperand(cpu, low, high, cpu->MF);
  if (cpu->MF) {
    cpu->A &= 0xFF00 | v;
    setZN8(cpu, static_cast<uint8_t>(cpu->A));
  } else {
    cpu->A &= v;
    setZN16(cpu, cpu->A);
  }
}

// The byte operand has zero high bits, so A's high byte is unchanged in 8-bit mode; flags come
// from the width in use.
void interp816_ora(Interp816 *cpu, uint32_t low, uint32_t high) {
  cpu->A |= readOperand(cpu, low, high, cpu->MF);
  setZN(cpu, cpu->A, cpu->MF);
}

void interp816_eor(Interp816 *cpu, uint32_t low, uint32_t high) {
  cpu->A ^= readOperand(cpu, low, high, cpu->MF);
  setZN(cpu, cpu->A, cpu->MF);
}

// C when the register is at least the operand, unsigned; Z and N from the difference. 8-bit:
// register $10, operand $20 gives C=0 and difference $F0, so N=1.
static inline void compare(Interp816 *cpu, uint16_t reg, uint16_t v, bool byte) {
  if (byte) {
    uint8_t r8 = static_cast<uint8_t>(reg);
    cpu->C = r8 >= v;
    setZN8(cpu, static_cast<uint8_t>(r8 - v));
  } else {
    cpu->C = reg >= v;
    setZN16(cpu, static_cast<uint16_t>(reg - v));
  }
}

void interp816_cmp(Interp816 *cpu, uint32_t low, uint32_t high) {
  compare(cpu, cpu->A, readOperand(cpu, low, high, cpu->MF), cpu->MF);
}
void interp816_cpx(Interp816 *cpu, uint32_t low, uint32_t high) {
  compare(cpu, cpu->X, readOperand(cpu, low, high, cpu->XF), cpu->XF);
}
void interp816_cpy(Interp816 *cpu, uint32_t low, uint32_t high) {
  compare(cpu, cpu->Y, readOperand(cpu, low, high, cpu->XF), cpu->XF);
}

// N and V come straight from the operand's top two bits, Z from A AND operand; the immediate form
// in the switch sets Z only.
void interp816_bit(Interp816 *cpu, uint32_t low, uint32_t high) {
  uint16_t v = readOperand(cpu, low, high, cpu->MF);
  if (cpu->MF) {
    cpu->Z = ((cpu->A & v) & 0xFF) == 0;
    cpu->N = (v >> 7) & 1;
    cpu->V = (v >> 6) & 1;
  } else {
    cpu->Z = (cpu->A & v) == 0;
    cpu->N = v >> 15;
    cpu->V = (v >> 14) & 1;
  }
}

// Read-modify-write frame: the operation maps the old value to the new one;
// 16-bit results go high byte first unless write_word takes them whole.
template <typename Op>
static inline void rmw(Interp816 *cpu, uint32_t low, uint32_t high, Op op) {
  // 16-bit forms cost two more cycles and write back high byte first; 8-bit forms read and write
  // the low address only.
  if (cpu->MF) {
    uint8_t v = rd(cpu, low);
    wr(cpu, low, static_cast<uint8_t>(op(v, true)));
  } else {
    cpu->cycles += 2;
    uint16_t v = read_word16(cpu, low, high);
    writeWord(cpu, low, high, op(v, false), true);
  }
}

static inline uint16_t doAsl(Interp816 *cpu, uint16_t v, bool byte) {
  uint16_t r;
  if (byte) {
    cpu->C = (v >> 7) & 1;
    r = static_cast<uint8_t>(v << 1);
  } else {
    cpu->C = v >> 15;
    r = static_cast<uint16_t>(v << 1);
  }
  setZN(cpu, r, byte);
  return r;
}

// In 8-bit mode the shifted byte is at most $7F, so N always ends 0.
static inline uint16_t doLsr(Interp816 *cpu, uint16_t v, bool byte) {
  cpu->C = v & 1;
  uint16_t r = v >> 1;
  setZN(cpu, r, byte);
  return r;
}

static inline uint16_t doRol(Interp816 *cpu, uint16_t v, bool byte) {
  uint16_t r;
  if (byte) {
    r = static_cast<uint8_t>(v << 1 | cpu->C);
    cpu->C = (v >> 7) & 1;
  } else {
    r = static_cast<uint16_t>(v << 1 | cpu->C);
    cpu->C = v >> 15;
  }
  setZN(cpu, r, byte);
  return r;
}

// The old carry enters at bit 7 or bit 15 according to the width.
static inline uint16_t doRor(Interp816 *cpu, uint16_t v, bool byte) {
  uint16_t r = static_cast<uint16_t>(v >> 1 | cpu->C << (byte ? 7 : 15));
  cpu->C = v & 1;
  setZN(cpu, r, byte);
  return r;
}

static inline uint16_t doInc(Interp816 *cpu, uint16_t v, bool byte) {
  uint16_t r = byte ? static_cast<uint8_t>(v + 1) : static_cast<uint16_t>(v + 1);
  setZN(cpu, r, byte);
  return r;
}

static inline uint16_t doDec(Interp816 *cpu, uint16_t v, bool byte) {
  uint16_t r = byte ? static_cast<uint8_t>(v - 1) : static_cast<uint16_t>(v - 1);
  setZN(cpu, r, byte);
  return r;
}

void interp816_asl(Interp816 *cpu, uint32_t low, uint32_t high) {
  rmw(cpu, low, high, [cpu](uint16_t v, bool b) { return doAsl(cpu, v, b); });
}
void interp816_lsr(Interp816 *cpu, uint32_t low, uint32_t high) {
  rmw(cpu, low, high, [cpu](uint16_t v, bool b) { return doLsr(cpu, v, b); });
}
void interp816_rol(Interp816 *cpu, uint32_t low, uint32_t high) {
  rmw(cpu, low, high, [cpu](uint16_t v, bool b) { return doRol(cpu, v, b); });
}
void interp816_ror(Interp816 *cpu, uint32_t low, uint32_t high) {
  rmw(cpu, low, high, [cpu](uint16_t v, bool b) { return doRor(cpu, v, b); });
}
void interp816_inc(Interp816 *cpu, uint32_t low, uint32_t high) {
  rmw(cpu, low, high, [cpu](uint16_t v, bool b) { return doInc(cpu, v, b); });
}
void interp816_dec(Interp816 *cpu, uint32_t low, uint32_t high) {
  rmw(cpu, low, high, [cpu](uint16_t v, bool b) { return doDec(cpu, v, b); });
}
// Z tests A against the old value before the bits are set; N and V are left alone.
void interp816_tsb(Interp816 *cpu, uint32_t low, uint32_t high) {
  rmw(cpu, low, high, [cpu](uint16_t v, bool b) {
    uint16_t a = b ? (cpu->A & 0xFF) : cpu->A;
    cpu->Z = (a & v) == 0;
    return static_cast<uint16_t>(v | a);
  });
}
// Clears in memory the bits set in A; Z as in TSB.
void interp816_trb(Interp816 *cpu, uint32_t low, uint32_t high) {
  rmw(cpu, low, high, [cpu](uint16_t v, bool b) {
    uint16_t a = b ? (cpu->A & 0xFF) : cpu->A;
    cpu->Z = (a & v) == 0;
    return static_cast<uint16_t>(v & ~a);
  });
}

// [SECTION] Instruction switch

static inline void branch(Interp816 *cpu, bool taken) {
  // The offset byte is always fetched so PC moves past it; a taken branch costs one cycle and
  // wraps within the bank: PC $8010 with offset $F0 lands on $8000.
  int8_t off = static_cast<int8_t>(readOpcode(cpu));
  if (taken) {
    cpu->cycles++;
    cpu->PC = static_cast<uint16_t>(cpu->PC + off);
  }
}

// Immediate operand: the low byte at PB:PC, the high byte within the bank.
static inline uint32_t adrImm(Interp816 *cpu, uint32_t *high, bool byte) {
  // Returns the operand's own address and steps PC past one or two bytes; the second byte's
  // address wraps within the bank.
  uint32_t bank = static_cast<uint32_t>(cpu->PB) << 16;
  uint32_t low = bank | cpu->PC;
  *high = bank | static_cast<uint16_t>(cpu->PC + 1);
  cpu->PC = static_cast<uint16_t>(cpu->PC + (byte ? 1 : 2));
  return low;
}

// Prints only while the record allows it and at most eight times for all records together; PC-1 is
// the BRK opcode because the signature byte is still unread.
static void brkWarn(Interp816 *cpu) {
  if (!cpu->brk_warn || g_stats.brk_warnings >= 8) return;
  g_stats.brk_warnings++;
  fprintf(stderr,
          "[brk] architectural BRK at $%02X:%04X (m=%d x=%d e=%d sp=$%04X) -- vectoring; a guest that "
          "reaches BRK is off the rails\n",
          cpu->PB, static_cast<uint16_t>(cpu->PC - 1), cpu->MF, cpu->XF, cpu->E, cpu->S);
}

// Moves one byte from src:X to dest:Y and sets DB to dest. A counts bytes minus one: while it was
// non-zero before the decrement, PC steps back three bytes so the instruction runs again, so A=2
// moves three bytes and ends with A=$FFFF. step is +1 for $54, -1 for $44.
static void blockMove(Interp816 *cpu, int step) {
  uint8_t dest = readOpcode(cpu);
  uint8_t src = readOpcode(cpu);
  cpu->DB = dest;
  wr(cpu, static_cast<uint32_t>(dest) << 16 | cpu->Y, rd(cpu, static_cast<uint32_t>(src) << 16 | cpu->X));
  uint16_t before = cpu->A;
  cpu->A--;
  cpu->X = static_cast<uint16_t>(cpu->X + step);
  cpu->Y = static_cast<uint16_t>(cpu->Y + step);
  if (cpu->XF) {
    cpu->X &= 0xFF;
    cpu->Y &= 0xFF;
  }
  if (before != 0) cpu->PC = static_cast<uint16_t>(cpu->PC - 3);
}

// One memory instruction of the accumulator group: the mode yields the two
// addresses, the routine does the work.
#define I816_MEM(OP, EXPR) \
  {                        \
    uint32_t hi;           \
    uint32_t lo = EXPR;    \
    OP(cpu, lo, hi);       \
    break;                 \
  }

// The eight accumulator-group rows share one layout of addressing modes.
#define I816_ALU_GROUP(B, OP, W)                                        \
  case B + 0x01: I816_MEM(OP, interp816_adrIdx(cpu, &hi))               \
  case B + 0x03: I816_MEM(OP, interp816_adrSr(cpu, &hi))                \
  case B + 0x05: I816_MEM(OP, interp816_adrDp(cpu, &hi))                \
  case B + 0x07: I816_MEM(OP, interp816_adrIdl(cpu, &hi))               \
  case B + 0x0D: I816_MEM(OP, interp816_adrAbs(cpu, &hi))               \
  case B + 0x0F: I816_MEM(OP, interp816_adrAbl(cpu, &hi))               \
  case B + 0x11: I816_MEM(OP, interp816_adrIdy(cpu, &hi, W))            \
  case B + 0x12: I816_MEM(OP, interp816_adrIdp(cpu, &hi))               \
  case B + 0x13: I816_MEM(OP, interp816_adrIsy(cpu, &hi))               \
  case B + 0x15: I816_MEM(OP, interp816_adrDpx(cpu, &hi))               \
  case B + 0x17: I816_MEM(OP, interp816_adrIly(cpu, &hi))               \
  case B + 0x19: I816_MEM(OP, interp816_adrAby(cpu, &hi, W))            \
  case B + 0x1D: I816_MEM(OP, interp816_adrAbx(cpu, &hi, W))            \
  case B + 0x1F: I816_MEM(OP, interp816_adrAlx(cpu, &hi))

// Immediate operand through the same two-address path; WIDTH true means a one-byte operand.
#define I816_IMM(OP, WIDTH) I816_MEM(OP, adrImm(cpu, &hi, WIDTH))

// Expects PC already past the opcode and cycles set to the opcode's base count; each case adds its
// penalties to cycles and leaves PC at the next instruction.
void interp816_doOpcode(Interp816 *cpu, uint8_t opcode) {
  switch (opcode) {
    // The last argument is true only for the store row, so the indexed stores skip the page-cross
    // cycle.
    I816_ALU_GROUP(0x00, interp816_ora, false)
    I816_ALU_GROUP(0x20, interp816_and, false)
    I816_ALU_GROUP(0x40, interp816_eor, false)
    I816_ALU_GROUP(0x60, interp816_adc, false)
    I816_ALU_GROUP(0x80, interp816_sta, true)
    I816_ALU_GROUP(0xA0, interp816_lda, false)
    I816_ALU_GROUP(0xC0, interp816_cmp, false)
    I816_ALU_GROUP(0xE0, interp816_sbc, false)

    case 0x09: I816_IMM(interp816_ora, cpu->MF)
    case 0x29: I816_IMM(interp816_and, cpu->MF)
    case 0x49: I816_IMM(interp816_eor, cpu->MF)
    case 0x69: I816_IMM(interp816_adc, cpu->MF)
    case 0xA9: I816_IMM(interp816_lda, cpu->MF)
    case 0xC9: I816_IMM(interp816_cmp, cpu->MF)
    case 0xE9: I816_IMM(interp816_sbc, cpu->MF)
    case 0xA0: I816_IMM(interp816_ldy, cpu->XF)
    case 0xA2: I816_IMM(interp816_ldx, cpu->XF)
    case 0xC0: I816_IMM(interp816_cpy, cpu->XF)
    case 0xE0: I816_IMM(interp816_cpx, cpu->XF)
    case 0x89: {  // BIT immediate touches only Z
      // Sets Z from A AND the operand; N and V keep their values.
      uint32_t hi;
      uint32_t lo = adrImm(cpu, &hi, cpu->MF);
      if (cpu->MF) {
        cpu->Z = ((cpu->A & rd(cpu, lo)) & 0xFF) == 0;
      } else {
        cpu->cycles++;
        cpu->Z = (cpu->A & read_word16(cpu, lo, hi)) == 0;
      }
      break;
    }

    // Read-modify-write.
    case 0x06: I816_MEM(interp816_asl, interp816_adrDp(cpu, &hi))
    case 0x0E: I816_MEM(interp816_asl, interp816_adrAbs(cpu, &hi))
    case 0x16: I816_MEM(interp816_asl, interp816_adrDpx(cpu, &hi))
    case 0x1E: I816_MEM(interp816_asl, interp816_adrAbx(cpu, &hi, true))
    case 0x26: I816_MEM(interp816_rol, interp816_adrDp(cpu, &hi))
    case 0x2E: I816_MEM(interp816_rol, interp816_adrAbs(cpu, &hi))
    case 0x36: I816_MEM(interp816_rol, interp816_adrDpx(cpu, &hi))
    case 0x3E: I816_MEM(interp816_rol, interp816_adrAbx(cpu, &hi, true))
    case 0x46: I816_MEM(interp816_lsr, interp816_adrDp(cpu, &hi))
    case 0x4E: I816_MEM(interp816_lsr, interp816_adrAbs(cpu, &hi))
    case 0x56: I816_MEM(interp816_lsr, interp816_adrDpx(cpu, &hi))
    case 0x5E: I816_MEM(interp816_lsr, interp816_adrAbx(cpu, &hi, true))
    case 0x66: I816_MEM(interp816_ror, interp816_adrDp(cpu, &hi))
    case 0x6E: I816_MEM(interp816_ror, interp816_adrAbs(cpu, &hi))
    case 0x76: I816_MEM(interp816_ror, interp816_adrDpx(cpu, &hi))
    case 0x7E: I816_MEM(interp816_ror, interp816_adrAbx(cpu, &hi, true))
    case 0xE6: I816_MEM(interp816_inc, interp816_adrDp(cpu, &hi))
    case 0xEE: I816_MEM(interp816_inc, interp816_adrAbs(cpu, &hi))
    case 0xF6: I816_MEM(interp816_inc, interp816_adrDpx(cpu, &hi))
    case 0xFE: I816_MEM(interp816_inc, interp816_adrAbx(cpu, &hi, true))
    case 0xC6: I816_MEM(interp816_dec, interp816_adrDp(cpu, &hi))
    case 0xCE: I816_MEM(interp816_dec, interp816_adrAbs(cpu, &hi))
    case 0xD6: I816_MEM(interp816_dec, interp816_adrDpx(cpu, &hi))
    case 0xDE: I816_MEM(interp816_dec, interp816_adrAbx(cpu, &hi, true))
    case 0x04: I816_MEM(interp816_tsb, interp816_adrDp(cpu, &hi))
    case 0x0C: I816_MEM(interp816_tsb, interp816_adrAbs(cpu, &hi))
    case 0x14: I816_MEM(interp816_trb, interp816_adrDp(cpu, &hi))
    case 0x1C: I816_MEM(interp816_trb, interp816_adrAbs(cpu, &hi))

    // Other loads, stores, compares and BIT.
    case 0x24: I816_MEM(interp816_bit, interp816_adrDp(cpu, &hi))
    case 0x2C: I816_MEM(interp816_bit, interp816_adrAbs(cpu, &hi))
    case 0x34: I816_MEM(interp816_bit, interp816_adrDpx(cpu, &hi))
    case 0x3C: I816_MEM(interp816_bit, interp816_adrAbx(cpu, &hi, false))
    case 0x64: I816_MEM(interp816_stz, interp816_adrDp(cpu, &hi))
    case 0x74: I816_MEM(interp816_stz, interp816_adrDpx(cpu, &hi))
    case 0x9C: I816_MEM(interp816_stz, interp816_adrAbs(cpu, &hi))
    case 0x9E: I816_MEM(interp816_stz, interp816_adrAbx(cpu, &hi, true))
    case 0x86: I816_MEM(interp816_stx, interp816_adrDp(cpu, &hi))
    case 0x8E: I816_MEM(interp816_stx, interp816_adrAbs(cpu, &hi))
    case 0x96: I816_MEM(interp816_stx, interp816_adrDpy(cpu, &hi))
    case 0x84: I816_MEM(interp816_sty, interp816_adrDp(cpu, &hi))
    case 0x8C: I816_MEM(interp816_sty, interp816_adrAbs(cpu, &hi))
    case 0x94: I816_MEM(interp816_sty, interp816_adrDpx(cpu, &hi))
    case 0xA6: I816_MEM(interp816_ldx, interp816_adrDp(cpu, &hi))
    case 0xAE: I816_MEM(interp816_ldx, interp816_adrAbs(cpu, &hi))
    case 0xB6: I816_MEM(interp816_ldx, interp816_adrDpy(cpu, &hi))
    case 0xBE: I816_MEM(interp816_ldx, interp816_adrAby(cpu, &hi, false))
    case 0xA4: I816_MEM(interp816_ldy, interp816_adrDp(cpu, &hi))
    case 0xAC: I816_MEM(interp816_ldy, interp816_adrAbs(cpu, &hi))
    case 0xB4: I816_MEM(interp816_ldy, interp816_adrDpx(cpu, &hi))
    case 0xBC: I816_MEM(interp816_ldy, interp816_adrAbx(cpu, &hi, false))
    case 0xE4: I816_MEM(interp816_cpx, interp816_adrDp(cpu, &hi))
    case 0xEC: I816_MEM(interp816_cpx, interp816_adrAbs(cpu, &hi))
    case 0xC4: I816_MEM(interp816_cpy, interp816_adrDp(cpu, &hi))
    case 0xCC: I816_MEM(interp816_cpy, interp816_adrAbs(cpu, &hi))

    // Accumulator shifts and register steps.
    case 0x0A: cpu->A = cpu->MF ? (cpu->A & 0xFF00) | doAsl(cpu, cpu->A & 0xFF, true) : doAsl(cpu, cpu->A, false); break;
    // In 8-bit mode the result replaces only A's low byte; the high byte is kept.
    case 0x2A: cpu->A = cpu->MF ? (cpu->A & 0xFF00) | doRol(cpu, cpu->A & 0xFF, true) : doRol(cpu, cpu->A, false); break;
    case 0x4A: cpu->A = cpu->MF ? (cpu->A & 0xFF00) | doLsr(cpu, cpu->A & 0xFF, true) : doLsr(cpu, cpu->A, false); break;
    case 0x6A: cpu->A = cpu->MF ? (cpu->A & 0xFF00) | doRor(cpu, cpu->A & 0xFF, true) : doRor(cpu, cpu->A, false); break;
    case 0x1A: cpu->A = cpu->MF ? (cpu->A & 0xFF00) | doInc(cpu, cpu->A & 0xFF, true) : doInc(cpu, cpu->A, false); break;
    case 0x3A: cpu->A = cpu->MF ? (cpu->A & 0xFF00) | doDec(cpu, cpu->A & 0xFF, true) : doDec(cpu, cpu->A, false); break;
    // Index steps use the X flag's width, so an 8-bit INX turns $FF into $00.
    case 0xE8: cpu->X = doInc(cpu, cpu->X, cpu->XF); break;
    case 0xC8: cpu->Y = doInc(cpu, cpu->Y, cpu->XF); break;
    case 0xCA: cpu->X = doDec(cpu, cpu->X, cpu->XF); break;
    case 0x88: cpu->Y = doDec(cpu, cpu->Y, cpu->XF); break;

    // Branches.
    case 0x10: branch(cpu, !cpu->N); break;
    case 0x30: branch(cpu, cpu->N); break;
    case 0x50: branch(cpu, !cpu->V); break;
    case 0x70: branch(cpu, cpu->V); break;
    case 0x90: branch(cpu, !cpu->C); break;
    case 0xB0: branch(cpu, cpu->C); break;
    case 0xD0: branch(cpu, !cpu->Z); break;
    case 0xF0: branch(cpu, cpu->Z); break;
    // BRA is always taken and adds no cycle here.
    case 0x80: {
      int8_t off = static_cast<int8_t>(readOpcode(cpu));
      cpu->PC = static_cast<uint16_t>(cpu->PC + off);
      break;
    }
    // BRL adds a 16-bit offset modulo 65536, so it reaches any address in the bank.
    case 0x82: {
      uint16_t off = interp816_readOpcodeWord(cpu);
      cpu->PC = static_cast<uint16_t>(cpu->PC + off);
      break;
    }

    // Jumps, calls, returns.
    case 0x4C: cpu->PC = interp816_readOpcodeWord(cpu); break;
    // Both PC and PB come from the operand.
    case 0x5C: {
      uint16_t adr = interp816_readOpcodeWord(cpu);
      cpu->PB = readOpcode(cpu);
      cpu->PC = adr;
      break;
    }
    // The pointer is read from bank 0; the new PC stays in the current program bank.
    case 0x6C: {
      uint16_t adr = interp816_readOpcodeWord(cpu);
      cpu->PC = read_word16(cpu, adr, static_cast<uint16_t>(adr + 1));
      break;
    }
    case 0x7C: cpu->PC = interp816_adrIax(cpu); break;
    // Three pointer bytes from bank 0 give both PC and PB.
    case 0xDC: {
      uint16_t adr = interp816_readOpcodeWord(cpu);
      cpu->PC = read_word16(cpu, adr, static_cast<uint16_t>(adr + 1));
      cpu->PB = rd(cpu, static_cast<uint16_t>(adr + 2));
      break;
    }
    // Pushes the address of the last operand byte; RTS adds one back.
    case 0x20: {
      uint16_t adr = interp816_readOpcodeWord(cpu);
      interp816_pushWord(cpu, static_cast<uint16_t>(cpu->PC - 1));
      cpu->PC = adr;
      break;
    }
    // The pointer is read from the program bank after the return address is pushed.
    case 0xFC: {
      uint16_t op = interp816_readOpcodeWord(cpu);
      interp816_pushWord(cpu, static_cast<uint16_t>(cpu->PC - 1));
      uint32_t bank = static_cast<uint32_t>(cpu->PB) << 16;
      cpu->PC = read_word16(cpu, bank | ((op + cpu->X) & 0xFFFF), bank | ((op + cpu->X + 1) & 0xFFFF));
      break;
    }
    // The bank is pushed before PC-1, so RTL pulls PC first and then the bank.
    case 0x22: {
      uint16_t adr = interp816_readOpcodeWord(cpu);
      uint8_t bank = readOpcode(cpu);
      pushByte(cpu, cpu->PB);
      interp816_pushWord(cpu, static_cast<uint16_t>(cpu->PC - 1));
      cpu->PB = bank;
      cpu->PC = adr;
      break;
    }
    // The pulled address plus one wraps within the program bank.
    case 0x60: cpu->PC = static_cast<uint16_t>(interp816_pullWord(cpu) + 1); break;
    case 0x6B:
      cpu->PC = static_cast<uint16_t>(interp816_pullWord(cpu) + 1);
      cpu->PB = pullByte(cpu);
      break;
    // Flags are pulled first so that emulation and index-width rules apply before the remaining
    // pulls; the pulled P may change X and Y widths.
    case 0x40:
      // Interrupt entry always pushes PB, so the return always pulls it.
      interp816_setFlags(cpu, pullByte(cpu));
      cpu->cycles++;
      cpu->PC = interp816_pullWord(cpu);
      cpu->PB = pullByte(cpu);
      break;

    // Software interrupts.
    case 0x00:
      // Warns before anything is pushed, while PC still points at the signature byte.
      brkWarn(cpu);
      // Skips the signature byte, so the pushed PC is the address after it.
      readOpcode(cpu);
      // The bank goes on the stack in emulation mode too: RTI always pulls
      // it, as for every other interrupt entry.
      pushByte(cpu, cpu->PB);
      interp816_pushWord(cpu, cpu->PC);
      // In emulation mode bit 4 of the pushed copy is also set; the live flags are not changed.
      pushByte(cpu, static_cast<uint8_t>(interp816_getFlags(cpu) | (cpu->E ? 0x10 : 0)));
      cpu->I = 1;
      cpu->Dec = 0;
      cpu->PB = 0;
      // Emulation mode reads the vector at $FFFE, native mode $FFE6.
      cpu->PC = cpu->E ? read_word16(cpu, 0xFFFE, 0xFFFF) : read_word16(cpu, 0xFFE6, 0xFFE7);
      break;
    // COP: like BRK without the warning or the extra bit, one more cycle, vector at $FFE4 in both
    // modes.
    case 0x02:
      readOpcode(cpu);
      pushByte(cpu, cpu->PB);
      interp816_pushWord(cpu, cpu->PC);
      pushByte(cpu, interp816_getFlags(cpu));
      cpu->cycles++;
      cpu->I = 1;
      cpu->Dec = 0;
      cpu->PB = 0;
      cpu->PC = read_word16(cpu, 0xFFE4, 0xFFE5);
      break;

    // Stack.
    case 0x48:
      // The 16-bit push costs one extra cycle, as do the other 16-bit pushes and pulls below.
      if (cpu->MF) pushByte(cpu, static_cast<uint8_t>(cpu->A));
      else { cpu->cycles++; interp816_pushWord(cpu, cpu->A); }
      break;
    case 0xDA:
      if (cpu->XF) pushByte(cpu, static_cast<uint8_t>(cpu->X));
      else { cpu->cycles++; interp816_pushWord(cpu, cpu->X); }
      break;
    case 0x5A:
      if (cpu->XF) pushByte(cpu, static_cast<uint8_t>(cpu->Y));
      else { cpu->cycles++; interp816_pushWord(cpu, cpu->Y); }
      break;
    // An 8-bit pull keeps A's high byte; flags come from the width in use.
    case 0x68:
      if (cpu->MF) {
        cpu->A = (cpu->A & 0xFF00) | pullByte(cpu);
        setZN8(cpu, static_cast<uint8_t>(cpu->A));
      } else {
        cpu->cycles++;
        cpu->A = interp816_pullWord(cpu);
        setZN16(cpu, cpu->A);
      }
      break;
    case 0xFA:
      if (cpu->XF) cpu->X = pullByte(cpu);
      else { cpu->cycles++; cpu->X = interp816_pullWord(cpu); }
      setZN(cpu, cpu->X, cpu->XF);
      break;
    case 0x7A:
      if (cpu->XF) cpu->Y = pullByte(cpu);
      else { cpu->cycles++; cpu->Y = interp816_pullWord(cpu); }
      setZN(cpu, cpu->Y, cpu->XF);
      break;
    // In emulation mode bit 4 is the X flag, which setFlags keeps at 1.
    case 0x08: pushByte(cpu, interp816_getFlags(cpu)); break;
    // Goes through setFlags so width and emulation rules follow the pulled value.
    case 0x28: interp816_setFlags(cpu, pullByte(cpu)); break;
    case 0x8B: pushByte(cpu, cpu->DB); break;
    case 0x4B: pushByte(cpu, cpu->PB); break;
    // PLB sets Z and N from the pulled byte.
    case 0xAB: cpu->DB = pullByte(cpu); setZN8(cpu, cpu->DB); break;
    // PHD and PLD always move a word, whatever the width flags.
    case 0x0B: interp816_pushWord(cpu, cpu->D); break;
    case 0x2B: cpu->D = interp816_pullWord(cpu); setZN16(cpu, cpu->D); break;
    case 0xF4: {
      uint16_t v = interp816_readOpcodeWord(cpu);
      if (v == 0xC2AE) cpu->Y = 0;  // the port relies on this marker push clearing Y
      interp816_pushWord(cpu, v);
      break;
    }
    // PEI pushes the word read at the direct-page address; no extra cycle is charged here.
    case 0xD4: {
      uint32_t hi;
      uint32_t lo = interp816_adrDp(cpu, &hi);
      interp816_pushWord(cpu, read_word16(cpu, lo, hi));
      break;
    }
    // PER pushes PC after the operand plus the offset, modulo 65536.
    case 0x62: {
      uint16_t v = interp816_readOpcodeWord(cpu);
      interp816_pushWord(cpu, static_cast<uint16_t>(cpu->PC + v));
      break;
    }

    // Status.
    case 0xC2: {
      // REP clears the P bits set in the operand; setFlags then keeps M and X at 1 in emulation
      // mode.
      uint8_t v = readOpcode(cpu);
      interp816_setFlags(cpu, interp816_getFlags(cpu) & ~v);
      break;
    }
    case 0xE2: {
      uint8_t v = readOpcode(cpu);
      // SEP sets P bits; setting X clears the high bytes of X and Y at once.
      interp816_setFlags(cpu, interp816_getFlags(cpu) | v);
      break;
    }
    // XCE swaps C and E, then rewrites P through setFlags so entering emulation mode forces 8-bit
    // widths and page-1 S.
    case 0xFB: {
      uint8_t t = cpu->C;
      cpu->C = cpu->E;
      cpu->E = t;
      interp816_setFlags(cpu, interp816_getFlags(cpu));
      break;
    }
    case 0x18: cpu->C = 0; break;
    case 0x38: cpu->C = 1; break;
    case 0x58: cpu->I = 0; break;
    case 0x78: cpu->I = 1; break;
    case 0xB8: cpu->V = 0; break;
    case 0xD8: cpu->Dec = 0; break;
    case 0xF8: cpu->Dec = 1; break;

    // Transfers.
    case 0xAA: cpu->X = cpu->XF ? (cpu->A & 0xFF) : cpu->A; setZN(cpu, cpu->X, cpu->XF); break;
    // Copies A to Y at the index width.
    case 0xA8: cpu->Y = cpu->XF ? (cpu->A & 0xFF) : cpu->A; setZN(cpu, cpu->Y, cpu->XF); break;
    // In 8-bit index mode only S's low byte reaches X.
    case 0xBA: cpu->X = cpu->XF ? (cpu->S & 0xFF) : cpu->S; setZN(cpu, cpu->X, cpu->XF); break;
    // A full copy: with 8-bit indexes the source's high byte is already zero.
    case 0x9B: cpu->Y = cpu->X; setZN(cpu, cpu->Y, cpu->XF); break;
    case 0xBB: cpu->X = cpu->Y; setZN(cpu, cpu->X, cpu->XF); break;
    case 0x8A:
      if (cpu->MF) { cpu->A = (cpu->A & 0xFF00) | (cpu->X & 0xFF); setZN8(cpu, static_cast<uint8_t>(cpu->A)); }
      else { cpu->A = cpu->X; setZN16(cpu, cpu->A); }
      break;
    case 0x98:
      if (cpu->MF) { cpu->A = (cpu->A & 0xFF00) | (cpu->Y & 0xFF); setZN8(cpu, static_cast<uint8_t>(cpu->A)); }
      else { cpu->A = cpu->Y; setZN16(cpu, cpu->A); }
      break;
    case 0x9A: cpu->S = cpu->X; break;  // 16 bits in both modes
    // TCS copies all 16 bits with no flag changes.
    case 0x1B: cpu->S = cpu->A; break;
    // TSC, TCD and TDC move 16 bits whatever M says, with flags on 16 bits.
    case 0x3B: cpu->A = cpu->S; setZN16(cpu, cpu->A); break;
    case 0x5B: cpu->D = cpu->A; setZN16(cpu, cpu->D); break;
    case 0x7B: cpu->A = cpu->D; setZN16(cpu, cpu->A); break;
    // XBA swaps A's bytes; Z and N come from the new low byte.
    case 0xEB:
      cpu->A = static_cast<uint16_t>(cpu->A >> 8 | cpu->A << 8);
      setZN8(cpu, static_cast<uint8_t>(cpu->A));
      break;

    // Block moves, one byte per execution.
    case 0x54: blockMove(cpu, 1); break;
    // MVP uses the decrementing block move.
    case 0x44: blockMove(cpu, -1); break;

    // Control.
    case 0x42: readOpcode(cpu); break;
    // NOP only costs its base cycles.
    case 0xEA: break;
    // WAI: runOpcode then spends one cycle per call until an NMI or an IRQ request.
    case 0xCB: cpu->waiting = 1; break;
    // STP: runOpcode returns 1 per call from then on; only a reset or a loaded state clears the
    // flag.
    case 0xDB: cpu->stopped = 1; break;
  }
}

#undef I816_MEM
#undef I816_ALU_GROUP
#undef I816_IMM

// [SECTION] Step and interrupts

void interp816_doInterrupt(Interp816 *cpu, bool irq) {
  // Pushes PB, PC and P in that order whatever E is, masks IRQs and clears decimal mode; IRQ reads
  // $FFEE/$FFEF, NMI $FFEA/$FFEB, and the entry costs one cycle more.
  pushByte(cpu, cpu->PB);
  interp816_pushWord(cpu, cpu->PC);
  pushByte(cpu, interp816_getFlags(cpu));
  cpu->cycles++;
  cpu->I = 1;
  cpu->Dec = 0;
  cpu->PB = 0;
  cpu->PC = irq ? read_word16(cpu, 0xFFEE, 0xFFEF) : read_word16(cpu, 0xFFEA, 0xFFEB);
}

// Samples one call in eight; the address is hashed into one of 4096 buckets.
static void profileSample(Interp816 *cpu) {
  if ((g_stats.prof_tick++ & 7) != 0) {
    g_stats.prof_skip++;
    return;
  }
  uint32_t addr = static_cast<uint32_t>(cpu->PB) << 16 | cpu->PC;
  // Multiplies by an odd constant and keeps the top 12 bits of the 32-bit product, giving a bucket
  // from 0 to 4095.
  uint32_t bucket = static_cast<uint32_t>(addr * 0x9E3779B1u) >> 20;
  g_stats.prof[bucket].count++;
  g_stats.prof[bucket].addr = addr;
  g_stats.prof_total++;
}

// Runs the instruction between two host clock reads and adds the elapsed time to its opcode's
// slot.
static void timedOpcode(Interp816 *cpu, uint8_t opcode) {
  uint64_t t0 = corvane_host_now_ns();
  interp816_doOpcode(cpu, opcode);
  uint64_t dt = corvane_host_now_ns() - t0;
  HistEntry &h = g_stats.hist[opcode];
  uint64_t sum = static_cast<uint64_t>(h.total_ns) + dt;
  // The slot's total saturates at 0xFFFFFFFF rather than wrapping.
  h.total_ns = sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
  h.samples++;
  g_stats.hist_samples++;
}

// Runs one step and returns its cycle count. Checks go in order: stopped (1 cycle), pending NMI,
// waiting (1 cycle unless an IRQ request ends the wait), unmasked IRQ, then one instruction. The
// profiler samples even steps that run nothing.
int interp816_runOpcode(Interp816 *cpu) {
  cpu->cycles = 0;
  g_stats.opcodes_run++;
  if (I816_UNLIKELY(g_stats.prof_on != 0)) {
    if (g_stats.prof_on < 0) read_switches();
    if (g_stats.prof_on > 0) profileSample(cpu);
  }
  if (I816_UNLIKELY(cpu->stopped)) return 1;
  if (I816_UNLIKELY(cpu->nmi_wanted)) {
    cpu->waiting = 0;
    cpu->nmi_wanted = 0;
    // Seven cycles plus the one that doInterrupt adds, so an interrupt entry returns 8.
    cpu->cycles = 7;
    interp816_doInterrupt(cpu, false);
    return cpu->cycles;
  }
  if (I816_UNLIKELY(cpu->waiting)) {
    // Only an irq_wanted of exactly 1 counts as a request.
    if (cpu->irq_wanted != 1) return 1;
    // An IRQ request ends WAI even with I set; then the next instruction runs.
    cpu->waiting = 0;
  }
  if (I816_UNLIKELY(cpu->irq_wanted == 1) && !cpu->I) {
    cpu->irq_wanted = 0;
    cpu->cycles = 7;
    interp816_doInterrupt(cpu, true);
    return cpu->cycles;
  }
  uint32_t pc24 = static_cast<uint32_t>(cpu->PB) << 16 | cpu->PC;
  uint8_t opcode = rd(cpu, pc24);
  cpu->opcode = opcode;
  cpu->PC++;
  g_interp816_cur_pc = pc24;
  // Base count from the table; doOpcode adds the penalties, and the total is read back as one
  // byte.
  cpu->cycles = static_cast<uint8_t>(cyclesPerOpcode[opcode]);
  if (I816_UNLIKELY(g_stats.hist_on != 0)) {
    if (g_stats.hist_on < 0) read_switches();
    // With the histogram on, one step in 64 is timed; the others run normally.
    if (g_stats.hist_on > 0 && (g_stats.hist_tick++ & 63) == 0) timedOpcode(cpu, opcode);
    else interp816_doOpcode(cpu, opcode);
  } else {
    interp816_doOpcode(cpu, opcode);
  }
  uint8_t cyc = cpu->cycles;
  g_stats.insns++;
  g_stats.cycles += cyc;
  // Statistics go to the opcode's page: $80:8123 counts on page $8081.
  g_stats.page_cycles[pc24 >> 8] += cyc;
  g_stats.page_insns[pc24 >> 8]++;
  return cyc;
}

// [SECTION] Statistics, profiler, histogram, host clock

uint64_t interp816_opcodes_run_total(void) { return g_stats.opcodes_run; }
uint64_t interp816_insns_total(void) { return g_stats.insns; }
uint64_t interp816_cycles_total(void) { return g_stats.cycles; }
// Pages above $FFFF report 0 rather than indexing past the table.
uint64_t interp816_page_cycles(uint32_t page) { return page > 0xFFFF ? 0 : g_stats.page_cycles[page]; }
uint64_t interp816_page_insns(uint32_t page) { return page > 0xFFFF ? 0 : g_stats.page_insns[page]; }
// Matches the size of both page tables.
uint32_t interp816_page_count(void) { return 65536; }

// Clears the counters and sets both switches back to unread, so the next step reads them again;
// dump_order and the clock state are kept.
void interp816_stats_reset(void) {
  g_stats.opcodes_run = g_stats.insns = g_stats.cycles = 0;
  memset(g_stats.page_cycles, 0, sizeof(g_stats.page_cycles));
  memset(g_stats.page_insns, 0, sizeof(g_stats.page_insns));
  g_stats.prof_on = -1;
  g_stats.prof_tick = 0;
  memset(g_stats.prof, 0, sizeof(g_stats.prof));
  g_stats.prof_total = g_stats.prof_skip = 0;
  g_stats.hist_on = -1;
  g_stats.hist_tick = 0;
  memset(g_stats.hist, 0, sizeof(g_stats.hist));
  g_stats.hist_samples = 0;
  g_stats.brk_warnings = 0;
}

// Sorts bucket indexes by count, highest first, prints up to 16 non-empty buckets with their share
// of the sampled total, then clears the buckets and total; prof_skip and prof_tick carry on.
void interp816_perf_dump(void) {
  uint16_t *order = g_stats.dump_order;
  for (int i = 0; i < 4096; i++) order[i] = static_cast<uint16_t>(i);
  // Insertion sort keeps bucket order among equal counts.
  for (int i = 1; i < 4096; i++) {
    uint16_t cur = order[i];
    int j = i - 1;
    // A strict comparison moves an entry only past smaller counts, so equal counts keep ascending
    // bucket order.
    while (j >= 0 && g_stats.prof[order[j]].count < g_stats.prof[cur].count) {
      order[j + 1] = order[j];
      j--;
    }
    order[j + 1] = cur;
  }
  uint32_t total = g_stats.prof_total;
  fprintf(stderr, "[phase] top interp PCs (sampled %u):\n", total);
  for (int i = 0; i < 16; i++) {
    const ProfBucket &b = g_stats.prof[order[i]];
    if (b.count == 0) break;
    // A zero total is replaced by 1 so the percentage never divides by zero.
    fprintf(stderr, "  $%06X  %u (%.1f%%)\n", b.addr, b.count,
            static_cast<double>(b.count) * 100.0 / static_cast<double>(total ? total : 1));
  }
  memset(g_stats.prof, 0, sizeof(g_stats.prof));
  g_stats.prof_total = 0;
}

// Sums time and samples over all opcodes, prints up to 24 opcodes by total time with their integer
// average per sample, then clears the histogram.
void interp816_opcode_hist_dump(void) {
  uint64_t grand = 0;
  uint32_t samples = 0;
  for (int i = 0; i < 256; i++) {
    grand += g_stats.hist[i].total_ns;
    samples += g_stats.hist[i].samples;
  }
  fprintf(stderr, "[opcode_hist] samples=%d totalhost_ns=%llu\n", static_cast<int>(samples),
          static_cast<unsigned long long>(grand));
  int order[256];
  for (int i = 0; i < 256; i++) order[i] = i;
  for (int i = 1; i < 256; i++) {
    int cur = order[i];
    int j = i - 1;
    // Same stable descending insertion sort as the profile dump, keyed on total time.
    while (j >= 0 && g_stats.hist[order[j]].total_ns < g_stats.hist[cur].total_ns) {
      order[j + 1] = order[j];
      j--;
    }
    order[j + 1] = cur;
  }
  for (int i = 0; i < 24; i++) {
    const HistEntry &h = g_stats.hist[order[i]];
    if (h.samples == 0) break;
    fprintf(stderr, "  op=%02X cnt=%u tot_ns=%u avg=%llu (%.1f%%)\n", order[i], h.samples, h.total_ns,
            static_cast<unsigned long long>(h.total_ns / (h.samples ? h.samples : 1)),
            static_cast<double>(h.total_ns) * 100.0 / static_cast<double>(grand ? grand : 1));
  }
  memset(g_stats.hist, 0, sizeof(g_stats.hist));
  g_stats.hist_samples = 0;
}

// Returns monotonic time in nanoseconds, or 0. The first failure of clock_gettime marks the clock
// unavailable for good, and later calls return 0 without trying again.
uint64_t corvane_host_now_ns(void) {
  // The monotonic clock already counts nanoseconds, so its scale is 1; a
  // host without it reports 0 as the contract asks.
  timespec ts;
  if (g_stats.clock_available == 0) return 0;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
    g_stats.clock_available = 0;
    return 0;
  }
  g_stats.clock_available = 1;
  // Seconds scaled to nanoseconds plus the nanosecond field, in 64 bits so the sum does not
  // overflow.
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
