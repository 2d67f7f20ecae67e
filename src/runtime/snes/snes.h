// The console model's system record: the parts it owns, the master clock,
// the beam (H/V position, from which NMI, IRQ, HDMA and auto-joypad timing
// follow), the deadline queries, the audio catch-up and the machine state
// stream that every save state, rewind slot and run-ahead snapshot is made of.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;
struct Apu;
struct Ppu;
struct Dma;
struct Cart;

// The system's own image of the 65816 registers. Saved raw (24 bytes) as the
// first item of every machine state.
struct Cpu {
  uint16_t a, x, y, sp, pc, dp;
  uint8_t pb, db;
  uint8_t c, z, v, n, i, d, xf, mf;
  uint8_t e;
  // 1 when the main CPU had run STP (its register file's `stopped`), taken
  // at every save and given back at every load. The byte was a zero spare
  // before, so older states load as running.
  uint8_t stopped;
};
static_assert(sizeof(Cpu) == 24, "Cpu is saved raw in the machine state");
static_assert(offsetof(Cpu, pb) == 12 && offsetof(Cpu, c) == 14 && offsetof(Cpu, e) == 22,
              "Cpu layout is the save-state format");

struct Snes {
  Cpu *cpu;
  Apu *apu;
  Ppu *ppu;
  Dma *dma;
  Cart *cart;
  uint16_t pad_current[2];
  uint8_t joy_strobe;
  uint8_t serial_index[2];
  uint16_t pad_latched[2];
  uint8_t skip_render;
  uint32_t wram_port;  // always below $20000
  uint8_t *ram;
  uint8_t vblank_nmi_flag;
  uint64_t master_clock;
  // ---- from here to the end: one raw block of the machine state (96 bytes)
  uint16_t h_pos;  // 0..1363
  uint16_t v_pos;  // 0..261
  uint8_t spare0[4];
  double apu_catchup_cycles;
  uint8_t h_irq_enabled;
  uint8_t v_irq_enabled;
  uint8_t nmi_enabled;
  uint8_t spare1;
  uint16_t htime;
  uint16_t vtime;
  uint8_t in_nmi;
  uint8_t irq_flag;
  uint8_t spare2[2];
  uint32_t irq_count;
  uint32_t irq_missed_frames;
  uint16_t irq_missed_vtime;
  uint8_t irq_fired_this_frame;
  uint8_t spare3;
  uint32_t irq_late_count;
  uint32_t irq_late_key;
  uint16_t irq_late_line;
  uint16_t irq_late_by;
  uint32_t vtime_behind_count;
  uint16_t vtime_behind_value;
  uint16_t vtime_behind_line;
  uint8_t reserved[20];
  uint8_t in_vblank;
  uint8_t hdma_beam_off;
  uint8_t auto_joy_enabled;
  uint8_t spare4;
  uint16_t auto_joy_timer;
  uint8_t wrio_bit7;
  uint8_t wrmpya;
  uint16_t rdmpy;
  uint16_t wrdiv;
  uint16_t rddiv;
  uint8_t spare5[2];
};

// The beam block's offsets are the save-state format.
#define SNES_BEAM_OFS(f) (offsetof(Snes, f) - offsetof(Snes, h_pos))
static_assert(sizeof(Snes) - offsetof(Snes, h_pos) == 96, "beam block is 96 bytes");
static_assert(SNES_BEAM_OFS(apu_catchup_cycles) == 8 && SNES_BEAM_OFS(h_irq_enabled) == 16, "beam block");
static_assert(SNES_BEAM_OFS(htime) == 20 && SNES_BEAM_OFS(in_nmi) == 24 && SNES_BEAM_OFS(irq_count) == 28, "beam block");
static_assert(SNES_BEAM_OFS(irq_missed_vtime) == 36 && SNES_BEAM_OFS(irq_late_count) == 40, "beam block");
static_assert(SNES_BEAM_OFS(irq_late_line) == 48 && SNES_BEAM_OFS(vtime_behind_count) == 52, "beam block");
static_assert(SNES_BEAM_OFS(vtime_behind_line) == 58 && SNES_BEAM_OFS(reserved) == 60, "beam block");
static_assert(SNES_BEAM_OFS(in_vblank) == 80 && SNES_BEAM_OFS(auto_joy_timer) == 84, "beam block");
static_assert(SNES_BEAM_OFS(wrio_bit7) == 86 && SNES_BEAM_OFS(rdmpy) == 88 && SNES_BEAM_OFS(rddiv) == 92, "beam block");

enum {
  kSnesClocksPerLine = 1364,
  kSnesLinesPerFrame = 262,
  kSnesClocksPerFrame = 1364 * 262,
  kSnesHdmaClock = 1024,
  kSnesVblankLine = 225,
  kSnesAutoJoyClocks = 4224,
  kSnesStateVersion = 10,
  // Most audio-unit cycles a state may say are owed (about a second); the
  // debt of a running console stays within a few frames.
  kSnesMaxApuCatchupCycles = 1 << 20,
};

typedef void (*SnesMasterClockChargeHook)(Snes *snes, uint64_t clocks);
typedef void (*SnesWramWriteLogHook)(uint32_t offset, uint8_t value, const char *source);

extern Snes *g_snes;
// Frames the console has run in this session; the frame loop advances it.
extern uint32_t snes_frame_counter;
extern uint32_t s_saveload_version;
extern uint8_t s_raster_irq_beam_off;
extern SnesMasterClockChargeHook s_master_clock_charge_hook;
extern SnesWramWriteLogHook s_wram_write_log_hook;
extern uint64_t s_catchup_calls;
extern uint64_t s_catchup_cycles_total;
extern int s_beam_hold;

// Construction and reset.
Snes *snes_init(uint8_t *ram);
void snes_free(Snes *snes);
void snes_reset(Snes *snes, bool hard);

Cpu *cpu_init();
void cpu_free(Cpu *cpu);
void cpu_reset(Cpu *cpu);
uint8_t cpu_getFlags(Cpu *cpu);
void cpu_setFlags(Cpu *cpu, uint8_t p);
void cpu_saveload(Cpu *cpu, StateStream *st);

// Beam and clock.
uint32_t snes_advance_beam(Snes *snes, uint32_t clocks, bool run_events);
uint32_t snes_advance_master_cycles(Snes *snes, uint32_t clocks);
void snes_sync_master_clock(Snes *snes, uint64_t target);
// The latest clock the beam can be synced to by a move that only changes its
// position (0: none).
uint64_t snes_quiet_until(const Snes *snes);
void snes_beam_hold(int hold);
void snes_set_hdma_beam_enabled(Snes *snes, bool enabled);
void snes_set_raster_irq_beam_enabled(bool enabled);
void snes_set_master_clock_charge_hook(SnesMasterClockChargeHook hook);
void snes_set_wram_write_log_hook(SnesWramWriteLogHook hook);
uint32_t snes_master_clocks_until_line(Snes *snes, int line);
uint32_t snes_master_clocks_until_irq(Snes *snes);
// Master clocks from the beam to the next HDMA event, the first one after
// its position: a line step (clock 1024 of lines 0-224) or the frame's HDMA
// start (the end of line 261). Counted whether or not the beam runs HDMA
// itself: the console's HDMA happens there all the same.
uint32_t snes_master_clocks_until_hdma_event(const Snes *snes);
bool snes_next_irq_master(Snes *snes, uint64_t now, uint64_t *when);

// Audio catch-up.
double snes_catchupApu(Snes *snes);
// The bookkeeping of snes_catchupApu without the run: takes the owed cycles
// (at most 10000) off the debt and returns how many the audio unit must run.
// Inline: the interpreter books the audio unit's time this way thousands of
// times a frame.
inline uint64_t snes_catchup_take(Snes *snes) {
  double owed = snes->apu_catchup_cycles;
  if (!(owed > 0)) owed = 0;  // also a NaN
  if (owed > 10000) owed = 10000;
  // owed is +0 .. 10000 here: the signed conversions give the unsigned ones'
  // values without their range checks, and the fraction left is exact and
  // never below +0.
  uint64_t steps = (uint64_t)(int64_t)owed;
  snes->apu_catchup_cycles = owed - (double)(int64_t)steps;
  s_catchup_calls++;
  s_catchup_cycles_total += steps;
  return snes->apu ? steps : 0;
}
void snes_catchup_stats(uint64_t *calls, uint64_t *cycles);

// Machine state stream. A load that fails (bad stream or an out-of-range
// field) marks the stream failed and leaves the machine as it was.
void snes_saveload(Snes *snes, StateStream *st);
void snes_saveload_set_version(uint32_t version);
uint32_t snes_saveload_get_version();

uint16_t SwapInputBits(uint16_t word);
