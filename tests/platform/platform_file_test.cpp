// The one reader of outside files: whole contents with a terminator, and the
// refusals every caller relies on (folder, missing, over the limit, a length
// that changed while reading).
#include "platform/platform_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testsupport::TempDir;

std::string put(const TempDir &t, const char *name, const std::string &bytes) {
  testsupport::write_file(t.file(name), bytes);
  return t.file(name);
}

TEST(PlatformFile, ReadsWholeFilesAndRefusesWhatIsNotOne) {
  TempDir t;
  const std::string ten = put(t, "ten", "0123456789");
  const std::string empty = put(t, "empty", "");
  std::filesystem::create_directory(t.path + "/sub");
  struct Case {
    std::string label, path;
    size_t limit;
    PlatformReadStatus status;
    std::string contents;
  };
  const Case cases[] = {
      {"regular file", ten, 100, kPlatformReadOk, "0123456789"},
      {"exactly at the limit", ten, 10, kPlatformReadOk, "0123456789"},
      {"one byte over the limit", ten, 9, kPlatformReadTooLarge, ""},
      {"empty file", empty, 100, kPlatformReadOk, ""},
      {"folder", t.path + "/sub", 1u << 30, kPlatformReadIsFolder, ""},
      {"missing", t.path + "/missing", 100, kPlatformReadCannotOpen, ""},
      {"empty name", "", 100, kPlatformReadCannotOpen, ""},
      // Says it is empty, then yields text: the length it read is not the
      // length it was told, so it is refused rather than cut short.
      {"length changed under the reader", "/proc/self/status", 1u << 20, kPlatformReadFailed, ""},
      // A device is not a file: it may never end.
      {"device", "/dev/null", 100, kPlatformReadIsDevice, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(1);
    size_t size = 99;
    EXPECT_EQ(platform_read_regular_file(c.path.c_str(), c.limit, &bytes, &size), c.status);
    if (c.status == kPlatformReadOk) {
      ASSERT_NE(bytes, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), size), c.contents);
      EXPECT_EQ(bytes[size], 0) << "terminated";
    } else {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(size, 0u);
    }
    free(bytes);
  }
}

TEST(PlatformFile, OpenForReadingRefusesFolders) {
  TempDir t;
  const std::string f = put(t, "a", "x");
  PlatformReadStatus status;
  FILE *h = platform_open_regular(f.c_str(), &status);
  ASSERT_NE(h, nullptr);
  fclose(h);
  EXPECT_EQ(platform_check_regular(f.c_str()), kPlatformReadOk);
  errno = 0;
  EXPECT_EQ(platform_open_regular(t.path.c_str(), &status), nullptr);
  EXPECT_EQ(status, kPlatformReadIsFolder);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(platform_check_regular(t.path.c_str()), kPlatformReadIsFolder);
  errno = 0;
  EXPECT_EQ(platform_open_regular((t.path + "/none").c_str(), &status), nullptr);
  EXPECT_EQ(status, kPlatformReadCannotOpen);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(platform_check_regular(nullptr), kPlatformReadCannotOpen);
  EXPECT_STREQ(platform_read_status_text(kPlatformReadIsFolder, 0), "is a folder");
  EXPECT_STREQ(platform_read_status_text(kPlatformReadCannotOpen, ENOENT), strerror(ENOENT));
}

// A FIFO without a writer blocks an ordinary open for ever, and a device
// such as /dev/zero never ends: the regular-file reader refuses both at once
// and names what it found. Each case runs in a bounded child, so a reader
// that waits again fails here instead of hanging the suite.
TEST(PlatformFile, RegularReaderRefusesWhatMayNeverEnd) {
  TempDir t;
  const std::string ten = put(t, "ten", "0123456789");
  ASSERT_EQ(mkfifo(t.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", t.file("zero.cue").c_str()), 0);
  ASSERT_EQ(symlink(t.file("fifo").c_str(), t.file("fifo-link").c_str()), 0);
  struct Case {
    std::string label, path;
    PlatformReadStatus status;
  };
  const Case cases[] = {
      {"regular file", ten, kPlatformReadOk},
      {"FIFO", t.file("fifo"), kPlatformReadIsFifo},
      {"link to a FIFO", t.file("fifo-link"), kPlatformReadIsFifo},
      {"character device", "/dev/zero", kPlatformReadIsDevice},
      {"link to a character device", t.file("zero.cue"), kPlatformReadIsDevice},
      {"folder", t.path, kPlatformReadIsFolder},
      {"missing", t.file("missing"), kPlatformReadCannotOpen},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::BoundedRun whole = testsupport::run_bounded(
        [&] {
          uint8_t *bytes = nullptr;
          size_t size = 0;
          PlatformReadStatus st = platform_read_regular_file(c.path.c_str(), 100, &bytes, &size);
          const bool right = st == kPlatformReadOk ? bytes && std::string((char *)bytes, size) == "0123456789"
                                                   : !bytes && size == 0;
          free(bytes);
          return right ? (int)st : 99;
        },
        10);
    ASSERT_TRUE(whole.finished) << "the whole-file read did not end";
    EXPECT_EQ(whole.exit_code, (int)c.status);
    testsupport::BoundedRun opened = testsupport::run_bounded(
        [&] {
          PlatformReadStatus st = kPlatformReadFailed;
          FILE *f = platform_open_regular(c.path.c_str(), &st);
          if (f) fclose(f);
          return (f != nullptr) == (st == kPlatformReadOk) ? (int)st : 99;
        },
        10);
    ASSERT_TRUE(opened.finished) << "the open did not end";
    EXPECT_EQ(opened.exit_code, (int)c.status);
  }
  EXPECT_STREQ(platform_read_status_text(kPlatformReadIsFifo, 0), "is a FIFO (named pipe), not a regular file");
  EXPECT_STREQ(platform_read_status_text(kPlatformReadIsDevice, 0), "is a device, not a regular file");
  // The size limit holds here as in the plain reader.
  uint8_t *bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(platform_read_regular_file(ten.c_str(), 9, &bytes, &size), kPlatformReadTooLarge);
  EXPECT_EQ(bytes, nullptr);
}

// The places a reader meets: a regular file, what may never end or never
// open (a FIFO, a link to a device), a folder, a missing name and a file one
// byte past the caller's bound.
struct Place {
  std::string label, path;
  PlatformReadStatus status;
};

std::vector<Place> places(const TempDir &t) {
  put(t, "ten", "0123456789");
  put(t, "eleven", "0123456789A");
  mkfifo(t.file("fifo").c_str(), 0600);
  symlink("/dev/zero", t.file("zero").c_str());
  std::filesystem::create_directory(t.file("folder"));
  return {
      {"regular file at the bound", t.file("ten"), kPlatformReadOk},
      {"FIFO", t.file("fifo"), kPlatformReadIsFifo},
      {"link to /dev/zero", t.file("zero"), kPlatformReadIsDevice},
      {"folder", t.file("folder"), kPlatformReadIsFolder},
      {"missing", t.file("missing"), kPlatformReadCannotOpen},
      {"one byte over the bound", t.file("eleven"), kPlatformReadTooLarge},
  };
}

// "Can it be read" and an open for reading in pieces say the same of every
// place, at once, and the bound holds for both.
TEST(PlatformFile, CheckAndBoundedOpenSayWhatThePathIs) {
  TempDir t;
  for (const Place &c : places(t)) {
    SCOPED_TRACE(c.label);
    testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          const PlatformReadStatus checked = platform_check_regular(c.path.c_str(), 10);
          PlatformReadStatus opened = kPlatformReadFailed;
          FILE *f = platform_open_regular(c.path.c_str(), &opened, 10);
          if (f) fclose(f);
          return checked == opened && (f != nullptr) == (opened == kPlatformReadOk) ? (int)checked : 99;
        },
        10);
    ASSERT_TRUE(run.finished) << "the check waited";
    EXPECT_EQ(run.exit_code, (int)c.status);
  }
  // Without a bound any regular file opens; errno tells a missing one.
  EXPECT_EQ(platform_check_regular(t.file("eleven").c_str()), kPlatformReadOk);
  errno = 0;
  EXPECT_EQ(platform_check_regular(t.file("missing").c_str()), kPlatformReadCannotOpen);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(platform_check_regular(nullptr), kPlatformReadCannotOpen);
}

// A copy replaces the target only when the source is a regular file within
// the bound and the copy was written whole; otherwise the target keeps what
// it had and no temporary is left beside it.
TEST(PlatformFile, CopyTakesOnlyARegularFileWithinItsBound) {
  TempDir t;
  for (const Place &c : places(t)) {
    SCOPED_TRACE(c.label);
    const std::string to = t.file("copy");
    put(t, "copy", "old");
    testsupport::BoundedRun run = testsupport::run_bounded(
        [&] { return (int)platform_copy_regular_file(c.path.c_str(), to.c_str(), 10); }, 10);
    ASSERT_TRUE(run.finished) << "the copy did not end";
    EXPECT_EQ(run.exit_code, (int)c.status);
    EXPECT_EQ(testsupport::read_file(to), c.status == kPlatformReadOk ? "0123456789" : "old");
    for (const auto &e : std::filesystem::directory_iterator(t.path))
      EXPECT_EQ(e.path().filename().string().rfind("copy.tmp", 0), std::string::npos) << e.path();
  }
  // A target that is a link is replaced by the copy, not written through.
  put(t, "elsewhere", "kept");
  ASSERT_EQ(symlink(t.file("elsewhere").c_str(), t.file("linked").c_str()), 0);
  EXPECT_EQ(platform_copy_regular_file(t.file("ten").c_str(), t.file("linked").c_str(), 10), kPlatformReadOk);
  EXPECT_EQ(testsupport::read_file(t.file("elsewhere")), "kept");
  EXPECT_EQ(testsupport::read_file(t.file("linked")), "0123456789");
  // A folder that cannot take the copy is a write failure.
  EXPECT_EQ(platform_copy_regular_file(t.file("ten").c_str(), t.file("no/such/copy").c_str(), 10),
            kPlatformWriteFailed);
}

// On a full file system the copy stops at the first failed write, says so,
// and leaves neither a cut copy nor its temporary. The child's file size
// limit plays the full disk.
TEST(PlatformFile, CopyStopsOnAWriteErrorAndLeavesNoPartialCopy) {
  TempDir t;
  const std::string from = put(t, "big", std::string(256 * 1024, 'r'));
  const std::string to = put(t, "copy", "old");
  testsupport::BoundedRun run = testsupport::run_bounded(
      [&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
        return (int)platform_copy_regular_file(from.c_str(), to.c_str(), 1u << 20);
      },
      10);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, (int)kPlatformWriteFailed);
  EXPECT_EQ(testsupport::read_file(to), "old");
  for (const auto &e : std::filesystem::directory_iterator(t.path))
    EXPECT_EQ(e.path().filename().string().rfind("copy.tmp", 0), std::string::npos) << e.path();
  EXPECT_STREQ(platform_read_status_text(kPlatformWriteFailed, 0), "could not be written (disk full?)");
}

}  // namespace
