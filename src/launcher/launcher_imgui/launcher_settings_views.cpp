// The settings view's cards: display (with the shader row), audio and
// hotkeys.
//
// [SECTION] Choice tables and combo rows
// [SECTION] Display card
// [SECTION] Shader row
// [SECTION] Audio card
// [SECTION] Hotkeys card
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/launcher_imgui/launcher_combo.h"
#include "launcher/launcher_imgui/launcher_folder_links.h"
#include "launcher/launcher_imgui/launcher_shader_presets.h"
#include "launcher/launcher_imgui/launcher_view_hooks.h"
#include "launcher/launcher_imgui/launcher_view_util.h"
#include "launcher/launcher_imgui/launcher_views.h"
#include "launcher/launcher_model.h"

using namespace views;

// [SECTION] Choice tables and combo rows

const SettingsChoice kScaleChoices[6] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}, {5, "5x"}, {6, "6x"}};
// Values are the stored Fullscreen settings that settings_combo_row compares against.
const SettingsChoice kFullscreenChoices[3] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
const SettingsChoice kRunAheadChoices[5] = {
    {0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};

// A linear search by value. When no entry matches, it returns "", so the combo preview is built
// from an empty label.
const char *settings_choice_preview(const SettingsChoice *choices, int count, int current) {
  for (int i = 0; i < count; i++)
    if (choices[i].value == current)
      return choices[i].label;
  return "";
}

namespace {
// The shared width of combos and value buttons, which RightAlign uses to line them up at the
// card's right edge.
const float kCombo = 150.0f;
const float kButtonH = 30.0f;

// The checkbox draws from a copy, so it never writes the caller's state. It returns true on a
// click, and the caller then toggles the model.
bool Check(const char *id, bool on) {
  bool v = on;
  return ImGui::Checkbox(id, &v);
}

// A row whose control is a check box: true when it was clicked.
bool CheckRow(const LauncherTheme &t, const char *label, const char *id, bool on, float width = 0) {
  RowLabel(t, Tr(label));
  RightAlign(t, width > 0 ? width : ImGui::GetFrameHeight());
  return Check(id, on);
}

// Draws a label and a right-aligned button showing the translated current value; it returns true
// on a click.
bool ButtonRow(const LauncherTheme &t, const char *label, const char *text, float width = kCombo) {
  RowLabel(t, Tr(label));
  RightAlign(t, width);
  return ImGui::Button(Tr(text), ImVec2(width, kButtonH));
}
}  // namespace

// Returns current unless an item was picked this frame. Callers pass the result straight to a
// setter, so the setter runs every frame, usually with an unchanged value.
int settings_combo_row(const char *label, const LauncherTheme &theme, const char *id, const SettingsChoice *choices,
                       int count, int current) {
  RowLabel(theme, Tr(label));
  RightAlign(theme, kCombo);
  ImGui::SetNextItemWidth(kCombo);
  int result = current;
  if (launcher_begin_combo(id, Tr(settings_choice_preview(choices, count, current)))) {
    for (int i = 0; i < count; i++) {
      bool selected = choices[i].value == current;
      // PushID(i) keeps items with the same translated label apart.
      ImGui::PushID(i);
      if (ImGui::Selectable(Tr(choices[i].label), selected))
        result = choices[i].value;
      ImGui::PopID();
      // When the list opens, keyboard and gamepad focus starts on the current entry.
      if (selected)
        ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  return result;
}

// [SECTION] Display card

namespace {

// True only when none of these options is offered. That list is a subset of video_card_grows, so
// the compact rows can still appear in a growing card.
bool CompactLayout(const LauncherModel *m) {
  return !(m->window_size_offered || launcher_model_renderer_offered(m) || m->internal_resolution_offered ||
           m->antialiasing_offered || m->texture_filter_offered || m->screen_kind_offered || m->scanlines_offered ||
           m->fmv_filter_offered || m->frame_interp_offered || m->skip_fmv_offered ||
           m->perspective_texturing_offered || m->rewind_offered);
}

// The aspect row is shown when there is a non-empty option table or a nonzero mask.
bool AspectRowShown(const LauncherModel *m) {
  return (m->aspect_options && m->aspect_option_count > 0) || m->aspect_mask != 0;
}

void WindowScaleRow(LauncherModel *m, const LauncherTheme &t) {
  // Any stored scale below 2, including 0, is shown and resubmitted as 1x.
  int current = m->settings.WindowScale < 2 ? 1 : m->settings.WindowScale;
  launcher_model_set_scale(
      m, settings_combo_row("Window scale", t, "##window_scale", kScaleChoices, 6, current));
}

void FullscreenRow(LauncherModel *m, const LauncherTheme &t) {
  launcher_model_set_fullscreen(
      m, settings_combo_row("Fullscreen", t, "##fullscreen", kFullscreenChoices, 3, m->settings.Fullscreen));
}

const char *const kFrameBlendTip =
    "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
    "explosions) as a CRT would; costs a\nlittle motion ghosting.";
const char *const kRunAheadTip =
    "Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of depth\n"
    "costs one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during netplay,\nwhere a "
    "peer's input cannot be predicted.";

void FrameBlendRow(LauncherModel *m, const LauncherTheme &t) {
  if (!m->frame_blend_offered)
    return;
  // The row shows the current state; a click toggles it through the model, not through the box.
  if (CheckRow(t, "Frame blending", "##frame_blend", m->settings.FrameBlend != 0))
    launcher_model_toggle_frame_blend(m);
  TooltipOnHover(kFrameBlendTip);
}

void RunAheadRow(LauncherModel *m, const LauncherTheme &t) {
  if (!m->run_ahead_offered)
    return;
  // Like every settings_combo_row caller, this passes the combo result to the setter each frame.
  launcher_model_set_run_ahead(
      m, settings_combo_row("Run-ahead", t, "##run_ahead", kRunAheadChoices, 5, m->settings.RunAhead));
  TooltipOnHover(kRunAheadTip);
}

void LinearFilteringRow(LauncherModel *m, const LauncherTheme &t) {
  if (CheckRow(t, "Linear filtering", "##filter", m->settings.LinearFiltering != 0))
    launcher_model_toggle_filter(m);
}

void ScreenLayoutRow(LauncherModel *m, const LauncherTheme &t) {
  // The row appears only when the model has layouts; each click moves to the next one.
  if (m->display_layout_count > 0 && ButtonRow(t, "Screen layout", launcher_model_display_layout_label(m), 180.0f))
    launcher_model_cycle_display_layout(m);
}

void IntegerScaleRow(LauncherModel *m, const LauncherTheme &t) {
  // The row is drawn only when offered. The && skips CheckRow entirely otherwise, so no label is
  // left behind.
  if (m->integer_scale_offered && CheckRow(t, "Integer scaling", "##intscale", m->settings.IntegerScale != 0))
    launcher_model_toggle_integer_scale(m);
}

void AffineRow(LauncherModel *m, const LauncherTheme &t) {
  if (m->affine_filter_offered &&
      CheckRow(t, "Affine background smoothing", "##affine_filter", m->settings.AffineFilter != 0))
    launcher_model_toggle_affine_filter(m);
}

// The last folder name of a path that still has a character behind its
// separator, or the whole path.
const char *FolderTail(const char *path) {
  // Returns the text after the last separator that has a character after it. For example,
  // "packs/hd/" gives "hd/", "a/b" gives "b", and a path without separators is returned whole.
  const char *best = path;
  for (const char *p = path; *p; p++)
    if ((*p == '/' || *p == '\\') && p[1])
      best = p + 1;
  return best;
}

// A null path, as when the folder picker is dismissed, leaves the folder unchanged.
void HdPackDone(LauncherModel *m, const char *path) {
  if (path)
    launcher_model_set_hdpack_dir(m, path);
}

// Draws the preset combo and Re-detect button on one row, then optional lines naming the detected
// preset and, for Custom, the preset it was based on.
void QualityRow(LauncherModel *m, const LauncherTheme &t) {
  // This runs before QualityPreset is read, so the combo reflects anything the tracker changed.
  launcher_model_quality_track(m);
  RowLabel(t, Tr("Graphics preset"));
  // The width starts at 58 minus the gap and is raised to at least 90. For example, with kPadY 8
  // it goes from 50 to 90.
  float w = 58.0f - Met(t, kPadY);
  if (w < 90.0f)
    w = 90.0f;
  // The combo and "Re-detect" share the row's right edge.
  RightAlign(t, w + Met(t, kPadY) + 92.0f);
  ImGui::SetNextItemWidth(w);
  int chosen = m->settings.QualityPreset;
  // Preset 0 previews as "Detected" and any other value uses the model's label for it.
  const char *preview = chosen ? Tr(launcher_model_quality_label(chosen)) : Tr("Detected");
  if (launcher_begin_combo("##quality_preset", preview)) {
    // Presets 1..4 are listed only when bit p-1 of quality_mask is set; the detected one gets a
    // "(detected)" suffix.
    for (int p = 1; p <= 4; p++) {
      if (!(m->quality_mask & (1 << (p - 1))))
        continue;
      char label[96];
      if (p == m->quality_detected)
        snprintf(label, sizeof(label), "%s (%s)", Tr(launcher_model_quality_label(p)), Tr("detected"));
      else
        snprintf(label, sizeof(label), "%s", Tr(launcher_model_quality_label(p)));
      ImGui::PushID(p);
      if (ImGui::Selectable(label, chosen == p))
        launcher_model_quality_select(m, p);
      ImGui::PopID();
    }
    // Preset 5 is Custom. It is listed, disabled and selected, only while it is the current
    // preset, so it cannot be picked.
    if (chosen == 5)
      ImGui::Selectable(Tr("Custom"), true, ImGuiSelectableFlags_Disabled);
    ImGui::EndCombo();
  }
  TooltipOnHover(Tr("Sets every graphics option below for your hardware.\nChange any of them and the preset becomes "
                    "Custom;\nyour choices are then kept until you pick a preset again.\nDynamic resolution still "
                    "steps down if a frame runs late."));
  ImGui::SameLine(0.0f, Met(t, kPadY));
  // Re-detect is disabled when the model has no detect callback, and its tooltip still shows.
  ImGui::BeginDisabled(!m->quality_detect_callback);
  if (ImGui::Button(Tr("Re-detect"), ImVec2(92.0f, 0.0f)))
    launcher_model_quality_redetect(m);
  ImGui::EndDisabled();
  TooltipOnHover(Tr("Detect this computer again and apply the preset it suits."),
                 ImGuiHoveredFlags_AllowWhenDisabled);
  if (m->quality_detail[0]) {
    ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
    // Only a detected value in 1..4 is named; any other value shows the detail text alone.
    if (m->quality_detected >= 1 && m->quality_detected <= 4)
      ImGui::TextWrapped("%s %s: %s", Tr("Detected"), Tr(launcher_model_quality_label(m->quality_detected)),
                         m->quality_detail);
    else
      ImGui::TextWrapped("%s", m->quality_detail);
    ImGui::PopStyleColor();
  }
  // The "based on" line needs Custom (5) and a base preset in 1..4.
  if (chosen == 5 && m->settings.QualityBase >= 1 && m->settings.QualityBase <= 4)
    ImGui::TextColored(Col(t, kTextDim), "%s %s", Tr("Custom, based on"),
                       Tr(launcher_model_quality_label(m->settings.QualityBase)));
}

// Entries match kLowestValues by index, and the value is what is stored in DynamicResolutionMin.
const char *const kLowestLabels[4] = {"Native", "720p", "1080p", "1440p"};
const int kLowestValues[4] = {1, 720, 1080, 1440};

// Maps the stored minimum to its combo index. Any unlisted value, as well as 720, selects index 1
// ("720p").
int LowestIndex(int value) {
  switch (value) {
    case 1: return 0;
    case 1080: return 2;
    case 1440: return 3;
    default: return 1;
  }
}

// Rows for consoles with richer video options, in a fixed order. Many rows depend on their offered
// flag, and some on the current renderer or on other settings such as antialiasing.
void FullLayout(LauncherModel *m, const LauncherTheme &t) {
  RecompLauncherCHostConfig &c = m->settings;
  // A console with a window-size list gets a cycling button; every other console gets the 1x..6x
  // scale combo.
  if (m->window_size_offered) {
    if (ButtonRow(t, "Window size", launcher_model_window_size_label(m)))
      launcher_model_cycle_window_size(m);
  } else {
    WindowScaleRow(m, t);
  }
  IntegerScaleRow(m, t);
  if (launcher_model_renderer_offered(m)) {
    RowLabel(t, Tr("Renderer"));
    RightAlign(t, kCombo);
    ImGui::SetNextItemWidth(kCombo);
    // Entries with an empty label are skipped, but the loop index is still passed to the setter,
    // so RendererIndex keeps the model's numbering.
    if (launcher_begin_combo("##renderer", Tr(launcher_model_renderer_label(m)))) {
      int n = launcher_model_renderer_count(m);
      for (int i = 0; i < n; i++) {
        const char *label = launcher_model_renderer_label_at(m, i);
        if (!label || !*label)
          continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(Tr(label), c.RendererIndex == i))
          launcher_model_set_renderer(m, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    TooltipOnHover(launcher_model_renderer_label(m));
    const char *note = launcher_model_renderer_note(m);
    if (note && *note) {
      ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
      ImGui::TextWrapped("%s", Tr(note));
      ImGui::PopStyleColor();
    }
  }
  // A selectable resolution list gets a combo. With only the offered flag, a Supersampling button
  // that cycles is shown instead.
  if (launcher_model_internal_resolution_offered(m)) {
    RowLabel(t, Tr("Internal resolution"));
    RightAlign(t, kCombo);
    ImGui::SetNextItemWidth(kCombo);
    if (launcher_begin_combo("##internal_resolution", Tr(launcher_model_internal_resolution_label(m)))) {
      int n = launcher_model_internal_resolution_count(m), cur = launcher_model_internal_resolution_index(m);
      for (int i = 0; i < n; i++) {
        const char *label = launcher_model_internal_resolution_label_at(m, i);
        if (!label || !*label)
          continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(Tr(label), cur == i))
          launcher_model_set_internal_resolution(m, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    TooltipOnHover(Tr("Renders the game at this height, not an upscale.\nCost grows with the square of the "
                      "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
                      "starts.\nNetplay: your view only; other players are unaffected."));
    const char *note = launcher_model_internal_resolution_note(m);
    if (note && *note) {
      ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
      ImGui::TextWrapped("%s", Tr(note));
      ImGui::PopStyleColor();
    }
  } else if (m->internal_resolution_offered) {
    if (ButtonRow(t, "Supersampling", launcher_model_supersampling_label(m)))
      launcher_model_cycle_supersampling(m);
    TooltipOnHover("Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present "
                   "quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
  }
  // Shown only when the flag is set, renderer index 1 is active and internal resolution is not 1.
  // The checkbox writes settings directly, without a model setter.
  if (m->dynamic_resolution_offered && c.RendererIndex == 1 && c.InternalResolution != 1) {
    RowLabel(t, Tr("Dynamic resolution"));
    RightAlign(t, kCombo);
    bool on = c.DynamicResolution != 0;
    if (ImGui::Checkbox("##dynamic_resolution", &on))
      c.DynamicResolution = on ? 1 : 0;
    TooltipOnHover("Steps down when the game misses frame budgets, then returns to full resolution when there is "
                   "room.");
    if (c.DynamicResolution) {
      // The lowest-resolution combo appears only while dynamic resolution is on.
      RowLabel(t, Tr("Lowest resolution"));
      RightAlign(t, kCombo);
      ImGui::SetNextItemWidth(kCombo);
      // The combo writes one of the four kLowestValues into DynamicResolutionMin directly.
      int cur = LowestIndex(c.DynamicResolutionMin);
      if (launcher_begin_combo("##dynamic_resolution_min", kLowestLabels[cur])) {
        for (int i = 0; i < 4; i++)
          if (ImGui::Selectable(kLowestLabels[i], i == cur))
            c.DynamicResolutionMin = kLowestValues[i];
        ImGui::EndCombo();
      }
    }
  }
  FullscreenRow(m, t);
  ScreenLayoutRow(m, t);
  draw_aspect_row(m, t);
  // Only one filter row is drawn: a scaling filter if offered, else texture filtering, else the
  // linear checkbox.
  if (m->scaling_filter_offered) {
    if (ButtonRow(t, "Scaling filter", launcher_model_scaling_filter_label(m)))
      launcher_model_cycle_scaling_filter(m);
  } else if (m->texture_filter_offered) {
    if (ButtonRow(t, "Texture filtering", launcher_model_texture_filter_label(m)))
      launcher_model_toggle_texture_filter(m);
  } else {
    LinearFilteringRow(m, t);
  }
  FrameBlendRow(m, t);
  if (m->antialiasing_offered && ButtonRow(t, "Antialiasing", launcher_model_aa_label(m)))
    launcher_model_cycle_aa(m);
  if (m->fmv_filter_offered) {
    // With antialiasing offered but set to 0, the FMV button is disabled and shows "Nearest"
    // instead of the model's label.
    bool hard = m->antialiasing_offered && c.Antialiasing == 0;
    RowLabel(t, Tr("FMV filtering"));
    RightAlign(t, kCombo);
    ImGui::BeginDisabled(hard);
    if (ImGui::Button(Tr(hard ? "Nearest" : launcher_model_fmv_filter_label(m)), ImVec2(kCombo, kButtonH)))
      launcher_model_cycle_fmv_filter(m);
    ImGui::EndDisabled();
    if (hard)
      TooltipNow("Antialiasing is off, so video is presented with hard pixels.", ImGuiHoveredFlags_AllowWhenDisabled);
  }
  AffineRow(m, t);
  draw_shader_row(m, t, 0.0f);
  if (m->perspective_texturing_offered) {
    if (CheckRow(t, "Perspective textures", "##persptex", c.PerspectiveTexturing != 0))
      launcher_model_toggle_perspective_texturing(m);
    TooltipNow("Interpolates textures with perspective, which stops large floors and walls from warping as the "
               "camera moves.\n\nApplied only to polygons the runtime can prove came from the 3D pipeline, so 2D "
               "art and menus are left alone.");
  }
  // The wider 220px button fits longer screen-model names.
  if (m->screen_kind_offered && ButtonRow(t, "Screen model", launcher_model_screen_kind_label(m), 220.0f))
    launcher_model_cycle_screen_kind(m);
  if (m->scanlines_offered) {
    RowLabel(t, Tr("Scanlines"));
    ImGui::SameLine(0.0f, Met(t, kPadX));
    if (Check("##scanlines", c.Scanlines != 0))
      launcher_model_toggle_scanlines(m);
    TooltipOnHover("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline "
                   "pitch; cleanest when the\nwindow is at least twice the console's line count tall.");
    // The strength slider appears only while scanlines are on, and it covers 1..100 percent.
    if (c.Scanlines) {
      RowLabel(t, Tr("Scanline strength"));
      ImGui::SameLine(0.0f, Met(t, kPadX));
      ImGui::PushID("scanline_strength");
      int pct = launcher_model_scanline_strength_pct(m);
      ImGui::SetNextItemWidth(150.0f);
      if (ImGui::SliderInt("##scanline_strength", &pct, 1, 100, "%d%%"))
        launcher_model_set_scanline_strength_pct(m, pct);
      ImGui::PopID();
    }
  }
  // Frame interpolation is hidden for renderer 0; the target button appears only while
  // interpolation is on.
  if (m->frame_interp_offered && c.RendererIndex != 0) {
    if (CheckRow(t, "Frame interpolation", "##fi", c.FrameInterp != 0))
      launcher_model_toggle_frame_interp(m);
    if (c.FrameInterp && ButtonRow(t, "Presentation target", launcher_model_interp_fps_label(m)))
      launcher_model_cycle_interp_fps(m);
  }
  if (m->vsync_offered) {
    RowLabel(t, Tr("VSync"));
    RightAlign(t, kCombo);
    ImGui::SetNextItemWidth(kCombo);
    if (launcher_begin_combo("##vsync_mode", Tr(launcher_model_vsync_label(m)))) {
      // Stored values: 2 is Off, 1 is On and 3 is Adaptive. The compact layout's checkbox treats
      // every value except 2 as on.
      static const SettingsChoice kModes[3] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}};
      for (const SettingsChoice &mode : kModes)
        if (ImGui::Selectable(Tr(mode.label), c.VSync == mode.value))
          launcher_model_set_vsync(m, mode.value);
      ImGui::EndCombo();
    }
    TooltipOnHover("On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, "
                   "may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops below the refresh "
                   "rate.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not "
                   "run the game fast.");
  }
  if (m->skip_fmv_offered && CheckRow(t, "Skip FMVs", "##skipfmv", c.SkipFmv != 0))
    launcher_model_toggle_skip_fmv(m);
  if (m->rewind_offered) {
    // c.Enabled is the setting this row reads, and it also gates the two buffer rows below.
    if (CheckRow(t, "Rewind", "##rewind_enabled", c.Enabled != 0))
      launcher_model_toggle_rewind_enabled(m);
    TooltipOnHover("Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine "
                   "snapshots in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it off "
                   "frees that immediately.");
    // One disabled block covers both buffer buttons; their tooltips pass AllowWhenDisabled so they
    // still show while rewind is off.
    ImGui::BeginDisabled(!c.Enabled);
    RowLabel(t, Tr("Rewind buffer"));
    RightAlign(t, kCombo);
    if (ImGui::Button(launcher_model_rewind_depth_label(m), ImVec2(kCombo, kButtonH)))
      launcher_model_cycle_rewind_depth(m);
    TooltipOnHover("How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of "
                   "machine state.\nTakes effect on the next launch.",
                   ImGuiHoveredFlags_AllowWhenDisabled);
    RowLabel(t, Tr("Rewind interval"));
    RightAlign(t, kCombo);
    if (ImGui::Button(launcher_model_rewind_interval_label(m), ImVec2(kCombo, kButtonH)))
      launcher_model_cycle_rewind_interval(m);
    TooltipOnHover("Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this "
                   "is sparser.\nTakes effect on the next launch.",
                   ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
  }
  RunAheadRow(m, t);
  if (m->hdpack_offered) {
    bool on = c.HdPack != 0;
    if (ImGui::Checkbox(Tr("HD textures"), &on))
      launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    char shown[192];
    // This layout shows only the folder's last name and gives the full path in a tooltip; it has
    // no Browse button, unlike the compact layout.
    elide_left(c.HdPackPath[0] ? FolderTail(c.HdPackPath) : "(none selected)", ImGui::GetContentRegionAvail().x,
              shown, sizeof(shown));
    ImGui::TextColored(Col(t, kTextDim), "%s", shown);
    if (c.HdPackPath[0])
      TooltipNow(c.HdPackPath);
  }
}

// Rows for consoles with only the basic options: window scale, optional thread settings, then the
// common display rows, a VSync checkbox, the shader row and an HD pack folder picker.
void CompactLayoutRows(LauncherModel *m, const LauncherTheme &t) {
  RecompLauncherCHostConfig &c = m->settings;
  WindowScaleRow(m, t);
  if (launcher_model_render_pipeline_offered(m)) {
    RowLabel(t, Tr("Render thread"));
    RightAlign(t, kCombo);
    bool on = c.RenderThread != 0;
    // The thread checkboxes write settings directly, without model setters.
    if (ImGui::Checkbox("##render_thread", &on))
      c.RenderThread = on;
    TooltipOnHover("Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you "
                   "see stutter or glitches. Applies at next launch.");
    bool children = launcher_model_render_pipeline_children_enabled(m);
    // The Present thread and Smooth motion rows are disabled unless the model reports that their
    // parent setting allows them.
    ImGui::BeginDisabled(!children);
    RowLabel(t, Tr("Present thread"));
    RightAlign(t, kCombo);
    on = c.PresentThread != 0;
    if (ImGui::Checkbox("##present_thread", &on))
      c.PresentThread = on;
    TooltipOnHover("Shows finished frames from another thread so waiting for the display never stalls "
                   "drawing.\nNeeds Render thread. Applies at next launch.",
                   ImGuiHoveredFlags_AllowWhenDisabled);
    RowLabel(t, Tr("Smooth motion"));
    RightAlign(t, kCombo);
    on = c.FrameGeneration != 0;
    if (ImGui::Checkbox("##frame_generation", &on))
      c.FrameGeneration = on;
    TooltipOnHover("Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up "
                   "to one frame of delay. Needs Render thread. Applies at next launch.",
                   ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
  }
  FullscreenRow(m, t);
  ScreenLayoutRow(m, t);
  draw_aspect_row(m, t);
  IntegerScaleRow(m, t);
  if (m->scaling_filter_offered) {
    if (ButtonRow(t, "Scaling filter", launcher_model_scaling_filter_label(m), 180.0f))
      launcher_model_cycle_scaling_filter(m);
  } else {
    LinearFilteringRow(m, t);
  }
  AffineRow(m, t);
  FrameBlendRow(m, t);
  RunAheadRow(m, t);
  if (m->vsync_offered) {
    // The checkbox counts any VSync value except 2 as on, and a click goes through the model's
    // toggle.
    if (CheckRow(t, "VSync", "##vsync", c.VSync != 2))
      launcher_model_toggle_vsync(m);
    TooltipOnHover("On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, "
                   "may tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does "
                   "not run the game fast.");
  }
  draw_shader_row(m, t, 0.0f);
  if (m->hdpack_offered) {
    bool on = c.HdPack != 0;
    if (ImGui::Checkbox(Tr("HD texture pack"), &on))
      launcher_model_toggle_hdpack(m);
    ImGui::SameLine(0.0f, 14.0f);
    float w = ImGui::GetContentRegionAvail().x - 78.0f - Met(t, kPadY);
    char shown[192];
    // The full path is elided from the left so the folder's end stays visible next to Browse.
    elide_left(c.HdPackPath[0] ? c.HdPackPath : "(not set)", w < 50.0f ? 50.0f : w, shown, sizeof(shown));
    ImGui::TextColored(Col(t, kTextDim), "%s", shown);
    RightAlignAfterText(t, 78.0f);
    if (ImGui::Button(Tr("Browse"), ImVec2(78.0f, kButtonH)))
      PickFolder(m, "Select HD pack folder (contains hires.txt)", HdPackDone);
  }
}

}  // namespace

// True when any option beyond the most basic rows is offered. panel_video_draw then lets the card
// grow with its content instead of using a fixed height.
bool video_card_grows(const LauncherModel *m) {
  return m->window_size_offered || launcher_model_renderer_offered(m) || m->internal_resolution_offered ||
         m->antialiasing_offered || m->texture_filter_offered || m->screen_kind_offered || m->scanlines_offered ||
         m->fmv_filter_offered || m->frame_interp_offered || m->skip_fmv_offered ||
         m->perspective_texturing_offered || m->rewind_offered || (m->aspect_options && m->aspect_option_count > 0) ||
         m->aspect_mask != 0 || m->shader_offered || m->scaling_filter_offered || m->affine_filter_offered ||
         m->frame_blend_offered || m->vsync_offered || m->run_ahead_offered || m->display_layout_count > 0 ||
         m->integer_scale_offered || m->hdpack_offered;
}

// Draws the aspect button with the model's label text, or "Aspect ratio" when it is empty, plus an
// optional warning tag to its right.
void draw_aspect_row(LauncherModel *m, const LauncherTheme &t) {
  if (!AspectRowShown(m))
    return;
  ImGui::PushID("aspect_ratio");
  RowLabel(t, Tr(m->aspect_label_text[0] ? m->aspect_label_text : "Aspect ratio"));
  float w = 180.0f;
  // The EXPERIMENTAL tag adds its text width and an 8px gap to the right-aligned span, so the
  // 180px button moves left to make room.
  if (m->aspect_experimental)
    w += ImGui::CalcTextSize("EXPERIMENTAL").x + 8.0f;
  RightAlign(t, w);
  if (ImGui::Button(launcher_model_aspect_label(m), ImVec2(180.0f, kButtonH)))
    launcher_model_cycle_aspect(m);
  if (m->aspect_help && *m->aspect_help)
    TooltipOnHover(m->aspect_help);
  if (m->aspect_experimental) {
    ImGui::SameLine(0.0f, 8.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(Col(t, kWarn), "EXPERIMENTAL");
  }
  ImGui::PopID();
}

// The preset row comes first. Then exactly one of the two layouts is drawn, chosen by whether any
// richer option is offered.
void draw_display_controls(LauncherModel *m, const LauncherTheme &t) {
  eyebrow_tracked(Tr("DISPLAY"));
  if (launcher_model_quality_offered(m))
    QualityRow(m, t);
  if (CompactLayout(m))
    CompactLayoutRows(m, t);
  else
    FullLayout(m, t);
}

void panel_video_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme)
    return;
  // The card auto-sizes when it has growing rows or the settings are in one column. Otherwise it
  // takes the height given by its parent, without a scrollbar.
  bool fit = video_card_grows(m) || !SettingsTwoColumns();
  if (fit)
    ImGui::BeginChild("disp", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  else
    ImGui::BeginChild("disp", ImVec2(0, 0), ImGuiChildFlags_Borders,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  draw_display_controls(m, *theme);
  ImGui::EndChild();
}

// [SECTION] Shader row

namespace {

void ShaderPicked(LauncherModel *m, const char *path) {
  if (path)
    launcher_model_set_shader_path(m, path);
}

// create_directories uses the error_code overload, so a failure does not throw and the open
// request is still made.
void ShowFolder() {
  std::error_code ec;
  std::filesystem::path root(shader_presets_root());
  std::filesystem::create_directories(root, ec);  // a failure only means nothing to show
  ImGuiPlatformIO &pio = ImGui::GetPlatformIO();
  // The hook hands its text to the desktop's URL opener, so it gets the
  // folder's file: URL rather than a bare path.
  if (pio.Platform_OpenInShellFn)
    pio.Platform_OpenInShellFn(ImGui::GetCurrentContext(), launcher_directory_path_url(root.string()).c_str());
}

}  // namespace

// The third parameter is unused. Draws a preset combo followed by Browse, Folder and Clear buttons
// on one row.
void draw_shader_row(LauncherModel *m, const LauncherTheme &t, float) {
  if (!m || !m->shader_offered)
    return;
  const char *stored = m->settings.Shader;
  RowLabel(t, Tr("Shader"));
  ImGui::SameLine(0.0f, Met(t, kPadX));
  // The preset list is refreshed before it is matched, so the preview follows presets added to the
  // folder.
  refresh_shader_presets();
  // A stored path matching no preset previews as Custom, and an empty one as None.
  std::string preview = stored[0] ? Tr("Custom") : Tr("None");
  for (const ShaderPresetEntry &e : shader_presets())
    if (shader_path_matches(e.path, stored)) {
      preview = e.label;
      break;
    }
  // The combo leaves room for the three buttons (78, 72 and 64px) and three gaps, and is at least
  // 120px wide.
  float w = ImGui::GetContentRegionAvail().x - 78.0f - 72.0f - 64.0f - 3.0f * Met(t, kPadY);
  ImGui::SetNextItemWidth(w < 120.0f ? 120.0f : w);
  if (launcher_begin_combo("##shader_preset", preview.c_str())) {
    // The list is refreshed again when the combo opens, so its entries are current for this frame.
    refresh_shader_presets();
    if (ImGui::Selectable(Tr("None"), !stored[0]))
      launcher_model_clear_shader_path(m);
    bool matched = false;
    const std::vector<ShaderPresetEntry> &list = shader_presets();
    for (size_t i = 0; i < list.size(); i++) {
      bool sel = shader_path_matches(list[i].path, stored);
      matched |= sel;
      ImGui::PushID((int)i);
      if (ImGui::Selectable(list[i].label.c_str(), sel)) {
        // The stored form of the path comes from the preset path and the profile's console name,
        // or null without a profile.
        std::string path = shader_preset_store_path(list[i].path, m->profile ? m->profile->console_name : nullptr);
        launcher_model_set_shader_path(m, path.c_str());
      }
      ImGui::PopID();
      TooltipOnHover(list[i].path.c_str());
    }
    // A stored path matching no preset is shown as a disabled, selected Custom entry.
    if (stored[0] && !matched)
      ImGui::Selectable(Tr("Custom"), true, ImGuiSelectableFlags_Disabled);
    ImGui::EndCombo();
  } else if (stored[0]) {
    // While the combo is closed, hovering shows the full stored path.
    TooltipOnHover(stored);
  }
  static const char *const kPatterns[] = {"*.glsl", "*.glslp"};
  ImGui::SameLine(0.0f, Met(t, kPadY));
  if (ImGui::Button(Tr("Browse"), ImVec2(78.0f, kButtonH)))
    PickFile(m, "Select GLSL shader", kPatterns, 2, "GLSL shader (.glsl .glslp)", ShaderPicked);
  ImGui::SameLine(0.0f, Met(t, kPadY));
  if (ImGui::Button(Tr("Folder"), ImVec2(72.0f, kButtonH)))
    ShowFolder();
  TooltipOnHover("Open assets/shaders to add presets.");
  ImGui::SameLine(0.0f, Met(t, kPadY));
  // Clear is disabled when no shader is stored.
  ImGui::BeginDisabled(!stored[0]);
  if (ImGui::Button(Tr("Clear"), ImVec2(64.0f, kButtonH)))
    launcher_model_clear_shader_path(m);
  ImGui::EndDisabled();
}

// [SECTION] Audio card

namespace {
void Msu1Done(LauncherModel *m, const char *path) {
  if (path)
    launcher_model_set_msu1_dir(m, path);
}
}  // namespace

// Draws the audio rows in order: sample rate unless the profile fixes it, the volume stepper, an
// optional output device list, high-quality SPU, MSU-1 and the language row.
void draw_audio_controls(LauncherModel *m, const LauncherTheme &t) {
  RecompLauncherCHostConfig &c = m->settings;
  eyebrow_tracked(Tr("AUDIO"));
  if (!(m->profile && m->profile->fixed_sample_rate)) {
    if (ButtonRow(t, "Sample rate", launcher_model_freq_label(m)))
      launcher_model_cycle_freq(m);
  }
  ImGui::PushID("vol");
  RowLabel(t, Tr("Volume"));
  // The span is the two 32px buttons, the 74px value slot and two 6px gaps, 150px in total.
  RightAlign(t, 32.0f + 6.0f + 74.0f + 6.0f + 32.0f);
  if (ImGui::Button("-", ImVec2(32.0f, kButtonH)))
    launcher_model_volume_delta(m, -5);
  ImGui::SameLine(0.0f, 6.0f);
  char vol[16];
  // Appending "%" through %s avoids a literal percent sign in the format. For example, 75 becomes
  // "75%".
  snprintf(vol, sizeof(vol), "%d%s", c.Volume, "%");
  float x = ImGui::GetCursorPosX();
  float tw = ImGui::CalcTextSize(vol).x;
  // The value is centred in its 74px slot, so the + button keeps the same place whatever the text
  // width.
  ImGui::SetCursorPosX(x + (74.0f - tw) * 0.5f);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(vol);
  ImGui::SameLine(0.0f, 0.0f);
  // The + button goes at a fixed offset from the slot start rather than after the text.
  ImGui::SetCursorPosX(x + 74.0f + 6.0f);
  if (ImGui::Button("+", ImVec2(32.0f, kButtonH)))
    launcher_model_volume_delta(m, 5);
  ImGui::PopID();
  if (m->audio_device_names && m->audio_device_count > 0) {
    RowLabel(t, Tr("Output device"));
    ImGui::SameLine(0.0f, Met(t, kPadX));
    ImGui::SetNextItemWidth(-1.0f);
    if (launcher_begin_combo("##audiodev", Tr(launcher_model_audio_device_label(m)))) {
      // "(system default)" is selected when AudioDevice is empty, and picking it passes nullptr to
      // the setter.
      if (ImGui::Selectable(Tr("(system default)"), !c.AudioDevice[0]))
        launcher_model_set_audio_device(m, nullptr);
      for (int i = 0; i < m->audio_device_count; i++) {
        const char *name = m->audio_device_names[i];
        // Null or empty device names are skipped, but the loop index still gives each entry its
        // ID.
        if (!name || !*name)
          continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(name, strcmp(name, c.AudioDevice) == 0))
          launcher_model_set_audio_device(m, name);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  if (m->spu_hq_offered && CheckRow(t, "High-quality SPU", "##spuhq", c.SpuHq != 0))
    launcher_model_toggle_spu_hq(m);
  if (m->msu1_offered) {
    bool on = c.Msu1Enabled != 0;
    if (ImGui::Checkbox(Tr("Enable MSU-1 music"), &on))
      launcher_model_toggle_msu1(m);
    ImGui::SameLine(0.0f, 14.0f);
    float w = ImGui::GetContentRegionAvail().x - 78.0f - Met(t, kPadY);
    char shown[192];
    // With no folder set, "(not set)" is shown in place of the path.
    elide_left(c.Msu1Dir[0] ? c.Msu1Dir : "(not set)", w < 50.0f ? 50.0f : w, shown, sizeof(shown));
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(Col(t, kTextDim), "%s", shown);
    RightAlignAfterText(t, 78.0f);
    if (ImGui::Button(Tr("Browse"), ImVec2(78.0f, kButtonH)))
      PickFolder(m, "Select MSU-1 music folder", Msu1Done);
  }
  // The localization section appears only when the model has at least one language.
  if (m->language_count > 0) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    eyebrow_tracked(Tr("LOCALIZATION"));
    if (ButtonRow(t, "Language", launcher_model_language_label(m)))
      launcher_model_cycle_language(m);
  }
}

// A true result makes panel_audio_draw let the card grow instead of using a fixed height.
bool audio_card_has_optional_rows(const LauncherModel *m) {
  // The MSU-1 row does not count: it fits in the card's fixed height.
  return m->spu_hq_offered || m->language_count > 0 || (m->audio_device_names && m->audio_device_count > 0);
}

void panel_audio_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme)
    return;
  // This follows the same sizing rule as panel_video_draw, with the audio card's own test.
  bool fit = audio_card_has_optional_rows(m) || !SettingsTwoColumns();
  if (fit)
    ImGui::BeginChild("audio", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  else
    ImGui::BeginChild("audio", ImVec2(0, 0), ImGuiChildFlags_Borders,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  draw_audio_controls(m, *theme);
  ImGui::EndChild();
}

// [SECTION] Hotkeys card

uint32_t hotkeys_shown_mask(const LauncherModel *m) {
  // Without a profile, bits 0..10 are set (2047). Solar adds bits 11..13 and the in-game launcher
  // adds bit 16; the result is masked to 18 bits, matching the 0..17 loops below.
  uint32_t mask = m->profile ? (uint32_t)m->profile->hotkey_mask : 2047u;
  if (m->solar_offered)
    mask |= (1u << 11) | (1u << 12) | (1u << 13);
  if (m->in_game_launcher_offered)
    mask |= 1u << 16;
  return mask & 0x3ffffu;
}

void panel_hotkeys_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme)
    return;
  const LauncherTheme &t = *theme;
  ImGui::BeginChild("hotkeys", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("HOTKEYS"));
  uint32_t mask = hotkeys_shown_mask(m);
  // Each column needs 280px, with 1 to 3 columns.
  int columns = (int)(ImGui::GetContentRegionAvail().x / 280.0f);
  columns = columns < 1 ? 1 : columns > 3 ? 3 : columns;
  // The widest shown label sets a shared button X, so the buttons line up in every column.
  float widest = 0.0f;
  for (int i = 0; i < 18; i++)
    if (mask & (1u << i)) {
      float w = ImGui::CalcTextSize(Tr(launcher_hotkey_name(i))).x;
      widest = w > widest ? w : widest;
    }
  if (ImGui::BeginTable("hk", columns)) {
    for (int i = 0; i < 18; i++) {
      if (!(mask & (1u << i)))
        continue;
      ImGui::TableNextColumn();
      ImGui::PushID(i);
      float x0 = ImGui::GetCursorPosX();
      RowLabel(t, Tr(launcher_hotkey_name(i)));
      ImGui::SameLine(0.0f, 0.0f);
      // Buttons start 16px past the widest label, measured from the cell's own starting X.
      ImGui::SetCursorPosX(x0 + widest + 16.0f);
      // Only the hotkey being captured is drawn with the accent and the "press" prompt.
      bool listening = m->hotkey_capture && m->hotkey_index == i;
      if (listening)
        PushAccentButton(t);
      // A hotkey with an empty stored label shows "(unbound)".
      const char *label = listening ? Tr("[ press... ]") : m->hotkey_labels[i][0] ? m->hotkey_labels[i]
                                                                                    : Tr("(unbound)");
      if (ImGui::Button(label, ImVec2(130.0f, 0.0f)))
        launcher_model_begin_hk_capture(m, i);
      if (listening)
        PopAccentButton();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
}
