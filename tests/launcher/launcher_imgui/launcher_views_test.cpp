/*
 * Drives the launcher's settings panels inside a headless Dear ImGui frame and checks what the
 * drawing does to the model. Each test seeds a LauncherModel through launcher_model_init, draws
 * one or more panels between NewFrame and Render inside a fixed "host" window, and then inspects
 * the settings, the draw data or files written in a temporary working directory. Drawing is
 * expected to clamp out-of-range stored values on the first frame and to leave settings unchanged
 * afterwards. Dear ImGui usage errors are turned into test failures, so every panel must balance
 * its Begin/End and ID pushes. Other tests cover the shown-hotkey mask, the PlayStation bind rows
 * and left elision of long paths.
 */
#include "launcher/launcher_imgui/launcher_views.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <SDL3/SDL.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_imgui/headless_imgui.h"
#include "support/test_support.h"

namespace {

// A minimal seed: the kAspects table is static because the seed keeps only the pointer, which must
// outlive the returned struct.
RecompLauncherCSeed SnesSeed() {
  static const char *const kAspects[] = {"Off", "16:9"};
  RecompLauncherCSeed s{};
  s.title = "Thistlemoor";
  s.console_name = "SUPER NINTENDO";
  s.renderer_offered = 1;
  s.vsync_offered = 1;
  s.frame_blend_offered = 1;
  s.run_ahead_offered = 1;
  s.aspect_options = kAspects;
  s.aspect_option_count = 2;
  s.aspect_label = "Widescreen";
  s.in_game_launcher_offered = 1;
  return s;
}

// Every offer flag on, with lists, so the other consoles' branches draw.
RecompLauncherCSeed EverythingSeed(const char *console) {
  // The tables are static so the pointers stored in the seed stay valid after the function returns
  // and while the model uses them.
  static const char *const kNames[] = {"Slow motion", "Skip", "Turbo"};
  static const char *const kLayouts[] = {"Side by side", "Stacked"};
  static const char *const kDevices[] = {"Speakers", "Headphones"};
  static const char *const kLanguages[] = {"English", "Deutsch"};
  static const char *const kResLabels[] = {"Native", "2x", "Match display"};
  static const int32_t kResValues[] = {1, 2, 0};
  // Only the first three of the eight entries are set; the rest are zero-initialised, and
  // assist_count is 3 to match.
  static const int32_t kKeys[8] = {4, 5, 6}, kPads[8] = {1, 1005, 101};
  // Starts from the SNES seed so title, renderer, vsync, aspect and run-ahead offers are already
  // on before the rest is added.
  RecompLauncherCSeed s = SnesSeed();
  s.console_name = console;
  s.window_size_offered = s.internal_resolution_offered = s.antialiasing_offered = s.texture_filter_offered = 1;
  s.screen_kind_offered = s.frame_interp_offered = s.spu_hq_offered = s.skip_fmv_offered = 1;
  s.perspective_texturing_offered = s.rewind_offered = s.scanlines_offered = s.fmv_filter_offered = 1;
  s.scaling_filter_offered = s.affine_filter_offered = s.integer_scale_offered = s.hdpack_offered = 1;
  s.shader_offered = s.dynamic_resolution_offered = s.render_pipeline_offered = 1;
  s.msu1_offered = s.mouse_offered = s.gyro_offered = s.zapper_offered = s.solar_offered = 1;
  s.identity_offered = 1;
  s.identity_text = "Shown to other players.";
  s.pad_type_offered = s.pad_type_selectable = 1;
  s.bios_needed = 1;
  s.pak_port_count = 4;
  s.player_count = 4;
  s.display_layout_names = kLayouts;
  s.display_layout_count = 2;
  s.audio_device_names = kDevices;
  s.audio_device_count = 2;
  s.language_names = kLanguages;
  s.language_count = 2;
  s.internal_resolution_labels = kResLabels;
  s.internal_resolution_values = kResValues;
  s.internal_resolution_count = 3;
  s.assist_tools_offered = 1;
  s.keeps_bindings = 1;
  s.assist_names = kNames;
  s.assist_count = 3;
  s.assist_default_keys = kKeys;
  s.assist_default_pads = kPads;
  s.fast_forward_min = 2;
  s.fast_forward_max = 8;
  s.credits_text = "Made by the team.";
  s.battery_save_path = "game.srm";
  s.password_text_file = "password.txt";
  s.aspect_experimental = 1;
  s.aspect_help = "Wider picture.";
  // Four low bits set in the quality mask, with 3 given as the detected value.
  s.quality_mask = 0xf;
  s.quality_detected = 3;
  s.quality_detail = "8 cores";
  return s;
}

// Members are built in declaration order: the temp dir first, then the working dir moved into it,
// so files written by relative name land in the temp dir.
struct ViewsTest : ::testing::Test {
  testsupport::TempDir dir{"launcher-views"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  // The model is heap-allocated and re-initialised in place by Init, so one test can seed it
  // several times.
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  LauncherTheme theme = launcher_theme_for_key(nullptr);

  // The sidecar executable directory points inside the temp dir, so no file next to the real
  // binary is read or written.
  void SetUp() override {
    launcher_sidecar_set_exe_dir_for_tests((dir / "exe").c_str());
    testsupport::start_headless_imgui(ImVec2(1100, 880));
    // Dear ImGui's recoverable usage errors (an unbalanced Begin/End or
    // PushID/PopID, a misplaced SameLine) fail the test.
    GImGui->ErrorCallback = [](ImGuiContext *, void *, const char *msg) { ADD_FAILURE() << "Dear ImGui: " << msg; };
  }
  // The context is destroyed before the sidecar dir is reset, undoing SetUp in reverse order.
  void TearDown() override {
    ImGui::DestroyContext();
    launcher_sidecar_set_exe_dir_for_tests(nullptr);
  }
  // The first and last arguments are passed as nullptr; only the seed is supplied.
  void Init(const RecompLauncherCSeed &s) { launcher_model_init(m.get(), nullptr, &s, nullptr); }
  // One full frame: the panels need a current window, so each draw runs inside a "host" window of
  // the same 1100 x 880 size as the headless display.
  void Frame(const std::function<void()> &draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowSize(ImVec2(1100, 880));
    ImGui::Begin("host");
    draw();
    ImGui::End();
    ImGui::Render();
  }
};

// A stored value outside a combo's table previews as empty for one frame,
// and the model's clamp stores the nearest allowed value at once.
TEST_F(ViewsTest, CombosClampStoredValues) {
  // Each case sets three stored values, draws the video panel once and expects the clamped values,
  // e.g. WindowScale 9 becomes 6 and 0 becomes 1, Fullscreen 5 becomes 2 and -3 becomes 0,
  // RunAhead 7 becomes 4 and -1 becomes 0.
  Init(SnesSeed());
  struct Case {
    int scale, fullscreen, run_ahead;
    int want_scale, want_fullscreen, want_run_ahead;
  } cases[] = {
      {9, 5, 7, 6, 2, 4},
      {0, -3, -1, 1, 0, 0},
      {3, 1, 2, 3, 1, 2},
  };
  // The third case is already in range and must come back unchanged.
  for (const Case &c : cases) {
    m->settings.WindowScale = c.scale;
    m->settings.Fullscreen = c.fullscreen;
    m->settings.RunAhead = c.run_ahead;
    Frame([&] { panel_video_draw(m.get(), &theme); });
    EXPECT_EQ(m->settings.WindowScale, c.want_scale);
    EXPECT_EQ(m->settings.Fullscreen, c.want_fullscreen);
    EXPECT_EQ(m->settings.RunAhead, c.want_run_ahead);
  }
  // The preview returns "" for a value with no entry in the table, such as 9 in the six-entry
  // scale table, and the entry's label otherwise.
  EXPECT_STREQ(settings_choice_preview(kScaleChoices, 6, 9), "");
  EXPECT_STREQ(settings_choice_preview(kScaleChoices, 6, 6), "6x");
  EXPECT_STREQ(settings_choice_preview(kRunAheadChoices, 5, 7), "");
  EXPECT_STREQ(settings_choice_preview(kRunAheadChoices, 5, 1), "1 frame");
  EXPECT_STREQ(settings_choice_preview(kFullscreenChoices, 3, 2), "Exclusive");

  // Drawing the card changes nothing else of the settings.
  RecompLauncherCHostConfig before = m->settings;
  // A second frame over three panels after the values are in range; the byte-wise memcmp below
  // catches any field the drawing writes.
  Frame([&] {
    panel_video_draw(m.get(), &theme);
    panel_audio_draw(m.get(), &theme);
    panel_hotkeys_draw(m.get(), &theme);
  });
  EXPECT_EQ(memcmp(&before, &m->settings, sizeof(before)), 0);
}

// A combo's list under the launcher's style (24 px window padding, 8 px
// frame padding and item spacing): a click on the window-scale box opens a
// list whose first row starts one frame padding below its top, and which is
// no taller than its six rows with that padding above and below; with the
// window padding the list began with a band a row high.
TEST_F(ViewsTest, ComboListStartsWithItsFirstRow) {
  // The launcher's metrics are applied to the style by hand here, since this test draws the combo
  // row without a panel.
  ImGuiStyle &style = ImGui::GetStyle();
  const float *metric = theme.metrics;
  style.WindowPadding = ImVec2(metric[kThemeWindowPad], metric[kThemeWindowPad]);
  style.FramePadding = style.ItemSpacing = ImVec2(metric[kThemePadX], metric[kThemePadY]);
  ImVec2 box_min, box_max;
  // The stored value 1 is passed in each frame and, with no click on a row, must come back as 1.
  auto draw = [&] {
    int scale = settings_combo_row("Window scale", theme, "##window_scale", kScaleChoices, 6, 1);
    EXPECT_EQ(scale, 1);
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
      box_min = ImGui::GetItemRectMin(), box_max = ImGui::GetItemRectMax();
  };
  // The first frame only records the box's rectangle; then the mouse moves to its centre, presses
  // and releases over separate frames, as Dear ImGui reads one event change per frame.
  Frame(draw);
  ImGuiIO &io = ImGui::GetIO();
  io.AddMousePosEvent((box_min.x + box_max.x) * 0.5f, (box_min.y + box_max.y) * 0.5f);
  Frame(draw);
  io.AddMouseButtonEvent(0, true);
  Frame(draw);
  io.AddMouseButtonEvent(0, false);
  Frame(draw);
  // An extra frame after the release lets the opened list lay itself out before it is measured.
  Frame(draw);
  // Dear ImGui names the first combo popup "##Combo_00".
  ImGuiWindow *list = ImGui::FindWindowByName("##Combo_00");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->Active);
  // One row's pitch is the font height plus the vertical item spacing.
  float row = ImGui::GetFontSize() + style.ItemSpacing.y;
  // The list's first row must start exactly one frame padding below the list's top edge.
  EXPECT_FLOAT_EQ(list->DC.CursorStartPos.y - list->Pos.y, style.FramePadding.y);
  // Six rows take six pitches minus the spacing after the last row, plus frame padding above and
  // below.
  EXPECT_LE(list->Size.y, 6.0f * row - style.ItemSpacing.y + 2.0f * style.FramePadding.y);
  EXPECT_GE(list->Pos.y, box_max.y - 1.0f);  // opens under the box
}

// video_card_grows is true for the full SNES seed and false for a seed with no offers; the mask
// checks compare exact bit sets.
TEST_F(ViewsTest, CardGrowthAndShownHotkeys) {
  Init(SnesSeed());
  EXPECT_TRUE(video_card_grows(m.get()));
  // Bits 0 to 10 plus bits 14, 15 and 16.
  uint32_t want = 0x7ff | (1u << 14) | (1u << 15) | (1u << 16);
  EXPECT_EQ(hotkeys_shown_mask(m.get()), want);

  // A seed with only the console name: every offer flag is zero.
  RecompLauncherCSeed bare{};
  bare.console_name = "SUPER NINTENDO";
  Init(bare);
  EXPECT_FALSE(video_card_grows(m.get()));
  // Same as the full seed but without bit 16.
  EXPECT_EQ(hotkeys_shown_mask(m.get()), 0x7ffu | (1u << 14) | (1u << 15));

  // Compared with the SNES seed, solar is turned on and the in-game launcher off.
  RecompLauncherCSeed gba = SnesSeed();
  gba.console_name = "GAME BOY ADVANCE";
  gba.solar_offered = 1;
  gba.in_game_launcher_offered = 0;
  Init(gba);
  // Bits 0, 2 and 4 to 9, plus bits 11 to 13: bits 1, 3 and 10 are clear and none of bits 14 to 16
  // is set.
  EXPECT_EQ(hotkeys_shown_mask(m.get()), 0x3f5u | (7u << 11));
}

// Every console's branches, with every offer on and each input source,
// draw for a few frames without fault (the sanitizer build checks the
// buffers), put something on screen, and settle: whatever the first frame
// clamps, later frames without input change no setting.
TEST_F(ViewsTest, EveryConsoleDrawsItsBranches) {
  // Eight console names, each drawn with the EverythingSeed so every offered branch is reached.
  for (const char *console : {"PLAYSTATION", "NINTENDO 64", "GAME BOY ADVANCE", "NINTENDO DS", "NINTENDO",
                              "SEGA GENESIS", "GAME BOY", "SUPER NINTENDO"}) {
    SCOPED_TRACE(console);
    Init(EverythingSeed(console));
    // Sources 0 to 2 are set for both players; only source 2 gets a remembered pad GUID, the
    // others get an empty string.
    for (int source = 0; source <= 2; source++) {
      for (int p = 0; p < 2; p++) {
        m->settings.SourceP[p] = source;
        snprintf(m->settings.GuidP[p], sizeof(m->settings.GuidP[p]), "%s", source == 2 ? "03000000aaaa" : "");
      }
      m->settings.Scanlines = 1;
      // Several settings are tied to the source so each pass differs: Enabled and SolarSource are
      // on only for source 1, and the pak ROM path is set for sources 1 and 2.
      m->settings.Enabled = source == 1;
      m->settings.QualityPreset = 5;
      m->settings.QualityBase = 2;
      m->settings.DynamicResolution = 1;
      m->settings.RendererIndex = 1;
      m->settings.FrameInterp = 1;
      m->settings.SolarSource = source == 1;
      m->settings.MemcardEnabled[0] = 1;
      // The 512 bound is written out here where the other copies use sizeof.
      snprintf(m->settings.PakRomPaths[0], 512, "%s", source ? "cart.gbc" : "");
      // Holds the settings after the previous frame; it is only compared from the second frame on,
      // so the first frame's clamps are allowed.
      RecompLauncherCHostConfig settled{};
      for (int frame = 0; frame < 3; frame++) {
        Frame([&] {
          panel_video_draw(m.get(), &theme);
          panel_audio_draw(m.get(), &theme);
          panel_hotkeys_draw(m.get(), &theme);
          panel_identity_draw(m.get(), &theme);
          panel_save_draw(m.get(), &theme);
          panel_tpak_draw(m.get(), &theme);
          panel_input_draw(m.get(), &theme);
          panel_system_draw(m.get(), &theme);
          panel_solar_draw(m.get(), &theme);
          panel_controller_draw(m.get(), &theme);
          panel_controller_config_draw(m.get(), &theme);
          draw_assist_tools_view(m.get(), theme);
          draw_credits_view(m.get(), theme);
        });
        // Every frame must add vertices to the draw data.
        EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0) << "source " << source << " frame " << frame;
        if (frame > 0) {
          EXPECT_EQ(memcmp(&settled, &m->settings, sizeof(settled)), 0) << "source " << source << " frame " << frame;
        }
        // Copied after the comparison so each frame is checked against the one before it.
        settled = m->settings;
      }
    }
  }
}

// Without any of the full layout's rows the card takes the compact layout:
// the render-pipeline rows, the HD pack's folder and Browse.
TEST_F(ViewsTest, CompactLayoutDraws) {
  // The eleven full-layout offers are switched off, leaving the render pipeline and HD pack rows.
  RecompLauncherCSeed s = EverythingSeed("GAME BOY ADVANCE");
  s.renderer_offered = s.window_size_offered = s.internal_resolution_offered = s.antialiasing_offered = 0;
  s.texture_filter_offered = s.screen_kind_offered = s.scanlines_offered = s.fmv_filter_offered = 0;
  s.frame_interp_offered = s.skip_fmv_offered = s.perspective_texturing_offered = s.rewind_offered = 0;
  Init(s);
  // A long HD pack folder exercises the elided path display in the compact layout.
  snprintf(m->settings.HdPackPath, sizeof(m->settings.HdPackPath), "%s", "/packs/very/long/folder/name/hd/");
  // 8 is above the six-entry scale table; the compact layout must still clamp it to 6 below.
  m->settings.WindowScale = 8;
  for (int frame = 0; frame < 3; frame++) Frame([&] { panel_video_draw(m.get(), &theme); });
  EXPECT_EQ(m->settings.WindowScale, 6);
}

// The PlayStation tables name each row by the profile; a key set on the row
// named "Cross" must land on the store's "cross" line, and so on for all 24.
TEST_F(ViewsTest, PlayStationRowNamesMatchTheStoredRows) {
  // A seed with only the console name still gives the PlayStation profile its 24 pad buttons.
  RecompLauncherCSeed s{};
  s.console_name = "PLAYSTATION";
  Init(s);
  // Loads from files that do not exist in the fresh temp dir; the set calls below then write
  // keybinds.ini there.
  launcher_binds_load(m.get(), "config.ini", "keybinds.ini");
  ASSERT_EQ(m->profile->pad_button_count, 24);
  for (int row = 0; row < 24; row++)
    launcher_binds_set_button_slot(m.get(), 1, row, 0, SDL_SCANCODE_A + row);
  std::string text = testsupport::read_file(dir / "keybinds.ini");
  // Only player 1's section is searched: everything before the "[player2]" header.
  std::string player1 = text.substr(0, text.find("[player2]"));
  for (int row = 0; row < 24; row++) {
    std::string key = m->profile->pad_buttons[row].name;
    // The stored key is the row name lower-cased; a name starting with "l-stick " or "r-stick "
    // has that 8-character prefix replaced by "ls_" or "rs_", so "L-Stick Up" becomes "ls_up".
    for (char &ch : key) ch = (char)tolower((unsigned char)ch);
    for (const char *stick : {"l-stick ", "r-stick "})
      if (key.rfind(stick, 0) == 0)
        key = std::string(1, stick[0]) + "s_" + key.substr(8);
    char want[64];
    // The line is matched whole: a newline, the key left-aligned in nine columns, " = ", the
    // scancode's SDL name and a newline.
    snprintf(want, sizeof(want), "\n%-9s = %s\n", key.c_str(), SDL_GetScancodeName((SDL_Scancode)(SDL_SCANCODE_A + row)));
    EXPECT_NE(player1.find(want), std::string::npos) << m->profile->pad_buttons[row].name << "\n" << player1;
  }
}

// elide_left measures with the current font, so it is called inside a frame.
TEST_F(ViewsTest, ElideLeftKeepsTheEnd) {
  Frame([&] {
    char out[64];
    EXPECT_STREQ(elide_left("short", 1000.0f, out, sizeof(out)), "short");
    const char *path = "/very/long/path/to/the/msu1/folder";
    // The width is just enough for the marker followed by "1/folder" (0.5 px to spare), so exactly
    // that tail must be kept.
    elide_left(path, ImGui::CalcTextSize("\xE2\x80\xA6" "1/folder").x + 0.5f, out, sizeof(out));
    EXPECT_STREQ(out, "\xE2\x80\xA6" "1/folder");
    // A width too small for any text still yields the marker alone.
    EXPECT_STREQ(elide_left(path, 1.0f, out, sizeof(out)), "\xE2\x80\xA6");
  });
}

}  // namespace
