// [SECTION] Controller settings, binding capture and the fixed label tables.
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"

using namespace lm;

namespace {

// Labels for the twelve button rows; launcher_button_name reads them by index and gives "?" for
// any index outside 0..11.
const char *const kButtonNames[12] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
// Eighteen hotkey labels, one per index that launcher_model_begin_hk_capture accepts (0..17);
// launcher_hotkey_name gives "?" outside that range.
const char *const kHotkeyNames[18] = {"Fullscreen",     "Reset",           "Pause",          "Pause (dimmed)",
                                      "Fast-forward",   "Window bigger",   "Window smaller", "Volume up",
                                      "Volume down",    "FPS readout",     "Toggle renderer", "Solar level up",
                                      "Solar level down", "Resume live solar", "Rewind",      "Save states menu",
                                      "Open launcher",  "Fast-forward toggle"};
// Eight view labels read by launcher_view_name, which gives "?" for an index outside 0..7.
const char *const kViewNames[8] = {"Dashboard", "Settings", "Controller", "Netplay",
                                   "Mods",      "Assist Tools", "Credits", "Lobby"};
// Indexed by the source values kept in SourceP: 0 none, 1 keyboard, 2 gamepad.
const char *const kSourceNames[3] = {"None", "Keyboard", "Gamepad"};
// Map-all order: step k captures button row kPsxMapAllOrder[k], so the 24 steps (0..23) visit
// every row 0..23 once. For example, step 4 captures row 16 and step 8 captures row 6.
const int kPsxMapAllOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

// Pad types are changed only when the profile offers them and they may be selected; both flags
// must hold.
bool PadTypesApply(const LauncherModel *m) { return m->pad_type_offered && m->pad_type_selectable; }
// True when the profile supplies a non-empty list of pad modes. Pad type choices are then checked
// against that list, and each listed mode sets its own active button count.
bool PadModeList(const LauncherModel *m) {
  return m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0;
}

// Pad type of player 1 for player 1, of player 2 for every other player.
int &PadTypeOf(LauncherModel *m, int player) { return m->settings.PadMode[player <= 0 ? 0 : 1]; }

// Arms a binding capture for one row and slot. Camera, assist and hotkey captures are turned off
// so only one kind is live. pad decides which result is taken: launcher_model_set_captured_pad
// when true, launcher_model_set_captured_key when false.
void StartCapture(LauncherModel *m, int row, int slot, bool pad) {
  m->capture_active = true;
  m->capture_row = row;
  m->capture_slot = slot;
  m->capture_started = true;
  m->camera_capture = false;
  m->capture_assist = false;
  m->hotkey_capture = false;
  m->capture_pad = pad;
}

// The player's mapping mode for map-all: gamepad when its source is a pad
// with a GUID.
bool MapAllUsesPad(const LauncherModel *m) {
  // Source 2 is a gamepad, and an empty GUID counts as no pad.
  int p = Player(m->edit_player);
  return m->settings.SourceP[p] == 2 && m->settings.GuidP[p][0];
}

// Starts map-all's capture for one row. A row at or past the current mode's active button count
// starts nothing: whatever capture is armed stays armed, and it is only switched to pad input when
// the player maps with a pad. For example, with 16 active buttons, rows 16..23 start nothing.
void MapAllCapture(LauncherModel *m, int row) {
  bool pad = MapAllUsesPad(m);
  m->map_all_pad = pad;
  if (row < launcher_model_active_button_count(m, m->edit_player)) {
    StartCapture(m, row, 0, pad);
  } else if (pad && m->capture_active) {
    m->capture_pad = true;
  }
}

}  // namespace

// Picks the player whose bindings are edited and switches the screen to the controller view.
void launcher_model_open_config(LauncherModel *m, int player) {
  m->edit_player = Player(player);
  m->view = kViewController;
}

// With a mode list, only a listed value is stored and anything else is ignored. Without one, types
// fold to 1 (type 0 or 1) or 2 (anything higher). A keyboard source accepts only 2, so asking for
// type 0 on a keyboard changes nothing.
void launcher_model_set_pad_mode(LauncherModel *m, int player, int type) {
  if (!PadTypesApply(m))
    return;
  player = Player(player);
  if (PadModeList(m)) {
    for (int k = 0; k < m->profile->pad_mode_count; k++)
      if (m->profile->pad_modes[k].value == type) {
        // PadTypeOf shares one slot among every player after the first, so this also changes
        // players 3 and up.
        PadTypeOf(m, player) = type;
        return;
      }
    return;
  }
  int want = type <= 1 ? 1 : 2;
  if (m->settings.SourceP[player] == 1 && want != 2)
    return;
  PadTypeOf(m, player) = want;
}

// Starts from the profile's button count, or 12 with no profile. With a mode list, the
// active_buttons of the mode matching this player's pad type replace it; the last match wins and
// no match keeps the profile count. The result is clamped to 0..24, the size of the map-all order.
int launcher_model_active_button_count(const LauncherModel *m, int player) {
  int rows = m->profile ? m->profile->pad_button_count : 12;
  if (PadModeList(m)) {
    int type = m->settings.PadMode[Player(player) <= 0 ? 0 : 1];
    for (int k = 0; k < m->profile->pad_mode_count; k++)
      if (m->profile->pad_modes[k].value == type)
        rows = m->profile->pad_modes[k].active_buttons;
  }
  return Clamp(rows, 0, 24);
}

// Cycles the source none -> keyboard -> gamepad -> none. When pad types apply without a mode list,
// a keyboard forces type 2 and a gamepad type 1, the same pairing launcher_model_set_source uses.
// Returns the player index as normalised.
int launcher_model_cycle_player_src(LauncherModel *m, int player) {
  player = Player(player);
  int &src = m->settings.SourceP[player];
  src = src == 0 ? 1 : src == 1 ? 2 : 0;
  if (PadTypesApply(m) && !PadModeList(m)) {
    if (src == 1)
      PadTypeOf(m, player) = 2;
    else if (src == 2)
      PadTypeOf(m, player) = 1;
  }
  return player;
}

// Returns the stored value after clamping, e.g. 98 with delta +5 gives 100.
int launcher_model_deadzone_delta(LauncherModel *m, int player, int delta) {
  int &dz = m->settings.DeadzoneP[Player(player)];
  dz = Clamp(dz + delta, 0, 100);
  return dz;
}
void launcher_model_set_deadzone(LauncherModel *m, int player, int value) {
  m->settings.DeadzoneP[Player(player)] = Clamp(value, 0, 100);
}

// type is clamped to 0..2. A gamepad records its instance, its name (defaulting to "Gamepad") and
// its GUID; any other source clears all three. Returns the pad type forced by the source (2 for
// keyboard, 1 for gamepad), or 0 when none was forced.
int launcher_model_set_source(LauncherModel *m, int player, int type, int instance, const char *name,
                              const char *guid) {
  player = Player(player);
  type = Clamp(type, 0, 2);
  m->settings.SourceP[player] = type;
  if (type == 2) {
    m->pad_instance[player] = instance;
    // The settings hold the instance plus one, so 0 there stays free for "no pad", which is what
    // the else branch writes.
    m->settings.PadInstance[player] = instance + 1;
    Copy(m->pad_name[player], name ? name : "Gamepad");
    Copy(m->settings.GuidP[player], sizeof(m->settings.GuidP[player]), guid);
  } else {
    m->pad_instance[player] = 0;
    m->settings.PadInstance[player] = 0;
    m->pad_name[player][0] = 0;
    m->settings.GuidP[player][0] = 0;
  }
  if (PadTypesApply(m) && !PadModeList(m)) {
    if (type == 1) {
      PadTypeOf(m, player) = 2;
      return 2;
    }
    if (type == 2) {
      PadTypeOf(m, player) = 1;
      return 1;
    }
  }
  return 0;
}

// Ignored unless a mouse is offered. Either way, player 1 becomes a keyboard source with its pad
// identity cleared and, as for keyboards elsewhere, pad type 2; only then is the mouse flag set or
// cleared.
void launcher_model_set_mouse_source(LauncherModel *m, int on) {
  if (!m->mouse_offered)
    return;
  m->settings.SourceP1 = 1;
  m->pad_instance[0] = 0;
  m->settings.PadInstance[0] = 0;
  m->pad_name[0][0] = 0;
  m->settings.GuidP1[0] = 0;
  if (PadTypesApply(m) && !PadModeList(m))
    m->settings.PadMode[0] = 2;
  m->settings.MouseSource = on ? 1 : 0;
}
void launcher_model_set_mouse_sensitivity(LauncherModel *m, float value) {
  // Kept within 0.01..0.5 whatever the caller passes.
  m->settings.MouseSensitivity = ClampF(value, 0.01f, 0.5f);
}
void launcher_model_toggle_mouse_invert_x(LauncherModel *m) { m->settings.MouseInvertX = !m->settings.MouseInvertX; }
void launcher_model_toggle_mouse_invert_y(LauncherModel *m) { m->settings.MouseInvertY = !m->settings.MouseInvertY; }
// Only indices 0..2 are stored, and any negative code is stored as -1.
void launcher_model_set_mouse_bind(LauncherModel *m, int index, int code) {
  if (index >= 0 && index < 3)
    m->settings.MouseBind[index] = code < 0 ? -1 : code;
}
// Ignored unless gyro is offered; otherwise clamped to 0.25..4.0.
void launcher_model_set_gyro_sensitivity(LauncherModel *m, float value) {
  if (m->gyro_offered)
    m->settings.GyroSensitivity = ClampF(value, 0.25f, 4.0f);
}

// Turning skipping off takes effect at once; turning it on only opens a confirmation, completed by
// launcher_model_skip_confirm or dropped by launcher_model_skip_cancel.
void launcher_model_request_skip_toggle(LauncherModel *m) {
  if (m->settings.SkipLauncher)
    m->settings.SkipLauncher = 0;
  else
    m->skip_confirm = true;
}
void launcher_model_skip_confirm(LauncherModel *m) {
  m->settings.SkipLauncher = 1;
  m->skip_confirm = false;
}
void launcher_model_skip_cancel(LauncherModel *m) { m->skip_confirm = false; }

// Arms a keyboard capture on slot 0 when row is in range, and otherwise changes nothing. The row
// count is returned in both cases.
int launcher_model_begin_capture(LauncherModel *m, int row) {
  int rows = ProfileRows(m);
  if (row >= 0 && row < rows)
    StartCapture(m, row, 0, false);
  return rows;
}
// Any slot other than 1 becomes 0. Returns the slot used, or the row count when the row is out of
// range and nothing was armed.
int launcher_model_begin_capture_slot(LauncherModel *m, int row, int slot) {
  int rows = ProfileRows(m);
  if (row < 0 || row >= rows)
    return rows;
  slot = slot == 1 ? 1 : 0;
  StartCapture(m, row, slot, false);
  return slot;
}
// An out-of-range row does not start a capture, but a capture already armed is switched to pad
// input.
int launcher_model_begin_pad_capture(LauncherModel *m, int row) {
  int rows = ProfileRows(m);
  if (row >= 0 && row < rows)
    StartCapture(m, row, 0, true);
  else if (m->capture_active)
    m->capture_pad = true;
  return rows;
}

// Only the "psx" profile has map-all. Step 0 captures row 0, which is kPsxMapAllOrder[0]. With no
// active buttons, map-all is flagged but nothing is armed.
void launcher_model_begin_map_all(LauncherModel *m) {
  if (!ProfileIs(m, "psx"))
    return;
  m->map_all = true;
  m->map_all_pad = false;
  m->map_all_step = 0;
  bool pad = MapAllUsesPad(m);
  if (launcher_model_active_button_count(m, m->edit_player) == 0) {
    if (pad && m->capture_active)
      m->capture_pad = true;
    return;
  }
  m->hotkey_capture = false;
  m->map_all_pad = pad;
  StartCapture(m, 0, 0, pad);
}

// Called after each captured step. Once step 23 is done, the next call ends map-all and its
// capture. Otherwise the step moves on, e.g. from 3 to 4, which captures row 16.
void launcher_model_map_all_advance(LauncherModel *m) {
  if (!m->map_all)
    return;
  if (m->map_all_step >= 23) {
    m->map_all = false;
    m->capture_active = false;
    m->capture_pad = false;
    m->map_all_step = 0;
    return;
  }
  m->map_all_step++;
  MapAllCapture(m, kPsxMapAllOrder[m->map_all_step]);
}

void launcher_model_begin_assist_capture(LauncherModel *m, int shortcut, bool wants_pad) {
  // Needs bindings to be kept and shortcut in 0..assist_count-1. capture_row then holds the
  // shortcut, and capture_assist routes the result to AssistKeys or AssistPads instead of player
  // bindings.
  if (!m->keeps_bindings || shortcut < 0 || shortcut >= m->assist_count)
    return;
  m->capture_active = true;
  m->capture_assist = true;
  m->capture_row = shortcut;
  m->capture_slot = 0;
  m->capture_pad = wants_pad;
}

// Only a live keyboard capture takes a key. The capture stays armed afterwards; map-all advancing
// or launcher_model_cancel_capture ends it.
void launcher_model_set_captured_key(LauncherModel *m, int code) {
  if (!m->capture_active || m->capture_pad)
    return;
  if (m->capture_assist) {
    if (m->capture_row >= 0 && m->capture_row < m->assist_count)
      m->settings.AssistKeys[m->capture_row] = code;
    return;
  }
  int p = Player(m->edit_player);
  // The row is checked again against the current active count, since the pad mode may have changed
  // while the capture was armed.
  if (m->capture_row >= 0 && m->capture_row < launcher_model_active_button_count(m, p))
    m->settings.KeyBindings[p][m->capture_row] = code;
}

// Pad counterpart of launcher_model_set_captured_key: only a live pad capture takes the code, and
// the capture stays armed.
void launcher_model_set_captured_pad(LauncherModel *m, int code) {
  if (!m->capture_active || !m->capture_pad)
    return;
  if (m->capture_assist) {
    if (m->capture_row >= 0 && m->capture_row < m->assist_count)
      m->settings.AssistPads[m->capture_row] = code;
    return;
  }
  int p = Player(m->edit_player);
  if (m->capture_row >= 0 && m->capture_row < launcher_model_active_button_count(m, p))
    m->settings.PadBindings[p][m->capture_row] = code;
}

// Buttons outside 0..31 give 0. The masked shortcut's binding is a bit mask plus 1000 (button 3
// gives 8 + 1000 = 1008); any other row gets button + 1 (button 3 gives 4), so 0 never names a
// button.
int launcher_model_assist_pad_button_capture_binding(const LauncherModel *m, int row, int button) {
  if (button < 0 || button >= 32)
    return 0;
  if (m->assist_mask_shortcut >= 0 && row == m->assist_mask_shortcut)
    return (1 << button) + 1000;
  return button + 1;
}

// Does nothing unless bindings are kept and defaults were loaded; then both the key and pad rows
// of that one player are restored.
void launcher_model_reset_player_bindings(LauncherModel *m, int player) {
  if (!m->keeps_bindings || !m->has_defaults)
    return;
  int p = Player(player);
  memcpy(m->settings.KeyBindings[p], m->defaults.KeyBindings[p], sizeof(m->settings.KeyBindings[p]));
  memcpy(m->settings.PadBindings[p], m->defaults.PadBindings[p], sizeof(m->settings.PadBindings[p]));
}
void launcher_model_reset_assist_bindings(LauncherModel *m) {
  if (!m->keeps_bindings)
    return;
  memcpy(m->settings.AssistKeys, m->assist_default_keys, sizeof(m->settings.AssistKeys));
  memcpy(m->settings.AssistPads, m->assist_default_pads, sizeof(m->settings.AssistPads));
}

// Ends every binding, assist, hotkey and map-all capture; a camera capture is left as it is.
void launcher_model_cancel_capture(LauncherModel *m) {
  m->capture_active = false;
  m->capture_pad = false;
  m->capture_assist = false;
  m->hotkey_capture = false;
  m->map_all = false;
  m->map_all_pad = false;
  m->map_all_step = 0;
}
// Disarms button and camera capture so keys go to hotkey index 0..17; capture_pad is left
// untouched.
void launcher_model_begin_hk_capture(LauncherModel *m, int index) {
  if (index < 0 || index > 17)
    return;
  m->capture_active = false;
  m->camera_capture = false;
  m->hotkey_capture = true;
  m->hotkey_index = index;
}
void launcher_model_cancel_hk_capture(LauncherModel *m) { m->hotkey_capture = false; }
// Slots 0..11 only; arming it disarms button and hotkey capture.
void launcher_model_begin_camera_capture(LauncherModel *m, int slot) {
  if (slot < 0 || slot > 11)
    return;
  m->capture_active = false;
  m->capture_pad = false;
  m->hotkey_capture = false;
  m->camera_capture = true;
  m->camera_slot = slot;
}
void launcher_model_cancel_camera_capture(LauncherModel *m) { m->camera_capture = false; }

// Player 1 alone can show "Keyboard + Mouse". A gamepad shows its device name unless that is empty
// or the default "Gamepad", then its GUID, then "Gamepad". The returned pointer may point into the
// model.
const char *launcher_model_player_src_label(const LauncherModel *m, int player) {
  int p = Player(player);
  switch (m->settings.SourceP[p]) {
    case 1:
      if (p == 0 && m->mouse_offered && m->settings.MouseSource)
        return "Keyboard + Mouse";
      return "Keyboard";
    case 2:
      if (m->pad_name[p][0] && strcmp(m->pad_name[p], "Gamepad") != 0)
        return m->pad_name[p];
      if (m->settings.GuidP[p][0])
        return m->settings.GuidP[p];
      return "Gamepad";
    default:
      return kSourceNames[0];
  }
}

const char *launcher_button_name(int index) { return index >= 0 && index < 12 ? kButtonNames[index] : "?"; }
const char *launcher_hotkey_name(int index) { return index >= 0 && index < 18 ? kHotkeyNames[index] : "?"; }
const char *launcher_view_name(int index) { return index >= 0 && index < 8 ? kViewNames[index] : "?"; }

// nullptr for an empty or unrecognised code. For "relay_unavailable", the low byte of flag chooses
// between the two texts: nonzero means a guest has no connection yet, zero points at port
// forwarding.
const char *launcher_model_relay_error_text(const char *code, int flag) {
  if (!code || !code[0])
    return nullptr;
  if (strcmp(code, "ice_not_connected") == 0)
    return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
           "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the host.";
  if (strcmp(code, "host_relay_unproven") == 0)
    return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
           "connected, then press Play again.";
  if (strcmp(code, "host_relay_spectators") == 0)
    return "A match carried by the host can't include spectators. Remove them, or turn off \"Host carries the "
           "match\".";
  if (strcmp(code, "relay_unavailable") == 0)
    return (flag & 0xFF) ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each "
                           "seat to show connected and remove any spectators."
                         : "Couldn't start through the host. A guest can't reach your port, or no public endpoint "
                           "was found. Check port forwarding/UPnP and remove any spectators.";
  return nullptr;
}
