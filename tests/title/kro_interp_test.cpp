// Motion presentation on the real machine: the moving-sprite cartridge
// (tests/carts/ppu_motion.s) runs headless through the title's draw
// callback, which captures every line, and the in-between pictures are found
// by where the red sprite and the green map cell land in them.
#include "support/outside_data.h"
#include "title/kro_interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/snes.h"
#include "runtime/test_carts.h"
#include "title/game_info.h"
#include "title/kro_display.h"

namespace {

int g_ws_flag;
int ws_flag() { return g_ws_flag; }

struct Spot {
  int x = -1, y = -1;  // top-left pixel of the colour, -1 when absent
};

bool is_red(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60; }
bool is_green(uint32_t p) { return ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 60; }

// The rightmost column of the colour, -1 when absent.
int right_edge(const std::vector<uint32_t> &px, bool (*match)(uint32_t)) {
  int r = -1;
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++)
      if (match(px[size_t(y) * 256 + x])) r = std::max(r, x);
  return r;
}

Spot find(const std::vector<uint32_t> &px, bool (*match)(uint32_t)) {
  Spot s;
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++)
      if (match(px[size_t(y) * 256 + x])) {
        if (s.y < 0) s.y = y;
        if (s.x < 0 || x < s.x) s.x = x;
      }
  return s;
}

// Where the moving things stand in the machine after a frame.
struct Positions {
  int sx, sy, h, v;
};

class KroInterpMachine : public testing::Test {
 protected:
  void SetUp() override {
    rom_ = read_test_cart("ppu_motion.sfc");
    if (rom_.empty()) PREREQUISITE_MISSING("ppu_motion not assembled");
    g_ws_flag = 0;
    KroDisplayServices d{};
    d.widescreen_flag = ws_flag;
    KroDisplay_InstallServices(&d);
    KroInterp_ResetRatesForTests();
    title_install_runtime_hooks();
    s_.reset(new HeadlessSession());
    s_->draw = true;
    s_->render_flags = 1;
    char error[256] = "";
    testing::internal::CaptureStdout();
    bool opened = headless_session_open(s_.get(), rom_.data(), int(rom_.size()), 0, error, sizeof error);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened) << error;
  }
  void TearDown() override {
    if (s_) headless_session_close(s_.get());
    KroInterp_SetMode(0);
    KroInterp_ResetRatesForTests();
    KroDisplay_InstallServices(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) {
      older_ = Now();
      headless_session_frame(s_.get(), 0);
    }
    ASSERT_EQ(0, memcmp(g_ram, "PASS", 4));
  }
  Positions Now() const {
    const Ppu *p = g_snes->ppu;
    return {(p->oam[0] & 0xFF) | (p->high_oam[0] & 1) << 8, p->oam[0] >> 8, p->reg.bg_hofs[0], p->reg.bg_vofs[0]};
  }
  void Poke(int address, int value) {
    g_ram[address] = uint8_t(value);
    g_ram[address + 1] = uint8_t(value >> 8);
  }
  std::vector<uint32_t> Real() const { return std::vector<uint32_t>(s_->pixels, s_->pixels + 256 * 224); }
  // The in-between picture for `phase`; empty when the presenter declines.
  std::vector<uint32_t> Between(double phase) {
    std::vector<uint32_t> out(256 * 224, 0xDEADBEEF);
    if (!KroInterp_DrawFrame(out.data(), 256 * 4, s_->pixels, 256, 224, phase)) return {};
    return out;
  }
  std::vector<uint8_t> rom_;
  std::unique_ptr<HeadlessSession> s_;
  Positions older_{};
};

// Where the sprite and the map cell should be in a picture drawn at fraction
// f, relative to the real (newer) frame.
int shift(double f, int d) { return int(std::nearbyint(f * d)); }

TEST_F(KroInterpMachine, HalfwayBackWhenInterpolatingAndAheadAtLowLatency) {
  KroInterp_PresentationHz(144);
  KroInterp_SetMode(kKroInterpInterpolate);
  ASSERT_EQ(KroInterp_PicturesPerFrame(), 2);
  Frames(1);
  EXPECT_TRUE(Between(0.25).empty()) << "one capture is not enough";
  Frames(20);
  const Positions now = Now();
  ASSERT_EQ(now.sx - older_.sx, 4);
  ASSERT_EQ(now.sy - older_.sy, -2);
  ASSERT_EQ(int16_t(now.h - older_.h), -4);
  ASSERT_EQ(int16_t(now.v - older_.v), -2);

  const std::vector<uint32_t> real = Real();
  const Spot sprite = find(real, is_red), cell = find(real, is_green);
  ASSERT_GE(sprite.x, 0);
  ASSERT_GE(cell.x, 0);

  struct Case {
    int mode;
    double phase;
    double f;  // 0: the real frame is presented
  } cases[] = {
      {kKroInterpInterpolate, 0.0, -0.5}, {kKroInterpInterpolate, 0.25, -0.5}, {kKroInterpInterpolate, 0.5, 0},
      {kKroInterpInterpolate, 0.99, 0},   {kKroInterpLowLatency, 0.25, 0},     {kKroInterpLowLatency, 0.5, 0.5},
      {kKroInterpLowLatency, 0.75, 0.5},  {kKroInterpLowLatency, 1.0, 0},      {kKroInterpLowLatency, -0.1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " phase " << c.phase);
    // A mode change forgets the captures: two frames are needed again.
    KroInterp_SetMode(c.mode);
    Frames(1);
    EXPECT_TRUE(Between(c.mode == kKroInterpInterpolate ? 0.25 : 0.5).empty());
    Frames(1);
    const std::vector<uint32_t> real_now = Real();
    const Spot rs = find(real_now, is_red), rc = find(real_now, is_green);
    const Positions p = Now();
    const std::vector<uint32_t> mid = Between(c.phase);
    if (c.f == 0) {
      EXPECT_TRUE(mid.empty());
      continue;
    }
    ASSERT_FALSE(mid.empty());
    EXPECT_EQ(Real(), real_now) << "the host picture stays as drawn";
    const Spot ms = find(mid, is_red), mc = find(mid, is_green);
    EXPECT_EQ(ms.x, rs.x + shift(c.f, p.sx - older_.sx));
    EXPECT_EQ(ms.y, rs.y + shift(c.f, p.sy - older_.sy));
    // The map cell sits at minus the scroll.
    EXPECT_EQ(mc.x, rc.x - shift(c.f, int16_t(p.h - older_.h)));
    EXPECT_EQ(mc.y, rc.y - shift(c.f, int16_t(p.v - older_.v)));
  }
}

// A teleport or a cut moves nothing on that frame; the other mover still
// does. A sprite wrapping from x 510 to 8 has moved +10.
TEST_F(KroInterpMachine, JumpsAndCutsStayAndWrapsMoveForward) {
  KroInterp_PresentationHz(144);
  KroInterp_SetMode(kKroInterpLowLatency);
  Frames(10);
  struct Case {
    const char *name;
    int sprite_x, step_x, step_h;  // sprite_x < 0 leaves it
    bool sprite_moves, map_moves;
  } cases[] = {
      {"sprite jumps 30", -1, 30, -4, false, true},
      {"map scrolls 100", -1, 4, -100, true, false},
      {"sprite wraps 510 to 8", 500, 10, -4, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Poke(0x18, 4);
    Poke(0x1C, -4);
    if (c.sprite_x >= 0) {
      Poke(0x10, c.sprite_x);
      Poke(0x18, c.step_x);
      Frames(1);
      ASSERT_EQ(Now().sx, 510);
    } else {
      Frames(1);
      Poke(0x18, c.step_x);
      Poke(0x1C, c.step_h);
    }
    Frames(1);
    const Positions p = Now();
    const int dx = int16_t(((p.sx - older_.sx) & 0x1FF) << 7) >> 7;
    if (c.sprite_x >= 0) {
      ASSERT_EQ(p.sx, 8);
      ASSERT_EQ(dx, 10);
    } else {
      ASSERT_EQ(dx, c.step_x);
      ASSERT_EQ(int16_t((p.h - older_.h) << 6) >> 6, c.step_h);
    }
    const std::vector<uint32_t> real = Real();
    const Spot rs = find(real, is_red), rc = find(real, is_green);
    const std::vector<uint32_t> mid = Between(0.5);
    ASSERT_FALSE(mid.empty());
    const Spot ms = find(mid, is_red), mc = find(mid, is_green);
    EXPECT_EQ(ms.x, c.sprite_moves ? rs.x + dx / 2 : rs.x);
    EXPECT_EQ(ms.y, c.sprite_moves ? rs.y - 1 : rs.y);
    EXPECT_EQ(mc.x, c.map_moves ? rc.x + 2 : rc.x);
    EXPECT_EQ(mc.y, c.map_moves ? rc.y + 1 : rc.y);
    Poke(0x18, 4);
    Poke(0x1C, -4);
    Frames(2);
  }
}

// A jump of 30 pixels is followed after all when another sprite of the same
// character and attributes stood within 16 pixels of the new place: the
// sprite is taken to have come from there. The twin itself stood still.
TEST_F(KroInterpMachine, AJumpNextToATwinMovesFromTheTwin) {
  KroInterp_PresentationHz(144);
  KroInterp_SetMode(kKroInterpLowLatency);
  Frames(10);
  const Positions p = Now();
  const int xa = p.sx + 4, ya = p.sy - 2;  // where the next frame puts sprite 0
  Poke(0x22, xa + 20);
  Poke(0x24, ya);
  Frames(1);
  ASSERT_EQ(Now().sx, xa);
  Poke(0x18, 30);
  Frames(1);
  ASSERT_EQ(Now().sx, xa + 30);
  const std::vector<uint32_t> real = Real();
  const std::vector<uint32_t> mid = Between(0.5);
  ASSERT_FALSE(mid.empty());
  // From the twin: (+10, -2), half of it ahead.
  EXPECT_EQ(right_edge(real, is_red), xa + 30 + 7);
  EXPECT_EQ(right_edge(mid, is_red), xa + 35 + 7);
  EXPECT_EQ(find(mid, is_red).x, xa + 20) << "the twin stays";
}

TEST_F(KroInterpMachine, WidescreenTurnsMotionOff) {
  KroInterp_PresentationHz(144);
  KroInterp_SetMode(kKroInterpLowLatency);
  Frames(3);
  ASSERT_FALSE(Between(0.5).empty());
  g_ws_flag = 1;
  EXPECT_EQ(KroInterp_PresentationHz(144), 0);
  EXPECT_EQ(KroInterp_PresentationHz(0), 0);
  EXPECT_TRUE(Between(0.5).empty());
}

TEST(KroInterpRate, DisplayRatesGivePicturesPerFrame) {
  KroDisplay_InstallServices(nullptr);
  KroInterp_ResetRatesForTests();
  KroInterp_SetMode(kKroInterpInterpolate);
  EXPECT_EQ(KroInterp_PresentationHz(0), 120) << "no display reported yet";
  struct Case {
    double display, rate;
    int pictures;
  } cases[] = {{144, 144, 2}, {165, 165, 3}, {240, 240, 4}, {300, 240, 4}, {120, 120, 2}, {100, 100, 2},
               {99, 0, 0},    {60, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(KroInterp_PresentationHz(c.display), c.rate);
    EXPECT_EQ(KroInterp_PicturesPerFrame(), c.pictures);
    // Asking without a display keeps the one reported last.
    EXPECT_EQ(KroInterp_PresentationHz(0), c.rate);
  }
  KroInterp_SetMode(kKroInterpOff);
  EXPECT_EQ(KroInterp_PresentationHz(144), 0);
  KroInterp_SetMode(3);
  EXPECT_EQ(KroInterp_GetMode(), kKroInterpOff);

  // The forced rate wins over a 60 Hz display, without an upper limit.
  KroInterp_SetMode(kKroInterpLowLatency);
  setenv("KRO_INTERP_HZ", "144", 1);
  KroInterp_ResetRatesForTests();
  EXPECT_EQ(KroInterp_PresentationHz(60), 144);
  EXPECT_EQ(KroInterp_PicturesPerFrame(), 2);
  setenv("KRO_INTERP_HZ", "360", 1);
  KroInterp_ResetRatesForTests();
  EXPECT_EQ(KroInterp_PresentationHz(60), 360);
  setenv("KRO_INTERP_HZ", "90", 1);
  KroInterp_ResetRatesForTests();
  EXPECT_EQ(KroInterp_PresentationHz(60), 0) << "a forced rate below 100 is ignored";
  unsetenv("KRO_INTERP_HZ");
  KroInterp_ResetRatesForTests();
  KroInterp_SetMode(kKroInterpOff);
}

TEST(KroInterpOam, HighTableGivesXBitEightAndSize) {
  Ppu *ppu = ppu_init();
  ppu->oam[2 * 5] = 0x30FE;      // x low 0xFE, y 0x30
  ppu->oam[2 * 5 + 1] = 0x7123;  // tile 0x23, attribute 0x71
  ppu->high_oam[1] = 0x03 << 2;  // sprite 5: x bit 8 and large
  ppu->high_oam[1] |= 0x02 << 4; // sprite 6: large only
  KroInterpSprite s[128];
  KroInterp_DecodeOam(ppu, s);
  EXPECT_EQ(s[5].x, 0x1FE);
  EXPECT_EQ(s[5].y, 0x30);
  EXPECT_EQ(s[5].attr, 0x7123);
  EXPECT_EQ(s[5].large, 1);
  EXPECT_EQ(s[6].x, 0);
  EXPECT_EQ(s[6].large, 1);
  EXPECT_EQ(s[4].large, 0);
  ppu_free(ppu);
}

}  // namespace
