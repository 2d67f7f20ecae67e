// Two machines agreeing on one mod set. The host and the guest run as
// separate processes, each with its own mods root and its own runtime, and
// pass texts through files as a transport would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "mod_fixture.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"
#include "mods/snes_mod_agreement.h"
#include "runtime/cpu/tier2_capture.h"

using namespace Corvane;
using modtest::feature;
using modtest::head;

namespace {

// Does nothing; only its registration under a name matters to the cosmetic tests.
void noop_plugin() {}

// A static object whose constructor registers the plugin before any test runs, so the parent and
// every forked child already have agree.palette registered.
struct Registrar {
  Registrar() { snes_mod_register_presentation_plugin("agree.palette", noop_plugin); }
} s_registrar;

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs `body` in a child process with a runtime of its own; its exit code.
int in_child(const std::function<int()> &body) {
  // Flushes every stdio stream before forking so that buffered output is not written twice, once
  // by each process.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int rc = body();
    fflush(nullptr);
    // _exit skips static destructors and atexit handlers in the child, including the test
    // framework's; the flush above is needed because _exit does not flush stdio.
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that ends by a signal instead of an exit reports -1, which fails every comparison with
  // 0 here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two calls: the first, with no buffer, returns the text's length; the second writes into a string
// of that length, passing one byte more for the terminator std::string keeps after its data.
std::string effective_set() {
  std::string text(snes_mod_runtime_effective_set_c(nullptr, 0), '\0');
  snes_mod_runtime_effective_set_c(text.data(), (uint32_t)text.size() + 1);
  return text;
}

// The same two-call read for any exported text function with this signature.
template <uint32_t (*F)(char *, uint32_t)>
std::string text_of() {
  std::string text(F(nullptr, 0), '\0');
  F(text.data(), (uint32_t)text.size() + 1);
  return text;
}

// Builds an [[option]] TOML table for an integer from 0 to max, with the label repeating the id.
std::string option(const std::string &feat, const std::string &id, int64_t max, const std::string &def) {
  return "\n[[option]]\nfeature = \"" + feat + "\"\nid = \"" + id + "\"\nlabel = \"" + id +
         "\"\ntype = \"integer\"\nmin = 0\nmax = " + std::to_string(max) + "\ndefault = " + def + "\n";
}

std::string bool_option(const std::string &feat, const std::string &id) {
  return "\n[[option]]\nfeature = \"" + feat + "\"\nid = \"" + id + "\"\nlabel = \"" + id +
         "\"\ntype = \"boolean\"\ndefault = false\n";
}

class ModAgreement : public modtest::ModRoot {
 protected:
  void SetUp() override {
    ModRoot::SetUp();
    host_root = dir.path + "/host";
    guest_root = dir.path + "/guest";
    host_file = dir.path + "/host.set";
  }

  // write_package takes no directory, so the fixture's root is pointed at the wanted tree first.
  void put(const std::string &root_dir, const std::string &id, const std::string &version, const std::string &text) {
    root = root_dir;
    write_package(id, version, text);
  }

  // alpha: speed (options level declared before boost) and extra (off); beta: hud.
  std::string alpha(int64_t level_max = 3, bool with_level = true) {
    // with_level false leaves the level option out, and a level_max below 3 makes the host's level
    // 3 unreachable; both feed the guest failure cases.
    return head("corvane.alpha", "1.0", sha) + feature("speed", true) + feature("extra", false) +
           (with_level ? option("speed", "level", level_max, "1") : "") + bool_option("speed", "boost");
  }
  std::string beta(const std::string &version = "2.0", const std::string &feat = "hud") {
    return head("corvane.beta", version, sha) + feature(feat, true);
  }

  // Initialises the runtime in the calling process, which is why the two-machine tests wrap it in
  // in_child.
  bool init_at(const std::string &root_dir) { return mod_runtime_initialize(root_dir, "thistlemoor", sha, nullptr); }

  // The host picks level 3 and hands its effective set over.
  void run_host() {
    put(host_root, "corvane.alpha", "1.0", alpha());
    put(host_root, "corvane.beta", "2.0", beta());
    // The host runs in a child so its runtime never touches the parent's; codes 10 and 11 tell
    // which step failed.
    ASSERT_EQ(in_child([&] {
                if (!init_at(host_root)) return 10;
                const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
                if (!p->feature_set_option(nullptr, "corvane.alpha", "speed", "level", "3")) return 11;
                write_text(host_file, effective_set());
                return 0;
              }),
              0);
    host_set = read_text(host_file);
  }

  // The guest's answer to the host's set: "code\nmessage".
  std::string guest_check(const std::string &guest_dir) {
    // One result file per guest directory, so cases cannot read each other's answers.
    const std::string out = guest_dir + ".result";
    EXPECT_EQ(in_child([&] {
                if (!init_at(guest_dir)) return 10;
                char message[256];
                // Filled with 'x' so that a message the call never wrote shows up in the compared
                // text.
                memset(message, 'x', sizeof(message));
                int code = snes_mod_runtime_check_set_c(read_text(host_file).c_str(), message, sizeof(message));
                write_text(out, std::to_string(code) + "\n" + message);
                return 0;
              }),
              0);
    return read_text(out);
  }

  std::string host_root, guest_root, host_file, host_set;
};

TEST_F(ModAgreement, HostSetTextListsFeaturesWithOptionsInIdOrder) {
  run_host();
  // The feature that is off (extra) is left out, options follow their feature sorted by id (boost
  // before level, though level is declared first), packages come in id order and every line ends
  // in a newline.
  EXPECT_EQ(host_set, "corvane.alpha@1.0/speed boost=false level=3\ncorvane.beta@2.0/hud\n");
}

TEST_F(ModAgreement, GuestCheckGivesEachCodeWithItsMessage) {
  run_host();
  // Eighty features with long ids make the guest's local set big enough for the too-large answer,
  // code 4.
  std::string big = head("corvane.zz", "1.0", sha);
  for (int i = 0; i < 80; i++) big += feature("a_feature_with_a_rather_long_identifier_" + std::to_string(i), true);
  // Codes run from 1 for a missing mod and 2 for a wrong version, through 3 for any feature,
  // option, value or selection mismatch, to 4 when the local set cannot be compared.
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> packages;  // id, manifest
    const char *expected;
  } cases[] = {
      {"missing", {{"corvane.alpha", alpha()}}, "1\nmissing mod: corvane.beta"},
      {"version", {{"corvane.alpha", alpha()}, {"corvane.beta", beta("1.0")}}, "2\ncorvane.beta needs version 2.0"},
      {"feature", {{"corvane.alpha", alpha()}, {"corvane.beta", beta("2.0", "map")}},
       "3\ncorvane.beta has no feature hud"},
      {"option", {{"corvane.alpha", alpha(3, false)}, {"corvane.beta", beta()}}, "3\ncorvane.alpha has no option level"},
      {"value", {{"corvane.alpha", alpha(2)}, {"corvane.beta", beta()}}, "3\nlevel=3 not available here"},
      {"differs", {{"corvane.alpha", alpha()}, {"corvane.beta", beta()}}, "3\nyour selection differs; match the host's"},
      {"large", {{"corvane.alpha", alpha()}, {"corvane.beta", beta()}, {"corvane.zz", big}},
       "4\nlocal mod set too large to compare"},
  };
  // The "differs" guest has the host's packages but leaves level at its default of 1, so only the
  // selection differs.
  for (const Case &c : cases) {
    const std::string guest_dir = dir.path + "/guest_" + c.name;
    for (const auto &[id, manifest] : c.packages) {
      // Case keeps only id and manifest, so the version directory is read back out of the manifest
      // text.
      const std::string version = manifest.find("version = \"1.0\"") != std::string::npos ? "1.0" : "2.0";
      put(guest_dir, id, version, manifest);
    }
    EXPECT_EQ(guest_check(guest_dir), c.expected) << c.name;
  }
}

TEST_F(ModAgreement, AdoptionMakesTheGuestsSetEqualAndSavesIt) {
  run_host();
  // gamma is on in the guest but absent from the host's set, so adopting must switch its fog off
  // for the texts to match.
  put(guest_root, "corvane.alpha", "1.0", alpha());
  put(guest_root, "corvane.beta", "2.0", beta());
  put(guest_root, "corvane.gamma", "1.0", head("corvane.gamma", "1.0", sha) + feature("fog", true));
  const std::string adopted = dir.path + "/adopted.set", again = dir.path + "/again.set";
  ASSERT_EQ(in_child([&] {
              if (!init_at(guest_root)) return 10;
              // Starts as "x" so that an empty message afterwards proves the call cleared it.
              char message[96] = "x";
              if (snes_mod_runtime_adopt_set_c(read_text(host_file).c_str(), message, sizeof(message)) != 0) return 11;
              if (message[0]) return 12;
              write_text(adopted, effective_set());
              char check[96];
              // After adopting, a check against the same host text must report agreement, code 0.
              return snes_mod_runtime_check_set_c(read_text(host_file).c_str(), check, sizeof(check)) == 0 ? 0 : 13;
            }),
            0);
  EXPECT_EQ(read_text(adopted), host_set);
  EXPECT_TRUE(std::filesystem::exists(guest_root + "/state.toml"));
  // A later run of the guest reads the adopted set back from state.toml.
  ASSERT_EQ(in_child([&] {
              if (!init_at(guest_root)) return 10;
              write_text(again, effective_set());
              return 0;
            }),
            0);
  EXPECT_EQ(read_text(again), host_set);
}

TEST_F(ModAgreement, AdoptingAVanillaHostSwitchesEveryCountingFeatureOff) {
  put(guest_root, "corvane.alpha", "1.0", alpha());
  put(guest_root, "corvane.beta", "2.0", beta());
  // This test runs the runtime in the test process itself; no host is involved.
  ASSERT_TRUE(init_at(guest_root));
  const std::string mine = effective_set();
  char message[96];
  // The guest's own set: nothing to do, nothing saved.
  EXPECT_EQ(snes_mod_runtime_adopt_set_c(mine.c_str(), message, sizeof(message)), 0);
  EXPECT_STREQ(message, "");
  EXPECT_FALSE(std::filesystem::exists(guest_root + "/state.toml"));
  // "(none)\n" is the text of a set with nothing counting, as the effective set after adoption
  // shows; against the guest's enabled features it gives code 3.
  EXPECT_EQ(snes_mod_runtime_check_set_c("(none)\n", message, sizeof(message)), 3);
  EXPECT_STREQ(message, "your selection differs; match the host's");
  // Adopting it switches speed and hud off, and this time state.toml is written.
  EXPECT_EQ(snes_mod_runtime_adopt_set_c("(none)\n", message, sizeof(message)), 0);
  EXPECT_EQ(effective_set(), "(none)\n");
  EXPECT_TRUE(std::filesystem::exists(guest_root + "/state.toml"));
}

TEST_F(ModAgreement, FailedAdoptionLeavesTheSelectionsAsTheyWere) {
  run_host();
  // alpha's level tops out at 2, so adoption fails part way; the expectations below show it is all
  // or nothing and saves nothing.
  put(guest_root, "corvane.alpha", "1.0", alpha(2));
  put(guest_root, "corvane.beta", "2.0", beta());
  put(guest_root, "corvane.gamma", "1.0", head("corvane.gamma", "1.0", sha) + feature("fog", true));
  ASSERT_TRUE(init_at(guest_root));
  const std::string before = effective_set();
  char message[96];
  EXPECT_EQ(snes_mod_runtime_adopt_set_c(host_set.c_str(), message, sizeof(message)), 3);
  EXPECT_STREQ(message, "could not set level=3");
  EXPECT_EQ(effective_set(), before) << "gamma stays on, alpha keeps its level";
  EXPECT_FALSE(std::filesystem::exists(guest_root + "/state.toml"));
  // A host line for a package the guest lacks changes nothing either.
  EXPECT_EQ(snes_mod_runtime_adopt_set_c("corvane.nope@1.0/x\n", message, sizeof(message)), 1);
  EXPECT_STREQ(message, "missing mod: corvane.nope");
  // A null set is refused with code 3 instead of being read.
  EXPECT_EQ(snes_mod_runtime_adopt_set_c(nullptr, message, sizeof(message)), 3);
  EXPECT_STREQ(message, "no set supplied");
  EXPECT_EQ(effective_set(), before);
}

TEST_F(ModAgreement, CosmeticManifestOnlyPackageIsExemptOnlyWithTheHostsDigest) {
  // palette claims presentation_only and names the agree.palette plugin; at this point the package
  // holds only its manifest.
  put(guest_root, "corvane.skin", "1.0",
      head("corvane.skin", "1.0", sha) + "\n[[feature]]\nid = \"palette\"\nname = \"Palette\"\n"
                                         "default_enabled = true\npresentation_only = true\n" +
          modtest::plugin("palette", "agree.palette"));
  ASSERT_TRUE(init_at(guest_root));
  // 64 characters and a terminator, matching the 64-character wrong digest used below.
  char digest[65];
  ASSERT_EQ(snes_mod_runtime_package_digest_c("corvane.skin", "1.0", digest, sizeof(digest)), 1);
  std::string upper = digest;
  // The upper-case copy shows that digests are matched regardless of case.
  for (char &c : upper) c = (char)toupper((unsigned char)c);

  // A wrong digest first, the right one (in capitals) after it, blanks and a trailing ";".
  snes_mod_runtime_set_cosmetic_allow_c((" corvane.skin@1.0#" + std::string(64, '0') + " ; corvane.skin@1.0 # " +
                                         upper + " ;")
                                            .c_str());
  // With its digest approved the package is exempt: it drops out of the effective set and is
  // listed with the digest as package_digest gave it, not the upper-case form supplied.
  EXPECT_EQ(effective_set(), "(none)\n");
  EXPECT_EQ(text_of<snes_mod_runtime_exempted_packages_c>(), "corvane.skin@1.0#" + std::string(digest) + "\n");
  EXPECT_EQ(text_of<snes_mod_runtime_unapproved_cosmetics_c>(), "");

  // Replacing the allowlist with only the wrong digest undoes the exemption: palette counts again
  // and is listed as unapproved.
  snes_mod_runtime_set_cosmetic_allow_c(("corvane.skin@1.0#" + std::string(64, '0')).c_str());
  EXPECT_EQ(effective_set(), "corvane.skin@1.0/palette\n");
  EXPECT_EQ(text_of<snes_mod_runtime_exempted_packages_c>(), "");
  EXPECT_EQ(text_of<snes_mod_runtime_unapproved_cosmetics_c>(), "corvane.skin@1.0/palette\n");

  // An image beside the manifest: the claim is refused whatever the allowlist says.
  testsupport::write_file(guest_root + "/packages/corvane.skin/1.0/art.png", std::string("png"));
  // Re-initialised so the package is scanned again with the new file, and the digest is fetched
  // afresh for the allowlist.
  ASSERT_TRUE(init_at(guest_root));
  ASSERT_EQ(snes_mod_runtime_package_digest_c("corvane.skin", "1.0", digest, sizeof(digest)), 1);
  snes_mod_runtime_set_cosmetic_allow_c((std::string("corvane.skin@1.0#") + digest).c_str());
  testing::internal::CaptureStderr();
  // The refused claim counts like any feature but is not listed as unapproved, and the refusal is
  // reported on stderr.
  EXPECT_EQ(effective_set(), "corvane.skin@1.0/palette\n");
  EXPECT_EQ(text_of<snes_mod_runtime_unapproved_cosmetics_c>(), "");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("mods: corvane.skin claims presentation_only but ships files beyond its manifest -- the claim "
                     "is refused\n"),
            std::string::npos)
      << err;
}

TEST_F(ModAgreement, TemporarySelectionRestoresVersionsAndKeepsFileChoices) {
  const std::string music = "\n[[resource]]\nfeature = \"tracks\"\nid = \"folder\"\nlabel = \"Folder\"\nrequired = false\n";
  put(guest_root, "corvane.music", "1.0", head("corvane.music", "1.0", sha) + feature("tracks", true) + music);
  put(guest_root, "corvane.music", "2.0", head("corvane.music", "2.0", sha) + feature("tracks", true) + music);
  ASSERT_TRUE(init_at(guest_root));
  const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
  // Version 1.0 is the player's own choice; the temporary selection begun next switches to 2.0 and
  // sets the folder path.
  ASSERT_TRUE(p->select(nullptr, "corvane.music", "1.0"));
  ASSERT_EQ(snes_mod_runtime_begin_temporary_c(), 1);
  ASSERT_TRUE(p->select(nullptr, "corvane.music", "2.0"));
  ASSERT_TRUE(p->feature_resource_set_path(nullptr, "corvane.music", "tracks", "folder", "/music/here"));
  // Saving inside the temporary selection must still write the player's version 1.0.
  ASSERT_TRUE(save_state(state()));
  EXPECT_NE(read_text(guest_root + "/state.toml").find("version = \"1.0\""), std::string::npos)
      << "a save during the match keeps the player's own version";
  snes_mod_runtime_end_temporary_c();
  // Ending it brings 1.0 back while the folder path chosen during it stays.
  ASSERT_EQ(selected_package(state(), "corvane.music")->version, "1.0");
  char path[64];
  ASSERT_EQ(snes_mod_runtime_resource_path_c("corvane.music", "tracks", "folder", path, sizeof(path)), 1);
  EXPECT_STREQ(path, "/music/here");
}

TEST_F(ModAgreement, PlanRowsSkipTheBuiltInAndExemptPackagesAndStopAtMax) {
  put(guest_root, "corvane.alpha", "1.0", alpha());
  put(guest_root, "corvane.beta", "2.0", beta());
  put(guest_root, "corvane.skin", "1.0",
      head("corvane.skin", "1.0", sha) + "\n[[feature]]\nid = \"palette\"\nname = \"P\"\n"
                                         "default_enabled = true\npresentation_only = true\n");
  ASSERT_TRUE(init_at(guest_root));
  snes_mod_runtime_set_cosmetic_allow_c("corvane.skin@1.0");
  tier2_capture_configure(1, -1, -1);
  const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
  // The built-in package gets an enabled feature, so the plan rows have something built-in to
  // skip.
  ASSERT_TRUE(p->feature_enable(nullptr, kBuiltinPackageId, "capture", 1));
  ASSERT_TRUE(tier2_capture_enabled()) << "the built-in feature is on";

  SnesModPackageRow rows[8];
  // Only alpha and beta: the built-in package and the exempt skin are left out.
  ASSERT_EQ(snes_mod_runtime_plan_rows_c(rows, 8), 2);
  EXPECT_STREQ(rows[0].id, "corvane.alpha");
  EXPECT_STREQ(rows[0].version, "1.0");
  EXPECT_STREQ(rows[0].name, "corvane.alpha name");
  EXPECT_STREQ(rows[0].features, "speed");
  EXPECT_STREQ(rows[1].id, "corvane.beta");
  EXPECT_STREQ(rows[1].features, "hud");

  // Every byte set to 0x55 so any write past max shows in rows[1].
  memset(rows, 0x55, sizeof(rows));
  ASSERT_EQ(snes_mod_runtime_plan_rows_c(rows, 1), 1);
  EXPECT_STREQ(rows[0].id, "corvane.alpha");
  EXPECT_EQ((unsigned char)rows[1].id[0], 0x55) << "nothing past max";

  // Installed rows keep the exempt skin, with an empty feature list.
  ASSERT_EQ(snes_mod_runtime_installed_rows_c(rows, 8), 3) << "all but the built-in package";
  EXPECT_STREQ(rows[2].id, "corvane.skin");
  EXPECT_STREQ(rows[2].features, "");

  char name[64];
  // A present package at another version gives 0 and still fills its name; an unknown id gives -1.
  EXPECT_EQ(snes_mod_runtime_have_package_c("corvane.beta", "9.9", name, sizeof(name)), 0);
  EXPECT_STREQ(name, "corvane.beta name");
  EXPECT_EQ(snes_mod_runtime_have_package_c("corvane.nope", nullptr, name, sizeof(name)), -1);

  // Switched back off so the process-wide capture state does not carry into later tests.
  p->feature_enable(nullptr, kBuiltinPackageId, "capture", 0);
  tier2_capture_configure(0, -1, -1);
}

}  // namespace
