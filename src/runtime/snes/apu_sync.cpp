// APU synchronisation: the guest-clock to audio-unit mapping, port writes and
// reads, debt-mode catch-up, observers, the high-level SPC700 upload and the
// audio path's fast-forward handling.
//
// [SECTION] state
// [SECTION] clocks and catch-up
// [SECTION] port writes and syncs
// [SECTION] observers
// [SECTION] flags, pacing and output rate
// [SECTION] high-level SPC700 upload
#include "runtime/snes/apu_sync.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/audio_render.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/spc700.h"

// [SECTION] state

uint64_t g_apu_last_sync_cycles;
// Master clock at the last catch-up accumulation or pace sync; rtl_apu_pace_check waits until the
// clock is 1024 cycles past it.
uint64_t g_apu_last_sync_master;
// While nonzero, rtl_accumulate_apu_catchup returns at once and adds no debt.
int32_t g_interp_apu_driving;
// Nonzero: port writes are queued at the current guest cycle and syncs run the unit up to that
// cycle. Zero: writes land at once, after the owed catch-up is paid.
uint8_t g_apu_frame_time_valid;
uint64_t g_apu_frame_start_master;
uint8_t g_extended_frame_timing;
// Entry 3 is read by RtlLastFramePeriods as a frame length in units of 17088.
uint64_t g_apu_frame_clock[4];
uint8_t g_rtl_speculative_frame;
uint8_t g_audio_fast_forward;
int32_t g_audio_recovery_frames;

namespace {

// Capacity of each observer list; add_observer refuses a new entry once a list holds this many.
enum { kMaxObservers = 8 };

// The module's own state; the pacing globals the other modules read stay
// outside it.
struct ApuSyncState {
  RtlApuPortReadObserver read_observers[kMaxObservers]{};
  int read_observer_count{};
  RtlApuPortObserver port_observers[kMaxObservers]{};
  int port_observer_count{};
  uint64_t boundary_ns{};
  uint64_t boundary_calls{};
  // Set on the first accumulation from the APU touch-cycles switch divided by 256; a missing,
  // empty or non-positive value gives 1.0.
  double touch_scale = -1.0;  // negative: not settled yet
  // Stalled-output watch (wall milliseconds).
  uint32_t seen_ring_read{};
  uint64_t seen_ring_ms{};
  bool seen_ring_known{};
  // Wall time of the previous accumulation; its gap to now sizes the stall boost.
  uint64_t prev_catchup_ms{};
  bool prev_catchup_known{};
  // Hz; RtlSetAudioOutputRate only accepts 8000 to 192000.
  double render_output_rate = 32040.0;
  // Set by the run-ahead while it is configured and the machine is present.
  bool runahead_active{};
};
constinit ApuSyncState s_sync;

// Holds the audio lock for a scope, so every early return unlocks.
struct AudioLockGuard {
  AudioLockGuard() { RtlApuLock(); }
  ~AudioLockGuard() { RtlApuUnlock(); }
};

inline uint32_t frame_counter() { return snes_frame_counter; }
inline bool runahead_active() { return s_sync.runahead_active; }
// Null while no machine exists.
inline Apu *the_apu() { return g_snes ? g_snes->apu : nullptr; }

}  // namespace

// Observers and the run-ahead flag survive a reset; clearing the known flags makes the next
// accumulation re-read the ring position.
void rtl_apu_sync_reset() {
  g_apu_last_sync_cycles = g_apu_last_sync_master = 0;
  g_interp_apu_driving = 0;
  g_apu_frame_time_valid = 0;
  g_apu_frame_start_master = 0;
  g_extended_frame_timing = 0;
  memset(g_apu_frame_clock, 0, sizeof(g_apu_frame_clock));
  g_rtl_speculative_frame = 0;
  g_audio_fast_forward = 0;
  g_audio_recovery_frames = 0;
  s_sync.boundary_ns = s_sync.boundary_calls = 0;
  s_sync.touch_scale = -1.0;
  s_sync.seen_ring_known = s_sync.prev_catchup_known = false;
  s_sync.render_output_rate = 32040.0;
}

// [SECTION] clocks and catch-up

uint64_t rtl_apu_guest_cycle_now() { return rtl_apu_guest_cycle_now_of(g_cpu.master_clock); }

// Only the last call's result is returned. Example: 25000 owed gives two calls of 10000 each, then
// a final call with 5000 whose value is returned.
double rtl_apu_pay_catchup_locked() {
  if (!g_snes || !g_snes->apu) return 0;
  // The system record's catch-up runs at most 10000 cycles per call and
  // forgets the excess; hand it bounded chunks so no owed time is lost.
  const double kChunk = 10000.0;
  double owed = g_snes->apu_catchup_cycles;
  while (owed > kChunk) {
    g_snes->apu_catchup_cycles = kChunk;
    snes_catchupApu(g_snes);
    owed -= kChunk;
  }
  g_snes->apu_catchup_cycles = owed;
  return snes_catchupApu(g_snes);
}

// Same chunking as rtl_apu_pay_catchup_locked, but the amounts taken by every chunk are summed.
uint64_t rtl_apu_take_catchup_chunked() {
  const double kChunk = 10000.0;
  uint64_t total = 0;
  double owed = g_snes->apu_catchup_cycles;
  while (owed > kChunk) {
    g_snes->apu_catchup_cycles = kChunk;
    total += snes_catchup_take(g_snes);
    owed -= kChunk;
  }
  g_snes->apu_catchup_cycles = owed;
  return total + snes_catchup_take(g_snes);
}

// Turns pace cycles since the last call into audio-unit debt, then adds a boost while audio output
// looks stalled; the stall watch is skipped while run-ahead is active.
void rtl_accumulate_apu_catchup() {
  if (g_interp_apu_driving || !g_snes) return;
  uint64_t delta = g_apu_pace_cycles_estimate - g_apu_last_sync_cycles;
  g_apu_last_sync_cycles = g_apu_pace_cycles_estimate;
  if (s_sync.touch_scale < 0) {
    const char *env = switch_get(Switch::CORVANE_APU_TOUCH_CYCLES);
    double scale = 1.0;
    if (env && *env) {
      double v = atof(env) / 256.0;
      if (v > 0) scale = v;
    }
    s_sync.touch_scale = scale;
  }
  // Example: delta 700 at scale 1.0 gives 2 * 700 / 7 = 200 owed cycles.
  g_snes->apu_catchup_cycles += 2.0 * std::floor((double)delta * s_sync.touch_scale) / 7.0;
  g_apu_last_sync_master = g_cpu.master_clock;

  uint64_t now = audio_trace_wall_ms();
  int alive = 1;
  uint64_t boost = 0;
  if (!runahead_active()) {
    Apu *apu = the_apu();
    if (apu && apu->dsp && (!s_sync.seen_ring_known || apu->dsp->ring_read != s_sync.seen_ring_read)) {
      s_sync.seen_ring_read = apu->dsp->ring_read;
      s_sync.seen_ring_ms = now;
      s_sync.seen_ring_known = true;
    }
    // Alive only when ring_read has moved within the last 250 ms of wall time.
    alive = s_sync.seen_ring_known && now - s_sync.seen_ring_ms < 250;
    if (!alive && s_sync.prev_catchup_known) {
      uint64_t gap = now - s_sync.prev_catchup_ms;
      // 1024 cycles per elapsed millisecond, capped at 32 ms: a 10 ms gap adds 10240, a 50 ms gap
      // adds 32768.
      boost = 1024 * (gap < 32 ? gap : 32);
      g_snes->apu_catchup_cycles += (double)boost;
    }
  }
  s_sync.prev_catchup_ms = now;
  s_sync.prev_catchup_known = true;
  audio_trace_on_pace(alive, boost);
}

// [SECTION] port writes and syncs

void RtlApuWrite(uint32_t adr, uint8_t value) {
  // A filtering observer swallows the write entirely: no trace, no catch-up, no port change.
  if (rtl_apu_port_observers_filter(adr, value)) return;
  uint8_t port = adr & 3;
  AudioLockGuard lock;
  Apu *apu = the_apu();
  // Without the frame timeline the unit is first brought up to now, so it sees the write at about
  // the right time.
  if (!g_apu_frame_time_valid) {
    rtl_accumulate_apu_catchup();
    rtl_apu_pay_catchup_locked();
  }
  // Traced even when no unit exists.
  audio_trace_on_cpu_port_write(port, value);
  if (!apu) return;
  if (g_apu_frame_time_valid) {
    uint64_t g = rtl_apu_guest_cycle_now();
    // A full queue never drops a write: the unit runs until a slot frees.
    while (!apu_schedulePortWrite(apu, port, value, g)) apu_cycle(apu);
  } else {
    apu_writePortNow(apu, port, value);
  }
}

// The caller holds the audio lock. The sync is capped at 0x100000 unit cycles per call.
void rtl_sync_apu_to_cpu_locked() {
  Apu *apu = the_apu();
  if (!g_apu_frame_time_valid) {
    rtl_accumulate_apu_catchup();
    rtl_apu_pay_catchup_locked();
    return;
  }
  if (!apu) return;
  audio_trace_set_producer(1);
  uint64_t before = apu->apu_cycles;
  bool ok = apu_runToGuestCycle(apu, rtl_apu_guest_cycle_now(), 0x100000);
  audio_trace_on_guest_sync(0, apu->apu_cycles - before);
  audio_trace_set_producer(0);
  if (!ok) {
    fprintf(stderr, "[apu] CPU-port guest-clock sync timed out\n");
    // A guest that waits on a port asks again at once: each of its reads
    // runs the whole budget, so a frame stuck chasing the target ends here.
    if (g_rtl_frame_watchdog_poll) g_rtl_frame_watchdog_poll();
  }
}

// Does nothing during frame 0 or when under 1024 master cycles have passed since the last sync;
// the baseline moves before the sync runs.
void rtl_apu_pace_check() {
  if (frame_counter() == 0) return;
  if (g_cpu.master_clock < g_apu_last_sync_master + 1024) return;
  AudioLockGuard lock;
  g_apu_last_sync_master = g_cpu.master_clock;
  rtl_sync_apu_to_cpu_locked();
}

// [SECTION] observers

uint8_t rtl_apu_port_observers_read(uint32_t adr, uint8_t value) {
  // Each observer may rewrite the value in place, and later ones see the rewrite; the first that
  // returns true ends the chain.
  for (int k = 0; k < s_sync.read_observer_count; k++)
    if (s_sync.read_observers[k](adr, &value)) break;
  return value;
}

bool rtl_apu_port_observers_filter(uint32_t adr, uint8_t value) {
  // The count is read again after each call: an observer may remove itself.
  for (int k = 0; k < s_sync.port_observer_count; k++)
    if (s_sync.port_observers[k](adr, value)) return true;
  return false;
}

template <typename F>
static bool add_observer(F *list, int *count, F fn) {
  if (!fn) return false;
  for (int k = 0; k < *count; k++)
    if (list[k] == fn) return true;
  if (*count >= kMaxObservers) return false;
  list[(*count)++] = fn;
  return true;
}

template <typename F>
static void remove_observer(F *list, int *count, F fn) {
  for (int k = 0; k < *count; k++) {
    if (list[k] != fn) continue;
    memmove(&list[k], &list[k + 1], (*count - k - 1) * sizeof(F));
    (*count)--;
    list[*count] = nullptr;
    return;
  }
}

bool RtlAddApuPortReadObserver(RtlApuPortReadObserver fn) {
  return add_observer(s_sync.read_observers, &s_sync.read_observer_count, fn);
}
bool RtlAddApuPortObserver(RtlApuPortObserver fn) {
  return add_observer(s_sync.port_observers, &s_sync.port_observer_count, fn);
}
void RtlRemoveApuPortReadObserver(RtlApuPortReadObserver fn) {
  remove_observer(s_sync.read_observers, &s_sync.read_observer_count, fn);
}
void RtlRemoveApuPortObserver(RtlApuPortObserver fn) {
  remove_observer(s_sync.port_observers, &s_sync.port_observer_count, fn);
}

// [SECTION] flags, pacing and output rate

bool rtl_apu_frame_timeline_active() { return g_apu_frame_time_valid != 0; }
bool rtl_apu_extended_frame_timing() { return g_extended_frame_timing != 0; }
void RtlEnableExtendedFrameTiming() { g_extended_frame_timing = 1; }

double RtlLastFramePeriods() {
  // Example: a stored length of 34176 gives 2.0; with extended timing off or no length stored the
  // answer is 1.0.
  if (g_extended_frame_timing && g_apu_frame_clock[3]) return g_apu_frame_clock[3] / 17088.0;
  return 1.0;
}

// Either pointer may be null and is then skipped.
void rtl_apu_snapshot_pacing(uint64_t *master, uint8_t *flag) {
  if (master) *master = g_apu_frame_start_master;
  if (flag) *flag = g_apu_frame_time_valid;
}

void rtl_apu_restore_pacing(uint64_t master, uint8_t flag) {
  // The flag is stored as 0 or 1.
  g_apu_frame_start_master = master;
  g_apu_frame_time_valid = flag != 0;
}

void rtl_apu_perf_snapshot(uint64_t *ns, uint64_t *count) {
  if (ns) *ns = s_sync.boundary_ns;
  if (count) *count = s_sync.boundary_calls;
}

void rtl_apu_perf_add(uint64_t ns) {
  s_sync.boundary_ns += ns;
  s_sync.boundary_calls++;
}

void rtl_apu_set_runahead_active(bool active) { s_sync.runahead_active = active; }

void RtlSetSpeculativeFrame(bool flag) { g_rtl_speculative_frame = flag; }
bool RtlSpeculativeFrame() { return g_rtl_speculative_frame != 0; }

// A rate out of range is ignored and the current rate stays.
void RtlSetAudioOutputRate(int hz) {
  if (hz < 8000 || hz > 192000) return;
  s_sync.render_output_rate = hz;
}
double RtlAudioOutputRate() { return s_sync.render_output_rate; }

void RtlNetplayAudioReset() {}

// Starts a crossfade from the last output samples, lasting kRenderRecoveryLen.
static void start_recovery_crossfade() {
  g_audio_recovery_anchor_l = g_audio_last_output_l;
  g_audio_recovery_anchor_r = g_audio_last_output_r;
  g_audio_recovery_remaining = kRenderRecoveryLen;
}

// Turning on cancels any recovery. Each call that turns off trims the buffered samples to
// kRenderTargetFill; a trim, or leaving turbo, restarts 30 recovery frames and a crossfade, and a
// call that trims nothing uses up one frame, until the early return stops further calls.
void RtlAudioSetFastForward(bool on) {
  if (!on && !g_audio_fast_forward && g_audio_recovery_frames <= 0) return;
  AudioLockGuard lock;
  Apu *apu = the_apu();
  if (on) {
    g_audio_recovery_frames = 0;
    g_audio_recovery_remaining = 0;
  } else {
    if (g_audio_fast_forward) {
      g_audio_recovery_frames = 30;
      start_recovery_crossfade();
    }
    // Drop what turbo buffered so the sound catches up with the picture.
    uint32_t dropped = apu && apu->dsp ? dsp_trimSamples(apu->dsp, kRenderTargetFill) : 0;
    if (dropped) {
      audio_trace_on_fast_forward_discard(dropped, dsp_available(apu->dsp));
      start_recovery_crossfade();
      g_audio_recovery_frames = 30;
    } else {
      g_audio_recovery_frames--;
    }
  }
  g_audio_fast_forward = on;
}

// [SECTION] high-level SPC700 upload

namespace {

// A host byte range the source pointer may walk through.
struct SourceRegion {
  // Half-open range: begin included, end excluded.
  const uint8_t *begin, *end;
};

// Checks WRAM, SRAM when present and the cartridge ROM when loaded. The result starts at p, not at
// the region start, so parsing reads forward only as far as the region's end.
bool find_region(const uint8_t *p, SourceRegion *out) {
  const SourceRegion regions[] = {
      {g_ram, g_ram + sizeof(g_ram)},
      {g_sram, g_sram ? g_sram + g_sram_size : nullptr},
      {g_snes && g_snes->cart && g_snes->cart->rom ? g_snes->cart->rom : nullptr,
       g_snes && g_snes->cart && g_snes->cart->rom ? g_snes->cart->rom + g_snes->cart->rom_size : nullptr},
  };
  for (const SourceRegion &r : regions) {
    if (r.begin && p >= r.begin && p < r.end) {
      *out = {p, r.end};
      return true;
    }
  }
  return false;
}

struct UploadBlock {
  uint16_t length, address;
  const uint8_t *data;
};

// Walks the block list inside the region; false when it runs out of the
// region or has too many blocks. On success *entry is the end block's address.
bool parse_upload(SourceRegion src, std::vector<UploadBlock> *blocks, uint16_t *entry) {
  // Each block is a little-endian length, a little-endian address and then length bytes. A zero
  // length ends the list and its address is the entry. Example: 02 00 00 02 AA BB 00 00 00 04 is
  // one block of 2 bytes at $0200, with entry $0400.
  const uint8_t *p = src.begin;
  for (;;) {
    if (src.end - p < 4) return false;
    uint16_t len = p[0] | p[1] << 8, adr = p[2] | p[3] << 8;
    p += 4;
    if (len == 0) {
      *entry = adr;
      return true;
    }
    // Lists of more than 512 blocks are refused.
    if (blocks->size() >= 512) return false;
    if (src.end - p < len) return false;
    blocks->push_back({len, adr, p});
    p += len;
  }
}

bool upload_fail(const char *msg) {
  fputs(msg, stderr);
  return false;
}

}  // namespace

// Reads a 24-bit source pointer from direct page D..D+2 and copies the block list it points to
// into audio RAM. `registers` also sets the CPU registers on success; `live` drives the boot ROM
// handshake when the boot ROM is no longer mapped.
static bool RtlUploadSpcImageFromDpInternal(CpuState *cpu, bool registers, bool live) {
  Apu *apu = the_apu();
  if (!apu || !cpu) return false;
  const uint8_t *wram = cpu->ram ? cpu->ram : g_ram;
  uint16_t d = cpu->D;
  // The casts wrap D+1 and D+2 within the first 64 KiB of WRAM.
  uint8_t lo = wram[d], hi = wram[(uint16_t)(d + 1)], bank = wram[(uint16_t)(d + 2)];
  uint32_t src24 = (uint32_t)bank << 16 | hi << 8 | lo;
  // WRAM (banks $7E/$7F and the low mirror) is not cartridge space.
  uint16_t adr16 = src24 & 0xffff;
  const uint8_t *src;
  // Banks $7E/$7F index the 128 KiB WRAM directly: bank $7F, address $1234 gives g_ram[0x11234].
  // Banks with bit 6 clear mirror WRAM below $2000; everything else goes through RomPtr.
  if ((bank & 0xfe) == 0x7e) {
    src = &g_ram[src24 & 0x1ffff];
  } else if (!(bank & 0x40) && adr16 < 0x2000) {
    src = &g_ram[adr16];
  } else {
    src = RomPtr(src24);
  }

  AudioLockGuard lock;
  // Taken before anything changes: whether the boot ROM is mapped, and the port 1 value the
  // handshake keeps writing.
  bool in_boot_loader = apu->rom_readable != 0;
  uint8_t port1 = apu->in_ports[1];

  // The block lengths come from guest memory: walk the whole list inside the
  // source's mapped region before anything is touched.
  SourceRegion region;
  std::vector<UploadBlock> blocks;
  uint16_t entry = 0;
  if (!src || !find_region(src, &region) || !parse_upload(region, &blocks, &entry)) {
    fprintf(stderr, "[apu] bad SPC upload stream at %02X:%04X\n", bank, src24 & 0xffff);
    return false;
  }
  // Queued writes must land before the port state is replaced below.
  if (!apu_runUntilPortQueueEmpty(apu, 0x400000))
    return upload_fail("[apu] queued port events did not reach upload boundary\n");
  // A running program must first be brought back to the boot ROM, which shows $AA/$BB, while port
  // 1 keeps its value.
  if (live && !in_boot_loader && !apu_waitForTransferReady(apu, 1, port1, 0x100000)) {
    fprintf(stderr,
            "[apu] SPC transfer-ready timeout pc=%04x stopped=%d in=%02x%02x out=%02x%02x "
            "edge=%02x%02x buf=%02x%02x\n",
            apu->spc->pc, apu->spc->stopped, apu->in_ports[0], apu->in_ports[1], apu->out_ports[0],
            apu->out_ports[1], apu->ram[0], apu->ram[1], apu->ram[4], apu->ram[5]);
    return false;
  }
  // Drops the queue and the anchor, so the next scheduled write anchors the clocks afresh.
  apu_clearPortQueue(apu);
  // Addresses wrap at 64 KiB.
  for (const UploadBlock &b : blocks)
    for (uint32_t k = 0; k < b.length; k++) apu->ram[(uint16_t)(b.address + k)] = b.data[k];

  // Still in the boot ROM: skip the handshake, unmap the ROM, drop owed catch-up and jump straight
  // to the entry. An entry of 0 leaves the SPC700 registers as they were, and a zero stack pointer
  // becomes $EF.
  if (in_boot_loader) {
    audio_trace_on_spc_port_read(1, port1);
    memset(apu->in_ports, 0, sizeof(apu->in_ports));
    memset(apu->out_ports, 0, sizeof(apu->out_ports));
    apu->rom_readable = 0;
    if (g_snes) g_snes->apu_catchup_cycles = 0;
    apu->spc_wait = 0;
    if (entry != 0) {
      Spc *spc = apu->spc;
      spc->a = spc->x = spc->y = 0;
      if (spc->sp == 0) spc->sp = 0xef;
      spc->pc = entry;
    }
  } else if (!live) {
    memset(apu->in_ports, 0, sizeof(apu->in_ports));
    memset(apu->out_ports, 0, sizeof(apu->out_ports));
  } else if (!apu_finishHleTransfer(apu, entry, 0x100000)) {
    return upload_fail("[apu] SPC transfer terminator timed out\n");
  }
  // Moves the pacing baseline to now, so the time spent on the upload is not billed as catch-up.
  g_apu_last_sync_cycles = g_apu_pace_cycles_estimate;
  g_apu_last_sync_master = g_cpu.master_clock;

  // Clears A's low byte, X and Y, and sets Z and clears N, both in the flag fields and in P's bits
  // 1 and 7.
  if (registers) {
    cpu->A &= 0xff00;
    cpu->X = 0;
    cpu->Y = 0;
    cpu->flag_z = 1;
    cpu->flag_n = 0;
    cpu->P = (cpu->P & ~0x80) | 0x02;
  }
  return true;
}

// Upload without the handshake; CPU registers left alone.
bool RtlUploadSpcImageFromDp(CpuState *cpu) { return RtlUploadSpcImageFromDpInternal(cpu, false, false); }
// Upload with the port handshake when the boot ROM is no longer mapped.
bool RtlUploadSpcImageFromDpLive(CpuState *cpu) { return RtlUploadSpcImageFromDpInternal(cpu, false, true); }
// Upload without the handshake that also sets the CPU registers.
bool RtlHandleSpcUpload(CpuState *cpu) { return RtlUploadSpcImageFromDpInternal(cpu, true, false); }
