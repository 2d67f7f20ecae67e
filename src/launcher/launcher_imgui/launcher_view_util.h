// Small drawing helpers the settings and controller screens share: theme
// colours and metrics by name, and the label-then-right-aligned-control row.
#pragma once
#include <imgui.h>

#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"

namespace views {

enum ThemeColor {
  kBg, kBgMid, kPanel, kPanelHi, kFrame, kFrameHover, kBorder, kAccent, kAccentDeep, kOnAccent,
  kLink, kText, kTextDim, kGood, kWarn, kFocus, kScanline
};
enum ThemeMetric { kGap, kPadY, kPadX, kWindowPad, kRounding, kWindowRounding, kRowHeight, kFontSize };

inline ImVec4 Col(const LauncherTheme &t, int i) {
  const LauncherColor &c = t.colors[i];
  return ImVec4(c.r, c.g, c.b, c.a);
}
inline ImU32 Col32(const LauncherTheme &t, int i) { return ImGui::GetColorU32(Col(t, i)); }
inline float Met(const LauncherTheme &t, int i) { return t.metrics[i]; }
inline const char *Tr(const char *s) { return launcher_i18n_text(s); }

// A row label on the framed controls' baseline in the muted colour.
inline void RowLabel(const LauncherTheme &t, const char *label) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(Col(t, kTextDim), "%s", label);
}
// Moves to the control's place on the label's line: the right edge for a
// control `width` wide, never closer than pad_x to the label.
inline void RightAlign(const LauncherTheme &t, float width) {
  ImGui::SameLine();
  float avail = ImGui::GetContentRegionAvail().x;
  float off = avail - width;
  if (off < Met(t, kPadX))
    off = Met(t, kPadX);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + off);
}
// After a text already shortened to leave `width` + pad_y: the control
// `width` wide at the right edge, pad_y after the text at the least.
inline void RightAlignAfterText(const LauncherTheme &t, float width) {
  ImGui::SameLine(0.0f, Met(t, kPadY));
  float off = ImGui::GetContentRegionAvail().x - width;
  if (off > 0.0f)
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + off);
}
// A button drawn on the accent face (a capture that listens, a chosen type).
inline void PushAccentButton(const LauncherTheme &t) {
  ImGui::PushStyleColor(ImGuiCol_Button, Col(t, kAccent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, Col(t, kAccent));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, Col(t, kAccent));
  ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kOnAccent));
}
inline void PopAccentButton() { ImGui::PopStyleColor(4); }
inline void TooltipOnHover(const char *text, ImGuiHoveredFlags extra = 0) {
  if (text && *text && ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal | extra))
    ImGui::SetTooltip("%s", text);
}
inline void TooltipNow(const char *text, ImGuiHoveredFlags extra = 0) {
  if (text && *text && ImGui::IsItemHovered(extra))
    ImGui::SetTooltip("%s", text);
}

}  // namespace views
