// The launcher's netplay screens: the mode choice, sign-in and lobby browser
// views, the lobby room, their dialogs, chat and moderation, and the network
// settings file. Everything reaches the network through the netplay service
// table of the seed; without one (this edition) every entry point returns at
// its check for the table and nothing is drawn.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_table.h"
#include "launcher/launcher_theme.h"

// Views of the main window owned here.
enum { kNetplayViewLobbies = 3, kNetplayViewRoom = 7, kNetplayViewMode = 8, kNetplayViewSignIn = 9 };
enum { kNetplayModeLan = 1, kNetplayModeOnline = 2 };

constexpr const char *kNpNetworkSettingsPath = "saves/netplay/network settings";

// The screens' own state (file-level, one per process).
struct LauncherNetplayState {
  int32_t mode;
  char status[160];
  bool list_requested;
  int32_t selected_lobby;
  char join_password[64];
  RecompNetplayAddress addresses[8];
  int32_t address_count;
  char advertised[64], preferred[64], preferred_port[16];
  char lobby_url[256];
  bool host_relay;
  bool settings_loaded, defaults_taken;
  // The room.
  bool room_lan;
  char room_address[96];
  int32_t room_size;
  bool rollback, manual_delay, manual_prediction;
  int32_t input_delay, prediction;
  bool settings_open, mods_open, settings_synced;
  bool rom_dismissed;  // "Game ROM needed" put off until the copy is present or the room is left
  // Dialogs.
  bool name_open, network_open, host_open, join_open, direct_open, queue_open, offer_open;
  bool list_open, report_open, name_prompted;
  char name_edit[64], name_message[128];
  char host_lobby_name[96], host_password[64], host_message[128], host_status[160];
  char direct_host[64], direct_port[16], direct_password[64];
  int32_t offer_seen_state;
  // Chat: input text, last serial seen and the refocus flag of each chat.
  char server_input[256], lobby_input[256];
  int32_t server_serial, lobby_serial;
  bool server_refocus, lobby_refocus;
  // Moderation.
  char report_id[40], report_sender[64], report_note[512], report_error[128];
  int32_t report_reason;
  char blocked_last[10496];
  bool was_connected;
  float quiet_signin_since, signin_waiting_since;
};

LauncherNetplayState *launcher_netplay_state(void);
// Back to the first-run state (tests).
void launcher_netplay_reset(void);

// The model's table when netplay is on, else null.
const RecompNetplayTable *np_table(const LauncherModel *model);

// [SECTION] Errors, launch, join, lobby list, addresses
void np_ingest_last_error(LauncherModel *model, const RecompNetplayTable *table);
// The text for an error code (null for an empty code); `table` words the
// relay and cooldown texts.
const char *np_error_text(const char *code, const RecompNetplayTable *table, char *buf, size_t size);
void np_try_launch(LauncherModel *model);
void np_join_selected(LauncherModel *model);
void np_connect_and_list(LauncherModel *model);
void np_refresh_lobby_list(LauncherModel *model);
void np_refresh_host_ip(LauncherModel *model);

// [SECTION] Network settings file
void np_save_network_settings(LauncherModel *model);
void np_load_network_settings(LauncherModel *model);

// [SECTION] Match settings
// The host's automatic input delay for the highest peer latency.
int np_auto_input_delay(int latency_ms, bool rollback);
int np_auto_prediction(int delay);
// PLAY in the room: settings to the table, then the start.
void np_host_play(LauncherModel *model);
// A port text of digits only with a value 1-65535.
bool np_port_text_valid(const char *text);
bool np_create_lobby_enabled(const LauncherModel *model);
bool np_join_direct_enabled(void);
void np_create_lobby(LauncherModel *model);
void np_join_direct(LauncherModel *model);

// [SECTION] The lobby room
// What the room shows, read from the table once per frame.
struct LobbySnapshot {
  RecompNetplayMember players[8];
  bool occupied[8];
  RecompNetplayMember spectators[4];
  bool spectator_occupied[4];
  int seats, spectator_seats, first_spectator, seated, not_ready, peers_missing_files;
  char not_ready_names[160];
  bool local_game_missing, is_host, linked;
};
LobbySnapshot np_lobby_snapshot(LauncherModel *model, const RecompNetplayTable *table);
// Leave Lobby: the room's flags are cleared, the service leaves and the list
// is shown (and asked for) again.
void np_leave_lobby(LauncherModel *model);
// A member dragged from `from_seat` onto seat `to_seat` of the player or the
// spectator table: the host moves others, a player asks for a free seat or a
// swap; refusals go to the status line.
void np_seat_drop(LauncherModel *model, const RecompNetplayTable *table, const LobbySnapshot &snap, int from_seat,
                  int to_seat, bool to_spectators);

// The PlayStation room's memory-card icon on P2's row.
struct NpMemcardIcon {
  bool allowed;    // guest cards allowed by the host
  bool has_card;   // P2's launcher can bring a card and has one
  bool in_use;     // allowed and offered
  bool clickable;  // P2 may offer it, or the host may switch it
};
NpMemcardIcon np_memcard_icon(const RecompNetplayTable *table, const RecompNetplayMember &p2, bool local_is_host);
void np_memcard_tooltip(const RecompNetplayMember &p2, const NpMemcardIcon &icon, bool local_is_host, char *buf,
                        size_t size);
// A click on a clickable icon: P2 offers or withdraws the card, the host
// allows or turns off P2's card.
void np_memcard_click(LauncherModel *model, const RecompNetplayTable *table, const RecompNetplayMember &p2,
                      const NpMemcardIcon &icon, bool local_is_host);
// A member's missing-file list ("package/feature/resource" items joined by
// ";") as the files' labels joined by ", ": the local mod provider names a
// resource it knows, else its id stands.
std::string np_files_labels(const LauncherModel *model, const char *list);
// The firmware note under the seats (null when none applies); `warn` is set
// when it is a warning.
const char *np_bios_note(const LobbySnapshot &snap, bool *warn);

// [SECTION] Chat and moderation
// Sends one chat line (blank lines are not sent); false when not sent.
bool np_chat_send(LauncherModel *model, bool lobby, char *input, size_t size);
// Lines of ignored (and so of blocked) senders are hidden, one's own never.
bool np_chat_line_shown(const RecompNetplayChatMessage *msg);
void np_push_blocked(LauncherModel *model, const RecompNetplayTable *table);

// The footer's actions: Host Lobby, and automatch (join the only queue,
// choose among several, or leave while queued).
void np_open_host_dialog(LauncherModel *model);
void np_automatch_action(LauncherModel *model);

// [SECTION] Drawing (the main window calls these; each returns at once
// without the table)
void launcher_netplay_frame_start(LauncherModel *model);
void launcher_netplay_draw_view(LauncherModel *model, const LauncherTheme *theme);
void launcher_netplay_draw_footer(LauncherModel *model, const LauncherTheme *theme);
void launcher_netplay_draw_top_bar(LauncherModel *model, const LauncherTheme *theme);
void launcher_netplay_draw_dialogs(LauncherModel *model, const LauncherTheme *theme);
