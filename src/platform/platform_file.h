// Reading files that come from outside the program. Every such read goes
// through here, so a folder, a FIFO, a device, a file that changes while it
// is read and an oversized file are refused the same way everywhere, with
// the kind named: on Linux a folder opens like a file and reports a huge
// length, a FIFO's open waits for a writer and a device may never end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum PlatformReadStatus {
  kPlatformReadOk = 0,
  kPlatformReadCannotOpen,  // missing, no permission, ... (errno kept)
  kPlatformReadIsFolder,
  kPlatformReadTooLarge,    // more than the caller's limit
  kPlatformReadFailed,      // a read error or a read that ended early
  kPlatformReadNoMemory,
  // Refused by the regular-file readers below: a FIFO may wait for a writer
  // for ever and a device may never end.
  kPlatformReadIsFifo,
  kPlatformReadIsDevice,
  // platform_copy_regular_file only: the copy could not be written whole (a
  // full disk, a quota); no partial copy is left.
  kPlatformWriteFailed,
};

// A sentence fragment for messages ("is a folder", "read error", ...); for
// kPlatformReadCannotOpen the text of `error_number`.
const char *platform_read_status_text(PlatformReadStatus status, int error_number);

// Opens an outside file (anything the player or another program can put in
// the program's way: cartridges, ini and bindings files, saves, scripts,
// reports, discs, mod packages): only a regular file, and never waiting in
// the open itself (a FIFO without a writer would). On refusal
// returns null and sets *status (when given) to what the path is instead
// (kPlatformReadIsFolder, kPlatformReadIsFifo, ...) or to
// kPlatformReadCannotOpen with errno kept. A file longer than max_size
// bytes is refused with kPlatformReadTooLarge, for callers that read the
// file in pieces (lines, seeks) rather than whole.
FILE *platform_open_regular(const char *path, PlatformReadStatus *status, uint64_t max_size = UINT64_MAX);

// Reads the whole regular file into a malloc'd buffer with one 0 byte after
// the contents (not counted in *size). Refuses what platform_open_regular
// refuses, files larger than max_size bytes and a length that changed while
// reading; on refusal *bytes is null and *size 0.
PlatformReadStatus platform_read_regular_file(const char *path, size_t max_size, uint8_t **bytes, size_t *size);

// "Can it be read": what platform_open_regular says of the path, without
// reading it (kPlatformReadOk for a regular file that opens; errno kept for
// kPlatformReadCannotOpen).
PlatformReadStatus platform_check_regular(const char *path, uint64_t max_size = UINT64_MAX);

// Copies a regular file of at most max_size bytes to `to`: into a temporary
// beside it, renamed over it when whole. Refuses the source as
// platform_open_regular does, or kPlatformReadTooLarge when it is (or grows)
// past the limit; a write error gives kPlatformWriteFailed. On any refusal
// `to` is left as it was and no temporary remains. Uses no allocation and no
// stdio, so a crash handler may copy its report with it.
PlatformReadStatus platform_copy_regular_file(const char *from, const char *to, size_t max_size);
