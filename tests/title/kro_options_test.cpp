// The options menu's model: the row table, kro_options.ini (reading rules
// and the written file), seeding from the host's settings block, stepping,
// Apply and the row actions.
#include <SDL3/SDL.h>

#include <sstream>

#include "kro_options_fixture.h"
#include "platform/platform_paths.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/savestate.h"

namespace {

using Opts = KroOptionsTest;

TEST_F(Opts, RowTableWithAndWithoutRendererLabels) {
  init();
  EXPECT_EQ(g_kro.nrows, 25);
  EXPECT_STREQ(g_kro.rows[0].label, "VSync");
  KroOptions_ResetForTests();
  static const char *const kLabels[] = {"Auto", "OpenGL", "Vulkan"};
  world_.labels = kLabels;
  world_.label_count = 3;
  init();
  ASSERT_EQ(g_kro.nrows, 26);
  EXPECT_STREQ(g_kro.rows[0].id, "video.renderer");
  EXPECT_EQ(g_kro.rows[0].max, 2);
  EXPECT_STREQ(g_kro.rows[25].id, "system.quit");
}

TEST_F(Opts, ReadingRulesOfTheFile) {
  struct Case {
    const char *file;
    const char *env_motion;  // null: unset
    int motion;              // expected; starts at 0 ("unchanged" for 0)
    std::vector<int> widescreen_sets;
    int slot;
  } cases[] = {
      {"MotionMode = Interpolate\n", nullptr, 0, {}, 1},          // case-sensitive: nothing
      {"MotionMode = lowlatency\n", "fast", 2, {}, 1},            // unknown env falls back to the file
      {"MotionMode = lowlatency\n", "interpolate", 1, {}, 1},     // a known env value wins
      {"Widescreen = yes\n", nullptr, 0, {0}, 1},
      {"Widescreen = 1\n", nullptr, 0, {1}, 1},
      {"Widescreen = 16:9\t\n", nullptr, 0, {0}, 1},              // a trailing tab stays in the value
      {"Widescreen=\t 16:9  \r\n", nullptr, 0, {1}, 1},           // leading blanks and trailing spaces go
      {"StateSlot = 11\n", nullptr, 0, {}, 1},
      {"StateSlot = 0\n", nullptr, 0, {}, 1},
      {"StateSlot = 7x\n", nullptr, 0, {}, 7},
      {"StateSlot = 4\nStateSlot = 9\n", nullptr, 0, {}, 9},      // the last line wins
      {"StateSlotOld = 6\n", nullptr, 0, {}, 1},                  // a longer name is another key
      {"StateSlotOld = 6\nStateSlot\t= 3\nStateSlots = 8\n", nullptr, 0, {}, 3},
      {"StateSlot 5\n", nullptr, 0, {}, 1},                       // no "=": no match
  };
  for (const Case &c : cases) {
    KroOptions_ResetForTests();
    world_.motion = 0;
    world_.widescreen_sets.clear();
    write("kro_options.ini", c.file);
    if (c.env_motion) setenv("KRO_MOTION", c.env_motion, 1);
    else unsetenv("KRO_MOTION");
    init();
    EXPECT_EQ(world_.motion, c.motion) << c.file;
    EXPECT_EQ(world_.widescreen_sets, c.widescreen_sets) << c.file;
    EXPECT_EQ(g_kro.slot, c.slot) << c.file;
  }
}

// The file the menu writes holds its four keys in order, every other line a
// comment a person reads, and a fresh start reads the same choices back.
TEST_F(Opts, WrittenFileHoldsItsFourKeysAndReplacesTheOldOne) {
  write("kro_options.ini", std::string(5000, 'x'));
  world_.motion = 2;
  world_.widescreen = 1;
  init();
  KroOptionRow *slot = kro_row_by_id("system.slot");
  kro_seed_rows();
  slot->value = 4;
  kro_apply_all();
  std::vector<std::string> keys;
  int comments = 0;
  std::istringstream lines(ini());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("#", 0) == 0)
      comments++;
    else
      keys.push_back(line);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"ShaderPreset = ", "MotionMode = lowlatency", "StateSlot = 4",
                                            "Widescreen = 16:9"}))
      << ini();
  EXPECT_GT(comments, 0);
  // Written through a temporary file renamed over: nothing else is left.
  std::vector<PlatformDirEntry> entries;
  ASSERT_TRUE(platform_list_dir(dir_.path.c_str(), &entries));
  EXPECT_EQ(entries.size(), 1u);
  // Read back by a fresh start.
  KroOptions_ResetForTests();
  world_.motion = 0;
  world_.widescreen_sets.clear();
  init();
  EXPECT_EQ(g_kro.slot, 4);
  EXPECT_EQ(world_.motion, 2);
  EXPECT_EQ(world_.widescreen_sets, std::vector<int>{1});
}

TEST_F(Opts, SeedingReadsAZeroedBlockAndKeepsWhatFollowsIt) {
  world_.block.AudioFreq = 11025;
  world_.block.VSync = 7;
  world_.block.FrameBlend = 5;
  init();
  // A first read fills the block; the next seeding must zero it again
  // before the host writes into it, and never beyond the record.
  kro_seed_rows();
  snprintf(g_kro.status, sizeof g_kro.status, "kept");
  world_.read_saw_zeroed = true;
  kro_seed_rows();
  EXPECT_TRUE(world_.read_saw_zeroed);
  EXPECT_STREQ(g_kro.status, "kept");
  EXPECT_EQ(kro_row_by_id("audio.rate")->value, 44100);  // 11025 shows as 44100
  EXPECT_EQ(kro_row_by_id("video.vsync")->value, 1);
  EXPECT_EQ(kro_row_by_id("video.frame_blend")->value, 1);
  // Untouched, nothing is applied (the odd rate is not rewritten).
  kro_apply_all();
  EXPECT_STREQ(g_kro.status, "Nothing to apply");
  EXPECT_TRUE(world_.applied.empty());
}

TEST_F(Opts, ApplyCommitsHostRowsAndAppliesTitleRows) {
  init();
  kro_seed_rows();
  kro_row_by_id("audio.volume")->value = 55;
  kro_apply_all();
  ASSERT_EQ(world_.applied.size(), 1u);
  EXPECT_EQ(world_.applied[0].Volume, 55);
  EXPECT_STREQ(g_kro.status, "Applied 1 change");
  EXPECT_EQ(kro_changed_count(), 0);  // re-seeded

  kro_row_by_id("controls.deadzone")->value = 35;
  kro_row_by_id("graphics.motion")->value = 1;
  kro_row_by_id("controls.background")->value = 1;
  kro_apply_all();
  ASSERT_EQ(world_.applied.size(), 2u);
  EXPECT_EQ(world_.applied[1].Deadzone, 35);
  EXPECT_EQ(world_.applied[1].DeadzoneP2, 35);
  EXPECT_EQ(world_.motion, 1);
  EXPECT_EQ(world_.clock_resets, 1);
  EXPECT_EQ(world_.background, 1);
  EXPECT_STREQ(g_kro.status, "Applied 3 changes");
  EXPECT_NE(ini().find("MotionMode = interpolate\n"), std::string::npos);

  world_.apply_result = 1;
  kro_row_by_id("audio.rate")->value = 48000;
  kro_apply_all();
  EXPECT_EQ(world_.applied.back().AudioFreq, 48000);
  EXPECT_STREQ(g_kro.status, "Applied: restarting (resumes where you are)");
}

TEST_F(Opts, RefusedWidescreenIsReportedAndTheFileStillWritten) {
  init();
  kro_seed_rows();
  world_.widescreen_refuses = true;
  kro_row_by_id("graphics.widescreen")->value = 1;
  testing::internal::CaptureStderr();
  kro_apply_all();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[qor] widescreen: the setting could not be applied"), std::string::npos);
  EXPECT_NE(ini().find("Widescreen = off\n"), std::string::npos);
}

TEST_F(Opts, SteppingByKind) {
  init();
  kro_seed_rows();
  KroOptionRow *scale = kro_row_by_id("display.scale");
  scale->value = 10;
  kro_step_value(scale, 1, true);  // activation at the maximum stays
  EXPECT_EQ(scale->value, 10);
  KroOptionRow *full = kro_row_by_id("display.fullscreen");
  full->value = 2;
  kro_step_value(full, 1, true);  // Exclusive wraps to Windowed on activation
  EXPECT_EQ(full->value, 0);
  kro_step_value(full, -1, false);  // no wrap with Left
  EXPECT_EQ(full->value, 0);
  KroOptionRow *rate = kro_row_by_id("audio.rate");
  rate->value = 48000;
  kro_step_value(rate, 1, false);
  EXPECT_EQ(rate->value, 48000);
  kro_step_value(rate, -1, false);
  EXPECT_EQ(rate->value, 44100);
  KroOptionRow *blend = kro_row_by_id("video.frame_blend");
  kro_step_value(blend, -1, false);
  EXPECT_EQ(blend->value, 1);
  KroOptionRow *vol = kro_row_by_id("audio.volume");
  vol->value = 3;
  kro_step_value(vol, -1, false);
  EXPECT_EQ(vol->value, 0);
}

// A save or load that fails says so where the player looks, instead of the
// success message: the slot keeps its state, a refused load leaves the menu
// open on the game as it was.
TEST_F(Opts, FailedSaveAndLoadAreReportedAsFailures) {
  init();
  press(SDLK_F12);
  ASSERT_TRUE(g_menu.open);
  world_.commands_fail = true;
  kro_run_action(kro_row_by_id("system.save"));
  EXPECT_EQ(world_.commands, std::vector<int>{45});
  EXPECT_STREQ(g_kro.status, "Could not save to slot 1; the slot keeps what it had");

  char path[1024];
  RtlSaveSlotPath(0, path, sizeof path);
  RtlEnsureSaveDir();
  FILE *f = fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  fputs("not a state", f);
  fclose(f);
  testing::internal::CaptureStderr();
  kro_run_action(kro_row_by_id("system.load"));
  std::string err = testing::internal::GetCapturedStderr();
  remove(path);
  EXPECT_EQ(world_.commands, (std::vector<int>{45, 25}));
  EXPECT_STREQ(g_kro.status, "Could not load slot 1; the game goes on where it was");
  EXPECT_EQ(err.find("loaded state slot"), std::string::npos) << err;
  EXPECT_TRUE(g_menu.open);
}

TEST_F(Opts, SaveLoadResetQuitActions) {
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS));
  init();
  press(SDLK_F12);
  ASSERT_TRUE(g_menu.open);
  kro_run_action(kro_row_by_id("system.save"));
  EXPECT_EQ(world_.commands, std::vector<int>{45});
  EXPECT_STREQ(g_kro.status, "Saved state to slot 1");

  char path[1024];
  RtlSaveSlotPath(0, path, sizeof path);
  remove(path);
  kro_run_action(kro_row_by_id("system.load"));
  EXPECT_STREQ(g_kro.status, "Slot 1 is empty");
  EXPECT_TRUE(g_menu.open);

  SDL_FlushEvent(SDL_EVENT_QUIT);
  KroOptionRow *quit = kro_row_by_id("system.quit"), *reset = kro_row_by_id("system.reset");
  kro_run_action(quit);
  EXPECT_STREQ(g_kro.status, "Press again to quit");
  world_.now += 3.1;
  kro_run_action(quit);  // too late: asks again
  EXPECT_TRUE(g_menu.open);
  EXPECT_FALSE(SDL_HasEvent(SDL_EVENT_QUIT));
  world_.now += 3.0;
  kro_run_action(quit);
  EXPECT_FALSE(g_menu.open);
  EXPECT_TRUE(SDL_HasEvent(SDL_EVENT_QUIT));
  SDL_FlushEvent(SDL_EVENT_QUIT);

  // The confirmation follows the row: Quit, Reset, Reset resets.
  press(SDLK_F12);
  world_.commands.clear();
  kro_run_action(quit);
  kro_run_action(reset);
  EXPECT_STREQ(g_kro.status, "Press again to reset the console");
  EXPECT_TRUE(g_menu.open);
  kro_run_action(reset);
  EXPECT_EQ(world_.commands, std::vector<int>{66});
  EXPECT_FALSE(g_menu.open);
  EXPECT_FALSE(SDL_HasEvent(SDL_EVENT_QUIT));

  // The footer's prompt leaves when a press no longer confirms; other
  // statuses stay their longer while.
  double asked = world_.now;
  kro_run_action(quit);
  EXPECT_STREQ(kro_status_shown(asked + 2.9), "Press again to quit");
  EXPECT_EQ(kro_status_shown(asked + 3.05), nullptr);
  kro_run_action(kro_row_by_id("system.save"));
  EXPECT_STREQ(kro_status_shown(world_.now + 5.0), "Saved state to slot 1");
  EXPECT_EQ(kro_status_shown(world_.now + 6.0), nullptr);

  press(SDLK_F12);
  kro_run_action(kro_row_by_id("controls.bindings"));
  EXPECT_FALSE(g_menu.open);
  EXPECT_EQ(world_.launcher_opened, 1);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
