/* The netplay service table a host may hand the launcher, with the fixed
 * records its slots fill. The table is a user pointer followed by function
 * slots: slot n lies n pointer widths from the start and every call gets the
 * user pointer first. Any slot may be null; the screens test each one before
 * calling it. Records are zeroed by the caller before a fill, and every text
 * field of a filled record is cut to its width by the screens before use,
 * since a service may fill one to the last byte.
 *
 * The layout is shared with `RecompLauncherCNetplayCallbacks` (the seed's
 * untyped view of the same 128 slots); sizes and offsets are pinned below
 * because services built elsewhere fill these records byte for byte.
 * Compiles as C11 and C++. */
#ifndef CORVANE_LAUNCHER_NETPLAY_TABLE_H
#define CORVANE_LAUNCHER_NETPLAY_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "title/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A lobby of the list (slot 10). The id begins "lan:" for LAN / Direct IP. */
typedef struct RecompNetplayLobby {
  /* The 40-byte id comes first, so name starts at offset 40, as pinned below. The whole lobby
     record is 236 bytes. */
  char id[40];
  char name[160];
  /* Every member is char or int32_t, so the four counts sit at 200, 204, 208 and 212 with no
     padding between them. */
  int32_t players;
  int32_t max_players;
  int32_t has_password;
  int32_t latency_ms; /* negative: unknown */
  int32_t link_kind;  /* 1: linked consoles */
  /* A fixed four-byte text at offset 220, holding three characters once cut to its width. */
  char country[4];
  /* The three spectator fields close the record at offsets 224, 228 and 232. */
  int32_t spectators_allowed;
  int32_t spectator_seats;
  int32_t spectators_present;
} RecompNetplayLobby;

/* A member of the joined room (slot 19). An empty name: no member. */
typedef struct RecompNetplayMember {
  /* seat comes first, which puts name at offset 4 and account_id at 68. */
  int32_t seat;
  char name[64];
  /* 40 bytes, the same width as the moderation list's ids. An empty name, not an empty account id,
     marks a row with no member. */
  char account_id[40];
  /* Eleven four-byte fields follow, from has_game at 108 through offers_card at 148. Each one is
     pinned below. */
  int32_t has_game;
  int32_t host;
  int32_t latency_ms; /* negative: unknown */
  int32_t local;
  int32_t reports_bios;
  int32_t has_bios_dump;
  int32_t runs_open_bios;
  int32_t spectator;
  int32_t can_bring_card;
  int32_t has_card;
  int32_t offers_card;
  char country[4];
  /* The three counts sit at 156, 160 and 164. The 256-byte list at 168 ends the 424-byte record. */
  int32_t has_mod_plan;
  int32_t missing_mods;
  int32_t missing_files;
  char missing_file_list[256]; /* "package/feature/resource" items joined by ";" */
} RecompNetplayMember;

/* A player online on the lobby server (slot 85). */
typedef struct RecompNetplayOnlinePlayer {
  /* The four texts sit at offsets 0, 64, 104 and 108. The three int32_t fields fill bytes 172 to
     184. */
  char name[64];
  char account_id[40];
  char country[4];
  char location[64];
  int32_t in_lobby;
  /* Of the three flags, only in_lobby and is_me are pinned below; hosting lies between them at
     176. */
  int32_t hosting;
  int32_t is_me;
} RecompNetplayOnlinePlayer;

/* One line of the server or lobby chat (slots 81, 87). */
typedef struct RecompNetplayChatMessage {
  /* sender, message_id and sender_account take 144 bytes together, so text starts at 144 and own
     at 400. */
  char sender[64];
  char message_id[40];
  char sender_account[40];
  char text[256];
  int32_t own;
  /* system lies at 404, between the pinned own and serial. serial at 408 is the last field of the
     412-byte record. */
  int32_t system;
  int32_t serial; /* grows with every new message */
} RecompNetplayChatMessage;

/* One package of the lobby's mod plan (slot 58). */
typedef struct RecompNetplayModPlanRow {
  /* Texts of 96, 32 and 64 bytes put installed at offset 192 and status at 196. */
  char id[96];
  char version[32];
  char name[64];
  int32_t installed;
  char status[96]; /* containing "image": the mod targets another dump */
  int32_t builtin;
  /* Four explicit bytes after builtin keep host_runs at offset 300. Every member is char, uint8_t
     or int32_t, so no padding is added on its own. */
  uint8_t reserved[4];
  char host_runs[192];  /* lines separated by line feeds */
  /* features ends the 684-byte row at offset 492 + 192. */
  char features[192];   /* feature ids joined by "," */
} RecompNetplayModPlanRow;

/* An automatch queue (slot 103). */
typedef struct RecompNetplayQueue {
  /* Four texts back to back, at offsets 0, 48, 112 and 240, making 292 bytes with no integer
     fields. */
  char id[48];
  char label[64];
  char description[128];
  char release[52];
} RecompNetplayQueue;

/* A match offer of the automatch (slot 109). */
typedef struct RecompNetplayOffer {
  /* Two 64-byte texts and the four-byte country put queue at 132. latency_ms follows at 196 and
     seconds_left at 200, for 204 bytes in all. */
  char name[64];
  char handle[64];
  char country[4];
  char queue[64];
  int32_t latency_ms; /* negative: unknown */
  int32_t seconds_left;
} RecompNetplayOffer;

/* A local address (slot 28). */
typedef struct RecompNetplayAddress {
  /* Two 64-byte texts, 128 bytes in all. Only the total size is pinned. */
  char address[64];
  char label[64];
} RecompNetplayAddress;

/* A settled match (slot 27): nonzero `settled`, then the service's own bytes. */
typedef struct RecompNetplayLaunchRecord {
  /* Four bytes of settled and 244 bytes of payload make 248. That total is pinned to
     kLauncherNetplayMatchBytes at the end. */
  int32_t settled;
  uint8_t payload[244];
} RecompNetplayLaunchRecord;

/* Automatch states (slot 106) and sign-in states (slot 92). */
enum { kNetplayQueueIdle = 0, kNetplayQueued = 1, kNetplayOfferWaiting = 2, kNetplayOfferAccepted = 3 };
/* The values slot 92 returns. Both enums count up from 0, so any other value matches no name. */
enum { kNetplaySignInNone = 0, kNetplaySignInPending = 1, kNetplaySignedIn = 2, kNetplaySignInFailed = 3 };

/* The typed view of the 128 slots. Slot 0 holds the user pointer passed back as u to every call.
   Slot n sits at n pointer widths, which makes 1024 bytes in all on a 64-bit build. */
typedef struct RecompNetplayTable {
  void *user; /* 0 */
  const char * (*server_url)(void *u); /* 1 */
  void (*set_server_url)(void *u, const char *url); /* 2 */
  void (*connect)(void *u); /* 3 */
  int (*connected)(void *u); /* 4 */
  void (*service)(void *u); /* 5 */
  void (*set_player_name)(void *u, const char *name); /* 6 */
  const char * (*player_name)(void *u); /* 7 */
  void (*request_lobby_list)(void *u); /* 8 */
  int (*lobby_count)(void *u); /* 9 */
  /* Pairs with the count in slot 9. The lobby at index is written into out. */
  int (*lobby_get)(void *u, int index, RecompNetplayLobby *out); /* 10 */
  /* These two slots, like 52 and 121, write text into a caller buffer of size bytes and return an
     int. */
  int (*primary_address)(void *u, char *buf, int size); /* 11 */
  int (*public_address)(void *u, char *buf, int size); /* 12 */
  /* Takes a writable endpoint buffer, a password, the host settings record from
     title/launcher_records.h, a lan flag and a player limit. */
  int (*create_lobby)(void *u, const char *name, char *endpoint, const char *password, const RecompLauncherCHostConfig *settings, int lan, int max_players); /* 13 */
  /* Takes a lobby record of the kind slot 10 fills, a password and a bind endpoint text. */
  int (*join_lobby)(void *u, const RecompNetplayLobby *lobby, const char *password, const char *bind); /* 14 */
  void (*leave_lobby)(void *u); /* 15 */
  int (*in_lobby)(void *u); /* 16 */
  int (*is_host)(void *u); /* 17 */
  int (*member_count)(void *u); /* 18 */
  /* Pairs with the count in slot 18. A row whose name is empty stands for no member. */
  int (*member_get)(void *u, int index, RecompNetplayMember *out); /* 19 */
  int (*move_member)(void *u, int from_seat, int to_seat); /* 20 */
  /* Reserved slots take no arguments. They only hold places so that later slots keep their
     numbers. */
  void (*reserved_21)(void); /* 21 */
  void (*reserved_22)(void); /* 22 */
  void (*set_mods_agreed)(void *u, int agreed); /* 23 */
  int (*start_match)(void *u, const RecompLauncherCHostConfig *settings); /* 24 */
  int (*match_ready)(void *u); /* 25 */
  void (*finish_handoff)(void *u); /* 26 */
  /* Fills a launch record whose settled field becomes nonzero once the match is settled. */
  int (*settle_match)(void *u, RecompNetplayLaunchRecord *out); /* 27 */
  int (*address_get)(void *u, int index, RecompNetplayAddress *out); /* 28 */
  void (*kick)(void *u, int seat); /* 29 */
  const char * (*last_error)(void *u); /* 30 */
  void (*clear_error)(void *u); /* 31 */
  int (*input_delay)(void *u); /* 32 */
  void (*set_input_delay)(void *u, int frames); /* 33 */
  int (*host_flag_a)(void *u); /* 34 */
  void (*reserved_35)(void); /* 35 */
  int (*room_size)(void *u); /* 36 */
  int (*host_flag_b)(void *u); /* 37 */
  void (*reserved_38)(void); /* 38 */
  int (*rollback)(void *u); /* 39 */
  void (*set_rollback)(void *u, int on); /* 40 */
  int (*prediction)(void *u); /* 41 */
  void (*set_prediction)(void *u, int frames); /* 42 */
  int (*multitap_analog)(void *u); /* 43 */
  void (*set_multitap_analog)(void *u, int on); /* 44 */
  int (*connecting)(void *u); /* 45 */
  void (*reserved_46)(void); /* 46 */
  void (*reserved_47)(void); /* 47 */
  void (*reserved_48)(void); /* 48 */
  void (*reserved_49)(void); /* 49 */
  void (*cancel_downloads)(void *u); /* 50 */
  int (*download_progress)(void *u); /* 51 */
  int (*transfer_error)(void *u, char *buf, int size); /* 52 */
  int (*linked_offered)(void *u); /* 53 */
  int (*lobby_kind)(void *u); /* 54 */
  void (*set_lobby_kind)(void *u, int kind); /* 55 */
  void (*plan_changed)(void *u); /* 56 */
  int (*plan_row_count)(void *u); /* 57 */
  int (*plan_row_get)(void *u, int index, RecompNetplayModPlanRow *out); /* 58 */
  int (*missing_mod_count)(void *u); /* 59 */
  int (*download_all)(void *u); /* 60 */
  int (*downloads_supported)(void *u); /* 61 */
  int (*download_row)(void *u, int index); /* 62 */
  int (*row_progress)(void *u, int index); /* 63 */
  int (*request_seat)(void *u, int seat); /* 64 */
  int (*ask_swap)(void *u, int seat); /* 65 */
  /* Has two outputs: a name buffer and a seat written through the pointer. */
  int (*incoming_swap)(void *u, char *name64, int *seat); /* 66 */
  void (*answer_swap)(void *u, int accept); /* 67 */
  int (*swap_result)(void *u); /* 68 */
  void (*swap_ack)(void *u); /* 69 */
  int (*spectators_allowed)(void *u); /* 70 */
  void (*set_spectators_allowed)(void *u, int on); /* 71 */
  int (*spectators_enabled)(void *u); /* 72 */
  int (*spectator_seats)(void *u); /* 73 */
  void (*reserved_74)(void); /* 74 */
  void (*reserved_75)(void); /* 75 */
  int (*first_spectator_seat)(void *u); /* 76 */
  void (*offer_memcard)(void *u, int usable, int on); /* 77 */
  int (*guest_cards_allowed)(void *u); /* 78 */
  void (*allow_guest_cards)(void *u, int on); /* 79 */
  int (*lobby_chat_count)(void *u); /* 80 */
  int (*lobby_chat_get)(void *u, int index, RecompNetplayChatMessage *out); /* 81 */
  int (*lobby_chat_send)(void *u, const char *text); /* 82 */
  int (*host_may_spectate)(void *u); /* 83 */
  int (*online_count)(void *u); /* 84 */
  int (*online_get)(void *u, int index, RecompNetplayOnlinePlayer *out); /* 85 */
  int (*server_chat_count)(void *u); /* 86 */
  int (*server_chat_get)(void *u, int index, RecompNetplayChatMessage *out); /* 87 */
  int (*server_chat_send)(void *u, const char *text); /* 88 */
  int (*name_refused)(void *u, const char *name); /* 89 */
  int (*signin_offered)(void *u); /* 90 */
  int (*start_signin)(void *u); /* 91 */
  int (*signin_state)(void *u); /* 92 */
  const char * (*account_name)(void *u); /* 93 */
  const char * (*account_handle)(void *u); /* 94 */
  const char * (*signin_error)(void *u); /* 95 */
  void (*sign_out)(void *u); /* 96 */
  int (*set_account_name)(void *u, const char *name); /* 97 */
  /* Passes count message ids as an array of texts, together with a reason and a note. */
  int (*report)(void *u, const char *const *message_ids, int count, const char *reason, const char *note); /* 98 */
  /* All ids arrive as one text rather than as an array. */
  void (*set_blocked)(void *u, const char *ids); /* 99 */
  void (*set_transport)(void *u, int transport); /* 100 */
  int (*automatch_offered)(void *u); /* 101 */
  int (*queue_count)(void *u); /* 102 */
  int (*queue_get)(void *u, int index, RecompNetplayQueue *out); /* 103 */
  int (*join_queue)(void *u, const char *queue_id); /* 104 */
  void (*leave_queue)(void *u); /* 105 */
  int (*automatch_state)(void *u); /* 106 */
  int (*seconds_queued)(void *u); /* 107 */
  int (*players_waiting)(void *u); /* 108 */
  int (*offer_get)(void *u, RecompNetplayOffer *out); /* 109 */
  void (*answer_offer)(void *u, int accept); /* 110 */
  const char * (*automatch_status)(void *u); /* 111 */
  int (*connection_type_count)(void *u); /* 112 */
  /* Returns a text and writes an int through value. Slots 114 and 115 read and set the chosen
     value. */
  const char * (*connection_type_get)(void *u, int index, int *value); /* 113 */
  int (*connection_type)(void *u); /* 114 */
  void (*set_connection_type)(void *u, int value); /* 115 */
  int (*room_size_answer)(void *u, int lan); /* 116 */
  int (*rollback_default)(void *u, int players); /* 117 */
  int (*parse_launch_record)(void *u, const char *record, char *message, int message_size); /* 118: 0 accepted */
  int (*host_relay)(void *u); /* 119 */
  int (*set_host_relay)(void *u, int on); /* 120 */
  int (*relay_description)(void *u, char *buf, int size); /* 121 */
  void (*set_can_launch)(void *u, int can); /* 122 */
  int (*relay_wording)(void *u); /* 123 */
  int (*relay_prepare)(void *u, int on); /* 124 */
  void (*reserved_125)(void); /* 125 */
  void (*reserved_126)(void); /* 126 */
  /* Slot 127 is the last, so the table holds exactly 128 pointer-sized slots. */
  void (*reserved_127)(void); /* 127 */
} RecompNetplayTable;

#ifdef __cplusplus
}
/* C++ spells the check static_assert and C11 spells it _Static_assert, so every check below works
   in both languages. */
#define NP_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define NP_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* Compares a field's byte offset with n pointer widths. Inserting, removing or resizing a field
   fails the build at the first slot it moves, with the message "slot n moved". */
#define NP_SLOT(field, n) \
  NP_STATIC_ASSERT(offsetof(RecompNetplayTable, field) == (n) * sizeof(void *), "slot " #n " moved")
/* Every slot from 0 through 127 is checked, reserved ones included. */
NP_SLOT(user, 0);
NP_SLOT(server_url, 1);
NP_SLOT(set_server_url, 2);
NP_SLOT(connect, 3);
NP_SLOT(connected, 4);
NP_SLOT(service, 5);
NP_SLOT(set_player_name, 6);
NP_SLOT(player_name, 7);
NP_SLOT(request_lobby_list, 8);
NP_SLOT(lobby_count, 9);
NP_SLOT(lobby_get, 10);
NP_SLOT(primary_address, 11);
NP_SLOT(public_address, 12);
NP_SLOT(create_lobby, 13);
NP_SLOT(join_lobby, 14);
NP_SLOT(leave_lobby, 15);
NP_SLOT(in_lobby, 16);
NP_SLOT(is_host, 17);
NP_SLOT(member_count, 18);
NP_SLOT(member_get, 19);
NP_SLOT(move_member, 20);
NP_SLOT(reserved_21, 21);
NP_SLOT(reserved_22, 22);
NP_SLOT(set_mods_agreed, 23);
NP_SLOT(start_match, 24);
NP_SLOT(match_ready, 25);
NP_SLOT(finish_handoff, 26);
NP_SLOT(settle_match, 27);
NP_SLOT(address_get, 28);
NP_SLOT(kick, 29);
NP_SLOT(last_error, 30);
NP_SLOT(clear_error, 31);
NP_SLOT(input_delay, 32);
NP_SLOT(set_input_delay, 33);
NP_SLOT(host_flag_a, 34);
NP_SLOT(reserved_35, 35);
NP_SLOT(room_size, 36);
NP_SLOT(host_flag_b, 37);
NP_SLOT(reserved_38, 38);
NP_SLOT(rollback, 39);
NP_SLOT(set_rollback, 40);
NP_SLOT(prediction, 41);
NP_SLOT(set_prediction, 42);
NP_SLOT(multitap_analog, 43);
NP_SLOT(set_multitap_analog, 44);
NP_SLOT(connecting, 45);
NP_SLOT(reserved_46, 46);
NP_SLOT(reserved_47, 47);
NP_SLOT(reserved_48, 48);
NP_SLOT(reserved_49, 49);
NP_SLOT(cancel_downloads, 50);
NP_SLOT(download_progress, 51);
NP_SLOT(transfer_error, 52);
NP_SLOT(linked_offered, 53);
NP_SLOT(lobby_kind, 54);
NP_SLOT(set_lobby_kind, 55);
NP_SLOT(plan_changed, 56);
NP_SLOT(plan_row_count, 57);
NP_SLOT(plan_row_get, 58);
NP_SLOT(missing_mod_count, 59);
NP_SLOT(download_all, 60);
NP_SLOT(downloads_supported, 61);
NP_SLOT(download_row, 62);
NP_SLOT(row_progress, 63);
NP_SLOT(request_seat, 64);
NP_SLOT(ask_swap, 65);
NP_SLOT(incoming_swap, 66);
NP_SLOT(answer_swap, 67);
NP_SLOT(swap_result, 68);
NP_SLOT(swap_ack, 69);
NP_SLOT(spectators_allowed, 70);
NP_SLOT(set_spectators_allowed, 71);
NP_SLOT(spectators_enabled, 72);
NP_SLOT(spectator_seats, 73);
NP_SLOT(reserved_74, 74);
NP_SLOT(reserved_75, 75);
NP_SLOT(first_spectator_seat, 76);
NP_SLOT(offer_memcard, 77);
NP_SLOT(guest_cards_allowed, 78);
NP_SLOT(allow_guest_cards, 79);
NP_SLOT(lobby_chat_count, 80);
NP_SLOT(lobby_chat_get, 81);
NP_SLOT(lobby_chat_send, 82);
NP_SLOT(host_may_spectate, 83);
NP_SLOT(online_count, 84);
NP_SLOT(online_get, 85);
NP_SLOT(server_chat_count, 86);
NP_SLOT(server_chat_get, 87);
NP_SLOT(server_chat_send, 88);
NP_SLOT(name_refused, 89);
NP_SLOT(signin_offered, 90);
NP_SLOT(start_signin, 91);
NP_SLOT(signin_state, 92);
NP_SLOT(account_name, 93);
NP_SLOT(account_handle, 94);
NP_SLOT(signin_error, 95);
NP_SLOT(sign_out, 96);
NP_SLOT(set_account_name, 97);
NP_SLOT(report, 98);
NP_SLOT(set_blocked, 99);
NP_SLOT(set_transport, 100);
NP_SLOT(automatch_offered, 101);
NP_SLOT(queue_count, 102);
NP_SLOT(queue_get, 103);
NP_SLOT(join_queue, 104);
NP_SLOT(leave_queue, 105);
NP_SLOT(automatch_state, 106);
NP_SLOT(seconds_queued, 107);
NP_SLOT(players_waiting, 108);
NP_SLOT(offer_get, 109);
NP_SLOT(answer_offer, 110);
NP_SLOT(automatch_status, 111);
NP_SLOT(connection_type_count, 112);
NP_SLOT(connection_type_get, 113);
NP_SLOT(connection_type, 114);
NP_SLOT(set_connection_type, 115);
NP_SLOT(room_size_answer, 116);
NP_SLOT(rollback_default, 117);
NP_SLOT(parse_launch_record, 118);
NP_SLOT(host_relay, 119);
NP_SLOT(set_host_relay, 120);
NP_SLOT(relay_description, 121);
NP_SLOT(set_can_launch, 122);
NP_SLOT(relay_wording, 123);
NP_SLOT(relay_prepare, 124);
NP_SLOT(reserved_125, 125);
NP_SLOT(reserved_126, 126);
NP_SLOT(reserved_127, 127);
#undef NP_SLOT
/* The untyped view from title/launcher_records.h must be the same size, so the two views cannot
   drift apart by whole slots. */
NP_STATIC_ASSERT(sizeof(RecompNetplayTable) == sizeof(RecompLauncherCNetplayCallbacks),
                 "the typed and the untyped table are one layout");

/* Pins one record field at a byte offset. The failure message names the type and the field. */
#define NP_AT(type, field, offset) \
  NP_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " moved")
/* Sizes are checked as well as offsets, so growing the last field or adding one at the end also
   fails the build. */
NP_STATIC_ASSERT(sizeof(RecompNetplayLobby) == 236, "lobby record");
NP_AT(RecompNetplayLobby, name, 40);
NP_AT(RecompNetplayLobby, players, 200);
NP_AT(RecompNetplayLobby, max_players, 204);
NP_AT(RecompNetplayLobby, has_password, 208);
NP_AT(RecompNetplayLobby, latency_ms, 212);
NP_AT(RecompNetplayLobby, link_kind, 216);
NP_AT(RecompNetplayLobby, country, 220);
NP_AT(RecompNetplayLobby, spectators_allowed, 224);
NP_AT(RecompNetplayLobby, spectator_seats, 228);
NP_AT(RecompNetplayLobby, spectators_present, 232);
/* 424 bytes: seat, two texts, eleven flags, the country, three counts and the 256-byte list. */
NP_STATIC_ASSERT(sizeof(RecompNetplayMember) == 424, "member record");
NP_AT(RecompNetplayMember, name, 4);
NP_AT(RecompNetplayMember, account_id, 68);
NP_AT(RecompNetplayMember, has_game, 108);
NP_AT(RecompNetplayMember, host, 112);
NP_AT(RecompNetplayMember, latency_ms, 116);
NP_AT(RecompNetplayMember, local, 120);
NP_AT(RecompNetplayMember, reports_bios, 124);
NP_AT(RecompNetplayMember, has_bios_dump, 128);
NP_AT(RecompNetplayMember, runs_open_bios, 132);
NP_AT(RecompNetplayMember, spectator, 136);
NP_AT(RecompNetplayMember, can_bring_card, 140);
NP_AT(RecompNetplayMember, has_card, 144);
NP_AT(RecompNetplayMember, offers_card, 148);
NP_AT(RecompNetplayMember, country, 152);
NP_AT(RecompNetplayMember, has_mod_plan, 156);
NP_AT(RecompNetplayMember, missing_mods, 160);
NP_AT(RecompNetplayMember, missing_files, 164);
NP_AT(RecompNetplayMember, missing_file_list, 168);
/* 184 bytes. hosting is not pinned on its own; it is held in place by in_lobby and is_me around
   it. */
NP_STATIC_ASSERT(sizeof(RecompNetplayOnlinePlayer) == 184, "online player record");
NP_AT(RecompNetplayOnlinePlayer, account_id, 64);
NP_AT(RecompNetplayOnlinePlayer, country, 104);
NP_AT(RecompNetplayOnlinePlayer, location, 108);
NP_AT(RecompNetplayOnlinePlayer, in_lobby, 172);
NP_AT(RecompNetplayOnlinePlayer, is_me, 180);
/* 412 bytes. system is not pinned on its own, but own and serial fix it at 404. */
NP_STATIC_ASSERT(sizeof(RecompNetplayChatMessage) == 412, "chat message record");
NP_AT(RecompNetplayChatMessage, message_id, 64);
NP_AT(RecompNetplayChatMessage, sender_account, 104);
NP_AT(RecompNetplayChatMessage, text, 144);
NP_AT(RecompNetplayChatMessage, own, 400);
NP_AT(RecompNetplayChatMessage, serial, 408);
/* 684 bytes, including the four reserved bytes before host_runs. */
NP_STATIC_ASSERT(sizeof(RecompNetplayModPlanRow) == 684, "mod-plan row");
NP_AT(RecompNetplayModPlanRow, version, 96);
NP_AT(RecompNetplayModPlanRow, name, 128);
NP_AT(RecompNetplayModPlanRow, installed, 192);
NP_AT(RecompNetplayModPlanRow, status, 196);
NP_AT(RecompNetplayModPlanRow, builtin, 292);
NP_AT(RecompNetplayModPlanRow, host_runs, 300);
NP_AT(RecompNetplayModPlanRow, features, 492);
/* 292 bytes. The first field, id, needs no check because it sits at offset 0. */
NP_STATIC_ASSERT(sizeof(RecompNetplayQueue) == 292, "automatch queue record");
NP_AT(RecompNetplayQueue, label, 48);
NP_AT(RecompNetplayQueue, description, 112);
NP_AT(RecompNetplayQueue, release, 240);
/* 204 bytes. All fields after the name are pinned. */
NP_STATIC_ASSERT(sizeof(RecompNetplayOffer) == 204, "match offer record");
NP_AT(RecompNetplayOffer, handle, 64);
NP_AT(RecompNetplayOffer, country, 128);
NP_AT(RecompNetplayOffer, queue, 132);
NP_AT(RecompNetplayOffer, latency_ms, 196);
NP_AT(RecompNetplayOffer, seconds_left, 200);
/* Only the size is checked, since two 64-byte texts leave label no other offset than 64. */
NP_STATIC_ASSERT(sizeof(RecompNetplayAddress) == 128, "address record");
/* The launch record must be exactly the match size that the records header defines, which is 248
   bytes as laid out above. */
NP_STATIC_ASSERT(sizeof(RecompNetplayLaunchRecord) == kLauncherNetplayMatchBytes, "launch record");
#undef NP_AT
#undef NP_STATIC_ASSERT

#endif
