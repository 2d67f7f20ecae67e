// A Dear ImGui context with no window and no renderer, for tests that draw
// frames and look at what was drawn: no ini file, and texture requests are
// taken as a renderer would take them.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>

namespace testsupport {

// Creates the context (the caller destroys it); a display size of 0 x 0
// leaves Dear ImGui's default.
inline ImGuiIO &start_headless_imgui(ImVec2 display = ImVec2(0, 0)) {
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  if (display.x > 0 && display.y > 0) io.DisplaySize = display;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  return io;
}

// A context for the test's lifetime whose frames draw into one undecorated
// host window and come back as the text Dear ImGui's log recorded.
struct HeadlessImGui {
  ImVec2 window;  // 0 x 0: the whole display
  explicit HeadlessImGui(ImVec2 window_size = ImVec2(0, 0)) : window(window_size) {
    start_headless_imgui(ImVec2(1280, 900));
  }
  ~HeadlessImGui() { ImGui::DestroyContext(); }
  HeadlessImGui(const HeadlessImGui &) = delete;
  HeadlessImGui &operator=(const HeadlessImGui &) = delete;
  std::string Frame(const std::function<void()> &draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(window.x > 0 ? window : ImGui::GetIO().DisplaySize);
    ImGui::Begin("##host", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::LogToBuffer();
    draw();
    std::string text = GImGui->LogBuffer.c_str();
    ImGui::End();
    ImGui::Render();
    return text;
  }
  // The width of the active window whose name contains `name`, or -1.
  static float WindowWidth(const char *name) {
    for (ImGuiWindow *w : GImGui->Windows)
      if (strstr(w->Name, name) && w->Active)
        return w->Size.x;
    return -1.0f;
  }
};

}  // namespace testsupport
