// A scratch working folder and fake host, renderer and presenter services
// for the options menu's tests; every test starts from a fresh menu.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "title/launcher_records.h"
#include "support/test_support.h"
#include "title/kro_options.h"
#include "title/kro_options_internal.h"

struct FakeOptionsWorld {
  RecompLauncherCHostConfig block;  // what settings_read hands out
  std::vector<RecompLauncherCHostConfig> applied;
  int apply_result = 0;
  bool read_saw_zeroed = true;
  const char *const *labels = nullptr;
  int label_count = 0;
  std::vector<int> commands;
  bool commands_fail = false;  // every host command reports failure
  int launcher_opened = 0;
  int clock_resets = 0;
  std::vector<std::string> restarts;
  int background = 0;
  std::string config_shader;
  bool gl_active = false;
  bool gl_accepts = true;
  std::vector<std::string> gl_shaders;  // "" for none
  int backend = 0;
  std::vector<std::string> libra_presets;  // "" for none
  int poll_result = 0;
  std::string poll_text;
  int motion = 0;
  int widescreen = 0;
  bool widescreen_refuses = false;
  std::vector<int> widescreen_sets;
  double now = 100.0;
};

extern FakeOptionsWorld *g_world;

class KroOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The menu built (Init) after the test laid out its files and fakes.
  void init() { KroOptions_Init(); }
  std::string ini() const { return testsupport::read_file(dir_.file("kro_options.ini")); }
  void write(const std::string &rel, const std::string &text);
  void press(int key, int mods = 0) { KroOptions_OnKey(key, mods, 1, 0); }

  testsupport::TempDir dir_{"kro-options"};
  FakeOptionsWorld world_;
  testsupport::ScopedWorkingDir *cwd_ = nullptr;
};
