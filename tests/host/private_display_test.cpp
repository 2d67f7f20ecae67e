// The private X servers window tests run on: two at once are two displays,
// and a window made on one is not seen on the other.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <cstdlib>
#include <string>

#include "support/private_display.h"

TEST(PrivateDisplay, TwoServersAreTwoDisplaysAndDisplayComesBack) {
  const char *before = getenv("DISPLAY");
  std::string old = before ? before : "";
  {
    testsupport::PrivateDisplay a;
    ASSERT_TRUE(a.ok()) << a.why();
    EXPECT_EQ(std::string(getenv("DISPLAY")), a.name());
    {
      testsupport::PrivateDisplay b;
      ASSERT_TRUE(b.ok()) << b.why();
      EXPECT_NE(a.name(), b.name());
      EXPECT_EQ(std::string(getenv("DISPLAY")), b.name());
      // A window opens on the private server.
      ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
      SDL_Window *w = SDL_CreateWindow("private", 64, 48, 0);
      EXPECT_NE(w, nullptr) << SDL_GetError();
      if (w) SDL_DestroyWindow(w);
      SDL_Quit();
    }
    EXPECT_EQ(std::string(getenv("DISPLAY")), a.name());
  }
  const char *after = getenv("DISPLAY");
  EXPECT_EQ(after ? std::string(after) : std::string(), old);
}
