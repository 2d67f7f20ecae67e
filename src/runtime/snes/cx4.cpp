// CX4 (HG51B S169). Costs are in CX4 cycles, 20,000,000 a second against
// the master clock's 21,477,272.
//
// [SECTION] Record lifetime
// [SECTION] Data ROM
// [SECTION] Bus and registers
// [SECTION] Cache, DMA and cycles
// [SECTION] Instructions
// [SECTION] Synchronisation
// [SECTION] Main-CPU access and state
// [SECTION] Statistics
#include "runtime/snes/cx4.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>

#include "platform/platform_file.h"
#include "platform/switches.h"
#include "runtime/snes/state_stream.h"

namespace {

// Emulates the CX4 coprocessor for the main CPU, which reaches its 3 KiB data RAM and I/O
// registers through cx4_read and cx4_write. Writing the start PC while halted begins a run.
// cx4_sync turns elapsed master-clock ticks into a CX4 cycle budget and spends it on lock,
// suspend, cache load, DMA or instructions. Instructions come from a two-page, 256-word cache
// filled from cartridge ROM by cx4_cache, and cx4_step charges cycles and finishes pending bus
// transfers. The data ROM table is built from closed forms and may be replaced by a matching-size
// file. Save states load into a side record and are applied only when every flag is 0 or 1.
constexpr uint32_t kMask24 = 0xFFFFFF;
// With kMasterHz, this sets the rate cx4_sync uses to turn master ticks into CX4 cycles:
// 21,477,272 master ticks yield 20,000,000 cycles.
constexpr uint64_t kCx4Hz = 20000000;
constexpr uint64_t kMasterHz = 21477272;

// "CORVANE_CX4_ROM", read once, and the step guard's one report.
struct Cx4Switches {
  // Set on the first call to switches() so the switch is looked up only once.
  bool read;
  char rom_path[4096];
  // Set by cx4_sync the first time its iteration guard trips, so the report is printed once per
  // process.
  bool guard_reported;
};
Cx4Switches s_switches;

// An absent switch leaves rom_path empty, and cx4_load_firmware skips the empty path through its
// *env test.
const Cx4Switches &switches() {
  if (!s_switches.read) {
    s_switches.read = true;
    const char *v = switch_get(Switch::CORVANE_CX4_ROM);
    snprintf(s_switches.rom_path, sizeof s_switches.rom_path, "%s", v ? v : "");
  }
  return s_switches;
}


// Shared by create and reset. The chip starts halted, and a wait of 3 costs 4 cycles per access,
// because wait_for adds one.
void set_reset_values(Cx4 *c) {
  c->io.halt = 1;
  c->io.single_rom = 1;
  c->io.rom_wait = 3;
  c->io.ram_wait = 3;
}

// Sign-extends bit 23 into the top byte, so 0x800001 becomes 0xFF800001 and 0x7FFFFF stays as it
// is.
inline uint32_t sext24(uint32_t v) { return (v & 0x800000) ? (v | 0xFF000000u) : (v & kMask24); }

}  // namespace

// [SECTION] Record lifetime

Cx4 *cx4_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
  // calloc leaves data_rom zeroed, data_rom_ready at 0 and every statistic at 0 until
  // cx4_load_firmware runs.
  Cx4 *c = (Cx4 *)calloc(1, sizeof(Cx4));
  if (!c) return nullptr;
  c->rom = rom;
  // A null pointer forces its size to 0, so cx4_bus_read returns 0 and cx4_bus_write drops the
  // byte instead of taking a modulo by zero.
  c->rom_size = rom ? rom_size : 0;
  c->ram = ram;
  c->ram_size = ram ? ram_size : 0;
  set_reset_values(c);
  return c;
}

// Clears the cache, data RAM, registers, I/O state, stack and clock accounting. It leaves the data
// ROM table, the ROM/RAM pointers, the statistics and the run ring untouched.
void cx4_reset(Cx4 *c) {
  if (!c) return;
  memset(c->cache, 0, sizeof c->cache);
  memset(c->data_ram, 0, sizeof c->data_ram);
  memset(&c->r, 0, sizeof c->r);
  memset(&c->io, 0, sizeof c->io);
  memset(c->stack, 0, sizeof c->stack);
  set_reset_values(c);
  c->irq = 0;
  c->last_clock = 0;
  c->budget = 0;
  c->remainder = 0;
}

void cx4_destroy(Cx4 *c) { free(c); }

// [SECTION] Data ROM

void cx4_synthesize_data_rom(Cx4 *c) {
  // The table has six parts: 0-255 reciprocals, 256-511 square roots, 512-639 sine, 640-767
  // arcsine, 768-895 tangent and 896-1023 cosine. Entry 0 is set by hand because 0x800000/0 cannot
  // be taken. For k = 2 the reciprocal is 0x400000.
  if (!c) return;
  c->data_rom[0] = 0xFFFFFF;
  for (uint32_t k = 1; k < 256; k++) c->data_rom[k] = 0x800000 / k;
  for (uint64_t k = 0; k < 256; k++) {
    // floor(sqrt(k << 40)) in integers: a double estimate, then corrected.
    unsigned __int128 n = (unsigned __int128)k << 40;
    // The double estimate can be off by one either way, and the two loops correct it to the exact
    // floor. For k = 1, n = 2^40 gives 0x100000.
    uint64_t x = (uint64_t)std::sqrt((double)n);
    while ((unsigned __int128)x * x > n) x--;
    while ((unsigned __int128)(x + 1) * (x + 1) <= n) x++;
    c->data_rom[256 + k] = (uint32_t)x & kMask24;
  }
  const double pi = 3.141592653589793;
  for (int k = 0; k < 128; k++) {
    // The angle is k·π/256, so the 128 entries run from 0 up to just under π/2.
    double angle = k * pi * (1.0 / 256);
    c->data_rom[512 + k] = (uint32_t)(int64_t)std::floor(std::sin(angle) * 16777216) & kMask24;
    // The arcsine argument is k/128, covering 0 to 127/128.
    c->data_rom[640 + k] = (uint32_t)(int64_t)std::floor(std::asin(k * 0.0078125) * 5340353.715440872) & kMask24;
    c->data_rom[768 + k] = (uint32_t)(int64_t)std::floor(std::tan(angle) * 65536) & kMask24;
    int64_t cosv = (int64_t)std::floor(std::cos(angle) * 16777216);
    // cos(0)·2^24 is 16777216, one more than 24 bits can hold, so entry 896 is clamped to
    // 0xFFFFFF.
    c->data_rom[896 + k] = cosv > 16777215 ? 0xFFFFFF : (uint32_t)cosv & kMask24;
  }
  // tan(pi/4) lands a hair either side of 1 depending on the library.
  c->data_rom[832] = 0x010000;
  // insn_rdrom and cx4_firmware_loaded test this flag.
  c->data_rom_ready = 1;
}

// Returns 1 for any file of exactly 3072 bytes, whether it matches or not. On a mismatch the table
// is replaced by the file. Returns 0, keeping the synthesized table, when the file is missing,
// unreadable or the wrong size.
int cx4_verify_against_file(Cx4 *c, const char *path) {
  if (!c || !path) return 0;
  // The table is exactly 3072 bytes: anything longer, and anything that is
  // not a regular file (a FIFO, a link to a device), is refused unread.
  uint8_t bytes[3072];
  uint8_t *image = nullptr;
  size_t n = 0;
  // The limit passed is sizeof bytes, and the memcpy below relies on n never exceeding it.
  PlatformReadStatus why = platform_read_regular_file(path, sizeof bytes, &image, &n);
  if (why != kPlatformReadOk) {
    struct stat info;
    if (why == kPlatformReadTooLarge && stat(path, &info) == 0)
      fprintf(stderr, "[cx4] %s is %llu bytes, expected 3072 \xE2\x80\x94 ignoring: it is larger than allowed\n", path,
              (unsigned long long)info.st_size);
    else if (why != kPlatformReadCannotOpen)
      fprintf(stderr, "[cx4] %s %s \xE2\x80\x94 ignoring\n", path, platform_read_status_text(why, 0));
    return 0;
  }
  memcpy(bytes, image, n);
  free(image);
  if (n != sizeof bytes) {
    fprintf(stderr, "[cx4] %s is %u bytes, expected 3072 \xE2\x80\x94 ignoring\n", path, (unsigned)n);
    return 0;
  }
  uint32_t differ = 0, first = 0;
  for (uint32_t i = 0; i < 1024; i++) {
    // Entry i sits in bytes 3i to 3i+2, low byte first.
    uint32_t v = (uint32_t)(bytes[i * 3] | bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2] << 16);
    // The post-increment comparison records only the first differing index, while differ counts
    // them all.
    if (v != c->data_rom[i] && differ++ == 0) first = i;
  }
  if (!differ) {
    fprintf(stderr, "[cx4] data ROM synthesis VERIFIED bit-exact against %s (1024/1024)\n", path);
    return 1;
  }
  uint32_t file_value = (uint32_t)(bytes[first * 3] | bytes[first * 3 + 1] << 8 | bytes[first * 3 + 2] << 16);
  fprintf(stderr,
          "\n[cx4] ***  SYNTHESIS MISMATCH  ***\n"
          "[cx4] %u of 1024 synthesized entries differ from %s (first at %u:\n"
          "[cx4] synth=%#08x file=%#08x). Trusting the FILE and continuing.\n"
          "[cx4] This means the closed-form model is wrong on this platform's\n"
          "[cx4] libm \xE2\x80\x94 please report it; see tests/test_cx4_datarom.\n\n",
          differ, path, first, c->data_rom[first], file_value);
  for (uint32_t i = 0; i < 1024; i++)
    c->data_rom[i] = (uint32_t)(bytes[i * 3] | bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2] << 16);
  return 1;
}

// Always synthesizes first, then tries in turn the switch path, three fixed relative names and
// cx4.rom beside the cartridge. The first file accepted ends the search. Returns 1 whenever c is
// non-null, whether or not a file was found.
int cx4_load_firmware(Cx4 *c, const char *cart_path) {
  if (!c) return 0;
  cx4_synthesize_data_rom(c);
  const char *env = switches().rom_path;
  if (*env && cx4_verify_against_file(c, env)) return 1;
  for (const char *name : {"cx4.rom", "cx4.data.rom", "firmware/cx4.rom"})
    if (cx4_verify_against_file(c, name)) return 1;
  // A limit of 1007 keeps the folder plus the 7-character "cx4.rom" and its terminator within the
  // 1024-byte buffer.
  if (cart_path && strlen(cart_path) <= 1007) {
    char beside[1024];
    const char *slash = strrchr(cart_path, '/');
    const char *back = strrchr(cart_path, '\\');
    // Takes whichever separator comes last. "a/b\c.sfc" gives the folder "a/b\", and a path with
    // no separator gives a folder length of 0, so the name is plain "cx4.rom".
    if (!slash || (back && back > slash)) slash = back;
    size_t folder = slash ? (size_t)(slash - cart_path) + 1 : 0;
    snprintf(beside, sizeof beside, "%.*scx4.rom", (int)folder, cart_path);
    if (cx4_verify_against_file(c, beside)) return 1;
  }
  fprintf(stderr,
          "[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check against; none is "
          "required)\n");
  return 1;
}

int cx4_firmware_loaded(Cx4 *c) { return c ? (int)c->data_rom_ready : 0; }

static void insn_rdrom(Cx4 *c, uint32_t index) {
  // The index is cut to 10 bits, matching the 1024 entries. The bitmap, the four 256-entry block
  // counters and min/max feed the statistics functions.
  index &= 1023;
  c->rdrom_reads++;
  c->rdrom_map[index >> 3] |= (uint8_t)(1u << (index & 7));
  c->rdrom_blocks[(index >> 8) & 3]++;
  if (!c->rdrom_any || index < c->rdrom_min) c->rdrom_min = index;
  if (!c->rdrom_any || index > c->rdrom_max) c->rdrom_max = index;
  c->rdrom_any = 1;
  // Warns once per chip. The read still goes ahead and returns the zeroed table.
  if (!c->data_rom_ready && !c->warned_before_ready) {
    c->warned_before_ready = 1;
    fprintf(stderr,
            "[cx4] RDROM executed before the HG51B S169 data ROM was initialized \xE2\x80\x94\n"
            "[cx4] every result derived from it will be wrong (reading zeros).\n"
            "[cx4] Call cx4_load_firmware() during cartridge initialization.\n");
  }
  c->r.rom = c->data_rom[index];
}

// [SECTION] Bus and registers

static inline bool is_rom_address(uint32_t a) {
  // ROM is banks $C0-$FF, or any bank with bit 6 clear at $8000-$FFFF.
  uint32_t bank = (a >> 16) & 0xFF;
  return bank >= 0xC0 || (!(bank & 0x40) && (a & 0x8000));
}
static inline bool is_ram_address(uint32_t a) {
  uint32_t bank = (a >> 16) & 0xFF;
  // Cartridge RAM is banks $70-$77 at $0000-$7FFF.
  return bank >= 0x70 && bank <= 0x77 && !(a & 0x8000);
}

static inline uint32_t wait_for(const Cx4 *c, uint32_t a) {
  // Charges the programmed wait plus one. Every address outside ROM and RAM costs a single cycle.
  if (is_rom_address(a)) return c->io.rom_wait + 1u;
  if (is_ram_address(a)) return c->io.ram_wait + 1u;
  return 1;
}

static inline int data_ram_offset(uint32_t a) {
  // Banks with bit 6 clear at $6000-$6BFF and $7000-$7BFF.
  uint32_t bank = (a >> 16) & 0xFF, lo = a & 0xFFFF;
  if (bank & 0x40) return -1;
  if ((lo >= 0x6000 && lo < 0x6C00) || (lo >= 0x7000 && lo < 0x7C00)) return (int)(lo & 0xFFF);
  return -2;  // not the data RAM window
}

uint8_t cx4_bus_read(Cx4 *c, uint32_t a) {
  a &= kMask24;
  if (is_rom_address(a)) {
    if (!c->rom_size) return 0;
    // Each bank contributes 32 KiB by dropping bit 15 and halving the bank. For $01:8000, ((a>>1)
    // & 0x1F8000) is 0x8000, which is the second 32 KiB. The modulo mirrors smaller ROMs.
    return c->rom[((((a >> 1) & 0x1F8000) | (a & 0x7FFF))) % c->rom_size];
  }
  if (is_ram_address(a)) {
    if (!c->ram_size) return 0;
    // Banks $70-$77 give 32 KiB each, so $71:0000 maps to offset 0x8000 before the modulo.
    return c->ram[(((a >> 1) & 0x38000) | (a & 0x7FFF)) % c->ram_size];
  }
  uint32_t bank = (a >> 16) & 0xFF, lo = a & 0xFFFF;
  if (!(bank & 0x40) && lo >= 0x6000 && lo < 0x8000) {
    // Offsets $C00-$FFF in the window fold onto the register map: $6F50 becomes $7F50.
    if ((lo & 0xFFF) >= 0xC00) return cx4_io_read(c, (uint16_t)(0x7C00 | (lo & 0x3FF)));
    uint32_t off = lo & 0xFFF;
    return off < 3072 ? c->data_ram[off] : 0;
  }
  return 0;
}

void cx4_bus_write(Cx4 *c, uint32_t a, uint8_t v) {
  a &= kMask24;
  // ROM ignores writes. Everything else uses the same decoding as cx4_bus_read.
  if (is_rom_address(a)) return;
  if (is_ram_address(a)) {
    if (c->ram_size) c->ram[(((a >> 1) & 0x38000) | (a & 0x7FFF)) % c->ram_size] = v;
    return;
  }
  uint32_t bank = (a >> 16) & 0xFF, lo = a & 0xFFFF;
  if (!(bank & 0x40) && lo >= 0x6000 && lo < 0x8000) {
    if ((lo & 0xFFF) >= 0xC00) {
      cx4_io_write(c, (uint16_t)(0x7C00 | (lo & 0x3FF)), v);
      return;
    }
    uint32_t off = lo & 0xFFF;
    if (off < 3072) c->data_ram[off] = v;
  }
}

static void start_bus(Cx4 *c, bool write, uint32_t wait) {
  // The address is latched from MAR now. The byte moves only when complete_bus runs, after the
  // countdown has elapsed in cx4_step.
  c->io.bus_active = 1;
  c->io.bus_read = write ? 0 : 1;
  c->io.bus_write = write ? 1 : 0;
  c->io.bus_countdown = (uint8_t)wait;
  c->io.bus_address = c->r.mar & kMask24;
}

uint32_t cx4_read_register(Cx4 *c, uint8_t n) {
  static const uint32_t kConstants[16] = {0x000000, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00,
                                          0x800000, 0x7FFFFF, 0x008000, 0x007FFF, 0xFF7FFF, 0xFFFF7F,
                                          0x010000, 0xFEFFFF, 0x000100, 0x00FEFF};
  // 0x50-0x5F read a fixed constant table. 0x60-0x7F pick a general register by the low four bits,
  // so 0x60 and 0x70 name the same register. Unlisted numbers read 0.
  n &= 0x7F;
  switch (n) {
  // mul is a 48-bit product, so 0x01 is its upper 24 bits and 0x02 its lower 24.
  case 0x01: return (uint32_t)(c->r.mul >> 24) & kMask24;
  case 0x02: return (uint32_t)c->r.mul & kMask24;
  case 0x03: return c->r.mdr & kMask24;
  case 0x08: return c->r.rom & kMask24;
  case 0x0C: return c->r.ram & kMask24;
  case 0x13: return c->r.mar & kMask24;
  case 0x1C: return c->r.dpr & kMask24;
  case 0x20: return c->r.pc;
  case 0x28: return c->r.p;
  // Reading 0x2E or 0x2F starts a bus read from MAR with the ROM or RAM wait and returns 0. MDR
  // receives the byte later.
  case 0x2E: start_bus(c, false, c->io.rom_wait + 1u); return 0;
  case 0x2F: start_bus(c, false, c->io.ram_wait + 1u); return 0;
  default: break;
  }
  if (n >= 0x50 && n <= 0x5F) return kConstants[n & 15];
  if (n >= 0x60) return c->r.gpr[n & 15] & kMask24;
  return 0;
}

void cx4_write_register(Cx4 *c, uint8_t n, uint32_t v) {
  n &= 0x7F;
  // All values are cut to 24 bits, and unlisted register numbers below 0x60 are ignored.
  v &= kMask24;
  switch (n) {
  case 0x01: c->r.mul = (c->r.mul & 0xFFFFFFull) | (uint64_t)v << 24; return;
  case 0x02: c->r.mul = (c->r.mul & 0xFFFFFF000000ull) | v; return;
  case 0x03: c->r.mdr = v; return;
  case 0x08: c->r.rom = v; return;
  case 0x0C: c->r.ram = v; return;
  case 0x13: c->r.mar = v; return;
  case 0x1C: c->r.dpr = v; return;
  // PC is 8 bits: an index into the current 256-word cache page.
  case 0x20: c->r.pc = (uint8_t)v; return;
  case 0x28: c->r.p = v & 0x7FFF; return;
  // Starts a bus write of MDR's low byte to MAR.
  case 0x2E: start_bus(c, true, c->io.rom_wait + 1u); return;
  case 0x2F: start_bus(c, true, c->io.ram_wait + 1u); return;
  default: break;
  }
  if (n >= 0x60) c->r.gpr[n & 15] = v;
}

static uint8_t status_byte(const Cx4 *c) {
  uint8_t s = (uint8_t)((c->io.suspend_active ? 1 : 0) | (c->r.i ? 2 : 0));
  if (c->io.cache_load || c->io.dma_active || c->io.bus_active) return (uint8_t)(s | 0xC0);
  return (uint8_t)(s | (c->io.halt ? 0 : 0x40));
}

static inline uint8_t byte_of(uint32_t v, int k) { return (uint8_t)(v >> (8 * k)); }
static inline uint32_t with_byte(uint32_t v, int k, uint8_t b) {
  // Replaces byte k, and writing the top byte re-masks to 24 bits. with_byte(0x123456, 1, 0xAB) is
  // 0x12AB56.
  v = (v & ~(0xFFu << (8 * k))) | (uint32_t)b << (8 * k);
  return k == 2 ? v & kMask24 : v;
}

static void halt(Cx4 *c);
static void record_start(Cx4 *c);

uint8_t cx4_io_read(Cx4 *c, uint16_t addr) {
  if (!c) return 0;
  // Everything below $7F40 reads 0.
  if (addr < 0x7F40) return 0;
  const Cx4Io &io = c->io;
  // Both windows hold 16 registers × 3 bytes, low byte first. $7F85 is byte 2 of register 1.
  if (addr >= 0x7F80 && addr < 0x7FB0) return byte_of(c->r.gpr[(addr - 0x7F80) / 3], (addr - 0x7F80) % 3);
  if (addr >= 0x7FC0 && addr < 0x7FF0) return byte_of(c->r.gpr[(addr - 0x7FC0) / 3], (addr - 0x7FC0) % 3);
  if (addr >= 0x7F60 && addr < 0x7F80) return io.vectors[addr - 0x7F60];
  switch (addr) {
  case 0x7F40:
  case 0x7F41:
  case 0x7F42: return byte_of(io.dma_source, addr - 0x7F40);
  case 0x7F43:
  case 0x7F44: return byte_of(io.dma_length, addr - 0x7F43);
  case 0x7F45:
  case 0x7F46:
  case 0x7F47: return byte_of(io.dma_target, addr - 0x7F45);
  case 0x7F48: return io.cache_page;
  case 0x7F49:
  case 0x7F4A:
  case 0x7F4B: return byte_of(io.cache_base, addr - 0x7F49);
  case 0x7F4C: return (uint8_t)(io.page_lock[1] << 1 | io.page_lock[0]);
  case 0x7F4D:
  case 0x7F4E: return byte_of(io.start_pb, addr - 0x7F4D);
  case 0x7F4F: return io.start_pc;
  case 0x7F50: return (uint8_t)(io.rom_wait << 4 | io.ram_wait);
  case 0x7F51: return io.irq_disabled;
  case 0x7F52: return io.single_rom;
  case 0x7F58:
  case 0x7F5A: return 0;
  default: break;
  }
  // Reached only by $7F53-$7F5F addresses the switch does not handle, which all return the status
  // byte.
  if (addr >= 0x7F53 && addr <= 0x7F5F) return status_byte(c);
  return 0;
}

void cx4_io_write(Cx4 *c, uint16_t addr, uint8_t v) {
  // $7F47, $7F48 and $7F4F start work only while halted. While the chip runs, they just store
  // their values.
  if (!c || addr < 0x7F40) return;
  Cx4Io &io = c->io;
  if (addr >= 0x7F80 && addr < 0x7FB0) {
    uint32_t &g = c->r.gpr[(addr - 0x7F80) / 3];
    g = with_byte(g, (addr - 0x7F80) % 3, v);
    return;
  }
  if (addr >= 0x7FC0 && addr < 0x7FF0) {
    uint32_t &g = c->r.gpr[(addr - 0x7FC0) / 3];
    g = with_byte(g, (addr - 0x7FC0) % 3, v);
    return;
  }
  if (addr >= 0x7F60 && addr < 0x7F80) {
    io.vectors[addr - 0x7F60] = v;
    return;
  }
  if (addr >= 0x7F55 && addr <= 0x7F5C) {
    io.suspend_active = 1;
    // $7F55 gives length 0, meaning suspend until $7F5D. $7F56 to $7F5C give 32 to 224 cycles,
    // which cx4_sync charges in one step.
    io.suspend_length = (uint8_t)((addr - 0x7F55) * 32);
    return;
  }
  switch (addr) {
  case 0x7F40:
  case 0x7F41:
  case 0x7F42: io.dma_source = with_byte(io.dma_source, addr - 0x7F40, v); break;
  case 0x7F43:
  case 0x7F44: io.dma_length = (uint16_t)with_byte(io.dma_length, addr - 0x7F43, v); break;
  case 0x7F45:
  case 0x7F46:
  case 0x7F47:
    io.dma_target = with_byte(io.dma_target, addr - 0x7F45, v);
    // Only the top target byte starts the transfer, so source, length and the lower target bytes
    // must be written first.
    if (addr == 0x7F47 && io.halt) io.dma_active = 1;
    break;
  case 0x7F48:
    io.cache_page = v & 1;
    // The load is performed by cx4_sync, which calls cx4_cache.
    if (io.halt) io.cache_load = 1;
    break;
  case 0x7F49:
  case 0x7F4A:
  case 0x7F4B: io.cache_base = with_byte(io.cache_base, addr - 0x7F49, v); break;
  case 0x7F4C:
    io.page_lock[0] = v & 1;
    io.page_lock[1] = (v >> 1) & 1;
    break;
  case 0x7F4D: io.start_pb = (uint16_t)((io.start_pb & 0xFF00) | v); break;
  // The top byte keeps 7 bits, so PB is 15 bits wide.
  case 0x7F4E: io.start_pb = (uint16_t)((io.start_pb & 0x00FF) | (v & 0x7F) << 8); break;
  case 0x7F4F:
    io.start_pc = v;
    // Starts execution at start_pb:start_pc. The first cx4_execute then caches that page.
    if (io.halt) {
      io.halt = 0;
      c->r.pb = io.start_pb;
      c->r.pc = v;
      record_start(c);
    }
    break;
  case 0x7F50:
    io.rom_wait = (v >> 4) & 7;
    io.ram_wait = v & 7;
    break;
  case 0x7F51:
    io.irq_disabled = v & 1;
    if (v & 1) {
      c->r.i = 0;
      c->irq = 0;
    }
    break;
  case 0x7F52: io.single_rom = v & 1; break;
  case 0x7F53:
    // Halts and releases a lock that dma set.
    io.lock = 0;
    io.halt = 1;
    break;
  case 0x7F5D: io.suspend_active = 0; break;
  // The I flag only: the line to the main CPU stays until $7F51 or an
  // acknowledge lowers it, as the main CPU's handler expects to do that.
  case 0x7F5E: c->r.i = 0; break;
  default: break;
  }
}

// [SECTION] Cache, DMA and cycles

static void complete_bus(Cx4 *c) {
  // A read replaces all of MDR with the byte, and a write sends only MDR's low byte.
  if (c->io.bus_read) c->r.mdr = cx4_bus_read(c, c->io.bus_address);
  else if (c->io.bus_write) cx4_bus_write(c, c->io.bus_address, (uint8_t)c->r.mdr);
  c->io.bus_active = c->io.bus_read = c->io.bus_write = 0;
  c->io.bus_countdown = 0;
}

static void cx4_step(Cx4 *c, uint32_t cycles) {
  // The budget can go negative and is made up at the next cx4_sync. A transfer completes once its
  // countdown is no more than the cycles charged.
  c->budget -= cycles;
  if (!c->io.bus_active) return;
  if (c->io.bus_countdown <= cycles) complete_bus(c);
  else c->io.bus_countdown = (uint8_t)(c->io.bus_countdown - cycles);
}

static bool cx4_cache(Cx4 *c) {
  Cx4Io &io = c->io;
  // The request from $7F48 is consumed even when the load then fails.
  io.cache_load = 0;
  // Each page holds 256 16-bit words, so PB steps by 512 bytes: PB 2 with base 0x008000 wants
  // 0x008400.
  uint32_t want = (io.cache_base + (uint32_t)c->r.pb * 512) & kMask24;
  if (io.page_addr[io.cache_page] == want) return true;
  if (io.page_addr[io.cache_page ^ 1] == want) {
    io.cache_page ^= 1;
    return true;
  }
  // A miss goes to the other page, falls back to the current page if the other is locked, and
  // fails if both are locked.
  uint8_t page = io.cache_page ^ 1;
  if (io.page_lock[page]) page = io.cache_page;
  if (io.page_lock[page]) return false;
  io.page_addr[page] = want;
  uint32_t a = want;
  for (int i = 0; i < 256; i++) {
    // Each word is charged one wait for its two-byte read, then stored low byte first.
    cx4_step(c, wait_for(c, a));
    uint8_t lo = cx4_bus_read(c, a);
    uint8_t hi = cx4_bus_read(c, a + 1);
    c->cache[page][i] = (uint16_t)(lo | hi << 8);
    a = (a + 2) & kMask24;
  }
  io.cache_page = page;
  return true;
}

static void dma(Cx4 *c) {
  Cx4Io &io = c->io;
  // A length of 0 finishes at once. A ROM-to-ROM or RAM-to-RAM pair sets lock and returns with
  // dma_active still set, leaving the chip locked until $7F53.
  for (uint32_t i = 0; i < io.dma_length; i++) {
    uint32_t s = (io.dma_source + i) & kMask24, t = (io.dma_target + i) & kMask24;
    if ((is_rom_address(s) && is_rom_address(t)) || (is_ram_address(s) && is_ram_address(t))) {
      io.lock = 1;
      return;
    }
    cx4_step(c, wait_for(c, s));
    uint8_t b = cx4_bus_read(c, s);
    cx4_step(c, wait_for(c, t));
    cx4_bus_write(c, t, b);
  }
  io.dma_active = 0;
}

static void halt(Cx4 *c) {
  c->io.halt = 1;
  if (!c->io.irq_disabled) {
    c->r.i = 1;
    c->irq = 1;
  }
}

// Moves PC on, with the page rules: past page 0 continues on page 1 at
// PB = P, past page 1 halts.
static void advance(Cx4 *c) {
  // Only the wrap from 255 to 0 crosses a page.
  if (++c->r.pc != 0) return;
  if (c->io.cache_page == 1) {
    halt(c);
    return;
  }
  c->io.cache_page = 1;
  if (c->io.page_lock[1]) {
    halt(c);
    return;
  }
  c->r.pb = c->r.p;
  // If the new page cannot be cached, the chip halts instead of running stale words.
  if (!cx4_cache(c)) halt(c);
}

// [SECTION] Instructions

static void set_nz(Cx4 *c, uint32_t v) {
  // N comes from bit 23 and Z from the low 24 bits.
  c->r.n = (v >> 23) & 1;
  c->r.z = (v & kMask24) == 0;
}

static uint32_t alg_add(Cx4 *c, uint32_t a, uint32_t b) {
  a &= kMask24;
  b &= kMask24;
  uint32_t sum = a + b;
  c->r.n = (sum >> 23) & 1;
  c->r.z = (sum & kMask24) == 0;
  // Carry is set when the 24-bit sum overflows: 0xFFFFFF + 1 gives 0 with C and Z set.
  c->r.c = sum > kMask24;
  c->r.v = (((a ^ sum) & ~(a ^ b)) >> 23) & 1;
  return sum & kMask24;
}

static uint32_t alg_sub(Cx4 *c, uint32_t a, uint32_t b) {
  a &= kMask24;
  b &= kMask24;
  // C means no borrow: 5 - 3 gives 2 with C set, and 3 - 5 gives 0xFFFFFE with N set and C clear.
  int32_t diff = (int32_t)a - (int32_t)b;
  uint32_t d = (uint32_t)diff;
  c->r.n = (d >> 23) & 1;
  c->r.z = (d & kMask24) == 0;
  c->r.c = diff >= 0;
  c->r.v = (((a ^ d) & ~(a ^ b)) >> 23) & 1;
  return d & kMask24;
}

static uint32_t alg_asr(uint32_t a, uint32_t count) {
  // A count of 24 fills with the sign, a count above 24 leaves the value unchanged, and smaller
  // counts shift the sign-extended value: 0x800000 by 4 gives 0xF80000.
  if (count > 24) return a & kMask24;
  if (count == 24) return (a & 0x800000) ? kMask24 : 0;
  return (uint32_t)((int32_t)sext24(a) >> count) & kMask24;
}

static uint32_t alg_ror(uint32_t a, uint32_t count) {
  a &= kMask24;
  // Rotates within 24 bits: 0x000001 rotated by 1 gives 0x800000.
  if (count == 0 || count >= 24) return a;
  return ((a >> count) | (a << (24 - count))) & kMask24;
}

static uint32_t data_ram_address(uint32_t a) {
  // Offsets 3072-4095 fold back by 1024, so 0xC10 reaches 0x810 and the index stays inside
  // data_ram.
  a &= 0xFFF;
  return a >= 3072 ? a - 1024 : a;
}

static void jump(Cx4 *c, uint16_t op) {
  // Bit 9 makes a far jump to page P. The next cx4_execute caches the new PB page. The jump costs
  // 2 extra cycles.
  if (op & 0x200) c->r.pb = c->r.p;
  c->r.pc = (uint8_t)op;
  cx4_step(c, 2);
}

static bool condition(const Cx4 *c, unsigned which) {
  // 0 always holds, and 1 to 3 test Z, C and N. Every higher value tests V.
  switch (which) {
  case 0: return true;
  case 1: return c->r.z;
  case 2: return c->r.c;
  case 3: return c->r.n;
  default: return c->r.v;
  }
}

static void run_opcode(Cx4 *c, uint16_t op) {
  Cx4Regs &r = c->r;
  // The top 6 bits pick the group, bits 8-9 give n, and ALU forms shift A left by 0, 1, 8 or 16 by
  // n. 0x8405 is group 0x21 with n 0: A = A + 5.
  const unsigned group = op >> 10;
  const uint32_t imm = op & 0xFF;
  const uint8_t reg = op & 0x7F;
  static const unsigned kShift[4] = {0, 1, 8, 16};
  const uint32_t shifted = (r.a << kShift[(op >> 8) & 3]) & kMask24;
  const unsigned n = (op >> 8) & 3;
  switch (group) {
  case 0x02:
  case 0x03:
  case 0x04:
  case 0x05:
  case 0x06:
    if (condition(c, group - 0x02)) jump(c, op);
    break;
  case 0x07:
    // Charges the remaining countdown, which completes the pending transfer.
    if (c->io.bus_active) cx4_step(c, c->io.bus_countdown);
    break;
  case 0x09: {
    static const unsigned kFlag[4] = {4, 2, 1, 3};  // V, C, Z, N
    // n picks V, C, Z or N. The next instruction is skipped when the flag equals opcode bit 0, for
    // 1 extra cycle.
    bool flag = condition(c, kFlag[n]);
    if (flag == (bool)(op & 1)) {
      advance(c);
      cx4_step(c, 1);
    }
    break;
  }
  case 0x0A:
  case 0x0B:
  case 0x0C:
  case 0x0D:
  case 0x0E:
    if (condition(c, group - 0x0A)) {
      // An 8-entry stack. Pushing shifts every entry down, and the oldest is lost. PC was already
      // advanced, so the return lands after the call.
      memmove(c->stack + 1, c->stack, 7 * sizeof c->stack[0]);
      c->stack[0] = ((uint32_t)r.pb << 8 | r.pc) & 0x7FFFFF;
      jump(c, op);
    }
    break;
  case 0x0F: {
    uint32_t e = c->stack[0];
    // Popping fills the bottom entry with 0, so an unmatched return lands at PB 0, PC 0.
    memmove(c->stack, c->stack + 1, 7 * sizeof c->stack[0]);
    c->stack[7] = 0;
    r.pb = (uint16_t)((e >> 8) & 0x7FFF);
    r.pc = (uint8_t)e;
    cx4_step(c, 2);
    break;
  }
  case 0x10: r.mar = (r.mar + 1) & kMask24; break;
  // Groups 0x12-0x15 compare: they set flags and discard the difference.
  case 0x12: alg_sub(c, cx4_read_register(c, reg), shifted); break;
  case 0x13: alg_sub(c, imm, shifted); break;
  case 0x14: alg_sub(c, shifted, cx4_read_register(c, reg)); break;
  case 0x15: alg_sub(c, shifted, imm); break;
  case 0x16:
    // n 1 sign-extends A from 8 bits and n 2 from 16 bits. Other n change nothing, not even the
    // flags.
    if (n == 1) r.a = (uint32_t)(int32_t)(int8_t)(uint8_t)r.a & kMask24;
    else if (n == 2) r.a = (uint32_t)(int32_t)(int16_t)(uint16_t)r.a & kMask24;
    else break;
    set_nz(c, r.a);
    break;
  case 0x18:
    if (n == 3) {
      r.p = (uint16_t)(r.gpr[op & 15] & 0x7FFF);
    } else {
      uint32_t v = cx4_read_register(c, reg);
      if (n == 0) r.a = v;
      else if (n == 1) r.mdr = v;
      else r.mar = v;
    }
    break;
  case 0x19:
    if (n == 0) r.a = imm;
    else if (n == 1) r.mdr = imm;
    else if (n == 2) r.mar = imm;
    else r.p = (uint16_t)imm;
    break;
  case 0x1A:
    // Loads one byte of the RAM register, chosen by n, from data RAM at DPR (plus the immediate in
    // 0x1B).
    if (n < 3) r.ram = with_byte(r.ram, (int)n, c->data_ram[data_ram_address(r.dpr)]);
    break;
  case 0x1B:
    if (n < 3) r.ram = with_byte(r.ram, (int)n, c->data_ram[data_ram_address(imm + r.dpr)]);
    break;
  case 0x1C: insn_rdrom(c, r.a); break;
  case 0x1D: insn_rdrom(c, op & 0x3FF); break;
  case 0x1F:
    if (n == 0) r.p = (uint16_t)((r.p & 0x7F00) | imm);
    else if (n == 1) r.p = (uint16_t)((r.p & 0x00FF) | (imm & 0x7F) << 8);
    break;
  case 0x20: r.a = alg_add(c, shifted, cx4_read_register(c, reg)); break;
  case 0x21: r.a = alg_add(c, shifted, imm); break;
  case 0x22: r.a = alg_sub(c, cx4_read_register(c, reg), shifted); break;
  case 0x23: r.a = alg_sub(c, imm, shifted); break;
  case 0x24: r.a = alg_sub(c, shifted, cx4_read_register(c, reg)); break;
  case 0x25: r.a = alg_sub(c, shifted, imm); break;
  case 0x26:
    // The signed 24×24 product is kept to 48 bits. Group 0x27 takes its immediate unsigned.
    r.mul = (uint64_t)((int64_t)(int32_t)sext24(r.a) * (int32_t)sext24(cx4_read_register(c, reg))) & 0xFFFFFFFFFFFFull;
    break;
  case 0x27: r.mul = (uint64_t)((int64_t)(int32_t)sext24(r.a) * (int64_t)imm) & 0xFFFFFFFFFFFFull; break;
  case 0x28: r.a = (~cx4_read_register(c, reg) ^ shifted) & kMask24; set_nz(c, r.a); break;
  case 0x29: r.a = (~imm ^ shifted) & kMask24; set_nz(c, r.a); break;
  case 0x2A: r.a = (cx4_read_register(c, reg) ^ shifted) & kMask24; set_nz(c, r.a); break;
  case 0x2B: r.a = (imm ^ shifted) & kMask24; set_nz(c, r.a); break;
  case 0x2C: r.a = cx4_read_register(c, reg) & shifted; set_nz(c, r.a); break;
  case 0x2D: r.a = imm & shifted; set_nz(c, r.a); break;
  case 0x2E: r.a = (cx4_read_register(c, reg) | shifted) & kMask24; set_nz(c, r.a); break;
  case 0x2F: r.a = (imm | shifted) & kMask24; set_nz(c, r.a); break;
  case 0x30:
  case 0x31:
  case 0x32:
  case 0x33:
  case 0x34:
  case 0x35:
  case 0x36:
  case 0x37: {
    // Odd groups take the count from the opcode and even groups from a register, cut to 5 bits.
    // Pairs 30/31, 32/33, 34/35 and 36/37 shift right, shift arithmetic, rotate and shift left.
    // Counts above 24 leave A unchanged.
    uint32_t count = ((group & 1) ? op : cx4_read_register(c, reg)) & 0x1F;
    uint32_t a = r.a & kMask24;
    if (group <= 0x31) r.a = count > 24 ? a : a >> count;
    else if (group <= 0x33) r.a = alg_asr(a, count);
    else if (group <= 0x35) r.a = alg_ror(a, count);
    else r.a = count > 24 ? a : (a << count) & kMask24;
    set_nz(c, r.a);
    break;
  }
  case 0x38:
    // Goes through cx4_write_register, so storing to 0x2E or 0x2F starts a bus write.
    if (n == 0) cx4_write_register(c, reg, r.a);
    else if (n == 1) cx4_write_register(c, reg, r.mdr);
    break;
  case 0x3A:
    if (n < 3) c->data_ram[data_ram_address(r.dpr)] = byte_of(r.ram, (int)n);
    break;
  case 0x3B:
    if (n < 3) c->data_ram[data_ram_address(imm + r.dpr)] = byte_of(r.ram, (int)n);
    break;
  case 0x3C: {
    uint32_t t = r.a;
    // Swaps A with a general register, both kept to 24 bits.
    r.a = r.gpr[op & 15] & kMask24;
    r.gpr[op & 15] = t & kMask24;
    break;
  }
  case 0x3E:
    r.a = r.ram = r.dpr = 0;
    r.p = 0;
    break;
  case 0x3F: halt(c); break;
  default: break;
  }
}

void cx4_execute(Cx4 *c) {
  // PC moves on before the opcode runs, so jumps overwrite it and calls push the following
  // address. Each instruction costs 1 cycle plus what run_opcode charges.
  if (!cx4_cache(c)) {
    halt(c);
    return;
  }
  uint16_t op = c->cache[c->io.cache_page][c->r.pc];
  advance(c);
  cx4_step(c, 1);
  c->instructions++;
  run_opcode(c, op);
}

// [SECTION] Synchronisation

void cx4_sync(Cx4 *c, uint64_t master) {
  // running makes a nested call return at once.
  if (!c || c->running) return;
  // A clock that stands still or goes back resyncs without running.
  if (master <= c->last_clock) {
    c->last_clock = master;
    return;
  }
  // The remainder carries the fraction between calls. 1000 master ticks give 931 cycles with
  // 4,659,768 carried.
  unsigned __int128 total = (unsigned __int128)(master - c->last_clock) * kCx4Hz + c->remainder;
  c->budget += (int64_t)(total / kMasterHz);
  c->remainder = (uint32_t)(total % kMasterHz);
  c->last_clock = master;
  if (c->budget <= 0) return;
  Cx4Io &io = c->io;
  // A fully idle chip drops its budget, so cycles do not pile up while halted.
  if (io.halt && !io.lock && !io.suspend_active && !io.cache_load && !io.dma_active && !io.bus_active) {
    c->budget = 0;
    return;
  }
  c->running = 1;
  // Iterations can charge nothing, such as a cache hit from $7F48 or a DMA of length 0, so the
  // loop stops after the budget plus 4096 iterations.
  int64_t allowed = c->budget + 4096;
  for (int64_t i = 0; i < allowed && c->budget > 0; i++) {
    if (io.lock) {
      cx4_step(c, 1);
    } else if (io.suspend_active) {
      if (io.suspend_length) {
        cx4_step(c, io.suspend_length);
        io.suspend_active = 0;
      } else {
        cx4_step(c, 1);
      }
    } else if (io.cache_load) {
      cx4_cache(c);
    } else if (io.dma_active) {
      dma(c);
    } else if (io.halt) {
      cx4_step(c, 1);
    } else {
      cx4_execute(c);
    }
  }
  // Still positive here only when the iteration cap ended the loop. The rest is discarded.
  if (c->budget > 0) {
    if (!s_switches.guard_reported) {
      s_switches.guard_reported = true;
      fprintf(stderr, "[cx4] sync guard tripped \xE2\x80\x94 DSP is not converging\n");
    }
    c->budget = 0;
  }
  c->running = 0;
}

// [SECTION] Main-CPU access and state

uint8_t cx4_read(Cx4 *c, uint16_t addr) {
  // Takes the address within the bank. $6C00-$6FFF and $7C00-$7FFF reach the registers, and the
  // rest is data RAM.
  if (!c || addr < 0x6000 || addr >= 0x8000) return 0;
  if ((addr >= 0x6C00 && addr < 0x7000) || addr >= 0x7C00) return cx4_io_read(c, (uint16_t)(0x7C00 | (addr & 0x3FF)));
  uint32_t off = addr & 0xFFF;
  return off < 3072 ? c->data_ram[off] : 0;
}

void cx4_write(Cx4 *c, uint16_t addr, uint8_t value) {
  if (!c || addr < 0x6000 || addr >= 0x8000) return;
  if ((addr >= 0x6C00 && addr < 0x7000) || addr >= 0x7C00) {
    cx4_io_write(c, (uint16_t)(0x7C00 | (addr & 0x3FF)), value);
    return;
  }
  uint32_t off = addr & 0xFFF;
  if (off < 3072) c->data_ram[off] = value;
}

uint8_t *cx4_ram_ptr(Cx4 *c, uint16_t addr) {
  if (!c) return nullptr;
  // Only the two data RAM ranges give a pointer, at offsets 0x000-0xBFF.
  if (!((addr >= 0x6000 && addr < 0x6C00) || (addr >= 0x7000 && addr < 0x7C00))) return nullptr;
  return &c->data_ram[addr & 0xFFF];
}

// True during a cache load, DMA or a single bus transfer.
bool cx4_owns_bus(Cx4 *c) { return c && (c->io.cache_load || c->io.dma_active || c->io.bus_active); }

uint8_t cx4_read_vector_override(Cx4 *c, uint16_t addr) {
  // Folds the low 6 bits onto $7F40-$7F7F: $FFEA reads $7F6A, vector byte 10.
  return c ? cx4_io_read(c, (uint16_t)(0x7F40 | (addr & 0x3F))) : 0;
}

bool cx4_irq_pending(Cx4 *c) { return c && c->irq; }
void cx4_irq_acknowledge(Cx4 *c) {
  if (c) c->irq = 0;
}
bool cx4_locked(Cx4 *c) { return c && c->io.lock; }

static bool flags_acceptable(const Cx4Regs &r, const Cx4Io &io, uint8_t irq) {
  // Every one-bit flag must be 0 or 1 for a loaded state to be accepted.
  const uint8_t flags[] = {r.n, r.z, r.c, r.v, r.i, io.lock, io.halt, io.irq_disabled, io.single_rom,
                           io.suspend_active, io.cache_load, io.cache_page, io.page_lock[0], io.page_lock[1],
                           io.dma_active, io.bus_active, io.bus_read, io.bus_write, irq};
  for (uint8_t f : flags)
    if (f > 1) return false;
  return true;
}

// The stream layout, the same both ways: saved from the chip, loaded into a
// record aside with the same fields.
template <class Fields>
static void transfer_fields(Fields *x, StateStream *st) {
  // The same order and sizes both ways. irq takes 1 byte, budget 8 and remainder 4. last_clock
  // travels separately in cx4_saveload_clock.
  state_transfer(st, x->cache, sizeof x->cache);
  state_transfer(st, x->data_ram, sizeof x->data_ram);
  state_transfer(st, &x->r, sizeof x->r);
  state_transfer(st, &x->io, sizeof x->io);
  state_transfer(st, x->stack, sizeof x->stack);
  state_transfer(st, &x->irq, 1);
  state_transfer(st, &x->budget, 8);
  state_transfer(st, &x->remainder, 4);
}

bool cx4_saveload(Cx4 *c, StateStream *st) {
  // A null stream fails, and a null chip succeeds with nothing transferred.
  if (!st) return false;
  if (!c) return true;
  if (st->saving) {
    transfer_fields(c, st);
    return !st->failed;
  }
  // Read everything aside and take it only when it is sound.
  struct Loaded {
    uint16_t cache[2][256];
    uint8_t data_ram[3072];
    Cx4Regs r;
    Cx4Io io;
    uint32_t stack[8];
    uint8_t irq;
    int64_t budget;
    uint32_t remainder;
  };
  Loaded *l = (Loaded *)malloc(sizeof(Loaded));
  if (!l) return false;
  transfer_fields(l, st);
  // A short stream or an out-of-range flag leaves the chip exactly as it was. The data ROM and
  // statistics are never part of the state.
  bool ok = !st->failed && flags_acceptable(l->r, l->io, l->irq);
  if (ok) {
    memcpy(c->cache, l->cache, sizeof c->cache);
    memcpy(c->data_ram, l->data_ram, sizeof c->data_ram);
    c->r = l->r;
    c->io = l->io;
    memcpy(c->stack, l->stack, sizeof c->stack);
    c->irq = l->irq;
    c->budget = l->budget;
    c->remainder = l->remainder;
  }
  free(l);
  return ok;
}

bool cx4_saveload_clock(Cx4 *c, StateStream *st) {
  if (!st) return false;
  if (!c) return true;
  // The clock is kept apart so a caller can store it with the main timeline.
  state_transfer(st, &c->last_clock, 8);
  return !st->failed;
}

// [SECTION] Statistics

static void record_start(Cx4 *c) {
  // run_count keeps the absolute count in sequence while the slot wraps around the ring.
  Cx4RunStart &s = c->runs[c->run_count % kCx4RunRing];
  s.sequence = c->run_count;
  s.pb = c->r.pb;
  s.pc = c->r.pc;
  s.reserved = 0;
  s.cache_base = c->io.cache_base & kMask24;
  c->run_count++;
}

uint32_t cx4_run_ring_count(Cx4 *c) { return c ? c->run_count : 0; }

int cx4_run_ring_copy(Cx4 *c, Cx4RunStart *out, int n) {
  if (!c || !out || n <= 0) return 0;
  // Copies the newest starts, oldest first: with run_count 10 and n 3 it copies starts 7, 8 and 9,
  // provided the ring holds at least 3.
  uint32_t count = c->run_count < (uint32_t)kCx4RunRing ? c->run_count : (uint32_t)kCx4RunRing;
  if ((uint32_t)n < count) count = (uint32_t)n;
  for (uint32_t i = 0; i < count; i++) out[i] = c->runs[(c->run_count - count + i) % kCx4RunRing];
  return (int)count;
}

uint64_t cx4_instructions_executed(Cx4 *c) { return c ? c->instructions : 0; }
uint32_t cx4_rdrom_hits(Cx4 *c) { return c ? c->rdrom_reads : 0; }
uint32_t cx4_rdrom_block_hits(Cx4 *c, int block) { return c && block >= 0 && block < 4 ? c->rdrom_blocks[block] : 0; }

uint32_t cx4_rdrom_distinct(Cx4 *c) {
  if (!c) return 0;
  uint32_t n = 0;
  // Counts the distinct indices read, from 0 to 1024.
  for (uint8_t b : c->rdrom_map) n += (uint32_t)__builtin_popcount(b);
  return n;
}

void cx4_rdrom_index_range(Cx4 *c, uint32_t *smallest, uint32_t *largest) {
  // Both are 0 before any RDROM, the same as when only index 0 was read.
  if (smallest) *smallest = c && c->rdrom_any ? c->rdrom_min : 0;
  if (largest) *largest = c && c->rdrom_any ? c->rdrom_max : 0;
}
