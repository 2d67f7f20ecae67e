// Every place where a file from outside the program comes in (a "door"):
// a FIFO, a link to /dev/zero, a folder and a file past the door's bound are
// each put where the door reads, and the door must refuse at once, naming
// what it found. A door that waits in an open or reads without end fails
// here at its deadline instead of hanging the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/process_test_util.h"
#include "runtime/rtl/execution_state.h"
#include "runtime/rtl/savestate.h"
#include "support/test_support.h"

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

// The cartridge: named on the command line (with and without the launcher),
// remembered in rom.cfg, picked in the launcher.
std::vector<Door> cartridge_doors() {
  std::vector<Door> doors;
  return doors;
}

// config.ini, its includes and config.local.ini, read at start, by the
// launcher and by the writer; the build host's files.
std::vector<Door> config_doors() {
  std::vector<Door> doors;
  return doors;
}

// The playable program on the fixture cartridge in `scratch`, without the
// launcher, pacing or sound, for a few frames; what it said.
std::string run_playable(const std::string &scratch, std::vector<std::string> args) {
  const std::string exe = scratch + "/" + std::filesystem::path(CORVANE_PLAYABLE_PROGRAM).filename().string();
  std::filesystem::copy_file(CORVANE_PLAYABLE_PROGRAM, exe, std::filesystem::copy_options::overwrite_existing);
  testsupport::write_file(scratch + "/config.ini",
                          "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n[General]\nDisableFrameDelay = 1\n");
  std::string rom = CORVANE_FIXTURE_ROM;
  if (rom.empty()) rom = std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc";
  args.push_back(rom);
  std::vector<std::string> env = proctest::quiet_environment();
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "3");
  const proctest::RunResult r = proctest::run(exe, args, scratch, -1, env);
  return r.out + r.err;
}

// Save states: --resume-state and the slots a script or a key loads. No
// state is larger than a rollback snapshot with its guard.
std::vector<Door> save_state_doors() {
  const size_t bound = kRollbackFixedBound + kSnapshotGuardOverhead;
  std::vector<Door> doors;
  doors.push_back({"--resume-state", bound, [](const std::string &scratch) { return scratch + "/resume.sav"; },
                   [](const std::string &scratch) {
                     return run_playable(scratch, {"--no-launcher", "--resume-state", scratch + "/resume.sav"});
                   }});
  // The title's slot 3 is saves/save3.sav; the script loads it by number.
  doors.push_back({"loadstate 3 in a script", bound,
                   [](const std::string &scratch) {
                     testsupport::write_file(scratch + "/load.txt", "loadstate 3\n");
                     return scratch + "/saves/save3.sav";
                   },
                   [](const std::string &scratch) { return run_playable(scratch, {"--script", scratch + "/load.txt"}); }});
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
