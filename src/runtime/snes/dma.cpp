// [SECTION] Tables and machine links
// [SECTION] Registers
// [SECTION] General DMA
// [SECTION] General DMA: runs into VRAM
// [SECTION] General DMA beside HDMA
// [SECTION] HDMA
// [SECTION] State block
#include "runtime/snes/dma.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/sdd1.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"

// ---------------------------------------------------------------------------
// [SECTION] Tables and machine links
// ---------------------------------------------------------------------------

const uint8_t bAdrOffsets[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};
const uint8_t transferLength[8] = {1, 2, 2, 4, 4, 4, 2, 4};
const uint8_t bytesPerUnit[8] = {1, 2, 2, 4, 4, 4, 2, 4};

DmaVramNotifyHook g_vram_notify_hook = nullptr;

static const DmaBus kSystemBus = {snes_read, snes_write, snes_readBBus, snes_writeBBus};

struct DmaDebugCounts {
  int cfg_lo, cfg_hi, cfg_bank;
  int sdd1_arm, ch_lines;
  int sdd1_bytes, cgram_bytes;
  bool offmap_reported;
};

// The controllers' bus (the system's unless a test installs its own) and the
// diagnostics' switch and counts.
struct DmaModuleState {
  const DmaBus *bus = &kSystemBus;
  int debug_on = -1;  // -1: not read yet
  DmaDebugCounts dbg{};
};
static constinit DmaModuleState s_dma;

void dma_set_bus(const DmaBus *bus) { s_dma.bus = bus ? bus : &kSystemBus; }

// The machine around the controller: the cartridge type and its S-DD1, the
// picture processor's VRAM address and write-source tag.
static uint8_t machine_cart_type(Dma *dma) {
  return dma->snes && dma->snes->cart ? dma->snes->cart->type : 0;
}
static Sdd1 *machine_sdd1(Dma *dma) { return dma->snes && dma->snes->cart ? dma->snes->cart->sdd1 : nullptr; }
static bool machine_has_ppu(Dma *dma) { return g_ppu != nullptr; }
static uint16_t machine_vram_address() { return g_ppu ? g_ppu->vram_address : 0; }
// Tells the PPU write log and the raster recorder who is writing.
static void machine_set_write_source(uint8_t src) { g_ppu_wlog_src = src; }

static uint8_t bus_read(Dma *dma, uint32_t adr) { return s_dma.bus->read(dma->snes, adr & 0xFFFFFF); }
static void bus_write(Dma *dma, uint32_t adr, uint8_t val) { s_dma.bus->write(dma->snes, adr & 0xFFFFFF, val); }
static uint8_t bus_read_b(Dma *dma, uint8_t b_adr) { return s_dma.bus->read_b(dma->snes, b_adr); }
static void bus_write_b(Dma *dma, uint8_t b_adr, uint8_t val) { s_dma.bus->write_b(dma->snes, b_adr, val); }

// "CORVANE_DMA_DEBUG", set to anything, turns the diagnostic lines on.
static bool dma_debug() {
  if (s_dma.debug_on < 0) s_dma.debug_on = switch_get(Switch::CORVANE_DMA_DEBUG) != nullptr;
  return s_dma.debug_on != 0;
}

// A loaded image can hold anything; the pattern tables have 8 modes of 4 steps.
static inline uint8_t ch_mode(const DmaChannel *ch) { return ch->mode & 7; }

Dma *dma_init(Snes *snes) {
  Dma *dma = (Dma *)calloc(1, sizeof(Dma));
  if (dma) dma->snes = snes;
  return dma;
}

void dma_free(Dma *dma) { free(dma); }

void dma_reset(Dma *dma) {
  for (DmaChannel &ch : dma->channels) {
    memset(&ch, 0, sizeof ch);
    ch.b_adr = 0xFF;
    ch.a_adr = 0xFFFF;
    ch.a_bank = 0xFF;
    ch.size = 0xFFFF;
    ch.ind_bank = 0xFF;
    ch.table_adr = 0xFFFF;
    ch.rep_count = 0xFF;
    ch.latch_b = 0xFF;
    ch.mode = 7;
    ch.fixed = 1;
    ch.decrement = 1;
    ch.indirect = 1;
    ch.from_b = 1;
    ch.mode_bit5 = 1;
  }
  dma->hdma_pending_init = 0;
  dma->dma_timer = 0;
  dma->dma_busy = 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Registers
// ---------------------------------------------------------------------------

uint8_t dma_read(Dma *dma, uint16_t adr) {
  const DmaChannel *ch = &dma->channels[(adr >> 4) & 7];
  switch (adr & 0xF) {
    case 0x0:
      return (uint8_t)(ch_mode(ch) | (ch->fixed & 1) << 3 | (ch->decrement & 1) << 4 |
                       (ch->mode_bit5 & 1) << 5 | (ch->indirect & 1) << 6 | (ch->from_b & 1) << 7);
    case 0x1: return ch->b_adr;
    case 0x2: return ch->a_adr & 0xFF;
    case 0x3: return ch->a_adr >> 8;
    case 0x4: return ch->a_bank;
    case 0x5: return ch->size & 0xFF;
    case 0x6: return ch->size >> 8;
    case 0x7: return ch->ind_bank;
    case 0x8: return ch->table_adr & 0xFF;
    case 0x9: return ch->table_adr >> 8;
    case 0xA: return ch->rep_count;
    case 0xB:
    case 0xF: return ch->latch_b;
    default: return 0;
  }
}

void dma_write(Dma *dma, uint16_t adr, uint8_t val) {
  int c = (adr >> 4) & 7;
  DmaChannel *ch = &dma->channels[c];
  switch (adr & 0xF) {
    case 0x0:
      ch->mode = val & 7;
      ch->fixed = (val >> 3) & 1;
      ch->decrement = (val >> 4) & 1;
      ch->mode_bit5 = (val >> 5) & 1;
      ch->indirect = (val >> 6) & 1;
      ch->from_b = val >> 7;
      break;
    case 0x1: ch->b_adr = val; break;
    case 0x2:
      ch->a_adr = (uint16_t)((ch->a_adr & 0xFF00) | val);
      if (dma_debug() && s_dma.dbg.cfg_lo < 40) {
        s_dma.dbg.cfg_lo++;
        fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_lo)=$%02X -> aAdr=$%04X\n", c, 2, val, ch->a_adr);
      }
      break;
    case 0x3:
      ch->a_adr = (uint16_t)((ch->a_adr & 0x00FF) | val << 8);
      if (dma_debug() && s_dma.dbg.cfg_hi < 40) {
        s_dma.dbg.cfg_hi++;
        fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_hi)=$%02X -> aAdr=$%04X\n", c, 3, val, ch->a_adr);
      }
      break;
    case 0x4:
      if (dma_debug() && s_dma.dbg.cfg_bank < 40) {
        s_dma.dbg.cfg_bank++;
        fprintf(stderr, "[DMA_CFG] ch%d $43%01X(bank)=$%02X (was $%02X) src=$%02X:%04X\n", c, 4, val,
                ch->a_bank, val, ch->a_adr);
      }
      ch->a_bank = val;
      break;
    case 0x5: ch->size = (uint16_t)((ch->size & 0xFF00) | val); break;
    case 0x6: ch->size = (uint16_t)((ch->size & 0x00FF) | val << 8); break;
    case 0x7: ch->ind_bank = val; break;
    case 0x8: ch->table_adr = (uint16_t)((ch->table_adr & 0xFF00) | val); break;
    case 0x9: ch->table_adr = (uint16_t)((ch->table_adr & 0x00FF) | val << 8); break;
    case 0xA: ch->rep_count = val; break;
    case 0xB:
    case 0xF: ch->latch_b = val; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] General DMA
// ---------------------------------------------------------------------------

bool dma_source_is_offmap(uint8_t cart_type, bool from_b, uint8_t a_bank, uint16_t a_adr) {
  return (cart_type == 1 || cart_type == 5) && !from_b && a_bank >= 0x80 && a_adr < 0x8000;
}

void dma_set_vram_notify_hook(DmaVramNotifyHook hook) { g_vram_notify_hook = hook; }

static void start_hdma(Dma *dma, uint8_t mask) {
  for (int n = 0; n < 8; n++) {
    uint8_t bit = (uint8_t)(1u << n);
    DmaChannel *ch = &dma->channels[n];
    if (!(mask & bit)) {
      dma->hdma_pending_init &= (uint8_t)~bit;
    } else if (!ch->hdma_active) {
      dma->hdma_pending_init |= bit;
    }
    // A channel that is already running keeps its table position.
    ch->hdma_active = (mask & bit) ? 1 : 0;
  }
}

static void report_dma_start(Dma *dma, uint8_t mask, uint8_t cart_type, Sdd1 *sdd1) {
  if (!s_dma.dbg.offmap_reported) {
    for (int n = 0; n < 8; n++) {
      const DmaChannel *ch = &dma->channels[n];
      if (!(mask & (1u << n)) || !dma_source_is_offmap(cart_type, ch->from_b, ch->a_bank, ch->a_adr)) continue;
      s_dma.dbg.offmap_reported = true;
      fprintf(stderr, "[dma] channel %d armed from $%02X:%04X, which is not ROM on this cartridge (%u bytes to $21%02X)\n",
              n, ch->a_bank, ch->a_adr, (unsigned)ch->size, ch->b_adr);
      break;
    }
  }
  if (!dma_debug()) return;
  if (sdd1 && s_dma.dbg.sdd1_arm < 20) {
    for (int n = 0; n < 8; n++) {
      const DmaChannel *ch = &dma->channels[n];
      if (!(mask & (1u << n))) continue;
      s_dma.dbg.sdd1_arm++;
      fprintf(stderr, "[DMA_SDD1_ARM] ch%d mode=%d bAdr=$%02X src=%02X:%04X size=$%04X r4800=$%02X r4801=$%02X\n", n,
              ch_mode(ch), ch->b_adr, ch->a_bank, ch->a_adr, ch->size, sdd1->r4800, sdd1->r4801);
    }
  }
  for (int n = 0; n < 8; n++) {
    const DmaChannel *ch = &dma->channels[n];
    if (!(mask & (1u << n))) continue;
    if (ch->b_adr != 0x18 && ch->b_adr != 0x19 && ch->b_adr != 0x21 && ch->b_adr != 0x22) continue;
    if (s_dma.dbg.ch_lines >= 50) break;
    s_dma.dbg.ch_lines++;
    fprintf(stderr, "[DMA_CH%d] mode=%d bAdr=$%02X src=%02X:%04X size=$%04X vmadd=$%04X fixed=%d dec=%d fromB=%d\n", n,
            ch_mode(ch), ch->b_adr, ch->a_bank, ch->a_adr, ch->size, machine_vram_address(), ch->fixed & 1,
            ch->decrement & 1, ch->from_b & 1);
  }
}

void dma_startDma(Dma *dma, uint8_t mask, bool hdma) {
  if (hdma) {
    start_hdma(dma, mask);
    return;
  }
  uint8_t cart_type = machine_cart_type(dma);
  Sdd1 *sdd1 = cart_type == 8 ? machine_sdd1(dma) : nullptr;
  report_dma_start(dma, mask, cart_type, sdd1);

  for (int n = 0; n < 8; n++) dma->channels[n].dma_active = (mask >> n) & 1;
  dma->dma_busy = mask != 0;
  if (mask) dma->dma_timer += 16;

  if (sdd1) {
    for (int n = 0; n < 8; n++) {
      const DmaChannel *ch = &dma->channels[n];
      if (!(mask & (1u << n)) || ch->from_b || ch->a_bank < 0xC0) continue;
      sdd1_dma_init(sdd1, n, (uint32_t)ch->a_bank << 16 | ch->a_adr, ch->size);
    }
  }
  if (mask && g_vram_notify_hook && machine_has_ppu(dma)) {
    for (int n = 0; n < 8; n++) {
      const DmaChannel *ch = &dma->channels[n];
      if (!(mask & (1u << n)) || (ch->b_adr != 0x18 && ch->b_adr != 0x19)) continue;
      g_vram_notify_hook(ch->a_bank, ch->a_adr, machine_vram_address(), ch->size ? ch->size : 0x10000u);
    }
  }
}

bool dma_cycle(Dma *dma) {
  bool was_busy = dma->dma_busy != 0;
  if (was_busy) dma_doDma(dma);
  return was_busy;
}

// [SECTION] General DMA: runs into VRAM
// A run from plain memory into the VRAM data ports skips both buses: the
// source bytes are read here and the PPU takes them in blocks. The transfer
// is booked as a whole before it runs and nothing else moves until it ends,
// so what is visible is the order of the port writes and their hooks, which
// the PPU keeps.

// Bit j set: a unit's j-th byte goes to $2119. -1: some byte of the unit
// goes to another port.
static int vram_port_pattern(uint8_t b_adr, uint8_t mode) {
  int pattern = 0;
  for (int j = 0; j < 4; j++) {
    uint8_t b = (uint8_t)(b_adr + bAdrOffsets[mode][j]);
    if (b != 0x18 && b != 0x19) return -1;
    if (b == 0x19) pattern |= 1 << j;
  }
  return pattern;
}

// The byte the system bus reads when that read lands in WRAM or in a plain
// board's ROM or SRAM (or the SuperFX board's ROM and RAM, whose reads
// neither run nor change the GSU); false where it may reach I/O or a chip.
static inline bool plain_source_byte(Snes *snes, bool plain_cart, uint8_t bank, uint16_t adr, uint8_t *out) {
  if ((bank & 0xFE) == 0x7E) {
    *out = snes->ram[(uint32_t)(bank & 1) << 16 | adr];
    return true;
  }
  if (!(bank & 0x40) && adr < 0x2000) {
    *out = snes->ram[adr];
    return true;
  }
  if (!plain_cart || (!(bank & 0x40) && adr < 0x8000)) return false;
  *out = cart_read(snes->cart, bank, adr);
  return true;
}

// Moves the first active channel on by up to a block of bytes when they go
// to the VRAM ports from plain memory; false leaves the next byte to
// dma_doDma. The channel and timer end as that many dma_doDma steps leave them.
static bool vram_block_run(Dma *dma) {
  Snes *snes = dma->snes;
  if (s_dma.bus != &kSystemBus || !g_ppu || !snes || !snes->cart) return false;
  int n = 0;
  while (n < 8 && !dma->channels[n].dma_active) n++;
  if (n == 8) return false;
  DmaChannel *ch = &dma->channels[n];
  if (ch->from_b) return false;
  uint8_t cart_type = snes->cart->type;
  if (cart_type == kCartSdd1) return false;  // its decompressor may feed the channel
  int pattern = vram_port_pattern(ch->b_adr, ch_mode(ch));
  if (pattern < 0) return false;
  bool plain_cart = cart_type == kCartLoRom || cart_type == kCartHiRom || cart_type == kCartSuperFx;
  uint8_t bytes[256];
  uint32_t got = 0;
  uint16_t adr = ch->a_adr;
  uint16_t size = ch->size;
  uint16_t step = ch->fixed ? 0 : ch->decrement ? 0xFFFF : 1;
  if (step == 1) {
    // A rising run within WRAM (up to the end of its bank or of the low
    // mirror) is the same bytes in a row: copied at once.
    uint32_t offset = 0, room = 0;
    if ((ch->a_bank & 0xFE) == 0x7E) {
      offset = (uint32_t)(ch->a_bank & 1) << 16 | adr;
      room = 0x10000u - adr;
    } else if (!(ch->a_bank & 0x40) && adr < 0x2000) {
      offset = adr;
      room = 0x2000u - adr;
    }
    uint32_t left = size ? size : 0x10000u;
    uint32_t run = room < left ? room : left;
    if (run > sizeof bytes) run = sizeof bytes;
    if (run) {
      memcpy(bytes, snes->ram + offset, run);
      got = run;
    } else {
      // A board's memory whose reads do nothing but read (a SuperFX
      // board's RAM while the GSU lets the CPU in).
      got = cart_read_run(snes->cart, ch->a_bank, adr, bytes, left < sizeof bytes ? left : sizeof bytes);
    }
    adr = (uint16_t)(adr + got);
    size = (uint16_t)(size - got);
  }
  if (got == 0 || (size != 0 && got < sizeof bytes)) {
    do {
      if (!plain_source_byte(snes, plain_cart, ch->a_bank, adr, &bytes[got])) break;
      got++;
      adr = (uint16_t)(adr + step);
      size--;
    } while (size != 0 && got < sizeof bytes);
  }
  if (got == 0) return false;
  uint32_t phase = ch->off_index & 3u;
  machine_set_write_source(kPpuSrcDma);
  ppu_write_vram_ports(g_ppu, bytes, got, (uint8_t)pattern, phase);
  machine_set_write_source(kPpuSrcCpu);
  ch->a_adr = adr;
  ch->size = size;
  ch->off_index = (uint8_t)((phase + got) & 3);
  dma->dma_timer = 6;
  if (size == 0) {
    ch->off_index = 0;
    ch->dma_active = 0;
    dma->dma_timer = 14;
  }
  return true;
}

// Out of line, so that the block path stays inlined in its loop rather than
// this loop in dma_run_general with a call per byte.
__attribute__((noinline)) void dma_run_to_end(Dma *dma) {
  while (dma->dma_busy) {
    dma->dma_timer = 0;
    if (vram_block_run(dma)) continue;
    dma_doDma(dma);
  }
}

void dma_doDma(Dma *dma) {
  if (dma->dma_timer) {
    // A loaded timer may be odd; count down without wrapping past zero.
    dma->dma_timer = dma->dma_timer > 2 ? dma->dma_timer - 2 : 0;
    return;
  }
  int n = 0;
  while (n < 8 && !dma->channels[n].dma_active) n++;
  if (n == 8) {
    dma->dma_busy = 0;
    return;
  }
  DmaChannel *ch = &dma->channels[n];
  uint8_t b_adr = (uint8_t)(ch->b_adr + bAdrOffsets[ch_mode(ch)][ch->off_index & 3]);
  ch->off_index = (ch->off_index + 1) & 3;
  dma_transferByte(dma, ch->a_adr, ch->a_bank, b_adr, ch->from_b != 0, n);
  dma->dma_timer = 6;
  if (!ch->fixed) ch->a_adr = (uint16_t)(ch->a_adr + (ch->decrement ? -1 : 1));
  ch->size--;
  if (ch->size == 0) {
    ch->off_index = 0;
    ch->dma_active = 0;
    dma->dma_timer = 14;
  }
}

void dma_transferByte(Dma *dma, uint16_t a_adr, uint8_t a_bank, uint8_t b_adr, bool from_b, int channel) {
  uint32_t full = (uint32_t)a_bank << 16 | a_adr;
  machine_set_write_source(kPpuSrcDma);
  if (from_b) {
    bus_write(dma, full, bus_read_b(dma, b_adr));
    machine_set_write_source(kPpuSrcCpu);
    return;
  }
  uint8_t val;
  Sdd1 *sdd1 = machine_cart_type(dma) == 8 ? machine_sdd1(dma) : nullptr;
  if (sdd1 && sdd1_dma_active(sdd1, channel)) {
    val = sdd1_dma_get_byte(sdd1, channel);
    if (dma_debug() && s_dma.dbg.sdd1_bytes < 30) {
      s_dma.dbg.sdd1_bytes++;
      fprintf(stderr, "[SDD1_DMA] ch%d bAdr=$%02X val=$%02X\n", channel, b_adr, val);
    }
  } else {
    val = bus_read(dma, full);
  }
  if ((b_adr == 0x21 || b_adr == 0x22) && dma_debug() && s_dma.dbg.cgram_bytes < 30) {
    s_dma.dbg.cgram_bytes++;
    fprintf(stderr, "[DMA_CGRAM] ch%d bAdr=$%02X val=$%02X src=%02X:%04X fullAddr=%06X\n", channel, b_adr, val, a_bank,
            a_adr, (unsigned)full);
  }
  bus_write_b(dma, b_adr, val);
  machine_set_write_source(kPpuSrcCpu);
}

// ---------------------------------------------------------------------------
// [SECTION] General DMA beside HDMA
// ---------------------------------------------------------------------------

static inline uint32_t general_count(const DmaChannel *ch) { return ch->size ? ch->size : 0x10000u; }

void dma_plan_general(const Dma *dma, uint8_t mask, uint32_t until_hdma, DmaGeneralPlan *plan) {
  uint64_t t = 12;
  plan->cut = 0;
  for (int n = 0; n < 8; n++) {
    plan->bytes[n] = 0;
    if (!(mask & (1u << n))) continue;
    const DmaChannel *ch = &dma->channels[n];
    const uint32_t count = general_count(ch);
    const uint64_t full = 8 + 8ull * count;
    if (!ch->hdma_active || t + full <= until_hdma) {
      plan->bytes[n] = count;
      t += full;
      continue;
    }
    plan->cut |= (uint8_t)(1u << n);
    if (t >= until_hdma) continue;  // ended before its turn came
    // The byte under way at the event does not arrive; the channel's time
    // runs to the event.
    const uint64_t room = until_hdma - t;
    plan->bytes[n] = room > 8 ? (uint32_t)((room - 8) / 8) : 0;
    t = until_hdma;
  }
  plan->clocks = t;
}

void dma_run_general(Dma *dma, uint8_t mask, const DmaGeneralPlan *plan) {
  // A cut channel runs with its count set to the bytes it moves, so the
  // transfer (and what the S-DD1 and the VRAM hook are told) ends there;
  // afterwards it holds the bytes left.
  const uint8_t cut = plan->cut & mask;
  uint8_t run = mask;
  uint16_t left[8] = {};
  for (int n = 0; n < 8; n++) {
    if (!(cut & (1u << n))) continue;
    DmaChannel *ch = &dma->channels[n];
    const uint32_t count = general_count(ch);
    const uint32_t moved = plan->bytes[n] < count ? plan->bytes[n] : count;
    left[n] = (uint16_t)(count - moved);
    if (moved == 0) run &= (uint8_t)~(1u << n);
    else ch->size = (uint16_t)moved;
  }
  dma_startDma(dma, run, false);
  dma_run_to_end(dma);
  for (int n = 0; n < 8; n++)
    if (cut & (1u << n)) dma->channels[n].size = left[n];
}

// ---------------------------------------------------------------------------
// [SECTION] HDMA
// ---------------------------------------------------------------------------

// An HDMA table byte. Tables and their data sit in WRAM or ROM nearly always;
// those reads are the system bus's without its decode: WRAM straight, ROM
// through the cartridge's page table, which lists only pages whose bytes the
// board's decoder would return unchanged. Anything else takes the bus.
static inline uint8_t hdma_read(Dma *dma, bool system_bus, uint8_t bank, uint16_t adr) {
  if (system_bus) {
    Snes *snes = dma->snes;
    if ((bank & 0xFE) == 0x7E) return snes->ram[(uint32_t)(bank & 1) << 16 | adr];
    if (!(bank & 0x40) && adr < 0x2000) return snes->ram[adr];
    if (snes->cart) {
      if (const uint8_t *rom = cart_rom_page_ptr(snes->cart, bank, adr)) return *rom;
    }
  }
  return bus_read(dma, (uint32_t)bank << 16 | adr);
}

static inline bool hdma_system_bus(const Dma *dma) { return s_dma.bus == &kSystemBus && dma->snes; }

void dma_hdmaLoadDescriptor(Dma *dma, int channel) {
  DmaChannel *ch = &dma->channels[channel & 7];
  const bool system_bus = hdma_system_bus(dma);
  uint8_t count = hdma_read(dma, system_bus, ch->a_bank, ch->table_adr++);
  ch->rep_count = count;
  ch->terminated = count == 0;
  if (ch->indirect && count) {
    uint8_t lo = hdma_read(dma, system_bus, ch->a_bank, ch->table_adr++);
    uint8_t hi = hdma_read(dma, system_bus, ch->a_bank, ch->table_adr++);
    ch->size = (uint16_t)(lo | hi << 8);
  }
  ch->do_transfer = !ch->terminated;
}

void dma_initHdma(Dma *dma) {
  dma->hdma_previewed = 0;
  for (int n = 0; n < 8; n++) {
    DmaChannel *ch = &dma->channels[n];
    if (!ch->hdma_active) continue;
    dma->hdma_pending_init &= (uint8_t)~(1u << n);
    ch->table_adr = ch->a_adr;
    dma_hdmaLoadDescriptor(dma, n);
    ch->off_index = 0;
  }
}

// One unit of a channel's current line, always A to B.
static void hdma_transfer_unit(Dma *dma, DmaChannel *ch) {
  const uint8_t mode = ch_mode(ch);
  const bool system_bus = hdma_system_bus(dma);
  // The picture processor's ports are the usual B side: written without the
  // B-bus decode, as snes_writeBBus would.
  Ppu *ppu = system_bus ? g_ppu : nullptr;
  for (int j = 0; j < transferLength[mode]; j++) {
    uint8_t b_adr = (uint8_t)(ch->b_adr + bAdrOffsets[mode][j]);
    uint8_t val;
    if (ch->indirect) {
      val = hdma_read(dma, system_bus, ch->ind_bank, ch->size++);
    } else {
      val = hdma_read(dma, system_bus, ch->a_bank, ch->table_adr++);
    }
    machine_set_write_source(kPpuSrcHdma);
    if (ppu && b_adr < 0x40) ppu_write(ppu, b_adr, val);
    else bus_write_b(dma, b_adr, val);
    machine_set_write_source(kPpuSrcCpu);
  }
}

// Moves a channel past its current unit as a transfer would, without
// touching either bus.
static void hdma_skip_unit(DmaChannel *ch) {
  uint8_t n = transferLength[ch_mode(ch)];
  if (ch->indirect) ch->size = (uint16_t)(ch->size + n);
  else ch->table_adr = (uint16_t)(ch->table_adr + n);
}

void dma_doHdma(Dma *dma) {
  for (int n = 0; n < 8; n++) {
    DmaChannel *ch = &dma->channels[n];
    if (!ch->hdma_active) continue;
    uint8_t bit = (uint8_t)(1u << n);
    if (dma->hdma_pending_init & bit) {
      // Enabled mid-frame: this line only loads the table.
      dma->hdma_pending_init &= (uint8_t)~bit;
      ch->table_adr = ch->a_adr;
      dma_hdmaLoadDescriptor(dma, n);
      ch->off_index = 0;
      continue;
    }
    if (ch->terminated) continue;
    if (ch->do_transfer) {
      // A unit the preview already sent must not reach the B bus twice:
      // ports that advance on every write (VRAM, CGRAM, OAM, the WRAM port)
      // would take it twice. Only the channel moves on.
      if (dma->hdma_previewed & bit) hdma_skip_unit(ch);
      else hdma_transfer_unit(dma, ch);
    }
    ch->rep_count--;
    ch->do_transfer = ch->rep_count >> 7;
    if ((ch->rep_count & 0x7F) == 0) dma_hdmaLoadDescriptor(dma, n);
  }
  dma->hdma_previewed = 0;
}

void dma_primeHdmaFirstLine(Dma *dma) {
  dma->hdma_previewed = 0;
  for (int n = 0; n < 8; n++) {
    DmaChannel *ch = &dma->channels[n];
    if (!ch->hdma_active || ch->terminated || !ch->do_transfer) continue;
    if (dma->hdma_pending_init & (1u << n)) continue;
    DmaChannel saved = *ch;
    hdma_transfer_unit(dma, ch);
    *ch = saved;
    dma->hdma_previewed |= (uint8_t)(1u << n);
  }
}

uint64_t dma_hdmaMasterEstimate(Dma *dma) {
  uint64_t sum = 0;
  bool any = false;
  for (const DmaChannel &ch : dma->channels) {
    if (!ch.hdma_active) continue;
    any = true;
    sum += 8 + 8u * bytesPerUnit[ch_mode(&ch)] + (ch.indirect ? 16 : 0);
  }
  return any ? 224 * sum + 4160 : 0;
}

uint8_t dma_hdma_pending_init_get(const Dma *dma) { return dma ? dma->hdma_pending_init : 0; }

void dma_hdma_pending_init_set(Dma *dma, uint8_t mask) {
  if (dma) dma->hdma_pending_init = mask;
}

// ---------------------------------------------------------------------------
// [SECTION] State block
// ---------------------------------------------------------------------------

bool dma_channel_image_valid(const DmaChannel *ch) { return ch->mode <= 7 && ch->off_index <= 3; }

static bool stream_holds_legacy_block(StateStream *st) {
  if (!st->peek) return false;
  uint8_t probe[8];
  if (!st->peek(st, kDmaLegacyStateBlockSize, probe, sizeof probe)) return false;
  uint32_t value = (uint32_t)probe[4] | (uint32_t)probe[5] << 8 | (uint32_t)probe[6] << 16 | (uint32_t)probe[7] << 24;
  return memcmp(probe, "PPU0", 4) == 0 && value == 66656;
}

void dma_saveload(Dma *dma, StateStream *st) {
  uint8_t block[kDmaStateBlockSize];
  if (st->saving) {
    memset(block, 0, sizeof block);
    memcpy(block, dma->channels, sizeof dma->channels);
    for (int i = 0; i < 4; i++) block[210 + i] = (uint8_t)(dma->dma_timer >> (8 * i));
    block[214] = dma->dma_busy;
    state_transfer(st, block, sizeof block);
    return;
  }
  bool legacy = stream_holds_legacy_block(st);
  size_t size = legacy ? kDmaLegacyStateBlockSize : kDmaStateBlockSize;
  size_t timer_at = legacy ? 208 : 210;
  size_t busy_at = legacy ? 212 : 214;
  state_transfer(st, block, size);
  if (st->failed) return;
  DmaChannel channels[8];
  memcpy(channels, block, sizeof channels);
  for (const DmaChannel &ch : channels) {
    if (!dma_channel_image_valid(&ch)) {
      RtlStateStreamFail(st);
      return;
    }
  }
  memcpy(dma->channels, channels, sizeof channels);
  dma->dma_timer = (uint32_t)block[timer_at] | (uint32_t)block[timer_at + 1] << 8 |
                   (uint32_t)block[timer_at + 2] << 16 | (uint32_t)block[timer_at + 3] << 24;
  dma->dma_busy = block[busy_at] != 0;
}
