// The system record: construction and reset, the CPU register image, the
// beam and master clock, the deadline queries, the audio catch-up and the
// machine state stream.
//
// [SECTION] Construction and reset
// [SECTION] CPU register image
// [SECTION] Beam and master clock
// [SECTION] Deadline queries
// [SECTION] Audio catch-up
// [SECTION] Machine state stream
#include "runtime/snes/snes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_raster.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/input_ports.h"
#include "runtime/snes/rtl_services.h"

Snes *g_snes = nullptr;
uint32_t snes_frame_counter = 0;
uint32_t s_saveload_version = kSnesStateVersion;
uint8_t s_raster_irq_beam_off = 0;
SnesMasterClockChargeHook s_master_clock_charge_hook = nullptr;
SnesWramWriteLogHook s_wram_write_log_hook = nullptr;
uint64_t s_catchup_calls = 0;
uint64_t s_catchup_cycles_total = 0;
int s_beam_hold = 0;

// [SECTION] Construction and reset

Snes *snes_init(uint8_t *ram) {
  Snes *snes = (Snes *)calloc(1, sizeof(Snes));
  if (!snes) return nullptr;
  snes->ram = ram;
  snes->cpu = cpu_init();
  snes->apu = apu_init();
  snes->dma = dma_init(snes);
  snes->ppu = ppu_init();
  snes->cart = cart_init(snes);
  if (!snes->cpu || !snes->apu || !snes->dma || !snes->ppu || !snes->cart) {
    snes_free(snes);
    return nullptr;
  }
  return snes;
}

void snes_free(Snes *snes) {
  if (!snes) return;
  cpu_free(snes->cpu);
  if (snes->apu) apu_free(snes->apu);
  if (snes->dma) dma_free(snes->dma);
  if (snes->ppu) ppu_free(snes->ppu);
  cart_free(snes->cart);
  free(snes);
}

void snes_reset(Snes *snes, bool hard) {
  cart_reset(snes->cart);
  cpu_reset(snes->cpu);
  apu_reset(snes->apu);
  dma_reset(snes->dma);
  // HDMAEN reads back as 0 after a reset; the drawing starts its channels from
  // it, and a value left by an earlier cartridge would run stale tables.
  g_corvane_last_hdmaen = 0;
  ppu_reset(snes->ppu);
  ppu_rasterReset();
  if (hard && snes->ram) memset(snes->ram, 0, 0x20000);
  snes->wram_port = 0;
  snes->h_pos = 0;
  snes->v_pos = 0;
  snes->apu_catchup_cycles = 0;
  snes->h_irq_enabled = snes->v_irq_enabled = snes->nmi_enabled = 0;
  snes->in_nmi = 0;
  snes->irq_flag = 0;
  snes->vblank_nmi_flag = 0;
  snes->in_vblank = 0;
  snes->auto_joy_enabled = 0;
  snes->auto_joy_timer = 0;
  snes->joy_strobe = 0;
  snes->serial_index[0] = snes->serial_index[1] = 0;
  snes->pad_latched[0] = snes->pad_latched[1] = 0;
  snes->htime = 0x1FF;
  snes->vtime = 0x1FF;
  joypad_reset_state();
  snes->wrio_bit7 = 0;
  snes->wrmpya = 0xFF;
  snes->rdmpy = 0xFE01;
  snes->wrdiv = 0xFFFF;
  snes->rddiv = 0x0101;
}

// [SECTION] CPU register image

Cpu *cpu_init() { return (Cpu *)calloc(1, sizeof(Cpu)); }

void cpu_free(Cpu *cpu) { free(cpu); }

void cpu_reset(Cpu *cpu) {
  memset(cpu, 0, sizeof(*cpu));
  cpu->sp = 0x0100;
  cpu->i = cpu->xf = cpu->mf = cpu->e = 1;
}

uint8_t cpu_getFlags(Cpu *cpu) {
  return (uint8_t)((cpu->c & 1) | (cpu->z & 1) << 1 | (cpu->i & 1) << 2 | (cpu->d & 1) << 3 |
                   (cpu->xf & 1) << 4 | (cpu->mf & 1) << 5 | (cpu->v & 1) << 6 | (cpu->n & 1) << 7);
}

void cpu_setFlags(Cpu *cpu, uint8_t p) {
  cpu->c = p & 1;
  cpu->z = (p >> 1) & 1;
  cpu->i = (p >> 2) & 1;
  cpu->d = (p >> 3) & 1;
  cpu->xf = (p >> 4) & 1;
  cpu->mf = (p >> 5) & 1;
  cpu->v = (p >> 6) & 1;
  cpu->n = (p >> 7) & 1;
  if (cpu->e) {
    cpu->xf = cpu->mf = 1;
    cpu->sp = (uint16_t)((cpu->sp & 0xFF) | 0x100);
  }
  if (cpu->xf) {
    cpu->x &= 0xFF;
    cpu->y &= 0xFF;
  }
}

void cpu_saveload(Cpu *cpu, StateStream *st) { state_transfer(st, cpu, sizeof(Cpu)); }

uint16_t SwapInputBits(uint16_t word) {
  uint16_t r = 0;
  for (int i = 0; i < 16; i++) r |= (uint16_t)(((word >> i) & 1) << (15 - i));
  return r;
}

// [SECTION] Beam and master clock

// Clock of the IRQ point on the beam's current line, or -1 when none.
static int irq_point_on_line(const Snes *snes) {
  int point = -1;
  if (snes->h_irq_enabled) {
    if (!snes->v_irq_enabled || snes->v_pos == snes->vtime) point = snes->htime * 4;
  } else if (snes->v_irq_enabled) {
    if (snes->v_pos == snes->vtime) point = 0;
  }
  return point < kSnesClocksPerLine ? point : -1;
}

static void beam_line_end(Snes *snes, bool run_events) {
  snes->h_pos = 0;
  if (snes->v_pos == 224) {
    snes->v_pos = kSnesVblankLine;
    snes->vblank_nmi_flag = 1;
    ppu_rasterFieldBoundary();
  } else if (snes->v_pos >= kSnesLinesPerFrame - 1) {
    snes->vblank_nmi_flag = 0;
    if (run_events) {
      if (!snes->hdma_beam_off) dma_initHdma(snes->dma);
      if ((snes->h_irq_enabled || snes->v_irq_enabled) && !snes->irq_fired_this_frame) {
        snes->irq_missed_frames++;
        snes->irq_missed_vtime = snes->vtime;
      }
    }
    snes->irq_fired_this_frame = 0;
    snes->v_pos = 0;
  } else {
    snes->v_pos++;
  }
}

// The HDMA point of a visible line does something only while a channel
// runs HDMA or a previewed unit waits (otherwise dma_doHdma changes
// nothing): without either a move runs through it in one stretch.
static inline bool hdma_point_acts(const Snes *snes) {
  const Dma *dma = snes->dma;
  if (snes->hdma_beam_off) return false;
  if (!dma || dma->hdma_previewed) return true;
  uint8_t active = 0;
  for (const DmaChannel &ch : dma->channels) active |= ch.hdma_active;
  return active != 0;
}

// The end of the stretch of the line that starts at `start`.
static inline uint32_t stretch_end(const Snes *snes, uint32_t start, bool run_events) {
  return run_events && snes->v_pos <= 224 && start < kSnesHdmaClock && hdma_point_acts(snes) ? kSnesHdmaClock
                                                                                              : kSnesClocksPerLine;
}

// The common short move: inside one stretch of a line, not from its first
// clock, passing no IRQ point and with no late IRQ point to record. Nothing
// but the position changes. False (nothing done) for any other move.
static inline bool beam_short_move(Snes *snes, uint32_t clocks, bool run_events) {
  uint32_t start = snes->h_pos;
  uint32_t end = stretch_end(snes, start, run_events);
  bool quiet = start != 0 && start < end && clocks < end - start;
  if (quiet && run_events && !s_raster_irq_beam_off && (snes->h_irq_enabled || snes->v_irq_enabled)) {
    int point = irq_point_on_line(snes);
    if (point >= 0) {
      uint32_t p = (uint32_t)point;
      if (p >= start) {
        quiet = p >= start + clocks;
      } else {
        quiet = snes->irq_fired_this_frame || ((uint32_t)snes->v_pos << 16 | p) == snes->irq_late_key;
      }
    }
  }
  if (quiet) {
    snes->auto_joy_timer = snes->auto_joy_timer > clocks ? (uint16_t)(snes->auto_joy_timer - clocks) : 0;
    snes->h_pos = (uint16_t)(start + clocks);
    snes->in_vblank = snes->v_pos > 224;
    return true;
  }
  return false;
}

// Any move, one stretch at a time, with the events at the stretch ends.
__attribute__((noinline)) static uint32_t beam_move_with_events(Snes *snes, uint32_t clocks, bool run_events) {
  uint32_t consumed = 0;
  while (consumed < clocks) {
    uint32_t start = snes->h_pos;
    uint32_t end = stretch_end(snes, start, run_events);
    uint32_t step = end - start;
    if (step > clocks - consumed) step = clocks - consumed;

    if (snes->auto_joy_enabled && snes->v_pos == kSnesVblankLine && start == 0) {
      snes->auto_joy_timer = kSnesAutoJoyClocks;
      joypad_auto_read(snes);
    }

    if (run_events && !s_raster_irq_beam_off) {
      int point = irq_point_on_line(snes);
      if (point >= 0) {
        uint32_t p = (uint32_t)point;
        if (start > p && !snes->irq_fired_this_frame) {
          uint32_t key = (uint32_t)snes->v_pos << 16 | p;
          if (key != snes->irq_late_key) {
            snes->irq_late_count++;
            snes->irq_late_key = key;
            snes->irq_late_line = snes->v_pos;
            snes->irq_late_by = (uint16_t)(start - p);
          }
        }
        if (p >= start && p < start + step) {
          uint32_t moved = p - start + 1;
          snes->irq_flag = 1;
          snes->irq_count++;
          snes->irq_fired_this_frame = 1;
          snes->h_pos = (uint16_t)(p + 1);
          // The auto-read timer measures elapsed time, so it drops by what the
          // beam actually moved, not by the step it planned.
          snes->auto_joy_timer = snes->auto_joy_timer > moved ? (uint16_t)(snes->auto_joy_timer - moved) : 0;
          consumed += moved;
          snes->in_vblank = snes->v_pos > 224;
          return consumed;
        }
      }
    }

    snes->auto_joy_timer = snes->auto_joy_timer > step ? (uint16_t)(snes->auto_joy_timer - step) : 0;
    snes->h_pos = (uint16_t)(start + step);
    consumed += step;

    if (run_events && !snes->hdma_beam_off && snes->v_pos <= 224 && snes->h_pos == kSnesHdmaClock)
      dma_doHdma(snes->dma);
    if (snes->h_pos >= kSnesClocksPerLine) beam_line_end(snes, run_events);
  }
  snes->in_vblank = snes->v_pos > 224;
  return consumed;
}

uint32_t snes_advance_beam(Snes *snes, uint32_t clocks, bool run_events) {
  if (beam_short_move(snes, clocks, run_events)) return clocks;
  return beam_move_with_events(snes, clocks, run_events);
}

uint32_t snes_advance_master_cycles(Snes *snes, uint32_t clocks) {
  uint32_t got = snes_advance_beam(snes, clocks, true);
  snes->master_clock += got;
  return got;
}

void snes_sync_master_clock(Snes *snes, uint64_t target) {
  if (s_beam_hold || !snes) return;
  if (target < snes->master_clock) {
    snes->master_clock = target;
    return;
  }
  while (snes->master_clock < target) {
    uint64_t diff = target - snes->master_clock;
    uint32_t chunk = diff > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)diff;
    uint32_t got = beam_short_move(snes, chunk, true) ? chunk : beam_move_with_events(snes, chunk, true);
    snes->master_clock += got;
    if (got < chunk) break;  // an IRQ point: the caller takes it and syncs again
    // Each chunk is millions of lines: a gap this wide is the frame's to end.
    if (snes->master_clock < target && g_rtl_frame_watchdog_poll) g_rtl_frame_watchdog_poll();
  }
}

// How far the clock may run ahead of the beam and still catch up in one move
// that changes nothing but the position (the conditions of the short move
// above): a caller may leave the beam behind up to here and move it later in
// one go, with the same result as moving it step by step.
uint64_t snes_quiet_until(const Snes *snes) {
  if (!snes || s_beam_hold) return 0;
  uint32_t start = snes->h_pos;
  uint32_t end = stretch_end(snes, start, true);
  if (start == 0 || start >= end) return 0;
  uint32_t most = end - start - 1;
  if (!s_raster_irq_beam_off && (snes->h_irq_enabled || snes->v_irq_enabled)) {
    int point = irq_point_on_line(snes);
    if (point >= 0) {
      uint32_t p = (uint32_t)point;
      if (p >= start) {
        if (p - start < most) most = p - start;
      } else if (!snes->irq_fired_this_frame && ((uint32_t)snes->v_pos << 16 | p) != snes->irq_late_key) {
        return 0;
      }
    }
  }
  return snes->master_clock + most;
}

void snes_beam_hold(int hold) { s_beam_hold = hold; }
void snes_set_hdma_beam_enabled(Snes *snes, bool enabled) { snes->hdma_beam_off = enabled ? 0 : 1; }
void snes_set_raster_irq_beam_enabled(bool enabled) { s_raster_irq_beam_off = enabled ? 0 : 1; }
void snes_set_master_clock_charge_hook(SnesMasterClockChargeHook hook) { s_master_clock_charge_hook = hook; }
void snes_set_wram_write_log_hook(SnesWramWriteLogHook hook) { s_wram_write_log_hook = hook; }

// [SECTION] Deadline queries

uint32_t snes_master_clocks_until_line(Snes *snes, int line) {
  if (!snes || line < 0 || line >= kSnesLinesPerFrame) return 0;
  if (snes->v_pos == line && snes->h_pos == 0) return 0;
  int lines = snes->v_pos < line ? line - snes->v_pos : line - snes->v_pos + kSnesLinesPerFrame;
  return (uint32_t)(lines * kSnesClocksPerLine - snes->h_pos);
}

uint32_t snes_master_clocks_until_hdma_event(const Snes *snes) {
  const int line = snes->v_pos, clock = snes->h_pos;
  // At clock 1024 itself the beam's own step has already run.
  if (line < kSnesVblankLine && clock < kSnesHdmaClock) return (uint32_t)(kSnesHdmaClock - clock);
  const int to_line_end = kSnesClocksPerLine - clock;
  if (line < kSnesVblankLine - 1) return (uint32_t)(to_line_end + kSnesHdmaClock);
  return (uint32_t)(to_line_end + (kSnesLinesPerFrame - 1 - line) * kSnesClocksPerLine);
}

uint32_t snes_master_clocks_until_irq(Snes *snes) {
  if (!snes || snes->irq_flag) return 0;
  bool h = snes->h_irq_enabled, v = snes->v_irq_enabled;
  if (!h && !v) return 0;
  if (h && snes->htime > 340) return 0;
  if (v && snes->vtime > 261) return 0;
  int64_t point = h ? snes->htime * 4 : 0;
  int64_t hp = snes->h_pos;
  if (!v) return (uint32_t)(point > hp ? point - hp : point - hp + kSnesClocksPerLine);
  int64_t lines;
  if (snes->v_pos < snes->vtime) lines = snes->vtime - snes->v_pos;
  else if (snes->v_pos > snes->vtime) lines = snes->vtime - snes->v_pos + kSnesLinesPerFrame;
  else lines = point > hp ? 0 : kSnesLinesPerFrame;
  int64_t r = lines * kSnesClocksPerLine + point - hp;
  if (r > 0xFFFFFFFFll) r = 0xFFFFFFFFll;
  return r < 0 ? 0 : (uint32_t)r;
}

bool snes_next_irq_master(Snes *snes, uint64_t now, uint64_t *when) {
  if (!snes || !when) return false;
  bool h = snes->h_irq_enabled, v = snes->v_irq_enabled;
  if (!h && !v) return false;
  if (h && snes->htime > 340) return false;
  uint64_t point = h ? (uint64_t)snes->htime * 4 : 0;
  uint64_t hp = snes->h_pos;
  if (!v) {
    *when = point >= hp ? now + (point - hp) : now + (kSnesClocksPerLine - hp) + point;
    return true;
  }
  if (snes->v_pos == snes->vtime && point >= hp) {
    *when = now + (point - hp);
    return true;
  }
  uint64_t t = now + (kSnesClocksPerLine - hp);
  int line = (snes->v_pos + 1) % kSnesLinesPerFrame;
  for (int i = 0; i < kSnesLinesPerFrame; i++) {
    if (line == snes->vtime) {
      *when = t + point;
      return true;
    }
    t += kSnesClocksPerLine;
    line = (line + 1) % kSnesLinesPerFrame;
  }
  return false;
}

// [SECTION] Audio catch-up

double snes_catchupApu(Snes *snes) {
  uint64_t steps = snes_catchup_take(snes);
  if (steps) {
    audio_trace_set_producer(1);
    apu_run_cycles(snes->apu, steps);
    audio_trace_set_producer(0);
  }
  return snes->apu_catchup_cycles;
}

void snes_catchup_stats(uint64_t *calls, uint64_t *cycles) {
  if (calls) *calls = s_catchup_calls;
  if (cycles) *cycles = s_catchup_cycles_total;
}

// [SECTION] Machine state stream

void snes_saveload_set_version(uint32_t version) { s_saveload_version = version ? version : (uint32_t)kSnesStateVersion; }
uint32_t snes_saveload_get_version() { return s_saveload_version; }

enum { kBeamBlockSize = 96, kLegacyBeamBlockSize = 40, kLegacyDmaChannelBytes = 208 };
static const uint32_t kPpuBlockSize = 66656;

// True when the 216-byte DMA block of an old stream lies ahead: the PPU block
// would then start 216 bytes from here.
static bool legacy_dma_block_ahead(StateStream *st) {
  if (!st->peek) return false;
  uint8_t probe[8];
  if (!st->peek(st, kDmaLegacyStateBlockSize, probe, sizeof(probe))) return false;
  uint32_t size = (uint32_t)probe[4] | (uint32_t)probe[5] << 8 | (uint32_t)probe[6] << 16 | (uint32_t)probe[7] << 24;
  return memcmp(probe, "PPU0", 4) == 0 && size == kPpuBlockSize;
}

static void load_legacy_dma_block(Dma *dma, StateStream *st) {
  DmaChannel channels[8];
  static_assert(sizeof(channels) == kLegacyDmaChannelBytes, "legacy block holds eight raw channels");
  uint8_t timer_bytes[4], busy, ignored[3];
  state_transfer(st, channels, sizeof(channels));
  state_transfer(st, timer_bytes, 4);
  state_transfer(st, &busy, 1);
  state_transfer(st, ignored, 3);
  if (st->failed) return;
  for (const DmaChannel &ch : channels) {
    if (!dma_channel_image_valid(&ch)) {
      RtlStateStreamFail(st);
      return;
    }
  }
  memcpy(dma->channels, channels, sizeof(channels));
  memcpy(&dma->dma_timer, timer_bytes, 4);
  dma->dma_busy = busy ? 1 : 0;
  dma_hdma_pending_init_set(dma, 0);
}

// Beam fields that a later step indexes or loops over must be in range.
static bool beam_block_valid(const Snes *staged) {
  if (staged->h_pos >= kSnesClocksPerLine || staged->v_pos >= kSnesLinesPerFrame) return false;
  // What the audio unit is owed never exceeds a few frames of its cycles;
  // a huge debt would be paid off in chunks for hours.
  double owed = staged->apu_catchup_cycles;
  return std::isfinite(owed) && owed >= 0 && owed <= double{kSnesMaxApuCatchupCycles};
}

static void saveload_beam_block(Snes *snes, StateStream *st, bool legacy) {
  uint8_t *raw = (uint8_t *)&snes->h_pos;
  if (st->saving) {
    state_transfer(st, raw, kBeamBlockSize);
    return;
  }
  Snes staged = *snes;
  uint8_t *dst = (uint8_t *)&staged.h_pos;
  if (!legacy) {
    state_transfer(st, dst, kBeamBlockSize);
  } else {
    uint8_t b[kLegacyBeamBlockSize];
    state_transfer(st, b, sizeof(b));
    if (st->failed) return;
    memset(dst, 0, kBeamBlockSize);
    memcpy(dst, b, 26);
    staged.in_vblank = b[26] ? 1 : 0;
    staged.auto_joy_enabled = b[27] ? 1 : 0;
    memcpy(&staged.auto_joy_timer, b + 28, 2);
    memcpy(dst + SNES_BEAM_OFS(rdmpy), b + 32, 8);
  }
  if (st->failed) return;
  if (!beam_block_valid(&staged)) {
    RtlStateStreamFail(st);
    return;
  }
  memcpy(raw, dst, kBeamBlockSize);
}

static void saveload_body(Snes *snes, StateStream *st) {
  const uint32_t v = s_saveload_version;
  if (st->saving) snes->cpu->stopped = g_cpu.stopped ? 1 : 0;
  cpu_saveload(snes->cpu, st);
  if (!st->saving && snes->cpu->stopped > 1) RtlStateStreamFail(st);
  apu_saveload(snes->apu, st);

  bool legacy = false;
  if (v <= 7 && !st->saving) legacy = legacy_dma_block_ahead(st);
  if (legacy) load_legacy_dma_block(snes->dma, st);
  else dma_saveload(snes->dma, st);

  ppu_saveload(snes->ppu, st);
  cart_saveload(snes->cart, st);
  if (v >= 6) saveload_beam_block(snes, st, legacy);

  state_transfer(st, snes->ram, 0x20000);

  uint32_t port = snes->wram_port;
  state_transfer(st, &port, 4);
  if (!st->saving && !st->failed) {
    if (port >= 0x20000) RtlStateStreamFail(st);
    else snes->wram_port = port;
  }

  if (v >= 7) {
    state_transfer(st, &snes->joy_strobe, 1);
    state_transfer(st, &snes->serial_index[0], 1);
    state_transfer(st, &snes->serial_index[1], 1);
    state_transfer(st, &snes->pad_latched[0], 2);
    state_transfer(st, &snes->pad_latched[1], 2);
  } else if (!st->saving) {
    snes->joy_strobe = 0;
    snes->serial_index[0] = snes->serial_index[1] = 0;
    snes->pad_latched[0] = snes->pad_latched[1] = 0;
  }
  if (v >= 8) joypad_saveload(st);
  if (v >= 10) state_transfer(st, &snes->vblank_nmi_flag, 1);
  else if (!st->saving) snes->vblank_nmi_flag = 0;
}

void snes_saveload(Snes *snes, StateStream *st) {
  if (!snes || !st) return;
  if (st->saving) {
    saveload_body(snes, st);
    snes->cpu->e = 0;
    return;
  }
  // A state is outside input: keep the machine as it is until the whole
  // stream has been accepted, and put it back when any part refused it.
  const uint32_t version = s_saveload_version;
  s_saveload_version = kSnesStateVersion;
  StateStream count = state_stream_memory(nullptr, 0, true);
  saveload_body(snes, &count);
  std::vector<uint8_t> backup(count.position);
  StateStream save = state_stream_memory(backup.data(), backup.size(), true);
  saveload_body(snes, &save);
  s_saveload_version = version;

  saveload_body(snes, st);
  if (st->failed) {
    s_saveload_version = kSnesStateVersion;
    StateStream restore = state_stream_memory(backup.data(), backup.size(), false);
    saveload_body(snes, &restore);
    s_saveload_version = version;
    return;
  }
  snes->cpu->e = 0;
  // A state load is, with a reset, what ends a stop.
  g_cpu.stopped = snes->cpu->stopped;
}
