// The main window's dialogs. Each opens while its request flag in the model
// is set, calls the model from its buttons, and closes itself in the first
// frame it finds the flag cleared. The built-in file browser's modal is
// hosted here too.
#include <imgui.h>

#include "launcher/launcher_imgui/launcher_file_browser.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"

namespace {

// Looks up the launcher's translated text for a label. In these dialogs only the skip and restore
// buttons go through it; the other dialogs draw their English strings directly.
const char *T(const char *text) { return launcher_i18n_text(text); }

// The pivot (0.5, 0.5) puts the window's centre, not its corner, on the viewport centre.
// ImGuiCond_Appearing applies this only in the frame the window appears, so a moved dialog stays
// where the player put it.
void CentreNext() {
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

// Opens the popup while `pending` holds and begins it; false when it is not
// showing this frame. A cleared flag closes it.
bool BeginRequested(const char *name, bool pending) {
  // The IsPopupOpen check limits the open call to frames where the popup is not already open. The
  // flag alone decides whether the dialog should exist; no other state is kept here.
  if (pending && !ImGui::IsPopupOpen(name))
    ImGui::OpenPopup(name);
  CentreNext();
  // When BeginPopupModal returns false, the popup is not open or not visible and EndPopup must not
  // be called. Callers therefore pair EndPopup only with a true result from this helper.
  if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return false;
  // The model clears the flag, usually from one of the dialog's own buttons. Begin already
  // succeeded, so the popup is closed and ended here and the caller draws nothing more. This
  // happens one frame after the button press.
  if (!pending) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
  }
  return true;
}

// The wrap position is measured from the current cursor x, so `width` is the text's width from
// wherever the line starts, not an absolute column.
void Wrapped(float width, const char *text) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
}

void Colored(const LauncherTheme &t, int colour, const char *text) {
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, colour));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// The firmware dialogs' generate button (shared rule); true when pressed.
bool GenerateButton(LauncherModel *m) {
  // When the model offers its own prepare step, that step's label and enable rule replace the
  // generate-and-rebuild path entirely.
  bool prepare = launcher_model_bios_prepare_available(m);
  bool hooks = m->prepare_callback || m->convert_callback;
  const char *label = prepare ? launcher_model_bios_prepare_button(m) : "Generate & rebuild\xE2\x80\xA6";
  // Without prepare, generating needs a chosen disc with a non-empty path and at least one of the
  // two callbacks. Example: rom_chosen true, rom_path "game.cue" and only convert_callback set
  // gives enabled true.
  bool enabled = prepare || (m->rom_chosen && m->rom_path[0] && hooks);
  ImGui::BeginDisabled(!enabled);
  bool pressed = ImGui::Button(label, ImVec2(200.0f, 32.0f));
  ImGui::EndDisabled();
  // Disabled items do not report hover unless AllowWhenDisabled is passed. The tooltip branches
  // check the missing callbacks first, then whether a disc was chosen.
  if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    if (!hooks)
      ImGui::SetTooltip("%s\n%s", "Generate is unavailable (project/SDK not found).",
                        "Launch from Brindlecote, or run the game from its source tree (src/current).");
    else if (m->rom_chosen)
      ImGui::SetTooltip("%s", m->rom_path[0] ? "Generate is unavailable." : "Select a disc image first");
    else
      ImGui::SetTooltip("%s", "Select a disc image first");
  }
  // Pressing is reported only for an enabled button, so a click that lands on the disabled button
  // never reaches the model.
  return pressed && enabled;
}

// Confirms a BIOS switch still waiting in bios_pending_path. An empty pending path is shown as
// OpenBIOS, and the generate button hands the choice to launcher_model_bios_confirm_accept.
void SwitchBios(LauncherModel *m, const LauncherTheme &t) {
  if (!BeginRequested("Switch BIOS?", m->bios_confirm_open))
    return;
  bool prepare = launcher_model_bios_prepare_available(m);
  Wrapped(420.0f, prepare ? launcher_model_bios_prepare_note(m)
                          : "This retail BIOS is not compiled into the current build yet. Generate & rebuild will "
                            "emit its BIOS C and rebuild the game binary with your current disc and toolchain. "
                            "OpenBIOS switches never need this \xE2\x80\x94 use Use OpenBIOS instead.");
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  if (m->bios_pending_path[0]) {
    Colored(t, kThemeTextDim, "Selected:");
    Wrapped(420.0f, m->bios_pending_path);
  } else {
    Colored(t, kThemeTextDim, "Selected: OpenBIOS");
  }
  if (m->bios_message[0]) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeWarn));
    Wrapped(420.0f, m->bios_message);
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0.0f, 12.0f));
  if (GenerateButton(m))
    launcher_model_bios_confirm_accept(m);
  ImGui::SameLine();
  // Use OpenBIOS first cancels the pending confirmation, then requests the empty BIOS path, which
  // these dialogs display as OpenBIOS.
  if (ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 32.0f))) {
    launcher_model_bios_confirm_cancel(m);
    launcher_model_request_bios_path(m, "");
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100.0f, 32.0f)))
    launcher_model_bios_confirm_cancel(m);
  ImGui::EndPopup();
}

// Shown when Play finds the selected BIOS unusable. Unlike SwitchBios it shows the saved
// settings.BiosPath rather than a pending one, and its three buttons go to the play-specific model
// calls.
void BiosNotReady(LauncherModel *m, const LauncherTheme &t) {
  if (!BeginRequested("BIOS not ready to Play", m->bios_play_prompt_open))
    return;
  bool prepare = launcher_model_bios_prepare_available(m);
  Wrapped(440.0f, prepare ? launcher_model_bios_prepare_note(m)
                          : "The selected retail BIOS is not compiled into this build. Generate & rebuild with it "
                            "(same disc and toolchain), switch to OpenBIOS to Play without rebuilding, or cancel "
                            "and keep the current selection.");
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  if (m->settings.BiosPath[0]) {
    Colored(t, kThemeTextDim, "Current selection:");
    Wrapped(440.0f, m->settings.BiosPath);
  } else {
    Colored(t, kThemeTextDim, "Current selection: OpenBIOS");
  }
  if (m->bios_message[0]) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeWarn));
    Wrapped(440.0f, m->bios_message);
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0.0f, 12.0f));
  if (GenerateButton(m))
    launcher_model_bios_play_generate(m);
  ImGui::SameLine();
  if (ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 32.0f)))
    launcher_model_bios_play_use_openbios(m);
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100.0f, 32.0f)))
    launcher_model_bios_play_cancel(m);
  ImGui::EndPopup();
}

// Asks before PGO training. Start training and Cancel only tell the model; the dialog closes once
// the model clears pgo_prompt_open.
void OptimizeFmv(LauncherModel *m, const LauncherTheme &t) {
  if (!BeginRequested("Optimize FMV Playback?", m->pgo_prompt_open))
    return;
  Wrapped(460.0f,
          "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
          "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
          "generated C is reused; the setup wizard is not run.");
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeWarn));
  Wrapped(460.0f,
          "Expect several minutes. Keep this launcher open until training finishes, then the optimized binary "
          "relaunches.");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeTextDim));
  Wrapped(460.0f, "Each peer may run this independently for rollback netplay. Digests must still match.");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0.0f, 12.0f));
  if (ImGui::Button("Start training", ImVec2(160.0f, 32.0f)))
    launcher_model_pgo_confirm_accept(m);
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100.0f, 32.0f)))
    launcher_model_pgo_confirm_cancel(m);
  ImGui::EndPopup();
}

// Asks before regenerating and rebuilding with the FMV timing option. It closes the same way, when
// the model clears fmv_timing_prompt_open.
void FmvTiming(LauncherModel *m, const LauncherTheme &t) {
  if (!BeginRequested("Apply FMV Timing Opt?", m->fmv_timing_prompt_open))
    return;
  Wrapped(460.0f,
          "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It "
          "does not disable load-delay and does not run PGO training.");
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeWarn));
  Wrapped(460.0f, "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeTextDim));
  Wrapped(460.0f, "Both peers need the same load_charge_batch setting for matching rollback digests.");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0.0f, 12.0f));
  if (ImGui::Button("Generate & rebuild", ImVec2(180.0f, 32.0f)))
    launcher_model_fmv_timing_confirm_accept(m);
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(100.0f, 32.0f)))
    launcher_model_fmv_timing_confirm_cancel(m);
  ImGui::EndPopup();
}

// Has no request flag in the model; the built-in picker's own open state drives it. It is skipped
// while the picker is marked in_wizard.
void BrowserHost(const LauncherTheme &t) {
  BuiltinPickerState &picker = builtin_picker_state();
  if (!picker.open || picker.in_wizard)
    return;
  // The title bar names the browser: with a hidden name ("##") it would be an
  // empty strip over the browser's own heading.
  const char *name = "Built-in file browser###builtin_picker_modal";
  if (!ImGui::IsPopupOpen(name))
    ImGui::OpenPopup(name);
  // Position and width are forced every frame and the window cannot be moved. Height 0 with
  // AlwaysAutoResize lets the browser's contents set the height.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(720.0f, 0.0f), ImGuiCond_Always);
  if (ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
    draw_builtin_rom_picker_contents(&t, true);
    ImGui::EndPopup();
  }
}

// Unlike the BIOS and FMV dialogs, these buttons close the popup at once after calling the model,
// rather than waiting a frame for the flag to clear.
void SkipOnBoot(LauncherModel *m) {
  if (!BeginRequested("Skip the launcher on boot?", m->skip_confirm))
    return;
  // TextWrapped inside the pushed wrap position wraps at 420 pixels from the cursor instead of at
  // the window edge.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
  ImGui::TextWrapped("The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or "
                     "set \"SkipLauncher = 0\" in config.ini to bring it back.");
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) {
    launcher_model_skip_cancel(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button(T("Skip on Boot"), ImVec2(140.0f, 0.0f))) {
    launcher_model_skip_confirm(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void RestoreDefaults(LauncherModel *m) {
  if (!BeginRequested("Restore default settings?", m->restore_confirm))
    return;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
  ImGui::TextWrapped("This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and "
                     "save states are not changed.");
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) {
    launcher_model_cancel_restore_defaults(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button(T("Restore Defaults"), ImVec2(150.0f, 0.0f))) {
    launcher_model_restore_defaults(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// Runs once per frame, and each dialog checks its own request flag, so dialogs that are not
// requested cost only that check. A dialog that was requested stays drawn until its flag clears.
void draw_main_modals(LauncherModel *m, const LauncherTheme &t) {
  SwitchBios(m, t);
  BiosNotReady(m, t);
  OptimizeFmv(m, t);
  FmvTiming(m, t);
  BrowserHost(t);
  SkipOnBoot(m);
  // The netplay dialogs would follow here; this edition has no netplay service.
  RestoreDefaults(m);
}
