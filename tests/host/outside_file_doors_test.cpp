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
#include <memory>
#include <string>
#include <vector>

#include "launcher/binds/bind_file_text.h"
#include "launcher/binds/gb_binds_store.h"
#include "launcher/binds/genesis_binds_store.h"
#include "launcher/binds/keybinds_store.h"
#include "launcher/binds/launcher_patch.h"
#include "launcher/binds/n64_binds_store.h"
#include "launcher/binds/pad_binds_store.h"
#include "launcher/disc_fixture.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_imgui/launcher_netplay.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_ports.h"
#include "launcher/launcher_netplay_table.h"
#include "launcher/launcher_window.h"
#include "platform/platform_paths.h"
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

// The launcher's doors: discs, bindings files, patches and the rest. Each
// knock calls the module function that reads the file; what it says of a
// refused file goes to standard error, and the knock adds its own result.
std::vector<Door> launcher_doors() {
  std::vector<Door> doors;
  auto in = [](const char *name) { return [name](const std::string &scratch) { return scratch + "/" + name; }; };

  // A good disc image with its subchannel file's place beside it: the check
  // of the chosen disc looks there.
  doors.push_back({"SBI file beside a disc", 8u << 20,
                   [](const std::string &scratch) {
                     const std::vector<uint8_t> image = discfix::iso_image("BOOT = cdrom:\\SLUS_012.34;1\r\n", true);
                     testsupport::write_file(scratch + "/disc.bin", image.data(), image.size());
                     return scratch + "/disc.sbi";
                   },
                   [](const std::string &scratch) {
                     testsupport::ScopedWorkingDir cwd(scratch);
                     launcher_sidecar_set_exe_dir_for_tests(scratch.c_str());
                     RecompLauncherCSeed seed{};
                     seed.console_name = "PLAYSTATION";
                     seed.sbi_callback = [](const char *, const char *, char *, int, char *, int) { return 0; };
                     auto m = std::make_unique<LauncherModel>();
                     launcher_model_init(m.get(), nullptr, &seed, nullptr);
                     launcher_model_set_rom(m.get(), (scratch + "/disc.bin").c_str());
                     return "sbi state " + std::to_string(m->disc_info.sbi_state);
                   }});

  // keybinds.ini, read when the launcher starts (the working folder's).
  doors.push_back({"keybinds.ini", 1u << 20, in("keybinds.ini"), [](const std::string &scratch) {
                     testsupport::ScopedWorkingDir cwd(scratch);
                     pallix_keybinds_reset_for_tests();
                     return "init gave " + std::to_string(pallix_keybinds_init(nullptr));
                   }});
  // The other consoles' bindings files, each read by its own store.
  doors.push_back({"input.cfg", kBindFileMaxBytes, in("input.cfg"), [](const std::string &scratch) {
                     plx_n64_binds_init((scratch + "/input.cfg").c_str());
                     return std::string();
                   }});
  doors.push_back({"settings.ini", kBindFileMaxBytes, in("settings.ini"), [](const std::string &scratch) {
                     plx_genesis_binds_init((scratch + "/settings.ini").c_str());
                     return std::string();
                   }});
  doors.push_back({"runtime_prefs.ini", kBindFileMaxBytes, in("runtime_prefs.ini"), [](const std::string &scratch) {
                     plx_gb_binds_init((scratch + "/runtime_prefs.ini").c_str());
                     return std::string();
                   }});
  doors.push_back({"input.ini", kBindFileMaxBytes, in("input.ini"), [](const std::string &scratch) {
                     plx_pad_binds_init(&kPsxPadSpec, (scratch + "/input.ini").c_str());
                     return std::string();
                   }});

  // A ROM patch the player picked.
  doors.push_back({"ROM patch", kLauncherPatchMaxBytes, in("game.bps"), [](const std::string &scratch) {
                     uint8_t *bytes = nullptr;
                     uint64_t length = 0;
                     const int got =
                         lm_read_whole_file((scratch + "/game.bps").c_str(), &bytes, &length, kLauncherPatchMaxBytes);
                     free(bytes);
                     return "read gave " + std::to_string(got);
                   }});
  // A battery save the player imports over the game's.
  doors.push_back({"imported battery save", kLauncherBatterySaveMaxBytes, in("import.srm"),
                   [](const std::string &scratch) {
                     auto m = std::make_unique<LauncherModel>();
                     snprintf(m->battery_save_path, sizeof(m->battery_save_path), "%s/game.srm", scratch.c_str());
                     const bool imported = launcher_model_import_sram(m.get(), (scratch + "/import.srm").c_str());
                     return std::string(imported ? "imported" : "refused: ") + m->message;
                   }});
  doors.push_back({"launcher-window.ini", 1u << 20, in("launcher-window.ini"), [](const std::string &scratch) {
                     int w = 0, h = 0;
                     launcher_window_file_read((scratch + "/launcher-window.ini").c_str(), &w, &h);
                     return std::to_string(w) + "x" + std::to_string(h);
                   }});
  doors.push_back({"moderation.ini", 1u << 20, in("moderation.ini"), [](const std::string &scratch) {
                     recomp_moderation_reset_for_tests();
                     recomp_moderation_load(scratch.c_str());
                     return "save gave " + std::to_string(recomp_moderation_save());
                   }});
  // The match record another program hands the game on its command line.
  doors.push_back({"netplay launch record", 4u << 20, in("match.record"), [](const std::string &scratch) {
                     testsupport::ScopedWorkingDir cwd(scratch);
                     static RecompNetplayTable np{};
                     np.parse_launch_record = [](void *, const char *, char *, int) { return 0; };
                     np.settle_match = [](void *, RecompNetplayLaunchRecord *) { return 0; };
                     RecompLauncherCSeed seed{};
                     seed.netplay = reinterpret_cast<const RecompLauncherCNetplayCallbacks *>(&np);
                     char rom[64];
                     launcher_netplay_handoff((scratch + "/match.record").c_str(), nullptr, &seed, "game.sfc", rom,
                                              sizeof(rom));
                     return testsupport::read_file(scratch + "/match.record.status");
                   }});
  doors.push_back({"netplay network settings", 64u << 10, in("saves/netplay/network settings"),
                   [](const std::string &scratch) {
                     testsupport::ScopedWorkingDir cwd(scratch);
                     auto m = std::make_unique<LauncherModel>();
                     np_load_network_settings(m.get());
                     return std::string();
                   }});
  doors.push_back({"password text file", 64u << 10, in("password.txt"), [](const std::string &scratch) {
                     auto m = std::make_unique<LauncherModel>();
                     snprintf(m->password_text_file, sizeof(m->password_text_file), "%s/password.txt",
                              scratch.c_str());
                     launcher_model_password_reload(m.get());
                     return std::string(m->password_text);
                   }});
  doors.push_back({"launcher picture", kLauncherImageMaxBytes, in("boxart.png"), [](const std::string &scratch) {
                     int w = 0, h = 0;
                     unsigned char *px = launcher_image_load_rgba((scratch + "/boxart.png").c_str(), &w, &h);
                     launcher_image_free(px);
                     return std::string(px ? "loaded" : "not loaded");
                   }});
  doors.push_back({"colour emoji font", 64u << 20, in("emoji.ttf"), [](const std::string &scratch) {
                     recomp_emoji_reprobe_for_tests((scratch + "/emoji.ttf").c_str());
                     return "backend " + std::to_string(recomp_emoji_backend_available());
                   }});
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

namespace {

// A track file is read where it really is: a name that stays inside the cue
// sheet's folder can still lead elsewhere through a link (the track itself,
// or a folder on its way). Such a track is refused like a "../" name; a link
// that stays inside the folder is a file of the disc as any other, so it is
// accepted, and so is a sheet opened through a linked folder.
TEST(OutsideFileDoors, LinkedTrackFilesAreCheckedWhereTheyReallyAre) {
  TempDir scratch;
  const std::string d = scratch.path;
  const std::vector<uint8_t> iso = discfix::iso_image("BOOT = cdrom:\\SLUS_012.34;1\r\n", false);
  for (const char *folder : {"/disc", "/disc/inner", "/elsewhere", "/disc-extra"})
    ASSERT_EQ(mkdir((d + folder).c_str(), 0755), 0);
  for (const char *file : {"/disc/plain.iso", "/disc/inner/plain.iso", "/elsewhere/plain.iso", "/disc-extra/plain.iso"})
    ASSERT_TRUE(testsupport::write_file(d + file, iso.data(), iso.size()));
  ASSERT_EQ(symlink((d + "/elsewhere/plain.iso").c_str(), (d + "/disc/out.iso").c_str()), 0);
  ASSERT_EQ(symlink("../disc-extra/plain.iso", (d + "/disc/beside.iso").c_str()), 0);
  ASSERT_EQ(symlink((d + "/elsewhere").c_str(), (d + "/disc/linked").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (d + "/disc/zero.bin").c_str()), 0);
  ASSERT_EQ(symlink("plain.iso", (d + "/disc/same.iso").c_str()), 0);
  ASSERT_EQ(symlink("inner", (d + "/disc/innerlink").c_str()), 0);
  ASSERT_EQ(symlink((d + "/disc").c_str(), (d + "/via").c_str()), 0);
  ASSERT_EQ(mkfifo((d + "/disc/fifo.bin").c_str(), 0600), 0);
  const std::string track = "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
  auto sheet = [&](const std::string &name, const std::string &file) {
    ASSERT_TRUE(testsupport::write_file(d + "/disc/" + name, "FILE \"" + file + "\" BINARY\n" + track));
  };
  sheet("link.cue", "out.iso");
  sheet("beside.cue", "beside.iso");
  sheet("folder.cue", "linked/plain.iso");
  sheet("zero.cue", "zero.bin");
  sheet("same.cue", "same.iso");
  sheet("innerlink.cue", "innerlink/plain.iso");
  sheet("fifo.cue", "fifo.bin");
  struct Case {
    const char *sheet;   // under the scratch folder
    std::string result;  // verdict, ISO header, track count, launch, message
  } cases[] = {
      {"disc/link.cue", "3 0 1 0 Track file outside the cue sheet's folder: out.iso"},
      {"disc/beside.cue", "3 0 1 0 Track file outside the cue sheet's folder: beside.iso"},
      {"disc/folder.cue", "3 0 1 0 Track file outside the cue sheet's folder: linked/plain.iso"},
      {"disc/zero.cue", "3 0 1 0 Track file outside the cue sheet's folder: zero.bin"},
      {"disc/fifo.cue", "3 0 1 0 Track file is a FIFO (named pipe), not a regular file: fifo.bin"},
      {"disc/same.cue", "1 1 1 1 "},
      {"disc/innerlink.cue", "1 1 1 1 "},
      {"via/same.cue", "1 1 1 1 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sheet);
    const testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          testsupport::ScopedWorkingDir cwd(d);
          launcher_sidecar_set_exe_dir_for_tests(d.c_str());
          RecompLauncherCSeed seed{};
          seed.console_name = "PLAYSTATION";
          auto m = std::make_unique<LauncherModel>();
          launcher_model_init(m.get(), nullptr, &seed, nullptr);
          launcher_model_set_rom(m.get(), (d + "/" + c.sheet).c_str());
          const RecompLauncherCDiscInfo &info = m->disc_info;
          fprintf(stderr, "%d %d %d %d %s", info.verdict, info.iso_header_ok ? 1 : 0, info.track_count,
                  launcher_model_can_launch(m.get()) ? 1 : 0, info.track_message);
          return 0;
        },
        10);
    ASSERT_TRUE(run.finished) << "the disc check did not end";
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, c.result);
  }
}

}  // namespace
