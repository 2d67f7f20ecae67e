/*
 * Checks the CRC-32 and SHA-256 routines against fixed check values, checks how crc32_update
 * chains across calls, and compares both hashes with Python's zlib and hashlib on random buffers.
 * The two CRC entry points, crc32_compute and crc32, must agree on every input.
 */
#include "runtime/cpu/hashes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "python_oracle.h"
#include "runtime/rtl/patches.h"
#include "support/outside_data.h"

namespace {

// hash_to_hex writes 64 hex digits and a terminator, which is why the buffer holds 65 bytes.
std::string hex(const uint8_t d[32]) {
  char out[65];
  hash_to_hex(d, out);
  return out;
}

TEST(Hashes, StandardCheckValues) {
  struct Case {
    const char *text;
    uint32_t crc;  // 0 for the FIPS messages, which have no published CRC
    const char *sha;
  };
  const Case cases[] = {
      {"", 0x00000000, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", 0x352441C2, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"123456789", 0xCBF43926, "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 0,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       0, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
  };
  for (const Case &c : cases) {
    size_t n = strlen(c.text);
    // A crc of 0 marks "no value", so the empty text, whose expected CRC is also 0, gets in
    // through its length instead.
    if (c.crc || n == 0) {
      EXPECT_EQ(crc32_compute(c.text, n), c.crc) << c.text;
      EXPECT_EQ(crc32(reinterpret_cast<const uint8_t *>(c.text), n), c.crc) << c.text;
    }
    uint8_t d[32];
    sha256_compute(c.text, n, d);
    EXPECT_EQ(hex(d), c.sha) << c.text;
  }
}

TEST(Hashes, UpdateContinuesWithoutInitialValueOrInversion) {
  const char *a = "hello, ";
  const char *b = "cartridge";
  // Seeding with 0xFFFFFFFF and inverting only the final value reproduces crc32_compute, so
  // crc32_update neither inverts its start nor its result.
  uint32_t running = crc32_update(0xFFFFFFFFu, a, strlen(a));
  running = crc32_update(running, b, strlen(b));
  EXPECT_EQ(~running, crc32_compute("hello, cartridge", 16));
  // A zero-length update hands back its start value unchanged.
  EXPECT_EQ(crc32_update(0x12345678u, "", 0), 0x12345678u);
  // A start of 0 (as the presentation log uses it) is not the standard CRC.
  EXPECT_NE(crc32_update(0, "abc", 3), crc32_compute("abc", 3));
}

// Random buffers at every length around the 64-byte block and the 55/56-byte
// padding boundary, hashed here and by Python's zlib and hashlib.
TEST(Hashes, MatchPythonAroundBlockBoundaries) {
  if (!python_available()) PREREQUISITE_MISSING("python3 with zlib/hashlib not found");
  std::vector<size_t> lengths;
  // Takes base-9 through base+9 for each base and drops the negative lengths, which only base 0
  // produces. That gives 10 + 5 x 19 = 105 lengths, plus the 100000-byte buffer.
  for (size_t base : {0, 64, 128, 192, 1024, 4096})
    for (int d = -9; d <= 9; d++)
      if ((long)base + d >= 0) lengths.push_back(base + d);
  lengths.push_back(100000);
  // A fixed seed makes a failing length repeat on every run.
  std::mt19937 rng(1234);
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::vector<std::vector<uint8_t>> bufs;
  std::string args;
  for (size_t i = 0; i < lengths.size(); i++) {
    std::vector<uint8_t> b(lengths[i]);
    for (uint8_t &x : b) x = (uint8_t)rng();
    std::string name = "buf" + std::to_string(i);
    ASSERT_TRUE(write_file(dir.file(name.c_str()), b.data(), b.size()));
    // Each path is wrapped in single quotes, so the script receives every file as one argument, in
    // the order of bufs.
    args += " '" + dir.file(name.c_str()) + "'";
    bufs.push_back(std::move(b));
  }
  bool ok = false;
  // The script prints one line per file: the CRC as eight hex digits, then the SHA-256 digest. The
  // lines are read back in the same order below.
  std::string out = run_python(dir,
                               "import sys, zlib, hashlib\n"
                               "for p in sys.argv[1:]:\n"
                               "    d = open(p, 'rb').read()\n"
                               "    print('%08x %s' % (zlib.crc32(d), hashlib.sha256(d).hexdigest()))\n",
                               args, &ok);
  ASSERT_TRUE(ok);
  std::istringstream lines(out);
  for (size_t i = 0; i < bufs.size(); i++) {
    std::string crc_hex, sha_hex;
    ASSERT_TRUE(lines >> crc_hex >> sha_hex) << "python gave too few lines";
    const std::vector<uint8_t> &b = bufs[i];
    uint32_t want = (uint32_t)std::stoul(crc_hex, nullptr, 16);
    EXPECT_EQ(crc32_compute(b.data(), b.size()), want) << "length " << b.size();
    EXPECT_EQ(crc32(b.data(), b.size()), want) << "length " << b.size();
    uint8_t d[32];
    sha256_compute(b.data(), b.size(), d);
    EXPECT_EQ(hex(d), sha_hex) << "length " << b.size();
  }
}

}  // namespace
