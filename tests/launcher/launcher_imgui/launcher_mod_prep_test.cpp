/*
 * Tests LauncherModPreparation, which runs a mod provider's commit either at once on the calling
 * thread or as a job on a worker thread. Fake is a provider table whose callbacks record their
 * calls and can throw a chosen kind of exception. The tests call prepare_if_changed while idle and
 * launch for PLAY, then read busy, ok, failed, error_text and error_message. A queued job must be
 * started with start() and then polled with collect() until it returns true; RunJob does both.
 */
#include "launcher/launcher_imgui/launcher_mod_prep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// A provider that records its calls and behaves as the test says.
struct Fake {
  // kNone does not throw. kStd throws a runtime_error with a message, kStdEmpty throws one with an
  // empty message, and kOther throws an int, which is not a standard exception.
  enum Throw { kNone, kStd, kStdEmpty, kOther };
  int commit_result = 1;
  Throw commit_throws = kNone;
  int commit_delay_ms = 0;
  std::string error;  // what error() says ("" : empty text)
  bool has_error_fn = true;
  int prepare_result = 0;
  Throw prepare_throws = kNone;
  Throw token_throws = kNone;
  Throw error_throws = kNone;
  // plan_token returns this value. A later test changes it to make the preparation prepare again;
  // it is only compared, never dereferenced.
  const void *token = (const void *)0x10;

  // commits and commit_finished are atomic because the commit may run on the worker while the test
  // thread polls them.
  std::atomic<int> commits{0};
  int prepares = 0, tokens = 0, last_for_launch = -1;
  std::string last_path;
  std::thread::id commit_thread;
  std::atomic<bool> commit_finished{false};
  // Every callback is a captureless lambda that finds its Fake through user_data, so a Fake must
  // stay at one address while its table is in use.
  RecompLauncherCModProvider table{};

  static void Raise(Throw t) {
    if (t == kStd)
      throw std::runtime_error("provider said no");
    if (t == kStdEmpty)
      throw std::runtime_error("");
    if (t == kOther)
      throw 42;
  }
  static Fake &Of(void *user) { return *(Fake *)user; }

  // Only an async Fake gets prepare and plan_token; with async false both stay null.
  explicit Fake(bool async) {
    table.user_data = this;
    table.async_prepare = async ? 1 : 0;
    table.commit = [](void *u, const char *path) {
      Fake &f = Of(u);
      f.commit_thread = std::this_thread::get_id();
      f.last_path = path;
      f.commits++;
      if (f.commit_delay_ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(f.commit_delay_ms));
      f.commit_finished = true;
      // The call is recorded and commit_finished is set before the raise, so a throwing commit
      // still counts as made.
      Raise(f.commit_throws);
      return f.commit_result;
    };
    table.error = [](void *u) -> const char * {
      Raise(Of(u).error_throws);
      return Of(u).error.c_str();
    };
    if (async) {
      table.prepare = [](void *u, const char *path, const char *effective, int for_launch) {
        Fake &f = Of(u);
        f.prepares++;
        f.last_for_launch = for_launch;
        // In these tests the effective path handed to prepare is expected to equal the requested
        // one.
        EXPECT_STREQ(path, effective);
        Raise(f.prepare_throws);
        return f.prepare_result;
      };
      table.plan_token = [](void *u, const RecompLauncherCModProvider *p) {
        Fake &f = Of(u);
        EXPECT_EQ(p, &f.table);
        f.tokens++;
        Raise(f.token_throws);
        return f.token;
      };
    }
  }
  // has_error_fn is applied at each call. Once it is false, table.error becomes null and stays
  // null, because the other branch only assigns the field to itself.
  const RecompLauncherCModProvider *p() {
    table.error = has_error_fn ? table.error : nullptr;
    return &table;
  }
};

// Starts the queued job and waits for the loop's collection.
void RunJob(LauncherModPreparation &prep) {
  // collect is polled up to 10000 times at 2 ms intervals, about 20 seconds. If the job is never
  // collected, busy stays true and the assertion fails.
  prep.start();
  for (int i = 0; i < 10000 && !prep.collect(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(prep.busy);
}

TEST(ModPreparation, ProviderWithoutBackgroundPreparationCommitsInLaunch) {
  // A 2000-character error shows the stored text is cut to its first 1023 characters.
  const std::string long_error(2000, 'e');
  struct Case {
    const char *what;
    int result;
    const char *error;  // null: no error function
    int want;
    std::string text;
  } cases[] = {
      {"success", 1, "", kModPrepDone, ""},
      {"failure with the provider's text", 0, "Package X needs Y.", kModPrepError, "Package X needs Y."},
      {"failure without a text", 0, "", kModPrepError, "The mod operation failed."},
      {"failure without an error function", 0, nullptr, kModPrepError, "The mod operation failed."},
      {"a text longer than 1023 characters", 0, long_error.c_str(), kModPrepError, long_error.substr(0, 1023)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Fake(false) gives no prepare or plan_token, so the idle call does nothing and launch commits
    // on the calling thread.
    Fake f(false);
    f.commit_result = c.result;
    f.has_error_fn = c.error != nullptr;
    f.error = c.error ? c.error : "";
    LauncherModPreparation prep;
    EXPECT_EQ(prep.prepare_if_changed(f.p(), false, "/g/rom.sfc"), kModPrepNothing);
    EXPECT_EQ(f.commits, 0);
    EXPECT_EQ(prep.launch(f.p(), false, "/g/rom.sfc"), c.want);
    EXPECT_EQ(f.commits, 1);
    EXPECT_EQ(f.commit_thread, std::this_thread::get_id());
    EXPECT_EQ(f.last_path, "/g/rom.sfc");
    EXPECT_EQ(prep.error_message(), c.text);
    EXPECT_FALSE(prep.busy);
  }
}

TEST(ModPreparation, LaunchAnswersWithoutCommitting) {
  LauncherModPreparation prep;
  // A null provider, or one without a commit, answers Done without asking for a plan token.
  EXPECT_EQ(prep.launch(nullptr, false, "/g/rom.sfc"), kModPrepDone);
  Fake f(true);
  f.table.commit = nullptr;
  EXPECT_EQ(prep.launch(&f.table, false, "/g/rom.sfc"), kModPrepDone);
  EXPECT_EQ(f.tokens, 0);
  // While a job is busy: 2, and nothing is asked or changed.
  Fake g(true);
  // busy is set by hand to stand in for a running job; neither call may then touch the provider or
  // the kept text.
  prep.busy = true;
  snprintf(prep.prep_error_text, sizeof(prep.prep_error_text), "kept");
  EXPECT_EQ(prep.launch(g.p(), false, "/g/rom.sfc"), kModPrepQueued);
  EXPECT_EQ(prep.prepare_if_changed(g.p(), false, "/g/rom.sfc"), kModPrepNothing);
  EXPECT_EQ(g.tokens + g.prepares + g.commits, 0);
  EXPECT_STREQ(prep.prep_error_text, "kept");
  prep.busy = false;
  // In game the commit is made on the spot even for a background provider,
  // with an absent path passed as empty.
  EXPECT_EQ(prep.launch(g.p(), true, nullptr), kModPrepDone);
  EXPECT_EQ(g.commits, 1);
  EXPECT_EQ(g.last_path, "");
  EXPECT_EQ(g.prepares, 0);
}

TEST(ModPreparation, IdlePreparationAsksOnlyWhenSomethingChanged) {
  Fake f(true);
  LauncherModPreparation prep;
  // A null or empty path never asks the provider.
  for (const char *path : {(const char *)nullptr, ""})
    EXPECT_EQ(prep.prepare_if_changed(f.p(), false, path), kModPrepNothing);
  EXPECT_EQ(prep.prepare_if_changed(f.p(), true, "/g/a.sfc"), kModPrepNothing);  // in game
  EXPECT_EQ(f.tokens, 0);

  // The first idle call with a path queues a job: prepare returned 0, for_launch is 0, and
  // start_requested is set for the loop's start().
  EXPECT_EQ(prep.prepare_if_changed(f.p(), false, "/g/a.sfc"), kModPrepQueued);
  EXPECT_EQ(f.last_for_launch, 0);
  EXPECT_FALSE(prep.for_launch);
  EXPECT_TRUE(prep.start_requested);
  RunJob(prep);
  EXPECT_TRUE(prep.ok);
  // The commit ran on a thread other than the test's, which shows the job went to the worker.
  EXPECT_NE(f.commit_thread, std::this_thread::get_id());
  EXPECT_EQ(f.last_path, "/g/a.sfc");
  // Same provider, path and token: nothing to do.
  EXPECT_EQ(prep.prepare_if_changed(f.p(), false, "/g/a.sfc"), kModPrepNothing);
  EXPECT_EQ(f.prepares, 1);
  // A new token or path prepares again; a ready plan needs no job.
  f.token = (const void *)0x20;
  f.prepare_result = 1;
  // The new token makes it prepare again, and a prepare result of 1 means the plan is ready, so it
  // answers Done without a job. The new path also prepares again, which makes three prepares
  // against one commit.
  EXPECT_EQ(prep.prepare_if_changed(f.p(), false, "/g/a.sfc"), kModPrepDone);
  EXPECT_EQ(prep.prepare_if_changed(f.p(), false, "/g/b.sfc"), kModPrepDone);
  EXPECT_EQ(f.prepares, 3);
  EXPECT_EQ(f.commits, 1);
  // A prepare that fails answers with the provider's text.
  f.prepare_result = 7;
  f.error = "Plan refused.";
  EXPECT_EQ(prep.prepare_if_changed(f.p(), false, "/g/c.sfc"), kModPrepError);
  EXPECT_STREQ(prep.error_message(), "Plan refused.");
}

TEST(ModPreparation, ThrowingCallbacksAreCaughtAndNotRetried) {
  struct Case {
    const char *what;
    Fake::Throw token, prepare;
    const char *text;
  } cases[] = {
      {"plan token, not a standard exception", Fake::kOther, Fake::kNone,
       "The mod preparation callback raised an exception."},
      {"plan token, standard exception", Fake::kStd, Fake::kNone, "provider said no"},
      {"prepare, standard exception without a message", Fake::kNone, Fake::kStdEmpty, "The mod operation failed."},
      {"prepare, not a standard exception", Fake::kNone, Fake::kOther,
       "The mod preparation callback raised an exception."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fake f(true);
    f.token_throws = c.token;
    f.prepare_throws = c.prepare;
    LauncherModPreparation prep;
    // A throwing token or prepare callback answers Error at once and marks failed, and the text
    // comes from the exception or a fixed sentence.
    EXPECT_EQ(prep.prepare_if_changed(f.p(), false, "/g/a.sfc"), kModPrepError);
    EXPECT_STREQ(prep.error_message(), c.text);
    EXPECT_TRUE(prep.failed);
    // The token count is remembered so the next call can show the same inputs are not retried.
    int asked = f.tokens;
    EXPECT_EQ(prep.prepare_if_changed(f.p(), false, "/g/a.sfc"), kModPrepNothing);
    EXPECT_EQ(f.tokens, asked);  // not asked again until something changes
    EXPECT_EQ(prep.prepare_if_changed(f.p(), false, "/g/b.sfc"), kModPrepError);
    EXPECT_EQ(f.tokens, asked + 1);
    // Play clears the failure and tries again.
    EXPECT_EQ(prep.launch(f.p(), false, "/g/b.sfc"), kModPrepError);
    EXPECT_STREQ(prep.error_message(), c.text);
    EXPECT_EQ(f.commits, 0);
  }
}

// Every provider call on the way to PLAY may throw (a commit that runs out of
// memory hashing a large cartridge, an error getter that fails in turn): each
// throw ends the operation with a text, never through the launcher.
TEST(ModPreparation, EveryProviderCallThatThrowsEndsWithAText) {
  enum Call { kCommit, kErrorAfterCommit, kPlanToken, kPrepare, kErrorAfterPrepare };
  struct Case {
    const char *what;
    bool async;  // background provider: the commit runs on the worker
    Call call;
    Fake::Throw throws;
    const char *text;
  } cases[] = {
      {"commit on the spot, standard", false, kCommit, Fake::kStd, "provider said no"},
      {"commit on the spot, other", false, kCommit, Fake::kOther, "The mod operation raised an exception."},
      {"commit on the spot, empty message", false, kCommit, Fake::kStdEmpty, "The mod operation failed."},
      {"error after a failed commit, standard", false, kErrorAfterCommit, Fake::kStd, "provider said no"},
      {"error after a failed commit, other", false, kErrorAfterCommit, Fake::kOther,
       "The mod operation raised an exception."},
      {"plan token", true, kPlanToken, Fake::kOther, "The mod preparation callback raised an exception."},
      {"prepare", true, kPrepare, Fake::kStd, "provider said no"},
      {"error after a refused prepare, other", true, kErrorAfterPrepare, Fake::kOther,
       "The mod preparation callback raised an exception."},
      {"commit on the worker", true, kCommit, Fake::kStd, "provider said no"},
      {"error after a failed commit on the worker", true, kErrorAfterCommit, Fake::kOther,
       "The mod operation raised an exception."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fake f(c.async);
    switch (c.call) {
      case kCommit: f.commit_throws = c.throws; break;
      case kErrorAfterCommit: f.commit_result = 0; f.error_throws = c.throws; break;
      case kPlanToken: f.token_throws = c.throws; break;
      case kPrepare: f.prepare_throws = c.throws; break;
      case kErrorAfterPrepare: f.prepare_result = 7; f.error_throws = c.throws; break;
    }
    LauncherModPreparation prep;
    // answer starts as Error, so if launch threw, the else branch still checks the text.
    int answer = kModPrepError;
    EXPECT_NO_THROW(answer = prep.launch(f.p(), false, "/g/big.sfc"));
    // A background provider queues and fails on the worker, while a provider without background
    // preparation fails on the spot. A failing commit or its error getter gives the "mod
    // operation" sentences, and a failing token, prepare or their error getter gives the
    // "preparation callback" sentence.
    if (answer == kModPrepQueued) {
      RunJob(prep);
      EXPECT_FALSE(prep.ok);
    } else {
      EXPECT_EQ(answer, kModPrepError);
    }
    EXPECT_STREQ(prep.error_message(), c.text);
    EXPECT_FALSE(prep.busy);
  }
}

TEST(ModPreparation, PlayQueuesABackgroundCommit) {
  Fake f(true);
  // The 30 ms delay keeps the job running, though busy is already true from the queue alone.
  f.commit_delay_ms = 30;
  LauncherModPreparation prep;
  EXPECT_EQ(prep.launch(f.p(), false, "/g/a.sfc"), kModPrepQueued);
  EXPECT_EQ(f.last_for_launch, 1);
  EXPECT_TRUE(prep.for_launch);
  EXPECT_TRUE(prep.busy);
  EXPECT_EQ(prep.launch(f.p(), false, "/g/a.sfc"), kModPrepQueued);  // still busy
  EXPECT_EQ(f.prepares, 1);
  // start clears start_requested. RunJob's own start() then has nothing requested and only polls
  // collect.
  prep.start();
  EXPECT_FALSE(prep.start_requested);
  RunJob(prep);
  EXPECT_TRUE(prep.ok);
  EXPECT_EQ(f.commits, 1);
  // A provider without prepare and plan token is queued directly.
  Fake g(true);
  // With prepare null, launch queues the commit directly without preparing.
  g.table.prepare = nullptr;
  g.commit_result = 0;
  g.error = "Conflict between two packages.";
  EXPECT_EQ(prep.launch(g.p(), false, "/g/b.sfc"), kModPrepQueued);
  RunJob(prep);
  EXPECT_FALSE(prep.ok);
  // error_text holds the worker's result, and error_message returns the same text.
  EXPECT_STREQ(prep.error_text, "Conflict between two packages.");
  EXPECT_STREQ(prep.error_message(), "Conflict between two packages.");
}

TEST(ModPreparation, WorkerOutcomes) {
  const std::string long_error(1500, 'x');
  struct Case {
    const char *what;
    int result;
    Fake::Throw throws;
    const char *error;
    bool ok;
    std::string text;
  } cases[] = {
      {"success", 1, Fake::kNone, "", true, ""},
      {"failure without a text", 0, Fake::kNone, "", false, "The mod operation failed."},
      {"failure with a long text", 0, Fake::kNone, long_error.c_str(), false, long_error.substr(0, 1023)},
      {"standard exception", 1, Fake::kStd, "", false, "provider said no"},
      {"standard exception, empty message", 1, Fake::kStdEmpty, "", false, "The mod operation failed."},
      {"other exception", 1, Fake::kOther, "", false, "The mod operation raised an exception."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fake f(true);
    f.commit_result = c.result;
    f.commit_throws = c.throws;
    f.error = c.error;
    LauncherModPreparation prep;
    // Each case queues directly and runs the commit on the worker; error_text gets the same
    // truncation and fallback sentences as the on-the-spot path.
    ASSERT_EQ(prep.queue(f.p(), "/g/a.sfc", true), kModPrepQueued);
    RunJob(prep);
    EXPECT_EQ(prep.ok, c.ok);
    EXPECT_EQ(std::string(prep.error_text), c.text);
  }
  // Queueing while busy or without commit is an error with a text, and the
  // running job's own text is left alone.
  Fake f(true);
  LauncherModPreparation prep;
  // A null path is stored as an empty game_path, and the job stays busy until RunJob below.
  ASSERT_EQ(prep.queue(f.p(), nullptr, false), kModPrepQueued);
  EXPECT_EQ(prep.game_path, "");
  // A second queue while busy is refused with the fixed sentence; afterwards for_launch reads
  // true.
  EXPECT_EQ(prep.queue(f.p(), "/g/b.sfc", true), kModPrepError);
  EXPECT_STREQ(prep.error_message(), "The mod operation failed.");
  EXPECT_TRUE(prep.for_launch);
  // The first job is run and collected so prep is idle when it is destroyed.
  RunJob(prep);
}

TEST(ModPreparation, AThreadThatCannotStartEndsTheJobAsFailed) {
  Fake f(true);
  LauncherModPreparation prep;
  ASSERT_EQ(prep.queue(f.p(), "/g/a.sfc", true), kModPrepQueued);
  // The hook makes the next thread creation fail. start() then marks the job done and failed but
  // leaves busy true until collect() ends it.
  launcher_mod_prep_fail_next_thread_for_tests();
  prep.start();
  EXPECT_TRUE(prep.busy);
  EXPECT_TRUE(prep.done);
  EXPECT_TRUE(prep.collect());
  EXPECT_FALSE(prep.ok);
  EXPECT_NE(std::string(prep.error_text), "");
  EXPECT_EQ(f.commits, 0);
  prep.start();  // nothing requested: nothing happens
  EXPECT_FALSE(prep.busy);
}

TEST(ModPreparation, DestroyingWaitsForTheWorker) {
  Fake f(true);
  f.commit_delay_ms = 80;
  // prep is held in a unique_ptr so reset() can destroy it while the worker is still inside
  // commit.
  auto prep = std::make_unique<LauncherModPreparation>();
  ASSERT_EQ(prep->queue(f.p(), "/g/a.sfc", true), kModPrepQueued);
  prep->start();
  // The wait lasts until commit has begun, so destruction happens during its 80 ms sleep.
  while (f.commits == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  prep.reset();
  // commit_finished is already true once reset() returns, so the destructor waited for the worker.
  EXPECT_TRUE(f.commit_finished);
}

}  // namespace
