/*
 * Turns stored gamepad binding codes into display text and steps the auto map through a player's
 * binding rows. settings_pad_label decodes a code by its range into button, axis-direction or
 * chord text, using settings_pad_button_label for SDL's names with a few launcher words swapped
 * in. The auto map functions share one BindAutoMap whose step is negative while idle.
 * bind_automap_frame advances it one capture at a time through the model's capture calls, and
 * bind_automap_current_row reads back the row of the last started step.
 */
#include "launcher/launcher_imgui/launcher_bind_labels.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"

const char *settings_pad_button_label(int button) {
  const char *name =
      button >= 0 && button < SDL_GAMEPAD_BUTTON_COUNT ? SDL_GetGamepadStringForButton((SDL_GamepadButton)button)
                                                        : nullptr;
  // Out-of-range indices and buttons SDL cannot name both fall back to "button".
  if (!name || !*name)
    return "button";
  static const struct {
    const char *sdl, *ours;
  } kWords[] = {{"back", "select"},       {"leftstick", "l3"}, {"rightstick", "r3"},
                {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};
  for (const auto &w : kWords)
    if (!strcmp(name, w.sdl))
      return w.ours;
  return name;
}

int settings_pad_label(int code, char *out, size_t size) {
  // Codes start at 1 so that 0 can mean unbound: code 1 is button 0, code 5 is button 4.
  if (code >= 1 && code <= 99)
    return snprintf(out, size, "%s", settings_pad_button_label(code - 1));
  if (code >= 100 && code <= 999) {
    // Two codes per axis, with the code's parity picking the sign: 100 is axis 0 '-', 101 is axis
    // 0 '+', 103 is axis 1 '+'. Axes past SDL's count, such as 999 giving 449, print "axis".
    int axis = (code - 100) / 2;
    const char *name =
        axis < SDL_GAMEPAD_AXIS_COUNT ? SDL_GetGamepadStringForAxis((SDL_GamepadAxis)axis) : nullptr;
    return snprintf(out, size, "%s%c", name && *name ? name : "axis", (code & 1) ? '+' : '-');
  }
  // Exactly 1000, as well as 0 and negatives, fall through to "(unbound)".
  if (code > 1000) {
    // Code 1005 gives mask 5, so the labels of buttons 0 and 2 are joined with " + ".
    unsigned mask = (unsigned)(code - 1000);
    char joined[96] = "";
    size_t len = 0;
    for (int b = 0; b < 32; b++) {
      if (!(mask & (1u << b)))
        continue;
      int n = snprintf(joined + len, sizeof(joined) - len, "%s%s", len ? " + " : "", settings_pad_button_label(b));
      if (n < 0 || (size_t)n >= sizeof(joined) - len) {
        // snprintf has already written a terminated, cut-short text, so len is pinned to the
        // buffer's end and the walk stops.
        len = sizeof(joined) - 1;
        break;
      }
      len += (size_t)n;
    }
    return snprintf(out, size, "%s", joined);
  }
  return snprintf(out, size, "%s", "(unbound)");
}

bool bind_automap_running(const BindAutoMap &a, int player) { return a.step >= 0 && a.player == player; }
void bind_automap_start(BindAutoMap &a, int player) {
  a.step = 0;
  a.player = player;
}
void bind_automap_stop(BindAutoMap &a) {
  a.step = -1;
  a.player = -1;
}

static int RowAt(int step, int count, const int *order) {
  // Steps outside 0..count-1 map to row 0 rather than reading past order.
  if (step < 0 || step >= count)
    return 0;
  return order ? order[step] : step;
}

bool bind_automap_frame(BindAutoMap &a, LauncherModel *m, int count, const int *order, bool gamepad,
                        bool escape_pressed) {
  if (a.step < 0)
    return false;
  bool capturing = m->capture_active;
  // The last row ends when its capture has taken an input; a capture cut
  // short by Escape ends the walk too.
  if (escape_pressed || (a.step >= count && !capturing)) {
    bind_automap_stop(a);
    return false;
  }
  if (capturing || a.step >= count)
    return true;
  // Clamps the edited player to 0..7 before indexing pad_instance, so -1 reads player 0.
  int p = m->edit_player < 0 ? 0 : m->edit_player > 7 ? 7 : m->edit_player;
  // Waits while the known pad still has input held, so the press that ended the last capture is
  // not taken as the next row's binding.
  if (gamepad && m->pad_instance[p] != 0 && !launcher_input_gamepad_at_rest((uint32_t)m->pad_instance[p]))
    return true;
  int row = RowAt(a.step, count, order);
  if (gamepad)
    launcher_model_begin_pad_capture(m, row);
  else
    launcher_model_begin_capture(m, row);
  // After this, step counts the rows already started, which is why the current row is read at step
  // - 1.
  a.step++;
  return true;
}

int bind_automap_current_row(const BindAutoMap &a, int count, const int *order) {
  // Before any row has started (step 0 or -1), this gives row 0.
  return RowAt(a.step - 1, count, order);
}
