// The one reader of outside files: whole contents with a terminator, and the
// refusals every caller relies on (folder, missing, over the limit, a length
// that changed while reading).
#include "platform/platform_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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
      // A device has no length up front and is read to its end.
      {"device", "/dev/null", 100, kPlatformReadOk, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    uint8_t *bytes = reinterpret_cast<uint8_t *>(1);
    size_t size = 99;
    EXPECT_EQ(platform_read_file(c.path.c_str(), c.limit, &bytes, &size), c.status);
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

TEST(PlatformFile, StreamsAreHeldToTheLimitToo) {
  // /dev/zero never ends: only the limit stops it.
  uint8_t *bytes = nullptr;
  size_t size = 0;
  EXPECT_EQ(platform_read_file("/dev/zero", 200000, &bytes, &size), kPlatformReadTooLarge);
  EXPECT_EQ(bytes, nullptr);
}

TEST(PlatformFile, OpenForReadingRefusesFolders) {
  TempDir t;
  const std::string f = put(t, "a", "x");
  FILE *h = platform_open_read(f.c_str());
  ASSERT_NE(h, nullptr);
  fclose(h);
  EXPECT_TRUE(platform_file_readable(f.c_str()));
  errno = 0;
  EXPECT_EQ(platform_open_read(t.path.c_str()), nullptr);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(platform_file_readable(t.path.c_str()));
  errno = 0;
  EXPECT_EQ(platform_open_read((t.path + "/none").c_str()), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(platform_file_readable(nullptr));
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

}  // namespace
