// Netplay entry points. The frame loop, the save-state menu and the host ask
// these whether a session runs and how; this build has no netplay transport,
// so every entry point answers as a machine that runs no session, and each
// caller takes its single-player path. What is real here: the settings
// record with its defaults and environment variables, and the request to
// return to the lobby.
#pragma once
#include <cstdint>

// The netplay settings, a plain record its caller owns.
struct SnesNetplayConfig {
  int32_t enabled;
  int32_t local_slot;
  int32_t slot_count;
  int32_t reserved0;
  int32_t reserved1;
  int32_t input_player;
  int32_t input_delay;
  int32_t rollback_prediction;
  int32_t rollback_mode;  // 1 rollback, 0 lockstep
  uint32_t session_id;
  char bind_address[64];
  char peer_address[64];
  int32_t transport;  // 0 none, 1 ICE, 2 LAN
  // The transport layer's own settings; zero by default.
  int32_t transport_extra[8];
};

enum { kSnesNetTransportNone = 0, kSnesNetTransportIce = 1, kSnesNetTransportLan = 2 };

// Defaults; everything else zero. Null is ignored.
void snes_netplay_config_defaults(SnesNetplayConfig *config);
// Overrides from the SNES_NET* variables; unset or empty ones leave their
// field (SNES_NETPLAY can switch netplay on, never off). Null is ignored.
void snes_netplay_apply_env(SnesNetplayConfig *config);

void snes_netplay_request_return_to_lobby(void);
bool snes_netplay_return_to_lobby_requested(void);
void snes_netplay_clear_return_to_lobby(void);

// The answers without a session.
int snes_netplay_active(void);
int snes_netplay_is_running(void);
int snes_netplay_rollback_active(void);
int snes_netplay_quiesced(void);
int snes_netplay_draining(void);
const char *snes_netplay_transport_name(void);
int snes_netplay_ice_failed(void);
int snes_netplay_local_slot(void);
int snes_netplay_is_spectator(void);
int snes_netplay_slot_count(void);
int snes_netplay_input_player(void);
int snes_netplay_input_delay(void);
uint32_t snes_netplay_sim_tick(void);
uint32_t snes_netplay_frames_finished(void);
int snes_netplay_start(const SnesNetplayConfig *config);
int snes_netplay_connect_timed_out(void);
int snes_netplay_needs_local_sample(void);
int snes_netplay_input_desync(void);
int snes_netplay_peer_disconnected(void);
int snes_netplay_poll_admit(void);
int snes_netplay_remote_lead(void);
int snes_netplay_published_inputs(uint32_t frame, uint16_t *pads, int max_pads);
uint32_t snes_netplay_active_mask(void);
int snes_netplay_refusal(void);
int snes_netplay_is_host(void);
int snes_netplay_menu_open(void);
int snes_netplay_menu_paused(void);
int snes_netplay_menu_ready(void);
int snes_netplay_menu_idle(void);
int snes_netplay_menu_save(int slot);
int snes_netplay_menu_load(int slot);
int snes_netplay_menu_close(void);
int snes_netplay_request_save(int slot);
int snes_netplay_request_load(int slot);
int snes_netplay_state_barrier(void);
void snes_netplay_set_sync_byte_hooks(uint8_t (*read)(uint32_t addr), void (*write)(uint32_t addr, uint8_t value));
void snes_netplay_shutdown(void);
void snes_netplay_connect_wait_reset(void);
void snes_netplay_stage_local(uint16_t pad);
void snes_netplay_pump(void);
void snes_netplay_apply_host_sync(void);
void snes_netplay_finish_frame(void);
void snes_netplay_menu_cursor(int slot);
void snes_netplay_diag_tick(void);
