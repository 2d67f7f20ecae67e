/*
 * Tests the launcher model's ROM patch, MSU-1 patch and battery-save operations on files in a
 * temporary working directory. The fixture makes a 4096-byte random source, makes its SHA-1 the
 * seed's only expected digest, and points the sidecar executable folder at the temporary
 * directory. Each test edits the seed and then calls Pick, which writes the source and rebuilds
 * the model from that seed, so seed changes must come before Pick. Patches come from the Ips
 * encoder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "launcher/binds/launcher_hashes.h"
#include "launcher/launcher_model.h"
#include "support/patch_encoders.h"
#include "platform/platform_paths.h"
#include "support/test_support.h"

namespace {

using namespace testsupport;

// Returns the SHA-1 of b as text: the 20 digest bytes become 40 hex characters plus a terminator.
std::string Sha1(const Bytes &b) {
  uint8_t d[20];
  char hex[41];
  pallix_sha1_compute(b.data(), b.size(), d);
  pallix_sha1_hex(d, hex);
  return hex;
}

// Members start in declaration order, so source_sha1 is computed from source and sha1_list is
// filled from source_sha1.
struct PatchOpsTest : ::testing::Test {
  TempDir dir{"launcher-patch-ops"};
  ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  RecompLauncherCSeed seed{};
  Bytes source = random_bytes(4096, 21);
  std::string source_sha1 = Sha1(source);
  // seed.expected_sha1_list points at this array, and the array points into source_sha1's buffer.
  // If source_sha1 is reassigned, this entry must be set again, as RefusalsWriteNothing does.
  const char *sha1_list[1] = {source_sha1.c_str()};
  std::string cache = dir / "cache";

  void SetUp() override {
    launcher_sidecar_set_exe_dir_for_tests(dir.path.c_str());
    // The assertion needs the cache folder not to exist yet; every test gets a fresh TempDir.
    ASSERT_EQ(mkdir(cache.c_str(), 0755), 0);
    seed.console_name = "SUPER NINTENDO";
    seed.expected_sha1_list = sha1_list;
    seed.expected_sha1_count = 1;
    seed.rom_patch_offered = 1;
    seed.rom_patch_cache_dir = cache.c_str();
  }
  void TearDown() override { launcher_sidecar_set_exe_dir_for_tests(nullptr); }
  // Each call writes the same bytes under a new name and runs init with the seed as it is now, so
  // the model picks up seed edits made before the call.
  void Pick(const char *name) {
    ASSERT_TRUE(write_file(dir / name, source.data(), source.size()));
    launcher_model_init(m.get(), nullptr, &seed, nullptr);
    launcher_model_set_rom(m.get(), (dir / name).c_str());
  }
};

TEST_F(PatchOpsTest, PreparedCopyIsNamedFromBothDigests) {
  Bytes patch = Ips().record(10, {1, 2, 3}).eof().b;
  ASSERT_TRUE(write_file(dir / "fix.ips", patch.data(), patch.size()));
  Bytes expected = source;
  expected[10] = 1, expected[11] = 2, expected[12] = 3;
  struct Case {
    const char *game;
    const char *ext;
  } cases[] = {{"game.sfc", ".sfc"}, {"noext", ".rom"}, {"odd.averyverylongext", ".rom"}};
  for (const Case &c : cases) {
    Pick(c.game);
    launcher_model_set_rom_patch(m.get(), (dir / "fix.ips").c_str());
    ASSERT_EQ(launcher_model_prepare_rom_patch(m.get()), 1) << m->rom_patch_message;
    // For example, cache/<source sha1>-<patch sha1>.sfc: the name changes when either the source
    // or the patch changes.
    std::string want = cache + "/" + source_sha1 + "-" + Sha1(patch) + c.ext;
    EXPECT_EQ(std::string(m->effective_rom_path), want);
    EXPECT_EQ(read_file(want), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(std::string(m->settings.RomPatchOutputSha1), Sha1(expected));
    EXPECT_EQ(strlen(m->settings.RomPatchCrc), 8u);
    EXPECT_STREQ(launcher_model_effective_rom_path(m.get()), want.c_str());
  }
  // Preparing again replaces the same file.
  ASSERT_EQ(launcher_model_prepare_rom_patch(m.get()), 1);
  // Preparing a second time rewrites the copy and leaves no ".tmp" file beside it.
  EXPECT_FALSE(file_exists(std::string(m->effective_rom_path) + ".tmp"));
}

TEST_F(PatchOpsTest, RefusalsWriteNothing) {
  Bytes patch = Ips().record(0, {9}).eof().b;
  ASSERT_TRUE(write_file(dir / "fix.ips", patch.data(), patch.size()));
  // Forty 'a' characters are a well-formed digest that the patched output does not have, so
  // prepare refuses before writing, and the cache stays empty.
  std::string wrong(40, 'a');
  seed.rom_patch_output_sha1 = wrong.c_str();
  Pick("game.sfc");
  launcher_model_set_rom_patch(m.get(), (dir / "fix.ips").c_str());
  EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 0);
  EXPECT_STREQ(m->rom_patch_message, "This executable was built for a different patch release.");
  EXPECT_STREQ(m->effective_rom_path, "");
  std::vector<PlatformDirEntry> files;
  ASSERT_TRUE(platform_list_dir(cache.c_str(), &files));
  EXPECT_TRUE(files.empty());

  seed.rom_patch_output_sha1 = nullptr;
  Pick("game.sfc");
  launcher_model_set_rom_patch(m.get(), (dir / "missing.ips").c_str());
  EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 0);
  EXPECT_STREQ(m->rom_patch_message, "Could not read the source ROM or patch file.");
  // This file can be read but the patcher rejects it, which gives a different message from the
  // missing file above.
  ASSERT_TRUE(write_file(dir / "bad.ips", "PATCH\x00\x00", 7));
  launcher_model_set_rom_patch(m.get(), (dir / "bad.ips").c_str());
  EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 0);
  EXPECT_STREQ(m->rom_patch_message, "Patch rejected: wrong source, invalid data, or checksum failure.");

  // An unverified source is refused first.
  source_sha1 = std::string(40, '0');
  // The entry is set again because reassigning source_sha1 may have moved the buffer that the old
  // pointer referred to.
  sha1_list[0] = source_sha1.c_str();
  Pick("game.sfc");
  launcher_model_set_rom_patch(m.get(), (dir / "fix.ips").c_str());
  EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 0);
  EXPECT_STREQ(m->rom_patch_message, "The source ROM must verify before applying a patch.");
  // Patching off: nothing to do.
  launcher_model_toggle_rom_patch(m.get());
  // With patching toggled off, prepare succeeds at once and records the picked game as the source
  // path.
  EXPECT_EQ(launcher_model_prepare_rom_patch(m.get()), 1);
  EXPECT_STREQ(m->settings.RomPatchSourcePath, (dir / "game.sfc").c_str());
}

TEST_F(PatchOpsTest, Msu1PatchWritesBesideTheGame) {
  char out[600];
  // ".msu1" goes before the file name's extension. With no extension it is appended, even when a
  // folder name has a dot.
  lm_msu1_target_path("/games/game.sfc", out);
  EXPECT_STREQ(out, "/games/game.msu1.sfc");
  lm_msu1_target_path("/a.b/game", out);
  EXPECT_STREQ(out, "/a.b/game.msu1");

  Bytes patch = Ips().record(0, {0x4D}).eof().b;
  ASSERT_TRUE(write_file(dir / "msu1.ips", patch.data(), patch.size()));
  std::string crc_text;
  // This source verifies by CRC32 alone, with an empty SHA-1 list.
  seed.expected_sha1_list = nullptr;
  seed.expected_sha1_count = 0;
  seed.has_expected_crc32 = 1;
  seed.expected_crc32 = pallix_crc32_compute(source.data(), source.size());
  seed.msu1_offered = 1;
  std::string patch_path = dir / "msu1.ips";
  seed.msu1_patch_path = patch_path.c_str();
  Pick("game.sfc");
  ASSERT_TRUE(m->msu1_patch_pending);
  launcher_model_apply_msu1_patch(m.get());
  EXPECT_TRUE(m->msu1_patch_done);
  EXPECT_EQ(std::string(m->rom_path), dir / "game.msu1.sfc");
  EXPECT_EQ((uint8_t)read_file(dir / "game.msu1.sfc")[0], 0x4D);
  EXPECT_FALSE(m->msu1_patch_pending);  // answered for this run
}

// Import first moves any existing save to ".bak" and then copies the new file in. Clear deletes
// the save but leaves the backup.
TEST_F(PatchOpsTest, BatterySaves) {
  std::string save = dir / "game.srm";
  seed.battery_save_path = save.c_str();
  Pick("game.sfc");
  ASSERT_TRUE(write_file(dir / "import.srm", "NEW"));
  // No save yet: no backup.
  EXPECT_TRUE(launcher_model_import_sram(m.get(), (dir / "import.srm").c_str()));
  EXPECT_EQ(read_file(save), "NEW");
  EXPECT_FALSE(file_exists(save + ".bak"));
  ASSERT_TRUE(write_file(dir / "import.srm", "NEWER"));
  EXPECT_TRUE(launcher_model_import_sram(m.get(), (dir / "import.srm").c_str()));
  EXPECT_EQ(read_file(save), "NEWER");
  EXPECT_EQ(read_file(save + ".bak"), "NEW");
  // A file that cannot be read is reported and the save stays.
  EXPECT_FALSE(launcher_model_import_sram(m.get(), (dir / "nope.srm").c_str()));
  EXPECT_EQ(read_file(save), "NEWER");
  EXPECT_TRUE(launcher_model_clear_sram(m.get()));
  EXPECT_FALSE(file_exists(save));
  EXPECT_EQ(read_file(save + ".bak"), "NEWER");
  // A target that cannot be written is reported, not left half-written.
  EXPECT_FALSE(lm_copy_file((dir / "import.srm").c_str(), (dir / "no/such/dir/x").c_str()));
}

}  // namespace
