#include "runtime/rtl/battery_ram.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform_paths.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/rtl/game_registration.h"
#include "session_fixture.h"

namespace {

// Runs inside a scratch folder with a 16-byte battery RAM of its own.
class BatteryRam : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path.empty());
    ASSERT_TRUE(platform_getcwd(cwd_, sizeof(cwd_)));
    ASSERT_EQ(chdir(dir_.path.c_str()), 0);
    saved_sram_ = g_sram;
    saved_size_ = g_sram_size;
    saved_game_ = g_rtl_game_info;
    game_.id = "thistle";
    g_rtl_game_info = &game_;
    fill(0x11);
    g_sram = sram_;
    g_sram_size = sizeof(sram_);
    RtlSetSaveRoot(nullptr);
  }
  void TearDown() override {
    g_sram = saved_sram_;
    g_sram_size = saved_size_;
    g_rtl_game_info = saved_game_;
    RtlSetSaveRoot(nullptr);
    ASSERT_EQ(chdir(cwd_), 0);
  }
  void fill(uint8_t v) { memset(sram_, v, sizeof(sram_)); }
  std::vector<uint8_t> sram() const { return std::vector<uint8_t>(sram_, sram_ + sizeof(sram_)); }

  TempFolder dir_;
  uint8_t sram_[16];
  GameInfo game_ = {};

 private:
  char cwd_[4096];
  uint8_t *saved_sram_;
  uint32_t saved_size_;
  const GameInfo *saved_game_;
};

std::string capture_stderr(const std::function<void()> &fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

TEST_F(BatteryRam, SaveRootIsTrimmedAndBounded) {
  struct Case {
    const char *given;
    std::string stored;
  };
  const Case cases[] = {
      {"saves/variant//", "saves/variant"}, {"/", "/"},    {"a\\\\", "a"}, {"//", "/"},
      {nullptr, "saves"},                   {"", "saves"}, {"x", "x"},
  };
  for (const Case &c : cases) {
    RtlSetSaveRoot(c.given);
    EXPECT_EQ(RtlSaveRoot(), c.stored) << (c.given ? c.given : "(null)");
  }
  RtlSetSaveRoot(std::string(200, 'r').c_str());
  EXPECT_EQ(strlen(RtlSaveRoot()), 95u);
  RtlSetSaveRoot("saves/p1");
  char path[128];
  EXPECT_EQ(RtlSramFilePath(path, sizeof(path)), (int)strlen("saves/p1/save.srm"));
  EXPECT_STREQ(path, "saves/p1/save.srm");
}

TEST_F(BatteryRam, SaveFoldersAreCreatedParentFirst) {
  RtlSetSaveRoot("saves/p1");
  EXPECT_TRUE(RtlEnsureSaveDir());
  EXPECT_TRUE(platform_is_dir("saves/p1"));
  EXPECT_TRUE(RtlEnsureSaveDir());  // existing folders are fine
  RtlSetSaveRoot("other");
  EXPECT_TRUE(RtlEnsureSaveDir());
  EXPECT_TRUE(platform_is_dir("other"));
}

TEST_F(BatteryRam, WritesRotateThePreviousFileIntoBackup) {
  EXPECT_TRUE(RtlWriteSram());
  EXPECT_EQ(read_bytes("saves/save.srm"), sram());
  EXPECT_FALSE(platform_file_exists("saves/save.srm.bak"));
  const std::vector<uint8_t> first = sram();
  fill(0x22);
  EXPECT_TRUE(RtlTryWriteSram());
  EXPECT_EQ(read_bytes("saves/save.srm"), sram());
  EXPECT_EQ(read_bytes("saves/save.srm.bak"), first);
  EXPECT_FALSE(platform_file_exists("saves/save.srm.tmp"));

  // Reading back: a short file fills the start and says so.
  fill(0x33);
  RtlReadSram();
  EXPECT_EQ(sram(), std::vector<uint8_t>(16, 0x22));
  ASSERT_TRUE(write_bytes("saves/save.srm", {1, 2, 3}));
  fill(0x44);
  std::string err = capture_stderr([] { RtlReadSram(); });
  EXPECT_NE(err.find("Error reading saves/save.srm"), std::string::npos);
  std::vector<uint8_t> expect(16, 0x44);
  expect[0] = 1, expect[1] = 2, expect[2] = 3;
  EXPECT_EQ(sram(), expect);
  // No file: battery RAM stays.
  unlink("saves/save.srm");
  RtlReadSram();
  EXPECT_EQ(sram(), expect);
}

TEST_F(BatteryRam, FailedWritesKeepThePreviousFile) {
  ASSERT_TRUE(RtlWriteSram());
  const std::vector<uint8_t> before = sram();
  fill(0x55);

  // The flush fails as on a full disk.
  ASSERT_EQ(symlink("/dev/full", "saves/save.srm.tmp"), 0);
  std::string err = capture_stderr([&] { EXPECT_FALSE(RtlTryWriteSram()); });
  EXPECT_NE(err.find("Unable to write saves/save.srm.tmp"), std::string::npos);
  EXPECT_EQ(read_bytes("saves/save.srm"), before);
  struct stat st;
  EXPECT_NE(lstat("saves/save.srm.tmp", &st), 0);  // the temporary is gone

  // The previous file cannot move to a backup that is a non-empty folder.
  ASSERT_EQ(mkdir("saves/save.srm.bak", 0700), 0);
  ASSERT_TRUE(write_bytes("saves/save.srm.bak/keep", {9}));
  err = capture_stderr([&] { EXPECT_FALSE(RtlTryWriteSram()); });
  EXPECT_NE(err.find("Unable to rotate saves/save.srm to saves/save.srm.bak"), std::string::npos);
  EXPECT_EQ(read_bytes("saves/save.srm"), before);
  EXPECT_FALSE(platform_file_exists("saves/save.srm.tmp"));
}

TEST_F(BatteryRam, LegacyFileMigratesOnceIntoTheDefaultRootOnly) {
  ASSERT_EQ(mkdir("saves", 0700), 0);
  const std::vector<uint8_t> legacy(16, 0x77);
  ASSERT_TRUE(write_bytes("saves/thistle.srm", legacy));

  RtlSetSaveRoot("saves/p1");
  RtlReadSram();
  EXPECT_FALSE(platform_file_exists("saves/p1/save.srm"));
  EXPECT_EQ(sram(), std::vector<uint8_t>(16, 0x11));

  RtlSetSaveRoot(nullptr);
  std::string err = capture_stderr([] { RtlReadSram(); });
  EXPECT_NE(err.find("[saves] migrated legacy saves/thistle.srm -> saves/save.srm"), std::string::npos);
  EXPECT_EQ(sram(), legacy);
  EXPECT_TRUE(platform_file_exists("saves/thistle.srm"));  // the legacy file stays

  // An existing battery file is never overwritten.
  ASSERT_TRUE(write_bytes("saves/save.srm", std::vector<uint8_t>(16, 0x88)));
  err = capture_stderr([] { RtlMigrateLegacySram("thistle"); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_bytes("saves/save.srm"), std::vector<uint8_t>(16, 0x88));
}

TEST_F(BatteryRam, NoBatteryRamWritesNothing) {
  g_sram_size = 0;
  EXPECT_TRUE(RtlTryWriteSram());
  EXPECT_FALSE(platform_file_exists("saves/save.srm"));
}

}  // namespace
