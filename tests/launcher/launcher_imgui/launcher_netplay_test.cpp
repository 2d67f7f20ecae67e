// The netplay screens' routines against an in-process fake service: error
// texts, the host's match settings, lobby creation and its port, joining by
// address, the launch refusal, the network settings file, chat, blocking,
// records a service fills to the last byte, and the emoji text path.
#include "launcher/launcher_imgui/launcher_netplay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_emoji.h"
#include "launcher/launcher_imgui/launcher_emoji_text.h"
#include "launcher/launcher_netplay_ports.h"
#include "launcher/netplay_fake_service.h"
#include "launcher/launcher_imgui/headless_imgui.h"
#include "support/test_support.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

using testsupport::FakeNetplay;
using testsupport::fake_member;

namespace {

// A UDP socket bound to 127.0.0.1:port for the test's lifetime (port 0: one
// the system picks, whose next port is free too, so tests running side by
// side never meet on a fixed port); fd -1 when none could be had.
struct HeldPort {
  // Tries up to 50 times. With a fixed port (want != 0) it makes one attempt and keeps the socket
  // whatever the next port's state. With want 0 it keeps the system's choice only if the port
  // after it is free too; otherwise it closes that socket and asks again. Example: the system
  // hands out 40000 but 40001 is busy, so the socket is closed and a fresh one is bound. When
  // every try fails, fd ends at -1.
  explicit HeldPort(int want) {
    for (int tries = 0; tries < 50 && fd < 0; tries++) {
      fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons((uint16_t)want);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof(a);
      // getsockname reads back the port the system chose when 0 was asked for; with a fixed port
      // it reads back want itself.
      if (fd >= 0 && bind(fd, (sockaddr *)&a, sizeof(a)) == 0 && getsockname(fd, (sockaddr *)&a, &len) == 0) {
        port = ntohs(a.sin_port);
        // port < 65535 keeps port + 1 inside the 16-bit port range before the neighbour is probed.
        if (want != 0 || (port < 65535 && launcher_udp_port_available(port + 1))) break;
      }
      if (fd >= 0) close(fd);
      fd = -1;
      // A fixed port that could not be bound is not retried, since every retry would ask for the
      // same number.
      if (want != 0) break;
    }
  }
  // The socket stays bound until the object leaves scope, so the port stays taken for the whole
  // test body.
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
  int fd = -1, port = 0;
};

// Each test starts from a freshly initialised model whose netplay table comes from the fake.
// Moderation lists are loaded from a temporary directory that is also the working directory, so
// relative files such as the network settings land inside it.
class Netplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The netplay screens' state is process-wide and is reached through the pointer fetched below;
    // resetting it first keeps dialogs, statuses and flags from an earlier test out of this one.
    launcher_netplay_reset();
    recomp_moderation_reset_for_tests();
    // Loading from the test's own directory makes blocks written by a test go to its own
    // moderation.ini.
    recomp_moderation_load(dir.path.c_str());
    RecompLauncherCSeed seed{};
    seed.netplay_enabled = 1;
    seed.netplay = fake.callbacks();
    launcher_model_init(model.get(), nullptr, &seed, nullptr);
    // Clearing after initialisation drops the calls the model made while starting up, so counts
    // and argument lists in a test cover only its own actions.
    fake.calls.clear();
    // Later resets clear this same object rather than replacing it, so s stays valid for the whole
    // test.
    s = launcher_netplay_state();
  }
  void TearDown() override { recomp_moderation_reset_for_tests(); }

  // dir is declared before cwd, so the directory exists before it becomes the working directory,
  // and it is destroyed only after cwd, because members are destroyed in reverse order.
  testsupport::TempDir dir{"corvane-netplay"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  FakeNetplay fake;
  std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
  LauncherNetplayState *s = nullptr;
};

// With netplay_effective false, np_table yields no table, and every entry point below must return
// without calling the service or writing a status. last_error and ready are set first so that any
// call that did reach the service would leave a trace.
TEST_F(Netplay, WithoutATableEveryEntryPointReturnsAtOnce) {
  model->netplay_effective = false;
  EXPECT_EQ(np_table(model.get()), nullptr);
  fake.last_error = "need_players";
  fake.ready = true;
  np_try_launch(model.get());
  np_join_selected(model.get());
  np_refresh_lobby_list(model.get());
  np_host_play(model.get());
  np_create_lobby(model.get());
  char line[256] = "hello";
  // np_chat_send reports false when nothing was sent.
  EXPECT_FALSE(np_chat_send(model.get(), true, line, sizeof(line)));
  model->view = kNetplayViewLobbies;
  launcher_netplay_frame_start(model.get());
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(s->status[0], 0);
}

TEST_F(Netplay, EveryErrorCodeGivesItsTextAndClearsTheErrorOnce) {
  // An empty automatch status makes the cooldown code fall back to its fixed wording,
  // "Matchmaking: Cooldown For Declining".
  fake.automatch_status = "";
  struct Case {
    const char *code;
    const char *text;
    int where;  // 0 status line, 1 player-name dialog, 2 host dialog
  } cases[] = {
      {"name_rejected", "That name can't be used. Please pick another one.", 1},
      {"lobby_name_rejected", "That lobby name can't be used. Please rename the lobby.", 2},
      {"password_invalid", "That password can't be used. Use a shorter one without control characters.", 0},
      {"need_players", "Need two players before starting.", 0},
      {"missing_endpoints", "Peer connection info missing — have guests rejoin, then retry Play.", 0},
      {"ice_not_connected", launcher_model_relay_error_text("ice_not_connected", 0), 0},
      {"relay_unavailable", launcher_model_relay_error_text("relay_unavailable", 0), 0},
      {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats.", 0},
      {"not_host", "Only the host can start the match.", 0},
      {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy Ostrel main.", 0},
      {"connect_timeout_ice",
       "Online connection timed out. Allow the game through your firewall, then rejoin and retry.", 0},
      {"connect_timeout_lan",
       "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby.", 0},
      {"peer_disconnected", "The other player stopped responding. Rejoin to retry.", 0},
      {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal.", 0},
      {"netplay_start_failed", "Netplay could not start. Check the log and retry.", 0},
      {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump.", 0},
      {"version_mismatch", "Game version does not match the lobby.", 0},
      {"game_mismatch", "This lobby is for a different game.", 0},
      {"peer_needs_mods",
       "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off.", 0},
      {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game.", 0},
      {"local_not_ready", "Cannot start yet: select your copy of the game first.", 0},
      {"peer_needs_files",
       "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game).", 0},
      {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again.", 0},
      {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again.", 0},
      {"cooldown", "Matchmaking: Cooldown For Declining", 0},
      {"something_new", "Lobby error: something_new", 0},
  };
  // Two texts come from launcher_model_relay_error_text, and building a std::string from a null
  // pointer below would be undefined, so that pointer is checked first.
  ASSERT_NE(cases[5].text, nullptr);
  // A name is set so the name_rejected case can show that the rejected name is emptied.
  snprintf(model->player_name, sizeof(model->player_name), "Ada");
  for (const Case &c : cases) {
    // Each code starts from reset state, so a dialog opened by one case cannot satisfy the next.
    launcher_netplay_reset();
    fake.calls.clear();
    fake.last_error = c.code;
    np_ingest_last_error(model.get(), &fake.table);
    // where picks the buffer: the name dialog's message, the host dialog's message, or the status
    // line.
    const char *got = c.where == 1 ? s->name_message : c.where == 2 ? s->host_message : s->status;
    // Expected texts are cut to the status buffer's capacity minus its terminator, since a longer
    // message can only arrive truncated.
    EXPECT_EQ(std::string(got), std::string(c.text).substr(0, sizeof(s->status) - 1)) << c.code;
    // Each ingested code makes exactly one call on slot 31; an unknown code such as something_new
    // is shown as "Lobby error: " followed by the code.
    EXPECT_EQ(fake.count(31), 1) << c.code;
    if (c.where == 1) {
      EXPECT_TRUE(s->name_open && !model->player_name[0]) << "the name is cleared, the dialog opens";
    }
    if (c.where == 2) {
      EXPECT_TRUE(s->host_open);
    }
  }
  // When the service has an automatch status, the cooldown message becomes "Matchmaking: "
  // followed by that text instead of the fixed wording.
  fake.automatch_status = "Declined twice: wait 2 minutes";
  fake.last_error = "cooldown";
  np_ingest_last_error(model.get(), &fake.table);
  EXPECT_STREQ(s->status, "Matchmaking: Declined twice: wait 2 minutes");
  // No code: nothing happens, the error is not cleared.
  fake.calls.clear();
  // A zero count shows the slot-31 call is made only when a code is pending.
  np_ingest_last_error(model.get(), &fake.table);
  EXPECT_EQ(fake.count(31), 0);
}

TEST_F(Netplay, HostPlaySendsDelayAndPredictionFromTheHighestPeerLatency) {
  // The delay follows the highest latency among members after the first, the local host: in the
  // first case the host's 900 is ignored and 49 gives delay 4. Traced values: 49→4, 79→5, 100→7,
  // 200→10, 5000→20, and an unknown latency of -1→4. With rollback the prediction is the delay
  // plus four (4→8, 10→14, 5→9); without rollback no prediction is sent.
  struct Case {
    std::vector<int> latencies;  // the first member is the local host
    bool rollback, manual_delay;
    int delay, prediction;  // sent values; -1: not sent
  } cases[] = {
      {{900, 12, 49}, true, false, 4, 8},
      {{5, 200, 30}, true, false, 10, 14},
      {{0, 79}, true, false, 5, 9},
      {{0, 100}, false, false, 7, -1},
      {{0, -1}, false, false, 4, -1},
      {{0, 5000}, false, false, 20, -1},
      {{0, 100}, true, true, -1, 6},
  };
  for (const Case &c : cases) {
    launcher_netplay_reset();
    fake.calls.clear();
    fake.members.clear();
    // The two trailing flags are true only for member 0, the one the cases treat as the local
    // host.
    for (size_t i = 0; i < c.latencies.size(); i++)
      fake.members.push_back(testsupport::fake_member((int)i, "p" + std::to_string(i), c.latencies[i], i == 0, i == 0));
    s->rollback = c.rollback;
    s->manual_delay = c.manual_delay;
    // With a manual delay the computed delay is not sent, yet the prediction still builds on
    // input_delay: 2 + 4 = 6.
    if (c.manual_delay) s->input_delay = 2;
    np_host_play(model.get());
    // args_of(n) lists the argument text of each recorded call on slot n, in call order; here 33
    // carries the delay and 42 the prediction.
    const auto delays = fake.args_of(33), predictions = fake.args_of(42);
    if (c.delay < 0) {
      EXPECT_TRUE(delays.empty());
    } else {
      EXPECT_EQ(delays, std::vector<std::string>{std::to_string(c.delay)});
    }
    if (c.prediction < 0) {
      EXPECT_TRUE(predictions.empty());
    } else {
      EXPECT_EQ(predictions, std::vector<std::string>{std::to_string(c.prediction)});
    }
    // The rollback flag goes out on slot 40 in every case, as "1" or "0", and slots 23 and 24 are
    // each called once per start.
    EXPECT_EQ(fake.args_of(40), std::vector<std::string>{c.rollback ? "1" : "0"});
    EXPECT_EQ(fake.args_of(23), std::vector<std::string>{"1"});
    EXPECT_EQ(fake.count(24), 1);
    EXPECT_STREQ(s->status, "Starting match…");
  }
  // A negative start result replaces the "Starting match…" status with the failure text.
  fake.start_result = -1;
  np_host_play(model.get());
  EXPECT_STREQ(s->status, "Could not start lobby (need at least two players, or server rejected start).");
}

TEST_F(Netplay, SettledMatchWithoutAVerifiedRomIsRefusedAndHandedBack) {
  // With a settled match but no ROM chosen, np_try_launch prints the refusal, sets the status,
  // makes one slot-26 call and leaves model->action at 0.
  fake.ready = true;
  testing::internal::CaptureStderr();
  np_try_launch(model.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "netplay: launch refused: no verified ROM selected\n");
  EXPECT_STREQ(s->status, "Cannot start: select your ROM first.");
  EXPECT_EQ(fake.count(26), 1);
  EXPECT_EQ(model->action, 0);
  // With settled false, the same refusal makes no slot-26 call.
  fake.settled = false;
  fake.calls.clear();
  np_try_launch(model.get());
  EXPECT_EQ(fake.count(26), 0) << "nothing settled, nothing to hand back";
}

TEST_F(Netplay, SettledMatchWithAVerifiedRomReachesTheHostsSettings) {
  // A 64 KiB file is enough for launcher_model_can_launch to accept the ROM, which the assertion
  // confirms before anything relies on it.
  testsupport::write_file(dir.path + "/game.sfc", std::string(64 * 1024, 'g'));
  launcher_model_set_rom(model.get(), (dir.path + "/game.sfc").c_str());
  ASSERT_TRUE(launcher_model_can_launch(model.get()));
  fake.ready = true;
  np_try_launch(model.get());
  // action 1 shows the launch went ahead once a verified ROM is set.
  EXPECT_EQ(model->action, 1);
  EXPECT_EQ(fake.count(26), 1);
  // What the launcher hands back to the host holds the settled record.
  RecompLauncherCHostConfig block;
  // Zeroed so any byte launcher_model_commit leaves unwritten reads as 0.
  memset(&block, 0, sizeof(block));
  launcher_model_commit(model.get(), &block);
  int32_t settled = 0;
  uint32_t session = 0;
  // memcpy reads the 4-byte fields at byte offsets 0 and 140 of NetplayMatch without assuming
  // alignment: the settled flag and the session number, which must match the one the fake issued.
  memcpy(&settled, block.NetplayMatch, 4);
  memcpy(&session, block.NetplayMatch + 140, 4);
  EXPECT_EQ(settled, 1);
  EXPECT_EQ(session, fake.session);
}

TEST_F(Netplay, CreateLobbyOnlineTakesTheNextFreePortAndStoresIt) {
  HeldPort held(0);
  ASSERT_GE(held.fd, 0) << "no free pair of UDP ports";
  const std::string taken = std::to_string(held.port), next = std::to_string(held.port + 1);
  s->mode = kNetplayModeOnline;
  snprintf(s->advertised, sizeof(s->advertised), "192.0.2.5");
  snprintf(s->preferred_port, sizeof(s->preferred_port), "%s", taken.c_str());
  s->host_open = true;
  // Creation stays enabled even though the preferred port is taken, because online mode can move
  // on to the next one.
  ASSERT_TRUE(np_create_lobby_enabled(model.get()));
  np_create_lobby(model.get());
  EXPECT_EQ(fake.args_of(13), std::vector<std::string>{"Netplay Lobby 192.0.2.5:" + next + " - 0 2"});
  EXPECT_EQ(std::string(s->preferred_port), next);
  EXPECT_EQ(std::string(s->room_address), "192.0.2.5:" + next);
  EXPECT_FALSE(s->host_open);
  EXPECT_NE(testsupport::read_file(kNpNetworkSettingsPath).find("preferred_port=" + next + "\n"), std::string::npos);

  // In LAN mode the held port is refused outright.
  s->mode = kNetplayModeLan;
  snprintf(s->preferred_port, sizeof(s->preferred_port), "%s", taken.c_str());
  fake.calls.clear();
  np_create_lobby(model.get());
  EXPECT_EQ(fake.count(13), 0);
  EXPECT_EQ(std::string(s->host_status),
            "Port " + taken + " is already in use. Choose a different port for this LAN lobby.");
}

// Both the host's preferred port and the direct-join port accept only decimal text from 1 to
// 65535; zero, too large, non-digit, empty and negative texts all disable the buttons.
TEST_F(Netplay, BadPortTextsKeepCreateAndJoinDirectDisabled) {
  snprintf(s->advertised, sizeof(s->advertised), "192.0.2.5");
  snprintf(s->direct_host, sizeof(s->direct_host), "192.0.2.9");
  struct Case {
    const char *port;
    bool ok;
  } cases[] = {{"0", false}, {"65536", false}, {"77a7", false}, {"", false}, {"-1", false},
               {"7777", true}, {"1", true},     {"65535", true}};
  for (const Case &c : cases) {
    snprintf(s->preferred_port, sizeof(s->preferred_port), "%s", c.port);
    snprintf(s->direct_port, sizeof(s->direct_port), "%s", c.port);
    EXPECT_EQ(np_create_lobby_enabled(model.get()), c.ok) << c.port;
    EXPECT_EQ(np_join_direct_enabled(), c.ok) << c.port;
  }
  // Even with a valid port, an advertised address of "Unavailable" keeps lobby creation disabled.
  snprintf(s->advertised, sizeof(s->advertised), "Unavailable");
  EXPECT_FALSE(np_create_lobby_enabled(model.get()));
}

TEST_F(Netplay, JoiningByAddressAndFromTheList) {
  snprintf(s->direct_host, sizeof(s->direct_host), "192.0.2.9");
  snprintf(s->direct_port, sizeof(s->direct_port), "7790");
  struct Case {
    int result;
    const char *status;
  } cases[] = {
      {-3, "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
           "firewall allows the game port."},
      {-2, "Incorrect password."},
      {-1, "Could not join (lobby full, already started, or game/version mismatch)."},
      {0, ""},
  };
  // Join results map to statuses: -3 no response, -2 wrong password, -1 a general refusal, and 0
  // success with an empty status.
  for (const Case &c : cases) {
    fake.join_result = c.result;
    // Reopened before each join, so the closed dialog checked after the loop is the one closed by
    // the last, successful join.
    s->direct_open = true;
    np_join_direct(model.get());
    EXPECT_STREQ(s->status, c.status) << c.result;
  }
  ASSERT_EQ(fake.count(14), 4);
  EXPECT_EQ(fake.args_of(14)[0].rfind("lan:192.0.2.9:7790 - 0.0.0.0:", 0), 0u);
  EXPECT_TRUE(s->room_lan);
  EXPECT_STREQ(s->room_address, "192.0.2.9:7790");
  EXPECT_FALSE(s->direct_open);

  // A locked lobby opens the password dialog instead of joining.
  fake.calls.clear();
  // The final true makes the single listed lobby locked.
  fake.lobbies = {testsupport::fake_lobby("srv:1", "Locked", 1, 2, 20, "", true)};
  s->selected_lobby = 0;
  np_join_selected(model.get());
  EXPECT_TRUE(s->join_open);
  EXPECT_EQ(fake.count(14), 0);
  // Index 3 is past the end of the one-lobby list, so the selection no longer resolves.
  s->selected_lobby = 3;
  np_join_selected(model.get());
  EXPECT_STREQ(s->status, "Selected lobby is no longer available.");
}

// Settings are written as key=value lines in a fixed order: lobby_url, preferred_ip,
// preferred_port, then host_relay_ice, which is 1 when host_relay is set.
TEST_F(Netplay, NetworkSettingsFileIsWrittenUnderSavesNetplayAndReadBack) {
  snprintf(s->lobby_url, sizeof(s->lobby_url), "lobby.example.test:9000");
  snprintf(s->advertised, sizeof(s->advertised), "192.0.2.5");
  snprintf(s->preferred_port, sizeof(s->preferred_port), "7800");
  s->host_relay = true;
  np_save_network_settings(model.get());
  EXPECT_EQ(testsupport::read_file(dir.path + "/saves/netplay/network settings"),
            "lobby_url=lobby.example.test:9000\npreferred_ip=192.0.2.5\npreferred_port=7800\nhost_relay_ice=1\n");
  // A backslash written as a separator would create, on POSIX, one folder literally named
  // "saves\netplay"; this check catches that.
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/saves\\netplay")) << "no folder named with a backslash";

  // A write that fails part-way (here: a file-size limit of 16 bytes) keeps
  // the previous file whole and leaves no temporary file behind.
  {
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // SIGXFSZ is ignored so that writing past the limit fails with an error instead of ending the
    // process. Both the limit and the handler are put back right after the save.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered, so setrlimit can raise it again without privilege; 16 bytes
    // is shorter than the first line alone.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    snprintf(s->lobby_url, sizeof(s->lobby_url), "other.example.test:9001");
    np_save_network_settings(model.get());
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(testsupport::read_file(dir.path + "/saves/netplay/network settings"),
            "lobby_url=lobby.example.test:9000\npreferred_ip=192.0.2.5\npreferred_port=7800\nhost_relay_ice=1\n");
  // Only the settings file may remain in the folder; a leftover partial file would raise the count
  // above one.
  int entries = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir.path + "/saves/netplay")) entries += e.exists();
  EXPECT_EQ(entries, 1);
  // lobby_url is set back to the saved value so the load below can be checked against the file.
  snprintf(s->lobby_url, sizeof(s->lobby_url), "lobby.example.test:9000");

  // The next run reads it; the address list keeps the preferred address.
  launcher_netplay_reset();
  RecompNetplayAddress a{}, b{};
  snprintf(a.address, sizeof(a.address), "10.1.1.1");
  snprintf(b.address, sizeof(b.address), "192.0.2.5");
  fake.addresses = {a, b};
  np_load_network_settings(model.get());
  EXPECT_STREQ(s->lobby_url, "lobby.example.test:9000");
  EXPECT_STREQ(s->preferred_port, "7800");
  EXPECT_TRUE(s->host_relay);
  EXPECT_STREQ(s->advertised, "192.0.2.5");
  // Loading passes lobby_url to slot 2 and the relay setting, as "1", to slot 120.
  EXPECT_EQ(fake.args_of(2), std::vector<std::string>{"lobby.example.test:9000"});
  EXPECT_EQ(fake.args_of(120), std::vector<std::string>{"1"});

  // "1 " is not "1"; an empty value keeps what was there; a vanished
  // preferred address gives way to the first listed one.
  testsupport::write_file(kNpNetworkSettingsPath, "host_relay_ice=1 \r\npreferred_port=\npreferred_ip=198.51.100.1\n");
  launcher_netplay_reset();
  // Set before loading so the empty preferred_port= line can be seen to leave the old value in
  // place.
  snprintf(s->preferred_port, sizeof(s->preferred_port), "7777");
  np_load_network_settings(model.get());
  EXPECT_FALSE(s->host_relay);
  EXPECT_STREQ(s->preferred_port, "7777");
  EXPECT_STREQ(s->advertised, "10.1.1.1");
  EXPECT_STREQ(s->preferred, "10.1.1.1");
}

// Lobby chat (true) goes out on slot 82, trimmed at both ends, and the field is emptied. Server
// chat (false) goes out on slot 88; a nonzero result from it returns false, sets a status and
// keeps the text so it can be sent again.
TEST_F(Netplay, ChatSendTrimsAndSkipsBlankLines) {
  char line[256] = "   \t ";
  EXPECT_FALSE(np_chat_send(model.get(), true, line, sizeof(line)));
  EXPECT_STREQ(line, "   \t ") << "the blanks stay in the field";
  EXPECT_EQ(fake.count(82), 0);
  snprintf(line, sizeof(line), "  good game  ");
  EXPECT_TRUE(np_chat_send(model.get(), true, line, sizeof(line)));
  EXPECT_EQ(fake.args_of(82), std::vector<std::string>{"good game"});
  EXPECT_STREQ(line, "");
  fake.send_result = 1;
  snprintf(line, sizeof(line), "anyone?");
  EXPECT_FALSE(np_chat_send(model.get(), false, line, sizeof(line)));
  EXPECT_EQ(fake.args_of(88), std::vector<std::string>{"anyone?"});
  EXPECT_STREQ(s->status, "Server chat is not available right now.");
  EXPECT_STREQ(line, "anyone?");
}

TEST_F(Netplay, BlockingRewritesTheListHidesLinesAndReachesTheServer) {
  const RecompNetplayChatMessage theirs = testsupport::fake_chat(1, "Mallory", "acct-mallory", "spam spam");
  // The player's own message carries the blocked account id too; the final true marks it as local,
  // and it stays shown.
  const RecompNetplayChatMessage mine = testsupport::fake_chat(2, "Ada", "acct-mallory", "hi", true);
  EXPECT_TRUE(np_chat_line_shown(&theirs));
  // recomp_moderation_set writes moderation.ini in the directory loaded in SetUp, as an "id =
  // name" line under [blocked].
  recomp_moderation_set("acct-mallory", "Mallory", 2);  // "Block Player"
  EXPECT_NE(testsupport::read_file(dir.path + "/moderation.ini").find("[blocked]\nacct-mallory = Mallory\n"),
            std::string::npos);
  EXPECT_FALSE(np_chat_line_shown(&theirs));
  EXPECT_TRUE(np_chat_line_shown(&mine)) << "one's own lines are never hidden";
  // The blocked list is pushed on slot 99 only when something changed since the last push, so the
  // second call with the same list and connection sends nothing.
  np_push_blocked(model.get(), &fake.table);
  np_push_blocked(model.get(), &fake.table);
  EXPECT_EQ(fake.args_of(99), std::vector<std::string>{"acct-mallory"}) << "sent once while nothing changes";
  // A push while disconnected sends nothing; the first push after the connection returns sends the
  // list again, for two slot-99 calls in all.
  fake.connected = false;
  np_push_blocked(model.get(), &fake.table);
  fake.connected = true;
  np_push_blocked(model.get(), &fake.table);
  EXPECT_EQ(fake.count(99), 2) << "sent again after a reconnection";
}

TEST_F(Netplay, RecordsFilledToTheLastByteAreCutBeforeUse) {
  // With unterminated set, the fake fills each text field of the records it returns to the last
  // byte with 'W' and no NUL. The address comes back as exactly 63 'W's, cut short rather than
  // read past its end.
  fake.unterminated = true;
  // An empty record, which the fake fills before handing it over.
  RecompNetplayAddress a{};
  fake.addresses = {a};
  np_refresh_host_ip(model.get());
  EXPECT_EQ(std::string(s->advertised), std::string(63, 'W'));
  fake.lobbies = {testsupport::fake_lobby("x", "y", 1, 2, 1)};
  s->selected_lobby = 0;
  np_join_selected(model.get());  // the lobby record reads as locked ('W' is nonzero)
  EXPECT_TRUE(s->join_open);
}

// Encodes cp as four UTF-8 bytes: the top three bits go in the lead byte, and six bits go in each
// of three continuation bytes. It is only meant for code points from 0x10000 up; for example,
// 0x10000 gives F0 90 80 80.
std::string utf8_of(uint32_t cp) {
  std::string s;
  s += (char)(0xF0 | (cp >> 18));
  s += (char)(0x80 | ((cp >> 12) & 0x3F));
  s += (char)(0x80 | ((cp >> 6) & 0x3F));
  s += (char)(0x80 | (cp & 0x3F));
  return s;
}

// Builds a flag sheet PNG and loads it, then probes a font path that does not exist so there is no
// colour font. It checks which emoji become private glyphs, how they restore, and how the input
// callback rewrites typed text.
TEST(NetplayEmoji, OnlySheetFlagsBecomeSpritesWithTheNoneBackEnd) {
  testsupport::TempDir dir;
  // 520 by 390 RGBA pixels, all transparent black; cells of 20 by 15 pixels make 26 columns and 26
  // rows.
  std::vector<unsigned char> px(520 * 390 * 4, 0);
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 20; x++) {
      // The painted cell is row 'J' - 'A' = 9 and column 'P' - 'A' = 15, so it starts at pixel y
      // 135, x 300; each pixel's byte offset is (row * 520 + column) * 4.
      unsigned char *p = &px[((size_t)(('J' - 'A') * 15 + y) * 520 + (size_t)(('P' - 'A') * 20 + x)) * 4];
      // Red 200, green and blue left at 0, fully opaque.
      p[0] = 200, p[3] = 255;
    }
  const std::string sheet = dir.file("flags.png");
  // A stride of 520 * 4 bytes per row, with no padding between rows.
  ASSERT_TRUE(stbi_write_png(sheet.c_str(), 520, 390, 4, px.data(), 520 * 4));
  ASSERT_EQ(recomp_emoji_flags_load(sheet.c_str()), 1);
  // The font file is never created, so no colour emoji font can be found.
  recomp_emoji_reprobe_for_tests(dir.file("no-colour-font.ttf").c_str());
  // Drops any sprites left from earlier runs so the counts below start at zero.
  emoji_reset();
  const std::string jp = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", grin = "\xF0\x9F\x98\x80";
  const std::string text = "gg " + jp + " " + grin;
  char out[128];

  g_screens.emoji_px = 0;  // before the atlas set a size nothing becomes a sprite
  emoji_display(text.c_str(), out, sizeof(out));
  EXPECT_EQ(std::string(out), text);

  // A size is set and the sprites are reset, so this pass records the two emoji afresh.
  g_screens.emoji_px = 16;
  emoji_reset();
  emoji_display(text.c_str(), out, sizeof(out));
  EXPECT_EQ(std::string(out), "gg " + utf8_of(kEmojiFirstCodepoint) + " " + grin)
      << "the flag is a glyph, the face stays UTF-8 for the monochrome font";
  // One sprite is recorded per distinct emoji met, and only the flag's is rendered from the sheet.
  ASSERT_EQ(g_screens.emoji_sprites.size(), 2u);
  EXPECT_TRUE(g_screens.emoji_sprites[0].rendered);
  EXPECT_FALSE(g_screens.emoji_sprites[1].rendered);
  // The sheet's red reaches the atlas as red: the sprite keeps the atlas's
  // byte order (R first), as the atlas rebuild does.
  ASSERT_FALSE(g_screens.emoji_sprites[0].pixels.empty());
  // Reads the bytes of the middle pixel entry, which lies inside the painted area because the
  // whole sprite comes from that cell.
  const unsigned char *mid = (const unsigned char *)&g_screens.emoji_sprites[0].pixels[g_screens.emoji_sprites[0].pixels.size() / 2];
  EXPECT_GT(mid[0], 150);
  EXPECT_EQ(mid[2], 0);
  EXPECT_EQ(mid[3], 255);
  EXPECT_TRUE(g_screens.emoji_atlas_dirty);

  char back[1024];
  // emoji_restore takes no size, so back is made much larger than any text restored here.
  emoji_restore(out, back);
  EXPECT_EQ(std::string(back), text);
  const std::string beyond = "x" + utf8_of(kEmojiFirstCodepoint + 5);
  // kEmojiFirstCodepoint + 5 has no sprite, since only two exist, so its bytes pass through
  // unchanged.
  emoji_restore(beyond.c_str(), back);
  EXPECT_EQ(std::string(back), beyond) << "a code point past the sprites is copied as it is";

  // A glyph that does not fit ends the copy; the output stays terminated.
  char small[6];
  // "abc" takes 3 bytes and the glyph 4 more; with the terminator that is 8 bytes, more than 6, so
  // the copy stops after "abc".
  emoji_display(("abc" + jp).c_str(), small, sizeof(small));
  EXPECT_STREQ(small, "abc");

  // The input callback turns a typed flag into its glyph and keeps the cursor after it.
  ImGui::CreateContext();
  char buf[64];
  snprintf(buf, sizeof(buf), "hi %s", jp.c_str());
  // Filled by hand as ImGui would for an edit event: the whole text, with the cursor at its end.
  ImGuiInputTextCallbackData d;
  d.Ctx = ImGui::GetCurrentContext();
  d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
  d.Buf = buf;
  d.BufSize = sizeof(buf);
  d.BufTextLen = (int)strlen(buf);
  d.CursorPos = d.BufTextLen;
  emoji_input_callback(&d);
  EXPECT_EQ(std::string(buf), "hi " + utf8_of(kEmojiFirstCodepoint));
  // Cursor 7 is the 3 bytes of "hi " plus the 4-byte glyph.
  EXPECT_EQ(d.CursorPos, 7);
  ImGui::DestroyContext();
  // Puts the process-wide emoji state back, so later tests start with no sprites, no size and the
  // normal font probe.
  emoji_reset();
  g_screens.emoji_px = 0;
  recomp_emoji_reprobe_for_tests(nullptr);
}

}  // namespace

namespace {

// The views in a Dear ImGui context without a window: frames are built and
// clicked, not drawn.
class NetplayFrames : public Netplay {
 protected:
  void SetUp() override {
    Netplay::SetUp();
    // start_headless_imgui creates the context that TearDown destroys before the base class tears
    // down.
    testsupport::start_headless_imgui();
    theme = launcher_theme_by_name(nullptr);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    Netplay::TearDown();
  }
  // Builds one whole frame on a fixed 1000 by 700 display: a window covering it at the origin with
  // no decoration. Inside it come frame_start, view, footer and dialogs in that order, then Render
  // to close the frame. dt lets a test move time forward.
  void Frame(float dt = 1.0f / 60.0f) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000, 700);
    io.DeltaTime = dt;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 700));
    ImGui::Begin("netplay", nullptr, ImGuiWindowFlags_NoDecoration);
    launcher_netplay_frame_start(model.get());
    launcher_netplay_draw_view(model.get(), &theme);
    launcher_netplay_draw_footer(model.get(), &theme);
    launcher_netplay_draw_dialogs(model.get(), &theme);
    ImGui::End();
    ImGui::Render();
  }
  // A click takes three frames because ImGui applies queued input events frame by frame: move,
  // press, release. A button reports its click on release over the item it was pressed on.
  void Click(float x, float y) {
    ImGuiIO &io = ImGui::GetIO();
    io.AddMousePosEvent(x, y);
    Frame();
    io.AddMouseButtonEvent(0, true);
    Frame();
    io.AddMouseButtonEvent(0, false);
    Frame();
  }
  LauncherTheme theme{};
};

// While a saved sign-in is pending, the online card ignores clicks. After five seconds of frame
// time it leads to the sign-in view, and once the state becomes signed in the next frame moves on
// to the lobbies in online mode.
TEST_F(NetplayFrames, SavedSignInKeepsTheOnlineCardDisabledForFiveSeconds) {
  fake.signin_offered = true;
  fake.signin_state = kNetplaySignInPending;
  model->view = kNetplayViewMode;
  Frame();
  // The online card: right of the 420-pixel LAN card and its 24-pixel gap.
  Click(8 + 420 + 24 + 200, 140);
  EXPECT_EQ(model->view, kNetplayViewMode) << "still checking the saved sign-in";
  // Six one-second frames add 6 s of DeltaTime, past the five-second wait.
  for (int i = 0; i < 6; i++) Frame(1.0f);
  Click(8 + 420 + 24 + 200, 140);
  EXPECT_EQ(model->view, kNetplayViewSignIn) << "after 5 s the card leads to sign-in";
  fake.signin_state = kNetplaySignedIn;
  Frame();
  EXPECT_EQ(model->view, kNetplayViewLobbies) << "sign-in done: on to the lobbies, online";
  EXPECT_EQ(s->mode, kNetplayModeOnline);
}

// The host dialog keeps its fixed width; the note beside the player count
// fits in it (its content is no wider than the room inside the dialog).
TEST_F(NetplayFrames, HostDialogNoteBesideThePlayerCountFits) {
  s->host_open = true;
  Frame();
  // A second frame lets the popup's measured content size settle before it is read.
  Frame();
  ImGuiWindow *dialog = nullptr;
  // The popup is found by its window name among all windows of the context.
  for (ImGuiWindow *w : GImGui->Windows)
    if (!strcmp(w->Name, "Host Lobby")) dialog = w;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Size.x, 520.0f);
  // Content may be no wider than the dialog minus its padding on both sides.
  EXPECT_LE(dialog->ContentSize.x, dialog->Size.x - 2 * dialog->WindowPadding.x);
}

// Being in a lobby moves the list view to the room on the next frame, and leaving moves it back.
TEST_F(NetplayFrames, RoomOpensByItselfAndLeavingReturnsToTheList) {
  fake.in_lobby = true;
  fake.members = {testsupport::fake_member(0, "Ada", -1, true, true)};
  model->view = kNetplayViewLobbies;
  Frame();
  EXPECT_EQ(model->view, kNetplayViewRoom);
  EXPECT_GT(fake.count(122), 0) << "the service hears whether this launcher can launch";
  fake.in_lobby = false;
  // Counted first so the check below sees only list requests made by the next frame.
  const int lists = fake.count(8);
  Frame();
  EXPECT_EQ(model->view, kNetplayViewLobbies);
  EXPECT_GT(fake.count(8), lists) << "back in the list, which is asked for again";
}

// Collects each value given to the activity callback; a captureless lambda can only reach state
// like this global.
std::vector<int> g_activity;

TEST_F(NetplayFrames, CancellingTheFirstNameLeavesNetplayForTheDashboard) {
  g_activity.clear();
  model->netplay_activity_callback = [](int on) { g_activity.push_back(on); };
  // Entering the netplay screens through launcher_model_set_view reports 1 to the activity
  // callback.
  launcher_model_set_view(model.get(), kNetplayViewLobbies);
  Frame();
  // Two frames so the name dialog is both opened and drawn before its window is looked up.
  Frame();
  ASSERT_TRUE(s->name_open) << "the lobby browser asks for a name first";
  ImGuiWindow *w = ImGui::FindWindowByName("Player Name");
  ASSERT_NE(w, nullptr);
  // "Cancel" is the first button of the dialog's last row.
  const ImGuiStyle &style = ImGui::GetStyle();
  // Aims 20 pixels past the left padding, at the vertical middle of the last frame-height row
  // above the bottom padding.
  Click(w->Pos.x + style.WindowPadding.x + 20, w->Pos.y + w->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() / 2);
  EXPECT_FALSE(s->name_open);
  // View 0 is the one outside the netplay screens.
  EXPECT_EQ(model->view, 0);
  EXPECT_EQ(g_activity, (std::vector<int>{1, 0})) << "the host hears that the netplay screens were left";
}

TEST_F(NetplayFrames, SavedPlayerNameIsKeptInTheSettings) {
  launcher_model_set_view(model.get(), kNetplayViewLobbies);
  Frame();
  Frame();
  ASSERT_TRUE(s->name_open);
  ImGuiWindow *w = ImGui::FindWindowByName("Player Name");
  ASSERT_NE(w, nullptr);
  // name_edit is the dialog's edit buffer, set directly instead of typing.
  snprintf(s->name_edit, sizeof(s->name_edit), "Grace");
  // "Save" follows the 120-pixel "Cancel" on the dialog's last row.
  const ImGuiStyle &style = ImGui::GetStyle();
  // The x lands past Cancel's 120 pixels and the item spacing, 20 pixels into Save.
  Click(w->Pos.x + style.WindowPadding.x + 120 + style.ItemSpacing.x + 20,
        w->Pos.y + w->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() / 2);
  EXPECT_FALSE(s->name_open);
  EXPECT_STREQ(model->player_name, "Grace");
  EXPECT_STREQ(model->settings.PlayerName, "Grace") << "the name outlives this run";
  // The name reaches the service on slot 6.
  EXPECT_GT(fake.count(6), 0) << "the service hears the name";
}

TEST_F(NetplayFrames, UnterminatedRecordsDrawSafely) {
  // Every record filled to its last byte with no NUL: the views cut each
  // text field before drawing it (the sanitizer build checks the reads).
  fake.unterminated = true;
  fake.lobbies = {testsupport::fake_lobby("a", "b", 1, 2, 3)};
  // A single all-zero online-player record, which the fake fills like the others.
  fake.online = {RecompNetplayOnlinePlayer{}};
  fake.server_chat = {testsupport::fake_chat(1, "x", "y", "z")};
  fake.signin_offered = true;
  fake.signin_state = kNetplaySignedIn;
  fake.account = "Ada";
  s->mode = kNetplayModeOnline;
  s->list_requested = true;
  model->view = kNetplayViewLobbies;
  Frame();
  // Second phase: the room view, with a member and lobby chat, all unterminated too.
  fake.in_lobby = true;
  fake.members = {testsupport::fake_member(0, "Ada", 1)};
  fake.lobby_chat = {testsupport::fake_chat(1, "x", "y", "z")};
  Frame();
  // The first frame in the lobby switches to the room and the second draws it.
  Frame();
  EXPECT_EQ(model->view, kNetplayViewRoom);
}

}  // namespace

namespace {

// Without a player name, opening the host dialog opens the name dialog instead. With a name, in
// online mode and disconnected, it opens the host dialog with the player name plus "'s Lobby" and
// an online room, connects once on slot 3, and takes the advertised address from the list.
TEST_F(Netplay, HostALobbyAsksForANameFirstThenOpensWithTheDefaultName) {
  np_open_host_dialog(model.get());
  EXPECT_TRUE(s->name_open) << "no name yet: the player-name dialog instead";
  EXPECT_FALSE(s->host_open);
  snprintf(model->player_name, sizeof(model->player_name), "Ada");
  s->mode = kNetplayModeOnline;
  fake.connected = false;
  RecompNetplayAddress a{};
  snprintf(a.address, sizeof(a.address), "192.0.2.5");
  fake.addresses = {a};
  np_open_host_dialog(model.get());
  EXPECT_TRUE(s->host_open);
  EXPECT_STREQ(s->host_lobby_name, "Ada's Lobby");
  EXPECT_FALSE(s->room_lan);
  EXPECT_EQ(fake.count(3), 1) << "online hosting connects to the lobby server";
  EXPECT_STREQ(s->advertised, "192.0.2.5");
}

TEST_F(Netplay, JoinAutomatchJoinsTheOnlyQueueOrOpensTheChoice) {
  RecompNetplayQueue q{};
  snprintf(q.id, sizeof(q.id), "ranked");
  fake.queues = {q};
  snprintf(s->status, sizeof(s->status), "old");
  np_automatch_action(model.get());
  // With a single queue, the join goes straight to slot 104 with "-" for the default queue, and
  // the old status is cleared.
  EXPECT_EQ(fake.args_of(104), std::vector<std::string>{"-"}) << "the default queue, an empty id";
  EXPECT_STREQ(s->status, "");
  np_automatch_action(model.get());  // queued: the same button leaves
  EXPECT_EQ(fake.count(105), 1);
  // A failed join with no service status gives the fixed text.
  fake.join_queue_result = -1;
  np_automatch_action(model.get());
  EXPECT_STREQ(s->status, "Could not join the automatch queue.");
  // When the service has a status, that text replaces the fixed one.
  fake.automatch_status = "Queue closed for maintenance";
  np_automatch_action(model.get());
  EXPECT_STREQ(s->status, "Queue closed for maintenance");
  // Two queues open the chooser instead of joining.
  fake.queues.push_back(q);
  np_automatch_action(model.get());
  EXPECT_TRUE(s->queue_open);
}

}  // namespace

namespace {


// Seats of the room the drop cases use: Ada hosts on P1, Grace sits on P2,
// Mia watches from S1 (seat 8); P3 and S2 are free.
struct SeatCase {
  const char *what;
  bool local_is_host;  // else Grace is the local player
  int from, to;
  bool to_spectators, host_may_spectate, swap_slot;
  const char *call;    // the one seat call expected ("" none)
  const char *status;  // the status line after it
};

// The host moves other members on slot 20 with "from to". The host enters the spectators on slot
// 64, only when the room allows it. A guest moves itself on slot 64 to a free seat, or asks the
// holder on slot 65. Without slot 65 an occupied seat is refused by status, and a guest dragging
// someone else causes nothing.
TEST_F(Netplay, SeatDropsMoveAskOrRefuseByWhoMovesWhere) {
  const SeatCase cases[] = {
      {"host moves a guest", true, 1, 2, false, false, true, "20 1 2", ""},
      {"host moves a spectator into play", true, 8, 2, false, false, true, "20 8 2", ""},
      {"host into the spectators, not allowed", true, 0, 9, true, false, true, "",
       "This room cannot run the match with the host in the spectator table."},
      {"host into the spectators, allowed", true, 0, 9, true, true, true, "64 9", ""},
      {"guest asks for a free seat", false, 1, 2, false, false, true, "64 2", ""},
      {"guest asks the holder to swap", false, 1, 0, false, false, true, "65 0", ""},
      {"no swap slot", false, 1, 8, true, false, false, "", "S1 is taken."},
      {"guest cannot move others", false, 0, 2, false, false, true, "", ""},
  };
  fake.in_lobby = true;
  // Four player seats and two spectator seats starting at 8.
  fake.room_size = 4;
  fake.spectators_enabled = true;
  fake.spectator_seats = 2;
  fake.first_spectator = 8;
  for (const SeatCase &c : cases) {
    SCOPED_TRACE(c.what);
    fake.is_host = c.local_is_host;
    fake.host_may_spectate = c.host_may_spectate;
    // Ada sits at seat 0 and Grace at seat 1, and the last flag marks whichever one is local; Mia
    // sits at seat 8.
    fake.members = {fake_member(0, "Ada", -1, true, c.local_is_host), fake_member(1, "Grace", 40, false, !c.local_is_host),
                    fake_member(8, "Mia", 70)};
    fake.members[2].spectator = 1;
    // remove(65) clears the ask_swap slot for the no-swap case, so it is saved here and put back
    // at the end of each round.
    FakeNetplay::Slot65 saved = fake.table.ask_swap;
    if (!c.swap_slot) fake.remove(65);
    s->status[0] = 0;
    // The snapshot is taken before the calls are cleared, so the reads it makes are not counted.
    const LobbySnapshot snap = np_lobby_snapshot(model.get(), np_table(model.get()));
    fake.calls.clear();
    np_seat_drop(model.get(), np_table(model.get()), snap, c.from, c.to, c.to_spectators);
    std::vector<std::string> seat_calls;
    // Only calls on slots 20, 64 and 65 are kept; other calls made during a drop do not count.
    for (const std::string &call : fake.calls)
      if (call.rfind("20 ", 0) == 0 || call.rfind("64 ", 0) == 0 || call.rfind("65 ", 0) == 0) seat_calls.push_back(call);
    EXPECT_EQ(seat_calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    EXPECT_STREQ(s->status, c.status);
    fake.table.ask_swap = saved;
  }
  // Refusals name the member and the seat.
  fake.is_host = true;
  // With move_result -1, each seat call below is refused. Messages show seats 1-based: index 3 is
  // P4 and index 2 is P3. Dropping the host onto Grace's seat asks her to swap, so that refusal
  // names her.
  fake.move_result = -1;
  fake.members = {fake_member(0, "Ada", -1, true, true), fake_member(1, "Grace", 40)};
  LobbySnapshot snap = np_lobby_snapshot(model.get(), np_table(model.get()));
  np_seat_drop(model.get(), np_table(model.get()), snap, 1, 3, false);
  EXPECT_STREQ(s->status, "Could not move Grace to P4.");
  np_seat_drop(model.get(), np_table(model.get()), snap, 0, 2, false);
  EXPECT_STREQ(s->status, "Could not move to P3 (seat refused by the host).");
  np_seat_drop(model.get(), np_table(model.get()), snap, 0, 1, false);
  EXPECT_STREQ(s->status, "Could not ask Grace to swap seats.");
}

TEST_F(Netplay, LinkedLobbyNeedsFourSeatsAndTheKind) {
  fake.in_lobby = true;
  struct {
    int room_size, kind;
    bool offered, kind_slot;
    bool linked;
  } cases[] = {
      {4, 1, false, true, true},  {4, 0, true, true, false},  // the kind decides when the service has it
      {4, 0, true, false, true},  {4, 0, false, false, false}, // else whether linked lobbies are offered
      {3, 1, true, true, false},                              // three seats are never linked
  };
  for (const auto &c : cases) {
    fake.room_size = c.room_size;
    fake.lobby_kind = c.kind;
    fake.linked_offered = c.offered;
    // A fresh fake's table supplies a set lobby_kind slot; nullptr takes it away.
    FakeNetplay fresh;
    fake.table.lobby_kind = c.kind_slot ? fresh.table.lobby_kind : nullptr;
    EXPECT_EQ(np_lobby_snapshot(model.get(), np_table(model.get())).linked, c.linked)
        << c.room_size << " seats, kind " << c.kind << ", offered " << c.offered << ", kind slot " << c.kind_slot;
  }
}

TEST_F(Netplay, MemoryCardIconDecidesWhoMayClickAndWhatItSays) {
  RecompNetplayMember p2 = fake_member(1, "Grace", 40);
  // All three flags on: Grace can bring a card, has one and offers it.
  p2.can_bring_card = 1;
  p2.has_card = 1;
  p2.offers_card = 1;
  char tip[400];
  // Host view, card in use: the host may turn it off (slot 79 with 0).
  NpMemcardIcon icon = np_memcard_icon(np_table(model.get()), p2, true);
  EXPECT_TRUE(icon.in_use && icon.clickable);
  np_memcard_tooltip(p2, icon, true, tip, sizeof(tip));
  EXPECT_STREQ(tip, "P2's memory card is in: Grace brings their slot-1 card and it becomes\nslot 2 for everyone this "
                    "match. The host's slot-2 card is not used.\nClick to turn it off.");
  np_memcard_click(model.get(), np_table(model.get()), p2, icon, true);
  EXPECT_EQ(fake.args_of(79), std::vector<std::string>{"0"});
  // Cards turned off: the host may allow them again; a third player only reads.
  icon = np_memcard_icon(np_table(model.get()), p2, true);
  EXPECT_FALSE(icon.allowed || icon.in_use);
  EXPECT_TRUE(icon.clickable);
  np_memcard_tooltip(p2, icon, true, tip, sizeof(tip));
  EXPECT_STREQ(tip, "Guest memory cards are turned off by the host — the match uses the\nhost's slot choices only.\n"
                    "Click to allow P2's card.");
  np_memcard_click(model.get(), np_table(model.get()), p2, icon, true);
  EXPECT_EQ(fake.args_of(79).back(), "1");
  // A viewer who is neither the host nor P2 can only read.
  EXPECT_FALSE(np_memcard_icon(np_table(model.get()), p2, false).clickable);

  // P2's own view: offering a card that is usable (enabled, no file yet),
  // then one whose file was inspected and is not formatted.
  p2.local = 1;
  p2.offers_card = 0;
  icon = np_memcard_icon(np_table(model.get()), p2, false);
  EXPECT_TRUE(icon.clickable && !icon.in_use);
  np_memcard_tooltip(p2, icon, false, tip, sizeof(tip));
  EXPECT_EQ(std::string(tip).rfind("Bring your memory card: your slot-1 card becomes slot 2 for\n", 0), 0u) << tip;
  model->settings.MemcardEnabled[0] = 1;
  np_memcard_click(model.get(), np_table(model.get()), p2, icon, false);
  snprintf(model->settings.MemcardPaths[0], sizeof(model->settings.MemcardPaths[0]), "card1.mcd");
  model->memcard_inspected[0] = true;
  model->memcard_formatted[0] = false;
  np_memcard_click(model.get(), np_table(model.get()), p2, icon, false);
  model->settings.MemcardEnabled[0] = 0;
  model->memcard_inspected[0] = false;
  np_memcard_click(model.get(), np_table(model.get()), p2, icon, false);
  // Slot 77 got "1 1" while the card was enabled with no file, then "0 1" once the inspected file
  // proved unformatted, and "0 1" again with the card disabled.
  EXPECT_EQ(fake.args_of(77), (std::vector<std::string>{"1 1", "0 1", "0 1"}));

  // The remaining tooltips, by what P2's launcher can do.
  struct {
    int can_bring, has_card, local;
    const char *tip;
  } texts[] = {
      {0, 0, 0, "Grace's launcher cannot bring a memory card (older build)."},
      {1, 1, 0, "Grace has a memory card but has not offered it. Only Grace can turn\nthat on."},
      {1, 0, 1, "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match."},
      {1, 0, 0, "Grace has no slot-1 memory card to bring."},
  };
  for (const auto &c : texts) {
    p2.can_bring_card = c.can_bring;
    p2.has_card = c.has_card;
    p2.local = c.local;
    icon = np_memcard_icon(np_table(model.get()), p2, false);
    np_memcard_tooltip(p2, icon, false, tip, sizeof(tip));
    EXPECT_STREQ(tip, c.tip);
  }
}

TEST_F(Netplay, FirmwareNoteFollowsTheHostAndEveryDump) {
  const std::string tail = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
  struct Seat {
    int reports, dump, open_bios;
  };
  struct {
    const char *what;
    Seat host, guest;
    bool host_seated;
    const char *text;
    bool warn;
  } cases[] = {
      {"host on OpenBIOS", {1, 1, 1}, {1, 1, 0}, true, "Host has selected OpenBIOS for this session.", false},
      {"host reports nothing", {0, 1, 0}, {1, 1, 0}, true, "Host has selected OpenBIOS for this session.", false},
      {"all agree", {1, 1, 0}, {1, 1, 0}, true, "All users agree on proprietary BIOS SCPH1001.bin for this session.",
       false},
      {"a guest without a dump", {1, 1, 0}, {1, 0, 0}, true,
       "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.", true},
      {"a guest reporting nothing", {1, 1, 0}, {0, 1, 0}, true,
       "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.", true},
      {"host not seated", {1, 1, 0}, {1, 1, 0}, false, nullptr, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    LobbySnapshot snap{};
    snap.seats = 2;
    RecompNetplayMember host = fake_member(0, "Ada", -1, true), guest = fake_member(1, "Grace", 40);
    host.reports_bios = c.host.reports;
    host.has_bios_dump = c.host.dump;
    host.runs_open_bios = c.host.open_bios;
    guest.reports_bios = c.guest.reports;
    guest.has_bios_dump = c.guest.dump;
    guest.runs_open_bios = c.guest.open_bios;
    // The snapshot is built by hand: two seats, the guest always at seat 1, and the host at seat 0
    // only when seated.
    snap.players[1] = guest;
    snap.occupied[1] = true;
    if (c.host_seated) {
      snap.players[0] = host;
      snap.occupied[0] = true;
    }
    // warn starts opposite to the expected value, so the check proves np_bios_note wrote it.
    bool warn = !c.warn;
    const char *note = np_bios_note(snap, &warn);
    // With the host seat empty there is no note at all.
    if (!c.text) {
      EXPECT_EQ(note, nullptr);
      continue;
    }
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(std::string(note), c.text + tail);
    EXPECT_EQ(warn, c.warn);
  }
}

}  // namespace

namespace {

// Whether a window (a dialog's popup) was drawn in the last frame.
bool Shown(const char *name) {
  // FindWindowByName also finds windows from earlier frames; Active is true only if the window was
  // begun in the frame last built.
  ImGuiWindow *w = ImGui::FindWindowByName(name);
  return w && w->Active;
}

TEST_F(NetplayFrames, LeavingTheRoomAsksForTheGameCopyAgainInTheNext) {
  // No game file: the room asks for one; "Later" puts it off for this room only.
  fake.in_lobby = true;
  fake.members = {fake_member(0, "Ada", -1, true, true)};
  model->view = kNetplayViewLobbies;
  Frame();
  Frame();
  EXPECT_TRUE(Shown("Game ROM needed"));
  // Setting rom_dismissed directly has the effect of the dialog's "Later" button.
  s->rom_dismissed = true;  // what "Later" does
  Frame();
  EXPECT_FALSE(Shown("Game ROM needed"));
  // Leaving makes one slot-15 call, returns to the list and clears rom_dismissed, so the next room
  // asks for the game copy again.
  np_leave_lobby(model.get());
  EXPECT_EQ(fake.count(15), 1);
  EXPECT_EQ(model->view, kNetplayViewLobbies);
  EXPECT_FALSE(s->rom_dismissed);
  fake.in_lobby = true;  // the next room
  Frame();
  Frame();
  EXPECT_EQ(model->view, kNetplayViewRoom);
  EXPECT_TRUE(Shown("Game ROM needed"));
}

TEST_F(NetplayFrames, HostDialogOffersTheLobbyTypeOrSpectators) {
  snprintf(model->player_name, sizeof(model->player_name), "Ada");
  // The service answers that the game seats up to eight.
  fake.room_size_answer = 8;  // the game seats up to eight
  s->mode = kNetplayModeOnline;
  model->view = kNetplayViewLobbies;
  s->list_requested = true;
  np_open_host_dialog(model.get());
  // Set after the dialog opens; without a lobby type the player's size survives the frames below.
  s->room_size = 6;
  Frame();
  Frame();
  ASSERT_TRUE(Shown("Host Lobby"));
  EXPECT_EQ(s->room_size, 6) << "no lobby type: the size is the player's";
  EXPECT_GT(fake.count(70), 0) << "online without a lobby type: Allow Spectators reads slot 70";

  // Once the service offers linked lobbies, the kind picks the size: kind 1 seats four, kind 0
  // seats two, and spectators are not read.
  fake.linked_offered = true;
  fake.lobby_kind = 1;
  fake.calls.clear();
  Frame();
  EXPECT_EQ(s->room_size, 4) << "linked consoles seat four";
  EXPECT_EQ(fake.count(70), 0) << "no spectators with a lobby type";
  fake.lobby_kind = 0;
  Frame();
  EXPECT_EQ(s->room_size, 2) << "one console seats two";

  // LAN rooms never offer spectators.
  fake.linked_offered = false;
  s->room_lan = true;
  fake.calls.clear();
  Frame();
  EXPECT_EQ(fake.count(70), 0);
}

}  // namespace

namespace {

TEST_F(NetplayFrames, HostingAndJoiningStartFromTheModelsLobbyDefaults) {
  // The service's rollback default for the room size is off.
  fake.rollback_default = 0;
  RecompLauncherCSeed seed{};
  seed.netplay_enabled = 1;
  seed.netplay = fake.callbacks();
  launcher_model_init(model.get(), nullptr, &seed, nullptr);
  model->view = kNetplayViewMode;
  Frame();
  EXPECT_STREQ(s->preferred_port, "7777");
  EXPECT_STREQ(s->direct_host, "127.0.0.1");
  EXPECT_STREQ(s->direct_port, "7777");
  EXPECT_TRUE(np_join_direct_enabled()) << "Join Direct works without typing";
  EXPECT_FALSE(s->rollback);
  // Taken once: the player's own choices stay.
  snprintf(s->preferred_port, sizeof(s->preferred_port), "7900");
  s->rollback = true;
  // Later frames do not reapply the defaults, so the player's 7900 and rollback stay.
  Frame();
  EXPECT_STREQ(s->preferred_port, "7900");
  EXPECT_TRUE(s->rollback);
}

}  // namespace

namespace {

TEST_F(Netplay, MissingFilesAreNamedByTheirLabels) {
  // Entries are separated by ";" and written as package/feature/id. The empty entry is skipped,
  // and "odd", which has no slashes, stands as it is.
  const char *list = "corvane.music/tracks/rom;corvane.music/tracks/folder;;odd";
  EXPECT_EQ(np_files_labels(model.get(), list), "rom, folder, odd") << "without a provider the ids stand";
  RecompLauncherCModProvider p{};
  // Only corvane.music/tracks has resources, two of them.
  p.feature_resource_count = [](void *, const char *pkg, const char *feat) {
    return !strcmp(pkg, "corvane.music") && !strcmp(feat, "tracks") ? 2 : 0;
  };
  // Resource 0 is "folder" with an empty label; resource 1 is "rom" with a label.
  p.feature_resource_get = [](void *, const char *, const char *, int i, RecompLauncherCModResource *out) {
    snprintf(out->id, sizeof(out->id), "%s", i == 0 ? "folder" : "rom");
    snprintf(out->label, sizeof(out->label), "%s", i == 0 ? "" : "Another game's ROM");
    return 1;
  };
  model->mod_provider = &p;
  // The ids are matched to resources, not to positions, so "rom" takes its label while list order
  // is kept, and "folder" keeps its id.
  EXPECT_EQ(np_files_labels(model.get(), list), "Another game's ROM, folder, odd")
      << "a resource without a label keeps its id";
  // A null list gives an empty string.
  EXPECT_EQ(np_files_labels(model.get(), nullptr), "");
  // p is local to this test, so the model's pointer to it is cleared before it goes out of scope.
  model->mod_provider = nullptr;
}

}  // namespace
