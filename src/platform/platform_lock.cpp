#include "platform/platform_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

PlatformLockResult refused(PlatformReadStatus *status, PlatformReadStatus why) {
  if (status) *status = why;
  return kPlatformLockRefused;
}

void pause_ms(int ms) {
  struct timespec t = {0, ms * 1000000L};
  nanosleep(&t, nullptr);
}

}  // namespace

PlatformLockResult platform_lock_file(const char *path, int wait_ms, PlatformFileLock *lock,
                                      PlatformReadStatus *status) {
  lock->fd = -1;
  if (status) *status = kPlatformReadOk;
  if (!path || !*path) {
    errno = ENOENT;
    return refused(status, kPlatformReadCannotOpen);
  }
  // O_NOFOLLOW: a link put there is refused instead of creating a file
  // where it points; O_NONBLOCK: a FIFO put there is refused, not waited on.
  int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return refused(status, errno == EISDIR ? kPlatformReadIsFolder : kPlatformReadCannotOpen);
  struct stat info;
  PlatformReadStatus kind = kPlatformReadOk;
  if (fstat(fd, &info) != 0) kind = kPlatformReadFailed;
  else if (S_ISDIR(info.st_mode)) kind = kPlatformReadIsFolder;
  else if (S_ISFIFO(info.st_mode)) kind = kPlatformReadIsFifo;
  else if (!S_ISREG(info.st_mode)) kind = kPlatformReadIsDevice;
  if (kind != kPlatformReadOk) {
    close(fd);
    return refused(status, kind);
  }
  // flock rather than fcntl locks: it belongs to this open file, so a second
  // taker in the same process waits like any other, and closing some other
  // descriptor of the file does not drop it.
  const int step_ms = 10;
  for (int waited = 0;; waited += step_ms) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock->fd = fd;
      return kPlatformLockHeld;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int e = errno;
      close(fd);
      errno = e;
      return refused(status, kPlatformReadFailed);
    }
    if (waited >= wait_ms) break;
    pause_ms(step_ms);
  }
  close(fd);
  return kPlatformLockBusy;
}

void platform_unlock_file(PlatformFileLock *lock) {
  if (lock->fd < 0) return;
  flock(lock->fd, LOCK_UN);
  close(lock->fd);
  lock->fd = -1;
}
