// Every place where a file from outside the program comes in (a "door"):
// a FIFO, a link to /dev/zero, a folder and a file past the door's bound are
// each put where the door reads, and the door must refuse at once, naming
// what it found. A door that waits in an open or reads without end fails
// here at its deadline instead of hanging the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/codegen/codegen_host.h"
#include "host/config.h"
#include "host/config_writer.h"
#include "host/desktop_startup.h"
#include "host/game_host_state.h"
#include "host/glsl_preset.h"
#include "host/host_report.h"
#include "host/input_script.h"
#include "host/launcher_bridge.h"
#include "host/process_test_util.h"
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
#include "launcher/launcher_settings.h"
#include "launcher/launcher_window.h"
#include "mods/mod_archive.h"
#include "mods/mod_runtime.h"
#include "mods/snes_mod_runtime.h"
#include "mods/text_xlate.h"
#include "platform/platform_paths.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/cart_identity.h"
#include "runtime/rtl/execution_state.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/rtl/keybinds_ini.h"
#include "runtime/rtl/savestate.h"
#include "runtime/rtl/snes_variants.h"
#include "runtime/rtl/text_helpers.h"
#include "runtime/snes/cx4.h"
#include "runtime/snes/dsp1.h"
#include "runtime/snes/msu1.h"
#include "support/private_display.h"
#include "support/test_support.h"
#include "title/game_host.h"
#include "title/kro_options_internal.h"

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
  // A cartridge remembered in rom.cfg: the launcher's start and the game's
  // start without a cartridge argument both pass over what is not a file.
  const auto remembered = [](const std::string &scratch) {
    testsupport::write_file(scratch + "/rom.cfg", scratch + "/cart.sfc\n");
    return scratch + "/cart.sfc";
  };
  doors.push_back({"cartridge remembered in rom.cfg, at the launcher's start", kRomImageMaxBytes, remembered,
                   [](const std::string &scratch) {
                     std::unique_ptr<LauncherModel> m = seeded_launcher(scratch);
                     return std::string("started with '") + launcher_model_rom_path(m.get()) + "': " +
                            launcher_model_rom_problem(m.get());
                   }});
  doors.push_back({"cartridge remembered in rom.cfg, at a start without a cartridge", kRomImageMaxBytes, remembered,
                   [](const std::string &scratch) {
                     return program_said(install_program(CORVANE_SETUP_PROGRAM, scratch), {"--no-launcher"}, scratch);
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

std::string fixture_cartridge() {
  const std::string f = CORVANE_FIXTURE_ROM;
  return f.empty() ? std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc" : f;
}

// The playable program on the fixture cartridge in `scratch`, without the
// launcher, pacing or sound, for a few frames; what it said.
std::string run_playable(const std::string &scratch, std::vector<std::string> args) {
  const std::string exe = scratch + "/" + std::filesystem::path(CORVANE_PLAYABLE_PROGRAM).filename().string();
  std::filesystem::copy_file(CORVANE_PLAYABLE_PROGRAM, exe, std::filesystem::copy_options::overwrite_existing);
  testsupport::write_file(scratch + "/config.ini",
                          "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n[General]\nDisableFrameDelay = 1\n");
  args.push_back(fixture_cartridge());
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
  // Battery RAM, read once the cartridge is loaded (the fixture cartridge
  // has none, so the game's RAM is set up here as a cartridge with 16 bytes).
  doors.push_back({"battery RAM at start", 16u << 20,
                   [](const std::string &scratch) { return scratch + "/saves/save.srm"; },
                   [](const std::string &scratch) {
                     static uint8_t sram[16];
                     static GameInfo game = {};
                     game.id = "thistle";
                     g_rtl_game_info = &game;
                     g_sram = sram;
                     g_sram_size = sizeof sram;
                     testsupport::ScopedWorkingDir cwd(scratch);
                     RtlSetSaveRoot(nullptr);
                     RtlReadSram();
                     return std::string();
                   }});
  return doors;
}

// The real program in `scratch`, where its folder-relative files (bindings,
// reports) are read; the cartridge is the project's fixture.
std::string program_in(const std::string &scratch) {
  const std::string exe = scratch + "/ThistlemoorCorvane";
  if (!testsupport::file_exists(exe))
    std::filesystem::copy_file(CORVANE_SETUP_PROGRAM, exe, std::filesystem::copy_options::overwrite_existing);
  return exe;
}

std::string run_program(const std::string &scratch, const std::vector<std::string> &args) {
  proctest::RunResult r = proctest::run(program_in(scratch), args, scratch);
  return r.out + r.err;
}

// What a module printed on standard output while `fn` ran (standard error
// reaches the door's log by itself).
std::string printed(const std::function<void()> &fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// The runtime's, the desktop host's and the title's other doors: bindings,
// reports, firmware and media, presets.
std::vector<Door> host_doors() {
  std::vector<Door> doors;
  // The program reads the players' keys beside itself once SDL is up.
  doors.push_back({"keybinds.ini at start", kKeybindsIniMaxBytes,
                   [](const std::string &s) {
                     program_in(s);
                     return s + "/keybinds.ini";
                   },
                   [](const std::string &s) { return run_program(s, {"--no-launcher", fixture_cartridge()}); }});
  // Before the configuration, the last run's report is kept as the previous
  // one; at exit the program writes its own report in the same place.
  doors.push_back({"the previous report at start", kHostReportMaxBytes,
                   [](const std::string &s) {
                     program_in(s);
                     return s + "/last_run_report.json";
                   },
                   [](const std::string &s) { return run_program(s, {"--no-launcher"}); }});
  doors.push_back({"DSP-1 firmware", 8192, [](const std::string &s) { return s + "/dsp1.rom"; },
                   [](const std::string &s) {
                     Dsp1 *d = dsp1_create();
                     dsp1_load_firmware_file(d, (s + "/dsp1.rom").c_str());
                     dsp1_destroy(d);
                     return std::string();
                   }});
  doors.push_back({"CX4 data table", 3072, [](const std::string &s) { return s + "/cx4.rom"; },
                   [](const std::string &s) {
                     static uint8_t rom[0x8000], ram[0xC00];
                     Cx4 *c = cx4_create(rom, sizeof rom, ram, sizeof ram);
                     cx4_synthesize_data_rom(c);
                     cx4_verify_against_file(c, (s + "/cx4.rom").c_str());
                     return std::string();
                   }});
  // The MSU-1 files stay open while they play; the data file opens on the
  // first read of its port, a track when the game selects it.
  doors.push_back({"MSU-1 data file", (1ull << 32) + 8, [](const std::string &s) { return s + "/pack.msu"; },
                   [](const std::string &s) {
                     return printed([&] {
                       msu1_set_pack((s + "/pack").c_str());
                       msu1_init();
                       msu1_read(0x2001);
                     });
                   }});
  doors.push_back({"MSU-1 track", (1ull << 32) + 8, [](const std::string &s) { return s + "/pack-1.pcm"; },
                   [](const std::string &s) {
                     return printed([&] {
                       msu1_set_pack((s + "/pack").c_str());
                       msu1_init();
                       msu1_write(0x2004, 1);
                       msu1_write(0x2005, 0);
                     });
                   }});
  doors.push_back({"interpreter target list", 16u << 20, [](const std::string &s) { return s + "/targets.txt"; },
                   [](const std::string &s) {
                     setenv("CORVANE_LLE_INTERP_TARGET_FILE", (s + "/targets.txt").c_str(), 1);
                     interp_bridge_reload_switches();
                     const uint32_t *list = nullptr;
                     interp_bridge_file_targets(&list);
                     return std::string();
                   }});
  doors.push_back({"game variant: last selection", 64 * 1024,
                   [](const std::string &s) { return s + "/variants/last-selection.txt"; },
                   [](const std::string &s) {
                     char id[64];
                     int profile = 0;
                     snes_variant_load_last_selection(s.c_str(), id, sizeof id, &profile);
                     return std::string();
                   }});
  doors.push_back({"game variant: patch file", 2u << 24, [](const std::string &s) { return s + "/variant.bps"; },
                   [](const std::string &s) {
                     SnesVariantDeclaration decl = {};
                     snprintf(decl.patch, sizeof decl.patch, "%s/variant.bps", s.c_str());
                     const uint8_t source[1024] = {};
                     char status[160] = "";
                     snes_variant_check_image(&decl, nullptr, source, sizeof source, nullptr, nullptr, status,
                                              sizeof status);
                     return std::string(status);
                   }});
  doors.push_back({"kro_options.ini", kKroOptionsMaxBytes, [](const std::string &s) { return s + "/kro_options.ini"; },
                   [](const std::string &s) {
                     testsupport::ScopedWorkingDir cwd(s);
                     char value[64];
                     kro_read_key("StateSlot", value, sizeof value);
                     return std::string();
                   }});
  doors.push_back({"GLSL preset", 1u << 20, [](const std::string &s) { return s + "/look.glslp"; },
                   [](const std::string &s) {
                     if (GlslShader *shader = GlslShader_Parse((s + "/look.glslp").c_str())) GlslShader_Destroy(shader);
                     return std::string();
                   }});
  doors.push_back({"input script", 16u << 20, [](const std::string &s) { return s + "/run.txt"; },
                   [](const std::string &s) {
                     LoadScript((s + "/run.txt").c_str());
                     return std::string();
                   }});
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

// One table: each door is one case, so ctest runs doors side by side.
class OutsideFileDoors : public ::testing::TestWithParam<Door> {};

TEST_P(OutsideFileDoors, RefusesWhatIsNotAFileItCanReadAtOnceAndSaysWhatItIs) {
  const Door &door = GetParam();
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

std::string door_case_name(const ::testing::TestParamInfo<Door> &info) {
  std::string name;
  bool upper = true;
  for (char c : info.param.name) {
    if (isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Every, OutsideFileDoors, ::testing::ValuesIn(all_doors()), door_case_name);

// Keeping the last run's report copies it at every start, and a crash
// copies the fresh one aside. A link to /dev/zero in the report's place
// never ends, and a large report on a nearly full file system fails part
// way: each copy must stop at once, say why, and leave no huge or partial
// copy behind. The children run under a file size limit, so even a copy
// that ignored its bound could not fill the disk here; SIGXFSZ is ignored,
// so going past the limit is a write error, as on a full file system.
TEST(OutsideFileDoors, TheReportCopiesStopAtTheirBoundAndOnAFullFileSystem) {
  struct Case {
    const char *label;
    bool zero_link;       // else a large report of real bytes
    rlim_t file_limit;    // the "file system" the child writes to
    bool copied;          // the copy is made whole
    const char *said;     // what the start notes
  };
  const size_t report_size = 3u << 20;  // large, and within a report's bound
  const Case cases[] = {
      {"a link to /dev/zero", true, 64u << 20, false, "last_run_report.json: is a device"},
      {"a large report on a small file system", false, 1u << 20, false,
       "last_run_report.prev.json: could not be written"},
      {"a large report with room for it", false, 64u << 20, true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir scratch;
    const std::string report = scratch.file("last_run_report.json");
    const std::string prev = scratch.file("last_run_report.prev.json");
    if (c.zero_link)
      ASSERT_EQ(symlink("/dev/zero", report.c_str()), 0);
    else
      ASSERT_TRUE(testsupport::write_file(report, std::string(report_size, '{')));
    ASSERT_TRUE(testsupport::write_file(prev, "the previous run"));
    const auto started = std::chrono::steady_clock::now();
    const testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit limit = {c.file_limit, c.file_limit};
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 98;
          testsupport::ScopedWorkingDir cwd(scratch.path);
          host_report_set_output_directory(scratch.path.c_str());
          host_keep_previous_report();
          // The crash path copies the report under its own name.
          const char *aside = host_report_preserve_crash_copy("last_run_report.json");
          fprintf(stderr, "crash copy: %s\n", aside ? aside : "(none)");
          return 0;
        },
        20);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(run.finished) << "the copy went on past the deadline";
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_LT(seconds, 5.0);
    if (c.said) EXPECT_NE(run.err.find(std::string("previous report not kept: ") + c.said), std::string::npos) << run.err;
    EXPECT_EQ(testsupport::read_file(prev), c.copied ? std::string(report_size, '{') : "the previous run");
    const std::vector<std::string> asides = proctest::files_with_prefix(scratch.path, "crash_report_");
    if (c.copied) {
      ASSERT_EQ(asides.size(), 1u) << run.err;
      EXPECT_EQ(std::filesystem::file_size(asides[0]), report_size);
    } else {
      EXPECT_TRUE(asides.empty()) << asides[0];
      EXPECT_NE(run.err.find("crash copy: (none)"), std::string::npos) << run.err;
    }
    for (const auto &e : std::filesystem::directory_iterator(scratch.path))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();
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
