// Disc sets, the firmware image and its switch through a job, memory cards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/binds/memcard_format.h"
#include "launcher/disc_fixture.h"
#include "launcher/launcher_model.h"
#include "platform/platform_paths.h"
#include "support/test_support.h"

namespace {

// Fixture for PlayStation disc and firmware tests. Each test fills seed and then calls Init, which
// can be re-run after the seed changes. discs stores c_str() pointers into paths, so the two
// arrays are always set together.
struct DiscsTest : ::testing::Test {
  testsupport::TempDir dir{"discs"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  RecompLauncherCSeed seed{};
  RecompLauncherCDisc discs[3] = {};
  std::string paths[3];

  void SetUp() override {
    launcher_sidecar_set_exe_dir_for_tests(dir.path.c_str());
    seed.console_name = "PLAYSTATION";
  }
  void TearDown() override {
    // Waits up to 20000 one-millisecond sleeps for a launcher job thread to end before the exe-dir
    // override is cleared. This keeps a job from running past the fixture.
    for (int i = 0; i < 20000 && launcher_job_thread_active(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    launcher_sidecar_set_exe_dir_for_tests(nullptr);
  }
  // A 2048-byte file of 'd' is enough to count as present. It carries no ISO header.
  void Touch(const std::string &p) { ASSERT_TRUE(testsupport::write_file(p, std::string(2048, 'd'))); }
  // labels is optional; without it every label is null. Each disc starts with number 0.
  void WithDiscs(const char *const names[3], const char *const labels[3] = nullptr) {
    for (int i = 0; i < 3; i++) {
      paths[i] = dir / names[i];
      discs[i] = {0, labels ? labels[i] : nullptr, paths[i].c_str()};
    }
    seed.disc_set = discs;
    seed.disc_count = 3;
  }
  void Init() { launcher_model_init(m.get(), nullptr, &seed, nullptr); }
};

TEST_F(DiscsTest, SetQueriesAndSelection) {
  const char *names[3] = {"Game (Disc 1).bin", "Game (Disc 2).bin", "Game (Disc 3).bin"};
  // An empty label and a null label both fall back to "Disc N". The third disc's number 7 gives
  // "Disc 7" rather than its position.
  const char *labels[3] = {"", "Second", nullptr};
  WithDiscs(names, labels);
  discs[2].number = 7;
  Touch(paths[0]);
  Init();
  EXPECT_EQ(launcher_model_disc_count(m.get()), 3);
  EXPECT_EQ(launcher_model_disc_selected(m.get()), 0);
  EXPECT_STREQ(launcher_model_disc_label(m.get(), 0), "Disc 1");
  EXPECT_STREQ(launcher_model_disc_label(m.get(), 1), "Second");
  EXPECT_STREQ(launcher_model_disc_label(m.get(), 2), "Disc 7");
  // Index 3 is past the set of three, so the label comes back empty.
  EXPECT_STREQ(launcher_model_disc_label(m.get(), 3), "");
  EXPECT_STREQ(launcher_model_disc_suggested_name(m.get(), 1), "Game (Disc 2).bin");
  // Only paths[0] exists on disk, so one disc is ready and disc 2 is not.
  EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 1);
  EXPECT_FALSE(launcher_model_disc_ready(m.get(), 1));

  std::string other = dir / "elsewhere.bin";
  Touch(other);
  launcher_model_set_disc_path(m.get(), 1, other.c_str());
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 1), other.c_str());
  // Selecting index 1 copies its path into rom_path, and SelectedDisc stores the disc counting
  // from 1, so it reads 2.
  launcher_model_select_disc(m.get(), 1);
  EXPECT_EQ(launcher_model_disc_selected(m.get()), 1);
  EXPECT_STREQ(m->rom_path, other.c_str());
  EXPECT_EQ(m->settings.SelectedDisc, 2);

  // An SBI file without a callback: refused with the message, nothing stored.
  launcher_model_set_disc_path(m.get(), 1, (dir / "x.SBI").c_str());
  // The refusal lands in job_result, and the disc's earlier path is kept.
  EXPECT_STREQ(m->job_result, "Select a supported disc first, then select its matching SBI file.");
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 1), other.c_str());

  // Re-running with the disc seed and then a plain seed shows that a seed without discs gives a
  // count of 0, a selection of -1 and empty paths.
  Init();  // a new run: cartridge-free paths again
  RecompLauncherCSeed plain{};
  launcher_model_init(m.get(), nullptr, &plain, nullptr);
  EXPECT_EQ(launcher_model_disc_count(m.get()), 0);
  EXPECT_EQ(launcher_model_disc_selected(m.get()), -1);
  EXPECT_STREQ(launcher_model_disc_path(m.get(), 0), "");
}

TEST_F(DiscsTest, SiblingDiscsAreFilledFromTheOneThatOpens) {
  struct Case {
    const char *name;
    const char *on_disk[4];
    int filled;
    const char *disc2, *disc3;
  } cases[] = {
      {"Disc with a blank", {"a/Tale (Disc 1).bin", "a/Tale (Disc 2).bin", "a/Tale (Disc 3).bin"}, 2,
       "a/Tale (Disc 2).bin", "a/Tale (Disc 3).bin"},
      {"disc without a blank, any case", {"b/tale_DISC1.bin", "b/tale_DISC2.bin", "b/tale_DISC3.bin"}, 2,
       "b/tale_DISC2.bin", "b/tale_DISC3.bin"},
      {"CD abbreviation", {"c/Tale CD 1.iso", "c/Tale CD 2.iso"}, 1, "c/Tale CD 2.iso", nullptr},
      {"Disc 12 is not disc 1", {"d/Tale Disc 12.bin", "d/Tale Disc 22.bin"}, 0, nullptr, nullptr},
  };
  // n gives each case its own subdirectory, so no case sees another case's files.
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string sub = dir / ("case" + std::to_string(n++));
    // The unused on_disk entries are null from aggregate initialisation, which ends the loop.
    for (const char *f : c.on_disk) {
      if (!f)
        break;
      std::string p = sub + "/" + f;
      // Creates the file's parent folders, such as "case0/a", before the file itself.
      ASSERT_TRUE(platform_mkdir_p(p.substr(0, p.rfind('/')).c_str()));
      Touch(p);
    }
    std::string first = sub + "/" + c.on_disk[0];
    // Discs 2 and 3 start on paths that do not exist. Autofill replaces them only when it finds a
    // sibling; otherwise they stay as missing2 and missing3.
    std::string missing2 = sub + "/none2.bin", missing3 = sub + "/none3.bin";
    paths[0] = first;
    paths[1] = missing2;
    paths[2] = missing3;
    for (int i = 0; i < 3; i++) discs[i] = {0, nullptr, paths[i].c_str()};
    seed.disc_set = discs;
    seed.disc_count = 3;
    Init();
    // The return value counts the slots filled: 2 for the three-disc sets, 1 for the CD pair and 0
    // when "Disc 12" is not read as disc 1.
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), c.filled);
    EXPECT_EQ(launcher_model_disc_path(m.get(), 1), c.disc2 ? sub + "/" + c.disc2 : missing2);
    EXPECT_EQ(launcher_model_disc_path(m.get(), 2), c.disc3 ? sub + "/" + c.disc3 : missing3);
  }
}

TEST_F(DiscsTest, FirmwareStatusWithoutCallbacks) {
  seed.bios_needed = 1;
  Init();
  // With the firmware needed but no path given, the model counts as ready on OpenBIOS.
  EXPECT_TRUE(m->bios_ok);
  EXPECT_STREQ(m->bios_message, "Using OpenBIOS.");
  launcher_model_set_bios_path(m.get(), "missing-bios.bin");
  EXPECT_FALSE(m->bios_ok);
  EXPECT_STREQ(m->bios_message, "BIOS file not found.");
  // A relative path is stored made absolute, so it begins with '/'.
  EXPECT_EQ(m->settings.BiosPath[0], '/');  // made absolute
  EXPECT_TRUE(launcher_model_bios_missing(m.get()));
  Touch(dir / "bios.bin");
  // A requested relative name that exists in the working directory is stored as its absolute path
  // and accepted.
  launcher_model_request_bios_path(m.get(), "bios.bin");
  EXPECT_STREQ(m->settings.BiosPath, (dir / "bios.bin").c_str());
  EXPECT_TRUE(m->bios_ok);

  // A plain seed needs no firmware: the model is ok, has no message, and the firmware does not
  // apply.
  RecompLauncherCSeed plain{};
  launcher_model_init(m.get(), nullptr, &plain, nullptr);
  EXPECT_TRUE(m->bios_ok);
  EXPECT_STREQ(m->bios_message, "");
  EXPECT_FALSE(launcher_model_bios_applies(m.get()));
}

// A check that calls files named "retail*" buildable, "junk*" unusable and
// anything else usable.
int Check(const char *path, RecompLauncherCBiosStatus *out) {
  // Classifies on the base name after the last '/'. "retail" gives usable 0 and needs_build 1,
  // "junk" gives usable 0 and needs_build 0, and anything else is usable. known is always set and
  // the check always succeeds.
  const char *base = strrchr(path, '/');
  base = base ? base + 1 : path;
  out->usable = strncmp(base, "retail", 6) != 0 && strncmp(base, "junk", 4) != 0;
  out->needs_build = strncmp(base, "retail", 6) == 0;
  out->known = 1;
  return 1;
}
// Global so each test can switch the job between failing and succeeding. It starts at zero, which
// means failure.
int g_prepare_ok;
// On failure the message written here is what the model later shows as job_result.
int PrepareBios(const char *, char *message, int size, RecompLauncherProgressFn, void *) {
  if (!g_prepare_ok)
    snprintf(message, (size_t)size, "compiler broke");
  return g_prepare_ok;
}

TEST_F(DiscsTest, RetailFirmwareSwitchesThroughAConfirmationAndAJob) {
  seed.bios_needed = 1;
  seed.bios_check_callback = Check;
  seed.bios_prepare_callback = PrepareBios;
  seed.setup_flow = 1;
  Init();
  std::string good = dir / "good.bin", retail = dir / "retail.bin";
  // The check calls good.bin usable, so it is stored even though the file is never created.
  launcher_model_request_bios_path(m.get(), good.c_str());
  ASSERT_STREQ(m->settings.BiosPath, good.c_str());

  // The same path in other letter case is another file on Linux.
  std::string upper = dir / "GOOD.bin";
  // Paths are compared with letter case, so GOOD.bin counts as a different file and is stored.
  launcher_model_request_bios_path(m.get(), upper.c_str());
  EXPECT_STREQ(m->settings.BiosPath, upper.c_str());
  launcher_model_request_bios_path(m.get(), good.c_str());

  // A junk file is refused: bios_rejected is set, the message explains why, and the previous path
  // stays.
  launcher_model_request_bios_path(m.get(), (dir / "junk.bin").c_str());
  EXPECT_TRUE(m->bios_rejected);
  EXPECT_STREQ(m->bios_message, "That file is not a usable BIOS.");
  EXPECT_STREQ(m->settings.BiosPath, good.c_str());

  // Outside the wizard: only the confirmation opens.
  m->setup_open = false;
  launcher_model_request_bios_path(m.get(), retail.c_str());
  EXPECT_TRUE(m->bios_confirm_open);
  EXPECT_STREQ(m->settings.BiosPath, good.c_str());
  EXPECT_STREQ(m->bios_message,
               "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
               "OpenBIOS).");

  // Accepting switches and starts the firmware job; a failed job reverts.
  g_prepare_ok = 0;
  // Accepting switches the path at once and starts the job. bios_switch_uncommitted marks the
  // switch as undoable until the job ends.
  launcher_model_bios_confirm_accept(m.get());
  EXPECT_STREQ(m->settings.BiosPath, retail.c_str());
  EXPECT_TRUE(m->bios_switch_uncommitted);
  ASSERT_TRUE(m->job_running);
  // job_running is read after each poll, so this loop polls until the job clears or 20000 ticks
  // pass.
  for (int i = 0; i < 20000 && m->job_running; i++) {
    launcher_model_poll_prepare_disc(m.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The failed job restores good.bin, clears the uncommitted flag and passes on the callback's
  // message.
  EXPECT_STREQ(m->settings.BiosPath, good.c_str());
  EXPECT_FALSE(m->bios_switch_uncommitted);
  EXPECT_STREQ(m->job_result, "compiler broke");

  // Inside the wizard the switch is made at once; a good job commits it.
  m->setup_open = true;
  // In the wizard there is no confirmation. The switch is made immediately but stays uncommitted,
  // and regeneration is wanted with nothing blocking it.
  launcher_model_request_bios_path(m.get(), retail.c_str());
  EXPECT_FALSE(m->bios_confirm_open);
  EXPECT_STREQ(m->settings.BiosPath, retail.c_str());
  EXPECT_TRUE(m->bios_switch_uncommitted);
  EXPECT_TRUE(launcher_model_setup_needs_bios_regen(m.get()));
  EXPECT_EQ(launcher_model_setup_bios_regen_blocker(m.get()), nullptr);
  g_prepare_ok = 1;
  launcher_model_setup_start_bios_regen(m.get());
  ASSERT_TRUE(m->job_running);
  // While the job runs, the blocker reports that it is waiting for it.
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m.get()), "Wait for the current job to finish");
  for (int i = 0; i < 20000 && m->job_running; i++) {
    launcher_model_poll_prepare_disc(m.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A successful job keeps retail.bin and commits it. The job also writes bios.cfg in the
  // directory naming that file.
  EXPECT_STREQ(m->settings.BiosPath, retail.c_str());
  EXPECT_FALSE(m->bios_switch_uncommitted);
  EXPECT_STREQ(m->job_status, "BIOS ready.");
  EXPECT_NE(testsupport::read_file(dir / "bios.cfg").find("retail.bin"), std::string::npos);
}

TEST_F(DiscsTest, PlayGateAndRegenerationBlockersInOrder) {
  seed.bios_needed = 1;
  seed.bios_check_callback = Check;
  seed.setup_flow = 1;
  Init();
  launcher_model_set_bios_path(m.get(), (dir / "retail.bin").c_str());
  ASSERT_TRUE(m->bios_needs_build);
  // The firmware needs a build, but no game file is chosen, so play is not blocked.
  EXPECT_FALSE(launcher_model_bios_blocks_play(m.get()));  // no game file
  // Blockers are checked in order: no prepare callback, then no disc image, then a missing disc of
  // the set, then a running job, then an unaccepted disc. Giving the model a callback moves the
  // check to the next blocker.
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m.get()), "Generate is unavailable (project/SDK not found)");
  m->prepare_callback = [](const char *, char *, int, char *, int, RecompLauncherProgressFn, void *) { return 0; };
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m.get()), "Select a disc image first");

  const char *names[3] = {"Q (Disc 1).bin", "Q (Disc 2).bin", "Q (Disc 3).bin"};
  WithDiscs(names);
  Touch(paths[0]);
  // The callback is copied into the seed because Init rebuilds the model from the seed.
  seed.prepare_callback = m->prepare_callback;
  Init();
  launcher_model_set_rom(m.get(), paths[0].c_str());
  launcher_model_set_bios_path(m.get(), (dir / "retail.bin").c_str());
  // Only the first disc of the set exists yet.
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m.get()), "Locate every disc of the set first");
  Touch(paths[1]);
  Touch(paths[2]);
  // With all three discs present nothing blocks regeneration, and play is now blocked because a
  // game is chosen while the firmware needs a build.
  EXPECT_EQ(launcher_model_setup_bios_regen_blocker(m.get()), nullptr);
  EXPECT_TRUE(launcher_model_can_start_bios_regen(m.get()));
  EXPECT_TRUE(launcher_model_bios_blocks_play(m.get()));
  // Zeroing disc_info removes the verdict. The disc is then not accepted, which blocks
  // regeneration and no longer blocks play.
  memset(&m->disc_info, 0, sizeof(m->disc_info));  // no verdict: not accepted
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m.get()), "Disc image not accepted");
  EXPECT_FALSE(launcher_model_bios_blocks_play(m.get()));

  // The play prompt's OpenBIOS choice closes the prompt and clears the firmware path, and the
  // button then reads "Prepare BIOS".
  launcher_model_bios_play_prompt(m.get());
  EXPECT_TRUE(m->bios_play_prompt_open);
  launcher_model_bios_play_use_openbios(m.get());
  EXPECT_FALSE(m->bios_play_prompt_open);
  EXPECT_STREQ(m->settings.BiosPath, "");
  EXPECT_STREQ(launcher_model_bios_prepare_button(m.get()), "Prepare BIOS");
}

// The checks of the chosen disc image: each row a small image (and its
// neighbours), what the verdict block reads and what it lets through.
TEST_F(DiscsTest, ChosenDiscIsCheckedForHeaderIdentityTracksAndSubchannel) {
  const std::string cnf = "BOOT = cdrom:\\SLUS_012.34;1\r\nTCB = 4\r\n";
  // The flag chooses between the two image forms named iso and raw here. bare is a raw image with
  // no SYSTEM.CNF text.
  const std::vector<uint8_t> iso = discfix::iso_image(cnf, false), raw = discfix::iso_image(cnf, true);
  const std::vector<uint8_t> bare = discfix::iso_image("", true);
  auto put = [&](const std::string &name, const std::vector<uint8_t> &bytes) {
    ASSERT_TRUE(testsupport::write_file(dir / name, bytes.data(), bytes.size()));
  };
  put("plain.iso", iso);
  put("raw.bin", raw);
  put("bare.bin", bare);
  put("two (Track 1).bin", raw);
  // Track 2 is four zeroed 2352-byte sectors, listed in the sheet as audio.
  put("two (Track 2).bin", std::vector<uint8_t>(2352 * 4, 0));
  put("sbi.bin", raw);
  // sbi.sbi sits beside sbi.bin. nosbi.bin has no such file, which decides sbi_state when an SBI
  // callback is given.
  put("sbi.sbi", std::vector<uint8_t>(14, 1));
  put("nosbi.bin", raw);
  // noise.bin holds 2048 'd' bytes, so it has no ISO header.
  Touch(dir / "noise.bin");
  const std::string two = "FILE \"two (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                          "FILE \"two (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
  ASSERT_TRUE(testsupport::write_file(dir / "two.cue", two));
  std::string gone = two;
  // 13 is the length of "two (Track 2)". gone.cue therefore names a second track file that is
  // never written.
  gone.replace(gone.find("two (Track 2)"), 13, "gone (Track 2)");
  ASSERT_TRUE(testsupport::write_file(dir / "gone.cue", gone));
  ASSERT_TRUE(testsupport::write_file(dir / "empty.cue", "REM nothing here\n"));

  // Only whether the callback is present matters to these rows. With it, sbi.bin reads state 2 and
  // nosbi.bin state 1. Without it, the state is 0.
  auto sbi = [](const char *, const char *, char *, int, char *, int) { return 0; };
  struct Case {
    const char *file;
    bool sbi_callback;
    int verdict;
    const char *serial;
    int iso, sbi_state, tracks, tracks_ok;
    const char *track_message;
    bool launch, netplay;
  } cases[] = {
      {"plain.iso", false, 1, "SLUS-01234", 1, 0, 1, 1, "", true, true},
      {"raw.bin", false, 1, "SLUS-01234", 1, 0, 1, 1, "", true, true},
      {"two.cue", false, 1, "SLUS-01234", 1, 0, 2, 1, "", true, true},
      {"gone.cue", false, 3, "SLUS-01234", 1, 0, 2, 0, "Track file missing: gone (Track 2).bin", false, false},
      {"empty.cue", false, 3, "UNKNOWN-00000", 0, 0, 0, 0, "The cue sheet lists no tracks.", false, false},
      {"bare.bin", false, 2, "UNKNOWN-00000", 1, 0, 1, 1, "", true, false},
      {"noise.bin", false, 2, "UNKNOWN-00000", 0, 0, 1, 1, "", true, false},
      {"sbi.bin", true, 1, "SLUS-01234", 1, 2, 1, 1, "", true, true},
      {"nosbi.bin", true, 2, "SLUS-01234", 1, 1, 1, 1, "", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // The unary + turns the captureless lambda into a plain function pointer, so both branches of
    // the conditional have one type.
    seed.sbi_callback = c.sbi_callback ? +sbi : nullptr;
    Init();
    // Netplay is forced on, so netplay_disc_ok depends on the disc alone. In these rows verdict 1
    // passes both checks, 2 launches but refuses netplay, and 3 blocks both.
    m->netplay_effective = true;
    launcher_model_set_rom(m.get(), (dir / c.file).c_str());
    const RecompLauncherCDiscInfo &d = m->disc_info;
    EXPECT_EQ(d.verdict, c.verdict);
    EXPECT_STREQ(d.serial, c.serial);
    EXPECT_EQ(d.iso_header_ok, c.iso);
    EXPECT_EQ(d.sbi_state, c.sbi_state);
    EXPECT_EQ(d.track_count, c.tracks);
    EXPECT_EQ(d.tracks_ok, c.tracks_ok);
    EXPECT_STREQ(d.track_message, c.track_message);
    EXPECT_EQ(launcher_model_can_launch(m.get()), c.launch);
    EXPECT_EQ(launcher_model_netplay_disc_ok(m.get()), c.netplay);
  }

  // What the host's inspection says wins; the launcher fills only the rest.
  seed.sbi_callback = nullptr;
  // The callback's serial, region and verdict are kept. The launcher still fills the track count
  // of 2, and verdict 3 blocks launch.
  seed.disc_inspect_callback = [](const char *, void *out) {
    RecompLauncherCDiscInfo *d = (RecompLauncherCDiscInfo *)out;
    snprintf(d->serial, sizeof(d->serial), "SCES-00001");
    snprintf(d->region, sizeof(d->region), "EUR");
    d->verdict = 3;
    return 1;
  };
  Init();
  launcher_model_set_rom(m.get(), (dir / "two.cue").c_str());
  EXPECT_STREQ(m->disc_info.serial, "SCES-00001");
  EXPECT_STREQ(m->disc_info.region, "EUR");
  EXPECT_EQ(m->disc_info.verdict, 3);
  EXPECT_EQ(m->disc_info.track_count, 2);
  EXPECT_FALSE(launcher_model_can_launch(m.get()));

  // A refused inspection leaves nothing of its own behind.
  seed.disc_inspect_callback = [](const char *, void *out) {
    ((RecompLauncherCDiscInfo *)out)->verdict = 1;
    // Returning 0 throws away the callback's verdict of 1, and the launcher's own check gives
    // noise.bin a 2.
    return 0;
  };
  Init();
  launcher_model_set_rom(m.get(), (dir / "noise.bin").c_str());
  EXPECT_EQ(m->disc_info.verdict, 2);

  // No file: nothing to show.
  launcher_model_set_rom(m.get(), "");
  // An empty path clears the disc information to verdict 0 and an empty serial.
  EXPECT_EQ(m->disc_info.verdict, 0);
  EXPECT_STREQ(m->disc_info.serial, "");
}

// The cue sheet is outside input: a link to /dev/zero used to be read for
// ever, a huge sheet was read whole, a FILE line could name any file on the
// machine as the data track (and launch it), and a line over 1023 bytes was
// cut with its tail read as a line of its own. Each case runs bounded and
// reports what the model made of it.
TEST_F(DiscsTest, CueSheetsAreSmallRegularFilesNamingTracksBesideThem) {
  const std::string cnf = "BOOT = cdrom:\\SLUS_012.34;1\r\n";
  const std::vector<uint8_t> iso = discfix::iso_image(cnf, false);
  // disc holds the sheets and the allowed inner subfolder. elsewhere is a sibling folder outside
  // the sheets' folder, with a valid image in it.
  ASSERT_EQ(mkdir((dir / "disc").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::write_file(dir / "disc/plain.iso", iso.data(), iso.size()));
  ASSERT_EQ(mkdir((dir / "disc/inner").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::write_file(dir / "disc/inner/plain.iso", iso.data(), iso.size()));
  ASSERT_TRUE(testsupport::write_file(dir / "elsewhere/plain.iso", iso.data(), iso.size()));
  auto sheet = [&](const std::string &name, const std::string &text) {
    ASSERT_TRUE(testsupport::write_file(dir / ("disc/" + name), text));
  };
  const std::string track = "  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
  // good.cue names a file inside the folder. The next sheets climb out unquoted, quoted, by
  // absolute path and through backslashes.
  sheet("good.cue", "FILE \"inner/plain.iso\" BINARY\n" + track);
  sheet("passwd.cue", "FILE ../../etc/passwd BINARY\n" + track);
  sheet("up.cue", "FILE \"../elsewhere/plain.iso\" BINARY\n" + track);
  sheet("absolute.cue", "FILE \"" + dir / "elsewhere/plain.iso" + "\" BINARY\n" + track);
  sheet("back.cue", "FILE \"inner\\..\\..\\elsewhere\\plain.iso\" BINARY\n" + track);
  // The REM line holds 4 + 1019 = 1023 characters before its CR and is accepted.
  sheet("edge.cue", "REM " + std::string(1019, 'x') + "\r\nFILE plain.iso BINARY\n" + track);
  // The tail of the long line would read as a FILE line of its own.
  sheet("long.cue", "REM " + std::string(1020, 'x') + "FILE ../elsewhere/plain.iso BINARY\nFILE plain.iso BINARY\n" + track);
  std::string huge;
  while (huge.size() <= 256 * 1024) huge += "FILE plain.iso BINARY\n" + track;
  sheet("huge.cue", huge);
  // A link to /dev/zero, which is a device rather than a regular file.
  ASSERT_EQ(symlink("/dev/zero", (dir / "disc/zero.cue").c_str()), 0);
  struct Case {
    const char *file;
    // The lambda prints with "%d %d %d %d %s", so rows without a message end in a trailing space.
    std::string result;  // verdict, ISO header, track count, launch, message
  } cases[] = {
      {"good.cue", "1 1 1 1 "},
      {"edge.cue", "1 1 1 1 "},
      {"passwd.cue", "3 0 1 0 Track file outside the cue sheet's folder: ../../etc/passwd"},
      {"up.cue", "3 0 1 0 Track file outside the cue sheet's folder: ../elsewhere/plain.iso"},
      {"absolute.cue", "3 0 1 0 Track file outside the cue sheet's folder: " + dir / "elsewhere/plain.iso"},
      {"back.cue", "3 0 1 0 Track file outside the cue sheet's folder: inner\\..\\..\\elsewhere\\plain.iso"},
      {"long.cue", "3 0 0 0 The cue sheet's line 1 is longer than 1023 characters."},
      {"huge.cue", "3 0 0 0 The cue sheet is too large to be one (over 256 KiB)."},
      {"zero.cue", "3 0 0 0 The cue sheet cannot be read: it is a device, not a regular file."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // The check runs with a bound of 10, and its standard error is captured into run.err. finished
    // is false when the bound is reached.
    testsupport::BoundedRun run = testsupport::run_bounded(
        [&] {
          Init();
          launcher_model_set_rom(m.get(), (dir / (std::string("disc/") + c.file)).c_str());
          const RecompLauncherCDiscInfo &d = m->disc_info;
          fprintf(stderr, "%d %d %d %d %s", d.verdict, d.iso_header_ok ? 1 : 0, d.track_count,
                  launcher_model_can_launch(m.get()) ? 1 : 0, d.track_message);
          return 0;
        },
        10);
    ASSERT_TRUE(run.finished) << "the disc check did not end";
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, c.result);
  }
}

TEST_F(DiscsTest, MemoryCardsSampleInspectAndNewCard) {
  Init();
  // Without a memcard callback, the counts are fixed sample values: 37, 9 and 0 for slots 0 to 2.
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 37);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 9);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 2), 0);

  // A callback that reads the card's directory frames (block free = 0xA0).
  seed.memcard_callback = [](const char *path, void *record) -> int {
    // Refuses anything but a card of the exact size starting with "MC". Otherwise it writes int32
    // 1 at offset 0 and, from offset 8, fifteen flags. Each flag is set when the first byte of
    // directory frame k + 1 (offset (k + 1) * 128) is not 0xA0.
    std::vector<uint8_t> c = testsupport::read_file_bytes(path);
    if (c.size() != kPallixMemcardSize || c[0] != 'M' || c[1] != 'C')
      return 0;
    uint8_t *r = (uint8_t *)record;
    int32_t one = 1;
    memcpy(r, &one, 4);
    for (int k = 0; k < 15; k++) r[8 + k] = c[(k + 1) * 128] != 0xA0;
    return 1;
  };
  Init();
  // With a callback, nothing is counted until a card has been inspected.
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0);  // a callback and nothing inspected
  std::string card = dir / "card1.mcd";
  // A new card returns 0, takes the slot's path, and is inspected and formatted, with no blocks in
  // use.
  ASSERT_EQ(launcher_model_new_memcard(m.get(), 0, card.c_str()), 0);
  EXPECT_STREQ(m->settings.MemcardPaths[0], card.c_str());
  EXPECT_TRUE(m->memcard_inspected[0]);
  EXPECT_TRUE(m->memcard_formatted[0]);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0);

  std::vector<uint8_t> c = testsupport::read_file_bytes(card);
  c[2 * 128] = 0x51;  // block 2 in use
  ASSERT_TRUE(testsupport::write_file(card, c.data(), c.size()));
  // Setting the same path again inspects the edited card, which is then no longer marked new.
  launcher_model_set_memcard_path(m.get(), 0, card.c_str());
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 2);
  EXPECT_FALSE(m->memcard_new[0]);

  // A card the formatter cannot write: its error, and the old path stays.
  EXPECT_EQ(launcher_model_new_memcard(m.get(), 0, (dir / "no/such/card.mcd").c_str()), -1);
  EXPECT_STREQ(m->settings.MemcardPaths[0], card.c_str());
  int before = m->settings.MemcardEnabled[1];
  // Toggling flips the enabled flag of slot 1 whatever its starting value.
  launcher_model_toggle_memcard(m.get(), 1);
  EXPECT_EQ(m->settings.MemcardEnabled[1], before ? 0 : 1);
}

}  // namespace
