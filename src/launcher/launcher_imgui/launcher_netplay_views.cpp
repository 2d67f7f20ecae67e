// Drawing of the netplay screens: mode choice, sign-in, lobby browser with
// players and server chat, the lobby room, footers, the top bar additions
// and every dialog. Service text is drawn only through "%s" or
// TextUnformatted, never as a format.
//
// [SECTION] Helpers
// [SECTION] Chat panel, player menu, moderation dialogs
// [SECTION] Mode and sign-in views
// [SECTION] Lobby browser
// [SECTION] Lobby room
// [SECTION] Footers and top bar
// [SECTION] Dialogs
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_imgui/launcher_combo.h"
#include "launcher/launcher_imgui/launcher_emoji_text.h"
#include "launcher/launcher_imgui/launcher_file_browser.h"
#include "launcher/launcher_imgui/launcher_mod_views.h"
#include "launcher/launcher_imgui/launcher_netplay.h"
#include "launcher/launcher_imgui/launcher_netplay_records.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_netplay_ports.h"
#include "launcher/launcher_services.h"

namespace {

// [SECTION] Helpers

ImVec4 col(const LauncherTheme *t, int c) {
  // Reads the theme colour at index `c` and copies its four components into the ImVec4 form that
  // ImGui's style stack and draw-list calls take.
  const LauncherColor &k = t->colors[c];
  return ImVec4(k.r, k.g, k.b, k.a);
}

void text_in(const LauncherTheme *t, int c, const char *text) {
  // The pushed colour applies to this one text item only. The pop right after keeps it from
  // tinting whatever the caller draws next.
  ImGui::PushStyleColor(ImGuiCol_Text, col(t, c));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

void wrapped_in(const LauncherTheme *t, int c, const char *text) {
  ImGui::PushStyleColor(ImGuiCol_Text, col(t, c));
  // The text goes in as a "%s" argument, so a '%' in service or user text prints as it is and is
  // never read as a format directive.
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

void shown(const LauncherTheme *t, int c, const char *service_text, int size = 256) {
  // The emoji-converted copy lives in a buffer of `size` bytes. Callers pass 128 for names and
  // leave the default of 256 for longer text; a longer source is cut to fit the buffer.
  std::vector<char> buf((size_t)size);
  emoji_display(service_text, buf.data(), size);
  text_in(t, c, buf.data());
}

bool signin_offered(const RecompNetplayTable *t) {
  // Sign-in counts as offered only when the table has the query, the start entry and the state
  // entry, and the service then answers yes. A table missing any of these behaves as if the server
  // had no sign-in.
  return t->signin_offered && t->start_signin && t->signin_state && t->signin_offered(t->user);
}
// Gives 0 when the table has no state entry, so callers can compare the result against the sign-in
// constants without checking the entry first.
int signin_state(const RecompNetplayTable *t) { return t->signin_state ? t->signin_state(t->user) : 0; }
// Maps a null service string to "" so callers can test the first byte directly.
const char *text_of(const char *s) { return s ? s : ""; }
const char *account_name(const RecompNetplayTable *t) { return t->account_name ? text_of(t->account_name(t->user)) : ""; }
// Needs a non-empty account name as well as the signed-in state. A signed-in account whose name is
// empty still falls back to the model's player name in the name dialog, the host dialog and the
// browser's name prompt.
bool signed_in_with_name(const RecompNetplayTable *t) {
  return signin_offered(t) && signin_state(t) == kNetplaySignedIn && account_name(t)[0];
}

void open_name_dialog(LauncherModel *m, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  // Seeds the edit field from the account name when signed in with one, else from the model's
  // player name. The old refusal message is cleared so it does not greet a fresh edit.
  np_set_text(s->name_edit, signed_in_with_name(t) ? account_name(t) : m->player_name);
  s->name_message[0] = 0;
  s->name_open = true;
}

void tooltip(const char *text) {
  // AllowWhenDisabled lets the tooltip also explain buttons drawn inside BeginDisabled, such as
  // Create Lobby or the disabled automatch button.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void np_draw_country_flag(const LauncherTheme *theme, const char *code) {
  // Both of the first two bytes must be letters. A one-letter code stops at its terminator, which
  // is not alpha, so nothing past the string is read.
  if (!code || !isalpha((unsigned char)code[0]) || !isalpha((unsigned char)code[1])) return;
  const char a = (char)toupper((unsigned char)code[0]), b = (char)toupper((unsigned char)code[1]);
  // The range check repeats after toupper because isalpha may accept bytes beyond ASCII letters in
  // some locales. It keeps each letter's offset from 'A' within 0..25 for the byte arithmetic
  // below.
  if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
  // The two-letter pair is drawn as an emoji when the flag set has it or an emoji backend is
  // available. Otherwise the code shows as dim bracketed text, for example "[SE]".
  if (recomp_emoji_flags_has(a, b) || recomp_emoji_backend_available()) {
    // Two four-byte UTF-8 groups plus a terminator. Only each group's last byte varies: it is 0xA6
    // plus the letter's offset from 'A', so 'A' gives 0xA6 and 'Z' gives 0xBF.
    char pair[9] = {(char)0xF0, (char)0x9F, (char)0x87, (char)(0xA6 + (a - 'A')),
                    (char)0xF0, (char)0x9F, (char)0x87, (char)(0xA6 + (b - 'A')), 0};
    char out[32];
    emoji_display(pair, out, sizeof(out));
    ImGui::TextUnformatted(out);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
  } else {
    ImGui::PushStyleColor(ImGuiCol_Text, col(theme, kThemeTextDim));
    ImGui::Text("[%c%c]", a, b);
    ImGui::PopStyleColor();
  }
  // Both branches end on the same line with a 6-pixel gap, so the name the caller draws next sits
  // right after the flag.
  ImGui::SameLine(0, 6);
}

bool np_mode_card(const LauncherTheme *theme, const char *id, const char *title, const char *description, float width,
                  bool accent) {
  // The card is one 150-pixel-high invisible button. The draw list paints the fill, border, title
  // and description over it, and the function returns the button's click.
  ImGui::PushID(id);
  const ImVec2 p0 = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150));
  // Keyboard focus counts as hot as well as mouse hover, so gamepad or keyboard navigation
  // highlights the card the same way.
  const bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
  ImDrawList *dl = ImGui::GetWindowDrawList();
  const ImVec2 p1(p0.x + width, p0.y + 150);
  dl->AddRectFilled(p0, p1, ImGui::GetColorU32(col(theme, hot ? kThemeFrameHover : kThemePanel)), 10);
  dl->AddRect(p0, p1, ImGui::GetColorU32(col(theme, hot ? (accent ? kThemeAccent : kThemeFocus) : kThemeBorder)), 10, 0,
              hot ? 2.0f : 1.0f);
  dl->AddText(ImVec2(p0.x + 20, p0.y + 18), ImGui::GetColorU32(col(theme, accent ? kThemeLink : kThemeText)), title);
  // The description wraps at width minus 68. With its 20-pixel left inset this leaves a right
  // margin inside the card's 10-pixel-rounded frame.
  dl->AddText(nullptr, 0, ImVec2(p0.x + 20, p0.y + 50), ImGui::GetColorU32(col(theme, kThemeTextDim)), description,
              nullptr, width - 68);
  // The cursor is placed explicitly 14 pixels under the card's bottom edge, so the next item keeps
  // the same gap whatever the invisible button did to the cursor.
  ImGui::SetCursorScreenPos(ImVec2(p0.x, p1.y + 14));
  ImGui::PopID();
  return clicked;
}

// [SECTION] Chat panel, player menu, moderation dialogs

const char *const kReasonCodes[7] = {"harassment", "hate_speech", "threats", "sexual_content",
                                     "spam",       "cheating_claim", "other"};
// Parallel to kReasonCodes. The combo shows label i and the report sends code i, so both arrays
// must keep the same order and the count of 7 that the combo and the clamp use.
const char *const kReasonLabels[7] = {"Harassment", "Hate speech",    "Threats",       "Sexual content",
                                      "Spam",       "Cheating claim", "Something else"};

void np_player_menu(LauncherModel *m, const LauncherTheme *theme, const char *account, const char *name,
                    const char *message_id) {
  LauncherNetplayState *s = launcher_netplay_state();
  // LAN mode has no accounts or moderation service, so the menu only exists in online mode.
  if (s->mode != kNetplayModeOnline) return;
  if (ImGui::BeginPopupContextItem("##player_menu")) {
    shown(theme, kThemeTextDim, name && *name ? name : "Player", 128);
    ImGui::Separator();
    // Ignore and block are kept per account id. A signed-out player has no id, so only the
    // explanation and the list entry are offered.
    if (!account || !*account) {
      text_in(theme, kThemeTextDim, "Signed-out players cannot be ignored:");
      text_in(theme, kThemeTextDim, "there is no account to remember.");
    } else {
      const bool blocked = recomp_moderation_is_blocked(account);
      const bool ignored = recomp_moderation_is_ignored(account);
      // The item is shown checked when ignored or blocked, but it is enabled only when not
      // blocked. Clicking toggles level 1 (ignore) and level 0 (none).
      if (ImGui::MenuItem("Ignore Player", nullptr, ignored || blocked, !blocked))
        recomp_moderation_set(account, name, ignored ? 0 : 1);
      tooltip(blocked ? "Already blocked, which includes this" : "Hide their chat. They can still be in your lobby.");
      // Block toggles between level 2 and level 0, so unblocking clears the entry entirely rather
      // than falling back to ignore.
      if (ImGui::MenuItem("Block Player", nullptr, blocked)) recomp_moderation_set(account, name, blocked ? 0 : 2);
      tooltip("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
      const RecompNetplayTable *t = np_table(m);
      // Only chat lines pass a message id, so rows in the player and seat tables never offer
      // Report. The table must also provide the report entry.
      if (message_id && t && t->report) {
        ImGui::Separator();
        if (ImGui::MenuItem("Report Message...")) {
          // The id and the sender are copied into the state here because the Report dialog is
          // drawn later, from state, after this popup has closed. Reason, note and error are reset
          // for each new report.
          np_set_text(s->report_id, message_id);
          np_set_text(s->report_sender, name && *name ? name : "Player");
          s->report_reason = 0;
          s->report_note[0] = 0;
          s->report_error[0] = 0;
          s->report_open = true;
        }
        tooltip("Send this line to the server's moderation queue. The server records what IT relayed, not text from here.");
      }
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Moderation list...")) s->list_open = true;
    ImGui::EndPopup();
  }
}

// The three service entries of one chat (count, fetch by index, send). This lets the same panel
// code drive both the server chat and the lobby chat.
struct ChatIo {
  int (*count)(void *);
  int (*message)(void *, int, RecompNetplayChatMessage *);
  int (*send)(void *, const char *);
};

void draw_chat_panel(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t, bool lobby,
                     const char *id, const char *title, const char *empty, const char *hint) {
  LauncherNetplayState *s = launcher_netplay_state();
  // Input text, last seen serial and refocus flag are picked per chat, so the server and lobby
  // panels never share typing or scroll state.
  char *input = lobby ? s->lobby_input : s->server_input;
  int32_t *serial = lobby ? &s->lobby_serial : &s->server_serial;
  bool *refocus = lobby ? &s->lobby_refocus : &s->server_refocus;
  ChatIo io = lobby ? ChatIo{t->lobby_chat_count, t->lobby_chat_get, t->lobby_chat_send}
                    : ChatIo{t->server_chat_count, t->server_chat_get, t->server_chat_send};
  ImGui::PushID(id);
  text_in(theme, kThemeLink, title);
  ImGui::Spacing();
  // The log takes what is left above the input row, less 10 pixels, but never less than 80 pixels.
  // For example, 300 pixels available with a 26-pixel frame gives a 264-pixel log.
  float h = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10;
  if (h < 80) h = 80;
  ImGui::BeginChild("##chat_log", ImVec2(0, h), ImGuiChildFlags_Borders);
  // Callers only draw this panel when the count, fetch and send entries of that chat all exist, so
  // count is called without a check.
  const int n = io.count(t->user);
  // `last` ends up as the serial of the last message fetched this frame. Comparing it with the
  // stored serial is how new lines are detected.
  int last = *serial;
  if (n <= 0) {
    wrapped_in(theme, kThemeTextDim, empty);
  } else {
    for (int i = 0; i < n; i++) {
      RecompNetplayChatMessage msg;
      memset(&msg, 0, sizeof(msg));
      // A message the service fails to return is skipped without a row; the remaining indices are
      // still drawn.
      if (!io.message(t->user, i, &msg)) continue;
      np_terminate(&msg);
      last = msg.serial;
      ImGui::PushID(i);
      // System lines are drawn dim with no sender and no menu. They are also not filtered by
      // np_chat_line_shown.
      if (msg.system) {
        wrapped_in(theme, kThemeTextDim, msg.text);
      } else if (np_chat_line_shown(&msg)) {
        char name[128], body[640];
        emoji_display(msg.sender[0] ? msg.sender : "?", name, sizeof(name));
        emoji_display(msg.text, body, sizeof(body));
        text_in(theme, msg.own ? kThemeGood : kThemeAccent, name);
        // No player menu on one's own lines: a player cannot ignore, block or report themselves.
        if (!msg.own) np_player_menu(m, theme, msg.sender_account, msg.sender, msg.message_id);
        ImGui::SameLine(0, 6);
        ImGui::TextWrapped("%s", body);
      }
      ImGui::PopID();
    }
  }
  // The log jumps to the bottom only when the newest serial changes. While nothing new arrives,
  // the player can scroll up and read without being pulled back down.
  if (last != *serial) {
    ImGui::SetScrollHereY(1.0f);
    *serial = last;
  }
  ImGui::EndChild();
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 72 - 8);
  if (*refocus) {
    ImGui::SetKeyboardFocusHere();
    *refocus = false;
  }
  // The 256 passed here matches the size of both server_input and lobby_input. The callback runs
  // on edits to the field.
  const bool enter = ImGui::InputTextWithHint("##chat_edit", hint, input, 256,
                                              ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                              emoji_input_callback);
  // Enter makes ImGui release the field. The flag puts keyboard focus back next frame, so the
  // player can keep typing lines without clicking the box again.
  if (enter) *refocus = true;
  ImGui::SameLine(0, 8);
  // Send or Enter both go through np_chat_send, which skips blank lines and reports whether
  // anything went out.
  if ((ImGui::Button("Send", ImVec2(72, 0)) || enter) && io.send) np_chat_send(m, lobby, input, 256);
  ImGui::PopID();
}

void draw_moderation_dialogs(LauncherModel *m, const LauncherTheme *theme) {
  LauncherNetplayState *s = launcher_netplay_state();
  const ImVec2 center = ImGui::GetMainViewport()->GetCenter();
  // The state flag is what keeps this modal up: the player menu sets it and only Close clears it.
  if (s->list_open) ImGui::OpenPopup("Ignored & Blocked");
  ImGui::SetNextWindowPos(center, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (ImGui::BeginPopupModal("Ignored & Blocked", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    // The count is read each frame, so entries added from a player menu appear while the list is
    // open.
    const int n = recomp_moderation_count();
    if (n <= 0) {
      ImGui::TextUnformatted("Nobody is ignored or blocked.");
      text_in(theme, kThemeTextDim, "Right-click a player's name to add one.");
    } else {
      text_in(theme, kThemeTextDim, "Names are only labels -- the list follows the account, so renaming does not escape it.");
      if (ImGui::BeginTable("##mod_list", 3)) {
        ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
        for (int i = 0; i < n; i++) {
          char id[64] = "", label[64] = "";
          int level = 0;
          // An entry that cannot be read is skipped; its id and label buffers are 64 bytes each.
          if (!recomp_moderation_get(i, id, sizeof(id), label, sizeof(label), &level)) continue;
          ImGui::PushID(i);
          ImGui::TableNextRow();
          ImGui::TableNextColumn();
          char shown_label[128];
          emoji_display(label[0] ? label : "(unknown)", shown_label, sizeof(shown_label));
          ImGui::TextUnformatted(shown_label);
          ImGui::TableNextColumn();
          // Level 2 and above reads as Blocked in the warning colour; any lower level shown here
          // reads as Ignored.
          text_in(theme, level >= 2 ? kThemeWarn : kThemeTextDim, level >= 2 ? "Blocked" : "Ignored");
          ImGui::TableNextColumn();
          const bool removed = ImGui::Button("Remove", ImVec2(84, 0));
          if (removed) recomp_moderation_set(id, label, 0);
          ImGui::PopID();
          // Setting level 0 changes the list, so the count read before the loop may no longer
          // match. The loop stops, and the next frame redraws from a fresh count.
          if (removed) break;
        }
        ImGui::EndTable();
      }
    }
    if (ImGui::Button("Close")) {
      s->list_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }

  const RecompNetplayTable *t = np_table(m);
  if (s->report_open) ImGui::OpenPopup("Report Message");
  ImGui::SetNextWindowPos(center, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(520, 0));
  if (ImGui::BeginPopupModal("Report Message", nullptr)) {
    text_in(theme, kThemeTextDim, "Reporting a message from");
    shown(theme, kThemeText, s->report_sender, 128);
    ImGui::TextUnformatted("Reason");
    // The reason index is clamped before both the combo and the kReasonCodes lookup, so a stray
    // value cannot index past the 7 entries.
    if (s->report_reason < 0 || s->report_reason > 6) s->report_reason = 0;
    ImGui::Combo("##report_reason", &s->report_reason, kReasonLabels, 7);
    ImGui::TextUnformatted("Anything to add (optional)");
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", s->report_note, sizeof(s->report_note));
    wrapped_in(theme, kThemeTextDim,
               "The server already has the message and records its own copy, along with a little of the conversation "
               "around it. Nothing is sent from here except the reason and your note.");
    if (s->report_error[0]) wrapped_in(theme, kThemeWarn, s->report_error);
    if (ImGui::Button("Cancel")) {
      s->report_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Send stays disabled without a report entry or without a message id to report.
    ImGui::BeginDisabled(!t || !t->report || !s->report_id[0]);
    if (ImGui::Button("Send Report", ImVec2(150, 0)) && t && t->report) {
      // The service takes an array of message ids; a report from the chat menu always carries
      // exactly one.
      const char *ids[1] = {s->report_id};
      // A 0 result closes the dialog and puts a confirmation on the status line. Any other result
      // keeps the dialog open with the error under the text, so the player can retry.
      if (t->report(t->user, ids, 1, kReasonCodes[s->report_reason], s->report_note) == 0) {
        s->report_open = false;
        np_set_text(s->status, "Report sent to the moderation queue.");
        ImGui::CloseCurrentPopup();
      } else {
        np_set_text(s->report_error, "Could not send the report. Are you still connected?");
      }
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
  }
}

// [SECTION] Mode and sign-in views

// Only the player's own view size: other players may pick another.
void display_size_combo(LauncherModel *m) {
  // With one view size or none there is nothing to choose, so the combo is not drawn.
  if (m->netplay_view_count <= 1 || !m->netplay_view_names) return;
  int &v = m->settings.NetplayView;
  // An out-of-range saved choice is reset to 0 before it indexes the names array.
  if (v < 0 || v >= m->netplay_view_count) v = 0;
  ImGui::SetNextItemWidth(200);
  const char *preview = m->netplay_view_names[v] ? m->netplay_view_names[v] : "";
  if (launcher_begin_combo("Your display##netplay_view", preview)) {
    for (int i = 0; i < m->netplay_view_count; i++) {
      ImGui::PushID(i);
      if (ImGui::Selectable(m->netplay_view_names[i] ? m->netplay_view_names[i] : "", i == v)) v = i;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  tooltip("Only changes your view. Other players can use a different size.");
  ImGui::Spacing();
}

void draw_mode_view(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  // The service entry is pumped once per frame from whichever netplay view is drawn, so sign-in
  // progress advances while this screen is up.
  if (t->service) t->service(t->user);
  display_size_combo(m);
  text_in(theme, kThemeLink, "NETPLAY");
  wrapped_in(theme, kThemeTextDim, "How do you want to play? You can change this any time by coming back here.");
  ImGui::Dummy(ImVec2(0, 18));
  const float body = ImGui::GetContentRegionAvail().x;
  // Each card is 420 pixels wide on bodies over 900 pixels. Otherwise each takes half of the body
  // after a 30-pixel allowance, for example (700 - 30) / 2 = 335.
  const float w = body > 900 ? 420 : (body - 30) / 2;
  const bool offered = signin_offered(t);
  const int state = offered ? signin_state(t) : 0;
  const float now = (float)ImGui::GetTime();
  bool checking = false;
  const char *signin_text =
      "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
  const char *online_text = signin_text;
  if (offered && state == kNetplaySignInPending) {
    // Zero marks "not started", so the first pending frame stores its time and never stores 0
    // itself. At a clock of exactly 0 a tiny positive value stands in.
    if (s->quiet_signin_since == 0) s->quiet_signin_since = now > 0 ? now : 1e-6f;
    // For the first 5 seconds of a pending sign-in the online card is disabled and reads as
    // checking. After that the card is enabled again, and a click leads to the sign-in view.
    checking = now - s->quiet_signin_since < 5.0f;
    if (checking) online_text = "Checking your saved sign-in…";
  } else {
    // Any state other than pending clears the stamp, so a later pending state starts a fresh
    // 5-second window.
    s->quiet_signin_since = 0;
    if (!offered)
      online_text =
          "Find players on the lobby server. This server does not offer sign-in, so you will play as a guest.";
  }
  const ImVec2 top = ImGui::GetCursorPos();
  if (np_mode_card(theme, "lan", "LAN / Direct IP",
                   "Play with someone on your network, or connect straight to an address they give you. No account, "
                   "no lobby server.",
                   w, false)) {
    s->mode = kNetplayModeLan;
    // Clearing list_requested makes the lobby browser ask for a fresh lobby list on its first
    // frame in the new mode.
    s->list_requested = false;
    s->status[0] = 0;
    m->view = kNetplayViewLobbies;
  }
  ImGui::SetCursorPos(ImVec2(top.x + w + 24, top.y));
  ImGui::BeginDisabled(checking);
  if (np_mode_card(theme, "online", "Online Netplay", online_text, w, true)) {
    // When the server offers sign-in and the player is not signed in, the card leads to the
    // sign-in view. When sign-in is not offered, the player goes straight online as a guest.
    if (offered && state != kNetplaySignedIn) {
      m->view = kNetplayViewSignIn;
    } else {
      s->mode = kNetplayModeOnline;
      s->list_requested = false;
      np_set_text(s->status, "Connecting to lobby server…");
      m->view = kNetplayViewLobbies;
    }
  }
  ImGui::EndDisabled();
  // The cursor is placed 190 pixels below the cards' top: the 150-pixel card, its 14-pixel gap and
  // some spacing.
  ImGui::SetCursorPos(ImVec2(top.x, top.y + 190));
  // ImGui extends the window's content bounds only through items, so an empty Dummy after
  // SetCursorPos makes the moved cursor count.
  ImGui::Dummy(ImVec2(0, 0));
  if (offered && state == kNetplaySignedIn) {
    text_in(theme, kThemeTextDim, "Signed in as");
    ImGui::SameLine();
    shown(theme, kThemeGood, account_name(t), 128);
  } else if (offered && state == kNetplaySignInPending) {
    text_in(theme, kThemeTextDim,
            checking ? "Checking your saved sign-in…" : "Still checking your saved sign-in — you can continue as a guest.");
  } else if (state == kNetplaySignInFailed) {
    const char *err = t->signin_error ? text_of(t->signin_error(t->user)) : "";
    char line[320];
    snprintf(line, sizeof(line), "Not signed in%s%s", err[0] ? " — " : "", err);
    wrapped_in(theme, kThemeWarn, line);
  }
}

void draw_signin_view(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  if (t->service) t->service(t->user);
  const int state = signin_state(t);
  // Once the service reports signed in, this view switches itself to online mode and the lobby
  // list, and draws nothing else this frame.
  if (state == kNetplaySignedIn) {
    s->mode = kNetplayModeOnline;
    np_set_text(s->status, "Connecting to lobby server…");
    m->view = kNetplayViewLobbies;
    return;
  }
  text_in(theme, kThemeLink, "SIGN IN");
  wrapped_in(theme, kThemeText,
             "Signing in with Discord gives you a name that is yours across sessions and devices, on this server and "
             "any other that uses it.");
  wrapped_in(theme, kThemeTextDim,
             "Online play on this server needs an account. LAN and Direct IP do not — go back and pick those to play "
             "without signing in.");
  ImGui::Dummy(ImVec2(0, 16));
  const float now = (float)ImGui::GetTime();
  if (state == kNetplaySignInPending) {
    // Stamps the first waiting frame the same way as the mode view. After 10 seconds of waiting, a
    // retry button appears.
    if (s->signin_waiting_since == 0) s->signin_waiting_since = now > 0 ? now : 1e-6f;
    text_in(theme, kThemeLink, "Waiting for Discord…");
    text_in(theme, kThemeTextDim, "Finish signing in on the page that opened in your browser. This screen will move on by itself.");
    if (now - s->signin_waiting_since > 10.0f) {
      ImGui::TextWrapped("Still waiting. If the browser never opened, or you closed the page, start again:");
      if (ImGui::Button("Retry Discord Sign In", ImVec2(240, 36)) && t->start_signin) {
        t->start_signin(t->user);
        // A retry restarts the 10-second wait, so the button hides again until the new attempt has
        // had time.
        s->signin_waiting_since = now;
      }
    }
  } else {
    // Leaving the pending state clears the stamp, so the next sign-in attempt gets the full 10
    // seconds before Retry shows.
    s->signin_waiting_since = 0;
    if (ImGui::Button("Sign in with Discord", ImVec2(240, 40)) && t->start_signin) t->start_signin(t->user);
    const char *err = t->signin_error ? text_of(t->signin_error(t->user)) : "";
    if (state == kNetplaySignInFailed && err[0]) wrapped_in(theme, kThemeWarn, err);
  }
  ImGui::Dummy(ImVec2(0, 20));
  if (ImGui::Button("Back", ImVec2(120, 34))) m->view = kNetplayViewMode;
}

// [SECTION] Lobby browser

void draw_lobby_table(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  // The selection is an index into the service's current list, not a lobby id, so it is only as
  // stable as the list order.
  LauncherNetplayState *s = launcher_netplay_state();
  const int count = t->lobby_count ? t->lobby_count(t->user) : 0;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
  if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80);
    ImGui::TableHeadersRow();
    // A single placeholder row keeps the header and the table height when there are no lobbies.
    if (count <= 0) {
      ImGui::TableNextRow(0, 32);
      ImGui::TableNextColumn();
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (32 - ImGui::GetTextLineHeight()) / 2);
      ImGui::TextUnformatted("No lobbies yet - host one.");
    }
    for (int i = 0; i < count; i++) {
      RecompNetplayLobby l;
      memset(&l, 0, sizeof(l));
      // The fetch entry is checked per row, and a row the service fails to return is left out.
      if (!t->lobby_get || !t->lobby_get(t->user, i, &l)) continue;
      np_terminate(&l);
      ImGui::PushID(i);
      ImGui::TableNextRow(0, 32);
      ImGui::TableNextColumn();
      const float y = ImGui::GetCursorPosY();
      // The selectable spans all five columns for highlighting. AllowOverlap lets the Join button
      // drawn later on the row still receive clicks.
      if (ImGui::Selectable("##lobby_row", s->selected_lobby == i,
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap |
                                ImGuiSelectableFlags_AllowDoubleClick,
                            ImVec2(0, 32))) {
        s->selected_lobby = i;
        s->status[0] = 0;
        // A double-click selects the row and joins it in the same frame. A single click only
        // selects it and clears the status line.
        if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
      }
      // The cells start on a line of their own at the centre height: on the
      // selectable's line, items after the flag would go back to its top.
      const float mid = y + (32 - ImGui::GetTextLineHeight()) / 2;
      ImGui::SetCursorPosY(mid);
      np_draw_country_flag(theme, l.country);
      // Link kind 1 adds the PSX-Link tag, and a password adds "[locked]"; both can appear
      // together.
      const char *tag = l.link_kind == 1 ? (l.has_password ? "  [PSX-Link] [locked]" : "  [PSX-Link]")
                                         : (l.has_password ? "  [locked]" : "");
      ImGui::Text("%s%s", l.name[0] ? l.name : "Unnamed lobby", tag);
      ImGui::TableNextColumn();
      ImGui::SetCursorPosY(mid);
      ImGui::Text("%d/%d", l.players, l.max_players);
      ImGui::TableNextColumn();
      ImGui::SetCursorPosY(mid);
      // The spectator column reads "No" when the lobby disallows spectators or has no spectator
      // seats.
      if (l.spectators_allowed && l.spectator_seats > 0) ImGui::Text("%d/%d", l.spectators_present, l.spectator_seats);
      else text_in(theme, kThemeTextDim, "No");
      ImGui::TableNextColumn();
      ImGui::SetCursorPosY(mid);
      // A negative latency means none was measured, and a dash is shown instead.
      if (l.latency_ms >= 0) ImGui::Text("%d ms", l.latency_ms);
      else text_in(theme, kThemeTextDim, "—");
      ImGui::TableNextColumn();
      // The 24-pixel button sits 4 pixels down from the row's top, which centres it in the
      // 32-pixel row.
      ImGui::SetCursorPosY(y + 4);
      // Join is disabled until the model accepts the mounted disc for netplay.
      ImGui::BeginDisabled(!launcher_model_netplay_disc_ok(m));
      if (ImGui::Button("Join", ImVec2(64, 24))) {
        s->selected_lobby = i;
        s->status[0] = 0;
        np_join_selected(m);
      }
      ImGui::EndDisabled();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void draw_players_panel(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  // draw_lobby_browser only calls this panel when both the count and fetch entries exist.
  const int n = t->online_count(t->user);
  text_in(theme, kThemeLink, "PLAYERS ONLINE");
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, col(theme, kThemeTextDim));
  ImGui::Text("%d", n > 0 ? n : 0);
  ImGui::PopStyleColor();
  tooltip("Players on the lobby server for this game.");
  // Returns through the void call: with nobody online, only this line follows the header.
  if (n <= 0) return text_in(theme, kThemeTextDim, "Nobody else is online for this game.");
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
  if (ImGui::BeginTable("netplay_online_table", 2)) {
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72);
    for (int i = 0; i < n; i++) {
      RecompNetplayOnlinePlayer p;
      memset(&p, 0, sizeof(p));
      if (!t->online_get(t->user, i, &p)) continue;
      np_terminate(&p);
      // Blocked accounts vanish from the list entirely, except one's own row. Ignored ones stay
      // visible with a tag.
      if (!p.is_me && recomp_moderation_is_blocked(p.account_id)) continue;
      ImGui::PushID(i);
      ImGui::TableNextRow(0, 26);
      ImGui::TableNextColumn();
      np_draw_country_flag(theme, p.country);
      char name[128];
      emoji_display(p.name[0] ? p.name : "Player", name, sizeof(name));
      if (p.is_me) {
        text_in(theme, kThemeLink, name);
        ImGui::SameLine();
        text_in(theme, kThemeTextDim, "(you)");
      } else {
        ImGui::TextUnformatted(name);
        np_player_menu(m, theme, p.account_id, p.name, nullptr);
        if (recomp_moderation_is_ignored(p.account_id)) {
          ImGui::SameLine();
          text_in(theme, kThemeTextDim, "(ignored)");
        }
      }
      ImGui::TableNextColumn();
      if (p.hosting || p.in_lobby) {
        text_in(theme, p.hosting ? kThemeGood : kThemeText, p.hosting ? "Hosting" : "In lobby");
        // The location tooltip only exists for hosting or in-lobby players whose location the
        // service filled in.
        if (ImGui::IsItemHovered() && p.location[0]) ImGui::SetTooltip("%s", p.location);
      } else {
        text_in(theme, kThemeTextDim, "Browsing");
      }
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void draw_lobby_browser(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  // The network settings file is loaded the first time the browser is drawn in this process, not
  // on every visit.
  if (!s->settings_loaded) {
    s->settings_loaded = true;
    np_load_network_settings(m);
  }
  const bool signed_in = signed_in_with_name(t);
  // The name dialog opens by itself once when there is no player name and no signed-in name.
  // Cancelling that dialog with an empty name re-arms the prompt for the next visit.
  if (!signed_in && !m->player_name[0] && !s->name_open && !s->name_prompted) {
    s->name_prompted = true;
    open_name_dialog(m, t);
  }
  // A cleared flag, set by the mode cards, leaving a room or the network dialog, triggers a fresh
  // lobby request here.
  if (!s->list_requested) np_refresh_lobby_list(m);
  if (t->service) t->service(t->user);
  np_ingest_last_error(m, t);
  // Launch readiness is polled on every browser frame, so an automatch pair that becomes ready
  // launches from this screen.
  if (t->match_ready && t->match_ready(t->user)) np_try_launch(m);
  const bool is_connected = t->connected && t->connected(t->user);
  // The "Connecting" prefix is matched on its first 10 characters. It clears once connected, and
  // becomes a failure message when the service is neither connected nor connecting after a list
  // request.
  if (is_connected && !strncmp(s->status, "Connecting", 10)) s->status[0] = 0;
  else if (!is_connected && !(t->connecting && t->connecting(t->user)) && s->list_requested &&
           !strncmp(s->status, "Connecting", 10))
    np_set_text(s->status, "Could not reach lobby server.");

  display_size_combo(m);
  const ImVec2 body = ImGui::GetContentRegionAvail();
  const bool online = s->mode == kNetplayModeOnline;
  // The players panel needs online mode, both entries, and at least 880 pixels of width for a
  // 300-pixel side column.
  const bool players = online && t->online_count && t->online_get && body.x >= 880;
  const bool chat = online && t->server_chat_count && t->server_chat_get && t->server_chat_send && is_connected;
  float list_h = 0;
  // With server chat and a body over 430 pixels tall, the list takes the height left after the
  // 230-pixel chat and spacing. For example, 700 pixels with 4-pixel spacing gives 700 - 230 - 8 -
  // 2 = 460. Otherwise 0 lets the list fill.
  if (chat && body.y > 430) {
    list_h = body.y - 230 - 2 * ImGui::GetStyle().ItemSpacing.y - 2;
    if (list_h < 10) list_h = 10;
  }
  // When the players panel shows, the list leaves 320 pixels: the panel's 300 plus a 20-pixel gap.
  ImGui::BeginChild("netplay_lobbies", ImVec2(players ? body.x - 320 : 0, list_h));
  text_in(theme, kThemeLink, "LOBBIES");
  if (s->status[0]) text_in(theme, kThemeWarn, s->status);
  ImGui::Spacing();
  // The blocked list is pushed to the service from the browser on each frame.
  np_push_blocked(m, t);
  // The transport is set each frame from the mode: 2 for online, 1 for LAN.
  if (t->set_transport) t->set_transport(t->user, online ? 2 : 1);
  draw_lobby_table(m, theme, t);
  ImGui::EndChild();
  if (players) {
    ImGui::SameLine(0, 20);
    ImGui::BeginChild("netplay_online", ImVec2(300, list_h));
    draw_players_panel(m, theme, t);
    ImGui::EndChild();
  }
  if (chat) {
    ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230));
    draw_chat_panel(m, theme, t, false, "server_chat", "SERVER CHAT",
                    "Everyone online for this game sees this — no history, only what is said while you are here.",
                    "Message everyone playing this game…");
    ImGui::EndChild();
  }
}

// [SECTION] Lobby room

// The room dialogs' statics (swap declines, the missing-files dialog, the
// public address fetched once per run).
struct RoomDialogState {
  // Until this clock time, incoming seat-swap requests are answered no without asking. "Keep my
  // seat" sets it 30 seconds ahead.
  double swap_decline_until = 0;
  // Whether the missing-files dialog should be up. "Later" clears it, and it is set again only
  // when the missing set grows.
  bool files_open = false;
  // The key of the missing files seen last frame. Comparing it with this frame's key tells a new
  // requirement apart from one that was just satisfied.
  std::string files_seen;
  // The public address is asked for once per process. Nothing here resets this flag, so later
  // rooms show the cached text.
  bool public_fetched = false;
  // The cached public address, or "Unavailable" when the service gave none.
  char public_ip[64] = "";
};
// One instance for the whole process, shared by the swap, files and settings dialogs.
RoomDialogState g_room;

// The game-copy picker of the room, titled with the media noun.
void lobby_pick_game_rom(LauncherModel *m) {
  char title[64];
  // The title uses the profile's media noun, or "ROM" when the noun is empty.
  snprintf(title, sizeof(title), "Select %s", m->media_noun[0] ? m->media_noun : "ROM");
  request_game_file_picker(m, title, false);
}

// PlayStation-only room features (memory card, firmware notes) are keyed on the profile key "psx".
bool psx_profile(const LauncherModel *m) { return m->profile && m->profile->key && !strcmp(m->profile->key, "psx"); }

// P2's memory-card icon: a small card outline drawn in the item rectangle.
void draw_memcard_icon(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t,
                       const LobbySnapshot &snap, const RecompNetplayMember &p2) {
  // The icon's allowed, in-use and clickable states come from np_memcard_icon. The drawing below
  // only picks colours from them.
  const NpMemcardIcon icon = np_memcard_icon(t, p2, snap.is_host);
  ImGui::SameLine(0, 10);
  const float line = ImGui::GetTextLineHeight();
  // Moves the cursor down by half the difference between the text line and the 18-pixel icon, so
  // the icon centres on the name's line.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (line - 18) / 2);
  const bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(26, 18));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 p0 = ImGui::GetItemRectMin(), p1 = ImGui::GetItemRectMax();
  // The corner radius is 18% of the height, for example 3.24 pixels for an 18-pixel icon.
  const float w = p1.x - p0.x, h = p1.y - p0.y, r = 0.18f * h;
  ImDrawList *dl = ImGui::GetWindowDrawList();
  ImVec4 outline;
  // A card in use is filled with the accent colour at 35% of its alpha, or 55% while hovered, and
  // outlined in full accent.
  if (icon.in_use) {
    ImVec4 fill = col(theme, kThemeAccent);
    fill.w *= hovered ? 0.55f : 0.35f;
    dl->AddRectFilled(p0, p1, ImGui::GetColorU32(fill), r);
    outline = col(theme, kThemeAccent);
  } else if (!icon.has_card && (!p2.can_bring_card || icon.allowed)) {
    outline = col(theme, kThemeBorder);
  } else {
    // In the remaining cases the outline is dim, brightening to the text colour only when hovered
    // and clickable.
    outline = col(theme, hovered && icon.clickable ? kThemeText : kThemeTextDim);
  }
  const ImU32 oc = ImGui::GetColorU32(outline);
  dl->AddRect(p0, p1, oc, r, 0, 1.5f);
  // The two filled shapes inside the outline are a band across the upper half and a short strip at
  // the lower left, both in the outline colour.
  dl->AddRectFilled(ImVec2(p0.x + 0.16f * w, p0.y + 0.24f * h), ImVec2(p1.x - 0.16f * w, p0.y + 0.5f * h), oc, r / 2);
  dl->AddRectFilled(ImVec2(p0.x + 0.16f * w, p1.y - 0.22f * h), ImVec2(p0.x + 0.58f * w, p1.y - 1.5f), oc);
  if (hovered) {
    if (icon.clickable) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    char tip[400];
    np_memcard_tooltip(p2, icon, snap.is_host, tip, sizeof(tip));
    ImGui::SetTooltip("%s", tip);
  }
  // np_memcard_click gets the same icon state and the host flag, and decides from them what the
  // click does.
  if (clicked) np_memcard_click(m, t, p2, icon, snap.is_host);
}

// One seat table over seats [first, end) of the player table, or over the
// spectator seats.
void draw_seat_table(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t,
                     const LobbySnapshot &snap, const char *id, bool spectators, int first = 0, int end = -1) {
  // A negative end means the whole table: every spectator seat, or every player seat.
  if (end < 0) end = spectators ? snap.spectator_seats : snap.seats;
  const char *prefix = spectators ? "S" : "P";
  // The memory-card icon only goes on the player table, for the "psx" profile, when the table has
  // the offer entry.
  const bool memcards = !spectators && psx_profile(m) && t->offer_memcard;
  if (!ImGui::BeginTable(id, 6)) return;
  ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
  ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40);
  ImGui::TableSetupColumn(spectators ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100);
  ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72);
  ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56);
  ImGui::TableHeadersRow();
  for (int i = first; i < end; i++) {
    const bool occ = spectators ? snap.spectator_occupied[i] : snap.occupied[i];
    const RecompNetplayMember &mem = spectators ? snap.spectators[i] : snap.players[i];
    // `i` counts rows within this table, while `seat` is the service's seat number: spectator rows
    // are offset by first_spectator. For example, with first_spectator 2, row S1 is seat 2.
    const int seat = spectators ? snap.first_spectator + i : i;
    ImGui::PushID(seat);
    ImGui::TableNextRow(0, 42);
    ImGui::TableNextColumn();
    // An empty full-height selectable in the first column acts as the drag handle for the row.
    ImGui::Selectable("##member_drag_handle", false, 0, ImVec2(0, 38));
    // Only occupied rows can be dragged, and only by the host or by the member on their own row.
    // The payload is the member's seat number as an int32_t.
    if (occ && (snap.is_host || mem.local) && ImGui::BeginDragDropSource()) {
      ImGui::SetDragDropPayload("NETPLAY_MEMBER_SLOT", &mem.seat, sizeof(int32_t));
      ImGui::Text("%s%d", prefix, i + 1);
      ImGui::EndDragDropSource();
    }
    // Every row is a drop target, empty or not. np_seat_drop decides whether the move, request or
    // swap is allowed.
    if (ImGui::BeginDragDropTarget()) {
      if (const ImGuiPayload *p = ImGui::AcceptDragDropPayload("NETPLAY_MEMBER_SLOT"))
        np_seat_drop(m, t, snap, *(const int32_t *)p->Data, seat, spectators);
      ImGui::EndDragDropTarget();
    }
    ImGui::TableNextColumn();
    ImGui::Text("%s%d", prefix, i + 1);
    ImGui::TableNextColumn();
    if (!occ) {
      text_in(theme, kThemeTextDim, spectators ? "Open slot" : "Open seat");
      ImGui::TableNextColumn();
      text_in(theme, kThemeTextDim, "Waiting");
      ImGui::TableNextColumn();
      text_in(theme, kThemeTextDim, "—");
    } else {
      np_draw_country_flag(theme, mem.country);
      shown(theme, kThemeText, mem.name, 128);
      if (!mem.local) np_player_menu(m, theme, mem.account_id, mem.name, nullptr);
      // P2 is the second row (index 1), the only row that gets the memory-card icon.
      if (memcards && i == 1) draw_memcard_icon(m, theme, t, snap, mem);
      ImGui::TableNextColumn();
      bool status_tip = true;
      // The first matching status wins, in this order: host, spectator, missing mods, missing
      // files, no game copy, connected.
      if (mem.host) {
        text_in(theme, kThemeGood, "Host");
        status_tip = false;
      } else if (spectators) {
        text_in(theme, kThemeTextDim, "Watching");
        tooltip("Runs the match in sync. Its controllers do not reach the game.");
      } else if (mem.has_mod_plan && mem.missing_mods > 0) {
        text_in(theme, kThemeWarn, "Needs mods");
        status_tip = false;
      } else if (mem.has_mod_plan && mem.missing_files > 0) {
        text_in(theme, kThemeWarn, "Needs files");
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("Has to select: %s", np_files_labels(m, mem.missing_file_list).c_str());
      } else if (!mem.has_game) {
        text_in(theme, kThemeWarn, "Not ready");
        tooltip("Has not selected their copy of the game yet.");
      } else {
        text_in(theme, kThemeGood, "Connected");
        status_tip = false;
      }
      // The firmware choice shows where no other status tooltip does.
      if (!status_tip && mem.reports_bios && ImGui::IsItemHovered())
        ImGui::SetTooltip("BIOS: %s%s", mem.runs_open_bios ? "OpenBIOS" : "SCPH-1001",
                          mem.has_bios_dump ? "" : " (no SCPH dump)");
      ImGui::TableNextColumn();
      // The local row and rows without a measured latency show a dash.
      if (mem.local || mem.latency_ms < 0) text_in(theme, kThemeTextDim, "—");
      else ImGui::Text("%d ms", mem.latency_ms);
    }
    ImGui::TableNextColumn();
    // Kicking needs the local player to be host, an occupied row that is not the host's, and a
    // kick entry in the table.
    const bool can_kick = snap.is_host && occ && !mem.host && t->kick;
    // The boot comes from the colour emoji sprites or the emoji font; with
    // neither the cell shows a plain cross rather than the missing-glyph mark.
    char boot[16];
    emoji_display("🥾", boot, sizeof(boot));
    const unsigned char *b = (const unsigned char *)boot;  // four bytes either way
    // Decodes the four-byte UTF-8 result into a code point (3 bits from the first byte, 6 from
    // each of the others) and subtracts the first sprite code point to get an atlas index. Any
    // other length gives the largest size_t.
    const size_t sprite = strlen(boot) == 4 ? ((b[0] & 7u) << 18 | (b[1] & 63u) << 12 | (b[2] & 63u) << 6 | (b[3] & 63u)) -
                                                  kEmojiFirstCodepoint
                                            : (size_t)-1;
    // A code point below the first sprite wraps to a huge index as well, so both that case and the
    // no-sprite case fail this bounds check.
    const bool in_atlas = sprite < g_screens.emoji_sprites.size() && g_screens.emoji_sprites[sprite].glyph_id >= 0;
    // Prefers the atlas output. Failing that, the raw string if the current font has that code
    // point, else a plain multiplication sign.
    const char *kick_mark = in_atlas                                   ? boot
                            : ImGui::GetFont()->IsGlyphInFont(0x1F97E) ? "🥾"
                                                                       : "\u00D7";
    // The 34-pixel box is centred horizontally in the column and dropped 4 pixels to sit in the
    // 42-pixel row.
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 34) / 2,
                               ImGui::GetCursorPosY() + 4));
    if (can_kick) {
      if (ImGui::Button((std::string(kick_mark) + "##kick").c_str(), ImVec2(34, 34))) t->kick(t->user, seat);
      tooltip("Kick player");
    } else {
      // When the row cannot be kicked, the same box is drawn by hand with a border and the mark in
      // the disabled text colour, so every row keeps the column's shape.
      const ImVec2 k0 = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(34, 34));
      ImGui::GetWindowDrawList()->AddRect(k0, ImVec2(k0.x + 34, k0.y + 34),
                                          ImGui::GetColorU32(col(theme, kThemeBorder)), 0, 0, 1.0f);
      const ImVec2 g = ImGui::CalcTextSize(kick_mark);
      ImGui::GetWindowDrawList()->AddText(ImVec2(k0.x + (34 - g.x) / 2, k0.y + (34 - g.y) / 2),
                                          ImGui::GetColorU32(ImGuiCol_TextDisabled), kick_mark);
      // The tooltip gives the first reason that applies: not host, empty seat, host row, or a
      // missing kick entry.
      tooltip(!snap.is_host ? "Only the host can kick"
              : !occ        ? (spectators ? "Open slot" : "Open seat")
              : mem.host    ? "Cannot kick the host"
                            : "Kick unavailable");
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// The seat tables with the notes under them.
void draw_seat_block(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t,
                     const LobbySnapshot &snap) {
  // A linked lobby splits the player seats into two consoles: seats 0-1 on console A and seats 2-3
  // on console B.
  if (snap.linked) {
    text_in(theme, kThemeAccent, "PSX-Link lobby");
    ImGui::TextUnformatted("Console A — Players 1 & 2");
    draw_seat_table(m, theme, t, snap, "lobby_players_a", false, 0, 2);
    ImGui::TextUnformatted("Console B — Players 3 & 4");
    // Console B's table is capped at the lobby's seat count, so a lobby with fewer than four seats
    // draws fewer B rows.
    const int end_b = snap.seats < 4 ? snap.seats : 4;
    draw_seat_table(m, theme, t, snap, "lobby_players_b", false, 2, end_b);
    bool b_empty = true;
    // b_empty also stays true when console B has no rows at all, for example with only 2 seats.
    for (int i = 2; i < end_b; i++) b_empty = b_empty && !snap.occupied[i];
    if (b_empty)
      text_in(theme, kThemeTextDim, "Console B is empty — the match will start as a standard 2-player race.");
  } else {
    if (snap.spectator_seats > 0) ImGui::TextUnformatted("Players");
    draw_seat_table(m, theme, t, snap, "lobby_players", false);
  }
  const bool psx = psx_profile(m);
  // The note needs a second seat that is occupied, and a card that is both present and in use.
  if (psx && t->offer_memcard && snap.seats > 1 && snap.occupied[1]) {
    const RecompNetplayMember &p2 = snap.players[1];
    const NpMemcardIcon icon = np_memcard_icon(t, p2, snap.is_host);
    if (icon.has_card && icon.in_use) {
      char line[160];
      snprintf(line, sizeof(line), "P2 (%s) brings their memory card — it is slot 2 for everyone this match.", p2.name);
      text_in(theme, kThemeTextDim, line);
    }
  }
  if (snap.spectator_seats > 0) {
    ImGui::TextUnformatted("Spectators");
    draw_seat_table(m, theme, t, snap, "lobby_spectators", true);
    bool host_watching = false;
    for (int i = 0; i < snap.spectator_seats; i++)
      host_watching = host_watching || (snap.spectator_occupied[i] && snap.spectators[i].host);
    if (host_watching)
      wrapped_in(theme, kThemeTextDim,
                 snap.is_host ? "You are hosting from the spectator table: you keep save states and the host controls; "
                                "your controller is not in the game."
                              : "The host is spectating and still runs the match.");
  }
  // Any note from np_bios_note shows in the warning colour or the good colour, according to the
  // flag it sets.
  if (psx && snap.seats > 0) {
    bool warn = false;
    if (const char *note = np_bios_note(snap, &warn)) {
      ImGui::Spacing();
      wrapped_in(theme, warn ? kThemeWarn : kThemeGood, note);
    }
  }
  // The drag hint shows only to the host, and only when the table can move or kick members.
  if (snap.is_host && (t->move_member || t->kick))
    text_in(theme, kThemeTextDim,
            snap.spectator_seats > 0 ? "Drag a row to move a player; drag between the tables to move somebody in or out of play."
                                     : "Drag a row to move a player to another seat.");
}

void draw_room(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  // The order matters: pump the service, take in its last error, report whether the local copy can
  // launch, then start the match if the service says it is ready.
  if (t->service) t->service(t->user);
  np_ingest_last_error(m, t);
  // The launch flag is sent every frame, so the service sees the local copy appear or vanish right
  // away.
  if (t->set_can_launch) t->set_can_launch(t->user, launcher_model_can_launch(m) ? 1 : 0);
  if (t->match_ready && t->match_ready(t->user)) np_try_launch(m);
  // Between asking to leave and the view switch in launcher_netplay_frame_start, the room shows
  // only this line.
  if (t->in_lobby && !t->in_lobby(t->user)) return text_in(theme, kThemeTextDim, "Leaving lobby…");
  const LobbySnapshot snap = np_lobby_snapshot(m, t);
  const ImVec2 body = ImGui::GetContentRegionAvail();
  // At 920 pixels or more, the seats and the 380-pixel chat sit side by side. Narrower rooms stack
  // them, with the seat block sized to its content.
  const bool wide = body.x >= 920;
  ImGui::BeginChild("lobby_seats", ImVec2(wide ? body.x - 400 : 0, 0), wide ? 0 : ImGuiChildFlags_AutoResizeY);
  text_in(theme, kThemeLink, "PLAYERS");
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, col(theme, kThemeTextDim));
  ImGui::Text("  %d / %d seated", snap.seated, snap.seats);
  ImGui::PopStyleColor();
  if (s->status[0]) wrapped_in(theme, kThemeWarn, s->status);
  draw_seat_block(m, theme, t, snap);
  ImGui::EndChild();
  if (wide) ImGui::SameLine(0, 20);
  else ImGui::Dummy(ImVec2(0, 12));
  ImGui::BeginChild("lobby_side", ImVec2(wide ? 380 : 0, wide ? 0 : 320));
  if (t->lobby_chat_count && t->lobby_chat_get && t->lobby_chat_send) {
    draw_chat_panel(m, theme, t, true, "lobby_chat", "CHAT", "Say hello — everyone in the room sees this.",
                    "Message the lobby…");
  } else {
    text_in(theme, kThemeLink, "CHAT");
    text_in(theme, kThemeTextDim, "This build does not have lobby chat.");
  }
  ImGui::EndChild();
}

}  // namespace

// [SECTION] Footers and top bar

void launcher_netplay_frame_start(LauncherModel *m) {
  const RecompNetplayTable *t = np_table(m);
  // Without the netplay table, netplay is off and the views are left untouched.
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  if (!s->defaults_taken) {
    // The model's lobby defaults (its rollback flag as the table answered
    // for the room size) until the player or the settings file says otherwise.
    s->defaults_taken = true;
    // Only empty fields are filled from the model, so values the player typed or loaded earlier
    // are kept.
    if (!s->preferred_port[0]) np_set_text(s->preferred_port, m->lobby_port);
    if (!s->direct_host[0]) np_set_text(s->direct_host, m->lobby_address);
    if (!s->direct_port[0]) np_set_text(s->direct_port, m->lobby_port2);
    if (!s->advertised[0]) np_set_text(s->advertised, m->lobby_host_address);
    // The rollback flag is copied from the model unconditionally, once.
    s->rollback = m->lobby_rollback;
  }
  // Without an in_lobby entry, only a LAN room counts as being in a lobby.
  const bool in_lobby = t->in_lobby ? t->in_lobby(t->user) != 0 : s->room_lan;
  // Joining moves the window to the room view and marks the match settings unsynced, so the
  // settings dialog reads them from the service again.
  if (in_lobby && m->view != kNetplayViewRoom) {
    m->view = kNetplayViewRoom;
    s->settings_synced = false;
  } else if (!in_lobby && m->view == kNetplayViewRoom) {
    s->room_lan = false;
    s->settings_open = s->mods_open = s->settings_synced = false;
    m->view = kNetplayViewLobbies;
    s->list_requested = false;
  }
}

void launcher_netplay_draw_view(LauncherModel *m, const LauncherTheme *theme) {
  const RecompNetplayTable *t = np_table(m);
  if (!t) return;
  // Views other than these four belong to the main window and are not drawn here.
  switch (m->view) {
    case kNetplayViewMode: return draw_mode_view(m, theme, t);
    case kNetplayViewSignIn: return draw_signin_view(m, theme, t);
    case kNetplayViewLobbies: return draw_lobby_browser(m, theme, t);
    case kNetplayViewRoom: return draw_room(m, theme, t);
    default: return;
  }
}

void np_open_host_dialog(LauncherModel *m) {
  const RecompNetplayTable *t = np_table(m);
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  // Hosting first needs a disc the model accepts for netplay. Otherwise only the status line
  // changes.
  if (!launcher_model_netplay_disc_ok(m)) return np_set_text(s->status, "Mount the supported .cue dump before hosting.");
  const bool signed_in = signed_in_with_name(t);
  // A player without a name gets the name dialog instead of the host dialog, and must press Host
  // again after saving.
  if (!signed_in && !m->player_name[0]) return open_name_dialog(m, t);
  // The room's kind follows the current mode. An online room connects and lists first, and every
  // room refreshes the host's addresses.
  s->room_lan = s->mode == kNetplayModeLan;
  if (!s->room_lan) np_connect_and_list(m);
  np_refresh_host_ip(m);
  // A default name such as "Ann's Lobby" is written only when the field is empty, so a name typed
  // earlier survives reopening.
  if (!s->host_lobby_name[0])
    snprintf(s->host_lobby_name, sizeof(s->host_lobby_name), "%s's Lobby", signed_in ? account_name(t) : m->player_name);
  // The password field is cleared each time the dialog opens.
  s->host_password[0] = 0;
  s->host_open = true;
}

void np_automatch_action(LauncherModel *m) {
  const RecompNetplayTable *t = np_table(m);
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  const int state = t->automatch_state ? t->automatch_state(t->user) : 0;
  // While queued, the same button leaves the queue.
  if (state == kNetplayQueued) {
    if (t->leave_queue) t->leave_queue(t->user);
  } else if (t->queue_count && t->queue_count(t->user) > 1) {
    s->queue_open = true;
  } else if (t->join_queue) {
    // A 0 result is success. Otherwise the service's automatch status, or a generic line, goes to
    // the status line.
    if (t->join_queue(t->user, "") == 0) {
      s->status[0] = 0;
    } else {
      const char *why = t->automatch_status ? text_of(t->automatch_status(t->user)) : "";
      np_set_text(s->status, why[0] ? why : "Could not join the automatch queue.");
    }
  }
}

namespace {

// Declared here so the room footer can count the local missing files, which are defined with the
// dialogs further down.
struct MissingFile;
size_t lobby_local_missing_count(LauncherModel *m, const RecompNetplayTable *t);

void draw_room_footer(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  // The footer takes its own snapshot, separate from the one the room view took this frame.
  const LobbySnapshot snap = np_lobby_snapshot(m, t);
  // Leave Lobby has its own red button colours. All four pushes are popped together right after
  // it.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  if (ImGui::Button("Leave Lobby", ImVec2(150, 46))) np_leave_lobby(m);
  ImGui::PopStyleColor(4);
  ImGui::SameLine(0, 10);
  if (ImGui::Button(snap.is_host ? "Settings" : "Room Info", ImVec2(130, 46))) {
    // Opening settings clears settings_synced, so the dialog re-reads delay, prediction, rollback
    // and relay from the service.
    s->settings_open = true;
    s->settings_synced = false;
  }
  tooltip(snap.is_host ? "Room address, match settings, and the mod plan" : "Room address and the settings the host chose");
  // The Mods button exists only when a mod provider is attached.
  if (m->mod_provider) {
    ImGui::SameLine(0, 10);
    if (ImGui::Button(snap.is_host ? "Mods" : "View Mods", ImVec2(130, 46))) s->mods_open = true;
    tooltip(snap.is_host ? "Pick the mods everyone in this lobby will run" : "See the mods the host has enabled for this lobby");
  }
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 210);
  if (snap.is_host) {
    const bool host_files = lobby_local_missing_count(m, t) > 0;
    // The first unmet condition becomes both the reason PLAY is disabled and its tooltip. For
    // example, two seated players with every copy and file present but not_ready 1 gives the
    // "every player to be ready" text. Null enables PLAY.
    const char *why = snap.seated < 2             ? "Waiting for another player to join"
                      : snap.local_game_missing  ? "Select your copy of the game first"
                      : host_files               ? "Select the files this lobby's mods need first"
                      : snap.not_ready > 0       ? "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"
                      : snap.peers_missing_files ? "Waiting for every player to select the files this lobby's mods need"
                                                 : nullptr;
    // The fourth argument enables the button only when there is no blocking reason.
    if (neon_cta("##lobby_play", "PLAY", ImVec2(210, 46), why == nullptr, true)) np_host_play(m);
    if (why) tooltip(why);
  } else if (snap.local_game_missing) {
    char label[96];
    snprintf(label, sizeof(label), "Select %s…##lobby_select_rom", m->media_noun[0] ? m->media_noun : "ROM");
    if (ImGui::Button(label, ImVec2(210, 46))) lobby_pick_game_rom(m);
    tooltip("The match cannot start until you select your copy of the game.");
  } else {
    text_in(theme, kThemeTextDim, "Waiting for the host to start…");
  }
}

}  // namespace

void launcher_netplay_draw_footer(LauncherModel *m, const LauncherTheme *theme) {
  const RecompNetplayTable *t = np_table(m);
  if (!t) return ImGui::Dummy(ImVec2(0, 0));  // the caller placed the cursor
  if (m->view == kNetplayViewRoom) return draw_room_footer(m, theme, t);
  if (m->view != kNetplayViewLobbies) return ImGui::Dummy(ImVec2(0, 0));  // the caller placed the cursor
  LauncherNetplayState *s = launcher_netplay_state();
  // Every automatch value defaults to 0 or false when the table lacks its entry.
  const bool offered = t->automatch_offered && t->automatch_offered(t->user);
  const int state = t->automatch_state ? t->automatch_state(t->user) : 0;
  const int seconds = t->seconds_queued ? t->seconds_queued(t->user) : 0;
  const int waiting = t->players_waiting ? t->players_waiting(t->user) : 0;
  char raw[64], label[128];
  // The queued label shows minutes and zero-padded seconds, for example 125 seconds as "2:05".
  if (state == kNetplayQueued) snprintf(raw, sizeof(raw), "⚡ %s %d:%02d", "Queued", seconds / 60, seconds % 60);
  else snprintf(raw, sizeof(raw), "⚡ %s", "Automatch");
  emoji_display(raw, label, sizeof(label));
  // While an offer waits for an answer, the automatch button is disabled so the offer dialog is
  // the only way forward.
  const bool offer_waits = state == kNetplayOfferWaiting || state == kNetplayOfferAccepted;
  // The tooltip explains the first reason that applies: no entry, no offer from the server, an
  // offer pending, or the queued or idle state.
  const char *tip = !t->automatch_offered ? "This build has no automatch support yet"
                    : !offered            ? "This lobby server does not offer automatch"
                    : offer_waits         ? "Answer the match offer to continue"
                    : state == kNetplayQueued
                        ? (waiting <= 0 ? "Nobody else is waiting yet - click to leave"
                                        : "Others are waiting in this queue - click to leave")
                        : "Queue for a match against anyone else waiting";
  // At 708 pixels or more every action is a button. Narrower footers fold them into one Actions
  // popup with the same effects.
  if (ImGui::GetContentRegionAvail().x >= 708) {
    if (neon_cta("##np_host", "Host Lobby", ImVec2(190, 46), true, false)) np_open_host_dialog(m);
    ImGui::SameLine(0, 10);
    if (ImGui::Button("Network Settings", ImVec2(170, 46))) {
      // The URL field is reloaded from the service each time the dialog opens, so edits from a
      // cancelled earlier opening do not linger.
      np_set_text(s->lobby_url, t->server_url ? text_of(t->server_url(t->user)) : "");
      s->network_open = true;
    }
    ImGui::SameLine(0, 10);
    if (ImGui::Button("Refresh", ImVec2(120, 46))) np_refresh_lobby_list(m);
    tooltip("Reload server lobbies and rescan LAN/Direct IP");
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 190);
    if (s->mode == kNetplayModeLan) {
      if (ImGui::Button("Join Direct", ImVec2(190, 46))) s->direct_open = true;
    } else {
      const float x = ImGui::GetCursorPosX();
      if (neon_cta("##np_automatch", label, ImVec2(190, 46), offered && !offer_waits, false)) np_automatch_action(m);
      tooltip(tip);
      if (state == kNetplayQueued) {
        char w[32];
        snprintf(w, sizeof(w), "%d waiting", waiting);
        ImGui::SetCursorPosX(x + (190 - ImGui::CalcTextSize(w).x) / 2);
        // The waiting count is centred under the 190-pixel automatch button, using the x position
        // saved before the button.
        text_in(theme, kThemeTextDim, w);
      }
    }
  } else {
    if (ImGui::Button("Actions##np_footer", ImVec2(160, 46))) ImGui::OpenPopup("##netplay_footer_menu");
    if (ImGui::BeginPopup("##netplay_footer_menu")) {
      ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168));
      if (ImGui::Selectable("Host Lobby")) np_open_host_dialog(m);
      if (ImGui::Selectable("Network Settings")) {
        np_set_text(s->lobby_url, t->server_url ? text_of(t->server_url(t->user)) : "");
        s->network_open = true;
      }
      if (ImGui::Selectable("Refresh")) np_refresh_lobby_list(m);
      if (s->mode == kNetplayModeLan) {
        if (ImGui::Selectable("Join Direct")) s->direct_open = true;
      } else if (ImGui::Selectable(label, false, (!offered || offer_waits) ? ImGuiSelectableFlags_Disabled : 0)) {
        np_automatch_action(m);
      }
      ImGui::EndChild();
      ImGui::EndPopup();
    }
  }
}

void launcher_netplay_draw_top_bar(LauncherModel *m, const LauncherTheme *) {
  const RecompNetplayTable *t = np_table(m);
  // The name button is only added to the top bar on the lobby list and the mode choice.
  if (!t || (m->view != kNetplayViewLobbies && m->view != kNetplayViewMode)) return;
  // The account's name is used only when signed in with a non-empty name. Otherwise the player
  // name is used, or a prompt to set one.
  const bool account = t->signin_state && t->account_name && signin_state(t) == kNetplaySignedIn && account_name(t)[0];
  const char *raw = account ? account_name(t) : m->player_name[0] ? m->player_name : "Set player name";
  char label[160];
  // emoji_display gets 128 of the label's 160 bytes, leaving room for the "##np_name" suffix
  // appended next.
  emoji_display(raw, label, 128);
  strncat(label, "##np_name", sizeof(label) - strlen(label) - 1);
  if (ImGui::Button(label, ImVec2(170, 34))) open_name_dialog(m, t);
}

// [SECTION] Dialogs

namespace {

void begin_centered(float width) {
  // The position is set every frame, so the dialog stays centred when the window is resized. A
  // zero width leaves the size to the dialog.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0));
}

// Port fields take digits only (the decimal filter lets ".+-*/" through).
int digits_only(ImGuiInputTextCallbackData *d) {
  // Returning 1 drops the typed character, so '.', '+', '-' and the rest never reach the field.
  return (d->EventChar < '0' || d->EventChar > '9') ? 1 : 0;
}

void draw_name_dialog(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  // The modal opens from the state flag and stays open until Cancel or a successful Save clears
  // it.
  if (s->name_open && !ImGui::IsPopupOpen("Player Name")) ImGui::OpenPopup("Player Name");
  begin_centered(0);
  if (!ImGui::BeginPopupModal("Player Name", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Unlike signin_offered, this check does not need the start entry. The dialog can show the
  // signed-in state even when sign-in cannot be started.
  const bool offered = t->signin_offered && t->signin_state && t->signin_offered(t->user);
  const int state = offered ? signin_state(t) : 0;
  const bool signed_in = offered && state == kNetplaySignedIn;
  if (offered) {
    if (signed_in) {
      text_in(theme, kThemeTextDim, "Signed in as");
      shown(theme, kThemeGood, account_name(t)[0] ? account_name(t) : "Signed in", 128);
      const char *handle = t->account_handle ? text_of(t->account_handle(t->user)) : "";
      if (handle[0]) {
        char h[96];
        snprintf(h, sizeof(h), "@%s", handle);
        text_in(theme, kThemeTextDim, h);
      }
      // Signing out clears the refusal message, so no old text shows under the new state.
      if (ImGui::Button("Sign out", ImVec2(120, 0)) && t->sign_out) {
        t->sign_out(t->user);
        s->name_message[0] = 0;
      }
    } else if (state == kNetplaySignInPending) {
      text_in(theme, kThemeLink, "Waiting for Discord…");
      text_in(theme, kThemeTextDim, "Finish signing in on the page that opened in your browser, then come back here.");
    } else {
      wrapped_in(theme, kThemeTextDim,
                 "Sign in with Discord so your name is yours across sessions. Optional — you can play as a guest.");
      if (ImGui::Button("Sign in with Discord", ImVec2(200, 0)) && t->start_signin) {
        // A 0 result means the sign-in started. Otherwise the service's error, or a generic line,
        // is shown under the name field.
        if (t->start_signin(t->user) == 0) {
          s->name_message[0] = 0;
        } else {
          const char *err = t->signin_error ? text_of(t->signin_error(t->user)) : "";
          np_set_text(s->name_message, err[0] ? err : "Could not start the sign-in.");
        }
      }
      const char *err = t->signin_error ? text_of(t->signin_error(t->user)) : "";
      if (state == kNetplaySignInFailed && err[0]) wrapped_in(theme, kThemeWarn, err);
    }
    ImGui::Spacing();
    ImGui::Separator();
  }
  text_in(theme, kThemeTextDim, signed_in ? "Display name (other players see this)" : "Player name");
  const bool enter =
      ImGui::InputText("##player_name", s->name_edit, sizeof(s->name_edit), ImGuiInputTextFlags_EnterReturnsTrue);
  // Editing clears the message. It is shown only on frames without an edit, so a refusal
  // disappears as soon as the player types.
  if (ImGui::IsItemEdited()) s->name_message[0] = 0;
  else if (s->name_message[0]) wrapped_in(theme, kThemeWarn, s->name_message);
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    // Cancel puts back the current name, so the next opening does not show the abandoned edit.
    np_set_text(s->name_edit, signed_in ? account_name(t) : m->player_name);
    // Cancelling with no player name leaves the netplay screens entirely and re-arms the automatic
    // prompt for the next visit.
    if (!m->player_name[0]) {
      s->name_prompted = false;
      launcher_model_set_view(m, 0);  // leaving the netplay screens: the host hears of it
    }
    s->name_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!s->name_edit[0]);
  // Save is also triggered by Enter, which the disabled button would not block, so Enter
  // separately requires a non-empty name.
  const bool save = ImGui::Button("Save", ImVec2(120, 0)) || (enter && s->name_edit[0]);
  ImGui::EndDisabled();
  if (save) {
    // The service's name filter is checked first. For signed-in players, a non-zero result from
    // set_account_name also counts as a refusal and keeps the dialog open.
    if (t->name_refused && t->name_refused(t->user, s->name_edit)) {
      np_set_text(s->name_message, "That name can't be used. Please pick another one.");
    } else if (signed_in && t->set_account_name && t->set_account_name(t->user, s->name_edit)) {
      np_set_text(s->name_message, "That name can't be used. Please pick another one.");
    } else {
      if (signed_in) {
        if (t->set_player_name) t->set_player_name(t->user, s->name_edit);
      } else {
        // The lobby name follows the rename only while it is still the old default. For example,
        // "Ann's Lobby" becomes "Bo's Lobby" when Ann renames to Bo, but a custom lobby name
        // stays.
        char old_default[96];
        snprintf(old_default, sizeof(old_default), "%s's Lobby", m->player_name);
        if (!s->host_lobby_name[0] || !strcmp(s->host_lobby_name, old_default))
          snprintf(s->host_lobby_name, sizeof(s->host_lobby_name), "%s's Lobby", s->name_edit);
        np_set_text(m->player_name, s->name_edit);
        // Kept in the settings too, so the name is still there next run.
        np_set_text(m->settings.PlayerName, m->player_name);
        if (t->set_player_name) t->set_player_name(t->user, m->player_name);
      }
      s->name_message[0] = 0;
      s->name_open = false;
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}

void draw_network_dialog(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  if (s->network_open && !ImGui::IsPopupOpen("Network Settings")) ImGui::OpenPopup("Network Settings");
  begin_centered(520);
  if (!ImGui::BeginPopupModal("Network Settings", nullptr)) return;
  text_in(theme, kThemeTextDim, "Lobby server URL");
  const bool enter =
      ImGui::InputText("##lobby_server_url", s->lobby_url, sizeof(s->lobby_url), ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    // Cancel reloads the URL from the service, discarding the edit.
    np_set_text(s->lobby_url, t->server_url ? text_of(t->server_url(t->user)) : "");
    s->network_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!s->lobby_url[0]);
  // Save hands the URL to the service, writes the settings file, then reconnects and asks for the
  // list. Enter saves only when the URL is non-empty.
  if (ImGui::Button("Save", ImVec2(120, 0)) || (enter && s->lobby_url[0])) {
    if (t->set_server_url) t->set_server_url(t->user, s->lobby_url);
    np_save_network_settings(m);
    np_connect_and_list(m);
    s->network_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndDisabled();
  ImGui::EndPopup();
}

void draw_host_dialog(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  if (!s->host_open) {
    // While the dialog is closed, its status is cleared, so the next opening starts without the
    // last attempt's error.
    s->host_status[0] = 0;
    return;
  }
  if (!ImGui::IsPopupOpen("Host Lobby")) ImGui::OpenPopup("Host Lobby");
  begin_centered(520);
  if (!ImGui::BeginPopupModal("Host Lobby", nullptr)) return;
  ImGui::TextUnformatted("Lobby name");
  ImGui::InputText("##host_lobby_name", s->host_lobby_name, sizeof(s->host_lobby_name));
  if (ImGui::IsItemEdited()) s->host_message[0] = 0;
  else if (s->host_message[0]) wrapped_in(theme, kThemeWarn, s->host_message);
  // Lobby type: a linked-consoles lobby seats four, a standard one two.
  const bool typed = t->linked_offered && t->linked_offered(t->user);
  int fixed_size = 0;
  const char *type_note = nullptr;
  if (typed) {
    static const char *const kKinds[2] = {"Standard — 1 console, 2 players", "PSX-Link — 2 consoles, 4 players"};
    const int kind = t->lobby_kind && t->lobby_kind(t->user) == 1 ? 1 : 0;
    ImGui::TextUnformatted("Lobby Type");
    if (launcher_begin_combo("##host_lobby_kind", kKinds[kind])) {
      for (int k = 0; k < 2; k++)
        if (ImGui::Selectable(kKinds[k], k == kind) && t->set_lobby_kind) t->set_lobby_kind(t->user, k);
      ImGui::EndCombo();
    }
    const bool linked = t->lobby_kind && t->lobby_kind(t->user) == 1;
    if (linked) text_in(theme, kThemeTextDim, "P1/P2 on console A, P3/P4 on console B");
    fixed_size = linked ? 4 : 2;
    type_note = linked ? "(set by lobby type)" : "(one console seats 2)";
  }
  // Each mode's limit is capped at 8, and the working limit is at least 2. For example, a LAN
  // limit of 2 and an online limit of 4 give a LAN room a limit of 2.
  const int lan_limit = std::min(8, launcher_model_netplay_room_max_players(m, 1));
  const int online_limit = std::min(8, launcher_model_netplay_room_max_players(m, 0));
  const int limit = std::max(2, s->room_lan ? lan_limit : online_limit);
  // A fixed type size wins. Otherwise the size is clamped into [2, limit], for example 0 becomes 2
  // and 6 with a limit of 4 becomes 4.
  if (fixed_size) s->room_size = fixed_size;
  else s->room_size = s->room_size < 2 ? 2 : s->room_size > limit ? limit : s->room_size;
  ImGui::TextUnformatted("Max Players");
  char preview[8];
  snprintf(preview, sizeof(preview), "%d", s->room_size);
  // The size combo is disabled when only 2 can be chosen or the type fixes the size. The note
  // beside it says why.
  const bool combo_off = limit < 3 || fixed_size;
  ImGui::BeginDisabled(combo_off);
  // A count of one or two digits: the default item width (two thirds of the
  // dialog) would leave too little room for the note beside it.
  ImGui::SetNextItemWidth(std::min(ImGui::CalcItemWidth(), 120.0f));
  if (launcher_begin_combo("##host_max_players", preview)) {
    for (int n = 2; n <= limit; n++) {
      char item[8];
      snprintf(item, sizeof(item), "%d", n);
      if (ImGui::Selectable(item, n == s->room_size)) {
        s->room_size = n;
        // Picking a size asks the service for that size's rollback default. A negative answer, or
        // a missing entry, leaves the current flag unchanged.
        const int rb = t->rollback_default ? t->rollback_default(t->user, n) : -1;
        if (rb >= 0) s->rollback = rb != 0;
      }
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  if (combo_off) {
    ImGui::SameLine();
    text_in(theme, kThemeTextDim, type_note ? type_note : "(this game is 2-player)");
  } else if (s->room_lan && lan_limit < online_limit) {
    ImGui::SameLine();
    char note[64];
    snprintf(note, sizeof(note), "(LAN / Direct IP rooms are %d-player)", lan_limit);
    text_in(theme, kThemeTextDim, note);
    snprintf(note, sizeof(note), "Host online for up to %d players.", online_limit);
    text_in(theme, kThemeTextDim, note);
  }
  // The spectators switch is offered only for online, untyped rooms whose table can both read and
  // set it.
  if (!s->room_lan && !typed && t->spectators_allowed && t->set_spectators_allowed) {
    bool on = t->spectators_allowed(t->user) != 0;
    if (ImGui::Checkbox("Allow Spectators", &on)) t->set_spectators_allowed(t->user, on ? 1 : 0);
    ImGui::SameLine();
    text_in(theme, kThemeTextDim, "up to 4, on top of the players");
  }
  if (ImGui::BeginTable("##host_lan_conn", 2)) {
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    text_in(theme, kThemeTextDim, "Advertised IP Address");
    ImGui::TableNextColumn();
    text_in(theme, kThemeTextDim, "Port");
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    // With fewer than two known addresses, the field is read-only. With more, a combo lists each
    // address with its label.
    if (s->address_count < 2) {
      ImGui::InputText("##host_ip", s->advertised, sizeof(s->advertised), ImGuiInputTextFlags_ReadOnly);
    } else if (launcher_begin_combo("##host_ip", s->advertised)) {
      for (int i = 0; i < s->address_count; i++) {
        char item[160];
        if (s->addresses[i].label[0]) snprintf(item, sizeof(item), "%s (%s)", s->addresses[i].address, s->addresses[i].label);
        else snprintf(item, sizeof(item), "%s", s->addresses[i].address);
        ImGui::PushID(i);
        if (ImGui::Selectable(item, !strcmp(s->advertised, s->addresses[i].address))) {
          // A picked address becomes both the advertised and the preferred address, and is written
          // to the settings file at once.
          np_set_text(s->advertised, s->addresses[i].address);
          np_set_text(s->preferred, s->addresses[i].address);
          np_save_network_settings(m);
        }
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##host_port", s->preferred_port, sizeof(s->preferred_port), ImGuiInputTextFlags_CallbackCharFilter,
                     digits_only);
    // The port is saved when editing ends, not on each keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
    ImGui::EndTable();
  }
  ImGui::TextUnformatted("Password (optional)");
  ImGui::InputText("##host_password", s->host_password, sizeof(s->host_password), ImGuiInputTextFlags_Password);
  if (ImGui::Button("Cancel", ImVec2(120, 0))) {
    s->host_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const bool enabled = np_create_lobby_enabled(m);
  ImGui::BeginDisabled(!enabled);
  if (ImGui::Button("Create Lobby", ImVec2(150, 0))) np_create_lobby(m);
  ImGui::EndDisabled();
  if (!launcher_model_netplay_disc_ok(m)) tooltip("Mount the supported .cue dump for netplay.");
  if (s->host_status[0]) wrapped_in(theme, kThemeWarn, s->host_status);
  // np_create_lobby may clear host_open when it succeeds, and the popup closes in the same frame.
  if (!s->host_open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_join_dialogs(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  if (s->join_open && !ImGui::IsPopupOpen("Join Lobby")) ImGui::OpenPopup("Join Lobby");
  begin_centered(0);
  if (ImGui::BeginPopupModal("Join Lobby", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::TextUnformatted("Password");
    ImGui::InputText("##join_password", s->join_password, sizeof(s->join_password), ImGuiInputTextFlags_Password);
    if (s->status[0]) wrapped_in(theme, kThemeWarn, s->status);
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
      s->join_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Join", ImVec2(120, 0)) && t->join_lobby) {
      RecompNetplayLobby l;
      memset(&l, 0, sizeof(l));
      char bind[64];
      // The lobby is fetched again by the selected index at click time. If the list has moved on,
      // the join stops with a message.
      if (!t->lobby_get || !t->lobby_get(t->user, s->selected_lobby, &l)) {
        np_set_text(s->status, "Selected lobby is no longer available.");
      } else if (np_terminate(&l), launcher_udp_prepare_guest_bind(bind, sizeof(bind)) != 0) {
        np_set_text(s->status, "No free UDP port near 7778. Try again.");
      } else {
        const int r = t->join_lobby(t->user, &l, s->join_password, bind);
        // -3 and -2 have their own messages; any other non-zero result is a generic failure.
        if (r == -3) np_set_text(s->status, "No LAN/Direct IP lobby at that address.");
        else if (r == -2) np_set_text(s->status, "Incorrect password.");
        else if (r != 0) np_set_text(s->status, "Could not join lobby.");
        else {
          // An id starting with "lan:" marks a LAN room, and the rest of the id, host:port,
          // becomes the room address.
          s->room_lan = !strncmp(l.id, "lan:", 4);
          np_set_text(s->room_address, s->room_lan ? l.id + 4 : "");
          // The room size is the lobby's own max_players when above 1, else the model's limit for
          // the room kind.
          s->room_size = l.max_players > 1 ? l.max_players : launcher_model_netplay_room_max_players(m, s->room_lan);
          s->status[0] = 0;
          s->join_open = false;
          ImGui::CloseCurrentPopup();
        }
      }
    }
    ImGui::EndPopup();
  }

  if (s->direct_open && !ImGui::IsPopupOpen("Join Direct")) ImGui::OpenPopup("Join Direct");
  begin_centered(0);
  if (ImGui::BeginPopupModal("Join Direct", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::PushTextWrapPos(480);
    ImGui::TextWrapped("%s",
                       "To join by address: press Refresh and pick a LAN row, or ask the host to create a LAN / "
                       "Direct IP lobby and keep the waiting room open. On the same network use the host's LAN "
                       "address; over the internet use their public address with the UDP port forwarded. Online "
                       "lobbies are joined from the server list.");
    ImGui::PopTextWrapPos();
    ImGui::TextUnformatted("Host IP");
    ImGui::InputText("##direct_host", s->direct_host, sizeof(s->direct_host));
    ImGui::TextUnformatted("Port");
    ImGui::InputText("##direct_port", s->direct_port, sizeof(s->direct_port), ImGuiInputTextFlags_CallbackCharFilter,
                     digits_only);
    ImGui::TextUnformatted("Password (optional)");
    ImGui::InputText("##direct_password", s->direct_password, sizeof(s->direct_password), ImGuiInputTextFlags_Password);
    if (s->status[0]) wrapped_in(theme, kThemeWarn, s->status);
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
      s->direct_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!np_join_direct_enabled());
    if (ImGui::Button("Join Direct", ImVec2(140, 0))) np_join_direct(m);
    ImGui::EndDisabled();
    // np_join_direct may clear direct_open, which closes the popup in the same frame.
    if (!s->direct_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

void draw_automatch_dialogs(LauncherModel *, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  if (s->queue_open && !ImGui::IsPopupOpen("Automatch")) ImGui::OpenPopup("Automatch");
  begin_centered(0);
  if (ImGui::BeginPopupModal("Automatch", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::PushTextWrapPos(480);
    ImGui::TextWrapped("%s",
                       "Pick a queue. The server owns these settings for the whole match -- both players agreed to "
                       "them by queueing here, so neither side can change them once a pair is found.");
    ImGui::PopTextWrapPos();
    const int n = t->queue_count ? t->queue_count(t->user) : 0;
    if (n <= 0) text_in(theme, kThemeWarn, "This server has no automatch queues.");
    for (int i = 0; i < n && t->queue_get; i++) {
      RecompNetplayQueue q;
      memset(&q, 0, sizeof(q));
      if (!t->queue_get(t->user, i, &q)) continue;
      np_terminate(&q);
      ImGui::PushID(i);
      // A queue without a label shows its id on the button.
      if (ImGui::Button(q.label[0] ? q.label : q.id, ImVec2(280, 34)) && t->join_queue) {
        if (t->join_queue(t->user, q.id) == 0) {
          s->status[0] = 0;
        } else {
          const char *why = t->automatch_status ? text_of(t->automatch_status(t->user)) : "";
          np_set_text(s->status, why[0] ? why : "Could not join the automatch queue.");
        }
        // The chooser closes after any join attempt. A failure is reported on the lobby list's
        // status line.
        s->queue_open = false;
        ImGui::CloseCurrentPopup();
      }
      if (q.description[0]) text_in(theme, kThemeTextDim, q.description);
      if (q.release[0]) {
        char r[96];
        snprintf(r, sizeof(r), "Release %s", q.release);
        text_in(theme, kThemeTextDim, r);
      }
      ImGui::PopID();
    }
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
      s->queue_open = false;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }

  const int state = t->automatch_state ? t->automatch_state(t->user) : 0;
  const bool offer_state = state == kNetplayOfferWaiting || state == kNetplayOfferAccepted;
  // The offer dialog opens once on entering an offer state. Leaving the offer states resets both
  // fields, so the next offer opens it again.
  if (offer_state && !s->offer_open && s->offer_seen_state != state) {
    s->offer_open = true;
    s->offer_seen_state = state;
  }
  if (!offer_state) {
    s->offer_open = false;
    s->offer_seen_state = 0;
  }
  if (s->offer_open && !ImGui::IsPopupOpen("Match found")) ImGui::OpenPopup("Match found");
  begin_centered(0);
  if (ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    RecompNetplayOffer o;
    memset(&o, 0, sizeof(o));
    const bool have = t->offer_get && t->offer_get(t->user, &o);
    if (have) {
      np_terminate(&o);
      np_draw_country_flag(theme, o.country);
      shown(theme, kThemeText, o.name[0] ? o.name : "Opponent", 128);
      if (o.handle[0]) {
        char h[96];
        snprintf(h, sizeof(h), "@%s", o.handle);
        text_in(theme, kThemeTextDim, h);
      }
      char line[128];
      snprintf(line, sizeof(line), "Queue: %s", o.queue);
      text_in(theme, kThemeTextDim, line);
      if (o.latency_ms >= 0) ImGui::Text("Estimated latency: ~%d ms", o.latency_ms);
      else ImGui::TextUnformatted("Estimated latency: unknown");
    } else {
      ImGui::TextUnformatted("An opponent is ready.");
    }
    // The countdown turns to the warning colour at 5 seconds or less. Without an offer record it
    // reads 0.
    if (state == kNetplayOfferWaiting) {
      char left[64];
      snprintf(left, sizeof(left), "Auto-declines in %ds", have ? o.seconds_left : 0);
      text_in(theme, have && o.seconds_left <= 5 ? kThemeWarn : kThemeText, left);
      if (ImGui::Button("Accept", ImVec2(140, 34)) && t->answer_offer) t->answer_offer(t->user, 1);
      ImGui::SameLine();
      if (ImGui::Button("Decline", ImVec2(140, 34)) && t->answer_offer) t->answer_offer(t->user, 0);
      text_in(theme, kThemeTextDim, "Declining or letting this lapse puts you on a short queue cooldown.");
    } else if (state == kNetplayOfferAccepted) {
      char w[128];
      snprintf(w, sizeof(w), "Waiting for %s to accept...", have && o.name[0] ? o.name : "the other player");
      text_in(theme, kThemeLink, w);
      text_in(theme, kThemeTextDim, "If they decline you go back to the front of the queue, not the back.");
    }
    // When the state leaves the offer states, the flag clears above and the popup closes here.
    if (!s->offer_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

void draw_lobby_mods_dialog(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  // The dialog stays hidden while the built-in picker is open, so the picker's modal can come up
  // in its place.
  if (!s->mods_open || !m->mod_provider || builtin_picker_state().open) return;
  if (!ImGui::IsPopupOpen("Lobby Mods")) ImGui::OpenPopup("Lobby Mods");
  begin_centered(0);
  bool open = true;
  // Passing `open` adds a close button to the title bar. Clicking it clears `open`, and the dialog
  // closes at the bottom like Close.
  if (!ImGui::BeginPopupModal("Lobby Mods", &open, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const bool host = t->is_host && t->is_host(t->user);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
  text_in(theme, kThemeTextDim,
          host ? "Everyone in this lobby runs the mods you pick here."
               : "The host picks this lobby's mods. You will run this set when the match starts.");
  ImGui::Spacing();
  const RecompLauncherCModProvider *p = m->mod_provider;
  // The host edits the feature list directly; guests see the plan the service reports.
  if (host) {
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520, 300), ImGuiChildFlags_Borders);
    int drawn = 0;
    const int n = p->feature_count ? p->feature_count(p->user_data) : 0;
    for (int i = 0; i < n && p->feature_get; i++) {
      RecompLauncherCModFeature f;
      memset(&f, 0, sizeof(f));
      if (!p->feature_get(p->user_data, i, &f) || !launcher_mod_feature_listed(p, &f)) continue;
      // Both the package and the feature id go on the ID stack, so two packages with the same
      // feature id do not collide.
      ImGui::PushID(f.package_id);
      ImGui::PushID(f.id);
      bool on = f.enabled != 0;
      if (ImGui::Checkbox("##en", &on) && p->feature_enable) {
        // A 0 result from the provider is an error to note. On success, the service is told the
        // plan changed, and enabling a feature asks for any files it lacks.
        if (!p->feature_enable(p->user_data, f.package_id, f.id, on ? 1 : 0)) {
          mod_note_error(m);
        } else {
          if (t->plan_changed) t->plan_changed(t->user);
          if (on) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
        }
      }
      if (f.needs_attention) {
        ImGui::SameLine();
        text_in(theme, kThemeWarn, "!");
        if (f.status[0] && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", f.status);
      }
      ImGui::SameLine();
      ImGui::TextUnformatted(f.name);
      if (f.package_name[0] || f.version[0]) {
        ImGui::SameLine();
        char line[256];
        snprintf(line, sizeof(line), "(%s %s)", f.package_name[0] ? f.package_name : f.package_id, f.version);
        text_in(theme, kThemeTextDim, line);
      }
      if (f.enabled && f.option_count > 0 && p->feature_option_get) {
        ImGui::Indent(24);
        for (int k = 0; k < f.option_count; k++) {
          RecompLauncherCModOption o;
          memset(&o, 0, sizeof(o));
          if (!p->feature_option_get(p->user_data, f.package_id, f.id, k, &o)) continue;
          ImGui::PushID(k);
          draw_mod_feature_option(m, f, o);
          ImGui::PopID();
        }
        ImGui::Unindent(24);
      }
      ImGui::Separator();
      ImGui::PopID();
      ImGui::PopID();
      drawn++;
    }
    // With nothing drawn, the text tells apart "installed but none enabled" from "no features at
    // all".
    if (!drawn)
      text_in(theme, kThemeTextDim,
              launcher_mod_listed_feature_count(p) > 0 ? "No mods enabled — vanilla match." : "No mod features installed.");
    ImGui::EndChild();
  } else {
    const int rows = t->plan_row_count ? t->plan_row_count(t->user) : 0;
    const int missing = t->missing_mod_count ? t->missing_mod_count(t->user) : 0;
    const int overall = t->download_progress ? t->download_progress(t->user) : -1;
    // Without a downloads_supported entry, downloads count as supported.
    const bool downloads = !t->downloads_supported || t->downloads_supported(t->user);
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520, 260), ImGuiChildFlags_Borders);
    bool wrong_dump = false;
    for (int i = 0; i < rows && t->plan_row_get; i++) {
      RecompNetplayModPlanRow r;
      memset(&r, 0, sizeof(r));
      if (!t->plan_row_get(t->user, i, &r)) continue;
      np_terminate(&r);
      // Installed rows whose package the provider does not list are skipped. Missing rows always
      // show.
      if (r.installed && !launcher_mod_package_listed(p, r.id)) continue;
      // A missing row whose status mentions "image" sets the different-dump warning shown under
      // the list.
      if (!r.installed && strstr(r.status, "image")) wrong_dump = true;
      ImGui::PushID(i);
      text_in(theme, r.installed ? kThemeGood : kThemeWarn, r.installed ? "OK" : "--");
      ImGui::SameLine();
      ImGui::TextUnformatted(r.name);
      ImGui::SameLine();
      const int progress = t->row_progress ? t->row_progress(t->user, i) : -1;
      // -2 from row_progress means the download failed. Otherwise the service's status is used, or
      // "not installed" for a missing row.
      const char *state_text = progress == -2 ? "download failed" : r.status[0] ? r.status : r.installed ? "" : "not installed";
      char line[256];
      snprintf(line, sizeof(line), "%s%s%s%s", r.version, state_text[0] ? "  — " : "", state_text,
               r.builtin ? "  [built-in]" : "");
      text_in(theme, kThemeTextDim, line);
      // Right-aligned square of the line height plus 4: progress while
      // downloading, else the download arrow over a tray.
      const float g = ImGui::GetTextLineHeight() + 4;
      // The square is right-aligned, but never placed left of the cursor, so it cannot overlap the
      // row's text.
      ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - g));
      // A progress value of 0-99 draws a bar. Any other value, including -1 for none, draws the
      // download arrow.
      if (progress >= 0 && progress <= 99) {
        ImGui::ProgressBar(progress / 100.0f, ImVec2(g, g), "");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Downloading… %d%%", progress);
      } else {
        bool get = false;
        // Without download support the square is an inert Dummy, drawn faded at 45% of the dim
        // colour's alpha.
        if (downloads) get = ImGui::InvisibleButton("##get", ImVec2(g, g));
        else ImGui::Dummy(ImVec2(g, g));
        const bool hovered = downloads && ImGui::IsItemHovered();
        const ImVec2 q0 = ImGui::GetItemRectMin();
        // The arrow and tray are sized from g, and the line width is at least 1 pixel. For
        // example, g 20 gives a 1.8-pixel line.
        const float cx = q0.x + g / 2, cy = q0.y + g / 2, lw = std::max(1.0f, 0.09f * g);
        ImVec4 c = col(theme, hovered ? kThemeAccent : kThemeText);
        if (!downloads) {
          c = col(theme, kThemeTextDim);
          c.w *= 0.45f;
        }
        ImDrawList *dl = ImGui::GetWindowDrawList();
        // While pressed, a faint square behind the icon gives click feedback.
        if (hovered && ImGui::IsItemActive()) {
          ImVec4 bg = c;
          bg.w = 0.14f;
          dl->AddRectFilled(q0, ImVec2(q0.x + g, q0.y + g), ImGui::GetColorU32(bg), 0.2f * g);
        }
        const ImU32 ic = ImGui::GetColorU32(c);
        dl->AddLine(ImVec2(cx, cy - 0.3f * g), ImVec2(cx, cy + 0.105f * g), ic, lw);
        dl->AddTriangleFilled(ImVec2(cx - 0.24f * g, cy + 0.015f * g), ImVec2(cx + 0.24f * g, cy + 0.015f * g),
                              ImVec2(cx, cy + 0.186f * g), ic);
        const ImVec2 tray[4] = {ImVec2(cx - 0.324f * g, cy + 0.126f * g), ImVec2(cx - 0.324f * g, cy + 0.24f * g),
                                ImVec2(cx + 0.324f * g, cy + 0.24f * g), ImVec2(cx + 0.324f * g, cy + 0.126f * g)};
        dl->AddPolyline(tray, 4, ic, 0, lw);
        char tip[224];
        if (!downloads) snprintf(tip, sizeof(tip), "%s %s cannot be downloaded from the host in this build", r.name, r.version);
        else if (r.installed)
          snprintf(tip, sizeof(tip),
                   "Get %s %s from the host again (replaces your copy — use this if the mod is not "
                   "working)",
                   r.name, r.version);
        else snprintf(tip, sizeof(tip), "Download %s %s from the host", r.name, r.version);
        tooltip(tip);
        if (get && downloads) {
          // 0 clears the mod message, -2 means another download is running, and any other result
          // is a generic failure.
          const int d = t->download_row ? t->download_row(t->user, i) : -1;
          if (d == 0) m->mod_message[0] = 0;
          else if (d == -2)
            snprintf(m->mod_message, sizeof(m->mod_message), "Already downloading — let it finish, then get %s.", r.name);
          else snprintf(m->mod_message, sizeof(m->mod_message), "Could not start the download for %s.", r.name);
        }
      }
      if (r.host_runs[0]) {
        ImGui::Indent();
        // host_runs may hold several newline-separated lines, each drawn as "host runs: ...". For
        // example, "a\nb" gives two lines, and a text without a trailing newline still ends on its
        // last piece.
        const char *line_start = r.host_runs;
        while (*line_start) {
          const char *nl = strchr(line_start, '\n');
          const int len = nl ? (int)(nl - line_start) : (int)strlen(line_start);
          char hr[256];
          snprintf(hr, sizeof(hr), "host runs: %.*s", len, line_start);
          text_in(theme, kThemeTextDim, hr);
          line_start += len + (nl ? 1 : 0);
        }
        ImGui::Unindent();
      }
      ImGui::Separator();
      ImGui::PopID();
    }
    if (rows == 0) text_in(theme, kThemeTextDim, "The host has not enabled any mods — vanilla match.");
    ImGui::EndChild();
    // Below one missing mod, the success line shows only when the plan has rows at all.
    if (missing < 1) {
      if (rows > 0) {
        ImGui::Spacing();
        text_in(theme, kThemeGood, "You have every mod this lobby needs.");
      }
    } else {
      ImGui::Spacing();
      char line[160];
      snprintf(line, sizeof(line), "%d mod(s) unavailable. The match cannot start until they are.", missing);
      wrapped_in(theme, kThemeWarn, line);
      if (wrong_dump)
        wrapped_in(theme, kThemeWarn,
                   "One or more mods target a different dump of this game than yours. Downloading will not help — the "
                   "host and you need the same disc image.");
      if (!downloads) {
        wrapped_in(theme, kThemeTextDim,
                   "This build cannot download mods from the host yet. Install them yourself to play. You can stay in "
                   "the lobby — the match simply will not start until every player has them.");
      } else {
        char info[400];
        snprintf(info, sizeof(info),
                 "Download All fetches the %d missing mod(s) one after another; the arrow beside a row fetches just "
                 "that one. Packages carry data, not code: each download is checked against the host's digest "
                 "before it is installed.",
                 missing);
        wrapped_in(theme, kThemeTextDim, info);
        // Overall progress of 0-99 means downloads are running: a bar and Cancel replace the
        // Download All button.
        if (overall >= 0 && overall <= 99) {
          ImGui::ProgressBar(overall / 100.0f, ImVec2(320, 0));
          ImGui::SameLine();
          if (ImGui::Button("Cancel", ImVec2(100, 0)) && t->cancel_downloads) t->cancel_downloads(t->user);
        } else if (ImGui::Button(missing == 1 ? "Download" : "Download All", ImVec2(200, 0))) {
          if (t->download_all && t->download_all(t->user) == 0) m->mod_message[0] = 0;
          else
            np_set_text(m->mod_message,
                     "The download did not start. Leave and re-join to be offered these mods, or install them yourself.");
        }
      }
    }
    char err[256] = "";
    // Byte 255 is terminated inside the condition, before the first byte is tested, whatever the
    // service wrote.
    if (t->transfer_error && t->transfer_error(t->user, err, sizeof(err)) && (err[255] = 0, err[0])) {
      char line[300];
      snprintf(line, sizeof(line), "Transfer failed: %s", err);
      wrapped_in(theme, kThemeWarn, line);
    }
  }
  // The mod message is shown for host and guest alike, below whichever list was drawn.
  if (m->mod_message[0]) wrapped_in(theme, kThemeWarn, m->mod_message);
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  if (ImGui::Button("Close", ImVec2(120, 0)) || !open) {
    s->mods_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// The local player's missing files: required, invalid resources of the
// plan's installed rows, one per label.
struct MissingFile {
  std::string package, feature, name;
  // A copy of the provider's resource record; its label is terminated when it is filled.
  RecompLauncherCModResource resource;
};

std::vector<MissingFile> lobby_local_missing_files(LauncherModel *m, const RecompNetplayTable *t) {
  std::vector<MissingFile> out;
  const RecompLauncherCModProvider *p = m->mod_provider;
  // Without every provider and plan entry needed, the list is empty, and so is the count the PLAY
  // check uses.
  if (!p || !p->feature_resource_count || !p->feature_resource_get || !t->plan_row_count || !t->plan_row_get) return out;
  const int rows = t->plan_row_count(t->user);
  for (int i = 0; i < rows; i++) {
    RecompNetplayModPlanRow r;
    memset(&r, 0, sizeof(r));
    if (!t->plan_row_get(t->user, i, &r)) continue;
    np_terminate(&r);
    // Only installed plan rows can need files; missing rows are reported as missing mods instead.
    if (!r.installed) continue;
    const std::string list = r.features;
    size_t pos = 0;
    // The loop runs while pos <= size, so the piece after the last comma is read too. Empty pieces
    // are skipped, so "a,,b" yields a and b.
    while (pos <= list.size()) {
      size_t comma = list.find(',', pos);
      if (comma == std::string::npos) comma = list.size();
      const std::string feature = list.substr(pos, comma - pos);
      pos = comma + 1;
      if (feature.empty()) continue;
      const int n = p->feature_resource_count(p->user_data, r.id, feature.c_str());
      for (int k = 0; k < n; k++) {
        MissingFile f;
        memset(&f.resource, 0, sizeof(f.resource));
        if (!p->feature_resource_get(p->user_data, r.id, feature.c_str(), k, &f.resource)) continue;
        // The label is terminated before the comparison below and before it is drawn.
        f.resource.label[sizeof(f.resource.label) - 1] = 0;
        // Only required resources that are not yet valid count as missing.
        if (!f.resource.required || f.resource.valid) continue;
        bool seen = false;
        // Deduplicated by label, so two features that need the same file list it once.
        for (const MissingFile &o : out) seen |= !strcmp(o.resource.label, f.resource.label);
        if (seen) continue;
        f.package = r.id;
        f.feature = feature;
        f.name = r.name;
        out.push_back(std::move(f));
      }
    }
  }
  return out;
}

size_t lobby_local_missing_count(LauncherModel *m, const RecompNetplayTable *t) {
  // Each call rebuilds the whole list from the provider, so the footer's count is always current.
  return lobby_local_missing_files(m, t).size();
}


void help_button(const char *id, const char *text) {
  const float h = ImGui::GetFrameHeight();
  // A square button the height of a frame, here only to carry the hover tooltip.
  ImGui::Button(id, ImVec2(h, h));
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(420);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}

// A read-only InputText rather than plain text, so the player can select and copy the address. The
// frame is darkened to 65% to look inert.
void copyable_readonly(const char *id, char *text, size_t size, const LauncherTheme *theme) {
  ImVec4 f = col(theme, kThemeFrame);
  f.x *= 0.65f, f.y *= 0.65f, f.z *= 0.65f;
  ImGui::PushStyleColor(ImGuiCol_FrameBg, f);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, f);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, f);
  ImGui::PushStyleColor(ImGuiCol_Text, col(theme, kThemeTextDim));
  ImGui::InputText(id, text, size, ImGuiInputTextFlags_ReadOnly);
  ImGui::PopStyleColor(4);
}

void draw_swap_notes(const LauncherTheme *theme, const RecompNetplayTable *t) {
  const int result = t->swap_result ? t->swap_result(t->user) : 0;
  // The swap result reads as follows: -1 the other player refused (shown until OK), 2 is
  // acknowledged at once without a message, 1 is still waiting.
  if (result == -1) {
    text_in(theme, kThemeWarn, "That player kept their seat.");
    ImGui::SameLine();
    if (ImGui::SmallButton("OK##swapres") && t->swap_ack) t->swap_ack(t->user);
  } else if (result == 2) {
    if (t->swap_ack) t->swap_ack(t->user);
  } else if (result == 1) {
    text_in(theme, kThemeTextDim, "Waiting for the other player to accept the seat swap…");
  }
  const double now = ImGui::GetTime();
  char name[64] = "";
  int seat = 0;
  // The name buffer is terminated after the call, whatever the service wrote.
  const bool asked = t->incoming_swap && t->incoming_swap(t->user, name, &seat);
  name[sizeof(name) - 1] = 0;
  // Inside the decline window, a new request is answered no at once and no dialog opens.
  if (asked && now < g_room.swap_decline_until) {
    if (t->answer_swap) t->answer_swap(t->user, 0);
  } else if (asked && !ImGui::IsPopupOpen("Swap seats?")) {
    ImGui::OpenPopup("Swap seats?");
  }
  if (now < g_room.swap_decline_until) {
    char line[96];
    // The remaining seconds are rounded up for display, for example 12.4 seconds left shows 13.
    snprintf(line, sizeof(line), "Declining seat requests for another %d s.", (int)(g_room.swap_decline_until - now) + 1);
    text_in(theme, kThemeTextDim, line);
  }
  begin_centered(0);
  if (ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    char line[160];
    snprintf(line, sizeof(line), "%s wants to swap seats with you.", name[0] ? name : "Another player");
    ImGui::TextUnformatted(line);
    const int first_spectator = t->first_spectator_seat ? t->first_spectator_seat(t->user) : 0;
    // A requester at or beyond the first spectator seat is described by spectator slot. For
    // example, seat 5 with first_spectator 4 is S2.
    if (first_spectator > 0 && seat >= first_spectator)
      ImGui::Text("They are watching from S%d; you would move there and they would take your seat.",
                  seat - first_spectator + 1);
    else
      ImGui::Text("They are in P%d; you would move there.", seat + 1);
    if (ImGui::Button("Swap", ImVec2(120, 0))) {
      if (t->answer_swap) t->answer_swap(t->user, 1);
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Keep my seat", ImVec2(140, 0))) {
      if (t->answer_swap) t->answer_swap(t->user, 0);
      // Keeping the seat also starts a 30-second window in which further requests are declined
      // automatically.
      g_room.swap_decline_until = now + 30.0;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

void draw_rom_needed(LauncherModel *m, const LauncherTheme *theme) {
  if (launcher_model_can_launch(m)) {
    // Once the copy is present, the dismissal is forgotten, so losing the copy later brings the
    // dialog back.
    launcher_netplay_state()->rom_dismissed = false;  // offered again once the copy goes missing later
    return;
  }
  // "Later" suppresses the dialog for the rest of the room, and so does an open built-in picker.
  if (launcher_netplay_state()->rom_dismissed || builtin_picker_state().open) return;
  if (!ImGui::IsPopupOpen("Game ROM needed")) ImGui::OpenPopup("Game ROM needed");
  begin_centered(0);
  if (!ImGui::BeginPopupModal("Game ROM needed", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const char *noun = m->media_noun[0] ? m->media_noun : "ROM";
  const char *title = m->title[0] ? m->title : "this game";
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 480);
  ImGui::TextWrapped("Every player runs the match from their own copy of %s. Select your %s so the match can start.",
                     title, noun);
  // A chosen file that still cannot launch is named as not recognized, in addition to the general
  // request.
  if (m->rom_chosen) {
    char line[320];
    snprintf(line, sizeof(line), "%s is not a recognized copy of %s.", m->rom_display_name, title);
    wrapped_in(theme, kThemeWarn, line);
  }
  ImGui::PopTextWrapPos();
  char label[96];
  snprintf(label, sizeof(label), "Select %s…", noun);
  if (ImGui::Button(label, ImVec2(180, 0))) {
    lobby_pick_game_rom(m);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Later", ImVec2(120, 0))) {
    launcher_netplay_state()->rom_dismissed = true;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_files_needed(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  // The files dialog waits while the mods dialog is open and while the game copy itself is
  // missing, so the game-copy dialog comes first.
  if (s->mods_open || !launcher_model_can_launch(m)) return;
  const std::vector<MissingFile> files = lobby_local_missing_files(m, t);
  std::string key;
  // The key joins package, feature and resource id per missing file. It records which files are
  // missing, not just how many.
  for (const MissingFile &f : files) key += f.package + "/" + f.feature + "/" + f.resource.id + ";";
  if (key != g_room.files_seen) {
    // The dialog reopens only when the key grows, that is when a new file is needed. Selecting one
    // file shortens the key and does not reopen a dialog the player put off.
    if (key.size() > g_room.files_seen.size()) g_room.files_open = true;
    g_room.files_seen = key;
  }
  if (files.empty()) {
    // With nothing missing, the dialog closes and stays closed until the key grows again.
    g_room.files_open = false;
    return;
  }
  if (!g_room.files_open || builtin_picker_state().open) return;
  if (!ImGui::IsPopupOpen("Mod files needed")) ImGui::OpenPopup("Mod files needed");
  begin_centered(0);
  bool open = true;
  if (!ImGui::BeginPopupModal("Mod files needed", &open, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const bool host = t->is_host && t->is_host(t->user);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
  ImGui::TextWrapped("%s", host ? "Mods enabled for this lobby use files from your own copy of other games. Select them "
                                  "before you start the match."
                                : "The host enabled mods that use files from your own copy of other games. Select "
                                  "them so the match can start.");
  ImGui::Spacing();
  for (const MissingFile &f : files) {
    // The ID joins package, feature and resource id, so rows with equal labels from different
    // packages keep separate buttons.
    ImGui::PushID((f.package + "/" + f.feature + "/" + f.resource.id).c_str());
    ImGui::Separator();
    ImGui::TextUnformatted(f.resource.label);
    ImGui::SameLine();
    char line[256];
    snprintf(line, sizeof(line), "(%s)", f.name.c_str());
    text_in(theme, kThemeTextDim, line);
    if (f.resource.description[0]) wrapped_in(theme, kThemeTextDim, f.resource.description);
    wrapped_in(theme, kThemeWarn, f.resource.status[0] ? f.resource.status : "Not selected");
    if (ImGui::Button(f.resource.path[0] ? "Change file" : "Select file"))
      pick_mod_feature_resource(m, f.package.c_str(), f.feature.c_str(), f.resource, nullptr);
    ImGui::PopID();
  }
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  ImGui::Spacing();
  if (ImGui::Button("Later", ImVec2(120, 0)) || !open) {
    g_room.files_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_lobby_settings(LauncherModel *m, const LauncherTheme *theme, const RecompNetplayTable *t) {
  LauncherNetplayState *s = launcher_netplay_state();
  if (!s->settings_open) return;
  if (!ImGui::IsPopupOpen("Lobby Settings")) ImGui::OpenPopup("Lobby Settings");
  begin_centered(520);
  bool open = true;
  if (!ImGui::BeginPopupModal("Lobby Settings", &open)) return;
  const bool host = t->is_host && t->is_host(t->user);
  text_in(theme, kThemeLink, "ROOM");
  ImGui::Spacing();
  if (s->room_lan) {
    // When the room address has no colon, the whole address is the IP and the port shows "7777".
    char ip[64] = "", port[16] = "7777";
    // The last colon splits host from port, so any colons earlier in the host stay in the IP
    // field.
    const char *colon = strrchr(s->room_address, ':');
    if (colon && s->room_address[0]) {
      np_set_text(ip, std::string(s->room_address, (size_t)(colon - s->room_address)).c_str());
      np_set_text(port, colon + 1);
    } else {
      np_set_text(ip, s->room_address);
    }
    // The public address is asked for once per process. A failure is cached as "Unavailable" and
    // never retried.
    if (!g_room.public_fetched) {
      g_room.public_fetched = true;
      char buf[64] = "";
      const bool got = t->public_address && t->public_address(t->user, buf, sizeof(buf));
      buf[sizeof(buf) - 1] = 0;
      np_set_text(g_room.public_ip, got && buf[0] ? buf : "Unavailable");
    }
    text_in(theme, kThemeTextDim, "LAN IP Address");
    ImGui::SameLine(300);
    text_in(theme, kThemeTextDim, "Port");
    ImGui::SetNextItemWidth(280);
    copyable_readonly("##lobby_ip", ip, sizeof(ip), theme);
    ImGui::SameLine(300);
    ImGui::SetNextItemWidth(120);
    copyable_readonly("##lobby_port", port, sizeof(port), theme);
    ImGui::Spacing();
    text_in(theme, kThemeTextDim, "Public IP Address");
    ImGui::SetNextItemWidth(280);
    copyable_readonly("##lobby_public_ip", g_room.public_ip, sizeof(g_room.public_ip), theme);
    ImGui::SameLine();
    ImGui::Button("?", ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(420);
      ImGui::TextUnformatted(
          "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port "
          "shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct "
          "with your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP "
          "Address.\n\nRouter menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they "
          "connect.");
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  } else {
    char server[256];
    const char *url = t->server_url ? text_of(t->server_url(t->user)) : "";
    // The server shown is the service's URL, else the URL typed in Network Settings, else the
    // words "lobby server".
    np_set_text(server, url[0] ? url : s->lobby_url[0] ? s->lobby_url : "lobby server");
    text_in(theme, kThemeTextDim, "Lobby Server");
    copyable_readonly("##lobby_server", server, sizeof(server), theme);
    char relay[200] = "";
    const bool got = t->relay_description && t->relay_description(t->user, relay, sizeof(relay));
    relay[sizeof(relay) - 1] = 0;
    if (got && relay[0]) {
      ImGui::Spacing();
      text_in(theme, kThemeTextDim, "Match Relay");
      ImGui::TextWrapped("%s", relay);
    }
  }
  ImGui::Dummy(ImVec2(0, 14));
  text_in(theme, kThemeLink, "MATCH SETTINGS");
  if (!host) {
    ImGui::SameLine();
    text_in(theme, kThemeTextDim, " (set by the host)");
  }
  ImGui::Spacing();
  // Guests re-read the host's settings every frame. The host reads them once per opening and then
  // keeps its own edits.
  if (!host || !s->settings_synced) {
    s->settings_synced = true;
    const int delay = t->input_delay ? t->input_delay(t->user) : s->input_delay;
    const int prediction = t->prediction ? t->prediction(t->user) : s->prediction;
    // Read values are clamped to the editable ranges: delay 2-20 and prediction 2-16. For example,
    // a service delay of 1 shows as 2.
    s->input_delay = delay < 2 ? 2 : delay > 20 ? 20 : delay;
    s->prediction = prediction < 2 ? 2 : prediction > 16 ? 16 : prediction;
    if (t->rollback) s->rollback = t->rollback(t->user) != 0;
    // The relay flag only applies to online rooms, so LAN rooms keep the local value.
    if (!s->room_lan && t->host_relay) s->host_relay = t->host_relay(t->user) != 0;
  }
  // Everything from here to the Close button is disabled for guests, who see the host's choices
  // read-only.
  ImGui::BeginDisabled(!host);
  if (!s->room_lan && t->set_host_relay && t->relay_prepare) {
    bool relay = s->host_relay;
    if (ImGui::Checkbox("Host carries the match (ICE, no port forward)", &relay)) {
      s->host_relay = relay;
      // The local flag follows the checkbox at once. The settings file is written only when both
      // prepare and set return 0.
      if (t->relay_prepare(t->user, 1) == 0 && t->set_host_relay(t->user, relay ? 1 : 0) == 0)
        np_save_network_settings(m);
    }
    tooltip("Every guest connects to you with an ICE link (the technique video calls use), so no router port needs "
            "to be forwarded. Every guest must show connected before Play; spectators aren't supported in this mode.");
  }
  // The connection-type combo needs all three entries; a missing one hides it.
  const int types = t->connection_type_count && t->connection_type_get && t->connection_type
                        ? t->connection_type_count(t->user)
                        : 0;
  if (types > 0) {
    const int current = t->connection_type(t->user);
    char preview[128];
    np_set_text(preview, "Unsupported connection type");
    for (int i = 0; i < types; i++) {
      int value = 0;
      const char *label = t->connection_type_get(t->user, i, &value);
      if (value == current) np_set_text(preview, label ? label : "");  // the last match wins
    }
    if (launcher_begin_combo("Connection type", preview)) {
      for (int i = 0; i < types; i++) {
        int value = 0;
        char label[128];
        // The label is copied into a local buffer, and a null label from the service becomes an
        // empty item.
        np_set_text(label, text_of(t->connection_type_get(t->user, i, &value)));
        ImGui::PushID(i);
        if (ImGui::Selectable(label, value == current) && t->set_connection_type) t->set_connection_type(t->user, value);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  ImGui::TextUnformatted("Manual Input Delay");
  ImGui::SameLine();
  text_in(theme, kThemeTextDim, "(frames)");
  ImGui::Checkbox("##manual_input_delay", &s->manual_delay);
  tooltip("Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\nOn: "
          "use the frame value to the right for every player.");
  ImGui::SameLine();
  ImGui::BeginDisabled(!s->manual_delay);
  ImGui::SetNextItemWidth(120);
  // The value is sent on each step change and when editing ends, after clamping to 2-20.
  if (ImGui::InputInt("##lobby_input_delay", &s->input_delay, 1) || ImGui::IsItemDeactivatedAfterEdit()) {
    s->input_delay = s->input_delay < 2 ? 2 : s->input_delay > 20 ? 20 : s->input_delay;
    if (t->set_input_delay) t->set_input_delay(t->user, s->input_delay);
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  help_button("?##input_delay_help",
              "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max "
              "peer RTT (§59/§60 WAN-aware):\n  0–50 ms → 4, 50–80 → 5, 80–120 → 7,\n  120–160 → 8, 160–200 → 9, "
              "200+ → 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
              "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = "
              "ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds "
              "input lag for everyone.");
  ImGui::Spacing();
  ImGui::TextUnformatted("Manual Input Prediction");
  ImGui::SameLine();
  text_in(theme, kThemeTextDim, "(frames)");
  // Prediction only applies with rollback. Its controls are disabled when rollback is off, and the
  // inner disable also covers the manual value.
  ImGui::BeginDisabled(!s->rollback);
  ImGui::Checkbox("##manual_input_prediction", &s->manual_prediction);
  tooltip("Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value "
          "to the right.\n\nLocked when Disable Rollback is on (delay-sync).");
  ImGui::SameLine();
  ImGui::BeginDisabled(!s->manual_prediction);
  ImGui::SetNextItemWidth(120);
  // The value is sent on each step change and when editing ends, after clamping to 2-16.
  if (ImGui::InputInt("##lobby_input_prediction", &s->prediction, 1) || ImGui::IsItemDeactivatedAfterEdit()) {
    s->prediction = s->prediction < 2 ? 2 : s->prediction > 16 ? 16 : s->prediction;
    if (t->set_prediction) t->set_prediction(t->user, s->prediction);
  }
  ImGui::EndDisabled();
  ImGui::EndDisabled();
  ImGui::SameLine();
  help_button("?##input_prediction_help",
              "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\n"
              "Tip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep "
              "the same relationship unless you are deliberately tuning.\n\nOutside this window the fast peer "
              "freezes until the buffer refills; sustained freezes raise delay.");
  ImGui::Spacing();
  if (launcher_model_multitap_analog_available(m)) {
    // The checkbox shows the service's value when the table has one, else the model's own multitap
    // setting.
    bool analog = t->multitap_analog ? t->multitap_analog(t->user) != 0 : launcher_model_multitap_analog_enabled(m);
    if (ImGui::Checkbox("Multitap analog (hack)", &analog)) {
      // The model is toggled only when it disagrees with the new value, so model and service end
      // up matching.
      if (analog != launcher_model_multitap_analog_enabled(m)) launcher_model_toggle_multitap_analog(m);
      if (t->set_multitap_analog) t->set_multitap_analog(t->user, analog ? 1 : 0);
    }
    tooltip("Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off = "
            "faithful digital taps. Peers apply the host setting at launch.");
  }
  ImGui::EndDisabled();
  ImGui::Spacing();
  if (ImGui::Button("Close", ImVec2(120, 0)) || !open) {
    s->settings_open = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

void launcher_netplay_draw_dialogs(LauncherModel *m, const LauncherTheme *theme) {
  const RecompNetplayTable *t = np_table(m);
  if (!t) return;
  draw_name_dialog(m, theme, t);
  draw_network_dialog(m, theme, t);
  draw_host_dialog(m, theme, t);
  draw_join_dialogs(m, theme, t);
  draw_automatch_dialogs(m, theme, t);
  draw_moderation_dialogs(m, theme);
  draw_lobby_mods_dialog(m, theme, t);
  // The room dialogs are drawn only in the room view, and only while the service still reports the
  // lobby (or has no in_lobby entry).
  if (m->view == kNetplayViewRoom && (!t->in_lobby || t->in_lobby(t->user))) {
    draw_swap_notes(theme, t);
    draw_lobby_settings(m, theme, t);
    draw_rom_needed(m, theme);
    draw_files_needed(m, theme, t);
  }
}
