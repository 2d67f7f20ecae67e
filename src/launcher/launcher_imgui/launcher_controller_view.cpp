// The controller page (view 2): source and pad profile, controller pak,
// mouse, motion, 3D camera keys, the binding tables, light gun and the
// host shortcuts, for the player the model edits.
//
// [SECTION] Source card
// [SECTION] Pak, mouse, motion and camera cards
// [SECTION] Binding tables
// [SECTION] Light gun and shortcuts
// [SECTION] The page
#include <SDL3/SDL.h>
#include <imgui.h>

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_imgui/launcher_bind_labels.h"
#include "launcher/launcher_imgui/launcher_combo.h"
#include "launcher/launcher_imgui/launcher_view_hooks.h"
#include "launcher/launcher_imgui/launcher_view_util.h"
#include "launcher/launcher_imgui/launcher_views.h"
#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"

using namespace views;

namespace {

// The rename popups' open flags and text, and until when each "saved" note shows.
struct {
  // Set by the snes Rename button and cleared by RenameDialog when its popup closes.
  bool snes_rename_open;
  char snes_rename_buf[64];
  bool n64_rename_open;
  char n64_rename_buf[64];
  // ImGui time until which the n64 "saved" note shows; it starts at zero, so the note stays
  // hidden.
  double n64_saved_until;
  bool rename_open;
  char rename_buf[64];
  // Used by PsxPadTable and PsxKeyTable respectively; the psx source card passes 0.0 and so never
  // shows a note.
  double profile_saved_until;
  double kb_profile_saved_until;
} s_controller;

// False when the model has no profile, so no console branch is taken.
bool ProfileIs(const LauncherModel *m, const char *key) { return m->profile && !strcmp(m->profile->key, key); }
// Keeps the index in 0..7 for the model's per-player arrays: -1 gives 0 and 9 gives 7.
int EditPlayer(const LauncherModel *m) { return m->edit_player < 0 ? 0 : m->edit_player > 7 ? 7 : m->edit_player; }

const char *RowName(const LauncherModel *m, int row) {
  const LauncherSystemProfile *p = m->profile;
  if (!p || !p->pad_buttons || row < 0 || row >= p->pad_button_count)
    return "?";
  return p->pad_buttons[row].name;
}

// The first connected pad that is player 1's (by instance, else by GUID).
const LauncherGamepadInfo *Player1Pad(const LauncherModel *m) {
  const LauncherGamepadInfo *pads = nullptr;
  int n = Pads(&pads);
  // Each pad is checked for either match in list order, so an earlier pad that matches by GUID
  // wins over a later one that matches by instance.
  for (int i = 0; i < n; i++) {
    if (m->pad_instance[0] != 0 && pads[i].instance_id == (uint32_t)m->pad_instance[0])
      return &pads[i];
    if (m->settings.GuidP1[0] && !strcmp(pads[i].guid, m->settings.GuidP1))
      return &pads[i];
  }
  return nullptr;
}

const char *KeyName(int code) {
  // Codes of 0 or below are never passed to SDL and show as unbound.
  const char *name = code > 0 ? SDL_GetScancodeName((SDL_Scancode)code) : nullptr;
  return name && *name ? name : "(unbound)";
}

void Notice(const LauncherTheme &t, double until) {
  // A saved_until of 0.0 never shows; a save sets it 2.5 s ahead of the current ImGui time.
  if (ImGui::GetTime() < until) {
    ImGui::SameLine();
    ImGui::TextColored(Col(t, kLink), "Input Profile Saved!");
  }
}

// The PlayStation tables' row under the bindings: map all, reset, and save
// through `save` with a notice until `*saved_until`.
void PsxProfileButtons(LauncherModel *m, const LauncherTheme &t, int p, void (*save)(LauncherModel *, int),
                       double *saved_until) {
  if (ImGui::Button("Map All Bindings"))
    launcher_model_begin_map_all(m);
  ImGui::SameLine();
  // The binds functions take 1-based player numbers, hence p + 1.
  if (ImGui::Button("Reset to Defaults"))
    launcher_binds_reset_player(m, p + 1);
  ImGui::SameLine();
  RightAlign(t, 120.0f);
  if (ImGui::Button("Save Profile", ImVec2(120.0f, 0.0f))) {
    save(m, p + 1);
    *saved_until = ImGui::GetTime() + 2.5;
  }
  // Unlike Notice, the note goes on its own line under the buttons.
  if (ImGui::GetTime() < *saved_until)
    ImGui::TextColored(Col(t, kLink), "Input Profile Saved!");
}

// A centred modal to rename a pad profile; OK (or Enter) with a non-empty
// name calls `rename`.
void RenameDialog(LauncherModel *m, const char *title, const char *prompt, const char *field, bool *open, char *buf,
                  bool translate, void (*rename)(LauncherModel *, int, const char *)) {
  // The caller's flag drives the popup: OpenPopup is called only while the popup is not already
  // open.
  if (*open && !ImGui::IsPopupOpen(title))
    ImGui::OpenPopup(title);
  // Centres the dialog only when it appears, so a dragged dialog stays where it was put.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  // Passing open lets the title-bar close clear *open. When the modal is not showing, the flag is
  // reset so the next button press opens it again.
  if (ImGui::BeginPopupModal(title, open, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted(translate ? Tr(prompt) : prompt);
    ImGui::SetNextItemWidth(320.0f);
    // 64 matches every rename buffer this page passes.
    bool enter = ImGui::InputText(field, buf, 64, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    bool close = false;
    if (ImGui::Button(translate ? Tr("Cancel") : "Cancel", ImVec2(120.0f, 0.0f)))
      close = true;
    ImGui::SameLine();
    ImGui::BeginDisabled(!buf[0]);
    bool ok = ImGui::Button("OK", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // Enter bypasses the disabled OK button, so the empty check is repeated here.
    if ((ok || enter) && buf[0]) {
      // Renames the pad of the player being edited at the moment OK is pressed, given 1-based.
      rename(m, EditPlayer(m) + 1, buf);
      close = true;
    }
    if (close) {
      *open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  } else {
    *open = false;
  }
}

// [SECTION] Source card

void ProfileButton(bool enabled, const char *label, const char *tip, float width, bool *pressed) {
  ImGui::BeginDisabled(!enabled);
  *pressed = ImGui::Button(label, ImVec2(width, 0.0f));
  ImGui::EndDisabled();
  // Disabled buttons get no tooltip; a null tip leaves the button without one.
  if (enabled)
    TooltipNow(tip);
}

// A console's gamepad store as the source card's rename and delete buttons
// use it: the rename dialog's field id, open flag and text, and the store's
// operations.
struct GamepadNameStore {
  // ImGui ID of the dialog's text field; each console uses its own.
  const char *field;
  bool *rename_open;
  // A reference to the 64-char array, so sizeof yields 64 when the buffer is prefilled.
  char (&rename_buf)[64];
  void (*remove)(LauncherModel *, int);
  void (*rename)(LauncherModel *, int, const char *);
};

// "Rename Gamepad" and, at the right edge, "Delete Gamepad" for the edited
// player's pad (enabled when it has one), the saved note until
// `saved_until`, and the rename dialog.
void GamepadRenameAndDelete(LauncherModel *m, const LauncherTheme &t, bool pad, const GamepadNameStore &store,
                            double saved_until) {
  int p = EditPlayer(m);
  bool pressed = false;
  ImGui::SameLine();
  ProfileButton(pad, Tr("Rename Gamepad"), nullptr, 0.0f, &pressed);
  if (pressed) {
    // Prefills the dialog with the pad's current display name.
    snprintf(store.rename_buf, sizeof(store.rename_buf), "%s", m->pad_name[p]);
    *store.rename_open = true;
  }
  RightAlign(t, 130.0f);
  ProfileButton(pad, Tr("Delete Gamepad"), "Forget this controller's saved mapping, name and deadzone.", 130.0f,
                &pressed);
  if (pressed)
    store.remove(m, p + 1);
  Notice(t, saved_until);
  // n64 and psx share this title as the popup ID; only one profile branch runs per frame.
  RenameDialog(m, Tr("Rename Gamepad"), "Display name for this gamepad:", store.field, store.rename_open,
               store.rename_buf, true, store.rename);
}

void SourceCard(LauncherModel *m, const LauncherTheme &t) {
  int p = EditPlayer(m);
  // Zero size with AutoResizeY gives full width and a height that fits the content.
  ImGui::BeginChild("cfg_src", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  ImGui::TextColored(Col(t, kLink), "%s %d", Tr("CONTROLLER - PLAYER"), p + 1);
  ImGui::Spacing();
  RowLabel(t, Tr("Input source"));
  ImGui::SameLine(0.0f, Met(t, kPadX));
  ImGui::SetNextItemWidth(200.0f);
  if (launcher_begin_combo("##csrc", Tr(launcher_model_player_src_label(m, p)))) {
    draw_source_selectables(m, p);
    ImGui::EndCombo();
  }
  // Profile buttons are enabled only for source 2 with a stored GUID, the same test
  // draw_binding_tables uses to choose the psx pad table.
  bool pad = m->settings.SourceP[p] == 2 && m->settings.GuidP[p][0];
  bool pressed = false;
  const char *save_tip = "Store this controller's mapping, name and deadzone so it comes back next time it is selected";
  // The snes buttons show no saved note and use untranslated labels and title.
  if (ProfileIs(m, "snes")) {
    ImGui::SameLine();
    ProfileButton(pad, "Save Profile", save_tip, 0.0f, &pressed);
    if (pressed)
      launcher_binds_save_snes_gamepad(m, p + 1);
    ImGui::SameLine();
    ProfileButton(pad, "Rename", nullptr, 0.0f, &pressed);
    if (pressed) {
      snprintf(s_controller.snes_rename_buf, sizeof(s_controller.snes_rename_buf), "%s", m->pad_name[p]);
      s_controller.snes_rename_open = true;
    }
    RightAlign(t, 130.0f);
    ProfileButton(pad, "Delete Profile", "Forget this controller's saved profile. The mapping in use is not changed.",
                  130.0f, &pressed);
    if (pressed)
      launcher_binds_delete_snes_gamepad(m, p + 1);
    RenameDialog(m, "Rename Controller", "Display name for this controller:", "##snes_rename_pad",
                 &s_controller.snes_rename_open, s_controller.snes_rename_buf, false, launcher_binds_rename_snes_gamepad);
  } else if (ProfileIs(m, "n64")) {
    ImGui::SameLine();
    ProfileButton(pad, Tr("Save Profile"), save_tip, 0.0f, &pressed);
    if (pressed) {
      launcher_binds_save_n64_gamepad(m, p + 1);
      s_controller.n64_saved_until = ImGui::GetTime() + 2.5;
    }
    const GamepadNameStore n64 = {"##n64_rename_pad", &s_controller.n64_rename_open, s_controller.n64_rename_buf,
                                  launcher_binds_delete_n64_gamepad, launcher_binds_rename_n64_gamepad};
    GamepadRenameAndDelete(m, t, pad, n64, s_controller.n64_saved_until);
  } else if (ProfileIs(m, "psx")) {
    const GamepadNameStore psx = {"##rename_pad", &s_controller.rename_open, s_controller.rename_buf,
                                  launcher_binds_delete_psx_gamepad, launcher_binds_rename_psx_gamepad};
    // psx saves from PsxProfileButtons under the tables, so no note is drawn here.
    GamepadRenameAndDelete(m, t, pad, psx, 0.0);
  }
  RowLabel(t, Tr("Deadzone"));
  ImGui::SameLine(0.0f, Met(t, kPadX));
  int dz = m->settings.DeadzoneP[p];
  ImGui::SetNextItemWidth(240.0f);
  // The slider's top is 50 unless the value is already 51 or more. Dz 30 gives 0..50 and dz 60
  // gives 0..100. Dragging below 51 shrinks the range on the next frame, and AlwaysClamp keeps
  // typed values inside it.
  if (ImGui::SliderInt("##dz", &dz, 0, dz >= 51 ? 100 : 50, "%d%%", ImGuiSliderFlags_AlwaysClamp))
    launcher_model_set_deadzone(m, p, dz);
  ImGui::EndChild();
}

// [SECTION] Pak, mouse, motion and camera cards

void PakCard(LauncherModel *m, const LauncherTheme &t) {
  int p = EditPlayer(m);
  // Players at or past the pak port count get no pak card.
  if (p >= launcher_model_pak_ports(m))
    return;
  ImGui::BeginChild("cfg_pak", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("CONTROLLER PAK"));
  // Scopes the picker's widget IDs to this player.
  ImGui::PushID(p);
  pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
  if (launcher_model_tpak_enabled(m, p)) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    pak_body_transfer(m, t, p);
  }
  ImGui::PopID();
  ImGui::EndChild();
}

void MouseCard(LauncherModel *m, const LauncherTheme &t) {
  int p = EditPlayer(m);
  // Shown only when mouse input is offered and this player's source is 1.
  if (!m->mouse_offered || m->settings.SourceP[p] != 1)
    return;
  RecompLauncherCHostConfig &c = m->settings;
  ImGui::BeginChild("cfg_mouse", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("MOUSE"));
  RowLabel(t, Tr("Sensitivity"));
  ImGui::SameLine(0.0f, Met(t, kPadX));
  ImGui::SetNextItemWidth(200.0f);
  float sens = c.MouseSensitivity;
  if (ImGui::SliderFloat("##msens", &sens, 0.01f, 0.5f, "%.2f"))
    launcher_model_set_mouse_sensitivity(m, sens);
  // Local copies for the checkboxes. The model's toggle flips the stored value, so the checkbox's
  // own write is discarded.
  bool ix = c.MouseInvertX != 0, iy = c.MouseInvertY != 0;
  if (ImGui::Checkbox("Invert X", &ix))
    launcher_model_toggle_mouse_invert_x(m);
  ImGui::SameLine();
  if (ImGui::Checkbox("Invert Y", &iy))
    launcher_model_toggle_mouse_invert_y(m);
  static const char *const kClicks[3] = {"Left click", "Right click", "Middle click"};
  // Without a profile there are no rows, so the only choice is "None".
  int rows = m->profile ? m->profile->pad_button_count : 0;
  for (int b = 0; b < 3; b++) {
    ImGui::PushID(b);
    RowLabel(t, Tr(kClicks[b]));
    ImGui::SameLine(0.0f, Met(t, kPadX));
    ImGui::SetNextItemWidth(200.0f);
    int bound = c.MouseBind[b];
    // A stored bind outside the profile's rows previews as "None", and -1 stores that choice.
    const char *preview = bound >= 0 && bound < rows ? RowName(m, bound) : "None";
    if (launcher_begin_combo("##mbtn", preview)) {
      if (ImGui::Selectable("None", bound < 0))
        launcher_model_set_mouse_bind(m, b, -1);
      for (int r = 0; r < rows; r++) {
        ImGui::PushID(r);
        if (ImGui::Selectable(RowName(m, r), bound == r))
          launcher_model_set_mouse_bind(m, b, r);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void MotionCard(LauncherModel *m, const LauncherTheme &t) {
  // Only player 1 gets the motion card.
  if (EditPlayer(m) != 0 || !m->gyro_offered)
    return;
  ImGui::BeginChild("cfg_motion", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("MOTION"));
  RowLabel(t, Tr("Gyro sensitivity"));
  ImGui::SameLine(0.0f, Met(t, kPadX));
  ImGui::SetNextItemWidth(200.0f);
  float sens = m->settings.GyroSensitivity;
  if (ImGui::SliderFloat("##gyrosens", &sens, 0.25f, 4.0f, "%.2fx"))
    launcher_model_set_gyro_sensitivity(m, sens);
  // Live readings are taken only when player 1's source is 2; otherwise the meter sits at zero.
  const LauncherGamepadInfo *pad = m->settings.SourceP1 == 2 ? Player1Pad(m) : nullptr;
  float r = pad && pad->gyro_valid ? pad->gyro_reading : 0.0f;
  // The sensor reading is scaled with its sign inverted and clamped to ±1536: 1.0 rad/s at
  // sensitivity 2 gives -256, and 10 rad/s gives -2560, clamped to -1536.
  float o = r * -128.0f * m->settings.GyroSensitivity;
  o = o < -1536.0f ? -1536.0f : o > 1536.0f ? 1536.0f : o;
  // f lies in -1..1 and moves the marker up to half the meter width from the centre: f = -0.167 on
  // a 360 px meter puts it 30 px left.
  float f = o / 1536.0f;
  ImGui::Spacing();
  if (!pad)
    ImGui::TextUnformatted("No gyro controller detected");
  else if (pad->gyro_valid)
    ImGui::TextUnformatted(pad->name);
  else
    ImGui::TextUnformatted("Selected controller has no gyro sensor");
  float avail = ImGui::GetContentRegionAvail().x;
  float w = avail < 360.0f ? avail : 360.0f, h = 26.0f;
  ImVec2 a = ImGui::GetCursorScreenPos();
  // Reserves the meter's rectangle in the layout so later text is placed below it.
  ImGui::InvisibleButton("##gyro_meter", ImVec2(w, h));
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImVec2 z(a.x + w, a.y + h);
  float rounding = Met(t, kRounding);
  dl->AddRectFilled(a, z, Col32(t, kFrame), rounding);
  dl->AddRect(a, z, Col32(t, kBorder), rounding, 0, 1.0f);
  float c = a.x + w * 0.5f;
  // Tick marks at the centre and at 20% and 40% of the width each side; the centre one is thicker
  // and dimmer.
  for (float k : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
    bool centre = k == 0.0f;
    dl->AddLine(ImVec2(c + k * w, a.y + 7.0f), ImVec2(c + k * w, z.y - 7.0f), Col32(t, centre ? kTextDim : kBorder),
                centre ? 2.0f : 1.0f);
  }
  float x = c + 0.5f * w * f;
  // No bar is drawn at zero, which is the case whenever no pad or no gyro reading is available.
  if (f != 0.0f)
    dl->AddRectFilled(ImVec2(std::fmin(c, x), a.y + 9.0f), ImVec2(std::fmax(c, x), z.y - 9.0f), Col32(t, kAccent),
                      3.0f);
  dl->AddLine(ImVec2(x, a.y + 3.0f), ImVec2(x, z.y - 3.0f), Col32(t, pad && pad->gyro_valid ? kGood : kWarn), 3.0f);
  ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", o, r);
  ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
  ImGui::TextWrapped("A compatible controller motion sensor is used automatically. Mouse drag remains available as a "
                     "fallback.");
  ImGui::PopStyleColor();
  ImGui::EndChild();
}

void CameraCard(LauncherModel *m, const LauncherTheme &t) {
  const RecompLauncherCModProvider *mp = m->mod_provider;
  // Only player 1, and only when the mod provider exposes both feature callbacks.
  if (EditPlayer(m) != 0 || !mp || !mp->feature_count || !mp->feature_get)
    return;
  bool found = false;
  int n = mp->feature_count(mp->user_data);
  // The loop stops at the first feature that is enabled and has camera_controls.
  for (int i = 0; i < n && !found; i++) {
    // Zeroed on each pass so a failing feature_get leaves no stale flags.
    RecompLauncherCModFeature f{};
    if (mp->feature_get(mp->user_data, i, &f) && f.enabled && f.camera_controls)
      found = true;
  }
  if (!found)
    return;
  // Index k is both the capture slot passed to launcher_model_begin_camera_capture and the index
  // into camera_labels.
  static const char *const kActions[12] = {"Look up",    "Look down",      "Look left",      "Look right",
                                           "Roll left",  "Roll right",     "Zoom in",        "Zoom out",
                                           "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
  static const char *const kPadDefaults[12] = {"Right stick up", "Right stick down", "Right stick left",
                                               "Right stick right", "-", "-", "-", "-", "-", "-", "-", "-"};
  // Refreshes the labels every frame before the buttons read camera_labels.
  launcher_binds_refresh_camera(m);
  ImGui::BeginChild("cfg_camera", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("3D CAMERA"));
  ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
  ImGui::TextWrapped("Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; keyboard "
                     "actions use the numpad.");
  ImGui::PopStyleColor();
  ImGui::Spacing();
  if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchSame)) {
    ImGui::TableSetupColumn("Action");
    ImGui::TableSetupColumn("Keyboard");
    ImGui::TableSetupColumn("Gamepad default");
    ImGui::TableHeadersRow();
    for (int k = 0; k < 12; k++) {
      ImGui::PushID(k);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(kActions[k]);
      ImGui::TableNextColumn();
      // A row is listening only while the camera capture is on its own slot.
      bool listening = m->camera_capture && m->camera_slot == k;
      if (listening)
        PushAccentButton(t);
      if (ImGui::Button(listening ? "[ press a key... ]" : m->camera_labels[k], ImVec2(-1.0f, 0.0f)))
        launcher_model_begin_camera_capture(m, k);
      if (listening)
        PopAccentButton();
      ImGui::TableNextColumn();
      ImGui::TextColored(Col(t, kTextDim), "%s", kPadDefaults[k]);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  if (ImGui::Button("Reset Camera Bindings"))
    launcher_binds_reset_camera(m);
  if (m->camera_capture)
    ImGui::TextColored(Col(t, kWarn), "Listening... (Esc cancels, Backspace unbinds)");
  ImGui::EndChild();
}

}  // namespace

// [SECTION] Binding tables

namespace {

bool KeyCapture(const LauncherModel *m, int row) {
  // Assist-shortcut captures are excluded, so the shortcut table's listening state never lights a
  // binding row.
  return m->capture_active && !m->capture_pad && !m->capture_assist && m->capture_row == row;
}
bool PadCapture(const LauncherModel *m, int row) {
  return m->capture_active && m->capture_pad && !m->capture_assist && m->capture_row == row;
}

// A pad capture first waits for the pad to rest (the loop clears the
// capture's started mark once nothing is held), so the press that started
// it is not taken as the binding.
bool AwaitingRest(const LauncherModel *m, int p) { return m->capture_started && m->pad_instance[p] != 0; }

void BeginPadCaptureWaiting(LauncherModel *m, int row) {
  // A click starts a single-row capture: map_all is cleared first, which also drops the " — Map
  // All" suffix from the status line.
  m->map_all = false;
  launcher_model_begin_pad_capture(m, row);
}

// The PlayStation tables' 8 lines of 3 cells, by row: d-pad, face buttons
// and shoulders, then the sticks with Start, Select, L3 and R3.
const int kPsxLines[8][3] = {{0, 6, 8},    {1, 5, 9},    {2, 7, 10},   {3, 4, 11},
                             {16, 20, 14}, {17, 21, 15}, {18, 22, 12}, {19, 23, 13}};

// Measures rows 0..count-1 in index order, whatever order they are drawn in.
float WidestName(const LauncherModel *m, int count) {
  float w = 0.0f;
  for (int r = 0; r < count; r++) {
    float x = ImGui::CalcTextSize(RowName(m, r)).x;
    w = x > w ? x : w;
  }
  return w;
}

// Opens the table cell of a PlayStation binding row (its id pushed): the
// row's name, then the cursor `label_w` from the cell's left edge.
void PsxRowCell(const LauncherModel *m, const LauncherTheme &t, int row, float label_w) {
  ImGui::TableNextColumn();
  // The row's ID is left pushed; the caller pops it after drawing the cell's buttons.
  ImGui::PushID(row);
  float x0 = ImGui::GetCursorPosX();
  RowLabel(t, RowName(m, row));
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::SetCursorPosX(x0 + label_w);
}

void PsxPadTable(LauncherModel *m, const LauncherTheme &t, int p) {
  ImGui::TextColored(Col(t, kLink), "GAMEPAD BINDINGS - PLAYER %d", p + 1);
  // The label column is as wide as the widest of the 24 names plus 20 px, and never below 90 px.
  float label_w = WidestName(m, 24) + 20.0f;
  label_w = label_w < 90.0f ? 90.0f : label_w;
  if (ImGui::BeginTable("psx_pad_binds", 3)) {
    for (int line = 0; line < 8; line++)
      for (int col = 0; col < 3; col++) {
        int row = kPsxLines[line][col];
        PsxRowCell(m, t, row, label_w);
        bool listening = PadCapture(m, row);
        if (listening)
          PushAccentButton(t);
        // While waiting for the pad to rest, the button asks for a release; once rested, it asks
        // for a press.
        const char *label = listening ? (AwaitingRest(m, p) ? "[ release button... ]" : "[ press a button... ]")
                            : m->pad_labels[p][row][0] ? m->pad_labels[p][row]
                                                       : "(unbound)";
        if (ImGui::Button(label, ImVec2(140.0f, 0.0f)))
          BeginPadCaptureWaiting(m, row);
        if (listening)
          PopAccentButton();
        ImGui::PopID();
      }
    ImGui::EndTable();
  }
  PsxProfileButtons(m, t, p, launcher_binds_save_psx_gamepad, &s_controller.profile_saved_until);
  // The status line follows any non-assist pad capture, including one started by Map All.
  if (m->capture_active && m->capture_pad && !m->capture_assist) {
    const char *suffix = m->map_all ? " — Map All" : "";
    if (AwaitingRest(m, p))
      ImGui::TextColored(Col(t, kWarn), "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
    else
      ImGui::TextColored(Col(t, kWarn), "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                         m->capture_row <= 23 ? RowName(m, m->capture_row) : "?", suffix);
  }
}

void PsxKeyTable(LauncherModel *m, const LauncherTheme &t, int p) {
  ImGui::TextColored(Col(t, kLink), "KEYBOARD BINDINGS - PLAYER %d", p + 1);
  ImGui::SameLine();
  ImGui::TextColored(Col(t, kTextDim), "  (click to rebind, right-click to clear; yellow = bound more than once)");
  // Each column's names set its own label width, so the three columns of
  // two key buttons fit the card.
  float label_w[3] = {0.0f, 0.0f, 0.0f};
  for (int line = 0; line < 8; line++)
    for (int col = 0; col < 3; col++) {
      // With names 60, 80 and 50 px wide in one column, that column's label width becomes 100 px.
      float w = ImGui::CalcTextSize(RowName(m, kPsxLines[line][col])).x + 20.0f;
      label_w[col] = w > label_w[col] ? w : label_w[col];
    }
  if (ImGui::BeginTable("psx_key_binds", 3, ImGuiTableFlags_SizingFixedFit)) {
    for (int line = 0; line < 8; line++)
      for (int col = 0; col < 3; col++) {
        int row = kPsxLines[line][col];
        PsxRowCell(m, t, row, label_w[col]);
        for (int slot = 0; slot < 2; slot++) {
          if (slot)
            ImGui::SameLine(0.0f, 4.0f);
          ImGui::PushID(slot);
          const char *bound = slot ? m->alt_key_labels[p][row] : m->key_labels[p][row];
          // The model's "(unbound)" text counts as unbound, as does an empty label.
          bool is_bound = bound[0] && strcmp(bound, "(unbound)") != 0;
          bool listening = KeyCapture(m, row) && m->capture_slot == slot;
          // Every other cell holding the same key.
          char others[160] = "";
          size_t olen = 0;
          int dupes = 0;
          // Duplicates are found by comparing label text across all 24 rows and both slots,
          // skipping the cell itself.
          if (is_bound)
            for (int r = 0; r < 24; r++)
              for (int s = 0; s < 2; s++) {
                const char *o = s ? m->alt_key_labels[p][r] : m->key_labels[p][r];
                if ((r == row && s == slot) || strcmp(o, bound) != 0)
                  continue;
                dupes++;
                int n = snprintf(others + olen, sizeof(others) - olen, "%s%s", olen ? ", " : "", RowName(m, r));
                if (n > 0)
                  olen = olen + (size_t)n < sizeof(others) ? olen + (size_t)n : sizeof(others) - 1;
              }
          // Counts the style colours pushed here; the accent style is undone separately by
          // PopAccentButton.
          int pushed = 0;
          if (listening) {
            PushAccentButton(t);
          } else if (dupes > 0) {
            ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kWarn));
            pushed = 1;
          } else if (slot == 1 && !is_bound) {
            ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
            pushed = 1;
          }
          // An unbound alternate slot shows "-" and an unbound primary shows "(unbound)".
          const char *text = listening ? "[ press... ]" : is_bound ? bound : slot ? "-" : "(unbound)";
          if (ImGui::Button(text, ImVec2(112.0f, 0.0f))) {
            m->map_all = false;
            launcher_model_begin_capture_slot(m, row, slot);
          }
          if (listening)
            PopAccentButton();
          else if (pushed)
            ImGui::PopStyleColor(pushed);
          // Right-click clears the slot by storing 0. It acts on mouse release, only for a bound
          // cell, and only while no capture is running.
          if (is_bound && !m->capture_active && ImGui::IsItemHovered() &&
              ImGui::IsMouseReleased(ImGuiMouseButton_Right))
            launcher_binds_set_button_slot(m, p + 1, row, slot, 0);
          // Tooltips are suppressed while the cell is listening.
          if (!listening && ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) {
            const char *which = slot ? "Alternate" : "Primary";
            if (dupes > 0)
              ImGui::SetTooltip("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to "
                                "clear",
                                which, bound, others);
            else
              ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                                is_bound ? bound : "(unbound)");
          }
          ImGui::PopID();
        }
        ImGui::PopID();
      }
    ImGui::EndTable();
  }
  PsxProfileButtons(m, t, p, launcher_binds_save_psx_keyboard, &s_controller.kb_profile_saved_until);
  if (m->capture_active && !m->capture_pad && !m->capture_assist)
    ImGui::TextColored(Col(t, kWarn), "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                       m->capture_slot ? "an alternate key / mouse button" : "a key", RowName(m, m->capture_row),
                       m->map_all ? " — Map All" : "");
}

void GenericTable(LauncherModel *m, const LauncherTheme &t, int p) {
  const LauncherSystemProfile *prof = m->profile;
  // With keeps_bindings set, the text comes straight from the settings' KeyBindings and
  // PadBindings, and each row has a single slot.
  bool block = m->keeps_bindings;
  // pad_flag above 1 sets the number of key slots per row: pad_flag 2 gives a primary and an
  // alternate button.
  int slots = block ? 1 : (prof && prof->pad_flag > 1 ? prof->pad_flag : 1);
  bool pad_rows = prof && prof->pad_mode_flag;
  bool gamepad = false;
  if (block || pad_rows) {
    ImGui::TextColored(Col(t, kLink), "INPUT BINDINGS - PLAYER %d", p + 1);
    // Gamepad rows are chosen only in these two modes, and only when the player's source is 2.
    gamepad = m->settings.SourceP[p] == 2;
  } else {
    ImGui::TextColored(Col(t, kLink), "KEYBOARD BINDINGS - PLAYER %d", p + 1);
  }
  ImGui::Spacing();
  int n = launcher_model_active_button_count(m, p);
  float label_w = WidestName(m, n) + 20.0f;
  label_w = label_w < 70.0f ? 70.0f : label_w;
  float button_w = slots == 1 ? 160.0f : 118.0f;
  if (slots > 1)
    label_w += 118.0f + 6.0f;
  const int *table = nullptr;
  int columns = 0, grid_rows = 0;
  // The profile's grid is used only when its two sizes multiply to exactly n.
  if (prof && prof->bind_order && prof->bind_rows_a * prof->bind_rows_b == n && n > 0) {
    table = prof->bind_order;
    columns = prof->bind_rows_a;
    grid_rows = prof->bind_rows_b;
  } else {
    // Fits as many columns as the width allows, between 1 and 4: 1000 px with a 90 px label and
    // one 160 px button gives 1000 / 266, that is 3.
    columns = (int)(ImGui::GetContentRegionAvail().x / (label_w + button_w + 16.0f));
    columns = columns < 1 ? 1 : columns > 4 ? 4 : columns;
  }
  if (n > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
    for (int k = 0; k < n; k++) {
      // Cells fill row by row while bind_order is read column by column. With 2 columns and 3 grid
      // rows, k = 0, 1, 2, 3 read entries 0, 3, 1 and 4.
      int row = table ? table[k / columns + (k % columns) * grid_rows] : k;
      ImGui::TableNextColumn();
      ImGui::PushID(row);
      float x0 = ImGui::GetCursorPosX();
      RowLabel(t, RowName(m, row));
      ImGui::SameLine(0.0f, 6.0f);
      // Only moves the cursor right, so a name wider than label_w pushes its button further along.
      if (ImGui::GetCursorPosX() < x0 + label_w)
        ImGui::SetCursorPosX(x0 + label_w);
      if (slots == 1 && !gamepad) {
        bool listening = KeyCapture(m, row);
        char text[64];
        if (block)
          snprintf(text, sizeof(text), "%s", KeyName(m->settings.KeyBindings[p][row]));
        else
          snprintf(text, sizeof(text), "%s", m->key_labels[p][row]);
        if (listening)
          PushAccentButton(t);
        if (ImGui::Button(listening ? "[ press a key... ]" : text, ImVec2(160.0f, 0.0f)))
          launcher_model_begin_capture(m, row);
        if (listening)
          PopAccentButton();
      } else if (slots == 1) {
        ImGui::PushID("pad");
        bool listening = PadCapture(m, row);
        char text[128];
        if (block)
          settings_pad_label(m->settings.PadBindings[p][row], text, sizeof(text));
        else
          snprintf(text, sizeof(text), "%s", m->pad_labels[p][row][0] ? m->pad_labels[p][row] : "(unbound)");
        if (listening)
          PushAccentButton(t);
        if (ImGui::Button(listening ? "[ press a button... ]" : text, ImVec2(160.0f, 0.0f)))
          launcher_model_begin_pad_capture(m, row);
        if (listening)
          PopAccentButton();
        ImGui::PopID();
      } else {
        for (int s = 0; s < slots; s++) {
          if (s)
            ImGui::SameLine(0.0f, 4.0f);
          ImGui::PushID(s);
          bool listening = KeyCapture(m, row) && m->capture_slot == s;
          const char *text = s ? m->alt_key_labels[p][row] : m->key_labels[p][row];
          if (listening)
            PushAccentButton(t);
          if (ImGui::Button(listening ? "[ press a key... ]" : text, ImVec2(118.0f, 0.0f)))
            launcher_model_begin_capture_slot(m, row, s);
          if (listening)
            PopAccentButton();
          ImGui::PopID();
        }
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::Spacing();
  BindAutoMap automap;
  // The walk's state persists through AutoMapStep and AutoMapPlayer. A local copy is worked on and
  // written back afterwards, so a walk started for another player is neither advanced nor shown
  // here.
  automap.step = AutoMapStep();
  automap.player = AutoMapPlayer();
  bool running = bind_automap_running(automap, p);
  if (running) {
    // Escape is read without key repeat; the frame may end the walk or start the next row's
    // capture.
    bind_automap_frame(automap, m, n, table, gamepad, ImGui::IsKeyPressed(ImGuiKey_Escape, false));
    // Rechecked because the frame may have just stopped the walk.
    running = bind_automap_running(automap, p);
  }
  if (!running) {
    if (ImGui::Button("Auto Map All"))
      bind_automap_start(automap, p);
  } else if (ImGui::Button("Cancel Auto Map")) {
    bind_automap_stop(automap);
    // Cleared so the Auto Map status below is not drawn after a cancel.
    running = false;
  }
  AutoMapStep() = automap.step;
  AutoMapPlayer() = automap.player;
  ImGui::SameLine();
  if (ImGui::Button("Reset to Defaults")) {
    // The keeps_bindings reset takes the 0-based player; launcher_binds_reset_player takes it
    // 1-based.
    if (block)
      launcher_model_reset_player_bindings(m, p);
    else
      launcher_binds_reset_player(m, p + 1);
  }
  if (!running) {
    if (m->capture_active)
      ImGui::TextColored(Col(t, kWarn), "Listening... (Esc cancels, Backspace unbinds)");
    return;
  }
  bool pad_known = m->pad_instance[p] != 0;
  // Mirrors the rest test in bind_automap_frame, so this message shows exactly while the walk is
  // held back.
  if (gamepad && pad_known && !m->capture_active && !launcher_input_gamepad_at_rest((uint32_t)m->pad_instance[p])) {
    ImGui::TextColored(Col(t, kWarn), "Auto Map - release the controller to continue");
  } else {
    // Step counts the rows started, so the line reads, for example, "Auto Map 3/10" while the
    // third row's capture runs; at step 0 it names row 0.
    int k = automap.step;
    int row = k >= 1 && k <= n ? bind_automap_current_row(automap, n, table) : 0;
    ImGui::TextColored(Col(t, kAccent), "Auto Map %d/%d - press %s%s", k, n, RowName(m, row),
                       gamepad ? " on the controller" : "");
  }
}

}  // namespace

// True while an auto map runs for any player.
bool binding_tables_automap_active(void) { return AutoMapStep() >= 0; }

void draw_binding_tables(LauncherModel *m, const LauncherTheme &t) {
  ImGui::BeginChild("cfg_binds", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  // Refreshes the model's binding labels before any table reads them.
  launcher_binds_refresh(m);
  int p = EditPlayer(m);
  if (ProfileIs(m, "psx")) {
    // The psx pad table needs source 2 and a stored GUID; any other source gets the keyboard
    // table.
    if (m->settings.SourceP[p] == 2 && m->settings.GuidP[p][0])
      PsxPadTable(m, t, p);
    else
      PsxKeyTable(m, t, p);
  } else {
    GenericTable(m, t, p);
  }
  ImGui::EndChild();
}

// [SECTION] Light gun and shortcuts

namespace {

void ZapperCard(LauncherModel *m, const LauncherTheme &t) {
  if (!m->zapper_offered)
    return;
  ImGui::BeginChild("cfg_zapper", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  ImGui::TextColored(Col(t, kAccent), "ZAPPER (LIGHT GUN)");
  ImGui::Spacing();
  ImGui::TextColored(Col(t, kTextDim), "The mouse is the Zapper: move to aim, left-click to fire.");
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  // Local copies for the checkboxes; the model's toggles update the stored flags.
  bool mouse = m->zapper_mouse, cross = m->zapper_crosshair;
  if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse))
    launcher_model_toggle_zapper_mouse(m);
  if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &cross))
    launcher_model_toggle_zapper_crosshair(m);
  ImGui::EndChild();
}

void ShortcutsCard(LauncherModel *m, const LauncherTheme &t) {
  // Without shortcut names the card is hidden entirely.
  if (!m->assist_names || m->assist_count <= 0)
    return;
  bool assist = m->assist_tools_offered;
  ImGui::BeginChild("cfg_assist_binds", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  ImGui::TextColored(Col(t, kLink), "%s", assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
  ImGui::SameLine();
  ImGui::TextColored(Col(t, kTextDim), "%s", assist ? "(global; requires Assist Tools)" : "(keyboard and controller)");
  bool pad_col = assist_shortcut_pad_column(m);
  AssistTableLook look = {};
  look.id = "controller_assist_binds";
  look.flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchSame;
  look.action = "Action";
  look.keyboard = "Keyboard";
  look.controller = "Controller";
  // A width of -1 makes each bind button fill its table cell.
  look.button_width = -1.0f;
  look.key_listen = "[ key... ]";
  look.pad_listen = "[ button... ]";
  look.unbound = "(unbound)";
  draw_assist_shortcut_table(m, pad_col, look);
  draw_assist_shortcut_note(m, t, pad_col);
  if (m->capture_active && m->capture_assist)
    ImGui::TextColored(Col(t, kWarn), "Listening... (Esc cancels, Backspace unbinds)");
  ImGui::EndChild();
}

}  // namespace

// [SECTION] The page

void draw_controller_config_view(LauncherModel *m, const LauncherTheme &t) {
  int p = EditPlayer(m);
  // Names are hydrated only for a selected psx pad whose name is still empty, so this repeats each
  // frame until a name is filled in.
  if (ProfileIs(m, "psx") && m->settings.SourceP[p] == 2 && m->settings.GuidP[p][0] && !m->pad_name[p][0])
    launcher_binds_hydrate_psx_pad_names(m);
  SourceCard(m, t);
  PakCard(m, t);
  MouseCard(m, t);
  MotionCard(m, t);
  CameraCard(m, t);
  // Hiding the bindings section leaves the cards above but drops the tables, the zapper and the
  // shortcuts.
  if (m->bindings_section_hidden)
    return;
  draw_binding_tables(m, t);
  ZapperCard(m, t);
  ShortcutsCard(m, t);
}

void panel_controller_config_draw(LauncherModel *m, const LauncherTheme *theme) {
  // Null model or theme draws nothing.
  if (m && theme)
    draw_controller_config_view(m, *theme);
}
