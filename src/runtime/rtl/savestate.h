// Save states: an "SLTR" header, the machine stream and the game's own block,
// optionally wrapped in an "RSGUARD" record that binds it to an identity and
// protects it with a CRC-32. The same bytes serve slot files and memory
// (rewind, run-ahead, rollback). A load that fails anywhere leaves the
// machine as it was.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  kSnapshotVersion = 10,
  kSnapshotOldestVersion = 6,
  kSnapshotHeaderSize = 8,
  kSnapshotGuardHeaderSize = 48,
  kSnapshotGuardOverhead = 52,  // header + trailing CRC-32
};

bool RtlSaveSnapshot(const char *path);
// Bytes written; the bytes needed when buffer is null; 0 on failure.
uint64_t RtlSaveSnapshotToMemory(uint8_t *buffer, uint64_t capacity);
bool RtlLoadSnapshot(const char *path);
bool RtlLoadSnapshotFromMemory(const uint8_t *bytes, uint64_t length);
// The same load for a rollback: the host's audio renderer and the mod voices
// carry on (the caller keeps the state generation).
bool rtl_load_snapshot_for_rollback(const uint8_t *bytes, uint64_t length);
// Header plus machine stream at version 10 (no game block, no guard); 0
// without a machine. The stream version and the Cpu image's E byte are kept.
uint64_t RtlSnapshotGuestSize(uint32_t *version);

// Operation 1 saves slot n, anything else loads it.
bool RtlSaveLoad(int operation, int slot);
// The slot file's path; returns the formatted length (snprintf's).
int RtlSaveSlotPath(int slot, char *buf, size_t size);

bool snes_snapshot_guard_identity_valid(const char *identity);
// Completes a guard around the payload already at buffer + 48: total size, or
// 0. A null buffer only computes the size.
uint64_t snes_snapshot_guard_finish(uint8_t *buffer, uint64_t capacity, uint64_t payload_length,
                                    const char *identity);
bool snes_snapshot_guard_open(const uint8_t *bytes, uint64_t length, const char *expected_identity,
                              const uint8_t **payload, uint64_t *payload_length);
