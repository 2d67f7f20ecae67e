#include "runtime/rtl/battery_ram.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
  // No file (and no backup to take back): battery RAM stays.
  unlink("saves/save.srm");
  unlink("saves/save.srm.bak");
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

// A kill at any point of a write leaves "save.srm" in place with the old or
// the new bytes, and the next start reads one of them. Each child process
// dies at one step of the publish.
TEST_F(BatteryRam, KillDuringAWriteNeverLeavesTheSaveMissing) {
  ASSERT_TRUE(RtlWriteSram());
  const std::vector<uint8_t> old_bytes = sram();
  for (RtlPublishStep step : {kRtlPublishStepWritten, kRtlPublishStepBackedUp}) {
    SCOPED_TRACE(step);
    fill(0x66);
    static RtlPublishStep s_kill_at;
    s_kill_at = step;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      rtl_publish_set_step_hook([](RtlPublishStep at) {
        if (at == s_kill_at) _exit(0);
      });
      RtlTryWriteSram();
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);  // died at the step
    EXPECT_EQ(read_bytes("saves/save.srm"), old_bytes);
    fill(0);
    RtlReadSram();
    EXPECT_EQ(sram(), old_bytes);
  }
  // The interrupted write is followed by a good one.
  fill(0x67);
  EXPECT_TRUE(RtlTryWriteSram());
  EXPECT_EQ(read_bytes("saves/save.srm"), sram());
  EXPECT_EQ(read_bytes("saves/save.srm.bak"), old_bytes);
}

// What an interrupted publish of an earlier build left behind: no
// "save.srm", and a backup and/or a temporary file. The start takes the
// newest complete copy back and says so.
TEST_F(BatteryRam, StartTakesBackALeftoverBackupOrTemporaryFile) {
  const std::vector<uint8_t> bak(16, 0xB0), tmp(16, 0x70), short_tmp(5, 0x75);
  struct Case {
    const char *what;
    const std::vector<uint8_t> *bak, *tmp;
    const std::vector<uint8_t> *expect;  // null: battery RAM unchanged
    const char *from;
  };
  const Case cases[] = {
      {"complete temporary and backup", &bak, &tmp, &tmp, "saves/save.srm.tmp"},
      {"short temporary and backup", &bak, &short_tmp, &bak, "saves/save.srm.bak"},
      {"backup alone", &bak, nullptr, &bak, "saves/save.srm.bak"},
      {"complete temporary alone", nullptr, &tmp, &tmp, "saves/save.srm.tmp"},
      {"short temporary alone", nullptr, &short_tmp, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(system("rm -rf saves && mkdir saves"), 0);
    if (c.bak) {
      ASSERT_TRUE(write_bytes("saves/save.srm.bak", *c.bak));
    }
    if (c.tmp) {
      ASSERT_TRUE(write_bytes("saves/save.srm.tmp", *c.tmp));
    }
    fill(0x11);
    std::string err = capture_stderr([] { RtlReadSram(); });
    if (!c.expect) {
      EXPECT_EQ(sram(), std::vector<uint8_t>(16, 0x11));
      EXPECT_FALSE(platform_file_exists("saves/save.srm"));
      continue;
    }
    EXPECT_EQ(sram(), *c.expect);
    EXPECT_EQ(read_bytes("saves/save.srm"), *c.expect);
    EXPECT_NE(err.find(std::string("saves/save.srm was missing; restored it from ") + c.from), std::string::npos)
        << err;
    if (c.bak) {
      EXPECT_EQ(read_bytes("saves/save.srm.bak"), *c.bak);  // the backup stays
    }
  }
}

// A write while "save.srm" is missing never removes the backup: it may be
// the last good copy of a save this run did not load.
TEST_F(BatteryRam, WriteWithoutABatteryFileKeepsTheBackup) {
  ASSERT_EQ(mkdir("saves", 0700), 0);
  const std::vector<uint8_t> bak(16, 0xB1);
  ASSERT_TRUE(write_bytes("saves/save.srm.bak", bak));
  fill(0);
  EXPECT_TRUE(RtlTryWriteSram());
  EXPECT_EQ(read_bytes("saves/save.srm"), sram());
  EXPECT_EQ(read_bytes("saves/save.srm.bak"), bak);
}

// A start that could not load "save.srm" whole (short, or unreadable) plays
// other bytes than the player's save; its write must not rotate the older
// good backup away: that is kept under a name no rotation touches, and the
// note says where.
TEST_F(BatteryRam, WriteAfterAnUnloadedFileKeepsTheOlderBackup) {
  const std::vector<uint8_t> good(16, 0xB2);
  struct Case {
    const char *what;
    std::vector<uint8_t> current;  // "save.srm" at start
    bool unreadable;               // a folder in its place
    const char *why;
  };
  const Case cases[] = {
      {"short file", std::vector<uint8_t>(5, 0x55), false, "it held 5 of 16 bytes"},
      {"empty file", {}, false, "it held 0 of 16 bytes"},
      {"unreadable", {}, true, "it is a folder"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(system("rm -rf saves && mkdir saves"), 0);
    ASSERT_TRUE(write_bytes("saves/save.srm.bak", good));
    if (c.unreadable) {
      ASSERT_EQ(mkdir("saves/save.srm", 0700), 0);
    } else {
      ASSERT_TRUE(write_bytes("saves/save.srm", c.current));
    }
    // An earlier incident's kept copy is never overwritten.
    ASSERT_TRUE(write_bytes("saves/save.srm.kept-1", {9}));
    fill(0x11);
    capture_stderr([] { RtlReadSram(); });
    if (c.unreadable) {
      ASSERT_EQ(rmdir("saves/save.srm"), 0);  // the disk is usable again
    }
    fill(0x66);
    std::string err = capture_stderr([] { EXPECT_TRUE(RtlTryWriteSram()); });
    EXPECT_NE(err.find(std::string("this run did not load saves/save.srm (") + c.why), std::string::npos) << err;
    EXPECT_NE(err.find("its earlier backup saves/save.srm.bak is kept as saves/save.srm.kept-2"), std::string::npos)
        << err;
    EXPECT_EQ(read_bytes("saves/save.srm.kept-2"), good);
    EXPECT_EQ(read_bytes("saves/save.srm.kept-1"), std::vector<uint8_t>{9});
    EXPECT_EQ(read_bytes("saves/save.srm"), sram());
    // Later writes rotate as usual; the kept copy stays.
    fill(0x77);
    err = capture_stderr([] { EXPECT_TRUE(RtlTryWriteSram()); });
    EXPECT_EQ(err.find("did not load"), std::string::npos) << err;
    EXPECT_EQ(read_bytes("saves/save.srm.bak"), std::vector<uint8_t>(16, 0x66));
    EXPECT_EQ(read_bytes("saves/save.srm.kept-2"), good);
  }
  // A start that loaded the file whole rotates without keeping anything.
  ASSERT_EQ(system("rm -rf saves && mkdir saves"), 0);
  ASSERT_TRUE(write_bytes("saves/save.srm.bak", good));
  ASSERT_TRUE(write_bytes("saves/save.srm", std::vector<uint8_t>(16, 0x33)));
  RtlReadSram();
  EXPECT_TRUE(RtlTryWriteSram());
  EXPECT_FALSE(platform_file_exists("saves/save.srm.kept-1"));
  EXPECT_EQ(read_bytes("saves/save.srm.bak"), std::vector<uint8_t>(16, 0x33));
}

// On a full disk the legacy file is not "migrated": no empty battery file
// is left behind, this run plays the legacy bytes, and the next start tries
// again.
TEST_F(BatteryRam, LegacyMigrationOnAFullDiskIsRetried) {
  ASSERT_EQ(mkdir("saves", 0700), 0);
  const std::vector<uint8_t> legacy(16, 0x77);
  ASSERT_TRUE(write_bytes("saves/thistle.srm", legacy));
  ASSERT_EQ(symlink("/dev/full", "saves/save.srm.tmp"), 0);
  fill(0);
  std::string err = capture_stderr([] { RtlReadSram(); });
  EXPECT_EQ(err.find("migrated legacy"), std::string::npos) << err;
  EXPECT_NE(err.find("unable to migrate legacy saves/thistle.srm -> saves/save.srm"), std::string::npos) << err;
  EXPECT_FALSE(platform_file_exists("saves/save.srm"));
  EXPECT_EQ(sram(), legacy);

  // Space again: the next start migrates.
  unlink("saves/save.srm.tmp");
  fill(0);
  err = capture_stderr([] { RtlReadSram(); });
  EXPECT_NE(err.find("[saves] migrated legacy saves/thistle.srm -> saves/save.srm"), std::string::npos) << err;
  EXPECT_EQ(read_bytes("saves/save.srm"), legacy);
  EXPECT_EQ(sram(), legacy);
}

// A FIFO in the place of the battery file (or of the legacy one) would hold
// the start in its open, and a device would never end: both are refused
// with a note, battery RAM stays as it was, and the write at exit still
// publishes a regular file. Each run is bounded so a reader that waits again
// fails instead of hanging the suite.
TEST_F(BatteryRam, AFileThatIsNotRegularIsRefusedAtOnce) {
  struct Case {
    const char *what;
    const char *path;  // made a FIFO or a link to /dev/zero
    bool fifo;
    const char *message;
  };
  const Case cases[] = {
      {"FIFO", "saves/save.srm", true,
       "[saves] saves/save.srm is not loaded: it is a FIFO (named pipe), not a regular file"},
      {"device", "saves/save.srm", false, "[saves] saves/save.srm is not loaded: it is a device, not a regular file"},
      {"legacy FIFO", "saves/thistle.srm", true,
       "[saves] cannot migrate legacy saves/thistle.srm: is a FIFO (named pipe), not a regular file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(system("rm -rf saves && mkdir saves"), 0);
    ASSERT_EQ(c.fifo ? mkfifo(c.path, 0600) : symlink("/dev/zero", c.path), 0);
    testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          fill(0x11);
          RtlReadSram();
          if (sram() != std::vector<uint8_t>(16, 0x11)) return 2;
          fill(0x5A);
          return RtlTryWriteSram() ? 0 : 3;
        },
        10);
    ASSERT_TRUE(run.finished) << "the start waited on " << c.path;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    struct stat st;
    ASSERT_EQ(stat("saves/save.srm", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_bytes("saves/save.srm"), std::vector<uint8_t>(16, 0x5A));
  }
}

}  // namespace
