// The widescreen setters with their clamps and refusals, and the switch
// that overrides the extra columns.
#include <cstdlib>
#include <vector>

#include "ppu_fixture.h"
#include "runtime/ppu/ppu_sprites.h"
#include "runtime/ppu/ppu_widescreen.h"

using PpuWidescreen = PpuFixture;

// Every case runs from default settings: the loop assigns a fresh PpuWidescreenSettings before
// calling the case's setter lambda, then hands the same settings to its predicate, so no case sees
// what an earlier one stored.
TEST_F(PpuWidescreen, SettersStoreWhatTheirClampsAllow) {
  PpuWidescreenSettings &ws = ppu->ws;
  // Both members are captureless lambdas in the table below, which is why plain function pointers
  // can hold them.
  struct Case {
    const char *what;
    void (*set)(Ppu *);
    bool (*holds)(const PpuWidescreenSettings &);
  };
  // The expected values follow from the clamps, for example the shift range (120, 20) runs past
  // 128 and keeps 128 - 120 = 8 entries, and the margin 20 drops to 16.
  const Case cases[] = {
      {"extra space 300 is stored as 272 on every side", [](Ppu *p) { PpuSetExtraSpace(p, 300); },
       [](const PpuWidescreenSettings &w) {
         return w.ws_extra_space == 272 && w.ws_extra_left == 272 && w.ws_extra_right == 272;
       }},
      {"centred extra space draws no side columns", [](Ppu *p) { PpuSetExtraSpaceCentered(p, 64); },
       [](const PpuWidescreenSettings &w) {
         return w.ws_extra_space == 64 && w.ws_extra_left == 0 && w.ws_extra_right == 0;
       }},
      {"side space clamps to 0..extra space and the margin to 16",
       [](Ppu *p) {
         // The extra space is set first because it is the upper bound of the side clamp: -5 rises
         // to 0 and 400 falls to 100.
         PpuSetExtraSpace(p, 100);
         PpuSetExtraSideSpace(p, -5, 400, 20);
       },
       [](const PpuWidescreenSettings &w) {
         return w.ws_extra_left == 0 && w.ws_extra_right == 100 && w.ws_side_margin == 16;
       }},
      {"HUD split needs a nonzero x0 for its rows but keeps the columns",
       [](Ppu *p) { PpuSetWidescreenHudSplit(p, 40, 0, 200); },
       [](const PpuWidescreenSettings &w) {
         // With x0 of 0 the row count is dropped from both the low seven bits of ws_hud and
         // ws_hud_oam_rows, yet x0 and x1 are written as given.
         return (w.ws_hud & 0x7F) == 0 && w.ws_hud_oam_rows == 0 && w.ws_hud_x0 == 0 && w.ws_hud_x1 == 200;
       }},
      {"HUD split rows keep 7 bits and the always-visible bit stays",
       [](Ppu *p) {
         // The always-visible bit is set before the split, so the check shows the split keeps bit
         // 7: 200 masked to seven bits is 200 & 0x7F = 72, stored in ws_hud beside 0x80 and in
         // ws_hud_oam_rows.
         PpuSetWidescreenHudAlwaysVisible(p, 1);
         PpuSetWidescreenHudSplit(p, 200, 8, 248);
       },
       [](const PpuWidescreenSettings &w) {
         return w.ws_hud == (0x80 | 72) && w.ws_hud_oam_rows == 72 && w.ws_hud_x0 == 8 && w.ws_hud_x1 == 248;
       }},
      {"HUD OAM band keeps all 8 row bits", [](Ppu *p) { PpuSetWsHudOamBand(p, 200, 8, 248); },
       [](const PpuWidescreenSettings &w) { return w.ws_hud_oam_rows == 200; }},
      {"OAM shift count at most 128", [](Ppu *p) { PpuSetWsHudOamShift(p, 300); },
       [](const PpuWidescreenSettings &w) { return w.ws_hud_oam_first == 0 && w.ws_hud_oam_count == 128; }},
      {"OAM shift range (120, 20) is cut to 8", [](Ppu *p) { PpuSetWsHudOamShiftRange(p, 120, 20); },
       [](const PpuWidescreenSettings &w) { return w.ws_hud_oam_first == 120 && w.ws_hud_oam_count == 8; }},
      {"OAM shift range from 130 clears it",
       [](Ppu *p) {
         // A valid range is stored first, so the zeros after the second call show that a first
         // index of 130 clears the range instead of leaving it as it was.
         PpuSetWsHudOamShiftRange(p, 10, 5);
         PpuSetWsHudOamShiftRange(p, 130, 5);
       },
       [](const PpuWidescreenSettings &w) { return w.ws_hud_oam_first == 0 && w.ws_hud_oam_count == 0; }},
      {"second OAM range with count 0 clears it",
       [](Ppu *p) {
         // Same pattern for the second range: a count of 0 must erase the stored (10, 5), not be
         // ignored.
         PpuSetWsHudOamShiftRange2(p, 10, 5);
         PpuSetWsHudOamShiftRange2(p, 10, 0);
       },
       [](const PpuWidescreenSettings &w) { return w.ws_hud_oam_first2 == 0 && w.ws_hud_oam_count2 == 0; }},
      {"BG3 widen range (48, 16) runs from row 48 to the bottom",
       [](Ppu *p) { PpuSetWidescreenBg3WidenRange(p, 48, 16); },
       [](const PpuWidescreenSettings &w) { return w.ws_bg3_widen_row0 == 48 && w.ws_bg3_widen_row1 == 0; }},
      {"BG3 widen range (16, 48)", [](Ppu *p) { PpuSetWidescreenBg3WidenRange(p, 16, 48); },
       [](const PpuWidescreenSettings &w) { return w.ws_bg3_widen_row0 == 16 && w.ws_bg3_widen_row1 == 48; }},
      {"layer mask keeps 4 bits", [](Ppu *p) { PpuSetWidescreenLayerMask(p, 0xF5); },
       [](const PpuWidescreenSettings &w) { return w.ws_layer_mask == 5; }},
      {"window expansion keeps 6 layer bits and 2 window bits",
       [](Ppu *p) { PpuSetWidescreenWindowExpansion(p, 0xFF, 0xFF); },
       [](const PpuWidescreenSettings &w) {
         // 0xFF in both arguments shows the masks: 0x3F for the six layer bits, 3 for the two
         // window bits.
         return w.ws_window_expand_layers == 0x3F && w.ws_window_expand_windows == 3;
       }},
      {"an anchor band with x0 = 0 is stored as zeros",
       [](Ppu *p) {
         // The first call stores a band for layer 1, so the zeros read back afterwards come from
         // the slot call with x0 = 0 overwriting slot 0 of layer 1.
         PpuSetWidescreenLayerAnchorBand(p, 1, 10, 20, 8, 200);
         PpuSetWidescreenLayerAnchorBandSlot(p, 0, 1, 10, 20, 0, 200);
       },
       [](const PpuWidescreenSettings &w) {
         return w.ws_anchor_band.row1[0][1] == 0 && w.ws_anchor_band.x1[0][1] == 0;
       }},
      {"a world mirror with world_x0 >= world_x1 is stored as zeros",
       [](Ppu *p) { PpuSetWidescreenLayerWorldMirrorBandSlot(p, 1, 0, 10, 20, 500, 400); },
       [](const PpuWidescreenSettings &w) {
         // Slot 1 of layer 0 is given world_x0 500 and world_x1 400; the inverted range leaves the
         // slot zeroed.
         return w.ws_world_mirror_band.row1[1][0] == 0 && w.ws_world_mirror_band.world_x0[1][0] == 0;
       }},
      {"a layer above 3 changes nothing",
       [](Ppu *p) {
         // Layers 4 and 7 are out of range, so the predicate checks that all four layer entries
         // are still zero.
         PpuSetWidescreenLayerMarginGap(p, 4, 9, 9);
         PpuSetWidescreenLayerClampBand(p, 7, 1, 9);
       },
       [](const PpuWidescreenSettings &w) {
         for (int l = 0; l < 4; l++)
           if (w.ws_margin_gap.left[l] || w.ws_clamp_band.row1[l]) return false;
         return true;
       }},
      {"mode 2 capture takes layers 0 and 1 only",
       [](Ppu *p) {
         // Layer 1 is accepted and makes the getter return a capture; the later request for layer
         // 2 returns 0 and leaves mode2_layer_capture at 0.
         EXPECT_EQ(PpuSetMode2LayerCapture(p, 1), 2);
         EXPECT_NE(PpuGetMode2LayerCapture(p), nullptr);
         EXPECT_EQ(PpuSetMode2LayerCapture(p, 2), 0);
       },
       [](const PpuWidescreenSettings &w) { return w.mode2_layer_capture == 0; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ws = PpuWidescreenSettings{};
    c.set(ppu);
    EXPECT_TRUE(c.holds(ws));
  }
  // Checked after the loop: the last case's refused layer-2 request left the getter with nothing
  // to return.
  EXPECT_EQ(PpuGetMode2LayerCapture(ppu), nullptr);
}

// Many frame rules are stored, then a second PpuSetExtraSpace call is made; the copy in before
// lets the HUD word be compared whole.
TEST_F(PpuWidescreen, ExtraSpaceClearsTheFrameRulesButNotTheHudOrBindings) {
  PpuSetExtraSpace(ppu, 32);
  PpuSetWidescreenLayerClamp(ppu, 1);
  PpuSetWidescreenLayerMirror(ppu, 2);
  PpuSetWidescreenLayerRepeat(ppu, 4);
  PpuSetWidescreenLayerRepeatBand(ppu, 0, 1, 50);
  PpuSetWidescreenLayerStretchBand(ppu, 1, 1, 50);
  PpuSetWidescreenLayerAnchorBand(ppu, 0, 1, 50, 8, 200);
  PpuSetWidescreenLayerMarginGap(ppu, 1, 3, 4);
  PpuSetWidescreenLayerViewportInset(ppu, 2, 5, 6);
  PpuSetWidescreenWindowExpansion(ppu, 1, 1);
  // The segment maps the whole console row 0..256 onto -32..288, that is, stretched 32 columns out
  // on each side.
  const PpuElasticSegment seg = {0, 256, -32, 288};
  PpuSetWidescreenLayerElasticBand(ppu, 0, 1, 50, &seg, 1);
  PpuSetWidescreenHudSplit(ppu, 30, 8, 248);
  PpuSetWidescreenBg3Widen(ppu, 40);
  PpuSetWidescreenLayerMask(ppu, 3);
  const PpuWidescreenSettings before = ppu->ws;
  PpuSetExtraSpace(ppu, 16);
  const PpuWidescreenSettings &ws = ppu->ws;
  // ORing the fields checks that every one of them is zero with a single comparison.
  EXPECT_EQ(ws.ws_layer_clamp | ws.ws_layer_mirror | ws.ws_layer_repeat, 0);
  EXPECT_EQ(ws.ws_repeat_band.row1[0] | ws.ws_stretch_band.row1[1] | ws.ws_anchor_band.x1[0][0], 0);
  EXPECT_EQ(ws.ws_margin_gap.left[1] | ws.ws_viewport_inset.right[2] | ws.ws_window_expand_layers, 0);
  EXPECT_EQ(ws.ws_elastic_band.count[0][0], 0);
  // The HUD, its columns, the BG3 widen row and the layer mask come through the second call
  // unchanged.
  EXPECT_EQ(ws.ws_hud, before.ws_hud);
  EXPECT_EQ(ws.ws_hud_x1, 248);
  EXPECT_EQ(ws.ws_bg3_widen_row0, 40);
  EXPECT_EQ(ws.ws_layer_mask, 3);
}

// Slot 3 of layer 1 takes a valid two-segment band: left half to -32..128, right half to 128..288.
TEST_F(PpuWidescreen, ElasticBandsAreStoredWholeOrNotAtAll) {
  const PpuElasticSegment good[2] = {{0, 128, -32, 128}, {128, 256, 128, 288}};
  PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, good, 2);
  const auto &b = ppu->ws.ws_elastic_band;
  EXPECT_EQ(b.count[3][1], 2);
  EXPECT_EQ(b.segments[3][1][1].dst_x1, 288);

  struct Bad {
    const char *what;
    PpuElasticSegment seg[2];
    int count;
    uint8_t row0, row1;
  };
  const Bad bad[] = {
      {"second segment starts left of the first's end", {{0, 128, -32, 128}, {128, 256, 100, 288}}, 2, 10, 20},
      {"source beyond 256", {{0, 257, 0, 256}, {}}, 1, 10, 20},
      {"negative source", {{-1, 10, 0, 10}, {}}, 1, 10, 20},
      {"empty destination", {{0, 10, 5, 5}, {}}, 1, 10, 20},
      {"no rows", {{0, 10, 0, 10}, {}}, 1, 20, 20},
      {"count 0", {{0, 10, 0, 10}, {}}, 0, 10, 20},
      {"count 9", {{0, 10, 0, 10}, {}}, 9, 10, 20},
  };
  for (const Bad &c : bad) {
    SCOPED_TRACE(c.what);
    // The good band is stored again before every bad one, so each refusal must clear the slot
    // rather than skip the write.
    PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, good, 2);
    PpuElasticSegment seg[9];
    // All nine entries are filled, copying the first segment beyond index 1, so the count-9 case
    // fails on its count alone and not on unset segments.
    for (int i = 0; i < 9; i++) seg[i] = c.seg[i < 2 ? i : 0];
    PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, c.row0, c.row1, seg, c.count);
    EXPECT_EQ(b.count[3][1], 0);
    EXPECT_EQ(b.row1[3][1], 0);
    EXPECT_EQ(b.segments[3][1][0].dst_x1, 0);
  }
  // A null segment pointer with a count of 1 is refused in the same way, leaving the slot empty.
  PpuSetWidescreenLayerElasticBandSlot(ppu, 3, 1, 10, 20, nullptr, 1);
  EXPECT_EQ(b.count[3][1], 0);
  // Slot 6 does not exist; with slot 3 already cleared, slots 0 to 5 of layer 1 must all stay
  // empty.
  PpuSetWidescreenLayerElasticBandSlot(ppu, 6, 1, 10, 20, good, 2);  // no slot 6
  for (int s = 0; s < 6; s++) EXPECT_EQ(b.count[s][1], 0);
}

// Side space 30 left and 20 right inside extra space 40; the split arguments after the rows are
// the left range l0..l1 and the right range r0..r1 in console columns.
TEST_F(PpuWidescreen, SplitBandBuildsItsSegmentsFromTheSidesSetNow) {
  PpuSetExtraSpace(ppu, 40);
  PpuSetExtraSideSpace(ppu, 30, 20, 0);
  const auto &b = ppu->ws.ws_elastic_band;
  auto seg = [&](int k) {
    const PpuElasticSegment &s = b.segments[2][0][k];
    return std::vector<int>{s.src_x0, s.src_x1, s.dst_x0, s.dst_x1};
  };
  // l0 = 0 and r1 = 256 give three segments: 0..40 stretched to -30..40, 40..200 unchanged,
  // 200..256 stretched to 200..276, as 256 + 20 = 276.
  ASSERT_TRUE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 2, 0, 1, 100, 0, 40, 200, 256));
  ASSERT_EQ(b.count[2][0], 3);
  EXPECT_EQ(seg(0), (std::vector<int>{0, 40, -30, 40}));  // l0 = 0: L stretched from the edge
  EXPECT_EQ(seg(1), (std::vector<int>{40, 200, 40, 200}));
  EXPECT_EQ(seg(2), (std::vector<int>{200, 256, 200, 276}));

  // Now l0 = 8 and r0..r1 = 40..200: 0..8 shifts 30 left to -30..-22, 8..40 stretches to -22..40,
  // 40..200 stretches to 40..220, and 200..256 shifts 20 right to 220..276.
  ASSERT_TRUE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 2, 0, 1, 100, 8, 40, 40, 200));
  ASSERT_EQ(b.count[2][0], 4);
  EXPECT_EQ(seg(0), (std::vector<int>{0, 8, -30, -22}));
  EXPECT_EQ(seg(1), (std::vector<int>{8, 40, -22, 40}));
  EXPECT_EQ(seg(2), (std::vector<int>{40, 200, 40, 220}));
  EXPECT_EQ(seg(3), (std::vector<int>{200, 256, 220, 276}));

  // Both ranges empty (9..9) leave one unchanged segment covering the whole row.
  ASSERT_TRUE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 2, 0, 1, 100, 9, 9, 9, 9));
  ASSERT_EQ(b.count[2][0], 1);
  EXPECT_EQ(seg(0), (std::vector<int>{0, 256, 0, 256}));

  // One range only, overlapping ranges, a right range past 256, no rows.
  EXPECT_FALSE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 2, 0, 1, 100, 0, 40, 9, 9));
  // A refusal also clears the slot: the single segment from the call before is gone.
  EXPECT_EQ(b.count[2][0], 0);
  EXPECT_FALSE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 2, 0, 1, 100, 0, 60, 50, 100));
  EXPECT_FALSE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 2, 0, 1, 100, 0, 60, 100, 300));
  EXPECT_FALSE(PpuSetWidescreenLayerElasticSplitBandSlot(ppu, 2, 0, 100, 100, 0, 40, 200, 256));
  EXPECT_EQ(b.count[2][0], 0);
}

// The overlay stride must be one the renderer fills: 1026 and 3204 are refused, 3200 accepted, and
// slot 5 is refused.
TEST_F(PpuWidescreen, SurfaceBindersRefuseWhatTheRendererCannotFill) {
  std::vector<uint32_t> big(3200 / 4 * 240 * 4 + 16);
  const uint64_t bytes = big.size() * 4;
  // Overlay surfaces and captures.
  EXPECT_FALSE(PpuBindOverlaySurface(ppu, 0, big.data(), bytes, 1026));
  EXPECT_FALSE(PpuBindOverlaySurface(ppu, 0, big.data(), bytes, 3204));
  EXPECT_FALSE(PpuBindOverlaySurface(ppu, 5, big.data(), bytes, 1024));
  EXPECT_TRUE(PpuBindOverlaySurface(ppu, 0, big.data(), bytes, 3200));
  // The capture starts at x -300 with width 100: x0 is clamped to -272, x1 is -300 + 100 = -200,
  // and y1 is 10 + 50 = 60.
  ASSERT_TRUE(PpuSetOverlayCapture(ppu, 0, -300, 10, 100, 50, 1));
  const PpuOverlayCapture &c = ppu->overlay_capture[0];
  EXPECT_EQ(c.x0, -272);
  EXPECT_EQ(c.x1, -200);
  EXPECT_EQ(c.y0, 10);
  EXPECT_EQ(c.y1, 60);
  EXPECT_EQ(c.exclusive, 1);
  // -400 + 100 = -300 lies wholly left of -272, so clipping leaves nothing; the next call is
  // refused for its zero width.
  EXPECT_FALSE(PpuSetOverlayCapture(ppu, 0, -400, 10, 100, 50, 0));  // nothing left after clipping
  EXPECT_FALSE(PpuSetOverlayCapture(ppu, 1, 0, 0, 0, 10, 0));
  // Unbinding with a null surface also clears capture 0.
  EXPECT_TRUE(PpuBindOverlaySurface(ppu, 0, nullptr, 0, 0));
  EXPECT_EQ(ppu->overlay_capture[0].x1, 0);

  // Mode 7 HD.
  const uint64_t pitch = 12800;
  // The pitch is width 800 times scale 4 times 4 bytes, 12800, and the size covers height 240
  // times scale 4, 960 rows.
  EXPECT_TRUE(PpuBindMode7HdSurface(ppu, big.data(), pitch * 960, pitch, 800, 240, 4));
  EXPECT_EQ(ppu->m7hd_surface.scale, 4u);
  struct Bad {
    const char *what;
    uint64_t size, pitch;
    uint32_t width, height, scale;
  };
  const Bad bad[] = {
      {"odd width", pitch * 960, pitch, 257, 240, 4},      {"width 800 + 2", pitch * 960, pitch, 802, 240, 4},
      {"width 254", pitch * 960, pitch, 254, 240, 4},      {"pitch below width x scale x 4", pitch * 960, 12796, 800, 240, 4},
      {"size one byte short", pitch * 960 - 1, pitch, 800, 240, 4}, {"scale 5", pitch * 960, pitch, 800, 240, 5},
      {"scale 0", pitch * 960, pitch, 800, 240, 0},        {"height 241", pitch * 964, pitch, 800, 241, 4},
      {"height 0", pitch * 960, pitch, 800, 0, 4},         {"pitch not a multiple of 4", pitch * 960, pitch + 2, 800, 240, 4},
      {"a pitch whose product overflows", UINT64_MAX, UINT64_MAX / 4 * 4, 800, 240, 4},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_FALSE(PpuBindMode7HdSurface(ppu, big.data(), b.size, b.pitch, b.width, b.height, b.scale));
    // Each refused binding must leave the accepted 800-wide surface in place.
    EXPECT_EQ(ppu->m7hd_surface.width, 800u);  // the old binding stays
  }
  // Two bytes past the start of the buffer is not aligned for uint32_t, and the binding is
  // refused.
  EXPECT_FALSE(PpuBindMode7HdSurface(ppu, reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(big.data()) + 2),
                                     pitch * 960, pitch, 800, 240, 4));
  EXPECT_FALSE(PpuBindMode7HdSurface(nullptr, big.data(), pitch * 960, pitch, 800, 240, 4));
  // An all-zero binding with null pixels is accepted and unbinds the surface.
  EXPECT_TRUE(PpuBindMode7HdSurface(ppu, nullptr, 0, 0, 0, 0, 0));
  EXPECT_EQ(ppu->m7hd_surface.pixels, nullptr);

  // The line enhancer forgets its context without a callback.
  int ctx = 0;
  // A null callback leaves the context pointer null even though one was passed.
  PpuSetWidescreenLineEnhancer(ppu, nullptr, &ctx);
  EXPECT_EQ(ppu->line_enhancer_context, nullptr);
  // A null Ppu is passed here, and the call is expected to return normally.
  PpuSetIgnoreForcedBlank(nullptr, 1);  // accepted
}

TEST(PpuWidescreenSwitch, ExtraOverrideIsParsedOnceAndCapped) {
  // Null and empty text give -1, a negative value is kept, and anything above 272 is capped to
  // 272.
  EXPECT_EQ(PpuWsExtraParse(nullptr), -1);
  EXPECT_EQ(PpuWsExtraParse(""), -1);
  EXPECT_EQ(PpuWsExtraParse("-8"), -8);
  EXPECT_EQ(PpuWsExtraParse("999"), 272);
  EXPECT_EQ(PpuWsExtraParse("64"), 64);
  // The first read is kept: a later change of the variable has no effect.
  setenv("CORVANE_WS_EXTRA", "999", 1);
  // This is the first read in the process, made after setenv, so 999 is read and capped to 272;
  // later setenv and unsetenv calls must not change the kept value.
  const int32_t first = PpuWsExtraOverride();
  EXPECT_EQ(first, 272);  // nothing else in this program reads it earlier
  setenv("CORVANE_WS_EXTRA", "-8", 1);
  EXPECT_EQ(PpuWsExtraOverride(), first);
  unsetenv("CORVANE_WS_EXTRA");
  EXPECT_EQ(PpuWsExtraOverride(), first);
}

// The per-frame sprite history judges motion on x as the evaluation places
// the sprite: with right widescreen columns a step from 250 to 260 is a move
// (the sprite stays visible there), without them 260 wraps to -252, a jump.
TEST_F(PpuWidescreen, SpriteHistoryPlacesXAsTheEvaluationDoes) {
  // Each case places sprite 0 in two frames and expects one motion value for it.
  struct Case {
    const char *what;
    int extra;            // extra columns on each side
    int right_hint;       // -1: right hints unknown, else sprite 0's bit
    int from, to;         // 9-bit OAM x of two frames
    int motion;
  } cases[] = {
      {"into the right columns", 64, -1, 250, 260, 4},
      {"into the right columns, hinted there", 64, 1, 250, 260, 4},
      {"into the right columns, hinted away", 64, 0, 250, 260, 0},
      {"past the right columns wraps", 64, -1, 250, 330, 0},
      {"no widescreen: 260 wraps", 0, -1, 250, 260, 0},
      {"in from the left edge", 64, -1, 500, 2, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A full reset per case, then fresh extra space and cleared right hints, so no history or hint
    // carries over.
    ppu_reset(ppu);
    PpuSetExtraSpace(ppu, c.extra);
    ppu->ws.ws_oam_right_hints = PpuOamHints{};
    // The right hints are only marked valid when the case gives a bit for sprite 0.
    if (c.right_hint >= 0) {
      ppu->ws.ws_oam_right_hints.valid = 1;
      ppu->ws.ws_oam_right_hints.bits[0] = static_cast<uint8_t>(c.right_hint);
    }
    // OAM word 0 gets y 100 in its high byte and the low eight bits of x below; bit 8 of x goes to
    // bit 0 of high_oam[0], the other bits kept. For example, 260 is 0x104: low byte 0x04 and bit
    // 8 set.
    auto place = [&](int x) {
      ppu->oam[0] = static_cast<uint16_t>((100 << 8) | (x & 0xFF));
      ppu->high_oam[0] = static_cast<uint8_t>((ppu->high_oam[0] & ~1) | ((x >> 8) & 1));
    };
    place(c.from);
    PpuResetWidescreenOamHistory(ppu);
    ppu_sprites_update_history(ppu, 0);
    ppu_sprites_update_history(ppu, 120);
    place(c.to);
    ppu_sprites_update_history(ppu, 0);  // the next frame
    EXPECT_EQ(ppu->oam_motion[0], c.motion);
  }
}
