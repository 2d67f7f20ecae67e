// The crash layer in children: access kinds of real faults, the dump file,
// and the other threads' stacks gathered within the time limit.
#include <atomic>
#include <functional>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/platform_crash.h"
#include "support/test_support.h"

namespace {

// Kept in a global because the crash handler only receives the info pointer; SetUp sets it before
// each test, and the forked child inherits it.
std::string g_dump_path;

// Runs in the faulting child. It writes the dump, then prints one line on stderr that EXPECT_EXIT
// matches. The kinds array order must follow the access values, since the cases expect kAccessRead
// to print "read", and so on.
void write_dump_and_report(const PlatformCrashInfo *info) {
  platform_write_crash_dump(g_dump_path.c_str(), info);
  const char *kinds[] = {"read", "write", "execute"};
  char line[96];
  int n = snprintf(line, sizeof(line), "access=%s addr_is_0x10=%d\n", kinds[info->access],
                   info->fault_addr == 0x10 ? 1 : 0);
  if (write(2, line, (size_t)n) < 0) {
  }
}

class PlatformCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the fast style, gtest forks and runs the statement directly in the child, so the child
    // keeps this test's state.
    GTEST_FLAG_SET(death_test_style, "fast");
    dir_ = tmp_.path;
    g_dump_path = dir_ + "/crash.dmp";
  }
  testsupport::TempDir tmp_{"corvane-crash"};
  std::string dir_;
};

// noinline and the volatile pointer keep the load at the given address, so the fault really
// happens at 0x10.
__attribute__((noinline)) void read_at(uintptr_t addr) {
  volatile int *p = (volatile int *)addr;
  (void)*p;
}
__attribute__((noinline)) void write_at(uintptr_t addr) {
  volatile int *p = (volatile int *)addr;
  *p = 1;
}
__attribute__((noinline)) void call_at(uintptr_t addr) {
  // A volatile function pointer forces a real jump to 0x10, which gives an execute fault rather
  // than a read.
  void (*volatile fn)(void) = (void (*)(void))addr;
  fn();
}

TEST_F(PlatformCrash, FaultsReportTheirAccessKindAndAddress) {
  struct Case {
    void (*fault)(uintptr_t);
    const char *expect;
    int access;
  };
  const Case cases[] = {
      {read_at, "access=read addr_is_0x10=1", kAccessRead},
      {write_at, "access=write addr_is_0x10=1", kAccessWrite},
      {call_at, "access=execute addr_is_0x10=1", kAccessExecute},
  };
  for (const Case &c : cases) {
    // Removing the old dump first means a dump that reads back can only have come from this case's
    // child.
    std::filesystem::remove(g_dump_path);
    EXPECT_EXIT(
        {
          platform_crash_install(write_dump_and_report, write_dump_and_report);
          c.fault(0x10);
        },
        ::testing::KilledBySignal(SIGSEGV), c.expect);
    PlatformDumpSummary dump;
    ASSERT_TRUE(platform_read_crash_dump(g_dump_path.c_str(), &dump)) << c.expect;
    EXPECT_EQ(dump.crash.signo, SIGSEGV);
    EXPECT_EQ(dump.crash.access, c.access);
    EXPECT_EQ(dump.crash.fault_addr, 0x10u);
    // Only the child's main thread faults, and its thread id equals the process id.
    EXPECT_EQ(dump.crash.pid, dump.crash.tid);  // the main thread of the child
  }
}

TEST_F(PlatformCrash, AStackOverflowStillReachesTheHandler) {
  EXPECT_EXIT(
      {
        platform_crash_install(write_dump_and_report, write_dump_and_report);
        std::function<int(int)> deep = [&](int n) -> int {
          // Each level holds a 4096-byte volatile buffer, so the recursion soon runs past the
          // thread's stack.
          volatile char pad[4096];
          pad[0] = (char)n;
          // Adding pad[0] after the call stops it from being a tail call, so every frame stays on
          // the stack.
          return deep(n + 1) + pad[0];
        };
        deep(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "access=write");
  PlatformDumpSummary dump;
  EXPECT_TRUE(platform_read_crash_dump(g_dump_path.c_str(), &dump));
}

TEST(PlatformCrashDump, NotADumpIsRefused) {
  char t[] = "/tmp/corvane-notdump-XXXXXX";
  int fd = mkstemp(t);
  ASSERT_GE(fd, 0);
  // The file has the right length to look like a dump header, but its contents must still be
  // refused.
  ASSERT_EQ(write(fd, "CVCRASH2xxxxxxxx", 16), 16);
  close(fd);
  PlatformDumpSummary dump;
  EXPECT_FALSE(platform_read_crash_dump(t, &dump));
  EXPECT_FALSE(platform_read_crash_dump("/no/such/file", &dump));
  unlink(t);
}

// Counts threads that have entered corvane_test_parked_worker; the main thread waits for 2 before
// capturing.
std::atomic<int> g_parked{0};
std::atomic<bool> g_release{false};

}  // namespace

// Exported, so its frame has a name to find.
extern "C" __attribute__((noinline)) void corvane_test_parked_worker(void) {
  // The counter goes up before the loop, so once it is counted the thread is already inside the
  // frame the capture must find.
  g_parked++;
  while (!g_release.load())
    usleep(1000);
}

namespace {

TEST(PlatformThreads, OtherThreadsAnswerAndDeafOnesAreLeftOut) {
  platform_crash_install(nullptr, nullptr);
  g_release = false;
  g_parked = 0;
  pthread_t worker;
  ASSERT_EQ(pthread_create(
                &worker, nullptr,
                [](void *) -> void * {
                  pthread_setname_np(pthread_self(), "parked");
                  corvane_test_parked_worker();
                  return nullptr;
                },
                nullptr),
            0);
  pthread_t deaf;
  ASSERT_EQ(pthread_create(
                &deaf, nullptr,
                [](void *) -> void * {
                  sigset_t all;
                  sigfillset(&all);
                  // With every signal blocked, this thread cannot answer a capture request. The
                  // test expects it to be left out without marking the capture as failed.
                  pthread_sigmask(SIG_BLOCK, &all, nullptr);
                  pthread_setname_np(pthread_self(), "deaf");
                  corvane_test_parked_worker();
                  return nullptr;
                },
                nullptr),
            0);
  while (g_parked.load() < 2)
    usleep(1000);

  const PlatformThreadStack *threads = nullptr;
  // Starting at true proves that platform_capture_threads actually clears it.
  bool failed = true;
  int n = platform_capture_threads(nullptr, 1.0, &threads, &failed);
  EXPECT_FALSE(failed);
  bool saw_parked = false, saw_deaf = false;
  for (int i = 0; i < n; i++) {
    if (!strcmp(threads[i].name, "parked")) {
      saw_parked = true;
      EXPECT_NE(threads[i].pc, 0u);
      bool found = false;
      for (int f = 0; f < threads[i].frame_count; f++) {
        const char *name, *file;
        platform_symbolize(threads[i].frames[f], &name, &file);
        found = found || !strcmp(name, "corvane_test_parked_worker");
      }
      EXPECT_TRUE(found) << "no parked_worker frame";
    }
    saw_deaf = saw_deaf || !strcmp(threads[i].name, "deaf");
  }
  EXPECT_TRUE(saw_parked);
  EXPECT_FALSE(saw_deaf);
  EXPECT_EQ(threads[0].tid, platform_gettid());  // the caller comes first
  // The workers are released and joined before the crash layer is uninstalled, so no thread is
  // still parked.
  g_release = true;
  pthread_join(worker, nullptr);
  pthread_join(deaf, nullptr);
  platform_crash_uninstall();
}

}  // namespace
