// The launcher screens without a window: the panel registry, asset paths,
// the backdrop's draw lists, and the binding capture fed SDL events the way
// the front-end loop's router hands them over.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_imgui/launcher_file_browser.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"
#include "runtime/cpu/hashes.h"
#include "launcher/launcher_imgui/headless_imgui.h"
#include "support/test_support.h"

namespace {

TEST(PanelRegistry, WalkFindAndAvailability) {
  std::vector<std::string> ids;
  for (const LauncherPanel *p = launcher_panels_all(); p->id; p++) {
    ids.push_back(p->id);
    EXPECT_NE(p->draw, nullptr) << p->id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"game", "controller", "identity", "save", "tpak", "video", "audio", "input",
                                           "system", "solar", "hotkeys", "controller_config"}));
  EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
  EXPECT_EQ(launcher_panel_find("Game"), nullptr);  // case counts
  EXPECT_EQ(launcher_panel_find("nope"), nullptr);
  const LauncherPanel *video = launcher_panel_find("video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->view, 1);
  EXPECT_EQ(video->placement, 0);
  EXPECT_EQ(launcher_panel_find("hotkeys")->placement, 2);

  auto m = std::unique_ptr<LauncherModel, void (*)(void *)>((LauncherModel *)calloc(1, sizeof(LauncherModel)), free);
  EXPECT_FALSE(launcher_panel_available(nullptr, m.get()));
  EXPECT_TRUE(launcher_panel_available(launcher_panel_find("game"), m.get()));
  // The save panel follows the profile's save kind before the model's flag.
  const LauncherPanel *save = launcher_panel_find("save");
  struct Case {
    const LauncherSystemProfile *profile;
    bool battery;
    bool want;
  } cases[] = {
      {&kSystemProfileSnes, false, false}, {&kSystemProfileSnes, true, true}, {&kSystemProfilePsx, false, true},
      {&kSystemProfile_vb, true, false},  {nullptr, true, false},
  };
  for (const Case &c : cases) {
    m->profile = c.profile;
    m->has_battery_save = c.battery;
    EXPECT_EQ(launcher_panel_available(save, m.get()), c.want) << (c.profile ? c.profile->key : "none") << c.battery;
  }
  m->identity_offered = false;
  EXPECT_FALSE(launcher_panel_available(launcher_panel_find("identity"), m.get()));
  m->identity_offered = true;
  EXPECT_TRUE(launcher_panel_available(launcher_panel_find("identity"), m.get()));
}

TEST(LauncherAsset, KeepsAbsolutePathsAndJoinsTheRestToTheProgramFolder) {
  const char *base_c = SDL_GetBasePath();
  std::string base = base_c ? base_c : "";
  ASSERT_FALSE(base.empty());
  ASSERT_EQ(base.back(), '/');
  EXPECT_EQ(asset(nullptr), base);
  EXPECT_EQ(asset(""), base);
  EXPECT_EQ(asset("assets/img/pad.tga"), base + "assets/img/pad.tga");
  EXPECT_EQ(asset("assets\\fonts\\a.ttf"), base + "assets/fonts/a.ttf");
  EXPECT_EQ(asset("/abs/file"), "/abs/file");
  EXPECT_EQ(asset("C:\\games\\x"), "C:/games/x");
  EXPECT_EQ(asset("C:"), base + "C:");  // too short to be a drive path
}

TEST(LauncherFooter, WhyPlayIsDisabled) {
  testsupport::TempDir dir{"launcher-footer"};
  std::string good = dir.file("good.sfc"), bad = dir.file("bad.sfc");
  ASSERT_TRUE(testsupport::write_file(good, std::string(4096, 'g')));
  ASSERT_TRUE(testsupport::write_file(bad, std::string(4096, 'b')));
  uint8_t sha[32];
  std::string bytes = testsupport::read_file(good);
  sha256_compute(bytes.data(), bytes.size(), sha);
  RecompLauncherCSeed seed;
  memset(&seed, 0, sizeof(seed));
  seed.console_name = "SNES";
  seed.expected_sha256_list = sha;
  seed.expected_sha256_count = 1;
  RecompLauncherCHostConfig settings;
  memset(&settings, 0, sizeof(settings));
  auto m = std::unique_ptr<LauncherModel, void (*)(void *)>((LauncherModel *)calloc(1, sizeof(LauncherModel)), free);
  struct Case {
    const char *rom;  // null: none chosen
    const char *noun;
    bool job, bios_needed;
    const char *bios_name;
    const char *want;
  } cases[] = {
      {nullptr, "", false, false, nullptr, "Select a valid ROM first"},
      {"missing.sfc", "", false, false, nullptr, "Select a valid ROM first"},  // unreadable: "--"
      {"bad", "", false, false, nullptr, "Select a verified ROM first"},
      {"good", "", true, false, nullptr, "Wait for the current setup job to finish"},
      {"good", "", false, false, nullptr, "Select a valid ROM first"},
      {nullptr, "disc", false, false, nullptr, "Select a valid disc first"},
      {"good", "", false, true, "SCPH-1001", "Select the SCPH-1001 first"},
      {"good", "", false, true, nullptr, "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
  };
  for (const Case &c : cases) {
    seed.media_noun = c.noun;
    launcher_model_init(m.get(), &settings, &seed, nullptr);
    if (c.rom)
      launcher_model_set_rom(m.get(), !strcmp(c.rom, "good") ? good.c_str()
                                      : !strcmp(c.rom, "bad") ? bad.c_str()
                                                              : dir.file(c.rom).c_str());
    m->job_running = c.job;
    m->bios_needed = c.bios_needed;
    m->bios_ok = !c.bios_needed;
    m->bios_name = c.bios_name;
    EXPECT_STREQ(footer_play_blocked_text(m.get()), c.want) << (c.rom ? c.rom : "no file");
  }
}

// The game panel's words, as Dear ImGui's text log records one frame: the
// verdict under the cover, the region and file rows, the browse button, and
// once the desktop picker failed the note and the built-in browser's button.
TEST(LauncherGamePanel, VerdictFileRowsAndThePickerFallback) {
  testsupport::TempDir dir{"launcher-game-panel"};
  std::string good = dir.file("good.sfc"), bad = dir.file("bad.sfc");
  ASSERT_TRUE(testsupport::write_file(good, std::string(4096, 'g')));
  ASSERT_TRUE(testsupport::write_file(bad, std::string(4096, 'b')));
  uint8_t sha[32];
  std::string bytes = testsupport::read_file(good);
  sha256_compute(bytes.data(), bytes.size(), sha);
  RecompLauncherCSeed seed;
  memset(&seed, 0, sizeof(seed));
  seed.console_name = "SNES";
  seed.region = "(USA)";
  seed.expected_sha256_list = sha;
  seed.expected_sha256_count = 1;
  RecompLauncherCHostConfig settings;
  memset(&settings, 0, sizeof(settings));
  auto m = std::unique_ptr<LauncherModel, void (*)(void *)>((LauncherModel *)calloc(1, sizeof(LauncherModel)), free);
  LauncherTheme t = launcher_theme_by_name(nullptr);
  struct Case {
    const char *rom;  // null: none chosen
    bool picker_failed;
    std::vector<const char *> has, lacks;
    bool no_digest = false;  // a build that names no digest
  } cases[] = {
      {nullptr, false, {"No ROM loaded", "(none)", "Browse For ROM"}, {"verified", "could not run", "(built-in)"}},
      {"good", false, {"ROM verified", "(USA)", "good.sfc"}, {"No ROM loaded", "not recognized", "(none)"}},
      {"bad", false, {"ROM not recognized", "bad.sfc"}, {"verified", "(none)"}},
      {nullptr, true, {"No ROM loaded", "The desktop file picker could not run.", "Browse For ROM (built-in)"}, {}},
      {"bad", false, {"No digest known to check this ROM", "bad.sfc"}, {"verified", "not recognized"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rom ? c.rom : c.picker_failed ? "picker failed" : "none");
    seed.expected_sha256_count = c.no_digest ? 0 : 1;
    launcher_model_init(m.get(), &settings, &seed, nullptr);
    if (c.rom)
      launcher_model_set_rom(m.get(), !strcmp(c.rom, "good") ? good.c_str() : bad.c_str());
    ui_pick_reset_for_tests();
    if (c.picker_failed) {
      // A request the desktop side cannot serve sets the failed flag.
      PickRequest request;
      request.kind = 7;
      ui_pick(m.get(), std::move(request));
      builtin_picker_finish(nullptr);
      ASSERT_TRUE(ui_pick_native_failed());
    }
    testsupport::start_headless_imgui(ImVec2(1100, 880));
    g_screens.th = &t;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 880));
    ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::LogToBuffer();
    panel_game_draw(m.get(), &t);
    std::string text = GImGui->LogBuffer.c_str();
    ImGui::End();
    ImGui::Render();
    ImGui::DestroyContext();
    g_screens.th = nullptr;
    for (const char *want : c.has)
      EXPECT_NE(text.find(want), std::string::npos) << want << " in:\n" << text;
    for (const char *not_want : c.lacks)
      EXPECT_EQ(text.find(not_want), std::string::npos) << not_want << " in:\n" << text;
  }
  ui_pick_reset_for_tests();
}

// The footer in a context without a window: Start on a pad (or Backspace)
// gives Play the keyboard focus when nothing else holds it.
TEST(LauncherFooter, StartMovesTheFocusToPlay) {
  // A game file Play takes (a disabled Play cannot take the focus).
  testsupport::TempDir dir{"launcher-footer"};
  std::string game = dir.file("game.sfc");
  ASSERT_TRUE(testsupport::write_file(game, std::string(4096, 'g')));
  uint8_t sha[32];
  sha256_compute(std::string(4096, 'g').data(), 4096, sha);
  RecompLauncherCSeed seed;
  memset(&seed, 0, sizeof(seed));
  seed.console_name = "SNES";
  seed.expected_sha256_list = sha;
  seed.expected_sha256_count = 1;
  RecompLauncherCHostConfig settings;
  memset(&settings, 0, sizeof(settings));
  auto m = std::unique_ptr<LauncherModel, void (*)(void *)>((LauncherModel *)calloc(1, sizeof(LauncherModel)), free);
  struct Case {
    ImGuiKey key;
    bool in_game;
    const char *focused;  // the widget that has the focus afterwards
  } cases[] = {
      {ImGuiKey_GamepadStart, false, "##play"},
      {ImGuiKey_Backspace, false, "##play"},
      {ImGuiKey_GamepadFaceRight, true, "QUIT GAME"},
      {ImGuiKey_GamepadL1, false, nullptr},
  };
  LauncherTheme t = launcher_theme_by_name(nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    launcher_model_init(m.get(), &settings, &seed, game.c_str());
    ASSERT_TRUE(launcher_model_can_launch(m.get()));
    m->in_game = c.in_game;
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1100, 880);
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures | ImGuiBackendFlags_HasGamepad;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    g_screens.th = &t;
    ImGuiID play = 0, quit = 0, nav = 0;
    for (int frame = 0; frame < 4; frame++) {
      if (frame == 2)
        io.AddKeyEvent(c.key, true);
      if (frame == 3)
        io.AddKeyEvent(c.key, false);
      ImGui::NewFrame();
      ImGui::SetNextWindowSize(ImVec2(1100, 200));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings);
      ImGui::Button("elsewhere");
      if (frame == 1)
        ImGui::SetKeyboardFocusHere(-1);
      draw_footer(m.get(), t);
      play = ImGui::GetID("##play");
      quit = ImGui::GetID("QUIT GAME");
      ImGui::End();
      nav = GImGui->NavId;
      ImGui::Render();
    }
    if (c.focused)
      EXPECT_EQ(nav, !strcmp(c.focused, "##play") ? play : quit);
    else
      EXPECT_NE(nav, play);
    ImGui::DestroyContext();
    g_screens.th = nullptr;
  }
}

// Which views end their footer with Play: the lobby browser and lobby room
// draw the netplay footer, the netplay mode view nothing on the right, and
// the sign-in view keeps Play (Resume in the game) like the other views.
TEST(LauncherFooter, PlayIsDrawnInEveryViewButTheNetplayOnes) {
  auto m = std::unique_ptr<LauncherModel, void (*)(void *)>((LauncherModel *)calloc(1, sizeof(LauncherModel)), free);
  launcher_model_init(m.get(), nullptr, nullptr, nullptr);
  struct Case {
    int view;
    bool play;
  } cases[] = {
      {kViewDashboard, true},     {kViewSettings, true},   {kViewMods, true},
      {kViewSignIn, true},        {kViewLobbyBrowser, false}, {kViewLobbyRoom, false},
      {kViewNetplayMode, false},
  };
  LauncherTheme t = launcher_theme_by_name(nullptr);
  for (bool in_game : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "view " << c.view << (in_game ? " in game" : ""));
      m->view = c.view;
      m->in_game = in_game;
      testsupport::start_headless_imgui(ImVec2(1100, 880));
      g_screens.th = &t;
      ImGui::NewFrame();
      ImGui::SetNextWindowSize(ImVec2(1100, 200));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoSavedSettings);
      ImGui::Button("elsewhere");
      draw_footer(m.get(), t);
      EXPECT_EQ(GImGui->LastItemData.ID == ImGui::GetID("##play"), c.play);
      ImGui::End();
      ImGui::Render();
      ImGui::DestroyContext();
      g_screens.th = nullptr;
    }
  }
}

// One frame of a context without a window; the caller draws in between.
struct Frame {
  explicit Frame(const LauncherTheme *t) {
    testsupport::start_headless_imgui(ImVec2(800, 600));
    g_screens.th = t;
    ImGui::NewFrame();
  }
  ~Frame() {
    ImGui::Render();
    ImGui::DestroyContext();
    g_screens.th = nullptr;
  }
  static int Commands(ImDrawList *dl) { return dl->VtxBuffer.Size; }
};

TEST(LauncherBackdrop, ScanlinesOnlyWhenTheThemeAsksAndTheAreaHasHeight) {
  LauncherTheme t = launcher_theme_for_key(nullptr);
  struct Case {
    int flag;
    float height;
    int lines;  // on the foreground
  } cases[] = {{1, 90.0f, 30}, {1, 91.0f, 31}, {1, 0.0f, 0}, {0, 600.0f, 0}};
  for (const Case &c : cases) {
    t.flag = c.flag;
    Frame f(&t);
    ImDrawList *fg = ImGui::GetForegroundDrawList();
    ImDrawList *bg = ImGui::GetBackgroundDrawList();
    int before_fg = Frame::Commands(fg), before_bg = Frame::Commands(bg);
    draw_crt_background(ImVec2(0, 0), ImVec2(800, c.height));
    // A line is one quad: four vertices.
    EXPECT_EQ((Frame::Commands(fg) - before_fg) / 4, c.lines) << c.flag << " " << c.height;
    EXPECT_EQ(Frame::Commands(bg) - before_bg, 3 * 4) << "two gradients and the glow band";
  }
}

// The binding capture: a model for player 1 of the Super Nintendo profile,
// its bindings files in a scratch folder, and a virtual pad.
class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      testsupport::SystemLibraryAllocations system_libraries;
      ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError();
    }
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "Capture Pad";
    pad = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(pad, 0u) << SDL_GetError();
    g_screens.pad_count = launcher_input_poll(g_screens.pads, 8, 0);
    ASSERT_EQ(g_screens.pad_count, 1);
    js = SDL_GetJoystickFromID(pad);

    static const char *const kAssist[] = {"Turbo", "Slow motion"};
    RecompLauncherCSeed seed;
    memset(&seed, 0, sizeof(seed));
    seed.console_name = "SNES";
    seed.keeps_bindings = 1;
    seed.assist_names = kAssist;
    seed.assist_count = 2;
    RecompLauncherCHostConfig settings;
    memset(&settings, 0, sizeof(settings));
    model.reset((LauncherModel *)calloc(1, sizeof(LauncherModel)));
    launcher_model_init(model.get(), &settings, &seed, nullptr);
    // The bindings façade keeps the two paths' pointers.
    config_path = dir.path + "/config.ini";
    keybinds_path = dir.path + "/keybinds.ini";
    launcher_binds_load(model.get(), config_path.c_str(), keybinds_path.c_str());
  }
  void TearDown() override {
    launcher_input_shutdown();
    g_screens.pad_count = 0;
    if (pad)
      SDL_DetachVirtualJoystick(pad);
  }
  static SDL_Event Key(SDL_Scancode sc, bool repeat = false, SDL_Keymod mod = SDL_KMOD_NONE) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = sc;
    e.key.key = SDL_GetKeyFromScancode(sc, SDL_KMOD_NONE, false);
    e.key.mod = mod;
    e.key.repeat = repeat;
    return e;
  }
  SDL_Event Axis(int axis, int value) const {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.which = pad;
    e.gaxis.axis = (Uint8)axis;
    e.gaxis.value = (Sint16)value;
    return e;
  }
  // A press as the event queue delivers it: the pad already reports it held.
  SDL_Event Press(int button) const {
    SDL_SetJoystickVirtualButton(js, button, true);
    SDL_UpdateGamepads();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.which = pad;
    e.gbutton.button = (Uint8)button;
    e.gbutton.down = true;
    return e;
  }
  void Feed(std::initializer_list<SDL_Event> events) {
    for (const SDL_Event &e : events)
      if (screens_capture_running(model.get()))
        screens_capture_event(model.get(), &e);
  }
  std::string KeyLabel(int row) const { return model->key_labels[0][row]; }
  std::string PadLabel(int row) const { return model->pad_labels[0][row]; }

  testsupport::TempDir dir{"launcher-capture"};
  // The keyboard store writes "keybinds.ini" in the working folder.
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::string config_path, keybinds_path;
  std::unique_ptr<LauncherModel, void (*)(void *)> model{nullptr, free};
  SDL_JoystickID pad = 0;
  SDL_Joystick *js = nullptr;
};

TEST_F(Capture, KeysBackspaceAndEscape) {
  launcher_model_begin_capture(model.get(), 4);
  Feed({Key(SDL_SCANCODE_G)});
  EXPECT_EQ(KeyLabel(4), "G");
  EXPECT_FALSE(model->capture_active);

  // A held Backspace unbinds once: its repeats arrive after the capture ended.
  launcher_model_begin_capture(model.get(), 5);
  Feed({Key(SDL_SCANCODE_H)});
  launcher_model_begin_capture(model.get(), 4);
  Feed({Key(SDL_SCANCODE_BACKSPACE), Key(SDL_SCANCODE_BACKSPACE, true), Key(SDL_SCANCODE_BACKSPACE, true)});
  EXPECT_EQ(KeyLabel(4), launcher_binds_scancode_label(0));
  EXPECT_EQ(KeyLabel(5), "H");
  EXPECT_FALSE(model->capture_active);

  // Escape ends every kind of capture at once, storing nothing.
  launcher_model_begin_capture(model.get(), 5);
  model->hotkey_capture = true;
  model->camera_capture = true;
  Feed({Key(SDL_SCANCODE_ESCAPE)});
  EXPECT_FALSE(screens_capture_running(model.get()));
  EXPECT_EQ(KeyLabel(5), "H");
}

TEST_F(Capture, HotkeyWaitsPastALoneModifier) {
  std::string before = model->hotkey_labels[2];
  launcher_model_begin_hk_capture(model.get(), 2);
  for (SDL_Scancode mod : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_RGUI}) {
    Feed({Key(mod)});
    EXPECT_TRUE(model->hotkey_capture) << mod;
    EXPECT_EQ(model->hotkey_labels[2], before);
  }
  Feed({Key(SDL_SCANCODE_F5, false, SDL_KMOD_LCTRL)});
  EXPECT_FALSE(model->hotkey_capture);
  EXPECT_STREQ(model->hotkey_labels[2], "Ctrl+F5");
  // Backspace clears it.
  launcher_model_begin_hk_capture(model.get(), 2);
  Feed({Key(SDL_SCANCODE_BACKSPACE)});
  EXPECT_FALSE(model->hotkey_capture);
  EXPECT_STREQ(model->hotkey_labels[2], "(unbound)");
}

TEST_F(Capture, PadAxisNeedsTwentyThousand) {
  struct Case {
    int axis, value;
    bool taken;
  } cases[] = {
      {SDL_GAMEPAD_AXIS_LEFTX, 19999, false},        {SDL_GAMEPAD_AXIS_LEFTX, -19999, false},
      {SDL_GAMEPAD_AXIS_LEFTX, -20000, true},        {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 19999, false},
      {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 20000, true},
  };
  for (const Case &c : cases) {
    launcher_binds_set_pad_button(model.get(), 1, 6, 1, SDL_GAMEPAD_BUTTON_SOUTH, 0);
    launcher_model_begin_pad_capture(model.get(), 6);
    Feed({Axis(c.axis, c.value)});
    EXPECT_EQ(model->capture_active, !c.taken) << c.axis << " " << c.value;
    launcher_model_cancel_capture(model.get());
  }
  // The trigger is stored for the row (the stick has no place in this
  // console's pad order).
  EXPECT_NE(PadLabel(6), "A");
}

TEST_F(Capture, PadButtonAndBackspace) {
  launcher_model_begin_pad_capture(model.get(), 3);
  Feed({Press(SDL_GAMEPAD_BUTTON_NORTH)});
  EXPECT_FALSE(model->capture_active);
  std::string bound = PadLabel(3);
  launcher_model_begin_pad_capture(model.get(), 3);
  Feed({Key(SDL_SCANCODE_BACKSPACE)});
  EXPECT_FALSE(model->capture_active);
  EXPECT_NE(PadLabel(3), bound);
}

TEST_F(Capture, AssistRefusesSelectAloneAndTakesChords) {
  struct Case {
    std::vector<int> held_before;  // already down when the press arrives
    int press;
    bool taken;
    int want;
  } cases[] = {
      {{}, SDL_GAMEPAD_BUTTON_BACK, false, 0},
      {{SDL_GAMEPAD_BUTTON_BACK}, SDL_GAMEPAD_BUTTON_SOUTH, true,
       (1 << SDL_GAMEPAD_BUTTON_BACK | 1 << SDL_GAMEPAD_BUTTON_SOUTH) + 1000},
      {{SDL_GAMEPAD_BUTTON_WEST}, SDL_GAMEPAD_BUTTON_EAST, true,
       (1 << SDL_GAMEPAD_BUTTON_WEST | 1 << SDL_GAMEPAD_BUTTON_EAST) + 1000},
      {{}, SDL_GAMEPAD_BUTTON_NORTH, true, -1},  // single: the model's code for it
  };
  for (const Case &c : cases) {
    model->settings.AssistPads[1] = 7;
    launcher_model_begin_assist_capture(model.get(), 1, true);
    for (int b : c.held_before)
      Press(b);
    Feed({Press(c.press)});
    int want = c.want >= 0 ? c.want : launcher_model_assist_pad_button_capture_binding(model.get(), 1, c.press);
    EXPECT_EQ(model->capture_active, !c.taken) << c.press;
    EXPECT_EQ(model->settings.AssistPads[1], c.taken ? want : 7) << c.press;
    for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; b++)
      SDL_SetJoystickVirtualButton(js, b, false);
    SDL_UpdateGamepads();
    launcher_model_cancel_capture(model.get());
  }
  // The axis of an assist capture: 100 + 2 x axis, plus 1 when positive.
  launcher_model_begin_assist_capture(model.get(), 0, true);
  Feed({Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 30000)});
  EXPECT_EQ(model->settings.AssistPads[0], 100 + 2 * SDL_GAMEPAD_AXIS_RIGHT_TRIGGER + 1);
  // Keys of an assist capture go to the shortcut, Backspace clears it.
  launcher_model_begin_assist_capture(model.get(), 0, false);
  Feed({Key(SDL_SCANCODE_T)});
  EXPECT_EQ(model->settings.AssistKeys[0], SDL_SCANCODE_T);
  launcher_model_begin_assist_capture(model.get(), 0, false);
  Feed({Key(SDL_SCANCODE_BACKSPACE)});
  EXPECT_EQ(model->settings.AssistKeys[0], 0);
}

// Gamepad navigation stays off until a pad button is pressed outside a
// capture, and is off again while a capture, an automatic mapping or a mod
// commit job runs.
TEST_F(Capture, GamepadNavigationArmsOnAPadButtonOnly) {
  g_screens.pad_nav_armed = false;
  auto pad_event = [&](SDL_EventType type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.gbutton.which = pad;
    return e;
  };
  // Keys, mouse clicks, stick motion and releases leave it off.
  for (SDL_Event e : {Key(SDL_SCANCODE_DOWN), pad_event(SDL_EVENT_MOUSE_BUTTON_DOWN), Axis(0, 32767),
                      pad_event(SDL_EVENT_GAMEPAD_BUTTON_UP), pad_event(SDL_EVENT_JOYSTICK_AXIS_MOTION)}) {
    screens_pad_nav_note_event(model.get(), &e);
    EXPECT_FALSE(screens_pad_nav_allowed(model.get(), false)) << e.type;
  }
  // A press that a capture takes does not arm it either.
  launcher_model_begin_pad_capture(model.get(), 3);
  SDL_Event press = pad_event(SDL_EVENT_GAMEPAD_BUTTON_DOWN);
  screens_pad_nav_note_event(model.get(), &press);
  launcher_model_cancel_capture(model.get());
  EXPECT_FALSE(screens_pad_nav_allowed(model.get(), false));
  for (SDL_EventType type : {SDL_EVENT_GAMEPAD_BUTTON_DOWN, SDL_EVENT_JOYSTICK_BUTTON_DOWN}) {
    g_screens.pad_nav_armed = false;
    SDL_Event e = pad_event(type);
    screens_pad_nav_note_event(model.get(), &e);
    EXPECT_TRUE(screens_pad_nav_allowed(model.get(), false)) << type;
  }
  // Armed, but off while anything else owns the pad.
  EXPECT_FALSE(screens_pad_nav_allowed(model.get(), true));
  struct Busy {
    const char *what;
    void (*start)(LauncherModel *);
  } busy[] = {
      {"key capture", [](LauncherModel *m) { launcher_model_begin_capture(m, 4); }},
      {"pad capture", [](LauncherModel *m) { launcher_model_begin_pad_capture(m, 4); }},
      {"hotkey capture", [](LauncherModel *m) { launcher_model_begin_hk_capture(m, 2); }},
      {"camera capture", [](LauncherModel *m) { m->camera_capture = true; }},
      {"auto map", [](LauncherModel *) { g_screens.automap_i = 0; }},
  };
  for (const Busy &b : busy) {
    b.start(model.get());
    EXPECT_FALSE(screens_pad_nav_allowed(model.get(), false)) << b.what;
    launcher_model_cancel_capture(model.get());
    launcher_model_cancel_hk_capture(model.get());
    model->camera_capture = false;
    g_screens.automap_i = -1;
    EXPECT_TRUE(screens_pad_nav_allowed(model.get(), false)) << b.what;
  }
  g_screens.pad_nav_armed = false;
}

// The PlayStation pad's D-pad rows: the per-pass poll takes the row's own
// D-pad button while it is held (no press event needed), never another;
// the events of other rows refuse D-pad buttons.
TEST_F(Capture, PlayStationDpadRowsTakeTheirHeldButton) {
  RecompLauncherCSeed seed;
  memset(&seed, 0, sizeof(seed));
  seed.console_name = "PlayStation";
  RecompLauncherCHostConfig settings;
  memset(&settings, 0, sizeof(settings));
  std::unique_ptr<LauncherModel, void (*)(void *)> psx{(LauncherModel *)calloc(1, sizeof(LauncherModel)), free};
  launcher_model_init(psx.get(), &settings, &seed, nullptr);
  ASSERT_STREQ(psx->profile->key, "psx");
  launcher_binds_load(psx.get(), config_path.c_str(), keybinds_path.c_str());
  auto release_all = [&] {
    for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; b++)
      SDL_SetJoystickVirtualButton(js, b, false);
    SDL_UpdateGamepads();
  };
  auto hold = [&](int button) {
    SDL_SetJoystickVirtualButton(js, button, true);
    SDL_UpdateGamepads();
  };
  // Without a known pad for the player the poll takes nothing.
  launcher_model_begin_pad_capture(psx.get(), 0);
  ASSERT_TRUE(psx->capture_active && psx->capture_pad);
  hold(SDL_GAMEPAD_BUTTON_DPAD_UP);
  screens_capture_poll(psx.get());
  EXPECT_TRUE(psx->capture_active);
  release_all();
  launcher_model_cancel_capture(psx.get());

  // The pad's bindings are kept by its GUID.
  psx->pad_instance[0] = pad;
  psx->settings.SourceP[0] = 2;
  snprintf(psx->settings.GuidP[0], sizeof(psx->settings.GuidP[0]), "%s", g_screens.pads[0].guid);
  const int dpad[4] = {SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_LEFT,
                       SDL_GAMEPAD_BUTTON_DPAD_RIGHT};
  for (int row = 0; row < 4; row++) {
    SCOPED_TRACE(row);
    // Start from a face button, so that the D-pad binding shows.
    launcher_binds_set_pad_button(psx.get(), 1, row, 1, SDL_GAMEPAD_BUTTON_NORTH, 0);
    std::string unbound = psx->pad_labels[0][row];
    ASSERT_NE(unbound.find("dp"), 0u) << unbound;
    launcher_model_begin_pad_capture(psx.get(), row);
    screens_capture_poll(psx.get());  // the pad rests: the capture listens
    // Another row's D-pad button held, or pressed, or a face button: refused.
    int other = dpad[(row + 1) % 4];
    hold(other);
    screens_capture_poll(psx.get());
    SDL_Event e = Press(SDL_GAMEPAD_BUTTON_SOUTH);
    screens_capture_event(psx.get(), &e);
    EXPECT_TRUE(psx->capture_active);
    EXPECT_EQ(std::string(psx->pad_labels[0][row]), unbound);
    // Its own button held: taken by the poll.
    hold(dpad[row]);
    screens_capture_poll(psx.get());
    EXPECT_FALSE(psx->capture_active);
    EXPECT_NE(std::string(psx->pad_labels[0][row]), unbound);
    EXPECT_EQ(std::string(psx->pad_labels[0][row]).find("dp"), 0u) << psx->pad_labels[0][row];
    release_all();
  }
  // A face-button row refuses D-pad presses and takes a face button.
  launcher_model_begin_pad_capture(psx.get(), 5);
  screens_capture_poll(psx.get());
  for (int b : dpad) {
    SDL_Event e = Press(b);
    screens_capture_event(psx.get(), &e);
    screens_capture_poll(psx.get());
    EXPECT_TRUE(psx->capture_active) << b;
  }
  release_all();
  SDL_Event e = Press(SDL_GAMEPAD_BUTTON_EAST);
  screens_capture_event(psx.get(), &e);
  EXPECT_FALSE(psx->capture_active);
  release_all();

  // A capture started while the pad is held (the press that started it)
  // takes nothing until the pad has rested: neither the held D-pad button
  // nor a further press, nor stick motion of a stick still pushed.
  struct Held {
    int row;
    int held;  // button held at the start (-1: the left stick pushed up)
  } held[] = {{0, SDL_GAMEPAD_BUTTON_DPAD_UP}, {6, SDL_GAMEPAD_BUTTON_SOUTH}, {17, -1}};
  for (const Held &h : held) {
    SCOPED_TRACE(h.row);
    launcher_binds_set_pad_button(psx.get(), 1, h.row, 1, SDL_GAMEPAD_BUTTON_NORTH, 0);
    std::string before = psx->pad_labels[0][h.row];
    if (h.held >= 0)
      hold(h.held);
    else
      SDL_SetJoystickVirtualAxis(js, SDL_GAMEPAD_AXIS_LEFTY, -32000), SDL_UpdateGamepads();
    launcher_model_begin_pad_capture(psx.get(), h.row);
    screens_capture_poll(psx.get());
    SDL_Event more = h.held >= 0 ? Press(SDL_GAMEPAD_BUTTON_EAST) : Axis(SDL_GAMEPAD_AXIS_LEFTY, 32000);
    if (h.held < 0)
      SDL_SetJoystickVirtualAxis(js, SDL_GAMEPAD_AXIS_LEFTY, 32000), SDL_UpdateGamepads();
    screens_capture_event(psx.get(), &more);
    screens_capture_poll(psx.get());
    EXPECT_TRUE(psx->capture_active);
    EXPECT_TRUE(psx->capture_started) << "still waiting for the pad to rest";
    EXPECT_EQ(std::string(psx->pad_labels[0][h.row]), before);
    // Let go: the next pass listens, and the next input is taken.
    release_all();
    SDL_SetJoystickVirtualAxis(js, SDL_GAMEPAD_AXIS_LEFTY, 0);
    SDL_UpdateGamepads();
    screens_capture_poll(psx.get());
    EXPECT_FALSE(psx->capture_started);
    if (h.row == 0) {
      hold(SDL_GAMEPAD_BUTTON_DPAD_UP);
      screens_capture_poll(psx.get());
    } else {
      SDL_Event take = h.held >= 0 ? Press(SDL_GAMEPAD_BUTTON_EAST) : Axis(SDL_GAMEPAD_AXIS_LEFTY, 32000);
      screens_capture_event(psx.get(), &take);
    }
    EXPECT_FALSE(psx->capture_active);
    EXPECT_NE(std::string(psx->pad_labels[0][h.row]), before);
    release_all();
  }
}

}  // namespace
