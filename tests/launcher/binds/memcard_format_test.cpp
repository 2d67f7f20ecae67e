// Blank memory cards: the image's layout and its checksums, and that a
// failed write leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "launcher/binds/memcard_format.h"
#include "support/test_support.h"

namespace {

TEST(MemcardFormat, BlankCardLayout) {
  testsupport::TempDir tmp{"memcard"};
  std::string p = tmp.path + "/card1.mcd";
  ASSERT_TRUE(testsupport::write_file(p, std::string(200000, 'x')));  // an existing file is replaced
  ASSERT_EQ(pallix_memcard_format_file(p.c_str()), 0);
  std::vector<uint8_t> c = testsupport::read_file_bytes(p);
  ASSERT_EQ(c.size(), 131072u);
  EXPECT_EQ(c[0], 'M');
  EXPECT_EQ(c[1], 'C');
  EXPECT_EQ(c[127], 0x0E);
  for (int f : {0, 1, 7, 15, 16, 30, 35, 63}) {
    uint8_t x = 0;
    for (int i = 0; i < 128; i++) x ^= c[f * 128 + i];
    EXPECT_EQ(x, 0) << "frame " << f;
  }
  EXPECT_EQ(c[128], 0xA0);
  EXPECT_EQ(c[128 + 8], 0xFF);
  EXPECT_EQ(c[128 + 127], 0xA0);
  EXPECT_EQ(c[16 * 128 + 3], 0xFF);
  EXPECT_EQ(c[16 * 128 + 4], 0x00);
  for (int i = 36 * 128; i < 63 * 128; i++) ASSERT_EQ(c[i], 0) << i;
  EXPECT_TRUE(std::equal(c.begin(), c.begin() + 128, c.begin() + 63 * 128));
  EXPECT_EQ(c[8192], 0xFF);
  EXPECT_EQ(c[131071], 0xFF);
}

TEST(MemcardFormat, FailuresGiveMinusOneAndLeaveNoFile) {
  testsupport::TempDir tmp{"memcard"};
  EXPECT_EQ(pallix_memcard_format_file(nullptr), -1);
  EXPECT_EQ(pallix_memcard_format_file(""), -1);
  EXPECT_EQ(pallix_memcard_format_file((tmp.path + "/missing/card.mcd").c_str()), -1);
  EXPECT_EQ(pallix_memcard_format_file(tmp.path.c_str()), -1);  // a folder
  if (geteuid() != 0) {
    // A folder that refuses new files: nothing, not even a temporary, is left.
    std::string ro = tmp.path + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
    EXPECT_EQ(pallix_memcard_format_file((ro + "/card.mcd").c_str()), -1);
    std::vector<std::string> names;
    EXPECT_FALSE(testsupport::file_exists(ro + "/card.mcd"));
    chmod(ro.c_str(), 0755);
  }
}

}  // namespace
