// The dashboard's controller cards and the smaller panels of the registry
// (identity, saves, transfer paks, input, system firmware, solar sensor).
// A Super Nintendo profile places none of the smaller ones; they serve the
// other consoles of the launcher library.
//
// [SECTION] Controller panel
// [SECTION] Identity, input, solar
// [SECTION] Saves and memory cards
// [SECTION] Transfer paks
// [SECTION] System firmware
#include <imgui.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_imgui/launcher_combo.h"
#include "launcher/launcher_imgui/launcher_view_hooks.h"
#include "launcher/launcher_imgui/launcher_view_util.h"
#include "launcher/launcher_imgui/launcher_views.h"
#include "launcher/launcher_model.h"

using namespace views;

namespace {

// The solar panel's postal-code and country editors: whether each is open
// and the text being typed.
struct {
  // These fields live at file scope because ImGui redraws every frame: the editing flag picks
  // which branch SolarTextRow draws, and the buffer holds typed text only between Edit and Save or
  // Cancel.
  bool zip_editing;
  // Its size is passed to InputText, so at most 15 characters can be typed; text copied in on Edit
  // is cut to fit by snprintf.
  char zip_buf[16];
  bool cc_editing;
  // Room for at most 7 characters of country text, with the same copy-on-Edit rule as the
  // postal-code buffer.
  char cc_buf[8];
} s_solar;

// Reads the profile's first feature entry as an int, or 0 without a profile; panel_save_draw
// treats 2 as the two-memory-card layout and every other value as the single save row.
int SaveKind(const LauncherModel *m) { return m->profile ? (int)m->profile->features[0] : 0; }
// An exact string match against the profile key; with no profile it is false, so both the gba and
// psx branches of panel_system_draw stay off.
bool ProfileIs(const LauncherModel *m, const char *key) { return m->profile && !strcmp(m->profile->key, key); }

// A picture kept in proportion inside a box, centred horizontally in the
// available width; an empty box of that size when it is not loaded.
void PictureFit(const char *which, float box_w, float box_h, float avail) {
  // The picture is drawn only when the lookup succeeds and reports a positive width and height;
  // otherwise the same box is reserved empty.
  unsigned tex = 0;
  int w = 0, h = 0;
  float x0 = ImGui::GetCursorPosX();
  if (Picture(which, &tex, &w, &h) && w > 0 && h > 0) {
    // The smaller ratio keeps both sides inside the box. For example, a 240x160 picture in a
    // 120x78 box gives 0.5 and 0.4875, so it is scaled by 0.4875 to 117x78.
    float s = std::fmin(box_w / (float)w, box_h / (float)h);
    ImVec2 size((float)w * s, (float)h * s);
    // The offset is measured from the starting X. When the picture is wider than avail, the offset
    // is negative and the picture starts left of that X.
    ImGui::SetCursorPosX(x0 + (avail - size.x) * 0.5f);
    ImGui::Image((ImTextureID)(intptr_t)tex, size);
  } else {
    // The placeholder has the box's full footprint, so the card keeps its layout whether or not
    // the picture has loaded.
    ImGui::SetCursorPosX(x0 + (avail - box_w) * 0.5f);
    ImGui::Dummy(ImVec2(box_w, box_h));
  }
}

}  // namespace

// [SECTION] Controller panel

namespace {

// A profile with no analog pad image always gets "pad". Otherwise the choice follows the same mode
// rules that PadTypeButtons shows.
const char *PadPicture(const LauncherModel *m, int player) {
  const LauncherSystemProfile *p = m->profile;
  if (!p || !p->pad_image_analog)
    return "pad";
  // list is true when the profile supplies its own table of pad modes, rather than the two-button
  // Analog/D-Pad fallback.
  bool list = p->pad_modes && p->pad_mode_count > 0;
  // Without a table, source 1 forces the digital picture. This matches PadTypeButtons, which locks
  // the Analog button for that source.
  if (!list && m->settings.SourceP[player] == 1)
    return "pad_digital";
  // PadMode has two slots: player 0 reads slot 0 and every other player reads slot 1. Value 2 is
  // D-Pad in the fallback numbering, where the value is the button index plus 1.
  return m->settings.PadMode[player <= 0 ? 0 : 1] == 2 ? "pad_digital" : "pad_analog";
}

// Draws one equal-width button per pad mode and sends a click to launcher_model_set_pad_mode. The
// highlight comes from settings.PadMode, so it moves on the next frame once the model has stored
// the value.
void PadTypeButtons(LauncherModel *m, const LauncherTheme &t, int player, float width) {
  const LauncherSystemProfile *p = m->profile;
  bool list = p && p->pad_modes && p->pad_mode_count > 0;
  // A profile table is capped at eight buttons. Without a table there are exactly two: Analog with
  // value 1 and D-Pad with value 2.
  int k = list ? (p->pad_mode_count > 8 ? 8 : p->pad_mode_count) : 2;
  int current = m->settings.PadMode[player <= 0 ? 0 : 1];
  // The k buttons share the width left after k-1 gaps of 4px. For example, width 300 with k=2
  // gives (300-4)/2 = 148 per button.
  float bw = (width - (float)(k - 1) * 4.0f) / (float)k;
  for (int i = 0; i < k; i++) {
    // In the table case the stored value comes from the table entry, not the button index.
    int value = list ? p->pad_modes[i].value : i + 1;
    char label[32];
    // Table labels come from active_buttons, so two modes with the same count get the same text;
    // the PushID below keeps their IDs apart.
    if (list)
      snprintf(label, sizeof(label), "%d buttons", p->pad_modes[i].active_buttons);
    else
      snprintf(label, sizeof(label), "%s", i == 0 ? "Analog" : "D-Pad");
    if (i)
      ImGui::SameLine(0.0f, 4.0f);
    // Only the fallback Analog button for a player on source 1 is locked. It is drawn disabled,
    // and no click can reach the setter.
    bool locked = !list && value == 1 && m->settings.SourceP[player] == 1;
    ImGui::PushID(i);
    if (locked) {
      ImGui::PushStyleColor(ImGuiCol_Button, Col(t, kFrame));
      ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
      ImGui::BeginDisabled();
      ImGui::Button(Tr(label), ImVec2(bw, 28.0f));
      ImGui::EndDisabled();
      // The locked branch pushed two colours, and two are popped here.
      ImGui::PopStyleColor(2);
    } else {
      // The chosen mode is drawn with the accent style; the others get frame colours that turn to
      // the accent while pressed.
      bool chosen = value == current;
      if (chosen) {
        PushAccentButton(t);
      } else {
        ImGui::PushStyleColor(ImGuiCol_Button, Col(t, kFrame));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, Col(t, kFrameHover));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, Col(t, kAccent));
        ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kText));
      }
      if (ImGui::Button(Tr(label), ImVec2(bw, 28.0f)))
        launcher_model_set_pad_mode(m, player, value);
      // This pop count follows the four colours pushed in the unchosen branch.
      ImGui::PopStyleColor(4);
    }
    ImGui::PopID();
  }
}

// The player's own pad (by instance, else by GUID); a player without a GUID
// takes the first pad there is.
bool PlayerPadPresent(const LauncherModel *m, int player) {
  // Pads fills the list and returns its length. With no pads the loop does not run and the player
  // counts as absent.
  const LauncherGamepadInfo *pads = nullptr;
  int n = Pads(&pads);
  const char *guid = m->settings.GuidP[player];
  for (int k = 0; k < n; k++) {
    // An instance ID of 0 means none is recorded, so only a nonzero instance is compared.
    if (m->pad_instance[player] != 0 && pads[k].instance_id == (uint32_t)m->pad_instance[player])
      return true;
    // An empty GUID matches whatever pad comes first. Otherwise a pad whose GUID string matches is
    // accepted even when its instance differs.
    if (!guid[0] || !strcmp(pads[k].guid, guid))
      return true;
  }
  return false;
}

}  // namespace

// A gamepad player counts as connected only while its pad is there.
const char *player_card_status(const LauncherModel *m, int player, bool *on) {
  // Source 1 always counts as connected and source 2 only while its pad is found; any other source
  // reads "not assigned". The returned text is an untranslated key, which PlayerCard passes
  // through Tr.
  int src = m->settings.SourceP[player];
  *on = src == 1 || (src == 2 && PlayerPadPresent(m, player));
  // For example, source 2 with no matching pad sets *on to false and returns "not connected".
  return *on ? "connected" : src == 2 ? "not connected" : "not assigned";
}

namespace {

// Builds one player's card top to bottom: title, pad picture, optional mode buttons, source combo,
// then a Configure button beside a drawn status line, and finally the pak picker when the player
// has a pak port.
void PlayerCard(LauncherModel *m, const LauncherTheme &t, int i) {
  char title[64];
  // The card title is the translated word followed by the 1-based player number, so index 0 shows
  // as 1.
  snprintf(title, sizeof(title), "%s %d", Tr("PLAYER"), i + 1);
  eyebrow_tracked(title);
  float cw = ImGui::GetContentRegionAvail().x;
  // Every card uses the same 120x78 box, so the pad pictures line up across a row of cards.
  PictureFit(PadPicture(m, i), 120.0f, 78.0f, cw);
  ImGui::Dummy(ImVec2(0.0f, 6.0f));
  // The mode buttons need both flags: the model must offer pad types and allow them to be chosen.
  if (m->pad_type_offered && m->pad_type_selectable) {
    PadTypeButtons(m, t, i, cw);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
  }
  ImGui::SetNextItemWidth(cw);
  // The preview is the translated label of the current source; draw_source_selectables fills the
  // open list.
  if (launcher_begin_combo("##src", Tr(launcher_model_player_src_label(m, i)))) {
    draw_source_selectables(m, i);
    ImGui::EndCombo();
  }
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  // Configure and the status area each take half the card width, less one kPadY gap.
  float half = (cw - Met(t, kPadY)) * 0.5f;
  if (ImGui::Button(Tr("Configure"), ImVec2(half, 32.0f)))
    launcher_model_open_config(m, i);
  ImGui::SameLine(0.0f, Met(t, kPadY));
  bool on = false;
  const char *status = Tr(player_card_status(m, i, &on));
  float line = ImGui::GetTextLineHeight();
  // The status is sized as a 10px dot, an 8px gap and the text, then centred inside the right
  // half.
  float text_w = 10.0f + 8.0f + ImGui::CalcTextSize(status).x;
  ImVec2 pos = ImGui::GetCursorScreenPos();
  pos.x += (half - text_w) * 0.5f;
  // This centres one text line vertically against the 32px height of the Configure button.
  pos.y += (32.0f - line) * 0.5f;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImU32 col = Col32(t, on ? kGood : kTextDim);
  ImVec2 centre(pos.x + 5.0f, pos.y + line * 0.5f);
  // A filled dot means connected and an outlined dot means anything else; the colour follows the
  // same flag.
  if (on)
    dl->AddCircleFilled(centre, 5.0f, col);
  else
    dl->AddCircle(centre, 5.0f, col, 0, 1.5f);
  // The text starts 18px right, which is the dot's 10px diameter plus the 8px gap.
  dl->AddText(ImVec2(pos.x + 18.0f, pos.y), col, status);
  // Draw-list shapes do not move the layout cursor, so this Dummy reserves the half-width, 32px
  // space they occupy.
  ImGui::Dummy(ImVec2(half, 32.0f));
  // Only players whose index is below launcher_model_pak_ports get the pak picker.
  if (i < launcher_model_pak_ports(m)) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    pak_kind_picker(m, i, cw);
  }
}

}  // namespace

// Lays player cards out in a wrapping grid. Each card is a transparent fixed-width child that
// wraps a bordered, auto-height child that PlayerCard draws into.
void panel_controller_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme || m->controller_panel_hidden)
    return;
  const LauncherTheme &t = *theme;
  int n = launcher_model_visible_player_count(m);
  // The player count is clamped to 1..8, so a model reporting 0 still shows one card.
  n = n < 1 ? 1 : n > 8 ? 8 : n;
  float pad = Met(t, kPadX);
  float avail = ImGui::GetContentRegionAvail().x;
  // Each column needs 300px plus one gap. For example, avail 940 with pad 20 gives floor(960/320)
  // = 3 columns, each (940-40)/3 = 300 wide.
  int columns = (int)std::floor((avail + pad) / (pad + 300.0f));
  // There are never more columns than cards, so two players on a wide window get two wide cards.
  columns = columns < 1 ? 1 : columns > n ? n : columns;
  float cw = (avail - (float)(columns - 1) * pad) / (float)columns;
  // If the computed width drops below 1px, the card falls back to the full available width.
  if (cw < 1.0f)
    cw = avail;
  for (int i = 0; i < n; i++) {
    // A new row starts every columns cards, and every row except the first gets a pad-high gap
    // above it.
    if (i % columns == 0) {
      if (i)
        ImGui::Dummy(ImVec2(0.0f, pad));
    } else {
      ImGui::SameLine(0.0f, pad);
    }
    char id[16];
    snprintf(id, sizeof(id), "pc%d", i);
    // The background colour is read when the child begins, so it is popped straight after
    // BeginChild; only the outer wrapper is transparent.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(cw, 0.0f), ImGuiChildFlags_AutoResizeY);
    ImGui::PopStyleColor();
    snprintf(id, sizeof(id), "player%d", i);
    // The inner child takes the outer child's width and grows with its content.
    ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    PlayerCard(m, t, i);
    ImGui::EndChild();
    ImGui::EndChild();
  }
}

// [SECTION] Identity, input, solar

void panel_identity_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme)
    return;
  // AutoResizeY makes the card as tall as its content, so it shrinks when the identity text is
  // absent.
  ImGui::BeginChild("identity", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("ONLINE"));
  ImGui::TextUnformatted(Tr("Player name"));
  ImGui::SetNextItemWidth(-1.0f);
  // Edits settings.PlayerName in place; 64 is the buffer size given to ImGui, so it must not
  // exceed that field's capacity.
  ImGui::InputTextWithHint("##identity_name", Tr("console default"), m->settings.PlayerName, 64);
  TooltipNow("The name other players see online (the console nickname). Leave empty for the default.");
  // The extra line is shown only when the model supplies non-empty identity text.
  if (m->identity_text && *m->identity_text) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, Col(*theme, kTextDim));
    ImGui::TextWrapped("%s", m->identity_text);
    ImGui::PopStyleColor();
  }
  ImGui::EndChild();
}

void panel_input_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme)
    return;
  ImGui::BeginChild("input", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("INPUT"));
  // The gap lambda adds kPadY spacing before every shown option except the first, so the card has
  // no empty space above its first row.
  bool first = true;
  auto gap = [&] {
    if (!first)
      ImGui::Dummy(ImVec2(0.0f, Met(*theme, kPadY)));
    first = false;
  };
  // The tooltip waits for ImGui's normal hover delay and wraps at 320px.
  auto tip = [](const char *text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(320.0f);
      ImGui::TextUnformatted(text);
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  };
  if (launcher_model_multitap_available(m)) {
    gap();
    bool on = launcher_model_multitap_enabled(m);
    // The checkbox edits a local copy. The model is toggled only when the new value differs from
    // the model's own, which keeps a toggle-style setter in step.
    if (ImGui::Checkbox("Multitap", &on) && on != launcher_model_multitap_enabled(m))
      launcher_model_toggle_multitap(m);
    tip("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller ports. "
        "Netplay lobbies with 3 or more players always use multitap.");
  }
  if (launcher_model_multitap_analog_available(m)) {
    gap();
    bool on = launcher_model_multitap_analog_enabled(m);
    // This is the same copy-then-compare pattern as the multitap row.
    if (ImGui::Checkbox("Multitap analog (hack)", &on) && on != launcher_model_multitap_analog_enabled(m))
      launcher_model_toggle_multitap_analog(m);
    tip("Allow DualShock sticks on multitap tap seats (not faithful — many titles expect digital taps). Saved to "
        "game.toml / settings. Netplay hosts can enforce this for the lobby.");
  }
  if (launcher_model_virtual_stylus_available(m)) {
    gap();
    bool on = launcher_model_virtual_stylus_enabled(m);
    // This is the same copy-then-compare pattern, and this row has no tooltip.
    if (ImGui::Checkbox("Virtual Stylus", &on) && on != launcher_model_virtual_stylus_enabled(m))
      launcher_model_toggle_virtual_stylus(m);
  }
  ImGui::EndChild();
}

namespace {

// One postal-code or country row of the live sensor: the stored text with
// "Edit", or a field with "Save" and "Cancel".
void SolarTextRow(LauncherModel *m, const LauncherTheme &t, const char *label, const char *field_id,
                  const char *suffix, bool *editing, char *buf, size_t buf_size, float min_w, const char *stored,
                  const char *empty_text, void (*store)(LauncherModel *, const char *)) {
  // Draws either the stored value with an Edit button or, while *editing, an input field with Save
  // and Cancel. The text is written back through store only on Save or Enter.
  RowLabel(t, Tr(label));
  ImGui::SameLine(0.0f, Met(t, kPadX));
  char save_id[32], cancel_id[32], edit_id[32];
  // Each ID is the translated button text plus the suffix. The country row passes "##cc" so its
  // buttons, which show the same words, do not share IDs with the postal-code row.
  snprintf(save_id, sizeof(save_id), "%s%s", Tr("Save"), suffix);
  snprintf(cancel_id, sizeof(cancel_id), "%s%s", Tr("Cancel"), suffix);
  snprintf(edit_id, sizeof(edit_id), "%s%s", Tr("Edit"), suffix);
  if (*editing) {
    // The field leaves room for two 78px buttons (156px) and two gaps, but is never narrower than
    // min_w.
    float w = ImGui::GetContentRegionAvail().x - 156.0f - 2.0f * Met(t, kPadY);
    ImGui::SetNextItemWidth(w < min_w ? min_w : w);
    // With EnterReturnsTrue, pressing Enter in the field acts the same as Save.
    bool enter = ImGui::InputText(field_id, buf, buf_size, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine(0.0f, Met(t, kPadY));
    bool save = ImGui::Button(save_id, ImVec2(78.0f, 30.0f));
    ImGui::SameLine(0.0f, Met(t, kPadY));
    bool cancel = ImGui::Button(cancel_id, ImVec2(78.0f, 30.0f));
    // Save passes the buffer to store and ends editing. Cancel ends editing and leaves the stored
    // value unchanged.
    if (save || enter) {
      store(m, buf);
      *editing = false;
    } else if (cancel) {
      *editing = false;
    }
  } else {
    // An empty stored value shows the dimmed empty_text instead.
    if (stored[0])
      ImGui::TextUnformatted(stored);
    else
      ImGui::TextColored(Col(t, kTextDim), "%s", empty_text);
    RightAlign(t, 78.0f);
    if (ImGui::Button(edit_id, ImVec2(78.0f, 30.0f))) {
      // The buffer is seeded from the stored value when Edit is pressed, so the field opens on the
      // current text.
      snprintf(buf, buf_size, "%s", stored);
      *editing = true;
    }
  }
}

}  // namespace

// Shows a two-button source switch, then rows that depend on the chosen source: 0 is the live
// sensor with postal code, country and full-sun level, and 1 is a fixed level slider.
void panel_solar_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme)
    return;
  const LauncherTheme &t = *theme;
  RecompLauncherCHostConfig &c = m->settings;
  ImGui::BeginChild("solar", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("SOLAR SENSOR"));
  RowLabel(t, Tr("Light source"));
  RightAlign(t, 96.0f * 2.0f + Met(t, kPadY));
  // The check mark marks the active source. Each button calls the setter whenever it is clicked,
  // even if that source is already active.
  if (ImGui::Button(c.SolarSource == 0 ? "Live ✓" : "Live", ImVec2(96.0f, 28.0f)))
    launcher_model_set_solar_source(m, 0);
  TooltipNow("Read the current sunlight where you are.");
  ImGui::SameLine(0.0f, Met(t, kPadY));
  if (ImGui::Button(c.SolarSource == 1 ? "Fixed ✓" : "Fixed", ImVec2(96.0f, 28.0f)))
    launcher_model_set_solar_source(m, 1);
  TooltipNow("Hold a chosen level. Makes no network request.");
  ImGui::Dummy(ImVec2(0.0f, 4.0f));
  // Fixed mode shows only the 0..8 level slider; live mode shows the two text rows and the
  // full-sun slider.
  if (c.SolarSource == 1) {
    RowLabel(t, Tr("Level"));
    RightAlign(t, 200.0f);
    ImGui::SetNextItemWidth(200.0f);
    int level = c.SolarManualStep;
    // The slider edits a copy, and the setter is called only on frames where the value changed.
    if (ImGui::SliderInt("##solarlevel", &level, 0, 8, "%d / 8"))
      launcher_model_set_solar_manual_step(m, level);
  } else {
    SolarTextRow(m, t, "Postal code", "##solarzip", "", &s_solar.zip_editing, s_solar.zip_buf,
                 sizeof(s_solar.zip_buf), 80.0f, c.SolarZip, "(not set — sensor stays dark)",
                 launcher_model_set_solar_zip);
    // The country row's placeholder is "us", shown dimmed when no country is stored.
    SolarTextRow(m, t, "Country", "##solarcc", "##cc", &s_solar.cc_editing, s_solar.cc_buf, sizeof(s_solar.cc_buf),
                 60.0f, c.SolarCountry, "us", launcher_model_set_solar_country);
    RowLabel(t, Tr("Full sun"));
    RightAlign(t, 200.0f);
    ImGui::SetNextItemWidth(200.0f);
    // A stored 0 is shown as 900. The setter runs only when the slider moves, so an untouched 0
    // stays in the settings.
    int full = c.SolarFullSun ? c.SolarFullSun : 900;
    if (ImGui::SliderInt("##solarfullsun", &full, 300, 1200, "%d W/m²"))
      launcher_model_set_solar_full_sun(m, full);
    TooltipNow("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
  }
  ImGui::EndChild();
}

// [SECTION] Saves and memory cards

namespace {

// The file-picker callbacks take only the model and a path, so these wrappers bind the card index.
// A null path is ignored.
void MemcardPicked(LauncherModel *m, const char *path, int card) {
  if (path)
    launcher_model_set_memcard_path(m, card, path);
}
void MemcardPicked0(LauncherModel *m, const char *path) { MemcardPicked(m, path, 0); }
void MemcardPicked1(LauncherModel *m, const char *path) { MemcardPicked(m, path, 1); }
void MemcardNew0(LauncherModel *m, const char *path) {
  if (path)
    launcher_model_new_memcard(m, 0, path);
}
void MemcardNew1(LauncherModel *m, const char *path) {
  if (path)
    launcher_model_new_memcard(m, 1, path);
}

// Draws one memory card: picture, Enabled box, file name and block count beside it, then a
// 15-square usage strip and Browse/New buttons. In fill mode the card is stretched to fill_h and
// the buttons are pushed to the bottom.
void DrawMemcardSlot(LauncherModel *m, const LauncherTheme &t, int i, float w, bool fill, float fill_h) {
  char id[16];
  snprintf(id, sizeof(id), "mcc%d", i);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  // In fill mode the outer child has a fixed height; otherwise it auto-resizes to its content.
  ImGui::BeginChild(id, ImVec2(w, fill ? fill_h : 0.0f), fill ? 0 : ImGuiChildFlags_AutoResizeY);
  ImGui::PopStyleColor();
  snprintf(id, sizeof(id), "mcp%d", i);
  // A height of -1 makes the bordered inner child fill the outer one. In fill mode scrolling is
  // disabled because the layout is sized to fit.
  ImGui::BeginChild(id, ImVec2(0.0f, fill ? -1.0f : 0.0f),
                    ImGuiChildFlags_Borders | (fill ? 0 : ImGuiChildFlags_AutoResizeY),
                    fill ? (ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse) : 0);
  ImGui::PushID(i);
  float cw = ImGui::GetContentRegionAvail().x;
  float pic_h = 108.0f;
  if (fill) {
    // a is the height that makes a 37:41 picture fill half the card width; b is the height left
    // after reserving 110px. For example, cw 260 gives a = 130*41/37, about 144, so with b = 300
    // the picture is 144 tall.
    float a = cw * 0.5f * 41.0f / 37.0f, b = ImGui::GetContentRegionAvail().y - 110.0f;
    pic_h = a < b ? a : b;
    // The fill-mode height is then clamped to 92..200.
    pic_h = pic_h < 92.0f ? 92.0f : pic_h > 200.0f ? 200.0f : pic_h;
  }
  unsigned tex = 0;
  int tw = 0, th = 0;
  ImVec2 top = ImGui::GetCursorPos();
  // A loaded picture keeps its own aspect ratio; the placeholder uses 37:41.
  if (Picture("memcard", &tex, &tw, &th) && tw > 0 && th > 0)
    ImGui::Image((ImTextureID)(intptr_t)tex, ImVec2(pic_h * (float)tw / (float)th, pic_h));
  else
    ImGui::Dummy(ImVec2(pic_h * 37.0f / 41.0f, pic_h));
  // pic_right is the picture's right edge in window-local coordinates plus 14px, giving the X of
  // the text column beside the picture.
  float pic_right = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + 14.0f;
  // This is the Y below the picture, saved before the cursor jumps back up for the text column.
  float after_pic = ImGui::GetCursorPosY();
  bool enabled = m->settings.MemcardEnabled[i] != 0;
  ImGui::SetCursorPos(ImVec2(pic_right, top.y));
  bool on = enabled;
  // The checkbox edits a copy; a click toggles the model, and the fade follows on the next frame.
  if (ImGui::Checkbox(Tr("Enabled"), &on))
    launcher_model_toggle_memcard(m, i);
  const char *path = m->settings.MemcardPaths[i];
  const char *name = path;
  // Keeps the part after the last '/' or '\\'. For example, "cards/slot1.mcd" shows as
  // "slot1.mcd".
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\')
      name = p + 1;
  ImGui::SetCursorPosX(pic_right);
  if (path[0])
    ImGui::TextColored(Col(t, enabled ? kAccent : kTextDim), "%s", name);
  else
    ImGui::TextColored(Col(t, enabled ? kAccent : kTextDim), "%s %d", Tr("Memory Card"), i + 1);
  // used is a bitmask and only bits 0..14 are counted. For example, 0b1011 gives 3, shown as "3 /
  // 15".
  int used = launcher_model_memcard_blocks_used(m, i), count = 0;
  for (int b = 0; b < 15; b++) count += (used >> b) & 1;
  ImGui::SetCursorPosX(pic_right);
  ImGui::TextColored(Col(t, kTextDim), "%d / 15", count);
  // Layout continues below whichever is taller, the picture or the text column.
  ImGui::SetCursorPosY(after_pic > ImGui::GetCursorPosY() ? after_pic : ImGui::GetCursorPosY());
  // The strip and what follows are faded while the card is out.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
  // The 15 squares use 14 gaps of 4px (56px in total) and are capped at 18px. For example, cw 260
  // gives (260-56)/15 = 13.6.
  float sq = (cw - 56.0f) / 15.0f;
  sq = sq > 18.0f ? 18.0f : sq;
  ImVec2 p0 = ImGui::GetCursorScreenPos();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  float alpha = enabled ? 1.0f : 0.4f;
  for (int b = 0; b < 15; b++) {
    // Each square starts sq+4 to the right of the one before; bit b of used picks the accent fill.
    ImVec2 a(p0.x + (float)b * (sq + 4.0f), p0.y), z(a.x + sq, a.y + sq);
    ImVec4 fillc = Col(t, (used >> b) & 1 ? kAccent : kFrame), border = Col(t, kBorder);
    fillc.w *= alpha;
    border.w *= alpha;
    dl->AddRectFilled(a, z, ImGui::GetColorU32(fillc), 3.0f);
    dl->AddRect(a, z, ImGui::GetColorU32(border), 3.0f);
  }
  // The strip is drawn on the draw list, so this Dummy reserves its width and height in the
  // layout.
  ImGui::Dummy(ImVec2(15.0f * (sq + 4.0f), sq));
  float space = 16.0f;
  if (fill) {
    // In fill mode the space takes everything except the 32px button row, but never less than
    // 16px.
    space = ImGui::GetContentRegionAvail().y - 32.0f;
    space = space < 16.0f ? 16.0f : space;
  }
  ImGui::Dummy(ImVec2(0.0f, space));
  float bw = (cw - Met(t, kPadY)) * 0.5f;
  static const char *const kCardPatterns[] = {"*.mcd", "*.mcr", "*.mc"};
  static const char *const kNewPatterns[] = {"*.mcd"};
  if (ImGui::Button(Tr("Browse"), ImVec2(bw, 32.0f)))
    PickFile(m, "Select memory card image", kCardPatterns, 3, "PS1 memory card (.mcd .mcr .mc)",
             i == 0 ? MemcardPicked0 : MemcardPicked1);
  ImGui::SameLine(0.0f, Met(t, kPadY));
  // New offers only the .mcd pattern, while Browse accepts three extensions.
  if (ImGui::Button(Tr("New"), ImVec2(bw, 32.0f)))
    PickSaveFile(m, "Create new memory card", kNewPatterns, 1, "PS1 memory card (.mcd)",
                 i == 0 ? MemcardNew0 : MemcardNew1);
  // This pops the alpha pushed before the strip, so the buttons were faded along with it.
  ImGui::PopStyleVar();
  ImGui::PopID();
  ImGui::EndChild();
  ImGui::EndChild();
}

}  // namespace

// Profiles whose SaveKind is not 2 get one card with the save row. Kind 2 gets two memory-card
// slots laid out like the controller grid, optionally stretched to the remaining height.
void panel_save_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme)
    return;
  const LauncherTheme &t = *theme;
  if (SaveKind(m) != 2) {
    ImGui::BeginChild("save", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    eyebrow_tracked(Tr("SAVES"));
    draw_save_row(m, t);
    ImGui::EndChild();
    return;
  }
  const int k = 2;
  float avail = ImGui::GetContentRegionAvail().x;
  // Each slot is at most 300px wide, or the whole width when less is available.
  float w = avail < 300.0f ? avail : 300.0f;
  float gap = Met(t, kPadY);
  // This uses the same column rule as the controller grid, clamped to 1..2 for the two slots.
  int columns = (int)std::floor((avail + gap) / (gap + w));
  columns = columns < 1 ? 1 : columns > k ? k : columns;
  // SaveFillHeight is a flag kept between frames. Once the remaining height is 180px or less it is
  // cleared here, and nothing in this function sets it again.
  bool *fill_h = SaveFillHeight();
  float left = ImGui::GetContentRegionAvail().y;
  if (fill_h && left <= 180.0f)
    *fill_h = false;
  // Fill needs the flag and more than 180px of height; both slots then get the full remaining
  // height.
  bool fill = fill_h && *fill_h && left > 180.0f;
  for (int i = 0; i < k; i++) {
    if (i % columns == 0) {
      if (i)
        ImGui::Dummy(ImVec2(0.0f, gap));
    } else {
      ImGui::SameLine(0.0f, gap);
    }
    DrawMemcardSlot(m, t, i, w, fill, left);
  }
}

// [SECTION] Transfer paks

void panel_tpak_draw(LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !theme)
    return;
  const LauncherTheme &t = *theme;
  // Collects up to four port indices that have a transfer pak enabled, in port order.
  int ports[4], n = 0, count = launcher_model_pak_ports(m);
  for (int i = 0; i < count && n < 4; i++)
    if (launcher_model_tpak_enabled(m, i))
      ports[n++] = i;
  // With no enabled port, nothing is drawn, not even an empty card.
  if (!n)
    return;
  float pad = Met(t, kPadX), avail = ImGui::GetContentRegionAvail().x;
  // This uses the same column rule as the controller grid, limited to the number of enabled ports.
  int columns = (int)std::floor((avail + pad) / (pad + 300.0f));
  columns = columns < 1 ? 1 : columns > n ? n : columns;
  float cw = (avail - (float)(columns - 1) * pad) / (float)columns;
  if (cw < 1.0f)
    cw = avail;
  for (int k = 0; k < n; k++) {
    int port = ports[k];
    if (k % columns == 0) {
      if (k)
        ImGui::Dummy(ImVec2(0.0f, pad));
    } else {
      ImGui::SameLine(0.0f, pad);
    }
    char id[16];
    // Child IDs use the port rather than the loop index, so a card keeps its ImGui state when
    // other ports are turned on or off.
    snprintf(id, sizeof(id), "pk%d", port);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(cw, 0.0f), ImGuiChildFlags_AutoResizeY);
    ImGui::PopStyleColor();
    snprintf(id, sizeof(id), "pak%d", port);
    ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
    char eyebrow[96];
    snprintf(eyebrow, sizeof(eyebrow), "%s %d - %s", Tr("PLAYER"), port + 1, Tr("Transfer Pak"));
    // Only ASCII a..z are upper-cased in place; other bytes, including translated UTF-8 text, are
    // left as they are.
    for (char *p = eyebrow; *p; p++)
      if (*p >= 'a' && *p <= 'z')
        *p = (char)(*p - 32);
    eyebrow_tracked(eyebrow);
    pak_body_transfer(m, t, port);
    ImGui::EndChild();
    ImGui::EndChild();
  }
}

// [SECTION] System firmware

void panel_system_draw(LauncherModel *m, const LauncherTheme *theme) {
  // Shows one BIOS row in one of two layouts: a named BIOS with its status message, or a generic
  // row where psx adds an OpenBIOS button and an optional optimize action, and other profiles add
  // a Clear button.
  if (!m || !theme)
    return;
  const LauncherTheme &t = *theme;
  const char *path = m->settings.BiosPath;
  // chosen means a path is stored; an empty BiosPath means no file has been picked.
  bool chosen = path[0] != 0;
  ImGui::BeginChild("system", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
  eyebrow_tracked(Tr("SYSTEM"));
  // This frame padding applies to every control in the card and is popped before EndChild.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
  char shown[512];
  // The first layout is used only when the model names the BIOS it needs.
  if (m->bios_name && *m->bios_name) {
    RowLabel(t, Tr("BIOS"));
    ImGui::SameLine(0.0f, Met(t, kPadX));
    // The path text leaves room for the 120px button and one gap, and is at least 50px wide.
    float w = ImGui::GetContentRegionAvail().x - 120.0f - Met(t, kPadY);
    // The text is elided from the left, so the end of the path stays visible.
    elide_left(chosen ? path : Tr(m->bios_ok ? "Found automatically" : "Not selected"), w < 50.0f ? 50.0f : w, shown,
              sizeof(shown));
    ImGui::TextColored(Col(t, chosen ? kText : kTextDim), "%s", shown);
    RightAlignAfterText(t, 120.0f);
    if (ImGui::Button(Tr("Select BIOS..."), ImVec2(120.0f, 34.0f))) {
      char title[160];
      snprintf(title, sizeof(title), "Select %s", m->bios_name);
      PickBios(m, title);
    }
    ImGui::PushTextWrapPos(0.0f);
    // The status is green only when the BIOS is OK and no build is pending; otherwise it uses the
    // warning colour.
    ImVec4 col = Col(t, m->bios_ok && !m->bios_needs_build ? kGood : kWarn);
    // A model-supplied message takes the place of the generic "<name> OK/required" line.
    if (m->bios_message[0])
      ImGui::TextColored(col, "%s", m->bios_message);
    else
      ImGui::TextColored(col, "%s %s", m->bios_name, Tr(m->bios_ok ? "OK" : "required"));
    ImGui::PopTextWrapPos();
    if (chosen) {
      if (ImGui::Button(Tr("Clear"), ImVec2(0.0f, 34.0f)))
        launcher_model_request_bios_path(m, "");
      char tip[256];
      snprintf(tip, sizeof(tip), "Forget this file and look for %s automatically (beside the game, then in bios/).",
               m->bios_name);
      TooltipNow(tip);
    }
  } else {
    bool gba = ProfileIs(m, "gba"), psx = ProfileIs(m, "psx");
    RowLabel(t, Tr("BIOS"));
    // value_x is read again after SameLine, so it holds the X where the path text starts; the
    // second row of buttons is placed at that X.
    float value_x = ImGui::GetCursorPosX();
    ImGui::SameLine(0.0f, Met(t, kPadX));
    value_x = ImGui::GetCursorPosX();
    float w = ImGui::GetContentRegionAvail().x - 96.0f - Met(t, kPadY);
    // Without a chosen file, GBA shows the translated "required" text and every other profile
    // shows the untranslated "OpenBIOS".
    elide_left(chosen ? path : gba ? Tr("Retail GBA BIOS required") : "OpenBIOS", w < 50.0f ? 50.0f : w, shown,
              sizeof(shown));
    ImGui::TextColored(Col(t, chosen ? kText : kTextDim), "%s", shown);
    RightAlignAfterText(t, 96.0f);
    if (ImGui::Button(Tr("Browse"), ImVec2(96.0f, 34.0f)))
      PickBios(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file");
    // The second row appears only when a file is chosen, or always for psx.
    if (chosen || psx) {
      ImGui::SetCursorPosX(value_x);
      if (psx) {
        // Use OpenBIOS is disabled while no file is chosen, and the tooltip still shows because of
        // AllowWhenDisabled.
        ImGui::BeginDisabled(!chosen);
        if (ImGui::Button(Tr("Use OpenBIOS"), ImVec2(0.0f, 34.0f)))
          launcher_model_request_bios_path(m, "");
        ImGui::EndDisabled();
        TooltipNow(chosen ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.",
                   ImGuiHoveredFlags_AllowWhenDisabled);
        // The optimize section appears only when the model has a PGO callback.
        if (m->pgo_callback) {
          ImGui::Dummy(ImVec2(0.0f, 14.0f));
          ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kTextDim));
          ImGui::TextWrapped("Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for "
                             "rollback netplay — each peer may optimize independently.");
          ImGui::PopStyleColor();
          ImGui::Dummy(ImVec2(0.0f, 8.0f));
          // A disc counts as readable when one is chosen, its path is non-empty and its size text
          // is not "--".
          bool readable = m->rom_chosen && m->rom_path[0] && strcmp(m->rom_size_text, "--") != 0;
          // The button is also disabled while a build job runs. The tooltip checks job_running
          // first, so it names that reason over a missing disc.
          bool off = !readable || m->job_running;
          ImGui::BeginDisabled(off);
          if (ImGui::Button(Tr("Optimize FMV Playback"), ImVec2(0.0f, 34.0f)))
            launcher_model_request_pgo_optimize(m);
          ImGui::EndDisabled();
          TooltipNow(m->job_running ? "A build job is already running."
                     : off          ? "Select a disc image first."
                                    : "Instrument → play intro (~3 min) → rebuild with PGO. Uses existing generated "
                                      "C (no setup wizard).",
                     ImGuiHoveredFlags_AllowWhenDisabled);
        }
      } else {
        // Clear sends an empty path, the same request that Use OpenBIOS makes for psx.
        if (ImGui::Button(Tr("Clear"), ImVec2(0.0f, 34.0f)))
          launcher_model_request_bios_path(m, "");
        TooltipOnHover(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                           : "Stop using this BIOS and go back to the one included with this build.");
      }
    }
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}
