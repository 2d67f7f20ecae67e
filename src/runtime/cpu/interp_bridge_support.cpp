// Interpreter bridge support.
// [SECTION] Shared state
// [SECTION] Bus callbacks and epochs
// [SECTION] Register copies, APU flush, cooperative yield
// [SECTION] Pre-opcode hooks and interpretation targets
// [SECTION] Rings and dumps
// [SECTION] Resume state, deadline, unwind and rollback block
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_file.h"
#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp816.h"
#include "runtime/cpu/interp_bridge_internal.h"
#include "runtime/cpu/paced_access.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/cx4.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/sa1.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"
#include "runtime/snes/superfx.h"

extern uint32_t snes_frame_counter;

// [SECTION] Shared state

BridgeShared g_br = [] {
  BridgeShared b{};
  b.bounce_recomp_base = -1;
  b.aot_policy = -1;
  b.lazy_boards = true;
  return b;
}();

uint64_t g_interp_bridge_write_epoch = 0;
void (*g_interp_recent_dump_hook)(int count, FILE *out) = nullptr;

int32_t bridge_frame(void) { return (int32_t)snes_frame_counter; }

bool bridge_coprocessor_irq_pending(const Cart *cart) {
  if (!cart) return false;
  if (cart->superfx && superfx_irq_pending(cart->superfx)) return true;
  if (cart->cx4 && cx4_irq_pending(cart->cx4)) return true;
  if (cart->sa1 && sa1_cpu_irq_pending(cart->sa1)) return true;
  return false;
}

namespace {

struct BusSwitches {
  bool read;
  bool noapu;
  bool regwrite_diag;
  bool apu_port_diag;
};

// Whether a 4 KiB page is ROM, remembered until the mapping may change: a
// CPU write to the I/O range (where bank registers live) or a new run.
struct RomPageCache {
  uint32_t page[16];  // (24-bit address >> 12) + 1; 0 = empty
  uint8_t is_rom[16];
};

// The read fast path: for every 4 KiB page of plain ROM or of WRAM banks
// $7E/$7F, the host bytes and the master clocks of one access, so such a
// read is one table lookup. Built for one machine layout (cartridge, its
// ROM, WRAM and the fast-ROM select) and checked against it at the start of
// every run and after every I/O write, the only ways the layout can change
// under a run. Each entry is the page's host bytes tagged with the master
// clocks of one access (interp816_direct_page); the run's interpreter reads
// the same table itself. The low WRAM mirror's reads count as continuous and
// their values are noted for the idle recognisers: its pages are tagged so
// (kInterp816PageNoted) and the interpreter keeps that bookkeeping in place;
// this module's own fast path leaves them to the decoded path.
struct ReadPages {
  const Cart *cart;
  const uint8_t *rom;
  const uint8_t *ram;
  uint8_t type;
  uint8_t memsel;
  bool built;
  uint64_t page[4096];
  // The write side: every page of work RAM (banks $7E/$7F and the low
  // mirror), whose writes have no effect beyond the store, the open bus,
  // the bus address, the time and the write epoch while no write log, title
  // write hook or stage-window hook watches them.
  uint64_t write_page[4096];
};

struct FileTargets {
  bool loaded;
  uint32_t *list;
  size_t count;
  size_t capacity;
};

// This module's state beside the bridge record g_br it shares with the run
// loop: the switches, the ROM page cache, the interpretation targets, the
// resume and edge rings and the diagnostics' print counts.
struct BridgeSupportState {
  BusSwitches sw{};
  RomPageCache rom_pages{};
  ReadPages read_pages{};
  FileTargets targets = {false, nullptr, 0, 0};
  InterpBridgeResumeEntry resume_ring[1024]{};
  uint64_t resume_n = 0;
  InterpBridgeEdge edges[16384]{};
  uint64_t edges_n = 0;
  // Where in the ring each (from, to, kind) hashed here was last noted: a
  // loop's edges are found without scanning back.
  uint64_t edge_at[256]{};
  // The switches are read and the no-audio one is off: the run loop's
  // bookings may take their fast path.
  bool book_fast = false;
  uint32_t apu_port_writes_printed = 0;
  uint32_t apu_port_word_writes_printed = 0;
  uint32_t apu_port_reads_printed = 0;
  bool apu_port_read_seen = false;
  uint16_t apu_port_last_read = 0;
  bool hook_table_full_warned = false;
  bool deadline_diag_read = false;
  bool deadline_diag = false;
  int deadline_suppressed_printed = 0;
  int deadline_fired_printed = 0;
  bool trap_yield_read = false;
  unsigned long trap_yield_lo = 0, trap_yield_hi = 0;  // set when read
};
constinit BridgeSupportState s_support;

const BusSwitches &bus_switches() {
  BusSwitches &s = s_support.sw;
  if (!s.read) {
    s.noapu = switch_get(Switch::CORVANE_INTERP_NOAPU) != nullptr;
    s.regwrite_diag = switch_get(Switch::CORVANE_REGWRITE_DIAG) != nullptr;
    s.apu_port_diag = switch_get(Switch::CORVANE_APU_PORT_DIAG) != nullptr;
    s.read = true;
  }
  return s;
}

inline bool low_half_bank(uint8_t bank) { return (bank & 0x40) == 0; }  // $00-$3F, $80-$BF

// [SECTION] Bus callbacks and epochs

inline bool continuous_location(uint8_t bank, uint16_t addr) {
  if (low_half_bank(bank)) {
    return addr < 0x2000 || (addr >= 0x2134 && addr <= 0x217F) || (addr >= 0x3000 && addr <= 0x32FF) ||
           addr == 0x4016 || addr == 0x4017 || addr == 0x4212;
  }
  return g_snes && g_snes->cart && g_snes->cart->type == kCartSdd1;
}

inline bool volatile_read(uint8_t bank, uint16_t addr) {
  if (bank == 0x7E || bank == 0x7F) return false;
  if (low_half_bank(bank)) {
    if (addr < 0x2000) return false;
    if (addr < 0x8000) return true;
  }
  if (!g_snes || !g_snes->cart) return true;
  Cart *cart = g_snes->cart;
  if (cart->type == kCartSdd1 && bank >= 0xC0) return true;
  uint32_t page = ((uint32_t)bank << 4 | addr >> 12) + 1;
  uint32_t slot = page & 15;
  if (s_support.rom_pages.page[slot] != page) {
    s_support.rom_pages.page[slot] = page;
    s_support.rom_pages.is_rom[slot] = cart_getRomPtr(cart, bank, addr) != nullptr;
  }
  return !s_support.rom_pages.is_rom[slot];
}

// The main CPU's accesses to the picture processor's registers
// ($2100-$213F) and the work RAM port ($2180-$2183): B-bus addresses the
// audio unit cannot see, whose effects change no beam event (those hang on
// the beam's position, the DMA channels and the IRQ settings) and never the
// memory map.
inline bool picture_or_wram_port(const CpuState *cpu, uint8_t bank, uint16_t addr) {
  return cpu == &g_cpu && low_half_bank(bank) &&
         ((addr >= 0x2100 && addr <= 0x213F) || (addr >= 0x2180 && addr <= 0x2183));
}

// The main CPU reading a SuperFX register (a poll of its status, mostly):
// the GSU is brought up to the clock with the beam, and the read can only
// end its interrupt, which keeps the bounds (the board keeps in step while
// it may interrupt, and those bounds are 0).
inline bool superfx_register_read(const CpuState *cpu, uint8_t bank, uint16_t addr) {
  return cpu == &g_cpu && low_half_bank(bank) && addr >= 0x3000 && addr < 0x3300 && g_snes && g_snes->cart &&
         g_snes->cart->superfx;
}

inline void note_dynamic(uint32_t addr24, uint8_t value) { interp816_note_value(&g_br.notes, addr24, value); }

// Work RAM: what is read or written there cannot see the beam.
inline bool wram_address(uint8_t bank, uint16_t addr) {
  return (bank & 0xFE) == 0x7E || (low_half_bank(bank) && addr < 0x2000);
}

inline bool apu_port(uint8_t bank, uint16_t addr) { return low_half_bank(bank) && addr >= 0x2140 && addr <= 0x217F; }

inline void time_access(uint32_t addr24) {
  if (g_br.bus_timing_active) {
    g_br.bus_cycles++;
    g_br.bus_master += (uint64_t)cpu_region_speed(addr24);
  }
}

void sync_apu_after_port_write() {
  if (!g_snes || !g_snes->apu) return;
  RtlApuLock();
  rtl_sync_apu_to_cpu_locked();
  RtlApuUnlock();
}

}  // namespace

void bridge_check_read_pages(const CpuState *cpu) {
  ReadPages &t = s_support.read_pages;
  Cart *cart = g_snes ? g_snes->cart : nullptr;
  const uint8_t *ram = cpu ? cpu->ram : nullptr;
  if (t.built && t.cart == cart && t.rom == (cart ? cart->rom : nullptr) && t.ram == ram &&
      t.type == (cart ? cart->type : 0) && t.memsel == g_memsel)
    return;
  t.cart = cart;
  t.rom = cart ? cart->rom : nullptr;
  t.ram = ram;
  t.type = cart ? cart->type : 0;
  t.memsel = g_memsel;
  t.built = true;
  memset(t.page, 0, sizeof(t.page));
  memset(t.write_page, 0, sizeof(t.write_page));
  // Without a cartridge every read takes the decoded path; with an S-DD1
  // board the high banks, WRAM among them, count as continuous.
  if (!cart) return;
  for (uint32_t index = 0; index < 4096; index++) {
    uint8_t bank = (uint8_t)(index >> 4);
    uint16_t addr = (uint16_t)(index << 12);
    // Below $6000 in the low banks lie WRAM's mirror (noted) and the I/O
    // ports (never direct). The mirror's words are never the word callbacks'
    // (their range starts at $2000), so the interpreter need not offer them.
    if ((bank & 0x40) == 0 && addr < 0x6000) {
      if (addr < 0x2000) {
        uint32_t speed = (uint32_t)cpu_region_speed(index << 12);
        uint64_t bytes = ram ? interp816_direct_page(ram + addr, speed) : 0;
        t.page[index] = bytes ? bytes | kInterp816PageNoted : kInterp816PageNoWord;
        t.write_page[index] = bytes;
      }
      continue;
    }
    if ((bank & 0xFE) == 0x7E && ram)
      t.write_page[index] =
          interp816_direct_page(ram + ((uint32_t)(bank & 1) << 16 | addr), (uint32_t)cpu_region_speed(index << 12));
    const uint8_t *base = cart_rom_page_ptr(cart, bank, addr);
    if (!base && (bank & 0xFE) == 0x7E && ram && cart->type != kCartSdd1)
      base = ram + ((uint32_t)(bank & 1) << 16 | addr);
    if (!base) continue;
    t.page[index] = interp816_direct_page(base, (uint32_t)cpu_region_speed(index << 12));
  }
}

void bridge_direct_reads(CpuState *cpu, Interp816 *in) {
  const ReadPages &t = s_support.read_pages;
  Cart *cart = g_snes ? g_snes->cart : nullptr;
  bool usable = t.built && cart && t.cart == cart && t.ram == cpu->ram;
  in->direct_pages = usable ? t.page : nullptr;
  in->notes = &g_br.notes;
  // Writes only while nothing but the store can see them; the write log is
  // opened and closed by compiled code, after which this is asked again.
  bool quiet_writes = !g_rtl_title_wram_hooks && !g_stage_window_store_hook && wlog_bus_writes_quiet();
  in->direct_write_pages = usable && quiet_writes ? t.write_page : nullptr;
  in->direct_value = &cpu->open_bus;
  in->direct_addr = cart ? &cart->cpu_bus_address : nullptr;
}

void bridge_forget_rom_pages(void) { memset(&s_support.rom_pages, 0, sizeof(s_support.rom_pages)); }

// The multiplier's product and the beam counters with their status, and the
// CPU's NMI, IRQ and blank flags and arithmetic results ($4210-$4217 but the
// I/O port): a read there changes at most the picture unit's counter latch
// and read flip-flops and the NMI and IRQ flags a program acknowledges. No
// beam event, refresh line, APU batching or
// deadline depends on those, and the bounds are 0 while the IRQ flag is up,
// so the bounds the run worked out before such a read still hold after it,
// and a loop polling the counters or the blank flags keeps its calm steps
// instead of syncing the whole machine after every read. (With a
// coprocessor in lockstep the bounds are 0 anyway; on another CPU record
// the latch read moves the beam to the main CPU's clock, so those keep the
// full path. Outside a run that drives the beam, a read of $4212 nudges the
// beam on.)
inline bool beam_neutral_read(const CpuState *cpu, uint8_t bank, uint16_t addr) {
  if (cpu != &g_cpu || !low_half_bank(bank)) return false;
  if (addr >= 0x2134 && addr <= 0x213F) return addr <= 0x2137 || addr >= 0x213C;
  return addr >= 0x4210 && addr <= 0x4217 && addr != 0x4213 && (addr != 0x4212 || g_interp_apu_driving != 0);
}

// Before an access that changes no bound (a neutral read, a picture
// processor or work RAM port access): the owed move is a short one (the
// clock is under the quiet bound whenever the beam is behind), so the beam
// ends exactly at the clock and the bounds, measured on the same stretch,
// are unchanged. The audio unit cannot see the access: its booked time runs
// at the next access that can, with the same result.
inline void settle_beam_keeping_bounds(CpuState *cpu) {
  const uint64_t quiet = g_br.beam_quiet_until, calm = g_br.calm_until;
  bridge_settle_beam_only(cpu);
  g_br.beam_quiet_until = quiet;
  g_br.calm_until = calm;
}

// Everything but plain ROM: epochs, APU ports, the full guest bus. Kept out
// of line so the ROM path stays a leaf.
__attribute__((noinline)) static uint8_t bus_read_decoded(CpuState *cpu, uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if (beam_neutral_read(cpu, bank, addr)) {
    // A polling loop's read: the decoded path's bookkeeping (always
    // volatile, never an APU port, continuous but for $4210-$4217 other than
    // $4212) and the register itself.
    // Only the counter latch and the blank flags read the beam's position;
    // the latched counters, the status and multiplier bytes and the NMI and
    // IRQ flags hold what the beam's events left, and none comes before the
    // quiet bound, so the beam may stay behind for those.
    if (addr == 0x2137 || addr >= 0x4212) settle_beam_keeping_bounds(cpu);
    g_br.volatile_epoch++;
    const bool cont = addr < 0x4000 || addr == 0x4212;
    if (cont) g_br.notes.reads++;
    uint8_t v = cpu_read_status_reg(cpu, bank, addr);
    if (cont) note_dynamic(addr24, v);
    return v;
  }
  if (picture_or_wram_port(cpu, bank, addr) || superfx_register_read(cpu, bank, addr))
    settle_beam_keeping_bounds(cpu);
  else if (!wram_address(bank, addr))
    bridge_settle_beam(cpu);
  if (volatile_read(bank, addr)) g_br.volatile_epoch++;
  bool cont = continuous_location(bank, addr);
  if (cont) g_br.notes.reads++;
  if (apu_port(bank, addr)) bridge_apu_flush(cpu);
  uint8_t v = cpu_read8(cpu, bank, addr);
  if (cont) note_dynamic(addr24, v);
  return v;
}

uint8_t bridge_bus_read(void *user, uint32_t addr24) {
  CpuState *cpu = static_cast<CpuState *>(user);
  addr24 &= 0xFFFFFF;
  // Plain ROM and WRAM in $7E/$7F are never volatile, continuous or an APU
  // port: the guest bus's own effects only. The table serves the run's own
  // CPU record, whose WRAM it lists.
  uint64_t page = s_support.read_pages.page[addr24 >> 12];
  if (page > kInterp816PageNoWord && !(page & kInterp816PageNoted) && g_br.depth > 0 &&
      cpu->ram == s_support.read_pages.ram) {
    uint8_t v = reinterpret_cast<const uint8_t *>(page & kInterp816PageBytes)[addr24 & 0xFFF];
    if (g_br.bus_timing_active) {
      g_br.bus_cycles++;
      g_br.bus_master += page >> 56;
    }
    cart_note_cpu_bus(g_snes->cart, (uint8_t)(addr24 >> 16), (uint16_t)addr24);
    cpu->open_bus = v;
    return v;
  }
  time_access(addr24);
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  Cart *cart = g_snes ? g_snes->cart : nullptr;
  if (cart) {
    if (const uint8_t *rom = cart_rom_page_ptr(cart, bank, addr)) {
      uint8_t v = *rom;
      cart_note_cpu_bus(cart, bank, addr);
      cpu->open_bus = v;
      return v;
    }
  }
  if (low_half_bank(bank) && addr < 0x2000) {
    // The low WRAM mirror (the direct page and the stack, mostly): never
    // volatile, always continuous, out of the beam's sight; the guest
    // bus's read inline.
    g_br.notes.reads++;
    cart_note_cpu_bus(cart, bank, addr);
    uint8_t v = cpu->ram[addr];
    cpu->open_bus = v;
    note_dynamic(addr24, v);
    return v;
  }
  return bus_read_decoded(cpu, addr24);
}

void bridge_bus_write(void *user, uint32_t addr24, uint8_t value) {
  CpuState *cpu = static_cast<CpuState *>(user);
  addr24 &= 0xFFFFFF;
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if (wram_address(bank, addr)) {
    // Work RAM: no port, no register, nothing the beam sees.
    time_access(addr24);
    g_interp_bridge_write_epoch++;
    cpu_write8(cpu, bank, addr, value);
    return;
  }
  const bool video = picture_or_wram_port(cpu, bank, addr);
  if (video)
    settle_beam_keeping_bounds(cpu);
  else
    bridge_settle_beam(cpu);
  time_access(addr24);
  g_interp_bridge_write_epoch++;
  bool io = !video && low_half_bank(bank) && addr >= 0x2000 && addr < 0x8000;
  if (io) bridge_forget_rom_pages();
  bool port = apu_port(bank, addr);
  if (port) bridge_apu_flush(cpu);
  const BusSwitches &sw = bus_switches();
  bool reg = sw.regwrite_diag && low_half_bank(bank) && addr >= 0x2100 && addr <= 0x43FF;
  if (reg) fprintf(stderr, "[regwrite] -> $%04X = %02X\n", addr, value);
  if (port && sw.apu_port_diag) {
    if (s_support.apu_port_writes_printed++ < 131072)
      fprintf(stderr, "[apu_port] write $%04X=%02X master=%llu\n", addr & 0x217F, value,
              (unsigned long long)cpu->master_clock);
  }
  cpu_write8(cpu, bank, addr, value);
  // A general DMA halts the CPU: its time joins the step's bus time.
  if (g_br.bus_timing_active) g_br.bus_master += snes_cpu_write_stall_clocks(g_snes, bank, addr);
  if (io) bridge_check_read_pages(cpu);  // the fast-ROM select is an I/O register
  if (reg) fprintf(stderr, "[regwrite]    $%04X done\n", addr);
  if (port) sync_apu_after_port_write();
}

static inline bool word_io_range(uint32_t lo, uint32_t hi) {
  uint16_t addr = (uint16_t)lo;
  return hi == lo + 1 && low_half_bank((uint8_t)(lo >> 16)) && addr >= 0x2000 && addr <= 0x5FFE;
}

bool bridge_bus_read_word(void *user, uint32_t lo, uint32_t hi, uint16_t *out) {
  if (!word_io_range(lo, hi)) return false;
  CpuState *cpu = static_cast<CpuState *>(user);
  uint8_t bank = (uint8_t)(lo >> 16);
  uint16_t addr = (uint16_t)lo;
  // A 16-bit read of two neutral registers (the counters' two halves, the
  // arithmetic results) is as neutral as its two bytes.
  if ((beam_neutral_read(cpu, bank, addr) && beam_neutral_read(cpu, bank, (uint16_t)hi)) ||
      (picture_or_wram_port(cpu, bank, addr) && picture_or_wram_port(cpu, bank, (uint16_t)hi)))
    settle_beam_keeping_bounds(cpu);
  else
    bridge_settle_beam(cpu);
  time_access(lo);
  time_access(hi);
  g_br.volatile_epoch++;
  bool cont = (addr >= 0x2134 && addr <= 0x217F) || (addr >= 0x3000 && addr <= 0x32FF) || addr == 0x4016 ||
              addr == 0x4017 || addr == 0x4212 || continuous_location(bank, (uint16_t)hi);
  if (cont) g_br.notes.reads++;
  bool port = addr >= 0x2140 && addr <= 0x217F;
  if (port) bridge_apu_flush(cpu);
  uint16_t v = cpu_read16(cpu, bank, addr);
  *out = v;
  if (cont) {
    note_dynamic(lo, (uint8_t)v);
    note_dynamic(hi, (uint8_t)(v >> 8));
  }
  if (addr == 0x2140 && bus_switches().apu_port_diag) {
    bool changed = !s_support.apu_port_read_seen || v != s_support.apu_port_last_read;
    if (changed && s_support.apu_port_reads_printed < 256) {
      s_support.apu_port_read_seen = true;
      s_support.apu_port_reads_printed++;
      s_support.apu_port_last_read = v;
      fprintf(stderr, "[apu_port] read $2140=%04X pc-master=%llu pending=%llu\n", v,
              (unsigned long long)cpu->master_clock, (unsigned long long)g_br.apu_pending_master);
    }
  }
  return true;
}

bool bridge_bus_write_word(void *user, uint32_t lo, uint32_t hi, uint16_t value, bool read_modify_write) {
  if (read_modify_write || !word_io_range(lo, hi)) return false;
  CpuState *cpu = static_cast<CpuState *>(user);
  uint8_t bank = (uint8_t)(lo >> 16);
  uint16_t addr = (uint16_t)lo;
  const bool video = picture_or_wram_port(cpu, bank, addr) && picture_or_wram_port(cpu, bank, (uint16_t)hi);
  if (video)
    settle_beam_keeping_bounds(cpu);
  else
    bridge_settle_beam(cpu);
  time_access(lo);
  time_access(hi);
  g_interp_bridge_write_epoch++;
  if (!video) bridge_forget_rom_pages();
  bool port = addr >= 0x2140 && addr <= 0x217F;
  if (port) {
    bridge_apu_flush(cpu);
    if (bus_switches().apu_port_diag) {
      if (s_support.apu_port_word_writes_printed++ < 131072)
        fprintf(stderr, "[apu_port] writew $%04X=%04X master=%llu\n", addr, value,
                (unsigned long long)cpu->master_clock);
    }
  }
  cpu_write16(cpu, bank, addr, value);
  g_br.bus_master += snes_cpu_write_stall_clocks(g_snes, bank, addr) +
                     snes_cpu_write_stall_clocks(g_snes, bank, (uint16_t)(addr + 1));
  if (!video) bridge_check_read_pages(cpu);
  if (port) sync_apu_after_port_write();
  return true;
}

void interp_bridge_reset_dynamic_cache(void) {
  memset(g_br.notes.seen, 0, sizeof(g_br.notes.seen));
  g_interp_bridge_write_epoch = 0;
  g_br.volatile_epoch = 0;
  g_br.notes.reads = 0;
  g_br.notes.changes = 0;
}

uint64_t interp_bridge_volatile_read_epoch(void) { return g_br.volatile_epoch; }
uint64_t interp_bridge_continuous_read_epoch(void) { return g_br.notes.reads; }
uint64_t interp_bridge_dynamic_progress_epoch(void) { return g_br.notes.changes; }
uint64_t interp_bridge_apu_pending_master(void) { return g_br.apu_pending_master; }

// [SECTION] Register copies, APU flush, cooperative yield

void sync_cpu_to_interp(const CpuState *cpu, Interp816 *in) { bridge_copy_cpu_to_interp(cpu, in); }

void sync_interp_to_cpu(const Interp816 *in, CpuState *cpu) { bridge_copy_interp_to_cpu(in, cpu); }

void bridge_apu_settle_slow(void) {
  uint64_t cycles = g_br.apu_owed;
  g_br.apu_owed = 0;
  if (!g_snes || !g_snes->apu) return;
  RtlApuLock();
  audio_trace_set_producer(1);
  apu_run_cycles(g_snes->apu, cycles);
  audio_trace_set_producer(0);
  RtlApuUnlock();
}

// Audio-unit cycles owed for a stretch of CPU time: pending x 17088 / 357368,
// rounded as that expression rounds. The run loop books short stretches
// thousands of times a frame; for those the quotient comes from a table
// made at compile time with the same two operations (the product is exact
// and the quotient correctly rounded, at compile time as at run time).
constexpr int kApuDebtTableSize = 4096;
constexpr auto k_apu_debt = [] {
  std::array<double, kApuDebtTableSize> t{};
  for (int p = 0; p < kApuDebtTableSize; p++) t[p] = (double)p * 17088.0 / 357368.0;
  return t;
}();
static inline double apu_debt(uint64_t pending) {
  return pending < kApuDebtTableSize ? k_apu_debt[pending] : (double)pending * 17088.0 / 357368.0;
}
double bridge_apu_debt(uint64_t pending) { return apu_debt(pending); }

// A guest waiting on an audio port asks for the same unreachable target
// again at once; the frame watchdog looks at each timed-out sync so such a
// frame still ends. The caller has finished its booking: a jump loses nothing.
static void apu_sync_timed_out() {
  fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
  if (g_rtl_frame_watchdog_poll) g_rtl_frame_watchdog_poll();
}

static void apu_flush(CpuState *cpu, bool book) {
  if (!book) bridge_apu_settle();
  if (bus_switches().noapu) {
    g_br.apu_pending_master = 0;
    return;
  }
  s_support.book_fast = true;
  if (g_br.apu_pending_master == 0) return;
  if (!g_snes) {
    g_br.apu_pending_master = 0;
    return;
  }
  bool timeline = g_apu_frame_time_valid != 0;
  Cart *cart = g_snes->cart;
  const bool board_owned = cart && cart->type == kCartSa1 && cart->sa1;
  const bool anchored_extended = g_extended_frame_timing && g_snes->apu && g_snes->apu->anchored;
  bool owned = board_owned || anchored_extended;
  if (book && timeline && !owned && g_snes->apu) {
    // Inside a run the audio unit's time is only booked, with the same
    // arithmetic as below; it runs when something can see it (a port
    // access, I/O, a hook or compiled body, the run's end): in any split its
    // run is the same.
    g_snes->apu_catchup_cycles += apu_debt(g_br.apu_pending_master);
    g_apu_last_sync_master = cpu->master_clock;
    g_br.apu_owed += rtl_apu_take_catchup();
    bool reached;
    uint64_t more =
        apu_guest_cycle_plan(g_snes->apu, g_br.apu_owed, rtl_apu_guest_cycle_now_of(cpu->master_clock), 0x100000, &reached);
    if (more) audio_trace_on_guest_sync(0, more);
    g_br.apu_owed += more;
    g_br.apu_pending_master = 0;
    if (!reached) apu_sync_timed_out();
    return;
  }
  if (book && timeline && anchored_extended && !board_owned) {
    // Extended frame timing owns the unit's time once a port write anchored
    // it: no debt, only the sync to the guest cycle below, booked the same
    // way (the cycles that sync would run, run at the next settle).
    g_apu_last_sync_master = cpu->master_clock;
    bool reached;
    uint64_t more = apu_guest_cycle_plan(g_snes->apu, g_br.apu_owed, rtl_apu_guest_cycle_now(), 0x100000, &reached);
    if (more) audio_trace_on_guest_sync(0, more);
    g_br.apu_owed += more;
    g_br.apu_pending_master = 0;
    if (!reached) apu_sync_timed_out();
    return;
  }
  bridge_apu_settle();  // booked time first, in order
  RtlApuLock();
  if (timeline && owned) {
    g_apu_last_sync_master = cpu->master_clock;
  } else {
    g_snes->apu_catchup_cycles += apu_debt(g_br.apu_pending_master);
    g_apu_last_sync_master = cpu->master_clock;
    // Paid in bounded chunks: a long stretch (a fast-forward) owes more than
    // one catch-up call runs.
    rtl_apu_pay_catchup_locked();
  }
  rtl_sync_apu_to_cpu_locked();
  RtlApuUnlock();
  g_br.apu_pending_master = 0;
}

void bridge_apu_flush(CpuState *cpu) { apu_flush(cpu, false); }
void bridge_apu_book_full(CpuState *cpu) { apu_flush(cpu, true); }

// The run loop books after about one instruction in seven, nearly always in
// the plain case: frame-timeline mode, an audio unit with no port write
// queued, no board that owns its time, a stretch the debt table covers and
// less than one catch-up chunk owed (or, under extended frame timing once the
// unit is anchored, no debt at all). That case is the full path's booking
// branch with what it decides read once and nothing out of line but the
// trace; any other state takes the full path before anything has changed.
// The double operations, the owed cycles and the trace calls are the same.
namespace {
[[gnu::cold, gnu::noinline]] void apu_book_timed_out(uint64_t more) {
  audio_trace_on_guest_sync(0, more);
  apu_sync_timed_out();
}
}  // namespace

void bridge_apu_book(CpuState *cpu) {
  const uint64_t pending = g_br.apu_pending_master;
  // 1 .. the table's last stretch in one compare; 0 books nothing (under the
  // no-audio switch it is 0 already).
  if (pending - 1 >= kApuDebtTableSize - 1) {
    if (pending) apu_flush(cpu, true);
    return;
  }
  Snes *const snes = g_snes;
  if (!s_support.book_fast || !snes || !g_apu_frame_time_valid) return apu_flush(cpu, true);
  const Apu *const apu = snes->apu;
  const Cart *const cart = snes->cart;
  if (!apu || (cart && cart->type == kCartSa1) || apu->queue_read != apu->queue_write) return apu_flush(cpu, true);

  uint64_t total = g_br.apu_owed;
  uint64_t guest;
  if (!(g_extended_frame_timing && apu->anchored)) {
    const double owed = snes->apu_catchup_cycles + k_apu_debt[pending];
    // snes_catchup_take with nothing to clamp: 0 < owed <= 10000 (the bits
    // of a positive double order as its values).
    constexpr uint64_t kChunkBits = std::bit_cast<uint64_t>(10000.0);
    if (std::bit_cast<uint64_t>(owed) - 1 >= kChunkBits) return apu_flush(cpu, true);
    g_apu_last_sync_master = cpu->master_clock;
    const uint64_t steps = (uint64_t)(int64_t)owed;
    snes->apu_catchup_cycles = owed - (double)(int64_t)steps;
    s_catchup_calls++;
    s_catchup_cycles_total += steps;
    total += steps;
    if (!apu->anchored) {  // no target, no queued write: the plan owes nothing
      g_br.apu_owed = total;
      g_br.apu_pending_master = 0;
      return;
    }
    guest = rtl_apu_guest_cycle_of(cpu->master_clock, false);  // not extended here
  } else {
    // Extended timing owns the anchored unit's time: only the sync to the
    // guest cycle of the console CPU's clock (g_cpu), as the sync asks it.
    g_apu_last_sync_master = cpu->master_clock;
    guest = rtl_apu_guest_cycle_of(g_cpu.master_clock, true);
  }
  bool reached;
  const uint64_t more = apu_guest_cycle_plan(apu, total, guest, 0x100000, &reached);
  g_br.apu_owed = total + more;
  g_br.apu_pending_master = 0;
  if (!reached) return apu_book_timed_out(more);
  if (more) audio_trace_on_guest_sync(0, more);
}

void bridge_cooperative_yield(CpuState *cpu, const Interp816 *in, uint32_t pc24, int32_t sched_yield, uint8_t site) {
  if (sched_yield != 0) {
    lle_resume_set(pc24, site, in->S);
  } else {
    interp_resume_ring_push(site, kResumeUnwindArm, g_br.unwind_active ? g_br.unwind_pc : 0, pc24, in->S);
    g_br.unwind_active = 1;
    g_br.unwind_pc = pc24 & 0xFFFFFF;
    g_br.unwind_owner_depth = g_br.depth - 1;
    g_br.unwind_is_deadline = 0;
  }
  sync_interp_to_cpu(in, cpu);
  bridge_apu_flush(cpu);
}

// [SECTION] Pre-opcode hooks and interpretation targets

int interp_bridge_add_pre_opcode_hook(uint32_t pc24, InterpBridgePreOpcodeHook hook) {
  if (!hook) return 0;
  uint32_t pc23 = pc24 & 0x7FFFFF;
  for (int i = 0; i < g_br.hook_count; i++)
    if (g_br.hooks[i].pc23 == pc23 && g_br.hooks[i].fn == hook) return 1;
  if (g_br.hook_count >= 192) return 0;
  g_br.hooks[g_br.hook_count++] = {pc23, hook};
  return 1;
}

void interp_bridge_set_pre_opcode_hook(uint32_t pc24, InterpBridgePreOpcodeHook hook) {
  if (!hook) {
    g_br.hook_count = 0;
    return;
  }
  uint32_t pc23 = pc24 & 0x7FFFFF;
  for (int i = 0; i < g_br.hook_count; i++) {
    if (g_br.hooks[i].pc23 == pc23) {
      g_br.hooks[i].fn = hook;
      return;
    }
  }
  if (g_br.hook_count >= 192) {
    if (!s_support.hook_table_full_warned) {
      s_support.hook_table_full_warned = true;
      fprintf(stderr, "[interp_bridge] pre-opcode hook table full (%d); pc=$%06X ignored\n", 192, pc24 & 0xFFFFFF);
    }
    return;
  }
  g_br.hooks[g_br.hook_count++] = {pc23, hook};
}

void interp_bridge_pre_opcode_redirect(uint32_t pc24) {
  g_br.redirect_pc = pc24 & 0xFFFFFF;
  g_br.redirect_valid = true;
}

int interp816_opcode_hook(void) { return 0; }

void interp_bridge_set_lle_bounce_exclusions(const uint32_t *list, size_t count) {
  size_t n = std::min<size_t>(count, 16);
  if (!list) n = 0;
  for (size_t i = 0; i < n; i++) g_br.exclusions[i] = list[i] & 0xFFFFFF;
  g_br.exclusion_count = (int)n;
}

int32_t interp_bridge_set_scheduler_aot_policy(int policy) {
  g_br.aot_policy = policy > 0 ? 1 : policy < 0 ? -1 : 0;
  return g_br.aot_policy;
}

int interp_file_target_cmp(const void *a, const void *b) {
  uint32_t x = *static_cast<const uint32_t *>(a);
  uint32_t y = *static_cast<const uint32_t *>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Every 24-bit address on a line of its own is some 128 MiB; real lists
// hold a few thousand.
constexpr uint64_t kInterpTargetFileMaxBytes = 16u << 20;

void ensure_interp_file_targets_loaded(void) {
  if (s_support.targets.loaded) return;
  s_support.targets.loaded = true;
  const char *path = switch_get(Switch::CORVANE_LLE_INTERP_TARGET_FILE);
  if (!path || !*path) return;
  // A list of addresses: only a regular file of a list's size is read (a
  // link to /dev/zero would never end, a FIFO would hold the open).
  PlatformReadStatus why;
  FILE *f = platform_open_regular(path, &why, kInterpTargetFileMaxBytes);
  if (!f) {
    fprintf(stderr, "[interp] target file %s %s%s; no targets\n", path, why == kPlatformReadCannotOpen ? "cannot be opened: " : "",
            platform_read_status_text(why, errno));
    return;
  }
  char line[64];
  while (fgets(line, sizeof(line), f)) {
    size_t len = strlen(line);
    // A longer line is read in pieces; only a piece that starts a line counts.
    bool whole = len && line[len - 1] == '\n';
    char *end = nullptr;
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (isxdigit((unsigned char)*p)) {
      unsigned long v = strtoul(p, &end, 16);
      if (s_support.targets.count == s_support.targets.capacity) {
        size_t cap = s_support.targets.capacity ? s_support.targets.capacity * 2 : 256;
        uint32_t *grown = static_cast<uint32_t *>(realloc(s_support.targets.list, cap * sizeof(uint32_t)));
        if (!grown) break;
        s_support.targets.list = grown;
        s_support.targets.capacity = cap;
      }
      s_support.targets.list[s_support.targets.count++] = (uint32_t)(v & 0xFFFFFF);
    }
    while (!whole && fgets(line, sizeof(line), f)) {
      len = strlen(line);
      whole = len && line[len - 1] == '\n';
    }
  }
  fclose(f);
  if (s_support.targets.count) qsort(s_support.targets.list, s_support.targets.count, sizeof(uint32_t), interp_file_target_cmp);
}

bool bridge_file_target_listed(uint32_t pc24) {
  ensure_interp_file_targets_loaded();
  if (!s_support.targets.count) return false;
  uint32_t key = pc24 & 0xFFFFFF;
  return bsearch(&key, s_support.targets.list, s_support.targets.count, sizeof(uint32_t), interp_file_target_cmp) != nullptr;
}

void bridge_forget_file_targets(void) {
  free(s_support.targets.list);
  s_support.targets = FileTargets{false, nullptr, 0, 0};
}

bool rtl_aot_node_denied(uint32_t pc24) { return bridge_file_target_listed(pc24); }

size_t interp_bridge_file_targets(const uint32_t **list) {
  ensure_interp_file_targets_loaded();
  if (list) *list = s_support.targets.list;
  return s_support.targets.count;
}

bool interp_bridge_has_direct_paired_bounce(void) {
  if (g_br.bounce_owner_depth < 1) return false;
  int32_t base = g_br.bounce_recomp_base;
  int32_t top = (int32_t)g_recomp_stack_top - 1;
  if (base < 0 || base >= top) return true;
  for (int32_t i = base + 1; i <= top; i++)
    if (g_cpu_entry_s[i] != g_cpu_entry_s[base]) return false;
  return true;
}

bool interp_bridge_return_targets_owner(uint16_t return_s, uint16_t s) {
  if (g_br.bounce_owner_depth < 1) return false;
  int32_t base = g_br.bounce_recomp_base;
  if (base < 0 || base >= (int32_t)g_recomp_stack_top || !g_br.owner_exit_valid) return false;
  if ((int16_t)(return_s - g_cpu_entry_s[base]) <= 0) return false;
  return g_br.owner_is_scheduler || (int16_t)(s - g_br.owner_exit_s) <= 0;
}

// [SECTION] Rings and dumps

InterpBridgeStep g_bridge_steps[8192];
uint64_t g_bridge_steps_n = 0;

namespace {
const char *const k_resume_site_names[17] = {
    "irq_pending", "deadline",     "d9_irq",       "d9_deadline",     "quiescent",   "stable_poll",
    "joypad_wait", "nested_handoff", "yield_flag", "wai",             "deadline_unwind", "yield_unwind",
    "yield_primitive", "step_cap", "external",     "rollback",        "stop"};
const char *const k_resume_kind_names[4] = {"set", "unwind_arm", "unwind_consume", "restore"};
const char *const k_edge_kind_names[9] = {"?", "branch", "jump", "call", "return", "vector", "external", "aot_call", "entry"};
}  // namespace

void interp_resume_ring_push(uint8_t site, uint8_t kind, uint32_t from, uint32_t to, uint16_t s) {
  InterpBridgeResumeEntry &e = s_support.resume_ring[s_support.resume_n & 1023];
  e.from = from & 0xFFFFFF;
  e.to = to & 0xFFFFFF;
  e.frame = bridge_frame();
  e.s = s;
  e.site = site;
  e.kind = kind;
  e.depth = (uint8_t)g_br.depth;
  e.sched = (uint8_t)g_br.sched_depth;
  s_support.resume_n++;
}

void interp_step_ring_push(uint32_t pc24, uint16_t s, uint8_t opcode) { bridge_step_ring_push(pc24, s, opcode); }

// An edge seen among the last eight noted counts as another hit of that
// entry. No two of any eight neighbouring entries are alike (the later one
// would have been counted on the earlier), so the entry the hash remembers,
// when it is among the last eight and alike, is the one a scan would find.
namespace {
inline uint64_t &edge_slot(uint32_t from, uint32_t to, uint8_t kind) {
  return s_support.edge_at[(from * 0x9E3779B1u ^ to * 0x85EBCA6Bu ^ kind) >> 24];
}
inline void edge_hit(InterpBridgeEdge &e) {
  e.last_frame = snes_frame_counter;
  e.hits++;
}
// The scan of the last eight and the append, when the hash's entry is not it.
[[gnu::noinline]] void edge_note_scan(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s) {
  const uint64_t n = s_support.edges_n;
  uint64_t &at = edge_slot(from, to, kind);
  uint64_t look = n < 8 ? n : 8;
  for (uint64_t i = 1; i <= look; i++) {
    InterpBridgeEdge &e = s_support.edges[(n - i) & 16383];
    if (e.to == to && e.from == from && e.kind == kind) {
      at = n - i;
      edge_hit(e);
      return;
    }
  }
  at = n;
  s_support.edges[n & 16383] = InterpBridgeEdge{from, to, snes_frame_counter, snes_frame_counter, 1, s, kind, opcode};
  s_support.edges_n = n + 1;
}
}  // namespace

void interp_edge_note(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s) {
  to &= 0xFFFFFF;
  const uint64_t at = edge_slot(from, to, kind);
  // at < n and n - at <= 8 in one unsigned compare (at == n or beyond wraps).
  if (s_support.edges_n - at - 1 < 8) {
    InterpBridgeEdge &e = s_support.edges[at & 16383];
    if (e.from == from && e.to == to && e.kind == kind) {
      edge_hit(e);
      return;
    }
  }
  edge_note_scan(from, to, kind, opcode, s);
}

uint64_t interp_bridge_resume_total(void) { return s_support.resume_n; }
uint32_t interp_bridge_resume_capacity(void) { return 1024; }
bool interp_bridge_resume_get(uint64_t index, InterpBridgeResumeEntry *out) {
  if (!out || index >= s_support.resume_n || s_support.resume_n - index > 1024) return false;
  *out = s_support.resume_ring[index & 1023];
  return true;
}
const char *interp_bridge_resume_site_name(int site) {
  return (site >= 0 && site < 17) ? k_resume_site_names[site] : "?";
}
const char *interp_bridge_resume_kind_name(int kind) {
  return (kind >= 0 && kind < 4) ? k_resume_kind_names[kind] : "?";
}
uint64_t interp_bridge_edge_total(void) { return s_support.edges_n; }
uint32_t interp_bridge_edge_capacity(void) { return 16384; }
bool interp_bridge_edge_get(uint64_t index, InterpBridgeEdge *out) {
  if (!out || index >= s_support.edges_n || s_support.edges_n - index > 16384) return false;
  *out = s_support.edges[index & 16383];
  return true;
}
const char *interp_bridge_edge_kind_name(int kind) { return (kind >= 1 && kind <= 8) ? k_edge_kind_names[kind] : "?"; }
uint64_t interp_bridge_step_total(void) { return g_bridge_steps_n; }

void interp_bridge_dump_resume_ring(int n, FILE *f) {
  if (!f) f = stderr;
  uint64_t kept = s_support.resume_n < 1024 ? s_support.resume_n : 1024;
  uint64_t count = (n < 1 || (uint64_t)n > kept) ? kept : (uint64_t)n;
  fprintf(f, "[interp_resume] last %d resume-PC writes (of %llu total):\n", (int)count, (unsigned long long)s_support.resume_n);
  for (uint64_t i = s_support.resume_n - count; i < s_support.resume_n; i++) {
    const InterpBridgeResumeEntry &e = s_support.resume_ring[i & 1023];
    fprintf(f, "  f%-6d %-15s %-14s $%06X -> $%06X sp=%04X depth=%d sched=%d\n", e.frame,
            interp_bridge_resume_site_name(e.site), interp_bridge_resume_kind_name(e.kind), e.from, e.to, e.s,
            e.depth, e.sched);
  }
}

void interp_bridge_dump_recent_edges(int n, FILE *f) {
  if (!f) f = stderr;
  uint64_t kept = s_support.edges_n < 16384 ? s_support.edges_n : 16384;
  uint64_t count = (n >= 1 && (uint64_t)n <= kept) ? (uint64_t)n : kept;
  fprintf(f, "[interp_edges] last %d control transfers (of %llu recorded):\n", (int)count, (unsigned long long)s_support.edges_n);
  for (uint64_t i = s_support.edges_n - count; i < s_support.edges_n; i++) {
    const InterpBridgeEdge &e = s_support.edges[i & 16383];
    fprintf(f, "  f%-6d..%-6d %-8s $%06X -> $%06X op=%02X sp=%04X x%u\n", (int)e.first_frame, (int)e.last_frame,
            interp_bridge_edge_kind_name(e.kind), e.from, e.to, e.opcode, e.s, e.hits);
  }
}

void interp_bridge_dump_recent_steps(int n, FILE *f) {
  if (!f) f = stderr;
  uint64_t count = (n >= 1 && (uint64_t)n <= g_bridge_steps_n) ? (uint64_t)n : 8192;
  if (count > g_bridge_steps_n) count = g_bridge_steps_n;
  fprintf(f, "[interp_recent] last %d interp steps (of %llu total):\n", (int)count, (unsigned long long)g_bridge_steps_n);
  for (uint64_t i = g_bridge_steps_n - count; i < g_bridge_steps_n; i++) {
    const InterpBridgeStep &e = g_bridge_steps[i & 8191];
    fprintf(f, "  f%-6d $%06X op=%02X sp=%04X\n", (int)e.frame, e.pc24, e.opcode, e.s);
  }
}

void interp_bridge_dump_recent(int n, FILE *f) {
  interp_bridge_dump_recent_steps(n, f);
  interp_bridge_dump_recent_edges(n < 4 ? n : n / 4, f);
  interp_bridge_dump_resume_ring(64, f);
}

void itrace_install_dump_hook(void) { g_interp_recent_dump_hook = interp_bridge_dump_recent; }

void itrace_dump(uint32_t entry_pc, const InterpTraceStep *head, int head_count, const InterpTraceStep *last256,
                 long total_steps) {
  fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", entry_pc, total_steps);
  fprintf(stderr, "[interp_trace] entry path:\n");
  for (int i = 0; i < head_count && i < 8; i++)
    fprintf(stderr, "    [%d] $%06X op=$%02X\n", i, head[i].pc24, head[i].opcode);
  long shown = total_steps < 48 ? total_steps : 48;
  fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", shown);
  if (!last256) return;
  for (long i = total_steps - shown; i < total_steps; i++) {
    const InterpTraceStep &s = last256[i & 255];
    fprintf(stderr, "    $%06X op=$%02X\n", s.pc24, s.opcode);
  }
}

// [SECTION] Resume state, deadline, unwind and rollback block

uint32_t interp_bridge_lle_resume_pc(void) { return g_br.resume_pc; }

void lle_resume_set(uint32_t pc24, uint8_t site, uint16_t s) {
  interp_resume_ring_push(site, kResumeSet, g_br.resume_pc, pc24, s);
  g_br.resume_pc = pc24 & 0xFFFFFF;
}

void interp_bridge_set_lle_resume_pc(uint32_t pc24) {
  interp_resume_ring_push(kResumeExternal, kResumeSet, g_br.resume_pc, pc24, 0);
  g_br.resume_pc = pc24;
}

void interp_bridge_set_master_deadline(uint64_t deadline) {
  g_br.deadline = deadline;
  g_br.calm_until = 0;
}
uint64_t interp_bridge_master_deadline(void) { return g_br.deadline; }

int interp_bridge_lle_took_wai(void) {
  int v = (int)g_br.wai_yield;
  g_br.wai_yield = 0;
  return v;
}

int interp_bridge_lle_took_quiescent(void) {
  int v = g_br.quiescent_yield;
  g_br.quiescent_yield = 0;
  return v;
}

bool interp_bridge_in_lle_scheduler(void) { return g_br.sched_depth > 0; }

bool interp_bridge_unwind_armed(uint32_t *pc24_out) {
  if (pc24_out) *pc24_out = g_br.unwind_active ? g_br.unwind_pc : 0;
  return g_br.unwind_active != 0;
}

bool interp_bridge_lle_master_deadline_reached(const CpuState *cpu) {
  if (!s_support.deadline_diag_read) {
    s_support.deadline_diag_read = true;
    s_support.deadline_diag = switch_get(Switch::CORVANE_DEADLINE_DIAG) != nullptr;
  }
  bool past = cpu && g_br.deadline && cpu->master_clock >= g_br.deadline;
  if (s_support.deadline_diag && past && (g_br.sched_depth <= 0 || g_br.bounce_owner_depth <= 0)) {
    if (s_support.deadline_suppressed_printed++ < 8)
      fprintf(stderr,
              "[deadline_diag] past deadline but suppressed: sched_depth=%d bounce_owner_depth=%d master=%llu "
              "deadline=%llu\n",
              g_br.sched_depth, g_br.bounce_owner_depth, (unsigned long long)cpu->master_clock,
              (unsigned long long)g_br.deadline);
  }
  if (!(past && g_br.bounce_owner_depth > 0 && g_br.sched_depth > 0)) return false;
  g_br.next_unwind_is_deadline = 1;
  if (s_support.deadline_diag) {
    if (s_support.deadline_fired_printed++ < 4)
      fprintf(stderr,
              "[deadline_diag] FIRED master=%llu deadline=%llu sched=%d bounce=%d S=%04X X=%04X Y=%04X DB=%02X "
              "D=%04X PB=%02X m=%u x=%u\n",
              (unsigned long long)cpu->master_clock, (unsigned long long)g_br.deadline, g_br.sched_depth,
              g_br.bounce_owner_depth, cpu->S, cpu->X, cpu->Y, cpu->DB, cpu->D, cpu->PB, cpu->m_flag, cpu->x_flag);
  }
  return true;
}

uint32_t interp_bridge_lle_yield_unwind(CpuState *cpu, uint32_t resume_pc) {
  if (!s_support.trap_yield_read) {
    s_support.trap_yield_read = true;
    const char *v = switch_get(Switch::CORVANE_TRAP_YIELD);
    if (!v || sscanf(v, "%lx-%lx", &s_support.trap_yield_lo, &s_support.trap_yield_hi) != 2) {
      s_support.trap_yield_lo = 1;
      s_support.trap_yield_hi = 0;
    }
  }
  uint32_t pc = resume_pc & 0xFFFFFF;
  if (s_support.trap_yield_lo <= pc && pc <= s_support.trap_yield_hi) {
    fprintf(stderr, "[trap-yield] f%d resume=$%06X S=$%04X func=%s deadline=%d depth=%d\n", bridge_frame(), pc,
            cpu ? cpu->S : 0, g_last_recomp_func ? g_last_recomp_func : "?", g_br.next_unwind_is_deadline,
            g_br.bounce_owner_depth);
    fflush(stderr);
  }
  cpu_take_tailcall_return_context(nullptr, nullptr);
  interp_resume_ring_push(kResumeYieldPrimitive, kResumeUnwindArm, g_br.unwind_active ? g_br.unwind_pc : 0, pc,
                          cpu ? cpu->S : 0);
  g_br.unwind_active = 1;
  g_br.unwind_pc = pc;
  g_br.unwind_owner_depth = g_br.bounce_owner_depth;
  g_br.unwind_is_deadline = g_br.next_unwind_is_deadline;
  g_br.next_unwind_is_deadline = 0;
  return 0x40000000u;
}

uint32_t interp_bridge_rb_state_size(void) { return 584; }

static void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
static void put64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = (uint8_t)(v >> (8 * i));
}
static uint32_t get32(const uint8_t *p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= (uint32_t)p[i] << (8 * i);
  return v;
}
static uint64_t get64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v |= (uint64_t)p[i] << (8 * i);
  return v;
}

void interp_bridge_rb_state_save(InterpBridgeRbState *out) {
  if (!out) return;
  uint8_t *b = out->bytes;
  memset(b, 0, sizeof(out->bytes));
  put32(b + 0, 0x49425253u);
  put64(b + 8, g_br.apu_pending_master);
  put64(b + 16, g_interp_bridge_write_epoch);
  put64(b + 24, g_br.notes.reads);
  put64(b + 32, g_br.notes.changes);
  put64(b + 40, g_br.bus_master);
  put32(b + 48, g_br.bus_cycles);
  put32(b + 52, g_br.bus_timing_active);
  put32(b + 56, g_br.resume_pc);
  put32(b + 60, g_br.wai_yield);
  put64(b + 64, g_br.deadline);
  for (int i = 0; i < 64; i++) {
    uint8_t *e = b + 72 + i * 8;
    put32(e, g_br.notes.seen[i].addr);
    e[4] = g_br.notes.seen[i].value;
    e[5] = g_br.notes.seen[i].valid;
  }
}

bool interp_bridge_rb_state_valid(const InterpBridgeRbState *in) {
  if (!in) return false;
  const uint8_t *b = in->bytes;
  if (get32(b) != 0x49425253u || get32(b + 4) != 0) return false;
  if (get32(b + 52) > 1 || get32(b + 56) > 0xFFFFFFu || get32(b + 60) > 1) return false;
  for (int i = 0; i < 64; i++) {
    const uint8_t *e = b + 72 + i * 8;
    uint32_t addr = get32(e);
    if (addr > 0xFFFFFFu || e[5] > 1 || e[6] || e[7]) return false;
    if (e[5] && (int)((addr ^ (addr >> 8) ^ (addr >> 16)) & 63) != i) return false;
  }
  return true;
}

void interp_bridge_rb_state_load(const InterpBridgeRbState *in) {
  if (!in) return;
  const uint8_t *b = in->bytes;
  if (get32(b) != 0x49425253u) return;
  uint32_t resume = get32(b + 56);
  if (resume != g_br.resume_pc) interp_resume_ring_push(kResumeRollback, kResumeRestore, g_br.resume_pc, resume, 0);
  g_br.apu_pending_master = get64(b + 8);
  g_interp_bridge_write_epoch = get64(b + 16);
  g_br.notes.reads = get64(b + 24);
  g_br.notes.changes = get64(b + 32);
  g_br.bus_master = get64(b + 40);
  g_br.bus_cycles = get32(b + 48);
  g_br.bus_timing_active = get32(b + 52);
  g_br.resume_pc = resume;
  g_br.wai_yield = get32(b + 60);
  g_br.deadline = get64(b + 64);
  g_br.calm_until = 0;
  for (int i = 0; i < 64; i++) {
    const uint8_t *e = b + 72 + i * 8;
    g_br.notes.seen[i].addr = get32(e);
    g_br.notes.seen[i].value = e[4];
    g_br.notes.seen[i].valid = e[5];
  }
}
