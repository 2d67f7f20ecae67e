/*
 * Runs the launcher model's background jobs (prepare, rebuild, toolchain install) through fake
 * callbacks and checks what the model shows after polling: status, progress fraction, result text,
 * relaunch path and action. The hooks are plain functions, so their behaviour lives in namespace
 * globals that SetUp resets before every test. The gate and first_report_seen flags freeze a
 * hook's thread mid-run so a test can inspect the model first. A test adjusts the seed, calls
 * Init, starts a job and keeps calling launcher_model_poll_prepare_disc, which takes finished
 * results and starts chained jobs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "launcher/launcher_model.h"
#include "support/test_support.h"

namespace {

// The hooks' behaviour, set per test. A hook waits on `gate` so a test can
// look at the running state first.
std::atomic<bool> gate{true};
// Lets Prepare pause between its two progress reports, so the first report can be read before the
// second replaces it.
std::atomic<bool> first_report_seen{true};
std::atomic<int> prepare_calls{0}, rebuild_calls{0};
std::string rebuild_output = "/build/ThistlemoorCorvane";
// The rebuild hook's return value; 0 reports failure.
int rebuild_ok = 1;

void WaitGate() {
  while (!gate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Reports 0.25 with "lift" and waits for first_report_seen. It then reports a fraction of -1 with
// "log text", waits on the gate, and echoes the input path as its output with success. It never
// writes msg.
int Prepare(const char *in, char *out, int out_size, char *msg, int msg_size, RecompLauncherProgressFn p, void *job) {
  prepare_calls++;
  p(job, 0.25f, "lift");
  while (!first_report_seen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  p(job, -1, "log text");
  WaitGate();
  snprintf(out, (size_t)out_size, "%s", in);
  (void)msg;
  (void)msg_size;
  return 1;
}

// Writes rebuild_output and an empty message, then returns rebuild_ok. The RebuildResults cases
// show that an empty output still ends as "Rebuild failed." even when rebuild_ok is 1.
int Rebuild(const char *, char *out, int out_size, char *msg, int msg_size, RecompLauncherProgressFn, void *) {
  rebuild_calls++;
  WaitGate();
  snprintf(out, (size_t)out_size, "%s", rebuild_output.c_str());
  snprintf(msg, (size_t)msg_size, "%s", "");
  return rebuild_ok;
}

// Always fails, and its message must come back unchanged as the job result.
int FailingToolchain(int, const char *, char *msg, int size, RecompLauncherProgressFn, void *) {
  snprintf(msg, (size_t)size, "No toolchain download feed is configured in this build.");
  return 0;
}

struct JobsTest : ::testing::Test {
  testsupport::TempDir dir{"launcher-jobs"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  RecompLauncherCSeed seed{};

  // The globals outlive each test, so every one of them is reset here. The rebuild output also
  // moves under this test's temp dir.
  void SetUp() override {
    launcher_sidecar_set_exe_dir_for_tests((dir / "exe").c_str());
    gate = true;
    first_report_seen = true;
    prepare_calls = rebuild_calls = 0;
    rebuild_output = dir / "build/ThistlemoorCorvane";
    rebuild_ok = 1;
    seed.title = "Thistlemoor";
    seed.console_name = "SUPER NINTENDO";
    seed.setup_flow = 1;
    seed.prepare_callback = Prepare;
    seed.rebuild_callback = Rebuild;
    seed.auto_build = 1;
    seed.restart_after_job = 1;
    seed.setup_required = 1;
    seed.prepare_status = "Generating sources…";
  }
  // Both flags are opened first; otherwise a hook blocked on them never returns, and the wait
  // below spins its full 20000 ms.
  void TearDown() override {
    gate = true;
    first_report_seen = true;
    // No job thread may outlive a test.
    for (int i = 0; i < 20000 && launcher_job_thread_active(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    launcher_sidecar_set_exe_dir_for_tests(nullptr);
  }
  // Reads the seed at this point, so tests that edit the seed call Init again afterwards.
  void Init() { launcher_model_init(m.get(), nullptr, &seed, nullptr); }
  // Polls until the model's job ended or `kind`'s thread has returned.
  void PollUntilIdle(LauncherModel *model) {
    // Polls before sleeping, so a job chained inside one poll keeps job_running true and the loop
    // continues; the loop gives up after about 5000 polls.
    for (int i = 0; i < 5000 && model->job_running; i++) {
      launcher_model_poll_prepare_disc(model);
      if (model->job_running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void WaitThread() {
    for (int i = 0; i < 20000 && launcher_job_thread_active(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST_F(JobsTest, PrepareChainsTheRebuildWithinOnePollAndEndsInRelaunch) {
  Init();
  std::string rom = dir / "game.sfc";
  testsupport::write_file(rom, std::string(1024, '\0'));
  // With both flags closed, Prepare stops right after its first report.
  gate = false;
  first_report_seen = false;
  launcher_model_start_prepare_disc(m.get(), rom.c_str());
  ASSERT_TRUE(m->job_running);
  EXPECT_STREQ(m->job_status, "Generating sources…");
  EXPECT_STREQ(m->rom_path, rom.c_str());

  // A second start while the job runs changes nothing.
  std::string status = m->job_status;
  launcher_model_start_prepare_disc(m.get(), rom.c_str());
  launcher_model_start_rebuild(m.get());
  EXPECT_EQ(status, m->job_status);
  EXPECT_STREQ(m->job_result, "");

  // Progress: a fraction of -1 keeps the shown fraction, texts arrive.
  for (int i = 0; i < 20000 && !(m->job_fraction > 0); i++) {
    launcher_model_poll_prepare_disc(m.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FLOAT_EQ(m->job_fraction, 0.25f);
  EXPECT_STREQ(m->job_status, "lift");
  // Releases Prepare to send its -1 report.
  first_report_seen = true;
  for (int i = 0; i < 20000 && strcmp(m->job_status, "log text") != 0; i++) {
    launcher_model_poll_prepare_disc(m.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FLOAT_EQ(m->job_fraction, 0.25f);  // -1 leaves the shown fraction
  EXPECT_STREQ(m->job_status, "log text");

  gate = true;
  // Once the thread has returned, this single poll takes the prepare result and also starts the
  // rebuild.
  WaitThread();
  launcher_model_poll_prepare_disc(m.get());
  // Within that one poll the rebuild started, with the prepare's done text.
  ASSERT_TRUE(m->job_running);
  EXPECT_STREQ(m->job_status, "Sources ready — starting build…");
  PollUntilIdle(m.get());
  EXPECT_EQ(prepare_calls, 1);
  EXPECT_EQ(rebuild_calls, 1);
  EXPECT_STREQ(m->relaunch_path, rebuild_output.c_str());
  EXPECT_STREQ(m->job_status, "Build complete — restarting…");
  // Action 3 comes with restart_after_job; RebuildResults shows that action stays 0 when restart
  // is off.
  EXPECT_EQ(m->action, 3);
  EXPECT_TRUE(m->setup_generated);
}

TEST_F(JobsTest, RebuildResults) {
  struct Case {
    int ok;
    const char *output;
    bool restart;
    const char *status, *result;
    int action;
  } cases[] = {
      {1, "", true, "", "Rebuild failed.", 0},  // success without output
      {0, "x", true, "", "Rebuild failed.", 0},
      {1, "out", false, "Build complete.", "", 0},
      {1, "out", true, "Build complete — restarting…", "", 3},
  };
  for (const Case &c : cases) {
    // The changed seed only takes effect through the Init that follows, so the model is
    // re-initialised in place for every case.
    seed.restart_after_job = c.restart;
    Init();
    testsupport::write_file(dir / "game.sfc", "x");
    launcher_model_set_rom(m.get(), (dir / "game.sfc").c_str());
    rebuild_ok = c.ok;
    rebuild_output = c.output;
    // Cleared before the start, so it can only be true afterwards if a failure reopened the
    // wizard.
    m->setup_open = false;
    launcher_model_start_rebuild(m.get());
    ASSERT_TRUE(m->job_running);
    PollUntilIdle(m.get());
    EXPECT_STREQ(m->job_status, c.status) << c.output << c.ok;
    EXPECT_STREQ(m->job_result, c.result);
    EXPECT_EQ(m->action, c.action);
    // A failure with setup required reopens the wizard at its second step.
    EXPECT_EQ(m->setup_open, c.result[0] != 0);
    // Another start is refused while the job thread is still active, so each case waits for it
    // before the next one begins.
    WaitThread();
  }
}

TEST_F(JobsTest, StartRefusalsAndToolchainFailureKeepsWizardClosed) {
  Init();
  launcher_model_start_rebuild(m.get());
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->job_result, "Select a ROM before rebuilding.");

  // Makes the next thread creation fail. The start is then refused with a result text, and the
  // status stays empty.
  launcher_jobs_fail_next_thread_for_tests();
  launcher_model_start_prepare_disc(m.get(), (dir / "a.sfc").c_str());
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->job_result, "Failed to start prepare thread.");
  EXPECT_STREQ(m->job_status, "");

  seed.toolchain_step = 1;
  seed.ensure_toolchain_callback = FailingToolchain;
  Init();
  // Unlike a rebuild failure, this toolchain failure must leave the wizard closed.
  m->setup_open = false;
  launcher_model_start_ensure_toolchain(m.get());
  ASSERT_TRUE(m->job_running);
  EXPECT_STREQ(m->job_title, "Installing build tools…");
  EXPECT_STREQ(m->job_status, "Downloading portable cmake/clang…");
  PollUntilIdle(m.get());
  EXPECT_STREQ(m->job_result, "No toolchain download feed is configured in this build.");
  EXPECT_STREQ(m->job_title, "");
  EXPECT_FALSE(m->setup_open);
}

TEST_F(JobsTest, SecondModelNeitherStartsNorTakesAnotherRunsJob) {
  Init();
  gate = false;
  launcher_model_start_prepare_disc(m.get(), (dir / "game.sfc").c_str());
  ASSERT_TRUE(m->job_running);

  // The first launcher run ends while its job still works; a second run's
  // model cannot start a job until the thread has returned.
  auto second = std::make_unique<LauncherModel>();
  launcher_model_init(second.get(), nullptr, &seed, nullptr);
  // Refused because the first model's thread is still active, even though this model has no job of
  // its own.
  launcher_model_start_prepare_disc(second.get(), (dir / "game.sfc").c_str());
  EXPECT_FALSE(second->job_running);

  gate = true;
  WaitThread();
  // The old result belongs to the first model only.
  second->job_running = true;  // as if it believed a job of its own ran
  second->job_generation = 0;
  launcher_model_poll_prepare_disc(second.get());
  EXPECT_STREQ(second->relaunch_path, "");
  EXPECT_TRUE(second->job_running);  // nothing taken, nothing chained
  EXPECT_EQ(rebuild_calls, 0);
  second->job_running = false;

  // Now the second model can start; the first one's poll ignores it.
  launcher_model_set_rom(second.get(), (dir / "game.sfc").c_str());
  launcher_model_start_rebuild(second.get());
  ASSERT_TRUE(second->job_running);
  // The first model is polled while the second model's job runs; it must not take that job's
  // result.
  launcher_model_poll_prepare_disc(m.get());
  PollUntilIdle(second.get());
  EXPECT_STREQ(second->relaunch_path, rebuild_output.c_str());
}

}  // namespace
