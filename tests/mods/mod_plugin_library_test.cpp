// A trusted plugin from a shared object: loaded, claimed by a package,
// committed and activated like one compiled into the program.
#include <gtest/gtest.h>

#include "mod_fixture.h"

using modtest::feature;
using modtest::head;
using modtest::plugin;

namespace {

// Loads a plugin shared object through snes_mod_load_plugin_library and checks that the plugin it
// registers is validated, committed and activated the same way as one compiled into the program.
// Load failures are refused with a return of 0 and a message on stderr.
class ModPluginLibrary : public modtest::ModRoot {};

// The library registers "test.shared-object", and the package's plugin entry names it, so init
// validates. Activation before commit requests no battery RAM; after commit the plugin's
// activation asks for 4096 bytes.
TEST_F(ModPluginLibrary, LoadedPluginRunsAtActivation) {
  ASSERT_EQ(snes_mod_load_plugin_library(CORVANE_TEST_PLUGIN), 1);
  write_package("a.mod", "1.0.0", head("a.mod", "1.0.0", sha) + feature("main", true) + plugin("main", "test.shared-object"));
  ASSERT_TRUE(init()) << Corvane::state().last_error;
  EXPECT_TRUE(Corvane::state().validation.ok);
  snes_mod_runtime_activate_plugins_c();
  EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 0u) << "nothing committed yet";
  ASSERT_EQ(snes_mod_runtime_commit_c(image_path.c_str()), 1) << snes_mod_runtime_last_error_c();
  snes_mod_runtime_activate_plugins_c();
  EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 4096u);
  // Clears the hooks so the 4096-byte request does not carry into later tests.
  mod_runtime_clear_activation_hooks();
}

TEST_F(ModPluginLibrary, LibrariesThatDoNotRegisterAreRefused) {
  const std::string not_a_library = dir / "fake.so";
  ASSERT_TRUE(testsupport::write_file(not_a_library, "not an ELF file"));
  // Stderr is captured so the refusal message for the fake file can be checked below.
  testing::internal::CaptureStderr();
  EXPECT_EQ(snes_mod_load_plugin_library(not_a_library.c_str()), 0);
  EXPECT_EQ(snes_mod_load_plugin_library(nullptr), 0);
  // Loading a folder also returns 0 when nothing in it loads, and when the folder does not exist.
  EXPECT_EQ(snes_mod_load_plugin_folder(dir.path.c_str()), 0) << "the folder holds only the fake";
  EXPECT_EQ(snes_mod_load_plugin_folder((dir / "missing").c_str()), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[mods] plugin library " + not_a_library + " not loaded: "), std::string::npos) << err;
}

}  // namespace
