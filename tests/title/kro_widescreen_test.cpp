// The title's widescreen policy on a picture processor whose registers the
// tests set: the gameplay detector, the per-frame settings for each kind of
// screen, the setting and the launcher's aspect row.
#include "title/kro_widescreen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "title/launcher_records.h"
#include "mods/recomp_launcher_mod_provider.h"
#include "mods/snes_mod_runtime.h"
#include "platform/corvane_paths.h"
#include "runtime/ppu/ppu.h"
#include "support/test_support.h"
#include "title/kro_display.h"

namespace {

// State behind the fake display services: g_flag is what flag() reports and set_ws writes, and
// g_extra is the extra-column count. g_set_calls and g_set_value record set_ws, so a test can tell
// a real write from a flag changed directly.
int g_flag;
int g_extra;
int g_set_calls;
int g_set_value;
int flag() { return g_flag; }
// The fake reports the widescreen as active exactly when there are extra columns, so g_extra 0
// means an active-but-narrow frame is never produced.
bool active() { return g_extra > 0; }
int extra() { return g_extra; }
void set_ws(int on) {
  ++g_set_calls;
  g_set_value = on;
  g_flag = on;
}

// With every text null the parser yields its built-in defaults, which
// TextsGiveTheirDefaultsAndOverrides pins down.
KroWsSwitches defaults() { return KroWidescreen_ParseSwitches(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }

class KroWs : public testing::Test {
 protected:
  // Each test gets fresh fakes, its own picture processor in g_ppu, default switches and a reset
  // detector, so no gameplay latch or still count carries over from an earlier test.
  void SetUp() override {
    g_flag = g_extra = g_set_calls = 0;
    g_set_value = -1;
    // Fields follow KroDisplayServices' order: flag getter, setter, active test, two services left
    // null, then the extra-column getter.
    KroDisplayServices s{flag, set_ws, active, nullptr, nullptr, extra};
    KroDisplay_InstallServices(&s);
    // The global picture processor is swapped, not changed in place, so TearDown can restore the
    // saved pointer before freeing the test's own.
    saved_ = g_ppu;
    ppu_ = ppu_init();
    g_ppu = ppu_;
    SetSwitches(defaults());
    KroWidescreenReset();
    // A title screen: mode 1, BG1 and sprites on, narrow maps, full brightness.
    ppu_->reg.inidisp = 0x0F;
    ppu_->reg.bgmode = 0x01;
    ppu_->reg.tm = 0x11;
  }
  void TearDown() override {
    g_ppu = saved_;
    ppu_free(ppu_);
    // Null switches and null services undo SetUp, so code outside this fixture sees neither the
    // fakes nor this test's switches.
    KroWidescreen_SetSwitches(nullptr);
    KroDisplay_InstallServices(nullptr);
    KroWidescreenReset();
  }
  void SetSwitches(KroWsSwitches s) { KroWidescreen_SetSwitches(&s); }
  // Runs `n` detections; true when every one gave `want`.
  bool Detect(int n, bool want) {
    // Stops at the first detection that differs, so a false result does not say which call it was.
    for (int i = 0; i < n; ++i)
      if (KroStageGameplay() != want) return false;
    return true;
  }
  // Settings the per-frame set-up must overwrite or keep.
  void Dirty() {
    // Every value is non-zero, so a test can tell which fields the per-frame set-up cleared and
    // which it kept. SideArt, for example, expects ws_hud 12 and ws_hud_x1 200 to survive.
    PpuWidescreenSettings &ws = ppu_->ws;
    ws.ws_layer_clamp = 0x0F;
    ws.ws_layer_mask = 0x0F;
    ws.ws_bg3_widen_row0 = 5;
    ws.ws_bg3_widen_row1 = 9;
    ws.ws_hud_oam_first = 3, ws.ws_hud_oam_count = 4;
    ws.ws_hud_oam_first2 = 5, ws.ws_hud_oam_count2 = 6;
    ws.ws_hud = 12, ws.ws_hud_x0 = 8, ws.ws_hud_x1 = 200;
    ws.ws_elastic_band.count[0][2] = 1;
    ws.ws_elastic_band.row0[0][2] = 0;
    ws.ws_elastic_band.row1[0][2] = 10;
    ws.ignore_forced_blank = 7;
  }
  Ppu *ppu_ = nullptr;
  Ppu *saved_ = nullptr;
};

// The seven texts are, in order, noblank, hud, history, gate, oam, cull and stats. Null and ""
// give the same result. "0" turns each switch off and sets gate and cull to 0.
TEST(KroWsSwitches, TextsGiveTheirDefaultsAndOverrides) {
  KroWsSwitches d = defaults();
  EXPECT_TRUE(d.noblank);
  EXPECT_FALSE(d.hud);
  EXPECT_TRUE(d.history);
  EXPECT_EQ(d.gate, -1);
  EXPECT_TRUE(d.oam);
  EXPECT_EQ(d.cull, -1);
  EXPECT_FALSE(d.stats);
  KroWsSwitches empty = KroWidescreen_ParseSwitches("", "", "", "", "", "", "");
  EXPECT_TRUE(empty.noblank);  // empty counts as on
  EXPECT_FALSE(empty.hud);     // empty counts as off
  EXPECT_TRUE(empty.history);
  EXPECT_EQ(empty.gate, -1);
  EXPECT_TRUE(empty.oam);
  EXPECT_EQ(empty.cull, -1);
  EXPECT_FALSE(empty.stats);
  KroWsSwitches zero = KroWidescreen_ParseSwitches("0", "0", "0", "0", "0", "0", "0");
  EXPECT_FALSE(zero.noblank);
  EXPECT_FALSE(zero.hud);
  EXPECT_FALSE(zero.history);
  EXPECT_EQ(zero.gate, 0);
  EXPECT_FALSE(zero.oam);
  EXPECT_EQ(zero.cull, 0);
  EXPECT_FALSE(zero.stats);
  // Gate reads "x" as 1 and hud reads "yes" as on, so these switches do not require the text "1".
  // Cull takes the number itself, 64.
  KroWsSwitches on = KroWidescreen_ParseSwitches("1", "yes", "1", "x", "1", "64", "1");
  EXPECT_TRUE(on.hud);
  EXPECT_EQ(on.gate, 1);
  EXPECT_EQ(on.cull, 64);
  EXPECT_TRUE(on.stats);
  // A negative cull such as "-5" falls back to -1, the same as no text.
  EXPECT_EQ(KroWidescreen_ParseSwitches(nullptr, nullptr, nullptr, nullptr, nullptr, "-5", nullptr).cull, -1);
}

TEST_F(KroWs, BgScrollLatchesGameplayAndNinetyStillFramesEndIt) {
  // A still title screen never latches, even over 200 frames. A change in BG1's horizontal scroll
  // latches gameplay. The scroll's return to 0 is itself a move, so 90 still detections follow
  // before the 91st ends the stage.
  EXPECT_TRUE(Detect(200, false));  // a still title screen never latches
  ppu_->reg.bg_hofs[0] = 8;
  EXPECT_TRUE(KroStageGameplay());
  ppu_->reg.bg_hofs[0] = 0;  // back to the origin: a move, then still frames
  EXPECT_TRUE(KroStageGameplay());
  EXPECT_TRUE(Detect(90, true));
  EXPECT_FALSE(KroStageGameplay());  // the 91st still detection
  EXPECT_TRUE(Detect(5, false));
}

TEST_F(KroWs, ScrolledOrWideStagesStayGameplay) {
  // A map wider than 32 tiles keeps gameplay on with no still count. A scrolled layer holds it the
  // same way, and only the 0x400 offset, taken as the origin, lets the 90-frame count run out.
  ppu_->reg.bgsc[1] = 0x01;  // BG2's map 64 tiles wide
  EXPECT_TRUE(Detect(300, true));
  ppu_->reg.bgsc[1] = 0;
  ppu_->reg.bg_vofs[1] = 0x20;  // latched, scrolled away from the origin
  EXPECT_TRUE(Detect(300, true));
  ppu_->reg.bg_vofs[1] = 0x400;  // a multiple of 1024 counts as the origin
  EXPECT_TRUE(Detect(90, true));
  EXPECT_FALSE(KroStageGameplay());
}

TEST_F(KroWs, DarkFramesAreNotGameplayButKeepTheLatchAndStillCount) {
  EXPECT_FALSE(KroStageGameplay());
  ppu_->reg.bg_hofs[0] = 8;
  EXPECT_TRUE(KroStageGameplay());
  ppu_->reg.bg_hofs[0] = 0;
  EXPECT_TRUE(KroStageGameplay());
  EXPECT_TRUE(Detect(50, true));
  // Brightness 7 and 0, or the forced-blank bit with either brightness, make a frame dark. The
  // four dark frames neither end the latch nor add to the still count: 50 frames before and 40
  // after make the 90.
  for (uint8_t inidisp : {0x07, 0x00, 0x8F, 0x80}) {
    ppu_->reg.inidisp = inidisp;
    EXPECT_FALSE(KroStageGameplay()) << int(inidisp);
  }
  // Brightness 8 with the blank bit clear counts as lit again.
  ppu_->reg.inidisp = 0x08;
  EXPECT_TRUE(Detect(40, true));  // 90 still frames in all, counting on
  EXPECT_FALSE(KroStageGameplay());
}

TEST_F(KroWs, HighModesAndMissingLayersEndTheStage) {
  // Modes 3, 7 and 5 end the stage even on a wide map. They also clear the latch: back in mode 1
  // with narrow maps, the next detection is false rather than a still frame of a latched stage.
  for (uint8_t mode : {0x03, 0x07, 0x05}) {
    ppu_->reg.bgmode = 0x01;
    ppu_->reg.bgsc[0] = 0x01;
    EXPECT_TRUE(KroStageGameplay());
    ppu_->reg.bgmode = mode;
    EXPECT_FALSE(KroStageGameplay()) << int(mode);
    ppu_->reg.bgmode = 0x01;
    ppu_->reg.bgsc[0] = 0;
    EXPECT_FALSE(KroStageGameplay()) << "latch cleared by mode " << int(mode);
  }
  // Tile size and BG3 priority bits are not the mode: mode 1 stays gameplay.
  ppu_->reg.bgmode = 0x19;
  ppu_->reg.bgsc[0] = 0x01;
  EXPECT_TRUE(KroStageGameplay());
  // BG1 alone, sprites alone or neither ends the stage, so both bits of 0x11 are needed.
  for (uint8_t tm : {0x10, 0x01, 0x00}) {
    ppu_->reg.tm = tm;
    EXPECT_FALSE(KroStageGameplay()) << int(tm);
  }
}

// Gate 1 answers true through forced blank, mode 7 and even a null g_ppu. Gate 0 answers false for
// a wide-map mode 1 frame that would otherwise latch.
TEST_F(KroWs, GateForcesTheVerdict) {
  KroWsSwitches s = defaults();
  s.gate = 1;
  SetSwitches(s);
  ppu_->reg.inidisp = 0x80;
  ppu_->reg.bgmode = 7;
  EXPECT_TRUE(Detect(3, true));
  g_ppu = nullptr;
  EXPECT_TRUE(KroStageGameplay());
  g_ppu = ppu_;
  s.gate = 0;
  SetSwitches(s);
  ppu_->reg.inidisp = 0x0F;
  ppu_->reg.bgmode = 1;
  ppu_->reg.bgsc[0] = 1;
  EXPECT_TRUE(Detect(3, false));
}

TEST_F(KroWs, NoPictureProcessorIsNotGameplayAndConfiguresNothing) {
  // Without a picture processor, detection is false. Configuring a frame and the after-raster call
  // return without touching anything, and the live margin stays 0 despite 43 extra columns.
  g_ppu = nullptr;
  EXPECT_FALSE(KroStageGameplay());
  g_flag = 1;
  g_extra = 43;
  KroWidescreenConfigureFrame();
  KroWidescreenAfterRaster(nullptr, 1);
  EXPECT_EQ(KroWsLiveMargin(), 0);
}

// With widescreen off and noblank off, every setting Dirty wrote is cleared, including
// ignore_forced_blank, even on a gameplay frame.
TEST_F(KroWs, WidescreenOffClearsEverySetting) {
  KroWsSwitches s = defaults();
  s.noblank = false;
  SetSwitches(s);
  Dirty();
  ppu_->reg.bgsc[0] = 1;  // gameplay, but widescreen is off
  KroWidescreenConfigureFrame();
  const PpuWidescreenSettings &ws = ppu_->ws;
  EXPECT_EQ(ws.ws_layer_clamp, 0);
  EXPECT_EQ(ws.ws_layer_mask, 0);
  EXPECT_EQ(ws.ws_bg3_widen_row0, 0);
  EXPECT_EQ(ws.ws_hud_oam_count, 0);
  EXPECT_EQ(ws.ws_hud_oam_count2, 0);
  // Only the low seven bits of ws_hud are checked, so bit 7 is not pinned by this test.
  EXPECT_EQ(ws.ws_hud & 0x7F, 0);
  EXPECT_EQ(ws.ws_elastic_band.count[0][2], 0);
  EXPECT_EQ(ws.ignore_forced_blank, 0);
  // In the second pass the default switches turn noblank back on, which alone sets
  // ignore_forced_blank to 1; g_extra is still 0 from SetUp.
  g_flag = 1;  // on, but this frame has no extra columns
  Dirty();
  SetSwitches(defaults());
  KroWidescreenConfigureFrame();
  EXPECT_EQ(ws.ws_layer_clamp, 0);
  EXPECT_EQ(ws.ws_hud & 0x7F, 0);
  EXPECT_EQ(ws.ignore_forced_blank, 1);
}

// On a non-gameplay frame with 43 extra columns, the clamp mask is 7, bits 0 to 2. The HUD split
// from Dirty (12, 8..200) is kept, while the OAM ranges and the elastic band are cleared.
TEST_F(KroWs, SideArtClampsThreeLayersAndKeepsTheHudSplit) {
  g_flag = 1;
  g_extra = 43;
  Dirty();
  KroWidescreenConfigureFrame();  // the still title screen
  const PpuWidescreenSettings &ws = ppu_->ws;
  EXPECT_EQ(ws.ws_layer_clamp, 7);
  EXPECT_EQ(ws.ws_layer_mask, 0);
  EXPECT_EQ(ws.ws_bg3_widen_row0, 0);
  EXPECT_EQ(ws.ws_hud_oam_count, 0);
  EXPECT_EQ(ws.ws_hud_oam_count2, 0);
  EXPECT_EQ(ws.ws_hud, 12);
  EXPECT_EQ(ws.ws_hud_x1, 200);
  EXPECT_EQ(ws.ws_elastic_band.count[0][2], 0);
  EXPECT_EQ(ws.ignore_forced_blank, 1);
}

// Gameplay narrows the clamp to 4, bit 2 alone, the layer that the bg3-named fields widen.
TEST_F(KroWs, GameplayClampsOnlyTheHudLayerAndAnchorsItWhenAsked) {
  g_flag = 1;
  g_extra = 43;
  ppu_->reg.bgsc[0] = 1;
  Dirty();
  KroWidescreenConfigureFrame();
  const PpuWidescreenSettings &ws = ppu_->ws;
  EXPECT_EQ(ws.ws_layer_clamp, 4);
  EXPECT_EQ(ws.ws_layer_mask, 0);
  EXPECT_EQ(ws.ws_bg3_widen_row0, 0);
  EXPECT_EQ(ws.ws_hud_oam_count, 0);
  EXPECT_EQ(ws.ws_elastic_band.count[0][2], 0);  // no anchor without the HUD switch

  KroWsSwitches s = defaults();
  s.hud = true;
  SetSwitches(s);
  // The segment maps source columns 0..256 to a destination shifted by the capped extra count.
  // min(300, 272) = 272 gives -272..-16, keeping the width of 256. At 43 columns, dst_x0 is -43.
  g_extra = 300;  // anchored by at most 272 columns
  KroWidescreenConfigureFrame();
  EXPECT_EQ(ws.ws_bg3_widen_row0, 1);
  EXPECT_EQ(ws.ws_bg3_widen_row1, 48);
  ASSERT_EQ(ws.ws_elastic_band.count[0][2], 1);
  EXPECT_EQ(ws.ws_elastic_band.row0[0][2], 0);
  EXPECT_EQ(ws.ws_elastic_band.row1[0][2], 48);
  const PpuElasticSegment &seg = ws.ws_elastic_band.segments[0][2][0];
  EXPECT_EQ(seg.src_x0, 0);
  EXPECT_EQ(seg.src_x1, 256);
  EXPECT_EQ(seg.dst_x0, -272);
  EXPECT_EQ(seg.dst_x1, -16);
  g_extra = 43;
  KroWidescreenConfigureFrame();
  EXPECT_EQ(ws.ws_elastic_band.segments[0][2][0].dst_x0, -43);

  // The HUD switch on with no extra columns: no anchor.
  g_flag = 0;
  g_extra = 0;
  KroWidescreenConfigureFrame();
  EXPECT_EQ(ws.ws_bg3_widen_row0, 0);
  EXPECT_EQ(ws.ws_elastic_band.count[0][2], 0);
}

// The margin is 0 until gameplay latches, then equals the extra columns, 43. It is the smallest of
// the extra count, the 240 cap seen with 272 columns, and the cull switch (16 here). With oam off
// it is 0.
TEST_F(KroWs, ObjectMarginNeedsGameplayAndTakesTheSmallestCap) {
  g_flag = 1;
  g_extra = 43;
  EXPECT_EQ(KroWsLiveMargin(), 0);  // title screen
  ppu_->reg.bgsc[0] = 1;
  EXPECT_EQ(KroWsLiveMargin(), 43);
  g_extra = 272;
  EXPECT_EQ(KroWsObjectCullMargin(), 240);
  KroWsSwitches s = defaults();
  s.cull = 16;
  SetSwitches(s);
  EXPECT_EQ(KroWsLiveMargin(), 16);
  s.oam = false;
  SetSwitches(s);
  EXPECT_EQ(KroWsLiveMargin(), 0);
}

TEST_F(KroWs, SettingRefusesUnknownIndicesAndResetsTheAspect) {
  // Index 2 is refused before set_ws is called. Set(1) writes through set_ws and moves
  // g_kro_aspect from 3 to 1, and Get reads the flag back.
  EXPECT_FALSE(KroWidescreenSetting_Set(2));
  EXPECT_EQ(g_set_calls, 0);
  g_kro_aspect = 3;
  EXPECT_TRUE(KroWidescreenSetting_Set(1));
  EXPECT_EQ(g_set_value, 1);
  EXPECT_EQ(g_kro_aspect, 1);
  EXPECT_EQ(KroWidescreenSetting_Get(), 1);
  EXPECT_TRUE(KroWidescreenSetting_Set(0));
  EXPECT_EQ(KroWidescreenSetting_Get(), 0);
}

TEST_F(KroWs, LauncherRowWritesOnlyWhatThePlayerChanged) {
  // The row starts from the flag's value, 0. Setting the same 0 again writes nothing, so the 1 set
  // elsewhere survives. Only a changed value reaches set_ws.
  EXPECT_EQ(KroLauncherWidescreenGet(), 0);
  g_flag = 1;  // changed elsewhere meanwhile
  KroLauncherWidescreenSet(0);  // the row untouched
  EXPECT_EQ(g_set_calls, 0);
  EXPECT_EQ(g_flag, 1);
  KroLauncherWidescreenSet(1);
  EXPECT_EQ(g_set_calls, 1);
  EXPECT_EQ(g_set_value, 1);
}

// Off, the frame is 256x224 whatever the window. On at 1920x1080 it is 342 wide, which matches 256
// scaled from 4:3 to 16:9 (341.3) rounded up. Aspect 0 follows the 2560x1080 window and gives 456
// (455.1 rounded up).
TEST_F(KroWs, PrepareFrameGivesTheWidescreenWidthWhenOn) {
  int w = 0, h = 0;
  KroPrepareFrame(1920, 1080, &w, &h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 224);
  g_flag = 1;
  KroPrepareFrame(1920, 1080, &w, &h);
  EXPECT_EQ(w, 342);
  g_kro_aspect = 0;
  KroPrepareFrame(2560, 1080, &w, &h);
  EXPECT_EQ(w, 456);
  // Null outputs are accepted.
  KroPrepareFrame(1920, 1080, nullptr, nullptr);
}

// A provider table whose widescreen feature lists the given options.
struct FakeOptions {
  // options is what the getter serves by index; package and feature record the ids of the last
  // request.
  std::vector<std::pair<std::string, std::string>> options;  // id, value
  std::string package, feature;
};
FakeOptions g_fake;

// Checks that the provider's user pointer is passed through, and records the ids asked for. It
// returns 0 for an index outside the list; otherwise it copies id and value, cut to the output
// fields' sizes.
int fake_option_get(void *user, const char *package_id, const char *feature_id, int index,
                    RecompLauncherCModOption *out) {
  EXPECT_EQ(user, &g_fake);
  g_fake.package = package_id;
  g_fake.feature = feature_id;
  if (index < 0 || index >= int(g_fake.options.size())) return 0;
  snprintf(out->id, sizeof out->id, "%s", g_fake.options[size_t(index)].first.c_str());
  snprintf(out->value, sizeof out->value, "%s", g_fake.options[size_t(index)].second.c_str());
  return 1;
}

void other_activation(void) {}

TEST_F(KroWs, PluginIsRegisteredBeforeMain) {
  // The id is taken by the title's activation before any test runs.
  EXPECT_EQ(snes_mod_register_activation_plugin("thistlemoor.widescreen", other_activation), 0);
  // Offering the registered id to a different function returns 0, while offering the same function
  // again returns 1.
  EXPECT_EQ(snes_mod_register_activation_plugin("thistlemoor.widescreen", KroWidescreenActivateMod), 1);
}

// Only an option whose id is exactly "aspect" counts, so "aspects" is ignored. 21:9, 16:9 and 32:9
// give 2, 1 and 3. When several aspect options are present the last wins, and 4:3, an unknown
// value or no option gives 0. Each case switches the flag on and asks for the same package and
// feature.
TEST_F(KroWs, PluginTakesTheAspectOptionAndSwitchesWidescreenOn) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> options;
    int aspect;
  } cases[] = {
      {"21:9", {{"aspect", "21:9"}}, 2},
      {"16:9 among others", {{"hud", "on"}, {"aspect", "16:9"}, {"aspects", "32:9"}}, 1},
      {"32:9", {{"aspect", "32:9"}}, 3},
      {"4:3 is the output's own", {{"aspect", "4:3"}}, 0},
      {"the last aspect wins", {{"aspect", "32:9"}, {"aspect", "nonsense"}}, 0},
      {"no aspect option", {{"hud", "on"}}, 0},
  };
  RecompLauncherCModProvider provider{};
  provider.user_data = &g_fake;
  provider.feature_option_get = fake_option_get;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_flag = 0;
    g_set_calls = 0;
    // The aspect starts at 1 each time, so a result of 0 shows the activation wrote it.
    g_kro_aspect = 1;
    g_fake.options = c.options;
    KroWidescreenActivateWith(&provider);
    EXPECT_EQ(g_kro_aspect, c.aspect);
    EXPECT_EQ(g_flag, 1);
    EXPECT_EQ(g_fake.package, "thistlemoor.enhancement.widescreen");
    EXPECT_EQ(g_fake.feature, "widescreen");
  }
  // No provider, or one without the getter: the output's own aspect.
  RecompLauncherCModProvider bare{};
  for (const RecompLauncherCModProvider *p : {static_cast<const RecompLauncherCModProvider *>(nullptr),
                                              static_cast<const RecompLauncherCModProvider *>(&bare)}) {
    g_flag = 0;
    g_kro_aspect = 1;
    KroWidescreenActivateWith(p);
    EXPECT_EQ(g_kro_aspect, 0);
    EXPECT_EQ(g_flag, 1);
  }
  // The next activation's reset takes back what the plugin switched on.
  KroWidescreenResetMod();
  // The reset restores the flag and the aspect of 1 held before the last activation.
  EXPECT_EQ(g_flag, 0);
  EXPECT_EQ(g_kro_aspect, 1);
}

// A start without the mod runs the reset too: the player's own setting
// stays, and the configuration file is not rewritten.
TEST_F(KroWs, PluginResetKeepsThePlayersOwnWidescreen) {
  // The flag was set directly with no activation before it, so the reset leaves it at 1 and makes
  // no set_ws call.
  g_flag = 1;
  KroWidescreenResetMod();
  EXPECT_EQ(g_flag, 1);
  EXPECT_EQ(g_set_calls, 0);
}

// The expected path appends assets/icon.png straight to the executable directory, so that
// directory is returned with its trailing separator. The icon path is set even though the file
// does not exist.
TEST(KroLauncherHook, IconBesideTheExecutableEvenWhenMissing) {
  char dir[1024] = "";
  ASSERT_TRUE(corvane_exe_dir_path("", dir, sizeof dir));
  const std::string want = std::string(dir) + "assets/icon.png";
  ASSERT_FALSE(testsupport::file_exists(want)) << "the test wants the file missing";
  RecompLauncherCSeed seed, before;
  // Filling the seed with one byte pattern and keeping a copy lets the memcmp below catch any
  // field other than icon_path that the call changes.
  memset(&seed, 0x5A, sizeof seed);
  memcpy(&before, &seed, sizeof seed);
  KroConfigureLauncher(&seed);
  ASSERT_NE(seed.icon_path, nullptr);
  EXPECT_EQ(std::string(seed.icon_path), want);
  // Nothing else changes.
  seed.icon_path = before.icon_path;
  EXPECT_EQ(memcmp(&seed, &before, sizeof seed), 0);
  // A null seed is accepted.
  KroConfigureLauncher(nullptr);
}

}  // namespace
