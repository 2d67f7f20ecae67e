#include "platform/platform_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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

FILE *platform_open_read(const char *path) {
  if (!path || !*path) {
    errno = ENOENT;
    return nullptr;
  }
  FILE *f = fopen(path, "rb");
  if (!f) return nullptr;
  struct stat info;
  if (fstat(fileno(f), &info) != 0) {
    int e = errno;
    fclose(f);
    errno = e;
    return nullptr;
  }
  if (S_ISDIR(info.st_mode)) {
    fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

bool platform_file_readable(const char *path) {
  FILE *f = platform_open_read(path);
  if (!f) return false;
  fclose(f);
  return true;
}

FILE *platform_open_regular(const char *path, PlatformReadStatus *status) {
  PlatformReadStatus ignored;
  if (!status) status = &ignored;
  *status = kPlatformReadCannotOpen;
  if (!path || !*path) {
    errno = ENOENT;
    return nullptr;
  }
  // Non-blocking only for the open: it returns at once for a FIFO, which
  // is then refused. A regular file reads the same either way.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *status = kPlatformReadFailed;
  } else if (S_ISDIR(info.st_mode)) {
    *status = kPlatformReadIsFolder;
  } else if (S_ISFIFO(info.st_mode)) {
    *status = kPlatformReadIsFifo;
  } else if (!S_ISREG(info.st_mode)) {
    *status = kPlatformReadIsDevice;
  } else {
    int flags = fcntl(fd, F_GETFL);
    FILE *f = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(fd, "rb");
    if (f) {
      *status = kPlatformReadOk;
      return f;
    }
    *status = kPlatformReadFailed;
  }
  int e = *status == kPlatformReadIsFolder ? EISDIR : errno;
  close(fd);
  errno = e;
  return nullptr;
}

static PlatformReadStatus refuse(FILE *f, uint8_t *buf, PlatformReadStatus status) {
  free(buf);
  if (f) fclose(f);
  return status;
}

static PlatformReadStatus read_opened(FILE *f, size_t max_size, uint8_t **bytes, size_t *size);

PlatformReadStatus platform_read_file(const char *path, size_t max_size, uint8_t **bytes, size_t *size) {
  *bytes = nullptr;
  *size = 0;
  FILE *f = platform_open_read(path);
  if (!f) return errno == EISDIR ? kPlatformReadIsFolder : kPlatformReadCannotOpen;
  return read_opened(f, max_size, bytes, size);
}

PlatformReadStatus platform_read_regular_file(const char *path, size_t max_size, uint8_t **bytes, size_t *size) {
  *bytes = nullptr;
  *size = 0;
  PlatformReadStatus status;
  FILE *f = platform_open_regular(path, &status);
  if (!f) return status;
  return read_opened(f, max_size, bytes, size);
}

// Reads an opened file to its end and closes it.
static PlatformReadStatus read_opened(FILE *f, size_t max_size, uint8_t **bytes, size_t *size) {
  struct stat info;
  if (fstat(fileno(f), &info) != 0) return refuse(f, nullptr, kPlatformReadFailed);
  if (S_ISREG(info.st_mode)) {
    if (info.st_size < 0) return refuse(f, nullptr, kPlatformReadFailed);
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
  // A pipe or device has no length up front: read it in pieces up to the limit.
  size_t used = 0, capacity = 0;
  uint8_t *buf = nullptr;
  for (;;) {
    if (used == capacity) {
      size_t grown = capacity ? capacity * 2 : 65536;
      if (grown > max_size + 1) grown = max_size + 1;
      if (grown <= capacity) return refuse(f, buf, kPlatformReadTooLarge);
      uint8_t *next = static_cast<uint8_t *>(realloc(buf, grown + 1));
      if (!next) return refuse(f, buf, kPlatformReadNoMemory);
      buf = next;
      capacity = grown;
    }
    size_t n = fread(buf + used, 1, capacity - used, f);
    used += n;
    if (used > max_size) return refuse(f, buf, kPlatformReadTooLarge);
    if (n == 0) break;
  }
  if (ferror(f)) return refuse(f, buf, kPlatformReadFailed);
  fclose(f);
  if (!buf) buf = static_cast<uint8_t *>(malloc(1));
  if (!buf) return kPlatformReadNoMemory;
  buf[used] = 0;
  *bytes = buf;
  *size = used;
  return kPlatformReadOk;
}

PlatformReadStatus platform_check_regular(const char *path) {
  PlatformReadStatus status;
  FILE *f = platform_open_regular(path, &status);
  if (f) fclose(f);
  return status;
}

PlatformReadStatus platform_copy_regular_file(const char *from, const char *to, size_t max_size) {
  PlatformReadStatus status;
  FILE *in = platform_open_regular(from, &status);
  if (!in) return status;
  struct stat info;
  if (fstat(fileno(in), &info) != 0) return refuse(in, nullptr, kPlatformReadFailed);
  if (static_cast<uint64_t>(info.st_size) > max_size) return refuse(in, nullptr, kPlatformReadTooLarge);
  std::string temp = std::string(to) + ".tmp-" + std::to_string(getpid());
  // O_EXCL: a name someone left in the way (a link, a FIFO) is never written through.
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return refuse(in, nullptr, kPlatformWriteFailed);
  char chunk[65536];
  size_t total = 0;
  status = kPlatformReadOk;
  for (;;) {
    size_t n = fread(chunk, 1, sizeof chunk, in);
    if (n == 0) {
      if (ferror(in)) status = kPlatformReadFailed;
      break;
    }
    total += n;
    if (total > max_size) {
      status = kPlatformReadTooLarge;
      break;
    }
    for (size_t done = 0; done < n;) {
      ssize_t w = write(fd, chunk + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        status = kPlatformWriteFailed;
        break;
      }
      done += static_cast<size_t>(w);
    }
    if (status != kPlatformReadOk) break;
  }
  fclose(in);
  if (close(fd) != 0 && status == kPlatformReadOk) status = kPlatformWriteFailed;
  if (status == kPlatformReadOk && rename(temp.c_str(), to) != 0) status = kPlatformWriteFailed;
  if (status != kPlatformReadOk) unlink(temp.c_str());
  return status;
}
