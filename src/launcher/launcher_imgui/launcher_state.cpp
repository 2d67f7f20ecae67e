// The screens' shared state, the theme accessors and the backdrop every
// full-window screen paints first.
#include <imgui.h>

#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_model.h"

// Built before main runs and released at exit in the reverse order of its
// members' declaration (the emoji lookup before the sprites).
LauncherScreensState g_screens;

ImVec4 th_color(const LauncherTheme &t, int which) {
  if (which < 0 || which >= 17)
    return ImVec4(1, 1, 1, 1);
  const LauncherColor &c = t.colors[which];
  return ImVec4(c.r, c.g, c.b, c.a);
}

ImU32 th_u32(const LauncherTheme &t, int which, float alpha) {
  ImVec4 c = th_color(t, which);
  c.w *= alpha;
  return ImGui::GetColorU32(c);  // with the style's alpha (dimmed while disabled)
}

float th_metric(const LauncherTheme &t, int which) { return which >= 0 && which < 11 ? t.metrics[which] : 0.0f; }

bool th_scanlines(const LauncherTheme &t) { return t.flag != 0; }

const char *launcher_backend_name(void) { return "Dear ImGui"; }

void draw_crt_background(ImVec2 pos, ImVec2 size) {
  if (!g_screens.th)
    return;
  const LauncherTheme &t = *g_screens.th;
  ImDrawList *bg = ImGui::GetBackgroundDrawList();
  float split = pos.y + 0.42f * size.y;
  ImU32 top = th_u32(t, kThemeBg), mid = th_u32(t, kThemeBgMid);
  bg->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, split), top, top, mid, mid);
  bg->AddRectFilledMultiColor(ImVec2(pos.x, split), ImVec2(pos.x + size.x, pos.y + size.y), mid, mid, top, top);
  ImU32 glow = th_u32(t, kThemeAccent, 0.1f), clear = th_u32(t, kThemeAccent, 0.0f);
  bg->AddRectFilledMultiColor(pos, ImVec2(pos.x + size.x, pos.y + 90.0f), glow, glow, clear, clear);
  if (!th_scanlines(t))
    return;
  ImDrawList *fg = ImGui::GetForegroundDrawList();
  ImU32 line = th_u32(t, kThemeScanline);
  for (float y = pos.y; y < pos.y + size.y; y += 3.0f)
    fg->AddLine(ImVec2(pos.x, y), ImVec2(pos.x + size.x, y), line, 1.0f);
}
