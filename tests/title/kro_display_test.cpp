// The title's display geometry: frame width per aspect choice, the picture's
// place in the output, and the window size at scale 1.
#include "title/kro_display.h"

#include <gtest/gtest.h>

#include "runtime/ppu/ppu_widescreen.h"

namespace {

struct FrameWidthCase {
  int32_t override_per_side;  // -1: "CORVANE_WS_EXTRA" unset
  int choice, out_w, out_h, display_aspect;
  int width;
};

TEST(KroDisplay, FrameWidthFollowsTheAspectChoiceAndDisplayAspect) {
  const FrameWidthCase cases[] = {
      {-1, 1, 1920, 1080, 0, 342},  // 16:9 on 4:3: 43 columns a side
      {-1, 1, 1920, 1080, 1, 398},  // 16:9 on 8:7
      {-1, 1, 1920, 1080, 2, 456},  // 16:9 on 1:1
      {-1, 3, 1920, 1080, 0, 682},  // 32:9 on 4:3
      {-1, 3, 1920, 1080, 2, 800},  // 32:9 on 1:1 reaches the cap
      {-1, 2, 640, 480, 0, 448},    // 21:9 ignores the output
      {-1, 0, 0, 0, 0, 342},        // minimised window: 16:9
      {-1, 0, 2560, 1080, 0, 456},  // the output's own 64:27
      {-1, 0, 1080, 1920, 0, 256},  // portrait never narrows below 256
      {-1, 0, 640, 480, 0, 256},    // 4:3 on 4:3: nothing extra
      {-1, 7, 1920, 1080, 0, 342},  // an unknown choice uses the output
      {-1, 1, 1920, 1080, 9, 342},  // DisplayAspect 3+ acts as 4:3
      {0, 3, 1920, 1080, 0, 256},   // override 0: no extra columns
      {40, 3, 1920, 1080, 0, 336},  // override wins over the choice
      {272, 1, 1920, 1080, 0, 800},
  };
  for (const FrameWidthCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "override " << c.override_per_side << " choice " << c.choice << " output "
                                    << c.out_w << "x" << c.out_h << " aspect " << c.display_aspect);
    EXPECT_EQ(KroDisplay_FrameWidthWithOverride(c.override_per_side, c.choice, c.out_w, c.out_h, c.display_aspect),
              c.width);
  }
}

// The switch's text as the picture processor parses it, through to the width.
TEST(KroDisplay, WsExtraSwitchTextGivesTheFrameWidth) {
  EXPECT_EQ(KroDisplay_FrameWidthWithOverride(PpuWsExtraParse("300"), 1, 1920, 1080, 0), 800);
  EXPECT_EQ(KroDisplay_FrameWidthWithOverride(PpuWsExtraParse("0"), 1, 1920, 1080, 0), 256);
  EXPECT_EQ(KroDisplay_FrameWidthWithOverride(PpuWsExtraParse(""), 1, 1920, 1080, 0), 342);
}

int g_flag;
int g_aspect;
int g_ignore;
int g_set_calls;
int g_set_value;
int flag() { return g_flag; }
int aspect() { return g_aspect; }
int ignore() { return g_ignore; }
void set_ws(int on) {
  ++g_set_calls;
  g_set_value = on;
}
bool active() { return g_flag != 0; }

class KroDisplayHost : public testing::Test {
 protected:
  void SetUp() override {
    g_flag = g_aspect = g_ignore = g_set_calls = 0;
    g_set_value = -1;
    KroDisplayServices s{flag, set_ws, active, aspect, ignore, nullptr};
    KroDisplay_InstallServices(&s);
  }
  void TearDown() override { KroDisplay_InstallServices(nullptr); }
};

struct ViewportCase {
  int frame_w, frame_h, out_w, out_h, display_aspect;
  bool ignore, integer_scale;
  int ws_flag;
  HostViewportRect want;
};

TEST_F(KroDisplayHost, ViewportFitsCentresStretchesAndCaps) {
  const ViewportCase cases[] = {
      // 4:3 picture in 16:9: pillar boxes.
      {256, 224, 1920, 1080, 0, false, false, 0, {240, 0, 1440, 1080}},
      // Widescreen off: 3840x2160 filled as far as the aspect allows.
      {342, 224, 3840, 2160, 0, false, false, 0, {0, 0, 3840, 2160}},
      // Widescreen on: capped at 1080p, even sizes, centred.
      {342, 224, 3840, 2160, 0, false, false, 1, {960, 540, 1920, 1080}},
      {256, 224, 3840, 2160, 0, false, false, 1, {1200, 540, 1440, 1080}},
      // Only exactly 1 counts as on for the cap.
      {342, 224, 3840, 2160, 0, false, false, 2, {0, 0, 3840, 2160}},
      // A 1-pixel output.
      {256, 224, 1, 1, 0, false, false, 0, {0, 0, 1, 1}},
      // No output yet: at least 1x1.
      {256, 224, 0, 0, 0, false, false, 0, {0, 0, 1, 1}},
      // Ignore aspect: the whole output.
      {256, 224, 1000, 700, 0, true, false, 0, {0, 0, 1000, 700}},
      // Near fit: 298.67 + 0.5 -> 299 of 300 columns, stretched to 300.
      {256, 224, 300, 224, 0, false, false, 0, {0, 0, 300, 224}},
      // 597 of 600 columns: within ceil(600 / 256) = 3, stretched; of 601
      // columns the 4 left over are a real border.
      {256, 224, 600, 448, 0, false, false, 0, {0, 0, 600, 448}},
      {256, 224, 601, 448, 0, false, false, 0, {2, 0, 597, 448}},
      // Integer scale: 3.125 becomes 3x, no stretching; below 1 the scale is kept.
      {256, 224, 1000, 700, 1, false, true, 0, {116, 14, 768, 672}},
      {256, 224, 770, 672, 1, false, true, 0, {1, 0, 768, 672}},
      {256, 224, 128, 112, 1, false, true, 0, {0, 0, 128, 112}},
      // 8:7 square pixels and 1:1 narrow pixels.
      {256, 224, 1920, 1080, 1, false, false, 0, {343, 0, 1234, 1080}},
      {256, 224, 1920, 1080, 2, false, false, 0, {420, 0, 1080, 1080}},
  };
  for (const ViewportCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame_w << "x" << c.frame_h << " in " << c.out_w << "x" << c.out_h
                                    << " aspect " << c.display_aspect << " ignore " << c.ignore << " integer "
                                    << c.integer_scale << " ws " << c.ws_flag);
    g_flag = c.ws_flag;
    HostViewportRect r{-7, -7, -7, -7};
    KroDisplay_ComputeViewport(c.frame_w, c.frame_h, c.out_w, c.out_h, c.display_aspect, c.ignore, c.integer_scale,
                               &r);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.w, c.want.w);
    EXPECT_EQ(r.h, c.want.h);
  }
  KroDisplay_ComputeViewport(256, 224, 640, 480, 0, false, false, nullptr);  // ignored, no crash
}

TEST(KroDisplay, WindowBaseWidthDrawsThePixelAspectAt240Lines) {
  EXPECT_EQ(KroDisplay_GetWindowBaseWidth(256, 0), 320);
  EXPECT_EQ(KroDisplay_GetWindowBaseWidth(256, 1), 274);
  EXPECT_EQ(KroDisplay_GetWindowBaseWidth(256, 2), 240);
  EXPECT_EQ(KroDisplay_GetWindowBaseWidth(0, 0), 320);    // no frame yet: 256 columns
  EXPECT_EQ(KroDisplay_GetWindowBaseWidth(-5, 1), 274);
  EXPECT_EQ(KroDisplay_GetWindowBaseWidth(342, 0), 428);  // 427.5 rounds up
  EXPECT_EQ(KroDisplay_GetWindowBaseWidth(800, 7), 1000);
  EXPECT_EQ(KroDisplay_GetWindowBaseHeight(), 240);
}

// The descriptor hooks read DisplayAspect (3 or more as 4:3) and
// IgnoreAspectRatio from the host and never scale in whole steps.
TEST_F(KroDisplayHost, DescriptorHooksUseTheHostsSettings) {
  g_aspect = 1;
  EXPECT_EQ(KroWindowWidth(256), 274);
  g_aspect = 5;
  EXPECT_EQ(KroWindowWidth(256), 320);
  HostViewportRect r{};
  g_aspect = 2;
  KroComputeViewport(256, 224, 1920, 1080, &r);
  EXPECT_EQ(r.x, 420);
  EXPECT_EQ(r.w, 1080);
  g_aspect = 0;
  KroComputeViewport(256, 224, 1000, 700, &r);
  EXPECT_EQ(r.x, 33);  // 933x700 at 3.125, not whole 3x steps
  EXPECT_EQ(r.w, 933);
  EXPECT_EQ(r.h, 700);
  g_ignore = 1;
  KroComputeViewport(256, 224, 1000, 700, &r);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.w, 1000);
}

TEST_F(KroDisplayHost, WidescreenSettingGoesThroughTheHost) {
  EXPECT_FALSE(KroDisplay_IsWidescreenEnabled());
  EXPECT_FALSE(KroDisplay_IsWidescreenActive());
  KroDisplay_SetWidescreenEnabled(true);
  EXPECT_EQ(g_set_calls, 1);
  EXPECT_EQ(g_set_value, 1);
  g_flag = 1;
  EXPECT_TRUE(KroDisplay_IsWidescreenEnabled());
  EXPECT_TRUE(KroDisplay_IsWidescreenActive());
  KroDisplay_InstallServices(nullptr);
  EXPECT_FALSE(KroDisplay_IsWidescreenEnabled());
  KroDisplay_SetWidescreenEnabled(false);  // default: nothing
  EXPECT_EQ(g_set_calls, 1);
}

}  // namespace
