#include "launcher/launcher_imgui/launcher_backend.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_debug.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_ports.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_window.h"

namespace {
char s_mod_error[512];

ImVec4 Color(const LauncherTheme *t, int index, ImVec4 fallback) {
  if (!t)
    return fallback;
  const LauncherColor &c = t->colors[index];
  return ImVec4(c.r, c.g, c.b, c.a);
}

void ApplyTheme(const LauncherTheme *t) {
  ImGuiStyle &style = ImGui::GetStyle();
  ImGui::StyleColorsDark(&style);
  // Colours 1..13 of the theme table: background, panels, accents, text.
  style.Colors[ImGuiCol_WindowBg] = Color(t, 0, style.Colors[ImGuiCol_WindowBg]);
  style.Colors[ImGuiCol_ChildBg] = Color(t, 1, style.Colors[ImGuiCol_ChildBg]);
  style.Colors[ImGuiCol_Button] = Color(t, 7, style.Colors[ImGuiCol_Button]);
  style.Colors[ImGuiCol_ButtonHovered] = Color(t, 10, style.Colors[ImGuiCol_ButtonHovered]);
  style.Colors[ImGuiCol_ButtonActive] = Color(t, 8, style.Colors[ImGuiCol_ButtonActive]);
  style.Colors[ImGuiCol_Text] = Color(t, 11, style.Colors[ImGuiCol_Text]);
  style.Colors[ImGuiCol_TextDisabled] = Color(t, 12, style.Colors[ImGuiCol_TextDisabled]);
  style.FrameRounding = 6.0f;
  style.FramePadding = ImVec2(14.0f, 8.0f);
}

const char *Verdict(const LauncherModel *m) {
  if (!m->rom_path[0])
    return "No game file chosen";
  if (launcher_model_rom_verified(m))
    return "Verified: this is the expected game file";
  return m->message[0] ? m->message : "Not the expected game file";
}

// The in-game launcher's close without an action keeps the mod selection.
int CloseInGame(LauncherModel *m) {
  const RecompLauncherCModProvider *mp = m->mod_provider;
  s_mod_error[0] = '\0';
  if (mp && mp->commit && !mp->commit(mp->user_data, launcher_model_effective_rom_path(m))) {
    const char *e = mp->error ? mp->error(mp->user_data) : nullptr;
    snprintf(s_mod_error, sizeof(s_mod_error), "%s", e && *e ? e : "The mod operation failed.");
  }
  return 1;
}

void DrawScreen(LauncherPlatform *p, LauncherModel *m, const LauncherTexture &boxart) {
  ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::SetWindowFontScale(1.6f);
  ImGui::TextUnformatted(m->title[0] ? m->title : "Launcher");
  ImGui::SetWindowFontScale(1.0f);
  ImGui::Separator();
  ImGui::Spacing();
  if (boxart.texture) {
    float h = 200.0f, w = boxart.height > 0 ? h * (float)boxart.width / (float)boxart.height : h;
    ImGui::Image((ImTextureID)(intptr_t)boxart.texture, ImVec2(w, h));
    ImGui::Spacing();
  }
  ImGui::TextDisabled("Game file");
  ImGui::TextWrapped("%s", m->rom_path[0] ? m->rom_path : "(none)");
  if (m->rom_size_text[0])
    ImGui::Text("Size: %s", m->rom_size_text);
  ImGui::TextWrapped("%s", Verdict(m));
  ImGui::Spacing();
  if (ImGui::Button("Choose game file...")) {
    char path[512];
    int r = launcher_try_pick_file(m->game_file_picker_label, m->game_file_patterns, m->game_file_pattern_count,
                                   m->game_file_picker_label, path, (int)sizeof(path));
    if (r == 1)
      launcher_model_set_rom(m, path);
  }
  // The setup edition's build host: generate sources from the chosen file,
  // then rebuild. Until the setup wizard exists this button and a status
  // line fed by the job poll stand in for it.
  if (m->setup_flow && (m->prepare_callback || m->convert_callback)) {
    ImGui::Spacing();
    if (m->setup_description)
      ImGui::TextWrapped("%s", m->setup_description);
    ImGui::BeginDisabled(m->job_running || !m->rom_path[0]);
    if (ImGui::Button(m->setup_button_label ? m->setup_button_label : "Generate & rebuild…"))
      launcher_model_start_prepare_disc(m, m->rom_path);
    ImGui::EndDisabled();
    if (m->job_running)
      ImGui::ProgressBar(m->job_fraction >= 0 ? m->job_fraction : m->job_phase, ImVec2(-1.0f, 0.0f),
                         m->job_fraction >= 0 ? nullptr : "");
    if (m->job_status[0])
      ImGui::TextWrapped("%s", m->job_status);
    if (m->job_result[0])
      ImGui::TextWrapped("%s", m->job_result);
  }
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  bool can = launcher_model_can_launch(m);
  static bool s_focus_play = true;
  if (s_focus_play && can) {
    ImGui::SetKeyboardFocusHere();
    s_focus_play = false;
  }
  ImGui::BeginDisabled(!can);
  if (ImGui::Button("Play"))
    m->action = 1;
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Quit"))
    m->action = 2;
  (void)p;
  ImGui::End();
}
}  // namespace

const char *launcher_backend_mod_error(void) { return s_mod_error; }

void launcher_backend_install(void) { launcher_set_backend(launcher_backend_run); }

int launcher_backend_run(LauncherPlatform *p, LauncherModel *m, const LauncherTheme *theme) {
  if (!p || !p->window || !m)
    return 2;
  launcher_boot_timing_mark("plx:backend_run:begin");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  // Play starts focused; Enter presses it without a first key to show focus.
  io.ConfigNavCursorVisibleAlways = true;
  ApplyTheme(theme);
  ImGui_ImplSDL3_InitForOpenGL(p->window, p->gl_context);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  launcher_boot_timing_mark("plx:imgui_gl_ready");
  LauncherTexture boxart = launcher_texture_load(m->boxart_path[0] ? m->boxart_path : "assets/img/boxart.tga");
  launcher_boot_timing_mark("plx:textures_loaded");
  launcher_debug_init();
  // The lobby stays closed in this edition; the list is still read so the
  // screens see the player's choices.
  recomp_moderation_load(".");
  if (!recomp_emoji_flags_available() && !recomp_emoji_flags_load("assets/img/flags.png"))
    fprintf(stderr, "[launcher] flag sheet assets/img/flags.png not loaded; flags come from the emoji back end (%s)\n",
            recomp_emoji_backend_name());
  LauncherGamepadInfo pads[8];
  bool first = true;
  int result = 2;
  while (true) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      // Synthetic keys carry no window; they are meant for this one, and the
      // back end drops events of other windows.
      if ((e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_KEY_UP) && e.key.windowID == 0)
        e.key.windowID = SDL_GetWindowID(p->window);
      ImGui_ImplSDL3_ProcessEvent(&e);
      if (e.type == SDL_EVENT_QUIT ||
          (e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED && e.window.windowID == SDL_GetWindowID(p->window)))
        p->quit_requested = true;
    }
    if (p->quit_requested && m->action == 0) {
      result = m->in_game ? CloseInGame(m) : 2;
      break;
    }
    launcher_platform_refresh_metrics(p);
    launcher_input_poll(pads, 8, m->gyro_offered);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
    if (first)
      launcher_boot_timing_mark("plx:fonts_built");
    launcher_model_poll_prepare_disc(m);
    DrawScreen(p, m, boxart);
    ImGui::Render();
    glViewport(0, 0, p->pixel_width, p->pixel_height);
    ImVec4 bg = Color(theme, 0, ImVec4(0.04f, 0.05f, 0.09f, 1.0f));
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    launcher_debug_step(p, m);
    launcher_platform_present(p);
    if (first) {
      launcher_boot_timing_mark("plx:first_swap");
      first = false;
    }
    if (m->action != 0) {
      result = m->action;
      break;
    }
  }
  launcher_boot_timing_mark("plx:action_requested");
  launcher_input_shutdown();
  launcher_boot_timing_mark("plx:input_closed");
  launcher_texture_free(&boxart);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL3_Shutdown();
  ImGui::DestroyContext();
  launcher_boot_timing_mark("plx:backend_closed");
  return result;
}
