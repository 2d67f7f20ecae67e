// The system bus: A-bus byte decode, the B bus and the CPU's own registers.
//
// [SECTION] Trace switch
// [SECTION] A bus
// [SECTION] B bus
// [SECTION] CPU registers
// [SECTION] General DMA
#include "runtime/snes/snes_bus.h"

#include <cstdio>
#include <cstdlib>

#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_raster.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/input_ports.h"
#include "runtime/snes/sdd1.h"
#include "runtime/snes/snes.h"

// [SECTION] Trace switch

struct RegTraceState {
  int on = -1;  // -1 not looked up yet
  // Caps on trace output for the life of the process: at most 20 $4200 lines and at most 30 MDMAEN
  // writes are printed, counted only while the trace is on.
  int lines_4200 = 0;
  int mdmaen_writes = 0;
};
static constinit RegTraceState s_reg_trace;

// The switch is read on the first call only and cached in `on`. A value that is non-empty and does
// not start with '0' turns tracing on, so "1" or "yes" enable it and "0" or an empty string do
// not. Changing the switch later has no effect.
static bool reg_trace_on() {
  if (s_reg_trace.on < 0) {
    const char *e = switch_get(Switch::CORVANE_REG_TRACE);
    s_reg_trace.on = (e && *e && *e != '0') ? 1 : 0;
  }
  return s_reg_trace.on == 1;
}

// [SECTION] A bus

static void wram_store(Snes *snes, uint32_t offset, uint8_t value, const char *tag) {
  // Every WRAM store goes through here so both observers see it: the log hook, when installed,
  // gets offset, value and the caller's tag, then the title hook gets the byte as it was before
  // and after. Callers pass offsets below $20000.
  uint8_t old = snes->ram[offset];
  snes->ram[offset] = value;
  if (s_wram_write_log_hook) s_wram_write_log_hook(offset, value, tag);
  g_rtl_title.on_wram_write_byte(offset, old, value);
}

// Holds the audio lock across the catch-up, the read and the observers, so the audio unit is first
// run up to the CPU's time and the byte is what it has written by now. b_addr & 3 folds the 64
// addresses onto four ports: $2145 reads port 1. Without an audio unit the raw value is 0, which
// observers may still replace.
static uint8_t read_apu_port(Snes *snes, uint8_t b_addr, uint32_t observer_addr) {
  RtlApuLock();
  rtl_sync_apu_to_cpu_locked();
  uint8_t value = snes->apu ? snes->apu->out_ports[b_addr & 3] : 0;
  value = rtl_apu_port_observers_read(observer_addr, value);
  audio_trace_on_cpu_port_read(b_addr & 3, value);
  RtlApuUnlock();
  return value;
}

// Banks $7E-$7F map straight onto the 128 KiB of WRAM, with bank bit 0 picking the half: $7F:1234
// reads ram[$11234]. Banks with bit 6 clear ($00-$3F, $80-$BF) carry the system area. Every
// address not decoded there, and all of banks $40-$7D and $C0-$FF, goes to the cart.
uint8_t snes_read(Snes *snes, uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if ((bank & 0xFE) == 0x7E) return snes->ram[(uint32_t)(bank & 1) << 16 | addr];
  if (!(bank & 0x40)) {
    // The first 8 KiB of these banks mirror WRAM $0000-$1FFF.
    if (addr < 0x2000) return snes->ram[addr];
    if (addr >= 0x2100 && addr < 0x2200) {
      uint8_t b = (uint8_t)addr;
      // Here the audio ports get the full 24-bit address as the observer key, while snes_readBBus
      // passes $2100|addr.
      if (b >= 0x40 && b < 0x80) return read_apu_port(snes, b, addr24 & 0xFFFFFF);
      return snes_readBBus(snes, b);
    }
    if (addr == 0x4016 || addr == 0x4017 || (addr >= 0x4200 && addr < 0x4220)) return snes_readReg(snes, addr);
    if (addr >= 0x4300 && addr < 0x4380) return dma_read(snes->dma, addr);
  }
  return cart_read(snes->cart, bank, addr);
}

// Decodes like snes_read, except that $4017 writes, and writes to $4000-$41FF other than $4016,
// reach only the cart.
void snes_write(Snes *snes, uint32_t addr24, uint8_t value) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if ((bank & 0xFE) == 0x7E) {
    wram_store(snes, (uint32_t)(bank & 1) << 16 | addr, value, "snes_write");
  } else if (!(bank & 0x40)) {
    if (addr < 0x2000) {
      wram_store(snes, addr, value, "snes_write_mirror");
    } else if (addr >= 0x2100 && addr < 0x2200) {
      snes_writeBBus(snes, (uint8_t)addr, value);
    } else if (addr >= 0x4200 && addr < 0x4220) {
      snes_writeReg(snes, addr, value);
    } else if (addr == 0x4016) {
      joypad_write_strobe(snes, value);
    } else if (addr >= 0x4300 && addr < 0x4380) {
      dma_write(snes->dma, addr, value);
      // DMA register writes are mirrored to an S-DD1 cart so it knows each channel's setup.
      Cart *cart = snes->cart;
      if (cart && cart->type == kCartSdd1 && cart->sdd1) sdd1_dma_channel_write(cart->sdd1, addr, value);
    }
  }
  // Every write reaches cart_write after the decode above, including WRAM, B-bus and register
  // writes, so the cart sees the whole write stream.
  cart_write(snes->cart, bank, addr, value);
}

// [SECTION] B bus

uint8_t snes_readBBus(Snes *snes, uint8_t addr) {
  // $2100-$213F go to the PPU, $2140-$217F to the audio ports and $2180 reads WRAM through the
  // port. $2181-$21FF read 0.
  if (addr < 0x40) return ppu_read(g_ppu, addr);
  if (addr < 0x80) return read_apu_port(snes, addr, 0x2100u | addr);
  if (addr == 0x80) {
    // The WRAM port steps after each access and wraps within 17 bits: a read at $1FFFF leaves the
    // port at 0.
    uint8_t value = snes->ram[snes->wram_port & 0x1FFFF];
    snes->wram_port = (snes->wram_port + 1) & 0x1FFFF;
    return value;
  }
  return 0;
}

void snes_writeBBus(Snes *snes, uint8_t addr, uint8_t value) {
  if (addr < 0x40) {
    ppu_write(g_ppu, addr, value);
  } else if (addr < 0x80) {
    RtlApuWrite(0x2100u | addr, value);
  } else if (addr == 0x80) {
    wram_store(snes, snes->wram_port & 0x1FFFF, value, "wmdata");
    snes->wram_port = (snes->wram_port + 1) & 0x1FFFF;
  } else if (addr == 0x81) {
    snes->wram_port = (snes->wram_port & 0x1FF00) | value;
  } else if (addr == 0x82) {
    snes->wram_port = (snes->wram_port & 0x100FF) | (uint32_t)value << 8;
  } else if (addr == 0x83) {
    snes->wram_port = (snes->wram_port & 0xFFFF) | (uint32_t)(value & 1) << 16;
  }
}

// [SECTION] CPU registers

uint8_t snes_readReg(Snes *snes, uint16_t addr) {
  switch (addr) {
  case 0x4016: return joypad_read_port(snes, 0);
  case 0x4017: return joypad_read_port(snes, 1);
  case 0x4210: {
    // Bit 7 reports either NMI flag and the low bits hold the constant 0x02. The read acknowledges
    // both flags, so reading twice after an NMI gives $82, then $02.
    uint8_t value = snes->vblank_nmi_flag ? 0x82 : (uint8_t)(snes->in_nmi << 7 | 0x02);
    snes->in_nmi = 0;
    snes->vblank_nmi_flag = 0;
    return value;
  }
  case 0x4211: {
    // Reading acknowledges the IRQ: it returns $80 once, then 0 until irq_flag is set again.
    uint8_t value = (uint8_t)(snes->irq_flag << 7);
    snes->irq_flag = 0;
    return value;
  }
  case 0x4212: {
    // A status-polling loop must see the beam move even when nothing else
    // advances it between polls.
    if (g_interp_apu_driving == 0) snes_advance_beam(snes, 64, false);
    uint8_t value = 0;
    if (snes->in_vblank || snes->v_pos >= kSnesVblankLine) value |= 0x80;
    if (snes->h_pos >= kSnesHdmaClock) value |= 0x40;
    if (snes->auto_joy_timer) value |= 0x01;
    return value;
  }
  case 0x4213: return joypad_read_iobit();
  // The quotient ($4214-$4215) and the remainder or product ($4216-$4217) are read a byte at a
  // time from the values the last write computed.
  case 0x4214: return (uint8_t)snes->rddiv;
  case 0x4215: return (uint8_t)(snes->rddiv >> 8);
  case 0x4216: return (uint8_t)snes->rdmpy;
  case 0x4217: return (uint8_t)(snes->rdmpy >> 8);
  default:
    if (addr >= 0x4218 && addr < 0x4220) return joypad_auto_read_reg_addr(snes, addr);
    return 0;
  }
}

static void general_dma(Snes *snes, uint8_t mask);

void snes_writeReg(Snes *snes, uint16_t addr, uint8_t value) {
  switch (addr) {
  case 0x4016: joypad_write_strobe(snes, value); break;
  case 0x4200:
    // $4200 bits: 0 auto-joypad, 4 H-IRQ, 5 V-IRQ, 7 NMI, so $B1 turns all four on. Turning
    // auto-joypad off ends a read in progress, and turning both IRQ sources off drops a pending
    // IRQ flag.
    snes->auto_joy_enabled = value & 1;
    if (!snes->auto_joy_enabled) snes->auto_joy_timer = 0;
    snes->h_irq_enabled = (value >> 4) & 1;
    snes->v_irq_enabled = (value >> 5) & 1;
    snes->nmi_enabled = (value >> 7) & 1;
    if (!snes->h_irq_enabled && !snes->v_irq_enabled) snes->irq_flag = 0;
    if (reg_trace_on() && s_reg_trace.lines_4200 < 20) {
      s_reg_trace.lines_4200++;
      fprintf(stderr, "[CPU_W] $4200=$%02X (NMI=%d IRQ_h=%d IRQ_v=%d AJR=%d)\n", value, (value >> 7) & 1,
              (value >> 4) & 1, (value >> 5) & 1, value & 1);
    }
    break;
  case 0x4201:
    // Bit 7 of WRIO going from 1 to 0 makes the same PPU read as a CPU load from $2137. A write
    // that leaves the bit at 0, or raises it, does not.
    if (!(value & 0x80) && snes->wrio_bit7) ppu_read(g_ppu, 0x37);
    snes->wrio_bit7 = (value >> 7) & 1;
    joypad_write_iobit(snes, value);
    break;
  case 0x4202: snes->wrmpya = value; break;
  // The product of two 8-bit values always fits 16 bits ($FF * $FF = $FE01) and is ready at once,
  // with no multiply delay modelled.
  case 0x4203: snes->rdmpy = (uint16_t)(snes->wrmpya * value); break;
  case 0x4204: snes->wrdiv = (uint16_t)((snes->wrdiv & 0xFF00) | value); break;
  case 0x4205: snes->wrdiv = (uint16_t)((snes->wrdiv & 0x00FF) | value << 8); break;
  case 0x4206:
    // Division by zero gives quotient $FFFF and the dividend as remainder: $1234 / 0 leaves $FFFF
    // and $1234, while $1234 / $10 leaves $0123 and $0004.
    if (value == 0) {
      snes->rddiv = 0xFFFF;
      snes->rdmpy = snes->wrdiv;
    } else {
      snes->rddiv = (uint16_t)(snes->wrdiv / value);
      snes->rdmpy = (uint16_t)(snes->wrdiv % value);
    }
    break;
  // HTIME and VTIME are 9-bit: the low register sets bits 0-7, the high one only bit 8.
  case 0x4207: snes->htime = (uint16_t)((snes->htime & 0x100) | value); break;
  case 0x4208: snes->htime = (uint16_t)((snes->htime & 0xFF) | (value & 1) << 8); break;
  case 0x4209: {
    uint16_t vtime = (uint16_t)((snes->vtime & 0x100) | value);
    if (snes->v_irq_enabled && snes->v_pos < kSnesVblankLine && vtime < snes->v_pos) {
      snes->vtime_behind_count++;
      snes->vtime_behind_value = vtime;
      snes->vtime_behind_line = snes->v_pos;
    }
    snes->vtime = vtime;
    break;
  }
  case 0x420A: snes->vtime = (uint16_t)((snes->vtime & 0xFF) | (value & 1) << 8); break;
  case 0x420B: general_dma(snes, value); break;
  case 0x420C:
    // HDMAEN is noted in the global copy, the write log and the raster record for the current line
    // before the DMA unit starts the selected channels.
    g_corvane_last_hdmaen = value;
    ppu_wlog_note_reg(0x420C, value);
    ppu_rasterRecord(0x420C, snes->v_pos, value);
    dma_startDma(snes->dma, value, true);
    break;
  default: break;
  }
}

// [SECTION] General DMA

// The duration of the last general DMA, until the CPU's write takes it.
static constinit uint64_t s_general_dma_stall = 0;

// Hands the stall over once: the stored duration is cleared on return, so asking again yields 0
// until the next general DMA. Banks with bit 6 set, and any other address, return 0 and leave it
// stored.
uint64_t snes_cpu_write_stall_clocks(Snes *snes, uint8_t bank, uint16_t addr) {
  if (!snes || (bank & 0x40) || addr != 0x420B) return 0;
  const uint64_t clocks = s_general_dma_stall;
  s_general_dma_stall = 0;
  return clocks;
}

static void general_dma(Snes *snes, uint8_t mask) {
  Dma *dma = snes->dma;
  if (mask && reg_trace_on() && s_reg_trace.mdmaen_writes < 30) {
    s_reg_trace.mdmaen_writes++;
    for (int i = 0; i < 8; i++) {
      if (!(mask & (1 << i))) continue;
      const DmaChannel &ch = dma->channels[i];
      fprintf(stderr, "[DMA_TRIG] ch%d bAdr=$%02X src=%02X:%04X size=$%04X\n", i, ch.b_adr, ch.a_bank, ch.a_adr,
              ch.size);
    }
  }
  for (int i = 0; i < 8; i++) {
    if (!(mask & (1 << i))) continue;
    const DmaChannel &ch = dma->channels[i];
    // A size register of 0 means 65536 bytes, and the record gets that count.
    ppudma_record_dma(i, dma_read(dma, (uint16_t)(0x4300 + i * 16)), ch.a_bank, ch.a_adr, ch.b_adr,
                      ch.size ? ch.size : 0x10000u);
  }
  // Planned from the beam at the write, before the charge moves it.
  DmaGeneralPlan plan;
  dma_plan_general(dma, mask, snes_master_clocks_until_hdma_event(snes), &plan);
  uint64_t duration = plan.clocks;
  s_general_dma_stall = duration;
  // With a charge hook installed, the hook alone moves time. Otherwise the beam is advanced in
  // chunks of at most 2^32-1 clocks, since snes_advance_beam takes 32 bits, and master_clock gets
  // exactly what the beam moved.
  if (s_master_clock_charge_hook) {
    s_master_clock_charge_hook(snes, duration);
  } else {
    while (duration) {
      uint32_t chunk = duration > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)duration;
      uint32_t got = snes_advance_beam(snes, chunk, true);
      snes->master_clock += got;
      if (got < chunk) break;  // stopped at an IRQ point
      duration -= chunk;
    }
  }
  // The data moves only after its time is charged, using the plan made before the beam moved.
  dma_run_general(dma, mask, &plan);
}
