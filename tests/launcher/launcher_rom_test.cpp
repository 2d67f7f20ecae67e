/*
 * Checks how the launcher model treats a chosen game file. The file is read, any copier or NES
 * header is stripped, the payload is sized, and its digests are compared with the seed's CRC-32,
 * SHA-256 and SHA-1 lists; a host check callback may also refuse the file. The outcome gates Play,
 * the commit that writes rom.cfg to both the working folder and the executable folder, the setup
 * flow's sidecars and the prepare job. The fixture points the executable folder at a subfolder so
 * both copies can be read. Because Init re-initialises the model from the seed, each Expect or
 * seed change must be followed by Init to take effect.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/binds/launcher_hashes.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"
#include "support/test_support.h"

namespace {

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

// A deterministic payload. Different seeds give different bytes, so the "good" and "bad" files of
// the same size have different digests.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + seed + (i >> 10));
  return v;
}

// Digests of a payload as the seed lists them.
struct Digests {
  uint32_t crc;
  uint8_t sha256[32];
  char sha1[41];
  // All three digests are taken over the payload alone. The SHA-1 hex text needs 41 bytes for 40
  // digits and the terminator.
  explicit Digests(const std::vector<uint8_t> &payload) {
    crc = pallix_crc32_compute(payload.data(), payload.size());
    pallix_sha256_compute(payload.data(), payload.size(), sha256);
    uint8_t d[20];
    pallix_sha1_compute(payload.data(), payload.size(), d);
    pallix_sha1_hex(d, sha1);
  }
};

struct RomTest : ::testing::Test {
  testsupport::TempDir dir{"launcher-rom"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  RecompLauncherCSeed seed{};
  // The seed stores a pointer to this one-entry array, so a test can swap the listed SHA-1 through
  // sha1_list[0] after Expect.
  const char *sha1_list[1] = {nullptr};
  std::string exe_dir = dir / "exe";

  void SetUp() override {
    // The folder must not exist yet, which a fresh scratch folder guarantees.
    ASSERT_EQ(mkdir(exe_dir.c_str(), 0755), 0);
    launcher_sidecar_set_exe_dir_for_tests(exe_dir.c_str());
    seed.title = "Thistlemoor";
    seed.console_name = "SUPER NINTENDO";
  }
  void TearDown() override { launcher_sidecar_set_exe_dir_for_tests(nullptr); }
  // Each flag decides whether that kind of digest is listed. Kinds that are switched off get a
  // null list and a count of 0. The CRC value is always stored, but it only counts when
  // has_expected_crc32 is set.
  void Expect(const Digests &d, bool crc, bool sha256, bool sha1) {
    seed.has_expected_crc32 = crc;
    seed.expected_crc32 = d.crc;
    seed.expected_sha256_list = sha256 ? d.sha256 : nullptr;
    seed.expected_sha256_count = sha256 ? 1 : 0;
    sha1_list[0] = d.sha1;
    seed.expected_sha1_list = sha1 ? sha1_list : nullptr;
    seed.expected_sha1_count = sha1 ? 1 : 0;
  }
  // The optional path is the file given at startup, as the start-up lookup test uses it.
  void Init(const char *rom = nullptr) { launcher_model_init(m.get(), nullptr, &seed, rom); }
};

TEST_F(RomTest, CopierHeaderIsSkippedAndTheGateOpensOnlyForTheRightImage) {
  // A 1 MiB payload behind a 512-byte header: 1048576 + 512 = 1049088. The size text reports only
  // the payload, 1.00 MB = 8 Mbit, so the header is skipped both for sizing and for digests.
  std::vector<uint8_t> payload = Bytes(1 << 20, 3);
  std::vector<uint8_t> file(512, 0xEE);
  file.insert(file.end(), payload.begin(), payload.end());
  ASSERT_EQ(file.size(), 1049088u);
  ASSERT_TRUE(write_file(dir / "game.smc", file.data(), file.size()));
  Digests d(payload);
  Expect(d, true, true, true);
  Init();
  launcher_model_set_rom(m.get(), (dir / "game.smc").c_str());
  EXPECT_STREQ(m->rom_size_text, "1.00 MB (8 Mbit)");
  EXPECT_STREQ(m->rom_display_name, "game.smc");
  EXPECT_STREQ(m->rom_sha1, d.sha1);
  EXPECT_TRUE(launcher_model_rom_verified(m.get()));
  EXPECT_TRUE(launcher_model_can_launch(m.get()));

  // Digests of the whole file (header included) do not match.
  Digests whole(file);
  // Digests over the header as well match none of the three kinds, so the gate stays shut.
  Expect(whole, true, true, true);
  Init();
  launcher_model_set_rom(m.get(), (dir / "game.smc").c_str());
  EXPECT_FALSE(m->rom_crc_ok || m->rom_sha256_ok || m->rom_sha1_ok);
  EXPECT_FALSE(launcher_model_can_launch(m.get()));
}

TEST_F(RomTest, NesHeaderAndSha1Rules) {
  std::vector<uint8_t> payload = Bytes(4000, 9);
  // A 16-byte header starting with "NES" and 0x1A precedes 4000 payload bytes. The CRC listed for
  // the payload alone matches.
  std::vector<uint8_t> file = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), payload.begin(), payload.end());
  ASSERT_TRUE(write_file(dir / "g.nes", file.data(), file.size()));
  Digests d(payload);
  Expect(d, true, false, false);
  Init();
  launcher_model_set_rom(m.get(), (dir / "g.nes").c_str());
  EXPECT_TRUE(m->rom_crc_ok);

  // Only an SHA-1 list: only it counts; upper case matches, 41 characters never.
  std::string upper = d.sha1, longer = std::string(d.sha1) + "0";
  // An upper-cased listed SHA-1 still matches, so the comparison ignores case. A 41-character
  // entry never matches.
  for (char &c : upper) c = (char)toupper(c);
  struct Case {
    std::string entry;
    bool ok;
  } cases[] = {{d.sha1, true}, {upper, true}, {longer, false}};
  for (const Case &c : cases) {
    Expect(d, false, false, true);
    sha1_list[0] = c.entry.c_str();
    Init();
    launcher_model_set_rom(m.get(), (dir / "g.nes").c_str());
    EXPECT_EQ(launcher_model_rom_verified(m.get()), c.ok) << c.entry;
    EXPECT_EQ(launcher_model_can_launch(m.get()), c.ok) << c.entry;
  }
  // A listed SHA-256 count with a null list never matches.
  seed.expected_sha1_list = nullptr;
  // The count says one SHA-256 is listed but the list is null, and verification fails instead of
  // reading it.
  seed.expected_sha1_count = 0;
  seed.expected_sha256_list = nullptr;
  seed.expected_sha256_count = 1;
  Init();
  launcher_model_set_rom(m.get(), (dir / "g.nes").c_str());
  EXPECT_FALSE(launcher_model_rom_verified(m.get()));
}

TEST_F(RomTest, UnreadableAndUndigestedFiles) {
  // A missing file still counts as chosen but is sized as "--" and cannot launch.
  Init();
  launcher_model_set_rom(m.get(), (dir / "missing.sfc").c_str());
  EXPECT_TRUE(m->rom_chosen);
  EXPECT_STREQ(m->rom_size_text, "--");
  EXPECT_FALSE(launcher_model_can_launch(m.get()));

  // No digests in the seed: a readable file opens the gate, it is not
  // "verified", and the commit still remembers it.
  std::vector<uint8_t> payload = Bytes(2048, 1);
  ASSERT_TRUE(write_file(dir / "plain.sfc", payload.data(), payload.size()));
  // The relative pick is remembered as an absolute path with a trailing newline, in both folders.
  // The commit also copies the settings into the host configuration, Volume 42 here.
  launcher_model_set_rom(m.get(), "plain.sfc");
  EXPECT_TRUE(launcher_model_can_launch(m.get()));
  EXPECT_FALSE(launcher_model_rom_verified(m.get()));
  RecompLauncherCHostConfig out{};
  m->settings.Volume = 42;
  launcher_model_commit(m.get(), &out);
  EXPECT_EQ(out.Volume, 42);
  EXPECT_EQ(read_file(dir / "rom.cfg"), dir / "plain.sfc\n");
  EXPECT_EQ(read_file(exe_dir + "/rom.cfg"), dir / "plain.sfc\n");

  // A .sbi pick without a disc callback leaves the selection alone.
  launcher_model_set_rom(m.get(), "x.SBI");
  // ".SBI" is recognised regardless of case. Without a disc to pair it with, the previous pick
  // stays as it was given (relative) and a message explains why.
  EXPECT_STREQ(m->rom_path, "plain.sfc");
  EXPECT_STREQ(m->message, "Select a supported disc first, then select its matching SBI file.");
}

// Only the file matching the listed CRC is written to rom.cfg; committing the mismatching one
// writes neither copy.
TEST_F(RomTest, CommitRemembersOnlyAVerifiedFile) {
  std::vector<uint8_t> good = Bytes(2048, 1), bad = Bytes(2048, 2);
  ASSERT_TRUE(write_file(dir / "good.sfc", good.data(), good.size()));
  ASSERT_TRUE(write_file(dir / "bad.sfc", bad.data(), bad.size()));
  Expect(Digests(good), true, false, false);
  Init();
  launcher_model_set_rom(m.get(), "bad.sfc");
  launcher_model_commit(m.get(), nullptr);
  EXPECT_FALSE(file_exists(dir / "rom.cfg"));
  EXPECT_FALSE(file_exists(exe_dir + "/rom.cfg"));
  launcher_model_set_rom(m.get(), "good.sfc");
  launcher_model_commit(m.get(), nullptr);
  EXPECT_EQ(read_file(dir / "rom.cfg"), dir / "good.sfc\n");
  EXPECT_EQ(read_file(exe_dir + "/rom.cfg"), dir / "good.sfc\n");
}

// The host's load check (here a stand-in that refuses files named "bad"):
// without digests in the seed a refused file would otherwise open Play, be
// remembered and start a generate job that ends in the game's refusal.
int g_prepare_calls;
// Counts calls and returns 0, so the test can show the prepare step is never reached.
int CountingPrepare(const char *, char *, int, char *, int, RecompLauncherProgressFn, void *) {
  g_prepare_calls++;
  return 0;
}

TEST_F(RomTest, AFileTheHostsCheckRefusesIsNeitherPlayedNorGeneratedFromNorRemembered) {
  std::vector<uint8_t> payload = Bytes(2048, 1);
  ASSERT_TRUE(write_file(dir / "good.sfc", payload.data(), payload.size()));
  ASSERT_TRUE(write_file(dir / "bad.sfc", payload.data(), payload.size()));
  // Refuses any path containing "bad" and writes the reason, bounded by the buffer size the model
  // passes.
  seed.rom_check_callback = [](const char *path, char *reason, int size) {
    if (!strstr(path, "bad"))
      return 1;
    snprintf(reason, (size_t)size, "The cartridge file %s is empty.", path);
    return 0;
  };
  Init();
  launcher_model_set_rom(m.get(), "good.sfc");
  EXPECT_STREQ(launcher_model_rom_problem(m.get()), "");
  EXPECT_TRUE(launcher_model_can_launch(m.get()));
  launcher_model_commit(m.get(), nullptr);
  ASSERT_EQ(read_file(dir / "rom.cfg"), dir / "good.sfc\n");

  launcher_model_set_rom(m.get(), "bad.sfc");
  EXPECT_STREQ(launcher_model_rom_problem(m.get()), "The cartridge file bad.sfc is empty.");
  EXPECT_FALSE(launcher_model_can_launch(m.get()));
  // A refused pick leaves the earlier remembered file in place.
  launcher_model_commit(m.get(), nullptr);
  EXPECT_EQ(read_file(dir / "rom.cfg"), dir / "good.sfc\n");
  EXPECT_EQ(read_file(exe_dir + "/rom.cfg"), dir / "good.sfc\n");
  // Generate refuses it with the reason, before any sidecar is written.
  seed.setup_flow = 1;
  seed.prepare_callback = CountingPrepare;
  seed.generate_step = 1;
  // In the setup flow the refused file is rejected before the prepare callback runs. No job
  // starts, the reason becomes the job result, and rom.cfg is unchanged.
  Init("bad.sfc");
  g_prepare_calls = 0;
  launcher_model_start_prepare_disc(m.get(), "bad.sfc");
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->job_result, "The cartridge file bad.sfc is empty.");
  EXPECT_EQ(g_prepare_calls, 0);
  EXPECT_EQ(read_file(dir / "rom.cfg"), dir / "good.sfc\n");
  // Nor can the wizard finish on it.
  EXPECT_FALSE(launcher_model_can_finish_setup(m.get()));
  seed.setup_flow = 0;

  // A callback that refuses without a reason still refuses; a deselection
  // clears the reason; a disc console never asks.
  seed.rom_check_callback = [](const char *, char *, int) { return 0; };
  Init();
  launcher_model_set_rom(m.get(), "good.sfc");
  EXPECT_STREQ(launcher_model_rom_problem(m.get()), "This file cannot be loaded.");
  launcher_model_set_rom(m.get(), "");
  EXPECT_STREQ(launcher_model_rom_problem(m.get()), "");
  // A disc console skips the cartridge check, so no problem is reported.
  seed.console_name = "PLAYSTATION";
  Init();
  launcher_model_set_rom(m.get(), "good.sfc");
  EXPECT_STREQ(launcher_model_rom_problem(m.get()), "");
}

// At start-up, if the argument fails to open, the working folder's rom.cfg is tried, then the
// executable folder's. The trailing CR LF is stripped. With nothing usable remembered, the
// argument is kept as given.
TEST_F(RomTest, StartUsesTheRememberedPathWhenTheArgumentFails) {
  std::vector<uint8_t> payload = Bytes(1024, 4);
  ASSERT_TRUE(write_file(dir / "kept.sfc", payload.data(), payload.size()));
  // The working folder's rom.cfg names a file that is gone: the copy beside
  // the executable is tried next.
  ASSERT_TRUE(write_file(dir / "rom.cfg", dir / "gone.sfc\n"));
  ASSERT_TRUE(write_file(exe_dir + "/rom.cfg", dir / "kept.sfc\r\n"));
  Init("does-not-open.sfc");
  EXPECT_EQ(std::string(m->rom_path), dir / "kept.sfc");
  // Nothing remembered: the argument as given.
  remove((exe_dir + "/rom.cfg").c_str());
  Init("does-not-open.sfc");
  EXPECT_STREQ(m->rom_path, "does-not-open.sfc");
}

// A pick beyond 2 GiB is sized with 64 bits (a disc console only measures,
// so the sparse file is never read).
TEST_F(RomTest, LargeFilesAreSizedWith64Bits) {
  // A sparse 3 GiB file: 3 << 30 bytes / 2^20 = 3072.00 MB, and 3072 * 8 = 24576 Mbit. This needs
  // sizes beyond 32 bits.
  FILE *f = fopen((dir / "big.bin").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), 3ll << 30), 0);
  fclose(f);
  seed.console_name = "PLAYSTATION";
  Init();
  launcher_model_set_rom(m.get(), (dir / "big.bin").c_str());
  EXPECT_STREQ(m->rom_size_text, "3072.00 MB (24576 Mbit)");
}

// Records how often the setup-paths callback ran and the last ROM and BIOS paths it received.
struct Called {
  int count = 0;
  std::string rom, bios;
};

TEST_F(RomTest, SetupSidecars) {
  std::vector<uint8_t> payload = Bytes(1024, 5);
  ASSERT_TRUE(write_file(dir / "g.sfc", payload.data(), payload.size()));
  std::string relaunch_dir = dir / "build";
  ASSERT_EQ(mkdir(relaunch_dir.c_str(), 0755), 0);
  // Static because the captureless callback reaches it only through the user pointer.
  static Called called;
  called = Called{};
  seed.setup_flow = 1;
  seed.setup_paths_callback = [](void *user, const char *rom, const char *bios) {
    Called *c = static_cast<Called *>(user);
    c->count++;
    c->rom = rom;
    c->bios = bios;
  };
  seed.setup_paths_user = &called;
  Init();
  // The relaunch script's folder is the third place the sidecars go.
  snprintf(m->relaunch_path, sizeof(m->relaunch_path), "%s/rebuild.sh", relaunch_dir.c_str());
  launcher_model_set_rom(m.get(), (dir / "g.sfc").c_str());
  const std::string folders[] = {dir.path, exe_dir, relaunch_dir};
  // The stale bios.cfg files are deleted because no BIOS is chosen. The callback receives an empty
  // BIOS path.
  for (const std::string &f : folders) ASSERT_TRUE(write_file(f + "/bios.cfg", "stale\n"));
  lm_persist_setup_sidecars(m.get());
  for (const std::string &f : folders) {
    EXPECT_EQ(read_file(f + "/rom.cfg"), dir / "g.sfc\n") << f;
    EXPECT_EQ(read_file(f + "/disc.cfg"), dir / "g.sfc\n") << f;  // a cartridge too
    EXPECT_FALSE(file_exists(f + "/bios.cfg")) << f;
  }
  EXPECT_EQ(called.count, 1);
  EXPECT_EQ(called.rom, dir / "g.sfc");
  EXPECT_EQ(called.bios, "");

  // Clearing the game file deletes every copy.
  launcher_model_set_rom(m.get(), nullptr);
  // Clearing the pick removes rom.cfg and disc.cfg from all three folders, and the callback is
  // told of an empty ROM path.
  lm_persist_setup_sidecars(m.get());
  for (const std::string &f : folders) {
    EXPECT_FALSE(file_exists(f + "/rom.cfg")) << f;
    EXPECT_FALSE(file_exists(f + "/disc.cfg")) << f;
  }
  EXPECT_EQ(called.count, 2);
  EXPECT_EQ(called.rom, "");

  // The host keeps the paths: no file changes, the callback still runs.
  m->host_keeps_rom_path = true;
  // With the host keeping the paths, persisting writes no file but still reports the ROM to the
  // callback.
  launcher_model_set_rom(m.get(), (dir / "g.sfc").c_str());
  lm_persist_setup_sidecars(m.get());
  for (const std::string &f : folders) EXPECT_FALSE(file_exists(f + "/rom.cfg")) << f;
  EXPECT_EQ(called.count, 3);
  EXPECT_EQ(called.rom, dir / "g.sfc");

  // The setup flow never remembers through the commit.
  launcher_model_commit(m.get(), nullptr);
  // Under the setup flow the commit writes no rom.cfg; only the sidecar persistence does.
  EXPECT_FALSE(file_exists(dir / "rom.cfg"));
}

// setup_required with no game file opens setup. Finishing needs a generated setup and no running
// job, and a running job also blocks launch. Finishing closes setup and writes rom.cfg.
TEST_F(RomTest, FinishSetupAndViews) {
  std::vector<uint8_t> payload = Bytes(1024, 6);
  ASSERT_TRUE(write_file(dir / "g.sfc", payload.data(), payload.size()));
  seed.setup_flow = 1;
  seed.setup_required = 1;
  Init();
  EXPECT_TRUE(m->setup_open);  // no game file yet
  launcher_model_set_rom(m.get(), "g.sfc");
  EXPECT_FALSE(launcher_model_can_finish_setup(m.get()));
  m->setup_generated = true;
  EXPECT_TRUE(launcher_model_can_finish_setup(m.get()));
  m->job_running = true;
  EXPECT_FALSE(launcher_model_can_finish_setup(m.get()));
  EXPECT_FALSE(launcher_model_can_launch(m.get()));
  m->job_running = false;
  launcher_model_finish_setup(m.get());
  EXPECT_FALSE(m->setup_open);
  EXPECT_TRUE(file_exists(dir / "rom.cfg"));
  EXPECT_FALSE(launcher_model_setup_media_confirm_only(m.get()));

  static int activity[2];
  activity[0] = activity[1] = 0;
  // View 10 is out of range and leaves the dashboard. Entering views 7 and 1 reports the activity
  // as started once in all, and only returning to view 0 reports it ended.
  static RecompLauncherCNetplayCallbacks table{};
  seed.netplay_enabled = 1;
  seed.netplay = &table;
  seed.netplay_activity_callback = [](int active) { activity[active ? 1 : 0]++; };
  Init();
  launcher_model_set_view(m.get(), 10);
  EXPECT_EQ(m->view, 0);
  launcher_model_set_view(m.get(), 7);
  launcher_model_set_view(m.get(), 1);
  EXPECT_EQ(activity[1], 1);
  EXPECT_EQ(activity[0], 0);  // only the dashboard ends the activity
  launcher_model_set_view(m.get(), 0);
  EXPECT_EQ(activity[0], 1);
}

}  // namespace
