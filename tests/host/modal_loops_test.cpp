// Overlay loops: rewind scrubbing on a fake clock, the buttons held back
// after an overlay closes, the controller bits, and the title modal's
// straight-alpha rebuild and layer rectangle through a test renderer.
#include <gtest/gtest.h>

#include <vector>

#include "host/config.h"
#include "host/game_host_state.h"
#include "host/gamepads.h"
#include "host/host_commands.h"
#include "host/host_present.h"
#include "host/input_script.h"
#include "host/modal_loops.h"
#include "host/renderer.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/osd.h"
#include "runtime/rtl/savestate_menu.h"
#include "support/test_support.h"

namespace {

TEST(RewindScrub, HeldDirectionStepsAtOnceThenAfterTheDelayThenEveryPeriod) {
  const uint32_t L = 0x40, R = 0x80;
  // Each row is a time in ms, the buttons held (L is 0x40, R is 0x80) and the step expected.
  // Traced: R pressed at 100 steps at once, again at 450 (a 350 ms delay), then at 540, 630 and
  // 720 (every 90 ms). L and R together give 0. R alone again at 1510 counts as a fresh press, so
  // it steps at once and next at 1860. Other bits such as 0x100 are ignored.
  struct { uint64_t t; uint32_t held; int step; } steps[] = {
      {0, 0, 0},       {100, R, 1},     {200, R, 0},     {449, R, 0},     {450, R, 1},  {500, R, 0},
      {539, R, 0},     {540, R, 1},     {630, R, 1},     {700, R, 0},     {720, R, 1},  {730, 0, 0},
      {740, L, -1},    {800, L | R, 0}, {1500, L | R, 0}, {1510, R, 1},   {1600, R, 0}, {1860, R, 1},
      {1900, L | 0x100, -1},
  };
  // A zeroed state means nothing is held yet, so the first call with no buttons returns 0.
  RewindScrub s = {};
  for (auto st : steps) EXPECT_EQ(RewindScrubUpdate(&s, st.held, st.t), st.step) << "t=" << st.t;
}

struct ModalFixture : ::testing::Test {
  void SetUp() override {
    ConfigResetForTests();
    CommandsResetForTests();
    ModalLoopsResetForTests();
    GamepadsClearSlots();
    ScriptReset();
    // Tests replace the host descriptor and the renderer table; TearDown puts both back so later
    // tests get the real ones.
    saved_game = g_game;
    saved_renderer = g_renderer_funcs;
  }
  void TearDown() override {
    g_game = saved_game;
    g_renderer_funcs = saved_renderer;
    // A zero frozen width means no frozen picture, so the next test does not present this test's
    // pixels.
    g_frozen_w = g_frozen_h = 0;
    ModalLoopsResetForTests();
    CommandsResetForTests();
    ConfigResetForTests();
    PresentResetForTests();
  }
  const GameHostDescriptor *saved_game = nullptr;
  RendererFuncs saved_renderer = {};
};

TEST_F(ModalFixture, ButtonsHeldAtCloseStayHiddenUntilReleased) {
  g_cmd.pad_buttons = 0x100;  // A held while B closes the browser
  bool running = true;
  RunSavestateMenuLoop(&running);  // the menu is not open: closes at once
  EXPECT_FALSE(g_overlay_modal);
  EXPECT_TRUE(running);
  // 0x100 was held when the overlay closed, so it is masked until the input reads 0; 0x80 was not
  // held then and passes straight through.
  EXPECT_EQ(OverlayReleaseFilter(0x100 | 0x80), 0x80u);
  EXPECT_EQ(OverlayReleaseFilter(0x100), 0u);
  EXPECT_EQ(OverlayReleaseFilter(0), 0u);  // released
  // After the release at 67 the mask is empty, so a new press of 0x100 gets through.
  EXPECT_EQ(OverlayReleaseFilter(0x100), 0x100u);
}

TEST_F(ModalFixture, ControllerBits) {
  // Bit 30 is player 1 and bit 31 is player 2. A source of 1 sets its bit by itself. With a source
  // of 2 the bit comes from the script mask (1 for player 1, 2 for player 2) or from a pad slot
  // with a nonzero joystick_id. Sources of 0 with nothing else give 0.
  struct { int src1, src2; uint32_t script; bool pad1, pad2; uint32_t bits; } cases[] = {
      {0, 0, 0, false, false, 0},
      {1, 0, 0, false, false, 1u << 30},
      {0, 1, 0, false, false, 1u << 31},
      {2, 2, 1, false, false, 1u << 30},
      {2, 2, 2, false, false, 1u << 31},
      {2, 2, 0, true, false, 1u << 30},
      {2, 2, 0, false, true, 1u << 31},
  };
  for (auto c : cases) {
    g_config.source_p1 = c.src1;
    g_config.source_p2 = c.src2;
    g_script_controllers = c.script;
    g_gamepad[0].joystick_id = c.pad1 ? 7 : 0;
    g_gamepad[1].joystick_id = c.pad2 ? 8 : 0;
    EXPECT_EQ(GetActiveControllers(), c.bits);
  }
  // This leaves no pad slot or script mask from the last case behind for later tests.
  GamepadsClearSlots();
  g_script_controllers = 0;
}

// A renderer that keeps what it was given.
struct Seen {
  // This is the BeginDraw buffer, so it holds what the presenter drew under any overlay.
  std::vector<uint32_t> surface;
  int w, h, ends;
  // The overlay copied out at EndDraw, because nothing stays published after the frame.
  std::vector<uint32_t> overlay;
  int ow, oh;
  // This is the layer rectangle as published at EndDraw.
  int lx, ly, lw, lh;
  const uint32_t *layer;
};
// The renderer lambdas capture nothing, so they record into this global; each test clears it
// before it presents.
Seen s_seen;

RendererFuncs test_renderer() {
  RendererFuncs r = {};
  r.GetOutputSize = [](int *w, int *h) {
    *w = 1024;
    *h = 768;
  };
  r.BeginDraw = [](int w, int h, uint32_t **pixels, int *pitch) -> uint32_t * {
    // The buffer is filled with a marker so pixels the presenter never wrote can be told apart.
    s_seen.surface.assign((size_t)w * h, 0xDEADBEEF);
    s_seen.w = w;
    s_seen.h = h;
    *pixels = s_seen.surface.data();
    *pitch = w * 4;
    return *pixels;
  };
  r.EndDraw = [] {
    s_seen.ends++;
    const uint32_t *p;
    // The overlay and layer are read inside EndDraw, while the presenter still publishes them for
    // this frame.
    if (corvane_present_overlay(&p, &s_seen.ow, &s_seen.oh))
      s_seen.overlay.assign(p, p + (size_t)s_seen.ow * s_seen.oh);
    corvane_present_layer(&s_seen.layer, &s_seen.lx, &s_seen.ly, &s_seen.lw, &s_seen.lh);
  };
  return r;
}

TEST_F(ModalFixture, TitleModalDrawnOnBlackAndWhiteBecomesStraightAlpha) {
  static GameHostDescriptor game = {};
  // Pixel 0: opaque red; 1: nothing drawn; 2: white at half cover;
  // 3: a dark blue at a quarter cover (premultiplied onto the background).
  game.draw_modal = [](uint32_t *px, int pitch, int w, int h) {
    EXPECT_EQ(pitch, w * 4);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    // Pixel 1 is never drawn, so it still holds the background and tells the black pass from the
    // white one.
    bool on_white = (px[1] & 0xFF00) != 0;
    // Coverage a of rgb blended over bg, opaque. White at 128 gives 0x80 on black and 0xFF on
    // white. The rebuild takes alpha as 255 minus the white-black gap, 128, and colour as
    // 128*255/128 = 255, giving 0x80FFFFFF.
    auto over = [&](uint32_t bg, uint32_t rgb, int a) {
      uint32_t out = 0xFF000000;
      for (int sh = 0; sh < 24; sh += 8) {
        uint32_t c = rgb >> sh & 0xFF, b = bg >> sh & 0xFF;
        out |= ((c * a + b * (255 - a)) / 255) << sh;
      }
      return out;
    };
    uint32_t bg = on_white ? 0xFFFFFF : 0;
    px[0] = 0xFFFF0000;
    px[2] = over(bg, 0xFFFFFF, 128);
    // On black the blue is 64*64/255 = 16, and on white the red is 191. That gives alpha 64 and
    // blue 16*255/64, about 63.75, hence the tolerances at 166–167.
    px[3] = over(bg, 0x000040, 64);
  };
  g_game = &game;
  g_renderer_funcs = test_renderer();
  // The modal surface comes out 8x6, twice this 4x3 frozen size, while the base frame stays 4x3.
  g_frozen_w = 4;
  g_frozen_h = 3;
  // Each pixel carries its own index in the low byte, so surface[5] proves the frozen picture was
  // copied in place.
  for (int i = 0; i < 12; i++) g_frozen_frame[i] = 0xFF000000u | (uint32_t)i;
  s_seen = {};
  PresentTitleModal();
  ASSERT_EQ(s_seen.ends, 1);
  EXPECT_EQ(s_seen.w, 4);
  EXPECT_EQ(s_seen.surface[5], 0xFF000005u);  // the frozen picture underneath
  ASSERT_EQ(s_seen.ow, 8);
  ASSERT_EQ(s_seen.oh, 6);
  EXPECT_EQ(s_seen.overlay[0], 0xFFFF0000u);
  EXPECT_EQ(s_seen.overlay[1], 0u);
  EXPECT_EQ(s_seen.overlay[2] >> 24, 128u);
  EXPECT_EQ(s_seen.overlay[2] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_NEAR((int)(s_seen.overlay[3] >> 24), 64, 1);
  EXPECT_NEAR((int)(s_seen.overlay[3] & 0xFF), 0x40, 4);
  EXPECT_EQ(s_seen.overlay[3] & 0xFFFF00, 0u);
  // Nothing stays published after the modal frame.
  const uint32_t *p;
  int w, h;
  EXPECT_FALSE(corvane_present_overlay(&p, &w, &h));
}

TEST_F(ModalFixture, TitleModalLayerGetsThePictureRectangle) {
  static GameHostDescriptor game = {};
  static HostModalLayerRequest s_req;
  static uint32_t s_layer[4] = {1, 2, 3, 4};
  game.draw_modal_layer = [](const HostModalLayerRequest *req, HostModalLayer *out) {
    s_req = *req;
    *out = {s_layer, 900, 10, 2, 2};
    return true;
  };
  g_game = &game;
  g_renderer_funcs = test_renderer();
  g_frozen_w = 256;
  g_frozen_h = 224;
  g_config.display_aspect = 0;  // 4:3 pixels, 7/6 wide
  s_seen = {};
  PresentTitleModal();
  EXPECT_EQ(s_req.output_w, 1024);
  EXPECT_EQ(s_req.output_h, 768);
  // 256 x 7/6 = 298.67 wide by 224: scaled by 768/224 to 1024 x 768 exactly.
  EXPECT_EQ(s_req.rect_x, 0);
  EXPECT_EQ(s_req.rect_y, 0);
  EXPECT_EQ(s_req.rect_w, 1024);
  EXPECT_EQ(s_req.rect_h, 768);
  EXPECT_EQ(s_req.frozen, g_frozen_frame);
  EXPECT_EQ(s_seen.layer, s_layer);
  EXPECT_EQ(s_seen.lx, 900);
  EXPECT_EQ(s_seen.lw, 2);

  // With the aspect ratio kept, the picture fills the height, comes out narrower than the output
  // and is centred horizontally.
  g_config.ignore_aspect_ratio = 0;
  g_config.display_aspect = 2;  // 1:1 pixels at 7/8
  g_frozen_w = 0;               // no frozen picture: the frame size
  PresentTitleModal();
  EXPECT_EQ(s_req.frozen, nullptr);
  EXPECT_EQ(s_req.rect_h, 768);
  EXPECT_LT(s_req.rect_w, 1024);
  EXPECT_EQ(s_req.rect_x, (1024 - s_req.rect_w) / 2);
}

// A layer hook that declines, or answers without a picture, hands the modal
// to the plain drawing: the overlay is published and no layer is.
TEST_F(ModalFixture, TitleModalFallsBackToThePlainDrawingWhenTheLayerHookDeclines) {
  static GameHostDescriptor game = {};
  static int s_plain_calls;
  game.draw_modal = [](uint32_t *px, int, int, int) {
    s_plain_calls++;
    px[0] = 0xFF00FF00;
  };
  struct Case {
    const char *what;
    bool (*layer)(const HostModalLayerRequest *, HostModalLayer *);
  } cases[] = {
      {"declines", [](const HostModalLayerRequest *, HostModalLayer *) { return false; }},
      {"answers without pixels",
       [](const HostModalLayerRequest *, HostModalLayer *out) {
         *out = {nullptr, 0, 0, 4, 4};
         return true;
       }},
  };
  g_game = &game;
  g_renderer_funcs = test_renderer();
  g_frozen_w = 4;
  g_frozen_h = 3;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    game.draw_modal_layer = c.layer;
    s_plain_calls = 0;
    s_seen = {};
    PresentTitleModal();
    EXPECT_EQ(s_plain_calls, 2) << "drawn on black and on white";
    ASSERT_EQ(s_seen.ow, 8);
    EXPECT_EQ(s_seen.overlay[0], 0xFF00FF00u);
    EXPECT_EQ(s_seen.layer, nullptr);
  }
}

// A message shown while the save-state menu is up ("Slot 3 saved") leaves
// the menu's header with its title as it is, and shows below it.
TEST_F(ModalFixture, MenuMessagesStayOffTheMenuHeader) {
  testsupport::TempDir dir;
  RtlSetSaveRoot(dir.path.c_str());
  g_renderer_funcs = test_renderer();
  g_frozen_w = 256;
  g_frozen_h = 224;
  for (int i = 0; i < 256 * 224; i++) g_frozen_frame[i] = 0xFF304050u;
  snes_savestate_menu_reset();
  snes_osd_reset();
  snes_savestate_menu_poll_open(0);
  // A poll with nothing held comes first; the poll with 0x804 must then report the menu as opened.
  ASSERT_EQ(snes_savestate_menu_poll_open(0x804), 1);

  s_seen = {};
  PresentFrozenWithOverlay();
  // This is a copy, because s_seen is cleared before the second present.
  const std::vector<uint32_t> quiet = s_seen.surface;
  // The menu is presented at 512x448, twice the 256x224 frozen frame.
  ASSERT_EQ(s_seen.w, 512);
  ASSERT_EQ(s_seen.h, 448);
  snes_osd_push_slot_saved(3);
  s_seen = {};
  PresentFrozenWithOverlay();
  const std::vector<uint32_t> &shown = s_seen.surface;
  ASSERT_EQ(shown.size(), quiet.size());
  int changed_in_header = 0, changed_below = 0;
  for (int y = 0; y < 448; y++)
    for (int x = 0; x < 512; x++)
      if (shown[(size_t)y * 512 + x] != quiet[(size_t)y * 512 + x]) (y < kSnesMenuHeaderH ? changed_in_header : changed_below)++;
  EXPECT_EQ(changed_in_header, 0);
  EXPECT_GT(changed_below, 0) << "the message is shown";

  // Resetting the menu, the OSD and the save root keeps this test's menu, message and temporary
  // folder out of later tests.
  snes_savestate_menu_reset();
  snes_osd_reset();
  RtlSetSaveRoot(nullptr);
}

}  // namespace
