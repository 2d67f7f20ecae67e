// [SECTION] Background jobs: one process-wide job record shared by the
// launcher's main thread (starters, per-frame poll) and one detached job
// thread that runs the host's hook from the seed.
//
// The guard against a second job is process-wide, not the model's own flag:
// a launcher run that ends while its job still works leaves the thread
// running, and the next run's model must neither start a second job nor take
// the old job's result. Every job carries a generation number; a model polls
// only the job whose number it was given.
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"

using namespace lm;

namespace {

struct PrepJob {
  LauncherModel *model;
  uint32_t generation;
  char input_path[512];
  char output_path[512];
  char message[256];
  char progress_text[256];
  char zip_path[512];
  float fraction;
  int32_t kind;
  int32_t argument;
  int32_t ok;
  std::atomic<int32_t> done;
  int32_t progress_updated;
  // The hook functions, copied at the start: the thread never reads the
  // model, which may be gone by the time the hook returns.
  RecompLauncherJobFn job_fn;
  RecompLauncherConvertFn convert_fn;
  RecompLauncherToolchainFn toolchain_fn;
  RecompLauncherBiosPrepareFn bios_fn;
};

struct {
  PrepJob prep_job;
  // Made with the program (a function-local static would be made on first
  // use by whichever thread came first); never destroyed while a thread may run.
  std::mutex prep_lock;
  std::atomic<bool> prep_thread_active{false};
  uint32_t prep_generation;
  bool fail_next_thread;
} s_jobs;

void prep_progress_cb(void *job_ptr, float fraction, const char *text) {
  PrepJob *job = (PrepJob *)job_ptr;
  if (!job)
    return;
  std::lock_guard<std::mutex> lock(s_jobs.prep_lock);
  job->fraction = fraction;
  if (text && text[0])
    Copy(job->progress_text, text);
  job->progress_updated = 1;
}

const char *MissingText(int kind) {
  switch (kind) {
    case PREP_JOB_REBUILD: return "No rebuild callback.";
    case PREP_JOB_TOOLCHAIN: return "No toolchain ensure callback.";
    case PREP_JOB_PGO: return "No PGO optimize callback.";
    case PREP_JOB_FMV_TIMING: return "No FMV timing optimize callback.";
    case PREP_JOB_BIOS: return "No BIOS prepare callback.";
    default: return "No prepare callback.";
  }
}

void prep_thread_main(PrepJob *job) {
  // Results are written into locals first and published under the lock with
  // `done`, so the poll never sees a half-written text.
  char output[512] = "", message[256] = "";
  int ok = 0;
  int kind = job->kind >= 1 && job->kind <= 5 ? job->kind : 0;
  const char *zip = job->zip_path[0] ? job->zip_path : nullptr;
  switch (kind) {
    case PREP_JOB_TOOLCHAIN:
      if (job->toolchain_fn)
        ok = job->toolchain_fn(job->argument, zip, message, sizeof(message), prep_progress_cb, job) != 0;
      else
        Copy(message, MissingText(kind));
      if (ok)
        Copy(output, "ok");
      break;
    case PREP_JOB_BIOS:
      if (job->bios_fn)
        ok = job->bios_fn(job->input_path, message, sizeof(message), prep_progress_cb, job) != 0;
      else
        Copy(message, MissingText(kind));
      if (ok)
        Copy(output, "ok");
      break;
    default:
      if (job->job_fn)
        ok = job->job_fn(job->input_path, output, sizeof(output), message, sizeof(message), prep_progress_cb, job) != 0;
      else if (kind == PREP_JOB_PREPARE && job->convert_fn)
        ok = job->convert_fn(job->input_path, output, sizeof(output), message, sizeof(message)) != 0;
      else
        Copy(message, MissingText(kind));
      break;
  }
  output[sizeof(output) - 1] = 0;
  message[sizeof(message) - 1] = 0;
  {
    std::lock_guard<std::mutex> lock(s_jobs.prep_lock);
    memcpy(job->output_path, output, sizeof(output));
    memcpy(job->message, message, sizeof(message));
    job->ok = ok;
    // Cleared before `done` is visible: a poll that sees `done` may start
    // the next job at once, and its mark must not be wiped by this thread.
    s_jobs.prep_thread_active.store(false, std::memory_order_release);
    job->done.store(1, std::memory_order_release);
  }
}

bool JobBusy(const LauncherModel *m) {
  return m->job_running || s_jobs.prep_thread_active.load(std::memory_order_acquire);
}

// Common start: fills the record, marks the model running and starts the
// thread. `input` and `zip` may be null.
void StartJob(LauncherModel *m, int kind, const char *input, int argument, const char *zip, const char *title,
              const char *status) {
  {
    std::lock_guard<std::mutex> lock(s_jobs.prep_lock);
    PrepJob *j = &s_jobs.prep_job;
    j->model = m;
    j->generation = ++s_jobs.prep_generation;
    j->input_path[0] = j->output_path[0] = j->message[0] = j->progress_text[0] = j->zip_path[0] = 0;
    j->fraction = -1;
    j->kind = kind;
    j->argument = kind == PREP_JOB_TOOLCHAIN ? argument : 0;
    j->ok = 0;
    j->done.store(0, std::memory_order_relaxed);
    j->progress_updated = 0;
    Copy(j->input_path, input);
    Copy(j->zip_path, zip);
    j->job_fn = kind == PREP_JOB_PREPARE     ? m->prepare_callback
                : kind == PREP_JOB_REBUILD   ? m->rebuild_callback
                : kind == PREP_JOB_PGO       ? m->pgo_callback
                : kind == PREP_JOB_FMV_TIMING ? m->fmv_timing_callback
                                              : nullptr;
    j->convert_fn = kind == PREP_JOB_PREPARE ? m->convert_callback : nullptr;
    j->toolchain_fn = kind == PREP_JOB_TOOLCHAIN ? m->ensure_toolchain_callback : nullptr;
    j->bios_fn = kind == PREP_JOB_BIOS ? m->bios_prepare_callback : nullptr;
    m->job_generation = j->generation;
  }
  m->job_running = true;
  m->job_phase = 0;
  m->job_fraction = -1;
  m->job_result[0] = 0;
  if (title)
    Copy(m->job_title, title);
  Copy(m->job_status, status);
  bool started = false;
  s_jobs.prep_thread_active.store(true, std::memory_order_release);
  if (!s_jobs.fail_next_thread) {
    try {
      std::thread(prep_thread_main, &s_jobs.prep_job).detach();
      started = true;
    } catch (...) {
    }
  }
  s_jobs.fail_next_thread = false;
  if (!started) {
    s_jobs.prep_thread_active.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(s_jobs.prep_lock);
    s_jobs.prep_job.model = nullptr;
    m->job_running = false;
    Copy(m->job_result, "Failed to start prepare thread.");
    m->job_status[0] = 0;
  }
}

const char *Or(const char *text, const char *fallback) { return text && text[0] ? text : fallback; }

void ReopenSetupAfter(LauncherModel *m) {
  if (m->job_from_setup || m->setup_required) {
    m->setup_open = true;
    m->setup_step = 1;
  }
  m->job_from_setup = false;
}

}  // namespace

bool launcher_job_thread_active(void) { return s_jobs.prep_thread_active.load(std::memory_order_acquire); }
void launcher_jobs_fail_next_thread_for_tests(void) { s_jobs.fail_next_thread = true; }

void launcher_model_start_prepare_disc(LauncherModel *m, const char *path) {
  if (!m || JobBusy(m) || !path || !path[0] || !(m->prepare_callback || m->convert_callback))
    return;
  if (!m->rom_path[0] || strcmp(m->rom_path, path) != 0)
    launcher_model_set_rom(m, path);
  // A file the game cannot load would cost a whole generate and rebuild
  // before the game refused it; nothing is started or remembered.
  if (m->rom_problem[0]) {
    m->job_status[0] = 0;
    Copy(m->job_result, m->rom_problem);
    return;
  }
  lm_persist_setup_sidecars(m);
  m->job_title[0] = 0;
  StartJob(m, PREP_JOB_PREPARE, path, 0, nullptr, nullptr, Or(m->prepare_status, "Preparing disc image…"));
}

void launcher_model_start_rebuild(LauncherModel *m) {
  if (!m || JobBusy(m) || !m->rebuild_callback)
    return;
  if (!m->rom_path[0]) {
    Copy(m->job_result, "Select a ROM before rebuilding.");
    return;
  }
  m->job_title[0] = 0;
  launcher_model_begin_rebuild_locked(m);
}

void launcher_model_begin_rebuild_locked(LauncherModel *m) {
  if (!m)
    return;
  StartJob(m, PREP_JOB_REBUILD, m->rom_path, 0, nullptr, nullptr, Or(m->rebuild_status, "Building game…"));
}

void launcher_model_start_ensure_toolchain(LauncherModel *m) {
  if (!m || JobBusy(m))
    return;
  if (!m->toolchain_step) {
    m->toolchain_ready = true;
    m->setup_step = 1;
    return;
  }
  bool update = false, use_installed = false;
  bool offered = m->toolchain_update_available;
  if (offered && !m->toolchain_ready) {
    update = !m->toolchain_update_skipped;
    if (m->toolchain_ready_callback && m->toolchain_ready_callback() && !update)
      use_installed = true;
  } else if (offered) {
    if (m->toolchain_update_skipped)
      use_installed = true;
    else
      update = true;
  } else if (m->toolchain_ready) {
    use_installed = true;
  } else if (m->toolchain_ready_callback && m->toolchain_ready_callback()) {
    use_installed = true;
  }
  if (use_installed) {
    m->toolchain_ready = true;
    m->setup_step = 1;
    m->job_result[0] = 0;
    Copy(m->job_status, m->toolchain_from_system ? "Using this system's build tools."
                                                 : "Using existing portable toolchain.");
    return;
  }
  // No feed to download from: Next checks the system's tools again (the
  // player may have installed the missing ones meanwhile).
  if (m->toolchain_from_system && m->ensure_toolchain_callback) {
    StartJob(m, PREP_JOB_TOOLCHAIN, nullptr, 0, nullptr, "Checking build tools…", "Checking build tools…");
    return;
  }
  if (!m->ensure_toolchain_callback) {
    Copy(m->job_result, "Toolchain install is not available in this build.");
    return;
  }
  bool installed_ok = m->toolchain_ready && (!offered || m->toolchain_update_skipped);
  if (!installed_ok && !m->toolchain_download && !m->toolchain_zip_path[0]) {
    Copy(m->job_result, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    return;
  }
  const char *title = update ? "Updating build tools…" : "Installing build tools…";
  if (m->toolchain_download)
    StartJob(m, PREP_JOB_TOOLCHAIN, nullptr, update ? 2 : 1, nullptr, title,
             update ? "Downloading toolchain update…" : "Downloading portable cmake/clang…");
  else
    StartJob(m, PREP_JOB_TOOLCHAIN, nullptr, 0, m->toolchain_zip_path, title, "Installing toolchain from zip…");
}

bool launcher_model_can_advance_toolchain(const LauncherModel *m) {
  if (!m)
    return false;
  if (!m->toolchain_step)
    return true;
  if (m->job_running)
    return false;
  if (m->toolchain_from_system)
    return true;  // Next checks the system's tools again
  return (m->toolchain_ready && (!m->toolchain_update_available || m->toolchain_update_skipped)) ||
         m->toolchain_download || m->toolchain_zip_path[0];
}

void launcher_model_skip_toolchain_update(LauncherModel *m) {
  if (!m || !m->toolchain_step || !m->toolchain_ready || !m->toolchain_update_available)
    return;
  m->toolchain_update_skipped = true;
  m->setup_step = 1;
  m->job_result[0] = 0;
  Copy(m->job_status, m->bios_needed ? "Keeping current toolchain — continue with BIOS and disc."
                                     : "Keeping current toolchain — pick your ROM.");
}

void launcher_model_request_pgo_optimize(LauncherModel *m) {
  if (m && !JobBusy(m) && m->pgo_callback)
    m->pgo_prompt_open = true;
}
void launcher_model_pgo_confirm_cancel(LauncherModel *m) {
  if (m)
    m->pgo_prompt_open = false;
}
void launcher_model_pgo_confirm_accept(LauncherModel *m) {
  if (!m || !m->pgo_callback || JobBusy(m))
    return;
  m->pgo_prompt_open = false;
  if (!m->rom_path[0]) {
    Copy(m->job_result, "Select a disc image before optimizing FMV.");
    return;
  }
  StartJob(m, PREP_JOB_PGO, m->rom_path, 0, nullptr, "Optimize FMV Playback",
           Or(m->pgo_status, "Optimizing FMV (instrument → train → rebuild)…"));
}

void launcher_model_request_fmv_timing_optimize(LauncherModel *m) {
  if (m && !JobBusy(m) && m->fmv_timing_callback)
    m->fmv_timing_prompt_open = true;
}
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *m) {
  if (m)
    m->fmv_timing_prompt_open = false;
}
void launcher_model_fmv_timing_confirm_accept(LauncherModel *m) {
  if (!m || !m->fmv_timing_callback || JobBusy(m))
    return;
  m->fmv_timing_prompt_open = false;
  if (!m->rom_path[0]) {
    Copy(m->job_result, "Select a disc image before applying FMV timing.");
    return;
  }
  StartJob(m, PREP_JOB_FMV_TIMING, m->rom_path, 0, nullptr, "Apply FMV Timing Opt",
           Or(m->fmv_timing_status, "Regenerating sources and rebuilding…"));
}

void launcher_model_begin_bios_prepare(LauncherModel *m) {
  if (!m || JobBusy(m) || !m->bios_prepare_callback || !m->settings.BiosPath[0])
    return;
  StartJob(m, PREP_JOB_BIOS, m->settings.BiosPath, 0, nullptr, Or(m->bios_prepare_title, "Prepare this BIOS"),
           Or(m->bios_prepare_status, "Compiling your BIOS for this build…"));
}

void launcher_model_poll_prepare_disc(LauncherModel *m) {
  if (!m || !m->job_running)
    return;
  m->job_phase += 0.02f;
  if (m->job_phase > 1.0f)
    m->job_phase = 0;
  char output[512], message[256];
  int kind, ok;
  {
    std::lock_guard<std::mutex> lock(s_jobs.prep_lock);
    PrepJob *j = &s_jobs.prep_job;
    if (j->model != m || j->generation != m->job_generation)
      return;
    if (j->progress_updated) {
      if (j->fraction >= 0)
        m->job_fraction = j->fraction;
      if (j->progress_text[0])
        Copy(m->job_status, j->progress_text);
      j->progress_updated = 0;
    }
    if (!j->done.load(std::memory_order_acquire))
      return;
    memcpy(output, j->output_path, sizeof(output));
    memcpy(message, j->message, sizeof(message));
    output[sizeof(output) - 1] = message[sizeof(message) - 1] = 0;
    kind = j->kind;
    ok = j->ok;
    j->model = nullptr;
  }
  m->job_running = false;
  m->job_fraction = -1;

  // A firmware switch made before the build contained the new image is
  // committed by a successful build or firmware job and reverted by a
  // failed one (a cartridge console never has one).
  if (kind == PREP_JOB_TOOLCHAIN) {
    m->job_title[0] = 0;
    if (ok) {
      m->toolchain_ready = true;
      m->toolchain_update_available = false;
      m->toolchain_update_skipped = false;
      m->setup_step = 1;
      m->job_result[0] = 0;
      Copy(m->job_status, m->bios_needed ? "Build tools ready — continue with BIOS and disc."
                                         : "Build tools ready — pick your ROM.");
    } else {
      m->job_status[0] = 0;
      Copy(m->job_result, Or(message, "Toolchain install failed."));
    }
    return;
  }
  if (kind == PREP_JOB_BIOS) {
    m->job_title[0] = 0;
    if (ok) {
      lm_bios_commit_switch(m);
      launcher_model_refresh_bios_status(m);
      m->job_result[0] = 0;
      Copy(m->job_status, Or(m->bios_prepare_done_text, "BIOS ready."));
    } else {
      lm_bios_revert_uncommitted(m);
      m->job_status[0] = 0;
      Copy(m->job_result, Or(message, "BIOS prepare failed."));
    }
    ReopenSetupAfter(m);
    return;
  }
  if (kind == PREP_JOB_REBUILD || kind == PREP_JOB_PGO || kind == PREP_JOB_FMV_TIMING) {
    if (ok && output[0]) {
      Copy(m->relaunch_path, output);
      lm_bios_commit_switch(m);
      m->job_from_setup = false;
      lm_persist_setup_sidecars(m);
      m->setup_generated = true;
      const char *done = kind == PREP_JOB_REBUILD ? Or(m->rebuild_done_text, "Build complete.")
                         : kind == PREP_JOB_PGO   ? Or(m->pgo_done_text, "FMV optimize complete.")
                                                  : Or(m->fmv_timing_done_text, "FMV timing applied.");
      Copy(m->job_status, done);
      m->job_result[0] = 0;
      if (m->restart_after_job) {
        Copy(m->job_status, kind == PREP_JOB_REBUILD ? "Build complete — restarting…"
                            : kind == PREP_JOB_PGO   ? "FMV optimize complete — restarting…"
                                                     : "FMV timing applied — restarting…");
        m->action = 3;
      }
      return;
    }
    lm_bios_revert_uncommitted(m);
    m->job_status[0] = 0;
    Copy(m->job_result, Or(message, kind == PREP_JOB_REBUILD ? "Rebuild failed."
                                    : kind == PREP_JOB_PGO   ? "FMV optimize failed."
                                                             : "FMV timing apply failed."));
    ReopenSetupAfter(m);
    return;
  }
  if (ok && output[0]) {
    launcher_model_set_rom(m, output);
    m->job_result[0] = 0;
    if (m->auto_build && m->rebuild_callback) {
      // The chained build keeps the prepare's done text as its status
      // until the build's first progress report.
      char status[256];
      Copy(status, Or(m->prepare_done_text, "Sources ready — starting build…"));
      StartJob(m, PREP_JOB_REBUILD, m->rom_path, 0, nullptr, nullptr, status);
      return;
    }
    lm_bios_commit_switch(m);
    m->job_from_setup = false;
    m->setup_generated = true;
    Copy(m->job_status, Or(m->prepare_done_text, "Disc ready."));
    return;
  }
  lm_bios_revert_uncommitted(m);
  m->job_status[0] = 0;
  Copy(m->job_result, Or(message, "Disc prepare failed."));
  ReopenSetupAfter(m);
}
