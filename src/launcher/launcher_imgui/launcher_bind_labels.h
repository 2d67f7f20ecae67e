// Texts of stored gamepad binding codes, and the auto map that walks a
// player's binding rows one capture after another.
//
// Codes: 1..99 a button (code - 1); 100..999 an axis (code - 100) / 2, even
// codes its negative direction; above 1000 a chord, bit b of (code - 1000)
// for button b; anything else is unbound.
#pragma once
#include <cstddef>

struct LauncherModel;

// snprintf semantics: writes the text of `code` into out, returns its length.
int settings_pad_label(int code, char *out, size_t size);
// SDL's short name of a gamepad button with the launcher's words for a few
// ("select", "l1", "r1", "l3", "r3"); "button" when SDL has none.
const char *settings_pad_button_label(int button);

// One auto map over the edited player's rows. `order` (may be null) maps a
// step to a row; `count` rows are walked.
struct BindAutoMap {
  int step = -1;    // the next row to start, negative while none runs
  int player = -1;  // the player it runs for
};
bool bind_automap_running(const BindAutoMap &a, int player);
void bind_automap_start(BindAutoMap &a, int player);
void bind_automap_stop(BindAutoMap &a);
// One frame of a running auto map. Ends it on Escape or once every row was
// started and no capture is left; otherwise, while no capture runs (and, in
// gamepad mode with a known pad, once that pad is at rest), starts the next
// row's capture. True while it still runs.
bool bind_automap_frame(BindAutoMap &a, LauncherModel *m, int count, const int *order, bool gamepad,
                        bool escape_pressed);
// The row the status line names: the row of the last started step.
int bind_automap_current_row(const BindAutoMap &a, int count, const int *order);
