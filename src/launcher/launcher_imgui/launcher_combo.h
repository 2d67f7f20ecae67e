// The launcher's combo boxes. Their lists take the frame's vertical padding
// above the first row and below the last instead of the window padding:
// Dear ImGui's list keeps the window's, and at the launcher's 24 px that
// band reads as an empty first row.
#pragma once
#include <imgui.h>

inline bool launcher_begin_combo(const char *id, const char *preview, ImGuiComboFlags flags = 0) {
  ImGui::PushStyleVarY(ImGuiStyleVar_WindowPadding, ImGui::GetStyle().FramePadding.y);
  bool open = ImGui::BeginCombo(id, preview, flags);
  ImGui::PopStyleVar();
  return open;
}
