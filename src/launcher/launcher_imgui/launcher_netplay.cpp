// The netplay screens' routines that turn service results into state and
// player-facing text: errors, launch, join, the lobby list, local
// addresses, the network settings file, match settings, lobby creation,
// the lobby room's seats, memory card and firmware note, chat sending and
// the blocked-account push. The drawing is in launcher_netplay_views.cpp.
//
// [SECTION] State and records
// [SECTION] Errors
// [SECTION] Launch, join, list, addresses
// [SECTION] Network settings file
// [SECTION] Match settings and hosting
// [SECTION] The lobby room
// [SECTION] Chat and moderation
#include "launcher/launcher_imgui/launcher_netplay.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/launcher_imgui/launcher_emoji_text.h"
#include "launcher/launcher_imgui/launcher_mod_views.h"
#include "launcher/launcher_imgui/launcher_netplay_records.h"
#include "launcher/launcher_netplay_ports.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"

namespace {

// Process-wide netplay screen state, created on first use by launcher_netplay_state and never
// freed; every routine here reaches it through that accessor rather than directly.
LauncherNetplayState *s_state = nullptr;

// Uses the model's own word for the game media when it has one, else "ROM"; it only feeds the
// launch refusal log line and status text.
const char *noun(const LauncherModel *m) { return m->media_noun[0] ? m->media_noun : "ROM"; }

// A callback the table leaves null counts as false, so a service without these hooks reads as
// neither connected nor connecting.
bool connected(const RecompNetplayTable *t) { return t->connected && t->connected(t->user); }
bool connecting(const RecompNetplayTable *t) { return t->connecting && t->connecting(t->user); }

// Caps the model's per-transport player limit at 8, the most seats a lobby snapshot tracks; a
// limit of 12 gives 8, a limit of 3 stays 3.
int room_limit(const LauncherModel *m, bool lan) {
  int limit = launcher_model_netplay_room_max_players(m, lan ? 1 : 0);
  return limit < 8 ? limit : 8;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// [SECTION] State and records

LauncherNetplayState *launcher_netplay_state(void) {
  // The first call allocates and then resets, so the non-zero defaults are in place before any
  // caller sees the state.
  if (!s_state) {
    s_state = new LauncherNetplayState();  // kept for the process
    launcher_netplay_reset();
  }
  return s_state;
}

void launcher_netplay_reset(void) {
  // Called before the state exists, this goes through the accessor, which allocates and resets
  // once, and then resets again here; the result is the same defaults.
  LauncherNetplayState *s = s_state ? s_state : launcher_netplay_state();
  // Every field starts zeroed, then the non-zero defaults follow: LAN mode, no lobby selected
  // (-1), rollback on, input delay 4 frames and prediction 8.
  memset(s, 0, sizeof(*s));
  s->mode = kNetplayModeLan;
  s->selected_lobby = -1;
  s->rollback = true;
  s->input_delay = 4;
  s->prediction = 8;
}

const RecompNetplayTable *np_table(const LauncherModel *model) {
  // Null when there is no model, netplay is not in effect, or no service table is attached; every
  // routine below returns early on null.
  if (!model || !model->netplay_effective || !model->netplay) return nullptr;
  return reinterpret_cast<const RecompNetplayTable *>(model->netplay);
}

namespace {

// The room's members as the service gives them (none when it cannot list
// them), each with its strings ended.
int np_member_count(const RecompNetplayTable *t) {
  // Reports zero members when either callback is missing, so loops bounded by this count never
  // reach np_member's unchecked member_get call.
  return t->member_count && t->member_get ? t->member_count(t->user) : 0;
}
bool np_member(const RecompNetplayTable *t, int i, RecompNetplayMember *m) {
  // Clearing first means a record whose fetch fails is all zeroes rather than stack garbage.
  memset(m, 0, sizeof(*m));
  if (!t->member_get(t->user, i, m)) return false;
  np_terminate(m);
  return true;
}

}  // namespace

// [SECTION] Errors

namespace {

// One service error code paired with the sentence the player sees.
struct ErrorText {
  const char *code;
  const char *text;
};

// In the order they are compared; the relay codes come after missing_endpoints.
const ErrorText kBeforeRelay[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing — have guests rejoin, then retry Play."},
};
// Looked up only after the model's relay wording has declined the code, so a relay text for any of
// these codes takes precedence.
const ErrorText kAfterRelay[] = {
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy Ostrel main."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

}  // namespace

const char *np_error_text(const char *code, const RecompNetplayTable *table, char *buf, size_t size) {
  // Returns null for a missing or empty code or an unusable buffer; otherwise known codes give
  // static text and only cooldown and unknown codes are written into buf.
  if (!code || !*code || !buf || !size) return nullptr;
  if (!strcmp(code, "name_rejected")) return "That name can't be used. Please pick another one.";
  if (!strcmp(code, "lobby_name_rejected")) return "That lobby name can't be used. Please rename the lobby.";
  for (const ErrorText &e : kBeforeRelay)
    if (!strcmp(code, e.code)) return e.text;
  // The table picks between two relay phrasings; with no table or no callback the first phrasing
  // is asked for.
  const bool wording = table && table->relay_wording && table->relay_wording(table->user);
  if (const char *relay = launcher_model_relay_error_text(code, wording ? 1 : 0)) return relay;
  for (const ErrorText &e : kAfterRelay)
    if (!strcmp(code, e.code)) return e.text;
  if (!strcmp(code, "cooldown")) {
    const char *why = table && table->automatch_status ? table->automatch_status(table->user) : nullptr;
    // The matchmaking status explains the cooldown when the service gives one, else a fixed
    // reason; an unknown code such as "xyz" instead becomes "Lobby error: xyz".
    snprintf(buf, size, "Matchmaking: %s", why && *why ? why : "Cooldown For Declining");
    return buf;
  }
  snprintf(buf, size, "Lobby error: %s", code);
  return buf;
}

void np_ingest_last_error(LauncherModel *model, const RecompNetplayTable *table) {
  if (!model || !table || !table->last_error) return;
  const char *raw = table->last_error(table->user);
  // No error pending, or an empty one, leaves every message field and the service untouched.
  if (!raw || !*raw) return;
  const std::string code = raw;  // the table owns its text; keep a copy past the next call
  LauncherNetplayState *s = launcher_netplay_state();
  char buf[256];
  const char *text = np_error_text(code.c_str(), table, buf, sizeof(buf));
  // A rejected player name is blanked and its dialog reopened with the reason; a rejected lobby
  // name reopens the host dialog; every other code lands on the general status line.
  if (code == "name_rejected") {
    np_set_text(s->name_message, text);
    model->player_name[0] = 0;
    s->name_open = true;
  } else if (code == "lobby_name_rejected") {
    np_set_text(s->host_message, text);
    s->host_open = true;
  } else {
    np_set_text(s->status, text);
  }
  // The service's error is cleared only after it has been routed, and only when the table offers a
  // way to clear it.
  if (table->clear_error) table->clear_error(table->user);
}

// [SECTION] Launch, join, list, addresses

void np_try_launch(LauncherModel *model) {
  const RecompNetplayTable *t = np_table(model);
  // Does nothing until the service reports a settled match, so callers may call it repeatedly
  // while waiting; np_host_play calls it once match_ready is true.
  if (!t || !t->settle_match) return;
  LauncherNetplayState *s = launcher_netplay_state();
  RecompNetplayLaunchRecord record;
  memset(&record, 0, sizeof(record));
  if (!t->settle_match(t->user, &record) || record.settled == 0) return;
  // Without a verified game copy the handoff is finished anyway and the record is not copied, so
  // the model's action is left unchanged and the launcher stays open.
  if (!launcher_model_can_launch(model)) {
    fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun(model));
    snprintf(s->status, sizeof(s->status), "Cannot start: select your %s first.", noun(model));
    if (t->finish_handoff) t->finish_handoff(t->user);
    return;
  }
  const RecompLauncherCModProvider *provider = model->mod_provider;
  // The mod provider gets the chosen game path and may refuse; its own message is preferred for
  // the status line, with a fixed fallback.
  if (provider && provider->apply_for_match &&
      !provider->apply_for_match(provider->user_data, launcher_model_effective_rom_path(model))) {
    mod_note_error(model);
    np_set_text(s->status, std::string("Cannot start: ") +
                            (model->mod_message[0] ? model->mod_message
                                                   : "this lobby's mods could not be applied on this machine."));
    return;
  }
  // The settings block carries the settled match to the host, which starts
  // the session from it once the launcher returns with PLAY.
  static_assert(sizeof(model->settings.NetplayMatch) == sizeof(record), "one launch record");
  memcpy(model->settings.NetplayMatch, &record, sizeof(record));
  if (t->finish_handoff) t->finish_handoff(t->user);
  // Action 1 is set last, after the record is copied and the handoff finished, so the launcher
  // only closes with a complete match record.
  model->action = 1;
}

namespace {

// The room after a successful join.
void joined(LauncherModel *model, const RecompNetplayLobby &lobby) {
  LauncherNetplayState *s = launcher_netplay_state();
  s->room_lan = strncmp(lobby.id, "lan:", 4) == 0;
  np_set_text(s->room_address, s->room_lan ? lobby.id + 4 : "");
  // A lobby that reports more than one player slot keeps its own size; otherwise the model's limit
  // for that transport is used.
  s->room_size = lobby.max_players > 1 ? lobby.max_players
                                       : launcher_model_netplay_room_max_players(model, s->room_lan ? 1 : 0);
}

bool selected_lobby(const RecompNetplayTable *t, RecompNetplayLobby *lobby) {
  LauncherNetplayState *s = launcher_netplay_state();
  memset(lobby, 0, sizeof(*lobby));
  // Fetches the lobby at the current list index; false when the table cannot fetch lobbies or the
  // index no longer maps to one.
  if (!t->lobby_get || !t->lobby_get(t->user, s->selected_lobby, lobby)) return false;
  np_terminate(lobby);
  return true;
}

}  // namespace

void np_join_selected(LauncherModel *model) {
  const RecompNetplayTable *t = np_table(model);
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  // np_set_text returns nothing, so each of these returns sets the status line and leaves in one
  // statement.
  if (s->selected_lobby < 0) return np_set_text(s->status, "Select a lobby from the server list.");
  RecompNetplayLobby lobby;
  if (!selected_lobby(t, &lobby)) return np_set_text(s->status, "Selected lobby is no longer available.");
  // A password lobby opens the join dialog with an emptied password field instead of joining here;
  // the dialog's own path supplies the password.
  if (lobby.has_password) {
    s->join_password[0] = 0;
    s->join_open = true;
    return;
  }
  if (!t->join_lobby) return;
  char bind[64];
  // Guests bind their own UDP port before joining; failing to find one stops the join before the
  // service is called.
  if (launcher_udp_prepare_guest_bind(bind, sizeof(bind)) != 0)
    return np_set_text(s->status, "No free UDP port near 7778. Try again.");
  const int r = t->join_lobby(t->user, &lobby, "", bind);
  // -3 is the service's answer for a LAN or direct address with no lobby behind it; every other
  // non-zero result gets the general message.
  if (r == -3)
    return np_set_text(s->status, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
  if (r != 0) return np_set_text(s->status, "Could not join lobby.");
  joined(model, lobby);
}

void np_connect_and_list(LauncherModel *model) {
  const RecompNetplayTable *t = np_table(model);
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  // The name is handed over before any connect, so a new connection announces it.
  if (model->player_name[0] && t->set_player_name) t->set_player_name(t->user, model->player_name);
  // Connects only when neither connected nor already connecting, so pressing refresh repeatedly
  // does not restart a pending connection.
  if (!connected(t) && !connecting(t) && t->connect) t->connect(t->user);
  if (t->request_lobby_list) t->request_lobby_list(t->user);
  s->list_requested = true;
  if (!connected(t)) np_set_text(s->status, "Connecting to lobby server…");
  // A new list makes old indices meaningless, so the selection is dropped.
  s->selected_lobby = -1;
}

void np_refresh_lobby_list(LauncherModel *model) {
  const RecompNetplayTable *t = np_table(model);
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  // Only LAN mode is handled here; every other mode goes through the server connect path.
  if (s->mode != kNetplayModeLan) return np_connect_and_list(model);
  // Transport 1 is what this routine selects for LAN before asking the service for its list, and
  // the status line is cleared since there is no server connection to report.
  if (t->set_transport) t->set_transport(t->user, 1);
  if (t->request_lobby_list) t->request_lobby_list(t->user);
  s->list_requested = true;
  s->status[0] = 0;
  s->selected_lobby = -1;
}

void np_refresh_host_ip(LauncherModel *model) {
  const RecompNetplayTable *t = np_table(model);
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  s->address_count = 0;
  for (int i = 0; i < 8 && t->address_get; i++) {
    RecompNetplayAddress a;
    memset(&a, 0, sizeof(a));
    if (!t->address_get(t->user, i, &a)) break;
    np_terminate(&a);
    bool dup = !a.address[0];
    for (int j = 0; j < s->address_count && !dup; j++) dup = !strcmp(s->addresses[j].address, a.address);
    if (!dup) s->addresses[s->address_count++] = a;
  }
  // Only when the list gave nothing is the single primary address tried; a non-zero return means
  // it wrote one, and the last byte is forced to a terminator either way.
  if (s->address_count == 0 && t->primary_address) {
    char one[64] = "";
    const bool filled = t->primary_address(t->user, one, sizeof(one)) != 0;
    one[sizeof(one) - 1] = 0;
    if (filled && one[0]) {
      RecompNetplayAddress &a = s->addresses[s->address_count++];
      memset(&a, 0, sizeof(a));
      np_set_text(a.address, one);
      np_set_text(a.label, "Local network");
    }
  }
  // "Unavailable" is the text np_create_lobby_enabled checks to keep hosting disabled.
  if (s->address_count == 0) return np_set_text(s->advertised, "Unavailable");
  const char *want = s->preferred[0] ? s->preferred : s->advertised;
  const char *pick = s->addresses[0].address;
  for (int i = 0; i < s->address_count; i++)
    if (!strcmp(s->addresses[i].address, want)) pick = s->addresses[i].address;
  char chosen[64];
  np_set_text(chosen, pick);
  // Both advertised and preferred end up holding the same chosen address.
  np_set_text(s->advertised, chosen);
  np_set_text(s->preferred, chosen);
}

// [SECTION] Network settings file

void np_save_network_settings(LauncherModel *) {
  LauncherNetplayState *s = launcher_netplay_state();
  std::error_code ec;
  // Creating the parent folder may fail quietly through the error code; the write below then
  // reports its own outcome.
  std::filesystem::create_directories(std::filesystem::path(kNpNetworkSettingsPath).parent_path(), ec);
  // Four key=value lines; the saved address falls back to the advertised one when no preference is
  // set, and the relay flag is written as 1 or 0.
  std::string text = std::string("lobby_url=") + s->lobby_url + "\npreferred_ip=" +
                     (s->preferred[0] ? s->preferred : s->advertised) + "\npreferred_port=" + s->preferred_port +
                     "\nhost_relay_ice=" + (s->host_relay ? "1" : "0") + "\n";
  // A write that fails half-way keeps the previous file whole.
  platform_write_file_atomic(kNpNetworkSettingsPath, text.data(), text.size());
}

// Four short lines.
constexpr size_t kNpSettingsMaxBytes = 64u << 10;

void np_load_network_settings(LauncherModel *model) {
  // Reads the settings file written by np_save_network_settings, applies each known key, pushes
  // the result to the service only if the file was read, then always re-detects addresses.
  LauncherNetplayState *s = launcher_netplay_state();
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status =
      platform_read_regular_file(kNpNetworkSettingsPath, kNpSettingsMaxBytes, &bytes, &size);
  // A file that does not exist is normal and not logged; any other failure is reported and the
  // current settings are kept.
  if (status != kPlatformReadOk && !(status == kPlatformReadCannotOpen && errno == ENOENT))
    fprintf(stderr, "launcher: %s %s; not read\n", kNpNetworkSettingsPath, platform_read_status_text(status, errno));
  if (status == kPlatformReadOk) {
    const char *text = (const char *)bytes, *text_end = text + size;
    while (text < text_end) {
      const char *nl = (const char *)memchr(text, '\n', (size_t)(text_end - text));
      // Lines are short; a longer one keeps its first 319 bytes.
      char line[320];
      snprintf(line, sizeof(line), "%.*s", (int)((nl ? nl : text_end) - text), text);
      text = nl ? nl + 1 : text_end;
      // After the line is copied, cutting at CR as well as LF lets files with CRLF endings parse:
      // "lobby_url=x\r" yields "x".
      line[strcspn(line, "\n")] = 0;
      line[strcspn(line, "\r")] = 0;
      // Splitting at the first '=' lets values contain '='; lines without one are skipped.
      char *eq = strchr(line, '=');
      if (!eq) continue;
      *eq = 0;
      const char *key = line, *value = eq + 1;
      // An empty value leaves that setting as it was rather than blanking it.
      if (!*value) continue;
      if (!strcmp(key, "lobby_url")) {
        np_set_text(s->lobby_url, value);
      } else if (!strcmp(key, "preferred_ip")) {
        np_set_text(s->advertised, value);
        np_set_text(s->preferred, value);
      } else if (!strcmp(key, "preferred_port")) {
        np_set_text(s->preferred_port, value);
      } else if (!strcmp(key, "host_relay_ice")) {
        // Only the exact text "1" turns the relay on; "true" or "yes" turn it off.
        s->host_relay = !strcmp(value, "1");
      }
    }
    free(bytes);
    if (const RecompNetplayTable *t = np_table(model)) {
      if (s->lobby_url[0] && t->set_server_url) t->set_server_url(t->user, s->lobby_url);
      // Relay preparation is requested whenever the file was read, even when no server URL is
      // stored.
      if (t->relay_prepare) t->relay_prepare(t->user, 1);
      if (t->set_host_relay) t->set_host_relay(t->user, s->host_relay ? 1 : 0);
    }
  }
  // Runs even without a file, so the loaded preferred_ip is only kept if it matches an address
  // detected now.
  np_refresh_host_ip(model);
}

// [SECTION] Match settings and hosting

int np_auto_input_delay(int latency_ms, bool rollback) {
  // With rollback the delay steps by latency bands: 40 ms gives 4 frames, 90 ms gives 7, 250 ms
  // gives 10.
  if (rollback) {
    return latency_ms < 50 ? 4 : latency_ms < 80 ? 5 : latency_ms < 120 ? 7 : latency_ms < 160 ? 8
           : latency_ms < 200                    ? 9
                                                 : 10;
  }
  // Without rollback the latency becomes whole 33 ms frames rounded up, at most 17, plus 3: 100 ms
  // gives (132)/33 = 4, so 7; 700 ms gives 17 + 3 = 20; zero or negative gives 4.
  if (latency_ms <= 0) return 4;
  const int frames = (latency_ms + 32) / 33;
  return (frames < 17 ? frames : 17) + 3;
}

int np_auto_prediction(int delay) {
  // Prediction is the delay, raised to at least 2, plus 4, capped at 16: delay 4 gives the default
  // 8, delay 0 gives 6, delay 14 gives 16.
  const int p = (delay < 2 ? 2 : delay) + 4;
  return p < 16 ? p : 16;
}

void np_host_play(LauncherModel *model) {
  const RecompNetplayTable *t = np_table(model);
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  // Pushes rollback, sizes delay and prediction from the slowest remote member, reports mod
  // agreement, then starts; if the service is immediately ready the launch happens in the same
  // call.
  if (t->set_rollback) t->set_rollback(t->user, s->rollback ? 1 : 0);
  int highest = 0;
  const int members = np_member_count(t);
  for (int i = 0; i < members; i++) {
    RecompNetplayMember m;
    if (!np_member(t, i, &m)) continue;
    // Only remote members count and members that cannot be fetched are skipped; with nobody remote
    // the highest latency stays 0, which gives a delay of 4.
    if (!m.local && m.latency_ms > highest) highest = m.latency_ms;
  }
  // A manually chosen delay is left alone and not re-sent here.
  if (!s->manual_delay && t->set_input_delay) {
    s->input_delay = np_auto_input_delay(highest, s->rollback);
    t->set_input_delay(t->user, s->input_delay);
  }
  // Prediction is only derived with rollback on and from the delay just settled, which may be the
  // manual one.
  if (s->rollback && !s->manual_prediction && t->set_prediction) {
    s->prediction = np_auto_prediction(s->input_delay);
    t->set_prediction(t->user, s->prediction);
  }
  // Mods count as agreed when the service cannot report missing mods or reports none.
  if (t->set_mods_agreed) t->set_mods_agreed(t->user, !t->missing_mod_count || !t->missing_mod_count(t->user));
  // A start result of 0 is success; the match settings go along with it.
  if (t->start_match && t->start_match(t->user, &model->settings) == 0) {
    s->status[0] = 0;
    if (t->match_ready && t->match_ready(t->user)) np_try_launch(model);
    else np_set_text(s->status, "Starting match…");
    return;
  }
  np_set_text(s->status, "Could not start lobby (need at least two players, or server rejected start).");
}

bool np_port_text_valid(const char *text) {
  // Accepts one to five digits whose value is 1 to 65535: "7777" passes, "0", "65536", "+80" and
  // "" fail.
  if (!text || !*text || strlen(text) > 5) return false;
  for (const char *c = text; *c; c++)
    if (*c < '0' || *c > '9') return false;
  const long v = strtol(text, nullptr, 10);
  return v >= 1 && v <= 65535;
}

bool np_create_lobby_enabled(const LauncherModel *model) {
  const LauncherNetplayState *s = launcher_netplay_state();
  // Hosting needs a valid port, a real advertised address rather than the placeholder texts, and a
  // disc the model accepts for netplay.
  return np_port_text_valid(s->preferred_port) && s->advertised[0] && strcmp(s->advertised, "Unavailable") &&
         strcmp(s->advertised, "Detecting...") && launcher_model_netplay_disc_ok(model);
}

bool np_join_direct_enabled(void) {
  const LauncherNetplayState *s = launcher_netplay_state();
  // Direct join needs only a non-empty host and a valid port; the host text itself is not checked.
  return s->direct_host[0] && np_port_text_valid(s->direct_port);
}

void np_create_lobby(LauncherModel *model) {
  const RecompNetplayTable *t = np_table(model);
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  // A refused lobby name is reported in the host dialog before any port is probed or lobby
  // created.
  if (s->host_lobby_name[0] && t->name_refused && t->name_refused(t->user, s->host_lobby_name))
    return np_set_text(s->host_message, "That lobby name can't be used. Please rename the lobby.");
  if (!launcher_model_netplay_disc_ok(model)) return np_set_text(s->host_status, "Disc TOC not valid for netplay.");
  if (!t->create_lobby) return;
  const bool lan = s->mode == kNetplayModeLan;
  // Online hosting connects to the lobby server first; LAN hosting skips the server.
  if (!lan) np_connect_and_list(model);
  const char *port = s->preferred_port[0] ? s->preferred_port : "7777";
  char endpoint[96];
  snprintf(endpoint, sizeof(endpoint), "%s:%s", s->advertised[0] ? s->advertised : "127.0.0.1", port);
  if (lan) {
    // LAN needs the exact port free; online looks for a free port starting at the preferred one,
    // with 32 passed as the search span, and rewrites the endpoint's port to the one found.
    if (!launcher_udp_port_available(atoi(port))) {
      snprintf(s->host_status, sizeof(s->host_status),
               "Port %s is already in use. Choose a different port for this LAN lobby.", port);
      return;
    }
  } else {
    const int free_port = launcher_udp_find_free_port(atoi(port), 32);
    if (free_port < 0 || launcher_endpoint_set_port(endpoint, sizeof(endpoint), free_port) != 0) {
      snprintf(s->host_status, sizeof(s->host_status), "No free UDP port near %s. Try again.", port);
      return;
    }
  }
  // Room size is clamped to 2 through the transport limit, with the limit floored at 2: size 0
  // becomes 2, size 10 with limit 8 becomes 8.
  s->room_size = clamp(s->room_size, 2, room_limit(model, lan) > 2 ? room_limit(model, lan) : 2);
  // Rollback, prediction and delay are pushed before the lobby exists so it is created with them.
  if (t->set_rollback) t->set_rollback(t->user, s->rollback ? 1 : 0);
  if (t->set_prediction) t->set_prediction(t->user, s->prediction);
  if (t->set_input_delay) t->set_input_delay(t->user, s->input_delay);
  const int r = t->create_lobby(t->user, s->host_lobby_name[0] ? s->host_lobby_name : "Netplay Lobby", endpoint,
                                s->host_password, &model->settings, lan ? 1 : 0, s->room_size);
  endpoint[sizeof(endpoint) - 1] = 0;  // the service rewrites it
  // On success the port actually used is read back from the rewritten endpoint, saved with the
  // address, and the room is marked LAN also when an online host is not connected.
  if (r == 0) {
    snprintf(s->preferred_port, sizeof(s->preferred_port), "%d", launcher_endpoint_port(endpoint));
    np_set_text(s->room_address, endpoint);
    np_set_text(s->preferred, s->advertised);
    np_save_network_settings(model);
    s->room_lan = lan || !connected(t);
    s->host_open = false;
    s->host_status[0] = 0;
    return;
  }
  // -4 is the service's port-in-use answer, worded to match the transport.
  if (r == -4) {
    if (lan)
      snprintf(s->host_status, sizeof(s->host_status),
               "Port %s is already in use. Choose a different port for this LAN lobby.", port);
    else
      snprintf(s->host_status, sizeof(s->host_status), "No free UDP port near %s. Try again.", port);
    return;
  }
  np_set_text(s->host_status, "Could not create lobby.");
}

void np_join_direct(LauncherModel *model) {
  const RecompNetplayTable *t = np_table(model);
  if (!t || !t->join_lobby) return;
  LauncherNetplayState *s = launcher_netplay_state();
  RecompNetplayLobby lobby;
  memset(&lobby, 0, sizeof(lobby));
  np_set_text(lobby.id, std::string("lan:") + (s->direct_host[0] ? s->direct_host : "127.0.0.1") + ":" +
                        (s->direct_port[0] ? s->direct_port : "7777"));
  char bind[64];
  if (launcher_udp_prepare_guest_bind(bind, sizeof(bind)) != 0)
    return np_set_text(s->status, "No free UDP port near 7778. Try again.");
  const int r = t->join_lobby(t->user, &lobby, s->direct_password, bind);
  // -3 means no reply at that address and -2 a wrong password; other non-zero results get a
  // combined message.
  if (r == -3)
    return np_set_text(s->status,
                    "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, "
                    "and the firewall allows the game port.");
  if (r == -2) return np_set_text(s->status, "Incorrect password.");
  if (r != 0) return np_set_text(s->status, "Could not join (lobby full, already started, or game/version mismatch).");
  s->room_lan = true;
  // The address shown skips the four-character "lan:" prefix.
  np_set_text(s->room_address, lobby.id + 4);
  // A direct lobby reports no size of its own here, so the model's LAN limit is used.
  s->room_size = launcher_model_netplay_room_max_players(model, 1);
  s->status[0] = 0;
  s->direct_open = false;
}

// [SECTION] The lobby room

LobbySnapshot np_lobby_snapshot(LauncherModel *m, const RecompNetplayTable *t) {
  // Builds one frame's view of the room: seat count, spectator range, members placed by seat,
  // counts of seated and not-ready players, and host and linked-console flags.
  LauncherNetplayState *s = launcher_netplay_state();
  LobbySnapshot snap;
  memset(&snap, 0, sizeof(snap));
  const int size = t->room_size ? t->room_size(t->user) : 0;
  // A service size above one is remembered, so a later frame where the service reports 0 or 1
  // keeps the last good size.
  if (size > 1) s->room_size = size;
  // Seats come from the service, else the remembered size, else the model's limit, then are
  // clamped to 2 through 8: all three giving 1 still yields 2.
  snap.seats = size > 1 ? size : s->room_size > 1 ? s->room_size : launcher_model_netplay_room_max_players(m, s->room_lan);
  snap.seats = snap.seats < 2 ? 2 : snap.seats > 8 ? 8 : snap.seats;
  // Spectator seats stay zero unless the service enables them; at most four are shown, and none
  // when the first spectator seat is not positive.
  snap.first_spectator = t->first_spectator_seat ? t->first_spectator_seat(t->user) : 0;
  if (t->spectators_enabled && t->spectators_enabled(t->user) && t->spectator_seats) {
    snap.spectator_seats = t->spectator_seats(t->user);
    if (snap.spectator_seats > 4) snap.spectator_seats = 4;
    if (snap.first_spectator <= 0 || snap.spectator_seats < 0) snap.spectator_seats = 0;
  }
  const int n = np_member_count(t);
  for (int i = 0; i < n; i++) {
    RecompNetplayMember mem;
    if (!np_member(t, i, &mem)) continue;
    if (!mem.name[0]) continue;
    // A spectator lands at its seat minus the first spectator seat: with spectators from seat 4,
    // seat 5 goes to slot 1; seats outside the range are dropped.
    if (mem.spectator) {
      const int k = mem.seat - snap.first_spectator;
      if (k >= 0 && k < snap.spectator_seats) {
        snap.spectators[k] = mem;
        snap.spectator_occupied[k] = true;
      }
    } else if (mem.seat >= 0 && mem.seat < 8) {
      snap.players[mem.seat] = mem;
      snap.occupied[mem.seat] = true;
    }
  }
  // Only seats inside the room's size are counted, so a member stored on seat 5 of a four-seat
  // room is not counted as seated.
  for (int i = 0; i < snap.seats; i++) {
    if (!snap.occupied[i]) continue;
    snap.seated++;
    const RecompNetplayMember &mem = snap.players[i];
    // Counts remote guests whose mods are all present but who still lack files those mods need.
    if (!mem.host && !mem.local && mem.has_mod_plan && mem.missing_mods == 0 && mem.missing_files > 0)
      snap.peers_missing_files++;
    // Non-host players without the game or with missing mods are listed as "A, B"; snprintf cuts
    // the list at the buffer's end.
    if (!mem.host && (!mem.has_game || (mem.has_mod_plan && mem.missing_mods > 0))) {
      const size_t used = strlen(snap.not_ready_names);
      snprintf(snap.not_ready_names + used, sizeof(snap.not_ready_names) - used, "%s%s", snap.not_ready ? ", " : "",
               mem.name);
      snap.not_ready++;
    }
  }
  snap.local_game_missing = !launcher_model_can_launch(m);
  snap.is_host = t->is_host && t->is_host(t->user);
  // Two linked consoles need four seats; the kind answers when the service
  // has one, else whether such lobbies are offered.
  if (snap.seats > 3) {
    // The lobby kind value 1 marks a linked lobby.
    if (t->lobby_kind) snap.linked = t->lobby_kind(t->user) == 1;
    else if (t->linked_offered) snap.linked = t->linked_offered(t->user) != 0;
  }
  return snap;
}

void np_leave_lobby(LauncherModel *m) {
  const RecompNetplayTable *t = np_table(m);
  if (!t) return;
  LauncherNetplayState *s = launcher_netplay_state();
  // Room-only flags are cleared before the service leaves, so the next room starts fresh.
  s->rom_dismissed = false;  // the next room asks for the game copy again
  s->room_lan = false;
  s->settings_open = s->mods_open = false;
  s->room_size = 0;
  if (t->leave_lobby) t->leave_lobby(t->user);
  m->view = kNetplayViewLobbies;
  // The list is marked as not yet requested on the way back to the lobby list.
  s->list_requested = false;
}

namespace {

// The member on a seat of either table, or null.
const RecompNetplayMember *member_on(const LobbySnapshot &snap, int seat, bool spectators) {
  // Spectator seats are looked up by offset from the first spectator seat, player seats directly;
  // empty or out-of-range seats give null.
  if (spectators) {
    const int k = seat - snap.first_spectator;
    return k >= 0 && k < snap.spectator_seats && snap.spectator_occupied[k] ? &snap.spectators[k] : nullptr;
  }
  return seat >= 0 && seat < 8 && snap.occupied[seat] ? &snap.players[seat] : nullptr;
}

}  // namespace

void np_seat_drop(LauncherModel *m, const RecompNetplayTable *t, const LobbySnapshot &snap, int from, int to,
                  bool to_spectators) {
  // Handles a drag from one seat to another: whether the source is a spectator seat is worked out
  // here, the target side is given by the caller.
  if (!m || !t || from == to) return;
  LauncherNetplayState *s = launcher_netplay_state();
  const bool from_spectators = snap.spectator_seats > 0 && from >= snap.first_spectator &&
                               from - snap.first_spectator < snap.spectator_seats;
  const RecompNetplayMember *moved = member_on(snap, from, from_spectators);
  if (!moved) return;
  const RecompNetplayMember *holder = member_on(snap, to, to_spectators);
  const char *prefix = to_spectators ? "S" : "P";
  // Seats are shown one-based: player seat 0 is P1, and with spectators from seat 4, seat 5 is S2.
  const int number = to_spectators ? to - snap.first_spectator + 1 : to + 1;
  // The host may only go to the spectator table when the service says it can run the match that
  // way.
  if (moved->host && to_spectators && !(t->host_may_spectate && t->host_may_spectate(t->user))) {
    np_set_text(s->status, "This room cannot run the match with the host in the spectator table.");
    return;
  }
  // Moving someone else is only sent when the local player hosts; a guest's drag of another member
  // does nothing.
  if (!moved->local) {
    if (snap.is_host && t->move_member && t->move_member(t->user, from, to) != 0)
      snprintf(s->status, sizeof(s->status), "Could not move %s to %s%d.", moved->name, prefix, number);
    return;
  }
  // Moving yourself requests an empty seat, or asks the holder to swap when the service supports
  // swaps; otherwise the seat is reported as taken.
  if (!holder) {
    if (t->request_seat && t->request_seat(t->user, to) != 0)
      snprintf(s->status, sizeof(s->status), "Could not move to %s%d (seat refused by the host).", prefix, number);
  } else if (!t->ask_swap) {
    snprintf(s->status, sizeof(s->status), "%s%d is taken.", prefix, number);
  } else if (t->ask_swap(t->user, to) != 0) {
    snprintf(s->status, sizeof(s->status), "Could not ask %s to swap seats.", holder->name);
  }
}

NpMemcardIcon np_memcard_icon(const RecompNetplayTable *t, const RecompNetplayMember &p2, bool local_is_host) {
  // A missing allow-callback counts as allowed; the card is in use only when allowed and offered;
  // the local P2 with a card can click to offer, and the host can click to allow or withdraw.
  NpMemcardIcon icon{};
  icon.allowed = !t->guest_cards_allowed || t->guest_cards_allowed(t->user) != 0;
  icon.has_card = p2.can_bring_card && p2.has_card;
  icon.in_use = icon.allowed && p2.offers_card;
  icon.clickable = (p2.local && icon.has_card) || (local_is_host && (!icon.allowed || icon.in_use));
  return icon;
}

void np_memcard_tooltip(const RecompNetplayMember &p2, const NpMemcardIcon &icon, bool local_is_host, char *buf,
                        size_t size) {
  // Cases are checked in order, so an in-use card is described before the host's off switch, an
  // older launcher, an unoffered card, or no card.
  if (icon.in_use) {
    snprintf(buf, size,
             "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this match. "
             "The host's slot-2 card is not used.%s",
             p2.name, icon.clickable ? "\nClick to turn it off." : "");
  } else if (p2.can_bring_card && !icon.allowed) {
    snprintf(buf, size, "Guest memory cards are turned off by the host — the match uses the\nhost's slot choices only.%s",
             local_is_host ? "\nClick to allow P2's card." : "");
  } else if (!p2.can_bring_card) {
    snprintf(buf, size, "%s's launcher cannot bring a memory card (older build).", p2.name);
  } else if (p2.has_card) {
    if (p2.local)
      snprintf(buf, size, "%s",
               "Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for games like "
               "Yu-Gi-Oh! where each\nplayer duels from their own card). Click to turn it on.");
    else
      snprintf(buf, size, "%s has a memory card but has not offered it. Only %s can turn\nthat on.", p2.name, p2.name);
  } else if (p2.local) {
    snprintf(buf, size, "%s",
             "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match.");
  } else {
    snprintf(buf, size, "%s has no slot-1 memory card to bring.", p2.name);
  }
}

void np_memcard_click(LauncherModel *m, const RecompNetplayTable *t, const RecompNetplayMember &p2,
                      const NpMemcardIcon &icon, bool local_is_host) {
  if (!m || !t || !icon.clickable) return;
  // The local P2 toggles the offer, passing whether the card is usable and the flipped offer
  // state; the host instead toggles guest cards.
  if (p2.local && icon.has_card) {
    // The card is usable unless its file was inspected and found unformatted.
    const RecompLauncherCHostConfig &c = m->settings;
    const bool usable =
        c.MemcardEnabled[0] && (!c.MemcardPaths[0][0] || !m->memcard_inspected[0] || m->memcard_formatted[0]);
    if (t->offer_memcard) t->offer_memcard(t->user, usable ? 1 : 0, p2.offers_card ? 0 : 1);
  } else if (local_is_host && t->allow_guest_cards) {
    t->allow_guest_cards(t->user, icon.in_use ? 0 : 1);
  }
}

std::string np_files_labels(const LauncherModel *m, const char *list) {
  // Turns a ';' list of "package/feature/id" items into display labels joined by ", ", swapping
  // each id for the matching resource label when the mod provider has one: "pkg/feat/rom1;x" gives
  // "label, x".
  std::string out;
  const RecompLauncherCModProvider *p = m ? m->mod_provider : nullptr;
  const std::string text = list ? list : "";
  size_t start = 0;
  // The loop runs through the end index so the last item is read, and empty items from ";;" are
  // skipped.
  while (start <= text.size()) {
    const size_t end = std::min(text.find(';', start), text.size());
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const size_t a = item.find('/'), b = a == std::string::npos ? a : item.find('/', a + 1);
    // Items without two slashes are shown whole; otherwise the text after the second slash is the
    // default label.
    std::string label = b == std::string::npos ? item : item.substr(b + 1);
    if (b != std::string::npos && p && p->feature_resource_count && p->feature_resource_get) {
      const std::string pkg = item.substr(0, a), feat = item.substr(a + 1, b - a - 1);
      const int n = p->feature_resource_count(p->user_data, pkg.c_str(), feat.c_str());
      for (int i = 0; i < n; i++) {
        RecompLauncherCModResource r;
        memset(&r, 0, sizeof(r));
        if (!p->feature_resource_get(p->user_data, pkg.c_str(), feat.c_str(), i, &r)) continue;
        // Both provider strings are cut at their last byte before comparing.
        r.id[sizeof(r.id) - 1] = r.label[sizeof(r.label) - 1] = 0;
        if (label == r.id && r.label[0]) {
          label = r.label;
          break;
        }
      }
    }
    out += (out.empty() ? "" : ", ") + label;
  }
  return out;
}

const char *np_bios_note(const LobbySnapshot &snap, bool *warn) {
  // Looks only at seated players inside the room's size; nothing is returned when nobody or no
  // host is seated.
  bool any = false, host_seated = false, host_open_bios = false, all_agree = true;
  for (int i = 0; i < snap.seats && i < 8; i++) {
    if (!snap.occupied[i]) continue;
    const RecompNetplayMember &p = snap.players[i];
    any = true;
    if (!p.reports_bios || !p.has_bios_dump) all_agree = false;
    if (p.host) {
      host_seated = true;
      // The host counts as using the open firmware when it does not report firmware at all or says
      // it runs it.
      host_open_bios = !p.reports_bios || p.runs_open_bios;
    }
  }
  // The warning flag is cleared up front and set only for the case where someone lacks the dump.
  if (warn) *warn = false;
  if (!any || !host_seated) return nullptr;
  if (host_open_bios)
    return "Host has selected OpenBIOS for this session.\nNote: Save states are not cross compatible with SCPH1001 and "
           "OpenBIOS sessions";
  if (all_agree)
    return "All users agree on proprietary BIOS SCPH1001.bin for this session.\nNote: Save states are not cross "
           "compatible with SCPH1001 and OpenBIOS sessions";
  if (warn) *warn = true;
  return "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.\nNote: Save states are not "
         "cross compatible with SCPH1001 and OpenBIOS sessions";
}

// [SECTION] Chat and moderation

bool np_chat_send(LauncherModel *model, bool lobby, char *input, size_t size) {
  const RecompNetplayTable *t = np_table(model);
  // Picks the lobby or server chat sender; whitespace-only input is not sent and left as typed.
  if (!t || !input || !size) return false;
  auto send = lobby ? t->lobby_chat_send : t->server_chat_send;
  if (!send) return false;
  // strnlen bounds the read, so input without a terminator is read only up to size.
  std::string line(input, strnlen(input, size));
  const size_t b = line.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return false;  // blanks only: nothing to say
  // Outer spaces, tabs and line breaks are trimmed: "  hi \n" sends "hi".
  line = line.substr(b, line.find_last_not_of(" \t\r\n") - b + 1);
  char restored[1024];
  emoji_restore(line.c_str(), restored);
  LauncherNetplayState *s = launcher_netplay_state();
  if (send(t->user, restored) != 0) {
    np_set_text(s->status, lobby ? "Chat is not available in this room." : "Server chat is not available right now.");
    return false;
  }
  // The input is cleared only after a successful send, so a failed line stays for another try.
  input[0] = 0;
  return true;
}

bool np_chat_line_shown(const RecompNetplayChatMessage *msg) {
  // System and own lines always show; others are hidden when their sender is on the ignore list.
  return msg->system || msg->own || !recomp_moderation_is_ignored(msg->sender_account);
}

void np_push_blocked(LauncherModel *model, const RecompNetplayTable *table) {
  // Sends the blocked-account list on the first connected pass and whenever it changes afterwards.
  if (!model || !table || !table->set_blocked) return;
  LauncherNetplayState *s = launcher_netplay_state();
  // Losing the connection forgets what was sent, so the next connection sends the list again.
  if (!connected(table)) {
    s->was_connected = false;
    s->blocked_last[0] = 0;
    return;
  }
  char list[sizeof(s->blocked_last)];
  // The list is given one byte less than the buffer, and the last byte is forced to a terminator.
  recomp_moderation_blocked_list(list, (int)sizeof(list) - 1);
  list[sizeof(list) - 1] = 0;
  if (!s->was_connected || strcmp(list, s->blocked_last) != 0) {
    table->set_blocked(table->user, list);
    memcpy(s->blocked_last, list, sizeof(list));
    s->was_connected = true;
  }
}
