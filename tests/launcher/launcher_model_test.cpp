/*
 * Checks the launcher model end to end: how launcher_model_init builds a model from a seed, host
 * settings and a netplay callback table, how it clamps settings that are out of range, how the
 * editor and cycle functions step their values, how restore-defaults and quality presets behave,
 * how key, pad, hotkey and map-all capture route what is stored, and how theme keys are looked up.
 * Every model test gets a heap model from NewModel and calls launcher_model_init before any editor
 * call. The FakeNetplay records each call by slot so a test can count the calls and read their
 * arguments. A test clears that log between phases.
 */
#include "launcher/launcher_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/netplay_fake_service.h"
#include "support/test_support.h"

namespace {

// The model is large; tests keep it on the heap.
std::unique_ptr<LauncherModel> NewModel() { return std::make_unique<LauncherModel>(); }

// Sets the title, the console and all four offer flags. The {} leaves every other field zeroed, so
// a test turns on only the seed fields it needs. The console name is what the profile cases below
// vary.
RecompLauncherCSeed Seed(const char *console = "SUPER NINTENDO") {
  RecompLauncherCSeed s{};
  s.title = "Thistlemoor";
  s.console_name = console;
  s.vsync_offered = 1;
  s.frame_blend_offered = 1;
  s.run_ahead_offered = 1;
  s.rewind_offered = 1;
  return s;
}

// Initialisation runs in an empty working folder so no remembered path leaks in.
struct ModelTest : ::testing::Test {
  // TempDir is declared before ScopedWorkingDir. Members are destroyed in reverse order, so the
  // working folder is restored before the temporary folder is removed.
  testsupport::TempDir dir{"launcher-model"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  // Points the sidecar's executable folder inside the temporary folder. TearDown passes nullptr so
  // a later test does not inherit this path.
  void SetUp() override { launcher_sidecar_set_exe_dir_for_tests((dir / "exe").c_str()); }
  void TearDown() override { launcher_sidecar_set_exe_dir_for_tests(nullptr); }
};

// With null settings, seed and third argument, init must fall back to every default checked below,
// including the SNES profile.
TEST_F(ModelTest, NullSeedAndProfiles) {
  auto m = NewModel();
  launcher_model_init(m.get(), nullptr, nullptr, nullptr);
  EXPECT_STREQ(m->title, "Unknown Game");
  EXPECT_EQ(m->player_count, 2);
  EXPECT_STREQ(m->media_noun, "ROM");
  EXPECT_EQ(m->assist_mask_shortcut, -1);
  EXPECT_EQ(m->profile, &kSystemProfileSnes);
  EXPECT_STREQ(m->rom_display_name, "(none)");
  EXPECT_STREQ(m->rom_size_text, "--");

  // According to the table, lowercase "super nintendo" and "SNES" both pick SNES, and a null
  // console also falls back to SNES. With renderer_offered set to 1, the "SNES" name gives the
  // PlayStation profile instead.
  struct Case {
    const char *console;
    int renderer_offered;
    const LauncherSystemProfile *profile;
  } cases[] = {
      {"super nintendo", 0, &kSystemProfileSnes}, {"SNES", 0, &kSystemProfileSnes},
      {"SNES", 1, &kSystemProfilePsx},            {"Sega Genesis", 0, &kSystemProfileGenesis},
      {"famicom", 0, &kSystemProfileNes},         {"GAME BOY", 0, &kSystemProfileGb},
      {"virtual boy", 0, &kSystemProfile_vb},     {nullptr, 0, &kSystemProfileSnes},
  };
  // The same model is reinitialised on each pass, so each expectation also checks that init
  // replaces the profile left by the previous case.
  for (const Case &c : cases) {
    RecompLauncherCSeed s = Seed(c.console);
    s.renderer_offered = c.renderer_offered;
    launcher_model_init(m.get(), nullptr, &s, nullptr);
    EXPECT_EQ(m->profile, c.profile) << (c.console ? c.console : "(null)");
  }
}

// The model reads the netplay table by the slots' own meanings: slot 1 is
// the lobby server's address, 7 the player's name, 16 whether a lobby is
// joined, 36 its size, 39 its rollback flag, 116 the room size for LAN or
// online, 117 the rollback default for a room of n players. The match
// settings' getters (32) are not asked.
TEST_F(ModelTest, NetplayTableIsReadByItsSlotMeanings) {
  // Each field below is the fake's answer for one slot. room_size_answer is returned by slot 116,
  // rollback_default by 117, and room_size and rollback by 36 and 39.
  testsupport::FakeNetplay f;
  f.server_url = "lobby.example.test";
  f.room_size_answer = 3;
  f.rollback_default = 0;
  f.room_size = 4;
  f.rollback = 1;
  RecompLauncherCSeed s = Seed();
  s.netplay_enabled = 1;
  s.netplay = f.callbacks();
  // Zeroed settings leave PlayerName empty, so init is expected to ask slot 7. The fake has no
  // name here, so the answer is empty.
  RecompLauncherCHostConfig settings{};
  auto m = NewModel();
  launcher_model_init(m.get(), &settings, &s, nullptr);
  EXPECT_STREQ(m->lobby_server_url, "lobby.example.test");
  EXPECT_STREQ(m->player_name, "") << "no name from the service: the lobby browser asks for one";
  EXPECT_EQ(f.count(7), 1);
  EXPECT_EQ(m->lobby_size, 3);
  // Worked trace: slot 116 is asked with "0" (online) and answers 3. Slot 117 is then asked with
  // "3" and answers 0, so lobby_size is 3 and lobby_rollback is off.
  EXPECT_EQ(f.args_of(116), std::vector<std::string>{"0"}) << "online room size";
  EXPECT_EQ(f.args_of(117), std::vector<std::string>{"3"}) << "asked with the room size";
  EXPECT_FALSE(m->lobby_rollback) << "the default for three players is off";
  EXPECT_FALSE(m->lobby_joined);
  // netplay_open_at_start is still 0 in the seed, which is why slot 16 stays unasked.
  EXPECT_EQ(f.count(16), 0) << "no pending match is asked for unless the seed says so";
  // Passing 1 asks slot 116 again with "1" (LAN). The fake gives the same answer, 3, for either
  // argument.
  EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), 1), 3);
  EXPECT_EQ(f.args_of(116).back(), "1") << "LAN room size";

  // Opened for a joined lobby: in-lobby, its size and its rollback flag.
  f.calls.clear();
  f.in_lobby = true;
  s.netplay_open_at_start = 1;
  s.netplay_room_name = "Friday Race";
  // This time the lobby is joined: slot 16 is asked once, seats come from slot 36 (4) and the
  // rollback flag from slot 39 (1).
  launcher_model_init(m.get(), &settings, &s, nullptr);
  EXPECT_EQ(f.count(16), 1);
  EXPECT_TRUE(m->lobby_joined);
  EXPECT_STREQ(m->lobby_room_name, "Friday Race");
  EXPECT_EQ(m->lobby_seats, 4);
  EXPECT_TRUE(m->lobby_rollback);
  // With the room size answer at 0 and rollback at 0, seats fall back to six and rollback is off.
  // rollback_default is set to -1 as well.
  f.rollback_default = -1;
  f.rollback = 0;
  f.room_size = 0;
  launcher_model_init(m.get(), &settings, &s, nullptr);
  EXPECT_FALSE(m->lobby_rollback);
  EXPECT_EQ(m->lobby_seats, 6) << "no size answer keeps six seats";
  EXPECT_EQ(f.count(32), 0) << "slot 32 is the input delay, not a seat count";

  // A table without those slots leaves the defaults.
  for (int slot : {1, 16, 36, 39, 116, 117}) f.remove(slot);
  // open_at_start is cleared so slot 16 would not be asked anyway. A fresh model keeps values left
  // in m by the earlier inits out of these checks.
  s.netplay_open_at_start = 0;
  auto fresh = NewModel();
  launcher_model_init(fresh.get(), &settings, &s, nullptr);
  // With slots 1, 116 and 117 removed, the fresh model keeps an empty server address, a lobby size
  // of 2 and rollback on.
  EXPECT_STREQ(fresh->lobby_server_url, "");
  EXPECT_EQ(fresh->lobby_size, 2);
  EXPECT_TRUE(fresh->lobby_rollback);
}

// A player without a name of their own takes the service's (cut to 63
// characters), and it names their lobby; a name of their own is kept and the
// service is not asked.
TEST_F(ModelTest, PlayerNameComesFromTheServiceOnlyWhenNoneIsSet) {
  testsupport::FakeNetplay f;
  RecompLauncherCSeed s = Seed();
  s.netplay_enabled = 1;
  s.netplay = f.callbacks();
  // Eighty characters is longer than the 63-character cut, so the expected name is the first 63.
  const std::string long_name(80, 'n');
  struct Case {
    const char *own;
    std::string service;
    std::string want;
    int asked;
  } cases[] = {
      {"", "Rowan", "Rowan", 1},
      {"", long_name, long_name.substr(0, 63), 1},
      {"Kit", "Rowan", "Kit", 0},
      {"", "", "", 1},
  };
  // SCOPED_TRACE tags each failure with the service's answer, since the four cases share the same
  // checks.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.service);
    f.calls.clear();
    f.player_name = c.service;
    RecompLauncherCHostConfig settings{};
    // snprintf bounds the copy to the fixed PlayerName buffer.
    snprintf(settings.PlayerName, sizeof(settings.PlayerName), "%s", c.own);
    auto m = NewModel();
    launcher_model_init(m.get(), &settings, &s, nullptr);
    EXPECT_EQ(std::string(m->player_name), c.want);
    EXPECT_EQ(std::string(m->settings.PlayerName), c.want) << "kept in the settings written back";
    // The lobby name is the chosen name plus "'s Lobby", or empty when no name was found.
    EXPECT_EQ(std::string(m->lobby_name), c.want.empty() ? "" : c.want + "'s Lobby");
    // The service is asked exactly once when the player's own name is empty, and never when one is
    // set ("Kit").
    EXPECT_EQ(f.count(7), c.asked);
  }
  // Without the slot nothing is asked and the name stays empty.
  f.remove(7);
  // After slot 7 is removed, fresh settings and a fresh model show that nothing supplies a name.
  RecompLauncherCHostConfig settings{};
  auto m = NewModel();
  launcher_model_init(m.get(), &settings, &s, nullptr);
  EXPECT_STREQ(m->player_name, "");
}

// Each case may change the seed or the settings before init, and ends with a predicate on the
// result. The case names carry the worked numbers: for example a player count of 12 clamps to 8,
// and then the SNES profile lowers it to 2, while PlayStation keeps 8.
TEST_F(ModelTest, InitialisationNormalises) {
  auto m = NewModel();
  struct Case {
    const char *what;
    void (*seed)(RecompLauncherCSeed *);
    void (*settings)(RecompLauncherCHostConfig *);
    bool (*check)(const LauncherModel *);
  } cases[] = {
      {"player count 0 -> 2", [](RecompLauncherCSeed *s) { s->player_count = 0; }, nullptr,
       [](const LauncherModel *m) { return m->player_count == 2; }},
      {"player count 12 -> 8, then the profile's 2", [](RecompLauncherCSeed *s) { s->player_count = 12; }, nullptr,
       [](const LauncherModel *m) { return m->player_count == 2; }},
      {"player count 12 -> 8 on PlayStation",
       [](RecompLauncherCSeed *s) { s->player_count = 12; s->console_name = "PLAYSTATION"; }, nullptr,
       [](const LauncherModel *m) { return m->player_count == 8; }},
      {"rewind interval 30 -> 15, depth 7 -> 50", nullptr,
       [](RecompLauncherCHostConfig *c) { c->Interval = 30; c->Depth = 7; },
       [](const LauncherModel *m) { return m->settings.Interval == 15 && m->settings.Depth == 50; }},
      {"mask shortcut 3 of 2 -> none",
       [](RecompLauncherCSeed *s) {
         // static keeps the array alive after the lambda returns, because the seed only stores the
         // pointer. The lambdas capture nothing, so they convert to the plain function pointers in
         // Case.
         static const char *const names[] = {"a", "b"};
         s->assist_names = names;
         s->assist_count = 2;
         s->assist_mask_shortcut = 3;
       },
       nullptr, [](const LauncherModel *m) { return m->assist_mask_shortcut == -1; }},
      {"mask shortcut 2 of 2 -> index 1",
       [](RecompLauncherCSeed *s) {
         static const char *const names[] = {"a", "b"};
         s->assist_names = names;
         s->assist_count = 2;
         // The shortcut is one-based: 2 of 2 becomes index 1, while 3 of 2 is out of range and
         // becomes -1.
         s->assist_mask_shortcut = 2;
       },
       nullptr, [](const LauncherModel *m) { return m->assist_mask_shortcut == 1; }},
      {"memory-card switch 0 starts on, negative off", nullptr,
       [](RecompLauncherCHostConfig *c) { c->MemcardEnabled[0] = 0; c->MemcardEnabled[1] = -1; },
       [](const LauncherModel *m) { return m->settings.MemcardEnabled[0] == 1 && m->settings.MemcardEnabled[1] == 0; }},
      {"VSync 0 -> 1, run-ahead 9 -> 4, frame blend 5 -> 1", nullptr,
       [](RecompLauncherCHostConfig *c) { c->VSync = 0; c->RunAhead = 9; c->FrameBlend = 5; },
       [](const LauncherModel *m) {
         return m->settings.VSync == 1 && m->settings.RunAhead == 4 && m->settings.FrameBlend == 1;
       }},
      {"dead-zone steps: 47 -> 45 copied to P2", [](RecompLauncherCSeed *s) { s->deadzone_steps_offered = 1; },
       [](RecompLauncherCHostConfig *c) { c->Deadzone = 47; c->DeadzoneP2 = 3; },
       [](const LauncherModel *m) { return m->settings.Deadzone == 45 && m->settings.DeadzoneP2 == 45; }},
      {"window width 1000 -> 960", [](RecompLauncherCSeed *s) { s->window_size_offered = 1; },
       [](RecompLauncherCHostConfig *c) { c->WindowWidth = 1000; },
       [](const LauncherModel *m) { return m->settings.WindowWidth == 960; }},
      {"netplay match zeroed, fast-forward to the minimum", nullptr,
       [](RecompLauncherCHostConfig *c) { c->NetplayMatch[5] = 9; c->FastForwardSpeed = 0; },
       [](const LauncherModel *m) { return m->settings.NetplayMatch[5] == 0 && m->settings.FastForwardSpeed == 2; }},
      {"ROM patch cleared without the offer", nullptr,
       [](RecompLauncherCHostConfig *c) { c->RomPatchEnabled = 1; strcpy(c->RomPatchPath, "x.ips"); },
       [](const LauncherModel *m) { return m->settings.RomPatchEnabled == 0 && !m->settings.RomPatchPath[0]; }},
      {"renderer index from labels: out of range -> the OpenGL entry",
       [](RecompLauncherCSeed *s) {
         // A RendererIndex of 7 is past the three labels, so init picks index 1, the entry
         // labelled "OpenGL".
         static const char *const labels[] = {"Auto", "OpenGL", "Software"};
         s->renderer_offered = 1;
         s->renderer_labels = labels;
         s->renderer_count = 3;
       },
       [](RecompLauncherCHostConfig *c) { c->RendererIndex = 7; },
       [](const LauncherModel *m) { return m->settings.RendererIndex == 1; }},
      {"setup flow fields ignored without setup_flow",
       [](RecompLauncherCSeed *s) { s->setup_required = 1; s->open_setup_at_start = 1; }, nullptr,
       [](const LauncherModel *m) { return !m->setup_required && !m->setup_open; }},
      {"setup flow opens the wizard at step 1 without a toolchain step",
       [](RecompLauncherCSeed *s) { s->setup_flow = 1; s->open_setup_at_start = 1; }, nullptr,
       [](const LauncherModel *m) { return m->setup_open && m->setup_step == 1; }},
  };
  // Each case starts from a fresh seed and zeroed settings. Depth 50 and Interval 15 are preset so
  // that only the case's own fields are out of range.
  for (const Case &c : cases) {
    RecompLauncherCSeed s = Seed();
    if (c.seed)
      c.seed(&s);
    RecompLauncherCHostConfig cfg{};
    cfg.Depth = 50;
    cfg.Interval = 15;
    if (c.settings)
      c.settings(&cfg);
    launcher_model_init(m.get(), &cfg, &s, nullptr);
    EXPECT_TRUE(c.check(m.get())) << c.what;
  }
}

// Each editor is driven from a value set by hand on m->settings and checked on the value or label
// it returns.
TEST_F(ModelTest, EditorsFollowTheirRules) {
  auto m = NewModel();
  RecompLauncherCSeed s = Seed();
  s.window_size_offered = 1;
  launcher_model_init(m.get(), nullptr, &s, nullptr);
  RecompLauncherCHostConfig &c = m->settings;

  // 47 moves up to the next step, 50, and the following call wraps to 0. Player 2's dead zone
  // follows it.
  c.Deadzone = 47;
  EXPECT_EQ(launcher_model_cycle_deadzone_pct(m.get()), 50);
  EXPECT_EQ(launcher_model_cycle_deadzone_pct(m.get()), 0);
  EXPECT_EQ(c.DeadzoneP2, 0);
  c.WindowWidth = 1000;
  // Width 1000 is not one of the sizes, and one cycle lands on 1280.
  EXPECT_EQ(launcher_model_cycle_window_size(m.get()), 1280);
  c.WindowWidth = 1920;
  c.DisplayAspect = 2;
  // The height in the label comes from the width and DisplayAspect 2, not from a stored height.
  EXPECT_STREQ(launcher_model_window_size_label(m.get()), "1920 \xC3\x97 822");
  // The out-of-range value 2 toggles to 0 and then cycles to 1. A negative value (-3) also cycles
  // to 1.
  c.Fullscreen = 2;
  EXPECT_EQ(launcher_model_toggle_fullscreen(m.get()), 0);
  EXPECT_EQ(launcher_model_cycle_fullscreen(m.get()), 1);
  c.Fullscreen = -3;
  EXPECT_EQ(launcher_model_cycle_fullscreen(m.get()), 1);
  // Both 8 and the unlisted 3 cycle to 0.
  c.Antialiasing = 8;
  launcher_model_cycle_aa(m.get());
  EXPECT_EQ(c.Antialiasing, 0);
  c.Antialiasing = 3;
  launcher_model_cycle_aa(m.get());
  EXPECT_EQ(c.Antialiasing, 0);
  // Scale 6 wraps to 1, and its label reads "1x".
  c.WindowScale = 6;
  EXPECT_EQ(launcher_model_cycle_scale(m.get()), 1);
  EXPECT_STREQ(launcher_model_scale_label(m.get()), "1x");
  // The frequency steps from 22050 to 32000 to 44100.
  c.AudioFreq = 22050;
  launcher_model_cycle_freq(m.get());
  EXPECT_EQ(c.AudioFreq, 32000);
  launcher_model_cycle_freq(m.get());
  EXPECT_EQ(c.AudioFreq, 44100);
  EXPECT_STREQ(launcher_model_freq_label(m.get()), "44100 Hz");

  // Rewind interval reaches 30 by cycling; restoring defaults turns it back.
  c.Interval = 15;
  launcher_model_cycle_rewind_interval(m.get());
  EXPECT_EQ(c.Interval, 30);
  EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), "30");
  // An interval of 2 is labelled "15", the same as the default, rather than "2".
  c.Interval = 2;
  EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), "15");
  // A depth of 200 cycles to 50.
  c.Depth = 200;
  launcher_model_cycle_rewind_depth(m.get());
  EXPECT_EQ(c.Depth, 50);

  // VSync 9 cycles to 2, labelled "Off". One more cycle gives "Adaptive".
  c.VSync = 9;
  launcher_model_cycle_vsync(m.get());
  EXPECT_EQ(c.VSync, 2);
  EXPECT_STREQ(launcher_model_vsync_label(m.get()), "Off");
  launcher_model_cycle_vsync(m.get());
  EXPECT_STREQ(launcher_model_vsync_label(m.get()), "Adaptive");

  // The shader row is not offered: nothing changes.
  launcher_model_set_shader_path(m.get(), "a.glslp");
  // While the row is not offered, the path is not stored.
  EXPECT_STREQ(c.Shader, "");
  // The offer is turned on by hand so that the path setter acts.
  m->shader_offered = true;
  c.RendererIndex = 0;
  launcher_model_set_shader_path(m.get(), "");
  EXPECT_EQ(c.RendererIndex, 0);  // an empty path keeps the renderer
  // A non-empty shader path sets OutputMethod to 2 and moves RendererIndex from 0 to 1.
  launcher_model_set_shader_path(m.get(), "a.glslp");
  EXPECT_EQ(c.OutputMethod, 2);
  EXPECT_EQ(c.RendererIndex, 1);

  // 100 cycles to 90. 240 wraps to 0, which is labelled "Display refresh".
  c.InterpFps = 100;
  EXPECT_EQ(launcher_model_cycle_interp_fps(m.get()), 90);
  c.InterpFps = 240;
  EXPECT_EQ(launcher_model_cycle_interp_fps(m.get()), 0);
  EXPECT_STREQ(launcher_model_interp_fps_label(m.get()), "Display refresh");
  // A null model gives 50, and quality 6 gives an empty label.
  EXPECT_EQ(launcher_model_scanline_strength_pct(nullptr), 50);
  EXPECT_STREQ(launcher_model_quality_label(6), "");
  // This seed has no renderer labels, so the model's own list is used: two entries, the first
  // being "Software".
  EXPECT_STREQ(launcher_model_renderer_label_at(m.get(), 0), "Software");
  EXPECT_EQ(launcher_model_renderer_count(m.get()), 2);
}

TEST_F(ModelTest, RestoreDefaultsAndQuality) {
  auto m = NewModel();
  RecompLauncherCSeed s = Seed();
  // static keeps the defaults alive after this statement, because the seed stores only their
  // address.
  static RecompLauncherCHostConfig defaults{};
  defaults.Interval = 30;
  defaults.Depth = 75;
  defaults.RunAhead = 9;
  defaults.Volume = 66;
  s.defaults = &defaults;
  s.quality_mask = 0x5;  // Low and High
  // The callback writes preset * 2 into Antialiasing, so selecting preset 3 gives 6.
  s.quality_apply_callback = [](int preset, RecompLauncherCHostConfig *c) { c->Antialiasing = preset * 2; };
  launcher_model_init(m.get(), nullptr, &s, nullptr);
  // Restore first needs a request that raises restore_confirm. Performing the restore clears the
  // flag.
  ASSERT_TRUE(launcher_model_can_restore_defaults(m.get()));
  launcher_model_request_restore_defaults(m.get());
  EXPECT_TRUE(m->restore_confirm);
  launcher_model_restore_defaults(m.get());
  // The defaults are copied and then clamped as init does: Interval 30 becomes 15, Depth 75
  // becomes 50 and RunAhead 9 becomes 4. Volume 66 is kept.
  EXPECT_EQ(m->settings.Interval, 15);
  EXPECT_EQ(m->settings.Depth, 50);
  EXPECT_EQ(m->settings.RunAhead, 4);
  EXPECT_EQ(m->settings.Volume, 66);
  EXPECT_FALSE(m->restore_confirm);

  // Preset 2 is rejected because of the mask, so QualityPreset stays 0.
  launcher_model_quality_select(m.get(), 2);  // not offered by the mask
  EXPECT_EQ(m->settings.QualityPreset, 0);
  launcher_model_quality_select(m.get(), 3);
  EXPECT_EQ(m->settings.QualityPreset, 3);
  EXPECT_EQ(m->settings.Antialiasing, 6);
  // Tracking leaves preset 3 in place while nothing differs. After TextureFilter changes, the
  // preset becomes 5 and QualityBase remembers 3.
  launcher_model_quality_track(m.get());
  EXPECT_EQ(m->settings.QualityPreset, 3);
  m->settings.TextureFilter = 1;
  launcher_model_quality_track(m.get());
  EXPECT_EQ(m->settings.QualityPreset, 5);
  EXPECT_EQ(m->settings.QualityBase, 3);
}

TEST_F(ModelTest, ControllerAndCapture) {
  auto m = NewModel();
  RecompLauncherCSeed s = Seed();
  static const char *const names[] = {"Slow", "Skip", "Turbo"};
  s.assist_names = names;
  s.assist_count = 3;
  s.assist_mask_shortcut = 2;
  s.keeps_bindings = 1;
  s.pad_type_offered = 1;
  s.pad_type_selectable = 1;
  launcher_model_init(m.get(), nullptr, &s, nullptr);

  // The test expects 1008 for player 1, button 3, and 4 for player 0. Button 32 gives 0.
  EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), 1, 3), 1008);
  EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), 0, 3), 4);
  EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), 0, 32), 0);

  // A keyboard player without a pad-type list keeps its type when asked for 1.
  m->settings.SourceP1 = 1;
  // SourceP1 1 makes player 0 a keyboard player, so asking for mode 1 leaves mode 2 in place.
  m->settings.PadMode[0] = 2;
  launcher_model_set_pad_mode(m.get(), 0, 1);
  EXPECT_EQ(m->settings.PadMode[0], 2);

  // -7 is stored as -1. Index 3 is outside the array, so nothing changes.
  launcher_model_set_mouse_bind(m.get(), 1, -7);
  EXPECT_EQ(m->settings.MouseBind[1], -1);
  launcher_model_set_mouse_bind(m.get(), 3, 5);
  EXPECT_EQ(m->settings.MouseBind[2], 0);  // index 3 ignored

  // Turning skip off happens at once. Turning it on only raises skip_confirm.
  m->settings.SkipLauncher = 1;
  launcher_model_request_skip_toggle(m.get());
  EXPECT_EQ(m->settings.SkipLauncher, 0);
  EXPECT_FALSE(m->skip_confirm);
  launcher_model_request_skip_toggle(m.get());
  EXPECT_TRUE(m->skip_confirm);

  // Button 12 is out of range and gives "?". Hotkey 17 and view 7 have fixed names.
  EXPECT_STREQ(launcher_button_name(12), "?");
  EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
  EXPECT_STREQ(launcher_view_name(7), "Lobby");
  // An empty error code gives null. Bit 0x100 does not change the text, but bit 1 does.
  EXPECT_EQ(launcher_model_relay_error_text("", 0), nullptr);
  EXPECT_EQ(launcher_model_relay_error_text("relay_unavailable", 0x100),
            launcher_model_relay_error_text("relay_unavailable", 0));
  EXPECT_NE(launcher_model_relay_error_text("relay_unavailable", 1),
            launcher_model_relay_error_text("relay_unavailable", 0));

  // Capture: a key goes to the controller page's player row; a pad capture
  // ignores keys; storing does not end the capture.
  launcher_model_open_config(m.get(), 1);
  // Opening player 1's configuration switches to view 2, and later key and pad stores go to player
  // 1's rows.
  EXPECT_EQ(m->view, 2);
  // begin_capture(4) returns 12, and the captured key lands in row 4. The capture stays active
  // after the store.
  EXPECT_EQ(launcher_model_begin_capture(m.get(), 4), 12);
  launcher_model_set_captured_key(m.get(), 27);
  EXPECT_EQ(m->settings.KeyBindings[1][4], 27);
  EXPECT_TRUE(m->capture_active);
  // During a key capture a pad input is ignored, so the pad binding stays 0.
  launcher_model_set_captured_pad(m.get(), 9);
  EXPECT_EQ(m->settings.PadBindings[1][4], 0);
  // The slot form returns 1 for row 2 and 12 for row 40.
  EXPECT_EQ(launcher_model_begin_capture_slot(m.get(), 2, 1), 1);
  EXPECT_EQ(launcher_model_begin_capture_slot(m.get(), 40, 1), 12);
  launcher_model_begin_pad_capture(m.get(), 99);
  EXPECT_TRUE(m->capture_pad);  // an invalid row still switches to a pad
  // Pad 1003 goes to row 2, the row chosen by the slot call above, even though row 99 was asked
  // for afterwards.
  launcher_model_set_captured_pad(m.get(), 1003);
  EXPECT_EQ(m->settings.PadBindings[1][2], 1003);
  // A hotkey capture ends the binding capture and sets hotkey_capture instead.
  launcher_model_begin_hk_capture(m.get(), 5);
  EXPECT_FALSE(m->capture_active);
  EXPECT_TRUE(m->hotkey_capture);
  // Assist capture in pad mode stores the pad code in AssistPads, indexed by the assist row.
  launcher_model_begin_assist_capture(m.get(), 2, true);
  launcher_model_set_captured_pad(m.get(), 1016);
  EXPECT_EQ(m->settings.AssistPads[2], 1016);
  launcher_model_cancel_capture(m.get());
  EXPECT_FALSE(m->capture_active);

  // Sources and their labels.
  EXPECT_EQ(launcher_model_set_source(m.get(), 1, 2, 4, nullptr, "guid-2"), 1);
  EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "guid-2");
  // With a name, the label uses the name and PadInstance is set to 5 for index 4.
  launcher_model_set_source(m.get(), 1, 2, 4, "Pad Pro", "guid-2");
  EXPECT_EQ(m->settings.PadInstance[1], 5);
  EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "Pad Pro");
  // Switching to source 1 returns 2, clears player 2's GUID and labels the source "Keyboard".
  EXPECT_EQ(launcher_model_set_source(m.get(), 1, 1, 0, nullptr, nullptr), 2);
  EXPECT_STREQ(m->settings.GuidP2, "");
  EXPECT_STREQ(launcher_model_player_src_label(m.get(), 1), "Keyboard");
  // A delta of 500 yields 100.
  EXPECT_EQ(launcher_model_deadzone_delta(m.get(), 0, 500), 100);
}

TEST_F(ModelTest, MapAllWalksThePlayStationOrder) {
  auto m = NewModel();
  RecompLauncherCSeed s = Seed("PLAYSTATION");
  launcher_model_init(m.get(), nullptr, &s, nullptr);
  // Map-all starts on row 0. With no gamepad GUID the capture is a keyboard capture.
  launcher_model_begin_map_all(m.get());
  ASSERT_TRUE(m->map_all);
  EXPECT_EQ(m->capture_row, 0);
  EXPECT_FALSE(m->capture_pad);  // keyboard: no gamepad GUID
  const int order[4] = {1, 2, 3, 16};
  for (int want : order) {
    launcher_model_map_all_advance(m.get());
    EXPECT_EQ(m->capture_row, want);
  }
  // After the first four steps, 19 more advances reach step 23 on row 13. One further advance ends
  // map-all and the capture.
  for (int i = 0; i < 19; i++) launcher_model_map_all_advance(m.get());
  EXPECT_EQ(m->map_all_step, 23);
  EXPECT_EQ(m->capture_row, 13);
  launcher_model_map_all_advance(m.get());
  EXPECT_FALSE(m->map_all);
  EXPECT_FALSE(m->capture_active);
  // Other profiles have no map-all.
  s = Seed();
  // After reinitialising with the SNES seed, begin_map_all leaves map_all off.
  launcher_model_init(m.get(), nullptr, &s, nullptr);
  launcher_model_begin_map_all(m.get());
  EXPECT_FALSE(m->map_all);
}

TEST(LauncherTheme, KeysChooseThemes) {
  // A null key gives the default theme, checked against colour 7 at the end.
  LauncherTheme def = launcher_theme_for_key(nullptr);
  struct Case {
    const char *key;
    float color8_red;
    int flag;
  } cases[] = {
      {"PSX-dark", .180f, 0}, {"gbx", .545f, 0}, {"gb", .545f, 0}, {"gba", .463f, 0}, {"gbc", .859f, 0},
      {"n6", .604f, 1},       {"N64", .878f, 0}, {"genesis", .090f, 1}, {"NES", .898f, 1}, {"nds", .078f, 0},
  };
  // Each key gives its own colour 7 red and flag. Colour 16's alpha and metric 10 are the same for
  // every key.
  for (const Case &c : cases) {
    LauncherTheme t = launcher_theme_for_key(c.key);
    EXPECT_FLOAT_EQ(t.colors[7].r, c.color8_red) << c.key;
    EXPECT_EQ(t.flag, c.flag) << c.key;
    EXPECT_FLOAT_EQ(t.colors[16].a, .18f);
    EXPECT_FLOAT_EQ(t.metrics[10], 2.5f);
  }
  EXPECT_FLOAT_EQ(def.colors[7].r, .604f);
}

}  // namespace
