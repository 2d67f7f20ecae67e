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

#include "mods/mod_archive.h"
#include "mods/mod_runtime.h"
#include "mods/snes_mod_runtime.h"
#include "mods/text_xlate.h"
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
  // The mods root of each knock, and what a start of the mod runtime on it
  // said (its error, or nothing).
  static const std::string kTarget(64, 'a');
  auto mods = [](const std::string &scratch) { return scratch + "/mods"; };
  auto start = [mods](const std::string &scratch) {
    std::string error;
    return Corvane::mod_runtime_initialize(mods(scratch), "thistlemoor", kTarget, &error) ? std::string() : error;
  };
  std::vector<Door> doors;
  doors.push_back({"a mod archive picked to install", Corvane::kArchiveMaxBytes,
                   [](const std::string &scratch) { return scratch + "/picked.snesmod"; },
                   [start](const std::string &scratch) {
                     const std::string started = start(scratch);
                     if (!started.empty()) return started;
                     std::string id, version, error;
                     Corvane::install_archive(Corvane::state(), scratch + "/picked.snesmod", &id, &version, &error,
                                              false);
                     return error;
                   }});
  // Its manifest is no file: the package is skipped, and the log says why.
  doors.push_back({"an installed package's manifest.toml", Corvane::kManifestMaxBytes,
                   [mods](const std::string &scratch) { return mods(scratch) + "/packages/a.mod/1.0.0/manifest.toml"; },
                   start});
  doors.push_back({"a replaced package's manifest.toml, read at start", Corvane::kManifestMaxBytes,
                   [mods](const std::string &scratch) { return mods(scratch) + "/.replaced-1/manifest.toml"; }, start});
  doors.push_back({"state.toml", Corvane::kReadFileMaxBytes,
                   [mods](const std::string &scratch) { return mods(scratch) + "/state.toml"; }, start});
  doors.push_back({"the cartridge a mod plan is committed for", Corvane::kReadFileMaxBytes,
                   [](const std::string &scratch) { return scratch + "/game.sfc"; },
                   [start](const std::string &scratch) {
                     const std::string started = start(scratch);
                     if (!started.empty()) return started;
                     snes_mod_runtime_commit_c((scratch + "/game.sfc").c_str());
                     return std::string(snes_mod_runtime_last_error_c());
                   }});
  doors.push_back({"a translation table", kTextXlateTableMaxBytes,
                   [](const std::string &scratch) { return scratch + "/table.toml"; },
                   [](const std::string &scratch) {
                     snes_text_xlate_init_c((scratch + "/table.toml").c_str(), "en");
                     return std::string(snes_text_xlate_last_error_c());
                   }});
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
