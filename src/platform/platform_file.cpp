#include "platform/platform_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char *platform_read_status_text(PlatformReadStatus status, int error_number) {
  switch (status) {
    case kPlatformReadOk: return "ok";
    case kPlatformReadCannotOpen: return error_number ? strerror(error_number) : "cannot be opened";
    case kPlatformReadIsFolder: return "is a folder";
    case kPlatformReadTooLarge: return "is larger than allowed";
    case kPlatformReadFailed: return "read error or file changed while reading";
    case kPlatformReadNoMemory: return "out of memory";
    case kPlatformReadIsFifo: return "is a FIFO (named pipe), not a regular file";
    case kPlatformReadIsDevice: return "is a device, not a regular file";
    case kPlatformWriteFailed: return "could not be written (disk full?)";
  }
  return "unknown error";
}

// The descriptor of a regular file of at most max_size bytes, in blocking
// mode, or -1 with *status saying what the path is instead (errno kept for
// kPlatformReadCannotOpen). Plain system calls only: the crash-time copy
// uses it too.
static int open_regular_fd(const char *path, PlatformReadStatus *status, uint64_t max_size) {
  *status = kPlatformReadCannotOpen;
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  // Non-blocking only for the open: it returns at once for a FIFO, which
  // is then refused. A regular file reads the same either way.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  int e = 0;
  if (fstat(fd, &info) != 0) {
    *status = kPlatformReadFailed;
    e = errno;
  } else if (S_ISDIR(info.st_mode)) {
    *status = kPlatformReadIsFolder;
    e = EISDIR;
  } else if (S_ISFIFO(info.st_mode)) {
    *status = kPlatformReadIsFifo;
    e = EINVAL;
  } else if (!S_ISREG(info.st_mode)) {
    *status = kPlatformReadIsDevice;
    e = EINVAL;
  } else if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > max_size) {
    *status = kPlatformReadTooLarge;
    e = EFBIG;
  } else {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
      *status = kPlatformReadOk;
      return fd;
    }
    *status = kPlatformReadFailed;
    e = errno;
  }
  close(fd);
  errno = e;
  return -1;
}

FILE *platform_open_regular(const char *path, PlatformReadStatus *status, uint64_t max_size) {
  PlatformReadStatus ignored;
  if (!status) status = &ignored;
  int fd = open_regular_fd(path, status, max_size);
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, "rb");
  if (f) return f;
  int e = errno;
  close(fd);
  errno = e;
  *status = kPlatformReadFailed;
  return nullptr;
}

static PlatformReadStatus refuse(FILE *f, uint8_t *buf, PlatformReadStatus status) {
  free(buf);
  if (f) fclose(f);
  return status;
}

static PlatformReadStatus read_opened(FILE *f, size_t max_size, uint8_t **bytes, size_t *size);

PlatformReadStatus platform_read_regular_file(const char *path, size_t max_size, uint8_t **bytes, size_t *size) {
  *bytes = nullptr;
  *size = 0;
  PlatformReadStatus status;
  FILE *f = platform_open_regular(path, &status);
  if (!f) return status;
  return read_opened(f, max_size, bytes, size);
}

// Reads an opened regular file to its end and closes it.
static PlatformReadStatus read_opened(FILE *f, size_t max_size, uint8_t **bytes, size_t *size) {
  struct stat info;
  if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
    return refuse(f, nullptr, kPlatformReadFailed);
  const uint64_t length = static_cast<uint64_t>(info.st_size);
  if (length > max_size) return refuse(f, nullptr, kPlatformReadTooLarge);
  uint8_t *buf = static_cast<uint8_t *>(malloc(static_cast<size_t>(length) + 1));
  if (!buf) return refuse(f, nullptr, kPlatformReadNoMemory);
  // One byte more than the length is asked for, so a file that grew while
  // it was read is noticed as well as one that shrank.
  size_t got = fread(buf, 1, static_cast<size_t>(length) + 1, f);
  if (got != length || ferror(f)) return refuse(f, buf, kPlatformReadFailed);
  fclose(f);
  buf[length] = 0;
  *bytes = buf;
  *size = static_cast<size_t>(length);
  return kPlatformReadOk;
}

PlatformReadStatus platform_check_regular(const char *path, uint64_t max_size) {
  PlatformReadStatus status;
  int fd = open_regular_fd(path, &status, max_size);
  if (fd >= 0) close(fd);
  return status;
}

// Appends `text` to out[*used], keeping room for the terminator.
static bool append_text(char *out, size_t size, size_t *used, const char *text) {
  for (; *text; text++) {
    if (*used + 1 >= size) return false;
    out[(*used)++] = *text;
  }
  out[*used] = 0;
  return true;
}

static bool write_all(int fd, const char *bytes, size_t count) {
  for (size_t done = 0; done < count;) {
    ssize_t w = write(fd, bytes + done, count - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

PlatformReadStatus platform_copy_regular_file(const char *from, const char *to, size_t max_size) {
  PlatformReadStatus status;
  int in = open_regular_fd(from, &status, max_size);
  if (in < 0) return status;
  // "<to>.tmp-<pid>", built by hand: formatting may allocate.
  char temp[4096];
  char digits[24];
  int d = 0;
  for (unsigned long v = static_cast<unsigned long>(getpid());; v /= 10) {
    digits[d++] = static_cast<char>('0' + v % 10);
    if (v < 10) break;
  }
  char pid[24];
  for (int i = 0; i < d; i++) pid[i] = digits[d - 1 - i];
  pid[d] = 0;
  size_t used = 0;
  temp[0] = 0;
  if (!to || !append_text(temp, sizeof temp, &used, to) || !append_text(temp, sizeof temp, &used, ".tmp-") ||
      !append_text(temp, sizeof temp, &used, pid)) {
    close(in);
    return kPlatformWriteFailed;
  }
  // O_EXCL: a name someone left in the way (a link, a FIFO) is never written through.
  unlink(temp);
  int out = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return kPlatformWriteFailed;
  }
  char chunk[16384];
  uint64_t total = 0;
  status = kPlatformReadOk;
  for (;;) {
    ssize_t n = read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = kPlatformReadFailed;
    if (n <= 0) break;
    total += static_cast<uint64_t>(n);
    // A file that grows while it is copied is held to the same bound.
    if (total > max_size) {
      status = kPlatformReadTooLarge;
      break;
    }
    if (!write_all(out, chunk, static_cast<size_t>(n))) {
      status = kPlatformWriteFailed;
      break;
    }
  }
  close(in);
  if (close(out) != 0 && status == kPlatformReadOk) status = kPlatformWriteFailed;
  if (status == kPlatformReadOk && rename(temp, to) != 0) status = kPlatformWriteFailed;
  if (status != kPlatformReadOk) unlink(temp);
  return status;
}
