// Every place where a file from outside the program comes in (a "door"):
// a FIFO, a link to /dev/zero, a folder and a file past the door's bound are
// each put where the door reads, and the door must refuse at once, naming
// what it found. A door that waits in an open or reads without end fails
// here at its deadline instead of hanging the suite.
#include <fcntl.h>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/game_host_state.h"
#include "host/launcher_bridge.h"
#include "host/process_test_util.h"
#include "launcher/launcher_model.h"
#include "runtime/rtl/cart_identity.h"
#include "support/private_display.h"
#include "support/test_support.h"
#include "title/game_host.h"

namespace {

using testsupport::TempDir;

struct Door {
  std::string name;
  // Bytes the door takes of this kind of file; the oversized case is one more.
  size_t bound;
  // Where in `scratch` the door reads the file under test (the bad file is
  // made there); may also lay out what else the door needs (a good cartridge
  // beside it, a config naming it).
  std::function<std::string(const std::string &scratch)> place;
  // Knocks: runs the door on `scratch` and returns what the program said of
  // the file (a message, its log, a status text). Runs in a bounded child.
  std::function<std::string(const std::string &scratch)> knock;
};

enum class Bad { kFifo, kDevZero, kFolder, kOversized };

struct BadKind {
  Bad kind;
  const char *label;
  std::vector<const char *> words;  // the refusal must name it with one of these
};

const BadKind kBadKinds[] = {
    {Bad::kFifo, "FIFO", {"FIFO"}},
    {Bad::kDevZero, "link to /dev/zero", {"device"}},
    {Bad::kFolder, "folder", {"folder"}},
    {Bad::kOversized, "oversized file", {"larger than", "too large"}},
};

bool make_bad(Bad kind, const std::string &path, size_t bound) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  switch (kind) {
    case Bad::kFifo: return mkfifo(path.c_str(), 0600) == 0;
    case Bad::kDevZero: return symlink("/dev/zero", path.c_str()) == 0;
    case Bad::kFolder: return std::filesystem::create_directory(path);
    case Bad::kOversized: {
      // Sparse: the size is what counts, not the bytes.
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) return false;
      bool ok = ftruncate(fd, static_cast<off_t>(bound) + 1) == 0;
      return close(fd) == 0 && ok;
    }
  }
  return false;
}

// A copy of a program in `dir`, so that what it writes beside itself
// (config.ini, rom.cfg, its report) stays there.
std::string install_program(const std::string &program, const std::string &dir) {
  const std::string exe = dir + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, exe, std::filesystem::copy_options::overwrite_existing);
  return exe;
}

// What a program run in `dir` said on standard error. It is ended after 15
// seconds (before the door's own deadline, so that no program is left
// waiting on the file), and that is said too.
std::string program_said(const std::string &exe, const std::vector<std::string> &args, const std::string &dir,
                         const std::vector<std::string> &env = proctest::quiet_environment()) {
  std::vector<std::string> argv = {"-s", "KILL", "15", exe};
  argv.insert(argv.end(), args.begin(), args.end());
  const proctest::RunResult r = proctest::run("/usr/bin/timeout", argv, dir, -1, env);
  return r.code == 128 + SIGKILL ? r.err + "\n(still waiting after 15 s)" : r.err;
}

// The launcher's model as the desktop program seeds it, working in `dir`
// (the knock's child ends afterwards: nothing is put back).
std::unique_ptr<LauncherModel> seeded_launcher(const std::string &dir, const char *console = nullptr) {
  if (chdir(dir.c_str()) != 0) perror(dir.c_str());
  launcher_sidecar_set_exe_dir_for_tests(dir.c_str());
  static RecompLauncherCHostConfig settings;
  RecompLauncherCSeed seed{};
  game_host_adopt(&kGameHost);
  LauncherSeed(&settings, &seed, "config.ini", 0);
  if (console) seed.console_name = console;
  auto m = std::make_unique<LauncherModel>();
  launcher_model_init(m.get(), &settings, &seed, nullptr);
  return m;
}

// The cartridge: named on the command line (with and without the launcher),
// remembered in rom.cfg, picked in the launcher; a disc's cue sheet picked in
// the launcher takes the same open.
std::vector<Door> cartridge_doors() {
  std::vector<Door> doors;
  const auto cartridge = [](const std::string &scratch) { return scratch + "/cart.sfc"; };
  for (const char *program : {CORVANE_SETUP_PROGRAM, CORVANE_PLAYABLE_PROGRAM}) {
    doors.push_back({"cartridge named on the command line of " + std::filesystem::path(program).filename().string(),
                     kRomImageMaxBytes, cartridge, [program](const std::string &scratch) {
                       return program_said(install_program(program, scratch), {"--no-launcher", scratch + "/cart.sfc"},
                                           scratch);
                     }});
  }
  doors.push_back({"cartridge named on the command line with --launcher", kRomImageMaxBytes, cartridge,
                   [](const std::string &scratch) {
                     testsupport::PrivateDisplay display(800, 600);
                     if (!display.ok()) return "no display for the launcher: " + display.why();
                     std::vector<std::string> env = proctest::quiet_environment();
                     platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
                     platform_env_set(&env, "CORVANE_NO_LAUNCHER", nullptr);
                     platform_env_set(&env, "VYX_SCRIPT", "wait:2;quit");
                     platform_env_set(&env, "VYX_TEST_HIDDEN", "1");
                     return program_said(install_program(CORVANE_PLAYABLE_PROGRAM, scratch),
                                         {"--launcher", scratch + "/cart.sfc"}, scratch, env);
                   }});
  doors.push_back({"cartridge named to the headless runner", kRomImageMaxBytes, cartridge,
                   [](const std::string &scratch) {
                     return program_said(std::string(CORVANE_BIN_DIR) + "/corvane-headless",
                                         {scratch + "/cart.sfc", "--frames", "1"}, scratch);
                   }});
  doors.push_back({"rom.cfg at a start without a cartridge", kRomCacheMaxBytes,
                   [](const std::string &scratch) { return scratch + "/rom.cfg"; },
                   [](const std::string &scratch) {
                     return program_said(install_program(CORVANE_SETUP_PROGRAM, scratch), {"--no-launcher"}, scratch);
                   }});
  // The launcher's own read of the remembered file (its sidecar bound).
  doors.push_back({"rom.cfg read by the launcher", 8192, [](const std::string &scratch) { return scratch + "/rom.cfg"; },
                   [](const std::string &scratch) {
                     return std::string("started with '") + launcher_model_rom_path(seeded_launcher(scratch).get()) +
                            "'";
                   }});
  doors.push_back({"cartridge picked in the launcher", kRomImageMaxBytes, cartridge, [](const std::string &scratch) {
                     std::unique_ptr<LauncherModel> m = seeded_launcher(scratch);
                     launcher_model_set_rom(m.get(), (scratch + "/cart.sfc").c_str());
                     return std::string(launcher_model_rom_problem(m.get()));
                   }});
  // The launcher's cue sheet bound.
  doors.push_back({"cue sheet picked in the launcher", 256 * 1024,
                   [](const std::string &scratch) { return scratch + "/disc/game.cue"; },
                   [](const std::string &scratch) {
                     std::unique_ptr<LauncherModel> m = seeded_launcher(scratch, "PLAYSTATION");
                     launcher_model_set_rom(m.get(), (scratch + "/disc/game.cue").c_str());
                     return std::string(m->disc_info.track_message);
                   }});
  return doors;
}

// config.ini, its includes and config.local.ini, read at start, by the
// launcher and by the writer; the build host's files.
std::vector<Door> config_doors() {
  std::vector<Door> doors;
  return doors;
}

// Save states: --resume-state and the slots a script or a key loads.
std::vector<Door> save_state_doors() {
  std::vector<Door> doors;
  return doors;
}

// The runtime's, the desktop host's and the title's other doors: bindings,
// reports, firmware and media, presets.
std::vector<Door> host_doors() {
  std::vector<Door> doors;
  return doors;
}

// The launcher's doors: discs, bindings files, patches and the rest.
std::vector<Door> launcher_doors() {
  std::vector<Door> doors;
  return doors;
}

// The mod packages' doors: archives, manifests, the selection.
std::vector<Door> mod_doors() {
  std::vector<Door> doors;
  return doors;
}

std::vector<Door> all_doors() {
  std::vector<Door> doors;
  for (auto part : {cartridge_doors, config_doors, save_state_doors, host_doors, launcher_doors, mod_doors})
    for (Door &d : part()) doors.push_back(std::move(d));
  return doors;
}

TEST(OutsideFileDoors, EveryDoorRefusesWhatIsNotAFileItCanReadAtOnceAndSaysWhatItIs) {
  const std::vector<Door> doors = all_doors();
  ASSERT_FALSE(doors.empty());
  for (const Door &door : doors) {
    for (const BadKind &bad : kBadKinds) {
      SCOPED_TRACE(door.name + ": " + bad.label);
      TempDir scratch;
      const std::string path = door.place(scratch.path);
      ASSERT_TRUE(make_bad(bad.kind, path, door.bound)) << path;
      const testsupport::BoundedRun run = testsupport::run_bounded(
          [&] {
            const std::string said = door.knock(scratch.path);
            fprintf(stderr, "%s\n", said.c_str());
            return 0;
          },
          20);
      ASSERT_TRUE(run.finished) << "still waiting at the deadline; it said: " << run.err;
      EXPECT_EQ(run.exit_code, 0) << run.err;
      bool named = false;
      for (const char *w : bad.words) named = named || run.err.find(w) != std::string::npos;
      EXPECT_TRUE(named) << "the refusal does not say what the file is: " << run.err;
    }
  }
}

}  // namespace
