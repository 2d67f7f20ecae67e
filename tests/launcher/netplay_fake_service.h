// An in-process netplay service for the lobby screens' tests: canned
// lobbies, members, chat, sign-in and automatch states and mod-plan rows,
// error codes on demand, and a log of every call with its arguments
// ("<slot>" or "<slot> <arg> <arg>..."). Any slot can be removed to show
// the screens' behaviour without it.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_netplay_table.h"

namespace testsupport {

// Copies into a fixed text field whose size comes from the array type, so it cannot be passed
// wrong. snprintf cuts long text and always ends it with a NUL.
template <size_t N>
void fake_copy(char (&dst)[N], const std::string &src) {
  snprintf(dst, N, "%s", src.c_str());
}

// Each entry the constructor sets logs its call and then answers from this object's fields,
// reached through table.user. A test sets fields before driving a screen and checks calls
// afterwards. Several setters store into the fields their getters read, so a change the screen
// makes shows in the next read.
struct FakeNetplay {
  // Zero-initialised, so any entry the constructor does not set stays null.
  RecompNetplayTable table{};
  // Grows for the life of the object; tests read it through count and args_of.
  std::vector<std::string> calls;

  // Lobby server and sign-in.
  std::string server_url = "lobby.example.test", last_error, account, handle, signin_error;
  std::string player_name;  // slot 7
  // connected answers slot 4, connecting slot 45 and signin_offered slot 90.
  bool connected = true, connecting = false, signin_offered = false;
  // sign_out (slot 96) puts signin_state back to kNetplaySignInNone; start_signin returns
  // start_signin_result without changing the state.
  int signin_state = kNetplaySignInNone, start_signin_result = 0;
  // Names for which slot 89 answers 1; the comparison is exact.
  std::vector<std::string> refused_names;
  // Lobby list and room.
  std::vector<RecompNetplayLobby> lobbies;
  std::vector<RecompNetplayMember> members;
  std::vector<RecompNetplayAddress> addresses;
  // With primary empty, slot 11 returns 0 and leaves the buffer alone; slot 12 always reports
  // public_address.
  std::string primary, public_address = "203.0.113.7";
  // Returned as they are by create (13), join (14) and start (24). move (20), request_seat (64)
  // and ask_swap (65) all share move_result.
  int create_result = 0, join_result = 0, start_result = 0, move_result = 0;
  // leave_lobby clears in_lobby. ready answers slot 25, and settled decides whether slot 27 fills
  // the record.
  bool in_lobby = false, is_host = false, ready = false, settled = true;
  uint32_t session = 4242;  // written into a settled launch record
  int room_size = 0, input_delay = 4, prediction = 8, rollback = 1, spectator_seats = 0;
  int room_size_answer = 0, rollback_default = -1;  // slots 116 and 117
  bool linked_offered = false, spectators_allowed = false, spectators_enabled = false, host_may_spectate = false;
  int lobby_kind = 0, first_spectator = 0;
  bool guest_cards = true;  // slot 78
  std::string created_endpoint;  // the endpoint as the service saw it
  std::string swap_name;         // an incoming seat-swap request while not empty
  int swap_seat = 0;
  // Players and chat.
  std::vector<RecompNetplayOnlinePlayer> online;
  std::vector<RecompNetplayChatMessage> server_chat, lobby_chat;
  // send_result serves both chat sends, slots 82 and 88.
  int send_result = 0, report_result = 0;
  // The last id list passed to slot 99.
  std::string blocked_sent;
  // Automatch.
  bool automatch = true;
  // join_queue sets queue_state to kNetplayQueued only when join_queue_result is 0, and
  // leave_queue sets it back to kNetplayQueueIdle.
  int queue_state = kNetplayQueueIdle, seconds_queued = 0, waiting = 0, join_queue_result = 0;
  std::vector<RecompNetplayQueue> queues;
  std::string automatch_status;
  // offer is handed out by slot 109 only while has_offer is true.
  bool has_offer = false;
  RecompNetplayOffer offer{};
  // Lobby mods.
  std::vector<RecompNetplayModPlanRow> plan;
  // Slot 51 returns overall_progress, which is -1 until a test sets it. download_result serves
  // both download_all and download_row.
  int missing_mods = 0, download_result = 0, overall_progress = -1;
  bool downloads = true;
  // Per-row progress for slot 63; rows past its end report -1.
  std::vector<int> row_progress;
  // Fill every text field of a record to its last byte, without a NUL.
  bool unterminated = false;

  using Slot65 = decltype(RecompNetplayTable::ask_swap);
  // Recovers the fake from the user pointer each callback receives. The pointer names this
  // object's address, which is why copying is deleted below.
  static FakeNetplay *of(void *u) { return static_cast<FakeNetplay *>(u); }
  // An empty argument string logs the bare slot number, so a call with an empty argument looks
  // like one with none.
  void rec(int slot, const std::string &args = "") {
    calls.push_back(args.empty() ? std::to_string(slot) : std::to_string(slot) + " " + args);
  }
  // Counts bare entries and entries with arguments alike. Comparing the whole number keeps slot 1
  // from counting "10" or "12 x".
  int count(int slot) const {
    int n = 0;
    const std::string a = std::to_string(slot), b = a + " ";
    for (const std::string &c : calls) n += c == a || c.compare(0, b.size(), b) == 0;
    return n;
  }
  // Returns only the argument text, so calls logged bare are left out, including those given an
  // empty argument. For example, count(6) counts set_player_name("") but args_of(6) omits it.
  std::vector<std::string> args_of(int slot) const {
    std::vector<std::string> out;
    const std::string b = std::to_string(slot) + " ";
    for (const std::string &c : calls)
      if (c.compare(0, b.size(), b) == 0) out.push_back(c.substr(b.size()));
    return out;
  }
  // Treats the table as an array of pointer-sized entries and nulls the one at that index, so the
  // index is a position in RecompNetplayTable. The screen then sees that callback as absent.
  void remove(int slot) { reinterpret_cast<void **>(&table)[slot] = nullptr; }
  // The same table viewed as the launcher's callback type, which is what a screen is given.
  const RecompLauncherCNetplayCallbacks *callbacks() const {
    return reinterpret_cast<const RecompLauncherCNetplayCallbacks *>(&table);
  }
  // Copies entry index of list into out and returns 1. A null out, or an index outside the list,
  // returns 0 and leaves out alone.
  template <typename T>
  int fill(const std::vector<T> &list, int index, T *out) {
    if (!out || index < 0 || (size_t)index >= list.size()) return 0;
    *out = list[index];
    if (unterminated) memset(out, 'W', sizeof(*out));  // hostile: no NUL anywhere
    return 1;
  }
  // The pointer is into the fake's own string and stays valid until that field changes.
  static const char *text(const std::string &s) { return s.c_str(); }

  // Each lambda captures nothing, so it converts to the plain function pointer the table holds and
  // reaches this object only through user.
  FakeNetplay() {
    RecompNetplayTable &t = table;
    t.user = this;
    t.server_url = [](void *u) { of(u)->rec(1); return text(of(u)->server_url); };
    // Stores the new URL, so slot 1 returns it afterwards.
    t.set_server_url = [](void *u, const char *url) { of(u)->rec(2, url); of(u)->server_url = url; };
    t.connect = [](void *u) { of(u)->rec(3); };
    t.connected = [](void *u) { of(u)->rec(4); return of(u)->connected ? 1 : 0; };
    t.service = [](void *u) { of(u)->rec(5); };
    // Only logs the name; slot 7 still returns player_name.
    t.set_player_name = [](void *u, const char *n) { of(u)->rec(6, n); };
    t.player_name = [](void *u) { of(u)->rec(7); return text(of(u)->player_name); };
    t.request_lobby_list = [](void *u) { of(u)->rec(8); };
    t.lobby_count = [](void *u) { of(u)->rec(9); return (int)of(u)->lobbies.size(); };
    t.lobby_get = [](void *u, int i, RecompNetplayLobby *o) { of(u)->rec(10, std::to_string(i)); return of(u)->fill(of(u)->lobbies, i, o); };
    // Writes through snprintf, so an address longer than n is cut and NUL-ended.
    t.primary_address = [](void *u, char *b, int n) {
      of(u)->rec(11);
      if (of(u)->primary.empty()) return 0;
      snprintf(b, n, "%s", of(u)->primary.c_str());
      return 1;
    };
    t.public_address = [](void *u, char *b, int n) {
      of(u)->rec(12);
      snprintf(b, n, "%s", of(u)->public_address.c_str());
      return 1;
    };
    // Logs the name, the endpoint, the password (or "-" when it is empty), the LAN flag and the
    // player limit, separated by spaces. It keeps the endpoint for tests to compare. The password
    // is read as a string, so pw must not be null.
    t.create_lobby = [](void *u, const char *name, char *endpoint, const char *pw, const RecompLauncherCHostConfig *,
                        int lan, int max) {
      of(u)->rec(13, std::string(name) + " " + endpoint + " " + (pw[0] ? pw : "-") + " " + std::to_string(lan) + " " +
                         std::to_string(max));
      of(u)->created_endpoint = endpoint;
      return of(u)->create_result;
    };
    // Logs the lobby id, the password or "-", and the bind address.
    t.join_lobby = [](void *u, const RecompNetplayLobby *l, const char *pw, const char *bind) {
      of(u)->rec(14, std::string(l->id) + " " + (pw[0] ? pw : "-") + " " + bind);
      return of(u)->join_result;
    };
    t.leave_lobby = [](void *u) { of(u)->rec(15); of(u)->in_lobby = false; };
    t.in_lobby = [](void *u) { of(u)->rec(16); return of(u)->in_lobby ? 1 : 0; };
    t.is_host = [](void *u) { of(u)->rec(17); return of(u)->is_host ? 1 : 0; };
    t.member_count = [](void *u) { of(u)->rec(18); return (int)of(u)->members.size(); };
    t.member_get = [](void *u, int i, RecompNetplayMember *o) { of(u)->rec(19, std::to_string(i)); return of(u)->fill(of(u)->members, i, o); };
    t.move_member = [](void *u, int a, int b) { of(u)->rec(20, std::to_string(a) + " " + std::to_string(b)); return of(u)->move_result; };
    t.set_mods_agreed = [](void *u, int v) { of(u)->rec(23, std::to_string(v)); };
    t.start_match = [](void *u, const RecompLauncherCHostConfig *) { of(u)->rec(24); return of(u)->start_result; };
    t.match_ready = [](void *u) { of(u)->rec(25); return of(u)->ready ? 1 : 0; };
    t.finish_handoff = [](void *u) { of(u)->rec(26); };
    // Returns 0 and leaves the record untouched unless settled is true. payload+136 being byte 140
    // places payload 4 bytes into the record.
    t.settle_match = [](void *u, RecompNetplayLaunchRecord *r) {
      of(u)->rec(27);
      if (!of(u)->settled) return 0;
      r->settled = 1;
      memcpy(r->payload + 136, &of(u)->session, sizeof(of(u)->session));  // the session number at byte 140
      return 1;
    };
    t.address_get = [](void *u, int i, RecompNetplayAddress *o) { of(u)->rec(28, std::to_string(i)); return of(u)->fill(of(u)->addresses, i, o); };
    t.kick = [](void *u, int seat) { of(u)->rec(29, std::to_string(seat)); };
    t.last_error = [](void *u) { of(u)->rec(30); return text(of(u)->last_error); };
    t.clear_error = [](void *u) { of(u)->rec(31); of(u)->last_error.clear(); };
    t.input_delay = [](void *u) { of(u)->rec(32); return of(u)->input_delay; };
    t.set_input_delay = [](void *u, int v) { of(u)->rec(33, std::to_string(v)); of(u)->input_delay = v; };
    t.room_size = [](void *u) { of(u)->rec(36); return of(u)->room_size; };
    t.rollback = [](void *u) { of(u)->rec(39); return of(u)->rollback; };
    t.set_rollback = [](void *u, int v) { of(u)->rec(40, std::to_string(v)); of(u)->rollback = v; };
    t.prediction = [](void *u) { of(u)->rec(41); return of(u)->prediction; };
    t.set_prediction = [](void *u, int v) { of(u)->rec(42, std::to_string(v)); of(u)->prediction = v; };
    t.connecting = [](void *u) { of(u)->rec(45); return of(u)->connecting ? 1 : 0; };
    t.cancel_downloads = [](void *u) { of(u)->rec(50); };
    t.download_progress = [](void *u) { of(u)->rec(51); return of(u)->overall_progress; };
    // Always reports no transfer error: an empty string and 0.
    t.transfer_error = [](void *u, char *b, int n) { of(u)->rec(52); b[0] = 0; (void)n; return 0; };
    t.plan_changed = [](void *u) { of(u)->rec(56); };
    t.plan_row_count = [](void *u) { of(u)->rec(57); return (int)of(u)->plan.size(); };
    t.plan_row_get = [](void *u, int i, RecompNetplayModPlanRow *o) { of(u)->rec(58, std::to_string(i)); return of(u)->fill(of(u)->plan, i, o); };
    t.missing_mod_count = [](void *u) { of(u)->rec(59); return of(u)->missing_mods; };
    t.download_all = [](void *u) { of(u)->rec(60); return of(u)->download_result; };
    t.downloads_supported = [](void *u) { of(u)->rec(61); return of(u)->downloads ? 1 : 0; };
    t.download_row = [](void *u, int i) { of(u)->rec(62, std::to_string(i)); return of(u)->download_result; };
    // The size_t cast turns a negative index into a huge one, so it too gets -1.
    t.row_progress = [](void *u, int i) {
      of(u)->rec(63, std::to_string(i));
      return (size_t)i < of(u)->row_progress.size() ? of(u)->row_progress[i] : -1;
    };
    t.request_seat = [](void *u, int s) { of(u)->rec(64, std::to_string(s)); return of(u)->move_result; };
    t.ask_swap = [](void *u, int s) { of(u)->rec(65, std::to_string(s)); return of(u)->move_result; };
    // Reports a pending swap only while swap_name is set, writing at most 64 bytes, including the
    // NUL, into name. Answering through slot 67 clears swap_name, so the next poll returns 0.
    t.incoming_swap = [](void *u, char *name, int *seat) {
      of(u)->rec(66);
      if (of(u)->swap_name.empty()) return 0;
      snprintf(name, 64, "%s", of(u)->swap_name.c_str());
      *seat = of(u)->swap_seat;
      return 1;
    };
    t.answer_swap = [](void *u, int v) { of(u)->rec(67, std::to_string(v)); of(u)->swap_name.clear(); };
    t.linked_offered = [](void *u) { of(u)->rec(53); return of(u)->linked_offered ? 1 : 0; };
    t.lobby_kind = [](void *u) { of(u)->rec(54); return of(u)->lobby_kind; };
    t.set_lobby_kind = [](void *u, int k) { of(u)->rec(55, std::to_string(k)); of(u)->lobby_kind = k; };
    t.spectators_allowed = [](void *u) { of(u)->rec(70); return of(u)->spectators_allowed ? 1 : 0; };
    // Stores any nonzero value as true, as slot 79 does for guest cards.
    t.set_spectators_allowed = [](void *u, int v) { of(u)->rec(71, std::to_string(v)); of(u)->spectators_allowed = v != 0; };
    t.spectators_enabled = [](void *u) { of(u)->rec(72); return of(u)->spectators_enabled ? 1 : 0; };
    t.spectator_seats = [](void *u) { of(u)->rec(73); return of(u)->spectator_seats; };
    t.first_spectator_seat = [](void *u) { of(u)->rec(76); return of(u)->first_spectator; };
    t.offer_memcard = [](void *u, int usable, int on) { of(u)->rec(77, std::to_string(usable) + " " + std::to_string(on)); };
    t.guest_cards_allowed = [](void *u) { of(u)->rec(78); return of(u)->guest_cards ? 1 : 0; };
    t.allow_guest_cards = [](void *u, int v) { of(u)->rec(79, std::to_string(v)); of(u)->guest_cards = v != 0; };
    t.host_may_spectate = [](void *u) { of(u)->rec(83); return of(u)->host_may_spectate ? 1 : 0; };
    t.lobby_chat_count = [](void *u) { of(u)->rec(80); return (int)of(u)->lobby_chat.size(); };
    t.lobby_chat_get = [](void *u, int i, RecompNetplayChatMessage *o) { of(u)->rec(81, std::to_string(i)); return of(u)->fill(of(u)->lobby_chat, i, o); };
    t.lobby_chat_send = [](void *u, const char *s) { of(u)->rec(82, s); return of(u)->send_result; };
    t.online_count = [](void *u) { of(u)->rec(84); return (int)of(u)->online.size(); };
    t.online_get = [](void *u, int i, RecompNetplayOnlinePlayer *o) { of(u)->rec(85, std::to_string(i)); return of(u)->fill(of(u)->online, i, o); };
    t.server_chat_count = [](void *u) { of(u)->rec(86); return (int)of(u)->server_chat.size(); };
    t.server_chat_get = [](void *u, int i, RecompNetplayChatMessage *o) { of(u)->rec(87, std::to_string(i)); return of(u)->fill(of(u)->server_chat, i, o); };
    t.server_chat_send = [](void *u, const char *s) { of(u)->rec(88, s); return of(u)->send_result; };
    // Answers 1 when the name equals one of refused_names exactly.
    t.name_refused = [](void *u, const char *n) {
      of(u)->rec(89, n);
      for (const std::string &r : of(u)->refused_names)
        if (r == n) return 1;
      return 0;
    };
    t.signin_offered = [](void *u) { of(u)->rec(90); return of(u)->signin_offered ? 1 : 0; };
    t.start_signin = [](void *u) { of(u)->rec(91); return of(u)->start_signin_result; };
    t.signin_state = [](void *u) { of(u)->rec(92); return of(u)->signin_state; };
    t.account_name = [](void *u) { of(u)->rec(93); return text(of(u)->account); };
    t.account_handle = [](void *u) { of(u)->rec(94); return text(of(u)->handle); };
    t.signin_error = [](void *u) { of(u)->rec(95); return text(of(u)->signin_error); };
    t.sign_out = [](void *u) { of(u)->rec(96); of(u)->signin_state = kNetplaySignInNone; };
    // Only logs; slot 93 still returns account.
    t.set_account_name = [](void *u, const char *n) { of(u)->rec(97, n); return 0; };
    // Logs only the first id, then the count, the reason and the note, so ids must hold at least
    // one entry.
    t.report = [](void *u, const char *const *ids, int n, const char *reason, const char *note) {
      of(u)->rec(98, std::string(ids[0]) + " " + std::to_string(n) + " " + reason + " " + note);
      return of(u)->report_result;
    };
    t.set_blocked = [](void *u, const char *ids) { of(u)->rec(99, ids); of(u)->blocked_sent = ids; };
    t.set_transport = [](void *u, int v) { of(u)->rec(100, std::to_string(v)); };
    t.automatch_offered = [](void *u) { of(u)->rec(101); return of(u)->automatch ? 1 : 0; };
    t.queue_count = [](void *u) { of(u)->rec(102); return (int)of(u)->queues.size(); };
    t.queue_get = [](void *u, int i, RecompNetplayQueue *o) { of(u)->rec(103, std::to_string(i)); return of(u)->fill(of(u)->queues, i, o); };
    // An empty queue id is logged as "-"; a nonzero result leaves the queue state as it was.
    t.join_queue = [](void *u, const char *id) {
      of(u)->rec(104, id[0] ? id : "-");
      if (of(u)->join_queue_result == 0) of(u)->queue_state = kNetplayQueued;
      return of(u)->join_queue_result;
    };
    t.leave_queue = [](void *u) { of(u)->rec(105); of(u)->queue_state = kNetplayQueueIdle; };
    t.automatch_state = [](void *u) { of(u)->rec(106); return of(u)->queue_state; };
    t.seconds_queued = [](void *u) { of(u)->rec(107); return of(u)->seconds_queued; };
    t.players_waiting = [](void *u) { of(u)->rec(108); return of(u)->waiting; };
    // Returns 0 without touching o when no offer is set. Otherwise it copies offer, or fills o
    // with 'W' bytes when unterminated is on.
    t.offer_get = [](void *u, RecompNetplayOffer *o) {
      of(u)->rec(109);
      if (!of(u)->has_offer) return 0;
      *o = of(u)->offer;
      if (of(u)->unterminated) memset(o, 'W', sizeof(*o));
      return 1;
    };
    t.answer_offer = [](void *u, int v) { of(u)->rec(110, std::to_string(v)); };
    t.automatch_status = [](void *u) { of(u)->rec(111); return text(of(u)->automatch_status); };
    t.room_size_answer = [](void *u, int lan) { of(u)->rec(116, std::to_string(lan)); return of(u)->room_size_answer; };
    // Slots 116 and 117 log their argument and return the set answers; rollback_default stays -1
    // until a test changes it.
    t.rollback_default = [](void *u, int players) {
      of(u)->rec(117, std::to_string(players));
      return of(u)->rollback_default;
    };
    // The relay entries only log and answer 0.
    t.relay_wording = [](void *u) { of(u)->rec(123); return 0; };
    t.set_can_launch = [](void *u, int v) { of(u)->rec(122, std::to_string(v)); };
    t.host_relay = [](void *u) { of(u)->rec(119); return 0; };
    t.set_host_relay = [](void *u, int v) { of(u)->rec(120, std::to_string(v)); return 0; };
    t.relay_prepare = [](void *u, int v) { of(u)->rec(124, std::to_string(v)); return 0; };
  }

  // Copying is removed because table.user points at this object: a copy's table would still log
  // into, and answer from, the object it was copied from.
  FakeNetplay(const FakeNetplay &) = delete;
  FakeNetplay &operator=(const FakeNetplay &) = delete;
};

// Builds a lobby row from zero, cutting each text to its field; locked becomes has_password.
inline RecompNetplayLobby fake_lobby(const std::string &id, const std::string &name, int players, int max,
                                     int latency, const std::string &country = "", bool locked = false) {
  RecompNetplayLobby l{};
  fake_copy(l.id, id);
  fake_copy(l.name, name);
  l.players = players;
  l.max_players = max;
  l.latency_ms = latency;
  l.has_password = locked ? 1 : 0;
  fake_copy(l.country, country);
  return l;
}

// Builds a member whose account id is "acct-" plus the name, so tests can find it by name. The
// flags become 0 or 1.
inline RecompNetplayMember fake_member(int seat, const std::string &name, int latency, bool host = false,
                                       bool local = false, bool has_game = true) {
  RecompNetplayMember m{};
  m.seat = seat;
  fake_copy(m.name, name);
  fake_copy(m.account_id, "acct-" + name);
  m.latency_ms = latency;
  m.host = host ? 1 : 0;
  m.local = local ? 1 : 0;
  m.has_game = has_game ? 1 : 0;
  return m;
}

// Builds a chat message whose id is "msg-" plus the serial, with the same serial also kept as a
// number.
inline RecompNetplayChatMessage fake_chat(int serial, const std::string &sender, const std::string &account,
                                          const std::string &text, bool own = false) {
  RecompNetplayChatMessage c{};
  fake_copy(c.sender, sender);
  fake_copy(c.sender_account, account);
  fake_copy(c.message_id, "msg-" + std::to_string(serial));
  fake_copy(c.text, text);
  c.own = own ? 1 : 0;
  c.serial = serial;
  return c;
}

}  // namespace testsupport
