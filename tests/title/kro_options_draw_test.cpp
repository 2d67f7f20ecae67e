// The options panel's layer: placement by output size, the rounded frosted
// background tinted from the frozen picture, the tab pill and the Apply
// button, and the status line's timed expiry. Region checks, no golden image.
#include <SDL3/SDL.h>

#include "kro_options_fixture.h"
#include "title/kro_options_draw.h"

namespace {

using OptsDraw = KroOptionsTest;

struct Frame {
  std::vector<uint32_t> px;
  explicit Frame(uint32_t colour) : px(256 * 224, colour) {}
};

HostModalLayer draw(const Frame &f, int W = 1280, int H = 720) {
  int rw = H * 4 / 3;
  HostModalLayerRequest req{W, H, (W - rw) / 2, 0, rw, H, f.px.data(), 256, 224};
  HostModalLayer out{};
  g_world->now += 0.3;  // past the timed redraw
  EXPECT_TRUE(KroOptions_DrawModalLayer(&req, &out));
  return out;
}

uint32_t at(const HostModalLayer &l, int x, int y) { return l.pixels[(size_t)y * l.w + x]; }
int ch(uint32_t p, int shift) { return (int)((p >> shift) & 0xFF); }

TEST_F(OptsDraw, PanelPlacementByOutputSize) {
  struct Case {
    int W, H;
    float s;
    int x, y, w, h;
  } cases[] = {
      {1280, 720, 0.7826f, 762, 18, 500, 682},
      {320, 240, 0.42f, 42, 10, 268, 219},
      {1920, 1080, 1.1739f, 1141, 28, 751, 1023},
  };
  for (const Case &c : cases) {
    KroPanelGeometry g = kro_panel_geometry(c.W, c.H);
    EXPECT_NEAR(g.s, c.s, 1e-3) << c.W;
    EXPECT_EQ(g.x, c.x) << c.W;
    EXPECT_EQ(g.y, c.y) << c.W;
    EXPECT_EQ(g.w, c.w) << c.W;
    EXPECT_EQ(g.h, c.h) << c.W;
  }
}

TEST_F(OptsDraw, LayerOnlyWhileOpenAndEveryCallCounts) {
  init();
  Frame f(0xFF808080);
  HostModalLayerRequest req{1280, 720, 160, 0, 960, 720, f.px.data(), 256, 224};
  HostModalLayer out{};
  EXPECT_FALSE(KroOptions_DrawModalLayer(&req, &out));
  EXPECT_EQ(g_menu.modal_presents, 1);
  press(SDLK_F12);
  HostModalLayer l = draw(f);
  EXPECT_EQ(l.x, 762);
  EXPECT_EQ(l.y, 18);
  EXPECT_EQ(l.w, 500);
  EXPECT_EQ(l.h, 682);
  EXPECT_EQ(g_menu.modal_presents, 2);
}

TEST_F(OptsDraw, RoundedFrostedBackgroundTintedByTheFrozenPicture) {
  init();
  press(SDLK_F12);
  HostModalLayer red = draw(Frame(0xFFFF0000));
  EXPECT_EQ(at(red, 0, 0), 0u);            // the rounded corner is cut away
  EXPECT_EQ(at(red, red.w - 1, red.h - 1), 0u);
  int mid = red.h / 2;
  // Left edge in the middle: border over the 93% background.
  EXPECT_GE(ch(at(red, 1, mid), 24), 230);
  // An empty stretch between the header and the tabs: 74% toward the
  // panel's dark tint, 93% opaque.
  int y = 78, x = 200;  // over the picture (outside it the tint is of black)
  uint32_t p = at(red, x, y);
  EXPECT_NEAR(ch(p, 24), 237, 1);
  EXPECT_NEAR(ch(p, 16), 74, 2);  // 255 + (10 - 255) x 0.74
  EXPECT_NEAR(ch(p, 8), 12, 2);
  EXPECT_NEAR(ch(p, 0), 17, 2);
  // Another picture, another tint: the blur follows the frozen frame.
  KroOptions_OnKey(SDLK_F12, 0, 1, 0);
  KroOptions_OnKey(SDLK_F12, 0, 1, 0);
  HostModalLayer blue = draw(Frame(0xFF0000FF));
  uint32_t q = at(blue, x, y);
  EXPECT_LT(ch(q, 16), 20);
  EXPECT_GT(ch(q, 0), 70);
}

TEST_F(OptsDraw, TabPillAndApplyButtonInTheAccent) {
  init();
  press(SDLK_F12);
  Frame f(0xFF000000);
  HostModalLayer l = draw(f);
  KroPanelGeometry g = kro_panel_geometry(1280, 720);
  float s = g.s, P = 28 * s;
  // Tab pill: the accent at 85% over the tab bar, left of the label.
  uint32_t pill = at(l, (int)(P + 3 * s + 4), (int)(111 * s + 19 * s));
  EXPECT_GT(ch(pill, 16), 200);
  EXPECT_GT(ch(pill, 0), 150);
  EXPECT_LT(ch(pill, 8), 100);
  // Apply without changes: the accent at 45% alpha, so not yet opaque.
  int bx = (int)(P + 8), by = (int)((float)g.h - 138 * s + 28 * s);
  uint32_t dim = at(l, bx, by);
  EXPECT_LT(ch(dim, 16), 200);
  // With a change: the accent itself, opaque.
  kro_row_by_id("video.frame_blend")->value = 1;
  g_menu.layer_fresh = false;
  HostModalLayer changed = draw(f);
  EXPECT_EQ(at(changed, bx, by), 0xFFFF4EC4u);
}

TEST_F(OptsDraw, BackgroundKeptAcrossRedrawsFollowsPictureAndPlacement) {
  init();
  press(SDLK_F12);
  Frame red(0xFFFF0000), blue(0xFF0000FF);
  auto pixels = [](const HostModalLayer &l) { return std::vector<uint32_t>(l.pixels, l.pixels + (size_t)l.w * l.h); };
  std::vector<uint32_t> first = pixels(draw(red));
  // A timed redraw over the kept background gives the very same layer.
  EXPECT_EQ(pixels(draw(red)), first);
  int x = 200, y = 78;  // an empty stretch over the picture
  // Another frame buffer without reopening: the background follows it.
  HostModalLayer b = draw(blue);
  EXPECT_LT(ch(at(b, x, y), 16), 20);
  EXPECT_GT(ch(at(b, x, y), 0), 70);
  // Another output size and back: each layer gets its own background.
  HostModalLayer big = draw(blue, 1920, 1080);
  EXPECT_EQ(big.w, 751);
  EXPECT_GT(ch(at(big, x, y), 0), 70);
  EXPECT_EQ(at(big, 0, 0), 0u);
  // (The highlights move to their new places over a few redraws, so only
  // the background is compared.)
  HostModalLayer back = draw(red);
  EXPECT_EQ(at(back, x, y), first[(size_t)y * back.w + x]);
  // The picture moved away from under the panel (same output, same layer):
  // more than a cell outside the picture the tint is of black.
  HostModalLayerRequest req{1280, 720, 0, 0, 480, 360, red.px.data(), 256, 224};
  HostModalLayer out{};
  g_world->now += 0.3;
  ASSERT_TRUE(KroOptions_DrawModalLayer(&req, &out));
  EXPECT_LT(ch(at(out, x, y), 16), 20);
  EXPECT_NEAR(ch(at(out, x, y), 24), 237, 1);
}

// A redraw finishes only where it and the redraw before it drew; the layer
// must still be what a first drawing of the same menu gives.
TEST_F(OptsDraw, RedrawsOverTheLastLayerEqualAFirstDrawing) {
  init();
  press(SDLK_F12);
  Frame f(0);
  for (size_t i = 0; i < f.px.size(); i++) f.px[i] = 0xFF000000u | (uint32_t)(i * 2654435761u >> 8);
  auto pixels = [](const HostModalLayer &l) { return std::vector<uint32_t>(l.pixels, l.pixels + (size_t)l.w * l.h); };
  struct Step {
    int key;
    const char *what;
  } steps[] = {
      {0, "opened"},          {SDLK_DOWN, "second row"}, {SDLK_DOWN, "third row"}, {SDLK_TAB, "next tab"},
      {SDLK_UP, "on Apply"},  {SDLK_TAB, "third tab"},   {SDLK_DOWN, "first row"}, {SDLK_RIGHT, "a change"},
  };
  for (const Step &k : steps) {
    if (k.key) press(k.key);
    // The highlights glide over a few redraws, then stay.
    for (int i = 0; i < 12; i++) draw(f);
    std::vector<uint32_t> kept = pixels(draw(f));
    kro_draw_reset();
    EXPECT_EQ(kept, pixels(draw(f))) << k.what;
  }
}

TEST_F(OptsDraw, StatusDisappearsAfterSixSecondsWithoutInput) {
  init();
  press(SDLK_F12);
  Frame f(0xFF202020);
  HostModalLayer before = draw(f);
  std::vector<uint32_t> quiet(before.pixels, before.pixels + (size_t)before.w * before.h);
  kro_post("Saved state to slot 1");
  HostModalLayer shown = draw(f);
  std::vector<uint32_t> with(shown.pixels, shown.pixels + (size_t)shown.w * shown.h);
  EXPECT_NE(with, quiet);
  world_.now += 6.0;
  HostModalLayer later = draw(f);
  std::vector<uint32_t> after(later.pixels, later.pixels + (size_t)later.w * later.h);
  EXPECT_EQ(after, quiet);
}

}  // namespace

namespace {

TEST(OptsDrawHints, GamepadFamilyFromTheFirstPad) {
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError();
  EXPECT_EQ(kro_gamepad_family(), 0);
  struct Case {
    uint16_t vendor, product;
    int family;
  } cases[] = {
      {0x057e, 0x2009, 1},  // Switch Pro: "B" Select, "A" Back, "Y" Apply
      {0x054c, 0x09cc, 2},  // DualShock 4
      {0x045e, 0x02ea, 0},  // Xbox One
  };
  for (const Case &c : cases) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = c.vendor;
    desc.product_id = c.product;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "virtual pad";
    SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    EXPECT_EQ(kro_gamepad_family(), c.family) << std::hex << c.vendor << ":" << c.product;
    SDL_DetachVirtualJoystick(id);
  }
  SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
}

}  // namespace
