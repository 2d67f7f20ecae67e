// The main window's footer: the view's settings control on the left, and on
// the right Quit Game or Netplay beside the glowing Play (Resume) button.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui/launcher_netplay.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"

namespace {

// Translates a label through the launcher's i18n lookup.
const char *T(const char *text) { return launcher_i18n_text(text); }

// An empty media noun falls back to "ROM".
const char *Noun(const LauncherModel *m) { return m->media_noun[0] ? m->media_noun : "ROM"; }

// Word 2 of a profile's feature table: 1 when the game file must be verified
// before play.
bool MustVerify(const LauncherModel *m) { return m->profile && m->profile->features[1] == 1; }

void SetModMessage(LauncherModel *m, const char *text) { snprintf(m->mod_message, sizeof(m->mod_message), "%s", text); }

// Play's mod commit outside a front-end loop: the provider commits at once,
// through the preparation's own on-the-spot path so that a provider that
// throws is caught there too.
void CommitDirect(LauncherModel *m) {
  // A new preparation is made on each call. Its second argument is fixed to true, while Play
  // passes `m->in_game`.
  LauncherModPreparation once;
  if (once.launch(m->mod_provider, true, launcher_model_effective_rom_path(m)) == kModPrepError) {
    SetModMessage(m, once.error_message());
    return;
  }
  // The same action value that Play sets on kModPrepDone; QUIT GAME sets 2.
  m->action = 1;
}

// Three gates in order: the BIOS prompt, then the ROM patch, then the mod commit. The first one
// that fails or prompts stops Play for this press.
void Play(LauncherModel *m) {
  if (launcher_model_bios_blocks_play(m)) {
    launcher_model_bios_play_prompt(m);
    return;
  }
  if (!launcher_model_prepare_rom_patch(m)) {
    // A failed patch switches to the Mods view only when a patch was offered and is enabled in the
    // settings.
    if (m->rom_patch_offered && m->settings.RomPatchEnabled)
      launcher_model_set_view(m, kViewMods);
    return;
  }
  // Without a launch commit slot there is no loop to run a queued commit, so the commit happens on
  // the spot.
  if (!g_screens.launch_commit) {
    CommitDirect(m);
    return;
  }
  LauncherModPreparation &prep = g_screens.launch_commit->prep;
  switch (prep.launch(m->mod_provider, m->in_game, launcher_model_effective_rom_path(m))) {
    case kModPrepDone:
      m->mod_message[0] = '\0';
      m->action = 1;
      break;
    case kModPrepError:
      SetModMessage(m, prep.error_message());
      launcher_model_set_view(m, kViewMods);
      break;
    default:  // nothing to do, or queued: the loop shows the popup and finishes
      break;
  }
}

}  // namespace

// Returns a static buffer that the next call overwrites. A missing named BIOS comes first, then an
// invalid BIOS. After that, a chosen file whose size text is not "--" is checked for verification
// and then for a running job. Anything else asks for a valid file.
const char *footer_play_blocked_text(const LauncherModel *m) {
  static char text[160];
  const char *noun = Noun(m);
  if (m->bios_name && m->bios_name[0] && launcher_model_bios_missing(m))
    snprintf(text, sizeof(text), "Select the %s first", m->bios_name);
  else if (m->bios_needed && !m->bios_ok)
    snprintf(text, sizeof(text), "%s", "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
  else if (m->rom_chosen && strcmp(m->rom_size_text, "--") != 0) {
    if (MustVerify(m) && !launcher_model_rom_verified(m))
      snprintf(text, sizeof(text), "Select a verified %s first", noun);
    else if (m->job_running)
      snprintf(text, sizeof(text), "%s", "Wait for the current setup job to finish");
    else
      snprintf(text, sizeof(text), "Select a valid %s first", noun);
  } else {
    snprintf(text, sizeof(text), "Select a valid %s first", noun);
  }
  return text;
}

bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool arrow) {
  static const LauncherTheme kNone{};
  const LauncherTheme &t = g_screens.th ? *g_screens.th : kNone;
  ImVec2 pos = ImGui::GetCursorScreenPos();
  ImVec2 max(pos.x + size.x, pos.y + size.y);
  // Drawn inside the disabled block too, so a disabled button is dimmed
  // like every other disabled item (th_u32 follows the style's alpha).
  if (!enabled)
    ImGui::BeginDisabled();
  // EnableNav lets keyboard and gamepad navigation reach the invisible button.
  bool pressed = ImGui::InvisibleButton(id, size, ImGuiButtonFlags_EnableNav);
  bool hovered = enabled && ImGui::IsItemHovered();
  // The focus ring is drawn only while the nav cursor is visible, not after a mouse click.
  bool focused = ImGui::IsItemFocused() && GImGui->NavCursorVisible;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  float rounding = th_metric(t, kThemeRounding);
  float d = hovered ? 0.16f : 0.1f;
  // The glow is six rectangles growing 12, 10 and so on down to 2 px, with alpha rising inward.
  // With d=0.1, ring 0 gets 0.1/6 and ring 5 gets 0.1; hovering raises d to 0.16.
  for (int i = 0; i < 6; i++) {
    float grow = 12.0f - 2.0f * (float)i;
    dl->AddRectFilled(ImVec2(pos.x - grow, pos.y - grow), ImVec2(max.x + grow, max.y + grow),
                      th_u32(t, kThemeAccent, d * (float)(i + 1) / 6.0f), rounding + grow);
  }
  dl->AddRectFilled(pos, max, th_u32(t, kThemeAccentDeep), rounding);
  dl->PushClipRect(pos, max, true);
  ImU32 top = th_u32(t, kThemeAccent), bottom = th_u32(t, kThemeAccentDeep);
  dl->AddRectFilledMultiColor(pos, max, top, top, bottom, bottom);
  dl->PopClipRect();
  dl->AddRect(pos, max, th_u32(t, kThemeAccent, hovered ? 0.9f : 0.5f), rounding, 0, 1.0f);
  if (focused)
    dl->AddRect(ImVec2(pos.x - 2.0f, pos.y - 2.0f), ImVec2(max.x + 2.0f, max.y + 2.0f), th_u32(t, kThemeFocus),
                rounding + 2.0f, 0, th_metric(t, kThemeFocusWidth));
  ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  // Text after "##" is an ID suffix. Both the size measurement and this end pointer leave it out,
  // so it is never drawn.
  const char *end = ImGui::FindRenderedTextEnd(label);
  float cy = pos.y + size.y * 0.5f;
  ImU32 on = th_u32(t, kThemeOnAccent);
  if (!arrow) {
    dl->AddText(ImVec2(pos.x + (size.x - text.x) * 0.5f, pos.y + (size.y - text.y) * 0.5f), on, label, end);
  } else {
    // The triangle (11 px), the gap (10 px) and the label are centred as one group. For example, a
    // 210 px button with a 50 px label starts at pos.x+69.5.
    float x = pos.x + (size.x - (11.0f + 10.0f + text.x)) * 0.5f;
    dl->AddTriangleFilled(ImVec2(x, cy - 6.05f), ImVec2(x, cy + 6.05f), ImVec2(x + 11.0f, cy), on);
    dl->AddText(ImVec2(x + 21.0f, cy - ImGui::GetTextLineHeight() * 0.5f), on, label, end);
  }
  if (!enabled)
    ImGui::EndDisabled();
  // A disabled button never reports a press.
  return enabled && pressed;
}

void draw_footer(LauncherModel *m, const LauncherTheme &t) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  float W = ImGui::GetContentRegionAvail().x;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImU32 left = th_u32(t, kThemeBorder, 0.2f), right = th_u32(t, kThemeLink, 0.7f);
  // A 1.5 px divider that fades horizontally from the border colour to the link colour.
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + W, p.y + 1.5f), left, right, right, left);
  // The top of the 46 px button row below the divider.
  float y = p.y + 1.5f + 22.25f;

  if (m->view == kViewSettings && launcher_model_can_restore_defaults(m)) {
    ImGui::SetCursorScreenPos(ImVec2(p.x, y + 6.0f));
    if (ImGui::Button(T("Restore Defaults"), ImVec2(150.0f, 34.0f)))
      launcher_model_request_restore_defaults(m);
  } else if (m->view == kViewDashboard) {
    // Centres the checkbox vertically in the 46 px row.
    ImGui::SetCursorScreenPos(ImVec2(p.x, y + (46.0f - ImGui::GetFrameHeight()) * 0.5f));
    bool skip = m->settings.SkipLauncher != 0;
    if (ImGui::Checkbox(T("Skip launcher on boot"), &skip))
      launcher_model_request_skip_toggle(m);
  }
  // The lobby browser's and lobby room's footers belong to the netplay
  // screens (nothing without a netplay service, as in this edition). The
  // sign-in view has none of its own: it keeps Play below.
  if (m->view == kViewLobbyBrowser || m->view == kViewLobbyRoom) {
    ImGui::SetCursorScreenPos(ImVec2(p.x, y));
    launcher_netplay_draw_footer(m, &t);
    return;
  }

  float R = p.x + W;
  ImGuiIO &io = ImGui::GetIO();
  // Gamepad B, Start or Backspace focuses the main button, but only while no text is being typed,
  // no item is active and no popup is open.
  bool shortcut = !io.WantTextInput && !ImGui::IsAnyItemActive() &&
                  !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
                  (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false) ||
                   ImGui::IsKeyPressed(ImGuiKey_GamepadStart, false) || ImGui::IsKeyPressed(ImGuiKey_Backspace, false));
  // The second button is QUIT GAME while in a game. Otherwise it is NETPLAY, when netplay is on
  // and the view is at or before kViewController in enum order.
  bool second = m->in_game || (m->netplay_effective && m->view <= kViewController);
  if (second) {
    // Play sits at R-210 and the second button 12 px to its left. For example, with R=1000 the
    // second button starts at 608 and Play at 790.
    ImGui::SetCursorScreenPos(ImVec2(R - 210.0f - 170.0f - 12.0f, y));
    if (shortcut) {
      ImGui::SetKeyboardFocusHere();
      // The shortcut is consumed here, so it focuses QUIT GAME or NETPLAY rather than Play.
      shortcut = false;
    }
    if (m->in_game) {
      if (ImGui::Button(T("QUIT GAME"), ImVec2(170.0f, 46.0f)))
        m->action = 2;
    } else if (ImGui::Button(T("NETPLAY"), ImVec2(170.0f, 46.0f))) {
      launcher_model_set_view(m, kViewNetplayMode);
    }
  }
  // The netplay mode view shows no Play button.
  if (m->view == kViewNetplayMode) {
    return;
  }
  ImGui::SetCursorScreenPos(ImVec2(R - 210.0f, y));
  if (shortcut)
    ImGui::SetKeyboardFocusHere();
  // When a BIOS blocks play, the button stays enabled so that pressing it shows the BIOS prompt.
  bool enabled = launcher_model_can_launch(m) || launcher_model_bios_blocks_play(m);
  if (neon_cta("##play", T(m->in_game ? "RESUME" : "PLAY"), ImVec2(210.0f, 46.0f), enabled, true))
    Play(m);
  // A disabled Play explains itself on hover, and a click there opens the setup flow when there is
  // one.
  if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", footer_play_blocked_text(m));
    if (m->setup_flow && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
      m->setup_open = true;
  }
  // Makes Play the item that navigation focuses first when the window appears.
  ImGui::SetItemDefaultFocus();
}
