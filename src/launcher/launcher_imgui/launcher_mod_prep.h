// The mod preparation and commit job: before the game starts, the player's
// mod selection is committed for the chosen game file through the provider
// table. A provider that commits on the spot (async_prepare 0, this
// runtime's) is called inside launch(); one that asks for background work
// gets a plan token, prepares, and has its commit run on a worker thread
// while the screens draw "Preparing game". The front-end loop owns the one
// instance, starts and collects the job every frame.
//
// Result codes of prepare_if_changed, launch, request and queue:
// 0 nothing to do, 1 done (or no mod service), 2 queued, 3 error (the text is
// in the preparation's error_text, else the job's).
#pragma once
#include <atomic>
#include <string>
#include <thread>

#include "mods/recomp_launcher_mod_provider.h"

enum { kModPrepNothing = 0, kModPrepDone = 1, kModPrepQueued = 2, kModPrepError = 3 };

struct LauncherModCommitJob {
  std::thread thread;
  // Written last by the worker; the only field both threads touch while it
  // runs. ok and error_text are read only after done is seen and the thread
  // joined.
  std::atomic<bool> done{false};
  bool busy = false;
  bool start_requested = false;
  bool ok = false;
  int (*commit)(void *user, const char *rom_path) = nullptr;
  const char *(*error)(void *user) = nullptr;
  void *user_data = nullptr;
  std::string game_path;
  char error_text[1024] = "";

  // Launches the worker when a job was queued. A thread that cannot be made
  // ends the job at once as failed (busy stays set, so the loop collects it).
  void start();
  // The loop's collection: when a job is busy and done, joins the worker,
  // clears busy and returns true (ok and error_text are then the outcome).
  bool collect();

  LauncherModCommitJob() = default;
  LauncherModCommitJob(const LauncherModCommitJob &) = delete;
  LauncherModCommitJob &operator=(const LauncherModCommitJob &) = delete;
  ~LauncherModCommitJob();
};

struct LauncherModPreparation : LauncherModCommitJob {
  const RecompLauncherCModProvider *provider = nullptr;
  std::string prepared_game_path;
  const void *plan_token = nullptr;
  bool prepared = false;
  bool for_launch = false;
  bool failed = false;
  char prep_error_text[1024] = "";

  int prepare_if_changed(const RecompLauncherCModProvider *p, bool in_game, const char *game_path);
  int launch(const RecompLauncherCModProvider *p, bool in_game, const char *game_path);
  int request(const RecompLauncherCModProvider *p, const char *game_path, bool launch_flag);
  int queue(const RecompLauncherCModProvider *p, const char *game_path, bool launch_flag);

  // The text to show for an answer 3: the preparation's, else the job's.
  const char *error_message() const { return prep_error_text[0] ? prep_error_text : error_text; }
};

// Tests only: the next start() fails as if no thread could be made.
void launcher_mod_prep_fail_next_thread_for_tests(void);
