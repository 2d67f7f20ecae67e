#include "launcher/launcher_imgui/launcher_views.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_imgui/headless_imgui.h"
#include "support/test_support.h"

namespace {

// Frames drawn into a 600 x 800 window.
struct Headless : testsupport::HeadlessImGui {
  Headless() : HeadlessImGui(ImVec2(600, 800)) {}
};

bool Has(const std::string &text, const char *what) { return text.find(what) != std::string::npos; }

struct WidgetTest : ::testing::Test {
  testsupport::TempDir dir{"launcher-widgets"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  LauncherTheme theme = launcher_theme_for_key(nullptr);
  Headless ui;
  void SetUp() override {
    launcher_sidecar_set_exe_dir_for_tests((dir / "exe").c_str());
    RecompLauncherCSeed seed{};
    seed.title = "Thistlemoor";
    seed.console_name = "SUPER NINTENDO";
    launcher_model_init(m.get(), nullptr, &seed, nullptr);
    g_screens = LauncherScreensState{};
    g_screens.th = &theme;
  }
  void TearDown() override {
    g_screens = LauncherScreensState{};
    launcher_sidecar_set_exe_dir_for_tests(nullptr);
  }
  std::string Draw(const std::function<void()> &f) { return ui.Frame(f); }
};

TEST_F(WidgetTest, SaveRowLinesFollowTheSeed) {
  // A password service without a battery save: the password line only.
  snprintf(m->password_text_file, sizeof(m->password_text_file), "%s", (dir / "pw.txt").c_str());
  snprintf(m->password_label, sizeof(m->password_label), "Continue code");
  m->has_battery_save = false;
  std::string text = Draw([&] { draw_save_row(m.get(), theme); });
  EXPECT_TRUE(Has(text, "Continue code")) << text;
  EXPECT_TRUE(Has(text, "(Not set)")) << text;
  EXPECT_TRUE(Has(text, "Edit")) << text;
  EXPECT_FALSE(Has(text, "Import")) << text;
  // A save path that cannot be opened: "no save yet", Import stays.
  m->password_text_file[0] = '\0';
  m->has_battery_save = true;
  snprintf(m->battery_save_path, sizeof(m->battery_save_path), "%s", (dir / "saves/game.srm").c_str());
  text = Draw([&] { draw_save_row(m.get(), theme); });
  EXPECT_FALSE(Has(text, "Continue code")) << text;
  EXPECT_TRUE(Has(text, "no save yet")) << text;
  EXPECT_TRUE(Has(text, "Import")) << text;
  EXPECT_TRUE(Has(text, "Clear")) << text;
  ASSERT_TRUE(testsupport::write_file(dir / "game.srm", "sram"));
  snprintf(m->battery_save_path, sizeof(m->battery_save_path), "%s", (dir / "game.srm").c_str());
  text = Draw([&] { draw_save_row(m.get(), theme); });
  EXPECT_TRUE(Has(text, "game.srm")) << text;
  EXPECT_FALSE(Has(text, (dir / "game.srm").c_str())) << text;  // the name only
  EXPECT_FALSE(Has(text, "no save yet")) << text;
}

TEST_F(WidgetTest, SourceRowsNameConnectedRememberedAndMissingPads) {
  std::string text = Draw([&] { draw_source_selectables(m.get(), 0); });
  EXPECT_TRUE(Has(text, "None")) << text;
  EXPECT_TRUE(Has(text, "Keyboard")) << text;
  EXPECT_TRUE(Has(text, "(no gamepad connected)")) << text;
  // Player 1 remembers a pad that is gone; one pad is connected, named
  // "Gamepad" by SDL.
  m->settings.SourceP[0] = 2;
  snprintf(m->settings.GuidP[0], sizeof(m->settings.GuidP[0]), "0300aaaa");
  snprintf(m->pad_name[0], sizeof(m->pad_name[0]), "Arcade Stick");
  g_screens.pads[0] = LauncherGamepadInfo{};
  g_screens.pads[0].instance_id = 5;
  snprintf(g_screens.pads[0].name, sizeof(g_screens.pads[0].name), "Gamepad");
  snprintf(g_screens.pads[0].guid, sizeof(g_screens.pads[0].guid), "0300bbbb");
  g_screens.pad_count = 1;
  text = Draw([&] { draw_source_selectables(m.get(), 0); });
  EXPECT_TRUE(Has(text, "Arcade Stick (disconnected)")) << text;
  EXPECT_TRUE(Has(text, "Controller")) << text;
  EXPECT_FALSE(Has(text, "(no gamepad connected)")) << text;
}

// The player card never claims a gamepad that is not there: a fresh profile
// on a machine without pads must not read "connected".
TEST_F(WidgetTest, PlayerCardStatusFollowsThePadsThatAreThere) {
  struct Case {
    int source;
    const char *guid;   // the player's remembered pad, "" for any pad
    int pads;           // how many pads are connected (GUIDs 0300aaaa, 0300bbbb)
    const char *status;
    bool filled;
  } cases[] = {
      {0, "", 1, "not assigned", false},     {1, "", 0, "connected", true},
      {2, "", 0, "not connected", false},    {2, "", 1, "connected", true},
      {2, "0300bbbb", 1, "not connected", false}, {2, "0300bbbb", 2, "connected", true},
  };
  const char *guids[2] = {"0300aaaa", "0300bbbb"};
  for (const Case &c : cases) {
    for (int i = 0; i < 2; i++) {
      g_screens.pads[i] = LauncherGamepadInfo{};
      g_screens.pads[i].instance_id = (uint32_t)(3 + i);
      snprintf(g_screens.pads[i].guid, sizeof(g_screens.pads[i].guid), "%s", guids[i]);
    }
    g_screens.pad_count = c.pads;
    m->settings.SourceP[0] = c.source;
    snprintf(m->settings.GuidP[0], sizeof(m->settings.GuidP[0]), "%s", c.guid);
    m->pad_instance[0] = 0;
    bool on = !c.filled;
    EXPECT_STREQ(player_card_status(m.get(), 0, &on), c.status) << c.source << " " << c.guid << " " << c.pads;
    EXPECT_EQ(on, c.filled) << c.source << " " << c.guid << " " << c.pads;
  }
}

// A pad another visible player uses is listed but cannot be taken; a free
// one can. The rows are clicked with Dear ImGui's own mouse events.
TEST_F(WidgetTest, APadInUseByAnotherPlayerCannotBeChosen) {
  const char *guids[2] = {"0300aaaa", "0300bbbb"}, *names[2] = {"Pad A", "Pad B"};
  for (int i = 0; i < 2; i++) {
    g_screens.pads[i] = LauncherGamepadInfo{};
    g_screens.pads[i].instance_id = (uint32_t)(7 + i);
    snprintf(g_screens.pads[i].name, sizeof(g_screens.pads[i].name), "%s", names[i]);
    snprintf(g_screens.pads[i].guid, sizeof(g_screens.pads[i].guid), "%s", guids[i]);
  }
  g_screens.pad_count = 2;
  launcher_model_set_source(m.get(), 0, 2, 7, "Pad A", guids[0]);
  ASSERT_GE(launcher_model_visible_player_count(m.get()), 2);
  auto draw = [&] { draw_source_selectables(m.get(), 1); };
  // Rows of player 2's list: None, Keyboard, Pad A, Pad B.
  auto click_row = [&](int row) {
    const ImGuiStyle &style = ImGui::GetStyle();
    float y = style.WindowPadding.y + (float)row * (ImGui::GetFontSize() + style.ItemSpacing.y) + 5.0f;
    ImGuiIO &io = ImGui::GetIO();
    io.AddMousePosEvent(60.0f, y);
    Draw(draw);
    io.AddMouseButtonEvent(0, true);
    Draw(draw);
    io.AddMouseButtonEvent(0, false);
    Draw(draw);
  };
  Draw(draw);
  click_row(2);
  EXPECT_EQ(m->settings.SourceP[1], 0);
  EXPECT_STREQ(m->settings.GuidP[1], "");
  click_row(3);
  EXPECT_EQ(m->settings.SourceP[1], 2);
  EXPECT_STREQ(m->settings.GuidP[1], "0300bbbb");
  EXPECT_STREQ(m->settings.GuidP[0], "0300aaaa");  // player 1 keeps its pad
}

}  // namespace
