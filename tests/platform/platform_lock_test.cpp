// Advisory locks between programs: one holder at a time, a bounded wait, the
// lock gone with a holder that dies, and nothing but a regular file used as
// the lock file.
#include "platform/platform_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using testsupport::TempDir;

// A child that takes the lock, tells the parent through a pipe, then holds
// it for `hold_ms` (or until killed) before it exits.
pid_t hold_in_child(const std::string &path, int hold_ms) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    PlatformFileLock lock;
    const char ok = platform_lock_file(path.c_str(), 0, &lock, nullptr) == kPlatformLockHeld ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    usleep(hold_ms * 1000);
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  const bool held = read(ready[0], &ok, 1) == 1 && ok == 'y';
  close(ready[0]);
  if (!held) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

TEST(PlatformLock, OneHolderAtATimeAndTheLockDiesWithItsHolder) {
  TempDir t;
  const std::string path = t.file("root.lock");

  PlatformFileLock first, second;
  ASSERT_EQ(platform_lock_file(path.c_str(), 0, &first, nullptr), kPlatformLockHeld);
  // A second taker in the same process waits like any other program.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(platform_lock_file(path.c_str(), 100, &second, nullptr), kPlatformLockBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100)) << "the wait was not kept";
  EXPECT_EQ(second.fd, -1);
  platform_unlock_file(&first);
  ASSERT_EQ(platform_lock_file(path.c_str(), 0, &second, nullptr), kPlatformLockHeld);
  platform_unlock_file(&second);
  platform_unlock_file(&second);  // not held: nothing

  // A holder killed while it holds the lock leaves it free.
  pid_t holder = hold_in_child(path, 60000);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(platform_lock_file(path.c_str(), 0, &first, nullptr), kPlatformLockBusy);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(platform_lock_file(path.c_str(), 0, &first, nullptr), kPlatformLockHeld);
  platform_unlock_file(&first);

  // A waiter gets the lock as soon as the holder is done.
  holder = hold_in_child(path, 200);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(platform_lock_file(path.c_str(), 20000, &first, nullptr), kPlatformLockHeld);
  platform_unlock_file(&first);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << "the lock file stays for the next taker";
}

TEST(PlatformLock, OnlyARegularFileServesAsTheLockFile) {
  TempDir t;
  const std::string fifo = t.file("fifo.lock"), folder = t.file("folder.lock"), link = t.file("link.lock");
  const std::string elsewhere = t.file("elsewhere");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    PlatformReadStatus status;
  } cases[] = {
      {fifo, kPlatformReadIsFifo},
      {folder, kPlatformReadIsFolder},
      {link, kPlatformReadCannotOpen},
      {"/dev/null", kPlatformReadIsDevice},
      {t.file("missing/inside.lock"), kPlatformReadCannotOpen},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    PlatformFileLock lock;
    PlatformReadStatus status = kPlatformReadOk;
    EXPECT_EQ(platform_lock_file(c.path.c_str(), 0, &lock, &status), kPlatformLockRefused);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(lock.fd, -1);
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere)) << "a link was followed and a file made where it points";
}

}  // namespace
