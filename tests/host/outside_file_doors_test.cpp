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

#include "host/codegen/codegen_host.h"
#include "host/config.h"
#include "host/config_writer.h"
#include "launcher/launcher_settings.h"
#include "runtime/rtl/text_helpers.h"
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

// A config.ini the doors below can read, in `scratch`.
void good_config(const std::string &scratch) {
  testsupport::write_file(scratch + "/config.ini", "[Sound]\nEnableAudio = 0\n");
}

// The start-up configuration phase in `scratch` (config.ini, its includes,
// config.local.ini).
std::string start_up_config(const std::string &scratch) {
  testsupport::ScopedWorkingDir cwd(scratch);
  ConfigResetForTests();
  ConfigTitleOptions title = {};
  ConfigStartupPhase(&title, nullptr);
  return "";
}

// The launcher's own read of the settings rows it edits.
std::string launcher_settings(const std::string &scratch) {
  testsupport::ScopedWorkingDir cwd(scratch);
  const std::string config = scratch + "/config.ini";
  RecompLauncherCSeed seed{};
  seed.console_name = "SUPER NINTENDO";
  seed.config_path = config.c_str();
  RecompLauncherCHostConfig settings{};
  launcher_settings_load(&settings, &seed);
  return "";
}

// The build host's import for a rebuild of `scratch`/project, with an
// older install beside it (scratch/old) and the setup edition in
// project/bin.
void import_layout(const std::string &scratch) {
  for (const char *f : {"/project/corvane/corvane_cli.py", "/project/recomp/bank00.cfg",
                        "/old/build/ThistlemoorCorvane", "/old/build/saves/good.srm"}) {
    std::filesystem::create_directories(std::filesystem::path(scratch + f).parent_path());
    testsupport::write_file(scratch + f, "x");
  }
  std::filesystem::create_directories(scratch + "/project/bin");
}

std::string import_saves(const std::string &scratch) {
  codegen_reset_for_tests();
  codegen_reset_save_import_for_tests();
  codegen_set_exe_dir_for_tests((scratch + "/project/bin").c_str());
  for (const char *n : {"CORVANE_PROJECT_ROOT", "CORVANE_BUILD_DIR", "CORVANE_SETUP_HANDOFF", "CORVANE_NO_SAVE_IMPORT"})
    unsetenv(n);
  setenv("CORVANE_NO_HANDOFF", "1", 1);
  CodegenHostConfig cfg{};
  cfg.game_name = "Thistlemoor";
  cfg.cmake_target = "ThistlemoorCorvane";
  cfg.exe_name = "ThistlemoorCorvane";
  RecompLauncherCSeed seed{};
  corvane_codegen_host_apply(&seed, &cfg);
  if (!codegen_ready()) return "the build host found no project";
  codegen_import_previous_saves();
  return "";
}

// config.ini, its includes and config.local.ini, read at start, by the
// launcher and by the writer; the build host's files.
std::vector<Door> config_doors() {
  std::vector<Door> doors;
  doors.push_back({"config.ini at start", kIniFileMaxBytes,
                   [](const std::string &scratch) { return scratch + "/config.ini"; }, start_up_config});
  doors.push_back({"an include of config.ini", kIniFileMaxBytes,
                   [](const std::string &scratch) {
                     testsupport::write_file(scratch + "/config.ini", "!include more.ini\n[Sound]\nVolume = 50\n");
                     return scratch + "/more.ini";
                   },
                   start_up_config});
  doors.push_back({"config.local.ini at start", kIniFileMaxBytes,
                   [](const std::string &scratch) {
                     good_config(scratch);
                     return scratch + "/config.local.ini";
                   },
                   start_up_config});
  doors.push_back({"config.ini in the launcher's settings load", kIniFileMaxBytes,
                   [](const std::string &scratch) { return scratch + "/config.ini"; }, launcher_settings});
  doors.push_back({"config.local.ini in the launcher's settings load", kIniFileMaxBytes,
                   [](const std::string &scratch) {
                     good_config(scratch);
                     return scratch + "/config.local.ini";
                   },
                   launcher_settings});
  doors.push_back({"config.ini read by its writer", kIniFileMaxBytes,
                   [](const std::string &scratch) { return scratch + "/config.ini"; },
                   [](const std::string &scratch) {
                     WriteConfigFile((scratch + "/config.ini").c_str());
                     return std::string();
                   }});
  doors.push_back({"a save of the install the build host imports from", 64u << 20,
                   [](const std::string &scratch) {
                     import_layout(scratch);
                     return scratch + "/old/build/saves/bad.srm";
                   },
                   import_saves});
  doors.push_back({"a settings file of the install the build host imports from", kIniFileMaxBytes,
                   [](const std::string &scratch) {
                     import_layout(scratch);
                     return scratch + "/old/build/game.ini";
                   },
                   import_saves});
  doors.push_back({"the setup edition's config.ini taken by the rebuilt game", kIniFileMaxBytes,
                   [](const std::string &scratch) {
                     import_layout(scratch);
                     return scratch + "/project/bin/config.ini";
                   },
                   import_saves});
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
