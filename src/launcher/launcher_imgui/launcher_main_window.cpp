// The launcher's one window: top bar with the navigation buttons, the body
// showing one view, the footer, then the setup wizard and the modals.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui/launcher_netplay.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"

namespace {

const char *T(const char *text) { return launcher_i18n_text(text); }

// Walks a null-terminated array of ids; a null list counts as empty, so a view whose profile has
// no list for it shows no panels.
bool ListHas(const char *const *list, const char *id) {
  for (; list && *list; list++)
    if (!strcmp(*list, id))
      return true;
  return false;
}

// The panel `id` when the view's list names it and it is offered now.
const LauncherPanel *ViewPanel(const LauncherModel *m, const char *const *list, const char *id) {
  // Both tests must pass: an id the view's list does not name is never drawn, even when that panel
  // exists and is available now.
  if (!ListHas(list, id))
    return nullptr;
  const LauncherPanel *p = launcher_panel_find(id);
  return p && launcher_panel_available(p, m) ? p : nullptr;
}

// A null panel or one without a draw callback is skipped, so callers can pass ViewPanel's result
// straight in.
void DrawPanel(const LauncherPanel *p, LauncherModel *m, const LauncherTheme &t) {
  if (p && p->draw)
    p->draw(m, &t);
}

// A texture counts as ready only with a nonzero handle and a positive width; the height is checked
// separately at each use.
bool TextureReady(const LauncherTexture &tex) { return tex.texture != 0 && tex.width > 0; }

ImTextureRef Tex(const LauncherTexture &tex) { return ImTextureRef((ImTextureID)(intptr_t)tex.texture); }

// Brand mark and title block; the navigation buttons come separately.
void DrawTitleBlock(LauncherModel *m, const LauncherTheme &t, float y0) {
  ImGuiStyle &style = ImGui::GetStyle();
  float line = ImGui::GetTextLineHeight();
  // With a brand image, a mark sits left of the title, vertically centred on the title block,
  // whose height is the 1.55x title line plus item spacing plus the subtitle line.
  if (TextureReady(g_screens.brand)) {
    // Default box is 44x33. When the profile names a brand image, the box is 32 high and as wide
    // as the aspect ratio gives, capped at 130: a 400x100 image gives 128x32.
    ImVec2 box(44.0f, 33.0f);
    bool named = m->profile && m->profile->brand_image && m->profile->brand_image[0];
    if (named && g_screens.brand.height > 0)
      box = ImVec2(std::min(130.0f, 32.0f * (float)g_screens.brand.width / (float)g_screens.brand.height), 32.0f);
    if (g_screens.brand.height > 0) {
      // Uniform scale so the image fits the box on both axes: 400x100 into 128x32 gives k =
      // min(0.32, 0.32) = 0.32.
      float k = std::min(box.x / (float)g_screens.brand.width, box.y / (float)g_screens.brand.height);
      ImVec2 drawn((float)g_screens.brand.width * k, (float)g_screens.brand.height * k);
      ImGui::SetCursorPosY(y0 + ((1.55f * line + style.ItemSpacing.y + line) - drawn.y) * 0.5f);
      ImGui::Image(Tex(g_screens.brand), drawn);
    } else {
      ImGui::SetCursorPosY(y0 + ((1.55f * line + style.ItemSpacing.y + line) - box.y) * 0.5f);
      ImGui::Dummy(box);
    }
    ImGui::SameLine(0.0f, 12.0f);
    // The title group starts back at the top row, not at the mark's centred y.
    ImGui::SetCursorPosY(y0);
  }
  ImGui::BeginGroup();
  ImGui::PushFont(nullptr, style.FontSizeBase * 1.55f);
  ImGui::TextUnformatted(m->title[0] ? m->title : "(null)");
  ImGui::PopFont();
  // Without a wordmark texture the console name is shown as dim subtitle text instead; an empty
  // name leaves the subtitle line blank.
  if (!TextureReady(g_screens.wordmark)) {
    if (m->console_name[0]) {
      ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeTextDim));
      ImGui::TextUnformatted(m->console_name);
      ImGui::PopStyleColor();
    }
  } else {
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    if (g_screens.wordmark.height > 0) {
      const LauncherTexture &w = g_screens.wordmark;
      // Wordmark fits within 240x20 keeping its aspect ratio.
      float k = std::min(240.0f / (float)w.width, 20.0f / (float)w.height);
      ImGui::Image(Tex(w), ImVec2((float)w.width * k, (float)w.height * k));
    } else {
      ImGui::Dummy(ImVec2(240.0f, 20.0f));
    }
  }
  ImGui::EndGroup();
}

// The mods summary of the lobby room's top bar.
void DrawLobbyModsSummary(LauncherModel *m, const LauncherTheme &t, float right, float y) {
  char text[256];
  const RecompLauncherCModProvider *mp = m->mod_provider;
  if (!mp) {
    snprintf(text, sizeof(text), "%s", "LOBBY");
  } else {
    // Counts only features that are enabled and pass launcher_mod_feature_listed; the first such
    // name is kept for the summary.
    int listed = 0;
    char first[128] = "";
    int count = mp->feature_count ? mp->feature_count(mp->user_data) : 0;
    for (int i = 0; i < count; i++) {
      RecompLauncherCModFeature f;
      memset(&f, 0, sizeof(f));
      // A missing getter or a failed read skips that index rather than ending the count.
      if (!mp->feature_get || !mp->feature_get(mp->user_data, i, &f))
        continue;
      if (!f.enabled || !launcher_mod_feature_listed(mp, &f))
        continue;
      if (listed++ == 0)
        snprintf(first, sizeof(first), "%s", f.name);
    }
    // Zero listed gives a fixed vanilla text, one names it, more give e.g. "Mods: X +2 more" for
    // three.
    if (listed == 0)
      snprintf(text, sizeof(text), "%s", "Mods: vanilla match");
    else if (listed == 1)
      snprintf(text, sizeof(text), "Mods: %s", first);
    else
      snprintf(text, sizeof(text), "Mods: %s +%d more", first, listed - 1);
  }
  const char *shown = T(text);
  ImVec2 size = ImGui::CalcTextSize(shown);
  // Right-aligned to the bar's edge and centred in the 34-pixel height used by the navigation
  // buttons.
  ImGui::SetCursorPos(ImVec2(right - size.x, y + (34.0f - size.y) * 0.5f));
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeLink));
  ImGui::TextUnformatted(shown);
  ImGui::PopStyleColor();
}

void DrawNavigation(LauncherModel *m, const LauncherTheme &t, float y0) {
  float right = ImGui::GetWindowContentRegionMax().x;
  float y = y0 + 6.0f;
  // Dashboard shows up to four buttons; Settings is always there and the others depend on the
  // model offering mods, assist tools or non-empty credits.
  if (m->view == kViewDashboard) {
    struct Nav {
      const char *label;
      int view;
    } navs[4];
    int n = 0;
    navs[n++] = {"Settings", kViewSettings};
    if (m->mod_provider)
      navs[n++] = {"Mods", kViewMods};
    if (m->assist_tools_offered)
      navs[n++] = {"Assist Tools", kViewAssist};
    if (m->credits_text && m->credits_text[0])
      navs[n++] = {"Credits", kViewCredits};
    // Buttons are right-aligned as a block: four of them need 4*110 + 3*6 = 458 pixels, so x
    // starts 458 left of the edge, and each step is 116 (110 plus the 6 gap).
    float x = right - ((float)n * 110.0f + (float)(n - 1) * 6.0f);
    for (int i = 0; i < n; i++) {
      ImGui::SetCursorPos(ImVec2(x + (float)i * 116.0f, y));
      // PushID keeps the button ids distinct even if translated labels match.
      ImGui::PushID(i);
      if (ImGui::Button(T(navs[i].label), ImVec2(110.0f, 34.0f)))
        launcher_model_set_view(m, navs[i].view);
      ImGui::PopID();
    }
    return;
  }
  // The lobby room has no Back button here; only the mods summary is drawn.
  if (m->view == kViewLobbyRoom) {
    DrawLobbyModsSummary(m, t, right, y);
    return;
  }
  if (m->view == kViewLobbyBrowser || m->view == kViewNetplayMode) {
    // The netplay top bar gets a 170-pixel slot just left of the Back button and its 6-pixel gap.
    ImGui::SetCursorPos(ImVec2(right - 110.0f - 6.0f - 170.0f, y));
    launcher_netplay_draw_top_bar(m, &t);
  }
  ImGui::SetCursorPos(ImVec2(right - 110.0f, y));
  // Back leads from the lobby browser and sign-in to the netplay mode screen; every other view
  // returns to the dashboard.
  if (ImGui::Button(T("< Back"), ImVec2(110.0f, 34.0f)))
    launcher_model_set_view(m, (m->view == kViewLobbyBrowser || m->view == kViewSignIn) ? kViewNetplayMode
                                                                                           : kViewDashboard);
}

void DrawDivider(const LauncherTheme &t) {
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImVec2 p = ImGui::GetCursorScreenPos();
  float w = ImGui::GetContentRegionAvail().x;
  // A 2-pixel line fading from strong at the left to faint at the right.
  ImU32 left = th_u32(t, kThemeLink, 0.9f), right = th_u32(t, kThemeLink, 0.15f);
  dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2.0f), left, right, right, left);
  // Three rounded rectangles over the left half form a glow: the widest, 6 pixels out, is the
  // faintest at 1/60 alpha, and the layers add up to brighter near the line.
  const float grow[3] = {6.0f, 4.0f, 2.0f}, alpha[3] = {1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 20.0f};
  for (int i = 0; i < 3; i++)
    dl->AddRectFilled(ImVec2(p.x - grow[i], p.y - grow[i]), ImVec2(p.x + w * 0.5f + grow[i], p.y + 2.0f + grow[i]),
                      th_u32(t, kThemeLink, alpha[i]), grow[i]);
  // The drawing goes straight to the draw list, so this item reserves the 2 pixels in the layout.
  ImGui::Dummy(ImVec2(w, 2.0f));
}

const ImGuiWindowFlags kPlainChild = ImGuiWindowFlags_None;

// The layout's own columns are transparent; the panels inside them keep
// their panel background.
bool BeginColumn(const char *id, ImVec2 size, ImGuiChildFlags flags, ImGuiWindowFlags window_flags = 0) {
  // The transparent colour is popped right after BeginChild, so only this child's own background
  // is cleared and nested children use their normal colour.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  bool open = ImGui::BeginChild(id, size, flags, window_flags);
  ImGui::PopStyleColor();
  return open;
}

void DrawDashboard(LauncherModel *m, const LauncherTheme &t, int width) {
  const char *const *list = m->profile ? m->profile->panels_dashboard : nullptr;
  const LauncherPanel *game = ViewPanel(m, list, "game");
  const LauncherPanel *ctrl = ViewPanel(m, list, "controller");
  const LauncherPanel *save = ViewPanel(m, list, "save");
  const LauncherPanel *tpak = ViewPanel(m, list, "tpak");
  const LauncherPanel *ident = ViewPanel(m, list, "identity");
  float pad_x = th_metric(t, kThemePadX);
  // Below 820 pixels every available panel is stacked in one column in the order game, controller,
  // tpak, identity, save.
  if (width < 820) {
    g_screens.game_fill_h = false;
    bool first = true;
    for (const LauncherPanel *p : {game, ctrl, tpak, ident, save}) {
      if (!p)
        continue;
      if (!first)
        ImGui::Spacing();
      first = false;
      DrawPanel(p, m, t);
    }
  } else if (!save) {
    // Without a save panel, game_fill_h is on only while the 400-wide left column draws the game
    // panel, so that panel fills the height; it is reset before anything else draws.
    if (game) {
      g_screens.game_fill_h = true;
      BeginColumn("dash_l", ImVec2(400.0f, 0.0f), ImGuiChildFlags_None, kPlainChild);
      DrawPanel(game, m, t);
      ImGui::EndChild();
      g_screens.game_fill_h = false;
      ImGui::SameLine(0.0f, pad_x);
    }
    if (ctrl) {
      BeginColumn("dash_r", ImVec2(0.0f, 0.0f), ImGuiChildFlags_None, kPlainChild);
      DrawPanel(ctrl, m, t);
      for (const LauncherPanel *p : {tpak, ident})
        if (p) {
          ImGui::Dummy(ImVec2(0.0f, pad_x));
          DrawPanel(p, m, t);
        }
      ImGui::EndChild();
    }
  } else {
    // With a save panel the left column resizes to its content, so the game panel must not fill
    // the height.
    g_screens.game_fill_h = false;
    if (game) {
      BeginColumn("dash_l", ImVec2(400.0f, 0.0f), ImGuiChildFlags_AutoResizeY, kPlainChild);
      DrawPanel(game, m, t);
      ImGui::EndChild();
      ImGui::SameLine(0.0f, pad_x);
    }
    if (ctrl) {
      // With fewer than three visible players the whole right column sizes to its content and save
      // goes at its end.
      if (launcher_model_visible_player_count(m) < 3) {
        BeginColumn("dash_r", ImVec2(0.0f, 0.0f), ImGuiChildFlags_AutoResizeY, kPlainChild);
        DrawPanel(ctrl, m, t);
        for (const LauncherPanel *p : {tpak, ident, save})
          if (p) {
            ImGui::Dummy(ImVec2(0.0f, pad_x));
            DrawPanel(p, m, t);
          }
        ImGui::EndChild();
      } else {
        // With three or more players the right column takes the remaining height (at least 80) and
        // splits it: controller, tpak and identity scroll in an inner child, leaving about 300
        // pixels plus padding for save.
        float h = std::max(80.0f, ImGui::GetContentRegionAvail().y);
        BeginColumn("dash_r", ImVec2(0.0f, h), ImGuiChildFlags_None, ImGuiWindowFlags_NoScrollbar);
        float inner = std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - pad_x);
        BeginColumn("dash_ctrl", ImVec2(0.0f, inner), ImGuiChildFlags_None, kPlainChild);
        DrawPanel(ctrl, m, t);
        for (const LauncherPanel *p : {tpak, ident})
          if (p) {
            ImGui::Dummy(ImVec2(0.0f, pad_x));
            DrawPanel(p, m, t);
          }
        ImGui::EndChild();
        ImGui::Dummy(ImVec2(0.0f, pad_x));
        // save_fill_h is set only while the save panel draws so that it fills the space left below
        // the inner child.
        g_screens.save_fill_h = true;
        DrawPanel(save, m, t);
        g_screens.save_fill_h = false;
        ImGui::EndChild();
      }
    }
  }
}

void DrawSettings(LauncherModel *m, const LauncherTheme &t) {
  const char *const *list = m->profile ? m->profile->panels_settings : nullptr;
  float pad_x = th_metric(t, kThemePadX);
  float avail = ImGui::GetContentRegionAvail().x;
  // Two columns only when the measured label width plus three paddings and 150 pixels fits in half
  // the width, each half being (avail - pad) / 2.
  float half = (avail - pad_x) * 0.5f;
  float need = 3.0f * pad_x + ImGui::CalcTextSize("Affine background smoothing").x + 150.0f;
  g_screens.settings_two_col = need <= half;
  float col = g_screens.settings_two_col ? half : avail;
  const LauncherPanel *video = ViewPanel(m, list, "video");
  const LauncherPanel *audio = ViewPanel(m, list, "audio");
  const LauncherPanel *hotkeys = ViewPanel(m, list, "hotkeys");
  bool psx = m->profile && m->profile->key && !strcmp(m->profile->key, "psx");
  float left_x = ImGui::GetCursorPosX(), top_y = ImGui::GetCursorPosY();
  float left_bottom = top_y, right_x = left_x, right_y = top_y;
  if (video) {
    // In two columns the video card is 240 high unless video_card_grows says it needs more; one
    // column always sizes to content.
    bool fit = !g_screens.settings_two_col || video_card_grows(m);
    BeginColumn("set_l", ImVec2(col, fit ? 0.0f : 240.0f), fit ? ImGuiChildFlags_AutoResizeY : 0, kPlainChild);
    DrawPanel(video, m, t);
    ImGui::EndChild();
    left_bottom = ImGui::GetCursorPosY();
  }
  bool right_drawn = false;
  if (audio) {
    if (video && g_screens.settings_two_col) {
      ImGui::SameLine(0.0f, pad_x);
    } else if (video) {
      ImGui::Dummy(ImVec2(0.0f, pad_x));
    }
    right_x = ImGui::GetCursorPosX();
    // Likewise audio gets a fixed 240 height in two columns only when it has no optional rows.
    bool fixed = g_screens.settings_two_col && !audio_card_has_optional_rows(m);
    BeginColumn("set_r", ImVec2(col, fixed ? 240.0f : 0.0f), fixed ? 0 : ImGuiChildFlags_AutoResizeY,
                      kPlainChild);
    DrawPanel(audio, m, t);
    ImGui::EndChild();
    // Screen y minus window position plus scroll turns the card's bottom into the cursor
    // coordinates that SetCursorPos uses below.
    right_y = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
    right_drawn = true;
  }
  bool hotkeys_stacked = false;
  bool stacked = false;
  // Video and audio were placed above; the rest of the list is scanned for panels with placement
  // 1, plus hotkeys on the psx profile.
  for (const char *const *id = list; id && *id; id++) {
    if (!strcmp(*id, "video") || !strcmp(*id, "audio"))
      continue;
    const LauncherPanel *p = ViewPanel(m, list, *id);
    if (!p || !(p->placement == 1 || (psx && !strcmp(*id, "hotkeys"))))
      continue;
    if (!strcmp(*id, "hotkeys"))
      hotkeys_stacked = true;
    // When the audio column exists, each such panel is stacked under it at the same x and width,
    // and right_y moves down each time; otherwise it is drawn in the normal flow.
    if (right_drawn) {
      char name[64];
      snprintf(name, sizeof(name), "set_r_%s", *id);
      ImGui::SetCursorPos(ImVec2(right_x, right_y + pad_x));
      BeginColumn(name, ImVec2(col, 0.0f), ImGuiChildFlags_AutoResizeY, kPlainChild);
      DrawPanel(p, m, t);
      ImGui::EndChild();
      right_y = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
      stacked = true;
    } else {
      DrawPanel(p, m, t);
    }
  }
  if (stacked) {
    // After stacking, the flow resumes under whichever column ends lower.
    ImGui::SetCursorPos(ImVec2(left_x, std::max(left_bottom, right_y) + pad_x));
    // Dear ImGui grows the body only for a submitted item, not for a cursor
    // moved past the end (an error once every stacked panel was drawn).
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
  }
  // Hotkeys already stacked on the right are not drawn twice.
  if (hotkeys && !hotkeys_stacked)
    DrawPanel(hotkeys, m, t);
}

void DrawControllerView(LauncherModel *m, const LauncherTheme &t) {
  const char *const *list = m->profile ? m->profile->panels_controller : nullptr;
  // A missing list or an unavailable panel leaves the view empty.
  DrawPanel(ViewPanel(m, list, "controller_config"), m, t);
}

}  // namespace

void draw_ui(LauncherModel *m, const LauncherTheme &t, int width) {
  // The window covers the whole main viewport with a transparent background so the CRT background
  // drawn first shows through.
  ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  draw_crt_background(vp->Pos, vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
  ImGui::Begin("##launcher", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleColor();
  // Netplay's per-frame step runs before any of its views, bars or dialogs draw.
  launcher_netplay_frame_start(m);

  // Top bar.
  float y0 = ImGui::GetCursorPosY();
  DrawTitleBlock(m, t, y0);
  // The navigation is placed with absolute cursor positions on the same rows as the title, so the
  // cursor is put back below the title block afterwards.
  ImVec2 after_title = ImGui::GetCursorPos();
  DrawNavigation(m, t, y0);
  ImGui::SetCursorPos(after_title);
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  DrawDivider(t);
  ImGui::Dummy(ImVec2(0.0f, 12.0f));

  // Body.
  float body_h = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92.0f);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  ImGui::BeginChild("body", ImVec2(0.0f, body_h), ImGuiChildFlags_None, ImGuiWindowFlags_None);
  ImGui::PopStyleColor();
  switch (m->view) {
    case kViewDashboard:
      DrawDashboard(m, t, width);
      break;
    case kViewSettings:
      DrawSettings(m, t);
      break;
    case kViewController:
      DrawControllerView(m, t);
      break;
    case kViewMods:
      draw_mods_view(m, t);
      break;
    case kViewAssist:
      draw_assist_tools_view(m, t);
      break;
    case kViewCredits:
      draw_credits_view(m, t);
      break;
    default:
      // The lobby screens; they draw nothing without a netplay service.
      launcher_netplay_draw_view(m, &t);
      break;
  }
  ImGui::EndChild();

  draw_footer(m, t);
  // While the commit job runs the wizard, the main modals and the netplay dialogs are not drawn.
  if (!screens_commit_job_running()) {
    draw_setup_wizard_modal(m, t);
    draw_main_modals(m, t);
    launcher_netplay_draw_dialogs(m, &t);
  }
  ImGui::End();
}
