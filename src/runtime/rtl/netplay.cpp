// Netplay entry points.
#include "runtime/rtl/netplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"

namespace {

struct NetplayState {
  bool return_to_lobby;  // the lobby asked for the game to end
};
NetplayState s_netplay;

// Set and not empty.
const char *env(Switch id) {
  const char *v = switch_get(id);
  // Treating an empty value as unset means a variable set to nothing never overwrites the field it
  // maps to.
  return v && *v ? v : nullptr;
}

void env_int(Switch id, int32_t *field) {
  // strtol in base 10 with no end pointer: trailing text is ignored and non-numeric text gives 0,
  // so "3x" sets 3 and "x" sets 0; the cast then keeps only 32 bits.
  if (const char *v = env(id)) *field = (int32_t)strtol(v, nullptr, 10);
}

void env_text(Switch id, char (&field)[64]) {
  // snprintf copies at most 63 characters and always terminates, so a longer address is cut to fit
  // the 64-byte field.
  if (const char *v = env(id)) snprintf(field, sizeof(field), "%s", v);
}

}  // namespace

void snes_netplay_config_defaults(SnesNetplayConfig *config) {
  if (!config) return;
  // Zeroing first leaves every field not set below at 0: enabled off, local_slot 0,
  // rollback_prediction 0, transport none and all of transport_extra.
  memset(config, 0, sizeof(*config));
  config->slot_count = 2;
  config->input_player = -1;
  config->input_delay = 2;
  config->rollback_mode = 1;
  config->session_id = 1;
  snprintf(config->bind_address, sizeof(config->bind_address), "0.0.0.0:7777");
  snprintf(config->peer_address, sizeof(config->peer_address), "127.0.0.1:7778");
}

void snes_netplay_apply_env(SnesNetplayConfig *config) {
  if (!config) return;
  // Only the first character is checked: "0" and "0ff" leave the field, while "1", "yes" and "off"
  // all switch netplay on.
  if (const char *v = env(Switch::SNES_NETPLAY))
    if (v[0] != '0') config->enabled = 1;
  env_int(Switch::SNES_NET_SLOT, &config->local_slot);
  env_int(Switch::SNES_NET_SLOTS, &config->slot_count);
  env_int(Switch::SNES_NET_DELAY, &config->input_delay);
  env_int(Switch::SNES_NET_INPUT_PLAYER, &config->input_player);
  env_int(Switch::SNES_RB_PREDICTION, &config->rollback_prediction);
  // Case-sensitive: only "rollback" or "rb" give 1; any other non-empty value, such as "RB" or
  // "lockstep", gives 0.
  if (const char *v = env(Switch::SNES_NET_MODE))
    config->rollback_mode = strcmp(v, "rollback") == 0 || strcmp(v, "rb") == 0;
  // Unsigned base-10 parse; text that is not a number gives session 0.
  if (const char *v = env(Switch::SNES_NET_SESSION_ID)) config->session_id = (uint32_t)strtoul(v, nullptr, 10);
  env_text(Switch::SNES_NET_BIND, config->bind_address);
  env_text(Switch::SNES_NET_PEER, config->peer_address);
  // Only the all-lower or all-upper spellings match; anything else, such as "Ice" or "none",
  // leaves the transport as it was.
  if (const char *v = env(Switch::SNES_NET_TRANSPORT)) {
    if (strcmp(v, "ice") == 0 || strcmp(v, "ICE") == 0) config->transport = kSnesNetTransportIce;
    else if (strcmp(v, "lan") == 0 || strcmp(v, "LAN") == 0) config->transport = kSnesNetTransportLan;
  }
}

// Setting the flag again changes nothing, and reading it does not consume it; it stays set until
// the clear call.
void snes_netplay_request_return_to_lobby(void) { s_netplay.return_to_lobby = true; }
bool snes_netplay_return_to_lobby_requested(void) { return s_netplay.return_to_lobby; }
void snes_netplay_clear_return_to_lobby(void) { s_netplay.return_to_lobby = false; }

// From here on each entry point answers as if no session exists: flags and counters give 0, the
// local slot -1, the slot count 2, the input delay 2, and every void call does nothing.
int snes_netplay_active(void) { return 0; }
int snes_netplay_is_running(void) { return 0; }
int snes_netplay_rollback_active(void) { return 0; }
int snes_netplay_quiesced(void) { return 0; }
int snes_netplay_draining(void) { return 0; }
const char *snes_netplay_transport_name(void) { return "none"; }
int snes_netplay_ice_failed(void) { return 0; }
int snes_netplay_local_slot(void) { return -1; }
int snes_netplay_is_spectator(void) { return 0; }
int snes_netplay_slot_count(void) { return 2; }
int snes_netplay_input_player(void) { return 0; }
int snes_netplay_input_delay(void) { return 2; }
uint32_t snes_netplay_sim_tick(void) { return 0; }
uint32_t snes_netplay_frames_finished(void) { return 0; }
// The config is not read; the start always fails with -1.
int snes_netplay_start(const SnesNetplayConfig *) { return -1; }
int snes_netplay_connect_timed_out(void) { return 0; }
int snes_netplay_needs_local_sample(void) { return 0; }
int snes_netplay_input_desync(void) { return 0; }
int snes_netplay_peer_disconnected(void) { return 0; }
// The only flag here that answers 1, so admission is always granted.
int snes_netplay_poll_admit(void) { return 1; }
int snes_netplay_remote_lead(void) { return 0; }
// Nothing is written to pads; 0 pads are reported for any frame.
int snes_netplay_published_inputs(uint32_t, uint16_t *, int) { return 0; }
uint32_t snes_netplay_active_mask(void) { return 0; }
int snes_netplay_refusal(void) { return 0; }
int snes_netplay_is_host(void) { return 0; }
int snes_netplay_menu_open(void) { return 0; }
int snes_netplay_menu_paused(void) { return 0; }
int snes_netplay_menu_ready(void) { return 0; }
int snes_netplay_menu_idle(void) { return 0; }
int snes_netplay_menu_save(int) { return 0; }
int snes_netplay_menu_load(int) { return 0; }
int snes_netplay_menu_close(void) { return 0; }
int snes_netplay_request_save(int) { return 0; }
int snes_netplay_request_load(int) { return 0; }
int snes_netplay_state_barrier(void) { return 0; }
// The hooks are not stored, so installing them has no effect.
void snes_netplay_set_sync_byte_hooks(uint8_t (*)(uint32_t), void (*)(uint32_t, uint8_t)) {}
void snes_netplay_shutdown(void) {}
void snes_netplay_connect_wait_reset(void) {}
void snes_netplay_stage_local(uint16_t) {}
void snes_netplay_pump(void) {}
void snes_netplay_apply_host_sync(void) {}
void snes_netplay_finish_frame(void) {}
void snes_netplay_menu_cursor(int) {}
void snes_netplay_diag_tick(void) {}
