// The host's bindings: sizes are checked, overlay captures clip and copy.
#include <vector>

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_sprites.h"

using PpuBindings = PpuFixture;

TEST_F(PpuBindings, RenderTargetMustHoldTheDrawnRows) {
  std::vector<uint32_t> buf(800 * 240);
  struct Case {
    const char *what;
    uint64_t size;
    uint32_t pitch;
    bool ok;
  } cases[] = {
      {"256 x 224 at 1024", 1024ull * 224, 1024, true},
      {"one byte short", 1024ull * 224 - 1, 1024, false},
      {"pitch below 256 pixels", 1020ull * 240, 1020, false},
      {"pitch not whole pixels", 1026ull * 240, 1026, false},
      {"800 wide", 3200ull * 240, 3200, true},
  };
  for (const Case &c : cases) {
    ppu->render_pixels = frame.data();
    EXPECT_EQ(PpuBeginDrawing(ppu, buf.data(), c.size, c.pitch, 1), c.ok) << c.what;
    EXPECT_EQ(ppu->render_pixels, c.ok ? buf.data() : frame.data()) << c.what;
  }
  EXPECT_TRUE(PpuBeginDrawing(ppu, nullptr, 0, 0, 1));
  EXPECT_EQ(ppu->render_pixels, nullptr);
  ppu_runLine(ppu, 1);  // unbound: nothing to write, nothing breaks
}

TEST_F(PpuBindings, OverlaySurfacesAndCaptures) {
  std::vector<uint32_t> surf(800 * 240);
  EXPECT_FALSE(PpuBindOverlaySurface(ppu, 0, surf.data(), surf.size() * 4, 1026));
  EXPECT_FALSE(PpuBindOverlaySurface(ppu, 0, surf.data(), surf.size() * 4, 3204));
  EXPECT_FALSE(PpuBindOverlaySurface(ppu, 0, surf.data(), 1024 * 100, 1024));
  EXPECT_FALSE(PpuBindOverlaySurface(ppu, 5, surf.data(), surf.size() * 4, 1024));
  EXPECT_TRUE(PpuBindOverlaySurface(ppu, 0, surf.data(), surf.size() * 4, 1024));

  // Capture x -300, width 100 ends at x1 = -200 while x0 is clipped to -272; y1 is y plus height,
  // 10 + 50 = 60.
  EXPECT_TRUE(PpuSetOverlayCapture(ppu, 0, -300, 10, 100, 50, 1));
  const PpuOverlayCapture &c = ppu->overlay_capture[0];
  EXPECT_EQ(c.x0, -272);
  EXPECT_EQ(c.x1, -200);
  EXPECT_EQ(c.y0, 10);
  EXPECT_EQ(c.y1, 60);
  EXPECT_EQ(c.exclusive, 1);
  // A capture from -400 of width 100 ends at -300, wholly left of -272, so it is refused, as is a
  // zero width.
  EXPECT_FALSE(PpuSetOverlayCapture(ppu, 0, -400, 10, 100, 50, 0));
  EXPECT_FALSE(PpuSetOverlayCapture(ppu, 0, 0, 0, 0, 50, 0));

  // An OAM range needs the slot 4 capture set first; setting it gives 128 sprites, so 120 + 9 =
  // 129 overflows while 120 + 8 fits.
  EXPECT_FALSE(PpuSetOverlayOamRange(ppu, 0, 10));  // slot 4 not set yet
  EXPECT_TRUE(PpuSetOverlayCapture(ppu, 4, 0, 0, 256, 224, 0));
  EXPECT_EQ(ppu->overlay_capture[4].oam_count, 128);
  EXPECT_FALSE(PpuSetOverlayOamRange(ppu, 120, 9));
  EXPECT_TRUE(PpuSetOverlayOamRange(ppu, 120, 8));

  // Unbinding slot 0's surface also clears its capture, leaving x1 at 0.
  EXPECT_TRUE(PpuBindOverlaySurface(ppu, 0, nullptr, 0, 0));
  EXPECT_EQ(ppu->overlay_capture[0].x1, 0);
  PpuClearOverlayBindings(ppu);
  EXPECT_EQ(ppu->overlay_surface[0].pixels, nullptr);
  EXPECT_EQ(ppu->overlay_capture[4].oam_count, 0);
}

TEST_F(PpuBindings, ExclusiveSpriteCaptureMovesSpritesToTheOverlay) {
  hide_sprites();
  w(0x00, 0x0F);
  w(0x2C, 0x10);
  cgram(0, 0);
  cgram(0x81, 0x001F);
  solid_tile(0, 1, 4, 1);
  sprite(0, 16, 0, 1);
  sprite(1, 100, 0, 1);
  std::vector<uint32_t> surf(256 * 224, 0x12345678);
  ASSERT_TRUE(PpuBindOverlaySurface(ppu, 4, surf.data(), surf.size() * 4, 1024));
  // The capture covers x [0, 64) and rows [0, 8), so the sprite at x 16 is inside it and the one
  // at x 100 is outside.
  ASSERT_TRUE(PpuSetOverlayCapture(ppu, 4, 0, 0, 64, 8, 1));
  run(1);
  EXPECT_EQ(surf[16], 0xFFFF0000u);      // captured sprite on the overlay
  EXPECT_EQ(surf[15], 0u);               // transparent around it
  EXPECT_EQ(surf[100], 0u);              // outside the capture: the row is cleared
  EXPECT_EQ(px(16, 0), 0u);              // exclusive: gone from the screen
  EXPECT_EQ(px(100, 0), rgb(255, 0, 0));  // the other sprite stays
  run(9);                                 // below the capture rows
  EXPECT_EQ(surf[8 * 256 + 16], 0u);
}
