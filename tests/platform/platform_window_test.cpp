// Window titles as the window manager reads them from a real X server: the
// UTF-8 name in _NET_WM_NAME, and a WM_NAME that never holds UTF-8 bytes
// labelled as Latin-1.
#include "platform/platform_window.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>
#include <unistd.h>

#include "support/outside_data.h"
#include "support/private_display.h"

TEST(PlatformWindowTitle, TitlesReachX11AsUtf8) {
  if (!testsupport::xvfb_installed())
    PREREQUISITE_MISSING("no Xvfb");
  if (access("/usr/bin/xprop", X_OK) != 0)
    PREREQUISITE_MISSING("no xprop (x11-utils)");
  testsupport::PrivateDisplay display(320, 240);
  ASSERT_TRUE(display.ok()) << display.why();
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window *window = SDL_CreateWindow("start", 64, 48, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  auto xwindow = (unsigned long)SDL_GetNumberProperty(SDL_GetWindowProperties(window),
                                                      SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  ASSERT_NE(xwindow, 0u);

  // In this order: a title set after a non-ASCII one replaces both names.
  struct Case {
    const char *title;
    const char *wm_name_type;  // WM_NAME: SDL's Latin-1 STRING serves ASCII
  } cases[] = {
      {"Thistlemoor", "STRING"},
      {"Thistlemoor \xE2\x80\x94 Launcher", "UTF8_STRING"},        // em dash
      {"R\xC3\xA9glages \xE8\xA8\xAD\xE5\xAE\x9A", "UTF8_STRING"},  // accent, CJK
      {"Plain again", "STRING"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(platform_window_set_title(window, c.title));
    EXPECT_STREQ(SDL_GetWindowTitle(window), c.title);
    std::string type, bytes;
    ASSERT_TRUE(testsupport::x_window_property_bytes(xwindow, "_NET_WM_NAME", &type, &bytes));
    EXPECT_EQ(type, "UTF8_STRING");
    EXPECT_EQ(bytes, c.title);
    ASSERT_TRUE(testsupport::x_window_property_bytes(xwindow, "WM_NAME", &type, &bytes));
    EXPECT_EQ(type, c.wm_name_type);
    EXPECT_EQ(bytes, c.title);
  }
  EXPECT_FALSE(platform_window_set_title(window, nullptr));
  EXPECT_FALSE(platform_window_set_title(nullptr, "x"));
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}
