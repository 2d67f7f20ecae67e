// SuperFX (GSU): an instruction pipeline with one delay slot, a 512-byte
// instruction cache, posted ROM and RAM buffers, and bitplane plotting
// through two pixel caches. Every cost is in master clocks.
//
// [SECTION] Record lifetime
// [SECTION] Bus, buffers and clocks
// [SECTION] Plotting
// [SECTION] Instructions
// [SECTION] Synchronisation
// [SECTION] Main-CPU access
// [SECTION] Hooks, job log and state
// [SECTION] Enhancements
#include "runtime/snes/superfx.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/snes/state_stream.h"

// Replay record for presentation replay. When the GSU starts at the trigger bank and address,
// replay_trigger fills copy and ram_copy and stores the start callback's answer in start_result.
// If that answer is 1, the next STOP sets pending. superfx_sync then calls serve_replay, which
// runs copy to its own STOP and hands it to finish.
struct SuperFxReplay {
  SuperFx copy;
  uint8_t *ram_copy;
  uint8_t trig_bank;
  uint16_t trig_addr;
  uint8_t start_result;
  uint8_t pending;
  SuperFxReplayStartFn start;
  SuperFxReplayFinishFn finish;
  void *user;
};

namespace {

// Size of the job ring. head counts every job ever started, and a job sits at head % kJobRing, so
// the log holds the latest 4096 jobs.
constexpr int kJobRing = 4096;
// Caps the steps one superfx_sync call runs, so a huge budget still returns; the unspent budget
// stays for the next call.
constexpr uint32_t kStepsPerCall = 2000000;
// Most steps run_to_stop lets a copy take before it gives up and reports the copy as still
// running.
constexpr uint32_t kReplayGuard = 20000000;
// pipe_addr value for an empty pipeline; it is above any 24-bit address, so no hook address can
// match it.
constexpr uint32_t kNoPipe = 0xFFFFFFFFu;
// Bytes in each widescreen colour or coverage buffer, one byte per pixel.
constexpr size_t kWideBytes = (size_t)kSuperFxWideColumns * kSuperFxWideRows;

// The ring of drawing jobs and the chip that owns it.
struct SuperFxJobs {
  // Started jobs, written at head % kJobRing by start_job and completed by stop.
  SuperFxJob ring[kJobRing];
  uint32_t head;
  // The chip whose STOP may write a stop time; start_job takes ownership and superfx_destroy drops
  // it.
  SuperFx *owner;
};
// One log shared by every chip; the chip that started a job most recently owns it.
SuperFxJobs s_jobs;

// Example: size 0x30000 doubles p while p <= 0x18000, ending at 0x20000, so the mask is 0x1FFFF;
// size 1 gives mask 0.
uint32_t mask_for(uint32_t size) {
  // A size that is not a power of two is cut to the power below, so a mask
  // never reaches past the buffer.
  if (!size) return 0;
  uint32_t p = 1;
  while (p <= size / 2) p <<= 1;
  return p - 1;
}

// CLSR bit 0 picks the faster clock, where a ROM or RAM access costs 5 master clocks instead of 6.
inline int mem_cycle(const SuperFx *s) { return s->b.clsr & 1 ? 5 : 6; }
// A cache byte costs 1 master clock at the fast clock and 2 at the slow one.
inline int cache_cycle(const SuperFx *s) { return s->b.clsr & 1 ? 1 : 2; }

// Values a new or reset chip needs beyond zero. Opcode 0x01 in the pipeline executes as a no-op.
// Offset 0xFFFF marks a pixel cache as empty, because real offsets are cut to 13 bits and never
// match it.
void set_creation_values(SuperFx *s) {
  s->b.vcr = 4;
  s->b.pipe = 0x01;
  s->b.pix[0].offset = s->b.pix[1].offset = 0xFFFF;
  s->pipe_addr = kNoPipe;
}

}  // namespace

// [SECTION] Record lifetime

SuperFx *superfx_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
  // calloc zeroes every field, so all registers, flags and counters start at 0 before the creation
  // values go in.
  SuperFx *s = (SuperFx *)calloc(1, sizeof(SuperFx));
  if (!s) return nullptr;
  s->rom = rom;
  // A null ROM gets size 0, so bus_read returns 0 for ROM banks and never indexes it.
  s->rom_size = rom ? rom_size : 0;
  s->rom_mask = mask_for(s->rom_size);
  s->ram = ram;
  s->ram_size = ram ? ram_size : 0;
  s->ram_mask = mask_for(s->ram_size);
  set_creation_values(s);
  return s;
}

// Clears all emulated state but keeps the memory, hooks, enhancement settings and the blocks the
// chip owns. Those pointers are copied back from the saved record, so reset neither leaks nor
// loses them.
void superfx_reset(SuperFx *s) {
  if (!s) return;
  SuperFx keep = *s;
  memset(s, 0, sizeof(*s));
  s->rom = keep.rom;
  s->rom_size = keep.rom_size;
  s->rom_mask = keep.rom_mask;
  s->ram = keep.ram;
  s->ram_size = keep.ram_size;
  s->ram_mask = keep.ram_mask;
  s->hooks = keep.hooks;
  s->hook_count = keep.hook_count;
  s->hook_cap = keep.hook_cap;
  s->mode = keep.mode;
  s->replay = keep.replay;
  s->wide_color_a = keep.wide_color_a;
  s->wide_cover_a = keep.wide_cover_a;
  s->wide_color_b = keep.wide_color_b;
  s->wide_cover_b = keep.wide_cover_b;
  s->snap = keep.snap;
  s->snap_ram = keep.snap_ram;
  s->extra = keep.extra;
  s->stepwise_idle = keep.stepwise_idle;
  s->plain_steps = keep.plain_steps;
  // A start that was answered before the reset must not make the next STOP schedule a replay.
  if (s->replay) s->replay->start_result = 0;
  set_creation_values(s);
}

void superfx_destroy(SuperFx *s) {
  if (!s) return;
  // Keeps stop from taking a later chip, allocated at the same address, for the owner of the job
  // log.
  if (s_jobs.owner == s) s_jobs.owner = nullptr;
  free(s->wide_color_a);
  free(s->wide_cover_a);
  free(s->wide_color_b);
  free(s->wide_cover_b);
  free(s->snap);
  free(s->snap_ram);
  // ram_copy is reached through the record, so it is freed before the record.
  if (s->replay) free(s->replay->ram_copy);
  free(s->replay);
  free(s->hooks);
  free(s);
}

// [SECTION] Bus, buffers and clocks

static inline uint8_t bus_read(const SuperFx *s, uint32_t addr24) {
  // Banks 00–3F map 32 KiB windows of ROM: bank 01 address 8123 gives offset 0x8000 | 0x0123.
  // Banks 40–5F use the 24-bit address as a linear offset, and both are masked to the ROM.
  uint32_t bank = (addr24 >> 16) & 0xFF;
  if (bank <= 0x5F) {
    if (!s->rom_size) return 0;
    uint32_t off = bank <= 0x3F ? (bank << 15) | (addr24 & 0x7FFF) : addr24;
    return s->rom[off & s->rom_mask];
  }
  // Banks 70 and 71 select the low and high 64 KiB of RAM; every other bank reads 0.
  if ((bank == 0x70 || bank == 0x71) && s->ram_size) return s->ram[(((bank & 1) << 16) | (addr24 & 0xFFFF)) & s->ram_mask];
  return 0;
}

// Only the two RAM banks take writes; a write anywhere else is dropped.
static inline void bus_write(SuperFx *s, uint32_t addr24, uint8_t v) {
  uint32_t bank = (addr24 >> 16) & 0xFF;
  if ((bank == 0x70 || bank == 0x71) && s->ram_size) s->ram[(((bank & 1) << 16) | (addr24 & 0xFFFF)) & s->ram_mask] = v;
}

// Completes a ROM buffer read. The address is taken from ROMBR:R14 when the countdown ends, not
// when the read started, and then the R flag clears.
static inline void latch_rom(SuperFx *s) {
  s->b.rom_byte = bus_read(s, (uint32_t)s->b.rombr << 16 | s->b.r[14].value);
  s->b.sfr &= (uint16_t)~kSfrR;
}

// Commits the posted RAM byte. Nothing lands when RAMBR is above 1 or there is no RAM.
static inline void land_ram(SuperFx *s) {
  if (s->b.rambr <= 1 && s->ram_size)
    s->ram[((uint32_t)(s->b.rambr & 1) << 16 | s->b.ram_buf_addr) & s->ram_mask] = s->b.ram_buf_byte;
}

// Advances both buffers by n clocks. A countdown that reaches 0 completes its transfer, and a
// longer one just shrinks.
static __attribute__((noinline)) void run_buffers(SuperFx *s, uint32_t n) {
  if (s->b.rom_countdown) {
    if (s->b.rom_countdown <= n) {
      s->b.rom_countdown = 0;
      latch_rom(s);
    } else {
      s->b.rom_countdown -= n;
    }
  }
  if (s->b.ram_countdown) {
    if (s->b.ram_countdown <= n) {
      s->b.ram_countdown = 0;
      land_ram(s);
    } else {
      s->b.ram_countdown -= n;
    }
  }
}

// Every cost runs both buffer countdowns down by the same amount; most
// costs find both buffers idle, so that check comes first and alone.
static inline void step_clocks(SuperFx *s, uint32_t n) {
  if (__builtin_expect((s->b.rom_countdown | s->b.ram_countdown) != 0, 0)) run_buffers(s, n);
  s->b.budget -= n;
}

// Stalls until a pending ROM read lands and charges the wait to the budget, so a reader of the ROM
// byte always sees the finished read.
static inline void sync_rom(SuperFx *s) {
  if (s->b.rom_countdown) step_clocks(s, s->b.rom_countdown);
}
// Same stall for a posted RAM write, so the next RAM access comes after it.
static inline void sync_ram(SuperFx *s) {
  if (s->b.ram_countdown) step_clocks(s, s->b.ram_countdown);
}

// Every write to R14 calls this, and the byte arrives one memory cycle later.
static inline void start_rom_read(SuperFx *s) {
  s->b.sfr |= kSfrR;
  s->b.rom_countdown = (uint32_t)mem_cycle(s);
}

// Waits for the read in flight; with none pending it returns the last latched byte again.
static inline uint8_t read_rom_buffer(SuperFx *s) {
  sync_rom(s);
  return s->b.rom_byte;
}

// A second write first waits for the one before it. After that the instruction goes on, and the
// byte lands mem_cycle clocks later through run_buffers.
static inline void write_ram_buffer(SuperFx *s, uint16_t addr, uint8_t v) {
  sync_ram(s);
  s->b.ram_buf_addr = addr;
  s->b.ram_buf_byte = v;
  s->b.ram_countdown = (uint32_t)mem_cycle(s);
}

// Reads happen at once, after waiting out a pending write, so a load that follows a store sees the
// stored byte.
static inline uint8_t read_ram_buffer(SuperFx *s, uint16_t addr) {
  sync_ram(s);
  if (!s->ram_size) return 0;
  return s->ram[((uint32_t)s->b.rambr << 16 | addr) & s->ram_mask];
}

// The high byte comes from addr ^ 1: for addr 0x1001 the low byte is at 0x1001 and the high byte
// at 0x1000.
static inline uint16_t read_ram_word(SuperFx *s, uint16_t addr) {
  uint8_t lo = read_ram_buffer(s, addr);
  return (uint16_t)(lo | read_ram_buffer(s, addr ^ 1) << 8);
}

// The second byte's write_ram_buffer stalls until the first lands, so a word store waits one
// memory cycle before the GSU goes on.
static inline void write_ram_word(SuperFx *s, uint16_t addr, uint16_t v) {
  write_ram_buffer(s, addr, (uint8_t)v);
  write_ram_buffer(s, addr ^ 1, (uint8_t)(v >> 8));
}

// Marks all 16-byte lines invalid and leaves the bytes; later fetches refill them through
// read_opcode_slow.
static inline void invalidate_cache(SuperFx *s) { memset(s->b.cache_valid, 0, sizeof s->b.cache_valid); }

// A fetch that misses the valid cache lines: a line fill, or a fetch from
// ROM or RAM.
static __attribute__((noinline)) uint8_t read_opcode_slow(SuperFx *s, uint16_t addr) {
  uint16_t off = (uint16_t)(addr - s->b.cbr);
  if (off < 512) {
    unsigned line = off >> 4;
    uint32_t base = (uint16_t)(s->b.cbr + (line << 4)) & 0xFFF0;
    for (unsigned i = 0; i < 16; i++) {
      step_clocks(s, (uint32_t)mem_cycle(s));
      s->b.cache[(line << 4) + i] = bus_read(s, (uint32_t)s->b.pbr << 16 | (uint16_t)(base + i));
    }
    s->b.cache_valid[line] = 1;
    // After the fill, the byte itself is fetched from the cache at cache-cycle cost.
    step_clocks(s, (uint32_t)cache_cycle(s));
    return s->b.cache[off];
  }
  // An uncached fetch uses the same memory as the buffers: ROM for banks up to 5F, RAM otherwise.
  // It waits for that buffer first.
  if (s->b.pbr <= 0x5F) sync_rom(s);
  else sync_ram(s);
  step_clocks(s, (uint32_t)mem_cycle(s));
  return bus_read(s, (uint32_t)s->b.pbr << 16 | addr);
}

// A fetch from a valid line costs one cache cycle; anything else goes through the slow path.
static inline uint8_t read_opcode(SuperFx *s, uint16_t addr) {
  uint16_t off = (uint16_t)(addr - s->b.cbr);
  if (__builtin_expect(off < 512 && s->b.cache_valid[off >> 4], 1)) {
    step_clocks(s, (uint32_t)cache_cycle(s));
    return s->b.cache[off];
  }
  return read_opcode_slow(s, addr);
}

// Takes the pipeline byte as an operand and fetches the next one.
static inline uint8_t pipe(SuperFx *s) {
  uint8_t v = s->b.pipe;
  // R15 moves past the operand. pipe_addr records where the new pipeline byte came from, and
  // run_hooks compares hook addresses with it.
  s->b.r[15].value++;
  s->pipe_addr = (uint32_t)s->b.pbr << 16 | s->b.r[15].value;
  s->b.pipe = read_opcode(s, s->b.r[15].value);
  return v;
}

// [SECTION] Plotting

static inline int bits_per_pixel(uint8_t scmr) {
  static const int kBpp[4] = {2, 4, 4, 8};
  return kBpp[scmr & 3];
}

// Gives the 24-bit address of the pixel's row within its tile. SCMR bits 2 and 5 select the
// layout. Tiles go in columns of 16, 20 or 24 tiles for layouts 0, 1 and 2. Layout 3, or POR bit
// 4, uses 16-by-16-tile blocks chosen by bit 7 of x and y. Example: layout 0, 4 bpp, x 10, y 3
// gives tile 16 and address 0x700000 + SCBR*1024 + 512 + 6.
static inline uint32_t pixel_address(const SuperFx *s, uint32_t x, uint32_t y) {
  int mode = ((s->b.scmr >> 2) & 1) | ((s->b.scmr >> 5) & 1) << 1;
  uint32_t tile;
  if (mode == 3 || (s->b.por & 0x10)) {
    tile = ((y & 0x80) << 2) + ((x & 0x80) << 1) + ((y & 0x78) << 1) + ((x & 0x78) >> 3);
  } else if (mode == 0) {
    tile = ((x & 0xF8) << 1) + ((y & 0xF8) >> 3);
  } else if (mode == 1) {
    tile = ((x & 0xF8) << 1) + ((x & 0xF8) >> 1) + ((y & 0xF8) >> 3);
  } else {
    tile = ((x & 0xF8) << 1) + (x & 0xF8) + ((y & 0xF8) >> 3);
  }
  return 0x700000u + (uint32_t)s->b.scbr * 1024 + tile * (uint32_t)bits_per_pixel(s->b.scmr) * 8 + (y & 7) * 2;
}

// Planes come in pairs: 0 and 1 at +0 and +1, 2 and 3 at +16 and +17, and so on to +49 for plane
// 7.
static inline uint32_t plane_address(uint32_t row, int p) { return row + (uint32_t)(p & 1) + 16u * (uint32_t)(p >> 1); }

// Reads a pixel from the given RAM image, not s->ram, with no clocks and no buffers. Planes that
// fall outside the RAM banks add nothing. The leftmost pixel of a row is bit 7 of each plane byte.
uint8_t superfx_screen_pixel(const SuperFx *s, const uint8_t *ram, uint32_t x, uint32_t y) {
  if (!s || !ram || !s->ram_size) return 0;
  uint32_t row = pixel_address(s, x, y);
  uint8_t c = 0;
  for (int p = 0; p < bits_per_pixel(s->b.scmr); p++) {
    uint32_t a = plane_address(row, p);
    uint32_t bank = (a >> 16) & 0xFF;
    if (bank != 0x70 && bank != 0x71) continue;
    uint8_t byte = ram[(((bank & 1) << 16) | (a & 0xFFFF)) & s->ram_mask];
    c |= (uint8_t)(((byte >> (7 - (x & 7))) & 1) << p);
  }
  return c;
}

// Writes a pixel cache's eight pixels to their bitplanes, one memory cycle per plane, and empties
// the cache.
static void flush_pixel(SuperFx *s, SuperFxPixelCache *c) {
  if (!c->mask) return;
  // offset is y << 5 | x >> 3, so this recovers the row's first x and its y: offset 0x65 gives x
  // 40 and y 3.
  uint32_t x = (uint32_t)(c->offset << 3) & 0xFF, y = (uint32_t)(c->offset >> 5) & 0xFF;
  uint32_t row = pixel_address(s, x, y);
  int bpp = bits_per_pixel(s->b.scmr);
  uint64_t px;
  memcpy(&px, c->px, 8);
  // Byte k of px must hold bits 8k to 8k+7, as on a little-endian host, for the multiply below to
  // work.
  if constexpr (std::endian::native == std::endian::big) px = __builtin_bswap64(px);
  for (int p = 0; p < bpp; p++) {
    // Bit p of pixel byte k lands at bit 56 + k of the product and nowhere
    // else there: the multiplier's terms never overlap, so nothing carries.
    uint8_t data = (uint8_t)((((px >> p) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56);
    uint32_t a = plane_address(row, p);
    // With some pixels of the row unplotted, the plane byte is read back first at the cost of
    // another memory cycle, and the unplotted bits keep their RAM values.
    if (c->mask != 0xFF) {
      step_clocks(s, (uint32_t)mem_cycle(s));
      data = (uint8_t)((data & c->mask) | (bus_read(s, a) & ~c->mask));
    }
    step_clocks(s, (uint32_t)mem_cycle(s));
    bus_write(s, a, data);
  }
  // Only the mask marks emptiness; the offset stays, so a plot to the same row refills this cache.
  c->mask = 0;
}

// The colour a plot at (x, y) draws, or -1 when it draws nothing.
static inline int plot_colour(const SuperFx *s, uint32_t x, uint32_t y) {
  // With POR bit 0 clear, a zero colour draws nothing. At 2 and 4 bpp only the low nibble counts.
  // At 8 bpp the whole byte counts, or only the low nibble when POR bit 3 is set.
  uint8_t colr = s->b.colr;
  bool deep = (s->b.scmr & 3) == 3;
  if (!(s->b.por & 1)) {
    if (!deep ? (colr & 0x0F) == 0 : ((s->b.por & 8) ? (colr & 0x0F) == 0 : colr == 0)) return -1;
  }
  // POR bit 1, below 8 bpp, picks a nibble by parity: colour 0x35 gives 5 where x ^ y is even and
  // 3 where it is odd.
  if ((s->b.por & 2) && !deep) return (colr >> (4 * ((x ^ y) & 1))) & 0x0F;
  return colr;
}

// A drawn pixel enters the primary cache; a row it leaves or fills moves to
// the secondary, whose own pending pixels go to RAM first.
static inline __attribute__((always_inline)) void cache_pixel(SuperFx *s, uint8_t x, uint8_t y, uint8_t colour) {
  SuperFxPixelCache *pri = &s->b.pix[0], *sec = &s->b.pix[1];
  // One offset per group of eight pixels on a row; it fits 13 bits.
  uint16_t offset = (uint16_t)((y << 5 | x >> 3) & 0x1FFF);
  // A plot to another group moves the primary into the secondary, flushing the older secondary
  // first, and starts an empty primary.
  if (offset != pri->offset) {
    flush_pixel(s, sec);
    *sec = *pri;
    pri->offset = offset;
    pri->mask = 0;
  }
  pri->px[7 - (x & 7)] = colour;
  pri->mask |= (uint8_t)(0x80 >> (x & 7));
  // A full group moves out at once, so it reaches RAM without a read-back when it is next flushed.
  if (pri->mask == 0xFF) {
    flush_pixel(s, sec);
    *sec = *pri;
    pri->mask = 0;
  }
}

static void plot(SuperFx *s, uint8_t x, uint8_t y) {
  int colour = plot_colour(s, x, y);
  if (colour >= 0) cache_pixel(s, x, y, (uint8_t)colour);
}

// Flushes the older secondary before the primary so RAM holds every plotted pixel. It then reads
// each plane at one memory cycle per plane.
static uint8_t rpix(SuperFx *s, uint8_t x, uint8_t y) {
  flush_pixel(s, &s->b.pix[1]);
  flush_pixel(s, &s->b.pix[0]);
  uint32_t row = pixel_address(s, x, y);
  uint8_t c = 0;
  for (int p = 0; p < bits_per_pixel(s->b.scmr); p++) {
    step_clocks(s, (uint32_t)mem_cycle(s));
    c |= (uint8_t)(((bus_read(s, plane_address(row, p)) >> (7 - (x & 7))) & 1) << p);
  }
  return c;
}

// Draws into the widescreen colour buffer of a replay copy. The colour is computed at x - extra so
// the parity matches the unshifted screen. Coverage is 1 only for a nonzero colour, and plots
// outside pitch or height are dropped.
static void enhanced_plot(SuperFx *s, uint32_t x, uint32_t y) {
  int colour = plot_colour(s, x - s->extra, y);
  if (colour < 0 || x >= s->pitch || y >= s->height || !s->wide_color_a) return;
  size_t at = (size_t)x + (size_t)s->pitch * y;
  s->wide_color_a[at] = (uint8_t)colour;
  s->wide_cover_a[at] = colour != 0;
}

// [SECTION] Instructions

static inline void set_reg(SuperFx *s, unsigned n, uint16_t v) {
  // The written flag tells execute_step that R14 or R15 changed during this instruction.
  s->b.r[n].value = v;
  s->b.r[n].written = 1;
}

static inline void set_sz(SuperFx *s, uint16_t v) {
  s->b.sfr = (uint16_t)((s->b.sfr & ~(kSfrS | kSfrZ)) | (v & 0x8000 ? kSfrS : 0) | (v == 0 ? kSfrZ : 0));
}

static inline void set_flag(SuperFx *s, uint16_t flag, bool on) {
  s->b.sfr = on ? (uint16_t)(s->b.sfr | flag) : (uint16_t)(s->b.sfr & ~flag);
}

// POR bit 2 puts the source's high nibble in the low nibble, and POR bit 3 keeps its low nibble.
// Either way COLR's high nibble stays. Example: POR 4, v 0xA7 and COLR 0x30 give 0x3A.
static inline uint8_t colour_rule(const SuperFx *s, uint8_t v) {
  if (s->b.por & 4) return (uint8_t)((v >> 4) | (s->b.colr & 0xF0));
  if (s->b.por & 8) return (uint8_t)((v & 0x0F) | (s->b.colr & 0xF0));
  return v;
}

static void stop(SuperFx *s);

// Runs one instruction; false when it ends without the prefix reset.
static inline __attribute__((always_inline)) bool execute(SuperFx *s, uint8_t op) {
  SuperFxBlock &b = s->b;
  // alt is SFR bits 8 and 9; a nonzero value selects an alternate form of the opcode.
  const unsigned alt = (b.sfr >> 8) & 3;
  const unsigned n = op & 15;
  // rs is the FROM register and d the TO register. Both return to R0 after every instruction that
  // returns true.
  const uint16_t rs = b.r[b.from].value;
  const unsigned d = b.to;
  switch (op) {
  case 0x00: stop(s); return true;
  case 0x01: return true;
  // CACHE: realigns CBR to the current R15 rounded down to 16, and drops the lines only when CBR
  // actually changes.
  case 0x02:
    if (b.cbr != (b.r[15].value & 0xFFF0)) {
      b.cbr = b.r[15].value & 0xFFF0;
      invalidate_cache(s);
    }
    return true;
  // Logical shift right; the bit shifted out goes to carry.
  case 0x03: {
    uint16_t r = rs >> 1;
    set_flag(s, kSfrCy, rs & 1);
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  // Rotate left through carry.
  case 0x04: {
    uint16_t r = (uint16_t)(rs << 1 | ((b.sfr & kSfrCy) ? 1 : 0));
    set_flag(s, kSfrCy, rs & 0x8000);
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  case 0x05 ... 0x0F: {
    // The offset is the byte after the opcode; fetching it refills the pipeline. Example: a branch
    // at 0x8000 with offset -2 sets R15 to 0x8002 - 2. The byte at 0x8002 still executes next, in
    // the delay slot.
    int8_t off = (int8_t)pipe(s);
    bool sf = b.sfr & kSfrS, ov = b.sfr & kSfrOv, z = b.sfr & kSfrZ, cy = b.sfr & kSfrCy;
    bool take = false;
    switch (op) {
    case 0x05: take = true; break;
    case 0x06: take = sf == ov; break;
    case 0x07: take = sf != ov; break;
    case 0x08: take = !z; break;
    case 0x09: take = z; break;
    case 0x0A: take = !sf; break;
    case 0x0B: take = sf; break;
    case 0x0C: take = !cy; break;
    case 0x0D: take = cy; break;
    case 0x0E: take = !ov; break;
    default: take = ov; break;
    }
    if (take) set_reg(s, 15, (uint16_t)(b.r[15].value + off));
    // Branches return false, so prefix flags set before a branch stay in force after it.
    return false;
  }
  case 0x10 ... 0x1F:
    // Without the B flag this sets the destination register only. After WITH it copies the source
    // into Rn instead.
    if (!(b.sfr & kSfrB)) {
      b.to = (uint8_t)n;
      return false;
    }
    set_reg(s, n, rs);
    return true;
  case 0x20 ... 0x2F:
    // WITH makes Rn both source and destination and sets B, which turns 0x1n and 0xBn into moves.
    b.from = b.to = (uint8_t)n;
    b.sfr |= kSfrB;
    return false;
  case 0x30 ... 0x3B:
    // ram_addr_last keeps the address for SBK (0x90). ALT1 stores a byte, and every other form
    // stores a word.
    b.ram_addr_last = b.r[n].value;
    if (alt == 1) write_ram_buffer(s, b.ram_addr_last, (uint8_t)rs);
    else write_ram_word(s, b.ram_addr_last, rs);
    return true;
  // LOOP: decrements R12 and jumps to R13 while the result is nonzero. The byte after LOOP is
  // already in the pipeline and runs in the delay slot.
  case 0x3C: {
    uint16_t r = (uint16_t)(b.r[12].value - 1);
    set_reg(s, 12, r);
    set_sz(s, r);
    if (r) set_reg(s, 15, b.r[13].value);
    return true;
  }
  case 0x3D:
  case 0x3E:
  case 0x3F:
    // Each prefix clears B and sets its ALT bits; returning false keeps them for the next opcode.
    b.sfr = (uint16_t)((b.sfr & ~kSfrB) | (op == 0x3D ? kSfrAlt1 : op == 0x3E ? kSfrAlt2 : kSfrAlt1 | kSfrAlt2));
    return false;
  case 0x40 ... 0x4B: {
    b.ram_addr_last = b.r[n].value;
    // ALT1 loads a byte, and the other forms load a word through read_ram_word.
    uint16_t v = alt == 1 ? read_ram_buffer(s, b.ram_addr_last) : read_ram_word(s, b.ram_addr_last);
    set_reg(s, d, v);
    return true;
  }
  case 0x4C:
    // ALT1 is RPIX; in a widescreen replay copy it reads the wide colour buffer instead of the
    // bitplanes.
    if (alt == 1) {
      uint8_t c;
      if (s->replay_copy && s->mode == kSuperFxModeWidescreen) {
        uint32_t x = b.r[1].value, y = b.r[2].value & 0xFF;
        c = (x < s->pitch && y < s->height && s->wide_color_a) ? s->wide_color_a[x + (size_t)s->pitch * y] : 0;
      } else {
        c = rpix(s, (uint8_t)b.r[1].value, (uint8_t)b.r[2].value);
      }
      set_reg(s, d, c);
      // RPIX clears S and sets Z from the pixel value.
      set_flag(s, kSfrS, false);
      set_flag(s, kSfrZ, c == 0);
    } else {
      // PLOT draws at (R1, R2) and then advances R1, so repeated plots move rightward along a row.
      if (s->replay_copy && s->mode == kSuperFxModeWidescreen) enhanced_plot(s, b.r[1].value, b.r[2].value & 0xFF);
      else plot(s, (uint8_t)b.r[1].value, (uint8_t)b.r[2].value);
      set_reg(s, 1, (uint16_t)(b.r[1].value + 1));
    }
    return true;
  case 0x4D: {
    uint16_t r = (uint16_t)(rs >> 8 | rs << 8);
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  case 0x4E:
    // ALT1 sets POR to the low 5 bits of the source; otherwise COLOR sets COLR through the POR
    // rules.
    if (alt == 1) b.por = rs & 0x1F;
    else b.colr = colour_rule(s, (uint8_t)rs);
    return true;
  case 0x4F: {
    uint16_t r = (uint16_t)~rs;
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  case 0x50 ... 0x5F: {
    // ALT2 takes the immediate n in place of Rn, and ALT1 adds the carry in.
    uint16_t opnd = alt & 2 ? (uint16_t)n : b.r[n].value;
    uint32_t sum = (uint32_t)rs + opnd + ((alt & 1) && (b.sfr & kSfrCy) ? 1 : 0);
    uint16_t r = (uint16_t)sum;
    set_flag(s, kSfrCy, sum > 0xFFFF);
    // Overflow means the operands share a sign the result lacks: 0x7FFF + 1 gives 0x8000 with OV
    // set and Cy clear.
    set_flag(s, kSfrOv, (~(rs ^ opnd) & (opnd ^ r)) & 0x8000);
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  case 0x60 ... 0x6F: {
    // ALT2 subtracts the immediate n, ALT1 also subtracts 1 when carry is clear, and ALT3 compares
    // without storing. Carry means no borrow: 5 - 7 gives 0xFFFE with Cy clear.
    uint16_t opnd = alt == 2 ? (uint16_t)n : b.r[n].value;
    int32_t diff = (int32_t)rs - opnd - (alt == 1 && !(b.sfr & kSfrCy) ? 1 : 0);
    uint16_t r = (uint16_t)diff;
    set_flag(s, kSfrCy, diff >= 0);
    set_flag(s, kSfrOv, ((rs ^ r) & (rs ^ opnd)) & 0x8000);
    set_sz(s, r);
    if (alt != 3) set_reg(s, d, r);
    return true;
  }
  case 0x70: {
    // Takes the high byte of R7 and the high byte of R8, then sets each flag from a bit test of
    // the result.
    uint16_t r = (uint16_t)((b.r[7].value & 0xFF00) | (b.r[8].value >> 8));
    set_reg(s, d, r);
    set_flag(s, kSfrCy, r & 0xE0E0);
    set_flag(s, kSfrOv, r & 0xC0C0);
    set_flag(s, kSfrS, r & 0x8080);
    set_flag(s, kSfrZ, r & 0xF0F0);
    return true;
  }
  case 0x71 ... 0x7F: {
    uint16_t opnd = alt & 2 ? (uint16_t)n : b.r[n].value;
    // ALT1 clears the operand's bits from the source instead of keeping them; ALT2 uses the
    // immediate n.
    uint16_t r = (alt & 1) ? (uint16_t)(rs & ~opnd) : (uint16_t)(rs & opnd);
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  case 0x80 ... 0x8F: {
    uint16_t opnd = alt & 2 ? (uint16_t)n : b.r[n].value;
    // Default is a signed 8-by-8 multiply, ALT1 unsigned: 0xFF times 2 gives 0xFFFE signed and
    // 0x01FE unsigned.
    uint16_t r = (alt & 1) ? (uint16_t)((uint8_t)rs * (uint8_t)opnd)
                           : (uint16_t)((int8_t)(uint8_t)rs * (int8_t)(uint8_t)opnd);
    set_reg(s, d, r);
    set_sz(s, r);
    // Without CFGR bit 5 a multiply takes one extra cache cycle.
    if (!(b.cfgr & 0x20)) step_clocks(s, (uint32_t)cache_cycle(s));
    return true;
  }
  // SBK: stores the source word at the address of the last RAM load or store.
  case 0x90: write_ram_word(s, b.ram_addr_last, rs); return true;
  // LINK: R11 gets R15 plus n.
  case 0x91 ... 0x94: set_reg(s, 11, (uint16_t)(b.r[15].value + n)); return true;
  case 0x95: {
    uint16_t r = (uint16_t)(int16_t)(int8_t)(uint8_t)rs;
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  case 0x96: {
    // ALT1 turns -1 into 0 instead of -1; other values shift arithmetically.
    uint16_t r = (alt == 1 && rs == 0xFFFF) ? 0 : (uint16_t)((int16_t)rs >> 1);
    set_flag(s, kSfrCy, rs & 1);
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  case 0x97: {
    uint16_t r = (uint16_t)(rs >> 1 | ((b.sfr & kSfrCy) ? 0x8000 : 0));
    set_flag(s, kSfrCy, rs & 1);
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  case 0x98 ... 0x9D:
    // ALT1 is a long jump: PBR from Rn, R15 from the source, and CBR from the source aligned to
    // 16. Because the bank changes, the whole cache is dropped.
    if (alt == 1) {
      b.pbr = b.r[n].value & 0x7F;
      b.cbr = rs & 0xFFF0;
      invalidate_cache(s);
      set_reg(s, 15, rs);
    } else {
      // Otherwise R15 takes Rn, and the byte already in the pipeline still runs.
      set_reg(s, 15, b.r[n].value);
    }
    return true;
  case 0x9E: {
    uint16_t r = rs & 0xFF;
    set_reg(s, d, r);
    // S follows bit 7 of the byte, not bit 15.
    set_flag(s, kSfrS, r & 0x80);
    set_flag(s, kSfrZ, r == 0);
    return true;
  }
  case 0x9F: {
    // Signed 16-by-16 multiply with R6; the high word goes to the destination, and ALT1 also puts
    // the low word in R4. Example: 0x4000 times 0x4000 gives 0x1000 and R4 0.
    int32_t p = (int32_t)(int16_t)rs * (int16_t)b.r[6].value;
    if (alt == 1) set_reg(s, 4, (uint16_t)p);
    uint16_t r = (uint16_t)((uint32_t)p >> 16);
    set_reg(s, d, r);
    set_flag(s, kSfrCy, p & 0x8000);
    set_flag(s, kSfrS, p < 0);
    set_flag(s, kSfrZ, r == 0);
    // 3 or 7 extra cycles depending on CFGR bit 5, doubled at the slow clock.
    uint32_t cost = (b.cfgr & 0x20) ? 3 : 7;
    step_clocks(s, (b.clsr & 1) ? cost : cost * 2);
    return true;
  }
  case 0xA0 ... 0xAF: {
    // One byte operand. ALT0 loads it sign-extended. ALT2 stores Rn at twice its value, so 0x10
    // addresses 0x20, and the other forms load from there.
    uint8_t imm = pipe(s);
    if (alt == 0) {
      set_reg(s, n, (uint16_t)(int16_t)(int8_t)imm);
    } else if (alt == 2) {
      b.ram_addr_last = (uint16_t)(imm << 1);
      write_ram_word(s, b.ram_addr_last, b.r[n].value);
    } else {
      b.ram_addr_last = (uint16_t)(imm << 1);
      set_reg(s, n, read_ram_word(s, b.ram_addr_last));
    }
    return true;
  }
  case 0xB0 ... 0xBF: {
    // FROM without B selects the source register; after WITH this moves Rn to the destination and
    // sets OV from bit 7.
    if (!(b.sfr & kSfrB)) {
      b.from = (uint8_t)n;
      return false;
    }
    uint16_t r = b.r[n].value;
    set_reg(s, d, r);
    set_flag(s, kSfrOv, r & 0x80);
    set_sz(s, r);
    return true;
  }
  case 0xC0: {
    uint16_t r = rs >> 8;
    set_reg(s, d, r);
    set_flag(s, kSfrS, rs & 0x8000);
    set_flag(s, kSfrZ, r == 0);
    return true;
  }
  // ALT1 gives XOR instead of OR; ALT2 uses the immediate n.
  case 0xC1 ... 0xCF: {
    uint16_t opnd = alt & 2 ? (uint16_t)n : b.r[n].value;
    uint16_t r = (alt & 1) ? (uint16_t)(rs ^ opnd) : (uint16_t)(rs | opnd);
    set_reg(s, d, r);
    set_sz(s, r);
    return true;
  }
  // INC covers R0–R14; 0xDF has its own meaning.
  case 0xD0 ... 0xDE: {
    uint16_t r = (uint16_t)(b.r[n].value + 1);
    set_reg(s, n, r);
    set_sz(s, r);
    return true;
  }
  case 0xDF:
    // ALT2 and ALT3 wait out the pending transfer, so it completes under the old bank. ALT2 then
    // sets RAMBR and ALT3 sets ROMBR.
    if (alt == 2) {
      sync_ram(s);
      b.rambr = rs & 1;
    } else if (alt == 3) {
      sync_rom(s);
      b.rombr = rs & 0x7F;
    } else {
      // Any other form is GETC: COLR from the ROM buffer through the POR rules, stalling for a
      // read in flight.
      b.colr = colour_rule(s, read_rom_buffer(s));
    }
    return true;
  case 0xE0 ... 0xEE: {
    uint16_t r = (uint16_t)(b.r[n].value - 1);
    set_reg(s, n, r);
    set_sz(s, r);
    return true;
  }
  case 0xEF: {
    // GETB family: ALT1 fills the high byte and ALT2 the low byte, each keeping the other byte of
    // the source. ALT3 sign-extends.
    uint8_t v = read_rom_buffer(s);
    uint16_t r;
    switch (alt) {
    case 0: r = v; break;
    case 1: r = (uint16_t)(v << 8 | (rs & 0xFF)); break;
    case 2: r = (uint16_t)((rs & 0xFF00) | v); break;
    default: r = (uint16_t)(int16_t)(int8_t)v; break;
    }
    set_reg(s, d, r);
    return true;
  }
  default: {  // $F0-$FF
    // Two operand bytes, low first, each refilling the pipeline. ALT2 stores Rn at that address,
    // and the other nonzero forms load from it.
    uint8_t lo = pipe(s);
    uint8_t hi = pipe(s);
    uint16_t w = (uint16_t)(lo | hi << 8);
    if (alt == 0) {
      set_reg(s, n, w);
    } else if (alt == 2) {
      b.ram_addr_last = w;
      write_ram_word(s, w, b.r[n].value);
    } else {
      b.ram_addr_last = w;
      set_reg(s, n, read_ram_word(s, w));
    }
    return true;
  }
  }
}

static void stop(SuperFx *s) {
  SuperFxBlock &b = s->b;
  // Clears G and any prefix. Unless CFGR bit 7 masks it, SFR's IRQ flag and the irq line rise
  // until the main CPU reads SFR's high byte.
  b.sfr &= (uint16_t)~(kSfrG | kSfrAlt1 | kSfrAlt2 | kSfrB);
  if (!(b.cfgr & 0x80)) {
    b.sfr |= kSfrIrq;
    b.irq = 1;
  }
  // A later start then runs this no-op first while it fetches the opcode at R15.
  b.pipe = 0x01;
  if (s_jobs.owner == s && s_jobs.head) {
    SuperFxJob &j = s_jobs.ring[(s_jobs.head - 1) % kJobRing];
    // The stop time is the clock the STOP was reached at: the last sync target less the unspent
    // budget. It is only set once per job.
    if (j.stop == 0) j.stop = b.last_target - (uint64_t)(b.budget > 0 ? b.budget : 0);
  }
  // With no pipeline address, no hook can fire while the chip is stopped.
  s->pipe_addr = kNoPipe;
  // A STOP that ends a job snapshotted by widescreen_trigger makes a widescreen frame due;
  // superfx_sync serves it after the run.
  if (s->snapshot_taken) {
    s->snapshot_taken = 0;
    if (s->mode == kSuperFxModeWidescreen) s->frame_done = 1;
  }
  // Only a start callback that answered 1 turns this STOP into a pending replay run.
  if (s->replay && s->replay->start_result == 1) {
    s->replay->start_result = 0;
    s->replay->pending = 1;
  }
}

// True when the hook redirected the GSU, which ends the step.
static bool run_hooks(SuperFx *s) {
  for (uint16_t i = 0; i < s->hook_count; i++) {
    // pipe_addr is where the byte now in the pipeline came from, so a hook fires before that
    // instruction runs. Only the first hook at the address is called.
    if (s->hooks[i].address != s->pipe_addr) continue;
    s->redirect = 0;
    s->hooks[i].callback(s, s->pipe_addr, s->hooks[i].user);
    if (!s->redirect) return false;
    s->redirect = 0;
    // The redirect refills the pipeline from the new address in the current bank and leaves R15
    // one past it, as a normal fetch would. The step ends there, and nothing executes.
    uint16_t a = s->redirect_addr;
    s->pipe_addr = (uint32_t)s->b.pbr << 16 | a;
    s->b.pipe = read_opcode(s, a);
    s->b.r[15].value = (uint16_t)(a + 1);
    return true;
  }
  return false;
}

// A stopped chip spends 6 clocks a step while both buffers keep draining.
static inline void idle_step(SuperFx *s) {
  SuperFxBlock &b = s->b;
  if (b.rom_countdown) {
    bool done = b.rom_countdown <= 6;
    b.rom_countdown = done ? 0 : b.rom_countdown - 6;
    if (done) latch_rom(s);
  }
  if (b.ram_countdown) {
    bool done = b.ram_countdown <= 6;
    b.ram_countdown = done ? 0 : b.ram_countdown - 6;
    if (done) land_ram(s);
  }
  b.budget -= 6;
}

// One instruction of a running GSU once the hooks had their turn.
static inline __attribute__((always_inline)) void execute_step(SuperFx *s) {
  SuperFxBlock &b = s->b;
  // Read everything the trace needs before the byte stores below, which the
  // compiler must assume may change any of it.
  const uint64_t step = s->steps + 1;
  const uint8_t op = b.pipe;
  const uint16_t pc = b.r[15].value;
  const uint16_t sfr = b.sfr;
  const uint8_t pbr = b.pbr;
  s->steps = step;
  // A ring of 256 trace entries, indexed by the low byte of the step count.
  SuperFxTrace &t = s->trace[step & 255];
  t.step = step;
  t.r15 = pc;
  t.sfr = sfr;
  t.pbr = pbr;
  t.opcode = op;
  // pipe_addr becomes the address of the newly fetched byte.
  s->pipe_addr = (uint32_t)pbr << 16 | pc;
  b.pipe = read_opcode(s, pc);
  // Clearing the flags first means only this instruction's writes to R14 and R15 count below.
  b.r[14].written = 0;
  b.r[15].written = 0;
  if (execute(s, op)) {
    // Only complete instructions drop the prefixes and return FROM and TO to R0.
    b.sfr &= (uint16_t)~(kSfrAlt1 | kSfrAlt2 | kSfrB);
    b.from = b.to = 0;
  }
  // Any change to R14 starts a ROM buffer read, which a later GETB or GETC stalls for.
  if (b.r[14].written) start_rom_read(s);
  // A jump already set R15; otherwise it moves past the byte just fetched.
  if (!b.r[15].written) b.r[15].value++;
}

static inline __attribute__((always_inline)) void run_one_inline(SuperFx *s) {
  if (!(s->b.sfr & kSfrG)) {
    idle_step(s);
    return;
  }
  if (s->hook_count && run_hooks(s)) return;
  execute_step(s);
}

// An out-of-line copy for the single step and the replay copies.
static void run_one(SuperFx *s) { run_one_inline(s); }

// Charges the step's clocks to the budget without adding any clocks.
void superfx_step(SuperFx *s) {
  if (s) run_one(s);
}

// [SECTION] Synchronisation

static void serve_widescreen_frame(SuperFx *s);
static void serve_replay(SuperFx *s);

// A stopped GSU only drains its buffers, 6 clocks a step: k steps at once
// give exactly what k single steps give.
static uint32_t idle_steps(SuperFx *s, uint32_t limit) {
  SuperFxBlock &b = s->b;
  // Under 6 clocks no step runs, matching the check in superfx_sync.
  if (b.budget < 6 || !limit) return 0;
  // Number of steps that each find at least 6 clocks: budget 20 gives 14 / 6 + 1 = 3 steps,
  // leaving 2, the same as 20 → 14 → 8 → 2.
  uint64_t k = (uint64_t)(b.budget - 6) / 6 + 1;
  if (k > limit) k = limit;
  uint64_t spent = k * 6;
  if (b.rom_countdown) {
    if (b.rom_countdown <= spent) {
      b.rom_countdown = 0;
      latch_rom(s);
    } else {
      b.rom_countdown -= (uint32_t)spent;
    }
  }
  if (b.ram_countdown) {
    if (b.ram_countdown <= spent) {
      b.ram_countdown = 0;
      land_ram(s);
    } else {
      b.ram_countdown -= (uint32_t)spent;
    }
  }
  b.budget -= (int64_t)spent;
  return (uint32_t)k;
}

// The two opcodes whose pair run_span runs in bulk.
enum : uint8_t { kOpLoop = 0x3C, kOpPlot = 0x4C };

// True when the LOOP in the pipeline starts a span: R13 points at that LOOP
// (R15 - 1), PLOT follows it, both bytes sit in valid cache lines, neither
// buffer is busy and PLOT draws into RAM. Then the pair repeats unchanged
// until R12 runs out: nothing in it can change the cache, start a buffer or
// stop the GSU.
static inline bool span_ready(const SuperFx *s) {
  const SuperFxBlock &b = s->b;
  const uint16_t at = b.r[15].value, loop_at = (uint16_t)(at - 1);
  if (b.r[13].value != loop_at || b.rom_countdown || b.ram_countdown) return false;
  // In a widescreen replay copy PLOT goes to enhanced_plot instead of the pixel caches, so no span
  // runs there.
  if (s->replay_copy && s->mode == kSuperFxModeWidescreen) return false;
  const uint16_t off = (uint16_t)(loop_at - b.cbr);
  // off below 511 keeps off + 1 inside the cache. The two bytes may sit in different lines, so
  // both lines are checked.
  if (off >= 511 || !b.cache_valid[off >> 4] || !b.cache_valid[(off + 1) >> 4]) return false;
  return b.cache[off] == kOpLoop && b.cache[off + 1] == kOpPlot;
}

// Runs the steps of a span (span_ready) exactly as execute_step would, a
// LOOP and its PLOT at a time, until R12 reaches 0, the budget falls below
// 6 or `limit` steps ran; returns the steps run, at least one.
static uint32_t run_span(SuperFx *s, uint32_t limit) {
  SuperFxBlock &b = s->b;
  const uint16_t at = b.r[15].value, loop_at = (uint16_t)(at - 1);
  const uint8_t pbr = b.pbr;
  // Both bytes come from valid lines, so each step costs one cache cycle.
  const uint32_t cost = (uint32_t)cache_cycle(s);
  const uint32_t plot_addr = (uint32_t)pbr << 16 | at, loop_addr = (uint32_t)pbr << 16 | loop_at;
  // LOOP clears the prefixes and sets S and Z from R12. PLOT leaves them as LOOP set them.
  const uint16_t reset = (uint16_t)~(kSfrAlt1 | kSfrAlt2 | kSfrB | kSfrS | kSfrZ);
  uint64_t step = s->steps;
  // R12, R1 and SFR live in locals through the span; leave writes them back.
  uint16_t sfr = b.sfr, r12 = b.r[12].value, r1 = b.r[1].value;
  const uint8_t r2 = (uint8_t)b.r[2].value;
  // Nothing in a span changes the colour rules: a PLOT's colour depends
  // only on whether x ^ y is odd.
  const int colours[2] = {plot_colour(s, 0, 0), plot_colour(s, 1, 0)};
  uint32_t n = 0;
  bool jumped;
  // One step's trace entry, as the single step writes it.
  auto trace = [&](uint16_t r15, uint8_t opcode) {
    SuperFxTrace &t = s->trace[++step & 255];
    t.step = step;
    t.r15 = r15;
    t.sfr = sfr;
    t.pbr = pbr;
    t.opcode = opcode;
  };
  // The registers and pipeline as the single steps leave them where the
  // span ends, with r15 and the opcode in the pipeline as given.
  auto leave = [&](uint16_t r15, bool r15_written, uint8_t pipe, uint32_t pipe_addr) {
    s->steps = step;
    b.sfr = sfr;
    b.r[12].value = r12;
    b.r[12].written = 1;
    b.r[1].value = r1;
    b.r[14].written = 0;
    b.r[15].value = r15;
    b.r[15].written = r15_written;
    b.from = b.to = 0;
    b.pipe = pipe;
    s->pipe_addr = pipe_addr;
    return n;
  };
  for (;;) {
    // LOOP, fetching the PLOT behind it.
    trace(at, kOpLoop);
    b.budget -= cost;
    r12--;
    // S and Z from R12, as set_sz gives them.
    sfr = (uint16_t)((sfr & reset) | (r12 & 0x8000 ? kSfrS : 0) | (r12 == 0 ? kSfrZ : 0));
    n++;
    // A nonzero R12 sends R15 back to R13, the LOOP's own address.
    jumped = r12 != 0;
    // Stopping after a LOOP keeps its PLOT in the pipeline for the next step.
    if (!jumped || n >= limit || b.budget < 6) break;
    // PLOT in the delay slot, fetching the LOOP again.
    trace(loop_at, kOpPlot);
    b.budget -= cost;
    const int colour = colours[(r1 ^ r2) & 1];
    // cache_pixel may flush a pixel cache and charge memory cycles, as the single step would.
    if (colour >= 0) cache_pixel(s, (uint8_t)r1, r2, (uint8_t)colour);
    r1++;
    b.r[1].written = 1;
    n++;
    // Ended after a PLOT: the LOOP is in the pipeline again.
    if (n >= limit || b.budget < 6) return leave(at, false, kOpLoop, loop_addr);
  }
  // Ended after a LOOP: its PLOT is in the pipeline.
  return leave(jumped ? loop_at : (uint16_t)(at + 1), jumped, kOpPlot, plot_addr);
}

// Steps of a running GSU, at least one, until the budget falls below 6, the
// GSU stops or `limit` steps ran; returns the steps run.
static uint32_t run_running(SuperFx *s, uint32_t limit) {
  SuperFxBlock &b = s->b;
  uint32_t n = 0;
  // With hooks present every step checks them and spans are skipped, so a hook inside a loop still
  // fires.
  if (s->hook_count) {
    do {
      if (!run_hooks(s)) execute_step(s);
      n++;
    } while (n < limit && b.budget >= 6 && (b.sfr & kSfrG));
    return n;
  }
  do {
    // plain_steps turns spans off and leaves only single steps.
    if (b.pipe == kOpLoop && !s->plain_steps && span_ready(s)) {
      n += run_span(s, limit - n);
    } else {
      execute_step(s);
      n++;
    }
  } while (n < limit && b.budget >= 6 && (b.sfr & kSfrG));
  return n;
}

// target is a master-clock count. An earlier target than the last restarts the count with no
// budget and runs nothing. Otherwise the gap is added to a budget that can carry a debt or surplus
// between calls. Example: last 1000 and target 1010 add 10 clocks, enough for one step.
void superfx_sync(SuperFx *s, uint64_t target) {
  if (!s) return;
  SuperFxBlock &b = s->b;
  if (target < b.last_target) {
    b.last_target = target;
    b.budget = 0;
    return;
  }
  b.budget += (int64_t)(target - b.last_target);
  b.last_target = target;
  uint32_t steps = 0;
  while (b.budget >= 6 && steps < kStepsPerCall) {
    if (!(b.sfr & kSfrG)) {
      // stepwise_idle selects single idle steps; the batch takes everything left at once and ends
      // the call.
      if (!s->stepwise_idle) {
        steps += idle_steps(s, kStepsPerCall - steps);
        break;
      }
      idle_step(s);
      steps++;
      continue;
    }
    steps += run_running(s, kStepsPerCall - steps);
    // Only STOP makes either due, and STOP ends the run above.
    if (s->frame_done) serve_widescreen_frame(s);
    if (s->replay && s->replay->pending) serve_replay(s);
  }
}

// [SECTION] Main-CPU access

static void start_job(SuperFx *s) {
  // Sets G, takes over the job log, and records the start clock and the 24-bit start address,
  // PBR:R15.
  s->b.sfr |= kSfrG;
  s_jobs.owner = s;
  SuperFxJob &j = s_jobs.ring[s_jobs.head % kJobRing];
  s_jobs.head++;
  j.start = s->b.last_target;
  j.stop = 0;
  j.address = (uint32_t)s->b.pbr << 16 | s->b.r[15].value;
}

static void widescreen_trigger(SuperFx *s);
static void replay_trigger(SuperFx *s);

uint8_t superfx_cpu_read_io(SuperFx *s, uint16_t addr) {
  if (!s) return 0;
  SuperFxBlock &b = s->b;
  // Only the low 10 bits count, folding every address into 3000–33FF.
  uint16_t a = (uint16_t)(0x3000 + (addr & 0x3FF));
  // 3000–301F are R0–R15 as byte pairs, low byte at the even address: 301F is R15's high byte.
  if (a < 0x3020) {
    uint16_t v = b.r[(a >> 1) & 15].value;
    return (uint8_t)(a & 1 ? v >> 8 : v);
  }
  // 3100–32FF show the cache relative to CBR: with CBR 0x0010, address 3100 reads cache byte 0x10.
  if (a >= 0x3100 && a < 0x3300) return b.cache[((a - 0x3100) + b.cbr) & 0x1FF];
  switch (a) {
  case 0x3030: return (uint8_t)b.sfr;
  // Reading SFR's high byte acknowledges the IRQ.
  case 0x3031: {
    uint8_t v = (uint8_t)(b.sfr >> 8);
    b.sfr &= (uint16_t)~kSfrIrq;
    b.irq = 0;
    return v;
  }
  case 0x3034: return b.pbr;
  case 0x3036: return b.rombr;
  case 0x303B: return b.vcr;
  case 0x303C: return b.rambr;
  case 0x303E: return (uint8_t)b.cbr;
  case 0x303F: return (uint8_t)(b.cbr >> 8);
  default: return 0;
  }
}

void superfx_cpu_write_io(SuperFx *s, uint16_t addr, uint8_t value) {
  if (!s) return;
  SuperFxBlock &b = s->b;
  uint16_t a = (uint16_t)(0x3000 + (addr & 0x3FF));
  if (a < 0x3020) {
    unsigned n = (a >> 1) & 15;
    uint16_t v = b.r[n].value;
    b.r[n].value = a & 1 ? (uint16_t)((v & 0x00FF) | value << 8) : (uint16_t)((v & 0xFF00) | value);
    b.r[n].written = 1;
    // Writing either byte of R14 starts a ROM buffer read.
    if (n == 14) start_rom_read(s);
    // Writing R15's high byte starts the GSU. The low byte goes first, then the job is logged and
    // both enhancement triggers are checked against the start address.
    if (a == 0x301F) {
      start_job(s);
      widescreen_trigger(s);
      replay_trigger(s);
    }
    return;
  }
  if (a >= 0x3100 && a < 0x3300) {
    unsigned i = ((a - 0x3100) + b.cbr) & 0x1FF;
    b.cache[i] = value;
    // A line becomes valid only when its last byte is written, so a line is fully written before
    // fetches trust it.
    if ((i & 15) == 15) b.cache_valid[i >> 4] = 1;
    return;
  }
  switch (a) {
  case 0x3030: {
    bool was_running = b.sfr & kSfrG;
    // Writes the low byte and keeps the high byte.
    b.sfr = (uint16_t)((b.sfr & 0xFF00) | value);
    // Clearing G here resets CBR and drops the cache. It does not pass through stop, so no IRQ
    // rises and no job stop time is written.
    if (was_running && !(value & kSfrG)) {
      b.cbr = 0;
      invalidate_cache(s);
    }
    break;
  }
  case 0x3031: b.sfr = (uint16_t)((b.sfr & 0x00FF) | value << 8); break;
  case 0x3033: b.bramr = value & 1; break;
  case 0x3034:
    b.pbr = value & 0x7F;
    // A new program bank makes every cached line stale.
    invalidate_cache(s);
    break;
  case 0x3037: b.cfgr = value & 0xA0; break;
  case 0x3038: b.scbr = value; break;
  case 0x3039: b.clsr = value & 1; break;
  case 0x303A: b.scmr = value & 0x3F; break;
  default: break;
  }
}

uint8_t superfx_cpu_read_rom(SuperFx *s, uint32_t offset, uint8_t open_bus) {
  if (!s || !s->rom_size) return 0;
  // While running with SCMR bit 4 set, the main CPU reads a fixed 16-entry table indexed by the
  // low 4 bits of the offset, not ROM.
  if ((s->b.sfr & kSfrG) && (s->b.scmr & 0x10)) {
    static const uint8_t kWhileBusy[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
    return kWhileBusy[offset & 15];
  }
  return s->rom[offset & s->rom_mask];
}

// A running GSU with SCMR's RAN bit set owns the RAM: the main CPU reads
// the open bus there.
static inline bool gsu_holds_ram(const SuperFx *s) { return (s->b.sfr & kSfrG) && (s->b.scmr & 0x08); }

uint8_t superfx_cpu_read_ram(SuperFx *s, uint32_t offset, uint8_t open_bus) {
  if (!s || !s->ram_size) return 0;
  // Reads return open_bus while the GSU holds RAM.
  if (gsu_holds_ram(s)) return open_bus;
  return s->ram[offset & s->ram_mask];
}

uint32_t superfx_cpu_read_ram_run(SuperFx *s, uint32_t offset, uint8_t *out, uint32_t n) {
  if (!s || !s->ram_size || gsu_holds_ram(s)) return 0;
  // Copies up to n bytes, stopping at the end of RAM without wrapping: mask 0x1FFFF, offset
  // 0x1FFF0 and n 32 copy 16.
  const uint32_t at = offset & s->ram_mask, room = s->ram_mask - at + 1;
  if (n > room) n = room;
  memcpy(out, s->ram + at, n);
  return n;
}

void superfx_cpu_write_ram(SuperFx *s, uint32_t offset, uint8_t value) {
  if (s && s->ram_size) s->ram[offset & s->ram_mask] = value;
}

bool superfx_is_running(SuperFx *s) { return s && (s->b.sfr & kSfrG); }
bool superfx_irq_pending(SuperFx *s) { return s && s->b.irq; }

bool superfx_needs_lockstep(SuperFx *s) {
  if (!s) return false;
  const SuperFxBlock &b = s->b;
  // True while an IRQ is pending, while a running GSU will raise one on STOP, while hooks exist,
  // or while any enhancement mode is on.
  return b.irq || ((b.sfr & kSfrG) && !(b.cfgr & 0x80)) || s->hook_count || s->mode != kSuperFxModeOff;
}

uint16_t superfx_reg(SuperFx *s, int n) { return s ? s->b.r[n & 15].value : 0; }

void superfx_set_reg(SuperFx *s, int n, uint16_t value) {
  if (!s) return;
  // The written flag stays unset, but writing R14 still starts a ROM buffer read.
  s->b.r[n & 15].value = value;
  if ((n & 15) == 14) start_rom_read(s);
}

uint8_t superfx_ram_peek(SuperFx *s, uint16_t addr) {
  if (!s || !s->ram_size) return 0;
  // A posted byte for this address that has not landed is returned in place of RAM, so the view
  // includes the pending store.
  if (s->b.ram_countdown && s->b.ram_buf_addr == addr) return s->b.ram_buf_byte;
  return s->ram[((uint32_t)(s->b.rambr & 1) << 16 | addr) & s->ram_mask];
}

// [SECTION] Hooks, job log and state

bool superfx_set_pc_hook(SuperFx *s, uint32_t address, SuperFxPcHookFn callback, void *user) {
  if (!s) return false;
  // Addresses are 24-bit bank:offset values, compared with pipe_addr.
  address &= 0xFFFFFF;
  for (uint16_t i = 0; i < s->hook_count; i++) {
    if (s->hooks[i].address != address) continue;
    if (callback) {
      s->hooks[i].callback = callback;
      s->hooks[i].user = user;
    } else {
      // A null callback removes the hook by moving the last hook into its slot, so hook order is
      // not kept.
      s->hooks[i] = s->hooks[--s->hook_count];
    }
    return true;
  }
  // Removing an absent hook succeeds and does nothing.
  if (!callback) return true;
  if (s->hook_count == s->hook_cap) {
    // Capacity starts at 8 and doubles, failing past 65535 because hook_cap is 16-bit.
    uint32_t cap = s->hook_cap ? (uint32_t)s->hook_cap * 2 : 8;
    if (cap > 0xFFFF) return false;
    SuperFxPcHook *grown = (SuperFxPcHook *)realloc(s->hooks, cap * sizeof(SuperFxPcHook));
    if (!grown) return false;
    s->hooks = grown;
    s->hook_cap = (uint16_t)cap;
  }
  s->hooks[s->hook_count++] = SuperFxPcHook{address, 0, callback, user};
  return true;
}

void superfx_clear_pc_hooks(SuperFx *s) {
  // Keeps the allocation for later hooks.
  if (s) s->hook_count = 0;
}

void superfx_hook_redirect(SuperFx *s, uint16_t address) {
  if (!s) return;
  // Only honoured inside a hook callback: run_hooks clears the flag before each call and reads it
  // after.
  s->redirect = 1;
  s->redirect_addr = address;
}

// Copies, oldest first, the latest min(n, jobs started, 4096) jobs. Example: with head 5000 and n
// 10 it copies jobs 4990–4999, found at those numbers mod 4096.
int superfx_job_log(SuperFxJob *out, int n) {
  if (!out || n <= 0) return 0;
  uint32_t count = s_jobs.head < (uint32_t)kJobRing ? s_jobs.head : (uint32_t)kJobRing;
  if ((uint32_t)n < count) count = (uint32_t)n;
  for (uint32_t i = 0; i < count; i++) out[i] = s_jobs.ring[(s_jobs.head - count + i) % kJobRing];
  return (int)count;
}

static bool block_acceptable(const SuperFxBlock &b) {
  // Rejects loaded values that would index past arrays: FROM and TO index the 16 registers, and
  // RAMBR picks one of two banks.
  if (b.from > 15 || b.to > 15 || b.rambr > 1) return false;
  for (const SuperFxPixelCache &c : b.pix) {
    // An empty cache, offset 0xFFFF, must have no pixels; any other offset must fit in 13 bits.
    if (c.offset == 0xFFFF ? c.mask != 0 : c.offset > 0x1FFF) return false;
  }
  return true;
}

int superfx_saveload(SuperFx *s, StateStream *st) {
  if (!s || !st) return 0;
  if (st->saving) {
    // Saving writes the register block as raw bytes.
    state_transfer(st, &s->b, sizeof s->b);
    return 0;
  }
  SuperFxBlock loaded;
  memcpy(&loaded, &s->b, sizeof loaded);
  state_transfer(st, &loaded, sizeof loaded);
  if (st->failed) return 0;
  if (!block_acceptable(loaded)) {
    RtlStateStreamFail(st);
    return 0;
  }
  // An identical block returns 0 and leaves the chip alone; a changed block returns 1.
  if (!memcmp(&loaded, &s->b, sizeof loaded)) return 0;
  s->b = loaded;
  // Rebuilds pipe_addr as execute_step leaves it, one below R15 while running, and drops any
  // redirect.
  s->pipe_addr = (s->b.sfr & kSfrG) ? ((uint32_t)s->b.pbr << 16 | (uint16_t)(s->b.r[15].value - 1)) : kNoPipe;
  s->redirect = 0;
  return 1;
}

// [SECTION] Enhancements

namespace {

// A copy that runs on its own RAM: no replay record, no enhancement, no hooks.
void make_plain_copy(SuperFx *out, const SuperFx *live, uint8_t *ram) {
  *out = *live;
  // The copy's stores go to its own RAM; it shares the ROM, which the GSU only reads.
  out->ram = ram;
  out->replay = nullptr;
  out->mode = kSuperFxModeOff;
  out->wide_color_a = out->wide_cover_a = out->wide_color_b = out->wide_cover_b = nullptr;
  out->snap = nullptr;
  out->snap_ram = nullptr;
  out->snapshot_taken = out->frame_done = out->replay_copy = out->frame_ready = out->frame_finished = 0;
  out->hooks = nullptr;
  out->hook_count = out->hook_cap = 0;
}

// Runs a copy to its STOP; false when it is still running after the guard.
bool run_to_stop(SuperFx *copy) {
  for (uint32_t i = 0; i < kReplayGuard && (copy->b.sfr & kSfrG); i++) run_one(copy);
  return !(copy->b.sfr & kSfrG);
}

bool read_word(const SuperFx *s, const uint8_t *ram, uint16_t offset, uint16_t *out) {
  // Little-endian word; fails when its second byte would lie past the RAM size.
  if ((uint32_t)offset + 1 >= s->ram_size) return false;
  *out = (uint16_t)(ram[offset] | ram[offset + 1] << 8);
  return true;
}

void write_word(const SuperFx *s, uint8_t *ram, uint16_t offset, uint16_t v) {
  // Words that would run past the RAM size are skipped.
  if ((uint32_t)offset + 1 >= s->ram_size) return;
  ram[offset] = (uint8_t)v;
  ram[offset + 1] = (uint8_t)(v >> 8);
}

void clear_widescreen_state(SuperFx *s) {
  // Drops widescreen geometry and frame progress but keeps the buffers.
  s->pitch = s->extra = 0;
  s->height = 0;
  s->snapshot_taken = s->frame_done = s->replay_copy = s->frame_ready = s->frame_finished = 0;
  s->zero_count = 0;
}

void free_wide(SuperFx *s) {
  free(s->wide_color_a);
  free(s->wide_cover_a);
  free(s->wide_color_b);
  free(s->wide_cover_b);
  free(s->snap);
  free(s->snap_ram);
  s->wide_color_a = s->wide_cover_a = s->wide_color_b = s->wide_cover_b = nullptr;
  s->snap = nullptr;
  s->snap_ram = nullptr;
}

}  // namespace

void superfx_set_enhancement_mode(SuperFx *s, uint32_t mode) {
  if (!s) return;
  // Out-of-range modes select 0. Any change cancels a pending replay and widescreen frame
  // progress.
  if (mode >= 3) mode = 0;
  if (mode == s->mode) return;
  s->mode = mode;
  if (s->replay) s->replay->start_result = s->replay->pending = 0;
  clear_widescreen_state(s);
}

uint32_t superfx_get_enhancement_mode(SuperFx *s) { return s ? s->mode : 0; }

void superfx_set_widescreen(SuperFx *s, uint16_t extra, uint8_t trigger_bank, uint16_t trigger_addr,
                            uint16_t left_offset, uint16_t right_offset, uint8_t height) {
  if (!s) return;
  // Outside widescreen mode, only extra is cleared, which keeps widescreen_trigger from firing.
  if (s->mode != kSuperFxModeWidescreen) {
    s->extra = 0;
    return;
  }
  if (extra > 288) extra = 288;
  if (height > kSuperFxWideRows) height = (uint8_t)kSuperFxWideRows;
  // extra 0 cancels a frame in progress; a changed extra invalidates published frames, which have
  // the old width.
  if (extra == 0) {
    s->frame_finished = s->snapshot_taken = s->frame_done = s->replay_copy = s->frame_ready = 0;
  } else if (extra != s->extra) {
    s->frame_ready = s->frame_finished = 0;
  }
  s->extra = extra;
  s->trig_bank = trigger_bank;
  s->trig_addr = trigger_addr;
  s->left_off = left_offset;
  s->right_off = right_offset;
  s->height = height;
  // Buffers are allocated once; if any allocation fails, all are freed and extra drops to 0, so no
  // trigger fires.
  if (extra && !s->wide_color_a) {
    s->wide_color_a = (uint8_t *)calloc(kWideBytes, 1);
    s->wide_cover_a = (uint8_t *)calloc(kWideBytes, 1);
    s->wide_color_b = (uint8_t *)calloc(kWideBytes, 1);
    s->wide_cover_b = (uint8_t *)calloc(kWideBytes, 1);
    s->snap = (SuperFx *)calloc(1, sizeof(SuperFx));
    s->snap_ram = (uint8_t *)calloc(s->ram_size ? s->ram_size : 1, 1);
    if (!s->wide_color_a || !s->wide_cover_a || !s->wide_color_b || !s->wide_cover_b || !s->snap || !s->snap_ram) {
      free_wide(s);
      s->extra = 0;
    }
  }
}

void superfx_set_widescreen_replay_zero_words(SuperFx *s, const uint16_t *offsets, int n) {
  if (!s) return;
  if (s->mode != kSuperFxModeWidescreen || !offsets || n <= 0) {
    s->zero_count = 0;
    return;
  }
  // At most 8 offsets; each names a RAM word the widescreen replay sets to 0 before it runs.
  s->zero_count = (uint8_t)(n < 8 ? n : 8);
  for (int i = 0; i < s->zero_count; i++) s->zero_words[i] = offsets[i];
}

void superfx_latch_widescreen_frame(SuperFx *s) {
  // Swaps the halves: the finished frame in the a buffers becomes the published b frame, and the
  // old b buffers become the next drawing target.
  if (!s || s->mode != kSuperFxModeWidescreen || !s->frame_finished) return;
  uint8_t *c = s->wide_color_a, *v = s->wide_cover_a;
  s->wide_color_a = s->wide_color_b;
  s->wide_cover_a = s->wide_cover_b;
  s->wide_color_b = c;
  s->wide_cover_b = v;
  s->frame_ready = 1;
  s->frame_finished = 0;
}

bool superfx_get_widescreen_frame(SuperFx *s, const uint8_t **color, const uint8_t **coverage, uint16_t *pitch,
                                  uint8_t *height) {
  // The pointers stay valid until the next latch swaps the buffers.
  if (!s || s->mode != kSuperFxModeWidescreen || !s->frame_ready || !s->wide_color_b || !s->wide_cover_b) return false;
  if (color) *color = s->wide_color_b;
  if (coverage) *coverage = s->wide_cover_b;
  if (pitch) *pitch = s->pitch;
  if (height) *height = s->height;
  return true;
}

static void widescreen_trigger(SuperFx *s) {
  // Fires only when the GSU starts at the configured bank and address with buffers present.
  if (s->mode != kSuperFxModeWidescreen || !s->extra || s->b.pbr != s->trig_bank ||
      s->b.r[15].value != s->trig_addr || !s->wide_color_a || !s->snap || !s->snap_ram)
    return;
  uint16_t left, right;
  if (!read_word(s, s->ram, s->left_off, &left) || !read_word(s, s->ram, s->right_off, &right)) return;
  // Width is the right clip plus extra on both sides plus one: right 255 and extra 32 give 320.
  // Too wide, or left past right, skips the frame.
  uint32_t pitch = (uint32_t)right + 2u * s->extra + 1;
  if (pitch > kSuperFxWideColumns || left > right) return;
  s->pitch = (uint16_t)pitch;
  s->clip_left = left;
  s->clip_right = right;
  *s->snap = *s;
  memcpy(s->snap_ram, s->ram, s->ram_size);
  s->snapshot_taken = 1;
}

static void serve_widescreen_frame(SuperFx *s) {
  s->frame_done = 0;
  if (!s->wide_color_a || !s->snap || !s->snap_ram) return;
  // The frame is drawn into the a buffers from scratch.
  memset(s->wide_color_a, 0, kWideBytes);
  memset(s->wide_cover_a, 0, kWideBytes);
  uint8_t *ram = (uint8_t *)malloc(s->ram_size ? s->ram_size : 1);
  SuperFx *w = (SuperFx *)malloc(sizeof(SuperFx));
  if (!ram || !w) {
    free(ram);
    free(w);
    s->frame_finished = 0;
    return;
  }
  memcpy(ram, s->snap_ram, s->ram_size);
  // The replay runs from the start snapshot on its own RAM copy. As replay_copy in widescreen
  // mode, its PLOT and RPIX use the wide buffer.
  make_plain_copy(w, s->snap, ram);
  w->mode = kSuperFxModeWidescreen;
  w->wide_color_a = s->wide_color_a;
  w->wide_cover_a = s->wide_cover_a;
  w->height = s->height;
  w->pitch = s->pitch;
  w->extra = s->extra;
  w->clip_left = s->clip_left;
  w->clip_right = s->clip_right;
  w->replay_copy = 1;
  // The zero words are cleared first, then the snapshot's pending pixel caches go into the RAM
  // copy.
  for (int i = 0; i < s->zero_count; i++) write_word(s, ram, s->zero_words[i], 0);
  flush_pixel(w, &w->b.pix[1]);
  flush_pixel(w, &w->b.pix[0]);
  // Copies the start screen into the centre of each row, shifted right by extra. Coverage stays 0
  // there, so only pixels the replay plots are marked.
  for (uint32_t y = 0; y < s->height; y++)
    for (uint32_t x = 0; x <= s->clip_right; x++)
      s->wide_color_a[x + y * (size_t)s->pitch + s->extra] = superfx_screen_pixel(w, ram, x, y);
  // Widens the clip words, left by extra and right by twice extra, so the replayed job plots
  // across the wider frame.
  write_word(s, ram, s->left_off, (uint16_t)(s->clip_left + s->extra));
  write_word(s, ram, s->right_off, (uint16_t)(s->clip_right + 2 * s->extra));
  bool counts = run_to_stop(w);
  if (!counts) fprintf(stderr, "[superfx] widescreen replay exceeded guard\n");
  free(ram);
  free(w);
  // Only a replay that reached STOP marks the frame finished for superfx_latch_widescreen_frame.
  s->frame_finished = counts ? 1 : 0;
}

bool superfx_set_presentation_replay(SuperFx *s, uint8_t trigger_bank, uint16_t trigger_addr,
                                     SuperFxReplayStartFn start, SuperFxReplayFinishFn finish, void *user) {
  // Only in replay mode. The record and its RAM copy are allocated once and kept.
  if (!s || s->mode != kSuperFxModeReplay) return false;
  if (!s->replay) {
    SuperFxReplay *r = (SuperFxReplay *)calloc(1, sizeof(SuperFxReplay));
    uint8_t *copy = (uint8_t *)calloc(s->ram_size ? s->ram_size : 1, 1);
    if (!r || !copy) {
      free(r);
      free(copy);
      return false;
    }
    r->ram_copy = copy;
    s->replay = r;
  }
  SuperFxReplay *r = s->replay;
  // Changing any setting drops a start answer or pending run made under the old one.
  if (r->trig_bank != trigger_bank || r->trig_addr != trigger_addr || r->start != start || r->finish != finish ||
      r->user != user)
    r->start_result = r->pending = 0;
  r->trig_bank = trigger_bank;
  r->trig_addr = trigger_addr;
  r->start = start;
  r->finish = finish;
  r->user = user;
  return true;
}

static void replay_trigger(SuperFx *s) {
  SuperFxReplay *r = s->replay;
  // Fires only on a GSU start at the configured bank and address with a start callback set.
  if (s->mode != kSuperFxModeReplay || !r || !r->start || s->b.pbr != r->trig_bank || s->b.r[15].value != r->trig_addr)
    return;
  // The copy starts from the live RAM and chip at this start, while the live GSU runs on normally.
  memcpy(r->ram_copy, s->ram, s->ram_size);
  make_plain_copy(&r->copy, s, r->ram_copy);
  // The callback sees the live chip and the copy's RAM; an answer of 1 makes the live STOP
  // schedule the copy's run.
  r->start_result = r->start(r->user, s, r->ram_copy);
  r->pending = 0;
}

static void serve_replay(SuperFx *s) {
  SuperFxReplay *r = s->replay;
  r->pending = 0;
  // Runs inside superfx_sync after the live STOP. finish gets the copy, or null when the guard
  // stopped it.
  bool stopped = run_to_stop(&r->copy);
  if (r->finish) r->finish(r->user, stopped ? &r->copy : nullptr);
}

static bool snapshot_args_ok(SuperFx *s, uint8_t *ram, SuperFx *out) {
  // The copy needs its own record and RAM, distinct from the live ones.
  return s && ram && out && s->mode == kSuperFxModeReplay && out != s && ram != s->ram;
}

bool superfx_replay_snapshot(SuperFx *s, uint8_t *ram, SuperFx *out) {
  if (!snapshot_args_ok(s, ram, out)) return false;
  // Runs a plain copy of the live state to STOP on the caller's RAM, whose contents the caller
  // supplies; returns whether it stopped.
  make_plain_copy(out, s, ram);
  return run_to_stop(out);
}

bool superfx_replay_snapshot_with_hooks(SuperFx *s, uint8_t *ram, SuperFx *out, const SuperFxPcHook *hooks, int n) {
  // Every hook needs a callback, and the count must fit the 16-bit hook_count.
  if (!snapshot_args_ok(s, ram, out) || n < 0 || n > 65535 || (n && !hooks)) return false;
  for (int i = 0; i < n; i++)
    if (!hooks[i].callback) return false;
  SuperFxPcHook *own = nullptr;
  if (n) {
    own = (SuperFxPcHook *)malloc((size_t)n * sizeof(SuperFxPcHook));
    if (!own) return false;
    for (int i = 0; i < n; i++) {
      own[i] = hooks[i];
      // Addresses are masked to 24 bits, as superfx_set_pc_hook does.
      own[i].address &= 0xFFFFFF;
    }
  }
  make_plain_copy(out, s, ram);
  out->hooks = own;
  out->hook_count = out->hook_cap = (uint16_t)n;
  bool stopped = run_to_stop(out);
  free(own);
  // The copied table is freed, so the copy must not keep pointing at it.
  out->hooks = nullptr;
  out->hook_count = out->hook_cap = 0;
  return stopped;
}
