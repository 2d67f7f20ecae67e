#include "runtime/rtl/beam_frame_driver.h"

#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_raster.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/cx4.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/sa1.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"
#include "runtime/snes/superfx.h"

namespace {
struct BeamDriverState {
  uint32_t resume_pc = 0;
  bool wai_halted = false;
  // The frame just run has not been replayed yet: its HDMA, which runs only
  // in the replay, has not reached CGRAM, VRAM, OAM or WRAM.
  bool field_pending = false;
};
constinit BeamDriverState s_beam;

uint16_t read_vector(uint16_t addr) {
  return (uint16_t)(snes_read(g_snes, addr) | snes_read(g_snes, (uint16_t)(addr + 1)) << 8);
}

bool coprocessor_irq() {
  Cart *cart = g_snes->cart;
  if (!cart) return false;
  return (cart->superfx && superfx_irq_pending(cart->superfx)) || (cart->cx4 && cx4_irq_pending(cart->cx4)) ||
         (cart->sa1 && sa1_cpu_irq_pending(cart->sa1));
}

bool irq_pending() { return g_snes->irq_flag || coprocessor_irq(); }

void sync_beam_to_cpu() {
  snes_sync_master_clock(g_snes, g_cpu.master_clock);
  if (g_snes->cart) cart_sync_coprocessors(g_snes->cart, g_cpu.master_clock);
}
}  // namespace

void cpu_push_interrupt_frame_at(uint32_t return_pc24) {
  CpuState *c = &g_cpu;
  c->P = (uint8_t)((c->flag_n ? 0x80 : 0) | (c->flag_v ? 0x40 : 0) | (c->m_flag ? 0x20 : 0) | (c->x_flag ? 0x10 : 0) |
                   (c->flag_d ? 0x08 : 0) | (c->flag_i ? 0x04 : 0) | (c->flag_z ? 0x02 : 0) | (c->flag_c ? 0x01 : 0));
  // RTI in the interpreter always pulls the bank, so the frame always holds
  // it; in emulation mode the stack stays in page 1 as the pulls expect.
  auto push = [c](uint8_t v) {
    cpu_write8(c, 0, c->S, v);
    if (c->emulation) c->S = (uint16_t)(0x100 | ((c->S - 1) & 0xFF));
    else c->S--;
  };
  push((uint8_t)(return_pc24 >> 16));
  push((uint8_t)(return_pc24 >> 8));
  push((uint8_t)return_pc24);
  push(c->P);
}

uint32_t run_interrupt(uint32_t handler_pc24, uint64_t deadline, uint32_t resume_pc) {
  if (g_cpu.stopped) return 0;  // a stopped CPU takes no interrupt
  cpu_push_interrupt_frame_at(resume_pc);
  // Entering a handler masks IRQs and leaves decimal mode, as the processor does.
  g_cpu.flag_i = 1;
  g_cpu.flag_d = 0;
  interp_bridge_set_master_deadline(deadline);
  interp_bridge_run_interrupt(&g_cpu, handler_pc24);
  interp_bridge_set_master_deadline(0);
  return interp_bridge_lle_resume_pc();
}

// Replays the completed field: its register writes and HDMA line by line,
// drawing each line when `draw` is set.
static void replay_field(bool draw, BeamLineObserver observer, void *user) {
  Ppu *ppu = g_snes->ppu;
  Dma *dma = g_snes->dma;
  s_beam.field_pending = false;
  snes_set_hdma_beam_enabled(g_snes, false);
  ppu_rasterRenderBegin(ppu);
  // The channels the frame starts with are those HDMAEN held when the field
  // began, changed by the writes of the vertical blank, not those the guest
  // left at the end of the frame: a channel switched off halfway down must
  // still run on the lines above.
  uint8_t hdmaen;
  if (ppu_rasterFieldHdmaen(&hdmaen)) {
    dma_startDma(dma, hdmaen, true);
    ppu_rasterApplyLine(ppu, 261);
    if (ppu_rasterTakeHdmaen(&hdmaen)) dma_startDma(dma, hdmaen, true);
  }
  dma_initHdma(dma);
  // Beam line j's register writes and its HDMA step (made in its horizontal
  // blank) both come before screen line j + 1 is drawn: line 0's step sends
  // a table's first unit, which the first visible line shows, and each later
  // unit shows on the line after. Drawing first and stepping afterwards shows
  // every unit one line late.
  for (int j = 0; j < 224; j++) {
    ppu_rasterApplyLine(ppu, j);
    if (ppu_rasterTakeHdmaen(&hdmaen)) dma_startDma(dma, hdmaen, true);
    dma_doHdma(dma);
    if (!draw) continue;
    ppu_runLine(ppu, j + 1);
    if (observer) observer(ppu, j + 1, user);
  }
  ppu_rasterRenderEnd(ppu);
}

void snes_beam_frame_driver_run_frame(void) {
  if (!g_snes) return;
  Ppu *ppu = g_snes->ppu;
  // A frame run without being drawn (fast-forward, run-ahead, a skipped
  // picture) still had its HDMA on the console: without it, colours, tiles
  // or tables that HDMA rewrites would start the next frame stale.
  if (s_beam.field_pending) replay_field(false, nullptr, nullptr);
  uint32_t until = snes_master_clocks_until_line(g_snes, 225);
  uint64_t deadline = g_snes->master_clock + (until ? until : 357368u);
  bool first = s_beam.resume_pc == 0;
  if (first) {
    s_beam.resume_pc = read_vector(0xFFFC);
  } else {
    ppu_checkOverscan(ppu);
    ppu_handleVblank(ppu);
  }
  snes_set_hdma_beam_enabled(g_snes, false);
  snes_set_raster_irq_beam_enabled(true);
  ppu_rasterBegin(ppu);

  // A CPU stopped by STP takes no interrupt and runs no code until a reset
  // or a state load; the rest of the console keeps going around it.
  if (!first && g_snes->nmi_enabled && !g_cpu.stopped) {
    g_snes->in_nmi = 1;
    s_beam.wai_halted = false;
    uint32_t pc = run_interrupt(read_vector(0xFFEA), deadline, s_beam.resume_pc);
    if (pc) s_beam.resume_pc = pc;
    g_snes->in_nmi = 0;
  }

  int pass = 0;
  for (; pass < 1024 && g_cpu.master_clock < deadline; pass++) {
    WatchdogPoll();
    if (g_cpu.stopped) {
      g_cpu.master_clock = deadline;
      snes_refresh_exempt();
      sync_beam_to_cpu();
      break;
    }
    bool run_guest = true;
    if (s_beam.wai_halted) {
      if (irq_pending()) s_beam.wai_halted = false;
      else run_guest = false;
    }
    if (run_guest && !(g_cpu.flag_i == 0 && irq_pending())) {
      interp_bridge_set_master_deadline(deadline);
      interp_bridge_run_until_quiescent(&g_cpu, s_beam.resume_pc);
      interp_bridge_set_master_deadline(0);
      uint32_t pc = interp_bridge_lle_resume_pc();
      if (pc) s_beam.resume_pc = pc;
      if (interp_bridge_lle_took_wai()) s_beam.wai_halted = true;
    }
    if (g_cpu.master_clock >= deadline) break;
    if (g_cpu.flag_i == 0 && irq_pending()) {
      s_beam.wai_halted = false;
      uint32_t pc = run_interrupt(read_vector(0xFFEE), deadline, s_beam.resume_pc);
      if (pc) s_beam.resume_pc = pc;
      if (g_cpu.master_clock >= deadline) break;
      continue;
    }
    if (g_cpu.master_clock <= g_snes->master_clock) {
      uint32_t m = snes_master_clocks_until_irq(g_snes);
      // Land one clock past the IRQ point: arriving exactly on it does not
      // raise the IRQ, and an IRQ point exactly one line ahead (the usual
      // case, as these passes move a line at a time) would otherwise be
      // found only a line late.
      uint64_t step = (m >= 1 && m <= 1364) ? m + 1 : 1364;
      uint64_t next = g_cpu.master_clock + step;
      g_cpu.master_clock = next < deadline ? next : deadline;
      snes_refresh_exempt();
    }
    sync_beam_to_cpu();
  }
  if (pass >= 1024 && g_cpu.master_clock < deadline) {
    g_cpu.master_clock = deadline;
    snes_refresh_exempt();
    sync_beam_to_cpu();
  }
  for (int i = 0; i < 1200 && g_snes->master_clock < deadline; i++) {
    if (i) WatchdogPoll();
    uint64_t before = g_snes->master_clock;
    uint64_t rest = deadline - before;
    snes_advance_master_cycles(g_snes, (uint32_t)(rest < 0xFFFFFFFFull ? rest : 0xFFFFFFFFull));
    if (g_snes->master_clock == before) break;
  }
  if (g_snes->cart) cart_sync_coprocessors(g_snes->cart, g_cpu.master_clock);
  s_beam.field_pending = true;
}

void snes_beam_frame_driver_draw_ppu_frame_observed(BeamLineObserver observer, void *user) {
  if (!g_snes) return;
  replay_field(true, observer, user);
}

void snes_beam_frame_driver_draw_ppu_frame(void) { snes_beam_frame_driver_draw_ppu_frame_observed(nullptr, nullptr); }

void snes_beam_frame_driver_reset(void) {
  // The next frame starts from the reset vector: a reset wakes a stopped CPU.
  g_cpu.stopped = 0;
  s_beam.resume_pc = 0;
  s_beam.wai_halted = false;
  s_beam.field_pending = false;
}

void snes_beam_frame_driver_state_loaded(uint32_t pc24) {
  if (pc24) {
    s_beam.resume_pc = pc24 & 0xFFFFFF;
  } else if (s_beam.resume_pc == 0) {
    uint32_t bridge = interp_bridge_lle_resume_pc();
    s_beam.resume_pc = bridge ? bridge : (g_snes ? read_vector(0xFFFC) : 0);
  }
  s_beam.wai_halted = false;
  // The loaded memory already holds what its frames' HDMA wrote; the field
  // in the recorder belongs to the machine before the load.
  s_beam.field_pending = false;
}

uint32_t snes_beam_frame_driver_resume_pc(void) { return s_beam.resume_pc; }
bool snes_beam_frame_driver_wai_halted(void) { return s_beam.wai_halted; }
void snes_beam_frame_driver_set_wai_halted(bool halted) { s_beam.wai_halted = halted; }
