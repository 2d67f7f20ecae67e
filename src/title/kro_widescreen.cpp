#include "title/kro_widescreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "title/launcher_records.h"
#include "mods/recomp_launcher_mod_provider.h"
#include "mods/snes_mod_runtime.h"
#include "platform/corvane_paths.h"
#include "platform/switches.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_widescreen.h"
#include "runtime/ppu/ws_shadow.h"
#include "title/kro_display.h"
#include "title/kro_options.h"

int32_t g_kro_aspect = 1;

namespace {

// A latched stage ends after this many still frames at scroll origin: a
// static screen drawn with the gameplay layers.
constexpr int32_t kStillLimit = 90;

struct {
  uint8_t qor_stage;
  uint16_t qor_last_h = 0xFFFF;
  int32_t qor_still_frames;

  bool switches_read;
  KroWsSwitches sw;

  int debug = -1;  // CORVANE_WS_DEBUG; -1: not read yet
  uint32_t debug_frames;
  uint32_t stats_calls;
  int qor_ws_seeded;

  char window_icon_path[1024];
  // Set while widescreen is on because the plugin switched it on.
  bool mod_switched_on;
} s_ws;

const KroWsSwitches &sw() {
  if (!s_ws.switches_read) {
    s_ws.sw = KroWidescreen_ParseSwitches(switch_get(Switch::CORVANE_WS_NOBLANK), switch_get(Switch::CORVANE_WS_HUD),
                                       switch_get(Switch::CORVANE_WS_HISTORY), switch_get(Switch::CORVANE_WS_GATE),
                                       switch_get(Switch::CORVANE_WS_OAM), switch_get(Switch::CORVANE_WS_CULL),
                                       switch_get(Switch::CORVANE_WS_STATS));
    s_ws.switches_read = true;
  }
  return s_ws.sw;
}

bool on_unless_zero(const char *v) { return !v || v[0] != '0'; }
bool on_when_set_nonzero(const char *v) { return v && v[0] && v[0] != '0'; }

// What every kind of screen starts from: no HUD sprites moved, no BG3 band.
void clear_hud(Ppu *ppu) {
  PpuSetWidescreenLayerMask(ppu, 0);
  PpuSetWidescreenBg3Widen(ppu, 0);
  PpuSetWsHudOamShiftRange(ppu, 0, 0);
  PpuSetWsHudOamShiftRange2(ppu, 0, 0);
}

void clear_bg3_band(Ppu *ppu) { PpuSetWidescreenLayerElasticBand(ppu, 2, 0, 0, nullptr, 0); }

}  // namespace

KroWsSwitches KroWidescreen_ParseSwitches(const char *noblank, const char *hud, const char *history,
                                          const char *gate, const char *oam, const char *cull, const char *stats) {
  KroWsSwitches s{};
  s.noblank = on_unless_zero(noblank);
  s.hud = on_when_set_nonzero(hud);
  s.history = on_unless_zero(history);
  s.gate = !gate || !gate[0] ? -1 : gate[0] == '0' ? 0 : 1;
  s.oam = on_unless_zero(oam);
  s.cull = cull && cull[0] ? atoi(cull) : -1;
  if (s.cull < 0) s.cull = -1;
  s.stats = on_when_set_nonzero(stats);
  return s;
}

void KroWidescreen_SetSwitches(const KroWsSwitches *switches) {
  s_ws.switches_read = switches != nullptr;
  if (switches) s_ws.sw = *switches;
  else s_ws.debug = -1;
}

void KroWidescreenReset(void) {
  g_kro_aspect = 1;
  s_ws.qor_stage = 0;
  s_ws.qor_last_h = 0xFFFF;
  s_ws.qor_still_frames = 0;
}

int KroWidescreenSetting_Get(void) { return KroDisplay_IsWidescreenEnabled() ? 1 : 0; }

bool KroWidescreenSetting_Set(int index) {
  if (index > 1) return false;
  KroWidescreenReset();
  if (index == 1) g_kro_aspect = 1;
  KroDisplay_SetWidescreenEnabled(index == 1);
  return true;
}

bool KroStageGameplay(void) {
  const KroWsSwitches &s = sw();
  if (s.gate >= 0) return s.gate == 1;
  Ppu *ppu = g_ppu;
  // Forced blank or a fade below brightness 8: not judged, nothing forgotten.
  if (!ppu || (ppu->reg.inidisp & 0x88) != 0x08) return false;
  const PpuRegisters &r = ppu->reg;
  uint16_t h = r.bg_hofs[0];
  bool moved = s_ws.qor_last_h != 0xFFFF && s_ws.qor_last_h != h;
  s_ws.qor_last_h = h;
  if ((r.bgmode & 7) >= 3 || !(r.tm & 0x01) || !(r.tm & 0x10)) {
    s_ws.qor_stage = 0;
    s_ws.qor_still_frames = 0;
    return false;
  }
  bool wide = (r.bgsc[0] & 1) || (r.bgsc[1] & 1);
  if (wide || moved) s_ws.qor_stage = 1;
  bool result = s_ws.qor_stage != 0;
  bool scrolled = (r.bg_hofs[0] & 0x3FF) || (r.bg_hofs[1] & 0x3FF) || (r.bg_vofs[0] & 0x3FF) ||
                  (r.bg_vofs[1] & 0x3FF);
  if (!result || wide || moved || scrolled) {
    s_ws.qor_still_frames = 0;
    return result;
  }
  if (s_ws.qor_still_frames++ < kStillLimit) return true;
  s_ws.qor_stage = 0;
  return false;
}

void KroWidescreenConfigureFrame(void) {
  Ppu *ppu = g_ppu;
  if (!ppu) return;
  const KroWsSwitches &s = sw();
  if (!KroDisplay_IsWidescreenEnabled() || !KroDisplay_IsWidescreenActive()) {
    PpuSetWidescreenLayerClamp(ppu, 0);
    clear_hud(ppu);
    PpuSetWidescreenHudSplit(ppu, 0, 0, 0);
    clear_bg3_band(ppu);
    PpuSetIgnoreForcedBlank(ppu, 0);
    PpuSetWidescreenLineEnhancer(ppu, nullptr, nullptr);
    PpuSetIgnoreForcedBlank(ppu, s.noblank);
    return;
  }
  if (!KroStageGameplay()) {
    // Side art: BG1..BG3 fill the extra columns under the clamp policy. The
    // HUD split stays as it is.
    PpuSetWidescreenLayerClamp(ppu, 7);
    clear_hud(ppu);
    clear_bg3_band(ppu);
    PpuSetIgnoreForcedBlank(ppu, s.noblank);
    PpuSetWidescreenLineEnhancer(ppu, nullptr, nullptr);
    return;
  }
  // Gameplay: BG1 and BG2 are drawn from their maps and the shadow map; only
  // the HUD layer BG3 is clamped.
  PpuSetWidescreenLayerClamp(ppu, 4);
  clear_hud(ppu);
  clear_bg3_band(ppu);
  PpuSetWidescreenLineEnhancer(ppu, nullptr, nullptr);
  PpuSetIgnoreForcedBlank(ppu, s.noblank);

  int extra = KroDisplay_WsExtra();
  if (s.hud && extra > 0) {
    // Move the top HUD left by the extra columns, to the widened picture's edge.
    int e = std::min(extra, 272);
    PpuSetWidescreenBg3WidenRange(ppu, 1, 48);
    PpuElasticSegment seg{0, 256, int16_t(-e), int16_t(256 - e)};
    PpuSetWidescreenLayerElasticBand(ppu, 2, 0, 48, &seg, 1);
  } else {
    PpuSetWidescreenBg3Widen(ppu, 0);
    clear_bg3_band(ppu);
  }

  const PpuRegisters &r = ppu->reg;
  if (s.history) {
    for (int layer = 0; layer < 2; ++layer) {
      WsShadowSetWorld(layer, r.bg_hofs[layer], r.bg_vofs[layer]);
      WsShadowSetScroll(layer, r.bg_hofs[layer], r.bg_vofs[layer]);
      WsShadowSetRetainHistory(layer, 0);
    }
  }

  if (s_ws.debug < 0) s_ws.debug = switch_get(Switch::CORVANE_WS_DEBUG) != nullptr;
  if (s_ws.debug) {
    if (s_ws.debug_frames++ % 60 == 0)
      fprintf(stderr, "[qor-ws] mode=%d inidisp=%02X en=%02X bgXsc=%02X/%02X/%02X h=%u/%u v=%u/%u extra=%d stage=1\n",
              r.bgmode & 7, r.inidisp, r.tm, r.bgsc[0], r.bgsc[1], r.bgsc[2], unsigned(r.bg_hofs[0]),
              unsigned(r.bg_hofs[1]), unsigned(r.bg_vofs[0]), unsigned(r.bg_vofs[1]), extra);
  }
}

void KroWidescreenAfterRaster(uint32_t *, uint32_t) {
  if (g_ppu && KroDisplay_IsWidescreenEnabled()) WsShadowFrame(g_ppu, 0, 0);
  if (!sw().stats || ++s_ws.stats_calls % 600 != 0) return;
  WsShadowMarginStats a{}, b{};
  WsShadowGetMarginStats(0, &a);
  WsShadowGetMarginStats(1, &b);
  auto c = [](const WsShadowMarginStats &m, int i) { return (unsigned long long)m.counters[i]; };
  fprintf(stderr,
          "[ws] bg1 w=%llu/%llu e=%llu/%llu raw=%llu/%llu fold=%llu/%llu | bg2 w=%llu/%llu e=%llu/%llu "
          "raw=%llu/%llu fold=%llu/%llu\n",
          c(a, 0), c(a, 1), c(a, 2), c(a, 3), c(a, 10), c(a, 11), c(a, 6), c(a, 7), c(b, 0), c(b, 1), c(b, 2),
          c(b, 3), c(b, 10), c(b, 11), c(b, 6), c(b, 7));
}

int KroWsLiveMargin(void) {
  const KroWsSwitches &s = sw();
  if (!s.oam || !KroDisplay_IsWidescreenEnabled() || !KroDisplay_IsWidescreenActive()) return 0;
  if (!KroStageGameplay()) return 0;
  int extra = KroDisplay_WsExtra();
  if (extra <= 0) return 0;
  // The cap compares without sign, so "no cap" (-1) never wins.
  unsigned m = std::min(unsigned(extra), unsigned(s.cull));
  return int(std::min(m, 240u));
}

int KroWsObjectCullMargin(void) { return KroWsLiveMargin(); }

void KroPrepareFrame(int output_w, int output_h, int *frame_w, int *frame_h) {
  if (frame_h) *frame_h = 224;
  if (!frame_w) return;
  *frame_w = KroDisplay_IsWidescreenEnabled()
                 ? KroDisplay_ComputeFrameWidth(g_kro_aspect, output_w, output_h, KroDisplay_ConfigAspect())
                 : 256;
}

void KroBeginFrame(uint32_t frame) {
  KroOptions_OnSimFrame(frame);
  KroWidescreenConfigureFrame();
}

void KroEndFrame(uint32_t *pixels, uint32_t frame) { KroWidescreenAfterRaster(pixels, frame); }

int KroLauncherWidescreenGet(void) {
  s_ws.qor_ws_seeded = KroWidescreenSetting_Get();
  return s_ws.qor_ws_seeded;
}

// Only a row the player changed is written back, so a launcher that did not
// touch it cannot undo a change made elsewhere meanwhile.
void KroLauncherWidescreenSet(int index) {
  if (index != s_ws.qor_ws_seeded) KroWidescreenSetting_Set(index);
  s_ws.qor_ws_seeded = index;
}

// [SECTION] Launcher icon

// Whether the icon file exists is the launcher's concern: the path is handed
// over either way; only one that does not fit leaves the seed alone.
int KroConfigureLauncher(RecompLauncherCSeed *seed) {
  if (!seed) return 0;
  if (corvane_exe_dir_path("assets/icon.png", s_ws.window_icon_path, sizeof s_ws.window_icon_path))
    seed->icon_path = s_ws.window_icon_path;
  return 0;
}

// [SECTION] Mod plugin

namespace {

constexpr const char *kPluginId = "thistlemoor.widescreen";
constexpr const char *kPackageId = "thistlemoor.enhancement.widescreen";
constexpr const char *kFeatureId = "widescreen";

int aspect_choice(const char *value) {
  if (!strcmp(value, "16:9")) return 1;
  if (!strcmp(value, "21:9")) return 2;
  if (!strcmp(value, "32:9")) return 3;
  return 0;
}

struct RegisterWidescreenPlugin {
  RegisterWidescreenPlugin() {
    snes_mod_register_reset_callback(KroWidescreenResetMod);
    snes_mod_register_activation_plugin(kPluginId, KroWidescreenActivateMod);
  }
} KroRegisterWidescreenPlugin;

}  // namespace

// Every activation starts from here. Only a widescreen the plugin itself
// switched on is switched off again: the player's own Widescreen setting
// survives a start without the mod.
void KroWidescreenResetMod(void) {
  KroWidescreenReset();
  if (s_ws.mod_switched_on) KroDisplay_SetWidescreenEnabled(false);
  s_ws.mod_switched_on = false;
}

void KroWidescreenActivateWith(const RecompLauncherCModProvider *provider) {
  int choice = 0;
  if (provider && provider->feature_option_get) {
    RecompLauncherCModOption option;
    for (int i = 0;; i++) {
      memset(&option, 0, sizeof option);
      if (!provider->feature_option_get(provider->user_data, kPackageId, kFeatureId, i, &option)) break;
      option.id[sizeof option.id - 1] = 0;
      option.value[sizeof option.value - 1] = 0;
      if (!strcmp(option.id, "aspect")) choice = aspect_choice(option.value);
    }
  }
  KroWidescreenReset();
  g_kro_aspect = choice;
  KroDisplay_SetWidescreenEnabled(true);
  s_ws.mod_switched_on = true;
}

void KroWidescreenActivateMod(void) { KroWidescreenActivateWith(snes_mod_runtime_launcher_provider_c()); }
