// Advisory locks between programs that share a folder (two instances on one
// mods folder). The lock lives on an open file, so the system drops it when
// the holder closes it or dies, however it dies: a kill never leaves a
// folder locked for good.
#pragma once
#include "platform/platform_file.h"

struct PlatformFileLock {
  int fd = -1;  // -1: not held
};

enum PlatformLockResult {
  kPlatformLockHeld = 0,
  kPlatformLockBusy,     // another holder kept it for the whole wait
  kPlatformLockRefused,  // the lock file cannot be made or opened (see status)
};

// Opens `path` (creating an empty file when missing; a link there is never
// followed) and takes an exclusive lock on it, waiting at most `wait_ms`
// milliseconds for another holder (0: one try). The lock file stays in place
// afterwards: removing it would let a later taker lock a file nobody else
// sees. On kPlatformLockRefused `*status` (when given) says why, as
// platform_open_regular does (a FIFO, a folder, ... or kPlatformReadCannotOpen
// with errno kept).
PlatformLockResult platform_lock_file(const char *path, int wait_ms, PlatformFileLock *lock,
                                      PlatformReadStatus *status);

// Releases a held lock; nothing for one that is not held.
void platform_unlock_file(PlatformFileLock *lock);
