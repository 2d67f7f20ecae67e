// The host reads the mod catalogue at start-up: a catalogue that cannot be
// read is reported and start-up goes on without mods.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/game_host_state.h"
#include "host/host_mods.h"
#include "host/process_test_util.h"
#include "mods/recomp_launcher_mod_provider.h"
#include "title/game_host_text.h"

using namespace proctest;

namespace {

const std::string kSha(64, 'c');

void write_manifest(const std::string &root, const std::string &extra) {
  std::string dir = root + "/packages/a.mod/1.0.0";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(write_file(dir + "/manifest.toml",
                         "id = \"a.mod\"\nname = \"A\"\nversion = \"1.0.0\"\nformat_version = 1\n[[target]]\n"
                         "game_id = \"thistlemoor-usa\"\nrom_sha256 = \"" + kSha +
                             "\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n" + extra));
}

// With "--config" the root is taken relative to the working folder.
TEST(HostMods, StartCommitAndProvider) {
  TempDir cwd;
  testsupport::ScopedWorkingDir in(cwd.path);
  GameHostDescriptor desc = {};
  desc.mod_id = "thistlemoor-usa";
  desc.rom_sha256 = kSha.c_str();
  write_manifest(cwd.path + "/mods/preloaded", "default_enabled = maybe\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host_mods_start(&desc, true));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("mods: unavailable: invalid or unsupported manifest field 'default_enabled' on line 11\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(host_mods_provider(), nullptr);
  EXPECT_TRUE(host_mods_commit("/nonexistent")) << "without mods nothing is committed";

  write_manifest(cwd.path + "/mods/preloaded", "default_enabled = true\n");
  ASSERT_TRUE(host_mods_start(&desc, true));
  EXPECT_STREQ(host_mods_state_path(), "mods/preloaded/state.toml");
  const RecompLauncherCModProvider *provider = host_mods_provider();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->package_count(provider->user_data), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host_mods_commit("/nonexistent/game.sfc"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "mods: plan rejected: cannot open /nonexistent/game.sfc\n");
  EXPECT_TRUE(host_mods_commit(""));
  EXPECT_TRUE(file_exists(cwd.path + "/mods/preloaded/state.toml"));

  desc.mod_id = "";
  EXPECT_FALSE(host_mods_start(&desc, true));
  EXPECT_EQ(host_mods_provider(), nullptr);
}

// The real program reads the catalogue beside it: without an expected
// cartridge digest the runtime refuses the title's identity, with one it
// refuses the bad manifest; either way the program goes on without mods to
// the cartridge, which is missing here.
TEST(HostMods, RealProgramGoesOnWithOrWithoutMods) {
  TempDir bin, cwd;
  std::string exe = copy_exe_into(bin.path);
  write_manifest(bin.path + "/mods/preloaded", "default_enabled = maybe\n");
  RunResult r = run(exe, {"--no-launcher"}, cwd.path);
  if (std::string(kKroRomSha256).empty())
    EXPECT_NE(r.err.find("mods: unavailable: invalid SNES mod target identity\n"), std::string::npos) << r.err;
  else
    EXPECT_NE(r.err.find("mods: unavailable: invalid or unsupported manifest field 'default_enabled'"),
              std::string::npos)
        << r.err;
  EXPECT_NE(r.err.find("You must legally own a copy of Thistlemoor."), std::string::npos) << r.err;
  EXPECT_EQ(r.code, 1);
}

}  // namespace
