// Small pieces the launcher's panels share: the battery-save row with the
// game-password editor, the list of input sources of a player, the
// controller-pak kind selector and the transfer-pak body, the letter-spaced
// section label and the left elision of long paths.
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_imgui/launcher_combo.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_imgui/launcher_view_hooks.h"
#include "launcher/launcher_imgui/launcher_view_util.h"
#include "launcher/launcher_imgui/launcher_views.h"
#include "launcher/launcher_model.h"
#include "platform/platform_file.h"

using namespace views;

namespace {

const char kEllipsis[] = "\xE2\x80\xA6";  // "…"

// Returns a pointer into the same string, just after the last "/" or "\\". A path with no
// separator comes back whole, and one that ends in a separator gives "".
const char *BaseName(const char *path) {
  const char *name = path;
  for (const char *p = path; *p; p++)
    if (*p == '/' || *p == '\\')
      name = p + 1;
  return name;
}

// False when no profile is loaded.
bool ProfileIs(const LauncherModel *m, const char *key) { return m->profile && !strcmp(m->profile->key, key); }

// The cartridge record the host's inspector fills for a transfer pak.
struct PakInfo {
  int32_t header;
  char title[96];
  char save_summary[32];
  char id_text[16];
  // pak_body_transfer uses only values 1–4 to choose a cartridge picture; any other value shows
  // "cart0".
  int32_t kind;
};
// 4 + 96 + 32 + 16 + 4 bytes, so the fields must sit without added padding for the record to line
// up.
static_assert(sizeof(PakInfo) == 152, "the inspector writes this 152-byte record");

PakInfo ReadPakInfo(const LauncherModel *m, int port) {
  PakInfo info;
  // The raw bytes are copied out, then the last byte of each text field is forced to 0. This keeps
  // a record without a terminator from being read past its field.
  memcpy(&info, m->pak_info[port], sizeof(info));
  info.title[sizeof(info.title) - 1] = 0;
  info.save_summary[sizeof(info.save_summary) - 1] = 0;
  info.id_text[sizeof(info.id_text) - 1] = 0;
  return info;
}

// A picture fitted inside a box with its proportions; an empty box of
// `blank` when it is not loaded.
void FitPicture(const char *which, float box_w, float box_h, ImVec2 blank) {
  unsigned tex = 0;
  int w = 0, h = 0;
  if (Picture(which, &tex, &w, &h) && w > 0 && h > 0) {
    // Scales by the smaller of the two ratios, so the picture fits both ways. Example: 200×100 in
    // a 28×28 box gives ratios 0.14 and 0.28, so it uses 0.14 and draws at 28×14.
    float s = box_w / (float)w < box_h / (float)h ? box_w / (float)w : box_h / (float)h;
    ImGui::Image((ImTextureID)(intptr_t)tex, ImVec2((float)w * s, (float)h * s));
  } else {
    ImGui::Dummy(blank);
  }
}

// The password field while it is being edited.
struct {
  // True from Edit until Save or Cancel. `buf` holds the draft, and it is shared by every save row
  // because it is file-static.
  bool editing;
  char buf[128];
} s_pw;

}  // namespace

void eyebrow_tracked(const char *text) {
  const LauncherTheme *t = CurrentTheme();
  ImU32 col = t ? Col32(*t, kLink) : ImGui::GetColorU32(ImGuiCol_Text);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImVec2 pos = ImGui::GetCursorScreenPos();
  float line = ImGui::GetTextLineHeight();
  // A 3-pixel accent bar running from 12% to 90% of the line height, drawn to the left of the
  // text.
  dl->AddRectFilled(ImVec2(pos.x, pos.y + line * 0.12f), ImVec2(pos.x + 3.0f, pos.y + line * 0.9f), col, 1.5f);
  float x = pos.x + 10.0f;
  for (const char *p = text ? text : ""; *p; p++) {
    // Each byte is drawn by itself, with 2.2 pixels added after its width, which gives the letter
    // spacing.
    char one[2] = {*p, 0};
    dl->AddText(ImVec2(x, pos.y), col, one);
    x += ImGui::CalcTextSize(one).x + 2.2f;
  }
  // Reserves the width actually drawn, so the layout continues after the label.
  ImGui::Dummy(ImVec2(x - pos.x, line));
  ImGui::Spacing();
}

const char *elide_left(const char *text, float max_width, char *out, size_t size) {
  // With no buffer or a zero size, `out` is returned as given.
  if (!out || size == 0)
    return out;
  if (!text)
    text = "";
  if (ImGui::CalcTextSize(text).x <= max_width) {
    snprintf(out, size, "%s", text);
    return out;
  }
  // Drops leading bytes one at a time and puts the ellipsis in front until the text fits. For
  // example, "/home/a/saves/game.srm" might become "…saves/game.srm".
  size_t len = strlen(text);
  if (len >= 2) {
    char work[320];
    for (size_t start = 1; start < len; start++) {
      snprintf(work, sizeof(work), "%s%s", kEllipsis, text + start);
      if (ImGui::CalcTextSize(work).x <= max_width) {
        snprintf(out, size, "%s", work);
        return out;
      }
    }
  }
  // Reached when even the last byte with the ellipsis doesn't fit, or when the text is shorter
  // than 2 bytes.
  snprintf(out, size, "%s", kEllipsis);
  return out;
}

void draw_save_row(LauncherModel *m, const LauncherTheme &t) {
  float gap = Met(t, kPadY);
  // The password row appears when either password file is set, whether or not a battery save
  // exists.
  bool password = m->password_text_file[0] || m->password_file[0];
  if (password) {
    const char *label = m->password_caption[0] ? m->password_caption
                        : m->password_label[0] ? m->password_label
                                               : "Password";
    RowLabel(t, label);
    ImGui::SameLine(0.0f, Met(t, kWindowPad));
    if (s_pw.editing) {
      // Leaves room for the two 84-pixel buttons and their gaps, and never goes below 80 pixels.
      float w = ImGui::GetContentRegionAvail().x - 168.0f - 2.0f * gap;
      ImGui::SetNextItemWidth(w < 80.0f ? 80.0f : w);
      ImGui::InputText("##pwedit", s_pw.buf, sizeof(s_pw.buf));
      ImGui::SameLine(0.0f, gap);
      if (ImGui::Button(Tr("Save"), ImVec2(84.0f, 30.0f))) {
        // Commits the draft and leaves edit mode. Cancel just leaves, and the next Edit reloads
        // the buffer from the model.
        launcher_model_password_commit(m, s_pw.buf);
        s_pw.editing = false;
      }
      ImGui::SameLine(0.0f, gap);
      if (ImGui::Button(Tr("Cancel"), ImVec2(84.0f, 30.0f)))
        s_pw.editing = false;
    } else {
      if (m->password_text[0])
        ImGui::TextUnformatted(m->password_text);
      else
        ImGui::TextColored(Col(t, kTextDim), "(Not set)");
      RightAlign(t, 84.0f);
      if (ImGui::Button(Tr("Edit"), ImVec2(84.0f, 30.0f))) {
        snprintf(s_pw.buf, sizeof(s_pw.buf), "%s", m->password_text);
        s_pw.editing = true;
      }
    }
    // Without a battery save the row ends after the password. Otherwise a 4-pixel spacer separates
    // the two rows.
    if (!m->has_battery_save)
      return;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
  }
  if (!m->has_battery_save)
    return;
  const char *path = m->battery_save_path;
  // Probed without waiting: a FIFO in the save's place is no save.
  bool exists = path[0] && platform_check_regular(path) == kPlatformReadOk;
  RowLabel(t, Tr("Save"));
  ImGui::SameLine(76.0f);
  if (exists) {
    std::string name = BaseName(path);
    // The room left after the two-button block and pad_x. The name is trimmed only when that room
    // is positive and the name is too wide.
    float room = ImGui::GetContentRegionAvail().x - (gap + 168.0f) - Met(t, kPadX);
    if (room > 0 && ImGui::CalcTextSize(name.c_str()).x > room) {
      while (!name.empty() && ImGui::CalcTextSize((name + kEllipsis).c_str()).x > room) name.pop_back();
      name += kEllipsis;
    }
    ImGui::TextUnformatted(name.c_str());
  } else {
    ImGui::TextColored(Col(t, kTextDim), "no save yet");
  }
  // 168 is both 84-pixel buttons, plus the gap between them.
  RightAlign(t, 168.0f + gap);
  if (ImGui::Button("Import", ImVec2(84.0f, 30.0f)))
    ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)", [m](const char *picked) {
      // A null path means the pick was cancelled, and nothing is imported.
      if (picked)
        launcher_model_import_sram(m, picked);
    });
  ImGui::SameLine(0.0f, gap);
  // Clear is greyed out while no regular save file is there.
  ImGui::BeginDisabled(!exists);
  if (ImGui::Button(Tr("Clear"), ImVec2(84.0f, 30.0f)))
    launcher_model_clear_sram(m);
  ImGui::EndDisabled();
}

void draw_source_selectables(LauncherModel *m, int p) {
  RecompLauncherCHostConfig &c = m->settings;
  const LauncherGamepadInfo *pads = nullptr;
  int pad_count = Pads(&pads);
  bool psx = ProfileIs(m, "psx");
  // The source codes as used here are 0 for none, 1 for keyboard and 2 for gamepad.
  if (ImGui::Selectable(Tr("None"), c.SourceP[p] == 0)) {
    launcher_model_set_source(m, p, 0, 0, nullptr, nullptr);
    if (psx)
      launcher_binds_refresh(m);
  }
  // Player 1, with a mouse offered, gets two keyboard entries that differ only in MouseSource.
  if (p == 0 && m->mouse_offered) {
    if (ImGui::Selectable(Tr("Keyboard + Mouse"), c.SourceP[p] == 1 && c.MouseSource))
      launcher_model_set_mouse_source(m, 1);
    if (ImGui::Selectable(Tr("Keyboard"), c.SourceP[p] == 1 && !c.MouseSource))
      launcher_model_set_mouse_source(m, 0);
  } else if (ImGui::Selectable(Tr("Keyboard"), c.SourceP[p] == 1)) {
    launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
    if (psx)
      launcher_binds_refresh(m);
  }
  // On the "nes" profile only connected pads are listed. The current pad is matched by its
  // instance id when one is stored, and otherwise by a non-empty GUID.
  if (ProfileIs(m, "nes")) {
    for (int i = 0; i < pad_count; i++) {
      ImGui::PushID(i);
      bool sel = c.SourceP[p] == 2 && (m->pad_instance[p] != 0
                                            ? (uint32_t)m->pad_instance[p] == pads[i].instance_id
                                            : c.GuidP[p][0] && pads[i].guid[0] && !strcmp(c.GuidP[p], pads[i].guid));
      if (ImGui::Selectable(pads[i].name, sel))
        launcher_model_set_source(m, p, 2, (int)pads[i].instance_id, pads[i].name, pads[i].guid);
      ImGui::PopID();
    }
    if (pad_count == 0)
      ImGui::Selectable(Tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
    return;
  }
  struct Entry {
    char guid[40];
    char name[64];
    int id;
    bool connected;
  };
  // At most 32 entries, unique by GUID. add ignores empty GUIDs and duplicates, so the first entry
  // to add a GUID decides its name and state.
  Entry list[32];
  int n = 0;
  auto listed = [&](const char *guid) {
    for (int i = 0; i < n; i++)
      if (!strcmp(list[i].guid, guid))
        return true;
    return false;
  };
  auto connected_pad = [&](const char *guid) -> const LauncherGamepadInfo * {
    for (int i = 0; i < pad_count; i++)
      if (!strcmp(pads[i].guid, guid))
        return &pads[i];
    return nullptr;
  };
  auto add = [&](const char *guid, const char *name, int id, bool on) {
    if (n >= 32 || !guid[0] || listed(guid))
      return;
    Entry &e = list[n++];
    snprintf(e.guid, sizeof(e.guid), "%s", guid);
    snprintf(e.name, sizeof(e.name), "%s", name);
    e.id = id;
    e.connected = on;
  };
  // PlayStation-profile pads known to the binds store come first, connected or not. A connected
  // pad's own name replaces the stored one unless the stored name is custom or the pad's name is
  // empty or "Gamepad".
  if (psx) {
    int known = launcher_binds_psx_known_count();
    for (int k = 0; k < known; k++) {
      char guid[40], name[64];
      if (!launcher_binds_psx_known_at(k, guid, sizeof(guid), name, sizeof(name)) || !guid[0])
        continue;
      const LauncherGamepadInfo *pad = connected_pad(guid);
      if (pad && !launcher_binds_psx_name_is_custom(guid) && pad->name[0] && strcmp(pad->name, "Gamepad") != 0)
        snprintf(name, sizeof(name), "%s", pad->name);
      add(guid, name, pad ? (int)pad->instance_id : 0, pad != nullptr);
    }
  }
  // The player's stored pad stays listed even when disconnected, using the stored instance id.
  if (c.SourceP[p] == 2 && c.GuidP[p][0]) {
    const LauncherGamepadInfo *pad = connected_pad(c.GuidP[p]);
    add(c.GuidP[p], m->pad_name[p], pad ? (int)pad->instance_id : m->pad_instance[p], pad != nullptr);
  }
  // The remaining connected pads come last; any GUID already listed is skipped.
  for (int i = 0; i < pad_count; i++) add(pads[i].guid, pads[i].name, (int)pads[i].instance_id, true);
  int visible = launcher_model_visible_player_count(m);
  for (int i = 0; i < n; i++) {
    Entry &e = list[i];
    const char *name = e.name[0] && strcmp(e.name, "Gamepad") != 0 ? e.name : "Controller";
    char label[160];
    if (e.connected)
      snprintf(label, sizeof(label), "%s", name);
    else
      snprintf(label, sizeof(label), "%s %s", name, Tr("(disconnected)"));
    bool taken = false;
    // A pad held by another visible player (only the first 8 are checked) is shown disabled, so no
    // two players share one pad.
    for (int q = 0; q < visible && q < 8; q++)
      taken |= q != p && c.SourceP[q] == 2 && !strcmp(c.GuidP[q], e.guid);
    ImGui::PushID(i);
    if (ImGui::Selectable(label, c.SourceP[p] == 2 && !strcmp(c.GuidP[p], e.guid),
                          taken ? ImGuiSelectableFlags_Disabled : 0)) {
      // After the source changes, the psx, n64 and snes profiles each refresh their bindings in
      // their own way. psx and snes first apply a pad profile; snes receives the player number
      // counted from 1.
      launcher_model_set_source(m, p, 2, e.id, name, e.guid);
      if (psx) {
        launcher_binds_apply_psx_pad_profile(m, p);
        launcher_binds_refresh(m);
      } else if (ProfileIs(m, "n64")) {
        launcher_binds_refresh(m);
      } else if (ProfileIs(m, "snes")) {
        launcher_binds_apply_snes_pad_profile(m, p + 1);
        launcher_binds_refresh(m);
      }
    }
    ImGui::PopID();
  }
  if (n == 0)
    ImGui::Selectable(Tr("(no gamepad connected)"), false, ImGuiSelectableFlags_Disabled);
}

void pak_kind_picker(LauncherModel *m, int port, float width) {
  ImGui::PushID("pak");
  // Toggling happens only when the other entry is chosen, so choosing the current state again does
  // nothing.
  bool on = launcher_model_tpak_enabled(m, port);
  ImGui::SetNextItemWidth(width);
  if (launcher_begin_combo("##pakkind", Tr(on ? "Transfer Pak" : "None"))) {
    if (ImGui::Selectable(Tr("None"), !on) && on)
      launcher_model_toggle_tpak(m, port);
    if (ImGui::Selectable(Tr("Transfer Pak"), on) && !on)
      launcher_model_toggle_tpak(m, port);
    ImGui::EndCombo();
  }
  ImGui::PopID();
}

void pak_body_transfer(LauncherModel *m, const LauncherTheme &t, int port) {
  if (port < 0 || port > 3)
    return;
  float W = ImGui::GetContentRegionAvail().x;
  W = W < 420.0f ? W : 420.0f;
  ImVec2 start = ImGui::GetCursorPos();
  // The width is capped at 420. The text and buttons start 100 pixels right of the pak picture,
  // and the button width is the rest, but at least 80.
  float x1 = start.x + 100.0f, B = W - 100.0f > 80.0f ? W - 100.0f : 80.0f, h = ImGui::GetTextLineHeight();
  const char *rom = m->settings.PakRomPaths[port];
  bool has_rom = rom[0] != 0;
  PakInfo info = ReadPakInfo(m, port);
  bool valid = m->pak_info_valid[port];
  ImGui::PushID(port);
  FitPicture("tpak", 88.0f, 112.0f, ImVec2(88.0f, 112.0f));
  // A kind outside 1–4, an invalid record or an empty slot all show "cart0".
  int kind = valid && has_rom && info.kind >= 1 && info.kind <= 4 ? info.kind : 0;
  char cart[16];
  snprintf(cart, sizeof(cart), "cart%d", kind);
  ImGui::SetCursorPos(ImVec2(x1, start.y));
  FitPicture(cart, 28.0f, 28.0f, ImVec2(30.0f, 30.0f));
  char line[128];
  char shown[128];
  // The title line shows "Empty", the inspector's title, or the cartridge's file name, in that
  // order of preference.
  snprintf(line, sizeof(line), "%s", !has_rom ? "Empty" : valid && info.title[0] ? info.title : BaseName(rom));
  ImGui::SetCursorPos(ImVec2(x1 + 32.0f, start.y + 2.0f));
  ImGui::TextColored(Col(t, has_rom ? kText : kTextDim), "%s", elide_left(line, B - 32.0f, shown, sizeof(shown)));
  if (!has_rom)
    snprintf(line, sizeof(line), "No cartridge");
  else if (!valid || !info.save_summary[0])
    snprintf(line, sizeof(line), "No save data");
  else if (info.id_text[0])
    snprintf(line, sizeof(line), "%s  \xC2\xB7  ID %s", info.save_summary, info.id_text);
  else
    snprintf(line, sizeof(line), "%s", info.save_summary);
  ImGui::SetCursorPos(ImVec2(x1 + 32.0f, start.y + 2.0f + h + 4.0f));
  ImGui::TextColored(Col(t, kTextDim), "%s", elide_left(line, B - 32.0f, shown, sizeof(shown)));
  ImGui::SetCursorPos(ImVec2(x1, start.y + 48.0f));
  if (ImGui::Button(Tr(has_rom ? "Change cartridge..." : "Insert cartridge..."), ImVec2(B, 28.0f)))
    ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                 [m, port](const char *picked) {
                   if (picked)
                     launcher_model_set_tpak_rom(m, port, picked);
                 });
  // With no cartridge the cursor moves below the picture block and the body ends here.
  if (!has_rom) {
    ImGui::SetCursorPos(ImVec2(start.x, start.y + 122.0f));
    ImGui::PopID();
    return;
  }
  ImGui::SetCursorPos(ImVec2(x1, start.y + 80.0f));
  if (ImGui::Button(Tr("Remove"), ImVec2(B, 26.0f))) {
    // If clearing the cartridge turned the pak off, it is switched back on, so Remove only empties
    // the slot.
    launcher_model_clear_tpak(m, port);
    if (!launcher_model_tpak_enabled(m, port))
      launcher_model_toggle_tpak(m, port);
  }
  ImGui::SetCursorPos(ImVec2(start.x, start.y + 122.0f));
  ImGui::TextColored(Col(t, kTextDim), "%s", Tr("Battery save"));
  const char *save = m->settings.PakSavePaths[port];
  char name[160];
  // An empty save path shows the default text, elided to the full body width.
  elide_left(save[0] ? BaseName(save) : "Default (runtime chooses)", W, name, sizeof(name));
  ImGui::TextUnformatted(name);
  // The two save buttons split the width evenly, less one pad_y gap.
  float bw = (W - Met(t, kPadY)) * 0.5f;
  if (ImGui::Button(Tr("Browse save..."), ImVec2(bw, 26.0f)))
    ui_pick_file(m, "Select battery save", {"*.srm"}, "Game Boy battery save (.srm)", [m, port](const char *picked) {
      if (picked)
        launcher_model_set_tpak_save(m, port, picked);
    });
  ImGui::SameLine(0.0f, Met(t, kPadY));
  if (ImGui::Button(Tr("Use default"), ImVec2(bw, 26.0f)))
    launcher_model_set_tpak_save(m, port, "");
  ImGui::PopID();
}
