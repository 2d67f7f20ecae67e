/*
 * Commits the player's mod selection before the game starts, either on the calling thread or on
 * one worker thread. prepare_if_changed and launch check the provider table and ask its plan
 * token, then commit on the spot or call prepare; an answer of 0 from prepare hands the commit to
 * queue. queue copies the provider's commit, error and user pointers and its own copy of the path
 * into the job, then sets busy and start_requested. start runs Work on a std::thread, and collect
 * joins it once done is published. Every provider call goes through Guarded, so a throw becomes an
 * error text and a result code.
 */
#include "launcher/launcher_imgui/launcher_mod_prep.h"

#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

namespace {
const char kFailed[] = "The mod operation failed.";
const char kPrepareThrew[] = "The mod preparation callback raised an exception.";
const char kCommitThrew[] = "The mod operation raised an exception.";

// Set only by the test hook; start clears it on use and then acts as if no thread could be
// created.
bool s_fail_next_thread = false;

// At most 1023 characters kept; an empty or missing text becomes the
// generic failure.
void SetText(char (&out)[1024], const char *text) {
  // snprintf cuts the text to 1023 bytes and always terminates it; a 2000-character message keeps
  // only its first 1023 bytes.
  snprintf(out, sizeof(out), "%s", text && *text ? text : kFailed);
}

// Runs one provider call; a throw fills `out` (a standard exception with its
// own message, anything else with `other`) and answers false, so no provider
// fault can end the launcher.
template <class Call>
bool Guarded(Call call, char (&out)[1024], const char *other) {
  try {
    call();
    return true;
  } catch (const std::exception &e) {
    SetText(out, e.what());
  } catch (...) {
    SetText(out, other);
  }
  return false;
}

// The provider's reason for a failure; an error call that throws gives the
// exception's text instead.
void SetProviderError(char (&out)[1024], const char *(*error)(void *), void *user, const char *other) {
  const char *e = nullptr;
  // The error call's text is used only when the call returns normally; a missing slot or a null
  // return becomes kFailed through SetText.
  if (Guarded([&] { e = error ? error(user) : nullptr; }, out, other))
    SetText(out, e);
}

// Runs on the worker: only the job's ok, error_text and done are written.
void Work(LauncherModCommitJob *job) {
  // Set false first, so a commit that throws leaves the job failed.
  job->ok = false;
  int result = 0;
  // The path is the job's own std::string copy, so the caller's buffer can change while the worker
  // runs.
  if (Guarded([&] { result = job->commit(job->user_data, job->game_path.c_str()); }, job->error_text, kCommitThrew)) {
    // Any nonzero return counts as success; on zero the provider's error call supplies the reason.
    job->ok = result != 0;
    if (!job->ok)
      SetProviderError(job->error_text, job->error, job->user_data, kCommitThrew);
  }
  // The release store pairs with the acquire load in collect, so ok and error_text written above
  // are visible once done reads true.
  job->done.store(true, std::memory_order_release);
}

// Asks the provider's plan token; a throw fills `error` and answers false.
bool PlanToken(const RecompLauncherCModProvider *p, const void **token, char (&error)[1024]) {
  return Guarded([&] { *token = p->plan_token(p->user_data, p); }, error, kPrepareThrew);
}
}  // namespace

void launcher_mod_prep_fail_next_thread_for_tests(void) { s_fail_next_thread = true; }

LauncherModCommitJob::~LauncherModCommitJob() {
  if (thread.joinable())
    thread.join();
}

void LauncherModCommitJob::start() {
  // start_requested is cleared before anything can throw, so a failed thread creation is not
  // retried on the next frame.
  if (!start_requested)
    return;
  start_requested = false;
  try {
    if (s_fail_next_thread) {
      s_fail_next_thread = false;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    // Assigning to a joinable std::thread calls std::terminate, so an earlier worker is joined
    // first.
    if (thread.joinable())
      thread.join();  // a finished worker nobody collected
    thread = std::thread(Work, this);
  } catch (const std::system_error &e) {
    // The job ends at once with the exception's text; busy stays set, so collect reports this like
    // a worker's failure.
    ok = false;
    SetText(error_text, e.what());
    done.store(true, std::memory_order_release);
  }
}

bool LauncherModCommitJob::collect() {
  // Returns false until a queued job has finished, so the loop can call this every frame.
  if (!busy || !done.load(std::memory_order_acquire))
    return false;
  if (thread.joinable())
    thread.join();
  busy = false;
  return true;
}

int LauncherModPreparation::prepare_if_changed(const RecompLauncherCModProvider *p, bool in_game,
                                               const char *game_path) {
  // Automatic preparation runs only for background providers with all four slots, outside the
  // game, with no job running and a non-empty path.
  if (!p || in_game || busy || !p->async_prepare || !p->commit || !p->prepare || !p->plan_token || !game_path ||
      !*game_path)
    return kModPrepNothing;
  // A failure for the same provider and path is not retried each frame; launch clears failed, so
  // the next launch tries again.
  if (failed && provider == p && prepared_game_path == game_path)
    return kModPrepNothing;
  const void *token = nullptr;
  // A throwing plan token marks this provider and path as failed, so the check above suppresses
  // repeats.
  if (!PlanToken(p, &token, prep_error_text)) {
    provider = p;
    prepared_game_path = game_path;
    plan_token = nullptr;
    prepared = true;
    failed = true;
    return kModPrepError;
  }
  // Same provider, path and token mean the last preparation still holds; a different token starts
  // a new prepare.
  if (prepared && provider == p && prepared_game_path == game_path && plan_token == token)
    return kModPrepNothing;
  prepared_game_path = game_path;
  provider = p;
  plan_token = token;
  prepared = true;
  failed = false;
  return request(p, game_path, false);
}

int LauncherModPreparation::launch(const RecompLauncherCModProvider *p, bool in_game, const char *game_path) {
  // While a job runs the answer is queued, and the caller waits for collect.
  if (busy)
    return kModPrepQueued;
  failed = false;
  prep_error_text[0] = '\0';
  // With no provider or no commit slot there is no mod service, and this counts as done.
  if (!p || !p->commit)
    return kModPrepDone;
  const char *path = game_path ? game_path : "";
  // In the game, or with a provider that commits on the spot, the commit runs here and its answer
  // is final.
  if (in_game || !p->async_prepare) {
    int result = 0;
    if (!Guarded([&] { result = p->commit(p->user_data, path); }, prep_error_text, kCommitThrew))
      return kModPrepError;
    if (result)
      return kModPrepDone;
    SetProviderError(prep_error_text, p->error, p->user_data, kCommitThrew);
    return kModPrepError;
  }
  if (p->prepare && p->plan_token) {
    const void *token = nullptr;
    if (!PlanToken(p, &token, prep_error_text)) {
      provider = p;
      prepared_game_path = path;
      plan_token = nullptr;
      prepared = true;
      failed = true;
      return kModPrepError;
    }
    prepared_game_path = path;
    provider = p;
    plan_token = token;
    prepared = true;
    failed = false;
    return request(p, path, true);
  }
  // A background provider without prepare or plan_token sends the commit straight to the worker.
  return queue(p, game_path, true);
}

int LauncherModPreparation::request(const RecompLauncherCModProvider *p, const char *game_path, bool launch_flag) {
  prep_error_text[0] = '\0';
  int r = 0;
  // The path is passed for both path arguments, with launch_flag as 1 or 0.
  if (!Guarded([&] { r = p->prepare(p->user_data, game_path, game_path, launch_flag ? 1 : 0); }, prep_error_text,
               kPrepareThrew)) {
    failed = true;
    return kModPrepError;
  }
  // prepare answers 0 when a commit remains, which is queued; 1 means done; any other answer is an
  // error explained by the provider.
  if (r == 0)
    return queue(p, game_path, launch_flag);
  if (r == 1)
    return kModPrepDone;
  SetProviderError(prep_error_text, p->error, p->user_data, kPrepareThrew);
  return kModPrepError;
}

int LauncherModPreparation::queue(const RecompLauncherCModProvider *p, const char *game_path, bool launch_flag) {
  // for_launch is recorded even on failure, so the loop knows whether the outcome belonged to a
  // launch.
  for_launch = launch_flag;
  if (!p || !p->commit || busy) {
    // The job's own text belongs to the running worker; answer with ours.
    SetText(prep_error_text, nullptr);
    return kModPrepError;
  }
  try {
    // The qualified name picks the job's member instead of the parameter; a bad_alloc from the
    // copy is reported in the job's text.
    LauncherModCommitJob::game_path = game_path ? game_path : "";
  } catch (const std::bad_alloc &e) {
    SetText(error_text, e.what());
    return kModPrepError;
  }
  commit = p->commit;
  error = p->error;
  user_data = p->user_data;
  error_text[0] = '\0';
  ok = false;
  // done is reset before busy and start_requested are set, so collect cannot see a stale true from
  // the previous job.
  done.store(false);
  busy = true;
  start_requested = true;
  return kModPrepQueued;
}
