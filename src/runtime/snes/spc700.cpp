// SPC700 interpreter: one table-driven switch, every access a byte access
// through the audio unit (or an installed bus).
//
// [SECTION] tables and bus
// [SECTION] record, reset, state stream
// [SECTION] addressing modes and word helpers
// [SECTION] operations
// [SECTION] instruction semantics
// [SECTION] step and trace
#include "runtime/snes/spc700.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/traces.h"

// [SECTION] tables and bus

// Internal: the 65816 interpreter has a table of the same name.
static const uint8_t cyclesPerOpcode[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,   // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,   // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,   // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,   // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,   // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,   // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,   // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,   // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,   // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,  // 9x
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,   // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,   // Bx
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,   // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6, 3,   // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,   // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,   // Fx
};

// Base cycles before any taken-branch extra: DIV ($9E) is 12 and MUL ($CF) is 9.
uint8_t spc_baseCycles(uint8_t opcode) { return cyclesPerOpcode[opcode]; }

// An installed bus gets every read. Otherwise $00F0-$00FF, and $FFC0-$FFFF while the boot ROM is
// readable, go through apu_cpuRead; everything else is a direct RAM load.
static inline uint8_t rd(Spc *spc, uint16_t adr) {
  if (spc->bus_read) return spc->bus_read(spc->bus_ctx, adr);
  Apu *apu = spc->apu;
  // Plain RAM needs no call: only the register window and the boot ROM differ.
  if ((adr & 0xfff0) != 0x00f0 && !(adr >= 0xffc0 && apu->rom_readable)) return apu->ram[adr];
  return apu_cpuRead(apu, adr);
}

// Writes to $FFC0-$FFFF always land in RAM, even while reads there see the boot ROM. Only the
// register window goes through apu_cpuWrite.
static inline void wr(Spc *spc, uint16_t adr, uint8_t val) {
  if (spc->bus_write) {
    spc->bus_write(spc->bus_ctx, adr, val);
    return;
  }
  Apu *apu = spc->apu;
  if ((adr & 0xfff0) != 0x00f0) {
    apu->ram[adr] = val;
    return;
  }
  apu_cpuWrite(apu, adr, val);
}

static inline uint8_t fetch(Spc *spc) { return rd(spc, spc->pc++); }
// Flag P moves the direct page from $0000 to $0100.
static inline uint16_t dpage(const Spc *spc) { return spc->p ? 0x100 : 0; }
static inline void setZN(Spc *spc, uint8_t v) {
  spc->z = v == 0;
  spc->n = v >> 7;
}
// The stack is page 1. Push stores and then steps SP down; pull steps SP up and then loads, so a
// push followed by a pull returns the same byte.
static inline void push(Spc *spc, uint8_t v) { wr(spc, 0x100 | spc->sp--, v); }
static inline uint8_t pull(Spc *spc) { return rd(spc, 0x100 | ++spc->sp); }

// [SECTION] record, reset, state stream

Spc *spc_init(Apu *apu) {
  // The record starts zeroed, so no outside bus is installed and accesses go to the audio unit. On
  // allocation failure, null is returned.
  Spc *spc = (Spc *)calloc(1, sizeof(Spc));
  if (spc) spc->apu = apu;
  return spc;
}

void spc_free(Spc *spc) { free(spc); }

// Once a read callback is set, every read goes to it and the batch shortcuts below decline. Read
// and write are tested separately, so either may be null.
void spc_set_bus(Spc *spc, SpcReadFunc read, SpcWriteFunc write, void *ctx) {
  spc->bus_read = read;
  spc->bus_write = write;
  spc->bus_ctx = ctx;
}

// The reset vector is read through rd, so it comes from the boot ROM while that is readable, or
// from an installed bus.
void spc_reset(Spc *spc) {
  spc->a = spc->x = spc->y = spc->sp = 0;
  spc->pc = rd(spc, 0xfffe) | (rd(spc, 0xffff) << 8);
  spc->c = spc->z = spc->v = spc->n = spc->i = spc->h = spc->p = spc->b = 0;
  spc->stopped = 0;
  spc->cycles = 0;
}

void spc_saveload(Spc *spc, StateStream *st) {
  // The block holds A, X, Y, SP, PC low and high, the eight flags in the order c z v n i h p b,
  // and then stopped.
  uint8_t b[kSpcBlockSize] = {spc->a, spc->x, spc->y, spc->sp, (uint8_t)spc->pc,
                              (uint8_t)(spc->pc >> 8), spc->c, spc->z, spc->v, spc->n,
                              spc->i, spc->h, spc->p, spc->b, spc->stopped};
  state_transfer(st, b, sizeof(b));
  // On a failed load the registers are left untouched. A nonzero flag byte loads as 1, so flags
  // are always 0 or 1 after a load.
  if (st->saving || st->failed) return;
  spc->a = b[0];
  spc->x = b[1];
  spc->y = b[2];
  spc->sp = b[3];
  spc->pc = b[4] | (b[5] << 8);
  uint8_t *flags[8] = {&spc->c, &spc->z, &spc->v, &spc->n, &spc->i, &spc->h, &spc->p, &spc->b};
  for (int k = 0; k < 8; k++) *flags[k] = b[6 + k] != 0;
  spc->stopped = b[14] != 0;
}

// From bit 7 down, PSW is N V P B H I Z C; with n, z and c set it is $83.
uint8_t spc_getFlags(const Spc *spc) {
  return spc->c | spc->z << 1 | spc->i << 2 | spc->h << 3 | spc->b << 4 | spc->p << 5 |
         spc->v << 6 | spc->n << 7;
}

void spc_setFlags(Spc *spc, uint8_t psw) {
  spc->c = psw & 1;
  spc->z = (psw >> 1) & 1;
  spc->i = (psw >> 2) & 1;
  spc->h = (psw >> 3) & 1;
  spc->b = (psw >> 4) & 1;
  spc->p = (psw >> 5) & 1;
  spc->v = (psw >> 6) & 1;
  spc->n = psw >> 7;
}

// [SECTION] addressing modes and word helpers

uint16_t spc_adrDp(Spc *spc) { return fetch(spc) | dpage(spc); }
// The index wraps inside the direct page: dp $F0 plus X $20 gives $10 of that page.
uint16_t spc_adrDpx(Spc *spc) { return ((fetch(spc) + spc->x) & 0xff) | dpage(spc); }
uint16_t spc_adrDpy(Spc *spc) { return ((fetch(spc) + spc->y) & 0xff) | dpage(spc); }
uint16_t spc_adrAbs(Spc *spc) { return spc_readOpcodeWord(spc); }
// Absolute indexing wraps at 16 bits: $FFF0 + $20 is $0010.
uint16_t spc_adrAbx(Spc *spc) { return (spc_readOpcodeWord(spc) + spc->x) & 0xffff; }
uint16_t spc_adrAby(Spc *spc) { return (spc_readOpcodeWord(spc) + spc->y) & 0xffff; }

// The pointer's high byte comes from the next direct-page byte, wrapping inside the page: a
// pointer at $FF takes its high byte from $00 of the same page.
uint16_t spc_adrIdx(Spc *spc) {  // [dp+X]
  uint8_t p = fetch(spc) + spc->x;
  uint16_t page = dpage(spc);
  return spc_readWord(spc, p | page, (uint8_t)(p + 1) | page);
}

// Y is added to the 16-bit pointer, not to the direct-page address, and the sum wraps at 16 bits.
uint16_t spc_adrIdy(Spc *spc) {  // [dp]+Y
  uint8_t p = fetch(spc);
  uint16_t page = dpage(spc);
  return (spc_readWord(spc, p | page, (uint8_t)(p + 1) | page) + spc->y) & 0xffff;
}

// The operand bytes come source first, then destination.
uint16_t spc_adrDpDp(Spc *spc, uint16_t *src) {
  *src = fetch(spc) | dpage(spc);
  return fetch(spc) | dpage(spc);
}

// The immediate byte comes before the destination address.
uint16_t spc_adrDpImm(Spc *spc, uint8_t *imm) {
  *imm = fetch(spc);
  return fetch(spc) | dpage(spc);
}

uint16_t spc_adrDpWord(Spc *spc, uint16_t *high) {
  uint8_t p = fetch(spc);
  *high = (uint8_t)(p + 1) | dpage(spc);
  return p | dpage(spc);
}

// The operand word carries the bit number in its top three bits and the address in the low 13:
// $A123 is bit 5 of $0123.
uint16_t spc_adrAbsBit(Spc *spc, uint8_t *bit) {
  uint16_t adr = spc_readOpcodeWord(spc);
  *bit = adr >> 13;
  return adr & 0x1fff;
}

uint16_t spc_readOpcodeWord(Spc *spc) {
  uint8_t lo = fetch(spc);
  return lo | (fetch(spc) << 8);
}

// The low byte is read before the high one. The two addresses are passed separately so that
// direct-page words can wrap inside their page.
uint16_t spc_readWord(Spc *spc, uint16_t adrl, uint16_t adrh) {
  uint8_t lo = rd(spc, adrl);
  return lo | (rd(spc, adrh) << 8);
}

void spc_writeWord(Spc *spc, uint16_t adrl, uint16_t adrh, uint16_t value) {
  wr(spc, adrl, value & 0xff);
  wr(spc, adrh, value >> 8);
}

// The high byte is pushed first, so the low byte sits at the lower address; spc_pullWord takes
// them back low byte first.
void spc_pushWord(Spc *spc, uint16_t value) {
  push(spc, value >> 8);
  push(spc, value & 0xff);
}

uint16_t spc_pullWord(Spc *spc) {
  uint8_t lo = pull(spc);
  return lo | (pull(spc) << 8);
}

// [SECTION] operations

static inline uint8_t op_adc(Spc *spc, uint8_t a, uint8_t v) {
  // Computes in int so that bit 8 is the carry. V is set when both inputs share a sign the result
  // lacks, and H on a carry out of the low nibbles: $50 + $50 with C clear gives $A0 with V 1, H 0
  // and C 0.
  int r = a + v + spc->c;
  spc->v = ((a ^ r) & (v ^ r) & 0x80) != 0;
  spc->h = ((a & 0xf) + (v & 0xf) + spc->c) > 0xf;
  spc->c = r > 0xff;
  setZN(spc, (uint8_t)r);
  return (uint8_t)r;
}

// C is set when reg >= v, that is, when there is no borrow; V and H are not touched. $10 compared
// with $20 gives $F0, so C is 0 and N is 1.
static inline void op_compare(Spc *spc, uint8_t reg, uint8_t v) {
  int r = reg - v;
  spc->c = r >= 0;
  setZN(spc, (uint8_t)r);
}

void spc_or(Spc *spc, uint16_t adr) { setZN(spc, spc->a |= rd(spc, adr)); }
void spc_and(Spc *spc, uint16_t adr) { setZN(spc, spc->a &= rd(spc, adr)); }
void spc_eor(Spc *spc, uint16_t adr) { setZN(spc, spc->a ^= rd(spc, adr)); }
void spc_adc(Spc *spc, uint16_t adr) { spc->a = op_adc(spc, spc->a, rd(spc, adr)); }
// Subtraction is addition of the complement, A + ~m + C, so C set means no borrow.
void spc_sbc(Spc *spc, uint16_t adr) { spc->a = op_adc(spc, spc->a, ~rd(spc, adr)); }
void spc_cmp(Spc *spc, uint16_t adr) { op_compare(spc, spc->a, rd(spc, adr)); }
void spc_cmpx(Spc *spc, uint16_t adr) { op_compare(spc, spc->x, rd(spc, adr)); }
void spc_cmpy(Spc *spc, uint16_t adr) { op_compare(spc, spc->y, rd(spc, adr)); }

// The memory forms read the destination, combine it and write it back; spc_cmpm only reads.
void spc_orm(Spc *spc, uint16_t dst, uint8_t value) {
  uint8_t r = rd(spc, dst) | value;
  setZN(spc, r);
  wr(spc, dst, r);
}
void spc_andm(Spc *spc, uint16_t dst, uint8_t value) {
  uint8_t r = rd(spc, dst) & value;
  setZN(spc, r);
  wr(spc, dst, r);
}
void spc_eorm(Spc *spc, uint16_t dst, uint8_t value) {
  uint8_t r = rd(spc, dst) ^ value;
  setZN(spc, r);
  wr(spc, dst, r);
}
void spc_adcm(Spc *spc, uint16_t dst, uint8_t value) {
  wr(spc, dst, op_adc(spc, rd(spc, dst), value));
}
void spc_sbcm(Spc *spc, uint16_t dst, uint8_t value) {
  wr(spc, dst, op_adc(spc, rd(spc, dst), ~value));
}
void spc_cmpm(Spc *spc, uint16_t dst, uint8_t value) { op_compare(spc, rd(spc, dst), value); }

void spc_asl(Spc *spc, uint16_t adr) {
  uint8_t v = rd(spc, adr);
  spc->c = v >> 7;
  v <<= 1;
  setZN(spc, v);
  wr(spc, adr, v);
}
void spc_lsr(Spc *spc, uint16_t adr) {
  uint8_t v = rd(spc, adr);
  spc->c = v & 1;
  v >>= 1;
  setZN(spc, v);
  wr(spc, adr, v);
}
// The old carry is saved before C is replaced and is then rotated into bit 0 (bit 7 for ror).
void spc_rol(Spc *spc, uint16_t adr) {
  uint8_t v = rd(spc, adr);
  uint8_t c = spc->c;
  spc->c = v >> 7;
  v = (v << 1) | c;
  setZN(spc, v);
  wr(spc, adr, v);
}
void spc_ror(Spc *spc, uint16_t adr) {
  uint8_t v = rd(spc, adr);
  uint8_t c = spc->c;
  spc->c = v & 1;
  v = (v >> 1) | (c << 7);
  setZN(spc, v);
  wr(spc, adr, v);
}
void spc_inc(Spc *spc, uint16_t adr) {
  uint8_t v = rd(spc, adr) + 1;
  setZN(spc, v);
  wr(spc, adr, v);
}
void spc_dec(Spc *spc, uint16_t adr) {
  uint8_t v = rd(spc, adr) - 1;
  setZN(spc, v);
  wr(spc, adr, v);
}

// The stores read their target first: a store to $FD-$FF clears that timer.
void spc_movs(Spc *spc, uint16_t adr) {
  rd(spc, adr);
  wr(spc, adr, spc->a);
}
void spc_movsx(Spc *spc, uint16_t adr) {
  rd(spc, adr);
  wr(spc, adr, spc->x);
}
void spc_movsy(Spc *spc, uint16_t adr) {
  rd(spc, adr);
  wr(spc, adr, spc->y);
}

// [SECTION] instruction semantics

static inline void branch(Spc *spc, bool take) {
  // The offset is always fetched, so PC passes the operand either way. A taken branch is relative
  // to the next instruction and adds 2 cycles to the base count: with PC $1002 after the fetch,
  // offset $FE lands on $1000.
  int8_t rel = (int8_t)fetch(spc);
  if (take) {
    spc->pc += rel;
    spc->cycles += 2;
  }
}

// Returns both byte addresses along with the word, so the caller can write back to the same
// page-wrapped pair.
static inline uint16_t readDpWord(Spc *spc, uint16_t *lo_out, uint16_t *hi_out) {
  uint16_t hi;
  uint16_t lo = spc_adrDpWord(spc, &hi);
  *lo_out = lo;
  *hi_out = hi;
  return spc_readWord(spc, lo, hi);
}

// op is opcode >> 5 for rows $0-$B, so only 0-5 arrive; the two upper rows never reach these
// tables.
static void op_alu_mode(Spc *spc, int op, uint16_t adr) {
  switch (op) {
    case 0: spc_or(spc, adr); break;
    case 1: spc_and(spc, adr); break;
    case 2: spc_eor(spc, adr); break;
    case 3: spc_cmp(spc, adr); break;
    case 4: spc_adc(spc, adr); break;
    case 5: spc_sbc(spc, adr); break;
  }
}

static void op_alu_mem(Spc *spc, int op, uint16_t dst, uint8_t value) {
  switch (op) {
    case 0: spc_orm(spc, dst, value); break;
    case 1: spc_andm(spc, dst, value); break;
    case 2: spc_eorm(spc, dst, value); break;
    case 3: spc_cmpm(spc, dst, value); break;
    case 4: spc_adcm(spc, dst, value); break;
    case 5: spc_sbcm(spc, dst, value); break;
  }
}

// Opcodes that share one body by column, looked up once instead of tested in
// turn for every instruction.
enum : uint8_t { kGroupOther, kGroupAluMode, kGroupAluMem, kGroupTcall, kGroupBit, kGroupBbx, kGroupFlagBranch };
// Built at compile time. Columns 4-7, and #imm in column 8, of rows $0-$B read through an
// addressing mode ($84). Odd rows of column 8 and all of column 9 in those rows are
// memory-to-memory ($18, $09, $19). Columns 1, 2 and 3 cover all sixteen rows, and odd rows of
// column 0 are the flag branches. The rest, including rows $C-$F of columns 4-9, are handled one
// by one.
static constexpr auto kOpGroup = [] {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; op++) {
    int lo = op & 0x0f;
    if (op < 0xc0 && lo >= 4 && lo <= 7) t[op] = kGroupAluMode;
    else if (op < 0xc0 && lo == 8 && !(op & 0x10)) t[op] = kGroupAluMode;  // #imm
    else if (op < 0xc0 && (lo == 8 || lo == 9)) t[op] = kGroupAluMem;
    else if (lo == 1) t[op] = kGroupTcall;
    else if (lo == 2) t[op] = kGroupBit;
    else if (lo == 3) t[op] = kGroupBbx;
    else if (lo == 0 && (op & 0x10)) t[op] = kGroupFlagBranch;
    else t[op] = kGroupOther;
  }
  return t;
}();

// Inlined into the step below (one call per instruction less) and behind
// spc_doOpcode for callers that run a decoded opcode.
static inline __attribute__((always_inline)) void do_opcode(Spc *spc, uint8_t opcode) {
  // The eight accumulator operations share their addressing modes by column.
  uint8_t lo = opcode & 0x0f;
  int alu = opcode >> 5;  // 0 OR, 1 AND, 2 EOR, 3 CMP, 4 ADC, 5 SBC
  const uint8_t group = kOpGroup[opcode];
  if (group == kGroupOther) goto single;
  if (group == kGroupAluMode) {
    uint16_t adr;
    // Even rows use the plain mode and odd rows its indexed form: $84 is dp and $94 is dp+X.
    bool low_half = (opcode & 0x10) == 0;
    switch (lo) {
      case 4: adr = low_half ? spc_adrDp(spc) : spc_adrDpx(spc); break;
      case 5: adr = low_half ? spc_adrAbs(spc) : spc_adrAbx(spc); break;
      // Column 6 is (X) in the direct page on even rows and abs+Y on odd rows.
      case 6: adr = low_half ? (uint16_t)(spc->x | dpage(spc)) : spc_adrAby(spc); break;
      case 7: adr = low_half ? spc_adrIdx(spc) : spc_adrIdy(spc); break;
      // The immediate operand is read in place: PC is only stepped over it.
      default: adr = spc->pc++; break;  // #imm
    }
    op_alu_mode(spc, alu, adr);
    return;
  }
  if (group == kGroupAluMem) {
    uint16_t dst;
    uint8_t value;
    // Column 8 is dp,#imm. On even rows, column 9 is dp,dp with the source read first; odd rows
    // take the value at (Y) and combine it into (X).
    if (lo == 8) {  // dp, #imm
      dst = spc_adrDpImm(spc, &value);
    } else if ((opcode & 0x10) == 0) {  // dp, dp
      uint16_t src;
      dst = spc_adrDpDp(spc, &src);
      value = rd(spc, src);
    } else {  // (X), (Y)
      value = rd(spc, spc->y | dpage(spc));
      dst = spc->x | dpage(spc);
    }
    op_alu_mem(spc, alu, dst, value);
    return;
  }
  if (group == kGroupTcall) {  // TCALL n
    // TCALL n uses the word at $FFDE - 2n, so TCALL 0 reads $FFDE and TCALL 15 reads $FFC0. The
    // return address pushed is that of the next instruction.
    uint16_t vec = 0xffde - 2 * (opcode >> 4);
    spc_pushWord(spc, spc->pc);
    spc->pc = spc_readWord(spc, vec, vec + 1);
    return;
  }
  if (group == kGroupBit) {  // SET1 / CLR1 dp.bit
    uint16_t adr = spc_adrDp(spc);
    // Row pairs pick the bit: $02 and $12 work on bit 0, $E2 and $F2 on bit 7. Even rows set the
    // bit, odd rows clear it.
    uint8_t mask = 1 << (opcode >> 5);
    uint8_t v = rd(spc, adr);
    wr(spc, adr, (opcode & 0x10) ? (v & ~mask) : (v | mask));
    return;
  }
  if (group == kGroupBbx) {  // BBS / BBC dp.bit, rel
    uint16_t adr = spc_adrDp(spc);
    uint8_t v = rd(spc, adr);
    // Even rows branch when the bit is set, odd rows when it is clear; the offset is fetched after
    // the dp byte.
    bool set = (v >> (opcode >> 5)) & 1;
    branch(spc, (opcode & 0x10) ? !set : set);
    return;
  }
  {  // flag branches, the last group
    bool take = false;
    // Rows in pairs test N, V, C and Z: $10 BPL, $30 BMI, $50 BVC, $70 BVS, $90 BCC, $B0 BCS, $D0
    // BNE, $F0 BEQ.
    switch (opcode >> 5) {
      case 0: take = !spc->n; break;
      case 1: take = spc->n; break;
      case 2: take = !spc->v; break;
      case 3: take = spc->v; break;
      case 4: take = !spc->c; break;
      case 5: take = spc->c; break;
      case 6: take = !spc->z; break;
      case 7: take = spc->z; break;
    }
    branch(spc, take);
    return;
  }

single:
  switch (opcode) {
    case 0x00: break;  // NOP
    // Setting or clearing P here changes the direct page of every later instruction.
    case 0x20: spc->p = 0; break;
    case 0x40: spc->p = 1; break;
    case 0x60: spc->c = 0; break;
    case 0x80: spc->c = 1; break;
    case 0xa0: spc->i = 1; break;
    case 0xc0: spc->i = 0; break;
    // Clearing V also clears H.
    case 0xe0: spc->v = 0; spc->h = 0; break;
    // MOV stores and loads, columns 4-7
    case 0xc4: spc_movs(spc, spc_adrDp(spc)); break;
    case 0xd4: spc_movs(spc, spc_adrDpx(spc)); break;
    case 0xc5: spc_movs(spc, spc_adrAbs(spc)); break;
    case 0xd5: spc_movs(spc, spc_adrAbx(spc)); break;
    case 0xc6: spc_movs(spc, spc->x | dpage(spc)); break;
    case 0xd6: spc_movs(spc, spc_adrAby(spc)); break;
    case 0xc7: spc_movs(spc, spc_adrIdx(spc)); break;
    case 0xd7: spc_movs(spc, spc_adrIdy(spc)); break;
    // The loads set Z and N from the byte; the stores above set no flags.
    case 0xe4: setZN(spc, spc->a = rd(spc, spc_adrDp(spc))); break;
    case 0xf4: setZN(spc, spc->a = rd(spc, spc_adrDpx(spc))); break;
    case 0xe5: setZN(spc, spc->a = rd(spc, spc_adrAbs(spc))); break;
    case 0xf5: setZN(spc, spc->a = rd(spc, spc_adrAbx(spc))); break;
    case 0xe6: setZN(spc, spc->a = rd(spc, spc->x | dpage(spc))); break;
    case 0xf6: setZN(spc, spc->a = rd(spc, spc_adrAby(spc))); break;
    case 0xe7: setZN(spc, spc->a = rd(spc, spc_adrIdx(spc))); break;
    case 0xf7: setZN(spc, spc->a = rd(spc, spc_adrIdy(spc))); break;
    // column 8, upper rows
    case 0xc8: op_compare(spc, spc->x, fetch(spc)); break;
    case 0xd8: spc_movsx(spc, spc_adrDp(spc)); break;
    case 0xe8: setZN(spc, spc->a = fetch(spc)); break;
    case 0xf8: setZN(spc, spc->x = rd(spc, spc_adrDp(spc))); break;
    // column 9, upper rows
    case 0xc9: spc_movsx(spc, spc_adrAbs(spc)); break;
    case 0xd9: spc_movsx(spc, spc_adrDpy(spc)); break;
    case 0xe9: setZN(spc, spc->x = rd(spc, spc_adrAbs(spc))); break;
    case 0xf9: setZN(spc, spc->x = rd(spc, spc_adrDpy(spc))); break;
    // column A
    case 0x0a: case 0x2a: case 0x4a: case 0x6a: case 0x8a: case 0xaa: {
      uint8_t bit;
      uint16_t adr = spc_adrAbsBit(spc, &bit);
      // m is the addressed bit. The six opcodes fold it into C by OR, OR with its inverse, AND,
      // AND with its inverse, XOR, or a plain copy. No memory is written.
      uint8_t m = (rd(spc, adr) >> bit) & 1;
      switch (opcode) {
        case 0x0a: spc->c |= m; break;
        case 0x2a: spc->c |= !m; break;
        case 0x4a: spc->c &= m; break;
        case 0x6a: spc->c &= !m; break;
        case 0x8a: spc->c ^= m; break;
        case 0xaa: spc->c = m; break;
      }
      break;
    }
    case 0xca: {  // MOV1 mem.bit, C
      uint8_t bit;
      uint16_t adr = spc_adrAbsBit(spc, &bit);
      uint8_t v = rd(spc, adr);
      // Only the chosen bit is replaced by C.
      v = (v & ~(1 << bit)) | (spc->c << bit);
      wr(spc, adr, v);
      break;
    }
    case 0xea: {  // NOT1 mem.bit
      uint8_t bit;
      uint16_t adr = spc_adrAbsBit(spc, &bit);
      wr(spc, adr, rd(spc, adr) ^ (1 << bit));
      break;
    }
    case 0x1a: case 0x3a: {  // DECW / INCW dp
      uint16_t l, h;
      // A 16-bit step with Z and N taken from the whole word and C left alone: INCW of $FFFF gives
      // $0000 and sets Z.
      uint16_t w = readDpWord(spc, &l, &h) + (opcode == 0x3a ? 1 : -1);
      spc->z = w == 0;
      spc->n = w >> 15;
      spc_writeWord(spc, l, h, w);
      break;
    }
    case 0x5a: {  // CMPW YA, dp
      uint16_t l, h;
      uint16_t v = readDpWord(spc, &l, &h);
      uint16_t ya = spc->a | (spc->y << 8);
      // C is set when YA >= the word. V and H are untouched and nothing is written.
      int r = ya - v;
      spc->c = r >= 0;
      spc->z = (uint16_t)r == 0;
      spc->n = ((uint16_t)r) >> 15;
      break;
    }
    case 0x7a: case 0x9a: {  // ADDW / SUBW YA, dp
      uint16_t l, h;
      uint16_t v = readDpWord(spc, &l, &h);
      uint16_t ya = spc->a | (spc->y << 8);
      uint16_t r;
      if (opcode == 0x7a) {
        // ADDW takes no carry in. H is the carry out of bit 11: $0FFF + $0001 gives $1000 with H 1
        // and C 0.
        uint32_t sum = ya + v;
        spc->c = sum > 0xffff;
        spc->h = ((ya & 0xfff) + (v & 0xfff)) > 0xfff;
        r = (uint16_t)sum;
        spc->v = ((ya ^ r) & (v ^ r) & 0x8000) != 0;
      } else {
        // SUBW takes no borrow in. C and H mean no borrow out of bit 15 and out of bit 11.
        int diff = ya - v;
        spc->c = diff >= 0;
        spc->h = ((ya & 0xfff) - (v & 0xfff)) >= 0;
        r = (uint16_t)diff;
        spc->v = ((ya ^ v) & (ya ^ r) & 0x8000) != 0;
      }
      spc->z = r == 0;
      spc->n = r >> 15;
      spc->a = r & 0xff;
      spc->y = r >> 8;
      break;
    }
    case 0xba: {  // MOVW YA, dp
      uint16_t l, h;
      uint16_t w = readDpWord(spc, &l, &h);
      spc->a = w & 0xff;
      spc->y = w >> 8;
      // Z is taken from the whole word, so YA = $0100 leaves Z clear.
      spc->z = w == 0;
      spc->n = w >> 15;
      break;
    }
    case 0xda: {  // MOVW dp, YA
      uint16_t h;
      uint16_t l = spc_adrDpWord(spc, &h);
      // The low byte is read once before the word is written, as the stores do.
      rd(spc, l);
      spc_writeWord(spc, l, h, spc->a | (spc->y << 8));
      break;
    }
    case 0xfa: {  // MOV dp, dp
      uint16_t src;
      uint16_t dst = spc_adrDpDp(spc, &src);
      // No flags change and the destination is not read first.
      wr(spc, dst, rd(spc, src));
      break;
    }
    // column B
    case 0x0b: spc_asl(spc, spc_adrDp(spc)); break;
    case 0x1b: spc_asl(spc, spc_adrDpx(spc)); break;
    case 0x2b: spc_rol(spc, spc_adrDp(spc)); break;
    case 0x3b: spc_rol(spc, spc_adrDpx(spc)); break;
    case 0x4b: spc_lsr(spc, spc_adrDp(spc)); break;
    case 0x5b: spc_lsr(spc, spc_adrDpx(spc)); break;
    case 0x6b: spc_ror(spc, spc_adrDp(spc)); break;
    case 0x7b: spc_ror(spc, spc_adrDpx(spc)); break;
    case 0x8b: spc_dec(spc, spc_adrDp(spc)); break;
    case 0x9b: spc_dec(spc, spc_adrDpx(spc)); break;
    case 0xab: spc_inc(spc, spc_adrDp(spc)); break;
    case 0xbb: spc_inc(spc, spc_adrDpx(spc)); break;
    case 0xcb: spc_movsy(spc, spc_adrDp(spc)); break;
    case 0xdb: spc_movsy(spc, spc_adrDpx(spc)); break;
    case 0xeb: setZN(spc, spc->y = rd(spc, spc_adrDp(spc))); break;
    case 0xfb: setZN(spc, spc->y = rd(spc, spc_adrDpx(spc))); break;
    // column C
    case 0x0c: spc_asl(spc, spc_adrAbs(spc)); break;
    case 0x2c: spc_rol(spc, spc_adrAbs(spc)); break;
    case 0x4c: spc_lsr(spc, spc_adrAbs(spc)); break;
    case 0x6c: spc_ror(spc, spc_adrAbs(spc)); break;
    case 0x8c: spc_dec(spc, spc_adrAbs(spc)); break;
    case 0xac: spc_inc(spc, spc_adrAbs(spc)); break;
    case 0xcc: spc_movsy(spc, spc_adrAbs(spc)); break;
    case 0xec: setZN(spc, spc->y = rd(spc, spc_adrAbs(spc))); break;
    // Accumulator shifts and rotates work as the memory forms do, without a bus access.
    case 0x1c: spc->c = spc->a >> 7; setZN(spc, spc->a <<= 1); break;
    case 0x3c: { uint8_t c = spc->c; spc->c = spc->a >> 7; setZN(spc, spc->a = (spc->a << 1) | c); break; }
    case 0x5c: spc->c = spc->a & 1; setZN(spc, spc->a >>= 1); break;
    case 0x7c: { uint8_t c = spc->c; spc->c = spc->a & 1; setZN(spc, spc->a = (spc->a >> 1) | (c << 7)); break; }
    case 0x9c: setZN(spc, --spc->a); break;
    case 0xbc: setZN(spc, ++spc->a); break;
    case 0xdc: setZN(spc, --spc->y); break;
    case 0xfc: setZN(spc, ++spc->y); break;
    // column D
    case 0x0d: push(spc, spc_getFlags(spc)); break;
    case 0x2d: push(spc, spc->a); break;
    case 0x4d: push(spc, spc->x); break;
    case 0x6d: push(spc, spc->y); break;
    case 0x1d: setZN(spc, --spc->x); break;
    case 0x3d: setZN(spc, ++spc->x); break;
    case 0x5d: setZN(spc, spc->x = spc->a); break;
    case 0x7d: setZN(spc, spc->a = spc->x); break;
    case 0x8d: setZN(spc, spc->y = fetch(spc)); break;
    // MOV X,SP sets Z and N; MOV SP,X below sets no flags.
    case 0x9d: setZN(spc, spc->x = spc->sp); break;
    case 0xad: op_compare(spc, spc->y, fetch(spc)); break;
    case 0xbd: spc->sp = spc->x; break;
    case 0xcd: setZN(spc, spc->x = fetch(spc)); break;
    case 0xdd: setZN(spc, spc->a = spc->y); break;
    case 0xed: spc->c ^= 1; break;
    case 0xfd: setZN(spc, spc->y = spc->a); break;
    // column E
    case 0x0e: case 0x4e: {  // TSET1 / TCLR1 abs
      uint16_t adr = spc_adrAbs(spc);
      uint8_t v = rd(spc, adr);
      // Flags come from A minus the memory byte, without carry; then A's bits are set ($0E) or
      // cleared ($4E) in memory. With A = $0F and $30 in memory, TSET1 gives N 1 and Z 0 and
      // writes $3F.
      setZN(spc, (uint8_t)(spc->a - v));
      wr(spc, adr, opcode == 0x0e ? (v | spc->a) : (v & ~spc->a));
      break;
    }
    case 0x1e: spc_cmpx(spc, spc_adrAbs(spc)); break;
    case 0x3e: spc_cmpx(spc, spc_adrDp(spc)); break;
    case 0x5e: spc_cmpy(spc, spc_adrAbs(spc)); break;
    case 0x7e: spc_cmpy(spc, spc_adrDp(spc)); break;
    case 0x2e: case 0xde: {  // CBNE dp / dp+X, rel
      // The dp byte comes before the offset. The branch is taken while the byte differs from A,
      // and no flags change.
      uint16_t adr = opcode == 0x2e ? spc_adrDp(spc) : spc_adrDpx(spc);
      uint8_t v = rd(spc, adr);
      branch(spc, v != spc->a);
      break;
    }
    case 0x6e: {  // DBNZ dp, rel
      uint16_t adr = spc_adrDp(spc);
      // The decremented byte is written back before the test; flags are not touched.
      uint8_t v = rd(spc, adr) - 1;
      wr(spc, adr, v);
      branch(spc, v != 0);
      break;
    }
    // Flags are not touched.
    case 0xfe: spc->y--; branch(spc, spc->y != 0); break;
    case 0x8e: spc_setFlags(spc, pull(spc)); break;
    case 0xae: spc->a = pull(spc); break;
    case 0xce: spc->x = pull(spc); break;
    case 0xee: spc->y = pull(spc); break;
    case 0x9e: {  // DIV YA, X: plain integer division
      uint16_t ya = spc->a | (spc->y << 8);
      // H compares the low nibbles of X and Y before Y is replaced. With X 0, Y takes A, A becomes
      // $FF and V is set. Otherwise A keeps the quotient's low byte and V marks a quotient of 256
      // or more: YA $1234 divided by X $10 gives A $23, Y $04 and V 1.
      spc->h = (spc->x & 15) <= (spc->y & 15);
      if (spc->x == 0) {
        spc->y = spc->a;
        spc->a = 0xff;
        spc->v = 1;
      } else {
        unsigned q = ya / spc->x;
        spc->y = ya % spc->x;
        spc->a = q & 0xff;
        spc->v = q >= 256;
      }
      setZN(spc, spc->a);
      break;
    }
    case 0xbe: {  // DAS
      // Adjusts after a BCD subtraction. $21 - $06 by SBC leaves $1B with C 1 and H 0; the first
      // step is skipped and the low-nibble step gives $15. C can only be cleared here, never set.
      if (spc->a > 0x99 || !spc->c) {
        spc->a -= 0x60;
        spc->c = 0;
      }
      if ((spc->a & 15) > 9 || !spc->h) spc->a -= 6;
      setZN(spc, spc->a);
      break;
    }
    case 0xdf: {  // DAA
      // Adjusts after a BCD addition. $19 + $28 by ADC leaves $41 with H 1 and C 0, and the nibble
      // step gives $47. C can only be set here.
      if (spc->a > 0x99 || spc->c) {
        spc->a += 0x60;
        spc->c = 1;
      }
      if ((spc->a & 15) > 9 || spc->h) spc->a += 6;
      setZN(spc, spc->a);
      break;
    }
    // column F
    case 0x0f:  // BRK
      // The PC pushed is already past the opcode, and PSW is pushed after it, the reverse of
      // RETI's pulls.
      spc_pushWord(spc, spc->pc);
      push(spc, spc_getFlags(spc));
      spc->i = 0;
      spc->b = 1;
      spc->pc = spc_readWord(spc, 0xffde, 0xffdf);
      break;
    case 0x1f: {  // JMP [abs+X]
      uint16_t adr = spc_adrAbx(spc);
      // The pointer's high byte is at adr + 1, wrapping at 16 bits.
      spc->pc = spc_readWord(spc, adr, (adr + 1) & 0xffff);
      break;
    }
    case 0x2f: spc->pc += (int8_t)fetch(spc); break;  // BRA: its 4 cycles are the base count
    case 0x3f: {  // CALL abs
      // The target is read before the push, so the pushed return address is that of the byte after
      // the 3-byte instruction.
      uint16_t dst = spc_readOpcodeWord(spc);
      spc_pushWord(spc, spc->pc);
      spc->pc = dst;
      break;
    }
    case 0x4f: {  // PCALL up
      uint8_t u = fetch(spc);
      spc_pushWord(spc, spc->pc);
      // PCALL jumps into the top page, to $FF00 + u.
      spc->pc = 0xff00 | u;
      break;
    }
    case 0x5f: spc->pc = spc_readOpcodeWord(spc); break;
    case 0x6f: spc->pc = spc_pullWord(spc); break;
    // RETI pulls PSW and then PC, undoing BRK's push order.
    case 0x7f: spc_setFlags(spc, pull(spc)); spc->pc = spc_pullWord(spc); break;
    case 0x8f: {  // MOV dp, #imm
      uint8_t imm;
      uint16_t dst = spc_adrDpImm(spc, &imm);
      wr(spc, dst, imm);
      break;
    }
    // Swaps the nibbles; the assignment drops the bits shifted past 8, so $A5 becomes $5A.
    case 0x9f: spc->a = (spc->a >> 4) | (spc->a << 4); setZN(spc, spc->a); break;
    // X steps after the address is formed and no flags change. Unlike the other stores, there is
    // no read first.
    case 0xaf: wr(spc, spc->x++ | dpage(spc), spc->a); break;
    case 0xbf: setZN(spc, spc->a = rd(spc, spc->x++ | dpage(spc))); break;
    case 0xcf: {  // MUL YA
      // Z and N come from Y alone: $10 * $10 is $0100, which leaves A at 0 with Z clear.
      uint16_t r = spc->y * spc->a;
      spc->a = r & 0xff;
      spc->y = r >> 8;
      setZN(spc, spc->y);
      break;
    }
    case 0xef: case 0xff: spc->stopped = 1; break;  // SLEEP / STOP: stop for good
    // Any opcode that reaches here unmatched costs its base cycles and does nothing else.
    default: break;
  }
}

// Runs an already fetched opcode as is. It neither checks stopped nor sets the base cycle count,
// so a taken branch adds 2 to whatever cycles already holds.
void spc_doOpcode(Spc *spc, uint8_t opcode) { do_opcode(spc, opcode); }

// [SECTION] step and trace

enum { kTraceRing = 65536 };
// The instruction trace (CORVANE_SPC_TRACE): the last instructions, printed
// when the SPC700 halts.
struct SpcTraceState {
  bool looked_up{};
  bool on{};
  uint16_t pc[kTraceRing]{};
  uint8_t op[kTraceRing]{};
  // head is 16-bit and wraps at 65536, exactly the ring size, and count stops at 65536, so the
  // ring holds at most the last 65536 instructions.
  uint16_t head{};
  uint32_t count{};
};
static constinit SpcTraceState s_spc_trace;

static void trace_halt(uint16_t pc, uint8_t op) {
  const char *what = op == 0xef ? "SLEEP" : op == 0xff ? "STOP" : "other";
  fprintf(stderr, "[spc] HALT at pc=%04x opcode=%02x (%s) after %u traced insns\n", pc, op, what,
          s_spc_trace.count);
  // The oldest entry sits count entries behind head, modulo the ring size; with a full ring it is
  // head itself.
  uint16_t start = (uint16_t)(s_spc_trace.head - s_spc_trace.count);
  for (uint32_t k = 0; k < s_spc_trace.count; k++) {
    uint16_t idx = (uint16_t)(start + k);
    fprintf(stderr, "[spc] %04x: %02x\n", s_spc_trace.pc[idx], s_spc_trace.op[idx]);
  }
  // Reset so that a later halt prints only what ran after this one.
  s_spc_trace.count = 0;
}

static inline __attribute__((always_inline)) int run_one(Spc *spc) {
  // A stopped core reports 1 cycle without a fetch, so callers that count cycles still move
  // forward.
  spc->cycles = 0;
  if (spc->stopped) return 1;
  // Looked up on the first step. Any non-null result turns the trace on, unlike the register
  // trace, which tests the value.
  if (!s_spc_trace.looked_up) {
    s_spc_trace.looked_up = true;
    s_spc_trace.on = switch_get(Switch::CORVANE_SPC_TRACE) != nullptr;
  }
  uint16_t pc = spc->pc;
  uint8_t opcode = fetch(spc);
  if (s_spc_trace.on) {
    s_spc_trace.pc[s_spc_trace.head] = pc;
    s_spc_trace.op[s_spc_trace.head] = opcode;
    s_spc_trace.head++;
    if (s_spc_trace.count < kTraceRing) s_spc_trace.count++;
  }
  // The base count is set before the body so that a taken branch adds its 2 on top: a taken BNE
  // returns 4.
  spc->cycles = cyclesPerOpcode[opcode];
  do_opcode(spc, opcode);
  if (spc->stopped && s_spc_trace.on) trace_halt(pc, opcode);
  return spc->cycles;
}

int spc_runOpcode(Spc *spc) { return run_one(spc); }

// Runs whole instructions, at least one, until limit is reached or the core stops. The return
// value may exceed limit by part of the last instruction, and elapsed grows by the same amount.
uint32_t spc_run_span(Spc *spc, uint32_t limit, uint64_t *elapsed) {
  uint32_t pos = 0;
  do {
    uint32_t c = (uint32_t)run_one(spc);
    pos += c;
    *elapsed += c;
  } while (pos < limit && !spc->stopped);
  return pos;
}

// True when a read of adr is a plain RAM read (no register window, no boot ROM).
static inline bool plain_ram(const Apu *apu, uint16_t adr) {
  return (adr & 0xfff0) != 0x00f0 && !(adr >= 0xffc0 && apu->rom_readable);
}

// The code at pc can be taken from RAM without running it: no trace (it
// records every instruction), no outside bus (it sees every fetch), and the
// first `len` bytes are plain RAM.
static inline bool code_in_ram(const Spc *spc, int len) {
  // Declines until the first step has looked up the trace switch, since its setting is not known
  // before then.
  if (spc->bus_read || spc->stopped || !s_spc_trace.looked_up || s_spc_trace.on) return false;
  for (int k = 0; k < len; k++)
    if (!plain_ram(spc->apu, (uint16_t)(spc->pc + k))) return false;
  return true;
}

// Returns 2 or 3 for a loop that jumps to its own address, else 0. DBNZ Y and BRA with offset $FE
// land back on PC, and JMP qualifies when its target is PC.
int spc_self_loop_size(const Spc *spc) {
  if (spc->bus_read) return 0;
  // The bytes as RAM holds them first (the cheap test), then whether the
  // core would take them from RAM.
  const uint8_t *ram = spc->apu->ram;
  const uint16_t pc = spc->pc;
  const uint8_t op = ram[pc], arg = ram[(uint16_t)(pc + 1)];
  int size = 0;
  if ((op == 0xfe || op == 0x2f) && arg == 0xfe) size = 2;  // DBNZ Y / BRA to itself
  else if (op == 0x5f && (arg | ram[(uint16_t)(pc + 2)] << 8) == pc) size = 3;  // JMP to itself
  return size && code_in_ram(spc, size) ? size : 0;
}

// Batches a loop that spc_self_loop_size accepted and returns the cycles run: the fewest whole
// turns that reach limit, and at least one.
uint64_t spc_run_self_loop(Spc *spc, uint64_t limit, uint64_t *elapsed) {
  const uint8_t op = spc->apu->ram[spc->pc];
  uint64_t len;
  if (op == 0xfe) {
    // Each turn takes Y one down: 6 cycles while the branch is taken, 4 for
    // the turn that reaches 0 and falls through.
    const uint64_t turns_left = spc->y ? spc->y : 256;
    // Turns are limit rounded up to whole 6-cycle turns. Limit 100 with Y 50 runs 17 turns (102
    // cycles), leaving Y at 33 and PC on the loop. With Y 10, all ten turns run (9 * 6 + 4 = 58
    // cycles), leaving Y at 0 and PC past the loop. Y 0 means 256 turns.
    uint64_t turns = (limit + 5) / 6;
    if (turns < 1) turns = 1;
    if (turns < turns_left) {
      len = turns * 6;
      // cycles ends as the last instruction's count, as it does after spc_runOpcode.
      spc->cycles = 6;
    } else {
      turns = turns_left;
      len = (turns - 1) * 6 + 4;
      spc->cycles = 4;
      spc->pc = (uint16_t)(spc->pc + 2);
    }
    spc->y = (uint8_t)(spc->y - turns);
  } else {
    const uint64_t per = cyclesPerOpcode[op];  // BRA 4, JMP 3: nothing else changes
    // Limit 10 with BRA runs 3 turns (12 cycles), and PC stays on the loop.
    uint64_t turns = (limit + per - 1) / per;
    if (turns < 1) turns = 1;
    len = turns * per;
    spc->cycles = (uint8_t)per;
  }
  *elapsed += len;
  return len;
}

// `len` code bytes from `at` as the core fetches them, when they lie in one
// piece of RAM or of the boot ROM; nullptr where they do not, or where a
// fetch would reach the register window (whose reads have effects).
static inline const uint8_t *code_bytes(const Spc *spc, uint16_t at, uint32_t len) {
  const Apu *apu = spc->apu;
  // A span past $FFFF is refused rather than wrapped. A span reaching into the ROM is served from
  // it only when it starts there. Any span touching $00F0-$00FF is refused: $00EE with length 5
  // ends at $00F2.
  const uint32_t end = (uint32_t)at + len - 1;
  if (end > 0xffff) return nullptr;
  if (apu->rom_readable && end >= 0xffc0) return at >= 0xffc0 ? bootRom + (at - 0xffc0) : nullptr;
  if (at <= 0xff && end >= 0xf0) return nullptr;
  return apu->ram + at;
}

bool spc_port_poll_at(const Spc *spc, SpcPortPoll *poll) {
  // Matches CMP dp,#imm on $F4-$F7 followed by a BNE back to it (offset $FB, that is -5). P must
  // be clear so those addresses are the port registers, and there must be no trace and no outside
  // bus.
  if (spc->bus_read || spc->stopped || spc->p || !s_spc_trace.looked_up || s_spc_trace.on) return false;
  // The PC is on the CMP, or on the BNE while the branch is taken.
  const uint16_t pc = spc->pc;
  const uint8_t *at_pc = code_bytes(spc, pc, 1);
  if (!at_pc) return false;
  uint16_t at;
  // On the BNE with Z clear, the last compare failed and the branch is about to go back three
  // bytes to the CMP.
  if (*at_pc == 0x78) at = pc;
  else if (*at_pc == 0xd0 && !spc->z) at = (uint16_t)(pc - 3);
  else return false;
  const uint8_t *code = code_bytes(spc, at, 5);
  if (!code || code[0] != 0x78 || code[2] < 0xf4 || code[2] > 0xf7 || code[3] != 0xd0 || code[4] != 0xfb) return false;
  const uint8_t port = (uint8_t)(code[2] - 0xf4);
  if (spc->apu->in_ports[port] == code[1]) return false;  // this turn leaves the loop
  poll->at = at;
  poll->port = port;
  poll->imm = code[1];
  return true;
}

uint64_t spc_run_port_poll(Spc *spc, const SpcPortPoll *poll, uint64_t limit, uint64_t *elapsed) {
  // The port is taken as fixed for the batch, so every compare gives the same flags and one
  // op_compare stands for them all.
  const uint8_t value = spc->apu->in_ports[poll->port];
  // From the CMP the instructions take 5, 4, 5, 4 ... cycles, from the BNE
  // 4, 5, 4, 5 ...: the fewest whose sum reaches `limit` (at least one).
  const bool from_cmp = spc->pc == poll->at;
  const uint64_t first = from_cmp ? 5 : 4;
  uint64_t count;
  if (limit <= first) {
    count = 1;
  } else if (limit <= 9) {
    count = 2;
  } else {
    const uint64_t pairs = limit / 9, rest = limit % 9;
    // From the CMP with limit 20, 20 / 9 gives 2 pairs with 2 left over, which fits within the
    // first 5, so 5 instructions run for 23 cycles. Limit 18 runs exactly 4.
    count = rest == 0 ? 2 * pairs : rest <= first ? 2 * pairs + 1 : 2 * pairs + 2;
  }
  const uint64_t len = 9 * (count / 2) + (count & 1) * first;
  const uint64_t compares = from_cmp ? (count + 1) / 2 : count / 2;
  // After a CMP the PC is on the BNE (at + 3); after a BNE it is back on the CMP. cycles holds
  // that last instruction's count.
  const bool last_is_cmp = from_cmp == ((count & 1) != 0);
  spc->pc = last_is_cmp ? (uint16_t)(poll->at + 3) : poll->at;
  spc->cycles = last_is_cmp ? 5 : 4;
  if (compares) {
    // Z stays clear, so the BNE keeps being taken. The audio trace is told how many reads the
    // batch stood for.
    op_compare(spc, value, poll->imm);
    audio_trace_on_spc_port_reads(poll->port, value, compares);
  }
  *elapsed += len;
  return len;
}

int spc_timer_poll_at(const Spc *spc) {
  // Matches a MOV into A, X or Y from $FD-$FF followed by a BEQ back to it (offset $FC, that is
  // -4), with P clear. Returns the timer index 0-2, else -1.
  if (spc->bus_read || spc->p) return -1;
  const uint8_t *ram = spc->apu->ram;
  const uint16_t pc = spc->pc;
  const uint8_t op = ram[pc], dp = ram[(uint16_t)(pc + 1)];
  if (op != 0xe4 && op != 0xf8 && op != 0xeb) return -1;  // MOV A / X / Y, dp
  if (dp < 0xfd || ram[(uint16_t)(pc + 2)] != 0xf0 || ram[(uint16_t)(pc + 3)] != 0xfc) return -1;  // BEQ back
  return code_in_ram(spc, 4) ? dp - 0xfd : -1;
}

// Runs `turns` laps of a loop that spc_timer_poll_at accepted, each taken as reading 0: MOV takes
// 3 cycles and a taken BEQ 4, so 7 a lap. PC stays on the MOV and cycles holds the BEQ's 4.
uint64_t spc_run_timer_poll(Spc *spc, uint64_t turns, uint64_t *elapsed) {
  // Each turn reads 0 into its register and takes the branch.
  switch (spc->apu->ram[spc->pc]) {
    case 0xe4: spc->a = 0; break;
    case 0xf8: spc->x = 0; break;
    default: spc->y = 0; break;
  }
  spc->z = 1;
  spc->n = 0;
  spc->cycles = 4;
  const uint64_t len = turns * 7;
  *elapsed += len;
  return len;
}
