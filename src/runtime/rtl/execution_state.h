// What a restored game needs beyond the machine stream to continue exactly:
// the guest register file of compiled code, the APU port writes not yet due,
// the pacing and frame-timeline counters, the DRAM refresh phase, the
// interpreter bridge's resume state, the HDMA pending mask and the PPU
// residue, in one fixed "RBRS" block. Save states carry it in the game's
// block; rollback blobs append a freshly taken one and restore it directly.
// Also the netplay and blank-ring snapshots and the audio producer cursor.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "runtime/cpu/interp_bridge.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/apu.h"

struct StateStream;

enum : uint32_t {
  kExecutionStateVersion = 7,
  kExecutionStateLegacyVersion = 6,
  kExecutionStateSize = 18568,
  kExecutionStateLegacySize = 18536,  // version 6: no frame clocks
  // Save state (1 MiB) + length word + ExecutionState.
  kRollbackFixedBound = 1048576 + 4 + kExecutionStateSize,
};

// The block is written as the record's raw image, so the host must be
// little-endian and every offset below is the file format.
static_assert(std::endian::native == std::endian::little, "ExecutionState is stored as its raw image");

struct ExecutionState {
  char magic[4];  // "RBRS"
  uint32_t version;
  uint8_t cpu[56];  // CpuState image; the WRAM pointer slot is zero in files
  ApuPortSchedule port_schedule;
  uint64_t beam_clock;
  uint64_t apu_pace_cycles_estimate;
  uint64_t apu_last_sync_cycles;
  uint64_t apu_last_sync_master;
  uint64_t apu_frame_start_master;
  uint64_t main_cpu_cycles_estimate;
  uint32_t frame_counter;
  uint8_t frame_timeline;
  // The guest sits in WAI until an interrupt (0 or 1; 0 in blocks written
  // before it was kept, which then resume as if woken).
  uint8_t wai_halted;
  uint8_t spare0[2];
  InterpBridgeRbState bridge;  // "SRBI"
  uint8_t bridge_spare[1024 - sizeof(InterpBridgeRbState)];
  uint8_t memsel;
  uint8_t last_hdmaen;
  uint8_t interp_drives_apu;
  uint8_t spare1[5];
  uint64_t refresh_phase;
  uint64_t refresh_mark;
  uint8_t hdma_pending_init;
  uint8_t spare2[7];
  PpuRbResidue ppu_residue;
  uint64_t frame_clock[4];
};
static_assert(sizeof(ExecutionState) == kExecutionStateSize, "ExecutionState is a save-state format");
static_assert(offsetof(ExecutionState, cpu) == 8 && offsetof(ExecutionState, port_schedule) == 64, "layout");
static_assert(offsetof(ExecutionState, beam_clock) == 16504 && offsetof(ExecutionState, frame_counter) == 16552,
              "layout");
static_assert(offsetof(ExecutionState, frame_timeline) == 16556 && offsetof(ExecutionState, wai_halted) == 16557 &&
                  offsetof(ExecutionState, bridge) == 16560,
              "layout");
static_assert(offsetof(ExecutionState, memsel) == 17584 && offsetof(ExecutionState, interp_drives_apu) == 17586,
              "layout");
static_assert(offsetof(ExecutionState, refresh_phase) == 17592 && offsetof(ExecutionState, refresh_mark) == 17600,
              "layout");
static_assert(offsetof(ExecutionState, hdma_pending_init) == 17608 && offsetof(ExecutionState, ppu_residue) == 17616,
              "layout");
static_assert(offsetof(ExecutionState, frame_clock) == kExecutionStateLegacySize, "a legacy block ends here");

// Whether the clocks and counters of a block are ones a running console can
// be found in (the beam beside the CPU, the audio unit's port schedule
// beside the unit's clock): a block that passes this cannot make a frame run
// for more than a few frames' worth of guest time.
enum : uint64_t { kClockSpanFrames = 8 };
bool execution_state_clocks_reachable(const ExecutionState *es, bool legacy);

// The title's save_extra / load_extra / state_loaded. The load only reads the
// block (and a CX4's clock) into a pending copy; applying restores it once.
// A block the load cannot use (missing, unknown length, failed validation,
// clocks out of reach for the frame timing in use, another cartridge or no
// cartridge mark) fails the stream, which refuses the whole state: the load
// returns false and the machine stays as it was.
bool RtlSaveExecutionState(StateStream *st);
bool RtlLoadExecutionState(StateStream *st);
void RtlApplyExecutionState(void);
// Whether a loaded, valid block waits to be applied.
bool RtlExecutionStatePending(void);

// Takes the live execution state (caller holds the audio lock or has no
// audio thread), checks a stored one, and restores one that passed the check.
void rtl_execution_state_take(ExecutionState *out);
bool rtl_execution_state_valid(const ExecutionState *es, bool legacy);
void rtl_execution_state_restore(const ExecutionState *es);
// Forgets a pending block (a load that failed after reading it).
void rtl_execution_state_drop_pending(void);

// Rollback blob: save state, game rollback block (L bytes), L as u32, then a
// version 7 ExecutionState.
uint64_t RtlRollbackSaveToMemory(uint8_t *buffer, uint64_t capacity);
bool RtlRollbackLoadFromMemory(const uint8_t *bytes, uint64_t length);
uint64_t RtlRollbackSnapshotBound(void);

// Rollback blob / save-state file taken while the S-DSP output ring is blank,
// so peers that produced different amounts of audio hash equal bytes.
uint64_t RtlNetplaySnapshotToMemory(uint8_t *buffer, uint64_t capacity);
uint64_t RtlNetplaySnapshotHashedBytes(uint64_t length);
bool RtlSaveSnapshotRingBlanked(const char *path);

// The S-DSP output ring's write counter, and moving it back to drop audio
// produced since (never behind the reader).
uint32_t RtlAudioProducerCursor(void);
void RtlAudioRewindProducer(uint32_t cursor);
