// Finding what Dear ImGui drew in a test's last frame.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

namespace imguitest {

// A window drawn in the last frame: a top window by its whole name, a child
// ("##items") by the name given to BeginChild.
inline ImGuiWindow *drawn_window(const char *name) {
  const std::string child = std::string("/") + name + "_";
  for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
    if (w->Active && (strcmp(w->Name, name) == 0 || strstr(w->Name, child.c_str())))
      return w;
  return nullptr;
}

}  // namespace imguitest
