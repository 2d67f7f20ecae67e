// The runtime knows the game it runs only through the GameInfo record the
// title (or a game variant) registers before the machine is built. Also holds
// the state generation counter and the reset of the host-side pacing state.
#pragma once
#include <cstdint>

struct StateStream;

// Owned by the registrant; the runtime keeps only the pointer. Every callback
// may be null: nothing is done, or no limit applies.
struct GameInfo {
  const char *id;                       // "unknown" when null
  void (*run_frame)(void);
  void (*draw_ppu_frame)(void);
  const char *save_prefix;              // numbered save-state slot prefix
  void (*save_extra)(StateStream *st);
  void (*load_extra)(StateStream *st, uint32_t version);
  void (*state_loaded)(uint32_t version);
  void (*session_reset)(void);
  void (*reset_hook)(void);
  uint32_t tier2_default;               // nonzero: tier-2 capture on by default
  uint32_t min_snapshot_version;        // 0 accepts versions 6 to 10
  uint64_t (*rollback_extra_bound)(void);
  uint64_t (*rollback_save_extra)(uint8_t *dst, uint64_t room);  // 0 = failure
  int (*rollback_load_extra)(const uint8_t *src, uint64_t length);  // 0 = failure
  const char *(*snapshot_identity)(void);  // 1..31 chars, or null for plain states
  bool (*snapshot_accept)(const uint8_t *payload, uint64_t length);
  bool (*save_load_gate)(void);         // false refuses every save and load
};

extern const GameInfo *g_rtl_game_info;

// Stores the record (null allowed), sets the tier-2 capture default from it
// and initialises the MSU-1; returns msu1_init's result.
bool RtlRegisterGame(const GameInfo *info);
// The registered id, or "unknown".
const char *rtl_game_title(void);

// Increases on every machine reset and successful snapshot load; a rollback
// load puts the value it saw back with rtl_state_generation_restore.
uint64_t RtlStateGeneration(void);
void rtl_state_generation_bump(void);
void rtl_state_generation_restore(uint64_t value);

// Frame counter, frame timeline, APU pacing estimates, mod sounds and the DRAM
// refresh charge back to their start-of-session values.
void rtl_reset_host_pacing(void);
