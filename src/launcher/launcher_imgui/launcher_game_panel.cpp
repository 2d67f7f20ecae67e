// The dashboard's game panel: the cover, whether the chosen game file is
// the expected one, region and file name, the button that picks the file
// (with the built-in browser when the desktop's dialog cannot run), the
// firmware and status notices, the MSU-1 patch offer and the save row. Also
// the disc verdict block and two small drawing helpers other screens use.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui/launcher_combo.h"
#include "launcher/launcher_imgui/launcher_file_browser.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_services.h"

namespace {

// Translates a label through the launcher's i18n lookup.
const char *T(const char *text) { return launcher_i18n_text(text); }

// True only with a profile whose disc-console feature word is non-zero.
bool DiscBased(const LauncherModel *m) { return m->profile && m->profile->features[kLauncherFeatureDiscConsole]; }

// An empty media noun falls back to "ROM".
const char *Noun(const LauncherModel *m) { return m->media_noun[0] ? m->media_noun : "ROM"; }

// A texture counts as loaded only with a non-zero handle and a size of at least 1x1.
bool TextureLoaded(const LauncherTexture &t) { return t.texture != 0 && t.width >= 1 && t.height >= 1; }

ImTextureRef Tex(const LauncherTexture &t) { return ImTextureRef((ImTextureID)(intptr_t)t.texture); }

// The line under "Browse For" when the desktop's file picker is not there or
// failed, which offers the built-in browser; null when the desktop's serves.
const char *PickerFallbackNote() {
  // A failed run of the desktop picker is reported before a missing one.
  if (ui_pick_native_failed())
    return "The desktop file picker could not run.";
  if (!launcher_native_file_picker_available())
    return "No desktop file picker (zenity/kdialog) found.";
  return nullptr;
}

// Shared by the layout reserve and the button itself, so the space reserved equals the space
// drawn.
const float kBuiltinButtonH = 28.0f;

// The room the fallback note and the built-in browser's button take below
// "Browse For"; 0 when they are not shown.
float PickerFallbackHeight(float panel_w) {
  // The note is measured wrapped to the panel width, the same way TextWrapped lays it out below.
  const char *note = PickerFallbackNote();
  if (!note)
    return 0.0f;
  float spacing = ImGui::GetStyle().ItemSpacing.y;
  return ImGui::CalcTextSize(note, nullptr, false, panel_w).y + spacing + kBuiltinButtonH + spacing;
}

float CoverHeight(const LauncherModel *m, float panel_w) {
  // Everything drawn under the cover reserves room, and the cover takes what is left, clamped to
  // between 248 and 368. For example, a cartridge with nothing extra in 700 px gets 700-198=502,
  // clamped to 368. With a save row in 400 px it gets 400-294=106, raised to 248, so the panel
  // scrolls.
  float reserve = DiscBased(m) ? 318.0f : 198.0f;
  // The fallback appears once the desktop picker failed; the cover gives
  // way so the built-in button stays inside the panel instead of under a
  // scroll bar.
  reserve += PickerFallbackHeight(panel_w);
  if (m->disc_count > 1)
    reserve += 62.0f;
  if (m->battery_save_path[0])
    reserve += 96.0f;
  if (m->password_text_file[0])
    reserve += 96.0f;
  if (m->bios_name && m->bios_name[0] && launcher_model_bios_missing(m))
    reserve += 110.0f;
  if (m->msu1_patch_pending)
    reserve += 198.0f;
  // The check's reason takes the verdict's and the region's lines and wraps
  // to more; the cover gives way so the button stays in view.
  if (const char *problem = launcher_model_rom_problem(m); problem[0])
    reserve += ImGui::CalcTextSize(problem, nullptr, false, panel_w).y;
  return std::clamp(ImGui::GetContentRegionAvail().y - reserve, 248.0f, 368.0f);
}

// A cartridge drawn from rectangles, for a game without a cover picture.
void DrawPlaceholderCover(const LauncherTheme &t, float panel_w, float cover_h) {
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImVec2 at = ImGui::GetCursorScreenPos();
  // The box keeps a width of 0.72 times the height, but no wider than the panel.
  float box_w = std::min(panel_w, 0.72f * cover_h);
  ImVec2 b0(at.x + (panel_w - box_w) * 0.5f, at.y), b1(b0.x + box_w, at.y + cover_h);
  dl->AddRectFilled(b0, b1, th_u32(t, kThemePanelHi), 6.0f);
  dl->AddRect(b0, b1, th_u32(t, kThemeBorder), 6.0f, 0, 1.0f);
  // The label area is 0.52 of the box width, centred, with three tabs at 20%, 44% and 68% across
  // its top.
  float s = 0.52f * box_w, bh = 1.04f * s;
  ImVec2 l0(b0.x + (box_w - s) * 0.5f, b0.y + (cover_h - bh) * 0.5f), l1(l0.x + s, l0.y + bh);
  dl->AddRectFilled(l0, l1, th_u32(t, kThemeAccentDeep), 0.1f * s);
  for (float f : {0.2f, 0.44f, 0.68f})
    dl->AddRectFilled(ImVec2(l0.x + f * s, l0.y - 0.05f * bh), ImVec2(l0.x + f * s + 0.12f * s, l0.y + 0.1f * bh),
                      th_u32(t, kThemeAccent), 0.03f * s);
  dl->AddRectFilled(ImVec2(l0.x + 0.16f * s, l0.y + 0.3f * bh), ImVec2(l1.x - 0.16f * s, l1.y - 0.16f * bh),
                    th_u32(t, kThemePanel), 0.04f * s);
  ImGui::Dummy(ImVec2(panel_w, cover_h));
}

void DrawCover(const LauncherTheme &t, float panel_w, float cover_h) {
  if (!TextureLoaded(g_screens.boxart)) {
    DrawPlaceholderCover(t, panel_w, cover_h);
    return;
  }
  // One scale fits both sides. For example, 512x512 art in a 300 px panel with a 368 px cover
  // gives k=min(0.586, 0.719), so the art is drawn at 300x300.
  float k = std::min(panel_w / (float)g_screens.boxart.width, cover_h / (float)g_screens.boxart.height);
  ImVec2 size((float)g_screens.boxart.width * k, (float)g_screens.boxart.height * k);
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImVec2 p0(at.x + (panel_w - size.x) * 0.5f, at.y), p1(p0.x + size.x, p0.y + size.y);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  dl->AddImageRounded(Tex(g_screens.boxart), p0, p1, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
  dl->AddRect(p0, p1, th_u32(t, kThemeBorder), 4.0f, 0, 1.0f);
  // The space reserved is the scaled height, not `cover_h`, so the lines below follow the picture.
  ImGui::Dummy(ImVec2(panel_w, size.y));
}

void DrawCartridgeVerdict(LauncherModel *m, const LauncherTheme &t, float panel_w) {
  char text[96];
  bool verified = m->rom_chosen && launcher_model_rom_verified(m);
  // A build that names no digest takes any image: nothing was checked, so
  // the line says so plainly rather than warning about the player's file.
  bool unchecked = m->rom_chosen && !launcher_model_rom_digest_known(m);
  if (!m->rom_chosen)
    snprintf(text, sizeof(text), "No %s loaded", Noun(m));
  else if (verified)
    snprintf(text, sizeof(text), "%s verified", Noun(m));
  else if (unchecked)
    snprintf(text, sizeof(text), "No digest known to check this %s", Noun(m));
  else
    snprintf(text, sizeof(text), "%s not recognized", Noun(m));
  float line = ImGui::GetTextLineHeight();
  // The width includes the mark and its 6 px gap, except in the unchecked case, which draws no
  // mark.
  float w = ImGui::CalcTextSize(text).x + (unchecked ? 0.0f : line + 6.0f);
  // Centred in the panel; a line wider than the panel starts at the left edge.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (panel_w - w) * 0.5f));
  if (!unchecked) {
    state_mark(verified, t);
    ImGui::SameLine(0.0f, 6.0f);
  }
  ImGui::PushStyleColor(ImGuiCol_Text,
                        th_color(t, verified ? kThemeGood : unchecked ? kThemeTextDim : kThemeWarn));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

// A file the game would refuse: the check's reason stands where the verdict
// would, with the cross, so the player sees why Play stays off.
void DrawCartridgeProblem(const char *problem, const LauncherTheme &t, float panel_w) {
  float line = ImGui::GetTextLineHeight();
  float text_w = panel_w - line - 6.0f;
  // A long reason is capped at the panel width less the mark and wraps at x0+w; a short one is
  // centred at its own width.
  float w = std::min(text_w, ImGui::CalcTextSize(problem).x) + line + 6.0f;
  float x0 = ImGui::GetCursorPosX() + std::max(0.0f, (panel_w - w) * 0.5f);
  ImGui::SetCursorPosX(x0);
  state_mark(false, t);
  ImGui::SameLine(0.0f, 6.0f);
  ImGui::PushTextWrapPos(x0 + w);
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeWarn));
  ImGui::TextUnformatted(problem);
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

void DrawMsu1Offer(LauncherModel *m, const LauncherTheme &t, float panel_w) {
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, th_color(t, kThemePanelHi));
  ImGui::PushStyleColor(ImGuiCol_Border, th_color(t, kThemeWarn));
  // The block grows to fit its wrapped text, at the full panel width.
  ImGui::BeginChild("msu1_patch_block", ImVec2(panel_w, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY,
                    ImGuiWindowFlags_NoScrollbar);
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeWarn));
  ImGui::TextUnformatted("MSU-1 patch available");
  ImGui::PopStyleColor();
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeTextDim));
  ImGui::TextWrapped("%s", m->msu1_patch_prompt[0] ? m->msu1_patch_prompt
                                                   : "An MSU-1 patch exists for this game. Patch a copy beside your "
                                                     "ROM (the original is never modified)?");
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0.0f, 8.0f));
  // -FLT_MIN stretches the button to the right edge of the block.
  if (ImGui::Button(T("Patch ROM"), ImVec2(-FLT_MIN, 32.0f)))
    launcher_model_apply_msu1_patch(m);
  ImGui::Dummy(ImVec2(0.0f, th_metric(t, kThemeGap)));
  if (ImGui::Button(T("Skip (Play Unpatched)"), ImVec2(-FLT_MIN, 32.0f)))
    launcher_model_skip_msu1_patch(m);
  ImGui::EndChild();
  // Pops both the ChildBg and the Border colours pushed above.
  ImGui::PopStyleColor(2);
}

}  // namespace

void state_mark(bool ok, const LauncherTheme &t) {
  // Draws a tick or a cross inside a square one text line high, in the good or warning colour.
  float b = ImGui::GetTextLineHeight();
  ImVec2 o = ImGui::GetCursorScreenPos();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImU32 c = th_u32(t, ok ? kThemeGood : kThemeWarn);
  // Maps fractions of the square to screen points.
  auto P = [&](float x, float y) { return ImVec2(o.x + x * b, o.y + y * b); };
  if (ok) {
    ImVec2 pts[3] = {P(0.16f, 0.5f), P(0.4f, 0.76f), P(0.84f, 0.24f)};
    dl->AddPolyline(pts, 3, c, ImDrawFlags_None, 2.0f);
  } else {
    dl->AddLine(P(0.22f, 0.26f), P(0.78f, 0.74f), c, 2.0f);
    dl->AddLine(P(0.78f, 0.26f), P(0.22f, 0.74f), c, 2.0f);
  }
  // Reserves the square so that the next item lays out after the mark.
  ImGui::Dummy(ImVec2(b, b));
}

// Fills one row of a three-column table. The label is translated but the value is not, and the
// third cell stays empty without a mark.
void kv_row(const char *label, const char *value, const LauncherTheme &t, bool show_mark, bool ok) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeTextDim));
  ImGui::TextUnformatted(T(label));
  ImGui::PopStyleColor();
  ImGui::TableSetColumnIndex(1);
  ImGui::TextUnformatted(value ? value : "");
  ImGui::TableSetColumnIndex(2);
  if (show_mark)
    state_mark(ok, t);
}

void draw_verdict_block(LauncherModel *m, const LauncherTheme &t, float width) {
  // Shown in place of any absent value.
  static const char kDash[] = "\xE2\x80\x94";
  const RecompLauncherCDiscInfo &info = m->disc_info;
  // Verdict 1 means verified, 2 verified with warnings and 3 failed. Any other value, and 0 when
  // no file is chosen, falls to "not recognized" or "no disc".
  const int verdict = m->rom_chosen ? info.verdict : 0;
  const char *text;
  ImVec4 colour;
  const LauncherTexture *icon;
  if (!m->rom_chosen) {
    text = "No disc selected", colour = th_color(t, kThemeTextDim), icon = &g_screens.verdict_none;
  } else if (verdict == 1) {
    text = "Disc verified", colour = th_color(t, kThemeGood), icon = &g_screens.verdict_ok;
  } else if (verdict == 2) {
    text = "Disc verified (warnings)", colour = th_color(t, kThemeWarn), icon = &g_screens.verdict_warn;
  } else if (verdict == 3) {
    // A fixed colour rather than a theme slot.
    text = "Disc verification failed", colour = ImVec4(0.945f, 0.322f, 0.322f, 1.0f), icon = &g_screens.verdict_bad;
  } else {
    text = "Disc not recognized", colour = th_color(t, kThemeWarn), icon = &g_screens.verdict_none;
  }
  text = T(text);
  float line = ImGui::GetTextLineHeight();
  float ih = 1.35f * line;
  // The icon width follows the texture's aspect ratio; a zero height gives a square.
  float iw = icon->height > 0 ? ih * (float)icon->width / (float)icon->height : ih;
  float total = iw + 6.0f + ImGui::CalcTextSize(text).x;
  float x0 = ImGui::GetCursorPosX();
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (width - total) * 0.5f));
  // Without an icon texture a chosen disc gets the tick or cross, and no disc gets blank space of
  // the same size.
  if (TextureLoaded(*icon))
    ImGui::Image(Tex(*icon), ImVec2(iw, ih));
  else if (m->rom_chosen)
    state_mark(verdict == 1, t);
  else
    ImGui::Dummy(ImVec2(iw, ih));
  ImGui::SameLine(0.0f, 6.0f);
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0.0f, 8.0f));

  int discs = launcher_model_disc_count(m);
  if (discs > 1) {
    ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeTextDim));
    ImGui::TextUnformatted(T("Disc Selection"));
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    int sel = launcher_model_disc_selected(m);
    ImGui::SetNextItemWidth(width);
    if (launcher_begin_combo("##disc_selection", sel >= 0 ? launcher_model_disc_label(m, sel) : "")) {
      for (int i = 0; i < discs; i++) {
        ImGui::PushID(i);
        if (ImGui::Selectable(launcher_model_disc_label(m, i), i == sel))
          launcher_model_select_disc(m, i);
        if (i == sel)
          ImGui::SetItemDefaultFocus();
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
  }

  // Each fixed-size field is copied into a zeroed buffer one byte larger, so the text ends with a
  // NUL even when the field fills its array.
  char serial[sizeof(info.serial) + 1] = "", region[sizeof(info.region) + 1] = "";
  memcpy(serial, info.serial, sizeof(info.serial));
  memcpy(region, info.region, sizeof(info.region));
  char track_message[sizeof(info.track_message) + 1] = "";
  memcpy(track_message, info.track_message, sizeof(info.track_message));
  const bool header_ok = info.iso_header_ok != 0, tracks_ok = info.tracks_ok != 0;
  // The key column is at least 96 px, or wider to fit "ISO header".
  float key_w = std::max(96.0f, ImGui::CalcTextSize("ISO header").x + 18.0f);
  if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_None, ImVec2(width, 0.0f))) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key_w);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
    if (m->rom_chosen) {
      kv_row("Serial", serial[0] ? serial : kDash, t, true, serial[0] != 0);
      kv_row("Region", region[0] ? region : kDash, t, true, region[0] != 0);
      kv_row("ISO header", header_ok ? "OK" : "Mismatch", t, true, header_ok);
      const char *sbi = info.sbi_state == 2 ? "OK" : info.sbi_state == 1 ? "Missing" : "N/A";
      // The SBI row shows a mark only when the state is 1 or 2.
      kv_row("SBI File", sbi, t, info.sbi_state != 0, info.sbi_state == 2);
      // The Tracks row appears only under netplay, and only when there is a track count or a track
      // message.
      if (m->netplay_effective && (info.track_count > 0 || track_message[0])) {
        char count[16];
        snprintf(count, sizeof(count), "%d", (int)info.track_count);
        kv_row("Tracks", info.track_count > 0 ? count : kDash, t, true, tracks_ok);
      }
    } else {
      kv_row("Serial", kDash, t, false, false);
      kv_row("Region", kDash, t, false, false);
      kv_row("ISO header", kDash, t, false, false);
      kv_row("SBI File", kDash, t, false, false);
    }
    ImGui::EndTable();
  }
  // The track message appears below the table only when the tracks failed.
  if (m->rom_chosen && m->netplay_effective && track_message[0] && !tracks_ok) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeWarn));
    ImGui::TextUnformatted(track_message);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
  }
}

// Draws, in order: the cover, the verdict, the meta table, the browse buttons, the BIOS and status
// notices, the MSU-1 offer and the save row. CoverHeight reserves room for these same conditions,
// so the two must change together.
void panel_game_draw(LauncherModel *m, const LauncherTheme *theme) {
  static const LauncherTheme kNone{};
  const LauncherTheme &t = theme ? *theme : kNone;
  // A panel that fills the height takes the space given; otherwise it resizes to its content.
  ImGuiChildFlags flags = ImGuiChildFlags_Borders | (g_screens.game_fill_h ? 0 : ImGuiChildFlags_AutoResizeY);
  ImGui::BeginChild("game", ImVec2(0.0f, 0.0f), flags);
  float panel_w = ImGui::GetContentRegionAvail().x;
  float cover_h = CoverHeight(m, panel_w);
  DrawCover(t, panel_w, cover_h);
  ImGui::Dummy(ImVec2(0.0f, 10.0f));

  bool disc = DiscBased(m);
  const char *problem = launcher_model_rom_problem(m);
  // A disc system shows the full verdict block. A cartridge shows the check's reason when there is
  // one, and the plain verdict otherwise.
  if (disc)
    draw_verdict_block(m, t, panel_w);
  else if (problem[0])
    DrawCartridgeProblem(problem, t, panel_w);
  else
    DrawCartridgeVerdict(m, t, panel_w);
  ImGui::Dummy(ImVec2(0.0f, 10.0f));

  if (ImGui::BeginTable("meta", 2)) {
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    auto row = [&](const char *key, const char *value) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeTextDim));
      ImGui::TextUnformatted(T(key));
      ImGui::PopStyleColor();
      ImGui::TableSetColumnIndex(1);
      ImGui::TextUnformatted(value);
    };
    // Region is hidden for a disc, where the verdict block shows it, and when a problem is shown.
    if (!disc && m->region[0] && !problem[0])
      row("Region", m->region);
    row("File", m->rom_chosen && m->rom_display_name[0] ? m->rom_display_name : "(none)");
    ImGui::EndTable();
  }
  ImGui::Dummy(ImVec2(0.0f, 12.0f));

  char noun_t[64];
  snprintf(noun_t, sizeof(noun_t), "%s", T(Noun(m)));
  int sel = launcher_model_disc_selected(m);
  // A disc number appears only when there are two or more discs and one is selected.
  int number = launcher_model_disc_count(m) >= 2 && sel >= 0 ? launcher_model_disc_number(m, sel) : 0;
  char label[160];
  if (number >= 1)
    snprintf(label, sizeof(label), "%s %s %d%s", T("Browse For"), noun_t, number, m->sbi_callback ? " / SBI" : "");
  else
    snprintf(label, sizeof(label), "%s %s%s", T("Browse For"), noun_t, m->sbi_callback ? " / SBI" : "");
  if (ImGui::Button(label, ImVec2(-FLT_MIN, 34.0f))) {
    char title[96];
    if (number >= 1)
      snprintf(title, sizeof(title), "Select %s %d", Noun(m), number);
    else
      snprintf(title, sizeof(title), "Select %s%s", Noun(m), m->sbi_callback ? " / SBI" : "");
    // Goes through the desktop picker path; the built-in button below opens the launcher's own
    // browser instead.
    request_game_file_picker(m, title, false);
  }

  if (const char *note = PickerFallbackNote()) {
    ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeTextDim));
    ImGui::TextWrapped("%s", note);
    ImGui::PopStyleColor();
    char builtin[160];
    snprintf(builtin, sizeof(builtin), "%s %s (built-in)", T("Browse For"), noun_t);
    if (ImGui::Button(builtin, ImVec2(-FLT_MIN, kBuiltinButtonH))) {
      char title[96];
      snprintf(title, sizeof(title), "Select %s", Noun(m));
      // The same request the desktop path builds, handed to the built-in browser with a completion
      // that sets the ROM.
      PickRequest request = game_file_pick_request(m, title, false);
      request.completion = [m](const char *path) {
        // Cancel passes null, which leaves the current file as it is.
        if (path)
          launcher_model_set_rom(m, path);
      };
      open_builtin_picker(m, std::move(request));
    }
  }

  if (m->bios_name && m->bios_name[0] && launcher_model_bios_missing(m)) {
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + panel_w);
    ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeWarn));
    ImGui::Text("%s %s", m->bios_name, T("required"));
    ImGui::PopStyleColor();
    ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeTextDim));
    if (m->bios_message[0])
      ImGui::TextUnformatted(m->bios_message);
    ImGui::TextUnformatted(T("Select it in Settings > System."));
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
  }

  if (m->message[0]) {
    ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeWarn));
    ImGui::TextWrapped("%s", m->message);
    ImGui::PopStyleColor();
  }

  if (m->msu1_patch_pending)
    DrawMsu1Offer(m, t, panel_w);

  // The separator and save row appear when any save or password path is set.
  if (m->battery_save_path[0] || m->password_text_file[0] || m->password_file[0]) {
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::PushStyleColor(ImGuiCol_Separator, th_color(t, kThemeBorder));
    ImGui::Separator();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    draw_save_row(m, t);
  }
  ImGui::EndChild();
}
