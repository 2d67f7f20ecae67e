/*
 * Tests how the launcher identifies a cartridge: loading an image and dropping a copier header,
 * checking it against a CRC32 or SHA-256, matching it against a list of digests, keeping the
 * remembered path in the cache file, and resolving which path to use from the command line, the
 * cache or the dialog. The CartIdentity fixture installs the FakeUi hooks and points the cache at
 * a temporary rom.cfg in SetUp, then restores the saved hooks in TearDown. FakeUi's static members
 * are shared by every test, so SetUp clears them before each one. Each test reads what the player
 * would have seen from FakeUi and from the captured stderr.
 */
#include "runtime/rtl/cart_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "python_oracle.h"
#include "runtime/cpu/hashes.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The dialog and message box stand-ins record what the player would see.
struct FakeUi {
  // Each message box is recorded as "title|text" in the order shown; tests count the entries to
  // tell whether a mismatch was reported.
  static std::vector<std::string> boxes;
  static std::deque<std::string> picks;  // answers of the dialog; empty = cancel
  // Counts every dialog call, cancelled ones included, so a test can prove the dialog was never
  // asked.
  static int pick_calls;
  static void box(const char *title, const char *text) {
    boxes.push_back(std::string(title) + "|" + text);
  }
  // Copies the front answer into buf (snprintf truncates it to size-1 characters) and consumes it;
  // an empty queue returns 0, which the resolvers take as a cancelled dialog.
  static int pick(char *buf, size_t size) {
    pick_calls++;
    if (picks.empty()) return 0;
    snprintf(buf, size, "%s", picks.front().c_str());
    picks.pop_front();
    return 1;
  }
};
// The static members live for the whole test program, which is why SetUp empties them before each
// test.
std::vector<std::string> FakeUi::boxes;
std::deque<std::string> FakeUi::picks;
int FakeUi::pick_calls;

class CartIdentity : public ::testing::Test {
 protected:
  TempDir dir;
  // Receives the hooks that were installed before this test, as returned by the setter, so
  // TearDown can put them back.
  RomUiHooks saved{};
  std::string good, bad, cache;
  // Digests of the good image, computed from the bytes in memory rather than by the code under
  // test.
  uint8_t good_sha[32];
  uint32_t good_crc = 0;

  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    FakeUi::boxes.clear();
    FakeUi::picks.clear();
    FakeUi::pick_calls = 0;
    // Hooks and cache path are set before any test body runs, so no test reaches a real dialog or
    // the player's own rom.cfg.
    saved = corvane_rom_set_ui_hooks(RomUiHooks{FakeUi::pick, FakeUi::box});
    cache = dir.file("rom.cfg");
    corvane_rom_cache_set_path(cache.c_str());
    // The smallest LoROM image with a header the loader accepts: only
    // cartridge images are remembered.
    std::vector<uint8_t> img(0x8000);
    // The i*7+3 pattern makes the bytes varied, so flipping one byte later changes both the CRC
    // and the SHA-256.
    for (size_t i = 0; i < img.size(); i++) img[i] = (uint8_t)(i * 7 + 3);
    const uint8_t header[] = {0x20, 0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    memcpy(&img[0x7FD5], header, sizeof header);
    img[0x7FFC] = 0x00;
    img[0x7FFD] = 0x80;
    img[0] = 0x78;
    good = dir.file("good.sfc");
    ASSERT_TRUE(write_file(good, img.data(), img.size()));
    // Taken before the byte flip, so these digests match good.sfc only.
    sha256_compute(img.data(), img.size(), good_sha);
    good_crc = crc32_compute(img.data(), img.size());
    // Offset 100 lies outside the header at 0x7FD5, so bad.sfc stays a loadable cartridge that
    // fails both hash checks.
    img[100] ^= 0xFF;
    bad = dir.file("bad.sfc");
    ASSERT_TRUE(write_file(bad, img.data(), img.size()));
  }
  void TearDown() override {
    corvane_rom_set_ui_hooks(saved);
    corvane_rom_cache_set_path(nullptr);
  }
  // A failed read (0) and an empty first line both come back as "", so tests cannot tell them
  // apart through this helper.
  std::string read_cache() {
    char buf[1024];
    return corvane_rom_cache_read(buf, sizeof buf) ? buf : "";
  }
  // Writes the exact bytes with no newline added, so each test controls the line endings itself.
  void write_cache_raw(const char *text) { ASSERT_TRUE(write_file(cache, text, strlen(text))); }
};

TEST_F(CartIdentity, CopierHeaderIsDroppedOnlyAtHalfAKibibyteOver) {
  struct Case {
    size_t length;
    size_t skipped;
  };
  // The header is dropped when the length is 512 more than a multiple of 1024: 1049088 (1 MiB +
  // 512) loses 512 bytes, 1049089 and 1048576 keep them all, 512 leaves an empty image and 1536
  // leaves 1024 bytes.
  const Case cases[] = {{1049088, 512}, {1049089, 0}, {1048576, 0}, {512, 512}, {1536, 512}};
  for (const Case &c : cases) {
    std::vector<uint8_t> b(c.length);
    // Mixing in i>>8 keeps the pattern from repeating every 256 bytes, so the CRC comparison
    // catches data taken from the wrong offset.
    for (size_t i = 0; i < b.size(); i++) b[i] = (uint8_t)(i ^ (i >> 8));
    std::string p = dir.file("img.bin");
    ASSERT_TRUE(write_file(p, b.data(), b.size()));
    RomImage img;
    ASSERT_EQ(rom_image_load(p.c_str(), &img), 1) << c.length;
    EXPECT_EQ(img.size, c.length - c.skipped);
    // data points past the header inside allocation; only allocation is ever freed.
    EXPECT_EQ(img.data, img.allocation + c.skipped);
    EXPECT_EQ(crc32_compute(img.data, img.size), crc32_compute(b.data() + c.skipped, b.size() - c.skipped));
    free(img.allocation);
  }
  std::string empty = dir.file("empty.sfc");
  ASSERT_TRUE(write_file(empty, "", 0));
  RomImage img;
  // Set beforehand to prove that a failed load resets size to 0.
  img.size = 5;
  CaptureStderr();
  EXPECT_EQ(rom_image_load(empty.c_str(), &img), 0);
  // An empty file fails silently, while a missing file below logs "Cannot open".
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(img.allocation, nullptr);
  EXPECT_EQ(img.size, 0u);
  CaptureStderr();
  EXPECT_EQ(rom_image_load(dir.file("missing").c_str(), &img), 0);
  EXPECT_NE(GetCapturedStderr().find("[Launcher] Cannot open '"), std::string::npos);
}

TEST_F(CartIdentity, VerifiersAndMismatchReports) {
  EXPECT_EQ(corvane_rom_verify_crc32(good.c_str(), good_crc), 1);
  EXPECT_EQ(corvane_rom_verify_sha256(good.c_str(), good_sha), 1);
  // A zero CRC or null digest disables the check, even for missing files.
  EXPECT_EQ(corvane_rom_verify_crc32(dir.file("missing").c_str(), 0), 1);
  EXPECT_EQ(corvane_rom_verify_sha256(dir.file("missing").c_str(), nullptr), 1);
  // Checks that are disabled never show a box.
  EXPECT_TRUE(FakeUi::boxes.empty());

  CaptureStderr();
  // A CRC mismatch shows one box and writes the same text to stderr behind a "[Launcher] " prefix.
  EXPECT_EQ(corvane_rom_verify_crc32(bad.c_str(), 0x12345678), 0);
  std::string err = GetCapturedStderr();
  ASSERT_EQ(FakeUi::boxes.size(), 1u);
  char crc_text[256];
  RomImage img;
  // The expected text is built from the bad image as the loader returns it, so any copier header
  // handling is matched too.
  ASSERT_EQ(rom_image_load(bad.c_str(), &img), 1);
  uint8_t bad_sha[32];
  sha256_compute(img.data, img.size, bad_sha);
  snprintf(crc_text, sizeof crc_text,
           "ROM CRC32 mismatch.\n\nExpected: 12345678\nGot:      %08X\n\nPlease select the "
           "correct ROM file.",
           crc32_compute(img.data, img.size));
  free(img.allocation);
  EXPECT_EQ(FakeUi::boxes[0], std::string("Wrong ROM|") + crc_text);
  EXPECT_EQ(err, std::string("[Launcher] ") + crc_text + "\n");

  CaptureStderr();
  EXPECT_EQ(corvane_rom_verify_sha256(bad.c_str(), good_sha), 0);
  GetCapturedStderr();
  ASSERT_EQ(FakeUi::boxes.size(), 2u);
  char want_hex[65], got_hex[65];
  // hash_to_hex fills 64 hex characters plus the terminator, hence the 65-byte buffers.
  hash_to_hex(good_sha, want_hex);
  hash_to_hex(bad_sha, got_hex);
  EXPECT_EQ(FakeUi::boxes[1], std::string("Wrong ROM|ROM SHA-256 mismatch.\n\nExpected:\n") +
                                  want_hex + "\n\nGot:\n" + got_hex +
                                  "\n\nPlease select the correct ROM file.");

  // An unloadable file fails without a box.
  CaptureStderr();
  EXPECT_EQ(corvane_rom_verify_sha256(dir.file("missing").c_str(), good_sha), 0);
  GetCapturedStderr();
  EXPECT_EQ(FakeUi::boxes.size(), 2u);
}

TEST_F(CartIdentity, MatchAgainstADigestList) {
  // Entry 0 is all 0x11 and entry 1 stays zero, so only entry 2 matches and its index, 2, is
  // returned.
  uint8_t list[3][32] = {};
  memset(list[0], 0x11, 32);
  memcpy(list[2], good_sha, 32);
  EXPECT_EQ(corvane_rom_match_sha256(good.c_str(), list, 3), 2);
  CaptureStderr();
  // With a count of 0 nothing can match, so the call returns -1 and logs the file's own digest.
  EXPECT_EQ(corvane_rom_match_sha256(good.c_str(), list, 0), -1);
  char hex[65];
  hash_to_hex(good_sha, hex);
  EXPECT_EQ(GetCapturedStderr(),
            std::string("[Launcher] ROM SHA-256 ") + hex + " matches no known hash.\n");
  CaptureStderr();
  EXPECT_EQ(corvane_rom_match_sha256(dir.file("missing").c_str(), list, 3), -1);
  GetCapturedStderr();
}

TEST_F(CartIdentity, CacheFileFirstLineOnly) {
  struct Case {
    const char *file;
    const char *want;
  };
  // Only the first line counts, with CR and LF trimmed: "\r\n" yields "", and the blank lines
  // after the path are ignored.
  const Case cases[] = {
      {"\r\n", ""},
      {"/games/rom.sfc\r\n\r\n\n", "/games/rom.sfc"},
      {"/a b/c.sfc\nsecond line\n", "/a b/c.sfc"},
      {"", ""},
  };
  for (const Case &c : cases) {
    write_cache_raw(c.file);
    EXPECT_EQ(read_cache(), c.want) << c.file;
  }
  // With a 5-byte buffer the read truncates to four characters plus the terminator and still
  // reports success.
  char small[5];
  write_cache_raw("/long/path\n");
  EXPECT_EQ(corvane_rom_cache_read(small, sizeof small), 1);
  EXPECT_STREQ(small, "/lon");
  // Empty and null paths are never written.
  EXPECT_EQ(corvane_rom_cache_write(""), 0);
  EXPECT_EQ(corvane_rom_cache_write(nullptr), 0);
  EXPECT_EQ(corvane_rom_cache_write("/x/y.sfc"), 1);
  EXPECT_EQ(read_cache(), "/x/y.sfc");
  remove(cache.c_str());
  EXPECT_EQ(read_cache(), "");
  // The write fails when the cache's folder does not exist.
  corvane_rom_cache_set_path(dir.file("no/such/folder/rom.cfg").c_str());
  EXPECT_EQ(corvane_rom_cache_write("/x/y.sfc"), 0);
}

// "rom.cfg" is the player's file: something else in its place (a FIFO
// nobody writes, a link to a device, a folder, a file far larger than one
// path) is named and left alone, at once, by the read and by the write that
// remembers an accepted cartridge.
TEST_F(CartIdentity, TheRememberedPathIsReadAndWrittenOnlyAsAFile) {
  struct Case {
    const char *what;
    std::function<bool(const std::string &)> make;
    const char *says;
  } cases[] = {
      {"FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0600) == 0; }, "is a FIFO"},
      {"link to /dev/zero", [](const std::string &p) { return symlink("/dev/zero", p.c_str()) == 0; }, "is a device"},
      {"folder", [](const std::string &p) { return mkdir(p.c_str(), 0755) == 0; }, "is a folder"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own path from its index in cases, so the objects made earlier do not
    // collide.
    const std::string odd = dir.file(std::string("odd-") + std::to_string(&c - cases) + ".cfg");
    ASSERT_TRUE(c.make(odd));
    corvane_rom_cache_set_path(odd.c_str());
    // Runs the calls under a bound of 10, so that a read blocking on the FIFO or the device shows
    // up as an unfinished run rather than a hung test.
    const testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          char buf[1024] = "x";
          const int read = corvane_rom_cache_read(buf, sizeof buf);
          const int written = corvane_rom_cache_write(good.c_str());
          // Succeeds only if both calls refuse and the read also clears the buffer that started as
          // "x".
          return read == 0 && buf[0] == 0 && written == 0 ? 0 : 1;
        },
        10);
    ASSERT_TRUE(run.finished) << "still waiting on the file";
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // stderr must name the path and what it is, and state both consequences: nothing read and
    // nothing remembered.
    EXPECT_NE(run.err.find("'" + odd + "' " + c.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("it is not read"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the cartridge is not remembered"), std::string::npos) << run.err;
  }
  const std::string big = dir.file("big.cfg");
  // The first line is a valid path, but the file as a whole exceeds kRomCacheMaxBytes, so it is
  // refused by its size.
  ASSERT_TRUE(write_file(big, good + "\n" + std::string(kRomCacheMaxBytes, 'x')));
  corvane_rom_cache_set_path(big.c_str());
  CaptureStderr();
  EXPECT_EQ(read_cache(), "");
  EXPECT_NE(GetCapturedStderr().find("'" + big + "' is larger than allowed"), std::string::npos);
  // A file this program wrote is read back whole.
  EXPECT_EQ(corvane_rom_cache_write(good.c_str()), 1);
  EXPECT_EQ(read_cache(), good);
}

TEST_F(CartIdentity, CommandLineMismatchWarnsAndGoesOn) {
  // "-v" and the empty entry are skipped; the first path, bad, is used, and good after it is never
  // considered.
  const char *argv[] = {"prog", "-v", "", bad.c_str(), good.c_str()};
  char dst[512];
  CaptureStderr();
  EXPECT_EQ(corvane_launcher_resolve_rom_sha256(5, const_cast<char **>(argv), dst, sizeof dst,
                                                good_sha),
            1);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(std::string(dst), bad);  // the first path argument, already absolute
  EXPECT_EQ(FakeUi::boxes.size(), 1u);
  EXPECT_NE(err.find("[Launcher] Warning: SHA-256 mismatch for '" + bad + "' - continuing anyway\n"),
            std::string::npos);
  // Even with a mismatch the command-line path is kept: one box and a warning, no dialog, and the
  // path is remembered.
  EXPECT_EQ(FakeUi::pick_calls, 0);
  EXPECT_EQ(read_cache(), bad);

  // Only options and empty entries: no command-line path, so the cached
  // (mismatching) one is checked, refused, and the dialog is cancelled.
  const char *no_path[] = {"prog", "", "--launcher"};
  CaptureStderr();
  // Here the only candidate is the cached bad path: its check adds the second box, then the dialog
  // is asked once and, with no answers queued, cancelled.
  EXPECT_EQ(corvane_launcher_resolve_rom(3, const_cast<char **>(no_path), dst, sizeof dst, 1), 0);
  GetCapturedStderr();
  EXPECT_EQ(FakeUi::boxes.size(), 2u);
  EXPECT_EQ(FakeUi::pick_calls, 1);
  const char *crc_argv[] = {"prog", bad.c_str()};
  CaptureStderr();
  // A path given on the command line again wins, despite the CRC mismatch warning.
  EXPECT_EQ(corvane_launcher_resolve_rom(2, const_cast<char **>(crc_argv), dst, sizeof dst, 1), 1);
  EXPECT_NE(GetCapturedStderr().find("[Launcher] Warning: CRC mismatch for '"), std::string::npos);
}

TEST_F(CartIdentity, UnopenableCommandLinePathIsRefused) {
  std::string missing = dir.file("missing.sfc");
  const char *argv[] = {"prog", missing.c_str()};
  // Queued only to show that the dialog is not asked: pick_calls must stay 0.
  FakeUi::picks.push_back(good);  // must not be asked
  write_cache_raw((good + "\n").c_str());
  // Starts as "junk" to prove that a refusal empties dst.
  char dst[512] = "junk";
  struct Resolver {
    const char *what;
    int (*run)(char **argv, char *dst, size_t size, const uint8_t *sha);
  };
  // All three resolvers are given one common signature; crc 0 and a null digest disable the
  // checks, so the refusal can only come from the failure to open the file.
  const Resolver resolvers[] = {
      {"crc", [](char **a, char *d, size_t n, const uint8_t *) {
         return corvane_launcher_resolve_rom(2, a, d, n, 0);
       }},
      {"sha", [](char **a, char *d, size_t n, const uint8_t *) {
         return corvane_launcher_resolve_rom_sha256(2, a, d, n, nullptr);
       }},
      {"multi", [](char **a, char *d, size_t n, const uint8_t *s) {
         return corvane_launcher_resolve_rom_sha256_multi(2, a, d, n,
                                                          reinterpret_cast<const uint8_t(*)[32]>(s), 1);
       }},
  };
  for (const Resolver &r : resolvers) {
    CaptureStderr();
    EXPECT_EQ(r.run(const_cast<char **>(argv), dst, sizeof dst, good_sha), 0) << r.what;
    std::string err = GetCapturedStderr();
    EXPECT_STREQ(dst, "") << r.what;
    EXPECT_NE(err.find("[Launcher] Cannot open '" + missing + "'"), std::string::npos) << r.what;
  }
  EXPECT_EQ(FakeUi::pick_calls, 0);
  EXPECT_TRUE(FakeUi::boxes.empty());
  EXPECT_EQ(read_cache(), good);  // the cache is left alone
}

// A folder opens like a file on Linux and reports a huge length; every way
// in must treat it as a file that cannot be opened, never as an image.
TEST_F(CartIdentity, FoldersAreNeverCartridgeImages) {
  // A folder named like an image, to show that the extension alone never makes it one.
  std::string folder = dir.file("a_folder.sfc");
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  RomImage img;
  CaptureStderr();
  EXPECT_EQ(rom_image_load(folder.c_str(), &img), 0);
  EXPECT_EQ(GetCapturedStderr(), "[Launcher] Cannot open '" + folder + "': it is a folder\n");
  EXPECT_EQ(img.allocation, nullptr);
  // is_readable tells the folder from a regular image.
  EXPECT_EQ(corvane_rom_is_readable(folder.c_str()), 0);
  EXPECT_EQ(corvane_rom_is_readable(good.c_str()), 1);
  CaptureStderr();
  EXPECT_EQ(corvane_rom_verify_sha256(folder.c_str(), good_sha), 0);
  // good_sha is passed as a one-entry digest list.
  EXPECT_EQ(corvane_rom_match_sha256(folder.c_str(), reinterpret_cast<const uint8_t(*)[32]>(good_sha), 1), -1);
  GetCapturedStderr();
  EXPECT_TRUE(FakeUi::boxes.empty());

  // A cached folder is refused and the dialog asked instead.
  write_cache_raw((folder + "\n").c_str());
  // The cached folder is refused with "is not readable", and this answer from the dialog is taken
  // instead.
  FakeUi::picks.push_back(good);
  char dst[512];
  const char *argv[] = {"prog"};
  CaptureStderr();
  EXPECT_EQ(corvane_launcher_resolve_rom_sha256_multi(1, const_cast<char **>(argv), dst, sizeof dst,
                                                      reinterpret_cast<const uint8_t(*)[32]>(good_sha), 1),
            1);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(std::string(dst), good);
  EXPECT_NE(err.find("'" + folder + "' is not readable"), std::string::npos) << err;

  // A "rom.cfg" that is a folder holds no path.
  corvane_rom_cache_set_path(folder.c_str());
  // A cache path that is a folder reads as "".
  EXPECT_EQ(read_cache(), "");
}

TEST_F(CartIdentity, CachedMismatchShowsTheBoxThenTheDialog) {
  // The cached path is bad, so its check shows a box before the dialog, which is then cancelled.
  write_cache_raw((bad + "\n").c_str());
  char dst[512];
  CaptureStderr();
  EXPECT_EQ(corvane_launcher_resolve_rom_sha256(1, nullptr, dst, sizeof dst, good_sha), 0);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(FakeUi::boxes.size(), 1u);
  EXPECT_EQ(FakeUi::pick_calls, 1);
  EXPECT_STREQ(dst, "");
  EXPECT_NE(err.find("[Launcher] No ROM selected - exiting.\n"), std::string::npos);

  // Picking a wrong file and then the right one.
  FakeUi::picks = {bad, good};
  CaptureStderr();
  EXPECT_EQ(corvane_launcher_resolve_rom_sha256(1, nullptr, dst, sizeof dst, good_sha), 1);
  GetCapturedStderr();
  EXPECT_EQ(std::string(dst), good);
  EXPECT_EQ(FakeUi::boxes.size(), 3u);
  EXPECT_EQ(read_cache(), good);
}

TEST_F(CartIdentity, NoCacheAndCancelledDialog) {
  char dst[512] = "junk";
  CaptureStderr();
  // No cache file exists and the dialog is cancelled, so the result is 0 with only the exit
  // message.
  EXPECT_EQ(corvane_launcher_resolve_rom_sha256(0, nullptr, dst, sizeof dst, good_sha), 0);
  EXPECT_EQ(GetCapturedStderr(), "[Launcher] No ROM selected - exiting.\n");
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(FakeUi::pick_calls, 1);
  // A null destination or a size of 0 is refused.
  EXPECT_EQ(corvane_launcher_resolve_rom_sha256(0, nullptr, nullptr, 10, good_sha), 0);
  EXPECT_EQ(corvane_launcher_resolve_rom_sha256(0, nullptr, dst, 0, good_sha), 0);
  // With no hooks at all the dialog counts as cancelled.
  corvane_rom_set_ui_hooks(RomUiHooks{nullptr, nullptr});
  EXPECT_EQ(corvane_pick_rom_file(dst, sizeof dst), 0);
}

TEST_F(CartIdentity, DigestListAcceptsAnyReadableFile) {
  uint8_t list[1][32];
  memcpy(list[0], good_sha, 32);
  // A cached path that cannot be read sends the player back to the dialog.
  write_cache_raw((dir.file("gone.sfc") + "\n").c_str());
  // The multi-digest resolver accepts a readable file whose digest is unknown: it warns and loads
  // it, with no box.
  FakeUi::picks = {bad};
  char dst[512];
  CaptureStderr();
  EXPECT_EQ(corvane_launcher_resolve_rom_sha256_multi(1, nullptr, dst, sizeof dst, list, 1), 1);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(std::string(dst), bad);
  EXPECT_NE(err.find("is not readable - pick again.\n"), std::string::npos);
  EXPECT_NE(err.find("[Launcher] Warning: '" + bad +
                     "' is not a recognized ROM for this build - loading anyway; the game may "
                     "misbehave.\n"),
            std::string::npos);
  EXPECT_TRUE(FakeUi::boxes.empty());
  const char *argv[] = {"prog", good.c_str()};
  CaptureStderr();
  EXPECT_EQ(corvane_launcher_resolve_rom_sha256_multi(2, const_cast<char **>(argv), dst, sizeof dst,
                                                      list, 1),
            1);
  // A path that matches the list loads with nothing logged.
  EXPECT_EQ(GetCapturedStderr(), "");
}

}  // namespace
