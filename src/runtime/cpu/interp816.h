// The 65816 interpreter: one CPU record that reaches memory only through the
// callbacks its owner installs. The main CPU's bridge run and the SA-1 each
// drive their own record, one step at a time.
#pragma once
#include <cstdint>

struct StateStream;

typedef uint8_t (*Interp816ReadFunc)(void *user, uint32_t adr);
typedef void (*Interp816WriteFunc)(void *user, uint32_t adr, uint8_t val);
// Whole-word accesses; returning false means "not handled" and the
// interpreter falls back to byte accesses (reads low byte first; ordinary
// writes low byte first, read-modify-write writes high byte first).
typedef bool (*Interp816ReadWordFunc)(void *user, uint32_t adr_lo, uint32_t adr_hi, uint16_t *out);
typedef bool (*Interp816WriteWordFunc)(void *user, uint32_t adr_lo, uint32_t adr_hi, uint16_t val,
                                       bool read_modify_write);

// Bookkeeping of noted reads, for owners that watch whether a loop reads
// anything new: every read of a page tagged kInterp816PageNoted counts in
// `reads`; its address and value go into one of 64 slots picked by the
// address, and when the slot held another address or value the read counts
// in `changes` as well.
struct Interp816Seen {
  uint32_t addr;
  uint8_t value;
  uint8_t valid;
};
struct Interp816Notes {
  uint64_t reads;
  uint64_t changes;
  Interp816Seen seen[64];
};

// The value half of a noted read (an owner noting a word read counts it once
// and notes both bytes).
inline void interp816_note_value(Interp816Notes *n, uint32_t addr24, uint8_t value) {
  Interp816Seen &e = n->seen[(addr24 ^ (addr24 >> 8) ^ (addr24 >> 16)) & 63];
  if (!e.valid || e.addr != addr24 || e.value != value) {
    e.addr = addr24;
    e.value = value;
    e.valid = 1;
    n->changes++;
  }
}
inline void interp816_note_read(Interp816Notes *n, uint32_t addr24, uint8_t value) {
  n->reads++;
  interp816_note_value(n, addr24, value);
}

struct Interp816 {
  void *user;
  Interp816ReadFunc read;
  Interp816WriteFunc write;
  Interp816ReadWordFunc read_word;    // optional
  Interp816WriteWordFunc write_word;  // optional
  uint16_t A, X, Y, S, PC, D;
  uint8_t PB, DB;
  // Flags, one byte each, always 0 or 1.
  uint8_t C, Z, V, N, I, Dec, XF, MF, E;
  uint8_t irq_wanted;  // owner sets it from its IRQ sources; cleared when taken
  uint8_t nmi_wanted;  // pending NMI edge; cleared when taken
  uint8_t waiting;     // WAI in progress
  uint8_t stopped;     // STP executed
  uint8_t brk_warn;    // print the off-the-rails warning on BRK
  uint8_t cycles;      // cycles of the current step
  uint8_t opcode;      // the last opcode fetched
  // Optional direct reads, for owners whose memory is mostly plain bytes:
  // for every 4 KiB page of the 24-bit space, 0 (use the callbacks) or the
  // page's host bytes tagged with the cost of one access in the top byte
  // (interp816_direct_page), or kInterp816PageNoWord. The interpreter reads
  // a listed page itself, counts the access in `direct_reads` and its cost in
  // `direct_cost`, and leaves the byte and its address where `direct_value`
  // and `direct_addr` point; a page entry also tagged kInterp816PageNoted
  // notes each read in `notes` (interp816_note_read) as it is made. A page
  // marked kInterp816PageNoWord keeps the byte callbacks but is never
  // offered to the word callbacks; neither kind may be one the word
  // callbacks would handle.
  const uint64_t *direct_pages;
  Interp816Notes *notes;
  uint8_t *direct_value;
  uint32_t *direct_addr;
  uint32_t direct_reads;
  uint64_t direct_cost;
  // Optional direct writes, the same way: for every page 0 (the write
  // callback) or the page's host bytes tagged with the cost of one access.
  // The interpreter stores into a listed page itself, counts the access in
  // `direct_writes` and its cost in `direct_cost`, and leaves the byte and
  // its address where `direct_value` and `direct_addr` point. A listed page
  // must be on a direct_pages entry too (never one the word callbacks would
  // handle).
  const uint64_t *direct_write_pages;
  uint32_t direct_writes;
};

// A page entry with no bytes: byte accesses through the callbacks, word
// accesses never offered to the word callbacks.
enum : uint64_t { kInterp816PageNoWord = 1 };

// The tag of a direct read page whose reads are noted.
enum : uint64_t { kInterp816PageNoted = 1ull << 55 };
constexpr uint64_t kInterp816PageBytes = kInterp816PageNoted - 1;

// A direct page entry: host bytes of the page and the cost of one access
// (below 256); 0 when the pointer does not fit beside the tags.
inline uint64_t interp816_direct_page(const uint8_t *base, uint32_t cost) {
  uint64_t p = (uint64_t)(uintptr_t)base;
  return (p >> 55) || cost > 255 ? 0 : p | (uint64_t)cost << 56;
}

// The snapshot block: registers, banks, nine flags and the four step
// states plus brk_warn. Its layout is part of the save-state format.
enum { kInterp816StateBytes = 28 };

Interp816 *interp816_init(void *user, Interp816ReadFunc read, Interp816WriteFunc write);
void interp816_free(Interp816 *cpu);
// Loads the power-on registers and the reset vector; returns the new PC.
uint16_t interp816_reset(Interp816 *cpu);
void interp816_set_brk_hook_enabled(Interp816 *cpu, int on);
void interp816_saveload(Interp816 *cpu, StateStream *st);

// One step: stopped/waiting (1 cycle), NMI, IRQ or one instruction.
// Returns the CPU cycles the step took.
int interp816_runOpcode(Interp816 *cpu);
void interp816_doInterrupt(Interp816 *cpu, bool irq);
void interp816_doOpcode(Interp816 *cpu, uint8_t opcode);

uint8_t interp816_getFlags(Interp816 *cpu);
void interp816_setFlags(Interp816 *cpu, uint8_t val);
void interp816_pushWord(Interp816 *cpu, uint16_t val);
uint16_t interp816_pullWord(Interp816 *cpu);
uint16_t interp816_readWord(Interp816 *cpu, uint32_t adr_lo, uint32_t adr_hi);
uint16_t interp816_readOpcodeWord(Interp816 *cpu);

// Addressing modes: return the low-byte address and store the high-byte
// address in *high. The indexed ones take `write` (stores and
// read-modify-write instructions never pay the page-crossing cycle).
uint32_t interp816_adrDp(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrDpx(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrDpy(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrIdp(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrIdx(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrIdy(Interp816 *cpu, uint32_t *high, bool write);
uint32_t interp816_adrIdl(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrIly(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrSr(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrIsy(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrAbs(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrAbx(Interp816 *cpu, uint32_t *high, bool write);
uint32_t interp816_adrAby(Interp816 *cpu, uint32_t *high, bool write);
uint32_t interp816_adrAbl(Interp816 *cpu, uint32_t *high);
uint32_t interp816_adrAlx(Interp816 *cpu, uint32_t *high);
uint16_t interp816_adrIax(Interp816 *cpu);

// Operation routines on (low address, high address).
void interp816_lda(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_ldx(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_ldy(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_sta(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_stx(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_sty(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_stz(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_adc(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_sbc(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_and(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_ora(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_eor(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_cmp(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_cpx(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_cpy(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_bit(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_asl(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_lsr(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_rol(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_ror(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_inc(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_dec(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_tsb(Interp816 *cpu, uint32_t low, uint32_t high);
void interp816_trb(Interp816 *cpu, uint32_t low, uint32_t high);

// Base cycles per opcode; instructions add to it.
extern const uint32_t cyclesPerOpcode[256];

// 24-bit address of the instruction being executed.
extern uint32_t g_interp816_cur_pc;

// Statistics over every record (plain globals, emulation thread only).
uint64_t interp816_opcodes_run_total(void);
uint64_t interp816_insns_total(void);
uint64_t interp816_cycles_total(void);
uint64_t interp816_page_cycles(uint32_t page);
uint64_t interp816_page_insns(uint32_t page);
uint32_t interp816_page_count(void);
// Print to standard error and clear: the sampled PCs ("CORVANE_PHASE_MS")
// and the opcode time histogram ("CORVANE_INTERP_OPCODE_HIST").
void interp816_perf_dump(void);
void interp816_opcode_hist_dump(void);
// Zeroes every statistic, the profiler and the histogram, and re-reads the
// two switches at the next step (tests and fresh sessions).
void interp816_stats_reset(void);

// Host monotonic clock in nanoseconds; 0 when no counter is available.
uint64_t corvane_host_now_ns(void);
