// SA-1: the second 65816 on its own interpreter record and bus, the Super
// MMC, I-RAM and BW-RAM with write protection and the bitmap views, the
// timer, the math unit, the variable-length reader, normal and character-
// conversion DMA, and the main CPU's view of it all.
//
// [SECTION] Record and register image
// [SECTION] Memory helpers
// [SECTION] Timer
// [SECTION] Arithmetic, bit reader, DMA and character conversion
// [SECTION] Registers
// [SECTION] SA-1 bus
// [SECTION] Main-CPU view
// [SECTION] Clocking
// [SECTION] Lifetime, state and queries
#include "runtime/snes/sa1.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/interp816.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/snes/state_stream.h"

// ---------------------------------------------------------------------------
// [SECTION] Record and register image
// ---------------------------------------------------------------------------

namespace {

// The register image as written by both processors. Saved raw: the layout
// below is part of the save-state format. Flag bytes hold 0 or 1.
struct Sa1Regs {
  uint8_t irq_to_sa1;         // $2200 bit 7
  uint8_t wait;               // $2200 bit 6
  uint8_t held;               // $2200 bit 5
  uint8_t nmi_to_sa1;         // $2200 bit 4
  uint8_t msg_to_sa1;         // $2200 bits 0-3
  uint8_t sa1_irq_enable;     // $2201 bit 7
  uint8_t cc_irq_enable;      // $2201 bit 5
  uint8_t reserved7;
  uint16_t reset_vector;      // $2203/$2204
  uint16_t nmi_vector;        // $2205/$2206
  uint16_t irq_vector;        // $2207/$2208
  uint8_t irq_to_cpu;         // $2209 bit 7
  uint8_t cpu_irq_vector_on;  // $2209 bit 6
  uint8_t cpu_nmi_vector_on;  // $2209 bit 4
  uint8_t msg_to_cpu;         // $2209 bits 0-3
  uint8_t irq_from_cpu_enable;  // $220A bit 7
  uint8_t timer_irq_enable;   // $220A bit 6
  uint8_t dma_irq_enable;     // $220A bit 5
  uint8_t nmi_enable;         // $220A bit 4
  uint16_t cpu_nmi_vector;    // $220C/$220D
  uint16_t cpu_irq_vector;    // $220E/$220F
  uint8_t timer_linear;       // $2210 bit 7
  uint8_t v_match_enable;     // $2210 bit 1
  uint8_t h_match_enable;     // $2210 bit 0
  uint8_t reserved29;
  uint16_t h_match;           // $2212/$2213, dots
  uint16_t v_match;           // $2214/$2215
  uint8_t slot_mapped[4];     // $2220-$2223 bit 7
  uint8_t slot_bank[4];       // $2220-$2223 bits 0-2
  uint8_t cpu_bw_bank;        // $2224
  uint8_t sa1_bw_bitmap;      // $2225 bit 7
  uint8_t sa1_bw_bank;        // $2225 bits 0-6
  uint8_t cpu_bw_write;       // $2226 bit 7
  uint8_t sa1_bw_write;       // $2227 bit 7
  uint8_t bw_protect;         // $2228 bits 0-3
  uint8_t cpu_iram_write;     // $2229
  uint8_t sa1_iram_write;     // $222A
  uint8_t dma_enable;         // $2230 bit 7
  uint8_t dma_priority;       // $2230 bit 6
  uint8_t dma_cc;             // $2230 bit 5
  uint8_t dma_cc_type1;       // $2230 bit 4
  uint8_t dma_dest;           // $2230 bit 2
  uint8_t dma_source;         // $2230 bits 0-1
  uint8_t cc_end;             // $2231 bit 7
  uint8_t cc_width;           // $2231 bits 2-4, at most 5
  uint8_t cc_depth;           // $2231 bits 0-1: 0 8 bpp, 1 4 bpp, 2 2 bpp
  uint8_t reserved59;
  uint32_t dma_source_address;  // $2232-$2234
  uint32_t dma_dest_address;    // $2235-$2237
  uint16_t dma_count;           // $2238/$2239
  uint8_t bitmap_2bpp;          // $223F bit 7
  uint8_t bitmap_file[16];      // $2240-$224F
  uint8_t math_cumulative;      // $2250 bit 1
  uint8_t math_divide;          // $2250 bit 0
  uint8_t reserved89;
  uint16_t math_a;              // $2251/$2252
  uint16_t math_b;              // $2253/$2254
  uint16_t reserved94;
  // Read back as five bytes, low first, at $2306-$230A; cumulative mode wraps the signed sum into
  // these 40 bits.
  uint64_t math_result;         // 40 bits
  uint8_t math_overflow;
  uint8_t var_auto;             // $2258 bit 7
  // A 0 written to $2258 bits 0-3 is stored as 16.
  uint8_t var_bits;             // 1 to 16
  uint8_t var_offset;           // 0 to 7
  uint32_t var_address;         // $2259-$225B
  // Raised-interrupt flags. The two main-CPU flags are cleared through $2202 and the other four
  // through $220B; writing 0 to the bit that raised a flag does not clear it.
  uint8_t flag_cpu_sa1_irq;
  uint8_t flag_cpu_cc_irq;
  uint8_t flag_irq_from_cpu;
  uint8_t flag_timer;
  uint8_t flag_dma_end;
  uint8_t flag_nmi;
  // Captured by a read of $2302; the H latch is in dots, timer_h / 4.
  uint16_t latch_h;
  uint16_t latch_v;
  uint8_t reserved122[6];
};
// The size and offset checks pin the save format, so a change in field order or padding fails to
// compile instead of shifting the bytes of loaded states.
static_assert(sizeof(Sa1Regs) == 128, "SA-1 register image is 128 bytes in save states");
static_assert(offsetof(Sa1Regs, reset_vector) == 8 && offsetof(Sa1Regs, irq_to_cpu) == 14, "image layout");
static_assert(offsetof(Sa1Regs, cpu_nmi_vector) == 22 && offsetof(Sa1Regs, timer_linear) == 26, "image layout");
static_assert(offsetof(Sa1Regs, h_match) == 30 && offsetof(Sa1Regs, slot_mapped) == 34, "image layout");
static_assert(offsetof(Sa1Regs, slot_bank) == 38 && offsetof(Sa1Regs, cpu_bw_bank) == 42, "image layout");
static_assert(offsetof(Sa1Regs, bw_protect) == 47 && offsetof(Sa1Regs, dma_enable) == 50, "image layout");
static_assert(offsetof(Sa1Regs, cc_end) == 56 && offsetof(Sa1Regs, cc_depth) == 58, "image layout");
static_assert(offsetof(Sa1Regs, dma_source_address) == 60 && offsetof(Sa1Regs, dma_count) == 68, "image layout");
static_assert(offsetof(Sa1Regs, bitmap_2bpp) == 70 && offsetof(Sa1Regs, bitmap_file) == 71, "image layout");
static_assert(offsetof(Sa1Regs, math_cumulative) == 87 && offsetof(Sa1Regs, math_a) == 90, "image layout");
static_assert(offsetof(Sa1Regs, math_result) == 96 && offsetof(Sa1Regs, math_overflow) == 104, "image layout");
static_assert(offsetof(Sa1Regs, var_bits) == 106 && offsetof(Sa1Regs, var_address) == 108, "image layout");
static_assert(offsetof(Sa1Regs, flag_cpu_sa1_irq) == 112 && offsetof(Sa1Regs, flag_nmi) == 117, "image layout");
static_assert(offsetof(Sa1Regs, latch_h) == 118 && offsetof(Sa1Regs, latch_v) == 120, "image layout");

// Which vector the SA-1's next interrupt entry fetches: sync sets it just before a step and clears
// it after, and the SA-1 bus reads it on bank-0 vector fetches.
enum : uint8_t { kKindNone = 0, kKindNmi = 1, kKindIrq = 2 };

}  // namespace

// One SA-1. It borrows the ROM and BW-RAM buffers (sa1_destroy frees neither), owns its 2 KiB of
// I-RAM and an interpreter that runs through the SA-1 bus functions below, and keeps the clocking
// state.
struct Sa1 {
  uint8_t *rom;
  uint32_t rom_size;
  uint8_t *bwram;
  uint32_t bwram_size;
  uint8_t iram[2048];
  Interp816 *cpu;
  Sa1Regs r;
  // SA-1 master clock; sync moves it in whole steps of 2 clocks per cycle, so it may end a little
  // past the target.
  uint64_t clock;
  uint64_t instructions;
  uint32_t timer_h;
  uint16_t timer_v;
  // Next of the 16 rows a type-2 conversion writes, 0 to 15.
  uint8_t cc2_line;
  // Set when a type-1 conversion starts and cleared by the end bit of $2231; while it is set,
  // main-CPU BW-RAM reads return converted tiles.
  uint8_t cc1_active;
  // Last byte seen on the SA-1 side by either processor; unmapped reads return it.
  uint8_t open_bus;
  uint8_t irq_kind;
  // Extra cycles charged by the current step's bus accesses and DMA. Sync zeroes it before each
  // step and adds it to that step's cycles.
  uint32_t stall;
  // The main CPU's last bus address. Only whether it lies in ROM space matters here, through
  // cpu_in_rom.
  uint32_t cpu_bus_address;
  Sa1ObserverFunc observer;
  void *observer_user;
  // Up to four 24-bit PCs; the observer is called before the SA-1 executes at one of them.
  uint32_t observed[4];
  uint64_t observed_count;
  // Derived, not saved.
  uint32_t rom_mask;    // size - 1 for a power-of-two size, else 0
  uint32_t bwram_mask;
  bool cpu_in_rom;      // the main CPU's last bus address is in ROM space
  // When true, sync jumps over stretches in which the SA-1 cannot act; sa1_create turns it on.
  bool span_skipping;
  // The Super MMC's current map by 32 KiB page (bank << 1 | address >> 15);
  // null where an address is not ROM or the image is not whole pages.
  uint8_t *rom_pages[512];
};

// ---------------------------------------------------------------------------
// [SECTION] Memory helpers
// ---------------------------------------------------------------------------

namespace {

// ROM space: the upper half of banks $00-$3F and $80-$BF, and all of banks $C0-$FF.
inline bool in_rom_space(uint8_t bank, uint16_t addr) { return (!(bank & 0x40) && (addr & 0x8000)) || bank >= 0xC0; }

// With mask 0 the size must be nonzero; callers check the size first.
inline uint32_t reduce(uint32_t offset, uint32_t size, uint32_t mask) { return mask ? offset & mask : offset % size; }

inline uint8_t lo(uint16_t v) { return (uint8_t)v; }
inline uint8_t hi(uint16_t v) { return (uint8_t)(v >> 8); }
inline void set_lo(uint16_t &v, uint8_t b) { v = (uint16_t)((v & 0xFF00) | b); }
inline void set_hi(uint16_t &v, uint8_t b) { v = (uint16_t)((v & 0x00FF) | b << 8); }
// Replaces byte 0, 1 or 2 of a 24-bit register. Example: v 0x00ABCDEF, index 1, b 0x11 gives
// 0x00AB11EF.
inline void set_byte24(uint32_t &v, int index, uint8_t b) {
  v = (v & ~(0xFFu << (8 * index))) | (uint32_t)b << (8 * index);
  if (index == 2) v &= 0xFFFFFF;  // the top byte also clears bits 24-31
}

// ROM offset of an address in the Super MMC's ROM space, or -1.
int64_t mmc_offset(const Sa1 *s, uint8_t bank, uint16_t addr) {
  uint32_t off;
  if (!(bank & 0x40) && (addr & 0x8000)) {
    // The low-half banks form four 1 MiB slots: $00-$1F is slot 0, $20-$3F is 1, $80-$9F is 2 and
    // $A0-$BF is 3.
    unsigned slot = (bank & 0x80 ? 2u : 0u) | ((bank >> 5) & 1u);
    off = (uint32_t)slot << 20 | (uint32_t)(bank & 0x1F) << 15 | (addr & 0x7FFF);
    // A mapped slot swaps bits 20-22 for its bank register. Example: $81:8000 is 0x208000, and
    // with slot 2 mapped to bank 5 it becomes 0x508000.
    if (s->r.slot_mapped[slot]) off = (off & ~0x700000u) | (uint32_t)(s->r.slot_bank[slot] & 7) << 20;
  } else if (bank >= 0xC0) {
    unsigned slot = (unsigned)(bank - 0xC0) >> 4;
    // Banks $C0-$FF use four 64 KiB-per-bank slots and always take the slot bank. Example:
    // $D2:1234 with slot 1 at its reset bank 1 gives 0x121234.
    off = (uint32_t)(s->r.slot_bank[slot] & 7) << 20 | ((uint32_t)(bank & 0x0F) << 16 | addr);
  } else {
    return -1;
  }
  // Offsets past the image wrap. Example: 0x508000 in a 1 MiB image reads offset 0x008000.
  return reduce(off, s->rom_size, s->rom_mask);
}

void rebuild_rom_pages(Sa1 *s) {
  // Page offsets are 32 KiB aligned, and reducing them by a multiple of 0x8000 keeps them aligned.
  // So with whole pages every cached page lies inside the image; otherwise every entry stays null
  // and reads take the slow path.
  bool whole_pages = s->rom && s->rom_size && s->rom_size % 0x8000 == 0;
  for (unsigned p = 0; p < 512; p++) {
    uint8_t bank = (uint8_t)(p >> 1);
    uint16_t addr = (uint16_t)((p & 1) << 15);
    int64_t off = whole_pages ? mmc_offset(s, bank, addr) : -1;
    s->rom_pages[p] = off < 0 ? nullptr : s->rom + off;
  }
}

uint8_t rom_read_plain(const Sa1 *s, uint8_t bank, uint16_t addr, uint8_t open_bus) {
  // The page index is bank << 1 | addr >> 15; for example, $C1:9000 gives 0x183.
  if (const uint8_t *page = s->rom_pages[(unsigned)bank << 1 | addr >> 15]) return page[addr & 0x7FFF];
  // A null page means either the address is not ROM or the image is not whole pages. The second
  // case still resolves here through mmc_offset.
  if (!s->rom || !s->rom_size) return open_bus;
  int64_t off = mmc_offset(s, bank, addr);
  return off < 0 ? open_bus : s->rom[off];
}

// The Super MMC as both processors, the DMA and the pointer query see it,
// with the main CPU's replaced vectors.
uint8_t rom_cpu_read(const Sa1 *s, uint8_t bank, uint16_t addr, uint8_t open_bus) {
  // Only banks $00 and $80: when $2209 bits 4 and 6 are set, the main CPU's NMI ($FFEA/B) and IRQ
  // ($FFEE/F) vectors come from $220C-$220F instead of ROM.
  if ((bank & 0x7F) == 0 && addr >= 0xFFEA && addr <= 0xFFEF) {
    if (addr <= 0xFFEB && s->r.cpu_nmi_vector_on) return addr & 1 ? hi(s->r.cpu_nmi_vector) : lo(s->r.cpu_nmi_vector);
    if (addr >= 0xFFEE && s->r.cpu_irq_vector_on) return addr & 1 ? hi(s->r.cpu_irq_vector) : lo(s->r.cpu_irq_vector);
  }
  return rom_read_plain(s, bank, addr, open_bus);
}

// A write passes if either processor's enable is set, or if the offset within a 256 KiB window is
// at or above the protected 256 << bw_protect bytes. Example: bw_protect 3 protects 0x000-0x7FF.
// The reset value 15 gives 8 MiB, which covers every masked offset, so all writes are refused
// until $2226 or $2227 opens them.
bool bw_write_allowed(const Sa1 *s, uint32_t offset) {
  return s->r.cpu_bw_write || s->r.sa1_bw_write || (offset & 0x3FFFF) >= (256u << s->r.bw_protect);
}

// Offsets wrap over the BW-RAM size; with no BW-RAM, the read returns the last bus byte.
uint8_t bw_read(const Sa1 *s, uint32_t offset) {
  if (!s->bwram || !s->bwram_size) return s->open_bus;
  return s->bwram[reduce(offset, s->bwram_size, s->bwram_mask)];
}

void bw_write(Sa1 *s, uint32_t offset, uint8_t value) {
  if (!s->bwram || !s->bwram_size || !bw_write_allowed(s, offset)) return;
  s->bwram[reduce(offset, s->bwram_size, s->bwram_mask)] = value;
}

// The bitmap view: pixel index -> pixel of 4 or 2 bits.
uint8_t bitmap_read(const Sa1 *s, uint32_t pixel) {
  // Example: in 2 bpp, pixel 6 is bits 4-5 of byte 1; in 4 bpp, pixel 5 is the high nibble of byte
  // 2.
  if (s->r.bitmap_2bpp) return (uint8_t)(bw_read(s, pixel >> 2) >> (2 * (pixel & 3)) & 3);
  return (uint8_t)(bw_read(s, pixel >> 1) >> (4 * (pixel & 1)) & 15);
}

void bitmap_write(Sa1 *s, uint32_t pixel, uint8_t value) {
  if (!s->bwram || !s->bwram_size) return;
  uint32_t byte = s->r.bitmap_2bpp ? pixel >> 2 : pixel >> 1;
  // Protection is judged on the byte offset, and the read-modify-write below keeps the
  // neighbouring pixels of that byte.
  if (!bw_write_allowed(s, byte)) return;
  uint8_t &b = s->bwram[reduce(byte, s->bwram_size, s->bwram_mask)];
  if (s->r.bitmap_2bpp) {
    int shift = 2 * (pixel & 3);
    b = (uint8_t)((b & ~(3 << shift)) | (value & 3) << shift);
  } else {
    int shift = 4 * (pixel & 1);
    b = (uint8_t)((b & ~(15 << shift)) | (value & 15) << shift);
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Timer
// ---------------------------------------------------------------------------

inline uint32_t timer_line_length(const Sa1 *s) { return s->r.timer_linear ? 2048 : 1364; }
// Linear mode counts 512 lines of 2048 clocks; otherwise 262 lines of 1364.
inline uint32_t timer_lines(const Sa1 *s) { return s->r.timer_linear ? 512 : 262; }

// One master clock: the reference the span arithmetic below must match.
void timer_clock(Sa1 *s) {
  // H match compares timer_h with 4 x h_match (h_match counts dots of 4 clocks; for example, 100
  // fires at 400), and with V enabled too the line must also agree. V alone fires at the clock a
  // line starts.
  uint32_t len = timer_line_length(s), lines = timer_lines(s);
  bool line_start = false;
  if (++s->timer_h >= len) {
    s->timer_h = 0;
    s->timer_v = (uint16_t)((uint32_t)s->timer_v + 1 >= lines ? 0 : s->timer_v + 1);
    line_start = true;
  }
  if (s->r.h_match_enable) {
    if (s->timer_h == 4u * s->r.h_match && (!s->r.v_match_enable || s->timer_v == s->r.v_match)) s->r.flag_timer = 1;
  } else if (s->r.v_match_enable && line_start && s->timer_v == s->r.v_match) {
    s->r.flag_timer = 1;
  }
}

// False when a switch to the shorter mode left the position past its end, for example timer_h 1500
// after leaving linear mode.
inline bool timer_position_normal(const Sa1 *s) {
  return s->timer_h < timer_line_length(s) && s->timer_v < timer_lines(s);
}

// The first clock t in 1..n at which a match raises the flag, or 0. Needs a
// normal position.
uint64_t timer_first_event(const Sa1 *s, uint64_t n) {
  bool hen = s->r.h_match_enable, ven = s->r.v_match_enable;
  if (!hen && !ven) return 0;
  uint64_t len = timer_line_length(s), lines = timer_lines(s);
  uint64_t target = hen ? 4ull * s->r.h_match : 0;  // V match alone looks at line starts
  if (target >= len) return 0;
  // t0 is the distance to the next clock at which timer_h equals target, from 1 to len. Example:
  // len 1364, timer_h 1000, target 400 gives (763 % 1364) + 1 = 764, and 1000 + 764 is one line
  // plus 400.
  uint64_t t0 = (target + len - s->timer_h - 1) % len + 1;
  if (t0 > n) return 0;
  if (!ven) return t0;
  if (s->r.v_match >= lines) return 0;
  // The line reached at t0. Later matches come once per line, so k more lines reach v_match.
  // Example: 262 lines, v_at 260, v_match 3 gives k = 5.
  uint64_t v_at = (s->timer_v + (s->timer_h + t0) / len) % lines;
  uint64_t k = (s->r.v_match + lines - v_at) % lines;
  uint64_t t = t0 + k * len;
  return t <= n ? t : 0;
}

void timer_advance(Sa1 *s, uint64_t n) {
  // The 2-clock steps of a stepped span and the odd position left by a mode
  // switch go clock by clock; everything else in one piece.
  while (n && (n <= 2 || !timer_position_normal(s))) {
    timer_clock(s);
    n--;
  }
  if (!n) return;
  uint32_t len = timer_line_length(s);
  uint64_t total = s->timer_h + n;
  if (total < len && !s->r.h_match_enable && !s->r.v_match_enable) {
    s->timer_h = (uint32_t)total;  // the common case: no match armed, same line
    return;
  }
  // Only the rise matters: a span never clears the flag, so a flag already set needs no search.
  if (!s->r.flag_timer && timer_first_event(s, n)) s->r.flag_timer = 1;
  // The position ends where n single clocks would leave it.
  s->timer_h = (uint32_t)(total % len);
  s->timer_v = (uint16_t)((s->timer_v + total / len) % timer_lines(s));
}

// ---------------------------------------------------------------------------
// [SECTION] Arithmetic, bit reader, DMA and character conversion
// ---------------------------------------------------------------------------

void run_arithmetic(Sa1 *s) {
  Sa1Regs &r = s->r;
  int16_t a = (int16_t)r.math_a;
  if (r.math_cumulative) {
    // A signed 16 x 16 product is added to the 40-bit sum, and the overflow flag takes any carry
    // or borrow out of bit 39. Example: sum 0 plus -1 x 1 gives 0xFFFFFFFFFF with overflow set.
    int64_t sum = (int64_t)r.math_result + (int64_t)a * (int16_t)r.math_b;
    r.math_overflow = ((uint64_t)sum >> 40) != 0;
    r.math_result = (uint64_t)sum & 0xFFFFFFFFFFull;
    // Only B is zeroed, so A stays for the next step of the sum.
    r.math_b = 0;
  } else if (r.math_divide) {
    uint16_t divisor = r.math_b;
    if (!divisor) {
      // A zero divisor gives a zero result.
      r.math_result = 0;
    } else {
      // A signed dividend over an unsigned divisor, with the remainder kept in 0..divisor-1, so
      // the quotient rounds toward minus infinity. Example: -7 / 2 gives remainder 1, quotient -4,
      // result 0x0001FFFC.
      int32_t rem = ((int32_t)a % divisor + divisor) % divisor;
      int32_t quotient = ((int32_t)a - rem) / divisor;
      r.math_result = (uint64_t)(uint32_t)((uint32_t)rem << 16 | ((uint32_t)quotient & 0xFFFF));
    }
    r.math_a = 0;
    r.math_b = 0;
  } else {
    // The 32-bit signed product is stored zero-extended, so bits 32-39 read back 0.
    r.math_result = (uint64_t)(uint32_t)((int32_t)a * (int16_t)r.math_b);
    r.math_b = 0;
  }
}

// The bit reader's map: ROM without the vector replacements, BW-RAM through the main CPU's $2224
// window or banks $40-$4F, and I-RAM. Anything else, registers included, reads $FF.
uint8_t variable_read(const Sa1 *s, uint32_t a24) {
  uint8_t bank = (uint8_t)(a24 >> 16);
  uint16_t addr = (uint16_t)a24;
  if (in_rom_space(bank, addr)) return rom_read_plain(s, bank, addr, 0xFF);
  if (!(bank & 0x40)) {
    if (addr >= 0x6000 && addr < 0x8000) return bw_read(s, (uint32_t)s->r.cpu_bw_bank << 13 | (addr & 0x1FFF));
    if (addr < 0x0800 || (addr >= 0x3000 && addr < 0x3800)) return s->iram[addr & 0x7FF];
    return 0xFF;
  }
  if (bank <= 0x4F) return bw_read(s, (uint32_t)(bank & 0x0F) << 16 | addr);
  return 0xFF;
}

// Reads 24 bits from the address, then drops var_offset low bits; callers take the low byte or
// two. Example: bytes 0x34 0x12 0x00 with offset 4 give 0x0123.
uint32_t variable_value(const Sa1 *s) {
  uint32_t a = s->r.var_address & 0xFFFFFF;
  uint32_t v = variable_read(s, a) | (uint32_t)variable_read(s, (a + 1) & 0xFFFFFF) << 8 |
               (uint32_t)variable_read(s, (a + 2) & 0xFFFFFF) << 16;
  return v >> s->r.var_offset;
}

// Moves the read position on by var_bits. Example: offset 5 plus 12 bits is 17, so the address
// goes up 2 and the offset becomes 1.
void variable_advance(Sa1 *s) {
  Sa1Regs &r = s->r;
  uint32_t bits = (uint32_t)r.var_bits + r.var_offset;
  r.var_address = (r.var_address + (bits >> 3)) & 0xFFFFFF;
  r.var_offset = (uint8_t)(bits & 7);
}

// Runs the whole transfer at once when a destination-address write triggers it, and charges its
// length as stall: 1 cycle a byte from ROM to I-RAM, 2 otherwise. A count of 0 means 65536. Source
// 3 copies the open-bus byte. BW-RAM writes obey protection.
void dma_normal(Sa1 *s) {
  Sa1Regs &r = s->r;
  uint32_t count = r.dma_count ? r.dma_count : 65536;
  uint32_t cost = (r.dma_source == 0 && r.dma_dest == 0) ? 1 : 2;
  uint32_t src = r.dma_source_address & 0xFFFFFF, dst = r.dma_dest_address & 0xFFFFFF;
  for (uint32_t i = 0; i < count; i++) {
    uint8_t v;
    switch (r.dma_source) {
    case 0: v = rom_cpu_read(s, (uint8_t)(src >> 16), (uint16_t)src, s->open_bus); break;
    case 1: v = bw_read(s, src); break;
    case 2: v = s->iram[src & 0x7FF]; break;
    default: v = s->open_bus; break;
    }
    if (r.dma_dest == 0) s->iram[dst & 0x7FF] = v;
    else bw_write(s, dst, v);
    src = (src + 1) & 0xFFFFFF;
    dst = (dst + 1) & 0xFFFFFF;
  }
  s->stall += cost * count;
  // The address registers are left one past the last byte, the count at 0, and the end flag raised
  // for $220A's DMA IRQ.
  r.dma_source_address = src;
  r.dma_dest_address = dst;
  r.dma_count = 0;
  r.flag_dma_end = 1;
}

// Writes the planes of one 8-pixel row (pixel k's bit p to bit 7 - k of
// plane p) at I-RAM base + 16 x (p >> 1) + (p & 1).
void store_planes(Sa1 *s, const uint8_t pixels[8], uint32_t base, unsigned planes) {
  // Planes are stored in pairs 16 bytes apart: planes 0-1 at base and base+1, 2-3 at base+16 and
  // base+17, and so on. Example: pixels 1,0,0,0,0,0,0,0 set only bit 7 of plane 0.
  for (unsigned p = 0; p < planes; p++) {
    uint8_t plane = 0;
    for (unsigned k = 0; k < 8; k++) plane |= (uint8_t)(((pixels[k] >> p) & 1) << (7 - k));
    s->iram[(base + 16 * (p >> 1) + (p & 1)) & 0x7FF] = plane;
  }
}

// Main-CPU read of BW-RAM offset o while a type-1 conversion runs.
uint8_t cc1_read(Sa1 *s, uint32_t o) {
  const Sa1Regs &r = s->r;
  // The bitmap is 2^width tiles wide, and a converted tile is tile_bytes long: 64, 32 or 16 for 8,
  // 4 or 2 bpp.
  unsigned d = r.cc_depth, width = r.cc_width;
  uint32_t tile_bytes = 64u >> d;
  uint32_t dst = r.dma_dest_address;
  uint32_t t = o % tile_bytes;
  // Only a read of a tile's first byte converts; the other bytes of the tile come from the buffer
  // already filled at the destination.
  if (t) return s->iram[(dst + t) & 0x7FF];
  uint32_t src = r.dma_source_address & 0xFFFFFF;
  uint32_t g = s->bwram_size ? (uint32_t)((((int64_t)o - src) % s->bwram_size + s->bwram_size) % s->bwram_size)
                             : ((o - src) & 0xFFFFFF);
  // The offset's distance from the source, wrapped over the BW-RAM size, gives the tile number,
  // then its column and row.
  uint32_t n = g / tile_bytes;
  uint32_t column = n & ((1u << width) - 1), row = n >> width;
  uint32_t line_bytes = (8u << width) >> d;
  // Example: 4 bpp, width 2: line_bytes is 16, and a read at source+160 is tile 5, column 1, row
  // 1, starting at source+132.
  uint32_t first = src + row * 8 * line_bytes + column * (8u >> d);
  for (unsigned y = 0; y < 8; y++) {
    uint8_t bytes[8];
    for (unsigned i = 0; i < (8u >> d); i++) bytes[i] = bw_read(s, first + y * line_bytes + i);
    uint8_t pixels[8];
    for (unsigned k = 0; k < 8; k++) {
      // 8 bpp takes whole bytes; 4 bpp takes the low nibble first and 2 bpp the lowest pair first.
      if (d == 0) pixels[k] = bytes[k];
      else if (d == 1) pixels[k] = (uint8_t)(bytes[k >> 1] >> (4 * (k & 1)) & 15);
      else pixels[k] = (uint8_t)(bytes[k >> 2] >> (2 * (k & 3)) & 3);
    }
    store_planes(s, pixels, dst + 2 * y, 8u >> d);
  }
  return s->iram[dst & 0x7FF];
}

void dma_cc2_line(Sa1 *s) {
  const Sa1Regs &r = s->r;
  unsigned d = r.cc_depth;
  // Rows alternate between the file's two 8-byte halves by the parity of the row counter.
  const uint8_t *row = r.bitmap_file + 8 * (s->cc2_line & 1);
  // The destination is aligned down to two tiles (128 >> depth bytes), and rows 8-15 go to the
  // second tile. Example: 4 bpp, destination 0x100, row 9 gives base 0x122, planes at 0x122,
  // 0x123, 0x132 and 0x133.
  uint32_t base = (r.dma_dest_address & ~((1u << (7 - d)) - 1)) + ((s->cc2_line & 8) ? (64u >> d) : 0) +
                  2u * (s->cc2_line & 7);
  store_planes(s, row, base, 8u >> d);
  // The counter wraps after 16 rows; a $2230 write with bit 7 clear sets it back to 0.
  s->cc2_line = (uint8_t)((s->cc2_line + 1) & 15);
}

// ---------------------------------------------------------------------------
// [SECTION] Registers
// ---------------------------------------------------------------------------

inline bool nmi_line(const Sa1 *s) { return s->r.flag_nmi && s->r.nmi_enable; }

// The SA-1's NMI is an edge: it is requested when the flag and its enable
// become set together, not again before the handler clears the flag through
// $220B (a request before every step would re-enter the handler before it
// could run its first instruction).
void nmi_edge(Sa1 *s, bool before) {
  // Requested only on a rise of the line, so callers capture `before` ahead of changing the flag
  // or its enable.
  if (!before && nmi_line(s)) s->cpu->nmi_wanted = 1;
}

// The interpreter's reset fetches a vector through the bus; the SA-1 takes
// its own from the register instead, so that fetch must leave no trace.
void reset_interp(Sa1 *s) {
  // The fetch goes through the SA-1 bus, which overwrites open_bus and may add to stall; both are
  // put back.
  uint8_t open_bus = s->open_bus;
  uint32_t stall = s->stall;
  interp816_reset(s->cpu);
  s->open_bus = open_bus;
  s->stall = stall;
}

// Runs on the release of the hold. It sets PC from $2203/$2204, sets both banks to 0, clears
// waiting and stopped, and turns SA-1 I-RAM writes off again.
void start_sa1(Sa1 *s) {
  Interp816 *cpu = s->cpu;
  reset_interp(s);
  interp816_set_brk_hook_enabled(cpu, 0);
  cpu->PC = s->r.reset_vector;
  cpu->PB = cpu->DB = 0;
  cpu->waiting = cpu->stopped = 0;
  s->r.sa1_iram_write = 0;
}

// The registers both processors write.
void io_write_shared(Sa1 *s, uint16_t addr, uint8_t v) {
  Sa1Regs &r = s->r;
  switch (addr) {
  case 0x2231:
    r.cc_end = v >> 7;
    // Width values above 5 are clamped to 5 and depth 3 to 2, so the shifts and tile sizes that
    // follow stay in range.
    r.cc_width = (uint8_t)((v >> 2 & 7) > 5 ? 5 : (v >> 2 & 7));
    r.cc_depth = (uint8_t)((v & 3) == 3 ? 2 : (v & 3));
    // The end bit stops a type-1 conversion; later reads see plain BW-RAM again.
    if (v & 0x80) s->cc1_active = 0;
    break;
  case 0x2232:
  case 0x2233:
  case 0x2234: set_byte24(r.dma_source_address, addr - 0x2232, v); break;
  case 0x2235:
  case 0x2236:
  case 0x2237:
    set_byte24(r.dma_dest_address, addr - 0x2235, v);
    // Transfers start on address writes. A write to the middle destination byte starts a copy to
    // I-RAM or arms type 1, and the top byte starts a copy to BW-RAM, so the other bytes must be
    // written first.
    if (!r.dma_enable) break;
    if (addr == 0x2236) {
      if (r.dma_cc && r.dma_cc_type1) {
        s->cc1_active = 1;
        // Type 1 copies nothing here: it raises the main CPU's conversion flag, and cc1_read
        // converts tiles as they are read.
        r.flag_cpu_cc_irq = 1;
      } else if (!r.dma_cc && r.dma_dest == 0) {
        dma_normal(s);
      }
    } else if (addr == 0x2237 && !r.dma_cc && r.dma_dest == 1) {
      dma_normal(s);
    }
    break;
  }
}

void cpu_register_write(Sa1 *s, uint16_t addr, uint8_t v) {
  Sa1Regs &r = s->r;
  switch (addr) {
  case 0x2200: {
    // The start runs only on the 1-to-0 change of bit 5 and before held is updated, so writing 0
    // again does not restart the SA-1.
    if (!(v & 0x20) && r.held) start_sa1(s);
    bool before = nmi_line(s);
    r.irq_to_sa1 = v >> 7;
    r.wait = v >> 6 & 1;
    r.held = v >> 5 & 1;
    r.nmi_to_sa1 = v >> 4 & 1;
    r.msg_to_sa1 = v & 15;
    // Bits 7 and 4 only raise their flags; the SA-1 clears them through $220B.
    if (v & 0x80) r.flag_irq_from_cpu = 1;
    if (v & 0x10) r.flag_nmi = 1;
    nmi_edge(s, before);
    break;
  }
  case 0x2201:
    r.sa1_irq_enable = v >> 7;
    r.cc_irq_enable = v >> 5 & 1;
    break;
  case 0x2202:
    // Acknowledge: each set bit clears one of the main CPU's two IRQ flags.
    if (v & 0x20) r.flag_cpu_cc_irq = 0;
    if (v & 0x80) r.flag_cpu_sa1_irq = 0;
    break;
  case 0x2203: set_lo(r.reset_vector, v); break;
  case 0x2204: set_hi(r.reset_vector, v); break;
  case 0x2205: set_lo(r.nmi_vector, v); break;
  case 0x2206: set_hi(r.nmi_vector, v); break;
  case 0x2207: set_lo(r.irq_vector, v); break;
  case 0x2208: set_hi(r.irq_vector, v); break;
  case 0x2220:
  case 0x2221:
  case 0x2222:
  case 0x2223:
    r.slot_mapped[addr - 0x2220] = v >> 7;
    r.slot_bank[addr - 0x2220] = v & 7;
    // The page table caches the slot map, so every slot write rebuilds it.
    rebuild_rom_pages(s);
    break;
  case 0x2224: r.cpu_bw_bank = v & 0x1F; break;
  case 0x2226: r.cpu_bw_write = v >> 7; break;
  case 0x2228: r.bw_protect = v & 15; break;
  // One bit per 256-byte page of I-RAM, bit n for $3n00-$3nFF; the SA-1's own mask in $222A works
  // the same way on $0n00-$0nFF.
  case 0x2229: r.cpu_iram_write = v; break;
  default:
    if (addr >= 0x2231 && addr <= 0x2237) io_write_shared(s, addr, v);
    break;
  }
}

void sa1_register_write(Sa1 *s, uint16_t addr, uint8_t v) {
  Sa1Regs &r = s->r;
  switch (addr) {
  case 0x2209:
    r.irq_to_cpu = v >> 7;
    r.cpu_irq_vector_on = v >> 6 & 1;
    r.cpu_nmi_vector_on = v >> 4 & 1;
    r.msg_to_cpu = v & 15;
    // Raises the main CPU's IRQ, subject to $2201 bit 7.
    if (v & 0x80) r.flag_cpu_sa1_irq = 1;
    break;
  case 0x220A: {
    bool before = nmi_line(s);
    r.irq_from_cpu_enable = v >> 7;
    r.timer_irq_enable = v >> 6 & 1;
    r.dma_irq_enable = v >> 5 & 1;
    r.nmi_enable = v >> 4 & 1;
    // Enabling the NMI while its flag is already set raises it now.
    nmi_edge(s, before);
    break;
  }
  case 0x220B:
    if (v & 0x10) r.flag_nmi = 0;
    if (v & 0x20) r.flag_dma_end = 0;
    if (v & 0x40) r.flag_timer = 0;
    if (v & 0x80) r.flag_irq_from_cpu = 0;
    break;
  case 0x220C: set_lo(r.cpu_nmi_vector, v); break;
  case 0x220D: set_hi(r.cpu_nmi_vector, v); break;
  case 0x220E: set_lo(r.cpu_irq_vector, v); break;
  case 0x220F: set_hi(r.cpu_irq_vector, v); break;
  // The mode changes without resetting the position; timer_advance steps clock by clock until a
  // position past the new end wraps.
  case 0x2210:
    r.timer_linear = v >> 7;
    r.v_match_enable = v >> 1 & 1;
    r.h_match_enable = v & 1;
    break;
  case 0x2211:
    s->timer_h = 0;
    s->timer_v = 0;
    break;
  case 0x2212: set_lo(r.h_match, v); break;
  case 0x2213: set_hi(r.h_match, v); break;
  case 0x2214: set_lo(r.v_match, v); break;
  case 0x2215: set_hi(r.v_match, v); break;
  case 0x2225:
    r.sa1_bw_bitmap = v >> 7;
    r.sa1_bw_bank = v & 0x7F;
    break;
  case 0x2227: r.sa1_bw_write = v >> 7; break;
  case 0x222A: r.sa1_iram_write = v; break;
  case 0x2230:
    r.dma_enable = v >> 7;
    r.dma_priority = v >> 6 & 1;
    r.dma_cc = v >> 5 & 1;
    r.dma_cc_type1 = v >> 4 & 1;
    r.dma_dest = v >> 2 & 1;
    r.dma_source = v & 3;
    if (!(v & 0x80)) s->cc2_line = 0;
    break;
  case 0x2238: set_lo(r.dma_count, v); break;
  case 0x2239: set_hi(r.dma_count, v); break;
  case 0x223F: r.bitmap_2bpp = v >> 7; break;
  case 0x2250:
    r.math_cumulative = v >> 1 & 1;
    r.math_divide = v & 1;
    // Any write with bit 1 set clears the sum, which starts a fresh accumulation.
    if (v & 2) r.math_result = 0;
    break;
  case 0x2251: set_lo(r.math_a, v); break;
  case 0x2252: set_hi(r.math_a, v); break;
  case 0x2253: set_lo(r.math_b, v); break;
  case 0x2254:
    set_hi(r.math_b, v);
    // Only the high byte of B starts the operation, so $2253 and A must be written before $2254.
    run_arithmetic(s);
    break;
  case 0x2258:
    r.var_bits = (uint8_t)((v & 15) ? (v & 15) : 16);
    r.var_auto = v >> 7;
    // In manual mode the write itself advances the reader by the new count.
    if (!(v & 0x80)) variable_advance(s);
    break;
  case 0x2259:
  case 0x225A:
  case 0x225B:
    set_byte24(r.var_address, addr - 0x2259, v);
    // Writing the top byte restarts at bit 0 of the new address.
    if (addr == 0x225B) r.var_offset = 0;
    break;
  default:
    if (addr >= 0x2231 && addr <= 0x2237) {
      io_write_shared(s, addr, v);
    } else if (addr >= 0x2240 && addr <= 0x224F) {
      r.bitmap_file[addr - 0x2240] = v;
      // Writing the last byte of either half hands one row to the type-2 conversion.
      if ((addr == 0x2247 || addr == 0x224F) && r.dma_enable && r.dma_cc && !r.dma_cc_type1) dma_cc2_line(s);
    }
    break;
  }
}

uint8_t sa1_register_read(Sa1 *s, uint16_t addr) {
  Sa1Regs &r = s->r;
  switch (addr) {
  case 0x2301:
    return (uint8_t)(r.msg_to_sa1 | r.flag_nmi << 4 | r.flag_dma_end << 5 | r.flag_timer << 6 |
                     r.flag_irq_from_cpu << 7);
  case 0x2302:
    // Reading $2302 latches both counters, with H in dots. $2303-$2305 return the latched values,
    // so $2302 must be read first.
    r.latch_h = (uint16_t)(s->timer_h >> 2);
    r.latch_v = s->timer_v;
    return lo(r.latch_h);
  case 0x2303: return hi(r.latch_h);
  case 0x2304: return lo(r.latch_v);
  case 0x2305: return hi(r.latch_v);
  case 0x2306:
  case 0x2307:
  case 0x2308:
  case 0x2309:
  // The five bytes of the 40-bit result, low first.
  case 0x230A: return (uint8_t)(r.math_result >> (8 * (addr - 0x2306)));
  case 0x230B: return (uint8_t)(r.math_overflow << 7);
  case 0x230C: return (uint8_t)variable_value(s);
  case 0x230D: {
    uint8_t v = (uint8_t)(variable_value(s) >> 8);
    // In automatic mode, reading the high byte moves the reader on, so $230C must be read first.
    if (r.var_auto) variable_advance(s);
    return v;
  }
  default: return 0xFF;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] SA-1 bus
// ---------------------------------------------------------------------------

inline void rom_stall(Sa1 *s) {
  // An SA-1 ROM access costs an extra cycle only while the main CPU's last access was also in ROM
  // space.
  if (s->cpu_in_rom) s->stall++;
}

uint8_t window_read(Sa1 *s, uint16_t addr) {
  // Selects an 8 KiB bank from $2225 (0-127); in bitmap mode the offset is a pixel index. Example:
  // bank 3, $6010 gives offset 0x6010.
  uint32_t offset = (uint32_t)s->r.sa1_bw_bank << 13 | (addr & 0x1FFF);
  return s->r.sa1_bw_bitmap ? bitmap_read(s, offset) : bw_read(s, offset);
}

uint8_t sa1_bus_read(void *user, uint32_t adr) {
  Sa1 *s = (Sa1 *)user;
  uint8_t bank = (uint8_t)(adr >> 16);
  uint16_t addr = (uint16_t)adr;
  uint8_t v;
  if (!(bank & 0x40)) {
    if (addr < 0x0800 || (addr >= 0x3000 && addr < 0x3800)) {
      v = s->iram[addr & 0x7FF];
    } else if (addr >= 0x2200 && addr < 0x2400) {
      v = sa1_register_read(s, addr);
    } else if (addr >= 0x6000 && addr < 0x8000) {
      // Each BW-RAM access, window, linear or bitmap, costs one extra cycle.
      s->stall++;
      v = window_read(s, addr);
    } else if (s->irq_kind && bank == 0 &&
               (addr == 0xFFEA || addr == 0xFFEB || addr == 0xFFEE || addr == 0xFFEF || addr == 0xFFFA ||
                addr == 0xFFFB || addr == 0xFFFE || addr == 0xFFFF)) {
      // During an interrupt entry, any native or emulation NMI or IRQ vector fetch in bank 0
      // returns the SA-1's own vector from $2205-$2208, chosen by the kind and not by the address.
      uint16_t vec = s->irq_kind == kKindNmi ? s->r.nmi_vector : s->r.irq_vector;
      v = addr & 1 ? hi(vec) : lo(vec);
    } else {
      // Non-ROM addresses in these banks fall through to rom_cpu_read and read the open-bus byte.
      if (addr & 0x8000) rom_stall(s);
      v = rom_cpu_read(s, bank, addr, s->open_bus);
    }
  } else if (bank < 0x60) {
    // Banks $40-$5F give linear BW-RAM, and banks $60-$6F the bitmap view with one pixel per
    // address.
    s->stall++;
    v = bw_read(s, adr - 0x400000);
  } else if (bank < 0x70) {
    s->stall++;
    v = bitmap_read(s, adr - 0x600000);
  } else if (bank >= 0xC0) {
    rom_stall(s);
    v = rom_cpu_read(s, bank, addr, s->open_bus);
  } else {
    // Banks $70-$7F map nothing for the SA-1.
    v = s->open_bus;
  }
  // Every read, mapped or not, becomes the new open-bus byte.
  s->open_bus = v;
  return v;
}

void sa1_bus_write(void *user, uint32_t adr, uint8_t v) {
  Sa1 *s = (Sa1 *)user;
  uint8_t bank = (uint8_t)(adr >> 16);
  uint16_t addr = (uint16_t)adr;
  s->open_bus = v;
  if (!(bank & 0x40)) {
    if (addr < 0x0800 || (addr >= 0x3000 && addr < 0x3800)) {
      // Writes land only in pages enabled in $222A.
      if (s->r.sa1_iram_write >> ((addr >> 8) & 7) & 1) s->iram[addr & 0x7FF] = v;
    } else if (addr >= 0x2200 && addr < 0x2400) {
      sa1_register_write(s, addr, v);
    } else if (addr >= 0x6000 && addr < 0x8000) {
      s->stall++;
      uint32_t offset = (uint32_t)s->r.sa1_bw_bank << 13 | (addr & 0x1FFF);
      if (s->r.sa1_bw_bitmap) bitmap_write(s, offset, v);
      else bw_write(s, offset, v);
    } else if (addr & 0x8000) {
      // ROM writes are dropped but still cost the conflict cycle.
      rom_stall(s);
    }
  } else if (bank < 0x60) {
    s->stall++;
    bw_write(s, adr - 0x400000, v);
  } else if (bank < 0x70) {
    s->stall++;
    bitmap_write(s, adr - 0x600000, v);
  } else if (bank >= 0xC0) {
    rom_stall(s);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Main-CPU view
// ---------------------------------------------------------------------------

namespace {

// BW-RAM offset of a main-CPU address, or -1.
int64_t cpu_bw_offset(const Sa1 *s, uint8_t bank, uint16_t addr) {
  if (!(bank & 0x40)) {
    // Example: with $2224 = 2, $00:7123 gives BW-RAM offset 0x5123.
    if (addr >= 0x6000 && addr < 0x8000) return (uint32_t)s->r.cpu_bw_bank << 13 | (addr & 0x1FFF);
    return -1;
  }
  // Banks $40-$4F give BW-RAM linearly, 1 MiB in all.
  if (bank <= 0x4F) return (uint32_t)(bank & 0x0F) << 16 | addr;
  return -1;
}

}  // namespace

uint8_t sa1_cpu_read(Sa1 *sa1, uint8_t bank, uint16_t addr, uint8_t open_bus) {
  // Without an SA-1, the caller's open bus comes back unchanged.
  if (!sa1) return open_bus;
  sa1->open_bus = open_bus;
  uint8_t v;
  int64_t bw = cpu_bw_offset(sa1, bank, addr);
  if (bw >= 0) {
    // Conversion needs a known BW-RAM size to wrap the source distance; with no BW-RAM, the read
    // is plain.
    if (sa1->cc1_active && sa1->bwram_size) v = cc1_read(sa1, reduce((uint32_t)bw, sa1->bwram_size, sa1->bwram_mask));
    else v = bw_read(sa1, (uint32_t)bw);
  } else if (!(bank & 0x40) && addr >= 0x2200 && addr < 0x2400) {
    const Sa1Regs &r = sa1->r;
    // Of the register area, only $2300 reads back for the main CPU; every other address there
    // returns the open bus.
    v = addr == 0x2300 ? (uint8_t)(r.msg_to_cpu | r.cpu_nmi_vector_on << 4 | r.flag_cpu_cc_irq << 5 |
                                   r.cpu_irq_vector_on << 6 | r.flag_cpu_sa1_irq << 7)
                       : open_bus;
  } else if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3800) {
    v = sa1->iram[addr & 0x7FF];
  } else {
    // Everything else, ROM and unmapped alike, goes through the Super MMC; non-ROM addresses give
    // open bus.
    v = rom_cpu_read(sa1, bank, addr, open_bus);
  }
  sa1->open_bus = v;
  return v;
}

void sa1_cpu_write(Sa1 *sa1, uint8_t bank, uint16_t addr, uint8_t value) {
  if (!sa1) return;
  sa1->open_bus = value;
  int64_t bw = cpu_bw_offset(sa1, bank, addr);
  if (bw >= 0) {
    bw_write(sa1, (uint32_t)bw, value);
  } else if (!(bank & 0x40) && addr >= 0x2200 && addr < 0x2400) {
    cpu_register_write(sa1, addr, value);
  } else if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3800) {
    // Writes land only in pages enabled in $2229.
    if (sa1->r.cpu_iram_write >> ((addr >> 8) & 7) & 1) sa1->iram[addr & 0x7FF] = value;
  }
}

uint8_t *sa1_cpu_memory_ptr(Sa1 *sa1, uint8_t bank, uint16_t addr) {
  if (!sa1) return nullptr;
  // Returns a direct pointer, or null where a read has a side effect or no fixed byte: replaced
  // vectors, registers, unmapped addresses and converted tiles.
  if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3800) return sa1->iram + (addr & 0x7FF);
  int64_t bw = cpu_bw_offset(sa1, bank, addr);
  if (bw >= 0) {
    // Converted tiles exist only as the answer of a read.
    if (!sa1->bwram || !sa1->bwram_size || sa1->cc1_active) return nullptr;
    return sa1->bwram + reduce((uint32_t)bw, sa1->bwram_size, sa1->bwram_mask);
  }
  if ((bank & 0x7F) == 0 && ((addr >= 0xFFEA && addr <= 0xFFEB && sa1->r.cpu_nmi_vector_on) ||
                             (addr >= 0xFFEE && addr <= 0xFFEF && sa1->r.cpu_irq_vector_on)))
    return nullptr;
  if (!sa1->rom || !sa1->rom_size) return nullptr;
  int64_t off = mmc_offset(sa1, bank, addr);
  return off < 0 ? nullptr : sa1->rom + off;
}

bool sa1_cpu_irq_pending(Sa1 *sa1) {
  if (!sa1) return false;
  const Sa1Regs &r = sa1->r;
  // A level: it stays up until $2202 clears the flag or $2201 drops its enable.
  return (r.flag_cpu_sa1_irq && r.sa1_irq_enable) || (r.flag_cpu_cc_irq && r.cc_irq_enable);
}

void sa1_set_cpu_bus_address(Sa1 *sa1, uint32_t address) {
  if (!sa1) return;
  // Called for each main-CPU bus address so that SA-1 ROM accesses can be charged the conflict
  // cycle.
  sa1->cpu_bus_address = address & 0xFFFFFF;
  sa1->cpu_in_rom = in_rom_space((uint8_t)(sa1->cpu_bus_address >> 16), (uint16_t)sa1->cpu_bus_address);
}

// ---------------------------------------------------------------------------
// [SECTION] Clocking
// ---------------------------------------------------------------------------

namespace {

inline bool irq_line(const Sa1 *s) {
  const Sa1Regs &r = s->r;
  // The SA-1's IRQ level from three sources, each gated by its $220A enable.
  return (r.timer_irq_enable && r.flag_timer) || (r.dma_irq_enable && r.flag_dma_end) ||
         (r.irq_from_cpu_enable && r.flag_irq_from_cpu);
}

// Every SA-1 step would be recorded in the tier-2 capture's instruction cost
// table as processor 1; the capture offers only the main CPU's entry so far,
// so the samples stop here until it takes a processor number.
// The SA-1's interpreted instructions count as cost samples of their own
// processor, so the code generator sees which of its routines are hot.
inline void capture_step(uint32_t pc24, uint8_t mode_bits, uint8_t e, int cycles) {
  tier2_capture_cpu_instruction(kTier2Sa1, pc24, mode_bits, e, cycles);
}

void offer_to_observer(Sa1 *s) {
  Interp816 *cpu = s->cpu;
  // Offered only when the next step will execute the instruction at PC: not when stopped, about to
  // take an NMI, waiting with no IRQ, or about to take an unmasked IRQ.
  if (cpu->stopped || cpu->nmi_wanted) return;
  bool irq = cpu->irq_wanted == 1;
  if (cpu->waiting && !irq) return;
  if (irq && !cpu->I) return;
  uint32_t pc24 = (uint32_t)cpu->PB << 16 | cpu->PC;
  // A PC listed twice still gives only one call per step.
  for (uint64_t i = 0; i < s->observed_count; i++) {
    if (s->observed[i] != pc24) continue;
    Sa1ObserverEvent ev = {};
    ev.pc24 = pc24;
    ev.master_clock = s->clock;
    ev.iram = s->iram;
    ev.bwram = s->bwram;
    ev.iram_size = sizeof s->iram;
    ev.bwram_size = s->bwram_size;
    ev.x = cpu->X;
    s->observer(s->observer_user, &ev);
    return;
  }
}

// Clocks a span in which nothing executes: `steps` steps of 2 master clocks,
// each counted as an instruction when the interpreter itself idles.
void idle_steps(Sa1 *s, uint64_t steps, bool count_instructions) {
  s->clock += 2 * steps;
  timer_advance(s, 2 * steps);
  if (count_instructions) s->instructions += steps;
}

// Steps of a span the SA-1 would spend without executing, up to `steps`;
// 0 when the next step may do something.
uint64_t quiet_steps(Sa1 *s, uint64_t steps) {
  // Held by $2200, or waiting on its bit 6: nothing runs whatever the interrupts.
  if (s->r.held || s->r.wait) return steps;
  Interp816 *cpu = s->cpu;
  if (cpu->stopped) return steps;
  if (cpu->nmi_wanted) return 0;
  if (!cpu->waiting || irq_line(s)) return 0;
  // WAI: only a timer match can raise the IRQ line inside the span.
  if (!s->r.timer_irq_enable || !timer_position_normal(s)) return steps;
  uint64_t t = timer_first_event(s, 2 * steps);
  // Rounds the match clock up to a whole step, so the span ends with the step in which the flag
  // rises. Example: t 5 gives 3 steps, 6 clocks.
  return t ? (t + 1) / 2 : steps;
}

}  // namespace

void sa1_sync(Sa1 *sa1, uint64_t master_clock) {
  if (!sa1) return;
  // The SA-1 runs inside a main-CPU access: the main CPU's diagnostics must
  // keep seeing its own instruction address.
  uint32_t main_pc = g_interp816_cur_pc;
  Interp816 *cpu = sa1->cpu;
  while (sa1->clock < master_clock) {
    // Steps round up. Example: clock 100 and target 105 give 3 steps, ending at 106.
    uint64_t steps = (master_clock - sa1->clock + 1) / 2;
    // Without span skipping, a held or waiting SA-1 still idles, but one step at a time.
    if (sa1->span_skipping || sa1->r.held || sa1->r.wait) {
      uint64_t quiet = sa1->span_skipping ? quiet_steps(sa1, steps) : (sa1->r.held || sa1->r.wait) ? 1 : 0;
      if (quiet) {
        // A held or waiting SA-1 is not counted as executing instructions; an interpreter idling
        // in WAI or STP is.
        bool idle_cpu = !sa1->r.held && !sa1->r.wait;
        idle_steps(sa1, quiet, idle_cpu);
        continue;
      }
    }
    if (cpu->nmi_wanted) {
      sa1->irq_kind = kKindNmi;
    } else {
      bool irq = irq_line(sa1);
      // irq_wanted is rewritten from the level each step, so clearing a flag through $220B
      // withdraws the request.
      cpu->irq_wanted = irq ? 1 : 0;
      // Marked while the line is up, masked or not: a program that reads the
      // IRQ vector with I set gets the SA-1's own vector, not the ROM's.
      sa1->irq_kind = irq ? kKindIrq : kKindNone;
    }
    sa1->stall = 0;
    if (sa1->observer) offer_to_observer(sa1);
    uint32_t pc24 = (uint32_t)cpu->PB << 16 | cpu->PC;
    uint8_t mode_bits = (uint8_t)(cpu->MF << 1 | cpu->XF), e = cpu->E;
    int cycles = interp816_runOpcode(cpu);
    // Any count below 2 is taken as 1, so the clock always advances and the loop ends.
    if (cycles < 2) cycles = 1;
    if (g_tier2_capture_active) capture_step(pc24, mode_bits, e, cycles);
    uint64_t clocks = ((uint64_t)cycles + sa1->stall) * 2;
    sa1->clock += clocks;
    timer_advance(sa1, clocks);
    sa1->instructions++;
    // The kind lasts one step only, so later reads of those bank-0 addresses see ROM.
    sa1->irq_kind = kKindNone;
  }
  g_interp816_cur_pc = main_pc;
}

// ---------------------------------------------------------------------------
// [SECTION] Lifetime, state and queries
// ---------------------------------------------------------------------------

namespace {

// Example: 0x40000 gives 0x3FFFF, while 0x30000 and 0 give 0, the modulo path.
uint32_t power_of_two_mask(uint32_t size) { return size && !(size & (size - 1)) ? size - 1 : 0; }

}  // namespace

// Borrows the ROM and BW-RAM buffers, and a null buffer counts as size 0. Returns null if either
// allocation fails. The SA-1 starts held, as sa1_reset leaves it.
Sa1 *sa1_create(uint8_t *rom, uint32_t rom_size, uint8_t *bwram, uint32_t bwram_size) {
  Sa1 *s = (Sa1 *)calloc(1, sizeof(Sa1));
  if (!s) return nullptr;
  // The record is the interpreter's bus user pointer, so every SA-1 access reaches the bus
  // functions above.
  s->cpu = interp816_init(s, sa1_bus_read, sa1_bus_write);
  if (!s->cpu) {
    free(s);
    return nullptr;
  }
  s->rom = rom;
  s->rom_size = rom ? rom_size : 0;
  s->bwram = bwram;
  s->bwram_size = bwram ? bwram_size : 0;
  s->rom_mask = power_of_two_mask(s->rom_size);
  s->bwram_mask = power_of_two_mask(s->bwram_size);
  s->span_skipping = true;
  sa1_reset(s);
  return s;
}

// Power-on state: registers and I-RAM are zeroed, the SA-1 is held until $2200 releases it, slot i
// maps bank i, BW-RAM is fully protected and the bit reader is at 16 bits. BW-RAM contents, the
// observer and span skipping are kept.
void sa1_reset(Sa1 *sa1) {
  if (!sa1) return;
  Sa1 *s = sa1;
  memset(&s->r, 0, sizeof s->r);
  memset(s->iram, 0, sizeof s->iram);
  reset_interp(s);
  interp816_set_brk_hook_enabled(s->cpu, 0);
  s->r.held = 1;
  for (int i = 0; i < 4; i++) s->r.slot_bank[i] = (uint8_t)i;
  s->r.bw_protect = 15;
  s->r.var_bits = 16;
  s->clock = 0;
  s->instructions = 0;
  s->timer_h = 0;
  s->timer_v = 0;
  s->cc2_line = 0;
  s->cc1_active = 0;
  s->irq_kind = kKindNone;
  s->stall = 0;
  s->cpu_bus_address = 0;
  s->cpu_in_rom = false;
  s->open_bus = 0xFF;
  // The slot banks changed, so the cached map must follow.
  rebuild_rom_pages(s);
}

// Frees the interpreter and the record; the ROM and BW-RAM buffers stay with the caller.
void sa1_destroy(Sa1 *sa1) {
  if (!sa1) return;
  interp816_free(sa1->cpu);
  free(sa1);
}

bool sa1_set_observer(Sa1 *sa1, const uint32_t *addresses, uint64_t count, Sa1ObserverFunc callback, void *user) {
  // More than four addresses is refused even when clearing.
  if (!sa1 || count > 4) return false;
  if (!callback) {
    sa1->observer = nullptr;
    sa1->observer_user = nullptr;
    sa1->observed_count = 0;
    return true;
  }
  if (!addresses || count == 0) return false;
  // Every address is checked before anything changes, so a refused call keeps the old observer.
  for (uint64_t i = 0; i < count; i++)
    if (addresses[i] > 0xFFFFFF) return false;
  for (uint64_t i = 0; i < count; i++) sa1->observed[i] = addresses[i];
  sa1->observed_count = count;
  sa1->observer = callback;
  sa1->observer_user = user;
  return true;
}

namespace {

bool flag_byte(uint8_t v) { return v <= 1; }

// Every field of a loaded image that sizes a shift, indexes memory or selects
// a case must be one the registers can hold.
bool loaded_state_valid(const Sa1 *s) {
  const Sa1Regs &r = s->r;
  const uint8_t flags[] = {r.irq_to_sa1,        r.wait,           r.held,           r.nmi_to_sa1,
                           r.sa1_irq_enable,    r.cc_irq_enable,  r.irq_to_cpu,     r.cpu_irq_vector_on,
                           r.cpu_nmi_vector_on, r.irq_from_cpu_enable, r.timer_irq_enable, r.dma_irq_enable,
                           r.nmi_enable,        r.timer_linear,   r.v_match_enable, r.h_match_enable,
                           r.slot_mapped[0],    r.slot_mapped[1], r.slot_mapped[2], r.slot_mapped[3],
                           r.sa1_bw_bitmap,     r.cpu_bw_write,   r.sa1_bw_write,   r.dma_enable,
                           r.dma_priority,      r.dma_cc,         r.dma_cc_type1,   r.dma_dest,
                           r.cc_end,            r.bitmap_2bpp,    r.math_cumulative, r.math_divide,
                           r.math_overflow,     r.var_auto,       r.flag_cpu_sa1_irq, r.flag_cpu_cc_irq,
                           r.flag_irq_from_cpu, r.flag_timer,     r.flag_dma_end,   r.flag_nmi,
                           s->cc1_active};
  for (uint8_t f : flags)
    if (!flag_byte(f)) return false;
  if (r.msg_to_sa1 > 15 || r.msg_to_cpu > 15) return false;
  for (int i = 0; i < 4; i++)
    if (r.slot_bank[i] > 7) return false;
  if (r.cpu_bw_bank > 0x1F || r.sa1_bw_bank > 0x7F || r.bw_protect > 15) return false;
  if (r.dma_source > 3 || r.cc_width > 5 || r.cc_depth > 2) return false;
  if (r.dma_source_address > 0xFFFFFF || r.dma_dest_address > 0xFFFFFF || r.var_address > 0xFFFFFF) return false;
  if (r.math_result > 0xFFFFFFFFFFull) return false;
  if (r.var_bits < 1 || r.var_bits > 16 || r.var_offset > 7) return false;
  if (s->cc2_line > 15 || s->irq_kind > kKindIrq) return false;
  // These are the bounds of linear mode, the larger one. A position past the current mode's end is
  // allowed, since timer_advance steps out of it clock by clock.
  if (s->timer_h >= 2048 || s->timer_v >= 512) return false;
  if (s->cpu_bus_address > 0xFFFFFF) return false;
  return true;
}

void transfer_all(Sa1 *s, StateStream *st) {
  // One function serves both saving and loading, so the order and sizes here define the stream.
  // Derived fields, span skipping and the observer are left out.
  interp816_saveload(s->cpu, st);
  state_transfer(st, &s->r, sizeof s->r);
  state_transfer(st, s->iram, sizeof s->iram);
  state_transfer(st, &s->clock, 8);
  state_transfer(st, &s->instructions, 8);
  state_transfer(st, &s->timer_h, 4);
  state_transfer(st, &s->timer_v, 2);
  state_transfer(st, &s->cc2_line, 1);
  state_transfer(st, &s->cc1_active, 1);
  state_transfer(st, &s->open_bus, 1);
  state_transfer(st, &s->irq_kind, 1);
  state_transfer(st, &s->stall, 4);
  state_transfer(st, &s->cpu_bus_address, 4);
}

}  // namespace

bool sa1_saveload(Sa1 *sa1, StateStream *st) {
  if (!st) return false;
  // With no SA-1 there is nothing to transfer, and the stream is untouched.
  if (!sa1) return true;
  if (st->saving) {
    transfer_all(sa1, st);
    return !st->failed;
  }
  // Keep what a refused load must put back.
  Sa1 before = *sa1;
  // The interpreter is a separate allocation, so copying the record alone would not cover its
  // state.
  Interp816 cpu_before = *sa1->cpu;
  transfer_all(sa1, st);
  if (st->failed || !loaded_state_valid(sa1)) {
    // A load never changes the interpreter pointer, so the saved contents go back into the same
    // interpreter.
    Interp816 *cpu = sa1->cpu;
    *sa1 = before;
    *cpu = cpu_before;
    RtlStateStreamFail(st);
    return false;
  }
  // The derived state is rebuilt from the loaded values: the ROM-space flag and the page table.
  sa1_set_cpu_bus_address(sa1, sa1->cpu_bus_address);
  rebuild_rom_pages(sa1);
  return true;
}

uint64_t sa1_instructions_executed(Sa1 *sa1) { return sa1 ? sa1->instructions : 0; }
uint64_t sa1_master_clock(Sa1 *sa1) { return sa1 ? sa1->clock : 0; }
// The live 128-byte image in save-state layout; it points into the record, so it lasts as long as
// the record does.
const uint8_t *sa1_register_image(Sa1 *sa1) { return sa1 ? (const uint8_t *)&sa1->r : nullptr; }
uint8_t *sa1_iram(Sa1 *sa1) { return sa1 ? sa1->iram : nullptr; }
Interp816 *sa1_interp(Sa1 *sa1) { return sa1 ? sa1->cpu : nullptr; }

void sa1_timer_position(Sa1 *sa1, uint32_t *h, uint16_t *v) {
  if (!sa1) return;
  // A null output is skipped.
  if (h) *h = sa1->timer_h;
  if (v) *v = sa1->timer_v;
}

void sa1_set_span_skipping(Sa1 *sa1, bool on) {
  // When off, a held or waiting SA-1 idles one step at a time, and WAI runs through the
  // interpreter step by step.
  if (sa1) sa1->span_skipping = on;
}
