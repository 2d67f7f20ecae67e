// Catalogue, selection file, validation, commit and plugin activation of the
// mod runtime. Every test initialises the one runtime afresh; the plugin
// registry lives for the process, so the plugins used here are registered
// once, from a static constructor, as the title registers its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "mod_fixture.h"
#include "mods/mod_provider.h"
#include "runtime/rtl/snes_variants.h"
#include "runtime/snes/msu1.h"
#include "support/outside_data.h"

using namespace Corvane;
using modtest::feature;
using modtest::head;
using modtest::plugin;

namespace {

// Each callback appends a fixed token, so a test can read from this string which callbacks the
// runtime called and in what order; ActivationRunsTheCommittedPlugins clears it before each check.
std::string g_log;
void test_reset() { g_log += "reset;"; }
void test_plugin() { g_log += "plugin;"; }
void test_frame() { g_log += "frame;"; }
void other_plugin() {}

// Its constructor runs during static initialisation, before any test, so the reset callback and
// the "test.widescreen" activation plugin are registered exactly once. A later registration of the
// same id with the same function returns 1, and with another function returns 0.
struct Registrar {
  Registrar() {
    snes_mod_register_reset_callback(test_reset);
    snes_mod_register_activation_plugin("test.widescreen", test_plugin);
  }
} s_registrar;

// Adds nothing to modtest::ModRoot. The tests use its root, dir, sha, image, image_path,
// write_package, init and state.
class ModCatalog : public modtest::ModRoot {};

// The plugin id here has no registered function. Initialisation still succeeds and catalogues the
// built-in package at 1.0.0, but validation records exactly one diagnostic, scoped "plugin:" plus
// the id, and ok turns false.
TEST_F(ModCatalog, UnregisteredPluginClaimIsAFinding) {
  write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("main", true) + plugin("main", "no.such.plugin"));
  std::string error;
  ASSERT_TRUE(init(&error)) << error;
  const Runtime &rt = state();
  EXPECT_TRUE(rt.initialized);
  ASSERT_TRUE(rt.catalog.count(kBuiltinPackageId));
  EXPECT_TRUE(rt.catalog.at(kBuiltinPackageId).at("1.0.0").builtin);
  ASSERT_EQ(rt.validation.diagnostics.size(), 1u);
  const Diagnostic &d = rt.validation.diagnostics[0];
  EXPECT_EQ(d.package_id, "a.mod");
  EXPECT_EQ(d.feature_id, "main");
  EXPECT_EQ(d.scope, "plugin:no.such.plugin");
  EXPECT_EQ(d.message, "The executable does not provide this trusted plugin.");
  EXPECT_FALSE(rt.validation.ok);
  // After a successful initialisation the C provider exists even though validation failed.
  // InitialisationFailuresLeaveTheRuntimeUninitialised shows that it is null only when
  // initialisation itself fails.
  EXPECT_NE(snes_mod_runtime_launcher_provider_c(), nullptr);
  // The launcher cannot play this plan.
  EXPECT_EQ(snes_mod_runtime_commit_c(image_path.c_str()), 0);
  // A failed validation makes commit return 0 and leaves a message for the launcher, not the
  // plugin finding itself.
  EXPECT_STREQ(snes_mod_runtime_last_error_c(), "Resolve the highlighted mod conflicts before Play.");
}

// The cartridge a plan is committed for is read by the package reader; a
// file it cannot take says what is wrong with that file, not with an archive.
TEST_F(ModCatalog, CommitNamesACartridgeFileItCannotRead) {
  // No package is needed: only the cartridge path handed to commit varies.
  ASSERT_TRUE(init());
  const std::string sparse = dir / "huge.sfc";
  { std::ofstream touch(sparse); }
  // One byte over 256 MiB trips the size limit, yet resizing writes no data, so the file costs no
  // disk space.
  std::filesystem::resize_file(sparse, (256ull << 20) + 1);  // sparse: nothing is written
  const std::string folder = dir / "folder.sfc";
  std::filesystem::create_directories(folder);
  struct Case {
    std::string path, error;
  };
  // A device, an oversized file, a folder and a missing file. The missing file's message carries
  // no reason after the path, while the size message does not start with "cannot open".
  const Case cases[] = {
      {"/dev/zero", "cannot open /dev/zero: is a device, not a regular file"},
      {sparse, sparse + " is too large (more than 256 MiB)"},
      {folder, "cannot open " + folder + ": is a folder"},
      {dir / "missing.sfc", "cannot open " + (dir / "missing.sfc")},
  };
  // Each unreadable cartridge makes commit return 0 and replaces last_error with that file's own
  // message.
  for (const Case &c : cases) {
    EXPECT_EQ(snes_mod_runtime_commit_c(c.path.c_str()), 0) << c.path;
    EXPECT_EQ(snes_mod_runtime_last_error_c(), c.error);
  }
  // The earlier failures leave the runtime able to commit the real image, which returns 1.
  EXPECT_EQ(snes_mod_runtime_commit_c(image_path.c_str()), 1) << snes_mod_runtime_last_error_c();
}

// Each case first initialises successfully with a valid a.mod, then adds one bad package and
// initialises again. The second initialisation must fail as a whole, not just skip the bad
// package.
TEST_F(ModCatalog, InitialisationFailuresLeaveTheRuntimeUninitialised) {
  struct Case {
    const char *what;
    std::string id_folder, version_folder, text;
    std::string error;  // "@" stands for the manifest's path
  };
  // A valid b.mod manifest. Cases either append a malformed feature block to it, or put it under a
  // folder whose id or version does not match its own.
  const std::string good = head("b.mod", "1.0.0", sha) + feature("main", false);
  const Case cases[] = {
      {"broken manifest", "b.mod", "1.0.0", good + "\n[[feature]]\nid = \"x\"\nname = oops\n",
       "invalid or unsupported manifest field 'name' on line 18"},
      {"id folder differs", "c.mod", "1.0.0", good, "package directory does not match manifest: @"},
      {"version folder differs", "b.mod", "1.0.1", good, "package directory does not match manifest: @"},
      {"built-in id", kBuiltinPackageId, "1.0.0",
       head(kBuiltinPackageId, "1.0.0", sha) + feature("main", false),
       "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
  };
  // The cases share the root, so each starts by deleting it.
  for (const Case &c : cases) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    // A valid package beside the bad one is not available either.
    write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("main", false));
    ASSERT_TRUE(init()) << "a good initialisation first";
    write_package(c.id_folder, c.version_folder, c.text);
    // Only the folder cases contain '@'. It becomes root/packages/<id folder>/<version
    // folder>/manifest.toml, so the c.mod case names the c.mod folder even though the manifest
    // says b.mod.
    std::string expected = c.error;
    size_t at = expected.find('@');
    if (at != std::string::npos)
      expected.replace(at, 1, root + "/packages/" + c.id_folder + "/" + c.version_folder + "/manifest.toml");
    // The C entry point reports failure as 0 and keeps the text for snes_mod_runtime_last_error_c.
    EXPECT_EQ(snes_mod_runtime_initialize_c(root.c_str(), "thistlemoor", sha.c_str()), 0) << c.what;
    EXPECT_EQ(snes_mod_runtime_last_error_c(), expected) << c.what;
    EXPECT_FALSE(state().initialized) << c.what;
    EXPECT_TRUE(state().catalog.empty()) << c.what;
    // Uninitialised, the C accessor yields null, while the C++ mod_runtime_launcher_provider on
    // the next line still returns its table.
    EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), nullptr) << c.what;
    EXPECT_NE(mod_runtime_launcher_provider(), nullptr);
    EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.mod", "main"), 0) << c.what;
    // An uninitialised runtime reports success without opening the path. CommitChecksTheImage
    // shows the same missing file failing once the runtime is initialised.
    EXPECT_EQ(snes_mod_runtime_commit_c("/nonexistent"), 1) << "an uninitialised commit does nothing";
  }
}

// Three identities are refused: 64 uppercase letters, the valid one with its first character cut
// off, and an empty string. Each leaves the same last_error.
TEST_F(ModCatalog, TargetIdentityAndEmptyRoot) {
  for (const std::string &bad : {std::string(64, 'A'), sha.substr(1), std::string()}) {
    EXPECT_FALSE(Corvane::mod_runtime_initialize(root, "thistlemoor", bad, nullptr));
    EXPECT_EQ(state().last_error, "invalid SNES mod target identity");
    // The root folder is still absent after each refusal, which shows the identity is checked
    // before any scan or folder creation.
    EXPECT_FALSE(testsupport::file_exists(root)) << "nothing is scanned before the identity is checked";
  }
  // A null identity through the C entry point is refused with the same message.
  EXPECT_EQ(snes_mod_runtime_initialize_c(root.c_str(), "thistlemoor", nullptr), 0);
  EXPECT_STREQ(snes_mod_runtime_last_error_c(), "invalid SNES mod target identity");
  // A valid identity on a missing root creates root/packages. The catalogue then holds one entry,
  // the built-in package.
  ASSERT_TRUE(init());
  EXPECT_TRUE(std::filesystem::is_directory(root + "/packages"));
  EXPECT_EQ(state().catalog.size(), 1u);
}

// Versions compare as bytes, not as numbers. "1.9.0" beats "1.10.0" because at index 2 '9' (0x39)
// is greater than '1' (0x31).
TEST_F(ModCatalog, VersionInUseIsTheGreatestByteWise) {
  for (const char *v : {"1.9.0", "1.10.0"})
    write_package("a.mod", v, head("a.mod", v, sha) + feature(std::string("only-") + (v[2] == '9' ? "old" : "new"), true));
  ASSERT_TRUE(init());
  Runtime &rt = state();
  // With no selection yet, the greatest byte-wise version, 1.9.0, is the one in use.
  EXPECT_EQ(selected_package(rt, "a.mod")->version, "1.9.0");
  // Feature queries go to the version in use, so only-old answers 1 and only-new, which exists
  // only in 1.10.0, answers 0.
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.mod", "only-old"), 1);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.mod", "only-new"), 0);
  // A selection naming a version that is not installed falls back and keeps its text.
  rt.selections["a.mod"].version = "2.0.0";
  // The fallback is computed on each call, so the stored selection text stays "2.0.0".
  EXPECT_EQ(selected_package(rt, "a.mod")->version, "1.9.0");
  EXPECT_EQ(rt.selections["a.mod"].version, "2.0.0");
  // Version row 0 is "1.10.0" and is reported as not selected, which agrees with 1.9.0 being in
  // use.
  const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
  RecompLauncherCModVersion row = {};
  ASSERT_EQ(p->version_get(nullptr, "a.mod", 0, &row), 1);
  EXPECT_STREQ(row.version, "1.10.0");
  EXPECT_EQ(row.selected, 0);
}

// The selection file reads back what it wrote, and a standard TOML reader
// finds the same values in it and in a manifest.
TEST_F(ModCatalog, SelectionFileRoundTrip) {
  // The manifest adds a choice option whose label holds escaped quotes, plus an optional resource.
  // The tomllib script later reads that label back from the manifest as X "quoted".
  write_package("a.mod", "1.0.0",
                head("a.mod", "1.0.0", sha) + feature("main", false) +
                    "\n[[option]]\nfeature = \"main\"\nid = \"label\"\nlabel = \"Label\"\ntype = \"choice\"\n"
                    "default = \"x\"\n[[option.choice]]\nvalue = \"x\"\nlabel = \"X \\\"quoted\\\"\"\n"
                    "\n[[resource]]\nfeature = \"main\"\nid = \"data\"\nlabel = \"Data\"\nrequired = false\n");
  ASSERT_TRUE(init());
  Runtime &rt = state();
  // The value holds a quote, a backslash, a tab, a newline, a carriage return and a '#'. The
  // writer must escape every one of them and must not let the '#' start a comment.
  const std::string tricky = "q\"uo\\te\ttab\nline\rcr # not a comment";
  FeatureSelection &fs = rt.selections["a.mod"].features["main"];
  fs.values["label"] = tricky;
  // Values for options the manifest does not declare, and selections for packages that are not
  // installed, are written and read back unchanged.
  fs.values["gone_option"] = "kept";  // the manifest no longer has it
  fs.resource_paths["data"] = "/tmp/dir with \"quotes\"/f.bin";
  rt.selections["not.installed"].version = "9";
  rt.shared_resources["shared.key"] = "C:\\games\\x.sfc";
  // save_state writes state.toml.tmp first. After a successful save only state.toml is left.
  ASSERT_TRUE(save_state(rt)) << rt.last_error;
  EXPECT_FALSE(testsupport::file_exists(root + "/state.toml.tmp"));

  // A fresh initialisation reads the selection file back into a new Runtime.
  ASSERT_TRUE(init());
  Runtime &again = state();
  EXPECT_EQ(again.selections["a.mod"].features["main"].values["label"], tricky);
  EXPECT_EQ(again.selections["a.mod"].features["main"].values["gone_option"], "kept");
  EXPECT_EQ(again.selections["a.mod"].features["main"].resource_paths["data"], "/tmp/dir with \"quotes\"/f.bin");
  // The file records the feature's enabled flag (the script below sees False), so after reloading
  // the feature counts as explicitly set.
  EXPECT_TRUE(again.selections["a.mod"].features["main"].explicit_set);
  EXPECT_EQ(again.selections["not.installed"].version, "9");
  EXPECT_EQ(again.shared_resources["shared.key"], "C:\\games\\x.sfc");

  // Without python3 and tomllib, this part is reported as a missing prerequisite instead of a
  // failure.
  if (system("python3 -c 'import tomllib' 2>/dev/null") != 0) PREREQUISITE_MISSING("python3 with tomllib is missing");
  const std::string script = dir / "read.py";
  // The script loads the selection file and the manifest with tomllib. It prints each value as the
  // hex of its UTF-8 bytes, one per line, so newlines and quotes inside the values cannot blur the
  // comparison.
  ASSERT_TRUE(testsupport::write_file(
      script,
      "import sys, tomllib\n"
      "s = tomllib.load(open(sys.argv[1], 'rb'))\n"
      "m = tomllib.load(open(sys.argv[2], 'rb'))\n"
      "f = [x for x in s['feature'] if x['package_id'] == 'a.mod'][0]\n"
      "out = [f['values']['label'], f['values']['gone_option'], s['resource'][0]['path'],\n"
      "       s['shared_resource'][0]['path'], str(f['enabled']), m['option'][0]['choice'][0]['label'], m['id']]\n"
      "print('\\n'.join(v.encode().hex() for v in out))\n"));
  std::string cmd = "python3 " + script + " " + root + "/state.toml " + root + "/packages/a.mod/1.0.0/manifest.toml";
  FILE *pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  // A nonzero exit, for example from a TOML parse error, fails the test and shows the script's
  // output.
  ASSERT_EQ(pclose(pipe), 0) << out;
  // Writes two lowercase hex digits per byte, matching Python's bytes.hex(). For example "a"
  // becomes "61".
  auto hex = [](const std::string &s) {
    std::string h;
    char b[3];
    for (unsigned char c : s) {
      snprintf(b, sizeof b, "%02x", c);
      h += b;
    }
    return h;
  };
  // The order matches the script's list: label, gone_option, resource path, shared resource path,
  // enabled flag as Python's "False", the manifest's choice label and the manifest id.
  EXPECT_EQ(out, hex(tricky) + "\n" + hex("kept") + "\n" + hex("/tmp/dir with \"quotes\"/f.bin") + "\n" +
                     hex("C:\\games\\x.sfc") + "\n" + hex("False") + "\n" + hex("X \"quoted\"") + "\n" + hex("a.mod") +
                     "\n");
}

TEST_F(ModCatalog, SelectionFileReadingIsLenient) {
  // Feature "first" is declared before "second", but the manifest's "pack" row for second comes
  // before the one for first.
  write_package("a.mod", "1.0.0",
                head("a.mod", "1.0.0", sha) + feature("first", false) + feature("second", false) +
                    "\n[[resource]]\nfeature = \"second\"\nid = \"pack\"\nlabel = \"P\"\nrequired = false\n"
                    "\n[[resource]]\nfeature = \"first\"\nid = \"pack\"\nlabel = \"P\"\nrequired = false\n");
  std::filesystem::create_directories(root);
  // The file mixes an unknown format_version, a line with no key, a header with spaces inside the
  // brackets, a non-boolean "yes" and a resource no feature declares. Initialisation must still
  // succeed.
  ASSERT_TRUE(testsupport::write_file(root + "/state.toml",
                                      "format_version = 7\n"
                                      "garbage line\n"
                                      "[[package]]\nid = \"a.mod\"\nversion = \"1.0.0\"\n"
                                      "[[feature]]\npackage_id = \"a.mod\"\nid = \"first\"\nenabled = true\n"
                                      "[[ feature ]]\nid = \"second\"\nenabled = yes\n"
                                      "[[resource]]\npackage_id = \"a.mod\"\nid = \"pack\"\npath = \"/p\"\n"
                                      "[[resource]]\npackage_id = \"a.mod\"\nid = \"nobody\"\npath = \"/q\"\n"));
  ASSERT_TRUE(init());
  Runtime &rt = state();
  // The spaced header did not switch sections: its id renamed the feature
  // of the block before it, and "yes" is no boolean.
  EXPECT_TRUE(rt.selections["a.mod"].features.count("second"));
  EXPECT_FALSE(rt.selections["a.mod"].features["second"].explicit_set);
  EXPECT_TRUE(rt.selections["a.mod"].features["first"].explicit_set);
  // A resource block without a feature goes to the first feature, in
  // manifest order, that declares the resource; one nobody declares is dropped.
  EXPECT_EQ(rt.selections["a.mod"].features["first"].resource_paths["pack"], "/p");
  EXPECT_FALSE(rt.selections["a.mod"].features["second"].resource_paths.count("pack"));
  for (const auto &f : rt.selections["a.mod"].features) EXPECT_FALSE(f.second.resource_paths.count("nobody"));
}

TEST_F(ModCatalog, ClaimsAndTargets) {
  // a.mod and b.mod are both enabled by default and claim the same plugin.
  write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("main", true) + plugin("main", "test.widescreen"));
  write_package("b.mod", "1.0.0", head("b.mod", "1.0.0", sha) + feature("main", true) + plugin("main", "test.widescreen"));
  // c.mod targets a hash other than sha, and claims an unknown plugin and a required resource, but
  // starts disabled.
  write_package("c.mod", "1.0.0",
                head("c.mod", "1.0.0", std::string(64, '0')) + feature("main", false) + plugin("main", "no.such") +
                    "\n[[resource]]\nfeature = \"main\"\nid = \"r\"\nlabel = \"R\"\n");
  // d.mod names the same plugin twice in one feature, also disabled.
  write_package("d.mod", "1.0.0",
                head("d.mod", "1.0.0", sha) + feature("self", false) + plugin("self", "test.widescreen") +
                    plugin("self", "test.widescreen"));
  ASSERT_TRUE(init());
  Runtime &rt = state();
  // With c.mod and d.mod off, only the a/b clash is reported, once from each side with the partner
  // in related_package_id, b.mod first.
  ASSERT_EQ(rt.validation.diagnostics.size(), 2u);
  EXPECT_EQ(rt.validation.diagnostics[0].package_id, "b.mod");
  EXPECT_EQ(rt.validation.diagnostics[0].related_package_id, "a.mod");
  EXPECT_EQ(rt.validation.diagnostics[1].package_id, "a.mod");
  EXPECT_EQ(rt.validation.diagnostics[1].related_package_id, "b.mod");
  EXPECT_EQ(rt.validation.diagnostics[1].message, "Two enabled features claim the same trusted plugin.");
  // Only a.mod's claim survives into the plugin list, the first in catalogue order.
  ASSERT_EQ(rt.validation.plugins.size(), 1u);
  EXPECT_EQ(rt.validation.plugins[0].package_id, "a.mod");

  const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
  ASSERT_EQ(p->feature_enable(nullptr, "c.mod", "main", 1), 1);  // for another game
  ASSERT_EQ(p->feature_enable(nullptr, "d.mod", "self", 1), 1);  // turns a.mod and b.mod off
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.mod", "main"), 0);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("b.mod", "main"), 0);
  // c.mod adds only its target finding; its unknown plugin and unset required resource add
  // nothing, since the total is three. The other two entries are d.mod's conflict with itself.
  ASSERT_EQ(rt.validation.diagnostics.size(), 3u);
  EXPECT_EQ(rt.validation.diagnostics[0].scope, "target:thistlemoor");
  EXPECT_EQ(rt.validation.diagnostics[0].message, "This feature does not support the selected stock ROM.");
  // A feature naming one plugin twice conflicts with itself.
  EXPECT_EQ(rt.validation.diagnostics[1].package_id, "d.mod");
  EXPECT_EQ(rt.validation.diagnostics[1].related_package_id, "d.mod");
  EXPECT_EQ(rt.validation.diagnostics[2].related_feature_id, "self");
}

TEST_F(ModCatalog, ActivationRunsTheCommittedPlugins) {
  write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("main", true) + plugin("main", "test.widescreen"));
  ASSERT_TRUE(init());
  g_log.clear();
  // The frame callback is registered before activation so the tick below can show whether
  // activation cleared it.
  snes_mod_register_frame_callback(test_frame);
  // Before any commit the committed plugin list is empty, so activation runs only the reset
  // callbacks.
  snes_mod_runtime_activate_plugins_c();
  EXPECT_EQ(g_log, "reset;") << "no commit yet: only the reset callbacks";
  g_log.clear();
  snes_mod_runtime_frame_tick_c();
  EXPECT_EQ(g_log, "") << "activation emptied the frame list";
  // After a commit, activation runs the reset callbacks first and then each committed plugin.
  ASSERT_EQ(snes_mod_runtime_commit_c(image_path.c_str()), 1) << snes_mod_runtime_last_error_c();
  snes_mod_runtime_activate_plugins_c();
  EXPECT_EQ(g_log, "reset;plugin;");
  // The registry keeps an id's first function.
  EXPECT_EQ(snes_mod_register_activation_plugin("test.widescreen", test_plugin), 1);
  EXPECT_EQ(snes_mod_register_activation_plugin("test.widescreen", other_plugin), 0);
  // Ids are refused when they start with a dot, contain an uppercase letter or are empty.
  for (const char *bad : {".widescreen", "Test.plugin", ""})
    EXPECT_EQ(snes_mod_register_activation_plugin(bad, other_plugin), 0) << bad;
  // A 97-character id is refused, and so is a null function.
  EXPECT_EQ(snes_mod_register_activation_plugin(std::string(97, 'a').c_str(), other_plugin), 0);
  EXPECT_EQ(snes_mod_register_activation_plugin("x", nullptr), 0);
  // Presentation plugins go into the same registry and are marked presentation_only, unlike the
  // activation plugin.
  EXPECT_EQ(snes_mod_register_presentation_plugin("test.cosmetic", other_plugin), 1);
  EXPECT_TRUE(registered_plugins().at("test.cosmetic").presentation_only);
  EXPECT_FALSE(registered_plugins().at("test.widescreen").presentation_only);
}

TEST_F(ModCatalog, CommitChecksTheImage) {
  write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("main", true));
  ASSERT_TRUE(init());
  // 512 bytes of 0xEE before the image make 1049088 bytes, so the plain image is 1048576 bytes (1
  // MiB).
  std::vector<uint8_t> headered(512, 0xEE);
  headered.insert(headered.end(), image.begin(), image.end());
  ASSERT_EQ(headered.size(), 1049088u);
  const std::string headered_path = dir / "headered.sfc";
  ASSERT_TRUE(testsupport::write_file(headered_path, headered.data(), headered.size()));
  std::string error;
  // The 512-byte header is left out of the check, so the headered copy commits and state.toml is
  // written.
  EXPECT_TRUE(mod_runtime_commit(headered_path, &error)) << error;
  EXPECT_TRUE(testsupport::file_exists(root + "/state.toml"));
  EXPECT_TRUE(mod_runtime_commit("", &error)) << "an empty path skips the image check";
  EXPECT_FALSE(mod_runtime_commit(dir / "missing.sfc", &error));
  EXPECT_EQ(error, "cannot open " + (dir / "missing.sfc"));
  std::vector<uint8_t> other = image;
  // Flipping one bit at byte 100 changes the image's hash, so commit refuses it, and last_error
  // repeats the message written to the out parameter.
  other[100] ^= 1;
  ASSERT_TRUE(testsupport::write_file(dir / "other.sfc", other.data(), other.size()));
  EXPECT_FALSE(mod_runtime_commit(dir / "other.sfc", &error));
  EXPECT_EQ(error, "The selected ROM does not match this mod catalog target.");
  EXPECT_EQ(state().last_error, error);
}

TEST_F(ModCatalog, FailedValidationChangesNothing) {
  // The enabled feature claims a registered plugin but has a required resource with no path
  // selected.
  write_package("a.mod", "1.0.0",
                head("a.mod", "1.0.0", sha) + feature("main", true) + plugin("main", "test.widescreen") +
                    "\n[[resource]]\nfeature = \"main\"\nid = \"need\"\nlabel = \"Need\"\n");
  ASSERT_TRUE(init());
  ASSERT_FALSE(state().validation.ok);
  ASSERT_EQ(state().validation.diagnostics[0].message, "Required: select a file");
  // Validation failed, so commit returns 0 before writing the selection file or any committed
  // plugins.
  EXPECT_EQ(snes_mod_runtime_commit_c(image_path.c_str()), 0);
  EXPECT_FALSE(testsupport::file_exists(root + "/state.toml"));
  EXPECT_TRUE(state().committed.plugins.empty());
}

TEST_F(ModCatalog, CommitHandsTheMsu1PackOver) {
  const std::string pack = dir / "pack";
  std::filesystem::create_directories(pack);
  // Only the path is handed over; the file's content does not matter.
  ASSERT_TRUE(testsupport::write_file(pack + "/game.msu", "x"));
  const std::string msu = "\n[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"snes.msu1.pack\"\n"
                          "required = false\n";
  write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("music", true) + msu);
  // A disabled feature's pack is ignored even though its file is missing.
  write_package("b.mod", "1.0.0", head("b.mod", "1.0.0", sha) + feature("music", false) + msu);
  ASSERT_TRUE(init());
  const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
  // a.mod's enabled feature points at the existing pack, and b.mod's disabled feature at a missing
  // file.
  ASSERT_EQ(p->feature_resource_set_path(nullptr, "a.mod", "music", "pack", (pack + "/game.msu").c_str()), 1);
  ASSERT_EQ(p->feature_resource_set_path(nullptr, "b.mod", "music", "pack", "/missing/pack.msu"), 1);
  // Commit hands the enabled pack's path to the MSU-1 side, and msu1_init then uses it as its
  // base.
  ASSERT_EQ(snes_mod_runtime_commit_c(image_path.c_str()), 1) << snes_mod_runtime_last_error_c();
  std::string handed;
  ASSERT_TRUE(msu1_pack_handed_over(&handed));
  EXPECT_EQ(handed, pack + "/game.msu");
  EXPECT_TRUE(msu1_init());
  EXPECT_STREQ(msu1_base(), (pack + "/game.msu").c_str());
  msu1_shutdown();

  // Clearing the path and committing again hands over an empty path, after which msu1_init fails
  // even with CORVANE_MSU1 set.
  ASSERT_EQ(p->feature_resource_set_path(nullptr, "a.mod", "music", "pack", ""), 1);
  ASSERT_EQ(snes_mod_runtime_commit_c(image_path.c_str()), 1) << snes_mod_runtime_last_error_c();
  ASSERT_TRUE(msu1_pack_handed_over(&handed));
  EXPECT_EQ(handed, "");
  setenv("CORVANE_MSU1", "on", 1);  // the user's variable no longer counts after a commit
  EXPECT_FALSE(msu1_init());
  unsetenv("CORVANE_MSU1");
  msu1_shutdown();
}

TEST_F(ModCatalog, CommitPublishesVariants) {
  // The variant registry lives for the process, so the builtin is registered only the first time
  // this test runs.
  if (!snes_variant_find("test-builtin")) snes_variant_register_builtin("test-builtin", "", "", "", 0, 0, 0, 0);
  // All rows belong to the disabled feature "off": a source ROM with sha, a patch with another
  // target hash, a variant built from both with boot pokes and a WRAM selector, and a second
  // variant whose id collides with the builtin.
  const std::string rows =
      "\n[[external_rom]]\nfeature = \"off\"\nid = \"src\"\nlabel = \"Src\"\nrequired = false\nsha256 = \"" + sha +
      "\"\n[[patch]]\nfeature = \"off\"\nid = \"p\"\nfile = \"fix.bps\"\ntarget_sha256 = \"" + std::string(64, 'b') +
      "\"\n[[variant]]\nfeature = \"off\"\nid = \"mod-variant\"\nmodule = \"alt\"\nsource_rom = \"src\"\npatch = \"p\"\n"
      "boot_pokes = \"0x7E0010=5\"\nboot_entry = 0x8000\nselector_wram = \"0x100=2\"\nselector_order = -3\n"
      "[[variant]]\nfeature = \"off\"\nid = \"test-builtin\"\nmodule = \"alt\"\n";
  write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("off", false) + rows);
  // stderr is captured to find the collision warning that init prints.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(init());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[variant] package variant 'test-builtin' collides with the title's builtin variant; ignored"),
            std::string::npos)
      << err;
  // The variants of a version whose features are all off are still published.
  const SnesVariant *v = snes_variant_find("mod-variant");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->builtin, 0);
  EXPECT_STREQ(v->status, "not yet checked");
  EXPECT_STREQ(v->decl.package, "a.mod");
  EXPECT_STREQ(v->decl.feature, "off");
  // save_namespace is filled in from the variant id, and selector_group becomes "default".
  EXPECT_STREQ(v->decl.save_namespace, "mod-variant");
  EXPECT_STREQ(v->decl.selector_group, "default");
  EXPECT_EQ(v->decl.selector_order, -3);
  EXPECT_EQ(v->decl.selector_wram_enabled, 1);
  EXPECT_EQ(v->decl.selector_wram_addr, 0x100u);
  EXPECT_EQ(v->decl.has_source_sha256, 1);
  // The source hash is stored as bytes decoded from the manifest's hex, so byte 0 equals the first
  // two hex digits of sha.
  EXPECT_EQ(v->decl.source_sha256[0], (uint8_t)std::stoi(sha.substr(0, 2), nullptr, 16));
  EXPECT_EQ(v->decl.has_target_sha256, 1);
  // The patch file name resolves to a path inside the package's version folder.
  EXPECT_EQ(std::string(v->decl.patch), root + "/packages/a.mod/1.0.0/fix.bps");
  EXPECT_EQ(v->decl.boot_policy.poke_count, 1u);
  EXPECT_EQ(v->decl.boot_policy.entry_pc, 0x8000u);
  std::error_code ec;
  // Removing the package and initialising again drops its variant, but the builtin stays
  // registered.
  std::filesystem::remove_all(root + "/packages/a.mod", ec);
  ASSERT_TRUE(init());
  EXPECT_EQ(snes_variant_find("mod-variant"), nullptr) << "republishing drops variants no longer installed";
  EXPECT_NE(snes_variant_find("test-builtin"), nullptr);
}

TEST_F(ModCatalog, ResourceFiles) {
  // The ROM resource is checked by its normalized SHA-256. The file written below has a 512-byte
  // zero header in front of the image.
  Resource rom;
  rom.id = "rom";
  rom.normalized_sha256 = sha;
  std::string status;
  const std::string path = dir / "r.sfc";
  std::vector<uint8_t> headered(512, 0);
  headered.insert(headered.end(), image.begin(), image.end());
  ASSERT_TRUE(testsupport::write_file(path, headered.data(), headered.size()));
  // resource_hash_count counts the file hashes actually computed. The memo skips the hash when
  // size and modification time are unchanged.
  uint64_t before = resource_hash_count();
  EXPECT_TRUE(validate_resource_file(rom, path, &status));
  EXPECT_EQ(status, "ROM verified") << "the copier header is left out";
  EXPECT_TRUE(validate_resource_file(rom, path, &status));
  EXPECT_EQ(resource_hash_count(), before + 1) << "an unchanged file is hashed once";
  // Both access and modification times get the same fixed second, so later steps control exactly
  // what the memo sees.
  struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  EXPECT_TRUE(validate_resource_file(rom, path, &status));
  EXPECT_EQ(resource_hash_count(), before + 2) << "a new modification time hashes again";
  // Same size and time, other content: the memo answers (as designed).
  std::vector<uint8_t> changed = headered;
  // One flipped byte keeps the size, and the times are restored, so the memo still answers
  // "verified" without hashing.
  changed[1000] ^= 1;
  ASSERT_TRUE(testsupport::write_file(path, changed.data(), changed.size()));
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  EXPECT_TRUE(validate_resource_file(rom, path, &status));
  struct timeval later[2] = {{1000000001, 0}, {1000000001, 0}};
  // Moving the time forward by one second forces a new hash, which now finds the wrong ROM.
  ASSERT_EQ(utimes(path.c_str(), later), 0);
  EXPECT_FALSE(validate_resource_file(rom, path, &status));
  EXPECT_EQ(status, "Wrong ROM: select the original supported version");

  const std::string big = dir / "big.sfc";
  // An empty file truncated to 67108864 bytes (64 MiB) is still hashed and fails as the wrong ROM;
  // one more byte is refused by size alone.
  ASSERT_EQ(truncate((testsupport::write_file(big, ""), big.c_str()), 67108864), 0);
  EXPECT_FALSE(validate_resource_file(rom, big, &status));
  EXPECT_EQ(status, "Wrong ROM: select the original supported version") << "exactly 64 MiB is hashed";
  ASSERT_EQ(truncate(big.c_str(), 67108865), 0);
  EXPECT_FALSE(validate_resource_file(rom, big, &status));
  EXPECT_EQ(status, "ROM size is invalid");

  struct Case {
    const char *format;
    bool required;
    int64_t size;
    std::string sha1, path;
    bool ok;
    const char *status;
  };
  // Case "Folder" with a capital F is checked as a file, so a folder path gives "File not found".
  // Folder format with a file path gives "Folder not found". A 40-character SHA-1 only gets a
  // "verified at launch" status here.
  const Case cases[] = {
      {"", true, 0, "", "", false, "Required: select a file"},
      {"folder", true, 0, "", "", false, "Required: select a folder"},
      {"directory", false, 0, "", "", true, "Not selected"},
      {"Folder", true, 0, "", dir.path, false, "File not found"},
      {"folder", true, 0, "", path, false, "Folder not found"},
      {"folder", true, 0, "", dir.path, true, "Selected"},
      {"", true, 5, "", path, false, "File size does not match"},
      {"", true, 0, std::string(40, 'a'), path, true, "Selected; identity verified at launch"},
      {"", true, 0, "", dir / "missing", false, "File not found"},
  };
  // Each case starts from a fresh Resource, so only format, required, size and SHA-1 vary.
  for (const Case &c : cases) {
    Resource r;
    r.format = c.format;
    r.required = c.required;
    r.size = c.size;
    r.normalized_sha1 = c.sha1;
    EXPECT_EQ(validate_resource_file(r, c.path, &status), c.ok) << c.format << " " << c.path;
    EXPECT_EQ(status, c.status) << c.format << " " << c.path;
  }
}

TEST_F(ModCatalog, SharedResourceKeyAcrossPackages) {
  const std::string res = "\n[[resource]]\nfeature = \"main\"\nid = \"rom\"\nlabel = \"Rom\"\nshared_key = \"n64.rom\"\n";
  write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("main", true) + res);
  write_package("b.mod", "1.0.0", head("b.mod", "1.0.0", sha) + feature("main", true) + res);
  ASSERT_TRUE(init());
  Runtime &rt = state();
  // Only b.mod's path is set. a.mod's resource with the same shared_key resolves to it and stores
  // it under the key.
  rt.selections["b.mod"].features["main"].resource_paths["rom"] = image_path;
  const Package &a = *selected_package(rt, "a.mod");
  EXPECT_EQ(resource_path(rt, a, a.resources[0]), image_path) << "found through the other package";
  EXPECT_EQ(rt.shared_resources["n64.rom"], image_path) << "and kept under the key";
  const RecompLauncherCModProvider *p = mod_runtime_launcher_provider();
  // Setting the path through a.mod changes the path b.mod reports, because both resolve through
  // the shared key; the new path does not exist.
  ASSERT_EQ(p->feature_resource_set_path(nullptr, "a.mod", "main", "rom", "/elsewhere"), 1);
  RecompLauncherCModResource row = {};
  ASSERT_EQ(p->feature_resource_get(nullptr, "b.mod", "main", 0, &row), 1);
  EXPECT_STREQ(row.path, "/elsewhere");
  EXPECT_STREQ(row.status, "File not found");
  // "/elsewhere" is 10 characters, so 11 bytes hold it with its NUL. A size of 10 makes the call
  // return 0 and leave an empty string.
  char buf[11];
  EXPECT_EQ(snes_mod_runtime_resource_path_c("b.mod", "main", "rom", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "/elsewhere");
  EXPECT_EQ(snes_mod_runtime_resource_path_c("b.mod", "main", "rom", buf, 10), 0) << "no room for the NUL";
  EXPECT_STREQ(buf, "");
}

TEST_F(ModCatalog, PackageRootAndFeatureQueries) {
  for (const char *v : {"1.0.0", "2.0.0"})
    write_package("a.mod", v,
                  head("a.mod", v, sha) + feature("main", v[0] == '2') +
                      "\n[[option]]\nfeature = \"main\"\nid = \"o\"\nlabel = \"O\"\n");
  ASSERT_TRUE(init());
  char buf[512];
  // A null version means the version in use, 2.0.0 here, the greatest byte-wise.
  ASSERT_EQ(snes_mod_runtime_package_root_c("a.mod", nullptr, buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), root + "/packages/a.mod/2.0.0");
  ASSERT_EQ(snes_mod_runtime_package_root_c("a.mod", "1.0.0", buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), root + "/packages/a.mod/1.0.0");
  EXPECT_EQ(snes_mod_runtime_package_root_c("a.mod", "3.0.0", buf, sizeof buf), 0);
  // A buffer too small for the path makes the call return 0 and leaves an empty string.
  EXPECT_EQ(snes_mod_runtime_package_root_c("a.mod", nullptr, buf, 5), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(snes_mod_runtime_package_root_c(kBuiltinPackageId, nullptr, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "") << "the built-in package has no folder";
  // A query for a feature never touched answers its default and records it.
  Runtime &rt = state();
  // With selections cleared, the query answers the default of the version in use (2.0.0 declares
  // main as enabled). It records that version and a feature entry not marked explicit.
  rt.selections.clear();
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.mod", "main"), 1);
  EXPECT_EQ(rt.selections["a.mod"].version, "2.0.0");
  EXPECT_TRUE(rt.selections["a.mod"].features.count("main"));
  EXPECT_FALSE(rt.selections["a.mod"].features["main"].explicit_set);
  // A null package id or an undeclared feature id answers 0.
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c(nullptr, "main"), 0);
  EXPECT_EQ(snes_mod_runtime_feature_enabled_c("a.mod", "other"), 0);
}

TEST_F(ModCatalog, SavingDuringATemporarySelectionKeepsThePlayersChoices) {
  write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("main", false));
  ASSERT_TRUE(init());
  Runtime &rt = state();
  // temporary_backup holds the player's own choices while selections hold the temporary ones, and
  // temporary marks that state.
  rt.temporary_backup["a.mod"].version = "1.0.0";
  rt.temporary_backup["a.mod"].features["main"].values["o"] = "mine";
  rt.selections["a.mod"].version = "1.0.0";
  rt.selections["a.mod"].features["main"].enabled = true;
  rt.selections["a.mod"].features["main"].values["o"] = "match";
  rt.selections["a.mod"].features["main"].resource_paths["r"] = "/chosen/during/match";
  rt.temporary = true;
  // The save writes the backed-up enabled flag and option value, not the temporary ones. The
  // resource path chosen during the temporary selection is kept, as the checks after reloading
  // show.
  ASSERT_TRUE(save_state(rt));
  ASSERT_TRUE(init());
  FeatureSelection &fs = state().selections["a.mod"].features["main"];
  EXPECT_FALSE(fs.enabled);
  EXPECT_EQ(fs.values["o"], "mine");
  EXPECT_EQ(fs.resource_paths["r"], "/chosen/during/match");
}

TEST_F(ModCatalog, SelectionFileWriteFailures) {
  ASSERT_TRUE(init());
  Runtime &rt = state();
  rt.selections["a.mod"].version = "1";
  // A folder where the file belongs cannot be replaced: the save fails and
  // leaves the folder as it was (nothing is deleted to make room).
  std::filesystem::create_directories(root + "/state.toml/inside");
  EXPECT_FALSE(save_state(rt));
  EXPECT_EQ(rt.last_error.rfind("cannot publish mod state: ", 0), 0u) << rt.last_error;
  EXPECT_TRUE(std::filesystem::is_directory(root + "/state.toml/inside"));
  std::filesystem::remove_all(root + "/state.toml");
  std::filesystem::remove(root + "/state.toml.tmp");  // the failed publish left it
  // A folder at state.toml.tmp makes the first write fail with "cannot write mod state".
  std::filesystem::create_directories(root + "/state.toml.tmp");
  EXPECT_FALSE(save_state(rt));
  EXPECT_EQ(rt.last_error, "cannot write mod state");
  // An empty path skips the image check, so this commit fails only because it saves the selection
  // file and that save fails.
  EXPECT_EQ(snes_mod_runtime_commit_c(""), 0);
  EXPECT_STREQ(snes_mod_runtime_last_error_c(), "cannot write mod state");
  // With the blocking folder gone, the save succeeds and leaves a regular state.toml.
  std::filesystem::remove_all(root + "/state.toml.tmp");
  EXPECT_TRUE(save_state(rt));
  EXPECT_TRUE(std::filesystem::is_regular_file(root + "/state.toml"));
}

}  // namespace
