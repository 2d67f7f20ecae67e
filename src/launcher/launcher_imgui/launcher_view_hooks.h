// What the settings and controller screens use of the front end's shared
// state (the loop's pad list and pictures, the main window's layout flags,
// the current theme) and of the pick requests, in one place.
#pragma once
#include <cstddef>

#include "launcher/launcher_gamepad_info.h"

struct LauncherModel;
struct LauncherTheme;

namespace views {

using PickDone = void (*)(LauncherModel *m, const char *path);

// A file, save-file or folder pick; `done` runs once with a path, or with
// null when the pick was cancelled.
void PickFile(LauncherModel *m, const char *title, const char *const *patterns, int count, const char *description,
              PickDone done);
void PickSaveFile(LauncherModel *m, const char *title, const char *const *patterns, int count,
                  const char *description, PickDone done);
void PickFolder(LauncherModel *m, const char *title, PickDone done);
void PickBios(LauncherModel *m, const char *title);
// The connected pads the loop keeps.
int Pads(const LauncherGamepadInfo **pads);
// The main window's layout this frame.
bool SettingsTwoColumns();
bool *SaveFillHeight();
// The theme the front end draws with (null outside the loop).
const LauncherTheme *CurrentTheme();
// A loaded picture ("pad", "pad_analog", "pad_digital", "memcard", "tpak",
// "cart0".."cart4"): GL name and size; false when it is not loaded.
bool Picture(const char *which, unsigned *texture, int *width, int *height);

}  // namespace views

namespace views {
// The bindings card's auto map: the step (-1: none) and the player, kept
// where the loop reads them to keep gamepad navigation off meanwhile.
int &AutoMapStep();
int &AutoMapPlayer();
}  // namespace views
