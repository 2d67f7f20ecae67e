// Save states and the snapshot guard.
// [SECTION] State and helpers
// [SECTION] Guard
// [SECTION] Machine backup and the shared load
// [SECTION] Save
// [SECTION] Load
// [SECTION] Slots
#include "runtime/rtl/savestate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/snes/audio_lock.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_raster.h"
#include "runtime/snes/audio_render.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/execution_state.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/cpu/hashes.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/snes.h"
#include "platform/platform_file.h"

// [SECTION] State and helpers

namespace {

const uint8_t kGuardMagic[8] = {'R', 'S', 'G', 'U', 'A', 'R', 'D', 0x01};

struct SavestateModule {
  // The whole machine as it was before the load in progress, put back when
  // any part of the load fails.
  std::vector<uint8_t> backup;
  ExecutionState backup_execution;
};
SavestateModule s_save;

struct AudioLockGuard {
  AudioLockGuard() { RtlApuLock(); }
  ~AudioLockGuard() { RtlApuUnlock(); }
};

bool gate_open() {
  return !g_rtl_game_info || !g_rtl_game_info->save_load_gate || g_rtl_game_info->save_load_gate();
}

const char *game_identity() {
  return g_rtl_game_info && g_rtl_game_info->snapshot_identity ? g_rtl_game_info->snapshot_identity() : nullptr;
}

uint32_t get32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t get64(const uint8_t *p) { return (uint64_t)get32(p) | (uint64_t)get32(p + 4) << 32; }
void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
void put64(uint8_t *p, uint64_t v) {
  put32(p, (uint32_t)v);
  put32(p + 4, (uint32_t)(v >> 32));
}

// "SLTR" with a version this build reads and the game accepts.
bool header_acceptable(const uint8_t *bytes, uint64_t length, uint32_t *version) {
  if (length < kSnapshotHeaderSize || memcmp(bytes, "SLTR", 4) != 0) return false;
  uint32_t v = get32(bytes + 4);
  if (v < kSnapshotOldestVersion || v > kSnapshotVersion) return false;
  if (g_rtl_game_info && v < g_rtl_game_info->min_snapshot_version) return false;
  *version = v;
  return true;
}

}  // namespace

// [SECTION] Guard

bool snes_snapshot_guard_identity_valid(const char *identity) {
  if (!identity || !identity[0]) return false;
  return memchr(identity, '\0', 32) != nullptr;
}

uint64_t snes_snapshot_guard_finish(uint8_t *buffer, uint64_t capacity, uint64_t payload_length,
                                    const char *identity) {
  if (!snes_snapshot_guard_identity_valid(identity)) return 0;
  if (payload_length > UINT64_MAX - kSnapshotGuardOverhead) return 0;
  const uint64_t total = payload_length + kSnapshotGuardOverhead;
  if (!buffer) return total;
  if (capacity < total) return 0;
  memcpy(buffer, kGuardMagic, 8);
  put64(buffer + 8, payload_length);
  memset(buffer + 16, 0, 32);
  memcpy(buffer + 16, identity, strlen(identity));
  put32(buffer + kSnapshotGuardHeaderSize + payload_length,
        crc32_compute(buffer, (size_t)(kSnapshotGuardHeaderSize + payload_length)));
  return total;
}

bool snes_snapshot_guard_open(const uint8_t *bytes, uint64_t length, const char *expected_identity,
                              const uint8_t **payload, uint64_t *payload_length) {
  if (!bytes || !payload || !payload_length) return false;
  if (length >= 8 && memcmp(bytes, kGuardMagic, 8) == 0) {
    if (!snes_snapshot_guard_identity_valid(expected_identity)) return false;
    if (length < kSnapshotGuardOverhead) return false;
    const uint64_t l = get64(bytes + 8);
    if (l != length - kSnapshotGuardOverhead) return false;
    uint8_t id[32] = {};
    memcpy(id, expected_identity, strlen(expected_identity));
    if (memcmp(bytes + 16, id, 32) != 0) return false;
    if (get32(bytes + kSnapshotGuardHeaderSize + l) != crc32_compute(bytes, (size_t)(kSnapshotGuardHeaderSize + l)))
      return false;
    *payload = bytes + kSnapshotGuardHeaderSize;
    *payload_length = l;
    return true;
  }
  if (expected_identity) return false;
  *payload = bytes;
  *payload_length = length;
  return true;
}

// [SECTION] Machine backup and the shared load

namespace {

// Runs the machine stream at version 10 without the side effects a save has
// on the stream version and the Cpu image's E byte.
void machine_stream_quiet(StateStream *st) {
  const uint32_t version = snes_saveload_get_version();
  const uint8_t e = g_snes->cpu->e;
  snes_saveload_set_version(kSnapshotVersion);
  snes_saveload(g_snes, st);
  g_snes->cpu->e = e;
  snes_saveload_set_version(version);
}

// The caller holds the audio lock.
bool take_machine_backup() {
  StateStream count = state_stream_memory(nullptr, 0, true);
  machine_stream_quiet(&count);
  if (count.failed) return false;
  s_save.backup.resize(count.position);
  StateStream save = state_stream_memory(s_save.backup.data(), s_save.backup.size(), true);
  machine_stream_quiet(&save);
  rtl_execution_state_take(&s_save.backup_execution);
  return !save.failed;
}

void restore_machine_backup() {
  StateStream load = state_stream_memory(s_save.backup.data(), s_save.backup.size(), false);
  machine_stream_quiet(&load);
  rtl_execution_state_restore(&s_save.backup_execution);
  rtl_execution_state_drop_pending();
}

// The machine stream and the game's block from `st` (header consumed), all
// or nothing; then what every successful load does. A rollback continues the
// same timeline: the host's audio renderer and the mod voices go on instead
// of starting over (run-ahead rolls back every frame).
bool load_body(StateStream *st, uint32_t version, bool rollback) {
  {
    AudioLockGuard lock;
    if (!take_machine_backup()) return false;
    snes_saveload_set_version(version);
    snes_saveload(g_snes, st);
    // A game that adds its block to every state it saves reads it from
    // every state it loads, also from one cut where the block begins; a
    // game without its own block leaves bytes after the machine unread.
    const GameInfo *game = g_rtl_game_info;
    if (!st->failed && game && game->load_extra && (game->save_extra || RtlStateBytesRemaining(st) > 0))
      game->load_extra(st, version);
    if (st->failed) {
      restore_machine_backup();
      return false;
    }
    if (!rollback) rtl_audio_render_reset_after_load();
  }
  g_snes->master_clock = g_cpu.master_clock;
  if (!rollback && g_rtl_content.audio_stop_all) g_rtl_content.audio_stop_all();
  PpuResetWidescreenOamHistory(g_snes->ppu);
  // The raster field being recorded began before the load; the next frame
  // starts a new one from the loaded registers.
  ppu_rasterReset();
  if (g_rtl_game_info && g_rtl_game_info->state_loaded) g_rtl_game_info->state_loaded(version);
  rtl_state_generation_bump();
  return true;
}

}  // namespace

// [SECTION] Save

uint64_t RtlSaveSnapshotToMemory(uint8_t *buffer, uint64_t capacity) {
  if (!g_snes || !gate_open()) return 0;
  const char *identity = game_identity();
  if (identity && (!snes_snapshot_guard_identity_valid(identity) || (buffer && capacity < kSnapshotGuardHeaderSize)))
    return 0;
  StateStream st = state_stream_memory(buffer, capacity, true);
  st.position = identity ? (uint64_t)kSnapshotGuardHeaderSize : 0;
  uint8_t header[kSnapshotHeaderSize] = {'S', 'L', 'T', 'R'};
  put32(header + 4, kSnapshotVersion);
  state_transfer(&st, header, sizeof(header));
  {
    AudioLockGuard lock;
    snes_saveload_set_version(kSnapshotVersion);
    snes_saveload(g_snes, &st);
    if (g_rtl_game_info && g_rtl_game_info->save_extra) g_rtl_game_info->save_extra(&st);
  }
  if (st.failed) return 0;
  if (!identity) return st.position;
  return snes_snapshot_guard_finish(buffer, capacity, st.position - kSnapshotGuardHeaderSize, identity);
}

bool RtlSaveSnapshot(const char *path) {
  if (!path || !g_snes || !gate_open()) return false;
  // The whole save is made in memory first and reaches the file through a
  // flushed temporary, so a failed save never costs the slot its old state.
  const uint64_t size = RtlSaveSnapshotToMemory(nullptr, 0);
  std::vector<uint8_t> bytes;
  if (size) bytes.resize(size);
  if (!size || RtlSaveSnapshotToMemory(bytes.data(), size) != size) {
    printf("Save write error: %s\n", path);
    return false;
  }
  const std::string tmp = std::string(path) + ".tmp";
  switch (rtl_publish_file(path, tmp.c_str(), nullptr, bytes.data(), bytes.size())) {
  case kRtlPublishOk: return true;
  case kRtlPublishOpenFailed: printf("Failed fopen for save: %s\n", path); return false;
  default: printf("Save write error: %s\n", path); return false;
  }
}

uint64_t RtlSnapshotGuestSize(uint32_t *version) {
  if (!g_snes) return 0;
  StateStream count = state_stream_memory(nullptr, 0, true);
  {
    AudioLockGuard lock;
    machine_stream_quiet(&count);
  }
  if (count.failed) return 0;
  if (version) *version = kSnapshotVersion;
  return kSnapshotHeaderSize + count.position;
}

// [SECTION] Load

namespace {

bool load_from_memory(const uint8_t *bytes, uint64_t length, bool rollback) {
  if (!bytes || !g_snes || !gate_open()) return false;
  const uint8_t *payload;
  uint64_t payload_length;
  if (!snes_snapshot_guard_open(bytes, length, game_identity(), &payload, &payload_length)) return false;
  uint32_t version;
  if (!header_acceptable(payload, payload_length, &version)) return false;
  if (g_rtl_game_info && g_rtl_game_info->snapshot_accept &&
      !g_rtl_game_info->snapshot_accept(payload, payload_length))
    return false;
  StateStream st = state_stream_memory(const_cast<uint8_t *>(payload), payload_length, false);
  st.position = kSnapshotHeaderSize;
  return load_body(&st, version, rollback);
}

}  // namespace

bool RtlLoadSnapshotFromMemory(const uint8_t *bytes, uint64_t length) { return load_from_memory(bytes, length, false); }

bool rtl_load_snapshot_for_rollback(const uint8_t *bytes, uint64_t length) {
  return load_from_memory(bytes, length, true);
}

namespace {

// The whole file, read through the regular-file reader: a FIFO, a device or
// a folder named as a state is refused at once, saying what it is, and no
// save state is larger than a rollback snapshot, so a larger file is refused
// before it is read. A missing file (an empty slot) is refused quietly.
bool read_state_file(const char *path, std::vector<uint8_t> *out) {
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status =
      platform_read_regular_file(path, (size_t)(RtlRollbackSnapshotBound() + kSnapshotGuardOverhead), &bytes, &size);
  const int error_number = errno;
  if (status != kPlatformReadOk) {
    if (status == kPlatformReadTooLarge)
      printf("Save file %s is not loaded: it is too large for a save state\n", path);
    else if (status != kPlatformReadCannotOpen || error_number != ENOENT)
      printf("Save file %s is not loaded: it %s\n", path, platform_read_status_text(status, error_number));
    return false;
  }
  out->assign(bytes, bytes + size);
  free(bytes);
  return true;
}

}  // namespace

bool RtlLoadSnapshot(const char *path) {
  if (!path || !g_snes || !gate_open()) return false;
  std::vector<uint8_t> bytes;
  if (!read_state_file(path, &bytes)) return false;
  const bool guarded = bytes.size() >= 8 && memcmp(bytes.data(), kGuardMagic, 8) == 0;
  if (guarded || (g_rtl_game_info && (g_rtl_game_info->snapshot_identity || g_rtl_game_info->snapshot_accept)))
    return !bytes.empty() && RtlLoadSnapshotFromMemory(bytes.data(), bytes.size());
  uint32_t version;
  if (!header_acceptable(bytes.data(), bytes.size(), &version)) {
    printf("Save file %s: bad magic/version (legacy StateRecorder format no longer supported)\n", path);
    return false;
  }
  StateStream st = state_stream_memory(bytes.data(), bytes.size(), false);
  st.position = kSnapshotHeaderSize;
  const bool ok = load_body(&st, version, false);
  if (!ok) printf("Save read error: %s\n", path);
  return ok;
}

// [SECTION] Slots

int RtlSaveSlotPath(int slot, char *buf, size_t size) {
  const GameInfo *game = g_rtl_game_info;
  if (game && game->save_prefix) return snprintf(buf, size, "%s/%s%d.sav", RtlSaveRoot(), game->save_prefix, slot);
  if (game && game->id) return snprintf(buf, size, "%s/%s_save%d.sav", RtlSaveRoot(), game->id, slot);
  return snprintf(buf, size, "%s/save%d.sav", RtlSaveRoot(), slot);
}

bool RtlSaveLoad(int operation, int slot) {
  RtlEnsureSaveDir();
  char path[128];
  const int n = RtlSaveSlotPath(slot, path, sizeof(path));
  if (n < 0 || (size_t)n >= sizeof(path)) return false;
  const bool save = operation == 1;
  printf("*** %s slot %d: %s\n", save ? "Saving" : "Loading", slot, path);
  rtl_host_breadcrumb("savestate %s: %s", save ? "save" : "load", path);
  return save ? RtlSaveSnapshot(path) : RtlLoadSnapshot(path);
}
