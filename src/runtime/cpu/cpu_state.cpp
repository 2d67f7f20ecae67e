// The main CPU's register file and guest bus.
//
// [SECTION] Globals and bridge names
// [SECTION] Region speed and SRAM decode
// [SECTION] Byte and word reads
// [SECTION] Byte and word writes
// [SECTION] ROM and far pointers
// [SECTION] Register dispatchers
// [SECTION] Small helpers
#include "runtime/cpu/cpu_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/cpu/paced_access.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_machine.h"
#include "runtime/ppu/ws_shadow.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/cx4.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/msu1.h"
#include "runtime/snes/sa1.h"
#include "runtime/snes/sdd1.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"

// [SECTION] Globals and bridge names

CpuState g_cpu;
// 128 KB: bank $7E at offset 0 and $7F at $10000, matching the (bank & 1) << 16 the bus routines
// use.
uint8_t g_ram[0x20000];
uint8_t *g_sram = nullptr;
uint32_t g_sram_size = 0;
uint8_t *g_rom = nullptr;
// Bit 0 of the last $420D write.
uint8_t g_memsel = 0;
// The full value of the last $420C write.
uint8_t g_corvane_last_hdmaen = 0;
// Each register access adds 256 to the first; accesses to the APU ports also add 256 to the
// second.
uint64_t g_main_cpu_cycles_estimate = 0;
uint64_t g_apu_pace_cycles_estimate = 0;
// Set by the first RomPtr call that cannot map its address. RomPtr prints its message only while
// this is clear.
bool g_fail = false;
CpuStageWindowStoreHook g_stage_window_store_hook = nullptr;

static const char *last_recomp_func() { return g_last_recomp_func; }
static uint32_t interp_wlog_pc24() { return g_interp_wlog_pc24; }

static inline Cart *system_cart() { return g_snes ? g_snes->cart : nullptr; }

void cpu_state_init(CpuState *cpu, uint8_t *ram) {
  memset(cpu, 0, sizeof(*cpu));
  cpu->S = 0x01FF;
  cpu->P = 0x34;
  cpu->m_flag = cpu->x_flag = cpu->emulation = 1;
  cpu->flag_i = 1;
  cpu->ram = ram;
}

// [SECTION] Region speed and SRAM decode

int32_t cpu_sram_offset(uint8_t bank, uint16_t addr) {
  // -1 without a cartridge or without an SRAM buffer.
  Cart *cart = system_cart();
  if (!cart || !g_sram || !g_sram_size) return -1;
  // The cartridge's own decoder, so the CPU and DMA agree on every address.
  return cart_sram_offset(cart, bank, addr);
}

static inline bool in_6000_7fff(uint16_t addr) { return addr >= 0x6000 && addr < 0x8000; }

// Port windows that the guest bus hands to the cartridge byte by byte.
static inline bool cart_port_window(const Cart *cart, uint8_t bank, uint16_t addr) {
  // Cx4: $6000-$7FFF in banks $00-$3F and $80-$BF. DSP-1: the same window, but only in banks
  // $00-$1F and $80-$9F.
  switch (cart->type) {
  case kCartCx4: return !(bank & 0x40) && in_6000_7fff(addr);
  case kCartDsp1LoRom:
  case kCartDsp1HiRom: return (bank & 0x60) == 0 && in_6000_7fff(addr);
  default: return false;
  }
}

// SuperFX and SA-1 carts decode every cartridge-space address themselves.
static inline bool cart_takes_all(const Cart *cart) { return cart->type == kCartSuperFx || cart->type == kCartSa1; }

// (addr & 0x7FC0) == 0x2140 selects $2140-$217F, the APU ports.
static inline void count_register_access(uint16_t addr) {
  g_main_cpu_cycles_estimate += 256;
  if ((addr & 0x7FC0) == 0x2140) g_apu_pace_cycles_estimate += 256;
}

// [SECTION] Byte and word reads

static uint8_t read_cart_space(CpuState *cpu, Cart *cart, uint8_t bank, uint16_t addr) {
  // Order: whole-space and port-window carts, then SRAM, then the LoROM $6000-$7FFF hole in low
  // banks, which reads as open bus. Anything else, and every address when there is no cartridge,
  // comes from ROM.
  if (cart) {
    if (cart_takes_all(cart) || cart_port_window(cart, bank, addr)) return cart_read(cart, bank, addr);
    int32_t off = cpu_sram_offset(bank, addr);
    if (off >= 0) return cart->sram[off];
    if (cart->type == kCartLoRom && !(bank & 0x40) && in_6000_7fff(addr)) return cpu->open_bus;
  }
  return *RomPtr((uint32_t)bank << 16 | addr);
}

uint8_t cpu_read8(CpuState *cpu, uint8_t bank, uint16_t addr) {
  Cart *cart = system_cart();
  uint8_t v;
  if (cart) {
    // The cartridge notes the address before the ROM page shortcut, so reads that the shortcut
    // answers are noted as well.
    cart_note_cpu_bus(cart, bank, addr);
    // A non-null page pointer answers the read directly and skips all the decoding below.
    if (const uint8_t *rom = cart_rom_page_ptr(cart, bank, addr)) {
      v = *rom;
      cpu->open_bus = v;
      return v;
    }
  }
  // (bank & 0xFE) == 0x7E matches $7E and $7F, and bank bit 0 picks the 64 KB half.
  if ((bank & 0xFE) == 0x7E) {
    v = cpu->ram[(uint32_t)(bank & 1) << 16 | addr];
  } else if (!(bank & 0x40) && addr < 0x2000) {
    v = cpu->ram[addr];
  } else if (!(bank & 0x40) && addr < 0x6000) {
    count_register_access(addr);
    v = ReadRegOpenBus(addr, cpu->open_bus);
  } else {
    v = read_cart_space(cpu, cart, bank, addr);
  }
  cpu->open_bus = v;
  return v;
}

uint8_t cpu_read_status_reg(CpuState *cpu, uint8_t bank, uint16_t addr) {
  // What cpu_read8 does for these addresses, without its decoding: no ROM,
  // coprocessor window or expansion port lies there.
  cart_note_cpu_bus(system_cart(), bank, addr);
  count_register_access(addr);
  uint8_t v;
  if (addr < 0x4000) {
    // $2137 latches the PPU counters, so the system is first brought up to the CPU's master clock.
    if (addr == 0x2137 && g_snes) snes_sync_master_clock(g_snes, g_cpu.master_clock);
    v = ppu_read(g_ppu, (uint8_t)addr);
  } else {
    v = g_snes ? snes_readReg(g_snes, addr) : 0;
  }
  cpu->open_bus = v;
  return v;
}

// Where the pair crosses a region edge, each byte is decoded as its own address would be. open_bus
// ends as the high byte.
uint16_t cpu_read16(CpuState *cpu, uint8_t bank, uint16_t addr) {
  Cart *cart = system_cart();
  if (cart) cart_note_cpu_bus(cart, bank, addr);
  uint16_t next = (uint16_t)(addr + 1);
  uint8_t lo, hi;
  if ((bank & 0xFE) == 0x7E) {
    uint32_t base = (uint32_t)(bank & 1) << 16;
    lo = cpu->ram[base | addr];
    // next wraps at 16 bits, so a word at $7E:FFFF reads its high byte from $7E:0000.
    hi = cpu->ram[base | next];
  } else if (!(bank & 0x40) && addr < 0x2000) {
    lo = cpu->ram[addr];
    cpu->open_bus = lo;
    // At $1FFF the high byte lies at $2000, a register, so it takes the full byte path.
    hi = addr == 0x1FFF ? cpu_read8(cpu, bank, 0x2000) : cpu->ram[next];
  } else if (!(bank & 0x40) && addr < 0x6000) {
    count_register_access(addr);
    // APU port pairs come from ReadRegWord, which reads both ports at one sync point.
    if ((addr & 0x7FC0) == 0x2140) return ReadRegWord(addr);
    lo = ReadRegOpenBus(addr, cpu->open_bus);
    // The high register sees the low byte as its open bus.
    hi = ReadRegOpenBus(next, lo);
  } else if (cart && cart_takes_all(cart)) {
    lo = cart_read(cart, bank, addr);
    hi = cart_read(cart, bank, next);
  } else if (cart && cart_port_window(cart, bank, addr)) {
    lo = cart_read(cart, bank, addr);
    cpu->open_bus = lo;
    // The high byte stays with the cartridge only while it is still inside $6000-$7FFF.
    hi = in_6000_7fff(next) ? cart_read(cart, bank, next) : cpu_read8(cpu, bank, next);
  } else {
    int32_t off = cart ? cpu_sram_offset(bank, addr) : -1;
    if (off >= 0) {
      lo = cart->sram[off];
      cpu->open_bus = lo;
      int32_t off2 = cpu_sram_offset(bank, next);
      hi = off2 >= 0 ? cart->sram[off2] : cpu_read8(cpu, bank, next);
    } else if (cart && cart->type == kCartLoRom && !(bank & 0x40) && in_6000_7fff(addr)) {
      lo = cpu_read8(cpu, bank, addr);
      hi = cpu_read8(cpu, bank, next);
    } else {
      // Both bytes come from one ROM pointer; the two-byte no_rom fallback keeps this read inside
      // its buffer.
      const uint8_t *p = RomPtr((uint32_t)bank << 16 | addr);
      lo = p[0];
      hi = p[1];
    }
  }
  cpu->open_bus = hi;
  return (uint16_t)(lo | hi << 8);
}

// [SECTION] Byte and word writes

static inline bool stage_window_bank(uint8_t bank) { return bank != 0x7F; }

// Stores the byte, then reports it. The stage-window hook fires for offsets $1E72-$1E79 in bank
// $7E or the low mirror, not in $7F. The title's byte hook gets the old and new values.
static void wram_write8(uint8_t bank, uint32_t offset, uint8_t value, CpuState *cpu) {
  uint8_t old = cpu->ram[offset];
  cpu->ram[offset] = value;
  if (g_stage_window_store_hook && stage_window_bank(bank) && offset >= 0x1E72 && offset <= 0x1E79)
    g_stage_window_store_hook(offset, g_interp816_cur_pc);
  if (g_rtl_title_wram_hooks) g_rtl_title.on_wram_write_byte(offset, old, value);
}

// True when the cartridge took the write. False without a cartridge, or when the address is
// neither a port nor SRAM; the write is then dropped.
static bool cart_write_space(CpuState *cpu, Cart *cart, uint8_t bank, uint16_t addr, uint8_t value) {
  if (!cart) return false;
  if (cart_takes_all(cart) || cart_port_window(cart, bank, addr)) {
    cart_write(cart, bank, addr, value);
    return true;
  }
  int32_t off = cpu_sram_offset(bank, addr);
  if (off < 0) return false;  // ROM: dropped
  cart->sram[off] = value;
  return true;
}

void cpu_write8(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value) {
  Cart *cart = system_cart();
  if (cart) cart_note_cpu_bus(cart, bank, addr);
  // open_bus takes the written value before any decoding.
  cpu->open_bus = value;
  wlog_on_bus_write(bank, addr, value, 1);
  if ((bank & 0xFE) == 0x7E) {
    wram_write8(bank, (uint32_t)(bank & 1) << 16 | addr, value, cpu);
  } else if (!(bank & 0x40) && addr < 0x2000) {
    wram_write8(bank, addr, value, cpu);
  } else if (!(bank & 0x40) && addr < 0x6000) {
    count_register_access(addr);
    WriteReg(addr, value);
  } else {
    cart_write_space(cpu, cart, bank, addr, value);
  }
}

// Mirrors cpu_read16. A word that fits in WRAM is stored and reported once, as a word. A word that
// crosses a region edge is split into byte writes, so the high byte gets its own decode.
void cpu_write16(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value) {
  Cart *cart = system_cart();
  if (cart) cart_note_cpu_bus(cart, bank, addr);
  uint8_t lo = (uint8_t)value, hi = (uint8_t)(value >> 8);
  uint16_t next = (uint16_t)(addr + 1);
  cpu->open_bus = lo;
  wlog_on_bus_write(bank, addr, value, 2);

  bool wram_bank = (bank & 0xFE) == 0x7E;
  bool mirror = !(bank & 0x40) && addr < 0x2000;
  if (wram_bank || mirror) {
    uint32_t offset = wram_bank ? ((uint32_t)(bank & 1) << 16 | addr) : addr;
    // Split at the end of a WRAM bank, where the high byte wraps to $0000 of the same bank, and at
    // $1FFF, whose high byte is the register at $2000.
    bool whole = wram_bank ? addr != 0xFFFF : addr != 0x1FFF;
    if (!whole) {
      cpu_write8(cpu, bank, addr, lo);
      cpu_write8(cpu, bank, next, hi);
      return;
    }
    uint16_t old = (uint16_t)(cpu->ram[offset] | cpu->ram[offset + 1] << 8);
    cpu->ram[offset] = lo;
    cpu->ram[offset + 1] = hi;
    cpu->open_bus = hi;
    // The range starts at $1E71 because a word there also writes $1E72. For words at $1E74 or
    // $1E78, the hook is given the high byte's offset ($1E75, $1E79).
    if (g_stage_window_store_hook && stage_window_bank(bank) && offset >= 0x1E71 && offset <= 0x1E79) {
      uint32_t told = (offset == 0x1E74 || offset == 0x1E78) ? offset + 1 : offset;
      g_stage_window_store_hook(told, g_interp816_cur_pc);
    }
    // Word stores skip wram_write8, so the title sees one word event rather than two byte events.
    if (g_rtl_title_wram_hooks) g_rtl_title.on_wram_write_word(offset, old, value);
    return;
  }
  if (!(bank & 0x40) && addr < 0x6000) {
    count_register_access(addr);
    WriteRegWord(addr, value);
    cpu->open_bus = hi;
    return;
  }
  if (!cart) return;
  if (cart_takes_all(cart)) {
    cart_write(cart, bank, addr, lo);
    cart_write(cart, bank, next, hi);
  } else if (cart_port_window(cart, bank, addr)) {
    cart_write(cart, bank, addr, lo);
    // When the high byte leaves the port window, it goes through the full byte path.
    if (cart_port_window(cart, bank, next)) cart_write(cart, bank, next, hi);
    else cpu_write8(cpu, bank, next, hi);
  } else {
    int32_t off = cpu_sram_offset(bank, addr);
    // Neither port nor SRAM: both bytes are dropped.
    if (off < 0) return;
    cart->sram[off] = lo;
    int32_t off2 = cpu_sram_offset(bank, next);
    if (off2 >= 0) cart->sram[off2] = hi;
    else cpu_write8(cpu, bank, next, hi);
  }
  cpu->open_bus = hi;
}

// [SECTION] ROM and far pointers

namespace {
// The module's state beside the globals other modules share.
struct CpuStateModule {
  // Answer for an address nothing maps before a cartridge is loaded; two
  // bytes so a word read through it stays inside.
  uint8_t no_rom[2];
};
CpuStateModule s_cpu_state;
}  // namespace

// True when CORVANE_OFFRAILS_STDERR is set, non-empty and does not start with '0'. The switch is
// read on every call.
static bool offrails_stderr_enabled() {
  const char *e = switch_get(Switch::CORVANE_OFFRAILS_STDERR);
  return e && *e && *e != '0';
}

// Resolves a 24-bit address to a ROM byte, or to Cx4 RAM for that chip's $6000-$7FFF window in
// banks with bit 6 clear. A cartridge pointer in bank $7E or $7F is not accepted as ROM. When
// nothing acceptable maps, g_fail is set, with an optional stderr line when it was clear. A
// pointer is still returned: the cartridge's own pointer if there is one, else the start of g_rom,
// else the two-byte no_rom.
uint8_t *RomPtr(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  Cart *cart = system_cart();
  uint8_t *p = nullptr;
  if (cart) {
    if (cart->type == kCartCx4 && !(bank & 0x40) && in_6000_7fff(addr)) {
      uint8_t *ram = cx4_ram_ptr(cart->cx4, addr);
      if (ram) return ram;
    }
    p = cart_getRomPtr(cart, bank, addr);
    if (p && (bank & 0xFE) != 0x7E) return p;
  }
  if (!g_fail) {
    if (offrails_stderr_enabled()) {
      const char *func = last_recomp_func();
      fprintf(stderr, "[off-rails-romptr] addr=$%06X PB=$%02X DB=$%02X S=$%04X func=%s interp=$%06X\n",
              addr24 & 0xFFFFFF, g_cpu.PB, g_cpu.DB, g_cpu.S, func ? func : "<none>", interp_wlog_pc24());
    }
    g_fail = true;
  }
  if (p) return p;
  return g_rom ? g_rom : s_cpu_state.no_rom;
}

uint8_t *IndirPtr_Slow(const LongPtr *p, uint16_t offs) {
  // The offset is added to the 24-bit pointer and wraps at $FFFFFF. $7E:FFF0 plus $20 gives
  // $7F:0010, which is g_ram[$10010].
  uint32_t sum = (((uint32_t)p->bank << 16 | p->addr) + offs) & 0xFFFFFF;
  if (((sum >> 16) & 0xFE) == 0x7E) return &g_ram[sum & 0x1FFFF];
  if ((sum & 0xFFFF) < 0x2000) return &g_ram[sum & 0x11FFF];
  // Everything else resolves as ROM, including RomPtr's handling of unmapped addresses.
  return RomPtr(sum);
}

// [SECTION] Register dispatchers

static inline bool sa1_window(uint16_t addr) {
  // $2200-$23FF and $3000-$37FF, routed to an SA-1 cartridge when one is present.
  return (addr >= 0x2200 && addr < 0x2400) || (addr >= 0x3000 && addr < 0x3800);
}

// Runs the cartridge coprocessors up to the main CPU's master clock before a register access
// reaches them.
static void catch_up_coprocessors(Cart *cart) { cart_sync_coprocessors(cart, g_cpu.master_clock); }

// Brings the system to the CPU's master clock, then hands the byte to the first matching device,
// from the PPU range down. A write that no range claims is dropped, and so is an MSU-1 write while
// the MSU-1 is disabled.
void WriteReg(uint16_t addr, uint8_t value) {
  if (g_snes) snes_sync_master_clock(g_snes, g_cpu.master_clock);
  // The picture processor's registers first, the busiest of all; no
  // cartridge window below overlaps them.
  if (addr >= 0x2100 && addr < 0x2140) {
    ppu_write(g_ppu, (uint8_t)addr, value);
    return;
  }
  Cart *cart = system_cart();
  if (cart && cart->type == kCartSa1 && cart->sa1 && sa1_window(addr)) {
    catch_up_coprocessors(cart);
    cart_write(cart, 0, addr, value);
    return;
  }
  if (addr >= 0x2000 && addr <= 0x2007) {
    if (msu1_enabled()) msu1_write(addr, value);
    return;
  }
  if (addr >= 0x3000 && addr < 0x3300 && cart && cart->type == kCartSuperFx) {
    catch_up_coprocessors(cart);
    cart_write(cart, 0, addr, value);
    return;
  }
  if (addr >= 0x2140 && addr < 0x2180) {
    // The content layer may consume an APU port write, in which case the APU never sees it.
    if (g_rtl_content.filter_apu_write(addr, value)) return;
    RtlApuWrite(addr, value);
    return;
  }
  if (addr >= 0x2180 && addr <= 0x2183) {
    if (g_snes) snes_writeBBus(g_snes, (uint8_t)addr, value);
    return;
  }
  if (addr == 0x4016) {
    // The joypad strobe: without it a program that reads the pads serially
    // would only ever see the latch of the last automatic read.
    recomp_write_internal_reg(addr, value);
    return;
  }
  if (addr >= 0x4200 && addr < 0x4220) {
    // Bit 0 of $420D and the whole $420C value are kept here before the system sees the write.
    if (addr == 0x420D) g_memsel = value & 1;
    if (addr == 0x420C) g_corvane_last_hdmaen = value;
    recomp_write_internal_reg(addr, value);
    return;
  }
  if (addr >= 0x4300 && addr < 0x4380) {
    if (g_snes) dma_write(g_snes->dma, addr, value);
    // The S-DD1 keeps its own copy of the channel registers; the system bus
    // feeds it too, so both buses must, or guest-bus writes never reach it.
    if (cart && cart->type == kCartSdd1 && cart->sdd1) sdd1_dma_channel_write(cart->sdd1, addr, value);
    return;
  }
  if (addr >= 0x4800 && addr <= 0x4807 && cart && cart->type == kCartSdd1) {
    catch_up_coprocessors(cart);
    cart_write(cart, 0, addr, value);
  }
}

// Unmapped addresses and absent devices return open_bus. Only $2137 and the coprocessor windows
// sync before reading.
uint8_t ReadRegOpenBus(uint16_t addr, uint8_t open_bus) {
  Cart *cart = system_cart();
  if (cart && cart->type == kCartSa1 && cart->sa1 && sa1_window(addr)) {
    catch_up_coprocessors(cart);
    return sa1_cpu_read(cart->sa1, 0, addr, open_bus);
  }
  if (addr >= 0x2000 && addr <= 0x2007) return msu1_enabled() ? msu1_read(addr) : open_bus;
  // Checked before the general PPU range, so this register's latch sees an up-to-date clock.
  if (addr == 0x2137) {
    if (g_snes) snes_sync_master_clock(g_snes, g_cpu.master_clock);
    return ppu_read(g_ppu, 0x37);
  }
  if (addr >= 0x3000 && addr < 0x3300 && cart && cart->type == kCartSuperFx) {
    catch_up_coprocessors(cart);
    return cart_read(cart, 0, addr);
  }
  if (addr >= 0x2140 && addr < 0x2180) return g_snes ? snes_read(g_snes, addr) : open_bus;
  if (addr >= 0x2100 && addr < 0x2140) return ppu_read(g_ppu, (uint8_t)addr);
  if (addr == 0x2180) return g_snes ? snes_readBBus(g_snes, 0x80) : open_bus;
  if (addr == 0x4016 || addr == 0x4017) return g_snes ? snes_readReg(g_snes, addr) : open_bus;
  if (addr >= 0x4200 && addr < 0x4220) return recomp_read_internal_reg(addr);
  if (addr >= 0x4300 && addr < 0x4380) return g_snes ? dma_read(g_snes->dma, addr) : open_bus;
  if (addr >= 0x4800 && addr <= 0x4807 && cart && cart->type == kCartSdd1) {
    catch_up_coprocessors(cart);
    return cart_read(cart, 0, addr);
  }
  return open_bus;
}

// Uses the CPU's current open bus value.
uint8_t ReadReg(uint16_t addr) { return ReadRegOpenBus(addr, g_cpu.open_bus); }

// APU port words read both output ports under one lock after a single sync, so the pair comes from
// the same APU moment. The port index wraps at 4, so a word at $2143 pairs port 3 with port 0. The
// observers then see each byte.
uint16_t ReadRegWord(uint16_t addr) {
  if (addr >= 0x2140 && addr < 0x2180) {
    uint8_t lo = 0, hi = 0;
    RtlApuLock();
    rtl_sync_apu_to_cpu_locked();
    if (g_snes && g_snes->apu) {
      lo = g_snes->apu->out_ports[addr & 3];
      hi = g_snes->apu->out_ports[(addr + 1) & 3];
    }
    RtlApuUnlock();
    lo = rtl_apu_port_observers_read(addr, lo);
    hi = rtl_apu_port_observers_read((uint32_t)addr + 1, hi);
    g_cpu.open_bus = hi;
    return (uint16_t)(lo | hi << 8);
  }
  uint8_t lo = ReadRegOpenBus(addr, g_cpu.open_bus);
  g_cpu.open_bus = lo;
  uint8_t hi = ReadRegOpenBus((uint16_t)(addr + 1), lo);
  g_cpu.open_bus = hi;
  return (uint16_t)(lo | hi << 8);
}

void WriteRegWord(uint16_t addr, uint16_t value) {
  uint8_t lo = (uint8_t)value, hi = (uint8_t)(value >> 8);
  if (addr == 0x2118 && g_ppu) {
    // The word path stores the whole VRAM word at once, without the VMAIN
    // remap, as compiled code expects.
    Ppu *ppu = g_ppu;
    // VRAM holds 32K words, so the address is masked to 15 bits before the store and advanced by
    // vram_increment after it.
    uint16_t word_address = ppu->vram_address & 0x7FFF;
    ppu->vram[word_address] = value;
    ppu->vram_change_count++;
    WsShadowOnVramWrite(word_address, value);
    ppu->vram_address = (uint16_t)(ppu->vram_address + ppu->vram_increment);
    return;
  }
  if (addr >= 0x2140 && addr < 0x2180) {
    // For the APU ports, the high port is written before the low one.
    WriteReg((uint16_t)(addr + 1), hi);
    WriteReg(addr, lo);
    return;
  }
  // Any other word is two byte writes, low byte first.
  WriteReg(addr, lo);
  WriteReg((uint16_t)(addr + 1), hi);
}

// Dropped when there is no system; the matching read returns 0 then.
void recomp_write_internal_reg(uint16_t addr, uint8_t value) {
  if (g_snes) snes_writeReg(g_snes, addr, value);
}

uint8_t recomp_read_internal_reg(uint16_t addr) { return g_snes ? snes_readReg(g_snes, addr) : 0; }

// [SECTION] Small helpers

void cpu_set_stage_window_store_hook(CpuStageWindowStoreHook hook) { g_stage_window_store_hook = hook; }

// memmove allows overlapping buffers; a length of zero or less copies nothing.
void *MemCpy(void *dst, const void *src, int len) {
  if (len > 0) memmove(dst, src, (size_t)len);
  return dst;
}

// Prints a message, sets the last byte of WRAM bank $7F to 1, and returns 0.
int Unreachable() {
  printf("Unreachable!\n");
  g_ram[0x1FFFF] = 1;
  return 0;
}

void cpu_dbg_funcname() {}
