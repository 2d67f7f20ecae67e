// The options menu's input: which keys and buttons it takes, focus over a
// tab's rows and the Apply button, d-pad repeat on a fake clock, the preset
// list and the scripted test.
#include <SDL3/SDL.h>

#include "kro_options_fixture.h"

namespace {

using OptsInput = KroOptionsTest;

TEST_F(OptsInput, F12AndEscapeNeverReachTheHost) {
  init();
  struct Case {
    int key, mods;
    bool consumed_closed;
  } cases[] = {
      {SDLK_F12, 0, true},
      {SDLK_ESCAPE, 0, true},
      {SDLK_F12, SDL_KMOD_LSHIFT, false},  // rewind's default key stays the host's
      {SDLK_ESCAPE, SDL_KMOD_RCTRL, false},
      {SDLK_F12, SDL_KMOD_LGUI, true},     // GUI keys do not count as modifiers
      {SDLK_A, 0, false},
  };
  for (const Case &c : cases) {
    KroOptions_ResetForTests();
    init();
    EXPECT_EQ(KroOptions_OnKey(c.key, c.mods, 1, 0) != 0, c.consumed_closed) << c.key << " " << c.mods;
    EXPECT_EQ(KroOptions_OnKey(c.key, c.mods, 0, 0) != 0, c.consumed_closed) << c.key << " release";
  }
  KroOptions_ResetForTests();
  init();
  press(SDLK_F12);
  EXPECT_TRUE(g_menu.open);
  EXPECT_EQ(KroOptions_OnKey(SDLK_F12, 0, 1, 1), 1);  // a repeat does nothing
  EXPECT_TRUE(g_menu.open);
  EXPECT_EQ(KroOptions_OnKey(SDLK_A, 0, 1, 0), 1);  // unmapped, swallowed while open
  EXPECT_EQ(KroOptions_OnGamepadButton(SDL_GAMEPAD_BUTTON_MISC1, 1), 1);
  press(SDLK_ESCAPE);  // Back in row mode closes
  EXPECT_FALSE(g_menu.open);
  EXPECT_EQ(KroOptions_OnGamepadButton(SDL_GAMEPAD_BUTTON_SOUTH, 1), 0);
  EXPECT_EQ(KroOptions_OnGamepadButton(SDL_GAMEPAD_BUTTON_GUIDE, 1), 1);
  EXPECT_TRUE(g_menu.open);
  EXPECT_TRUE(g_menu.last_pad);
}

TEST_F(OptsInput, FocusWalksTheTabAndTheApplyButton) {
  init();
  press(SDLK_F12);
  // Video tab without renderer labels: five rows, then Apply at 5.
  press(SDLK_UP);
  EXPECT_EQ(g_menu.focus, 5);
  press(SDLK_DOWN);
  EXPECT_EQ(g_menu.focus, 0);
  press(SDLK_PAGEDOWN);
  EXPECT_EQ(g_menu.focus, 5);
  KroOptions_OnKey(SDLK_DOWN, 0, 1, 1);  // arrow repeats move again
  EXPECT_EQ(g_menu.focus, 0);
  // Shift+Tab four times from Video is Shaders: the note row is skipped.
  for (int i = 0; i < 2; i++) press(SDLK_TAB, SDL_KMOD_SHIFT);
  EXPECT_EQ(g_menu.tab, 4);
  press(SDLK_DOWN);
  EXPECT_EQ(g_menu.focus, 1);  // Apply
  press(SDLK_DOWN);
  EXPECT_EQ(g_menu.focus, 0);
  press(SDLK_E);
  EXPECT_EQ(g_menu.tab, 5);
  press(SDLK_Q);
  press(SDLK_Q);
  EXPECT_EQ(g_menu.tab, 3);
  // Right on the volume row of the Audio tab steps by 5.
  press(SDLK_Q);
  press(SDLK_RIGHT);
  EXPECT_EQ(kro_row_by_id("audio.volume")->value, 85);
  press(SDLK_F5);
  EXPECT_STREQ(g_kro.status, "Applied 1 change");
}

TEST_F(OptsInput, HeldDpadRepeatsOnTheClock) {
  init();
  press(SDLK_F12);
  press(SDLK_TAB);  // Display: four rows and Apply
  world_.now = 10.0;
  KroOptions_OnGamepadButton(SDL_GAMEPAD_BUTTON_DPAD_DOWN, 1);
  EXPECT_EQ(g_menu.focus, 1);
  struct Step {
    double t;
    int focus;
  } steps[] = {{10.2, 1}, {10.379, 1}, {10.38, 2}, {10.42, 2}, {10.466, 3}, {10.551, 4}, {10.64, 0}};
  for (const Step &s : steps) {
    world_.now = s.t;
    KroOptions_ModalActive();
    EXPECT_EQ(g_menu.focus, s.focus) << s.t;
  }
  // Releasing another direction keeps the hold; releasing it ends it.
  KroOptions_OnGamepadButton(SDL_GAMEPAD_BUTTON_DPAD_UP, 0);
  world_.now = 11.0;
  KroOptions_ModalActive();
  EXPECT_EQ(g_menu.focus, 1);
  KroOptions_OnGamepadButton(SDL_GAMEPAD_BUTTON_DPAD_DOWN, 0);
  world_.now = 12.0;
  KroOptions_ModalActive();
  EXPECT_EQ(g_menu.focus, 1);
}

TEST_F(OptsInput, ScriptedOpeningKeysAndClose) {
  setenv("KRO_OPTIONS_OPEN_AT", "30", 1);
  setenv("KRO_OPTIONS_KEYS", "dddo", 1);
  setenv("KRO_OPTIONS_CLOSE_AFTER", "80", 1);
  init();
  for (uint32_t f = 0; f < 30; f++) KroOptions_OnSimFrame(f);
  EXPECT_FALSE(g_menu.open);
  testing::internal::CaptureStderr();
  KroOptions_OnSimFrame(30);
  std::vector<std::pair<long, int>> moves;
  int last = g_menu.focus;
  long presents = 0;
  while (KroOptions_ModalActive()) {
    if (g_menu.focus != last || kro_row_by_id("video.frame_blend")->value) {
      moves.emplace_back(g_menu.modal_presents, g_menu.focus);
      last = g_menu.focus;
    }
    HostModalLayerRequest req{1280, 720, 160, 0, 960, 720, nullptr, 0, 0};
    HostModalLayer out{};
    KroOptions_DrawModalLayer(&req, &out);
    ASSERT_LT(++presents, 200);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[kro] options menu opened"), std::string::npos);
  EXPECT_NE(err.find("[kro] options menu closed"), std::string::npos);
  // d at 10, 20, 30 walks to Frame blend; o at 40 flips it.
  ASSERT_GE(moves.size(), 4u);
  EXPECT_EQ(moves[0], std::make_pair(10L, 1));
  EXPECT_EQ(moves[1], std::make_pair(20L, 2));
  EXPECT_EQ(moves[2], std::make_pair(30L, 3));
  EXPECT_EQ(moves[3], std::make_pair(40L, 3));
  EXPECT_EQ(g_menu.modal_presents, 80);
  EXPECT_FALSE(g_menu.open);
}

TEST_F(OptsInput, CloseCountEndsTheMenuInTheMiddleOfTheKeys) {
  setenv("KRO_OPTIONS_OPEN_AT", "0", 1);
  setenv("KRO_OPTIONS_KEYS", "dddddddd", 1);
  setenv("KRO_OPTIONS_CLOSE_AFTER", "25", 1);
  init();
  KroOptions_OnSimFrame(0);
  while (KroOptions_ModalActive()) KroOptions_DrawModal(nullptr, 0, 0, 0);
  EXPECT_EQ(g_menu.modal_presents, 25);
  EXPECT_EQ(g_menu.focus, 2);
}

}  // namespace

namespace {

TEST_F(OptsInput, EscapeInTheListOnlyLeavesTheList) {
  init();
  press(SDLK_F12);
  press(SDLK_TAB, SDL_KMOD_SHIFT);
  press(SDLK_TAB, SDL_KMOD_SHIFT);
  press(SDLK_RETURN);
  ASSERT_TRUE(g_menu.list);
  press(SDLK_ESCAPE);
  EXPECT_FALSE(g_menu.list);
  EXPECT_TRUE(g_menu.open);
  press(SDLK_ESCAPE);
  EXPECT_FALSE(g_menu.open);
  // Opening again keeps tab and focus but drops unapplied edits.
  press(SDLK_F12);
  EXPECT_EQ(g_menu.tab, 4);
  press(SDLK_Q);
  press(SDLK_RIGHT);
  EXPECT_EQ(kro_changed_count(), 1);
  press(SDLK_F12);
  press(SDLK_F12);
  EXPECT_EQ(kro_changed_count(), 0);
}

}  // namespace
