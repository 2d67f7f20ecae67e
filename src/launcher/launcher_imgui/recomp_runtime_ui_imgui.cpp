// The runtime settings menu in a Dear ImGui frame: a centred window with the
// section list and the current section's settings (two columns when wide
// enough), "-"/"+" buttons for ranges, in-place text editing, a hint and
// status footer with "Resume", and the toast. It keeps no state between
// frames: everything lives in the menu record.
#include "launcher/launcher_imgui/recomp_runtime_ui_imgui.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_theme.h"
#include "launcher/recomp_runtime_ui_internal.h"

// [SECTION] Helpers
// [SECTION] Toast
// [SECTION] Sections and items
// [SECTION] Menu window

namespace {

// [SECTION] Helpers

ImVec4 Col(const LauncherTheme &t, int index, float alpha_scale = 1.0f) {
  // Only alpha is scaled: a colour with a=1.0 and alpha_scale 0.85 gives a=0.85 with r, g, b
  // unchanged.
  const LauncherColor &c = t.colors[index];
  return ImVec4(c.r, c.g, c.b, c.a * alpha_scale);
}

float Metric(const LauncherTheme &t, int index) { return t.metrics[index]; }

struct Layout {
  bool touch;
  float row_height, pad_x, pad_y, window_pad;
  float step_width, step_gap, step_height_min;
};

// [SECTION] Toast

void draw_toast(const RecompRuntimeUi *m, const LauncherTheme &t) {
  // With no display size there is nothing to centre against, so the toast is skipped for that
  // frame.
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  if (d.x <= 0.0f || d.y <= 0.0f)
    return;
  // Pivot (0.5, 0) anchors the window's top centre at half the display width, one window pad below
  // the top edge.
  ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, Metric(t, kThemeWindowPad)), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  // The background follows the menu's panel opacity: opacity 1.0 gives 0.92, opacity 0.5 gives
  // 0.46.
  ImGui::SetNextWindowBgAlpha(0.92f * m->panel_opacity);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Metric(t, kThemeWindowRounding));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Metric(t, kThemeWindowPad), Metric(t, kThemePadX)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, Col(t, kThemePanel));
  ImGui::PushStyleColor(ImGuiCol_Border, Col(t, kThemeLink, 0.85f));
  ImGui::PushStyleColor(ImGuiCol_Text, Col(t, kThemeText));
  // NoInputs, NoFocusOnAppearing and NoNav keep the toast from taking clicks or focus;
  // AlwaysAutoResize sizes it to the title and body.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##recomp-runtime-ui-toast", nullptr, flags)) {
    if (m->toast_title[0])
      ImGui::TextColored(Col(t, kThemeLink), "%s", m->toast_title);
    // The separator appears only when both title and body are non-empty.
    if (m->toast_title[0] && m->toast_body[0])
      ImGui::Separator();
    if (m->toast_body[0])
      ImGui::TextUnformatted(m->toast_body);
  }
  ImGui::End();
  // These counts match the three colours and three style vars pushed above; a push added there
  // needs its pop here.
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
}

// [SECTION] Sections and items

void draw_sections(RecompRuntimeUi *m, const LauncherTheme &t, bool enter) {
  // Each section is a selectable row of the theme's row height; PushID by index keeps rows with
  // equal names apart.
  for (uint64_t i = 0; i < m->section_count; i++) {
    ImGui::PushID((int)i);
    // A click selects the section; with `enter` (the one-column layout) it also opens it, since
    // the item list replaces the section list there.
    if (ImGui::Selectable(m->sections[i], m->section == i, 0, ImVec2(0.0f, Metric(t, kThemeRowHeight)))) {
      m->section = i;
      if (enter)
        recomp_runtime_ui_enter_section(m, i);
    }
    // Hovering alone moves the section cursor, so in the two-column layout the items column
    // follows the pointer without a click.
    if (ImGui::IsItemHovered())
      m->section = i;
    ImGui::PopID();
  }
}

// Puts the menu's cursor inside the section on this row, so the following adjust call acts on the
// row that was clicked.
void MakeCurrent(RecompRuntimeUi *m, uint64_t position) {
  m->in_section = 1;
  m->item = position;
}

// Each item is one full-width Selectable; its label, value and help are painted over it with the
// window's draw list, and a text field or the "-"/"+" buttons are then placed on top.
void draw_items(RecompRuntimeUi *m, const LauncherTheme &t, bool touch) {
  const float row_base = Metric(t, kThemeRowHeight), pad_x = Metric(t, kThemePadX), pad_y = Metric(t, kThemePadY);
  const uint64_t count = recomp_runtime_ui_section_item_count(m, m->section);
  ImDrawList *dl = ImGui::GetWindowDrawList();
  for (uint64_t pos = 0; pos < count; pos++) {
    const RecompRuntimeUiItem *item = recomp_runtime_ui_section_item(m, m->section, pos);
    if (!item)
      break;
    const bool enabled = recomp_runtime_ui_item_enabled(m, item) != 0;
    const bool selected = m->in_section && m->item == pos;
    const bool is_range = item->kind == kRecompRuntimeUiRange, is_text = item->kind == kRecompRuntimeUiText;
    // A field is shown only for the text item that is current while the menu is in text entry.
    const bool editing = is_text && selected && m->text_entry;
    char value[128];
    rui::ImGuiValueText(m, item, value, sizeof(value));
    const bool has_help = item->help && item->help[0];
    // Rows with help text are taller by one pad_y, which holds the second line.
    const float row_h = row_base + (has_help ? pad_y : 0.0f);
    // In the touch layout a 100 px row gives 90 px steps with a 12 px gap; rows under about 84 px
    // keep the 76 px minimum. Otherwise steps are 38 px with a 6 px gap.
    const float step_w = touch ? std::max(0.9f * row_h, 76.0f) : 38.0f;
    const float step_gap = touch ? 12.0f : 6.0f;

    if (!enabled)
      ImGui::BeginDisabled();
    ImGui::PushID((int)pos);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float row_right = row.x + ImGui::GetContentRegionAvail().x;
    // AllowOverlap lets the field or buttons placed over the row later take clicks in place of the
    // row.
    const ImGuiSelectableFlags sflags = (is_text || is_range) ? ImGuiSelectableFlags_AllowOverlap : 0;
    // A click makes the row current; items other than ranges are adjusted by +1 at once, while
    // ranges change only through their buttons.
    if (ImGui::Selectable("##setting", selected, sflags, ImVec2(0.0f, row_h))) {
      MakeCurrent(m, pos);
      if (!is_range)
        recomp_runtime_ui_adjust_current(m, 1, 1, 0);
    }
    // Hovering moves the item cursor without entering the section.
    if (ImGui::IsItemHovered())
      m->item = pos;
    const ImVec2 after = ImGui::GetCursorScreenPos();

    const float font_size = ImGui::GetFontSize();
    ImFont *font = ImGui::GetFont();
    ImVec4 label_col = enabled ? Col(t, kThemeText) : Col(t, kThemeTextDim, 0.65f);
    // A null label is drawn as an empty string.
    dl->AddText(font, font_size, ImVec2(row.x + pad_x, row.y + pad_y), ImGui::GetColorU32(label_col),
                item->label ? item->label : "");
    if (!editing) {
      const float vw = ImGui::CalcTextSize(value).x;
      // The value is right-aligned; for a range it moves left past both buttons, the gap and
      // pad_y. With row_right 600, pad_x 12 and a 40 px value it starts at 548, and a desktop
      // range shifts it by 82 + pad_y.
      float vx = row_right - pad_x - vw;
      if (is_range)
        vx -= 2.0f * step_w + step_gap + pad_y;
      // The value is highlighted only on the current, enabled row.
      ImVec4 vcol = selected && enabled ? Col(t, kThemeLink) : Col(t, kThemeTextDim);
      dl->AddText(font, font_size, ImVec2(vx, row.y + pad_y), ImGui::GetColorU32(vcol), value);
    }
    if (has_help)
      dl->AddText(font, font_size, ImVec2(row.x + pad_x, row.y + ImGui::GetTextLineHeight() + pad_y + 2.0f),
                  ImGui::GetColorU32(Col(t, kThemeTextDim)), item->help);

    bool placed = false;
    if (editing) {
      // The touch field takes 42% of the row width, clamped to 240..520: a 1000 px row gives 420
      // px. Desktop uses 200 px.
      const float w = touch ? std::clamp(0.42f * (row_right - row.x), 240.0f, 520.0f) : 200.0f;
      const float h = touch ? std::max(0.72f * row_h, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
      ImGui::SetCursorScreenPos(ImVec2(row_right - pad_x - w, row.y + (row_h - h) * 0.5f));
      ImGui::SetNextItemWidth(w);
      // Focus is requested only while no item is active, so the field takes the keyboard on its
      // first frame and is not refocused every frame afterwards.
      if (!ImGui::IsAnyItemActive())
        ImGui::SetKeyboardFocusHere();
      // A taller field in the touch layout: pad the frame to the height.
      const float pad = (h - ImGui::GetFontSize()) * 0.5f;
      // A 72 px field with a 36 px font gets 18 px vertical padding; a negative result is clamped
      // to 0.
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad > 0 ? pad : 0));
      // The buffer `m->text` is edited in place across frames; EnterReturnsTrue makes the call
      // return true only on Enter.
      const bool enter = ImGui::InputText("##edit", m->text, sizeof(m->text),
                                          ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
      ImGui::PopStyleVar();
      placed = true;
      // Enter commits and leaves entry. Escape, or another widget becoming active while this field
      // is neither active nor just activated, leaves entry without a commit.
      if (enter) {
        recomp_runtime_ui_commit_text(m, item, m->text);
        m->text_entry = 0;
      } else if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) ||
                 (ImGui::IsAnyItemActive() && !ImGui::IsItemActive() && !ImGui::IsItemActivated())) {
        m->text_entry = 0;  // nothing stored
      }
    }
    if (is_range && enabled) {
      const float bh = touch ? std::max(0.72f * row_h, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
      // The buttons' left edge: with row_right 600, pad_y 8 and desktop steps, "-" starts at 510
      // and "+" at 554, ending at 592.
      const float bx = row_right - pad_y - 2.0f * step_w - step_gap, by = row.y + (row_h - bh) * 0.5f;
      ImGui::SetCursorScreenPos(ImVec2(bx, by));
      // A button makes its row current before adjusting, so it acts on this row even when another
      // one was current.
      if (ImGui::Button("-", ImVec2(step_w, bh))) {
        MakeCurrent(m, pos);
        recomp_runtime_ui_adjust_current(m, -1, 1, 0);
      }
      ImGui::SetCursorScreenPos(ImVec2(bx + step_w + step_gap, by));
      if (ImGui::Button("+", ImVec2(step_w, bh))) {
        MakeCurrent(m, pos);
        recomp_runtime_ui_adjust_current(m, 1, 1, 0);
      }
      placed = true;
    }
    if (placed) {
      // Back below the row; the zero-size item keeps the window's extent
      // from being grown by a bare cursor move.
      ImGui::SetCursorScreenPos(ImVec2(row.x, after.y - ImGui::GetStyle().ItemSpacing.y));
      // Placing the cursor at after.y minus the item spacing, then adding this zero-height item
      // and its spacing, brings the cursor back to after.y. The next row then starts where it
      // would have without the placed widgets.
      ImGui::Dummy(ImVec2(0.0f, 0.0f));
    }
    ImGui::PopID();
    if (!enabled)
      ImGui::EndDisabled();
  }
}

// An out-of-range section index gives an empty name.
const char *SectionName(const RecompRuntimeUi *m) { return m->section < m->section_count ? m->sections[m->section] : ""; }

}  // namespace

namespace rui {

// Null or zero-size output does nothing; a null item leaves an empty string.
void ImGuiValueText(const RecompRuntimeUi *m, const RecompRuntimeUiItem *item, char *out, size_t size) {
  if (!out || size == 0)
    return;
  out[0] = '\0';
  if (!item)
    return;
  // Text items show their current text, or "(not set)" when it is empty.
  if (item->kind == kRecompRuntimeUiText) {
    recomp_runtime_ui_current_text(m, item, out, size);
    if (!out[0])
      snprintf(out, size, "(not set)");
    return;
  }
  if (item->kind == kRecompRuntimeUiAction) {
    snprintf(out, size, "OPEN");
    return;
  }
  int32_t v = 0;
  // Other kinds read an integer value; a failed read shows "Unavailable".
  if (!recomp_runtime_ui_current_value(m, item, &v)) {
    snprintf(out, size, "Unavailable");
    return;
  }
  if (item->kind == kRecompRuntimeUiToggle) {
    snprintf(out, size, "%s", v ? "On" : "Off");
  } else if (item->kind == kRecompRuntimeUiChoice && item->choice_labels) {
    const char *label = ChoiceLabel(item, v);
    snprintf(out, size, "%s", label ? label : "Unavailable");
  } else if (item->id && strcmp(item->id, "input.gyro_sensitivity") == 0) {
    snprintf(out, size, "%.2fx", v / 100.0);
  } else {
    snprintf(out, size, "%d", (int)v);
  }
}

}  // namespace rui

// [SECTION] Menu window

extern "C" void recomp_runtime_ui_render_imgui(RecompRuntimeUi *m) {
  // Does nothing without a menu or a current Dear ImGui context.
  if (!m || !ImGui::GetCurrentContext())
    return;
  // The theme is a local copy, so the touch scaling below changes only this frame's metrics.
  LauncherTheme t = launcher_theme_by_name(m->desc.theme_name);
  // A closed menu still shows its toast.
  if (!m->open) {
    if (recomp_runtime_ui_toast_visible(m))
      draw_toast(m, t);
    return;
  }
  const ImVec2 d = ImGui::GetIO().DisplaySize;
  if (d.x <= 0.0f || d.y <= 0.0f)
    return;
  const bool touch = (m->desc.layout_flags & kRecompRuntimeUiLayoutTouch) != 0;

  // The dim fills the whole display behind all windows: dim 0.5 gives alpha 128.
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), d, IM_COL32(0, 0, 0, (int)(m->dim * 255.0f + 0.5f)));

  const float min_side = std::min(d.x, d.y);
  // Desktop: 24 px margins, a window at most 780×680, and two columns from a width of 640.
  float margin = 24.0f, max_w = 780.0f, max_h = 680.0f, threshold = 640.0f;
  if (touch) {
    // Every metric indexed from kThemePadY to kThemeRowHeight is scaled by one factor that makes
    // the row height 8.5% of the shorter side, clamped to 92..124. A 1200 px side and a 40 px row
    // give 102/40 = 2.55.
    const float u = std::clamp(0.085f * min_side, 92.0f, 124.0f) / Metric(t, kThemeRowHeight);
    for (int i = kThemePadY; i <= kThemeRowHeight; i++)
      t.metrics[i] *= u;
    // Touch: margins of 2.5% of the shorter side (at least 20 px), no size cap, and two columns
    // from a width of 900.
    margin = std::max(0.025f * min_side, 20.0f);
    max_w = max_h = 1e30f;
    threshold = 900.0f;
  }
  const float pad_y = Metric(t, kThemePadY), window_pad = Metric(t, kThemeWindowPad);
  // On a 1280×720 desktop the window is min(1232, 780) by min(672, 680), that is 780×672.
  const ImVec2 size(std::min(d.x - 2.0f * margin, max_w), std::min(d.y - 2.0f * margin, max_h));
  ImGui::SetNextWindowPos(ImVec2(d.x * 0.5f, d.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);

  // `vars` counts the pushes, so the pop matches whether or not the two touch pushes happen.
  int vars = 0;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, Metric(t, kThemeWindowRounding)), vars++;
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, Metric(t, kThemeRounding)), vars++;
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, Metric(t, kThemeRounding)), vars++;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(window_pad, window_pad)), vars++;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pad_y, pad_y)), vars++;
  if (touch) {
    const float bar = std::max(1.5f * window_pad, 30.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar), vars++;
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, bar), vars++;
  }
  // `colours` and `values` are parallel arrays: an entry added to one needs its partner at the
  // same position. The pop count is taken from `colours`.
  const ImGuiCol_ colours[] = {ImGuiCol_Text,          ImGuiCol_TextDisabled,  ImGuiCol_WindowBg,
                               ImGuiCol_ChildBg,       ImGuiCol_Border,        ImGuiCol_Button,
                               ImGuiCol_ButtonHovered, ImGuiCol_Header,        ImGuiCol_HeaderHovered,
                               ImGuiCol_ButtonActive,  ImGuiCol_HeaderActive};
  // Only the window and child backgrounds follow panel_opacity.
  const ImVec4 values[] = {Col(t, kThemeText),       Col(t, kThemeTextDim),
                           Col(t, kThemeBg, 0.98f * m->panel_opacity), Col(t, kThemePanel, 0.96f * m->panel_opacity),
                           Col(t, kThemeBorder),     Col(t, kThemeFrame),
                           Col(t, kThemeFrameHover), Col(t, kThemeFrameHover),
                           Col(t, kThemePanelHi),    Col(t, kThemeAccentDeep),
                           Col(t, kThemeAccentDeep)};
  for (size_t i = 0; i < sizeof(colours) / sizeof(colours[0]); i++)
    ImGui::PushStyleColor(colours[i], values[i]);

  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings;
  // Dear ImGui's own navigation would fight the menu's cursor, except while
  // a text field needs the keyboard.
  if (!m->text_entry)
    flags |= ImGuiWindowFlags_NoNav;
  // End is called whatever Begin returns, as Dear ImGui requires.
  if (ImGui::Begin("##recomp-runtime-ui", nullptr, flags)) {
    float font_scale = 1.0f;
    if (touch) {
      // The window keeps its scale between frames: measure the font without
      // it, or the scale would undo itself every other frame.
      ImGui::SetWindowFontScale(1.0f);
      // Target font size is 3.6% of the shorter side, clamped to 34..48: a 1080 px side and a 13
      // px base font give 38.88/13 ≈ 2.99.
      const float want = std::clamp(0.036f * min_side, 34.0f, 48.0f);
      const float base = ImGui::GetFontSize();
      font_scale = base > 0.0f ? std::clamp(want / base, 1.0f, 4.0f) : 1.0f;
      ImGui::SetWindowFontScale(font_scale);
    }
    // Child windows do not inherit a window's font scale.
    auto child_font = [font_scale] {
      if (font_scale != 1.0f)
        ImGui::SetWindowFontScale(font_scale);
    };
    // A missing title shows "Settings".
    ImGui::TextColored(Col(t, kThemeLink), "%s", m->desc.title ? m->desc.title : "Settings");
    if (m->desc.subtitle && m->desc.subtitle[0]) {
      ImGui::SameLine();
      const float right = ImGui::GetWindowContentRegionMax().x;
      const float w = ImGui::CalcTextSize(m->desc.subtitle).x;
      // The subtitle is right-aligned only when it fits; otherwise it follows the title.
      if (right - w > ImGui::GetCursorPosX())
        ImGui::SetCursorPosX(right - w);
      ImGui::TextDisabled("%s", m->desc.subtitle);
    }
    ImGui::Separator();

    // The footer height is reserved below the content; a size of 0 would make a child fill the
    // remaining space, so content_h is kept at 1 or more.
    const float button_h = touch ? std::max(0.82f * Metric(t, kThemeRowHeight), ImGui::GetFrameHeight()) : 0.0f;
    const float footer =
        touch ? 2.0f * pad_y + button_h : ImGui::GetTextLineHeightWithSpacing() + window_pad + 2.0f;
    const float content_h = std::max(ImGui::GetContentRegionAvail().y - footer, 1.0f);
    const float window_w = ImGui::GetWindowWidth();
    // Two columns: a fixed-width section list and an items child filling the rest. Clicking a
    // section does not enter it here, since both columns are visible.
    if (window_w >= threshold) {
      // Touch sections take 20% of the window, clamped to 280..520: a 1800 px window gives 360.
      const float sections_w = touch ? std::clamp(0.2f * window_w, 280.0f, 520.0f) : 190.0f;
      if (ImGui::BeginChild("##sections", ImVec2(sections_w, content_h), ImGuiChildFlags_Borders)) {
        child_font();
        draw_sections(m, t, false);
      }
      ImGui::EndChild();
      ImGui::SameLine();
      if (ImGui::BeginChild("##items", ImVec2(0.0f, content_h), ImGuiChildFlags_Borders)) {
        child_font();
        ImGui::TextColored(Col(t, kThemeLink), "%s", SectionName(m));
        ImGui::Separator();
        draw_items(m, t, touch);
      }
      ImGui::EndChild();
    } else {
      // One column shows either the section list or the current section's items, with "< Back"
      // leaving the section.
      if (ImGui::BeginChild("##content", ImVec2(0.0f, content_h), ImGuiChildFlags_Borders)) {
        child_font();
        if (m->in_section) {
          if (ImGui::SmallButton("< Back"))
            recomp_runtime_ui_leave_section(m);
          ImGui::SameLine();
          ImGui::TextColored(Col(t, kThemeLink), "%s", SectionName(m));
          ImGui::Separator();
          draw_items(m, t, touch);
        } else {
          draw_sections(m, t, true);
        }
      }
      ImGui::EndChild();
    }

    ImGui::Separator();
    if (touch) {
      ImGui::AlignTextToFramePadding();
      ImGui::TextDisabled("Tap a section or setting");
    } else {
      // The hint uses the host's names for the select and back buttons.
      ImGui::TextDisabled("%s  Select    %s  Back    D-pad / Arrows  Navigate",
                          m->desc.select_label ? m->desc.select_label : "Select",
                          m->desc.back_label ? m->desc.back_label : "Back");
    }
    // The status stays for as many frames of the open menu as status_frames holds, counting down
    // once per rendered frame.
    if (m->status_frames > 0) {
      ImGui::SameLine();
      ImGui::TextColored(Col(t, kThemeLink), "%s", m->status);
      m->status_frames--;
    }
    // Resume is the text width plus two window pads (320 px or more on touch) and is right-aligned
    // when it fits. On desktop, button_h 0 keeps the default frame height.
    float resume_w = 2.0f * window_pad + ImGui::CalcTextSize("Resume").x;
    if (touch)
      resume_w = std::max(resume_w, 320.0f);
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (right - resume_w > ImGui::GetCursorPosX())
      ImGui::SetCursorPosX(right - resume_w);
    if (ImGui::Button("Resume", ImVec2(resume_w, button_h)))
      recomp_runtime_ui_close(m);
  }
  ImGui::End();
  // Pops mirror the pushes above, so the toast below is styled only by its own pushes.
  ImGui::PopStyleColor((int)(sizeof(colours) / sizeof(colours[0])));
  ImGui::PopStyleVar(vars);

  if (recomp_runtime_ui_toast_visible(m))
    draw_toast(m, t);
}
