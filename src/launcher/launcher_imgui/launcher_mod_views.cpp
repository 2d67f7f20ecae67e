// The mod screens drawn with Dear ImGui: view 4 of the main window (ROM
// patch block, load failures, page switch, installed packages) and the
// feature page with its list, detail, files, findings and option editors.
// Everything they change goes through the model's mod provider table.
//
// [SECTION] Small helpers
// [SECTION] ROM patch block
// [SECTION] Installed packages page
// [SECTION] Feature page
// [SECTION] Option editors and author line
#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "launcher/launcher_imgui/launcher_combo.h"
#include "launcher/launcher_imgui/launcher_folder_links.h"
#include "launcher/launcher_imgui/launcher_mod_views.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_services.h"

namespace {

// [SECTION] Small helpers

bool FeatureSlots(const RecompLauncherCModProvider *p) {
  // Feature mode needs all five feature slots; without any one of them only the installed packages
  // page is offered.
  return p && p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable &&
         p->feature_set_option;
}

void Colored(const LauncherTheme &t, int colour, const char *text) {
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, colour));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

void Wrapped(const LauncherTheme &t, int colour, const char *text) {
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, colour));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Applies to the item just submitted and only for non-empty text; with wrap 0 no wrap position is
// pushed.
void Tooltip(const char *text, float wrap = 0.0f) {
  if (!text || !*text || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    return;
  ImGui::BeginTooltip();
  if (wrap > 0.0f)
    ImGui::PushTextWrapPos(wrap);
  ImGui::TextUnformatted(text);
  if (wrap > 0.0f)
    ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// A text drawn as a link: underlined on hover, the hand cursor, and a click
// that opens the address.
void LinkText(const LauncherTheme &t, const char *label, const char *url) {
  ImGui::PushStyleColor(ImGuiCol_Text, th_color(t, kThemeLink));
  ImGui::TextUnformatted(label);
  ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // The underline runs along the bottom edge of the label's rectangle, from its left to its
    // right corner.
    ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, th_u32(t, kThemeLink), 1.0f);
    ImGui::SetTooltip("%s", url);
  }
  if (ImGui::IsItemClicked())
    SDL_OpenURL(url);
}

// The "Source:" row of a package or a feature.
void SourceRow(const LauncherTheme &t, const char *label, const char *url) {
  if (!url || !url[0])
    return;
  Colored(t, kThemeTextDim, "Source: ");
  ImGui::SameLine(0.0f, 0.0f);
  // draw_mod_link decides whether the URL becomes clickable; otherwise the label is drawn in the
  // plain text colour.
  draw_mod_link(label && label[0] ? label : "Project page", url, kThemeText, t);
}

std::string FileNamePart(const char *path) {
  // Both slash kinds count, so "C:\\mods\\pack.zip" and "/mods/pack.zip" both give "pack.zip"; a
  // path ending in a slash gives an empty string.
  std::string s = path;
  size_t cut = s.find_last_of("/\\");
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

// A check box, combo or field row's label at the left, the editor at x 260.
void EditorLabel(const char *label) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  // Fixed columns keep every option row aligned: the label at the left, the editor from x 260 and
  // 230 pixels wide.
  ImGui::SameLine(260.0f);
  ImGui::SetNextItemWidth(230.0f);
}

// The text editor's field while the player types in it.
struct TextEdit {
  // owner is the ImGui id of the field being typed in, or 0 for none; while it matches, edit keeps
  // the player's typing instead of the provider's value.
  char edit[128] = "";
  ImGuiID owner = 0;
};

// value is the number shown in the field; seen is the provider text it came from, so a change on
// the provider's side reloads it.
struct ModIntegerEditState {
  int64_t value = 0;
  std::string seen;
};

// The option editors' state: the one text field being typed in, and each
// integer field's value with the text it was last shown from.
struct ModViewsState {
  TextEdit text_edit;
  std::map<ImGuiID, ModIntegerEditState> integer_edits;
};
// Kept across frames so typing survives redraws; mod_views_reset_for_tests clears it.
ModViewsState s_mod_views;

// A combo of `choices` showing the current value's label; a pick writes its
// value to `out`.
bool ChoiceCombo(const RecompLauncherCModOption &o, const std::vector<RecompLauncherCModChoice> &choices,
                 char out[128]) {
  // The preview falls back to the raw value when no choice matches or the matching choice has an
  // empty label.
  const char *preview = o.value;
  for (const RecompLauncherCModChoice &c : choices)
    if (!strcmp(c.value, o.value)) {
      preview = c.label[0] ? c.label : o.value;
      break;
    }
  EditorLabel(o.label);
  bool changed = false;
  if (launcher_begin_combo("##choice", preview)) {
    for (size_t i = 0; i < choices.size(); i++) {
      // Index ids keep each Selectable distinct even when two choices share a label.
      ImGui::PushID((int)i);
      bool current = !strcmp(choices[i].value, o.value);
      if (ImGui::Selectable(choices[i].label, current)) {
        // Only the chosen value is written, cut to the 128-byte buffer.
        snprintf(out, 128, "%s", choices[i].value);
        changed = true;
      }
      if (current)
        ImGui::SetItemDefaultFocus();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return changed;
}

// A package-level option of kind 1: the choices come from `choice_get`.
bool PackageChoiceEditor(const RecompLauncherCModProvider *p, const char *package_id,
                         const RecompLauncherCModOption &o, char out[128]) {
  std::vector<RecompLauncherCModChoice> choices;
  // Without choice_get the list stays empty; choices the provider refuses are skipped, and since
  // only values are written this does not change what is saved.
  for (int i = 0; p->choice_get && i < o.choice_count; i++) {
    RecompLauncherCModChoice c;
    // Zeroed so any field the provider leaves unset reads as empty text or zero.
    memset(&c, 0, sizeof(c));
    if (p->choice_get(p->user_data, package_id, o.id, i, &c))
      choices.push_back(c);
  }
  return ChoiceCombo(o, choices, out);
}

// The editor of one option by kind; the choice rows come from `choices`.
bool OptionEditor(const RecompLauncherCModOption &o, const std::vector<RecompLauncherCModChoice> &choices,
                  char out[128]) {
  // Kinds by this switch: 3 is a text field, 1 a choice combo, 0 a check box, and any other kind
  // an integer field.
  switch (o.kind) {
    case 3:
      return draw_mod_text_option(o, out);
    case 1:
      return ChoiceCombo(o, choices, out);
    case 0: {
      // Only the exact text "true" shows as checked; a change is written back as "true" or
      // "false".
      bool on = !strcmp(o.value, "true");
      if (ImGui::Checkbox(o.label, &on)) {
        snprintf(out, 128, "%s", on ? "true" : "false");
        return true;
      }
      return false;
    }
    default:
      return draw_mod_integer_option(o, out);
  }
}

// [SECTION] ROM patch block

void RomPatchPicked(LauncherModel *m, const char *path) {
  // A null path leaves the ROM patch setting unchanged.
  if (path)
    launcher_model_set_rom_patch(m, path);
}

// [SECTION] Installed packages page

void DrawLoadErrors(LauncherModel *m, const LauncherTheme &t) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  if (!p->load_error_count || !p->load_error_get)
    return;
  int n = p->load_error_count(p->user_data);
  if (n <= 0)
    return;
  char title[96];
  // Singular and plural titles; for example 1 gives "1 mod package could not be loaded".
  snprintf(title, sizeof(title), n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded",
           n);
  if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
    Colored(t, kThemeTextDim,
            "These are not installed. Fix the manifest and restart, or run: psxmod validate <path>");
    for (int i = 0; i < n; i++) {
      RecompLauncherCModDiagnostic d;
      memset(&d, 0, sizeof(d));
      if (!p->load_error_get(p->user_data, i, &d))
        continue;
      ImGui::PushID(i);
      Wrapped(t, kThemeWarn, d.message);
      if (d.scope[0]) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(d.scope);
        ImGui::PopTextWrapPos();
      }
      ImGui::PopID();
    }
  }
  ImGui::Separator();
  ImGui::Spacing();
}

void DrawPackageOptions(LauncherModel *m, const LauncherTheme &t, const RecompLauncherCModPackage &pkg) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  const char *previous_group = "";
  std::string previous_storage;
  // Without option_get the loop draws nothing.
  for (int i = 0; p->option_get && i < pkg.option_count; i++) {
    RecompLauncherCModOption o;
    memset(&o, 0, sizeof(o));
    if (!p->option_get(p->user_data, pkg.id, i, &o))
      continue;
    // Options are filtered with the package matcher by copying the package and putting the
    // option's label in name and its description and group in description, so a search for a group
    // name keeps every option in that group.
    if (m->mod_search[0]) {
      RecompLauncherCModPackage probe = pkg;
      snprintf(probe.name, sizeof(probe.name), "%s", o.label);
      snprintf(probe.description, sizeof(probe.description), "%s %s", o.description, o.group);
      if (!mod_text_matches(m->mod_search, probe))
        continue;
    }
    // A header is drawn whenever the group differs from the previous option's, so options that
    // arrive out of order get repeated headers.
    if (strcmp(o.group, previous_group) != 0) {
      ImGui::Spacing();
      Colored(t, kThemeAccent, o.group[0] ? o.group : "General");
      ImGui::Separator();
    }
    // The group is copied because o is refilled on the next pass; previous_group points into that
    // copy.
    previous_storage = o.group;
    previous_group = previous_storage.c_str();
    ImGui::PushID(o.id);
    char value[128];
    snprintf(value, sizeof(value), "%s", o.value);
    bool changed;
    // Read-only options are drawn disabled, and the check below never sends their edits.
    ImGui::BeginDisabled(o.read_only != 0);
    if (o.kind == 1) {
      changed = PackageChoiceEditor(p, pkg.id, o, value);
    } else {
      // Only choice options need a list, so the other kinds get an empty one.
      changed = OptionEditor(o, {}, value);
    }
    Tooltip(o.description, 420.0f);
    ImGui::EndDisabled();
    // A missing set_option slot is reported the same way as a refused write.
    if (changed && !o.read_only && !(p->set_option && p->set_option(p->user_data, pkg.id, o.id, value)))
      mod_note_error(m);
    ImGui::PopID();
  }
}

void DrawRemoveModal(LauncherModel *m, const RecompLauncherCModPackage &pkg) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
    return;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
  ImGui::Text("Remove %s %s from this installation?", pkg.name, pkg.version);
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  if (ImGui::Button("Cancel", ImVec2(110.0f, 0.0f)))
    ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (ImGui::Button("Remove", ImVec2(110.0f, 0.0f))) {
    // After a successful remove the selection moves back one, so it stays in range when the last
    // package is removed; DrawInstalledPackages corrects it further if it is not listed.
    if (p->remove && p->remove(p->user_data, pkg.id, pkg.version)) {
      if (m->mod_selected_package > 0)
        m->mod_selected_package--;
    } else {
      mod_note_error(m);
    }
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void DrawPackageDetail(LauncherModel *m, const LauncherTheme &t, bool feature_mode, bool selected_listed) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  RecompLauncherCModPackage pkg;
  memset(&pkg, 0, sizeof(pkg));
  // The selected index is read again and checked, since the list pass may have moved the selection
  // to the first listed package.
  if (!selected_listed || !p->package_get(p->user_data, m->mod_selected_package, &pkg) ||
      !launcher_mod_package_listed(p, pkg.id)) {
    Colored(t, kThemeTextDim, "Install or select a package to configure it.");
    return;
  }
  Colored(t, kThemeLink, pkg.name);
  ImGui::SameLine();
  Colored(t, kThemeTextDim, pkg.version);
  if (pkg.author[0])
    draw_linkified_mod_author(pkg.author, pkg.author_links, pkg.author_link_count, t);
  if (pkg.description[0]) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(pkg.description);
    ImGui::PopTextWrapPos();
  }
  SourceRow(t, pkg.source_label, pkg.source_url);
  if (pkg.license[0]) {
    char text[96];
    snprintf(text, sizeof(text), "License: %s", pkg.license);
    Colored(t, kThemeTextDim, text);
  }
  ImGui::Spacing();
  bool first_on_line = true;
  // Feature mode hides the package's Enabled box and its options; features are switched one by one
  // on the feature page.
  if (!feature_mode) {
    bool on = pkg.enabled != 0;
    if (ImGui::Checkbox("Enabled", &on) && !(p->enable && p->enable(p->user_data, pkg.id, on ? 1 : 0)))
      mod_note_error(m);
    first_on_line = false;
  }
  if (p->version_count && p->version_get && p->select) {
    int n = p->version_count(p->user_data, pkg.id);
    // The version combo appears only when more than one version is installed.
    if (n > 1) {
      if (!first_on_line)
        ImGui::SameLine();
      first_on_line = false;
      ImGui::SetNextItemWidth(170.0f);
      // The preview is the package's current version; picking a row calls select with that
      // version's text.
      if (launcher_begin_combo("##mod_version", pkg.version)) {
        for (int i = 0; i < n; i++) {
          RecompLauncherCModVersion v;
          memset(&v, 0, sizeof(v));
          if (!p->version_get(p->user_data, pkg.id, i, &v))
            continue;
          ImGui::PushID(i);
          if (ImGui::Selectable(v.version, v.selected != 0) && !p->select(p->user_data, pkg.id, v.version))
            mod_note_error(m);
          if (v.selected)
            ImGui::SetItemDefaultFocus();
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      Tooltip("Select an installed version (rollback)");
    }
  }
  if (pkg.removable) {
    if (!first_on_line)
      ImGui::SameLine();
    if (ImGui::Button("Remove"))
      ImGui::OpenPopup("Remove mod package?");
    // The modal is submitted every frame in the same ID scope as OpenPopup, so BeginPopupModal can
    // find the popup once it is opened.
    DrawRemoveModal(m, pkg);
  }
  ImGui::Separator();
  if (!feature_mode && pkg.option_count > 0)
    DrawPackageOptions(m, t, pkg);
}

void DrawInstalledPackages(LauncherModel *m, const LauncherTheme &t) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  if (!p->package_count || !p->package_get)
    return;
  bool feature_mode = FeatureSlots(p);
  std::string button = "Install " + mod_install_extension(p);
  if (button.size() > 95)
    button.resize(95);
  if (p->install) {
    if (ImGui::Button(button.c_str()))
      mod_request_install(m);
    ImGui::SameLine();
  }
  ImGui::SetNextItemWidth(300.0f);
  ImGui::InputTextWithHint("##mod_search", "Search mods and options...", m->mod_search, sizeof(m->mod_search));
  if (m->mod_message[0]) {
    ImGui::SameLine();
    Colored(t, kThemeWarn, m->mod_message);
  }

  int n = p->package_count(p->user_data);
  int first_listed = -1;
  bool selected_listed = false;
  ImGui::BeginChild("##mod_list", ImVec2(300.0f, 0.0f), ImGuiChildFlags_Borders);
  bool drawn = false;
  // first_listed and selected_listed count every listed package whether or not it matches the
  // search, so filtering never moves the selection.
  for (int i = 0; i < n; i++) {
    RecompLauncherCModPackage pkg;
    memset(&pkg, 0, sizeof(pkg));
    if (!p->package_get(p->user_data, i, &pkg) || !launcher_mod_package_listed(p, pkg.id))
      continue;
    if (first_listed < 0)
      first_listed = i;
    if (i == m->mod_selected_package)
      selected_listed = true;
    // Search only hides rows; it does not change the selection.
    if (!mod_text_matches(m->mod_search, pkg))
      continue;
    drawn = true;
    ImGui::PushID(i);
    char label[200];
    if (feature_mode)
      snprintf(label, sizeof(label), "%s\n%s", pkg.name, pkg.version);
    else
      snprintf(label, sizeof(label), "%s\n%s  %s", pkg.name, pkg.version, pkg.enabled ? "[enabled]" : "[disabled]");
    // The fixed 52-pixel height fits the two-line label.
    if (ImGui::Selectable(label, i == m->mod_selected_package, 0, ImVec2(0.0f, 52.0f)))
      m->mod_selected_package = i;
    if (pkg.needs_attention)
      Colored(t, kThemeWarn, pkg.status);
    ImGui::PopID();
  }
  if (!drawn)
    Colored(t, kThemeTextDim, "No matching packages.");
  ImGui::EndChild();
  // A selection that is not listed, such as an index past the end after a remove, jumps to the
  // first listed package before the detail pane draws.
  if (!selected_listed && first_listed >= 0) {
    m->mod_selected_package = first_listed;
    selected_listed = true;
  }
  ImGui::SameLine();
  ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
  DrawPackageDetail(m, t, feature_mode, selected_listed);
  ImGui::EndChild();
}

// [SECTION] Feature page

const char *kStageWords[3] = {"", "EXPERIMENTAL", "DEVELOPER"};
// Indexed by stage, matching kStageWords; entry 0 is empty and is never drawn.
const char *kStageNotes[3] = {
    "",
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.",
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are "
    "seeing it because this is a local build."};
// Stage 1 uses the warning colour and stage 2 the link colour.
int StageColour(int stage) { return stage == 1 ? kThemeWarn : kThemeLink; }

void DrawFeatureFiles(LauncherModel *m, const LauncherTheme &t, const RecompLauncherCModFeature &f) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  if (!p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path)
    return;
  int n = p->feature_resource_count(p->user_data, f.package_id, f.id);
  if (n <= 0)
    return;
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  Colored(t, kThemeAccent, "Files");
  for (int i = 0; i < n; i++) {
    RecompLauncherCModResource r;
    memset(&r, 0, sizeof(r));
    if (!p->feature_resource_get(p->user_data, f.package_id, f.id, i, &r))
      continue;
    ImGui::PushID(r.id);
    if (r.required)
      ImGui::TextUnformatted(r.label);
    else
      ImGui::Text("%s (optional)", r.label);
    if (r.description[0]) {
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(r.description);
      ImGui::PopTextWrapPos();
    }
    // Valid resources use the link colour; invalid ones warn when required or when a path is set,
    // and are dimmed when optional and empty.
    int colour = r.valid ? kThemeLink : (r.required || r.path[0]) ? kThemeWarn : kThemeTextDim;
    Wrapped(t, colour, r.status[0] ? r.status : "Not selected");
    if (r.path[0]) {
      Colored(t, kThemeTextDim, FileNamePart(r.path).c_str());
      Tooltip(r.path);
    }
    bool folder = mod_resource_is_folder(r);
    // The label follows whether a path is set and whether the resource is a folder; an unset
    // folder shows "Select folder", a set file "Change file".
    const char *button = r.path[0] ? (folder ? "Change folder" : "Change file") : (folder ? "Select folder" : "Select file");
    if (ImGui::Button(button))
      pick_mod_feature_resource(m, f.package_id, f.id, r, nullptr);
    if (!r.required && r.path[0]) {
      ImGui::SameLine();
      if (ImGui::Button("Clear selection")) {
        // An empty path clears the selection; only optional resources with a path offer this.
        if (p->feature_resource_set_path(p->user_data, f.package_id, f.id, r.id, "")) {
          char text[256];
          snprintf(text, sizeof(text), "%s selection cleared. Changes apply on PLAY.", r.label);
          mod_set_message(m, text);
        } else {
          mod_note_error(m);
        }
      }
    }
    if (folder && r.path[0]) {
      ImGui::SameLine();
      if (ImGui::Button("Open folder")) {
        std::string error;
        if (launcher_open_folder(r.path, &error)) {
          char text[256];
          snprintf(text, sizeof(text), "%s opened.", r.label);
          mod_set_message(m, text);
        } else {
          mod_set_message(m, error.c_str());
        }
      }
    }
    ImGui::Spacing();
    ImGui::PopID();
  }
}

void DrawFeatureDetail(LauncherModel *m, const LauncherTheme &t, const RecompLauncherCModFeature &f) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  // Any stage other than 1 or 2 becomes 0, which keeps the kStageWords and kStageNotes lookups in
  // range.
  int stage = f.stage == 1 || f.stage == 2 ? f.stage : 0;
  Colored(t, kThemeLink, f.name);
  if (stage) {
    ImGui::SameLine();
    Colored(t, StageColour(stage), kStageWords[stage]);
  }
  if (f.group[0]) {
    ImGui::SameLine();
    Colored(t, kThemeTextDim, f.group);
  }
  char from[300];
  // Package "Foo" at version "1.2" gives "From Foo 1.2"; with no version no trailing space is
  // added, and an empty package name falls back to the package id.
  snprintf(from, sizeof(from), "%s %s%s%s", "From", f.package_name[0] ? f.package_name : f.package_id,
           f.version[0] ? " " : "", f.version);
  Colored(t, kThemeTextDim, from);
  if (f.author[0])
    draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, t);
  SourceRow(t, f.source_label, f.source_url);
  if (stage) {
    Wrapped(t, StageColour(stage), kStageNotes[stage]);
    ImGui::Spacing();
  }
  if (f.description[0]) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(f.description);
    ImGui::PopTextWrapPos();
  }
  ImGui::Spacing();
  if (f.camera_controls) {
    ImGui::Separator();
    ImGui::Spacing();
    Colored(t, kThemeAccent, "3D camera controls");
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(f.enabled ? "This mod adds live camera input. Review the current right-stick and keyboard "
                                       "bindings before playing."
                                     : "Enable this feature to expose its camera bindings on the Controller page.");
    ImGui::PopTextWrapPos();
    if (f.enabled && ImGui::Button("Review Camera Bindings"))
      launcher_model_open_config(m, 0);
    ImGui::Spacing();
  }
  DrawFeatureFiles(m, t, f);
  draw_mod_feature_diagnostics(p, t, f);
  if (f.option_count > 0) {
    ImGui::Spacing();
    ImGui::Separator();
    std::string previous;
    for (int i = 0; i < f.option_count; i++) {
      RecompLauncherCModOption o;
      memset(&o, 0, sizeof(o));
      if (!p->feature_option_get(p->user_data, f.package_id, f.id, i, &o))
        continue;
      // Same grouping as the package options, with "Configuration" as the label of the unnamed
      // group.
      if (previous != o.group) {
        ImGui::Spacing();
        Colored(t, kThemeAccent, o.group[0] ? o.group : "Configuration");
        ImGui::Separator();
      }
      previous = o.group;
      draw_mod_feature_option(m, f, o);
    }
  }
}

void DrawFeatureRow(LauncherModel *m, const LauncherTheme &t, const ModFeatureListItem &item) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  const RecompLauncherCModFeature &f = item.feature;
  // Two ID levels keep rows distinct when two packages use the same feature id.
  ImGui::PushID(f.package_id);
  ImGui::PushID(f.id);
  bool on = f.enabled != 0;
  if (ImGui::Checkbox("##enabled", &on)) {
    if (!p->feature_enable(p->user_data, f.package_id, f.id, on ? 1 : 0))
      mod_note_error(m);
    else if (on)
      prompt_missing_mod_resources(m, f.package_id, f.id, 0);
  }
  // The tooltip names what a click will do, such as "Disable" and the feature's name for an
  // enabled feature.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s %s", f.enabled ? "Disable" : "Enable", f.name);
  if (f.needs_attention) {
    ImGui::SameLine();
    Colored(t, kThemeWarn, "!");
    Tooltip(f.status);
  }
  if (f.stage == 1 || f.stage == 2) {
    ImGui::SameLine();
    Colored(t, StageColour(f.stage), f.stage == 1 ? "EXP" : "DEV");
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s\n%s", kStageWords[f.stage], kStageNotes[f.stage]);
  }
  ImGui::SameLine();
  char label[300];
  snprintf(label, sizeof(label), "%s\n%s%s%s", f.name, f.package_name[0] ? f.package_name : f.package_id,
           f.version[0] ? "  " : "", f.version);
  // The selection stores item.index, which draw_mod_features passes to feature_get for the detail
  // pane.
  if (ImGui::Selectable(label, item.index == m->mod_selected_feature, 0, ImVec2(0.0f, 44.0f)))
    m->mod_selected_feature = item.index;
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace

// [SECTION] Views

void draw_mods_view(LauncherModel *m, const LauncherTheme &t) {
  // Drawn when there is a provider or an offered ROM patch; either part can appear alone.
  if (!m || (!m->mod_provider && !m->rom_patch_offered))
    return;
  if (m->rom_patch_offered)
    draw_rom_patch(m, t);
  if (m->mod_provider)
    draw_mod_packages(m, t);
}

void draw_rom_patch(LauncherModel *m, const LauncherTheme &t) {
  if (!m->rom_patch_offered)
    return;
  ImGui::BeginChild("##rom_patch", ImVec2(0.0f, 170.0f), ImGuiChildFlags_Borders);
  Colored(t, kThemeLink, "ROM PATCH");
  bool on = m->settings.RomPatchEnabled != 0;
  // right is the content's right edge; the buttons sit flush right by subtracting the Browse and
  // Clear widths and the 8-pixel gap, 95 + 70 + 8 pixels.
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  if (ImGui::Checkbox("Enable ROM patch", &on))
    launcher_model_toggle_rom_patch(m);
  ImGui::SameLine(right - 95.0f - 70.0f - 8.0f);
  if (ImGui::Button("Browse...", ImVec2(95.0f, 28.0f)))
    ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                 [m](const char *path) { RomPatchPicked(m, path); });
  ImGui::SameLine(0.0f, 8.0f);
  // Clear is disabled while no patch path is set.
  ImGui::BeginDisabled(!m->settings.RomPatchPath[0]);
  if (ImGui::Button("Clear", ImVec2(70.0f, 28.0f)))
    launcher_model_clear_rom_patch(m);
  ImGui::EndDisabled();
  const char *path = m->settings.RomPatchPath[0] ? m->settings.RomPatchPath : "No patch selected";
  // Elided at the left: the file name is the part worth seeing.
  std::string shown = std::string(path).substr(0, 383);
  float avail = ImGui::GetContentRegionAvail().x;
  // The text is first capped at 383 characters; only text wider than the space is elided.
  if (ImGui::CalcTextSize(shown.c_str()).x > avail) {
    // Characters are dropped from the front until "..." plus the rest fits, so a long path keeps
    // its file name at the right end.
    while (shown.size() > 1 && ImGui::CalcTextSize(("..." + shown).c_str()).x > avail)
      shown.erase(0, 1);
    shown = "..." + shown;
  }
  Colored(t, kThemeTextDim, shown.c_str());
  if (m->settings.RomPatchPath[0])
    Tooltip(m->settings.RomPatchPath);
  if (m->rom_patch_label[0]) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(m->rom_patch_label);
    ImGui::PopTextWrapPos();
  }
  if (m->rom_patch_message[0])
    Colored(t, kThemeAccent, m->rom_patch_message);
  ImGui::EndChild();
  // The gap is added only when the package section follows.
  if (m->mod_provider)
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
}

void draw_mod_packages(LauncherModel *m, const LauncherTheme &t) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  if (!p)
    return;
  DrawLoadErrors(m, t);
  // Without the feature slots the page is forced to installed packages, and the radio buttons are
  // not shown.
  if (FeatureSlots(p)) {
    if (ImGui::RadioButton("Features", m->mod_page == 0))
      m->mod_page = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton("Installed packages", m->mod_page == 1))
      m->mod_page = 1;
    if (m->mod_page == 0) {
      draw_mod_features(m, t);
      return;
    }
  } else {
    m->mod_page = 1;
  }
  DrawInstalledPackages(m, t);
}

void draw_mod_features(LauncherModel *m, const LauncherTheme &t) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  if (!FeatureSlots(p))
    return;
  std::string install = "Install " + mod_install_extension(p);
  if (p->install) {
    if (ImGui::Button(install.c_str()))
      mod_request_install(m);
    ImGui::SameLine();
  }
  if (ImGui::Button("Disable all"))
    mod_disable_all(m);
  Tooltip("Disable every installed mod feature");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(300.0f);
  ImGui::InputTextWithHint("##mod_search", "Search features, groups, packages...", m->mod_search,
                           sizeof(m->mod_search));
  if (m->mod_message[0])
    Wrapped(t, kThemeWarn, m->mod_message);

  int listed = 0;
  // When listed is above zero but no item is returned the text says no match, so listed counts the
  // features before the search is applied.
  std::vector<ModFeatureListItem> items = mod_feature_list_build(m, &listed);
  ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, 0.0f), ImGuiChildFlags_Borders);
  // Each pass takes the run of adjacent items with the same group and draws it under one header,
  // then continues after that run.
  for (size_t i = 0; i < items.size();) {
    size_t end = i;
    while (end < items.size() && !strcmp(items[end].feature.group, items[i].feature.group))
      end++;
    const char *group = items[i].feature.group;
    // The text after "###" is the header's ID; the unnamed group uses "##general", so it stays
    // apart from a group actually named "General".
    std::string header = std::string(group[0] ? group : "General") + "###" + (group[0] ? group : "##general");
    // While a search is typed, every header is forced open so its matches can be seen.
    if (m->mod_search[0])
      ImGui::SetNextItemOpen(true);
    if (ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen))
      for (size_t k = i; k < end; k++)
        DrawFeatureRow(m, t, items[k]);
    i = end;
  }
  if (items.empty())
    Colored(t, kThemeTextDim, listed > 0 ? "No matching features." : "No mod features installed.");
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
  RecompLauncherCModFeature f;
  memset(&f, 0, sizeof(f));
  // The selected index is checked through feature_get and launcher_mod_feature_listed, so an index
  // that no longer fits shows the placeholder.
  if (listed > 0 && p->feature_get(p->user_data, m->mod_selected_feature, &f) && launcher_mod_feature_listed(p, &f))
    DrawFeatureDetail(m, t, f);
  else
    Colored(t, kThemeTextDim, "Install or select a feature to configure it.");
  ImGui::EndChild();
}

void draw_mod_feature_diagnostics(const RecompLauncherCModProvider *p, const LauncherTheme &t,
                                  const RecompLauncherCModFeature &f) {
  if (f.status[0]) {
    ImGui::Spacing();
    Wrapped(t, f.needs_attention ? kThemeWarn : kThemeTextDim, f.status);
  }
  // The status line above is drawn even when the provider has no diagnostic slots.
  if (!p || !p->diagnostic_count || !p->diagnostic_get)
    return;
  int n = p->diagnostic_count(p->user_data, f.package_id, f.id);
  if (n < 1)
    return;
  ImGui::Spacing();
  Colored(t, kThemeAccent, "Validation");
  ImGui::Separator();
  for (int i = 0; i < n; i++) {
    RecompLauncherCModDiagnostic d;
    memset(&d, 0, sizeof(d));
    if (!p->diagnostic_get(p->user_data, f.package_id, f.id, i, &d))
      continue;
    ImGui::PushID(i);
    // Severity 2 uses the warning colour; any other severity is dimmed.
    Wrapped(t, d.severity == 2 ? kThemeWarn : kThemeTextDim, d.message);
    if (d.scope[0]) {
      char text[256];
      snprintf(text, sizeof(text), "Resource: %s", d.scope);
      Wrapped(t, kThemeTextDim, text);
    }
    if (d.related_feature_id[0]) {
      char text[256];
      // A related package "p" and feature "f" give "Also involved: p / f"; without a package only
      // the feature id is shown.
      snprintf(text, sizeof(text), "Also involved: %s%s%s", d.related_package_id,
               d.related_package_id[0] ? " / " : "", d.related_feature_id);
      Wrapped(t, kThemeTextDim, text);
    }
    ImGui::PopID();
  }
}

// [SECTION] Option editors and author line

void draw_mod_feature_option(LauncherModel *m, const RecompLauncherCModFeature &f, const RecompLauncherCModOption &o) {
  const RecompLauncherCModProvider *p = m->mod_provider;
  ImGui::PushID(o.id);
  char value[128];
  snprintf(value, sizeof(value), "%s", o.value);
  std::vector<RecompLauncherCModChoice> choices;
  if (o.kind == 1)
    for (int i = 0; p && p->feature_choice_get && i < o.choice_count; i++) {
      RecompLauncherCModChoice c;
      memset(&c, 0, sizeof(c));
      if (p->feature_choice_get(p->user_data, f.package_id, f.id, o.id, i, &c))
        choices.push_back(c);
    }
  ImGui::BeginDisabled(o.read_only != 0);
  bool changed = OptionEditor(o, choices, value);
  Tooltip(o.description, 420.0f);
  ImGui::EndDisabled();
  // A null provider or a missing feature_set_option slot is reported like a refused write.
  if (changed && !o.read_only &&
      !(p && p->feature_set_option && p->feature_set_option(p->user_data, f.package_id, f.id, o.id, value)))
    mod_note_error(m);
  ImGui::PopID();
}

bool draw_mod_text_option(const RecompLauncherCModOption &o, char out[128]) {
  EditorLabel(o.label);
  // The id is taken inside the option's PushID scope, so each option has its own field identity
  // even though all share one buffer.
  ImGuiID id = ImGui::GetID("##text");
  TextEdit &e = s_mod_views.text_edit;
  // While another field or none owns the buffer, it is refilled from the provider's value each
  // frame; the owner's typing is left alone.
  if (e.owner != id)
    snprintf(e.edit, sizeof(e.edit), "%s", o.value);
  ImGui::InputText("##text", e.edit, sizeof(e.edit));
  if (ImGui::IsItemActivated())
    e.owner = id;
  bool changed = false;
  // The value is sent only when the field loses focus after an edit, not on each keystroke.
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    snprintf(out, 128, "%s", e.edit);
    changed = true;
  }
  // Ownership is released on any focus loss, so the next frame shows the provider's value again.
  if (ImGui::IsItemDeactivated() && e.owner == id)
    e.owner = 0;
  return changed;
}

bool draw_mod_integer_option(const RecompLauncherCModOption &o, char out[128]) {
  EditorLabel(o.label);
  ImGuiID id = ImGui::GetID("##integer");
  // operator[] creates the state the first time an id is seen; entries stay until the test reset.
  ModIntegerEditState &s = s_mod_views.integer_edits[id];
  // The shown number is reloaded only when the provider's text differs from what was last shown,
  // so a number being typed is not overwritten.
  if (s.seen != o.value) {
    s.value = mod_integer_shown(o, o.value);
    s.seen = o.value;
  }
  // Steps below 2 become 1; a step of 0 gives plus and minus buttons that move by 1.
  int64_t step = o.step < 2 ? 1 : o.step;
  int64_t before = s.value;
  ImGui::InputScalar("##integer", ImGuiDataType_S64, &s.value, &step, &step, "%lld");
  // Commits on focus loss after typing, or when the value changed while the field was not active,
  // which covers clicks on the plus and minus buttons.
  bool commit = ImGui::IsItemDeactivatedAfterEdit() || (s.value != before && !ImGui::IsItemActive());
  if (!commit)
    return false;
  // mod_integer_commit may adjust the number; seen is set to the text that is sent, so the next
  // frame does not reload it.
  s.value = mod_integer_commit(o, s.value);
  snprintf(out, 128, "%lld", (long long)s.value);
  s.seen = out;
  return true;
}

void draw_linkified_mod_author(const char *author, const RecompLauncherCModAuthorLink *links, int link_count,
                               const LauncherTheme &t) {
  Colored(t, kThemeTextDim, "by: ");
  ImGui::SameLine(0.0f, 0.0f);
  // Pieces are drawn on one line with no spacing; a piece with a URL becomes a link, and the
  // others are plain dimmed text.
  std::vector<ModAuthorPiece> pieces = mod_author_pieces(author, links, link_count);
  for (size_t i = 0; i < pieces.size(); i++) {
    if (i)
      ImGui::SameLine(0.0f, 0.0f);
    ImGui::PushID((int)i);
    if (pieces[i].url.empty())
      Colored(t, kThemeTextDim, pieces[i].text.c_str());
    else
      LinkText(t, pieces[i].text.c_str(), pieces[i].url.c_str());
    ImGui::PopID();
  }
  // With no pieces only "by: " was drawn and SameLine is still pending, so NewLine ends the row.
  if (pieces.empty())
    ImGui::NewLine();
}

void draw_mod_link(const char *label, const char *url, int plain_colour, const LauncherTheme &t) {
  // A URL that mod_link_url_allowed rejects is shown as plain text and never opened.
  if (mod_link_url_allowed(url))
    LinkText(t, label, url);
  else
    Colored(t, plain_colour, label);
}

void mod_views_reset_for_tests(void) {
  s_mod_views = ModViewsState{};
}
