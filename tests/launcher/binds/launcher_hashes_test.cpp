/*
 * Tests the launcher's CRC-32, SHA-1 and SHA-256 in two ways: against well-known digests for short
 * inputs, and against Python's zlib and hashlib for a fixed byte pattern at many lengths. For each
 * length it compares one-call results and results streamed in uneven pieces through the init,
 * update and final calls and pallix_crc32_continue. The Python comparison is skipped when python3
 * or its modules are missing.
 */
#include "launcher/binds/launcher_hashes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

// Formats bytes as lowercase hex, two digits per byte. b holds the two digits and the terminator.
std::string Hex(const uint8_t *d, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; i++) {
    snprintf(b, sizeof(b), "%02x", d[i]);
    s += b;
  }
  return s;
}

// Builds the test data. The cast keeps the low 8 bits, matching the "& 255" in the Python script,
// so both sides hash the same bytes.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 131 + (i >> 8) * 7 + 3);
  return v;
}

TEST(LauncherHashes, KnownValues) {
  EXPECT_EQ(pallix_crc32_compute("abc", 3), 0x352441c2u);
  // A null pointer with length 0 hashes as empty input, which gives 0.
  EXPECT_EQ(pallix_crc32_compute(nullptr, 0), 0u);
  uint8_t d1[20];
  char hex[41];
  pallix_sha1_compute("", 0, d1);
  pallix_sha1_hex(d1, hex);
  EXPECT_STREQ(hex, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(strlen(hex), 40u);
  pallix_sha1_compute("abc", 3, d1);
  EXPECT_EQ(Hex(d1, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  uint8_t d2[32];
  pallix_sha256_compute("abc", 3, d2);
  EXPECT_EQ(Hex(d2, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Lengths around the 64-byte block and the 55/56-byte padding split, checked
// against Python's hashlib and zlib, one call and fed in uneven pieces.
TEST(LauncherHashes, MatchPythonAroundBlockBoundaries) {
  // Skips the test as a missing prerequisite when python3 cannot import hashlib and zlib.
  if (system("python3 -c 'import hashlib, zlib' >/dev/null 2>&1") != 0)
    PREREQUISITE_MISSING("python3 not available");
  testsupport::TempDir dir("launcher-hashes");
  const size_t lengths[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4097};
  std::string script =
      "import hashlib, zlib, sys\n"
      "for n in [int(x) for x in sys.argv[1:]]:\n"
      "    d = bytes(((i * 131 + (i >> 8) * 7 + 3) & 255) for i in range(n))\n"
      "    print('%08x %s %s' % (zlib.crc32(d) & 0xffffffff, hashlib.sha1(d).hexdigest(), "
      "hashlib.sha256(d).hexdigest()))\n";
  ASSERT_TRUE(testsupport::write_file(dir / "h.py", script));
  std::string cmd = "python3 " + (dir / "h.py");
  for (size_t n : lengths) cmd += " " + std::to_string(n);
  // One Python process handles every length and prints one line per length, in the order given.
  // The loop below reads the lines in that same order.
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (size_t n : lengths) {
    char crc[16], sha1[64], sha256[80];
    // The field widths 15, 63 and 79 keep each read inside its 16-, 64- and 80-byte buffer.
    ASSERT_EQ(fscanf(p, "%15s %63s %79s", crc, sha1, sha256), 3) << n;
    std::vector<uint8_t> data = Pattern(n);
    char mine[16];
    snprintf(mine, sizeof(mine), "%08x", pallix_crc32_compute(data.data(), n));
    EXPECT_STREQ(mine, crc) << n;
    uint8_t d1[20], d2[32];
    pallix_sha1_compute(data.data(), n, d1);
    pallix_sha256_compute(data.data(), n, d2);
    EXPECT_EQ(Hex(d1, 20), sha1) << n;
    EXPECT_EQ(Hex(d2, 32), sha256) << n;
    // Streaming in pieces of 1, 7, 64 and 3 bytes gives the same digests.
    PallixSha1 c1;
    PallixSha256 c2;
    pallix_sha1_init(&c1);
    pallix_sha256_init(&c2);
    // The running CRC starts at 0, and continuing from 0 must equal the one-call CRC.
    uint32_t crc_run = 0;
    const size_t steps[] = {1, 7, 64, 3};
    // Cycles through piece sizes 1, 7, 64 and 3, so pieces straddle block edges. The min cuts the
    // last piece to what is left. For n = 0 no update runs, and the finals must still give the
    // empty digests.
    for (size_t at = 0, k = 0; at < n; k++) {
      size_t take = std::min(steps[k % 4], n - at);
      pallix_sha1_update(&c1, data.data() + at, take);
      pallix_sha256_update(&c2, data.data() + at, take);
      crc_run = pallix_crc32_continue(crc_run, data.data() + at, take);
      at += take;
    }
    pallix_sha1_final(&c1, d1);
    pallix_sha256_final(&c2, d2);
    snprintf(mine, sizeof(mine), "%08x", crc_run);
    EXPECT_STREQ(mine, crc) << n;
    EXPECT_EQ(Hex(d1, 20), sha1) << n;
    EXPECT_EQ(Hex(d2, 32), sha256) << n;
  }
  pclose(p);
}

}  // namespace
