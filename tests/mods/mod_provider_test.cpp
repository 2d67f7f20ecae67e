// The launcher's provider table over the mod runtime, and the runtime's C
// interface driven by a program compiled as C.
#include <gtest/gtest.h>

#include <cstdio>

#include "mod_fixture.h"
#include "mods/mod_provider.h"
#include "runtime/cpu/tier2_capture.h"

using namespace Corvane;
using modtest::feature;
using modtest::head;
using modtest::plugin;

namespace {

// The registrar's constructor runs during static initialisation, before any test, so every package
// below that names "test.shared" finds a registered plugin and validates.
void noop_plugin() {}
struct Registrar {
  Registrar() { snes_mod_register_activation_plugin("test.shared", noop_plugin); }
} s_registrar;

class ModProvider : public modtest::ModRoot {
 protected:
  // Every call through the table passes nullptr as its first argument.
  const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
};

TEST_F(ModProvider, ListsPackagesAndFeatures) {
  tier2_capture_configure(0, -1, -1);  // coverage neither exposed nor configured
  write_package("a.mod", "1.0.0",
                head("a.mod", "1.0.0", sha) + feature("main", true) +
                    "\n[[option]]\nfeature = \"main\"\nid = \"o\"\nlabel = \"O\"\n" +
                    "\n[[option]]\nfeature = \"main\"\nid = \"p\"\nlabel = \"P\"\n");
  // The 10-character placeholder "b.mod name" in the head is replaced with 200 characters, more
  // than the package's name field keeps.
  std::string long_name = head("b.mod", "1.0.0", sha);
  long_name.replace(long_name.find("b.mod name"), 10, std::string(200, 'n'));
  write_package("b.mod", "1.0.0", long_name + feature("main", false));
  ASSERT_TRUE(init()) << state().last_error;
  // Features counted: a.mod/main, b.mod/main and the built-in package's feature, which is listed
  // last at index 2.
  EXPECT_EQ(p->package_count(nullptr), 2) << "the built-in package is not listed";
  EXPECT_EQ(p->feature_count(nullptr), 3) << "but its feature is";
  RecompLauncherCModPackage pkg = {};
  ASSERT_EQ(p->package_get(nullptr, 0, &pkg), 1);
  EXPECT_STREQ(pkg.id, "a.mod");
  // a.mod's feature is on by default, so it shows "Enabled"; b.mod's is off, so it shows
  // "Installed".
  EXPECT_STREQ(pkg.status, "Enabled");
  EXPECT_EQ(pkg.enabled, 1);
  EXPECT_EQ(pkg.option_count, 2);
  EXPECT_EQ(pkg.removable, 1);
  ASSERT_EQ(p->package_get(nullptr, 1, &pkg), 1);
  EXPECT_STREQ(pkg.status, "Installed");
  EXPECT_EQ(strlen(pkg.name), 127u) << "cut to the field";
  // Indexes past the end and negative indexes are both refused with 0.
  EXPECT_EQ(p->package_get(nullptr, 2, &pkg), 0);
  EXPECT_EQ(p->package_get(nullptr, -1, &pkg), 0);
  RecompLauncherCModFeature f = {};
  ASSERT_EQ(p->feature_get(nullptr, 2, &f), 1);
  EXPECT_STREQ(f.package_id, kBuiltinPackageId);
  EXPECT_EQ(f.hidden, 1);
  EXPECT_STREQ(f.status, "Disabled (mod)");
  // Package-level option calls are refused; set_option also leaves an error text pointing to the
  // feature.
  EXPECT_EQ(p->option_get(nullptr, "a.mod", 0, nullptr), 0);
  EXPECT_EQ(p->set_option(nullptr, "a.mod", "o", "true"), 0);
  EXPECT_STREQ(p->error(nullptr), "Package-level options are not used; edit the feature.");
  EXPECT_STREQ(p->file_extension, ".snesmod");
  EXPECT_EQ(p->apply_for_match, nullptr);
}

// Every feature names the same plugin, "test.shared", so they are rivals: enabling a.mod leaves
// only one feature running that plugin.
TEST_F(ModProvider, EnableDeselectsRivals) {
  write_package("a.mod", "1.0.0",
                head("a.mod", "1.0.0", sha) + feature("first", false) + plugin("first", "test.shared") +
                    feature("second", false) + plugin("second", "test.shared"));
  write_package("b.mod", "1.0.0", head("b.mod", "1.0.0", sha) + feature("main", true) + plugin("main", "test.shared"));
  write_package("c.mod", "1.0.0", head("c.mod", "1.0.0", sha) + feature("off", false) + plugin("off", "test.shared"));
  ASSERT_TRUE(init());
  Runtime &rt = state();
  ASSERT_EQ(p->enable(nullptr, "a.mod", 1), 1);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.mod", "first"), 0) << "the later feature of the package wins";
  // The losing feature of the enabled package still records an explicit choice (off).
  EXPECT_TRUE(rt.selections["a.mod"].features["first"].explicit_set);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.mod", "second"), 1);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("b.mod", "main"), 0) << "another package's rival is switched off";
  // c.mod/off was already off, so nothing is recorded for it.
  EXPECT_FALSE(rt.selections["c.mod"].features["off"].explicit_set) << "a rival that was off gains no choice";
  EXPECT_TRUE(rt.validation.ok);
  // An unknown package or an unknown feature makes enable and feature_enable return 0.
  EXPECT_EQ(p->enable(nullptr, "nothing", 1), 0);
  EXPECT_EQ(p->feature_enable(nullptr, "a.mod", "none", 1), 0);
}

TEST_F(ModProvider, SelectAndRemoveVersions) {
  // Two versions of a.mod with different version text, plus b.mod with an enabled feature so that
  // its removal is refused later.
  for (const char *v : {"1.9", "1.10"}) write_package("a.mod", v, head("a.mod", v, sha) + feature("main", false));
  write_package("b.mod", "1.0.0", head("b.mod", "1.0.0", sha) + feature("main", true));
  ASSERT_TRUE(init());
  EXPECT_EQ(p->version_count(nullptr, "a.mod"), 2);
  RecompLauncherCModVersion v = {};
  // Index 1 is "1.9", and it is the selected version before any select call.
  ASSERT_EQ(p->version_get(nullptr, "a.mod", 1, &v), 1);
  EXPECT_STREQ(v.version, "1.9");
  EXPECT_EQ(v.selected, 1);
  EXPECT_EQ(v.removable, 1);
  EXPECT_EQ(p->version_get(nullptr, "a.mod", 2, &v), 0);

  // An unknown version is refused with an error; a successful select clears the error to "".
  EXPECT_EQ(p->select(nullptr, "a.mod", "2.0"), 0);
  EXPECT_STREQ(p->error(nullptr), "Unknown package version.");
  ASSERT_EQ(p->select(nullptr, "a.mod", "1.10"), 1);
  EXPECT_STREQ(p->error(nullptr), "");
  RecompLauncherCModPackage pkg = {};
  ASSERT_EQ(p->package_get(nullptr, 0, &pkg), 1);
  EXPECT_STREQ(pkg.version, "1.10");

  // Removing: only an installed catalogue entry's own folder, never a path
  // made from whatever the caller passes.
  const std::string outside = dir / "outside";
  // A directory outside the root and a "ghost" folder that has no catalogue entry. Each remove
  // call below uses a path-climbing id or version, an unknown version, an uncatalogued package or
  // the built-in id, and must leave both directories in place.
  std::filesystem::create_directories(outside + "/keep");
  const std::string victim = root + "/packages/ghost/1.0";
  std::filesystem::create_directories(victim);
  for (auto [id, version] : {std::pair<const char *, const char *>{"../../outside", "keep"}, {"ghost", "1.0"},
                             {"a.mod", "../../../outside"}, {"a.mod", "3.0"}, {kBuiltinPackageId, "1.0.0"}})
    EXPECT_EQ(p->remove(nullptr, id, version), 0) << id << " " << version;
  EXPECT_TRUE(std::filesystem::is_directory(outside + "/keep"));
  EXPECT_TRUE(std::filesystem::is_directory(victim));
  // b.mod's feature is enabled, so its removal is refused.
  EXPECT_EQ(p->remove(nullptr, "b.mod", "1.0.0"), 0);
  EXPECT_STREQ(p->error(nullptr), "Disable this package's features before removing it.");
  // Removing the selected version deletes its folder; package_get then reports the remaining 1.9,
  // while the stored selection still reads "1.10".
  ASSERT_EQ(p->remove(nullptr, "a.mod", "1.10"), 1) << p->error(nullptr);
  EXPECT_FALSE(std::filesystem::exists(root + "/packages/a.mod/1.10"));
  ASSERT_EQ(p->package_get(nullptr, 0, &pkg), 1);
  EXPECT_STREQ(pkg.version, "1.9") << "the version in use falls back";
  EXPECT_EQ(state().selections["a.mod"].version, "1.10") << "the selection keeps its text";
  // Installing a file that does not exist fails, and the error names the path.
  EXPECT_EQ(p->install(nullptr, (dir / "x.snesmod").c_str()), 0);
  EXPECT_EQ(std::string(p->error(nullptr)), "cannot open " + dir / "x.snesmod");
}

// zoom is an integer from 0 to 10 in steps of 5 with default 5; look is a choice of "a" or "b";
// need is a resource left unset.
TEST_F(ModProvider, OptionsAndDiagnostics) {
  write_package("a.mod", "1.0.0",
                head("a.mod", "1.0.0", sha) + feature("main", true) +
                    "\n[[option]]\nfeature = \"main\"\nid = \"zoom\"\nlabel = \"Zoom\"\ntype = \"integer\"\n"
                    "min = 0\nmax = 10\nstep = 5\ndefault = 5\n"
                    "\n[[option]]\nfeature = \"main\"\nid = \"look\"\nlabel = \"Look\"\ntype = \"choice\"\ndefault = \"a\"\n"
                    "[[option.choice]]\nvalue = \"a\"\nlabel = \"Plain\"\n[[option.choice]]\nvalue = \"b\"\nlabel = \"Fancy\"\n"
                    "\n[[resource]]\nfeature = \"main\"\nid = \"need\"\nlabel = \"Need\"\n");
  ASSERT_TRUE(init());
  RecompLauncherCModOption o = {};
  ASSERT_EQ(p->feature_option_get(nullptr, "a.mod", "main", 0, &o), 1);
  EXPECT_STREQ(o.value, "5");
  EXPECT_STREQ(o.default_value, "5");
  // The integer option reports kind 2; the boolean option in the C walk reports kind 0.
  EXPECT_EQ(o.kind, 2);
  EXPECT_TRUE(state().selections["a.mod"].features["main"].values.empty()) << "reading stores nothing";
  // 3 is not on the step of 5, 11 is above the maximum and "5x" is not a number; all three give
  // the same range error.
  for (const char *bad : {"3", "11", "5x"}) {
    EXPECT_EQ(p->feature_set_option(nullptr, "a.mod", "main", "zoom", bad), 0) << bad;
    EXPECT_STREQ(p->error(nullptr), "Zoom is outside its allowed range");
  }
  // The value is accepted despite the blanks around 10, and it is stored exactly as given.
  ASSERT_EQ(p->feature_set_option(nullptr, "a.mod", "main", "zoom", " 10 "), 1);
  EXPECT_EQ(state().selections["a.mod"].features["main"].values["zoom"], " 10 ") << "stored unchanged";
  EXPECT_EQ(p->feature_set_option(nullptr, "a.mod", "main", "look", "c"), 0);
  EXPECT_STREQ(p->error(nullptr), "Look has an unknown choice");
  RecompLauncherCModChoice c = {};
  ASSERT_EQ(p->feature_choice_get(nullptr, "a.mod", "main", "look", 1, &c), 1);
  EXPECT_STREQ(c.label, "Fancy");
  EXPECT_EQ(p->feature_choice_get(nullptr, "a.mod", "main", "look", 2, &c), 0);

  // A 4-byte buffer holds three characters and a terminator, so " 10 " comes back as " 10" with a
  // return of 1; an unknown option returns 0.
  char small[4];
  ASSERT_EQ(snes_mod_runtime_feature_option_value_c("a.mod", "main", "zoom", small, sizeof small), 1);
  EXPECT_STREQ(small, " 10");
  EXPECT_EQ(snes_mod_runtime_feature_option_value_c("a.mod", "main", "nope", small, sizeof small), 0);

  // The unset required resource gives one diagnostic with severity 2 and scope "resource:need",
  // and the feature's status becomes "Needs attention".
  ASSERT_EQ(p->diagnostic_count(nullptr, "a.mod", "main"), 1);
  RecompLauncherCModDiagnostic d = {};
  ASSERT_EQ(p->diagnostic_get(nullptr, "a.mod", "main", 0, &d), 1);
  EXPECT_EQ(d.severity, 2);
  EXPECT_STREQ(d.scope, "resource:need");
  EXPECT_STREQ(d.message, "Required: select a file");
  EXPECT_EQ(p->diagnostic_get(nullptr, "a.mod", "main", 1, &d), 0);
  RecompLauncherCModFeature f = {};
  ASSERT_EQ(p->feature_get(nullptr, 0, &f), 1);
  EXPECT_STREQ(f.status, "Needs attention");
  // Setting the resource's path revalidates, so the diagnostic disappears.
  ASSERT_EQ(p->feature_resource_set_path(nullptr, "a.mod", "main", "need", image_path.c_str()), 1);
  EXPECT_EQ(p->diagnostic_count(nullptr, "a.mod", "main"), 0) << "every write revalidates";
}

// The mod_provider_walk program, built as C, gets the root, the target hash and three images: one
// with a header, one plain and one wrong. Its stdout must match the text below exactly.
TEST_F(ModProvider, CProgramWalksTheTable) {
  write_package("a.mod", "1.0.0",
                head("a.mod", "1.0.0", sha) + feature("main", true) +
                    "\n[[option]]\nfeature = \"main\"\nid = \"fast\"\nlabel = \"Fast mode\"\n"
                    "\n[[resource]]\nfeature = \"main\"\nid = \"extra\"\nlabel = \"Extra\"\nrequired = false\n");
  // 512 zero bytes put in front of the image; committing with this headered file still matches the
  // target ("commit headered: 1").
  std::vector<uint8_t> headered(512, 0);
  headered.insert(headered.end(), image.begin(), image.end());
  ASSERT_TRUE(testsupport::write_file(dir / "h.sfc", headered.data(), headered.size()));
  // A different image built by make_image; committing with it fails with the target-mismatch
  // message.
  std::vector<uint8_t> wrong = modtest::make_image(1 << 20, 8);
  ASSERT_TRUE(testsupport::write_file(dir / "w.sfc", wrong.data(), wrong.size()));
  std::string cmd = std::string(CORVANE_BIN_DIR) + "/mod_provider_walk " + root + " " + sha + " " + (dir / "h.sfc") +
                    " " + image_path + " " + (dir / "w.sfc");
  // All output is read through the pipe; pclose returning 0 means the walker exited with status 0.
  FILE *pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out,
            "package a.mod 1.0.0 enabled=1 options=1 status=Enabled\n"
            "feature a.mod/main enabled=1 hidden=0 status=Enabled\n"
            "  option fast kind=0 value=false default=false range=0..1/1 choices=0\n"
            "  resource extra required=0 valid=1 status=Not selected patterns=*\n"
            "feature corvane.diagnostics.coverage/capture enabled=0 hidden=1 status=Disabled (mod)\n"
            "set fast=maybe: 0 Fast mode must be true or false\n"
            "set fast=true: 1 ''\n"
            "value fast: 1 true\n"
            "commit headered: 1\n"
            "commit plain: 1\n"
            "commit wrong: 0 The selected ROM does not match this mod catalog target.\n");
}

}  // namespace
