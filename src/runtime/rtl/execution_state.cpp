// Execution state, rollback blobs, blank-ring snapshots, producer cursor.
// [SECTION] State
// [SECTION] Taking, checking and restoring a block
// [SECTION] The game's block of a save state
// [SECTION] Rollback
// [SECTION] Blank-ring snapshots and the producer cursor
#include "runtime/rtl/execution_state.h"

#include <cstdio>
#include <cstring>

#include "runtime/snes/audio_lock.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/rtl/beam_frame_driver.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/rtl/savestate.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/cx4.h"
#include "runtime/snes/dsp1.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"

// [SECTION] State

namespace {

enum : uint32_t { kCpuRamSlot = 24, kCpuRamSlotSize = 8, kRollbackTrailer = 4 + kExecutionStateSize };

struct ExecutionModule {
  // Pending copy from a save-state load until the following state_loaded.
  ExecutionState loaded;
  bool loaded_valid;
  bool loaded_keeps_clock;  // came from a legacy block
  // The CX4's last master clock that came with the pending copy: the chip
  // takes it only when the whole state was accepted.
  uint8_t loaded_cx4_clock[8];
  bool loaded_has_cx4_clock;
  ExecutionState scratch;   // saves and rollback trailers being written
  ExecutionState trailer;   // the trailer of the blob being loaded
  DspRingSnapshot rollback_ring;
  DspRingSnapshot blank_ring_saved;
  DspRingSnapshot blank_ring;  // all zero: frames and both counters
};
ExecutionModule s_exec;

struct AudioLockGuard {
  AudioLockGuard() { RtlApuLock(); }
  ~AudioLockGuard() { RtlApuUnlock(); }
};

Dsp *the_dsp() { return g_snes && g_snes->apu ? g_snes->apu->dsp : nullptr; }
Cx4 *the_cx4() { return g_snes && g_snes->cart ? g_snes->cart->cx4 : nullptr; }

bool all_zero(const uint8_t *p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (p[i]) return false;
  return true;
}

uint32_t get32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

// [SECTION] Taking, checking and restoring a block

static_assert(offsetof(CpuState, ram) == kCpuRamSlot, "the WRAM pointer slot of the image");

void rtl_execution_state_take(ExecutionState *es) {
  memset(es, 0, sizeof(*es));
  memcpy(es->magic, "RBRS", 4);
  es->version = kExecutionStateVersion;
  static_assert(sizeof(es->cpu) == kCpuStateImageBytes, "the CpuState image fills its slot");
  memcpy(es->cpu, &g_cpu, kCpuStateImageBytes);
  if (g_snes) {
    apu_port_sched_save(g_snes->apu, &es->port_schedule);
    es->beam_clock = g_snes->master_clock;
    es->hdma_pending_init = dma_hdma_pending_init_get(g_snes->dma);
    ppu_rb_residue_get(g_snes->ppu, &es->ppu_residue);
  }
  es->apu_pace_cycles_estimate = g_apu_pace_cycles_estimate;
  es->apu_last_sync_cycles = g_apu_last_sync_cycles;
  es->apu_last_sync_master = g_apu_last_sync_master;
  es->apu_frame_start_master = g_apu_frame_start_master;
  es->main_cpu_cycles_estimate = g_main_cpu_cycles_estimate;
  es->frame_counter = snes_frame_counter;
  es->frame_timeline = g_apu_frame_time_valid ? 1 : 0;
  es->wai_halted = snes_beam_frame_driver_wai_halted() ? 1 : 0;
  interp_bridge_rb_state_save(&es->bridge);
  es->memsel = g_memsel;
  es->last_hdmaen = g_corvane_last_hdmaen;
  es->interp_drives_apu = g_interp_apu_driving ? 1 : 0;
  snes_refresh_state_get(&es->refresh_phase, &es->refresh_mark);
  memcpy(es->frame_clock, g_apu_frame_clock, sizeof(es->frame_clock));
}

bool rtl_execution_state_valid(const ExecutionState *es, bool legacy) {
  if (!es || memcmp(es->magic, "RBRS", 4) != 0) return false;
  if (es->version != (legacy ? kExecutionStateLegacyVersion : kExecutionStateVersion)) return false;
  if (!apu_port_sched_valid(&es->port_schedule)) return false;
  // A bridge slot of an older layout is all zero: the bridge then keeps its
  // state. Anything else must be a whole, sound block.
  const uint8_t *bridge = (const uint8_t *)&es->bridge;
  if (!all_zero(bridge, sizeof(es->bridge) + sizeof(es->bridge_spare))) {
    if (!interp_bridge_rb_state_valid(&es->bridge) || !all_zero(es->bridge_spare, sizeof(es->bridge_spare)))
      return false;
  }
  if (!ppu_rb_residue_valid(&es->ppu_residue) || es->wai_halted > 1) return false;
  // Every 8-bit HDMA mask names channels; only the bytes around the fields
  // have a fixed content.
  return all_zero(es->spare0, sizeof(es->spare0)) && all_zero(es->spare1, sizeof(es->spare1)) &&
         all_zero(es->spare2, sizeof(es->spare2));
}

void rtl_execution_state_restore(const ExecutionState *es) {
  AudioLockGuard lock;
  // The stop flag after the image comes with the machine stream.
  uint8_t *ram = g_cpu.ram;
  memcpy(&g_cpu, es->cpu, kCpuStateImageBytes);
  g_cpu.ram = ram;
  if (g_snes) {
    apu_port_sched_restore(g_snes->apu, &es->port_schedule);
    g_snes->master_clock = es->beam_clock;
  }
  snes_frame_counter = es->frame_counter;
  g_apu_pace_cycles_estimate = es->apu_pace_cycles_estimate;
  g_apu_last_sync_cycles = es->apu_last_sync_cycles;
  g_apu_last_sync_master = es->apu_last_sync_master;
  g_apu_frame_start_master = es->apu_frame_start_master;
  g_apu_frame_time_valid = es->frame_timeline ? 1 : 0;
  snes_beam_frame_driver_set_wai_halted(es->wai_halted != 0);
  g_main_cpu_cycles_estimate = es->main_cpu_cycles_estimate;
  g_memsel = es->memsel;
  g_corvane_last_hdmaen = es->last_hdmaen;
  g_interp_apu_driving = es->interp_drives_apu ? 1 : 0;
  snes_refresh_state_set(es->refresh_phase, es->refresh_mark);
  interp_bridge_rb_state_load(&es->bridge);
  if (g_snes) {
    dma_hdma_pending_init_set(g_snes->dma, es->hdma_pending_init);
    ppu_rb_residue_set(g_snes->ppu, &es->ppu_residue);
  }
  memcpy(g_apu_frame_clock, es->frame_clock, sizeof(es->frame_clock));
}

void rtl_execution_state_drop_pending(void) {
  s_exec.loaded_valid = false;
  s_exec.loaded_has_cx4_clock = false;
}

namespace {

// A state names its cartridge after the execution block; one made with
// another image is refused before anything of it is applied. Every state
// this build writes carries the mark, so one without it is refused too (it
// would load into any cartridge); only states older than the mark (a legacy
// block, a picture processor block without its port latches) come without.
bool cartridge_matches(StateStream *st, bool legacy) {
  if (!g_snes || !g_snes->cart) return true;
  legacy = legacy || st->ppu_without_latches;
  const int64_t left = RtlStateBytesRemaining(st);
  if (left == 0 && legacy) return true;
  if (left >= 0 && left < 8) {
    fprintf(stderr, "Save state refused: %s\n",
            left == 0 ? "it has no cartridge mark" : "it ends inside its cartridge mark");
    return false;
  }
  uint8_t mark[8] = {};
  state_transfer(st, mark, sizeof(mark));
  if (st->failed) return false;
  if (memcmp(mark, "CART", 4) != 0) {
    if (legacy) return true;
    fprintf(stderr, "Save state refused: its cartridge mark is damaged\n");
    return false;
  }
  const uint32_t crc = get32(mark + 4);
  if (crc == g_snes->cart->rom_crc32) return true;
  fprintf(stderr, "Save state refused: it was made with another cartridge (CRC-32 %08X, this one %08X)\n", crc,
          g_snes->cart->rom_crc32);
  return false;
}

}  // namespace

bool execution_state_clocks_reachable(const ExecutionState *es, bool legacy) {
  CpuState cpu;
  memcpy(&cpu, es->cpu, kCpuStateImageBytes);
  // The beam and the CPU are brought together at every frame's end; a frame
  // driver never lets them drift more than a few frames apart.
  const uint64_t kSpan = uint64_t{kClockSpanFrames} * uint64_t{kMasterClocksPerFrame};
  auto near = [&](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) <= kSpan; };
  if (!near(es->beam_clock, cpu.master_clock)) return false;
  // The audio unit is brought to the guest clock at every port read and
  // every frame's end, so its queue and anchor never lead its own clock by
  // more than a frame or two. The next frame's end is counted the way the
  // run counts it: with extended timing from the last frame's end (the live
  // one for a legacy block, which keeps it), else in frames. The other count
  // is not used, so it may lie anywhere; the host turns extended timing on
  // before it loads a state.
  const uint64_t kApuSpan = uint64_t{kClockSpanFrames} * uint64_t{kApuCyclesPerFrame};
  uint64_t next_end;
  if (rtl_apu_extended_frame_timing()) {
    const uint64_t frame_end = legacy ? g_apu_frame_clock[2] : es->frame_clock[2];
    next_end = frame_end > UINT64_MAX - kApuCyclesPerFrame ? UINT64_MAX : frame_end + kApuCyclesPerFrame;
  } else {
    next_end = (uint64_t{es->frame_counter} + 1) * kApuCyclesPerFrame;
  }
  return apu_port_sched_reachable(&es->port_schedule, kApuSpan, &next_end, 1);
}

// [SECTION] The game's block of a save state

bool RtlSaveExecutionState(StateStream *st) {
  if (!st) return false;
  ExecutionState &es = s_exec.scratch;
  rtl_execution_state_take(&es);
  // A host pointer has no meaning in a file.
  memset(es.cpu + kCpuRamSlot, 0, kCpuRamSlotSize);
  uint32_t length = kExecutionStateSize;
  state_transfer(st, &length, 4);
  state_transfer(st, &es, kExecutionStateSize);
  cx4_saveload_clock(the_cx4(), st);
  // Which cartridge the state belongs to. Readers that predate it stop
  // before these bytes, and states without them still load.
  if (g_snes && g_snes->cart) {
    uint8_t mark[8] = {'C', 'A', 'R', 'T'};
    put32(mark + 4, g_snes->cart->rom_crc32);
    state_transfer(st, mark, sizeof(mark));
  }
  return !st->failed;
}

namespace {

// A block that cannot be used refuses the whole state: the rest of the
// stream would be read misaligned, and a guest restarted at the reset vector
// with the rest of the machine restored is no state the player saved.
bool refuse_block(StateStream *st, const char *why) {
  fprintf(stderr, "Save state refused: %s\n", why);
  s_exec.loaded_valid = false;
  RtlStateStreamFail(st);
  return false;
}

}  // namespace

bool RtlLoadExecutionState(StateStream *st) {
  s_exec.loaded_valid = false;
  s_exec.loaded_has_cx4_clock = false;
  if (!st) return false;
  // The title writes its block into every state, so a state that ends
  // where the block begins was cut short: loaded, the guest would restart
  // at the reset vector with the rest of the machine restored.
  if (RtlStateBytesRemaining(st) == 0) return refuse_block(st, "it ends before its execution block");
  uint32_t length = 0;
  state_transfer(st, &length, 4);
  if (st->failed) return false;
  if (length != kExecutionStateSize && length != kExecutionStateLegacySize)
    return refuse_block(st, "its execution block has a length this build does not know");
  memset(&s_exec.loaded, 0, sizeof(s_exec.loaded));
  state_transfer(st, &s_exec.loaded, length);
  // Read aside: a refused state must leave the chip's clock as it was.
  if (the_cx4()) {
    state_transfer(st, s_exec.loaded_cx4_clock, sizeof(s_exec.loaded_cx4_clock));
    s_exec.loaded_has_cx4_clock = true;
  }
  if (st->failed) return false;
  if (!cartridge_matches(st, length == kExecutionStateLegacySize)) {
    RtlStateStreamFail(st);
    return false;
  }
  s_exec.loaded_keeps_clock = length == kExecutionStateLegacySize;
  if (!rtl_execution_state_valid(&s_exec.loaded, s_exec.loaded_keeps_clock))
    return refuse_block(st, "its execution block is damaged");
  // A sound block whose clocks the machine could never have reached would
  // send the first frame chasing them for years.
  if (!execution_state_clocks_reachable(&s_exec.loaded, s_exec.loaded_keeps_clock))
    return refuse_block(st, "its clocks are not ones a running console reaches");
  s_exec.loaded_valid = true;
  return true;
}

void RtlApplyExecutionState(void) {
  if (!s_exec.loaded_valid) return;
  // A legacy block has no frame clocks: the current ones stay.
  if (s_exec.loaded_keeps_clock) memcpy(s_exec.loaded.frame_clock, g_apu_frame_clock, sizeof(g_apu_frame_clock));
  rtl_execution_state_restore(&s_exec.loaded);
  if (s_exec.loaded_has_cx4_clock && the_cx4()) {
    StateStream clock = state_stream_memory(s_exec.loaded_cx4_clock, sizeof(s_exec.loaded_cx4_clock), false);
    cx4_saveload_clock(the_cx4(), &clock);
  }
  if (g_snes && g_snes->cart) dsp1_set_clock(g_snes->cart->dsp1, g_cpu.master_clock);
  s_exec.loaded_valid = false;
  s_exec.loaded_has_cx4_clock = false;
}

bool RtlExecutionStatePending(void) { return s_exec.loaded_valid; }

// [SECTION] Rollback

uint64_t RtlRollbackSnapshotBound(void) {
  uint64_t bound = kRollbackFixedBound;
  if (g_rtl_game_info && g_rtl_game_info->rollback_extra_bound) bound += g_rtl_game_info->rollback_extra_bound();
  return bound;
}

uint64_t RtlRollbackSaveToMemory(uint8_t *buffer, uint64_t capacity) {
  if (!buffer || !g_snes) return 0;
  uint64_t s = RtlSaveSnapshotToMemory(buffer, capacity);
  if (s == 0 || capacity < s || capacity - s < kRollbackTrailer) return 0;
  const uint64_t room = capacity - s - kRollbackTrailer;
  uint64_t l = 0;
  if (g_rtl_game_info && g_rtl_game_info->rollback_save_extra) {
    l = g_rtl_game_info->rollback_save_extra(buffer + s, room);
    // A count beyond the room it was given would put the trailer outside
    // the buffer.
    if (l == 0 || l > room || l > 0xFFFFFFFFu) return 0;
  }
  put32(buffer + s + l, (uint32_t)l);
  {
    AudioLockGuard lock;
    rtl_execution_state_take(&s_exec.scratch);
  }
  memcpy(buffer + s + l + 4, &s_exec.scratch, kExecutionStateSize);
  return s + l + kRollbackTrailer;
}

bool RtlRollbackLoadFromMemory(const uint8_t *bytes, uint64_t length) {
  if (!bytes || !g_snes || length <= kRollbackTrailer) return false;
  ExecutionState *trailer = &s_exec.trailer;
  memcpy(trailer, bytes + length - kExecutionStateSize, kExecutionStateSize);
  if (!rtl_execution_state_valid(trailer, false)) return false;
  const uint64_t l = get32(bytes + length - kRollbackTrailer);
  if (length - kRollbackTrailer < l) return false;

  Dsp *dsp = the_dsp();
  {
    AudioLockGuard lock;
    dsp_output_ring_save(dsp, &s_exec.rollback_ring);
  }
  const uint64_t generation = RtlStateGeneration();
  const bool loaded = rtl_load_snapshot_for_rollback(bytes, length - kRollbackTrailer - l);
  rtl_state_generation_restore(generation);
  bool ok = loaded;
  if (loaded && l > 0) {
    ok = g_rtl_game_info && g_rtl_game_info->rollback_load_extra &&
         g_rtl_game_info->rollback_load_extra(bytes + length - kRollbackTrailer - l, l) != 0;
  }
  {
    AudioLockGuard lock;
    dsp_output_ring_restore(dsp, &s_exec.rollback_ring);
    // Even when the game's own block failed, the console must be whole at
    // the rolled-back frame: the snapshot is in, so its execution state is too.
    if (loaded) rtl_execution_state_restore(trailer);
  }
  return ok;
}

// [SECTION] Blank-ring snapshots and the producer cursor

namespace {

// Peers produce different amounts of audio; with the ring blank while the
// snapshot is taken their bytes agree.
template <typename F>
auto with_blank_ring(F take) {
  Dsp *dsp = the_dsp();
  {
    AudioLockGuard lock;
    dsp_output_ring_save(dsp, &s_exec.blank_ring_saved);
    dsp_output_ring_restore(dsp, &s_exec.blank_ring);
  }
  auto result = take();
  {
    AudioLockGuard lock;
    dsp_output_ring_restore(dsp, &s_exec.blank_ring_saved);
  }
  return result;
}

}  // namespace

uint64_t RtlNetplaySnapshotToMemory(uint8_t *buffer, uint64_t capacity) {
  if (!g_snes) return 0;
  return with_blank_ring([&] { return RtlRollbackSaveToMemory(buffer, capacity); });
}

uint64_t RtlNetplaySnapshotHashedBytes(uint64_t length) {
  return length < kExecutionStateSize ? 0 : length - kExecutionStateSize;
}

bool RtlSaveSnapshotRingBlanked(const char *path) {
  if (!g_snes) return false;
  return with_blank_ring([&] { return RtlSaveSnapshot(path); });
}

uint32_t RtlAudioProducerCursor(void) {
  Dsp *dsp = the_dsp();
  if (!dsp) return 0;
  AudioLockGuard lock;
  return dsp_output_ring_write(dsp);
}

void RtlAudioRewindProducer(uint32_t cursor) {
  Dsp *dsp = the_dsp();
  if (!dsp) return;
  AudioLockGuard lock;
  dsp_output_ring_set_write(dsp, cursor);
}
