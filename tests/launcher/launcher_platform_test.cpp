// The launcher window on the test display: the fit to forced usable bounds,
// hidden only for scripted runs, textures freed once; and the launcher's
// gamepad table on SDL virtual gamepads.
#include "launcher/launcher_platform.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <string>

#include "launcher/launcher_image.h"
#include "launcher/launcher_input.h"
#include "support/outside_data.h"
#include "support/test_support.h"
#include "support/private_display.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// A null value removes the variable instead of setting it to an empty text.
void SetEnv(const char *name, const char *value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

// Each test gets its own Xvfb server. SDL_VIDEODRIVER is cleared so SDL picks its own driver for
// that display. TearDown removes the four VYX_ variables so no later test inherits them.
class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::xvfb_installed())
      PREREQUISITE_MISSING("no Xvfb");
    // A server of its own: windows of tests running side by side must not
    // meet, and a busy shared server refuses new clients.
    xdisplay = std::make_unique<testsupport::PrivateDisplay>();
    ASSERT_TRUE(xdisplay->ok()) << xdisplay->why();
    SetEnv("SDL_VIDEODRIVER", nullptr);
  }
  void TearDown() override {
    for (const char *n : {"VYX_FORCE_USABLE_BOUNDS", "VYX_SCRIPT", "VYX_TEST_HIDDEN", "VYX_FORCE_SCALE"})
      unsetenv(n);
  }
  std::unique_ptr<testsupport::PrivateDisplay> xdisplay;
};

TEST_F(LauncherWindow, FitsForcedBoundsHidesOnlyScriptedRunsAndFreesTexturesOnce) {
  testsupport::SystemLibraryAllocations system_libraries;
  SetEnv("VYX_FORCE_USABLE_BOUNDS", "1366x728");
  SetEnv("VYX_TEST_HIDDEN", "1");  // alone: not hidden
  LauncherPlatform p;
  ASSERT_TRUE(launcher_platform_open(&p, nullptr, 1100, 880)) << SDL_GetError();
  LauncherOpenTrace t = launcher_platform_last_open();
  EXPECT_EQ(t.create_width, 830);
  EXPECT_EQ(t.create_height, 664);
  ASSERT_TRUE(t.placed);
  EXPECT_EQ(t.placement.width, 1100);
  EXPECT_EQ(t.placement.height, 696);
  EXPECT_EQ(t.placement.x, 133);
  EXPECT_EQ(t.placement.y, 16);
  EXPECT_TRUE(t.placement.maximise);
  EXPECT_FALSE(t.created_hidden);
  EXPECT_STREQ(SDL_GetWindowTitle(p.window), "Launcher");
  EXPECT_GT(p.pixel_width, 0);
  EXPECT_FLOAT_EQ(p.window_ratio, 1.0f);

  testsupport::TempDir dir;
  std::string png = dir.file("key.png");
  // A 2x2 RGBA picture with a row stride of 8 bytes. It is loaded with a colour key, and the width
  // reads 2.
  unsigned char px[16] = {9, 9, 9, 255, 200, 0, 0, 255, 9, 9, 9, 255, 0, 0, 200, 255};
  ASSERT_TRUE(stbi_write_png(png.c_str(), 2, 2, 4, px, 8));
  LauncherTexture tex = launcher_texture_load_colorkey(png.c_str(), -5);
  EXPECT_NE(tex.texture, 0u);
  EXPECT_EQ(tex.width, 2);
  // Freeing zeroes the texture name but keeps the size. A second free, or a free of null, finds
  // nothing to release.
  launcher_texture_free(&tex);
  EXPECT_EQ(tex.texture, 0u);
  EXPECT_EQ(tex.width, 2);
  launcher_texture_free(&tex);  // the second free sees name 0
  launcher_texture_free(nullptr);
  // A file that does not exist yields texture name 0 rather than failing the call.
  LauncherTexture missing = launcher_texture_load(dir.file("none.png").c_str());
  EXPECT_EQ(missing.texture, 0u);
  launcher_platform_set_icon(&p, png.c_str());
  // An empty icon path is accepted without closing the window.
  launcher_platform_set_icon(&p, "");
  // Close nulls the window and the GL context, which is what makes the later close of null
  // harmless.
  launcher_platform_close(&p);
  EXPECT_EQ(p.window, nullptr);
  EXPECT_EQ(p.gl_context, nullptr);

  SetEnv("VYX_FORCE_USABLE_BOUNDS", nullptr);
  // Only VYX_SCRIPT makes the window start hidden; VYX_TEST_HIDDEN alone did not.
  SetEnv("VYX_SCRIPT", "quit");
  ASSERT_TRUE(launcher_platform_open(&p, "Scripted", 640, 480));
  EXPECT_TRUE(launcher_platform_last_open().created_hidden);
  launcher_platform_close(&p);
  launcher_platform_close(nullptr);
  EXPECT_FALSE(launcher_platform_open(nullptr, "x", 1, 1));
}

// Attaches a virtual gamepad with every SDL axis and button. It returns 0 when SDL refuses.
SDL_JoystickID AttachPad(const char *name) {
  SDL_VirtualJoystickDesc desc;
  SDL_INIT_INTERFACE(&desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
  desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
  desc.name = name;
  return SDL_AttachVirtualJoystick(&desc);
}

TEST(LauncherInput, VirtualPadsRestMaskAndCapacity) {
  {
    testsupport::SystemLibraryAllocations system_libraries;
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError();
  }
  SDL_JoystickID ids[3] = {AttachPad("Pad A"), AttachPad("Pad B"), AttachPad("Pad C")};
  for (SDL_JoystickID id : ids)
    ASSERT_NE(id, 0u) << SDL_GetError();
  LauncherGamepadInfo pads[12];
  // The 0x5A fill shows which entries poll writes. Three pads are listed, entries up to index 8
  // are zeroed, and entries from 8 on stay untouched even though the capacity is 12.
  memset(pads, 0x5A, sizeof(pads));
  EXPECT_EQ(launcher_input_poll(pads, 12, 0), 3);
  EXPECT_STREQ(pads[0].name, "Pad A");
  EXPECT_EQ(strlen(pads[0].guid), 32u);
  EXPECT_EQ(pads[3].instance_id, 0u);   // zeroed up to 8
  EXPECT_EQ(pads[8].name[0], 0x5A);     // beyond 8 left alone

  SDL_Joystick *js = SDL_GetJoystickFromID(ids[0]);
  ASSERT_NE(js, nullptr);
  struct AxisCase {
    int axis;
    int16_t value;
    bool rest;
  } axes[] = {{SDL_GAMEPAD_AXIS_LEFTX, 7999, true},   {SDL_GAMEPAD_AXIS_LEFTX, -7999, true},
              {SDL_GAMEPAD_AXIS_LEFTX, 8000, false},  {SDL_GAMEPAD_AXIS_RIGHTY, -8000, false},
              {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 8000, false}};
  for (const AxisCase &c : axes) {
    SDL_SetJoystickVirtualAxis(js, c.axis, c.value);
    SDL_UpdateGamepads();
    EXPECT_EQ(launcher_input_gamepad_at_rest(ids[0]) != 0, c.rest) << c.axis << " " << c.value;
    SDL_SetJoystickVirtualAxis(js, c.axis, 0);
  }
  SDL_SetJoystickVirtualButton(js, SDL_GAMEPAD_BUTTON_SOUTH, true);
  SDL_SetJoystickVirtualButton(js, SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
  SDL_UpdateGamepads();
  // The mask holds one bit per SDL gamepad button index.
  EXPECT_EQ(launcher_input_gamepad_button_mask(ids[0]),
            (1u << SDL_GAMEPAD_BUTTON_SOUTH) | (1u << SDL_GAMEPAD_BUTTON_DPAD_LEFT));
  EXPECT_FALSE(launcher_input_gamepad_at_rest(ids[0]));
  // An id that was never opened counts as at rest with an empty mask.
  EXPECT_TRUE(launcher_input_gamepad_at_rest(987654));
  EXPECT_EQ(launcher_input_gamepad_button_mask(987654), 0u);

  // Capacity 2: the third pad is listed no more and closed.
  EXPECT_EQ(launcher_input_poll(pads, 2, 0), 2);
  EXPECT_TRUE(launcher_input_gamepad_at_rest(ids[2]));
  EXPECT_EQ(launcher_input_gamepad_button_mask(ids[2]), 0u);
  EXPECT_NE(launcher_input_gamepad_button_mask(ids[0]), 0u);
  // An unplugged pad is closed by the next poll.
  SDL_DetachVirtualJoystick(ids[0]);
  // Pad A is detached, so the poll finds only B and C. A's state then reads empty.
  EXPECT_EQ(launcher_input_poll(pads, 8, 0), 2);
  EXPECT_EQ(launcher_input_gamepad_button_mask(ids[0]), 0u);
  // A null array or a zero capacity lists nothing.
  EXPECT_EQ(launcher_input_poll(nullptr, 8, 0), 0);
  EXPECT_EQ(launcher_input_poll(pads, 0, 0), 0);
  // Input is shut down before the remaining virtual pads are detached.
  launcher_input_shutdown();
  SDL_DetachVirtualJoystick(ids[1]);
  SDL_DetachVirtualJoystick(ids[2]);
}

}  // namespace
