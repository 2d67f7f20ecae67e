/*
 * Checks the netplay configuration loader and the session queries when no session has been
 * started. The fixture unsets every variable in kVars before and after each test, and with()
 * builds a fresh config from the defaults with exactly one variable applied, so cases cannot leak
 * into each other. The session tests expect a neutral answer from every query, a start that
 * returns -1, and a return-to-lobby flag that stays set until it is cleared.
 */
#include "runtime/rtl/netplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every variable the loader is tested with. clear() unsets only these, so a variable added to the
// loader's tests but not to this list could carry over from the shell that runs the tests.
const char *const kVars[] = {"SNES_NETPLAY",       "SNES_NET_SLOT",         "SNES_NET_SLOTS",
                             "SNES_NET_DELAY",     "SNES_NET_BIND",         "SNES_NET_PEER",
                             "SNES_NET_MODE",      "SNES_NET_TRANSPORT",    "SNES_NET_INPUT_PLAYER",
                             "SNES_NET_SESSION_ID", "SNES_RB_PREDICTION"};

class NetplayEnv : public testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    for (const char *v : kVars) unsetenv(v);
  }
  // The defaults with one variable applied.
  static SnesNetplayConfig with(const char *name, const char *value) {
    // Clearing first means only `name` is set while the config is read, whatever an earlier call
    // or the outer environment left behind.
    clear();
    setenv(name, value, 1);
    SnesNetplayConfig c;
    snes_netplay_config_defaults(&c);
    snes_netplay_apply_env(&c);
    // Unset at once so the next call starts from the same empty environment.
    unsetenv(name);
    return c;
  }
};

TEST_F(NetplayEnv, Defaults) {
  SnesNetplayConfig c;
  // Filling with a non-zero byte pattern makes any field that the defaults leave unwritten fail
  // its check below.
  memset(&c, 0x5A, sizeof(c));
  snes_netplay_config_defaults(&c);
  EXPECT_EQ(c.enabled, 0);
  EXPECT_EQ(c.local_slot, 0);
  EXPECT_EQ(c.slot_count, 2);
  EXPECT_EQ(c.reserved0, 0);
  EXPECT_EQ(c.reserved1, 0);
  EXPECT_EQ(c.input_player, -1);
  EXPECT_EQ(c.input_delay, 2);
  EXPECT_EQ(c.rollback_prediction, 0);
  EXPECT_EQ(c.rollback_mode, 1);
  EXPECT_EQ(c.session_id, 1u);
  EXPECT_STREQ(c.bind_address, "0.0.0.0:7777");
  EXPECT_STREQ(c.peer_address, "127.0.0.1:7778");
  EXPECT_EQ(c.transport, kSnesNetTransportNone);
  for (int32_t v : c.transport_extra) EXPECT_EQ(v, 0);
  // Nothing set: nothing changes.
  SnesNetplayConfig d = c;
  snes_netplay_apply_env(&d);
  // memcmp compares the whole struct byte for byte, so apply_env must change nothing at all when
  // no variable is set.
  EXPECT_EQ(memcmp(&c, &d, sizeof(c)), 0);
  // Null pointers are accepted; the test passes as long as neither call crashes.
  snes_netplay_config_defaults(nullptr);
  snes_netplay_apply_env(nullptr);
}

TEST_F(NetplayEnv, VariablesOverrideTheirFields) {
  EXPECT_EQ(with("SNES_NETPLAY", "0").enabled, 0);
  EXPECT_EQ(with("SNES_NETPLAY", "yes").enabled, 1);
  // An empty value turns netplay off rather than counting as set.
  EXPECT_EQ(with("SNES_NETPLAY", "").enabled, 0);
  // "rb" and "rollback" both select rollback. "RB" gives 0, so matching is case-sensitive and an
  // unknown non-empty value turns rollback off, while an empty value keeps the default 1.
  EXPECT_EQ(with("SNES_NET_MODE", "rb").rollback_mode, 1);
  EXPECT_EQ(with("SNES_NET_MODE", "rollback").rollback_mode, 1);
  EXPECT_EQ(with("SNES_NET_MODE", "RB").rollback_mode, 0);
  EXPECT_EQ(with("SNES_NET_MODE", "").rollback_mode, 1);
  // Only the all-lower and all-upper spellings match; mixed case "Ice" leaves the transport at
  // none.
  EXPECT_EQ(with("SNES_NET_TRANSPORT", "Ice").transport, kSnesNetTransportNone);
  EXPECT_EQ(with("SNES_NET_TRANSPORT", "ICE").transport, kSnesNetTransportIce);
  EXPECT_EQ(with("SNES_NET_TRANSPORT", "ice").transport, kSnesNetTransportIce);
  EXPECT_EQ(with("SNES_NET_TRANSPORT", "lan").transport, kSnesNetTransportLan);
  EXPECT_EQ(with("SNES_NET_TRANSPORT", "LAN").transport, kSnesNetTransportLan);
  // Number parsing stops at the first non-digit, so "3x" reads as 3. "abc" replaces the default 2
  // with 0 instead of being ignored.
  EXPECT_EQ(with("SNES_NET_SLOT", "3x").local_slot, 3);
  EXPECT_EQ(with("SNES_NET_SLOTS", "abc").slot_count, 0);
  EXPECT_EQ(with("SNES_NET_DELAY", "7").input_delay, 7);
  EXPECT_EQ(with("SNES_NET_INPUT_PLAYER", "1").input_player, 1);
  EXPECT_EQ(with("SNES_RB_PREDICTION", "2").rollback_prediction, 2);
  // 4000000000 exceeds the int32 range but fits the unsigned session id.
  EXPECT_EQ(with("SNES_NET_SESSION_ID", "4000000000").session_id, 4000000000u);
  std::string seventy(70, 'b');
  // A 70-character value is cut to its first 63 characters.
  EXPECT_EQ(std::string(with("SNES_NET_BIND", seventy.c_str()).bind_address), seventy.substr(0, 63));
  EXPECT_STREQ(with("SNES_NET_PEER", "10.0.0.2:9").peer_address, "10.0.0.2:9");
}

// With no session, local_slot reports -1 and input_player reports 0, while slot_count and
// input_delay report the default 2.
TEST(Netplay, AnswersWithoutASession) {
  EXPECT_EQ(snes_netplay_active(), 0);
  EXPECT_EQ(snes_netplay_is_running(), 0);
  EXPECT_EQ(snes_netplay_rollback_active(), 0);
  EXPECT_EQ(snes_netplay_quiesced(), 0);
  EXPECT_EQ(snes_netplay_draining(), 0);
  EXPECT_STREQ(snes_netplay_transport_name(), "none");
  EXPECT_EQ(snes_netplay_ice_failed(), 0);
  EXPECT_EQ(snes_netplay_local_slot(), -1);
  EXPECT_EQ(snes_netplay_is_spectator(), 0);
  EXPECT_EQ(snes_netplay_slot_count(), 2);
  EXPECT_EQ(snes_netplay_input_player(), 0);
  EXPECT_EQ(snes_netplay_input_delay(), 2);
  EXPECT_EQ(snes_netplay_sim_tick(), 0u);
  EXPECT_EQ(snes_netplay_frames_finished(), 0u);
  SnesNetplayConfig c;
  snes_netplay_config_defaults(&c);
  c.enabled = 1;
  // Start returns -1 even with enabled set; the queries that follow must still give their neutral
  // answers.
  EXPECT_EQ(snes_netplay_start(&c), -1);
  EXPECT_EQ(snes_netplay_connect_timed_out(), 0);
  EXPECT_EQ(snes_netplay_needs_local_sample(), 0);
  EXPECT_EQ(snes_netplay_input_desync(), 0);
  EXPECT_EQ(snes_netplay_peer_disconnected(), 0);
  // poll_admit answers 1, not 0, when there is no session.
  EXPECT_EQ(snes_netplay_poll_admit(), 1);
  EXPECT_EQ(snes_netplay_remote_lead(), 0);
  uint16_t pads[4] = {1, 2, 3, 4};
  // Returns 0 with no session; the pads array is passed but its contents are not checked.
  EXPECT_EQ(snes_netplay_published_inputs(5, pads, 4), 0);
  EXPECT_EQ(snes_netplay_active_mask(), 0u);
  EXPECT_EQ(snes_netplay_refusal(), 0);
  EXPECT_EQ(snes_netplay_is_host(), 0);
  EXPECT_EQ(snes_netplay_menu_open(), 0);
  EXPECT_EQ(snes_netplay_menu_paused(), 0);
  EXPECT_EQ(snes_netplay_menu_ready(), 0);
  EXPECT_EQ(snes_netplay_menu_idle(), 0);
  EXPECT_EQ(snes_netplay_menu_save(3), 0);
  EXPECT_EQ(snes_netplay_menu_load(3), 0);
  EXPECT_EQ(snes_netplay_menu_close(), 0);
  EXPECT_EQ(snes_netplay_request_save(1), 0);
  EXPECT_EQ(snes_netplay_request_load(1), 0);
  EXPECT_EQ(snes_netplay_state_barrier(), 0);
  // The entry points that do nothing still take their arguments.
  snes_netplay_set_sync_byte_hooks(nullptr, nullptr);
  snes_netplay_stage_local(0x804);
  snes_netplay_pump();
  snes_netplay_apply_host_sync();
  snes_netplay_finish_frame();
  snes_netplay_menu_cursor(4);
  snes_netplay_diag_tick();
  snes_netplay_connect_wait_reset();
  snes_netplay_shutdown();
  // Shutdown with nothing running leaves the module inactive.
  EXPECT_EQ(snes_netplay_active(), 0);
}

// The flag is process-wide state, so this test expects it clear on entry and clears it before
// leaving.
TEST(Netplay, ReturnToLobbyFlag) {
  EXPECT_FALSE(snes_netplay_return_to_lobby_requested());
  snes_netplay_request_return_to_lobby();
  EXPECT_TRUE(snes_netplay_return_to_lobby_requested());
  // Reading the flag does not reset it; only clear_return_to_lobby does.
  EXPECT_TRUE(snes_netplay_return_to_lobby_requested());
  snes_netplay_clear_return_to_lobby();
  EXPECT_FALSE(snes_netplay_return_to_lobby_requested());
}

}  // namespace
