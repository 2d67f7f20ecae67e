// The title's widescreen policy: which screens may show new content in the
// extra columns (gameplay stages scroll a large map; title screens, menus and
// cut scenes keep side art), the picture processor's widescreen settings for
// each kind of screen, the shadow map's end-of-frame step, and the widescreen
// setting. Main thread only.
#pragma once
#include <cstdint>

struct RecompLauncherCSeed;
struct RecompLauncherCModProvider;

// 0 = the output's own aspect, 1 = 16:9, 2 = 21:9, 3 = 32:9.
extern int32_t g_kro_aspect;

// The environment switches that steer the policy, read once on first use.
struct KroWsSwitches {
  bool noblank;  // draw through forced blank
  bool hud;      // anchor the top HUD to the widened picture's left edge
  bool history;  // keep the shadow map's history off and follow BG1/BG2 scroll
  int gate;      // -1 detect, 0 never gameplay, 1 always gameplay
  bool oam;      // grant objects a margin in the extra columns
  int cull;      // object margin cap; below 0 none
  bool stats;    // shadow map margin statistics every 600 frames
};
// The switches as the given texts (null = unset) make them.
KroWsSwitches KroWidescreen_ParseSwitches(const char *noblank, const char *hud, const char *history,
                                          const char *gate, const char *oam, const char *cull, const char *stats);
// Tests: use these switches (null: read the environment again on next use).
void KroWidescreen_SetSwitches(const KroWsSwitches *switches);

// Aspect 16:9, detector state cleared.
void KroWidescreenReset(void);
int KroWidescreenSetting_Get(void);
// Refuses an index above 1 (false, nothing changes).
bool KroWidescreenSetting_Set(int index);

// Whether the current stage is gameplay; every call advances the detector.
bool KroStageGameplay(void);
// Before the frame's picture: the picture processor's widescreen settings.
void KroWidescreenConfigureFrame(void);
// After the frame's picture: the shadow map's frame update.
void KroWidescreenAfterRaster(uint32_t *pixels, uint32_t frame);

// Columns (0..240) objects may use in the extra columns this frame.
int KroWsLiveMargin(void);
int KroWsObjectCullMargin(void);

// Descriptor hooks.
void KroPrepareFrame(int output_w, int output_h, int *frame_w, int *frame_h);
void KroBeginFrame(uint32_t frame);
void KroEndFrame(uint32_t *pixels, uint32_t frame);
int KroLauncherWidescreenGet(void);
void KroLauncherWidescreenSet(int index);
// Before the launcher opens: the seed's window icon becomes "assets/icon.png"
// beside the executable.
int KroConfigureLauncher(RecompLauncherCSeed *seed);

// The trusted plugin "thistlemoor.widescreen", registered with the mod
// runtime before main. The reset runs at every activation; the activation
// switches widescreen on with the aspect of the widescreen feature's
// "aspect" option ("16:9" 1, "21:9" 2, "32:9" 3, else 0).
void KroWidescreenResetMod(void);
void KroWidescreenActivateMod(void);
// The activation reading its option from `provider` (null: none).
void KroWidescreenActivateWith(const RecompLauncherCModProvider *provider);
