// Scripted checks of the save-state browser run from the main loop at a
// frame named by a switch: open it with the Select+R chord, show it over the
// frozen picture, save and load through its own controls, close it and
// reset. Messages start "[overlay_selftest] ". Main thread only.
#pragma once
#include <cstdint>

// Reads OVERLAY_SELFTEST, _SAVEONLY, _SAVELOAD and _LOADAT once.
void OverlaySelftestConfigure(void);
// Runs the checks whose frame has come (each once).
void OverlaySelftestMainTick(uint32_t frame);
// Whether a check failed so far.
bool OverlaySelftestFailed(void);
void OverlaySelftestResetForTests(void);
