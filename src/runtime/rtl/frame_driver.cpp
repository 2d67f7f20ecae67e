/*
 * Runs a game variant frame by frame without a driver of its own. The first frame, or the first
 * after a reset, starts the guest at the reset vector, or at the boot policy's entry after its
 * pokes; later frames deliver an NMI through $FFEA when enabled. The interpreter bridge then runs
 * until quiet, with IRQs serviced through $FFEE, until a fixed clock deadline. resume_pc in
 * s_driver carries the guest's position from frame to frame, and 0 there means boot. Drawing runs
 * the PPU line by line, with a small HDMA fed from the DMA channels and the V-IRQ handler fired on
 * the line it names.
 */
#include "runtime/rtl/frame_driver.h"

#include <cstdio>
#include <cstring>

#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_machine.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/rtl/beam_frame_driver.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"

namespace {
// State shared by every frame: a resume_pc of 0 sends the next frame down the boot path, and title
// backs game_info.id.
struct FrameDriverState {
  uint32_t resume_pc = 0;
  FrameBootPolicy boot = {};
  GameInfo game_info = {};
  char title[64] = "variant";
};
constinit FrameDriverState s_driver;

// Little-endian word read through the bus: bytes 00 80 at $FFFC give $8000.
uint16_t read_vector(uint16_t addr) {
  return (uint16_t)(snes_read(g_snes, addr) | snes_read(g_snes, (uint16_t)(addr + 1)) << 8);
}

// A pass that reports no address (0) keeps the position from before.
void take_resume() {
  uint32_t pc = interp_bridge_lle_resume_pc();
  if (pc) s_driver.resume_pc = pc;
}

void run_handler(uint16_t vector, uint64_t deadline) {
  // run_interrupt returns where the guest goes on; 0 leaves resume_pc as it was.
  uint32_t pc = run_interrupt(read_vector(vector), deadline, s_driver.resume_pc);
  if (pc) s_driver.resume_pc = pc;
}

// The table must lie in WRAM or in the cartridge ROM.
bool readable(const uint8_t *p, size_t n) {
  // Both ends are checked, so a table that runs past the end of WRAM or ROM is refused.
  if (p >= g_ram && p + n <= g_ram + sizeof(g_ram)) return true;
  if (g_snes && g_snes->cart && g_snes->cart->rom) {
    const uint8_t *rom = g_snes->cart->rom;
    return p >= rom && p + n <= rom + g_snes->cart->rom_size;
  }
  return false;
}
}  // namespace

void snes_generic_frame_driver_set_boot_policy(const FrameBootPolicy *policy) {
  if (!policy) {
    memset(&s_driver.boot, 0, sizeof(s_driver.boot));
    return;
  }
  s_driver.boot = *policy;
  // Clamped to the eight slots of pokes.
  if (s_driver.boot.poke_count > 8) s_driver.boot.poke_count = 8;
}

FrameBootPolicy snes_generic_frame_driver_boot_policy(void) { return s_driver.boot; }

void snes_generic_frame_driver_run_frame(void) {
  if (!g_snes) return;
  // Fixed budget of master clocks counted from where this frame begins.
  uint64_t deadline = g_cpu.master_clock + 357368;
  if (s_driver.resume_pc == 0) {
    s_driver.resume_pc = read_vector(0xFFFC);
    for (uint32_t i = 0; i < s_driver.boot.poke_count && i < 8; i++)
      snes_write(g_snes, s_driver.boot.pokes[i].addr & 0xFFFFFF, s_driver.boot.pokes[i].value);
    // The entry point replaces the reset vector only when its low 24 bits are nonzero.
    if (s_driver.boot.entry_pc & 0xFFFFFF) s_driver.resume_pc = s_driver.boot.entry_pc & 0xFFFFFF;
    if (s_driver.boot.poke_count || (s_driver.boot.entry_pc & 0xFFFFFF))
      fprintf(stderr, "[frame-driver] boot policy: %u poke(s), entry $%06X\n", s_driver.boot.poke_count, s_driver.resume_pc);
  } else if (g_snes->nmi_enabled) {
    g_snes->in_nmi = 1;
    run_handler(0xFFEA, deadline);
    g_snes->in_nmi = 0;
  }
  for (int pass = 0; pass < 64 && g_cpu.master_clock < deadline && !g_cpu.stopped; pass++) {
    WatchdogPoll();
    // The deadline is set only around this run and put back to 0 right after it.
    interp_bridge_set_master_deadline(deadline);
    interp_bridge_run_until_quiescent(&g_cpu, s_driver.resume_pc);
    interp_bridge_set_master_deadline(0);
    take_resume();
    bool wai = interp_bridge_lle_took_wai() != 0;
    if (g_snes->irq_flag && g_cpu.flag_i == 0) {
      run_handler(0xFFEE, deadline);
    } else if (wai) {
      break;
    }
  }
}

// Bank $7F maps to the second 64 KiB of g_ram and $7E to the first. A bank with bit 6 clear and an
// address below $2000 maps to low WRAM, so $00:1234 gives g_ram+0x1234. Every other address goes
// to ROM.
uint8_t *SimpleHdma_GetPtr(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if (bank == 0x7F) return g_ram + 0x10000 + addr;
  if (bank == 0x7E) return g_ram + addr;
  if ((bank & 0x40) == 0 && addr < 0x2000) return g_ram + addr;
  return RomPtr(addr24);
}

void SimpleHdma_Init(SimpleHdma *h, const DmaChannel *ch) {
  // Each init turns the beam-timed HDMA off before rebuilding the channel here.
  if (g_snes) snes_set_hdma_beam_enabled(g_snes, false);
  memset(h, 0, sizeof(*h));
  if (!ch->hdma_active) return;
  h->table = SimpleHdma_GetPtr((uint32_t)ch->a_bank << 16 | ch->a_adr);
  h->line_counter = 0;
  // Bit 6 holds the indirect flag and bits 0-2 the mode, the layout DoLine reads.
  h->control = (uint8_t)((ch->indirect ? 0x40 : 0) + (ch->mode & 7));
  h->b_reg = ch->b_adr;
  h->ind_bank = ch->ind_bank;
}

void SimpleHdma_DoLine(SimpleHdma *h) {
  if (!h->table) return;
  // A nonzero count without the repeat bit only counts down and writes nothing. With 3 loaded, the
  // unit goes out on the first line and the next two are skipped.
  if ((h->line_counter & 0x7F) && !(h->line_counter & 0x80)) {
    h->line_counter--;
    return;
  }
  bool indirect = (h->control & 0x40) != 0;
  // The low bits reached 0, so the next count byte is read. 0x85 means repeat for 5 lines, and a 0
  // byte ends the channel for this frame.
  if ((h->line_counter & 0x7F) == 0) {
    if (!readable(h->table, 1)) {
      h->table = nullptr;
      return;
    }
    h->line_counter = *h->table++;
    if (h->line_counter == 0) {
      h->table = nullptr;
      return;
    }
    if (indirect) {
      if (!readable(h->table, 2)) {
        h->table = nullptr;
        return;
      }
      // The indirect address is little-endian, joined with ind_bank as its bank.
      uint16_t a = (uint16_t)(h->table[0] | h->table[1] << 8);
      h->indirect = SimpleHdma_GetPtr((uint32_t)h->ind_bank << 16 | a);
      h->table += 2;
    }
  }
  uint8_t mode = h->control & 7;
  // A reference, so src++ moves whichever pointer this mode reads from.
  const uint8_t *&src = indirect ? h->indirect : h->table;
  // PPU writes are logged as HDMA until the transfer ends.
  g_ppu_wlog_src = kPpuSrcHdma;
  for (int i = 0; i < transferLength[mode]; i++) {
    // Any unreadable byte stops this channel for the rest of the frame.
    if (!src || !readable(src, 1)) {
      h->table = nullptr;
      break;
    }
    uint8_t reg = (uint8_t)(h->b_reg + bAdrOffsets[mode][i]);
    if (g_snes && g_snes->ppu) ppu_write(g_snes->ppu, reg, *src);
    src++;
  }
  g_ppu_wlog_src = kPpuSrcCpu;
  // With the repeat bit set, 0x83 sends on three lines (0x83, 0x82, 0x81), and at 0x80 the next
  // entry is read.
  h->line_counter--;
}

void snes_generic_frame_driver_draw_ppu_frame(void) {
  if (!g_snes) return;
  Dma *dma = g_snes->dma;
  // Channels are set up from the last HDMAEN value before the eight copies are taken from them.
  dma_startDma(dma, ppu_machine_last_hdmaen(), true);
  SimpleHdma ch[8];
  for (int i = 0; i < 8; i++) SimpleHdma_Init(&ch[i], &dma->channels[i]);
  // -1 matches no line, so a disabled V-IRQ never fires.
  int virq = g_snes->v_irq_enabled ? g_snes->vtime : -1;
  // 225 lines, 0 through 224.
  for (int line = 0; line <= 224; line++) {
    if (line == virq) {
      g_snes->irq_flag = 1;
      run_handler(0xFFEE, 0);
      g_snes->irq_flag = 0;
      // The handler may change vtime or disable the IRQ, so the line is read again.
      virq = g_snes->v_irq_enabled ? g_snes->vtime : -1;
    }
    ppu_runLine(g_snes->ppu, line);
    // A line's HDMA unit is sent in its horizontal blank, after the line is
    // drawn: line 0's (the table's first) shows on the first visible line.
    for (int i = 0; i < 8; i++) SimpleHdma_DoLine(&ch[i]);
  }
}

void snes_generic_frame_driver_reset(void) {
  g_cpu.stopped = 0;  // the next frame starts from the reset vector
  // The next run_frame takes the boot path.
  s_driver.resume_pc = 0;
}

const GameInfo *snes_generic_frame_driver_game_info(const char *name) {
  // One static record, so each call overwrites the one it returned before. A null or empty name
  // keeps the previous title, which starts as "variant".
  memset(&s_driver.game_info, 0, sizeof(s_driver.game_info));
  if (name && *name) snprintf(s_driver.title, sizeof(s_driver.title), "%s", name);
  s_driver.game_info.id = s_driver.title;
  s_driver.game_info.run_frame = snes_generic_frame_driver_run_frame;
  s_driver.game_info.draw_ppu_frame = snes_generic_frame_driver_draw_ppu_frame;
  s_driver.game_info.save_prefix = "save";
  s_driver.game_info.session_reset = snes_generic_frame_driver_reset;
  return &s_driver.game_info;
}
