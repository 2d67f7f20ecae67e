// Views 5 and 6 of the main window: the assist tools page (the host's
// optional assist mode, fast-forward speed and the assist shortcuts) and
// the credits page.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui/launcher_bind_labels.h"
#include "launcher/launcher_imgui/launcher_view_hooks.h"
#include "launcher/launcher_imgui/launcher_view_util.h"
#include "launcher/launcher_imgui/launcher_views.h"
#include "launcher/launcher_model.h"

using namespace views;

namespace {

// A null profile counts as not PlayStation; only the exact key "psx" matches.
bool IsPsx(const LauncherModel *m) { return m->profile && !strcmp(m->profile->key, "psx"); }

// Looks at no more than the first eight names, the same cap the table draws, and needs at least
// one non-empty name; a null array or a count of 0 means there are no rows.
bool HasRowNames(const LauncherModel *m) {
  if (!m->assist_names || m->assist_count <= 0)
    return false;
  for (int i = 0; i < m->assist_count && i < 8; i++)
    if (m->assist_names[i] && m->assist_names[i][0])
      return true;
  return false;
}

}  // namespace

// Profiles other than PlayStation always get the controller column. On PlayStation the column
// shows only when Player 1's source is 2, the gamepad source as the note's texts word it, and a
// connected pad matches either the recorded instance id or the saved GUID. An id of 0 or an empty
// GUID is skipped, so neither can match by accident.
bool assist_shortcut_pad_column(const LauncherModel *m) {
  if (!IsPsx(m))
    return true;
  if (m->settings.SourceP1 != 2)
    return false;
  const LauncherGamepadInfo *pads = nullptr;
  int n = Pads(&pads);
  for (int i = 0; i < n; i++)
    if ((m->pad_instance[0] != 0 && pads[i].instance_id == (uint32_t)m->pad_instance[0]) ||
        (m->settings.GuidP1[0] && !strcmp(pads[i].guid, m->settings.GuidP1)))
      return true;
  return false;
}

void draw_assist_shortcut_table(LauncherModel *m, bool pad_col, const AssistTableLook &look) {
  const RecompLauncherCHostConfig &c = m->settings;
  // When BeginTable returns false, nothing below it may run, EndTable included, hence the early
  // return.
  if (!ImGui::BeginTable(look.id, pad_col ? 3 : 2, look.flags))
    return;
  const char *headers[3] = {look.action, look.keyboard, look.controller};
  // A width of 0 or less leaves the column's sizing to the table flags.
  for (int col = 0; col < (pad_col ? 3 : 2); col++)
    ImGui::TableSetupColumn(headers[col], look.widths[col] > 0.0f ? ImGuiTableColumnFlags_WidthFixed : 0,
                            look.widths[col]);
  ImGui::TableHeadersRow();
  int n = m->assist_count < 8 ? m->assist_count : 8;
  for (int i = 0; i < n; i++) {
    // The row IDs, together with the "key" and "pad" IDs, keep buttons with the same label apart,
    // such as several "(unbound)" buttons.
    ImGui::PushID(i);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(m->assist_names[i] ? m->assist_names[i] : "");
    ImGui::TableNextColumn();
    ImGui::PushID("key");
    bool key_listen = m->capture_active && m->capture_assist && !m->capture_pad && m->capture_row == i;
    // A scancode of 0 or less, or one that SDL names with an empty string, shows the unbound
    // label.
    const char *name = c.AssistKeys[i] > 0 ? SDL_GetScancodeName((SDL_Scancode)c.AssistKeys[i]) : nullptr;
    if (ImGui::Button(key_listen ? look.key_listen : name && *name ? name : look.unbound,
                      ImVec2(look.button_width, 0.0f)))
      launcher_model_begin_assist_capture(m, i, false);
    ImGui::PopID();
    if (pad_col) {
      ImGui::TableNextColumn();
      ImGui::PushID("pad");
      bool pad_listen = m->capture_active && m->capture_assist && m->capture_pad && m->capture_row == i;
      char label[128], text[160];
      int code = c.AssistPads[i];
      // Codes 1 to 999 get the "select + " prefix. The back end stores chords as 1000 plus the
      // button mask, so they fall outside that range and show without Select.
      settings_pad_label(code, label, sizeof(label));
      // A single button fires with Select held on the PlayStation.
      if (IsPsx(m) && code >= 1 && code <= 999)
        snprintf(text, sizeof(text), "select + %s", label);
      else
        snprintf(text, sizeof(text), "%s", label);
      if (ImGui::Button(pad_listen ? look.pad_listen : text, ImVec2(look.button_width, 0.0f)))
        launcher_model_begin_assist_capture(m, i, true);
      ImGui::PopID();
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void draw_assist_shortcut_note(const LauncherModel *m, const LauncherTheme &t, bool pad_col) {
  const RecompLauncherCHostConfig &c = m->settings;
  ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
  if (pad_col) {
    bool single = false;
    // The hint appears if any of the first eight rows holds a code in the same 1 to 999 range that
    // the table prefixes.
    for (int i = 0; i < m->assist_count && i < 8; i++)
      single |= c.AssistPads[i] >= 1 && c.AssistPads[i] <= 999;
    if (IsPsx(m) && single)
      ImGui::TextWrapped("Single-button shortcuts fire with Select held; capture two buttons together for a "
                         "chord without Select.");
  } else {
    // Without the column, the text says why: the source is 2 but no matching pad is connected, or
    // the source is something else.
    ImGui::TextWrapped("%s", c.SourceP1 == 2 ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                             : "Controller shortcuts hidden: set Player 1's input source to a "
                                               "gamepad.");
  }
  ImGui::PopStyleColor();
}

void draw_assist_tools_view(LauncherModel *m, const LauncherTheme &t) {
  RecompLauncherCHostConfig &c = m->settings;
  // This flag only switches the headings and button texts between the assist-controls wording and
  // the host-shortcuts wording.
  bool tools = m->assist_tools_offered;
  ImGui::BeginChild("assist_tools_page", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("ASSIST TOOLS / CHEATS"));
  bool on = c.AssistToolsEnabled != 0;
  // The setting is written back only when the box changes, stored as 1 or 0.
  if (ImGui::Checkbox(Tr("Enable Assist Tools / Cheats"), &on))
    c.AssistToolsEnabled = on ? 1 : 0;
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
  ImGui::TextWrapped("%s", m->assist_description && *m->assist_description
                               ? m->assist_description
                               : Tr("This optional host mode enables game-specific convenience features. The game "
                                    "window should disclose when it is active."));
  ImGui::PopStyleColor();
  // The slider shows only for a real range; equal or reversed bounds, such as both 0, hide it. The
  // value is written back only when the slider is dragged.
  if (m->fast_forward_min < m->fast_forward_max) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::TextColored(Col(t, kLink), "%s", Tr("FAST-FORWARD SPEED"));
    ImGui::TextColored(Col(t, kTextDim), "%s", Tr("Target emulation speed while Fast-forward is held or latched."));
    ImGui::SetNextItemWidth(360.0f);
    int speed = c.FastForwardSpeed;
    if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, m->fast_forward_min, m->fast_forward_max, "%dx"))
      c.FastForwardSpeed = speed;
  }
  bool pad_col = assist_shortcut_pad_column(m);
  // Assist bindings live in the settings block; without rows the reset
  // button still shows.
  bool supported = m->keeps_bindings;
  // When bindings are not kept, the whole section is hidden, reset button included; the back end's
  // assist pad capture also returns early in that case.
  if (supported) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (HasRowNames(m)) {
      ImGui::TextColored(Col(t, kLink), "%s", Tr(tools ? "ASSIST CONTROLS" : "HOST SHORTCUTS"));
      ImGui::TextColored(Col(t, kTextDim), "%s",
                         Tr(tools ? "Global controls; they only operate while Assist Tools is enabled."
                                  : "Press a controller button or chord."));
      AssistTableLook look = {};
      look.id = "assist_binds";
      look.flags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg;
      look.action = Tr("Action");
      look.keyboard = Tr("Keyboard");
      look.controller = Tr("Controller");
      look.widths[0] = 150.0f;
      look.widths[1] = look.widths[2] = 180.0f;
      look.button_width = 170.0f;
      look.key_listen = Tr("[ press a key... ]");
      look.pad_listen = Tr("[ press a button... ]");
      look.unbound = Tr("(unbound)");
      draw_assist_shortcut_table(m, pad_col, look);
      draw_assist_shortcut_note(m, t, pad_col);
    }
    if (ImGui::Button(Tr(tools ? "Reset Assist Controls" : "Reset Host Shortcuts")))
      launcher_model_reset_assist_bindings(m);
    // Escape and Backspace are handled by the back end's capture routing, not by this view.
    if (m->capture_active && m->capture_assist)
      ImGui::TextColored(Col(t, kWarn), "Listening... (Esc cancels, Backspace unbinds)");
  }
  ImGui::EndChild();
}

void draw_credits_view(LauncherModel *m, const LauncherTheme &t) {
  ImGui::BeginChild("credits_page", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("CREDITS"));
  ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kText));
  // A null or empty credits text falls back to the translated placeholder.
  ImGui::TextWrapped("%s", m->credits_text && *m->credits_text
                               ? m->credits_text
                               : Tr("Credits have not been supplied for this title."));
  ImGui::PopStyleColor();
  ImGui::EndChild();
}
